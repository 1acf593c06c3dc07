/*
 * Makes a movie file by moving a state machine on with each timer tick. OnCreate checks the
 * format, file name and disk space, StartMake takes a working file, and Step then leads through
 * capture, rendering, upload and playback. Rendering takes one of two routes: segments that are
 * joined afterwards, or the whole file at once. The step methods poll workers and answer false
 * when their phase is over, well or badly; Fail tells the two apart by leaving ERROR_STATE, which
 * SetState lets go only to IDLE. The make works on _make_list, a list filled from the movie's
 * clips.
 */
#include "app/export/conformer.h"
#include "app/export/render/render_jobs.h"
#include "app/model/view_state.h"
#include "app/uikit/movie_panel.h"
#include "app/uikit/main_windows.h"
#include "app/uikit/player_panel.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "app/export/movie_maker_wnd.h"
#include "app/model/render/compressor.h"
#include "app/export/render/made_file.h"
#include "app/foundation/settings.h"
#include "app/model/assets/asset_manager.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "app/model/source_check.h"
#include "app/model/track_info.h"
#include "app/graph/graph_controller.h"
#include "app/model/audio/waveform_data.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/uikit/options_page.h"
#include "app/foundation/trace_log.h"
#include "app/uikit/message_box.h"
#include "app/uikit/top_bar.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"
#include "platform/system/keep_awake.h"
#include "platform/system/name_fit.h"
#include "platform/system/paths.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

// Holds the player's preview-graph lock, when there is a player with a graph, for its life.
class PreviewGraphHold {
public:
    // With no player or no gate the optional stays empty and nothing is locked. Otherwise the lock
    // is given back when the object goes out of scope, on early returns too.
    PreviewGraphHold() {
        if (PlayerPanel* player = GetPlayerPanel())
            if (const Gate* gate = player->GetLock()) _hold.emplace(*gate);
    }

private:
    std::optional<GateHold> _hold;
};

// Replaces the first "%s" only: "Cannot make %s." with "a.avi" gives "Cannot make a.avi." A
// pattern without the mark is returned as it is and the value is dropped.
std::string Formatted(UINT id, const std::string& value) {
    const std::string pattern = Text(id);
    std::string out;
    const auto at = pattern.find("%s");
    if (at == std::string::npos) {
        return pattern;
    }
    out = pattern.substr(0, at) + value + pattern.substr(at + 2);
    return out;
}

// "The file ... cannot be written." with the reason `reason` under it.
std::string CannotWriteText(const std::string& path, UINT reason) {
    std::string text = Text(ids::kCannotWriteFile);
    const auto at = text.find("%s");
    if (at == std::string::npos) {
        return text;
    }
    text.replace(at, 2, path);
    // The search starts behind the inserted path, so a "%s" within a file name is not taken for
    // the second mark. With the mark at 10 and a path of 9 characters it starts at 19.
    if (const auto second = text.find("%s", at + path.size()); second != std::string::npos) {
        text.replace(second, 2, Text(reason));
    }
    return text;
}

int32_t SettingsInt(const char* section, const char* name, int32_t fallback) {
    Settings* settings = GetSettings();
    return settings ? settings->GetInt(HKEY_CURRENT_USER, section, name, fallback, true) : fallback;
}

// Indexed directly by the state number, so the entries must stay in the order of the states, with
// OFF at 0 and BURNING_DISC last.
const char* const kStateNames[] = {
    "OFF",
    "INITIALIZE",
    "IDLE",
    "START",
    "ERROR_STATE",
    "START_BATCH_CAPTURE",
    "BATCH_CAPTURING",
    "START_RENDER_SEGMENTS",
    "RENDER_SEGMENTS",
    "START_CONCATENATE_SEGMENTS",
    "CONCATENATE_SEGMENTS",
    "START_RENDER_FILE",
    "RENDER_FILE",
    "START_CONCATENATE_DISC_SEGMENTS",
    "CONCATENATE_DISC_SEGMENTS",
    "START_PLAYING_VIDEO",
    "PLAYING_VIDEO",
    "START_UPLOADING_VIDEO",
    "UPLOADING_VIDEO",
    "START_BURNING_DISC",
    "BURNING_DISC",
};

}  // namespace

Conformer::Conformer() = default;

Conformer::~Conformer() {
    // Also takes the panel off the clip list's subscribers, which would otherwise go on notifying
    // a destroyed object.
    Shutdown();
}

const char* Conformer::GetStateName(int32_t state) {
    if (state < OFF || state > BURNING_DISC) {
        return "UNKNOWN";
    }
    return kStateNames[state];
}

// Relies on the numeric order of the states. The gap between the two ranges leaves out
// START_PLAYING_VIDEO and PLAYING_VIDEO: by then the file is made and the controls are usable
// again.
bool Conformer::IsWorkingState(int32_t state) {
    return state == INITIALIZE || state == START || (state >= START_BATCH_CAPTURE && state <= CONCATENATE_DISC_SEGMENTS) ||
           (state >= START_UPLOADING_VIDEO && state <= BURNING_DISC);
}

Movie* Conformer::GetMovie() {
    return Movie::GetCurrent();
}

ClipList* Conformer::GetMovieClipList() {
    Movie* movie = GetMovie();
    return movie ? movie->GetClipList() : nullptr;
}

void Conformer::MemoryLog(const char* line) {
    TraceTimedEvent(line, 1, 0.0f);
}

// ---- Lifecycle ----------------------------------------------------------------------------------------

