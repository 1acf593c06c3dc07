#pragma once

// The small list widgets of the skinned panels and dialogs.

#include <string>

#include "common/bitmap/dib.h"
#include "common/bitmap/xbitmap.h"
#include "platform/ui/controls.h"
#include "titler/ui/kit/skin.h"

namespace fw::titler {

// A list box at a skin rectangle that shows its selection only while it has the focus, and keeps
// the selected index while it has not.
class XFocusListBox : public CListBox {
public:
    bool CreateFromSkin(UINT id, CWnd* parent, PhotoshopDoc* skin, uint32_t marker, DWORD style,
                        const POINT* offset = nullptr);
    // Selects the first entry that starts with `text`, kept but not shown until focused.
    void SelectString(const std::string& text);
    bool GetSelText(std::string& out) const;
    int KeptSelection() const { return _kept; }

protected:
    void OnSetFocus(CWnd* old) override;
    void OnKillFocus(CWnd* next) override;

private:
    int _kept = -1;
};

// A list view that keeps track of which items are visible, so that its dialog can refill or page
// them: updated on vertical scrolling, on Page Up, Page Down, Up and Down, and on letters.
class TrackedListView : public CListCtrl {
public:
    // The item just before the first visible one (0 for item 0); and the last visible one.
    void UpdateFirstVisible();
    void UpdateLastVisible();
    int FirstVisible() const { return _first_visible; }
    int LastVisible() const { return _last_visible; }

protected:
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnKeyUp(UINT key, UINT repeat, UINT flags) override;
    void OnChar(UINT key, UINT repeat, UINT flags) override;

    int _first_visible = 0;
    int _last_visible = 0;
};

// An icon view that paints a bitmap as its background and draws its items itself: the icon,
// blended while selected and focused, and the label in the system colours.
class XListCtrl : public TrackedListView {
public:
    void SetBackground(const Dib& dib);
    XBitmap& Background() { return _background; }
    BOOL OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;

private:
    void DrawListItem(CDC& dc, int item);

    XBitmap _background;
};

}  // namespace fw::titler
