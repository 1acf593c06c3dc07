// Every output format of a decoded stream against ffmpeg's planar decode, packed here by the
// output rules: chroma rows, quarter-size decimation, the fixed-point RGB formulas, row order.
#include <gtest/gtest.h>

#include <algorithm>

#include "filters/videodecoder/decoder_engine.h"
#include "filters/videodecoder/stream_fixtures.h"

namespace fw::videodecoder::test {
namespace {

// Decodes one interlaced stream into eight output formats and compares each bitmap with one that
// Expected packs from ffmpeg's planar frame. Expected derives size, row order and chroma position
// from the format code and leaves the colour arithmetic to Rgb. The fixture is made once, while
// the engine decodes the stream again for each code. Frames are compared by PSNR rather than byte
// for byte, which leaves room for small differences between the two decoders.
constexpr int kWidth = 360, kHeight = 270;  // a partly used macroblock column and row

uint8_t Clamp(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Writes blue, green, red and, for four bytes, a zero. The shifts round towards minus infinity,
// and the quarter formulas shift at other points than the full-size ones, so results can differ by
// one: for u = 1 and v = -1 the green term is -1 in quarter size and 0 in full size. Merging the
// branches would lose that.
void Rgb(int y, int cb, int cr, bool quarter, uint8_t* out, int bytes_per_pixel) {
    // Luma below 16 counts as black. For y = 235, 219 * 4 * 19071 >> 16 gives 254, not 255.
    const int scaled = ((std::max(y - 16, 0) * 4) * 19071) >> 16;
    const int u = cb - 128, v = cr - 128;
    const int bu = ((u * 8) * 16531) >> 16;
    const int rv = quarter ? ((v * 4) * 26149) >> 16 : ((v * 8) * 13074) >> 16;
    const int g = quarter ? (((v * 2) * -26640) >> 16) + ((u * -25625) >> 16) : (u * -12812 + v * -26640) >> 15;
    out[0] = Clamp(scaled + bu);
    out[1] = Clamp(scaled + g);
    out[2] = Clamp(scaled + rv);
    if (bytes_per_pixel == 4) out[3] = 0;
}

// The bitmap that `code` should hold for one planar 4:2:0 interlaced frame.
std::vector<uint8_t> Expected(const std::vector<uint8_t>& planar, int32_t code) {
    const uint8_t* luma = planar.data();
    const uint8_t* cb = luma + kWidth * kHeight;
    const uint8_t* cr = cb + (kWidth / 2) * (kHeight / 2);
    const auto Y = [&](int r, int c) { return luma[r * kWidth + c]; };
    const auto U = [&](int r, int c) { return cb[r * (kWidth / 2) + c]; };
    const auto V = [&](int r, int c) { return cr[r * (kWidth / 2) + c]; };
    // The low byte is the pixel format, and adding 256 halves both dimensions: 262 is format 6 at
    // 180 x 135.
    const int base = code & 0xFF;
    const bool quarter = code >= 256;
    const bool rgb = base == format::kRgb24 || base == format::kRgb32;
    const int stride = DecoderEngine::DefaultStride(code, kWidth);
    const int rows = quarter ? kHeight / 2 : kHeight;
    const int pixels = quarter ? kWidth / 2 : kWidth;
    std::vector<uint8_t> out(static_cast<size_t>(stride) * rows);
    for (int row = 0; row < rows; ++row) {
        uint8_t* line = out.data() + static_cast<size_t>(rgb ? rows - 1 - row : row) * stride;
        for (int i = 0; i < pixels; ++i) {
            // Luma rows 0 to 3 take chroma rows 0, 1, 0, 1 in YUV but 0, 0, 1, 1 in RGB. YUV row
            // 269 would need chroma row 135, so it is clamped to 134, the last one in the planar
            // frame.
            if (!quarter) {
                // YUV of interlaced pictures repeats chroma by fields, RGB by frames.
                const int chroma_row = std::min(rgb ? row / 2 : (row / 4) * 2 + (row & 1), kHeight / 2 - 1);
                if (rgb) {
                    Rgb(Y(row, i), U(chroma_row, i / 2), V(chroma_row, i / 2), false, line + i * (base == 4 ? 3 : 4),
                        base == 4 ? 3 : 4);
                } else {
                    const uint8_t chroma = (i & 1) ? V(chroma_row, i / 2) : U(chroma_row, i / 2);
                    // The comparison serves as a byte offset of 0 or 1: luma goes to the odd bytes
                    // for UYVY and to the even bytes otherwise.
                    line[2 * i + (base == format::kUyvy)] = Y(row, i);
                    line[2 * i + (base != format::kUyvy)] = chroma;
                }
                continue;
            }
            // Quarter size drops the odd luma rows and averages pairs across, rounding up: 10 and
            // 13 give 12.
            const int y = (Y(2 * row, 2 * i) + Y(2 * row, 2 * i + 1) + 1) / 2;
            if (rgb) {
                // The half-size picture has the dimensions of the chroma planes, so chroma is used
                // here without any scaling.
                Rgb(y, U(row, i), V(row, i), true, line + i * (base == 4 ? 3 : 4), base == 4 ? 3 : 4);
            } else {
                // Each output pair shares one U and one V, averaged from two neighbours: pixel 5
                // has j = 2 and takes V from columns 4 and 5.
                const int j = i / 2;
                const uint8_t chroma = (i & 1) ? static_cast<uint8_t>((V(row, 2 * j) + V(row, 2 * j + 1) + 1) / 2)
                                               : static_cast<uint8_t>((U(row, 2 * j) + U(row, 2 * j + 1) + 1) / 2);
                line[2 * i + (base == format::kUyvy)] = static_cast<uint8_t>(y);
                line[2 * i + (base != format::kUyvy)] = chroma;
            }
        }
    }
    return out;
}

TEST(OutputFormats, EveryFormatMatchesFfmpegPackedByTheOutputRules) {
    const Fixture fixture = MakeFixture("formats", kWidth, kHeight, 13,
                                        "-c:v mpeg2video -b:v 3M -bf 2 -g 12 -flags +ildct+ilme -top 1");
    const auto stream = ReadFile(fixture.stream);
    for (const int32_t code : {4, 5, 6, 7, 260, 261, 262, 263}) {
        SCOPED_TRACE(code);
        const EngineRun run = DecodeWithEngine(stream, kWidth, kHeight, code);
        ASSERT_EQ(run.failures, 0);
        // Stops the test on a count mismatch, since the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(run.frames.size(), fixture.reference.size());
        for (size_t i = 0; i < run.frames.size(); ++i) {
            const auto expected = Expected(fixture.reference[i], code);
            ASSERT_EQ(run.frames[i].size(), expected.size());
            // The field-wise chroma of the last luma row (269) is coded row 135, which lies
            // below the picture that ffmpeg shows: that row is left out.
            const size_t compared =
                (code == 6 || code == 7) ? expected.size() - static_cast<size_t>(2 * kWidth) : expected.size();
            EXPECT_GT(Psnr(run.frames[i].data(), expected.data(), compared), 42.0) << "picture " << i;
        }
    }
}

}  // namespace
}  // namespace fw::videodecoder::test
