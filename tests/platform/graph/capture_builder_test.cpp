/*
 * Drives the capture graph builder through COM against small test filters, real files and
 * simulated capture devices. NewBuilder ties a fresh builder to a graph, and the tests then ask it
 * to connect streams, search along them or make capture files. In the device test CaptureFilters
 * turns the plugged-in devices into filters, and Feeding walks back from an input pin to the
 * filter behind it, which shows what the builder pulled in. The order of steps matters there: the
 * downstream search must come before the upstream ones, because those change the graph.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/object/utf.h"
#include "platform/graph/capture_devices.h"
#include "platform/object/moniker.h"
#include "support/simulated_devices.h"
#include "support/test_home.h"
#include "test_filters.h"

namespace fw::graph::test {
namespace {

// Checks with EXPECT because gtest's ASSERT macros return without a value and so only compile in
// functions returning void. The builder must be given its graph before it can render or search, so
// both steps happen here.
ComPtr<ICaptureGraphBuilder2> NewBuilder(IGraphBuilder* graph) {
    ComPtr<ICaptureGraphBuilder2> builder;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                     ICaptureGraphBuilder2::kIid, builder.ReleaseAndGetVoidAddress()));
    EXPECT_EQ(S_OK, builder->SetFiltergraph(graph));
    return builder;
}

TEST(CaptureGraphBuilder, RendersStreamsAndFindsInterfacesAlongThem) {
    auto graph = NewGraph();
    auto builder = NewBuilder(graph.Get());
    ComPtr<TestSource> source(new TestSource(1, 5));
    ComPtr<TestInPlace> middle(new TestInPlace);
    ComPtr<TestRenderer> renderer(new TestRenderer);
    graph->AddFilter(source.Get(), u"source");
    graph->AddFilter(middle.Get(), u"middle");
    graph->AddFilter(renderer.Get(), u"renderer");
    ASSERT_EQ(S_OK, builder->RenderStream(nullptr, &MEDIATYPE_Video, static_cast<IBaseFilter*>(source.Get()),
                                          middle.Get(), renderer.Get()));
    ComPtr<IPin> free_pin;
    // TRUE asks for unconnected pins only. RenderStream has just used up the source's output, so
    // there is no pin left to return.
    EXPECT_EQ(E_FAIL, builder->FindPin(static_cast<IBaseFilter*>(source.Get()), PINDIR_OUTPUT, nullptr,
                                       nullptr, TRUE, 0, &free_pin));

    // The renderer's seeking is its own; looking upstream from it finds the source pin's.
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(S_OK, builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, renderer.Get(), IMediaSeeking::kIid,
                                           seeking.ReleaseAndGetVoidAddress()));
    LONGLONG duration = 0;
    EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
    // Five pictures of 400,000 units of 100 ns (40 ms) make 2,000,000 units, or 0.2 seconds. The
    // renderer is where the search starts, yet the length comes from the far end of the chain.
    EXPECT_EQ(5 * 400000, duration);
    ComPtr<IFileSinkFilter> sink;
    // A null category puts no limit on the direction of the search, and still no filter in this
    // chain writes a file.
    EXPECT_EQ(E_NOINTERFACE, builder->FindInterface(nullptr, nullptr, source.Get(), IFileSinkFilter::kIid,
                                                    sink.ReleaseAndGetVoidAddress()));
}

TEST(CaptureGraphBuilder, OutputFileAndCaptureFiles) {
    auto graph = NewGraph();
    auto builder = NewBuilder(graph.Get());
    const auto folder = fw::test::ProcessHome().MakeFolder("capture");
    const std::u16string file = fw::Utf8ToUtf16((folder / "out.bin").string());
    // A "multiplexer" that writes its own file gets no file writer behind it.
    ComPtr<IBaseFilter> mux;
    ComPtr<IFileSinkFilter> sink;
    ASSERT_EQ(S_OK, builder->SetOutputFileName(&CLSID_FileWriter, file.c_str(), &mux, &sink));
    LPOLESTR name = nullptr;
    // The name comes back in memory that the caller owns. It is compared through a copy and then
    // freed with CoTaskMemFree.
    ASSERT_EQ(S_OK, sink->GetCurFile(&name, nullptr));
    EXPECT_EQ(file, std::u16string(name));
    CoTaskMemFree(name);

    const std::u16string capture = fw::Utf8ToUtf16((folder / "capture.avi").string());
    // Reserves 1,048,576 bytes up front, so the file has its full size before anything is captured
    // into it.
    ASSERT_EQ(S_OK, builder->AllocCapFile(capture.c_str(), 1 << 20));
    EXPECT_EQ(1u << 20, std::filesystem::file_size(folder / "capture.avi"));
    std::u16string copy = fw::Utf8ToUtf16((folder / "copy.avi").string());
    // CopyCaptureFile takes its names as non-const strings, hence the mutable copies instead of
    // c_str().
    std::u16string from = capture;
    ASSERT_EQ(S_OK, builder->CopyCaptureFile(from.data(), copy.data(), 0, nullptr));
    EXPECT_EQ(1u << 20, std::filesystem::file_size(folder / "copy.avi"));
}

}  // namespace
}  // namespace fw::graph::test

namespace fw::graph::test {
namespace {

// The video capture filters of the plugged-in devices, in the enumerator's order.
std::vector<ComPtr<IBaseFilter>> CaptureFilters() {
    // Callers pick devices by index, so the enumerator's order must be kept. A device that fails
    // to bind is left out, which would shift the ones after it; the tests therefore check the size
    // before indexing.
    std::vector<ComPtr<IBaseFilter>> filters;
    ComPtr<ICreateDevEnum> devices;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, ICreateDevEnum::kIid,
                                     devices.ReleaseAndGetVoidAddress()));
    ComPtr<IEnumMoniker> monikers;
    // An empty category answers S_FALSE, which is a success code, and gives no enumerator. Testing
    // with FAILED would let that through to the loop.
    if (devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0) != S_OK)
        return filters;
    for (;;) {
        IMoniker* moniker = nullptr;
        ULONG fetched = 0;
        if (monikers->Next(1, &moniker, &fetched) != S_OK || fetched == 0)
            break;
        // Next hands over a reference, so Attach takes it without adding another.
        ComPtr<IMoniker> held;
        held.Attach(moniker);
        ComPtr<IBaseFilter> filter;
        if (SUCCEEDED(held->BindToObject(nullptr, nullptr, IBaseFilter::kIid, filter.ReleaseAndGetVoidAddress())))
            filters.push_back(filter);
    }
    return filters;
}

// The filter that owns the pin connected to `filter`'s input of that name.
ComPtr<IBaseFilter> Feeding(IBaseFilter* filter, LPCWSTR input) {
    // Returns null when the filter has no such pin or when the pin is unconnected, so callers can
    // use the result as a yes or no. QueryPinInfo puts a counted filter reference into info, which
    // Attach takes over.
    ComPtr<IPin> pin, peer;
    PIN_INFO info{};
    ComPtr<IBaseFilter> owner;
    if (SUCCEEDED(filter->FindPin(input, &pin)) && SUCCEEDED(pin->ConnectedTo(&peer)) &&
        SUCCEEDED(peer->QueryPinInfo(&info)))
        owner.Attach(info.pFilter);
    return owner;
}

TEST(CaptureGraphBuilder, PullsEachCardsOwnCrossbarAndTunerIntoTheGraph) {
    const auto& card = *fw::test::FindSimulatedModel("card");
    // Two devices of the same model differ only in identity. The test works with the second,
    // because a builder that merely took the first matching crossbar would pass with the first.
    fw::test::SimulatedDevice first(card), second(card);
    const auto captures = CaptureFilters();
    ASSERT_EQ(captures.size(), 2u);
    auto graph = NewGraph();
    auto builder = NewBuilder(graph.Get());
    ASSERT_EQ(S_OK, graph->AddFilter(captures[1].Get(), u"Video Capture"));

    // Downstream only never pulls anything in.
    ComPtr<IAMCrossbar> crossbar;
    EXPECT_NE(S_OK, builder->FindInterface(&LOOK_DOWNSTREAM_ONLY, nullptr, captures[1].Get(), IAMCrossbar::kIid,
                                           crossbar.ReleaseAndGetVoidAddress()));
    // The failed search must also leave the input unconnected, not just return an error.
    EXPECT_FALSE(Feeding(captures[1].Get(), u"Analog Video In"));

    ComPtr<IAMTVTuner> tuner;
    ASSERT_EQ(S_OK, builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, captures[1].Get(), IAMTVTuner::kIid,
                                           tuner.ReleaseAndGetVoidAddress()));
    ASSERT_EQ(S_OK, builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, captures[1].Get(), IAMCrossbar::kIid,
                                           crossbar.ReleaseAndGetVoidAddress()));
    // The second card's crossbar, not the first's: the second card logged the tuning.
    ComPtr<IBaseFilter> bar = Feeding(captures[1].Get(), u"Analog Video In");
    ASSERT_TRUE(bar);
    ComPtr<IAMCrossbar> bar_crossbar;
    ASSERT_EQ(S_OK, bar->QueryInterface(IAMCrossbar::kIid, bar_crossbar.ReleaseAndGetVoidAddress()));
    // Compares the pointer found by searching with the one reached through the actual connection,
    // so both must lead to the same crossbar.
    EXPECT_EQ(bar_crossbar.Get(), crossbar.Get());
    EXPECT_TRUE(Feeding(bar.Get(), u"In 0"));  // the tuner's video
    EXPECT_TRUE(Feeding(bar.Get(), u"In 4"));  // and its sound
    // Forgets the calls logged so far, so the counts below belong to put_Channel alone.
    first.State().ClearCalls();
    second.State().ClearCalls();
    ASSERT_EQ(S_OK, tuner->put_Channel(34, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT));
    EXPECT_TRUE(first.State().Calls().empty());
    ASSERT_EQ(second.State().Calls().size(), 1u);
    // Starts at a value other than AMTUNER_NOSIGNAL, so an AutoTune that left it untouched would
    // fail the next check. AutoTune returns S_OK with or without a signal; the answer is in this
    // variable.
    LONG signal = -1;
    EXPECT_EQ(S_OK, tuner->AutoTune(35, &signal));
    EXPECT_EQ(signal, AMTUNER_NOSIGNAL);
    EXPECT_EQ(S_OK, tuner->AutoTune(41, &signal));
    EXPECT_EQ(signal, AMTUNER_SIGNALPRESENT);
    LONG hertz = 0;
    EXPECT_EQ(S_OK, tuner->get_VideoFrequency(&hertz));
    // 631.25 MHz, read after the last tuning, which was to channel 41.
    EXPECT_EQ(hertz, 631'250'000);

    // A second look finds what is there and adds nothing more.
    ComPtr<IEnumFilters> filters;
    ASSERT_EQ(S_OK, graph->EnumFilters(&filters));
    int count = 0;
    // Each filter returned carries a reference, dropped in the loop's last clause before the next
    // one overwrites f.
    for (IBaseFilter* f = nullptr; filters->Next(1, &f, nullptr) == S_OK; f->Release())
        ++count;
    // The capture filter added by the test, plus the crossbar and the tuner that the searches
    // brought in.
    EXPECT_EQ(count, 3);
    ASSERT_EQ(S_OK, builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, captures[1].Get(), IAMTVTuner::kIid,
                                           tuner.ReleaseAndGetVoidAddress()));
    // Reset also brings the enumerator up to date with the graph. Without it, a graph that had
    // changed would make Next fail instead of showing the extra filter.
    filters->Reset();
    count = 0;
    for (IBaseFilter* f = nullptr; filters->Next(1, &f, nullptr) == S_OK; f->Release())
        ++count;
    EXPECT_EQ(count, 3);

    // A camera has no analog input: nothing is pulled in and nothing found.
    auto camera_graph = NewGraph();
    auto camera_builder = NewBuilder(camera_graph.Get());
    fw::test::SimulatedDevice camera(*fw::test::FindSimulatedModel("camera"));
    const auto all = CaptureFilters();
    // Both cards are still plugged in, so the camera is the third device, at index 2.
    ASSERT_EQ(all.size(), 3u);
    ASSERT_EQ(S_OK, camera_graph->AddFilter(all[2].Get(), u"Camera"));
    EXPECT_EQ(E_NOINTERFACE, camera_builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, all[2].Get(),
                                                           IAMCrossbar::kIid, crossbar.ReleaseAndGetVoidAddress()));
    graph->RemoveFilter(captures[1].Get());
}

}  // namespace
}  // namespace fw::graph::test
