/*
 * Judges a drag against a movie: whether a list of clips may land on a track at a given time,
 * which warning it deserves, and which time it should snap to. CanDrop first screens the sound
 * files, then applies the rules of the target track, and a drop that passes them ends in
 * BaseCanDrop, which looks at the lock and the room left. Video tracks, and audio tracks linked to
 * one, pass through VideoCanDrop first for frame rate, aspect and clip splitting. An empty
 * optional means the drop is accepted, while a DropRefusal without text is still a refusal.
 * Snapping is a separate path that moves the caller's time in place and does not ask whether the
 * drop is allowed.
 */
#include "app/model/drop_rules.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "app/media/files/media_file.h"
#include "app/media/files/sound_kind.h"
#include "app/model/clip_inserter.h"
#include "app/model/clip_list.h"
#include "app/model/menu_helper.h"
#include "app/model/view_state.h"
#include "app/foundation/astring.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

constexpr int kStoryboardView = 1;
constexpr double kPalRate = 25.0;
// The quotient 30000/1001. NeedsDropWarning measures against it with a tolerance of 0.02, so a
// rounded 30 would not do here.
constexpr double kNtscRate = 29.97002997002997;

DropRefusal Refuse(int id) {
    AString text;
    text.LoadString(id);
    return {id, text};
}

template <class... Args>
DropRefusal RefuseFormatted(int id, Args... args) {
    AString text;
    text.FormatResource(id, args...);
    return {id, text};
}

bool IsOneOf(int type, std::initializer_list<int> types) {
    for (int t : types) {
        if (t == type) return true;
    }
    return false;
}

bool IsVideoTrack(int32_t id) {
    return id == track::kVideo1 || id == track::kVideo2;
}

// Null for an empty list. Callers let this first clip speak for the whole drag, above all on
// whether it counts as a transition.
const Clip* FirstOf(const ClipList& list) {
    return list.IsEmpty() ? nullptr : list.Clips().front().Get();
}

// Gives 0 when the clip has no media file. Both callers take a rate that is not positive as
// unknown and skip their rate test.
double RateOf(const Clip& clip) {
    MediaFile* media = clip.GetMediaFile(false);
    return media ? media->GetRate() : 0.0;
}

// Cut to two decimals the way the messages show a rate.
double ShownRate(double rate) {
    // The cast truncates, and the 0.05 lifts a rate lying a hair below its value: 24.9999 becomes
    // 2500.04 and shows as 25.00, while 23.976 becomes 2397.65 and shows as 23.97.
    return static_cast<int>(rate * 100 + 0.05) * 0.01;
}

// A clip has up to four edges, since a transition at either end gives an outer and an inner one.
// The match is exact, without tolerance, so callers must snap the time first.
bool IsEdgeOf(const Clip& clip, Timecode time) {
    return time == clip.GetStart(true) || time == clip.GetStartAfterTransition() ||
           time == clip.GetEndBeforeTransition() || time == clip.GetEnd(true);
}

}  // namespace

// Stops at the first file that fails, so one refusal names one file even when several are
// unreadable.
std::optional<DropRefusal> DropRules::UnreadSound(const ClipList& dragged) {
    for (const auto& clip : dragged.Clips()) {
        const int type = clip->GetAssetType();
        if (type != asset_type::kWave && type != asset_type::kMp3) continue;
        const std::string path = clip->GetName();
        // A file that is gone is the make's to name.
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) continue;
        // An empty reason means different things for the two types. For an MP3 it settles that the
        // file can be played; for a wave file it only means that no unread kind was recognised, so
        // the file still has to be opened below.
        std::string reason = type == asset_type::kMp3 ? UnplayableMp3Reason(path) : UnreadSoundKindReason(path);
        if (type == asset_type::kMp3 && reason.empty()) continue;
        if (reason.empty()) {
            // Opening the audio stream is the last test for a wave file. One that does not open
            // gets the general reason that it holds no sound.
            RefPtr<MediaFile> sound = MediaFile::OpenCached(path, kAudioStream, 0);
            if (sound && sound->IsOpen()) continue;
            reason = AString::LoadResourceString(ids::kSourceIsNoSound);
        }
        AString text;
        text.FormatResource(ids::kSourceCannotBeRead, path.c_str());
        // The id and the text come from different resources: the id tells callers the kind of
        // refusal, the text joins the sentence with the path and the reason found above.
        return DropRefusal{ids::kSourceSoundKindUnread, text + reason};
    }
    return std::nullopt;
}

