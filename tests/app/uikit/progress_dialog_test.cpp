#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/uikit/progress_dialog.h"
#include "app/uikit/message_box.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_test.h"
#include "support/display_test.h"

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

// A failure is told in a message box with the job's text over the dialog, which stays open below
// it and takes no click meanwhile; answering the box ends DoModal, with no second answer asked.
TEST_F(ProgressDlgTest, AFailureIsToldInABoxOverTheDialogItKeepsDisabled) {
    Job job(true);
    ProgressDlg dialog("Importing", "Reading the disc", &job, nullptr);
    std::string told;
    HWND owner = nullptr, dialog_window = nullptr;
    bool box = false, dialog_shown = false, dialog_enabled = true;
    test::WhenReady([] { return GetOpenMessageBox() != nullptr; },
                    [&](bool open) {
                        box = open;
                        dialog_window = dialog.m_hWnd;
                        dialog_shown = dialog_window && ::IsWindowVisible(dialog_window);
                        dialog_enabled = dialog_window && ::IsWindowEnabled(dialog_window);
                        if (open) {
                            owner = ::GetWindow(GetOpenMessageBox(), GW_OWNER);
                            told = CWnd::FromHandle(GetOpenMessageBox())->GetDlgItemText(TMessageBox::kMessageId);
                        }
                        input::Key(VK_ESCAPE);
                    },
                    2000);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(box);
    EXPECT_TRUE(dialog_shown) << "the dialog closed before its failure was told";
    EXPECT_EQ(owner, dialog_window) << "the box does not belong to the dialog";
    EXPECT_FALSE(dialog_enabled) << "the dialog takes clicks while its box is open";
    EXPECT_EQ(told, "The disc could not be read.");
    EXPECT_TRUE(dialog.GetFailed());
    EXPECT_EQ(job.cancels, 0) << "a failed job is not asked to stop";
    EXPECT_EQ(GetOpenMessageBox(), nullptr);
}

// A box that the work asks for while the dialog runs, with no window of its own, belongs to the
// dialog and takes the keys, whether it opens before or after the dialog's raise; once it is
// answered the work goes on to its end. A failure reported twice is told once.
TEST_F(ProgressDlgTest, ABoxTheWorkOpensBelongsToTheDialogAndIsAnswered) {
    for (const int delay_ms : {0, 400}) {
        SCOPED_TRACE(delay_ms);
        class Asking : public ProgressDlgCallback {
        public:
            explicit Asking(int delay) : _delay(delay) {}
            void Run(ProgressDlg* dialog) override {
                std::this_thread::sleep_for(std::chrono::milliseconds(_delay));
                answer = ShowMessageBox("The disk is full. Go on?", "Capture", MB_OKCANCEL | MB_ICONEXCLAMATION);
                dialog->PostMessage(MSG_PROGRESS_DONE, 0, 0);
                dialog->PostMessage(MSG_PROGRESS_DONE, 1, 0);
            }
            std::atomic<int> answer{0};

        private:
            int _delay;
        } job(delay_ms);
        ProgressDlg dialog("Capturing", "Writing the capture", &job, nullptr);
        HWND owner = nullptr, dialog_window = nullptr;
        bool dialog_enabled = true;
        test::WhenReady([] { return GetOpenMessageBox() != nullptr; },
                        [&](bool open) {
                            if (open) owner = ::GetWindow(GetOpenMessageBox(), GW_OWNER);
                            dialog_window = dialog.m_hWnd;
                            dialog_enabled = dialog_window && ::IsWindowEnabled(dialog_window);
                            input::Key(VK_RETURN);
                        },
                        5000);
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(job.answer, IDOK) << "Return did not answer the box";
        EXPECT_NE(owner, nullptr);
        EXPECT_EQ(owner, dialog_window) << "the box stands on a window the dialog keeps disabled";
        EXPECT_FALSE(dialog_enabled) << "the dialog takes clicks while its box is open";
        EXPECT_FALSE(dialog.GetFailed());
        EXPECT_EQ(GetOpenMessageBox(), nullptr);
    }
}

// On a display: the box that tells a failure at once, before the dialog's raise a moment after it
// opened, still stands above everything once that moment is over, and is answered with Return,
// with Escape and with a click on its OK; the dialog then ends.
FW_DISPLAY_TEST_F(ProgressDlgTest, OnTheDisplayTheFailureBoxIsAnsweredWithKeysAndTheMouse) {
    if (!test::DisplayReady()) GTEST_SKIP() << "needs a display and xdotool";
    for (const std::string answer : {"key Return", "key Escape", "click"}) {
        SCOPED_TRACE(answer);
        Job job(true);
        ProgressDlg dialog("Finding scenes", "Looking for scene changes", &job, nullptr);
        std::thread user;
        std::atomic<bool> stuck{false}, typed{false}, answered{false}, checked{false};
        test::WhenReady([] { return GetOpenMessageBox() != nullptr; },
                        [&](bool open) {
                            ASSERT_TRUE(open);
                            RECT ok{};
                            ::GetWindowRect(::GetDlgItem(GetOpenMessageBox(), IDOK), &ok);
                            const std::string point = "mousemove " + std::to_string((ok.left + ok.right) / 2) + " " +
                                                      std::to_string((ok.top + ok.bottom) / 2);
                            // Well past the dialog's raise.
                            const std::vector<std::string> steps =
                                answer == "click" ? std::vector<std::string>{"sleep 0.8", point, "sleep 0.2", "click 1"}
                                                  : std::vector<std::string>{"sleep 0.8", answer};
                            // The answer is given once the box is on the display, with the focus it
                            // takes itself for the keys.
                            const std::string box = test::ExactName(GetWindowText(GetOpenMessageBox()));
                            const bool keys = answer != "click";
                            user = std::thread([steps, box, keys, &typed, &answered] {
                                if (test::WaitForWindow(box, keys)) {
                                    const int status = test::DisplayTool(steps);
                                    EXPECT_EQ(status, 0);
                                    answered = status == 0;
                                }
                                typed = true;
                            });
                            // A box that takes no answer, or is given none, is closed from here, so
                            // that the test ends.
                            test::WhenReady([&] { return typed.load(); },
                                            [&](bool) {
                                                test::WhenReady(
                                                    [&] { return !answered || GetOpenMessageBox() == nullptr; },
                                                    [&](bool) {
                                                        checked = true;
                                                        if (GetOpenMessageBox() == nullptr) return;
                                                        stuck = true;
                                                        CloseOpenMessageBox();
                                                    },
                                                    test::kDisplayLimitMs);
                                            },
                                            3 * test::kDisplayLimitMs);
                        },
                        5000);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_TRUE(test::PumpUntil([&] { return checked.load(); }, 4 * test::kDisplayLimitMs));
        if (user.joinable()) user.join();
        EXPECT_FALSE(stuck) << "the box took no answer";
        EXPECT_EQ(GetOpenMessageBox(), nullptr);
    }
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
