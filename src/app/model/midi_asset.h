#pragma once

#include <string>

#include "app/media/assets/asset.h"

namespace fw {

// The asset of a MIDI music file on the music track. It comes into a movie only with a project and
// is copied with its clips; its archive form is the plain asset form.
class MidiAsset : public Asset {
    DECLARE_SERIAL(MidiAsset)
    FW_DECLARE_MEMCLASS()

public:
    MidiAsset() = default;
    MidiAsset(const MidiAsset& other) = default;

    RefObject* Clone() const override;
    // The storyboard's frame pictures, loaded once and shared by every MIDI asset.
    Dib* GetSelectedSnapshotImage() override;
    Dib* GetSnapshotImage() override;
    int GetType() const override { return asset_type::kMidi; }
    int GetDefaultTrack() const override { return asset_track::kMusic; }
    std::string GetKindText(const Clip* clip) const override;
    // The clip's duration, as "label = duration".
    std::string GetDetailText(const Clip* clip) const override;
    std::string GetListLine(const Clip* clip) const override;
};

// The text-list row of a music clip: description, file mark-in, duration and start.
std::string MusicListLine(const Clip* clip);

}  // namespace fw
