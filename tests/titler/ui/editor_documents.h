#pragma once

// The title model's commands with one graphic and one style document open, as the editor's panels find
// them when the editor runs. Fixtures of the panels' tests derive from it and add their own windows.

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/ui_test.h"
#include "titler/klang/kcommand.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look_table.h"
#include "titler/model/style_doc.h"
#include "titler/model/text_edit.h"
#include "titler/model/undoer.h"
#include "titler/render/renderer.h"

namespace fw::titler::test {

struct EditorDocuments : ::testing::Test {
protected:
    // Renders in full at once (no idle slices); `with_undo` records the documents' changes from the start.
    void OpenDocuments(bool with_undo) {
        fw::test::StartTestUi();
        k_register_builtins();
        InstallGeometryHandlers();
        InstallModelCommands();
        InstallLookHandler();
        InstallStyleCommands();
        SetScreenBox(576, 4.0 / 3.0);
        SetOutputFrame(SizeBox{720, 576, 4.0 / 3.0});
        SetRenderIdleSlice(0);
        if (with_undo) {
            SetUndoer(&undoer);
            undoer.Enable();
        }
        graphic.OnNewDocument();
        SetActiveGraphicDoc(&graphic);
        SetStyleDoc(&style);
        style.OnNewDocument();
    }
    void CloseDocuments() {
        SetStyleDoc(nullptr);
        SetActiveGraphicDoc(nullptr);
        SetUndoer(nullptr);
        SetRenderIdleSlice(50);
    }

    UNDOER undoer;
    KGEN_DOC graphic;
    STYLE_DOC style;
};

// One title open with the text commands and an undo log that records from the start, as the
// editor's bars and boxes act on it. Fixtures start their own interface first.
struct TitleDocument : ::testing::Test {
protected:
    void OpenTitle() {
        k_register_builtins();
        InstallGeometryHandlers();
        InstallModelCommands();
        InstallTextCommands();
        InstallUndoHandlers();
        SetUndoer(&undoer);
        undoer.Enable();
        document.OnNewDocument();
        SetActiveGraphicDoc(&document);
    }
    void CloseTitle() {
        SetActiveGraphicDoc(nullptr);
        SetUndoer(nullptr);
    }
    // A text field of `text` in 80 point Arial at the end of the title; `current` makes it the
    // node the commands act on.
    FIELD* AddText(const std::string& text, bool current) {
        auto* field = new FIELD;
        field->SetFont(KPTR<FONT>(new FONT("Arial", 80)).get());
        field->SetFbox(KPTR<FBOX>(new FBOX(-300, 150, 300, -150)).get());
        document.GetRoot()->Attach(field, kAttachLastChild);
        field->FillFromText(text);
        if (current)
            document.SetCurrentNode(field);
        return field;
    }

    UNDOER undoer;
    KGEN_DOC document;
};

}  // namespace fw::titler::test
