/*
 * Puts the tee, queue and FIFO filters between a source that pushes from a thread the test
 * controls and a sink that records, and can hold, what arrives. The tests connect the pins, start
 * from the sink back to the source, push numbered frames and compare the sink's record with what
 * was pushed. Filters with worker threads deliver late, so results are polled with a deadline
 * rather than read at once. A held sink is let go before the filters feeding it are stopped. The
 * last test creates each listed filter class by its id.
 */
#include <gtest/gtest.h>

#include "app/filters/filter_classes.h"
#include "app/filters/mixer/fifo.h"
#include "app/filters/mixer/queue_filter.h"
#include "app/filters/mixer/tee.h"
#include "mixer_fixtures.h"
#include "support/ends_within.h"

namespace fw {
namespace {

using test::Block;
using test::RecordingSink;
using test::TestSource;

// In 100 ns units, so 40 ms; the same value as the default frame time of the RGB test types.
constexpr REFERENCE_TIME kFrame = 400000;

// The number can be read back from both the times and the bytes: frame 2 runs from 800000 to
// 1200000 and holds sixteen bytes of 2. The byte wraps above 255. The data is a marker, shorter
// than a 4x4 RGB24 picture.
Block FrameAt(int n) {
    return {n * kFrame, (n + 1) * kFrame, std::vector<BYTE>(16, BYTE(n))};
}

// Gives up after 2000 sleeps of 5 ms, about 10 s.
bool WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i)
        fw::Clock::SleepMs(5);
    // Asked again after the loop, so a condition that has held is evaluated twice. It must stay
    // true once it is, and its side effects happen one more time.
    return done();
}

// The cast is unchecked, so `Filter` must be the class the object was created as. The result holds
// no reference and lives only as long as the ComPtr keeps the filter.
template <class Filter>
Filter* Inner(const ComPtr<IBaseFilter>& filter) {
    return static_cast<Filter*>(static_cast<CBaseFilter*>(filter.Get()));
}

// Tee ---------------------------------------------------------------------------------------------

struct TeeRig {
    explicit TeeRig(int outputs, bool first_blocks = false) {
        HRESULT hr = S_OK;
        filter = ComPtr<IBaseFilter>(static_cast<IBaseFilter*>(static_cast<CBaseFilter*>(new TeeFilter(nullptr, &hr))));
        tee = Inner<TeeFilter>(filter);
        for (int i = 0; i < outputs; ++i) {
            tee->AddPin();
            // Only the first sink can be a blocking one, which leaves the others free to show what
            // the tee does meanwhile.
            sinks.emplace_back(new RecordingSink(i == 0 && first_blocks));
        }
        // Three buffers are few enough for a test to use them up with a handful of frames.
        source = ComPtr<TestSource>(new TestSource({test::Rgb24Type(4, 4)}, 65536, 3));
    }
    // Connected pins hold each other's filters: the rings are broken so that the filters go.
    ~TeeRig() { test::DisconnectAll(filter.Get()); }
    // The input goes first because the outputs cannot connect without it. A failed ASSERT leaves
    // this method only; the test body carries on.
    void Connect() {
        ASSERT_EQ(S_OK, test::ConnectPins(source->OutputPin(), tee->Input()));
        for (size_t i = 0; i < sinks.size(); ++i)
            ASSERT_EQ(S_OK, test::ConnectPins(tee->Output(int(i)), sinks[i]->Pin()));
    }
    // Downstream first, so that the sinks are ready before anything upstream can deliver to them.
    void Pause() {
        for (auto& sink : sinks)
            sink->Pause();
        tee->Pause();
        source->Pause();
    }
    // Holds are lifted first: a thread still waiting inside a sink's Receive could keep the
    // filters above it from stopping.
    void Stop() {
        for (auto& sink : sinks)
            sink->Hold(false);
        source->Stop();
        tee->Stop();
        for (auto& sink : sinks)
            sink->Stop();
    }
    ComPtr<IBaseFilter> filter;
    TeeFilter* tee = nullptr;
    ComPtr<TestSource> source;
    std::vector<ComPtr<RecordingSink>> sinks;
};