// A negative id stands for no track and counts as unlocked, without asking the movie.
bool DropRules::IsLocked(int32_t track_id) const {
    return track_id >= 0 && _movie.IsTrackLocked(track_id);
}

bool DropRules::AcceptsAsset(int32_t track_id, const Asset* asset) const {
    return !IsLocked(track_id) && TakesType(track_id, asset);
}

// A clip without an asset passes on every track. An audio track linked to a partner answers with
// the partner's rule, an unlinked one takes every type. Disc menus are taken by the first video
// track but not by the second.
bool DropRules::TakesType(int32_t track_id, const Asset* asset) const {
    if (!asset) return true;
    const int type = asset->GetType();
    using namespace asset_type;
    switch (track_id) {
        case track::kVideo1: return IsOneOf(type, {kTransition, kScene, kGraphic, kDiscMenu});
        case track::kVideo2: return IsOneOf(type, {kTransition, kScene, kGraphic});
        case track::kAudio1:
        case track::kAudio2:
            if (TrackInfo::IsPairLinked(track_id, _movie))
                return TakesType(TrackInfo::GetPartnerTrack(track_id), asset);
            return true;
        case track::kMusic:
        case track::kSoundEffect: return IsOneOf(type, {kScene, kWave, kMidi, kCd, kSonic, kMp3});
        case track::kGraphic: return IsOneOf(type, {kTransition, kGraphic, kDiscMenu});
        case track::kMenu: return IsOneOf(type, {kDiscChapter, kDiscJump});
        default: return true;
    }
}

std::optional<DropRefusal> DropRules::CanDrop(int32_t track_id, const ClipList& dragged, Timecode time) const {
    using namespace asset_type;
    // Runs before the track rules, so an unreadable sound is reported by name even where the track
    // would have refused the drop anyway.
    if (auto refusal = UnreadSound(dragged)) return refusal;
    switch (track_id) {
        case track::kVideo1:
        case track::kVideo2: return VideoCanDrop(track_id, dragged, time);
        case track::kAudio1:
        case track::kAudio2:
            if (TrackInfo::IsPairLinked(track_id, _movie))
                return VideoCanDrop(TrackInfo::GetPartnerTrack(track_id), dragged, time);
            return BaseCanDrop(track_id, dragged, time);
        case track::kMusic:
        case track::kSoundEffect: {
            const int message = track_id == track::kMusic ? ids::kDropNotOnMusicTrack : ids::kDropNotOnSoundEffectTrack;
            bool accepted = false;
            for (const auto& clip : dragged.Clips()) {
                // A clip coming from another track is passed over rather than refused, so a mixed
                // drag is judged by its sound for this track alone. Track -1 marks a clip that has
                // no track yet and counts as meant for this one.
                if (clip->GetTrack() != track_id && clip->GetTrack() != -1) continue;
                if (!TakesType(track_id, clip->GetAsset())) return Refuse(message);
                accepted = true;
            }
            // Reached with nothing accepted when the list is empty or each clip belongs to another
            // track.
            if (!accepted) return Refuse(message);
            return BaseCanDrop(track_id, dragged, time);
        }
        case track::kGraphic: {
            bool own = false;
            for (const auto& held : dragged.Clips()) {
                const Clip& clip = *held;
                const int type = clip.GetAssetType();
                if (type == kDiscMenu && clip.GetTrack() == track::kGraphic) {
                    // A menu already on the title track may not be moved over a menu on the first
                    // video track. The range ends on the drop's last frame: time 100 and duration
                    // 50 search 100 to 149.
                    ClipQuery query;
                    query.from = time;
                    query.to = time + clip.GetDuration(false) - 1;
                    query.track_filter = track::kVideo1;
                    query.kind = kDiscMenu;
                    if (_movie.FindClip(query)) return Refuse(ids::kDropMenuOverMenu);
                }
                if (IsOneOf(type, {kDiscMenu, kTransition, kGraphic})) {
                    if (clip.GetTrack() == track::kGraphic || clip.GetTrack() == -1) own = true;
                } else {
                    // Stricter than the music track: one clip of another type refuses the whole
                    // drag, whichever track it comes from.
                    return Refuse(ids::kDropNotOnTitleTrack);
                }
            }
            // The types fit, but no clip belongs here. The optional holds an empty DropRefusal,
            // which refuses silently; returning nullopt would accept the drop.
            if (!own) return DropRefusal{};
            return BaseCanDrop(track_id, dragged, time);
        }
        case track::kMenu: {
            bool markers = false;
            for (const auto& held : dragged.Clips()) {
                const Clip& clip = *held;
                const int type = clip.GetAssetType();
                // Markers are tested whatever track they come from. Other clips refuse the drop
                // only if they are meant for this track, and at least one marker must be present.
                if (type == kDiscChapter || type == kDiscJump) {
                    if (!MenuHelper(const_cast<ClipList*>(&_movie)).CanPlaceMarker(time, type, 0)) return Refuse(ids::kDropMarkerPlace);
                    markers = true;
                } else if (clip.GetTrack() == track::kMenu || clip.GetTrack() == -1) {
                    return Refuse(ids::kDropMarkerPlace);
                }
            }
            if (!markers) return Refuse(ids::kDropMarkerPlace);
            return BaseCanDrop(track_id, dragged, time);
        }
        default: return BaseCanDrop(track_id, dragged, time);
    }
}