void Conformer::Reload() {
    Activate(false);
    Activate(true);
}

// Hiding stops the work and sets OFF, so that a late worker message is ignored. When showing, the
// panel's settings have to be loaded before Initialize, which measures the make with the format
// they fill.
void Conformer::Activate(bool show) {
    if (!show) {
        if (GetSafeHwnd()) {
            ShowWindow(SW_HIDE);
        }
        _temp_space.reset();
        Shutdown();
        if (GetSafeHwnd()) {
            KillTimer(kStepTimer);
            KillTimer(kRefreshTimer);
            KillTimer(kVolumeTimer);
        }
        SetState(OFF);
        return;
    }
    if (GetSafeHwnd()) {
        ShowWindow(SW_SHOW);
    }
    _temp_space.reset();
    // The list is remembered because the current movie may be another one by the time Shutdown
    // unsubscribes.
    if (ClipList* clips = GetMovieClipList()) {
        clips->Subscribe(this);
        _subscribed = clips;
    }
    if (Movie* movie = GetMovie()) {
        movie->AutoSave(false);
    }
    LoadPanelSettings();
    Initialize(true);
    UpdateDefaultOutputName();
    Refresh();
    if (HasPlaybackControls()) {
        SetMasterVolume(SettingsInt("Make Video", "Master volume", 700));
        if (GetSafeHwnd()) {
            SetTimer(kVolumeTimer, kVolumePeriod, nullptr);
        }
    }
    _temp_space = std::make_unique<DiskSpace>(GetTemporaryFileName());
    _in_step = false;
    if (GetSafeHwnd()) {
        SetTimer(kStepTimer, kStepPeriod, nullptr);
        SetTimer(kRefreshTimer, kStepPeriod, nullptr);
    }
    _measured_size = 0;
    _reinit = false;
    ShowPlaybackControls();
    SetState(IDLE);
    RefreshDiskInfo();
}

// Can run more than once, for instance from Activate(false) and then the destructor: OFF skips the
// stopping, and the pointers are already cleared.
void Conformer::Shutdown() {
    if (_state != OFF) {
        Stop();
        StopPlayingResult();
        SetState(OFF);
    }
    if (_subscribed) {
        _subscribed->Unsubscribe(this);
        _subscribed = nullptr;
    }
    if (SegmentJob* maker = GetSegmentMaker()) {
        maker->Stop();
    }
    _temp_space.reset();
    _concatenator.reset();
    _file_maker.reset();
    _result_made = 0;
}

void Conformer::Refresh() {
    LoadPanelSettings();
    ApplyFormat(_format);
    if (GetSafeHwnd()) {
        Invalidate();
    }
    _measured_size = 0;
    SetState(IDLE);
}

// Only marks the panel as out of date; the next Step does the work, so several notices between two
// ticks cost one Initialize. As that Step calls Stop first, a change during a make ends the make.
// During BATCH_CAPTURING notices are ignored.
void Conformer::OnNotify(Notifier* /*notifier*/) {
    if (_state == BATCH_CAPTURING) {
        return;
    }
    _measured_size = 0;
    _reinit = true;
    StopPlayingResult();
    _pending_message.clear();
}

// The list is going away, so the pointer is just forgotten; Shutdown must not unsubscribe from it
// afterwards.
void Conformer::OnNotifierGone(Notifier* notifier) {
    if (notifier == _subscribed) {
        _subscribed = nullptr;
    }
}

// ---- Status ----------------------------------------------------------------------------------------------

std::string Conformer::GetReadyText() {
    return Text(ids::kMakeReady);
}
std::string Conformer::GetPlayingText() {
    return Text(ids::kMakePlaying);
}
std::string Conformer::GetDoneText() {
    return Text(ids::kMakeDone);
}
std::string Conformer::GetRenderingText() {
    return Text(ids::kMakeRendering);
}
std::string Conformer::GetFileExtension() {
    return Text(ids::kMovieFileExtension);
}
std::string Conformer::GetFileFilter() {
    return Text(ids::kMovieFileFilter);
}

// ---- States ----------------------------------------------------------------------------------------------

void Conformer::SetState(int32_t state) {
    // An error holds until IDLE is asked for, so callers may name the next state without checking
    // for failure. If StartRenderSegments fails, it answers false and Step asks for
    // START_RENDER_FILE, but the state stays ERROR_STATE and nothing is rendered.
    if (state == _state || (_state == ERROR_STATE && state != IDLE)) {
        return;
    }
    _state = state;
    if (IsWorkingState(state)) {
        if (Movie* movie = GetMovie()) {
            movie->SavePreserveListIfChanged();
        }
        EnableControls(false);
        _create_caption = Text(ids::kSheetCancel);
    } else {
        EnableControls(true);
        _create_caption = Text(ids::kRecordButton);
    }
    // The create button waits while the result plays, and answers again as soon as the panel rests.
    const bool playing = state == START_PLAYING_VIDEO || state == PLAYING_VIDEO;
    if (playing) {
        _create_enabled = false;
    } else if (state == IDLE) {
        ClipList* clips = GetMovieClipList();
        _create_enabled = clips && clips->GetDuration().GetValue() != 0;
    }
    // Looked up only while playing or idle; in the other states the pointer is null and the
    // button's enabling is left alone.
    if (CWnd* create = (playing || state == IDLE) && GetSafeHwnd() ? GetDlgItem(kCreateCommand) : nullptr) {
        create->EnableWindow(_create_enabled ? TRUE : FALSE);
    }
    // Waveform work is paused in every state except IDLE.
    if (WaveformManager* waveforms = WaveformManager::GetCurrent()) waveforms->SetPaused(state != IDLE);
}

