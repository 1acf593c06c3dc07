// The runtime as a whole: state changes, events, seeking and format changes in real graphs.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <random>
#include <thread>
#include <chrono>

#include "test_filters.h"

namespace fw::graph::test {
namespace {

// The speed belongs to the whole process, so the destructor puts it back even when a failed ASSERT
// leaves the test early. It sets 1.0 and not the earlier value, so nested objects would not
// restore the outer speed.
struct ClockSpeed {
    explicit ClockSpeed(double factor) { fw::Clock::SetSpeed(factor); }
    ~ClockSpeed() { fw::Clock::SetSpeed(1.0); }
};

// The index counts only pins of the wanted direction. With the pins input, output, output and
// index 1, the input leaves the index alone, the first output lowers it to 0 and the second is
// returned. When the pins run out the result is null.
ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION direction, int index = 0) {
    ComPtr<IEnumPins> pins;
    filter->EnumPins(&pins);
    for (;;) {
        ComPtr<IPin> pin;
        ULONG fetched = 0;
        if (pins->Next(1, &pin, &fetched) != S_OK)
            return nullptr;
        PIN_DIRECTION d;
        pin->QueryDirection(&d);
        if (d == direction && index-- == 0)
            return pin;
    }
}

// Counts the completions that are in the queue now and within `settle_ms` after.
int CountCompletions(IMediaEvent* events, LONG settle_ms) {
    int completions = 0;
    LONG code;
    LONG_PTR p1, p2;
    // The wait starts afresh for each event, so the loop ends after a quiet spell of settle_ms and
    // not after a fixed total. With 0 it only empties what is already queued. Events of other
    // kinds are taken out and dropped.
    while (events->GetEvent(&code, &p1, &p2, settle_ms) == S_OK)
        if (code == EC_COMPLETE)
            ++completions;
    return completions;
}

TEST(Runtime, StateChangesAndOneCompletionForABranchingGraph) {
    ClockSpeed fast(10.0);
    auto graph = NewGraph();
    // Two output streams of 25 frames. Each frame lasts 400000 units of 100 ns, or 40 ms, so the
    // duration checked below is 10,000,000 units, one second.
    ComPtr<TestSource> source(new TestSource(2, 25));
    ComPtr<TestInPlace> middle(new TestInPlace);
    ComPtr<TestRenderer> first(new TestRenderer), second(new TestRenderer);
    ASSERT_EQ(S_OK, graph->AddFilter(source.Get(), u"source"));
    ASSERT_EQ(S_OK, graph->AddFilter(middle.Get(), u"middle"));
    ASSERT_EQ(S_OK, graph->AddFilter(first.Get(), u"first"));
    ASSERT_EQ(S_OK, graph->AddFilter(second.Get(), u"second"));
    ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(source.Get(), PINDIR_OUTPUT, 0).Get(),
                                         PinOf(middle.Get(), PINDIR_INPUT).Get(), nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(middle.Get(), PINDIR_OUTPUT).Get(),
                                         PinOf(first.Get(), PINDIR_INPUT).Get(), nullptr));
    ASSERT_EQ(S_OK, graph->Connect(PinOf(source.Get(), PINDIR_OUTPUT, 1).Get(),
                                   PinOf(second.Get(), PINDIR_INPUT).Get()));

    auto control = graph.As<IMediaControl>();
    auto events = graph.As<IMediaEvent>();
    auto seeking = graph.As<IMediaSeeking>();
    ASSERT_TRUE(control && events && seeking);

    LONGLONG duration = 0;
    ASSERT_EQ(S_OK, seeking->GetDuration(&duration));
    EXPECT_EQ(25 * 400000, duration);

    // Pausing cues both renderers: GetState settles on paused.
    EXPECT_EQ(S_FALSE, control->Pause());
    // -1 is none of the filter states, so the comparison cannot pass on a value that GetState left
    // untouched.
    OAFilterState state = -1;
    EXPECT_EQ(S_OK, control->GetState(5000, &state));
    EXPECT_EQ(State_Paused, state);

    // The calls run on another thread so that a deadlock in the graph shows up as a timeout of the
    // wait below, with its own message.
    auto body = std::async(std::launch::async, [&] {
        // A fixed seed gives the same sequence of calls on each run, so a failure can be repeated
        // up to the timing of the threads.
        std::mt19937 random(1234);
        for (int i = 0; i < 2000; ++i) {
            // The results of these calls are ignored on purpose: many are cut short by the next
            // one. What counts is that none of them hangs and that the graph still plays properly
            // afterwards.
            switch (random() % 5) {
                case 0:
                    control->Run();
                    break;
                case 1:
                    control->Pause();
                    break;
                case 2:
                    control->Stop();
                    break;
                case 3: {
                    // The targets are the starts of frames 0 to 24. The highest, 24 * 400000 =
                    // 9,600,000, is still inside the stream of 10,000,000.
                    LONGLONG at = LONGLONG(random() % 25) * 400000;
                    seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr,
                                          AM_SEEKING_NoPositioning);
                    break;
                }
                default:
                    control->GetState(LONG(random() % 3), &state);
                    break;
            }
        }
        // Then play the whole stream once.
        control->Stop();
        // The random phase may have played to the end and left completions behind. They are
        // removed after the stop and before the last run, or WaitForCompletion could return at
        // once with an old one.
        CountCompletions(events.Get(), 0);
        LONGLONG zero = 0;
        // The random seeks leave the position anywhere in the stream, so it goes back to 0 for a
        // full playback.
        seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        first->Samples();
        control->Run();
        LONG code = 0;
        const HRESULT hr = events->WaitForCompletion(20000, &code);
        return std::make_pair(hr, code);
    });
    ASSERT_EQ(std::future_status::ready, body.wait_for(std::chrono::seconds(240))) << "the graph hangs";
    const auto [hr, code] = body.get();
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(EC_COMPLETE, code);
    // Two renderers reach the end of their streams, but the graph reports one completion for them
    // all. WaitForCompletion has taken that one, so nothing may follow within 300 ms.
    EXPECT_EQ(0, CountCompletions(events.Get(), 300)) << "a second completion";
    EXPECT_EQ(S_OK, control->Stop());
}

