/*
 * Measures how fast a drive reads and writes while a modal dialog waits. DoModal halts a running
 * preview and the background work, OnInitDialog starts a worker that runs RunTest, and a repeating
 * timer on the UI thread polls _done. The worker fills in the speeds, rate and state before it
 * sets _done, and the timer handler looks at them only after seeing it set, so that flag is what
 * hands the plain int members from one thread to the other. The dialog then either ends with the
 * state as its result or shows the composed text and waits for OK.
 */
#include "app/shell/capture/data_rate_dlg.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "app/capture/capture_machine.h"
#include "app/capture/capture_manager.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/foundation/trace_log.h"
#include "app/shell/kestova_app.h"
#include "app/uikit/fonts.h"
#include "components/spindra2/disk_test.h"
#include "platform/object/module.h"
#include "platform/system/paths.h"
#include "platform/system/volume.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

// The disk test library's entry points; a missing one behaves as if it answered 0.
struct DiskTestLibrary {
    HMODULE module = nullptr;
    spindra2::IntFunction read_speed = nullptr;
    spindra2::IntFunction write_speed = nullptr;
    spindra2::IntFunction free_kbytes = nullptr;
    spindra2::TestDriveFunction test_drive = nullptr;
    spindra2::DrivePathFunction drive_path = nullptr;
    spindra2::BoolFunction select_first = nullptr;
    spindra2::BoolFunction select_next = nullptr;

    // Fails only when the module itself cannot be loaded. A missing export leaves its pointer null
    // and Load still succeeds, which is why the wrappers below test each pointer before the call.
    bool Load() {
        module = LoadLibraryA(spindra2::kModuleName);
        if (!module)
            return false;
        // The names are in stdcall decoration, where the number after @ is the size of the
        // arguments in bytes: _TestDrive@16 takes four 4-byte arguments. A changed signature
        // therefore needs a changed name here too.
        read_speed = reinterpret_cast<spindra2::IntFunction>(GetProcAddress(module, "_ReadSpeed@0"));
        write_speed = reinterpret_cast<spindra2::IntFunction>(GetProcAddress(module, "_WriteSpeed@0"));
        free_kbytes = reinterpret_cast<spindra2::IntFunction>(GetProcAddress(module, "_FreekBytes@0"));
        test_drive = reinterpret_cast<spindra2::TestDriveFunction>(GetProcAddress(module, "_TestDrive@16"));
        drive_path = reinterpret_cast<spindra2::DrivePathFunction>(GetProcAddress(module, "_DrivePath@8"));
        select_first =
            reinterpret_cast<spindra2::BoolFunction>(GetProcAddress(module, "_SelectFirstDrive@0"));
        select_next = reinterpret_cast<spindra2::BoolFunction>(GetProcAddress(module, "_SelectNextDrive@0"));
        return true;
    }
    // The function pointers keep their old values, so no wrapper may be called after this until
    // Load has run again.
    void Unload() {
        if (module)
            FreeLibrary(module);
        module = nullptr;
    }
    int ReadSpeed() const { return read_speed ? read_speed() : 0; }
    int WriteSpeed() const { return write_speed ? write_speed() : 0; }
    int FreeKBytes() const { return free_kbytes ? free_kbytes() : 0; }
    bool SelectFirst() const { return select_first && select_first(); }
    bool SelectNext() const { return select_next && select_next(); }
    std::string DrivePath() const {
        // A drive is named by its mount point here, longer than a letter and a colon.
        char buffer[4096] = {};
        // Without this entry point the zeroed buffer gives an empty string. That matches no drive
        // in RunTest, because the constructor never leaves _drive empty.
        if (drive_path)
            drive_path(buffer, sizeof buffer);
        return buffer;
    }
};

std::string RootDrive() {
    const std::string mount = MountPointOf("/");
    return mount.empty() ? std::string("/") : mount;
}

}  // namespace

DataRateDlg::DataRateDlg(CWnd* parent, const std::string& drive, bool show_result)
    : TDialog(kTemplate, parent), _drive(drive.empty() ? RootDrive() : drive), _show_result(show_result) {}

