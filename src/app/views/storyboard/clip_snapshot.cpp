/*
 * Paints one storyboard cell and handles the pointer over it. A paint uses a cached picture of
 * frame, thumbnail and title, composed again when the selection, the thumbnail or the title's file
 * no longer matches; the number and the play position are then drawn on top. Pointer messages
 * select the clip through movie commands, start a drag of the selected clips, open the title
 * editor or build the context menu. Titles, sound effects and music are looked up in the current
 * movie by the clip's time span. Measures and skin images come from the owning storyboard; under
 * another owner, painting draws nothing and the indicator buttons are left alone.
 */
#include "app/views/storyboard/clip_snapshot.h"

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/graphic_asset.h"
#include "app/model/movie.h"
#include "app/model/movie_commands.h"
#include "app/model/track_info.h"
#include "app/model/view_state.h"
#include "app/uikit/drop_source.h"
#include "app/uikit/fonts.h"
#include "app/uikit/main_windows.h"
#include "app/uikit/player_panel.h"
#include "app/uikit/toolbox_panel.h"
#include "app/views/movie_wnd.h"
#include "app/views/snapshot_view.h"
#include "app/views/storyboard/storyboard.h"
#include "platform/object/trace.h"
#include "platform/ui/app.h"
#include "platform/ui/dataobject.h"
#include "platform/ui/gdi.h"
#include "platform/ui/menu.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

constexpr COLORREF kNumberInk = RGB(0xe8, 0xea, 0xee);
// Least width in pixels of the progress fill, so that it can be seen at the very start of a clip,
// where the rounded width would be 0.
constexpr int kLeastBar = 2;
// Used both to add the menu entry and to take it out again by command, so the two must stay the
// same id.
constexpr UINT kEditTitleCommand = ids::kCommandEditTitle;
constexpr int kTitleEditState = 2;

// One entry of a clip menu: a text id and its command; 0, 0 is a separator.
struct MenuEntry {
    UINT text;
    // Zero here is what makes an entry a separator; the text id is not looked at for that.
    UINT command;
};

constexpr MenuEntry kTitleEntries[] = {{ids::kClipMenuDeleteTitle, ids::kCommandDelete},
                                       {0, 0},
                                       {ids::kClipMenuCut, ids::kCommandCut},
                                       {ids::kClipMenuCopy, ids::kCommandCopy},
                                       {ids::kClipMenuPaste, ids::kCommandPaste},
                                       {0, 0},
                                       {ids::kClipMenuTitleProperties, ids::kCommandClipTitleProperties}};
constexpr MenuEntry kSoundEffectEntries[] = {
    {ids::kClipMenuDeleteSoundEffect, ids::kCommandDelete},
    {0, 0},
    {ids::kClipMenuCut, ids::kCommandCut},
    {ids::kClipMenuCopy, ids::kCommandCopy},
    {ids::kClipMenuPaste, ids::kCommandPaste},
    {0, 0},
    {ids::kClipMenuSoundEffectProperties, ids::kCommandClipSoundEffectProperties}};
constexpr MenuEntry kMusicEntries[] = {{ids::kClipMenuDeleteMusic, ids::kCommandDelete},
                                       {0, 0},
                                       {ids::kClipMenuCut, ids::kCommandCut},
                                       {ids::kClipMenuCopyMusic, ids::kCommandCopy},
                                       {ids::kClipMenuPasteMusic, ids::kCommandPaste},
                                       {0, 0},
                                       {ids::kClipMenuMusicProperties, ids::kCommandClipMusicProperties}};

// More than two transitions of the movie are selected.
bool ManyTransitionsSelected() {
    ClipList* movie = Movie::GetCurrentClipList();
    if (!movie) return false;
    // Counts over the whole movie, not just the clips shown in cells. With two selected the answer
    // is still false; the third makes it true.
    int count = 0;
    for (const RefPtr<Clip>& clip : movie->Clips())
        if (clip->IsSelected() && clip->GetAssetType() == asset_type::kTransition) ++count;
    return count > 2;
}

