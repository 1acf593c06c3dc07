/*
 * Keeps one clip of a movie: a stretch of an asset placed on a track, with its speed, envelopes,
 * effects, cached pictures and archive record. Lengths are held in source frames and turned into
 * timeline frames through the speed, so most time queries go through ScaleBySpeed and most edits
 * through SetSourceDuration. The neighbour links let a clip look at the one before and after it to
 * find transitions, overlaps and joins. Thumbnails are shared with other threads and guarded by
 * one lock and a change counter. Serialize writes only the fields whose presence bits are set, and
 * turns older layouts into effects on loading.
 */
#include "app/model/clip.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/model/assets/asset.h"
#include "app/model/audio/waveform_data.h"
#include "app/model/assets/video_asset.h"
#include "app/media/files/media_file.h"
#include "app/model/color_effect.h"
#include "app/model/effect_mapper.h"
#include "app/model/effect_registry.h"
#include "app/model/clip_inserter.h"
#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "app/model/effect_list.h"
#include "app/model/pan_list.h"
#include "app/model/scene.h"
#include "app/model/track_info.h"
#include "app/model/volume_list.h"
#include "app/foundation/astring.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/dib_scale.h"
#include "platform/archive/archive.h"
#include "resources/string_ids.h"

namespace fw {

namespace {
// SetSpeed and ApplySpeedEffect find the speed effect by this id, and both do without it when no
// such type is registered.
constexpr GUID kSpeedEffectId = MakeGuid("{5D6F8575-7939-410C-9258-9373F58590F4}");
constexpr int kAppendEffect = 999;
}  // namespace

// Serialize does not ask for the schema number; the two flag words inside the record tell which
// fields follow.
IMPLEMENT_SERIAL(Clip, RefObject, VERSIONABLE_SCHEMA | 1)

namespace {

// A new envelope for the clip's list `index`: the volume, or a balance of the surround kind.
RefPtr<PanList> NewPanList(int index, Timecode duration) {
    return new PanList(index == 0 ? pan_kind::kVolume : pan_kind::kLeftRight, duration);
}

// Slot of the volume envelope in _pan_lists. The other two slots hold the surround lists, which
// share a single presence bit and are stored together.
constexpr int kVolume = 0;

bool IsMusicType(int type) {
    return type == asset_type::kCd || type == asset_type::kMp3 || type == asset_type::kSonic ||
           type == asset_type::kMidi;
}

// Walks up the runtime class chain, so an object of a derived class matches as well. A null object
// gives false because the loop never starts.
bool IsOfClassNamed(const CObject* object, const char* name) {
    for (const CRuntimeClass* c = object ? object->GetRuntimeClass() : nullptr; c; c = c->m_pBaseClass) {
        if (std::string_view(c->m_lpszClassName) == name) return true;
    }
    return false;
}

// The track rule of the neighbour links: a clip on track -1 sees every neighbour, any other
// only those on its own track or inside it as a filter.
bool SeesTrack(int32_t own, int32_t other) {
    return own == track::kAll || other == own || TrackInfo::TrackMatches(own, other);
}

}  // namespace

// One lock serves the thumbnails of all clips. The mutex is not recursive, so code that holds it
// must not call GetThumbnail, SetThumbnail or Update.
std::mutex& Clip::ThumbnailLock() {
    static std::mutex lock;
    return lock;
}

Clip::Clip() = default;

// The new clip covers the whole asset, starting at its in point. Without an asset both values keep
// their member defaults.
Clip::Clip(Asset* asset, Timecode position, int32_t track) : _asset(asset), _position(position), _track(track) {
    if (asset) {
        _source_duration = asset->GetDuration();
        _mark_in = asset->GetInPoint();
    }
}

// The copy shares the asset and the waveform with the original, while envelopes and effects are
// cloned below so that editing one clip leaves the other alone. The neighbour links are not taken
// over, as the copy has no place in a list yet.
Clip::Clip(const Clip& other)
    : RefObject(other),
      _asset(other._asset),
      _position(other._position),
      _source_duration(other._source_duration),
      _mark_in(other._mark_in),
      _track(other._track),
      _flags(other._flags),
      _flags2(other._flags2),
      _thumbnail_offset(other._thumbnail_offset),
      _comment(other._comment),
      _legacy1(other._legacy1),
      _legacy2(other._legacy2),
      _speed(other._speed),
      _preroll(other._preroll),
      _postroll(other._postroll),
      _link_id(other._link_id),
      _range_cut_start(other._range_cut_start),
      _range_cut_end(other._range_cut_end),
      _sequence_index(other._sequence_index),
      _source_index(other._source_index),
      _waveform(other._waveform),
      _partner(other._partner),
      _start_ref(other._start_ref),
      _duration_ref(other._duration_ref),
      _media_start_ref(other._media_start_ref),
      _limited_audio(other._limited_audio),
      _limited_video(other._limited_video),
      _media_offset(other._media_offset),
      _extra1(other._extra1),
      _extra2(other._extra2),
      _attachment(other._attachment) {
    // Read through the locking getter because another thread may replace the other clip's picture
    // at this moment. The new clip itself needs no lock yet, since nobody else can reach it.
    _thumbnail = other.GetThumbnail();
    for (int i = 0; i < kPanLists; ++i) {
        if (other._pan_lists[i]) _pan_lists[i] = other._pan_lists[i]->Clone();
    }
    if (other._effects) _effects = other._effects->Clone();
    // A music asset whose song has not been chosen yet is the clip's own.
    if (_asset && IsMusicType(_asset->GetType()) && _asset->GetFile(0).empty())
        _asset = static_cast<Asset*>(_asset->Clone());
}

Clip::~Clip() = default;

Clip* Clip::Clone() const {
    return new Clip(*this);
}

// ---- Members -----------------------------------------------------------------------------------

void Clip::SetAsset(Asset* asset) {
    _asset = asset;
}

int Clip::GetAssetType() const {
    return _asset ? _asset->GetType() : asset_type::kAsset;
}

void Clip::SetTrack(int32_t track) {
    // Must run before the assignment, which would make the two tracks equal. Only a graphic loses
    // its picture on a change of track.
    if (track != _track && GetAssetType() == asset_type::kGraphic) SetThumbnail(nullptr);
    _track = track;
}

void Clip::SetThumbnailOffset(Timecode offset) {
    if (offset == _thumbnail_offset) return;
    _thumbnail_offset = offset;
    Update();
}

void Clip::SetSpeed(float speed, bool apply_effect) {
    // A request for zero counts as normal speed here, as it does in ScaleBySpeed: SetSpeed(0) on a
    // clip at 1.0 changes nothing.
    if ((speed == 0.0f ? 1.0f : speed) == _speed) return;
    _speed = speed;
    _flags2 = speed != 1.0f ? (_flags2 | kSpeedChanged) : (_flags2 & ~kSpeedChanged);
    if (apply_effect) {
        // Mirrors the speed into the effect list, reusing an existing use of the effect and
        // writing parameter 0 of its first key frame. ApplySpeedEffect goes the other way, from
        // effect to clip, and passes false when it calls this method so that the effect is not
        // written again.
        EffectList* list = GetEffectList(true);
        if (EffectType* type = FindEffectType(kSpeedEffectId)) {
            RefPtr<EffectUse> use = list->Find(type);
            if (!use) use = list->Add(type, kAppendEffect);
            COleVariant value;
            value.vt = VT_R4;
            value.fltVal = speed;
            if (use) list->SetValue(*use, use->GetFirstKeyFrame(), 0, value, nullptr);
        }
    }
}

void Clip::ApplySpeedEffect(const EffectType* type) {
    // Callers may pass whichever effect type has changed; types other than the speed effect are
    // ignored.
    if (type == nullptr || type != FindEffectType(kSpeedEffectId)) return;
    EffectUse* use = _effects ? _effects->Find(type) : nullptr;
    EffectParam* param = use != nullptr && use->GetFirstKeyFrame() != nullptr && use->GetFirstKeyFrame()->GetCount() > 0
                             ? use->GetParamAt(0)
                             : nullptr;
    // Normal speed stands when the use is missing, has no key frame, is switched off or holds an
    // unusable value. Removing or disabling the effect therefore brings the clip back to 1.0.
    float speed = 1.0f;
    COleVariant kept;
    if (param != nullptr) {
        kept = COleVariant(*param->GetVariant());
        if (use->IsEnabled()) {
            COleVariant value(kept);
            // The parameter may hold another variant type. If the conversion fails the type is not
            // VT_R4 and the speed stays 1.0; the test for a value above zero also turns away
            // negative numbers and NaN.
            VariantChangeType(&value, &value, 0, VT_R4);
            if (value.vt == VT_R4 && value.fltVal > 0) speed = value.fltVal;
        }
    }
    ClipList* movie = Movie::GetCurrentClipList();
    if (speed != GetSpeed()) {
        // The inserter re-times the selected scenes: only this clip is selected meanwhile.
        std::vector<Clip*> selected;
        if (movie != nullptr) {
            for (auto& clip : movie->Clips())
                if (clip->IsSelected() && clip.Get() != this) {
                    selected.push_back(clip.Get());
                    clip->SetSelected(false);
                }
            // The clip's own selection is saved too, since it has to be selected for the inserter
            // even when the user had not selected it.
            const bool was_selected = IsSelected();
            SetSelected(true);
            ClipInserter().SetSpeed(*movie, speed, nullptr);
            SetSelected(was_selected);
            for (Clip* clip : selected) clip->SetSelected(true);
        } else {
            // Without a current movie there are no other scenes to move, so only the speed itself
            // is set.
            SetSpeed(speed, false);
        }
    }
    // A use that is off keeps its speed for when it is on again.
    if (param != nullptr && use->IsEnabled() == false) param->SetValue(kept);
}

PanList* Clip::GetPanList(int index) const {
    // An index outside the slots gives null, the same answer as an empty slot, so callers need
    // only one test.
    return index >= 0 && index < kPanLists ? _pan_lists[index].Get() : nullptr;
}

void Clip::SetPanList(PanList* list, int index) {
    if (index >= 0 && index < kPanLists) _pan_lists[index] = list;
}

EffectList* Clip::GetEffectList(bool create) {
    // With create set the result is never null. Without it a clip that has had no effects gives
    // null, and a list created here may stay empty, which EffectsMatch treats as no list.
    if (!_effects && create) _effects = new EffectList;
    return _effects.Get();
}

void Clip::SetEffectList(EffectList* list) {
    _effects = list;
}

void Clip::SetExtraObject(RefObject* object, bool second) {
    (second ? _extra2 : _extra1) = object;
}

void Clip::SetAttachment(Clip* clip) {
    _attachment = clip;
    // Keeps the presence bit in step at once. RecomputePresence would set it on storing, but a
    // placeholder clip skips that step.
    SetFlag(kHasAttachment, clip != nullptr);
}

// ---- Filters -----------------------------------------------------------------------------------

bool Clip::MatchesTrack(int32_t filter) const {
    // A filter of zero or more names exactly one track, so 3 accepts only track 3. Negative
    // filters stand for groups and are left to TrackMatches, apart from kAll, which accepts
    // everything.
    if (filter >= 0) return _track == filter;
    return filter == track::kAll || TrackInfo::TrackMatches(filter, _track);
}

bool Clip::MatchesKind(int kind) const {
    const int type = GetAssetType();
    switch (kind) {
        case asset_kind::kAnyKind: return true;
        case asset_kind::kNotTransition: return type != asset_type::kTransition;
        case asset_kind::kQfxTransition: return IsOfClassNamed(_asset.Get(), "QfxTransition");
        case asset_kind::kDiscItem:
            return type == asset_type::kDiscMenu || type == asset_type::kDiscChapter ||
                   type == asset_type::kDiscJump;
        // The asset test matters because a clip without an asset reports kAsset as its type and
        // would otherwise match that kind.
        default: return _asset && type == kind;
    }
}

bool Clip::MatchesSelection(int filter) const {
    switch (filter) {
        case selection::kAny: return true;
        case selection::kUnselected: return !IsSelected();
        case selection::kSelected:
        // The neighbours named by this filter are not looked at here; for a single clip it means
        // the same as kSelected.
        case selection::kSelectedCutNeighbours: return IsSelected();
        case selection::kDrawn: return IsShownSelected();
        case selection::kNotDrawn: return !IsShownSelected();
        case selection::kSelectedOrDrawn: return IsSelected() || IsShownSelected();
        default: return false;
    }
}

bool Clip::IsOnExtraAudioTrack() const {
    return TrackInfo::TrackMatches(track::kAnyAudio, _track) && _track != track::kAudio1;
}

// ---- Speed and times ---------------------------------------------------------------------------

namespace {

// A scaled amount as a frame count; one beyond the count's range stays at its end.
int32_t ToFrames(long double value) {
    // Clamps before the cast because converting a floating value outside the integer's range is
    // undefined. The cast drops the fraction, so callers add a half first to round.
    return static_cast<int32_t>(std::clamp<long double>(value, std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max()));
}

}  // namespace

int32_t Clip::ScaleBySpeed(int32_t value) const {
    // A speed of zero is treated as normal speed, which also keeps the division below from
    // dividing by zero.
    if (_speed == 1.0f || _speed == 0.0f) return value;
    long double scaled = static_cast<long double>(value) / _speed;
    // A non-zero amount never vanishes.
    if (value != 0 && scaled < 1) scaled = 1;
    // 100 source frames at speed 3 give 33.3, and with the half added 33. 3 frames at speed 8 give
    // 0.375, which is raised to 1 before rounding and stays 1.
    return ToFrames(scaled + 0.5L);
}

int32_t Clip::UnscaleBySpeed(int32_t value) const {
    if (_speed == 1.0f || _speed == 0.0f) return value;
    // Undoes ScaleBySpeed only up to rounding: 100 source frames at speed 3 last 33 timeline
    // frames, and 33 leads back to 99. There is no minimum of one here, so 1 frame at speed 0.25
    // becomes 0.
    return ToFrames(static_cast<long double>(value) * _speed + 0.5L);
}

Timecode Clip::GetStart(bool effective) const {
    if (effective && IsLeadIn()) {
        // A lead-in that reaches the following clip effectively begins where that clip begins.
        // With no touching neighbour the stored position holds.
        if (const Clip* next = GetNext(true)) return next->_position;
    }
    return _position;
}

Timecode Clip::GetDuration(bool effective) const {
    const int32_t plain = ScaleBySpeed(_source_duration);
    if (effective && IsLeadIn()) {
        // The part before the next clip is taken off. A lead-in at 100 lasting 30 with the next
        // clip at 110 has the effective start 110 and duration 20, so its end stays at 130.
        if (const Clip* next = GetNext(true)) return plain - (next->_position - _position);
    } else if (effective && IsLeadOut()) {
        // A lead-out counts only up to the end of the previous clip: at 100, lasting 30, with the
        // previous end at 120, it gives 20. The plain end is asked for so that two neighbours
        // cannot query each other without end.
        if (const Clip* previous = GetPrevious(true))
            return plain - (_position + plain - previous->GetEnd(false));
    }
    return plain;
}

Timecode Clip::GetEnd(bool effective) const {
    // Wraps as the 32-bit frame counts do, also for the values a damaged file gives.
    return Timecode(int32_t(uint32_t(int32_t(GetStart(effective))) + uint32_t(int32_t(GetDuration(effective)))));
}

void Clip::SetSourceDuration(Timecode duration, bool at_start) {
    // Envelopes and effect eases are fitted to the new length together with the duration. Setting
    // _source_duration alone would leave them at the old length; at_start tells them which end of
    // the clip is moving.
    for (auto& list : _pan_lists) {
        if (list) list->SetDuration(duration, at_start);
    }
    if (_effects) _effects->FitEaseToDuration(duration, at_start);
    _source_duration = duration;
}

void Clip::SetDuration(Timecode duration, bool at_start) {
    // Takes timeline frames, while SetSourceDuration takes source frames: at speed 2 a duration of
    // 50 becomes 100 source frames.
    SetSourceDuration(UnscaleBySpeed(duration), at_start);
}

void Clip::SetDurationExactSpeed(Timecode duration, bool at_start) {
    // Rounding to whole source frames can miss the wanted length, so the speed is bent to fit. At
    // speed 0.3 a duration of 5 needs 2 source frames, which would play for 7; with the speed
    // changed to 2 / 5 = 0.4 they play for 5.
    SetDuration(duration, at_start);
    // A zero duration keeps the old speed, as the quotient would have no meaning.
    if (duration != 0) {
        _speed = static_cast<float>(static_cast<double>(_source_duration) / duration);
        _flags2 = _speed != 1.0f ? (_flags2 | kSpeedChanged) : (_flags2 & ~kSpeedChanged);
    }
}

void Clip::SetEnd(Timecode end) {
    SetDuration(end - _position, false);
}

void Clip::MoveStart(Timecode start) {
    // Worked out before the position changes, so that the end stays in place: a clip at 100
    // lasting 50 and moved to 120 keeps 100 + 50 - 120 = 30 frames. The mark-in is not touched;
    // MoveMarkIn does that.
    const Timecode duration = GetDuration(false) + _position - start;
    _position = start;
    SetDuration(duration, true);
}

void Clip::ShiftPanLists(Timecode start) {
    for (auto& list : _pan_lists) {
        // The shift is measured from the current position, so this has to be called before
        // MoveStart. Afterwards the difference would be zero.
        if (list) list->MoveStart(start - _position);
    }
}

void Clip::SetMarkIn(Timecode mark_in) {
    if (mark_in == _mark_in) return;
    // An asset without a timeline of its own has nothing to start later in, so its mark-in is kept
    // at zero. The thumbnail offset is dropped with the old mark-in and the picture is made anew.
    _mark_in = (_asset && _asset->HasSourceTimeline()) ? mark_in : Timecode(0);
    _thumbnail_offset = 0;
    Update();
}

void Clip::MoveMarkIn(Timecode delta) {
    // The delta is in timeline frames: at speed 2 a move of 10 skips 20 source frames. A slow clip
    // can round a small move to zero, and then the cached picture is kept.
    const int32_t source = UnscaleBySpeed(delta);
    if (source == 0) return;
    _mark_in = (_asset && _asset->HasSourceTimeline()) ? Timecode(_mark_in + source) : Timecode(0);
    _thumbnail_offset = 0;
    Update();
}

Timecode Clip::GetAssetInPosition() const {
    if (!_asset || !_asset->HasSourceTimeline()) return 0;
    // The place where the asset's first usable frame would lie if the clip were opened fully to
    // the left. At position 200 with mark-in 30, in point 10 and speed 2, 20 source frames take 10
    // on the timeline, giving 190.
    return _position - ScaleBySpeed(_mark_in - _asset->GetInPoint());
}

Timecode Clip::GetAssetOutPosition() const {
    // The mirror of GetAssetInPosition. At position 200 with mark-in 30, in point 10, asset length
    // 100 and speed 1, 80 frames remain and the clip can reach 280. Assets of zero length and
    // kSonic music have no such limit and get the far-off time below.
    if (_asset && _asset->GetDuration() != 0 && GetAssetType() != asset_type::kSonic)
        return _position + ScaleBySpeed(_asset->GetInPoint() + _asset->GetDuration() - _mark_in);
    return Timecode(99, 0, 0, 0);
}

Timecode Clip::GetMinimumEnd() const {
    return _position + (GetAssetType() == asset_type::kSonic ? Timecode(3, 0) : Timecode(1));
}

Timecode Clip::GetMaximumStart() const {
    // The same margin as in GetMinimumEnd, seen from the other end; the two must change together,
    // or trimming at the start and at the end would allow different shortest clips.
    const Timecode margin = GetAssetType() == asset_type::kSonic ? Timecode(3, 0) : Timecode(1);
    return _position + GetDuration(false) - margin;
}

Timecode Clip::GetStartAfterTransition() const {
    Timecode start = GetStart(true);
    if (const Clip* transition = GetTransitionBefore())
        start = std::max<int32_t>(start, transition->GetStart(true) + transition->GetDuration(true));
    return start;
}

Timecode Clip::GetEndBeforeTransition() const {
    const Timecode end = GetStart(true) + GetDuration(true);
    if (const Clip* transition = GetTransitionAfter()) {
        // Only a transition that begins within the clip's effective range shortens it; otherwise
        // the plain end is returned.
        if (transition->GetStart(true) <= end) return transition->GetStart(true);
    }
    return end;
}

Timecode Clip::GetFileMarkIn(bool raw) const {
    // A scene of a captured tape counts from the tape counter of the file's first frame, with the
    // frames that the capture dropped.
    if (raw) return _mark_in;
    Scene* scene = GetScene();
    SourceTape* tape = scene ? scene->GetSourceTape() : nullptr;
    if (tape == nullptr) return _mark_in;
    return tape->ToTapeCounter(_mark_in + tape->GetStart(), true);
}

Scene* Clip::GetScene() const {
    // Gives null both for a missing asset and for one that is not a scene.
    return dynamic_cast<Scene*>(_asset.Get());
}

// ---- Neighbours --------------------------------------------------------------------------------

Clip* Clip::GetNext(bool touching) const {
    Clip* next = _next;
    if (!next || !SeesTrack(_track, next->_track)) return nullptr;
    // The end is the first frame after the clip, so a neighbour that starts exactly there touches:
    // for a clip from 100 to 130, one at 130 counts and one at 131 does not. The plain end keeps
    // this from calling back into the effective times.
    if (touching && next->_position > GetEnd(false)) return nullptr;
    return next;
}

Clip* Clip::GetPrevious(bool touching) const {
    Clip* previous = _previous;
    if (!previous || !SeesTrack(_track, previous->_track)) return nullptr;
    if (touching && previous->GetEnd(false) < _position) return nullptr;
    return previous;
}

Clip* Clip::GetTransitionBefore() const {
    // A transition reports no transitions beside itself, so callers can ask any clip without
    // testing its kind first.
    if (IsTransition()) return nullptr;
    Clip* previous = GetPrevious(false);
    return previous && previous->IsTransition() && previous->GetEnd(false) >= _position ? previous : nullptr;
}

Clip* Clip::GetTransitionAfter() const {
    if (IsTransition()) return nullptr;
    Clip* next = GetNext(true);
    return next && next->IsTransition() ? next : nullptr;
}

bool Clip::MatchesPartner(const Clip& other) const {
    const int32_t partner = TrackInfo::GetPartnerTrack(_track);
    // A partner track equal to the clip's own track means that there is none. Position, length,
    // mark-in and file must all agree, so trimming just one half of a pair ends the match.
    return partner != _track && partner == other._track && _position == other._position &&
           GetDuration(false) == other.GetDuration(false) && _mark_in == other._mark_in &&
           GetName() == other.GetName();
}

bool Clip::MatchesSync(const Clip& other) const {
    const int32_t partner = TrackInfo::GetPartnerTrack(_track);
    return partner != _track && partner == other._track &&
           _position - _mark_in == other._position - other._mark_in && GetName() == other.GetName();
}

namespace {

bool EffectsMatch(const EffectList* a, const EffectList* b) {
    // A missing list and an empty one mean the same, since GetEffectList can create a list that
    // never gets an effect. IsEqual is reached only with two filled lists.
    const bool a_empty = !a || a->GetCount() == 0;
    const bool b_empty = !b || b->GetCount() == 0;
    if (a_empty || b_empty) return a_empty && b_empty;
    return a->IsEqual(*b);
}

}  // namespace

bool Clip::CanJoin(const Clip& other) const {
    // The other clip must continue this one both on the timeline and in the source. At speed 1, a
    // clip at 100 with mark-in 10 and 50 frames can take one at 150 with mark-in 60.
    return SeesTrack(_track, other._track) && GetName() == other.GetName() &&
           other._position == _position + GetDuration(false) && !IsMusicType(GetAssetType()) &&
           other._mark_in == _mark_in + _source_duration && EffectsMatch(_effects.Get(), other._effects.Get()) &&
           _speed == other._speed;
}

void Clip::Join(const Clip& other) {
    // Does not test whether the clips fit; callers ask CanJoin first. The other clip is left
    // unchanged, so removing it is up to the caller.
    for (int i = 0; i < kPanLists; ++i) {
        if (!other._pan_lists[i]) continue;
        if (!_pan_lists[i]) {
            // A list that only the other clip has needs a counterpart here, made with this clip's
            // present length, before anything can be appended.
            _pan_lists[i] = new PanList(i == kVolume ? pan_kind::kVolume : pan_kind::kLeftRight, GetDuration(false));
        }
        // Appended while this clip still has its old length; SetDuration below then fits the
        // envelopes to the joined length.
        _pan_lists[i]->Append(*other._pan_lists[i]);
    }
    const Timecode added = other.GetDuration(false);
    SetDuration(GetDuration(false) + added, false);
    if (_asset && other._asset && _asset.Get() != other._asset.Get()) {
        // Two asset objects can share a path without being the same object. The longer asset is
        // made as a clone because other clips may still use the original, whose length must not
        // change.
        RefPtr<Asset> longer = static_cast<Asset*>(_asset->Clone());
        longer->SetDuration(longer->GetDuration() + added);
        _asset = longer;
    }
}

int Clip::Compare(const Clip& other) const {
    if (_track != other._track) return _track < other._track ? -1 : 1;
    if (_position != other._position) return _position < other._position ? -1 : 1;
    auto rank = [](const Clip& clip) {
        const int type = clip.GetAssetType();
        // At the same place a transition sorts before a disc jump and both before other clips, so
        // in a sorted list a transition precedes the clip it leads into. Zero means equal rank in
        // the order, not equal content; Equals tests that.
        return type == asset_type::kTransition ? 0 : type == asset_type::kDiscJump ? 1 : 2;
    };
    const int a = rank(*this), b = rank(other);
    return a == b ? 0 : (a < b ? -1 : 1);
}

bool Clip::Equals(const Clip& other) const {
    // Plain values are compared first, before the costlier asset, envelopes and effects. The
    // comment, the cached picture and the pre-roll and post-roll are not part of the comparison.
    if (_track != other._track || _position != other._position || _source_duration != other._source_duration ||
        _mark_in != other._mark_in || _speed != other._speed || _link_id != other._link_id ||
        IsReversed() != other.IsReversed() || _thumbnail_offset != other._thumbnail_offset ||
        _range_cut_start != other._range_cut_start || _range_cut_end != other._range_cut_end ||
        GetAssetType() != other.GetAssetType())
        return false;
    if ((_asset == nullptr) != (other._asset == nullptr)) return false;
    if (_asset && !_asset->IsEqual(other._asset.Get())) return false;
    for (int i = 0; i < kPanLists; ++i) {
        const PanList* a = _pan_lists[i].Get();
        const PanList* b = other._pan_lists[i].Get();
        // Unlike effects, a missing envelope and an existing one count as different, even if the
        // existing one has no keys.
        if ((a == nullptr) != (b == nullptr)) return false;
        if (a && !(*a == *b)) return false;
    }
    return EffectsMatch(_effects.Get(), other._effects.Get());
}

// ---- Reference times ---------------------------------------------------------------------------

void Clip::UpdateRefTimes() {
    // Fills the values that GetLimitedDurationRefTime works from, so it must run again after a
    // change to position, length, speed or mark-in.
    _start_ref = _position.ToReferenceTime();
    _duration_ref = Timecode(GetDuration(false)).ToReferenceTime();
    // Counted from the prepared start of the asset, because the mark-in refers to the source as a
    // whole.
    _media_offset = _mark_in - (_asset ? int32_t(_asset->GetPreparedStart()) : 0);
    _media_start_ref = _media_offset.ToReferenceTime();
    // Zero marks a limited duration as not yet worked out, so this discards the results for the
    // old times.
    _limited_audio = 0;
    _limited_video = 0;
}

int64_t Clip::GetLimitedDurationRefTime(int kind) {
    // Kind 1 asks for the audio and kind 0 for the video; other kinds are not limited by a media
    // file.
    if (kind != 0 && kind != 1) return _duration_ref;
    int64_t& cache = kind == 1 ? _limited_audio : _limited_video;
    if (cache != 0) return cache;
    int64_t result = _duration_ref;
    if (MediaFile* media = GetMediaFile(kind == 1)) {
        const double rate = media->GetRate();
        const unsigned samples = media->GetLength();
        const long double speed = _speed == 0.0f ? 1.0L : _speed;
        // A file without samples or without a usable rate can play nothing. A clip with no media
        // file at all does not come here and keeps its full duration.
        if (samples == 0 || rate <= 0) {
            result = 0;
        } else {
            if (kind == 0) {
                // The media's first sample may lie after its start; the clip starts that much later.
                if (const int first = media->GetStartSample(); first > 0)
                    _media_start_ref += static_cast<int64_t>(first * 10000000.0L / rate);
            }
            // In units of 100 nanoseconds: 250 samples at 25 per second are 10 seconds, or
            // 100,000,000.
            const int64_t length = static_cast<int64_t>(samples * 10000000.0L / rate);
            // The media is consumed at the clip's speed. With 10 seconds of media, a start at 4
            // and a clip of 5 seconds at speed 2, the clip would need to reach 14, so it is cut to
            // (10 - 4) / 2 = 3 seconds.
            if (_media_start_ref + speed * _duration_ref > length)
                result = static_cast<int64_t>((length - _media_start_ref) / speed);
        }
    }
    cache = result;
    return result;
}

// ---- Caches and media --------------------------------------------------------------------------

RefPtr<Dib> Clip::GetThumbnail() const {
    std::lock_guard lock(ThumbnailLock());
    return _thumbnail;
}

void Clip::SetThumbnail(Dib* picture) {
    // Holds the old picture beyond the inner block, so that its last reference, and perhaps its
    // memory, goes only after the lock is released.
    RefPtr<Dib> old;
    {
        std::lock_guard lock(ThumbnailLock());
        old = _thumbnail;
        _thumbnail = picture;
    }
}

bool Clip::HasThumbnail(const RECT* rect) const {
    const RefPtr<Dib> thumbnail = GetThumbnail();
    if (!thumbnail || !thumbnail->IsValid()) return false;
    // Only the width is compared; a wider picture also serves a narrower rectangle.
    return !rect || thumbnail->Width() >= rect->right - rect->left;
}

void Clip::EnsureThumbnail(const RECT& rect, bool in_movie) {
    if (HasThumbnail(&rect)) return;
    // Read before the asset is looked at. If Update runs while the picture is being made, the
    // counter no longer agrees and KeepThumbnail refuses the outdated picture.
    const uint32_t changes = ThumbnailChanges();
    RefPtr<Dib> picture = new Dib;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (!picture->Create(std::max(width, 1), std::max(height, 1), 32)) return;
    const RefPtr<Asset> asset = AssetForThumbnail(in_movie);
    // A picture that cannot be made is filled with zeros and still kept, so the next call finds a
    // thumbnail and does not try again.
    if (width <= 0 || height <= 0 || !asset || !asset->CreatePicon(picture.Get(), this)) picture->Set(0);
    KeepThumbnail(picture.Get(), changes);
}

uint32_t Clip::ThumbnailChanges() const {
    std::lock_guard lock(ThumbnailLock());
    return _thumbnail_changes;
}

bool Clip::KeepThumbnail(Dib* picture, uint32_t changes) {
    RefPtr<Dib> old;
    std::lock_guard lock(ThumbnailLock());
    // Compared under the same lock as the store, so no Update can slip in between the two.
    if (changes != _thumbnail_changes) return false;
    old = _thumbnail;
    _thumbnail = picture;
    return true;
}

RefPtr<Asset> Clip::AssetForThumbnail(bool in_movie) const {
    if (!in_movie) return _asset;
    // Held just while the pointer is copied. The returned reference keeps the asset alive after
    // the lock is gone, even if the clip gets another one.
    MovieLock movie;
    return _asset;
}

bool Clip::DrawThumbnail(Dib& target, bool create) {
    // The cached picture is used only when it is at least as large as the target both ways, so it
    // is scaled down and not up.
    if (const RefPtr<Dib> thumbnail = GetThumbnail();
        thumbnail && thumbnail->IsValid() && thumbnail->Width() >= target.Width() && thumbnail->Height() >= target.Height()) {
        if (thumbnail->Width() == target.Width() && thumbnail->Height() == target.Height())
            target.Copy(thumbnail.Get());
        else
            DibScale(&target, thumbnail.Get(), 0);
        return true;
    }
    // The asset may change while its picture is made on a renderer's thread.
    const uint32_t changes = ThumbnailChanges();
    RefPtr<Dib> picture = new Dib;
    if (!picture->Create(target.Width(), target.Height(), 32)) return true;
    bool drawn = false;
    const RefPtr<Asset> asset = AssetForThumbnail();
    // A graphic is rendered at the target's size when the caller allows it; if that fails, or for
    // other assets, CreatePicon has its turn, and after it a blank picture.
    if (create && asset && asset->GetType() == asset_type::kGraphic) {
        RefPtr<Dib> rendered = asset->Render(target.Width(), target.Height(), 32, 0.0, false);
        if (rendered && rendered->IsValid()) drawn = picture->Copy(rendered.Get());
    }
    if (!drawn) drawn = asset && asset->CreatePicon(picture.Get(), this);
    if (!drawn) picture->Set(0);
    target.Copy(picture.Get());
    // The target has been drawn in either case. False tells the caller that the clip changed
    // meanwhile, so that what it shows may be out of date.
    return KeepThumbnail(picture.Get(), changes);
}

WaveformData* Clip::GetWaveformData() {
    // Clips on other tracks get null, and no waveform object is made for them. On audio tracks it
    // is created at the first request.
    if (!TrackInfo::TrackMatches(track::kAnyAudio, _track)) return nullptr;
    if (!_waveform) _waveform = new WaveformData();
    return _waveform.Get();
}

void Clip::SetWaveformData(WaveformData* data) {
    _waveform = data;
}

MediaFile* Clip::GetMediaFile(bool audio) const {
    if (!_asset) return nullptr;
    return audio ? _asset->GetAudioMediaFile() : _asset->GetVideoMediaFile();
}

void Clip::Update() {
    if (_asset) _asset->Invalidate();
    // Declared before the lock, and so destroyed after it: the old picture is released once the
    // lock is free.
    RefPtr<Dib> old;
    std::lock_guard lock(ThumbnailLock());
    // Raised even when there is no picture to drop, because one may be in the making on another
    // thread.
    ++_thumbnail_changes;
    old = std::move(_thumbnail);
}

void Clip::SetWorkingFile(const std::string& name) {
    if (_asset) _asset->SetWorkingFile(name);
    Update();
    // The waveform was taken from the former file, and Update drops only the picture.
    _waveform = nullptr;
}

void Clip::CreatePanLists() {
    // Replaces existing lists, so keys set earlier are lost. The lists run over source frames,
    // like _source_duration.
    for (int i = 0; i < kPanLists; ++i) _pan_lists[i] = NewPanList(i, _source_duration);
}

void Clip::CreateDefaultPanKeys() {
    CreatePanLists();
    for (int i = 0; i < kPanLists; ++i) {
        PanList& list = *_pan_lists[i];
        // One key at time zero gives an envelope its default value from the beginning.
        list.AddSetting(PanSetting(PanSetting::GetDefaultValue(list.GetKind()), 0));
    }
}

void Clip::CopyPanListsFrom(const Clip& other) {
    for (int i = 0; i < kPanLists; ++i) {
        // A list missing in the other clip becomes a fresh one of this clip's length, so
        // afterwards this clip has all its lists.
        _pan_lists[i] = other._pan_lists[i] ? RefPtr<PanList>(other._pan_lists[i]->Clone()) : NewPanList(i, _source_duration);
    }
}

// ---- Texts -------------------------------------------------------------------------------------

std::string Clip::GetName() const {
    // The asset's path serves as the clip's identity in MatchesPartner, MatchesSync and CanJoin.
    // Two clips without assets therefore have the same empty name.
    return _asset ? _asset->GetPath() : std::string();
}

std::string Clip::GetMediaFileName() const {
    if (_asset) {
        if (std::string file = _asset->GetFile(0); !file.empty()) return file;
    }
    return GetName();
}

std::string Clip::GetDisplayComment() const {
    // A comment typed for the clip wins over the asset's display name.
    if (!_comment.empty() || !_asset) return _comment;
    return _asset->GetDisplayName(this);
}

std::string Clip::GetDescription() const {
    const std::string kind = _asset ? _asset->GetKindText(this) : std::string();
    const std::string comment = GetDisplayComment();
    return comment.empty() ? kind : kind + ": '" + comment + "'";
}

std::string Clip::GetToolTip() const {
    AString tip;
    tip.FormatResource(ids::kClipToolTip, GetDisplayComment().c_str(), Timecode(GetDuration(false)).FormatShort().c_str());
    return tip;
}

// ---- Archive form ------------------------------------------------------------------------------

void Clip::RecomputePresence() {
    // Derives the bits from the fields so that the record holds just what differs from the
    // loader's fallbacks. Length and mark-in need the second test: a length of 0 with an asset of
    // 100 frames must be stored, or loading would take the 100.
    auto set = [this](uint32_t bit, bool on) { SetFlag(bit, on); };
    set(kHasPosition, _position != 0);
    set(kHasSourceDuration, _source_duration != 0 || (_asset && _source_duration != _asset->GetDuration()));
    set(kHasMarkIn, _mark_in != 0 || (_asset && _mark_in != _asset->GetInPoint()));
    set(kHasThumbnailOffset, _thumbnail_offset != 0);
    set(kHasTrack, _track != 0);
    set(kHasVolumeList, _pan_lists[kVolume] != nullptr);
    set(kHasComment, !_comment.empty());
    set(kHasExtra1, _extra1 != nullptr);
    set(kHasExtra2, _extra2 != nullptr);
    set(kHasAttachment, _attachment != nullptr);
    set(kHasPreroll, _preroll != 0);
    set(kHasPostroll, _postroll != 0);

    // These bits announce fields of older layouts that are not written any more. Left set, they
    // would make the loader read data that is not in the record.
    constexpr uint32_t kRebuilt = kLegacyEffect1 | kLegacyEffect2 | (1u << 2) | kLegacyFilter | kLegacySpeedMode |
                                  kLegacyPair | (1u << 12) | (1u << 13);
    uint32_t flags2 = _flags2 & ~kRebuilt;
    auto set2 = [&flags2](uint32_t bit, bool on) { flags2 = on ? (flags2 | bit) : (flags2 & ~bit); };
    set2(kSpeedChanged, _speed != 1.0f);
    set2(kHasLinkId, _link_id != 0);
    set2(kHasRangeCutStart, _range_cut_start != 0);
    set2(kHasRangeCutEnd, _range_cut_end != 0);
    set2(kHasSurroundLists, _pan_lists[1] != nullptr || _pan_lists[2] != nullptr);
    set2(kHasEffectList, _effects && _effects->GetCount() > 0);
    _flags2 = flags2;
}

void Clip::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        if (_asset) _flags |= kHasAsset;
        // A placeholder keeps the bits it was read with. For other clips they are rebuilt before
        // the flag words are written.
        if ((_flags & kPlaceholder) == 0) RecomputePresence();
        // Has to follow RecomputePresence, which may change _flags2.
        SetFlag(kHasFlags2, _flags2 != 0);

