/*
 * Draws a transition as a small cell and answers the mouse on it; one flag, set at creation,
 * chooses between an album item and a storyboard slot. Either way the window comes first and the
 * cell's picture second, because the picture's size is taken from the client area. Painting
 * composes the background, the rendered picture and, in a slot, the selection frame in an
 * off-screen image, which then goes to the window in one piece. While the state is 0 the picture
 * still waits for its renderer and only the background shows. In a slot each handled press selects
 * first, and the drag, the tool or the menu then works on that selection.
 */
#include "app/views/storyboard/transition_snapshot.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "app/model/movie_commands.h"
#include "app/model/view_state.h"
#include "app/uikit/drop_source.h"
#include "app/uikit/main_windows.h"
#include "app/uikit/skin.h"
#include "app/uikit/toolbox_panel.h"
#include "app/views/storyboard/storyboard.h"
#include "platform/object/trace.h"
#include "platform/ui/app.h"
#include "platform/ui/dataobject.h"
#include "platform/ui/gdi.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// The accent of the user interface, which marks what is selected.
constexpr COLORREF kSelectionColour = RGB(0x2f, 0xc6, 0xa8);
// The transition's picture lies this far inside the slot's background.
constexpr int kPictureInset = 2;
constexpr int kClipTool = 0;

// A reversed rectangle gives a negative size, so callers test for more than 0 before they create a
// picture.
int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// The pictures every album item shares, cut once from the album skin: the plain and the selected
// background, and the place of the transition's picture inside them.
struct AlbumItemLook {
    // Held while LoadSkin fills the members and while GetPictureArea copies the rectangle.
    std::mutex lock;
    Dib background, selected;
    RECT picture{};
};

// The static is built on the first call and lives until the program ends, so references to its
// pictures can be handed out.
AlbumItemLook& SharedLook() {
    static AlbumItemLook look;
    return look;
}

}  // namespace

bool TransitionSnapshot::CreateFromSkin(CWnd* parent, Skin& skin, const std::string& reference, uint32_t reference_key,
                                        uint32_t window_key, const Dib& background, UINT id) {
    // Set before GetPictureArea is asked, which picks the skin's place or the inset by this flag.
    _in_album = true;
    const bool created = AlbumSnapshot::CreateFromSkin(parent, skin, reference, reference_key, window_key, background, id);
    const RECT area = GetPictureArea();
    _thumbnail = new Dib;
    // Without a window the area is empty and the picture gets no pixels; painting tests IsValid
    // for that. The result reports only whether the window was created.
    if (Width(area) > 0 && Height(area) > 0) _thumbnail->Create(Width(area), Height(area), 24);
    return created;
}

bool TransitionSnapshot::LoadSkin(Skin& skin) {
    AlbumItemLook& look = SharedLook();
    std::lock_guard guard(look.lock);
    // A valid background marks the look as loaded: later calls return here and ignore their skin.
    // After a failure the next call tries again.
    if (look.background.IsValid()) return true;
    RECT whole{}, picture{}, selected{};
    if (!skin.GetLayerRect("Transition reference", kSnapshotKey, whole)) return false;
    skin.GetLayerRect("Transition reference", kPictureKey, picture);
    // The selected background is optional; without it GetBackground falls back to the plain one.
    if (skin.GetLayerRect("Transition reference", kSelectedKey, selected))
        skin.GetLayerImage("Transition", look.selected, selected, 24, false);
    skin.GetLayerImage("Transition", look.background, whole, 24, false);
    // Moves the picture's place from the skin layer's coordinates to the background's: with the
    // whole at (100, 50) and the picture at (104, 53), it lies at (4, 3).
    look.picture = RECT{picture.left - whole.left, picture.top - whole.top, picture.right - whole.left,
                        picture.bottom - whole.top};
    return look.background.IsValid();
}

bool TransitionSnapshot::CreateInMovie(const RECT& rect, CWnd* parent, UINT id) {
    // A cell built with the default constructor starts as an album item, so the flag must change
    // before the area is measured.
    _in_album = false;
    const bool created = CreateCellWindow(rect, parent, id);
    const RECT area = GetPictureArea();
    _thumbnail = new Dib;
    if (Width(area) > 0 && Height(area) > 0) _thumbnail->Create(Width(area), Height(area), 24);
    return created;
}

RECT TransitionSnapshot::GetPictureArea() const {
    RECT client{};
    // With no window the client stays empty, and both branches below end in an area of zero size.
    if (m_hWnd) GetClientRect(&client);
    if (_in_album) {
        AlbumItemLook& look = SharedLook();
        std::lock_guard guard(look.lock);
        RECT area = look.picture;
        // The skin's rectangle may be larger than the window: cut it to the client, and never let
        // it turn inside out.
        area.right = std::min(area.right, client.right);
        area.bottom = std::min(area.bottom, client.bottom);
        if (area.right < area.left) area.right = area.left;
        if (area.bottom < area.top) area.bottom = area.top;
        return area;
    }
    // A slot of 40 by 30 gives (2, 2) to (38, 28), a picture of 36 by 26.
    RECT area{client.left + kPictureInset, client.top + kPictureInset, client.right - kPictureInset,
              client.bottom - kPictureInset};
    if (area.right < area.left) area.right = area.left;
    if (area.bottom < area.top) area.bottom = area.top;
    return area;
}

