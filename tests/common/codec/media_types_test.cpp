/*
 * Checks how MPEG sequence headers turn into picture formats and media types and back. Headers are
 * written bit by bit, parsed into a VIDEOINFOHEADER2, and that picture is then packed into MPEG
 * and uncompressed types whose contents are read again. Two further tests stand apart from this
 * path: the mapping between FOURCCs and pixel format numbers, and the completion of frame
 * descriptors.
 */
#include "common/codec/media_types.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/codec/video_stream.h"
#include "platform/graph/uuids.h"

namespace fw {
namespace {

// A sequence header and, for MPEG-2, a sequence extension with the given chroma format.
std::vector<uint8_t> Sequence(int width, int height, int aspect, int rate_code, int chroma = 0, bool progressive = false) {
    // Room to spare: the header takes 96 bits and the extension 80, together 22 bytes. The vector
    // is cut to the bytes really written at the end.
    std::vector<uint8_t> out(32);
    MpegBitWriter w;
    w.ResetBits();
    w.AttachOutput(out.data(), static_cast<uint32_t>(out.size()));
    w.PutBits(0x1B3, 32);
    w.PutBits(width, 12);
    w.PutBits(height, 12);
    w.PutBits(aspect, 4);
    w.PutBits(rate_code, 4);
    // The bit rate counts in units of 400 bits a second, so 15000 means 6 Mbit/s. The single 1
    // after it is the marker bit the syntax demands.
    w.PutBits(15000, 18);
    w.PutBits(1, 1);
    w.PutBits(112, 10);
    w.PutBits(0, 3);  // constrained, no matrices
    // Zero leaves the extension out, which makes the stream MPEG-1. Otherwise 1 stands for 4:2:0,
    // 2 for 4:2:2 and 3 for 4:4:4.
    if (chroma != 0) {
        w.PutBits(0x1B5, 32);
        w.PutBits(1, 4);
        w.PutBits(0x48, 8);
        w.PutBits(progressive ? 1 : 0, 1);
        w.PutBits(chroma, 2);
        // These four bits extend width and height beyond 12 bits each. Left at zero, they limit
        // this helper to sizes up to 4095.
        w.PutBits(0, 4);
        w.PutBits(0, 12);
        w.PutBits(1, 1);
        w.PutBits(0, 8);
        w.PutBits(0, 1);
        w.PutBits(0, 7);
    }
    // Bits still held in the writer must go out before count is read, or the tail of the header
    // would be missing.
    w.FlushBits();
    out.resize(w.count);
    return out;
}

struct Picture {
    HRESULT hr;
    VIDEOINFOHEADER2 p{};
};

Picture FromHeader(const std::vector<uint8_t>& header, bool mpeg2, int mode = kFullSize) {
    Picture r;
    r.hr = PictureFormatFromSequenceHeader(&r.p, header.data(), header.size(), mode, mpeg2);
    return r;
}

// The aspect code is read by the standard in use: MPEG-1 codes give the shape of a pel, so 8 leads
// to 4:3, while MPEG-2 codes give the shape of the picture, so 2 leads to 4:3 and 4 to 221:100.
// Rate code 4 is 30000/1001, a frame time of 333,666.67 units cut down to 333,666. The flags 0x45
// and 0x41 differ in 0x04, field 1 first, which the 25 Hz rows have and the 29.97 Hz row lacks.
TEST(MediaTypes, PictureFormatFromASequenceHeader) {
    const struct {
        const char* name;
        std::vector<uint8_t> header;
        bool mpeg2;
        HRESULT hr;
        DWORD ax, ay, interlace;
        REFERENCE_TIME frame_time;
    } cases[] = {
        {"PAL pel 8", Sequence(352, 288, 8, 3), false, S_OK, 4, 3, 0, 400'000},
        {"PAL pel 3", Sequence(352, 288, 3, 3), false, S_OK, 16, 9, 0, 400'000},
        {"MPEG-1 pel 0", Sequence(352, 288, 0, 3), false, E_FAIL, 0, 0, 0, 0},
        {"interlaced 25", Sequence(720, 576, 2, 3, 1), true, S_OK, 4, 3, 0x45, 400'000},
        {"interlaced 29.97", Sequence(720, 480, 3, 4, 1), true, S_OK, 16, 9, 0x41, 333'666},
        {"221:100", Sequence(720, 576, 4, 3, 1), true, S_OK, 221, 100, 0x45, 400'000},
        {"4:4:4", Sequence(720, 576, 2, 3, 3), true, E_FAIL, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = FromHeader(c.header, c.mpeg2);
        EXPECT_EQ(r.hr, c.hr);
        // After a refusal the picture is not compared, so the zeros in the E_FAIL rows claim
        // nothing about its contents.
        if (c.hr != S_OK) continue;
        EXPECT_EQ(r.p.dwPictAspectRatioX, c.ax);
        EXPECT_EQ(r.p.dwPictAspectRatioY, c.ay);
        EXPECT_EQ(r.p.dwInterlaceFlags, c.interlace);
        EXPECT_EQ(r.p.AvgTimePerFrame, c.frame_time);
        EXPECT_EQ(r.p.bmiHeader.biCompression, MakeFourcc("P420"));
        EXPECT_EQ(r.p.bmiHeader.biSizeImage,
                  static_cast<DWORD>(r.p.bmiHeader.biWidth * r.p.bmiHeader.biHeight * 12 / 8));
    }
    // A quarter of the area, that is half of each side: 720 by 576 becomes 360 by 288.
    const auto quarter = FromHeader(Sequence(720, 576, 2, 3, 2), true, kQuarterSize);
    ASSERT_EQ(quarter.hr, S_OK);
    EXPECT_EQ(quarter.p.bmiHeader.biWidth, 360);
    EXPECT_EQ(quarter.p.bmiHeader.biHeight, 288);
    EXPECT_EQ(quarter.p.bmiHeader.biBitCount, 16);  // 4:2:2
    EXPECT_EQ(quarter.p.bmiHeader.biCompression, MakeFourcc("P422"));
}

TEST(MediaTypes, MpegTypesCarryTheirSequenceHeader) {
    const auto header = Sequence(720, 576, 3, 3, 1);
    const auto picture = FromHeader(header, true).p;
    for (const GUID* format : {&FORMAT_MPEGVideo, &FORMAT_MPEG2Video}) {
        CMediaType type;
        const GUID& subtype = *format == FORMAT_MPEGVideo ? MEDIASUBTYPE_MPEG1Payload : MEDIASUBTYPE_MPEG2_VIDEO;
        ASSERT_EQ(MakeMpegType(&type, subtype, *format, picture, 2, header.data(), static_cast<uint32_t>(header.size())),
                  S_OK);
        EXPECT_EQ(*format == FORMAT_MPEGVideo, IsMpeg1VideoType(type));
        EXPECT_EQ(*format == FORMAT_MPEG2Video, IsMpeg2VideoType(type));
        const uint8_t* stored = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(SequenceHeaderOf(type, &stored, &length), S_OK);
        EXPECT_EQ(std::vector<uint8_t>(stored, stored + length), header);
        // The header bytes follow the fixed part of each format. For MPEG-1 that is the 88 bytes
        // of VIDEOINFOHEADER plus time code and length, 96 in all; for MPEG-2 the 112 bytes of
        // VIDEOINFOHEADER2 plus five 32-bit fields, 132 in all.
        EXPECT_EQ(stored - type.Format(), *format == FORMAT_MPEGVideo ? 96 : 132);
        VIDEOINFOHEADER2 back{};
        ASSERT_EQ(PictureFormatFromType(type, &back, kFullSize, false, true), S_OK);
        EXPECT_EQ(back.bmiHeader.biWidth, 720);
        EXPECT_EQ(back.AvgTimePerFrame, 400'000);
    }
    CMediaType plain;
    ASSERT_EQ(MakeUncompressedType(&plain, picture, FORMAT_VideoInfo, 0), S_OK);
    EXPECT_EQ(plain.FormatLength(), sizeof(VIDEOINFOHEADER));
    EXPECT_EQ(plain.GetSampleSize(), picture.bmiHeader.biSizeImage);
    ASSERT_NE(BitmapHeaderOf(plain), nullptr);
    EXPECT_EQ(BitmapHeaderOf(plain)->biWidth, 720);
    // An MPEG format block has no place in an uncompressed type and is refused.
    EXPECT_EQ(MakeUncompressedType(&plain, picture, FORMAT_MPEG2Video, 0), E_FAIL);
    CMediaType interlaced;
    ASSERT_EQ(MakeUncompressedType(&interlaced, picture, FORMAT_VideoInfo2, 2), S_OK);
    // Only VIDEOINFOHEADER2 has a field for the interlace flags, so this is the format in which
    // they can survive.
    EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER2*>(interlaced.Format())->dwInterlaceFlags, 0x45u);
}

TEST(MediaTypes, PixelFormatTable) {
    int format = 0, variant = 0;
    // The depth is not held to one plain rule: UYVY is taken with 24 bits, while YUY2 with 12 is
    // refused below.
    EXPECT_EQ(FourccToFormat(MakeFourcc("UYVY"), 24, &format, &variant), S_OK);
    EXPECT_EQ(format, 12);
    EXPECT_EQ(variant, -1);
    EXPECT_EQ(FourccToFormat(MakeFourcc("YUY2"), 12, &format, &variant), E_INVALIDARG);
    EXPECT_EQ(FourccToFormat(MakeFourcc("IYUV"), 12, &format, &variant), S_OK);
    EXPECT_EQ(format, 5);
    EXPECT_EQ(FourccToFormat(0, 8, &format, &variant), E_INVALIDARG);
    // Starts at 1 so that the 0 expected for format 11, plain RGB, proves the value was written.
    DWORD compression = 1;
    int bits = 0;
    EXPECT_EQ(FormatToFourcc(11, 0, &compression, &bits), S_OK);
    EXPECT_EQ(compression, 0u);
    EXPECT_EQ(bits, 32);
    // The table is not one to one: 17 also gives UYVY, although reading UYVY above gave 12.
    EXPECT_EQ(FormatToFourcc(17, -1, &compression, &bits), S_OK);
    EXPECT_EQ(compression, MakeFourcc("UYVY"));
    EXPECT_EQ(FormatToFourcc(5, 1, &compression, &bits), E_INVALIDARG);
}

TEST(MediaTypes, FrameDescriptorsBecomeTopDownWithTheirPlanes) {
    std::vector<uint8_t> picture(720 * 576 * 2);
    // A negative height asks for a flip. The height turns positive, the stride negative, and
    // plane0 moves to the start of the last row, 287 * 1440 = 413,280 bytes in, so that stepping
    // by the stride walks the rows backwards.
    FrameDescriptor packed{720, -288, 1440, picture.data(), nullptr, nullptr, 7, 1, 0};
    EXPECT_EQ(CompleteFrameDescriptor(&packed), 1);
    EXPECT_EQ(packed.height, 288);
    EXPECT_EQ(packed.stride, -1440);
    EXPECT_EQ(packed.plane0, picture.data() + 1440 * 287);

    FrameDescriptor planar{720, 576, 720, picture.data(), nullptr, nullptr, 5, 3, 0};
    // For planar pictures the result is the size of one chroma plane, 288 * 360 = 103,680 bytes;
    // the packed one above gave 1. The null plane pointers are filled in, the first chroma plane
    // right after the 414,720 luma bytes and the second right after the first.
    EXPECT_EQ(CompleteFrameDescriptor(&planar), 288 * 360);
    EXPECT_EQ(planar.plane1, picture.data() + 720 * 576);
    EXPECT_EQ(planar.plane2, planar.plane1 + 288 * 360);

    // A stride of 0 is worked out from the width: 352 pixels of two bytes make 704.
    FrameDescriptor derived{352, 288, 0, picture.data(), nullptr, nullptr, 7, 1, 0};
    CompleteFrameDescriptor(&derived);
    EXPECT_EQ(derived.stride, 704);
}

}  // namespace
}  // namespace fw