// A clip on `track` starts inside the clip's span.
bool StartsUnder(const Clip& clip, int32_t track) {
    const ClipList* movie = Movie::GetCurrentClipList();
    if (!movie) return false;
    ClipQuery query;
    query.from = clip.GetStart(false);
    // One unit short of the end, so a clip that starts exactly where this one ends counts for the
    // next cell. A clip from 100 to 200 searches 100 to 199.
    query.to = clip.GetEnd(false) - Timecode(1);
    query.track_filter = track;
    query.range_only = true;
    return movie->FindClip(query) != nullptr;
}

// The asset's file, compared as it is written.
std::string PathOf(const GraphicAsset* asset) { return asset ? asset->GetPath() : std::string(); }

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

bool ClipSnapshot::CreateWithThumbnail(const RECT& rect, CWnd* parent, UINT id, const RECT& thumbnail) {
    // The result reports the window alone. The thumbnail object is made even when the window
    // fails, and an empty rectangle leaves it without pixels, so users of it must check that it is
    // valid.
    const bool created = CreateCellWindow(rect, parent, id);
    _thumbnail = new Dib;
    if (Width(thumbnail) > 0 && Height(thumbnail) > 0) _thumbnail->Create(Width(thumbnail), Height(thumbnail), 24);
    return created;
}

void ClipSnapshot::SetClipAndNumber(int32_t index, int32_t number, const ClipList& list) {
    SetClip(index, list);
    // The same clip can get another number, for instance when a clip is put in before it, so a
    // changed number needs its own repaint.
    if (number != _number && m_hWnd) Invalidate(TRUE);
    _number = number;
    // Runs even when clip and number are unchanged, because a title or sound can come or go on
    // another track without touching this clip.
    UpdateIndicatorButtons();
}

void ClipSnapshot::ForgetChangedThumbnail() {
    // State 0 has no thumbnail to forget: ComposeImage leaves the thumbnail out in that state.
    if (_state == 0 || !_clip) return;
    // Compares the objects, not their pixels: a clip given a new thumbnail object is noticed, one
    // whose existing object is redrawn in place is not.
    if (_clip->GetThumbnail().Get() != _drawn_from.Get()) SetState(0, true);
}

void ClipSnapshot::ClearClipAndNumber() {
    // -1 means no number, and DrawNumber then draws nothing. The buttons are updated last, once
    // the clip is gone, so that all of them are hidden.
    _number = -1;
    ClearClip();
    UpdateIndicatorButtons();
}

namespace {

struct Indicator {
    UINT id, tip;
    const char* prefix;
};
// The order is shared with the button array and with the list of wanted buttons in
// UpdateIndicatorButtons, which are all read with one index. A new indicator has to be added at
// the same place in each.
constexpr Indicator kIndicators[] = {{ClipSnapshot::kTitleButton, 50408, "Storyboard_Clip_Title_"},
                                     {ClipSnapshot::kSoundEffectButton, 50409, "Storyboard_Clip_Sound_Effect_"},
                                     {ClipSnapshot::kMusicButton, 50410, "Storyboard_Clip_Cd_"}};
constexpr uint32_t kIndicatorStyle = 11;
// Pixels between neighbouring buttons, and also between the buttons and the top and right edges of
// the thumbnail.
constexpr int kIndicatorGap = 2;

}  // namespace

BOOL ClipSnapshot::OnCommand(WPARAM wparam, LPARAM lparam) {
    // The low word of a command message holds the control's id; ids that belong to no indicator go
    // on to the base class.
    const int id = LOWORD(wparam);
    for (size_t i = 0; i < _indicators.size(); ++i)
        if (static_cast<int>(kIndicators[i].id) == id) {
            // A click leaves the button as it was.
            if (_indicators[i].m_hWnd) _indicators[i].SetChecked(false);
            return TRUE;
        }
    return Snapshot::OnCommand(wparam, lparam);
}

std::string ClipSnapshot::IndicatorTip(int id) {
    for (const Indicator& indicator : kIndicators)
        if (static_cast<int>(indicator.id) == id) return AString::LoadResourceString(indicator.tip);
    return {};
}

