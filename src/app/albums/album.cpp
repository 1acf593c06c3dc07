/*
 * Runs a page of the library: a grid of cells over one page of a clip list, with its selection,
 * thumbnails, commands and playback. Create makes the window, InitializeSkin places it, LoadView
 * makes the cells and ShowPage gives them their clips. Clicks and keys pass through a SelectionMap
 * to ApplySelection, which changes the clips' real selection and then the drawn one, a separate
 * flag that a press or playback can change alone. Thumbnails are rendered one at a time and
 * announced to the window by a posted message. The cells are guarded by `_cells_lock`; methods
 * leave its scope before calling others that take it.
 */
#include "app/albums/album.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "app/albums/audio_album.h"
#include "app/albums/library.h"
#include "app/albums/tape_album.h"
#include "app/albums/transition_album.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/commands/album_commands.h"
#include "app/model/commands/placement_commands.h"
#include "app/model/menu_helper.h"
#include "app/model/movie.h"
#include "app/model/track_info.h"
#include "app/model/view_state.h"
#include "app/uikit/main_windows.h"
#include "app/uikit/playee.h"
#include "app/uikit/player_panel.h"
#include "app/uikit/drop_source.h"
#include "app/uikit/skin.h"
#include "app/uikit/tip_text.h"
#include "app/uikit/window_texts.h"
#include "app/views/selection_map.h"
#include "platform/object/trace.h"
#include "platform/ui/app.h"
#include "platform/ui/dataobject.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/menu.h"
#include "platform/ui/messages.h"
#include "platform/ui/tooltip.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

constexpr COLORREF kFace = RGB(0x20, 0x23, 0x2a);
constexpr COLORREF kLine = RGB(0x3a, 0x3f, 0x4b);
constexpr COLORREF kAccent = RGB(0x2f, 0xc6, 0xa8);
constexpr COLORREF kOnAccent = RGB(0x06, 0x23, 0x1d);
constexpr COLORREF kText = RGB(0xe8, 0xea, 0xee);
constexpr COLORREF kSecondary = RGB(0x9a, 0xa1, 0xae);
constexpr int kInUseMarkSize = 10;

// Draws four strips that lie inside `r`, so a frame never spills over the rectangle it is given.
void FillFrame(CDC& dc, RECT r, int width, COLORREF colour) {
    dc.FillSolidRect(r.left, r.top, r.right - r.left, width, colour);
    dc.FillSolidRect(r.left, r.bottom - width, r.right - r.left, width, colour);
    dc.FillSolidRect(r.left, r.top, width, r.bottom - r.top, colour);
    dc.FillSolidRect(r.right - width, r.top, width, r.bottom - r.top, colour);
}

// The skin's name of the layer that lays out a view kind's cells.
const char* ReferenceLayer(int view_kind) {
    switch (view_kind) {
        case 0: return "Scene View Reference";
        case 1:
        case 3: return "Detail View Reference";
        case 2: return "List View Reference";
        default: return "Transition View Reference";
    }
}

// Puts the cell's number in the upper 16 bits and sets all the lower ones: cell 2 has the key
// 0x0002FFFF.
uint32_t CellKey(int i) { return (static_cast<uint32_t>(i) << 16) | 0xFFFF; }

// The place of `clip` in `list`; -1 when it is none of its clips.
int IndexIn(const ClipList& list, const Clip* clip) {
    // Compares pointers, not contents, so a copy of a clip is not found in the list that holds its
    // original.
    int i = 0;
    for (const RefPtr<Clip>& each : list.Clips()) {
        if (each.Get() == clip) return i;
        ++i;
    }
    return -1;
}

}  // namespace

// ---- The cell -------------------------------------------------------------------------------------

Album* AlbumSnapshot::GetAlbum() const { return dynamic_cast<Album*>(GetParent()); }

// The clip's own comment goes first; without one, the text shown under the cell is used.
std::string AlbumSnapshot::GetTipText() const {
    if (!_clip) return {};
    return _clip->GetComment().empty() ? _clip->GetDisplayComment() : _clip->GetComment();
}

// Decides the layout by shape alone: 200 x 90 is a line of a detail view, 200 x 100 is not. A cell
// without a window has an empty rectangle and counts as not wide.
bool AlbumSnapshot::IsWide() const {
    RECT client{};
    if (m_hWnd) GetClientRect(&client);
    return client.right > 2 * client.bottom;
}

RECT AlbumSnapshot::GetThumbnailRect() const {
    RECT client{};
    if (m_hWnd) GetClientRect(&client);
    if (IsWide()) {
        // A line of a detail view: the thumbnail at its left, the text beside it.
        const int height = std::max(0, static_cast<int>(client.bottom) - 8);
        // Keeps 4 pixels free above and below and makes the picture 4:3. A cell 68 high gives 60
        // lines, so the rectangle is 4, 4, 84, 64.
        return RECT{4, 4, 4 + height * 4 / 3, 4 + height};
    }
    const int width = client.right - 8;
    // The picture takes the full width unless the label would then lose its room. With a client
    // width of 108, 100 are usable and the height is 75 if the cell is high enough; otherwise the
    // height gives way and the width follows it. The lower bound of 0 stops a tiny cell from
    // giving a negative size.
    const int height = std::max(0, std::min(width * 3 / 4, static_cast<int>(client.bottom) - kLabelHeight - 4));
    const int thumb_width = height * 4 / 3;
    const int left = (client.right - thumb_width) / 2;
    return RECT{left, 4, left + thumb_width, 4 + height};
}

