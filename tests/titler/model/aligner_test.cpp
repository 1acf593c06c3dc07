/*
 * Runs the commands that arrange layers on a live document and checks where the layers end up. The
 * fixture opens a document with an undoer, and Layers fills it with selected fields whose first is
 * the reference for the others. Most tests then execute a script command, compare box centres or
 * counts, and undo it. Later tests use the same fixture for layer order, root and background, text
 * counts, translation and the changed box handed to views.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/ui/docview.h"
#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/model/aligner.h"
#include "titler/model/button_info.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/ellipse.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/text_edit.h"
#include "titler/model/undoer.h"

#include "edited_document.h"

namespace fw::titler {
namespace {

struct Arranging : ::testing::Test {
    // The tests run commands by name, so the built-in commands and their handlers must be in place
    // before the document is opened.
    void SetUp() override {
        k_register_builtins();
        InstallGeometryHandlers();
        InstallModelCommands();
        testing::OpenEditedDocument(undoer, document);
    }
    void TearDown() override {
        // This runs before the members below are destroyed, so the document is closed while it and
        // the undoer still exist.
        testing::CloseEditedDocument();
    }
    // Selected layers of width 10 and height 10 centred at the given x; the first is current.
    std::vector<FIELD*> Layers(std::initializer_list<double> centres) {
        std::vector<FIELD*> made;
        for (double x : centres) {
            auto* field = new FIELD;
            // The corners are given as left, top, right, bottom with y upwards, so top is the
            // greater number.
            field->SetFbox(new FBOX(x - 5, 5, x + 5, -5));
            // Fields are appended, so the order of the arguments is the layer order, and the first
            // one has position 1.
            document.GetRoot()->Attach(field, kAttachLastChild);
            field->SetSelected(true);
            made.push_back(field);
        }
        document.SetCurrentNode(made.front());
        // The fields are marked one by one without the document, so its selection count has to be
        // brought up to date here.
        document.RecountSelection();
        return made;
    }
    static double CentreX(FIELD* field) { return field->GetBox().Center().x; }

    UNDOER undoer;
    KGEN_DOC document;
};

TEST_F(Arranging, EvenSpaceMovesTheMiddleLayersBetweenTheOuterOnes) {
    const std::vector<FIELD*> layers = Layers({-10, 40, -30});
    k_execute_learned("even_space across");
    // The layers are ordered by place, not by position in the list: -30 and 40 are the outer ones.
    // Between their edges, -25 and 35, lie 60 units; less the middle width of 10 that leaves 25 on
    // each side, so the middle layer runs from 0 to 10 with its centre at 5.
    EXPECT_DOUBLE_EQ(5, CentreX(layers[0]));
    EXPECT_DOUBLE_EQ(40, CentreX(layers[1]));
    EXPECT_DOUBLE_EQ(-30, CentreX(layers[2]));
    undoer.Undo();
    EXPECT_DOUBLE_EQ(-10, CentreX(layers[0]));
}

TEST_F(Arranging, EvenSpaceNeedsThreeGroups) {
    const std::vector<FIELD*> layers = Layers({0, 30});
    // With two groups there is nothing between the outer ones, so the call reports 0 and moves
    // nothing.
    EXPECT_EQ(0, ALIGNER(&document).EvenSpace(kSpaceAcross, true));
    EXPECT_DOUBLE_EQ(30, CentreX(layers[1]));
}

TEST_F(Arranging, AlignMovesToTheCurrentLayersEdge) {
    const std::vector<FIELD*> layers = Layers({0, 30, -20});
    ALIGNER aligner(&document);
    // The asking form only reports whether something would move; the next check shows that the
    // layer is still at 30.
    EXPECT_EQ(1, aligner.WouldAlign(kAlignLeft));
    EXPECT_DOUBLE_EQ(30, CentreX(layers[1]));
    // The layers already share their vertical centre, so this alignment would change nothing.
    EXPECT_EQ(0, aligner.WouldAlign(kAlignMiddle));
    k_execute_learned("align right");
    // All right edges go to the reference's edge at 5, and with equal widths the centres meet at 0
    // too.
    EXPECT_DOUBLE_EQ(0, CentreX(layers[1]));
    EXPECT_DOUBLE_EQ(0, CentreX(layers[2]));
    // Only the reference selected: nothing to move.
    layers[1]->SetSelected(false), layers[2]->SetSelected(false);
    EXPECT_EQ(0, aligner.Align(kAlignLeft, true));
}

TEST_F(Arranging, MakeSameScalesFromTheSouthWestCorner) {
    const std::vector<FIELD*> layers = Layers({0, 30});
    // This box is 20 wide against the reference's 10. The left and bottom edges stay, so only the
    // right edge moves, from 40 to 30.
    layers[1]->SetFbox(new FBOX(20, 5, 40, -15));
    k_execute_learned("make_same width");
    const DBOX box = layers[1]->GetBox();
    EXPECT_NEAR(20, box.left, 1e-9);
    EXPECT_NEAR(30, box.right, 1e-9);
    EXPECT_NEAR(-15, box.bottom, 1e-9);
    // A box without width keeps its width.
    layers[1]->SetFbox(new FBOX(20, 5, 20, -15));
    // No scale factor can turn a width of 0 into 10, so the layer is left out and nothing remains
    // to be done.
    EXPECT_EQ(0, ALIGNER(&document).WouldMakeSame(kSameWidth));
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST_F(Arranging, LayersMoveInOrderAndSelectByPosition) {
    const std::vector<FIELD*> layers = Layers({0, 10, 20});
    // A position past the end is limited to the layer count, so 9 means 3 here and the next layer
    // moves up to 1.
    k_execute_learned("layer_position set 9");
    EXPECT_EQ(3, document.GetLayerPosition(layers[0]));
    EXPECT_EQ(1, document.GetLayerPosition(layers[1]));
    k_execute_learned("layer_position to_front");
    EXPECT_EQ(1, document.GetLayerPosition(layers[0]));
    undoer.Undo();
    // Undo brings the layer back from its stored image: it is last again.
    EXPECT_DOUBLE_EQ(0, CentreX(static_cast<FIELD*>(document.GetLayer(3))));
    // Without a current layer, stepping to the previous one starts from the end and picks the
    // last. The selection shrinks to that single layer, so the delete that follows removes just
    // one.
    document.SetCurrentNode(nullptr);
    k_execute_learned("layer_select previous");
    EXPECT_EQ(document.GetLayer(3), document.GetCurrentLayer());
    EXPECT_EQ(1, document.selection_count);
    k_execute_learned("layer_delete");
    EXPECT_EQ(2, document.GetLayerCount());
}

TEST_F(Arranging, JustifyingLayersCentresTheirUnionAndKeepsTheirPlaces) {
    const std::vector<FIELD*> layers = Layers({-100, -60});
    const double gap = CentreX(layers[1]) - CentreX(layers[0]);
    k_execute_learned("justify_layer center center");
    const DBOX safe = SafeTitleBox();
    // The two boxes move as a block: their union, at first from -105 to -55, is centred on the
    // safe title area, and the distance of 40 between the layers stays.
    EXPECT_NEAR(safe.Center().x, (layers[0]->GetBox().left + layers[1]->GetBox().right) / 2, 1e-9);
    EXPECT_NEAR(gap, CentreX(layers[1]) - CentreX(layers[0]), 1e-9);
    // With several layers selected the state describes how the union stands. With one field it
    // comes from the field's own two codes, whatever its place.
    EXPECT_EQ(5, document.GetJustifyState());
    // One field: its own codes.
    layers[1]->SetSelected(false);
    layers[0]->horizontal = kJustifyLeft, layers[0]->vertical = kJustifyTop;
    document.RecountSelection();
    EXPECT_EQ(7, document.GetJustifyState());
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST_F(Arranging, RectanglesAreLayersAndTheRootCanBeReplaced) {
    // The command both returns the new rectangle and attaches it under the root, so it counts as a
    // layer at once and one undo takes it away.
    KVAL made = k_execute_learned("rectangle");
    auto* rectangle = dynamic_cast<RECTANGLE*>(k_object_or_null(&made));
    ASSERT_TRUE(rectangle);
    EXPECT_EQ(document.GetRoot(), rectangle->Parent());
    EXPECT_EQ(1, document.GetLayerCount());
    undoer.Undo();
    EXPECT_EQ(0, document.GetLayerCount());
    // A parentless root may become the graphic's; anything else is refused.
    std::string error;
    // On the right, the command makes a new root that has no parent yet, which is the condition
    // for taking it over.
    k_execute_safe("@root = root", error);
    EXPECT_EQ("", error);
    KVAL root = k_execute("@root");
    ASSERT_TRUE(dynamic_cast<ROOT*>(k_object_or_null(&root)));
    // The replaced root comes with a look that already holds one detail.
    EXPECT_EQ(1, document.GetRoot()->GetLook(false)->GetDetailCount());
    // A value that is no root must end in an error.
    k_execute_safe("@root = @identity", error);
    EXPECT_NE("", error);
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST_F(Arranging, TheBackgroundBecomesALayerAndCountsCoverEveryField) {
    document.SetBackgroundShader(new KCOLOR(0xFF00FF00u), 0);
    k_execute_learned("bgd_to_layer");
    // The new layer takes over the background's shader and is selected, while the background mode
    // changes from 0 to 1. One undo has to reverse both, the layer and the mode.
    ASSERT_EQ(1, document.GetLayerCount());
    auto* layer = dynamic_cast<RECTANGLE*>(document.GetLayer(1));
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->IsSelected());
    EXPECT_EQ(1, document.GetBackgroundMode());
    EXPECT_EQ(0xFF00FF00u, static_cast<KCOLOR*>(layer->GetLook(false)->GetDetail(0)->shader.get())->Packed());
    undoer.Undo();
    EXPECT_EQ(0, document.GetLayerCount());
    EXPECT_EQ(0, document.GetBackgroundMode());
    // Two fields: "ab cd" and "e".
    const std::vector<FIELD*> layers = Layers({0, 30});
    layers[0]->FillFromText("ab cd");
    layers[1]->FillFromText("e");
    // The flag decides whether blanks count: "ab cd" has 5 characters with its blank and 4
    // without, and "e" adds 1 to each. Words add up across the fields, 2 + 1.
    EXPECT_EQ(6, document.LetterCount(true));
    EXPECT_EQ(5, document.LetterCount(false));
    EXPECT_EQ(3, document.WordCount());
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

std::string Shout(const std::string& text) {
    std::string upper;
    for (char c : text)
        upper += char(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

TEST_F(Arranging, LayerTextsTranslateButTheProductNameStays) {
    const std::vector<FIELD*> layers = Layers({0, 30});
    for (FIELD* layer : layers)
        layer->SetFbox(new FBOX(-500, 50, 500, -50));
    layers[0]->FillFromText("hello\n");
    layers[1]->FillFromText("Talverne Framewell\n");
    for (FIELD* layer : layers)
        layer->LayoutIfNeeded();
    // The translator is shared by the whole program, so it is taken out again right after the
    // call, before the checks and before another test can meet it.
    SetTextTranslator(&Shout);
    EXPECT_TRUE(document.TranslateLayerTexts());
    SetTextTranslator(nullptr);
    // The line end given to FillFromText is not part of the text read back.
    EXPECT_EQ("HELLO", static_cast<FIELD*>(document.GetLayer(1))->GetHostText());
    EXPECT_EQ("Talverne Framewell", static_cast<FIELD*>(document.GetLayer(2))->GetHostText());
    // With no translator set, nothing is translated and the call says so.
    EXPECT_FALSE(document.TranslateLayerTexts());
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

struct ChangedBoxView : CView {
    void OnDraw(CDC*) override {}
    void OnUpdate(CView*, LPARAM hint, void* object) override {
        // The object pointer is a box only under this hint, so other updates are ignored. The box
        // is copied for checks made after the call.
        if (hint == kHintChangedBox)
            boxes.push_back(*static_cast<DBOX*>(object));
    }
    std::vector<DBOX> boxes;
};

TEST_F(Arranging, TheLayoutStepHandsTheChangedBoxToTheViewsOnce) {
    ChangedBoxView view;
    document.AddView(&view);
    document.InvalidateBox(DBOX{-10, 10, 10, -10});
    document.LayoutStep();
    ASSERT_EQ(1u, view.boxes.size());
    EXPECT_DOUBLE_EQ(20, view.boxes[0].Width());
    // The first step used up the changed box, so a second one without a new change tells the views
    // nothing. Clearing the box by hand, as below, has the same effect.
    document.LayoutStep();
    EXPECT_EQ(1u, view.boxes.size());
    document.InvalidateBox(DBOX{0, 5, 5, 0});
    document.ClearChangedBox();
    document.LayoutStep();
    EXPECT_EQ(1u, view.boxes.size());
    // The view lives on this function's stack and the document outlives it, so it must be removed
    // before the test ends.
    document.RemoveView(&view);
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST_F(Arranging, ANumberedButtonGroupMovesAsOneAndAFreshRecordStandsForItsOwnLayer) {
    const std::vector<FIELD*> layers = Layers({0, 25, 45, 80});
    KPTR<BUTTON_INFO> group(new BUTTON_INFO(kButtonOrdinary, kHighlightBox));
    // Two layers holding the same record form one button, and arranging treats them as one block
    // with the record's box.
    layers[1]->SetButtonInfo(group.get());
    layers[2]->SetButtonInfo(group.get());
    group->SetBox(DBOX{20, 5, 50, -5});  // as the numbering leaves it
    // Not numbered yet: its box is all zero and the layer's own box is used, not a size of 0.
    layers[3]->SetButtonInfo(new BUTTON_INFO(kButtonOrdinary, kHighlightBox));
    layers[3]->SetFbox(new FBOX(70, 10, 90, -10));
    k_execute_learned("align left");
    // The group's box runs from 20 to 50 and the reference's left edge is at -5, so both layers
    // move by -25: 25 becomes 0 and 45 becomes 20. The fourth layer is 20 wide, so its centre
    // lands at 5.
    EXPECT_DOUBLE_EQ(0, CentreX(layers[1])) << "the group's left edge meets the reference's";
    EXPECT_DOUBLE_EQ(20, CentreX(layers[2])) << "and its second layer keeps its place in the group";
    EXPECT_DOUBLE_EQ(5, CentreX(layers[3]));
    undoer.Undo();
    EXPECT_DOUBLE_EQ(25, CentreX(layers[1]));
    EXPECT_DOUBLE_EQ(45, CentreX(layers[2]));
    k_execute_learned("make_same width");
    // The width goes from the layer's own 20 to the reference's 10, which shows that the empty
    // record box was not used here either.
    EXPECT_NEAR(10, layers[3]->GetBox().Width(), 1e-9);
}

}  // namespace
}  // namespace fw::titler