TEST(Tee, ABlockedOutputHoldsUpTheOthersOnlyOnceEveryBufferWaitsForIt) {
    TeeRig rig(2, true);
    rig.Connect();
    // Set before the graph starts, so that the very first frame is caught. The sink records a
    // sample before it holds it, which is why one shows up below.
    rig.sinks[0]->Hold(true);
    rig.Pause();
    std::atomic<int> pushed{0};
    std::thread feed([&] {
        for (int n = 0; n < 6; ++n) {
            if (rig.source->Push(0, FrameAt(n)) != S_OK)
                break;
            ++pushed;
        }
    });
    // The shared allocator has three buffers: the free output gets three samples, then both stall.
    ASSERT_TRUE(WaitUntil([&] { return rig.sinks[1]->Samples().size() >= 3; }));
    // Leaves time for a fourth sample to arrive wrongly; without the pause the count of three
    // could be checked too early to mean anything.
    fw::Clock::SleepMs(50);
    EXPECT_EQ(3u, rig.sinks[1]->Samples().size());
    EXPECT_EQ(1u, rig.sinks[0]->Samples().size());
    // Every output delivers the same buffers.
    EXPECT_EQ(rig.sinks[0]->Samples()[0].buffer, rig.sinks[1]->Samples()[0].buffer);
    // Must come before the join: the feeding thread is stalled on frame 3 and can finish its six
    // pushes only once buffers return.
    rig.sinks[0]->Hold(false);
    feed.join();
    EXPECT_TRUE(WaitUntil([&] { return rig.sinks[0]->Samples().size() == 6 && rig.sinks[1]->Samples().size() == 6; }));
    EXPECT_EQ(S_OK, rig.tee->DropSamples(1, 2, 3));
    rig.Stop();
}

TEST(Tee, EndsTheStreamOnEveryOutputWhenPausedWithoutAnInput) {
    TeeRig rig(2);
    ComPtr<TestSource> other(new TestSource({test::Rgb24Type(4, 4)}));
    // With no input, the outputs cannot connect; a tee whose input went away still ends its outputs.
    ASSERT_EQ(S_OK, test::ConnectPins(rig.source->OutputPin(), rig.tee->Input()));
    for (size_t i = 0; i < rig.sinks.size(); ++i)
        ASSERT_EQ(S_OK, test::ConnectPins(rig.tee->Output(int(i)), rig.sinks[i]->Pin()));
    // Each pin keeps its own side of a connection, so both are told.
    rig.source->OutputPin()->Disconnect();
    rig.tee->Input()->Disconnect();
    // No source is left to send an end of stream, so the one the sinks wait for has to come from
    // the tee itself.
    rig.Pause();
    for (auto& sink : rig.sinks)
        EXPECT_TRUE(sink->WaitForEndOfStream());
    rig.Stop();
}

TEST(Tee, GivesSeekingToOneOutputAtATime) {
    TeeRig rig(2);
    rig.Connect();
    ComPtr<IMediaSeeking> first, second;
    ASSERT_EQ(S_OK, rig.tee->Output(0)->QueryInterface(IID_IMediaSeeking, first.ReleaseAndGetVoidAddress()));
    // Refused while `first` is still held; the next test shows that giving the interface back is
    // not enough to free it.
    EXPECT_EQ(E_NOINTERFACE, rig.tee->Output(1)->QueryInterface(IID_IMediaSeeking, second.ReleaseAndGetVoidAddress()));
    LONGLONG duration = 0;
    EXPECT_EQ(S_OK, first->GetDuration(&duration));
    // The tee has no duration of its own here: the answer must have come from the source through
    // the input.
    EXPECT_EQ(rig.source->duration, duration);
}