void Conformer::EnableControls(bool enable) {
    if (GetSafeHwnd()) {
        CWnd* create = GetDlgItem(kCreateCommand);
        CWnd* abort = GetDlgItem(kAbortCommand);
        if (create) {
            create->ShowWindow(enable ? SW_SHOW : SW_HIDE);
        }
        if (abort) {
            abort->ShowWindow(enable ? SW_HIDE : SW_SHOW);
        }
        // The button now showing goes to the top of the window order, so its counterpart cannot
        // cover it; the flags keep its place, size and the active window.
        if (CWnd* shown = enable ? create : abort) {
            ::SetWindowPos(shown->GetSafeHwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            shown->Invalidate();
        }
        // While a make runs only the abort button answers: the finishing buttons would hand on a
        // file still being written, and the folder button would move the working files.
        for (const UINT id : {kMailCommand, kMediaPlayerCommand, kOptionsCommand, kFolderCommand, kWebCommand,
                              kWindowsMediaRadio, kRealMediaRadio}) {
            if (CWnd* control = GetDlgItem(id)) {
                control->EnableWindow(enable);
            }
        }
        if (CWnd* real_player = GetDlgItem(kRealPlayerCommand)) {
            // Needs the player to be available as well, so the end of a make alone does not enable
            // it.
            real_player->EnableWindow(enable && _realplayer_available);
        }
        if (HasPreviewPlayee()) {
            if (CWnd* play = GetDlgItem(kPlayCommand)) {
                play->EnableWindow(enable);
            }
        }
    }
    EnableSurroundings(enable);
}

void Conformer::EnableSurroundings(bool enable) {
    // The movie cannot be edited, the output kind changed or a menu command run while a make works;
    // the panel's abort button stays the way out.
    auto switch_input = [enable](CWnd* window) {
        if (window && window->GetSafeHwnd()) {
            window->EnableWindow(enable ? TRUE : FALSE);
        }
    };
    switch_input(CurrentMovieWindow());
    switch_input(GetTopBar());
    if (MovieMakerWnd* maker = GetMovieMakerWnd(false)) {
        switch_input(maker->GetBar(false));
    }
    SetFrameMenusEnabled(enable);
}

// A row of separate tests rather than a switch, so one call can pass through several states. With
// nothing to capture and no segments to render, it goes from START over START_BATCH_CAPTURE and
// START_RENDER_SEGMENTS to RENDER_FILE and polls the new job once. A phase whose step answers true
// keeps its state until the next call.
void Conformer::Step() {
    if (_reinit) {
        _reinit = false;
        Stop();
        Initialize(true);
    }
    // The error state lasts until the next Step. The text stays visible afterwards, because
    // _pending_message is kept and UpdateIdle shows it before anything else.
    if (_state == ERROR_STATE) {
        SetState(IDLE);
    }
    if (_state == IDLE) {
        UpdateIdle();
    }
    if (_state == INITIALIZE) {
        SetState(Initialize(true) ? START : IDLE);
    }
    if (_state == START) {
        // A source that cannot give its clips what they need would make black pictures or silence
        // and look finished: the make stops before it starts, naming the file.
        if (ClipList* clips = GetMovieClipList()) {
            if (const std::string unreadable = UnreadableSources(*clips); !unreadable.empty()) {
                Fail(unreadable);
                return;
            }
        }
    }
    if (_state == START) {
        MemoryLog("* Conformer Start Make Movie Process");
        // Held until Stop releases it, which happens after success, failure and abort alike.
        _keep_awake = std::make_unique<KeepAwake>("A movie is being made");
        StopPlayingResult();
        BeginProgress();
        SetState(START_BATCH_CAPTURE);
    }
    if (_state == START_BATCH_CAPTURE) {
        SetState(StartBatchCapture() ? BATCH_CAPTURING : START_RENDER_SEGMENTS);
    }
    if (_state == BATCH_CAPTURING && !BatchCaptureStep()) {
        SetState(START_RENDER_SEGMENTS);
    }
    if (_state == START_RENDER_SEGMENTS) {
        SetState(StartRenderSegments() ? RENDER_SEGMENTS : START_RENDER_FILE);
    }
    if (_state == RENDER_SEGMENTS && !SegmentStep(GetSegmentMaker())) {
        SetState(START_CONCATENATE_SEGMENTS);
    }
    if (_state == START_CONCATENATE_SEGMENTS) {
        SetState(CONCATENATE_SEGMENTS);
        if (!StartConcatenate()) {
            // A join that cannot start would otherwise end at once and look finished.
            Fail(Text(ids::kMakeRenderFailed));
        }
    }
    // False covers success and failure. After success, Stop within FinishFile has left IDLE, so
    // the upload state is accepted; after Fail the state is ERROR_STATE and the request has no
    // effect.
    if (_state == CONCATENATE_SEGMENTS && !ConcatenateStep()) {
        SetState(START_UPLOADING_VIDEO);
    }
    if (_state == START_RENDER_FILE) {
        SetState(RENDER_FILE);
        StartRenderFile();
    }
    if (_state == RENDER_FILE && !RenderFileStep()) {
        SetState(START_UPLOADING_VIDEO);
    }
    // A burn that did not start but did not fail either ends the make as complete.
    if (_state == START_BURNING_DISC) {
        if (StartBurningDisc()) {
            SetState(BURNING_DISC);
        } else if (_state != ERROR_STATE) {
            OnMakeComplete();
            SetState(IDLE);
        }
    }
    if (_state == BURNING_DISC && !BurnStep() && _state != ERROR_STATE) {
        OnMakeComplete();
        MemoryLog("* Conformer End Make Movie Process");
        SetState(IDLE);
    }
    if (_state == START_UPLOADING_VIDEO) {
        _result_made = 1;
        // Without an upload the make goes straight on to playback, handled further down in the
        // same call.
        SetState(StartUpload() ? UPLOADING_VIDEO : START_PLAYING_VIDEO);
    }
    if (_state == UPLOADING_VIDEO && !UploadStep()) {
        SetState(START_PLAYING_VIDEO);
    }
    if (_state == START_PLAYING_VIDEO) {
        // The progress display is taken off the player before the result may be played.
        EndProgress();
        if (StartPlayingResult()) {
            SetState(PLAYING_VIDEO);
            SetStatus(GetPlayingText(), false, true);
        } else {
            if (!_play_chosen) {
                _pending_message.clear();
            }
            MemoryLog("* Conformer End Make Movie Process");
            SetState(IDLE);
        }
    }
    if (_state == PLAYING_VIDEO) {
        _result_made = 1;
    }
}

bool Conformer::ShowOutputOptions(int page) {
    return RunOptionsSheet(ids::kOutputOptionsCaption, this, page);
}

// ---- Timer, commands, abort -------------------------------------------------------------------------

void Conformer::OnTimer(UINT_PTR id) {
    // A step can open a message box, whose own message loop goes on delivering timer messages. The
    // flag turns those away, for all timers alike, so no step starts inside another.
    if (TimelineIsDragging() || _in_step) {
        return;
    }
    _in_step = true;
    PreviewGraphHold preview;
    switch (id) {
        case kStepTimer: Step(); break;
        case kRefreshTimer: RefreshDiskInfo(); break;
        case kVolumeTimer: UpdateVolumeDisplay(); break;
        case kDeviceTimer: OnDeviceTimer(); break;
        default: break;
    }
    _in_step = false;
}

BOOL Conformer::OnCommand(WPARAM wparam, LPARAM lparam) {
    switch (LOWORD(wparam)) {
        case kCreateCommand: OnCreate(); return TRUE;
        case kAbortCommand: OnAbort(); return TRUE;
        case kMediaPlayerCommand: OnMediaPlayer(); return TRUE;
        case kRealPlayerCommand: OnRealPlayer(); return TRUE;
        case kMailCommand: OnMail(); return TRUE;
        case kWebCommand: OnWeb(); return TRUE;
        case kOptionsCommand: ShowOptions(); return TRUE;
        case kFolderCommand: OnBrowseFolder(); return TRUE;
        default: return SkinnedWnd::OnCommand(wparam, lparam);
    }
}

LRESULT Conformer::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kMasterVolumeMessage) {
        SetMasterVolume(static_cast<int>(lparam));
        return 0;
    }
    if (message == kIgnoredMessage) {
        return 0;
    }
    // Runs a step at once instead of waiting for the timer. It goes through OnTimer to get the
    // same guard and preview lock; a message that arrives during a step is dropped and the next
    // tick does the work. With the state OFF it comes from a worker that ended after the panel was
    // closed, and is ignored.
    if (message == kWorkerStoppedMessage) {
        if (_state != OFF) {
            OnTimer(kStepTimer);
        }
        return 0;
    }
    return SkinnedWnd::WindowProc(message, wparam, lparam);
}

