// The AVI media sources through the media manager, in graphs: every frame and sample of files that
// ffmpeg made, seeking, the names they take, and the reuse of sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>

#include "common/graph/egraph.h"
#include "common/interfaces/media_source.h"
#include "filters/dv/filter/dv_module.h"
#include "filters/sources/avi/avi_media_source.h"
#include "filters/sources/broker/media_manager.h"
#include "filters/sources/sink/sample_sink.h"
#include "platform/multimedia/sound_renderer.h"
#include "platform/object/utf.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::sources {
namespace {

#define ASSERT_OK(call) ASSERT_TRUE(SUCCEEDED(call))

void RegisterModules() {
    RegisterModule(graph::RuntimeModule());
    RegisterModule(MultimediaModule());
    RegisterModule(FrameTapModule());
    RegisterModule(AviSourceModule());
    RegisterModule(SourceBrokerModule());
    RegisterModule(dvfilter::DvCodecModule());
}

// Renders nothing; counts what reaches it and keeps the first sample.
class CountingRenderer final : public CBaseRenderer {
public:
    CountingRenderer(IUnknown* outer, HRESULT* hr)
        : CBaseRenderer(GUID_NULL, "counting renderer", outer, hr) {}
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }
    HRESULT DoRenderSample(IMediaSample* sample) override {
        std::lock_guard lock(_mutex);
        if (_samples++ == 0) {
            BYTE* data = nullptr;
            sample->GetPointer(&data);
            _first.assign(data, data + sample->GetActualDataLength());
            sample->GetMediaTime(&_first_media_start, &_first_media_end);
        }
        _bytes += sample->GetActualDataLength();
        return S_OK;
    }
    HRESULT BeginFlush() override {
        ++_begin_flushes;
        std::lock_guard lock(_mutex);
        _samples = 0;
        return CBaseRenderer::BeginFlush();
    }
    HRESULT EndFlush() override {
        ++_end_flushes;
        return CBaseRenderer::EndFlush();
    }

    std::mutex _mutex;
    long _samples = 0;
    long long _bytes = 0;
    std::vector<BYTE> _first;
    LONGLONG _first_media_start = -1, _first_media_end = -1;
    std::atomic<int> _begin_flushes{0}, _end_flushes{0};
};

std::string Probe(const std::filesystem::path& file, const std::string& stream, const std::string& entry) {
    const auto result = test::RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", stream,
                                       "-show_entries", "stream=" + entry, "-of", "csv=p=0", file.string()});
    EXPECT_TRUE(result.ok()) << result.output;
    return result.output.substr(0, result.output.find_first_of("\n,"));
}

class AviSource : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModules();
        ASSERT_OK(CoCreateInstance(CLSID_MediaManager, nullptr, CLSCTX_INPROC_SERVER,
                                                  IMediaManager::kIid, _manager.ReleaseAndGetVoidAddress()));
    }

    ComPtr<IMediaSourceControl> Create(const std::filesystem::path& file, const GUID& major, DWORD kind = 1,
                                       HRESULT* result = nullptr) {
        ComPtr<IMediaSourceControl> source;
        const HRESULT hr = _manager->CreateSource(Utf8ToUtf16(file.string()).c_str(), major, kind, &source);
        if (result)
            *result = hr;
        else
            EXPECT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
        return source;
    }

    // The source's output connected straight to a counting renderer in a graph of its own.
    struct Played {
        EGraphBuilder graph;
        ComPtr<IBaseFilter> source;
        CountingRenderer* renderer = nullptr;
        ComPtr<IBaseFilter> renderer_filter;
    };
    Played Connect(IMediaSourceControl* control) {
        Played played;
        EXPECT_TRUE(played.graph.CoCreateInstance());
        control->QueryInterface(IBaseFilter::kIid, played.source.ReleaseAndGetVoidAddress());
        HRESULT hr = S_OK;
        played.renderer = new CountingRenderer(nullptr, &hr);
        played.renderer_filter = static_cast<IBaseFilter*>(played.renderer);
        played.graph.Get()->AddFilter(played.source.Get(), u"source");
        played.graph.Get()->AddFilter(played.renderer_filter.Get(), u"renderer");
        EFilter source(played.source.Get()), renderer(played.renderer_filter.Get());
        EXPECT_TRUE(played.graph.ConnectDirect(source.GetOutputPin(0), renderer.GetInputPin(0), nullptr, 0));
        ComPtr<IMediaFilter> media;
        played.graph.RawQueryInterface(IMediaFilter::kIid, media.ReleaseAndGetVoidAddress());
        media->SetSyncSource(nullptr);
        return played;
    }
    static void RunToEnd(Played& played) {
        ASSERT_TRUE(SUCCEEDED(played.graph.Run()));
        ComPtr<IMediaEvent> events;
        played.graph.RawQueryInterface(IMediaEvent::kIid, events.ReleaseAndGetVoidAddress());
        LONG code = 0;
        EXPECT_EQ(events->WaitForCompletion(60000, &code), S_OK);
        played.graph.Stop();
    }

    void PlayEveryFrame(const std::filesystem::path& file, const GUID& first_subtype);

    ComPtr<IMediaManager> _manager;
};

