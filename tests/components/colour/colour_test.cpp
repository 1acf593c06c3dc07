/*
 * Checks the colour library on small pictures built in memory, where each expected byte can be
 * worked out by hand or from the single-colour functions. Frame wraps a test's buffer in a
 * descriptor, Huewright converts between two such descriptors, and the test then reads the target
 * bytes directly. The other calls under test size, prepare, crop and fill descriptors, often
 * changing them in place, so the order of calls on one descriptor matters. Buffers belong to the
 * test and must outlive the descriptors that point into them.
 */
#include "components/colour/colour.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace fw::colour {
namespace {

// Builds a progressive descriptor over memory it doesn't own. A negative height means the lines
// are stored bottom-up, and a stride of 0 leaves the library to work out the line length. Tests of
// interlaced frames set interlaceCode afterwards, on source and target alike.
FrameDescriptor Frame(int32_t code, int32_t order, int32_t width, int32_t height, uint8_t* data,
                      int32_t stride = 0) {
    FrameDescriptor d;
    d.width = width;
    d.height = height;
    d.stride = stride;
    d.plane0 = data;
    d.formatCode = code;
    d.componentOrder = order;
    d.interlaceCode = kInterlaceProgressive;
    return d;
}

TEST(Colour, RefusedPairsWriteNothing) {
    std::vector<uint8_t> in(64 * 16 * 4, 0x80);
    // The target is prefilled with 0x11 and compared once at the very end, so a stray write by any
    // of the refused calls shows up.
    std::vector<uint8_t> out(64 * 16 * 4, 0x11);
    struct Pair {
        int32_t from_code, from_order, to_code, to_order;
    } refused[] = {
        {kFormatRgb24, 1, kFormat422, kOrderPlanar}, {kFormatPlanar411, 3, kFormatPlanar411, 3},
        {kFormatRgb565, 1, kFormat422, 1},           {kFormatPacked444, 1, kFormat422, 1},
        {kFormat422, 1, kFormatRgb555, 1},           {kFormat422, 2, kFormat422, 1},
    };
    for (const auto& p : refused) {
        const FrameDescriptor a = Frame(p.from_code, p.from_order, 16, 16, in.data());
        const FrameDescriptor b = Frame(p.to_code, p.to_order, 16, 16, out.data());
        EXPECT_EQ(Huewright(&a, &b, 0), E_INVALIDARG) << p.from_code << " to " << p.to_code;
    }
    // Unusable descriptors: a stride shorter than a line, too few target lines, no buffer.
    FrameDescriptor a = Frame(kFormat422, 1, 16, 16, in.data(), 16);
    FrameDescriptor b = Frame(kFormatRgb24, 1, 16, 16, out.data());
    EXPECT_EQ(Huewright(&a, &b, 0), E_INVALIDARG);
    // A line of 16 packed 4:2:2 pixels takes 32 bytes, so the source is now valid and the target's
    // 8 lines against 16 are the one reason left to refuse.
    a.stride = 32;
    b.height = 8;
    EXPECT_EQ(Huewright(&a, &b, 0), E_INVALIDARG);
    // The height is put back so that the missing buffer alone must cause the refusal.
    b.height = 16;
    b.plane0 = nullptr;
    EXPECT_EQ(Huewright(&a, &b, 0), E_INVALIDARG);
    EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0x11));
}

