// The scaler library judged on frames whose two fields differ, on combed and striped pictures, and
// against ffmpeg's scaler.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "components/scaler/scaler.h"
#include "support/file_bytes.h"
#include "support/psnr.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::scaler {
namespace {

// Ties one scaler to one scope: created with the struct and closed in the destructor, so a failed
// ASSERT, which returns from the test at once, still closes it. A copy would close the same handle
// twice, so keep it uncopied.
struct Handle {
    ScalerHandle h = GridmoldCreate();
    ~Handle() { GridmoldClose(h); }
};

// Builds a descriptor that only points at the caller's bytes. The vector behind data must
// therefore outlive it and must not be resized in between. Lines are packed without padding at two
// bytes per pixel, so 720 pixels give a stride of 1440.
FrameDescriptor Yuy2(int w, int h, uint8_t* data, int32_t interlace) {
    FrameDescriptor d;
    d.width = w;
    d.height = h;
    d.stride = w * 2;
    d.plane0 = data;
    d.formatCode = kFormat422;
    d.componentOrder = kOrderLumaFirst;
    d.interlaceCode = interlace;
    return d;
}

// A YUY2 picture whose top field has luma `top` and bottom field luma `bottom`.
std::vector<uint8_t> TwoFields(int w, int h, uint8_t top, uint8_t bottom) {
    // The cast widens the product before it is multiplied. Even bytes of a line are luma and odd
    // ones chroma, and chroma stays at the neutral 128, so only luma tells the fields apart.
    std::vector<uint8_t> f(size_t(w) * 2 * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 2; ++x)
            f[size_t(y) * w * 2 + x] = (x % 2 == 0) ? (y % 2 == 0 ? top : bottom) : 128;
    return f;
}

using fw::test::Psnr;

// The fields hold 200 and 50, so any mixing of neighbouring lines would give a value in between.
// Exact equality on each output line thus proves that even lines came from even lines only,
// although 576 lines shrink to 360.
TEST(Scaler, KeepsTheFieldsOfAnInterlacedFrameApartAtEveryQuality) {
    for (const int quality : {0, 1580, 4740, 9954}) {
        SCOPED_TRACE(quality);
        Handle s;
        auto in = TwoFields(720, 576, 200, 50);
        std::vector<uint8_t> out(size_t(480) * 2 * 360, 0);
        const auto i = Yuy2(720, 576, in.data(), kInterlaceTopFirst);
        const auto o = Yuy2(480, 360, out.data(), kInterlaceTopFirst);
        ASSERT_EQ(GridmoldInit(s.h, &i, &o, quality, 0), S_OK);
        ASSERT_EQ(GridmoldDo(s.h, &i, &o), S_OK);
        // Byte 100 is even and so a luma byte, that of pixel 50. An output line has 480 * 2 = 960
        // bytes.
        for (int y = 0; y < 360; ++y)
            ASSERT_EQ(out[size_t(y) * 960 + 100], y % 2 == 0 ? 200 : 50) << "line " << y;
    }
}

// The same two-valued picture, now marked progressive on both sides, must be blended: halving 576
// lines to 288 lays each output line over one line of 200 and one of 50, whose mean is 125. A
// scaler that kept fields apart would give 200 or 50 here.
TEST(Scaler, ProgressiveFramesAreScaledAsOnePicture) {
    Handle s;
    auto in = TwoFields(720, 576, 200, 50);
    std::vector<uint8_t> out(size_t(720) * 2 * 288);
    const auto i = Yuy2(720, 576, in.data(), kInterlaceProgressive);
    const auto o = Yuy2(720, 288, out.data(), kInterlaceProgressive);
    ASSERT_EQ(GridmoldInit(s.h, &i, &o, 9954, 0), S_OK);
    ASSERT_EQ(GridmoldDo(s.h, &i, &o), S_OK);
    EXPECT_NEAR(out[size_t(100) * 1440 + 200], 125, 2);
}

// Input and output share one buffer and one size, and only the interlace code differs. That
// difference alone asks for deinterlacing in place.
TEST(Scaler, DeinterlacingRemovesACombAndKeepsStillDetail) {
    Handle s;
    constexpr int w = 64, h = 64;
    // Left half: a comb (the object moved between fields); right half: a smooth vertical ramp.
    std::vector<uint8_t> f(size_t(w) * 2 * h);
    // Here x counts bytes, not pixels: a line has 128 of them, so x < w is the left 32 pixels. The
    // ramp ends at 30 + 3 * 63 = 219 and never wraps a byte.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 2; ++x)
            f[size_t(y) * w * 2 + x] = x % 2 ? 128 : (x < w ? (y % 2 ? 40 : 210) : uint8_t(30 + 3 * y));
    // The call overwrites f, so the ramp can only be compared with a copy taken before it.
    const auto original = f;
    const auto i = Yuy2(w, h, f.data(), kInterlaceUnspecified);
    const auto o = Yuy2(w, h, f.data(), kInterlaceProgressive);
    ASSERT_EQ(GridmoldInit(s.h, &i, &o, 30 * 158, 0), S_OK);
    ASSERT_EQ(GridmoldDo(s.h, &i, &o), S_OK);
    // Visits the odd lines from 1 to 61. Each has an even line on both sides, so the last line,
    // 63, which has no line below it, is left out.
    for (int y = 1; y < h - 1; y += 2) {
        EXPECT_EQ(f[size_t(y) * w * 2 + 10], 210) << y;         // the odd line follows its field
        EXPECT_EQ(f[size_t(y - 1) * w * 2 + 10], 210) << y;     // the kept field is untouched
        EXPECT_EQ(f[size_t(y) * w * 2 + w + 10], original[size_t(y) * w * 2 + w + 10]) << y;
    }
}

TEST(Scaler, BottomFirstFramesKeepTheBottomField) {
    Handle s;
    auto f = TwoFields(64, 64, 210, 40);
    const auto i = Yuy2(64, 64, f.data(), kInterlaceBottomFirst);
    const auto o = Yuy2(64, 64, f.data(), kInterlaceProgressive);
    ASSERT_EQ(GridmoldInit(s.h, &i, &o, 30 * 158, 0), S_OK);
    ASSERT_EQ(GridmoldDo(s.h, &i, &o), S_OK);
    EXPECT_EQ(f[size_t(10) * 128], 40);
    EXPECT_EQ(f[size_t(11) * 128], 40);
}

// Progressive input with an interlaced output of the same size selects the vertical low-pass,
// again in place.
TEST(Scaler, SofteningSpreadsAOneLineStripe) {
    Handle s;
    std::vector<uint8_t> f(size_t(64) * 2 * 32, 16);
    for (int x = 0; x < 128; x += 2)
        f[size_t(15) * 128 + x] = 235;
    const auto i = Yuy2(64, 32, f.data(), kInterlaceProgressive);
    const auto o = Yuy2(64, 32, f.data(), kInterlaceTopFirst);
    // The quality is 4740 / 4 + 7500 = 8685. By the formula of the next test the weight is 64 +
    // 1185 * 192 / 2500 = 155 of 256. The stripe falls from 235 to 169 and its neighbours rise
    // from 16 to 49, which the bounds of 200 and 40 leave room for.
    ASSERT_EQ(GridmoldInit(s.h, &i, &o, 30 * 158 / 4 + 7500, 0), S_OK);
    ASSERT_EQ(GridmoldDo(s.h, &i, &o), S_OK);
    EXPECT_LT(f[size_t(15) * 128 + 20], 200);
    EXPECT_GT(f[size_t(14) * 128 + 20], 40);
    EXPECT_GT(f[size_t(16) * 128 + 20], 40);
    EXPECT_EQ(f[size_t(5) * 128 + 20], 16);
}

// The low-pass is exact: on noise, each byte is its line mixed with [1 2 1] of the original lines
// by the quality's share (a quarter at 7500 and below, all of it at 10000), rounded down.
TEST(Scaler, SofteningMixesTheFilteredLineByTheQualitysShare) {
    // A line is 90 bytes, no multiple of 4, 8 or 16, so code that works in such blocks has a
    // remainder to get right at the end of each line.
    const int w = 45, h = 9;
    std::vector<uint8_t> original(size_t(w) * 2 * h);
    // A linear congruential generator with a fixed seed gives the same noise on every run. The
    // unsigned arithmetic wraps by definition, and the shift takes higher bits because the low
    // ones repeat after a short period.
    uint32_t seed = 1;
    for (auto& b : original)
        b = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
    for (const int quality : {5000, 8750, 10000}) {
        Handle s;
        // Each quality starts from a fresh copy, since the filter writes over its input.
        std::vector<uint8_t> f = original;
        const auto i = Yuy2(w, h, f.data(), kInterlaceProgressive);
        const auto o = Yuy2(w, h, f.data(), kInterlaceTopFirst);
        ASSERT_EQ(GridmoldInit(s.h, &i, &o, quality, 0), S_OK);
        ASSERT_EQ(GridmoldDo(s.h, &i, &o), S_OK);
        // The weight is in 256ths. Quality 5000 clamps to 0 and gives 64, a quarter; 8750 gives 64
        // + 1250 * 192 / 2500 = 160; 10000 gives 256, the filtered line alone.
        const int weight = 64 + std::clamp(quality - 7500, 0, 2500) * 192 / 2500;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 2; ++x) {
                const auto at = [&](int line) { return int(original[size_t(std::clamp(line, 0, h - 1)) * w * 2 + x]); };
                const int filtered = (at(y - 1) + 2 * at(y) + at(y + 1) + 2) >> 2;
                // The right shift rounds towards minus infinity. A difference of -1 at weight 64
                // gives -64 >> 8 = -1, where a division by 256 would give 0 and miss the expected
                // byte.
                ASSERT_EQ(f[size_t(y) * w * 2 + x], at(y) + (((filtered - at(y)) * weight) >> 8))
                    << "quality " << quality << " at " << x << "," << y;
            }
    }
}

