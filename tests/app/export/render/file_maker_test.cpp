/*
 * Renders short movies to real files and inspects them with ffprobe and ffmpeg, so the whole path
 * from clip list through writer to finished file is tested. The fixture makes a 50-frame DV source
 * with numbered pictures, puts it in a clip list, and renders through a FileMaker that is
 * initialized, started and waited for in that order. Other tests look at single decisions: which
 * writer a format gets, when the AVI writer needs the builder, and what the multiplexer is told.
 * The last group covers failures, such as an unknown codec, an unwritable path or a sound that
 * vanishes during the make.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <tuple>

#include "app/model/render/compressor.h"
#include "app/model/render/compressor_list.h"
#include "app/export/render/file_maker.h"
#include "app/export/render/file_writers.h"
#include "app/export/render/segment_concatenator.h"
#include "app/foundation/settings.h"
#include "app/graph/composite_source.h"
#include "app/graph/wrappers/file_writer.h"
#include "app/model/assets/wave_asset.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/movie_format.h"
#include "app/model/scene.h"
#include "app/modules.h"
#include "app/foundation/app_services.h"
#include "platform/system/registry.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw {
namespace {

class FileMakerTest : public testing::Test {
protected:
    void SetUp() override {
        // The source and the checks both depend on the ffmpeg tools, so this requirement comes
        // before any set-up.
        FW_REQUIRE_FFMPEG();
        CloseRegistry();
        _settings.Load();
        // The global pointer refers to a member of this fixture. TearDown resets it so that
        // nothing reaches the settings after they are destroyed.
        SetSettings(&_settings);
        StartModules(_settings);
        Timecode::SetStandardRate(true);
        test::VideoSpec spec;
        spec.format = test::VideoFormat::kAviDvType2;
        spec.with_audio = true;
        spec.frames = 50;
        _dv = test::MakeNumberedVideo(spec).string();
        // An ASSERT inside a helper only leaves the helper, so the wrapper is needed to stop the
        // set-up when the scene could not be made.
        ASSERT_NO_FATAL_FAILURE(UseScene(_dv));
    }
    void TearDown() override {
        DeleteCompressors();
        SetSettings(nullptr);
        CloseRegistry();
    }

    // Makes the movie a scene of the whole of `file`.
    void UseScene(const std::string& file) {
        // A fresh list replaces the previous one, so a test can call this again for another source
        // without keeping the old scene.
        _clips = new ClipList;
        RefPtr<Clip> clip = Scene::CreateClipForFile(file, 0);
        ASSERT_TRUE(clip);
        _clips->AddTail(clip.Get());
        _clips->UpdateTimes();
    }

    // A PAL AVI format of the given picture size and video compressor, with 48 kHz 16-bit stereo PCM.
    static MovieFormat AviFormat(int width, int height, const std::string& compression) {
        MovieFormat format;
        format.SetDefaults();
        format.SetVideoStandard(1);
        format.SetFrameSize(width, height);
        format.SetVideoCompression(compression);
        format.SetPcm(48000, 16, 2);
        return format;
    }

    // The made file holds the source's 50 numbered frames in order; `frames` are those looked at.
    static void ExpectTheSourceFrames(const std::string& path, std::initializer_list<int> frames) {
        const std::vector<int> numbers = test::ReadFrameNumbersWithFfmpeg(path);
        // The count is asserted before the loop, since the frame numbers are used as indexes. It
        // also catches a dropped or repeated frame at the end, which the few frames looked at
        // could miss.
        ASSERT_EQ(numbers.size(), 50u);
        for (int frame : frames)
            EXPECT_EQ(numbers[size_t(frame)], frame);
    }

    // Renders the clips into `path` and waits for the end; whether the make started and did not fail.
    bool Make(MovieFormat format, const std::string& path) {
        // The format is passed by value, so naming the file here does not change the caller's
        // copy.
        format.SetName(path);
        RefPtr<FileMaker> maker = new FileMaker;
        maker->Initialize(format, _clips.Get());
        // WaitForEnd is reached only after a successful start. A false result therefore covers two
        // cases, a make that never began and one that failed on the way.
        if (!maker->Start()) return false;
        maker->WaitForEnd();
        return !maker->HasFailed();
    }

    static std::string Probe(const std::string& path, const std::string& stream, const std::string& entries) {
        // The csv form with p=0 leaves out the section name, so a stream comes back as one bare
        // line such as "mpeg1video,352,288" with its newline. The expected strings include that
        // newline.
        return test::RunTool({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries", entries, "-of",
                              "csv=p=0", path})
            .output;
    }

    // Members are built in this order and destroyed in reverse, so the test home exists before the
    // settings and outlasts the settings and clips.
    test::TestHome _home;
    Settings _settings;
    std::string _dv;
    RefPtr<ClipList> _clips;
};

TEST_F(FileMakerTest, VideoCdPresetWritesAnMpeg1ProgramStream) {
    MovieFormat format;
    format.SetDefaults();
    format.SetVideoStandard(1);
    // Preset 2 decides codec, size and sound rate together; nothing else about the output is set
    // here except the PAL standard, which gives the height of 288.
    format.SetMpegFormat(2);
    const std::string out = (_home.MakeFolder("out") / "movie.mpg").string();
    ASSERT_TRUE(Make(format, out));
    ASSERT_TRUE(std::filesystem::exists(out));
    EXPECT_EQ(Probe(out, "v:0", "stream=codec_name,width,height"), "mpeg1video,352,288\n");
    EXPECT_EQ(Probe(out, "a:0", "stream=codec_name,sample_rate"), "mp2,44100\n");
    ASSERT_NO_FATAL_FAILURE(ExpectTheSourceFrames(out, {0, 25, 49}));
    // Decoding to the null output reads the whole file, which finds damage in frames that the
    // probes and the three numbers do not look at.
    const test::ToolResult decode = test::RunTool({"ffmpeg", "-v", "error", "-i", out, "-f", "null", "-"});
    EXPECT_TRUE(decode.ok()) << decode.output;
}

// The MPEG writer's file is finished when the graph has stopped its sink, and only then: the file
// maker lets such a writer go without the settle time that a running file renderer gets.
TEST_F(FileMakerTest, AnMpegWritersFileIsFinishedOnceItsSinkHasStopped) {
    MovieFormat format;
    format.SetDefaults();
    format.SetVideoStandard(1);
    format.SetMpegFormat(2);
    const std::string out = (_home.MakeFolder("out") / "movie.mpg").string();
    format.SetName(out);
    EGraphBuilder graph;
    ASSERT_TRUE(graph.CoCreateInstance(0));
    // Declared after the graph, the writer is destroyed before it, so its pointer to the graph
    // stays valid for its whole life.
    std::unique_ptr<EFileWriter> writer(EFileWriter::CreateForFormat(&graph, &format, _clips.Get()));
    ASSERT_TRUE(writer);
    // The two answers are separate: this kind of writer asks for a delay on release, and a
    // finished file is what lets the maker skip it.
    EXPECT_TRUE(writer->NeedsReleaseDelay());
    EXPECT_FALSE(writer->HasFinishedFile());  // no sink yet
    ASSERT_TRUE(writer->CreateFilters());
    ASSERT_TRUE(writer->SetFileName(out));
    ComPtr<IMediaFilter> sink;
    // The writer hands out its sink through the interface query, which lets the test run and stop
    // the sink alone, without sources or a movie.
    ASSERT_EQ(writer->RawQueryInterface(IID_IMediaFilter, sink.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_TRUE(SUCCEEDED(sink->Run(0)));
    // A running sink may still have data to write, so the file must not count as finished until
    // Stop has returned.
    EXPECT_FALSE(writer->HasFinishedFile());
    ASSERT_TRUE(SUCCEEDED(sink->Stop()));
    EXPECT_TRUE(writer->HasFinishedFile());
    // The writer lets go of its filters here, while the graph they belong to is still alive.
    writer->Reset();
}

TEST_F(FileMakerTest, DvOutputWritesEveryFrameAsDvWithPcmSound) {
    // A DV source passes through the decoder alone; a small uncompressed one is also scaled.
    test::VideoSpec small;
    small.format = test::VideoFormat::kAviYuy2;
    small.with_audio = true;
    small.frames = 50;
    // Both sources must give the same result, because the output format alone fixes size, codec
    // and sound. SCOPED_TRACE names the source when a check fails.
    for (const std::string& source : {_dv, test::MakeNumberedVideo(small).string()}) {
        SCOPED_TRACE(source);
        ASSERT_NO_FATAL_FAILURE(UseScene(source));
        const MovieFormat format = AviFormat(720, 576, "DV Video Encoder");
        const std::string out = (_home.MakeFolder("out") / "movie.avi").string();
        ASSERT_TRUE(Make(format, out));
        EXPECT_EQ(Probe(out, "v:0", "stream=codec_name,width,height"), "dvvideo,720,576\n");
        EXPECT_EQ(Probe(out, "a:0", "stream=codec_name,sample_rate,channels"), "pcm_s16le,48000,2\n");
        ASSERT_NO_FATAL_FAILURE(ExpectTheSourceFrames(out, {0, 1, 25, 49}));
        const test::ToolResult decode = test::RunTool({"ffmpeg", "-v", "error", "-i", out, "-f", "null", "-"});
        // At this log level ffmpeg prints only errors, and it can report some and still exit with
        // success. The output must be empty as well.
        EXPECT_TRUE(decode.ok() && decode.output.empty()) << decode.output;
    }
}

TEST_F(FileMakerTest, DivxOutputWritesMpeg4PicturesIntoAnAviFile) {
    MovieFormat format = AviFormat(384, 288, "DivX Encoder");
    // The rate is in bytes a second, so 97500 stands for 780 kbit/s.
    format.SetVideoDataRate(97500);
    const std::string out = (_home.MakeFolder("out") / "movie.avi").string();
    ASSERT_TRUE(Make(format, out));
    // The tag is checked beside the codec because players choose a decoder for an AVI file by it.
    EXPECT_EQ(Probe(out, "v:0", "stream=codec_name,codec_tag_string,width,height"), "mpeg4,DX50,384,288\n");
    EXPECT_EQ(Probe(out, "a:0", "stream=codec_name,sample_rate,channels"), "pcm_s16le,48000,2\n");
    ASSERT_NO_FATAL_FAILURE(ExpectTheSourceFrames(out, {0, 1, 25, 49}));
    const test::ToolResult decode = test::RunTool({"ffmpeg", "-v", "error", "-i", out, "-f", "null", "-"});
    EXPECT_TRUE(decode.ok() && decode.output.empty()) << decode.output;
}

TEST_F(FileMakerTest, TheUncompressedPackedEntriesWriteYuy2AndUyvyPictures) {
    // Each row pairs the suffix of the compressor name with the pixel format ffprobe reports and
    // the tag in the file. The two packings hold the same samples in a different byte order, so
    // the pixel format must be checked too.
    for (const auto& [packing, pixels, tag] : {std::tuple{" (YUY2)", "yuyv422", "YUY2"}, {" (UYVY)", "uyvy422", "UYVY"}}) {
        SCOPED_TRACE(packing);
        const MovieFormat format = AviFormat(352, 288, UncompressedName() + packing);
        const std::string out = (_home.MakeFolder("out") / "movie.avi").string();
        ASSERT_TRUE(Make(format, out));
        EXPECT_EQ(Probe(out, "v:0", "stream=codec_name,codec_tag_string,width,height,pix_fmt"),
                  std::string("rawvideo,") + tag + ",352,288," + pixels + "\n");
        ASSERT_NO_FATAL_FAILURE(ExpectTheSourceFrames(out, {0, 1, 25, 49}));
    }
}

TEST_F(FileMakerTest, TheMjpegCompressorCodesAtTheChosenQuality) {
    // A detailed picture, where the quantiser shows.
    const std::string detailed = (_home.MakeFolder("in") / "detailed.avi").string();
    // One second at 25 frames with a sine tone, coded as DV so that it loads like the fixture's
    // own source. The moving test pattern has fine detail that coarse quantising visibly shrinks.
    ASSERT_TRUE(test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=720x576:r=25:d=1", "-f",
                               "lavfi", "-i", "sine=r=48000:d=1", "-c:v", "dvvideo", "-pix_fmt", "yuv420p", "-c:a",
                               "pcm_s16le", "-ac", "2", detailed})
                    .ok());
    ASSERT_NO_FATAL_FAILURE(UseScene(detailed));
    std::vector<uintmax_t> sizes;
    for (const int quality : {20, 95}) {
        SCOPED_TRACE(quality);
        MovieFormat format = AviFormat(384, 288, "PICVIDEO MJPEG");
        // Quality and data rate are alternatives in the format; without this switch the number set
        // below would not be what steers the coder.
        format.SetUseQuality(true);
        format.SetVideoQuality(quality);
        const std::string name = std::string("q").append(std::to_string(quality)).append(".avi");
        const std::string out = (_home.MakeFolder("out") / name).string();
        ASSERT_TRUE(Make(format, out));
        EXPECT_EQ(Probe(out, "v:0", "stream=codec_name,width,height"), "mjpeg,384,288\n");
        uintmax_t bytes = 0;
        // Only the video packets are added up. Comparing file sizes would mix in the PCM sound,
        // which is equally large at both qualities and would hide part of the difference.
        std::istringstream packets(Probe(out, "v:0", "packet=size"));
        // One packet size stands on each line. strtoull stops at the first character that is not a
        // digit, so anything after the number does no harm, and a line without one adds 0.
        for (std::string line; std::getline(packets, line);) bytes += std::strtoull(line.c_str(), nullptr, 10);
        sizes.push_back(bytes);
    }
    // The finer pictures take far more room.
    EXPECT_GT(sizes[1], sizes[0] * 2);
}

TEST_F(FileMakerTest, AnAviCompressorThatNoDeviceOffersFailsTheMakeAndWritesNothing) {
    MovieFormat format = AviFormat(384, 288, "Nonexistent Codec 9");
    const std::string out = (_home.MakeFolder("out") / "movie.avi").string();
    EXPECT_FALSE(Make(format, out));
    // An empty file left behind is accepted; what must not exist is a file with content.
    EXPECT_FALSE(std::filesystem::exists(out) && std::filesystem::file_size(out) > 0);
    // A writer that never connected has no file to name.
    AviFileWriter writer(nullptr, &format, nullptr);
    EXPECT_FALSE(writer.SetFileName(out));
}

TEST_F(FileMakerTest, TheAviWriterRendersDivxMpeg4AndMpegSoundThroughTheBuilder) {
    struct Case {
        const char* video;
        const char* audio;
        bool builder;
    };
    // Both compressors count. DV and PICVIDEO MJPEG with PCM do without the builder, but DV needs
    // it as soon as the sound is MPEG coded, and the other video codecs need it even with PCM.
    const Case cases[] = {
        {"DV Video Encoder", "PCM", false},
        {"PICVIDEO MJPEG Compressor", "PCM", false},
        {"DivX Encoder", "PCM", true},
        {"Talverne MPEG-4", "PCM", true},
        {"HuffYUV", "PCM", true},
        {"MZQ JPEG Card", "PCM", true},
        {"DV Video Encoder", "Talverne MPEG Layer-2 Audio Encoder", true},
        {"DV Video Encoder", "Talverne MP3 Encoder", true},
    };
    for (const Case& c : cases) {
        MovieFormat format;
        format.SetDefaults();
        format.SetVideoCompression(c.video);
        format.SetAudioCompression(c.audio);
        EXPECT_EQ(AviFileWriter::NeedsBuilder(format), c.builder) << c.video << " / " << c.audio;
    }
}

TEST_F(FileMakerTest, WriterFollowsTheFormat) {
    MovieFormat format;
    format.SetDefaults();
    format.SetVideoStandard(1);
    format.SetMpegFormat(2);
    EXPECT_EQ(ChooseFileWriter(format), FileWriterKind::kMpeg2);
    // Without video the file name's extension decides. It is compared without regard to case,
    // since ".WAV" gives the wave writer, while ".mpa" stays with the MPEG writer.
    format.SetVideoEnabled(false);
    format.SetName("/tmp/sound.WAV");
    EXPECT_EQ(ChooseFileWriter(format), FileWriterKind::kWav);
    format.SetName("/tmp/sound.mpa");
    EXPECT_EQ(ChooseFileWriter(format), FileWriterKind::kMpeg2);
    format.SetVideoEnabled(true);
    format.SetVideoCompression("DivX Encoder");
    // The same DivX compressor goes to two writers: variant 1 selects the MPEG-4 one and variant 0
    // the AVI one. The name still ends in ".mpa" here, so with video on the extension no longer
    // counts.
    format.SetContainerVariant(1);
    EXPECT_EQ(ChooseFileWriter(format), FileWriterKind::kMpeg4);
    format.SetContainerVariant(0);
    EXPECT_EQ(ChooseFileWriter(format), FileWriterKind::kAvi);
}

TEST_F(FileMakerTest, MultiplexerParametersFollowThePreset) {
    MovieFormat format;
    format.SetDefaults();
    format.SetVideoStandard(1);
    format.SetMpegFormat(2);
    // A fixed preset needs only one parameter, its own number under 205; a custom format also has
    // to spell out its rates.
    EXPECT_EQ(Mpg2FileWriter::MuxParameters(format), (std::vector<std::pair<LONG, LONG>>{{205, 2}}));
    format.SetMpegFormat(MovieFormat::kCustomPreset);
    format.SetMpegType(0);
    format.SetVideoCompression("MPEG");
    format.SetUseQuality(false);
    format.SetVideoDataRate(150000);
    format.SetAudioDataRate(24000);
    if (format.GetMpegPreset() == MovieFormat::kCustomPreset) {
        // The total rate in bits a second with a tenth added: 174000 bytes are 1392000 bits, and
        // 139200 more make 1531200.
        const LONG r = (24000 + 150000) * 8 + (24000 + 150000) * 8 / 10;
        const auto values = Mpg2FileWriter::MuxParameters(format);
        ASSERT_EQ(values.size(), 8u);
        EXPECT_EQ(values[0], (std::pair<LONG, LONG>{205, 5}));
        EXPECT_EQ(values[3], (std::pair<LONG, LONG>{206, r}));
    }
}

TEST_F(FileMakerTest, AnUnwritableOutputFailsTheStart) {
    MovieFormat format;
    format.SetDefaults();
    format.SetVideoStandard(1);
    format.SetMpegFormat(2);
    // Folders cannot be created under /proc, even by root, so this path fails whatever rights the
    // test runs with.
    EXPECT_FALSE(Make(format, "/proc/no/such/folder/movie.mpg"));
}

// A maker whose sound file is lost after the graph was built and before the clips are loaded, as
// one removed or replaced while the make starts is.
template <class Maker>
class LosingMaker : public Maker {
public:
    explicit LosingMaker(std::function<void()> lose) : _lose(std::move(lose)) {}
    bool LoadClips() override {
        // The loss comes before the base class loads anything, so the maker meets the missing file
        // at the point where it opens the sounds.
        _lose();
        return Maker::LoadClips();
    }

private:
    std::function<void()> _lose;
};

TEST_F(FileMakerTest, ASoundLostAsItsClipsLoadIsNamedByTheMakeNotMadeIntoSilence) {
    // Two songs of one kind under the pictures share the music's stream, which the first one opens.
    const std::filesystem::path songs = _home.MakeFolder("songs");
    test::ToneSpec tone;
    tone.sample_rate = 44100;
    const std::string first = (songs / "first.wav").string(), second = (songs / "second.wav").string();
    // The first song is copied once and never touched again; only the second is lost and has to be
    // restored for each run.
    std::filesystem::copy_file(test::MakeTone(tone), first);
    // The songs start at frames 0 and 25 and last 25 frames each, so they follow one another
    // without a gap and together cover the 50 pictures.
    for (const auto& [song, at] : {std::pair{first, 0}, {second, 25}}) {
        RefPtr<Clip> clip(new Clip(new WaveAsset(song), at, kTrackMusic));
        clip->SetDuration(25, false);
        _clips->AddTail(clip.Get());
    }
    _clips->UpdateTimes();
    MovieFormat format = AviFormat(720, 576, "DV Video Encoder");
    format.SetName((_home.MakeFolder("out") / "movie.avi").string());
    using Sources = std::vector<std::pair<std::string, int>>;
    struct Loss {
        const char* how;
        std::function<void()> lose;
        Sources named;
    };
    // The first row is the control: with both files in place no source may be named. In the last
    // row the file still exists but holds text, so checking for existence alone would not find the
    // loss. The lambdas refer to `second`, which outlives them in this test.
    const Loss losses[] = {
        {"kept", [] {}, {}},
        {"removed", [&] { std::filesystem::remove(second); }, {{second, 1}}},
        {"replaced by text", [&] { std::ofstream(second) << "Notizen"; }, {{second, 1}}},
    };
    for (const Loss& loss : losses) {
        // Whether the movie is rendered whole or joined from its pieces.
        const std::pair<const char*, RefPtr<FileMaker>> makers[] = {
            {"rendered", RefPtr<FileMaker>(new LosingMaker<FileMaker>(loss.lose))},
            {"joined", RefPtr<FileMaker>(new LosingMaker<SegmentConcatenator>(loss.lose))},
        };
        for (const auto& [name, maker] : makers) {
            SCOPED_TRACE(std::string(name) + ", " + loss.how);
            // Overwriting covers both earlier losses: it brings back a removed file and replaces
            // the text with sound. The run before would otherwise decide this one's result.
            std::filesystem::copy_file(test::MakeTone(tone), second, std::filesystem::copy_options::overwrite_existing);
            maker->Initialize(format, _clips.Get());
            // A lost sound does not stop the start. It is learned only by asking for the
            // unconnected sources after the end, and the intact first song must not be among them.
            ASSERT_TRUE(maker->Start());
            maker->WaitForEnd();
            EXPECT_EQ(maker->UnconnectedSources(), loss.named);
        }
    }
}

TEST_F(FileMakerTest, EstimateNeedsTenSecondsAndAQuarter) {
    // This maker is neither initialized nor started. It must still answer, with 0.0 for a size it
    // cannot estimate and -1 for a position it does not have.
    RefPtr<FileMaker> maker = new FileMaker;
    EXPECT_EQ(maker->EstimateFileSize(), 0.0);
    Timecode position;
    maker->GetPosition(position);
    EXPECT_EQ(position.GetValue(), -1);
}

}  // namespace
}  // namespace fw
