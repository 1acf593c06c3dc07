#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/foundation/notifier.h"
#include "app/foundation/timecode.h"
#include "app/uikit/dib_button.h"
#include "app/views/album_snapshot.h"
#include "common/bitmap/dib.h"
#include "platform/object/ref_ptr.h"
#include "platform/ui/wnd.h"
#include "resources/skin_ids.h"

class CMenu;

namespace fw {

class Album;
class Clip;
class ClipList;
class Playee;
class Skin;

// The base of the library's album pages: a child window of the library that lays out up to 50 cells
// from the album skin (marks RGB(255, 255, i) of the view's reference layer, in order, up to the
// first missing), shows one page of the album's items in them, turns pages with its two buttons and
// draws the page number. The items are the page's clip list; subclasses give it, the cell kind and
// their own controls, which their dialog template lays out. The library's renderer thread makes the
// cells' thumbnails. The page follows the movie's clip list and looks at its cells again when the
// movie changes.
//
// UI thread, but for RenderNextThumbnail.
class Album : public CWnd, public Subscriber {
public:
    static constexpr uint32_t kSkin = ids::kSkinAlbum;
    static constexpr uint32_t kAlbumKey = 0x00FF00, kPageNumberKey = 0x14FFFF, kReferenceKey = 0x0AFFFF;
    static constexpr uint32_t kNextPageKey = 0xFF7800, kPrevPageKey = 0xFF6E00;
    static constexpr UINT kNextPageButton = 1000, kPrevPageButton = 1001, kFirstCellId = 1500;
    static constexpr int kMostCells = 50;
    // The library's album types that the tool tips tell apart.
    static constexpr int kTitleType = 2, kPhotoType = 4, kMenuType = 5;

    Album(UINT template_id, bool multi_select);
    ~Album() override;
    Album(const Album&) = delete;
    Album& operator=(const Album&) = delete;

    // The window, hidden, as a child of the library, with the controls of its dialog template (when
    // there is one); then OnInitDialog.
    bool Create(UINT template_id, CWnd* parent);
    // The object that becomes the template's control `id`; null for one the page does not name.
    virtual CWnd* GetTemplateControl(UINT id) { (void)id; return nullptr; }
    // The window text "Album", the movie's clip list followed, tool tips on.
    virtual BOOL OnInitDialog();
    virtual bool InitializeSkin();

    virtual ClipList& GetClipList() = 0;
    // Library renderer thread: makes one missing thumbnail; 1 when it made one.
    virtual int RenderNextThumbnail();
    // Fills a cell's picture from its clip's thumbnail, `rect` the picture's size. Called by
    // RenderNextThumbnail under the cells lock.
    virtual void RenderCellPicture(AlbumSnapshot& cell, const RECT& rect) { cell.RenderFromClip(rect); }
    virtual int GetCellsPerPage() const { return GetRowCount() * GetColumnCount(); }
    virtual int GetRowCount() const { return _rows; }
    virtual int GetColumnCount() const { return _columns; }
    virtual void ShowPage(int page);
    virtual void OnPageShown() {}
    virtual void ShowAlbum(bool show);
    virtual int GetItemStep() const { return 1; }
    virtual int CellToItemIndex(int n) const { return n; }
    virtual int ItemToCellIndex(int n) const { return n; }
    virtual void RefreshCells(bool turn_to_new);
    virtual void AddSelectionToMovie();
    // Where "add to movie" puts the album's items: the movie's position, or its end when the
    // position lies on its last frame.
    virtual Timecode GetInsertPosition() const;
    virtual void OnItemDoubleClick(AlbumSnapshot*) { AddSelectionToMovie(); }
    virtual int32_t GetTrackForClip(const Clip& clip) const;
    virtual int GetViewKind() const { return _view_kind; }
    virtual std::string GetFolder() const { return {}; }
    // Whether the page's cells draw the player's position on the clip that is playing.
    virtual bool ShowsPlayPositions() const { return false; }

    // ---- Playing the album's items ---------------------------------------------------------------
    // The page's own playee, over its play list, handed to the player to play its items.
    virtual Playee* GetPlayee() const { return _playee.get(); }
    // Non-zero when the player plays only the selection (from its start) rather than the album's
    // whole list; pages that play their whole list follow the play position with page and cells.
    virtual int PlaysSelectionOnly() const { return 1; }
    // Turns to the page of the clip at `position` of the play list; PlaysSelectionOnly's value
    // when the page plays only its selection.
    virtual int ShowClipAt(Timecode position);
    // Hands the play list to the page's playee at `start` and makes it the player's (`play`);
    // `rebuild` builds a missing play list first. A negative start does nothing.
    virtual void PlaySelection(int32_t start, bool play, bool rebuild);
    virtual void OnPlaybackStarted() {}
    // The selected and drawn-selected clips are compared with those of the last call: a changed
    // selection drops the selection list (and the play list of pages that play their selection).
    virtual void UpdateSelectionSnapshot();
    // The list the player plays, built when missing.
    ClipList* GetPlayList();
    // Copies of the drawn-selected items, selected, laid out from 0.
    virtual RefPtr<ClipList> BuildPlayList();
    // What leaves the album by the clipboard or "add to movie", built when missing.
    ClipList* GetSelectionList();
    // Both lists are made again on their next use.
    void DropPlayLists();
    // The player's position message: the page and the cells follow the position.
    virtual int OnPlayerPosition(WPARAM wparam, Timecode position);
    // The cell of the clip that covers `position` of the play list (cell 0's item when none);
    // null when it lies beyond the cells.
    virtual AlbumSnapshot* GetCellAt(Timecode position) const;
    // The cell under the play position draws itself playing; while playing it is drawn selected.
    void HighlightPlaying(Timecode position, bool playing);
    AlbumSnapshot* GetHighlightedCell() const { return _highlighted_cell; }

