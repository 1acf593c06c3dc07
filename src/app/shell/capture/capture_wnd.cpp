/*
 * Takes a recording from preview to finished file. _state runs from kPrepared through kPreviewing,
 * kStarting, kCapturing and kStopped back to kPrepared, and commands, timers and messages act by
 * it. BeginCapture questions the user and checks the file, StartCapture sets the capturer going,
 * the timers feed counters and scenes to the player and the tape album, and OnCaptureEnded tidies
 * up and opens the file in the album. StopCapture alone does not finish a capture; OnCaptureEnded
 * has to follow. The free functions at the end reach the window through the main view.
 */
#include "app/shell/capture/capture_wnd.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/albums/tape_album.h"
#include "app/capture/capture_manager.h"
#include "app/capture/capturer.h"
#include "app/disc/disk_space.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/foundation/timecode.h"
#include "app/foundation/trace_log.h"
#include "app/model/files_in_use.h"
#include "app/model/movie.h"
#include "app/model/movie_format.h"
#include "app/model/source_tape.h"
#include "app/shell/capture/capture_dlg.h"
#include "app/shell/capture/data_rate_dlg.h"
#include "app/shell/delete_captured_files_dlg.h"
#include "app/shell/kestova_app.h"
#include "app/shell/kestova_frame.h"
#include "app/shell/kestova_view.h"
#include "app/uikit/library_panel.h"
#include "app/shell/options/options_sheet.h"
#include "app/shell/player/player.h"
#include "app/uikit/file_dialogs.h"
#include "app/uikit/message_box.h"
#include "app/uikit/top_bar.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/dib_decoder.h"
#include "common/interfaces/capture.h"
#include "platform/multimedia/dv_kind.h"
#include "platform/system/name_fit.h"
#include "platform/system/atomic_file.h"
#include "platform/system/clock.h"
#include "platform/system/paths.h"
#include "platform/system/keep_awake.h"
#include "platform/ui/app.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

// The capture engine's DV capturer, whose thumbnails already carry their shape.
constexpr GUID kDvCapturerClass = CLSID_CapturerDV;
constexpr UINT kOptionsCaption = 50293;
constexpr int kCaptureFormatPage = 1;

// One flag for the whole process: a timer call that comes in while another one runs (from a
// message box it opened) returns at once.
bool g_in_timer = false;

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

}  // namespace

CaptureWnd::CaptureWnd() {
    SetUpCommands();
}

CaptureWnd::~CaptureWnd() {
    if (GetSafeHwnd())
        Shutdown();
}

Capturer* CaptureWnd::GetCapturer() {
    return GetCurrentCapturer(false);
}

Player* CaptureWnd::GetPlayer() const {
    KestovaApp* app = GetApp();
    KestovaView* view = app ? app->GetMainView() : nullptr;
    return view ? view->GetPlayer() : nullptr;
}

std::string CaptureWnd::DriveOf(const std::string& path) {
    AString drive(path);
    drive.GetDrive();
    return drive;
}

void CaptureWnd::ShowMessage(const std::string& text, UINT flags) {
    ShowMessageBox(text, {}, flags, this);
}

bool CaptureWnd::IsDvCaptureEngine() {
    Capturer* capturer = GetCapturer();
    return capturer && capturer->GetDeviceTypeId() == kDvCapturerClass;
}

// ---- Creation --------------------------------------------------------------------------------------

BOOL CaptureWnd::Create(UINT id, const char* class_name, CWnd* parent, int x, int y) {
    if (!SkinnedWnd::Create(class_name, id, "", parent, x, y, WS_CHILD | WS_CLIPCHILDREN)) {
        TracePrintf("CaptureWnd::Create - Failed to create %s (ID #: %d)\n", class_name,
                    static_cast<int>(id));
        return FALSE;
    }
    return TRUE;
}

// Each Update sets the enabled state for the On just before it. Idle means prepared, previewing or
// stopped, so a new capture, another file and the deleting of files are offered while nothing is
// being recorded.
void CaptureWnd::SetUpCommands() {
    auto idle = [this] { return _state == kPrepared || _state == kPreviewing || _state == kStopped; };
    Commands()
        .On(ids::kCommandStartCapture, [this] { BeginCapture(); })
        .Update([idle](CCmdUI* ui) { ui->Enable(idle()); })
        .On(ids::kCommandStopCapture, [this] { StopCapture(); })
        .Update([this](CCmdUI* ui) {
            ui->Enable(_state == kInactive || _state == kStarting || _state == kCapturing);
        })
        .On(ids::kCommandCaptureSplitScene, [this] { _split_requested = true; })
        .Update([this](CCmdUI* ui) { ui->Enable(CanSplitScene()); })
        .On(ids::kCommandCaptureFile,
            [this] {
                if (ChooseCaptureFile(nullptr))
                    UpdateDisplay();
            })
        .Update([idle](CCmdUI* ui) { ui->Enable(idle()); })
        .On(ids::kCommandDeleteCapturedFiles,
            [this] {
                DeleteCapturedFilesDlg dialog(this);
                dialog.DoModal();
            })
        .Update([idle](CCmdUI* ui) { ui->Enable(idle()); })
        .On(ids::kCommandDeveloper33132,
            [this] {
                Settings* settings = GetSettings();
                const std::string file = settings ? settings->GetCapturedVideoFile() : _capture_file;
                DataRateDlg dialog(this, DriveOf(file), true);
                dialog.DoModal();
            })
        .On(kOptionsCommand, [this] {
            OptionsSheet2 sheet(kOptionsCaption, this, kCaptureFormatPage);
            sheet.DoModal();
            UpdateDisplay();
        });
}

