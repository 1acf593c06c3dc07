/*
 * Checks the conversion between 32-bit ARGB pixels and HsvColor, whose hue, saturation and value
 * are integers on a scale of 1024, while alpha keeps its range of 0 to 255. The integer steps make
 * a round trip exact for the primary colours but only close for others.
 */
#include "app/foundation/hsv_color.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

TEST(HsvColor, PrimaryColoursConvertBothWays) {
    struct Case {
        uint32_t pixel;
        int32_t hue;
    };
    // The hue circle has 1024 steps: green lies a third of the way round, 1024 / 3 = 341, and blue
    // two thirds, 2048 / 3 = 682.
    for (const Case c : {Case{0xFFFF0000, 0}, Case{0xFF00FF00, 341}, Case{0xFF0000FF, 682}}) {
        SCOPED_TRACE(c.pixel);
        HsvColor colour;
        colour.FromArgb(c.pixel);
        EXPECT_EQ(colour.hue, c.hue);
        EXPECT_EQ(colour.saturation, 1024);
        EXPECT_EQ(colour.value, 1024);
        EXPECT_EQ(colour.alpha, 255);
        EXPECT_EQ(colour.ToArgb(), c.pixel);
    }
}

TEST(HsvColor, BlackAndGreyKeepWhatTheyCannotTell) {
    HsvColor colour(500, 700, 900, 255);
    colour.FromArgb(0x80000000);  // black: only value and alpha change
    EXPECT_EQ(colour.hue, 500);
    EXPECT_EQ(colour.saturation, 700);
    EXPECT_EQ(colour.value, 0);
    EXPECT_EQ(colour.alpha, 0x80);

    colour.FromArgb(0x40808080);  // grey: saturation 0, hue kept
    EXPECT_EQ(colour.hue, 500);
    EXPECT_EQ(colour.saturation, 0);
    // This is 514. On the way back 514 * 255 / 1024 gives 127, or 0x7F, so the grey loses one
    // level to truncation.
    EXPECT_EQ(colour.value, 128 * 1024 / 255);
    // A grey carries the colour's alpha; a colour always comes out opaque.
    EXPECT_EQ(colour.ToArgb(), 0x407F7F7Fu);
    EXPECT_EQ(HsvColor(0, 1024, 1024, 0x10).ToArgb(), 0xFFFF0000u);
}

TEST(HsvColor, MixedColoursComeBackClose) {
    for (const uint32_t pixel : {0xFF336699u, 0xFFC08040u, 0xFF10F0A0u, 0xFFFFFF01u}) {
        SCOPED_TRACE(pixel);
        HsvColor colour;
        colour.FromArgb(pixel);
        const uint32_t back = colour.ToArgb();
        // Alpha is not compared. A sixth of the hue circle, about 171 steps, spans 255 levels of a
        // channel, so one hue step is worth about 1.5 levels and small errors are expected.
        for (int shift : {0, 8, 16}) {
            EXPECT_NEAR(static_cast<int>((back >> shift) & 0xFF), static_cast<int>((pixel >> shift) & 0xFF), 3);
        }
    }
}

}  // namespace
}  // namespace fw
