// The MPEG media sources through the media manager, in graphs: every frame of a program stream
// that ffmpeg made, its sound decoded to every sample, AC-3 sound with its media times, the control
// codes that reach the file source, and the names they take.
#include <gtest/gtest.h>

#include <mutex>

#include "common/graph/egraph.h"
#include "common/graph/media_type_util.h"
#include "common/interfaces/media_source.h"
#include "filters/ac3/ac3_module.h"
#include "filters/demux/demux_module.h"
#include "filters/mpeg/codec_module.h"
#include "filters/sources/broker/media_manager.h"
#include "filters/sources/mpegclip/mpeg_media_source.h"
#include "filters/sources/mpegfile/mpeg_source.h"
#include "filters/sources/sink/sample_sink.h"
#include "filters/videodecoder/decoder.h"
#include "platform/graph/renderer.h"
#include "platform/multimedia/sound_renderer.h"
#include "platform/object/utf.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::sources {
namespace {

// Accepts any success code, S_FALSE included. A failure returns from the enclosing function, so
// the macro fits only functions that return void; Create and Connect return values and use
// EXPECT_TRUE instead.
#define ASSERT_OK(call) ASSERT_TRUE(SUCCEEDED(call))

// SetUp calls this before each test, ahead of the first CoCreateInstance, which can only find
// classes that are registered by then.
void RegisterModules() {
    RegisterModule(graph::RuntimeModule());
    RegisterModule(MultimediaModule());
    RegisterModule(FrameTapModule());
    RegisterModule(demux::DemuxModule());
    RegisterModule(videodecoder::VideoDecoderModule());
    RegisterModule(mpegfile::MpegFileSourceModule());
    RegisterModule(MpegClipSourceModule());
    RegisterModule(SourceBrokerModule());
    RegisterModule(mpeg::CodecModule());
    RegisterModule(ac3::Ac3DecoderModule());
}

// Renders nothing; keeps the frame numbers of YUY2 pictures, the bytes and the first media time.
class CountingRenderer final : public CBaseRenderer {
public:
    CountingRenderer(IUnknown* outer, HRESULT* hr) : CBaseRenderer(GUID_NULL, "counting renderer", outer, hr) {}
    // Every type is accepted, so the source and the type given to ConnectDirect decide what
    // arrives. DoRenderSample therefore has to check the type before it reads pixels.
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    // S_OK tells the base renderer to draw at once and not to schedule the sample by its times.
    HRESULT ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }
    // Runs on the graph's streaming thread, hence the lock. The tests read the fields without it,
    // which holds only because RunToEnd has stopped the graph by then.
    HRESULT DoRenderSample(IMediaSample* sample) override {
        std::lock_guard lock(_mutex);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const long length = sample->GetActualDataLength();
        if (_samples++ == 0)
            sample->GetMediaTime(&_first_media_start, &_first_media_end);
        _bytes += length;
        // The type is read from the pin for each sample, so the picture size always belongs to the
        // connection in use.
        const CMediaType& type = m_pInputPin->CurrentMediaType();
        // The format type is checked as well as the subtype, because the cast below is valid only
        // for a VIDEOINFOHEADER block.
        if (type.subtype == MEDIASUBTYPE_YUY2 && type.formattype == FORMAT_VideoInfo) {
            const auto& bmi = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
            // Width and height are taken as positive: a negative height, which some picture
            // formats use for top-down rows, would turn into a huge size here.
            std::vector<uint8_t> luma(size_t(bmi.biWidth) * size_t(bmi.biHeight));
            // YUY2 takes two bytes a pixel: a 320x240 picture has 76800 luma values and needs
            // 153600 bytes. A shorter sample still counts in the byte total but adds no number, so
            // it shows up as a missing entry in the comparison.
            if (length >= long(luma.size() * 2)) {
                // YUY2 stores Y0 U Y1 V, so the luma lies at the even offsets.
                for (size_t i = 0; i < luma.size(); ++i)
                    luma[i] = data[2 * i];
                _numbers.push_back(test::ReadFrameNumber(luma.data(), bmi.biWidth, bmi.biHeight, bmi.biWidth));
            }
        }
        return S_OK;
    }

