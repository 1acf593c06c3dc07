/*
 * Turns a clip list into a filter graph and keeps the two in step through one stale level.
 * SetClipList works out the format and raises the level; Seek, Play and SetMode lead to Refresh,
 * which spends it by loading clips into the standing graph or by calling Build. Build tears down
 * first and then joins composite source, menu highlighter and target, so the picture runs through
 * all three while the sound goes from the composite straight to the target. Background rendering
 * shares the list and the stale level, and starts at once or waits until editing has been quiet
 * for a while.
 */
#include "app/graph/preview_graph.h"

#include <atomic>
#include <memory>
#include <optional>

#include "app/foundation/monitor_manager.h"
#include "app/foundation/settings.h"
#include "app/foundation/window_kit.h"
#include "app/graph/background_rendering.h"
#include "app/graph/composite_source.h"
#include "app/graph/menu_highlighter.h"
#include "app/graph/preview_target.h"
#include "app/model/assets/asset.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/clip_iterator.h"
#include "app/model/clip_list.h"
#include "app/model/effect_list.h"
#include "app/model/movie.h"
#include "app/model/track_info.h"
#include "app/foundation/app_services.h"
#include "app/foundation/trace_log.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"

namespace fw {
namespace {

constexpr int kPreviewRate = 48000;
constexpr int kPreviewBits = 16;
constexpr int kPreviewChannels = 2;
constexpr int kSmallPreviewWidth = 352;
constexpr int kSmallPreviewHeight = 240;
constexpr int kVideoTracks = -3;
constexpr int kAllButTransitions = 7;

// SetMode asks for a rebuild when the mode crosses into or out of this pair; going from armed to
// recording stays within it.
bool IsVoiceMode(int mode) {
    return mode == kModeVoiceArmed || mode == kModeVoiceRecording;
}

// What the preview needs of the list's own format: its video standard (that of its first scene with a
// readable file, else the settings') and whether it is 16:9.
struct ListFormat {
    // 1 for PAL and 0 for not PAL when a scene decides; otherwise the settings' value, or 0
    // without settings.
    int32_t standard = 0;
    bool wide = false;
};

// Whether 16:9 scenes of Video_1 last longer than 4:3 ones and than those of any other shape; a
// scene whose shape is not known counts as 4:3.
bool MostlyWide(const ClipList& clips) {
    // Timeline frames summed per shape, so one long scene can outweigh several short ones.
    int64_t wide = 0, narrow = 0, other = 0;
    for (const RefPtr<Clip>& clip : clips.Clips()) {
        if (clip->GetTrack() != track::kVideo1 || clip->GetAssetType() != asset_type::kScene) continue;
        // A scene without a media file adds to none of the sums, unlike one whose file cannot tell
        // its shape, which adds to `narrow`.
        MediaFile* media = clip->GetMediaFile(false);
        if (!media) continue;
        int x = 0, y = 0;
        const int64_t frames = clip->GetDuration(false).GetValue();
        // Cross products compare the ratios without division or rounding: 4:3 gives 4 * 3 == 3 *
        // 4, and 16:9 gives 16 * 9 == 9 * 16 in the next test. A `y` of zero or less is caught
        // first and counts as unknown.
        if (!media->GetAspectRatio(x, y) || y <= 0 || x * 3 == y * 4)
            narrow += frames;
        else if (x * 9 == y * 16)
            wide += frames;
        else
            other += frames;
    }
    // Wide must beat 4:3 outright but may tie with the other shapes: 300 wide, 200 narrow and 300
    // other frames answer true, while 300 wide and 300 narrow answer false. When no scene was
    // counted, all sums are 0 and the answer is false.
    return wide > narrow && other <= wide;
}

ListFormat FormatOfList(ClipList& clips) {
    ListFormat format;
    Settings* settings = GetSettings();
    format.standard = settings ? settings->GetVideoStandard() : 0;
    ClipIterator it(clips, kVideoTracks);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (clip->GetAssetType() != asset_type::kScene)
            continue;
        if (MediaFile* media = clip->GetMediaFile(false); media && media->IsOpen()) {
            format.standard = media->IsPal() ? 1 : 0;
            break;
        }
    }
    // The scenes' shape decides; pictures take the movie's, and without either nothing fixes the
    // aspect: the user's choice stands.
    if (clips.FindFirstClip(track::kVideo1, asset_type::kScene, 0))
        format.wide = MostlyWide(clips);
    else if (Movie* movie = Movie::GetCurrent(); movie && clips.HasSceneOrGraphic())
        format.wide = movie->GetAspect() == 1;
    else
        format.wide = settings && settings->IsWideScreen();
    return format;
}

bool IsEditMode() {
    return ApplicationMode() == AppMode::kEdit;
}

// "Bgd rendering" values that render in the format of a make-movie panel, and that panel.
constexpr int kRenderForDevice = 2, kRenderForDisc = 3;

// The format in which background rendering prepares `clips`: the output format of the video
// output panel or of the make-disc panel when the setting follows one (the panel made when there
// is none yet), else the preview format with the preview's own compression.
MovieFormat BackgroundRenderFormat(const MovieFormat& preview, ClipList* clips) {
    Settings* settings = GetSettings();
    const int setting = settings ? settings->GetBackgroundRendering() : 0;
    if (setting == kRenderForDevice || setting == kRenderForDisc) {
        BackgroundRendering* rendering = GetBackgroundRendering();
        // An empty answer is treated like a missing renderer: it is traced, and the preview format
        // below is used instead.
        if (std::optional<MovieFormat> format =
                rendering ? rendering->PanelFormat(setting == kRenderForDevice, clips) : std::nullopt)
            return *format;
        TracePrintf("PreviewGraph - no output panel for background rendering %d\n", setting);
    }
    // Works on a copy, so the compression set for the rendered segments does not reach the
    // preview's own format.
    MovieFormat format(preview);
    format.SetVideoCompression("PICVIDEO MJPEG");
    return format;
}

// Holds what ShowWaitCursor returned for as long as the object lives, so each early return of
// Build lets it go without code of its own. When `ui` is false it holds nothing.
class WaitCursorIf {
public:
    explicit WaitCursorIf(bool ui) {
        if (ui)
            _cursor = ShowWaitCursor();
    }

private:
    std::shared_ptr<void> _cursor;
};

std::atomic<PreviewTargetMaker> g_target_maker{nullptr};
// Not owned: nothing here deletes it, so it has to be replaced by null before the object goes.
std::atomic<BackgroundRendering*> g_rendering{nullptr};

}  // namespace

