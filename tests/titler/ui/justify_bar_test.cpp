/*
 * Drives a justification bar and its layer and text popups against an open title, and checks what
 * they show and what they change. The fixture opens a document and a visible parent window; most
 * tests then put a text field into the title and act on the bar, on a popup's buttons and keys, or
 * on the static choosing function. Results are read back from the field's codes, the document's
 * justify state and the size of the undo log. Placement beside the bar is plain arithmetic and is
 * tested without a window.
 */
#include <gtest/gtest.h>

#include "platform/text/resource_library.h"
#include "platform/ui/dialog.h"
#include "platform/ui/ui_test.h"
#include "resources/string_ids.h"
#include "titler/control/editor_fixture.h"
#include "titler/klang/frame.h"
#include "titler/model/commands.h"
#include "titler/model/dnode.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/text_edit.h"
#include "titler/model/undoer.h"
#include "titler/ui/editor_documents.h"
#include "titler/ui/panels/editor_texts.h"
#include "titler/ui/panels/justify_bar.h"

namespace fw::titler {
namespace {

TEST(JustifyBarPlacement, ThePopupsGoBesideTheBarBySideAndTheTextPopupStandsFurtherAlong) {
    const RECT bar{100, 50, 140, 450};
    const SIZE popup{120, 30};
    struct Case {
        DWORD style;
        bool text;
        POINT at;
    };
    // The bar is 40 wide and 400 high. Aligned left, the popup starts at the bar's right edge,
    // 140; aligned right, it ends at the left edge, so x is 100 - 120 = -20 and is not clamped to
    // 0. The text popup stands 30 further down a vertical bar (50 to 80) and 31 further along a
    // horizontal one (100 to 131).
    const Case cases[] = {{CBRS_ALIGN_LEFT, false, {140, 50}},   {CBRS_ALIGN_LEFT, true, {140, 80}},
                          {CBRS_ALIGN_RIGHT, false, {-20, 50}},  {CBRS_ALIGN_RIGHT, true, {-20, 80}},
                          {CBRS_ALIGN_TOP, false, {100, 450}},   {CBRS_ALIGN_TOP, true, {131, 450}},
                          {CBRS_ALIGN_BOTTOM, false, {100, 20}}, {CBRS_ALIGN_BOTTOM, true, {131, 20}}};
    for (const Case& c : cases) {
        const POINT at = PlaceBesideJustifyBar(bar, c.style, popup, c.text);
        EXPECT_EQ(c.at.x, at.x) << c.style << " " << c.text;
        EXPECT_EQ(c.at.y, at.y) << c.style << " " << c.text;
    }
}

// The UI is started before the title is opened, and the parent window comes last. TearDown runs
// the other way, so the window is gone before the title closes.
struct JustifyOnATitle : test::TitleDocument {
    void SetUp() override {
        testing::StartEditorUi();
        OpenTitle();
        ASSERT_TRUE(parent.CreateEx(0, WC_DEFAULT, "Editor", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    }
    void TearDown() override {
        parent.DestroyWindow();
        CloseTitle();
    }
    // Grows with every command that reached the undo log.
    std::uint64_t Logged() const { return undoer.LogSize(); }
    CWnd parent;
};

TEST_F(JustifyOnATitle, TheBarShowsTheFieldsCodesAsPicturesAndChecksListedOnes) {
    JustifyBar bar;
    ASSERT_TRUE(bar.Create(&parent));
    EXPECT_EQ(JustifyBar::kId, UINT(bar.GetDlgCtrlID()));
    // Only the low 16 bits are compared; window styles such as WS_CHILD lie above them and are not
    // part of the bar style.
    EXPECT_EQ(JustifyBar::kStyle & 0xFFFF, bar.GetBarStyle());
    ASSERT_EQ(3, bar.GetCount());
    // Reads a button back as its picture number and its check mark, so one comparison covers both.
    // The picture starts at -1, which is in no expected pair, so a lookup that fills in nothing
    // cannot pass.
    auto picture = [&](int index) {
        UINT id = 0, style = 0;
        int image = -1;
        bar.GetButtonInfo(index, id, style, image);
        return std::make_pair(image, (style & TBBS_CHECKED) != 0);
    };
    // Without a document: the three pictures of nothing set, none checked.
    SetActiveGraphicDoc(nullptr);
    bar.OnUpdateCmdUI(&parent, FALSE);
    EXPECT_EQ(std::make_pair(0, false), picture(0));
    EXPECT_EQ(std::make_pair(1, false), picture(1));
    EXPECT_EQ(std::make_pair(2, false), picture(2));
    SetActiveGraphicDoc(&document);
    FIELD* field = AddText("Rows", true);
    struct Case {
        int direction, horizontal, vertical;
        int along, rows;  // pictures, -1 for "nothing set"
    };
    // The pictures depend on the direction as well as on the codes: 2/7 gives 12 and 17 in
    // direction 1, while in direction 3 the same two pictures come from 2/8.
    const Case cases[] = {
        {1, 2, 7, 12, 17}, {1, 3, 8, 14, 19}, {1, 4, 4, 13, 18}, {1, 5, 5, 15, 20}, {1, 6, 1, 16, -1},
        {1, 1, 6, -1, -1}, {3, 2, 8, 12, 17}, {3, 3, 7, 14, 19}, {3, 4, 6, 16, 18}, {3, 5, 5, 15, 20},
    };
    for (const Case& c : cases) {
        field->direction = c.direction;
        field->horizontal = std::uint8_t(c.horizontal);
        field->vertical = std::uint8_t(c.vertical);
        bar.OnUpdateCmdUI(&parent, FALSE);
        const auto along = picture(1), rows = picture(2);
        // A -1 in the table means the button's own unset picture, 1 here and 2 below, without a
        // check mark; every other picture must come with one.
        EXPECT_EQ(c.along < 0 ? std::make_pair(1, false) : std::make_pair(c.along, true), along)
            << c.direction << " " << c.horizontal << "/" << c.vertical;
        EXPECT_EQ(c.rows < 0 ? std::make_pair(2, false) : std::make_pair(c.rows, true), rows)
            << c.direction << " " << c.horizontal << "/" << c.vertical;
    }
    // The layer's place: state 5 (centred) is picture 7.
    field->direction = 1;
    LayerJustifyPopup::Choose(5);
    bar.OnUpdateCmdUI(&parent, FALSE);
    EXPECT_EQ(5, document.GetJustifyState());
    EXPECT_EQ(std::make_pair(7, true), picture(0));
    bar.DestroyWindow();
}

TEST_F(JustifyOnATitle, TheLayerPopupMarksThePlaceAndTheDigitsChooseAsTheButtonsDo) {
    AddText("Rows", true);
    LayerJustifyPopup popup(&parent, RECT{0, 0, 100, 28}, CBRS_ALIGN_TOP);
    ASSERT_TRUE(popup.Create(LayerJustifyPopup::kTemplate, &parent));
    EXPECT_EQ(LoadTranslatedString(ids::kTitlerLayerJustifyCaption), popup.GetWindowText());
    for (size_t i = 0; i < 10; ++i)
        EXPECT_NE(nullptr, popup.Button(i).NormalBitmap()) << "every cell found its picture by its caption: " << i;
    const int state = document.GetJustifyState();
    // Buttons are indexed by the document's justify state, so the state read above picks the
    // button that must be marked.
    EXPECT_EQ(1, popup.Button(size_t(state)).GetValue()) << "the layer's place now is marked";
    CRect own;
    popup.GetWindowRect(&own);
    // Below the bar's left end (the window layer may put the popup's border outside that point).
    EXPECT_NEAR(0, own.left, 2);
    EXPECT_NEAR(28, own.top, 2);
    // 5 on the numeric pad centres the layer in one step.
    MSG key{popup.m_hWnd, WM_KEYDOWN, WPARAM(VK_NUMPAD0 + 5), 0, 0, {}};
    // The key is handed straight to the popup's message filter. A true result means the popup used
    // it up, so it would not be dispatched any further.
    EXPECT_TRUE(popup.PreTranslateMessage(&key));
    EXPECT_EQ(5, document.GetJustifyState());
    // The cell the layer has already only closes the popup; cell 0 always runs.
    const std::uint64_t centred = Logged();
    LayerJustifyPopup::Choose(5);
    // The log is compared because the state cannot tell: it is 5 whether the choice was dropped or
    // the command ran again.
    EXPECT_EQ(centred, Logged());
    LayerJustifyPopup::Choose(0);
    EXPECT_GT(Logged(), centred);
    EXPECT_EQ(0, document.GetJustifyState());
    k_execute("undo");
    EXPECT_EQ(5, document.GetJustifyState()) << "one step each";
    popup.DestroyWindow();
}

TEST_F(JustifyOnATitle, TheTextPopupAppliesAJustificationOnceAndMarksTheCurrentOne) {
    FIELD* field = AddText("Rows", true);
    field->horizontal = kJustifyCenter;
    TextJustifyPopup popup(&parent, RECT{10, 0, 110, 28}, CBRS_ALIGN_TOP);
    ASSERT_TRUE(popup.Create(TextJustifyPopup::kTemplate, &parent));
    EXPECT_EQ(1, popup.Button(3).GetValue()) << "centre (1550) is the field's justification";
    EXPECT_EQ(0, popup.Button(0).GetValue());
    // The anchor starts at x = 10 here, so the popup's left edge is expected at 10 + 31 = 41, give
    // or take the border.
    CRect own;
    popup.GetWindowRect(&own);
    EXPECT_NEAR(41, own.left, 2) << "31 further along the bar";
    // The click is sent as the WM_COMMAND a button gives its parent. SendMessage returns after the
    // handler has run, so the field can be read at once.
    popup.SendMessage(WM_COMMAND, MAKEWPARAM(1547, BN_CLICKED), 0);
    EXPECT_EQ(kJustifyLeft, int(field->horizontal));
    k_execute("undo");
    EXPECT_EQ(kJustifyCenter, int(field->horizontal));
    popup.DestroyWindow();
    // Choosing the justification the field has runs nothing.
    TextJustifyPopup again(&parent, RECT{10, 0, 110, 28}, CBRS_ALIGN_TOP);
    ASSERT_TRUE(again.Create(TextJustifyPopup::kTemplate, &parent));
    // The undo above put the field back to centre, so button 1550 names the value the field
    // already has. The log size is taken after the popup is created and so measures the click
    // alone.
    const std::uint64_t now = Logged();
    again.SendMessage(WM_COMMAND, MAKEWPARAM(1550, BN_CLICKED), 0);
    EXPECT_EQ(now, Logged());
    EXPECT_EQ(kJustifyCenter, int(field->horizontal));
    again.DestroyWindow();
}

}  // namespace
}  // namespace fw::titler