TEST_F(AviSource, PlaysEveryFrameThroughItsOwnChain) {
    FW_REQUIRE_FFMPEG();
    struct Case {
        const char* name;
        test::VideoFormat format;
        GUID first_subtype;
    };
    const Case cases[] = {
        {"DV", test::VideoFormat::kAviDvType2, FourccSubtype(MakeFourCC('d', 'v', 's', 'd'))},
        {"MJPEG", test::VideoFormat::kAviMjpeg, FourccSubtype(MakeFourCC('M', 'J', 'P', 'G'))},
        {"raw", test::VideoFormat::kAviRaw, MEDIASUBTYPE_RGB24},
        {"MPEG-4", test::VideoFormat::kAviMpeg4, FourccSubtype(MakeFourCC('D', 'I', 'V', 'X'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::VideoSpec spec;
        spec.format = c.format;
        spec.frames = 37;
        const auto file = test::MakeNumberedVideo(spec);
        PlayEveryFrame(file, c.first_subtype);
    }
    // XviD: MPEG-4 part 2 under another maker's code, which the DivX decoder takes when asked.
    const auto xvid = test::ProcessHome().Root() / "xvid.avi";
    const auto made = test::RunTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=320x240:rate=25", "-frames:v", "29", "-c:v", "mpeg4", "-vtag",
                                     "XVID", xvid.string()});
    ASSERT_TRUE(made.ok()) << made.output;
    PlayEveryFrame(xvid, FourccSubtype(MakeFourCC('X', 'V', 'I', 'D')));
    auto control = Create(xvid, MEDIATYPE_Video);
    ComPtr<ISourceMediaType> types;
    ASSERT_OK(control->QueryInterface(ISourceMediaType::kIid, types.ReleaseAndGetVoidAddress()));
    CMediaType rgb;
    MediaTypeUtil::SetVideoInfo(rgb, 320, 240, 32, BI_RGB, 400000);
    EXPECT_EQ(types->CheckType(&rgb), S_OK);
}

void AviSource::PlayEveryFrame(const std::filesystem::path& file, const GUID& first_subtype) {
    {
        auto control = Create(file, MEDIATYPE_Video);
        ASSERT_TRUE(control);
        // The chain is our own: the file source, the splitter and the sink, and the stream's own
        // compressed type comes first.
        ComPtr<ISourceMediaType> types;
        ASSERT_TRUE(SUCCEEDED(control->QueryInterface(ISourceMediaType::kIid, types.ReleaseAndGetVoidAddress())));
        CMediaType preferred;
        ASSERT_EQ(types->GetPreferredType(&preferred), S_OK);
        EXPECT_EQ(preferred.subtype, first_subtype);
        auto* avi = static_cast<AVIMediaSource*>(control.Get());
        for (const char* filter : {"File Source", "AVI Splitter", "sample sink"}) {
            ComPtr<IBaseFilter> found;
            EXPECT_TRUE(SUCCEEDED(avi->PrivateGraph().FindFilterByName(filter, &found))) << filter;
        }
        Played played = Connect(control.Get());
        RunToEnd(played);
        EXPECT_EQ(std::to_string(played.renderer->_samples), Probe(file, "v:0", "nb_read_frames"));
    }
}

TEST_F(AviSource, PlaysEverySampleOfTheSound) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviDvType2;
    spec.frames = 50;
    const auto file = test::MakeNumberedVideo(spec);
    auto control = Create(file, MEDIATYPE_Audio);
    ASSERT_TRUE(control);
    Played played = Connect(control.Get());
    RunToEnd(played);
    CMediaType type;
    EFilter(played.renderer_filter.Get()).GetInputPin(0).ConnectionMediaType(&type);
    const WAVEFORMATEX* format = MediaTypeUtil::GetWaveFormat(type);
    ASSERT_TRUE(format);
    const auto pcm = test::ProcessHome().Root() / "sound.pcm";
    const auto decoded = test::RunTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", file.string(), "-map", "0:a",
                                        "-f", "s16le", pcm.string()});
    ASSERT_TRUE(decoded.ok()) << decoded.output;
    EXPECT_EQ(played.renderer->_bytes / format->nBlockAlign,
              static_cast<long long>(std::filesystem::file_size(pcm)) / (2 * format->nChannels));
    // The first sample goes out at media time 0.
    EXPECT_EQ(played.renderer->_first_media_start, 0);
}

