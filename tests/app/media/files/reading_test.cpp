// Media files read end to end through the factory, the disk-I/O readers, the file providers and the
// KAL core, judged against ffprobe and ffmpeg.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/media/files/media_file.h"
#include "app/media/providers/dio_media_file.h"
#include "filters/dv/filter/dv_module.h"
#include "platform/object/module.h"
#include "platform/object/trace.h"
#include "support/file_bytes.h"
#include "support/media_fixtures.h"
#include "support/picture_number.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw {
namespace {

// Returns the chosen fields of the stream as bare text: csv=p=0 leaves off the section name, and
// trailing newlines are stripped. -count_packets makes ffprobe walk the stream, without which
// nb_read_packets has no number.
std::string Probe(const std::filesystem::path& path, const std::string& stream, const std::string& entries) {
    auto result = test::RunTool({"ffprobe", "-v", "error", "-select_streams", stream, "-count_packets",
                                 "-show_entries", "stream=" + entries, "-of", "csv=p=0", path.string()});
    EXPECT_TRUE(result.ok()) << result.output;
    while (!result.output.empty() && result.output.back() == '\n')
        result.output.pop_back();
    return result.output;
}

// Turns ffprobe's fraction into a number: "30000/1001" gives about 29.97. The slash is required;
// without one, npos + 1 wraps to 0, both halves are the whole text and the result is 1.
double Rate(const std::string& fraction) {
    const auto slash = fraction.find('/');
    return std::stod(fraction.substr(0, slash)) / std::stod(fraction.substr(slash + 1));
}

// Made on the first call and shared by the tests that follow, so their file names must differ and
// none.avi must stay unused.
std::filesystem::path Folder() {
    static const auto folder = test::ProcessHome().MakeFolder("reading");
    return folder;
}

// Each test starts and ends with an empty MediaFile cache, because the cache outlives a test and
// could otherwise answer OpenCached with a file opened earlier. The DV codec module is registered
// before a test opens anything.
class Reading : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::HaveTool("ffmpeg") || !test::HaveTool("ffprobe"))
            GTEST_SKIP() << "ffmpeg is not installed";
        RegisterModule(dvfilter::DvCodecModule());
        MediaFile::ClearCache();
    }
    void TearDown() override { MediaFile::ClearCache(); }
};

TEST_F(Reading, DvAviOfBothTypesGivesItsFramesByNumber) {
    // Type 1 keeps the sound inside the DV frames of a single stream, while type 2 also stores it
    // as a stream of its own; both must give the same results.
    for (const auto format : {test::VideoFormat::kAviDvType1, test::VideoFormat::kAviDvType2}) {
        SCOPED_TRACE(format == test::VideoFormat::kAviDvType1 ? "type 1" : "type 2");
        test::VideoSpec spec;
        spec.format = format;
        spec.frames = 30;
        const auto path = test::MakeNumberedVideo(spec);
        RefPtr<MediaFile> file = MediaFile::OpenCached(path.string(), kVideoStream, 0);
        ASSERT_TRUE(file);
        EXPECT_NE(dynamic_cast<DIOVideoMediaFile*>(file.Get()), nullptr);
        EXPECT_EQ(file->GetLength(), unsigned(std::stoi(Probe(path, "v:0", "nb_read_packets"))));
        EXPECT_NEAR(file->GetRate(), Rate(Probe(path, "v:0", "r_frame_rate")), 1e-9);
        EXPECT_EQ(file->GetFieldOrder(), 2);
        EXPECT_TRUE(file->IsDv());
        EXPECT_FALSE(file->IsWidescreen());
        // From 17 the order goes back to 3, on to 29, the last of the 30 frames, and back to 0, so
        // a reader that could only step forward would show a wrong number.
        for (unsigned n : {17u, 3u, 29u, 0u}) {
            SCOPED_TRACE(n);
            RefPtr<Dib> frame;
            file->GetFrame(frame, n, nullptr, nullptr);
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->Width(), 720);
            EXPECT_EQ(frame->Height(), 576);
            EXPECT_EQ(test::NumberShown(*frame), int(n));
        }
        // The sound of both layouts.
        RefPtr<MediaFile> sound = MediaFile::OpenCached(path.string(), kAudioStream, 0);
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->GetRate(), 48000);
        EXPECT_NEAR(sound->GetLength() / sound->GetRate(), 30 / 25.0, 0.05);
    }
}