// Sizes are asked for without a buffer, since geometry is all that the call needs. Packed RGB24
// lines round up to four bytes: 355 pixels take 1065, so the stride is 1068. Planar formats report
// the luma line as their stride while the size counts the chroma too, so planar 4:2:2 at 720x480
// gives 720 but 691200 bytes. A negative height yields the same positive size.
TEST(Colour, FrameSizeFillsStride) {
    struct Case {
        int32_t code, order, width, height;
        int32_t stride;
        uint32_t size;
    } cases[] = {
        {kFormat422, 1, 720, 576, 1440, 1440 * 576},  {kFormat422, 1, 768, -576, 1536, 1536 * 576},
        {kFormatRgb24, 1, 355, 10, 1068, 10680},      {kFormatRgb32, 1, 7, 2, 28, 56},
        {kFormatPlanar420, 3, 720, 480, 720, 518400}, {kFormatPlanar411, 3, 720, 480, 720, 518400},
        {kFormat422, 3, 720, 480, 720, 691200},       {kFormatPacked444Alpha, 1, 5, 5, 20, 100},
    };
    for (const auto& c : cases) {
        FrameDescriptor d = Frame(c.code, c.order, c.width, c.height, nullptr);
        uint32_t size = 0;
        ASSERT_EQ(CSCFrameSize(&d, &size), S_OK);
        EXPECT_EQ(d.stride, c.stride) << c.code << " " << c.width;
        EXPECT_EQ(size, c.size) << c.code << " " << c.width;
    }
    // A stride that the caller has set is kept, even though 1440 would do, and the size pointer
    // may be null.
    FrameDescriptor kept = Frame(kFormat422, 1, 720, 576, nullptr, 2048);
    ASSERT_EQ(CSCFrameSize(&kept, nullptr), S_OK);
    EXPECT_EQ(kept.stride, 2048);
    FrameDescriptor unknown = Frame(13, 1, 720, 576, nullptr);
    EXPECT_LT(CSCFrameSize(&unknown, nullptr), 0);
}

// Planar 4:2:0 with Y = 16 + line, U = 100 + chroma line, V = 200 - chroma line, in one buffer.
std::vector<uint8_t> Ramp420(int w, int h) {
    // Luma takes w * h bytes and each chroma plane a quarter of that, so a 16x8 picture has U at
    // byte 128, V at 160 and 192 bytes in all. Both sides must be even for the planes to meet
    // exactly.
    std::vector<uint8_t> b(size_t(w) * h * 3 / 2);
    for (int y = 0; y < h; ++y)
        std::fill_n(b.begin() + y * w, w, uint8_t(16 + y));
    for (int r = 0; r < h / 2; ++r) {
        std::fill_n(b.begin() + w * h + r * (w / 2), w / 2, uint8_t(100 + r));
        std::fill_n(b.begin() + w * h + w * h / 4 + r * (w / 2), w / 2, uint8_t(200 - r));
    }
    return b;
}

TEST(Colour, BottomUpPlanarReadsLastLineFirst) {
    const int w = 16, h = 8;
    const std::vector<uint8_t> top_down = Ramp420(w, h);
    // The same picture stored bottom-up: every plane holds its last line first.
    std::vector<uint8_t> bottom_up(top_down.size());
    // Reverses the rows inside one plane and leaves the plane where it is. Flipping the whole
    // buffer at once would also swap the order of the planes.
    auto flip = [&](size_t offset, int lw, int rows) {
        for (int r = 0; r < rows; ++r)
            std::copy_n(top_down.begin() + offset + r * lw, lw,
                        bottom_up.begin() + offset + (rows - 1 - r) * lw);
    };
    flip(0, w, h);
    flip(w * h, w / 2, h / 2);
    flip(w * h + w * h / 4, w / 2, h / 2);
    std::vector<uint8_t> out(size_t(w) * h * 2);
    std::vector<uint8_t> copy = bottom_up;
    // The negative height is all that tells the library about the stored order; the target's
    // positive height asks for top-down lines.
    const FrameDescriptor in = Frame(kFormatPlanar420, 3, w, -h, copy.data());
    const FrameDescriptor yuy2 = Frame(kFormat422, 1, w, h, out.data());
    ASSERT_EQ(Huewright(&in, &yuy2, 0), S_OK);
    for (int y = 0; y < h; ++y) {
        EXPECT_EQ(out[y * w * 2], 16 + y) << y;
        EXPECT_EQ(out[y * w * 2 + 1], 100 + y / 2) << y;
        EXPECT_EQ(out[y * w * 2 + 3], 200 - y / 2) << y;
    }
}

