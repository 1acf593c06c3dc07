#include "app/uikit/icon_tray.h"

#include <cstring>
#include <stdexcept>

#include "app/uikit/window_texts.h"
#include "platform/object/trace.h"

namespace fw {
namespace {

constexpr uint32_t kTopKey = 0xC8FFFF, kMiddleKey = 0x96FFFF, kBottomKey = 0xD2FFFF;
constexpr uint32_t kCellKey = 0xFF9600, kIconKey = 0xFFE600;
constexpr int kRowGap = 4;

void Offset(RECT& r, int dx, int dy) { r.left += dx, r.right += dx, r.top += dy, r.bottom += dy; }
int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

bool IconTrayButton::Make(UINT id, IconTray* tray, const RECT& rect) {
    if (!CButton::Create("", WS_CHILD | BS_OWNERDRAW, rect, tray, id)) return false;
    _flags = kCheckable;
    _kind = 6;
    MakeOwnerDrawn();
    ShowWindow(SW_SHOW);
    _tray = tray;
    return true;
}

bool IconTray::Create(UINT id, CWnd* parent, int left, int top, int right, int bottom) {
    _tray = RECT{left, top, right, bottom};
    if (!SkinnedWnd::Create("KestovaIconTray", id, "KestovaIconTray", RECT{left, top, right, bottom}, parent,
                            WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN))
        return false;
    SetWindowPos(nullptr, left, top, right - left, bottom - top, SWP_NOZORDER | SWP_SHOWWINDOW);
    return true;
}

bool IconTray::Piece(const char* layer, const RECT& rect, int bits, Dib& out) {
    return GetLayerImage(layer, out, rect, bits, false);
}

bool IconTray::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("IconTray::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!SkinnedWnd::InitializeSkin()) return false;
    RECT window{};
    GetWindowReference(0x00FF00, window);
    GetWindowReference(kTopKey, _top_rect);
    GetWindowReference(kMiddleKey, _middle_rect);
    GetWindowReference(kBottomKey, _bottom_rect);
    GetButtonReference(kCellKey, _cell);
    GetButtonReference(kIconKey, _icon);
    // Each piece over the window's background at its own place.
    auto over_background = [&](const char* layer, const RECT& rect, Dib& out) {
        Dib art;
        if (!Piece(layer, rect, 32, art)) return false;
        out.Create(Width(rect), Height(rect), 24);
        const POINT from{rect.left - window.left, rect.top - window.top};
        out.Copy(&_background_image, nullptr, &from);
        out.Composite(&art, &art);
        return true;
    };
    if (!over_background("Normal", _cell, _cell_normal) || !over_background("Checked", _cell, _cell_checked) ||
        !over_background("Background", _top_rect, _top) || !over_background("Background", _middle_rect, _middle) ||
        !over_background("Background", _bottom_rect, _bottom))
        return false;
    Offset(_icon, -_cell.left, -_cell.top);
    Offset(_cell, -_top_rect.left, -_top_rect.top);
    const int top_x = _top_rect.left, top_y = _top_rect.top;
    Offset(_top_rect, -top_x, -top_y);
    Offset(_middle_rect, -top_x, -top_y);
    Offset(_bottom_rect, -top_x, -top_y);
    _columns = std::max(1, Width(_middle_rect) / std::max(1, Width(_cell)));
    FreeSkin();
    return true;
}

IconTrayButton* IconTray::AddButton(UINT id, const Dib& source, int x, int y, const std::string& tooltip) {
    _buttons.push_back(std::make_unique<IconTrayButton>(tooltip));
    IconTrayButton* button = _buttons.back().get();
    const int i = Count() - 1, row = i / _columns, column = i % _columns;
    RECT r{_cell.left + column * Width(_cell), _cell.top + row * (Height(_cell) + kRowGap), 0, 0};
    r.right = r.left + Width(_cell), r.bottom = r.top + Height(_cell);
    if (!button->Make(id, this, r)) {
        _buttons.pop_back();
        return nullptr;
    }
    Dib& normal = button->GetStateImage(DibButton::kNormal);
    Dib& checked = button->GetStateImage(DibButton::kChecked);
    normal.Create(_cell_normal.Width(), _cell_normal.Height(), 24);
    normal.Copy(&_cell_normal);
    checked.Create(_cell_checked.Width(), _cell_checked.Height(), 24);
    checked.Copy(&_cell_checked);
    const POINT from{x, y};
    normal.Copy(&source, &_icon, &from);
    checked.Copy(&source, &_icon, &from);
    SetRows(i / _columns + 1);
    return button;
}

void IconTray::Select(int index) {
    if (_selected < 0 || _selected >= Count() || index < 0 || index >= Count())
        throw std::out_of_range("IconTray::Select");
    _buttons[static_cast<size_t>(_selected)]->SetChecked(false);
    _selected = index;
    _buttons[static_cast<size_t>(index)]->SetChecked(true);
}

void IconTray::SetRows(int rows) {
    if (rows == _rows) return;
    _rows = rows;
    const int h = rows * (Height(_middle_rect) + kRowGap) + Height(_top_rect) + Height(_bottom_rect) - kRowGap;
    const int w = Width(_top_rect);
    SetWindowPos(nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER);
    _composed.Create(w, h, 24);
    _composed.Copy(&_top, &_top_rect);
    const RECT bottom{_bottom_rect.left, h - Height(_bottom_rect), _bottom_rect.left + Width(_bottom_rect), h};
    _composed.Copy(&_bottom, &bottom);
    const RECT band{_middle_rect.left, _middle_rect.top, _middle_rect.left + Width(_middle_rect), bottom.top};
    _composed.Tile(&_middle, &band);
    Invalidate(TRUE);
}

BOOL IconTray::OnEraseBkgnd(CDC* dc) {
    if (_composed.IsValid()) _composed.Draw(dc);
    return TRUE;
}

BOOL IconTray::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    if (id >= 8000 && id <= 8400) {
        CWnd* parent = GetParent();
        if (CWnd* up = parent ? parent->GetParent() : nullptr)
            up->SendMessage(WM_COMMAND, id, lparam);
        return TRUE;
    }
    return SkinnedWnd::OnCommand(wparam, lparam);
}

std::string IconTray::ToolTipText(HWND control) {
    auto* button = dynamic_cast<IconTrayButton*>(CWnd::FromHandlePermanent(control));
    if (!button || button->Tooltip().empty()) return {};
    return window_texts::TranslateString(button->Tooltip(), 0);
}

}  // namespace fw