void SetPreviewTargetMaker(PreviewTargetMaker maker) { g_target_maker = maker; }

std::unique_ptr<PreviewTarget> MakePreviewTarget() {
    // Loaded once, so that the pointer tested is the one called even if the maker is taken back in
    // between.
    const PreviewTargetMaker maker = g_target_maker.load();
    return maker ? maker() : nullptr;
}

void SetBackgroundRendering(BackgroundRendering* rendering) { g_rendering = rendering; }
BackgroundRendering* GetBackgroundRendering() { return g_rendering.load(); }

// The target is asked for once, here. A maker installed later does not reach this graph, and
// without a target Build answers false.
PreviewGraph::PreviewGraph(const RECT& video_rect, CWnd* player_window)
    : _player_window(player_window),
      _video_rect(video_rect),
      _controller(std::make_unique<GraphController>()),
      _composite(std::make_unique<CompositeSource>()),
      _target(MakePreviewTarget()),
      _highlighter(std::make_unique<EMenuHighlighter>()) {
    _format.SetDefaults();
    _composite->SetMode(kModePreview);
}

// Teardown calls into the controller, target, composite and highlighter, so it runs while all four
// still exist. The controller goes after the target and the composite because it owns the graph
// they were connected in.
PreviewGraph::~PreviewGraph() {
    Teardown();
    _target.reset();
    _composite.reset();
    _controller.reset();
    _clips = nullptr;
}

