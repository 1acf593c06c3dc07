// Picture to blocks: converters, DCT mode decisions, transforms and classes on worked values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>
#include <vector>

#include "filters/dv/encoder/forward_transform.h"
#include "filters/dv/encoder/segment_builder.h"

namespace fw::dvencoder {
namespace {

// A packed line of `pixels` Y U Y V pairs, or 32-bit pixels, filled from per-pixel values.
struct PackedPicture {
    Reader reader;
    int width, lines;
    // Lines follow one another with no padding, so the pitch is exactly width times pixel size.
    // This member must stay declared after reader, because its initialiser calls Bytes(), which
    // reads reader, and members are initialised in declaration order.
    std::vector<uint8_t> bytes;
    PackedPicture(Reader r, int w, int h) : reader(r), width(w), lines(h), bytes(size_t(w * h * Bytes()), 0) {}
    int Bytes() const { return reader == Reader::kYcbcr32 ? 4 : 2; }
    ptrdiff_t Pitch() const { return width * Bytes(); }
    uint8_t* Pixel(int x, int y) { return bytes.data() + y * Pitch() + x * Bytes(); }
    // Luma is byte 0 of a 32-bit or luma-first pixel and byte 1 of a chroma-first one.
    void SetY(int x, int y, int v) { Pixel(x, y)[reader == Reader::kYcbcr32 ? 0 : reader == Reader::kLumaFirst ? 0 : 1] = uint8_t(v); }
    // Chroma of pixel x (32-bit) or of the 4:2:2 sample that covers x.
    void SetChroma(int x, int y, int cb, int cr) {
        if (reader == Reader::kYcbcr32) {
            Pixel(x, y)[1] = uint8_t(cb), Pixel(x, y)[2] = uint8_t(cr);
            return;
        }
        // Clearing the low bit of x finds the start of the two-pixel group, so pixels 6 and 7
        // write the same chroma bytes and the later call wins. Within the four bytes Cb sits at 1
        // and Cr at 3 for luma-first, or at 0 and 2 for chroma-first.
        uint8_t* pair = Pixel(x & ~1, y);
        const int u = reader == Reader::kLumaFirst ? 1 : 0;
        pair[u] = uint8_t(cb), pair[u + 2] = uint8_t(cr);
    }
    void Fill(int y, int cb, int cr) {
        for (int line = 0; line < lines; ++line) {
            for (int x = 0; x < width; ++x) SetY(x, line, y), SetChroma(x, line, cb, cr);
        }
    }
};

const Reader kPackedReaders[] = {Reader::kCbFirst, Reader::kLumaFirst, Reader::kYcbcr32};

TEST(DvConverters, GreyStaysGreyOnEveryPathAndEdge) {
    for (const Reader reader : kPackedReaders) {
        PackedPicture picture(reader, 128, 16);
        picture.Fill(128, 128, 128);
        // The macroblock starts 48 pixels in, so filters reaching left stay inside the picture.
        const uint8_t* at = picture.Pixel(48, 0);
        for (const bool filtered : {false, true}) {
            for (const int kind : {kInterior, kLeftEdge, kRightEdge}) {
                SCOPED_TRACE(testing::Message() << "reader " << int(reader) << " filtered " << filtered << " kind " << kind);
                int16_t blocks[6][64];
                // Only the left-edge kind is given the first column of the picture; the other two
                // kinds start at pixel 48 and have picture on both sides.
                Convert411(kind == kLeftEdge ? picture.Pixel(0, 0) : at, picture.Pitch(), reader, filtered, kind, blocks);
                for (const auto& block : blocks) {
                    for (const int16_t v : block) ASSERT_EQ(v, 128);
                }
            }
        }
        int16_t blocks[6][64];
        Convert420(at, picture.Pitch(), reader, blocks);
        for (const auto& block : blocks) {
            for (const int16_t v : block) ASSERT_EQ(v, 128);
        }
        Convert422(at, picture.Pitch(), reader, blocks);
        for (int b = 0; b < 4; ++b) {
            for (const int16_t v : blocks[b]) ASSERT_EQ(v, 128);
        }
    }
}

TEST(DvConverters, AverageChromaToFourOneOne) {
    PackedPicture packed(Reader::kLumaFirst, 32, 8);
    packed.Fill(16, 128, 128);
    const int u[4] = {10, 20, 30, 40};
    // Each 4:2:2 sample covers two pixels, so pixels 0 to 7 carry 10, 10, 20, 20, 30, 30, 40, 40.
    // One 4:1:1 sample spans four pixels: (10 + 20) / 2 = 15 and (30 + 40) / 2 = 35.
    for (int x = 0; x < 8; ++x) packed.SetChroma(x, 0, u[x / 2], 128);
    int16_t blocks[6][64];
    Convert411(packed.Pixel(0, 0), packed.Pitch(), Reader::kLumaFirst, false, kInterior, blocks);
    EXPECT_EQ(blocks[5][0], 15);
    EXPECT_EQ(blocks[5][1], 35);

    PackedPicture pixels(Reader::kYcbcr32, 32, 8);
    pixels.Fill(16, 0, 128);
    // The two 255s sit on either side of the boundary between the first and second group of four
    // pixels. The expected results differ, 128 against 64, so the 32-bit path weights the last
    // pixel of a group more than the first; a plain mean would give 64 for both.
    pixels.SetChroma(3, 0, 255, 128);
    pixels.SetChroma(4, 0, 255, 128);
    Convert411(pixels.Pixel(0, 0), pixels.Pitch(), Reader::kYcbcr32, false, kInterior, blocks);
    EXPECT_EQ(blocks[5][0], 128);    // 0, 0, 0, 255
    EXPECT_EQ(blocks[5][1], 64);     // 255, 0, 0, 0
}

TEST(DvConverters, NegativeFilterSumsGiveZeroNotFullChroma) {
    // Chroma 0 except 255 under a tap of weight -1 of the interior 16-tap filter of output 0.
    PackedPicture packed(Reader::kLumaFirst, 128, 8);
    packed.Fill(128, 0, 128);
    // Starting at pixel 64 leaves room for the filter taps to the left. Offsets count chroma
    // samples and the factor 2 turns them into pixels, so the lone 255 goes to pixel 64 - 14 = 50.
    const int x0 = 64;
    packed.SetChroma(x0 + 2 * (-8 + 1), 0, 255, 128);
    int16_t blocks[6][64];
    Convert411(packed.Pixel(x0, 0), packed.Pitch(), Reader::kLumaFirst, true, kInterior, blocks);
    // The weighted sum is negative here and has to be clamped to 0; cut down to a byte without
    // clamping it would wrap to a value near 255.
    EXPECT_EQ(blocks[5][0], 0);
}

TEST(DvConverters, FourTwoZeroAveragesWithinEachField) {
    PackedPicture packed(Reader::kCbFirst, 16, 16);
    packed.Fill(16, 128, 128);
    for (int x = 0; x < 16; ++x) {
        for (const int y : {0, 1}) packed.SetChroma(x, y, 100, 128);
        for (const int y : {2, 3}) packed.SetChroma(x, y, 200, 128);
    }
    int16_t blocks[6][64];
    Convert420(packed.Pixel(0, 0), packed.Pitch(), Reader::kCbFirst, blocks);
    EXPECT_EQ(blocks[5][0], 150);
    EXPECT_EQ(blocks[5][8], 150);
    EXPECT_EQ(blocks[5][16], 128);
}

// Every sample of a picture of distinct values lands where the 4:2:0 rule puts it, in both byte
// orders: luma 16 x 16 into four blocks, and each chroma row the rounded-up average of two lines
// two apart within one field, Cr in block 4 and Cb in block 5.
TEST(DvConverters, FourTwoZeroPlacesEverySampleOfBothByteOrders) {
    for (const Reader reader : {Reader::kCbFirst, Reader::kLumaFirst}) {
        SCOPED_TRACE(int(reader));
        PackedPicture packed(reader, 16, 16);
        const auto luma = [](int x, int y) { return (37 * x + 11 * y) % 256; };
        const auto cb = [](int x, int y) { return (5 * x + 61 * y + 3) % 256; };
        // The 512 keeps the left operand of % positive, since C++ gives a negative remainder for a
        // negative value. At x = 7, y = 15 the sum without it is 251 - 49 - 435 = -233.
        const auto cr = [](int x, int y) { return (251 - 7 * x - 29 * y + 512) % 256; };
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) packed.SetY(x, y, luma(x, y)), packed.SetChroma(x, y, cb(x / 2, y), cr(x / 2, y));
        }
        int16_t blocks[6][64];
        Convert420(packed.Pixel(0, 0), packed.Pitch(), reader, blocks);
        for (int y = 0; y < 16; ++y) {
            // Luma blocks run left to right, then down: pixel (9, 10) is in block 3 at index 2 * 8
            // + 1 = 17.
            for (int x = 0; x < 16; ++x) ASSERT_EQ(blocks[(y / 8) * 2 + x / 8][(y % 8) * 8 + x % 8], luma(x, y)) << x << "," << y;
        }
        const int first_line[8] = {0, 1, 4, 5, 8, 9, 12, 13};
        for (int row = 0; row < 8; ++row) {
            for (int i = 0; i < 8; ++i) {
                const int y = first_line[row];
                ASSERT_EQ(blocks[4][row * 8 + i], (cr(i, y) + cr(i, y + 2) + 1) / 2) << row << "," << i;
                ASSERT_EQ(blocks[5][row * 8 + i], (cb(i, y) + cb(i, y + 2) + 1) / 2) << row << "," << i;
            }
        }
    }
}