// ---- Activation ------------------------------------------------------------------------------------

bool CaptureWnd::Activate(bool on) {
    // Switches the window on or off and returns whether the device was taken. Switching on sets up
    // file name, format and preview window in InitializeDevice before the device is activated. A
    // device that is not there does not fail the window: the user gets a hint and the device timer
    // goes on looking.
    std::lock_guard guard(_lock);
    _device_allocated = false;
    Capturer* capturer = GetCapturer();
    if (on) {
        if (KestovaApp* app = GetApp())
            app->SuspendBackgroundWork();
        _state = kPrepared;
        InitializeDevice();
        ShowWindow(SW_SHOW);
        if (CWnd* main = AfxGetMainWnd())
            main->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        QueryDriveDataRate();
        BeginWaitCursor();
        if (capturer && capturer->Activate(true)) {
            _device_allocated = true;
        }
        // Set even when the device was taken, because HandleTimer also uses it to notice a DV
        // device that goes away.
        if (!_device_timer)
            _device_timer = SetTimer(kDeviceTimer, kDeviceMs);
        if (!_device_allocated && capturer)
            capturer->ShowConnectionHint();
        StartMonitoring();
        EndWaitCursor();
    } else {
        if (capturer)
            capturer->Activate(false);
        Deactivate(true);
    }
    return _device_allocated;
}

void CaptureWnd::Deactivate(bool reopen_album) {
    // Shutdown and Activate call this with _lock already held, so the lock has to be one that the
    // same thread can take again. An inactive window returns at once, which makes a repeated call
    // do nothing.
    std::lock_guard guard(_lock);
    if (_state == kInactive)
        return;
    TracePrintf("CaptureWnd::Deactivate() START\n");
    KestovaApp* app = GetApp();
    // While the program is shutting down, the window, the capture, the preview, the album and the
    // player are left alone here; the capturer and the timers are still released below.
    if (!app || !app->IsShuttingDown()) {
        ShowWindow(SW_HIDE);
        StopCapture();
        StopPreview();
        if (reopen_album) {
            if (TapeAlbum* album = TapeAlbum::GetTapeAlbum())
                album->AbortCapture();
            if (Player* player = GetPlayer()) {
                player->ShowVideoWindow(false, false, nullptr);
                player->Invalidate(FALSE);
            }
        }
    }
    if (Capturer* capturer = GetCapturer())
        capturer->Activate(false);
    _state = kInactive;
    // The level timer is not in this list, as StopPreview ends it. The handles go back to 0
    // because the code that starts a timer tests for that.
    for (UINT_PTR* timer : {&_refresh_timer, &_poll_timer, &_device_timer}) {
        if (*timer && GetSafeHwnd())
            KillTimer(*timer);
        *timer = 0;
    }
    _disk_space.reset();
    _device_allocated = false;
    TracePrintf("CaptureWnd::Deactivate() STOP\n");
}

void CaptureWnd::SetAppActive(bool active) {
    Capturer* capturer = GetCapturer();
    if (!active)
        StopPreview();
    else if (_state == kPrepared)
        StartPreview();
    if (capturer)
        capturer->OnPreviewMoved(-1, -1);
}

void CaptureWnd::Shutdown() {
    std::lock_guard guard(_lock);
    // Called here as well because Deactivate passes over StopPreview while the program is shutting
    // down, and the level timer would stay set.
    StopPreview();
    Deactivate(true);
    _disk_space.reset();
    _decoder.reset();
}

void CaptureWnd::UpdateDisplay(int) {}

// ---- Preparing the device --------------------------------------------------------------------------

void CaptureWnd::InitializeDevice() {
    Settings* settings = GetSettings();
    _capture_file = NextCaptureFilePath(settings ? settings->GetCapturedVideoFile() : std::string());
    const bool wide = settings && settings->IsCaptureWideScreen();
    UpdatePreviewWindow(wide);
    // Opens the album for a capture that has no file name yet; InitializeForCapture calls it again
    // with the real one.
    if (TapeAlbum* album = TapeAlbum::GetTapeAlbum())
        album->BeginCapture({}, 0, 0);
    Player* player = GetPlayer();
    if (player)
        player->SetCaptureInfo(0, 0);
    Capturer* capturer = GetCapturer();
    if (capturer && player)
        capturer->SetPreviewWindow(player->GetVideoWindow(), player->GetVideoRect());
    if (capturer) {
        MovieFormat preset;
        capturer->GetFormatPreset(preset, settings ? settings->GetCaptureFormatIndex() : 0);
        // The shape goes into the preset before it is handed over, so the capturer gets format and
        // shape in one step.
        preset.Set16x9(wide);
        capturer->SetCaptureFormat(preset);
    }
    SetBusy(false);
}

void CaptureWnd::StartMonitoring() {
    if (_device_allocated)
        StartPreview();
    _refresh_pending = false;
    // A running timer keeps its period. The device timer leads here again when a device turns up,
    // and that must not reset the period to the slow one.
    if (!_refresh_timer)
        StartRefreshTimer(kSlowRefreshMs);
}