// Last stage for every track. It looks for the clip under the drop time, accepts empty space, and
// otherwise accepts only the positions listed step by step below; what falls through is refused
// for lack of room.
std::optional<DropRefusal> DropRules::BaseCanDrop(int32_t track_id, const ClipList& dragged, Timecode time) const {
    if (IsLocked(track_id)) return Refuse(ids::kDropTrackLocked);
    const Clip* f = FirstOf(dragged);
    if (!f) return Refuse(ids::kDropNothing);
    const bool a = f->IsTransition();
    const int32_t p = time;

    const Clip* c = nullptr;
    // Outside the storyboard, a transition covering the time goes before the clip it overlaps. The
    // end is exclusive: a transition ending exactly at the drop time no longer counts.
    if (track_id == track::kVideo1 && GetViewState().GetMovieView() != kStoryboardView) {
        const Clip* transition = _movie.FindClipAt(time, track_id, asset_type::kTransition);
        if (transition && transition->GetEnd(true) > p) c = transition;
    }
    if (!c) c = _movie.FindClipAt(time, track_id, asset_kind::kNotTransition);
    // True where clips may stand at free times with gaps between them. On the title track and on a
    // video track linked to its sound, an occupied time is accepted only at certain edges.
    bool free = true;
    if ((IsVideoTrack(track_id) && TrackInfo::IsPairLinked(track_id, _movie)) || track_id == track::kGraphic)
        free = false;
    const int mode = free ? 1 : 0;
    ClipInserter inserter;

    // A clip shown as selected counts as empty space, just like no clip at all. Only a transition
    // needs more checks then, because it depends on a neighbour.
    if (!c || c->IsShownSelected()) {
        if (!a) return std::nullopt;
        // The frame before the drop time finds the clip the transition would follow. Without one,
        // a lone transition is refused, but one dragged along with other clips may go on.
        Clip* y = _movie.FindClipAt(time - 1, track_id, asset_kind::kNotTransition, selection::kNotDrawn);
        if (!y && dragged.GetCount() == 1) return Refuse(ids::kDropTransitionAlone);
        // Fitting is tried on a clone because it changes the duration, and the dragged clip must
        // keep its own. A result of zero or less means the neighbours leave no room.
        RefPtr<Clip> fitted(f->Clone());
        inserter.FitTransition(*fitted, y, nullptr, mode);
        if (fitted->GetDuration(false) <= 0) return Refuse(ids::kDropTransitionTooShort);
        return std::nullopt;
    }
    // A transition lines up with the outer start of the clip, other clips with the point where its
    // leading transition ends.
    const int32_t cs = a ? c->GetStart(true) : c->GetStartAfterTransition();
    Clip* n = c->GetNext(true);
    Clip* v = c->GetPrevious(true);
    if (a) {
        Clip* before = v && !v->IsTransition() ? v : nullptr;
        Clip* after = c->IsTransition() ? n : const_cast<Clip*>(c);
        // With several clips dragged, the rest of the drag comes after the transition, so the
        // movie's clip must not limit its length.
        if (dragged.GetCount() > 1) after = nullptr;
        RefPtr<Clip> fitted(f->Clone());
        inserter.FitTransition(*fitted, before, after, mode);
        if (fitted->GetDuration(false) <= 0) return Refuse(ids::kDropTransitionTooShort);
        // A transition on a menu needs something other than a menu before it; at the start of the
        // track or between two menus it is refused.
        if (c->GetAssetType() == asset_type::kDiscMenu && (!v || v->GetAssetType() == asset_type::kDiscMenu))
            return Refuse(ids::kDropTransitionOnMenu);
    }
    if (!free && p == cs) return std::nullopt;
    // Counted from the first clip's start, since a dragged list need not begin at 0: a list
    // duration of 300 and a first start of 200 give 100.
    const int32_t span = const_cast<ClipList&>(dragged).GetDuration() - f->GetStart(false);
    if (a) {
        // Two more places suit a transition: flush with the end of the last clip, and exactly on
        // the start of a transition already there.
        if (!n && p == c->GetEnd(true) - span) return std::nullopt;
        if (const Clip* t = _movie.FindClipAt(time, track_id, asset_type::kTransition); t && t->GetStart(false) == p)
            return std::nullopt;
        if (p == cs) {
            // At a cut, a transition needs unused material from the clips on both sides. The test
            // applies only when both clips exist and are in sync, and a fade through black is
            // exempt.
            if (!free || IsFadeBlack(*f) || !c->IsInSync() || !v || !v->IsInSync()) return std::nullopt;
            // Refused only if neither side has material to spare: the right clip begins at its
            // asset's in position and the left one ends at its out position.
            if (c->GetStart(false) == c->GetAssetInPosition() && v->GetEnd(false) == v->GetAssetOutPosition())
                return Refuse(ids::kDropNoMaterial);
            return std::nullopt;
        }
    }
    const std::string name = c->GetAsset() ? c->GetAsset()->GetDisplayName(c) : c->GetName();
    if (!free) return RefuseFormatted(ids::kDropNoRoom, name.c_str());
    if (f->GetAssetType() == asset_type::kDiscMenu && c->GetAssetType() == asset_type::kDiscMenu) return std::nullopt;
    // Walks the clips from the drop time and accepts as soon as a gap appears inside the span. For
    // time 100 and span 50, clips at 80-120 and 130-200 leave a gap at 120 and pass; with the
    // second at 120-200 the walk reaches 200, beyond 150, and the drop is refused.
    int32_t running = p;
    const Clip* walk = _movie.FindClipAt(time, track_id);
    while (running < p + span) {
        if (!walk || walk->GetStart(false) > running) return std::nullopt;
        running = walk->GetEnd(true);
        walk = walk->GetNext(true);
    }
    return RefuseFormatted(ids::kDropNoRoom, name.c_str());
}

