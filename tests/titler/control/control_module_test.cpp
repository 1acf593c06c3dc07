/*
 * Drives the editor's module through window messages, K statements and message boxes, then checks
 * what is left standing. Four of the tests start a K program that counts in $steps, and two signs
 * tell what became of it: whether the current frame still differs from the base frame, and whether
 * Steps() moves when Play() sends the frame its step message. Throwing windows let exceptions out
 * of window procedures, and AnsweredBoxes collects the boxes that follow. The interpreter's frames
 * outlast a single program, so they are popped to the base frame before each start and again in
 * TearDown.
 */
#include "titler/control/control_module.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "platform/system/process.h"
#include "platform/ui/dialog.h"
#include "support/answered_boxes.h"
#include "titler/control/editor_fixture.h"
#include "titler/control/editor_messages.h"
#include "titler/control/kiro_ctrl.h"
#include "titler/klang/command_table.h"
#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kerror.h"
#include "titler/klang/program.h"
#include "titler/model/dnode.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/title_archive.h"
#include "titler/ui/frame/folio_frame.h"

namespace fw::titler {
namespace {

constexpr UINT kPrivate = WM_USER + 77;
constexpr UINT kTestCommand = 33001;

// A window of the editor whose handlers let out whatever they are told to.
class Throwing : public CWnd {
public:
    // Runs first in OnCreate and for the two intercepted messages whenever it holds something.
    // Assigning nullptr makes the window answer normally again, which shows that it still works
    // after a throw.
    std::function<void()> fail;
    int answered = 0;

protected:
    // A throw here comes before the base class has done its part, so it is the creation itself
    // that fails and not a later message.
    int OnCreate(CREATESTRUCT* cs) override {
        if (fail) fail();
        return CWnd::OnCreate(cs);
    }
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == WM_COMMAND || message == kPrivate) {
            if (fail) fail();
            ++answered;
            // 5 differs from the 0, TRUE and FALSE that the tests expect after a caught exception,
            // so receiving it proves that the handler ran to its end.
            return 5;
        }
        return CWnd::WindowProc(message, wparam, lparam);
    }
};

// The error text of a K statement, empty when it ran.
std::string RunK(const std::string& text) {
    const QuietMessages quiet;
    std::string error;
    k_execute_safe(text.c_str(), error);
    return error;
}

// What the counting program below has counted, or -1 before it began.
int Steps() {
    const QuietMessages quiet;
    std::string error;
    KVAL steps = k_execute_safe("$steps", error);
    // An error, or a value that is neither integer nor real, gives -1. StartCountingProgram stores
    // the same -1 first, so the single test Steps() < 0 covers every way of not counting yet.
    return error.empty() && (steps.kind == kInt || steps.kind == kReal) ? int(k_number(&steps)) : -1;
}

// A program that counts its steps in $steps and never ends, started and counting.
void StartCountingProgram() {
    // Drops whatever program a former start left, so that one call leaves one program; the tests
    // that loop over cases call this once per case.
    k_pop_to_frame(k_base_frame());
    {
        const QuietMessages quiet;
        std::string error;
        // The variable may still hold an earlier program's count. Without this reset the loop
        // below could take that for the new program's count and stop before the new program had
        // run at all.
        k_execute_safe("$steps = -1", error);
    }
    // The program is only compiled here. Running it to its end would never return, so the messages
    // played below advance it piece by piece.
    k_compile_statement("$steps = 0\nwhile 1\n $steps += 1\nend", kRunMacro);
    // Ends as soon as the program's first assignment has replaced the -1. The limit of 20 keeps a
    // program that does not start from hanging the test.
    for (int step = 0; step < 20 && Steps() < 0; ++step)
        k_play_message();
    // No hold that an earlier box left.
    k_set_delay(0);
    k_play_ready();
}

