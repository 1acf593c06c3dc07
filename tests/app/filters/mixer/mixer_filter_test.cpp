/*
 * Exercises the turn taking of a mixer that merges several timed inputs into one output. A test
 * connects a rig, pauses it, pushes samples from separate threads and looks at what the sink
 * recorded. The threads are needed because a push blocks in the mixer until the sample's turn
 * comes, which it can judge only when it knows what the other inputs hold. Much of the file is
 * therefore about what releases such a wait: a sample or end of stream on the other input, a
 * segment list that puts an input to sleep, a flush, a seek, a late sample or a stop.
 */
#include <gtest/gtest.h>

#include <future>

#include "app/filters/mixer/keyer.h"
#include "mixer_fixtures.h"

namespace fw {
namespace {

using test::Block;
using test::RecordingSink;
using test::TestSource;

// One millisecond in units of 100 ns.
constexpr REFERENCE_TIME kMs = 10000;

// The fill value names the input a block came from, so data[0] of a delivered sample shows who won
// the turn.
std::vector<BYTE> Bytes(BYTE value, size_t count = 16) {
    return std::vector<BYTE>(count, value);
}

// A multiplexor with `inputs` inputs fed by one source pin each, and a sink.
struct MixerRig {
    // Only creates the filters and the input pins. Connecting is left to the test, which may first
    // set segments.
    explicit MixerRig(int inputs, CMediaType type = test::Rgb24Type(4, 4)) {
        HRESULT hr = S_OK;
        mixer = new MultiplexorFilter(nullptr, &hr);
        mixer_ref = ComPtr<IBaseFilter>(static_cast<IBaseFilter*>(mixer));
        for (int i = 0; i < inputs; ++i)
            mixer->AddPin();
        source = ComPtr<TestSource>(new TestSource(std::vector<CMediaType>(inputs, type)));
        sink = ComPtr<RecordingSink>(new RecordingSink());
    }
    // Connected pins hold each other's filters: the rings are broken so that the filters go.
    ~MixerRig() { test::DisconnectAll(mixer_ref.Get()); }
    // A failed ASSERT leaves only this function, and the test body goes on; the same holds for
    // Pause.
    void Connect() {
        for (int i = 0; i < mixer->InputCount(); ++i)
            ASSERT_EQ(S_OK, test::ConnectPins(source->OutputPin(i), mixer->Input(i)));
        ASSERT_EQ(S_OK, test::ConnectPins(mixer->Output(0), sink->Pin()));
    }
    // Downstream first: the sink and the mixer must be ready to receive before the source can
    // send.
    void Pause() {
        ASSERT_EQ(S_OK, sink->Pause());
        ASSERT_EQ(S_OK, mixer->Pause());
        ASSERT_EQ(S_OK, source->Pause());
    }
    // Upstream first, the reverse of Pause. Stopping the mixer also releases threads that wait in
    // it for their turn, so the feeding threads can be joined afterwards.
    void Stop() {
        source->Stop();
        mixer->Stop();
        sink->Stop();
    }
    // Not an owner: mixer_ref below keeps the filter alive, and this pointer reaches what the
    // IBaseFilter interface does not offer.
    MultiplexorFilter* mixer = nullptr;
    ComPtr<IBaseFilter> mixer_ref;
    ComPtr<TestSource> source;
    ComPtr<RecordingSink> sink;
};

TEST(MixerFilter, PassesTheEarlierSampleFirstAndTrimsTheOverlap) {
    MixerRig rig(2);
    rig.Connect();
    rig.Pause();
    auto a = rig.source->Feed(0, {{0, 40 * kMs, Bytes(1)}});
    auto b = rig.source->Feed(1, {{20 * kMs, 60 * kMs, Bytes(2)}});
    // Both feeds close with an end of stream, and the sink sees a single one after both have come,
    // so waiting for it covers all samples.
    ASSERT_TRUE(rig.sink->WaitForEndOfStream());
    a.join();
    b.join();
    const auto seen = rig.sink->Samples();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(0, seen[0].start);
    EXPECT_EQ(40 * kMs, seen[0].stop);
    EXPECT_EQ(1, seen[0].data[0]);
    // Input 1's sample covered 20 to 60 ms. Its first 20 ms were already delivered from input 0,
    // so its start is moved to 40 ms and its stop stays.
    EXPECT_EQ(40 * kMs, seen[1].start);
    EXPECT_EQ(60 * kMs, seen[1].stop);
    EXPECT_EQ(2, seen[1].data[0]);
    EXPECT_EQ(1, rig.sink->EndOfStreams());
    rig.Stop();
}

TEST(MixerFilter, BreaksTiesByTheEarlierStopThenTheLowerInput) {
    struct Case {
        REFERENCE_TIME stop0, stop1;
        BYTE first;
    };
    // Both samples start at 0. In the first case input 1 stops at 20 ms against 40 ms and goes
    // first; in the second the stops are equal and input 0 wins.
    for (const Case& c : {Case{40 * kMs, 20 * kMs, 2}, Case{40 * kMs, 40 * kMs, 1}}) {
        MixerRig rig(2);
        rig.Connect();
        rig.Pause();
        auto a = rig.source->Feed(0, {{0, c.stop0, Bytes(1)}});
        auto b = rig.source->Feed(1, {{0, c.stop1, Bytes(2)}});
        ASSERT_TRUE(rig.sink->WaitForEndOfStream());
        a.join();
        b.join();
        const auto seen = rig.sink->Samples();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(c.first, seen[0].data[0]);
        rig.Stop();
    }
}

TEST(MixerFilter, DropsSamplesOutsideTheSegmentsWithoutWaitingForTheSleeper) {
    MixerRig rig(2);
    rig.mixer->ClearSegments(1);
    // Input 1 has something to show only from 10 s to 20 s.
    rig.mixer->AddSegment(1, 10000 * kMs, 20000 * kMs);
    rig.Connect();
    rig.Pause();
    // Input 0 runs on while input 1 sleeps; input 1's sample at 5 s is dropped unseen.
    auto b = rig.source->Feed(1, {{5000 * kMs, 5040 * kMs, Bytes(2)}}, false);
    // The join comes before input 0 sends anything, so the push has to return by itself. If it
    // waited for a turn, the test would hang here.
    b.join();
    auto a = rig.source->Feed(0, {{0, 40 * kMs, Bytes(1)}, {40 * kMs, 80 * kMs, Bytes(1)}}, false);
    // No end of stream is sent, so the test waits for the two samples. Input 0 gets both through
    // although input 1 has nothing pending, because a sleeping input is not waited for.
    ASSERT_TRUE(rig.sink->WaitForSamples(2));
    a.join();
    for (const auto& seen : rig.sink->Samples())
        EXPECT_EQ(1, seen.data[0]);
    rig.Stop();
}

TEST(MixerFilter, MergesTouchingSegmentsAndLooksOneMillisecondAhead) {
    MixerRig rig(1);
    IMixer* mixer = rig.mixer;
    mixer->ClearSegments(0);
    mixer->AddSegment(0, 0, 1000 * kMs);
    // A gap of one unit still counts as touching: the two become one segment that ends at 2000 ms.
    // The next block repeats this with a gap of two units, which keeps them apart.
    mixer->AddSegment(0, 1000 * kMs + 1, 2000 * kMs);
    REFERENCE_TIME end = 0;
    mixer->GetSegmentEnd(0, 500 * kMs, &end);
    EXPECT_EQ(2000 * kMs, end);

    mixer->ClearSegments(0);
    mixer->AddSegment(0, 0, 1000 * kMs);
    mixer->AddSegment(0, 1000 * kMs + 2, 2000 * kMs);
    mixer->GetSegmentEnd(0, 500 * kMs, &end);
    EXPECT_EQ(1000 * kMs, end);
    // Half a millisecond before the second segment counts as inside it.
    mixer->GetSegmentEnd(0, 1000 * kMs + 2 - 5000, &end);
    EXPECT_EQ(2000 * kMs, end);
    // Past the last segment there is no end to report, and the answer is kMixerEndOfTime.
    mixer->GetSegmentEnd(0, 3000 * kMs, &end);
    EXPECT_EQ(kMixerEndOfTime, end);
    REFERENCE_TIME edge = 0;
    mixer->GetNextSegmentEdge(0, 500 * kMs, &edge);
    // The edge after 500 ms is the start of the next segment, not the end of the one that contains
    // that time.
    EXPECT_EQ(1000 * kMs + 2, edge);

    // The mixer has one input, so index 1 is as invalid as -1.
    EXPECT_EQ(E_FAIL, mixer->GetSegmentEnd(1, 0, &end));
    EXPECT_EQ(E_FAIL, mixer->AddSegment(-1, 0, 1));
    EXPECT_TRUE(rig.mixer->SegmentsGiven());
}

TEST(MixerFilter, SendsOneEndOfStreamAfterEveryInputEnded) {
    MixerRig rig(3);
    rig.Connect();
    rig.Pause();
    std::vector<std::thread> feeds;
    for (int i = 0; i < 3; ++i)
        feeds.push_back(rig.source->Feed(i, {{i * 40 * kMs, (i + 1) * 40 * kMs, Bytes(BYTE(i))}}));
    ASSERT_TRUE(rig.sink->WaitForEndOfStream());
    for (auto& feed : feeds)
        feed.join();
    // The three samples lie end to end, 0 to 40, 40 to 80 and 80 to 120 ms, so none is trimmed or
    // dropped.
    EXPECT_EQ(3u, rig.sink->Samples().size());
    EXPECT_EQ(1, rig.sink->EndOfStreams());
    rig.Stop();
}

TEST(MixerFilter, ASeekReleasesAWaitingInputAndItsSampleIsNotDelivered) {
    MixerRig rig(2);
    rig.Connect();
    rig.Pause();
    // Input 1 never sends, so input 0 waits for its turn.
    std::atomic<bool> returned{false};
    std::thread a([&] {
        rig.source->Push(0, {0, 40 * kMs, Bytes(1)});
        returned = true;
    });
    // Gives the thread time to enter the mixer. A push that does not wait would have set the flag
    // by then.
    fw::Clock::SleepMs(50);
    EXPECT_FALSE(returned.load());
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(S_OK, rig.mixer->Output(0)->QueryInterface(IID_IMediaSeeking, seeking.ReleaseAndGetVoidAddress()));
    LONGLONG current = 5000 * kMs, stop = 0;
    // The mixer passes the seek to the source pins, and each connected source pin flushes
    // downstream while it handles it. That lets the waiting push return.
    EXPECT_EQ(S_OK, seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_NoPositioning));
    a.join();
    EXPECT_TRUE(returned.load());
    EXPECT_TRUE(rig.sink->Samples().empty());
    // Two inputs are flushed by the seek, but the sink sees a single flush.
    EXPECT_EQ(1, rig.sink->BeginFlushes());
    EXPECT_EQ(5000 * kMs, rig.mixer->SeekStart());
    ASSERT_EQ(1u, rig.source->Seeks(0).size());
    EXPECT_EQ(5000 * kMs, rig.source->Seeks(1)[0].first);
    rig.Stop();
}

TEST(MixerFilter, AnEndOfStreamThatArrivesDuringAFlushIsRefusedAtOnce) {
    MixerRig rig(2);
    rig.Connect();
    rig.Pause();
    // The flush is started on one pin by hand and left open, so the end of stream below arrives in
    // the middle of it.
    ASSERT_EQ(S_OK, rig.source->OutputPin(0)->DeliverBeginFlush());
    // Input 1 never sends: taken in now, the end of stream would wait for a turn that the flush has
    // already given away.
    std::atomic<bool> returned{false};
    // Written by the thread and read only after the join, so it needs no atomic, unlike the flag
    // that is polled.
    HRESULT hr = E_FAIL;
    std::thread a([&] {
        hr = rig.source->PushEndOfStream(0);
        returned = true;
    });
    // Polls for up to two seconds and does not join straight away: a join on a thread that never
    // returns would hang the test without reporting a failure.
    for (int i = 0; i < 200 && !returned.load(); ++i)
        fw::Clock::SleepMs(10);
    const bool refused_at_once = returned.load();
    if (!refused_at_once) {
        // Release the waiting thread with a seek, so that the test can end.
        ComPtr<IMediaSeeking> seeking;
        rig.mixer->Output(0)->QueryInterface(IID_IMediaSeeking, seeking.ReleaseAndGetVoidAddress());
        LONGLONG current = 0, stop = 0;
        seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_NoPositioning);
    }
    a.join();
    EXPECT_TRUE(refused_at_once);
    EXPECT_EQ(S_FALSE, hr);
    EXPECT_EQ(S_OK, rig.source->OutputPin(0)->DeliverEndFlush());
    // Input 0's end was refused and input 1 never ended, so nothing may have been passed on.
    EXPECT_EQ(0, rig.sink->EndOfStreams());
    rig.Stop();
}

