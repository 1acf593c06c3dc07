// The media-file readers on files that ffmpeg made: every sample of a stream, seeking, the chain
// that makes the wanted type, and the coded conversions.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <utility>

#include "common/graph/egraph.h"
#include "filters/ac3/ac3_module.h"
#include "filters/capture/capture_filters_module.h"
#include "filters/dv/filter/dv_module.h"
#include "filters/sources/cutlist/readers.h"
#include "platform/multimedia/sound_renderer.h"
#include "support/ends_within.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::cutlist {
namespace {

void RegisterModules() {
    RegisterModule(graph::RuntimeModule());
    RegisterModule(MultimediaModule());
    RegisterModule(dvfilter::DvCodecModule());
    RegisterModule(ac3::Ac3DecoderModule());
    RegisterModule(capturefilters::CaptureFiltersModule());
}

int FfprobeFrames(const std::filesystem::path& file, const char* stream) {
    const auto result = test::RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", stream,
                                       "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", file.string()});
    EXPECT_TRUE(result.ok()) << result.output;
    return std::atoi(result.output.c_str());
}

// Takes samples until the reader says the file has ended; each sample's media start, in order.
std::vector<LONGLONG> ReadToEnd(IMediaFile& reader, std::vector<BYTE>* first = nullptr) {
    std::vector<LONGLONG> starts;
    for (int late = 0; late < 10;) {
        IMediaSample* sample = nullptr;
        HRESULT hr = S_OK;
        if (!reader.GetNextSample(&sample, &hr)) {
            if (reader.AtEnd())
                break;
            ++late;  // late, not ended
            continue;
        }
        LONGLONG start = -1, end = -1;
        sample->GetTime(&start, &end);
        starts.push_back(start);
        if (first && starts.size() == 1) {
            BYTE* data = nullptr;
            sample->GetPointer(&data);
            first->assign(data, data + sample->GetActualDataLength());
        }
        sample->Release();
    }
    return starts;
}

class Readers : public ::testing::Test {
protected:
    void SetUp() override { RegisterModules(); }
};

TEST(ReaderCallback, HandsOnASampleOfItsOwnOverTheSameData) {
    // The grabber passes the very sample it shows to the reader on to the null renderer, which reads
    // its times on the graph's thread while the caller restamps what it took.
    BYTE data[64] = {7};
    HRESULT hr = S_OK;
    auto* original = new CMediaSample("original", nullptr, &hr, data, sizeof(data));
    original->AddRef();
    REFERENCE_TIME start = 400000, end = 800000;
    LONGLONG media_start = 10, media_end = 11;
    original->SetTime(&start, &end);
    original->SetMediaTime(&media_start, &media_end);
    original->SetSyncPoint(TRUE);
    original->SetActualDataLength(40);
    CMediaType type;
    type.SetType(&MEDIATYPE_Video);
    original->SetMediaType(&type);

    MediaFileCB callback(nullptr);
    ASSERT_EQ(S_OK, callback.SampleCB(0.04, original));
    IMediaSample* taken = callback.Queue().Take(0);
    ASSERT_NE(taken, nullptr);
    EXPECT_NE(taken, static_cast<IMediaSample*>(original));
    BYTE* pointer = nullptr;
    taken->GetPointer(&pointer);
    EXPECT_EQ(pointer, data);
    EXPECT_EQ(taken->GetSize(), LONG(sizeof(data)));
    EXPECT_EQ(taken->GetActualDataLength(), 40);
    EXPECT_EQ(taken->IsSyncPoint(), S_OK);
    REFERENCE_TIME t0 = 0, t1 = 0;
    EXPECT_EQ(taken->GetTime(&t0, &t1), S_OK);
    EXPECT_EQ(t0, start);
    EXPECT_EQ(t1, end);
    LONGLONG m0 = 0, m1 = 0;
    EXPECT_EQ(taken->GetMediaTime(&m0, &m1), S_OK);
    EXPECT_EQ(m0, media_start);
    EXPECT_EQ(m1, media_end);
    AM_MEDIA_TYPE* carried = nullptr;
    ASSERT_EQ(taken->GetMediaType(&carried), S_OK);
    EXPECT_EQ(carried->majortype, MEDIATYPE_Video);
    DeleteMediaType(carried);

    // Restamping and trimming what was taken leaves what the renderer reads alone.
    REFERENCE_TIME restamped = 0, restamped_end = 400000;
    taken->SetTime(&restamped, &restamped_end);
    taken->SetMediaTime(&restamped, &restamped_end);
    taken->SetActualDataLength(8);
    EXPECT_EQ(original->GetTime(&t0, &t1), S_OK);
    EXPECT_EQ(t0, start);
    EXPECT_EQ(t1, end);
    EXPECT_EQ(original->GetMediaTime(&m0, &m1), S_OK);
    EXPECT_EQ(m0, media_start);
    EXPECT_EQ(original->GetActualDataLength(), 40);

    // The data stays the original's until the taken sample goes.
    EXPECT_EQ(original->AddRef(), 3u);
    original->Release();
    taken->Release();
    EXPECT_EQ(original->AddRef(), 2u);
    original->Release();
    original->Release();
}

