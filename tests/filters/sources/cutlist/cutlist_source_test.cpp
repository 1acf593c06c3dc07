// The cut-list source and the disk-I/O source on files that ffmpeg made: the segment rules, pieces
// of several files played as one stream with rising times, PCM cut at the joins, seeking, loading a
// file, and re-pointing a disk-I/O stream at another file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <span>
#include <mutex>

#include "common/graph/egraph.h"
#include "common/interfaces/vari_speed.h"
#include "filters/ac3/ac3_module.h"
#include "filters/demux/demux_module.h"
#include "filters/dv/filter/dv_module.h"
#include "filters/sources/mpegfile/mpeg_source.h"
#include "filters/videodecoder/decoder.h"
#include "filters/sources/cutlist/cutlist_source.h"
#include "platform/graph/trans_in_place.h"
#include "platform/multimedia/sound_renderer.h"
#include "platform/object/utf.h"
#include "support/file_bytes.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::cutlist {
namespace {

constexpr LONGLONG kSecond = 10000000;
constexpr LONGLONG kPalFrame = 400000;
constexpr int kWidth = 320, kHeight = 240;
constexpr int kMpegWidth = 352, kMpegHeight = 288;  // decoded as YUY2

void RegisterModules() {
    RegisterModule(graph::RuntimeModule());
    RegisterModule(MultimediaModule());
    RegisterModule(dvfilter::DvCodecModule());
    RegisterModule(CutListReaderModule());
    RegisterModule(DiskIOSourceModule());
    RegisterModule(demux::DemuxModule());
    RegisterModule(videodecoder::VideoDecoderModule());
    RegisterModule(mpegfile::MpegFileSourceModule());
    RegisterModule(ac3::Ac3DecoderModule());
}

std::u16string Wide(const std::filesystem::path& path) {
    return Utf8ToUtf16(path.string());
}

// A raw BGR24 AVI whose frames carry their numbers, `first` upward.
std::filesystem::path NumberedRaw(int frames, int first) {
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviRaw;
    spec.frames = frames;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.first_number = first;
    return test::MakeNumberedVideo(spec);
}

// The number a BGR24 picture shows, its rows read in the order they are stored.
int NumberOf(const BYTE* bgr, int width, int height) {
    std::vector<uint8_t> luma(size_t(width) * height);
    for (size_t i = 0; i < luma.size(); ++i)
        luma[i] = bgr[i * 3 + 1];
    return test::ReadFrameNumber(luma.data(), width, height, width);
}

// Keeps every sample's times, length and (for raw pictures) the number it shows.
class Recorder final : public CBaseRenderer {
public:
    Recorder(IUnknown* outer, HRESULT* hr) : CBaseRenderer(GUID_NULL, "recorder", outer, hr) {}
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }
    // From the sample `refuse_from` on, every sample is refused with E_FAIL.
    HRESULT Receive(IMediaSample* sample) override {
        {
            std::lock_guard lock(_mutex);
            if (refuse_from >= 0 && int(_seen.size()) >= refuse_from)
                return E_FAIL;
        }
        return CBaseRenderer::Receive(sample);
    }
    int refuse_from = -1;
    HRESULT DoRenderSample(IMediaSample* sample) override {
        Seen seen;
        sample->GetTime(&seen.start, &seen.end);
        seen.length = sample->GetActualDataLength();
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        if (seen.length == kWidth * kHeight * 3) {
            seen.number = NumberOf(data, kWidth, kHeight);
        } else if (seen.length == kMpegWidth * kMpegHeight * 2) {
            std::vector<uint8_t> luma(size_t(kMpegWidth) * kMpegHeight);
            for (size_t i = 0; i < luma.size(); ++i)
                luma[i] = data[2 * i];
            seen.number = test::ReadFrameNumber(luma.data(), kMpegWidth, kMpegHeight, kMpegWidth);
        } else if (data && seen.length > 0)
            seen.bytes.assign(data, data + seen.length);
        std::lock_guard lock(_mutex);
        _seen.push_back(std::move(seen));
        return S_OK;
    }
    HRESULT BeginFlush() override {
        {
            std::lock_guard lock(_mutex);
            _seen.clear();
        }
        return CBaseRenderer::BeginFlush();
    }

    struct Seen {
        LONGLONG start = -1, end = -1;
        LONG length = 0;
        int number = -1;
        std::vector<BYTE> bytes;
    };
    std::vector<Seen> Samples() {
        std::lock_guard lock(_mutex);
        return _seen;
    }

private:
    std::mutex _mutex;
    std::vector<Seen> _seen;
};

// A source filter of `clsid` in a graph of its own, its streams made for the types given.
class Rig {
public:
    explicit Rig(REFCLSID clsid = CLSID_CutlistSource) {
        EXPECT_TRUE(_graph.CoCreateInstance());
        EXPECT_TRUE(SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                               _filter.ReleaseAndGetVoidAddress())));
        _filter->QueryInterface(IDiskIOSource2::kIid, _source.ReleaseAndGetVoidAddress());
        _graph.Get()->AddFilter(_filter.Get(), u"source");
        ComPtr<IMediaFilter> media;
        _graph.RawQueryInterface(IMediaFilter::kIid, media.ReleaseAndGetVoidAddress());
        media->SetSyncSource(nullptr);
    }
    IDiskIOSource2* operator->() { return _source.Get(); }
    CutlistSource& Filter() { return *static_cast<CutlistSource*>(_filter.Get()); }

    // A stream for the type that the file's reader first offers.
    LONG StreamFor(const std::filesystem::path& file, bool audio) {
        CsRefPtr<IMediaFile> reader = Filter().GetMediaFile(file.string(), audio);
        EXPECT_TRUE(reader);
        if (!reader)
            return -1;
        CMediaType native;
        reader->GetOutputMediaType(&native);
        LONG index = -1;
        EXPECT_TRUE(SUCCEEDED(_source->CreateNewStream(&native, &index, 0)));
        return index;
    }
    Recorder* Connect(LONG stream) {
        HRESULT hr = S_OK;
        auto* recorder = new Recorder(nullptr, &hr);
        ComPtr<IBaseFilter> filter(static_cast<IBaseFilter*>(recorder));
        _graph.Get()->AddFilter(filter.Get(), stream == 0 ? u"recorder 0" : u"recorder 1");
        EFilter source(_filter.Get()), target(filter.Get());
        EXPECT_TRUE(_graph.ConnectDirect(source.GetOutputPin(stream), target.GetInputPin(0), nullptr, 0));
        _recorders.push_back(filter);
        return recorder;
    }
    void RunToEnd() {
        ASSERT_TRUE(SUCCEEDED(_graph.Run()));
        WaitForEnd();
    }
    void WaitForEnd() {
        ComPtr<IMediaEvent> events;
        _graph.RawQueryInterface(IMediaEvent::kIid, events.ReleaseAndGetVoidAddress());
        LONG code = 0;
        EXPECT_EQ(events->WaitForCompletion(60000, &code), S_OK);
    }
    void Stop() { _graph.Stop(); }
    ComPtr<IMediaSeeking> SeekingOf(LONG stream) {
        ComPtr<IMediaSeeking> seeking;
        EFilter(_filter.Get()).GetOutputPin(stream).RawQueryInterface(IMediaSeeking::kIid,
                                                                       seeking.ReleaseAndGetVoidAddress());
        return seeking;
    }
    EGraphBuilder& Graph() { return _graph; }

