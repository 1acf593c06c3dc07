#include "app/pending/titler.h"

namespace fw::pending {

bool IsTitleEditorActive() { return false; }
CWnd* GetTitlerWindow() { return nullptr; }
bool TitlerUndoPossible() { return false; }
bool TitlerRedoPossible() { return false; }

bool MakeOverlayTitle(fw::Clip&) { return false; }

}  // namespace fw::pending