// Only marks the graph; the loading waits for the next Refresh, so a burst of changes costs one
// reload. RaiseStale never lowers the level, so a rebuild already asked for is kept.
void PreviewGraph::OnNotify(Notifier*) {
    RaiseStale(kReloadClips);
}

// Forgets the raw pointer, so that a later Unsubscribe does not call into a list that no longer
// exists.
void PreviewGraph::OnNotifierGone(Notifier* notifier) {
    if (notifier == _subscription)
        _subscription = nullptr;
}

// Clearing the pointer makes a second call do nothing, which SetClipList and Teardown rely on when
// they follow each other.
void PreviewGraph::Unsubscribe() {
    if (_subscription)
        _subscription->Unsubscribe(this);
    _subscription = nullptr;
}

// Null drops the subscription and the reference, and leaves the format, the stale level and the
// graph as they are.
void PreviewGraph::SetClipList(ClipList* clips) {
    GateHold hold(_lock);
    Unsubscribe();
    _clips = clips;
    if (!clips)
        return;
    // The subscription is to the list handed in, even when `_clips` becomes the prepared list
    // further down, so edits to the source list are the ones heard.
    clips->Subscribe(this);
    _subscription = clips;
    RaiseStale(kReloadClips);

    Settings* settings = GetSettings();
    const ListFormat list_format = FormatOfList(*clips);
    _format.SetPcm(kPreviewRate, kPreviewBits, kPreviewChannels);
    _format.SetAudioEnabled(true);
    if (Movie* movie = Movie::GetCurrent())
        _format.SetPanningMode(movie->GetPanningMode());
    _format.SetSurroundPlayback(settings && settings->GetSurroundPlayback() != 0);
    _format.SetVideoStandard(list_format.standard);
    // Theatre mode 1 takes the settings' size for the standard; otherwise the picture is 352 by
    // 240 whatever the standard is.
    if (GetMonitorManager().GetTheatreMode() != 1)
        _format.SetFrameSize(kSmallPreviewWidth, kSmallPreviewHeight);
    else
        _format.SetFrameSize(Settings::GetPreviewWidth(list_format.standard),
                             Settings::GetPreviewHeight(list_format.standard));
    // The settings follow the list from here on. Where FormatOfList had fallen back on their own
    // standard, the same value is written back.
    if (settings) {
        settings->SetVideoStandard(list_format.standard);
        settings->SetVideoAspect(list_format.wide ? 1 : 0);
    }
    _format.SetVideo16x9(list_format.wide ? 1 : 0);
    _format.SetInterleave(0);
    BackgroundRendering* maker = GetBackgroundRendering();
    // Comes after the format is complete, because the list is prepared for that format. The
    // composite, the render list and the duration below all use the prepared list.
    if (maker)
        _clips = maker->PreparePreviewList(clips, _format);

    if (maker && IsEditMode() && _render_allowed) {
        // An edit noted at tick 10000 makes a call at 11500 wait, as 1500 is below the delay of
        // 2000, while a call at 12500 starts at once. An activity time of 0 means that nothing was
        // noted.
        _restart_pending = (_last_activity != 0 && Clock::TickMs() - _last_activity < _restart_delay) || _render_paused;
        maker->SetRenderList(_clips.Get(), BackgroundRenderFormat(_format, _clips.Get()));
        maker->SetNotifyWindow(_player_window);
        // A waiting restart still prepares the renderer and gives it the list; only the start is
        // left to PollBackgroundRendering.
        if (_restart_pending) {
            maker->InitializeForPreview();
            maker->SetClipList(_clips.Get());
        } else {
            RestartRendering();
        }
    }

    _composite->SetFormat(&_format);
    _composite->SetClipList(_clips.Get());
    _controller->SetPositions(_clips->GetDuration());
}