std::optional<DropRefusal> DropRules::VideoCanDrop(int32_t track_id, const ClipList& dragged, Timecode time) const {
    // In a drag over several tracks, only clips of the first video and audio tracks are checked
    // here; the others merely travel along. A drag from a single track is checked whole.
    const bool single_track = !dragged.SpansSeveralTracks();
    for (const auto& clip : dragged.Clips()) {
        if (clip->GetTrack() == track::kVideo1 || clip->GetTrack() == track::kAudio1 || single_track) {
            if (auto refusal = CheckClip(track_id, *clip)) {
                // CheckClip refuses an unsuitable type without text, so the general message is
                // filled in here.
                if (refusal->text.empty()) return Refuse(ids::kDropUnsuitable);
                return refusal;
            }
        }
    }
    ClipList& movie = const_cast<ClipList&>(_movie);
    // The insert test needs a list with updated times, and the caller's list is const, so a copy
    // is prepared.
    RefPtr<ClipList> copy(new ClipList);
    copy->CopyFrom(dragged, track::kAll, 0, selection::kAny);
    copy->UpdateTimes(false);
    // Such an insert must fall on a clip edge. The picture part is compared with the clip on the
    // target track, the sound part with the one on the partner track. At time 40, a clip from 0 to
    // 100 without transitions would be split, so the drop is refused. A track that is its own
    // partner has no second clip to compare.
    if (ClipInserter().IsRippleInsert(movie, copy.Get(), time, true)) {
        const Clip* c1 = _movie.FindClipAt(time, track_id);
        const int32_t partner = TrackInfo::GetPartnerTrack(track_id);
        const Clip* c2 = partner != track_id ? _movie.FindClipAt(time, partner) : nullptr;
        const bool video_clip = dragged.FindFirstClip(track::kVideo1, 0, 0) != nullptr;
        const bool audio_clip = dragged.FindFirstClip(track::kAudio1, 0, 0) != nullptr;
        if ((c1 && video_clip && !IsEdgeOf(*c1, time)) || (c2 && audio_clip && !IsEdgeOf(*c2, time)))
            return Refuse(ids::kDropSplitsClip);
    }
    return BaseCanDrop(track_id, dragged, time);
}