struct TitlerModule : testing::EditorFrameInHost {
    // The frame's step message, as idle time posts it while a program plays.
    void Play(int steps) {
        // SendMessage returns only after the frame has handled the step, so a caller can compare
        // Steps() directly after Play().
        for (int i = 0; i < steps; ++i)
            frame->SendMessage(FM_PLAY_STEP, 0, 0);
    }

    // The base SetUp calls this before it makes the KiroCtrl, so the control is built with the K
    // commands registered and with this fixture's message services already installed.
    void BeforeControl() override {
        k_register_builtins();
        previous_services = GetMessageServices();
        SetMessageServices(&messages);
    }
    void TearDown() override {
        k_pop_to_frame(k_base_frame());
        // A test that made the editor close leaves its mark in the closing state, which goes back
        // to 0 before the host is destroyed. The comparison with FOLIO_FRAME::Get() avoids
        // touching a frame that is no longer the current one.
        if (frame && FOLIO_FRAME::Get() == frame)
            frame->SetClosingState(0);
        EditorFrameInHost::TearDown();
        // Comes last, so that the editor still has message services while it is taken down. It
        // must not be left out: the installed object is a member of this fixture and dies with it.
        SetMessageServices(previous_services);
    }
    // A window of the editor: a child of its frame, or one that the frame owns.
    void Make(Throwing& window, bool child) {
        // For a child the last argument is its id, while in Win32 a popup has a menu in that
        // place, hence the 0. A failed ASSERT leaves only this helper and not the test that called
        // it.
        ASSERT_TRUE(window.CreateEx(0, WC_DEFAULT, "editor part", child ? WS_CHILD : WS_POPUP, RECT{0, 0, 30, 20},
                                    frame, child ? 77 : 0));
    }

    EditorMessages messages;
    MessageServices* previous_services = nullptr;
};