TEST(Runtime, CompletionWaitsForEveryRendererAndDefaultHandlingCanBeCancelled) {
    ClockSpeed fast(10.0);
    for (bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled);
        auto graph = NewGraph();
        ComPtr<TestSource> source(new TestSource(2, 5));
        ComPtr<TestRenderer> first(new TestRenderer), second(new TestRenderer);
        graph->AddFilter(source.Get(), u"source");
        graph->AddFilter(first.Get(), u"first");
        graph->AddFilter(second.Get(), u"second");
        ASSERT_EQ(S_OK, graph->Render(PinOf(source.Get(), PINDIR_OUTPUT, 0).Get()));
        ASSERT_EQ(S_OK, graph->Render(PinOf(source.Get(), PINDIR_OUTPUT, 1).Get()));
        // Render used the renderers already in the graph rather than adding any.
        ComPtr<IEnumFilters> filters;
        graph->EnumFilters(&filters);
        ULONG count = 0;
        IBaseFilter* all[8];
        // The enumerator returns each filter with a reference of its own, which the loop below
        // gives back; otherwise the filters would outlive the graph.
        filters->Next(8, all, &count);
        for (ULONG i = 0; i < count; ++i)
            all[i]->Release();
        EXPECT_EQ(3u, count);

        auto events = graph.As<IMediaEvent>();
        if (cancelled) {
            // The default handling gathers the renderers' completions into one. It is switched off
            // before the run so that no completion can pass under the old rule.
            EXPECT_EQ(S_OK, events->CancelDefaultHandling(EC_COMPLETE));
        }
        OAEVENT handle = 0;
        ASSERT_EQ(S_OK, events->GetEventHandle(&handle));
        ASSERT_EQ(S_OK, graph.As<IMediaControl>()->Run());
        ASSERT_TRUE(WaitForGraphEvent(handle, 10000));
        // The second parameter tells which renderer sent the event. Two different values show that
        // both reported, and not one of them twice.
        std::set<LONG_PTR> senders;
        int completions = 0;
        LONG code;
        LONG_PTR p1, p2;
        // The renderers need not finish together, so after the first event each call waits up to a
        // second for the other. With default handling the loop stops at the first completion,
        // otherwise at the second.
        while (events->GetEvent(&code, &p1, &p2, 1000) == S_OK) {
            if (code != EC_COMPLETE)
                continue;
            ++completions;
            senders.insert(p2);
            if (!cancelled || completions == 2)
                break;
        }
        EXPECT_EQ(cancelled ? 2 : 1, completions);
        if (cancelled) {
            EXPECT_EQ(2u, senders.size()) << "each renderer reports itself";
        }
        EXPECT_EQ(5u, first->Samples().size());
        EXPECT_EQ(5u, second->Samples().size());
        graph.As<IMediaControl>()->Stop();
    }
}

// A filter between source and renderer that refuses to pause, or to run, as a lost device does.
class RefusingFilter : public TestInPlace {
public:
    // Each object refuses exactly one of the two changes and hands the other to TestInPlace, so a
    // refused run comes after a pause that this filter accepted.
    explicit RefusingFilter(bool at_pause) : _at_pause(at_pause) {}
    HRESULT Pause() override { return _at_pause ? VFW_E_NOT_CONNECTED : TestInPlace::Pause(); }
    HRESULT Run(REFERENCE_TIME start) override { return _at_pause ? TestInPlace::Run(start) : VFW_E_NOT_CONNECTED; }

private:
    bool _at_pause;
};

