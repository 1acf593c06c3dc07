/*
 * Prepares the volume, left-right and front-rear key-frame lists of one audio track and loads them
 * into a wave volume filter. Create comes first, because it makes the filter and fixes the track
 * and roll. LoadClips then extracts the lists from the clips and passes them to LoadVolume, which
 * changes only copies of them and hands those to the filter. The clips that LoadClips keeps also
 * supply the cross-fades of later LoadVolume calls.
 */
#include "app/graph/cuts/wave_volume.h"

#include <cmath>
#include <cstdio>

#include "app/filters/audio/wave_volume_filter.h"
#include "app/graph/own_filters.h"
#include "app/model/clip_list.h"
#include "app/model/pan_list.h"

namespace fw {

namespace {

int g_wave_volume_count = 0;

// A null list becomes a new one of the given kind, so the filter still gets a list for that slot.
RefPtr<PanList> CloneList(const PanList* list, int kind) {
    return RefPtr<PanList>(list ? list->Clone() : new PanList(kind, 0));
}

}  // namespace

EWaveVolume::EWaveVolume() = default;
// Without the clip copy, LoadVolume on the new element applies no cross-fades until its own
// LoadClips has run.
EWaveVolume::EWaveVolume(const EWaveVolume& other)
    : EFilter(other), _volume(other._volume), _track(other._track), _roll(other._roll), _name(other._name) {}
EWaveVolume& EWaveVolume::operator=(const EWaveVolume& other) {
    EFilter::operator=(other);
    _volume = other._volume;
    _track = other._track;
    _roll = other._roll;
    _name = other._name;
    return *this;
}
EWaveVolume::~EWaveVolume() = default;

void EWaveVolume::Reset() {
    EFilter::Reset();
    _volume = nullptr;
    _clips = nullptr;
}

int EWaveVolume::Create(EGraphBuilder& graph, int track, int roll) {
    _name = LetteredName("Wave Volume", g_wave_volume_count++);
    _track = track;
    _roll = roll;
    HRESULT hr = S_OK;
    ComPtr<IBaseFilter> filter =
        AdoptOwnFilter(new (std::nothrow) WaveVolumeFilter(nullptr, nullptr, &hr), hr);
    if (!filter || !Attach(filter.Get(), graph, nullptr))
        return 0;
    _volume = nullptr;
    QueryInterface(IWaveVolume::kIid, &_volume, "IWaveVolume", 1);
    return 1;
}

int EWaveVolume::LoadClips(ClipList* clips) {
    // No clips counts as success and leaves the filter's present lists alone.
    if (!clips)
        return 1;
    RefPtr<PanList> volume(new PanList), left_right(new PanList), front_rear(new PanList);
    volume->Extract(*clips, _track, pan_kind::kVolume);
    left_right->Extract(*clips, _track, pan_kind::kLeftRight);
    front_rear->Extract(*clips, _track, pan_kind::kFrontRear);
    _clips = RefPtr<ClipList>(new ClipList);
    _clips->CopyFrom(*clips, _track, asset_kind::kAnyKind, 0);
    _clips->UpdateTimes(true);
    // LoadVolume takes the gain in whole percent: a track gain of 0.756 gives 75.6, is rounded to
    // 76 and scales the volume by 0.76.
    const int gain = static_cast<int>(std::lround(clips->GetTrackGain(_track) * 100.0f));
    LoadVolume(volume.Get(), left_right.Get(), front_rear.Get(), _track, gain, clips->IsTrackMuted(_track));
    return 1;
}

void EWaveVolume::LoadVolume(PanList* volume, PanList* left_right, PanList* front_rear, int track, int gain,
                             bool mute) {
    if (track != _track)
        return;
    RefPtr<PanList> volume_copy = CloneList(volume, pan_kind::kVolume);
    RefPtr<PanList> left_right_copy = CloneList(left_right, pan_kind::kLeftRight);
    RefPtr<PanList> front_rear_copy = CloneList(front_rear, pan_kind::kFrontRear);
    // Mute replaces both gain and cross-fades, and touches the volume list only; the two pan lists
    // are loaded as they are.
    if (mute) {
        volume_copy->Reset();
    } else {
        volume_copy->Scale(static_cast<float>(gain) / 100.0f);
        if (_clips)
            volume_copy->CrossFade(*_clips, _track, _roll);
    }
    if (!_volume)
        return;
    _volume->SetVolumeList(volume_copy.Get(), 0);
    _volume->SetVolumeList(left_right_copy.Get(), 1);
    CheckHResult(_volume->SetVolumeList(front_rear_copy.Get(), 2), "EWaveVolume::SetVolumeList", true);
}

void EWaveVolume::GetVolumeControl(IUnknown** control, int track) {
    if (!control)
        return;
    *control = nullptr;
    if ((track == -1 || track == _track) && _volume) {
        // The caller gets a raw pointer that carries its own reference and has to release it.
        _volume->AddRef();
        *control = _volume.Get();
    }
}

}  // namespace fw