void AlbumSnapshot::OnPaint() {
    CPaintDC dc(this);
    RECT client{};
    GetClientRect(&client);
    const bool selected = IsDrawnSelected();
    // A selected cell is filled with the accent colour instead of the background, and its text
    // changes colour to match further down.
    if (_background.IsValid() && !selected) {
        const POINT origin{0, 0};
        _background.Draw(&dc, &client, &origin);
    } else {
        dc.FillSolidRect(&client, selected ? kAccent : kFace);
    }
    const RECT thumb = GetThumbnailRect();
    RefPtr<Dib> picture = _clip ? _clip->GetThumbnail() : nullptr;
    // The picture is drawn only after RenderNextThumbnail has set the state to 1. Until then an
    // outline holds its place, even if the clip still has an older picture.
    if (picture && picture->IsValid() && _state == 1) {
        RECT inner = thumb;
        picture->StretchDraw(&dc, &inner);
    } else {
        FillFrame(dc, thumb, 1, kLine);
    }
    if (_in_use_shown) {
        // The in-use mark: a flag in the thumbnail's corner.
        const RECT mark{thumb.right - kInUseMarkSize - 4, thumb.top + 4, thumb.right - 4,
                        thumb.top + 4 + kInUseMarkSize};
        dc.FillSolidRect(&mark, kAccent);
        FillFrame(dc, mark, 1, kOnAccent);
    }
    if (!_clip) return;
    const bool wide = IsWide();
    RECT label = wide ? RECT{thumb.right + 8, 4, client.right - 4, client.bottom - 4}
                      : RECT{4, thumb.bottom + 2, client.right - 4, client.bottom};
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(selected ? kOnAccent : kText);
    dc.DrawText(_clip->GetDisplayComment(), &label,
                (wide ? DT_LEFT : DT_CENTER) | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

// Selects in two steps. The press changes only the drawn selection, which is what gets dragged;
// the real selection follows through a command once it is known that the press was not a drop.
void AlbumSnapshot::OnLButtonDown(UINT flags, CPoint point) {
    GetViewState().StopPlayer();
    Album* album = GetAlbum();
    if (!album || !_clip) return;
    // On a page that holds a single selection, Shift and Ctrl are dropped here, so the rest treats
    // the press as a plain click.
    if (!album->MultiSelect()) flags &= ~(MK_SHIFT | MK_CONTROL);
    // Takes the marks off the movie's clips, so that the movie and the album do not both look
    // selected.
    if (ClipList* movie = Movie::GetCurrentClipList(); movie && movie->HasDrawnSelection()) {
        for (const RefPtr<Clip>& clip : movie->Clips()) clip->SetShownSelected(false);
        GetViewState().RedrawMovieWindow(1);
    }
    // Copied because the drag runs for a while before the last use: the later calls must mean the
    // clip that was pressed, even if the cell has been given another.
    const int32_t index = _index;
    const int32_t key_flags = static_cast<int32_t>(flags & (MK_SHIFT | MK_CONTROL));
    // Must come before BuildDragList, which collects the clips by their drawn selection.
    album->SelectViaMouseClick(index, key_flags, true);
    RefPtr<ClipList> dragged = album->BuildDragList();
    // The preview is cued at the clip, not started.
    if (Clip* clip = album->GetClipList().GetClipByIndex(index, false))
        album->PlaySelection(clip->GetStart(false).GetValue(), false, true);
    bool selects = true;
    if (dragged && dragged->GetCount() > 0) {
        COleDataSource source;
        if (dragged->CopyToDataSource(source, Library::GetClipboardFormat())) {
            CPoint at = point;
            ClientToScreen(&at);
            const RECT start{at.x - 2, at.y - 2, at.x + 2, at.y + 2};
            // Paints the whole window at once, so that the new marks are on the screen before the
            // drag takes over.
            if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
                main->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            DropSource drop;
            const DROPEFFECT effect = source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_SCROLL, &start, &drop);
            // A drop that did not match the movie's picture size or frame rate says so once.
            if (Movie* movie = Movie::GetCurrent()) {
                movie->ShowPendingWarning(0);
                movie->ShowPendingWarning(1);
            }
            ShowStatusMessage(std::string(), false, 0);
            // The click goes on to select if nothing was dropped, unless a drag was started on a
            // clip that was already selected. A plain click on a selected clip therefore still
            // selects it alone, while a drag that was given up leaves a multiple selection as it
            // was.
            selects = effect == DROPEFFECT_NONE && (!_clip || !_clip->IsSelected() || !drop.m_bDragStarted);
        } else {
            TracePrintf("AlbumSnapshot - the items cannot be handed over\n");
        }
    }
    if (!selects) return;
    // A plain click on the selected scene of the comments view opens its comment instead.
    auto* scenes = dynamic_cast<TapeAlbum*>(album);
    if (scenes && scenes->GetViewKind() == 1 && key_flags == 0 && _clip && _clip->IsSelected()) {
        scenes->EditCommentOf(index);
        return;
    }
    AlbumSelectViaMouseCommand(index, key_flags).Execute(true);
}

void AlbumSnapshot::OnLButtonDblClk(UINT, CPoint) {
    if (Album* album = GetAlbum()) album->OnItemDoubleClick(this);
}

// Selects the clip first if needed, so that the play command that follows has it as its selection.
void AlbumSnapshot::OnMButtonUp(UINT flags, CPoint) {
    if (_clip && !_clip->IsSelected())
        AlbumSelectViaMouseCommand(_index, static_cast<int32_t>(flags & (MK_SHIFT | MK_CONTROL))).Execute(true);
    if (PlayerPanel* player = GetPlayerPanel(); player && player->Window()->m_hWnd) player->OnPlayPause();
}

namespace {

// A menu entry: a string's text (translated) and its command; a zero string is a separator.
struct MenuEntry {
    UINT text;
    UINT command;
};

void AppendEntries(CMenu& menu, std::initializer_list<MenuEntry> entries) {
    for (const MenuEntry& entry : entries) {
        if (entry.text == 0) {
            menu.AppendMenu(MF_SEPARATOR);
            continue;
        }
        AString text(AString::LoadResourceString(entry.text));
        text.Translate();
        menu.AppendMenu(MF_STRING, entry.command, text);
    }
}

}  // namespace

// Scene pages get a menu of their own and return early. The other pages share the short menu, to
// which those with picture thumbnails add the entries for shape and background.
void AlbumSnapshot::BuildContextMenu(CMenu& menu) {
    Album* album = GetAlbum();
    if (auto* scenes = dynamic_cast<TapeAlbum*>(album)) {
        const int view = scenes->GetViewKind();
        AppendEntries(menu, {{ids::kTransitionMenuPlay, ids::kCommandPlayPause},
                             {ids::kAlbumMenuAddToMovie, ids::kCommandAddToMovie},
                             {0, 0},
                             {ids::kClipMenuCopy, ids::kCommandCopy},
                             {0, 0}});
        // View kinds 0 and 1 list scenes. The commands that join, split or detect scenes, or look
        // one up in the movie, are offered there and left out for the other kinds.
        const bool scene_view = view == 0 || view == 1;
        if (scene_view)
            AppendEntries(menu, {{ids::kAlbumMenuCombineScenes, ids::kCommandCombineScenes},
                                 {ids::kAlbumMenuSplitScene, ids::kCommandSplitScene},
                                 {ids::kAlbumMenuSubdivideScenes, ids::kCommandSubdivideScenes},
                                 {ids::kAlbumMenuDetectByContent, ids::kCommandDetectScenesByContent},
                                 {ids::kAlbumMenuDetectByTime, ids::kCommandDetectScenesByTime},
                                 {0, 0}});
        AppendEntries(menu, {{ids::kMenuThumbnails4x3, ids::kCommandThumbnails4x3},
                             {ids::kMenuThumbnails16x9, ids::kCommandThumbnails16x9}});
        if (scene_view)
            AppendEntries(menu, {{0, 0},
                                 {ids::kAlbumMenuSetThumbnail, ids::kCommandSetSceneThumbnail},
                                 {ids::kAlbumMenuFindInMovie, ids::kCommandFindSceneInMovie}});
        AppendEntries(menu, {{0, 0},
                             {ids::kMenuPlainAlbum, ids::kCommandAlbumPlain},
                             {ids::kMenuDetailedAlbum, ids::kCommandAlbumDetailedScenes}});
        return;
    }
    AppendEntries(menu, {{ids::kAlbumMenuAddToMovie, ids::kCommandAddToMovie},
                         {0, 0},
                         {ids::kClipMenuCopy, ids::kCommandCopy}});
    // Transitions and sounds have no use for the thumbnail entries, so their menu ends here.
    if (dynamic_cast<TransitionAlbum*>(album) || dynamic_cast<AudioAlbum*>(album)) return;
    AppendEntries(menu, {{0, 0},
                         {ids::kMenuThumbnails4x3, ids::kCommandThumbnails4x3},
                         {ids::kMenuThumbnails16x9, ids::kCommandThumbnails16x9},
                         {0, 0},
                         {ids::kMenuThumbnailsDark, ids::kCommandThumbnailsDark},
                         {ids::kMenuThumbnailsLight, ids::kCommandThumbnailsLight}});
}

void AlbumSnapshot::OnContextMenu(CWnd*, CPoint point) {
    GetViewState().StopPlayer();
    Album* album = GetAlbum();
    if (!album || !_clip) return;
    // Clicking on an unselected clip selects it before the menu opens, as the menu's commands work
    // on the selection. On a selected clip the selection stays, so a command can apply to several.
    if (!_clip->IsSelected()) {
        AlbumSelectViaMouseCommand(_index, 0).Execute(true);
        // Sent, not posted, so the player has dealt with it before the menu opens.
        if (PlayerPanel* player = GetPlayerPanel(); player && player->Window()->m_hWnd)
            player->Window()->SendMessage(PlayerPanel::kMsgRefresh, 0, 0);
    }
    // Windows reports a menu asked for by key with the position -1, -1.
    if (point.x == -1 && point.y == -1) {
        // From the keyboard: at the cell's corner.
        point = CPoint(0, 0);
        ClientToScreen(&point);
    }
    CMenu menu;
    if (!menu.CreatePopupMenu()) return;
    BuildContextMenu(menu);
    album->TrackMenu(menu, point);
}

// ---- The page -------------------------------------------------------------------------------------

Album::Album(UINT template_id, bool multi_select) : _multi_select(multi_select), _template_id(template_id) {
    RegisterAlbumCommands();
}

// The order matters. A player that still shows this page's playee gets the movie's back before
// ours is destroyed, as it is given a raw pointer. The page then leaves the movie's notifications,
// and last come the cells, under the lock because other methods walk them.
Album::~Album() {
    if (PlayerPanel* player = GetPlayerPanel(); player && _playee && player->GetPlayee() == _playee.get())
        player->SetPlayee(player->GetMoviePlayee());
    _playee.reset();
    if (_movie_list) _movie_list->Unsubscribe(this);
    std::lock_guard lock(_cells_lock);
    for (AlbumSnapshot*& cell : _cells) {
        delete cell;
        cell = nullptr;
    }
}

// Shared by the pages of the library, like the three rectangles below: the first InitializeSkin
// that gets the image fills them and later pages reuse them.
Dib& Album::SharedBackground() {
    static Dib background;
    return background;
}

RECT& Album::AlbumRect() {
    static RECT rect{};
    return rect;
}

RECT& Album::PageNumberRect() {
    static RECT rect{};
    return rect;
}

RECT& Album::ReferenceRect() {
    static RECT rect{};
    return rect;
}

// Moves a rectangle from the skin's window coordinates to those of the page. With the album at 10,
// 50, the left top corner 30, 80 becomes 20, 30.
RECT Album::ToPage(const RECT& r) {
    const RECT& album = AlbumRect();
    return RECT{r.left - album.left, r.top - album.top, r.right - album.left, r.bottom - album.top};
}

// Makes the window and its controls, then calls OnInitDialog itself, since this is a plain window
// and not a real dialog. The 1 x 1 size is provisional; InitializeSkin sets the true one.
bool Album::Create(UINT template_id, CWnd* parent) {
    if (!_playee) _playee = std::make_unique<Playee>(Playee::NewId(), GetPlayList(), this);
    if (!CWnd::Create(nullptr, "Album", WS_CHILD | WS_CLIPCHILDREN, RECT{0, 0, 1, 1}, parent, template_id)) {
        TracePrintf("Album::Create failed\n");
        return false;
    }
    // The template's controls; the skin places them afterwards.
    if (const DialogTemplate* controls = FindDialogTemplate(static_cast<int>(template_id))) {
        // Dialog units are a quarter of the base width and an eighth of the base height. With base
        // units of 8 x 16, an item at 10, 10 lands at pixel 20, 20.
        const CSize units = DialogBaseUnits();
        const HFONT font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
        for (const DialogItemTemplate& item : controls->items) {
            // An item that GetTemplateControl knows uses that control object; for others a plain
            // window is made and owned by `_template_controls`.
            CWnd* control = GetTemplateControl(static_cast<UINT>(item.id));
            if (!control) control = _template_controls.emplace_back(std::make_unique<CWnd>()).get();
            const RECT r{item.x * units.cx / 4, item.y * units.cy / 8, (item.x + item.cx) * units.cx / 4,
                         (item.y + item.cy) * units.cy / 8};
            if (!control->CreateEx(item.ex_style, item.class_name.c_str(), item.text.c_str(), item.style | WS_CHILD, r,
                                   this, static_cast<UINT>(item.id))) {
                TracePrintf("Album::Create - control %d of template %u cannot be made\n", item.id, template_id);
                // One control that fails takes the whole page down, so a caller that gets true has
                // a complete set.
                DestroyWindow();
                return false;
            }
            ::SendMessage(control->m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        }
    }
    return OnInitDialog() != FALSE;
}

BOOL Album::OnInitDialog() {
    SetWindowText("Album");
    FollowMovie();
    EnableToolTips(TRUE);
    return TRUE;
}

// Does nothing once subscribed, so it can be called again at each showing: a page made before
// there was a movie catches up then.
void Album::FollowMovie() {
    if (_movie_list) return;
    if (ClipList* movie = Movie::GetCurrentClipList()) {
        movie->Subscribe(this);
        _movie_list = movie;
    }
}

// A hidden page ignores changes of the movie. It loses nothing, as ShowAlbum calls OnPageShown
// when the page appears.
void Album::OnNotify(Notifier*) {
    if (m_hWnd && IsWindowVisible()) OnPageShown();
}

void Album::OnNotifierGone(Notifier* notifier) {
    // Forgetting the list keeps the destructor from unsubscribing from an object that is gone, and
    // lets FollowMovie subscribe to the next movie.
    if (notifier == _movie_list) _movie_list = nullptr;
}

bool Album::InitializeSkin() {
    Skin skin;
    if (!skin.Load(kSkin)) {
        TracePrintf("Album::InitializeSkin - Failed to load skin\n");
        return false;
    }
    // The valid background also serves as the sign that the shared rectangles are set. If the
    // image could not be loaded, the next page to come here tries again.
    if (!SharedBackground().IsValid()) {
        RECT album{};
        skin.GetWindowReference(kAlbumKey, album);
        AlbumRect() = album;
        skin.GetLayerImage("Background", SharedBackground(), album, 24, false);
        RECT r{};
        if (skin.GetWindowReference(kPageNumberKey, r)) PageNumberRect() = r;
        if (skin.GetWindowReference(kReferenceKey, r)) ReferenceRect() = r;
    }
    const RECT& album = AlbumRect();
    if (m_hWnd)
        SetWindowPos(nullptr, album.left, album.top, album.right - album.left, album.bottom - album.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    const Dib* background = SharedBackground().IsValid() ? &SharedBackground() : nullptr;
    // The buttons need a parent window and are cut from the shared background, so they come after
    // both.
    if (m_hWnd) {
        _next_button.CreateFromSkin(0, kNextPageButton, 0, this, skin, kAlbumKey, kNextPageKey, background,
                                    DibButton::kNoOffset, false, true);
        _prev_button.CreateFromSkin(0, kPrevPageButton, 0, this, skin, kAlbumKey, kPrevPageKey, background,
                                    DibButton::kNoOffset, false, true);
    }
    // Unloaded before LoadView, which opens the skin again for the cells. ShowPage has to follow
    // LoadView, because new cells have no clip yet.
    skin.Unload();
    LoadView();
    ShowPage(0);
    return true;
}

// Replaces the cells with those of the current view kind, holding the lock throughout so that
// nobody meets a deleted cell. The new ones stay empty until ShowPage or RefreshCells fills them.
bool Album::LoadView() {
    std::lock_guard lock(_cells_lock);
    for (AlbumSnapshot*& cell : _cells) {
        delete cell;
        cell = nullptr;
    }
    // The cell drawn playing went with the others.
    _highlighted_cell = nullptr;
    CreateCells(GetViewKind());
    return true;
}

// Expects the caller to hold `_cells_lock`, as LoadView does.
void Album::CreateCells(int view_kind) {
    Skin skin;
    if (!skin.Load(kSkin)) {
        TracePrintf("Album::LoadView - Failed to load skin\n");
        return;
    }
    const char* layer = ReferenceLayer(view_kind);
    _cell_rects = {};
    int n = 0;
    for (int i = 0; i < kMostCells; ++i) {
        RECT r{};
        // The skin decides how many cells there are: the first missing key ends the grid, with
        // kMostCells as the upper limit.
        if (!skin.GetLayerRect(layer, CellKey(i), r)) break;
        _cell_rects[i] = ToPage(r);
        AlbumSnapshot* cell = NewCell();
        if (cell && m_hWnd)
            cell->CreateFromSkin(this, skin, layer, CellKey(i), kAlbumKey, SharedBackground(), kFirstCellId + i);
        _cells[i] = cell;
        ++n;
    }
    skin.Unload();
    _rows = 1;
    _columns = 1;
    // Counts the grid from the rectangles: cells in line with the first one's left edge give the
    // rows, those level with its top give the columns. Twelve cells in three rows of four give 1 +
    // 2 rows and 1 + 3 columns. Without cells both stay 1.
    for (int i = 1; i < n; ++i) {
        if (_cell_rects[i].left == _cell_rects[0].left) ++_rows;
        if (_cell_rects[i].top == _cell_rects[0].top) ++_columns;
    }
}

int Album::GetPageOfClip(int index) const {
    const int per_page = GetCellsPerPage();
    // The test prevents a division by zero before the cells exist. Where items map straight to
    // cells, item 13 with 12 cells a page is on page 1, the second.
    return per_page < 1 ? 0 : ItemToCellIndex(index) / per_page;
}

int Album::GetPageCount() {
    const int count = static_cast<int>(GetClipList().GetCount());
    // An empty list still counts as one page, so there is always a page 0 to show.
    return count == 0 ? 1 : GetPageOfClip(count - 1) + 1;
}

// Gives the cells the clips of `page` and shows those that got one. The page number is not checked
// here; one past the end merely yields empty cells, so callers keep it in range. The inner block
// lets go of the lock before ShowCells takes it.
void Album::ShowPage(int page) {
    {
        std::lock_guard lock(_cells_lock);
        _page = page;
        const int per_page = GetCellsPerPage();
        ClipList& list = GetClipList();
        for (int i = 0; i < per_page && i < kMostCells; ++i) {
            AlbumSnapshot* cell = _cells[i];
            if (!cell) continue;
            const int item = CellToItemIndex(i + per_page * page);
            if (item >= 0 && item < static_cast<int>(list.GetCount()))
                cell->SetClip(item, list);
            else
                cell->ClearClip();
            // State 0 queues the cell for RenderNextThumbnail. Each cell is hidden first, so that
            // cells left over on a short last page do not remain visible.
            cell->SetState(0, true);
            if (cell->m_hWnd) cell->ShowWindow(SW_HIDE);
        }
    }
    OnPageShown();
    InvalidatePageNumber();
    ShowCells();
    UpdatePageButtons();
    if (Library* library = dynamic_cast<Library*>(GetParent())) library->SetActive(true, false);
}

void Album::ShowCells() {
    std::lock_guard lock(_cells_lock);
    for (AlbumSnapshot* cell : _cells) {
        // Cells without a clip are passed over and so stay hidden.
        if (!cell || !cell->m_hWnd || !cell->GetClip()) continue;
        cell->ShowWindow(SW_SHOW);
        ::SetWindowPos(cell->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

void Album::UpdatePageButtons() {
    const int count = static_cast<int>(GetClipList().GetCount());
    const int last = count == 0 ? 0 : GetPageOfClip(count - 1);
    // Pages count from 0, so the forward button disappears on page `last` and the back button on
    // page 0.
    if (_next_button.m_hWnd) _next_button.ShowWindow(_page < last ? SW_SHOW : SW_HIDE);
    if (_prev_button.m_hWnd) _prev_button.ShowWindow(_page >= 1 ? SW_SHOW : SW_HIDE);
}

// For a list that has grown or shrunk at its end. If the last page is the one shown, its cells are
// refilled in place; if not, the page turns there when asked to, and otherwise just the page
// number and buttons are brought up to date.
void Album::RefreshCells(bool turn_to_new) {
    const int count = static_cast<int>(GetClipList().GetCount());
    const int last = count == 0 ? 0 : GetPageOfClip(count - 1);
    if (last == _page) {
        {
            std::lock_guard lock(_cells_lock);
            const int per_page = GetCellsPerPage();
            ClipList& list = GetClipList();
            for (int i = 0; i < per_page && i < kMostCells; ++i) {
                if (!_cells[i]) continue;
                const int item = CellToItemIndex(i + per_page * _page);
                if (item < count) {
                    _cells[i]->SetClip(item, list);
                } else {
                    // A cell left without a scene goes, or it would go on showing the scene it had.
                    _cells[i]->ClearClip();
                    if (_cells[i]->m_hWnd) _cells[i]->ShowWindow(SW_HIDE);
                }
            }
        }
        ShowCells();
    } else if (turn_to_new) {
        ShowPage(last);
    } else {
        InvalidatePageNumber();
        UpdatePageButtons();
    }
}

void Album::ShowAlbum(bool show) {
    if (show) {
        FollowMovie();
        // Makes up for the movie's changes that OnNotify ignored while the page was hidden, before
        // the window becomes visible.
        OnPageShown();
    }
    if (m_hWnd) ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void Album::OnNextPage() {
    // Checked here because the command turns the page without being asked whether there is one.
    if (_page < GetPageCount() - 1) AlbumNextPageCommand().Execute(true);
}

void Album::OnPrevPage() {
    if (_page >= 1) AlbumPrevPageCommand().Execute(true);
}

// ---- Selection ------------------------------------------------------------------------------------

void Album::RefreshSelectionMarks(bool apply) {
    std::lock_guard lock(_cells_lock);
    for (AlbumSnapshot* cell : _cells) {
        Clip* clip = cell ? cell->GetClip() : nullptr;
        // Cells whose drawn mark already agrees with the real selection are not repainted, which
        // avoids flicker. The walk goes over cells, so it concerns the clips of the page on show.
        if (!clip || clip->IsShownSelected() == clip->IsSelected()) continue;
        if (apply) clip->SetShownSelected(clip->IsSelected());
        if (cell->m_hWnd) cell->Invalidate(TRUE);
    }
}

// Makes `indices` the whole selection: clips not named in it are deselected. Returns the start of
// the current clip for the player to go to, -1 for a negative `current`, or 0 when `current` is
// past the end of the list.
int32_t Album::ApplySelection(const std::vector<int32_t>& indices, int32_t current, int32_t anchor) {
    ClipList& list = GetClipList();
    int32_t i = 0;
    Clip* current_clip = nullptr;
    for (const RefPtr<Clip>& clip : list.Clips()) {
        const bool on = std::find(indices.begin(), indices.end(), i) != indices.end();
        clip->SetSelected(on);
        if (i == current) current_clip = clip.Get();
        ++i;
    }
    RefreshSelectionMarks(true);
    _anchor = anchor;
    if (!current_clip) return current < 0 ? -1 : 0;
    // Turns the page only if the current clip is on another one, so a selection within the page
    // does not reset its thumbnails.
    if (GetPageOfClip(current) != _page) ShowPage(GetPageOfClip(current));
    return current_clip->GetStart(false).GetValue();
}

// Changes the drawn flags alone and leaves the real selection as it is. Each cell is painted at
// once, so the user sees the answer to a press even when a drag begins straight after it.
void Album::SetShownSelection(const std::vector<int32_t>& indices) {
    int32_t i = 0;
    for (const RefPtr<Clip>& clip : GetClipList().Clips()) {
        clip->SetShownSelected(std::find(indices.begin(), indices.end(), i) != indices.end());
        ++i;
    }
    std::lock_guard lock(_cells_lock);
    for (AlbumSnapshot* cell : _cells)
        if (cell && cell->m_hWnd && cell->GetClip()) {
            cell->Invalidate(TRUE);
            cell->UpdateWindow();
        }
}

void Album::ClearSelection() {
    for (const RefPtr<Clip>& clip : GetClipList().Clips()) clip->SetSelected(false);
    RefreshSelectionMarks(true);
}

void Album::ClearShownSelection() {
    for (const RefPtr<Clip>& clip : GetClipList().Clips()) clip->SetShownSelected(false);
    // Puts the mark back on those clips of the page that are really selected, so what goes is a
    // selection that was merely drawn.
    RefreshSelectionMarks(true);
}

// The SelectionMap works out the new selection, the current clip and the anchor from the old ones;
// ApplySelection then carries them out. Extending is ignored on a page with a single selection.
int32_t Album::SelectViaKeyboard(int32_t direction, bool extend) {
    SelectionMap map(GetClipList(), _anchor, false);
    std::vector<int32_t> list;
    int32_t current = -1, anchor = _anchor;
    map.SelectViaKeyboard(GetItemStep(), GetItemStep() * GetColumnCount() / 2, direction, extend && _multi_select,
                          list, current, anchor);
    return ApplySelection(list, current, anchor);
}

int32_t Album::SelectViaMouseClick(int32_t index, int32_t flags, bool shown_only) {
    SelectionMap map(GetClipList(), _anchor, false);
    std::vector<int32_t> list;
    int32_t current = -1, anchor = _anchor;
    map.SelectViaMouseClick(shown_only, index, flags & (selection_flags::kExtend | selection_flags::kToggle), list,
                            current, anchor);
    // A preview returns before `_anchor` is changed. The command that follows the press therefore
    // starts from the same anchor and arrives at the same selection.
    if (shown_only) {
        SetShownSelection(list);
        return -1;
    }
    return ApplySelection(list, current, anchor);
}

// `rect` is in the library's coordinates and is converted to the screen's, in which the cells
// compare themselves with it. While the band is being drawn, `live` changes only the look of the
// cells; the last call collects the cells touched and makes the real selection.
int32_t Album::SelectViaTrackerRect(const RECT& rect, int32_t flags, bool live) {
    CRect band = rect;
    // A band drawn upwards or to the left has its edges swapped and would otherwise touch nothing.
    band.NormalizeRect();
    if (CWnd* library = GetParent()) library->ClientToScreen(&band);
    std::vector<int32_t> hits;
    {
        std::lock_guard lock(_cells_lock);
        for (AlbumSnapshot* cell : _cells) {
            if (!cell || !cell->GetClip()) continue;
            if (live)
                cell->UpdateDrawnSelection(band, static_cast<UINT>(flags));
            else if (cell->Intersects(band))
                hits.push_back(cell->GetIndex());
        }
    }
    // The lock has been released by now, which ApplySelection needs, as it takes the lock itself.
    if (live) return -1;
    SelectionMap map(GetClipList(), _anchor, false);
    std::vector<int32_t> list;
    int32_t current = -1, anchor = _anchor;
    map.SelectViaIndexList(hits, flags, list, current, anchor);
    return ApplySelection(list, current, anchor);
}

// Upper and lower case count as equal, and the first match wins. If no clip has the name, the
// first page is shown and the selection stays unchanged.
void Album::SelectClipByName(const std::string& name) {
    int32_t i = 0;
    for (const RefPtr<Clip>& clip : GetClipList().Clips()) {
        if (strcasecmp(clip->GetName().c_str(), name.c_str()) == 0) {
            ApplySelection({i}, i, i);
            ShowPage(GetPageOfClip(i));
            return;
        }
        ++i;
    }
    ShowPage(0);
}

RefPtr<ClipList> Album::BuildSelectionList() {
    RefPtr<ClipList> list = new ClipList;
    for (const RefPtr<Clip>& clip : GetClipList().Clips()) {
        // Goes by the drawn selection, so it already works during a press, before the real
        // selection has been made.
        if (!clip->IsShownSelected()) continue;
        // The list gets copies, so its new times and tracks do not touch the album's own clips.
        Clip* copy = clip->Clone();
        copy->SetSelected(true);
        copy->SetShownSelected(true);
        list->AddTail(copy);
    }
    list->FixTimes();
    return list;
}

RefPtr<ClipList> Album::BuildDragList() {
    RefPtr<ClipList> dragged = BuildSelectionList();
    if (dragged) dragged->SetTrackOfAll(track::kAll);
    return dragged;
}

// ---- Thumbnails -----------------------------------------------------------------------------------

int Album::RenderNextThumbnail() {
    RefPtr<Clip> clip;
    RECT rect{};
    {
        // Finds the first cell still in state 0 and holds the lock just for that. The slow
        // rendering below runs without it, so the page can be used meanwhile.
        std::lock_guard lock(_cells_lock);
        for (AlbumSnapshot* cell : _cells) {
            if (!cell || !cell->GetClip() || cell->GetState() != 0) continue;
            clip = cell->GetItem();
            // A negative answer means that the cell keeps the aspect it has. It is set before the
            // rectangle is read.
            if (const int aspect = GetThumbnailAspectFor(*clip); aspect >= 0) cell->SetAspect(aspect);
            const RECT thumb = cell->GetThumbnailRect();
            rect = RECT{0, 0, thumb.right - thumb.left, thumb.bottom - thumb.top};
            break;
        }
    }
    // 0 says that no cell is waiting; 1, at the end, that one clip was dealt with and there may be
    // more.
    if (!clip) return 0;
    // The reference keeps the clip alive should the cells be given new items meanwhile; its picture
    // is swapped in under the clips' thumbnail lock.
    if (rect.right > 0 && rect.bottom > 0) clip->EnsureThumbnail(rect);
    {
        // The cells are searched again by clip, since the page may have been turned during the
        // rendering. In that case none matches and nothing is marked.
        std::lock_guard lock(_cells_lock);
        for (AlbumSnapshot* cell : _cells) {
            if (!cell || cell->GetClip() != clip.Get()) continue;
            // Cells that keep a picture of their own take it from the clip's new one.
            if (cell->HasThumbnailBuffer()) {
                const RECT thumb = cell->GetThumbnailRect();
                RenderCellPicture(*cell, RECT{0, 0, thumb.right - thumb.left, thumb.bottom - thumb.top});
            }
            // A graphic over a moving background is marked as such.
            cell->UpdateMotionMark();
            // Set even if the rectangle was empty and nothing was rendered; otherwise the same
            // cell would be found again on each call.
            cell->SetState(1, false);
        }
    }
    // The cells are redrawn on the page's own thread.
    if (m_hWnd) PostMessage(kRedrawRenderedCells);
    return 1;
}

// Tells each clip to update and puts the cells back to state 0, which makes RenderNextThumbnail go
// through them again.
void Album::ResetThumbnails() {
    std::lock_guard lock(_cells_lock);
    for (const RefPtr<Clip>& clip : GetClipList().Clips()) clip->Update();
    for (AlbumSnapshot* cell : _cells)
        if (cell) cell->SetState(0, true);
}

void Album::ShowInUseMarks(const std::function<bool(const AlbumSnapshot&)>& used) {
    std::lock_guard lock(_cells_lock);
    for (AlbumSnapshot* cell : _cells) {
        if (!cell) continue;
        // `used` is asked only about cells that hold a clip. An empty cell loses its mark.
        const bool in_use = cell->GetClip() && used(*cell);
        cell->SetInUse(in_use);
        if (in_use == cell->GetInUseShown()) continue;
        cell->SetInUseShown(in_use);
        if (cell->m_hWnd) cell->Invalidate(TRUE);
    }
}

void Album::InvalidateCells() {
    std::lock_guard lock(_cells_lock);
    for (AlbumSnapshot* cell : _cells)
        if (cell && cell->m_hWnd) cell->Invalidate(TRUE);
}

// ---- The movie ------------------------------------------------------------------------------------

int32_t Album::GetTrackForClip(const Clip& clip) const {
    // A clip without an asset goes to the first video track.
    return clip.GetAsset() ? clip.GetAsset()->GetDefaultTrack() : track::kVideo1;
}

Timecode Album::GetInsertPosition() const {
    Movie* movie = Movie::GetCurrent();
    if (!movie) return 0;
    const Timecode position = movie->GetPosition();
    // With the movie standing on its last frame, the clips go after it and not before it: duration
    // 100 and position 99 give 100, while position 50 stays 50.
    return movie->GetDuration() == position + 1 ? movie->GetDuration() : position;
}

void Album::AddSelectionToMovie() {
    // A list of its own: the movie takes its clips.
    RefPtr<ClipList> list = BuildSelectionList();
    if (!list || list->GetCount() == 0) return;
    Movie* movie = Movie::GetCurrent();
    if (!movie) return;
    const Timecode position = GetInsertPosition();
    // The first clip decides the track for the whole group.
    const int32_t track = GetTrackForClip(*list->GetClipByIndex(0, false));
    list->SetTrackOfAll(track::kAll);
    MenuHelper menus(movie->GetClipList());
    // PrepareDrop comes before the command and AfterMenuDrop after it, both on the same helper, so
    // the helper must live across the insertion.
    menus.PrepareDrop(*list, position);
    InsertClipsCommand command(*list, position, track, true);
    if (!command.IsEnabled()) return;
    command.Execute(true);
    menus.AfterMenuDrop();
    // The player goes to the end of what was added, before a transition that follows it.
    ClipList* movie_list = movie->GetClipList();
    Clip* last = nullptr;
    if (movie_list)
        for (const RefPtr<Clip>& clip : movie_list->Clips())
            if (clip->IsSelected()) last = clip.Get();
    // The seek is meant for a clip with pictures of its own, so a transition passes it on to the
    // clip behind it. If that is missing, or is a transition or a disc menu, the player stays
    // where it is.
    if (last && last->GetAsset() && last->GetAsset()->GetType() == asset_type::kTransition) last = last->GetNext(false);
    if (last && last->GetAsset() && last->GetAsset()->GetType() != asset_type::kTransition &&
        last->GetAsset()->GetType() != asset_type::kDiscMenu)
        RunPlayerSeek(last->GetEndBeforeTransition(), PlayerPanel::kSeekMoviePlayee, 2, 1);
}

// ---- Playing --------------------------------------------------------------------------------------

void Album::UpdateSelectionSnapshot() {
    RefPtr<ClipList> now = new ClipList;
    std::vector<const Clip*> chosen;
    for (const RefPtr<Clip>& clip : GetClipList().Clips())
        if (clip->IsSelected() || clip->IsShownSelected()) chosen.push_back(clip.Get());
    // Compares the number and then the clips themselves, in order. An unchanged choice returns
    // early and keeps the lists built from it.
    bool same = _selection_snapshot && _selection_snapshot->GetCount() == chosen.size();
    if (same) {
        size_t i = 0;
        for (const RefPtr<Clip>& clip : _selection_snapshot->Clips()) same = same && clip.Get() == chosen[i++];
    }
    if (same) return;
    // The snapshot holds the clips themselves: what counts is which items are chosen.
    for (const Clip* clip : chosen) now->AddTail(const_cast<Clip*>(clip));
    _selection_snapshot = now;
    _selection_list = nullptr;
    // The play list depends on the choice only on pages that play just the selection. Elsewhere it
    // stays valid when the selection changes. Dropped lists are built again when next asked for.
    if (PlaysSelectionOnly()) _play_list = nullptr;
}

RefPtr<ClipList> Album::BuildPlayList() {
    RefPtr<ClipList> list = new ClipList;
    list->CreateSelectedList(GetClipList(), true, false);
    for (const RefPtr<Clip>& clip : list->Clips()) {
        clip->SetSelected(true);
        clip->SetShownSelected(true);
    }
    list->FixTimes();
    return list;
}

// Builds the list on first use and keeps it until it is dropped. The second test turns a null
// result into an empty list, so the caller never gets null.
ClipList* Album::GetPlayList() {
    if (!_play_list) _play_list = BuildPlayList();
    if (!_play_list) _play_list = new ClipList;
    return _play_list.Get();
}

ClipList* Album::GetSelectionList() {
    if (!_selection_list) _selection_list = BuildSelectionList();
    if (!_selection_list) _selection_list = new ClipList;
    return _selection_list.Get();
}

// The snapshot goes as well, so that the next UpdateSelectionSnapshot does not take the old choice
// as still valid and the clips it refers to are released.
void Album::DropPlayLists() {
    _play_list = nullptr;
    _selection_list = nullptr;
    _selection_snapshot = nullptr;
}

// With `play` false this only cues: it sees to it that the play list exists and leaves the
// player's playee alone. A negative start, which ApplySelection returns when there is no current
// clip, does nothing.
void Album::PlaySelection(int32_t start, bool play, bool rebuild) {
    if (start < 0) return;
    // Such a play list holds nothing but the selection, so a start measured in the whole album
    // would not fit it.
    if (PlaysSelectionOnly()) start = 0;
    UpdateSelectionSnapshot();
    PlayerPanel* player = GetPlayerPanel();
    if (rebuild && !_play_list) {
        GetPlayList();
        if (!play) return;
        if (player) player->RequestUpdate(false);
    }
    if (!play) return;
    Playee* playee = GetPlayee();
    if (!_play_list) {
        GetPlayList();
        if (player) player->RequestUpdate(false);
    }
    if (!player || !playee) return;
    // With nothing to play the player is frozen, instead of being handed an empty list.
    if (_play_list->GetCount() == 0) {
        player->Freeze();
        player->RequestUpdate(false);
        return;
    }
    // The playee gets its list and start before the player gets the playee, so the player does not
    // begin with the previous list.
    playee->SetClipList(_play_list.Get(), start);
    player->RequestUpdate(false);
    player->SetPlayee(playee);
    OnPlaybackStarted();
}

// Turns to the page of the clip being played. A position that falls on no clip leaves the page
// alone, and a page that plays only its selection does not follow at all.
int Album::ShowClipAt(Timecode position) {
    if (const int only = PlaysSelectionOnly()) return only;
    Clip* clip = GetClipList().FindClipAt(position, track::kAll, asset_kind::kAnyKind);
    if (!clip) return 0;
    const int page = GetPageOfClip(IndexIn(GetClipList(), clip));
    if (page != _page) ShowPage(page);
    return 0;
}

// Gives the cell by its place within a page: where items map straight to cells, item 13 with 12 a
// page is cell 1. It does not check that this page is the one shown, which is why OnPlayerPosition
// calls ShowClipAt first. A position on no clip counts as item 0.
AlbumSnapshot* Album::GetCellAt(Timecode position) const {
    ClipList& list = const_cast<Album*>(this)->GetClipList();
    Clip* clip = list.FindClipAt(position, track::kAll, asset_kind::kAnyKind);
    const int index = clip ? IndexIn(list, clip) : 0;
    const int per_page = GetCellsPerPage();
    if (per_page < 1) return nullptr;
    const int cell = ItemToCellIndex(index < 0 ? 0 : index) % per_page;
    return cell < kMostCells ? _cells[cell] : nullptr;
}

void Album::HighlightPlaying(Timecode position, bool playing) {
    if (PlaysSelectionOnly()) return;
    AlbumSnapshot* cell = GetCellAt(position);
    if (cell) {
        Clip* clip = cell->GetClip();
        // With the player stopped, or the clip already marked, just the position bar moves, so the
        // whole cell is not repainted for each position.
        if (!playing || !clip || clip->IsShownSelected()) {
            cell->InvalidatePositionBar();
        } else {
            clip->SetShownSelected(true);
            if (cell->m_hWnd) cell->Invalidate(TRUE);
        }
    }
    // The mark is moved only when playback enters another cell. `_highlighted_cell` does not own
    // the cell, so LoadView clears it when it deletes them.
    if (cell == _highlighted_cell) return;
    if (_highlighted_cell) {
        if (Clip* old = _highlighted_cell->GetClip(); old && playing) old->SetShownSelected(false);
        if (_highlighted_cell->m_hWnd) _highlighted_cell->Invalidate(TRUE);
    }
    _highlighted_cell = cell;
}

int Album::OnPlayerPosition(WPARAM, Timecode position) {
    // Positions can still arrive while the program closes, when the page should no longer be
    // turned.
    if (GetViewState().IsShuttingDown()) return 1;
    ShowClipAt(position);
    PlayerPanel* player = GetPlayerPanel();
    HighlightPlaying(position, player && player->IsPlaying());
    return 1;
}

// ---- Thumbnail and clipboard commands ---------------------------------------------------------------

void Album::SetThumbnailBackground(int style) {
    // The settings are written directly only if the application did not take the change. The
    // thumbnails are reset after that, so they are made with the new background.
    if (!SetApplicationThumbnailBackground(style)) {
        if (Settings* settings = GetSettings()) settings->SetThumbnailBackground(style);
    }
    ResetThumbnails();
    if (Library* library = dynamic_cast<Library*>(GetParent())) library->SetActive(true, false);
}

void Album::GetThumbnailAspectState(bool& checked, bool& enabled) const {
    Movie* movie = Movie::GetCurrent();
    checked = movie && movie->GetAspect() == 1;
    // The choice is shown but cannot be changed here; the tick follows the movie's aspect.
    enabled = false;
}

bool Album::CopySelectionToClipboard() {
    // Needed first, because the selection list is kept from earlier and is only rebuilt once the
    // snapshot has noticed a change.
    UpdateSelectionSnapshot();
    ClipList* list = GetSelectionList();
    if (!list->HasDrawnSelection()) return false;
    return list->SetClipboard(Library::GetClipboardFormat(), true);
}

// The handlers capture this page, so the command table must not outlive it. Update handlers run
// the same checks as the commands, to enable or tick the menu entries.
void Album::RegisterAlbumCommands() {
    CommandTable& table = Commands();
    table.On(ids::kCommandCopy, [this] { CopySelectionToClipboard(); }).Update([this](CCmdUI* ui) {
        UpdateSelectionSnapshot();
        ui->Enable(GetSelectionList()->HasDrawnSelection());
    });
    // Registered with empty handlers and shown disabled, since the clips of an album page are not
    // cut, pasted or deleted through these commands.
    for (const UINT id : {ids::kCommandCut, ids::kCommandPaste, ids::kCommandDelete})
        table.On(id, [] {}).Update([](CCmdUI* ui) { ui->Enable(FALSE); });
    table.On(ids::kCommandMovieNextPage, [this] { OnNextPage(); });
    table.On(ids::kCommandMoviePreviousPage, [this] { OnPrevPage(); });
    // The selection keys: each direction's plain command, then the one that extends the selection
    // (Shift+Home extends to the first item, Shift+End to the last).
    struct KeyStep {
        UINT plain, extend;
        int32_t direction;
    };
    static constexpr KeyStep kKeySteps[] = {
        {ids::kCommandMovieGoToStart, ids::kCommandMovieExtendToFirst, 0},
        {ids::kCommandMovieGoToEnd, ids::kCommandMovieExtendToLast, 1},
        {ids::kCommandMoviePreviousRow, ids::kCommandMovieExtendPreviousRow, 2},
        {ids::kCommandMovieNextRow, ids::kCommandMovieExtendNextRow, 3},
        {ids::kCommandMoviePreviousClip, ids::kCommandMovieExtendPrevious, 4},
        {ids::kCommandMovieNextClip, ids::kCommandMovieExtendNext, 5}};
    for (const KeyStep& step : kKeySteps) {
        table.On(step.plain, [step] { AlbumSelectViaKeyboardCommand(step.direction, 0).Execute(true); });
        // On a page with a single selection the extending key does the same as the plain one.
        table.On(step.extend, [this, step] {
            AlbumSelectViaKeyboardCommand(step.direction, _multi_select ? 1 : 0).Execute(true);
        });
    }
    table.On(ids::kCommandSelectAll, [] { AlbumSelectViaKeyboardCommand(6, 0).Execute(true); });
    table.On(ids::kCommandAddToMovie, [this] { AddSelectionToMovie(); }).Update([this](CCmdUI* ui) {
        const ClipList* movie = Movie::GetCurrentClipList();
        // A transition needs clips to stand between, so it can only be added to a movie that is
        // not empty.
        ui->Enable(!(dynamic_cast<TransitionAlbum*>(this) && (!movie || movie->GetCount() == 0)));
    });
    for (const bool wide : {false, true}) {
        table
            .On(wide ? ids::kCommandThumbnails16x9 : ids::kCommandThumbnails4x3,
                [this, wide] { SetThumbnailAspect(wide); })
            .Update([this, wide](CCmdUI* ui) {
                bool checked = false, enabled = false;
                GetThumbnailAspectState(checked, enabled);
                // The 16:9 entry is ticked for a wide movie and the 4:3 entry otherwise, also when
                // there is no movie.
                ui->SetCheck(checked == wide);
                ui->Enable(enabled);
            });
    }
    for (const int style : {0, 1}) {
        table
            .On(style == 0 ? ids::kCommandThumbnailsDark : ids::kCommandThumbnailsLight,
                [this, style] { SetThumbnailBackground(style); })
            .Update([style](CCmdUI* ui) {
                Settings* settings = GetSettings();
                ui->SetCheck(settings && settings->GetThumbnailBackground() == style);
            });
    }
}

// The page answers first. Commands it does not know go on to the main window, but only while one
// of its menus is open, so that entries belonging to the whole program work from it.
BOOL Album::OnCmdMsg(UINT id, int code, void* extra) {
    if (CWnd::OnCmdMsg(id, code, extra)) return TRUE;
    if (!_menu_open) return FALSE;
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->m_hWnd) return FALSE;
    // The main window's route comes back to this page: it then answers only for itself.
    _menu_open = false;
    const BOOL handled = main->OnCmdMsg(id, code, extra);
    _menu_open = true;
    return handled;
}

void Album::TrackMenu(CMenu& menu, CPoint screen_point) {
    _menu_open = true;
    // The menu returns the chosen command instead of posting it. The command can so be sent while
    // `_menu_open` is still set, which OnCmdMsg needs; a posted one would arrive after the flag
    // was cleared. 0 means that the menu was closed without a choice.
    const UINT chosen = static_cast<UINT>(menu.TrackPopupMenu(TPM_RIGHTBUTTON | TPM_RETURNCMD, screen_point.x,
                                                              screen_point.y, this));
    if (chosen && m_hWnd) SendMessage(WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    _menu_open = false;
}

void Album::OnContextMenu(CWnd*, CPoint point) {
    Settings* settings = GetSettings();
    if (settings && settings->GetMode() == 1) return;
    GetViewState().StopPlayer();
    CMenu menu;
    if (!menu.CreatePopupMenu()) return;
    const int kind = GetViewKind();
    // Kinds 2 and 3 show files, 0 and 1 show scenes; each pair is offered its plain and its
    // detailed form.
    if (kind == 2 || kind == 3)
        AppendEntries(menu, {{ids::kAlbumPlainFiles, ids::kCommandAlbumPlain},
                             {ids::kAlbumFilesWithDetails, ids::kCommandAlbumDetailedFiles}});
    else if (kind == 0 || kind == 1)
        AppendEntries(menu, {{ids::kAlbumPlainScenes, ids::kCommandAlbumPlain},
                             {ids::kAlbumScenesWithComments, ids::kCommandAlbumDetailedScenes}});
    if (point.x == -1 && point.y == -1) {
        point = CPoint(0, 0);
        ClientToScreen(&point);
    }
    TrackMenu(menu, point);
}

void Album::OnMButtonUp(UINT, CPoint) {
    if (PlayerPanel* player = GetPlayerPanel(); player && player->Window()->m_hWnd) player->OnPlayPause();
}

// ---- Window ---------------------------------------------------------------------------------------

std::string Album::GetToolTipText(HWND control) const {
    // Looks for the text in order: the string whose number is the control's, with exceptions for
    // photo and menu pages, then the folder for one control, and last the tip of the cell that has
    // this window.
    const int id = ::GetDlgCtrlID(control);
    if (id <= 0) return {};
    const auto* library = dynamic_cast<const Library*>(GetParent());
    const int type = library ? library->GetAlbumType() : -1;
    UINT string_id = static_cast<UINT>(id);
    if (id == 1009 && type == kPhotoType) string_id = 52623;
    if (id == 1009 && type == kMenuType) string_id = 52639;
    std::string text = AString::LoadResourceString(string_id);
    if (text.empty() && id == 1113) text = GetFolder();
    if (!text.empty()) return text;
    const AlbumSnapshot* cell = nullptr;
    for (const AlbumSnapshot* each : _cells)
        if (each && each->m_hWnd == control) cell = each;
    if (!cell) return {};
    text = cell->GetTipText();
    // Titles and disc menus name their kind at the end of their file name: both parts are said in
    // the user's language.
    static const char* const kTitleKinds[] = {" TITLE OVERLAY",    " CRAWL OVERLAY",   " NAME OVERLAY",
                                              " ROLL OVERLAY",     " SCORE FULLSCREEN", " SCORE LOWER3RD",
                                              " SCORE OVERLAY",    " ROLL FULLSCREEN", " TITLE FULLSCREEN",
                                              " SCORE FULLSCREEN"};
    static const char* const kMenuKinds[] = {" Sub", " Sub 16x9", " Main", " Main 16x9"};
    // Cuts at the first kind in the table that occurs in the text, translates both halves and
    // joins them with a space: "Blue TITLE OVERLAY" becomes "Blue" and "TITLE OVERLAY". Anything
    // after the kind is dropped, and a text without a kind stays as it is.
    const auto split = [&text](auto& kinds) {
        for (const char* kind : kinds) {
            const size_t at = text.find(kind);
            if (at == std::string::npos) continue;
            text = window_texts::TranslateString(text.substr(0, at), 0) + " " +
                   window_texts::TranslateString(std::string(kind + 1), 0);
            return;
        }
    };
    if (type == kTitleType) split(kTitleKinds);
    if (type == kMenuType) split(kMenuKinds);
    return text;
}

LRESULT Album::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lparam);
        if (header && header->code == TTN_NEEDTEXT)
            return AnswerToolTip(lparam, [this](HWND control) { return GetToolTipText(control); });
    }
    if (message == PlayerPanel::kMsgRefreshSlider)
        return OnPlayerPosition(wparam, Timecode(static_cast<int32_t>(lparam)));
    // Posted by RenderNextThumbnail, which leaves the repainting to the thread of the window.
    // Cells still waiting for their picture are not touched.
    if (message == kRedrawRenderedCells) {
        std::lock_guard lock(_cells_lock);
        for (AlbumSnapshot* cell : _cells)
            if (cell && cell->m_hWnd && cell->GetClip() && cell->GetState() == 1) cell->Invalidate(TRUE);
        return 0;
    }
    return CWnd::WindowProc(message, wparam, lparam);
}

BOOL Album::OnCommand(WPARAM wparam, LPARAM lparam) {
    switch (LOWORD(wparam)) {
        case kNextPageButton: OnNextPage(); return TRUE;
        case kPrevPageButton: OnPrevPage(); return TRUE;
        default: return CWnd::OnCommand(wparam, lparam);
    }
}

BOOL Album::OnEraseBkgnd(CDC* dc) {
    if (SharedBackground().IsValid()) {
        const POINT origin{0, 0};
        SharedBackground().Draw(dc, nullptr, &origin);
    }
    // Reports the background as erased even if there was none to draw, so that Windows does not
    // fill it with a plain colour first.
    return TRUE;
}

void Album::OnPaint() {
    CPaintDC dc(this);
    DrawPageNumber(dc);
}

void Album::InvalidatePageNumber() {
    if (!m_hWnd) return;
    const RECT r = ToPage(PageNumberRect());
    InvalidateRect(&r, TRUE);
}

void Album::DrawPageNumber(CDC& dc) {
    const int pages = GetPageCount();
    // A single page needs no number.
    if (pages < 2) return;
    char text[64];
    // The format comes from the string table and must take two integers. The page is shown
    // counting from 1, and a text longer than the buffer is cut off.
    std::snprintf(text, sizeof text, AString::LoadResourceString(ids::kAlbumPageNumber).c_str(), _page + 1, pages);
    RECT r = ToPage(PageNumberRect());
    // A paint that was not erased first would lay the letters over the last ones, thickening them.
    if (SharedBackground().IsValid()) {
        // Takes the patch from the same place in the background as it covers on the page, so that
        // it joins without a seam.
        const POINT under{r.left, r.top};
        SharedBackground().Draw(&dc, &r, &under);
    }
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kSecondary);
    dc.DrawText(std::string_view(text), &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

// A press beside the cells starts a rubber band. The library tracks it, so the point is converted
// to its coordinates by way of the screen; the result comes back through SelectViaTrackerRect.
void Album::OnLButtonDown(UINT flags, CPoint point) {
    if (auto* library = dynamic_cast<Library*>(GetParent())) {
        CPoint at = point;
        ClientToScreen(&at);
        library->ScreenToClient(&at);
        library->TrackRubberBand(flags, at);
    }
}

}  // namespace fw
