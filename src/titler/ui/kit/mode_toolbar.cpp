/*
 * Builds the main toolbar with a drop-down of three effect kinds set into it, and links that
 * drop-down to the active document. Each entry carries its kind as item data, so a choice by the
 * user travels from the combo's notification through GetKind to the document.
 */
#include "titler/ui/kit/mode_toolbar.h"

#include "common/bitmap/xbitmap.h"
#include "resources/command_ids.h"
#include "titler/model/kgen_doc.h"
#include "titler/ui/kit/dib_button.h"
#include "titler/ui/panels/editor_texts.h"

namespace fw::titler {
namespace {

// The first separator, index 3, is the slot the combo box covers; adding a button before it means
// changing that index in Create.
constexpr UINT kButtons[] = {0xE100 /* new */, 0xE101 /* open */, 0xE103 /* save */, ID_SEPARATOR,
                             ID_SEPARATOR,     ids::kCommandCut,  ids::kCommandCopy, ids::kCommandPaste};
struct Entry {
    UINT text;
    int kind;
};
constexpr Entry kEntries[] = {{3504, ModeToolBar::kStill}, {3505, ModeToolBar::kRoll}, {3506, ModeToolBar::kCrawl}};

}  // namespace

BOOL ModeToolBar::Create(CWnd* parent, DWORD style, UINT id) {
    if (!CToolBar::Create(parent, style, id)) return FALSE;
    XBitmap pictures;
    if (!pictures.Load(kBitmap) || !SetBitmap(&pictures)) return FALSE;
    if (!SetButtons(kButtons, int(std::size(kButtons)))) return FALSE;
    SetWindowText(LoadTranslatedString(2433));
    EnableDocking(CBRS_ALIGN_ANY);
    if (!_kind_box.Create(WS_CHILD | WS_VSCROLL | CBS_AUTOHSCROLL | CBS_DROPDOWNLIST, RECT{0, 0, 72, 100}, this, kKindBox))
        return FALSE;
    RECT box;
    _kind_box.GetWindowRect(&box);
    // Widening the separator comes before GetItemRect, so that the slot and the buttons after it
    // already leave room for the combo.
    SetButtonInfo(3, kKindBox, TBBS_SEPARATOR, box.right - box.left);
    RECT slot;
    GetItemRect(3, &slot);
    _kind_box.SetWindowPos(nullptr, slot.left, slot.top, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
    _kind_box.ShowWindow(SW_SHOW);
    for (const Entry& entry : kEntries) {
        const int index = _kind_box.AddString(LoadTranslatedString(entry.text));
        if (index < 0) return FALSE;
        _kind_box.SetItemData(index, DWORD_PTR(entry.kind));
    }
    _kind_box.SetCurSel(0);
    HGDIOBJ font = ::GetStockObject(DEFAULT_GUI_FONT);
    if (!font) return FALSE;
    _kind_box.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    return TRUE;
}

int ModeToolBar::GetKind() const {
    const int selected = _kind_box.GetCurSel();
    const int kind = selected >= 0 ? int(_kind_box.GetItemData(selected)) : kStill;
    // No selection, or item data outside the range of kinds, falls back to kStill.
    return kind >= kRoll && kind <= kStill ? kind : kStill;
}

// The positions repeat the order of kEntries, which the unsorted combo preserves. SetCurSel sends
// no CBN_SELCHANGE, so the document is not called from here.
void ModeToolBar::SetKind(int kind) { _kind_box.SetCurSel(kind == kRoll ? 1 : kind == kCrawl ? 2 : 0); }

BOOL ModeToolBar::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (LOWORD(wparam) == kKindBox && HIWORD(wparam) == CBN_SELCHANGE) {
        if (KGEN_DOC* document = ActiveGraphicDoc()) document->SetEffectKind(GetKind());
        return TRUE;
    }
    return CToolBar::OnCommand(wparam, lparam);
}

BOOL ModeToolBar::KindCombo::OnCommand(WPARAM wparam, LPARAM lparam) {
    const BOOL handled = CComboBox::OnCommand(wparam, lparam);
    // Focus moves only after the base class has handled the command, and only to a window that
    // still exists.
    if (CWnd* view = FocusReturnWindow(); view && view->m_hWnd && IsWindow(view->m_hWnd)) view->SetFocus();
    return handled;
}

}  // namespace fw::titler
