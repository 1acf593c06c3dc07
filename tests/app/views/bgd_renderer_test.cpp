/*
 * Checks the thread behind BgdRenderer: it waits for a wake, repeats RenderStep while that returns
 * true, and parks when a step finds nothing. CountingRenderer replaces the work with a counter and
 * can hold its first step between two events, which lets a test place a wake at an exact moment.
 * The counters are atomic because the test reads and sets them while the thread runs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/views/bgd_renderer.h"

namespace fw {
namespace {

using namespace std::chrono_literals;

// Does `work` steps, each of which can be held at a gate by the test.
class CountingRenderer : public BgdRenderer {
public:
    // The thread has to end here, in the derived destructor: it calls RenderStep, which uses the
    // counters and events below, and these are destroyed before the base destructor runs.
    ~CountingRenderer() override { StopThread(); }

    bool RenderStep() override {
        ++steps;
        // fetch_sub returns the value before the subtraction: with work at 5, five steps return
        // true, the sixth sees 0 and returns false, and work is left at -1.
        const bool found = work.fetch_sub(1) > 0;
        if (hold_first && steps == 1) {
            entered.Set();
            release.Wait();
        }
        return found;
    }

    std::atomic<int> steps{0};
    std::atomic<int> work{0};
    bool hold_first = false;
    // Manual reset keeps an event set once it has been signalled, so it doesn't matter whether the
    // wait or the signal comes first.
    Event entered{Event::Reset::kManual}, release{Event::Reset::kManual};
};

// Polls up to 2000 times with a pause of at least 1 ms, then asks a last time, so a condition that
// comes true during the final pause still counts.
template <typename Condition>
bool Eventually(Condition condition) {
    for (int i = 0; i < 2000 && !condition(); ++i) std::this_thread::sleep_for(1ms);
    return condition();
}

TEST(BgdRenderer, WorksWhileThereIsWorkThenParksUntilWoken) {
    CountingRenderer renderer;
    renderer.StopThread();  // never started: returns at once
    ASSERT_TRUE(renderer.Start(ThreadPriority::kBelowNormal, "Storyboard"));
    renderer.work = 5;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(renderer.steps, 0) << "a started thread waits for its first wake";
    renderer.SetActive(true, false);
    ASSERT_TRUE(Eventually([&] { return renderer.IsIdle(); }));
    EXPECT_EQ(renderer.steps, 6) << "five steps with work and one that found none";
    EXPECT_FALSE(renderer.IsAwake());

    renderer.work = 1;
    renderer.SetActive(true, false);
    // The step count is part of the condition because the renderer may still look idle before the
    // thread reacts to the wake. Eight is the earlier six, one step with work and one without.
    ASSERT_TRUE(Eventually([&] { return renderer.steps == 8 && renderer.IsIdle(); }));
}

TEST(BgdRenderer, AWakeDuringAnEmptyStepIsNotLost) {
    CountingRenderer renderer;
    renderer.hold_first = true;
    ASSERT_TRUE(renderer.Start(ThreadPriority::kNormal, "Timeline"));
    renderer.SetActive(true, false);
    ASSERT_TRUE(renderer.entered.Wait(2000));
    // New work arrives while the step that will find nothing is still running.
    renderer.work = 1;
    renderer.SetActive(true, false);
    renderer.release.Set();
    ASSERT_TRUE(Eventually([&] { return renderer.IsIdle(); }));
    EXPECT_GE(renderer.steps, 2) << "the thread looked again instead of parking";
    EXPECT_LE(renderer.work, 0);
}

TEST(BgdRenderer, StartingAgainAndStopAllEndEveryThread) {
    CountingRenderer first, second;
    ASSERT_TRUE(first.Start(ThreadPriority::kNormal, "first"));
    ASSERT_TRUE(first.Start(ThreadPriority::kNormal, "first again"));
    ASSERT_TRUE(second.Start(ThreadPriority::kNormal, "second"));
    first.work = 1000000;
    first.SetActive(true, false);
    EXPECT_TRUE(first.IsRunning());
    BgdRenderer::StopAll();
    EXPECT_FALSE(first.IsRunning());
    EXPECT_FALSE(second.IsRunning());
    // Once StopAll has returned no step may run, so the count must stay the same although plenty
    // of work is left.
    const int steps = first.steps;
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(first.steps, steps);
}

}  // namespace
}  // namespace fw
