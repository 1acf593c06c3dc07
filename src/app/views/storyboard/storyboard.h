#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/views/bgd_renderer.h"
#include "app/views/snapshot_view.h"
#include "app/views/storyboard/clip_snapshot.h"
#include "app/views/storyboard/transition_snapshot.h"
#include "common/bitmap/dib.h"
#include "resources/skin_ids.h"

namespace fw {

// The movie view that shows the main video track as a grid of cells, one for each scene, still or
// disc menu, with a small transition cell across the boundary between two neighbours. The grid's
// geometry and pictures come from one of four skins (small or large thumbnails, 4:3 or 16:9). It
// takes drops of album and movie clips and draws the insertion marker for each kind of drop; a
// background thread renders the cells' thumbnails. Each clip cell is a window of its own.
//
// UI thread, but for RenderStep. The cells' clips are changed and read under the renderer's lock.
class Storyboard : public SnapshotView, public BgdRenderer {
public:
    static constexpr UINT kControlId = 815;
    static constexpr uint32_t kSmallSkin = ids::kSkinStoryboardSmall;
    static constexpr int kMostRows = 10;
    static constexpr UINT kFirstCellId = 1500;
    static constexpr UINT kFirstTransitionCellId = 1600;
    // How HitTestCell looks for a cell.
    enum class Hit { kInsertion, kOnCell };

    Storyboard();
    ~Storyboard() override;

    bool CreateView(CWnd* parent, int x, int y);
    // 1: 16:9. A change re-skins and renders every thumbnail again.
    bool SetWideScreen(int aspect);
    bool InvalidateThumbnails();
    // The skin for the current settings and aspect.
    uint32_t SkinId() const;

    bool InitializeSkin() override;
    Timecode SelectViaKeyboard(int32_t kind, bool extend) override;
    Timecode SelectViaMouseClick(int32_t clip_index, int32_t flags, bool preview) override;
    Timecode SelectViaRectangle(const RECT& rect, int32_t flags, bool preview) override;
    void ShowPosition(Timecode position, bool follow) override;
    void ShowClip(int32_t index) override;
    void Refresh() override;
    void RedrawChangedClips(bool mark) override;
    // Clears every drawn selection and redraws the cells that showed one.
    void ClearHighlight() override;

    bool GetDropPosition(const ClipList& dragged, int x, int y, Timecode& time, int32_t& track) override;
    void ShowLarva(Timecode time, int32_t track, bool transitions_only) override;
    void EraseLarva() override;
    int GetColumns() const override { return _columns; }
    int GetRows() const override { return _rows; }
    int GetAutoScrollDelay() const override { return 500; }
    Snapshot* GetCell(int n) override;
    Clip* GetCellClip(int n) override;
    void InvalidateCell(int n) override;
    void FillCells() override;
    void FillTransitionCells() override;
    void CountItems() override;
    bool InitializeViewSkin() override;
    bool IsShown(const Clip& clip) const override;
    RECT GetCellRect(int n) override;
    void ShowCells() override;
    void ShowPlayPosition(Timecode time, bool select) override;
    void DrawLarva() override;
    void BuildCells() override;

    bool RenderStep() override;
    // One thumbnail of the first cell that waits for one; false when none waits. The cells' lock
    // is not held while the picture is drawn.
    bool RenderOneClip();
    // The same for the first transition slot that waits for its picture; slots go first.
    bool RenderOneTransition();

    // The skin pictures the cells share; rectangles in cell coordinates.
    const Dib& GetSelectedFrame() const { return _selected; }
    const Dib& GetUnselectedFrame() const { return _unselected; }
    friend Dib* GetStoryboardFrame(bool selected);
    const RECT& GetNumberRect() const { return _progress; }
    const Dib& GetNumberBackground() const { return _background_picture; }
    const Dib& GetProgressBar() const { return _progress_bgd; }
    const Dib& GetProgressFill() const { return _progress_fgd; }
    const Dib& GetTransitionPicture() const { return _transition_picture; }
    ClipSnapshot* GetClipCell(int n) const;
    TransitionSnapshot* GetTransitionCell(int n) const;
    // The cell's thumbnail, which the renderer replaces under the cells' lock.
    RefPtr<Dib> GetCellThumbnail(const Snapshot& cell);

    RECT GetThumbnailRect(int n);
    RECT GetTransitionCellRect(int n);
    RECT GetThumbnailArea() const;
    const RECT& GetLarvaRect() const { return _larva_rect; }
    // The clip of the cell at a point: between cells (insertion) or on the middle two-thirds of
    // one; past the last cell, the first shown clip after it.
    Clip* HitTestCell(int x, int y, Hit mode);
    bool GetDropTrack(const ClipList& dragged, int x, int y, int32_t& track);
    bool GetDropTime(const ClipList& dragged, int x, int y, Timecode& time, int32_t track);
    // Titles, overlays, music and effects follow the selection of the scene under which they start.
    static void SyncOtherTrackSelection(ClipList& list);
    // The clip index cell n shows, -1 for none; the transition of transition cell n.
    int32_t CellClipIndex(int n) const;
    int32_t TransitionCellIndex(int n) const;

    // The tip of a control of the view: its own text, or that of the cell under the pointer.
    std::string ToolTipText(HWND control) override;
    // A cell's indicator button under the point has a tip of its own.
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;

private:
    bool CountColumnsAndRows();
    // The transition of each slot, under the renderer's lock.
    void FillTransitionIndexes();
    void DrawLarvaRect(RECT rect);
    void ShowCellLarva(Timecode time);
    void ShowTransitionLarva(Timecode time);
    void ShowInsertLarva(Timecode time);
    // The shown number (over shown clips only) of the clip with this list index; -1 when not shown.
    int32_t ShownNumberOf(int32_t clip_index) const;

    // The clip index of each clip cell and of each transition cell; -1 for an empty one.
    std::vector<int32_t> _cell_clips;
    std::vector<std::unique_ptr<ClipSnapshot>> _cells;
    std::vector<int32_t> _transition_clips;
    std::vector<std::unique_ptr<TransitionSnapshot>> _transition_cells;
    RECT _cell{};
    std::array<RECT, kMostRows> _row_rects{};
    RECT _progress{};
    RECT _second_reference{};
    RECT _transition{};
    int _rows = 0;
    int _columns = 0;
    Dib _selected, _unselected, _transition_picture, _progress_fgd, _progress_bgd, _background_picture;
    int _large_thumbnails_seen = 0;
    bool _reskin_needed = false;
    int _wide = 0;
};

// The current movie window's storyboard cell picture that frames a drawn-selected or an unselected
// scene or still clip; null while there is no storyboard or its skin gave none.
Dib* GetStoryboardFrame(bool selected);

}  // namespace fw
