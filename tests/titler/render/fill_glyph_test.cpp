#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "titler/render/fill_glyph.h"

namespace fw::titler {
namespace {

TEST(RampNoise, FollowsTheThreeTermRecurrenceAfterFiftySteps) {
    ASSERT_EQ(RampNoiseEnd() - RampNoiseBegin(), kRampNoiseCount);
    // Steps from (p, q, r) = (0, 0, 5): t = 5, 5, 10, 20, 35, 65, ...
    std::int32_t p = 0, q = 0, r = 5, t = 0;
    for (int step = 0; step <= 50; ++step) {
        t = std::int32_t(std::uint32_t(p) + std::uint32_t(q) + std::uint32_t(r));
        r = p, p = q, q = t;
    }
    EXPECT_EQ(RampNoiseBegin()[0], std::int16_t(t >> 8));
    EXPECT_EQ(RampNoiseBegin(), RampNoiseBegin()) << "made once";
}

TEST(ContentPictures, AreUnscrambledInMemoryWithNoFileLeftBehind) {
    std::vector<std::uint8_t> picture{0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 9, 8};
    std::vector<std::uint8_t> scrambled = picture;
    ScrambleContentPicture(scrambled);
    EXPECT_NE(scrambled, picture);
    EXPECT_EQ(scrambled[8], 9) << "bytes after the last whole word stay";
    const auto folder = std::filesystem::path(::testing::TempDir()) / "content";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "brick.XPG", std::ios::binary).write(reinterpret_cast<const char*>(scrambled.data()),
                                                                std::streamsize(scrambled.size()));
    std::vector<std::uint8_t> read;
    ASSERT_TRUE(ReadPictureBytes((folder / "brick.XPG").string(), &read));
    EXPECT_EQ(read, picture);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    std::string plain;
    EXPECT_TRUE(IsContentPicture("menus/x.xga", &plain));
    EXPECT_EQ(plain, ".tga");
    EXPECT_FALSE(ReadPictureBytes((folder / "missing.xga").string(), &read));
}

}  // namespace
}  // namespace fw::titler
