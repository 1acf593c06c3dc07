/*
 * Holds reference-counted clips in one list and edits, selects, searches, times, checks and
 * archives them. Several methods count on the clips of a track standing together in order of
 * start. Adding or removing a clip marks the list dirty, and UpdateTimes then rebuilds the
 * neighbour links, partner pairs and duration. GetDuration triggers that by itself, but code that
 * reads partners needs UpdateTimes to have run first. FixTimes lays the clips out afresh,
 * PrepareTimes sets the frame rate and the rolls, and VerifyTimes checks the layout. Live lists
 * share one locked registry, through which ReleaseAllMedia reaches them.
 */
#include "app/model/clip_list.h"
#include "app/model/view_state.h"
#include "app/model/effect_registry.h"
#include "app/model/transitions/transition.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <optional>

#include "app/model/assets/asset.h"
#include "app/media/files/media_file.h"
#include "app/model/clip_inserter.h"
#include "app/model/clip_iterator.h"
#include "app/model/render/compressor.h"
#include "app/model/render/compressor_list.h"
#include "app/model/track_info.h"
#include "app/model/movie.h"
#include "app/model/multi_track_iterator.h"
#include "app/foundation/trace_log.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"

namespace fw {

IMPLEMENT_SERIAL(ClipList, RefObject, VERSIONABLE_SCHEMA | 1)

namespace {

// Every live list, for releasing all media at once.
struct Registry {
    // Guards the list of pointers below. The pointers own nothing: a ClipList enters itself on
    // construction and must leave on destruction, or ReleaseAllMedia would call into a dead
    // object.
    std::mutex lock;
    std::list<ClipList*> lists;
};

Registry& LiveLists() {
    // Built on first use, so it exists even when a ClipList with static storage registers itself
    // during program start.
    static Registry registry;
    return registry;
}

std::string Lower(std::string text) {
    // The parameter is an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Sort key for InsertSortedByName: the name without folder and last extension, in lower case.
// "Media/Beach.AVI" gives "beach", so files that differ only in extension or case share a key.
std::string FileTitleKey(const Clip& clip) {
    return Lower(std::filesystem::path(clip.GetName()).stem().string());
}

// Lock filter shared by the searches: 1 wants a locked track, 2 an unlocked one, and other values
// let the clip pass.
bool LockPasses(const ClipList& list, const Clip& clip, int lock) {
    if (lock == 1) return list.IsTrackLocked(clip.GetTrack());
    if (lock == 2) return !list.IsTrackLocked(clip.GetTrack());
    return true;
}

}  // namespace

// ---- Construction ------------------------------------------------------------------------------

ClipList::ClipList() : _track_info(new TrackInfo) {
    Register();
}

ClipList::ClipList(const ClipList& source) : RefObject(source), Notifier(), _track_info(new TrackInfo) {
    Register();
    // The copy gets clones, so edits to its clips leave the source's clips alone. AddTail marks
    // the copy dirty, and its links and partners are set up among the clones by the next
    // UpdateTimes.
    for (const auto& clip : source._clips) AddTail(clip->Clone());
    _track_info = source._track_info ? source._track_info->Clone() : new TrackInfo;
}

ClipList::~ClipList() {
    Unregister();
}

ClipList* ClipList::Clone() const {
    // The caller receives a new object and must take a reference to it.
    return new ClipList(*this);
}

void ClipList::Register() {
    Registry& registry = LiveLists();
    std::lock_guard lock(registry.lock);
    registry.lists.push_front(this);
}

void ClipList::Unregister() {
    Registry& registry = LiveLists();
    std::lock_guard lock(registry.lock);
    registry.lists.remove(this);
}

void ClipList::ReleaseMedia() {
    for (auto& clip : _clips) {
        if (Asset* asset = clip->GetAsset()) asset->ReleaseMedia();
    }
}

void ClipList::ResetMusicTitles() {
    for (auto& clip : _clips) {
        const int32_t on = clip->GetTrack();
        if (on != track::kSoundEffect && on != track::kMusic) continue;
        if (Asset* asset = clip->GetAsset()) asset->ResetTitle();
    }
}

void ClipList::ReleaseAllMedia() {
    Registry& registry = LiveLists();
    std::lock_guard lock(registry.lock);
    // The registry stays locked for the whole walk so that no list can vanish halfway. The mutex
    // is not recursive, so ReleaseMedia must not create or destroy a ClipList on this thread.
    for (ClipList* list : registry.lists) list->ReleaseMedia();
}

// ---- List operations ---------------------------------------------------------------------------

void ClipList::RemoveAll() {
    _track_info = new TrackInfo;
    // The clips go only once the list is empty: an asset that its last clip releases looks
    // through the movie's clips for other users of its file.
    ClipRefList gone;
    gone.swap(_clips);
    _duration = 0;
    // An empty list is already up to date: its duration is zero and there is nothing to link, so
    // GetDuration needs no UpdateTimes.
    _dirty = false;
    gone.clear();
    Notify();
}

ClipList::Position ClipList::AddHead(Clip* clip) {
    _dirty = true;
    _clips.emplace_front(clip);
    return _clips.begin();
}

ClipList::Position ClipList::AddTail(Clip* clip) {
    // The new clip has no links into this list yet; the dirty flag makes the next GetDuration run
    // UpdateTimes, which sets them.
    _dirty = true;
    _clips.emplace_back(clip);
    return std::prev(_clips.end());
}

ClipList::Position ClipList::InsertBefore(Position position, Clip* clip) {
    _dirty = true;
    return _clips.emplace(position, clip);
}

ClipList::Position ClipList::InsertAfter(Position position, Clip* clip) {
    _dirty = true;
    // With end() the clip is appended, since stepping past end() would be undefined.
    return _clips.emplace(position == _clips.end() ? position : std::next(position), clip);
}

// Takes the clip out and returns the position after it, which lets a loop such as the one in
// VerifyTimes carry on. The neighbours are joined here at once, while duration, indexes and
// partners wait for UpdateTimes.
ClipList::Position ClipList::RemoveAt(Position position) {
    Clip* clip = position->Get();
    // Both neighbours are read before the erase, which drops the list's reference and may destroy
    // the clip.
    Clip* previous = clip->GetPreviousLink();
    Clip* next = clip->GetNextLink();
    if (previous) previous->SetNextLink(next);
    if (next) next->SetPreviousLink(previous);
    _dirty = true;
    return _clips.erase(position);
}

void ClipList::RemoveTail() {
    if (!_clips.empty()) RemoveAt(std::prev(_clips.end()));
}

// Looks for the same object, not an equal one, and gives end() when the clip is not in the list.
ClipList::Position ClipList::Find(const Clip* clip) {
    return std::find_if(_clips.begin(), _clips.end(), [clip](const RefPtr<Clip>& c) { return c.Get() == clip; });
}

bool ClipList::Remove(Clip* clip) {
    const Position position = Find(clip);
    if (position == _clips.end()) return false;
    RemoveAt(position);
    return true;
}

// Inserts by Clip::Compare. Comparing with the tail first saves the walk when clips arrive in
// order. A clip equal to the tail goes behind it, while one that sorts before the tail goes in
// front of the first entry it equals or precedes.
ClipList::Position ClipList::InsertSorted(Clip* clip) {
    if (_clips.empty()) return AddHead(clip);
    if (clip->Compare(*_clips.back()) < 0) {
        for (auto it = _clips.begin(); it != _clips.end(); ++it) {
            if (clip->Compare(**it) <= 0) return InsertBefore(it, clip);
        }
    }
    return AddTail(clip);
}

// Inserts by the key of FileTitleKey. The walk stops at the first entry whose key is not smaller;
// if that entry also has the identical full name, the new clip takes its place.
ClipList::Position ClipList::InsertSortedByName(Clip* clip) {
    // Keeps the clip alive through the call. If it already stands in the list, RemoveAt below
    // drops the list's reference before InsertBefore takes a new one.
    RefPtr<Clip> held = clip;
    if (_clips.empty()) return AddHead(clip);
    const std::string key = FileTitleKey(*clip);
    if (key < FileTitleKey(*_clips.back())) {
        for (auto it = _clips.begin(); it != _clips.end(); ++it) {
            if (FileTitleKey(**it) < key) continue;
            // RemoveAt returns the position behind the removed entry, so the insertion below lands
            // exactly where the old clip stood.
            if ((*it)->GetName() == clip->GetName()) it = RemoveAt(it);
            return InsertBefore(it, clip);
        }
    }
    return AddTail(clip);
}

// Gives the percentage of scene time, not of scene count, whose media fits the named compressor.
// With scenes of 300 and 600 units of which only the first fits, the result is 300 * 100 / 900 =
// 33, rounded down. An unknown name or a list without scene time gives 0.
int ClipList::GetCompressorShare(const std::string& name) const {
    Compressor* const wanted = GetCompressors().FindByName(name);
    if (!wanted)
        return 0;
    int64_t scenes = 0, taken = 0;
    ClipIterator it(*this, track::kAll);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (clip->GetAssetType() != asset_type::kScene)
            continue;
        const int64_t time = clip->GetDuration(false);
        // Added before the media check, so a scene whose media is absent or not open still counts
        // in the total and lowers the share.
        scenes += time;
        MediaFile* media = clip->GetMediaFile(false);
        if (!media || !media->IsOpen())
            continue;
        bool takes = false;
        // DV and Disk I/O MPEG media are matched by family, so a compressor of that family will
        // do; other media must match the very compressor that was looked up.
        if (media->IsDv())
            takes = wanted->IsDv();
        else if (media->IsDiskIOMpeg())
            takes = wanted->IsMpeg();
        else
            takes = media->GetMatchingCompressor() == wanted;
        if (takes)
            taken += time;
    }
    return scenes > 0 ? static_cast<int>(taken * 100 / scenes) : 0;
}

Timecode ClipList::GetDuration() {
    // Computed on demand: several edits in a row cost one UpdateTimes, run at the next question.
    // That call also rebuilds links and partners, so this getter can change clips.
    if (_dirty) UpdateTimes(false);
    return _duration;
}

bool ClipList::Equals(const ClipList& other) const {
    // Must come first, because std::equal with three iterators reads as many entries from the
    // second list as the first one has.
    if (_clips.size() != other._clips.size()) return false;
    return std::equal(_clips.begin(), _clips.end(), other._clips.begin(),
                      [](const RefPtr<Clip>& a, const RefPtr<Clip>& b) { return a->Equals(*b); });
}

// ---- Selection ---------------------------------------------------------------------------------

void ClipList::SelectTrack(int32_t track_filter, bool on) {
    for (auto& clip : _clips) {
        if (clip->MatchesTrack(track_filter)) clip->SetSelected(on);
    }
}

void ClipList::MarkSelectionDrawn() {
    // Clips carry two flags, the selection itself and the one last shown. This copies the first to
    // the second, so that the two agree afterwards.
    for (auto& clip : _clips) clip->SetShownSelected(clip->IsSelected());
}

// Clears the selection and, if a vector is given, appends the list indexes of the clips that were
// selected. They come out in ascending order, the form SetSelectionFromIndexes needs to restore
// them while the list is unchanged.
void ClipList::ClearSelection(std::vector<uint32_t>* indexes) {
    uint32_t index = 0;
    for (auto& clip : _clips) {
        if (indexes && clip->IsSelected()) indexes->push_back(index);
        clip->SetSelected(false);
        ++index;
    }
}

void ClipList::ClearDrawnSelection(std::vector<uint32_t>* indexes) {
    uint32_t index = 0;
    for (auto& clip : _clips) {
        if (indexes && clip->IsShownSelected()) indexes->push_back(index);
        clip->SetShownSelected(false);
        ++index;
    }
}

void ClipList::GetSelectedIndexes(std::vector<uint32_t>& indexes) const {
    uint32_t index = 0;
    for (const auto& clip : _clips) {
        if (clip->IsSelected()) indexes.push_back(index);
        ++index;
    }
}

void ClipList::GetDrawnIndexes(std::vector<uint32_t>& indexes) const {
    uint32_t index = 0;
    for (const auto& clip : _clips) {
        if (clip->IsShownSelected()) indexes.push_back(index);
        ++index;
    }
}

// Selects exactly the listed clips and deselects the rest in one parallel walk. The indexes must
// be ascending and free of duplicates: with {3, 1}, clip 3 is selected, but the walk has already
// passed 1 and never returns to it.
void ClipList::SetSelectionFromIndexes(const std::vector<uint32_t>& indexes) {
    auto wanted = indexes.begin();
    uint32_t index = 0;
    for (auto& clip : _clips) {
        const bool listed = wanted != indexes.end() && *wanted == index;
        if (listed) ++wanted;
        // A listed clip on a locked track uses up its index but stays unselected, so the indexes
        // after it still line up.
        clip->SetSelected(listed && !IsTrackLocked(clip->GetTrack()));
        ++index;
    }
}

void ClipList::SetDrawnFromIndexes(const std::vector<uint32_t>& indexes) {
    // Same parallel walk as in SetSelectionFromIndexes, for the shown flags, with the same need
    // for ascending indexes and the same rule for locked tracks.
    auto wanted = indexes.begin();
    uint32_t index = 0;
    for (auto& clip : _clips) {
        const bool listed = wanted != indexes.end() && *wanted == index;
        if (listed) ++wanted;
        clip->SetShownSelected(listed && !IsTrackLocked(clip->GetTrack()));
        ++index;
    }
}

// Extends the selection, or the shown selection if drawn is set, to linked partners. It reads the
// partner pointers that UpdateTimes sets, and leaves a pair alone unless PartnerTracksUnlocked
// agrees for its track.
void ClipList::SelectPartners(bool drawn) {
    for (auto& clip : _clips) {
        Clip* partner = clip->GetPartner();
        if (!partner || !TrackInfo::PartnerTracksUnlocked(clip->GetTrack(), *this)) continue;
        if (drawn ? clip->IsShownSelected() : clip->IsSelected()) {
            if (drawn)
                partner->SetShownSelected(true);
            else
                partner->SetSelected(true);
        }
    }
}

Clip* ClipList::GetFirstSelected(bool drawn) const {
    return FindFirstClip(track::kAll, asset_kind::kAnyKind, drawn ? selection::kDrawn : selection::kSelected);
}

int ClipList::CountDrawnSelected() const {
    return CountClips(track::kAll, asset_kind::kAnyKind, selection::kDrawn);
}

// True for one selected clip, or for two that form a partner pair, as a video clip and its sound
// count as one thing. A third selected clip settles the answer, so the walk stops there.
bool ClipList::IsSingleSelection(int32_t track_filter) const {
    std::vector<const Clip*> selected;
    for (const auto& clip : _clips) {
        if (clip->MatchesTrack(track_filter) && clip->IsSelected()) {
            selected.push_back(clip.Get());
            if (selected.size() > 2) return false;
        }
    }
    if (selected.size() == 1) return true;
    // Asked in both directions, because list order decides which of the two comes first, not which
    // one is the video clip.
    return selected.size() == 2 && (selected[0]->MatchesPartner(*selected[1]) || selected[1]->MatchesPartner(*selected[0]));
}

// Measures from the earliest start to the latest end of the matching selected clips, gaps
// included. Clips at 10-20 and 50-70 give 60, not 30; no match gives 0.
Timecode ClipList::GetSelectionSpan(int32_t track_filter, int kind) const {
    bool any = false;
    int32_t first = 0, last = 0;
    for (const auto& clip : _clips) {
        if (!clip->IsSelected() || !clip->MatchesTrack(track_filter) || !clip->MatchesKind(kind)) continue;
        const int32_t start = clip->GetStart(true), end = clip->GetEnd(true);
        // The any flag makes the first match set both bounds, so the initial zeros never take part
        // in the minimum or maximum.
        first = any ? std::min(first, start) : start;
        last = any ? std::max(last, end) : end;
        any = true;
    }
    return any ? last - first : 0;
}

// ---- Tracks ------------------------------------------------------------------------------------

void ClipList::SetTrackOfAll(int32_t track) {
    for (auto& clip : _clips) clip->SetTrack(track);
}

void ClipList::ShiftAll(Timecode delta) {
    if (delta == 0) return;
    for (auto& clip : _clips) clip->SetPosition(clip->GetPosition() + delta);
}

void ClipList::SetTrackInfo(TrackInfo* info) {
    // A null argument is replaced by fresh track info, as in the copy constructor. The track
    // methods use _track_info without a check, so it must never be null.
    _track_info = info ? info : new TrackInfo;
}

void ClipList::SerializeTrackInfo(CArchive& ar) {
    _track_info->Serialize(ar);
}

bool ClipList::IsTrackLocked(int32_t track) const {
    const TrackAttribute* attribute = _track_info->GetAttribute(track);
    // A track without an attribute counts as unlocked. The muted query follows the same pattern,
    // and the setters ignore such a track.
    return attribute && attribute->GetLock();
}

void ClipList::SetTrackLocked(int32_t track, bool locked) {
    if (TrackAttribute* attribute = _track_info->GetAttribute(track)) attribute->SetLock(locked);
}

bool ClipList::IsTrackMuted(int32_t track) const {
    const TrackAttribute* attribute = _track_info->GetAttribute(track);
    return attribute && attribute->GetMute();
}

void ClipList::SetTrackMuted(int32_t track, bool muted) {
    if (TrackAttribute* attribute = _track_info->GetAttribute(track)) attribute->SetMute(muted);
}

float ClipList::GetTrackGain(int32_t track) const {
    const TrackAttribute* attribute = _track_info->GetAttribute(track);
    // Without an attribute the gain is 1, which leaves the level unchanged.
    return attribute ? attribute->GetGain() : 1.0f;
}

void ClipList::SetTrackGain(int32_t track, float gain) {
    if (TrackAttribute* attribute = _track_info->GetAttribute(track)) attribute->SetGain(gain);
}

// ---- Searches ----------------------------------------------------------------------------------

int ClipList::CountClips(int32_t track_filter, int kind, int selection) const {
    // With all three filters open every clip counts, so the list size answers without a walk.
    if (track_filter == track::kAll && kind == 0 && selection == 0) return static_cast<int>(_clips.size());
    int count = 0;
    for (const auto& clip : _clips) {
        if (clip->MatchesTrack(track_filter) && clip->MatchesKind(kind) && clip->MatchesSelection(selection)) ++count;
    }
    return count;
}

// Index of a clip in list order or, with selected_only, among the selected clips alone. If the
// clips at 1 and 4 are selected, index 1 then gives the clip at 4. An index out of range gives
// null.
Clip* ClipList::GetClipByIndex(int index, bool selected_only) const {
    if (index < 0 || index >= static_cast<int>(_clips.size())) return nullptr;
    for (const auto& clip : _clips) {
        if (selected_only && !clip->IsSelected()) continue;
        if (index-- == 0) return clip.Get();
    }
    return nullptr;
}

Clip* ClipList::FindClipByName(const std::string& name, int32_t track_filter) const {
    // Compares whole names without regard to case; unlike FileTitleKey it keeps folder and
    // extension.
    const std::string wanted = Lower(name);
    for (const auto& clip : _clips) {
        if (clip->MatchesTrack(track_filter) && Lower(clip->GetName()) == wanted) return clip.Get();
    }
    return nullptr;
}

Clip* ClipList::FindFirstClip(int32_t track_filter, int kind, int selection) const {
    for (const auto& clip : _clips) {
        if (clip->MatchesTrack(track_filter) && clip->MatchesKind(kind) && clip->MatchesSelection(selection))
            return clip.Get();
    }
    return nullptr;
}

Clip* ClipList::FindLastClip(int32_t track_filter, int kind, int selection) const {
    for (auto it = _clips.rbegin(); it != _clips.rend(); ++it) {
        const Clip& clip = **it;
        if (clip.MatchesTrack(track_filter) && clip.MatchesKind(kind) && clip.MatchesSelection(selection))
            return it->Get();
    }
    return nullptr;
}

Clip* ClipList::FindFirstInTime(int selection) const {
    // FindFirstClip follows list order, where one track comes after another; this search takes its
    // order from MultiTrackIterator instead.
    MultiTrackIterator walk(*this);
    for (Clip* clip = walk.First(); clip; clip = walk.Next()) {
        if (clip->MatchesSelection(selection)) return clip;
    }
    return nullptr;
}

// Finds the first clip in list order that overlaps the query's range and passes its filters. A
// clip qualifies if it starts no later than query.to and ends after query.from. FindClipAt uses it
// with both ends set to one position.
Clip* ClipList::FindClip(const ClipQuery& query) const {
    for (const auto& held : _clips) {
        Clip& clip = *held;
        if (!clip.MatchesTrack(query.track_filter)) continue;
        const Timecode start = clip.GetStart(false);
        if (start > query.to) {
            // Past the range: on one exact track nothing later can match.
            if (clip.GetTrack() == query.track_filter) return nullptr;
            continue;
        }
        // With range_only, a clip that began before the range does not count, even if it reaches
        // into it.
        if (query.range_only && start < query.from) continue;
        if (!clip.MatchesSelection(query.selection) || !clip.MatchesKind(query.kind) ||
            !LockPasses(*this, clip, query.lock))
            continue;
        const Timecode end = clip.GetEnd(false);
        // The end is exclusive: a clip at 100-150 is found at 149 but not at 150, where the next
        // clip may start. A clip without duration would never pass that test, so it is matched by
        // its exact start.
        if (query.from < end || (clip.GetDuration(false) == 0 && start == query.from)) return &clip;
    }
    return nullptr;
}

Clip* ClipList::FindClipAt(Timecode position, int32_t track_filter, int kind, int selection, int lock) const {
    ClipQuery query;
    query.from = query.to = position;
    query.track_filter = track_filter;
    query.kind = kind;
    query.selection = selection;
    query.lock = lock;
    return FindClip(query);
}

Clip* ClipList::FindExactClip(Timecode start, Timecode end, int32_t track_filter, int kind, int selection,
                              int lock) const {
    // Both times must be equal here; an overlap as in FindClip is not enough.
    for (const auto& clip : _clips) {
        if (clip->MatchesTrack(track_filter) && clip->MatchesKind(kind) && clip->MatchesSelection(selection) &&
            LockPasses(*this, *clip, lock) && clip->GetStart(false) == start && clip->GetEnd(false) == end)
            return clip.Get();
    }
    return nullptr;
}

bool ClipList::HasClipOnVideo1() const {
    return FindFirstClip(track::kVideo1, 0, 0) != nullptr;
}

bool ClipList::HasSceneOrGraphic() const {
    return std::any_of(_clips.begin(), _clips.end(), [](const RefPtr<Clip>& clip) {
        const int type = clip->GetAssetType();
        return type == asset_type::kScene || type == asset_type::kGraphic;
    });
}

bool ClipList::HasDiscMenuItems() const {
    return FindFirstClip(track::kAll, asset_kind::kDiscItem, 0) != nullptr;
}

bool ClipList::IsOnlyTransitions() const {
    // The check for an empty list is needed because std::all_of is true when there is nothing to
    // test.
    return !_clips.empty() && std::all_of(_clips.begin(), _clips.end(),
                                          [](const RefPtr<Clip>& clip) { return clip->IsTransition(); });
}

bool ClipList::IsSingleGraphic() const {
    if (_clips.size() != 1) return false;
    // A disc menu is a title too: the storyboard and the text list place it as they place one.
    const int type = _clips.front()->GetAssetType();
    return type == asset_type::kGraphic || type == asset_type::kDiscMenu;
}

bool ClipList::IsSingleAudio() const {
    if (_clips.size() != 1) return false;
    const int type = _clips.front()->GetAssetType();
    return type == asset_type::kMidi || type == asset_type::kWave || type == asset_type::kCd || type == asset_type::kMp3;
}

// Tells whether the clips lie on more than the first clip's track and its partner track. A video
// clip with its linked sound still counts as one track, but a clip on the partner track that has
// no partner makes this true. The partners must be up to date from UpdateTimes.
bool ClipList::SpansSeveralTracks() const {
    if (_clips.empty()) return false;
    const int32_t first = _clips.front()->GetTrack();
    const int32_t partner = TrackInfo::GetPartnerTrack(first);
    return std::any_of(_clips.begin(), _clips.end(), [&](const RefPtr<Clip>& clip) {
        return clip->GetTrack() != first && !(clip->GetTrack() == partner && clip->GetPartner());
    });
}

// ---- Times -------------------------------------------------------------------------------------

void ClipList::UpdateTimes(bool keep_index) {
    // The views' picture threads walk the open movie's clips, their links and flags under the
    // movie's lock, which an edit command holds; the links and flags of that list change under it
    // also when no command runs (a movie being read, a test).
    std::optional<MovieLock> movie;
    if (Movie::GetCurrentClipList() == this) movie.emplace();
    _dirty = false;
    _duration = 0;
    Clip* previous = nullptr;
    int32_t counter = 0;
    for (auto it = _clips.begin(); it != _clips.end(); ++it, ++counter) {
        Clip* clip = it->Get();
        // Links run through the list as a whole, so the last clip of one track is linked to the
        // first clip of the next.
        clip->SetPreviousLink(previous);
        clip->SetNextLink(std::next(it) == _clips.end() ? nullptr : std::next(it)->Get());
        // A caller that passes keep_index wants the clips to keep the sequence indexes they carry;
        // otherwise they are numbered by list position from 0.
        if (!keep_index) clip->SetSequenceIndex(counter);
        // Old pairs are dropped on all clips before PairPartners runs below, so no clip keeps a
        // partner that has since moved or left.
        clip->SetPartner(nullptr);
        clip->SetInSync(false);
        previous = clip;
    }
    // Effective ends depend on the neighbour links, so the duration is taken once they stand.
    for (auto& clip : _clips) _duration = std::max<int32_t>(_duration, clip->GetEnd(true));
    for (auto& held : _clips) {
        Clip& clip = *held;
        if (!clip.GetAsset() || !clip.IsTransition() || clip.IsMixerCopy() || !IsFadeThroughBlack(*clip.GetAsset()))
            continue;
        const Clip* before = clip.GetPrevious(true);
        const Clip* after = clip.GetNext(true);
        // A disc menu counts as no neighbour, so a fade beside one is treated as standing at the
        // edge of the movie.
        if (before && before->GetAssetType() == asset_type::kDiscMenu) before = nullptr;
        if (after && after->GetAssetType() == asset_type::kDiscMenu) after = nullptr;
        // A fade with a clip only before it leads out, and one with a clip only after it leads in.
        // With clips on both sides, or on neither, both flags are false.
        clip.SetLeadOut(before && !after);
        clip.SetLeadIn(after && !before);
    }
    PairPartners(track::kVideo1, track::kAudio1);
    PairPartners(track::kVideo2, track::kAudio2);
}

// Walks both tracks side by side, linking clips that belong together and marking those in sync. It
// steps whichever side cannot match anything further on. It needs the neighbour links already set
// and both tracks in order of time.
void ClipList::PairPartners(int32_t video_track, int32_t audio_track) {
    ClipIterator video(*this, video_track);
    ClipIterator audio(*this, audio_track);
    Clip* v = video.Current();
    Clip* a = audio.Current();
    while (v && a) {
        if (v->MatchesPartner(*a)) {
            v->SetPartner(a);
            a->SetPartner(v);
            v->SetInSync(true);
            a->SetInSync(true);
            // Only the video side steps here; the audio clip is passed in a later round. After a
            // pair at 0-100, the next video clip at 100-200 ends later than the audio clip, so the
            // audio side steps then.
            v = video.Next();
            continue;
        }
        // Clips can be in sync without being partners: both get the flag, but no link is made, and
        // the walk goes on to choose a side to step.
        if (v->MatchesSync(*a)) {
            v->SetInSync(true);
            a->SetInSync(true);
        }
        // A transition sorts before the clip that starts with it, so its partner is often the
        // next clip on the other track; stepping past it there would leave the pair unlinked
        // and let an edit take one transition without the other.
        const Clip* after_a = a->GetNext(false);
        const Clip* after_v = v->GetNext(false);
        if (v->IsTransition() && !a->IsTransition() && after_a && v->MatchesPartner(*after_a))
            a = audio.Next();
        else if (a->IsTransition() && !v->IsTransition() && after_v && after_v->MatchesPartner(*a))
            v = video.Next();
        else if (v->IsTransition() && v->GetStart(false) < a->GetEnd(false))
            v = video.Next();
        else if (a->IsTransition() && a->GetStart(false) < v->GetEnd(false))
            a = audio.Next();
        else if (a->GetEnd(false) >= v->GetEnd(false))
            v = video.Next();
        else
            a = audio.Next();
    }
}

// Closes up each track: fits the transitions to their neighbours, then places the clips one after
// another from 0. Fitting must come first, because the placing uses the preroll and postroll it
// leaves behind.
void ClipList::FixTimes(bool keep_index) {
    // The fitting below asks for neighbours, so the links have to be current.
    UpdateTimes(keep_index);
    for (auto& held : _clips) {
        Clip& clip = *held;
        if (!clip.IsTransition()) {
            clip.SetPreroll(0);
            clip.SetPostroll(0);
            continue;
        }
        // On the primary tracks the plain list neighbours are taken; elsewhere GetPrevious and
        // GetNext choose them.
        const bool primary = TrackInfo::TrackMatches(track::kPrimary, clip.GetTrack());
        Clip* previous = primary ? clip.GetPreviousLink() : clip.GetPrevious(true);
        Clip* next = primary ? clip.GetNextLink() : clip.GetNext(true);
        ClipInserter().FitTransition(clip, previous, next, 0);
    }
    int32_t running = 0;
    int32_t current_track = 0;
    bool first = true;
    for (auto& held : _clips) {
        Clip& clip = *held;
        if (first || clip.GetTrack() != current_track) {
            // Each track is laid out by itself, so the running position starts again at 0 when the
            // track changes.
            running = 0;
            current_track = clip.GetTrack();
            first = false;
        }
        if (clip.IsTransition()) {
            // A transition moves the running position by its rolls, not by its duration. After a
            // clip at 0-100, a preroll of -15 and a postroll of 0 put the transition at 85 and the
            // next clip at 85 too, so the two clips overlap beneath it.
            clip.SetPosition(running + clip.GetPreroll());
            running = clip.GetPosition() + clip.GetPostroll();
        } else {
            clip.SetPosition(running);
            running += clip.GetDuration(false);
        }
    }
    _dirty = true;
    // The positions have moved, so duration, partners and sync marks from the first pass no longer
    // hold. This pass also numbers the clips afresh.
    UpdateTimes(false);
}

// Readies the list for use in time: refreshes links, takes the video rate from a scene, updates
// the reference times and assigns alternate rolls.
void ClipList::PrepareTimes() {
    UpdateTimes(false);
    Clip* rate_clip = nullptr;
    for (auto& clip : _clips) {
        if (clip->GetAssetType() != asset_type::kScene) continue;
        if (!rate_clip) rate_clip = clip.Get();
        // A scene still waiting to be captured has no frame rate to give.
        if (clip->GetMediaFile(false)) {
            // The first scene with a media file wins, and the search ends there.
            rate_clip = clip.Get();
            break;
        }
    }
    if (rate_clip) {
        if (MediaFile* media = rate_clip->GetMediaFile(false)) {
            // A rate of zero or less is ignored, which leaves the rate set earlier in force. The
            // setting is static, so it is not confined to this list.
            if (const double rate = media->GetRate(); rate > 0) Timecode::SetVideoRate(rate);
        }
    }
    bool roll = false;
    int32_t current_track = 0;
    bool first = true;
    for (auto& clip : _clips) {
        clip->UpdateRefTimes();
        if (first || clip->GetTrack() != current_track) {
            roll = false;
            current_track = clip->GetTrack();
            first = false;
        }
        // The roll flips at each transition, so the clips on either side of it lie on different
        // rolls. For clip, transition, clip, transition, clip the flags are false, true, true,
        // false, false; each track starts again with false.
        if (clip->IsTransition()) roll = !roll;
        clip->SetAlternateRoll(roll);
    }
}

// Checks track order, durations, overlaps, trims and transition rolls in one walk. Without repair
// it stops at the first failure and returns false. With repair it moves or removes offending clips
// and goes on, except after a bad trim. At the end of the walk the result tells whether something
// was reported, so a repair gives false when reporting and true when quiet.
bool ClipList::VerifyTimes(bool repair, bool quiet) {
    bool reported = false;
    int32_t expected = 0;
    int32_t running_end = 0;
    auto report = [&](const Clip& clip, const char* reason) {
        if (quiet) return;
        // The whole list is dumped once, ahead of the first failure, to give the messages their
        // context.
        if (!reported) {
            TracePrintf("ClipList::VerifyTimes\n");
            Dump(true);
        }
        reported = true;
        TracePrintf("ClipList::VerifyFailure, clip: %d, track: %s, start: %d, '%s'\n", clip.GetSequenceIndex() + 1,
                    TrackName(clip.GetTrack()).c_str(), static_cast<int>(clip.GetStart(false)), reason);
    };
    bool failed = false;
    for (auto it = _clips.begin(); it != _clips.end();) {
        Clip& clip = **it;
        const char* reason = nullptr;
        if (clip.GetTrack() != expected && !TrackInfo::TrackMatches(expected, clip.GetTrack())) {
            // Track numbers may only rise through the list. A higher one opens a new track, where
            // the running end starts again at 0; a lower one means the clip stands in the wrong
            // place.
            if (clip.GetTrack() < expected) {
                reason = "clip on invalid track";
            } else {
                running_end = 0;
                expected = clip.GetTrack();
            }
        }
        if (!reason && clip.GetDuration(false) <= 0) reason = "clip duration <= 0";
        if (!reason && !clip.IsTransition()) {
            if (clip.GetStart(false) < running_end) {
                report(clip, "clip starts too soon");
                failed = true;
                if (!repair) return false;
                // With a running end of 100, a clip at 60-90 lies wholly under what came before
                // and is removed, while one at 60-140 has its start moved to 100.
                if (clip.GetEnd(false) < running_end) {
                    it = RemoveAt(it);
                    continue;
                }
                clip.MoveStart(running_end);
            }
            const Asset* asset = clip.GetAsset();
            const char* trim = nullptr;
            // With a source timeline the marks count from the asset's in point: for in point 50
            // and duration 200, the mark in may not be below 50 nor the mark out above 250. The
            // upper bound is checked only from normal speed upwards. Other clips must keep their
            // marks between 0 and their own duration.
            if (asset && asset->HasSourceTimeline()) {
                if (clip.GetMarkIn() < asset->GetInPoint())
                    trim = "Trimmed Start too early";
                else if (clip.GetSpeed() >= 1.0f && clip.GetMarkOut() > asset->GetInPoint() + asset->GetDuration())
                    trim = "Trimmed End too late";
            } else {
                if (clip.GetMarkIn() < 0)
                    trim = "Trimmed Start too early";
                else if (clip.GetMarkOut() > clip.GetDuration(false))
                    trim = "Trimmed End too late";
            }
            if (trim) {
                report(clip, trim);
                // A bad trim ends the check even when repair is on; there is no repair for it
                // here.
                return false;
            }
            running_end = clip.GetEnd(false);
        } else if (!reason) {
            const Clip* previous = clip.GetPrevious(true);
            const Clip* next = clip.GetNext(true);
            // The same sums by which FixTimes places clips: the previous end plus preroll gives
            // the transition's start, and that start plus postroll gives the next clip's start. If
            // both hold, the running end falls back to the transition's start, since the next clip
            // may begin there.
            if (previous && previous->GetEnd(false) + clip.GetPreroll() != clip.GetStart(false))
                reason = "invalid preroll";
            else if (next && next->GetStart(false) != clip.GetStart(false) + clip.GetPostroll())
                reason = "invalid postroll";
            else
                running_end = clip.GetStart(false);
        }
        if (reason) {
            report(clip, reason);
            failed = true;
            if (!repair) return false;
            // RemoveAt joins the neighbours again, so the checks on later transitions do not meet
            // the removed clip.
            it = RemoveAt(it);
            continue;
        }
        ++it;
    }
    // Removed or shortened clips can change duration and partners, so these are rebuilt once after
    // the walk.
    if (failed && repair) UpdateTimes(false);
    return !reported;
}

// ---- Archive form ------------------------------------------------------------------------------

void ClipList::Serialize(CArchive& ar) {
    // Writes the count, then the clips in list order; reading must follow the same sequence. Track
    // info is not part of this form and goes through SerializeTrackInfo.
    if (ar.IsStoring()) {
        ar.WriteCount(_clips.size());
        for (auto& clip : _clips) ar.WriteObject(clip.Get());
        return;
    }
    const ULONGLONG count = ar.ReadCount();
    for (ULONGLONG i = 0; i < count; ++i) {
        RefPtr<Clip> clip;
        SerializeRefPtr(ar, clip);
        // A list holds clips only; a null entry is damage.
        if (!clip) CArchiveException::Throw(CArchiveException::badClass, ar.m_strFileName);
        // Clips are appended to whatever the list already holds, and the list takes its own
        // reference before the local one ends with this round.
        AddTail(clip.Get());
    }
    _dirty = true;
    // Restores the links, partners and duration, but leaves the sequence indexes the clips have
    // after reading instead of numbering them by position.
    UpdateTimes(true);
}

// ---- Listing -----------------------------------------------------------------------------------

void ClipList::Dump(bool /*with_envelopes*/) const {
    TracePrintf("SEQ   Movie Start   Duration   Trim Start  Clip Start   Duration  Speed  Type\n");
    bool first = true;
    int32_t current_track = 0;
    int number = 0;
    for (const auto& held : _clips) {
        const Clip& clip = *held;
        // A new heading is printed whenever the track changes, with lock state and, for audio
        // tracks, mute and gain. The first flag is needed because a real track could have the same
        // number as the initial value.
        if (first || clip.GetTrack() != current_track) {
            first = false;
            current_track = clip.GetTrack();
            std::string line = "Track: " + TrackName(current_track) + "\t\t";
            if (const TrackAttribute* attribute = _track_info->GetAttribute(current_track)) {
                line += attribute->GetLock() ? "Locked\t\t" : "Unlocked\t";
                if (TrackInfo::TrackMatches(track::kAnyAudio, current_track)) {
                    if (attribute->GetMute()) line += "Mute\t";
                    char gain[32];
                    std::snprintf(gain, sizeof gain, "Gain: %f", attribute->GetGain());
                    line += gain;
                }
            }
            TracePrintf("%s\n", line.c_str());
        }
        // Compared with the whole mask, so that all its bits must be set. Such clips get a short
        // line and no number.
        if ((clip.GetFlags() & Clip::kPlaceholder) == Clip::kPlaceholder) {
            TracePrintf("Reset\n");
            continue;
        }
        const Asset* asset = clip.GetAsset();
        // The two marks after the number show the selection and the shown selection. A clip
        // without an asset is still listed, with zeros for the asset's times.
        TracePrintf("%3d%c%c%10d  %10d  %10d  %10d  %10d    %.2f  %s\n", ++number, clip.IsSelected() ? '*' : ' ',
                    clip.IsShownSelected() ? '*' : ' ', static_cast<int>(clip.GetStart(false)),
                    static_cast<int>(clip.GetDuration(false)), static_cast<int>(clip.GetMarkIn()),
                    asset ? static_cast<int>(asset->GetInPoint()) : 0, asset ? static_cast<int>(asset->GetDuration()) : 0,
                    clip.GetSpeed(), asset ? asset->GetRuntimeClass()->m_lpszClassName : "unknown");
    }
}

void ClipList::RedrawIfSpeedEffect(const EffectType* type) {
    constexpr GUID kSpeedEffectId = MakeGuid("{5D6F8575-7939-410C-9258-9373F58590F4}");
    // Types are compared by address with the registered one. The null check keeps a null argument
    // from matching a lookup that finds nothing.
    if (type != nullptr && type == FindEffectType(kSpeedEffectId)) GetViewState().RedrawMovieWindow(0);
}

}  // namespace fw
