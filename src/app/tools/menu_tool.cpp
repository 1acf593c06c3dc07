/*
 * Runs the disc menu panel of the toolbox: it shows the menu clip that governs the movie position
 * and lets its buttons be picked, linked, captioned and dragged. SelectPlace, SetHover and
 * SetMenuClip change the picked place, hovered place and page, and RefreshPicture redraws the
 * highlights over a kept copy of the plain picture. Button clicks arrive through OnCommand, which
 * builds a command from the menu clip's start and passes it to Run. The drop target uses the same
 * selecting and linking methods. UpdateDisplay is where a change of position or clip reaches the
 * panel.
 */
#include "app/tools/menu_tool.h"

#include <algorithm>
#include <cstdio>

#include "app/disc/menu_dialogs.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/model/titler/titler.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/commands/album_commands.h"
#include "app/model/commands/disc_menu_commands.h"
#include "app/model/disc_markers.h"
#include "app/model/disc_menu.h"
#include "app/model/menu_helper.h"
#include "app/model/movie.h"
#include "app/model/track_info.h"
#include "app/model/transitions/transition.h"
#include "app/model/view_state.h"
#include "app/tools/graphic_tool.h"
#include "app/tools/toolbox.h"
#include "app/tools/toolbox_commands.h"
#include "app/uikit/drop_source.h"
#include "app/uikit/fonts.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/ui_colors.h"
#include "app/views/timeline/timeline.h"
#include "platform/object/trace.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// The keys are COLORREF values with red in the low byte; they mark areas in the skin's reference
// layer.
constexpr uint32_t kFrameKey = 0x00FF00;        // (0, 255, 0)
constexpr uint32_t kPiconKey = 0x0AFFFF;        // (255, 255, 10)
constexpr uint32_t kPiconBgdKey = 0xC8FFFF;     // (255, 255, 200)
constexpr uint32_t kPageFieldKey = 0xFF1E00;    // (0, 30, 255)
constexpr uint32_t kButtonFieldKey = 0xFF7800;  // (0, 120, 255)
constexpr uint32_t kCaptionKey = 0x464646;      // (70, 70, 70)
constexpr uint32_t kTextColourKey = 0x000A00, kDisabledColourKey = 0x003C00;
constexpr UINT kEditTitleCaption = 52657, kCreateMenuCaption = 52659;
constexpr UINT kPageTip = 1167, kSceneIndexLinkTip = 1168, kButtonTip = 2631;
// In bytes of the tip's string, not in displayed characters.
constexpr size_t kMaxTip = 80;

// The key gives the button's place in the skin, and toggle makes it a button that can stay
// pressed. Two entries may share a key, as editing and creating do; UpdateDisplay then shows one
// and hides the other.
struct ButtonSpec {
    UINT id;
    uint32_t key;
    bool toggle;
};

// In the order they are made.
constexpr ButtonSpec kButtons[] = {
    {MenuTool::kEditTitle, 0xFF4600, false},    {MenuTool::kCreateMenu, 0xFF4600, false},
    {MenuTool::kLink, 0xFFA000, false},         {MenuTool::kThumbnail, 0xFF9600, false},
    {MenuTool::kClearLink, 0xFFAA00, false},    {MenuTool::kAutoReturn, 0xFFBE00, true},
    {MenuTool::kNextButton, 0xFF8C00, false},   {MenuTool::kPreviousButton, 0xFF8200, false},
    {MenuTool::kSceneIndexOn, 0xFFC800, true},  {MenuTool::kSceneIndexOff, 0xFFD200, true},
    {MenuTool::kMotion, 0xFF6400, true},        {MenuTool::kTrackEnd, 0xFFB400, false},
    {MenuTool::kShowLinks, 0xFF3C00, true},     {MenuTool::kNextPage, 0xFF3200, false},
    {MenuTool::kPreviousPage, 0xFF2800, false},
};

// The labels of the tool's panel: string, key, whether a long one wraps.
struct LabelSpec {
    UINT text;
    uint32_t key;
    bool wrap;
};
constexpr LabelSpec kLabels[] = {
    {53040, 0x505050, true}, {53045, 0x646464, false}, {53046, 0x282828, false}, {53047, 0x323232, true},
    {53048, 0x3C3C3C, true}, {53041, 0x5A5A5A, true},  {53042, 0x6E6E6E, true},  {53044, 0x787878, true},
};

// A caption commit runs once at a time in the whole program.
bool g_caption_commit = false;

// Null for no clip and for a clip that shows something else, so callers test one result for both.
DiscMenu* MenuOf(Clip* clip) {
    return clip ? dynamic_cast<DiscMenu*>(clip->GetAsset()) : nullptr;
}

ClipList* MovieClips() {
    return Movie::GetCurrentClipList();
}

// Asks the movie itself first; the toolbox's position serves when there is no current movie.
Timecode MoviePosition() {
    Movie* movie = Movie::GetCurrent();
    return movie ? movie->GetPosition() : ToolboxMoviePosition();
}

// The tool can hold a clip that has left the movie, for instance after an edit swapped it for a
// copy. The comparison is by identity, so an equal copy does not count.
bool ClipInMovie(Clip* clip) {
    ClipList* list = MovieClips();
    if (!clip || !list)
        return false;
    for (const RefPtr<Clip>& each : list->Clips())
        if (each.Get() == clip)
            return true;
    return false;
}

// Without settings the links are not shown.
bool ShowMenuLinks() {
    Settings* settings = GetSettings();
    return settings && settings->GetShowMenuLinks() != 0;
}

// Blends a 32-bit picture with alpha over a 24- or 32-bit one of the same size.
void BlendOver(Dib& target, const Dib& over) {
    // A picture of another size or depth is left out entirely, since the loops walk both pictures
    // row by row with the same counters.
    if (over.BitCount() != 32 || over.Width() != target.Width() || over.Height() != target.Height())
        return;
    const int step = target.BitCount() / 8;
    // Three bytes for each pixel are needed for the colours; a fourth byte in the target is
    // skipped by the step and keeps its value.
    if (step < 3)
        return;
    for (int y = 0; y < target.Height(); ++y) {
        BYTE* to = target.RowAddress(y);
        const BYTE* from = over.RowAddress(y);
        for (int x = 0; x < target.Width(); ++x, to += step, from += 4) {
            // An alpha of 0 leaves the pixel alone. With alpha 128, a premultiplied 100 over 200
            // gives 100 + 200 * 127 / 255 = 199; the cap at 255 keeps rounding or bright input
            // from wrapping around in a byte.
            const int a = from[3];
            if (a == 0)
                continue;
            // The highlight's colours are premultiplied by their alpha.
            for (int c = 0; c < 3; ++c)
                to[c] = BYTE(std::min(255, from[c] + to[c] * (255 - a) / 255));
        }
    }
}

