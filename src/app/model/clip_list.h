#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/notifier.h"
#include "app/foundation/ref_object.h"
#include "app/model/clip.h"
#include "app/model/clip_iterator.h"
#include "app/model/track_info.h"

class COleDataSource;

namespace fw {

class MovieFormat;

class EffectType;

class XmlNode;

// The parameters of a clip search.
struct ClipQuery {
    Timecode from = 0;
    Timecode to = 0;
    int32_t track_filter = track::kAll;
    int kind = asset_kind::kAnyKind;
    int selection = selection::kAny;
    bool range_only = false;
    int lock = 0;  // 1: track locked; 2: not locked; else any
};

// The clips of all tracks of one movie (or of an album page, a clipboard copy, a command's working
// set, a graph's private copy) in one list sorted by track and then by time; it keeps its clips'
// links and derived values, lays clips end to end, checks itself and repairs, and archives itself.
//
// Links, indexes and the duration are valid after UpdateTimes; every insertion or removal marks the
// list dirty. Position edits through a clip's setters do not: the editing engine updates the times
// after each edit. Subscribers are told of a change by Notify, which the editing code calls; the
// list itself notifies only from RemoveAll.
//
// UI thread, except the registry of live lists, which has its own lock.
class ClipList : public RefObject, public Notifier {
    DECLARE_SERIAL(ClipList)

public:
    using Position = ClipRefList::iterator;

    ClipList();
    ClipList(const ClipList& source);
    ClipList& operator=(const ClipList&) = delete;
    ~ClipList() override;

    // The clips only: a count, then each clip as a class-tagged object. Loading appends.
    void Serialize(CArchive& ar) override;
    ClipList* Clone() const override;

    ClipRefList& Clips() { return _clips; }
    const ClipRefList& Clips() const { return _clips; }
    size_t GetCount() const { return _clips.size(); }
    bool IsEmpty() const { return _clips.empty(); }

    // ---- List operations (each marks the list dirty) ---------------------------------------
    void RemoveAll();
    Position AddHead(Clip* clip);
    Position AddTail(Clip* clip);
    Position InsertBefore(Position position, Clip* clip);
    Position InsertAfter(Position position, Clip* clip);
    // Joins the neighbours' links around the clip, then releases it; the position after it.
    Position RemoveAt(Position position);
    void RemoveTail();
    // Removes `clip` if it is in the list.
    bool Remove(Clip* clip);
    Position Find(const Clip* clip);
    Position InsertSorted(Clip* clip);
    Position InsertSortedByName(Clip* clip);
    void MarkDirty() { _dirty = true; }
    bool IsDirty() const { return _dirty; }
    Timecode GetDuration();
    bool Equals(const ClipList& other) const;
    // The share (0-100) of the list's scene time whose files the named compressor takes: any DV
    // file for a DV compressor, any DiskIO MPEG file for the MPEG one, else a file whose matching
    // compressor it is. 0 when no compressor has the name or the list holds no scene.
    int GetCompressorShare(const std::string& name) const;

    // ---- Selection ---------------------------------------------------------------------------
    void SelectTrack(int32_t track_filter, bool on);
    void MarkSelectionDrawn();
    void ClearSelection(std::vector<uint32_t>* indexes = nullptr);
    void ClearDrawnSelection(std::vector<uint32_t>* indexes = nullptr);
    void GetSelectedIndexes(std::vector<uint32_t>& indexes) const;
    void GetDrawnIndexes(std::vector<uint32_t>& indexes) const;
    // A clip whose index is listed is selected unless its track is locked; every other is not.
    void SetSelectionFromIndexes(const std::vector<uint32_t>& indexes);
    void SetDrawnFromIndexes(const std::vector<uint32_t>& indexes);
    void SelectPartners(bool drawn);
    Clip* GetFirstSelected(bool drawn) const;
    int CountDrawnSelected() const;
    bool HasDrawnSelection() const { return CountDrawnSelected() > 0; }
    bool IsSingleSelection(int32_t track_filter) const;
    Timecode GetSelectionSpan(int32_t track_filter, int kind) const;

    // ---- Tracks -------------------------------------------------------------------------------
    void SetTrackOfAll(int32_t track);
    void ShiftAll(Timecode delta);
    TrackInfo* GetTrackInfo() const { return _track_info.Get(); }
    void SetTrackInfo(TrackInfo* info);
    void SerializeTrackInfo(CArchive& ar);
    bool IsTrackLocked(int32_t track) const;
    void SetTrackLocked(int32_t track, bool locked);
    bool IsTrackMuted(int32_t track) const;
    void SetTrackMuted(int32_t track, bool muted);
    float GetTrackGain(int32_t track) const;
    void SetTrackGain(int32_t track, float gain);

    // When `type` is the speed effect, the movie view redraws the clips whose selection changed.
    static void RedrawIfSpeedEffect(const EffectType* type);

