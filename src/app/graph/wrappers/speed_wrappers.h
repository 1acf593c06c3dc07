#pragma once

// The variable-speed filter in its two roles. Every video chain of a cut manager passes one of each:
// the fast-motion filter before decoding skips frames of clips played faster, the slow-motion filter
// after decoding repeats or blends frames of clips played slower. Both learn the stretches from the
// clips of their track.

#include "common/graph/egraph.h"

namespace fw {

class Clip;

// Shared by both roles: track, roll and the segments handed to the filter.
class ESpeedFilter : public EFilter {
public:
    ESpeedFilter() = default;
    ~ESpeedFilter() override = default;

    // Clears the filter's stretches and adds one for each clip of the track (and roll, when the
    // selector is 0 or 1) whose speed is not exactly 1.0; transitions are skipped. Nothing happens
    // when the filter has no segment interface. 1.
    int LoadClips(ClipList* clips) override;

    // The frame duration (100-ns units) of the frames it delivers.
    HRESULT SetFrameDuration(int64_t duration);
    // Lets the slow-motion filter scale the time stamps of what it delivers (the file chains).
    HRESULT SetFinal();

    int Track() const { return _track; }
    int Roll() const { return _roll; }

    // The segment a clip gives: speed and flags as the role wants them.
    struct Segment {
        int64_t start = 0;
        int64_t stop = 0;
        int64_t speed = 0;
        uint32_t flags = 0;
    };
    virtual Segment SegmentFor(Clip& clip) const = 0;

protected:
    // Creates the filter by class id under `name` (empty: `default_name`) and switches its mode.
    bool CreateSpeed(EGraphBuilder& graph, int track, int roll, const char* name, const char* default_name,
                     bool slow);

    int _track = -1;
    int _roll = 0;
};

class EFastMoFilter : public ESpeedFilter {
public:
    // The creation's result.
    bool Create(EGraphBuilder& graph, int track, int roll, const char* name);
    Segment SegmentFor(Clip& clip) const override;
};

class ESloMoFilter : public ESpeedFilter {
public:
    bool Create(EGraphBuilder& graph, int track, int roll, const char* name);
    Segment SegmentFor(Clip& clip) const override;
};

// The built-in speed effect; a clip whose speed effect holds zero in parameter 1 is slowed by
// repeating frames instead of blending them.
inline constexpr GUID kSpeedEffectId = MakeGuid("{5D6F8575-7939-410C-9258-9373F58590F4}");

}  // namespace fw
