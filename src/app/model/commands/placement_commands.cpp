/*
 * Deletes, moves, copies, cuts, inserts and pastes clips in the movie as undoable commands with an
 * archive form and an XML form. Delete and cut work on the current selection, whereas move and
 * copy can first select clips by recorded indexes. Inserts and pastes keep their own clip list:
 * LoadInsertList fills it, CheckInsert tries it out on a copy, and Do puts a second copy into the
 * movie, so the kept list is unchanged for a redo. ClipInserter does the list surgery for delete,
 * cut and insert, after which the movie is marked modified and the view seeks to the edit.
 */
#include "app/model/commands/placement_commands.h"

#include "app/model/clip_inserter.h"
#include "app/model/command_fields.h"
#include "app/model/disc_menu.h"
#include "app/model/movie.h"
#include "app/model/multi_track_iterator.h"
#include "app/model/source_check.h"
#include "app/model/view_state.h"
#include "app/model/effect_registry.h"
#include "app/model/titler/titler.h"
#include "app/foundation/clipboard_kit.h"
#include "app/foundation/x_mem_file.h"
#include "common/xml/xml_document.h"
#include "common/xml/xml_node.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"
#include "resources/string_ids.h"

namespace fw {

IMPLEMENT_SERIAL(DeleteClipsCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(MoveClipsCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(CopyClipsCommand, MoveClipsCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(CutClipsCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(InsertClipsCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(PasteClipsCommand, InsertClipsCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(PasteAlbumClipsCommand, InsertClipsCommand, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr int kClipboardBuffer = 4096;
// The clipboard format of clip lists copied in an album.
constexpr char kLibraryClipboardFormat[] = "KestovaLibraryClipList";

// Stores a count and then the values, so {2, 5} is written as 2, 2, 5. Reading clears the vector
// first and replaces whatever it held.
void SerializeIndexes(CArchive& ar, std::vector<uint32_t>& indexes) {
    if (ar.IsStoring()) {
        ar.WriteCount(indexes.size());
        for (uint32_t index : indexes) ar << static_cast<DWORD>(index);
        return;
    }
    indexes.clear();
    const ULONGLONG count = ar.ReadCount();
    for (ULONGLONG i = 0; i < count; ++i) {
        DWORD index = 0;
        ar >> index;
        indexes.push_back(index);
    }
}

// False when the attribute is missing or is no track name. The callers read into a local, so a
// failure leaves the command's own track as it was.
bool ReadTrackName(const XmlElement& element, int32_t& track) {
    std::string name;
    return element.GetAttribute("TrackId", name) && TrackInfo::ParseTrackName(name, track);
}

// Reads a clip list from the clipboard's data of `format` into `list`; false without such data.
bool ReadClipboardList(UINT format, ClipList& list, const char* trace) {
    // The bytes are declared before the file and the archive that read them and so outlive both.
    // Absent data is traced; data that is present but empty fails without a trace.
    std::vector<BYTE> bytes;
    if (!ReadClipboard(format, bytes)) {
        TracePrintf("%s", trace);
        return false;
    }
    if (bytes.empty()) return false;
    XMemFile file(bytes.data(), static_cast<uint32_t>(bytes.size()));
    CArchive ar(&file, CArchive::load, kClipboardBuffer);
    list.Serialize(ar);
    ar.Close();
    list.UpdateTimes();
    return true;
}

}  // namespace

// ---- Delete ---------------------------------------------------------------------------------------

void DeleteClipsCommand::Serialize(CArchive& ar) {
    // The selection is not stored, only the flag. Do therefore deletes whatever is selected at the
    // time it runs.
    SerializeLong(ar, _alternate_delete);
}

int DeleteClipsCommand::GetNameId() const {
    return ids::kDeleteClipsCommand;
}

bool DeleteClipsCommand::IsEnabled() const {
    ClipList* list = MovieList();
    if (!list) return false;
    const Clip* menu = nullptr;
    bool scene_index = false, auto_return = false;
    MultiTrackIterator clips(*list);
    for (Clip* clip = clips.First(); clip; clip = clips.Next()) {
        // This comes before the selection test, so an unselected menu also counts as the latest
        // menu for the clips the iterator returns after it. A menu clip whose asset is no DiscMenu
        // resets both flags to false.
        if (clip->GetAssetType() == asset_type::kDiscMenu) {
            menu = clip;
            const auto* disc_menu = dynamic_cast<const DiscMenu*>(clip->GetAsset());
            scene_index = disc_menu && disc_menu->IsSceneIndex();
            auto_return = disc_menu && disc_menu->IsAutoReturn();
        }
        if (!clip->IsSelected()) continue;
        const int type = clip->GetAssetType();
        // With a scene-index menu ending at 500, a selected chapter starting at 500 does not
        // enable the command, but one starting at 499 does.
        if (type == asset_type::kDiscChapter && menu && scene_index && clip->GetStart(false) == menu->GetEnd(false))
            continue;
        if (type == asset_type::kDiscJump && menu && auto_return) continue;
        return true;
    }
    // Reached when nothing is selected or when each selected clip was one of the exceptions above.
    return false;
}

void DeleteClipsCommand::Do(CArchive& /*ar*/) {
    if (!IsEnabled()) return;
    Movie* movie = CurrentMovie();
    ClipList* list = MovieList();
    // Widens the selection before the first selected clip is looked up; otherwise the clip taken
    // as its predecessor could be a transition that is about to be deleted.
    SelectAdjoiningTransitions();
    const Clip* first = list->GetFirstSelected(false);
    RefPtr<Clip> before = first ? first->GetPrevious(true) : nullptr;
    // Read before the delete, so that the fallback is where the movie stood before the edit.
    const Timecode play = movie->GetPosition();
    ClipInserter().DeleteList(*list, _alternate_delete != 0, GetWorkingList());
    movie->SetModifiedFlag();
    // The predecessor's end is asked for after the delete and so reflects the edited list. The
    // RefPtr keeps that clip alive in between. If nothing precedes the selection, the earlier play
    // position is used.
    const Timecode position = before ? before->GetEndBeforeTransition() : play;
    SeekAfterEdit(position, false, 1);
    // Comes last, once the deleted clips have left the list.
    ReleaseUnusedEffectInstances();
}

bool DeleteClipsCommand::AppendXmlState(XmlElement& element) {
    if (!ClipListCommand::AppendXmlState(element)) return false;
    element.SetAttribute("AlternateDelete", static_cast<int>(_alternate_delete));
    return true;
}

bool DeleteClipsCommand::ReadXmlState(XmlElement& element) {
    if (!ClipListCommand::ReadXmlState(element)) return false;
    int value = 0;
    if (!element.GetAttribute("AlternateDelete", value)) return false;
    _alternate_delete = value;
    return true;
}

// ---- Move and copy ------------------------------------------------------------------------------------

void MoveClipsCommand::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << _destination;
    else
        ar >> _destination;
    // Indexes lie between destination and track in both directions. CopyClipsCommand stores a
    // different layout, so the two archive forms are not interchangeable.
    SerializeIndexes(ar, _indexes);
    SerializeLong(ar, _track);
}

int MoveClipsCommand::GetNameId() const {
    return ids::kMoveClipsCommand;
}

void MoveClipsCommand::Do(CArchive& /*ar*/) {
    if (!IsEnabled()) return;
    // The drag's recorded indexes replace the current selection, because DoMoveOrCopy is given
    // only a track and a destination.
    MovieList()->SetSelectionFromIndexes(_indexes);
    DoMoveOrCopy(_track, _destination, false);
}

// CopyClipsCommand inherits this pair of methods, so its XML form carries the indexes although its
// archive form leaves them out.
bool MoveClipsCommand::AppendXmlState(XmlElement& element) {
    if (!ClipListCommand::AppendXmlState(element)) return false;
    element.SetAttribute("Destination", _destination.FormatLong());
    element.SetAttribute("TrackId", TrackInfo::GetTrackName(_track));
    const std::vector<DWORD> words(_indexes.begin(), _indexes.end());
    return element.AppendChild("Indices", words, nullptr, true);
}

bool MoveClipsCommand::ReadXmlState(XmlElement& element) {
    if (!ClipListCommand::ReadXmlState(element)) return false;
    // All three values are parsed into locals and assigned together, so an incomplete element
    // changes none of these fields.
    Timecode destination = 0;
    int32_t track = -1;
    std::vector<DWORD> words;
    if (!ReadTime(element, "Destination", destination) || !ReadTrackName(element, track) ||
        !element.GetChildDWordList("Indices", words))
        return false;
    _destination = destination;
    _track = track;
    _indexes.assign(words.begin(), words.end());
    return true;
}

void CopyClipsCommand::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << _destination;
    else
        ar >> _destination;
    // Leaving the indexes out has an effect on Do: a command created from the archive has an empty
    // vector and skips the reselection.
    SerializeLong(ar, _track);
}

int CopyClipsCommand::GetNameId() const {
    return ids::kCopyClipsCommand;
}

void CopyClipsCommand::Do(CArchive& /*ar*/) {
    // The clips handed over are the ones copied (a Ctrl press on an unselected clip shows it with
    // the selection before it is really selected). A command read back holds no indexes and
    // copies the current selection.
    if (!_indexes.empty()) MovieList()->SetSelectionFromIndexes(_indexes);
    if (!IsEnabled()) return;
    DoMoveOrCopy(_track, _destination, true);
}

// ---- Cut -------------------------------------------------------------------------------------------

int CutClipsCommand::GetNameId() const {
    return ids::kCutClipsCommand;
}

void CutClipsCommand::Do(CArchive& /*ar*/) {
    if (!IsEnabled()) return;
    Movie* movie = CurrentMovie();
    ClipList* list = MovieList();
    SelectAdjoiningTransitions();
    // Menus are added to the selection before the list is copied, so that the clipboard and the
    // delete see the same set of clips.
    SelectMenusOver(track::kVideo1);
    RefPtr<ClipList> cut = new ClipList;
    cut->CreateSelectedList(*list, false, false);
    cut->UpdateTimes();
    cut->SetClipboard(ClipboardFormat(Movie::kClipboardFormat), true);
    if (ClipInserter::IsTracing()) {
        TracePrintf("CutClipsCommand:Do selected clips\n");
        cut->Dump(false);
    }
    // The start must be read while the clips are still in the list. With no selected clip the seek
    // receives -1.
    const Clip* first = list->GetFirstSelected(false);
    const Timecode position = first ? first->GetStart(false) : Timecode(-1);
    ClipInserter().DeleteList(*list, false, GetWorkingList());
    movie->SetModifiedFlag();
    SeekAfterEdit(position, false, 1);
}

// ---- Insert and paste ----------------------------------------------------------------------------------

InsertClipsCommand::InsertClipsCommand() : _insert_list(new ClipList) {}

InsertClipsCommand::InsertClipsCommand(const ClipList& source, Timecode position, int32_t track, bool from_album)
    : _insert_list(new ClipList(source)), _position(position), _track(track), _from_album(from_album ? 1 : 0) {}

// Starts with an empty list, which the paste commands fill later in their LoadInsertList.
InsertClipsCommand::InsertClipsCommand(Timecode position, int32_t track, bool from_album)
    : _insert_list(new ClipList), _position(position), _track(track), _from_album(from_album ? 1 : 0) {}

void InsertClipsCommand::Serialize(CArchive& ar) {
    // Reading the clipboard before the command is written keeps what a redo inserts.
    if (ar.IsStoring()) LoadInsertList();
    SerializeRefPtr(ar, _insert_list);
    // The other methods use the insert list without a null check, so a null read from the archive
    // is replaced by an empty list.
    if (!_insert_list) _insert_list = new ClipList;
    // Marks the archived clips as final; without this a paste would empty the list and read the
    // clipboard again on redo.
    if (!ar.IsStoring()) _loaded = true;
    if (ar.IsStoring())
        ar << _position;
    else
        ar >> _position;
    SerializeLong(ar, _track);
    SerializeLong(ar, _from_album);
}

int InsertClipsCommand::GetNameId() const {
    return ids::kInsertClipsCommand;
}

bool InsertClipsCommand::IsEnabled() const {
    // Loading has to come first because CheckInsert judges the loaded clips. For a paste, merely
    // asking whether it is enabled can thus read the clipboard.
    if (!LoadInsertList()) return false;
    return CheckInsert();
}

bool InsertClipsCommand::CheckInsert() const {
    ClipList* list = MovieList();
    if (!list) return false;
    // Worked out afresh on each check, since the locks may have changed. It is set when some clip
    // has no track yet (-1) and neither the target track nor its partner is locked; a negative
    // partner means there is none to test.
    _create_audio_clips = 0;
    const int32_t partner = TrackInfo::GetPartnerTrack(_track);
    const bool unlocked = !list->IsTrackLocked(_track) && (partner < 0 || !list->IsTrackLocked(partner));
    if (unlocked) {
        for (const auto& clip : _insert_list->Clips()) {
            if (clip->GetTrack() == -1) {
                _create_audio_clips = 1;
                break;
            }
        }
    }
    if (_insert_list->IsEmpty()) return false;
    // Shifting and retargeting alter the clips, so the check uses a throwaway copy and the insert
    // list keeps its original times and tracks.
    RefPtr<ClipList> trial = new ClipList;
    trial->CopyFrom(*_insert_list, track::kAll, asset_kind::kAnyKind, selection::kAny);
    trial->UpdateTimes();
    if (trial->IsEmpty()) return false;
    // Moves the whole list by one offset so that its first clip starts at the position. With a
    // first start of 300 and a position of 1000 the shift is 700, and a clip at 450 lands at 1150.
    trial->ShiftAll(_position - trial->Clips().front()->GetStart(true));
    ClipInserter inserter;
    inserter.SnapMenuToVideoMenu(*list, *trial);
    inserter.RetargetInsertList(*trial, _track);
    inserter.SnapMenuToVideoMenu(*list, *trial);
    const bool result = inserter.CanInsertList(*list, *trial, _track, _position);
    ViewState& view = GetViewState();
    // The message does not influence the result. With track -1 there is no single track to ask
    // about, so an empty text is passed on.
    const std::string message = _track != -1 ? view.TimelineRefusal(_track, *trial, _position) : std::string();
    if (!_disable_status_message) view.ShowStatusMessage(message);
    return result;
}

void InsertClipsCommand::Do(CArchive& ar) {
    Movie* movie = CurrentMovie();
    ClipList* list = MovieList();
    // Written before anything can stop the insert, because Undo always reads it.
    ar << static_cast<LONG>(movie ? movie->GetAspect() : 0);
    // IsEnabled must be evaluated before IsEmpty: it loads the insert list and also sets the audio
    // flag used further down.
    if (!movie || !IsEnabled() || _insert_list->IsEmpty()) {
        // A drop the movie refuses says nothing, but for a sound that no reader takes: the user
        // would not know why it stays out.
        if (_from_album) TellUnreadSounds(*_insert_list);
        return;
    }
    Clip* first = _insert_list->Clips().front().Get();
    // Tested before the insert, while the movie's own content still decides. The former aspect is
    // already in the record, so Undo can restore it.
    if (!list->HasClipOnVideo1() && first->GetAsset()) {
        // The first scene of an empty movie decides 4:3 or 16:9.
        movie->SetAspect(first->GetAsset()->IsWidescreen() ? 1 : 0);
    }
    GetViewState().ClearAlbumSelection();
    // The old selection has to go before the insert, because the search for a seek target below
    // looks at selected clips.
    list->ClearSelection();
    list->ClearDrawnSelection();

    RefPtr<ClipList> work = new ClipList;
    work->CopyFrom(*_insert_list, track::kAll, asset_kind::kAnyKind, selection::kAny);
    work->UpdateTimes();
    Timecode position = _position;
    work->ShiftAll(position - work->Clips().front()->GetStart(true));
    ClipInserter inserter;
    inserter.RetargetInsertList(*work, _track);
    // A snap can move the list's start. If the drop was at 1000 and the menu snapped to 900,
    // position becomes 900, and both the insert and the seek use that value.
    if (inserter.SnapMenuToVideoMenu(*list, *work) && !work->IsEmpty()) {
        work->UpdateTimes();
        position = work->Clips().front()->GetStart(true);
    }
    if (_from_album && _track == track::kGraphic && !work->IsEmpty()) GetTitler().RemoveBackground(work->Clips().front().Get());
    inserter.MatchTransitionDuration(*list, *work);
    // Partner audio is added to the working copy before the insert, so it goes in together with
    // its clips.
    if (_create_audio_clips) inserter.AddPartnerAudio(*list, *work);
    inserter.InsertList(*list, *work, position, GetWorkingList());
    movie->SetModifiedFlag();
    GetViewState().RefreshToolbox();
    GetViewState().ToolboxClipsInserted();
    // If no selected clip lies at the position, the seek goes to the first selected one instead: a
    // clip that ended up at 1200 rather than 1000 gives 1200. With no selection at all the
    // position stands.
    if (!list->FindClipAt(position, track::kAll, asset_kind::kAnyKind, selection::kSelected)) {
        if (const Clip* selected = list->GetFirstSelected(false)) position = selected->GetStart(false);
    }
    SeekAfterEdit(position, true, 1);
}

void InsertClipsCommand::Undo(CArchive& ar) {
    LONG aspect = 0;
    // The aspect is the first value Do writes, so it must be read before the base undo takes the
    // rest, even if there is no movie to apply it to.
    ar >> aspect;
    if (Movie* movie = CurrentMovie()) movie->SetAspect(aspect);
    ClipListCommand::Undo(ar);
}

bool InsertClipsCommand::AppendXmlState(XmlElement& element) {
    if (!ClipListCommand::AppendXmlState(element)) return false;
    RefPtr<XmlElement> child;
    if (!element.AppendChildElement("ClipList", &child, true) || !child) return false;
    // Album clips travel on no track yet: the "ALL" track carries them.
    _insert_list->AppendXml(*child, true);
    element.SetAttribute("Timecode", _position.FormatLong());
    element.SetAttribute("TrackId", TrackInfo::GetTrackName(_track));
    element.SetAttribute("FromAlbum", static_cast<int>(_from_album));
    element.SetAttribute("CreateAudioClips", static_cast<int>(_create_audio_clips));
    element.SetAttribute("DisableStatusMessage", static_cast<int>(_disable_status_message));
    return true;
}

bool InsertClipsCommand::ReadXmlState(XmlElement& element) {
    if (!ClipListCommand::ReadXmlState(element)) return false;
    int32_t track = -1;
    // The track is the one attribute of this class that must be present. A missing timecode or
    // flag keeps the value the command already has.
    if (!ReadTrackName(element, track)) return false;
    _track = track;
    ReadTime(element, "Timecode", _position);
    int value = 0;
    if (element.GetAttribute("FromAlbum", value)) _from_album = value;
    if (element.GetAttribute("CreateAudioClips", value)) _create_audio_clips = value;
    if (element.GetAttribute("DisableStatusMessage", value)) _disable_status_message = value;
    RefPtr<XmlElement> child;
    if (element.FindChildElement("ClipList", child) && child) {
        RefPtr<ClipList> read = new ClipList;
        read->ReadXml(*child);
        // A second pass picks up the clips written under the "ALL" track, which belong to no track
        // yet.
        read->ReadXmlTrack(track::kAll, *child);
        _insert_list = read;
        // Stops a paste from replacing these clips with the clipboard's. Without a ClipList child
        // the flag is untouched, and a paste that has not loaded still reads the clipboard.
        _loaded = true;
    }
    return true;
}

int PasteClipsCommand::GetNameId() const {
    return ids::kPasteClipsCommand;
}

bool PasteClipsCommand::LoadInsertList() const {
    if (_loaded) return true;
    // Clears what an earlier attempt may have left. After a failure _loaded stays false, so the
    // next call tries the clipboard again.
    _insert_list->RemoveAll();
    if (!ReadClipboardList(ClipboardFormat(Movie::kClipboardFormat), *_insert_list,
                           "PasteClipsCommand: can't AttachClipboard\n"))
        return false;
    _loaded = true;
    if (ClipInserter::IsTracing()) {
        TracePrintf("PasteClipsCommand:Do clipboard clips\n");
        _insert_list->Dump(false);
    }
    return true;
}

int PasteAlbumClipsCommand::GetNameId() const {
    return ids::kPasteAlbumClipsCommand;
}

bool PasteAlbumClipsCommand::LoadInsertList() const {
    if (_loaded) return true;
    _insert_list->RemoveAll();
    if (!ReadClipboardList(ClipboardFormat(kLibraryClipboardFormat), *_insert_list,
                           "PasteAlbumClipsCommand: can't AttachClipboard\n"))
        return false;
    _loaded = true;
    // Drops the tracks the clips were stored with. The value -1 also makes CheckInsert ask for
    // partner audio when the tracks are unlocked.
    for (const auto& clip : _insert_list->Clips()) clip->SetTrack(-1);
    return true;
}

}  // namespace fw
