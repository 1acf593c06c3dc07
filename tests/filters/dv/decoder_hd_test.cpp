// High-definition frames: ffmpeg's 100 Mb/s frames against ffmpeg's own decode, our encoder's frames
// back through our decoder, the reduced sizes, and the block kernels and writers at their edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "decoder_fixture.h"
#include "filters/dv/dv_decoder.h"
#include "filters/dv/dv_decoder_hd.h"
#include "filters/dv/dv_decoder_segment.h"
#include "filters/dv/dv_frame_layout.h"
#include "filters/dv/dv_pixel_colour.h"

namespace fw::dv {
namespace {

// Pixel kinds as DVC_PARAM_PIXEL_FORMAT takes them. kPlanar is a packing instead, beside the
// packed orders 1 and -1.
constexpr int kKind422 = 7, kKindRgb24 = 8, kKindRgb32 = 11, kKindYuva = 17;
constexpr int kPlanar = 3;

// Width and height are those of one picture. A code of kHd720 also tells the tests that the clip
// holds two pictures.
struct HdClip {
    const char* name;
    std::string source;
    std::vector<std::string> encode;
    int code, width, height;
};

// The strong noise puts detail into the blocks, so the comparison does not rest on flat areas
// alone.
const HdClip k1080{"hd1080", "testsrc2=size=1280x1080:rate=30000/1001,noise=alls=40:allf=t",
                   {"-c:v", "dvvideo", "-pix_fmt", "yuv422p"}, kHd1080At60, 1280, 1080};
// Pictures at twice the frame rate are woven together in pairs, so the two fields of a frame show
// different moments. With the ildct flag the encoder may then transform macroblocks by field.
const HdClip k1080Interlaced{"hd1080i",
                             "testsrc2=size=1280x1080:rate=60000/1001,tinterlace=interleave_top,noise=alls=20:allf=t",
                             {"-c:v", "dvvideo", "-pix_fmt", "yuv422p", "-flags", "+ildct"}, kHd1080At60, 1280, 1080};
const HdClip k720{"hd720", "testsrc2=size=960x720:rate=60000/1001,noise=alls=40:allf=t",
                  {"-c:v", "dvvideo", "-pix_fmt", "yuv422p"}, kHd720, 960, 720};

// ffmpeg's frames: a 720-line DV frame holds two pictures, so two are made.
Clip MakeHdClip(const HdClip& c) { return MakeClip(c.name, c.source, c.encode, "yuv422p", c.code == kHd720 ? 2 : 1); }

// Our planar 4:2:2 decode of picture `second` of the frame.
Bytes DecodePlanar(const Bytes& frame, int code, int second = 0) {
    // No format is set here: this relies on planar 4:2:2 being the state after opening, which
    // PicturesMatchAnIndependentDecoder checks.
    Decoder decoder(frame, code);
    EXPECT_EQ(decoder.open_result, 0);
    decoder.record.secondPicture = uint16_t(second);
    Bytes picture;
    EXPECT_EQ(decoder.Decode(frame, picture), 1);
    return picture;
}

TEST(DvDecoderHd, PicturesMatchAnIndependentDecoder) {
    FW_REQUIRE_FFMPEG();
    for (const HdClip* c : {&k1080, &k1080Interlaced, &k720}) {
        SCOPED_TRACE(c->name);
        const Clip clip = MakeHdClip(*c);
        ASSERT_EQ(clip.dv.size(), 480000u);
        // ffmpeg stores each 720-line picture as a frame of its own, which reads as 240000 bytes of
        // 50 Mb/s; two of them make one frame here, so the code is given.
        Decoder probe(clip.dv, c->code == kHd720 ? kHd720 : kDetect);
        // For the 1080-line clips this is the code that detection found, since they were opened
        // with kDetect.
        EXPECT_EQ(probe.record.formatCode, c->code);
        EXPECT_EQ(probe.record.width, c->width);
        EXPECT_EQ(probe.record.height, c->height);
        EXPECT_EQ(probe.Get(DVC_PARAM_PIXEL_FORMAT), kKind422);
        EXPECT_EQ(probe.Get(DVC_PARAM_PACKING), kPlanar);
        const size_t luma = size_t(c->width) * size_t(c->height), chroma = luma / 2;
        const int pictures = c->code == kHd720 ? 2 : 1;
        ASSERT_EQ(clip.reference.size(), size_t(pictures) * 2 * luma);
        for (int second = 0; second < pictures; ++second) {
            const Bytes picture = DecodePlanar(clip.dv, c->code, second);
            ASSERT_EQ(picture.size(), 2 * luma);
            const uint8_t* reference = clip.reference.data() + size_t(second) * 2 * luma;
            const double y = Psnr(picture.data(), reference, luma);
            const double cb = Psnr(picture.data() + luma, reference + luma, chroma / 2);
            const double cr = Psnr(picture.data() + luma + chroma / 2, reference + luma + chroma / 2, chroma / 2);
            std::printf("%s picture %d: Y %.2f, Cb %.2f, Cr %.2f dB\n", c->name, second, y, cb, cr);
            EXPECT_GT(y, 45);
            EXPECT_GT(cb, 45);
            EXPECT_GT(cr, 45);
            // The bottom eight lines of a 1080-line picture are the 32 x 8 macroblocks.
            const size_t bottom = size_t(c->width) * size_t(c->height - 8);
            // 1080 lines are 67 rows of 16 and 8 lines more. An error there would hardly move the
            // figure for the whole picture, so those lines are measured alone.
            EXPECT_GT(Psnr(picture.data() + bottom, reference + bottom, size_t(c->width) * 8), 45);
        }
    }
}

// Every packed kind carries the planar picture's bytes (RGB through the shared converter).
TEST(DvDecoderHd, PackedKindsHoldThePlanarPicture) {
    FW_REQUIRE_FFMPEG();
    const Clip clip = MakeHdClip(k1080Interlaced);
    const int w = k1080.width, h = k1080.height;
    const size_t luma = size_t(w) * size_t(h);
    const Bytes planar = DecodePlanar(clip.dv, kHd1080At60);
    const uint8_t* cb = planar.data() + luma;
    const uint8_t* cr = cb + luma / 2;
    struct Kind {
        int kind, packing, bytes;
    };
    for (const Kind& k : {Kind{kKind422, 1, 2}, Kind{kKind422, -1, 2}, Kind{kKindYuva, 1, 4}, Kind{kKindRgb32, 1, 4},
                          Kind{kKindRgb24, -1, 3}}) {
        SCOPED_TRACE(k.kind * 10 + k.packing);
        Decoder decoder(clip.dv, kHd1080At60);
        ASSERT_EQ(decoder.Set(DVC_PARAM_PIXEL_FORMAT, k.kind), 0);
        ASSERT_EQ(decoder.Set(DVC_PARAM_PACKING, k.packing), 0);
        // Set for each kind, but only the four-byte kinds have a place for it.
        ASSERT_EQ(decoder.Set(DVC_PARAM_ALPHA, 77), 0);
        Bytes picture;
        ASSERT_EQ(decoder.Decode(clip.dv, picture), 1);
        ASSERT_EQ(picture.size(), luma * size_t(k.bytes));
        size_t wrong = 0;
        for (size_t i = 0; i < luma; ++i) {
            // Index of the chroma sample that pixel i shares with its neighbour. With w = 1280,
            // pixel 1283 is column 3 of row 1, which gives 640 + 1 = 641.
            const size_t c = (i / size_t(w)) * size_t(w / 2) + (i % size_t(w)) / 2;
            const uint8_t* px = picture.data() + i * size_t(k.bytes);
            bool same;
            if (k.kind == kKind422) {
                // Y0 Cb Y1 Cr, or Cb Y0 Cr Y1.
                const uint8_t* pair = picture.data() + (i & ~size_t(1)) * 2;
                // Two pixels share four bytes. Pixel 5 belongs to the pair that starts at byte 8;
                // with packing 1 its luma is 2 bytes in, at byte 10, and with packing -1 it is at
                // byte 11.
                const int y_at = (k.packing == 1 ? 0 : 1) + ((i & 1) ? 2 : 0);
                const int cb_at = k.packing == 1 ? 1 : 0;
                same = pair[y_at] == planar[i] && pair[cb_at] == cb[c] && pair[cb_at + 2] == cr[c];
            } else if (k.kind == kKindYuva) {
                same = px[0] == planar[i] && px[1] == cb[c] && px[2] == cr[c] && px[3] == 77;
            } else {
                // The bytes lie in the order blue, green, red, with alpha fourth in the 32-bit
                // kind.
                const Rgb rgb = ToRgb(planar[i], cb[c], cr[c]);
                same = px[0] == rgb.b && px[1] == rgb.g && px[2] == rgb.r && (k.bytes == 3 || px[3] == 77);
            }
            // Mismatches are counted and checked once, so a broken kind gives one failure and not
            // one for each of 1382400 pixels.
            if (!same) ++wrong;
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// Half, quarter and eighth size show the full picture reduced; planar output is full size only.
TEST(DvDecoderHd, ReducedSizesShowTheSamePicture) {
    FW_REQUIRE_FFMPEG();
    for (const HdClip* c : {&k1080Interlaced, &k720}) {
        SCOPED_TRACE(c->name);
        const Clip clip = MakeHdClip(*c);
        Bytes full;
        {
            // Packed with the luma first, so that the averaging below finds luma at the even
            // bytes.
            Decoder decoder(clip.dv, c->code);
            ASSERT_EQ(decoder.Set(DVC_PARAM_PACKING, 1), 0);
            ASSERT_EQ(decoder.Decode(clip.dv, full), 1);
        }
        for (const int scale : {2, 4, 8}) {
            for (const int quality : {63, 30}) {
                SCOPED_TRACE(scale * 100 + quality);
                Decoder decoder(clip.dv, c->code);
                ASSERT_EQ(decoder.Set(DVC_PARAM_PACKING, 1), 0);
                ASSERT_EQ(decoder.Set(DVC_PARAM_SCALE, scale), 0);
                // Quality is a field of the record itself and does not go through Set. Both
                // qualities have to meet the same bound.
                decoder.record.quality = uint32_t(quality);
                Bytes small;
                ASSERT_EQ(decoder.Decode(clip.dv, small), 1);
                const int w = c->width / scale, h = c->height / scale;
                ASSERT_EQ(small.size(), size_t(w) * size_t(h) * 2);
                // The full picture's luma averaged over scale x scale squares.
                Bytes expected(size_t(w) * size_t(h)), seen(expected.size());
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) {
                        int sum = 0;
                        for (int dy = 0; dy < scale; ++dy) {
                            for (int dx = 0; dx < scale; ++dx) {
                                // The factor 2 steps over the chroma byte that follows each luma
                                // byte.
                                sum += full[2 * (size_t(y * scale + dy) * size_t(c->width) + size_t(x * scale + dx))];
                            }
                        }
                        // Half the divisor is added to round to nearest: at scale 2 a sum of 10
                        // gives (10 + 2) / 4 = 3.
                        expected[size_t(y * w + x)] = uint8_t((sum + scale * scale / 2) / (scale * scale));
                        seen[size_t(y * w + x)] = small[2 * size_t(y * w + x)];
                    }
                }
                const double psnr = Psnr(seen.data(), expected.data(), seen.size());
                std::printf("%s scale %d quality %d: %.2f dB against the averaged full picture\n", c->name, scale,
                            quality, psnr);
                // The bound is far below the 45 dB of the full-size test, because a reduced decode
                // need not equal a plain average of the full picture.
                EXPECT_GT(psnr, 25);
            }
        }
        for (const int scale : {2, 8}) {
            // The packing stays at its planar default. Setting the scale succeeds all the same,
            // and the refusal comes only from Decode.
            Decoder planar(clip.dv, c->code);
            ASSERT_EQ(planar.Set(DVC_PARAM_SCALE, scale), 0);
            Bytes picture;
            EXPECT_EQ(planar.Decode(clip.dv, picture), kDvcUnsupported);
        }
        // The second picture of a 720-line frame at eighth size, bottom-up, in RGB: the same picture
        // as the first line of the top-down one, read from the other end.
        if (c->code == kHd720) {
            Bytes top_down, bottom_up;
            for (const int up : {0, 1}) {
                Decoder decoder(clip.dv, c->code);
                ASSERT_EQ(decoder.Set(DVC_PARAM_PIXEL_FORMAT, kKindRgb24), 0);
                ASSERT_EQ(decoder.Set(DVC_PARAM_PACKING, 1), 0);
                ASSERT_EQ(decoder.Set(DVC_PARAM_SCALE, 8), 0);
                ASSERT_EQ(decoder.Set(DVC_PARAM_BOTTOM_UP, up), 0);
                decoder.record.secondPicture = 1;
                ASSERT_EQ(decoder.Decode(clip.dv, up ? bottom_up : top_down), 1);
            }
            // 960 / 8 = 120 pixels by 720 / 8 = 90 lines, at three bytes a pixel.
            ASSERT_EQ(top_down.size(), 120u * 90 * 3);
            // One line is 120 * 3 = 360 bytes, so the first line of one picture is held against
            // the last line of the other.
            EXPECT_TRUE(std::equal(top_down.begin(), top_down.begin() + 360, bottom_up.end() - 360));
            // Two buffers left at the filler of Decode would pass the comparison above, so the
            // picture must not consist of filler alone.
            EXPECT_NE(std::count(top_down.begin(), top_down.end(), uint8_t(0xEE)), long(top_down.size()));
        }
    }
}

// Opening accepts the code and reports the width. The refusal comes from Decode, so a caller can't
// take a successful open as proof that the frame will decode.
TEST(DvDecoderHd, FiftyHertzFramesAreRefused) {
    Bytes frame(576000, 0);
    Decoder decoder(frame, kHd1080At50);
    ASSERT_EQ(decoder.open_result, 0);
    EXPECT_EQ(decoder.record.width, 1440);
    Bytes picture;
    EXPECT_EQ(decoder.Decode(frame, picture), kDvcNoWalker);
}

// A macroblock record with the given DC terms and no AC.
MacroblockCoefficients FlatMacroblock(int dc, bool interlaced) {
    // Takes a signed dc from -256 to 255 and stores it shifted to 0 to 511, the form in which the
    // blocks hold their DC term. The mode bit marks the blocks as interlaced.
    MacroblockCoefficients mb{};
    for (DecodedBlock& b : mb.blocks) {
        b.coefficients[0] = int16_t(dc + 256);
        b.flags = interlaced ? kModeBit : 0;
        b.position = kDcOnly;
    }
    return mb;
}

TEST(DvDecoderHd, KernelsScaleAndClear) {
    HdSamples samples{};
    for (const auto& [dc, expected] : {std::pair{-256, 0}, std::pair{255, 255}, std::pair{0, 128}}) {
        MacroblockCoefficients mb = FlatMacroblock(dc, false);
        // The settings in braces are kind, packing, scale, pitch in bytes and alpha; the last flag
        // stays false throughout these tests.
        ReconstructHdMacroblock(mb, {kKind422, 1, 1, 32, 255, false}, samples);
        // Samples carry 32 steps for each level of an 8-bit pixel. A dc of 0 gives 256 * 16 =
        // 4096, and 4096 / 32 = 128; a dc of 255 gives 8176, which comes out as 255. Slot 5, index
        // 63 is looked at to show that the later slots are filled to their end.
        EXPECT_EQ(samples.slots[5][63], (dc + 256) * 16);
        uint8_t out[16 * 32];
        WriteHdMacroblock(samples, 0, {out, nullptr, nullptr, false}, {kKind422, 1, 1, 32, 255, false});
        EXPECT_EQ(out[0], expected);
        EXPECT_EQ(out[15 * 32 + 30], expected);
    }
    // An interlaced macroblock at half size leaves its lower group unwritten and its coefficients cleared.
    MacroblockCoefficients mb = FlatMacroblock(10, true);
    for (DecodedBlock& b : mb.blocks) {
        // Terms are also placed beyond position 40, so the check below asks for the whole block to
        // be cleared and not just the part up to the position.
        b.position = 40;
        for (int p = 1; p < 64; ++p) b.coefficients[p] = int16_t(p % 3);
    }
    // The marker shows which samples the reconstruction leaves alone.
    for (auto& slot : samples.slots) std::fill(std::begin(slot), std::end(slot), int16_t(-7));
    ReconstructHdMacroblock(mb, {kKind422, 1, 2, 32, 255, false}, samples);
    for (const int lower : {4, 5, 6, 7}) EXPECT_EQ(samples.slots[lower][0], -7);
    // A block reduced to 4 x 4 would fill only 16 samples; index 63 is reached only by a full 8 x
    // 8.
    EXPECT_NE(samples.slots[0][63], -7);    // the upper group is reconstructed at full size
    for (const DecodedBlock& b : mb.blocks) {
        // The coefficient array is longer than the 64 terms of a block, and the entries behind
        // them have to be zero as well.
        for (int p = 0; p < 72; ++p) ASSERT_EQ(b.coefficients[p], 0);
    }
}

TEST(DvDecoderHd, WritersRoundSaturateAndStayInside) {
    HdSamples samples{};
    // Luma samples by column of the left block's first row.
    const int16_t values[8] = {8160, 8159, -5, 16, 48, 31, 32767, 100};
    // The writer divides by 32, drops the fraction and clamps to 0 to 255: 8159 gives 254, 48
    // gives 1, 31 gives 0, -5 is held at 0, and 32767, which would be 1023, is held at 255.
    for (int x = 0; x < 8; ++x) samples.slots[0][x] = values[x];
    uint8_t out[16 * 32] = {};
    WriteHdMacroblock(samples, 0, {out, nullptr, nullptr, false}, {kKind422, 1, 1, 32, 255, false});
    const uint8_t expected[8] = {255, 254, 0, 0, 1, 0, 255, 3};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(out[2 * x], expected[x]) << x;
    // A pair whose sum passes 32767 is held there before the shift.
    samples.slots[0][0] = 20000, samples.slots[0][1] = 20000;
    // At half size two neighbouring samples are added. 20000 + 20000 = 40000 would wrap to -25536
    // in 16 bits and come out as 0 instead of 255.
    WriteHdMacroblock(samples, 2, {out, nullptr, nullptr, false}, {kKind422, 1, 2, 16, 255, false});
    EXPECT_EQ(out[0], 255);

    // The interleaved entries at reduced sizes read the upper group alone.
    for (const int scale : {2, 4}) {
        for (const int entry : {2, 3}) {
            HdSamples a{}, b{};
            for (int s = 0; s < 4; ++s) {
                // Both sets get the same upper group. The values run from 16 to 6384, which is 0
                // to 199 as pixels, so clamping can't hide a difference.
                for (int i = 0; i < 64; ++i) a.slots[s][i] = b.slots[s][i] = int16_t(32 * ((s * 64 + i) % 200) + 16);
            }
            for (int s = 4; s < 8; ++s) {
                // Only b has anything in the lower group. If a writer read slots 4 to 7, the two
                // pictures would differ.
                for (int i = 0; i < 64; ++i) b.slots[s][i] = int16_t(i * 97);
            }
            // A row of 32 pixels at four bytes shrinks with the scale: 64 bytes at scale 2 and 32
            // at scale 4.
            const ptrdiff_t pitch = 4 * 32 / scale;
            std::vector<uint8_t> pa(size_t(pitch) * 16, 0), pb(pa.size(), 0);
            WriteHdMacroblock(a, entry, {pa.data(), nullptr, nullptr, entry == 3}, {kKindRgb32, 1, scale, pitch, 9, false});
            WriteHdMacroblock(b, entry, {pb.data(), nullptr, nullptr, entry == 3}, {kKindRgb32, 1, scale, pitch, 9, false});
            EXPECT_EQ(pa, pb);
        }
    }

    // Entry 3 of a 32-bit set fills its 32 x 8 rectangle and nothing beyond; a negative pitch writes upward.
    for (const int direction : {1, -1}) {
        const ptrdiff_t pitch = 4 * 40;
        std::vector<uint8_t> picture(size_t(pitch) * 10, 0xAB);
        // The picture is 40 pixels by 10 lines. Starting one line down and 8 bytes in, which is
        // two pixels, leaves a border on each side of the rectangle in which stray writes show.
        uint8_t* top_left = picture.data() + pitch + 8;
        if (direction < 0) top_left += 7 * pitch;
        WriteHdMacroblock(samples, 3, {top_left, nullptr, nullptr, true}, {kKindYuva, 1, 1, direction * pitch, 200, false});
        for (int line = 0; line < 10; ++line) {
            for (int x = 0; x < 40; ++x) {
                const bool inside = line >= 1 && line <= 8 && x >= 2 && x < 34;
                // Alpha serves as the trace of a write: 200 where the writer has been, 0xAB where
                // it has not.
                const uint8_t alpha = picture[size_t(line * pitch + 4 * x + 3)];
                EXPECT_EQ(alpha, inside ? 200 : 0xAB) << line << " " << x;
            }
        }
    }
}

}  // namespace
}  // namespace fw::dv

namespace fw::dv {
namespace {

// Scrambled 100 Mb/s frames still decode inside the picture, in every kind and size.
TEST(DvDecoderHd, DamagedFramesStayInsideThePicture) {
    FW_REQUIRE_FFMPEG();
    for (const HdClip* c : {&k1080Interlaced, &k720}) {
        SCOPED_TRACE(c->name);
        Bytes frame = MakeHdClip(*c).dv;
        uint32_t seed = 99;
        // The first 560 bytes stay as encoded. The step is 1 plus the top five bits of the seed,
        // so damaged bytes lie 1 to 32 apart. The fixed starting seed makes the damage the same in
        // each run.
        for (size_t i = 560; i < frame.size(); i += 1 + (seed >> 27)) {
            seed = seed * 1103515245 + 12345;
            frame[i] = uint8_t(seed >> 16);
        }
        struct Output {
            int kind, packing, scale;
        };
        // Planar appears at scale 1 only, since reduced planar output is refused. The five rows
        // cover each kind and each scale, though not each pairing.
        for (const Output& o : {Output{kKind422, kPlanar, 1}, Output{kKind422, 1, 2}, Output{kKindRgb32, 1, 4},
                                Output{kKindYuva, -1, 8}, Output{kKindRgb24, 1, 1}}) {
            SCOPED_TRACE(o.kind * 100 + o.scale);
            Decoder decoder(frame, c->code);
            ASSERT_EQ(decoder.Set(DVC_PARAM_PIXEL_FORMAT, o.kind), 0);
            ASSERT_EQ(decoder.Set(DVC_PARAM_PACKING, o.packing), 0);
            ASSERT_EQ(decoder.Set(DVC_PARAM_SCALE, o.scale), 0);
            // Asked after the three settings, because the size depends on them.
            const size_t size = size_t(decoder.Get(DVC_INFO_OUTPUT_SIZE));
            // The 4096 extra bytes catch writes past the end. The fixture's Decode would size the
            // buffer exactly, so DVC_Decode is called directly here. Writes before the start are
            // not looked for.
            Bytes picture(size + 4096, 0xEE);
            decoder.record.input = frame.data();
            decoder.record.output = picture.data();
            // This is set for the 1080-line clip too, which has a single picture and must decode
            // all the same.
            decoder.record.secondPicture = 1;
            // Damage is not reported as an error: the call still has to return 1, as for a whole
            // frame.
            ASSERT_EQ(DVC_Decode(DVC_DECODE, 0, &decoder.record), 1);
            EXPECT_EQ(std::count(picture.begin() + long(size), picture.end(), uint8_t(0xEE)), 4096);
        }
    }
}

}  // namespace
}  // namespace fw::dv