TEST(Runtime, AFilterThatRefusesToPauseOrRunLeavesTheWholeGraphStopped) {
    for (bool at_pause : {true, false}) {
        SCOPED_TRACE(at_pause ? "pause refused" : "run refused");
        auto graph = NewGraph();
        ComPtr<TestSource> source(new TestSource(1, 50));
        ComPtr<RefusingFilter> middle(new RefusingFilter(at_pause));
        ComPtr<TestRenderer> renderer(new TestRenderer);
        graph->AddFilter(source.Get(), u"source");
        graph->AddFilter(middle.Get(), u"middle");
        graph->AddFilter(renderer.Get(), u"renderer");
        ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(source.Get(), PINDIR_OUTPUT).Get(),
                                             PinOf(middle.Get(), PINDIR_INPUT).Get(), nullptr));
        ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(middle.Get(), PINDIR_OUTPUT).Get(),
                                             PinOf(renderer.Get(), PINDIR_INPUT).Get(), nullptr));
        auto control = graph.As<IMediaControl>();
        // The renderer has changed state before the filter that feeds it refuses.
        EXPECT_EQ(VFW_E_NOT_CONNECTED, at_pause ? control->Pause() : control->Run());
        OAFilterState state = -1;
        EXPECT_EQ(S_OK, control->GetState(1000, &state));
        EXPECT_EQ(State_Stopped, state);
        // The casts give the list one element type. Each state starts as State_Running, so a
        // filter that fails to report its state cannot pass as stopped.
        for (IBaseFilter* filter : {static_cast<IBaseFilter*>(source.Get()), static_cast<IBaseFilter*>(middle.Get()),
                                    static_cast<IBaseFilter*>(renderer.Get())}) {
            FILTER_STATE filter_state = State_Running;
            EXPECT_EQ(S_OK, filter->GetState(0, &filter_state));
            EXPECT_EQ(State_Stopped, filter_state);
        }
    }
}

