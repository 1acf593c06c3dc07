#pragma once

// The in-place filter of the frame-grabbing graph: passes samples on until it is armed, then keeps a
// copy of the first sample that arrives, wakes the waiting requester and holds back everything after
// it until it is armed again.

#include <vector>

#include "platform/graph/sync.h"
#include "platform/graph/trans_in_place.h"

namespace fw {

inline constexpr CLSID CLSID_DIOMediaGrabber = MakeGuid("{A56DBF21-8D41-11D3-8659-00105A09BB78}");

struct IMediaGrabber : IUnknown {
    static constexpr IID kIid = MakeGuid("{9D637AE1-8D32-11D3-8659-00105A09BB78}");
    // Non-zero: grab the next sample instead of passing it on. Forgets what was grabbed.
    virtual HRESULT Arm(LONG armed) = 0;
    // Waits at most 6 s for a grab or the end of the stream; `data` receives the grabber's own copy
    // (valid until the next grab) and `size` its length, 0 when nothing came.
    virtual HRESULT WaitForSample(BYTE** data, LONG* size) = 0;
    // Fixes the one type both pins accept and offer; copied.
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* mt) = 0;
};
inline constexpr const IID& IID_IMediaGrabber = IMediaGrabber::kIid;

// How long WaitForSample waits.
inline constexpr DWORD kGrabTimeoutMs = 6000;

class DIOMediaGrabber : public CTransInPlaceFilter, public IMediaGrabber {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    DIOMediaGrabber(IUnknown* outer, HRESULT* hr);
    ~DIOMediaGrabber() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT Arm(LONG armed) override;
    HRESULT WaitForSample(BYTE** data, LONG* size) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE* mt) override;

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT Transform(IMediaSample* sample) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT EndFlush() override;
    CBasePin* CreatePin(int index) override;

    // The type the pins are fixed to, or null; and whether one is.
    const CMediaType* FixedType() const { return _has_type ? &_media_type : nullptr; }
    const std::string& Name() const { return _name; }

private:
    LONG _grabbed_size = 0;
    std::vector<BYTE> _buffer;
    int _instance;
    std::string _name;
    CCritSec _lock;
    LONG _armed = 0;
    bool _taken = false;  // the sample of this arming has come
    CAMEvent _grab_event{TRUE};
    CMediaType _media_type;
    bool _has_type = false;
};

}  // namespace fw
