/*
 * Builds and loads a filter graph that joins a prepared clip list into one output file. Initialize
 * copies the format and the list, BuildGraph makes the sound pin, then the video pin, and hands
 * both to a file writer, and LoadClips gives the finished graph its clips. The filters are
 * members, so a new build first drops those of the last one. These steps hold _lock and call one
 * another, so the lock must be one that the same thread can take again.
 */
#include "app/export/render/segment_concatenator.h"

#include "app/model/render/compressor_list.h"
#include "app/export/render/segment_maker.h"
#include "app/foundation/settings.h"
#include "app/graph/composite_source.h"
#include "app/graph/graph_controller.h"
#include "app/graph/wrappers/file_writer.h"
#include "app/graph/wrappers/transform_wrappers.h"
#include "app/model/assets/compound_asset.h"
#include "app/media/files/media_manager_client.h"
#include "app/model/clip.h"
#include "app/model/clip_inserter.h"
#include "app/model/clip_iterator.h"
#include "app/model/clip_list.h"
#include "app/model/scene.h"
#include "app/model/source_tape.h"
#include "app/foundation/app_services.h"
#include "common/codec/params.h"
#include "common/graph/check_hresult.h"
#include "common/graph/media_type_util.h"
#include "common/interfaces/disk_io_source.h"
#include "platform/object/trace.h"
#include "platform/ui/wnd.h"

