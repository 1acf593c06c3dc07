/*
 * Keeps a volume or balance envelope as key frames in ascending position and interpolates between
 * them. Clips carry their own lists with positions counted from the clip's start; Extract joins
 * those of a track into one envelope in movie time, CrossFade and the other edits change it, and
 * Distribute cuts it up again. Lookups and edits scan the keys in order, so whatever changes _keys
 * must keep them sorted. Each key packs its value and a selection marker into one word, with a
 * special word for "no value". The trace level is shared by all lists.
 */
#include "app/model/pan_list.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/model/clip_inserter.h"
#include "app/model/clip_iterator.h"
#include "app/model/clip_list.h"
#include "common/xml/xml_document.h"
#include "common/xml/xml_node.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"

namespace fw {

IMPLEMENT_SERIAL(PanList, RefObject, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr int32_t kMaximumValue = 1000;
// This mask strips the selection marker when a value is read. It keeps bit 15, which kValueBits
// drops when a value is stored. The largest level, 1000, is 0x3E8 and fits the low twelve bits.
constexpr uint32_t kValueMask = 0x8FFF;
constexpr uint32_t kValueBits = 0x0FFF;
constexpr DWORD kKeysFollow = 0x1;
// One bit separates volume from every other kind, so a front-rear list comes back from the archive
// as left-right.
constexpr DWORD kNotVolume = 0x2;
constexpr int kDumpedKeys = 10;
// The default of the running key frame of a track-wide envelope.
constexpr int32_t kExtractVolumeDefault = 750;
constexpr int32_t kExtractBalanceDefault = 500;
// The level Fade gives to the loud end of a fade when that end is silent and the caller asked for
// full.
constexpr int32_t kFullVolume = 750;

// Level 1 traces the track-wide edits and volume slides; level 2 adds cross fades.
int g_trace_level = 0;

PanSetting WithValue(int32_t value, Timecode position) {
    return PanSetting(value, position);
}

}  // namespace

// ---- PanSetting --------------------------------------------------------------------------------

int32_t PanSetting::GetValue(int kind) const {
    // A key without a value follows the default of the kind asked for, so the same word reads as
    // 750 for volume and 500 for left-right.
    if (_word == kNoValue) return GetDefaultValue(kind);
    return static_cast<int32_t>(static_cast<uint32_t>(_word) & kValueMask);
}

// Replaces the value but carries the selection over. Bits above the low twelve are cut off, not
// clamped: 4096 would be stored as 0.
void PanSetting::SetValue(int32_t value) {
    const bool selected = IsSelected();
    _word = static_cast<int32_t>(static_cast<uint32_t>(value) & kValueBits);
    if (selected) _word |= static_cast<int32_t>(kSelectionBits);
}

void PanSetting::SetSelected(bool on) {
    // "No value" is a whole word of its own and carries no marker.
    if (_word == kNoValue) return;
    const uint32_t word = static_cast<uint32_t>(_word);
    _word = static_cast<int32_t>(on ? (word | kSelectionBits) : (word & kValueMask));
}

void PanSetting::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // Position comes before the word here, while PanList::Serialize writes the word first. The
        // two layouts cannot be exchanged.
        ar << _position << static_cast<LONG>(_word);
    } else {
        LONG word = 0;
        ar >> _position >> word;
        _word = word;
    }
}

int32_t PanSetting::GetDefaultValue(int kind) {
    switch (kind) {
        case pan_kind::kVolume: return 750;
        case pan_kind::kLeftRight: return 500;
        default: return 0;
    }
}

int32_t PanSetting::ValueToPixel(int kind, int32_t value, int32_t height) {
    if (kind != pan_kind::kVolume && kind != pan_kind::kLeftRight) return 0;
    value = std::clamp(value, 0, kMaximumValue);
    // Leaves one row free at the edge: with height 102, value 0 gives row 1, 750 gives row 76 and
    // 1000 gives row 101.
    return (height - 2) * value / kMaximumValue + 1;
}

// Reverses ValueToPixel: with height 102, row 76 gives 75 * 1000 / 100 = 750. Both divisions
// truncate, so low heights lose precision: with height 52, value 750 gives row 38, which reads
// back as 740. A height of 2 or less returns 0 and avoids dividing by zero.
int32_t PanSetting::PixelToValue(int /*kind*/, int32_t row, int32_t height) {
    const int32_t span = height - 2;
    if (span <= 0) return 0;
    const int32_t r = std::clamp(row - 1, 0, span);
    return r * kMaximumValue / span;
}

