/*
 * Runs the title panel of the toolbox and the two commands behind it: one puts a new title clip
 * into the movie, the other swaps a title clip for an edited copy. The panel builds a command with
 * an empty file and calls LoadIntoTitler to open the editor, while a command that carries a file
 * does its work in Do. Both Do methods read the shared Titler under its lock, because the title
 * held there decides whether the clip gets a plain title or a disc menu. The panel's layout comes
 * from skin layers, so the skin must stay loaded while they are read.
 */
#include "app/tools/graphic_tool.h"

#include <cmath>

#include "app/foundation/settings.h"
#include "app/model/assets/asset_manager.h"
#include "app/foundation/astring.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/command_fields.h"
#include "app/model/disc_menu.h"
#include "app/model/graphic_asset.h"
#include "app/model/movie.h"
#include "app/model/track_info.h"
#include "app/model/titler/titler.h"
#include "resources/string_ids.h"
#include "app/foundation/app_services.h"
#include "app/tools/toolbox.h"
#include "app/uikit/fonts.h"
#include "app/uikit/ui_colors.h"
#include "platform/object/trace.h"

namespace fw {

// VERSIONABLE_SCHEMA lets an archive with another schema number reach Serialize, where plain MFC
// schemas would make the load throw.
IMPLEMENT_SERIAL(NewTitleCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(EditTitleCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)

namespace {

// The keys mark areas in the skin's reference layer. They are in COLORREF order with red in the
// low byte, so 0xFF1E00 means red 0, green 30, blue 255.
constexpr uint32_t kFrameKey = 0x00FF00;
constexpr uint32_t kPictureKey = 0x0AFFFF;       // (255, 255, 10)
constexpr uint32_t kPictureFrameKey = 0xC8FFFF;  // (255, 255, 200)
constexpr uint32_t kHintKey = 0x141414;          // (20, 20, 20)
constexpr uint32_t kOverlayTitleKey = 0xFF1E00;  // (0, 30, 255)
constexpr uint32_t kFullScreenKey = 0xFF2800;    // (0, 40, 255)
constexpr UINT kHintText = 50644;
constexpr uint32_t kTextColourKey = 0x000A00, kDisabledColourKey = 0x003C00;
// A pattern for TrackInfo::TrackMatches, not the number of a track.
constexpr int kVideoTracks = -3;

Timecode MoviePosition() { return ToolboxMoviePosition(); }

// Whether a title clip covers the position, chosen or not.
bool UnchosenTitleAt(Timecode position) {
    ClipList* list = Movie::GetCurrentClipList();
    if (!list) return false;
    const Timecode length = list->GetDuration();
    if (length <= 0) return false;
    // The end of the movie lies one past its last frame, where no clip can be found. With a length
    // of 300, position 300 is looked up as 299.
    if (position >= length) position = length - 1;
    for (const int32_t track : {track::kGraphic, track::kVideo1}) {
        Clip* clip = list->FindClipAt(position, track, asset_type::kGraphic);
        auto* asset = clip ? dynamic_cast<GraphicAsset*>(clip->GetAsset()) : nullptr;
        // A clip whose title cannot be loaded does not count, which matches SetClip: the tool
        // could not show it either.
        if (asset && asset->Load()) return true;
    }
    return false;
}

// An unknown application mode counts as edit mode, so the commands stay available when no mode is
// reported.
bool InEditMode() {
    const std::optional<AppMode> mode = ApplicationMode();
    return !mode || *mode == AppMode::kEdit;
}

// The editor saves a title in a working file of the program's own, which is deleted when the
// program ends: the asset owns it, so that a saved project carries the title inside it.
void OwnWorkingFile(GraphicAsset& asset, const std::string& file) {
    // GetDirectory cuts the copy down to its folder in place. A title file from another folder
    // than the temporary one is left without this ownership.
    AString folder(file);
    folder.GetDirectory();
    if (folder == GetAssetManager().GetTemporaryFolder()) asset.SetTemporaryWorkingFile(file);
}

Timecode DefaultGraphicDuration() {
    Settings* settings = GetSettings();
    return settings ? Timecode(settings->GetGraphicDuration()) : Timecode(150);
}

// The archive form of both title commands: file, name, position, duration and track.
void SerializeTitleFields(CArchive& ar, std::string& file, std::string& comment, Timecode& position,
                          Timecode& duration, int32_t& track) {
    // The order of these calls is the archive format for both commands. Moving or adding a field
    // changes what existing archives are read as.
    SerializeText(ar, file);
    SerializeText(ar, comment);
    SerializeTime(ar, position);
    SerializeTime(ar, duration);
    SerializeLong(ar, track);
}

}  // namespace

// ---- NewTitleCommand ------------------------------------------------------------------------------

void NewTitleCommand::Serialize(CArchive& ar) {
    ClipListCommand::Serialize(ar);
    SerializeTitleFields(ar, _file, _comment, _position, _duration, _track);
}

bool NewTitleCommand::IsEnabled() const { return InEditMode() && TrackInfo::TrackMatches(kVideoTracks, _track); }

void NewTitleCommand::Do(CArchive& ar) {
    (void)ar;
    // An empty file is the form used to open the editor, so there is nothing to insert for it.
    ClipList* list = MovieList();
    if (!list || _file.empty()) return;
    list->ClearSelection();
    // A title with menu buttons goes into the movie as a disc menu.
    RefPtr<GraphicAsset> asset;
    {
        // The lock covers the question about buttons and the making of the asset, so the titler's
        // content cannot change between the two for code that takes the same lock.
        Titler& titler = GetTitler();
        std::lock_guard guard(titler.GetLock());
        if (titler.HasButtons())
            asset = new DiscMenu(_file);
        else
            asset = new GraphicAsset(_file);
    }
    OwnWorkingFile(*asset, _file);
    const Timecode length = list->GetDuration();
    // A position past the end is pulled back to the end, so the new clip leaves no gap: with a
    // length of 300, a position of 500 becomes 300.
    const Timecode position = std::min(_position, length);
    RefPtr<Clip> clip = new Clip(asset.Get(), position, _track);
    clip->SetComment(_comment);
    // A duration below 1 means that none was given. The panel normally passes the length it
    // displays.
    clip->SetDuration(_duration < 1 ? DefaultGraphicDuration() : _duration, false);
    clip->SetSelected(true);
    clip->SetShownSelected(true);
    InsertClip(clip.Get(), true);
    // The toolbox now follows the inserted clip as the object being edited, in place of what
    // BeginTitleEdit had set.
    if (Toolbox* toolbox = GetToolbox(false)) toolbox->SetEditObject(clip.Get());
}

// The enabled test comes first, so the editor is not opened outside edit mode or for a track that
// cannot take the title.
bool NewTitleCommand::LoadIntoTitler() { return IsEnabled() && LoadNewTitleIntoTitler(*this); }

// ---- EditTitleCommand -----------------------------------------------------------------------------

void EditTitleCommand::Serialize(CArchive& ar) {
    ClipListCommand::Serialize(ar);
    SerializeTitleFields(ar, _file, _comment, _position, _duration, _track);
}

int EditTitleCommand::GetNameId() const { return ids::kEditTitleName; }

Clip* EditTitleCommand::FindTitleClip() const {
    ClipList* list = MovieList();
    if (!list) return nullptr;
    // On one track a plain title wins over a disc menu at the same position.
    auto find = [&](int32_t track) {
        Clip* clip = list->FindClipAt(_position, track, asset_type::kGraphic);
        return clip ? clip : list->FindClipAt(_position, track, asset_type::kDiscMenu);
    };
    if (_track != -1) return find(_track);
    // Any track: a title on the title track comes first, when its file is a title.
    if (Clip* overlay = find(track::kGraphic); overlay && overlay->GetAsset() && IsTitleFile(overlay->GetAsset()->GetPath()))
        return overlay;
    // An overlay clip whose file is not a title, such as a picture, does not block the search; the
    // main video track is tried instead.
    return find(track::kVideo1);
}

bool EditTitleCommand::IsEnabled() const { return InEditMode() && FindTitleClip(); }

// The track comes from the clip that was found, because the command's own track may be -1, which
// names no real track.
bool EditTitleCommand::LoadIntoTitler() {
    Clip* clip = IsEnabled() ? FindTitleClip() : nullptr;
    return clip && LoadTitleClipIntoTitler(clip->GetTrack(), _position, clip);
}

void EditTitleCommand::Do(CArchive& ar) {
    (void)ar;
    Clip* clip = FindTitleClip();
    if (!clip || _file.empty()) return;
    RefPtr<Clip> copy;
    {
        Titler& titler = GetTitler();
        // Held until the copy is complete: buttons, links, page count and default duration are all
        // read from the titler and have to belong to the same title.
        std::lock_guard guard(titler.GetLock());
        // A menu keeps its buttons and their links; a title that became a menu starts a new one.
        RefPtr<GraphicAsset> asset;
        // The menu is copied before its links are rearranged, so the clip being replaced keeps its
        // own menu for undo. The three branches are a plain title, a menu that stays a menu, and a
        // title that has gained buttons.
        auto* old_menu = dynamic_cast<DiscMenu*>(clip->GetAsset());
        if (!titler.HasButtons()) {
            asset = new GraphicAsset(_file);
        } else if (old_menu) {
            // The links go with their buttons to the places the edit gave them, read from the
            // edited title while the titler still holds it.
            RefPtr<DiscMenu> menu = new DiscMenu(*old_menu);
            if (titler.FilePath() == _file) menu->PreserveButtonLinks(old_menu->IsSceneIndex() || _start_pages > 1.0f);
            asset = menu.Get();
            asset->SetWorkingFile(_file);
        } else {
            asset = new DiscMenu(_file);
        }
        OwnWorkingFile(*asset, _file);
        // The clone carries over the clip's other settings; asset, comment and duration are then
        // replaced on the copy while the old clip stays as it was.
        copy = clip->Clone();
        copy->SetAsset(asset.Get());
        copy->SetComment(_comment);
        // An animated title keeps its speed: its length follows its page count.
        Timecode duration = _duration;
        const float pages = titler.GetNumberOfPages();
        // With no start count (0) the titler proposes a length. Otherwise the length scales with
        // the pages and is cut to whole units: 300 units for 2 pages become 450 for 3, and 250
        // units for 3 pages become 333 for 4.
        if (titler.IsAnimated() && pages > 0) {
            if (_start_pages == 0)
                duration = titler.GetDefaultDuration(DefaultGraphicDuration(), Titler::FrameHeight());
            else if (_start_pages != pages)
                duration = Timecode(std::trunc(double(duration) / _start_pages * pages));
            _start_pages = pages;
        }
        // On the title track it ends where the next clip there begins.
        if (clip->GetTrack() == track::kGraphic) {
            // Each shorter result narrows the window for the clips after it, so the nearest one
            // wins in any list order. A title at 100 with length 300 meets a clip at 350 and
            // shrinks to 250, then one at 250 and shrinks to 150. Transitions are passed over.
            const Timecode start = clip->GetStart(false);
            for (const RefPtr<Clip>& other : MovieList()->Clips())
                if (other.Get() != clip && other->GetTrack() == track::kGraphic &&
                    other->MatchesKind(asset_kind::kNotTransition) &&
                    other->GetStart(false) > start && other->GetStart(false) < start + duration)
                    duration = other->GetStart(false) - start;
        }
        // A clip is kept at least one unit long, even if scaling by pages came to 0.
        copy->SetDuration(std::max<Timecode>(duration, 1), false);
    }
    // The swap happens after the titler's lock has been released. From here the toolbox must point
    // at the copy, since the old clip is no longer the one in the movie.
    SwapClip(clip, copy.Get());
    if (Toolbox* toolbox = GetToolbox(false)) toolbox->SetEditObject(copy.Get());
}

// ---- GraphicTool ---------------------------------------------------------------------------------

BOOL GraphicTool::Create(CWnd* parent, int x, int y) {
    return TrimmerTool::Create(kWindowId, "Graphic Tool", parent, x, y);
}

// The skin loaded here serves the base class, the controls and UpdateSkin(false) in turn, and is
// freed once at the end. On a failure of the base class it has to be freed before leaving.
bool GraphicTool::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("GraphicTool::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!TrimmerTool::InitializeSkin()) {
        FreeSkin();
        return false;
    }
    struct Button {
        DibButton& button;
        UINT id, caption;
        uint32_t key;
    };
    // Edit and full-screen share one key and so lie on the same spot; UpdateControls keeps one of
    // them hidden.
    const Button buttons[] = {{_overlay_title, kOverlayTitle, 50612, kOverlayTitleKey},
                              {_full_screen_title, kFullScreenTitle, 50613, kFullScreenKey},
                              {_edit_title, kEditTitle, 50614, kFullScreenKey}};
    for (const Button& b : buttons)
        b.button.CreateFromSkin(0, b.id, b.caption, this, _skin, kFrameKey, b.key, &_background_image,
                                DibButton::kNoOffset, true, false);
    _hint.CreateAtWindowReference(kHint, kHintText, this, _skin, kFrameKey, kHintKey, &_background_bitmap);
    if (Fonts* fonts = GetFonts()) _hint.SetTextFont(fonts->GetText16());
    _hint.SetFormat(DT_CENTER | DT_WORDBREAK);
    if (const Ui* ui = GetUi()) _hint.SetColors(ui->ColorOf(kTextColourKey), ui->ColorOf(kDisabledColourKey), kNoColor);
    auto& table = Commands();
    table.On(kEditTitle, [this] { OnEditTitle(); });
    // The argument is the track: 0 is the main video track, 1 the title track, where the title
    // lies over the video.
    table.On(kFullScreenTitle, [this] { OnNewTitle(0); });
    table.On(kOverlayTitle, [this] { OnNewTitle(1); });
    const bool ok = UpdateSkin(false);
    FreeSkin();
    return ok;
}

// Pass true when the skin is not loaded, as after a change of aspect; the method then loads and
// frees it itself. With false the caller must hold the skin and free it afterwards.
bool GraphicTool::UpdateSkin(bool reload) {
    if (reload && !LoadSkin(kSkin)) {
        TracePrintf("GraphicTool::UpdateSkin - Failed to load skin\n");
        return false;
    }
    const std::string reference = GetReferenceLayerName();
    const std::string picon_layer = AspectLayerName("Picon", _aspect == 1);
    RECT frame{}, picture{};
    bool ok = false;
    if (!_skin.GetLayerRect(reference, kFrameKey, frame) || !_skin.GetLayerRect(reference, kPictureKey, picture) ||
        !_picture.Create(kPicture, this, picture, POINT{frame.left, frame.top})) {
        TracePrintf("GraphicTool::UpdateSkin - Failed to create picon\n");
        TracePrintf("GraphicTool::UpdateSkin - Failed to get picon bgd rect\n");
        TracePrintf("GraphicTool::UpdateSkin - Failed to load picon bgd\n");
    } else if (!_skin.GetLayerRect(reference, kPictureFrameKey, _picture_frame_rect)) {
        TracePrintf("GraphicTool::UpdateSkin - Failed to get picon bgd rect\n");
        TracePrintf("GraphicTool::UpdateSkin - Failed to load picon bgd\n");
    } else {
        // Layer rectangles count from the corner of the layer, but drawing needs them from the
        // corner of the window, which the frame key marks. A picture at x 60 in a frame at x 40
        // ends up at 20.
        _picture_rect = {picture.left - frame.left, picture.top - frame.top, picture.right - frame.left,
                         picture.bottom - frame.top};
        _picture_frame_rect.left -= frame.left, _picture_frame_rect.right -= frame.left;
        _picture_frame_rect.top -= frame.top, _picture_frame_rect.bottom -= frame.top;
        _picture_frame.Release();
        ok = _skin.GetLayerBitmapAt(picon_layer, reference, kPictureFrameKey, _picture_frame, 24, false);
        if (!ok) TracePrintf("GraphicTool::UpdateSkin - Failed to load picon bgd\n");
    }
    if (reload) {
        FreeSkin();
        if (m_hWnd) Invalidate();
    }
    return ok;
}

// The base class stores the aspect first, because the layer names that UpdateSkin looks up depend
// on it.
bool GraphicTool::SetAspect(int aspect) {
    if (!Tool::SetAspect(aspect)) return false;
    UpdateSkin(true);
    return true;
}

// A disc menu passes the cast too, since DiscMenu is a GraphicAsset. A clip of another kind, or
// one that does not load, empties the tool, which then offers new titles.
void GraphicTool::SetClip(Clip* clip) {
    auto* asset = clip ? dynamic_cast<GraphicAsset*>(clip->GetAsset()) : nullptr;
    if (asset && asset->Load())
        TrimmerTool::SetClip(clip);
    else
        ClearClip();
}

void GraphicTool::UpdateControls() {
    TrimmerTool::UpdateControls();
    if (!m_hWnd) return;
    if (!_clip) {
        Settings* settings = GetSettings();
        // Without a clip the field shows the length a new title would get, and OnNewTitle passes
        // this same value on.
        _duration = settings ? Timecode(settings->GetGraphicDuration()) : Timecode(4 * Timecode::GetFramesPerSecond());
    }
    ShowDuration(_duration, Timecode(9, 0, 0, 0));
    if (_clip) {
        _picture.SetClip(_clip.Get(), 0);
        _picture.ShowWindow(SW_SHOW);
        _hint.ShowWindow(SW_HIDE);
        auto* asset = dynamic_cast<GraphicAsset*>(_clip->GetAsset());
        // A clip can show a graphic that is not an editable title, for which the button stays
        // visible but disabled.
        _edit_title.EnableWindow(InEditMode() && asset && asset->IsTitle());
        _edit_title.ShowWindow(SW_SHOW);
        _full_screen_title.ShowWindow(SW_HIDE);
        _overlay_title.ShowWindow(SW_HIDE);
    } else {
        _picture.ShowWindow(SW_HIDE);
        _edit_title.ShowWindow(SW_HIDE);
        // A title that lies under the playhead without being chosen is not edited here: the hint
        // says how to choose it instead of saying that there is none.
        const Timecode position = MoviePosition();
        _hint.SetWindowText(AString::LoadResourceString(UnchosenTitleAt(position) ? ids::kGraphicHintUnchosen : kHintText));
        _hint.ShowWindow(SW_SHOW);
        // These commands are built just to ask whether they could run at this position; nothing is
        // executed.
        _full_screen_title.EnableWindow(NewTitleCommand(position, 0, {}, {}, 0).IsEnabled());
        _overlay_title.EnableWindow(NewTitleCommand(position, 1, {}, {}, 0).IsEnabled());
        _full_screen_title.ShowWindow(SW_SHOW);
        _overlay_title.ShowWindow(SW_SHOW);
    }
}

BOOL GraphicTool::OnEraseBkgnd(CDC* dc) {
    Tool::OnEraseBkgnd(dc);
    if (_picture.m_hWnd) {
        const bool show = _picture_refresh && _clip;
        // The visibility is compared first, so that erasing the background does not show or hide
        // the picture window when nothing has changed.
        if (show != (_picture.IsWindowVisible() != 0)) _picture.ShowWindow(show ? SW_SHOW : SW_HIDE);
    }
    if (_picture_refresh && _picture_frame.IsValid()) _picture_frame.Draw(dc, &_picture_frame_rect);
    return TRUE;
}

// Tells the toolbox where on the screen the picture lies and which clip is edited. It runs before
// the editor opens; for a new title the panel has no clip, so the edit object is null.
void GraphicTool::BeginTitleEdit() {
    Toolbox* toolbox = GetToolbox(false);
    if (!toolbox) return;
    CRect rect(_picture_rect);
    ClientToScreen(&rect);
    toolbox->SetEditRect(rect.left, rect.top, rect.right, rect.bottom);
    toolbox->SetEditState(1);
    toolbox->SetEditObject(_clip.Get());
}

void GraphicTool::OnEditTitle() {
    if (!_clip) return;
    BeginTitleEdit();
    // File, comment and duration stay empty because the command serves only to find the clip at
    // this start and track and open it.
    EditTitleCommand(_clip_start, _clip->GetTrack(), {}, {}, 0, 0).LoadIntoTitler();
}

void GraphicTool::OnNewTitle(int32_t track) {
    BeginTitleEdit();
    NewTitleCommand command(MoviePosition(), track, {}, {}, _duration);
    command.LoadIntoTitler();
}

}  // namespace fw
