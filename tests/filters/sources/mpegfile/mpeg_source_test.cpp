// The MPEG file source in graphs: every frame of files that ffmpeg made, exact seeking to every
// picture of an open-GOP stream, its types, frame dropping, group queries and sound that starts
// late; and the start-code scanner on hand-made headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <sstream>

#include "common/graph/egraph.h"
#include "common/interfaces/media_source.h"
#include "filters/demux/demux_module.h"
#include "filters/sources/mpegfile/mpeg_parser.h"
#include "filters/sources/mpegfile/mpeg_source.h"
#include "filters/videodecoder/decoder.h"
#include "platform/graph/renderer.h"
#include "platform/object/utf.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::mpegfile {
namespace {

// Usable only in functions that return void, because ASSERT_TRUE leaves the function with a bare
// return. It accepts every success code, S_FALSE included.
#define ASSERT_OK(call) ASSERT_TRUE(SUCCEEDED(call))

// SetUp calls this before each test of the fixture, so the same modules are registered repeatedly
// within one process. The parser test at the end uses no fixture and does without it.
void RegisterModules() {
    RegisterModule(graph::RuntimeModule());
    RegisterModule(demux::DemuxModule());
    RegisterModule(videodecoder::VideoDecoderModule());
    RegisterModule(MpegFileSourceModule());
}

// What the renderer saw of one sample.
struct Seen {
    // Stays -1 for coded pictures and sound, whose bytes are not searched for a number.
    int number = -1;
    LONGLONG start = 0, stop = 0, media_start = 0, media_stop = 0;
    bool discontinuity = false, sync = false;
    long length = 0;
};

// Renders nothing; reads the frame number of every YUY2 picture and keeps the times.
class RecordingRenderer final : public CBaseRenderer {
public:
    RecordingRenderer(IUnknown* outer, HRESULT* hr) : CBaseRenderer(GUID_NULL, "recording renderer", outer, hr) {}
    // Any type is accepted, so the one that Open hands to ConnectDirect decides what arrives here.
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    // S_OK asks for the sample to be drawn at once, so none is dropped for lateness or held back
    // until its time.
    HRESULT ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }
    HRESULT DoRenderSample(IMediaSample* sample) override {
        Record(sample);
        return S_OK;
    }
    // Runs on the source's streaming thread. While refusing, the sample is still recorded but
    // never reaches the base class, so the caller gets the failure directly.
    HRESULT Receive(IMediaSample* sample) override {
        if (!_refuse)
            return CBaseRenderer::Receive(sample);
        Record(sample);
        return E_FAIL;
    }
    // A paused graph renders nothing, so this hook is how the seek test sees its picture. The same
    // sample comes again through DoRenderSample once the graph runs, and Record discards the
    // repeat.
    void OnReceiveFirstSample(IMediaSample* sample) override { Record(sample); }
    // Emptying the list here means that after a seek its first entry belongs to the new position.
    // The inner scope releases the lock before the base class runs.
    HRESULT BeginFlush() override {
        {
            std::lock_guard lock(_mutex);
            _seen.clear();
            ++_flushes;
        }
        return CBaseRenderer::BeginFlush();
    }
    // Hands out a copy made under the lock, so the caller can walk it while the streaming thread
    // keeps adding samples.
    std::vector<Seen> SeenSoFar() {
        std::lock_guard lock(_mutex);
        return _seen;
    }
    // Waits until `count` samples arrived after the last flush.
    bool WaitFor(size_t count) {
        // Polls about once a millisecond, so it gives up after some 20 seconds at the earliest and
        // returns false. The lock is dropped before each sleep, or Record could not add the
        // awaited sample.
        for (int i = 0; i < 20000; ++i) {
            {
                std::lock_guard lock(_mutex);
                if (_seen.size() >= count)
                    return true;
            }
            graph::SleepMs(1);
        }
        return false;
    }