TEST(Tee, HandsSeekingOnOnceItsHolderIsGone) {
    TeeRig rig(0);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(S_OK, rig.tee->AddPin());
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(S_OK, rig.tee->Output(0)->QueryInterface(IID_IMediaSeeking, seeking.ReleaseAndGetVoidAddress()));
    // Drops the test's reference, but output 0 stays the holder, as the refusal on the next line
    // shows.
    seeking.Reset();
    EXPECT_EQ(E_NOINTERFACE, rig.tee->Output(1)->QueryInterface(IID_IMediaSeeking, seeking.ReleaseAndGetVoidAddress()));
    // Pin 0 is the input, so pin 1 is output 0, the one that was given seeking.
    IPin* holder = rig.tee->GetPin(1);
    // GetPin adds no reference. The pair makes a Release that falls back to the filter's own
    // count, which is what removes a spare pin; `holder` must not be used afterwards.
    holder->AddRef();
    holder->Release();  // an unconnected spare: destroyed, and the seeking is free again
    // One input and three outputs made four pins; one output has gone.
    EXPECT_EQ(3, rig.tee->GetPinCount());
    EXPECT_EQ(S_OK, rig.tee->Output(1)->QueryInterface(IID_IMediaSeeking, seeking.ReleaseAndGetVoidAddress()));
}

TEST(Tee, RefusesAnInputTypeThatAConnectedOutputsDownstreamRefuses) {
    TeeRig rig(1);
    ComPtr<TestSource> rgb(new TestSource({test::Rgb24Type(4, 4)}));
    ComPtr<TestSource> pcm(new TestSource({test::PcmType(48000, 16, 2)}));
    ASSERT_EQ(S_OK, test::ConnectPins(rgb->OutputPin(), rig.tee->Input()));
    // The sink takes nothing but this type from here on, so a refusal of PCM can be traced to it.
    rig.sinks[0]->only_type = std::make_unique<CMediaType>(test::Rgb24Type(4, 4));
    ASSERT_EQ(S_OK, test::ConnectPins(rig.tee->Output(0), rig.sinks[0]->Pin()));
    const CMediaType other = test::PcmType(48000, 16, 2);
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, rig.tee->Input()->CheckMediaType(&other));
}

TEST(Tee, DestroysAnUnconnectedSpareOutputAndKeepsCountingNames) {
    TeeRig rig(0);
    ASSERT_EQ(S_OK, rig.tee->AddPin());
    ASSERT_EQ(S_OK, rig.tee->AddPin());
    EXPECT_EQ(3, rig.tee->GetPinCount());
    IPin* second = rig.tee->GetPin(2);
    second->AddRef();
    second->Release();  // back to the filter's own reference, with two outputs unconnected
    EXPECT_EQ(2, rig.tee->GetPinCount());
    ASSERT_EQ(S_OK, rig.tee->AddPin());
    PIN_INFO info{};
    rig.tee->GetPin(2)->QueryPinInfo(&info);
    // QueryPinInfo hands out a reference to the filter, which the caller has to release.
    if (info.pFilter)
        info.pFilter->Release();
    // Two outputs were added and one removed, yet the new one is number 3, not 2: numbers are not
    // reused, so a name never comes to mean another pin.
    EXPECT_EQ(std::u16string(u"Output3"), std::u16string(info.achName));
}

// Queue -------------------------------------------------------------------------------------------

