/*
 * Puts the still-menu encoder's MPEG-2 output before outside judges: ffprobe and ffmpeg for format
 * and picture, dvdauthor for acceptance on a disc, and a buffer walker for the bit rate.
 * MakeSource draws a picture with ffmpeg, returns it as the encoder's input and leaves the same
 * bytes in source.rgb. ToYuv turns that file into the reference and the encoded stream into
 * frames, and Psnr compares the two. The helpers write to fixed file names, so a result has to be
 * read before the next call replaces it. The last test sends requests that must be refused with a
 * telling message and no output.
 */
#include "disc/author/menu/still_menu_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "support/psnr.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/test_home.h"
#include "support/vbv_checker.h"

namespace fw::discmenu {
namespace {

using test::RunTool;

// A busy picture of ffmpeg's own test pattern, with text, gradients and sharp edges, as raw RGB;
// `filter` may add to it. An interlaced one weaves two moving pictures of half the height.
StillPicture MakeSource(int height, const std::filesystem::path& folder, const std::string& filter = "null",
                        bool interlaced = false) {
    // The raw picture stays on disk after the call, because the tests hand this same file to ToYuv
    // for the reference.
    const auto path = folder / "source.rgb";
    // The tinterlace merge weaves two input frames into one of double height, so 480 lines are
    // drawn as two frames of 240. In that case `filter` is not applied.
    const int drawn = interlaced ? height / 2 : height;
    const auto made = RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc2=size=720x" + std::to_string(drawn) + ":rate=25", "-vf",
                               interlaced ? "tinterlace=mode=merge" : filter, "-frames:v", "1", "-pix_fmt",
                               "rgb24", "-f", "rawvideo", path.string()});
    // EXPECT and not ASSERT: gtest's fatal checks return without a value, which a function
    // returning a picture cannot do.
    EXPECT_TRUE(made.ok()) << made.output;
    const std::string bytes = test::ReadFileBytes(path);
    StillPicture picture;
    picture.width = 720;
    picture.height = height;
    // Three bytes a pixel without row padding: 720 x 576 gives 1,244,160 bytes.
    picture.rgb.assign(bytes.begin(), bytes.end());
    return picture;
}

// ffmpeg's 4:2:0 reading of a raw RGB picture, or of every frame of a stream.
std::string ToYuv(const std::vector<std::string>& input) {
    std::vector<std::string> argv = {"ffmpeg", "-v", "error"};
    argv.insert(argv.end(), input.begin(), input.end());
    // One output name serves each call; the bytes are returned, so the next call may overwrite the
    // file.
    const auto out = std::filesystem::path(test::ProcessHome().Root()) / "decoded.yuv";
    argv.insert(argv.end(), {"-pix_fmt", "yuv420p", "-f", "rawvideo", "-y", out.string()});
    const auto result = RunTool(argv);
    // With "-v error" ffmpeg stays silent unless something is wrong, so an empty output means that
    // it decoded the stream without a complaint, which the exit status alone would not show.
    EXPECT_TRUE(result.ok() && result.output.empty()) << result.output;
    return test::ReadFileBytes(out);
}

// Compares `size` bytes of `a` from `a_at` with the start of `b`. Nothing is checked here, so
// callers first assert that the decoded data holds as many whole frames as they will index.
double Psnr(const std::string& a, size_t a_at, const std::string& b, size_t size) {
    return test::Psnr(reinterpret_cast<const uint8_t*>(a.data() + a_at), reinterpret_cast<const uint8_t*>(b.data()), size);
}