// Asks only if there is something to lose: an idle panel, or a result whose playback has already
// ended, needs no question.
bool Conformer::ConfirmAbort() {
    if (_state == IDLE || (_state == PLAYING_VIDEO && !IsPlayingResult())) {
        return true;
    }
    return ShowMessageBox(Text(ids::kMakeConfirmAbort), std::string(), MB_YESNO | MB_ICONQUESTION, this) == IDYES;
}

void Conformer::UpdateCreateCommand(CCmdUI* ui) {
    ui->Enable(IsCreateEnabled() ? TRUE : FALSE);
}

void Conformer::UpdateAbortCommand(CCmdUI* ui) {
    ui->Enable(_state != IDLE ? TRUE : FALSE);
}

void Conformer::OnAbort() {
    // Noted before the question, because it is compared with the state afterwards. If the make
    // reaches PLAYING_VIDEO while the box is open, the finished result is not reported as aborted;
    // an abort asked for during playback still goes through.
    const bool working = IsWorkingState(_state);
    if (!ConfirmAbort()) {
        return;
    }
    // The make goes on while the question is asked: one that ended meanwhile was not stopped.
    if (working && !IsWorkingState(_state)) {
        return;
    }
    // This runs from a command, outside OnTimer, so the lock that a tick would hold has to be
    // taken here before the workers are stopped.
    PreviewGraphHold preview;
    Fail(Text(ids::kMakeAborted));
}