TEST(ReaderCallback, AfterASeekOnlyTheNewStreamIsHandedOnWhetherTheReaderWaitsOrNot) {
    // Samples that left the private graph's source before a seek come without the discontinuity
    // mark; the first one after it carries the mark. While the reader's thread waits for its graph
    // the stale ones are dropped without a pause, but dropped all the same.
    BYTE data[16] = {};
    HRESULT hr = S_OK;
    auto sample = [&](REFERENCE_TIME start, bool discontinuity) {
        auto* made = new CMediaSample("grabbed", nullptr, &hr, data, sizeof(data));
        made->AddRef();
        REFERENCE_TIME end = start + 400000;
        made->SetTime(&start, &end);
        made->SetDiscontinuity(discontinuity ? TRUE : FALSE);
        return made;
    };
    auto taken_start = [](MediaFileCB& callback) -> std::optional<REFERENCE_TIME> {
        IMediaSample* taken = callback.Queue().Take(0);
        if (!taken)
            return std::nullopt;
        REFERENCE_TIME start = 0, end = 0;
        taken->GetTime(&start, &end);
        taken->Release();
        return start;
    };
    for (const bool waiting : {false, true}) {
        SCOPED_TRACE(waiting ? "the reader waits for its graph" : "the reader does not wait");
        MediaFileCB callback(nullptr);
        callback.DropUntilDiscontinuity();
        std::optional<GraphWait> wait;
        if (waiting)
            wait.emplace(callback);
        for (const auto& [start, discontinuity] : {std::pair{REFERENCE_TIME(800000), false},
                                                   std::pair{REFERENCE_TIME(1200000), false}}) {
            IMediaSample* stale = sample(start, discontinuity);
            EXPECT_EQ(S_OK, callback.SampleCB(0, stale));
            stale->Release();
        }
        EXPECT_FALSE(taken_start(callback));
        IMediaSample* first = sample(40000000, true);
        EXPECT_EQ(S_OK, callback.SampleCB(0, first));
        first->Release();
        EXPECT_EQ(taken_start(callback), 40000000);
        IMediaSample* next = sample(40400000, false);
        EXPECT_EQ(S_OK, callback.SampleCB(0, next));
        next->Release();
        EXPECT_EQ(taken_start(callback), 40400000);
    }
}