// A false answer can leave the graph half connected, so the caller has to tear it down, as Refresh
// does.
bool PreviewGraph::Build() {
    WaitCursorIf cursor(_player_window != nullptr);
    Teardown();
    TraceTimedEvent("+ Preview Graph Build Graph", 2, 0.0f);
    try {
        if (!_controller->Create(_player_window))
            return false;
        EGraphBuilder& graph = _controller->GetGraph();
        if (!_composite->Build(graph, _format, _clips.Get(), _mode))
            return false;
        if (!_target)
            return false;
        // Set before Connect, which makes the audio renderer and so needs the choice by then.
        _target->SetOwnAudioRenderer(_format.IsSurroundPlayback());
        // The menu highlight is laid over everything else the picture carries.
        EPin video = _composite->GetVideoPin();
        // Without a video pin the highlighter is left out, and the target is given the invalid pin
        // along with the sound.
        if (video.IsValid()) {
            if (!_highlighter->Create(graph) || !graph.ConnectDirect(video, _highlighter->GetInputPin(0), nullptr, 0))
                return false;
            video = _highlighter->GetOutputPin(0);
        }
        if (!_target->Connect(_player_window, _video_rect, graph, video, _composite->GetAudioPin()))
            return false;
        if (!_controller->RestoreRepaintHandling())
            return false;
    } catch (ComException* error) {
        TracePrintf("ERR-PreviewGraph::Build: %s %s\n", error->Operation().c_str(), error->ErrorText().c_str());
        // The exception is thrown by pointer, so this handler owns it and deletes it once its
        // texts are traced.
        delete error;
        return false;
    }
    if (EPin audio = _composite->GetAudioPin(); audio.IsValid())
        audio.Filter().DumpChain(0);
    if (EPin video = _composite->GetVideoPin(); video.IsValid())
        video.Filter().DumpChain(0);
    TraceTimedEvent("- Preview Graph Build Graph", 2, 0.0f);
    return true;
}

// A fresh graph answers true at once and does not move to `position`; Seek therefore positions
// such a graph itself.
bool PreviewGraph::Refresh(Timecode position) {
    GateHold hold(_lock);
    if (_stale == kFresh)
        return true;
    const int level = _stale;
    // Cleared before the work, so a change reported while the clips load marks the graph stale
    // again instead of being wiped out at the end.
    _stale = kFresh;
    if (!_clips)
        return false;
    if (_clips->FindFirstClip(-1, asset_type::kFolder, 0))
        return false;
    Clip* visual = _clips->FindFirstClip(kVideoTracks, kAllButTransitions, 0);
    if (!visual)
        HideVideo();
    const bool surround = _format.IsSurroundPlayback();
    // Surround counts because the audio renderer is chosen when the target is connected; a loaded
    // clip list cannot change it afterwards.
    if (level == kRebuildGraph || !_composite->FitsClipList() || surround != _built_surround) {
        _built_surround = surround;
        // Has to come before Build, whose Teardown clears the composite.
        _composite->KeepSources();
        if (!Build()) {
            Teardown();
            return false;
        }
    }
    // A list whose clips cannot be loaded does not play: the refresh fails.
    const bool loaded = _composite->LoadClips();
    // The duration is read after the loading and set before the position. Pausing then brings up
    // the frame without starting playback.
    _controller->SetPositions(_clips->GetDuration());
    _controller->SetMediaPosition(position, _clips->GetDuration());
    _controller->Pause();
    if (visual)
        ShowVideo();
    else
        HideVideo();
    return loaded;
}

