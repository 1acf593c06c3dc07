/*
 * Checks the pixel arithmetic and storage of FBUF, a 32-bit picture buffer, with ABUF as its byte
 * mask. The tests fill small buffers, run an operation and compare pixels written as 0xAARRGGBB
 * with exact numbers, so a change in rounding shows up as a failure. Row(0) is the top row even
 * though storage runs bottom-up. The tests share no state; bitmap bytes for LoadDib are built in
 * memory by one helper, which does not check that the rows match the declared size.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/ui/gdi.h"
#include "titler/render/fbuf.h"
#include "titler/render/pixel.h"

namespace fw::titler {
namespace {

// A packed bitmap: 40-byte header, then the rows as given.
std::vector<std::uint8_t> Dib(int width, int height, int bits, const std::vector<std::uint8_t>& rows,
                              std::uint32_t declared_image_size) {
    std::vector<std::uint8_t> dib(40 + rows.size(), 0);
    // Writes the low byte first, as bitmap headers store their fields, whatever the byte order of
    // the host.
    auto put = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            dib[at + i] = std::uint8_t(v >> (8 * i));
    };
    put(0, 40);
    put(4, std::uint32_t(width));
    // A negative height becomes its two's complement here, which is how a bitmap declares that its
    // top row comes first.
    put(8, std::uint32_t(height));
    dib[12] = 1;
    dib[14] = std::uint8_t(bits);
    put(20, declared_image_size);
    for (std::size_t i = 0; i < rows.size(); ++i)
        dib[40 + i] = rows[i];
    return dib;
}

TEST(FrameBuffer, ColourBarsAreWhiteThenSeventyFivePercentColours) {
    FBUF buffer(720, 576);
    buffer.ColourBars();
    // 0xBF is 191, three quarters of 255 rounded down.
    const std::uint32_t expected[8] = {0xFFFFFFFF, 0xFFBFBF00, 0xFF00BFBF, 0xFF00BF00,
                                       0xFFBF00BF, 0xFFBF0000, 0xFF0000BF, 0xFF000000};
    for (int bar = 0; bar < 8; ++bar) {
        // 720 / 8 makes each bar 90 pixels wide: this looks at a bar's middle, the next check at
        // its first pixel, so an edge that is one pixel late fails.
        EXPECT_EQ(buffer.Row(300)[bar * 90 + 45], expected[bar]) << bar;
        EXPECT_EQ(buffer.Row(0)[bar * 90], expected[bar]) << bar;
    }
}

TEST(FrameBuffer, StorageIsAPackedBottomUpBitmap) {
    FBUF buffer(3, 2);
    buffer.Fill(0);
    buffer.Row(0)[0] = 0x11223344;
    const std::uint8_t* block = buffer.Block();
    // 52 bytes precede the pixels: the 40-byte header and three 4-byte colour masks, which go with
    // the compression value 3 checked below.
    ASSERT_EQ(buffer.BlockSize(), 3u * 2 * 4 + 52);
    std::int32_t height;
    std::memcpy(&height, block + 8, 4);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(block[14], 32);
    EXPECT_EQ(block[16], 3);
    // The top row is the second stored row.
    std::uint32_t first;
    std::memcpy(&first, block + 52 + 3 * 4, 4);
    EXPECT_EQ(first, 0x11223344u);
    // Mask rows are padded, and Width() reports the padded figure: 5 becomes 8.
    ABUF coverage(5, 2);
    EXPECT_EQ(coverage.Width(), 8);
}

TEST(FrameBuffer, BlendsCompositesAndPaintsWithTheirOwnArithmetic) {
    FBUF a(2, 1);
    a.Fill(0x80402010);
    // A colour of zero must leave the pixel alone, and an opaque one must replace it exactly, with
    // no rounding loss.
    a.BlendColour(0);
    EXPECT_EQ(a.Row(0)[0], 0x80402010u);
    a.BlendColour(0xFF010203);
    EXPECT_EQ(a.Row(0)[1], 0xFF010203u);

    FBUF under(1, 1), white(1, 1);
    under.Fill(0);
    white.Fill(0xFFFFFFFF);
    // White does not survive intact here: 255 x 255 >> 8 is 254, hence 0xFE in all four channels.
    under.CompositeUnder(white);
    EXPECT_EQ(under.Row(0)[0], 0xFEFEFEFEu);

    FBUF painted(2, 1);
    painted.Row(0)[0] = 0xFE000000;
    painted.Row(0)[1] = 0x12345678;
    ABUF mask(2, 1);
    mask.Row(0)[0] = 200;
    mask.Row(0)[1] = 0;
    // Alpha must reach 255 from 0xFE without wrapping, and a mask value of 0 must leave its pixel
    // untouched.
    painted.PaintMask(mask, 0xFFFFFFFF);
    EXPECT_EQ(PixelAlpha(painted.Row(0)[0]), 255u);
    EXPECT_EQ(painted.Row(0)[1], 0x12345678u);
}

TEST(FrameBuffer, CopiesOnlyWhatTheSourceCovers) {
    FBUF source(4, 4), destination(4, 4);
    source.Fill(0xFF0000FF);
    destination.Fill(0x11111111);
    // The offset is where reading starts in the source. From (2, 2) only 2 x 2 of its 4 x 4 pixels
    // remain, so rows and columns 0 and 1 change and the rest keep 0x11111111.
    const POINT offset{2, 2};
    destination.Copy(source, nullptr, &offset);
    EXPECT_EQ(destination.Row(0)[0], 0xFF0000FFu);
    EXPECT_EQ(destination.Row(1)[1], 0xFF0000FFu);
    EXPECT_EQ(destination.Row(2)[2], 0x11111111u);
    EXPECT_EQ(destination.Row(0)[3], 0x11111111u);
}

TEST(FrameBuffer, ShiftsByFractionsOfAPixel) {
    FBUF source(4, 4);
    source.Fill(0);
    source.Row(1)[1] = 0xFFFFFFFF;
    FBUF whole(4, 4);
    whole.Fill(0);
    // The shift is also a reading position: at -1 the pixel from (1, 1) lands at (2, 2). The
    // target is cleared first because the result is added to it.
    whole.CopyShifted(source, nullptr, -1, -1);
    EXPECT_EQ(whole.Row(2)[2], 0xFEFEFEFEu) << "a whole-pixel move keeps the pixel (255 x 255 >> 8)";
    FBUF half(4, 4);
    half.Fill(0);
    // 255 x 127 >> 8 is 126 in either column.
    half.CopyShifted(source, nullptr, 0.5, 0);
    // Weights of 127 each way: the pixel is shared by two columns.
    EXPECT_EQ(half.Row(1)[1] & 0xFF, 126u);
    EXPECT_EQ(half.Row(1)[0] & 0xFF, 126u);
    EXPECT_EQ(half.Row(0)[1], 0u);
    // Each channel is weighted on its own and added to what the buffer held.
    source.Row(1)[1] = 0x80FF4001;
    // For example, alpha 0x80 gives 128 x 127 >> 8 = 63, plus the 1 already there makes 0x40; the
    // lowest channel, 1, is truncated to 0 and leaves 0x01.
    FBUF down(4, 4);
    down.Fill(0x01010101);
    down.CopyShifted(source, nullptr, 0, 0.5);
    EXPECT_EQ(down.Row(0)[1], 0x407F2001u);
    EXPECT_EQ(down.Row(1)[1], 0x407F2001u);
    EXPECT_EQ(down.Row(2)[1], 0x01010101u);
}

// Whole and fractional moves either way, clipped at every edge and within a rectangle, over a
// buffer that holds a picture of its own: the sums stay exactly those these moves have always made.
TEST(FrameBuffer, ShiftedCopiesKeepTheirKnownSums) {
    // The source is wider but shorter than the 31 x 27 target, so clipping happens at the edges of
    // both.
    FBUF source(37, 23);
    // Unsigned arithmetic wraps the same way everywhere, so the noise and the hashes below are
    // repeatable.
    std::uint32_t seed = 12345;
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            source.Row(y)[x] = seed = seed * 1664525u + 1013904223u;
    struct Case {
        double ox, oy;
        bool in_rect;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {0.3, 0.6, false, 3765242096808025322u},  {-2, 0.25, false, 4225592442389007611u},
        {1.75, 0, false, 2867982563721238547u},   {-0.5, -3.5, true, 16235241746402467849u},
        {4, -2, true, 4601891157118657859u},
    };
    for (const Case& c : cases) {
        FBUF out(31, 27);
        for (int y = 0; y < 27; ++y)
            for (int x = 0; x < 31; ++x)
                out.Row(y)[x] = std::uint32_t(x * 0x01030507u + y * 0x0B0D1113u);
        const RECT rect{3, 2, 25, 20};
        out.CopyShifted(source, c.in_rect ? &rect : nullptr, c.ox, c.oy);
        // The hash takes in the pixels row by row, including those outside the rectangle, so a
        // stray write fails too. It tells that a picture differs, not where.
        std::uint64_t hash = 1469598103934665603u;
        for (int y = 0; y < 27; ++y)
            for (int x = 0; x < 31; ++x)
                hash = (hash ^ out.Row(y)[x]) * 1099511628211u;
        EXPECT_EQ(hash, c.hash) << c.ox << ", " << c.oy;
    }
}

TEST(FrameBuffer, ResampleCentresAWidePictureInASquareFrame) {
    FBUF wide(200, 100);
    wide.Fill(0xFFFFFFFF);
    // 200 x 100 shrinks to 100 x 50 and fills rows 25 to 74; the bands above and below stay zero.
    const KPTR<FBUF> square = wide.Resample(SizeBox{100, 100, 1.0}, SizeBox{}, 1);
    ASSERT_EQ(square->Width(), 100);
    EXPECT_EQ(square->Row(10)[50], 0u);
    EXPECT_EQ(square->Row(30)[50], 0xFFFFFFFFu);
    EXPECT_EQ(square->Row(70)[50], 0xFFFFFFFFu);
    EXPECT_EQ(square->Row(90)[50], 0u);
}

TEST(FrameBuffer, LoadsBitmapsWhateverTheirDeclaredImageSizeAndRowOrder) {
    // 32-bit, 2 x 2, bottom-up, with an image size that promises more than there is.
    const std::vector<std::uint8_t> rows32 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    FBUF a;
    const auto dib32 = Dib(2, 2, 32, rows32, 1 << 20);
    ASSERT_EQ(a.LoadDib(dib32.data(), dib32.size()), 1);
    EXPECT_EQ(a.Row(1)[0], 0x04030201u) << "the bottom row is stored first";
    EXPECT_EQ(a.Row(0)[1], 0x100F0E0Du);

    // 24-bit, 1 x 2 (rows padded to 4 bytes): red stored first, blue second.
    const std::vector<std::uint8_t> rows24 = {0, 0, 255, 0, 255, 0, 0, 0};
    // The same bytes are read in both row orders. Pixels are stored blue, green, red, and must
    // come out with alpha 0xFF although the file holds none.
    for (int height : {2, -2}) {
        SCOPED_TRACE(height);
        FBUF b;
        const auto dib24 = Dib(1, height, 24, rows24, 0);
        ASSERT_EQ(b.LoadDib(dib24.data(), dib24.size()), 1);
        const std::uint32_t red = 0xFFFF0000, blue = 0xFF0000FF;
        EXPECT_EQ(b.Row(0)[0], height > 0 ? blue : red);
        EXPECT_EQ(b.Row(1)[0], height > 0 ? red : blue);
    }

    FBUF c;
    // 4 x 4 at 32 bits needs 64 bytes and only 16 follow the header: the load must fail and leave
    // the buffer without a size.
    const auto truncated = Dib(4, 4, 32, rows32, 0);
    EXPECT_EQ(c.LoadDib(truncated.data(), truncated.size()), 0);
    EXPECT_EQ(c.Width(), 0);
    // A buffer that already measures 3 x 3 refuses a 2 x 2 bitmap.
    FBUF sized(3, 3);
    EXPECT_EQ(sized.LoadDib(dib32.data(), dib32.size()), 0);
}

TEST(FrameBuffer, MotionSuppressionRebuildsOneFieldAndLeavesASingleRowAlone) {
    FBUF frame(1, 3);
    frame.Row(0)[0] = 0x02020202, frame.Row(1)[0] = 0x7F7F7F7F, frame.Row(2)[0] = 0x04040404;
    // The middle row becomes the mean of its neighbours, (2 + 4) / 2 = 3, and its own 0x7F is
    // dropped.
    frame.SuppressMotion(true, true);
    EXPECT_EQ(frame.Row(1)[0], 0x03030303u);
    FBUF row(4, 1);
    row.Fill(0x55555555);
    row.SuppressMotion(false, true);
    row.SuppressMotion(true, false);
    EXPECT_EQ(row.Row(0)[0], 0x55555555u);
}

TEST(FrameBuffer, KeysByColourAndByLuma) {
    FBUF buffer(2, 1);
    buffer.Row(0)[0] = 0xFF00FF00;
    buffer.Row(0)[1] = 0xFFFF0000;
    // Green 0xFF is 7 away from the key's 0xF8, within the tolerance of 10, so the whole pixel is
    // cleared, not just its alpha.
    buffer.ColourKey(0xFF00F800, 10);
    EXPECT_EQ(buffer.Row(0)[0], 0u);
    EXPECT_EQ(buffer.Row(0)[1], 0xFFFF0000u);
    FBUF grey(2, 1);
    grey.Row(0)[0] = 0xFF101010;
    grey.Row(0)[1] = 0xFFF0F0F0;
    // Grey 16 lies below the threshold of 100 and turns transparent; 240 lies above it and stays
    // opaque.
    grey.LumaKey(100, 0, false);
    EXPECT_EQ(PixelAlpha(grey.Row(0)[0]), 0u);
    EXPECT_EQ(PixelAlpha(grey.Row(0)[1]), 255u);
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST(FrameBuffer, DrawsItsRowsTopFirstOnADeviceContext) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = 4;
    // The negative height makes this surface top-down, the opposite of the buffer's storage, so a
    // missed row flip would show.
    info.bmiHeader.biHeight = -4;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    // Declared before the device context, so it is destroyed after the context it is selected
    // into.
    CBitmap bitmap;
    bitmap.m_hObject = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    FBUF picture(4, 4);
    picture.Fill(0xFF0000FF);
    RECT top_row{0, 0, 4, 1};
    picture.Fill(0xFFFF0000, &top_row);
    picture.Draw(&dc);
    EXPECT_EQ(dc.GetPixel(1, 0), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(1, 3), RGB(0, 0, 255));
    // A part of the picture: its top-left pixel lands at the destination's corner.
    FBUF other(4, 4);
    other.Fill(0xFF00FF00);
    RECT corner{2, 2, 4, 4};
    other.Fill(0xFFFFFFFF, &corner);
    RECT place{0, 0, 2, 2};
    const POINT from{2, 2};
    // The blue left at (3, 3) by the first picture shows that drawing stays inside the 2 x 2
    // place; green at (0, 0) would mean the start point was ignored.
    other.Draw(&dc, &place, &from);
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(dc.GetPixel(3, 3), RGB(0, 0, 255));
}

}  // namespace
}  // namespace fw::titler
