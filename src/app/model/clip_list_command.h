#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/model/clip_list.h"
#include "app/model/command.h"
#include "app/model/player_state.h"
#include "app/model/track_info.h"

namespace fw {

class Movie;

// The base of every command that edits the movie's clip list or moves the user's view of it. It
// gives them undo of the view: BeginLog takes a snapshot of everything the user sees around the
// list (selections in the movie and the album, the timeline's visible range, the movie view's
// scroll and anchor, the album page, the player, the track attributes, the document's modified
// flag and path); EndLog writes into the checkpoint the parts of it that the command changed,
// together with the working list into which the clip inserter recorded every clip it removed or
// changed; Undo reads that back, restores the clips and puts the view back. A subclass implements
// Do (and Serialize for its parameters); its undo comes from here.
//
// UI thread, between BeginLog and EndLog under the movie lock.
class ClipListCommand : public Command {
    DECLARE_SERIAL(ClipListCommand)

public:
    // Bits of the undo record's flag word.
    enum RecordFlag : uint32_t {
        kSnapsRecorded = 0x1,
        kClipsRecorded = 0x2,
        kWorkingListRecorded = 0x8,
        kPlayerRecorded = 0x20,
        kTimelineRecorded = 0x80,
        kWasModified = 0x100,
        kFileNameRecorded = 0x200,
        kFirstClipRecorded = 0x400,
        kMovieAnchorRecorded = 0x800,
        kAlbumPageRecorded = 0x1000,
        kAlbumAnchorRecorded = 0x2000,
        kTrackInfoRecorded = 0x4000,
    };

    ClipListCommand();
    ~ClipListCommand() override = default;

    // Writes and reads nothing: subclasses write their parameters.
    void Serialize(CArchive& ar) override;

    bool SerializeToXml(XmlElement& parent) override;
    bool SerializeFromXml(XmlElement& element) override;
    void BeginLog() override;
    void EndLog(CArchive& ar) override;
    void Undo(CArchive& ar) override;

    // BeginLog stops a playing player first.
    virtual bool PausesPlayer() const { return true; }
    // SeekAfterEdit may move the play position.
    virtual bool SeeksPlayer() const { return true; }
    // The command's state as attributes and children of its XML element; subclasses call the base
    // first and add their own.
    virtual bool AppendXmlState(XmlElement& element);
    virtual bool ReadXmlState(XmlElement& element);
    // Whether the command has an XML form at all.
    virtual bool IsMacroRecordable() const { return false; }

    // ---- Operations for the command families ---------------------------------------------------
    // Brings player, timeline and views to `position` after an edit (-1: none given).
    void SeekAfterEdit(Timecode position, bool snap, int redraw_mode);
    // Makes the clip under `position` the selected clip of the view that owns the player's playee.
    void SelectAndSeek(Timecode position);
    // Inserts one clip at its own start through the clip inserter; whether it went in.
    bool InsertClip(Clip* clip, bool seek);
    // Copies into `clip` the members that `partial`'s presence bits name, recording the old ones.
    void ReplaceClip(Clip* clip, Clip& partial);
    // Puts `replacement` in the place of `clip` over its time range, recorded.
    void SwapClip(Clip* clip, Clip* replacement);
    // Revalidates the disc menus once per command.
    void ValidateMenus(bool force);
    // After a trim or property change, keeps the play position on the edited clip.
    void KeepPositionOnClip(bool at_end);
    // The position that a mouse selection in the timeline should show (-1: none).
    Timecode ChooseSeekPosition(Timecode requested, Timecode alternative);

    // ---- Placement steps shared by move, copy, cut and delete -------------------------------
    void SelectAdjoiningTransitions();
    void SelectMenusOver(int32_t track);
    void ResetSpeedOnAudioTracks(ClipList& list);
    void DoMoveOrCopy(int32_t track, Timecode destination, bool copy);

    ClipList* GetWorkingList() const { return _modified_clips.Get(); }

protected:
    static Movie* CurrentMovie();
    static ClipList* MovieList();
    // The player state that BeginLog recorded; undo puts the player back there.
    PlayerState& RecordedPlayerState() { return _player_state; }

private:
    void TakeSnapshot();
    void WriteRecord(CArchive& ar);
    void ReadRecord(CArchive& ar);

    uint32_t _flags = 0;
    PlayerState _player_state;
    double _timeline_start = 0;
    double _timeline_duration = 0;
    int32_t _album_page = 0;
    int32_t _album_anchor = 0;
    int32_t _movie_first_clip = 0;
    int32_t _movie_anchor = 0;
    int32_t _movie_modified = 0;
    std::string _file_name;
    RefPtr<TrackInfo> _track_info;
    int32_t _menus_validated = 0;
    std::vector<uint32_t> _selected_snaps;
    std::vector<uint32_t> _selected_clips;
    RefPtr<ClipList> _modified_clips;
    RefPtr<ClipList> _fix_clips;
};

}  // namespace fw