TEST(Colour, PreparedDescriptorIsTopDownWithItsPlanes) {
    const int w = 16, h = 8;
    std::vector<uint8_t> buffer(size_t(w) * h * 3 / 2);
    FrameDescriptor d = Frame(kFormatPlanar420, 3, w, -h, buffer.data());
    // The return value is the size of one chroma plane, here 32 bytes. The descriptor is rewritten
    // to start at the top picture line and step backwards: plane0 at byte 112, plane1 at 152,
    // plane2 at 184, with a stride of -16.
    EXPECT_EQ(PrepareFrameDescriptor(&d), w / 2 * h / 2);
    EXPECT_EQ(d.height, h);
    EXPECT_EQ(d.stride, -w);
    EXPECT_EQ(d.plane0, buffer.data() + w * (h - 1));                    // the last luma line
    EXPECT_EQ(d.plane1, buffer.data() + w * h + (w / 2) * (h / 2 - 1));  // last row of the first chroma plane
    EXPECT_EQ(d.plane2, d.plane1 + (w / 2) * (h / 2));
    // Converting through the prepared descriptor reads the same picture as the bottom-up one.
    const std::vector<uint8_t> ramp = Ramp420(w, h);
    // The cast is needed because plane0 is a pointer to writable bytes; the ramp serves purely as
    // a source.
    FrameDescriptor top_down = Frame(kFormatPlanar420, 3, w, h, const_cast<uint8_t*>(ramp.data()));
    std::vector<uint8_t> a(size_t(w) * h * 2), b(a.size());
    const FrameDescriptor ta = Frame(kFormat422, -1, w, h, a.data());
    const FrameDescriptor tb = Frame(kFormat422, -1, w, h, b.data());
    ASSERT_EQ(Huewright(&top_down, &ta, 0), S_OK);
    // The same descriptor is converted before and after preparing, so the second run goes through
    // explicit plane pointers and must still give identical bytes.
    ASSERT_EQ(PrepareFrameDescriptor(&top_down), w / 2 * h / 2);
    EXPECT_EQ(top_down.plane1, ramp.data() + w * h);
    ASSERT_EQ(Huewright(&top_down, &tb, 0), S_OK);
    EXPECT_EQ(a, b);
    // A packed frame has no chroma planes, which the return value of -1 reports. Its first picture
    // line still moves to the last one stored, 7 * 32 bytes in.
    FrameDescriptor packed = Frame(kFormat422, -1, w, -h, a.data());
    EXPECT_EQ(PrepareFrameDescriptor(&packed), -1);
    EXPECT_EQ(packed.plane0, a.data() + 2 * w * (h - 1));
    EXPECT_EQ(packed.plane2, nullptr);
}

TEST(Colour, PlanarToRgb565PacksFiveSixFive) {
    // Pure red, green and blue as planar 4:2:0 and 4:1:1, each on its own pair of lines.
    for (const int32_t code : {kFormatPlanar420, kFormatPlanar411}) {
        const int w = 8, h = 2;
        std::vector<uint8_t> planar(size_t(w) * h * 2);
        std::vector<uint8_t> rgb(size_t(w) * h * 2);
        const struct {
            uint8_t r, g, b;
            uint16_t expected;
        } colours[] = {
            {255, 0, 0, 0xF800}, {0, 255, 0, 0x07E0}, {0, 0, 255, 0x001F}, {255, 255, 255, 0xFFFF}};
        for (const auto& c : colours) {
            // The conversion works in place: the variables go in holding red, green and blue and
            // come out holding Y, U and V.
            uint8_t y = c.r, u = c.g, v = c.b;
            ASSERT_EQ(CSC_RGB_YUV(&y, &u, &v), S_OK);
            FrameDescriptor in = Frame(code, kOrderPlanar, w, h, planar.data());
            ASSERT_EQ(CSCFillFrame(&in, y, u, v), S_OK);
            // The target is bottom-up, but each picture is a single colour, so the order of lines
            // can't affect the result.
            const FrameDescriptor out = Frame(kFormatRgb565, 1, w, -h, rgb.data());
            ASSERT_EQ(Huewright(&in, &out, kMaxQuality), S_OK);
            for (size_t i = 0; i < rgb.size(); i += 2) {
                // Each pixel is a 16-bit word with its low byte first. Red is the top five bits,
                // green the middle six and blue the low five; each may be off by one step because
                // the colour has been rounded to 8-bit YUV on the way.
                const int word = rgb[i] | rgb[i + 1] << 8;
                EXPECT_NEAR(word >> 11, c.expected >> 11, 1) << code;
                EXPECT_NEAR(word >> 5 & 63, c.expected >> 5 & 63, 1) << code;
                EXPECT_NEAR(word & 31, c.expected & 31, 1) << code;
            }
        }
    }
}