void CaptureWnd::StartRefreshTimer(UINT period) {
    if (!GetSafeHwnd())
        return;
    if (_refresh_timer)
        KillTimer(_refresh_timer);
    _refresh_timer = SetTimer(kRefreshTimer, period);
    _slow_refresh = period == kSlowRefreshMs;
}

// Shows the video window before the capturer starts, then sends the stored sound values. The
// fallbacks of 0 and 50 are the same as the first values in the sound panel. The state becomes
// kPreviewing even without a capturer.
void CaptureWnd::StartPreview() {
    Player* player = GetPlayer();
    if (player)
        player->ShowVideoWindow(true, false, nullptr);
    Capturer* capturer = GetCapturer();
    if (capturer) {
        capturer->StartPreview();
        Settings* settings = GetSettings();
        const int balance = settings ? settings->GetAudioBalance() : 0;
        const int volume = settings ? settings->GetAudioVolume() : 50;
        capturer->SetAudioBalanceAndVolume(balance, volume);
    }
    _state = kPreviewing;
    if (!_level_timer && GetSafeHwnd())
        _level_timer = SetTimer(kLevelTimer, kLevelMs);
}

// Ends the level and poll timers along with the preview and goes back to kPrepared. With the
// handle at 0, StartCapture can set the poll timer afresh.
void CaptureWnd::StopPreview(int) {
    StopLevelTimer();
    if (Capturer* capturer = GetCapturer())
        capturer->StopPreview();
    _state = kPrepared;
    if (_poll_timer && GetSafeHwnd())
        KillTimer(_poll_timer);
    _poll_timer = 0;
}

void CaptureWnd::StopLevelTimer() {
    if (_level_timer && GetSafeHwnd())
        KillTimer(_level_timer);
    _level_timer = 0;
}

// Locks or frees the library, the top bar and the menus. StartCapture locks them, so each way out
// of a capture has to free them again: a failed start does so itself, and OnCaptureEnded does it
// for the rest.
void CaptureWnd::SetBusy(bool busy) {
    KestovaApp* app = GetApp();
    KestovaView* view = app ? app->GetMainView() : nullptr;
    if (view) {
        if (LibraryPanel* library = view->GetLibraryPanel())
            if (CWnd* window = library->Window(); window && window->GetSafeHwnd())
                window->EnableWindow(!busy);
        if (TopBar* bar = view->GetTopBar(); bar && bar->GetSafeHwnd())
            bar->EnableWindow(!busy);
    }
    if (auto* frame = dynamic_cast<KestovaFrame*>(AfxGetMainWnd()))
        frame->SetMenusEnabled(busy ? 0 : 1);
}

void CaptureWnd::UpdatePreviewWindow(bool wide) {
    Player* player = GetPlayer();
    if (!player)
        return;
    // The player gets the shape first, because the rectangle read from it below has to fit that
    // shape.
    player->SetWide(wide);
    CWnd* video = player->GetVideoWindow();
    Capturer* capturer = GetCapturer();
    if (video && video->GetSafeHwnd() && capturer) {
        capturer->SetPreviewWindow(video, player->GetVideoRect());
        video->ShowWindow(SW_SHOW);
    }
}

// ---- The capture file ------------------------------------------------------------------------------

void CaptureWnd::SetCaptureFile(const std::string& path) {
    // Keeps the member, the settings and the disk space object on the same path. The object is not
    // created here: GetDiskSpace builds it from _capture_file when it is first asked for.
    _capture_file = path;
    if (Settings* settings = GetSettings()) {
        settings->SetCapturedVideoFile(path);
        settings->EnsureDiskSpeeds(path);
    }
    if (_disk_space)
        _disk_space->SetPath(path);
}

DiskSpace* CaptureWnd::GetDiskSpace() {
    if (!_disk_space)
        _disk_space = std::make_unique<DiskSpace>(_capture_file);
    return _disk_space.get();
}

int64_t CaptureWnd::QueryDriveDataRate() {
    Settings* settings = GetSettings();
    if (!settings)
        return 0;
    int32_t read = 0, write = 0;
    settings->GetDiskSpeeds(_capture_file, read, write);
    // Multiplied in 64 bits: a rate of 3000000 gives 3000000000, which is more than an int32_t
    // holds.
    return static_cast<int64_t>(Settings::GetUsableRate(read, write)) * 1000;
}