TEST_F(AviSource, SeeksToTheFrameItNamesWithOneFlush) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviRaw;
    spec.frames = 200;
    const auto file = test::MakeNumberedVideo(spec);
    auto control = Create(file, MEDIATYPE_Video);
    Played played = Connect(control.Get());
    ComPtr<IMediaSeeking> seeking;
    EFilter(played.source.Get()).GetOutputPin(0).RawQueryInterface(IMediaSeeking::kIid,
                                                                   seeking.ReleaseAndGetVoidAddress());
    ASSERT_TRUE(seeking);
    ASSERT_TRUE(SUCCEEDED(played.graph.Pause()));
    const int flushes_before = played.renderer->_begin_flushes.load();
    LONGLONG start = 50000000, stop = 0;
    ASSERT_OK(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                                   AM_SEEKING_NoPositioning));
    LONGLONG current = 0;
    seeking->GetCurrentPosition(&current);
    EXPECT_EQ(current, 50100000);
    EXPECT_EQ(played.renderer->_begin_flushes.load() - flushes_before, 1);
    EXPECT_EQ(played.renderer->_end_flushes.load() - flushes_before, 1);
    RunToEnd(played);
    EXPECT_EQ(played.renderer->_samples, 75);
    // The green of the blocks in the picture's top quarter carries the number.
    const int width = spec.width, height = spec.height, stride = width * 3;
    std::vector<uint8_t> luma(size_t(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            luma[size_t(y * width + x)] = played.renderer->_first[size_t(y * stride + x * 3 + 1)];
    EXPECT_EQ(test::ReadFrameNumber(luma.data(), width, height, width), 125);
}

TEST_F(AviSource, ASeekBeforeThePlayKeepsTheFileTimes) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviRaw;
    spec.frames = 200;
    const auto file = test::MakeNumberedVideo(spec);
    auto control = Create(file, MEDIATYPE_Video);
    Played played = Connect(control.Get());
    ComPtr<IMediaSeeking> seeking;
    EFilter(played.source.Get()).GetOutputPin(0).RawQueryInterface(IMediaSeeking::kIid,
                                                                   seeking.ReleaseAndGetVoidAddress());
    ASSERT_TRUE(seeking);
    // Positioned while stopped: the first sample the source ever delivers is the one at 5 s.
    LONGLONG start = 50000000, stop = 60000000;
    ASSERT_OK(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning));
    RunToEnd(played);
    EXPECT_EQ(played.renderer->_first_media_start, 50000000);
    EXPECT_EQ(played.renderer->_samples, 25);
}

TEST_F(AviSource, TakesAviFilesByExtensionOnly) {
    ComPtr<IMediaSourceControl> source;
    ASSERT_OK(CoCreateInstance(CLSID_AviVideoSource, nullptr, CLSCTX_INPROC_SERVER,
                                              IMediaSourceControl::kIid, source.ReleaseAndGetVoidAddress()));
    EXPECT_EQ(source->IsSupportedFile(u"/movies/CLIP.AVI"), S_OK);
    EXPECT_EQ(source->IsSupportedFile(u"/movies/clip.avi.bak"), E_FAIL);
    EXPECT_EQ(source->IsSupportedFile(u"/movies/clip.mov"), E_FAIL);
    HRESULT hr = S_OK;
    EXPECT_FALSE(Create(test::ProcessHome().Root() / "clip.mov", MEDIATYPE_Video, 1, &hr));
    EXPECT_EQ(hr, E_FAIL);
}

TEST_F(AviSource, HandsAHeldSourceOutAgainOnlyWhenSharedOrReleased) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviDvType2;
    const auto file = test::MakeNumberedVideo(spec);
    auto first = Create(file, MEDIATYPE_Video, 1);
    auto second = Create(file, MEDIATYPE_Video, 1);
    EXPECT_NE(first.Get(), second.Get());
    IMediaSourceControl* const first_address = first.Get();
    first.Reset();
    EXPECT_EQ(Create(file, MEDIATYPE_Video, 1).Get(), first_address);
    auto shared = Create(file, MEDIATYPE_Video, 0);
    EXPECT_EQ(Create(file, MEDIATYPE_Video, 0).Get(), shared.Get());
    LONGLONG created = 0;
    _manager->GetStatistics(2, nullptr, nullptr, &created);
    EXPECT_GE(created, 3);
}