TEST(Runtime, PausedGraphShowsTheFirstFrameAndSeeksWhilePaused) {
    auto graph = NewGraph();
    ComPtr<TestSource> source(new TestSource(1, 50));
    ComPtr<TestRenderer> renderer(new TestRenderer);
    graph->AddFilter(source.Get(), u"source");
    graph->AddFilter(renderer.Get(), u"renderer");
    ASSERT_EQ(S_OK, graph->Connect(PinOf(source.Get(), PINDIR_OUTPUT).Get(),
                                   PinOf(renderer.Get(), PINDIR_INPUT).Get()));
    auto control = graph.As<IMediaControl>();
    control->Pause();
    OAFilterState state;
    // The pause finishes on the streaming thread when the first frame arrives, so the test waits
    // for it here before asking for the current sample.
    ASSERT_EQ(S_OK, control->GetState(5000, &state));
    ComPtr<IMediaSample> shown;
    // Attach takes over the reference that GetCurrentSample returned without adding another, so
    // the smart pointer releases it exactly once.
    shown.Attach(renderer->GetCurrentSample());
    ASSERT_TRUE(shown) << "a paused renderer holds its first frame";

    auto seeking = graph.As<IMediaSeeking>();
    LONGLONG at = 20 * 400000;
    ASSERT_EQ(S_OK,
              seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
    // The seek discards the cued frame, and the pause is complete again only with a new one.
    // Waiting here makes sure the check for rendered samples is made after that frame has arrived.
    ASSERT_EQ(S_OK, control->GetState(5000, &state));
    EXPECT_EQ(State_Paused, state);
    // Nothing rendered yet: paused frames wait for the run.
    EXPECT_TRUE(renderer->Samples().empty());
    control->Stop();
}

// Adds a source and a renderer to `graph`, connects them and pauses the graph until it has settled.
void ConnectAndPause(const ComPtr<IGraphBuilder>& graph, IBaseFilter* source, IBaseFilter* renderer) {
    graph->AddFilter(source, u"source");
    graph->AddFilter(renderer, u"renderer");
    ASSERT_EQ(S_OK, graph->Connect(PinOf(source, PINDIR_OUTPUT).Get(), PinOf(renderer, PINDIR_INPUT).Get()));
    auto control = graph.As<IMediaControl>();
    control->Pause();
    OAFilterState state;
    ASSERT_EQ(S_OK, control->GetState(5000, &state));
}

TEST(Runtime, PositionAfterASeekCountsFromTheSeekWhilePlaying) {
    auto graph = NewGraph();
    ComPtr<TestSource> source(new TestSource(1, 100));
    ComPtr<TestRenderer> renderer(new TestRenderer);
    ASSERT_NO_FATAL_FAILURE(ConnectAndPause(graph, source.Get(), renderer.Get()));
    auto control = graph.As<IMediaControl>();
    auto seeking = graph.As<IMediaSeeking>();
    OAFilterState state;
    // The format in use may be asked for in any state; another one only when stopped.
    EXPECT_EQ(S_OK, seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME));
    EXPECT_EQ(VFW_E_NOT_STOPPED, seeking->SetTimeFormat(&TIME_FORMAT_BYTE));

    constexpr LONGLONG kFrame = 400000;
    LONGLONG at = 60 * kFrame;
    ASSERT_EQ(S_OK, seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
    ASSERT_EQ(S_OK, control->GetState(5000, &state));
    control->Run();
    // The samples' stream times start again at 0 after the seek; the position does not.
    const auto start = std::chrono::steady_clock::now();
    // Three rendered samples show that the stream is under way. The 30 second limit keeps a graph
    // that renders nothing from looping for ever, and the ASSERT after the loop reports it.
    while (renderer->Samples().size() < 3 && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(renderer->Samples().size(), 3u);
    LONGLONG now = 0;
    ASSERT_EQ(S_OK, seeking->GetCurrentPosition(&now));
    // A position taken from the stream time alone would be near two frames, about 800,000. Counted
    // from the seek it is at least 60 * 400000 = 24,000,000, and it stays below the stream's end
    // at 40,000,000.
    EXPECT_GE(now, 60 * kFrame);
    EXPECT_LT(now, 100 * kFrame);
    control->Stop();
}

// Asks its own state while it takes in the first frame of a pause.
class StateAskingRenderer : public TestRenderer {
public:
    // This runs inside the delivery that has to finish before the pause can complete. The timeout
    // is therefore 0: a longer wait would hold up the very thing it waits for.
    void OnReceiveFirstSample(IMediaSample*) override {
        FILTER_STATE state;
        _answers.push_back(GetState(0, &state));
    }
    std::vector<HRESULT> _answers;
};

TEST(Runtime, APauseCompletesOnlyOnceItsFirstFrameIsShown) {
    auto graph = NewGraph();
    ComPtr<TestSource> source(new TestSource(1, 50));
    ComPtr<StateAskingRenderer> renderer(new StateAskingRenderer);
    ASSERT_NO_FATAL_FAILURE(ConnectAndPause(graph, source.Get(), renderer.Get()));
    auto control = graph.As<IMediaControl>();
    auto seeking = graph.As<IMediaSeeking>();
    OAFilterState state;
    LONGLONG at = 20 * 400000;
    ASSERT_EQ(S_OK, seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
    ASSERT_EQ(S_OK, control->GetState(5000, &state));
    // Stopping first ends the streaming, so the vector that the streaming thread fills is no
    // longer growing when it is read.
    control->Stop();
    // The pause's frame and the seek's: each shown while the pause was still on its way.
    ASSERT_EQ(2u, renderer->_answers.size());
    for (HRESULT answer : renderer->_answers)
        EXPECT_EQ(VFW_S_STATE_INTERMEDIATE, answer);
}

// Holds the pause's first sample until a flush from another thread has begun, the order a busy
// machine gives when a seek follows a pause at once.
class FlushedWhileTakingInRenderer : public TestRenderer {
public:
    // Destroying a std::thread that can still be joined ends the process. A test that fails before
    // WaitForFlushAndReceive leaves the thread in that state, so it is joined here.
    ~FlushedWhileTakingInRenderer() override {
        if (_flusher.joinable())
            _flusher.join();
    }
    // This holds the streaming thread inside Receive while a second thread starts a flush on the
    // input pin. It goes on as soon as BeginFlush has signalled, not when the flush is over, so
    // the rest of Receive runs against a flush in progress.
    void PrepareRender() override {
        // The state is tested first, so a call outside a pause does not use up the one hold. The
        // exchange lets a single call through, which get_future also needs, as it may be called
        // only once.
        if (m_State != State_Paused || _held.exchange(true))
            return;
        _flusher = std::thread([this] {
            GetInputPin()->BeginFlush();
            _flushed.set_value();
        });
        _flush_begun.get_future().wait();
    }
    // The flag is set before the promise wakes PrepareRender, so the held sample cannot reach
    // OnReceiveFirstSample without the flag being seen. A promise takes one value, so this
    // renderer allows a single BeginFlush; a second would throw.
    HRESULT BeginFlush() override {
        {
            std::lock_guard lock(_first_mutex);
            _flush_started = true;
        }
        _flush_begun.set_value();
        return TestRenderer::BeginFlush();
    }
    // Only samples shown once a flush has started are counted, so a frame shown before it would
    // not disturb the test. The mutex pairs this read with the write in BeginFlush on the other
    // thread.
    void OnReceiveFirstSample(IMediaSample*) override {
        std::lock_guard lock(_first_mutex);
        if (_flush_started)
            ++_shown_after_flush;
    }
    HRESULT Receive(IMediaSample* sample) override {
        const HRESULT hr = TestRenderer::Receive(sample);
        // Later samples also return through here, but the promise can be fulfilled only once, so
        // the exchange lets just the first return signal it.
        if (!_first_returned.exchange(true))
            _returned.set_value();
        return hr;
    }
    // Until the flush is over and the held sample's Receive has returned.
    void WaitForFlushAndReceive() {
        // Both waits have a limit so that a deadlock fails the test instead of hanging it. Once
        // _flushed is set the thread has nothing left to do, so the join is short, and the
        // destructor then finds nothing to join.
        ASSERT_EQ(std::future_status::ready, _flushed_future.wait_for(std::chrono::seconds(120)));
        _flusher.join();
        ASSERT_EQ(std::future_status::ready, _returned_future.wait_for(std::chrono::seconds(120)));
    }
    int ShownAfterFlush() {
        std::lock_guard lock(_first_mutex);
        return _shown_after_flush;
    }

private:
    std::thread _flusher;
    std::promise<void> _flush_begun, _flushed, _returned;
    // Members are initialised in the order of their declaration, so the promises must stay above
    // the futures taken from them.
    std::future<void> _flushed_future = _flushed.get_future();
    std::future<void> _returned_future = _returned.get_future();
    std::atomic<bool> _held{false}, _first_returned{false};
    std::mutex _first_mutex;
    bool _flush_started = false;
    int _shown_after_flush = 0;
};

TEST(Runtime, ASampleFlushedWhileAPausedRendererTakesItInIsNeitherShownNorCued) {
    auto graph = NewGraph();
    ComPtr<TestSource> source(new TestSource(1, 50));
    ComPtr<FlushedWhileTakingInRenderer> renderer(new FlushedWhileTakingInRenderer);
    graph->AddFilter(source.Get(), u"source");
    graph->AddFilter(renderer.Get(), u"renderer");
    ASSERT_EQ(S_OK,
              graph->Connect(PinOf(source.Get(), PINDIR_OUTPUT).Get(), PinOf(renderer.Get(), PINDIR_INPUT).Get()));
    auto control = graph.As<IMediaControl>();
    control->Pause();
    ASSERT_NO_FATAL_FAILURE(renderer->WaitForFlushAndReceive());
    // The sample taken back by the flush must not complete the pause.
    FILTER_STATE state;
    EXPECT_EQ(VFW_S_STATE_INTERMEDIATE, renderer->GetState(0, &state));
    EXPECT_EQ(0, renderer->ShownAfterFlush());
    // The renderer began this flush itself and no seek will end it, so the test ends it here
    // before stopping the graph.
    renderer->GetInputPin()->EndFlush();
    control->Stop();
}

TEST(Runtime, PositionCountsFromASeekWhoseFirstSampleArrivesBeforeTheSeekReturns) {
    auto graph = NewGraph();
    ComPtr<TestSource> source(new TestSource(1, 100));
    ComPtr<TestRenderer> renderer(new TestRenderer);
    ASSERT_NO_FATAL_FAILURE(ConnectAndPause(graph, source.Get(), renderer.Get()));
    auto control = graph.As<IMediaControl>();
    auto seeking = graph.As<IMediaSeeking>();

    // The source's seek returns only once the paused renderer holds the first sample after it, the
    // order that a busy machine gives now and then.
    HRESULT held = E_FAIL;
    // The callback runs inside SetPositions and keeps the seek from returning until the renderer
    // has settled with its new sample, or 5 seconds have passed. Its result goes to held, as an
    // ASSERT inside the callback could not end the test.
    source->Stream(0)->OnRestarted([&] {
        FILTER_STATE renderer_state;
        held = renderer->GetState(5000, &renderer_state);
    });
    constexpr LONGLONG kFrame = 400000;
    // The second seek goes backwards, so a position left over from the first, or one that can only
    // grow, would be noticed.
    for (const int frame : {60, 20}) {
        // Set back for each seek, so that S_OK afterwards proves the callback ran this time and is
        // not the answer of the round before.
        held = E_FAIL;
        LONGLONG at = frame * kFrame;
        ASSERT_EQ(S_OK,
                  seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
        ASSERT_EQ(S_OK, held);
        LONGLONG now = 0;
        ASSERT_EQ(S_OK, seeking->GetCurrentPosition(&now));
        // The graph is paused and no stream time passes, so the position must match exactly:
        // 24,000,000 for frame 60 and 8,000,000 for frame 20.
        EXPECT_EQ(frame * kFrame, now) << "seek to " << frame;
    }
    // The callback refers to local variables of this test, so it is removed before they go out of
    // scope.
    source->Stream(0)->OnRestarted(nullptr);
    control->Stop();
}

TEST(Runtime, FormatChangeReachesARunningRenderer) {
    ClockSpeed fast(10.0);
    for (bool attach : {true, false}) {
        SCOPED_TRACE(attach ? "type attached to a sample" : "ReceiveConnection on the connected pin");
        auto graph = NewGraph();
        ComPtr<TestSource> source(new TestSource(1, 10, 32, 16));
        ComPtr<TestInPlace> middle(new TestInPlace);
        ComPtr<TestRenderer> renderer(new TestRenderer);
        graph->AddFilter(source.Get(), u"source");
        graph->AddFilter(renderer.Get(), u"renderer");
        // Only the attached type has to travel through a filter, so the other round connects
        // source and renderer directly and never adds the middle one to the graph.
        if (attach) {
            graph->AddFilter(middle.Get(), u"middle");
            ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(source.Get(), PINDIR_OUTPUT).Get(),
                                                 PinOf(middle.Get(), PINDIR_INPUT).Get(), nullptr));
            ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(middle.Get(), PINDIR_OUTPUT).Get(),
                                                 PinOf(renderer.Get(), PINDIR_INPUT).Get(), nullptr));
        } else {
            ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(source.Get(), PINDIR_OUTPUT).Get(),
                                                 PinOf(renderer.Get(), PINDIR_INPUT).Get(), nullptr));
        }
        // The change comes before frame 5, counted from 0: frames 0 to 4 are 32 wide and frames 5
        // to 9 are 64 wide. It is set up before the run because the stream starts delivering at
        // once.
        source->Stream(0)->ChangeFormatAt(5, VideoType(64, 32), attach);
        auto control = graph.As<IMediaControl>();
        ASSERT_EQ(S_OK, control->Run());
        LONG code = 0;
        ASSERT_EQ(S_OK, graph.As<IMediaEvent>()->WaitForCompletion(10000, &code));
        const auto seen = renderer->Samples();
        ASSERT_EQ(10u, seen.size());
        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_EQ(i < 5 ? 32 : 64, seen[i].width) << "frame " << i;
        AM_MEDIA_TYPE now{};
        ASSERT_EQ(S_OK, PinOf(renderer.Get(), PINDIR_INPUT)->ConnectionMediaType(&now));
        EXPECT_EQ(64, reinterpret_cast<VIDEOINFOHEADER*>(now.pbFormat)->bmiHeader.biWidth);
        // ConnectionMediaType fills in a copy with its own format block. It is freed here because
        // the same variable is filled again for the pins of the middle filter, which would lose
        // the block.
        FreeMediaType(now);
        if (attach) {
            // The filter the sample passed through took the type on both its pins.
            for (const PIN_DIRECTION side : {PINDIR_INPUT, PINDIR_OUTPUT}) {
                ASSERT_EQ(S_OK, PinOf(middle.Get(), side)->ConnectionMediaType(&now));
                EXPECT_EQ(64, reinterpret_cast<VIDEOINFOHEADER*>(now.pbFormat)->bmiHeader.biWidth) << side;
                FreeMediaType(now);
            }
        }
        control->Stop();
    }
}

