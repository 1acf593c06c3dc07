/*
 * Implements the undoable commands that act on the movie as a whole: replacing or saving it,
 * changing one project-wide number, and selecting, paging or scrolling in the movie view. The
 * archive passed to Do is the undo record. Commands that replace the movie write all of it there
 * before touching it, value commands write only the old number, and their Undo reads the same data
 * back; save and navigation write nothing. Serialize and the XML state methods are separate from
 * that record and carry a command's own parameters. Model changes go through the current movie,
 * display changes through the shared view state.
 */
#include "app/model/movie_commands.h"

#include "app/foundation/settings.h"
#include "app/model/command_fields.h"
#include "app/model/movie.h"
#include "app/foundation/app_services.h"
#include "app/model/view_state.h"
#include "common/xml/xml_node.h"
#include "platform/archive/archive.h"
#include "resources/string_ids.h"

namespace fw {

// Registers each command class by name with schema 1, so that an archive can recreate a command
// from the stored class name. Renaming a class therefore changes what existing archives can be
// matched with.
IMPLEMENT_SERIAL(NewMovieCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(MovieOpenCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(MovieSaveCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(SetMovieViewCommand, Command, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(SetConformerTypeCommand, Command, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(SetPanningModeCommand, Command, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(VideoAspectCommand, Command, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(MovieSelectViaKeyboardCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(MovieSelectViaMouseCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(MovieSelectViaTrackerRectCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(MovieNextPageCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(MoviePrevPageCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(MovieScrollCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)

namespace {

// Two unrelated number ranges: kCaptureMode is compared with the settings' mode, while the two
// layouts are arguments for SetPlayerLayout. That kCaptureMode and kCaptureLayout are both 1 does
// not make them interchangeable.
constexpr int32_t kCaptureMode = 1;
constexpr int kCaptureLayout = 1;
constexpr int kEditLayout = 2;

// Always returns true, so that it can end the && chains in the AppendXmlState methods. The
// attribute names must stay the same as in ReadFileState.
bool AppendFileState(XmlElement& element, const std::string& file_name, bool result) {
    element.SetAttribute("Filename", file_name);
    element.SetAttribute("Success", result ? 1 : 0);
    return true;
}

// Reads into locals first, so a missing attribute returns false and leaves both outputs as they
// were. Any nonzero Success counts as true.
bool ReadFileState(XmlElement& element, std::string& file_name, bool& result) {
    std::string name;
    int success = 0;
    if (!element.GetAttribute("Filename", name) || !element.GetAttribute("Success", success)) return false;
    file_name = name;
    result = success != 0;
    return true;
}

// Selecting in the movie deselects the album.
void LeaveAlbumSelection() {
    ViewState& view = GetViewState();
    if (view.GetAlbumView().has_drawn_selection) view.ClearAlbumSelection();
}

}  // namespace

// ---- New, open, save ---------------------------------------------------------------------------

int NewMovieCommand::GetNameId() const {
    return ids::kNewMovieCommand;
}

// DeleteContents empties the main list but keeps the same object, so GetClipList still yields the
// list that the views work on, and Notify then announces its empty state.
void NewMovieCommand::Do(CArchive& ar) {
    if (!IsEnabled()) return;
    Movie* movie = CurrentMovie();
    if (!movie) return;
    ViewState& view = GetViewState();
    // The snapshot must come before DeleteContents; in the other order Undo would bring back an
    // empty movie.
    movie->Serialize(ar);
    movie->DeleteContents();
    movie->GetClipList()->Notify();
    view.ToolboxMovieReplaced();
    view.RefreshToolbox();
    // The capture mode keeps the capture layout; every other mode edits.
    const Settings* settings = GetSettings();
    // Without settings the edit layout is used.
    view.SetPlayerLayout(settings && settings->GetMode() == kCaptureMode ? kCaptureLayout : kEditLayout);
    view.RepaintTimeline();
    SeekAfterEdit(-1, false, 1);
}

// The same Movie::Serialize call that stored the snapshot in Do now loads it, the direction being
// set by the archive. ApplyTimelineView has to follow the load to work from the restored movie.
void NewMovieCommand::Undo(CArchive& ar) {
    Movie* movie = CurrentMovie();
    if (!movie) return;
    movie->Serialize(ar);
    movie->ApplyTimelineView();
    ClipListCommand::Undo(ar);
}

// Only the file name is archived. The outcome in _result travels in the XML state alone.
void MovieOpenCommand::Serialize(CArchive& ar) {
    SerializeText(ar, _file_name);
}

int MovieOpenCommand::GetNameId() const {
    return ids::kOpenMovieCommand;
}

// The old movie is emptied before the file is read, so a failed open does not leave it in place;
// the snapshot in the archive is what Undo restores. The outcome is kept in _result.
void MovieOpenCommand::Do(CArchive& ar) {
    if (!IsEnabled()) return;
    Movie* movie = CurrentMovie();
    if (!movie) return;
    ViewState& view = GetViewState();
    movie->Serialize(ar);
    view.FreezePlayer();
    movie->DeleteContents();
    _result = movie->OpenFromFile(_file_name, false);
    // Fetched after the open, so the reference is to the list that the movie holds now.
    ClipList& list = *movie->GetClipList();
    if (_result) {
        view.RedrawMovieWindow(1);
        list.VerifyTimes(true, false);
        ValidateMenus(true);
        list.ClearSelection();
        list.ClearDrawnSelection();
        movie->SeekPlayee(0);
        movie->ApplyTimelineView();
        view.ToolboxMovieReplaced();
    view.RefreshToolbox();
    }
    // Runs after a failed open too, because DeleteContents has changed the list in either case.
    list.Notify();
    view.RefreshPlayer();
    SeekAfterEdit(-1, false, 1);
}

// Clears out the opened movie before the snapshot is loaded, so that its clips do not remain
// beside the restored ones.
void MovieOpenCommand::Undo(CArchive& ar) {
    Movie* movie = CurrentMovie();
    if (!movie) return;
    movie->DeleteContents();
    movie->Serialize(ar);
    ClipListCommand::Undo(ar);
}

bool MovieOpenCommand::AppendXmlState(XmlElement& element) {
    return ClipListCommand::AppendXmlState(element) && AppendFileState(element, _file_name, _result);
}

bool MovieOpenCommand::ReadXmlState(XmlElement& element) {
    return ClipListCommand::ReadXmlState(element) && ReadFileState(element, _file_name, _result);
}

void MovieSaveCommand::Serialize(CArchive& ar) {
    SerializeText(ar, _file_name);
}

int MovieSaveCommand::GetNameId() const {
    return ids::kSaveMovieCommand;
}

// Saving records nothing for undo, so the archive stays unused.
void MovieSaveCommand::Do(CArchive& /*ar*/) {
    if (!IsEnabled()) return;
    Movie* movie = CurrentMovie();
    if (!movie) return;
    ViewState& view = GetViewState();
    // Paired with the call passing 1 at the end. A return added in between would skip that second
    // call.
    view.RedrawMovieWindow(0);
    _result = movie->SaveToFile(_file_name);
    // Does not depend on _result: the preserve lists are saved even when the project file could
    // not be written.
    movie->SavePreserveList();
    movie->GetClipList()->Notify();
    view.RefreshPlayer();
    // Passes the movie's own position, where new and open pass -1.
    SeekAfterEdit(movie->GetPosition(), false, 1);
    view.RedrawMovieWindow(1);
}

bool MovieSaveCommand::AppendXmlState(XmlElement& element) {
    return ClipListCommand::AppendXmlState(element) && AppendFileState(element, _file_name, _result);
}

bool MovieSaveCommand::ReadXmlState(XmlElement& element) {
    return ClipListCommand::ReadXmlState(element) && ReadFileState(element, _file_name, _result);
}

// ---- Project-wide values -----------------------------------------------------------------------

void ValueCommand::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<LONG>(_value);
    } else {
        LONG value = 0;
        ar >> value;
        _value = value;
    }
}

// Shared by the value commands, which supply only Present and Apply. The old value must be written
// before Apply overwrites it: with the aspect at 0 and _value 1, Do stores 0 and sets 1, and Undo
// reads 0 and applies it.
void ValueCommand::Do(CArchive& ar) {
    if (!IsEnabled()) return;
    ar << static_cast<LONG>(Present());
    Apply(_value);
}

void ValueCommand::Undo(CArchive& ar) {
    LONG value = 0;
    ar >> value;
    Apply(value);
}

int SetMovieViewCommand::GetNameId() const {
    // The name follows the view being switched to; a value outside 1 to 3 yields 0.
    switch (_value) {
        case 1: return ids::kStoryboardViewCommand;
        case 2: return ids::kTimelineViewCommand;
        case 3: return ids::kTextListViewCommand;
        default: return 0;
    }
}

int32_t SetMovieViewCommand::Present() const {
    return GetViewState().GetMovieView();
}

void SetMovieViewCommand::Apply(int32_t value) {
    GetViewState().SetMovieView(value);
}

int SetConformerTypeCommand::GetNameId() const {
    // Several output types share one name: 1 and 4 count as file output, and 5, 6 and 7 as disc
    // output, so type 6 gives kDiscOutputCommand. Values outside 1 to 8 yield 0.
    switch (_value) {
        case 1:
        case 4: return ids::kFileOutputCommand;
        case 2: return ids::kTapeOutputCommand;
        case 3: return ids::kWebOutputCommand;
        case 5:
        case 6:
        case 7: return ids::kDiscOutputCommand;
        case 8: return ids::kDeviceOutputCommand;
        default: return 0;
    }
}

int32_t SetConformerTypeCommand::Present() const {
    return GetViewState().GetOutputType();
}

void SetConformerTypeCommand::Apply(int32_t value) {
    GetViewState().SetOutputType(value);
}

// With no movie this reports 0, and Apply does nothing.
int32_t SetPanningModeCommand::Present() const {
    Movie* movie = Movie::GetCurrent();
    return movie ? movie->GetPanningMode() : 0;
}

void SetPanningModeCommand::Apply(int32_t value) {
    if (Movie* movie = Movie::GetCurrent()) movie->SetPanningMode(value);
}

int VideoAspectCommand::GetNameId() const {
    return ids::kVideoAspectCommand;
}

// GetAspect is more than a getter: it can reset the aspect to the setting when no clip fixes it.
// The value recorded for undo is the one it returns after that.
int32_t VideoAspectCommand::Present() const {
    Movie* movie = Movie::GetCurrent();
    return movie ? movie->GetAspect() : 0;
}

void VideoAspectCommand::Apply(int32_t value) {
    if (Movie* movie = Movie::GetCurrent()) movie->SetAspect(value);
}

// ---- Navigation ---------------------------------------------------------------------------------

void MovieSelectViaKeyboardCommand::Serialize(CArchive& ar) {
    SerializeLong(ar, _key);
    SerializeLong(ar, _shift);
}

int MovieSelectViaKeyboardCommand::GetNameId() const {
    return ids::kSelectClipsCommand;
}

void MovieSelectViaKeyboardCommand::Do(CArchive& /*ar*/) {
    if (!IsEnabled()) return;
    LeaveAlbumSelection();
    // The view makes the selection and returns the position to seek to.
    SeekAfterEdit(GetViewState().MovieViewSelectByKey(_key, _shift), true, 0);
}

bool MovieSelectViaKeyboardCommand::AppendXmlState(XmlElement& element) {
    if (!ClipListCommand::AppendXmlState(element)) return false;
    AppendKeyStroke(element, _key, _shift);
    return true;
}

bool MovieSelectViaKeyboardCommand::ReadXmlState(XmlElement& element) {
    return ClipListCommand::ReadXmlState(element) && ReadKeyStroke(element, _key, _shift);
}

// Index, flags, position: storing and loading must keep this order.
void MovieSelectViaMouseCommand::Serialize(CArchive& ar) {
    SerializeLong(ar, _index);
    SerializeLong(ar, _flags);
    if (ar.IsStoring())
        ar << _position;
    else
        ar >> _position;
}

int MovieSelectViaMouseCommand::GetNameId() const {
    return ids::kSelectClipsCommand;
}

void MovieSelectViaMouseCommand::Do(CArchive& /*ar*/) {
    if (!IsEnabled()) return;
    LeaveAlbumSelection();
    const Timecode selected = GetViewState().MovieViewSelectByMouse(_index, _flags);
    // The selection has to be made first, since its result is one of the two candidates for the
    // seek; the other is the position stored in the command.
    SeekAfterEdit(ChooseSeekPosition(selected, _position), true, 0);
}

bool MovieSelectViaMouseCommand::AppendXmlState(XmlElement& element) {
    if (!ClipListCommand::AppendXmlState(element)) return false;
    element.SetAttribute("ClipIndex", static_cast<int>(_index));
    element.SetAttribute("Flags2", static_cast<int>(_flags));
    // Written as FormatLong text, which ReadXmlState hands to the Timecode constructor, so the two
    // must agree on the format.
    element.SetAttribute("Position", _position.FormatLong());
    return true;
}

// The fields are assigned only once all three attributes are found, so a partial element does not
// leave a mix of old and new values in them.
bool MovieSelectViaMouseCommand::ReadXmlState(XmlElement& element) {
    if (!ClipListCommand::ReadXmlState(element)) return false;
    int index = 0, flags = 0;
    std::string position;
    if (!element.GetAttribute("ClipIndex", index) || !element.GetAttribute("Flags2", flags) ||
        !element.GetAttribute("Position", position))
        return false;
    _index = index;
    _flags = flags;
    _position = Timecode(position.c_str());
    return true;
}

void MovieSelectViaTrackerRectCommand::Serialize(CArchive& ar) {
    SerializeRectAndFlags(ar, _rect, _flags);
}

int MovieSelectViaTrackerRectCommand::GetNameId() const {
    return ids::kSelectClipsCommand;
}

void MovieSelectViaTrackerRectCommand::Do(CArchive& /*ar*/) {
    if (!IsEnabled()) return;
    LeaveAlbumSelection();
    SeekAfterEdit(GetViewState().MovieViewSelectByRect(_rect, _flags), true, 0);
}

bool MovieSelectViaTrackerRectCommand::AppendXmlState(XmlElement& element) {
    return ClipListCommand::AppendXmlState(element) && AppendRectState(element, _rect, _flags);
}

bool MovieSelectViaTrackerRectCommand::ReadXmlState(XmlElement& element) {
    return ClipListCommand::ReadXmlState(element) && ReadRectState(element, _rect, _flags);
}

int MovieNextPageCommand::GetNameId() const {
    return ids::kNextMoviePageCommand;
}

// The sign gives the direction, 1 forward and -1 back. Paging turns the view without seeking, so
// the play position is not touched here.
void MovieNextPageCommand::Do(CArchive& /*ar*/) {
    if (IsEnabled()) GetViewState().MovieViewTurnPage(1);
}

int MoviePrevPageCommand::GetNameId() const {
    return ids::kPrevMoviePageCommand;
}

void MoviePrevPageCommand::Do(CArchive& /*ar*/) {
    if (IsEnabled()) GetViewState().MovieViewTurnPage(-1);
}

void MovieScrollCommand::Serialize(CArchive& ar) {
    SerializeLong(ar, _first_index);
}

int MovieScrollCommand::GetNameId() const {
    return ids::kScrollMovieCommand;
}

// Scrolls the view to the stored clip index, with no change to the selection or a seek from here.
void MovieScrollCommand::Do(CArchive& /*ar*/) {
    if (IsEnabled()) GetViewState().ScrollToClip(_first_index);
}

bool MovieScrollCommand::AppendXmlState(XmlElement& element) {
    if (!ClipListCommand::AppendXmlState(element)) return false;
    element.SetAttribute("FirstIndex", static_cast<int>(_first_index));
    return true;
}

bool MovieScrollCommand::ReadXmlState(XmlElement& element) {
    if (!ClipListCommand::ReadXmlState(element)) return false;
    int index = 0;
    // Without FirstIndex the read fails and the previous index stays.
    if (!element.GetAttribute("FirstIndex", index)) return false;
    _first_index = index;
    return true;
}

}  // namespace fw
