// Whole frames: the non-video blocks byte for byte, and the pictures that the frame drivers read
// from every input layout.
#include <gtest/gtest.h>

#include <set>

#include "encoder_fixture.h"
#include "filters/dv/dv_decoder.h"
#include "filters/dv/dv_frame_layout.h"

namespace fw::dvencoder::test {
namespace {

Bytes Grey(const Encoder& encoder, int bytes_per_pixel) {
    return Bytes(size_t(encoder.record.width) * encoder.record.height * bytes_per_pixel, 128);
}

Bytes EncodeGrey(int code, int display_mode = 0) {
    Encoder encoder(code);
    EXPECT_EQ(encoder.Set(dv::DVC_PARAM_DISPLAY_MODE, display_mode), 0);
    Bytes frame;
    EXPECT_EQ(encoder.Encode(Grey(encoder, 2), frame), 1);
    return frame;
}

Bytes Slice(const Bytes& frame, size_t from, size_t count) {
    return Bytes(frame.begin() + ptrdiff_t(from), frame.begin() + ptrdiff_t(from + count));
}

TEST(DvEncoderFrame, WritesTheNonVideoBlocksOfEverySequence) {
    const Bytes ntsc = EncodeGrey(dv::kNtscConsumer);
    ASSERT_EQ(ntsc.size(), 120000u);
    EXPECT_EQ(Slice(ntsc, 0, 8), (Bytes{0x1F, 0x07, 0x00, 0x3F, 0xF8, 0xF8, 0xF8, 0xF8}));
    EXPECT_EQ(Slice(ntsc, 80, 3), (Bytes{0x3F, 0x07, 0x00}));
    EXPECT_EQ(Slice(ntsc, 160, 3), (Bytes{0x3F, 0x07, 0x01}));
    EXPECT_EQ(Slice(ntsc, 400, 3), (Bytes{0x5F, 0x07, 0x02}));
    EXPECT_EQ(Slice(ntsc, 480, 3), (Bytes{0x7F, 0x07, 0x00}));
    EXPECT_EQ(Slice(ntsc, 560, 3), (Bytes{0x9F, 0x07, 0x00}));
    // The last video block of sequence 0 ends where sequence 1 begins.
    EXPECT_EQ(Slice(ntsc, 12000 - 80, 3), (Bytes{0x9F, 0x07, 134}));
    EXPECT_EQ(Slice(ntsc, 12000, 3), (Bytes{0x1F, 0x17, 0x00}));

    const Bytes pal = EncodeGrey(dv::kPalConsumer);
    // Sequence 1 (odd): VAUX block 0 carries the source and control packs; sequence 0, VAUX block 2.
    const Bytes packs{0x60, 0xFF, 0xFF, 0xE0, 0xFF, 0x61, 0x3F, 0xC8, 0xFC, 0xFF};
    EXPECT_EQ(Slice(pal, 12000 + 240 + 3, 10), packs);
    EXPECT_EQ(Slice(pal, 400 + 48, 10), packs);
    EXPECT_EQ(Slice(pal, 240 + 3, 10), Bytes(10, 0xFF));
    EXPECT_EQ(Slice(EncodeGrey(dv::kPalConsumer, 2), 400 + 53, 5), (Bytes{0x61, 0x3F, 0xCF, 0xFD, 0xFF}));
    EXPECT_EQ(Slice(EncodeGrey(dv::kPalConsumer, 1), 400 + 53, 5), (Bytes{0x61, 0x3F, 0xCD, 0xFD, 0xFF}));
    EXPECT_EQ(Slice(EncodeGrey(dv::kNtscConsumer, 2), 400 + 53, 5), (Bytes{0x61, 0x3F, 0xCA, 0xFC, 0xFF}));
    // The audio packs: odd sequences in audio blocks 0 and 1, even ones in blocks 3 and 4.
    const size_t audio3 = 480 + 3 * 1280;
    EXPECT_EQ(Slice(pal, audio3, 8), (Bytes{0x7F, 0x07, 0x03, 0x50, 0xFF, 0x0F, 0xC0, 0xC0}));
    EXPECT_EQ(Slice(pal, audio3 + 1280, 8), (Bytes{0x7F, 0x07, 0x04, 0x51, 0x3F, 0xFF, 0xA0, 0xFF}));
    EXPECT_EQ(Slice(pal, 12000 + 480, 8), (Bytes{0x7F, 0x17, 0x00, 0x50, 0xFF, 0x0F, 0xC0, 0xC0}));

    // Professional 625/50: subcode sync blocks mark the channel's first and second halves.
    const Bytes pal25 = EncodeGrey(dv::kPal25);
    EXPECT_EQ(pal25[4], 0xF9);
    for (const auto& [sequence, first, rest] : {std::tuple{5, 0x1F, 0x7F}, std::tuple{7, 0x9F, 0xFF}}) {
        const size_t subcode = size_t(sequence) * 12000 + 80;
        EXPECT_EQ(pal25[subcode + 3], first);
        for (int sync = 1; sync < 6; ++sync) EXPECT_EQ(pal25[subcode + 3 + 8 * sync], rest);
    }
    EXPECT_EQ(EncodeGrey(dv::kPalConsumer)[80 + 3], 0xFF);
    // Beyond those marks the subcode carries no pack at all: no time code.
    for (const Bytes* frame : {&pal, &pal25}) {
        for (size_t at = 0; at < frame->size(); at += 12000) {
            for (size_t block = 80; block < 240; block += 80) {
                for (size_t i = 3; i < 80; ++i) {
                    if (i < 51 && (i - 3) % 8 == 0) continue;
                    ASSERT_EQ((*frame)[at + block + i], 0xFF) << "sequence " << at / 12000 << " byte " << block + i;
                }
            }
        }
    }

    // 50 Mb/s: channel 1 follows channel 0 and says so in every ID.
    const Bytes pal50 = EncodeGrey(dv::kPal50);
    ASSERT_EQ(pal50.size(), 288000u);
    EXPECT_EQ(Slice(pal50, 144000, 4), (Bytes{0x1F, 0x0F, 0x00, 0xBF}));
    EXPECT_EQ(Slice(pal50, 144000 + 560, 2), (Bytes{0x9F, 0x0F}));
    EXPECT_EQ(pal50[12000 * 10 + 400 + 48 + 3], 0xE4);    // the 50 Mb/s signal type
}

TEST(DvEncoderFrame, AudioBlocksCarryNoEarlierBufferContent) {
    Encoder encoder(dv::kPalConsumer);
    Bytes frame;
    ASSERT_EQ(encoder.Encode(Grey(encoder, 2), frame, 0x5A), 1);
    for (int sequence = 0; sequence < 12; ++sequence) {
        for (int block = 0; block < 9; ++block) {
            const size_t at = size_t(sequence) * 12000 + 480 + size_t(block) * 1280;
            for (size_t i = 8; i < 80; ++i) ASSERT_EQ(frame[at + i], 0xFF) << "sequence " << sequence << " block " << block;
        }
    }
    // Nothing of the old buffer is left anywhere in the frame.
    size_t left = 0;
    for (const uint8_t b : frame) left += b == 0x5A;
    EXPECT_LT(left, 2000u);    // video bytes may hold the value by chance
}

// The same picture in every layout the encoder takes gives frames that decode alike.
TEST(DvEncoderFrame, EveryInputLayoutGivesTheSamePicture) {
    FW_REQUIRE_FFMPEG();
    const Bytes planar = MakePicture("layouts", "testsrc2=size=720x576,noise=alls=20:allf=t", "yuv422p");
    const size_t pixels = 720 * 576;
    const auto at = [&](int plane, int x, int y) {
        const size_t chroma = pixels / 2;
        const size_t base = plane == 0 ? 0 : plane == 1 ? pixels : pixels + chroma;
        return planar[base + size_t(y) * (plane == 0 ? 720 : 360) + size_t(plane == 0 ? x : x / 2)];
    };
    Bytes yuyv(pixels * 2), uyvy(pixels * 2), ycbcr(pixels * 4), bottom_up(pixels * 2);
    for (int y = 0; y < 576; ++y) {
        for (int x = 0; x < 720; ++x) {
            const size_t i = size_t(y) * 720 + size_t(x);
            const uint8_t luma = at(0, x, y), cb = at(1, x, y), cr = at(2, x, y);
            yuyv[2 * i] = luma;
            yuyv[2 * i + 1] = x % 2 ? cr : cb;
            uyvy[2 * i + 1] = luma;
            uyvy[2 * i] = x % 2 ? cr : cb;
            ycbcr[4 * i] = luma, ycbcr[4 * i + 1] = cb, ycbcr[4 * i + 2] = cr, ycbcr[4 * i + 3] = 0x77;
            const size_t flipped = size_t(575 - y) * 720 + size_t(x);
            bottom_up[2 * flipped] = luma;
            bottom_up[2 * flipped + 1] = x % 2 ? cr : cb;
        }
    }
    for (const int code : {dv::kPalConsumer, dv::kPal25, dv::kPal50}) {
        SCOPED_TRACE(code);
        const auto encode = [&](int format, int packing, const Bytes& picture, bool flip) {
            Encoder encoder(code);
            EXPECT_EQ(encoder.Set(dv::DVC_PARAM_PIXEL_FORMAT, format), 0);
            EXPECT_EQ(encoder.Set(dv::DVC_PARAM_PACKING, packing), 0);
            EXPECT_EQ(encoder.Set(dv::DVC_PARAM_BOTTOM_UP, flip), 0);
            Bytes frame;
            EXPECT_EQ(encoder.Encode(picture, frame), 1);
            return frame;
        };
        const Bytes reference = encode(kFormat422, kPackingLumaFirst, yuyv, false);
        EXPECT_EQ(encode(kFormat422, kPackingCbFirst, uyvy, false), reference);
        EXPECT_EQ(encode(kFormat422, kPackingLumaFirst, bottom_up, true), reference);
        // 32-bit pixels carry chroma for every pixel; the pairs here are equal, so the frame is too
        // where no chroma filter reads single pixels.
        if (code != dv::kPal25) {
            EXPECT_EQ(encode(kFormatYcbcr32, kPackingLumaFirst, ycbcr, false), reference);
        }
        // At 50 Mb/s the planar builder gives chroma blocks the chroma classes; elsewhere the same frame.
        if (code == dv::kPalConsumer) {
            EXPECT_EQ(encode(kFormat422, kPackingPlanar, planar, false), reference);
        }
        std::string log;
        const Bytes seen = DecodeWithFfmpeg("layouts_" + std::to_string(code), reference, "yuv422p", &log);
        EXPECT_EQ(log, "");
        ASSERT_EQ(seen.size(), planar.size());
        EXPECT_GT(Psnr(seen.data(), planar.data(), pixels), 28);
    }
}

// Interlaced detail takes the 2-4-8 transform, rate control varies the quantisation number over
// a detailed picture, and the independent decoder sees the combing in place.
TEST(DvEncoderFrame, InterlacedDetailUsesFieldTransformsAndVaryingQuantisers) {
    FW_REQUIRE_FFMPEG();
    const Bytes picture = MakePicture(
        "interlaced", "testsrc2=size=720x576:rate=50,tinterlace=interleave_top,noise=alls=10:allf=t", "yuv420p");
    Encoder encoder(dv::kPalConsumer);
    ASSERT_EQ(encoder.Set(dv::DVC_PARAM_PIXEL_FORMAT, kFormatPlanar420), 0);
    Bytes frame;
    ASSERT_EQ(encoder.Encode(picture, frame), 1);
    std::set<int> qnos;
    int field_blocks = 0, blocks = 0;
    for (size_t sequence = 0; sequence < 12; ++sequence) {
        for (int segment = 0; segment < 27; ++segment) {
            for (int k = 0; k < 5; ++k) {
                const uint8_t* dif = frame.data() + sequence * 12000 + size_t(dv::SegmentOffset(segment)) + 80 * k;
                qnos.insert(dif[3] & 15);
                for (const int area : {4, 18, 32, 46, 60, 70}) {
                    field_blocks += (dif[area + 1] >> 6) & 1;    // the mode bit follows the 9-bit DC
                    ++blocks;
                }
            }
        }
    }
    EXPECT_GE(qnos.size(), 3u);
    EXPECT_GT(field_blocks, blocks / 10);
    std::string log;
    const Bytes seen = DecodeWithFfmpeg("interlaced", frame, "yuv420p", &log);
    EXPECT_EQ(log, "");
    ASSERT_EQ(seen.size(), picture.size());
    EXPECT_GT(Psnr(seen.data(), picture.data(), 720 * 576), 35);
}

}  // namespace
}  // namespace fw::dvencoder::test