TEST(Colour, OddSizedFramesStayInsideTheirBuffers) {
    // 4:2:0 with an odd number of lines has height / 2 chroma lines; nothing may be read or
    // written past the size the library itself reports.
    for (const int w : {7, 8}) {
        for (const int h : {5, 6}) {
            FrameDescriptor planar = Frame(kFormatPlanar420, 3, w, h, nullptr);
            uint32_t size = 0;
            // This call also fills in the stride, which the conversions below then use.
            ASSERT_EQ(CSCFrameSize(&planar, &size), S_OK);
            // The 32 extra bytes are a guard zone: any that no longer holds 0xEE was written past
            // the reported size.
            std::vector<uint8_t> buffer(size + 32, 0xEE);
            planar.plane0 = buffer.data();
            // Pixels are stored in pairs, so an odd width rounds up: 7 pixels need four pairs, or
            // 16 bytes a line.
            std::vector<uint8_t> yuy2(size_t(w + 1) / 2 * 4 * h, 0x80);
            const FrameDescriptor packed = Frame(kFormat422, 1, w, h, yuy2.data());
            ASSERT_EQ(Huewright(&packed, &planar, 0), S_OK);
            for (uint32_t i = size; i < buffer.size(); ++i)
                ASSERT_EQ(buffer[i], 0xEE) << w << "x" << h << " at " << i;
            std::vector<uint8_t> rgb(size_t(w) * 4 * h + 32, 0xEE);
            FrameDescriptor out = Frame(kFormatRgb32, 1, w, h, rgb.data());
            SetAlphaFill(&out, 255);
            ASSERT_EQ(Huewright(&planar, &out, 0), S_OK);
            for (size_t i = size_t(w) * 4 * h; i < rgb.size(); ++i)
                ASSERT_EQ(rgb[i], 0xEE);
            // With 5 lines there are two chroma rows, yet halving the last line's index, 4, would
            // ask for a third. Grey here shows that valid chroma was used; Y 128 gives about 1.164
            // * 112 = 130, hence the tolerance.
            EXPECT_NEAR(rgb[size_t(w) * 4 * (h - 1)], 128, 3);  // the last line: grey like the rest
        }
    }
}

TEST(Colour, InterlacedChromaStaysInItsField) {
    // YUY2 whose top field has U 60 and bottom field U 180: an interlaced 4:2:0 result keeps each
    // field's chroma; a progressive one mixes them.
    const int w = 8, h = 8;
    std::vector<uint8_t> in(size_t(w) * h * 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; x += 2) {
            uint8_t* q = &in[y * w * 2 + x * 2];
            // Both pixels of the pair get the same luma and V is neutral, so U is the one value
            // that differs between the fields.
            q[0] = q[2] = 100, q[1] = y % 2 ? 180 : 60, q[3] = 128;
        }
    std::vector<uint8_t> out(size_t(w) * h * 3 / 2);
    FrameDescriptor a = Frame(kFormat422, 1, w, h, in.data());
    FrameDescriptor b = Frame(kFormatPlanar420, 3, w, h, out.data());
    a.interlaceCode = b.interlaceCode = kInterlaceTopFirst;
    ASSERT_EQ(Huewright(&a, &b, 0), S_OK);
    // Interlaced chroma rows alternate between fields, so even rows hold the top field's 60 and
    // odd rows the bottom field's 180.
    for (int r = 0; r < h / 2; ++r)
        EXPECT_EQ(out[w * h + r * w / 2], r % 2 ? 180 : 60) << r;
    // And back: each luma line takes its own field's chroma.
    std::vector<uint8_t> back(in.size());
    FrameDescriptor c = Frame(kFormat422, 1, w, h, back.data());
    // Frame makes descriptors progressive, so the new target must be marked to match its source.
    // The round trip can be exact because U is constant within each field.
    c.interlaceCode = kInterlaceTopFirst;
    ASSERT_EQ(Huewright(&b, &c, 0), S_OK);
    EXPECT_EQ(back, in);
    a.interlaceCode = b.interlaceCode = kInterlaceProgressive;
    ASSERT_EQ(Huewright(&a, &b, 0), S_OK);
    EXPECT_EQ(out[w * h], 120);
}

