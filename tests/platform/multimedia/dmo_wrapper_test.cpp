// The DMO wrapper filter around the MPEG-4 decoder objects, on AVI files that ffmpeg makes.

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "platform/multimedia/sound_renderer.h"
#include "platform/object/utf.h"
#include "support/graph_pins.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw {
namespace {

// Runs one-second grey clips through source, splitter, wrapped decoder and a recording renderer,
// then checks the recorded times and brightness against values known from how the clips were made.
// The renderer fills its lists while the graph streams, and the test reads them once the graph has
// stopped. A second test builds no graph: it checks which objects the wrapper takes and which
// input types its pin then accepts.
constexpr CLSID kPictureKeeperClsid{0x70E50031, 0x3333, 0x4444, {0x85, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x31}};

// Takes RGB32 pictures and keeps their times and their mean brightness.
class PictureKeeper final : public CBaseRenderer {
public:
    PictureKeeper() : CBaseRenderer(kPictureKeeperClsid, "picture keeper", nullptr, nullptr) {}
    HRESULT CheckMediaType(const CMediaType* mt) override {
        // Accepting RGB32 alone is what lets the sampling loop step four bytes per pixel.
        return mt->majortype == MEDIATYPE_Video && mt->subtype == MEDIASUBTYPE_RGB32 ? S_OK : E_FAIL;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override {
        std::lock_guard lock(mutex);
        // The -1 stays in the list if the sample carries no time, so it can't pass for the first
        // frame's 0.
        REFERENCE_TIME start = -1, end = -1;
        sample->GetTime(&start, &end);
        starts.push_back(start);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        double sum = 0;
        // Reads the second byte of each four-byte pixel, which is green; on a grey picture one
        // channel is enough to give the brightness.
        for (LONG i = 0; i < sample->GetActualDataLength(); i += 4)
            sum += data[i + 1];
        // The floor of 1 keeps an empty sample from dividing by zero; it records a level of 0.
        levels.push_back(sum / double(std::max<LONG>(1, sample->GetActualDataLength() / 4)));
        return S_OK;
    }
    std::mutex mutex;
    std::vector<REFERENCE_TIME> starts;
    std::vector<double> levels;
};

std::filesystem::path MakeAvi(const std::string& name, const char* codec, const char* tag) {
    const auto path = test::ProcessHome().Root() / name;
    // A clip is made once per name and then reused, so a call with another codec or tag needs
    // another name.
    if (!std::filesystem::exists(path)) {
        const auto result = test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "color=c=0x808080:size=176x144:rate=25:duration=1", "-c:v", codec,
                                           "-vtag", tag, "-q:v", "3", path.string()});
        // An ASSERT can't be used here because the function returns a value; after a failure the
        // path is still returned.
        EXPECT_TRUE(result.ok()) << result.output;
    }
    return path;
}

using ::fw::test::FirstPin;

