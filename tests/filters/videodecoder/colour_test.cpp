// Pixel arithmetic and layout of the output formats, on hand-made pictures.
#include <gtest/gtest.h>

#include <array>

#include "filters/videodecoder/decoder_engine.h"

namespace fw::videodecoder::test {
namespace {

// A W x H 4:2:0 or 4:2:2 picture in the engine's layout, filled with one colour.
struct Picture {
    // A chroma row is `width` bytes of alternating Cb and Cr, with one row per luma row in 4:2:2
    // and one per two luma rows in 4:2:0, so 16 x 4 in 4:2:0 has 64 luma and 32 chroma bytes. The
    // loop writes bytes in twos, so the chroma size must be even.
    Picture(int width, int height, bool is_422, uint8_t y, uint8_t cb, uint8_t cr)
        : width(width), height(height), luma(static_cast<size_t>(width) * height, y),
          chroma(static_cast<size_t>(width) * (is_422 ? height : height / 2)) {
        for (size_t i = 0; i < chroma.size(); i += 2) {
            chroma[i] = cb;
            chroma[i + 1] = cr;
        }
    }
    // The pair borrows the vectors' storage, so the picture must outlive the conversion.
    Pair AsPair() { return {luma.data(), chroma.data()}; }
    int width, height;
    std::vector<uint8_t> luma, chroma;
};

// Converts a flat 16 x 4 picture and reads back the first output pixel. With one colour
// throughout, it does not matter which row is stored first.
std::array<int, 3> FirstRgb(int32_t format_code, uint8_t y, uint8_t cb, uint8_t cr) {
    Picture picture(16, 4, false, y, cb, cr);
    const FrameConverter convert = DecoderEngine::ChooseFrameConverter(format_code, 1, true);
    const int32_t stride = DecoderEngine::DefaultStride(format_code, 16);
    std::vector<uint8_t> out(static_cast<size_t>(stride) * 4);
    convert(picture.AsPair(), out.data(), 16, 4, 16, stride, 1);
    return {out[2], out[1], out[0]};  // R, G, B
}

TEST(Colour, FixedPointFormulasGiveTheWorkedValues) {
    struct Row {
        uint8_t y, cb, cr;
        // Full and quarter size have separate expectations because their results can differ by
        // one: {145, 54, 34} gives green 255 in one and 254 in the other.
        std::array<int, 3> full, quarter;
    };
    // With the usual BT.601 factors, luma 235 gives 1.164 * 219 = 254.9, cut to 254, and 255 gives
    // 278, clamped to 255. In the last row luma is below 16 and adds nothing: the chroma terms
    // alone, (0.391 + 0.813) * 128, make green 154.
    const Row rows[] = {
        {16, 128, 128, {0, 0, 0}, {0, 0, 0}},
        {235, 128, 128, {254, 254, 254}, {254, 254, 254}},
        {255, 128, 128, {255, 255, 255}, {255, 255, 255}},
        {128, 128, 128, {130, 130, 130}, {130, 130, 130}},
        {145, 54, 34, {0, 255, 0}, {0, 254, 0}},
        {0, 0, 0, {0, 154, 0}, {0, 154, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << int(row.y) << "," << int(row.cb) << "," << int(row.cr));
        EXPECT_EQ(FirstRgb(format::kRgb24, row.y, row.cb, row.cr), row.full);
        EXPECT_EQ(FirstRgb(format::kRgb32, row.y, row.cb, row.cr), row.full);
        EXPECT_EQ(FirstRgb(format::kRgb24 + format::kQuarterSize, row.y, row.cb, row.cr), row.quarter);
        EXPECT_EQ(FirstRgb(format::kRgb32 + format::kQuarterSize, row.y, row.cb, row.cr), row.quarter);
    }
}

TEST(Colour, RgbIsBottomUpAndPackedYuvTopDown) {
    Picture picture(16, 4, false, 16, 128, 128);
    for (int c = 0; c < 16; ++c) picture.luma[c] = 235;  // a white top row
    // The filler is not 0, so the zeros expected below must really have been written.
    std::vector<uint8_t> rgb(4 * 16 * 4, 0x55);
    DecoderEngine::ChooseFrameConverter(format::kRgb32, 1, true)(picture.AsPair(), rgb.data(), 16, 4, 16, 64, 1);
    EXPECT_EQ(rgb[3 * 64 + 0], 254);  // the top row is the last output row
    EXPECT_EQ(rgb[3 * 64 + 3], 0);    // the fourth byte is always 0
    EXPECT_EQ(rgb[0], 0);
    std::vector<uint8_t> yuy2(2 * 16 * 4);
    DecoderEngine::ChooseFrameConverter(format::kYuy2, 1, true)(picture.AsPair(), yuy2.data(), 16, 4, 16, 32, 0);
    // YUY2 starts with luma and UYVY with chroma, so the same white pixel reads 235, 128 here and
    // 128, 235 below.
    EXPECT_EQ(yuy2[0], 235);
    EXPECT_EQ(yuy2[1], 128);
    EXPECT_EQ(yuy2[3 * 32], 16);
    std::vector<uint8_t> uyvy(2 * 16 * 4);
    DecoderEngine::ChooseFrameConverter(format::kUyvy, 1, true)(picture.AsPair(), uyvy.data(), 16, 4, 16, 32, 0);
    EXPECT_EQ(uyvy[0], 128);
    EXPECT_EQ(uyvy[1], 235);
}

TEST(Colour, ChromaRowsFollowFramesFieldsAndQuarterSize) {
    // 4:2:0, 16 x 8: chroma row k carries Cb = 10 * (k + 1), Cr = 200 + k.
    Picture picture(16, 8, false, 100, 0, 0);
    for (int k = 0; k < 4; ++k) {
        for (int j = 0; j < 8; ++j) {
            picture.chroma[16 * k + 2 * j] = static_cast<uint8_t>(10 * (k + 1));
            picture.chroma[16 * k + 2 * j + 1] = static_cast<uint8_t>(200 + k);
        }
    }
    std::vector<uint8_t> out(32 * 8);
    // Byte 1 of a YUY2 row is its first Cb, so a value of 30 maps back to chroma row 30 / 10 - 1 =
    // 2.
    const auto chroma_of_row = [&](int row) { return out[32 * row + 1] / 10 - 1; };
    // Each field has its own chroma rows here, so luma row r takes chroma row 2 * (r / 4) + r % 2:
    // row 5 takes 3 and row 6 takes 2.
    DecoderEngine::ChooseFrameConverter(format::kYuy2, 1, false)(picture.AsPair(), out.data(), 16, 8, 16, 32, 0);
    EXPECT_EQ((std::array<int, 8>{chroma_of_row(0), chroma_of_row(1), chroma_of_row(2), chroma_of_row(3),
                                  chroma_of_row(4), chroma_of_row(5), chroma_of_row(6), chroma_of_row(7)}),
              (std::array<int, 8>{0, 1, 0, 1, 2, 3, 2, 3}));
    DecoderEngine::ChooseFrameConverter(format::kYuy2, 1, true)(picture.AsPair(), out.data(), 16, 8, 16, 32, 0);
    // A progressive picture uses chroma row r / 2. Row 2 tells the two cases apart, as the
    // field-wise rule would give 0.
    EXPECT_EQ(chroma_of_row(2), 1);
    EXPECT_EQ(chroma_of_row(3), 1);
    // RGB of an interlaced picture repeats chroma frame-wise, as for a progressive one.
    std::vector<uint8_t> interlaced(48 * 8), progressive(48 * 8);
    DecoderEngine::ChooseFrameConverter(format::kRgb24, 1, false)(picture.AsPair(), interlaced.data(), 16, 8, 16, 48, 1);
    DecoderEngine::ChooseFrameConverter(format::kRgb24, 1, true)(picture.AsPair(), progressive.data(), 16, 8, 16, 48, 1);
    EXPECT_EQ(interlaced, progressive);

    // Quarter YUY2: row q takes luma row 2q in rounded pairs and chroma row q, pairs averaged.
    picture.luma[0] = 10;
    picture.luma[1] = 11;
    picture.luma[16] = 250;  // row 1 is never used
    picture.chroma[0] = 20;
    picture.chroma[2] = 31;
    std::vector<uint8_t> quarter(16 * 4);
    DecoderEngine::ChooseFrameConverter(format::kYuy2 + format::kQuarterSize, 1, true)(picture.AsPair(), quarter.data(),
                                                                                        16, 8, 16, 16, 0);
    // (10 + 11 + 1) / 2 = 11; mixing in the 250 from row 1 would give far more.
    EXPECT_EQ(quarter[0], 11);
    EXPECT_EQ(quarter[1], 26);   // (20 + 31 + 1) / 2
    EXPECT_EQ(quarter[3], 200);  // Cr of row 0
    EXPECT_EQ(quarter[16 + 1], 20);
}

TEST(Colour, FrameConvertersWriteOnlyTheDisplaySize) {
    // 20 x 5 shown of a 32 x 16 coded picture, into exact-size buffers with a guard after.
    const int32_t codes[] = {4, 5, 6, 7, 260, 261, 262, 263};
    for (const bool is_422 : {false, true}) {
        Picture picture(32, 16, is_422, 90, 100, 110);
        for (const int32_t code : codes) {
            SCOPED_TRACE(::testing::Message() << "format " << code << (is_422 ? " 4:2:2" : " 4:2:0"));
            const int32_t stride = DecoderEngine::DefaultStride(code, 20);
            // Quarter size halves the height rounding down, so five shown rows give two and the
            // fifth has no output.
            const int rows = code >= 256 ? 2 : 5;
            std::vector<uint8_t> out(static_cast<size_t>(stride) * rows + 64, 0xEE);
            DecoderEngine::ChooseFrameConverter(code, is_422 ? 2 : 1, true)(picture.AsPair(), out.data(), 32, 5, 20,
                                                                            stride, (code & 0xFF) <= 5);
            for (size_t i = static_cast<size_t>(stride) * rows; i < out.size(); ++i) {
                ASSERT_EQ(out[i], 0xEE) << i;
            }
            // The guard check alone would also pass for a converter that wrote nothing.
            EXPECT_NE(out[0], 0xEE);
        }
    }
}

}  // namespace
}  // namespace fw::videodecoder::test