TEST(Runtime, InPlaceChainSharesOneAllocatorAndNeverCopies) {
    ClockSpeed fast(10.0);
    auto graph = NewGraph();
    ComPtr<TestSource> source(new TestSource(1, 20));
    std::vector<ComPtr<TestInPlace>> chain;
    ComPtr<TestRenderer> renderer(new TestRenderer);
    graph->AddFilter(source.Get(), u"source");
    ComPtr<IPin> out = PinOf(source.Get(), PINDIR_OUTPUT);
    // Each round connects the last output to a new filter and then moves on to that filter's
    // output, so out ends as the pin that feeds the renderer.
    for (int i = 0; i < 10; ++i) {
        chain.emplace_back(new TestInPlace);
        graph->AddFilter(chain.back().Get(), nullptr);
        ASSERT_EQ(S_OK,
                  graph->ConnectDirect(out.Get(), PinOf(chain.back().Get(), PINDIR_INPUT).Get(), nullptr));
        out = PinOf(chain.back().Get(), PINDIR_OUTPUT);
    }
    graph->AddFilter(renderer.Get(), u"renderer");
    ASSERT_EQ(S_OK, graph->ConnectDirect(out.Get(), PinOf(renderer.Get(), PINDIR_INPUT).Get(), nullptr));
    ASSERT_EQ(S_OK, graph.As<IMediaControl>()->Run());
    LONG code = 0;
    ASSERT_EQ(S_OK, graph.As<IMediaEvent>()->WaitForCompletion(10000, &code));
    // The list has one entry for each delivered sample, in order. If a filter copied into an
    // allocator of its own, its list would differ from the first one even though the pictures were
    // the same.
    const auto first = chain.front()->Buffers();
    ASSERT_EQ(20u, first.size());
    for (auto& filter : chain) {
        EXPECT_EQ(first, filter->Buffers()) << "every filter saw the very buffers of the first";
        EXPECT_EQ(0, filter->CopiedSamples());
    }
    graph.As<IMediaControl>()->Stop();
}

