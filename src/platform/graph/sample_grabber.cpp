/*
 * Implements an in-place transform that watches a stream without altering it. For each sample
 * Transform checks the one-shot state, copies the bytes if buffering is on and picks up the
 * callback settings, all under _grab_lock, and then calls the callback with the lock released. The
 * ISampleGrabber methods set or read the same state under that lock, so an application can change
 * settings from its own threads while samples flow.
 */
#include <cstring>
#include <vector>

#include "platform/graph/stock_filters.h"

namespace fw::graph {
namespace {

// Passes samples through unchanged, showing each to a callback and keeping a copy of the last one
// when asked. The type it accepts can be narrowed to a partial type.
class SampleGrabber final : public CTransInPlaceFilter, public ISampleGrabber {
public:
    // The final false tells the base class that Transform leaves the data unmodified.
    SampleGrabber(IUnknown* outer, HRESULT* hr)
        : CTransInPlaceFilter("Sample Grabber", outer, CLSID_SampleGrabber, hr, false) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == ISampleGrabber::kIid)
            return GetInterface(static_cast<ISampleGrabber*>(this), object);
        return CTransInPlaceFilter::NonDelegatingQueryInterface(iid, object);
    }

    // Fields left empty in _wanted match anything, so a default CMediaType accepts every type.
    HRESULT CheckInputType(const CMediaType* mt) override {
        CAutoLock lock(&_grab_lock);
        return mt->MatchesPartial(&_wanted) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT Transform(IMediaSample* sample) override {
        ComPtr<ISampleGrabberCB> callback;
        LONG which = 0;
        {
            CAutoLock lock(&_grab_lock);
            // Once the one shot is taken, later samples are neither copied nor shown to the
            // callback until SetOneShot is called again.
            if (_one_shot && _shot_taken)
                return S_FALSE;
            if (_buffer_samples) {
                BYTE* data = nullptr;
                sample->GetPointer(&data);
                const LONG length = sample->GetActualDataLength();
                // Copies the bytes, because the sample's buffer goes back to its allocator for
                // reuse after delivery.
                _last.assign(data, data + length);
                _last_sample = sample;
            }
            // Taking the callback and its mode together keeps them a matching pair, and the local
            // ComPtr keeps the object alive if SetCallback replaces it during the call.
            callback = _callback;
            which = _which;
        }
        if (callback) {
            REFERENCE_TIME start = 0, end = 0;
            sample->GetTime(&start, &end);
            // Sample times count 100 ns units and the callback wants seconds: a start of
            // 15,000,000 becomes 1.5.
            const double time = double(start) / double(UNITS);
            if (which == 0) {
                callback->SampleCB(time, sample);
            } else {
                BYTE* data = nullptr;
                sample->GetPointer(&data);
                callback->BufferCB(time, data, sample->GetActualDataLength());
            }
        }
        if (_one_shot) {
            CAutoLock lock(&_grab_lock);
            _shot_taken = true;
        }
        return S_OK;
    }

    HRESULT SetOneShot(BOOL one_shot) override {
        CAutoLock lock(&_grab_lock);
        _one_shot = one_shot;
        // Each call rearms the grabber, even one that sets the mode it already has.
        _shot_taken = false;
        return S_OK;
    }

    // Null lifts the restriction. The new type matters for later type checks; a connection already
    // made is not checked again here.
    HRESULT SetMediaType(const AM_MEDIA_TYPE* mt) override {
        CAutoLock lock(&_grab_lock);
        if (mt)
            _wanted = *mt;
        else
            _wanted = CMediaType();
        return S_OK;
    }

    HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* mt) override {
        if (!mt)
            return E_POINTER;
        if (!m_pInput || !m_pInput->IsConnected())
            return VFW_E_NOT_CONNECTED;
        // The copy has a format block of its own, which the caller must free.
        return CopyMediaType(mt, &m_pInput->CurrentMediaType());
    }

    HRESULT SetBufferSamples(BOOL buffer) override {
        CAutoLock lock(&_grab_lock);
        _buffer_samples = buffer;
        return S_OK;
    }

    HRESULT GetCurrentBuffer(LONG* size, LONG* buffer) override {
        if (!size)
            return E_POINTER;
        CAutoLock lock(&_grab_lock);
        if (!_buffer_samples)
            return E_INVALIDARG;
        if (!_last_sample)
            return VFW_E_WRONG_STATE;
        // A null buffer asks for the size alone, so that the caller can allocate and call again.
        if (!buffer) {
            *size = LONG(_last.size());
            return S_OK;
        }
        // Sizes are in bytes although the buffer is typed LONG: with 1000 bytes kept, a *size of
        // 800 fails and nothing is written.
        if (*size < LONG(_last.size()))
            return E_OUTOFMEMORY;
        std::memcpy(buffer, _last.data(), _last.size());
        *size = LONG(_last.size());
        return S_OK;
    }

    HRESULT GetCurrentSample(IMediaSample**) override { return E_NOTIMPL; }

    HRESULT SetCallback(ISampleGrabberCB* callback, LONG which) override {
        // 0 selects SampleCB, which gets the sample itself; 1 selects BufferCB, which gets its
        // bytes and length.
        if (which != 0 && which != 1)
            return E_INVALIDARG;
        CAutoLock lock(&_grab_lock);
        _callback = callback;
        _which = which;
        return S_OK;
    }

private:
    CCritSec _grab_lock;
    CMediaType _wanted;
    bool _one_shot = false;
    bool _shot_taken = false;
    bool _buffer_samples = false;
    std::vector<BYTE> _last;
    void* _last_sample = nullptr;  // only says whether a sample was kept
    ComPtr<ISampleGrabberCB> _callback;
    LONG _which = 0;
};

}  // namespace

HRESULT CreateSampleGrabber(IUnknown* outer, REFIID iid, void** object) {
    return fw::CreateAggregatable<SampleGrabber>(outer, iid, object);
}

}  // namespace fw::graph
