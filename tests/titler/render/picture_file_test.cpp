#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "titler/render/fbuf.h"
#include "titler/render/glyph.h"
#include "titler/render/picture_file.h"
#include "titler/render/pixarr.h"
#include "titler/render/pixel.h"

namespace fw::titler {
namespace {

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

// An uncompressed 32-bit Targa of `w` x `h`, bottom row first, every pixel `bgra`.
void WriteTarga(const std::string& path, int w, int h, std::vector<std::uint8_t> bgra) {
    std::vector<std::uint8_t> bytes(18, 0);
    bytes[2] = 2;
    bytes[12] = std::uint8_t(w), bytes[13] = std::uint8_t(w >> 8);
    bytes[14] = std::uint8_t(h), bytes[15] = std::uint8_t(h >> 8);
    bytes[16] = 32;
    bytes[17] = 8;  // eight alpha bits
    for (int i = 0; i < w * h; ++i)
        bytes.insert(bytes.end(), bgra.begin(), bgra.end());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(PictureFiles, TypesFollowTheExtensionModeAndDepth) {
    struct Case { const char* ext; int mode, bits, type; };
    for (const Case& c : {Case{".TGA", 0, 24, 9}, Case{".tga", 1, 32, 14}, Case{".tga", 2, 24, 13},
                          Case{".png", 0, 0, 13}, Case{".tif", 2, 32, 10}, Case{".bmp", 0, 0, 0},
                          Case{".bmp", 2, 0, 13}, Case{"", 0, 0, 14}, Case{"png", 0, 0, 14}}) {
        SCOPED_TRACE(c.ext);
        EXPECT_EQ(PictureTypeOf(c.ext, c.mode, c.bits), c.type);
    }
}

TEST(PictureFiles, TargaAlphaIsKeptAndAnAllZeroAlphaIsOpaque) {
    const std::string half = TempPath("half.tga"), zero = TempPath("zero.tga"), empty = TempPath("empty.tga");
    WriteTarga(half, 8, 6, {0, 0, 200, 128});
    WriteTarga(zero, 8, 6, {0, 0, 200, 0});
    WriteTarga(empty, 8, 6, {0, 0, 0, 0});
    PICTURE_FILE picture;
    picture.Open(half, 0, false);
    ASSERT_EQ(picture.type, kPictureKit) << picture.error_text;
    EXPECT_TRUE(picture.has_alpha);
    EXPECT_EQ(picture.width, 8);
    KPTR<FBUF> kept = picture.ReadIntoFbuf();
    ASSERT_TRUE(kept);
    EXPECT_EQ(PixelAlpha(kept->Row(0)[0]), 128u);
    EXPECT_EQ(PixelRed(kept->Row(0)[0]), 200u * 128 / 256) << "premultiplied";

    picture.Open(zero, 0, false);
    KPTR<FBUF> opaque = picture.ReadIntoFbuf();
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->Row(5)[7], 0xFFC80000u);

    picture.Open(empty, 0, false);
    KPTR<FBUF> clear = picture.ReadIntoFbuf();
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->Row(0)[0], 0u) << "an all-zero picture stays transparent";
    for (const auto& p : {half, zero, empty})
        std::filesystem::remove(p);
}

TEST(PictureFiles, AGlyphAtThePicturesOwnSizeIsUnscaledAndAMissingFileIsUnreadable) {
    const std::string path = TempPath("own.tga");
    WriteTarga(path, 40, 30, {10, 20, 30, 255});
    PICTURE_FILE picture;
    picture.Open(path, 0, false);
    ASSERT_EQ(picture.type, kPictureKit);
    EXPECT_EQ(picture.size_record.aspect, 4.0 / 3.0);
    KPTR<GLYPH> glyph = picture.MakeGlyph(picture.size_record);
    ASSERT_TRUE(glyph);
    ASSERT_EQ(glyph->PixelArrayCount(), 1);
    EXPECT_EQ(glyph->PixelArrayAt(0)->width, 40);
    EXPECT_EQ(glyph->PixelArrayAt(0)->height, 30);
    KPTR<FBUF> scaled = picture.ReadScaled(SizeBox{80, 60, 4.0 / 3.0});
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->Width(), 80);
    // A size that cannot be allocated fails that one glyph; the picture renders again afterwards.
    EXPECT_ANY_THROW(picture.MakeGlyph(SizeBox{200000, 150000, 4.0 / 3.0}));
    EXPECT_TRUE(picture.MakeGlyph(picture.size_record)) << "not taken for a picture that refers to itself";
    std::filesystem::remove(path);

    picture.Open(TempPath("no such picture.png"), 0, false);
    EXPECT_EQ(picture.type, kPictureUnsupported);
    EXPECT_FALSE(picture.ReadIntoFbuf());
    EXPECT_FALSE(picture.MakeGlyph(SizeBox{720, 576, 4.0 / 3.0}));
}

}  // namespace
}  // namespace fw::titler