private:
    EGraphBuilder _graph;
    ComPtr<IBaseFilter> _filter;
    ComPtr<IDiskIOSource2> _source;
    std::vector<ComPtr<IBaseFilter>> _recorders;
};

class Cutlist : public ::testing::Test {
protected:
    void SetUp() override { RegisterModules(); }
};

TEST_F(Cutlist, RefusesSegmentsOutOfOrderOverlappingOrEmptyAndAThirdStream) {
    FW_REQUIRE_FFMPEG();
    const auto file = NumberedRaw(50, 0);
    const std::u16string path = Wide(file);
    Rig rig;
    const LONG video = rig.StreamFor(file, false);
    ASSERT_EQ(video, 0);
    struct Case {
        const char* name;
        LONGLONG a, b, s, e;
        HRESULT expected;
    };
    const Case cases[] = {
        {"first", 0, kSecond, kSecond, 2 * kSecond, S_OK},
        {"adjacent", 0, kSecond, 2 * kSecond, 3 * kSecond, S_OK},
        {"into the gap before", 0, kSecond / 2, 0, kSecond / 2, E_FAIL},
        {"overlapping", 0, kSecond, 2 * kSecond + kSecond / 2, 4 * kSecond, E_FAIL},
        {"empty file range", kSecond, kSecond, 5 * kSecond, 6 * kSecond, E_FAIL},
        {"empty timeline range", 0, kSecond, 5 * kSecond, 5 * kSecond, E_FAIL},
        {"after a gap", 0, kSecond, 5 * kSecond, 6 * kSecond, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rig->AddSegment(video, path.c_str(), c.a, c.b, c.s, c.e), c.expected);
    }
    std::vector<MediaSegment> segments;
    ASSERT_EQ(rig->GetVideoSegments(&segments), S_OK);
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[2].timeline_start, 5 * kSecond);

    // Gaps answer S_FALSE and change nothing; the day-long range from below zero clears.
    EXPECT_EQ(rig->RemoveSegments(video, 4 * kSecond, 4 * kSecond + 1), S_FALSE);
    EXPECT_EQ(rig->RemoveSegments(video, -1, kDiskIOWholeDay), S_OK);
    segments.clear();
    rig->GetVideoSegments(&segments);
    EXPECT_TRUE(segments.empty());

    LONG count = 0;
    rig->GetStreamCount(&count);
    EXPECT_EQ(count, 1);
    test::VideoSpec dv;
    dv.format = test::VideoFormat::kAviDvType2;
    const auto with_sound = test::MakeNumberedVideo(dv);
    EXPECT_EQ(rig.StreamFor(with_sound, true), 1);
    rig->GetStreamCount(&count);
    EXPECT_EQ(count, 2);
    CMediaType any;
    any.SetType(&MEDIATYPE_Video);
    LONG third = -7;
    EXPECT_EQ(rig->CreateNewStream(&any, &third, 0), E_FAIL);
    EXPECT_EQ(third, -7);
    EXPECT_EQ(rig->AddSegment(5, path.c_str(), 0, kSecond, 0, kSecond), E_FAIL);
}

TEST_F(Cutlist, SharesOneReaderPerFileAndKindAndAppendsWholeFiles) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviDvType2;
    spec.frames = 250;
    const auto file = test::MakeNumberedVideo(spec);
    const std::u16string path = Wide(file);
    Rig rig;
    const LONG video = rig.StreamFor(file, false);
    const LONG audio = rig.StreamFor(file, true);
    ASSERT_EQ(rig->AddSegment(video, path.c_str(), 0, kSecond, 0, kSecond), S_OK);
    ASSERT_EQ(rig->AddSegment(video, path.c_str(), 2 * kSecond, 3 * kSecond, kSecond, 2 * kSecond), S_OK);
    ASSERT_EQ(rig->AddSegment(audio, path.c_str(), 0, kSecond, 0, kSecond), S_OK);
    std::vector<CsRefPtr<IMediaFile>> readers;
    rig.Filter().VideoStream()->GetDistinctFiles(&readers);
    EXPECT_EQ(readers.size(), 1u);
    std::vector<CsRefPtr<IMediaFile>> cached;
    rig.Filter().CollectMediaFiles(&cached);
    EXPECT_EQ(cached.size(), 2u);  // one video and one audio reader

    // A whole 10 s file behind a segment that ends at 5 s.
    ASSERT_EQ(rig->ClearSegments(), S_OK);
    ASSERT_EQ(rig->AddSegment(video, path.c_str(), 0, 5 * kSecond, 0, 5 * kSecond), S_OK);
    CutlistStream& stream = *rig.Filter().VideoStream();
    LONGLONG start = -1, end = -1;
    ASSERT_EQ(stream.AppendFile(file.string(), &start, &end, 1.0), S_OK);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 10 * kSecond);
    std::vector<CutlistSegment> segments;
    stream.GetSegments(&segments);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[1].timeline_start, 5 * kSecond);
    EXPECT_EQ(segments[1].timeline_end, 15 * kSecond);

    // A full cache drops its oldest reader for a new one; segments keep theirs.
    EXPECT_EQ(rig.Filter().SendCommand(commands::kCacheLimit, 0, 0, 0, 0, 0, 0), S_OK);
    const auto other = NumberedRaw(10, 0);
    EXPECT_TRUE(rig.Filter().GetMediaFile(other.string(), false));
    cached.clear();
    rig.Filter().CollectMediaFiles(&cached);
    ASSERT_EQ(cached.size(), 2u);
    EXPECT_TRUE(cached[0]->IsAudio());
    EXPECT_EQ(cached[1]->GetFileName(), other.string());
    EXPECT_TRUE(stream.GetMediaFile(file.string(), false, true));
}