// In any state but IDLE the same command means abort. The order of the checks matters: nothing is
// started, and no working file taken, until format, name and disk space have all passed.
void Conformer::OnCreate() {
    _result_made = 0;
    if (_state != IDLE) {
        OnAbort();
        return;
    }
    // Chosen by the panel's create text: 52120 gives variant 1, any other id 0, so the AVI panel
    // with 52121 gets 0.
    _format.SetContainerVariant(GetCreateTextId() == 52120 ? 1 : 0);
    // CommitFormat takes the format by reference and can still change it, so the check comes after
    // it and sees the final one.
    CommitFormat(_format);
    if (!ValidateFormat(_format)) {
        return;
    }
    if (!AskOutputFileName()) {
        return;
    }
    if (CheckDiskSpace()) {
        StartMake();
    } else {
        ShowMessageBox(GetDiskMessage(), std::string(), MB_OK | MB_ICONEXCLAMATION, this);
    }
}

// ---- Failure -------------------------------------------------------------------------------------------

void Conformer::Fail(const std::string& message) {
    // The workers must be stopped before the working file they write to is discarded. ERROR_STATE
    // is set last because Stop itself goes to IDLE.
    Stop();
    DiscardWorkingFile();
    _pending_message = message;
    SetStatus(message, true, true);
    SetState(ERROR_STATE);
}

// The segment maker is not owned here and is only stopped. The other two jobs are destroyed, so a
// pointer from GetFileMaker or GetConcatenator must not be used after this call; the next request
// creates a new job.
void Conformer::StopWorkers() {
    if (SegmentJob* maker = GetSegmentMaker()) {
        maker->Stop();
    }
    if (_concatenator) {
        _concatenator->Stop();
        _concatenator.reset();
    }
    if (_file_maker) {
        _file_maker->Stop();
        _file_maker.reset();
    }
}

// Also part of a successful end, so it leaves the working file and _making_output alone:
// FinishFile still has to commit them, and Fail discards them itself.
void Conformer::Stop() {
    StopWorkers();
    EndProgress();
    SetFrameRendering(false);
    StopPlayingResult();
    SetState(IDLE);
    _keep_awake.reset();
    MemoryLog("* Conformer Stop");
}

// ---- Make ----------------------------------------------------------------------------------------------

void Conformer::StartMake() {
    // MP3 music and the like are decoded before the make reads them.
    GetViewState().PrepareClipAssets();
    // Makes the next idle step ask the player for one full update.
    _restore_preview = true;
    // Forgets a change reported up to here, including while the assets were prepared. A flag left
    // standing would make the first Step call Stop, which goes to IDLE, and the make would never
    // begin.
    _reinit = false;
    _making_output = GetOutputFileName();
    if (!_making_output.empty() && MakesOutputFile()) {
        // The working file is taken now, so that a second make into the same file is refused
        // before it renders anything.
        _working = std::make_unique<WorkingFile>(_making_output);
        if (!_working->IsReady()) {
            TracePrintf("Conformer::StartMake - %s\n", _working->LastError().c_str());
            // The name and the reason are copied first, since the working file and _making_output
            // are cleared before the message is built.
            const std::string output = _making_output;
            const bool in_use = _working->InUse();
            _working.reset();
            _making_output.clear();
            // The first reason that applies is named: file in use, path too long, name too long,
            // and otherwise the general message.
            Fail(in_use              ? CannotWriteText(output, ids::kFileReasonAccessDenied)
                 : PathTooLong(output) ? CannotWriteText(output, ids::kFileReasonPathTooLong)
                 : NameTooLong(output) ? CannotWriteText(output, ids::kFileReasonNameTooLong)
                                       : Formatted(ids::kMakeNoResult, output));
            return;
        }
    }
    SetState(INITIALIZE);
    // The make begins at once rather than at the next tick, which would leave up to a second idle.
    if (m_hWnd) ::PostMessage(m_hWnd, kWorkerStoppedMessage, 0, 0);
}

// Serves the resting panel as well as the start of a make: it reads the format, fills a new list
// and adds up the frames to come. It has no failing path and answers true.
bool Conformer::Initialize(bool clear_status) {
    if (clear_status) {
        _pending_message.clear();
    }
    _play_chosen = false;
    Movie* movie = GetMovie();
    // Remembered so that the preview can return to this place after following the render.
    _movie_position = movie ? movie->GetPosition().GetValue() : 0;
    ClipList* clips = GetMovieClipList();
    ReadMovieFormat(clips);
    _phase_fraction = 0;
    _total = _completed = _progress = 0;
    _follow_render = SettingsInt(Settings::GetDebugSection(), "Preview when rendering", 1) != 0;
    // A list of its own, so that merging the rendered segments later does not put them into the
    // movie's list.
    _make_list = RefPtr<ClipList>(new ClipList());
    if (clips) {
        _make_list->CopyFrom(*clips, track::kAll, 0, 0);
    }
    const MovieFormat making = MakingFormat();
    SegmentJob* maker = GetSegmentMaker();
    if (maker) {
        maker->SetClipList(_make_list.Get(), making);
        maker->Initialize(SettingsInt(Settings::GetMakeMovieSection(), "Conformer", 2));
    }
    // The total must cover the phases that will run, as the progress bar takes its range from it.
    // Segments of 300 frames and a join of 1000 give 1300; the whole-file route counts the file's
    // duration alone.
    if (UsesSegments(maker)) {
        _total += maker->GetTotalFrames().GetValue();
        // A panel that hands the rendered pieces on as they are joins nothing.
        if (FileJob* join = UsesSegmentsForFile() ? GetConcatenator() : nullptr;
            join && join->Initialize(making, _make_list.Get())) {
            _total += join->GetDuration().GetValue();
        }
    } else if (FileJob* file = GetFileMaker(); file && file->Initialize(making, _make_list.Get())) {
        _total += file->GetDuration().GetValue();
    }
    return true;
}

