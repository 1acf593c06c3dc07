/*
 * Runs the stream analyser over program streams muxed by ffmpeg and over small damaged files, and
 * checks the result code and the fields it fills in. MakeTarget creates the streams on demand in
 * the directory named by HOME, which must be set, and tests share them. AnalyseFile clears the
 * result first, so nothing carries over from an earlier call.
 */
#include "filters/mpegutil/stream_sniffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_tool.h"

namespace fw::mpegutil {
namespace {

std::filesystem::path Home() { return std::filesystem::path(std::getenv("HOME")); }

// A disc-target program stream made by ffmpeg: 3 s of test picture and tone. `mux_rate`, when given,
// replaces the target's own.
std::filesystem::path MakeTarget(const std::string& target, const std::string& mux_rate = {}) {
    const auto path = Home() / (target + mux_rate + ".mpg");
    // An existing file is used as it is, also in later runs. After a change to the arguments
    // below, the old files must be deleted to take effect.
    if (!std::filesystem::exists(path)) {
        std::vector<std::string> args{"ffmpeg", "-v",    "error", "-y", "-f", "lavfi", "-i", "testsrc=size=352x288:rate=25",
                                      "-f",     "lavfi", "-i",    "sine=f=1000", "-t", "3", "-target", "pal-" + target};
        // Goes after the target, whose rate it replaces, and before the output path, since ffmpeg
        // applies options to the file that follows them.
        if (!mux_rate.empty()) args.insert(args.end(), {"-muxrate", mux_rate});
        args.push_back(path.string());
        const auto result = test::RunTool(args);
        if (!result.ok()) throw std::runtime_error(result.output);
    }
    return path;
}

int32_t AnalyseFile(const std::filesystem::path& path, MpegStreamInfo* info) {
    *info = MpegStreamInfo{};
    // `info->path` points into this local string, so it must not be read after the return.
    const std::string name = path.string();
    info->path = name.c_str();
    return Analyse(info);
}

TEST(StreamSniffer, ClassifiesTheDiscTargetsOfAnIndependentMuxer) {
    FW_REQUIRE_FFMPEG();
    struct Case {
        const char* target;
        const char* mux_rate;
        int32_t kind;
        int32_t width, height;
        int32_t sample_rate;
    };
    // The super video CD layout runs at 2788800 bit/s; ffmpeg's target writes another rate unless told.
    for (const Case& c : {Case{"vcd", "", kVideoCd, 352, 288, 44100},
                          Case{"svcd", "2788800", kSuperVideoCd, 480, 576, 44100},
                          Case{"svcd", "", 0, 480, 576, 44100}, Case{"dvd", "", kMpeg2Program, 720, 576, 0}}) {
        // Names the case in each failure message, as all four run through the same checks.
        SCOPED_TRACE(std::string(c.target) + " " + c.mux_rate);
        MpegStreamInfo info;
        ASSERT_EQ(AnalyseFile(MakeTarget(c.target, c.mux_rate), &info), kAnalysed);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        // The DVD target carries AC-3, which is not looked into: no layer II header to report.
        EXPECT_EQ(info.has_audio, c.sample_rate != 0 ? 1 : 0);
        EXPECT_EQ(info.audio_layer, c.sample_rate != 0 ? 2 : 0);  // layer II as coded
        EXPECT_EQ(info.audio_sample_rate, c.sample_rate);
    }
    MpegStreamInfo vcd;
    AnalyseFile(MakeTarget("vcd"), &vcd);
    EXPECT_EQ(vcd.pack_size, kSectorPackSize);
    // In bits per second. The pack header counts units of 50 bytes per second: 3528 x 50 x 8 =
    // 1411200.
    EXPECT_EQ(vcd.mux_rate, 1411200);
    EXPECT_EQ(vcd.audio_bit_rate, 224);
}

TEST(StreamSniffer, ReportsFilesItCannotRead) {
    MpegStreamInfo info;
    EXPECT_EQ(AnalyseFile(Home() / "missing.mpg", &info), kCannotOpen);

    const auto junk = Home() / "junk.mpg";
    std::ofstream(junk, std::ios::binary) << "this is not an MPEG file at all";
    EXPECT_EQ(AnalyseFile(junk, &info), kNoStartCode);

    // A pack header of neither syntax.
    const auto bad = Home() / "bad_pack.mpg";
    // The length is given because the text contains zero bytes and would otherwise end at the
    // first. The 0xC0 after the start code begins with bits 11, where MPEG-2 has 01 and MPEG-1 has
    // 0010.
    std::ofstream(bad, std::ios::binary) << std::string("\x00\x00\x01\xBA\xC0\x00\x00\x00", 8);
    EXPECT_EQ(AnalyseFile(bad, &info), kBadPackHeader);
}

TEST(StreamSniffer, ClassifiesATruncatedFileFromWhatItRead) {
    FW_REQUIRE_FFMPEG();
    const auto whole = MakeTarget("dvd");
    const auto cut = Home() / "cut.mpg";
    std::filesystem::copy_file(whole, cut, std::filesystem::copy_options::overwrite_existing);
    // A copy is cut, so the shared file stays whole. 30000 bytes end inside the fifteenth pack of
    // 2048.
    std::filesystem::resize_file(cut, 30000);
    MpegStreamInfo info;
    EXPECT_EQ(AnalyseFile(cut, &info), kAnalysed);
    EXPECT_EQ(info.kind, kMpeg2Program);
}

}  // namespace
}  // namespace fw::mpegutil
