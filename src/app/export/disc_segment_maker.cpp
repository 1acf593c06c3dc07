/*
 * Splits a movie into the pieces a disc is made of and works out which video stays reachable on
 * it. Initialize takes the sections from FindSections, adds the menus, gives soundless pieces a
 * silent clip when the format has audio, and turns each non-empty piece into a compound clip in
 * _segment_list. GetDiscSegmentList and CreateDiscSegmentList each build a new list and pass it
 * through RemoveOrphans, which cuts with RemoveDiscSection. Initialize and GetDiscSegmentList take
 * _lock around their own work on the shared lists; the static methods take no lock. Ranges are in
 * frames and leave out their end.
 */
#include "app/export/disc_segment_maker.h"

#include <algorithm>
#include <filesystem>

#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "app/model/assets/compound_asset.h"
#include "app/model/assets/wave_asset.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/disc_menu.h"
#include "app/model/menu_helper.h"
#include "app/model/movie.h"
#include "app/model/multi_track_iterator.h"
#include "app/model/track_info.h"
#include "platform/object/trace.h"

namespace fw {

namespace {

bool IsMenu(const Clip* clip) {
    return clip->GetAssetType() == asset_type::kDiscMenu;
}
bool IsJump(const Clip* clip) {
    return clip->GetAssetType() == asset_type::kDiscJump;
}
bool IsChapter(const Clip* clip) {
    return clip->GetAssetType() == asset_type::kDiscChapter;
}

bool OnTrack(const Clip* clip, int32_t track) {
    if (track == track::kAll)
        return true;
    return const_cast<Clip*>(clip)->MatchesTrack(track);
}

}  // namespace

// Walks the clips once with `open` as the start of the running section, or -1 between sections.
// With chapters at 0 and 300, a menu over 500 to 600, a chapter at 600 and a duration of 900, the
// result is [0, 500) and [600, 900); the menu itself belongs to no section.
std::vector<DiscSegmentMaker::Section> DiscSegmentMaker::FindSections(ClipList& source) {
    std::vector<Section> sections;
    int32_t open = -1;
    int chapters = 0;
    bool marked = false;
    MultiTrackIterator it(source);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        const int32_t start = clip->GetStart(false).GetValue();
        // Jumps do not count as marks, so a movie whose sole disc clips are jumps still becomes
        // one section from 0 to its end.
        marked = marked || IsMenu(clip) || IsChapter(clip);
        if (IsMenu(clip)) {
            // A chapter on the same frame as the menu would give an empty section, so that one is
            // dropped.
            if (open >= 0 && open < start)
                sections.push_back({open, start});
            open = -1;
            chapters = 0;
        } else if (IsJump(clip)) {
            // Unlike a menu, the jump clip is part of the section it closes, hence its end and not
            // its start.
            if (open >= 0)
                sections.push_back({open, clip->GetEnd(false).GetValue()});
            open = -1;
            chapters = 0;
        } else if (IsChapter(clip)) {
            if (open < 0)
                open = start;
            // A section holds at most 99 chapters: the hundredth starts the next one and is its first.
            if (++chapters > kMaxChapters) {
                if (open < start)
                    sections.push_back({open, start});
                open = start;
                chapters = 1;
            }
        }
    }
    const int32_t end = source.GetDuration().GetValue();
    // A movie without chapters and menus is one section.
    if (!marked && open < 0 && end > 0 && sections.empty())
        open = 0;
    // Closes the section still running when the clips end; one opened at or beyond the duration
    // would be empty and is left out.
    if (open >= 0 && open < end)
        sections.push_back({open, end});
    return sections;
}