void ClipSnapshot::UpdateIndicatorButtons() {
    // The indicators belong to the storyboard's cells; a text list row has its columns there.
    if (!m_hWnd || !Board()) return;
    // Same order as the indicator table: title, sound effect, music. Without a clip all three are
    // false.
    const bool wanted[] = {_clip && GetTitleClip(), HasSoundEffect(), HasMusic()};
    // They stand in a row along the top of the thumbnail from its right edge, each in its own place.
    RECT area = Board()->GetThumbnailArea();
    // Works leftwards from the right edge. With the edge at 100 and buttons 16 wide, the title
    // starts at 82 and the sound effect at 64, the gap of 2 being taken before each.
    int right = area.right - kIndicatorGap;
    for (size_t i = 0; i < _indicators.size(); ++i) {
        DibButton& button = _indicators[i];
        if (!wanted[i]) {
            if (button.m_hWnd && button.IsWindowVisible()) button.ShowWindow(SW_HIDE);
            // A button that was shown before keeps its place while hidden, so the ones to its left
            // do not jump.
            if (button.m_hWnd) right -= button.GetStateImage(DibButton::kNormal).Width() + kIndicatorGap;
            continue;
        }
        // Buttons are created when first wanted, since many cells never need one. They start one
        // pixel in size because their real size is known only after the images are attached.
        if (!button.m_hWnd) {
            const RECT start{0, 0, 1, 1};
            if (!button.Create("", WS_CHILD | BS_PUSHBUTTON, start, this, kIndicators[i].id) ||
                !button.AttachResourceImages(kIndicatorStyle, nullptr, 6, kIndicators[i].prefix)) {
                TracePrintf("ClipSnapshot - no indicator button %u\n", kIndicators[i].id);
                // A button without its images is destroyed again, so that the next update finds no
                // window and tries afresh.
                if (button.m_hWnd) button.DestroyWindow();
                continue;
            }
        }
        const int w = button.GetStateImage(DibButton::kNormal).Width(), h = button.GetStateImage(DibButton::kNormal).Height();
        right -= w;
        button.SetWindowPos(nullptr, right, area.top + kIndicatorGap, w, h, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        right -= kIndicatorGap;
    }
}

// Null when the cell belongs to a view that is not a storyboard; callers must check before asking
// for measures or images.
Storyboard* ClipSnapshot::Board() const { return dynamic_cast<Storyboard*>(&_owner); }

Clip* ClipSnapshot::FindTitleOver(const ClipList& list, const Clip& clip) {
    ClipQuery query;
    query.from = clip.GetStart(false);
    query.to = clip.GetEnd(false) - Timecode(1);
    query.track_filter = track::kGraphic;
    query.kind = asset_type::kGraphic;
    // Searches twice: a title found with the range restriction wins, and only when there is none
    // is the same query repeated without it. Null when both fail.
    query.range_only = true;
    if (Clip* title = list.FindClip(query)) return title;
    query.range_only = false;
    return list.FindClip(query);
}

RefPtr<Clip> ClipSnapshot::GetTitleClip() const {
    // Looks in the current movie rather than in the list the cell was filled from, and asks afresh
    // each time, so the answer follows edits on the title track.
    const ClipList* movie = Movie::GetCurrentClipList();
    if (!_clip || !movie) return nullptr;
    return FindTitleOver(*movie, *_clip);
}

RefPtr<GraphicAsset> ClipSnapshot::GetTitleAsset() const {
    const RefPtr<Clip> title = GetTitleClip();
    // Also null when the title clip's asset is not a graphic one, so callers need not check the
    // type.
    return title ? dynamic_cast<GraphicAsset*>(title->GetAsset()) : nullptr;
}

bool ClipSnapshot::HasSoundEffect() const { return _clip && StartsUnder(*_clip, track::kSoundEffect); }

// A long piece of music marks the cell it starts under, not every cell it plays through.
bool ClipSnapshot::HasMusic() const { return _clip && StartsUnder(*_clip, track::kMusic); }

void ClipSnapshot::SetInsertTarget() {
    MovieWnd* window = MovieWnd::GetCurrent();
    if (!window) return;
    // Decides where a following insertion goes: the title's track and start if the clip has a
    // title, else the clip's own start on the video track, and for an empty cell the play
    // position.
    if (const RefPtr<Clip> title = GetTitleClip())
        window->SetInsertTrack(track::kGraphic, title->GetStart(false));
    else if (_clip)
        window->SetInsertTrack(track::kVideo1, _clip->GetStart(false));
    else
        window->SetInsertTrack(track::kVideo1, GetViewState().GetPlayPosition());
}

CWnd* ClipSnapshot::ChildAt(POINT screen_point) {
    for (const UINT id : {kTitleButton, kSoundEffectButton, kMusicButton}) {
        // Buttons are created on demand, so a missing one is normal and is skipped, as is a hidden
        // one.
        CWnd* button = m_hWnd ? GetDlgItem(static_cast<int>(id)) : nullptr;
        if (!button || !button->IsWindowVisible()) continue;
        RECT r{};
        button->GetWindowRect(&r);
        // Left and top edges count as inside, right and bottom do not, as is usual for a RECT. A
        // point on no button belongs to the cell itself.
        if (screen_point.x >= r.left && screen_point.x < r.right && screen_point.y >= r.top && screen_point.y < r.bottom)
            return button;
    }
    return this;
}

int ClipSnapshot::MenuKindAt(POINT screen_point) {
    CWnd* child = ChildAt(screen_point);
    // Must be tested before the switch, since the cell's own control id is not one of the
    // indicator ids.
    if (child == this) return kClipMenu;
    switch (child->GetDlgCtrlID()) {
        case kTitleButton: return kTitleMenu;
        case kSoundEffectButton: return kSoundEffectMenu;
        case kMusicButton: return kMusicMenu;
        default: return kClipMenu;
    }
}

void ClipSnapshot::BuildClipMenu(CMenu& menu, int kind, const Clip* clip) {
    std::vector<MenuEntry> entries;
    switch (kind) {
        case kTitleMenu: entries.assign(std::begin(kTitleEntries), std::end(kTitleEntries)); break;
        case kSoundEffectMenu: entries.assign(std::begin(kSoundEffectEntries), std::end(kSoundEffectEntries)); break;
        case kMusicMenu: entries.assign(std::begin(kMusicEntries), std::end(kMusicEntries)); break;
        default:
            // Built at run time, unlike the fixed tables above, because the text for removing
            // transitions depends on how many are selected. The command is the same for both
            // texts.
            entries = {{ids::kEditTitleMenu, kEditTitleCommand},
                       {ids::kClipMenuOpenToolbox, ids::kCommandToolCurrentClip},
                       {ids::kClipMenuDelete, ids::kCommandDelete},
                       {0, 0},
                       {ids::kClipMenuCut, ids::kCommandCut},
                       {ids::kClipMenuCopy, ids::kCommandCopy},
                       {ids::kClipMenuPaste, ids::kCommandPaste},
                       {0, 0},
                       {ids::kClipMenuSplit, ids::kCommandSplitClip},
                       {ids::kClipMenuCombine, ids::kCommandCombineClips},
                       {ids::kClipMenuFindScene, ids::kCommandFindSceneInAlbum},
                       {0, 0},
                       {ids::kClipMenuRippleTransition, ids::kCommandRippleTransition},
                       {ManyTransitionsSelected() ? 3125u : 2809u, ids::kCommandRemoveTransitions},
                       {0, 0},
                       {ids::kClipMenuLinkToMenu, ids::kCommandMenuSetLink},
                       {ids::kClipMenuUnlinkFromMenu, ids::kCommandMenuTrackEnd},
                       {ids::kClipMenuSetThumbnail, ids::kCommandSetThumbnail}};
            break;
    }
    for (const MenuEntry& entry : entries) {
        if (entry.command == 0)
            menu.AppendMenu(MF_SEPARATOR, 0, std::string());
        else {
            AString text(AString::LoadResourceString(entry.text));
            text.Translate();
            menu.AppendMenu(MF_STRING, entry.command, text);
        }
    }
    // Only titles and disc menus can be edited as titles.
    if (kind != kClipMenu || !clip || !clip->GetAsset()) return;
    // The entry is added above for every clip and removed here for scenes and for graphics that
    // fail to load. Load is called only for graphic clips, as the tests run left to right. Without
    // a clip or asset the entry stays.
    const int type = clip->GetAssetType();
    auto* graphic = dynamic_cast<GraphicAsset*>(clip->GetAsset());
    if (type == asset_type::kScene || (type == asset_type::kGraphic && graphic && !graphic->Load()))
        menu.DeleteMenu(kEditTitleCommand, MF_BYCOMMAND);
}

// ---- The picture ------------------------------------------------------------------------------------

bool ClipSnapshot::IsComposedUpToDate(const Dib* thumbnail) {
    // More than a question: it also brings the remembered title up to date, and ComposeImage draws
    // that title. A caller that gets false must therefore compose, or the change noted here is
    // lost.
    if (!_composed || (IsDrawnSelected() ? 1 : 0) != _composed_selected) {
        _title = GetTitleAsset();
        return false;
    }
    // A picture made while the thumbnail was still awaited never counts as current, so the cell is
    // composed on each paint until one has been made with a state other than 0.
    if (_state == 0 || _composed_waiting || _composed_thumbnail.Get() != thumbnail) return false;
    // A title added, removed or replaced by another file composes again; a changed text in the
    // same file does not.
    const RefPtr<GraphicAsset> title = GetTitleAsset();
    if (title) {
        // A title just added finds none remembered, is stored and gives false; at the next paint
        // the paths agree and the result is true.
        if (!_title || PathOf(_title.Get()) != PathOf(title.Get())) {
            _title = title;
            return false;
        }
        return true;
    }
    // The title is gone but still in the picture; forgetting it makes ComposeImage stop before the
    // title step.
    if (_title) {
        _title = nullptr;
        return false;
    }
    return true;
}

void ClipSnapshot::ComposeImage(const RefPtr<Dib>& thumbnail) {
    Storyboard* board = Board();
    if (!board || !_clip || !_clip->GetAsset()) return;
    // Cell 0 stands for all cells as to size. The image is kept between calls and made anew only
    // when that size changes.
    const RECT cell = board->GetCellRect(0);
    if (!_image.IsValid() || _image.Width() != Width(cell) || _image.Height() != Height(cell)) {
        if (!_image.Create(Width(cell), Height(cell), 24)) return;
    }
    // Records what the picture is made from; IsComposedUpToDate compares these three at the next
    // paint.
    _composed_selected = IsDrawnSelected() ? 1 : 0;
    _composed_thumbnail = thumbnail;
    _composed_waiting = _state == 0;
    const Dib& frame = _composed_selected ? board->GetSelectedFrame() : board->GetUnselectedFrame();
    if (!frame.IsValid()) return;
    // Order matters: the frame covers the whole image, the thumbnail goes over it, and the title
    // is blended last so that it lies on top.
    _image.Copy(&frame);
    const RECT area = board->GetThumbnailArea();
    if (_state != 0 && thumbnail && thumbnail->IsValid()) {
        // Placed at the area's top left corner in its own size, without stretching.
        const RECT target{area.left, area.top, area.left + thumbnail->Width(), area.top + thumbnail->Height()};
        _image.Copy(thumbnail.Get(), &target);
    }
    if (!_title) return;
    // The title, drawn with its transparency over the thumbnail; one that cannot be drawn leaves
    // the thumbnail as it is.
    const int width = area.right - area.left + 1, height = area.bottom - area.top + 1;
    if (width <= 0 || height <= 0) return;
    // Asked for with 32 bits, since the blending below takes the transparency from the picture
    // itself; any other depth is turned away.
    const RefPtr<Dib> picture = _title->GetImage(width, height, 32, 1.0);
    if (!picture || !picture->IsValid() || picture->BitCount() != 32) return;
    const RECT target{area.left, area.top, area.left + width, area.top + height};
    _image.Composite(picture.Get(), picture.Get(), &target, nullptr, true);
}

// Reports the background as erased. The composed image covers the cell, so erasing first would
// only make it flicker.
BOOL ClipSnapshot::OnEraseBkgnd(CDC*) { return TRUE; }

void ClipSnapshot::OnPaint() {
    // Must come before any return: creating it validates the update region, and without that
    // Windows would keep sending paint messages.
    CPaintDC dc(this);
    Storyboard* board = Board();
    if (!board) return;
    const RefPtr<Dib> thumbnail = board->GetCellThumbnail(*this);
    if (!IsComposedUpToDate(thumbnail.Get())) {
        ComposeImage(thumbnail);
        _composed = true;
    }
    // Number and progress are drawn to the window and not into the cached image, so a moving play
    // position needs no new composition.
    if (_image.IsValid()) _image.Draw(&dc);
    const RECT strip = board->GetNumberRect();
    if (const Dib& badge = board->GetNumberBackground(); badge.IsValid()) badge.Draw(&dc, &strip);
    DrawNumber(dc, POINT{strip.left + Width(strip) / 2, strip.top + Height(strip) / 2});
    DrawPlayPosition(dc);
}

void ClipSnapshot::DrawNumber(CDC& dc, POINT centre) {
    if (_number < 0) return;
    if (Fonts* fonts = GetFonts()) dc.SelectObject(fonts->GetText14());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kNumberInk);
    // Numbers are kept from 0 and shown from 1: the cell with number 0 reads "1".
    const std::string text = std::to_string(_number + 1);
    const Storyboard* board = Board();
    if (!board) return;
    const RECT strip = board->GetNumberRect();
    RECT r{centre.x - Width(strip) / 2, centre.y - Height(strip) / 2, centre.x + Width(strip) / 2,
           centre.y + Height(strip) / 2};
    dc.DrawText(text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

int ClipSnapshot::PlayPositionWidth(Timecode position) const {
    // 0 means that no bar is drawn: no clip, a cell not drawn as selected, or a position outside
    // the clip.
    if (!_clip || !IsDrawnSelected()) return 0;
    const int64_t start = _clip->GetStart(false).GetValue(), duration = _clip->GetDuration(false).GetValue();
    const int64_t d = position.GetValue() - start;
    // The start belongs to the clip, the end does not, so at a cut only the later clip shows the
    // bar. Rejecting a duration of 0 also keeps the division below from failing.
    if (d < 0 || d >= duration || duration <= 0) return 0;
    const Storyboard* board = Board();
    if (!board) return 0;
    const int width = Width(board->GetNumberRect());
    // Rounds to the nearest pixel. With a strip 100 wide and a clip of 300, position 75 gives 25;
    // position 1 gives 0 and is raised to 2.
    const int x = static_cast<int>(std::floor(double(width) * double(d) / double(duration) + 0.5));
    return x < kLeastBar ? kLeastBar : x;
}

void ClipSnapshot::DrawPlayPosition(CDC& dc) {
    const int x = PlayPositionWidth(GetViewState().GetPlayPosition());
    const Storyboard* board = Board();
    if (x == 0 || !board) return;
    const RECT strip = board->GetNumberRect();
    const Dib& bar = board->GetProgressBar();
    const Dib& fill = board->GetProgressFill();
    if (bar.IsValid()) bar.Draw(&dc, &strip);
    if (fill.IsValid()) {
        // Only the first x pixels of the strip are filled, taken from the fill's left edge, over
        // the full-width bar.
        const RECT filled{strip.left, strip.top, strip.left + x, strip.bottom};
        const POINT from{0, 0};
        fill.Draw(&dc, &filled, &from);
    }
    // The bar has covered the number drawn earlier in OnPaint, so it is drawn once more on top.
    DrawNumber(dc, POINT{strip.left + Width(strip) / 2, strip.top + Height(strip) / 2});
}

// ---- The pointer ------------------------------------------------------------------------------------

void ClipSnapshot::OnLButtonDown(UINT flags, CPoint point) {
    ViewState& view = GetViewState();
    // Happens before the movie is checked, so a press on an empty cell also drops the album's
    // selection.
    if (view.GetAlbumView().has_drawn_selection) view.ClearAlbumSelection();
    ClipList* movie = Movie::GetCurrentClipList();
    if (!movie || _index < 0) return;
    // Passed as a preview, and before the list is built, since the drag takes the selected clips.
    // The selecting command itself runs at the end, once it is known whether this was a click or a
    // drag.
    _owner.SelectViaMouseClick(_index, static_cast<int32_t>(flags), true);

    RefPtr<ClipList> dragged = new ClipList;
    dragged->CreateSelectedList(*movie, true, true);
    COleDataSource source;
    if (!dragged->CopyToDataSource(source, RegisterClipboardFormat(Movie::kClipboardFormat))) {
        TracePrintf("ClipSnapshot::OnLButtonDown - the clips cannot be handed over\n");
        return;
    }
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
        main->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT start{};
    GetWindowRect(&start);
    // Ctrl at the time of the press decides between copy and move; just one of them is offered to
    // the drop target.
    const DWORD allowed = ((flags & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE) | DROPEFFECT_SCROLL;
    DropSource drop;
    (void)point;
    // Does not return until the button is released or the drag is cancelled. The cell's screen
    // rectangle is the start area, so small movements inside the cell remain a click.
    const DROPEFFECT effect = source.DoDragDrop(allowed, &start, &drop);
    ShowStatusMessage(std::string(), false, 0);
    // A click that dropped nothing selects, unless it began a drag of clips that were selected.
    Clip* clip = movie->GetClipByIndex(_index, false);
    // Pressing and releasing on one of three selected clips runs the command, as no drag began.
    // Dragging the three and cancelling keeps them selected, while cancelling the drag of an
    // unselected clip selects it.
    if (effect == DROPEFFECT_NONE && clip && (!clip->IsSelected() || !drop.m_bDragStarted)) {
        MovieSelectViaMouseCommand command(_index, static_cast<int32_t>(flags), -1);
        command.Execute(true);
    }
}

void ClipSnapshot::OnLButtonDblClk(UINT flags, CPoint point) {
    OnLButtonDown(flags, point);
    // Checked after the press has been handled, because that call selects the clip and may even
    // run a whole drag.
    if (ApplicationMode() != AppMode::kEdit || !_clip || !_clip->IsSelected()) return;
    auto* graphic = dynamic_cast<GraphicAsset*>(_clip->GetAsset());
    if (_clip->GetAssetType() == asset_type::kGraphic && graphic && graphic->IsTitle()) {
        if (ToolboxPanel* toolbox = GetToolboxPanel(true)) {
            // A copy is converted to screen coordinates, so the member stays relative to the cell.
            RECT edit = _edit_rect;
            ClientToScreen(&edit);
            toolbox->SetEditState(kTitleEditState);
            toolbox->SetEditObject(_clip.Get());
            toolbox->SetEditRect(edit.left, edit.top, edit.right, edit.bottom);
        }
        // The toolbox gets state, clip and rectangle before the editor is opened. If the editor
        // does not open, control falls through to the clip tool, as for clips that are not titles.
        if (EditTitleAt(_clip->GetStart(false), _clip->GetTrack())) return;
    }
    SelectToolboxTool(ToolboxPanel::kClipTool, -1);
}

void ClipSnapshot::OnMButtonUp(UINT flags, CPoint) {
    // A clip that is already selected is left alone, so a selection of several clips survives the
    // middle click. Playback is toggled even over an empty cell.
    if (_clip && !_clip->IsSelected() && _index >= 0) {
        MovieSelectViaMouseCommand command(_index, static_cast<int32_t>(flags), -1);
        command.Execute(true);
    }
    if (PlayerPanel* player = GetPlayerPanel(); player && player->Window()->m_hWnd) player->OnPlayPause();
}

void ClipSnapshot::OnContextMenu(CWnd* wnd, CPoint point) {
    GetViewState().StopPlayer();
    // The menu's commands work on the selection, so an unselected clip is selected first; one that
    // is already selected keeps the others selected with it.
    if (_clip && !_clip->IsSelected() && _index >= 0) {
        MovieSelectViaMouseCommand command(_index, 0, -1);
        command.Execute(true);
    }
    (void)wnd;
    const int kind = MenuKindAt(POINT{point.x, point.y});
    // Set before the menu opens, so that a paste chosen from it goes to the track and time under
    // the pointer.
    SetInsertTarget();
    CMenu menu;
    if (!menu.CreatePopupMenu()) return;
    BuildClipMenu(menu, kind, _clip.Get());
    // The main window owns the menu and so receives the chosen command, not this cell.
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, point.x, point.y, AfxGetMainWnd());
}

}  // namespace fw