TEST(DvConverters, RightEdgeMacroblocksKeepUpperAndLowerLinesInTheirHalves) {
    PackedPicture packed(Reader::kLumaFirst, 64, 16);
    packed.Fill(50, 128, 128);
    for (int x = 0; x < 64; ++x) {
        for (int y = 8; y < 16; ++y) packed.SetY(x, y, 90), packed.SetChroma(x, y, 60, 128);
    }
    int16_t blocks[6][64];
    Convert411(packed.Pixel(48, 0), packed.Pitch(), Reader::kLumaFirst, false, kRightEdge, blocks);
    EXPECT_EQ(blocks[1][63], 50);
    EXPECT_EQ(blocks[2][0], 90);
    EXPECT_EQ(blocks[5][3], 128);
    EXPECT_EQ(blocks[5][4], 60);
}

TEST(DvTransform, MatchesTheWeightedTransformWithinOne) {
    // Weight of a coefficient by its frequency along one axis; the weight of a 2-D term is the
    // product of two of these.
    const auto w = [](int k) {
        const auto cs = [](int n) { return std::cos(n * std::numbers::pi / 16); };
        const double weights[8] = {1, cs(4) / (4 * cs(7) * cs(2)), cs(4) / (2 * cs(6)), 1 / (2 * cs(5)), 7.0 / 8,
                                   cs(4) / cs(3), cs(4) / cs(2), cs(4) / cs(1)};
        return weights[k];
    };
    const auto c = [](int k) { return k == 0 ? 1 / std::sqrt(2.0) : 1.0; };
    uint32_t seed = 7;
    for (int trial = 0; trial < 50; ++trial) {
        int16_t x[64];
        for (int16_t& v : x) {
            // A fixed seed and wrapping unsigned arithmetic give the same blocks on each run. The
            // sample is taken from the upper bits because the low bits of such a generator repeat
            // quickly.
            seed = seed * 1103515245 + 12345;
            v = int16_t((seed >> 16) % 256);
        }
        int16_t frame[64], fields[64], frame_down[64], fields_down[64];
        ForwardDct88(x, frame, 1, frame_down);
        ForwardDct248(x, fields, fields_down);
        // Rounded toward zero, each AC term is the nearest one or one closer to zero; the DC stays.
        for (const auto& [nearest, down] : {std::pair{frame, frame_down}, std::pair{fields, fields_down}}) {
            EXPECT_EQ(down[0], nearest[0]);
            for (int k = 1; k < 64; ++k) {
                // A nearest value of 5 allows 5 or 4, and -5 allows -5 or -4. The checks against
                // the exact sum further down also make sure that the magnitude does not exceed the
                // true one.
                ASSERT_TRUE(down[k] == nearest[k] || down[k] == nearest[k] - (nearest[k] > 0 ? 1 : -1)) << k;
            }
        }
        for (int k = 0; k < 64; ++k) {
            {
                // The zigzag table maps output position k to a raster index, which splits into
                // vertical and horizontal frequency.
                const int v = kZigzag88[k] / 8, h = kZigzag88[k] % 8;
                double sum = 0;
                for (int i = 0; i < 8; ++i) {
                    for (int j = 0; j < 8; ++j) {
                        sum += x[i * 8 + j] * std::cos((2 * j + 1) * h * std::numbers::pi / 16) *
                               std::cos((2 * i + 1) * v * std::numbers::pi / 16);
                    }
                }
                // c(h) * c(v) / 4 is the usual 8 x 8 DCT scale and the leading 0.5 halves it. A
                // flat block of 100 sums to 6400, and 0.5 * 0.5 / 4 * 6400 gives a DC of 400.
                const double expected = 0.5 * w(h) * w(v) * c(h) * c(v) / 4 * sum;
                ASSERT_NEAR(frame[k], expected, 1.0) << "8-8 position " << k;
                ASSERT_NEAR(frame_down[k], expected, 1.0) << "8-8 position " << k;
                if (k > 0) {
                    ASSERT_LE(std::abs(frame_down[k]), std::abs(expected) + 0.01) << "8-8 position " << k;
                }
            }
            {
                // In the 2-4-8 transform rows 0 to 3 hold the transform of the sums of line pairs
                // and rows 4 to 7 that of their differences, each with four vertical frequencies.
                const int row = kZigzag248[k] / 8, h = kZigzag248[k] % 8;
                const int v = row % 4;
                const int sign = row < 4 ? 1 : -1;
                double sum = 0;
                for (int z = 0; z < 4; ++z) {
                    for (int j = 0; j < 8; ++j) {
                        const double s = x[2 * z * 8 + j] + sign * x[(2 * z + 1) * 8 + j];
                        sum += s * std::cos((2 * j + 1) * h * std::numbers::pi / 16) *
                               std::cos((2 * z + 1) * v * std::numbers::pi / 8);
                    }
                }
                // Vertical frequency v of the four-point transform is weighted like frequency 2v
                // of the eight-point one, so the weight index reaches 6 at most.
                const double expected = 0.5 * w(h) * w(2 * v) * c(h) * c(v) / 4 * sum;
                ASSERT_NEAR(fields[k], expected, 1.0) << "2-4-8 position " << k;
                ASSERT_NEAR(fields_down[k], expected, 1.0) << "2-4-8 position " << k;
                if (k > 0) {
                    ASSERT_LE(std::abs(fields_down[k]), std::abs(expected) + 0.01) << "2-4-8 position " << k;
                }
            }
        }
    }
}