    // Open fills these from the chosen type before connecting; Record needs them to tell whether a
    // buffer holds a whole picture.
    int _width = 0, _height = 0;
    bool _yuy2 = true;
    std::atomic<bool> _refuse{false};  // every sample received is refused
    int _flushes = 0;

private:
    // Everything is read from the sample before the lock is taken, so the lock covers only the
    // list.
    void Record(IMediaSample* sample) {
        Seen seen;
        sample->GetTime(&seen.start, &seen.stop);
        sample->GetMediaTime(&seen.media_start, &seen.media_stop);
        // Both answers, S_OK and S_FALSE, are success codes, so the comparison must be with S_OK
        // itself.
        seen.discontinuity = sample->IsDiscontinuity() == S_OK;
        seen.sync = sample->IsSyncPoint() == S_OK;
        seen.length = sample->GetActualDataLength();
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // YUY2 takes two bytes a pixel: a 352x288 picture needs 202752. A shorter buffer is still
        // recorded, with its number left at -1.
        if (_yuy2 && data && seen.length >= _width * _height * 2) {
            std::vector<uint8_t> luma(size_t(_width) * size_t(_height));
            // YUY2 stores Y0 U Y1 V, so every even byte is luma. Rows are taken as packed, with a
            // stride equal to the width.
            for (size_t i = 0; i < luma.size(); ++i)
                luma[i] = data[2 * i];
            seen.number = test::ReadFrameNumber(luma.data(), _width, _height, _width);
        }
        // Held from the comparison to the push. Only the latest entry is compared, and where no
        // numbers are read they are all -1, so the start time alone decides.
        std::lock_guard lock(_mutex);
        // The first sample comes both on pausing and on rendering.
        if (_seen.empty() || _seen.back().start != seen.start || _seen.back().number != seen.number)
            _seen.push_back(seen);
    }

    std::mutex _mutex;
    std::vector<Seen> _seen;
};

class MpegSource : public ::testing::Test {
protected:
    void SetUp() override { RegisterModules(); }

    // What one test needs to drive and inspect its graph. Members are destroyed in reverse order,
    // so the interface pointers go before the graph. The raw renderer pointer owns nothing and is
    // valid only while renderer_filter holds the object.
    struct Played {
        EGraphBuilder graph;
        ComPtr<IBaseFilter> source;
        RecordingRenderer* renderer = nullptr;
        ComPtr<IBaseFilter> renderer_filter;
        ComPtr<IMediaSeeking> seeking;  // the source pin's own
        ComPtr<IMPEGSourceParam> params;
    };

    // A two-pin source on `file`, its video pin connected as YUY2 (type position 1) or `position`.
    std::unique_ptr<Played> Open(const std::filesystem::path& file, int pin = 0, int position = 1,
                                 const CLSID& clsid = CLSID_MpegSource2) {
        // Steps in order: create the source, load the file, add both filters, pick a type,
        // connect, remove the clock. The function returns a value, so failures are reported with
        // EXPECT and do not stop it.
        auto played = std::make_unique<Played>();
        EXPECT_TRUE(played->graph.CoCreateInstance());
        EXPECT_TRUE(SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                               played->source.ReleaseAndGetVoidAddress())));
        ComPtr<IFileSourceFilter> loader;
        played->source->QueryInterface(IFileSourceFilter::kIid, loader.ReleaseAndGetVoidAddress());
        EXPECT_EQ(loader->Load(Utf8ToUtf16(file.string()).c_str(), nullptr), S_OK);
        played->source->QueryInterface(IMPEGSourceParam::kIid, played->params.ReleaseAndGetVoidAddress());
        HRESULT hr = S_OK;
        played->renderer = new RecordingRenderer(nullptr, &hr);
        played->renderer_filter = static_cast<IBaseFilter*>(played->renderer);
        played->graph.Get()->AddFilter(played->source.Get(), u"source");
        played->graph.Get()->AddFilter(played->renderer_filter.Get(), u"renderer");
        EFilter source(played->source.Get()), renderer(played->renderer_filter.Get());
        EPin out = source.GetOutputPin(pin);
        CMediaType type;
        // A negative position skips the choice and connects with no type given, leaving it to the
        // two pins.
        if (position >= 0) {
            ComPtr<IEnumMediaTypes> types;
            out.Get()->EnumMediaTypes(types.ReleaseAndGetAddressOf());
            // Position 0 is the first type a pin offers. On the video pin that is the coded type,
            // and position 1 is YUY2 at full size; the order is checked in
            // OffersTheCodedTypeThenEightDecodedOnes.
            types->Skip(ULONG(position));
            AM_MEDIA_TYPE* next = nullptr;
            EXPECT_EQ(types->Next(1, &next, nullptr), S_OK);
            // The copy must have its own format block, since the enumerated type is freed on the
            // next line and type.pbFormat is read after that.
            type = *next;
            DeleteMediaType(next);
            // The cast is valid only for this format type. Coded video and sound take the other
            // branch, which switches off the reading of frame numbers.
            if (type.formattype == FORMAT_VideoInfo) {
                const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
                played->renderer->_width = info->bmiHeader.biWidth;
                played->renderer->_height = info->bmiHeader.biHeight;
                played->renderer->_yuy2 = type.subtype == MEDIASUBTYPE_YUY2;
            } else {
                played->renderer->_yuy2 = false;
            }
        }
        EXPECT_TRUE(played->graph.ConnectDirect(out, renderer.GetInputPin(0), position >= 0 ? &type : nullptr, 0));
        // Taken from the output pin and not from the graph, so seeks and duration queries go
        // straight to the source.
        out.Get()->QueryInterface(IMediaSeeking::kIid, played->seeking.ReleaseAndGetVoidAddress());
        ComPtr<IMediaFilter> media;
        played->graph.RawQueryInterface(IMediaFilter::kIid, media.ReleaseAndGetVoidAddress());
        // Without a clock the graph does not run in real time; samples pass as fast as they are
        // produced.
        media->SetSyncSource(nullptr);
        return played;
    }

    // Waits up to 60 seconds for completion and stops the graph even if that time runs out.
    // Callers read the recorded samples only afterwards.
    static void RunToEnd(Played& played) {
        ASSERT_OK(played.graph.Run());
        ComPtr<IMediaEvent> events;
        played.graph.RawQueryInterface(IMediaEvent::kIid, events.ReleaseAndGetVoidAddress());
        LONG code = 0;
        EXPECT_EQ(events->WaitForCompletion(60000, &code), S_OK);
        played.graph.Stop();
    }

    // Sets no frame rate, so the default of VideoSpec applies. Tests on this file count 400000
    // units of 100 ns a picture, which is 25 pictures a second.
    static std::filesystem::path OpenGopMpeg2(int frames = 50) {
        test::VideoSpec spec;
        spec.format = test::VideoFormat::kMpeg2Program;
        spec.frames = frames;
        spec.width = 352;
        spec.height = 288;
        return test::MakeNumberedVideo(spec);
    }
};