TEST(Colour, CropNarrowsOrReportsOutside) {
    std::vector<uint8_t> buffer(size_t(720) * 480 * 2);
    FrameDescriptor d = Frame(kFormat422, 1, 720, 480, buffer.data());
    // The next crop reuses this descriptor, so a crop reported as outside must leave it as it was.
    EXPECT_EQ(CSCCropFrame(&d, 800, 0, 100, 100), kCropOutside);
    // The rectangle spans -50 to 10 across and -10 to 20 down; clipping to the frame leaves 10 by
    // 20 from the origin, so plane0 doesn't move.
    EXPECT_EQ(CSCCropFrame(&d, -50, -10, 60, 30), S_OK);
    EXPECT_EQ(d.width, 10);
    EXPECT_EQ(d.height, 20);
    EXPECT_EQ(d.plane0, buffer.data());
    // A crop changes the descriptor in place, so the full frame has to be described again.
    d = Frame(kFormat422, 1, 720, 480, buffer.data());
    ASSERT_EQ(CSCCropFrame(&d, 541, 2, 1000, 10), S_OK);  // to an even pixel: a pair shares its chroma
    EXPECT_EQ(d.plane0, buffer.data() + 2 * 1440 + 540 * 2);
    // The left edge moves from 541 to 540 and the right edge stops at the frame's 720, leaving 180
    // pixels.
    EXPECT_EQ(d.width, 180);
    // A bottom-up RGB frame is made top-down with a negative stride.
    std::vector<uint8_t> rgb(size_t(8) * 4 * 3);
    FrameDescriptor r = Frame(kFormatRgb24, 1, 8, -4, rgb.data());
    ASSERT_EQ(CSCCropFrame(&r, 0, 0, 8, 1), S_OK);
    // The picture's top line is the last of four 24-byte lines in the buffer, so it starts at byte
    // 72 and later lines lie at lower addresses.
    EXPECT_EQ(r.plane0, rgb.data() + 3 * 24);
    EXPECT_EQ(r.stride, -24);
}

TEST(Colour, FillAndSingleColours) {
    // The three variables carry RGB in and YUV out, then go back the other way; rounding to 8 bits
    // in between is why the return values are checked with a tolerance.
    uint8_t r = 255, g = 0, b = 0;
    ASSERT_EQ(CSC_RGB_YUV(&r, &g, &b), S_OK);
    EXPECT_EQ(r, 82);   // Y
    EXPECT_EQ(g, 90);   // U
    EXPECT_EQ(b, 240);  // V
    ASSERT_EQ(CSC_YUV_RGB(&r, &g, &b), S_OK);
    EXPECT_NEAR(r, 255, 2);
    EXPECT_NEAR(g, 0, 2);
    EXPECT_NEAR(b, 0, 2);

    std::vector<uint8_t> yuy2(size_t(6) * 2 * 2, 0);
    FrameDescriptor d = Frame(kFormat422, -1, 6, 2, yuy2.data());
    ASSERT_EQ(CSCFillFrame(&d, 0x12345610, 0x80, 0xF0), S_OK);  // only low bytes count
    // Order -1 puts chroma first, so a pair starts U, Y, V. The luma byte is 0x10, the low byte of
    // 0x12345610.
    for (size_t i = 0; i < yuy2.size(); i += 4) {
        EXPECT_EQ(yuy2[i], 0x80);
        EXPECT_EQ(yuy2[i + 1], 0x10);
        EXPECT_EQ(yuy2[i + 2], 0xF0);
    }
    std::vector<uint8_t> argb(16, 0);
    FrameDescriptor a = Frame(kFormatRgb32, 1, 2, 2, argb.data());
    // For an RGB format the three values are red, green and blue. Memory holds blue first, and the
    // fill sets alpha to 255.
    ASSERT_EQ(CSCFillFrame(&a, 1, 2, 3), S_OK);
    EXPECT_EQ(argb, (std::vector<uint8_t>{3, 2, 1, 255, 3, 2, 1, 255, 3, 2, 1, 255, 3, 2, 1, 255}));

    double m[16] = {};
    ASSERT_GE(CSC_ReadCoef_YUVRGB(m), 0);
    // The values fit rows of four for blue, green and red, with columns U, Y and V: m[0] is U's
    // share of blue, m[5] the luma gain and m[10] V's share of red. On either side of m[5] lie the
    // chroma shares of green, which are negative.
    EXPECT_NEAR(m[5], 1.164, 0.003);
    EXPECT_NEAR(m[10], 1.596, 0.003);
    EXPECT_NEAR(m[0], 2.016, 0.003);
    EXPECT_LT(m[4], 0);
    EXPECT_LT(m[6], 0);
}

