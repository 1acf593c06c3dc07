#pragma once

// The title model's commands with one graphic and one style document open, as the editor's panels find
// them when the editor runs. Fixtures of the panels' tests derive from it and add their own windows.

#include <gtest/gtest.h>

#include "platform/ui/ui_test.h"
#include "titler/klang/kcommand.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look_table.h"
#include "titler/model/style_doc.h"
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

}  // namespace fw::titler::test