// A tip whose text holds one or two number places, "%s" each.
std::string FormatTip(UINT id, const std::string& first, const std::string& second) {
    std::string text = AString::LoadResourceString(id);
    for (const std::string* value : {&first, &second}) {
        // The search starts over for the second value, whose place is then the first one left. "%s
        // of %s" with 2 and 5 becomes "2 of 5"; a text with one place ignores the second value.
        const size_t at = text.find("%s");
        if (at == std::string::npos)
            break;
        text.replace(at, 2, *value);
    }
    return text;
}

}  // namespace

// ---- MenuToolDropTarget ----------------------------------------------------------------------------

DROPEFFECT MenuToolDropTarget::OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD key_state, CPoint point) {
    // -1 stands for a drag that brings no movie clip. The position is taken once, on entry, so
    // moving the movie during the drop cannot alter the link's target.
    _drag_position = -1;
    ClipList* list = MovieClips();
    if (data && list && data->IsDataAvailable(RegisterClipboardFormat(Movie::kClipboardFormat))) {
        if (Clip* first = list->GetFirstSelected(false))
            _drag_position = first->GetStart(false);
    }
    return OnDragOver(wnd, data, key_state, point);
}

DROPEFFECT MenuToolDropTarget::OnDragOver(CWnd* wnd, COleDataObject*, DWORD, CPoint point) {
    auto* tool = dynamic_cast<MenuTool*>(wnd);
    if (!tool)
        return DROPEFFECT_NONE;
    const int place = tool->HitTestPicture(point.x, point.y);
    // The hover highlight doubles as the drop mark. A negative place lies off the numbered buttons
    // and takes no link.
    if (place >= 0 && tool->CanLinkTo(_drag_position)) {
        tool->SetHover(place);
        return DROPEFFECT_COPY;
    }
    GetViewState().ShowStatusMessage("");
    tool->SetHover(MenuTool::kNoPlace);
    return DROPEFFECT_NONE;
}

BOOL MenuToolDropTarget::OnDrop(CWnd* wnd, COleDataObject*, DROPEFFECT effect, CPoint point) {
    auto* tool = dynamic_cast<MenuTool*>(wnd);
    if (effect == DROPEFFECT_NONE || !tool)
        return FALSE;
    // The place is looked up again from the drop point instead of trusting the hover state.
    const int place = tool->HitTestPicture(point.x, point.y);
    if (place < 0)
        return FALSE;
    // The dropped-on button is picked first, so the link goes to it.
    tool->SelectPlace(place, true);
    // LinkToPosition links the menu's current item, which the selection above has just set. The
    // selection may also have moved the movie, which is why the stored drag position is passed.
    tool->LinkToPosition(_drag_position);
    // OnDragLeave is not called by OLE after a drop, so the hover mark is cleared here.
    OnDragLeave(wnd);
    return TRUE;
}

void MenuToolDropTarget::OnDragLeave(CWnd* wnd) {
    if (auto* tool = dynamic_cast<MenuTool*>(wnd))
        tool->SetHover(MenuTool::kNoPlace);
}

// ---- MenuTool ------------------------------------------------------------------------------------

MenuTool::MenuTool() {
    // Registers the tool as the one linker that other code reaches through GetMenuButtonLinker.
    SetMenuButtonLinker(this);
}

MenuTool::~MenuTool() {
    // A newer tool may have registered since; its entry must not be cleared by the older one going
    // away.
    if (GetMenuButtonLinker() == this)
        SetMenuButtonLinker(nullptr);
    _drop_target.Revoke();
}

BOOL MenuTool::Create(CWnd* parent, int x, int y) {
    if (!TrimmerTool::Create(kWindowId, "Menu Tool", parent, x, y))
        return FALSE;
    // A panel that cannot take drops is not kept: the window just made is destroyed, so the caller
    // gets either a complete tool or none.
    if (!_drop_target.Register(this)) {
        TracePrintf("MenuTool::OnCreate() - could not register drop target\n");
        DestroyWindow();
        return FALSE;
    }
    return TRUE;
}

UINT MenuTool::GetClipboardFormat() {
    return RegisterClipboardFormat(kMenuButtonClipboardFormat);
}

// Maps a control id to its member, so that the tables can create and wire the buttons in loops. An
// id without a case, the edit button's among them, gives the edit button; a new button therefore
// needs its own case here.
DibButton& MenuTool::Button(UINT id) {
    switch (id) {
        case kCreateMenu:
            return _create_menu;
        case kLink:
            return _link;
        case kThumbnail:
            return _thumbnail;
        case kClearLink:
            return _clear_link;
        case kAutoReturn:
            return _auto_return;
        case kNextButton:
            return _next_button;
        case kPreviousButton:
            return _previous_button;
        case kSceneIndexOn:
            return _scene_index_on;
        case kSceneIndexOff:
            return _scene_index_off;
        case kMotion:
            return _motion;
        case kTrackEnd:
            return _track_end;
        case kShowLinks:
            return _show_links;
        case kNextPage:
            return _next_page;
        case kPreviousPage:
            return _previous_page;
        default:
            return _edit_title;
    }
}

DiscMenu* MenuTool::GetMenu() const {
    return MenuOf(_clip.Get());
}

// The commands find the menu by this start time instead of by a pointer. -1 means that the tool
// has no clip.
Timecode MenuTool::MenuStart() const {
    return _clip ? _clip->GetStart(false) : Timecode(-1);
}