// The conversions of a make (4:2:0 to packed 4:2:2, packed 4:2:2 to RGB24, RGB24 to 4:2:0) against
// the single-colour formulas and the chroma rules, on random pictures: interlaced and not, bottom-up
// RGB, and widths that end in part of a vector.
TEST(Colour, MakeConversionsGiveThePerPixelFormulasExactly) {
    // A fixed seed gives the same pictures on every run, so a failure can be repeated.
    std::mt19937 random(7);
    const auto noise = [&](size_t n) {
        std::vector<uint8_t> v(n);
        for (auto& b : v)
            b = uint8_t(random());
        return v;
    };
    struct Shape {
        int w, h;
        int32_t interlace;
    } shapes[] = {{720, 16, kInterlaceBottomFirst}, {38, 8, kInterlaceTopFirst}, {70, 6, kInterlaceProgressive}};
    for (const Shape& s : shapes) {
        const int w = s.w, h = s.h;
        const bool fields = s.interlace != kInterlaceProgressive;
        const auto chroma_line = [&](int y) { return fields ? (y >> 2) * 2 + (y & 1) : y >> 1; };
        SCOPED_TRACE(testing::Message() << w << "x" << h << " interlace " << s.interlace);

        // 4:2:0 to YUY2 and UYVY: each line takes its chroma line unchanged.
        std::vector<uint8_t> planar = noise(size_t(w) * h * 3 / 2);
        const uint8_t* pu = planar.data() + w * h;
        const uint8_t* pv = pu + w * h / 4;
        for (const int32_t order : {kOrderLumaFirst, kOrderChromaFirst}) {
            std::vector<uint8_t> packed(size_t(w) * h * 2);
            FrameDescriptor a = Frame(kFormatPlanar420, kOrderPlanar, w, h, planar.data());
            FrameDescriptor b = Frame(kFormat422, order, w, h, packed.data());
            a.interlaceCode = b.interlaceCode = s.interlace;
            ASSERT_EQ(Huewright(&a, &b, 0), S_OK);
            // Luma and chroma bytes alternate, so U takes whichever of the first two places luma
            // leaves; the second luma byte and V each follow two bytes later.
            const int yo = order == kOrderLumaFirst ? 0 : 1, uo = 1 - yo;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint8_t* q = &packed[size_t(y) * w * 2 + (x / 2) * 4];
                    ASSERT_EQ(q[yo + (x & 1) * 2], planar[size_t(y) * w + x]) << x << "," << y;
                    ASSERT_EQ(q[uo], pu[chroma_line(y) * w / 2 + x / 2]) << x << "," << y;
                    ASSERT_EQ(q[uo + 2], pv[chroma_line(y) * w / 2 + x / 2]) << x << "," << y;
                }
        }

        // YUY2 to RGB24, top-down and bottom-up: every pixel is the single-colour conversion.
        const std::vector<uint8_t> yuy2 = noise(size_t(w) * h * 2);
        // RGB24 lines are padded to a multiple of four bytes: 38 pixels take 114, so the stride is
        // 116. This must match what the library derives when the descriptor's stride is 0.
        const int32_t stride = (w * 3 + 3) / 4 * 4;
        for (const int32_t direction : {1, -1}) {
            std::vector<uint8_t> rgb(size_t(stride) * h);
            // Both frames stay progressive even for the interlaced shapes: each 4:2:2 line carries
            // its own chroma, so no lines need combining.
            FrameDescriptor a = Frame(kFormat422, kOrderLumaFirst, w, h, const_cast<uint8_t*>(yuy2.data()));
            FrameDescriptor b = Frame(kFormatRgb24, 1, w, direction * h, rgb.data());
            ASSERT_EQ(Huewright(&a, &b, 0), S_OK);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint8_t* q = &yuy2[size_t(y) * w * 2 + (x / 2) * 4];
                    uint8_t c0 = q[(x & 1) * 2], c1 = q[1], c2 = q[3];
                    CSC_YUV_RGB(&c0, &c1, &c2);
                    // In a bottom-up target, picture line y lies h - 1 - y lines into the buffer.
                    const uint8_t* t = &rgb[size_t(direction > 0 ? y : h - 1 - y) * stride + 3 * x];
                    ASSERT_EQ(t[2], c0) << x << "," << y;
                    ASSERT_EQ(t[1], c1) << x << "," << y;
                    ASSERT_EQ(t[0], c2) << x << "," << y;
                }
        }

        // Bottom-up RGB24 to interlaced 4:2:0: luma per pixel, chroma the rounded mean of its
        // block's four samples, from lines of the same field. (Progressive frames take the faster
        // conversion that agrees to within rounding.)
        if (!fields)
            continue;
        const std::vector<uint8_t> bgr = noise(size_t(stride) * h);
        std::vector<uint8_t> out(size_t(w) * h * 3 / 2);
        FrameDescriptor a = Frame(kFormatRgb24, 1, w, -h, const_cast<uint8_t*>(bgr.data()));
        FrameDescriptor b = Frame(kFormatPlanar420, kOrderPlanar, w, h, out.data());
        a.interlaceCode = b.interlaceCode = s.interlace;
        ASSERT_EQ(Huewright(&a, &b, 0), S_OK);
        // Gives one component of the pixel at picture position x, y, undoing the bottom-up order
        // and handing the stored blue, green, red bytes over as red, green, blue.
        const auto yuv = [&](int x, int y, int component) {
            const uint8_t* p = &bgr[size_t(h - 1 - y) * stride + x * 3];
            uint8_t c[3] = {p[2], p[1], p[0]};
            CSC_RGB_YUV(&c[0], &c[1], &c[2]);
            return int(c[component]);
        };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(out[size_t(y) * w + x], yuv(x, y, 0)) << x << "," << y;
        for (int r = 0; r < h / 2; ++r) {
            // The reverse of chroma_line: rows 0, 1, 2 and 3 come from line pairs 0 and 2, 1 and
            // 3, 4 and 6, 5 and 7, each pair within one field.
            const int first = (r >> 1) * 4 + (r & 1);
            const int second = first + 2;
            for (int x = 0; x < w / 2; ++x)
                for (int c = 1; c <= 2; ++c) {
                    const int sum = yuv(2 * x, first, c) + yuv(2 * x + 1, first, c) + yuv(2 * x, second, c) +
                                    yuv(2 * x + 1, second, c);
                    // Adding 2 before dividing rounds to nearest, with halves going up: a sum of
                    // 10 gives 3, and 9 gives 2. The mean is taken over converted chroma values,
                    // not over RGB, which would round differently.
                    ASSERT_EQ(out[size_t(w) * h + (c - 1) * w * h / 4 + r * w / 2 + x], (sum + 2) / 4)
                        << "component " << c << " at " << x << "," << r;
                }
        }
    }
}

}  // namespace
}  // namespace fw::colour