namespace fw {

IMPLEMENT_SERIAL(SegmentConcatenator, FileMaker, VERSIONABLE_SCHEMA | 1)

// The joiner that keeps the groups of pictures of joined MPEG video continuous.
inline constexpr CLSID CLSID_GopRenumberer = MakeGuid("{BD738EE1-2B1D-11D4-B426-005004429289}");
// The MPEG splicer, which re-encodes across a join.
inline constexpr CLSID CLSID_MpegSplicer = MakeGuid("{CE67E9B2-9E17-47CA-A531-7AEE707145C7}");

namespace {

// Track numbers as the clips carry them; the negative values below are filters that match a group
// of tracks.
constexpr int32_t kVideo1 = 0;
constexpr int32_t kAudio1 = 2;
constexpr int32_t kAllTracks = -1;
constexpr int32_t kAudioTracks = -2;
constexpr int32_t kVideoTracks = -3;
constexpr double kVideoBuffering = 12000000.0;

// A type's stream key, as the video stream compares the files it plays.
std::string StreamKey(const AM_MEDIA_TYPE& mt) {
    return program::MediaTypeUtil::Describe(mt, false, true);
}

}  // namespace

SegmentConcatenator::SegmentConcatenator() = default;

SegmentConcatenator::~SegmentConcatenator() {
    // The qualified name fixes the call to this class's version; a virtual call in a destructor
    // would not reach a derived one anyway.
    SegmentConcatenator::Reset();
}

RefObject* SegmentConcatenator::Clone() const {
    TracePrintf("SegmentConcatenator copy constructor not implemented\n");
    return new SegmentConcatenator;
}

bool SegmentConcatenator::UsesSplicer() {
    Settings* settings = GetSettings();
    // Without settings the answer is false, so the renumberer is used; a value other than 0
    // selects the splicer.
    return settings && settings->GetInt(HKEY_CURRENT_USER, Settings::GetDebugSection(), "MPEG Use Splicer", 0, false) != 0;
}

// The stream and the joiners go before the source they read from, and the base class's Reset runs
// last, when this class holds no filter any more.
void SegmentConcatenator::Reset() {
    std::lock_guard hold(_lock);
    _clip_list = nullptr;
    _video_stream.Reset();
    _joiner.Reset();
    _time_resampler.Reset();
    _video_source_filter.Reset();
    _disk_source.Reset();
    _audio_source.reset();
    FileMaker::Reset();
}

bool SegmentConcatenator::Initialize(const MovieFormat& format, ClipList* clips) {
    std::lock_guard hold(_lock);
    Reset();
    // Set after Reset, so that nothing Reset does can undo the new values.
    _format = format;
    _failed = false;
    _clip_list = clips ? PrepareClipList(clips) : RefPtr<ClipList>(new ClipList);
    return true;
}

// Works on a copy, so the caller's list keeps its holes and mixer settings. The times are prepared
// again after the holes are filled, because folding the mixer reads the list's duration.
RefPtr<ClipList> SegmentConcatenator::PrepareClipList(ClipList* source) const {
    RefPtr<ClipList> list = new ClipList;
    list->CopyFrom(*source, kAllTracks, 0, 0);
    list->PrepareTimes();
    if (_format.IsAudioEnabled()) {
        ClipInserter().FillHoles(*list, kAudio1, 0);
        list->PrepareTimes();
        FoldMixerSettings(*list);
    }
    return list;
}

// The order counts: the controller's graph must exist before a filter is made in it, and both pins
// before the writer connects them. A false return leaves the partial graph in the members until
// the next build drops it.
bool SegmentConcatenator::BuildGraph() {
    std::lock_guard hold(_lock);
    CWaitCursor wait;
    _audio_source.reset();
    _controller.reset();
    _writer.reset();
    _video_stream.Reset();
    _joiner.Reset();
    _time_resampler.Reset();
    _video_source_filter.Reset();
    _disk_source.Reset();
    _unconnected.clear();
    TracePrintf("SegmentConcatenator: cliplist\n");
    if (_clip_list) _clip_list->Dump(true);

    _controller = std::make_unique<GraphController>();
    try {
        if (!_controller->Create(nullptr)) return false;
    } catch (ComException* error) {
        // The exception is thrown as a pointer, so the catcher owns it and deletes it.
        delete error;
        return false;
    }
    EGraphBuilder& graph = _controller->GetGraph();

    EPin audio;
    // A failure of the sound ends the build before a video filter is made. With sound off the pin
    // stays invalid and is handed to the writer like that.
    if (_format.IsAudioEnabled() && !CreateAudioPin(audio)) return false;

    EPin video;
    const bool mpeg = _format.GetVideoCompression(true) == "MPEG";
    try {
        // The source filter of the chosen way is created even when video is switched off; only its
        // pin is left out then.
        if (!mpeg) {
            _video_source_filter = EFilter(graph, CLSID_DiskIOSource, "DiskIO source", 0);
            if (!_video_source_filter.IsValid() ||
                !_video_source_filter.QueryInterface(IDiskIOSource2::kIid, _disk_source.ReleaseAndGetVoidAddress(),
                                                     "QI IDiskIOSource", 0))
                return false;
            _disk_source->SetFileParameter(0, kVideoBuffering);
            if (_format.IsVideoEnabled() && !CreateDiskVideoPin(video)) return false;
        } else {
            _video_source_filter = EFilter(graph, CLSID_CutlistSource, "Cutlist Source", 0);
            if (!_video_source_filter.IsValid()) return false;
            if (_format.IsVideoEnabled() && !CreateCutListVideoPin(video)) return false;
        }
    } catch (ComException* error) {
        delete error;
        return false;
    }

    _writer.reset(CreateFileWriter(&graph, _format, _clip_list.Get()));
    if (!_writer || !_writer->CreateFilters()) {
        TracePrintf("SegmentConcatenator::BuildGraph - no writer for %s\n", _format.GetVideoCompression(true).c_str());
        return false;
    }
    // The pieces are already in the output's compression: the writer only stores them.
    if (!_writer->ConnectPins(video, audio, 0)) {
        if (video.IsValid()) video.Filter().DumpChain(0);
        return false;
    }
    if (!_controller->RestoreRepaintHandling()) return false;

    // Seeking comes from the writer if it offers it, else from the video source's first output
    // pin, else from the sound source; without any of them null is passed on.
    IMediaSeeking* seeking = _writer->GetMediaSeeking();
    ComPtr<IMediaSeeking> pin_seeking;
    if (!seeking) {
        if (EPin first = _video_source_filter.GetOutputPin(0); first.IsValid()) {
            first.RawQueryInterface(IMediaSeeking::kIid, pin_seeking.ReleaseAndGetVoidAddress());
            seeking = pin_seeking.Get();
        } else if (_audio_source) {
            seeking = _audio_source->GetMediaSeeking();
        }
    }
    _controller->SetMediaSeeking(seeking);
    _controller->SetPositions(_clip_list ? _clip_list->GetDuration() : Timecode(0));

    // The disk source's streams are initialized only after the pins are connected. The cut-list
    // way leaves _disk_source empty and skips this.
    if (_disk_source && CheckHResult(_disk_source->InitStreams(), "DIO InitStreams")) return false;
    _controller->SetNoClock();
    if (video.IsValid()) video.Filter().DumpChain(0);
    if (audio.IsValid()) audio.Filter().DumpChain(0);
    return true;
}

bool SegmentConcatenator::LoadClips() {
    std::lock_guard hold(_lock);
    // Video is loaded before sound, and the sound source's first seek comes only after its clips
    // are there. A part that the build did not make is skipped, so a sound-only output loads sound
    // alone.
    if (_video_stream.IsValid() && !_video_stream.LoadClips(_clip_list.Get())) return false;
    if (_audio_source) {
        const bool loaded = _audio_source->LoadClips();
        // A sound that opened when the graph was built may fail to open now that its clips are
        // loaded: they would play as silence.
        _unconnected = _audio_source->UnconnectedSources();
        if (!loaded) return false;
        _audio_source->InitialSeek();
    }
    return true;
}

// Takes the stream's media type from the first scene's file and puts the output's frame time into
// it. The key made from that type goes to the stream, so the first scene sets the measure for the
// others. BuildGraph must have set _controller and _video_source_filter before.
bool SegmentConcatenator::CreateDiskVideoPin(EPin& pin) {
    Clip* first = _clip_list ? _clip_list->FindFirstClip(kVideoTracks, asset_type::kScene, 0) : nullptr;
    if (!first) {
        TracePrintf("SegmentConcatenator::CreateDiskVideoPin - no scene on the video tracks\n");
        return false;
    }
    CMediaType type;
    if (!MediaTypeUtil::SetVideoTypeFromFile(type, first->GetMediaFileName())) return false;
    MediaTypeUtil::SetAvgTimePerFrame(type, _format.GetSampleRefTime());

    EGraphBuilder& graph = _controller->GetGraph();
    _video_stream = EVideoSource();
    // Assigning through the base class puts the source filter that already exists into the
    // wrapper, where creating one would add a second source to the graph.
    _video_stream.EFilter::operator=(_video_source_filter);
    if (!_video_stream.SetMediaType(graph, kVideoTracks, -1, &type, StreamKey(type))) return false;

    _time_resampler.Create(graph);
    _time_resampler.SetSampleDuration(_format.GetSampleRefTime());
    if (!graph.ConnectDirect(_video_stream.GetOutputPin(), _time_resampler.GetInputPin(0), nullptr, 0)) return false;
    pin = _time_resampler.GetOutputPin(0);
    return pin.IsValid();
}

// Same course as the disk way, but the type comes from the media manager, and a joiner takes the
// place of the time resampler.
bool SegmentConcatenator::CreateCutListVideoPin(EPin& pin) {
    Clip* first = _clip_list ? _clip_list->FindFirstClip(kVideoTracks, asset_type::kScene, 0) : nullptr;
    if (!first) {
        TracePrintf("SegmentConcatenator::CreateCutListVideoPin - no scene on the video tracks\n");
        return false;
    }
    CMediaType type;
    MediaManagerClient* media = GetMediaManager();
    if (!media || !media->GetMediaType(first->GetMediaFileName(), 0, type)) return false;
    MediaTypeUtil::SetAvgTimePerFrame(type, _format.GetSampleRefTime());

    EGraphBuilder& graph = _controller->GetGraph();
    _video_stream = EVideoSource();
    _video_stream.EFilter::operator=(_video_source_filter);
    if (!_video_stream.SetMediaType(graph, kVideoTracks, -1, &type, StreamKey(type))) return false;

    const bool splicer = UsesSplicer();
    EFilter joiner(graph, splicer ? CLSID_MpegSplicer : CLSID_GopRenumberer,
                   splicer ? "TLVN MPEG Splicer" : "GOP Renumberer", 0);
    if (!joiner.IsValid()) return false;
    if (!graph.ConnectDirect(_video_stream.GetOutputPin(), joiner.GetInputPin(0), nullptr, 0)) return false;
    pin = joiner.GetOutputPin(0);
    _joiner = joiner;

    ComPtr<IGetSetParam> params;
    // A joiner without this interface is used as it is. One that has it must get the format's MPEG
    // parameters, so a missing MPEG compressor fails the build.
    if (SUCCEEDED(joiner.RawQueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress())) && params) {
        Compressor* compressor = GetCompressors().FindMpeg();
        if (!compressor) return false;
        compressor->InitializeParameters(params.Get(), &_format, 0, nullptr);
    }
    return pin.IsValid();
}