// The private graph's thread may be on its way into the queue when a seek begins: waiting for a
// place that the seek's drain then frees, or past the stale check already. Such a sample is from the
// old position and is never handed on, and the first one of the new position still is.
TEST(ReaderCallback, ASampleOnItsWayIntoTheQueueWhenASeekBeginsIsNeverHandedOn) {
    BYTE data[16] = {};
    HRESULT hr = S_OK;
    auto sample = [&](REFERENCE_TIME start, bool discontinuity) {
        auto* made = new CMediaSample("grabbed", nullptr, &hr, data, sizeof(data));
        made->AddRef();
        REFERENCE_TIME end = start + 400000;
        made->SetTime(&start, &end);
        made->SetDiscontinuity(discontinuity ? TRUE : FALSE);
        return made;
    };
    auto hand = [](MediaFileCB& callback, IMediaSample* made) {
        const HRESULT result = callback.SampleCB(0, made);
        made->Release();
        return result;
    };
    // The old position's first sample still carries the mark of its own start.
    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "the late sample is marked" : "the late sample is not marked");
        MediaFileCB callback(nullptr);
        ASSERT_EQ(S_OK, hand(callback, sample(0, true)));
        ASSERT_EQ(S_OK, hand(callback, sample(400000, false)));
        // The queue is full: the third sample waits for a place.
        std::thread producer([&] { EXPECT_EQ(S_OK, hand(callback, sample(800000, marked))); });
        while (!callback.Queue().ProducerWaiting())
            std::this_thread::yield();
        // The seek: what is queued goes, and the place it frees lets the waiting sample through.
        callback.DropUntilDiscontinuity();
        for (int i = 0; i < 2; ++i) {
            IMediaSample* taken = callback.Queue().Take(1000);
            ASSERT_NE(taken, nullptr);
            taken->Release();
        }
        producer.join();
        EXPECT_EQ(callback.Queue().Take(0), nullptr) << "a sample of the old position was queued";
        // Later samples of the old position are dropped too; the new position's first one passes.
        ASSERT_EQ(S_OK, hand(callback, sample(1200000, false)));
        EXPECT_EQ(callback.Queue().Take(0), nullptr);
        ASSERT_EQ(S_OK, hand(callback, sample(40000000, true)));
        IMediaSample* taken = callback.Queue().Take(0);
        ASSERT_NE(taken, nullptr);
        REFERENCE_TIME start = 0, end = 0;
        taken->GetTime(&start, &end);
        taken->Release();
        EXPECT_EQ(start, 40000000);
    }
}

// A seek drains the queue while the producer waits for a place. Once the drain has freed the
// places, the producer leaves without storing its old sample; the drain's wait for a sample then
// ends at once instead of running out its time (every seek in the preview waited so, 100 ms).
TEST(ReaderCallback, ADrainEndsAsSoonAsTheWaitingProducerGivesUp) {
    constexpr DWORD kLongWaitMs = 20000;
    BYTE data[16] = {};
    HRESULT hr = S_OK;
    SampleQueue queue("drained");
    auto put = [&] {
        auto* made = new CMediaSample("grabbed", nullptr, &hr, data, sizeof(data));
        made->AddRef();
        const bool stored = queue.Put(made, 0);
        made->Release();
        return stored;
    };
    ASSERT_TRUE(put());
    ASSERT_TRUE(put());
    std::thread producer([&] { EXPECT_FALSE(put()) << "a sample of the old generation was stored"; });
    while (!queue.ProducerWaiting())
        std::this_thread::yield();
    queue.NewGeneration();
    for (int i = 0; i < 2; ++i) {
        IMediaSample* taken = queue.TakeWhileDraining(kLongWaitMs);
        ASSERT_NE(taken, nullptr);
        taken->Release();
    }
    // Whether or not the producer has left yet, no sample comes; the wait ends when it leaves.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(queue.TakeWhileDraining(kLongWaitMs), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kLongWaitMs / 2));
    producer.join();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_FALSE(queue.ProducerWaiting());
}

// A producer that gave up while nobody drained leaves its wake behind; a drain still takes a sample
// stored after it first (the stale wake only sends the drain round its loop once more).
TEST(ReaderCallback, ADrainTakesAStoredSampleBeforeAnEarlierGiveUp) {
    BYTE data[16] = {};
    HRESULT hr = S_OK;
    SampleQueue queue("drained");
    auto put = [&](int generation) {
        auto* made = new CMediaSample("grabbed", nullptr, &hr, data, sizeof(data));
        made->AddRef();
        queue.Put(made, generation);
        made->Release();
        return made;
    };
    put(queue.Generation() + 1);  // of another position: given up at once
    EXPECT_TRUE(queue.IsEmpty());
    IMediaSample* stored = put(queue.Generation());
    ASSERT_FALSE(queue.IsEmpty());
    IMediaSample* taken = queue.TakeWhileDraining(20000);
    EXPECT_EQ(taken, stored);
    if (taken)
        taken->Release();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_FALSE(queue.ProducerWaiting());
}