// ---- PanList: copies, archive, XML ---------------------------------------------------------------

PanList::PanList(const PanList& other)
    : RefObject(), _kind(other._kind), _duration(other._duration), _keys(other._keys),
      _source_track(other._source_track) {}

void PanList::CopyFrom(const PanList& other) {
    _kind = other._kind;
    _duration = other._duration;
    _keys = other._keys;
    _source_track = other._source_track;
}

// The source track is left out: two envelopes with equal keys, kind and duration are equal
// wherever they came from.
bool PanList::operator==(const PanList& other) const {
    return _kind == other._kind && _duration == other._duration && _keys == other._keys;
}

void PanList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << _duration;
        // The flags tell the reader whether a count and keys follow. A volume list with keys
        // stores 1; an empty left-right list stores 2 and ends there. The source track is not
        // archived.
        DWORD flags = 0;
        if (!_keys.empty()) flags |= kKeysFollow;
        if (_kind != pan_kind::kVolume) flags |= kNotVolume;
        ar << flags;
        if (flags & kKeysFollow) {
            ar.WriteCount(_keys.size());
            for (const PanSetting& key : _keys)
                ar << static_cast<LONG>(key.GetWord()) << static_cast<LONG>(key.GetPosition());
        }
        return;
    }
    DWORD flags = 0;
    ar >> _duration >> flags;
    if (flags & kKeysFollow) {
        const ULONGLONG count = ar.ReadCount();
        std::vector<PanSetting> keys;
        // Read one by one: a count larger than the data ends in the archive's end-of-file error
        // instead of a huge allocation.
        for (ULONGLONG i = 0; i < count; ++i) {
            LONG word = 0, position = 0;
            ar >> word >> position;
            keys.emplace_back(word, position);
        }
        _keys = std::move(keys);
    }
    _kind = (flags & kNotVolume) ? pan_kind::kLeftRight : pan_kind::kVolume;
}

// The kind argument picks the element name and type, while _kind supplies the default for keys
// without a value. The element joins the parent last, so a failure while adding keys leaves the
// parent unchanged.
bool PanList::AppendXmlPanList(int kind, XmlNode& parent) const {
    XmlDocument* document = parent.GetDocument();
    const char* name = kind == pan_kind::kVolume ? "VolumeList" : "PanList";
    RefPtr<XmlElement> element = document ? document->CreateElement(name, parent.Depth() + 1) : nullptr;
    if (!element || !element->GetDomNode()) {
        TracePrintf("PanList::AppendXmlPanList - Cannot create pan list node.\n");
        return false;
    }
    if (kind == pan_kind::kLeftRight) element->SetAttribute("Type", "LeftRight");
    if (kind == pan_kind::kFrontRear) element->SetAttribute("Type", "FrontRear");
    for (const PanSetting& key : _keys) {
        RefPtr<XmlElement> child;
        if (!element->AppendChildElement("Key", &child, true) || !child) return false;
        child->SetAttribute("Position", key.GetPosition().FormatLong());
        // GetValue removes the selection marker and turns "no value" into a number, so neither
        // survives a trip through XML.
        child->SetAttribute("Value", static_cast<int>(key.GetValue(_kind)));
    }
    element->AppendLineBreak();
    return parent.AppendChild(element.Get());
}

bool PanList::ReadXmlPanList(const XmlElement& element) {
    _keys.clear();
    RefPtr<XmlNodeList> nodes;
    // An element without keys is a valid empty envelope, not an error.
    if (!element.SelectNodes("Key", nodes) || !nodes) return true;
    RefPtr<XmlElement> key;
    while (nodes->NextElement(key)) {
        if (!key) continue;
        std::string position;
        int value = 0;
        // A key that lacks either attribute is skipped and the rest are still read. Keys are
        // appended in document order without sorting, so the document has to list them by
        // ascending position.
        if (!key->GetAttribute("Position", position) || !key->GetAttribute("Value", value)) continue;
        _keys.emplace_back(value, Timecode(position.c_str()));
    }
    return true;
}

