/*
 * Checks that PICTURE_FILE opens picture files, decodes them into an FBUF and makes glyphs from
 * them. Small Targa and BMP files are written byte by byte, so their depth, row order and alpha
 * are known exactly; others come from ImageMagick, whose own rendering is the reference. Open
 * comes first and sets the type, size and error text, which the tests check before they read
 * pixels. Decoded rows run from the top, with premultiplied pixels, whatever order the file
 * stores.
 */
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
#include "support/psnr.h"
#include "support/run_tool.h"

namespace fw::titler {
namespace {

// Tests in this program share one directory, so each file name is used by one test only.
std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

// An uncompressed 32-bit Targa of `w` x `h`, bottom row first, every pixel `bgra`.
void WriteTarga(const std::string& path, int w, int h, std::vector<std::uint8_t> bgra) {
    std::vector<std::uint8_t> bytes(18, 0);
    bytes[2] = 2;
    // Sizes are stored low byte first: a width of 300 would be the bytes 44 and 1.
    bytes[12] = std::uint8_t(w), bytes[13] = std::uint8_t(w >> 8);
    bytes[14] = std::uint8_t(h), bytes[15] = std::uint8_t(h >> 8);
    bytes[16] = 32;
    // The same byte holds the row order; leaving its other bits clear is what makes the rows
    // bottom first.
    bytes[17] = 8;  // eight alpha bits
    for (int i = 0; i < w * h; ++i)
        bytes.insert(bytes.end(), bgra.begin(), bgra.end());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// An 8 x 6 BMP whose top two rows are green and the rest blue, at 8 bits through a two-colour
// table (rows or run-length data) or at 24 bits, its rows stored from the bottom or the top.
void WriteBmp(const std::string& path, int bits, bool rle, bool top_down) {
    const int w = 8, h = 6;
    // Appends the low n bytes of v, lowest first, as BMP fields need: le(b, 40, 4) adds 40, 0, 0,
    // 0.
    auto le = [](std::vector<std::uint8_t>& b, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
    };
    std::vector<std::uint8_t> pixels;
    for (int stored = 0; stored < h; ++stored) {
        // Turns the stored position into a row from the top. In a bottom-up file stored rows 4 and
        // 5 are picture rows 1 and 0, so green is written last.
        const bool green = (top_down ? stored : h - 1 - stored) < 2;
        if (rle) {
            // One run of 8 equal pixels, then the pair 0, 0 that ends the row. Run-length data is
            // only meaningful here with bits at 8, since the values are table indexes.
            pixels.insert(pixels.end(), {std::uint8_t(w), std::uint8_t(green ? 1 : 0), 0, 0});
        } else if (bits == 8) {
            // Rows must fill whole groups of four bytes. A width of 8 does so at both depths, 8
            // and 24 bytes, so no padding is written; another width might need some.
            pixels.insert(pixels.end(), std::size_t(w), std::uint8_t(green ? 1 : 0));
        } else {
            for (int x = 0; x < w; ++x) pixels.insert(pixels.end(), {std::uint8_t(green ? 0 : 255), std::uint8_t(green ? 255 : 0), 0});
        }
    }
    // The pair 0, 1 ends the whole run-length picture.
    if (rle) pixels.insert(pixels.end(), {0, 1});
    // The pixels start after both headers and the table: at 14 + 40 + 8 = 62 for 8 bits, and at 54
    // for 24 bits.
    const std::uint32_t table = bits == 8 ? 2 * 4 : 0, offset = 14 + 40 + table;
    std::vector<std::uint8_t> b = {'B', 'M'};
    le(b, offset + std::uint32_t(pixels.size()), 4), le(b, 0, 4), le(b, offset, 4);
    // A negative height marks rows stored from the top; -6 goes out as 0xFFFFFFFA.
    le(b, 40, 4), le(b, w, 4), le(b, std::uint32_t(top_down ? -h : h), 4), le(b, 1, 2), le(b, std::uint32_t(bits), 2);
    le(b, rle ? 1 : 0, 4), le(b, std::uint32_t(pixels.size()), 4), le(b, 0, 4), le(b, 0, 4), le(b, bits == 8 ? 2 : 0, 4), le(b, 0, 4);
    if (bits == 8) b.insert(b.end(), {255, 0, 0, 0, 0, 255, 0, 0});  // blue, green
    b.insert(b.end(), pixels.begin(), pixels.end());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

TEST(PictureFiles, TypesFollowTheExtensionModeAndDepth) {
    struct Case { const char* ext; int mode, bits, type; };
    // The same extension can give different types: .bmp goes from 0 to 13 when the mode goes from
    // 0 to 2.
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
    // One object opens all three files in turn, so Open must replace everything kept from the file
    // before, the alpha decision included.
    PICTURE_FILE picture;
    picture.Open(half, 0, false);
    ASSERT_EQ(picture.type, kPictureKit) << picture.error_text;
    EXPECT_TRUE(picture.has_alpha);
    EXPECT_EQ(picture.width, 8);
    KPTR<FBUF> kept = picture.ReadIntoFbuf();
    ASSERT_TRUE(kept);
    EXPECT_EQ(PixelAlpha(kept->Row(0)[0]), 128u);
    // Red comes out as 200 * 128 / 256 = 100.
    EXPECT_EQ(PixelRed(kept->Row(0)[0]), 200u * 128 / 256) << "premultiplied";

    picture.Open(zero, 0, false);
    KPTR<FBUF> opaque = picture.ReadIntoFbuf();
    ASSERT_TRUE(opaque);
    // The file has colour but no alpha above zero, so alpha is taken as unused and set to 255; red
    // 200 is 0xC8 and stays unscaled.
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
    // The aspect is the plain ratio 40 / 30, so both sides give the same double and can be
    // compared exactly.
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

    // The object still held a good picture until now. A failed Open must drop it, so that both
    // reads give null and not the old pixels.
    picture.Open(TempPath("no such picture.png"), 0, false);
    EXPECT_EQ(picture.type, kPictureUnsupported);
    EXPECT_FALSE(picture.ReadIntoFbuf());
    EXPECT_FALSE(picture.MakeGlyph(SizeBox{720, 576, 4.0 / 3.0}));
}

TEST(PictureFiles, EveryKindOfBmpIsReadTheRightWayUp) {
    struct Case { const char* name; int bits; bool rle, top_down; };
    for (const Case& c : {Case{"rows24.bmp", 24, false, false}, Case{"top24.bmp", 24, false, true},
                          Case{"top8.bmp", 8, false, true}, Case{"rle8.bmp", 8, true, false}}) {
        SCOPED_TRACE(c.name);
        const std::string path = TempPath(c.name);
        WriteBmp(path, c.bits, c.rle, c.top_down);
        PICTURE_FILE picture;
        picture.Open(path, 0, false);
        ASSERT_EQ(picture.type, kPictureKit) << picture.error_text;
        EXPECT_EQ(picture.width, 8);
        EXPECT_EQ(picture.height, 6);
        KPTR<FBUF> read = picture.ReadIntoFbuf();
        ASSERT_TRUE(read) << picture.error_text;
        // The first and last pixels have different colours, so a picture read upside down fails.
        // These files carry no alpha, and the pixels must still be opaque.
        EXPECT_EQ(read->Row(0)[0], 0xFF00FF00u) << "green at the top";
        EXPECT_EQ(read->Row(5)[7], 0xFF0000FFu) << "blue at the bottom";
        std::filesystem::remove(path);
    }
}

// What ImageMagick shows of a picture file, turned as its origin says (as ffmpeg shows it too): its
// colours, red, green, blue, row after row from the top.
std::vector<std::uint8_t> ShownBy(const std::string& path, int* width, int* height) {
    const std::string ppm = path + ".ppm";
    // Alpha is dropped and samples are forced to one byte, so the output is plain RGB triples; the
    // PPM: prefix fixes the format whatever the name.
    const test::ToolResult shown = test::RunTool({"convert", path, "-auto-orient", "-alpha", "off", "-depth", "8", "PPM:" + ppm});
    // EXPECT is used because ASSERT cannot leave a function that returns a value. If the tool
    // writes nothing, the caller's zero sizes stay and the result is empty.
    EXPECT_TRUE(shown.ok()) << shown.output;
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int depth = 0;
    in >> magic >> *width >> *height >> depth;
    // Skips the single white space after the depth; without this every sample would be one byte
    // off.
    in.get();
    std::vector<std::uint8_t> samples(std::size_t(*width) * *height * 3);
    in.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size()));
    std::filesystem::remove(ppm);
    return samples;
}

TEST(PictureFiles, PicturesAsImageMagickWritesThemAreReadAsItShowsThem) {
    // Its built-in photo, written as a title's texture, background or button may come.
    struct Case { const char* name; std::vector<std::string> options; };
    const Case cases[] = {
        {"v5-palette-rle.bmp", {"-colors", "200", "BMP:"}},
        {"v5-palette.bmp", {"-colors", "200", "-compress", "None", "BMP:"}},
        {"v3-16-colours.bmp", {"-colors", "16", "BMP3:"}},
        {"v5-32.bmp", {"-alpha", "on", "BMP:"}},
        {"no-footer.tga", {"TGA:"}},
        {"no-footer-top-rle-alpha.tga", {"-alpha", "on", "-orient", "TopLeft", "-compress", "RLE", "TGA:"}},
        {"palette.tga", {"-colors", "200", "-type", "Palette", "TGA:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = TempPath(c.name);
        std::vector<std::string> argv{"convert", "rose:"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        // The last option is a format prefix, so "BMP:" and the path join into one output
        // argument. Each case must therefore end with such a prefix.
        argv.back() += path;
        const test::ToolResult made = test::RunTool(argv);
        ASSERT_TRUE(made.ok()) << made.output;
        int width = 0, height = 0;
        const std::vector<std::uint8_t> shown = ShownBy(path, &width, &height);
        PICTURE_FILE picture;
        picture.Open(path, 0, false);
        ASSERT_EQ(picture.type, kPictureKit) << picture.error_text;
        ASSERT_EQ(picture.width, width);
        // Equal sizes are required before the comparison, because both sample lists must match
        // pixel for pixel.
        ASSERT_EQ(picture.height, height);
        KPTR<FBUF> read = picture.ReadIntoFbuf();
        ASSERT_TRUE(read) << picture.error_text;
        std::vector<std::uint8_t> ours;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint32_t p = read->Row(y)[x];
                // The photo is opaque, so alpha must be 255 even in the files written with an
                // alpha channel. The reference has no alpha, which is why it is checked here.
                EXPECT_EQ(PixelAlpha(p), 255u) << "opaque at " << x << "," << y;
                ours.insert(ours.end(), {std::uint8_t(PixelRed(p)), std::uint8_t(PixelGreen(p)), std::uint8_t(PixelBlue(p))});
            }
        // Small differences in colour values are tolerated; a flipped picture or swapped channels
        // would fall far below this.
        EXPECT_GE(test::Psnr(ours, shown), 45.0);
        std::filesystem::remove(path);
    }
}

}  // namespace
}  // namespace fw::titler
