/*
 * Drives the make-movie panel that plays a movie or a chosen file out to the current output
 * device. The outputter's segment mode picks the route: either the base class joins everything
 * into one file, which FinishFile notes in _rendered_file, or the joining is skipped and
 * StartOutput builds a clip list. Both routes meet in PlayToDevice, which feeds a single
 * VideoPlayee created on first use. While the state is PLAYING_VIDEO, Step follows the device's
 * position, shows progress and stops at the end. When a start fails with no device present, a
 * timer looks for one and then sets the state to INITIALIZE.
 */
#include "app/shell/output/video_conformer.h"

#include <algorithm>
#include <cstdio>

#include "app/capture/capture_manager.h"
#include "app/capture/output_manager.h"
#include "app/capture/outputter.h"
#include "app/capture/tape_graph_outputter.h"
#include "app/export/movie_maker_wnd.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/model/assets/asset_manager.h"
#include "app/model/clip.h"
#include "app/model/clip_iterator.h"
#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "app/model/render/compressor.h"
#include "app/model/render/compressor_list.h"
#include "app/model/track_info.h"
#include "app/shell/options/options_sheet.h"
#include "app/shell/player/video_playee.h"
#include "app/uikit/file_dialogs.h"
#include "app/uikit/message_box.h"
#include "app/uikit/player_panel.h"
#include "common/graph/device_lookup.h"
#include "platform/object/trace.h"
#include "platform/system/paths.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

// The name by which a camcorder's own driver lists it when the DV search does not find it.
constexpr const char* kDvCamName = "DVcam Capture";

// Callers must allow for null, when no compressor goes by the format's name.
Compressor* CompressorOf(const MovieFormat& format) {
    return GetCompressors().FindByName(format.GetVideoCompression(true));
}

// Turns bytes per second into whole kilobits, rounding down: 3,125,000 becomes 25,000. The product
// is formed in 64 bits because eight times a large rate would not fit an int.
int Kilobits(double bytes_per_second) {
    return static_cast<int>(static_cast<int64_t>(bytes_per_second) * 8 / 1000);
}

// Without a parent the panel object is made but has no window, which is why other methods test
// GetSafeHwnd() before they touch timers or labels.
std::unique_ptr<Conformer> MakeTapePanel(CWnd* parent, int x, int y) {
    auto panel = std::make_unique<VideoConformer>();
    if (parent)
        panel->CreatePanel(parent, x, y);
    return panel;
}

}  // namespace

void InstallVideoConformer() {
    SetTapePanelMaker(&MakeTapePanel);
}

VideoConformer::VideoConformer() = default;

// The timer and the loaded playee are let go while the panel's members still exist.
VideoConformer::~VideoConformer() {
    StopWatch();
    if (_playee)
        _playee->Unload();
}

// Calling this again is harmless: an existing window counts as success.
bool VideoConformer::CreatePanel(CWnd* parent, int x, int y) {
    if (GetSafeHwnd())
        return true;
    return SkinnedWnd::Create("VideoConformer", kWindowId, "", parent, x, y, WS_CHILD | WS_CLIPCHILDREN) !=
           FALSE;
}

// The skin is needed only while the controls are being made, so it is freed on success and when
// the base class fails alike.
bool VideoConformer::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("VideoConformer::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!Conformer::InitializeSkin()) {
        FreeSkin();
        return false;
    }
    CreateFormatLabels();
    FreeSkin();
    return true;
}

void VideoConformer::MapTooltipId(int& id) {
    if (id == static_cast<int>(kCreateCommand)) {
        id = ids::kRecordToolTip;
    } else if (id == static_cast<int>(kPlayCommand)) {
        id = ids::kPlayToDeviceToolTip;
    }
}

// The last file played to the device comes first, then the movie output file; the answer is empty
// without settings.
std::string VideoConformer::GetDefaultOpenFile() {
    Settings* settings = GetSettings();
    if (!settings)
        return {};
    const std::string last = settings->GetLastTapeOutputFile();
    return last.empty() ? settings->GetMovieOutputFile() : last;
}