TEST(MixerFilter, AnUpstreamFlushReleasesAnEndOfStreamWaitingForItsTurn) {
    MixerRig rig(2);
    rig.Connect();
    rig.Pause();
    // Input 1 never sends, so input 0's end of stream waits for its turn; the upstream then seeks
    // on its own (a flush through this input only) and stops its thread, which must come back.
    std::atomic<bool> returned{false};
    std::thread a([&] {
        rig.source->PushEndOfStream(0);
        returned = true;
    });
    fw::Clock::SleepMs(50);
    EXPECT_FALSE(returned.load());
    // Unlike in the test before, the end of stream is already waiting inside the mixer when the
    // flush begins.
    ASSERT_EQ(S_OK, rig.source->OutputPin(0)->DeliverBeginFlush());
    for (int i = 0; i < 200 && !returned.load(); ++i)
        fw::Clock::SleepMs(10);
    const bool released = returned.load();
    if (!released) {
        ComPtr<IMediaSeeking> seeking;
        rig.mixer->Output(0)->QueryInterface(IID_IMediaSeeking, seeking.ReleaseAndGetVoidAddress());
        LONGLONG current = 0, stop = 0;
        seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_NoPositioning);
    }
    a.join();
    EXPECT_TRUE(released);
    EXPECT_EQ(S_OK, rig.source->OutputPin(0)->DeliverEndFlush());
    EXPECT_EQ(0, rig.sink->EndOfStreams());
    rig.Stop();
}