// Replaces only what the settings and the movie decide. The compression and other fields stay as
// the panel loaded them.
void Conformer::ReadMovieFormat(ClipList* /*clips*/) {
    Movie* movie = GetMovie();
    Settings* settings = GetSettings();
    if (settings) {
        _format.SetVideoStandard(settings->GetVideoStandard());
    }
    if (movie) {
        _format.SetPanningMode(movie->GetPanningMode());
        _format.Set16x9(movie->IsWide());
    }
    _format.UpdateInterleave();
}

bool Conformer::UsesSegments(SegmentJob* maker) {
    return JoinsSegments(maker, _format);
}

// Chooses the route: true renders segments and joins them, false renders the whole file. For an
// MPEG compressor the user's setting decides, with 1 (join) as its default; any other must be an
// AVI codec that does not need a full render. Without a maker or compressor the whole file is
// rendered.
bool Conformer::JoinsSegments(SegmentJob* maker, const MovieFormat& format) {
    if (!maker || maker->IsWholeMovieRendered()) {
        return false;
    }
    Compressor* compressor = format.GetVideoCompressor();
    if (!compressor) {
        return false;
    }
    if (compressor->IsMpeg()) {
        return SettingsInt(Settings::GetPreferencesSection(), "MPEG Minimal Rendering", 1) != 0;
    }
    return compressor->IsAviCodec() && !compressor->NeedsFullRender();
}

// False means either that the whole-file route applies or that Fail was called. The caller need
// not tell them apart, because the error state refuses the next one.
bool Conformer::StartRenderSegments() {
    SegmentJob* maker = GetSegmentMaker();
    if (!maker) {
        return false;
    }
    maker->SetClipList(_make_list.Get(), MakingFormat());
    maker->Initialize(SettingsInt(Settings::GetMakeMovieSection(), "Conformer", 2));
    std::string message;
    if (maker->TakeMessage(message)) {
        Fail(message);
        return false;
    }
    if (!UsesSegments(maker)) {
        return false;
    }
    MemoryLog("* Conformer Start Rendering Segments");
    // Set before Start, so that even a maker that ends at once can report it.
    maker->SetStopNotice(m_hWnd, kWorkerStoppedMessage);
    if (!maker->Start()) {
        Fail(Text(ids::kMakeRenderFailed));
        return false;
    }
    SetStatus(Text(ids::kMakeRenderingSegments), false, true);
    return true;
}

bool Conformer::SegmentStep(SegmentJob* maker) {
    if (!maker || !CheckSpaceWhileMaking() || FailOnUnreadPictures()) {
        return false;
    }
    if (maker->IsRunning()) {
        const int32_t total = maker->GetTotalFrames().GetValue();
        const int32_t done = maker->GetProgress();
        // An empty job has a total of 0 and must not be divided by. With 100 of 400 frames done
        // the phase stands at 0.25, while the bar shows those 100 on top of the frames of earlier
        // phases.
        if (total != 0) {
            _phase_fraction = static_cast<double>(done) / total;
        }
        _progress = _completed + done;
        if (PlayerPanel* player = GetPlayerPanel(); player && player->Window()->m_hWnd)
            player->SetProgress(_progress);
        const int32_t position = maker->GetRenderPosition().GetValue();
        const int32_t end = maker->GetCurrentSegmentEnd().GetValue();
        // Keeps the preview from running past the segment: position 510 with an end of 500 shows
        // 500. An end of 0 sets no limit.
        FollowRenderPosition(end > 0 && position > end ? end : position);
        return true;
    }
    if (maker->IsDone()) {
        maker->Stop();
        _completed += maker->GetTotalFrames().GetValue();
        if (PlayerPanel* player = GetPlayerPanel(); player && player->Window()->m_hWnd)
            player->SetProgress(_completed);
        _measured_size = maker->GetRenderedSize();
        // Has to happen before the join starts, since StartConcatenate hands this same list to the
        // joining job.
        maker->MergeInto(_make_list.Get());
        FollowRenderPosition(_movie_position);
        MemoryLog("* Conformer Rendering Segments Complete");
        return false;
    }
    // Neither running nor done means that the maker gave up.
    Fail(Text(ids::kMakeRenderFailed));
    return false;
}

bool Conformer::StartConcatenate() {
    FileJob* join = GetConcatenator();
    // Initialize already set this job up to measure it, but the list has since taken in the
    // rendered segments, so it is set up again.
    if (!join || !join->Initialize(MakingFormat(), _make_list.Get())) {
        return false;
    }
    MemoryLog("* Conformer Start Concatenating Segments");
    SetFrameRendering(true);
    return join->Start();
}

bool Conformer::ConcatenateStep() {
    if (_state != CONCATENATE_SEGMENTS || !CheckSpaceWhileMaking()) {
        return false;
    }
    FileJob* join = GetConcatenator();
    if (join && join->IsRunning()) {
        const int32_t total = join->GetDuration().GetValue();
        const int32_t position = join->GetPositionValue().GetValue();
        if (total != 0) {
            _phase_fraction = static_cast<double>(position) / total;
        }
        _progress = _completed + position;
        if (PlayerPanel* player = GetPlayerPanel(); player && player->Window()->m_hWnd)
            player->SetProgress(_progress);
        // The preview moves only to positions where a clip lies; over a gap it stays where it was.
        if (_make_list && _make_list->FindClipAt(position, track::kAll)) {
            FollowRenderPosition(position);
        }
        return true;
    }
    if (join) {
        _completed += join->GetDuration().GetValue();
    }
    FinishConcatenate();
    return false;
}