// A file written anew under the name of one already read (a rendering made again) is read as it is
// now, not through the reader of the file it replaced; an unchanged file keeps its reader.
TEST_F(Cutlist, AFileWrittenAnewUnderTheSameNameGetsAReaderOfItsOwn) {
    FW_REQUIRE_FFMPEG();
    test::TestHome home;
    const std::filesystem::path path = home.MakeFolder("cutlist") / "segment.avi";
    std::filesystem::copy_file(NumberedRaw(25, 0), path);
    Rig rig;
    CsRefPtr<IMediaFile> first = rig.Filter().GetMediaFile(path.string(), false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetDuration(), kSecond);
    EXPECT_EQ(rig.Filter().GetMediaFile(path.string(), false).Get(), first.Get());

    std::filesystem::remove(path);
    std::filesystem::copy_file(NumberedRaw(50, 0), path);
    CsRefPtr<IMediaFile> again = rig.Filter().GetMediaFile(path.string(), false);
    ASSERT_TRUE(again);
    EXPECT_NE(again.Get(), first.Get());
    EXPECT_EQ(again->GetDuration(), 2 * kSecond);
    std::vector<CsRefPtr<IMediaFile>> cached;
    rig.Filter().CollectMediaFiles(&cached);
    EXPECT_EQ(cached.size(), 1u) << "the reader of the file that is gone leaves the cache";
}

TEST_F(Cutlist, PlaysPiecesOfTwoFilesWithRisingTimesAndEveryFrame) {
    FW_REQUIRE_FFMPEG();
    const auto first = NumberedRaw(40, 0);
    const auto second = NumberedRaw(40, 100);
    Rig rig;
    const LONG video = rig.StreamFor(first, false);
    // 10 frames of the first file, 7 of the second, then 5 more of the first; a gap before the last.
    ASSERT_EQ(rig->AddSegment(video, Wide(first).c_str(), 5 * kPalFrame, 15 * kPalFrame, 0, 10 * kPalFrame), S_OK);
    ASSERT_EQ(rig->AddSegment(video, Wide(second).c_str(), 20 * kPalFrame, 27 * kPalFrame, 10 * kPalFrame,
                              17 * kPalFrame),
              S_OK);
    ASSERT_EQ(rig->AddSegment(video, Wide(first).c_str(), 30 * kPalFrame, 35 * kPalFrame, 20 * kPalFrame,
                              25 * kPalFrame),
              S_OK);
    Recorder* recorder = rig.Connect(video);
    rig.RunToEnd();
    rig.Stop();
    const auto samples = recorder->Samples();
    std::vector<int> numbers;
    for (const auto& s : samples)
        numbers.push_back(s.number);
    std::vector<int> expected;
    for (int n = 5; n < 15; ++n)
        expected.push_back(n);
    for (int n = 120; n < 127; ++n)
        expected.push_back(n);
    for (int n = 30; n < 35; ++n)
        expected.push_back(n);
    EXPECT_EQ(numbers, expected);
    for (size_t i = 1; i < samples.size(); ++i) {
        EXPECT_GT(samples[i].start, samples[i - 1].start) << i;
        EXPECT_EQ(samples[i].end - samples[i].start, kPalFrame) << i;
    }
}

TEST_F(Cutlist, CutsPcmToTheNearestSampleAtEachJoin) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviDvType2;
    spec.frames = 100;
    const auto file = test::MakeNumberedVideo(spec);
    Rig rig;
    const LONG audio = rig.StreamFor(file, true);
    // Lengths that end inside a delivered sample: 0.3 s plus a third of a 48 kHz sample, and so on.
    const LONGLONG lengths[] = {3000069, 4100052, 2000000};
    LONGLONG at = 0, file_at = 0;
    for (LONGLONG length : lengths) {
        ASSERT_EQ(rig->AddSegment(audio, Wide(file).c_str(), file_at, file_at + length, at, at + length), S_OK);
        at += length;
        file_at += length + kSecond / 10;
    }
    Recorder* recorder = rig.Connect(audio);
    rig.RunToEnd();
    rig.Stop();
    LONGLONG bytes = 0;
    for (const auto& s : recorder->Samples())
        bytes += s.length;
    LONGLONG expected_frames = 0;
    for (LONGLONG length : lengths)
        expected_frames += (48000 * length + kSecond / 2) / kSecond;
    // Each piece ends on its nearest sample; pieces start where the reader's samples start.
    EXPECT_NEAR(double(bytes / 4), double(expected_frames), 3.0);
}