// Transitions pass at once. A scene is compared in frame rate first, then in aspect, so a clip
// failing both reports the rate. A movie with nothing to compare against accepts it.
std::optional<DropRefusal> DropRules::CheckClip(int32_t track_id, const Clip& clip) const {
    const int type = clip.GetAssetType();
    if (type == asset_type::kTransition) return std::nullopt;
    if (type == asset_type::kScene) {
        if (const Clip* r = _movie.FindFirstClip(track::kAnyVideo, asset_type::kScene, 0)) {
            if (auto refusal = CheckFrameRate(clip, *r)) return refusal;
        }
    } else if (type != asset_type::kGraphic && !(track_id == track::kVideo1 && type == asset_type::kDiscMenu)) {
        return DropRefusal{};
    }
    if (const Clip* reference = FindAspectReference()) return CheckAspect(clip, *reference);
    return std::nullopt;
}

std::optional<DropRefusal> DropRules::CheckFrameRate(const Clip& clip, const Clip& reference) const {
    double a = RateOf(clip), b = RateOf(reference);
    if (a <= 0 || b <= 0) return std::nullopt;
    // Rates about a factor of two apart count as related, so the lower one is doubled first: 25
    // against 50 compares as 50 and 50, and 15 against 29.97 as 30 and 29.97.
    if (a < 0.6 * b)
        a *= 2;
    else if (b < 0.6 * a)
        b *= 2;
    // The lower rate must reach nine tenths of the higher. 24 against 25 passes, as the limit is
    // 22.5; 25 against 29.97 is refused, as the limit is about 26.97.
    const bool differ = (a > b && b < 0.9 * a) || (a < b && a < 0.9 * b);
    if (!differ) return std::nullopt;
    return RefuseFormatted(ids::kDropFrameRateDiffers, ShownRate(a), ShownRate(b));
}

// Compares only wide against standard, not exact proportions. A clip without an asset on either
// side passes.
std::optional<DropRefusal> DropRules::CheckAspect(const Clip& clip, const Clip& reference) const {
    Asset* a = clip.GetAsset();
    Asset* b = reference.GetAsset();
    if (!a || !b) return std::nullopt;
    const bool wide = a->IsWidescreen();
    const bool reference_wide = b->IsWidescreen();
    if (wide == reference_wide) return std::nullopt;
    AString shape, reference_shape;
    shape.LoadString(wide ? ids::kAspectWide : ids::kAspectStandard);
    reference_shape.LoadString(reference_wide ? ids::kAspectWide : ids::kAspectStandard);
    return RefuseFormatted(ids::kDropAspectDiffers, shape.c_str(), reference_shape.c_str());
}

// The first graphic or scene in list order sets the movie's aspect. Audio clips are skipped, and
// so is a scene that matches a menu's extent or starts under one, as it belongs to the menu.
const Clip* DropRules::FindAspectReference() const {
    for (const auto& held : _movie.Clips()) {
        const Clip& clip = *held;
        if (TrackInfo::TrackMatches(track::kAnyAudio, clip.GetTrack())) continue;
        const int type = clip.GetAssetType();
        if (type == asset_type::kGraphic) return &clip;
        if (type == asset_type::kScene &&
            !_movie.FindExactClip(clip.GetStart(false), clip.GetEnd(false), track::kAll, asset_type::kDiscMenu, 0, 0) &&
            !_movie.FindClipAt(clip.GetStart(false), track::kAll, asset_type::kDiscMenu))
            return &clip;
    }
    return nullptr;
}