TEST_F(AviSource, KeepsNoSourceOfAFileItCannotRead) {
    const auto file = test::ProcessHome().Root() / "broken.avi";
    std::ofstream(file) << "RIFF this is not a movie";
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        HRESULT hr = S_OK;
        Create(file, MEDIATYPE_Video, 1, &hr);
        EXPECT_TRUE(FAILED(hr));
        Create(file, MEDIATYPE_Video, 0, &hr);
        EXPECT_TRUE(FAILED(hr));
    }
}

TEST_F(AviSource, RefusesAnotherTypeOnceConnectedAndKeepsPlaying) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviRaw;
    spec.frames = 12;
    const auto file = test::MakeNumberedVideo(spec);
    auto control = Create(file, MEDIATYPE_Video);
    Played played = Connect(control.Get());
    ComPtr<ISourceMediaType> types;
    ASSERT_OK(control->QueryInterface(ISourceMediaType::kIid, types.ReleaseAndGetVoidAddress()));
    CMediaType other;
    ASSERT_TRUE(MediaTypeUtil::SetVideoInfo(other, spec.width, spec.height, 16, MakeFourCC('Y', 'U', 'Y', '2'), 400000));
    EXPECT_EQ(types->SetDataMediaType(&other), VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(types->GetPreferredType(&other), E_FAIL);
    RunToEnd(played);
    EXPECT_EQ(played.renderer->_samples, 12);
}

TEST_F(AviSource, DecodesMpeg4WhenDownstreamWantsPictures) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviMpeg4;
    spec.frames = 20;
    const auto file = test::MakeNumberedVideo(spec);
    auto control = Create(file, MEDIATYPE_Video);
    ComPtr<IBaseFilter> source;
    control->QueryInterface(IBaseFilter::kIid, source.ReleaseAndGetVoidAddress());
    const EPin output = EFilter(source.Get()).GetOutputPin(0);
    // The splitter's compressed type first, then the decoder's pictures.
    ComPtr<IEnumMediaTypes> types;
    ASSERT_OK(output.Get()->EnumMediaTypes(&types));
    AM_MEDIA_TYPE* offered[2] = {};
    ULONG count = 0;
    types->Next(2, offered, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(offered[0]->subtype, FourccSubtype(MakeFourCC('D', 'I', 'V', 'X')));
    EXPECT_EQ(offered[1]->subtype, MEDIASUBTYPE_RGB32);
    CMediaType rgb(*offered[1]);
    DeleteMediaType(offered[0]);
    DeleteMediaType(offered[1]);
    EGraphBuilder graph;
    ASSERT_TRUE(graph.CoCreateInstance());
    HRESULT hr = S_OK;
    auto* renderer = new CountingRenderer(nullptr, &hr);
    ComPtr<IBaseFilter> renderer_filter = static_cast<IBaseFilter*>(renderer);
    graph.Get()->AddFilter(source.Get(), u"source");
    graph.Get()->AddFilter(renderer_filter.Get(), u"renderer");
    ASSERT_TRUE(graph.ConnectDirect(output, EFilter(renderer_filter.Get()).GetInputPin(0), &rgb, 0));
    ComPtr<IBaseFilter> decoder;
    EXPECT_TRUE(SUCCEEDED(static_cast<AVIMediaSource*>(control.Get())->PrivateGraph().FindFilterByName("Video Decoder", &decoder)));
    Played played{graph, source, renderer, renderer_filter};
    ComPtr<IMediaFilter> media;
    graph.RawQueryInterface(IMediaFilter::kIid, media.ReleaseAndGetVoidAddress());
    media->SetSyncSource(nullptr);
    RunToEnd(played);
    EXPECT_EQ(renderer->_samples, 20);
    // RGB32 from the bottom row up; green carries the first frame's number.
    const int width = spec.width, height = spec.height;
    std::vector<uint8_t> luma(size_t(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            luma[size_t(y * width + x)] = renderer->_first[size_t((height - 1 - y) * width * 4 + x * 4 + 1)];
    EXPECT_EQ(test::ReadFrameNumber(luma.data(), width, height, width), 0);
}

}  // namespace
}  // namespace fw::sources