TEST(DmoWrapper, DecodesMpeg4ThroughTheDecoderObjectsWithTheSamplesTimes) {
    FW_REQUIRE_FFMPEG();
    RegisterModule(graph::RuntimeModule());
    RegisterModule(MultimediaModule());
    struct Case {
        const char* file;
        const char* codec;
        const char* tag;
        CLSID object;
    };
    const Case cases[] = {{"mp42.avi", "msmpeg4v2", "MP42", CLSID_CMpeg4DecMediaObject},
                          {"mp43.avi", "msmpeg4", "MP43", CLSID_CMpeg43DecMediaObject}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto file = MakeAvi(c.file, c.codec, c.tag);
        ComPtr<IGraphBuilder> graph;
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                         graph.ReleaseAndGetVoidAddress());
        ComPtr<IBaseFilter> wrapper;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DMOWrapperFilter, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                         wrapper.ReleaseAndGetVoidAddress()));
        ASSERT_EQ(S_OK, wrapper.As<IDMOWrapperFilter>()->Init(c.object, DMOCATEGORY_VIDEO_DECODER));
        // A wrapper takes one object for its lifetime, so a second Init is refused even with the
        // same arguments.
        EXPECT_EQ(E_UNEXPECTED, wrapper.As<IDMOWrapperFilter>()->Init(c.object, DMOCATEGORY_VIDEO_DECODER));
        CLSID clsid{};
        wrapper->GetClassID(&clsid);
        // The filter reports its own class, not that of the decoder it holds.
        EXPECT_EQ(CLSID_DMOWrapperFilter, clsid);
        graph->AddFilter(wrapper.Get(), u"Video Decoder");
        ComPtr<PictureKeeper> keeper(new PictureKeeper);
        graph->AddFilter(keeper.Get(), u"keeper");
        ComPtr<IBaseFilter> source;
        ASSERT_EQ(S_OK, graph->AddSourceFilter(Utf8ToUtf16(file.string()).c_str(), u"source", &source));
        // The splitter comes in between; the wrapper decodes.
        ASSERT_EQ(S_OK, graph->Connect(FirstPin(source.Get(), PINDIR_OUTPUT).Get(), FirstPin(wrapper.Get(), PINDIR_INPUT).Get()));
        // ConnectDirect puts no converter in between, so the wrapper itself must deliver RGB32.
        ASSERT_EQ(S_OK, graph->ConnectDirect(FirstPin(wrapper.Get(), PINDIR_OUTPUT).Get(),
                                             FirstPin(keeper.Get(), PINDIR_INPUT).Get(), nullptr));
        // Without a clock the renderer doesn't wait for each sample's time, so the clip runs as
        // fast as it decodes.
        graph.As<IMediaFilter>()->SetSyncSource(nullptr);
        graph.As<IMediaControl>()->Run();
        LONG code = 0;
        EXPECT_EQ(S_OK, graph.As<IMediaEvent>()->WaitForCompletion(20000, &code));
        // Stopping first ends delivery, which is why the lists can be read below without the
        // mutex.
        graph.As<IMediaControl>()->Stop();
        // One second at 25 frames per second gives 25 samples, each 400000 units of 100 ns long:
        // sample 3 starts at 1200000.
        ASSERT_EQ(25u, keeper->starts.size());
        for (size_t i = 0; i < keeper->starts.size(); ++i)
            EXPECT_EQ(REFERENCE_TIME(i) * 400000, keeper->starts[i]);
        // The source colour 0x80 is 128; the margin of 3 allows for lossy coding and colour
        // conversion.
        for (double level : keeper->levels)
            EXPECT_NEAR(128.0, level, 3.0);
    }
}

TEST(DmoWrapper, RefusesAnObjectItCannotWrapAndTypesTheObjectRefuses) {
    RegisterModule(graph::RuntimeModule());
    RegisterModule(MultimediaModule());
    ComPtr<IBaseFilter> wrapper;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DMOWrapperFilter, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                     wrapper.ReleaseAndGetVoidAddress()));
    // Not a media object.
    EXPECT_TRUE(FAILED(wrapper.As<IDMOWrapperFilter>()->Init(CLSID_NullRenderer, DMOCATEGORY_VIDEO_DECODER)));
    // The refused object above doesn't use up the wrapper's single Init.
    ASSERT_EQ(S_OK, wrapper.As<IDMOWrapperFilter>()->Init(CLSID_CMpeg43DecMediaObject, DMOCATEGORY_VIDEO_DECODER));
    CMediaType mp42(&MEDIATYPE_Video);
    mp42.SetFormatType(&FORMAT_VideoInfo);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mp42.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    *vih = VIDEOINFOHEADER{};
    vih->bmiHeader.biWidth = 176;
    vih->bmiHeader.biHeight = 144;
    vih->bmiHeader.biCompression = MakeFourCC('M', 'P', '4', '2');
    // Compared with S_OK rather than tested with FAILED, because a pin may refuse a type with
    // S_FALSE, which counts as success.
    EXPECT_NE(S_OK, FirstPin(wrapper.Get(), PINDIR_INPUT)->QueryAccept(&mp42));
    // `vih` points into the type's own format buffer, so this changes `mp42` in place and the
    // compression code is the only difference between the two queries.
    vih->bmiHeader.biCompression = MakeFourCC('M', 'P', '4', '3');
    EXPECT_EQ(S_OK, FirstPin(wrapper.Get(), PINDIR_INPUT)->QueryAccept(&mp42));
}

}  // namespace
}  // namespace fw
