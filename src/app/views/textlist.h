#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/uikit/x_static.h"
#include "app/views/snapshot_view.h"
#include "common/bitmap/dib.h"

namespace fw {

class Textlist;

// One row of the text list: the number, name, mark-in, duration and start of one clip, and the
// play progress of the row being played.
class TextSnapshot : public CWnd {
public:
    TextSnapshot(Textlist& owner, int row) : _owner(owner), _row(row) {}

    void SetClip(int32_t clip_index, int32_t number) { _clip_index = clip_index, _number = number; }
    int32_t ClipIndex() const { return _clip_index; }
    int32_t Number() const { return _number; }
    Clip* GetClip() const;
    // The texts the row shows, by column: number, name, mark-in, duration, start ("" for none).
    std::array<std::string, 5> ColumnTexts() const;
    void SetInsertTarget();

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    Textlist& _owner;
    int _row;
    int32_t _clip_index = -1;
    int32_t _number = -1;
};

// The movie view that lists every clip of all tracks in time order, one row each, with a number
// for the scenes, stills and menus of the main track (those of the storyboard's cells). UI thread.
class Textlist : public SnapshotView {
public:
    static constexpr UINT kControlId = 836;
    static constexpr uint32_t kSkin = 6050;

    Textlist();
    ~Textlist() override;

    bool CreateView(CWnd* parent, int x, int y);
    void EnsureVisible(int32_t clip_index);
    Clip* HitTestRow(int x, int y);
    TextSnapshot* GetRow(int n) const;

    bool InitializeSkin() override;
    void ClearHighlight() override;
    Timecode SelectViaRectangle(const RECT& rect, int32_t flags, bool preview) override;
    Timecode ApplySelection(const std::vector<int32_t>& indexes, int32_t current, int32_t anchor) override;
    void ShowPosition(Timecode position, bool follow) override;
    void ShowClip(int32_t index) override { SetFirstVisible(index); }
    void RedrawChangedClips(bool mark) override;

    bool UsesTimeOrder() const override { return true; }
    bool GetDropPosition(const ClipList& dragged, int x, int y, Timecode& time, int32_t& track) override;
    void ShowLarva(Timecode time, int32_t track, bool transitions_only) override;
    void EraseLarva() override;
    int GetColumns() const override { return 1; }
    int GetRows() const override;
    int GetAutoScrollDelay() const override { return 200; }
    Snapshot* GetCell(int) override { return nullptr; }
    Clip* GetCellClip(int n) override;
    void InvalidateCell(int n) override;
    void FillCells() override;
    void FillTransitionCells() override {}
    void CountItems() override;
    bool InitializeViewSkin() override;
    bool IsShown(const Clip&) const override { return true; }
    RECT GetCellRect(int n) override;
    void ShowCells() override;
    void ShowPlayPosition(Timecode time, bool select) override;
    void DrawLarva() override;
    void BuildCells() override;

    // What the rows draw with.
    const RECT& ColumnRect(int i) const { return _columns[i]; }
    const RECT& NumberRect() const { return _number_rect; }
    const RECT& ProgressRect() const { return _progress_rect; }
    int RowHeight() const { return _row_rect.bottom - _row_rect.top; }
    POINT BackgroundOrigin() const { return _background_origin; }
    const Dib& ProgressForeground() const { return _progress_fgd; }
    const Dib& ProgressBackground() const { return _progress_bgd; }
    const RECT& GetLarvaRect() const { return _larva_rect; }

protected:
    void OnMButtonUp(UINT flags, CPoint point) override;
    void OnContextMenu(CWnd* wnd, CPoint point) override;

private:
    void SetupHeaders();
    int FindRowOfTime(Timecode time);

    std::vector<std::unique_ptr<TextSnapshot>> _rows;
    Dib _progress_fgd, _progress_bgd;
    std::array<XStatic, 4> _headers;
    std::array<RECT, 4> _columns{};
    RECT _row_rect{}, _progress_rect{}, _list_rect{}, _number_rect{};
    POINT _background_origin{0, 0};
    int _hot_row = -1;
};

}  // namespace fw
