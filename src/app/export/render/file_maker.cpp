/*
 * Turns a clip list into a movie file by preparing a private copy of the list, building a filter
 * graph over it and running that graph to its end. Initialize has to come before Start, since it
 * supplies the format and the list that Start loads into the graph. Start keeps a graph that still
 * fits or builds a new one; the caller then polls IsRunning or GetPosition, and ends with Stop or
 * WaitForEnd, both of which drop the list and the graph through Reset. Loading the program also
 * registers two hooks, through which graphs get their file writers and compound assets drive a
 * FileMaker.
 */
#include "app/export/render/file_maker.h"

#include <algorithm>

#include "app/model/render/compressor_list.h"
#include "app/export/render/file_writers.h"
#include "app/export/render/segment_maker.h"
#include "app/export/mpg4_file_writer.h"
#include "app/export/rm_file_writer.h"
#include "app/export/wav_file_writer.h"
#include "app/export/wmf_file_writer.h"
#include "app/filters/video/video_info_changer.h"
#include "app/graph/composite_source.h"
#include "app/graph/graph_controller.h"
#include "app/graph/own_filters.h"
#include "app/graph/wrappers/file_writer.h"
#include "app/graph/wrappers/transform_wrappers.h"
#include "app/media/files/media_file.h"
#include "app/model/assets/compound_renderer.h"
#include "app/model/clip.h"
#include "app/model/clip_inserter.h"
#include "app/model/clip_iterator.h"
#include "app/model/clip_list.h"
#include "app/model/disc_menu.h"
#include "app/model/menu_button.h"
#include "app/foundation/astring.h"
#include "common/graph/check_hresult.h"
#include "platform/system/clock.h"
#include "platform/system/files.h"
#include "platform/object/trace.h"

