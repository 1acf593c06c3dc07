/*
 * Starts real programs to check how arguments, folder, environment and exit codes pass through,
 * then checks how a priority class acts on the threads of this process. A process is started,
 * waited for with a limit, and only then asked for its final code. The priority test keeps one
 * worker running and asks it for its own niceness after each change of class.
 */
#include "platform/system/process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "platform/system/clock.h"
#include "platform/system/thread.h"

#include "support/test_home.h"

namespace {

TEST(Process, PassesArgumentsWithoutAShellAndReportsTheExitCode) {
    const auto folder = fw::test::ProcessHome().MakeFolder("process");
    const auto out = folder / "out.txt";
    // Quotes, blanks and a dollar sign reach the program as they are: no shell reads them.
    const std::string tricky = "two words; $HOME 'q' \"d\" `x`";
    fw::Process process;
    fw::Process::Options options;
    options.working_folder = folder.string();
    // The shell takes "sh" as $0 and the tricky text as $1. The relative out.txt lands in the
    // working folder, and printf adds no line end, so the file must equal the text exactly.
    ASSERT_TRUE(
        process.Start("/bin/sh", {"-c", "printf '%s' \"$1\" > out.txt; exit 7", "sh", tricky}, options))
        << process.LastError();
    ASSERT_TRUE(process.Wait(10000));
    EXPECT_EQ(process.ExitCode(), 7u);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), tricky);
}

TEST(Process, FailsClearlyAndTellsRunningFromEnded) {
    fw::Process missing;
    EXPECT_FALSE(missing.Start("framewell-no-such-program", {}));
    EXPECT_NE(missing.LastError().find("framewell-no-such-program"), std::string::npos);
    // A process that never started has no code at all, while a running one reports STILL_ACTIVE.
    EXPECT_FALSE(missing.ExitCode().has_value());

    fw::Process sleeper;
    ASSERT_TRUE(sleeper.Start("sleep", {"10"}));
    EXPECT_TRUE(sleeper.IsRunning());
    EXPECT_EQ(sleeper.ExitCode(), STILL_ACTIVE);
    EXPECT_FALSE(sleeper.Wait(20));
    EXPECT_TRUE(sleeper.Terminate());
    ASSERT_TRUE(sleeper.Wait(5000));
    // Ending by a signal gives 128 plus its number; SIGTERM is 15, so 143.
    EXPECT_EQ(sleeper.ExitCode(), 128u + 15u);

    EXPECT_EQ(fw::RunProcess("true", {}), 0u);
    EXPECT_EQ(fw::RunProcess("false", {}), 1u);
    fw::Process::Options with_x;
    with_x.environment = {"X=5"};
    EXPECT_EQ(fw::RunProcess("sh", {"-c", "exit $X"}, with_x), 5u);
}

TEST(ProcessPriorityClass, MovesEveryThreadByTheStepAndTheCallerToTheClassLevel) {
    EXPECT_FALSE(fw::SetProcessPriorityClass(0x40)) << "not a class";
    EXPECT_EQ(fw::NORMAL_PRIORITY_CLASS, fw::GetProcessPriorityClass());
    // A worker a little below normal, as background work runs.
    std::atomic<int> worker_niceness{100};
    // The worker must read its niceness itself, since the call reports the calling thread's. These
    // flags carry the question and the answer.
    std::atomic<bool> ask{false}, done{false};
    fw::Thread worker;
    ASSERT_TRUE(worker.Start("nice worker", [&](fw::Thread& self) -> DWORD {
        while (!self.StopRequested()) {
            if (ask.exchange(false)) {
                // The value is stored before done is set, so whoever sees done reads the new
                // value.
                worker_niceness = fw::CurrentThreadNiceness();
                done = true;
            }
            fw::Clock::SleepMs(1);
        }
        return 0;
    }));
    while (worker.Id() == 0) fw::Clock::SleepMs(1);
    ASSERT_TRUE(worker.SetPriority(fw::ThreadPriority::kBelowNormal));
    const auto niceness_of_worker = [&] {
        // Done is cleared before ask is set; the other way round a quick answer could be wiped out
        // and the loop below would never end.
        done = false;
        ask = true;
        while (!done) fw::Clock::SleepMs(1);
        return worker_niceness.load();
    };
    EXPECT_EQ(5, niceness_of_worker());
    // Raising priority needs a privilege, so both outcomes are covered; after a refusal all must
    // be as before.
    if (!fw::SetProcessPriorityClass(fw::HIGH_PRIORITY_CLASS)) {
        EXPECT_EQ(fw::NORMAL_PRIORITY_CLASS, fw::GetProcessPriorityClass());
        EXPECT_EQ(5, niceness_of_worker()) << "a refused class changes nothing";
        worker.RequestStop();
        worker.Join();
        GTEST_SKIP() << "this process may not raise its priority";
    }
    EXPECT_EQ(fw::HIGH_PRIORITY_CLASS, fw::GetProcessPriorityClass());
    EXPECT_EQ(-10, fw::CurrentThreadNiceness());
    // The worker's step of 5 is added to the class level: -10 + 5 = -5, and 0 + 5 = 5 at normal.
    EXPECT_EQ(-5, niceness_of_worker()) << "the worker keeps its place below the others";
    ASSERT_TRUE(fw::SetProcessPriorityClass(fw::NORMAL_PRIORITY_CLASS));
    EXPECT_EQ(0, fw::CurrentThreadNiceness());
    EXPECT_EQ(5, niceness_of_worker());
    // The worker uses locals by reference, so it must have ended before they go.
    worker.RequestStop();
    worker.Join();
}

}  // namespace