struct QueueRig {
    QueueRig() {
        HRESULT hr = S_OK;
        filter = ComPtr<IBaseFilter>(static_cast<IBaseFilter*>(static_cast<CBaseFilter*>(
            new QueueFilter("QueueFilter", nullptr, &hr))));
        queue = Inner<QueueFilter>(filter);
        // The source asks for two buffers only, so a larger agreed count must come from the queue.
        source = ComPtr<TestSource>(new TestSource({test::Rgb24Type(4, 4)}, 65536, 2));
        sink = ComPtr<RecordingSink>(new RecordingSink(true));
    }
    ~QueueRig() { test::DisconnectAll(filter.Get()); }
    void Connect() {
        ASSERT_EQ(S_OK, test::ConnectPins(source->OutputPin(), queue->Input()));
        ASSERT_EQ(S_OK, test::ConnectPins(queue->Output(), sink->Pin()));
    }
    // Same order as the tee's rig: free the sink's waiting thread, then stop from the source down.
    void Stop() {
        sink->Hold(false);
        source->Stop();
        queue->Stop();
        sink->Stop();
    }
    ComPtr<IBaseFilter> filter;
    QueueFilter* queue = nullptr;
    ComPtr<TestSource> source;
    ComPtr<RecordingSink> sink;
};

TEST(QueueFilter, RaisesTheBufferCountItIsGiven) {
    QueueRig rig;
    XOutputBuffering* buffering = rig.queue;
    EXPECT_EQ(E_INVALIDARG, buffering->SetOutputBuffering(1));
    // Set before connecting, since the buffer count is agreed while the pins connect.
    EXPECT_EQ(S_OK, buffering->SetOutputBuffering(8));
    rig.Connect();
    EXPECT_GE(rig.queue->Input()->AgreedCount(), 8);
    ALLOCATOR_PROPERTIES props{};
    rig.queue->SharedAllocator()->GetProperties(&props);
    EXPECT_GE(props.cBuffers, 8);
}

TEST(QueueFilter, HoldsTheUpstreamWhilePausedUntilTheGraphRuns) {
    QueueRig rig;
    rig.Connect();
    rig.sink->Hold(true);
    rig.sink->Pause();
    rig.queue->Pause();
    rig.source->Pause();
    std::atomic<int> pushed{0};
    std::thread feed([&] {
        for (int n = 0; n < 3; ++n) {
            rig.source->Push(0, FrameAt(n));
            ++pushed;
        }
    });
    // The first sample reaches the (blocking) sink, the second waits in the list, the third receive waits.
    ASSERT_TRUE(WaitUntil([&] { return rig.sink->Samples().size() == 1 && pushed.load() == 2; }));
    // A third push that wrongly got through would show up in this time.
    fw::Clock::SleepMs(50);
    EXPECT_EQ(2, pushed.load());
    EXPECT_EQ(1, rig.queue->Output()->QueuedCount());
    rig.sink->Hold(false);
    // Has to precede the join, as the third push is waiting for the graph to run.
    rig.queue->Run(0);
    feed.join();
    EXPECT_EQ(3, pushed.load());
    EXPECT_TRUE(WaitUntil([&] { return rig.sink->Samples().size() == 3; }));
    rig.Stop();
}

TEST(QueueFilter, PassesAQualityMessageUpstreamWithTheNextSample) {
    QueueRig rig;
    rig.Connect();
    rig.sink->Run(0);
    rig.queue->Run(0);
    rig.source->Run(0);
    // The message cannot be passed on at once, so the sender is told of failure, but the queue
    // keeps it.
    EXPECT_EQ(E_FAIL, rig.sink->SendQuality(123));
    EXPECT_TRUE(rig.source->Qualities().empty());
    rig.source->Push(0, FrameAt(0));
    // Read without waiting: the message travels up on the pushing thread, during Push. The second
    // push below adds nothing, so it is delivered once.
    EXPECT_EQ(std::vector<REFERENCE_TIME>{123}, rig.source->Qualities());
    rig.source->Push(0, FrameAt(1));
    EXPECT_EQ(1u, rig.source->Qualities().size());
    rig.Stop();
}