TEST_F(Cutlist, DeliversTheStoredFramesUnchanged) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviDvType2;
    spec.frames = 20;
    const auto file = test::MakeNumberedVideo(spec);
    const auto dv = test::ProcessHome().Root() / "frames.dv";
    const auto copied = test::RunTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", file.string(), "-map", "0:v",
                                       "-c", "copy", "-f", "dv", dv.string()});
    ASSERT_TRUE(copied.ok()) << copied.output;
    const std::vector<BYTE> stored = fw::test::ReadFileData(dv);
    constexpr size_t kPalDvFrame = 144000;
    Rig rig;
    const LONG video = rig.StreamFor(file, false);
    ASSERT_EQ(rig->AddSegment(video, Wide(file).c_str(), 12 * kPalFrame, 15 * kPalFrame, 0, 3 * kPalFrame), S_OK);
    Recorder* recorder = rig.Connect(video);
    rig.RunToEnd();
    rig.Stop();
    const auto samples = recorder->Samples();
    ASSERT_EQ(samples.size(), 3u);
    for (size_t i = 0; i < samples.size(); ++i) {
        ASSERT_EQ(samples[i].bytes.size(), kPalDvFrame);
        EXPECT_TRUE(std::equal(samples[i].bytes.begin(), samples[i].bytes.end(),
                               stored.begin() + std::ptrdiff_t((12 + i) * kPalDvFrame)))
            << "frame " << 12 + i;
    }
}

TEST_F(Cutlist, PlaysAPieceOfARecordingWithRisingTimes) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kMpeg2Video;
    spec.frames = 50;
    spec.width = kMpegWidth;
    spec.height = kMpegHeight;
    const auto pictures = test::MakeNumberedVideo(spec);
    const auto recording = test::ProcessHome().Root() / "show.dvr-ms";
    const auto made = test::RunTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-fflags", "+genpts", "-r", "25", "-i",
                                     pictures.string(), "-f", "lavfi", "-i", "sine=sample_rate=48000:duration=2",
                                     "-map", "0:v", "-map", "1:a", "-c:v", "mpeg2video", "-bf", "0", "-c:a", "ac3", "-f", "asf",
                                     recording.string()});
    ASSERT_TRUE(made.ok()) << made.output;
    ASSERT_EQ(ac3::DllRegisterServer(), S_OK);
    EXPECT_EQ(CutlistSource::FileKindOf(recording.string()), FileKind::kDvr);
    Rig rig;
    const LONG video = rig.StreamFor(recording, false);
    ASSERT_GE(video, 0);
    ASSERT_EQ(rig->AddSegment(video, Wide(recording).c_str(), 10 * kPalFrame, 30 * kPalFrame, 0, 20 * kPalFrame), S_OK);
    Recorder* recorder = rig.Connect(video);
    rig.RunToEnd();
    rig.Stop();
    // The seek lands on the group's key frame in front of the piece; only the piece's own pictures play.
    const auto samples = recorder->Samples();
    ASSERT_EQ(samples.size(), 20u);
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].start, LONGLONG(i) * kPalFrame) << i;
        EXPECT_EQ(samples[i].end, LONGLONG(i + 1) * kPalFrame) << i;
        EXPECT_EQ(samples[i].number, int(i) + 10) << i;
    }
}

TEST_F(Cutlist, ScaledSegmentsStretchSampleLengths) {
    FW_REQUIRE_FFMPEG();
    const auto wmv = test::ProcessHome().Root() / "piece.wmv";
    const auto made = test::RunTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=320x240:rate=25", "-frames:v", "20", "-c:v", "wmv2",
                                     wmv.string()});
    ASSERT_TRUE(made.ok()) << made.output;
    const auto raw = NumberedRaw(20, 0);
    for (const auto& file : {wmv, raw}) {
        SCOPED_TRACE(file.filename().string());
        Rig rig;
        const LONG video = rig.StreamFor(file, false);
        ASSERT_GE(video, 0);
        // Five frames of file played over ten frames of timeline.
        ASSERT_EQ(rig->AddSegment(video, Wide(file).c_str(), 0, 5 * kPalFrame, 0, 10 * kPalFrame), S_OK);
        Recorder* recorder = rig.Connect(video);
        rig.RunToEnd();
        rig.Stop();
        const auto samples = recorder->Samples();
        ASSERT_EQ(samples.size(), 5u);
        for (const auto& s : samples)
            EXPECT_EQ(s.end - s.start, 2 * kPalFrame);
    }
}

TEST_F(Cutlist, SeeksIntoAPieceAndStampsFromZero) {
    FW_REQUIRE_FFMPEG();
    const auto file = NumberedRaw(60, 0);
    Rig rig;
    const LONG video = rig.StreamFor(file, false);
    ASSERT_EQ(rig->AddSegment(video, Wide(file).c_str(), 0, 60 * kPalFrame, 0, 60 * kPalFrame), S_OK);
    Recorder* recorder = rig.Connect(video);
    ASSERT_TRUE(SUCCEEDED(rig.Graph().Pause()));
    ComPtr<IMediaSeeking> seeking = rig.SeekingOf(video);
    ASSERT_TRUE(seeking);
    LONGLONG stop = 0;
    seeking->GetStopPosition(&stop);
    EXPECT_EQ(stop, 60 * kPalFrame);
    LONGLONG at = 2 * kSecond, end = 2 * kSecond + 3 * kPalFrame;
    ASSERT_EQ(seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, &end, AM_SEEKING_AbsolutePositioning), S_OK);
    ASSERT_TRUE(SUCCEEDED(rig.Graph().Run()));
    rig.WaitForEnd();
    rig.Stop();
    const auto samples = recorder->Samples();
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0].number, 50);
    EXPECT_EQ(samples[0].start, 0);
    EXPECT_EQ(samples[2].number, 52);
}

// A pass-through that learns the start of each seek as the variable speed filter does.
class OffsetListener : public CTransInPlaceFilter, public IStreamTimeOffset {
public:
    OffsetListener() : CTransInPlaceFilter("offset listener", nullptr, GUID_NULL, &_hr, false) {}
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IStreamTimeOffset::kIid)
            return GetInterface(static_cast<IStreamTimeOffset*>(this), object);
        return CTransInPlaceFilter::NonDelegatingQueryInterface(iid, object);
    }
    HRESULT SetTimeOffset(int64_t offset) override {
        _offsets.push_back(offset);
        return S_OK;
    }
    HRESULT CheckInputType(const CMediaType* mt) override { return mt->majortype == MEDIATYPE_Video ? S_OK : S_FALSE; }
    HRESULT Transform(IMediaSample*) override { return S_OK; }
    std::vector<int64_t> Offsets() const { return _offsets; }