// The skin is loaded once and must stay so through the base class, the controls and
// UpdateSkin(false); each way out after loading frees it.
bool MenuTool::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("MenuTool::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!TrimmerTool::InitializeSkin()) {
        FreeSkin();
        return false;
    }
    ResourceModules* modules = GetResourceModules();
    // The labels take the smaller font on this screen size so that their text fits the smaller
    // panel.
    const bool small = modules && modules->GetScreenSizeIndex() == 1;
    Fonts* fonts = GetFonts();
    CFont* label_font = fonts ? (small ? fonts->GetText14() : fonts->GetText16()) : nullptr;
    const Ui* ui = GetUi();
    for (size_t i = 0; i < std::size(kLabels); ++i) {
        XStatic& label = _labels[i];
        label.CreateAtWindowReference(0xFFFF, kLabels[i].text, this, _skin, kFrameKey, kLabels[i].key,
                                      &_background_bitmap);
        label.SetTextFont(label_font);
        // A wrapping label is set from the top of its area, while a single line is centred in its
        // height.
        label.SetFormat(kLabels[i].wrap ? DT_LEFT | DT_WORDBREAK | DT_NOPREFIX
                                        : DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        if (ui)
            label.SetColors(ui->ColorOf(kTextColourKey), ui->ColorOf(kDisabledColourKey), kNoColor);
    }
    for (const ButtonSpec& spec : kButtons) {
        const UINT caption = spec.id == kEditTitle    ? kEditTitleCaption
                             : spec.id == kCreateMenu ? kCreateMenuCaption
                                                      : 0;
        DibButton& button = Button(spec.id);
        button.CreateFromSkin(spec.toggle ? DibButton::kCheckable : 0, spec.id, 0, this, _skin, kFrameKey,
                              spec.key, &_background_image, DibButton::kNoOffset, false, false);
        // The text is drawn onto the skin's button after creation; the other buttons have no
        // caption.
        if (caption != 0)
            button.RenderText(caption);
    }
    for (XStatic* field : {&_page_field, &_button_field}) {
        const UINT id = field == &_page_field ? kPageField : kButtonField;
        field->CreateAtWindowReference(id, std::string(), this, _skin, kFrameKey,
                                       field == &_page_field ? kPageFieldKey : kButtonFieldKey,
                                       &_background_bitmap);
        field->SetFormat(DT_CENTER | DT_SINGLELINE | DT_VCENTER);
        field->SetTextFont(label_font);
        if (ui)
            field->SetColors(ui->ColorOf(kTextColourKey), ui->ColorOf(kDisabledColourKey), kNoColor);
        field->ShowWindow(SW_SHOW);
    }
    RECT window{}, edit{};
    // The edit field is made once, even if this runs again. It is created without WS_VISIBLE, so
    // it stays hidden until UpdateMenuControls shows it.
    if (GetWindowReference(kFrameKey, window) && GetWindowReference(kCaptionKey, edit) && !_caption.m_hWnd) {
        const RECT r{edit.left - window.left, edit.top - window.top, edit.right - window.left,
                     edit.bottom - window.top};
        _caption.Create(WS_CHILD | ES_AUTOHSCROLL, r, this, kCaption);
        if (fonts)
            _caption.SetFont(fonts->GetDialogFont());
    }
    auto& table = Commands();
    // The id is copied into the handler, because the loop's variable is gone by the time a button
    // is clicked.
    for (const ButtonSpec& spec : kButtons)
        table.On(spec.id, [this, id = spec.id] { OnCommand(id); });
    UpdateSkin(false);
    FreeSkin();
    UpdatePageFields();
    return true;
}

// With load set, the method loads the skin and frees it on the way out; without it the caller must
// have the skin loaded and remains in charge of freeing it.
bool MenuTool::UpdateSkin(bool load) {
    if (load && !LoadSkin(kSkin)) {
        TracePrintf("MenuTool::UpdateSkin - Failed to load skin\n");
        return false;
    }
    const std::string reference = GetReferenceLayerName();
    const std::string picon_layer = AspectLayerName("Picon", _aspect == 1);
    RECT frame{}, picon{};
    bool ok = false;
    if (!_skin.GetLayerRect(reference, kFrameKey, frame) ||
        !_skin.GetLayerRect(reference, kPiconKey, picon)) {
        TracePrintf("MenuTool::UpdateSkin - Failed to create picon\n");
        TracePrintf("MenuTool::UpdateSkin - Failed to get picon bgd rect\n");
        TracePrintf("MenuTool::UpdateSkin - Failed to load picon bgd\n");
    } else if (!_picon.Create(kPicon, this, picon, POINT{frame.left, frame.top})) {
        if (load)
            FreeSkin();
        return false;
    } else if (!_skin.GetLayerRect(reference, kPiconBgdKey, _picon_bgd_rect)) {
        TracePrintf("MenuTool::UpdateSkin - Failed to get picon bgd rect\n");
        TracePrintf("MenuTool::UpdateSkin - Failed to load picon bgd\n");
    } else {
        // From layer coordinates to window coordinates: a picture from x 60 to 220 in a frame that
        // starts at x 40 lies from 20 to 180.
        _picon_frame_rect = {picon.left - frame.left, picon.top - frame.top, picon.right - frame.left,
                             picon.bottom - frame.top};
        // The old bitmap is released first, since this runs again for each change of aspect.
        _picon_bgd.Release();
        ok = _skin.GetLayerBitmapAt(picon_layer, reference, kPiconBgdKey, _picon_bgd, 24, false);
        _picon_bgd_rect.left -= frame.left, _picon_bgd_rect.right -= frame.left;
        _picon_bgd_rect.top -= frame.top, _picon_bgd_rect.bottom -= frame.top;
        if (!ok)
            TracePrintf("MenuTool::UpdateSkin - Failed to load picon bgd\n");
    }
    if (load)
        FreeSkin();
    return ok;
}

// The aspect has to be stored by the base class before UpdateSkin picks the layers by it. The
// picture is then read afresh, because its window may have another size and the kept copy would no
// longer match.
bool MenuTool::SetAspect(int aspect) {
    if (!Tool::SetAspect(aspect))
        return false;
    UpdateSkin(true);
    RefreshPicture(true);
    if (m_hWnd)
        Invalidate();
    return true;
}