const Dib& TransitionSnapshot::GetBackground() const {
    const AlbumItemLook& look = SharedLook();
    return IsDrawnSelected() && look.selected.IsValid() ? look.selected : look.background;
}

void TransitionSnapshot::Paint(Dib& target) {
    if (_in_album)
        PaintInAlbum(target);
    else
        PaintInMovie(target);
}

void TransitionSnapshot::PaintInAlbum(Dib& target) {
    const Dib& background = GetBackground();
    if (background.IsValid())
        target.Copy(&background);
    else
        target.Set(0);
    // The picture is the renderer's once it has drawn it; until then the cell shows its background.
    if (!_clip || _state != 1 || !_thumbnail || !_thumbnail->IsValid()) return;
    // Only a picture of exactly the area's size is drawn; otherwise the background stays as it is.
    const RECT area = GetPictureArea();
    if (Width(area) == _thumbnail->Width() && Height(area) == _thumbnail->Height()) target.Copy(_thumbnail.Get(), &area);
}

// ---- The picture ------------------------------------------------------------------------------------

void TransitionSnapshot::PaintInMovie(Dib& target) {
    // A slot takes its background from its storyboard; a cell without an owner uses the album's.
    const Dib& background = _owner ? _owner->GetTransitionPicture() : GetBackground();
    if (background.IsValid())
        target.Copy(&background);
    else
        target.Set(0);
    if (!_clip) return;
    // The storyboard's renderer draws the picture; a transition turned round since needs it again.
    const int reverse = _clip->IsReversed() ? 1 : 0;
    // The recorded direction starts at -1, which equals neither 0 nor 1, so a picture whose
    // direction was never recorded is also rendered again. State 0 puts the cell back among those
    // that wait, SetActive wakes the renderer, and this paint ends with the background alone.
    if (_state != 0 && _drawn_reverse != reverse) {
        SetState(0, false);
        if (_owner) _owner->SetActive(true, false);
    }
    if (_state == 0) return;
    // The picture area, less its last column and row.
    RECT area = GetPictureArea();
    // In a slot of 40 by 30 this leaves (2, 2) to (37, 27), which is 35 by 25. A picture made at
    // 36 by 26 therefore takes the fitting step below.
    area.right -= 1;
    area.bottom -= 1;
    // The renderer replaces the picture under the storyboard's lock: it is taken from there.
    const RefPtr<Dib> thumbnail = _owner ? _owner->GetCellThumbnail(*this) : _thumbnail;
    if (thumbnail && thumbnail->IsValid() && Width(area) > 0 && Height(area) > 0) {
        RefPtr<Dib> fitted = thumbnail;
        if (thumbnail->Width() != Width(area) || thumbnail->Height() != Height(area)) {
            fitted = new Dib;
            if (!fitted->Create(Width(area), Height(area), 24)) return;
            const POINT origin{0, 0};
            fitted->Copy(thumbnail.Get(), nullptr, &origin);
        }
        target.Copy(fitted.Get(), &area);
    }
    if (IsDrawnSelected()) {
        // One-pixel bands just outside the picture, in the margin the inset leaves. Top and bottom
        // include the corners, left and right fill the height between them: for (2, 2) to (37, 27)
        // the top band is (1, 1) to (38, 2).
        const RECT bands[] = {{area.left - 1, area.top - 1, area.right + 1, area.top},
                              {area.left - 1, area.bottom, area.right + 1, area.bottom + 1},
                              {area.left - 1, area.top, area.left, area.bottom},
                              {area.right, area.top, area.right + 1, area.bottom}};
        for (const RECT& band : bands) target.Set(kSelectionColour, &band);
    }
}

// TRUE tells Windows that nothing is left to erase. OnPaint covers the whole client, so erasing
// first would only flicker.
BOOL TransitionSnapshot::OnEraseBkgnd(CDC*) { return TRUE; }

void TransitionSnapshot::OnPaint() {
    // Constructed before any return, since it validates the update region; otherwise Windows would
    // keep sending paint messages.
    CPaintDC dc(this);
    RECT client{};
    GetClientRect(&client);
    if (Width(client) <= 0 || Height(client) <= 0) return;
    // The image is kept between paints and made again only when the window's size has changed.
    if (!_image.IsValid() || _image.Width() != Width(client) || _image.Height() != Height(client)) {
        if (!_image.Create(Width(client), Height(client), 24)) return;
    }
    Paint(_image);
    _image.Draw(&dc);
}

// ---- The menu ---------------------------------------------------------------------------------------

