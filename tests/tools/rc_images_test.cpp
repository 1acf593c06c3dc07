/*
 * Compiles small YAML picture sources with the resource compiler and checks that the resource
 * calls give back the same pixels, hot spots and refusals. Compile writes the sources, runs the
 * tool, opens the library it made and puts that library alone on the resource chain; the loading
 * calls then search the chain, since they take no library argument. The chain is shared by the
 * whole process, so TearDown puts the earlier one back. The last test uses no fixture: it builds a
 * damaged library byte by byte and swaps the chain itself.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <fstream>

#include "common/bitmap/dib.h"
#include "common/bitmap/dib_section.h"
#include "common/bitmap/xbitmap.h"
#include "common/bitmap/xpalette.h"
#include "platform/object/memory.h"
#include "platform/text/resource_library.h"
#include "platform/text/resource_library_format.h"
#include "platform/ui/resource.h"
#include "platform/ui/wnd.h"
#include "support/run_tool.h"
#include "tools/rc_fixture.h"

namespace fw {
namespace {

// The colour names here are the roles that the picture sources use in place of numbers. The
// library name must stay the same as in those sources, because Compile opens Lib.fwres.
constexpr const char* kTheme = R"(library: Lib
skins:
  theme:
    sizes: [[1024, 768]]
    colours: { window: "#16181d", panel: "#20232a", button: "#2c3039", hover: "#393e4a", line: "#3a3f4b",
               accent: "#2fc6a8", on-accent: "#06231d", text: "#e8eaee", disabled: "#5d6472", error: "#ff6b5e" }
)";

// Four colours in a 5 x 3 picture: every depth must give them back exactly, row by row.
constexpr const char* kPixels = "    pixels: |\n      .#o#.\n      ##.##\n      o...o\n"
                                "    colours: { \".\": window, \"#\": accent, \"o\": error, \"w\": text }\n";
// Copies of the theme's window, accent and error colours, so a change in kTheme needs the same
// change here. RGB keeps red in the low byte: kError is 0x5E6BFF, not 0xFF6B5E.
constexpr COLORREF kWindow = RGB(0x16, 0x18, 0x1d), kAccent = RGB(0x2f, 0xc6, 0xa8), kError = RGB(0xff, 0x6b, 0x5e);
// Indexed as [y][x] with the top row first. It spells out the drawing in kPixels and has to change
// with it.
const COLORREF kExpected[3][5] = {{kWindow, kAccent, kError, kAccent, kWindow},
                                  {kAccent, kAccent, kWindow, kAccent, kAccent},
                                  {kError, kWindow, kWindow, kWindow, kError}};

// Read straight from the rows, so that the check does not lean on the pixel accessors.
COLORREF PixelColour(const Dib& dib, int x, int y) {
    const BYTE* row = dib.RowAddress(y);
    const int bits = dib.BitCount();
    if (bits <= 8) {
        // Packed pixels start at the high end of a byte. At 4 bits, x = 2 begins at bit 8, so it
        // is byte 1 shifted right by 4, and x = 3 begins at bit 12, so it is the same byte shifted
        // by 0. At 1 bit, x = 1 is byte 0 shifted by 6.
        const size_t bit = size_t(x) * size_t(bits);
        const int index = (row[bit / 8] >> (8 - bits - int(bit % 8))) & ((1 << bits) - 1);
        const RGBQUAD entry = dib.Palette()[index];
        return RGB(entry.rgbRed, entry.rgbGreen, entry.rgbBlue);
    }
    // Pixels of 24 and 32 bits are stored blue, green, red, hence the reversed indices. The fourth
    // byte of a 32-bit pixel is stepped over and not compared.
    const BYTE* p = row + size_t(x) * size_t(bits / 8);
    return RGB(p[2], p[1], p[0]);
}

// Keeps the compiled library and the chain that was in place before it for the length of one test.
class CompiledPictures : public test::RcFixture {
protected:
    // A failed ASSERT returns from this helper alone, not from the test that called it. Callers
    // therefore wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on without a library.
    void Compile(const std::string& text) {
        const auto theme = Source("theme.yaml", kTheme);
        const auto pictures = Source("pictures.yaml", text);
        // The pictures come before the theme whose colours they name, so the compiler has to
        // resolve roles across files and not in reading order.
        const auto run = Run({pictures, theme});
        ASSERT_EQ(run.status, 0) << run.output;
        std::string error;
        _library = ResourceLibrary::Open((_dir / "out" / "Lib.fwres").string(), &error);
        ASSERT_TRUE(_library) << error;
        // Must be read before SetChain, as TearDown can put back only what was stored here.
        _saved = resources::Chain();
        resources::SetChain({_library});
    }
    // Runs after a failed assertion in the test body too, so the test's library does not stay on
    // the chain for later tests.
    void TearDown() override { resources::SetChain(_saved); }

    std::shared_ptr<const ResourceLibrary> _library;
    std::vector<std::shared_ptr<const ResourceLibrary>> _saved;
};

// Builds one source with the same picture at several depths, numbered 100 + bits and named
// PICTURE_bits, so that each can be asked for either way.
TEST_F(CompiledPictures, BitmapsOfEveryDepthLoadByNumberAndName) {
    std::string text = "library: Lib\nbitmaps:\n";
    for (int bits : {1, 4, 8, 24, 32}) {
        if (bits == 1) continue;  // four colours do not fit one bit
        text += "  - name: kBitmap" + std::to_string(bits) + "\n    number: " + std::to_string(100 + bits) +
                "\n    resource: PICTURE_" + std::to_string(bits) + "\n    bits: " + std::to_string(bits) + "\n" + kPixels;
    }
    // The 1-bit case gets a picture of two pixels and two colours. It has no resource name, so it
    // is loaded by its number, 100 + 1.
    text += "  - name: kBitmapTwo\n    number: 101\n    bits: 1\n    pixels: |\n      .#\n    colours: { \".\": window, \"#\": accent }\n";
    ASSERT_NO_FATAL_FAILURE(Compile(text));
    // Program code refers to bitmaps through the generated header, so the constant must carry the
    // source's number: 100 + 8.
    EXPECT_NE(Read(_dir / "include" / "bitmap_ids.h").find("inline constexpr uint32_t kBitmap8 = 108;"), std::string::npos);

    for (int bits : {4, 8, 24, 32}) {
        SCOPED_TRACE(bits);
        const std::string name = "picture_" + std::to_string(bits);  // names ignore case
        // Way 0 loads by name, ways 1 and 2 by number with the two flags swapped, and way 3 by
        // name with conversion to 24 bits. Size and pixels must agree whichever way is taken.
        for (int way = 0; way < 4; ++way) {
            SCOPED_TRACE(way);
            Dib dib;
            const bool loaded = way == 0   ? dib.LoadResource(name.c_str())
                                : way == 1 ? dib.LoadResource(UINT(100 + bits), false, true)
                                : way == 2 ? dib.LoadResource(UINT(100 + bits), true, false)
                                           : dib.LoadResourceAs24(name.c_str());
            // Fatal, like the size checks after it, because the loops below read rows directly and
            // need a real 5 x 3 bitmap.
            ASSERT_TRUE(loaded);
            ASSERT_EQ(dib.Width(), 5);
            ASSERT_EQ(dib.Height(), 3);
            EXPECT_EQ(dib.BitCount(), way == 3 ? 24 : bits);
            // 32 to 24 bits blends over black through alpha 255, which may take one level off.
            const int tolerance = way == 3 && bits == 32 ? 1 : 0;
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < 5; ++x) {
                    // Channels are compared one by one, since a difference of one level in green
                    // would be 256 in the packed value and could not be held against a small
                    // tolerance.
                    const COLORREF got = PixelColour(dib, x, y), want = kExpected[y][x];
                    EXPECT_LE(std::abs(int(GetRValue(got)) - int(GetRValue(want))), tolerance) << x << "," << y;
                    EXPECT_LE(std::abs(int(GetGValue(got)) - int(GetGValue(want))), tolerance) << x << "," << y;
                    EXPECT_LE(std::abs(int(GetBValue(got)) - int(GetBValue(want))), tolerance) << x << "," << y;
                }
            }
        }
    }
    Dib two;
    ASSERT_TRUE(two.LoadResource(UINT(101)));
    EXPECT_EQ(two.BitCount(), 1);
    EXPECT_EQ(PixelColour(two, 0, 0), kWindow);
    EXPECT_EQ(PixelColour(two, 1, 0), kAccent);

    // A loaded bitmap is the caller's own: writing it leaves the next load untouched.
    Dib first, second;
    // Number 124 is the 24-bit picture, so byte 0 of the top row is the blue of its first pixel.
    // The window colour has 0x1D there; if both loads shared memory, the second would show 0x55.
    ASSERT_TRUE(first.LoadResource(UINT(124)));
    first.RowAddress(0)[0] = 0x55;
    ASSERT_TRUE(second.LoadResource(UINT(124)));
    EXPECT_EQ(PixelColour(second, 0, 0), kWindow);

    // XBitmap gives 32 bits even for this 8-bit source. Its pixels hold red in the high byte, so
    // the error colour reads as 0xFF6B5E, the reverse of a COLORREF; the mask drops the top byte.
    XBitmap screen;
    ASSERT_TRUE(screen.Load("PICTURE_8"));
    EXPECT_EQ(screen.Width(), 5);
    EXPECT_EQ(screen.BitsPerPixel(), 32);
    EXPECT_EQ(screen.GetPixel(2, 0) & 0xFFFFFF, 0xFF6B5Eu);
    // A failed load on an object that already holds a picture must leave it invalid, not still
    // showing the old one.
    EXPECT_FALSE(screen.Load(UINT(999)));
    EXPECT_FALSE(screen.IsValid());

    Dib missing;
    EXPECT_FALSE(missing.LoadResource("NO_SUCH_PICTURE"));
    // This number does not fit the 16 bits of a resource number and must find nothing.
    EXPECT_FALSE(missing.LoadResource(UINT(0x12345)));
    XPalette palette;
    EXPECT_FALSE(palette.LoadFromResource("PICTURE_8"));  // four colours, not 256
}

// ImageMagick reads each packed bitmap, given its 14-byte file header, to the same pixels.
TEST_F(CompiledPictures, ImageMagickReadsThePackedBitmaps) {
    if (!test::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    std::string text = "library: Lib\nbitmaps:\n";
    // Here a bitmap's number is its depth, which lets the lookup below use bits directly.
    for (int bits : {4, 8, 24, 32})
        text += "  - name: kBitmap" + std::to_string(bits) + "\n    number: " + std::to_string(bits) +
                "\n    bits: " + std::to_string(bits) + "\n" + kPixels;
    ASSERT_NO_FATAL_FAILURE(Compile(text));
    for (int bits : {4, 8, 24, 32}) {
        SCOPED_TRACE(bits);
        HRSRC found = FindResource(nullptr, MAKEINTRESOURCE(WORD(bits)), RT_BITMAP);
        ASSERT_TRUE(found);
        const DWORD size = SizeofResource(nullptr, found);
        HGLOBAL block = LoadResource(nullptr, found);
        const auto* packed = static_cast<const uint8_t*>(LockResource(block));
        ASSERT_TRUE(packed);
        // Bytes 32 and 33 are the low half of the header's count of colours used. Palette entries
        // take four bytes, so a count of 16 would put the pixels at 14 + 40 + 64 = 118. A count of
        // 0 is taken as no palette.
        const uint32_t table = uint32_t(packed[32]) | uint32_t(packed[33]) << 8;
        const uint32_t offset = 14 + 40 + table * 4;
        std::string file = "BM";
        // After the two letters come three little-endian values of four bytes: the file's size,
        // the reserved zero and the offset of the pixels. Together that makes 2 + 12 = 14 bytes.
        for (uint32_t v : {14 + size, 0u, offset})
            for (int i = 0; i < 4; ++i) file += char(v >> (8 * i));
        // The bytes have to be copied before FreeResource, because packed points into the block.
        file.append(reinterpret_cast<const char*>(packed), size);
        FreeResource(block);
        const auto path = _dir / ("picture" + std::to_string(bits) + ".bmp");
        std::ofstream(path, std::ios::binary) << file;
        const auto pixels = test::RunTool({"convert", path.string(), "-depth", "8", "rgb:-"});
        ASSERT_TRUE(pixels.ok()) << pixels.output;
        // Three bytes for each of the 5 x 3 pixels. The exact size keeps the indexing below inside
        // the output: x = 2, y = 1 starts at (5 + 2) * 3 = 21.
        ASSERT_EQ(pixels.output.size(), 45u);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                const auto* p = reinterpret_cast<const uint8_t*>(pixels.output.data() + (y * 5 + x) * 3);
                EXPECT_EQ(RGB(p[0], p[1], p[2]), kExpected[y][x]) << x << "," << y;
            }
        }
    }
}

TEST_F(CompiledPictures, IconsAndCursorsLoadWithTheirPicturesAndHotSpots) {
    ASSERT_NO_FATAL_FAILURE(Compile(R"(library: Lib
icons:
  - { name: kIconApplication, number: 1, size: 32, fill: accent, corner: 8, icon: 0xE02C, ink: on-accent }
cursors:
  - { name: kCursorLink, number: 165, size: 24, icon: 0xE913, ink: text, hot: [11, 3] }
  - name: kCursorCross
    number: 7
    resource: CROSSHAIR
    hot: [1, 1]
    pixels: |
      .#.
      ###
      .#.
    colours: { ".": transparent, "#": text }
)"));
    HICON icon = LoadIcon(nullptr, MAKEINTRESOURCE(1));
    ASSERT_TRUE(icon);
    EXPECT_EQ(LoadIcon(nullptr, MAKEINTRESOURCE(1)), icon);  // shared, loaded once
    int w = 0, h = 0;
    // Pixels come row by row with alpha in the top byte, so index 16 * 32 + 1 is row 16, column 1,
    // just inside the left edge.
    std::vector<std::uint32_t> argb;
    ASSERT_TRUE(GetIconPixels(icon, &w, &h, &argb));
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
    // The face is the accent colour where the glyph does not reach; the corners are rounded off.
    EXPECT_EQ(argb[16 * 32 + 1], 0xFF2FC6A8u);
    EXPECT_EQ(argb[0] >> 24, 0u);
    EXPECT_TRUE(DestroyCursor(icon));
    EXPECT_TRUE(GetIconPixels(icon, &w, &h, &argb));  // a shared icon outlives DestroyCursor

    POINT hot{};
    HCURSOR link = LoadCursor(nullptr, MAKEINTRESOURCE(165));
    // Passing null for the pixels asks for the size and the hot spot alone.
    ASSERT_TRUE(GetIconPixels(link, &w, &h, nullptr, &hot));
    EXPECT_EQ(w, 24);
    EXPECT_EQ(hot.x, 11);
    EXPECT_EQ(hot.y, 3);
    // The text "#7" stands for the number 7. The lookup by name, written in another case, must
    // give the same handle as the one by number.
    HCURSOR cross = LoadCursor(nullptr, "#7");
    EXPECT_EQ(LoadCursor(nullptr, "crosshair"), cross);
    ASSERT_TRUE(GetIconPixels(cross, &w, &h, &argb, &hot));
    // A transparent pixel is 0 as a whole, colour included, and a drawn one is the theme's text
    // colour with full alpha.
    EXPECT_EQ(argb, (std::vector<std::uint32_t>{0, 0xFFE8EAEE, 0, 0xFFE8EAEE, 0xFFE8EAEE, 0xFFE8EAEE, 0, 0xFFE8EAEE, 0}));
    EXPECT_EQ(hot.x, 1);

    EXPECT_FALSE(LoadCursor(nullptr, MAKEINTRESOURCE(166)));
    EXPECT_FALSE(LoadIcon(nullptr, MAKEINTRESOURCE(165)));  // a cursor is not an icon
    // Lib defines one icon, number 1, so the stock signs must load without a record of their own
    // in it.
    EXPECT_TRUE(LoadIcon(nullptr, IDI_QUESTION));
    EXPECT_TRUE(GetIconPixels(LoadIcon(nullptr, IDI_HAND), &w, &h, nullptr));
    // The signs of the message boxes in the theme's colours, near their tops, above the marks.
    std::vector<std::uint32_t> sign;
    ASSERT_TRUE(GetIconPixels(LoadIcon(nullptr, IDI_HAND), &w, &h, &sign));
    // Row 4, middle column: with a width of 32 this would be index 4 * 32 + 16 = 144.
    EXPECT_EQ(sign[std::size_t(4 * w + w / 2)], 0xFFFF6B5Eu);
    ASSERT_TRUE(GetIconPixels(LoadIcon(nullptr, IDI_ASTERISK), &w, &h, &sign));
    EXPECT_EQ(sign[std::size_t(4 * w + w / 2)], 0xFF2FC6A8u);
}

// Calls Run directly, since Compile asserts that the build succeeds and these builds must fail.
TEST_F(CompiledPictures, FaultyPicturesStopTheBuildWithTheirPlace) {
    struct Case {
        const char* what;
        const char* source;
        const char* message;
    };
    // The sources lack their library line, which the loop adds. Several sit right at a limit: a
    // hot spot at x = 16 is one past the last column of a 16-pixel cursor, and the names X and x
    // differ in case alone, which still counts as the same name.
    const Case cases[] = {
        {"too many colours", "bitmaps:\n  - name: kB\n    number: 1\n    bits: 1\n" "    pixels: |\n      .#o\n"
                             "    colours: { \".\": window, \"#\": accent, \"o\": error }\n", "more than 2 colours"},
        {"unnamed character", "bitmaps:\n  - name: kB\n    number: 1\n    bits: 8\n    pixels: |\n      .x\n"
                              "    colours: { \".\": window }\n", "'x'"},
        {"ragged rows", "bitmaps:\n  - name: kB\n    number: 1\n    bits: 8\n    pixels: |\n      ..\n      .\n"
                        "    colours: { \".\": window }\n", "not as long"},
        {"transparent 24", "bitmaps:\n  - { name: kB, number: 1, bits: 24, size: [4, 4], fill: transparent }\n", "transparent"},
        {"unknown role", "bitmaps:\n  - { name: kB, number: 1, bits: 24, size: [4, 4], fill: purple }\n", "no colour 'purple'"},
        {"no depth", "bitmaps:\n  - { name: kB, number: 1, size: [4, 4], fill: window }\n", "needs its 'bits'"},
        {"hot spot outside", "cursors:\n  - { name: kC, number: 1, size: 16, icon: 0xE913, hot: [16, 0] }\n", "outside"},
        {"same number", "icons:\n  - { name: kA, number: 1, size: 16, fill: accent }\n"
                        "  - { name: kB, number: 1, size: 16, fill: accent }\n", "already kA"},
        {"same name", "bitmaps:\n  - { name: kA, number: 1, bits: 32, size: [2, 2], fill: accent, resource: X }\n"
                      "  - { name: kB, number: 2, bits: 32, size: [2, 2], fill: accent, resource: x }\n", "already kA"},
        {"too big", "icons:\n  - { name: kA, number: 1, size: 300, fill: accent }\n", "from 1 to 256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto theme = Source("theme.yaml", kTheme);
        const auto source = Source("faulty.yaml", std::string("library: Lib\n") + c.source);
        const auto run = Run({source, theme});
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        // Looks for the file's name with the colon after it, so the error must point at the faulty
        // source and not at the theme.
        EXPECT_NE(run.output.find("faulty.yaml:"), std::string::npos) << run.output;
    }
}

// Workers load bitmaps and icons while the resource chain is replaced under them: every load finds
// the picture whole, from one library or the other, or nothing.
TEST_F(CompiledPictures, LoadsFromWorkersWhileTheChainChanges) {
    ASSERT_NO_FATAL_FAILURE(Compile(std::string("library: Lib\nbitmaps:\n  - name: kB\n    number: 5\n    resource: PICTURE\n"
                                                "    bits: 8\n") + kPixels +
                                    "icons:\n  - { name: kI, number: 1, size: 16, fill: accent }\n"));
    // This reference keeps the library alive while the chain is emptied again and again below.
    const auto library = _library;
    std::atomic<bool> stop{false};
    std::atomic<int> loaded{0}, wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            while (!stop) {
                Dib dib;
                if (dib.LoadResource("PICTURE")) {
                    ++loaded;
                    // The width is tested first, so a wrong picture is counted without reading a
                    // pixel that may lie outside it. Pixel (2, 0) is the 'o' of the top row.
                    if (dib.Width() != 5 || PixelColour(dib, 2, 0) != kError) ++wrong;
                }
                if (HRSRC found = FindResource(nullptr, MAKEINTRESOURCE(1), RT_ICON)) {
                    // The record has 16 bytes ahead of its pixels and then four bytes a pixel,
                    // 1040 in all. The chain may have changed since FindResource, so the handle
                    // has to stay usable by itself.
                    if (SizeofResource(nullptr, found) != 16 + 16 * 16 * 4) ++wrong;
                }
            }
        });
    }
    // Even passes set the library and odd ones empty the chain. The last pass, 299, is odd and
    // leaves it empty.
    for (int i = 0; i < 300; ++i) resources::SetChain(i % 2 ? std::vector<std::shared_ptr<const ResourceLibrary>>{}
                                                             : std::vector<std::shared_ptr<const ResourceLibrary>>{library});
    // Needed before the wait below: with an empty chain no load succeeds, and the count might
    // never reach 100.
    resources::SetChain({library});
    while (loaded < 100) std::this_thread::yield();
    stop = true;
    // The count of wrong pictures is final only once the workers have ended. They also hold
    // references to this function's locals, so they must be joined before it returns.
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(wrong, 0);
}

// A damaged record is refused rather than read past its end.
TEST(ResourceRecords, DamagedPicturesAndBitmapsAreRefused) {
    auto u32 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    // A cursor that claims 4 x 4 pixels but holds one, and a bitmap header that claims 1000 x 1000.
    std::vector<uint8_t> cursor;
    // The pixels claimed would take 4 * 4 * 4 = 64 bytes, and the record has four after its
    // 16-byte start.
    for (uint32_t v : {0u, 0u, 4u, 4u, 0xFFFFFFFFu}) u32(cursor, v);
    std::vector<uint8_t> bitmap;
    // A 40-byte bitmap header: size, width and height, then one plane and 24 bits as 16-bit
    // values, then six zeros, 12 + 4 + 24 = 40. Nothing follows, though the claimed pixels would
    // need 3,000,000 bytes.
    for (uint32_t v : {40u, 1000u, 1000u}) u32(bitmap, v);
    bitmap.push_back(1), bitmap.push_back(0), bitmap.push_back(24), bitmap.push_back(0);
    for (int i = 0; i < 6; ++i) u32(bitmap, 0);
    // Wraps a record as a section with one entry, number 9, giving the record's true length. The
    // directory is thus sound and the damage lies inside the record.
    auto directory = [&](const std::vector<uint8_t>& record) {
        std::vector<uint8_t> out;
        for (uint32_t v : {1u, 9u, 0u, uint32_t(record.size())}) u32(out, v);
        out.insert(out.end(), record.begin(), record.end());
        return out;
    };
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> sections = {
        {resfmt::kCursors, directory(cursor)}, {resfmt::kBitmaps, directory(bitmap)}};
    std::vector<uint8_t> file(std::begin(resfmt::kMagic), std::end(resfmt::kMagic));
    u32(file, resfmt::kVersion);
    u32(file, uint32_t(sections.size()));
    // Section offsets count from the start of the file, so the first section begins behind the
    // header and both table entries. The payloads must follow in the order of the table.
    uint32_t offset = resfmt::kHeaderSize + resfmt::kSectionEntrySize * uint32_t(sections.size());
    for (const auto& [kind, bytes] : sections) {
        u32(file, kind), u32(file, offset), u32(file, uint32_t(bytes.size()));
        offset += uint32_t(bytes.size());
    }
    for (const auto& [kind, bytes] : sections) file.insert(file.end(), bytes.begin(), bytes.end());
    std::string error;
    const auto library = ResourceLibrary::FromBytes(file, "damaged", &error);
    // The library itself has to open, as its outer structure is valid. The refusals are expected
    // later, from the calls that interpret a record.
    ASSERT_TRUE(library) << error;
    const auto saved = resources::Chain();
    resources::SetChain({library});
    // Finding the cursor succeeds while loading it fails. These checks are EXPECT and not ASSERT,
    // so the chain is restored below even when one of them fails.
    EXPECT_TRUE(FindResource(nullptr, MAKEINTRESOURCE(9), RT_CURSOR));
    EXPECT_FALSE(LoadCursor(nullptr, MAKEINTRESOURCE(9)));
    Dib dib;
    EXPECT_FALSE(dib.LoadResource(UINT(9)));
    EXPECT_FALSE(dib.LoadResource(UINT(9), false, true));
    EXPECT_FALSE(dib.LoadResourceAs24(MAKEINTRESOURCE(9)));
    resources::SetChain(saved);
}

}  // namespace
}  // namespace fw