private:
    HRESULT _hr = S_OK;
    std::vector<int64_t> _offsets;
};

TEST_F(Cutlist, TellsTheFiltersDownstreamWhereASeekStarts) {
    FW_REQUIRE_FFMPEG();
    const auto file = NumberedRaw(60, 0);
    Rig rig;
    const LONG video = rig.StreamFor(file, false);
    ASSERT_EQ(rig->AddSegment(video, Wide(file).c_str(), 0, 60 * kPalFrame, 0, 60 * kPalFrame), S_OK);
    auto* listener = new OffsetListener;
    ComPtr<IBaseFilter> listening(static_cast<IBaseFilter*>(listener));
    rig.Graph().Get()->AddFilter(listening.Get(), u"listener");
    EFilter source(static_cast<IBaseFilter*>(&rig.Filter())), middle(listening.Get());
    ASSERT_TRUE(rig.Graph().ConnectDirect(source.GetOutputPin(video), middle.GetInputPin(0), nullptr, 0));
    HRESULT hr = S_OK;
    Recorder* recorder = new Recorder(nullptr, &hr);
    ComPtr<IBaseFilter> recording(static_cast<IBaseFilter*>(recorder));
    rig.Graph().Get()->AddFilter(recording.Get(), u"recorder");
    ASSERT_TRUE(rig.Graph().ConnectDirect(middle.GetOutputPin(0), EFilter(recording.Get()).GetInputPin(0), nullptr, 0));

    ASSERT_TRUE(SUCCEEDED(rig.Graph().Pause()));
    LONGLONG at = 2 * kSecond, end = 2 * kSecond + 3 * kPalFrame;
    ASSERT_EQ(rig.SeekingOf(video)->SetPositions(&at, AM_SEEKING_AbsolutePositioning, &end,
                                                 AM_SEEKING_AbsolutePositioning),
              S_OK);
    ASSERT_TRUE(SUCCEEDED(rig.Graph().Run()));
    rig.WaitForEnd();
    rig.Stop();
    ASSERT_FALSE(listener->Offsets().empty());
    EXPECT_EQ(listener->Offsets().back(), 2 * kSecond);
    EXPECT_EQ(recorder->Samples().size(), 3u);
}

TEST_F(Cutlist, LoadsAFileWholeAndRefusesWhatItCannotRead) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviDvType2;
    spec.frames = 10;
    const auto file = test::MakeNumberedVideo(spec);
    {
        Rig rig;
        ComPtr<IFileSourceFilter> load;
        rig.Filter().NonDelegatingQueryInterface(IFileSourceFilter::kIid, load.ReleaseAndGetVoidAddress());
        LPOLESTR name = nullptr;
        EXPECT_EQ(load->GetCurFile(&name, nullptr), E_FAIL);
        EXPECT_EQ(rig->InitStreams(), S_FALSE);
        // Longer than any path the system opens.
        const std::u16string too_long(4096, u'a');
        EXPECT_EQ(load->Load(too_long.c_str(), nullptr), HRESULT(0x800700CE));
        const auto junk = test::ProcessHome().Root() / "junk.avi";
        std::ofstream(junk) << "not a movie";
        EXPECT_EQ(load->Load(Wide(junk).c_str(), nullptr), E_FAIL);
        ASSERT_EQ(load->Load(Wide(file).c_str(), nullptr), S_OK);
        EXPECT_EQ(load->Load(Wide(file).c_str(), nullptr), E_FAIL);
        LONG count = 0;
        rig->GetStreamCount(&count);
        EXPECT_EQ(count, 2);
        Recorder* recorder = rig.Connect(0);
        rig.RunToEnd();
        rig.Stop();
        EXPECT_EQ(recorder->Samples().size(), 10u);
    }
    {
        // A file deep in folders, its path far past 260 bytes, is read and named whole.
        std::filesystem::path deep = test::ProcessHome().Root();
        while (deep.string().size() < 3000) deep /= std::string(200, 'd');
        std::filesystem::create_directories(deep);
        const auto copy = deep / "deep.avi";
        std::filesystem::copy_file(file, copy);
        Rig rig;
        ComPtr<IFileSourceFilter> load;
        rig.Filter().NonDelegatingQueryInterface(IFileSourceFilter::kIid, load.ReleaseAndGetVoidAddress());
        ASSERT_EQ(load->Load(Wide(copy).c_str(), nullptr), S_OK);
        LPOLESTR name = nullptr;
        ASSERT_EQ(load->GetCurFile(&name, nullptr), S_OK);
        EXPECT_EQ(std::u16string(name), Wide(copy));
        CoTaskMemFree(name);
        Recorder* recorder = rig.Connect(0);
        rig.RunToEnd();
        rig.Stop();
        EXPECT_EQ(recorder->Samples().size(), 10u);
    }
    {
        // A sound-only load: the one stream gets its segment by kind.
        Rig rig;
        ComPtr<IFileSourceFilter> load;
        rig.Filter().NonDelegatingQueryInterface(IFileSourceFilter::kIid, load.ReleaseAndGetVoidAddress());
        CMediaType audio;
        audio.SetType(&MEDIATYPE_Audio);
        ASSERT_EQ(load->Load(Wide(file).c_str(), &audio), S_OK);
        Recorder* recorder = rig.Connect(0);
        rig.RunToEnd();
        rig.Stop();
        LONGLONG bytes = 0;
        for (const auto& s : recorder->Samples())
            bytes += s.length;
        EXPECT_NEAR(double(bytes), 0.4 * 48000 * 4, 48000 * 4 * 0.05);
    }
}

