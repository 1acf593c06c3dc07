#pragma once

#include "titler/model/kgen_doc.h"
#include "titler/model/style_doc.h"
#include "titler/model/undoer.h"

namespace fw::titler::testing {

// Makes a new document the one the title commands edit, with its own undo history.
inline void OpenEditedDocument(UNDOER& undoer, KGEN_DOC& document) {
    SetUndoer(&undoer);
    undoer.Enable();
    document.OnNewDocument();
    SetActiveGraphicDoc(&document);
}

// Also drops the style the editing left behind: the next test starts from the default one.
inline void CloseEditedDocument() {
    SetActiveGraphicDoc(nullptr);
    SetUndoer(nullptr);
    SetStyleDoc(nullptr);
}

}  // namespace fw::titler::testing
