/*
 * Stores an older project's volume envelope and converts it to key frames, mapping each level
 * through ToPanValue and keeping its position. Comparison and conversion treat an absent array and
 * an empty one alike; only the presence word and HasArray tell them apart.
 */
#include "app/model/volume_list.h"

#include <stdexcept>

#include "app/model/pan_list.h"
#include "platform/archive/archive.h"

namespace fw {

// Archives find the class by the name registered here, so renaming it would cut off objects
// already stored.
IMPLEMENT_SERIAL(VolumeList, RefObject, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(VolumeList, "VolumeList")

RefObject* VolumeList::Clone() const {
    return new VolumeList(*this);
}

VolumeSetting VolumeList::GetSetting(int index) const {
    if (index < 0 || index >= GetCount()) throw std::invalid_argument("VolumeList::GetSetting");
    return _settings[static_cast<size_t>(index)];
}

void VolumeList::AddSetting(const VolumeSetting& setting) {
    _has_settings = true;
    _settings.push_back(setting);
}

// The track takes no part: two lists with equal duration and points are equal on different tracks.
bool VolumeList::operator==(const VolumeList& other) const {
    if (_duration != other._duration || GetCount() != other.GetCount()) return false;
    for (int i = 0; i < GetCount(); ++i) {
        if (!(_settings[static_cast<size_t>(i)] == other._settings[static_cast<size_t>(i)])) return false;
    }
    return true;
}

int32_t VolumeList::ToPanValue(int32_t value) {
    // Below the unchanged level the scale is stretched by half; above it the remaining range is
    // compressed, so that both halves meet at the unchanged level.
    if (value < VolumeSetting::kUnity) return value * 3 / 2;
    // Integer division drops the fraction: 500 to 503 all give 750, 504 gives 751 and 1000 gives
    // 894. On the lower branch 400 gives 600 and 499 gives 748.
    return 750 + (144 * value - 72000) / 500;
}

RefPtr<PanList> VolumeList::ToPanList() const {
    RefPtr<PanList> list = new PanList(pan_kind::kVolume, _duration);
    for (const VolumeSetting& setting : _settings)
        list->AddSetting(PanSetting(ToPanValue(setting.GetValue()), setting.GetPosition()));
    return list;
}

void VolumeList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The track is not stored, so loading leaves it as it was. The read below must keep this
        // order and these widths.
        ar << LONG(_duration.GetValue()) << DWORD(_has_settings ? 1 : 0);
        if (_has_settings) {
            ar.WriteCount(_settings.size());
            for (const VolumeSetting& setting : _settings)
                ar << LONG(setting.GetValue()) << LONG(setting.GetPosition().GetValue());
        }
        return;
    }
    LONG duration = 0;
    DWORD present = 0;
    ar >> duration >> present;
    _duration = duration;
    if ((present & 1) == 0) return;
    std::vector<VolumeSetting> settings;
    for (ULONGLONG n = ar.ReadCount(); n > 0; --n) {
        LONG value = 0, position = 0;
        ar >> value >> position;
        settings.push_back(VolumeSetting::FromStored(value, position));
    }
    _settings = std::move(settings);
    _has_settings = true;
}

}  // namespace fw
