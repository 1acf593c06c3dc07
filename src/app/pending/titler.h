#pragma once

class CWnd;

namespace fw {
class Clip;
}

// The title editor has not arrived yet. Until it does these answer "none" or "failed".
namespace fw::pending {

// Whether the title editor of the title tool is open, and its window and undo state.
bool IsTitleEditorActive();
CWnd* GetTitlerWindow();
bool TitlerUndoPossible();
bool TitlerRedoPossible();

// Turns a full-screen title clip into an overlay title with a transparent background; false while
// there is no titler host.
bool MakeOverlayTitle(fw::Clip& clip);

}  // namespace fw::pending