// Sorts each clip that overlaps the range into one of three cases: wholly inside, covering both
// ends, or crossing one end. The result reports whole clips removed, so a call that just trims or
// splits returns false.
bool DiscSegmentMaker::RemoveDiscSection(ClipList& list, int32_t start, int32_t end, int32_t track) {
    bool removed = false;
    for (auto position = list.Clips().begin(); position != list.Clips().end();) {
        Clip* clip = position->Get();
        const int32_t cs = clip->GetStart(false).GetValue(), ce = clip->GetEnd(false).GetValue();
        if (!OnTrack(clip, track) || ce <= start || cs >= end) {
            ++position;
            continue;
        }
        if (cs >= start && ce <= end) {
            TracePrintf(
                "DiscSegmentMaker::RemoveDiscSection removing orphan disc segment [%d, %d] in disc section "
                "[%d, %d]\n",
                cs, ce, start, end);
            position = list.RemoveAt(position);
            removed = true;
            continue;
        }
        // Cutting [30, 60) out of a clip over [0, 100) leaves [0, 30) and a tail over [60, 100),
        // whose mark-in lies 60 frames further into the source. The clone must be taken before the
        // clip is shortened, and the second step moves the loop past the tail.
        if (cs < start && end < ce) {
            TracePrintf(
                "DiscSegmentMaker::RemoveDiscSection splitting the disc segment [%d, %d] into disc section "
                "[%d, %d] && disc section [%d, %d]\n",
                cs, ce, cs, start, end, ce);
            RefPtr<Clip> tail(clip->Clone());
            tail->SetRawMarkIn(clip->GetMarkIn() + (end - cs));
            tail->SetPosition(end);
            tail->SetDuration(ce - end, false);
            clip->SetDuration(start - cs, false);
            position = list.InsertAfter(position, tail.Get());
            ++position;
            continue;
        }
        // One end is crossed here, so one of the two values stays as it was. For a cut of [30,
        // 60), a clip over [40, 100) becomes [60, 100) with its mark-in moved by 20, and a clip
        // over [10, 50) becomes [10, 30) with its mark-in unchanged.
        const int32_t new_start = cs < end && end < ce ? end : cs;
        const int32_t new_end = cs < start && start < ce ? start : ce;
        TracePrintf(
            "DiscSegmentMaker::RemoveDiscSection adjusting disc segment times from [%d, %d] to [%d, %d]\n",
            cs, ce, new_start, new_end);
        clip->SetRawMarkIn(clip->GetMarkIn() + (new_start - cs));
        clip->SetPosition(new_start);
        clip->SetDuration(new_end - new_start, false);
        ++position;
    }
    list.UpdateTimes();
    return removed;
}

// `gap` is the frame from which video may be unreachable, or -1 when none is pending. The movie
// supplies the menus, jumps and chapters; the cuts are made in `disc_list`, so both must use the
// same frame positions.
void DiscSegmentMaker::RemoveOrphans(ClipList& disc_list, ClipList& movie) {
    disc_list.UpdateTimes();
    RemoveDiscSection(disc_list, 0, disc_list.GetDuration().GetValue(), track::kAnyAudio);
    MenuHelper helper(&movie);
    int32_t gap = -1;
    auto cut = [&](int32_t from) {
        const int32_t to = helper.FindSectionEnd(from, 0).GetValue();
        // RemoveDiscSection leaves out its end, so the added 1 makes the cut take in frame `to` as
        // well.
        RemoveDiscSection(disc_list, from, to + 1, track::kAll);
    };
    MultiTrackIterator it(movie);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        const int32_t start = clip->GetStart(false).GetValue(), end = clip->GetEnd(false).GetValue();
        if (IsMenu(clip) || IsJump(clip)) {
            if (gap < 0) {
                gap = end;
            } else if (gap == start) {
                gap = -1;
            }
            continue;
        }
        if (gap < 0)
            continue;
        // A chapter right at the gap makes the video reachable, so nothing is cut. Another clip
        // starting on that frame leaves the gap pending, because a chapter on the same frame may
        // still come up in the walk. The cut waits for a clip that starts later.
        if (start == gap && IsChapter(clip)) {
            gap = -1;
        } else if (gap < start) {
            cut(gap);
            gap = -1;
        }
    }
    // No later clip settled the gap, so what follows the last menu or jump is cut here.
    if (gap >= 0 && gap < movie.GetDuration().GetValue())
        cut(gap);
}

// A sound clip settles the answer at once. Otherwise the earliest overlapping video clip decides,
// and one whose asset is not a compound counts as soundless.
bool DiscSegmentMaker::HasSound(ClipList& source, int32_t start, int32_t end) {
    Clip* first_video = nullptr;
    for (const RefPtr<Clip>& clip : source.Clips()) {
        const int32_t cs = clip->GetStart(false).GetValue(), ce = clip->GetEnd(false).GetValue();
        if (ce <= start || cs > end - 1)
            continue;
        if (clip->MatchesTrack(track::kAnyAudio))
            return true;
        if (clip->MatchesTrack(track::kAnyVideo) &&
            (!first_video || cs < first_video->GetStart(false).GetValue()))
            first_video = clip.Get();
    }
    auto* compound = first_video ? dynamic_cast<CompoundAsset*>(first_video->GetAsset()) : nullptr;
    return compound && compound->GetFormat().IsAudioEnabled();
}