// A graph being stopped waits for its streaming thread, which may be waiting in the queue for room
// that nobody will make: closing the queue lets it go without storing, and stores nothing more, while
// what was stored stays to be taken. Opened again, the queue takes samples as before.
TEST(ReaderCallback, ClosingTheQueueReleasesAProducerThatWaitsForRoom) {
    BYTE data[16] = {};
    HRESULT hr = S_OK;
    SampleQueue queue("closed");
    auto put = [&] {
        auto* made = new CMediaSample("grabbed", nullptr, &hr, data, sizeof(data));
        made->AddRef();
        const bool stored = queue.Put(made, queue.Generation());
        made->Release();
        return stored;
    };
    ASSERT_TRUE(put());
    ASSERT_TRUE(put());
    bool stored = true;
    std::thread producer([&] { stored = put(); });
    while (!queue.ProducerWaiting())
        std::this_thread::yield();
    test::EndsWithin(std::chrono::seconds(20), "a producer waiting in a closed queue", [&] {
        queue.Close();
        producer.join();
    });
    EXPECT_FALSE(stored);
    EXPECT_FALSE(put()) << "a closed queue stored a sample";
    for (int i = 0; i < 2; ++i) {
        IMediaSample* taken = queue.Take(0);
        ASSERT_NE(taken, nullptr);
        taken->Release();
    }
    EXPECT_EQ(queue.Take(0), nullptr);
    queue.Open();
    EXPECT_TRUE(put());
    EXPECT_FALSE(queue.IsEmpty());
}

// The reader stopped at any moment after it starts or seeks, with its graph's thread on its way
// into a queue that nobody takes from: the stop ends.
TEST_F(Readers, AReaderStopsWhateverItsGraphIsDoing) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviDvType2;
    spec.frames = 100;
    const auto file = test::MakeNumberedVideo(spec);
    CsRefPtr<IMediaFile> reader(new AVIMediaFile(file.string()));
    ASSERT_TRUE(reader->Open(&MEDIATYPE_Video));
    CMediaType native;
    reader->GetNativeMediaType(&native);
    ASSERT_TRUE(reader->SetOutputMediaType(&native));
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        IMediaSample* sample = nullptr;
        HRESULT result = S_OK;
        ASSERT_TRUE(reader->GetNextSample(&sample, &result));
        sample->Release();
        ASSERT_TRUE(reader->SetPosition(LONGLONG(round % 50) * 400000));
        // From no wait at all to long enough for the queue to fill.
        std::this_thread::sleep_for(std::chrono::microseconds((round % 8) * 400));
        test::EndsWithin(std::chrono::seconds(20), "the reader's stop", [&] { EXPECT_TRUE(reader->Stop()); });
    }
    test::EndsWithin(std::chrono::seconds(20), "the reader's close", [&] { reader->Close(); });
}

// Both kinds of DV file: a type-1 file's one interleaved stream reaches the reader through the DV
// splitter, which passes the seek on.
TEST_F(Readers, AviReaderGivesEveryDvFrameAsStoredAndFromASeek) {
    FW_REQUIRE_FFMPEG();
    for (const auto format : {test::VideoFormat::kAviDvType2, test::VideoFormat::kAviDvType1}) {
        SCOPED_TRACE(format == test::VideoFormat::kAviDvType1 ? "type 1" : "type 2");
        test::VideoSpec spec;
        spec.format = format;
        spec.frames = 30;
        const auto file = test::MakeNumberedVideo(spec);
        CsRefPtr<IMediaFile> reader(new AVIMediaFile(file.string()));
        ASSERT_TRUE(reader->Open(&MEDIATYPE_Video));
        EXPECT_EQ(reader->GetDescription(), file.filename().string() + ": Video");
        EXPECT_EQ(reader->GetDuration(), 30 * 400000);
        CMediaType native;
        reader->GetNativeMediaType(&native);
        ASSERT_TRUE(reader->SetOutputMediaType(&native));
        ComPtr<IBaseFilter> decoder;
        EXPECT_FALSE(SUCCEEDED(static_cast<AVIMediaFile*>(reader.Get())->Graph().FindFilterByName("DV Decoder", &decoder)));
        EXPECT_EQ(int(ReadToEnd(*reader).size()), FfprobeFrames(file, "v:0"));
        ASSERT_TRUE(reader->SetPosition(20 * 400000));
        const auto tail = ReadToEnd(*reader);
        ASSERT_EQ(tail.size(), 10u);
        reader->Close();
    }
}

