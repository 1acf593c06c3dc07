#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/uikit/x_static.h"
#include "app/views/snapshot_view.h"
#include "app/views/storyboard/clip_snapshot.h"
#include "common/bitmap/dib.h"
#include "resources/skin_ids.h"

namespace fw {

class Textlist;

// One row of the text list: the number, name, mark-in, duration and start of one clip, and the
// play progress of the row being played. Its pointer handling (selection, drags, double click,
// middle click, the clip menu) is the clip cell's.
class TextSnapshot : public ClipSnapshot {
public:
    explicit TextSnapshot(Textlist& owner);

    int32_t ClipIndex() const { return _index; }
    int32_t Number() const { return _number; }
    // The texts the row shows, by column: number, name, mark-in, duration, start ("" for none).
    std::array<std::string, 5> ColumnTexts() const;
    // Paste and insert go to the row clip's track and start, or to the play position.
    void SetInsertTarget() override;
    // The play-progress bar's width at `position`; 0 when the row shows none.
    int ProgressWidth(Timecode position) const;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    void DrawColumnText(CDC& dc, const std::string& text, RECT rect, COLORREF ink, UINT format) const;
    void DrawProgress(CDC& dc);

    Textlist& _list;
};

// The movie view that lists every clip of all tracks in time order, one row each, with a number
// for the scenes, stills and menus of the main track (those of the storyboard's cells). UI thread.
class Textlist : public SnapshotView {
public:
    static constexpr UINT kControlId = 836;
    static constexpr uint32_t kSkin = ids::kSkinTextlist;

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
    Dib& GetProgressPicture() { return _progress_work; }
    const Dib& GetProgressFgdPicture() const { return _progress_fgd; }
    const Dib& GetProgressBgdPicture() const { return _progress_bgd; }
    const RECT& GetLarvaRect() const { return _larva_rect; }

private:
    void SetupHeaders();
    int FindRowOfTime(Timecode time);

    std::vector<std::unique_ptr<TextSnapshot>> _rows;
    Dib _progress_work, _progress_fgd, _progress_bgd;
    std::array<XStatic, 4> _headers;
    std::array<RECT, 4> _columns{};
    RECT _row_rect{}, _progress_rect{}, _list_rect{}, _number_rect{};
    POINT _background_origin{0, 0};
    int _hot_row = -1;
};

}  // namespace fw