TEST(QueueFilter, TellsTheUpstreamOnceADeliveryDownstreamHasFailed) {
    QueueRig rig;
    // Replaces the rig's blocking sink, and so must happen before Connect.
    rig.sink = ComPtr<RecordingSink>(new RecordingSink(false));
    rig.sink->receive_result = E_FAIL;
    rig.Connect();
    rig.sink->Run(0);
    rig.queue->Run(0);
    rig.source->Run(0);
    // The queue's thread meets the failure after the first receive has returned; from then on the
    // upstream hears of it.
    EXPECT_EQ(S_OK, rig.source->Push(0, FrameAt(0)));
    int n = 1;
    HRESULT last = S_OK;
    // How many pushes succeed first depends on the queue's thread, so each poll pushes a new
    // frame. WaitUntil asks once more after the first failure, so `last` comes from a later push
    // and shows that the error persists.
    EXPECT_TRUE(WaitUntil([&] { return FAILED(last = rig.source->Push(0, FrameAt(n++))); }));
    EXPECT_EQ(E_FAIL, last);
    // After the failed delivery, the later frames never reached the sink.
    EXPECT_EQ(1u, rig.sink->Samples().size());
    rig.Stop();
}

TEST(QueueFilter, EndsTheStreamAtOnceWhenPausedWithoutAnInput) {
    QueueRig rig;
    ASSERT_EQ(S_OK, test::ConnectPins(rig.source->OutputPin(), rig.queue->Input()));
    ASSERT_EQ(S_OK, test::ConnectPins(rig.queue->Output(), rig.sink->Pin()));
    rig.source->OutputPin()->Disconnect();
    rig.queue->Input()->Disconnect();
    rig.sink->Pause();
    rig.queue->Pause();
    EXPECT_TRUE(rig.sink->WaitForEndOfStream());
    rig.Stop();
}

TEST(QueueFilter, RefusesAnOutputTypeTheUpstreamCannotProduce) {
    QueueRig rig;
    ASSERT_EQ(S_OK, test::ConnectPins(rig.source->OutputPin(), rig.queue->Input()));
    const CMediaType other = test::PcmType(48000, 16, 2);
    // The output is unconnected, so the refusal comes from the upstream side, where the source
    // offers only RGB24.
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, rig.queue->Output()->CheckMediaType(&other));
}

// Fifo --------------------------------------------------------------------------------------------

TEST(Fifo, QueuesSamplesForItsOwnThreadAndChangesNothing) {
    HRESULT hr = S_OK;
    ComPtr<IBaseFilter> filter(static_cast<IBaseFilter*>(static_cast<CBaseFilter*>(new FifoFilter(nullptr, &hr))));
    auto* fifo = Inner<FifoFilter>(filter);
    IFifo* length = fifo;
    LONG count = 0;
    // There is no queue to measure before the pins are connected.
    EXPECT_EQ(E_UNEXPECTED, length->GetQueueLength(&count));

    ComPtr<TestSource> source(new TestSource({test::Rgb24Type(4, 4)}, 65536, 2));
    ComPtr<RecordingSink> sink(new RecordingSink());
    ASSERT_EQ(S_OK, test::ConnectPins(source->OutputPin(), fifo->Input()));
    ASSERT_EQ(S_OK, test::ConnectPins(fifo->Output(), sink->Pin()));
    ALLOCATOR_PROPERTIES props{};
    fifo->Input()->PeekAllocator()->GetProperties(&props);
    // The source asked for two buffers; the FIFO raises that to its own minimum.
    EXPECT_GE(props.cBuffers, FifoFilter::kMinBuffers);

    sink->Hold(true);
    sink->Pause();
    fifo->Pause();
    source->Pause();
    // The upstream runs ahead of a held downstream.
    for (int n = 0; n < 5; ++n)
        ASSERT_EQ(S_OK, source->Push(0, FrameAt(n)));
    // Waits for the FIFO's thread to take frame 0 out. Before that the length could still be 5;
    // after it, 5 - 1 = 4.
    ASSERT_TRUE(WaitUntil([&] { return sink->Samples().size() == 1; }));
    ASSERT_EQ(S_OK, length->GetQueueLength(&count));
    EXPECT_EQ(4, count);
    sink->Hold(false);
    // The end is queued behind the samples, so once it arrives the five frames have been
    // delivered.
    source->PushEndOfStream(0);
    ASSERT_TRUE(sink->WaitForEndOfStream());
    const auto seen = sink->Samples();
    ASSERT_EQ(5u, seen.size());
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(n * kFrame, seen[n].start);
        EXPECT_EQ(BYTE(n), seen[n].data[0]);
    }
    source->Stop();
    fifo->Stop();
    sink->Stop();
    test::DisconnectAll(filter.Get());
}

