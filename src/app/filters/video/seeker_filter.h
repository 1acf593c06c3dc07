#pragma once

// Two small in-place filters of the program's own graphs. SeekerFilter answers the seeking of the
// stream above it on the filter itself, so that graph code asks one known filter. ThrottleFilter
// keeps two streams of one graph in step: a stream more than half a second ahead of its partner is
// held until the partner catches up.

#include <atomic>

#include "platform/graph/trans_in_place.h"

namespace fw {

inline constexpr CLSID CLSID_SeekerFilter = MakeGuid("{6B5DA461-5639-11D3-AEAD-00105A5E1DA8}");
inline constexpr CLSID CLSID_ThrottleFilter = MakeGuid("{AFE833F1-218A-4A4A-97A4-5C5B5D561D5B}");

class SeekerFilter : public CTransInPlaceFilter {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    SeekerFilter(IUnknown* outer, HRESULT* hr);

    DECLARE_IUNKNOWN
    // IMediaSeeking and IMediaPosition come from the output pin, which passes them upstream.
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT CheckInputType(const CMediaType*) override { return S_OK; }
    HRESULT Transform(IMediaSample*) override { return S_OK; }
    CBasePin* CreatePin(int index) override;
};

struct IThrottle : IUnknown {
    static constexpr IID kIid = MakeGuid("{37BEDEF6-E90C-4EAD-8919-29AE612E8AEE}");
    // The other throttle; not counted.
    virtual HRESULT SetPartner(IThrottle* partner) = 0;
    // Called by the partner with its last start: `release` frees a held stream; otherwise `hold`
    // (may be null) says whether the partner is too far ahead of this filter.
    virtual HRESULT Report(REFERENCE_TIME time, BOOL release, LONG* hold) = 0;
};
inline constexpr const IID& IID_IThrottle = IThrottle::kIid;

class ThrottleFilter : public CTransInPlaceFilter, public IThrottle {
public:
    static constexpr REFERENCE_TIME kLeadLimit = 5000000;

    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    ThrottleFilter(IUnknown* outer, HRESULT* hr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT SetPartner(IThrottle* partner) override;
    HRESULT Report(REFERENCE_TIME time, BOOL release, LONG* hold) override;

    HRESULT CheckInputType(const CMediaType*) override { return S_OK; }
    HRESULT Transform(IMediaSample* sample) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    // A held stream is let go before the base class waits for the stream to leave the filter.
    HRESULT Stop() override;
    HRESULT BeginFlush() override;
    HRESULT EndOfStream() override;

    bool IsHolding() const { return _holding; }

private:
    void ReleaseHold();

    REFERENCE_TIME _lead_limit = kLeadLimit;
    std::atomic<IThrottle*> _partner{nullptr};
    CAMEvent _hold_event{TRUE};
    std::atomic<REFERENCE_TIME> _last_start{0};
    std::atomic<REFERENCE_TIME> _last_stop{0};
    std::atomic<bool> _ended{false};
    std::atomic<bool> _active{false};
    std::atomic<bool> _holding{false};
};

}  // namespace fw