void DiscSegmentMaker::AddSilence(ClipList& source, int32_t start, int32_t end) {
    Settings* settings = GetSettings();
    const std::string folder = settings ? settings->GetProgramsFolder() : std::string();
    RefPtr<WaveAsset> silence(new WaveAsset((std::filesystem::path(folder) / "silent.wav").string()));
    RefPtr<Clip> clip(new Clip(silence.Get(), start, track::kAudio1));
    clip->SetDuration(end - start, false);
    source.AddTail(clip.Get());
    source.UpdateTimes();
}

// Either list may be null and then adds nothing. The planned stretch under a rendered clip is cut
// out on that clip's track before the clip goes in, so the two do not overlap. Clones are
// inserted, which leaves `rendered` its own clips.
RefPtr<ClipList> DiscSegmentMaker::CreateDiscSegmentList(ClipList* plan, ClipList* rendered,
                                                         ClipList& movie) {
    RefPtr<ClipList> list(new ClipList());
    if (plan)
        list->CopyFrom(*plan, track::kAll, 0, 0);
    if (rendered) {
        for (const RefPtr<Clip>& clip : rendered->Clips()) {
            const int32_t start = clip->GetStart(false).GetValue(), end = clip->GetEnd(false).GetValue();
            RemoveDiscSection(*list, start, end, clip->GetTrack());
            list->InsertSorted(RefPtr<Clip>(clip->Clone()).Get());
        }
    }
    list->UpdateTimes();
    TracePrintf("DiscSegmentMaker::CreateDiscSegmentList _disc_segment_list\n");
    RemoveOrphans(*list, movie);
    TracePrintf("DiscSegmentMaker::CreateDiscSegmentList _disc_segment_list without orphans\n");
    return list;
}

}  // namespace fw

namespace fw {

void DiscSegmentMaker::Initialize(int kind) {
    SegmentMaker::Initialize(kind);
    std::lock_guard hold(_lock);
    if (!_combined_list || !_movie_list)
        return;
    // Every section and every menu page is rendered whole: the disc's titles are made of them.
    RefPtr<ClipList> segments(new ClipList());
    // The pieces are collected in full before the loop below, since AddSilence changes
    // _combined_list and must not do so during the walk over it.
    std::vector<Section> pieces = FindSections(*_combined_list);
    MultiTrackIterator it(*_combined_list);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (IsMenu(clip))
            pieces.push_back({clip->GetStart(false).GetValue(), clip->GetEnd(false).GetValue()});
    }
    // The menus were appended after the sections; sorting by start puts the pieces, and so the
    // segments, in movie order.
    std::sort(pieces.begin(), pieces.end(),
              [](const Section& a, const Section& b) { return a.start < b.start; });
    for (const Section& piece : pieces) {
        if (piece.end <= piece.start)
            continue;
        // The silence has to be in _combined_list before CreateCompound takes the piece from it.
        // It spans exactly this piece, so it does not make a neighbouring piece look as if it had
        // sound.
        if (_format.IsAudioEnabled() && !HasSound(*_combined_list, piece.start, piece.end))
            AddSilence(*_combined_list, piece.start, piece.end);
        segments->AddTail(
            CreateCompound(_combined_list.Get(), _format, track::kAll, piece.start, piece.end).Get());
    }
    segments->UpdateTimes();
    _segment_list = segments;
    _whole_movie = false;
    _video_duration = SumPlannedDuration(_segment_list.Get(), track::kAnyVideo).GetValue();
    _audio_duration = 0;
    if (_movie)
        _movie->SetPreserveList(9, _segment_list.Get());
}

// Returns a list even before anything is planned, then an empty one. Orphans are taken out of the
// new list, so _segment_list keeps its entries.
RefPtr<ClipList> DiscSegmentMaker::GetDiscSegmentList() {
    std::lock_guard hold(_lock);
    RefPtr<ClipList> list(new ClipList());
    if (_segment_list)
        list->CopyFrom(*_segment_list, track::kAll, 0, 0);
    list->UpdateTimes();
    if (_movie_list)
        RemoveOrphans(*list, *_movie_list);
    return list;
}

}  // namespace fw