TEST_F(MpegSource, PlaysEveryFrameInOrderWithRisingTimes) {
    FW_REQUIRE_FFMPEG();
    struct Case {
        const char* name;
        int rate_numerator, rate_denominator;
    };
    // 30000/1001 stays on its exact average, with frames of 333666 and 333667.
    const Case cases[] = {{"PAL", 25, 1}, {"NTSC", 30000, 1001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::VideoSpec spec;
        spec.format = test::VideoFormat::kMpeg2Program;
        spec.frames = 50;
        spec.width = 352;
        spec.height = 288;
        spec.rate_numerator = c.rate_numerator;
        spec.rate_denominator = c.rate_denominator;
        const auto file = test::MakeNumberedVideo(spec);
        auto played = Open(file);
        RunToEnd(*played);
        const auto seen = played->renderer->SeenSoFar();
        std::vector<int> numbers;
        for (const Seen& s : seen)
            numbers.push_back(s.number);
        EXPECT_EQ(numbers, test::ReadFrameNumbersWithFfmpeg(file));
        // Rounded down: 400000 for PAL, and 333666 for NTSC, where the exact value is 333666.67.
        // The check below therefore also allows one unit more.
        const LONGLONG frame = 10000000LL * c.rate_denominator / c.rate_numerator;
        for (size_t i = 1; i < seen.size(); ++i) {
            // Each picture must begin exactly where the one before it ended, with neither gap nor
            // overlap.
            EXPECT_EQ(seen[i].start, seen[i - 1].stop) << i;
            const LONGLONG length = seen[i].stop - seen[i].start;
            EXPECT_TRUE(length == frame || length == frame + 1) << i << ": " << length;
        }
        // Must stop the test here, because front() and back() on an empty list are undefined.
        ASSERT_FALSE(seen.empty());
        // Catches rounding that adds up. Fifty NTSC frames last 16683333 units; fifty of 333666
        // would give 16683300, which is 33 short and far outside the tolerance of 3.
        EXPECT_NEAR(double(seen.back().stop - seen.front().start),
                    50 * 10000000.0 * c.rate_denominator / c.rate_numerator, 3.0);
    }
}

TEST_F(MpegSource, SeeksToEveryPictureOfAnOpenGopStream) {
    FW_REQUIRE_FFMPEG();
    struct Case {
        const char* name;
        test::VideoFormat format;
        int rate_numerator, rate_denominator;
    };
    const Case cases[] = {
        {"MPEG-2 PAL", test::VideoFormat::kMpeg2Program, 25, 1},
        {"MPEG-2 NTSC", test::VideoFormat::kMpeg2Program, 30000, 1001},
        {"MPEG-1", test::VideoFormat::kMpeg1System, 25, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::VideoSpec spec;
        spec.format = c.format;
        spec.frames = 50;
        spec.width = 352;
        spec.height = 288;
        spec.rate_numerator = c.rate_numerator;
        spec.rate_denominator = c.rate_denominator;
        const auto file = test::MakeNumberedVideo(spec);
        const std::vector<int> expected = test::ReadFrameNumbersWithFfmpeg(file);
        ASSERT_EQ(expected.size(), 50u);
        auto played = Open(file);
        // The graph stays paused for all the seeks, so each one delivers its first picture to the
        // renderer without playing on.
        ASSERT_OK(played->graph.Pause());
        const LONGLONG frame = 10000000LL * c.rate_denominator / c.rate_numerator;
        // Backwards and forwards, so that each seek has to leave where the last one stood.
        const int last = int(expected.size()) - 1;
        // With 50 pictures this gives 49, 47 ... 1 and then 0, 2 ... 48, so each picture is the
        // target exactly once.
        std::vector<int> order;
        for (int i = last; i >= 0; i -= 2)
            order.push_back(i);
        for (int i = 0; i <= last; i += 2)
            order.push_back(i);
        for (int index : order) {
            SCOPED_TRACE(index);
            // Half a frame into the picture, as a time on a timeline lands.
            LONGLONG target =
                (index * 10000000LL * c.rate_denominator + c.rate_numerator - 1) / c.rate_numerator + frame / 2;
            // The start is rounded up before half a frame is added. For picture 1 at 30000/1001
            // that is 333667 + 166833 = 500500, well inside the picture.
            ASSERT_OK(played->seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr,
                                                    AM_SEEKING_NoPositioning));
            // The flush of the seek emptied the list, so one entry is enough. It has to be an
            // ASSERT, as front() below needs that entry.
            ASSERT_TRUE(played->renderer->WaitFor(1));
            const Seen first = played->renderer->SeenSoFar().front();
            // The list from ffmpeg is in the order of display, so the index of a time is also the
            // index of its picture.
            EXPECT_EQ(first.number, expected[size_t(index)]);
            EXPECT_TRUE(first.discontinuity);
        }
        played->graph.Stop();
    }
}

TEST_F(MpegSource, DroppingLeavesOnlyIPicturesWithoutHoles) {
    FW_REQUIRE_FFMPEG();
    const auto file = OpenGopMpeg2();
    auto played = Open(file);
    // Set after connecting and before running, so it applies from the first picture.
    ASSERT_OK(played->params->SetParam(mpegsource::kParamDropMode, mpegsource::DROP_P_FRAME, 0, 0));
    RunToEnd(*played);
    const auto seen = played->renderer->SeenSoFar();
    // The I pictures 0, 12, 24 ...; each stands for the pictures dropped before it.
    std::vector<int> numbers;
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        numbers.push_back(seen[i].number);
        if (i > 0) {
            EXPECT_EQ(seen[i].start, seen[i - 1].stop);
            EXPECT_TRUE(seen[i].sync);
        }
    }
    EXPECT_EQ(numbers, (std::vector<int>{0, 12, 24, 36, 48}));
}

