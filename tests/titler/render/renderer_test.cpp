/*
 * Renders small documents into pixel buffers and checks the pixels: letters, backgrounds, dirty
 * boxes, see-through overlaps, edges and shadows, and page pictures stored in a title file. Most
 * tests fill the fixture's document and call RenderToBuffer. Those about dirty boxes and stored
 * pictures drive a KGEN_RENDERER themselves: they give it a dirty area, run it to completion and
 * read its target. Screen box, output frame, style document and idle slice are global, so they are
 * set before anything is drawn.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "glyph_fixtures.h"
#include "support/typed_field.h"
#include "titler/model/geometry/kcolor.h"
#include "platform/system/file.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/texture.h"
#include "titler/render/fbuf.h"
#include "titler/render/pixarr.h"
#include "titler/model/style_doc.h"
#include "titler/model/ramp.h"
#include "titler/model/shader.h"
#include "titler/render/pixel.h"
#include "titler/render/renderer.h"

namespace fw::titler {
namespace {

using namespace fw::titler::testing;

constexpr RECT kFrame{0, 0, 720, 576};

// The colour is packed as alpha, red, green, blue from the high byte down, so 0xFFFF0000 is opaque
// red. Analyse comes after the detail is in.
KPTR<LOOK> ColourLook(std::uint32_t packed) {
    KPTR<LOOK> look = new LOOK;
    look->InsertDetail(new FACE(new KCOLOR(packed), 10, 0, kExportThis, 0), 0);
    look->Analyse();
    return look;
}

// An idle slice of 0 makes a render finish in one call; TearDown puts 50 back for the tests that
// follow.
struct Renderer : ::testing::Test {
    void SetUp() override {
        SetScreenBox(576, 4.0 / 3.0);
        SetOutputFrame(SizeBox{720, 576, 4.0 / 3.0});
        // The letters take their font's look: no style is current.
        SetStyleDoc(nullptr);
        SetRenderIdleSlice(0);
        document.OnNewDocument();
    }
    void TearDown() override { SetRenderIdleSlice(50); }

    // The look is on the font before the field takes it, and Reformat comes after the text, box
    // and place in the graphic are set. The pointer returned serves tests that reach into the
    // letters.
    FIELD* AddText(const std::string& text, std::uint32_t colour, double size = 120) {
        auto* field = new FIELD;
        KPTR<FONT> font = new FONT("Arial", size);
        font->look = ColourLook(colour);
        field->SetFont(font.get());
        field->SetFbox(KPTR<FBOX>(new FBOX(-300, 150, 300, -150)).get());
        document.GetRoot()->Attach(field, kAttachLastChild);
        field->FillFromText(text);
        field->Reformat();
        return field;
    }
    DBOX Screen() const {
        const ScreenBox& s = GetScreenBox();
        return DBOX{s.left, s.top, s.right, s.bottom};
    }
    KPTR<FBUF> Render(int mode = kRenderFull) { return RenderToBuffer(&document, Screen(), kFrame, 2, mode); }

    KGEN_DOC document;
};

// Flattens the buffer row by row, so that whole pictures can be counted and hashed.
std::vector<std::uint32_t> Pixels(const FBUF& buffer) {
    std::vector<std::uint32_t> all;
    for (int y = 0; y < buffer.Height(); ++y)
        all.insert(all.end(), buffer.Row(y), buffer.Row(y) + buffer.Width());
    return all;
}

TEST_F(Renderer, DrawsLettersFromTheirGlyphsOverAClearBackground) {
    AddText("HI", 0xFFFF0000u);
    KPTR<FBUF> out = Render();
    ASSERT_EQ(out->Width(), 720);
    const auto px = Pixels(*out);
    // Counts exact matches, so edge pixels that are partly covered do not add to either number.
    // The frame has 720 * 576 = 414720 pixels, most of which must stay clear.
    const auto red = std::count(px.begin(), px.end(), 0xFFFF0000u);
    const auto clear = std::count(px.begin(), px.end(), 0u);
    EXPECT_GT(red, 1000) << "solid letter interiors";
    EXPECT_GT(clear, 300000) << "the background mode leaves the frame clear";
    // Graded edges: partly covered red pixels exist.
    EXPECT_TRUE(std::any_of(px.begin(), px.end(), [](std::uint32_t p) {
        return PixelAlpha(p) > 0 && PixelAlpha(p) < 255 && PixelGreen(p) == 0;
    }));
    // Nothing is drawn at the frame's corners; the letters sit around the middle.
    EXPECT_EQ(out->Row(0)[0], 0u);
    EXPECT_EQ(out->Row(575)[719], 0u);
}

TEST_F(Renderer, BackgroundModesAndKinds) {
    AddText("H", 0xFFFF0000u);
    document.SetBackgroundShader(KPTR<KCOLOR>(new KCOLOR(0xFF0000FFu)).get(), 0);
    KPTR<FBUF> full = Render(kRenderFull);
    EXPECT_EQ(full->Row(0)[0], 0xFF0000FFu);
    const auto px = Pixels(*full);
    EXPECT_GT(std::count(px.begin(), px.end(), 0xFFFF0000u), 0);

    // Each pixel has to be blue, so a single letter pixel would fail the count.
    KPTR<FBUF> back = Render(kRenderBackground);
    const auto bpx = Pixels(*back);
    EXPECT_EQ(std::count(bpx.begin(), bpx.end(), 0xFF0000FFu), 720 * 576) << "background only";

    KPTR<FBUF> fore = Render(kRenderForeground);
    EXPECT_EQ(fore->Row(0)[0], 0u) << "the background colour, clear";
    const auto fpx = Pixels(*fore);
    EXPECT_GT(std::count(fpx.begin(), fpx.end(), 0xFFFF0000u), 0);
}

TEST_F(Renderer, AGradientBackgroundSpreadsItsCornersOverTheFrame) {
    KPTR<KCOLOR> red = new KCOLOR(kSpaceRgb, 100, 0, 0, 100), blue = new KCOLOR(kSpaceRgb, 0, 0, 100, 100);
    // The first two colours are the top corners and the next two the bottom ones, as the rows
    // checked below show.
    KPTR<RAMP> ramp = new RAMP(red.get(), red.get(), blue.get(), blue.get(), 100, 100, 100, false, 0, 0, 2, 2,
                               nullptr, kGroupLetter);
    document.SetBackgroundShader(ramp.get(), 0);
    KPTR<FBUF> out = Render(kRenderBackground);
    const std::uint32_t top = out->Row(2)[360], bottom = out->Row(573)[360];
    EXPECT_GT(PixelRed(top), 240u) << std::hex << top;
    EXPECT_LT(PixelBlue(top), 16u) << std::hex << top;
    EXPECT_GT(PixelBlue(bottom), 240u) << std::hex << bottom;
    EXPECT_LT(PixelRed(bottom), 16u) << std::hex << bottom;
    // Row 288 is halfway down, where red and blue mix about equally. Column 10 shows that the mix
    // reaches close to the side.
    const std::uint32_t middle = out->Row(288)[10];
    EXPECT_GE(PixelAlpha(middle), 250u) << "opaque";
    EXPECT_LT(PixelGreen(middle), 16u) << "a gradient is not drawn as the unknown kind's green";
    EXPECT_GT(PixelRed(middle), 80u);
    EXPECT_GT(PixelBlue(middle), 80u);
}

TEST_F(Renderer, AnEmptyDirtyRectangleChangesNothing) {
    AddText("H", 0xFFFF0000u);
    KPTR<FBUF> target = new FBUF(720, 576);
    // The filler is not a colour the document draws, so pixels that keep it were not touched.
    target->Fill(0x12345678u);
    const MAT4 view = MatrixBoxToRect(Screen(), RECT{0, 0, 720, 576});
    KPTR<KGEN_RENDERER> renderer = new KGEN_RENDERER(&document, target.get(), kFrame, view, kFrame, 2, 0);
    renderer->Start();
    EXPECT_EQ(renderer->RunSteps(), 0) << "a slice of 0 renders to the end in one call";
    EXPECT_EQ(renderer->State(), 0);
    const auto px = Pixels(*target);
    EXPECT_EQ(std::count(px.begin(), px.end(), 0x12345678u), 720 * 576);

    // A dirty box renders that box only.
    renderer->AddDirtyBox(RECT{0, 0, 720, 300});
    renderer->RenderToCompletion(false);
    EXPECT_EQ(target->Row(0)[0], 0u);
    EXPECT_EQ(target->Row(575)[0], 0x12345678u);
}

TEST_F(Renderer, OverlappingLettersOfOneDetailBlendOnce) {
    // Two "O"s drawn on top of each other, half a letter apart, at alpha 128.
    FIELD* field = AddText("OO", 0x807F0000u);
    LETTER* second = field->FirstLetter()->NextLetter();
    // Moved by hand after Reformat, which had set the letters side by side; another Reformat would
    // lay them out anew.
    second->layout_x = field->FirstLetter()->layout_x + 30;
    KPTR<FBUF> out = Render();
    const auto px = Pixels(*out);
    // Looks for the highest alpha in the picture. Blending both letters one over the other would
    // give about 128 + 128 * 127 / 255 = 192 where they overlap, while painting them as one shape
    // stays at 128. The lower bound shows that something was drawn.
    std::uint32_t top = 0;
    for (std::uint32_t p : px)
        top = std::max(top, PixelAlpha(p));
    EXPECT_GE(top, 120u);
    EXPECT_LE(top, 128u) << "the overlap is not darker than one letter";

    // The same overlap in an opaque colour is composited letter by letter: still full red.
    field->FirstLetter()->GetFont()->look = ColourLook(0xFFFF0000u);
    second->GetFont()->look = field->FirstLetter()->GetFont()->look;
    // Both letters drop the glyph made for the old look, so that the next render uses the opaque
    // colour.
    field->FirstLetter()->SetGlyph(nullptr);
    second->SetGlyph(nullptr);
    KPTR<FBUF> opaque = Render();
    const auto opx = Pixels(*opaque);
    EXPECT_GT(std::count(opx.begin(), opx.end(), 0xFFFF0000u), 1000);
}

TEST(RenderItems, SortByDepthThenAlphaThenSequence) {
    RENDER_ITEM deep, shallow, faint, late;
    deep.depth = 2000, shallow.depth = 1010;
    // Doubles near 1010 lie about 1e-13 apart, so adding 1e-17 changes nothing. The depths are
    // equal and alpha decides: 0x10 sorts before 0xFF.
    faint.depth = 1010 + 1e-17, faint.colour = 0x10000000u;
    shallow.colour = 0xFF000000u;
    // A copy of shallow in depth and colour, which leaves the sequence alone to decide between the
    // two.
    late = shallow, late.sequence = 7;
    std::vector<RENDER_ITEM> items{shallow, late, faint, deep};
    std::sort(items.begin(), items.end(), RenderItemBefore);
    EXPECT_EQ(items[0].depth, 2000) << "the back first";
    EXPECT_EQ(items[1].colour, 0x10000000u) << "equal depths: the fainter first";
    EXPECT_EQ(items[2].sequence, 7) << "then the later one";
}

// Edges of every kind and shape and both shadows, over letters of several spans a row: the
// pixels stay exactly those these looks have always drawn.
TEST_F(Renderer, EdgesAndShadowsDrawTheirKnownPixels) {
    struct Case {
        std::uint8_t edge_type, edge_shape, shadow_type;
        std::uint64_t hash;
    };
    // The cases cover edge types 1 to 4, with type 2 in both shapes, and shadow types 1 and 2. Any
    // change of drawing that alters a pixel is expected to change the hash.
    const Case cases[] = {
        {1, 1, 1, 2854998022919762178u}, {2, 1, 2, 7768849572890358018u}, {3, 2, 1, 4493175935110164738u},
        {4, 2, 2, 7428052513742598402u}, {2, 2, 1, 5558366537608540418u},
    };
    for (const Case& c : cases) {
        // A new document for each case keeps the text of the previous one out of the picture.
        KGEN_DOC doc;
        doc.OnNewDocument();
        KPTR<LOOK> look = new LOOK;
        look->InsertDetail(new FACE(new KCOLOR(0xFFFFFFFFu), 10, 0, kExportThis, 0), 0);
        auto* edge = new EDGE;
        edge->size = 8;
        edge->type = c.edge_type;
        edge->shape = c.edge_shape;
        edge->shader = new KCOLOR(0xFF000000u);
        look->InsertDetail(edge, 1);
        auto* shadow = new SHADOW;
        shadow->distance = 10;
        shadow->blur = 20;
        shadow->type = c.shadow_type;
        shadow->shader = new KCOLOR(0x80000000u);
        look->InsertDetail(shadow, 2);
        look->Analyse();
        test::AddTypedField(doc, "Mow 8&%", look.get(), 90, {-340, 150, 340, -150});
        KPTR<FBUF> out = RenderToBuffer(&doc, Screen(), kFrame, 2, kRenderFull);
        // Mixes in one whole pixel at a time, by exclusive or and then a multiplication, so the
        // order of the pixels counts as well as their values. Unsigned overflow wraps by
        // definition and is part of the hash.
        std::uint64_t hash = 1469598103934665603u;
        for (const std::uint32_t p : Pixels(*out))
            hash = (hash ^ p) * 1099511628211u;
        EXPECT_EQ(hash, c.hash) << "edge " << int(c.edge_type) << " shape " << int(c.edge_shape) << " shadow "
                                << int(c.shadow_type);
    }
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

// A title file of another writer: the body, then the page's rendered picture, which the header's
// directory points at.
class StoredPagePicture : public ::testing::Test {
protected:
    void SetUp() override {
        // The page picture is the page's only while it has the frame's size.
        SetScreenBox(576, 4.0 / 3.0);
        SetOutputFrame(SizeBox{720, 576, 4.0 / 3.0});
        path = ::testing::TempDir() + "stored-page.kx";
        KGEN_DOC writer;
        writer.OnNewDocument();
        // The document's own background is blue and the stored picture is 0xFF204060, so one pixel
        // tells which of the two was shown.
        writer.SetBackgroundShader(new KCOLOR(0xFF0000FFu), 0);
        FBUF page(kFrame.right, kFrame.bottom);
        page.Fill(0xFF204060);
        KPTR<PIXARR> picture = PIXARR::FromFbuf(page, nullptr, nullptr);
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        ar.m_pDocument = &writer;
        // The document is written first and the picture straight after it in the same archive.
        // Close then flushes the archive into the file before the file object ends.
        writer.Serialize(ar);
        picture->Serialize(ar);
        ar.Close();
    }
    void TearDown() override { std::remove(path.c_str()); }

    // Loads the title by hand: old contents go first, then the body is read. The path and the
    // cleared modified flag come last, and both matter, since a title without its path or with
    // changes is rendered and does not show its stored picture.
    void Open(KGEN_DOC& document) {
        CFile file(path, CFile::modeRead);
        CArchive ar(&file, CArchive::load);
        ar.m_pDocument = &document;
        document.DeleteContents();
        document.Serialize(ar);
        ar.Close();
        document.SetPathName(path, FALSE);
        document.SetModifiedFlag(FALSE);
    }
    // Renders the whole page with no target given, so the renderer supplies its own buffer, and
    // returns the pixel in the middle of the frame. Passing false for pictures makes the renderer
    // ignore stored page pictures.
    std::uint32_t Centre(KGEN_DOC& document, bool pictures = true) {
        const ScreenBox& s = GetScreenBox();
        const DBOX world{s.left, s.top, s.right, s.bottom};
        KPTR<KGEN_RENDERER> renderer = new KGEN_RENDERER(&document, nullptr, kFrame,
                                                         MatrixBoxToRect(world, kFrame), kFrame, 2, kRenderFull);
        renderer->no_page_pictures = !pictures;
        renderer->AddDirtyWorldBox(world);
        renderer->RenderToCompletion(false);
        return renderer->Target()->Row(288)[360];
    }

    std::string path;
};

TEST_F(StoredPagePicture, AnOpenedTitleShowsItsStoredPagePictureUntilItChanges) {
    KGEN_DOC document;
    Open(document);
    // A zero entry would mean that the file points at no picture, and the checks below would have
    // nothing to show.
    ASSERT_NE(document.directory[0], 0u);
    EXPECT_EQ(Centre(document), 0xFF204060u) << "the stored picture stands for the page";
    EXPECT_EQ(Centre(document, false), 0xFF0000FFu) << "with page pictures off the page is rendered";
    document.SetModifiedFlag(TRUE);
    EXPECT_EQ(Centre(document), 0xFF0000FFu) << "a changed title is rendered";
}

TEST_F(StoredPagePicture, APictureBackgroundOfATitleIsNotTakenForItsPage) {
    KGEN_DOC document;
    Open(document);
    document.SetBackgroundShader(new TEXTURE, 0);
    // Clears the flag again after the background is set, so that the texture background is what
    // keeps the stored picture away and not a change to the title.
    document.SetModifiedFlag(FALSE);
    EXPECT_NE(Centre(document), 0xFF204060u);
    KGEN_DOC unnamed;
    Open(unnamed);
    // The title is unchanged and was read from the same file, so the empty path is the one thing
    // that differs from the first test.
    unnamed.SetPathName("", FALSE);
    EXPECT_EQ(Centre(unnamed), 0xFF0000FFu) << "without its file the page is rendered";
}

}  // namespace
}  // namespace fw::titler
