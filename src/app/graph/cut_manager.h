#pragma once

// A track of the movie as one input of a mixer. A cut manager collects the source files that the
// track's clips use, makes one source stream per distinct source media type (or, for files the
// disk-I/O path does not take, one sequencer chain per file), connects each stream through its
// decoder chain to a new mixer input, and later loads the clips into those streams as timed
// segments. The video and audio cut managers derive from ECutManager and supply the media steps.
//
// Everything here runs on the thread that builds or refreshes the graph and takes no lock.
// Interface queries, stream creation and sequencer calls throw ComException (a pointer; the catcher
// deletes it); segment removal is only traced. Segment times are 100-ns reference times.

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/graph/egraph.h"
#include "platform/graph/media_type.h"
#include "platform/object/com_ptr.h"

struct IDiskIOSource2;

namespace fw {

struct IFileSource;
struct ISequencer;

class ClipList;
class EMixer;
class ESequencer;

// The caller's list of every wrapper that loads clips.
using ElementList = std::vector<EFilter*>;

// Stream kinds of a cut manager.
inline constexpr int kMediaVideo = 0;
inline constexpr int kMediaAudio = 1;
inline constexpr int kMediaNone = 2;

// Source states of a registered file.
inline constexpr int kSourcePending = -1;
inline constexpr int kSourceMade = 1;

class ECutManager : public EFilter {
public:
    ECutManager();
    ~ECutManager() override;
    ECutManager(const ECutManager&) = delete;
    // The filter only (EFilter's assignment); the maps, lists and settings stay.
    ECutManager& operator=(const ECutManager& other);
    using EFilter::operator=;

    // Clear, keeping the registered files when KeepSources was called before; clears that flag.
    void Reset() override;

    // Makes the streams of every registered file (see the class comment); single files that fail
    // are left out. False only without a target media type. `clips` is not used here.
    virtual bool Create(EGraphBuilder* builder, EMixer* mixer, bool disk_io, const AM_MEDIA_TYPE* target,
                        int roll, int track_id, ElementList* elements, ClipList* clips, EFilter* source_registry);
    // Lets the filters go; `all` also forgets the registered files and stream keys.
    virtual void Clear(bool all);
    // Connects a stream (a source wrapper or a sequencer, output `output_pin`) through the
    // decoder chain to a new input of the mixer.
    virtual bool AddToMixer(EFilter* stream, const AM_MEDIA_TYPE* source_type, int output_pin,
                            const AM_MEDIA_TYPE* data_type) = 0;
    // The file's own media type and the type its source delivers.
    virtual bool GetSourceMediaTypes(const std::string& file, CMediaType* source_type, CMediaType* data_type) = 0;
    // Makes the stream of one key on the registry's current source and hands it to AddToMixer.
    virtual bool CreateCutList(const std::string& key, const AM_MEDIA_TYPE* source_type,
                               const AM_MEDIA_TYPE* data_type) = 0;
    // A file source, a sequencer and (for small video) a scaler between them, then AddToMixer.
    virtual bool CreateSequencer(const std::string& file);

    // Registers a file (state -1) unless it is there; false for an empty name.
    bool AddSource(const std::string& file);
    // Whether the file has a stream, directly or through the stream of its media-type key.
    bool HasSource(const std::string& file);
    // Takes over the other's registered files and adds its stream keys.
    void CopySources(const ECutManager& other);
    void KeepSources() { _keep = 1; }
    // The description of the file's audio (audio kind) or video media type that keys its stream.
    std::string MediaTypeKey(const std::string& file) const;
    bool UsesDiskIO(const std::string& file) const;

    int TrackId() const { return _track_id; }
    int MediaKind() const { return _media_kind; }
    const std::map<std::string, int>& SourceMap() const { return _sources; }
    const std::map<std::string, int>& KeyMap() const { return _keys; }
    const std::vector<std::unique_ptr<ESequencer>>& Sequencers() const { return _sequencers; }
    // The registered files that the last Create could not give a stream, each once, in map order.
    const std::vector<std::string>& UnconnectedFiles() const { return _unconnected; }

protected:
    // Appends a wrapper to the caller's element list.
    void AddElement(EFilter* element);
    // Fills in the types that a caller leaves out: the source type is the target type, the data type
    // the source type. False without a target type.
    bool DefaultCutTypes(const AM_MEDIA_TYPE*& source_type, const AM_MEDIA_TYPE*& data_type) const;
    // A new source at the end of `sources` for the clips under `key`, copied from the source
    // registry when there is one and set to `data_type` on this track and roll. Null when the
    // source refuses the type (it stays in the list).
    template <class Source>
    Source* AddCutSource(std::list<Source>& sources, const std::string& key, const AM_MEDIA_TYPE* data_type) {
        sources.emplace_back();
        Source& source = sources.back();
        if (_source_registry)
            source.EFilter::operator=(*_source_registry);
        if (!source.SetMediaType(*_builder, _track_id, _roll, data_type, key))
            return nullptr;
        return &source;
    }