BOOL MenuTool::OnEraseBkgnd(CDC* dc) {
    Tool::OnEraseBkgnd(dc);
    if (_picture_refresh && _picon_bgd.IsValid())
        _picon_bgd.Draw(dc, &_picon_bgd_rect);
    if (_page_field.m_hWnd) {
        // Shown or hidden only on a change, so that erasing does not keep sending show requests to
        // the field.
        const bool show = _picture_refresh && _clip;
        if (show != (_page_field.IsWindowVisible() != 0))
            _page_field.ShowWindow(show ? SW_SHOW : SW_HIDE);
    }
    return TRUE;
}

void MenuTool::Activate(bool active, bool following) {
    // The clip is dropped before the base class hears of the change, so it is not left working
    // with the old menu.
    if (!active)
        ClearClip();
    TrimmerTool::Activate(active, following);
    // However the tool is left (another tool, the album, the toolbox's own button), the player
    // gets its transport back.
    if (!active)
        GiveBackPlayerLayout();
    if (!following) {
        // An earlier pick no longer ties the tool to its clip; the selection is then taken over
        // from the menu itself, without moving the movie.
        _user_picked = false;
        if (DiscMenu* menu = GetMenu())
            SelectPlace(menu->GetCurrentItem(), false);
    }
}

// Tells whether the shown menu should survive a move of the movie position. A pick by the user is
// enough, as is a picked place in a clip that is still in the movie, or being the toolbox's
// current tool.
bool MenuTool::KeepsClip() const {
    if (!_clip)
        return false;
    if (_user_picked)
        return true;
    if (_current_place != kNoPlace && ClipInMovie(_clip.Get()))
        return true;
    Toolbox* toolbox = GetToolbox(false);
    return toolbox && toolbox->GetCurrentToolId() == Toolbox::kMenuTool;
}

// Chooses in three steps: the held clip if it may be kept, then a scene index menu governing the
// position, then the base class's choice.
Clip* MenuTool::GetCurrentClip() {
    ClipList* list = MovieClips();
    if (!list)
        return nullptr;
    Clip* current = ClipInMovie(_clip.Get()) ? _clip.Get() : nullptr;
    Clip* governing = MenuHelper(list).FindMenuAt(MoviePosition());
    if (KeepsClip() && current) {
        DiscMenu* menu = MenuOf(current);
        // A held scene index menu gives way once another menu governs the position, because its
        // buttons follow the chapters played. An ordinary menu stays, so that the user can move
        // through the movie to find a link's target.
        if (current == governing || (menu && !menu->IsSceneIndex()))
            return current;
    }
    if (DiscMenu* menu = MenuOf(governing); menu && menu->IsSceneIndex())
        return governing;
    return TrimmerTool::GetCurrentClip();
}

// SetMenuClip goes first, since it compares the new clip with the held one to reset the places;
// after the base class has taken the clip they might no longer differ.
void MenuTool::SetClip(Clip* clip) {
    if (!MenuOf(clip)) {
        ClearClip();
        return;
    }
    SetMenuClip(clip);
    TrimmerTool::SetClip(clip);
}

// Both copies are dropped together with the clip, so the next menu is compared with nothing and
// its picture is loaded anew.
void MenuTool::ClearClip() {
    TrimmerTool::ClearClip();
    if (_picon.m_hWnd)
        _picon.SetClip(nullptr, 0);
    _hover_place = kNoPlace;
    _current_place = kNoPlace;
    _menu_picture = nullptr;
    _menu_copy = nullptr;
}

void MenuTool::UpdateControls() {
    TrimmerTool::UpdateControls();
    if (!m_hWnd)
        return;
    Timecode duration = _clip ? _clip->GetDuration(false) : Timecode(0);
    if (!_clip) {
        Settings* settings = GetSettings();
        // Without a clip the field shows the length a new menu would start with.
        duration =
            settings ? Timecode(settings->GetMenuDuration()) : Timecode(12 * Timecode::GetFramesPerSecond());
    }
    ShowDuration(duration, Timecode(9, 0, 0, 0));
    UpdatePageFields();
    if (GetMenu())
        UpdateMenuControls();
}

void MenuTool::SetMenuClip(Clip* clip) {
    DiscMenu* menu = MenuOf(clip);
    if (!menu)
        return;
    // Place numbers belong to one menu, so they are void for another clip; a new menu may have
    // fewer buttons.
    if (clip != _clip.Get()) {
        _hover_place = kNoPlace;
        _current_place = kNoPlace;
        _current_page = menu->GetCurrentPage();
        if (Timeline* timeline = Timeline::GetCurrent(false))
            timeline->UpdateMenuRow();
    }
    _clip = clip;
    // The copy is how a change is noticed: if the menu still equals it and shows the same page,
    // the costly reload is skipped. UpdateDisplay can therefore call this method freely.
    if (_menu_copy && _menu_copy->IsEqual(menu) && menu->GetCurrentPage() == _current_page)
        return;
    // A clone, not a reference, since a shared object would change along with the menu and look
    // equal at each comparison.
    _menu_copy = static_cast<DiscMenu*>(menu->Clone());
    _current_page = menu->GetCurrentPage();
    _current_place = menu->GetCurrentItem();
    RefreshPicture(true);
}

