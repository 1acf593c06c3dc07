/*
 * Runs short programs in the K language and compares their result text, both through
 * k_execute_safe in one go and through k_play_message one step at a time. Compiling a statement
 * puts its frame above the base frame, and playing messages works it off until the base frame is
 * current again. The frame stack and the $ variables are shared by the whole process, so a test
 * that starts an endless program has to pop back to the base frame before it ends.
 */
#include "titler/klang/frame.h"

#include <gtest/gtest.h>

#include <string>

#include "titler/klang/command_table.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kerror.h"
#include "titler/klang/program.h"

namespace fw::titler {
namespace {

// An error takes precedence over a value, and a result without text, such as that of an empty
// program, reads as <undefined>.
std::string Outcome(const char* text) {
    k_register_builtins();
    std::string error;
    KVAL result = k_execute_safe(text, error);
    if (!error.empty())
        return "error: " + error;
    return k_text(&result) ? k_text(&result) : "<undefined>";
}

TEST(PlayEngine, RunsStatementsToTheirLastValue) {
    // The while case adds only even numbers, since odd ones reach continue: 2 + 4 + 6 + 8 + 10 =
    // 30.
    const std::pair<const char*, const char*> cases[] = {
        {"1 + 2", "3"},
        {"", "<undefined>"},
        {"length \"abc\"", "3"},
        {"$s = sin 90\n$s", "1."},
        {"$x = 0\nloop 5\n $x += 2\nend\n$x", "10"},
        {"$x = 7\nloop 0\n $x = 1\nend\n$x", "7"},
        {"$n = 0\nloop\n $n += 1\n if $n >= 4\n  break\n end\nend\n$n", "4"},
        {"$i = 0\n$t = 0\nwhile $i < 10\n $i += 1\n if $i % 2\n  continue\n end\n $t += $i\nend\n$t", "30"},
        {"$a = 0\nif $a > 1\n 10\nelseif $a > -1\n 20\nelse\n 30\nend", "20"},
        {"$a = 5\nif $a > 1\n 10\nelseif $a > 0\n 20\nelse\n 30\nend", "10"},
        {"$a = -5\nif $a > 1\n 10\nelseif $a > 0\n 20\nelse\n 30\nend", "30"},
        {"(1; 2) + 3", "5"},
        {"return 4\n5", "4"},
        {"1/0", "error: Divide by zero"},
        {"power 0 0", "error: [power]  Not a legal power"},
    };
    for (const auto& [text, outcome] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Outcome(text), outcome);
        // Holds after the error cases too: a failed statement must leave no frame behind.
        EXPECT_EQ(k_current_frame(), k_base_frame());
    }
}

// Adds 1, 2, 4 and 6, skips 3, and adds 100 in place of 5, giving 113.
constexpr const char* kProgram =
    "$sum = 0\n$k = 0\nwhile $k < 6\n $k += 1\n if $k == 3\n  continue\n elseif $k == 5\n  $sum += 100\n else\n"
    "  $sum += $k\n end\nend\n$sum";

TEST(PlayEngine, GivesTheSameResultSteppedOrAtOnce) {
    k_register_builtins();
    const std::string at_once = Outcome(kProgram);
    EXPECT_EQ(at_once, "113");
    k_compile_statement(kProgram, kRunMacro);
    int steps = 0;
    // The bound of 1000 keeps a program that never finishes from hanging the test.
    while (k_current_frame() != k_base_frame() && steps < 1000) {
        k_play_message();
        ++steps;
    }
    EXPECT_GT(steps, 10);
    // $sum can still be read after the program's frames are gone.
    KVAL sum = k_execute("$sum");
    EXPECT_EQ(std::string(k_text(&sum)), at_once);
}

TEST(PlayEngine, LeavesAnEndlessStepwiseProgramWhenItsFramesArePopped) {
    k_register_builtins();
    k_compile_statement("$spins = 0\nwhile 1\n $spins += 1\nend", kRunMacro);
    for (int step = 0; step < 100; ++step)
        k_play_message();
    EXPECT_NE(k_current_frame(), k_base_frame());
    k_pop_to_frame(k_base_frame());
    EXPECT_EQ(k_current_frame(), k_base_frame());
    // At the base frame there is nothing to step, which -1 reports.
    EXPECT_EQ(k_play_step(), -1);
    EXPECT_EQ(Outcome("1 + 1"), "2");
}

// A command that runs a statement calling itself again: endless recursion through the engine.
void recurse() { k_execute("recurse"); }
CommandRecord kRecurseCommand[] = {
    {"recurse", nullptr, KUnpack<&recurse>, KRoutineOf<&recurse>, nullptr, kCmdFunction | kCmdNoResult, 0, 0, 0, 0,
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr},
};

TEST(PlayEngine, EndsEndlessRecursionAndRunsOn) {
    k_register_builtins();
    // Registration lasts beyond one test, so a repeated run must not add the row twice.
    if (!FindCommand("recurse"))
        RegisterCommandTable(kRecurseCommand);
    EXPECT_EQ(Outcome("recurse"), "error: K stack overflow");
    EXPECT_EQ(k_current_frame(), k_base_frame());
    EXPECT_EQ(Outcome("2 * 21"), "42");
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST(PlayEngine, ReportsWhatRunsAndWhetherToStep) {
    k_register_builtins();
    EXPECT_STREQ(k_run_state_name(), "User ");
    EXPECT_EQ(k_play_ready(), 0);
    EXPECT_FALSE(k_user_program_running());

    // The loop never ends, so the program is still there for the checks after one step.
    k_compile_statement("$ready = 0\nwhile 1\n $ready += 1\nend", kRunMacro);
    k_play_message();
    EXPECT_TRUE(k_user_program_running());
    EXPECT_STREQ(k_run_state_name(), "Macro");
    EXPECT_EQ(k_run_state(), kStateMacro);
    EXPECT_EQ(k_play_ready(), 1);
    EXPECT_EQ(k_running_program_name(), "");
    EXPECT_EQ(k_find_error_boundary(k_current_frame()), nullptr);

    // Without this the endless macro would stay on the frame stack for later tests.
    k_pop_to_frame(k_base_frame());
    EXPECT_EQ(k_play_ready(), 0);
    EXPECT_STREQ(k_run_state_name(), "User ");
}

}  // namespace
}  // namespace fw::titler
