#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/uikit/x_edit.h"
#include "common/bitmap/dib.h"
#include "platform/ui/wnd.h"
#include "resources/command_ids.h"

namespace fw {

class Skin;

// Up to 100 lines of credit text in two columns (50 rows of two cells), typed in place one cell at
// a time. The music-video tool places two of them and reads their cells back. The skin gives the
// control's rectangle as a key of its "Window reference" layer and the cells as the keys that
// follow it (key + 1, key + 2, ...) on its "Cell reference" layer, in order, left cell first; the
// first missing or empty one ends them.
class CreditsCtrl : public CWnd {
public:
    static constexpr int kCells = 100, kRows = 50;
    static constexpr UINT kEditId = 1287;
    static constexpr UINT kNextCell = ids::kCommandNextCreditCell,
                          kPreviousCell = ids::kCommandPreviousCreditCell,
                          kCancelEdit = ids::kCommandCancelCreditEdit;

    CreditsCtrl() = default;
    ~CreditsCtrl() override;

    bool Create(Skin& skin, uint32_t control_key, CWnd* parent, UINT id, bool scrolling);
    void Clear();
    const std::array<std::string, kCells>& Cells() const { return _cells; }
    // Writes a line as the program fills it: the user's edited mark stays as it is.
    void SetCell(int cell, const std::string& text);
    bool IsModified() const { return _modified; }
    bool IsEditing() const { return _editing; }
    int CurrentCell() const { return _current; }
    int RowPitch() const { return _pitch; }
    int VisibleRows() const { return _visible_rows; }
    // The cells in use, as a count of cells the scrolling may reach (always odd).
    int UsedExtent() const;
    // Where a cell lies in the control's client area now (shifted by the scroll offset).
    RECT CellRect(int cell) const;

    void BeginEdit(int cell);
    void CommitEdit();
    void EndEdit();
    XEdit& Edit() { return _edit; }

    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;

private:
    int ScrollableHeight() const;
    int MaxScroll() const;
    void SetScroll(int offset);
    void UpdateScrollBar();
    void PlaceEdit();
    void Step(int direction);

    std::array<std::string, kCells> _cells{};
    std::array<RECT, kCells> _rects{};
    int _visible_rows = 0;
    int _total_rows = 0;
    int _pitch = 0;
    int _cell_height = 0;
    int _scroll = 0;
    bool _scrolling = false;
    bool _editing = false;
    int _current = -1;
    bool _modified = false;
    bool _dark = false;
    CFont* _font = nullptr;
    Dib _background;
    XEdit _edit;
};

}  // namespace fw