TEST(Runtime, AddFilterNamesAndRemoveFilterDisconnects) {
    auto graph = NewGraph();
    ComPtr<TestRenderer> a(new TestRenderer), b(new TestRenderer);
    EXPECT_EQ(S_OK, graph->AddFilter(a.Get(), u"Renderer"));
    // A name in use does not refuse the filter. It is added under a changed name, and the success
    // code tells the caller that the name is not the one asked for.
    EXPECT_EQ(VFW_S_DUPLICATE_NAME, graph->AddFilter(b.Get(), u"Renderer"));
    FILTER_INFO info{};
    b->QueryFilterInfo(&info);
    EXPECT_EQ(std::u16string(u"Renderer 0001"), std::u16string(info.achName));
    // QueryFilterInfo returns the graph with an added reference, which the caller must release or
    // the graph would never be destroyed.
    info.pGraph->Release();
    ComPtr<IBaseFilter> found;
    EXPECT_EQ(S_OK, graph->FindFilterByName(u"Renderer 0001", &found));
    EXPECT_EQ(static_cast<IBaseFilter*>(b.Get()), found.Get());
    EXPECT_EQ(S_OK, graph->RemoveFilter(b.Get()));
    EXPECT_EQ(VFW_E_NOT_FOUND, graph->FindFilterByName(u"Renderer 0001", &found));
    // The graph no longer knows the filter, so removing it a second time is reported as not found
    // and changes nothing.
    EXPECT_EQ(VFW_E_NOT_FOUND, graph->RemoveFilter(b.Get()));
}