namespace fw::dvencoder::test {
namespace {

// The 100 Mb/s shuffle places every macroblock of the picture once (each 720-line picture once).
TEST(DvEncoderFrame, HighDefinitionPlacementCoversThePictureOnce) {
    for (const int code : {dv::kHd1080At60, dv::kHd720}) {
        SCOPED_TRACE(code);
        const auto table = dv::BuildPlacementTable(code, dv::kLayoutPlanar422, false);
        ASSERT_EQ(table.size(), 5400u);
        const size_t per_picture = code == dv::kHd720 ? 2700 : 5400;
        for (size_t first = 0; first < table.size(); first += per_picture) {
            std::set<std::pair<int, int>> seen;
            for (size_t i = first; i < first + per_picture; ++i) {
                const dv::Placement& p = table[i];
                EXPECT_EQ(p.luma_line % 16, 0);
                EXPECT_LT(p.luma_column, code == dv::kHd720 ? 960 : 1280);
                EXPECT_LT(p.luma_line, code == dv::kHd720 ? 720 : 1080);
                EXPECT_TRUE(seen.insert({p.luma_line, p.luma_column}).second) << p.luma_line << "," << p.luma_column;
                if (p.luma_line == 1072) {
                    EXPECT_EQ(p.luma_column % 32, 0);
                }
            }
        }
        const auto shifted = dv::BuildPlacementTable(code, dv::kLayoutPlanar422, true);
        const int moved = shifted[0].luma_line - table[0].luma_line;
        EXPECT_EQ(moved, code == dv::kHd720 ? 0 : 1);
    }
}

}  // namespace
}  // namespace fw::dvencoder::test
