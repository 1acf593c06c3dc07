/*
 * Answers every undo, redo and title editor query with false or null, and leaves the string behind
 * `step` unwritten.
 */
#include "app/pending/undo.h"

namespace fw::pending {

bool CanUndo(std::string*) { return false; }
bool CanRedo(std::string*) { return false; }
bool RunUndo() { return false; }
bool RunRedo() { return false; }
bool IsTitleEditorActive() { return false; }
CWnd* GetTitlerWindow() { return nullptr; }
bool TitlerUndoPossible() { return false; }
bool TitlerRedoPossible() { return false; }

}  // namespace fw::pending