// The time of every I picture, as ffprobe reads them, from the first picture shown.
std::vector<LONGLONG> IPictureTimes(const std::filesystem::path& file) {
    // The exit status is not looked at. If the tool fails, the result is empty and the caller's
    // check for at least three keys stops the test.
    const auto result = test::RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                       "frame=best_effort_timestamp_time,pict_type", "-of", "csv=p=0", file.string()});
    std::vector<std::pair<double, char>> frames;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        double time = 0;
        char type = 0;
        // A line that lacks either a time or a picture type is skipped.
        if (std::sscanf(line.c_str(), "%lf,%c", &time, &type) == 2)
            frames.emplace_back(time, type);
    }
    // Sorting by time puts the first picture shown in front, whatever its type, and the times
    // below are measured from it.
    std::sort(frames.begin(), frames.end());
    std::vector<LONGLONG> times;
    for (auto [time, type] : frames)
        if (type == 'I')
            times.push_back(std::llround((time - frames.front().first) * 10000000.0));
    return times;
}

TEST_F(MpegSource, GroupQueriesAgreeWithAnIndependentReader) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kMpeg2Program;
    spec.frames = 60;
    const auto file = test::MakeNumberedVideo(spec);
    const std::vector<LONGLONG> keys = IPictureTimes(file);
    // The loop starts at the second key, so three keys give at least two groups to compare.
    ASSERT_GE(keys.size(), 3u);
    ComPtr<IBaseFilter> source;
    ASSERT_OK(CoCreateInstance(CLSID_MpegSource2, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                               source.ReleaseAndGetVoidAddress()));
    ComPtr<IFileSourceFilter> loader;
    source->QueryInterface(IFileSourceFilter::kIid, loader.ReleaseAndGetVoidAddress());
    ASSERT_OK(loader->Load(Utf8ToUtf16(file.string()).c_str(), nullptr));
    ComPtr<IMPEGSourceParam> params;
    source->QueryInterface(IMPEGSourceParam::kIid, params.ReleaseAndGetVoidAddress());
    // An open group's I picture is shown after its leading pictures: the group starts with them.
    const LONGLONG frame = 400000;
    for (size_t g = 1; g < keys.size(); ++g) {
        SCOPED_TRACE(g);
        // Starting the answers at -1 shows up a call that succeeds without filling them in.
        LONGLONG time = keys[g] + frame / 2, start = -1, leading = -1;
        EXPECT_EQ(params->GetParam(mpegsource::kParamGopStart, &time, &start, &leading), S_OK);
        EXPECT_EQ(start, keys[g] - 2 * frame);
        // The answer is 1 although two pictures lead, so it is a flag and not a count.
        EXPECT_EQ(leading, 1);
        // Asked from inside the previous group, the next start must be the same value as above.
        // The last argument may be null in this query.
        time = keys[g - 1] + frame / 2;
        EXPECT_EQ(params->GetParam(mpegsource::kParamNextGopStart, &time, &start, nullptr), S_OK);
        EXPECT_EQ(start, keys[g] - 2 * frame);
    }
    // In the last group the answer is the end of the last picture, also asked from inside that
    // picture, and no group begins with leading pictures there.
    for (LONGLONG at : {59 * frame, 59 * frame + frame / 4}) {
        SCOPED_TRACE(at);
        LONGLONG time = at, start = -1, leading = -1;
        // S_FALSE says that no group follows, but the time is still filled in: 60 * 400000 =
        // 24000000.
        EXPECT_EQ(params->GetParam(mpegsource::kParamNextGopStart, &time, &start, &leading), S_FALSE);
        EXPECT_EQ(start, 60 * frame);
        EXPECT_EQ(leading, 0);
    }
}



