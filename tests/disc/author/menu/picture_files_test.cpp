// The page's pictures as the disc producer hands them over: files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "disc/author/menu/still_menu_encoder.h"
#include "disc/author/menu/subpicture_encoder.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::discmenu {
namespace {

// A BMP file written by hand: bottom-up rows, each padded to four bytes, a grey colour table for
// the 8-bit kind.
void WriteBmp(const std::filesystem::path& path, int width, int height, int bits,
              uint8_t (*pixel)(int x, int y)) {
    const int stride = (width * bits / 8 + 3) & ~3;
    const int table = bits == 8 ? 1024 : 0;
    const uint32_t offset = 14 + 40 + table, size = offset + uint32_t(stride) * height;
    std::vector<uint8_t> out;
    auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    out.push_back('B');
    out.push_back('M');
    le(size, 4), le(0, 4), le(offset, 4);
    le(40, 4), le(uint32_t(width), 4), le(uint32_t(height), 4), le(1, 2), le(uint32_t(bits), 2), le(0, 4),
        le(uint32_t(stride) * height, 4), le(2835, 4), le(2835, 4), le(bits == 8 ? 256 : 0, 4), le(0, 4);
    for (int i = 0; i < table / 4; ++i)
        le(uint32_t(i) * 0x010101u, 4);
    for (int y = height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(size_t(stride), 0);
        for (int x = 0; x < width; ++x) {
            for (int b = 0; b < bits / 8; ++b)
                row[size_t(x) * (bits / 8) + b] = pixel(x, y);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
}

TEST(MenuPictureFiles, AHighlightBitmapIsReadTopRowFirstAndOnlyAtEightBits) {
    const auto folder = test::ProcessHome().MakeFolder("bitmaps");
    WriteBmp(folder / "page.bmp", 720, 480, 8, [](int x, int y) { return uint8_t((x / 100 + y / 100) % 4); });
    SubpictureMenu menu;
    std::string error;
    ASSERT_TRUE(LoadHighlightBitmap((folder / "page.bmp").string(), &menu, &error)) << error;
    ASSERT_EQ(menu.width, 720);
    ASSERT_EQ(menu.height, 480);
    for (const auto& [x, y] : {std::pair{0, 0}, {150, 20}, {719, 479}, {250, 310}}) {
        EXPECT_EQ(menu.bitmap[size_t(y) * 720 + x], (x / 100 + y / 100) % 4) << x << "," << y;
    }
    WriteBmp(folder / "deep.bmp", 720, 480, 24, [](int, int) { return uint8_t(3); });
    SubpictureMenu untouched;
    EXPECT_FALSE(LoadHighlightBitmap((folder / "deep.bmp").string(), &untouched, &error));
    EXPECT_NE(error.find("24 bits per pixel"), std::string::npos) << error;
    EXPECT_TRUE(untouched.bitmap.empty());
    EXPECT_FALSE(LoadHighlightBitmap((folder / "none.bmp").string(), &untouched, &error));
    EXPECT_NE(error.find("none.bmp"), std::string::npos) << error;
}

TEST(MenuPictureFiles, AMenuPictureIsScaledToTheFrame) {
    FW_REQUIRE_FFMPEG();
    const auto folder = test::ProcessHome().MakeFolder("pictures");
    const auto png = folder / "page.png";
    // Left half red, right half blue, at a size of its own.
    const auto made = test::RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=red:size=320x240",
                                     "-f", "lavfi", "-i", "color=blue:size=320x240", "-filter_complex",
                                     "[0][1]hstack", "-frames:v", "1", png.string()});
    ASSERT_TRUE(made.ok()) << made.output;
    for (const VideoStandard standard : {VideoStandard::kPal, VideoStandard::kNtsc}) {
        StillPicture picture;
        std::string error;
        ASSERT_TRUE(LoadMenuPicture(png.string(), standard, &picture, &error)) << error;
        ASSERT_EQ(picture.width, 720);
        ASSERT_EQ(picture.height, FrameHeight(standard));
        const uint8_t* left = &picture.rgb[(size_t(100) * 720 + 100) * 3];
        const uint8_t* right = &picture.rgb[(size_t(100) * 720 + 600) * 3];
        EXPECT_GT(left[0], 240);
        EXPECT_LT(left[2], 15);
        EXPECT_LT(right[0], 15);
        EXPECT_GT(right[2], 240);
    }
    StillPicture picture;
    std::string error;
    EXPECT_FALSE(LoadMenuPicture((folder / "none.png").string(), VideoStandard::kPal, &picture, &error));
    EXPECT_NE(error.find("none.png"), std::string::npos) << error;
}

}  // namespace
}  // namespace fw::discmenu
