#pragma once

#include <cstdint>
#include <vector>

#include "app/foundation/ref_object.h"
#include "app/foundation/timecode.h"

class CArchive;

namespace fw {

class PanList;

// One point of an older project's volume envelope: a level from 0 to 1000, 500 being unchanged,
// at a position in frames from the clip's start.
class VolumeSetting {
public:
    // The value a caller passes for "the default level".
    static constexpr int32_t kDefaultMarker = 123456;
    static constexpr int32_t kUnity = 500;

    VolumeSetting() = default;
    VolumeSetting(int32_t value, Timecode position)
        : _value(value == kDefaultMarker ? kUnity : value), _position(position) {}

    // A point as stored, its value taken as it stands.
    static VolumeSetting FromStored(int32_t value, Timecode position) {
        VolumeSetting setting(0, position);
        setting._value = value;
        return setting;
    }

    int32_t GetValue() const { return _value; }
    Timecode GetPosition() const { return _position; }
    bool operator==(const VolumeSetting& other) const {
        return _value == other._value && _position == other._position;
    }

private:
    int32_t _value = kUnity;
    Timecode _position = 0;
};

// The volume envelope as older projects store it. A clip that loads one turns it into a volume
// key-frame list at once; nothing edits this form.
class VolumeList : public RefObject {
    DECLARE_SERIAL(VolumeList)
    FW_DECLARE_MEMCLASS()

public:
    VolumeList() = default;
    explicit VolumeList(Timecode duration) : _duration(duration) {}
    VolumeList(const VolumeList& other) = default;
    VolumeList& operator=(const VolumeList& other) = default;

    RefObject* Clone() const override;
    // Duration, presence word, then the points. Points are read one by one and kept only once the
    // whole array is in, so a stored count larger than the data ends at its end and changes nothing.
    void Serialize(CArchive& ar) override;

    Timecode GetDuration() const { return _duration; }
    int GetCount() const { return _has_settings ? static_cast<int>(_settings.size()) : 0; }
    // Throws std::invalid_argument for an index outside the points.
    VolumeSetting GetSetting(int index) const;
    // Appends a point (making the array when there is none).
    void AddSetting(const VolumeSetting& setting);
    bool HasArray() const { return _has_settings; }
    int32_t GetTrack() const { return _track; }
    void SetTrack(int32_t track) { _track = track; }

    bool operator==(const VolumeList& other) const;

    // The envelope as a volume key-frame list of the same duration: each point at its position,
    // its level mapped so that this form's unchanged level 500 becomes the key frames' 750.
    RefPtr<PanList> ToPanList() const;
    static int32_t ToPanValue(int32_t value);

private:
    Timecode _duration = 0;
    bool _has_settings = false;
    std::vector<VolumeSetting> _settings;
    int32_t _track = -1;
};

}  // namespace fw