TEST_F(MpegSource, AudioPinDeliversEveryFrameOfTheSound) {
    FW_REQUIRE_FFMPEG();
    const auto file = OpenGopMpeg2();
    // Pin 1 carries the sound, connected with the first type it offers.
    auto played = Open(file, 1, 0);
    RunToEnd(*played);
    const auto seen = played->renderer->SeenSoFar();
    const auto probed = test::RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "a:0",
                                       "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", file.string()});
    // Compared as text: the count is cut at the first newline or comma, and is taken whole if
    // there is neither.
    EXPECT_EQ(std::to_string(seen.size()), probed.output.substr(0, probed.output.find_first_of("\n,")));
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GT(seen[i].start, seen[i - 1].start) << i;
}

TEST_F(MpegSource, StopsSendingCodedPicturesThatDownstreamRefuses) {
    FW_REQUIRE_FFMPEG();
    auto played = Open(OpenGopMpeg2(), 0, 0);
    // Set before the graph runs, so that the very first sample is refused.
    played->renderer->_refuse = true;
    ASSERT_OK(played->graph.Run());
    ASSERT_TRUE(played->renderer->WaitFor(1));
    // Were the refusal lost, the other 49 pictures would follow at once.
    graph::SleepMs(300);
    played->graph.Stop();
    // The refusal reaches the pin's worker, which stops at the first picture.
    EXPECT_EQ(played->renderer->SeenSoFar().size(), 1u);
}