// The outputter is asked for anew each time and not kept, because the options sheet can replace
// it. Null means there is no manager or no device, and the text methods below then fall back on
// resource strings.
Outputter* VideoConformer::GetOutputter() {
    OutputManager* manager = GetOutputManager();
    return manager ? manager->GetOutputter() : nullptr;
}

// ---- Texts from the device ------------------------------------------------------------------------

std::string VideoConformer::GetFileExtension() {
    Outputter* outputter = GetOutputter();
    return outputter ? outputter->GetDefaultExtension() : Text(ids::kMovieFileExtension);
}

std::string VideoConformer::GetFileFilter() {
    Outputter* outputter = GetOutputter();
    return outputter ? outputter->GetFileFilter() : Text(ids::kMovieFileFilter);
}

std::string VideoConformer::GetReadyText() {
    Outputter* outputter = GetOutputter();
    return outputter ? outputter->GetPanelPrompt() : Text(ids::kOutputReady);
}

std::string VideoConformer::GetPlayingText() {
    Outputter* outputter = GetOutputter();
    return outputter ? outputter->GetPanelStartMessage() : Text(ids::kOutputRunning);
}

bool VideoConformer::HasPlaybackControls() {
    Outputter* outputter = GetOutputter();
    // The volume itself is not wanted: whether the device can report one tells whether it has
    // playback controls.
    int percent = -1;
    return outputter && outputter->GetPlaybackVolume(&percent);
}

// This one question steers the whole make. True sends the segment and joining steps to the base
// class; false, also the answer without an outputter, makes them do nothing.
bool VideoConformer::NeedsRenderedFile() {
    Outputter* outputter = GetOutputter();
    return outputter && outputter->GetSegmentMode() == kPlaysRenderedFile;
}

// ---- Summary --------------------------------------------------------------------------------------

std::string VideoConformer::GetVideoDescription() {
    char size[64];
    std::snprintf(size, sizeof size, "%d x %d", _format.GetWidth(), _format.GetHeight());
    char text[256];
    Compressor* compressor = CompressorOf(_format);
    // The text has two lines in each case: MPEG shows its video rate in kilobits, other
    // compressors except DV show the total rate, and DV or an unknown compressor leaves the second
    // line blank.
    if (compressor && compressor->IsMpeg()) {
        std::snprintf(text, sizeof text, "MPEG, %s\n%d %s", size, Kilobits(_format.GetVideoDataRate()),
                      Text(ids::kKilobitsPerSecond).c_str());
        return text;
    }
    if (compressor && !compressor->IsDv()) {
        AString rate;
        // The total rate is cut to a whole number before the division, so 3,600,900 is shown as
        // 3600.
        rate.FormatResource(ids::kTotalDataRate, static_cast<int>(_format.GetTotalDataRate()) / 1000);
        std::snprintf(text, sizeof text, "%s\n%s", size, rate.c_str());
        return text;
    }
    return std::string(size) + "\n";
}

std::string VideoConformer::GetAudioDescription() {
    if (!_format.IsAudioEnabled())
        return Text(ids::kStreamOffSummary);
    Compressor* compressor = CompressorOf(_format);
    if (compressor && compressor->IsMpeg()) {
        char text[256];
        std::snprintf(text, sizeof text, "MPEG, %s, %s, %d %s",
                      MovieFormat::ChannelsText(_format.GetChannels(), -1).c_str(),
                      MovieFormat::SampleRateText(_format.GetSampleRate()).c_str(),
                      Kilobits(_format.GetAudioDataRate()), Text(ids::kKilobitsPerSecond).c_str());
        return text;
    }
    return Conformer::GetAudioDescription();
}

// ---- Format ---------------------------------------------------------------------------------------

void VideoConformer::Refresh() {
    // The format comes first because the descriptions above read _format.
    PrepareFormat(nullptr);
    Conformer::Refresh();
}

void VideoConformer::ReadMovieFormat(ClipList* clips) {
    PrepareFormat(clips);
}