void Conformer::StartRenderFile() {
    SetStatus(GetRenderingText(), false, true);
    SetFrameRendering(true);
    FileJob* file = GetFileMaker();
    const bool ready = file && file->Initialize(MakingFormat(), _make_list.Get());
    MemoryLog("* Conformer Start Rendering File");
    if (!ready || !file->Start()) {
        // Sources that could not be connected give the more useful message, so the general one is
        // used only if there are none.
        if (!FailOnUnconnectedSources(file)) Fail(Text(ids::kMakeRenderFailed));
    }
}

bool Conformer::RenderFileStep() {
    if (_state != RENDER_FILE || !CheckSpaceWhileMaking()) {
        return false;
    }
    FileJob* file = GetFileMaker();
    if (!file || FailOnUnreadPictures()) {
        return false;
    }
    const int32_t position = file->GetPositionValue().GetValue();
    const int32_t total = file->GetDuration().GetValue();
    if (total != 0) {
        _phase_fraction = static_cast<double>(position) / total;
    }
    _progress = _completed + position;
    // A position of 0 or more means the job is still at work. A negative one is its end, good or
    // bad, and FinishFile finds out which. The total was read beforehand because FinishFile
    // destroys the job.
    if (position >= 0) {
        if (PlayerPanel* player = GetPlayerPanel(); player && player->Window()->m_hWnd)
            player->SetProgress(_progress);
        FollowRenderPosition(position);
        return true;
    }
    _completed += total;
    FinishFile();
    return false;
}

bool Conformer::FinishConcatenate() {
    // Read before the job is stopped. The job is stopped but not destroyed here, so it can still
    // be asked for its unconnected sources; those and unread pictures are reported ahead of the
    // general failure.
    const bool failed = _concatenator && _concatenator->HasFailed();
    if (_concatenator) {
        _concatenator->Stop();
    }
    if (FailOnUnreadPictures() || FailOnUnconnectedSources(_concatenator.get())) {
        return true;
    }
    if (failed) {
        Fail(Text(ids::kMakeRenderFailed));
        return true;
    }
    FinishFile();
    MemoryLog("* Conformer Concatenating Files Complete");
    return true;
}

bool Conformer::FinishFile() {
    // The writer's own verdict and the file on disk decide, not the end of the graph alone.
    const bool failed = _file_maker && _file_maker->HasFailed();
    // Copied out, like the verdict above, because Stop destroys the file maker.
    const auto unconnected = _file_maker ? _file_maker->UnconnectedSources() : std::vector<std::pair<std::string, int>>();
    Stop();
    if (FailOnUnreadPictures()) {
        return false;
    }
    if (!unconnected.empty()) {
        Fail(UnconnectedSourcesMessage(unconnected));
        return false;
    }
    if (failed) {
        Fail(Text(ids::kMakeRenderFailed));
        return false;
    }
    // Comes after all the checks, so a failed make does not replace the output file.
    if (!CommitWorkingFile()) {
        return false;
    }
    FollowRenderPosition(_movie_position);
    _measured_size = MeasureOutputSize();
    SetStatus(GetDoneText(), false, true);
    _result_made = 1;
    MemoryLog("* Conformer Rendering Files Complete");
    return true;
}

// ---- The output file while making -----------------------------------------------------------------------

std::string Conformer::GetWorkingFileName() {
    return _working ? _working->Path() : std::string();
}

// Works on a copy, so the working file's name never gets into _format, which panels save. When no
// output file is being made, the name stays as it is.
MovieFormat Conformer::MakingFormat() {
    MovieFormat making = _format;
    if (!_making_output.empty()) {
        making.SetName(GetWorkingFileName());
    }
    return making;
}

// With no output name there is nothing to replace, which counts as success. On failure the message
// is built from _making_output before Fail clears it.
bool Conformer::CommitWorkingFile() {
    if (_making_output.empty()) {
        return true;
    }
    if (!_working || !ReplaceWithMadeFile(*_working)) {
        _working.reset();
        Fail(Formatted(ids::kMakeNoResult, _making_output));
        return false;
    }
    _working.reset();
    _making_output.clear();
    return true;
}

// After a commit the name is empty, so a later Fail, for instance an abort during playback, does
// nothing here.
void Conformer::DiscardWorkingFile() {
    if (_making_output.empty()) {
        return;
    }
    _working.reset();
    _making_output.clear();
}

// ---- Progress ------------------------------------------------------------------------------------------

void Conformer::BeginProgress() {
    if (PlayerPanel* player = GetPlayerPanel(); player && player->Window()->m_hWnd) {
        player->SetMode(5);
        player->ShowProgress(true);
        player->SetProgressRange(0, _total);
    }
    // These two are the base from which GetSecondsRemaining works out the speed.
    _progress_at_start = _progress;
    _start_time = GetTickCount();
}

void Conformer::ShowProgressBar(bool range) {
    if (PlayerPanel* player = GetPlayerPanel(); player && player->Window()->m_hWnd) {
        if (range) player->SetProgressRange(0, _total);
        player->SetProgress(_progress);
    }
}

void Conformer::EndProgress() {
    if (PlayerPanel* player = GetPlayerPanel(); player && player->Window()->m_hWnd) {
        player->ShowProgress(false);
        player->SetMode(3);
    }
}