TEST(MixerFilter, ASlaveMixerIsSeekedWithItsMasterAndIgnoresItsOwnSeeks) {
    MixerRig master(1), slave(1);
    master.Connect();
    slave.Connect();
    ASSERT_EQ(S_OK, master.mixer->SetSlaveMixer(slave.mixer));
    auto seek = [](MixerRig& rig) {
        ComPtr<IMediaSeeking> seeking;
        rig.mixer->Output(0)->QueryInterface(IID_IMediaSeeking, seeking.ReleaseAndGetVoidAddress());
        LONGLONG current = 2000 * kMs, stop = 0;
        return seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_NoPositioning);
    };
    // The slave answers S_OK to a seek of its own, yet its source is not seeked; the result code
    // does not show that the seek was ignored.
    EXPECT_EQ(S_OK, seek(slave));
    EXPECT_TRUE(slave.source->Seeks().empty());
    EXPECT_EQ(S_OK, seek(master));
    EXPECT_EQ(1u, master.source->Seeks().size());
    EXPECT_EQ(1u, slave.source->Seeks().size());
    // The slave's sink is flushed once, by the master's seek alone.
    EXPECT_EQ(1, slave.sink->BeginFlushes());
    EXPECT_EQ(S_OK, master.mixer->SetSlaveMixer(nullptr));
    // Detached, the slave follows its own seeks again, so its source's count rises from 1 to 2.
    EXPECT_EQ(S_OK, seek(slave));
    EXPECT_EQ(2u, slave.source->Seeks().size());
}