// Refusals come at three points: Do without Init, Check for pairs that are not supported, and Do
// for frames that do not suit the prepared scaler.
TEST(Scaler, RefusesWhatItCannotDo) {
    Handle s;
    std::vector<uint8_t> buf(720 * 576 * 4);
    auto i = Yuy2(720, 576, buf.data(), 0);
    auto o = Yuy2(360, 288, buf.data(), 0);
    EXPECT_EQ(GridmoldDo(s.h, &i, &o), E_UNEXPECTED);  // before Init
    auto rgb = o;
    rgb.formatCode = kFormatRgb24;
    EXPECT_LT(GridmoldCheck(s.h, &i, &rgb, 0, 0), 0);
    auto tiny = o;
    tiny.width = 4;
    EXPECT_LT(GridmoldCheck(s.h, &i, &tiny, 0, 0), 0);
    // Both sides carry the same format here, so the refusal is about that format and not about a
    // conversion between two.
    auto p411 = i;
    p411.formatCode = kFormatRgb565;
    EXPECT_LT(GridmoldCheck(s.h, &p411, &p411, 0, 0), 0);
    // Init accepts this size change even though both descriptors point at buf. The shared buffer
    // is refused only when Do is called.
    ASSERT_EQ(GridmoldInit(s.h, &i, &o, 0, 0), S_OK);
    EXPECT_EQ(GridmoldDo(s.h, &i, &o), E_INVALIDARG);  // a size change in one buffer
    auto other = i;
    other.width = 640;
    EXPECT_EQ(GridmoldDo(s.h, &other, &o), E_INVALIDARG);
}