namespace fw {

IMPLEMENT_SERIAL(FileMaker, RefObject, VERSIONABLE_SCHEMA | 1)

namespace {

// How long Reset sleeps before it deletes a writer whose file is not finished.
constexpr uint32_t kSettleMs = 1900;
constexpr uint32_t kEndPollMs = 1000;
constexpr int32_t kAudioTrack = 2;
constexpr int32_t kFirstButtonTrack = 100;

// A thumbnail clip of a single frame counts as a still and is left to the menu itself; from two
// frames on it has to be laid out as clips of its own.
bool IsMovingThumbnail(MenuButton* button) {
    return button != nullptr && button->GetThumbnailClip() != nullptr &&
           button->GetThumbnailClip()->GetDuration(false).GetValue() > 1;
}

// The field order of the movie's material: that of its first scene on the video tracks.
int32_t ContentInterleave(ClipList& clips) {
    // A scene without a media file is passed over and the search goes on, so the first scene that
    // has one decides. Without such a scene the answer is 0.
    ClipIterator it(clips, -3);
    for (Clip* clip = it.First(); clip != nullptr; clip = it.Next())
        if (clip->GetAssetType() == asset_type::kScene)
            if (MediaFile* file = clip->GetMediaFile(false)) return file->GetFieldMode();
    return 0;
}

// Removes the list's chapter points; their frames, in order.
std::vector<int32_t> TakeChapterStarts(ClipList& clips) {
    // The chapters are gathered first and removed in a second pass, because removing while walking
    // the list would disturb the loop. The references held here also keep each clip alive through
    // its removal.
    std::vector<RefPtr<Clip>> chapters;
    for (const RefPtr<Clip>& clip : clips.Clips())
        if (clip->GetAssetType() == asset_type::kDiscChapter) chapters.push_back(clip);
    std::vector<int32_t> frames;
    for (const RefPtr<Clip>& chapter : chapters) {
        frames.push_back(chapter->GetStart(false).GetValue());
        clips.Remove(chapter.Get());
    }
    // List order need not be time order: chapters met at frames 500, 0 and 250 are handed on as 0,
    // 250, 500.
    std::sort(frames.begin(), frames.end());
    return frames;
}

}  // namespace

// The caller owns the writer returned; BuildGraph puts it straight into its unique_ptr. The format
// and the list are passed on as plain pointers.
EFileWriter* CreateFileWriter(EGraphBuilder* graph, const MovieFormat& format, ClipList* clips) {
    switch (ChooseFileWriter(format)) {
        case FileWriterKind::kMpeg2:
            return new Mpg2FileWriter(graph, &format, clips);
        case FileWriterKind::kAvi:
            return new AviFileWriter(graph, &format, clips);
        case FileWriterKind::kWav:
            return new WavFileWriter(graph, &format, clips);
        case FileWriterKind::kWindowsMedia:
            return new WmfFileWriter(graph, &format, clips);
        case FileWriterKind::kMpeg4:
            return new Mpg4FileWriter(graph, &format, clips);
        case FileWriterKind::kRealMedia:
            return new RmFileWriter(graph, &format, clips);
    }
    return nullptr;
}

namespace {

// The graphs make their writers through the maker above from the moment the program is loaded.
[[maybe_unused]] const bool kWriterFactoryInstalled = (SetFileWriterFactory(&CreateFileWriter), true);

// A compound asset renders its files through the file maker that the segment maker hands it.
class FileMakerCompoundRenderer final : public CompoundRenderer {
public:
    // The interface hands over a plain RefObject, so each call first casts it to a FileMaker. An
    // object of another type makes the calls answer false, or frame 0 for the position, and Stop
    // does nothing.
    bool Initialize(RefObject& renderer, const MovieFormat& format, ClipList& clips) override {
        FileMaker* maker = AsMaker(renderer);
        return maker && maker->Initialize(format, &clips);
    }
    bool Start(RefObject& renderer) override {
        FileMaker* maker = AsMaker(renderer);
        return maker && maker->Start();
    }
    void Stop(RefObject& renderer) override {
        if (FileMaker* maker = AsMaker(renderer)) maker->Stop();
    }
    bool IsRunning(RefObject& renderer) override {
        FileMaker* maker = AsMaker(renderer);
        return maker && maker->IsRunning();
    }
    bool HasFailed(RefObject& renderer) override {
        FileMaker* maker = AsMaker(renderer);
        return maker && maker->HasFailed();
    }
    Timecode Position(RefObject& renderer) override {
        FileMaker* maker = AsMaker(renderer);
        return maker ? maker->GetPositionValue() : Timecode(0);
    }

private:
    static FileMaker* AsMaker(RefObject& renderer) { return dynamic_cast<FileMaker*>(&renderer); }
};

// Defined ahead of the registration below, because objects in one source file are initialised in
// the order they are written.
FileMakerCompoundRenderer g_compound_renderer;
[[maybe_unused]] const bool kCompoundRendererInstalled = (SetCompoundRenderer(&g_compound_renderer), true);

}  // namespace

FileMaker::FileMaker() = default;

// Inside a destructor the virtual call runs FileMaker's own Reset, so a derived class that
// overrides Reset must release its own parts itself. This can block for kSettleMs when the writer
// still has to finish its file.
FileMaker::~FileMaker() {
    Reset();
}

RefObject* FileMaker::Clone() const {
    TracePrintf("FileMaker copy constructor not implemented\n");
    return new FileMaker;
}

void FileMaker::Serialize(CArchive&) {}

// The failure flag, the error and the unconnected files are kept on purpose of the callers that
// ask after the run: Stop and WaitForEnd both end here, and only Initialize and Start clear the
// failure. The list does go, so Initialize is needed before the next movie.
void FileMaker::Reset() {
    std::lock_guard hold(_lock);
    _paused = 0;
    _clip_list = nullptr;
    _source.reset();
    _controller.reset();
    if (_writer) {
        // A file renderer that is still running finishes its file after the graph has let it go.
        if (_writer->NeedsReleaseDelay() && !_writer->HasFinishedFile()) Clock::SleepMs(kSettleMs);
        _writer.reset();
    }
}

bool FileMaker::Initialize(const MovieFormat& format, ClipList* clips) {
    std::lock_guard hold(_lock);
    Reset();
    _format = format;
    _failed = false;
    _error = S_OK;
    _unconnected.clear();
    _clip_list = new ClipList;
    // The later steps remove, add and retime clips, so they work on this copy and not on the
    // caller's list. A null `clips` gives an empty list.
    if (clips) _clip_list->CopyJoined(*clips);
    // Chapter points leave the list before the other steps see it; their frames are kept for the
    // writer, which gets them in BuildGraph.
    _chapter_starts = TakeChapterStarts(*_clip_list);
    AddButtonClips(_clip_list.Get());
    AlignTitlesToTransitions(*_clip_list);
    if (_format.IsVideoEnabled()) {
        // The pictures run the whole movie: gaps and a tail under a title or music show black.
        ClipInserter().FillHoles(*_clip_list, track::kVideo1, 0);
        ClipInserter().FillHoles(*_clip_list, kAudioTrack, 0);
    }
    // Comes after all steps that add, remove or move clips, so the times are prepared for the
    // final list.
    _clip_list->PrepareTimes();
    _clip_list->Dump(false);
    return true;
}

bool FileMaker::Start() {
    std::lock_guard hold(_lock);
    TracePrintfTimed("* File Maker Start\n");
    _failed = false;
    _error = S_OK;
    const std::string& name = _format.GetName();
    if (!name.empty()) {
        RemoveFile(name);
        // Besides the output itself, a companion file whose name is derived from it is deleted.
        // The comparison avoids a second delete when the derived name is the same.
        AString scenes(name);
        scenes.GetSceneFileName();
        if (scenes != name) RemoveFile(scenes);
    }
    // Initialize has dropped the source through Reset, so the first Start after it builds a graph.
    // A kept graph already has its writer and needs only the file name set again.
    if (ReuseGraph()) {
        SetFileName(name);
    } else {
        TracePrintfTimed("+ File Maker Start Build Graph\n");
        if (!BuildGraph()) return false;
        TracePrintfTimed("- File Maker Start Build Graph\n");
    }
    TracePrintfTimed("+ File Maker Start Load Clips\n");
    const bool loaded = LoadClips();
    TracePrintfTimed("- File Maker Start Load Clips\n");
    if (!loaded) return false;
    // LoadClips has to succeed before this point, as the graph must have its clips before it is
    // given its range and started.
    _controller->SetPositions(_clip_list ? _clip_list->GetDuration() : Timecode(0));
    TracePrintfTimed("+ File Maker Start Active\n");
    _controller->Pause();
    const bool playing = _controller->Play();
    TracePrintfTimed("- File Maker Start Active\n");
    return playing;
}

// The controller's last error is read before Reset deletes the controller, and the writer gets its
// OnStop call while it still exists. The result is true even after a failed run; HasFailed and
// GetError tell the difference.
bool FileMaker::Stop() {
    std::lock_guard hold(_lock);
    _paused = 0;
    if (_controller) {
        _controller->Stop();
        if (const HRESULT error = _controller->GetLastError(); FAILED(error)) {
            _failed = true;
            _error = error;
        }
    }
    if (_writer) _writer->OnStop();
    Reset();
    TracePrintfTimed("* File Maker Stop\n");
    return true;
}

bool FileMaker::Pause() {
    std::lock_guard hold(_lock);
    if (!_controller) return false;
    TracePrintfTimed("+ File Maker Pause\n");
    const bool paused = _controller->Pause();
    _paused = 1;
    TracePrintfTimed("- File Maker Pause\n");
    return paused;
}

bool FileMaker::Resume() {
    std::lock_guard hold(_lock);
    if (!_controller) return false;
    _paused = 0;
    TracePrintfTimed("+ File Maker Play\n");
    const bool playing = _controller->Play();
    TracePrintfTimed("- File Maker Play\n");
    return playing;
}

// A paused maker counts as running, so WaitForEnd keeps waiting through a pause. When the graph is
// found to have ended, its error is stored at once, because the controller that holds it
// disappears with the next Reset.
bool FileMaker::IsRunning() {
    std::lock_guard hold(_lock);
    if (_paused) return true;
    if (!_controller) return false;
    const bool running = _controller->IsRunning();
    if (!running) {
        if (const HRESULT error = _controller->GetLastError(); FAILED(error)) {
            _failed = true;
            _error = error;
        }
    }
    return running;
}

bool FileMaker::WaitForEnd() {
    std::unique_lock hold(_lock);
    while (IsRunning()) {
        // The lock is let go for the sleep so that another thread can pause, resume, stop or ask
        // for the position; IsRunning is then asked again under the lock. If another thread calls
        // Stop meanwhile, the controller is gone, and the loop ends within about one poll.
        hold.unlock();
        Clock::SleepMs(kEndPollMs);
        hold.lock();
    }
    Reset();
    TracePrintfTimed("* File Maker End\n");
    return true;
}

// Goes through IsRunning, so polling the position also records an error with which the graph
// ended. The return value is true in either case; the -1 in `frames` marks the end.
bool FileMaker::GetPosition(Timecode& frames) {
    std::lock_guard hold(_lock);
    if (!IsRunning()) {
        frames = -1;
        return true;
    }
    frames = _controller ? _controller->GetPosition() : Timecode(0);
    return true;
}

Timecode FileMaker::GetPositionValue() {
    Timecode frames;
    GetPosition(frames);
    return frames;
}

bool FileMaker::GetDuration(Timecode& frames) {
    std::lock_guard hold(_lock);
    frames = _clip_list ? _clip_list->GetDuration() : Timecode(0);
    return true;
}

double FileMaker::EstimateFileSize() {
    std::lock_guard hold(_lock);
    Timecode position;
    GetPosition(position);
    const int64_t done = position.GetValue();
    const int64_t duration = _clip_list ? _clip_list->GetDuration().GetValue() : 0;
    // A stopped graph reports position -1 and so ends here too. Nothing is estimated during the
    // first ten seconds of material, nor for an empty list, which would lead to a ratio of zero.
    if (duration == 0 || done <= Timecode::FromSeconds(10).GetValue()) return 0.0;
    const double bytes = _controller ? double(_controller->GetFileGraphBytes()) : 0.0;
    // The bytes so far are scaled by total over done. With 400 of 1000 frames written, x is 2.5
    // and 100 / x is 40 percent, so 8 MB becomes an estimate of 20 MB. At 249 frames the
    // percentage truncates to 24, and the answer is still 0.
    const double x = double(duration) / double(done);
    if (static_cast<int>(100.0 / x) < 25) return 0.0;
    return bytes * x;
}

void FileMaker::SetRebuildAll(int flag) {
    std::lock_guard hold(_lock);
    _rebuild_all = flag;
}

// Without a writer there is nothing to rename and the call succeeds. `_format` keeps its own name,
// which is the one the next Start uses.
bool FileMaker::SetFileName(const std::string& name) {
    std::lock_guard hold(_lock);
    return _writer ? _writer->SetFileName(name) : true;
}

// Only stored here; BuildGraph and LoadClips pass it to the source, so a graph already running
// keeps its mode.
void FileMaker::SetSourceMode(int mode) {
    std::lock_guard hold(_lock);
    _source_mode = mode;
}

// The source is given the new format and list before it is asked whether it fits them. If it does
// not, it is cleared, and the false result sends Start to BuildGraph.
bool FileMaker::ReuseGraph() {
    std::lock_guard hold(_lock);
    if (!_source) return false;
    _source->SetFormat(&_format);
    _source->SetClipList(_clip_list.Get());
    if (_source->FitsClipList()) return true;
    _source->Clear();
    return false;
}

bool FileMaker::LoadClips() {
    std::lock_guard hold(_lock);
    if (!_source) return true;
    TracePrintfTimed("+ Composite Source Load Clips\n");
    const bool loaded = _source->LoadClips();
    // A sound whose file opened when the graph was built may fail to open now that its clips are
    // loaded: they would play as silence.
    _unconnected = _source->UnconnectedSources();
    // The list of unconnected files is stored before this return, so a caller can still ask for it
    // when loading fails.
    if (!loaded) return false;
    _source->SetMode(_source_mode);
    _source->InitialSeek();
    return true;
}

// Builds from the source towards the file: composite source, writer filters, picture adaptors,
// then the writer's connections. Each step needs the pins or filters of the one before, and the
// first failure returns false.
bool FileMaker::BuildGraph() {
    std::lock_guard hold(_lock);
    _source.reset();
    _controller.reset();
    _writer.reset();
    TracePrintfTimed("+ File Maker Build Graph\n");
    _controller = std::make_unique<GraphController>();
    try {
        if (!_controller->Create(nullptr)) return false;
    } catch (ComException* error) {
        delete error;
        return false;
    }
    EGraphBuilder& graph = _controller->GetGraph();

    // Only the source sees this copy. For compression other than MPEG it carries the field order
    // of the material, while the writer is created from the unchanged `_format`.
    MovieFormat build = _format;
    if (_format.GetVideoCompression(true) != "MPEG" && _clip_list) build.SetInterleave(ContentInterleave(*_clip_list));

    TracePrintfTimed("+ File Maker Create Composite Source\n");
    _source = std::make_unique<CompositeSource>();
    _source->SetBuildAll(_rebuild_all != 0);
    const bool built = _source->Build(graph, build, _clip_list.Get(), _source_mode);
    _unconnected = _source->UnconnectedSources();
    if (!built) return false;
    TracePrintfTimed("- File Maker Create Composite Source\n");

    _writer.reset(CreateFileWriter(&graph, _format, _clip_list.Get()));
    if (_writer) _writer->SetChapterStarts(_chapter_starts);
    if (!_writer || !_writer->CreateFilters()) {
        TracePrintf("FileMaker::BuildGraph - no writer for %s\n", _format.GetVideoCompression(true).c_str());
        return false;
    }

    // From here `video` stands for the end of the picture chain: each adaptor connects to it and
    // then replaces it with its own output pin, so the writer is joined to the last one. A movie
    // without pictures has no valid pin and skips the adaptors.
    EPin video = _source->GetVideoPin();
    if (video.IsValid()) {
        if (_format.IsPrefilter()) {
            EScaler scaler;
            scaler.Create(graph);
            if (!graph.Connect(video, scaler.GetInputPin(0), 0)) return false;
            video = scaler.GetOutputPin(0);
            scaler.SetMode(2);
            scaler.SetOutputSize(_format.GetWidth(), _format.GetHeight());
        }
        Compressor* compressor = GetCompressors().FindByName(_format.GetVideoCompression(true));
        if (compressor && compressor->CarriesAspect(1)) {
            ComPtr<IBaseFilter> changer_filter;
            // CheckHResult answers true for a failure, so a true result leaves the function.
            if (CheckHResult(MakeOwnFilter<VideoInfoChanger>(changer_filter), "Create VideoInfoChanger")) return false;
            EFilter changer(changer_filter.Get());
            try {
                graph.AddFilter(changer, "Video Info Changer Filter");
            } catch (ComException* error) {
                delete error;
                return false;
            }
            if (!video.ConnectDirect(changer.GetInputPin(0), nullptr, 0)) return false;
            video = changer.GetOutputPin(0);
            ComPtr<IVideoInfoChanger> info;
            if (CheckHResult(changer.RawQueryInterface(IVideoInfoChanger::kIid, info.ReleaseAndGetVoidAddress()),
                             "QueryInterface VideoInfoChanger"))
                return false;
            if (_format.Is16x9())
                info->SetAspectRatio(16, 9);
            else
                info->SetAspectRatio(4, 3);
        }
    }
    EPin audio = _source->GetAudioPin();
    if (!_writer->ConnectPins(video, audio, 1)) {
        if (video.IsValid()) video.Filter().DumpChain(0);
        return false;
    }
    if (!_controller->RestoreRepaintHandling()) return false;
    // The writer's seeking interface is preferred for the controller, and the source's is used
    // when the writer offers none.
    IMediaSeeking* seeking = _writer->GetMediaSeeking();
    _controller->SetMediaSeeking(seeking ? seeking : _source->GetMediaSeeking());
    _controller->SetNoClock();
    if (video.IsValid()) video.Filter().DumpChain(0);
    if (audio.IsValid()) audio.Filter().DumpChain(0);
    TracePrintfTimed("- File Maker Build Graph\n");
    return true;
}

void FileMaker::AddButtonClips(ClipList* list) {
    if (list == nullptr) return;
    // New clips are collected in a separate list and merged at the end, so the iterator does not
    // walk over a list that is growing.
    RefPtr<ClipList> collected = new ClipList;
    ClipIterator it(*list, -1);
    for (Clip* clip = it.First(); clip != nullptr; clip = it.Next()) {
        auto* menu = dynamic_cast<DiscMenu*>(clip->GetAsset());
        if (menu == nullptr) continue;
        const int per_page = menu->GetItemsPerPage();
        // Only the buttons of the page shown are visited. With 6 items per page and page 2
        // current, they are buttons 12 to 17, and button 14 plays on track 102.
        const int first = menu->GetCurrentPage() * per_page;
        bool cloned = false;
        for (int i = first; i < first + per_page; ++i) {
            MenuButton* button = menu->GetButton(i);
            if (!IsMovingThumbnail(button)) continue;
            RefPtr<Clip> thumbnail = button->GetThumbnailClip();
            // The menu asset is cloned once per clip, at its first moving button, because the
            // button is changed below and other clips may share the asset. `menu` and `button` are
            // then looked up again so that the change lands in the clone.
            if (!cloned) {
                RefPtr<RefObject> copy = menu->Clone();
                clip->SetAsset(static_cast<Asset*>(copy.Get()));
                menu = static_cast<DiscMenu*>(clip->GetAsset());
                button = menu->GetButton(i);
                cloned = true;
            }
            button->SetThumbnailId(-1);
            const int64_t end = clip->GetEnd(false).GetValue();
            int64_t at = clip->GetStart(false).GetValue();
            // The thumbnail repeats until the menu clip is filled, and the last piece is cut to
            // fit. For a menu of 250 frames and a thumbnail of 100, pieces start at 0, 100 and
            // 200, the last lasting 50 frames.
            while (at < end) {
                RefPtr<Clip> piece = thumbnail->Clone();
                piece->SetPosition(Timecode(int32_t(at)));
                if (piece->GetDuration(false).GetValue() > end - at)
                    piece->SetDuration(Timecode(int32_t(end - at)), false);
                piece->SetTrack(kFirstButtonTrack + (i - first));
                collected->AddTail(piece.Get());
                const int64_t length = piece->GetDuration(false).GetValue();
                // A piece without length would not move `at` forward, and the loop would not end.
                if (length <= 0) break;
                at += length;
            }
        }
    }
    if (collected->GetCount() > 0) ClipInserter().MergeLists(*list, *collected, nullptr);
}

}  // namespace fw