// Rebuilds _format from nothing in a fixed order: defaults, video standard, the movie's panning
// and width, the device's starting values, the clips' format, and last the device's adjustments.
// Each step may overwrite what an earlier one set, so moving one changes the outcome. A null list
// means the movie's own clips.
void VideoConformer::PrepareFormat(ClipList* clips) {
    if (!clips)
        clips = GetMovieClipList();
    _format.SetDefaults();
    Settings* settings = GetSettings();
    if (clips) {
        // A scratch format is filled only to learn the clips' video standard, which must be in the
        // settings and in _format before the device sets its values.
        MovieFormat scratch;
        clips->GetMovieFormat(scratch, std::string());
        if (settings)
            settings->SetVideoStandard(scratch.GetVideoStandard());
        _format.SetVideoStandard(scratch.GetVideoStandard());
    }
    if (Movie* movie = GetMovie()) {
        _format.SetPanningMode(movie->GetPanningMode());
        _format.Set16x9(movie->IsWide());
    }
    Outputter* outputter = GetOutputter();
    if (outputter)
        outputter->InitMovieFormat(_format, clips);
    // The extension comes from the device, so the project file name has to be made for the current
    // outputter.
    const std::string name = GetAssetManager().MakeProjectFileName(GetFileExtension());
    if (clips)
        clips->GetMovieFormat(_format, name);
    // The device has the last word, after the clips have had their say.
    if (outputter)
        outputter->AdjustMovieFormat(_format, clips);
    _format.SetName(name);
    _format.UpdateInterleave();
}

// ---- The make -------------------------------------------------------------------------------------

bool VideoConformer::UsesSegments(SegmentJob* maker) {
    // A device that plays the movie's clips cannot play a title, a transition or an effect: those
    // stretches are rendered whatever the output's compressor, and the device plays them in their
    // places.
    if (NeedsRenderedFile())
        return Conformer::UsesSegments(maker);
    // When the device plays the clips itself, having a segment maker is enough.
    return maker != nullptr;
}

// Differs from UsesSegments when the device plays clips: segments may be rendered then, but not
// for the sake of one output file.
bool VideoConformer::UsesSegmentsForFile() {
    return NeedsRenderedFile() && Conformer::UsesSegments(GetSegmentMaker());
}

bool VideoConformer::StartConcatenate() {
    // The device plays the clips with the rendered stretches in their places.
    if (!NeedsRenderedFile())
        return true;
    return Conformer::StartConcatenate();
}

bool VideoConformer::ConcatenateStep() {
    if (!NeedsRenderedFile())
        return false;
    return Conformer::ConcatenateStep();
}

bool VideoConformer::FinishConcatenate() {
    if (!NeedsRenderedFile())
        return true;
    return Conformer::FinishConcatenate();
}

void VideoConformer::StartRenderFile() {
    // A name left from an earlier make must not be played if this one fails.
    _rendered_file.clear();
    Conformer::StartRenderFile();
}

bool VideoConformer::FinishFile() {
    // The file this make writes: the panel has named the next make's file since it started.
    const std::string made = _making_output.empty() ? GetOutputFileName() : _making_output;
    // The name was taken before this call; it is stored only on success, so StartOutput does not
    // get a file that was not finished.
    if (!Conformer::FinishFile())
        return false;
    // The device plays the one file made.
    _rendered_file = made;
    return true;
}

double VideoConformer::EstimateOutputSize() {
    // No joined file is written when the device plays the clips, so its size counts as 0.
    return NeedsRenderedFile() ? Conformer::EstimateOutputSize() : 0;
}

double VideoConformer::MeasureOutputSize() {
    return NeedsRenderedFile() ? Conformer::MeasureOutputSize() : 0;
}

// Builds the list for a device that plays clips: the video clips first, then the audio clips, all
// on the music track, and the whole passed through CopyJoined. Transitions are kept out of both
// halves.
RefPtr<ClipList> VideoConformer::MakeOutputList(const ClipList& clips) {
    RefPtr<ClipList> video(new ClipList), audio(new ClipList), joined(new ClipList);
    // The device plays files: a transition still in the list (one that leads into the movie's
    // first clip) has been rendered into the stretch after it and has no file of its own.
    video->CopyFrom(clips, track::kAnyVideo, asset_kind::kNotTransition, selection::kAny);
    audio->CopyFrom(clips, track::kAnyAudio, asset_kind::kNotTransition, selection::kAny);
    audio->SetTrackOfAll(track::kMusic);
    ClipIterator it(*audio, track::kAll);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        // A clone goes into the video list, so the clip itself stays in the list being walked.
        Clip* copy = clip->Clone();
        if (copy)
            video->AddTail(copy);
    }
    joined->CopyJoined(*video);
    return joined;
}

