// Colour bars converted by the library between every pair that the tests can make with ffmpeg,
// judged against ffmpeg's own BT.601 limited-range conversion of the same picture.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "components/colour/colour.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::colour {
namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 480;

struct Layout {
    const char* name;
    const char* pix_fmt;  // ffmpeg's name
    int32_t code;
    int32_t order;
    int bytes_per_pixel_x2;  // bytes of a line per two pixels (luma only for planar)
};

const Layout kLayouts[] = {
    {"YUY2", "yuyv422", kFormat422, kOrderLumaFirst, 4},
    {"UYVY", "uyvy422", kFormat422, kOrderChromaFirst, 4},
    {"I420", "yuv420p", kFormatPlanar420, kOrderPlanar, 2},
    {"P422", "yuv422p", kFormat422, kOrderPlanar, 2},
    {"P411", "yuv411p", kFormatPlanar411, kOrderPlanar, 2},
    {"RGB24", "bgr24", kFormatRgb24, kOrderLumaFirst, 6},
    {"RGB32", "bgra", kFormatRgb32, kOrderLumaFirst, 8},
};

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    return fw::test::ReadFileData(path);
}

class ColourBars : public ::testing::Test {
protected:
    static std::filesystem::path Folder() {
        static const std::filesystem::path folder = test::ProcessHome().MakeFolder("bars");
        return folder;
    }

    // The bars in a layout, as ffmpeg makes them from one packed 4:2:2 picture (top-down).
    static const std::vector<uint8_t>& Reference(const Layout& layout) {
        static std::map<std::string, std::vector<uint8_t>> cache;
        auto found = cache.find(layout.name);
        if (found != cache.end())
            return found->second;
        const auto base = Folder() / "bars.yuy2";
        if (!std::filesystem::exists(base)) {
            auto made =
                test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "smptebars=size=720x480",
                               "-frames:v", "1", "-pix_fmt", "yuyv422", "-f", "rawvideo", base.string()});
            EXPECT_TRUE(made.ok()) << made.output;
        }
        const auto out = Folder() / (std::string(layout.name) + ".raw");
        auto converted = test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt",
                                        "yuyv422", "-s", "720x480", "-i", base.string(), "-pix_fmt",
                                        layout.pix_fmt, "-f", "rawvideo", out.string()});
        EXPECT_TRUE(converted.ok()) << converted.output;
        return cache[layout.name] = ReadAll(out);
    }
};

bool IsRgb(const Layout& l) {
    return IsRgbFormat(l.code);
}
int Stride(const Layout& l) {
    return kWidth * l.bytes_per_pixel_x2 / 2;
}

// RGB bitmaps lie bottom-up: the buffer holds the bottom line first.
std::vector<uint8_t> FlipRows(const std::vector<uint8_t>& image, int stride, int rows) {
    std::vector<uint8_t> flipped(image.size());
    for (int y = 0; y < rows; ++y) {
        std::copy_n(image.begin() + ptrdiff_t(y) * stride, stride,
                    flipped.begin() + ptrdiff_t(rows - 1 - y) * stride);
    }
    return flipped;
}

FrameDescriptor Describe(const Layout& l, uint8_t* data) {
    FrameDescriptor d;
    d.width = kWidth;
    d.height = IsRgb(l) ? -kHeight : kHeight;
    d.stride = Stride(l);
    d.plane0 = data;
    d.formatCode = l.code;
    d.componentOrder = l.order;
    d.interlaceCode = kInterlaceProgressive;
    return d;
}