TEST(MixerFilter, DropsASampleThatWaitedPastItsLeadOnceDownstreamSentQuality) {
    MixerRig rig(2);
    rig.Connect();
    ComPtr<test::ManualClock> clock(new test::ManualClock());
    // Each filter gets the hand-driven clock before it runs, so the sample can become late only
    // when the test moves the time.
    for (IBaseFilter* filter : {static_cast<IBaseFilter*>(rig.source.Get()), rig.mixer_ref.Get(),
                                static_cast<IBaseFilter*>(rig.sink.Get())})
        filter->SetSyncSource(clock.Get());
    // Started from the sink upwards, for the same reason as in the rig's Pause.
    for (IBaseFilter* filter : {static_cast<IBaseFilter*>(rig.sink.Get()), rig.mixer_ref.Get(),
                                static_cast<IBaseFilter*>(rig.source.Get())})
        ASSERT_EQ(S_OK, filter->Run(clock->Origin()));
    // Waiting samples are given up only after a quality message has come, so one is sent even
    // though it reports no lateness.
    ASSERT_EQ(S_OK, rig.sink->SendQuality(0));

    std::atomic<bool> returned{false};
    std::thread a([&] {
        rig.source->Push(0, {0, 40 * kMs, Bytes(1)});
        returned = true;
    });
    fw::Clock::SleepMs(50);
    EXPECT_FALSE(returned.load());
    // One second past its stop the sample counts as late.
    clock->Set(1050 * kMs);
    // The clock now stands at 1050 ms, 1010 ms past the sample's stop at 40 ms and so over the one
    // second allowed. The push returns with input 1 still silent.
    a.join();
    EXPECT_TRUE(rig.sink->Samples().empty());
    EXPECT_EQ(40 * kMs, rig.mixer->LateStop());
    // What comes later for time already given up is dropped at once, never delivered out of order.
    EXPECT_EQ(S_OK, rig.source->Push(1, {0, 40 * kMs, Bytes(2)}));
    EXPECT_TRUE(rig.sink->Samples().empty());
    rig.Stop();
    // Stopping forgets the quality message, so the next run starts without dropping.
    EXPECT_FALSE(rig.mixer->QualityReceived());
}