// Looks only at the first scene of the drag and returns one warning at most, frame rate before
// picture size. This is advice beside CanDrop, not part of its verdict.
std::optional<DropRefusal> DropRules::NeedsDropWarning(int32_t track_id, const ClipList& dragged) const {
    if (!IsVideoTrack(track_id) && track_id != track::kGraphic && track_id != track::kMenu) return std::nullopt;
    const Clip* s = dragged.FindFirstClip(track::kAll, asset_type::kScene, 0);
    if (!s) return std::nullopt;
    double rate = RateOf(*s);
    if (rate > 0) {
        // Low rates are judged at double speed, so 12.5 counts as 25. The nearer standard is then
        // chosen at 27.5, roughly midway: 24 is measured against 25 and warns, and an exact 30
        // also warns, being 0.03 away from the NTSC rate.
        if (rate < 16) rate *= 2;
        const double nominal = rate < 27.5 ? kPalRate : kNtscRate;
        if (std::fabs(rate - nominal) > 0.02) {
            DropRefusal warning = RefuseFormatted(ids::kDropFrameRateWarning, rate, 1);
            warning.notice = 1;
            return warning;
        }
    }
    MediaFile* media = s->GetMediaFile(false);
    if (!media) return std::nullopt;
    const RECT size = media->GetRect();
    int width = 0, height = 0;
    bool any = false;
    for (const auto& held : _movie.Clips()) {
        const Clip& clip = *held;
        if (!TrackInfo::TrackMatches(track::kAnyVideo, clip.GetTrack())) continue;
        // A menu's background video sets no size.
        if (_movie.FindClipAt(clip.GetStart(false), track::kGraphic, asset_type::kDiscMenu)) continue;
        MediaFile* other = clip.GetMediaFile(false);
        if (!other) continue;
        const RECT r = other->GetRect();
        // Width and height are maximised separately and may come from different clips: 1920x1080
        // and 1440x1200 together give 1920x1200. The explicit int is needed because RECT members
        // are of type long.
        width = std::max<int>(width, r.right - r.left);
        height = std::max<int>(height, r.bottom - r.top);
        any = true;
    }
    const int own_width = size.right - size.left, own_height = size.bottom - size.top;
    if (any && (own_width != width || own_height != height)) {
        DropRefusal warning = RefuseFormatted(ids::kDropFrameSizeWarning, own_width, own_height, width, height);
        warning.notice = 0;
        return warning;
    }
    return std::nullopt;
}

// Tries the start of the drag first and its end only if the start finds no edge within tolerance.
// A start already exactly on an edge therefore ends the search with false, as the time did not
// change.
bool DropRules::BaseSnapTime(int32_t track_id, Timecode& time, const ClipList& dragged, Timecode tolerance) const {
    const Clip* f = FirstOf(dragged);
    if (!f) return false;
    const int32_t length = const_cast<ClipList&>(dragged).GetDuration();
    const bool a = f->IsTransition();
    const int32_t t = time, tol = tolerance;
    ClipQuery near;
    near.from = t - tol;
    near.to = t + tol;
    near.track_filter = track_id;
    near.kind = asset_kind::kNotTransition;
    if (const Clip* q = _movie.FindClip(near); q && !q->IsShownSelected()) {
        // Near time 0 the outer start is used for ordinary clips too, so that a drop at the very
        // beginning lands before a leading transition.
        const int32_t s = (a || t < 1) ? q->GetStart(true) : q->GetStartAfterTransition();
        if (std::abs(t - s) <= tol) {
            time = s;
            return s != t;
        }
        const int32_t e = a ? q->GetEndBeforeTransition() : q->GetEnd(true);
        if (std::abs(t - e) <= tol) {
            time = e;
            return e != t;
        }
    }
    // Now the drag's end is matched. With time 50, length 47 and tolerance 5, the end at 97 meets
    // a clip starting at 100 and the time becomes 53.
    const int32_t b = t + length;
    near.from = b - tol;
    near.to = b + tol;
    const Clip* q = _movie.FindClip(near);
    if (!q || q->IsShownSelected()) return false;
    int32_t c = a ? q->GetStart(true) : q->GetStartAfterTransition();
    if (std::abs(b - c) > tol) c = q->GetEnd(true);
    if (std::abs(b - c) > tol) return false;
    // Keeps a long drag from moving before 0: length 32 dropped at 0 against a clip starting at 30
    // would give -2. The time then stays 0 and the result is false.
    const int32_t snapped = std::max(0, c - length);
    time = snapped;
    return snapped != t;
}

