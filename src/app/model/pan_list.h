#pragma once

#include <cstdint>
#include <vector>

#include "app/foundation/ref_object.h"
#include "app/foundation/timecode.h"

class CArchive;

namespace fw {

class ClipList;
class XmlElement;
class XmlNode;

// Kinds of envelope: which value a key frame holds and what "no value" reads as.
namespace pan_kind {
constexpr int kVolume = 0;
constexpr int kLeftRight = 1;
constexpr int kFrontRear = 2;
}  // namespace pan_kind

// One key frame of an envelope: a value word and a position in frames from the list's start.
// The word holds the value in its low 12 bits and the selection marker in the bits 0x5000; the
// whole word -1 means "no value", which reads as the kind's default.
class PanSetting {
public:
    static constexpr int32_t kNoValue = -1;
    static constexpr uint32_t kSelectionBits = 0x5000;

    PanSetting() = default;
    PanSetting(int32_t word, Timecode position) : _word(word), _position(position) {}

    int32_t GetValue(int kind) const;
    // Keeps the selection marker.
    void SetValue(int32_t value);
    int32_t GetWord() const { return _word; }
    bool IsSelected() const { return _word != kNoValue && (static_cast<uint32_t>(_word) & kSelectionBits) != 0; }
    void SetSelected(bool on);
    Timecode GetPosition() const { return _position; }
    void SetPosition(Timecode position) { _position = position; }
    bool operator==(const PanSetting& other) const { return _word == other._word && _position == other._position; }

    // The single key frame form of the pan commands' records: position, then the value word.
    void Serialize(CArchive& ar);

    // 750 for the volume, 500 for left-right, 0 for any other kind.
    static int32_t GetDefaultValue(int kind);
    // Rows of a track of `height` pixels (at least 3) for kinds 0 and 1; 0 for other kinds.
    static int32_t ValueToPixel(int kind, int32_t value, int32_t height);
    static int32_t PixelToValue(int kind, int32_t row, int32_t height);

private:
    int32_t _word = kNoValue;
    Timecode _position = 0;
};

// What GetValueAt tells about the segment that holds a position, when both its ends are selected.
struct PanSegment {
    int32_t flag = 0;
    PanSetting from;
    PanSetting to;
    Timecode position = 0;
};

// A key-frame envelope over time with values from 0 to 1000: a clip's volume (kind 0), left-right
// (1) or front-rear (2) balance with positions relative to the clip's start; or, built by Extract,
// the envelope of one whole track over movie time, which the playback graphs and the track windows
// read and the pan commands edit before Distribute hands it back to the clips.
//
// Key frames are sorted by position (non-decreasing). Counted and held by RefPtr; edited on the UI
// thread under the movie lock, while the graphs read copies of their own.
class PanList : public RefObject {
    DECLARE_SERIAL(PanList)

public:
    // The archive's default construction: kind 1, duration 0, no key frames.
    PanList() = default;
    PanList(int kind, Timecode duration) : _kind(kind), _duration(duration) {}
    PanList(const PanList& other);
    PanList& operator=(const PanList&) = delete;
    ~PanList() override = default;

    // Duration, a flag word (1: key frames follow; 2: the kind is not 0) and the key frames, each
    // as its value word and position. Loading sets the kind to 0 or 1.
    void Serialize(CArchive& ar) override;
    PanList* Clone() const override { return new PanList(*this); }
    void CopyFrom(const PanList& other);
    bool operator==(const PanList& other) const;

    // "VolumeList" or "PanList" with one "Key" child per key frame; false when the element cannot
    // be made. Reading replaces the key frames and leaves kind and duration to the caller.
    bool AppendXmlPanList(int kind, XmlNode& parent) const;
    bool ReadXmlPanList(const XmlElement& element);

    int GetKind() const { return _kind; }
    void SetKind(int kind) { _kind = kind; }
    Timecode GetDuration() const { return _duration; }
    int GetCount() const { return static_cast<int>(_keys.size()); }
    const std::vector<PanSetting>& Keys() const { return _keys; }

    // ---- Queries ------------------------------------------------------------------------------
    // Key frame `n`; past the end a value of 500 at 0 (n = 0) or at duration - 1.
    PanSetting GetSetting(int n) const;
    int32_t GetValueAt(Timecode position, PanSegment* segment = nullptr) const;
    bool IsFlat(Timecode start, Timecode end) const;
    int FindSegment(Timecode position) const;
    int FindNearest(Timecode position) const;
    void Dump() const;

    // ---- Single key frames --------------------------------------------------------------------
    // The index it was inserted at (after any at the same position); -1 outside [0, duration].
    int AddSetting(const PanSetting& setting);
    // The removed key frame; past the end nothing changes and a word -1 at 0 comes back.
    PanSetting RemoveSetting(int index);
    // Removes key frame `index` and adds `setting`; the removed key frame. `new_index`, when
    // given, receives where `setting` went.
    PanSetting MoveSetting(int index, const PanSetting& setting, int* new_index = nullptr);
    void ClearSettings() { _keys.clear(); }
    // One key frame of value 0 at 0 and duration 0: a silenced volume.
    void Reset();
    void Scale(float factor);
    static int32_t ScaleValue(int32_t value, float factor);

    // ---- Time changes -------------------------------------------------------------------------
    // With `at_start` the change happens at the list's start (key frames move with the end).
    void SetDuration(Timecode duration, bool at_start);
    // The start moves later by `delta`; key frames at or before it go.
    void MoveStart(Timecode delta);
    // Appends `tail` after this list's duration.
    void Append(const PanList& tail);

    // ---- Track-wide envelopes -----------------------------------------------------------------
    void Extract(const ClipList& list, int32_t track, int kind);
    void Distribute(ClipList& list, int32_t track, int kind) const;
    // The cross-fades of the transitions on Audio_1, for the roll that `roll` names.
    void CrossFade(const ClipList& list, int32_t track, int roll);
    void Fade(Timecode position, Timecode length, bool fade_in, bool to_full, bool select);
    // Drags the level to the key frame's value at its position, ramping from `start`.
    void SlideVolume(const PanSetting& setting, Timecode start);
    void RemoveRange(Timecode start, Timecode length);

    // The static debug level of the envelope traces; 0 by default.
    static int GetTraceLevel();
    static void SetTraceLevel(int level);

private:
    void GrowAtStart(Timecode growth);
    void CutStart(Timecode duration);
    // The end of a range that starts at `start`, limited as Fade and RemoveRange limit it.
    Timecode RangeEnd(Timecode start, Timecode length) const;

    int _kind = pan_kind::kLeftRight;
    Timecode _duration = 0;
    std::vector<PanSetting> _keys;
    int32_t _source_track = -1;
};

}  // namespace fw