TEST_F(MpegSource, LastPictureArrivesAfterASeekNearTheEnd) {
    FW_REQUIRE_FFMPEG();
    const auto file = OpenGopMpeg2();
    const std::vector<int> expected = test::ReadFrameNumbersWithFfmpeg(file);
    auto played = Open(file);
    // For 50 pictures this is 45 * 400000 = 18000000, the exact start of picture 45, which must
    // itself be delivered. The seek is made while the graph is stopped.
    LONGLONG target = (LONGLONG(expected.size()) - 5) * 400000;
    ASSERT_OK(played->seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
    RunToEnd(*played);
    std::vector<int> numbers;
    for (const Seen& s : played->renderer->SeenSoFar())
        numbers.push_back(s.number);
    EXPECT_EQ(numbers, std::vector<int>(expected.end() - 5, expected.end()));
}

TEST_F(MpegSource, OffersTheCodedTypeThenEightDecodedOnes) {
    FW_REQUIRE_FFMPEG();
    const auto file = OpenGopMpeg2(12);
    ComPtr<IBaseFilter> source;
    ASSERT_OK(CoCreateInstance(CLSID_MpegSource2, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                               source.ReleaseAndGetVoidAddress()));
    ComPtr<IFileSourceFilter> loader;
    source->QueryInterface(IFileSourceFilter::kIid, loader.ReleaseAndGetVoidAddress());
    ASSERT_OK(loader->Load(Utf8ToUtf16(file.string()).c_str(), nullptr));
    struct Expected {
        GUID subtype;
        LONG width, height;
        WORD bits;
    };
    // The order counts as well as the content: Open finds full-size YUY2 by its position right
    // after the coded type.
    const Expected table[] = {
        {MEDIASUBTYPE_YUY2, 352, 288, 16}, {MEDIASUBTYPE_RGB24, 176, 144, 24}, {MEDIASUBTYPE_RGB24, 352, 288, 24},
        {MEDIASUBTYPE_RGB32, 176, 144, 32}, {MEDIASUBTYPE_RGB32, 352, 288, 32}, {MEDIASUBTYPE_UYVY, 176, 144, 16},
        {MEDIASUBTYPE_UYVY, 352, 288, 16}, {MEDIASUBTYPE_YUY2, 176, 144, 16},
    };
    EPin video = EFilter(source.Get()).GetOutputPin(0);
    ComPtr<IEnumMediaTypes> types;
    ASSERT_OK(video.Get()->EnumMediaTypes(types.ReleaseAndGetAddressOf()));
    AM_MEDIA_TYPE* next = nullptr;
    ASSERT_EQ(types->Next(1, &next, nullptr), S_OK);
    EXPECT_EQ(next->subtype, MEDIASUBTYPE_MPEG2_VIDEO);
    EXPECT_EQ(next->formattype, FORMAT_MPEG2Video);
    DeleteMediaType(next);
    for (const Expected& e : table) {
        ASSERT_EQ(types->Next(1, &next, nullptr), S_OK);
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(next->pbFormat);
        EXPECT_EQ(next->subtype, e.subtype);
        EXPECT_EQ(info->bmiHeader.biWidth, e.width);
        EXPECT_EQ(info->bmiHeader.biHeight, e.height);
        EXPECT_EQ(info->bmiHeader.biBitCount, e.bits);
        // Rows have no padding at these widths; 176x144 in 24 bits takes 76032 bytes.
        EXPECT_EQ(info->bmiHeader.biSizeImage, DWORD(e.width * e.height * e.bits / 8));
        EXPECT_EQ(info->AvgTimePerFrame, 400000);
        DeleteMediaType(next);
    }
    EXPECT_EQ(types->Next(1, &next, nullptr), S_FALSE);
    // The parameter interface: the drop mode only takes its three values, and opening holds nothing.
    ComPtr<IMPEGSourceParam> params;
    source->QueryInterface(IMPEGSourceParam::kIid, params.ReleaseAndGetVoidAddress());
    // Values just below and above the range are refused, and the query that follows shows that
    // neither changed the mode.
    EXPECT_EQ(params->SetParam(mpegsource::kParamDropMode, 0, 0, 0), E_UNEXPECTED);
    EXPECT_EQ(params->SetParam(mpegsource::kParamDropMode, 4, 0, 0), E_UNEXPECTED);
    LONGLONG mode = 0, readers = -1, decoders = -1;
    EXPECT_EQ(params->GetParam(mpegsource::kParamDropMode, &mode, nullptr, nullptr), S_OK);
    EXPECT_EQ(mode, mpegsource::DROP_NO_FRAME);
    EXPECT_EQ(params->GetParam(mpegsource::kParamHeld, &readers, &decoders, nullptr), S_OK);
    EXPECT_EQ(readers, 0);
    // This query has two answers to write, so a null second pointer is an error, unlike in the
    // drop mode query above.
    EXPECT_EQ(params->GetParam(mpegsource::kParamHeld, &readers, nullptr, nullptr), E_POINTER);
}

TEST_F(MpegSource, SoundThatStartsLateShortensTheVideo) {
    FW_REQUIRE_FFMPEG();
    const auto plain = OpenGopMpeg2();
    const auto late = plain.parent_path() / "late-sound.mpg";
    // The offset applies only to the input after it. Video comes from the first input and sound
    // from the second, so the same coded data is kept but the sound starts half a second later.
    const auto made = test::RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", plain.string(),
                                     "-itsoffset", "0.5", "-i", plain.string(), "-map", "0:v", "-map", "1:a",
                                     "-c", "copy", "-f", "vob", late.string()});
    ASSERT_TRUE(made.ok()) << made.output;
    LONGLONG durations[2] = {};
    int i = 0;
    for (const auto& file : {plain, late}) {
        auto played = Open(file);
        ASSERT_OK(played->seeking->GetDuration(&durations[i++]));
    }
    // Half a second is 5000000 units, and the result may differ from it by one frame.
    EXPECT_NEAR(double(durations[0] - durations[1]), 5000000.0, 400000.0);
}

