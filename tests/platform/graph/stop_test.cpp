// Stopping a graph whose streaming thread is held up inside a filter: waiting for room that only
// the stop can free, for an end of stream that nothing below takes, for a buffer that the filter
// below keeps. Every stop ends, and the graph runs again after it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/ends_within.h"
#include "support/graph_pins.h"
#include "test_filters.h"

namespace fw::graph::test {
namespace {

inline constexpr CLSID kHeldClsid{0x5A1E0011, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x11}};

enum class Hold { kReceive, kEndOfStream, kNone };

// Passes samples on, but for the one it is told to wait in: there it waits, as an encoder waits for
// a free place, for as long as its input says that streaming goes on.
class HeldFilter : public CTransInPlaceFilter {
public:
    explicit HeldFilter(Hold hold) : CTransInPlaceFilter("held", nullptr, kHeldClsid, nullptr, false), _hold(hold) {}

    HRESULT CheckInputType(const CMediaType* mt) override { return mt->majortype == MEDIATYPE_Video ? S_OK : E_FAIL; }
    HRESULT Transform(IMediaSample*) override {
        if (_hold == Hold::kReceive)
            WaitWhileStreaming();
        return S_OK;
    }
    HRESULT EndOfStream() override {
        if (_hold == Hold::kEndOfStream)
            WaitWhileStreaming();
        return CTransInPlaceFilter::EndOfStream();
    }
    bool Waiting() const { return _waiting.load(); }

private:
    void WaitWhileStreaming() {
        _waiting = true;
        while (m_pInput->CheckStreaming() == S_OK)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        _waiting = false;
    }

    Hold _hold;
    std::atomic<bool> _waiting{false};
};

// Keeps every sample it is given until it is stopped, so that the filters above run out of buffers.
class KeepingRenderer : public TestRenderer {
public:
    HRESULT DoRenderSample(IMediaSample* sample) override {
        sample->AddRef();
        std::lock_guard lock(_kept_lock);
        _kept.push_back(sample);
        return S_OK;
    }
    HRESULT Stop() override {
        const HRESULT hr = TestRenderer::Stop();
        std::lock_guard lock(_kept_lock);
        for (IMediaSample* sample : _kept)
            sample->Release();
        _kept.clear();
        return hr;
    }
    size_t Kept() {
        std::lock_guard lock(_kept_lock);
        return _kept.size();
    }

private:
    std::mutex _kept_lock;
    std::vector<IMediaSample*> _kept;
};

TEST(Stop, EndsWhateverTheStreamingThreadWaitsFor) {
    struct Road {
        const char* name;
        Hold hold;
        int frames;
        bool keeping;
    };
    const Road roads[] = {
        {"a filter waiting inside its receive for room", Hold::kReceive, 50, false},
        {"a filter waiting in an end of stream", Hold::kEndOfStream, 3, false},
        {"a source waiting for a buffer that the renderer keeps", Hold::kNone, 50, true},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        auto graph = NewGraph();
        ComPtr<TestSource> source(new TestSource(1, road.frames));
        ComPtr<HeldFilter> held(new HeldFilter(road.hold));
        ComPtr<TestRenderer> renderer(road.keeping ? new KeepingRenderer : new TestRenderer);
        ASSERT_EQ(S_OK, graph->AddFilter(source.Get(), u"source"));
        ASSERT_EQ(S_OK, graph->AddFilter(held.Get(), u"held"));
        ASSERT_EQ(S_OK, graph->AddFilter(renderer.Get(), u"renderer"));
        ASSERT_EQ(S_OK, graph->ConnectDirect(fw::test::FirstPin(source.Get(), PINDIR_OUTPUT).Get(),
                                             fw::test::FirstPin(held.Get(), PINDIR_INPUT).Get(), nullptr));
        ASSERT_EQ(S_OK, graph->ConnectDirect(fw::test::FirstPin(held.Get(), PINDIR_OUTPUT).Get(),
                                             fw::test::FirstPin(renderer.Get(), PINDIR_INPUT).Get(), nullptr));
        auto filter = graph.As<IMediaFilter>();
        ASSERT_TRUE(filter);
        filter->SetSyncSource(nullptr);
        auto control = graph.As<IMediaControl>();
        ASSERT_TRUE(control);
        for (int run = 0; run < 2; ++run) {
            ASSERT_TRUE(SUCCEEDED(control->Run()));
            fw::test::EndsWithin(std::chrono::seconds(20), "the wait's start", [&] {
                if (road.keeping) {
                    while (static_cast<KeepingRenderer*>(renderer.Get())->Kept() < 2)
                        std::this_thread::yield();
                } else {
                    while (!held->Waiting())
                        std::this_thread::yield();
                }
            });
            fw::test::EndsWithin(std::chrono::seconds(20), "the graph's stop", [&] { EXPECT_EQ(S_OK, control->Stop()); });
            EXPECT_FALSE(held->Waiting());
            FILTER_STATE state = State_Running;
            EXPECT_EQ(S_OK, held->GetState(0, &state));
            EXPECT_EQ(state, State_Stopped);
        }
    }
}

}  // namespace
}  // namespace fw::graph::test