// Starts the last stage of a make. A rendered file is preferred; otherwise the clips of the make,
// or failing those the movie's, are turned into an output list. If neither is there, it counts as
// a failed start.
bool VideoConformer::StartOutput() {
    bool started = false;
    // -1 means that no position has been reported yet, so even position 0 is taken up by Step.
    _frames_sent = -1;
    _output_seen = false;
    _progress_shown = false;
    if (!_rendered_file.empty()) {
        started = PlayToDevice(_rendered_file, nullptr);
    } else if (ClipList* clips = _make_list ? _make_list.Get() : GetMovieClipList()) {
        RefPtr<ClipList> list = MakeOutputList(*clips);
        started = PlayToDevice(std::string(), list.Get());
    }
    // The file serves one start only, whether or not that succeeds; the next output must set it
    // again.
    _rendered_file.clear();
    if (!started) {
        Outputter* outputter = GetOutputter();
        // The device's own reason is preferred to the general text.
        const std::string reason = outputter ? outputter->GetStatusText() : std::string();
        SetStatus(reason.empty() ? Text(ids::kOutputStartFailed) : reason, true, true);
        // The watch begins only if the device is missing, no watch is running and there is a
        // window to own the timer. A failure with the device present is not retried.
        if (!IsDevicePresent() && !_watch_timer && GetSafeHwnd())
            _watch_timer = SetTimer(kWatchTimer, kWatchPeriod);
    }
    return started;
}

VideoPlayee* VideoConformer::GetPlayee(bool create) {
    // The playee starts with an empty list, since PlayToDevice supplies the real source. With
    // create false the result may be null.
    if (!_playee && create) {
        RefPtr<ClipList> empty(new ClipList);
        _playee = std::make_unique<VideoPlayee>(VideoPlayee::kId, empty.Get(), this, GetOutputter());
    }
    return _playee.get();
}

// Plays either a file or a clip list; the file wins if both are given. On false nothing has been
// started, and the caller reports the reason.
bool VideoConformer::PlayToDevice(const std::string& file, ClipList* clips) {
    Outputter* outputter = GetOutputter();
    VideoPlayee* playee = GetPlayee(true);
    if (!outputter || !playee)
        return false;
    // The playee outlives single outputs, so it is given the current device before each one.
    playee->SetOutputter(outputter);
    if (!file.empty()) {
        if (!playee->SetFile(file))
            return false;
    } else if (clips) {
        playee->SetClipList(clips, 0);
    } else {
        return false;
    }
    // Loading comes before the status text, so a failed load does not announce a running output.
    if (!playee->Load(0))
        return false;
    // A recorder's start holds the panel for its prerolls (seconds of cueing up the tape): the
    // status says the movie goes out to the device before it starts, not what the make did last.
    SetStatus(GetPlayingText(), false, true);
    if (XStatic* status = GetSafeHwnd() ? Label(kStatusLabel) : nullptr)
        status->UpdateWindow();
    playee->Play();
    return true;
}

// Asks the playee's own outputter, the one that was started, and not the one now chosen in the
// options.
bool VideoConformer::IsPlayingResult() {
    return _playee && _playee->GetOutputter() && _playee->GetOutputter()->IsPlaying();
}

void VideoConformer::StopPlayingResult() {
    if (!_playee || !_playee->GetOutputter())
        return;
    // Playing is stopped before the source is unloaded.
    _playee->Stop();
    _playee->Unload();
}

