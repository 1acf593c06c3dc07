/*
 * Checks the decoder that turns a compressed or plain bitmap frame into a bitmap of the size and
 * depth the caller made. Each test fills an input Dib, opens a decoder with the frame's
 * four-character code and only then decompresses. The ffmpeg program supplies the MJPEG and DV
 * frames, and its own decoding serves as the reference for MJPEG. Expected pixels allow for
 * rounding and compression loss where a codec or scaling is involved.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/bitmap/dib_decoder.h"
#include "filters/dv/filter/dv_module.h"
#include "platform/object/module.h"
#include "support/file_bytes.h"

namespace fw {
namespace {

std::vector<BYTE> ReadAll(const std::filesystem::path& path) {
    return fw::test::ReadFileData(path);
}

// Builds a Dib around compressed bytes. The image size is the length of the data and not width
// times height times 3, so that the copy fits. A failed ASSERT leaves this helper only; the
// calling test goes on.
void Frame(Dib& dib, int width, int height, DWORD fourcc, const std::vector<BYTE>& data) {
    BITMAPINFOHEADER h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = 24;
    h.biCompression = fourcc;
    h.biSizeImage = static_cast<DWORD>(data.size());
    ASSERT_TRUE(dib.CreateFromHeader(&h));
    std::copy(data.begin(), data.end(), dib.Bits());
}

TEST(DibDecoder, ConvertsYuy2ByBt601IntoTheOutputsDepth) {
    Dib input;
    // Two pixels share four bytes in the order Y, U, Y, V: luma 235 is video white, 16 is black,
    // and 128 twice means no colour.
    Frame(input, 2, 1, kFourccYuy2, {235, 128, 16, 128});
    DibDecoder decoder;
    decoder.Open(kFourccYuy2);
    for (const int bits : {24, 32}) {
        Dib output;
        ASSERT_TRUE(output.Create(2, 1, bits));
        ASSERT_TRUE(decoder.Decompress(&output, &input)) << bits;
        // 235 less 16 is 219, and times the usual factor 1.164 that gives 254.9; the expected 254
        // is this cut down, not rounded.
        EXPECT_EQ(output.PixelAddress(0, 0)[0], 254);
        EXPECT_EQ(output.PixelAddress(0, 0)[2], 254);
        EXPECT_EQ(output.PixelAddress(1, 0)[1], 0);
        // The fourth byte has to come out as 255 and not be left at whatever the buffer held.
        if (bits == 32) {
            EXPECT_EQ(output.PixelAddress(1, 0)[3], 255);
        }
    }
    Dib shallow;
    ASSERT_TRUE(shallow.Create(2, 1, 16));
    // The pattern shows whether a refused depth was written to: the buffer must come back
    // unchanged.
    std::fill(shallow.Bits(), shallow.Bits() + shallow.ImageSize(), 0x11);
    EXPECT_FALSE(decoder.Decompress(&shallow, &input));
    EXPECT_EQ(shallow.Bits()[0], 0x11);
}

TEST(DibDecoder, DecodesAnInstalledCodecLikeAnIndependentDecoder) {
    const auto dir = std::filesystem::path(std::getenv("HOME")) / "frames";
    std::filesystem::create_directories(dir);
    const auto mjpg = dir / "frame.mjpg";
    const auto raw = dir / "frame.raw";
    // The first command makes one MJPEG picture, the second decodes that same file to raw BGR.
    // Joined by &&, they give a nonzero result if either fails.
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=1 -frames:v 1 -c:v mjpeg -q:v 2 -f mjpeg '" +
                           mjpg.string() + "' && ffmpeg -v error -y -i '" + mjpg.string() +
                           "' -f rawvideo -pix_fmt bgr24 '" + raw.string() + "'").c_str()),
              0);
    Dib input;
    Frame(input, 64, 48, MakeFourcc('M', 'J', 'P', 'G'), ReadAll(mjpg));
    const auto expected = ReadAll(raw);
    ASSERT_EQ(expected.size(), 64u * 48 * 3);

    DibDecoder decoder;
    decoder.Open(MakeFourcc('M', 'J', 'P', 'G'));
    Dib output;
    ASSERT_TRUE(output.Create(64, 48, 24));
    // Two frames of one format: the count of 1 below shows that the codec is begun once and kept
    // running.
    for (int frame = 0; frame < 2; ++frame) ASSERT_TRUE(decoder.Decompress(&output, &input));
    EXPECT_EQ(decoder.BeginCount(), 1);
    // Averages the difference per byte, since two JPEG decoders need not round alike. The raw file
    // has its top row first and 192 bytes to a row, without padding.
    long total = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64 * 3; ++x) total += std::abs(output.RowAddress(y)[x] - expected[(y * 64) * 3 + x]);
    EXPECT_LT(static_cast<double>(total) / expected.size(), 4.0);

    // Another output size goes through a picture of the input's size and is scaled.
    Dib small;
    ASSERT_TRUE(small.Create(32, 24, 24));
    ASSERT_TRUE(decoder.Decompress(&small, &input));
    // The new output size makes the decoder begin again.
    EXPECT_EQ(decoder.BeginCount(), 2);
    // At half size, pixel (2, 2) covers the area around (4, 4) of the full picture; scaling blends
    // neighbours, hence the wide margin.
    EXPECT_NEAR(small.PixelAddress(2, 2)[0], output.PixelAddress(4, 4)[0], 40);

    Dib unknown;
    // The data is a good MJPEG frame; the unknown code alone makes the decoder refuse it.
    Frame(unknown, 64, 48, MakeFourcc('Z', 'Z', 'Z', 'Z'), ReadAll(mjpg));
    DibDecoder other;
    other.Open(MakeFourcc('Z', 'Z', 'Z', 'Z'));
    EXPECT_FALSE(other.Decompress(&output, &unknown));
}

TEST(DibDecoder, UncompressedFramesAreOnlyScaled) {
    Dib input;
    ASSERT_TRUE(input.Create(8, 8, 24));
    // One colour throughout, so scaling cannot alter it and an exact comparison holds.
    input.Set(RGB(9, 99, 199));
    Dib output;
    ASSERT_TRUE(output.Create(4, 4, 24));
    DibDecoder decoder;
    decoder.Open(kFourccDib);
    ASSERT_TRUE(decoder.Decompress(&output, &input));
    EXPECT_EQ(output.GetPixelValue(3, 3), input.GetPixelValue(0, 0));
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

TEST(DibDecoder, DecodesDvFramesAndTheirAspect) {
    // The DV codec comes from this module, so it is registered before a DV frame is decoded.
    RegisterModule(dvfilter::DvCodecModule());
    const auto dir = std::filesystem::path(std::getenv("HOME")) / "frames";
    std::filesystem::create_directories(dir);
    // A DV frame has a fixed size of 12000 bytes per sequence: 12 sequences make 144000 for 576
    // lines, 10 make 120000 for 480.
    struct Standard { int lines; const char* rate; const char* pixels; std::size_t bytes; } standards[] = {
        {576, "25", "yuv420p", 144000}, {480, "30000/1001", "yuv411p", 120000}};
    for (const auto& standard : standards) {
        for (const char* aspect : {"16:9", "4:3"}) {
            SCOPED_TRACE(std::to_string(standard.lines) + " lines, " + aspect);
            const int lines = standard.lines;
            const auto dv = dir / "frame.dv";
            // A white picture with its upper half painted black, so that a flipped image would be
            // noticed.
            const std::string command = "ffmpeg -v error -y -f lavfi -i color=c=white:size=720x" + std::to_string(lines) +
                                        ":rate=" + standard.rate + " -frames:v 1 -vf drawbox=x=0:y=0:w=720:h=" +
                                        std::to_string(lines / 2) + ":color=black:t=fill -c:v dvvideo -pix_fmt " +
                                        standard.pixels + " -aspect " + aspect + " -f dv '" + dv.string() + "'";
            ASSERT_EQ(std::system(command.c_str()), 0);
            const auto bytes = ReadAll(dv);
            ASSERT_EQ(bytes.size(), standard.bytes);
            Dib input;
            Frame(input, 720, lines, kFourccDvsdLower, bytes);
            // Quarter size straight from the decoder, the full frame, a size reached by scaling, half
            // size at 32 bits, and for PAL frames eighth size squeezed to 88 columns.
            struct Output { int width, height, bits; };
            std::vector<Output> outputs{{180, lines / 4, 24}, {720, lines, 24}, {160, 120, 24}, {360, lines / 2, 32}};
            // An eighth of 576 is 72, but an eighth of 720 is 90, so 88 columns need the extra
            // squeeze.
            if (lines == 576) outputs.push_back({88, 72, 24});
            for (const auto& o : outputs) {
                SCOPED_TRACE(std::to_string(o.width) + "x" + std::to_string(o.height) + "x" + std::to_string(o.bits));
                Dib output;
                ASSERT_TRUE(output.Create(o.width, o.height, o.bits));
                // Starts black, so the white expected in the last row can come only from the
                // decoder.
                std::memset(output.Bits(), 0, output.ImageSize());
                DibDecoder decoder;
                decoder.Open(kFourccDvsdLower);
                ASSERT_TRUE(decoder.Decompress(&output, &input));
                // Black above, white below: the picture lands the right way up.
                for (const int x : {0, o.width / 2, o.width - 1}) {
                    // For 144 rows these are row 36, in the middle of the black half, and row 143,
                    // the last white one. The limits leave room for compression loss.
                    EXPECT_LT(output.PixelAddress(x, o.height / 4)[1], 25) << x;
                    EXPECT_GT(output.PixelAddress(x, o.height - 1)[1], 230) << x;
                }
                // The aspect has to come from the DV data: 180 by 144 alone would give 1.25,
                // neither 4:3 nor 16:9.
                double shown = 0;
                EXPECT_TRUE(output.GetAspectRatioIfSet(&shown));
                EXPECT_NEAR(shown, aspect[0] == '1' ? 16.0 / 9.0 : 4.0 / 3.0, 1e-9);
            }
        }
    }
    // A frame that is too short for its standard is refused by the decoder and reported.
    Dib cut;
    // 1000 bytes, where a full frame of 576 lines has 144000.
    Frame(cut, 720, 576, kFourccDvsdLower, std::vector<BYTE>(1000, 0x1F));
    Dib output;
    ASSERT_TRUE(output.Create(180, 144, 24));
    DibDecoder decoder;
    decoder.Open(kFourccDvsdLower);
    EXPECT_FALSE(decoder.Decompress(&output, &cut));
}

}  // namespace
}  // namespace fw
