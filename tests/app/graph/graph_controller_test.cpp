/*
 * Drives a GraphController through seeking, playing, pausing, failing and cleaning up, with the
 * media position under the test's control. FakeSeeking supplies the position and records the
 * seeks, Owner counts the end messages posted to its window, and two pinless filters make the
 * graph fail on demand. Messages reach Owner only when the test thread pumps, so a test calls Pump
 * before it reads the count. Time comes from Clock, which one test speeds up.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "app/graph/graph_controller.h"
#include "platform/graph/base_filter.h"
#include "platform/system/clock.h"
#include "platform/ui/ui_test.h"
#include "platform/ui/wnd.h"

namespace fw {
namespace {

// Being a scope object, it restores the normal speed also when an ASSERT leaves the test early;
// the speed is shared by everything that uses Clock.
struct ClockSpeed {
    explicit ClockSpeed(double factor) { Clock::SetSpeed(factor); }
    ~ClockSpeed() { Clock::SetSpeed(1.0); }
};

// A seeking interface whose position the test sets; it records what it is asked to seek to.
class FakeSeeking : public IMediaSeeking {
public:
    // In the units of kFrame: frame 50 is 50 * 400000 = 20000000.
    LONGLONG current = 0;
    int position_reads = 0;
    struct Asked {
        LONGLONG start;
        DWORD start_flags;
        LONGLONG stop;
        DWORD stop_flags;
    };
    std::vector<Asked> asked;

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (iid == IUnknown::kIid || iid == IMediaSeeking::kIid) {
            *object = this;
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++_refs; }
    // Reaching zero deletes nothing, because the object is a member of the fixture and not
    // allocated on its own.
    ULONG Release() override { return --_refs; }
    HRESULT GetCapabilities(DWORD*) override { return E_NOTIMPL; }
    HRESULT CheckCapabilities(DWORD*) override { return E_NOTIMPL; }
    HRESULT IsFormatSupported(const GUID*) override { return S_OK; }
    HRESULT QueryPreferredFormat(GUID*) override { return E_NOTIMPL; }
    HRESULT GetTimeFormat(GUID*) override { return E_NOTIMPL; }
    HRESULT IsUsingTimeFormat(const GUID*) override { return S_OK; }
    HRESULT SetTimeFormat(const GUID*) override { return S_OK; }
    HRESULT GetDuration(LONGLONG*) override { return E_NOTIMPL; }
    HRESULT GetStopPosition(LONGLONG*) override { return E_NOTIMPL; }
    HRESULT GetCurrentPosition(LONGLONG* position) override {
        ++position_reads;
        *position = current;
        return S_OK;
    }
    HRESULT ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override { return E_NOTIMPL; }
    HRESULT SetPositions(LONGLONG* start, DWORD start_flags, LONGLONG* stop, DWORD stop_flags) override {
        // A null pointer is recorded as -1, which keeps it apart from a seek to 0.
        asked.push_back({start ? *start : -1, start_flags, stop ? *stop : -1, stop_flags});
        return S_OK;
    }
    HRESULT GetPositions(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    HRESULT GetAvailable(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    HRESULT SetRate(double) override { return S_OK; }
    HRESULT GetRate(double*) override { return E_NOTIMPL; }
    HRESULT GetPreroll(LONGLONG*) override { return E_NOTIMPL; }

private:
    ULONG _refs = 1;
};

// Counts the end-of-playback messages that reach it.
class Owner : public CWnd {
public:
    std::atomic<int> done{0};
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == kMsgPlaybackDone)
            ++done;
        return CWnd::WindowProc(message, wparam, lparam);
    }
};

// A filter without pins whose Run and Pause fail.
class RefusingFilter : public CBaseFilter {
public:
    RefusingFilter() : CBaseFilter("refusing", nullptr, &_lock, GUID_NULL) {}
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }
    // Both fail, so the graph cannot get to running whether it goes through a pause or runs
    // directly.
    HRESULT Pause() override { return E_FAIL; }
    HRESULT Run(REFERENCE_TIME) override { return E_FAIL; }

private:
    CCritSec _lock;
};

// A filter without pins that reports an error event when it is first paused: an abort, as a file
// writer whose first sample finds the disk full, or a stream that plays on without part of its data.
class FailingWhilePausedFilter : public CBaseFilter {
public:
    FailingWhilePausedFilter(LONG code, HRESULT error)
        : CBaseFilter("failing", nullptr, &_lock, GUID_NULL), _code(code), _error(error) {}
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }
    // The pause itself returns the base class's result; the error travels only as an event. The
    // controller therefore learns of it separately from the answer to its call.
    HRESULT Pause() override {
        const HRESULT hr = CBaseFilter::Pause();
        if (!_reported) NotifyEvent(_code, _error, 0);
        _reported = true;
        return hr;
    }

private:
    CCritSec _lock;
    LONG _code;
    HRESULT _error;
    bool _reported = false;  // only the first pause fails
};

constexpr LONGLONG kFrame = 400000;  // one PAL frame
// 400000 / 50 = 8000. It moves a start later and a stop earlier, so both fall inside the frames
// meant and not on their borders.
constexpr LONGLONG kGuard = kFrame / 50;

class GraphControllerTest : public testing::Test {
protected:
    void SetUp() override {
        test::StartTestUi();
        Timecode::SetStandardRate(true);
        ASSERT_TRUE(_owner.CreateEx(0, WC_DEFAULT, "owner", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
    }
    // The controllers are locals of the test bodies and are gone by now, so none outlives the
    // window it posts to.
    void TearDown() override { _owner.DestroyWindow(); }

    // A created controller whose positions come from the fake, playing.
    void StartPlaying(GraphController& controller, Timecode duration) {
        // A failed ASSERT ends only this helper, not the test that called it.
        ASSERT_TRUE(controller.Create(&_owner));
        controller.SetPositions(duration);
        controller.SetMediaSeeking(&_seeking);
        ASSERT_TRUE(controller.Play());
        ASSERT_TRUE(controller.IsRunning());
    }
    void Pump() {
        // Several rounds, so that messages posted while others are handled get their turn too.
        for (int i = 0; i < 20; ++i)
            PumpPending();
    }

    Owner _owner;
    FakeSeeking _seeking;
};

TEST_F(GraphControllerTest, SeeksWithAGuardOfAFiftiethFrameAndKeepsWithinTheDuration) {
    GraphController controller;
    controller.SetPositions(300);
    controller.SetMediaSeeking(&_seeking);
    struct Case {
        int start, stop;
        LONGLONG want_start, want_stop;
        int want_position;
    };
    // Frame 25 becomes 25 * 400000 + 8000 = 10008000 and stop 250 becomes 99992000. A start at 0
    // gets no guard. A start past the stop is pulled back to it (300 to 250), a stop of -1 means
    // the duration, and -5 and 400 are cut to 0 and 300.
    const Case cases[] = {
        {0, 250, 0, 250 * kFrame - kGuard, 0},
        {25, 250, 25 * kFrame + kGuard, 250 * kFrame - kGuard, 25},
        {300, 250, 250 * kFrame + kGuard, 250 * kFrame - kGuard, 250},
        {10, -1, 10 * kFrame + kGuard, 300 * kFrame - kGuard, 10},
        {-5, 400, 0, 300 * kFrame - kGuard, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.stop);
        // One controller serves all rows, so the record is emptied to leave exactly this row's
        // seek.
        _seeking.asked.clear();
        controller.SetMediaPosition(c.start, c.stop);
        ASSERT_EQ(1u, _seeking.asked.size());
        EXPECT_EQ(c.want_start, _seeking.asked[0].start);
        EXPECT_EQ(c.want_stop, _seeking.asked[0].stop);
        EXPECT_EQ(DWORD(AM_SEEKING_AbsolutePositioning), _seeking.asked[0].stop_flags);
        // The cached position is the frame after clamping, without the guard.
        EXPECT_EQ(c.want_position, controller.GetCachedPosition());
    }
}

TEST_F(GraphControllerTest, TheEndOfPlaybackIsPostedOnceAndReadsAsTheLastFrame) {
    GraphController controller;
    StartPlaying(controller, 100);
    _seeking.current = 50 * kFrame;
    EXPECT_EQ(50, controller.GetPosition());
    // With a duration of 100 the last frame is 99, so a position of 100 frames is the end. It
    // reads as 99, and the controller has stopped running once the call returns.
    _seeking.current = 100 * kFrame;
    EXPECT_EQ(99, controller.GetPosition());
    EXPECT_FALSE(controller.IsRunning());
    // The fake still stands at 100; reading again must not post a second message, which the count
    // below confirms.
    EXPECT_EQ(99, controller.GetPosition());
    Pump();
    EXPECT_EQ(1, _owner.done.load());
    controller.Cleanup();
}

TEST_F(GraphControllerTest, AGraphStuckBeforeItsEndIsEndedAfterSevenAndAHalfSeconds) {
    // Each check stands 1.5 s of clock away from the 7.5 s limit; at twice the speed that is 750 ms
    // of real time, so that a busy machine's late wake-up does not carry the first one past it.
    ClockSpeed fast(2.0);
    GraphController controller;
    StartPlaying(controller, 100);
    // Short of the end at 100 and not moving from here on, which is what being stuck means.
    _seeking.current = 80 * kFrame;
    controller.GetPosition();  // arms the watch
    Clock::SleepMs(6000);
    // The same position again must not restart the watch. The next check comes 3000 ms after this
    // one but 9000 ms after the first, and only the longer span exceeds the limit.
    controller.GetPosition();
    EXPECT_TRUE(controller.IsRunning());
    Clock::SleepMs(3000);
    controller.GetPosition();
    EXPECT_FALSE(controller.IsRunning());
    Pump();
    EXPECT_EQ(1, _owner.done.load());
    controller.Cleanup();
}

TEST_F(GraphControllerTest, PausingAStoppedControllerReadsNoPosition) {
    GraphController controller;
    ASSERT_TRUE(controller.Create(&_owner));
    controller.SetMediaSeeking(&_seeking);
    EXPECT_TRUE(controller.Pause());
    // No graph time is worth asking for when nothing has played, so the pause succeeds without
    // touching the seeking interface.
    EXPECT_EQ(0, _seeking.position_reads);
    // Without a running graph the new rate is not taken and 1.0 stays.
    controller.SetRate(2.0);
    EXPECT_EQ(1.0, controller.GetRate());
    controller.Cleanup();
}

TEST_F(GraphControllerTest, PlayAnswersFalseWhenTheGraphCannotRun) {
    GraphController controller;
    ASSERT_TRUE(controller.Create(&_owner));
    EFilter refusing(new RefusingFilter);
    controller.GetGraph().AddFilter(refusing, "refusing");
    EXPECT_FALSE(controller.Play());
    EXPECT_FALSE(controller.IsRunning());
    controller.Cleanup();
}

TEST_F(GraphControllerTest, AnErrorWhilePausedIsKeptByTheNextRunAndAnAbortEndsItAtOnce) {
    struct Case {
        LONG code;
        HRESULT error;
        bool runs;
    };
    // Both errors are kept, but only the abort prevents running and posts the end message; the
    // other lets the graph play on.
    const Case cases[] = {{EC_ERRORABORT, HRESULT_FROM_WIN32(ERROR_DISK_FULL), false},
                          {EC_STREAM_ERROR_STILLPLAYING, HRESULT_FROM_WIN32(ERROR_HANDLE_EOF), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The window is shared by both cases, so the count starts again from zero.
        _owner.done = 0;
        GraphController controller;
        ASSERT_TRUE(controller.Create(&_owner));
        EFilter failing(new FailingWhilePausedFilter(c.code, c.error));
        controller.GetGraph().AddFilter(failing, "failing");
        ASSERT_TRUE(controller.Pause());
        const uint32_t start = Clock::TickMs();
        // The event arrives some time after Pause has returned, so the test polls for it, for ten
        // seconds at most.
        while (!FAILED(controller.GetLastError()) && Clock::TickMs() - start < 10000)
            Clock::SleepMs(10);
        // Also catches the loop running out of time, as the error would then still be missing.
        ASSERT_EQ(c.error, controller.GetLastError());
        // The answer is not checked here; the state and the kept error below tell the two cases
        // apart.
        controller.Play();
        EXPECT_EQ(c.runs, controller.IsRunning());
        EXPECT_EQ(c.error, controller.GetLastError());
        Pump();
        EXPECT_EQ(c.runs ? 0 : 1, _owner.done.load());
        // A stop forgets it: the graph starts afresh.
        controller.Stop();
        // The filter reports its error once, so this run shows whether the controller itself has
        // dropped the old one.
        ASSERT_TRUE(controller.Play());
        EXPECT_TRUE(controller.IsRunning());
        EXPECT_EQ(S_OK, controller.GetLastError());
        controller.Cleanup();
    }
}

TEST_F(GraphControllerTest, AStopAskedForAtOnceEndsTheWorker) {
    GraphController controller;
    // The time is taken over all ten rounds, so a single cleanup that runs into the limit is
    // enough to fail the test.
    const uint32_t start = Clock::TickMs();
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(controller.Create(&_owner));
        controller.Cleanup();
    }
    // Each worker ends at its stop: no cleanup waits for the ten-second limit.
    EXPECT_LT(Clock::TickMs() - start, GraphController::kStopTimeoutMs);
    // Cleanup releases the graph as well, and the next Create in the loop makes a new one.
    EXPECT_FALSE(controller.GetGraph().IsValid());
}

}  // namespace
}  // namespace fw