TEST(DvTransform, WorkedBlocks) {
    int16_t flat[64], out[64];
    for (int16_t& v : flat) v = 100;
    ForwardDct88(flat, out);
    EXPECT_EQ(out[0], 400);
    for (int k = 1; k < 64; ++k) EXPECT_EQ(out[k], 0);
    EXPECT_EQ(LinePairActivity(flat), 0);
    // With no AC energy the class depends on the block number alone: luma block 0 gets 0, Cr block
    // 4 gets 1 and Cb block 5 gets 2.
    EXPECT_EQ(ChooseClass(out, 0), 0);
    EXPECT_EQ(ChooseClass(out, 4), 1);
    EXPECT_EQ(ChooseClass(out, 5), 2);

    int16_t combed[64];
    for (int i = 0; i < 64; ++i) combed[i] = int16_t((i / 8) % 2 ? 255 : 0);
    EXPECT_EQ(LinePairActivity(combed), 1);
    ForwardDct248(combed, out);
    // Each line pair sums to 255, so 32 sums make 8160, and the DC scale of 1/16 gives 510. The
    // difference is even line minus odd line, -255, hence -510.
    EXPECT_EQ(out[0], 510);
    EXPECT_EQ(out[1], -510);    // (4, 0): the difference term
    for (int k = 2; k < 64; ++k) EXPECT_EQ(out[k], 0);

    for (const auto& [odd, mode] : {std::pair{7, 1}, std::pair{6, 0}}) {
        int16_t lines[64];
        for (int i = 0; i < 64; ++i) lines[i] = int16_t((i / 8) % 2 ? odd : 0);
        EXPECT_EQ(LinePairActivity(lines), mode);
    }

    int16_t cosine[64];
    for (int i = 0; i < 64; ++i) {
        cosine[i] = int16_t(std::lround(128 + 60 * std::cos((2 * (i % 8) + 1) * std::numbers::pi / 16)));
    }
    ForwardDct88(cosine, out);
    // The cosine sums to 60 * 4 * 8 = 1920, and 0.5 * 0.981 * 0.707 / 4 * 1920 is about 166. The
    // constant 128 adds nothing to this term.
    EXPECT_NEAR(out[1], 166, 1);

    int16_t ac[64] = {};
    for (const auto& [largest, luma, cb] : {std::tuple{35, 2, 3}, std::tuple{36, 3, 3}, std::tuple{12, 1, 3}}) {
        // The value is negative to show that the class follows the magnitude. For luma the step
        // from class 2 to 3 lies between 35 and 36, while the Cb block already has class 3 at 12.
        ac[5] = int16_t(-largest);
        EXPECT_EQ(ChooseClass(ac, 0), luma) << largest;
        EXPECT_EQ(ChooseClass(ac, 5), cb) << largest;
    }

    int16_t hd[64];
    for (int16_t& v : hd) v = 512;
    // The third argument scales the output: 512 * 64 / 16 = 2048, times 4 is 8192.
    ForwardDct88(hd, out, 4);
    EXPECT_EQ(out[0], 8192);
}