// ---- Queries -------------------------------------------------------------------------------------

PanSetting PanList::GetSetting(int n) const {
    if (n >= 0 && n < GetCount()) return _keys[static_cast<size_t>(n)];
    // An index without a key gets a made-up key of value 500, at 0 for index 0 and at the last
    // position otherwise: 299 for a duration of 300. An empty list can thus be drawn as a flat
    // line.
    return WithValue(500, n == 0 ? Timecode(0) : Timecode(_duration - 1));
}

// Interpolates linearly between the keys around the position. With keys (0, 0) and (100, 750),
// position 40 gives (750 * 40 + 0 * 60) / 100 = 300. Outside the duration the first or last key's
// value holds, and an empty list gives the default.
int32_t PanList::GetValueAt(Timecode position, PanSegment* segment) const {
    if (segment) segment->flag = 0;
    if (_keys.empty()) return PanSetting::GetDefaultValue(_kind);
    if (position <= 0) return _keys.front().GetValue(_kind);
    if (position >= _duration) return _keys.back().GetValue(_kind);
    const int count = GetCount();
    int i = 0;
    while (i < count && _keys[static_cast<size_t>(i)].GetPosition() < position) ++i;
    // The clamped indexes make both ends the same key when the position lies before the first key
    // or after the last one. The span is then 0, and the check below returns that key's value
    // instead of dividing by zero.
    const PanSetting& a = _keys[static_cast<size_t>(std::max(i - 1, 0))];
    const PanSetting& b = _keys[static_cast<size_t>(std::min(i, count - 1))];
    // The segment is reported only when both of its keys are selected. Otherwise just the flag is
    // written, as 0, and the other fields keep what the caller had in them.
    if (segment && a.IsSelected() && b.IsSelected() && i < count) {
        segment->flag = 1;
        segment->from = a;
        segment->to = b;
        segment->position = position;
    }
    const int32_t span = b.GetPosition() - a.GetPosition();
    if (span < 1) return a.GetValue(_kind);
    return (b.GetValue(_kind) * (position - a.GetPosition()) + a.GetValue(_kind) * (b.GetPosition() - position)) / span;
}

// Judges by the key frames alone: the last one at or before the start, and those after it up to
// and including the end, must have the default value. With no key at or before the start, the
// default is assumed there.
bool PanList::IsFlat(Timecode start, Timecode end) const {
    const int32_t flat = PanSetting::GetDefaultValue(_kind);
    int32_t before = flat;
    for (const PanSetting& key : _keys) {
        if (key.GetPosition() <= start) {
            before = key.GetValue(_kind);
        } else if (key.GetPosition() <= end && key.GetValue(_kind) != flat) {
            return false;
        }
    }
    return before == flat;
}

// Returns the index of the key that opens the segment. A position exactly on a key belongs to the
// segment ending there: with keys at 0, 100 and 200, position 100 gives 0, 150 gives 1 and 250
// gives 2. An empty list also gives 0, so check the count before indexing.
int PanList::FindSegment(Timecode position) const {
    const int count = GetCount();
    if (count == 0) return 0;
    for (int i = 1; i < count; ++i) {
        if (_keys[static_cast<size_t>(i)].GetPosition() >= position) return i - 1;
    }
    return count - 1;
}