// Pass true when the menu's content, page or size has changed, and false when only highlights or
// link badges have. False starts from the kept picture and avoids drawing the menu again.
void MenuTool::RefreshPicture(bool reload) {
    if (!_clip || !_picon.m_hWnd)
        return;
    DiscMenu* menu = GetMenu();
    if (reload) {
        CWaitCursor wait;
        // Taking the clip away first makes the picture window treat the following call as a new
        // clip, even when it is the same one.
        _picon.SetClip(nullptr, 0);
        _picon.SetClip(_clip.Get(), 0, true);
        const Dib& shown = _picon.Picture();
        if (menu && shown.IsValid()) {
            // A copy without highlights is kept for later redraws. If it cannot be made it becomes
            // null, and the part below is skipped, leaving the picture as loaded.
            _menu_picture = new Dib;
            if (!_menu_picture->Create(shown.Width(), shown.Height(), shown.BitCount()) ||
                !_menu_picture->Copy(&shown))
                _menu_picture = nullptr;
        }
    }
    if (_menu_picture && menu) {
        DibSection& picture = _picon.Picture();
        // Starting from the plain copy removes the previous highlights; blending over the last
        // result would let them pile up.
        picture.Copy(_menu_picture.Get());
        // The menu draws its highlights with plain alpha, as the player lays them over the video;
        // blended as they come, a lit button would turn a solid block over its picture.
        Dib scratch(picture.Width(), picture.Height(), 32);
        if (_current_place != kNoPlace && menu->DrawButtonHighlight(_current_place, scratch, true, true)) {
            scratch.PremultiplyAlpha();
            BlendOver(picture, scratch);
        }
        // The picked button keeps its own highlight when the pointer is on it, so the hover one is
        // not laid over it.
        if (_hover_place != kNoPlace && _hover_place != _current_place) {
            Dib hover(picture.Width(), picture.Height(), 32);
            if (menu->DrawButtonHighlight(_hover_place, hover, false, true)) {
                hover.PremultiplyAlpha();
                BlendOver(picture, hover);
            }
        }
        // The badges come last so that no highlight covers them.
        if (ShowMenuLinks()) {
            if (ClipList* list = MovieClips())
                menu->DrawLinkBadges(picture, *list);
        }
        _picon.Invalidate();
        _picon.UpdateWindow();
    }
}

// Picks a place on the menu, turning the page if the place lies on another one. With seek set, the
// movie also moves to the start of what the button links to.
void MenuTool::SelectPlace(int place, bool seek) {
    DiscMenu* menu = GetMenu();
    if (!menu)
        return;
    if (_hover_place != kNoPlace) {
        _hover_place = kNoPlace;
        RefreshPicture(false);
        UpdateControls();
    }
    if (place == kNoPlace) {
        // Clearing the choice affects the tool alone: the menu keeps its current item, and the
        // movie does not move.
        if (_current_place != kNoPlace) {
            _current_place = kNoPlace;
            RefreshPicture(false);
        }
        return;
    }
    menu->SetCurrentItem(place);
    // The menu decides which place it really took, which may differ from the one asked for, as
    // with a page arrow. The result is what the tool keeps.
    const int picked = menu->GetCurrentItem();
    if (picked == _current_place)
        return;
    _current_place = picked;
    const bool page_changed = menu->GetCurrentPage() != _current_page;
    _current_page = menu->GetCurrentPage();
    // A new page needs the whole picture drawn again; on the same page moving the highlight is
    // enough.
    RefreshPicture(page_changed);
    UpdateControls();
    _user_picked = true;
    if (seek) {
        ClipList* list = MovieClips();
        const Timecode target =
            list ? MenuHelper(list).GetButtonTargetStart(*_clip, _current_place) : Timecode(-1);
        // A negative target means a button without a link, for which the movie stays where it is.
        if (target >= 0)
            GetViewState().SeekMoviePlayee(target);
    }
}

int MenuTool::HitTestPicture(int x, int y) {
    DiscMenu* menu = GetMenu();
    if (!menu || !_picon.m_hWnd)
        return kNoPlace;
    CRect picon;
    _picon.GetWindowRect(&picon);
    ScreenToClient(&picon);
    // Right and bottom edges are outside, as usual for rectangles: a picture 160 wide takes x
    // offsets 0 to 159.
    if (x < picon.left || x >= picon.right || y < picon.top || y >= picon.bottom)
        return kNoPlace;
    const RECT frame{0, 0, picon.Width(), picon.Height()};
    // The menu expects a point counted from the picture's corner. With the picture at (20, 30), a
    // click at (50, 40) becomes (30, 10).
    return menu->HitTest(frame, POINT{x - picon.left, y - picon.top}, false);
}

// The early return matters because pointer moves and drags call this constantly, and each change
// redraws the picture.
void MenuTool::SetHover(int place) {
    if (place == _hover_place)
        return;
    _hover_place = place;
    RefreshPicture(false);
    UpdateControls();
}

void MenuTool::UpdatePageFields() {
    DiscMenu* menu = GetMenu();
    _page_text.clear(), _pages_text.clear(), _button_text.clear();
    if (menu) {
        // Pages count from 0 inside and from 1 on the panel. The total is never shown below the
        // current page: on page 3 of a menu that reports 2, both read 3.
        const int page = _current_page + 1;
        _page_text = std::to_string(page);
        _pages_text = std::to_string(std::max(menu->GetPageCount(), page));
        if (_current_place >= 0)
            _button_text = std::to_string(_current_place + 1);
    }
    if (_page_field.m_hWnd) {
        _page_field.SetWindowText(_page_text.empty() ? "1" : _page_text.c_str());
        // The fields only display; disabling them keeps them from taking input.
        _page_field.EnableWindow(FALSE);
        _page_field.Invalidate();
    }
    if (_button_field.m_hWnd) {
        _button_field.SetWindowText(_button_text.c_str());
        _button_field.EnableWindow(FALSE);
        _button_field.Invalidate();
    }
}

