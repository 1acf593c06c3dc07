/*
 * Drives the encoder through its single entry point, DVC_Encode, and checks return codes, record
 * fields and output bytes against fixed values. The control record is the shared state: settings
 * go in and come back through its value field, and open fills in the sizes. The tests follow the
 * order the encoder needs, which is open, set, encode and close, and also step outside it to fix
 * the error codes. Where input is refused, they check that the output still holds its 0xEE
 * filling. Pictures are built in memory, so no outside tool is needed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "encoder_fixture.h"
#include "filters/dv/dv_frame_layout.h"

namespace fw::dvencoder::test {
namespace {

// Open may rewrite the code it was given: 3 comes back as 0 and 4 as 1. The picture size is that
// of the default layout, for example 720 * 480 * 3 / 2 = 518400 for code 0 and 720 * 576 * 2 =
// 829440 for code 7.
TEST(DvEncoderInterface, OpenGivesTheSizesOfTheCode) {
    struct Case {
        int code, rewritten, width, height;
        uint32_t picture_size;
        int frame_bytes;
        int32_t pitch;
    };
    for (const Case& c : {Case{0, 0, 720, 480, 518400, 120000, 720}, Case{3, 0, 720, 480, 518400, 120000, 720},
                          Case{4, 1, 720, 576, 622080, 144000, 720}, Case{7, 7, 720, 576, 829440, 288000, 720},
                          Case{9, 9, 1440, 1080, 3110400, 576000, 1440}, Case{10, 10, 1280, 1080, 2764800, 480000, 1280},
                          Case{11, 11, 960, 720, 1382400, 480000, 960}}) {
        SCOPED_TRACE(c.code);
        Encoder encoder(c.code);
        ASSERT_EQ(encoder.open_result, 0);
        EXPECT_EQ(encoder.record.formatCode, c.rewritten);
        EXPECT_EQ(encoder.record.quality, dv::kDvcMagic);
        EXPECT_EQ(encoder.record.width, c.width);
        EXPECT_EQ(encoder.record.height, c.height);
        EXPECT_EQ(encoder.record.pictureSize, c.picture_size);
        EXPECT_EQ(encoder.Get(dv::DVC_INFO_OUTPUT_SIZE), c.frame_bytes);
        EXPECT_EQ(encoder.Get(dv::DVC_PARAM_PIXEL_FORMAT), 0);
        EXPECT_EQ(encoder.Get(dv::DVC_PARAM_PITCH), c.pitch);
        EXPECT_EQ(encoder.Get(dv::DVC_PARAM_DISPLAY_MODE), c.code >= 9 ? 2 : 0);
        EXPECT_EQ(encoder.Get(dv::DVC_INFO_IMPLEMENTATION), 0x20584D4D);    // "MMX "
    }
}

// A refused open still stores an instance, so the caller has to close it even after an error.
// Later calls on that instance fail with codes of their own, and a second close is harmless and
// returns 0.
TEST(DvEncoderInterface, RefusedCodesLeaveAStateThatOnlyCloseRemoves) {
    for (const int code : {2, 12, 255}) {
        DvcControl record;
        record.formatCode = uint8_t(code);
        // A marker value: it must survive, which shows that a refused open does not write the
        // width.
        record.width = 11;
        EXPECT_EQ(DVC_Encode(dv::DVC_OPEN, 0, &record), dv::kDvcBadCode);
        EXPECT_EQ(record.width, 11);
        EXPECT_NE(record.instance, nullptr);
        EXPECT_EQ(DVC_Encode(dv::DVC_GET, dv::DVC_INFO_OUTPUT_SIZE, &record), dv::kDvcBadCode);
        Bytes frame(144000);
        record.output = frame.data();
        EXPECT_EQ(DVC_Encode(DVC_ENCODE, 0, &record), dv::kDvcNoWalker);
        EXPECT_EQ(DVC_Encode(dv::DVC_CLOSE, 0, &record), 0);
        EXPECT_EQ(record.instance, nullptr);
        EXPECT_EQ(DVC_Encode(dv::DVC_CLOSE, 0, &record), 0);
    }
    EXPECT_EQ(DVC_Encode(dv::DVC_OPEN, 0, nullptr), dv::kDvcNoRecord);
    DvcControl closed;
    // Without an instance the code depends on the command: get and set report kDvcNotOpen, encode
    // reports kDvcNoRecord, and the unknown command 4 is kDvcUnsupported.
    EXPECT_EQ(DVC_Encode(dv::DVC_GET, 100, &closed), dv::kDvcNotOpen);
    EXPECT_EQ(DVC_Encode(dv::DVC_SET, 100, &closed), dv::kDvcNotOpen);
    EXPECT_EQ(DVC_Encode(DVC_ENCODE, 0, &closed), dv::kDvcNoRecord);
    EXPECT_EQ(DVC_Encode(4, 0, &closed), dv::kDvcUnsupported);
}

TEST(DvEncoderInterface, SetsAreCheckedAgainstTheCode) {
    struct Case {
        int code;
        uint32_t parameter;
        int value;
        int32_t result;
        int value_after;    // the record's value after the call
    };
    // Whether a value is accepted can depend on the format code: parameter 107 takes 1 for code 7
    // but refuses it for code 9. An accepted value may also be changed, as there, where 1 comes
    // back as 2. Refused values stay in the record as they were.
    const Case cases[] = {
        {0, 100, 5, dv::kDvcBadCode, 5},   {1, 100, 6, dv::kDvcBadCode, 6},  {0, 100, 17, 0, 17},
        {1, 100, 17, 0, 17},               {9, 100, 17, 0, 17},              {1, 100, 9, dv::kDvcBadCode, 9},
        {7, 107, 1, 0, 2},                 {9, 107, 1, dv::kDvcRefused, 1},  {10, 107, 0, dv::kDvcRefused, 0},
        {1, 107, 2, 0, 2},                 {1, 107, 3, dv::kDvcRefused, 3},  {1, 105, 3, dv::kDvcRefused, 3},
        {1, 105, 4, 0, 4},                 {1, 104, 0, dv::kDvcBadParameter, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " parameter " << c.parameter << " value " << c.value);
        // A new encoder for each row keeps one setting from influencing the next.
        Encoder encoder(c.code);
        EXPECT_EQ(encoder.Set(c.parameter, c.value), c.result);
        EXPECT_EQ(int16_t(encoder.record.value), c.value_after);
    }
    Encoder encoder(dv::kNtscConsumer);
    EXPECT_EQ(encoder.Get(104), dv::kDvcBadParameter);
    // The packed line is twice the planar one; an explicit pitch counts only when it is larger.
    ASSERT_EQ(encoder.Set(dv::DVC_PARAM_PIXEL_FORMAT, kFormat422), 0);
    EXPECT_EQ(encoder.Get(dv::DVC_PARAM_PITCH), 720);
    ASSERT_EQ(encoder.Set(dv::DVC_PARAM_PACKING, kPackingLumaFirst), 0);
    EXPECT_EQ(encoder.Get(dv::DVC_PARAM_PITCH), 1440);
    ASSERT_EQ(encoder.Set(dv::DVC_PARAM_PITCH, 2000), 0);
    EXPECT_EQ(encoder.Get(dv::DVC_PARAM_PITCH), 2000);
    // The two commands that stand for sets of 100 and 101.
    encoder.record.value = uint16_t(kFormatYcbcr32);
    // The parameter 999 plays no part: the command number 100 itself selects the pixel format, and
    // the get below reads it back.
    EXPECT_EQ(DVC_Encode(100, 999, &encoder.record), 0);
    EXPECT_EQ(encoder.Get(dv::DVC_PARAM_PIXEL_FORMAT), kFormatYcbcr32);
}

// Both sets succeed in every row, so a bad combination shows only at encode. Planar 4:2:2 also
// depends on the code: 1 and 7 accept it, 0 does not.
TEST(DvEncoderInterface, InputsWithoutConverterOrGeometryAreRefusedBeforeWriting) {
    struct Case {
        int code, format, packing;
        int32_t result;
    };
    const Case cases[] = {
        {1, kFormatYcbcr32, kPackingPlanar, dv::kDvcNotOpen},
        {1, kFormat422, 2, dv::kDvcNotOpen},
        {0, kFormat422, kPackingPlanar, dv::kDvcUnsupported},
        {7, kFormat422, kPackingPlanar, 1},
        {1, kFormat422, kPackingPlanar, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " format " << c.format << " packing " << c.packing);
        Encoder encoder(c.code);
        ASSERT_EQ(encoder.Set(dv::DVC_PARAM_PIXEL_FORMAT, c.format), 0);
        ASSERT_EQ(encoder.Set(dv::DVC_PARAM_PACKING, c.packing), 0);
        // Four bytes a pixel cover the largest layout in the table, so a row can only fail for its
        // settings and not for a short input.
        const Bytes picture(size_t(encoder.record.width) * encoder.record.height * 4, 128);
        Bytes frame;
        EXPECT_EQ(encoder.Encode(picture, frame), c.result);
        if (c.result != 1) {
            EXPECT_EQ(frame, Bytes(frame.size(), 0xEE));
        }
    }
}

TEST(DvEncoderInterface, ReducedScalesAreRefusedRatherThanReadPastThePicture) {
    Encoder encoder(dv::kPalConsumer);
    // The set itself is accepted; the refusal comes from encode.
    ASSERT_EQ(encoder.Set(dv::DVC_PARAM_SCALE, 2), 0);
    // A half-size 4:2:0 picture is 155520 bytes, a quarter of the 622080 that a full-size read
    // would take.
    const Bytes picture(360 * 288 * 3 / 2, 128);
    Bytes frame;
    EXPECT_EQ(encoder.Encode(picture, frame), dv::kDvcUnsupported);
    EXPECT_EQ(frame, Bytes(frame.size(), 0xEE));
}

// The format reads as 0, meaning not yet chosen, until an encode settles it. From then on get
// reports the real layout.
TEST(DvEncoderInterface, ResolvesTheDefaultFormatAtTheFirstEncode) {
    Encoder encoder(dv::kNtscConsumer);
    EXPECT_EQ(encoder.Get(dv::DVC_PARAM_PIXEL_FORMAT), 0);
    EXPECT_EQ(encoder.Set(dv::DVC_PARAM_PIXEL_FORMAT, kFormatPlanar411), 0);    // equal to the default: no change
    EXPECT_EQ(encoder.Get(dv::DVC_PARAM_PIXEL_FORMAT), 0);
    const Bytes picture(encoder.record.pictureSize, 128);
    Bytes frame;
    ASSERT_EQ(encoder.Encode(picture, frame), 1);
    EXPECT_EQ(encoder.Get(dv::DVC_PARAM_PIXEL_FORMAT), kFormatPlanar411);
    EXPECT_EQ(encoder.Get(dv::DVC_PARAM_PACKING), kPackingPlanar);
}

}  // namespace
}  // namespace fw::dvencoder::test

namespace fw::dvencoder::test {
namespace {

// Quality is the last zigzag position coded; out-of-range values count as 63, and above 44 the
// 4:1:1 chroma is filtered rather than averaged.
TEST(DvEncoderInterface, QualityLevelsChooseCodedPositionsAndChromaFilters) {
    Bytes picture(720 * 480 * 2);
    uint32_t seed = 3;
    for (uint8_t& b : picture) {
        seed = seed * 1103515245 + 12345;
        // The fixed seed gives the same noise on every run, and unsigned overflow simply wraps.
        // The top byte is used because the low bits of such a generator repeat after short cycles.
        // The first step gives 3310558080, whose top byte is 197.
        b = uint8_t(seed >> 24);
    }
    const auto encode = [&](uint32_t quality) {
        Encoder encoder(dv::kNtscConsumer);
        EXPECT_EQ(encoder.Set(dv::DVC_PARAM_PIXEL_FORMAT, kFormat422), 0);
        EXPECT_EQ(encoder.Set(dv::DVC_PARAM_PACKING, kPackingLumaFirst), 0);
        // Open has already stored kDvcMagic as the quality, so that case leaves the record alone
        // and tests the default. Other values must be written after open and before the encode.
        if (quality != dv::kDvcMagic) encoder.record.quality = quality;
        Bytes frame;
        EXPECT_EQ(encoder.Encode(picture, frame), 1);
        return frame;
    };
    const Bytes best = encode(dv::kDvcMagic);
    EXPECT_EQ(encode(63), best);
    EXPECT_EQ(encode(64), best);
    EXPECT_EQ(encode(uint32_t(-1)), best);
    // 44 and 45 lie on either side of the point where the chroma filter changes.
    const Bytes plain = encode(44), filtered = encode(45);
    EXPECT_NE(plain, filtered);
    EXPECT_NE(encode(20), best);
    // With nothing but the DC coded every block is the 12-bit header and the end of block.
    const Bytes dc_only = encode(0);
    // Offset 560 is the eighth 80-byte block of the frame. The 12-bit header fills an area's first
    // byte and the high half of its second, so the end-of-block code 0110 must sit in the low
    // half. For the first area that is byte 565.
    for (const int area : {4, 18, 32, 46, 60, 70}) EXPECT_EQ(dc_only[560 + area + 1] & 0x0F, 0x06) << area;
}

TEST(DvEncoderInterface, FirstPictureOfA720LineFrameLeavesTheSecondHalfAlone) {
    Encoder encoder(dv::kHd720);
    ASSERT_EQ(encoder.Set(dv::DVC_PARAM_PIXEL_FORMAT, kFormat422), 0);
    ASSERT_EQ(encoder.Set(dv::DVC_PARAM_PACKING, kPackingCbFirst), 0);
    const Bytes picture(960 * 720 * 2, 100);
    Bytes frame;
    ASSERT_EQ(encoder.Encode(picture, frame), 1);
    // Encode prepares the output with 0xEE, so any write past the first 240000 bytes would show.
    EXPECT_EQ(Bytes(frame.begin() + 240000, frame.end()), Bytes(240000, 0xEE));
    // Ten bytes at a fixed place are compared exactly, so a change to what is written there fails
    // even if a decoder would accept it.
    EXPECT_EQ(Bytes(frame.begin() + 448, frame.begin() + 458),
              (Bytes{0x60, 0xFF, 0xFF, 0xD8, 0x7F, 0x61, 0x3F, 0xCA, 0xEC, 0xFF}));
    // Planar input would be read as if it were packed, and the 1440-sample 1080-line variant has
    // no placement: both are refused before anything is written.
    ASSERT_EQ(encoder.Set(dv::DVC_PARAM_PACKING, kPackingPlanar), 0);
    Bytes untouched;
    // The same encoder has just encoded successfully, so a changed packing must be checked again
    // at each encode.
    EXPECT_EQ(encoder.Encode(picture, untouched), dv::kDvcUnsupported);
    EXPECT_EQ(untouched, Bytes(480000, 0xEE));
    Encoder wide(dv::kHd1080At50);
    ASSERT_EQ(wide.Set(dv::DVC_PARAM_PIXEL_FORMAT, kFormat422), 0);
    ASSERT_EQ(wide.Set(dv::DVC_PARAM_PACKING, kPackingLumaFirst), 0);
    const Bytes large(1440 * 1080 * 2, 100);
    // The sets are accepted for this code too, and only encode refuses. The buffer is reused, but
    // the check below expects it resized to 576000 bytes and filled afresh.
    EXPECT_EQ(wide.Encode(large, untouched), dv::kDvcNoWalker);
    EXPECT_EQ(untouched, Bytes(576000, 0xEE));
}

}  // namespace
}  // namespace fw::dvencoder::test
