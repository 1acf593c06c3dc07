// The sample sink: any type in, everything handed to its callback unchanged, and its registration.
#include <gtest/gtest.h>

#include "common/graph/egraph.h"
#include "filters/sources/sink/sample_sink.h"
#include "platform/multimedia/sound_renderer.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"

namespace fw::sources {
namespace {

// Answers each call with a result chosen by the test and counts the calls.
class Callback final : public ComObject<ISampleSinkCB> {
public:
    // The counters are atomic because the test thread polls them while the graph delivers on its
    // own thread. The answer is a plain field, so it is changed only while the graph is stopped.
    HRESULT Receive(IMediaSample*) override {
        ++received;
        return receive_answer;
    }
    HRESULT EndOfStream() override {
        ++ends;
        return S_OK;
    }
    HRESULT BeginFlush() override {
        ++begin_flushes;
        return S_OK;
    }
    HRESULT EndFlush() override {
        ++end_flushes;
        return S_OK;
    }
    std::atomic<int> received{0}, ends{0}, begin_flushes{0}, end_flushes{0};
    HRESULT receive_answer = S_OK;
};

// Members are destroyed from the last to the first, so both interfaces on the sink are released
// before the graph that runs it.
struct Chain {
    EGraphBuilder graph;
    ComPtr<IBaseFilter> sink;
    ComPtr<ISampleSink> control;
};

// An AVI file's video straight into a sink, with no clock.
Chain Connect(const std::filesystem::path& file) {
    // Registration comes first because the graph and the filters below are all created by class
    // id.
    RegisterModule(graph::RuntimeModule());
    RegisterModule(MultimediaModule());
    RegisterModule(FrameTapModule());
    Chain chain;
    EXPECT_TRUE(chain.graph.CoCreateInstance());
    EFilter source = chain.graph.AddSourceFilter(file.string().c_str(), 0);
    EFilter splitter(chain.graph, CLSID_AviSplitter, "splitter", 0);
    EFilter sink(chain.graph, CLSID_SampleSink, "sink", 0);
    EXPECT_TRUE(source.ConnectTo(splitter, 0, 0, nullptr, 0));
    EXPECT_TRUE(splitter.ConnectTo(sink, splitter.FindVideoOutput(), 0, nullptr, 0));
    chain.sink = sink.Get();
    sink.RawQueryInterface(ISampleSink::kIid, chain.control.ReleaseAndGetVoidAddress());
    ComPtr<IMediaFilter> media;
    chain.graph.RawQueryInterface(IMediaFilter::kIid, media.ReleaseAndGetVoidAddress());
    // Without a sync source nothing waits for a sample's time, so the file runs through as fast as
    // it can be read.
    media->SetSyncSource(nullptr);
    return chain;
}

TEST(SampleSink, HandsEverySampleToItsCallbackAndReturnsItsAnswer) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviMjpeg;
    spec.frames = 12;
    Chain chain = Connect(test::MakeNumberedVideo(spec));
    ComPtr<Callback> callback(new Callback);
    ASSERT_EQ(chain.control->SetCallback(callback.Get()), S_OK);
    ASSERT_TRUE(SUCCEEDED(chain.graph.Run()));
    // Waits at most 500 x 10 ms, or 5 s, so a lost end of stream fails the counts below instead of
    // hanging the test.
    for (int i = 0; i < 500 && callback->ends.load() == 0; ++i)
        Sleep(10);
    chain.graph.Stop();
    EXPECT_EQ(callback->received.load(), 12);
    EXPECT_EQ(callback->ends.load(), 1);

    // A refusal goes back upstream: the splitter stops after the first sample.
    callback->received = 0;
    // S_FALSE passes SUCCEEDED, yet as an answer to Receive it tells the sender to stop, so it has
    // to travel back unchanged.
    callback->receive_answer = S_FALSE;
    ComPtr<IMediaSeeking> seeking;
    chain.graph.RawQueryInterface(IMediaSeeking::kIid, seeking.ReleaseAndGetVoidAddress());
    // The first run left the graph at the end of the file; without this seek the second would have
    // no samples to refuse.
    LONGLONG start = 0;
    seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    ASSERT_TRUE(SUCCEEDED(chain.graph.Run()));
    // A fixed wait, because `ends` still holds 1 from the first run and the polling loop above
    // would fall through at once.
    Sleep(300);
    chain.graph.Stop();
    EXPECT_EQ(callback->received.load(), 1);
    // Locals die in reverse order, the callback before the chain, so the sink is detached from it
    // first.
    chain.control->SetCallback(nullptr);
}

TEST(SampleSink, WithoutACallbackTakesEverythingAndDropsIt) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviRaw;
    Chain chain = Connect(test::MakeNumberedVideo(spec));
    ASSERT_TRUE(SUCCEEDED(chain.graph.Run()));
    ComPtr<IPin> input;
    // The flush goes straight to the sink's pin, since these two calls must also succeed with no
    // callback to pass them to.
    EFilter(chain.sink.Get()).GetInputPin(0).Get()->QueryInterface(IPin::kIid, input.ReleaseAndGetVoidAddress());
    EXPECT_EQ(input->BeginFlush(), S_OK);
    EXPECT_EQ(input->EndFlush(), S_OK);
    chain.graph.Stop();
}

TEST(SampleSink, RegistersInBothCategoriesWithoutPins) {
    RegisterModule(graph::RuntimeModule());
    ASSERT_TRUE(SUCCEEDED(FrameTapRegisterServer()));
    for (const CLSID& category : {CLSID_LegacyAmFilterCategory, CLSID_MediaSourceCategory}) {
        bool found = false;
        for (const auto& record : graph::FilterRecords(category)) {
            // Other filters may share the category, so only this class id is judged; `found`
            // catches the case where it is absent.
            if (record.clsid != CLSID_SampleSink)
                continue;
            found = true;
            EXPECT_EQ(record.name, u"Talverne Sample Sink");
            EXPECT_EQ(record.merit, kMediaSourceMerit);
            EXPECT_TRUE(record.pins.empty());
        }
        EXPECT_TRUE(found);
    }
    EXPECT_TRUE(SUCCEEDED(FrameTapUnregisterServer()));
}

}  // namespace
}  // namespace fw::sources
