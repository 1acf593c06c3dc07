#pragma once

// Seeking that travels upstream through a filter, to every pin connected to the filter's inputs at
// once, and remembers where the last seek started: the samples' stream times restart at zero after a
// seek, and a filter adds the seek start to them to get times on the movie's timeline.
//
// Seeks arrive on the application's thread; streaming threads only read the seek start and the rate.
// The filter stops its streaming around a seek, so there is no lock here.

#include <atomic>
#include <vector>

#include "platform/graph/base_filter.h"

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

// Hands each seek to the seekers of the pins upstream of a filter's inputs. Created with one reference,
// which the filter keeps.
class SeekingPassThru : public CXMediaSeeking {
public:
    // The pass-through's own capabilities: absolute, forwards, backwards, stop position, duration.
    static constexpr DWORD kCapabilities = 0x37;

    explicit SeekingPassThru(const char* name = "SeekingPassThru");
    ~SeekingPassThru() override;

    // `pins` are the filter's own input pins; the seeker of the pin connected to each is kept.
    // `offsets` (borrowed, may be null) shifts each pin's times on the way up and down. Clears the seek
    // start and stop and sets the rate to 1.0. E_POINTER for a missing array or entry; the failure of a
    // pin's connection or seeker query, after the list has been released again.
    HRESULT SetPins(CBasePin* const* pins, const REFERENCE_TIME* offsets, int count);
    void ClearPins();
    int PinCount() const { return static_cast<int>(_seekers.size()); }
    IMediaSeeking* Seeker(int index) const { return _seekers[index]; }

    // The positions of the last seek (absolute, 100 ns).
    REFERENCE_TIME GetSeekStart() const { return _seek_start.load(); }
    REFERENCE_TIME GetSeekStop() const { return _seek_stop.load(); }
    // The last rate set, 1.0 after SetPins.
    double Rate() const { return _rate.load(); }

    HRESULT GetCapabilities(DWORD* capabilities) override;
    HRESULT CheckCapabilities(DWORD* capabilities) override;
    HRESULT IsFormatSupported(const GUID* format) override;
    HRESULT QueryPreferredFormat(GUID* format) override;
    HRESULT GetTimeFormat(GUID* format) override;
    HRESULT IsUsingTimeFormat(const GUID* format) override;
    HRESULT SetTimeFormat(const GUID* format) override;
    HRESULT GetDuration(LONGLONG* duration) override;
    HRESULT GetStopPosition(LONGLONG* stop) override;
    HRESULT GetCurrentPosition(LONGLONG* current) override;
    HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* target_format, LONGLONG source,
                              const GUID* source_format) override;
    HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override;
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    HRESULT SetRate(double rate) override;
    HRESULT GetRate(double* rate) override;
    HRESULT GetPreroll(LONGLONG* preroll) override;

    // True for an upstream pin that a seek must not reach.
    virtual bool IsPinExcluded(int index);

protected:
    void SetSeekStop(REFERENCE_TIME stop) { _seek_stop.store(stop); }

private:
    REFERENCE_TIME Offset(int index) const { return _offsets ? _offsets[index] : 0; }

    std::vector<IMediaSeeking*> _seekers;  // counted
    const REFERENCE_TIME* _offsets = nullptr;
    std::atomic<REFERENCE_TIME> _seek_start{0};
    std::atomic<REFERENCE_TIME> _seek_stop{0};
    std::atomic<double> _rate{1.0};
};

// Copies the stream times, media times and the sync-point, preroll and discontinuity flags from one
// sample to another, for filters that make a new output sample for each input sample. E_UNEXPECTED
// (what was copied so far stays) when a flag query answers neither S_OK nor S_FALSE.
HRESULT CopySampleProperties(IMediaSample* source, IMediaSample* target);

}  // namespace fw