    std::mutex _mutex;
    long _samples = 0;
    long long _bytes = 0;
    std::vector<int> _numbers;
    // Both stay at -1 until the first sample has come; later samples never change them.
    LONGLONG _first_media_start = -1, _first_media_end = -1;
};

class MpegMediaSource : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModules();
        // A fatal failure in SetUp keeps the test body from running, so the tests may use _manager
        // without checking it.
        ASSERT_OK(CoCreateInstance(CLSID_MediaManager, nullptr, CLSCTX_INPROC_SERVER, IMediaManager::kIid,
                                   _manager.ReleaseAndGetVoidAddress()));
    }

    // Without a result pointer, a failed creation counts as a test failure. With one, the code
    // goes to the caller, who may be expecting the failure.
    ComPtr<IMediaSourceControl> Create(const std::filesystem::path& file, const GUID& major, HRESULT* result = nullptr) {
        ComPtr<IMediaSourceControl> source;
        const HRESULT hr = _manager->CreateSource(Utf8ToUtf16(file.string()).c_str(), major, 1, &source);
        if (result)
            *result = hr;
        else
            EXPECT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
        return source;
    }

    // The raw renderer pointer is there for reading the counters; renderer_filter holds the
    // reference that keeps the object alive. Counters must be read while this struct still exists.
    struct Played {
        EGraphBuilder graph;
        ComPtr<IBaseFilter> source;
        CountingRenderer* renderer = nullptr;
        ComPtr<IBaseFilter> renderer_filter;
    };
    // The source's output connected to a counting renderer, as `type` when one is given.
    std::unique_ptr<Played> Connect(IMediaSourceControl* control, const AM_MEDIA_TYPE* type = nullptr) {
        auto played = std::make_unique<Played>();
        EXPECT_TRUE(played->graph.CoCreateInstance());
        control->QueryInterface(IBaseFilter::kIid, played->source.ReleaseAndGetVoidAddress());
        HRESULT hr = S_OK;
        played->renderer = new CountingRenderer(nullptr, &hr);
        played->renderer_filter = static_cast<IBaseFilter*>(played->renderer);
        // Both filters have to be in the graph before their pins can be connected through it.
        played->graph.Get()->AddFilter(played->source.Get(), u"source");
        played->graph.Get()->AddFilter(played->renderer_filter.Get(), u"renderer");
        EFilter source(played->source.Get()), renderer(played->renderer_filter.Get());
        // A direct connection puts no other filter in between, so any decoding to the wanted type
        // must happen inside the source. A null type leaves the choice to the two pins.
        EXPECT_TRUE(played->graph.ConnectDirect(source.GetOutputPin(0), renderer.GetInputPin(0), type, 0));
        ComPtr<IMediaFilter> media;
        played->graph.RawQueryInterface(IMediaFilter::kIid, media.ReleaseAndGetVoidAddress());
        // With no reference clock the graph runs as fast as the samples come, and the renderer has
        // no late samples to drop. It is set here while the graph is still stopped.
        media->SetSyncSource(nullptr);
        return played;
    }
    static void RunToEnd(Played& played) {
        ASSERT_OK(played.graph.Run());
        ComPtr<IMediaEvent> events;
        played.graph.RawQueryInterface(IMediaEvent::kIid, events.ReleaseAndGetVoidAddress());
        LONG code = 0;
        // Waits at most 60 seconds. This check is not fatal, so after a timeout the graph is still
        // stopped below before anyone reads the counters.
        EXPECT_EQ(events->WaitForCompletion(60000, &code), S_OK);
        played.graph.Stop();
    }
    // At 25 pictures a second, the default 50 frames last 2 seconds.
    static std::filesystem::path Program(int frames = 50) {
        test::VideoSpec spec;
        spec.format = test::VideoFormat::kMpeg2Program;
        spec.frames = frames;
        return test::MakeNumberedVideo(spec);
    }
    // Every sample of the file's sound as ffmpeg decodes it, in frames of `channels`.
    static long long SoundFrames(const std::filesystem::path& file, int channels) {
        const auto pcm = test::ProcessHome().Root() / (file.stem().string() + ".pcm");
        const auto decoded = test::RunTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", file.string(), "-map",
                                            "0:a", "-f", "s16le", pcm.string()});
        EXPECT_TRUE(decoded.ok()) << decoded.output;
        // A 16-bit sample takes two bytes per channel: 2 seconds of 48 kHz stereo are 384000
        // bytes, which divided by 4 gives 96000 frames.
        return static_cast<long long>(std::filesystem::file_size(pcm)) / (2 * channels);
    }

    ComPtr<IMediaManager> _manager;
};