void MenuTool::UpdateMenuControls() {
    DiscMenu* menu = GetMenu();
    // A page arrow is held only while the pointer is down on it; OnPointerUp replaces it with a
    // button, so the controls are not recalculated for it.
    if (!menu || _current_place == menu_index::kPreviousPage || _current_place == menu_index::kNextPage)
        return;
    ClipList* list = MovieClips();
    const Timecode start = MenuStart(), position = MoviePosition();
    const int item = menu->GetCurrentItem();
    const auto show = [](DibButton& button, bool enabled) {
        button.ShowWindow(SW_SHOW);
        button.EnableWindow(enabled);
    };
    _picon.ShowWindow(SW_SHOW);
    // The commands themselves answer whether they would work, so the buttons and the execution
    // follow the same rule.
    show(_link, MenuSetLinkCommand(start, item, position).IsEnabled());
    show(_clear_link, MenuClearLinkCommand(
                          start, _current_place != kNoPlace ? _current_place : DiscMenuCommand::kEveryButton)
                          .IsEnabled());
    _auto_return.ShowWindow(SW_SHOW);
    _auto_return.SetChecked(menu->IsAutoReturn());
    // Start counts as inside and end as outside. A menu from 0 to 360 blocks the thumbnail at 359
    // and permits it at 360, as the picture is taken from the movie and not from the menu itself.
    const bool outside = position < start || position >= _clip->GetEnd(false);
    const bool target =
        list && _current_place >= 0 && MenuHelper(list).GetButtonTargetStart(*_clip, _current_place) >= 0;
    show(_thumbnail, _current_place >= 0 && menu->IsThumbnailEnabled(_current_place) && outside && target);
    show(_track_end, CanSetDiscTrackEnd(_clip.Get()));
    _motion.ShowWindow(SW_SHOW);
    _motion.SetChecked(menu->GetButtonMotion(menu_index::kAll));
    _motion.EnableWindow(menu->IsThumbnailEnabled(menu_index::kAll));
    _show_links.ShowWindow(SW_SHOW);
    _show_links.SetChecked(ShowMenuLinks());
    _scene_index_on.ShowWindow(SW_SHOW);
    _scene_index_on.SetChecked(menu->IsSceneIndex());
    _scene_index_off.ShowWindow(SW_SHOW);
    _scene_index_off.SetChecked(!menu->IsSceneIndex());
    if (_caption.m_hWnd) {
        const std::string text = menu->GetButtonLabel(item);
        // Setting equal text again would move the caret while the user is typing, so it is written
        // only on a difference.
        if (_caption.GetWindowText() != text)
            _caption.SetWindowText(text.c_str());
        MenuButton* button = _current_place >= 0 ? menu->GetButton(_current_place) : nullptr;
        // On the first page a caption can be typed for an unlinked button as well; on later pages
        // the button must exist and be linked. With 6 items a page, place 4 is always editable,
        // but place 8 needs a link.
        const bool editable = _current_place >= 0 &&
                              (_current_place < menu->GetItemsPerPage() || (button && button->IsLinked()));
        _caption.ShowWindow(SW_SHOW);
        _caption.EnableWindow(editable);
    }
}

void MenuTool::UpdateDisplay() {
    TrimmerTool::UpdateDisplay();
    if (!m_hWnd)
        return;
    const bool has_clip = _clip != nullptr;
    if (has_clip) {
        _edit_title.ShowWindow(SW_SHOW);
        _edit_title.EnableWindow(TRUE);
        _edit_title.BringWindowToTop();
        _create_menu.ShowWindow(SW_HIDE);
        // These work for any menu. The other buttons depend on the picked place and the position,
        // and get their state in UpdateMenuControls.
        for (DibButton* b : {&_next_button, &_previous_button, &_show_links, &_next_page, &_previous_page,
                             &_scene_index_on, &_scene_index_off})
            b->EnableWindow(TRUE);
    } else {
        _create_menu.ShowWindow(SW_SHOW);
        _create_menu.EnableWindow(TRUE);
        _create_menu.BringWindowToTop();
        _edit_title.ShowWindow(SW_HIDE);
        for (DibButton* b :
             {&_link, &_thumbnail, &_clear_link, &_next_button, &_previous_button, &_motion, &_track_end,
              &_show_links, &_next_page, &_previous_page, &_scene_index_on, &_scene_index_off})
            b->EnableWindow(FALSE);
        if (_caption.m_hWnd)
            _caption.ShowWindow(SW_HIDE);
        if (_picon.m_hWnd)
            _picon.ShowWindow(SW_HIDE);
    }
    // Asks the player for the layout used with this tool; Activate hands it back when the tool is
    // left.
    SetPlayerLayout(true);
    Clip* current = GetCurrentClip();
    // Nothing more is done when the position calls for another menu than the one held.
    if (has_clip && current == _clip.Get()) {
        DiscMenu* menu = GetMenu();
        ClipList* list = MovieClips();
        if (menu && list && menu->IsSceneIndex()) {
            // The chapter the movie stands in picks its button.
            const Timecode position = MoviePosition();
            Clip* chapter = nullptr;
            // The latest chapter that starts at or before the position wins, whatever the order of
            // the list. With chapters at 0, 300 and 600, position 450 gives the one at 300.
            for (const RefPtr<Clip>& each : list->Clips())
                if (each->GetTrack() == track::kMenu && each->GetAssetType() == asset_type::kDiscChapter &&
                    each->GetStart(false) <= position &&
                    (!chapter || each->GetStart(false) >= chapter->GetStart(false)))
                    chapter = each.Get();
            if (chapter)
                for (int i = 0; i < menu->GetButtonCount(); ++i)
                    if (menu->GetButtonTarget(i) == chapter->GetLinkId()) {
                        // No seek here: the selection follows the movie, and seeking would throw
                        // playback back to the chapter's start.
                        SelectPlace(i, false);
                        break;
                    }
        }
        SetMenuClip(_clip.Get());
        UpdateControls();
    }
}

std::string MenuTool::ToolTipText(HWND control) {
    Settings* settings = GetSettings();
    if (settings && settings->GetToolTips() == 0)
        return {};
    CWnd* wnd = CWnd::FromHandle(control);
    // Control ids double as string ids for the tips, so a control without special treatment needs
    // no table entry. A control without an id gets no tip.
    const UINT id = wnd ? UINT(wnd->GetDlgCtrlID()) : 0;
    std::string text;
    if (id == kPageField) {
        if (!_page_text.empty() && !_pages_text.empty())
            text = FormatTip(kPageTip, _page_text, _pages_text);
    } else if (id == kButtonField) {
        if (!_button_text.empty())
            text = FormatTip(kButtonTip, _button_text, {});
    } else if (id == kLink && GetMenu() && GetMenu()->IsSceneIndex()) {
        text = AString::LoadResourceString(kSceneIndexLinkTip);
    } else if (id != 0) {
        text = AString::LoadResourceString(id);
    }
    if (text.size() > kMaxTip)
        text.resize(kMaxTip);
    return text;
}

// ---- Commands ------------------------------------------------------------------------------------

template <class Command>
void MenuTool::Run(Command command) {
    // The controls are recalculated after each command, because a link or a changed option can
    // enable or disable several of them.
    command.Execute(true, false);
    UpdateControls();
}