void VideoConformer::OnPlayFile() {
    Outputter* outputter = GetOutputter();
    // A file can be played only with a device and while the panel is idle, so it cannot cut into a
    // running make.
    if (!outputter || GetState() != IDLE)
        return;
    const std::string initial = GetDefaultOpenFile();
    const std::string ext = GetFileExtension(), filter = GetFileFilter();
    // The dialog wants the extension without its dot: ".avi" is passed as "avi", and an extension
    // of one character or none as null.
    TFileDialog dialog(TRUE, ext.size() > 1 ? ext.c_str() + 1 : nullptr,
                       std::string(FileNameOf(initial)).c_str(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                       filter.c_str(), this);
    dialog.m_ofn.lpstrInitialDir = ParentOf(initial);
    if (dialog.DoModal() != IDOK)
        return;
    const std::string path = dialog.GetPathName();
    // The file is tested before the device is started, so the user learns which compressor is
    // needed instead of seeing a general failure.
    if (!outputter->CanPlayFile(path)) {
        const std::string compression = outputter->GetCompressionName();
        AString message;
        if (!compression.empty())
            message.FormatResource(ids::kFileNeedsCompressor, compression.c_str());
        else
            message = Text(ids::kFileNotForDevice);
        ShowMessageBox(message, std::string(), MB_OK | MB_ICONEXCLAMATION, this);
        return;
    }
    _play_chosen = true;
    if (!PlayToDevice(path, nullptr)) {
        const std::string reason = outputter->GetStatusText();
        SetStatus(reason.empty() ? Text(ids::kOutputStartFailed) : reason, true, true);
        return;
    }
    _format.SetName(path);
    // These are the same starting values as in StartOutput, which this route does not go through.
    _frames_sent = -1;
    _output_seen = false;
    _progress_shown = false;
    SetState(PLAYING_VIDEO);
    SetStatus(GetPlayingText(), false, true);
    // The state is read again after the calls above, and the file is remembered only if the output
    // still counts as playing.
    if (GetState() == PLAYING_VIDEO)
        if (Settings* settings = GetSettings())
            settings->SetLastTapeOutputFile(GetOutputFileName());
}

// ---- The device watch -----------------------------------------------------------------------------

bool VideoConformer::IsDevicePresent() {
    // Three searches run in turn, each with a lookup of its own, and the first hit settles it: a
    // DV device by its driver, one with the camcorder's listed name, then an AVC tape or MicroMV
    // device.
    DeviceLookup camcorders(CLSID_VideoInputDeviceCategory);
    if (camcorders.FindDvDevice(CLSID_CapturerDV))
        return true;
    DeviceLookup named(CLSID_VideoInputDeviceCategory);
    if (named.FindByName(kDvCamName))
        return true;
    DeviceLookup tapes(CLSID_VideoInputDeviceCategory);
    return tapes.FindAvcTapeOrMicroMv();
}

void VideoConformer::OnDeviceWatch() {
    if (!IsDevicePresent())
        return;
    // The watch ends before the state changes, so a later failure can start a fresh one.
    StopWatch();
    SetState(INITIALIZE);
}

void VideoConformer::StopWatch() {
    if (!_watch_timer)
        return;
    // Without a window there is no timer left to kill, but the id is still cleared so that
    // StartOutput can begin a new watch.
    if (GetSafeHwnd())
        KillTimer(kWatchTimer);
    _watch_timer = 0;
}

// ---- Commands, timers, options ------------------------------------------------------------------

void VideoConformer::Step() {
    Conformer::Step();
    if (GetState() != PLAYING_VIDEO || !_playee || !_playee->GetOutputter())
        return;
    Timecode position = 0;
    _playee->GetOutputter()->GetPosition(&position);
    // Only the furthest position is kept, so progress does not run backwards if the device reports
    // a smaller one.
    if (position > _frames_sent)
        _frames_sent = position;
    ShowOutputProgress();
    // A device starts on its own thread: its end is judged from the tick after the start on.
    if (!_output_seen) {
        _output_seen = true;
        return;
    }
    if (IsPlayingResult())
        return;
    // The device has come to the end: it is stopped, a recorder included. A recorder whose tape
    // ended first holds only the movie's start, which the user must be told.
    auto* tape = dynamic_cast<TapeGraphOutputter*>(_playee->GetOutputter());
    // All three flags are read before Stop(), so the message does not depend on what stopping does
    // to the outputter. For a device that is not a TapeGraphOutputter they are all false.
    const bool tape_ended = tape && tape->HasTapeEnded();
    const bool device_left = tape && tape->HasDeviceLeft();
    const bool not_sendable = tape && tape->HasStreamNotSendable();
    Stop();
    // Several flags may be set at once; a device that has gone is reported first, then a stream
    // that cannot be sent, then the end of the tape.
    SetStatus(Text(device_left    ? ids::kOutputDeviceLeft
                   : not_sendable ? ids::kOutputStreamNotSendable
                   : tape_ended   ? ids::kOutputTapeEnded
                                  : ids::kOutputFinished),
              tape_ended || device_left || not_sendable, true);
}

void VideoConformer::ShowOutputProgress() {
    PlayerPanel* player = GetPlayerPanel();
    if (!player || !player->Window()->m_hWnd || !_playee)
        return;
    // The total is at least 1, so an empty movie still gives a usable range.
    const int32_t total = std::max<int32_t>(1, _playee->GetDuration().GetValue());
    // Mode and range are set once for each output; StartOutput and OnPlayFile clear the flag.
    if (!_progress_shown) {
        player->SetMode(kProgressMode);
        player->ShowProgress(true);
        player->SetProgressRange(0, total);
        _progress_shown = true;
    }
    // The clamp turns the initial -1 into 0 and keeps a position past the end within the range.
    player->SetProgress(std::clamp<int32_t>(_frames_sent, 0, total));
    player->SetSecondsRemaining(GetSecondsRemaining());
}

int VideoConformer::GetSecondsRemaining() {
    if (GetState() != PLAYING_VIDEO || !_playee)
        return Conformer::GetSecondsRemaining();
    const int32_t left = _playee->GetDuration().GetValue() - std::max<int32_t>(0, _frames_sent);
    const int fps = std::max(1, Timecode::GetFramesPerSecond());
    // Part of a second counts as a whole one: 100 frames left at 30 a second give (100 + 29) / 30
    // = 4. Past the end the answer is 0.
    return std::max(0, (left + fps - 1) / fps);
}

void VideoConformer::ShowOptions() {
    Outputter* before = GetOutputter();
    // The name is copied before the sheet opens, because the old outputter may be gone when it
    // closes; afterwards only the pointer is compared.
    const std::string before_name = before ? before->GetName() : std::string();
    // Selector 1 opens the sheet at its first page, the tape options.
    OptionsSheet sheet(ids::kOutputOptionsCaption, this, 1);
    sheet.DoModal();
    Outputter* after = GetOutputter();
    // The list is made again when the page fills it: the same device comes back as a new object.
    if (after && (after != before || after->GetName() != before_name)) {
        if (VideoPlayee* playee = GetPlayee(false)) {
            // A playee that exists is moved to the new device and loaded again from the start.
            playee->SetOutputter(after);
            playee->Load(0);
        }
    }
    // This runs after Cancel as well, so the format is always prepared again for the current
    // device.
    Refresh();
}

void VideoConformer::Activate(bool show) {
    // A hidden panel does not go on looking for a device.
    if (!show)
        StopWatch();
    Conformer::Activate(show);
}

void VideoConformer::OnTimer(UINT_PTR id) {
    // The watch timer is handled here alone; other timers belong to the base class.
    if (id == kWatchTimer) {
        OnDeviceWatch();
        return;
    }
    Conformer::OnTimer(id);
}

BOOL VideoConformer::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (LOWORD(wparam) == kPlayCommand) {
        OnPlayFile();
        return TRUE;
    }
    return Conformer::OnCommand(wparam, lparam);
}

VideoConformer* GetVideoConformer(bool create) {
    MovieMakerWnd* window = GetMovieMakerWnd(create);
    // The cast gives null if the tape panel is of another class, so callers must test the result
    // even with create true.
    return window ? dynamic_cast<VideoConformer*>(window->GetPanel(kOutputTape, create)) : nullptr;
}

}  // namespace fw