int Conformer::GetSecondsRemaining() {
    // Before the first progress there is no speed to go by, so rendering in real time is assumed:
    // 1500 frames at 25 per second give 60 seconds. This also avoids a division by zero below.
    if (_progress == _progress_at_start) {
        return _total / Timecode::GetFramesPerSecond();
    }
    // The unsigned difference stays right when the tick counter wraps to 0 after about 49.7 days.
    // If 500 of 1500 frames took 20 seconds, the 1000 left give 20 * 1000 / 500 = 40.
    const double elapsed = static_cast<uint32_t>(GetTickCount() - _start_time) * 0.001;
    return static_cast<int>(elapsed * (_total - _progress) / (_progress - _progress_at_start));
}

void Conformer::FollowRenderPosition(Timecode position) {
    if (!_follow_render) {
        return;
    }
    // While rendering, the preview is not moved onto a position covered by a kQfxTransition clip.
    if (_state == RENDER_SEGMENTS || _state == RENDER_FILE) {
        ClipList* clips = GetMovieClipList();
        if (clips && clips->FindClipAt(position, track::kAll, asset_kind::kQfxTransition)) {
            return;
        }
    }
    if (Movie* movie = GetMovie()) {
        movie->SeekPlayee(position);
    }
}

void Conformer::UpdateIdle() {
    const bool ready = CheckDiskSpace();
    ClipList* clips = GetMovieClipList();
    const bool has_content = clips && clips->GetDuration().GetValue() != 0;
    _create_enabled = has_content;
    DrawFormat();
    if (GetSafeHwnd()) {
        if (CWnd* create = GetDlgItem(kCreateCommand)) {
            create->EnableWindow(has_content);
        }
    }
    // Done once after a make and not on each idle tick.
    if (_restore_preview) {
        if (PlayerPanel* player = GetPlayerPanel(); player && player->Window()->m_hWnd)
            player->RequestUpdate(true);
        _restore_preview = false;
    }
    std::string text = _pending_message;
    bool highlight = !text.empty();
    // A pending message comes first. Next come the reasons that prevent a make, then the ready
    // text or the disk message; once a result is made, none of these is shown.
    if (text.empty() && !IsResultMade()) {
        if (!has_content) {
            text = Text(ids::kMakeNoContent);
        } else if (IsMakeBlocked()) {
            text = Text(ids::kMakeBlocked);
        } else if (ready) {
            text = GetReadyText();
            const auto at = text.find("PRODUCT_TOKEN");
            if (at != std::string::npos) {
                text.replace(at, std::strlen("PRODUCT_TOKEN"), Text(ids::kProductName));
            }
        } else {
            text = GetDiskMessage();
            highlight = true;
        }
    }
    SetStatus(text, highlight, true);
}

// ---- Workers ---------------------------------------------------------------------------------------------

SegmentJob* Conformer::GetSegmentMaker() {
    return fw::MovieSegmentMaker();
}

std::unique_ptr<FileJob> Conformer::CreateFileMaker() {
    return fw::CreateFileMakerJob();
}

std::unique_ptr<FileJob> Conformer::CreateConcatenator() {
    return fw::CreateConcatenatorJob();
}

std::string Conformer::UnreadableSources(const ClipList& clips) {
    return JoinMessages(FindUnreadableSources(clips, true));
}

// The list is taken from the job before Fail, whose Stop may destroy that job.
bool Conformer::FailOnUnconnectedSources(FileJob* job) {
    const auto unconnected = job ? job->UnconnectedSources() : std::vector<std::pair<std::string, int>>();
    if (unconnected.empty()) return false;
    Fail(UnconnectedSourcesMessage(unconnected));
    return true;
}

// Asked on each render step as well as at the end, so a picture that could not be read stops the
// make early instead of leaving a hole in the file.
bool Conformer::FailOnUnreadPictures() {
    if (!_make_list) return false;
    const auto failed = FindFailedPictures(*_make_list);
    if (failed.empty()) return false;
    Fail(JoinMessages(failed));
    return true;
}

// Created on first use and kept until the workers are stopped, so the job measured by Initialize
// is the one that StartRenderFile starts.
FileJob* Conformer::GetFileMaker() {
    if (!_file_maker) {
        _file_maker = CreateFileMaker();
    }
    return _file_maker.get();
}

FileJob* Conformer::GetConcatenator() {
    if (!_concatenator) {
        _concatenator = CreateConcatenator();
    }
    return _concatenator.get();
}

namespace {
// Not owned: it is never deleted here, so whoever installs a service must keep it alive until
// another, or null, is installed. With null the capture phase is passed over.
BatchCaptureService* g_batch_capture = nullptr;
}  // namespace

void InstallBatchCaptureService(BatchCaptureService* service) { g_batch_capture = service; }
BatchCaptureService* GetBatchCaptureService() { return g_batch_capture; }

bool Conformer::StartBatchCapture() {
    return g_batch_capture && g_batch_capture->Start(*this, GetMovieClipList(), GetFormat());
}

// True keeps the phase going, false with no failure text ends it. After a failure it also answers
// true, but Fail has already set ERROR_STATE, so the remaining tests in Step do not match.
bool Conformer::BatchCaptureStep() {
    if (_state != BATCH_CAPTURING || !g_batch_capture)
        return false;
    std::string failure;
    if (g_batch_capture->Step(*this, failure))
        return true;
    if (failure.empty())
        return false;
    Fail(failure);
    return true;
}

}  // namespace fw