    // ---- Searches ------------------------------------------------------------------------------
    int CountClips(int32_t track_filter, int kind, int selection) const;
    Clip* GetClipByIndex(int index, bool selected_only) const;
    Clip* FindClipByName(const std::string& name, int32_t track_filter) const;
    Clip* FindFirstClip(int32_t track_filter, int kind, int selection) const;
    Clip* FindLastClip(int32_t track_filter, int kind, int selection) const;
    // The clip with the earliest start over all tracks that passes the selection filter.
    Clip* FindFirstInTime(int selection) const;
    Clip* FindClip(const ClipQuery& query) const;
    Clip* FindClipAt(Timecode position, int32_t track_filter, int kind = 0, int selection = 0,
                     int lock = 0) const;
    Clip* FindExactClip(Timecode start, Timecode end, int32_t track_filter, int kind, int selection,
                        int lock) const;
    bool HasClipOnVideo1() const;
    bool HasSceneOrGraphic() const;
    // Makes every scene of one file use one source tape, the first scene's; that tape reads its
    // dropped-frame records from the scene file (`load`) or lets go of them.
    void ShareSceneSources(bool load);
    bool HasDiscMenuItems() const;
    bool IsOnlyTransitions() const;
    bool IsSingleGraphic() const;
    bool IsSingleAudio() const;
    bool SpansSeveralTracks() const;

    // ---- Times -----------------------------------------------------------------------------
    void UpdateTimes(bool keep_index = false);
    void PairPartners(int32_t video_track, int32_t audio_track);
    void FixTimes(bool keep_index = false);
    void PrepareTimes();
    // The consistency check. With `repair` a failing clip is moved or removed and the walk goes
    // on; `quiet` reports nothing, so a quiet repair that mended everything answers true.
    bool VerifyTimes(bool repair, bool quiet);

    // ---- Copies -----------------------------------------------------------------------------
    void CopyFrom(const ClipList& source, int32_t track_filter, int kind, int selection);
    void CopyJoined(const ClipList& source);
    void CopyRange(const ClipList& source, Timecode from, Timecode to, int32_t track_filter);
    void CreateSelectedList(ClipList& source, bool drawn, bool link_copies);

    // ---- Clipboard -----------------------------------------------------------------------------
    // The list's archive form (or, for the text format 1, its text form and a 0 byte) as the data
    // of `format`.
    bool CopyToDataSource(COleDataSource& source, UINT format);
    std::unique_ptr<COleDataSource> CreateDataSource(UINT format);
    bool SetClipboard(UINT format, bool with_text);
    // One line for each clip in time order over all tracks, each ended by "\r\n".
    void WriteText(CArchive& ar);

    // ---- Derived information --------------------------------------------------------------------
    // False when the selection carries sound that a plain audio copy would change.
    bool SelectionHasPlainAudio() const;
    // Adapts an output format to what the list holds: its compressor (the capture device's when it
    // names none), the largest frame size, data rate and frame rate of the scenes that the
    // compressor can take as they are, the movie's aspect and the largest sound of the clips. With
    // a target path the data rate stays below what that drive can write.
    void GetMovieFormat(MovieFormat& format, const std::string& target_path) const;
    // The field mode of the media files (0 frames, 1 or 2 the two field orders, 2 being DV's) that
    // covers most of the Video_1 scenes' time: 1 when mode 1 lasts longer than mode 0, else 0; 2
    // when mode 2 lasts longer than the one chosen.
    int GetPredominantAspect() const;
    // The share, 0 to 100, of the Video_1 scenes' time whose video the named compressor can take
    // over unchanged; 0 for an unknown compressor or a list without such scenes.
    int GetCompatiblePercent(const std::string& compressor_name) const;

    // ---- XML form -------------------------------------------------------------------------
    bool AppendXml(XmlNode& parent, bool with_all);
    bool AppendXmlTrack(int32_t track, XmlNode& parent);
    // Empties the list and reads the eight tracks; true only when all were found.
    bool ReadXml(const XmlNode& parent);
    bool ReadXmlTrack(int32_t track, const XmlNode& parent);

    // ---- Media -----------------------------------------------------------------------------
    void ReleaseMedia();
    static void ReleaseAllMedia();
    // The sound-effect and music clips' assets read their titles again: the stored titles of
    // audio CDs changed.
    void ResetMusicTitles();

    // Copies the clips' media files into a folder named after `path` beside it and points the
    // clips at the copies. False when the folder cannot be made or any copy failed.
    bool ExportWorkingFiles(const std::string& path);

    // The trace listing of the list.
    void Dump(bool with_envelopes) const;

    // The name a track has in the list's listings and XML form.
    static std::string TrackName(int32_t track) { return TrackInfo::GetTrackName(track); }

private:
    void Register();
    void Unregister();

    ClipRefList _clips;
    Timecode _duration = 0;
    bool _dirty = false;
    RefPtr<TrackInfo> _track_info;
};

}  // namespace fw