TEST_F(Cutlist, DiskIOSourceRepointsAStreamAndDeliversFromASeek) {
    FW_REQUIRE_FFMPEG();
    const auto first = NumberedRaw(30, 0);
    const auto second = NumberedRaw(50, 200);
    Rig rig(CLSID_DiskIOSource);
    const LONG video = rig.StreamFor(first, false);
    LONGLONG start = -1, end = -1;
    ASSERT_EQ(rig->SetFile(video, Wide(first).c_str(), &start, &end), S_OK);
    EXPECT_EQ(end, 30 * kPalFrame);
    ASSERT_EQ(rig->SetFile(video, Wide(second).c_str(), &start, &end), S_OK);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 50 * kPalFrame);
    Recorder* recorder = rig.Connect(video);
    ASSERT_EQ(rig->InitStreams(), S_FALSE);
    ASSERT_TRUE(SUCCEEDED(rig.Graph().Pause()));
    ComPtr<IMediaSeeking> seeking = rig.SeekingOf(video);
    LONGLONG at = 33 * kPalFrame + 10000, stop = 34 * kPalFrame - 10000;
    ASSERT_EQ(seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning), S_OK);
    ASSERT_TRUE(SUCCEEDED(rig.Graph().Run()));
    rig.WaitForEnd();
    rig.Stop();
    const auto samples = recorder->Samples();
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples[0].number, 233);

    // A reset removes whatever meets the range, gaps or not.
    EXPECT_EQ(rig->RemoveSegments(video, 0, kDiskIOWholeDay), S_OK);
    std::vector<MediaSegment> segments;
    rig->GetVideoSegments(&segments);
    EXPECT_TRUE(segments.empty());
}

std::filesystem::path NumberedMpeg2(int frames) {
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kMpeg2Program;
    spec.frames = frames;
    spec.width = kMpegWidth;
    spec.height = kMpegHeight;
    return test::MakeNumberedVideo(spec);
}

// Pieces of an open-GOP MPEG-2 file: every picture of each piece, the last ones included, decoded
// or as the file holds them.
TEST_F(Cutlist, JoinsMpegPiecesWithEveryPictureDecodedOrAsStored) {
    FW_REQUIRE_FFMPEG();
    const auto file = NumberedMpeg2(60);
    const std::u16string path = Wide(file);
    struct Piece {
        int from, to;
    };
    const Piece pieces[] = {{5, 15}, {26, 33}, {40, 60}};
    std::vector<int> expected;
    for (const Piece& piece : pieces)
        for (int n = piece.from; n < piece.to; ++n)
            expected.push_back(n);
    auto add_pieces = [&](Rig& rig, LONG stream, std::span<const Piece> list) {
        LONGLONG at = 0;
        for (const Piece& piece : list) {
            const LONGLONG length = (piece.to - piece.from) * kPalFrame;
            ASSERT_EQ(rig->AddSegment(stream, path.c_str(), piece.from * kPalFrame, piece.to * kPalFrame, at,
                                      at + length),
                      S_OK);
            at += length;
        }
    };
    {
        Rig rig;
        const LONG video = rig.StreamFor(file, false);
        add_pieces(rig, video, pieces);
        Recorder* recorder = rig.Connect(video);
        rig.RunToEnd();
        rig.Stop();
        std::vector<int> numbers;
        for (const auto& s : recorder->Samples())
            numbers.push_back(s.number);
        EXPECT_EQ(numbers, expected);
    }
    {
        // The compressed pictures are the file's own bytes.
        const auto elementary = test::ProcessHome().Root() / "pieces.m2v";
        const auto copied = test::RunTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", file.string(), "-map",
                                           "0:v", "-c", "copy", "-f", "mpeg2video", elementary.string()});
        ASSERT_TRUE(copied.ok()) << copied.output;
        const std::vector<BYTE> stored = fw::test::ReadFileData(elementary);
        Rig rig;
        CsRefPtr<IMediaFile> reader = rig.Filter().GetMediaFile(file.string(), false);
        ASSERT_TRUE(reader);
        CMediaType native;
        reader->GetNativeMediaType(&native);
        ASSERT_TRUE(native.formattype == FORMAT_MPEG2Video);
        LONG video = -1;
        ASSERT_EQ(rig->CreateNewStream(&native, &video, 0), S_OK);
        // Make movie joins whole groups of pictures as they are stored.
        const Piece groups[] = {{0, 12}, {24, 36}, {48, 60}};
        add_pieces(rig, video, groups);
        Recorder* recorder = rig.Connect(video);
        rig.RunToEnd();
        rig.Stop();
        const auto samples = recorder->Samples();
        ASSERT_EQ(samples.size(), 36u);
        for (size_t i = 0; i < samples.size(); ++i) {
            const auto& bytes = samples[i].bytes;
            ASSERT_FALSE(bytes.empty());
            EXPECT_NE(std::search(stored.begin(), stored.end(), bytes.begin(), bytes.end()), stored.end()) << i;
        }
    }
}

TEST_F(Cutlist, OpensTheAc3SoundOfAVobThroughTheAc3Decoder) {
    FW_REQUIRE_FFMPEG();
    const auto vob = test::ProcessHome().Root() / "sound.vob";
    const auto made = test::RunTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=352x288:rate=25:duration=2", "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "mpeg2video",
                                     "-c:a", "ac3", "-b:a", "192k", "-f", "vob", vob.string()});
    ASSERT_TRUE(made.ok()) << made.output;
    EXPECT_EQ(CutlistSource::FileKindOf(vob.string()), FileKind::kMpeg);
    Rig rig;
    CsRefPtr<IMediaFile> reader = rig.Filter().GetMediaFile(vob.string(), true);
    ASSERT_TRUE(reader);
    CMediaType type;
    reader->GetOutputMediaType(&type);
    EXPECT_TRUE(MediaTypeUtil::IsPcm(type));
}

