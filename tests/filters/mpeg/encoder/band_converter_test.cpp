/*
 * Compares a picture converted in horizontal bands with the same picture converted by one direct
 * call, and checks how bands are cut and how a failing band is reported. Conversion owns the pixel
 * buffers together with the descriptors that point into them, so a test only picks a size, an
 * interlace code and a source format. Run takes the conversion routine as an argument, which lets
 * the failure test pass its own in place of colour::Huewright.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <vector>

#include "components/colour/colour.h"
#include "filters/mpeg/encoder/band_converter.h"

namespace fw::mpeg {
namespace {

struct Picture {
    int width, lines, interlace, source_code;
};

// A bottom-up RGB picture of noise into a planar 4:2:0 picture of its own.
struct Conversion {
    // The descriptors hold raw pointers into these vectors: neither may be resized after
    // construction, and a copied Conversion would still point at the buffers of its source.
    std::vector<uint8_t> rgb, yuv;
    FrameDescriptor from{}, to{};

    explicit Conversion(const Picture& p) {
        const int bytes = p.source_code == kFormatRgb24 ? 3 : 4;
        rgb.resize(size_t(p.width) * size_t(p.lines) * size_t(bytes));
        // The seed depends on the size alone (720x576 gives 22896), so two conversions of one
        // Picture start from identical noise.
        std::mt19937 noise(uint32_t(p.width * 31 + p.lines));
        for (uint8_t& b : rgb) b = uint8_t(noise());
        yuv.assign(size_t(p.width) * size_t(p.lines) * 3 / 2, 0xAB);
        from.width = p.width;
        from.height = -p.lines;
        from.stride = p.width * bytes;
        from.formatCode = p.source_code;
        from.componentOrder = kOrderLumaFirst;
        from.interlaceCode = p.interlace;
        from.plane0 = rgb.data();
        to.width = p.width;
        to.height = p.lines;
        to.stride = p.width;
        to.formatCode = kFormatPlanar420;
        to.componentOrder = kOrderPlanar;
        to.interlaceCode = p.interlace;
        to.plane0 = yuv.data();
        // For 720x576 the luma takes 414720 bytes and each chroma plane a quarter of that, 103680.
        to.plane1 = yuv.data() + size_t(p.width) * size_t(p.lines);
        to.plane2 = to.plane1 + size_t(p.width) * size_t(p.lines) / 4;
    }
};

TEST(BandConverter, BandsGiveTheBytesOfTheWholePicture) {
    const Picture pictures[] = {
        {720, 576, kInterlaceBottomFirst, kFormatRgb24},
        {720, 480, kInterlaceTopFirst, kFormatRgb24},
        {352, 288, kInterlaceProgressive, kFormatRgb24},
        {720, 576, kInterlaceBottomFirst, kFormatRgb32},
        // Not a whole number of four-line groups: converted whole.
        {64, 18, kInterlaceProgressive, kFormatRgb24},
    };
    BandConverter bands(3);
    for (const Picture& p : pictures) {
        Conversion whole(p), banded(p);
        ASSERT_GE(colour::Huewright(&whole.from, &whole.to, 1000), 0) << p.width << "x" << p.lines;
        // Twice: the helpers take every picture.
        for (int run = 0; run < 2; ++run) {
            // The reference buffer began as 0xAB, so a byte that neither conversion writes still
            // shows up as a difference.
            std::fill(banded.yuv.begin(), banded.yuv.end(), uint8_t(0x11));
            ASSERT_GE(bands.Run(&colour::Huewright, banded.from, banded.to, 1000), 0);
            EXPECT_EQ(banded.yuv, whole.yuv) << p.width << "x" << p.lines << " interlace " << p.interlace;
        }
    }
}

TEST(BandConverter, BandsAreWholeGroupsOfFourLinesThatCoverThePicture) {
    // Four lines make a single group, so {4, 3} can give only one band; that is why the count is
    // checked as an upper limit.
    for (const auto& [lines, count] : {std::pair{576, 4}, {480, 4}, {8, 4}, {4, 3}, {1080, 7}}) {
        const auto bands = BandConverter::Bands(lines, count);
        ASSERT_FALSE(bands.empty());
        EXPECT_EQ(bands.front().first, 0);
        EXPECT_EQ(bands.back().second, lines);
        for (size_t i = 0; i < bands.size(); ++i) {
            EXPECT_EQ(bands[i].first % 4, 0);
            EXPECT_GT(bands[i].second, bands[i].first);
            if (i > 0) {
                EXPECT_EQ(bands[i].first, bands[i - 1].second);
            }
        }
        EXPECT_LE(int(bands.size()), count);
    }
}

TEST(BandConverter, AFailingBandFailsThePicture) {
    Conversion c({720, 576, kInterlaceBottomFirst, kFormatRgb24});
    BandConverter bands(3);
    static std::atomic<int> calls{0};
    calls = 0;
    const auto fails_once = [](const FrameDescriptor* f, const FrameDescriptor* t, int32_t q) -> int32_t {
        return ++calls == 2 ? -1 : colour::Huewright(f, t, q);
    };
    EXPECT_LT(bands.Run(fails_once, c.from, c.to, 1000), 0);
    // One band fails, yet all four calls are made.
    EXPECT_EQ(calls.load(), 4);
}

}  // namespace
}  // namespace fw::mpeg