std::vector<TransitionSnapshot::MenuEntry> TransitionSnapshot::MenuEntries(bool many_transitions) {
    // The last entry changes only its text with the count; its command is the same in both cases.
    return {{ids::kClipMenuOpenToolbox, ids::kCommandToolCurrentClip},
            {0, 0},
            {ids::kTransitionMenuPlay, ids::kCommandPlayPause},
            {ids::kTransitionMenuDelete, ids::kCommandDelete},
            {ids::kDeleteLinkedClips, ids::kCommandDeleteAlternate},
            {0, 0},
            {ids::kClipMenuCut, ids::kCommandCut},
            {ids::kClipMenuCopy, ids::kCommandCopy},
            {ids::kClipMenuPaste, ids::kCommandPasteAtInsertTrack},
            {0, 0},
            {ids::kClipMenuRippleTransition, ids::kCommandRippleTransition},
            {many_transitions ? 3125u : 2809u, ids::kCommandRemoveTransitions}};
}

bool TransitionSnapshot::ManyTransitionsSelected() {
    ClipList* movie = Movie::GetCurrentClipList();
    if (!movie) return false;
    int count = 0;
    for (const RefPtr<Clip>& clip : movie->Clips())
        if (clip->MatchesSelection(2) && clip->MatchesKind(1)) ++count;
    // Two selected transitions still give the singular text, three give the plural.
    return count > 2;
}

// ---- The pointer ------------------------------------------------------------------------------------

bool TransitionSnapshot::SelectClip(UINT flags) {
    // Comes before the tests, so a press on an empty slot stops playback too.
    GetViewState().StopPlayer();
    if (!_clip || _index < 0 || !Movie::GetCurrentClipList()) return false;
    MovieSelectViaMouseCommand command(_index, static_cast<int32_t>(flags), -1);
    command.Execute(true);
    // True means that the command was run, not that the clip is now selected; the double click
    // checks that itself.
    return true;
}

void TransitionSnapshot::DragSelection(UINT flags) {
    ClipList* movie = Movie::GetCurrentClipList();
    if (!movie) return;
    RefPtr<ClipList> dragged = new ClipList;
    dragged->CreateSelectedList(*movie, false, true);
    dragged->SetTrackOfAll(-1);
    COleDataSource source;
    if (!dragged->CopyToDataSource(source, RegisterClipboardFormat(Movie::kClipboardFormat))) {
        TracePrintf("TransitionSnapshot - the clips cannot be handed over\n");
        return;
    }
    RECT start{};
    // The drag starts only when the pointer leaves this screen rectangle, so a plain click inside
    // the cell stays a click.
    GetWindowRect(&start);
    // The control key counts as it was at the press, not at the drop.
    const DWORD allowed = ((flags & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE) | DROPEFFECT_SCROLL;
    DropSource drop;
    // Runs its own message loop and returns when the drag has ended.
    source.DoDragDrop(allowed, &start, &drop);
    ShowStatusMessage(std::string(), false, 0);
}

void TransitionSnapshot::OnLButtonDown(UINT flags, CPoint point) {
    if (_in_album) {
        AlbumSnapshot::OnLButtonDown(flags, point);
        return;
    }
    // The selection must be in place first, because the dragged list is built from it.
    if (!SelectClip(flags)) return;
    DragSelection(flags);
}

void TransitionSnapshot::OnLButtonDblClk(UINT flags, CPoint point) {
    if (_in_album) {
        AlbumSnapshot::OnLButtonDblClk(flags, point);
        return;
    }
    OnLButtonDown(flags, point);
    // Tested again after the press: its drag loop may have changed the slot, and a click with keys
    // may have deselected the clip.
    if (ApplicationMode() != AppMode::kEdit || !_clip || !_clip->IsSelected()) return;
    if (ToolboxPanel* toolbox = MainViewToolbox(true))
        toolbox->RunSelectCommand(kClipTool, toolbox->GetCurrentSelectionState());
}

void TransitionSnapshot::OnMButtonUp(UINT flags, CPoint point) {
    // A slot goes past the album cell's handler to the base of all cells.
    if (_in_album)
        AlbumSnapshot::OnMButtonUp(flags, point);
    else
        Snapshot::OnMButtonUp(flags, point);
}

void TransitionSnapshot::OnRButtonDown(UINT flags, CPoint point) {
    if (_in_album) {
        AlbumSnapshot::OnRButtonDown(flags, point);
        return;
    }
    // Flags of 0 make this a plain click whatever keys are held. It runs before the entries are
    // built, so that the count sees the new selection.
    if (!SelectClip(0)) return;
    CMenu menu;
    if (!menu.CreatePopupMenu()) return;
    for (const MenuEntry& entry : MenuEntries(ManyTransitionsSelected())) {
        if (entry.command == 0)
            menu.AppendMenu(MF_SEPARATOR, 0, std::string());
        else
            menu.AppendMenu(MF_STRING, entry.command, AString::LoadResourceString(entry.text));
    }
    // The menu is placed in screen coordinates, while the point comes in the cell's.
    ClientToScreen(&point);
    // The chosen command goes to the main window as an ordinary command message.
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, point.x, point.y, AfxGetMainWnd());
}

}  // namespace fw