// Goes to the nearer edge however far away it is; the tolerance is not used. True means that an
// edge was found, even if the time was already on it.
bool DropRules::SnapToClipEdge(int32_t track_id, Timecode& time, const ClipList& dragged, Timecode tolerance) const {
    (void)tolerance;
    const Clip* f = FirstOf(dragged);
    if (!f) return false;
    const bool a = f->IsTransition();
    const int32_t length = const_cast<ClipList&>(dragged).GetDuration();
    // Order matters: a transition at the time itself, then for a dragged transition whatever its
    // length would overlap, then a transition and finally a clip on the frame before. The last
    // steps catch a time just past the end of the material.
    const Clip* q = _movie.FindClipAt(time, track_id, asset_type::kTransition, selection::kNotDrawn);
    if (!q && a) {
        ClipQuery overlap;
        overlap.from = time;
        overlap.to = time + length;
        overlap.track_filter = track_id;
        overlap.selection = selection::kNotDrawn;
        q = _movie.FindClip(overlap);
    }
    if (!q) q = _movie.FindClipAt(time - 1, track_id, asset_type::kTransition, selection::kNotDrawn);
    if (!q) q = _movie.FindClipAt(time - 1, track_id, asset_kind::kNotTransition, selection::kNotDrawn);
    if (!q) return false;
    const int32_t before = time;
    if (!a || !q->IsTransition()) {
        const int32_t start = q->GetStartAfterTransition(), end = q->GetEndBeforeTransition();
        // A tie goes to the start: in a clip from 0 to 100 without transitions, 60 snaps to 100
        // and 50 snaps to 0.
        const bool to_end = std::abs(end - before) < std::abs(before - start);
        time = to_end ? end : start;
        if (!a) return true;
        // A dragged transition moves on to the start of one already at that edge, a position
        // BaseCanDrop accepts.
        const Clip* side = to_end ? q->GetTransitionAfter() : q->GetTransitionBefore();
        if (!side) return true;
        q = side;
    }
    time = q->GetStart(true);
    return true;
}

bool DropRules::SnapTime(int32_t track_id, Timecode& time, const ClipList& dragged, Timecode tolerance) const {
    const Clip* f = FirstOf(dragged);
    if (!f) return false;
    switch (track_id) {
        case track::kVideo1:
        case track::kVideo2: {
            // Zero counts as snapped and is left alone, so a drop at the very start is not pulled
            // to a later edge.
            if (time == 0) return true;
            ClipList& movie = const_cast<ClipList&>(_movie);
            RefPtr<ClipList> copy(new ClipList);
            copy->CopyFrom(dragged, track::kAll, 0, selection::kAny);
            copy->UpdateTimes(false);
            // Clips that would not be a ripple insert use the snap with tolerance. Transitions and
            // ripple inserts must land on an edge, so they go on to the code below.
            if (!f->IsTransition() && !ClipInserter().IsRippleInsert(movie, copy.Get(), time, true))
                return BaseSnapTime(track_id, time, dragged, tolerance);
            if (f->GetAssetType() == asset_type::kDiscMenu) {
                if (const Clip* m = _movie.FindClipAt(time, track::kAll, asset_type::kDiscMenu)) {
                    // A menu dropped on the middle half of another menu snaps to its centre. For
                    // one from 200 to 300 the quarter is 25, so times 225 to 274 become 250; the
                    // outer quarters fall through to the edge snap.
                    const int32_t q = m->GetDuration(false) / 4;
                    if (time >= m->GetStart(false) + q && time < m->GetEnd(false) - q) {
                        time = m->GetStart(false) + 2 * q;
                        return true;
                    }
                }
            }
            return SnapToClipEdge(track_id, time, dragged, tolerance);
        }
        case track::kMenu:
            // Markers prefer clips on their own track. A false result leaves the time as it was,
            // so the second attempt, by the rules of the first video track, starts from the
            // original value.
            if (BaseSnapTime(track_id, time, dragged, tolerance)) return true;
            return SnapTime(track::kVideo1, time, dragged, tolerance);
        default: return BaseSnapTime(track_id, time, dragged, tolerance);
    }
}

}  // namespace fw