TEST(DvTransform, HighDefinitionFieldDecision) {
    int16_t blocks[8][64];
    for (int b = 0; b < 8; ++b) {
        for (int i = 0; i < 64; ++i) blocks[b][i] = int16_t((i / 8) % 2 ? 0 : 100);
    }
    blocks[0][8] = 1;    // row 1 of block 0, to follow through the reordering
    blocks[4][0] = 77;   // row 0 of block 4
    // A result of -1 also means that the blocks were rewritten in place, with even lines gathered
    // in the upper blocks and odd lines in the lower ones.
    EXPECT_EQ(DecideFieldsHd(blocks), -1);
    EXPECT_EQ(blocks[0][32], 77);   // block 0 row 4 is line 8, the first of block 4
    EXPECT_EQ(blocks[4][0], 1);     // block 4 row 0 is line 1
    for (int b = 0; b < 8; ++b) {
        for (int i = 0; i < 64; ++i) blocks[b][i] = int16_t((i / 8) % 2 ? 100 : 0);
    }
    // With the sign of the line differences reversed the answer is 0 and the lines stay where they
    // were, so row 1 of block 0 still reads 100.
    EXPECT_EQ(DecideFieldsHd(blocks), 0);
    EXPECT_EQ(blocks[0][8], 100);
}

}  // namespace
}  // namespace fw::dvencoder
