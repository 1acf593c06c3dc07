#pragma once

class CWnd;

// The title editor has not arrived yet. Until it does these answer "none" or "failed".
namespace fw::pending {

// Whether the title editor of the title tool is open, and its window and undo state.
bool IsTitleEditorActive();
CWnd* GetTitlerWindow();
bool TitlerUndoPossible();
bool TitlerRedoPossible();

}  // namespace fw::pending
