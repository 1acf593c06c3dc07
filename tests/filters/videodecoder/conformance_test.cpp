// Decoded pictures against ffmpeg's decode of the same ffmpeg-made streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "filters/videodecoder/stream_fixtures.h"

namespace fw::videodecoder::test {
namespace {

// Each table row describes one ffmpeg encoding; the test builds a stream and its reference
// pictures from it, decodes the stream with the engine and compares the results picture by
// picture. Engine output arrives as YUY2 and is turned back into planar form first, which needs
// the row's chroma format and interlacing. The `interlaced` flag must therefore agree with the
// ildct and ilme flags in the encoder arguments, or chroma rows would be matched in the wrong
// order.
struct Case {
    const char* name;
    int width, height;
    const char* encoder_args;
    bool is_422;
    bool interlaced;
};

// A custom pair of matrices, in the encoder's zig-zag order.
#define FW_MATRIX_INTRA                                                                                   \
    "8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40,41," \
    "42,43,44,45,46,47,48,49,50,51,52,53,54,55,56,57,58,59,60,61,62,63,64,65,66,67,68,69,70,71"
// All 64 weights differ, so a matrix loaded in the wrong scan order changes the decoded picture.
#define FW_MATRIX_INTER                                                                                   \
    "16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48," \
    "49,50,51,52,53,54,55,56,57,58,59,60,61,62,63,64,65,66,67,68,69,70,71,72,73,74,75,76,77,78,79"

const Case kCases[] = {
    {"mpeg1", 352, 288, "-c:v mpeg1video -b:v 1500k -bf 2 -g 12", false, false},
    {"mpeg2-interlaced", 720, 576, "-c:v mpeg2video -b:v 6M -bf 2 -g 12 -flags +ildct+ilme -top 1", false, true},
    {"mpeg2-422", 720, 576, "-c:v mpeg2video -b:v 8M -bf 2 -g 12 -flags +ildct+ilme -top 1", true, true},
    {"mpeg2-alternate-scan-intra-vlc", 720, 576,
     "-c:v mpeg2video -b:v 6M -bf 2 -g 12 -flags +ildct+ilme -alternate_scan 1 -intra_vlc 1", false, true},
    {"mpeg2-matrices-dc10", 720, 576,
     "-c:v mpeg2video -b:v 6M -bf 2 -g 12 -dc 2 -intra_matrix " FW_MATRIX_INTRA " -inter_matrix " FW_MATRIX_INTER,
     false, false},
    {"mpeg1-fine-quantiser-escapes", 352, 288, "-c:v mpeg1video -qscale:v 1 -bf 2 -g 12", false, false},
    {"mpeg2-422-fine-quantiser-escapes", 352, 288, "-c:v mpeg2video -qscale:v 1 -bf 2 -g 12 -intra_vlc 1", true,
     false},
    {"mpeg2-progressive-nonlinear-q", 352, 288, "-c:v mpeg2video -b:v 2M -bf 2 -g 12 -non_linear_quant 1 -qmax 28", false,
     false},
};

TEST(Conformance, MatchesFfmpegWithinIdctToleranceOverEveryPicture) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Fixture fixture = MakeFixture(c.name, c.width, c.height, 25, c.encoder_args, c.is_422);
        // Stops here if the reference is short, since an empty one would let the loop below pass
        // without comparing anything.
        ASSERT_EQ(fixture.reference.size(), 25u);
        const EngineRun run = DecodeWithEngine(ReadFile(fixture.stream), c.width, c.height);
        EXPECT_EQ(run.failures, 0);
        ASSERT_EQ(run.frames.size(), fixture.reference.size());
        const size_t luma = static_cast<size_t>(c.width) * c.height;
        double worst = 99;
        for (size_t i = 0; i < run.frames.size(); ++i) {
            const auto planar = PlanarFromYuy2(run.frames[i], c.width, c.height, c.is_422, c.interlaced);
            const auto& expected = fixture.reference[i];
            ASSERT_EQ(planar.size(), expected.size());
            const double luma_psnr = Psnr(planar.data(), expected.data(), luma);
            // Planar chroma follows the luma bytes, so one figure covers Cb and Cr together.
            const double chroma_psnr = Psnr(planar.data() + luma, expected.data() + luma, planar.size() - luma);
            worst = std::min({worst, luma_psnr, chroma_psnr});
            // 45 dB means a mean squared error of about 255 * 255 / 31623 = 2.06, which leaves
            // room for rounding differences between inverse transforms but not for visibly wrong
            // blocks.
            EXPECT_GT(luma_psnr, 45.0) << "picture " << i;
            EXPECT_GT(chroma_psnr, 45.0) << "picture " << i;
        }
        RecordProperty(std::string(c.name) + "_worst_psnr", std::to_string(worst));
        std::printf("%s: worst PSNR %.2f dB\n", c.name, worst);
    }
}

}  // namespace
}  // namespace fw::videodecoder::test
