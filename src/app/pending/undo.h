#pragma once

#include <string>

class CWnd;

// The undo manager and the title editor have not arrived yet. Until they do these answer "none"
// or "failed".
namespace fw::pending {

// Whether the undo manager has a step to undo (redo); `step` receives its name when it has.
bool CanUndo(std::string* step);
bool CanRedo(std::string* step);
// Runs the undo manager's undo (redo) command; false when nothing ran.
bool RunUndo();
bool RunRedo();
// Whether the title editor of the title tool is open, and its window and undo state.
bool IsTitleEditorActive();
CWnd* GetTitlerWindow();
bool TitlerUndoPossible();
bool TitlerRedoPossible();

}  // namespace fw::pending
