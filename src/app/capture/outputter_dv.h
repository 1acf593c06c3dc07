#pragma once

#include <string>

#include "app/capture/tape_graph_outputter.h"
#include "app/graph/cut_manager.h"
#include "common/graph/egraph.h"
#include "platform/object/com_ptr.h"
#include "platform/object/ref_ptr.h"

namespace fw {

struct IAudioReblocker;

// What the DV devices share: the movie goes out as a DV stream, its pictures and sound read by the
// disk-I/O source from the two cut lists and the sound put into the DV frames. A pause leaves a
// device found by its DV kind paused, others stopped; the position is the multiplexer's.
class OutputterDv : public TapeGraphOutputter {
    DECLARE_SERIAL(OutputterDv)

public:
    OutputterDv();
    ~OutputterDv() override;
    OutputterDv* Clone() const override;

    std::string GetCompressionName() override { return "DV"; }
    bool AdjustMovieFormat(MovieFormat& format, void* context) override;
    bool CanPlayFile(const std::string& path) override;
    bool Pause() override;

    virtual void ReleaseDevice() {}
    bool InitializeGraph() override;

    bool IsPauseMode() const { return _pause_mode != 0; }

protected:
    void SeekStreams(Timecode position) override;
    void BeforeRun() override;
    IMediaSeeking* PositionSeeking(Timecode* base, const char** trace) override;
    void LoadStream(int kind) override;
    const EFilter& TracedChain() const override { return _audio_stream; }
    void DetachDeck() override;
    void ReleaseFilters() override;

    // ---- Steps of a build ------------------------------------------------------------------------
    // The disk-I/O source under `name`, reading ahead as the DV outputs do.
    bool AddDiskIOSource(const char* name);
    // The source's video stream for `type` and its seeker; `seeking_trace` names a seeker without
    // seeking in the trace.
    bool OpenVideoStream(const CMediaType& type, const char* seeking_trace);
    // The source's audio stream for `type`.
    bool OpenAudioStream(const CMediaType& type);
    // The audio seeker, connected by the caller.
    bool AddAudioSeeker(const char* seeking_trace);
    // The source's streams start reading their lists.
    bool InitSourceStreams();

    int _reblocker = 1;
    int _pause_mode = 0;
    EFilter _source;
    EVideoSource _video_stream;
    EAudioSource _audio_stream;
    EFilter _video_seeker;
    ComPtr<IMediaSeeking> _video_seeking;
    EFilter _audio_seeker;
    ComPtr<IMediaSeeking> _audio_seeking;
    EFilter _audio_reblocker;
    ComPtr<IAudioReblocker> _iaudio_reblocker;
    EFilter _dv_mux;
    ComPtr<IMediaSeeking> _dv_mux_seeking;
    EFilter _smart_tee;
    Timecode _seek_base = 0;
    int _pal = 0;
};

// The movie as a DV stream to a camcorder or deck on IEEE 1394, through the DV multiplexer.
class OutputterDv1394 : public OutputterDv {
    DECLARE_SERIAL(OutputterDv1394)

public:
    OutputterDv1394();
    OutputterDv1394* Clone() const override;

    std::string GetStatusText() override;
    bool BuildGraph() override;
    void ReleaseDevice() override { _device = EFilter(); }
    // Finds the DV device, binds it and adds it to the graph.
    virtual bool AddDeviceFilter();

    const EFilter& GetDevice() const { return _device; }
    int GetDeviceKind() const { return _device_kind; }

protected:
    EFilter _device;
    int _device_kind = 0;
};

// The same output to the Eastmere box, which records nothing itself.
class OutputterEastmere : public OutputterDv1394 {
    DECLARE_SERIAL(OutputterEastmere)

public:
    OutputterEastmere();
    OutputterEastmere* Clone() const override;

    bool CanRecordToTape() override { return false; }
    std::string GetStatusText() override { return {}; }
    bool AddDeviceFilter() override;
};

// The Eastmere box's output mode (0-2) by its vendor-dependent AV/C command; false when the box is
// absent or refuses it.
bool SendEastmereOutputMode(int mode);

}  // namespace fw