TEST(MixerFilter, AQualityMessageNeverWaitsForTheFilterLock) {
    // A renderer sends quality from its streaming thread holding its own locks, which a thread that
    // connects or flushes through the mixer takes while it holds the filter lock: waiting for the
    // filter lock here would close a cycle that can deadlock.
    MixerRig rig(1);
    rig.Connect();
    std::promise<HRESULT> sent;
    std::future<HRESULT> result = sent.get_future();
    std::thread renderer;
    {
        // Held by this thread while another sends the quality message. A Notify that took the same
        // lock would not finish until the block ends, and the wait below would time out.
        CAutoLock held(rig.mixer);
        renderer = std::thread([&] { sent.set_value(rig.sink->SendQuality(80 * kMs)); });
        EXPECT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(10)));
    }
    // Joined after the lock is released, so even a Notify that did wait for it can finish, and the
    // test fails instead of hanging.
    renderer.join();
    EXPECT_TRUE(rig.mixer->QualityReceived());
    EXPECT_EQ(80 * kMs, rig.mixer->LastQuality().Late);
}

TEST(MixerFilter, RepeatedSeeksAndStopsWhileRunningNeverHang) {
    MixerRig rig(2);
    rig.Connect();
    for (int round = 0; round < 20; ++round) {
        rig.Pause();
        std::atomic<bool> stop{false};
        std::vector<std::thread> feeds;
        for (int input = 0; input < 2; ++input)
            feeds.emplace_back([&, input] {
                // Up to 50 samples of 40 ms. Push results are ignored, since seeks and stops are
                // expected to refuse some of them.
                for (REFERENCE_TIME t = 0; !stop.load() && t < 2000 * kMs; t += 40 * kMs)
                    rig.source->Push(input, {t, t + 40 * kMs, Bytes(BYTE(input))});
            });
        ComPtr<IMediaSeeking> seeking;
        rig.mixer->Output(0)->QueryInterface(IID_IMediaSeeking, seeking.ReleaseAndGetVoidAddress());
        for (int seek = 0; seek < 3; ++seek) {
            LONGLONG current = seek * 1000 * kMs, none = 0;
            seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &none, AM_SEEKING_NoPositioning);
        }
        // The flag comes first so that no feed goes on to a new sample, then Stop releases a push
        // that is waiting in the mixer, and only then can the threads be joined.
        stop = true;
        rig.Stop();
        for (auto& feed : feeds)
            feed.join();
    }
    // There is nothing to compare: a deadlock would show as a test that never gets here.
    SUCCEED();
}

}  // namespace
}  // namespace fw
