/*
 * Runs the decoder through its DVC_Decode interface and compares the pictures with those an
 * independent decoder makes from the same frames. Most tests follow one path: MakeClip supplies a
 * DV frame with its reference picture, a Decoder opens on it, Set chooses the pixel kind, packing
 * and scale, and Decode fills a byte buffer. Lossy comparisons use a PSNR bound, while layouts of
 * the same decoded data must agree byte for byte. Other tests cover format detection, refusals,
 * colour constants, damaged input and threads, some of them with no footage at all. Settings must
 * come after the open and before the decode they are meant for.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decoder_fixture.h"
#include "filters/dv/dv_decoder.h"
#include "filters/dv/dv_decoder_segment.h"
#include "filters/dv/dv_frame_layout.h"
#include "filters/dv/dv_pixel_colour.h"
#include "support/repeatable_random.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::dv {
namespace {

// Strong noise puts energy into the high frequencies, so the coded blocks are full rather than
// nearly empty.
const std::string kNoise = "testsrc2=size=720x576:rate=25,noise=alls=60:allf=t";

// One encoding and the picture expected from it. The chroma sizes follow the sampling: 4:2:0
// halves both directions (360 x 288), 4:1:1 quarters the width and keeps every line (180 x 576).
struct PlanarCase {
    const char* name;
    std::string source;
    std::vector<std::string> encode;
    const char* pix_fmt;
    int code, width, height;
    int chroma_width, chroma_height;
};

// No parameter is set, so this covers the planar layout that consumer formats open with: luma,
// then the two chroma planes, each without padding between lines.
TEST(DvDecoder, PlanarPicturesMatchAnIndependentDecoder) {
    FW_REQUIRE_FFMPEG();
    const std::vector<PlanarCase> cases{
        {"pal", kNoise, {"-target", "pal-dv"}, "yuv420p", kPalConsumer, 720, 576, 360, 288},
        {"pal_interlaced", "testsrc2=size=720x576:rate=50,tinterlace=interleave_top,noise=alls=20:allf=t",
         {"-target", "pal-dv", "-flags", "+ildct"}, "yuv420p", kPalConsumer, 720, 576, 360, 288},
        {"ntsc", "testsrc2=size=720x480:rate=30000/1001,noise=alls=60:allf=t", {"-target", "ntsc-dv"}, "yuv411p",
         kNtscConsumer, 720, 480, 180, 480},
        {"pal411", kNoise, {"-c:v", "dvvideo", "-pix_fmt", "yuv411p"}, "yuv411p", kPal25, 720, 576, 180, 576},
    };
    for (const PlanarCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Clip clip = MakeClip(c.name, c.source, c.encode, c.pix_fmt);
        Decoder decoder(clip.dv);
        ASSERT_EQ(decoder.open_result, 0);
        // The application ID's low bit tells the 25 Mb/s professional variant from consumer DV.
        const bool professional = (clip.dv[4] & 1) != 0;
        // Only the NTSC case depends on that bit, as the 625-line cases name their exact code in
        // the table.
        const int expected = c.code == kNtscConsumer && professional ? kNtsc25 : c.code;
        EXPECT_EQ(decoder.record.formatCode, expected);
        EXPECT_EQ(decoder.record.width, c.width);
        EXPECT_EQ(decoder.record.height, c.height);
        Bytes picture;
        ASSERT_EQ(decoder.Decode(clip.dv, picture), 1);
        const size_t luma = size_t(c.width * c.height), chroma = size_t(c.chroma_width * c.chroma_height);
        ASSERT_EQ(clip.reference.size(), luma + 2 * chroma);
        // The buffer may be larger than the three planes, so only a lower bound is checked here,
        // unlike for the reference.
        ASSERT_GE(picture.size(), luma + 2 * chroma);
        // For 8-bit samples 45 dB means a mean squared error of about 2. Each plane is judged by
        // itself so that good luma cannot hide bad chroma.
        EXPECT_GT(Psnr(picture.data(), clip.reference.data(), luma), 45);
        EXPECT_GT(Psnr(picture.data() + luma, clip.reference.data() + luma, chroma), 45);
        EXPECT_GT(Psnr(picture.data() + luma + chroma, clip.reference.data() + luma + chroma, chroma), 45);
        // The right-edge macroblocks of 4:1:1 pictures: the last 16 columns alone.
        Bytes ours, theirs;
        for (int y = 0; y < c.height; ++y) {
            for (int x = c.width - 16; x < c.width; ++x) {
                ours.push_back(picture[size_t(y * c.width + x)]);
                theirs.push_back(clip.reference[size_t(y * c.width + x)]);
            }
        }
        // These columns are 1/45 of the luma plane. An error confined to them could reach a mean
        // square of about 90 and still pass the whole-plane check above.
        EXPECT_GT(Psnr(ours.data(), theirs.data(), ours.size()), 45);
    }
}

// `scale` divides both directions of the 720 x 576 picture. The bound falls as the scale grows,
// because low frequencies and a plain average differ more at smaller sizes.
struct ReducedCase {
    int scale;
    int width, height;
    double min_psnr;
};

// Reduced pictures come from the low frequencies of each block, so they are judged against the
// independent decoder's full picture averaged down to the same size.
TEST(DvDecoder, ReducedSizesShowTheSamePicture) {
    FW_REQUIRE_FFMPEG();
    const Clip clip = MakeClip("pal_smooth", "testsrc2=size=720x576:rate=25", {"-target", "pal-dv"}, "yuv420p");
    for (const ReducedCase& c : {ReducedCase{1, 720, 576, 45}, ReducedCase{2, 360, 288, 30}, ReducedCase{4, 180, 144, 25}}) {
        SCOPED_TRACE(c.scale);
        Decoder decoder(clip.dv);
        // Kind 7 with packing 1 gives two bytes per pixel with luma at the even ones, which is why
        // the loop below reads every second byte.
        ASSERT_EQ(decoder.Set(DVC_PARAM_PIXEL_FORMAT, 7), 0);
        ASSERT_EQ(decoder.Set(DVC_PARAM_PACKING, 1), 0);
        ASSERT_EQ(decoder.Set(DVC_PARAM_SCALE, c.scale), 0);
        EXPECT_EQ(decoder.Get(DVC_INFO_OUTPUT_SIZE), c.width * c.height * 2);
        Bytes picture;
        ASSERT_EQ(decoder.Decode(clip.dv, picture), 1);
        Bytes ours, theirs;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                ours.push_back(picture[size_t((y * c.width + x) * 2)]);
                int sum = 0;
                for (int dy = 0; dy < c.scale; ++dy) {
                    for (int dx = 0; dx < c.scale; ++dx) sum += clip.reference[size_t((y * c.scale + dy) * 720 + x * c.scale + dx)];
                }
                // Adding half the pixel count rounds to nearest: at scale 2 a sum of 10 gives (10
                // + 2) / 4 = 3. At scale 1 the pixel passes through unchanged.
                theirs.push_back(uint8_t((sum + c.scale * c.scale / 2) / (c.scale * c.scale)));
            }
        }
        EXPECT_GT(Psnr(ours.data(), theirs.data(), ours.size()), c.min_psnr);
    }
}

// The planar picture of the same decoder is the reference, so the comparison is exact: a layout
// may repeat chroma lines but must not alter a sample.
TEST(DvDecoder, PackedLayoutsCarryTheSamePlanes) {
    FW_REQUIRE_FFMPEG();
    const Clip clip = MakeClip("pal_noise", kNoise, {"-target", "pal-dv"}, "yuv420p");
    Decoder planar(clip.dv);
    Bytes reference;
    ASSERT_EQ(planar.Decode(clip.dv, reference), 1);
    const uint8_t* cb = reference.data() + 720 * 576;
    const uint8_t* cr = cb + 360 * 288;
    for (const int packing : {-1, 1, 3}) {
        SCOPED_TRACE(packing);
        Decoder decoder(clip.dv);
        ASSERT_EQ(decoder.Set(DVC_PARAM_PIXEL_FORMAT, 7), 0);
        ASSERT_EQ(decoder.Set(DVC_PARAM_PACKING, packing), 0);
        Bytes picture;
        ASSERT_EQ(decoder.Decode(clip.dv, picture), 1);
        int mismatches = 0;
        for (int y = 0; y < 576; ++y) {
            // Each 4:2:0 chroma line serves two lines of its own field.
            const int chroma_line = (y / 4) * 2 + (y & 1);
            for (int x = 0; x < 720; ++x) {
                uint8_t luma, blue, red;
                if (packing == 3) {
                    luma = picture[size_t(y * 720 + x)];
                    // Planar 4:2:2 has a chroma line for every picture line. Each chroma plane is
                    // half as large as the luma plane, so the second begins at one and a half
                    // times 720 x 576.
                    blue = picture[size_t(720 * 576 + y * 360 + x / 2)];
                    red = picture[size_t(720 * 576 * 3 / 2 + y * 360 + x / 2)];
                } else {
                    // Two pixels share four bytes. Packing 1 orders them luma, blue, luma, red,
                    // and packing -1 puts each chroma byte before its luma. For x = 5 the group
                    // starts at byte 8, and the luma is byte 10 or byte 11.
                    const uint8_t* pair = &picture[size_t(y * 1440 + (x / 2) * 4)];
                    luma = packing == 1 ? pair[(x & 1) * 2] : pair[1 + (x & 1) * 2];
                    blue = packing == 1 ? pair[1] : pair[0];
                    red = packing == 1 ? pair[3] : pair[2];
                }
                // Mismatches are counted rather than asserted one by one, since a wrong layout
                // could otherwise print over a million failures.
                mismatches += luma != reference[size_t(y * 720 + x)];
                mismatches += blue != cb[chroma_line * 360 + x / 2];
                mismatches += red != cr[chroma_line * 360 + x / 2];
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(DvDecoder, BottomUpAndLineShift) {
    FW_REQUIRE_FFMPEG();
    const Clip clip = MakeClip("pal_noise", kNoise, {"-target", "pal-dv"}, "yuv420p");
    Decoder upright(clip.dv);
    Bytes reference;
    ASSERT_EQ(upright.Decode(clip.dv, reference), 1);

    Decoder flipped(clip.dv);
    ASSERT_EQ(flipped.Set(DVC_PARAM_BOTTOM_UP, 1), 0);
    Bytes picture;
    ASSERT_EQ(flipped.Decode(clip.dv, picture), 1);
    EXPECT_EQ(std::memcmp(&picture[0], &reference[575 * 720], 720), 0);
    EXPECT_EQ(std::memcmp(&picture[575 * 720], &reference[0], 720), 0);
    const size_t cb = 720 * 576;
    EXPECT_EQ(std::memcmp(&picture[cb], &reference[cb + 287 * 360], 360), 0);

    Decoder shifted(clip.dv);
    ASSERT_EQ(shifted.Set(DVC_PARAM_LINE_SHIFT, 1), 0);
    ASSERT_EQ(shifted.Decode(clip.dv, picture), 1);
    // Every macroblock row moves one line down except the bottom one, which moves one line up.
    for (const int y : {1, 100, 300, 558}) {
        EXPECT_EQ(std::memcmp(&picture[size_t(y * 720)], &reference[size_t((y - 1) * 720)], 720), 0) << y;
    }
    for (const int y : {562, 574}) {
        EXPECT_EQ(std::memcmp(&picture[size_t(y * 720)], &reference[size_t((y + 1) * 720)], 720), 0) << y;
    }
    // The shift leaves the first and last lines without a source, and each is filled with a copy
    // of its neighbour.
    EXPECT_EQ(std::memcmp(&picture[0], &picture[720], 720), 0);
    EXPECT_EQ(std::memcmp(&picture[575 * 720], &picture[574 * 720], 720), 0);
}

TEST(DvDecoder, RecognisesFramesOnlyWhole) {
    FW_REQUIRE_FFMPEG();
    const Clip ntsc = MakeClip("ntsc_flat", "color=gray:size=720x480:rate=30000/1001", {"-target", "ntsc-dv"}, "yuv411p");
    ASSERT_EQ(ntsc.dv.size(), 120000u);
    DvcControl record;
    record.formatCode = kDetect;
    record.input = ntsc.dv.data();
    // For an open, `result` carries the number of input bytes. One byte short of the 120000 of a
    // 525-line frame is enough to fail detection.
    record.result = 119999;
    EXPECT_EQ(DVC_Decode(DVC_OPEN, 0, &record), kDvcBadCode);
    EXPECT_EQ(record.formatCode, kDetect);
    EXPECT_EQ(record.result, 63);
    // Closing after a refused open succeeds and leaves no instance behind.
    EXPECT_EQ(DVC_Decode(DVC_CLOSE, 0, &record), 0);
    EXPECT_EQ(record.instance, nullptr);

    // Two frames in a row stay one frame of the single-channel format.
    Bytes two = ntsc.dv;
    two.insert(two.end(), ntsc.dv.begin(), ntsc.dv.end());
    EXPECT_EQ(DetectFormat(two.data(), two.size()).frame_bytes, 120000);
    Bytes pal(144000, 0);
    // The lowest bit of the fifth byte is set, which selects the professional code.
    // DamagedFramesStillGiveAWholePicture writes 0 there and gets kPalConsumer.
    std::memcpy(pal.data(), "\x1f\x07\x00\xbf\x01", 5);
    EXPECT_EQ(DetectFormat(pal.data(), pal.size()).code, kPal25);
    // The 50 Mb/s format is two runs of 144000 bytes. The second run needs a header of its own,
    // written below at its first byte.
    pal.resize(288000);
    std::memcpy(pal.data() + 144000, "\x1f\x0f\x00\xbf", 4);
    EXPECT_EQ(DetectFormat(pal.data(), pal.size()).code, kPal50);
    EXPECT_EQ(DetectFormat(pal.data(), 143999).code, kDetect);
}

TEST(DvDecoder, ParametersAndRefusals) {
    Bytes none;
    // `picture_size` follows from the default layout: the planar consumer formats take 1.5 bytes
    // per pixel (720 x 576 x 1.5 = 622080) and the kind 7 formats take 2 (90 x 60 x 2 = 10800).
    struct Open { int code, width, height; uint32_t picture_size; int kind, packing; };
    for (const Open& o : {Open{kPalConsumer, 720, 576, 622080, 5, 3}, Open{kNtscEighth, 90, 60, 10800, 7, -1},
                          Open{kPal50, 720, 576, 829440, 7, -1}, Open{kNtscConsumer, 720, 480, 518400, 6, 3}}) {
        SCOPED_TRACE(o.code);
        // With an explicit code the open needs no frame, so the defaults can be read without any
        // footage.
        Decoder d(none, o.code);
        ASSERT_EQ(d.open_result, 0);
        EXPECT_EQ(d.record.quality, kDvcMagic);
        EXPECT_EQ(d.record.width, o.width);
        EXPECT_EQ(d.record.height, o.height);
        EXPECT_EQ(d.record.pictureSize, o.picture_size);
        EXPECT_EQ(d.Get(DVC_PARAM_PIXEL_FORMAT), o.kind);
        EXPECT_EQ(d.Get(DVC_PARAM_PACKING), o.packing);
    }
    {
        Decoder d(none, kPalEighth);
        // The four letters are packed from the low byte up: 0x50 is P, 0x49 is I, 0x43 is C and
        // 0x4E is N.
        EXPECT_EQ(d.Get(DVC_INFO_IMPLEMENTATION), int32_t(0x4E434950));    // "PICN"
    }
    {
        Decoder d(none, kHd1080At60);
        EXPECT_EQ(d.Get(DVC_INFO_IMPLEMENTATION), int32_t(0x20525245));    // "ERR "
        EXPECT_EQ(d.Get(DVC_PARAM_DISPLAY_MODE), 2);
    }
    Decoder ntsc(none, kNtscConsumer);
    // Kind 5 is the default of the consumer 625-line format and kind 6 that of the 525-line one.
    // Each format refuses the other's planar kind, as the matching check on `pal` below shows.
    EXPECT_EQ(ntsc.Set(DVC_PARAM_PIXEL_FORMAT, 5), kDvcBadCode);
    EXPECT_EQ(ntsc.Set(DVC_PARAM_PIXEL_FORMAT, 9), kDvcBadCode);
    EXPECT_EQ(ntsc.Set(DVC_PARAM_SCALE, 3), kDvcRefused);
    EXPECT_EQ(ntsc.Set(DVC_PARAM_SCALE, 8), 0);
    EXPECT_EQ(ntsc.Set(107, 1), kDvcBadParameter);
    EXPECT_EQ(DVC_Decode(4, 0, &ntsc.record), kDvcUnsupported);
    EXPECT_EQ(DVC_Decode(DVC_OPEN, 0, nullptr), kDvcNoRecord);

    Decoder pal(none, kPalConsumer);
    EXPECT_EQ(pal.Set(DVC_PARAM_PIXEL_FORMAT, 6), kDvcBadCode);
    ASSERT_EQ(pal.Set(DVC_PARAM_PIXEL_FORMAT, 8), 0);
    ASSERT_EQ(pal.Set(DVC_PARAM_SCALE, 2), 0);
    // Three bytes per pixel at half size: 360 x 288 x 3 = 311040.
    EXPECT_EQ(pal.Get(DVC_INFO_OUTPUT_SIZE), 311040);
    ASSERT_EQ(pal.Set(DVC_PARAM_PITCH, 2000), 0);
    EXPECT_EQ(pal.Get(DVC_PARAM_PITCH), 2000);

    // A record that was never opened gets a different answer from each message: reading a
    // parameter and decoding fail with separate codes, while closing succeeds.
    DvcControl closed;
    EXPECT_EQ(DVC_Decode(DVC_GET, 100, &closed), kDvcNotOpen);
    EXPECT_EQ(DVC_Decode(DVC_DECODE, 0, &closed), kDvcNoRecord);
    EXPECT_EQ(DVC_Decode(DVC_CLOSE, 0, &closed), 0);
}

// A flat grey frame still shows its output refusals: these combinations have no picture to give.
TEST(DvDecoder, RefusesPicturesItCannotWrite) {
    FW_REQUIRE_FFMPEG();
    const Clip ntsc = MakeClip("ntsc_flat", "color=gray:size=720x480:rate=30000/1001", {"-target", "ntsc-dv"}, "yuv411p");
    const Clip pal = MakeClip("pal_flat", "color=gray:size=720x576:rate=25", {"-target", "pal-dv"}, "yuv420p");
    Bytes picture;
    {
        // Planar 4:2:2 from a 4:1:1 frame needs the plain 720-byte pitch.
        Decoder d(ntsc.dv);
        ASSERT_EQ(d.Set(DVC_PARAM_PIXEL_FORMAT, 7), 0);
        ASSERT_EQ(d.Set(DVC_PARAM_PACKING, 3), 0);
        ASSERT_EQ(d.Set(DVC_PARAM_PITCH, 800), 0);
        // Each Set succeeded on its own. The combination is only judged when a frame is decoded.
        EXPECT_EQ(d.Decode(ntsc.dv, picture), kDvcRefused);
    }
    {
        // Full-size macroblocks do not fit a reduced planar picture, nor is eighth size made from a full decode.
        Decoder d(pal.dv);
        ASSERT_EQ(d.Set(DVC_PARAM_SCALE, 2), 0);
        // The planar default is still in force here, so scale 2 is what makes this decode fail.
        EXPECT_EQ(d.Decode(pal.dv, picture), kDvcUnsupported);
        ASSERT_EQ(d.Set(DVC_PARAM_PIXEL_FORMAT, 7), 0);
        ASSERT_EQ(d.Set(DVC_PARAM_PACKING, -1), 0);
        ASSERT_EQ(d.Set(DVC_PARAM_SCALE, 8), 0);
        EXPECT_EQ(d.Decode(pal.dv, picture), kDvcUnsupported);
        ASSERT_EQ(d.Set(DVC_PARAM_SCALE, 1), 0);
        // The same decoder works again once the scale is put back, so a refused decode does not
        // spoil the instance.
        EXPECT_EQ(d.Decode(pal.dv, picture), 1);
        // With packing -1 the first byte is chroma, 128 for neutral grey, and the second is the
        // first luma sample.
        EXPECT_EQ(picture[0], 128);
        EXPECT_EQ(picture[1], pal.reference[0]);
    }
    {
        Decoder d(pal.dv);
        ASSERT_EQ(d.Set(DVC_PARAM_PIXEL_FORMAT, 8), 0);
        ASSERT_EQ(d.Set(DVC_PARAM_PACKING, 3), 0);
        EXPECT_EQ(d.Decode(pal.dv, picture), kDvcNotOpen);
    }
}

TEST(DvDecoder, FiftyMegabitFramesMatchAnIndependentDecoder) {
    FW_REQUIRE_FFMPEG();
    const Clip clip = MakeClip("pal50", kNoise, {"-c:v", "dvvideo", "-pix_fmt", "yuv422p"}, "yuv422p");
    Decoder decoder(clip.dv);
    ASSERT_EQ(decoder.open_result, 0);
    EXPECT_EQ(decoder.record.formatCode, kPal50);
    // This format opens with packing -1, so separate planes have to be asked for before they can
    // be compared with the reference.
    ASSERT_EQ(decoder.Set(DVC_PARAM_PACKING, 3), 0);
    Bytes picture;
    ASSERT_EQ(decoder.Decode(clip.dv, picture), 1);
    const size_t luma = 720 * 576, chroma = 360 * 576;
    ASSERT_EQ(clip.reference.size(), luma + 2 * chroma);
    EXPECT_GT(Psnr(picture.data(), clip.reference.data(), luma), 45);
    // The two chroma planes lie back to back in both buffers and are compared as one run of 2 x
    // 360 x 576 bytes.
    EXPECT_GT(Psnr(picture.data() + luma, clip.reference.data() + luma, 2 * chroma), 45);
}

TEST(DvDecoder, RgbPicturesSpanTheFullRange) {
    FW_REQUIRE_FFMPEG();
    struct Flat { const char* colour; uint8_t rgb; };
    for (const Flat& f : {Flat{"black", 0}, Flat{"white", 255}}) {
        SCOPED_TRACE(f.colour);
        const Clip clip = MakeClip(std::string("pal_") + f.colour, std::string("color=") + f.colour + ":size=720x576:rate=25",
                                   {"-target", "pal-dv"}, "yuv420p");
        // Limited-range luma: black is coded as 16 and white as 235.
        ASSERT_EQ(clip.reference[0], f.rgb == 0 ? 16 : 235);
        // Kind 8 writes three bytes per pixel. Kind 11 writes four, the last of them the alpha
        // value set below.
        for (const int kind : {8, 11}) {
            Decoder decoder(clip.dv);
            ASSERT_EQ(decoder.Set(DVC_PARAM_PIXEL_FORMAT, kind), 0);
            ASSERT_EQ(decoder.Set(DVC_PARAM_PACKING, -1), 0);
            // 77 is neither 0 nor 255, so a colour byte landing in the alpha place cannot pass for
            // it.
            ASSERT_EQ(decoder.Set(DVC_PARAM_ALPHA, 77), 0);
            Bytes picture;
            ASSERT_EQ(decoder.Decode(clip.dv, picture), 1);
            const size_t bytes = kind == 8 ? 3 : 4;
            ASSERT_EQ(picture.size(), 720u * 576u * bytes);
            // Every 997th pixel is tested. The step shares no factor with the width of 720, so the
            // samples wander over the columns instead of staying in one.
            for (size_t i = 0; i < picture.size(); i += 997 * bytes) {
                EXPECT_EQ(picture[i], f.rgb);
                EXPECT_EQ(picture[i + 2], f.rgb);
                if (bytes == 4) {
                    EXPECT_EQ(picture[i + 3], 77);
                }
            }
        }
    }
    // Colours against the independent decoder's own conversion, B G R from the top line down.
    const auto folder = test::ProcessHome().MakeFolder("dv_rgb");
    const Clip clip = MakeClip("pal_bars", "testsrc2=size=720x576:rate=25", {"-target", "pal-dv"}, "yuv420p");
    const auto rgb = folder / "frame.bgr";
    const auto dv = folder / "frame.dv";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before ffmpeg opens it.
    std::ofstream(dv, std::ios::binary).write(reinterpret_cast<const char*>(clip.dv.data()), std::streamsize(clip.dv.size()));
    ASSERT_TRUE(test::RunTool({"ffmpeg", "-v", "error", "-y", "-i", dv.string(), "-f", "rawvideo", "-pix_fmt", "bgr24",
                               rgb.string()}).ok());
    const Bytes reference = ReadAll(rgb);
    Decoder decoder(clip.dv);
    ASSERT_EQ(decoder.Set(DVC_PARAM_PIXEL_FORMAT, 8), 0);
    ASSERT_EQ(decoder.Set(DVC_PARAM_PACKING, 1), 0);
    Bytes picture;
    ASSERT_EQ(decoder.Decode(clip.dv, picture), 1);
    ASSERT_EQ(reference.size(), picture.size());
    EXPECT_GT(Psnr(picture.data(), reference.data(), picture.size()), 28);
}

// Choosing an RGB kind takes the colour library's matrix (298, 516, 409, -100 and -208 in 256ths) in
// place of the built-in 1.164, 2.017, 1.596, -0.392 and -0.813.
TEST(DvDecoder, RgbKindsTakeTheColourLibrarysCoefficients) {
    DvcControl record;
    record.formatCode = kPalConsumer;
    ASSERT_EQ(DVC_Decode(DVC_OPEN, 0, &record), 0);
    record.value = 8;
    ASSERT_EQ(DVC_Decode(DVC_SET, DVC_PARAM_PIXEL_FORMAT, &record), 0);
    // The constants are read without passing a record, so the effect of the Set above is visible
    // outside the record that made it.
    const ColourConstants k = CurrentColourConstants();
    // The constants are the 256ths scaled up: 298 x 64 = 19072, 516 x 32 = 16512 and 409 x 32 =
    // 13088.
    EXPECT_EQ(k.y_gain, 19072);    // not 19070
    EXPECT_EQ(k.cb_to_b, 16512);   // not 16523
    EXPECT_EQ(k.cr_to_r, 13088);   // not 13074
    // -12800 + 65536 x -26624 read as two signed lanes.
    EXPECT_EQ(k.cb_to_g, -12800);
    // The two green factors share one 32-bit number. Its low half is negative, -12800, and so
    // borrows one from the high half, turning -26624 into -26625.
    EXPECT_EQ(k.cr_to_g, -26625);
    // The full video range still maps onto the full RGB range.
    EXPECT_EQ(ToRgb(16, 128, 128).g, 0);
    // 219 steps at 298/256 come to 254.93, so white reaches 255 only if the conversion rounds.
    EXPECT_EQ(ToRgb(235, 128, 128).r, 255);
    EXPECT_EQ(ToRgb(235, 128, 128).b, 255);
    // This test uses a bare record instead of a Decoder, so it has to close the instance itself.
    DVC_Decode(DVC_CLOSE, 0, &record);
}

// Thumbnails take each pixel from a block's DC term, so they match the full picture averaged over
// each 8 x 8 block.
TEST(DvDecoder, ThumbnailsComeFromTheDcTerms) {
    FW_REQUIRE_FFMPEG();
    // `height` is the frame height divided by 8, 72 or 60, and the width is 90 for every case.
    // kPalEighth takes both 4:2:0 and 4:1:1 frames.
    struct Case { const char* name; std::string source; std::vector<std::string> encode; const char* pix_fmt; int code, height; };
    const std::vector<Case> cases{
        {"thumb_pal", "testsrc2=size=720x576:rate=25", {"-target", "pal-dv"}, "yuv420p", kPalEighth, 72},
        {"thumb_ntsc", "testsrc2=size=720x480:rate=30000/1001", {"-target", "ntsc-dv"}, "yuv411p", kNtscEighth, 60},
        {"thumb_pal411", "testsrc2=size=720x576:rate=25", {"-c:v", "dvvideo", "-pix_fmt", "yuv411p"}, "yuv411p",
         kPalEighth, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Clip clip = MakeClip(c.name, c.source, c.encode, c.pix_fmt);
        Decoder decoder(clip.dv, c.code);
        ASSERT_EQ(decoder.open_result, 0);
        EXPECT_EQ(decoder.record.width, 90);
        EXPECT_EQ(decoder.record.height, c.height);
        ASSERT_EQ(decoder.Set(DVC_PARAM_PACKING, 1), 0);
        Bytes picture;
        decoder.record.value = 0;
        ASSERT_EQ(decoder.Decode(clip.dv, picture), 1);
        Bytes ours, theirs;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < 90; ++x) {
                // Packing 1 puts luma at the even bytes, so only the luma of the thumbnail is
                // compared.
                ours.push_back(picture[size_t((y * 90 + x) * 2)]);
                int sum = 0;
                for (int dy = 0; dy < 8; ++dy) {
                    for (int dx = 0; dx < 8; ++dx) sum += clip.reference[size_t((y * 8 + dy) * 720 + x * 8 + dx)];
                }
                // 64 pixels go into each average, and adding 32 first rounds it to nearest.
                theirs.push_back(uint8_t((sum + 32) / 64));
            }
        }
        EXPECT_GT(Psnr(ours.data(), theirs.data(), ours.size()), 35);
    }
}

// A scale set on an eighth-size code changes neither the size reported nor the picture written.
TEST(DvDecoder, ThumbnailsIgnoreTheScale) {
    FW_REQUIRE_FFMPEG();
    const Clip clip = MakeClip("thumb_scaled", "testsrc2=size=720x576:rate=25", {"-target", "pal-dv"}, "yuv420p");
    Decoder plain(clip.dv, kPalEighth), scaled(clip.dv, kPalEighth);
    for (Decoder* d : {&plain, &scaled}) {
        ASSERT_EQ(d->Set(DVC_PARAM_PIXEL_FORMAT, 8), 0);
        ASSERT_EQ(d->Set(DVC_PARAM_PACKING, 1), 0);
    }
    ASSERT_EQ(scaled.Set(DVC_PARAM_SCALE, 4), 0);
    // The size is still the full thumbnail, 90 x 72 pixels at three bytes each.
    EXPECT_EQ(scaled.Get(DVC_INFO_OUTPUT_SIZE), 90 * 72 * 3);
    Bytes a, b;
    plain.record.value = scaled.record.value = 0;
    ASSERT_EQ(plain.Decode(clip.dv, a), 1);
    ASSERT_EQ(scaled.Decode(clip.dv, b), 1);
    EXPECT_EQ(a, b);
}

TEST(DvDecoder, ReportsTheDisplayModeOfEachFrame) {
    FW_REQUIRE_FFMPEG();
    const Clip wide = MakeClip("pal_wide", "testsrc2=size=720x576:rate=25", {"-target", "pal-dv", "-aspect", "16:9"},
                               "yuv420p");
    const Clip narrow = MakeClip("pal_narrow", "testsrc2=size=720x576:rate=25", {"-target", "pal-dv", "-aspect", "4:3"},
                                 "yuv420p");
    // One decoder sees narrow, wide and narrow again. The last step shows that the mode follows
    // each frame and does not stick at the wide value.
    Decoder decoder(narrow.dv);
    Bytes picture;
    ASSERT_EQ(decoder.Decode(narrow.dv, picture), 1);
    EXPECT_EQ(decoder.Get(DVC_PARAM_DISPLAY_MODE), 0);
    ASSERT_EQ(decoder.Decode(wide.dv, picture), 1);
    EXPECT_EQ(decoder.Get(DVC_PARAM_DISPLAY_MODE), 2);
    ASSERT_EQ(decoder.Decode(narrow.dv, picture), 1);
    EXPECT_EQ(decoder.Get(DVC_PARAM_DISPLAY_MODE), 0);
}

// The interlaced fixture really holds field-coded blocks, and the reduced segment decoder that low
// quality selects at half size still shows the picture.
TEST(DvDecoder, FieldCodedBlocksAndTheReducedDecoder) {
    FW_REQUIRE_FFMPEG();
    const Clip clip = MakeClip("pal_interlaced", "testsrc2=size=720x576:rate=50,tinterlace=interleave_top,noise=alls=20:allf=t",
                               {"-target", "pal-dv", "-flags", "+ildct"}, "yuv420p");
    int field_coded = 0;
    SegmentBuffer buffer;
    for (int sequence = 0; sequence < 12; ++sequence) {
        for (int segment = 0; segment < kSegmentsPerSequence; ++segment) {
            // The buffer is reused for all 324 segments, so it is cleared to keep one segment's
            // values out of the next.
            std::memset(&buffer, 0, sizeof buffer);
            DecodeSegment(clip.dv.data() + sequence * kDifSequenceBytes + SegmentOffset(segment), buffer,
                          SegmentDecoder::kFull, false);
            for (const auto& mb : buffer.macroblocks) {
                for (int b = 0; b < 6; ++b) field_coded += (mb.blocks[b].flags & kModeBit) != 0;
            }
        }
    }
    // There are 12 x 27 x 5 x 6 = 9720 blocks. Without enough field-coded ones among them, the
    // comparison below would say little about that path.
    EXPECT_GT(field_coded, 100);

    Bytes full, reduced;
    Decoder best(clip.dv), quick(clip.dv);
    for (Decoder* d : {&best, &quick}) {
        ASSERT_EQ(d->Set(DVC_PARAM_PIXEL_FORMAT, 7), 0);
        ASSERT_EQ(d->Set(DVC_PARAM_PACKING, -1), 0);
        ASSERT_EQ(d->Set(DVC_PARAM_SCALE, 2), 0);
    }
    // The open writes its own value into `quality`, so a lower one has to be stored after the
    // Decoder is constructed and before Decode.
    quick.record.quality = 43;
    ASSERT_EQ(best.Decode(clip.dv, full), 1);
    ASSERT_EQ(quick.Decode(clip.dv, reduced), 1);
    // Differing bytes show that the low quality really took another path. Otherwise the PSNR check
    // would be comparing a picture with itself.
    EXPECT_NE(full, reduced);
    EXPECT_GT(Psnr(full.data(), reduced.data(), full.size()), 35);
}

// The input is noise behind a valid header, so detection succeeds and the block decoder has to
// cope with the rest. A decode must still return 1 and stay inside the output size it reported.
TEST(DvDecoder, DamagedFramesStillGiveAWholePicture) {
    Bytes frame(144000);
    test::RepeatableRandom random(99);
    for (uint8_t& b : frame) b = random.Byte();
    std::memcpy(frame.data(), "\x1f\x07\x00\xbf\x00", 5);
    for (const int kind : {5, 7, 8}) {
        SCOPED_TRACE(kind);
        Decoder decoder(frame);
        ASSERT_EQ(decoder.record.formatCode, kPalConsumer);
        ASSERT_EQ(decoder.Set(DVC_PARAM_PIXEL_FORMAT, kind), 0);
        // Kind 5 keeps the planar packing it opens with, while the other two are set to packing 1.
        if (kind != 5) {
            ASSERT_EQ(decoder.Set(DVC_PARAM_PACKING, 1), 0);
        }
        // A guard band after the picture shows any write past its end.
        Bytes picture;
        decoder.record.input = frame.data();
        // The size is asked for after kind and packing are set, since it depends on them.
        // DVC_Decode is then called directly, so that the decoder writes into this buffer with its
        // guard band.
        picture.assign(size_t(decoder.Get(DVC_INFO_OUTPUT_SIZE)) + 4096, 0xEE);
        decoder.record.output = picture.data();
        ASSERT_EQ(DVC_Decode(DVC_DECODE, 0, &decoder.record), 1);
        for (size_t i = picture.size() - 4096; i < picture.size(); ++i) ASSERT_EQ(picture[i], 0xEE) << i;
    }
}

// The library starts no threads: a frame is decoded on the caller's thread alone.
TEST(DvDecoder, DecodesOnTheCallersThreadAlone) {
    FW_REQUIRE_FFMPEG();
    const Clip clip = MakeClip("own_thread", kNoise, {"-target", "pal-dv"}, "yuv420p", 2);
    // Linux lists one entry per thread of the process in this folder, so the number of entries is
    // the thread count.
    const auto threads = [] {
        const auto tasks = std::filesystem::directory_iterator("/proc/self/task");
        return std::distance(begin(tasks), end(tasks));
    };
    // The first count comes before the open and the second while the decoder still exists, so
    // worker threads kept alive between frames would show up.
    const auto before = threads();
    Decoder decoder(clip.dv);
    ASSERT_EQ(decoder.open_result, 0);
    Bytes picture;
    for (int frame = 0; frame < 2; ++frame) ASSERT_EQ(decoder.Decode(clip.dv, picture), 1);
    EXPECT_EQ(threads(), before);
}

}  // namespace
}  // namespace fw::dv