TEST(Runtime, WaitForCompletionOnAStoppedGraphIsWrongState) {
    auto graph = NewGraph();
    LONG code = 0;
    EXPECT_EQ(VFW_E_WRONG_STATE, graph.As<IMediaEvent>()->WaitForCompletion(0, &code));
    // A thousand frames of 40 ms take 40 seconds at normal speed, so the stream cannot end before
    // the wait below. With a timeout of 0, a running graph answers E_ABORT, which keeps it apart
    // from the wrong state of a stopped one.
    ComPtr<TestSource> source(new TestSource(1, 1000));
    ComPtr<TestRenderer> renderer(new TestRenderer);
    graph->AddFilter(source.Get(), u"source");
    graph->AddFilter(renderer.Get(), u"renderer");
    graph->Connect(PinOf(source.Get(), PINDIR_OUTPUT).Get(), PinOf(renderer.Get(), PINDIR_INPUT).Get());
    graph.As<IMediaControl>()->Run();
    EXPECT_EQ(E_ABORT, graph.As<IMediaEvent>()->WaitForCompletion(0, &code));
    graph.As<IMediaControl>()->Stop();
}

}  // namespace
}  // namespace fw::graph::test

namespace fw::graph::test {
namespace {

// The poster is a plain function pointer without room for a context, so the count is static. Only
// the message and data that the test registers are counted; another pair would leave the count at
// 0.
struct Posted {
    static std::atomic<int> count;
    static void Post(OAHWND, LONG message, LONG_PTR, LONG_PTR data) {
        if (message == 0x8001 && data == 7)
            ++count;
    }
};
std::atomic<int> Posted::count{0};

TEST(Runtime, ASourceWhoseWorkerCannotStartFailsThePauseAndStillStops) {
    auto graph = NewGraph();
    ComPtr<TestSource> source(new TestSource(1, 5));
    ComPtr<TestRenderer> renderer(new TestRenderer);
    ASSERT_EQ(S_OK, graph->AddFilter(source.Get(), u"source"));
    ASSERT_EQ(S_OK, graph->AddFilter(renderer.Get(), u"renderer"));
    ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(source.Get(), PINDIR_OUTPUT, 0).Get(),
                                         PinOf(renderer.Get(), PINDIR_INPUT).Get(), nullptr));
    // The failure is set before the pause, since that is the call that starts the worker. The
    // pause must then report an error rather than wait for a thread that does not exist.
    source->Stream(0)->FailThreadCreate();
    auto control = graph.As<IMediaControl>();
    ASSERT_TRUE(control);
    EXPECT_TRUE(FAILED(control->Pause()));
    // Before, the stop waited for ever for the answer of a worker that had already ended.
    EXPECT_EQ(S_OK, control->Stop());
    EXPECT_EQ(0, source->Stream(0)->Delivered());
}

TEST(Runtime, EventsArePostedToTheNotifyWindow) {
    Posted::count = 0;
    auto graph = NewGraph();
    auto events = graph.As<IMediaEventEx>();
    SetWindowPoster(nullptr);
    // Without a poster there is no way to reach a window, so the registration itself is refused
    // instead of being accepted and losing the events.
    EXPECT_EQ(E_NOTIMPL, events->SetNotifyWindow(1, 0x8001, 7));
    SetWindowPoster(&Posted::Post);
    ASSERT_EQ(S_OK, events->SetNotifyWindow(1, 0x8001, 7));
    graph.As<IMediaEventSink>()->Notify(EC_USER, 1, 2);
    // The count is read straight after Notify without waiting, so the posting has to happen inside
    // that call.
    EXPECT_EQ(1, Posted::count.load());
    LONG code;
    LONG_PTR p1, p2;
    // The posted message is only a hint that something is queued. The event stays there with its
    // code until GetEvent takes it.
    ASSERT_EQ(S_OK, events->GetEvent(&code, &p1, &p2, 0));
    EXPECT_EQ(EC_USER, code);
    // The window is unregistered while the poster is still set, and then the poster, which is
    // shared by the process, is cleared for the tests that follow.
    events->SetNotifyWindow(0, 0, 0);
    SetWindowPoster(nullptr);
}

}  // namespace
}  // namespace fw::graph::test

namespace fw::graph::test {
namespace {

class SlowRenderer : public TestRenderer {
public:
    HRESULT DoRenderSample(IMediaSample* sample) override {
        // A frame lasts 40 ms of stream time and this sleep is 120 ms, as long as three frames.
        // The renderer falls further behind with each sample and has lateness to report well
        // before the eighth.
        fw::Clock::SleepMs(120);
        return TestRenderer::DoRenderSample(sample);
    }
};

class QualityWatcher : public TestInPlace {
public:
    HRESULT AlterQuality(Quality q) override {
        // Only a famine with a positive lateness counts as the renderer being late; a report of a
        // flood or of a frame that came early is ignored.
        if (q.Type == Famine && q.Late > 0)
            ++late;
        return S_OK;
    }
    // Atomic because the reports arrive while the graph is streaming, on a thread other than the
    // one that reads the count.
    std::atomic<int> late{0};
};

TEST(Runtime, ALateRendererTellsTheFilterAboveIt) {
    ClockSpeed fast(10.0);
    auto graph = NewGraph();
    ComPtr<TestSource> source(new TestSource(1, 8));
    ComPtr<QualityWatcher> watcher(new QualityWatcher);
    ComPtr<SlowRenderer> renderer(new SlowRenderer);
    graph->AddFilter(source.Get(), u"source");
    graph->AddFilter(watcher.Get(), u"watcher");
    graph->AddFilter(renderer.Get(), u"renderer");
    ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(source.Get(), PINDIR_OUTPUT).Get(),
                                         PinOf(watcher.Get(), PINDIR_INPUT).Get(), nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(watcher.Get(), PINDIR_OUTPUT).Get(),
                                         PinOf(renderer.Get(), PINDIR_INPUT).Get(), nullptr));
    ASSERT_EQ(S_OK, graph.As<IMediaControl>()->Run());
    LONG code = 0;
    ASSERT_EQ(S_OK, graph.As<IMediaEvent>()->WaitForCompletion(20000, &code));
    graph.As<IMediaControl>()->Stop();
    EXPECT_GT(watcher->late.load(), 0);
}