// One pixel layout under ffmpeg's name and under the scaler's codes. bytes_x2 is twice the bytes
// per pixel in a line of the first plane: 4 for YUY2 makes a stride of 1440 at 720 pixels, and 2
// for the planar layouts makes 720.
struct Case {
    const char* name;
    const char* pix_fmt;
    int32_t code, order, bytes_x2;
};

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    return fw::test::ReadFileData(path);
}

TEST(Scaler, ResizesEveryLayoutCloseToFfmpeg) {
    FW_REQUIRE_FFMPEG();
    const auto folder = test::ProcessHome().MakeFolder("scale");
    const Case cases[] = {
        {"YUY2", "yuyv422", kFormat422, kOrderLumaFirst, 4},   {"UYVY", "uyvy422", kFormat422, kOrderChromaFirst, 4},
        {"I420", "yuv420p", kFormatPlanar420, kOrderPlanar, 2}, {"P422", "yuv422p", kFormat422, kOrderPlanar, 2},
        {"P411", "yuv411p", kFormatPlanar411, kOrderPlanar, 2}, {"RGB24", "bgr24", kFormatRgb24, kOrderLumaFirst, 6},
        {"RGB32", "bgra", kFormatRgb32, kOrderLumaFirst, 8},
    };
    struct Size {
        int w, h;
    };
    for (const Case& c : cases) {
        // The first size halves both directions. The second only widens the lines, since the
        // height stays 576.
        for (const Size to : {Size{360, 288}, Size{768, 576}}) {
            SCOPED_TRACE(std::string(c.name) + " to " + std::to_string(to.w) + "x" + std::to_string(to.h));
            const auto src = folder / (std::string(c.name) + ".raw");
            const auto ref = folder / (std::string(c.name) + std::to_string(to.w) + ".raw");
            ASSERT_TRUE(test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       "testsrc2=size=720x576:rate=25", "-frames:v", "1", "-pix_fmt", c.pix_fmt,
                                       "-f", "rawvideo", src.string()})
                            .ok());
            ASSERT_TRUE(test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", c.pix_fmt,
                                       "-s", "720x576", "-i", src.string(), "-vf",
                                       "scale=" + std::to_string(to.w) + ":" + std::to_string(to.h) +
                                           ":flags=bilinear",
                                       "-pix_fmt", c.pix_fmt, "-f", "rawvideo", ref.string()})
                            .ok());
            auto in = ReadAll(src);
            const auto expected = ReadAll(ref);
            // Sized by the reference file, so both pictures have the same length when they are
            // compared.
            std::vector<uint8_t> out(expected.size());
            // The second and third plane pointers are null even for planar layouts, so the scaler
            // has to find the chroma behind the luma in the one buffer, as ffmpeg's raw output
            // stores it.
            FrameDescriptor i{720, 576, 720 * c.bytes_x2 / 2, in.data(), nullptr, nullptr, c.code, c.order, 0};
            FrameDescriptor o{to.w, to.h, to.w * c.bytes_x2 / 2, out.data(), nullptr, nullptr, c.code, c.order, 0};
            Handle s;
            ASSERT_EQ(GridmoldInit(s.h, &i, &o, 9954, 0), S_OK);
            ASSERT_EQ(GridmoldDo(s.h, &i, &o), S_OK);
            // The two filters need not agree byte for byte. With the usual peak of 255, 30 dB
            // means a root mean square error of about 8 levels.
            EXPECT_GT(Psnr(out, expected), 30.0);
        }
    }
}

}  // namespace
}  // namespace fw::scaler