void MenuTool::OnCommand(UINT id) {
    // Handled before the menu test, since creating a menu is the one action offered without a
    // clip.
    if (id == kCreateMenu) {
        OnCreateMenu();
        return;
    }
    DiscMenu* menu = GetMenu();
    if (!menu)
        return;
    const Timecode start = MenuStart();
    switch (id) {
        case kEditTitle:
            OnEditTitle();
            break;
        case kLink:
            // KeepsClip answers true while the flag is set, so updates caused by the command do
            // not move the tool to another menu. It is cleared right after.
            _user_picked = true;
            LinkToPosition(MoviePosition());
            _user_picked = false;
            break;
        case kThumbnail:
            Run(MenuThumbnailCommand(start, _current_place, MoviePosition()));
            break;
        case kTrackEnd:
            SetDiscTrackEnd(_clip.Get());
            break;
        case kClearLink:
            _user_picked = true;
            Run(MenuClearLinkCommand(
                start, _current_place != kNoPlace ? _current_place : DiscMenuCommand::kEveryButton));
            _user_picked = false;
            break;
        case kAutoReturn:
            Run(MenuAutoReturnCommand(start, !menu->IsAutoReturn()));
            break;
        case kSortLinks:
            _user_picked = true;
            Run(MenuSortLinksCommand(start));
            // Sorting changes which scene each button shows, so the highlights alone would not be
            // enough.
            RefreshPicture(true);
            _user_picked = false;
            break;
        case kMotion: {
            const bool on = !_motion.IsChecked();
            _motion.SetChecked(on);
            Run(MenuMotionCommand(start, DiscMenuCommand::kEveryButton, on));
            break;
        }
        case kShowLinks:
            // This is a program setting, not a part of the menu, so no command runs; redrawing
            // from the kept picture adds or removes the badges.
            if (Settings* settings = GetSettings())
                settings->SetShowMenuLinks(ShowMenuLinks() ? 0 : 1);
            _show_links.SetChecked(ShowMenuLinks());
            RefreshPicture(false);
            break;
        case kNextPage:
            SelectPlace(menu_index::kNextPage, true);
            break;
        case kPreviousPage:
            SelectPlace(menu_index::kPreviousPage, true);
            break;
        case kNextButton:
            // No upper test is needed at this point, because SelectPlace takes over whatever place
            // the menu settles on.
            SelectPlace(_current_place + 1, true);
            break;
        case kPreviousButton:
            if (_current_place > 0)
                SelectPlace(_current_place - 1, true);
            break;
        case kSceneIndexOn:
            // The two buttons act as a pair, so both are set at once instead of waiting for the
            // update after the command.
            _scene_index_on.SetChecked(true);
            _scene_index_off.SetChecked(false);
            Run(MenuSceneIndexCommand(start, true));
            break;
        case kSceneIndexOff:
            _scene_index_on.SetChecked(false);
            _scene_index_off.SetChecked(true);
            Run(MenuSceneIndexCommand(start, false));
            break;
        default:
            break;
    }
}

// Reached only through OnCommand with a menu present, so the clip is not null here. The toolbox
// learns the picture's place on the screen before the editor opens.
void MenuTool::OnEditTitle() {
    Toolbox* toolbox = GetToolbox(false);
    if (toolbox) {
        CRect rect(_picon_bgd_rect);
        ClientToScreen(&rect);
        toolbox->SetEditRect(rect.left, rect.top, rect.right, rect.bottom);
        toolbox->SetEditState(1);
        toolbox->SetEditObject(_clip.Get());
    }
    EditTitleCommand(MenuStart(), _clip->GetTrack(), {}, {}, 0, 0).LoadIntoTitler();
}

void MenuTool::OnCreateMenu() {
    Settings* settings = GetSettings();
    // The question is also asked when there are no settings. Kind 0 leads to the album in place of
    // the editor, and cancelling leaves everything as it was.
    if (!settings || settings->GetAskOnCreateMenu() != 0) {
        CreateMenuDlg dialog(this);
        if (dialog.DoModal() != IDOK)
            return;
        if (dialog.GetKind() == 0) {
            CloseToolboxCommand().Execute(true, false);
            SetAlbumTypeCommand(5).Execute(true, false);
            return;
        }
    }
    if (Toolbox* toolbox = GetToolbox(false)) {
        CRect rect(_picon_bgd_rect);
        ClientToScreen(&rect);
        toolbox->SetEditRect(rect.left, rect.top, rect.right, rect.bottom);
        toolbox->SetEditState(1);
    }
    // The new menu begins as a title on the main video track; NewTitleCommand::Do makes it a disc
    // menu if the edited title has buttons.
    NewTitleCommand(MoviePosition(), 0, {}, {}, _duration).LoadIntoTitler();
}

// A link into a fade through black would start on a dark or half-faded picture, so it is moved to
// the start of the clip that begins within the fade. With a fade from 100 to 130 and a clip
// starting at 115, position 105 becomes 115. Other positions come back unchanged.
Timecode MenuTool::AdjustLinkPosition(Timecode position) const {
    ClipList* list = MovieClips();
    if (!list)
        return position;
    Clip* fade = nullptr;
    for (const RefPtr<Clip>& each : list->Clips()) {
        if (each->GetTrack() != track::kVideo1 || !each->IsTransition())
            continue;
        auto* transition = dynamic_cast<Transition*>(each->GetAsset());
        if (transition && transition->IsFadeBlack() && each->GetStart(false) <= position &&
            position < each->GetEnd(false))
            fade = each.Get();
    }
    if (!fade)
        return position;
    for (const RefPtr<Clip>& each : list->Clips()) {
        if (each->GetTrack() != track::kVideo1 || each->IsTransition())
            continue;
        const Timecode start = each->GetStart(false);
        // The fade's last frame is its end less one, so a clip starting at 130 in a fade from 100
        // to 130 does not count.
        if (start >= fade->GetStart(false) && start <= fade->GetEnd(false) - 1)
            return start;
    }
    return position;
}

