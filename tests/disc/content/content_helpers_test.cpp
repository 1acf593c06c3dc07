/*
 * Pins the edge values of the small number, file and name helpers: exact and inexact division,
 * missing files and folders, and the units of size texts.
 */
#include "disc/content/content_helpers.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/test_home.h"

namespace fw::disc::content {
namespace {

TEST(ContentHelpers, NumbersAndFiles) {
    // 4649 is 2 * 2324 + 1, so the one left over costs a third unit.
    EXPECT_EQ(CeilDiv(4649, 2324), 3);
    EXPECT_EQ(CeilDiv(4648, 2324), 2);
    EXPECT_EQ(CeilDiv(0, 2352), 0);
    // The low 32 bits of 5 << 32 are zero, so arithmetic cut to 32 bits would give 0 here.
    EXPECT_EQ(CeilDiv64(int64_t(5) << 32, 2048), (int64_t(5) << 32) / 2048);
    EXPECT_EQ(CeilDiv64((int64_t(5) << 32) + 1, 2048), (int64_t(5) << 32) / 2048 + 1);
    EXPECT_EQ(SwapBytes32(0x11223344), 0x44332211u);
    EXPECT_EQ(SwapBytes16(0x1122), 0x2211);
    const auto dir = test::ProcessHome().MakeFolder("helpers");
    std::ofstream(dir / "file.bin", std::ios::binary) << std::string(1234, 'x');
    EXPECT_EQ(FileSize64((dir / "file.bin").string()), 1234);
    EXPECT_EQ(FileSize64((dir / "missing.bin").string()), -1);
    EXPECT_EQ(FileSize64(dir.string()), -1);  // a folder, which reads as the largest size (found by fuzzing)
    EXPECT_TRUE(DirectoryExists(dir.string()));
    EXPECT_FALSE(DirectoryExists((dir / "file.bin").string()));
    EXPECT_EQ(NameWithoutExtension("/a/b/movie.part.mpg"), "movie.part");
    EXPECT_EQ(SizeText(512), "512 Bytes");
    // 1.5 KB is rounded to whole kilobytes, while gigabytes keep two decimals.
    EXPECT_EQ(SizeText(1536), "2 KB");
    EXPECT_EQ(SizeText(int64_t(1536) * 1024 * 1024), "1.50 GB");
}

}  // namespace
}  // namespace fw::disc::content
