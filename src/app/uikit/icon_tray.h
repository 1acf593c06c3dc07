#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/uikit/dib_button.h"
#include "app/uikit/skinned_window.h"
#include "resources/skin_ids.h"

namespace fw {

class IconTray;

// One toggle of an icon tray: its icon cut from a larger picture, with a tool tip.
class IconTrayButton : public DibButton {
public:
    explicit IconTrayButton(std::string tooltip) : _tooltip(std::move(tooltip)) {}
    bool Make(UINT id, IconTray* tray, const RECT& rect);
    const std::string& Tooltip() const { return _tooltip; }
    IconTray* Tray() const { return _tray; }

private:
    std::string _tooltip;
    IconTray* _tray = nullptr;
};

// A skinned panel with a grid of toggles, one cell each, that grows by rows as buttons are added.
// Clicks (ids 8000 to 8400) go on to the parent's parent. UI thread only.
class IconTray : public SkinnedWnd {
public:
    static constexpr uint32_t kSkin = ids::kSkinToolEffectEditor;

    bool Create(UINT id, CWnd* parent, int left, int top, int right, int bottom);
    using SkinnedWnd::Create;
    bool InitializeSkin() override;
    bool IsInitiallyVisible() override { return true; }

    // The icon is the icon-sized piece of `source` at (x, y); null when the button cannot be made.
    IconTrayButton* AddButton(UINT id, const Dib& source, int x, int y, const std::string& tooltip);
    // Throws std::out_of_range for an index outside the list.
    void Select(int index);
    void SetRows(int rows);

    int Rows() const { return _rows; }
    int Columns() const { return _columns; }
    int Count() const { return static_cast<int>(_buttons.size()); }
    IconTrayButton* Button(int index) { return _buttons.at(static_cast<size_t>(index)).get(); }
    const RECT& CellRect() const { return _cell; }

    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    // A button's tip is its own text, translated.
    std::string ToolTipText(HWND control) override;

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    bool Piece(const char* layer, const RECT& rect, int bits, Dib& out);

    std::vector<std::unique_ptr<IconTrayButton>> _buttons;
    Dib _cell_normal, _cell_checked, _top, _middle, _bottom, _composed;
    RECT _cell{}, _icon{}, _top_rect{}, _middle_rect{}, _bottom_rect{};
    RECT _tray{};
    int _selected = 0;
    int _rows = 0;
    int _columns = 1;
};

}  // namespace fw