// A reader with scripted troubles: `frames` pictures of 40 ms, of which it claims `claimed`; it stays
// silent `delays` times before the picture `delay_at`, and fails outright at `error_at`. A reader that
// stands on its last picture after a seek past its end, as a parser of a cut file does, gives that
// picture again.
class ScriptedReader final : public MediaFile {
public:
    ScriptedReader(std::string path, int frames) : MediaFile(std::move(path)), _frames(frames), _claimed(frames) {
        HRESULT hr = S_OK;
        _allocator = new CMemAllocator(nullptr, &hr);
        _allocator->AddRef();
        ALLOCATOR_PROPERTIES want{4, 16, 1, 0}, got{};
        _allocator->SetProperties(&want, &got);
        _allocator->Commit();
        MediaTypeUtil::SetVideoInfo(_type, 16, 16, 24, BI_RGB, kPalFrame);
    }
    ~ScriptedReader() override {
        _allocator->Decommit();
        _allocator->Release();
    }
    int claimed_frames() const { return _claimed; }
    void Claim(int frames) { _claimed = frames; }
    void DelayAt(int frame, int times) {
        _delay_at = frame;
        _delays = times;
    }
    void ErrorAt(int frame) { _error_at = frame; }
    void StandOnLastAfterSeek() { _stands_on_last = true; }

    std::string GetDescription() override { return "scripted"; }
    bool Open(const GUID* major) override {
        _requested_major = major;
        return true;
    }
    bool Close() override { return true; }
    HRESULT SelectStream(const GUID*) override { return S_OK; }
    bool GetNativeMediaType(AM_MEDIA_TYPE* mt) override { return CopyMediaType(mt, &_type) == S_OK; }
    bool GetOutputMediaType(AM_MEDIA_TYPE* mt) override { return CopyMediaType(mt, &_type) == S_OK; }
    LONGLONG GetSampleDuration(LONGLONG) override { return kPalFrame; }
    LONGLONG GetDuration() override { return _claimed * kPalFrame; }
    HRESULT GetPosition(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    LONG Reserved18() override { return 0; }
    bool SetOutputMediaType(const AM_MEDIA_TYPE*) override { return true; }
    bool SetPosition(LONGLONG time) override {
        _next = int(time / kPalFrame);
        if (_stands_on_last)
            _next = std::min(_next, _frames - 1);
        return true;
    }
    bool ReadNextSample(BYTE*, LONG*, HRESULT*) override { return false; }
    bool GetNextSample(IMediaSample** sample, HRESULT* hr) override {
        *sample = nullptr;
        if (_next == _error_at) {
            *hr = E_FAIL;
            return false;
        }
        if (_next == _delay_at && _delays > 0) {
            --_delays;
            return false;
        }
        if (_next >= _frames)
            return false;
        if (FAILED(_allocator->GetBuffer(sample, nullptr, nullptr, 0)))
            return false;
        LONGLONG start = _next * kPalFrame, end = start + kPalFrame;
        (*sample)->SetTime(&start, &end);
        ++_next;
        return true;
    }
    bool ReadSampleAt(LONGLONG, BYTE*, LONG*, HRESULT*) override { return false; }
    bool GetSampleAt(LONGLONG, IMediaSample** sample, HRESULT* hr) override { return GetNextSample(sample, hr); }
    bool Command(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) override { return true; }
    bool Convert(DWORD, LONGLONG*, LONGLONG*, LONGLONG*) override { return false; }
    bool Run() override { return true; }
    bool Stop() override { return true; }
    LONG StampSample(IMediaSample*, LONGLONG*, LONGLONG*, LONGLONG, LONGLONG, double) override { return 0; }
    bool AtEnd() override { return _next >= _frames && _next != _delay_at; }

private:
    CMemAllocator* _allocator;
    CMediaType _type;
    int _frames;
    int _claimed;
    int _next = 0;
    int _delay_at = -1;
    int _delays = 0;
    int _error_at = -1;
    bool _stands_on_last = false;
};

// A cut-list source whose readers are scripted.
class ScriptedSource final : public CutlistSource {
public:
    ScriptedSource(IUnknown* outer, HRESULT* hr)
        : CutlistSource("scripted cut list", outer, CLSID_CutlistSource, hr) {}
    std::map<std::string, CsRefPtr<IMediaFile>> readers;
    CsRefPtr<IMediaFile> CreateMediaFile(const std::string& path, bool audio) override {
        auto found = readers.find(path);
        if (found == readers.end())
            return nullptr;
        found->second->Open(audio ? &MEDIATYPE_Audio : &MEDIATYPE_Video);
        AddToCache(found->second);
        return found->second;
    }
};

class ScriptedPlay : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModules();
        ASSERT_TRUE(_graph.CoCreateInstance());
        HRESULT hr = S_OK;
        _source = new ScriptedSource(nullptr, &hr);
        _filter = static_cast<IBaseFilter*>(_source);
        _graph.Get()->AddFilter(_filter.Get(), u"source");
        ComPtr<IMediaFilter> media;
        _graph.RawQueryInterface(IMediaFilter::kIid, media.ReleaseAndGetVoidAddress());
        media->SetSyncSource(nullptr);
    }
    ScriptedReader* Reader(const std::string& path, int frames) {
        auto* reader = new ScriptedReader(path, frames);
        _source->readers[path] = reader;
        return reader;
    }
    void Add(const std::string& path, int from, int to, int at) {
        if (_source->GetPinCount() == 0) {
            CMediaType type;
            MediaTypeUtil::SetVideoInfo(type, 16, 16, 24, BI_RGB, kPalFrame);
            ASSERT_EQ(_source->CreateNewStream(&type, nullptr, 0), S_OK);
        }
        ASSERT_EQ(_source->AddSegment(0, Utf8ToUtf16(path).c_str(), from * kPalFrame, to * kPalFrame, at * kPalFrame,
                                      (at + to - from) * kPalFrame),
                  S_OK);
    }
    // Plays to the end; the graph's closing event and its first parameter.
    std::pair<LONG, LONG_PTR> Play() {
        HRESULT hr = S_OK;
        _recorder = new Recorder(nullptr, &hr);
        _recorder->refuse_from = refuse_from;
        _recorder_filter = static_cast<IBaseFilter*>(_recorder);
        _graph.Get()->AddFilter(_recorder_filter.Get(), u"recorder");
        EFilter source(_filter.Get()), target(_recorder_filter.Get());
        EXPECT_TRUE(_graph.ConnectDirect(source.GetOutputPin(0), target.GetInputPin(0), nullptr, 0));
        EXPECT_TRUE(SUCCEEDED(_graph.Run()));
        ComPtr<IMediaEvent> events;
        _graph.RawQueryInterface(IMediaEvent::kIid, events.ReleaseAndGetVoidAddress());
        std::pair<LONG, LONG_PTR> result{0, 0};
        for (int waited = 0; waited < 200; ++waited) {
            LONG code = 0;
            LONG_PTR first = 0, second = 0;
            if (events->GetEvent(&code, &first, &second, 50) != S_OK)
                continue;
            events->FreeEventParams(code, first, second);
            if (code == EC_STREAM_ERROR_STILLPLAYING)
                part_missing = true;
            if (code == EC_COMPLETE || code == EC_ERRORABORT) {
                result = {code, first};
                break;
            }
        }
        _graph.Stop();
        return result;
    }
    std::vector<Recorder::Seen> Seen() { return _recorder->Samples(); }

    int refuse_from = -1;
    // The graph heard that a stream lacks part of its data.
    bool part_missing = false;
    EGraphBuilder _graph;
    ScriptedSource* _source = nullptr;
    ComPtr<IBaseFilter> _filter;
    Recorder* _recorder = nullptr;
    ComPtr<IBaseFilter> _recorder_filter;
};

