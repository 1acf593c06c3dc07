/*
 * Carries out the user's steps in the library: switching and paging albums, selecting items,
 * matching scenes with movie clips, opening files and editing the scene list. Each Do checks
 * IsEnabled first, writes what its Undo will need, and then drives the shared ViewState, which
 * does the work on the albums. The clip-list commands leave the rest of their undo to their base
 * class, while AlbumOpenCommand and AlbumCommand record a player state or a scene list themselves.
 * Parameters travel by two routes, Serialize for the checkpoint and the XmlState pair for macros,
 * and a new parameter must be added to both where both exist. Undo has to read values in the order
 * in which Do wrote them.
 */
#include "app/model/commands/album_commands.h"

#include <algorithm>
#include <filesystem>

#include "app/foundation/settings.h"
#include "app/model/command_fields.h"
#include "app/model/movie.h"
#include "app/model/view_state.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "common/xml/xml_node.h"
#include "platform/archive/archive.h"
#include "resources/string_ids.h"

namespace fw {

// The second argument must name the direct base class: the runtime class chain built from it is
// what lets ReadObject accept these objects as a Command. The class name goes into the archive, so
// renaming a class changes what is stored.
IMPLEMENT_SERIAL(SetAlbumTypeCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(AlbumNextPageCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(AlbumPrevPageCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(AlbumSelectViaKeyboardCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(AlbumSelectViaMouseCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(AlbumSelectViaTrackerRectCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(FindSceneInAlbumCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(FindSceneInProjectCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(AlbumOpenCommand, Command, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(TapeAlbumOpenCommand, AlbumOpenCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(AudioAlbumOpenCommand, AlbumOpenCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(GraphicAlbumOpenCommand, AlbumOpenCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(PhotoAlbumOpenCommand, AlbumOpenCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(DiscMenuAlbumOpenCommand, AlbumOpenCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(AlbumCommand, Command, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(SubdivideScenesCommand, AlbumCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(CombineScenesCommand, AlbumCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(SplitSceneCommand, AlbumCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(DetectScenesCommand, AlbumCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(SetAlbumThumbnailCommand, AlbumCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(CommentAlbumCommand, AlbumCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(CommentAlbumFindCommand, AlbumCommand, VERSIONABLE_SCHEMA | 1)

namespace {

// The same number as album type 0 in SetAlbumTypeCommand and TapeAlbumOpenCommand::AlbumType.
constexpr int kSceneAlbum = 0;

// Selecting in the library deselects the movie.
void ClearMovieSelection() {
    // Without a current clip list the window is still redrawn and the two list steps are skipped.
    ClipList* list = Movie::GetCurrentClipList();
    if (list) list->ClearSelection();
    // The view redraws the clips it still shows selected, and they take the cleared selection;
    // clips out of view or with no view shown take it here.
    GetViewState().RedrawMovieWindow(0);
    if (list) list->ClearDrawnSelection();
}

// Takes a pointer to a Settings getter so that the album kinds can share the null check; without
// settings the result is an empty string.
std::string SettingOf(std::string (Settings::*getter)()) {
    Settings* settings = GetSettings();
    return settings ? (settings->*getter)() : std::string();
}

}  // namespace

// ---- Album type and pages -----------------------------------------------------------------------

void SetAlbumTypeCommand::Serialize(CArchive& ar) {
    // Holds just the album to show. The album shown before is not a parameter: Do writes it behind
    // the command object.
    SerializeLong(ar, _album_type);
}

// A type outside 0 to 5 returns 0, which makes GetName fall back on the class name: type 6 reads
// "Set Album Type".
int SetAlbumTypeCommand::GetNameId() const {
    switch (_album_type) {
        case 0: return ids::kScenesAlbumCommand;
        case 1: return ids::kTransitionsAlbumCommand;
        case 2: return ids::kTitlesAlbumCommand;
        case 3: return ids::kSoundsAlbumCommand;
        case 4: return ids::kPhotosAlbumCommand;
        case 5: return ids::kDiscMenusAlbumCommand;
        default: return 0;
    }
}

void SetAlbumTypeCommand::Do(CArchive& ar) {
    if (!IsEnabled()) return;
    ViewState& view = GetViewState();
    ClearMovieSelection();
    view.CloseCurrentTool();
    // Has to be read before SetAlbumType replaces it, since this is the value Undo returns to.
    ar << static_cast<LONG>(view.GetAlbumType());
    view.SetAlbumType(_album_type);
}

// The album type is taken off the archive before the base class gets it, because Do wrote the type
// at the front of the undo state.
void SetAlbumTypeCommand::Undo(CArchive& ar) {
    LONG previous = 0;
    ar >> previous;
    GetViewState().SetAlbumType(previous);
    ClipListCommand::Undo(ar);
}

bool SetAlbumTypeCommand::AppendXmlState(XmlElement& element) {
    if (!ClipListCommand::AppendXmlState(element)) return false;
    element.SetAttribute("AlbumType", static_cast<int>(_album_type));
    return true;
}

// The member is set after every check has passed, so a false result leaves the command's album
// type as it was.
bool SetAlbumTypeCommand::ReadXmlState(XmlElement& element) {
    if (!ClipListCommand::ReadXmlState(element)) return false;
    int type = 0;
    if (!element.GetAttribute("AlbumType", type)) return false;
    _album_type = type;
    return true;
}

int AlbumNextPageCommand::GetNameId() const {
    return ids::kAlbumNextPageCommand;
}

// Writes nothing to the archive itself. From page 2 it asks ShowAlbumPage for page 3; no limit is
// applied here.
void AlbumNextPageCommand::Do(CArchive& /*ar*/) {
    if (!IsEnabled()) return;
    ClearMovieSelection();
    ViewState& view = GetViewState();
    view.ShowAlbumPage(view.GetAlbumView().page + 1);
}

int AlbumPrevPageCommand::GetNameId() const {
    return ids::kAlbumPrevPageCommand;
}

// The mirror of the next-page step: from page 2 it asks for page 1.
void AlbumPrevPageCommand::Do(CArchive& /*ar*/) {
    if (!IsEnabled()) return;
    ClearMovieSelection();
    ViewState& view = GetViewState();
    view.ShowAlbumPage(view.GetAlbumView().page - 1);
}

// ---- Album selections ---------------------------------------------------------------------------

void AlbumSelectViaKeyboardCommand::Serialize(CArchive& ar) {
    SerializeLong(ar, _key);
    SerializeLong(ar, _shift);
}

int AlbumSelectViaKeyboardCommand::GetNameId() const {
    return ids::kSelectAlbumItemsCommand;
}

// AlbumSelectByKey makes the selection and returns the item that ShowAlbumItem then brings up. The
// movie's selection is cleared first, so the two selections do not stand side by side.
void AlbumSelectViaKeyboardCommand::Do(CArchive& /*ar*/) {
    if (!IsEnabled()) return;
    ClearMovieSelection();
    ViewState& view = GetViewState();
    view.ShowAlbumItem(view.AlbumSelectByKey(_key, _shift), true, true);
}

bool AlbumSelectViaKeyboardCommand::AppendXmlState(XmlElement& element) {
    if (!ClipListCommand::AppendXmlState(element)) return false;
    AppendKeyStroke(element, _key, _shift);
    return true;
}

// The base state is read first and stops the rest when it fails. ReadKeyStroke sets key and shift
// together or not at all.
bool AlbumSelectViaKeyboardCommand::ReadXmlState(XmlElement& element) {
    return ClipListCommand::ReadXmlState(element) && ReadKeyStroke(element, _key, _shift);
}

// Index first, then flags; loading runs through the same two lines, so the order cannot differ
// between writing and reading.
void AlbumSelectViaMouseCommand::Serialize(CArchive& ar) {
    SerializeLong(ar, _item_index);
    SerializeLong(ar, _flags);
}

int AlbumSelectViaMouseCommand::GetNameId() const {
    return ids::kSelectAlbumItemsCommand;
}

// Works like the keyboard selection, but passes false as the last argument of ShowAlbumItem.
void AlbumSelectViaMouseCommand::Do(CArchive& /*ar*/) {
    if (!IsEnabled()) return;
    ClearMovieSelection();
    ViewState& view = GetViewState();
    view.ShowAlbumItem(view.AlbumSelectByMouse(_item_index, _flags), true, false);
}

bool AlbumSelectViaMouseCommand::AppendXmlState(XmlElement& element) {
    if (!ClipListCommand::AppendXmlState(element)) return false;
    // The item index is stored under the name "ClipIndex". ReadXmlState looks for exactly this
    // name, so the two must change together.
    element.SetAttribute("ClipIndex", static_cast<int>(_item_index));
    element.SetAttribute("Flags2", static_cast<int>(_flags));
    return true;
}

bool AlbumSelectViaMouseCommand::ReadXmlState(XmlElement& element) {
    if (!ClipListCommand::ReadXmlState(element)) return false;
    // Read into locals first: if either attribute is missing, both members keep their values.
    int index = 0, flags = 0;
    if (!element.GetAttribute("ClipIndex", index) || !element.GetAttribute("Flags2", flags)) return false;
    _item_index = index;
    _flags = flags;
    return true;
}

// Five LONGs, 20 bytes in all: the four sides and then the flags.
void AlbumSelectViaTrackerRectCommand::Serialize(CArchive& ar) {
    SerializeRectAndFlags(ar, _rect, _flags);
}

int AlbumSelectViaTrackerRectCommand::GetNameId() const {
    return ids::kSelectAlbumItemsCommand;
}

void AlbumSelectViaTrackerRectCommand::Do(CArchive& /*ar*/) {
    if (!IsEnabled()) return;
    ClearMovieSelection();
    ViewState& view = GetViewState();
    // A negative result means that the rectangle hit no item; it is what opens the way to the
    // search by play position below.
    int32_t item = view.AlbumSelectByRect(_rect, _flags);
    Movie* movie = CurrentMovie();
    ClipList* list = MovieList();
    // A rubber band that caught nothing in the scene album, while the player shows the movie,
    // finds the scene of the movie clip under the play position instead.
    if (item < 0 && movie && list && view.GetAlbumType() == kSceneAlbum &&
        view.GetCurrentPlayee() == PlayeeOwner::kMovie && view.GetAlbumView().selected.empty()) {
        const Timecode position = movie->GetPosition();
        // The clip must carry the name of the tape now shown in the album, otherwise its source
        // time would point into a different recording.
        if (const Clip* clip = list->FindClipAt(position, track::kAll); clip && clip->GetName() == view.GetTapeName()) {
            // Turns movie time into source time. With the play position at 530, a clip that starts
            // at 500 and a mark-in of 200, the source time is 530 - 500 + 200 = 230.
            const Timecode source = position - clip->GetStart(false) + clip->GetMarkIn();
            view.SelectSceneAt(source);
            // From here the item is a source time, not an index; FindSceneInAlbumCommand also
            // passes a time to ShowAlbumItem for the scene album.
            item = source;
        }
    }
    // Still called with the negative item when neither the rectangle nor the play position gave a
    // scene.
    view.ShowAlbumItem(item, true, true);
}

bool AlbumSelectViaTrackerRectCommand::AppendXmlState(XmlElement& element) {
    return ClipListCommand::AppendXmlState(element) && AppendRectState(element, _rect, _flags);
}

// Rectangle and flags are taken over together, after the base state has been read.
bool AlbumSelectViaTrackerRectCommand::ReadXmlState(XmlElement& element) {
    return ClipListCommand::ReadXmlState(element) && ReadRectState(element, _rect, _flags);
}

// ---- Finding scenes between the movie and the scene album ------------------------------------------

void FindSceneInAlbumCommand::Serialize(CArchive& ar) {
    SerializeText(ar, _name);
    SerializeTime(ar, _position);
}

int FindSceneInAlbumCommand::GetNameId() const {
    return ids::kFindSceneInAlbumCommand;
}

// Records the captured video file from the settings, then opens the wanted tape if another one is
// shown, switches to the scene album and selects the scene at the stored position.
void FindSceneInAlbumCommand::Do(CArchive& ar) {
    if (!IsEnabled()) return;
    ViewState& view = GetViewState();
    // Fetched before OpenIntoAlbum, so that Undo gets the file from before the step.
    std::string shown = SettingOf(&Settings::GetCapturedVideoFile);
    SerializeText(ar, shown);
    ClearMovieSelection();
    if (view.GetTapeName() != _name) view.OpenIntoAlbum(kSceneAlbum, _name);
    view.CloseCurrentTool();
    view.SetAlbumType(kSceneAlbum);
    // The old album selection goes before the new one is made, so that the found scene is the one
    // left selected.
    view.ClearAlbumSelection();
    view.SelectSceneAt(_position);
    view.ShowAlbumItem(_position, true, true);
}

// Reopens the earlier tape only when it differs from the one shown: after a step from tape A to
// tape B it opens A again, and after a step within A it opens nothing. The base class then reads
// the rest of the archive.
void FindSceneInAlbumCommand::Undo(CArchive& ar) {
    std::string shown;
    SerializeText(ar, shown);
    ViewState& view = GetViewState();
    if (view.GetTapeName() != shown) view.OpenIntoAlbum(kSceneAlbum, shown);
    ClipListCommand::Undo(ar);
}

bool FindSceneInAlbumCommand::AppendXmlState(XmlElement& element) {
    if (!ClipListCommand::AppendXmlState(element)) return false;
    element.SetAttribute("Name", _name);
    // The time goes out as text; ReadTime builds the Timecode from that text again.
    element.SetAttribute("Position", _position.FormatLong());
    return true;
}

// An absent or empty "Position" fails the whole read, and neither member is changed.
bool FindSceneInAlbumCommand::ReadXmlState(XmlElement& element) {
    if (!ClipListCommand::ReadXmlState(element)) return false;
    std::string name;
    Timecode position = 0;
    if (!element.GetAttribute("Name", name) || !ReadTime(element, "Position", position)) return false;
    _name = name;
    _position = position;
    return true;
}

void FindSceneInProjectCommand::Serialize(CArchive& ar) {
    SerializeText(ar, _name);
    SerializeTime(ar, _start);
    SerializeTime(ar, _end);
}

int FindSceneInProjectCommand::GetNameId() const {
    return ids::kFindSceneInProjectCommand;
}

// True when the clip is a scene of the same name whose used part overlaps [start, end). For 100 to
// 200, a clip marked 150 to 300 overlaps by 200 - 150 = 50 and matches; one marked from 200 on
// gives 0 and does not, so merely touching is not enough.
bool FindSceneInProjectCommand::Matches(const Clip& clip) const {
    if (clip.GetAssetType() != asset_type::kScene || clip.GetName() != _name) return false;
    // The explicit int32_t makes both arguments the same type for std::max, whatever the mark
    // getter returns.
    const Timecode from = std::max<int32_t>(_start, clip.GetMarkIn());
    const Timecode to = std::min<int32_t>(_end, clip.GetMarkOut());
    return to - from > 0;
}

// Enabled when at least one clip matches. Do relies on this: past its check the list is not null
// and holds a match.
bool FindSceneInProjectCommand::IsEnabled() const {
    const ClipList* list = MovieList();
    if (!list) return false;
    return std::any_of(list->Clips().begin(), list->Clips().end(), [this](const auto& clip) { return Matches(*clip); });
}

// Selects in the movie, so it is the album's selection that is cleared here; ClearMovieSelection
// is not called.
void FindSceneInProjectCommand::Do(CArchive& /*ar*/) {
    if (!IsEnabled()) return;
    ViewState& view = GetViewState();
    ClipList* list = MovieList();
    if (view.GetAlbumView().has_drawn_selection) view.ClearAlbumSelection();
    const Clip* first = nullptr;
    for (const auto& clip : list->Clips()) {
        if (!Matches(*clip)) continue;
        clip->SetSelected(true);
        // Keeps the first match in list order, which decides where the movie is positioned
        // afterwards.
        if (!first) first = clip.Get();
    }
    // Runs after the loop, when all matching clips are already selected.
    list->SelectPartners(false);
    SeekAfterEdit(first ? first->GetStart(false) : Timecode(0), false, 1);
}

bool FindSceneInProjectCommand::AppendXmlState(XmlElement& element) {
    if (!ClipListCommand::AppendXmlState(element)) return false;
    element.SetAttribute("Name", _name);
    element.SetAttribute("Start", _start.FormatLong());
    element.SetAttribute("End", _end.FormatLong());
    return true;
}

// Name, start and end are all read into locals before any member changes, so a failed read cannot
// mix old and new values.
bool FindSceneInProjectCommand::ReadXmlState(XmlElement& element) {
    if (!ClipListCommand::ReadXmlState(element)) return false;
    std::string name;
    Timecode start = 0, end = 0;
    if (!element.GetAttribute("Name", name) || !ReadTime(element, "Start", start) || !ReadTime(element, "End", end))
        return false;
    _name = name;
    _start = start;
    _end = end;
    return true;
}

// ---- Opening into albums ------------------------------------------------------------------------------

void AlbumOpenCommand::Serialize(CArchive& ar) {
    SerializeText(ar, _path);
}

// The stem drops the folder and the last extension: "trip.part1.avi" shows as "trip.part1".
std::string AlbumOpenCommand::GetName() const {
    const std::string title = std::filesystem::path(_path).stem().string();
    return AString::LoadResourceString(ids::kAlbumOpenCommand) + " \"" + title + "\"";
}

void AlbumOpenCommand::Do(CArchive& ar) {
    if (!IsEnabled()) return;
    ViewState& view = GetViewState();
    // A kind without an album writes the player state alone. Undo makes the same test, and the two
    // must agree or it would read the player state as a path.
    const bool has_album = AlbumType() >= 0;
    if (has_album) {
        std::string shown = CurrentPath();
        SerializeText(ar, shown);
    }
    // Captured before the album is opened, so it holds the player as it was before the step.
    PlayerState player = view.CapturePlayerState();
    player.Serialize(ar);
    if (has_album) view.OpenIntoAlbum(AlbumType(), _path);
}

// Reads the path and then the player state, as Do wrote them. The player is restored last, once
// the album shows its earlier content again.
void AlbumOpenCommand::Undo(CArchive& ar) {
    ViewState& view = GetViewState();
    if (AlbumType() >= 0) {
        std::string shown;
        SerializeText(ar, shown);
        view.OpenIntoAlbum(AlbumType(), shown);
    }
    PlayerState player;
    player.Serialize(ar);
    player.Restore();
}

// The setting names what the album shows before Do opens the new path; each album kind reads a
// different setting.
std::string TapeAlbumOpenCommand::CurrentPath() const {
    return SettingOf(&Settings::GetCapturedVideoFile);
}

std::string AudioAlbumOpenCommand::CurrentPath() const {
    return SettingOf(&Settings::GetSoundFile);
}

std::string GraphicAlbumOpenCommand::CurrentPath() const {
    return SettingOf(&Settings::GetTitlePath);
}

std::string PhotoAlbumOpenCommand::CurrentPath() const {
    return SettingOf(&Settings::GetGrabberPath);
}

std::string DiscMenuAlbumOpenCommand::CurrentPath() const {
    return SettingOf(&Settings::GetMenuPath);
}

// ---- Scene album edits ------------------------------------------------------------------------------

void AlbumCommand::Do(CArchive& ar) {
    // A disabled command writes no page and no list, and Edit does not run.
    if (!IsEnabled()) return;
    ViewState& view = GetViewState();
    ar << static_cast<LONG>(view.GetAlbumView().page);
    ClipList* scenes = view.GetSceneList();
    // Stands in when there is no scene list, so that the archive still holds a list in the place
    // where Undo reads one.
    ClipList empty;
    (scenes ? *scenes : empty).Serialize(ar);
    // Must follow the recording: the list just written is the whole undo state, and Edit may
    // change any part of it.
    Edit();
}

void AlbumCommand::Undo(CArchive& ar) {
    ViewState& view = GetViewState();
    LONG page = 0;
    ar >> page;
    ClipList* scenes = view.GetSceneList();
    ClipList discarded;
    // Without a scene list the recorded scenes are still read, into a list that is thrown away.
    ClipList& target = scenes ? *scenes : discarded;
    // Empties the edited list first, so that the recorded scenes replace it and do not join it.
    target.RemoveAll();
    target.Serialize(ar);
    target.FixTimes();
    // Saves the scenes after they have been put back and their times fixed, and before the page is
    // shown.
    view.SaveScenes();
    view.ShowAlbumPage(page);
}

void SubdivideScenesCommand::Serialize(CArchive& ar) {
    SerializeTime(ar, _interval);
}

int SubdivideScenesCommand::GetNameId() const {
    return ids::kSubdivideScenesCommand;
}

void SubdivideScenesCommand::Edit() {
    // A zero or negative interval makes no edit, though Do has already recorded the page and the
    // list.
    if (_interval <= 0) return;
    ViewState::SceneEditArguments arguments;
    arguments.interval = _interval;
    GetViewState().EditScenes(ViewState::SceneEdit::kSubdivide, arguments);
}

int CombineScenesCommand::GetNameId() const {
    return ids::kCombineScenesCommand;
}

void CombineScenesCommand::Edit() {
    GetViewState().EditScenes(ViewState::SceneEdit::kCombine, {});
}

int SplitSceneCommand::GetNameId() const {
    return ids::kSplitSceneCommand;
}

// Asked by AlbumCommand::Do before anything is recorded, so when no split is possible neither the
// recording nor the edit takes place.
bool SplitSceneCommand::IsEnabled() const {
    return GetViewState().CanSplitScene();
}

void SplitSceneCommand::Edit() {
    GetViewState().EditScenes(ViewState::SceneEdit::kSplit, {});
}

void DetectScenesCommand::Serialize(CArchive& ar) {
    SerializeLong(ar, _mode);
}

int DetectScenesCommand::GetNameId() const {
    return ids::kDetectScenesCommand;
}

// The mode is handed to the album unchanged; no value is checked or given a meaning here.
void DetectScenesCommand::Edit() {
    ViewState::SceneEditArguments arguments;
    arguments.mode = _mode;
    GetViewState().EditScenes(ViewState::SceneEdit::kDetect, arguments);
}

int SetAlbumThumbnailCommand::GetNameId() const {
    return ids::kThumbnailAlbumCommand;
}

void SetAlbumThumbnailCommand::Edit() {
    GetViewState().EditScenes(ViewState::SceneEdit::kThumbnail, {});
}

// The archive order is comment, append flag, scene number, which differs from the constructor's
// argument order. Changing it would make checkpoints already written unreadable.
void CommentAlbumCommand::Serialize(CArchive& ar) {
    SerializeText(ar, _comment);
    SerializeLong(ar, _append);
    SerializeLong(ar, _scene_number);
}

int CommentAlbumCommand::GetNameId() const {
    return ids::kCommentAlbumCommand;
}

// Passes scene, text and append flag in one argument block; the fields not set here keep the
// block's defaults.
void CommentAlbumCommand::Edit() {
    ViewState::SceneEditArguments arguments;
    arguments.scene = _scene_number;
    arguments.text = _comment;
    arguments.append = _append;
    GetViewState().EditScenes(ViewState::SceneEdit::kComment, arguments);
}

void CommentAlbumFindCommand::Serialize(CArchive& ar) {
    SerializeText(ar, _text);
}

int CommentAlbumFindCommand::GetNameId() const {
    return ids::kCommentAlbumFindCommand;
}

// A search, yet it runs through AlbumCommand::Do like the edits, so the page and the scene list
// are recorded before it.
void CommentAlbumFindCommand::Edit() {
    ViewState::SceneEditArguments arguments;
    arguments.text = _text;
    arguments.option1 = _option1;
    arguments.option2 = _option2;
    GetViewState().EditScenes(ViewState::SceneEdit::kFindComment, arguments);
}

}  // namespace fw
