#pragma once

#include <string>

#include "app/foundation/mem_object.h"
#include "app/uikit/skin.h"
#include "common/bitmap/dib.h"
#include "platform/ui/controls.h"
#include "platform/ui/tooltip.h"
#include "resources/skin_ids.h"

namespace fw {

// A list box placed at a skin's "Window reference" mark whose entries show their whole text as a
// tool tip. A new list is created at the mark and stays there; an existing one is moved and shown.
class XListBox : public CListBox {
public:
    bool CreateFromSkin(UINT id, CWnd* parent, Skin& skin, uint32_t window_key, DWORD style);
    // The mark moved by minus the top-left of the "Window reference" mark of `origin_key`.
    bool CreateFromSkin(UINT id, CWnd* parent, Skin& skin, uint32_t origin_key, uint32_t window_key, DWORD style);

    // The entry whose rectangle holds the point (client coordinates), looking only at the visible
    // ones; -1 with `outside` set when there is none.
    int ItemFromPointEx(POINT point, BOOL& outside) const;

    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;
    // Created by the kit or subclassed from a dialog's list, the entries show their tips.
    void PreSubclassWindow() override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;

private:
    bool Place(UINT id, CWnd* parent, RECT rect, DWORD style);
};

// An owner-drawn list of 18-pixel rows: alternating row colours that continue below the last
// entry, an optional check image and an optional icon in front of each text. What a row shows
// comes from GetItemInfo, which the effects panels' lists supply.
class EffectListBox : public XListBox {
public:
    static constexpr int kRowHeight = 18;
    static constexpr COLORREF kSelectedFill = RGB(139, 193, 255);
    static constexpr COLORREF kSelectedFrame = RGB(0, 11, 255);
    static constexpr uint32_t kCheckSkin = ids::kSkinToolEffect;
    static constexpr uint32_t kCheckKey = 0xFF8200;

    // With check mode on, the check pictures come from their skin.
    void SetOptions(bool check_mode, bool icon_mode, COLORREF odd_rows, COLORREF even_rows);
    // What the row of `index` shows; the outputs keep what they hold when a list leaves them.
    virtual void GetItemInfo(int index, DWORD_PTR data, std::string& text, int& checked, Dib*& icon);

    void DrawItem(DRAWITEMSTRUCT* item) override;
    void MeasureItem(MEASUREITEMSTRUCT* item) override { item->itemHeight = kRowHeight; }
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

    const Dib& CheckedImage() const { return _checked; }
    const Dib& UncheckedImage() const { return _unchecked; }
    // The colour of a row by its index's parity.
    COLORREF RowColour(int index) const { return (index & 1) ? _odd_colour : _even_colour; }
    // Paints the stripes below the last entry.
    void PaintStripes(CDC* dc);

private:
    int _width = 0, _height = 0;
    bool _check_mode = false, _icon_mode = false;
    COLORREF _odd_colour = RGB(255, 255, 255), _even_colour = RGB(255, 255, 255);
    Dib _checked, _unchecked;
};

// The standard check list, counted in the memory report; its window goes with the object.
class XCheckListBox : public CCheckListBox, public MemObject {
    FW_DECLARE_MEMCLASS()
public:
    XCheckListBox() { class_info.AddCount(1); }
    ~XCheckListBox() override;
};

}  // namespace fw