DataRateDlg::~DataRateDlg() {
    // The worker's lambda holds this, so the thread has to end before the members it writes are
    // destroyed.
    _worker.Join();
}

INT_PTR DataRateDlg::DoModal() {
    Capturer* capturer = GetCurrentCapturer(false);
    // Remembered so that a preview that was not running beforehand is not started afterwards.
    const bool preview_stopped = capturer && capturer->IsPreviewing();
    if (preview_stopped)
        capturer->StopPreview();
    KestovaApp* app = GetApp();
    if (app)
        app->SuspendBackgroundWork();
    const INT_PTR result = TDialog::DoModal();
    // The timer handler normally has joined already. Joining again here makes sure that the
    // measurement is over before the preview and the background work resume, however the dialog
    // was closed.
    _worker.Join();
    if (preview_stopped)
        capturer->StartPreview();
    if (app)
        app->ResumeBackgroundWork();
    return result;
}

void DataRateDlg::DoDataExchange(CDataExchange* dx) {
    TDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, _ok);
}

bool DataRateDlg::InitializeSkin() {
    if (!LoadSkin(kDialogSkin)) {
        TracePrintf("TDialog::InitializeSkin - Failed to load skin\n");
        return false;
    }
    TDialog::InitializeSkin();
    _ok.AttachSkin(_skin, 0xFF1400, 1, &GetBackgroundDib(), 1);
    // Stays hidden until OnTimer has a result to confirm.
    _ok.ShowWindow(SW_HIDE);
    FreeSkin();
    return true;
}