    // ---- Thumbnail commands ------------------------------------------------------------------
    virtual void SetThumbnailAspect(bool wide) { (void)wide; }
    // The style is kept in the settings and every thumbnail drawn again.
    virtual void SetThumbnailBackground(int style);
    // Checked: the movie is 16:9; never enabled here.
    virtual void GetThumbnailAspectState(bool& checked, bool& enabled) const;
    // Copies the selection list to the clipboard in the library's format; false when it holds
    // no clip shown selected.
    bool CopySelectionToClipboard();
    // The aspect a cell's thumbnail of `clip` takes before it is rendered; -1 keeps the cell's.
    virtual int GetThumbnailAspectFor(const Clip& clip) const { (void)clip; return -1; }
    virtual bool LoadView();
    virtual void CreateCells(int view_kind);
    virtual AlbumSnapshot* NewCell() { return new AlbumSnapshot; }
    AlbumSnapshot* GetCell(int i) const { return i >= 0 && i < kMostCells ? _cells[i] : nullptr; }
    RECT GetCellRect(int i) const { return i >= 0 && i < kMostCells ? _cell_rects[i] : RECT{}; }
    virtual void SetViewKind(int kind) { _view_kind = kind; }
    bool IsLoaded() const { return _loaded; }
    void SetLoaded(bool loaded) { _loaded = loaded; }
    virtual void Refresh() { _loaded = false; }
    bool MultiSelect() const { return _multi_select; }

    int GetPage() const { return _page; }
    int GetPageCount();
    int GetPageOfClip(int index) const;
    void UpdatePageButtons();
    void ShowCells();
    void RefreshSelectionMarks(bool apply);
    int32_t ApplySelection(const std::vector<int32_t>& indices, int32_t current, int32_t anchor);
    void SetShownSelection(const std::vector<int32_t>& indices);
    void ClearSelection();
    void ClearShownSelection();
    int32_t SelectViaKeyboard(int32_t direction, bool extend);
    int32_t SelectViaMouseClick(int32_t index, int32_t flags, bool shown_only);
    // `rect` in library client coordinates.
    int32_t SelectViaTrackerRect(const RECT& rect, int32_t flags, bool live);
    void SelectClipByName(const std::string& name);
    void ResetThumbnails();
    // Every cell takes its in-use mark from `used` (none without a clip); a cell whose shown mark
    // differs shows the new one.
    void ShowInUseMarks(const std::function<bool(const AlbumSnapshot&)>& used);
    void InvalidateCells();
    void OnNextPage();
    void OnPrevPage();
    int32_t GetAnchor() const { return _anchor; }
    void SetAnchor(int32_t anchor) { _anchor = anchor; }
    // What leaves the album by a drag or the clipboard: copies of the drawn-selected items, laid
    // out from 0.
    virtual RefPtr<ClipList> BuildSelectionList();
    // The selection list, on any track, as a drag of the cells carries it.
    RefPtr<ClipList> BuildDragList();

    // Subscriber: the movie's clip list changed, or is going away.
    void OnNotify(Notifier* notifier) override;
    void OnNotifierGone(Notifier* notifier) override;

    // The tool tip of a control of the page: the string named by its id, else (for a cell) the
    // cell's text, the kind of a title or disc menu said in the user's language.
    std::string GetToolTipText(HWND control) const;

    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    // The page's own commands; while one of its menus is open, the main window's too, so that the
    // menu offers and runs them in the page's place.
    BOOL OnCmdMsg(UINT id, int code, void* extra) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    // Shows `menu` at the screen point, owned by the page, and runs the chosen command.
    void TrackMenu(CMenu& menu, CPoint screen_point);

    // Skin coordinates into page coordinates.
    static RECT ToPage(const RECT& skin_rect);

protected:
    // Posted by the renderer thread: the cells whose thumbnails it made are drawn again.
    static constexpr UINT kRedrawRenderedCells = WM_APP + 0x117;

    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMButtonUp(UINT flags, CPoint point) override;
    // The page's menu of its views (scenes page only).
    void OnContextMenu(CWnd* wnd, CPoint point) override;
    void DrawPageNumber(CDC& dc);
    // Follows the movie's main clip list when a movie is open and the page follows none.
    void FollowMovie();
    // The page-number line is drawn again.
    void InvalidatePageNumber();

    // Shared by all pages: the album's background, its place in the library, the page-number line
    // and the subclasses' reference rectangle, all filled by the first page that loads the skin.
    static Dib& SharedBackground();
    static RECT& AlbumRect();
    static RECT& PageNumberRect();
    static RECT& ReferenceRect();

    DibButton _prev_button, _next_button;
    mutable std::recursive_mutex _cells_lock;
    std::array<AlbumSnapshot*, kMostCells> _cells{};
    std::array<RECT, kMostCells> _cell_rects{};
    int _view_kind = 0;
    int _page = 0;
    int32_t _anchor = -1;
    bool _multi_select = true;
    bool _loaded = false;
    int _rows = 4;
    int _columns = 4;
    UINT _template_id = 0;
    // The template's controls that the page does not name.
    std::vector<std::unique_ptr<CWnd>> _template_controls;
    // The movie's clip list the page follows; not owned.
    Notifier* _movie_list = nullptr;
    RefPtr<ClipList> _selection_snapshot;
    RefPtr<ClipList> _play_list;
    RefPtr<ClipList> _selection_list;
    std::unique_ptr<Playee> _playee;
    AlbumSnapshot* _highlighted_cell = nullptr;
    // A menu of the page is open: commands the page does not know go to the main window.
    bool _menu_open = false;

private:
    void RegisterAlbumCommands();
};

}  // namespace fw