TEST_F(Readers, AviReaderDecodesDvToPicturesAtFullSize) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviDvType2;
    spec.frames = 5;
    spec.first_number = 40;
    const auto file = test::MakeNumberedVideo(spec);
    CsRefPtr<IMediaFile> reader(new AVIMediaFile(file.string()));
    ASSERT_TRUE(reader->Open(&MEDIATYPE_Video));
    CMediaType yuy2;
    ASSERT_TRUE(MediaTypeUtil::SetVideoInfo(yuy2, 720, 576, 16, MakeFourCC('Y', 'U', 'Y', '2'), 400000));
    yuy2.SetSampleSize(720 * 576 * 2);
    ASSERT_TRUE(reader->SetOutputMediaType(&yuy2));
    ComPtr<IBaseFilter> decoder;
    EXPECT_TRUE(SUCCEEDED(static_cast<AVIMediaFile*>(reader.Get())->Graph().FindFilterByName("DV Decoder", &decoder)));
    std::vector<BYTE> first;
    EXPECT_EQ(ReadToEnd(*reader, &first).size(), 5u);
    ASSERT_EQ(first.size(), size_t(720 * 576 * 2));
    std::vector<uint8_t> luma(720 * 576);
    for (size_t i = 0; i < luma.size(); ++i)
        luma[i] = first[i * 2];
    EXPECT_EQ(test::ReadFrameNumber(luma.data(), 720, 576, 720), 40);
}

TEST_F(Readers, AviReaderTimesPcmAndRefusesAStreamTheFileLacks) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviDvType2;
    const auto file = test::MakeNumberedVideo(spec);
    CsRefPtr<IMediaFile> audio(new AVIMediaFile(file.string()));
    ASSERT_TRUE(audio->Open(&MEDIATYPE_Audio));
    CMediaType pcm;
    audio->GetOutputMediaType(&pcm);
    ASSERT_TRUE(MediaTypeUtil::GetWaveFormat(pcm));
    ASSERT_EQ(MediaTypeUtil::GetWaveFormat(pcm)->nSamplesPerSec, 48000u);
    EXPECT_EQ(audio->GetSampleDuration(0), 208);
    EXPECT_EQ(audio->GetSampleDuration(192000), 10000000);

    test::VideoSpec silent;
    silent.format = test::VideoFormat::kAviRaw;
    CsRefPtr<IMediaFile> none(new AVIMediaFile(test::MakeNumberedVideo(silent).string()));
    EXPECT_FALSE(none->Open(&MEDIATYPE_Audio));
    IMediaSample* sample = nullptr;
    HRESULT hr = S_OK;
    EXPECT_FALSE(none->GetNextSample(&sample, &hr));
    EXPECT_EQ(hr, E_FAIL);
}

