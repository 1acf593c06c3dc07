#pragma once

#include "titler/model/kgen_doc.h"
#include "titler/model/undoer.h"

namespace fw::titler::testing {

// Makes a new document the one the title commands edit, with its own undo history.
inline void OpenEditedDocument(UNDOER& undoer, KGEN_DOC& document) {
    SetUndoer(&undoer);
    undoer.Enable();
    document.OnNewDocument();
    SetActiveGraphicDoc(&document);
}

inline void CloseEditedDocument() {
    SetActiveGraphicDoc(nullptr);
    SetUndoer(nullptr);
}

}  // namespace fw::titler::testing
