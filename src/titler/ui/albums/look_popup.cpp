#include "titler/ui/albums/look_popup.h"

#include "titler/model/look_table.h"
#include "titler/ui/albums/look_album.h"

namespace fw::titler {
namespace {

constexpr uint32_t kSizeMarker = SkinColor(0, 255, 0);
constexpr uint32_t kCloseMarker = SkinColor(0, 0, 255);

}  // namespace

KiroLookPopupDlg::KiroLookPopupDlg(const RECT& anchor, int slot, KiroLookAlbum* owner)
    : _anchor_slot(slot), _first_slot(kVariants * (slot / kVariants)), _owner(owner), _anchor(anchor) {}

void KiroLookPopupDlg::Reanchor(const RECT& anchor, int slot) {
    _anchor = anchor;
    _anchor_slot = slot;
    _first_slot = kVariants * (slot / kVariants);
}

INT_PTR KiroLookPopupDlg::DoModal() {
    _created = 0;
    CreateFromTemplate(WS_POPUP | WS_VISIBLE, true, nullptr);
    return SkinPopupDialog::DoModal();
}

BOOL KiroLookPopupDlg::OnInitDialog() {
    SkinPopupDialog::OnInitDialog();
    SetWindowText("KiroLookPopupDlg");
    CreateContents();
    FillVariants();
    _timer = SetTimer(kWatchTimer, kWatchPeriodMs, nullptr);
    return FALSE;
}

BOOL KiroLookPopupDlg::CreateContents() {
    PhotoshopDoc* skin = GetSkinManager()->GetSkin(kSkin);
    if (!skin)
        return FALSE;
    RECT size{};
    skin->GetColorRect(kWindowReference, kSizeMarker, size);
    Dib picture;
    CutSkinBackground(skin, size, 24, picture, _background);
    const POINT at = PlaceBeside(size, _anchor);
    MoveWindow(at.x, at.y, size.right - size.left, size.bottom - size.top);
    ShowWindow(SW_SHOW);
    _close.CreateFromSkin("Close", kCloseButton, this, DibButton::kToggle, skin, kCloseMarker, {0, 0}, &picture);
    if (!_list.m_hWnd)
        _list.Create(this, kListId, kSkin, nullptr, false);
    _thumbnail_size = CSize(_list.ThumbWidth(), _list.ThumbHeight());
    return TRUE;
}

void KiroLookPopupDlg::FillVariants() {
    _list.SetItemCount(0);
    for (int i = 0; i < kVariants; ++i) {
        LOOK* look = GetLookTable().GetLook(_first_slot + i);
        if (!look || !_owner)
            continue;
        Dib picture(_thumbnail_size.cx, _thumbnail_size.cy, 32);
        _owner->RenderLookPreview(look, &picture);
        _list.InsertItem(GetLookTable().GetName(_first_slot + i), &picture, i);
    }
    const int chosen = _anchor_slot - _first_slot;
    _list.SelectItem(chosen, false);
    _chosen_name = _list.GetItemText(chosen);
    Invalidate(FALSE);
}

void KiroLookPopupDlg::OnTimer(UINT_PTR id) {
    if (id != kWatchTimer || !_owner)
        return SkinPopupDialog::OnTimer(id);
    POINT cursor{};
    ::GetCursorPos(&cursor);
    RECT window{};
    GetWindowRect(&window);
    if (CRect(window).PtInRect(cursor))
        return;
    if (_owner->HitTestLook(cursor, nullptr) != _anchor_slot)
        Close();
}

BOOL KiroLookPopupDlg::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const auto* item = reinterpret_cast<const NMLISTVIEW*>(lparam);
    if (item && item->hdr.idFrom == kListId && item->hdr.code == LVN_ITEMCHANGED &&
        (item->uNewState & LVIS_SELECTED)) {
        if (_owner)
            _owner->SetVariant(_first_slot + item->iItem);
        Close();
        *result = 0;
        return TRUE;
    }
    return SkinPopupDialog::OnNotify(wparam, lparam, result);
}

BOOL KiroLookPopupDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (LOWORD(wparam) == kCloseButton) {
        Close();
        return TRUE;
    }
    return SkinPopupDialog::OnCommand(wparam, lparam);
}

void KiroLookPopupDlg::Close() {
    if (_timer) {
        KillTimer(_timer);
        _timer = 0;
    }
    EndDialog(IDOK);
}

void KiroLookPopupDlg::OnPaint() {
    CPaintDC dc(this);
    if (_background.IsValid())
        _background.Draw(&dc);
}

}  // namespace fw::titler