TEST(Runtime, ReconnectKeepsTheConnectionWithANewType) {
    auto graph = NewGraph();
    ComPtr<TestSource> source(new TestSource(1, 3));
    ComPtr<TestRenderer> renderer(new TestRenderer);
    graph->AddFilter(source.Get(), u"source");
    graph->AddFilter(renderer.Get(), u"renderer");
    auto out = PinOf(source.Get(), PINDIR_OUTPUT);
    ASSERT_EQ(S_OK, graph->ConnectDirect(out.Get(), PinOf(renderer.Get(), PINDIR_INPUT).Get(), nullptr));
    // Without a type the pins agree on one again, as in a first connection, and the renderer ends
    // with the source's width of 32.
    ASSERT_EQ(S_OK, graph.As<IFilterGraph2>()->ReconnectEx(out.Get(), nullptr));
    EXPECT_EQ(32, renderer->CurrentWidth());
    // A type the pins refuse leaves the old connection in place.
    CMediaType audio(&MEDIATYPE_Audio);
    EXPECT_FALSE(SUCCEEDED(graph.As<IFilterGraph2>()->ReconnectEx(out.Get(), &audio)));
    ComPtr<IPin> peer;
    // The refused type breaks the connection before it can be tried, so a peer here shows that the
    // old connection was put back.
    EXPECT_EQ(S_OK, out->ConnectedTo(&peer));
}

// A source whose output, once connected, always asks to be reconnected with a sound type that no
// renderer of pictures takes, also while its old connection is being put back.
class InsistingSource : public CBaseFilter {
public:
    InsistingSource() : CBaseFilter("insisting", nullptr, &_lock, GUID_NULL), _pin(this, &_lock) {}
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? &_pin : nullptr; }
    int requests = 0;

private:
    class Pin : public CBaseOutputPin {
    public:
        Pin(InsistingSource* filter, CCritSec* lock)
            : CBaseOutputPin("insisting", filter, lock, nullptr, u"Output"), _source(filter) {}
        // The source takes any type, so the sound type is turned down by the renderer and not by
        // this pin.
        HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
        HRESULT GetMediaType(int position, CMediaType* mt) override {
            // A single type is offered, at position 0; the code for no more items ends the list
            // for whoever asks further.
            if (position != 0)
                return VFW_S_NO_MORE_ITEMS;
            *mt = VideoType(32, 16);
            return S_OK;
        }
        HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
            // One buffer is enough, as this source never delivers a sample. 4096 bytes hold the 32
            // by 16 picture even at four bytes a pixel, which takes 2048.
            request->cBuffers = 1;
            request->cbBuffer = 4096;
            ALLOCATOR_PROPERTIES actual;
            return allocator->SetProperties(request, &actual);
        }
        HRESULT CompleteConnect(IPin* receive_pin) override {
            // The request is counted only while the connected type is not sound. The limit of 1000
            // ends the recursion if nothing else does, so the test would fail on its count instead
            // of overflowing the stack.
            if (m_mt.majortype != MEDIATYPE_Audio && ++_source->requests < 1000) {
                CMediaType audio(&MEDIATYPE_Audio);
                // The result of the reconnection becomes the result of completing this connection,
                // so a refused request makes the connection under way fail as well.
                return _source->ReconnectPin(this, &audio);
            }
            return CBaseOutputPin::CompleteConnect(receive_pin);
        }

    private:
        InsistingSource* _source;
    };
    CCritSec _lock;
    Pin _pin;
};

// Each attempt to connect runs CompleteConnect, which asks for another reconnection from inside
// the current one. The graph has to refuse the nested request; following it would go round again
// and again, since putting back the old connection asks once more.
TEST(Runtime, APinThatAsksForAReconnectionWhileItIsReconnectedFailsToConnect) {
    auto graph = NewGraph();
    ComPtr<InsistingSource> source(new InsistingSource);
    ComPtr<TestRenderer> renderer(new TestRenderer);
    graph->AddFilter(source.Get(), u"source");
    graph->AddFilter(renderer.Get(), u"renderer");
    auto out = PinOf(source.Get(), PINDIR_OUTPUT);
    EXPECT_FALSE(SUCCEEDED(graph->ConnectDirect(out.Get(), PinOf(renderer.Get(), PINDIR_INPUT).Get(), nullptr)));
    // The first request, then one from each of the two tries to put the old connection back, which
    // are refused.
    EXPECT_EQ(3, source->requests);
    ComPtr<IPin> peer;
    // Neither try to put the old connection back succeeded, so the output must be left without a
    // peer and not half connected.
    EXPECT_NE(S_OK, out->ConnectedTo(&peer));
}

}  // namespace
}  // namespace fw::graph::test
