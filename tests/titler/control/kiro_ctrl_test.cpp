/*
 * Uses KiroCtrl as a host does: it initialises the control, builds a title in the preview document
 * or hands one in, renders it into packed bitmaps, stores it as a block or as macro text and reads
 * it back. MakeDib makes the bitmaps and DibView finds their pixels, so most checks come down to
 * comparing pixels before and after a step. MenuControl builds on Control by adding two button
 * fields and menu editing. The screen box, the output frame and the active graphic document are
 * global settings, so the fixtures set them up before each test.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/system/registry.h"
#include "support/typed_field.h"
#include "titler/control/control_module.h"
#include "titler/control/control_settings.h"
#include "platform/ui/dialog.h"
#include "titler/control/editor_fixture.h"
#include "titler/control/kiro_ctrl.h"
#include "titler/effects/effect.h"
#include "titler/effects/hardware.h"
#include "titler/effects/sequence.h"
#include "titler/klang/frame.h"
#include "titler/model/button_info.h"
#include "titler/model/button_manager.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look.h"
#include "titler/model/preference.h"
#include "titler/render/pixel.h"
#include "titler/render/renderer.h"

namespace fw::titler {
namespace {

// Passed as the host's window handle by tests that make no window for it.
constexpr std::intptr_t kHostWindow = 0x1234;

std::uint32_t Le32(const std::uint8_t* at) {
    // Puts the value together byte by byte, so neither the alignment of the address nor the byte
    // order of the machine matters.
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

// A packed bottom-up bitmap of the given depth, its colour table grey.
std::vector<std::uint8_t> MakeDib(int width, int height, int bits) {
    const std::size_t colours = bits == 8 ? 256 : 0;
    // Each bitmap row is padded to whole 32-bit words. A width of 722 at 8 bits gives (5776 + 31)
    // / 32 = 181 words, which is 724 bytes.
    const std::size_t stride = ((std::size_t(width) * bits + 31) / 32) * 4;
    // The filling of 0xAB keeps a pixel that Render never wrote from passing for a clear one,
    // whose alpha would be 0.
    std::vector<std::uint8_t> dib(sizeof(BITMAPINFOHEADER) + colours * 4 + stride * height, 0xAB);
    BITMAPINFOHEADER header;
    header.biWidth = width;
    // A positive height means that the bottom row comes first in memory; DibView relies on this.
    header.biHeight = height;
    header.biBitCount = WORD(bits);
    header.biClrUsed = DWORD(colours);
    std::memcpy(dib.data(), &header, sizeof header);
    for (std::size_t i = 0; i < colours; ++i)
        for (int c = 0; c < 3; ++c)
            dib[sizeof header + 4 * i + c] = std::uint8_t(i);
    return dib;
}

// Points into a bitmap that it does not own, so the vector behind it must not be resized while the
// view is in use. It does not read the header: width, height and bits have to be those given to
// MakeDib.
struct DibView {
    std::uint8_t* dib;
    int width, height, bits;
    std::uint8_t* Pixel(int x, int y) {  // y from the top
        const std::size_t colours = bits == 8 ? 256 : 0;
        const std::size_t stride = ((std::size_t(width) * bits + 31) / 32) * 4;
        // The top row is stored last: in a picture of 576 rows, y = 0 lies 575 strides behind the
        // colour table. At 32 bits the pixel's bytes are blue, green, red and alpha, so the tests
        // find alpha at index 3 and red at index 2.
        return dib + sizeof(BITMAPINFOHEADER) + colours * 4 + stride * std::size_t(height - 1 - y) + x * bits / 8;
    }
};

struct Control : ::testing::Test {
    void SetUp() override {
        SetScreenBox(576, 4.0 / 3.0);
        SetOutputFrame(SizeBox{720, 576, 4.0 / 3.0});
        // Turned to 0 for these tests and put back in TearDown to 50, the slice that debug_options
        // carries by default.
        SetRenderIdleSlice(0);
        ASSERT_TRUE(control.Initialize("Framewell 9", kHostWindow, 2, 0));
        // A null block means an empty title. The tests use the same call later to drop the title
        // they have made.
        ASSERT_TRUE(control.SetPrivateData(nullptr, 0));
    }
    void TearDown() override { SetRenderIdleSlice(50); }

    KGEN_DOC& Preview() { return *KiroModule::Get().PreviewDocument(); }

    // The vertical axis points up and has its zero in the middle of the first screen, so top is
    // the larger number. The colour is written as 0xAARRGGBB; 0xFFFF0000 is opaque red.
    FIELD* AddText(const std::string& text, double top, double bottom, std::uint32_t colour = 0xFFFFFFFFu) {
        KPTR<LOOK> look = new LOOK;
        look->InsertDetail(new FACE(new KCOLOR(colour), 10, 0, kExportThis, 0), 0);
        look->Analyse();
        return test::AddTypedField(Preview(), text, look.get(), 100, {-360, top, 360, bottom});
    }
    std::vector<std::uint8_t> Stored() {
        // The block is written by EndCompose, so its size and address are asked for afterwards.
        // The bytes are copied because the address points to memory that belongs to the control.
        EXPECT_TRUE(control.EndCompose());
        LONG size = 0;
        const std::uint8_t* address = nullptr;
        EXPECT_TRUE(control.GetPrivateDataSize(&size));
        EXPECT_TRUE(control.GetPrivateData(&address));
        return address ? std::vector<std::uint8_t>(address, address + size) : std::vector<std::uint8_t>{};
    }

    KiroCtrl control;
};

TEST_F(Control, EndComposeWritesTheBlockHeaderBeforeTheTitleImage) {
    AddText("Hello", 100, -100);
    const auto block = Stored();
    ASSERT_GT(block.size(), 64u);
    // The header is 64 bytes of little-endian words. The total size stands at 0, the start of the
    // image at 24 and its length at 28, so a block of 1000 bytes would hold 1000, 64 and 936
    // there.
    EXPECT_EQ(Le32(&block[0]), block.size());
    EXPECT_EQ(Le32(&block[0]), Le32(&block[28]) + 64);
    EXPECT_EQ(Le32(&block[4]), 64u);
    EXPECT_EQ(Le32(&block[8]), 17u);
    EXPECT_EQ(Le32(&block[24]), 64u);
    for (int i : {12, 16, 20, 32, 40, 48, 56, 60})
        EXPECT_EQ(Le32(&block[std::size_t(i)]), 0u) << i;
    EXPECT_EQ(std::string(block.begin() + 64, block.begin() + 68), "kiro");
    std::string text;
    EXPECT_TRUE(control.GetTextString(&text));
    EXPECT_EQ(text, "Hello");
}

TEST_F(Control, ATitleComesBackFromItsBlockAndFromTheControlsOwnAddress) {
    AddText("Hello", 100, -100);
    const auto block = Stored();
    ASSERT_TRUE(control.SetPrivateData(nullptr, 0));
    std::string text;
    ASSERT_TRUE(control.GetTextString(&text));
    EXPECT_EQ(text, "") << "an empty title answers no text of the previous one";

    // Only the data range is read: the other header fields may say anything.
    auto odd = block;
    // Overwrites the total size and the low byte of the word at 8, but leaves the words at 24 and
    // 28 that say where the image lies, so the title must still be readable.
    odd[0] = odd[1] = odd[2] = odd[3] = 0;
    odd[8] = 5;
    ASSERT_TRUE(control.SetPrivateData(odd.data(), LONG(odd.size())));
    ASSERT_TRUE(control.GetTextString(&text));
    EXPECT_EQ(text, "Hello");

    // The host may hand back the address the control gave it.
    ASSERT_TRUE(control.EndCompose());
    const std::uint8_t* address = nullptr;
    LONG size = 0;
    control.GetPrivateData(&address);
    control.GetPrivateDataSize(&size);
    // The source of this read is the control's own storage. If that were freed or overwritten
    // before the title had been read from it, the text would be lost.
    ASSERT_TRUE(control.SetPrivateData(address, size));
    ASSERT_TRUE(control.GetTextString(&text));
    EXPECT_EQ(text, "Hello");
}

TEST_F(Control, AnUnreadableBlockFailsWithItsMessageAndLeavesAnEmptyTitle) {
    AddText("Hello", 100, -100);
    const auto good = Stored();
    struct Case { const char* what; std::vector<std::uint8_t> block; };
    auto damaged = good;
    // The damage begins behind the four letters that open the image, so the header and the opening
    // mark are intact and just the contents fail to make sense.
    for (std::size_t i = 64 + 4; i < damaged.size(); ++i)
        damaged[i] = std::uint8_t(i * 37);
    auto beyond = good;
    // Setting the two low bytes of the image length to 0xFF raises the length, so the range now
    // reaches past the end of the block.
    beyond[28] = 0xFF;
    beyond[29] = 0xFF;
    const Case cases[] = {{"damaged image", damaged}, {"range beyond the block", beyond},
                          {"shorter than a header", std::vector<std::uint8_t>(good.begin(), good.begin() + 20)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(control.SetPrivateData(c.block.data(), LONG(c.block.size())));
        std::string error;
        ASSERT_TRUE(control.GetErrorString(&error));
        EXPECT_NE(error.find("cannot read this title"), std::string::npos) << error;
        // The document held Hello when the loop began, so a missing text field shows that a failed
        // read also removes the title that was there before.
        EXPECT_EQ(Preview().GetTextField(), nullptr);
    }
}

TEST_F(Control, ContractChecksOfTheSimpleMethods) {
    EXPECT_FALSE(control.SetFileExtension("title", "Titles"));
    EXPECT_TRUE(control.SetFileExtension("ftl", "Titles"));
    EXPECT_FALSE(control.SetAspect(2));
    LONG colour = 0;
    // The custom colours are numbered 0 to 15, as in the common colour dialog, so 16 is the first
    // index to be refused.
    EXPECT_FALSE(control.GetCustomColor(16, &colour));
    EXPECT_TRUE(control.SetCustomColor(0, 0x123456));
    EXPECT_TRUE(control.GetCustomColor(0, &colour));
    EXPECT_EQ(colour, 0x123456);

    // With the data type off nothing is stored until a title is handed in again.
    AddText("Hello", 100, -100);
    const auto block = Stored();
    ASSERT_TRUE(control.SetDataType(1));
    EXPECT_FALSE(control.EndCompose());
    LONG size = 0;
    control.GetPrivateDataSize(&size);
    // The refused EndCompose leaves the earlier block where it was, as its unchanged size shows.
    EXPECT_EQ(size_t(size), block.size());
    ASSERT_TRUE(control.SetPrivateData(block.data(), LONG(block.size())));
    EXPECT_TRUE(control.EndCompose());

    // Modified flag: the old value comes back.
    control.SetModified(0);
    // FALSE is the former state here and not a sign of failure: the flag was 0 and is 1
    // afterwards, as the next line confirms.
    EXPECT_FALSE(control.SetModified(1));
    EXPECT_TRUE(control.IsModified());

    // Before Initialize a control refuses to take a file name but still answers whether its
    // background is hidden.
    KiroCtrl uninitialised;
    EXPECT_FALSE(uninitialised.SetFilename("x"));
    EXPECT_TRUE(uninitialised.IsBackgroundHidden());
}

TEST_F(Control, ItsSettingsLieInTheBranchOfTheHostThatInitialisedIt) {
    EXPECT_EQ("Software\\Talverne Systems\\Framewell 9\\", GetControlSettings().BasePath());
    GetControlSettings().SetButtonPath("/somewhere/Buttons/*.*");
    HKEY key = nullptr;
    // Reads the value back through the registry functions and not through GetControlSettings. This
    // proves that it was written, and that the name given to Initialize is part of the key's path.
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Talverne Systems\\Framewell 9\\TitleKiro", 0, KEY_READ, &key));
    char text[256] = {};
    DWORD size = sizeof text, type = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(key, "Button Path", nullptr, &type, reinterpret_cast<BYTE*>(text), &size));
    RegCloseKey(key);
    EXPECT_STREQ("/somewhere/Buttons/*.*", text);
}

// @res_factor is the screen height divided by 6, so 480 gives 80. The refused 0 must leave the 480
// in force. Changing the height needs no undoing here, since SetUp sets the screen box for each
// test.
TEST_F(Control, TheResolutionFactorIsTheHeightInSixes) {
    k_execute("@resolution = 6");
    KVAL factor = k_execute("@res_factor");
    EXPECT_DOUBLE_EQ(1, k_number(&factor));
    k_execute("@resolution = 480");
    factor = k_execute("@res_factor");
    EXPECT_DOUBLE_EQ(80, k_number(&factor));
    std::string error;
    k_execute_safe("@resolution = 0", error);
    EXPECT_DOUBLE_EQ(480, ScreenHeight()) << "a resolution of 0 is refused";
}

TEST_F(Control, AMacroWhoseStatementsFailAnswersFalseWithTheError) {
    EXPECT_TRUE(control.SetMacro("$macro_x = 1 + 2"));
    EXPECT_FALSE(control.SetMacro("this is ( not k"));
    std::string error;
    // The message of the failed macro stays available after SetMacro has returned, which is how a
    // host learns what was wrong.
    control.GetErrorString(&error);
    EXPECT_FALSE(error.empty());
}

TEST_F(Control, AStillTitleRendersGlyphsOverClearAlphaAndEightBitsTakeTheAlpha) {
    AddText("Hello", 100, -100);
    auto rgba = MakeDib(720, 576, 32);
    auto grey = MakeDib(720, 576, 8);
    ASSERT_TRUE(control.Render(rgba.data(), 0.0f, 0, 0));
    ASSERT_TRUE(control.Render(grey.data(), 0.0f, 0, 0));
    DibView a{rgba.data(), 720, 576, 32}, g{grey.data(), 720, 576, 8};
    int opaque = 0, clear = 0, graded = 0;
    for (int y = 0; y < 576; ++y) {
        for (int x = 0; x < 720; ++x) {
            const std::uint8_t alpha = a.Pixel(x, y)[3];
            // The two pictures come from separate Render calls on the same title, and each 8-bit
            // pixel must equal the alpha of the 32-bit pixel at the same place.
            ASSERT_EQ(*g.Pixel(x, y), alpha) << x << "," << y;
            opaque += alpha == 255;
            clear += alpha == 0;
            graded += alpha > 0 && alpha < 255;
            if (alpha == 255) {
                ASSERT_GT(a.Pixel(x, y)[0], 200) << "white glyphs";
            }
        }
    }
    EXPECT_GT(opaque, 1000);
    EXPECT_GT(graded, 100) << "anti-aliased edges";
    EXPECT_GT(clear, 720 * 576 / 2);
    EXPECT_EQ(*a.Pixel(0, 0), 0) << "outside the text nothing is drawn";
    // MakeDib gave entry 7 of the table the grey 7. Entries take 4 bytes and follow the header
    // directly, hence the offset 4 * 7.
    EXPECT_EQ(grey[sizeof(BITMAPINFOHEADER) + 4 * 7], 7) << "the colour table is left alone";
    LONG type = 0;
    EXPECT_TRUE(control.GetFileType(&type));
    // A still title answers type 1 and exactly one page; the roll further down answers 2 and more
    // than one page.
    EXPECT_EQ(type, 1);
    float pages = 0;
    EXPECT_TRUE(control.GetNumberOfPages(&pages));
    EXPECT_EQ(pages, 1.0f);
}

// The picture passes through two steps: SetBackground keeps it, and StartCompose puts it into the
// preview document as its sub-background. A view rendered from the document shows it, while Render
// and the stored block leave it out.
TEST_F(Control, TheHostsPictureShowsUnderTheEditedTitleAndIsNeitherRenderedNorStored) {
    AddText("Hello", 100, -100);
    auto red = MakeDib(360, 288, 24);
    DibView picture{red.data(), 360, 288, 24};
    for (int y = 0; y < 288; ++y)
        for (int x = 0; x < 360; ++x)
            picture.Pixel(x, y)[0] = 0, picture.Pixel(x, y)[1] = 0, picture.Pixel(x, y)[2] = 255;
    ASSERT_TRUE(control.SetBackground(red.data()));
    EXPECT_EQ(Preview().GetSubBackground(), nullptr) << "it waits for the compose";
    ASSERT_TRUE(control.StartCompose());
    ASSERT_NE(Preview().GetSubBackground(), nullptr);
    // What the editor's view shows: the title over the host's picture.
    const DBOX screen = ScreenUnitBox();
    KPTR<FBUF> shown = RenderToBuffer(&Preview(), screen, RECT{0, 0, 720, 576}, kClientOutput, kRenderFull);
    ASSERT_TRUE(shown);
    // Row 20, column 20 is near the top left corner, far from the word in the middle, so the
    // background must show there undimmed.
    EXPECT_EQ(shown->Row(20)[20], 0xFFFF0000u) << std::hex << shown->Row(20)[20] << ": red where no letter stands";
    // What the host gets drawn: the title alone.
    auto rgba = MakeDib(720, 576, 32);
    ASSERT_TRUE(control.Render(rgba.data(), 0.0f, 0, 0));
    DibView drawn{rgba.data(), 720, 576, 32};
    // In the host's picture the corner is clear, although the document still has its background at
    // this moment.
    EXPECT_EQ(drawn.Pixel(0, 0)[3], 0);
    const auto block = Stored();
    ASSERT_TRUE(control.SetPrivateData(block.data(), LONG(block.size())));
    EXPECT_EQ(Preview().GetSubBackground(), nullptr);
    // Null takes the picture away. A compose follows so that the test sees the document after the
    // step that would otherwise have put the picture back.
    ASSERT_TRUE(control.SetBackground(nullptr));
    ASSERT_TRUE(control.StartCompose());
    EXPECT_EQ(Preview().GetSubBackground(), nullptr);
}

// The editor's highlight of selected letters is a translucent block behind each letter; the host's
// pictures (the player's preview, the clip's thumbnail) show the title as it will be, without them,
// while the title is edited and after it comes back from its block with its letters still selected.
TEST_F(Control, SelectedLettersReachTheHostWithoutTheEditorsHighlightBlocks) {
    AddText("Summer", 100, -100, 0xFFFF0000u);
    auto plain = MakeDib(360, 288, 32);
    ASSERT_TRUE(control.Render(plain.data(), 0.0f, 0, 0));
    // The rows just above and below the letters, where only the blocks reach, and what is drawn there.
    DibView v{plain.data(), 360, 288, 32};
    int top = 288, bottom = -1;
    for (int y = 0; y < 288; ++y)
        for (int x = 0; x < 360; ++x)
            if (v.Pixel(x, y)[3] != 0)
                top = std::min(top, y), bottom = std::max(bottom, y);
    // Keeps the four sampled rows inside the bitmap: top - 3 is at least 2 and bottom + 3 at most
    // 285, with 288 rows in all.
    ASSERT_TRUE(top > 4 && bottom < 283) << top << " " << bottom;
    auto block_pixels = [&](std::vector<std::uint8_t>& dib) {
        DibView picture{dib.data(), 360, 288, 32};
        int drawn = 0;
        for (int y : {top - 3, top - 2, bottom + 2, bottom + 3})
            for (int x = 0; x < 360; ++x)
                drawn += picture.Pixel(x, y)[3] != 0;
        return drawn;
    };
    Preview().SelectAll(1);
    ASSERT_TRUE(Preview().HasSelection());
    // The editor's own view shows the blocks.
    KPTR<FBUF> shown = RenderToBuffer(&Preview(), ScreenUnitBox(), RECT{0, 0, 720, 576}, kClientOutput, kRenderFull);
    ASSERT_TRUE(shown);
    std::vector<std::uint32_t> view_pixels;
    for (int y = 0; y < 576; ++y)
        view_pixels.insert(view_pixels.end(), shown->Row(y), shown->Row(y) + 720);
    // The letters are opaque red, so a partly transparent pixel with hardly any red is taken for a
    // highlight block. This check shows that the selection really is drawn somewhere; without it,
    // finding no blocks in the host's picture would mean little.
    EXPECT_TRUE(std::any_of(view_pixels.begin(), view_pixels.end(),
                            [](std::uint32_t p) { return PixelAlpha(p) > 0 && PixelAlpha(p) < 255 && PixelRed(p) < 64; }))
        << "the selection shows in the editor";

    auto selected = MakeDib(360, 288, 32);
    ASSERT_TRUE(control.Render(selected.data(), 0.0f, 0, 0));
    EXPECT_EQ(block_pixels(selected), 0);
    // Compares the whole bitmaps byte by byte, so a change of the letters themselves would be
    // noticed as well as a block beside them.
    EXPECT_TRUE(selected == plain) << "the host gets the title as it is without the selection";
    EXPECT_TRUE(Preview().HasSelection()) << "the editor keeps its selection";

    const auto stored = Stored();
    ASSERT_TRUE(control.SetPrivateData(stored.data(), LONG(stored.size())));
    auto back = MakeDib(360, 288, 32);
    ASSERT_TRUE(control.Render(back.data(), 0.0f, 0, 0));
    EXPECT_EQ(block_pixels(back), 0);
    EXPECT_TRUE(back == plain) << "read back from its block";
}

// The first row from the top holding a red pixel, -1 when none.
int FirstRedRow(DibView v) {
    // Counts rows from the top, so a smaller answer means higher in the picture. Byte 2 is red and
    // byte 0 blue; asking for little blue keeps white pixels from counting as red.
    for (int y = 0; y < v.height; ++y)
        for (int x = 0; x < v.width; ++x)
            if (v.Pixel(x, y)[2] > 128 && v.Pixel(x, y)[0] < 64)
                return y;
    return -1;
}

// The letters are made to differ in typeface, size, offset, edge and shadow, so that the macro
// text has to carry each of these. The result is checked twice, by pixels and by the properties of
// each letter, because two letters could look alike and still be stored differently.
TEST_F(Control, ATitleOfTextIsRebuiltFromItsMacroTextAndRendersTheSame) {
    FIELD* hello = AddText("Hello", 200, 0, 0xFFFF0000u);
    FIELD* world = AddText("World", -20, -220, 0xFF00FF00u);
    // The second field in another typeface and a look with a shadow.
    KPTR<FONT> serif = new FONT("Times New Roman", 80);
    serif->bold = 1;
    KPTR<LOOK> shadowed = new LOOK;
    shadowed->InsertDetail(new FACE(new KCOLOR(0xFF00FF00u), 10, 0, kExportThis, 0), 0);
    shadowed->InsertDetail(new SHADOW, 1);
    world->SetFont(serif.get());
    for (LETTER* l = world->FirstLetter(); l; l = l->NextLetter()) {
        l->SetFont(static_cast<FONT*>(serif->Duplicate()));
        l->SetLookSilently(shadowed.get());
    }
    // Letters of the first with changes of their own: an edged look, a larger size and an offset.
    KPTR<LOOK> edged = new LOOK;
    edged->InsertDetail(new FACE(new KCOLOR(0xFFFFFF00u), 10, 0, kExportThis, 0), 0);
    edged->InsertDetail(new EDGE, 1);
    LETTER* e = hello->FirstLetter()->NextLetter();
    e->SetLookSilently(edged.get());
    LETTER* l = e->NextLetter();
    KPTR<FONT> larger(static_cast<FONT*>(l->GetFont()->Duplicate()));
    larger->SetSize(140);
    l->SetFont(larger.get());
    larger = nullptr;
    l->tx = 12.5;
    // As the field command leaves them: the transform's origin in the box's centre.
    for (FIELD* field : {hello, world}) {
        const DPOINT centre = field->GetBox().Center();
        field->MoveOrigin(centre.x, centre.y, 0, false);
        // The fonts of single letters were changed after the field had been laid out, so it is
        // laid out anew before the reference picture is taken.
        field->Reformat();
    }

    // What each letter is: its field, code, offset, font and look.
    struct Seen {
        int field;
        std::uint16_t code;
        double tx;
        KPTR<FONT> font;
        KPTR<LOOK> look;
    };
    auto letters = [&] {
        std::vector<Seen> seen;
        int index = 0;
        // The index also counts children that are not fields, so a letter's field number fixes the
        // place of its field among the root's children.
        for (KNODE* node = Preview().GetRoot()->FirstChild(); node; node = node->Next(), ++index)
            if (auto* field = dynamic_cast<FIELD*>(node))
                for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter())
                    seen.push_back({index, letter->Code(), letter->tx, letter->GetFont(), letter->GetLook(false)});
        return seen;
    };
    const std::vector<Seen> made = letters();
    auto before = MakeDib(720, 576, 32);
    ASSERT_TRUE(control.Render(before.data(), 0.0f, 0, 0));
    std::string macro, error;
    // The comma expression first fetches the error text and then yields it. Streamed operands are
    // evaluated only when the assertion fails, so a passing run does not call GetErrorString.
    ASSERT_TRUE(control.GetMacro(&macro)) << (control.GetErrorString(&error), error) << "\n" << macro;
    EXPECT_NE(macro.find("field "), std::string::npos) << macro;
    EXPECT_NE(macro.find("letter H "), std::string::npos) << macro;
    EXPECT_NE(macro.find("look (face"), std::string::npos) << macro;
    EXPECT_NE(macro.find("font \"Times New Roman\""), std::string::npos) << macro;

    // Emptying the document first matters: if SetMacro did nothing, the old title would still be
    // there and every comparison below would pass.
    ASSERT_TRUE(control.SetMacro("clear"));
    ASSERT_FALSE(Preview().GetRoot()->FirstChild());
    ASSERT_TRUE(control.SetMacro(macro)) << (control.GetErrorString(&error), error) << "\n" << macro;
    auto after = MakeDib(720, 576, 32);
    ASSERT_TRUE(control.Render(after.data(), 0.0f, 0, 0));
    int lit = 0, differing = 0;
    // Goes through the bitmap pixel by pixel, 4 bytes at a time, starting right behind the header
    // because 32-bit bitmaps have no colour table. The count of lit pixels keeps two blank
    // pictures from passing as equal.
    for (std::size_t i = sizeof(BITMAPINFOHEADER); i < before.size(); i += 4) {
        lit += before[i + 3] != 0;
        differing += std::memcmp(&before[i], &after[i], 4) != 0;
    }
    EXPECT_GT(lit, 2000);
    EXPECT_EQ(differing, 0) << macro;
    const std::vector<Seen> rebuilt = letters();
    ASSERT_EQ(rebuilt.size(), made.size()) << macro;
    for (std::size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(rebuilt[i].field, made[i].field) << i;
        EXPECT_EQ(rebuilt[i].code, made[i].code) << i;
        EXPECT_EQ(rebuilt[i].tx, made[i].tx) << i;
        // Fonts and looks are compared by content, since the macro has made new objects.
        EXPECT_TRUE(rebuilt[i].font->IsEqual(made[i].font.get())) << i;
        EXPECT_TRUE(rebuilt[i].look->IsEqual(made[i].look.get())) << i;
    }
}

TEST_F(Control, LettersThatTheLanguageQuotesOrNamesComeBackFromTheMacroText) {
    // A blank, a digit, a quote, a letter beyond ASCII, a tab and a row end.
    FIELD* field = AddText("A 1\"\xC3\xA9\tZ\nB", 200, -200);
    std::vector<std::uint16_t> codes;
    for (LETTER* l = field->FirstLetter(); l; l = l->NextLetter())
        codes.push_back(l->Code());
    // Nine codes: A, blank, 1, quote, the accented e, tab, Z, row end and B. The accented e takes
    // two bytes in the UTF-8 string but is one letter.
    ASSERT_EQ(codes.size(), 9u);
    std::string macro, error;
    ASSERT_TRUE(control.GetMacro(&macro));
    EXPECT_NE(macro.find("text_control tab"), std::string::npos) << macro;
    EXPECT_NE(macro.find("newline "), std::string::npos) << macro;
    ASSERT_TRUE(control.SetMacro(macro)) << (control.GetErrorString(&error), error) << "\n" << macro;
    auto* rebuilt = dynamic_cast<FIELD*>(Preview().GetRoot()->FirstChild());
    ASSERT_TRUE(rebuilt);
    std::vector<std::uint16_t> again;
    for (LETTER* l = rebuilt->FirstLetter(); l; l = l->NextLetter())
        again.push_back(l->Code());
    EXPECT_EQ(again, codes) << macro;
}

TEST_F(Control, TheHostListsAndRenamesTheTitlesOwnPicturesAndReadsItsLayers) {
    // The process id keeps runs at the same time apart. The test writes no file into the folder,
    // so listing and renaming pictures here works on names alone.
    const std::string folder = ::testing::TempDir() + "pictures-" + std::to_string(::getpid());
    const std::string sky = folder + "/sky.png", sea = folder + "/sea.png";
    ASSERT_EQ("", testing::Editor::Run("$sky = look (face (texture \"" + sky + "\"))\n"
                                       "rectangle look=$sky\nellipse look=$sky\n"
                                       "rectangle look=(look (face (texture brick.jpg)))"));
    AddText("Hi", 100, -100);
    std::string name;
    ASSERT_TRUE(control.GetTextureName(0, &name));
    EXPECT_EQ(name, sky) << "listed once; the installed brick picture not at all";
    EXPECT_FALSE(control.GetTextureName(1, &name));
    EXPECT_EQ(name, "");

    // Both a new name equal to the old one and an old name that no texture has answer FALSE, and
    // the list of pictures stays as it was.
    EXPECT_FALSE(control.ReplaceTextureName(sky, sky));
    ASSERT_TRUE(control.ReplaceTextureName(sky, sea));
    ASSERT_TRUE(control.GetTextureName(0, &name));
    EXPECT_EQ(name, sea);
    EXPECT_FALSE(control.ReplaceTextureName("/nowhere/else.png", sky)) << "no picture of that name";
    EXPECT_TRUE(control.GetTextureName(0, &name));
    EXPECT_EQ(name, sea);

    LONG count = 0, h = 0, v = 0, wrap = 0, fit = 0;
    ASSERT_TRUE(control.GetNumberOfLayers(&count));
    // The layers are two rectangles, one ellipse and the text field.
    ASSERT_EQ(count, 4);
    LONG field = -1, shape = -1;
    std::string text;
    for (LONG i = 0; i < count; ++i) {
        // The call succeeds for shapes too, with some text other than Hi. The loop can thus find
        // the field without relying on the order of the layers, and shape ends as the last layer
        // that is not the field.
        ASSERT_TRUE(control.GetLayerText(i, &text));
        (text == "Hi" ? field : shape) = i;
    }
    ASSERT_GE(field, 0);
    EXPECT_TRUE(control.GetLayerTextJustifyInfo(shape, &h, &v, &wrap, &fit));
    // A shape answers the values 1, 1, 0 and 1. Index 4 is one past the last of the four layers
    // and makes the call fail.
    EXPECT_EQ((std::vector<LONG>{h, v, wrap, fit}), (std::vector<LONG>{1, 1, 0, 1}));
    EXPECT_FALSE(control.GetLayerTextJustifyInfo(4, &h, &v, &wrap, &fit));
    EXPECT_FALSE(control.SetLayerText(shape, "x")) << "a shape has no text";
    EXPECT_TRUE(control.SetLayerText(field, "Ho"));
    EXPECT_TRUE(control.GetLayerText(field, &text));
    EXPECT_EQ(text, "Ho");
    // Layer -1 puts every text into the user's language and tells whether any changed.
    EXPECT_FALSE(control.SetLayerText(-1, ""));
    // The translator changes only Ho, the text just given to the field. Before it was installed
    // the same call answered FALSE, because no text changed. It is set globally, so it is removed
    // as soon as it has been used.
    SetTextTranslator([](const std::string& text) { return text == "Ho" ? std::string("Hola") : text; });
    EXPECT_TRUE(control.SetLayerText(-1, ""));
    SetTextTranslator(nullptr);
    EXPECT_TRUE(control.GetLayerText(field, &text));
    EXPECT_EQ(text, "Hola");
    LONG type = 0, number = 0, highlight = 0;
    // Unlike the calls above, this one does not fail for an index beyond the layers: it answers
    // TRUE and reports -3, -1 and -1.
    EXPECT_TRUE(control.GetLayerInfo(9, &type, &number, &highlight));
    EXPECT_EQ((std::vector<LONG>{type, number, highlight}), (std::vector<LONG>{-3, -1, -1}));

    ASSERT_TRUE(control.AddImageSearchPath(folder));
    const std::string path = PREFERENCE::Get()->GetPath(1);
    EXPECT_NE(path.find(folder), std::string::npos);
    // Adding the same folder again still answers TRUE, although the path stays the same; only the
    // empty name is refused.
    EXPECT_TRUE(control.AddImageSearchPath(folder));
    EXPECT_EQ(PREFERENCE::Get()->GetPath(1), path) << "a folder on the path is not added again";
    EXPECT_FALSE(control.AddImageSearchPath(""));
}

TEST_F(Control, ARollRendersItsMovementAndItsFieldOrders) {
    constexpr int kH = 576;
    // A red word near the bottom of the first screen, the end of the roll two screens below.
    AddText("ONE", -100, -288, 0xFFFF0000u);
    // The first screen runs from 288 down to -288 and the third from -864 to -1440. This field
    // goes from 188 - 1152 = -964 to 288 - 1728 = -1440 and so closes the third screen.
    AddText("END", 188 - 2 * kH, 288 - 3 * kH);
    Preview().SetRoll(true);
    Preview().SetEffectKind(kEffectRoll);
    LONG type = 0;
    ASSERT_TRUE(control.GetFileType(&type));
    EXPECT_EQ(type, 2);
    float pages = 0;
    ASSERT_TRUE(control.GetNumberOfPages(&pages));
    EXPECT_GT(pages, 1.0f);

    auto quarter = MakeDib(720, kH, 32), half = MakeDib(720, kH, 32);
    // The last two arguments give the place in the roll as a part of a whole, here 25 of 100 and
    // then 50 of 100.
    ASSERT_TRUE(control.Render(quarter.data(), 0.0f, 25, 100));
    ASSERT_TRUE(control.Render(half.data(), 0.0f, 50, 100));
    const int y25 = FirstRedRow({quarter.data(), 720, kH, 32});
    const int y50 = FirstRedRow({half.data(), 720, kH, 32});
    ASSERT_NE(y25, -1);
    ASSERT_NE(y50, -1);
    EXPECT_LT(y50, y25) << "text is higher later in the roll";

    auto first = MakeDib(720, kH, 32), second = MakeDib(720, kH, 32);
    // Both pictures are taken at the same place, 2000 of 4000, so the frame type alone can make
    // them differ.
    control.SetFrameType(1);
    ASSERT_TRUE(control.Render(first.data(), 0.0f, 2000, 4000));
    control.SetFrameType(2);
    ASSERT_TRUE(control.Render(second.data(), 0.0f, 2000, 4000));
    EXPECT_NE(first, second) << "the two field orders differ";
}

TEST_F(Control, ARollKeepsItsEffectFromFrameToFrameAndANewTitleIsDrawnAfresh) {
    constexpr int kH = 576;
    auto make_roll = [&](std::uint32_t colour) {
        AddText("ONE", -100, -288, colour);
        AddText("END", 188 - 2 * kH, 288 - 3 * kH);
        Preview().SetRoll(true);
        Preview().SetEffectKind(kEffectRoll);
    };
    make_roll(0xFFFF0000u);
    auto dib = MakeDib(720, kH, 32);
    ASSERT_TRUE(control.Render(dib.data(), 0.0f, 24, 100));
    ASSERT_TRUE(control.GetEffectDoc());
    EFFECT* kept = control.GetEffectDoc()->CurrentEffect();
    ASSERT_TRUE(kept);
    ASSERT_TRUE(control.Render(dib.data(), 0.0f, 25, 100));
    // The effect object has the same address after the second frame, so it was not built again for
    // it. A host asks for one frame after another, and the movement has to carry on between the
    // calls.
    EXPECT_EQ(kept, control.GetEffectDoc()->CurrentEffect()) << "the next frame goes on with the same roll";
    EXPECT_NE(FirstRedRow({dib.data(), 720, kH, 32}), -1);

    // Another title in the same document: its white words, not the red ones drawn before.
    ASSERT_TRUE(control.SetPrivateData(nullptr, 0));
    make_roll(0xFFFFFFFFu);
    auto next = MakeDib(720, kH, 32);
    ASSERT_TRUE(control.Render(next.data(), 0.0f, 25, 100));
    // White pixels have high blue, so FirstRedRow passes over them; any row it found would come
    // from the former title.
    EXPECT_EQ(FirstRedRow({next.data(), 720, kH, 32}), -1);
    EXPECT_NE(next, dib);
}

TEST_F(Control, ARollReadBackFromItsBlockRendersAsBefore) {
    constexpr int kH = 576;
    AddText("ONE", 188, 0, 0xFFFF0000u);
    AddText("TWO", 188 - kH, -kH, 0xFFFF0000u);
    AddText("END", 188 - 2 * kH, 288 - 3 * kH, 0xFFFF0000u);
    Preview().SetRoll(true);
    Preview().SetEffectKind(kEffectRoll);
    const auto block = Stored();
    std::vector<std::vector<std::uint8_t>> before;
    // The last part, 100 of 100, covers the very end of the roll, where END has to be on the
    // screen.
    for (LONG part : {30L, 50L, 100L}) {
        before.push_back(MakeDib(720, kH, 32));
        ASSERT_TRUE(control.Render(before.back().data(), 0.0f, part, 100));
    }
    // As the host has it after loading the title file: the letters are read back, not laid out.
    ASSERT_TRUE(control.SetPrivateData(nullptr, 0));
    ASSERT_TRUE(control.SetPrivateData(block.data(), LONG(block.size())));
    int i = 0;
    for (LONG part : {30L, 50L, 100L}) {
        SCOPED_TRACE(part);
        auto after = MakeDib(720, kH, 32);
        ASSERT_TRUE(control.Render(after.data(), 0.0f, part, 100));
        EXPECT_NE(FirstRedRow({after.data(), 720, kH, 32}), -1);
        EXPECT_TRUE(after == before[std::size_t(i++)]);
    }
}

TEST_F(Control, RenderingFromAWorkerWhileTheUiThreadIsBusyNeitherHangsNorFails) {
    AddText("Hello", 100, -100);
    std::atomic<bool> done{false};
    BOOL result = FALSE;
    std::thread worker([&] {
        auto dib = MakeDib(360, 288, 32);
        result = control.Render(dib.data(), 0.0f, 0, 0);
        done = true;
    });
    // The UI thread handles no messages while it waits here, so a Render that sent one to it and
    // waited for the answer would never finish. The join also orders the write of result before
    // the read below, which is why a plain BOOL is enough.
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_TRUE(result);
}

TEST(ControlModule, TheEditorIsSharedByCountAndAFailedSetUpFailsInitialize) {
    SetScreenBox(576, 4.0 / 3.0);
    // The count is global, so this test needs every control of earlier tests to be gone.
    ASSERT_EQ(KiroModule::Get().Users(), 0);
    {
        KiroCtrl first;
        {
            KiroCtrl second;
            // Neither control has been initialised yet: a control counts as a user from its
            // construction and not from Initialize.
            EXPECT_EQ(KiroModule::Get().Users(), 2);
            EXPECT_TRUE(second.Initialize("Framewell 9", kHostWindow, 2, 0));
        }
        EXPECT_TRUE(KiroModule::Get().IsSetUp()) << "the other control still uses the editor";
        ASSERT_TRUE(first.Initialize("Framewell 9", kHostWindow, 2, 0));
        EXPECT_TRUE(first.SetPrivateData(nullptr, 0));
    }
    EXPECT_FALSE(KiroModule::Get().IsSetUp());

    // Asked for while the editor is not set up, as just checked, so the next Initialize has to run
    // the set-up and meets the failure.
    KiroModule::Get().FailNextSetUpForTesting("no fonts");
    KiroCtrl broken;
    EXPECT_FALSE(broken.Initialize("Framewell 9", kHostWindow, 2, 0));
    EXPECT_FALSE(broken.IsInitialized());
    EXPECT_FALSE(KiroModule::Get().IsSetUp());
    // The failed set-up leaves no half-made editor behind, although broken still exists and counts
    // as a user.
    EXPECT_EQ(KiroModule::Get().PreviewDocument(), nullptr);
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

// Two buttons side by side at the same height: number 0 is the left one, with a box highlight, and
// number 1 the right one, with an alpha highlight. Both are in use on the menu before a test
// begins.
struct MenuControl : Control {
    FIELD* AddButton(const std::string& text, double left, double right, std::int32_t highlight) {
        FIELD* field = AddText(text, 100, -100);
        // AddText has given the field its wide box. It is narrowed to the button's own range here,
        // and the text is laid out again at the end to fit.
        field->SetFbox(KPTR<FBOX>(new FBOX(left, 100, right, -100)).get());
        field->SetButtonInfo(new BUTTON_INFO(kButtonOrdinary, highlight));
        field->Reformat();
        return field;
    }
    void SetUp() override {
        Control::SetUp();
        SetActiveGraphicDoc(&Preview());
        left = AddButton("One", -340, -40, kHighlightBox);
        right = AddButton("Two", 40, 340, kHighlightAlpha);
        // The fields were changed directly and not through the control, so the document is marked
        // as modified before menu editing is enabled.
        Preview().SetModifiedFlag();
        ASSERT_TRUE(control.EnableMenuEditing());
        ASSERT_TRUE(control.SetButtonInUse(0, 1));
        ASSERT_TRUE(control.SetButtonInUse(1, 1));
    }
    void TearDown() override {
        // The pointer to the preview document is cleared while the control still exists, so it
        // does not outlive its document.
        SetActiveGraphicDoc(nullptr);
        Control::TearDown();
    }
    RECT Highlight(LONG button) {
        // The four numbers work both ways: going in they give the frame the caller has in mind,
        // here 720 x 576, and coming out they hold the button's rectangle in that frame.
        LONG l = 0, t = 0, r = 720, b = 576;
        EXPECT_TRUE(control.GetHighlightRect(button, &l, &t, &r, &b));
        return RECT{l, t, r, b};
    }
    FIELD* left = nullptr;
    FIELD* right = nullptr;
};

TEST_F(MenuControl, ButtonsAreCountedMeasuredAndNavigated) {
    LONG count = 0;
    ASSERT_TRUE(control.GetNumberOfButtons(&count));
    EXPECT_EQ(2, count);
    const RECT one = Highlight(0), two = Highlight(1);
    EXPECT_LT(one.left, one.right);
    EXPECT_LT(one.top, one.bottom);
    EXPECT_LT(one.right, two.left) << "the left button is measured left of the right one";
    EXPECT_GT(one.left, 0);
    // A smaller frame is served from the same measuring, scaled.
    LONG l = 0, t = 0, r = 360, b = 288;
    ASSERT_TRUE(control.GetHighlightRect(0, &l, &t, &r, &b));
    // Half the frame size must give half the numbers, rounded down as integer division does.
    EXPECT_EQ(one.left / 2, l);
    EXPECT_EQ(one.bottom / 2, b);
    LONG nl = 0, nu = 0, nr = 0, nd = 0;
    ASSERT_TRUE(control.GetButtonNeighbors(0, &nl, &nu, &nr, &nd));
    // Nothing lies to the left of button 0 or above it, and in those directions it names itself.
    // To the right it names button 1.
    EXPECT_EQ(0, nl);
    EXPECT_EQ(1, nr);
    EXPECT_EQ(0, nu);
    std::string text;
    ASSERT_TRUE(control.GetButtonText(1, &text));
    EXPECT_EQ("Two", text);

    KiroCtrl plain;
    ASSERT_TRUE(plain.Initialize("Framewell 9", kHostWindow, 2, 0));
    // This control uses the same editor as the fixture's, so menu editing is enabled for one
    // control and not for the editor as a whole.
    EXPECT_FALSE(plain.GetNumberOfButtons(&count)) << "only with menu editing enabled";
}

TEST_F(MenuControl, AButtonRendersAloneAndAPlainButtonHasNoMask) {
    const RECT two = Highlight(1);
    auto picture = MakeDib(720, 576, 32);
    ASSERT_TRUE(control.RenderButton(0, picture.data(), 0.0f));
    DibView v{picture.data(), 720, 576, 32};
    int inside_two = 0, shown = 0;
    for (int y = 0; y < 576; ++y)
        for (int x = 0; x < 720; ++x) {
            const int a = v.Pixel(x, y)[3];
            shown += a > 0;
            // Counts what was drawn within the other button's rectangle. The total above 500 shows
            // that button 0 itself was drawn, so the zero there does not come from an empty
            // picture.
            if (x >= two.left && x < two.right && y >= two.top && y < two.bottom)
                inside_two += a > 0;
        }
    EXPECT_GT(shown, 500);
    EXPECT_EQ(0, inside_two);

    auto mask = MakeDib(720, 576, 8);
    ASSERT_TRUE(control.RenderMask(0, mask.data(), 0.0f));
    DibView m{mask.data(), 720, 576, 8};
    int masked = 0;
    for (int y = 0; y < 576; ++y)
        for (int x = 0; x < 720; ++x)
            masked += *m.Pixel(x, y) != 0;
    EXPECT_EQ(0, masked) << "a plain button has no thumbnail area";
    EXPECT_EQ(200, mask[sizeof(BITMAPINFOHEADER) + 4 * 200 + 1]) << "the mask's colour table is a grey ramp";
}

// A menu chosen by number: the page shows each button's number where its text has "#", and a
// single "#" where it has "##", as the button drawn alone does.
TEST_F(MenuControl, APageShowsTheButtonsNumbersInPlaceOfTheirNumberSigns) {
    auto page = [&](const char* one, const char* two) {
        EXPECT_TRUE(control.SetButtonText(0, one));
        EXPECT_TRUE(control.SetButtonText(1, two));
        // Comes after the texts, since choosing the page is what settles the button numbers that
        // Render then draws.
        EXPECT_TRUE(control.SetPage(0));
        auto picture = MakeDib(720, 576, 32);
        EXPECT_TRUE(control.Render(picture.data(), 0.0f, 0, 0));
        return picture;
    };
    const auto numbered = page("#: One", "##: Two");
    const auto written = page("1: One", "##: Two");
    const auto other = page("2: One", "##: Two");
    EXPECT_TRUE(numbered == written) << "the number signs became the buttons' numbers";
    EXPECT_FALSE(other == written) << "the pictures show the texts";
}

TEST_F(MenuControl, AShownPageKeepsItsButtonsWhereTheTitlePutsThem) {
    const RECT one = Highlight(0), two = Highlight(1);
    ASSERT_TRUE(control.SetPage(0));
    // Measured afresh (another frame size), after the page has settled its button numbers.
    LONG l = 0, t = 0, r = 722, b = 578;
    ASSERT_TRUE(control.GetHighlightRect(0, &l, &t, &r, &b));
    // The frame is 2 pixels larger each way than the one measured before, so scaling moves an edge
    // by 2 pixels at most.
    EXPECT_NEAR(one.left, l, 2);
    EXPECT_NEAR(one.right, r, 2);
    EXPECT_NEAR(one.top, t, 2);
    EXPECT_NEAR(one.bottom, b, 2);
    l = 0, t = 0, r = 722, b = 578;
    ASSERT_TRUE(control.GetHighlightRect(1, &l, &t, &r, &b));
    EXPECT_NEAR(two.left, l, 2);
    EXPECT_NEAR(two.right, r, 2);
}

TEST_F(MenuControl, HighlightsAreFourLevelPicturesInTheHighlightColours) {
    // The colours are given in percent, with the opacity last: 60 percent of 255 is the alpha of
    // 153 expected below.
    k_execute("set_button_select (rgb 100. 0. 0. 60.)");
    k_execute("set_button_active (rgb 0. 100. 0. 100.)");
    LONG select = 0, active = 0;
    ASSERT_TRUE(control.GetHighlightColor(0, &select, &active));
    // The answer has red in its lowest byte and green in the next, the order of a Windows
    // COLORREF, with the alpha in the highest byte.
    EXPECT_EQ(0x000000FF, select & 0x00FFFFFF);
    EXPECT_EQ(0x0000FF00, active & 0x00FFFFFF);
    // Converted to unsigned before the shift: 153 is above 127, so the LONG is negative, and a
    // signed shift would bring in copies of the sign bit.
    const int a = int(std::uint32_t(select) >> 24);
    EXPECT_EQ(153, a);
    for (LONG button : {0, 1}) {
        auto picture = MakeDib(720, 576, 8);
        ASSERT_TRUE(control.RenderHighlight(button, picture.data(), 0.0f, 0));
        DibView v{picture.data(), 720, 576, 8};
        int levels[256] = {};
        for (int y = 0; y < 576; ++y)
            for (int x = 0; x < 720; ++x)
                ++levels[*v.Pixel(x, y)];
        // Only the values 0 to 3 may occur in the pixels. The entries from 4 up hold the active
        // colour, so a host can change a button's state without another picture.
        for (int i = 4; i < 256; ++i)
            ASSERT_EQ(0, levels[i]) << i;
        EXPECT_GT(levels[0], 720 * 500);
        EXPECT_GT(levels[2], 0) << button;
        const std::uint8_t* table = picture.data() + sizeof(BITMAPINFOHEADER);
        EXPECT_EQ(0xFF, table[4 * 3 + 2]) << "entry 3 is the select colour's red";
        // Entries 1 and 2 carry a third and two thirds of the alpha of 153, which are 51 and 102.
        // The colour table has 4 bytes per entry: blue, green, red and here the alpha.
        EXPECT_EQ(a / 3, table[4 * 1 + 3]);
        EXPECT_EQ(2 * a / 3, table[4 * 2 + 3]);
        EXPECT_EQ(0xFF, table[4 * 7 + 1]) << "entry 7 is the active colour's green";
        if (button == 0) {
            // The box outline: bars of 6 rows at the top of the highlight rectangle.
            const RECT one = Highlight(0);
            const int mid = (one.left + one.right) / 2;
            // Row top + 5 is the sixth and last row of the upper bar, so this also checks that the
            // bar is not thinner.
            EXPECT_EQ(2, *v.Pixel(mid, one.top + 5));
            EXPECT_EQ(2, *v.Pixel(one.left + 4, (one.top + one.bottom) / 2));
        }
    }
}

TEST_F(Control, AThumbnailFramesMaskCoversItsInside) {
    SetActiveGraphicDoc(&Preview());
    // A frame: an edge around a hidden face.
    ASSERT_EQ("", testing::Editor::Run("rectangle box=(fbox top=150. bottom=-150. left=-200. right=200.) "
                                       "look=(look (face hide=1) (edge (rgb 100. 0. 0.) size=12.))"));
    LAYER* frame = Preview().GetFirstLayer();
    ASSERT_TRUE(frame);
    frame->SetButtonInfo(new BUTTON_INFO(kButtonThumbnail, kHighlightBox));
    ASSERT_TRUE(control.EnableMenuEditing());
    ASSERT_TRUE(control.SetButtonInUse(0, 1));
    LONG enabled = 0;
    ASSERT_TRUE(control.GetThumbnailEnabled(0, &enabled));
    ASSERT_EQ(1, enabled);

    auto mask = MakeDib(720, 576, 8);
    ASSERT_TRUE(control.RenderMask(0, mask.data(), 0.0f));
    DibView m{mask.data(), 720, 576, 8};
    // The middle of the picture lies well inside the box, where the hidden face draws nothing; the
    // mask must not depend on what is visible.
    EXPECT_EQ(255, *m.Pixel(360, 288)) << "the inside of the frame belongs to the mask";
    EXPECT_EQ(0, *m.Pixel(20, 20));
    EXPECT_EQ(0, *m.Pixel(700, 560));

    // The thumbnail's place covers the frame's inside and stays within the frame.
    LONG l = 0, t = 0, r = 720, b = 576;
    ASSERT_TRUE(control.GetHighlightRect(0, &l, &t, &r, &b));
    const RECT outer{l, t, r, b};
    // The numbers have to be set again, because the previous call replaced the frame size with the
    // button's rectangle.
    l = 0, t = 0, r = 720, b = 576;
    ASSERT_TRUE(control.GetThumbnailRect(0, &l, &t, &r, &b));
    EXPECT_GE(l, outer.left);
    EXPECT_LE(r, outer.right);
    EXPECT_GE(t, outer.top);
    EXPECT_LE(b, outer.bottom);
    EXPECT_TRUE(l < 360 && 360 < r && t < 288 && 288 < b);
    SetActiveGraphicDoc(nullptr);
}

// A host's picture of one colour, opaque.
std::vector<std::uint8_t> SolidPicture(int width, int height, std::uint8_t red, std::uint8_t green,
                                       std::uint8_t blue) {
    auto dib = MakeDib(width, height, 32);
    DibView v{dib.data(), width, height, 32};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = v.Pixel(x, y);
            // The parameters come in the order red, green, blue, but the bytes of a bitmap start
            // with blue.
            p[0] = blue, p[1] = green, p[2] = red, p[3] = 255;
        }
    return dib;
}

TEST_F(Control, AThumbnailButtonShowsTheHostsPictureInsideItsFrameAndNeverStoresIt) {
    SetActiveGraphicDoc(&Preview());
    // Two frames: a brick face inside a red edge; both share one look.
    ASSERT_EQ("", testing::Editor::Run(
                      "$frame = look (face (texture brick.jpg)) (edge (rgb 100. 0. 0.) size=12.)\n"
                      "rectangle box=(fbox top=100. bottom=-100. left=-320. right=-40.) look=$frame\n"
                      "rectangle box=(fbox top=100. bottom=-100. left=40. right=320.) look=$frame"));
    for (LAYER* layer = Preview().GetFirstLayer(); layer; layer = FindNextLayer(layer, false))
        layer->SetButtonInfo(new BUTTON_INFO(kButtonThumbnail, kHighlightBox));
    Preview().SetModifiedFlag();
    ASSERT_TRUE(control.EnableMenuEditing());
    ASSERT_TRUE(control.SetButtonInUse(0, 1));
    ASSERT_TRUE(control.SetButtonInUse(1, 1));
    // Two plain colours make exact comparisons possible. They also tell the buttons apart: both
    // frames share one look, so a picture put into that shared look would turn up in both.
    const auto green = SolidPicture(64, 48, 0, 200, 0), blue = SolidPicture(64, 48, 0, 0, 200);
    ASSERT_TRUE(control.SetButtonThumbnail(0, green.data(), 0.0f));
    ASSERT_TRUE(control.SetButtonThumbnail(1, blue.data(), 0.0f));
    // The pictures are handed in before the page is chosen. The test keeps this order when it
    // takes one back further down.
    ASSERT_TRUE(control.SetPage(0));

    const auto colour_at = [](std::vector<std::uint8_t>& picture, int x, int y) {
        // Gives the colour as red, green, blue and alpha, turned round from the order in memory.
        const std::uint8_t* p = DibView{picture.data(), 720, 576, 32}.Pixel(x, y);
        return std::array<int, 4>{p[2], p[1], p[0], p[3]};
    };
    using Colour = std::array<int, 4>;
    const Colour shown_green{0, 200, 0, 255}, shown_blue{0, 0, 200, 255};
    auto whole = MakeDib(720, 576, 32);
    ASSERT_TRUE(control.Render(whole.data(), 0.0f, 0, 0));
    // Columns 220 and 500 lie inside the left and the right frame, and row 288 runs through the
    // middle of both.
    EXPECT_EQ(shown_green, colour_at(whole, 220, 288)) << "the menu picture shows the first scene's picture";
    EXPECT_EQ(shown_blue, colour_at(whole, 500, 288));
    int first = 0;
    // Walks right along the middle row to the first drawn pixel, the outer border of the left
    // frame. The limit of 220 ends the search inside the frame if nothing is found. The colour is
    // then taken two pixels further in, past the blended border.
    while (first < 220 && colour_at(whole, first, 288)[3] == 0)
        ++first;
    const Colour edge = colour_at(whole, first + 2, 288);
    EXPECT_GT(edge[0], 200) << "the frame stays around the picture at " << first;
    EXPECT_LT(edge[1], 50);

    auto alone = MakeDib(720, 576, 32);
    ASSERT_TRUE(control.RenderButton(1, alone.data(), 0.0f));
    EXPECT_EQ(shown_blue, colour_at(alone, 500, 288));
    EXPECT_EQ(0, colour_at(alone, 220, 288)[3]);

    // The place measured for the picture is the frame's, whatever picture it shows.
    LONG l = 0, t = 0, r = 720, b = 576;
    ASSERT_TRUE(control.GetThumbnailRect(0, &l, &t, &r, &b));
    EXPECT_TRUE(l < 220 && 220 < r && t < 288 && 288 < b) << l << " " << t << " " << r << " " << b;
    auto mask = MakeDib(720, 576, 8);
    ASSERT_TRUE(control.RenderMask(0, mask.data(), 0.0f));
    DibView m{mask.data(), 720, 576, 8};
    EXPECT_EQ(255, *m.Pixel(220, 288));

    // A picture taken back shows the template's own texture again.
    ASSERT_TRUE(control.SetButtonThumbnail(1, nullptr, 0.0f));
    ASSERT_TRUE(control.SetPage(0));
    auto without = MakeDib(720, 576, 32);
    ASSERT_TRUE(control.Render(without.data(), 0.0f, 0, 0));
    // Only the second picture was taken back, so the first button must still show its green.
    EXPECT_EQ(shown_green, colour_at(without, 220, 288));
    const Colour brick = colour_at(without, 500, 288);
    EXPECT_NE(shown_blue, brick);
    EXPECT_EQ(255, brick[3]);

    // The stored title holds the template's texture, not the host's picture.
    const std::vector<std::uint8_t> stored = Stored();
    ASSERT_FALSE(stored.empty());
    ASSERT_TRUE(control.SetPrivateData(stored.data(), LONG(stored.size())));
    SetActiveGraphicDoc(&Preview());
    ASSERT_TRUE(control.EnableMenuEditing());
    auto reloaded = MakeDib(720, 576, 32);
    ASSERT_TRUE(control.Render(reloaded.data(), 0.0f, 0, 0));
    const Colour own = colour_at(reloaded, 220, 288);
    // The colour of the texture at this point is not known to the test; being opaque and not the
    // host's green is what shows that the texture came back.
    EXPECT_NE(shown_green, own);
    EXPECT_EQ(255, own[3]);
    SetActiveGraphicDoc(nullptr);
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

using ControlWindow = testing::Editor;

TEST_F(ControlWindow, TheAboutBoxNamesTheControlAndClosesWithOk) {
    std::string caption, line;
    // The box keeps control until it is closed, so what should happen inside it is laid down
    // beforehand: one step reads the caption and goes through the child windows for the version
    // line, and the next presses OK. Both strings are filled through references and checked once
    // AboutBox has returned.
    fw::test::Script({[&] {
                          HWND box = ::GetActiveWindow();
                          CWnd* about = CWnd::FromHandle(box);
                          ASSERT_TRUE(about);
                          caption = about->GetWindowText();
                          for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
                              if (CWnd::FromHandle(child)->GetWindowText().rfind("Kiro Control", 0) == 0)
                                  line = CWnd::FromHandle(child)->GetWindowText();
                      },
                      [&] { ::SendMessage(::GetActiveWindow(), WM_COMMAND, IDOK, 0); }});
    control->AboutBox();
    EXPECT_EQ("About Kiro Control", caption);
    EXPECT_EQ("Kiro Control, Version 1.0", line);
}

}  // namespace
}  // namespace fw::titler
