// Our 100 Mb/s frames through our own decoder: the source comes back, the bottom eight lines
// included, and ffmpeg's decode of the same frames agrees with ours.
#include <gtest/gtest.h>

#include "encoder_fixture.h"
#include "filters/dv/dv_decoder.h"
#include "filters/dv/dv_frame_layout.h"

namespace fw::dvencoder::test {
namespace {

// Each case encodes one synthetic picture, decodes the frame with ffmpeg and with our decoder, and
// compares the results by PSNR. A second decoder instance then reads the same frame at an eighth
// of the size. The picture keeps one byte order, uyvy422, from end to end, so buffers can be
// compared byte for byte without conversion.
TEST(DvEncoder, HighDefinitionFramesRoundTripThroughOurDecoder) {
    FW_REQUIRE_FFMPEG();
    struct Case {
        const char* name;
        int code, width, height;
    };
    for (const Case& c : {Case{"rt1080", dv::kHd1080At60, 1280, 1080}, Case{"rt720", dv::kHd720, 960, 720}}) {
        SCOPED_TRACE(c.name);
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        const Bytes source = MakePicture(c.name, "testsrc2=size=" + size + ",noise=alls=10:allf=t", "uyvy422");
        const size_t bytes = 2 * size_t(c.width) * size_t(c.height);
        // The comparisons below read this many bytes through raw pointers, so a short picture must
        // stop the test here. For 1280 x 1080 that is 2764800 bytes, for 960 x 720 it is 1382400.
        ASSERT_EQ(source.size(), bytes);
        Encoder encoder(c.code);
        ASSERT_EQ(encoder.Set(dv::DVC_PARAM_PIXEL_FORMAT, kFormat422), 0);
        ASSERT_EQ(encoder.Set(dv::DVC_PARAM_PACKING, kPackingCbFirst), 0);
        Bytes frame;
        ASSERT_EQ(encoder.Encode(source, frame), 1);
        // A 720-line frame carries two pictures, a 1080-line frame one.
        const int pictures = c.code == dv::kHd720 ? 2 : 1;
        if (pictures == 2) {
            // The direct call reuses the record that Encode has just filled, so source and frame
            // must stay in place until it returns. Both halves then hold the same source picture,
            // which lets one source judge both.
            encoder.record.secondPicture = 1;
            ASSERT_EQ(DVC_Encode(DVC_ENCODE, 0, &encoder.record), 1);
        }
        std::string log;
        const Bytes theirs = DecodeWithFfmpeg(c.name, frame, "uyvy422", &log);
        EXPECT_EQ(log, "");
        // ffmpeg's pictures lie one after the other, so picture number second starts at second *
        // bytes.
        ASSERT_EQ(theirs.size(), size_t(pictures) * bytes);
        for (int second = 0; second < pictures; ++second) {
            DvcControl decoder;
            decoder.formatCode = uint8_t(c.code);
            ASSERT_EQ(dv::DVC_Decode(dv::DVC_OPEN, 0, &decoder), 0);
            // The 16-bit field carries -1 as 65535. The packing has to give Cb first, as in the
            // source, or luma would be compared with chroma.
            decoder.value = uint16_t(-1);
            ASSERT_EQ(dv::DVC_Decode(dv::DVC_SET, dv::DVC_PARAM_PACKING, &decoder), 0);
            // Bytes the decoder fails to write keep 0xEE and pull the PSNR down.
            Bytes picture(bytes, 0xEE);
            decoder.input = frame.data();
            decoder.output = picture.data();
            decoder.secondPicture = uint16_t(second);
            ASSERT_EQ(dv::DVC_Decode(dv::DVC_DECODE, 0, &decoder), 1);
            dv::DVC_Decode(dv::DVC_CLOSE, 0, &decoder);
            // For 1280 x 1080 the last eight lines are 20480 bytes and start at 2744320. Measured
            // alone, damage there cannot hide in the average of the whole picture.
            const size_t bottom = bytes - 2 * size_t(c.width) * 8;
            const double all = Psnr(picture.data(), source.data(), bytes);
            const double last = Psnr(picture.data() + bottom, source.data() + bottom, bytes - bottom);
            const double agree = Psnr(picture.data(), theirs.data() + size_t(second) * bytes, bytes);
            std::printf("%s picture %d: %.2f dB, bottom eight lines %.2f dB, against ffmpeg's decode %.2f dB\n",
                        c.name, second, all, last, agree);
            EXPECT_GT(all, 33);
            EXPECT_GT(last, 33);
            // Both decoders read the same bits, so coding loss cancels out and the limit can be
            // far stricter than the one against the source.
            EXPECT_GT(agree, 45);

            // The eighth-size picture is the full one averaged over 8 x 8 squares.
            DvcControl small;
            small.formatCode = uint8_t(c.code);
            ASSERT_EQ(dv::DVC_Decode(dv::DVC_OPEN, 0, &small), 0);
            small.value = uint16_t(-1);
            ASSERT_EQ(dv::DVC_Decode(dv::DVC_SET, dv::DVC_PARAM_PACKING, &small), 0);
            small.value = 8;
            ASSERT_EQ(dv::DVC_Decode(dv::DVC_SET, dv::DVC_PARAM_SCALE, &small), 0);
            const int w = c.width / 8, h = c.height / 8;
            Bytes eighth(size_t(w * h * 2), 0xEE);
            small.input = frame.data();
            small.output = eighth.data();
            small.secondPicture = uint16_t(second);
            ASSERT_EQ(dv::DVC_Decode(dv::DVC_DECODE, 0, &small), 1);
            dv::DVC_Decode(dv::DVC_CLOSE, 0, &small);
            Bytes expected, seen;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    int sum = 0;
                    for (int dy = 0; dy < 8; ++dy) {
                        // In Cb Y Cr Y order the odd bytes are luma, hence the + 1. Chroma is left
                        // out of this comparison.
                        for (int dx = 0; dx < 8; ++dx) sum += picture[2 * (size_t(8 * y + dy) * size_t(c.width) + size_t(8 * x + dx)) + 1];
                    }
                    // Adding 32, half of 64, rounds to nearest: a sum of 6432 gives 101, while
                    // 6431 gives 100.
                    expected.push_back(uint8_t((sum + 32) / 64));
                    seen.push_back(eighth[2 * size_t(y * w + x) + 1]);
                }
            }
            const double small_psnr = Psnr(seen.data(), expected.data(), seen.size());
            std::printf("%s picture %d at eighth size: %.2f dB against the averaged picture\n", c.name, second, small_psnr);
            EXPECT_GT(small_psnr, 30);
        }
    }
}

}  // namespace
}  // namespace fw::dvencoder::test
