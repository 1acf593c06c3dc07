#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "decoder_fixture.h"
#include "filters/dv/dv_decoder.h"
#include "filters/dv/dv_frame_layout.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::dv {
namespace {

// Pearson correlation of two pictures of the same size.
double Correlation(const Bytes& a, const Bytes& b) {
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
    ma /= double(a.size()), mb /= double(b.size());
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb), aa += (a[i] - ma) * (a[i] - ma), bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

// The independent decoder's luma, averaged down to the thumbnail's size.
Bytes ReferenceThumbnail(const std::string& name, int height) {
    const auto dv = test::ProcessHome().MakeFolder("dv_" + name) / "frame.dv";
    const auto raw = dv.parent_path() / "thumb.gray";
    const auto made = test::RunTool({"ffmpeg", "-v", "error", "-y", "-i", dv.string(), "-vf",
                                     "scale=90:" + std::to_string(height) + ":flags=area", "-pix_fmt", "gray", "-f",
                                     "rawvideo", raw.string()});
    EXPECT_TRUE(made.ok()) << made.output;
    return ReadAll(raw);
}

// A thumbnail comes from the frame's own channels, whatever is left in the control record's value
// word (it is also the word every set writes): the left half white, the right half black, and
// 4:1:1 frames of both line systems read as 25 Mb/s even with the 50 Mb/s flag up.
TEST(DvDecoderEighth, HalvesStayFlatWhateverTheFiftyMegabitFlag) {
    FW_REQUIRE_FFMPEG();
    struct Case { const char* name; const char* size; const char* rate; const char* pix_fmt; int code, height; };
    const Case cases[] = {
        {"halves_ntsc411", "720x480", "30000/1001", "yuv411p", kNtscEighth, 60},
        {"halves_pal411", "720x576", "25", "yuv411p", kPalEighth, 72},
        {"halves_pal420", "720x576", "25", "yuv420p", kPalEighth, 72},
        {"halves_ntsc50", "720x480", "30000/1001", "yuv422p", kNtscEighth, 60},
        {"halves_pal50", "720x576", "25", "yuv422p", kPalEighth, 72},
    };
    for (const Case& c : cases) {
        const std::string source = std::string("color=c=black:s=") + c.size + ":r=" + c.rate +
                                   ",drawbox=x=0:y=0:w=360:h=ih:c=white:t=fill";
        const Clip clip = MakeClip(c.name, source, {"-c:v", "dvvideo", "-pix_fmt", c.pix_fmt}, "gray");
        const Bytes reference = ReferenceThumbnail(c.name, c.height);
        ASSERT_EQ(reference.size(), size_t(90 * c.height)) << c.name;
        const bool fifty = std::string(c.pix_fmt) == "yuv422p";
        for (const int value : {0, 1}) {
            // A 50 Mb/s frame is only whole when the caller says so.
            if (fifty && value == 0) continue;
            SCOPED_TRACE(std::string(c.name) + " value " + std::to_string(value));
            Decoder decoder(clip.dv, c.code);
            ASSERT_EQ(decoder.open_result, 0);
            ASSERT_EQ(decoder.Set(DVC_PARAM_PACKING, 1), 0);
            decoder.record.value = uint16_t(value);
            Bytes picture;
            ASSERT_EQ(decoder.Decode(clip.dv, picture), 1);
            ASSERT_EQ(picture.size(), size_t(90 * c.height * 2));
            Bytes luma(size_t(90 * c.height));
            for (size_t i = 0; i < luma.size(); ++i) luma[i] = picture[2 * i];
            EXPECT_GT(Correlation(luma, reference), 0.99);
            for (int y = 0; y < c.height; ++y) {
                const auto row = luma.begin() + y * 90;
                const auto [white_low, white_high] = std::minmax_element(row, row + 45);
                const auto [black_low, black_high] = std::minmax_element(row + 45, row + 90);
                ASSERT_LE(*white_high - *white_low, 1) << "line " << y;
                ASSERT_LE(*black_high - *black_low, 1) << "line " << y;
                ASSERT_GT(*white_low, 200) << "line " << y;
                ASSERT_LT(*black_high, 40) << "line " << y;
            }
        }
    }
}

}  // namespace
}  // namespace fw::dv
