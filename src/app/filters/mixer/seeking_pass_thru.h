#pragma once

// Seeking that travels upstream through a filter, to every pin connected to the filter's inputs at
// once, and remembers where the last seek started: the samples' stream times restart at zero after a
// seek, and a filter adds the seek start to them to get times on the movie's timeline.
//
// Seeks arrive on the application's thread; streaming threads only read the seek start and the rate.
// The filter stops its streaming around a seek, so there is no lock here.

#include "platform/graph/base_filter.h"
#include "platform/graph/upstream_seeking.h"

namespace fw {

// An IMediaSeeking object with a count of its own (never aggregated). It may hold one interface,
// released with the object; every seeking method is the derived class's.
class CXMediaSeeking : public CUnknown, public IMediaSeeking {
public:
    explicit CXMediaSeeking(const char* name, IUnknown* held = nullptr);
    ~CXMediaSeeking() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

protected:
    IUnknown* _held;  // counted, or null
};

// Hands each seek to the seekers of the pins upstream of a filter's inputs, kept at SetPins: a pin that
// fails ends the walk with its error; duration and stop come from the positions, shifted by each pin's
// offset. Created with one reference, which the filter keeps.
class SeekingPassThru : public UpstreamPassThru<CXMediaSeeking> {
public:
    // The pass-through's own capabilities: absolute, forwards, backwards, stop position, duration.
    static constexpr DWORD kCapabilities = 0x37;

    explicit SeekingPassThru(const char* name = "SeekingPassThru");

    // `pins` are the filter's own input pins; the seeker of the pin connected to each is kept.
    // `offsets` (borrowed, may be null) shifts each pin's times on the way up and down. Clears the seek
    // start and stop and sets the rate to 1.0. E_POINTER for a missing array or entry; the failure of a
    // pin's connection or seeker query, after the list has been released again.
    HRESULT SetPins(CBasePin* const* pins, const REFERENCE_TIME* offsets, int count) {
        return _upstream.SetPins(pins, offsets, count);
    }
    void ClearPins() { _upstream.ClearPins(); }
    int PinCount() const { return _upstream.PinCount(); }
    IMediaSeeking* Seeker(int index) const { return _upstream.Seeker(index); }

    // The positions of the last seek (absolute, 100 ns).
    REFERENCE_TIME GetSeekStart() const { return _upstream.SeekStart(); }
    REFERENCE_TIME GetSeekStop() const { return _upstream.SeekStop(); }
    // The last rate set, 1.0 after SetPins.
    double Rate() const { return _upstream.Rate(); }

    // True for an upstream pin that a seek must not reach.
    virtual bool IsPinExcluded(int index);

protected:
    void SetSeekStop(REFERENCE_TIME stop) { _upstream.SetSeekStop(stop); }
};

// Copies the stream times, media times and the sync-point, preroll and discontinuity flags from one
// sample to another, for filters that make a new output sample for each input sample. E_UNEXPECTED
// (what was copied so far stays) when a flag query answers neither S_OK nor S_FALSE.
HRESULT CopySampleProperties(IMediaSample* source, IMediaSample* target);

}  // namespace fw