TEST_F(MpegMediaSource, PlaysEveryPictureThroughTheFileSource) {
    FW_REQUIRE_FFMPEG();
    const auto file = Program();
    auto control = Create(file, MEDIATYPE_Video);
    ASSERT_TRUE(control);
    // The cast is unchecked and relies on the manager answering a .mpg file with an
    // MPEGMediaSource.
    auto* mpeg = static_cast<MPEGMediaSource*>(control.Get());
    // The file source reads and decodes by itself: no reader, splitter or decoder beside it.
    for (const char* filter : {"MPEG Source", "sample sink"}) {
        ComPtr<IBaseFilter> found;
        EXPECT_TRUE(SUCCEEDED(mpeg->PrivateGraph().FindFilterByName(filter, &found))) << filter;
    }
    EXPECT_EQ(mpeg->PrivateGraph().FilterCount(), 2);
    ComPtr<ISourceMediaType> types;
    ASSERT_OK(control->QueryInterface(ISourceMediaType::kIid, types.ReleaseAndGetVoidAddress()));
    CMediaType preferred;
    ASSERT_EQ(types->GetPreferredType(&preferred), S_OK);
    // The preferred type is the coded video, while the connection below asks for YUY2; the
    // pictures are therefore decoded only because the renderer's side wants them so.
    EXPECT_EQ(preferred.subtype, MEDIASUBTYPE_MPEG2_VIDEO);
    LONGLONG duration = 0;
    ASSERT_OK(control->GetDuration(&duration));
    // In units of 100 ns, 50 pictures of 400000 make 20000000, and the source reports one unit
    // less, 19999999.
    EXPECT_EQ(duration, 50 * 400000 - 1);
    CMediaType yuy2;
    MediaTypeUtil::SetVideoInfo(yuy2, 320, 240, 16, MakeFourCC('Y', 'U', 'Y', '2'), 400000);
    yuy2.SetSubtype(&MEDIASUBTYPE_YUY2);
    auto played = Connect(control.Get(), &yuy2);
    RunToEnd(*played);
    // Whole lists are compared, so a lost, repeated or swapped picture fails just as a misread
    // number does.
    EXPECT_EQ(played->renderer->_numbers, test::ReadFrameNumbersWithFfmpeg(file));
}