TEST(MpegParser, ReadsTheHeadersInFrontOfAPicture) {
    struct Case {
        std::vector<uint8_t> bytes;
        int sequences, gops, pictures, temporal_reference;
        bool closed, broken, empty;
    };
    // The temporal reference is the ten bits after the start code: all of 0x00 and the top two
    // bits of 0x8F, binary 10, which gives 2.
    std::vector<uint8_t> picture = {0, 0, 1, 0, 0x00, 0x8F, 0xFF, 0xF8};  // temporal reference 2
    std::vector<uint8_t> with_data = picture;
    // Both buffers are padded with zeros to 100 bytes. The single byte set at 50 is all that
    // separates a picture with data from an empty one.
    with_data.resize(100, 0);
    with_data[50] = 7;
    std::vector<uint8_t> without_data = picture;
    without_data.resize(100, 0);
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const std::vector<uint8_t> sequence = {0, 0, 1, 0xB3, 0x16, 0x01, 0x20, 0x13};
    // The first two cases have group headers that differ only in the last byte, 0x60 against 0x40,
    // and only the first must report a broken link. A temporal reference of -1 means that none was
    // read.
    const Case cases[] = {
        {join({sequence, {0, 0, 1, 0xB8, 0x00, 0x08, 0x00, 0x60}, with_data}), 1, 1, 1, 2, true, true, false},
        {join({sequence, {0, 0, 1, 0xB8, 0x00, 0x08, 0x00, 0x40}, without_data}), 1, 1, 1, 2, true, false, true},
        // A group header cut off after its start code: counted, its bits untouched.
        {{0, 0, 1, 0xB8, 0x00}, 0, 1, 0, -1, false, false, false},
        // A picture header at the very end of the buffer.
        {{0, 0, 1, 0}, 0, 0, 1, -1, false, false, true},
    };
    for (const Case& c : cases) {
        // A new parser for each case, so counts and flags do not carry over.
        MPEGParser parser;
        // The exact length is passed, so in the short cases the parser has to stop within a byte
        // of the start code.
        parser.Parse(c.bytes.data(), c.bytes.size(), true);
        EXPECT_EQ(parser.SequenceHeaderCount(), c.sequences);
        EXPECT_EQ(parser.GopCount(), c.gops);
        EXPECT_EQ(parser.PictureCount(), c.pictures);
        EXPECT_EQ(parser.TemporalReference(), c.temporal_reference);
        EXPECT_EQ(parser.ClosedGop(), c.closed);
        EXPECT_EQ(parser.BrokenLink(), c.broken);
        EXPECT_EQ(parser.EmptyPicture(), c.empty);
    }
}

}  // namespace
}  // namespace fw::mpegfile