// The table fixes what the sender gets back when a handler throws: TRUE for a WM_COMMAND whose
// lparam is 0, as menus send it, and FALSE for one with a non-zero lparam, as controls send it, or
// for another message. Child windows and owned popups both count as the editor's.
TEST_F(TitlerModule, ATitlerExceptionOutOfAnEditorWindowUnwindsTheProgramAndTheEditorGoesOn) {
    struct Case {
        const char* name;
        bool child;
        UINT message;
        LPARAM lparam;
        LRESULT result;
    };
    const Case cases[] = {
        {"a menu command in a child", true, WM_COMMAND, 0, TRUE},
        {"a menu command in an owned popup", false, WM_COMMAND, 0, TRUE},
        {"a control's notification", true, WM_COMMAND, 1, FALSE},
        {"a message of its own", false, kPrivate, 0, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Throwing window;
        Make(window, c.child);
        window.fail = [] { throw FOLIO_EXCEPTION("already shown", kErrorShown); };
        StartCountingProgram();
        // Guards the comparison after the throw, which would hold without any unwinding if no
        // program were on the frames.
        ASSERT_NE(k_base_frame(), k_current_frame());
        fw::test::AnsweredBoxes boxes;
        EXPECT_EQ(c.result, window.SendMessage(c.message, kTestCommand, c.lparam));
        EXPECT_EQ(k_base_frame(), k_current_frame()) << "the program the error ended is unwound";
        EXPECT_TRUE(boxes.shown.empty()) << "a titler error has shown itself";
        window.fail = nullptr;
        EXPECT_EQ(5, window.SendMessage(kPrivate, 0, 0));
        std::string error;
        // Evaluating a fresh expression shows that the interpreter can still be used after its
        // frames were unwound from inside a window procedure.
        KVAL sum = k_execute_safe("20 + 22", error);
        EXPECT_EQ(42, int(k_number(&sum))) << error;
        window.DestroyWindow();
    }
}

// One AnsweredBoxes lives through the whole test, so the expected sizes are running totals: 0
// after the failed creation, 1 after the runtime_error, 3 after the bad_alloc and 4 after the
// window outside the editor.
TEST_F(TitlerModule, OtherExceptionsAndCreationsTakeTheStandardHandlingThroughTheEditorsBoxes) {
    fw::test::AnsweredBoxes boxes;
    Throwing unborn;
    unborn.fail = [] { throw FOLIO_EXCEPTION("no window", kErrorShown); };
    // The handler was set before the window exists, so OnCreate throws and CreateEx answers FALSE.
    // The error is marked kErrorShown, so no box may follow.
    EXPECT_FALSE(unborn.CreateEx(0, WC_DEFAULT, "unborn", WS_CHILD, RECT{0, 0, 10, 10}, frame, 78));
    EXPECT_TRUE(boxes.shown.empty());

    Throwing window;
    Make(window, true);
    StartCountingProgram();
    window.fail = [] { throw std::runtime_error("The picture cannot be read."); };
    EXPECT_EQ(TRUE, window.SendMessage(WM_COMMAND, kTestCommand, 0));
    ASSERT_EQ(1u, boxes.shown.size());
    EXPECT_EQ("The picture cannot be read.", boxes.shown[0].text);
    EXPECT_EQ(KiroModule::ApplicationName(), boxes.shown[0].caption) << "the box is the editor's";
    EXPECT_EQ(UINT(MB_ICONSTOP), boxes.shown[0].type & MB_ICONMASK);
    EXPECT_NE(k_base_frame(), k_current_frame()) << "only a titler error ends the program";

    // Memory: the title goes first, then the standard report.
    KGEN_DOC* preview = KiroModule::Get().PreviewDocument();
    ASSERT_TRUE(preview);
    // Gives the out-of-memory handling something to remove; the missing first child at the end
    // shows that the preview title was emptied.
    preview->GetRoot()->Attach(new FIELD, kAttachLastChild);
    window.fail = [] { throw std::bad_alloc(); };
    EXPECT_EQ(0, window.SendMessage(kPrivate, 0, 0));
    // One bad_alloc adds two boxes: index 1 carries the model's out-of-memory text and index 2 the
    // report with the exclamation icon.
    ASSERT_EQ(3u, boxes.shown.size());
    EXPECT_EQ(ModelMessage(kMsgOutOfMemory), boxes.shown[1].text);
    EXPECT_EQ(UINT(MB_ICONEXCLAMATION), boxes.shown[2].type & MB_ICONMASK);
    EXPECT_EQ(nullptr, preview->GetRoot()->FirstChild());

    // A window outside the editor is none of the module's business.
    Throwing outside;
    // With a null parent this popup is neither a child of the editor's frame nor owned by it. The
    // same kind of exception that is silent inside the editor therefore brings a box under another
    // caption here, and the program stays on its frames.
    ASSERT_TRUE(outside.CreateEx(0, WC_DEFAULT, "host part", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
    outside.fail = [] { throw FOLIO_EXCEPTION("Not the editor's", kErrorShown); };
    EXPECT_EQ(0, outside.SendMessage(kPrivate, 0, 0));
    ASSERT_EQ(4u, boxes.shown.size());
    EXPECT_NE(std::string(KiroModule::ApplicationName()), boxes.shown[3].caption);
    EXPECT_NE(k_base_frame(), k_current_frame());
    outside.DestroyWindow();
    window.DestroyWindow();
}

TEST_F(TitlerModule, ATitlerExceptionThatClosesTheEditorShowsItsTextAndTheHostIsAskedToClose) {
    Throwing window;
    Make(window, true);
    window.fail = [] { throw FOLIO_EXCEPTION("The title store is damaged.", kErrorCloseEditor); };
    fw::test::AnsweredBoxes boxes;
    EXPECT_EQ(TRUE, window.SendMessage(WM_COMMAND, kTestCommand, 0));
    ASSERT_EQ(1u, boxes.shown.size());
    EXPECT_EQ("The title store is damaged.", boxes.shown[0].text);
    EXPECT_EQ(UINT(MB_ICONERROR), boxes.shown[0].type & MB_ICONMASK);
    EXPECT_EQ(-1, frame->ClosingState());
    // The close need not have arrived when SendMessage returns, so messages are pumped until the
    // host has counted one WM_CLOSE. EditorHost swallows it, which keeps the windows alive for the
    // rest of the test.
    EXPECT_TRUE(fw::test::PumpUntil([&] { return host.Closes() == 1; }));
    window.DestroyWindow();
}

// The clock moves only by this thread's sleeps while one lives.
struct SteppedClock {
    // Tied to a scope, so that an ASSERT that leaves the test early still gives the thread its
    // normal clock back.
    SteppedClock() { Clock::StepOnThisThread(true); }
    ~SteppedClock() { Clock::StepOnThisThread(false); }
};

// The icon in the box type decides about the hold: error and warning hold, while question,
// information and no icon do not. k_play_ready answers 1 when the program may go on and 2 while it
// is held.
TEST_F(TitlerModule, AnErrorOrWarningBoxHoldsAPlayingProgramForTwoSecondsAfterIt) {
    const SteppedClock stepped;
    struct Case {
        const char* name;
        UINT type;
        bool holds;
    };
    const Case cases[] = {
        {"error", MB_OK | MB_ICONERROR, true},
        {"warning", MB_YESNO | MB_ICONWARNING, true},
        {"question", MB_YESNO | MB_ICONQUESTION, false},
        {"information", MB_OK | MB_ICONINFORMATION, false},
        {"plain", MB_OK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartCountingProgram();
        const int before = Steps();
        Play(10);
        ASSERT_GT(Steps(), before) << "the frame's step message plays the program";
        fw::test::AnsweredBoxes boxes;
        EXPECT_EQ(IDOK, KiroModule::Get().DoMessageBox("Look at this.", c.type));
        EXPECT_EQ(1u, boxes.shown.size());
        // Read after the box has closed, so a higher count later can only come from steps played
        // after it.
        const int at_box = Steps();
        if (!c.holds) {
            EXPECT_EQ(1, k_play_ready());
            continue;
        }
        Play(10);
        EXPECT_EQ(2, k_play_ready());
        // 1990 ms is just short of the hold, and the 20 ms slept further down bring the total to
        // 2010. The end of the hold is thus pinned between these two values without any real
        // waiting.
        Clock::SleepMs(1990);
        Play(10);
        EXPECT_EQ(at_box, Steps()) << "held";
        Clock::SleepMs(20);
        Play(10);
        EXPECT_GT(Steps(), at_box) << "and going again after 2000 ms";
    }
    k_pop_to_frame(k_base_frame());
    {
        fw::test::AnsweredBoxes boxes;
        KiroModule::Get().DoMessageBox("Nothing plays.", MB_OK | MB_ICONWARNING);
    }
    StartCountingProgram();
    EXPECT_EQ(1, k_play_ready()) << "a box while nothing plays holds nothing that starts later";
}

// A command that asks the editor's frame for a play step while its own statement runs, as a box or
// dialog that a command opens lets the frame's messages through.
void step_frame() {
    for (int i = 0; i < 10; ++i)
        FOLIO_FRAME::Get()->SendMessage(FM_PLAY_STEP, 0, 0);
}
// A command that makes a window of the editor fail while its statement runs.
Throwing* g_failing = nullptr;
// The command takes no argument, so it finds its window through g_failing. That pointer is to a
// local of the test, which sets it just before the statement and clears it straight after.
void fail_window() { g_failing->SendMessage(kPrivate, 0, 0); }
CommandRecord kStepFrameCommand[] = {
    {"step_frame", nullptr, KUnpack<&step_frame>, KRoutineOf<&step_frame>, nullptr, kCmdFunction | kCmdNoResult, 0, 0,
     0, 0, nullptr},
    {"fail_window", nullptr, KUnpack<&fail_window>, KRoutineOf<&fail_window>, nullptr, kCmdFunction | kCmdNoResult, 0,
     0, 0, 0, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr},
};

TEST_F(TitlerModule, AStepMessageOrAnErrorThatArrivesWhileAStatementRunsLeavesTheFramesAlone) {
    // Registers the table only when the command is not known yet, so the test can run more than
    // once in a process.
    if (!FindCommand("step_frame"))
        RegisterCommandTable(kStepFrameCommand);
    StartCountingProgram();
    const int before = Steps();
    fw::test::AnsweredBoxes boxes;
    std::string error;
    // $mine is set before and read after two step_frame calls, which send 20 step messages in all.
    // The result 1 + 1 = 2 shows that the statement kept its own frames throughout.
    KVAL result = k_execute_safe("$mine = 1\nstep_frame\nstep_frame\n$mine + 1", error);
    EXPECT_EQ("", error);
    EXPECT_EQ(2, int(k_number(&result))) << "the statement ran to its end undisturbed";
    EXPECT_EQ(before, Steps()) << "and the program made no step meanwhile";
    EXPECT_TRUE(boxes.shown.empty());
    Play(10);
    EXPECT_GT(Steps(), before);

    // A titler error out of a window meanwhile leaves the frames to the statement that runs.
    Throwing window;
    Make(window, true);
    window.fail = [] { throw FOLIO_EXCEPTION("already shown", kErrorShown); };
    g_failing = &window;
    // The window throws in the middle of this statement. In the first test such an error unwinds
    // to the base frame; here the statement must still reach its last line and give 1 + 2 = 3.
    result = k_execute_safe("$mine = 1\nfail_window\n$mine + 2", error);
    g_failing = nullptr;
    EXPECT_EQ("", error);
    EXPECT_EQ(3, int(k_number(&result)));
    EXPECT_NE(k_base_frame(), k_current_frame()) << "the program is still there";
    window.DestroyWindow();
}

TEST_F(TitlerModule, TheIdleAndPriorityCommandsStoreTheirValuesAndThePriorityIsApplied) {
    EXPECT_EQ("", RunK("set_idle on=0"));
    EXPECT_EQ(0, KiroModule::IdleSwitch());
    EXPECT_EQ("", RunK("set_idle"));
    EXPECT_EQ(1, KiroModule::IdleSwitch()) << "on by default";

    struct Case {
        const char* text;
        int stored;
        int niceness;
    };
    const Case cases[] = {
        {"set_default_priority priority=high", int(HIGH_PRIORITY_CLASS), -10},
        {"set_default_priority priority=realtime", int(REALTIME_PRIORITY_CLASS), -20},
        {"set_default_priority", int(NORMAL_PRIORITY_CLASS), 0},
    };
    // Raising a priority needs the right to; without it the class stays and only the value is kept.
    const bool may_raise = [] {
        // Tries the raise once and goes back to normal at once, so the cases below start from the
        // normal class whether or not the process may raise it.
        const bool raised = SetProcessPriorityClass(HIGH_PRIORITY_CLASS);
        SetProcessPriorityClass(NORMAL_PRIORITY_CLASS);
        return raised;
    }();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ("", RunK(c.text));
        EXPECT_EQ(c.stored, KiroModule::DefaultPriority());
        if (may_raise) {
            EXPECT_EQ(DWORD(c.stored), GetProcessPriorityClass());
            EXPECT_EQ(c.niceness, CurrentThreadNiceness()) << "the calling thread at the class's normal level";
        }
    }
    EXPECT_NE("", RunK("set_default_priority priority=idle")) << "not a class of the command";
    // The refused value leaves the one stored by the last case of the table, which was the
    // command's default.
    EXPECT_EQ(int(NORMAL_PRIORITY_CLASS), KiroModule::DefaultPriority());
}

}  // namespace
}  // namespace fw::titler