// A WAVE file is read as one whatever the case of its extension.
TEST_F(Readers, SoundReaderReadsEveryByteOfAWaveWhateverTheCaseOfItsName) {
    test::TestHome home;
    test::ToneSpec tone;
    tone.sample_rate = 44100;
    tone.seconds = 0.5;
    for (const char* name : {"song.wav", "song.WAV", "song.Wav"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path file = home.Root() / name;
        std::filesystem::copy_file(test::MakeTone(tone), file, std::filesystem::copy_options::overwrite_existing);
        CsRefPtr<IMediaFile> reader(new SoundFileMediaFile(file.string()));
        ASSERT_TRUE(reader->Open(&MEDIATYPE_Audio));
        CMediaType pcm;
        reader->GetNativeMediaType(&pcm);
        ASSERT_TRUE(reader->SetOutputMediaType(&pcm));
        LONG bytes = 0;
        for (int late = 0; late < 10;) {
            IMediaSample* sample = nullptr;
            HRESULT hr = S_OK;
            if (!reader->GetNextSample(&sample, &hr)) {
                if (reader->AtEnd())
                    break;
                ++late;
                continue;
            }
            bytes += sample->GetActualDataLength();
            sample->Release();
        }
        EXPECT_EQ(bytes, 22050 * 4);
        reader->Close();
    }
}

TEST_F(Readers, WindowsMediaReaderGivesEveryDecodedFrame) {
    FW_REQUIRE_FFMPEG();
    const auto file = test::ProcessHome().Root() / "clip.wmv";
    const auto made = test::RunTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=160x120:rate=25", "-frames:v", "20", "-c:v", "wmv2", file.string()});
    ASSERT_TRUE(made.ok()) << made.output;
    CsRefPtr<IMediaFile> reader(new WMFMediaFile(file.string()));
    ASSERT_TRUE(reader->Open(&MEDIATYPE_Video));
    CMediaType output;
    reader->GetOutputMediaType(&output);
    ASSERT_TRUE(reader->SetOutputMediaType(&output));
    EXPECT_EQ(int(ReadToEnd(*reader).size()), FfprobeFrames(file, "v:0"));
    EXPECT_FALSE(CsRefPtr<IMediaFile>(new WMFMediaFile(file.string()))->Open(&MEDIATYPE_Audio));
}

TEST(MpegReaderConversions, FramesAndTimesAtBothRates) {
    // No file is needed: the conversions follow the output type alone.
    CsRefPtr<IMediaFile> reader(new MPEGMediaFile("/nowhere/clip.mpg"));
    struct Case {
        DWORD code;
        LONGLONG in, out;
    };
    const Case ntsc[] = {{0x6000000, 30, 10009999}, {0x6000000, 1, 333666}, {0x7000000, 10010000, 30},
                         {0x7000000, 10009999, 29}};
    for (const Case& c : ntsc) {
        LONGLONG in = c.in, out = 0;
        EXPECT_TRUE(reader->Convert(c.code, &in, &out, nullptr));
        EXPECT_EQ(out, c.out) << c.in;
    }
    CMediaType pal;
    MediaTypeUtil::SetVideoInfo(pal, 720, 576, 16, MakeFourCC('Y', 'U', 'Y', '2'), 400000);
    reader->SetOutputMediaType(&pal);
    LONGLONG frame = 25, time = 0;
    reader->Convert(0x6000000, &frame, &time, nullptr);
    EXPECT_EQ(time, 10000000);
    reader->Convert(0x7000000, &time, &frame, nullptr);
    EXPECT_EQ(frame, 25);
}

TEST(AviReaderDvResolution, FullWidthAsksForFullSize) {
    const std::pair<LONG, LONG> cases[] = {{1440, 1000}, {720, 1000}, {540, 1000}, {360, 1001},
                                           {180, 1002}, {179, 1003}, {0, 1003}};
    for (const auto& [width, resolution] : cases)
        EXPECT_EQ(AVIMediaFile::DvResolutionFor(width), resolution) << width;
}

// A recording as the recording source reads it: numbered MPEG-2 pictures and AC-3 sound that
// starts 0.4 s after the first picture.
std::filesystem::path MakeRecording() {
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kMpeg2Video;
    spec.frames = 50;
    const auto pictures = test::MakeNumberedVideo(spec);
    const auto file = test::ProcessHome().Root() / "show.dvr-ms";
    const auto made = test::RunTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-fflags", "+genpts", "-r", "25", "-i",
                                     pictures.string(), "-itsoffset", "0.4", "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=48000:duration=1.6", "-map", "0:v", "-map", "1:a",
                                     "-c:v", "copy", "-c:a", "ac3", "-f", "asf", file.string()});
    EXPECT_TRUE(made.ok()) << made.output;
    return file;
}

struct Picture {
    LONGLONG start = -1;
    bool discontinuity = false;
    int number = -1;
};