// Mixes the sound with a composite source of its own. The format copy has video switched off, so
// that source is asked for sound alone.
bool SegmentConcatenator::CreateAudioPin(EPin& pin) {
    RefPtr<ClipList> audio_clips = new ClipList;
    BuildAudioClipList(*audio_clips);
    TracePrintf("SegmentConcatenator::CreateAudioPin audio_clip_list\n");
    audio_clips->Dump(true);
    MovieFormat sound = _format;
    sound.SetVideoEnabled(false);
    sound.SetAudioEnabled(true);
    _audio_source = std::make_unique<CompositeSource>();
    _audio_source->SetBuildAll(false);
    const bool built = _audio_source->Build(_controller->GetGraph(), sound, audio_clips.Get(), 2);
    // Copied before the result is tested, so that a failed build still tells which sources did not
    // connect.
    _unconnected = _audio_source->UnconnectedSources();
    if (!built) return false;
    pin = _audio_source->GetAudioPin();
    return true;
}

// Each segment that qualifies adds a clip of its sound file on the first audio track, with the
// segment's start and length, so the sound stays in step with the picture. Without a clip list the
// result stays empty.
void SegmentConcatenator::BuildAudioClipList(ClipList& list) {
    if (!_clip_list) return;
    list.CopyFrom(*_clip_list, kAudioTracks, 0, 0);
    ClipIterator it(*_clip_list, kVideoTracks);
    for (Clip* clip = it.First(); clip != nullptr; clip = it.Next()) {
        // A rendered segment that kept its sound lends it to the mix like any sound clip.
        auto* compound = dynamic_cast<CompoundAsset*>(clip->GetAsset());
        // One still being written lists its files already; only a finished one lends its sound.
        if (!compound || !compound->HasVideoAndAudio() || compound->HasFailed() || compound->HasRenderer() ||
            !compound->CheckFiles(false))
            continue;
        RefPtr<SourceTape> tape = new SourceTape(compound->GetStreamFile(CompoundAsset::kAudioStream, 0), 0);
        RefPtr<Scene> scene = new Scene(tape.Get(), 0, clip->GetDuration(false));
        RefPtr<Clip> sound = new Clip(scene.Get(), clip->GetStart(false), kAudio1);
        sound->SetDuration(clip->GetDuration(false), false);
        list.InsertSorted(sound.Get());
    }
    list.PrepareTimes();
}

RefPtr<ClipList> SegmentConcatenator::MakeResultClipList() {
    std::lock_guard hold(_lock);
    RefPtr<ClipList> result = new ClipList;
    if (!_clip_list) return result;
    // An empty list has no first clip, and the result then starts at 0. A sound-only output lands
    // on the first audio track.
    Clip* first = _clip_list->FindFirstInTime(0);
    const Timecode start = first ? first->GetStart(false) : Timecode(0);
    RefPtr<SourceTape> tape = new SourceTape(_format.GetName(), 0);
    RefPtr<Scene> scene = new Scene(tape.Get(), start, _clip_list->GetDuration());
    RefPtr<Clip> clip = new Clip(scene.Get(), start, _format.IsVideoEnabled() ? kVideo1 : kAudio1);
    clip->SetDuration(_clip_list->GetDuration(), false);
    result->AddTail(clip.Get());
    result->PrepareTimes();
    return result;
}

}  // namespace fw