void PreviewGraph::Seek(Timecode position, Timecode stop) {
    // Refresh, and Teardown below it, take the same lock again, so the Gate must allow nested
    // holds by one thread.
    GateHold hold(_lock);
    // A stale graph learns its duration only in the refresh: clamp to the list's own.
    const Timecode duration = IsStale() && _clips ? _clips->GetDuration() : _controller->GetDuration();
    // With a duration of 300, position 300 becomes 299. An empty list has duration 0, which gives
    // -1 here and is brought back to 0 by the next test.
    if (position >= duration)
        position = duration - 1;
    if (position < 0)
        position = 0;
    // Refresh sets the stop to the list's duration, so `stop` counts only for a graph that is up
    // to date.
    if (IsStale())
        Refresh(position);
    else
        _controller->SetMediaPosition(position, stop);
}

bool PreviewGraph::Play() {
    if (IsStale() && !Refresh(_controller->GetCachedPosition()))
        return false;
    return _controller->Play();
}

void PreviewGraph::SetMode(int mode) {
    if (mode == _mode)
        return;
    // Compares with the old mode, so it must precede the assignment; the assignment in turn must
    // precede Refresh, because Build hands `_mode` to the composite.
    if (IsVoiceMode(mode) != IsVoiceMode(_mode))
        RaiseStale(kRebuildGraph);
    _mode = mode;
    _composite->SetMode(mode);
    if (_stale == kRebuildGraph)
        Refresh(_controller->GetCachedPosition());
}

// Playback stops before anything is disconnected, and the controller cleans up last because it
// owns the graph. The list and the format stay, which lets Build use them right after this call.
void PreviewGraph::Teardown() {
    GateHold hold(_lock);
    Unsubscribe();
    _controller->Stop();
    if (_target)
        _target->Disconnect();
    _composite->Clear();
    _highlighter->Reset();
    _controller->Cleanup();
}

void PreviewGraph::SetVideoRect(int left, int top, int right, int bottom) {
    // Kept even without a target, since the next Build connects over this rectangle.
    _video_rect = RECT{left, top, right, bottom};
    int32_t aspect_x = 4, aspect_y = 3;
    if (Settings* settings = GetSettings())
        settings->GetAspectFraction(aspect_x, aspect_y);
    if (_target)
        _target->SetWindowPosition(_video_rect, aspect_x, aspect_y);
    _composite->SetWindow(_player_window, _video_rect);
}

// Matches by time rather than by identity, so `clip` may come from another list than the one
// played. The first clip covering it decides: 100 to 200 is covered by 90 to 200 but not by 120 to
// 260. Without a covering clip the answer is false.
bool PreviewGraph::LacksEffect(Clip* clip, EffectType* effect) {
    if (!_clips || !clip)
        return false;
    ClipIterator it(*_clips, clip->GetTrack());
    for (Clip* candidate = it.First(); candidate; candidate = it.Next()) {
        if (candidate->GetStart(false) <= clip->GetStart(false) && candidate->GetEnd(false) >= clip->GetEnd(false)) {
            const EffectList* effects = candidate->GetEffectList();
            return !effects || !effects->Find(effect);
        }
    }
    return false;
}

HRESULT PreviewGraph::GetState(LONG timeout_ms, OAFilterState* state) {
    return _controller->GetState(timeout_ms, state);
}

void PreviewGraph::SetRate(double rate) {
    _controller->SetRate(rate);
}

bool PreviewGraph::IsRunning() const {
    return _controller->IsRunning();
}

bool PreviewGraph::Stop() {
    return _controller->Stop();
}

bool PreviewGraph::Pause() {
    return _controller->Pause();
}

Timecode PreviewGraph::GetDuration() const {
    return _controller->GetDuration();
}

Timecode PreviewGraph::GetStopPosition() const {
    return _controller->GetStopPosition();
}

Timecode PreviewGraph::GetPosition() {
    return _controller->GetPosition();
}

Timecode PreviewGraph::GetCachedPosition() const {
    return _controller->GetCachedPosition();
}

// Moves nothing on screen; Play and SetMode pass this cached position to Refresh.
void PreviewGraph::CuePosition(Timecode position) {
    GateHold hold(_lock);
    _controller->CachePosition(position);
}

