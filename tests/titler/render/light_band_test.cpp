#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

#include "titler/render/fbuf.h"
#include "titler/render/light_band.h"
#include "titler/render/pixel.h"

namespace fw::titler {
namespace {

constexpr std::array<POINT, 4> kWhole{{{0, 0}, {40, 0}, {40, 20}, {0, 20}}};

KPTR<FBUF> Cleared(std::uint32_t value = 0) {
    KPTR<FBUF> buffer(new FBUF(40, 20));
    buffer->Fill(value);
    return buffer;
}

// The fade entry of index i for one colour byte, as the table is made.
std::uint32_t Faded(std::uint32_t byte, int i, int half_width) {
    const double t = double(i) / (4 * half_width);
    const auto n = std::uint32_t(256.0 * std::pow(2.0, -4.0 * (1.3 * t) * (1.3 * t)));
    return (byte * n) >> 8;
}

TEST(LightBand, TheWidthAndAngleAreKeptInTheirRangesAndTheTableFadesFromTheFullColour) {
    KPTR<FBUF> buffer = Cleared();
    LIGHT_BAND band;
    band.Start(buffer.get(), 1, kWhole, {10, 10}, 450, 0.4, 0xFF808080u, false);
    EXPECT_EQ(2, band.HalfWidth());
    EXPECT_EQ(8u, band.Ramp().size());
    EXPECT_DOUBLE_EQ(90, band.Angle());
    band.Step();
    EXPECT_EQ(0xFF808080u, band.Ramp()[0]) << "entry 0 is the whole colour, alpha included";
    EXPECT_EQ(MakePixel(Faded(0xFF, 7, 2), Faded(0x80, 7, 2), Faded(0x80, 7, 2), Faded(0x80, 7, 2)),
              band.Ramp()[7]);
    band.Start(buffer.get(), 1, kWhole, {10, 10}, -30, 5.6, 0xFF808080u, false);
    EXPECT_DOUBLE_EQ(330, band.Angle());
    EXPECT_EQ(6, band.HalfWidth());
}

TEST(LightBand, AHorizontalBandIsFullOnItsLineAndEndsAQuarterPixelShortOfItsHalfWidth) {
    KPTR<FBUF> buffer = Cleared();
    LIGHT_BAND band;
    band.Start(buffer.get(), 1, kWhole, {0, 10}, 0, 4, 0xFF808080u, true);
    EXPECT_EQ(2, band.State());
    EXPECT_EQ(0xFF808080u, buffer->Row(10)[17]);
    const std::uint32_t at3 =
        MakePixel(Faded(0xFF, 12, 4), Faded(0x80, 12, 4), Faded(0x80, 12, 4), Faded(0x80, 12, 4));
    EXPECT_EQ(at3, buffer->Row(13)[0]);
    EXPECT_EQ(at3, buffer->Row(7)[39]);
    EXPECT_EQ(0u, buffer->Row(14)[5]) << "distance 4 is the table's end";
    EXPECT_EQ(0u, buffer->Row(6)[5]);
}

TEST(LightBand, TheBandIsClippedToTheQuadAndUprightAndSlantedLinesMeasureTheirDistance) {
    KPTR<FBUF> buffer = Cleared(0x01020304u);
    LIGHT_BAND band;
    // A quad from x 5 to 20 whose right side leans: at row 10 it reaches 20 + 10 * 0.25 = 22.5.
    const std::array<POINT, 4> quad{{{5, 0}, {20, 0}, {25, 20}, {5, 20}}};
    band.Start(buffer.get(), 1, quad, {12, 0}, 90, 12, 0xFFFF0000u, true);
    std::uint32_t* row = buffer->Row(10);
    EXPECT_EQ(0x01020304u, row[4]);
    EXPECT_EQ(0x01020304u, row[23]) << "the span ends at the largest crossing truncated";
    EXPECT_NE(0x01020304u, row[22]);
    EXPECT_EQ(0xFFFF0000u, row[12]);
    // One pixel off an upright line is two with an x scale of 2: entry 8 over the pixel.
    KPTR<FBUF> wide = Cleared();
    band.Start(wide.get(), 2, kWhole, {12, 0}, 90, 10, 0xFFFF0000u, true);
    EXPECT_EQ(MakePixel(Faded(0xFF, 8, 10), Faded(0xFF, 8, 10), 0, 0), wide->Row(3)[13]);
    // A slanted line: through (10, 10) at 45 degrees with y counted downwards it meets (12, 8).
    KPTR<FBUF> slanted = Cleared();
    band.Start(slanted.get(), 1, kWhole, {10, 10}, 45, 3, 0xFF00FF00u, true);
    EXPECT_EQ(0xFF00FF00u, slanted->Row(8)[12]);
    EXPECT_EQ(0xFF00FF00u, slanted->Row(14)[6]);
    EXPECT_NE(0xFF00FF00u, slanted->Row(12)[12]);
}

TEST(LightBand, ItBlendsOverWhatIsThere) {
    // A half-strength red over an opaque blue and over a faint blue.
    const std::uint32_t red = MakePixel(0x80, 0x40, 0, 0);
    struct Case { std::uint32_t under, expected; };
    const Case cases[] = {
        {MakePixel(255, 0, 0, 255), MakePixel(255, 0x40, 0, 255 * 127 / 256)},
        {MakePixel(100, 0, 0, 100), MakePixel(100 + 128 - (128 * 100 + 255) / 256, 0x40, 0, 100 * 127 / 256)},
        {0u, red},
    };
    for (const Case& c : cases) {
        KPTR<FBUF> buffer = Cleared(c.under);
        LIGHT_BAND band;
        band.Start(buffer.get(), 1, kWhole, {0, 5}, 0, 2, red, true);
        EXPECT_EQ(c.expected, buffer->Row(5)[3]) << std::hex << c.under;
    }
}

TEST(LightBand, AQuadAboveTheBufferPaintsNothingAndTheWorkEndsAtTheLastRow) {
    KPTR<FBUF> buffer = Cleared(0x11111111u);
    LIGHT_BAND band;
    const std::array<POINT, 4> above{{{0, -30}, {40, -30}, {40, -5}, {0, -5}}};
    band.Start(buffer.get(), 1, above, {20, -10}, 0, 20, 0xFFFFFFFFu, false);
    int steps = 0;
    while (band.Step())
        ++steps;
    EXPECT_EQ(20 + 2, steps) << "preparing, one step a row, then the end";
    EXPECT_EQ(2, band.State());
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(0x11111111u, buffer->Row(y)[x]) << x << "," << y;
    EXPECT_EQ(0, band.Step());
}

}  // namespace
}  // namespace fw::titler
