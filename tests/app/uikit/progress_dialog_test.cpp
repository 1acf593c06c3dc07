#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "app/uikit/progress_dialog.h"
#include "app/uikit/message_box.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_test.h"

namespace fw {
namespace {

// A job that works until it is told to stop, or fails at once when asked to.
class Job : public ProgressDlgCallback {
public:
    explicit Job(bool fail = false, bool finish_at_once = false) : _fail(fail), _finish(finish_at_once) {}
    void Run(ProgressDlg* dialog) override {
        dialog->SetRange(0, 100);
        dialog->SetProgress(40);
        if (_fail) {
            dialog->SetWindowText("The disc could not be read.");
            dialog->PostMessage(MSG_PROGRESS_DONE, 1, 0);
            return;
        }
        while (!_finish && !release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ran_on_worker = !IsUiThread();
        dialog->PostMessage(MSG_PROGRESS_DONE, 0, 0);
    }
    void Cancel(ProgressDlg*) override { ++cancels; }
    std::atomic<int> cancels{0};
    std::atomic<bool> release{false};
    std::atomic<bool> ran_on_worker{false};

private:
    bool _fail, _finish;
};

class ProgressDlgTest : public testing::Test {
protected:
    void SetUp() override {
        test::StartTestUi();
        _modules.SetScreenSizeForTest(SIZE{1024, 768});
        ASSERT_TRUE(_modules.Load());
        GetSkinCache()->Flush();
    }
    ResourceModules _modules;
};

TEST_F(ProgressDlgTest, EscapeAsksTheJobToStopAndTheDialogWaitsForItsEnd) {
    Job job;
    ProgressDlg dialog("Finding scenes", "Looking for scene changes", &job, nullptr);
    bool open_after_cancels = false;
    int cancels_seen = 0;
    test::Script({[] { input::Key(VK_ESCAPE); },
                  [] { input::Key(VK_ESCAPE); },
                  [&] {
                      open_after_cancels = dialog.m_hWnd && ::IsWindowVisible(dialog.m_hWnd);
                      cancels_seen = job.cancels;
                      // The worker reports its position when it gets to it; the presses may come first.
                      EXPECT_TRUE(test::PumpUntil(
                          [&] { return dialog.SendDlgItemMessage(ProgressDlg::kBarControl, PBM_GETPOS) == 40; }, 20000))
                          << "the job's position never reached the bar";
                      EXPECT_EQ(dialog.GetDlgItemText(ProgressDlg::kTextControl), "Looking for scene changes");
                      job.release = true;
                  }});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(open_after_cancels);
    EXPECT_EQ(cancels_seen, 2) << "one cancel for each press";
    EXPECT_TRUE(job.ran_on_worker);
    EXPECT_FALSE(dialog.GetFailed());
}

TEST_F(ProgressDlgTest, AJobThatFinishesAtOnceClosesTheDialog) {
    Job job(false, true);
    ProgressDlg dialog("Working", "", &job, nullptr);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(job.cancels, 0);
}

// A failure is told in a message box with the job's text; closing the box closes the dialog too,
// with no second answer asked.
TEST_F(ProgressDlgTest, AFailureIsToldInABoxAndTheDialogThenCloses) {
    Job job(true);
    ProgressDlg dialog("Importing", "Reading the disc", &job, nullptr);
    std::string caption;
    bool box = false;
    test::WhenReady([] { return GetOpenMessageBox() != nullptr; },
                    [&](bool open) {
                        caption = dialog.GetWindowText();
                        box = open;
                        input::Key(VK_ESCAPE);
                    },
                    2000);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(box);
    EXPECT_EQ(caption, "The disc could not be read.");
    EXPECT_TRUE(dialog.GetFailed());
    EXPECT_EQ(job.cancels, 0) << "a failed job is not asked to stop";
}

// Told to keep a failure to itself, the dialog still ends as a cancel, with no box.
TEST_F(ProgressDlgTest, AFailureNotToBeToldEndsTheDialogWithNoBox) {
    Job job(true);
    ProgressDlg dialog("Importing", "Reading the disc", &job, nullptr);
    dialog.SetTellsFailure(false);
    int boxes = 0;
    SetMessageBoxAnswerer([&](const MessageBoxRequest&) -> std::optional<int> {
        ++boxes;
        return IDOK;
    });
    const INT_PTR result = dialog.DoModal();
    SetMessageBoxAnswerer({});
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(boxes, 0);
    EXPECT_TRUE(dialog.GetFailed());
    EXPECT_EQ(job.cancels, 0);
}

}  // namespace
}  // namespace fw
