#include "app/pending/titler.h"

namespace fw::pending {

bool IsTitleEditorActive() { return false; }
CWnd* GetTitlerWindow() { return nullptr; }
bool TitlerUndoPossible() { return false; }
bool TitlerRedoPossible() { return false; }

bool MakeOverlayTitle(fw::Clip&) { return false; }

}  // namespace fw::pending

namespace fw::pending {

bool LoadNewTitleIntoTitler(const fw::NewTitleCommand&) { return false; }
bool LoadTitleClipIntoTitler(fw::Timecode, int32_t) { return false; }

}  // namespace fw::pending