// A graph stops from its downstream end. A producer that waits for a buffer the queue holds (running),
// or for its turn (paused), is let go by then, and every stop ends.
TEST(QueueingFilters, StopEndsWhileTheProducerWaits) {
    // Four rounds: each filter, once running and once paused, since the producer waits for a
    // different reason in each state.
    for (const bool fifo : {false, true}) {
        for (const bool paused : {false, true}) {
            SCOPED_TRACE(std::string(fifo ? "fifo" : "queue") + (paused ? ", paused" : ", running"));
            HRESULT hr = S_OK;
            CBaseFilter* middle =
                fifo ? static_cast<CBaseFilter*>(new FifoFilter(nullptr, &hr))
                     : static_cast<CBaseFilter*>(new QueueFilter("QueueFilter", nullptr, &hr));
            ComPtr<IBaseFilter> filter(static_cast<IBaseFilter*>(middle));
            ComPtr<TestSource> source(new TestSource({test::Rgb24Type(4, 4)}, 65536, 2));
            ComPtr<RecordingSink> sink(new RecordingSink(true));
            // Both filters have their input at index 0 and their output at index 1, so the common
            // base class is enough to connect them.
            ASSERT_EQ(S_OK, test::ConnectPins(source->OutputPin(), middle->GetPin(0)));
            ASSERT_EQ(S_OK, test::ConnectPins(middle->GetPin(1), sink->Pin()));
            sink->Hold(true);
            for (CBaseFilter* f :
                 {static_cast<CBaseFilter*>(sink.Get()), middle, static_cast<CBaseFilter*>(source.Get())})
                paused ? f->Pause() : f->Run(0);
            std::atomic<int> pushed{0};
            std::thread feed([&] {
                // Forty frames are more than the graph can hold. The loop also ends when a push
                // fails, which is how a stop lets the thread finish.
                for (int n = 0; n < 40 && SUCCEEDED(source->Push(0, FrameAt(n))); ++n)
                    ++pushed;
            });
            EXPECT_TRUE(WaitUntil([&] { return sink->Samples().size() == 1; }));
            fw::Clock::SleepMs(50);
            // Shows that the producer really is waiting; otherwise the stop below would be tried
            // on a thread that had already finished.
            EXPECT_LT(pushed.load(), 40);
            test::EndsWithin(std::chrono::seconds(20), "the stop", [&] {
                // The sink lets its held sample go once it has stopped, as a renderer does.
                sink->Stop();
                sink->Hold(false);
                middle->Stop();
                source->Stop();
                // Joined inside the time limit, so a producer left waiting counts as a stop that
                // did not end.
                feed.join();
            });
            test::DisconnectAll(filter.Get());
        }
    }
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

TEST(OwnFilterClasses, CreatesTheProgramsOwnFiltersByClassId) {
    for (const ClassEntry& entry : OwnFilterClasses().classes) {
        // Names the class in a failure message, as one loop covers the whole table.
        SCOPED_TRACE(std::string(entry.name));
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(S_OK, CreateInstance(&OwnFilterClasses(), entry.clsid, nullptr, IBaseFilter::kIid,
                                       filter.ReleaseAndGetVoidAddress()));
        CLSID clsid{};
        filter->GetClassID(&clsid);
        // The filter must report the id it was created by, which catches an entry paired with
        // another filter's constructor.
        EXPECT_EQ(entry.clsid, clsid);
    }
}

}  // namespace
}  // namespace fw