// Compares the rate the capture format needs with the rate measured for the drive, then looks for
// room, and tells the user which of the two failed. An empty file name stands for the current
// capture file. Without settings the measured rate is 0, and without a capturer the needed rate is
// 0.
bool CaptureWnd::CheckCaptureDrive(const std::string& drive, const std::string& file) {
    Capturer* capturer = GetCapturer();
    const int64_t required = capturer ? static_cast<int64_t>(capturer->GetCaptureDataRate()) : 0;
    int64_t available = 0;
    if (Settings* settings = GetSettings()) {
        int32_t read = 0, write = 0;
        settings->GetDiskSpeeds(drive, read, write);
        available = static_cast<int64_t>(Settings::GetUsableRate(read, write)) * 1000;
    }
    // The room of the drive being tested: a file chosen on another drive is tested before it
    // becomes the capture file.
    const DiskSpace chosen(file);
    const DiskSpace& space = file.empty() ? *GetDiskSpace() : chosen;
    const bool no_room = space.GetCaptureSecondsLeft(static_cast<double>(required)) == 0;
    // A full drive takes no test file, so its speed reads 0: it is full, not slow.
    if (available < required && !(available == 0 && no_room)) {
        AString text;
        // The figure shown is the needed rate plus a ninth, in thousands: 3600000 is shown as
        // 4000.
        text.FormatResource(ids::kCaptureDriveTooSlow, drive.c_str(),
                            static_cast<int>(required / 9 * 10 / 1000));
        ShowMessage(text, MB_OK | MB_ICONWARNING);
        return false;
    }
    if (no_room) {
        AString text;
        text.FormatResource(ids::kCaptureNoRoomOnDrive, DriveOf(file.empty() ? _capture_file : file).c_str());
        ShowMessage(text, MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

bool CaptureWnd::CanWriteInto(const std::string& folder) {
    return !DataRateDlg::ProbeTestFile(folder).empty();
}

// False means that the dialog was cancelled. True just says that it was confirmed, and the caller
// then refreshes the display; a file that was refused with a message also gives true and leaves
// the old capture file in place. An existing file has to be writable, while for a new one its
// folder is tried.
bool CaptureWnd::ChooseCaptureFile(CWnd* parent) {
    Capturer* capturer = GetCapturer();
    Settings* settings = GetSettings();
    AString proposal(NextCaptureFilePath(settings ? settings->GetCapturedVideoFile() : _capture_file));
    proposal.ChangeExtension("");
    std::string extension = capturer ? capturer->GetCaptureFileExtension() : Text(ids::kMovieFileExtension);
    const std::string filter = capturer ? capturer->GetCaptureFileFilter() : Text(ids::kAlbumVideoFilter);
    // The dialog gets the extension without its dot, so ".avi" goes in as "avi".
    if (!extension.empty() && extension.front() == '.')
        extension.erase(0, 1);
    TFileDialog dialog(FALSE, extension.c_str(), proposal.c_str(), OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST,
                       filter.c_str(), parent ? parent : this);
    dialog.m_title = Text(ids::kCaptureFileTitle);
    if (dialog.DoModal() != IDOK)
        return false;
    const std::string path = dialog.GetPathWithExtension();
    if (path.empty())
        return true;
    AString file(path);
    if (file.FileExists()) {
        if (::access(path.c_str(), W_OK) != 0) {
            AString text;
            text.FormatResource(ids::kCaptureFileReadOnly, path.c_str());
            ShowMessage(text, MB_OK | MB_ICONWARNING);
        } else {
            SetCaptureFile(path);
        }
        return true;
    }
    // The folder must take a file: a probe of a name no file has is made and removed again.
    AString folder(path);
    folder.GetDirectory();
    // An empty folder means a bare file name, which belongs to the current directory.
    if (CanWriteInto(folder.empty() ? std::string(".") : std::string(folder))) {
        SetCaptureFile(path);
    } else {
        AString text;
        text.FormatResource(ids::kCaptureFolderNotWritable, folder.c_str());
        ShowMessage(text, MB_OK | MB_ICONWARNING);
    }
    return true;
}

// ---- Starting and stopping ------------------------------------------------------------------------

bool CaptureWnd::BeginCapture() {
    // Checks the drive and the device, asks for file and length, then tests the name, the files in
    // use and the target drive. The old files of that name are deleted only after the last of
    // these, so a refusal costs the user nothing. True means that StartCapture was reached; a
    // device that fails to start is reported there and still gives true here.
    Capturer* capturer = GetCapturer();
    if (!capturer)
        return false;
    MovieFormat format;
    capturer->GetCaptureFormat(format);
    // A scale of 0 leaves the rate as it was instead of dividing by it. A rate of 30000 over a
    // scale of 1001 gives about 29.97 frames a second.
    if (format.GetVideoScale() > 0)
        Timecode::SetVideoRate(static_cast<double>(format.GetVideoRate()) / format.GetVideoScale());
    const std::string drive = DriveOf(_capture_file);
    if (!CheckCaptureDrive(drive))
        return false;
    capturer->StopLevelMeter();
    if (Player* player = GetPlayer())
        player->SetCaptureInfo(0, 0);
    BeginWaitCursor();
    // The device is taken before the user is asked, so the dialog does not open for a device that
    // cannot be used.
    if (!capturer->Activate(true)) {
        capturer->ShowConnectionHint();
        EndWaitCursor();
        return false;
    }
    EndWaitCursor();

    std::string path = _capture_file;
    int max_seconds = 0;
    // When set, _questions answers in place of the dialog. Both ways yield a path and a length in
    // seconds, and a length of 0 or less ends the attempt.
    if (_questions) {
        if (!_questions->AskCapture(*this, path, max_seconds))
            return false;
    } else {
        CaptureDlg dialog(this, _capture_file);
        if (dialog.DoModal() != IDOK)
            return false;
        path = dialog.GetPath();
        max_seconds = dialog.GetMaxSeconds();
    }
    if (max_seconds <= 0)
        return false;
    // The file is of the capture format's kind whatever it was called, and its name says so, as the
    // capture dialog names it: the album opens a file by its extension.
    if (const std::string extension = capturer->GetCaptureFileExtension();
        !extension.empty() && !EqualsIgnoringCase(ExtensionOf(path), extension))
        path += extension;
    if (CWnd* main = AfxGetMainWnd())
        main->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);

    // A name no folder takes, or a path the system does not open, is told as that, not as a device
    // that would not start.
    if (PathTooLong(path) || NameTooLong(path)) {
        AString text;
        text.FormatResource(ids::kCannotWriteFile, path.c_str(),
                            AString::LoadResourceString(PathTooLong(path) ? ids::kFileReasonPathTooLong
                                                                          : ids::kFileReasonNameTooLong)
                                .c_str());
        ShowMessage(text, MB_OK | MB_ICONWARNING);
        return false;
    }
    // The old file of that name is deleted before the capture: never a file the movie is made of,
    // whatever name it is given, nor one that another capture is writing.
    if (ReadsFile(Movie::GetCurrentClipList(), path, false)) {
        AString text;
        text.FormatResource(ids::kMakeOutputIsSource, std::string(FileNameOf(path)).c_str());
        ShowMessage(text, MB_OK | MB_ICONWARNING);
        return false;
    }
    if (IsHeldByAnother(path)) {
        AString text;
        text.FormatResource(ids::kCannotWriteFile, path.c_str(), AString::LoadResourceString(ids::kFileReasonAccessDenied).c_str());
        ShowMessage(text, MB_OK | MB_ICONWARNING);
        return false;
    }
    // A file on another drive is tested before anything of the old capture is deleted.
    if (DriveOf(path) != drive && !CheckCaptureDrive(DriveOf(path), path))
        return false;
    // From here on the old capture of that name is gone, so a new check that can refuse the
    // capture belongs above this line.
    AString(path).DeleteCaptureFiles();
    SetCaptureFile(path);
    _max_seconds = max_seconds;

    AString title(path);
    title.GetFileTitle();
    // Strips a closing number and one space before it, so that numbered captures share a tape
    // name: "Holiday 12" becomes "Holiday" and "tape2" becomes "tape". A title made of digits
    // alone, such as "2024", is kept, as nothing would be left of it.
    if (!title.empty() &&
        !std::all_of(title.begin(), title.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        size_t end = title.size();
        while (end > 0 && title[end - 1] >= '0' && title[end - 1] <= '9')
            --end;
        if (end < title.size() && end > 0 && title[end - 1] == ' ')
            --end;
        title.erase(end);
    }
    if (Settings* settings = GetSettings())
        settings->SetDefaultTapeName(title);
    StartCapture();
    return true;
}

bool CaptureWnd::InitializeForCapture() {
    // Hands the file to the capturer and the album and removes what an earlier capture of that
    // name left behind. False means that the album has no source tape to carry the flags.
    Capturer* capturer = GetCapturer();
    TapeAlbum* album = TapeAlbum::GetTapeAlbum();
    if (AString(_capture_file).FileExists()) {
        if (capturer)
            capturer->StopPreview();
        if (album) {
            // The album's tape gets a placeholder name in the same folder, with the same
            // extension, before the file it may refer to is removed.
            AString placeholder(_capture_file);
            placeholder.GetDirectory();
            AString extension(_capture_file);
            extension.GetExtension();
            album->SetTapeName(placeholder + "temp" + extension);
        }
        if (std::remove(_capture_file.c_str()) != 0)
            TracePrintf("CaptureWnd::DeleteFile failed '%s' %s\n", _capture_file.c_str(),
                        std::strerror(errno));
    }
    if (capturer) {
        capturer->SetCaptureFileName(_capture_file);
        capturer->SetMaxCaptureSeconds(_max_seconds);
        // The capturer has the last word on the name. Its answer is what the album, the scene list
        // and the end of the capture go by.
        _capture_file = capturer->GetCaptureFileName();
    }
    if (album) {
        album->BeginCapture(_capture_file, 0, 0);
        album->ClearTapeMark();
    }
    SourceTape* tape = album ? album->GetSourceTape() : nullptr;
    if (!tape)
        return false;
    Settings* settings = GetSettings();
    if (capturer)
        tape->SetFlags(SourceTape::kMjpeg, capturer->IsProxyMjpeg());
    if (settings && settings->GetVideoStandard() != 0)
        tape->SetFlags(SourceTape::kPalCapture, true);
    // A scene list left from an earlier capture of this name would not fit the new file.
    AString scenes(_capture_file);
    scenes.GetSceneFileName();
    std::remove(scenes.c_str());
    // A split request or stop reason from the last capture must not act on this one.
    _split_requested = false;
    _stop_reason.clear();
    return true;
}

void CaptureWnd::StartCapture() {
    // kStarting lasts until the capturer answers. UpdateCounters does nothing in this state, so a
    // refresh meanwhile does not read the device.
    _state = kStarting;
    SetBusy(true);
    Player* player = GetPlayer();
    if (player) {
        player->SetCaptureInfo(0, 0);
        player->ShowVideoWindow(true, false, nullptr);
    }
    InitializeForCapture();
    _dropped_baseline = 0;
    _frames_captured = 0;
    TracePrintf("CaptureWnd::StartCapture\n");
    Capturer* capturer = GetCapturer();
    if (capturer && capturer->StartCapture()) {
        // Set before the calls below, because UpdateCounters returns at once in any other state.
        _state = kCapturing;
        DisableScreenSaver();
        if (KestovaApp* app = GetApp()) {
            app->DisableSuspend(true);
            app->NotifyPowerWatch(true);
        }
        if (!_poll_timer && GetSafeHwnd())
            _poll_timer = SetTimer(kPollTimer, kPollMs);
        UpdateCounters();
        return;
    }
    ShowMessageBox(Text(ids::kCaptureCannotStart), Text(ids::kCaptureErrorCaption), MB_OK | MB_ICONERROR,
                   this);
    // A failed start goes back to the preview state, drops the album's capture and frees the rest
    // of the program. The poll timer and the hold on the system's sleep were not yet set, so there
    // is nothing to undo for them.
    _state = kPreviewing;
    if (TapeAlbum* album = TapeAlbum::GetTapeAlbum())
        album->AbortCapture();
    SetBusy(false);
}

void CaptureWnd::DisableScreenSaver() {
    // The system stays awake and its screen on while the capture runs.
    _keep_awake = std::make_unique<KeepAwake>("Capturing video");
    _saved_screen_saver = 1;
}

void CaptureWnd::RestoreScreenSaver() {
    if (_saved_screen_saver < 0)
        return;
    _keep_awake.reset();
    _saved_screen_saver = -1;
}

// Stops the device and leaves the window in kStopped; sleep, menus and album are put right later
// by OnCaptureEnded, which accepts that state. _stopping turns away a second call that comes in
// while the capturer is still stopping, and keeps the device timer from treating the device as
// lost meanwhile.
void CaptureWnd::StopCapture() {
    if (_state != kCapturing || _stopping)
        return;
    _stopping = true;
    TracePrintf("CaptureWnd::StopCapture\n");
    if (Capturer* capturer = GetCapturer())
        capturer->StopCapture();
    _stopping = false;
    _state = kStopped;
}

bool CaptureWnd::CanSplitScene() {
    Capturer* capturer = GetCapturer();
    return _state == kCapturing && capturer && capturer->CanSplitScene();
}

bool CaptureWnd::IsCaptureDone() {
    // A missing capturer counts as done, so that a capture cannot wait for a device that no longer
    // exists.
    Capturer* capturer = GetCapturer();
    // The engine tells the DV window at once; any other device's recording that stopped on its own
    // is seen here.
    return !capturer || capturer->IsCaptureTimeUp() || (!IsDvCaptureEngine() && FAILED(capturer->GetRecordingResult()));
}

// Goes from the special to the general: success gives an empty text, then come a recording that
// holds nothing and video of a kind the capture refuses. A full disk or a failed write is told as
// a write failure, and whatever is left is put down to the device.
std::string CaptureWnd::StopReasonFor(HRESULT result) {
    if (SUCCEEDED(result))
        return {};
    if (result == CAPTURE_E_NOTHING_RECORDED)
        return Text(ids::kCaptureNothingRecorded);
    if (IsCaptureVideoKindRefusal(result)) {
        AString text;
        text.FormatResource(ids::kCaptureVideoIsOfKind, DvKindName(DvVideoKind(VideoKindOfCaptureRefusal(result))));
        return text;
    }
    const bool refused = result == HRESULT_FROM_WIN32(ERROR_DISK_FULL) ||
                         result == HRESULT_FROM_WIN32(ERROR_WRITE_FAULT) || result == STG_E_MEDIUMFULL;
    return Text(refused ? ids::kCaptureStoppedByWriteFailure : ids::kCaptureStoppedByDevice);
}

std::string CaptureWnd::TakeStopReason() {
    // Reads and clears in one step, so a reason is told once and does not turn up after the next
    // capture.
    return std::exchange(_stop_reason, std::string());
}

// ---- While capturing -------------------------------------------------------------------------------

void CaptureWnd::UpdateCounters() {
    if (_state != kCapturing)
        return;
    Capturer* capturer = GetCapturer();
    int32_t frames = 0, dropped = 0;
    if (capturer)
        capturer->GetCaptureCounters(frames, dropped);
    // Drops counted before the first frame are not the recording's fault, so they become the
    // baseline. With a baseline of 3, a later count of 5 leaves 2, and one more is taken off
    // below, so 1 is shown. A difference of 0 stays 0.
    if (frames == 0 && dropped > 0)
        _dropped_baseline = dropped;
    dropped -= _dropped_baseline;
    if (dropped > 0)
        --dropped;
    _frames_captured = frames;
    _captured_shown = frames;
    _dropped_shown = dropped;
    if (Player* player = GetPlayer())
        player->SetCaptureInfo(Timecode(frames), dropped);
    CollectSceneThumbnails();
}

void CaptureWnd::CollectSceneThumbnails() {
    Capturer* capturer = GetCapturer();
    if (!capturer)
        return;
    // The command just sets the flag, and the split is made here at the next counter update.
    // Clearing it first means that one request gives one split.
    if (_split_requested) {
        _split_requested = false;
        capturer->SplitScene();
    }
    TapeAlbum* album = TapeAlbum::GetTapeAlbum();
    Settings* settings = GetSettings();
    // Runs until the capturer has no further scene, so scenes that gathered between two timer
    // ticks are collected together.
    while (true) {
        RefPtr<Dib> thumbnail = new Dib();
        int32_t start = 0;
        if (!capturer->GetNextSceneFrame(thumbnail.Get(), start))
            break;
        if (!_decoder)
            _decoder = std::make_unique<DibDecoder>();
        // Pictures with code 0 or 3 go on as they are; others are decoded into a 24-bit picture.
        // If opening, creating or decoding fails, the undecoded picture is kept and still goes to
        // the album, so the scene itself is not lost.
        if (const DWORD code = thumbnail->Compression(); code != 0 && code != 3) {
            ::Sleep(10);
            RefPtr<Dib> decoded = new Dib();
            if (_decoder->Open(code, 2) && decoded->Create(thumbnail->Width(), thumbnail->Height(), 24) &&
                _decoder->Decompress(decoded.Get(), thumbnail.Get()))
                thumbnail = decoded;
        }
        if (!IsDvCaptureEngine() && settings)
            thumbnail->SetAspectRatio(settings->GetCaptureAspectRatio(), true);
        if (album)
            album->AddCapturedScene(thumbnail.Get(), static_cast<uint32_t>(Timecode(start).GetSamples()));
    }
}

// ---- Ending ----------------------------------------------------------------------------------------

LRESULT CaptureWnd::OnCaptureEnded() {
    // Finishes a capture from either of two states. One that is still running is stopped here and
    // its reason told; one already in kStopped goes straight to the clean-up. In any other state
    // the message is a leftover and does nothing.
    if (_state == kCapturing) {
        StopCapture();
        // Whatever the device, the user learns why a capture ended early or holds nothing; a
        // capture that kept nothing, or whose device sent video of a kind it cannot take, is told
        // so, whatever else stopped it.
        if (Capturer* capturer = GetCapturer()) {
            const HRESULT result = capturer->GetRecordingResult();
            if (_stop_reason.empty() || result == CAPTURE_E_NOTHING_RECORDED || IsCaptureVideoKindRefusal(result))
                SetStopReason(StopReasonFor(result));
        }
        const std::string reason = TakeStopReason();
        if (!reason.empty())
            ShowMessage(reason, MB_OK);
    }
    // Tested after the message box above: if a second ending message was handled while the box was
    // open, the state has moved on and the clean-up does not run twice.
    if (_state != kStopped)
        return 0;
    _state = kPrepared;
    SetBusy(false);
    RestoreScreenSaver();
    if (KestovaApp* app = GetApp()) {
        app->DisableSuspend(false);
        app->NotifyPowerWatch(false);
    }
    Capturer* capturer = GetCapturer();
    TapeAlbum* album = TapeAlbum::GetTapeAlbum();
    // For such a capturer the album also learns where on the tape the recording began. The start
    // is converted first if the tape counts in drop-frame.
    if (capturer && capturer->IsProxyMjpeg()) {
        int32_t start = 0;
        capturer->GetStartTimecode(start);
        SourceTape* tape = album ? album->GetSourceTape() : nullptr;
        if (tape && tape->TestFlags(SourceTape::kDropFrame))
            start = Timecode(start).FromDropFrame();
        if (album)
            album->SetCaptureStart(Timecode(start));
    }
    if (capturer)
        _capture_file = capturer->GetCaptureFileName();
    if (Player* player = GetPlayer())
        player->ShowVideoWindow(false, false, nullptr);
    if (capturer && capturer->AddsCapturedFileToAlbum() && album &&
        AString(_capture_file).CountCaptureFiles() == 0) {
        // A capture that kept no file leaves nothing under its name: no scene list beside a file
        // that was never made.
        album->AbortCapture();
    } else if (capturer && capturer->AddsCapturedFileToAlbum() && album) {
        // The scenes found while capturing are kept; the file then opens with them.
        int32_t frames = _frames_captured, dropped = 0;
        // The device's final count replaces the one from the last timer tick, unless the reading
        // fails or gives 0 frames.
        if (capturer->GetCaptureCounters(frames, dropped) && frames > 0)
            _frames_captured = frames;
        album->EndCapture(Timecode(_frames_captured), _capture_file);
        album->OpenFile(_capture_file);
        const int count = AString(_capture_file).CountCaptureFiles();
        if (count > 1) {
            AString text;
            text.FormatResource(ids::kCaptureSplitIntoFiles, count);
            ShowMessageBox(text, Text(ids::kAppTitle), MB_OK | MB_ICONINFORMATION, this);
        }
    }
    // Moves on to the next name, so that the following capture does not propose the file just
    // made.
    _capture_file = NextCaptureFilePath(_capture_file);
    if (_device_allocated)
        StartPreview();
    if (capturer)
        capturer->DeleteTemporaryFile();
    return 0;
}

LRESULT CaptureWnd::OnEngineNotification(WPARAM wparam, LPARAM lparam) {
    // Serves the DV engine alone. A nonzero lparam during a capture ends it, with the reason set
    // first so that OnCaptureEnded finds it. Otherwise wparam says whether the picture is wide,
    // and the preview is fitted to it.
    if (!IsDvCaptureEngine())
        return 0;
    if (lparam != 0 && _state == kCapturing) {
        SetStopReason(Text(lparam == Capturer::kEngineWriteRefused ? ids::kCaptureStoppedByWriteFailure
                                                                   : ids::kCaptureStoppedByDevice));
        OnCaptureEnded();
        return 0;
    }
    UpdatePreviewWindow(wparam != 0);
    return 0;
}

// ---- Messages --------------------------------------------------------------------------------------

void CaptureWnd::OnTimer(UINT_PTR id) {
    if (g_in_timer)
        return;
    g_in_timer = true;
    {
        std::lock_guard guard(_lock);
        HandleTimer(id);
    }
    g_in_timer = false;
}

void CaptureWnd::HandleTimer(UINT_PTR id) {
    switch (id) {
        case kPollTimer:
            // Posted rather than called, so that the ending with its message boxes runs after this
            // handler has returned and given up the lock and g_in_timer. Later ticks may post
            // again; OnCaptureEnded ignores those once the state has moved on.
            if (IsCaptureDone())
                PostMessage(kCaptureEndedMessage, 0, 0);
            UpdateCounters();
            break;
        case kRefreshTimer:
            // While a capture runs or has just stopped, each tick refreshes the display and notes
            // that one more refresh is owed. The first tick after that pays it, so the display
            // shows the final state, and further ticks do nothing.
            if (_state == kCapturing || _state == kStopped) {
                _refresh_pending = true;
                UpdateDisplay();
                UpdateCounters();
            } else if (_refresh_pending) {
                UpdateDisplay();
                _refresh_pending = false;
            }
            break;
        case kLevelTimer:
            UpdateLevels();
            if (CWnd* main = AfxGetMainWnd(); main && ::GetActiveWindow() != main->m_hWnd)
                OnBackground();
            break;
        case kDeviceTimer: {
            Capturer* capturer = GetCapturer();
            if (!capturer || !capturer->IsDvDevice())
                break;
            const bool present = capturer->IsDeviceAvailable();
            // A device that turns up later is taken here, and StartMonitoring then begins the
            // preview if that worked. A failed attempt leaves _device_allocated false, so the next
            // tick tries again.
            if (present && !_device_allocated) {
                _device_allocated = capturer->Activate(true);
                StartMonitoring();
                if (_device_allocated) {
                    TracePrintf("CaptureWnd: Capture Device allocated\n");
                    CloseOpenMessageBox();
                }
            } else if (!present && _device_allocated && !_stopping) {
                TracePrintf("CaptureWnd: Capture Device Offline\n");
                // A capture that was running ends with what it had, and the user is told why.
                if (_state == kCapturing && _stop_reason.empty())
                    SetStopReason(Text(ids::kCaptureStoppedByDevice));
                capturer->Activate(false);
                _device_allocated = false;
            }
            break;
        }
        default:
            break;
    }
}

LRESULT CaptureWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kCaptureEndedMessage)
        return OnCaptureEnded();
    if (message == kEngineMessage)
        return OnEngineNotification(wparam, lparam);
    return SkinnedWnd::WindowProc(message, wparam, lparam);
}

// ---- Reaching the window -------------------------------------------------------------------------

namespace {

// Asks with false, so that a mere question about the capture does not create the window.
CaptureWnd* ExistingCaptureWindow() {
    KestovaApp* app = GetApp();
    KestovaView* view = app ? app->GetMainView() : nullptr;
    return view ? view->GetCaptureWnd(false) : nullptr;
}

CaptureWindowLink* ViewCaptureWindow(bool create) {
    KestovaApp* app = GetApp();
    KestovaView* view = app ? app->GetMainView() : nullptr;
    return view ? view->GetCaptureWnd(create) : nullptr;
}

}  // namespace

void InstallCaptureWindow() {
    // The function is passed, not its result, so the main view does not have to exist yet.
    SetCaptureWindowGetter(&ViewCaptureWindow);
}

// Sets the reason first, then posts the ending, so OnCaptureEnded can tell the user why. True
// means that the message was posted; the recording itself ends later, when the window handles it.
bool StopCaptureForSuspend() {
    CaptureWnd* window = ExistingCaptureWindow();
    if (!window || window->GetState() != CaptureWnd::kCapturing || !window->GetSafeHwnd())
        return false;
    window->SetStopReason(Text(ids::kCaptureStoppedBySuspend));
    window->PostMessage(CaptureWnd::kCaptureEndedMessage, 0, 0);
    return true;
}

bool IsCaptureWindowCapturing() {
    CaptureWnd* window = ExistingCaptureWindow();
    return window && window->GetState() == CaptureWnd::kCapturing;
}

bool SendCommandToCaptureWindow(UINT command) {
    CaptureWnd* window = ExistingCaptureWindow();
    if (!window || !window->GetSafeHwnd())
        return false;
    // SendMessage returns after the window has handled the command. The true that follows says
    // that it was delivered, not that the command could do anything.
    window->SendMessage(WM_COMMAND, command, 0);
    return true;
}

bool CloseCaptureWindow() {
    CaptureWnd* window = ExistingCaptureWindow();
    if (!window)
        return false;
    // Deactivate also stops a capture, but not while the program is shutting down, so it is
    // stopped here first.
    window->StopCapture();
    window->Deactivate(true);
    return true;
}

std::string CaptureWnd::ToolTipText(HWND control) {
    Settings* settings = GetSettings();
    if (settings && !settings->GetToolTips())
        return {};
    // As in the two panels, the control's id is also the id of its tip text.
    return Text(static_cast<UINT>(::GetDlgCtrlID(control)));
}

}  // namespace fw