    EGraphBuilder* _builder = nullptr;
    EMixer* _mixer_wrapper = nullptr;
    int32_t _disk_io = 0;
    std::unique_ptr<CMediaType> _target_type;
    int32_t _roll = -1;
    int32_t _track_id = -1;
    ElementList* _elements = nullptr;
    int32_t _media_kind = kMediaNone;
    std::map<std::string, int> _sources;
    std::map<std::string, int> _keys;
    std::vector<std::unique_ptr<ESequencer>> _sequencers;
    EFilter* _source_registry = nullptr;
    int32_t _keep = 0;
    std::vector<std::string> _unconnected;
};

// The program's own sequencer filter, which plays the clips of one file of one track in order.
class ESequencer : public EFilter {
public:
    ESequencer();
    ~ESequencer() override;
    ESequencer(const ESequencer&) = delete;
    ESequencer& operator=(const ESequencer&) = delete;

    const char* GetTypeName() const override { return "Sequencer"; }
    void Reset() override;
    // The track's clips of this file (and roll), and for audio the track's pan list.
    int LoadClips(ClipList* clips) override;
    void InitialSeek() override;

    bool Create(EGraphBuilder& builder, int roll, int track_id, const std::string& file);
    void SetSuggestedMediaType(const AM_MEDIA_TYPE* mt);

    const std::string& FileName() const { return _file; }
    bool IsVideo() const { return _is_video != 0; }
    bool IsAudio() const { return _is_audio != 0; }

private:
    ComPtr<ISequencer> _sequencer;
    int32_t _roll = -1;
    int32_t _track_id = -1;
    std::string _file;
    std::string _media_type_name;
    int32_t _is_video = 0;
    int32_t _is_audio = 0;
};

// One stream of a source filter: a disk-I/O stream whose segments are the clips of one media-type
// key, or (audio only) the program's own audio source.
class EStreamSource : public EFilter {
public:
    EStreamSource();
    EStreamSource(const EStreamSource& other);
    ~EStreamSource() override;
    EStreamSource& operator=(const EStreamSource& other);

    void Reset() override;

    // Makes the stream for `mt` on the source filter the wrapper holds; true when it exists.
    virtual bool SetMediaType(EGraphBuilder& builder, int track_id, int roll, const AM_MEDIA_TYPE* mt,
                              const std::string& key);
    void SetMixerInput(EMixer* mixer, int input) {
        _mixer_wrapper = mixer;
        _mixer_input = input;
    }
    using EFilter::GetOutputPin;
    // The source's output pin of this stream.
    EPin GetOutputPin() const;
    // The source's per-stream parameters (stream, a, b); E_NOTIMPL without a disk-I/O source.
    HRESULT StreamCall(DWORD a, DWORD b);

    int StreamIndex() const { return _stream_index; }
    int MixerInput() const { return _mixer_input; }
    const std::string& StreamKey() const { return _stream_key; }
    IDiskIOSource2* DiskIO() const { return _dio_source.Get(); }

protected:
    // Whether the file's media type (video or audio) has this stream's key; asked once per file.
    // `unreadable` (may be null) tells a file whose type cannot be built from one of another key.
    bool Matches(const std::string& file, bool audio, bool* unreadable = nullptr);
    // Removes the stream's segments from `from` to `to`; traced only.
    void DeleteSegments(LONGLONG from, LONGLONG to);

    ComPtr<IDiskIOSource2> _dio_source;
    ComPtr<IFileSource> _file_source;
    int32_t _track_id = -1;
    int32_t _roll = 0;
    std::string _media_type_name;
    std::string _stream_key;
    std::map<std::string, int> _matches;
    EMixer* _mixer_wrapper = nullptr;
    int32_t _mixer_input = -1;
    LONG _stream_index = -1;
};

class EVideoSource : public EStreamSource {
public:
    EVideoSource() = default;
    EVideoSource(const EVideoSource& other);
    EVideoSource& operator=(const EVideoSource& other);

    const char* GetTypeName() const override { return "VideoSource"; }
    // The clips of the stream's key become segments; fails on a segment the source refuses.
    int LoadClips(ClipList* clips) override;
    void SetPreviewMode(int mode) override;


private:
    int64_t _previous_end = 0;
    int32_t _indeo = 0;
};

class EAudioSource : public EStreamSource {
public:
    EAudioSource() = default;
    EAudioSource(const EAudioSource& other);
    EAudioSource& operator=(const EAudioSource& other);

    const char* GetTypeName() const override { return "AudioSource"; }
    // Without a source filter: the program's own audio source for `mt`.
    bool SetMediaType(EGraphBuilder& builder, int track_id, int roll, const AM_MEDIA_TYPE* mt,
                      const std::string& key) override;
    // The clips at speed 1.0 become segments; pieces that continue each other are joined.
    int LoadClips(ClipList* clips) override;
    void SetPreviewMode(int mode) override;
    // The files whose segments the source refused at the last LoadClips, each once: files that no
    // reader opens now, though the stream was made for their kind (one removed or replaced since).
    // Their clips play as silence, which a make must not take for their sound.
    const std::vector<std::string>& RefusedFiles() const { return _refused; }

private:
    struct Segment {
        LONG stream = -1;
        std::string file;
        int64_t file_start = 0, file_end = 0, timeline_start = 0, timeline_end = 0;
        bool pending = false;
    };
    void AddPendingSegment(const Segment& segment);
    void FlushPendingSegment();
    void Refuse(const std::string& file);

    Segment _pending;
    std::vector<std::string> _refused;
};

}  // namespace fw