TEST_F(Reading, ReadsTheWideScreenFlagOfDv) {
    const auto dv = Folder() / "wide.dv";
    const auto avi = Folder() / "wide.avi";
    // The size 720x576 serves both picture shapes, so it cannot tell them apart without the flag.
    // Copying the stream into the AVI leaves the DV frames, and the flag in them, as encoded.
    auto made = test::RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc=size=720x576:rate=25:duration=0.2", "-aspect", "16:9", "-c:v", "dvvideo",
                               "-pix_fmt", "yuv420p", "-f", "dv", dv.string()});
    ASSERT_TRUE(made.ok()) << made.output;
    made = test::RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", dv.string(), "-c", "copy",
                          avi.string()});
    ASSERT_TRUE(made.ok()) << made.output;
    RefPtr<MediaFile> file = MediaFile::OpenCached(avi.string(), kVideoStream, 0);
    ASSERT_TRUE(file);
    int x = 0;
    int y = 0;
    EXPECT_TRUE(file->GetAspectRatio(x, y));
    EXPECT_EQ(x, 16);
    EXPECT_EQ(y, 9);
    EXPECT_TRUE(file->IsWidescreen());
    RefPtr<Dib> frame;
    file->GetFrame(frame, 1, nullptr, nullptr);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->IsAspect16x9());
}

TEST_F(Reading, GivesColourBarsPastTheLastFrame) {
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviRaw;
    spec.frames = 5;
    const auto path = test::MakeNumberedVideo(spec);
    RefPtr<MediaFile> file = MediaFile::OpenCached(path.string(), kVideoStream, 0);
    ASSERT_TRUE(file);
    RefPtr<Dib> last;
    file->GetFrame(last, 4, nullptr, nullptr);
    ASSERT_TRUE(last);
    EXPECT_EQ(test::NumberShown(*last), 4);
    // The reference has the video's own size. Rows of 320 * 3 = 960 bytes need no padding, so one
    // memcmp covers the 230400 bytes of the picture.
    RefPtr<Dib> bars(new Dib(320, 240, 24));
    bars->ColorBars();
    // 5 is the first number past the end; unsigned(-1) is 4294967295, which would turn negative
    // and slip under the length in a signed comparison.
    for (unsigned frame_number : {5u, unsigned(-1)}) {
        RefPtr<Dib> past;
        file->GetFrame(past, frame_number, nullptr, nullptr);
        ASSERT_TRUE(past);
        EXPECT_EQ(std::memcmp(past->Bits(), bars->Bits(), 320 * 240 * 3), 0);
    }
    // Into a smaller target, a stored frame is scaled, never written past the target.
    BITMAPINFOHEADER small;
    small.biWidth = 80;
    small.biHeight = 60;
    small.biBitCount = 24;
    // The picture takes 80 * 60 * 3 = 14400 bytes, and the 64 after it carry a marker that reveals
    // a write beyond the end.
    std::vector<BYTE> pixels(80 * 60 * 3 + 64, 0xEE);
    RefPtr<Dib> into;
    file->GetFrame(into, 2, &small, pixels.data());
    ASSERT_TRUE(into);
    EXPECT_EQ(test::NumberShown(*into), 2);
    for (size_t i = 80 * 60 * 3; i < pixels.size(); ++i)
        ASSERT_EQ(pixels[i], 0xEE);
}

TEST_F(Reading, RefusesThirtyTwoBitVideoWithItsReason) {
    const auto path = Folder() / "deep.avi";
    const auto made = test::RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=size=64x48:rate=25:duration=0.2", "-c:v", "rawvideo", "-pix_fmt", "bgra",
                                     path.string()});
    ASSERT_TRUE(made.ok()) << made.output;
    const auto log = Folder() / "Message.log";
    // The log is opened before the attempt, and closed before it is read so that the message is in
    // the file.
    ASSERT_TRUE(trace::Open(log.string()));
    EXPECT_FALSE(MediaFile::OpenCached(path.string(), kVideoStream, 0));
    trace::Close();
    const std::string text = test::ReadFileBytes(log);
    EXPECT_NE(text.find("DIOVideoMediaFile::Open(" + path.string() + "), unsupported color depth : 32 bit.\n"),
              std::string::npos)
        << text;
}

