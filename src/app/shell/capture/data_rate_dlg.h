#pragma once

#include <atomic>
#include <string>

#include "app/uikit/dib_button.h"
#include "app/uikit/skinned_dialog.h"
#include "app/uikit/x_static.h"
#include "platform/system/thread.h"
#include "resources/dialog_ids.h"

namespace fw {

// The drive speed test: measures how fast a drive writes and reads with the disk test library,
// which records both speeds where the settings read them, and shows the result when asked to. It
// cannot be cancelled; a silent test ends by itself, a shown one when the user presses OK.
//
// The worker thread only measures. What the dialog shows is set on the UI thread by the timer once
// the worker is done.
class DataRateDlg : public TDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogDataRate, kResultLabel = 2171;
    static constexpr UINT_PTR kTimer = 1;
    static constexpr UINT kTimerMs = 100;
    // The test's results: measured, or not (no library, a drive it cannot test).
    static constexpr int kMeasured = 1, kNotMeasured = 2;
    static constexpr const char* kTestFilePrefix = "Testfile-";

    // An empty drive tests the one of the root folder.
    DataRateDlg(CWnd* parent, const std::string& drive, bool show_result);
    ~DataRateDlg() override;

    // Stops the current capturer's preview and the background work while it runs; the dialog's
    // result is its state.
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    bool InitializeSkin() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override {}
    void OnTimer(UINT_PTR id) override;

    const std::string& GetDrive() const { return _drive; }
    int GetState() const { return _state; }
    int GetReadSpeed() const { return _read_speed; }
    int GetWriteSpeed() const { return _write_speed; }
    // min(read, write) * 9 / 10, kilobytes per second; 0 before a test.
    int GetRate() const { return _rate; }
    const std::string& GetResultText() const { return _result; }

    // The measuring itself, as the worker runs it.
    void RunTest();
    // The text of a shown result, from the measured speeds.
    void ComposeResult();
    // A test file name in `folder` that names no file there, proved writable by creating and
    // removing it; "" when the folder cannot be written.
    static std::string ProbeTestFile(const std::string& folder);

private:
    DibButton _ok;
    XStatic _result_text;
    std::string _drive;
    std::atomic<int> _state{kNotMeasured};
    int _read_speed = 0;
    int _write_speed = 0;
    int _rate = 0;
    bool _show_result;
    UINT_PTR _timer_id = 0;
    std::atomic<bool> _done{false};
    bool _shown_result = false;
    std::string _result;
    // Where the test file goes when the drive's root folder cannot be written.
    std::string _user_data_folder;
    Thread _worker;
};

// Runs the silent test for a drive that has no stored speed; the settings call it.
void RunSilentDataRateTest(const std::string& drive);
// Makes the settings measure an unknown drive through the test above.
void InstallSilentDataRateTest();

}  // namespace fw