// Encodes four menus, reads their headers with ffprobe and then measures each decoded frame
// against the source.
TEST(StillMenuEncoder, DecodesInFfmpegAsTheMenuItWasAskedFor) {
    FW_REQUIRE_FFMPEG();
    struct Case {
        const char* name;
        VideoStandard standard;
        DisplayAspect aspect;
        int64_t frames;
        const char* rate;
        const char* display_aspect;
        bool interlaced = false;
    };
    // The frame counts decide how the groups of pictures end. With the 15 pictures a group that
    // the buffer test counts on for PAL, 37 frames fall into 15 + 15 + 7, and a single frame
    // leaves an intra picture with nothing after it.
    const Case cases[] = {
        {"PAL 4:3, three GOPs the last one short", VideoStandard::kPal, DisplayAspect::k4x3, 37, "25/1",
         "4:3"},
        {"NTSC 16:9, two GOPs", VideoStandard::kNtsc, DisplayAspect::k16x9, 36, "30000/1001", "16:9"},
        {"PAL 16:9, one frame", VideoStandard::kPal, DisplayAspect::k16x9, 1, "25/1", "16:9"},
        {"NTSC 4:3, an interlaced frame", VideoStandard::kNtsc, DisplayAspect::k4x3, 5, "30000/1001", "4:3",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is named after the frame count (still37, still36, still1, still5), so the
        // counts have to stay distinct for each case to keep its own files.
        const auto folder = test::ProcessHome().MakeFolder(std::string("still") + std::to_string(c.frames));
        const int height = FrameHeight(c.standard);
        const StillPicture source = MakeSource(height, folder, "null", c.interlaced);
        StillMenuSettings settings;
        settings.standard = c.standard;
        settings.aspect = c.aspect;
        settings.frames = c.frames;
        const auto path = folder / "menu.m2v";
        std::string error;
        ASSERT_TRUE(WriteStillMenu(source, settings, path.string(), &error)) << error;

        // An elementary stream states no total, so -count_frames makes ffprobe read through the
        // stream and report the number as nb_read_frames.
        const auto probe =
            RunTool({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                     "stream=codec_name,profile,width,height,r_frame_rate,display_aspect_ratio,"
                     "nb_read_frames",
                     "-of", "default=nw=1", path.string()});
        ASSERT_TRUE(probe.ok()) << probe.output;
        EXPECT_NE(probe.output.find("codec_name=mpeg2video"), std::string::npos) << probe.output;
        EXPECT_NE(probe.output.find("profile=Main"), std::string::npos) << probe.output;
        // Width and height are sought as one string, which relies on ffprobe printing them on
        // neighbouring lines.
        EXPECT_NE(probe.output.find("width=720\nheight=" + std::to_string(height)), std::string::npos)
            << probe.output;
        EXPECT_NE(probe.output.find(std::string("r_frame_rate=") + c.rate), std::string::npos)
            << probe.output;
        EXPECT_NE(probe.output.find(std::string("display_aspect_ratio=") + c.display_aspect),
                  std::string::npos)
            << probe.output;
        EXPECT_NE(probe.output.find("nb_read_frames=" + std::to_string(c.frames)), std::string::npos)
            << probe.output;

        // The reference goes through the same 4:2:0 conversion as the decoded stream, so the
        // colour detail lost by halving the chroma is not held against the encoder.
        const std::string expected =
            ToYuv({"-f", "rawvideo", "-pix_fmt", "rgb24", "-s", "720x" + std::to_string(height), "-i",
                   (folder / "source.rgb").string()});
        const std::string decoded = ToYuv({"-i", path.string()});
        // A 4:2:0 frame takes one and a half bytes a pixel: 622,080 bytes for 576 lines, 518,400
        // for 480.
        const size_t frame = expected.size();
        // Fatal, because the loop below reads at f * frame and would run past the end of a shorter
        // result.
        ASSERT_EQ(decoded.size(), frame * c.frames);
        // A still menu repeats one picture, so each frame is held to the same reference, the
        // predicted ones included.
        for (int64_t f = 0; f < c.frames; ++f) {
            EXPECT_GE(Psnr(decoded, f * frame, expected, frame), 38.0) << "frame " << f;
        }
        std::cout << c.name << ": " << std::filesystem::file_size(path) << " bytes, first frame "
                  << Psnr(decoded, 0, expected, frame) << " dB, last "
                  << Psnr(decoded, (c.frames - 1) * frame, expected, frame) << " dB\n";
    }
}

// A second judge of the stream's disc layout: an authoring tool takes it, in a program stream, as a
// title without a word of warning.
TEST(StillMenuEncoder, AnAuthoringToolTakesItWithoutAWarning) {
    FW_REQUIRE_FFMPEG();
    if (!test::HaveTool("dvdauthor"))
        GTEST_SKIP() << "dvdauthor is absent";
    for (const VideoStandard standard : {VideoStandard::kPal, VideoStandard::kNtsc}) {
        const int height = FrameHeight(standard);
        SCOPED_TRACE(height);
        const auto folder = test::ProcessHome().MakeFolder("authored" + std::to_string(height));
        StillMenuSettings settings;
        settings.standard = standard;
        // Each standard gets the other aspect, so two runs cover both values of each setting.
        settings.aspect = standard == VideoStandard::kPal ? DisplayAspect::k4x3 : DisplayAspect::k16x9;
        settings.frames = 40;
        std::string error;
        ASSERT_TRUE(
            WriteStillMenu(MakeSource(height, folder), settings, (folder / "menu.m2v").string(), &error))
            << error;
        // "-c copy" only wraps the stream; encoding it again would have dvdauthor judge ffmpeg's
        // video and not this encoder's.
        const auto muxed = RunTool({"ffmpeg", "-v", "error", "-i", (folder / "menu.m2v").string(), "-c",
                                    "copy", "-f", "dvd", (folder / "menu.mpg").string()});
        ASSERT_TRUE(muxed.ok()) << muxed.output;
        const auto authored =
            RunTool({"dvdauthor", "-o", (folder / "disc").string(), "-t", (folder / "menu.mpg").string()});
        ASSERT_TRUE(authored.ok()) << authored.output;
        // The tool can succeed and still print warnings, so its text is searched as well as its
        // status.
        EXPECT_EQ(authored.output.find("WARN"), std::string::npos) << authored.output;
        EXPECT_EQ(authored.output.find("ERR"), std::string::npos) << authored.output;
        // Shows that the tool's messages were captured, since an empty output would also pass the
        // two searches above.
        EXPECT_NE(authored.output.find("Processing"), std::string::npos) << authored.output;
    }
}

// Detail the intra picture cannot hold at the rate: it fits the decoder's buffer all the same, and
// the predicted pictures after it refine it (at a low rate partly by intra macroblocks of their own)
// and never spoil it.
TEST(StillMenuEncoder, APictureFullOfDetailStaysWithinTheDecodersBuffer) {
    FW_REQUIRE_FFMPEG();
    const auto folder = test::ProcessHome().MakeFolder("noisy");
    // Strong uniform noise over the pattern leaves hardly any smooth area that would compress
    // well.
    const StillPicture source = MakeSource(576, folder, "noise=alls=80:allf=u");
    const std::string expected = ToYuv(
        {"-f", "rawvideo", "-pix_fmt", "rgb24", "-s", "720x576", "-i", (folder / "source.rgb").string()});
    const size_t frame = expected.size();
    // At 25 frames a second these rates allow on average 320,000 and 16,000 bits a frame.
    for (const uint32_t rate : {8000000u, 400000u}) {
        SCOPED_TRACE(rate);
        // Standard and aspect keep their defaults, which have to accept the 576-line source.
        StillMenuSettings settings;
        settings.frames = 30;
        settings.bit_rate = rate;
        std::vector<uint8_t> stream;
        std::string error;
        ASSERT_TRUE(EncodeStillMenu(source, settings, &stream, &error)) << error;
        const test::VbvWalk walk = test::WalkVbv(stream);
        ASSERT_TRUE(walk.parsed);
        EXPECT_EQ(walk.bit_rate, rate);
        // MPEG-2 states the buffer size in units of 16,384 bits; 112 of them are 1,835,008 bits,
        // the limit of Main Profile at Main Level.
        EXPECT_EQ(walk.buffer_bits, 112 * 16384);
        EXPECT_EQ(walk.pictures, 30);
        EXPECT_EQ(walk.underflows, 0) << walk.Describe();

        const auto path = folder / "noisy.m2v";
        // The temporary stream closes at the end of the statement, so the data is on disk before
        // ffmpeg opens the file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
        const std::string decoded = ToYuv({"-i", path.string()});
        ASSERT_EQ(decoded.size(), frame * 30);
        double previous = 0;
        for (int f = 0; f < 30; ++f) {
            const double psnr = Psnr(decoded, f * frame, expected, frame);
            // Frames 0 and 15 open a group with a new intra picture, which may look worse than the
            // refined frame before it. Within a group the quality must not drop.
            if (f % 15 != 0) {
                EXPECT_GE(psnr, previous) << "frame " << f;
            }
            previous = psnr;
        }
        // Frame 14 is the last of the first group and so carries all of its refinement.
        const double first = Psnr(decoded, 0, expected, frame),
                     refined = Psnr(decoded, 14 * frame, expected, frame);
        // A gain of more than half a decibel is asked at the high rate alone; at 400,000 the check
        // that no frame gets worse has to do.
        if (rate == 8000000u) {
            EXPECT_GT(refined, first + 0.5);
        }
        std::cout << walk.Describe() << "\n" << first << " dB refined to " << refined << " dB\n";
    }
}

// Each request differs from a valid one in a single point, and the message must name that point.
TEST(StillMenuEncoder, RefusesWhatTheDiscCannotCarry) {
    StillPicture pal;
    pal.width = 720;
    pal.height = 576;
    pal.rgb.assign(720 * 576 * 3, 90);
    struct Case {
        const char* name;
        VideoStandard standard;
        int64_t frames;
        uint32_t bit_rate;
        const char* words;
    };
    // The rate case sits one bit per second above the limit of 9,800,000, so it pins the exact
    // edge.
    const Case cases[] = {
        {"a PAL picture for NTSC", VideoStandard::kNtsc, 10, 8000000, "720 x 480"},
        {"no frames", VideoStandard::kPal, 0, 8000000, "at least one frame"},
        {"a rate above the disc's", VideoStandard::kPal, 10, 9800001, "9,800,000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StillMenuSettings settings;
        settings.standard = c.standard;
        settings.frames = c.frames;
        settings.bit_rate = c.bit_rate;
        std::vector<uint8_t> stream;
        std::string error;
        EXPECT_FALSE(EncodeStillMenu(pal, settings, &stream, &error));
        EXPECT_NE(error.find(c.words), std::string::npos) << error;
        // A refused request must leave the caller's vector empty, not half filled.
        EXPECT_TRUE(stream.empty());
    }
    StillPicture short_rows = pal;
    // The stated size stays 720 x 576 while the data shrinks to 100 bytes, so the encoder has to
    // compare the two before it reads pixels.
    short_rows.rgb.resize(100);
    std::string error;
    const auto path = test::ProcessHome().Root() / "refused.m2v";
    EXPECT_FALSE(WriteStillMenu(short_rows, StillMenuSettings{VideoStandard::kPal, DisplayAspect::k4x3, 5},
                                path.string(), &error));
    EXPECT_NE(error.find("bytes instead of"), std::string::npos) << error;
    // Refusal must not leave even an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(path));
    // A folder that is not there: the write fails by the file's name.
    const auto nowhere = test::ProcessHome().Root() / "missing" / "menu.m2v";
    // The picture and settings are valid here, which leaves the path as the one cause of failure.
    EXPECT_FALSE(WriteStillMenu(pal, StillMenuSettings{VideoStandard::kPal, DisplayAspect::k4x3, 5},
                                nowhere.string(), &error));
    EXPECT_NE(error.find(nowhere.string()), std::string::npos) << error;
}

}  // namespace
}  // namespace fw::discmenu