TEST_F(MpegMediaSource, DecodesEverySampleOfTheSound) {
    FW_REQUIRE_FFMPEG();
    struct Case {
        const char* name;
        std::vector<std::string> codec;
        // Picks the file name, which keeps the two cases' files apart, and is also the answer
        // expected from IsAc3.
        bool ac3;
    };
    const Case cases[] = {
        {"layer II", {"-c:a", "mp2", "-b:a", "192k"}, false},
        {"AC-3", {"-c:a", "ac3", "-b:a", "192k"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = test::ProcessHome().Root() / (std::string(c.ac3 ? "ac3" : "mp2") + "-sound.mpg");
        // Both generated inputs are endless; the -t 2 is what ends the file.
        std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i",
                                         "sine=frequency=1000:sample_rate=48000", "-t", "2", "-c:v", "mpeg2video"};
        argv.insert(argv.end(), c.codec.begin(), c.codec.end());
        argv.insert(argv.end(), {"-ac", "2", "-f", "vob", file.string()});
        const auto made = test::RunTool(argv);
        ASSERT_TRUE(made.ok()) << made.output;
        auto control = Create(file, MEDIATYPE_Audio);
        ASSERT_TRUE(control);
        // Asked for PCM, the source puts the decoder that the sound needs behind the file source.
        CMediaType pcm;
        pcm.SetType(&MEDIATYPE_Audio);
        pcm.SetSubtype(&MEDIASUBTYPE_PCM);
        pcm.SetFormatType(&FORMAT_WaveFormatEx);
        auto* wave = reinterpret_cast<WAVEFORMATEX*>(pcm.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
        *wave = WAVEFORMATEX{WAVE_FORMAT_PCM, 2, 48000, 48000 * 4, 4, 16, 0};
        pcm.SetSampleSize(4);
        auto played = Connect(control.Get(), &pcm);
        RunToEnd(*played);
        auto* mpeg = static_cast<MPEGMediaSource*>(control.Get());
        ComPtr<IBaseFilter> decoder;
        EXPECT_TRUE(SUCCEEDED(mpeg->PrivateGraph().FindFilterByName("Audio Decoder", &decoder)));
        EXPECT_EQ(mpeg->IsAc3(), c.ac3);
        CMediaType type;
        // The type is taken from the finished connection, not from the one asked for, so the frame
        // count below follows what was really delivered. Stopping the graph leaves the pins
        // connected.
        EFilter(played->renderer_filter.Get()).GetInputPin(0).ConnectionMediaType(&type);
        const WAVEFORMATEX* format = MediaTypeUtil::GetWaveFormat(type);
        ASSERT_TRUE(format);
        EXPECT_EQ(format->wFormatTag, WAVE_FORMAT_PCM);
        const long long frames = played->renderer->_bytes / format->nBlockAlign;
        // Whole decoded frames: within one coded frame of ffmpeg's count.
        EXPECT_NEAR(double(frames), double(SoundFrames(file, format->nChannels)), 1536.0);
        // Video and sound begin together: the first sound frame is the one that holds the start.
        EXPECT_LE(std::abs(played->renderer->_first_media_start), 360000);
    }
}

TEST_F(MpegMediaSource, ControlCodesReachTheFileSource) {
    FW_REQUIRE_FFMPEG();
    ComPtr<IMediaSourceControl> control;
    ASSERT_OK(CoCreateInstance(CLSID_MpegVideoSource, nullptr, CLSCTX_INPROC_SERVER, IMediaSourceControl::kIid,
                               control.ReleaseAndGetVoidAddress()));
    LONGLONG first = 0, second = 0;
    // Nothing is loaded yet, so there is no file source to pass the codes to. These two checks
    // must stay ahead of Load.
    EXPECT_EQ(control->SetControl(0, 1, 0, 0), E_NOINTERFACE);
    EXPECT_EQ(control->GetControl(3, &first, &second, nullptr), E_NOINTERFACE);
    // Sixty pictures last 2.4 seconds, which leaves room for the group starting at picture 46
    // (1.84 s) that the last check expects.
    const auto file = Program(60);
    ComPtr<IFileSourceFilter> loader;
    control->QueryInterface(IFileSourceFilter::kIid, loader.ReleaseAndGetVoidAddress());
    ASSERT_OK(loader->Load(Utf8ToUtf16(file.string()).c_str(), nullptr));
    auto* mpeg = static_cast<MPEGMediaSource*>(control.Get());
    ComPtr<IBaseFilter> inner;
    ASSERT_OK(mpeg->PrivateGraph().FindFilterByName("MPEG Source", &inner));
    ComPtr<IMPEGSourceParam> params;
    ASSERT_OK(inner->QueryInterface(IMPEGSourceParam::kIid, params.ReleaseAndGetVoidAddress()));
    struct Drop {
        LONGLONG value, mode;
    };
    // The values are translated on the way: 0 arrives as mode 3, 1 as 2 and 7 as 1. The mode is
    // read back from the inner filter, which proves that the code got there.
    for (const Drop& d : {Drop{0, 3}, Drop{1, 2}, Drop{7, 1}}) {
        EXPECT_EQ(control->SetControl(0, d.value, 0, 0), S_OK);
        LONGLONG mode = 0;
        params->GetParam(mpegsource::kParamDropMode, &mode, nullptr, nullptr);
        EXPECT_EQ(mode, d.mode) << d.value;
    }
    // Giving back the reading resources leaves none held.
    // The sound pin never opened the file: it has nothing to give back (S_FALSE).
    EXPECT_EQ(control->SetControl(6, 0, 0, 0), S_FALSE);
    EXPECT_EQ(control->GetControl(3, &first, &second, nullptr), S_OK);
    EXPECT_EQ(first, 0);
    // The group holding 1.5 s starts two pictures before its I picture at frame 36; a time just
    // before a group's first picture is moved 10 ms on, into it.
    LONGLONG time = 15000000, start = -1, leading = -1;
    EXPECT_EQ(control->GetControl(4, &time, &start, &leading), S_OK);
    EXPECT_EQ(start, 34 * 400000);
    EXPECT_EQ(leading, 1);
    // 13550000 lies 5 ms before picture 34; moved on by 100000 it becomes 13650000, past the
    // group's start at 13600000. Unmoved, it would fall in the group before.
    time = 34 * 400000 - 50000;
    EXPECT_EQ(control->GetControl(4, &time, &start, nullptr), S_OK);
    EXPECT_EQ(start, 34 * 400000);
    time = 15000000;
    // From the same 1.5 s, this code answers with the start of the following group, 12 pictures
    // after the current one.
    EXPECT_EQ(control->GetControl(5, &time, &start, nullptr), S_OK);
    EXPECT_EQ(start, 46 * 400000);
}

TEST_F(MpegMediaSource, TakesTheMpegExtensionsOnly) {
    ComPtr<IMediaSourceControl> source;
    ASSERT_OK(CoCreateInstance(CLSID_MpegAudioSource, nullptr, CLSCTX_INPROC_SERVER, IMediaSourceControl::kIid,
                               source.ReleaseAndGetVoidAddress()));
    // Only the names are judged: nothing is loaded, and upper and lower case count alike.
    for (const char16_t* name : {u"/m/a.mpg", u"/m/a.MPEG", u"/m/CLIP.VOB", u"/m/a.mod", u"/m/a.m2v", u"/m/a.mpa"})
        EXPECT_EQ(source->IsSupportedFile(name), S_OK) << Utf16ToUtf8(name);
    // Only the last extension counts, so .mpg.bak is refused, and so is a name whose .mpg belongs
    // to a directory.
    for (const char16_t* name : {u"/m/a.mp3", u"/m/a.avi", u"/m/a.mpg.bak", u"/m.mpg/a"})
        EXPECT_EQ(source->IsSupportedFile(name), E_FAIL) << Utf16ToUtf8(name);
    // The media manager has no source for MP3: it says so at once.
    HRESULT hr = S_OK;
    // Passing hr keeps Create from recording the expected failure. It starts as S_OK, so the
    // E_FAIL below can only come from the manager.
    EXPECT_FALSE(Create(test::ProcessHome().Root() / "song.mp3", MEDIATYPE_Audio, &hr));
    EXPECT_EQ(hr, E_FAIL);
}

}  // namespace
}  // namespace fw::sources
