#pragma once

// The cut manager of one video track of the preview and render graphs. For each source stream of the
// track it builds the chain of decoders and format transforms that turns the source's output into
// exactly the media type of one input of the track's mixer, and connects it to a fresh input. Every
// chain passes a fast-motion and a slow-motion filter, which play the clips at other speeds.

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "app/graph/cut_manager.h"
#include "app/model/movie_format.h"

struct IMediaSeeking;

namespace fw {

class EFastMoFilter;
class ESloMoFilter;

// Field-swap types handed to the field swapper.
inline constexpr int kSwapFieldsDown = 5;
inline constexpr int kSwapFieldsUp = 6;

// Whether a media type is MPEG-1 or MPEG-2 video.
bool IsMpegVideo(const AM_MEDIA_TYPE& mt);

class EVideoCutManager : public ECutManager {
public:
    EVideoCutManager();
    ~EVideoCutManager() override;

    void Clear(bool all) override;
    // Chooses and builds the stream's chain into a new mixer input; true when connected.
    bool AddToMixer(EFilter* stream, const AM_MEDIA_TYPE* source_type, int output_pin,
                    const AM_MEDIA_TYPE* data_type) override;
    bool GetSourceMediaTypes(const std::string& file, CMediaType* source_type,
                             CMediaType* data_type) override;
    bool CreateCutList(const std::string& key, const AM_MEDIA_TYPE* source_type,
                       const AM_MEDIA_TYPE* data_type) override;
    // A file the media manager does not serve: file source, AVI decompressor, speed filters,
    // sequencer, mixer input; fails when any link fails.
    bool CreateSequencer(const std::string& file) override;
    // Stores the movie's format (its field order and compressor decide the chain), the draft flag
    // (lighter filter settings, smaller decoded sizes) and the default DV decode size, then Create.
    virtual bool CreateWithFormat(EGraphBuilder* builder, EMixer* mixer, bool disk_io,
                                  const AM_MEDIA_TYPE* target, int roll, int track_id, ElementList* elements,
                                  ClipList* clips, EFilter* source_registry, const MovieFormat& format,
                                  bool draft, int default_dv_size);

    // The mixer wrapper's seeking interface, cached; none asked for while there is no registry.
    IMediaSeeking* GetMediaSeeking();
    // Whether MJPEG is decoded in software (settings "Force MJPEG Decoder" and "Use HW Decoder").
    static bool UseSoftwareMjpegDecoder();

    // What the movie's video compressor writes, as far as swapping fields goes.
    enum class OutputKind { kNone, kDv, kMjpeg, kMpeg, kOther };
    // The swap type (5 or 6) for a source of `source_type` written by `output` in field order
    // `output_order`.
    static int SwapTypeFor(const AM_MEDIA_TYPE& source_type, OutputKind output, int output_order);
    // DV decode resolution (1000 full to 1003 DC) for a setting value and target width.
    static int DvResolution(int setting, int default_size, int target_width);

    const std::list<EVideoSource>& Sources() const { return _sources; }

private:
    bool GetMjpegDecompressor(EFilter& decompressor, const EPin& source_pin);
    bool ConnectTail(EPin current, const EPin& mixer_input, const AM_MEDIA_TYPE* type, bool force_conversion,
                     bool swap, int source_order, bool alpha);
    bool ConnectDv(const EPin& source_pin, const EPin& mixer_input, bool swap, int source_order);
    bool ConnectMpeg(const EPin& source_pin, const EPin& mixer_input, bool swap, int source_order);
    bool ConnectYuy2(const EPin& source_pin, const EPin& mixer_input, bool swap, int source_order);
    bool ConnectSoftwareMjpeg(const EPin& source_pin, const EPin& mixer_input, const RECT& source_rect,
                              const RECT& target_rect, bool swap, int source_order);
    bool ConnectDecompressor(EFilter& decompressor, const EPin& source_pin, const EPin& mixer_input,
                             bool swap, int source_order);
    bool ConnectAviDecompressor(EFilter& decompressor, const EPin& source_pin, const EPin& mixer_input,
                                int source_order);
    // Creates a filter of the chain by class id and name; an empty wrapper when it cannot be made.
    std::unique_ptr<EFilter> MakeFilter(REFCLSID clsid, const char* name);
    bool MakeSpeedFilters();
    EPin MixerInput();

    std::list<EVideoSource> _sources;
    std::vector<std::unique_ptr<EFastMoFilter>> _fast_motion;
    std::vector<std::unique_ptr<ESloMoFilter>> _slow_motion;
    std::vector<std::unique_ptr<EFilter>> _chain_filters;
    EFastMoFilter* _current_fast = nullptr;
    ESloMoFilter* _current_slow = nullptr;
    int _instance = 0;
    int _output_field_order = 0;
    int _swap_type = 0;
    int _draft = 0;
    MovieFormat _format;
    int _default_dv_size = 0;
    ComPtr<IMediaSeeking> _seeking;
};

}  // namespace fw