bool MenuTool::CanLinkTo(Timecode position) {
    DiscMenu* menu = GetMenu();
    if (!menu || _current_place == kNoPlace)
        return false;
    // The test uses the adjusted position because LinkToPosition links to that one. A target
    // inside the menu's own clip is refused.
    const Timecode p = AdjustLinkPosition(position);
    if (p >= _clip->GetStart(false) && p < _clip->GetEnd(false))
        return false;
    return MenuSetLinkCommand(MenuStart(), menu->GetCurrentItem(), p).IsEnabled();
}

void MenuTool::LinkToPosition(Timecode position) {
    DiscMenu* menu = GetMenu();
    if (!menu)
        return;
    Run(MenuSetLinkCommand(MenuStart(), menu->GetCurrentItem(), AdjustLinkPosition(position)));
}

bool MenuTool::CanSetDiscTrackEnd(Clip* clip) {
    ClipList* list = MovieClips();
    if (!clip || !list)
        return false;
    // The end is found from the movie position, while the command is tied to the menu's start.
    // SetDiscTrackEnd computes it the same way, so the button's state matches what a click does.
    const Timecode end = MenuHelper(list).FindSectionEnd(MoviePosition(), 0);
    return DiscTrackEndCommand(clip->GetStart(false), end).IsEnabled();
}

void MenuTool::SetDiscTrackEnd(Clip* clip) {
    ClipList* list = MovieClips();
    if (!clip || !list)
        return;
    const Timecode end = MenuHelper(list).FindSectionEnd(MoviePosition(), 0);
    Run(DiscTrackEndCommand(clip->GetStart(false), end));
}

// ---- Pointer and caption -------------------------------------------------------------------------

void MenuTool::OnPointerMove(int x, int y) {
    const int place = HitTestPicture(x, y);
    if (place == _hover_place)
        return;
    if (place != kNoPlace && !_tracking_leave) {
        // Windows reports the pointer leaving once for each request, so the flag avoids repeated
        // requests and OnPointerLeave resets it.
        TRACKMOUSEEVENT track{};
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = m_hWnd;
        _tracking_leave = TrackMouseEvent(&track) != FALSE;
    }
    SetHover(place);
}

void MenuTool::OnPointerLeave() {
    _tracking_leave = false;
    if (_hover_place != kNoPlace)
        SetHover(kNoPlace);
}

void MenuTool::OnPointerDown(int x, int y) {
    const int place = HitTestPicture(x, y);
    // A click on the picture beside the buttons clears the choice; a click elsewhere on the panel
    // does not.
    if (place < 0) {
        CRect picon;
        if (_picon.m_hWnd) {
            _picon.GetWindowRect(&picon);
            ScreenToClient(&picon);
            if (picon.PtInRect(CPoint(x, y)))
                SelectPlace(kNoPlace, true);
        }
        return;
    }
    SelectPlace(place, true);
    // Paints the new selection at once, before the drag loop takes over.
    if (CWnd* main = AfxGetMainWnd())
        main->UpdateWindow();
    StartButtonDrag(POINT{x, y});
}

// Completes a click on a page arrow by picking the first button of the page now shown. With 6
// items a page, page 1 gives place 6.
void MenuTool::OnPointerUp() {
    DiscMenu* menu = GetMenu();
    if (menu && (_current_place == menu_index::kPreviousPage || _current_place == menu_index::kNextPage))
        SelectPlace(menu->GetCurrentPage() * menu->GetItemsPerPage(), true);
}

// The drag needs data to carry, so it gets a list with one chapter marker of length 1. Its own
// clipboard format keeps it apart from clips dragged from the movie, which the drop target
// accepts.
void MenuTool::StartButtonDrag(POINT point) {
    RefPtr<ClipList> list = new ClipList;
    RefPtr<Clip> marker = new Clip(new DiscChapter, 0, track::kMenu);
    marker->SetDuration(1, false);
    list->AddTail(marker.Get());
    std::unique_ptr<COleDataSource> source = list->CreateDataSource(GetClipboardFormat());
    if (source) {
        CPoint screen(point.x, point.y);
        ClientToScreen(&screen);
        // The drag starts once the pointer leaves this small square, so a plain click with a
        // slight tremble stays a click.
        const RECT start{screen.x - 2, screen.y - 2, screen.x + 2, screen.y + 2};
        DropSource drop_source;
        source->DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_SCROLL, &start, &drop_source);
    }
    // DoDragDrop returns after the drop or its cancellation, so the pick made by the pointer has
    // held the menu throughout the drag.
    _user_picked = false;
}

LRESULT MenuTool::OnCaptionCommitted(UINT control) {
    // The command and redraw can cause another commit message before they finish; the flag turns
    // it away with 0.
    if (control != kCaption || g_caption_commit)
        return 0;
    DiscMenu* menu = GetMenu();
    if (!menu)
        return 1;
    g_caption_commit = true;
    MenuTextCommand(MenuStart(), _current_place, _caption.GetWindowText()).Execute(true, true);
    RefreshPicture(true);
    g_caption_commit = false;
    return 1;
}

LRESULT MenuTool::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    // The casts to short keep the sign: a low word of 0xFFFE is -2, not 65534, for a pointer left
    // of the window.
    const int x = int(short(lparam & 0xFFFF)), y = int(short((lparam >> 16) & 0xFFFF));
    switch (message) {
        // The caption's message ends here, whereas the pointer messages are also passed on to the
        // base class after the tool has handled them.
        case MSG_EDIT_DONE:
            if (UINT(lparam) == kCaption)
                return OnCaptionCommitted(UINT(lparam));
            break;
        case WM_MOUSEMOVE:
            OnPointerMove(x, y);
            break;
        case WM_MOUSELEAVE:
            OnPointerLeave();
            break;
        case WM_LBUTTONDOWN:
            OnPointerDown(x, y);
            break;
        case WM_LBUTTONUP:
            OnPointerUp();
            break;
        default:
            break;
    }
    return TrimmerTool::WindowProc(message, wparam, lparam);
}

// The caller owns the tool; a window that cannot be made gives null, and the unfinished tool is
// destroyed on return.
std::unique_ptr<Tool> CreateMenuTool(CWnd* toolbox, int x, int y) {
    auto tool = std::make_unique<MenuTool>();
    if (!tool->Create(toolbox, x, y))
        return nullptr;
    return tool;
}

}  // namespace fw