        // The order of the fields below is the file format and must stay the same as in the
        // loading half; the flags come first because they tell the reader what follows.
        ar << static_cast<DWORD>(_flags);
        if (_flags & kHasAsset) SerializeRefPtr(ar, _asset);
        if (_flags & kHasPosition) ar << _position;
        if (_flags & kHasSourceDuration) ar << _source_duration;
        if (_flags & kHasMarkIn) ar << _mark_in;
        if (_flags & kHasThumbnailOffset) ar << _thumbnail_offset;
        if (_flags & kHasTrack) ar << static_cast<LONG>(_track);
        if (_flags & (kHasIndex9 | kHasIndex10 | kHasIndex11)) ar << static_cast<LONG>(_sequence_index);
        if (_flags & kHasVolumeList) SerializeRefPtr(ar, _pan_lists[kVolume]);
        if (_flags & kHasComment) ar << _comment;
        if (_flags & kHasExtra1) SerializeRefPtr(ar, _extra1);
        if (_flags & kHasExtra2) SerializeRefPtr(ar, _extra2);
        if (_flags & kHasAttachment) SerializeRefPtr(ar, _attachment);
        if (_flags & kHasPreroll) ar << _preroll;
        if (_flags & kHasPostroll) ar << _postroll;
        if (_flags & kHasFlags2) ar << static_cast<DWORD>(_flags2);
        if (_flags2 & kSpeedChanged) ar << _speed;
        if (_flags2 & kHasLinkId) ar << static_cast<LONG>(_link_id);
        if (_flags2 & kHasRangeCutStart) ar << _range_cut_start;
        if (_flags2 & kHasRangeCutEnd) ar << _range_cut_end;
        if (_flags2 & kHasSurroundLists) {
            SerializeRefPtr(ar, _pan_lists[1]);
            SerializeRefPtr(ar, _pan_lists[2]);
        }
        // Written in place and not as a referenced object, which is why the loader makes a list
        // before reading into it.
        if (_flags2 & kHasEffectList) _effects->Serialize(ar);
        return;
    }

    DWORD flags = 0;
    ar >> flags;
    _flags = flags;
    _asset = nullptr;
    // Read before the times, as a missing length or mark-in falls back to the asset's own values.
    if (_flags & kHasAsset) SerializeRefPtr(ar, _asset);
    // Takes a value from the archive only when its bit is set; reading one that was not written
    // would shift everything after it.
    auto read_time = [&ar](bool present, Timecode fallback) {
        Timecode value = fallback;
        if (present) ar >> value;
        return value;
    };
    _position = read_time(_flags & kHasPosition, 0);
    _source_duration = read_time(_flags & kHasSourceDuration, _asset ? _asset->GetDuration() : Timecode(0));
    _mark_in = read_time(_flags & kHasMarkIn, _asset ? _asset->GetInPoint() : Timecode(0));
    _thumbnail_offset = read_time(_flags & kHasThumbnailOffset, 0);
    LONG value = 0;
    _track = 0;
    if (_flags & kHasTrack) {
        ar >> value;
        _track = value;
    }
    _sequence_index = 0;
    if (_flags & (kHasIndex9 | kHasIndex10 | kHasIndex11)) {
        ar >> value;
        _sequence_index = value;
    }
    if (_flags & kHasVolumeList) {
        // Older projects hold the volume as an envelope of their own form, which becomes key frames.
        RefPtr<RefObject> volume;
        // Read as the base class, because the record may hold either kind of envelope. An object
        // that is neither raises an archive error instead of being dropped silently.
        SerializeRefPtr(ar, volume);
        _pan_lists[kVolume] = dynamic_cast<PanList*>(volume.Get());
        if (auto* older = dynamic_cast<VolumeList*>(volume.Get())) _pan_lists[kVolume] = older->ToPanList();
        if (volume && !_pan_lists[kVolume]) CArchiveException::Throw(CArchiveException::badClass, ar.m_strFileName);
    } else if (_pan_lists[kVolume]) {
        // Loading into a clip that already has envelopes keeps them, fitted to the length just
        // read.
        _pan_lists[kVolume]->SetDuration(_source_duration, false);
    }
    _comment.clear();
    if (_flags & kHasComment) ar >> _comment;
    _extra1 = nullptr;
    _extra2 = nullptr;
    _attachment = nullptr;
    if (_flags & kHasExtra1) SerializeRefPtr(ar, _extra1);
    if (_flags & kHasExtra2) SerializeRefPtr(ar, _extra2);
    if (_flags & kHasAttachment) SerializeRefPtr(ar, _attachment);
    _preroll = read_time(_flags & kHasPreroll, 0);
    _postroll = read_time(_flags & kHasPostroll, 0);
    DWORD flags2 = 0;
    // Records without the second word leave it zero, so none of the optional fields below are
    // read.
    if (_flags & kHasFlags2) ar >> flags2;
    _flags2 = flags2;

    if (_flags2 & kLegacyEffect1) SerializeRefPtr(ar, _legacy1);
    if (_flags2 & kLegacyEffect2) SerializeRefPtr(ar, _legacy2);
    _speed = 1.0f;
    if (_flags2 & kSpeedChanged) ar >> _speed;
    // A speed that is no number (damage) plays the clip as it is.
    if (!std::isfinite(_speed)) {
        _speed = 1.0f;
        _flags2 &= ~kSpeedChanged;
    }
    // The value for records that store no mode. MapLegacyEffects maps a normal speed only when the
    // mode is 0, so this default adds no effect to an ordinary clip.
    LONG speed_mode = 1;
    if (_flags2 & kLegacySpeedMode) {
        ar >> speed_mode;
        // Cleared once read, since the mode lives on only in the effect that MapLegacyEffects
        // makes of it.
        _flags2 &= ~kLegacySpeedMode;
    }
    LONG legacy_filter = 0;
    if (_flags2 & kLegacyFilter) {
        ar >> legacy_filter;
        _flags2 &= ~kLegacyFilter;
    }
    _link_id = 0;
    if (_flags2 & kHasLinkId) {
        ar >> value;
        _link_id = value;
    }
    if (_flags2 & kHasRangeCutStart) ar >> _range_cut_start;
    if (_flags2 & kHasRangeCutEnd) ar >> _range_cut_end;
    if (_flags2 & kHasSurroundLists) {
        SerializeRefPtr(ar, _pan_lists[1]);
        SerializeRefPtr(ar, _pan_lists[2]);
        // The archive keeps only whether a list is the volume; the front-rear list has its place.
        if (_pan_lists[2]) _pan_lists[2]->SetKind(pan_kind::kFrontRear);
    } else {
        for (int i = 1; i < kPanLists; ++i) {
            if (_pan_lists[i]) _pan_lists[i]->SetDuration(_source_duration, false);
        }
    }
    if (_flags2 & kHasEffectList) {
        if (!_effects) _effects = new EffectList;
        _effects->Serialize(ar);
    } else if (_effects && _effects->GetCount() == 0) {
        _effects = nullptr;
    }
    if (_flags2 & kLegacyPair) {
        DWORD discarded = 0;
        // The two values have no use here, but must be read so that the archive stands at the next
        // object.
        ar >> discarded >> discarded;
    }
    // Older layouts kept the effects of video clips outside the effect list: they become effect
    // uses, and the old objects go.
    if (TrackInfo::TrackMatches(track::kAnyVideo, GetTrack()))
        MapLegacyEffects(speed_mode, legacy_filter);
    // What the older layout kept beside the clip is gone now, and so are its bits: a clip stored as
    // it was read (a placeholder) must not announce objects that it no longer writes.
    _legacy1 = nullptr;
    _legacy2 = nullptr;
    _flags2 &= ~(kLegacyEffect1 | kLegacyEffect2 | kLegacyPair);
    // The effects they became are in the effect list now, and such a clip writes the list only
    // when its bit says so.
    if (_effects && _effects->GetCount() > 0) _flags2 |= kHasEffectList;
    // Picture and waveform belong to what the clip held before loading.
    SetThumbnail(nullptr);
    _waveform = nullptr;
}

void Clip::MapLegacyEffects(int32_t speed_mode, int32_t legacy_filter) {
    // Works on a spare list when the clip has none. It is adopted at the end only if something was
    // mapped, so a clip without old effects stays without a list.
    RefPtr<EffectList> list = _effects ? _effects : RefPtr<EffectList>(new EffectList);
    RefPtr<EffectMapper> mapper = new EffectMapper(list.Get());
    if (auto* colour = dynamic_cast<ColorEffect*>(_legacy1.Get())) {
        mapper->MapColorEffect(*colour);
        // The bit goes only when the object was of the expected class and could be mapped.
        _flags2 &= ~kLegacyEffect1;
    }
    if (auto* video = dynamic_cast<VideoEffect*>(_legacy2.Get())) {
        mapper->MapVideoEffect(*video);
        _flags2 &= ~kLegacyEffect2;
    }
    // Normal speed in mode 1 needs no effect; mode 0 is mapped even at 1.0.
    if (_speed != 1.0f || speed_mode == 0)
        mapper->MapSpeed(_speed, speed_mode);
    if (legacy_filter != 0)
        mapper->MapStrobe(legacy_filter);
    if (!_effects && list->GetCount() > 0)
        _effects = list;
}

}  // namespace fw