int PanList::FindNearest(Timecode position) const {
    int best = 0;
    int32_t best_distance = 0;
    for (int i = 0; i < GetCount(); ++i) {
        const int32_t distance = std::abs(_keys[static_cast<size_t>(i)].GetPosition() - position);
        // The strict comparison lets the earlier key win a tie: with keys at 0 and 100, position
        // 50 gives index 0. An empty list returns 0 as well.
        if (i == 0 || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

void PanList::Dump() const {
    std::string line = "pl " + std::to_string(_source_track) + " " + std::to_string(GetCount());
    for (int i = 0; i < GetCount() && i < kDumpedKeys; ++i) {
        const PanSetting& key = _keys[static_cast<size_t>(i)];
        line += " (" + std::to_string(key.GetPosition()) + ", " + std::to_string(key.GetValue(_kind)) + ")";
    }
    if (GetCount() > kDumpedKeys) line += " ...";
    TracePrintf("%s\n", line.c_str());
}

// ---- Single key frames -----------------------------------------------------------------------------

int PanList::AddSetting(const PanSetting& setting) {
    if (setting.GetPosition() < 0 || setting.GetPosition() > _duration) return -1;
    // upper_bound places the new key after any at the same position, so duplicates are kept in
    // order of arrival. The index is worked out before the insertion, which makes the iterator
    // invalid.
    const auto at = std::upper_bound(_keys.begin(), _keys.end(), setting.GetPosition(),
                                     [](Timecode position, const PanSetting& key) { return position < key.GetPosition(); });
    const auto index = at - _keys.begin();
    _keys.insert(at, setting);
    return static_cast<int>(index);
}

PanSetting PanList::RemoveSetting(int index) {
    if (index < 0 || index >= GetCount()) return PanSetting();
    const PanSetting removed = _keys[static_cast<size_t>(index)];
    _keys.erase(_keys.begin() + index);
    return removed;
}

PanSetting PanList::MoveSetting(int index, const PanSetting& setting, int* new_index) {
    // The old key leaves first, so the new index counts without it. If AddSetting refuses the
    // position, new_index becomes -1 and the list is one key shorter; the returned key is then the
    // only copy.
    const PanSetting removed = RemoveSetting(index);
    const int added = AddSetting(setting);
    if (new_index) *new_index = added;
    return removed;
}

void PanList::Reset() {
    // Leaves one silent key at 0 rather than an empty list, which would read as the default level.
    _keys.assign(1, WithValue(0, 0));
    _duration = 0;
}

int32_t PanList::ScaleValue(int32_t value, float factor) {
    // Adding one half rounds to the nearest number, and the clamp limits the result: 333 * 0.5
    // gives 167, and 750 * 1.5 = 1125 becomes 1000.
    const auto scaled = static_cast<int32_t>(static_cast<float>(value) * factor + 0.5f);
    return std::clamp(scaled, 0, kMaximumValue);
}

void PanList::Scale(float factor) {
    // Besides saving work, this keeps keys without a value as they are; any other factor turns
    // them into real values based on the default.
    if (factor == 1.0f) return;
    for (PanSetting& key : _keys) key.SetValue(ScaleValue(key.GetValue(_kind), factor));
}

// ---- Time changes --------------------------------------------------------------------------------

void PanList::SetDuration(Timecode duration, bool at_start) {
    if (duration == _duration) return;
    if (duration == 0) {
        _keys.clear();
        return;
    }
    // Only a change at the start moves keys. A change at the end just sets the new length, and
    // keys beyond it stay in the list. Both helpers need the old _duration or a difference from
    // it, so it is updated last.
    if (at_start && !_keys.empty()) {
        if (duration > _duration)
            GrowAtStart(duration - _duration);
        else
            CutStart(duration);
    }
    _duration = duration;
}

void PanList::GrowAtStart(Timecode growth) {
    for (size_t i = 0; i < _keys.size(); ++i) {
        // A last key at position 0 stays there, so a lone key goes on covering the list from its
        // start. Other keys move later by the growth.
        if (i + 1 == _keys.size() && _keys[i].GetPosition() == 0) continue;
        _keys[i].SetPosition(_keys[i].GetPosition() + growth);
    }
}

void PanList::CutStart(Timecode duration) {
    const Timecode delta = _duration - duration;
    std::vector<PanSetting> kept;
    for (size_t i = 0; i < _keys.size(); ++i) {
        const Timecode d = _keys[i].GetPosition() - delta;
        if (d < 0) continue;
        // The last key that was cut off is placed at 0 with its own value, not an interpolated
        // one. Going from 300 to 200 with keys at 0, 50 and 150, the key at 50 moves to 0 and the
        // one at 150 to 50.
        if (kept.empty() && d > 0 && i > 0) kept.emplace_back(_keys[i - 1].GetWord(), 0);
        kept.emplace_back(_keys[i].GetWord(), d);
    }
    // When every key lay in the removed part, the last one is kept at 0 so its level still holds.
    if (kept.empty() && !_keys.empty()) kept.emplace_back(_keys.back().GetWord(), 0);
    _keys = std::move(kept);
}

void PanList::MoveStart(Timecode delta) {
    // A start that does not move keeps every key frame, the one at the start too.
    if (delta == 0) return;
    std::vector<PanSetting> kept;
    for (const PanSetting& key : _keys) {
        // A key exactly on the new start is dropped with those before it: for a delta of 100, the
        // key at 100 goes and the one at 101 moves to 1. A negative delta moves keys later. The
        // duration is left alone.
        if (key.GetPosition() <= delta) continue;
        kept.emplace_back(key.GetWord(), key.GetPosition() - delta);
    }
    _keys = std::move(kept);
}

void PanList::Append(const PanList& tail) {
    // The tail's keys are shifted by the old duration, so this must come before the sum below.
    // With a duration of 300, a tail key at 20 lands on 320.
    for (const PanSetting& key : tail._keys) _keys.emplace_back(key.GetWord(), key.GetPosition() + _duration);
    _duration += tail._duration;
}

// ---- Track-wide envelopes ------------------------------------------------------------------------

void PanList::Extract(const ClipList& list, int32_t track, int kind) {
    _keys.clear();
    _source_track = track;
    _duration = 0;
    const int32_t fallback = kind == pan_kind::kVolume ? kExtractVolumeDefault : kExtractBalanceDefault;
    // k mirrors the last key placed, and the tests below compare with it to keep positions
    // ascending. The fallback at 0 covers the track until a clip supplies something else.
    PanSetting k = WithValue(fallback, 0);
    _keys.push_back(k);
    ClipIterator clips(list, track);
    for (Clip* clip = clips.First(); clip; clip = clips.Next()) {
        if (clip->IsTransition()) continue;
        const Timecode start = clip->GetStart(false);
        const Timecode end = clip->GetEnd(false);
        // There is a gap before this clip. The last level is held up to one position before the
        // clip, then the fallback starts at the clip. If the last key is (50, 700) and the clip
        // starts at 200 after a gap, (199, 700) and (200, 750) are added for volume.
        if (start > _duration) {
            if (k.GetPosition() < start - 1) {
                k.SetPosition(start - 1);
                _keys.push_back(k);
            }
            if (k.GetPosition() < start) {
                k = WithValue(fallback, start);
                _keys.push_back(k);
            }
        }
        if (const PanList* own = clip->GetPanList(kind)) {
            for (const PanSetting& key : own->_keys) {
                const Timecode p = key.GetPosition() + start;
                if (p < k.GetPosition()) continue;
                const PanSetting placed(key.GetWord(), p);
                // A key at the same position replaces the last one, so a clip's own opening key
                // takes the place of the fallback or of the previous clip's closing key. Keys past
                // the clip's end are dropped.
                if (p == k.GetPosition()) {
                    _keys.back() = placed;
                    k = placed;
                } else if (p <= end) {
                    _keys.push_back(placed);
                    k = placed;
                }
            }
        }
        _duration = end;
    }
    if (g_trace_level >= 1) {
        TracePrintf("PanList::Extract\n");
        Dump();
    }
}

void PanList::Distribute(ClipList& list, int32_t track, int kind) const {
    {
        // Old envelopes are removed from every clip on the track first, so a clip that receives no
        // key below ends up without one.
        ClipIterator clips(list, track);
        for (Clip* clip = clips.First(); clip; clip = clips.Next()) clip->SetPanList(nullptr, kind);
    }
    if (!_keys.empty()) {
        size_t next = 0;
        PanSetting k = _keys[next++];
        bool used_up = false;
        ClipIterator clips(list, track);
        for (Clip* clip = clips.First(); clip && !used_up; clip = clips.Next()) {
            if (clip->IsTransition() || clip->GetAssetType() == asset_type::kGraphic) continue;
            const Timecode start = clip->GetStart(false);
            const Timecode end = clip->GetEnd(false);
            // The key belongs to a later clip, so it is carried on unchanged. The end is
            // exclusive: with clips 0 to 100 and 100 to 200, a key at 100 becomes the second
            // clip's key at 0.
            if (k.GetPosition() >= end) continue;
            RefPtr<PanList> own = new PanList(kind != pan_kind::kVolume ? pan_kind::kLeftRight : pan_kind::kVolume,
                                              clip->GetDuration(false));
            while (k.GetPosition() < end) {
                // A key that falls in a gap before the clip is consumed without being stored.
                // Stored keys become relative to the clip, lose their selection marker and get an
                // explicit value.
                if (k.GetPosition() - start >= 0)
                    own->_keys.push_back(WithValue(k.GetValue(_kind), k.GetPosition() - start));
                if (next >= _keys.size()) {
                    used_up = true;
                    break;
                }
                k = _keys[next++];
            }
            if (kind == pan_kind::kFrontRear) own->_kind = pan_kind::kFrontRear;
            if (!own->_keys.empty()) clip->SetPanList(own.Get(), kind);
        }
    }
    if (g_trace_level >= 1) {
        TracePrintf("PanList::Distribute trackid: %d whichone: %d\n", track, kind);
        Dump();
    }
}

void PanList::CrossFade(const ClipList& list, int32_t track, int roll) {
    // Only Audio_1 is faded here. An empty envelope or a negative roll leaves everything
    // unchanged.
    if (track != track::kAudio1 || _keys.empty() || roll < 0) return;
    if (g_trace_level >= 2) {
        TracePrintf("PanList::CrossFade begin track: %d index: %d\n", track, roll);
        list.Dump(false);
        Dump();
    }
    ClipIterator clips(list, track);
    for (Clip* clip = clips.First(); clip; clip = clips.Next()) {
        if (!clip->IsTransition()) continue;
        const Timecode start = clip->GetStart(false);
        const Timecode end = clip->GetEnd(false);
        // The transition's own roll fades in and the other roll fades out, so the two rolls of one
        // track get opposite fades.
        const bool entering = (clip->IsAlternateRoll() ? 1 : 0) == roll;
        if (IsFadeBlack(*clip)) {
            // A fade through black uses half the transition for each roll. From 100 to 140 the
            // middle is 120: the leaving roll fades out over 100 to 120 and the entering one fades
            // in over 120 to 140. Other transitions fade both rolls over the whole length, and
            // only with a neighbour on each side.
            const Timecode middle = (start + end) / 2;
            if (entering)
                Fade(middle, end - middle, true, false, true);
            else
                Fade(middle, middle - start, false, false, true);
        } else if (clip->GetPrevious(true) && clip->GetNext(true)) {
            if (entering)
                Fade(start, end - start, true, false, true);
            else
                Fade(end, end - start, false, false, true);
        }
    }
    if (g_trace_level >= 2) {
        TracePrintf("PanList::CrossFadeTransition complete\n");
        Dump();
    }
}

Timecode PanList::RangeEnd(Timecode start, Timecode length) const {
    // A range that runs past the end stops at the end.
    return std::min<int32_t>(start + length, _duration);
}

// The position is where a fade-in starts but where a fade-out ends. A fade-out reaching back
// before 0 is shortened to start there. The levels are sampled from the unchanged envelope, and
// the new key list replaces the old one only at the end.
void PanList::Fade(Timecode position, Timecode length, bool fade_in, bool to_full, bool select) {
    Timecode start = position;
    if (!fade_in) {
        start = position - length;
        if (start < 0) {
            start = 0;
            length = position;
        }
    }
    if (!(start < _duration - 1)) return;

    PanSetting s = WithValue(GetValueAt(start), start);
    const Timecode e = RangeEnd(start, length);
    PanSetting t = WithValue(GetValueAt(e), e);
    if (select) {
        s.SetSelected(true);
        t.SetSelected(true);
    }
    // The keys p and u remember the old level just outside the fade, so that it need not alter the
    // envelope beyond its own range.
    const Timecode before = fade_in ? Timecode(std::max<int32_t>(start - 1, 0)) : start;
    const PanSetting p = WithValue(GetValueAt(before), before);
    const Timecode after = std::min<int32_t>(e + 1, _duration);
    const PanSetting u = WithValue(GetValueAt(after), after);

    if (fade_in) {
        // SetValue keeps the selection marker set above. The loud end keeps its sampled level, and
        // is raised to 750 only if it was silent and to_full is set.
        s.SetValue(0);
        if (t.GetValue(_kind) == 0 && to_full) t.SetValue(kFullVolume);
    } else {
        if (s.GetValue(_kind) == 0 && to_full) s.SetValue(kFullVolume);
        t.SetValue(0);
    }

    std::vector<PanSetting> keys;
    size_t i = 0;
    for (; i < _keys.size() && _keys[i].GetPosition() < p.GetPosition(); ++i) keys.push_back(_keys[i]);
    // Holds the old level until one position before the fade, so the drop to silence is a step,
    // not a slope from an earlier key. On a flat 750, a fade-in from 100 over 50 gives (99, 750),
    // (100, 0), (150, 750).
    if (fade_in && p.GetValue(_kind) != s.GetValue(_kind) && p.GetPosition() < s.GetPosition()) keys.push_back(p);
    keys.push_back(s);
    keys.push_back(t);
    while (i < _keys.size() && _keys[i].GetPosition() <= t.GetPosition()) ++i;
    // After a fade-out the level either stays silent or returns. On a flat 750 faded out from 100
    // to 150, to_full false adds (151, 750); to_full true with a next key of 750 at 200 adds (199,
    // 0).
    if (!fade_in) {
        if (to_full) {
            // The faded level holds until the next change.
            if (i < _keys.size() && _keys[i].GetPosition() > t.GetPosition() + 1 &&
                _keys[i].GetValue(_kind) != t.GetValue(_kind))
                keys.push_back(WithValue(t.GetValue(_kind), _keys[i].GetPosition() - 1));
        } else if (u.GetPosition() > t.GetPosition() && u.GetValue(_kind) != t.GetValue(_kind)) {
            // The level comes back after the fade.
            keys.push_back(u);
        }
    }
    for (; i < _keys.size(); ++i) keys.push_back(_keys[i]);
    _keys = std::move(keys);
}

// Sets a new level at one position and holds it up to the next change, while q keeps the old level
// at start. Keys between the two are dropped, so start must not lie after the setting's position.
void PanList::SlideVolume(const PanSetting& setting, Timecode start) {
    const Timecode position = setting.GetPosition();
    const int32_t value = setting.GetValue(_kind);
    if (g_trace_level >= 1) {
        TracePrintf("SlideVolume    %d %d %d\n", static_cast<int>(start), static_cast<int>(position), value);
        Dump();
    }
    if (!(position < _duration)) return;
    // With equal positions the old level is anchored one position earlier, which makes the change
    // a step. At position 0 there is no room for that, and q is left out below.
    if (start == position) start = position - 1;
    if (start < 0) start = 0;
    const PanSetting q = WithValue(GetValueAt(start), start);

    std::vector<PanSetting> keys;
    size_t i = 0;
    for (; i < _keys.size() && _keys[i].GetPosition() < start; ++i) keys.push_back(_keys[i]);
    if (position > 0) keys.push_back(q);
    keys.push_back(setting);
    while (i < _keys.size() && _keys[i].GetPosition() <= position) ++i;
    if (i < _keys.size()) {
        PanSetting r = _keys[i];
        // Two keys on adjacent positions are a step. Moving its first key to the new value keeps
        // the line flat up to the step: after setting 500 at 100, the pair (199, 750), (200, 400)
        // becomes (199, 500), (200, 400).
        if (i + 1 < _keys.size() && _keys[i + 1].GetPosition() == r.GetPosition() + 1) {
            if (g_trace_level >= 1) TracePrintf("single step follows, change it to flatline\n");
            r.SetValue(value);
            keys.push_back(r);
            ++i;
        } else if (r.GetPosition() > position + 1) {
            if (g_trace_level >= 1) TracePrintf("force flat-line till next change\n");
            // Holds the value until just before the next key instead of sloping towards it:
            // setting 500 at 100 with a next key at 200 adds (199, 500).
            keys.push_back(WithValue(value, r.GetPosition() - 1));
        }
    }
    for (; i < _keys.size(); ++i) keys.push_back(_keys[i]);
    _keys = std::move(keys);
    if (g_trace_level >= 1) {
        TracePrintf("PanList::SlideVolume complete\n");
        Dump();
    }
}

void PanList::RemoveRange(Timecode start, Timecode length) {
    if (!(start < _duration - 1)) return;
    const Timecode end = RangeEnd(start, length);
    // Both ends are inclusive: start 100 and length 50 remove the keys from 100 through 150. Later
    // keys do not move up and the duration stays.
    std::erase_if(_keys, [&](const PanSetting& key) { return key.GetPosition() >= start && key.GetPosition() <= end; });
}

int PanList::GetTraceLevel() {
    return g_trace_level;
}

void PanList::SetTraceLevel(int level) {
    g_trace_level = level;
}

}  // namespace fw