void PreviewGraph::LoadVolume(PanList* volume, PanList* left_right, PanList* front_rear, int track, int gain, bool mute) {
    _composite->LoadVolume(volume, left_right, front_rear, track, gain, mute);
}

float PreviewGraph::GetVolumeLevel(int track, Timecode at) {
    return _composite->GetVolumeLevel(track, at);
}

void PreviewGraph::SetPanningMode(int mode) {
    _composite->SetPanningMode(mode);
}

// Goes straight to the composite and leaves the stale level alone, so this call asks for no
// reload.
void PreviewGraph::SetEffectParameter(Clip* clip, EffectType* effect, int parameter, const VARIANT& value) {
    _composite->SetEffectParameter(clip, effect, parameter, value);
}

void PreviewGraph::UpdateClipEffects(Clip* clip, EffectList* edited) {
    _composite->UpdateClipEffects(clip, edited);
}

void PreviewGraph::SetPreviewMode(int mode) {
    _composite->SetPreviewMode(mode);
}

void PreviewGraph::ShowVideo() {
    if (_target)
        _target->Show();
}

void PreviewGraph::HideVideo() {
    if (_target)
        _target->Hide();
}

bool PreviewGraph::SetMenuHighlight(const Dib& picture, int64_t start, int64_t stop) {
    return _highlighter->SetHighlight(picture, start, stop);
}

void PreviewGraph::ClearMenuHighlight() {
    _highlighter->ClearHighlight();
}

// ---- Background rendering --------------------------------------------------------------------

void PreviewGraph::RestartRendering() {
    // Both are cleared before the early returns, so a poll does not keep retrying when there is no
    // list or no renderer.
    _last_activity = 0;
    _restart_pending = false;
    if (!_clips)
        return;
    BackgroundRendering* maker = GetBackgroundRendering();
    if (!maker)
        return;
    maker->InitializeForPreview();
    // The finished segments play in place of the stretches they render.
    maker->SetClipList(_clips.Get());
    // The graph still holds the clips loaded before, so it must load again to pick up the
    // segments.
    RaiseStale(kReloadClips);
    if (Movie* movie = Movie::GetCurrent())
        movie->SavePreserveListIfChanged();
    maker->Start();
}

void PreviewGraph::PauseBackgroundRendering() {
    if (!IsBackgroundRenderingActive() || _render_paused)
        return;
    BackgroundRendering* maker = GetBackgroundRendering();
    // Remembers that work was interrupted, so that polling restarts it after the resume. When
    // nothing was rendering, an earlier waiting restart is kept.
    if (maker && maker->IsRendering())
        _restart_pending = true;
    _render_paused = true;
    _last_activity = 0;
    if (maker)
        maker->Pause();
}

void PreviewGraph::ResumeBackgroundRendering() {
    if (!IsBackgroundRenderingActive())
        return;
    _render_paused = false;
    // Counts the resume as activity, so a waiting restart comes a full delay later: resumed at
    // tick 50000, a poll at 52000 still waits and one at 52001 starts.
    _last_activity = Clock::TickMs();
}

uint32_t PreviewGraph::NoteActivity() {
    if (!IsEditMode())
        return 1;
    if (!_render_allowed || _render_paused)
        return 0;
    _last_activity = Clock::TickMs();
    // A tick of 0 would read as "nothing noted".
    return _last_activity != 0 ? _last_activity : 1;
}

// Does its work only when called, so the owner has to call it repeatedly for a waiting restart to
// happen.
void PreviewGraph::PollBackgroundRendering() {
    if (!IsBackgroundRenderingActive() || _render_paused || !_restart_pending)
        return;
    if (Clock::TickMs() - _last_activity > _restart_delay)
        RestartRendering();
}

bool PreviewGraph::IsBackgroundRenderingActive() const {
    return IsEditMode() && _render_allowed;
}

}  // namespace fw
