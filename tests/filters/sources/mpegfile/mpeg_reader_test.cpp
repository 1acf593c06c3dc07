// The cut list's MPEG reader over the three-pin MPEG source, end to end: every picture decoded
// and in order, a seek to a leading picture of an open group, the coded pictures unchanged, and
// the sound decoded.
#include <gtest/gtest.h>

#include "common/graph/egraph.h"
#include "filters/ac3/ac3_module.h"
#include "filters/demux/demux_module.h"
#include "filters/mpeg/codec_module.h"
#include "filters/sources/cutlist/readers.h"
#include "filters/sources/mpegfile/mpeg_source.h"
#include "filters/videodecoder/decoder.h"
#include "platform/multimedia/sound_renderer.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::cutlist {
namespace {

void RegisterModules() {
    RegisterModule(graph::RuntimeModule());
    RegisterModule(MultimediaModule());
    RegisterModule(demux::DemuxModule());
    RegisterModule(videodecoder::VideoDecoderModule());
    RegisterModule(mpegfile::MpegFileSourceModule());
    RegisterModule(mpeg::CodecModule());
}

struct Taken {
    LONGLONG start = 0;
    int number = -1;
    long length = 0;
};

// Takes samples until the reader says the file has ended; YUY2 pictures of `width` x `height`
// have their numbers read.
std::vector<Taken> ReadToEnd(IMediaFile& reader, int width = 0, int height = 0, size_t most = SIZE_MAX) {
    std::vector<Taken> taken;
    for (int late = 0; late < 10 && taken.size() < most;) {
        IMediaSample* sample = nullptr;
        HRESULT hr = S_OK;
        if (!reader.GetNextSample(&sample, &hr)) {
            if (reader.AtEnd())
                break;
            ++late;
            continue;
        }
        Taken t;
        LONGLONG end = 0;
        sample->GetTime(&t.start, &end);
        t.length = sample->GetActualDataLength();
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        if (width > 0 && t.length >= width * height * 2) {
            std::vector<uint8_t> luma(size_t(width) * size_t(height));
            for (size_t i = 0; i < luma.size(); ++i)
                luma[i] = data[2 * i];
            t.number = test::ReadFrameNumber(luma.data(), width, height, width);
        }
        taken.push_back(t);
        sample->Release();
    }
    return taken;
}

class MpegReader : public ::testing::Test {
protected:
    void SetUp() override { RegisterModules(); }
    static std::filesystem::path Program() {
        test::VideoSpec spec;
        spec.format = test::VideoFormat::kMpeg2Program;
        spec.frames = 50;
        return test::MakeNumberedVideo(spec);
    }
};

TEST_F(MpegReader, GivesEveryPictureDecodedAndFromASeek) {
    FW_REQUIRE_FFMPEG();
    const auto file = Program();
    const std::vector<int> expected = test::ReadFrameNumbersWithFfmpeg(file);
    CsRefPtr<IMediaFile> reader(new MPEGMediaFile(file.string()));
    ASSERT_TRUE(reader->Open(&MEDIATYPE_Video));
    CMediaType output;
    ASSERT_TRUE(reader->GetOutputMediaType(&output));
    EXPECT_EQ(output.subtype, MEDIASUBTYPE_YUY2);
    ASSERT_TRUE(reader->SetOutputMediaType(&output));
    // The native type is the coded one that the source reports.
    CMediaType native;
    ASSERT_TRUE(reader->GetNativeMediaType(&native));
    EXPECT_EQ(native.formattype, FORMAT_MPEG2Video);
    std::vector<int> numbers;
    for (const Taken& t : ReadToEnd(*reader, 320, 240))
        numbers.push_back(t.number);
    EXPECT_EQ(numbers, expected);
    // Frame 22 is a leading B picture of the group whose I picture is frame 24.
    ASSERT_TRUE(reader->SetPosition(22 * 400000));
    const auto tail = ReadToEnd(*reader, 320, 240);
    ASSERT_EQ(tail.size(), 28u);
    EXPECT_EQ(tail.front().number, 22);
    EXPECT_EQ(tail.back().number, 49);
    reader->Close();
}

TEST_F(MpegReader, GivesTheCodedPicturesUnchanged) {
    FW_REQUIRE_FFMPEG();
    const auto file = Program();
    CsRefPtr<IMediaFile> reader(new MPEGMediaFile(file.string()));
    ASSERT_TRUE(reader->Open(&MEDIATYPE_Video));
    CMediaType native;
    ASSERT_TRUE(reader->GetNativeMediaType(&native));
    ASSERT_TRUE(reader->SetOutputMediaType(&native));
    long long bytes = 0;
    const auto taken = ReadToEnd(*reader);
    for (const Taken& t : taken)
        bytes += t.length;
    EXPECT_EQ(taken.size(), 50u);
    // The elementary stream as ffmpeg copies it out holds the same bytes (the sequence end aside).
    const auto es = test::ProcessHome().Root() / "copied.m2v";
    const auto copied = test::RunTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", file.string(), "-map", "0:v",
                                       "-c", "copy", "-f", "mpeg2video", es.string()});
    ASSERT_TRUE(copied.ok()) << copied.output;
    EXPECT_NEAR(double(bytes), double(std::filesystem::file_size(es)), 4.0);
    reader->Close();
}

// Reads the sound of `file` decoded to PCM: two seconds of it, within a coded frame of `frame` samples.
void ExpectTwoSecondsOfPcm(const std::string& file, double frame) {
    CsRefPtr<IMediaFile> reader(new MPEGMediaFile(file));
    ASSERT_TRUE(reader->Open(&MEDIATYPE_Audio));
    CMediaType output;
    ASSERT_TRUE(reader->GetOutputMediaType(&output));
    ASSERT_EQ(output.formattype, FORMAT_WaveFormatEx);
    const auto* format = reinterpret_cast<const WAVEFORMATEX*>(output.pbFormat);
    EXPECT_EQ(format->wFormatTag, WAVE_FORMAT_PCM);
    ASSERT_TRUE(reader->SetOutputMediaType(&output));
    long long bytes = 0;
    for (const Taken& t : ReadToEnd(*reader))
        bytes += t.length;
    EXPECT_NEAR(double(bytes / format->nBlockAlign), 2.0 * format->nSamplesPerSec, frame);
    reader->Close();
}

TEST_F(MpegReader, DecodesTheSound) {
    FW_REQUIRE_FFMPEG();
    ExpectTwoSecondsOfPcm(Program().string(), 1152.0);
}

TEST_F(MpegReader, DecodesTheAc3SoundOfAVob) {
    FW_REQUIRE_FFMPEG();
    RegisterModule(ac3::Ac3DecoderModule());
    const auto vob = test::ProcessHome().Root() / "sound.vob";
    const auto made = test::RunTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=352x288:rate=25:duration=2", "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "mpeg2video",
                                     "-c:a", "ac3", "-b:a", "192k", "-f", "vob", vob.string()});
    ASSERT_TRUE(made.ok()) << made.output;
    ExpectTwoSecondsOfPcm(vob.string(), 1536.0);
}

}  // namespace
}  // namespace fw::cutlist