TEST_F(Reading, ResamplesMonoSoundToStereoAndExpandsMuLaw) {
    test::ToneSpec spec;
    spec.sample_rate = 44100;
    spec.channels = 1;
    const auto tone = test::MakeTone(spec);
    RefPtr<MediaFile> file = MediaFile::OpenCached(tone.string(), kAudioStream, 0);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetLength(), 44100u);
    const WAVEFORMATEX stereo = PcmWaveFormat(48000, 16, 2);
    // A quarter second: 48000 bytes are 12000 stereo frames, with about 250 rises of the 1 kHz
    // tone. One rise more or less moves the result by 4 Hz, within the tolerance of 5.
    std::vector<BYTE> buffer(48000 * 4 / 4);
    const int got = file->ReadPcmSamples(&stereo, unsigned(buffer.size()), buffer.data(), 0, true, 0);
    ASSERT_GT(got, 11900);
    std::vector<int16_t> samples(size_t(got) * 2);
    std::memcpy(samples.data(), buffer.data(), samples.size() * 2);
    int crossings = 0;
    for (int i = 1; i < got; ++i) {
        ASSERT_EQ(samples[size_t(i) * 2], samples[size_t(i) * 2 + 1]);
        crossings += samples[size_t(i - 1) * 2] < 0 && samples[size_t(i) * 2] >= 0;
    }
    EXPECT_NEAR(crossings * 48000.0 / got, 1000, 5);

    const auto mulaw = Folder() / "mulaw.wav";
    const auto made = test::RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", tone.string(), "-c:a",
                                     "pcm_mulaw", mulaw.string()});
    ASSERT_TRUE(made.ok()) << made.output;
    RefPtr<MediaFile> coded = MediaFile::OpenCached(mulaw.string(), kAudioStream, 0);
    ASSERT_TRUE(coded);
    const WAVEFORMATEX* pcm = coded->GetPcmWaveFormatEx();
    ASSERT_NE(pcm, nullptr);
    EXPECT_EQ(pcm->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(pcm->wBitsPerSample, 16);
    std::vector<BYTE> decoded(2000);
    // The file is mono, so 1000 samples are 2000 bytes, and the reference, a byte string, is
    // entered at 1000 * 2.
    ASSERT_EQ(coded->ReadPcm(1000, 1000, decoded.data(), int(decoded.size()), false), 1000);
    const auto raw = Folder() / "mulaw.s16";
    test::RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", mulaw.string(), "-f", "s16le", raw.string()});
    const std::string expected = test::ReadFileBytes(raw);
    EXPECT_EQ(std::memcmp(decoded.data(), expected.data() + 2000, 2000), 0);
}

TEST_F(Reading, CachesOneVideoAndOneSoundFile) {
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviDvType2;
    spec.frames = 3;
    const auto path = test::MakeNumberedVideo(spec);
    RefPtr<MediaFile> first = MediaFile::OpenCached(path.string(), kVideoStream, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(MediaFile::OpenCached(path.string(), kVideoStream, 0).Get(), first.Get());
    // A file that cannot be opened gives null and leaves the cached one in place, as the next line
    // shows.
    EXPECT_FALSE(MediaFile::OpenCached((Folder() / "none.avi").string(), kVideoStream, 0));
    EXPECT_EQ(MediaFile::OpenCached(path.string(), kVideoStream, 0).Get(), first.Get());
    RefPtr<MediaFile> sound = MediaFile::OpenCached(path.string(), kAudioStream, 0);
    ASSERT_TRUE(sound);
    // The sound is kept beside the video, and stream value 2 must lead to the same object as
    // kAudioStream.
    EXPECT_EQ(MediaFile::OpenCached(path.string(), 2, 0).Get(), sound.Get());
    // Asking for a second video stream, which this file lacks, gives null and also drops the
    // cached video, unlike the missing file above. The later open therefore makes a new object;
    // first is still referenced, so the new one cannot share its address.
    EXPECT_NE(MediaFile::OpenCached(path.string(), kVideoStream, 1).Get(), first.Get());
    EXPECT_FALSE(MediaFile::OpenCached(path.string(), kVideoStream, 1));
    EXPECT_NE(MediaFile::OpenCached(path.string(), kVideoStream, 0).Get(), first.Get());
    // PAL DV has 144000 bytes a frame, so 25 frames a second give 3600000 bytes per second. The
    // object remains usable although the cache has let it go, because first still holds a
    // reference.
    EXPECT_GT(first->EstimateDataRate(), 3000000);
    EXPECT_LT(first->EstimateDataRate(), 4000000);
}

// An MPEG stream states its peak rate in its header; the average comes from the file's size. Reading
// the one must not change the other: the make compares both with its format to decide whether the
// pictures can be copied.
TEST_F(Reading, KeepsAnMpegFilesAverageRateApartFromItsStatedPeak) {
    const auto path = Folder() / "peak.mpg";
    // Average and peak are set twenty times apart, 400k against 8000k bits per second, so a mix-up
    // of the two shows.
    const auto made = test::RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=s=352x288:r=25:d=3", "-c:v", "mpeg2video", "-b:v", "400k", "-maxrate",
                                     "8000k", "-bufsize", "1835k", "-f", "vob", path.string()});
    ASSERT_TRUE(made.ok()) << made.output;
    RefPtr<MediaFile> file = MediaFile::OpenCached(path.string(), kVideoStream, 0);
    ASSERT_TRUE(file);
    const double seconds = double(file->GetLength()) / file->GetRate();
    const double size = double(std::filesystem::file_size(path));
    const int average = file->EstimateDataRate();
    EXPECT_GT(average, 0);
    EXPECT_LE(average, size / seconds);
    // The peak is expected in bytes: 8000000 bits / 8 = 1000000. Each getter is called again after
    // the other, so a value that one overwrote would show in the second pair.
    EXPECT_EQ(file->GetDataRate(), 8000000 / 8);
    EXPECT_EQ(file->EstimateDataRate(), average);
    EXPECT_EQ(file->GetDataRate(), 8000000 / 8);
}

}  // namespace
}  // namespace fw
