/*
 * Checks the functions behind the justification popups, the labels of two popups, and the table
 * that maps digit keys to layer places. The fixture installs the commands and opens a document
 * with an undoer. The functions are given no field, so a test that needs one attaches it to the
 * document and makes it the current node first. Whether a call ran a command is read from whether
 * anything can be undone.
 */
#include <gtest/gtest.h>

#include "platform/ui/ui_test.h"
#include "resources/string_ids.h"

#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/geometry/tform.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/text_edit.h"
#include "titler/model/undoer.h"
#include "titler/ui/panels/editor_texts.h"
#include "titler/ui/panels/justify_popups.h"

#include "../model/edited_document.h"

namespace fw::titler {
namespace {

// Commands and handlers are installed before the document is opened. The undoer is declared ahead
// of the document, so the document is destroyed first.
struct TextJustify : ::testing::Test {
    void SetUp() override {
        k_register_builtins();
        InstallGeometryHandlers();
        InstallModelCommands();
        InstallTextCommands();
        testing::OpenEditedDocument(undoer, document);
    }
    void TearDown() override {
        testing::CloseEditedDocument();
    }
    // The font and box are set and the field is in the tree before its text is filled in. Tests
    // use the returned pointer to read or set codes and do not delete it.
    FIELD* AddField() {
        auto* field = new FIELD;
        field->SetFont(KPTR<FONT>(new FONT("Arial", 80)).get());
        field->SetFbox(KPTR<FBOX>(new FBOX(-300, 150, 300, -150)).get());
        document.GetRoot()->Attach(field, kAttachLastChild);
        field->FillFromText("Hi");
        document.SetCurrentNode(field);
        return field;
    }
    UNDOER undoer;
    KGEN_DOC document;
};

TEST_F(TextJustify, WithoutAFieldTheStateIsNoneAndNoFit) {
    EXPECT_EQ(1, CurrentHorizontalJustify());
    EXPECT_EQ(0, CurrentFitMode());
}

TEST_F(TextJustify, WrapOnTwiceTogglesBetweenWrappingAndNot) {
    AddField();
    ToggleFitMode(5);
    EXPECT_EQ(5, CurrentFitMode());
    // Asking for the mode already set flips to the other one: 5 on 5 gives 4, and below 4 on 4
    // gives 5.
    ToggleFitMode(5);
    EXPECT_EQ(4, CurrentFitMode());
    ToggleFitMode(4);
    EXPECT_EQ(5, CurrentFitMode()) << "wrap off pressed while off turns wrapping on";
}

TEST_F(TextJustify, AJustificationAlreadySetRunsNothing) {
    FIELD* field = AddField();
    SetHorizontalJustify(kJustifyCenter);
    EXPECT_EQ(kJustifyCenter, field->horizontal);
    ASSERT_TRUE(undoer.CanUndo());
    // One undo empties the list, which shows that the change was a single step and lets the second
    // half start with nothing to undo.
    k_execute("undo");
    EXPECT_FALSE(undoer.CanUndo());
    // Written straight into the field, past the commands, so only the call below could add
    // something to undo.
    field->horizontal = kJustifyRight;
    SetHorizontalJustify(kJustifyRight);
    EXPECT_FALSE(undoer.CanUndo()) << "no command for the code the field has";
}

// The text and alignment popups say beside each button what it does, in full.
TEST_F(TextJustify, EveryLabelOfTheTextAndAlignmentPopupsShowsItsWholeText) {
    fw::test::StartTestUi();
    LoadTranslatedString(ids::kTitlerOpacityLabel);  // brings in the language library
    AddField();
    const RECT anchor{100, 100, 130, 130};
    TextJustifyDlg text(anchor, nullptr);
    AlignmentDlg align(anchor, nullptr);
    for (SkinnedJustifyPopup* popup : {static_cast<SkinnedJustifyPopup*>(&text), static_cast<SkinnedJustifyPopup*>(&align)}) {
        std::vector<std::string> shown;
        bool fits = true;
        // DoModal does not return until the dialog ends, so the labels are measured from script
        // steps that run while it is open. The second step closes it, without which DoModal would
        // not come back.
        fw::test::Script({[&] {
                              for (const auto& label : popup->LabelWindows()) {
                                  shown.push_back(label->Text());
                                  CRect client;
                                  label->GetClientRect(&client);
                                  fits = fits && label->GetTextExtent().cx <= client.Width();
                              }
                          },
                          [&] { popup->EndDialog(IDCANCEL); }});
        popup->DoModal();
        // The counts also guard the checks below, which would pass if no label had been gathered.
        EXPECT_EQ(shown.size(), popup == &text ? 7u : 11u);
        for (const std::string& label : shown)
            EXPECT_FALSE(label.empty());
        EXPECT_TRUE(fits);
    }
}

// Entry 9 is the one that would show the two codes swapped, since 3 and 7 differ; entries 0 and 5
// hold the same code twice.
TEST(LayerPlacement, KeysMapToTheArrangementCells) {
    EXPECT_EQ(1, kLayerPlacements[0].horizontal);
    EXPECT_EQ(1, kLayerPlacements[0].vertical);
    EXPECT_EQ(4, kLayerPlacements[5].horizontal) << "5 centres the layer";
    EXPECT_EQ(4, kLayerPlacements[5].vertical);
    EXPECT_EQ(3, kLayerPlacements[9].horizontal);
    EXPECT_EQ(7, kLayerPlacements[9].vertical);
}

}  // namespace
}  // namespace fw::titler
