/*
 * Gives clip list commands their undo record, their XML form and the editing steps they share.
 * BeginLog stores the view as it was, the editing steps let the clip inserter record into
 * `_modified_clips`, EndLog writes the old values of whatever changed, and Undo reads them back.
 * The flag word at the head of the record tells the reader which fields follow. InsertClip,
 * SwapClip and DoMoveOrCopy can end in SeekAfterEdit, which validates the menus, settles the play
 * position and redraws, so they should have recorded their changes by then.
 */
#include "app/model/clip_list_command.h"

#include <cstdio>

#include "app/model/clip_inserter.h"
#include "app/model/menu_helper.h"
#include "app/model/movie.h"
#include "app/model/view_state.h"
#include "app/model/titler/titler.h"
#include "common/xml/xml_document.h"
#include "common/xml/xml_node.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"

namespace fw {

IMPLEMENT_SERIAL(ClipListCommand, Command, VERSIONABLE_SCHEMA | 1)

namespace {

void WriteIndexes(CArchive& ar, const std::vector<uint32_t>& indexes) {
    ar.WriteCount(indexes.size());
    for (uint32_t index : indexes) ar << static_cast<DWORD>(index);
}

void ReadIndexes(CArchive& ar, std::vector<uint32_t>& indexes) {
    // The old content goes first, so a count of zero leaves the vector empty.
    indexes.clear();
    const ULONGLONG count = ar.ReadCount();
    // One by one: a count larger than the record ends in the archive's end-of-file error.
    for (ULONGLONG i = 0; i < count; ++i) {
        DWORD index = 0;
        ar >> index;
        indexes.push_back(index);
    }
}

std::string FloatText(double value) {
    char text[64];
    // Six decimals are kept: 12.5 becomes "12.500000". A value too long for the buffer is cut
    // short but still terminated.
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

bool AppendIndexes(XmlElement& element, const char* name, const std::vector<uint32_t>& indexes) {
    const std::vector<DWORD> words(indexes.begin(), indexes.end());
    return element.AppendChild(name, words, nullptr, true);
}

bool ReadIndexList(const XmlElement& element, const char* name, std::vector<uint32_t>& indexes) {
    std::vector<DWORD> words;
    // A missing list returns before `indexes` is touched.
    if (!element.GetChildDWordList(name, words)) return false;
    indexes.assign(words.begin(), words.end());
    return true;
}

// Holds the player's playee lock for a scope.
class PlayeeLock {
public:
    explicit PlayeeLock(ViewState& view) : _view(view) { _view.LockPlayee(); }
    ~PlayeeLock() { _view.UnlockPlayee(); }
    // A copy would release the lock a second time when it is destroyed.
    PlayeeLock(const PlayeeLock&) = delete;
    PlayeeLock& operator=(const PlayeeLock&) = delete;

private:
    ViewState& _view;
};

}  // namespace

// Both objects exist from construction on, so the methods below can use them without a null test.
ClipListCommand::ClipListCommand() : _track_info(new TrackInfo), _modified_clips(new ClipList) {}

void ClipListCommand::Serialize(CArchive& /*ar*/) {}

Movie* ClipListCommand::CurrentMovie() {
    return Movie::GetCurrent();
}

ClipList* ClipListCommand::MovieList() {
    return Movie::GetCurrentClipList();
}

// ---- Snapshot and undo record --------------------------------------------------------------------

void ClipListCommand::TakeSnapshot() {
    ViewState& view = GetViewState();
    _player_state = view.CapturePlayerState();
    _timeline_start = view.GetTimelineLeft();
    _timeline_duration = view.GetTimelineSpan();
    if (Movie* movie = CurrentMovie()) {
        _movie_modified = movie->IsModified() ? 1 : 0;
        _file_name = movie->GetPathName();
    }
    _movie_first_clip = view.GetFirstClipIndex();
    _movie_anchor = view.GetAnchorClipIndex();
    const AlbumView album = view.GetAlbumView();
    _album_page = album.page;
    _album_anchor = album.anchor;
    _selected_snaps = album.selected;
    // Cleared up front, so that a missing movie list leaves no selection from an earlier snapshot.
    _selected_clips.clear();
    if (ClipList* list = MovieList()) {
        // The attributes are copied because the command may change the list's own object before
        // WriteRecord compares the two.
        if (const TrackInfo* info = list->GetTrackInfo()) _track_info->Copy(*info);
        list->GetSelectedIndexes(_selected_clips);
    }
}

void ClipListCommand::BeginLog() {
    Command::BeginLog();
    ViewState& view = GetViewState();
    bool was_playing = false;
    if (PausesPlayer() && view.IsPlaying()) {
        // Playback ends before the snapshot, so the player state that Undo returns to was captured
        // after the stop.
        view.EndPlayback();
        was_playing = true;
    }
    // The snapshot must precede SelectAndSeek, which can change the selection; the other way
    // round, undo would bring back the clip under the play position and not what the user had
    // selected.
    TakeSnapshot();
    if (was_playing) SelectAndSeek(view.GetPlayPosition());
    // SelectAndSeek can reach ValidateMenus through SeekAfterEdit and set this flag. Resetting it
    // afterwards leaves the command's own edit its one validation.
    _menus_validated = 0;
    view.PostponeBackgroundRendering();
}

void ClipListCommand::WriteRecord(CArchive& ar) {
    ViewState& view = GetViewState();
    Movie* movie = CurrentMovie();
    ClipList* list = MovieList();
    const AlbumView album = view.GetAlbumView();

    // A bit is set where the view now differs from the snapshot, and the old value is what gets
    // stored. With one clip selected, an unmodified document, and the album page gone from 3 to 5
    // as the one change, the flags are 0x2 | 0x1000 = 0x1002, followed by the page 3 and then the
    // clip indexes.
    uint32_t flags = 0;
    // Selections are recorded whenever they are not empty, even if unchanged, because ReadRecord
    // takes a missing one to mean that nothing was selected.
    if (!_selected_snaps.empty()) flags |= kSnapsRecorded;
    if (!_selected_clips.empty()) flags |= kClipsRecorded;
    if (!_modified_clips->IsEmpty()) flags |= kWorkingListRecorded;
    if (!(view.CapturePlayerState() == _player_state)) flags |= kPlayerRecorded;
    if (view.GetTimelineLeft() != _timeline_start || view.GetTimelineSpan() != _timeline_duration)
        flags |= kTimelineRecorded;
    // This bit is itself the stored value; no field follows for it.
    if (_movie_modified) flags |= kWasModified;
    if (movie && movie->GetPathName() != _file_name) flags |= kFileNameRecorded;
    if (view.GetFirstClipIndex() != _movie_first_clip) flags |= kFirstClipRecorded;
    if (view.GetAnchorClipIndex() != _movie_anchor) flags |= kMovieAnchorRecorded;
    if (album.page != _album_page) flags |= kAlbumPageRecorded;
    if (album.anchor != _album_anchor) flags |= kAlbumAnchorRecorded;
    if (list && list->GetTrackInfo() && !list->GetTrackInfo()->Equals(*_track_info)) flags |= kTrackInfoRecorded;
    _flags = flags;

    // The sequence of these fields is the record's format. ReadRecord has to read them in the same
    // order under the same bits, or the fields after a mismatch are read from the wrong place.
    ar << static_cast<DWORD>(flags);
    if (flags & kTimelineRecorded) ar << _timeline_start << _timeline_duration;
    if (flags & kFileNameRecorded) ar << _file_name;
    if (flags & kFirstClipRecorded) ar << static_cast<LONG>(_movie_first_clip);
    if (flags & kMovieAnchorRecorded) ar << static_cast<LONG>(_movie_anchor);
    if (flags & kAlbumPageRecorded) ar << static_cast<LONG>(_album_page);
    if (flags & kAlbumAnchorRecorded) ar << static_cast<LONG>(_album_anchor);
    if (flags & kSnapsRecorded) WriteIndexes(ar, _selected_snaps);
    if (flags & kClipsRecorded) WriteIndexes(ar, _selected_clips);
    if (flags & kWorkingListRecorded) _modified_clips->Serialize(ar);
    if (flags & kPlayerRecorded) _player_state.Serialize(ar);
    if (flags & kTrackInfoRecorded) _track_info->Serialize(ar);
    _movie_modified = (flags & kWasModified) ? 1 : 0;
}

void ClipListCommand::ReadRecord(CArchive& ar) {
    DWORD flags = 0;
    ar >> flags;
    _flags = flags;
    LONG value = 0;
    // A field whose bit is clear keeps the member's present value, so Undo tests the same bit
    // before it applies one.
    if (flags & kTimelineRecorded) ar >> _timeline_start >> _timeline_duration;
    if (flags & kFileNameRecorded) ar >> _file_name;
    if (flags & kFirstClipRecorded) {
        ar >> value;
        _movie_first_clip = value;
    }
    if (flags & kMovieAnchorRecorded) {
        ar >> value;
        _movie_anchor = value;
    }
    if (flags & kAlbumPageRecorded) {
        ar >> value;
        _album_page = value;
    }
    if (flags & kAlbumAnchorRecorded) {
        ar >> value;
        _album_anchor = value;
    }
    _selected_snaps.clear();
    _selected_clips.clear();
    if (flags & kSnapsRecorded) ReadIndexes(ar, _selected_snaps);
    if (flags & kClipsRecorded) ReadIndexes(ar, _selected_clips);
    // Emptied even when the bit is clear, so clips left from the object's earlier use are not
    // restored along with the record's.
    _modified_clips->RemoveAll();
    if (flags & kWorkingListRecorded) _modified_clips->Serialize(ar);
    if (flags & kPlayerRecorded) _player_state.Serialize(ar);
    if (flags & kTrackInfoRecorded) _track_info->Serialize(ar);
    _movie_modified = (flags & kWasModified) ? 1 : 0;
}

void ClipListCommand::EndLog(CArchive& ar) {
    // Validation comes before WriteRecord because MenuHelper is handed the working list, and
    // whatever it adds there has to be in the record.
    ValidateMenus(false);
    ClipList* list = MovieList();
    if (list) list->MarkSelectionDrawn();
    WriteRecord(ar);
    if (ClipInserter::IsTracing()) {
        TracePrintf("ClipListCommand::SerializeLists modified_clips\n");
        _modified_clips->Dump(false);
    }
    // A command that broke the list is taken back at once.
    if (list && !_modified_clips->IsEmpty() && !list->VerifyTimes(false, false))
        GetViewState().ReportFailedCommand(GetName());
    Command::EndLog(ar);
    GetViewState().PostponeBackgroundRendering();
}

void ClipListCommand::Undo(CArchive& ar) {
    // The record is read in full before the null checks, so the archive moves past it even when
    // there is no movie.
    ReadRecord(ar);
    ViewState& view = GetViewState();
    Movie* movie = CurrentMovie();
    ClipList* list = MovieList();
    if (!movie || !list) return;
    // The player stays frozen while the clips change; its state is restored as the last step, when
    // the list is whole again.
    if (_flags & kPlayerRecorded) view.FreezePlayer();
    // Clips come back before the selection, because the stored indexes count positions in the list
    // as it stood before the command.
    ClipInserter().RestoreClips(*list, *_modified_clips);
    list->SetSelectionFromIndexes(_selected_clips);
    list->MarkSelectionDrawn();
    view.SetAlbumSelection(_selected_snaps);
    view.RefreshAlbums();
    if (_flags & kTimelineRecorded) view.SetTimelineView(_timeline_start, _timeline_duration);
    // No bit test is needed here, since ReadRecord sets this member from the flag word whether or
    // not the bit is set.
    movie->SetModifiedFlag(_movie_modified != 0);
    if (_flags & kFileNameRecorded) movie->SetPathName(_file_name, TRUE);
    if (_flags & kFirstClipRecorded) view.ScrollToClip(_movie_first_clip);
    if (_flags & kMovieAnchorRecorded) view.SetAnchorClipIndex(_movie_anchor);
    if (_flags & kAlbumPageRecorded) view.ShowAlbumPage(_album_page);
    if (_flags & kAlbumAnchorRecorded) view.SetAlbumAnchor(_album_anchor);
    if (_flags & kTrackInfoRecorded) {
        if (TrackInfo* info = list->GetTrackInfo()) info->Copy(*_track_info);
        view.RepaintTimeline();
    }
    // Menus are checked once clips and track attributes are back. No working list is passed,
    // unlike in ValidateMenus, as undo writes no record of its own.
    if (list->HasDiscMenuItems()) MenuHelper(list).ValidateAll();
    list->Notify();
    view.RedrawMovieWindow(1);
    view.ToolboxFollowSelection();
    if (_flags & kPlayerRecorded) _player_state.Restore();
}

// ---- XML state -----------------------------------------------------------------------------------

bool ClipListCommand::SerializeToXml(XmlElement& parent) {
    if (!IsMacroRecordable()) return false;
    XmlDocument* document = parent.GetDocument();
    // The element is named after the runtime class, and SerializeFromXml compares against the same
    // name. Renaming a command class therefore makes it refuse elements stored under the old name.
    const char* name = GetRuntimeClass()->m_lpszClassName;
    RefPtr<XmlElement> element = document ? document->CreateElement(name, parent.Depth() + 1) : nullptr;
    if (!element || !element->GetDomNode()) {
        TracePrintf("ClipListCommand::SerializeToXml - Cannot create element\n");
        return false;
    }
    // The parent receives the element only after its state is complete, so a failure here leaves
    // no half-written child behind.
    if (!AppendXmlState(*element)) return false;
    if (element->HasChildNodes()) element->AppendLineBreak();
    return parent.AppendChild(element.Get());
}

bool ClipListCommand::SerializeFromXml(XmlElement& element) {
    // IsMacroRecordable is false in this base class, so a command is refused in both directions
    // until its subclass overrides that.
    if (!element.GetDomNode() || !IsMacroRecordable()) return false;
    const std::string name = element.GetName();
    const char* class_name = GetRuntimeClass()->m_lpszClassName;
    if (name != class_name) {
        TracePrintf("ClipListCommand::SerializeFromXml - Element Name does not match current Runtime Class\n");
        TracePrintf("      This Class: %s != Xml Element: %s", class_name, name.c_str());
        return false;
    }
    return ReadXmlState(element);
}

bool ClipListCommand::AppendXmlState(XmlElement& element) {
    element.SetAttribute("AlbumAnchorClipIndex", static_cast<int>(_album_anchor));
    element.SetAttribute("AlbumPageNum", static_cast<int>(_album_page));
    element.SetAttribute("Filename", _file_name);
    element.SetAttribute("Flags", static_cast<int>(_flags));
    element.SetAttribute("MenusValidated", static_cast<int>(_menus_validated));
    element.SetAttribute("MovieAnchorClipIndex", static_cast<int>(_movie_anchor));
    element.SetAttribute("MovieFirstClipIndex", static_cast<int>(_movie_first_clip));
    element.SetAttribute("MovieModified", static_cast<int>(_movie_modified));
    element.SetAttribute("TimelineDuration", FloatText(_timeline_duration));
    element.SetAttribute("TimelineStart", FloatText(_timeline_start));
    if (!AppendIndexes(element, "SelectedSnaps", _selected_snaps)) return false;
    if (!AppendIndexes(element, "SelectedClips", _selected_clips)) return false;
    if (!_track_info->SerializeToXml(element)) return false;
    if (!_player_state.SerializeToXml(element)) return false;
    // The working lists are written for the reader's information; a step replays from its
    // parameters, so a list that cannot be written completely does not cost the step.
    RefPtr<XmlElement> child;
    if (_modified_clips && element.AppendChildElement("ModifiedClips", &child, true) && child)
        _modified_clips->AppendXml(*child, false);
    if (_fix_clips && element.AppendChildElement("FixClips", &child, true) && child) _fix_clips->AppendXml(*child, false);
    return true;
}

bool ClipListCommand::ReadXmlState(XmlElement& element) {
    // The ten attributes are all required and pass through locals, so a missing one returns with
    // the members unchanged.
    int album_anchor = 0, album_page = 0, flags = 0, menus = 0, anchor = 0, first = 0, modified = 0;
    double duration = 0, start = 0;
    std::string file_name;
    if (!element.GetAttribute("AlbumAnchorClipIndex", album_anchor) || !element.GetAttribute("AlbumPageNum", album_page) ||
        !element.GetAttribute("Filename", file_name) || !element.GetAttribute("Flags", flags) ||
        !element.GetAttribute("MenusValidated", menus) || !element.GetAttribute("MovieAnchorClipIndex", anchor) ||
        !element.GetAttribute("MovieFirstClipIndex", first) || !element.GetAttribute("MovieModified", modified) ||
        !element.GetAttribute("TimelineDuration", duration) || !element.GetAttribute("TimelineStart", start))
        return false;
    _album_anchor = album_anchor;
    _album_page = album_page;
    _file_name = file_name;
    _flags = static_cast<uint32_t>(flags);
    _menus_validated = menus;
    _movie_anchor = anchor;
    _movie_first_clip = first;
    _movie_modified = modified;
    _timeline_duration = duration;
    _timeline_start = start;

    _selected_snaps.clear();
    _selected_clips.clear();
    if (!ReadIndexList(element, "SelectedSnaps", _selected_snaps)) return false;
    if (!ReadIndexList(element, "SelectedClips", _selected_clips)) return false;
    // Track attributes and player state are parsed into fresh objects, which replace the members
    // only when both have been read.
    RefPtr<TrackInfo> info = new TrackInfo;
    PlayerState player;
    if (!info->SerializeFromXml(element) || !player.ReadFromXml(element)) return false;
    _track_info = info;
    _player_state = player;

    RefPtr<XmlElement> child;
    // The list is optional, to match the writer, which carries on when it cannot write it.
    if (element.FindChildElement("ModifiedClips", child) && child) {
        RefPtr<ClipList> read = new ClipList;
        read->ReadXml(*child);
        for (auto& clip : read->Clips()) _modified_clips->AddTail(clip.Get());
    }
    if (_fix_clips && element.FindChildElement("FixClips", child) && child) {
        RefPtr<ClipList> read = new ClipList;
        read->ReadXml(*child);
        for (auto& clip : read->Clips()) _fix_clips->AddTail(clip.Get());
    }
    return true;
}

// ---- Operations after an edit ----------------------------------------------------------------------

void ClipListCommand::ValidateMenus(bool force) {
    if (_menus_validated) return;
    // The flag is set before the empty test, so the first call uses up the single pass even if the
    // working list is still empty, and a later call with `force` does nothing either. Call this
    // after the edit has been recorded.
    _menus_validated = 1;
    if (!force && _modified_clips->IsEmpty()) return;
    ClipList* list = MovieList();
    if (list && list->HasDiscMenuItems()) MenuHelper(list, _modified_clips.Get()).ValidateAll();
}

void ClipListCommand::SeekAfterEdit(Timecode position, bool snap, int redraw_mode) {
    ValidateMenus(false);
    ViewState& view = GetViewState();
    Movie* movie = CurrentMovie();
    ClipList* list = MovieList();
    if (!movie || !list) return;
    PlayeeLock lock(view);

    // With no position given, the edit position is used if it differs from the play position. When
    // the two agree, -1 stays and the first selected clip decides further down.
    if (position == -1 && movie->GetEditPosition() != movie->GetPosition()) position = movie->GetEditPosition();
    Clip* clip = position >= 0 ? list->FindClipAt(position, track::kAll, asset_kind::kAnyKind, selection::kSelected) : nullptr;
    if (!clip && position != -1) {
        // A position just behind a selected transition finds no selected clip. If the transition
        // ends at 100 and 100 was asked for, 99 finds it and the position moves to its start.
        // Failing that, whatever clip lies at the position is taken, which matters only for the
        // snap below.
        clip = list->FindClipAt(position - 1, track::kAll, asset_type::kTransition, selection::kSelected);
        if (clip)
            position = clip->GetStart(false);
        else
            clip = list->FindClipAt(position, track::kAll);
    }
    if (position == -1) {
        clip = list->GetFirstSelected(false);
        if (clip) position = clip->GetStart(false);
    }
    // Snapping keeps the position out of the clip's transitions: with 110 and 190 as the inner
    // bounds, 100 becomes 110 and 195 becomes 190.
    if (snap && clip) {
        const Timecode end = clip->GetEndBeforeTransition();
        const Timecode start = clip->GetStartAfterTransition();
        if (position > end)
            position = end;
        else if (position < start)
            position = start;
    }
    // A position that is still negative means there was no selected clip to go to; the views are
    // refreshed all the same.
    if (SeeksPlayer() && position >= 0) view.SeekMoviePlayee(position);
    if (view.GetCurrentPlayee() != PlayeeOwner::kMovie) view.RefreshOutputPanel();
    view.ShowMoviePlayee();
    view.RedrawMovieWindow(redraw_mode);
}

void ClipListCommand::SelectAndSeek(Timecode position) {
    ViewState& view = GetViewState();
    ClipList* list = MovieList();
    if (!list) return;
    switch (view.GetCurrentPlayee()) {
        case PlayeeOwner::kMovie: {
            if (view.GetAlbumView().has_drawn_selection) view.ClearAlbumSelection();
            Clip* clip = list->FindClipAt(position, track::kAll);
            // When the clip is already selected the selection is left alone, so a multiple
            // selection survives a seek inside it.
            if (clip && clip->IsSelected()) {
                view.ToolboxFollowSelection();
            } else {
                list->ClearSelection();
                // A clip on a locked track stays unselected, and the previous selection is gone by
                // then too.
                if (clip && !list->IsTrackLocked(clip->GetTrack())) clip->SetSelected(true);
                list->SelectPartners(false);
                list->MarkSelectionDrawn();
                view.RedrawMovieWindow(0);
            }
            // This comes last because SeekAfterEdit looks among the selected clips first and needs
            // the new selection in place.
            SeekAfterEdit(position, false, 0);
            break;
        }
        case PlayeeOwner::kTool:
            // Only the trimmer follows the position; with another tool owning the playee the
            // selection and position stay as they are.
            if (view.IsTrimmerToolOpen()) {
                view.SetTrimmerPosition(position);
                view.RefreshMediaTool();
            }
            break;
        case PlayeeOwner::kAlbum:
            list->ClearSelection();
            list->ClearDrawnSelection();
            view.RedrawMovieWindow(0);
            view.SeekPlayee(position);
            break;
    }
}

bool ClipListCommand::InsertClip(Clip* clip, bool seek) {
    Movie* movie = CurrentMovie();
    ClipList* list = MovieList();
    if (!movie || !list || !clip) return false;
    // The position is read before it is zeroed: from here on it travels separately as the insert
    // position, while the clip sits at 0 in its temporary list.
    Timecode position = clip->GetPosition();
    clip->SetPosition(0);
    const int32_t track = clip->GetTrack();
    // A video clip never lands inside another video clip.
    if (track == track::kVideo1 || track == track::kVideo2) {
        if (Clip* under = list->FindClipAt(position, track)) {
            // For a clip from 100 to 200 without transitions, 150 moves to 200, behind the clip,
            // while 100 stays 100, in front of it. If a closing transition begins at 190, 150
            // moves to 190 instead, and 195, being past that point, moves to 200.
            if (under->GetStartAfterTransition() < position)
                position = under->GetEndBeforeTransition() < position ? under->GetEnd(false) : under->GetEndBeforeTransition();
            else
                position = under->GetStart(false);
        }
    }
    RefPtr<ClipList> single = new ClipList;
    single->AddTail(clip);
    single->UpdateTimes();
    list->ClearSelection();
    list->ClearDrawnSelection();
    ClipInserter().InsertList(*list, *single, position, _modified_clips.Get());
    movie->SetModifiedFlag();
    if (seek)
        SeekAfterEdit(position, false, 1);
    else
        GetViewState().RedrawMovieWindow(1);
    return !single->IsEmpty();
}

// Neither seeks nor redraws; a caller that wants the view to follow has to do so itself.
void ClipListCommand::ReplaceClip(Clip* clip, Clip& partial) {
    Movie* movie = CurrentMovie();
    ClipList* list = MovieList();
    if (!movie || !list || !clip) return;
    ClipInserter inserter;
    inserter.ModifyClipInList(*list, clip, partial, _modified_clips.Get());
    // The separator closes this replacement's entries in the working list, which keeps several
    // calls within one command apart.
    inserter.AddSeparator(_modified_clips.Get());
    movie->SetModifiedFlag();
}

void ClipListCommand::SwapClip(Clip* clip, Clip* replacement) {
    Movie* movie = CurrentMovie();
    ClipList* list = MovieList();
    if (!movie || !list || !clip || !replacement) return;
    // The start is read while the clip is still in its place, since the swap may change or remove
    // it.
    const Timecode start = clip->GetStart(false);
    ClipInserter().SwapClip(*list, clip, replacement, _modified_clips.Get());
    SeekAfterEdit(start, true, 1);
    movie->SetModifiedFlag();
}

void ClipListCommand::KeepPositionOnClip(bool at_end) {
    ViewState& view = GetViewState();
    Movie* movie = CurrentMovie();
    ClipList* list = MovieList();
    if (!movie || !list) return;
    Clip* first = list->GetFirstSelected(false);
    const bool media_tool = view.IsMediaToolOpen();
    // Without a media tool the seek happens whenever a clip is selected; with one open, only if no
    // selected clip lies under the play position. The end is exclusive, so `at_end` takes a clip
    // ending at 200 to 199.
    if (first && (!media_tool || !list->FindClipAt(movie->GetPosition(), track::kAll, asset_kind::kAnyKind,
                                                   selection::kSelected)))
        movie->SeekPlayee(at_end ? Timecode(first->GetEnd(false) - 1) : first->GetStart(true));
    if (media_tool) view.RefreshMediaTool();
}

Timecode ClipListCommand::ChooseSeekPosition(Timecode requested, Timecode alternative) {
    constexpr int kTimelineView = 2;
    ViewState& view = GetViewState();
    Movie* movie = CurrentMovie();
    ClipList* list = MovieList();
    // Outside the timeline view the request is returned untouched, even when it is -1.
    if (!movie || !list || view.GetMovieView() != kTimelineView) return requested;
    const Timecode play = movie->GetPosition();
    const Timecode edit = movie->GetEditPosition();
    if (edit != play) {
        const Clip* at_edit = list->FindClipAt(edit, track::kAll);
        const Clip* at_requested = requested >= 0 ? list->FindClipAt(requested, track::kAll) : nullptr;
        // Two searches that both find no clip also compare equal, so the edit position wins when
        // it and the request both lie over empty time.
        if (at_edit == at_requested) return edit;
    }
    auto holds = [](const Clip& clip, Timecode position) {
        return position >= clip.GetStart(true) && position < clip.GetEnd(true);
    };
    for (const auto& held : list->Clips()) {
        const Clip& clip = *held;
        if (!clip.IsSelected()) continue;
        // If one selected clip holds the request, the play position and the alternative, if given,
        // the player stays where it is: in a clip from 100 to 200, a request for 120 during play
        // position 150 gives 150. The end is exclusive, so 200 is outside.
        if (holds(clip, requested) && holds(clip, play) && (alternative == -1 || holds(clip, alternative))) {
            requested = play;
            break;
        }
    }
    // An alternative replaces a request that is out of view. With 500 to 800 visible, a request
    // for 300 gives way to 600 if a selected clip lies there; a request of -1 is treated the same
    // way.
    if (alternative != -1) {
        const auto first_visible = static_cast<int32_t>(view.GetTimelineLeft());
        const auto last_visible = static_cast<int32_t>(view.GetTimelineLeft() + view.GetTimelineSpan());
        if ((requested < first_visible || requested >= last_visible) &&
            list->FindClipAt(alternative, track::kAll, asset_kind::kAnyKind, selection::kSelected))
            requested = alternative;
    }
    return requested == -1 ? play : Timecode(requested);
}

// ---- Placement steps -------------------------------------------------------------------------------

void ClipListCommand::SelectAdjoiningTransitions() {
    ClipList* list = MovieList();
    if (!list) return;
    // Transitions between overlay clips travel with them.
    for (const auto& held : list->Clips()) {
        Clip& clip = *held;
        if (!clip.IsSelected() || clip.IsTransition() || clip.GetTrack() != track::kGraphic) continue;
        // A transition joins the selection when the clip on its far side is selected too, or when
        // there is none. With A and B selected out of A, B and C, the transition between A and B
        // goes along and the one between B and C stays.
        if (Clip* before = clip.GetTransitionBefore()) {
            const Clip* outer = before->GetPrevious(true);
            if (!outer || outer->IsSelected()) before->SetSelected(true);
        }
        if (Clip* after = clip.GetTransitionAfter()) {
            const Clip* outer = after->GetNext(true);
            if (!outer || outer->IsSelected()) after->SetSelected(true);
        }
    }
}

void ClipListCommand::SelectMenusOver(int32_t track) {
    ClipList* list = MovieList();
    if (!list || track != track::kVideo1) return;
    std::vector<Clip*> menus;
    // Menus are gathered once, so the loop below need not search the full list again for each
    // selected scene.
    for (const auto& held : list->Clips()) {
        if (held->GetTrack() == track::kMenu) menus.push_back(held.Get());
    }
    for (const auto& held : list->Clips()) {
        const Clip& scene = *held;
        if (!scene.IsSelected() || scene.GetTrack() != track::kVideo1) continue;
        for (Clip* menu : menus) {
            // Touching is not overlapping: for a scene from 100 to 200, a menu starting at 200 is
            // left out and one starting at 199 is selected.
            if (menu->GetStart(false) < scene.GetEnd(false) && menu->GetEnd(false) > scene.GetStart(false))
                menu->SetSelected(true);
        }
    }
}

void ClipListCommand::ResetSpeedOnAudioTracks(ClipList& list) {
    bool changed = false;
    for (const auto& held : list.Clips()) {
        Clip& clip = *held;
        // The test reads the clip's present track, so DoMoveOrCopy calls this after
        // RetargetInsertList has assigned the new one.
        if (clip.GetTrack() != track::kSoundEffect && clip.GetTrack() != track::kMusic) continue;
        if (clip.GetSpeed() == 1.0f) continue;
        clip.SetSpeed(1.0f, true);
        changed = true;
    }
    // The times are fixed once, after the loop, and only if a speed was changed.
    if (changed) list.FixTimes();
}

void ClipListCommand::DoMoveOrCopy(int32_t track, Timecode destination, bool copy) {
    Movie* movie = CurrentMovie();
    ClipList* list = MovieList();
    if (!movie || !list) return;
    // Both selection steps have to run before CreateSelectedList, which builds the moved list from
    // the selection; a clip selected later would be left behind.
    SelectAdjoiningTransitions();
    SelectMenusOver(track);

    RefPtr<ClipList> moved = new ClipList;
    moved->CreateSelectedList(*list, false, true);
    moved->UpdateTimes();
    if (moved->IsEmpty()) return;
    Clip* first = moved->Clips().front().Get();
    // One offset applies to the whole list, so the gaps between clips survive: a first clip at 300
    // with destination 120 shifts everything by -180.
    moved->ShiftAll(destination - first->GetStart(true));
    if (ClipInserter::IsTracing()) {
        TracePrintf("ClipListCommand::DoMoveOrCopy\n");
        moved->Dump(false);
    }
    // For a copy the selection is dropped before the delete and insert below, so neither finds the
    // originals selected.
    if (copy) {
        list->ClearSelection();
        list->ClearDrawnSelection();
    }
    // A disc jump must start inside the movie: with a duration of 500, a destination of 600
    // becomes 499.
    if (first->GetAssetType() == asset_type::kDiscJump && destination >= movie->GetDuration())
        destination = movie->GetDuration() - 1;

    ClipInserter inserter;
    // A negative `track` means that the clips keep their tracks, which skips the retargeting and
    // what depends on it.
    if (track >= 0 && first->GetTrack() != track) {
        // The old track is saved first because retargeting changes it, and the background test
        // below needs to know where the clip came from.
        const int32_t from = first->GetTrack();
        inserter.RetargetInsertList(*moved, track);
        if (from == track::kVideo1 && track == track::kGraphic) GetTitler().RemoveBackground(first);
        if (track == track::kVideo1 || track == track::kVideo2) inserter.AddPartnerAudio(*list, *moved);
        ResetSpeedOnAudioTracks(*moved);
    }
    // When the target is not kVideo1 and nothing ripples, the delete runs ahead of the insert, so
    // the working list receives the removals first and moved clips do not meet their own originals
    // at the destination.
    if (track != track::kVideo1 && !inserter.IsRippleInsert(*list, moved.Get(), destination, false))
        inserter.DeleteList(*list, false, _modified_clips.Get());
    inserter.InsertList(*list, *moved, destination, _modified_clips.Get());
    movie->SetModifiedFlag();
    // Snapping is on, so the player ends up inside the moved clip and not in a transition at its
    // edge.
    SeekAfterEdit(destination, true, 1);
}

}  // namespace fw
