/*
 * Runs the Dib class, its scaler and its section variant on pictures small or plain enough to work
 * out by hand: layout, archives, BMP files, copies between depths, alpha and scaling. Helpers
 * build raw file bytes for a test to damage, or pictures with known samples, and results are read
 * back through PixelAddress, GetPixelValue or Bits. The file tests write under fixed names in one
 * folder below HOME. Some of them start ffprobe, identify or convert as outside judges, so these
 * tools must be installed. Tests that create sections or draw call StartUi first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/bitmap/dib.h"
#include "common/bitmap/dib_scale.h"
#include "common/bitmap/dib_section.h"
#include "platform/archive/archive.h"
#include "platform/system/file.h"
#include "platform/ui/app.h"
#include "support/file_bytes.h"

namespace fw {
namespace {

std::filesystem::path Folder() {
    // HOME must be set, since std::getenv otherwise gives null and no path can be made from that.
    // A folder that already exists is no error for create_directories.
    const auto dir = std::filesystem::path(std::getenv("HOME")) / "pictures";
    std::filesystem::create_directories(dir);
    return dir;
}

std::vector<BYTE> ReadAll(const std::filesystem::path& path) {
    return fw::test::ReadFileData(path);
}

void WriteAll(const std::filesystem::path& path, const std::vector<BYTE>& bytes) {
    // Opening replaces an older file of the same name, and the stream closes on return, so a test
    // may load the path at once.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Put32(std::vector<BYTE>& b, std::size_t at, std::uint32_t v) {
    // Lowest byte first, as BMP headers store their numbers: 54 becomes 36 00 00 00 in hex. The
    // four bytes from the given offset must already exist in the vector.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

// A hand-made 24-bit BMP, 2 x 2, bottom row first: blue, green / red, white.
std::vector<BYTE> SmallBmp(std::uint32_t gap = 0) {
    // A file header of 14 bytes, an info header of 40, the gap, and two rows of 6 bytes padded to
    // 8 each: 70 bytes without a gap.
    std::vector<BYTE> b(14 + 40 + gap + 16, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<std::uint32_t>(b.size()));
    // The pixel offset counts from the start of the file, so it has to grow with the gap.
    Put32(b, 10, 54 + gap);
    Put32(b, 14, 40);
    Put32(b, 18, 2);
    Put32(b, 22, 2);
    b[26] = 1;
    b[28] = 24;
    const BYTE rows[16] = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
    // A reader that ignored the offset and took the pixels straight behind the header would get
    // 0x77 bytes instead of the colours.
    if (gap) std::memset(&b[54], 0x77, gap);
    std::memcpy(&b[54 + gap], rows, 16);
    return b;
}

TEST(Dib, HeaderArithmeticAndAddressing) {
    Dib dib;
    ASSERT_TRUE(dib.Create(10, 5, 24));
    // Ten pixels of 3 bytes take 30, rounded up to a multiple of 4.
    EXPECT_EQ(dib.Stride(), 32u);
    EXPECT_EQ(dib.ImageSize(), 160u);
    EXPECT_EQ(dib.HeaderSize(), 40u);
    // Rows are stored from the bottom, so the top row is the last of five and starts at 4 × 32 =
    // 128. Pixel (9, 4) lies in the first stored row, at 9 × 3 = 27.
    EXPECT_EQ(dib.PixelAddress(0, 0), dib.Bits() + 128);
    EXPECT_EQ(dib.PixelAddress(9, 4), dib.Bits() + 27);
    EXPECT_EQ(dib.PixelAddress(10, 0), nullptr);

    // The rounding works on bits: 17 one-bit pixels need 3 bytes and get 4, and 9 four-bit pixels
    // are 36 bits, which need 5 bytes and get 8.
    struct { int width, bits; std::size_t stride; } rows[] = {{17, 1, 4}, {9, 4, 8}, {3, 8, 4}, {3, 16, 8}, {1, 32, 4}};
    for (const auto& row : rows) {
        Dib d;
        ASSERT_TRUE(d.Create(row.width, 1, row.bits));
        EXPECT_EQ(d.Stride(), row.stride) << row.width << "x" << row.bits;
    }

    Dib indexed;
    ASSERT_TRUE(indexed.Create(4, 4, 8, true));
    EXPECT_EQ(indexed.ColorUsage(), DIB_PAL_COLORS);
    // In this form the table holds 16-bit palette indices instead of colours, and Create numbers
    // them in order, entry 255 being 255.
    EXPECT_EQ(reinterpret_cast<WORD*>(indexed.Palette())[255], 255);

    // A width of 0 is refused, and the failed call also gives up the valid 10 × 5 picture made
    // above.
    EXPECT_FALSE(dib.Create(0, 5, 24));
    EXPECT_FALSE(dib.IsValid());

    Dib pixel;
    ASSERT_TRUE(pixel.Create(1, 1, 24));
    pixel.Bits()[0] = 0x10, pixel.Bits()[1] = 0x20, pixel.Bits()[2] = 0x30;
    // At 24 bits the first byte, blue, ends up highest in the value. At 32 bits the value is the
    // stored DWORD, with alpha highest, then red, green and blue.
    EXPECT_EQ(pixel.GetPixelValue(0, 0), 0x102030u);
}

TEST(Dib, ArchiveKeepsPixelsAndTheWideMark) {
    for (const double aspect : {16.0 / 9.0, 4.0 / 3.0}) {
        Dib dib;
        ASSERT_TRUE(dib.Create(3, 2, 24));
        for (std::size_t i = 0; i < dib.ImageSize(); ++i) dib.Bits()[i] = static_cast<BYTE>(i * 7);
        dib.SetAspectRatio(aspect, false);
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            dib.Serialize(ar);
        }
        file.SeekToBegin();
        CArchive ar(&file, CArchive::load);
        Dib back;
        back.Serialize(ar);
        ASSERT_TRUE(back.IsValid());
        EXPECT_EQ(0, std::memcmp(back.Bits(), dib.Bits(), dib.ImageSize()));
        double got = 0;
        // Just the wide ratio counts as set. For 4:3 the call returns false but still fills in the
        // ratio, which is why the value is checked in both rounds.
        EXPECT_EQ(back.GetAspectRatioIfSet(&got), aspect > 1.5);
        EXPECT_NEAR(got, aspect, 1e-12);
    }
}

TEST(Dib, DamagedArchivesThrowBeforeAllocating) {
    Dib dib;
    ASSERT_TRUE(dib.Create(4, 4, 8));
    CMemFile good;
    {
        CArchive ar(&good, CArchive::store);
        dib.Serialize(ar);
    }
    const auto length = static_cast<uint32_t>(good.GetLength());
    std::vector<BYTE> bytes(length);
    good.SeekToBegin();
    good.Read(bytes.data(), length);

    // The archive begins with the info header, so these offsets are its own fields: 0 is its size,
    // 4 the width, 8 the height and 32 the colour count.
    struct Damage { const char* what; std::size_t at; std::uint32_t value; } damages[] = {
        {"huge width", 4, 0x7FFFFFFF}, {"huge height", 8, 0x40000000}, {"colour count past the table", 32, 1000},
        {"header size", 0, 0xFFFFFFF0}, {"zero width", 4, 0},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.what);
        auto copy = bytes;
        Put32(copy, d.at, d.value);
        // The file works on the memory of copy, which therefore has to outlive both it and the
        // archive.
        CMemFile file(copy.data(), static_cast<uint32_t>(copy.size()));
        CArchive ar(&file, CArchive::load);
        Dib back;
        EXPECT_THROW(back.Serialize(ar), CArchiveException);
        // The exception must not leave a half-read picture behind.
        EXPECT_FALSE(back.IsValid());
    }
    // Cut inside the pixels.
    CMemFile cut(bytes.data(), length - 5);
    CArchive ar(&cut, CArchive::load);
    Dib back;
    EXPECT_THROW(back.Serialize(ar), CArchiveException);
}

TEST(Dib, BmpFilesHonourThePixelOffsetAndRefuseDamage) {
    const auto dir = Folder();
    // The pixels start at byte 54 or at byte 60, and both files must load as the same picture.
    for (const std::uint32_t gap : {0u, 6u}) {
        WriteAll(dir / "small.bmp", SmallBmp(gap));
        Dib dib;
        ASSERT_TRUE(dib.LoadFromFile((dir / "small.bmp").string())) << gap;
        EXPECT_EQ(dib.GetPixelValue(0, 0), 0x0000FFu);  // red, read as B<<16|G<<8|R bytes 00 00 FF
        EXPECT_EQ(dib.GetPixelValue(1, 1), 0x00FF00u);
    }
    // Offsets count from the start of the file, 14 more than in the info header: 18 is the width,
    // 28 the depth and 46 the colour count.
    struct Damage { const char* what; std::size_t at; std::uint32_t value; } damages[] = {
        {"offset inside the header", 10, 20},      {"offset past the end", 10, 5000},
        {"huge width", 18, 0x00FFFFFF},          {"negative width", 18, 0xFFFFFFFE},
        {"colour count above the depth", 46, 300}, {"header size", 14, 0x7FFFFFFF},
        {"unknown depth", 28, 7},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.what);
        auto bytes = SmallBmp();
        // The depth is a field of two bytes with the compression code right behind it, so a
        // four-byte write would reach into the next field.
        if (d.at == 28) bytes[28] = static_cast<BYTE>(d.value), bytes[29] = 0;
        else Put32(bytes, d.at, d.value);
        WriteAll(dir / "bad.bmp", bytes);
        Dib dib;
        EXPECT_FALSE(dib.LoadFromFile((dir / "bad.bmp").string()));
        EXPECT_FALSE(dib.IsValid());
    }
    auto truncated = SmallBmp();
    // Of the 70 bytes 67 remain, so the last row has 5 of its 8.
    truncated.resize(truncated.size() - 3);
    WriteAll(dir / "short.bmp", truncated);
    Dib dib;
    EXPECT_FALSE(dib.LoadFromFile((dir / "short.bmp").string()));
}

// A damaged file's header: 24 x 16 at 24 bits under a compression code that no BMP has, and 54 bytes
// of pixels behind a table of 40 colours; a row alone would take 72.
BITMAPINFOHEADER RowlessHeader() {
    BITMAPINFOHEADER h;
    h.biWidth = 24;
    h.biHeight = 16;
    h.biPlanes = 8;
    h.biBitCount = 24;
    h.biCompression = 0x80000;
    // The size is taken as stated here, because the code gives no row length to derive it from. As
    // plain 24-bit rows the picture would need 16 × 72 = 1152 bytes.
    h.biSizeImage = 54;
    h.biClrUsed = 40;
    return h;
}

TEST(Dib, APictureWithoutRowsIsNeitherLoadedNorCopiedRowByRow) {
    const BITMAPINFOHEADER h = RowlessHeader();
    std::vector<BYTE> file(14 + 40 + 160 + 54, 0x3F);
    file[0] = 'B';
    file[1] = 'M';
    Put32(file, 2, static_cast<std::uint32_t>(file.size()));
    // The pixels are said to start at 214, behind both headers and 40 table entries of 4 bytes.
    // The offset and the file's length agree, so the refusal has to come from the picture's
    // description.
    Put32(file, 10, 14 + 40 + 160);
    std::memcpy(&file[14], &h, sizeof h);
    const auto path = Folder() / "rowless.bmp";
    WriteAll(path, file);
    Dib loaded;
    EXPECT_FALSE(loaded.LoadFromFile(path.string()));
    EXPECT_FALSE(loaded.IsValid());

    // Such a code may still describe a frame in memory; its bytes copy whole to a picture of its
    // own kind, but never row by row into rows it does not have.
    Dib frame, same;
    ASSERT_TRUE(frame.CreateFromHeader(&h));
    ASSERT_TRUE(same.CreateFromHeader(&h));
    for (std::size_t i = 0; i < frame.ImageSize(); ++i) frame.Bits()[i] = static_cast<BYTE>(i);
    ASSERT_TRUE(same.Copy(&frame));
    EXPECT_EQ(std::memcmp(same.Bits(), frame.Bits(), frame.ImageSize()), 0);
    Dib rgb;
    ASSERT_TRUE(rgb.Create(24, 16, 24));
    rgb.Set(RGB(1, 2, 3));
    // The refusal must come before anything is written: the last pixel still has the colour that
    // was set, as the next line checks.
    EXPECT_FALSE(rgb.Copy(&frame, nullptr, nullptr, true));
    EXPECT_EQ(rgb.GetPixelValue(23, 15), 0x030201u);
    EXPECT_FALSE(frame.Copy(&rgb));
    Dib part;
    ASSERT_TRUE(part.CreateFromHeader(&h));
    // Even between two pictures of the same kind a rectangle is refused, since cutting out a part
    // needs rows.
    const RECT corner{0, 0, 4, 4};
    EXPECT_FALSE(part.Copy(&frame, &corner));
}

TEST(Dib, SavedBmpIsReadByOthersAndCarriesTheWideMark) {
    const auto dir = Folder();
    Dib dib;
    ASSERT_TRUE(dib.Create(64, 36, 24));
    dib.Set(RGB(10, 200, 30));
    dib.SetAspectRatio(16.0 / 9.0, true);
    const auto path = dir / "wide.bmp";
    ASSERT_TRUE(dib.SaveToFile(path.string()));
    const auto bytes = ReadAll(path);
    ASSERT_GE(bytes.size(), 54u);
    // The wide mark is the pair 16 and 9, kept in the header's two resolution fields at offsets 24
    // and 28.
    EXPECT_EQ(bytes[14 + 24], 16);
    EXPECT_EQ(bytes[14 + 28], 9);
    const std::string command = "ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" + path.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    char line[64] = {};
    // A tool that is missing or fails prints nothing to standard output, so the test stops here
    // and not at popen, which has merely started a shell.
    ASSERT_TRUE(fgets(line, sizeof line, pipe));
    pclose(pipe);
    EXPECT_STREQ(line, "64,36\n");

    EXPECT_FALSE(dib.SaveToFile((dir / "no/such/folder/x.bmp").string()));
    // A device that takes no bytes: the failed write is reported, not taken for a saved picture.
    CFile full;
    // On Linux this device can be opened, but every write to it fails for lack of space.
    ASSERT_TRUE(full.Open("/dev/full", CFile::modeWrite));
    EXPECT_FALSE(dib.Save(&full));
}

TEST(Dib, PaletteBmpIsItsHeaderTableAndPaddedRows) {
    Dib dib;
    ASSERT_TRUE(dib.Create(3, 5, 8));
    dib.SetPaletteRamp(256, RGB(0, 0, 0), RGB(255, 255, 255));
    // The fourth byte of an entry comes back as it was written, as a menu's highlight keeps each
    // colour's strength there; no reader shows it as transparency.
    for (int i = 0; i < 12; ++i) dib.Palette()[i].rgbReserved = static_cast<BYTE>(0x80 + 10 * i);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x) dib.SetPixelValue(x, y, static_cast<DWORD>(40 * y + 7 * x));
    EXPECT_EQ(dib.Stride(), 4u);
    EXPECT_EQ(dib.HeaderSize(), 1064u);
    const auto path = Folder() / "eight.bmp";
    ASSERT_TRUE(dib.SaveToFile(path.string()));
    const auto bytes = ReadAll(path);
    // The three parts are the file header, the info header with its 256 entries, and five rows of
    // 4 bytes. The pixels start at 14 + 1064 = 1078, and the file ends at 1098.
    ASSERT_EQ(bytes.size(), 14u + 1064 + 20);
    EXPECT_EQ(bytes[10] | bytes[11] << 8, 1078);
    EXPECT_EQ(bytes[2] | bytes[3] << 8, 1098);

    const std::string command = "identify -format '%w %h %z %[type]' '" + path.string() + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    char line[128] = {};
    ASSERT_TRUE(fgets(line, sizeof line, pipe));
    pclose(pipe);
    EXPECT_EQ(std::string(line).substr(0, 6), "3 5 8 ");
    EXPECT_EQ(std::string(line).find("Alpha"), std::string::npos) << line;

    Dib back;
    ASSERT_TRUE(back.LoadFromFile(path.string()));
    ASSERT_EQ(back.HeaderSize(), dib.HeaderSize());
    // This covers the table with its fourth bytes, so the values from 0x80 upwards must survive
    // the way through the file.
    EXPECT_EQ(std::memcmp(back.Info(), dib.Info(), dib.HeaderSize()), 0);
    EXPECT_EQ(std::memcmp(back.Bits(), dib.Bits(), dib.ImageSize()), 0);
}

// Takes raw bytes for the top row, not pixels: a 24-bit pixel needs three of them in the order
// blue, green, red. They must fit into one row; whatever is not given stays 0.
void Make(Dib& d, int w, int h, int bits, std::initializer_list<BYTE> first_row) {
    d.Create(w, h, bits);
    std::memset(d.Bits(), 0, d.ImageSize());
    std::copy(first_row.begin(), first_row.end(), d.RowAddress(0));
}

TEST(DibCopy, ConvertsPixelsByHand) {
    // Short channels are shifted up without filling the low bits: 31 becomes 31 × 8 = 248 and 63
    // becomes 63 × 4 = 252. Going from 32 to 24 bits multiplies by alpha, 200 × 128 / 256 = 100.
    struct { const char* what; int bits; std::vector<BYTE> in; bool bitfields565; BYTE b, g, r; } cases[] = {
        {"565 white", 16, {0xFF, 0xFF}, true, 248, 252, 248},
        {"555 white", 16, {0xFF, 0x7F}, false, 248, 248, 248},
        {"32 to 24 with alpha", 32, {200, 100, 50, 128}, false, 100, 50, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Dib source;
        if (c.bitfields565) {
            BITMAPINFOHEADER h;
            h.biWidth = 1;
            h.biHeight = 1;
            h.biBitCount = 16;
            h.biCompression = BI_BITFIELDS;
            // The three masks occupy the place of the colour table, so a count of 3 makes the room
            // that is written through Palette below.
            h.biClrUsed = 3;
            h.biSizeImage = 4;
            ASSERT_TRUE(source.CreateFromHeader(&h));
            auto* masks = reinterpret_cast<DWORD*>(source.Palette());
            masks[0] = 0xF800, masks[1] = 0x07E0, masks[2] = 0x001F;
        } else {
            ASSERT_TRUE(source.Create(1, 1, c.bits));
        }
        std::copy(c.in.begin(), c.in.end(), source.Bits());
        Dib target;
        ASSERT_TRUE(target.Create(1, 1, 24));
        ASSERT_TRUE(target.Copy(&source));
        EXPECT_EQ(target.Bits()[0], c.b);
        EXPECT_EQ(target.Bits()[1], c.g);
        EXPECT_EQ(target.Bits()[2], c.r);
    }
    // 16 bits have no converter to 32 of their own: they pass through 24 bits, opaque.
    Dib s16, t32;
    s16.Create(1, 1, 16);
    s16.Bits()[0] = 0xFF, s16.Bits()[1] = 0x7F;
    t32.Create(1, 1, 32);
    EXPECT_TRUE(t32.Copy(&s16));
    EXPECT_EQ(std::vector<BYTE>(t32.Bits(), t32.Bits() + 4), (std::vector<BYTE>{248, 248, 248, 255}));

    // 24 to 32 writes alpha 255 unless told to keep the target's.
    Dib s24; Make(s24, 1, 1, 24, {1, 2, 3});
    t32.Bits()[3] = 9;
    t32.Copy(&s24, nullptr, nullptr, true);
    EXPECT_EQ(t32.Bits()[3], 9);
    t32.Copy(&s24);
    EXPECT_EQ(t32.Bits()[3], 255);
}

TEST(DibCopy, MovesRowsOfOnePictureWithoutSmearing) {
    Dib dib;
    ASSERT_TRUE(dib.Create(100, 50, 8));
    for (int y = 0; y < 50; ++y) std::memset(dib.RowAddress(y), y, 100);
    // The rectangle names the place in the target, the point the place in the source. Rows 0 to 39
    // thus receive rows 10 to 49 of the same picture.
    POINT down{0, 10};
    RECT top{0, 0, 100, 40};
    ASSERT_TRUE(dib.Copy(&dib, &top, &down));
    for (int y = 0; y < 40; ++y) EXPECT_EQ(*dib.PixelAddress(50, y), y + 10) << y;

    for (int y = 0; y < 50; ++y) std::memset(dib.RowAddress(y), y, 100);
    // Without a point the source starts at (0, 0). Copying from the top down would spoil this
    // move: row 10 would become 0 first, and row 20 would then read that 0 instead of 10.
    RECT lower{0, 10, 100, 50};
    ASSERT_TRUE(dib.Copy(&dib, &lower));
    for (int y = 10; y < 50; ++y) EXPECT_EQ(*dib.PixelAddress(50, y), y - 10) << y;

    // A rectangle outside both pictures copies nothing and succeeds.
    RECT away{200, 200, 300, 300};
    EXPECT_TRUE(dib.Copy(&dib, &away));
}

void Rle8(Dib& d, int w, int h, std::vector<BYTE> stream) {
    BITMAPINFOHEADER header;
    header.biWidth = w;
    header.biHeight = h;
    header.biBitCount = 8;
    header.biCompression = BI_RLE8;
    // The stated size is the length of the stream, so Bits holds the codes and not rows of pixels.
    header.biSizeImage = static_cast<DWORD>(stream.size());
    d.CreateFromHeader(&header);
    std::copy(stream.begin(), stream.end(), d.Bits());
    // With this ramp an index is also its grey value, which lets the tests compare indices and
    // colours alike.
    d.SetPaletteRamp(256, 0, 0xFFFFFF);
}

TEST(DibCopy, DecodesRunLengthDataAndChecksSizes) {
    // The stream is a run of three 5s, the end of the line and the end of the picture.
    Dib source; Rle8(source, 3, 1, {0x03, 0x05, 0x00, 0x00, 0x00, 0x01});
    Dib target;
    ASSERT_TRUE(target.Create(3, 1, 8));
    ASSERT_TRUE(target.Copy(&source));
    EXPECT_EQ(target.GetPixelValue(0, 0), 5u);
    EXPECT_EQ(target.GetPixelValue(2, 0), 5u);

    // Delta skips pixels, which stay 0; a literal group runs to the row's end and no further.
    Dib delta; Rle8(delta, 4, 1, {0x00, 0x02, 0x02, 0x00, 0x02, 0x09, 0x00, 0x05, 1, 2, 3, 4, 5, 0});
    Dib wide;
    wide.Create(4, 1, 8);
    ASSERT_TRUE(wide.Copy(&delta));
    EXPECT_EQ(wide.GetPixelValue(0, 0), 0u);
    EXPECT_EQ(wide.GetPixelValue(1, 0), 0u);
    EXPECT_EQ(wide.GetPixelValue(2, 0), 9u);
    EXPECT_EQ(wide.GetPixelValue(3, 0), 9u);

    // A target of another size is refused instead of written past.
    Dib small;
    small.Create(2, 1, 8);
    EXPECT_FALSE(small.Copy(&source));

    // 8 to 32 decodes the runs first: three grey-5 pixels, not the bytes 3, 5, 0.
    Dib rgba;
    rgba.Create(3, 1, 32);
    ASSERT_TRUE(rgba.Copy(&source));
    for (int x = 0; x < 3; ++x) EXPECT_EQ(rgba.GetPixelValue(x, 0), 0xFF050505u) << x;
}

TEST(DibCopy, GreyScaleAndPaletteHelpersStayInTheirTables) {
    Dib colour; Make(colour, 1, 1, 24, {31, 20, 10});
    Dib grey;
    ASSERT_TRUE(grey.MapToGreyScale(&colour));
    // The mean of the three bytes is 61 / 3, cut to 20; the usual brightness weights would give
    // 18.
    EXPECT_EQ(grey.GetPixelValue(0, 0), 20u);
    EXPECT_TRUE(grey.IsGreyPalette());

    BYTE levels[256];
    grey.GetGreyMap(levels);
    EXPECT_EQ(levels[200], 200);

    // Run-length data are decoded before their colours are looked up, not read as rows: a 40-pixel
    // row is 6 bytes of runs.
    Dib runs; Rle8(runs, 40, 1, {40, 0x05, 0x00, 0x00, 0x00, 0x01});
    runs.SetPaletteEntry(5, RGB(90, 60, 30));
    Dib grey_runs;
    ASSERT_TRUE(grey_runs.MapToGreyScale(&runs));
    for (const int x : {0, 39}) EXPECT_EQ(grey_runs.GetPixelValue(x, 0), 60u) << x;
    // So they are before they are scaled, at the depth they have.
    Dib grey_source; Rle8(grey_source, 40, 1, {40, 0x05, 0x00, 0x00, 0x00, 0x01});
    Dib half;
    ASSERT_TRUE(half.Create(20, 1, 8));
    half.SetPaletteRamp(256, 0, 0xFFFFFF);
    // The constructor does the scaling, so a temporary object is enough. Mode 0 has to work on the
    // 40 decoded pixels, not on the 6 bytes of codes.
    DibScale(&half, &grey_source, 0);
    for (const int x : {0, 19}) EXPECT_EQ(half.GetPixelValue(x, 0), 5u) << x;
}

TEST(DibAlpha, CompositesWithTheBlendTables) {
    Dib target; Make(target, 1, 1, 24, {200, 0, 0});  // red 200: bytes blue, green, red
    target.Bits()[0] = 200, target.Bits()[1] = 0, target.Bits()[2] = 0;
    Dib source; Make(source, 1, 1, 32, {0, 100, 200, 128});
    target.Composite(&source, &source);
    // (r, g, b) = (200, 100, 0) at 128 over (0, 0, 200) is (100, 50, 99).
    EXPECT_EQ(target.Bits()[2], 100);
    EXPECT_EQ(target.Bits()[1], 50);
    EXPECT_EQ(target.Bits()[0], 99);

    Dib again; Make(again, 1, 1, 24, {200, 0, 0});
    // Colours already multiplied by alpha are added as they are: red stays 100 instead of falling
    // to 50, and just the target's blue is reduced, from 200 to 100.
    Dib premultiplied; Make(premultiplied, 1, 1, 32, {0, 50, 100, 128});
    again.Composite(&premultiplied, &premultiplied, nullptr, nullptr, true);
    EXPECT_EQ(again.Bits()[2], 100);
    EXPECT_EQ(again.Bits()[1], 50);
    EXPECT_EQ(again.Bits()[0], 100);

    // The target has alpha 0, so its own colour does not count: it takes the source's colour
    // unreduced, along with its alpha of 128.
    Dib clear; Make(clear, 1, 1, 32, {1, 2, 3, 0});
    clear.Composite(&source, &source);
    EXPECT_EQ(clear.GetPixelValue(0, 0), 0x80C86400u);
}

TEST(DibAlpha, AlphaRectanglesAreClipped) {
    Dib dib;
    ASSERT_TRUE(dib.Create(4, 3, 32));
    std::memset(dib.Bits(), 0, dib.ImageSize());
    // What lies outside the picture is cut off, leaving columns 0 to 3 of rows 0 and 1. An empty
    // rectangle changes nothing and still counts as success.
    RECT beyond{-5, -5, 100, 2};
    ASSERT_TRUE(dib.SetAlpha(7, &beyond));
    EXPECT_EQ(dib.PixelAddress(3, 1)[3], 7);
    EXPECT_EQ(dib.PixelAddress(3, 2)[3], 0);
    RECT empty{2, 2, 2, 2};
    EXPECT_TRUE(dib.SetAlpha(9, &empty));

    Dib mask;
    // The mask is wider and less high than the picture, so alpha is copied where the two overlap,
    // 80 × 50, and row 50 keeps its 0.
    ASSERT_TRUE(mask.Create(100, 50, 8));
    std::memset(mask.Bits(), 0x55, mask.ImageSize());
    Dib picture;
    ASSERT_TRUE(picture.Create(80, 60, 32));
    std::memset(picture.Bits(), 0, picture.ImageSize());
    ASSERT_TRUE(picture.CopyAlpha(&mask));
    EXPECT_EQ(picture.PixelAddress(79, 49)[3], 0x55);
    EXPECT_EQ(picture.PixelAddress(79, 50)[3], 0);
    Dib rgb;
    rgb.Create(2, 2, 24);
    EXPECT_FALSE(rgb.CopyAlpha(&mask));

    Dib spot;
    spot.Create(8, 8, 32);
    std::memset(spot.Bits(), 0, spot.ImageSize());
    // Without a pixel of nonzero alpha the rectangle has no width. A single one at (3, 4) gives
    // {3, 4, 4, 5}, right and bottom being exclusive.
    const RECT none = spot.GetAlphaRect();
    EXPECT_EQ(none.right - none.left, 0);
    spot.PixelAddress(3, 4)[3] = 1;
    const RECT one = spot.GetAlphaRect();
    EXPECT_EQ(one.left, 3);
    EXPECT_EQ(one.top, 4);
    EXPECT_EQ(one.right, 4);
    EXPECT_EQ(one.bottom, 5);
}

TEST(DibAlpha, WholePictureOperations) {
    Dib fade; Make(fade, 1, 1, 24, {200, 200, 200});
    fade.Fade(0.5);
    // The result agrees with 200 × 127 / 256 cut to a whole number, 0.5 × 255 being cut to 127;
    // plain halving would give 100.
    EXPECT_EQ(fade.Bits()[0], 99);

    Dib blue;
    blue.Create(1, 1, 32);
    blue.Set(0x80FF0000);
    EXPECT_EQ(blue.Bits()[0], 255);
    EXPECT_EQ(blue.Bits()[1], 0);
    EXPECT_EQ(blue.Bits()[2], 0);
    EXPECT_EQ(blue.Bits()[3], 128);

    Dib turn;
    turn.Create(3, 2, 24);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) turn.SetPixelValue(x, y, static_cast<DWORD>(y * 3 + x));
    // The rows are 0 1 2 and 3 4 5. The old top right pixel comes to the top left, a quarter turn
    // to the left, and the sides change places.
    turn.Rotate90(false, false);
    EXPECT_EQ(turn.Width(), 2);
    EXPECT_EQ(turn.Height(), 3);
    EXPECT_EQ(turn.GetPixelValue(0, 0), 2u);

    Dib rows;
    rows.Create(1, 3, 8);
    *rows.PixelAddress(0, 0) = 10, *rows.PixelAddress(0, 1) = 99, *rows.PixelAddress(0, 2) = 21;
    // Row 1 is replaced by the mean of its neighbours, (10 + 21) / 2 = 15.5 rounded up to 16, and
    // its own 99 is lost. Row 0 stays as it is.
    rows.Deinterlace(0);
    EXPECT_EQ(*rows.PixelAddress(0, 1), 16);
    EXPECT_EQ(*rows.PixelAddress(0, 0), 10);
}

void GreyLine(Dib& d, std::vector<BYTE> samples) {
    d.Create(static_cast<int>(samples.size()), 1, 8);
    d.SetPaletteRamp(256, 0, 0xFFFFFF);
    std::copy(samples.begin(), samples.end(), d.RowAddress(0));
}

std::vector<int> Row(const Dib& d) {
    std::vector<int> out;
    for (int x = 0; x < d.Width(); ++x) out.push_back(*d.PixelAddress(x, 0));
    return out;
}

TEST(DibScale, SeparableFilterWorkedValues) {
    Dib two; GreyLine(two, {0, 255});
    Dib four; GreyLine(four, {0, 0, 0, 0});
    DibScale(&four, &two, 3);
    // Target pixel x lies at x / 2 in the source: pixel 1 falls halfway between 0 and 255, which
    // rounds to 128, and pixel 3 lies past the end and repeats the last sample.
    EXPECT_EQ(Row(four), (std::vector<int>{0, 128, 255, 255}));

    Dib eight; GreyLine(eight, {0, 0, 0, 0, 255, 255, 255, 255});
    Dib half; GreyLine(half, {0, 0, 0, 0});
    DibScale(&half, &eight, 3);
    // When shrinking, the filter widens to weights of 1/4, 1/2 and 1/4. Target pixel 2 is centred
    // on source pixel 4, so 0, 255 and 255 give 191.
    EXPECT_EQ(Row(half), (std::vector<int>{0, 0, 191, 255}));

    Dib flat; GreyLine(flat, {77, 77, 77});
    Dib wide; GreyLine(wide, std::vector<BYTE>(11, 0));
    // An even picture must stay even up to its ends, so the weights have to add up to one where
    // the filter reaches past the edge as well.
    DibScale(&wide, &flat, 4);
    EXPECT_EQ(Row(wide), std::vector<int>(11, 77));
}

TEST(DibScale, CancelStopsAfterTheFirstRow) {
    Dib source, target;
    source.Create(10, 10, 8);
    source.SetPaletteRamp(256, 0, 0xFFFFFF);
    std::memset(source.Bits(), 200, source.ImageSize());
    target.Create(20, 20, 8);
    std::memset(target.Bits(), 0, target.ImageSize());
    int calls = 0;
    // A callback result of 0 stops the job. The first call comes when row 0 is finished, so that
    // row is scaled and row 1 still has its 0. The object has a name here because it is asked
    // afterwards whether it was cancelled.
    DibScale job(&target, &source, 1, [&](double) { return ++calls, 0; });
    EXPECT_TRUE(job.IsCancelled());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(*target.PixelAddress(5, 0), 200);
    EXPECT_EQ(*target.PixelAddress(5, 1), 0);
}

TEST(DibScale, FitsTheAspectWithBars) {
    Dib source;
    source.Create(160, 90, 24);
    source.Set(RGB(255, 255, 255));
    source.SetAspectRatio(16.0 / 9.0, true);
    Dib target;
    target.Create(720, 480, 24);
    target.Set(RGB(1, 2, 3));
    target.SetAspectRatio(4.0 / 3.0, true);
    int result = 0;
    // Shown at 4:3, a 16:9 picture fills 3/4 of the height: 480 × 3/4 = 360 rows, with bars of 60
    // above and below. The bars are painted black, over the colour the target had before.
    DibScale(&result, &target, &source, 6, 3);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(target.GetPixelValue(360, 59), 0u);
    EXPECT_EQ(target.GetPixelValue(360, 60), 0xFFFFFFu);
    EXPECT_EQ(target.GetPixelValue(360, 419), 0xFFFFFFu);
    EXPECT_EQ(target.GetPixelValue(360, 420), 0u);

    // Within one per cent of the target's aspect: no bars.
    source.SetAspectRatio(1.34, true);
    DibScale(&result, &target, &source, 6, 3);
    EXPECT_EQ(target.GetPixelValue(360, 0), 0xFFFFFFu);

    // Any other option stretches the whole source over the whole target.
    source.SetAspectRatio(16.0 / 9.0, true);
    for (const int option : {0, 2}) {
        SCOPED_TRACE(option);
        target.Set(RGB(1, 2, 3));
        result = 0;
        DibScale(&result, &target, &source, 5, option);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(target.GetPixelValue(0, 0), 0xFFFFFFu);
        EXPECT_EQ(target.GetPixelValue(719, 479), 0xFFFFFFu);
    }
}

TEST(DibScale, ScalesWholePicturesInEveryMode) {
    Dib source;
    source.Create(100, 100, 24);
    source.Set(RGB(40, 80, 120));
    // Modes 3 and 4 have worked values in the tests above.
    for (const int mode : {0, 1, 2, 5, 6, 7, 8}) {
        SCOPED_TRACE(mode);
        for (const int size : {80, 79, 230}) {
            Dib target;
            target.Create(size, size, 24);
            // The target starts black, so a last row or column that rounding left out would show
            // in the corner pixels.
            target.Set(0);
            DibScale(&target, &source, mode);
            EXPECT_EQ(target.GetPixelValue(size - 1, size - 1), source.GetPixelValue(0, 0));
            EXPECT_EQ(target.GetPixelValue(0, 0), source.GetPixelValue(0, 0));
        }
    }
}

TEST(DibSection, StartsFilledAndTakesDrawing) {
    StartUi();
    DibSection section;
    ASSERT_TRUE(section.CreateDIBSection(16, 8, 24));
    for (std::size_t i = 0; i < section.ImageSize(); ++i) ASSERT_EQ(section.Bits()[i], 0xCD);
    {
        // The drawing context ends with this scope, before the pixels are read directly.
        DibSectionDC dc(&section);
        dc.FillSolidRect(0, 0, 4, 4, RGB(255, 0, 0));
    }
    EXPECT_EQ(section.GetPixelValue(0, 0), 0x0000FFu);
    EXPECT_EQ(section.GetPixelValue(8, 6), 0xCDCDCDu);

    DibSection other;
    // The handle moves over and the giver is left without one, so the section has a single owner.
    other.TakeFrom(&section);
    EXPECT_NE(other.GetSection(), nullptr);
    EXPECT_EQ(section.GetSection(), nullptr);
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

TEST(Dib, ReadsBmpFilesOtherToolsWrite) {
    const auto dir = std::filesystem::path(std::getenv("HOME")) / "pictures";
    std::filesystem::create_directories(dir);
    // A depth of 0 means that the tool may choose: anything up to 8 bits is accepted.
    struct { const char* what; const char* options; int bits; } files[] = {
        {"24 bits", "-type TrueColor BMP3:", 24},
        {"palette", "-type Palette BMP3:", 0},
        {"run-length palette", "-type Palette -compress RLE BMP3:", 0},
        {"256-colour run-length", "-type Palette -define bmp:format=bmp3 -depth 8 -colors 200 -compress RLE BMP3:", 0},
        {"larger header", "-type TrueColor BMP:", 24},
        {"with alpha", "-alpha on -channel A -evaluate set 50% +channel BMP:", 32},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        const auto path = dir / "other.bmp";
        // The options end with the format prefix, which the shell joins to the quoted path behind
        // it.
        const std::string command = std::string("convert -size 7x5 xc:'rgb(255,0,0)' -fill 'rgb(0,0,255)' -draw 'point 0,0' "
                                                "-fill 'rgb(0,255,0)' -draw 'point 1,0' ") +
                                    f.options + "'" + path.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        Dib dib;
        ASSERT_TRUE(dib.LoadFromFile(path.string()));
        if (f.bits) {
            EXPECT_EQ(dib.BitCount(), f.bits);
        } else {
            EXPECT_LE(dib.BitCount(), 8);
        }
        Dib rgb;
        ASSERT_TRUE(rgb.Create(7, 5, 24));
        // The last argument keeps alpha out of the colours. Without it the half-transparent
        // picture would come out at about half its brightness.
        ASSERT_TRUE(rgb.Copy(&dib, nullptr, nullptr, true));
        EXPECT_EQ(rgb.GetPixelValue(0, 0), 0xFF0000u);  // blue, as blue << 16
        EXPECT_EQ(rgb.GetPixelValue(6, 4), 0x0000FFu);  // red
    }
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

TEST(DibAlpha, SplitAlphaCompositeUnshapeAndPosterize) {
    Dib target, target_alpha, source, source_alpha;
    ASSERT_TRUE(target.Create(2, 1, 24) && target_alpha.Create(2, 1, 8) && source.Create(2, 1, 24) && source_alpha.Create(2, 1, 8));
    target.Set(RGB(0, 0, 200));
    source.Set(RGB(200, 100, 0));
    source_alpha.Set(128);
    *target_alpha.PixelAddress(0, 0) = 255;
    *target_alpha.PixelAddress(1, 0) = 0;
    // Here colour and alpha lie in separate pictures, and the call updates both planes of the
    // target. Blue becomes 100, where Composite gives 99 for the same colours.
    target.CompositePlanes(&target_alpha, &source, &source_alpha);
    EXPECT_EQ(target.GetPixelValue(0, 0), 0x643264u);  // blue 100, green 50, red 100
    EXPECT_EQ(*target_alpha.PixelAddress(0, 0), 255);
    EXPECT_EQ(target.GetPixelValue(1, 0), 0x0064C8u);  // an empty target takes the source colour
    EXPECT_EQ(*target_alpha.PixelAddress(1, 0), 128);

    Dib shaped, mask;
    ASSERT_TRUE(shaped.Create(1, 1, 24) && mask.Create(1, 1, 8));
    mask.SetPaletteRamp(256, 0, 0xFFFFFF);
    shaped.Set(RGB(50, 64, 200));
    mask.Set(100);
    shaped.Unshape(&mask);
    // Unshape divides the colour by the mask's share, 50 × 255 / 100, and adding half the divisor
    // rounds it to 128. Blue would be 510 and is held at 255.
    EXPECT_EQ(shaped.PixelAddress(0, 0)[2], (50 * 255 + 50) / 100);
    EXPECT_EQ(shaped.PixelAddress(0, 0)[0], 255);

    Dib levels;
    ASSERT_TRUE(levels.Create(4, 1, 8));
    const BYTE values[4] = {10, 100, 160, 250};
    std::memcpy(levels.RowAddress(0), values, 4);
    // The values below and above the two limits go to 0 and 255; 100 and 160 lie between them and
    // land on the steps 128 and 192.
    levels.Posterize(0.2, 0.8);  // f = 51, e = 205
    EXPECT_EQ(*levels.PixelAddress(0, 0), 0);
    EXPECT_EQ(*levels.PixelAddress(1, 0), 128);
    EXPECT_EQ(*levels.PixelAddress(2, 0), 192);
    EXPECT_EQ(*levels.PixelAddress(3, 0), 255);
}

TEST(DibAlpha, DrawsBlendedOverWhatTheContextShows) {
    StartUi();
    DibSection screen;
    ASSERT_TRUE(screen.CreateDIBSection(4, 4, 24));
    screen.Set(RGB(0, 0, 200));
    Dib face;
    ASSERT_TRUE(face.Create(2, 2, 32));
    face.Set(0x80000000 | RGB(200, 100, 0));
    {
        DibSectionDC dc(&screen);
        const RECT at{1, 1, 3, 3};
        ASSERT_TRUE(face.DrawBlended(&dc, &at));
    }
    // The face has alpha 128, so the blue of the screen keeps 127 parts of 256, giving 99. Pixel
    // (0, 0) lies outside the rectangle and stays unchanged.
    EXPECT_EQ(screen.GetPixelValue(1, 1), ((200 * 127 >> 8) << 16) | ((100 * 128 >> 8) << 8) | (200 * 128 >> 8));
    EXPECT_EQ(screen.GetPixelValue(0, 0), 0xC80000u);

    Dib tiles, tile;
    ASSERT_TRUE(tiles.Create(5, 3, 24) && tile.Create(2, 2, 24));
    tile.SetPixelValue(0, 0, 1), tile.SetPixelValue(1, 0, 2), tile.SetPixelValue(0, 1, 3), tile.SetPixelValue(1, 1, 4);
    ASSERT_TRUE(tiles.Tile(&tile));
    // The tile repeats every two pixels both ways: (4, 2) falls on its pixel (0, 0) and (3, 1) on
    // (1, 1).
    EXPECT_EQ(tiles.GetPixelValue(4, 2), 1u);
    EXPECT_EQ(tiles.GetPixelValue(3, 1), 4u);
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

TEST(Dib, HeadersMakeWholeBitmapsAndTablesStayBounded) {
    BITMAPINFOHEADER h;
    h.biWidth = 4;
    h.biHeight = 4;
    h.biBitCount = 8;
    h.biClrUsed = 16;
    h.biSizeImage = 0;  // allowed for uncompressed pictures: the size follows from the rows
    Dib dib;
    ASSERT_TRUE(dib.CreateFromHeader(&h));
    EXPECT_EQ(dib.ImageSize(), 16u);
    EXPECT_EQ(dib.HeaderSize(), 40u + 16 * 4);
    EXPECT_EQ(dib.ColorCount(), 16);
    EXPECT_TRUE(dib.SetPaletteEntry(15, RGB(1, 2, 3)));
    // The table ends at the header's own count of 16, although 8 bits could index 256 colours.
    EXPECT_FALSE(dib.SetPaletteEntry(16, RGB(1, 2, 3)));
    h.biBitCount = 7;
    EXPECT_FALSE(dib.CreateFromHeader(&h));

    // A colour count beyond any table is held to the 256 entries a palette can have.
    std::vector<BYTE> block(40 + 300 * 4 + 4, 0x40);
    BITMAPINFOHEADER big;
    big.biWidth = 1;
    big.biHeight = 1;
    big.biBitCount = 8;
    big.biClrUsed = 300;
    std::memcpy(block.data(), &big, sizeof big);
    // The object works on the memory of block, which is declared first and so outlives it.
    Dib attached(reinterpret_cast<BITMAPINFO*>(block.data()));
    // The guard lies directly behind the table. Writing all 300 entries would run 44 × 4 = 176
    // bytes past the table and change it.
    struct { RGBQUAD table[256]; BYTE guard[64]; } out{};
    std::memset(out.guard, 0x5A, sizeof out.guard);
    attached.GetPaletteRGB(out.table);
    BYTE levels[256];
    attached.GetGreyMap(levels);
    EXPECT_EQ(out.guard[0], 0x5A);
    EXPECT_EQ(out.guard[63], 0x5A);
    EXPECT_EQ(out.table[255].rgbRed, 0x40);
    Dib small;
    ASSERT_TRUE(small.Create(1, 1, 8));
    small.CopyPalette(&attached);
    EXPECT_EQ(small.Palette()[255].rgbGreen, 0x40);
}

TEST(DibScale, ARefusedScalerStillScales) {
    // The shared scaler takes plain rows only; bit-field targets fall back to the bilinear filter.
    BITMAPINFOHEADER h;
    h.biWidth = 8;
    h.biHeight = 8;
    h.biBitCount = 32;
    h.biCompression = BI_BITFIELDS;
    h.biSizeImage = 8 * 8 * 4;
    Dib target;
    ASSERT_TRUE(target.CreateFromHeader(&h));
    std::memset(target.Bits(), 0, target.ImageSize());
    Dib source;
    ASSERT_TRUE(source.Create(4, 4, 32));
    source.Set(0xFF336699);
    DibScale(&target, &source, 6);
    EXPECT_EQ(target.GetPixelValue(7, 7), source.GetPixelValue(0, 0));
    // Set takes blue above green and red, so the colour is blue 0x33, green 0x66, red 0x99; read
    // back at 32 bits, red stands highest below alpha.
    EXPECT_EQ(target.GetPixelValue(0, 0), 0xFF996633u);
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

TEST(DibScale, KeepsFieldsApartWhenAskedTo) {
    Dib frame;
    ASSERT_TRUE(frame.Create(720, 576, 24));
    // Even rows form one field with 100 and odd rows the other with 200, so any mixing of the two
    // gives a value in between.
    for (int y = 0; y < 576; ++y) std::memset(frame.RowAddress(y), y % 2 ? 200 : 100, frame.Stride());
    Dib half;
    ASSERT_TRUE(half.Create(360, 288, 24));
    DibScale(&half, &frame, 6, nullptr, true);
    // At half the height one field already has the 288 rows needed, so the result holds the even
    // rows alone; averaging both would give 150.
    for (const int y : {0, 1, 143, 287}) EXPECT_EQ(half.PixelAddress(180, y)[0], 100) << y;

    Dib ntsc;
    ASSERT_TRUE(ntsc.Create(720, 480, 24));
    // At 480 rows each field is scaled by itself from 288 to 240 rows and put back in its own
    // lines, so even and odd rows keep 100 and 200.
    DibScale(&ntsc, &frame, 6, nullptr, true);
    for (const int y : {0, 2, 240, 478}) EXPECT_EQ(ntsc.PixelAddress(360, y)[0], 100) << y;
    for (const int y : {1, 3, 241, 479}) EXPECT_EQ(ntsc.PixelAddress(360, y)[0], 200) << y;
}

}  // namespace
}  // namespace fw