// The next picture that the reader hands the cut list, with the number it shows.
std::optional<Picture> NextPicture(IMediaFile& reader, LONGLONG position, int width, int height) {
    IMediaSample* sample = nullptr;
    HRESULT hr = S_OK;
    if (!reader.GetSampleAt(position, &sample, &hr) || !sample)
        return std::nullopt;
    Picture picture;
    LONGLONG end = 0;
    sample->GetTime(&picture.start, &end);
    picture.discontinuity = sample->IsDiscontinuity() == S_OK;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    if (sample->GetActualDataLength() >= width * height * 2) {
        std::vector<uint8_t> luma(size_t(width) * height);
        for (size_t i = 0; i < luma.size(); ++i)
            luma[i] = data[i * 2];
        picture.number = test::ReadFrameNumber(luma.data(), width, height, width);
    }
    sample->Release();
    return picture;
}

TEST_F(Readers, RecordingReaderStartsBothStreamsTogetherAndMarksEachSeek) {
    FW_REQUIRE_FFMPEG();
    const auto file = MakeRecording();
    // Intelligent connect finds the sound decoder by its registration.
    ASSERT_EQ(ac3::DllRegisterServer(), S_OK);
    const std::string path = file.string();
    CsRefPtr<IMediaFile> video(new DVRMediaFile(path));
    CsRefPtr<IMediaFile> audio(new DVRMediaFile(path));
    ASSERT_TRUE(audio->Open(&MEDIATYPE_Audio));
    ASSERT_TRUE(video->Open(&MEDIATYPE_Video));
    EXPECT_EQ(DVRMediaFile::KnownFirstVideoTime(path), -1);

    // Whatever type is asked for, the video comes out of the recordings' decoder as YUY2.
    CMediaType asked, output;
    video->GetNativeMediaType(&asked);
    ASSERT_TRUE(video->SetOutputMediaType(&asked));
    video->GetOutputMediaType(&output);
    EXPECT_EQ(output.subtype, MEDIASUBTYPE_YUY2);
    ASSERT_TRUE(MediaTypeUtil::GetVideoInfoHeader(output));
    EXPECT_EQ(MediaTypeUtil::GetVideoInfoHeader(output)->bmiHeader.biWidth, 320);
    auto& graph = static_cast<DVRMediaFile*>(video.Get())->Graph();
    for (const char* name : {"TLVN MPEG Video Decoder", "Seeker"}) {
        ComPtr<IBaseFilter> filter;
        EXPECT_TRUE(SUCCEEDED(graph.FindFilterByName(name, &filter))) << name;
    }
    const LONGLONG first_video = DVRMediaFile::KnownFirstVideoTime(path);
    EXPECT_GE(first_video, 0);

    CMediaType sound;
    audio->GetNativeMediaType(&sound);
    ASSERT_TRUE(audio->SetOutputMediaType(&sound));
    const LONGLONG first_audio = DVRMediaFile::KnownFirstAudioTime(path);
    EXPECT_GT(first_audio, first_video + 3000000);

    // The pictures before the sound begins are dropped; the rest arrive in order to the last.
    ASSERT_TRUE(video->SetPosition(0));
    std::vector<Picture> pictures;
    for (LONGLONG position = 0; auto picture = NextPicture(*video, position, 320, 240); position += 400000)
        pictures.push_back(*picture);
    ASSERT_FALSE(pictures.empty());
    EXPECT_GE(pictures.front().start, first_audio);
    EXPECT_NEAR(pictures.front().number, int((first_audio - first_video + 399999) / 400000), 1);
    EXPECT_EQ(pictures.back().number, 49);
    for (size_t i = 1; i < pictures.size(); ++i) {
        EXPECT_EQ(pictures[i].number, pictures[i - 1].number + 1) << i;
        EXPECT_FALSE(pictures[i].discontinuity) << i;
    }

    // The source marks nothing; the first picture after a seek arrives marked all the same.
    ASSERT_TRUE(video->SetPosition(30 * 400000));
    const auto after = NextPicture(*video, 30 * 400000, 320, 240);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->discontinuity);
    EXPECT_LE(after->number, 30);

    // Closing one reader forgets the file's times; a reader opened again learns them anew.
    video->Close();
    EXPECT_EQ(DVRMediaFile::KnownFirstVideoTime(path), -1);
    EXPECT_EQ(DVRMediaFile::KnownFirstAudioTime(path), -1);
    audio->Close();
}

}  // namespace
}  // namespace fw::cutlist
