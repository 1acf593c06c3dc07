/*
 * Checks how title nodes behave when they are built, measured, edited and selected: fields, the
 * letters inside them, and the looks and fonts they carry. Most tests start from a fixture that
 * sets a screen 576 units high and opens a new document; a test then attaches nodes to the
 * document's root, fills a field from text and walks its letters through FirstLetter and
 * NextLetter. Plain helpers such as the grain and fit functions are checked without a document.
 * Some tests install process-wide state, namely the style, presets, active document, message
 * services or language code, and reset it before they end, because the next test sees the same
 * globals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kerror.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/presets_doc.h"
#include "titler/model/style_doc.h"
#include "titler/model/tablist.h"

namespace fw::titler {
namespace {

// Gives a test a fresh document on a 4:3 screen 576 units high, so the widths and heights expected
// below are written as multiples of 576. Nodes are made with new, handed to the tree through
// Attach and not deleted by the tests; AddField returns a plain pointer to a field that is already
// the last child of the root.
struct Nodes : ::testing::Test {
    void SetUp() override {
        SetScreenBox(576, 4.0 / 3.0);
        document.OnNewDocument();
    }
    FIELD* AddField() {
        auto* field = new FIELD;
        document.GetRoot()->Attach(field, kAttachLastChild);
        return field;
    }
    KGEN_DOC document;
};

// The grain is the number of steps per unit. With grain 1 the value rounds to a whole number and
// no fraction is left: -2.3 gives -2 and 2.5 gives 3. With grain 64 the remainder is kept in
// 64ths: 0.3 * 64 = 19.2, so the fraction is 19 / 64. A grain of 0 gives the same result as 64
// here.
TEST(NodeGeometry, SnapsTranslationsToTheGrain) {
    struct Case { double value; int grain; std::int32_t whole; double fraction; };
    for (const Case& c : {Case{-2.3, 1, -2, 0}, Case{-2.6, 1, -3, 0}, Case{0.3, 64, 0, 19.0 / 64}, Case{2.5, 1, 3, 0},
                          Case{0.3, 0, 0, 19.0 / 64}}) {
        SCOPED_TRACE(c.value);
        // Both outputs start at 99, a value that no case expects, so a result of zero counts only
        // if the function really wrote it.
        std::int32_t whole = 99;
        double fraction = 99;
        SnapToGrain(c.value, c.grain, &whole, &fraction);
        EXPECT_EQ(c.whole, whole);
        EXPECT_DOUBLE_EQ(c.fraction, fraction);
    }
}

// The ratio a / b drives the result. For 1 / 2, mode 0 scales x alone by 0.5, mode 1 scales both
// axes by 0.5, and modes 2 and 3 leave both at 1. For 2 / 1, mode 1 stays at 1 while mode 2 grows
// both to 2, so mode 1 only shrinks and mode 2 only enlarges.
TEST(NodeGeometry, FitScaleByMode) {
    struct Case { double a, b; int mode; double sx, sy; };
    for (const Case& c : {Case{1, 2, 1, 0.5, 0.5}, Case{2, 1, 1, 1, 1}, Case{2, 1, 2, 2, 2}, Case{1, 2, 2, 1, 1},
                          Case{1, 2, 3, 1, 1}, Case{1, 2, 0, 0.5, 1}}) {
        double sx = 0, sy = 0;
        FitScale(c.a, c.b, c.mode, &sx, &sy);
        EXPECT_EQ(c.sx, sx) << c.mode;
        EXPECT_EQ(c.sy, sy) << c.mode;
    }
}

TEST_F(Nodes, RotatedNodesKeepSixtyFourthsOfAPixel) {
    auto* node = new DNODE;
    document.GetRoot()->Attach(node, kAttachLastChild);
    MAT4 view = MAT4::Translation(100.3, 50.3, 0);
    std::int32_t x = 0, y = 0;
    // Without a rotation the translation of 100.3 is split so that the whole pixel, 100, goes to
    // PixelOrigin and the matrix keeps exactly 0; the 0.3 is dropped.
    MAT4 placed = node->GetRenderMatrix(nullptr, view, 0);
    node->PixelOrigin(&x, &y);
    EXPECT_EQ(100, x);
    EXPECT_EQ(0.0, placed.m[3][0]);
    // Turning the node switches the snapping from whole pixels to 64ths, so the matrix now keeps
    // 19 / 64, about 0.297, of the 0.3. The first two arguments are kNoValue because only the
    // third angle is given.
    node->Rotate(kNoValue, kNoValue, 30, false);
    placed = node->GetRenderMatrix(nullptr, view, 0);
    EXPECT_DOUBLE_EQ(19.0 / 64, placed.m[3][0]);
}

TEST_F(Nodes, NodeWithoutTransformHasIdentityAndAUnitBox) {
    auto* node = new DNODE;
    document.GetRoot()->Attach(node, kAttachLastChild);
    EXPECT_EQ(MAT4::Identity(), node->GetLocalMatrix());
    // The box is given as left, top, right, bottom. The unit box is the same box divided by its
    // height: 30 wide and 10 high becomes 3 wide and 1 high.
    node->SetFbox(new FBOX(0, 10, 30, 0));
    DBOX unit;
    node->GetUnitBox(&unit);
    EXPECT_EQ((DBOX{0, 1, 3, 0}), unit);
}

// Box sizes are held between 0.002 and 2 times the screen height, here 1.152 and 1152. A width of
// 0 and a negative height both end at the lower limit, and a width of 5760 ends at the upper one.
TEST_F(Nodes, BoxWidthAndHeightAreClamped) {
    FIELD* field = AddField();
    field->SetBoxWidth(0);
    EXPECT_DOUBLE_EQ(0.002 * 576, field->GetBox().Width());
    field->SetBoxWidth(10 * 576);
    EXPECT_DOUBLE_EQ(2 * 576, field->GetBox().Width());
    field->SetBoxHeight(-5);
    EXPECT_DOUBLE_EQ(0.002 * 576, field->GetBox().Height());
}

// A scale of zero can't be undone by a later scale, since nothing multiplied by any factor stays
// nothing. Each way of scaling therefore has to leave a small positive size: ScaleBox in the box,
// Scale in the transform, and a letter's Scale in its font.
TEST_F(Nodes, ScalingToNothingKeepsASliverThatScalesBack) {
    FIELD* field = AddField();
    field->ScaleBox(0, 1, 1, 1, false);
    EXPECT_GT(field->GetBox().Width(), 0);
    EXPECT_TRUE(std::isfinite(field->GetBox().left));
    field->Scale(0, 1, 1, 1, false);
    // A matrix that scales an axis by exactly zero has no inverse, so a successful Inverse shows
    // that the transform kept a sliver.
    MAT4 inverse;
    EXPECT_TRUE(field->GetTform(false)->Matrix().Inverse(&inverse));
    auto* letter = new LETTER('A', new FONT("Arial", 40), nullptr, 0, 0);
    field->Attach(letter, kAttachLastChild);
    // The letter's font width is a proportion of x to y. With both factors zero that would be 0 /
    // 0, which is why the width is checked for being finite and not just the size for being
    // positive.
    letter->Scale(1, 0, 0, 1, false);
    EXPECT_GT(letter->GetFont()->size, 0);
    EXPECT_TRUE(std::isfinite(letter->GetFont()->width));
}

TEST_F(Nodes, PinnedCornerStaysPut) {
    FIELD* field = AddField();
    field->SetFbox(new FBOX(-50, 40, 50, -40));
    // Doubling a box of -50 to 50 by -40 to 40 about the origin gives -100 to 100 by -80 to 80.
    // Holding the south-west corner then takes a shift of 50 right and 40 up, so left and bottom
    // return to -50 and -40 and the right edge lands on 150.
    field->ScaleBoxKeepingCorner(2, 1, 1, 1, true, kCornerSw);
    // The box is read through the field's transform, because the box alone doesn't tell where the
    // field ends up.
    const DBOX box = field->GetBox().Transform(field->GetTform(true)->Matrix());
    EXPECT_NEAR(-50, box.left, 1e-9);
    EXPECT_NEAR(-40, box.bottom, 1e-9);
    EXPECT_NEAR(150, box.right, 1e-9);
}

TEST_F(Nodes, LettersSizeSlantAndPinThroughTheirFont) {
    FIELD* field = AddField();
    auto* letter = new LETTER('A', new FONT("Arial", 40), nullptr, 0, 0);
    auto* tab = new LETTER(9, new FONT("Arial", 40), nullptr, 0, 0);
    field->Attach(letter, kAttachLastChild);
    field->Attach(tab, kAttachLastChild);
    // The first factor multiplies the three after it, so x grows by 1.5 * 1 and y by 1.5 * 2 = 3.
    // The font size follows y, 40 * 3 = 120, and the width follows x relative to y, 1.5 / 3, or 50
    // percent.
    letter->ScaleBox(1.5, 1, 2, 1, true);
    EXPECT_DOUBLE_EQ(120, letter->GetFont()->size);
    EXPECT_DOUBLE_EQ(50, letter->GetFont()->width);
    letter->MoveBox(10, 10, 0, true);
    letter->SetBoxWidth(5);
    letter->SetBoxHeight(5);
    // The first of the six skew values is the one that reaches the font's slant. Keeping a corner
    // during a skew doesn't give the letter a transform, as the null check below shows.
    const double kxy[6] = {12, 0, 0, 0, 0, 0};
    letter->SkewKeepingCorner(kxy, kCornerNe, true);
    EXPECT_DOUBLE_EQ(12, letter->GetFont()->skew);
    EXPECT_EQ(nullptr, letter->GetFbox(false)) << "box edits leave a letter without a box";
    EXPECT_EQ(nullptr, letter->GetTform(false));
    // Keeping the top of a letter that doubles moves it down by its old capital height.
    const double cap = letter->GetFont()->GetCapSize();
    // The old capital height has to be read before this call, which doubles the font. The capital
    // then reaches 2 * cap above the baseline instead of cap, so holding its top moves the letter
    // by -cap in y; x needs no shift for a western corner.
    letter->ScaleBoxKeepingCorner(2, 1, 1, 1, true, kCornerNw);
    EXPECT_DOUBLE_EQ(240, letter->GetFont()->size);
    ASSERT_NE(nullptr, letter->GetTform(false));
    EXPECT_NEAR(-cap, letter->GetTform(false)->Param(kTy), 1e-9);
    EXPECT_DOUBLE_EQ(0, letter->GetTform(false)->Param(kTx));
    // A tab, code 9, has no glyph to shape: neither scaling nor skewing touches its font, which
    // keeps size 40 and slant 0.
    tab->ScaleBoxKeepingCorner(2, 1, 1, 1, true, kCornerNe);
    tab->Skew(kxy, true);
    EXPECT_DOUBLE_EQ(40, tab->GetFont()->size);
    EXPECT_DOUBLE_EQ(0, tab->GetFont()->skew);
}

TEST_F(Nodes, SelectionCountsOnceAndNeverMarksModified) {
    FIELD* field = AddField();
    auto* letter = new LETTER('A', new FONT("Arial", 40), new LOOK, 0, 0);
    field->Attach(letter, kAttachLastChild);
    // Attaching nodes may count as a change, so the flag is cleared here; from this point only the
    // selection calls could set it again.
    document.SetModified(false);
    // The root can't be selected: the call leaves both its own state and the document's count as
    // they were.
    document.GetRoot()->SetSelected(true);
    EXPECT_FALSE(document.GetRoot()->IsSelected());
    EXPECT_EQ(0, document.selection_count);
    letter->SetSelected(true);
    letter->SetSelected(true);
    EXPECT_EQ(1, document.selection_count);
    // GetLook(true) on a selected letter gives a different look from its own, with one detail in
    // it although the letter's LOOK was made empty. GetLook(false) still gives the letter's own
    // look.
    EXPECT_NE(letter->GetLook(true), letter->GetLook(false));
    EXPECT_EQ(1, letter->GetLook(true)->GetDetailCount());
    letter->SetSelected(false);
    EXPECT_EQ(0, document.selection_count);
    // Deselecting a letter that isn't selected returns 0 and leaves the count alone, so the count
    // can't fall below zero.
    EXPECT_EQ(0, letter->SetSelected(false));
    EXPECT_EQ(0, document.selection_count);
    EXPECT_FALSE(document.IsModified());
    EXPECT_EQ(std::string::npos, document.GetTitle().find('*'));
}

TEST_F(Nodes, DetachingTheCurrentNodeMakesItsNextSiblingCurrent) {
    FIELD* first = AddField();
    FIELD* second = AddField();
    document.SetCurrentNode(first);
    first->Detach();
    EXPECT_EQ(second, document.CurrentNode());
}

// Only codes 9, 10 and 32 get flags among these cases. The codes 13 and 4 are control characters
// in ASCII too, yet they carry none, so kLetterControl must not be read as "below 32".
TEST(Letters, FlagsFollowTheCode) {
    struct Case { std::uint16_t code; std::uint32_t flags; };
    for (const Case& c : {Case{9, kLetterBlank | kLetterSpacer | kLetterControl},
                          Case{10, kLetterBlank | kLetterNewline | kLetterControl}, Case{32, kLetterBlank},
                          Case{13, 0}, Case{4, 0}, Case{'A', 0}}) {
        KPTR<LETTER> letter(new LETTER(c.code, nullptr, nullptr, 0.0000005, 0));
        // Only the low eight flag bits are compared; higher bits may be set without failing the
        // test.
        EXPECT_EQ(c.flags, letter->LetterFlags() & 0xFF) << c.code;
        // The letter was made with an x offset of 0.0000005. Offsets that small are stored as
        // exactly 0, hence the exact comparison.
        EXPECT_EQ(0.0, letter->tx);
    }
}

// Mode 2 makes capitals, mode 1 small letters, and mode 0 a capital at the start of each word.
// Windows-1252 decides what has a partner: U+00FF pairs with U+0178, far away in Unicode, while
// the Greek omega isn't in that code page and stays. U+00D7 and U+00F7 lie 0x20 apart like a
// letter pair but are signs, so they must stay as well.
TEST_F(Nodes, CaseChangesGoThroughTheCodePage) {
    struct Case { int mode; std::u16string before, after; };
    for (const Case& c : {Case{2, u"a\u00E9\u00FF\u0153\u03C9\u00DF\u00F7", u"A\u00C9\u0178\u0152\u03C9\u00DF\u00F7"},
                          Case{1, u"A\u00C9\u0178\u0160\u03A9\u00D7", u"a\u00E9\u00FF\u0161\u03A9\u00D7"},
                          Case{0, u"ab \u00E9t\u00E9", u"Ab \u00C9t\u00E9"}}) {
        FIELD* field = AddField();
        for (char16_t code : c.before)
            field->Attach(new LETTER(code, new FONT("Arial", 40), nullptr, 0, 0), kAttachLastChild);
        std::u16string after;
        for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter()) {
            letter->ChangeCase(c.mode);
            after += char16_t(letter->Code());
        }
        EXPECT_EQ(c.after, after) << "mode " << c.mode;
    }
}

TEST_F(Nodes, FieldTextForms) {
    FIELD* field = AddField();
    // A newline ends its row and doesn't open another, so this text has two rows, 0 and 1. Asking
    // for row 2 gives an empty string.
    field->FillFromText(std::string("AB\nCD") + '\n');
    EXPECT_EQ(2, field->CountRows());
    EXPECT_EQ("CD", field->GetRowText(1));
    EXPECT_EQ("", field->GetRowText(2));
    // The host text keeps the tab and leaves out the newline at the end. The plain text two steps
    // below folds a run of blanks into one.
    field->FillFromText(std::string("A\tB") + '\n');
    EXPECT_EQ("A\tB", field->GetHostText());
    field->FillFromText(std::string("A   B") + '\n');
    EXPECT_EQ("A B", field->GetPlainText());
    EXPECT_EQ(2, field->CountWords());
    // The five digits after the escape are a decimal character code: 66 is B.
    field->FillFromText(std::string("A\x1bU00066"));
    EXPECT_EQ("AB", field->GetPlainText());
}

TEST_F(Nodes, NewNodesTakeTheStylesLookAndLettersItsFont) {
    STYLE_DOC style;
    // The style has to be in place before the nodes below are built, because constructors pick up
    // its look and font at that moment.
    SetStyleDoc(&style);
    style.OnNewDocument();
    KPTR<LOOK> style_look(style.LookSlot());
    KPTR<FONT> style_font(style.FontSlot());
    KPTR<DNODE> node(new DNODE);
    KPTR<LETTER> typed(new LETTER('A', nullptr, nullptr, 0, 0));
    // A letter made without arguments stays bare even while a style is set, unlike the one made
    // from a code with null font and look, which takes both from the style.
    KPTR<LETTER> read_in(new LETTER);
    KPTR<LOOK> own(new LOOK);
    KPTR<LETTER> styled(new LETTER('B', nullptr, own.get(), 0, 0));
    k_register_builtins();
    InstallGeometryHandlers();
    InstallModelCommands();
    // The field command adds its field to the active graphic document, which is how the test finds
    // it again as the root's last child.
    SetActiveGraphicDoc(&document);
    k_execute("field");
    SetActiveGraphicDoc(nullptr);
    auto* field = dynamic_cast<FIELD*>(document.GetRoot()->LastChild());
    // The style is a local object. It is taken out of the global before the first ASSERT, since an
    // ASSERT leaves the test at once and would otherwise leave the global pointing at a destroyed
    // style.
    SetStyleDoc(nullptr);
    ASSERT_TRUE(style_look && style_font);
    EXPECT_EQ(style_look.get(), node->GetLook(false)) << "the style's look is shared";
    EXPECT_EQ(style_look.get(), typed->GetLook(false));
    EXPECT_EQ(style_font.get(), typed->GetFont());
    EXPECT_EQ(nullptr, read_in->GetLook(false));
    EXPECT_EQ(nullptr, read_in->GetFont());
    EXPECT_EQ(own.get(), styled->GetLook(false));
    ASSERT_TRUE(field);
    ASSERT_NE(nullptr, field->GetFont());
    // The field's font is compared by content and not by address, whereas the typed letter above
    // holds the style's very font.
    EXPECT_TRUE(field->GetFont()->IsEqual(style_font.get())) << field->GetFont()->typeface;
    EXPECT_EQ(nullptr, KPTR<DNODE>(new DNODE)->GetLook(false)) << "without a style nodes start bare";
}

TEST_F(Nodes, EscapesPickPresetFontsAndLooksForTheLettersAfter) {
    PRESETS_DOC presets;
    SetPresetsDoc(&presets);
    KPTR<FONT> made_font(new FONT("Preset Face", 40));
    KPTR<LOOK> made_look(new LOOK);
    // Slots 2 and 3 are filled and slot 0 is not, so the text can name presets that exist and one
    // that doesn't. The pointers compared later are those that GetFont and GetLook return for
    // these slots.
    presets.SetFont(2, made_font.get());
    presets.SetLook(3, made_look.get());
    KPTR<FONT> font(presets.GetFont(2));
    KPTR<LOOK> look(presets.GetLook(3));
    FIELD* field = AddField();
    // F2 sets the font from b on, and L3 the look from d on. The S0 escape names an empty preset:
    // it is consumed but changes nothing. X isn't a known escape, so the escape character and the
    // X stay as two letters, which makes eight in all. The literal is split after the first \x1b
    // because F, 2, b and c are hex digits and would otherwise join that escape.
    field->FillFromText("a\x1b" "F2bc\x1b" "L3d\x1b" "S0e\x1bXf");
    SetPresetsDoc(nullptr);
    std::vector<LETTER*> letters;
    for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter())
        letters.push_back(letter);
    ASSERT_EQ(8u, letters.size());
    const std::u16string codes{u'a', u'b', u'c', u'd', u'e', 27, u'X', u'f'};
    for (std::size_t i = 0; i < letters.size(); ++i)
        EXPECT_EQ(codes[i], letters[i]->Code()) << i;
    EXPECT_NE(font.get(), letters[0]->GetFont());
    for (std::size_t i = 1; i < letters.size(); ++i)
        EXPECT_EQ(font.get(), letters[i]->GetFont()) << "the preset font stays in effect, " << i;
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NE(look.get(), letters[i]->GetLook(false)) << i;
    for (std::size_t i = 3; i < letters.size(); ++i)
        EXPECT_EQ(look.get(), letters[i]->GetLook(false)) << "preset 0 is missing and keeps the look, " << i;
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

// Puts the look on the node and returns the box that the node covers with it. The nodes measured
// here have a box of 1 by 1, so the result reads directly as fractions of the node's size.
DBOX ExtentOf(DNODE* node, LOOK* look, bool all_directions = false) {
    node->SetLookSilently(look);
    LookExtent extent;
    return extent.Compute(node, false, nullptr, all_directions, false);
}

// The face covers 0 to 1. The edge of size 10 adds 0.1 on each side of what the shadow takes over,
// -0.1 to 1.1, and the shadow moves that by 0.5 to the right, giving 0.4 to 1.6. Together with the
// face the left edge stays at 0, the right one is 1.6 and the top 1.1.
TEST_F(Nodes, LookExtentsFollowTheDetailChain) {
    auto* node = new DNODE;
    document.GetRoot()->Attach(node, kAttachLastChild);
    node->SetFbox(new FBOX(0, 1, 1, 0));

    // A hidden edge grows what the shadow imports but adds nothing itself.
    auto* look = new LOOK;
    look->InsertDetail(new FACE, 0);
    auto* edge = new EDGE;
    edge->size = 10;
    edge->hide = 1;
    look->InsertDetail(edge, 1);
    auto* shadow = new SHADOW;
    shadow->direction = 90;  // straight right
    shadow->distance = 50;
    look->InsertDetail(shadow, 2);
    const DBOX box = ExtentOf(node, look);
    EXPECT_NEAR(0, box.left, 1e-12);
    EXPECT_NEAR(1.6, box.right, 1e-12);
    EXPECT_NEAR(1.1, box.top, 1e-12);

    // Zero sizes count as hidden.
    EDGE zero_edge;
    zero_edge.size = 0;
    SHADOW zero_shadow;
    zero_shadow.distance = 0;
    EXPECT_TRUE(zero_edge.IsHidden());
    EXPECT_TRUE(zero_shadow.IsHidden());
}

TEST_F(Nodes, UnderlineAndFramePolygons) {
    DNODE node;
    UNDERLINE underline;
    const DetailPolygon line = underline.BuildPolygon(node);
    ASSERT_EQ(5u, line.points.size());
    // Polygon coordinates are whole numbers with 2048 steps to the unit. The line runs 0.04 past
    // the unit width: 1.04 * 2048 = 2129.92, which the cast cuts to 2129.
    EXPECT_EQ(std::int32_t((1 + 0.04) * 2048), line.points[1].x);
    EXPECT_EQ(6, line.points[0].kind);
    EXPECT_EQ(3, line.points[4].kind);
    underline.shape = 2;
    EXPECT_EQ(9u, underline.BuildPolygon(node).points.size());

    FRAME frame;
    frame.width = -10;
    frame.descender = 0;
    frame.height = 100;
    const DetailPolygon box = frame.BuildPolygon(node);
    // A height of 100 spans one whole unit centred on zero, so these points lie at 1024 and -1024.
    EXPECT_EQ(box.points[0].y, std::int32_t(0.5 * 2048));
    EXPECT_EQ(box.points[2].y, std::int32_t(-0.5 * 2048));
}

// Stops are numbered from 1. A number past the last stop gives position 0 with the kind of the
// side where writing starts: left by default, right for direction 2. That direction also counts
// from the other end, so stop 1 is the last one added, at 30.
TEST_F(Nodes, TabStopsCountFromTheWritingDirection) {
    FIELD* field = AddField();
    KPTR<TABLIST> tabs(new TABLIST);
    tabs->AddStop(kTabKindLeft, 10);
    tabs->AddStop(kTabKindCenter, 20);
    tabs->AddStop(kTabKindDecimal, 30);
    field->SetTablist(tabs.get());
    using Stop = std::pair<std::uint8_t, double>;
    EXPECT_EQ(3, field->GetTabCount());
    EXPECT_EQ(Stop(kTabKindLeft, 10), field->GetTabStop(0)) << "below 1 counts as 1";
    EXPECT_EQ(Stop(kTabKindDecimal, 30), field->GetTabStop(3));
    EXPECT_EQ(Stop(kTabKindLeft, 0), field->GetTabStop(5));
    field->direction = 2;
    EXPECT_EQ(Stop(kTabKindDecimal, 30), field->GetTabStop(1));
    EXPECT_EQ(Stop(kTabKindRight, 0), field->GetTabStop(5));
}

// SetText carries the old first letter's style over to the new text but lets the language override
// the typeface: PL gives the CE face, JP gives System in bold, and DE leaves the typeface alone.
TEST_F(Nodes, SetTextTakesTheLanguagesTypeface) {
    FIELD* field = AddField();
    field->FillFromText("ab");
    field->FirstLetter()->SetFont(new FONT("Liberation Sans", 40));
    for (const auto& [language, typeface, bold] :
         {std::tuple{"PL", "Arial CE", 0}, std::tuple{"JP", "System", 1}, std::tuple{"DE", "Liberation Sans", 0}}) {
        SCOPED_TRACE(language);
        SetLanguageCode(language);
        field->SetText("xy");
        EXPECT_EQ("xy", field->GetPlainText());
        EXPECT_EQ(typeface, field->FirstLetter()->GetFont()->typeface);
        EXPECT_EQ(bold, field->FirstLetter()->GetFont()->bold);
        // Both letters get the starting font back, so the typeface chosen for one language doesn't
        // pass into the next round.
        field->FirstLetter()->SetFont(new FONT("Liberation Sans", 40));
        field->FirstLetter()->NextLetter()->SetFont(new FONT("Liberation Sans", 40));
    }
    // The language code outlives the test, so it is set back for the tests that run after this
    // one.
    SetLanguageCode("US");
}

TEST_F(Nodes, SharedLetterStyles) {
    FIELD* field = AddField();
    field->SetFont(new FONT("Arial", 40));
    field->FillFromText("abc");
    // Each letter gets a font and a look of its own, equal in content but at different addresses,
    // so that sharing can be told by comparing pointers.
    for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter()) {
        letter->SetFont(new FONT("Arial", 40));
        letter->SetLookSilently(new LOOK);
    }
    field->ShareLetterStyles();
    LETTER* a = field->FirstLetter();
    LETTER* c = a->NextLetter()->NextLetter();
    // Since the letters' font equals the field's, they end up holding the field's own object.
    // After that, a change made through one letter's font shows in all of them.
    EXPECT_EQ(field->GetFont(), a->GetFont());
    EXPECT_EQ(a->GetFont(), c->GetFont());
    EXPECT_EQ(a->GetLook(false), c->GetLook(false));
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST_F(Nodes, TextKeepsWholeCharacterCodes) {
    FIELD* field = AddField();
    // Eight bytes make five letters, each with its full code; cutting codes to a byte would turn
    // 0x416 into 0x16.
    field->FillFromText("\xc3\xa9t\xc3\xa9 \xd0\x96");  // "été Ж" in UTF-8
    EXPECT_EQ(5, field->CountLetters(true));
    EXPECT_EQ(0x416, field->LastLetter()->Code());
    EXPECT_EQ("\xc3\xa9t\xc3\xa9 \xd0\x96", field->GetPlainText());
    field->FillFromText(std::string("\x1b" "F1\xc3\xa9"));  // an escape before a character above 0x7F
    ASSERT_EQ(1, field->CountLetters(true));
    EXPECT_EQ(0xE9, field->FirstLetter()->Code());
    // A lone 0xE9 at the end isn't valid UTF-8, so the text is read as Windows-1252, where that
    // byte is the same character as U+00E9.
    field->FillFromText("caf\xe9");  // Windows-1252 from an older title
    EXPECT_EQ(0xE9, field->LastLetter()->Code());
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

struct StatusText : MessageServices {
    std::string last;
    void ShowMessage(const std::string& text, bool) override { last = text; }
    void ShowFatal(const std::string& text) override { last = text; }
};

TEST_F(Nodes, FieldsRefuseVideoAndClipShaders) {
    StatusText status;
    SetMessageServices(&status);
    FIELD* field = AddField();
    EXPECT_FALSE(field->CanUseVideoShader(&document, false));
    EXPECT_EQ("Can't use video shader on a FIELD.", status.last);
    EXPECT_FALSE(field->CanUseClipShader(&document, false));
    EXPECT_EQ("Can't use CAP shader on a FIELD.", status.last);
    // The message is cleared so that the empty string expected below proves that the letter was
    // accepted without one.
    status.last.clear();
    auto* letter = new LETTER('A', nullptr, new LOOK, 0, 0);
    field->Attach(letter, kAttachLastChild);
    EXPECT_TRUE(letter->CanUseClipShader(&document, false));
    EXPECT_TRUE(letter->CanUseVideoShader(&document, true));
    EXPECT_EQ("", status.last);
    // The message services are kept by address and status lives on this stack frame, so it is
    // unhooked before the test returns.
    SetMessageServices(nullptr);
}

TEST_F(Nodes, RowEndsTradeKerningAndHeight) {
    FIELD* field = AddField();
    field->FillFromText("a\nb\n");
    LETTER* first_end = field->FirstLetter()->NextLetter();
    LETTER* second_end = field->LastLetter();
    first_end->SetFont(new FONT("Arial", 40));
    second_end->SetFont(new FONT("Arial", 20));
    second_end->GetFont()->kerning = 0.5;
    // Size and kerning change places between the two newline letters: 40 and 20 become 20 and 40,
    // and the kerning of 0.5 moves to the first row's end. Both arguments must end a row, or the
    // call does nothing.
    LETTER::SwapFontKerning(first_end, second_end);
    EXPECT_EQ(20, first_end->GetFont()->size);
    EXPECT_EQ(0.5, first_end->GetFont()->kerning);
    EXPECT_EQ(40, second_end->GetFont()->size);
    LETTER::SwapFontKerning(field->FirstLetter(), second_end);  // not a row end: nothing
    EXPECT_EQ(40, second_end->GetFont()->size);
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST_F(Nodes, SelectionShapeTellsRunsFromScatteredLetters) {
    FIELD* field = AddField();
    field->FillFromText("abc\ndef\nghi\n");
    std::vector<LETTER*> letters;
    int row = 0;
    for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter()) {
        letter->SetLookSilently(new LOOK);
        // The rows are numbered by hand. A newline belongs to the row it closes, so the number
        // goes up after it: letters 0 to 3 are row 0, 4 to 7 row 1 and 8 to 11 row 2.
        letter->row = row;
        if (letter->EndsRow())
            ++row;
        letters.push_back(letter);
    }
    auto select = [&](std::initializer_list<int> which) {
        for (LETTER* letter : letters)
            letter->SetSelected(false);
        for (int i : which)
            letters[std::size_t(i)]->SetSelected(true);
        // The shape isn't read until it has been recomputed from the letters' flags: 0 stands for
        // a single run or whole neighbouring rows, 1 for anything scattered. Each call first
        // clears the previous selection.
        field->UpdateSelectionShape();
        return field->selection_shape;
    };
    EXPECT_EQ(0, select({1, 2}));                      // one run in a row
    EXPECT_EQ(1, select({0, 2}));                      // a gap inside a row
    EXPECT_EQ(0, select({0, 1, 2, 3, 4, 5, 6, 7}));    // two whole rows
    EXPECT_EQ(1, select({2, 3, 4}));                   // starts inside a row and runs on
    EXPECT_EQ(1, select({0, 1, 2, 3, 8, 9, 10, 11}));  // rows with an unselected row between
    DBOX box;
    EXPECT_FALSE(field->GetSelectionBox(&box, true));
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST_F(Nodes, LayersAreSimilarByKindSizeAndLook) {
    FIELD* a = AddField();
    FIELD* b = AddField();
    a->SetFbox(new FBOX(0, 10, 20, 0));
    b->SetFbox(new FBOX(50, 60, 70, 50));
    auto* look = new LOOK;
    look->InsertDetail(new FACE, 0);
    a->SetLookSilently(look);
    b->SetLookSilently(static_cast<LOOK*>(look->Duplicate()));
    // Both boxes are 20 by 10 and the looks have equal content, so the fields match although they
    // lie in different places. IsEqual is stricter and refuses them. Widening one box to 25 ends
    // the match.
    EXPECT_TRUE(a->Matches(b));
    EXPECT_FALSE(a->IsEqual(b));
    b->SetFbox(new FBOX(50, 60, 75, 50));
    EXPECT_FALSE(a->Matches(b));
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST_F(Nodes, RunsOfUnderlinedLettersKnowTheirPlace) {
    FIELD* field = AddField();
    field->FillFromText("ab cd\n");
    auto* underlined = new LOOK;
    auto* underline = new UNDERLINE;
    // With spaces at 0 the underline skips blanks, which splits the row into the runs "ab" and
    // "cd".
    underline->spaces = 0;
    underlined->InsertDetail(underline, 0);
    for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter())
        letter->SetLookSilently(underlined);
    std::vector<int> positions;
    for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter()) {
        // The position is 1 for the letter that opens a run, 3 for the one that closes it and 4
        // for a letter that the underline doesn't cover.
        letter->UpdateRunPosition();
        positions.push_back(letter->run_position);
    }
    // a b, the space (not covered), c d, the newline.
    EXPECT_EQ((std::vector<int>{1, 3, 4, 1, 3, 4}), positions);

    LETTER* a = field->FirstLetter();
    LETTER* b = a->NextLetter();
    LETTER* d = b->NextLetter()->NextLetter()->NextLetter();
    // The letters share one look, so regrouping this underline's shader affects them all. By word
    // the span stops at the space, a to b; by row it crosses the space, a to d; by letter it is
    // the letter alone.
    underline->shader->SetGroup(kGroupWord);
    EXPECT_EQ(a, b->GetShaderSpanStart(underline));
    EXPECT_EQ(b, a->GetShaderSpanEnd(underline));
    underline->shader->SetGroup(kGroupRow);
    EXPECT_EQ(a, d->GetShaderSpanStart(underline));
    EXPECT_EQ(d, a->GetShaderSpanEnd(underline));
    underline->shader->SetGroup(kGroupLetter);
    EXPECT_EQ(b, b->GetShaderSpanStart(underline));
}

}  // namespace
}  // namespace fw::titler