TEST_F(ScriptedPlay, WaitsForASlowReaderInsteadOfEnding) {
    Reader("/slow.avi", 10)->DelayAt(4, 3);
    Add("/slow.avi", 0, 10, 0);
    EXPECT_EQ(Play().first, EC_COMPLETE);
    EXPECT_EQ(Seen().size(), 10u);
}

TEST_F(ScriptedPlay, MovesOnWhenAFileEndsBeforeItsSegment) {
    Reader("/short.avi", 6)->Claim(10);
    Reader("/next.avi", 5);
    Add("/short.avi", 0, 10, 0);
    Add("/next.avi", 0, 5, 10);
    EXPECT_EQ(Play().first, EC_COMPLETE);
    const auto seen = Seen();
    ASSERT_EQ(seen.size(), 11u);
    EXPECT_EQ(seen[6].start, 10 * kPalFrame);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GT(seen[i].start, seen[i - 1].start);
}

// A file cut short after its segment was made ends its stream where its pictures end, and the graph
// hears that the part is missing: its last picture is not given again for every frame time after.
TEST_F(ScriptedPlay, EndsWhereAFileCutShortEndsAtOnce) {
    Reader("/cut.avi", 6)->StandOnLastAfterSeek();
    Add("/cut.avi", 0, 25, 0);
    EXPECT_EQ(Play().first, EC_COMPLETE);
    const auto seen = Seen();
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen.back().start, 5 * kPalFrame);
    EXPECT_TRUE(part_missing);
}

TEST_F(ScriptedPlay, AbortsTheGraphWhenDownstreamRefusesASample) {
    Reader("/clip.avi", 10);
    Add("/clip.avi", 0, 10, 0);
    refuse_from = 4;
    const auto [code, param] = Play();
    EXPECT_EQ(code, EC_ERRORABORT);
    EXPECT_EQ(HRESULT(param), E_FAIL);
    EXPECT_EQ(Seen().size(), 4u);
}

TEST_F(ScriptedPlay, AbortsTheGraphWhenAReaderFailsOrNeverAnswers) {
    struct Case {
        const char* name;
        bool error;  // else silent for good
        HRESULT expected;
    };
    for (const Case& c : {Case{"error", true, E_FAIL}, Case{"silent", false, VFW_E_TIMEOUT}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ScriptedReader* reader = Reader("/bad.avi", 10);
        if (c.error)
            reader->ErrorAt(3);
        else
            reader->DelayAt(3, 1000);
        Add("/bad.avi", 0, 10, 0);
        const auto [code, param] = Play();
        EXPECT_EQ(code, EC_ERRORABORT);
        EXPECT_EQ(HRESULT(param), c.expected);
        EXPECT_EQ(Seen().size(), 3u);
    }
}

TEST(CutlistSeeking, StreamTimesFollowTheRateWithoutDividingByZero) {
    CCritSec lock;
    ASourcePosition position(nullptr, &lock, nullptr);
    struct Case {
        double rate;
        LONGLONG expected;
    };
    for (const Case& c : {Case{1.0, 4 * kSecond}, Case{0.0, 4 * kSecond}, Case{2.0, 2 * kSecond},
                          Case{0.5, 8 * kSecond}, Case{-0.5, -8 * kSecond}}) {
        position.SetRate(c.rate);
        EXPECT_EQ(position.ToStreamTime(4 * kSecond), c.expected) << c.rate;
    }
}

TEST(CutlistSeeking, AMissingPointerIsRefusedNotFollowed) {
    CCritSec lock;
    ASourcePosition position(nullptr, &lock, nullptr);
    EXPECT_EQ(position.GetCapabilities(nullptr), E_POINTER);
    EXPECT_EQ(position.GetTimeFormat(nullptr), E_POINTER);
    EXPECT_EQ(position.SetTimeFormat(nullptr), E_POINTER);
    EXPECT_EQ(position.GetDuration(nullptr), E_POINTER);
    EXPECT_EQ(position.GetStopPosition(nullptr), E_POINTER);
    EXPECT_EQ(position.GetCurrentPosition(nullptr), E_POINTER);
    EXPECT_EQ(position.GetRate(nullptr), E_POINTER);
    EXPECT_EQ(position.get_CurrentPosition(nullptr), E_POINTER);
    EXPECT_EQ(position.GetPositions(nullptr, nullptr), S_OK);
    // Any format is kept and reported back; the values stay in 100 ns.
    EXPECT_EQ(position.SetTimeFormat(&TIME_FORMAT_FRAME), S_OK);
    GUID format = GUID_NULL;
    EXPECT_EQ(position.GetTimeFormat(&format), S_OK);
    EXPECT_EQ(format, TIME_FORMAT_FRAME);
}

}  // namespace
}  // namespace fw::cutlist
