#pragma once

// The volume and surround element that the audio cut manager puts in front of every mixer input: it
// hands the program's wave volume filter the track's three key-frame lists (volume, left-right,
// front-rear), with the track's gain, mute and the cross-fades of its transitions applied.

#include <string>

#include "common/graph/egraph.h"
#include "platform/object/ref_ptr.h"

namespace fw {

struct IWaveVolume;

class EWaveVolume : public EFilter {
public:
    EWaveVolume();
    // Shares the filter and its interface, keeps track and roll; not the clip copy.
    EWaveVolume(const EWaveVolume& other);
    EWaveVolume& operator=(const EWaveVolume& other);
    ~EWaveVolume() override;

    // "Wave Volume %c" once created, "Wave Volume" before.
    const char* GetTypeName() const override { return _name.c_str(); }
    void Reset() override;
    // Builds the track's lists from `clips` and loads them (LoadVolume); 1.
    int LoadClips(ClipList* clips) override;
    // Ignored unless `track` is this element's track. A refused front-rear list throws ComException.
    void LoadVolume(PanList* volume, PanList* left_right, PanList* front_rear, int track, int gain,
                    bool mute) override;
    // A new reference to the volume interface for track -1 or this element's track; else none.
    void GetVolumeControl(IUnknown** control, int track) override;

    // Makes the filter named "Wave Volume %c" (letter from a counter of the process) and adds it; a
    // filter without its interface throws ComException ("QI IWaveVolume"). 1.
    int Create(EGraphBuilder& graph, int track, int roll);

    int Track() const { return _track; }
    int Roll() const { return _roll; }

private:
    ComPtr<IWaveVolume> _volume;
    int _track = -1;
    int _roll = 0;
    RefPtr<ClipList> _clips;
    std::string _name = "Wave Volume";
};

}  // namespace fw