TEST_F(ColourBars, EveryOfferedPairMatchesFfmpegRightWayUp) {
    FW_REQUIRE_FFMPEG();
    int pairs = 0;
    for (const Layout& from : kLayouts) {
        for (const Layout& to : kLayouts) {
            if (!ConvertsPair(from.code, from.order, to.code, to.order))
                continue;
            ++pairs;
            // An alpha other than 255 takes the general path where a faster one exists.
            for (const int alpha : {255, 128}) {
                if (alpha != 255 && to.code != kFormatRgb32)
                    continue;
                SCOPED_TRACE(std::string(from.name) + " to " + to.name + ", alpha " + std::to_string(alpha));
                std::vector<uint8_t> source = Reference(from);
                const std::vector<uint8_t>& expected = Reference(to);
                ASSERT_FALSE(source.empty());
                ASSERT_FALSE(expected.empty());
                if (IsRgb(from))
                    source = FlipRows(source, Stride(from), kHeight);
                std::vector<uint8_t> target(expected.size(), 0x5A);
                const FrameDescriptor in = Describe(from, source.data());
                FrameDescriptor out = Describe(to, target.data());
                if (to.code == kFormatRgb32)
                    SetAlphaFill(&out, uint8_t(alpha));
                ASSERT_EQ(Huewright(&in, &out, 63 * 158), S_OK);
                if (IsRgb(to))
                    target = FlipRows(target, Stride(to), kHeight);

                size_t close = 0;
                size_t compared = 0;
                for (size_t i = 0; i < target.size(); ++i) {
                    if (to.code == kFormatRgb32 && i % 4 == 3) {
                        ASSERT_EQ(target[i], alpha) << "alpha at byte " << i;
                        continue;
                    }
                    ++compared;
                    if (std::abs(int(target[i]) - int(expected[i])) <= 3)
                        ++close;
                }
                // Quarter-width chroma is replicated here and interpolated by ffmpeg, which differs only
                // in the few pixels around each bar edge.
                const double wanted = from.code == kFormatPlanar411 ? 0.95 : 0.97;
                EXPECT_GE(double(close) / double(compared), wanted)
                    << close << " of " << compared << " within 3";
            }
        }
    }
    EXPECT_EQ(pairs, 45);  // seven layouts each way, less the pairs the table leaves out
}

TEST_F(ColourBars, RgbTopLineComesOutOnTop) {
    FW_REQUIRE_FFMPEG();
    // The bars' top holds colour, the bottom rows black and white blocks: the first buffer line of a
    // bottom-up RGB target must be the picture's last line.
    std::vector<uint8_t> source = Reference(kLayouts[0]);
    const Layout& rgb24 = kLayouts[5];
    std::vector<uint8_t> target(size_t(Stride(rgb24)) * kHeight);
    const FrameDescriptor in = Describe(kLayouts[0], source.data());
    FrameDescriptor out = Describe(rgb24, target.data());
    ASSERT_EQ(Huewright(&in, &out, 0), S_OK);
    const std::vector<uint8_t>& expected = Reference(rgb24);
    const int stride = Stride(rgb24);
    for (int x = 0; x < stride; x += 3 * 90) {
        EXPECT_NEAR(target[size_t(x)], expected[size_t(kHeight - 1) * stride + x], 3);
        EXPECT_NEAR(target[size_t(kHeight - 1) * stride + x], expected[size_t(x)], 3);
    }
}

TEST_F(ColourBars, AlphaLayoutKeepsThePicture) {
    FW_REQUIRE_FFMPEG();
    // Packed 4:2:2 through YUVA (both byte orders) and back is exact: the chroma pairs come back
    // as they were.
    std::vector<uint8_t> source = Reference(kLayouts[0]);
    for (const int32_t order : {kOrderLumaFirst, kOrderChromaFirst}) {
        std::vector<uint8_t> yuva(size_t(kWidth) * kHeight * 4);
        std::vector<uint8_t> back(source.size());
        const FrameDescriptor in = Describe(kLayouts[0], source.data());
        FrameDescriptor mid = Describe(kLayouts[0], yuva.data());
        mid.formatCode = kFormatPacked444Alpha;
        mid.componentOrder = order;
        mid.stride = kWidth * 4;
        SetAlphaFill(&mid, 77);
        ASSERT_EQ(Huewright(&in, &mid, 0), S_OK);
        EXPECT_EQ(yuva[3], 77);
        EXPECT_EQ(yuva[order == kOrderLumaFirst ? 0 : 1], source[0]);
        mid.plane2 = nullptr;
        const FrameDescriptor out = Describe(kLayouts[0], back.data());
        ASSERT_EQ(Huewright(&mid, &out, 0), S_OK);
        EXPECT_EQ(back, source);
    }
}

}  // namespace
}  // namespace fw::colour