BOOL DataRateDlg::OnInitDialog() {
    TDialog::OnInitDialog();
    InitializeSkin();
    AString text;
    text.FormatResource(ids::kDataRateMeasuring, _drive.c_str());
    // The template's control only supplies the position. Its rectangle comes in screen coordinates
    // and must be converted, as the text that replaces it is created as a child of this dialog.
    if (CWnd* place = GetDlgItem(kResultLabel)) {
        RECT rect{};
        place->GetWindowRect(&rect);
        ScreenToClient(&rect);
        place->ShowWindow(SW_HIDE);
        if (_result_text.CreateAtRect(text, this, rect)) {
            if (Fonts* fonts = GetFonts())
                _result_text.SetTextFont(fonts->GetDialogFont());
            _result_text.ShowWindow(SW_SHOW);
        }
    }
    // The test run at start-up stays out of sight.
    if (CaptureMachine::IsApplicationInitializing())
        SetWindowPos(nullptr, -1000, -1000, 20, 20, SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    // Read before the worker starts, so RunTest finds the folder ready and does not touch the
    // settings from its own thread.
    if (Settings* settings = GetSettings())
        _user_data_folder = settings->GetUserDataFolder();
    // Cleared before the start and set as the worker's last step; set any earlier, it would let
    // the timer read half-written results.
    _done = false;
    _worker.Start("Drive speed", [this](Thread&) -> DWORD {
        RunTest();
        _done = true;
        return 0;
    });
    _timer_id = SetTimer(kTimer, kTimerMs);
    return TRUE;
}

std::string DataRateDlg::ProbeTestFile(const std::string& folder) {
    const std::string path = MakeTemporaryFile(kTestFilePrefix, {}, folder);
    // An empty answer makes RunTest go on to the user data folder.
    if (path.empty())
        return {};
    ::unlink(path.c_str());
    return path;
}

void DataRateDlg::RunTest() {
    // Each way out that does not measure keeps this state: no library, an optical drive, or a
    // drive the library does not list.
    _state = kNotMeasured;
    _rate = 0;
    DiskTestLibrary library;
    if (library.Load()) {
        const std::optional<VolumeInfo> volume = GetVolumeInfo(_drive);
        // A volume that cannot be queried still counts as testable; only one known to be optical
        // is turned away.
        bool testable = !volume || volume->type != DriveType::kOptical;
        if (testable) {
            bool found = false;
            // The step expression does not call SelectNext once the drive is found. This matters
            // because the speed and free space calls take no drive argument and work on the
            // library's current selection.
            for (bool more = library.SelectFirst(); more && !found;
                 more = found ? false : library.SelectNext())
                found = library.DrivePath() == _drive;
            testable = found;
        }
        if (testable) {
            // The test file gets a name no file has, so no file of the user's is ever replaced.
            std::string file = ProbeTestFile(_drive);
            if (file.empty() && !_user_data_folder.empty())
                file = ProbeTestFile(_user_data_folder);
            if (!file.empty() && library.test_drive) {
                // The comparison is strict: 100001 gives a size of 100000, while exactly 100000
                // gives 0, as does a missing free space entry point.
                const int size = library.FreeKBytes() > 100000 ? 100000 : 0;
                library.test_drive(file.c_str(), size, 0, 0);
            }
            _read_speed = library.ReadSpeed();
            _write_speed = library.WriteSpeed();
            // Multiplying before dividing keeps the precision: a slower speed of 45 gives 405 / 10
            // = 40, where dividing first would give 36.
            _rate = std::min(_read_speed, _write_speed) * 9 / 10;
            _state = kMeasured;
        }
        library.Unload();
    }
}

void DataRateDlg::ComposeResult() {
    const std::string gap = "\n\n";
    // These strings become the start of a format string. Together with the verdict they must take
    // the read speed, the write speed and a third value in that order, and the third is text (the
    // drive) for DV but a number (the rate) otherwise, so the string resources have to agree with
    // the branch that uses them.
    const std::string head = AString::LoadResourceString(ids::kDataRateReadSpeed) + gap +
                             AString::LoadResourceString(ids::kDataRateWriteSpeed) + gap;
    AString text;
    Capturer* capturer = GetCurrentCapturer(false);
    if (capturer && capturer->IsDvDevice()) {
        // Brings the capturer's rate to the thousands that _rate is held in: 3600000 becomes 3600.
        // A drive with a rate of exactly 3600 then passes, since only a lower one is too slow.
        const int needed = static_cast<int>(capturer->GetCaptureDataRate() * 0.001);
        const UINT verdict = _rate < needed ? ids::kDataRateTooSlowForDv : ids::kDataRateFastEnoughForDv;
        text.Format((head + AString::LoadResourceString(verdict)).c_str(), _read_speed, _write_speed,
                    _drive.c_str());
    } else {
        text.Format((head + AString::LoadResourceString(ids::kDataRateUsable)).c_str(), _read_speed,
                    _write_speed, _rate);
    }
    _result = text;
}

void DataRateDlg::OnTimer(UINT_PTR id) {
    if (id != kTimer) {
        TDialog::OnTimer(id);
        return;
    }
    if (!CaptureMachine::IsApplicationInitializing() && !IsWindowVisible())
        ShowWindow(SW_SHOW);
    if (!_done)
        return;
    // Stopped first so that no further tick can finish the dialog a second time. The join is
    // short, because setting _done is the last thing the worker does.
    KillTimer(kTimer);
    _timer_id = 0;
    _worker.Join();
    // A failed test closes the dialog even when a result was asked for, and the caller learns of
    // it from DoModal's return value.
    if (_state == kNotMeasured || !_show_result) {
        EndDialog(_state);
        return;
    }
    ComposeResult();
    _shown_result = true;
    if (_result_text.GetSafeHwnd()) {
        _result_text.SetWindowText(_result);
        _result_text.Invalidate(FALSE);
    }
    _ok.ShowWindow(SW_SHOW);
}

void DataRateDlg::OnOK() {
    // Enter can send IDOK while the button is still hidden, so the dialog closes here only once
    // the result is on display.
    if (_state == kMeasured && _shown_result)
        EndDialog(kMeasured);
}

void RunSilentDataRateTest(const std::string& drive) {
    DataRateDlg dialog(nullptr, drive, false);
    dialog.DoModal();
}

void InstallSilentDataRateTest() {
    Settings::SetDriveSpeedTest(&RunSilentDataRateTest);
}

}  // namespace fw
