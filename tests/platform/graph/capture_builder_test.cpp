#include <gtest/gtest.h>

#include <filesystem>

#include "platform/object/utf.h"
#include "support/test_home.h"
#include "test_filters.h"

namespace fw::graph::test {
namespace {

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
    EXPECT_EQ(E_FAIL, builder->FindPin(static_cast<IBaseFilter*>(source.Get()), PINDIR_OUTPUT, nullptr,
                                       nullptr, TRUE, 0, &free_pin));

    // The renderer's seeking is its own; looking upstream from it finds the source pin's.
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(S_OK, builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, renderer.Get(), IMediaSeeking::kIid,
                                           seeking.ReleaseAndGetVoidAddress()));
    LONGLONG duration = 0;
    EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
    EXPECT_EQ(5 * 400000, duration);
    ComPtr<IFileSinkFilter> sink;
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
    ASSERT_EQ(S_OK, sink->GetCurFile(&name, nullptr));
    EXPECT_EQ(file, std::u16string(name));
    CoTaskMemFree(name);

    const std::u16string capture = fw::Utf8ToUtf16((folder / "capture.avi").string());
    ASSERT_EQ(S_OK, builder->AllocCapFile(capture.c_str(), 1 << 20));
    EXPECT_EQ(1u << 20, std::filesystem::file_size(folder / "capture.avi"));
    std::u16string copy = fw::Utf8ToUtf16((folder / "copy.avi").string());
    std::u16string from = capture;
    ASSERT_EQ(S_OK, builder->CopyCaptureFile(from.data(), copy.data(), 0, nullptr));
    EXPECT_EQ(1u << 20, std::filesystem::file_size(folder / "copy.avi"));
}

}  // namespace
}  // namespace fw::graph::test
