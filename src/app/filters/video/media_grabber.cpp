#include "app/filters/video/media_grabber.h"

#include <atomic>
#include <cstdio>
#include <new>

#include "platform/object/trace.h"

namespace fw {
namespace {

std::atomic<int> g_grabber_count{0};

// While the grabber has a type of its own, both pins accept and offer only that type; otherwise
// they behave as in-place pins and offer what the far side offers.
template <class Base>
class GrabberPin : public Base {
public:
    GrabberPin(const char* object_name, DIOMediaGrabber* filter, HRESULT* hr, LPCWSTR name)
        : Base(object_name, filter, hr, name), _grabber(filter) {}

    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override {
        if (_grabber->FixedType() != nullptr)
            return CBasePin::EnumMediaTypes(types);
        return Base::EnumMediaTypes(types);
    }
    HRESULT GetMediaType(int position, CMediaType* mt) override {
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        if (const CMediaType* fixed = _grabber->FixedType()) {
            *mt = *fixed;
            return S_OK;
        }
        if (!this->IsConnected())
            return VFW_S_NO_MORE_ITEMS;
        *mt = this->CurrentMediaType();
        return S_OK;
    }
    HRESULT CheckMediaType(const CMediaType* mt) override {
        if (const CMediaType* fixed = _grabber->FixedType())
            return *mt == *fixed ? S_OK : E_FAIL;
        return Base::CheckMediaType(mt);
    }

private:
    DIOMediaGrabber* _grabber;
};

}  // namespace

CUnknown* DIOMediaGrabber::CreateInstance(IUnknown* outer, HRESULT* hr) {
    auto* grabber = new (std::nothrow) DIOMediaGrabber(outer, hr);
    if (grabber == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
    return grabber;
}

DIOMediaGrabber::DIOMediaGrabber(IUnknown* outer, HRESULT* hr)
    : CTransInPlaceFilter("DIOMediaGrabber", outer, CLSID_DIOMediaGrabber, hr, true),
      _instance(++g_grabber_count) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%d", "DIOMediaGrabber", _instance);
    _name = name;
}

DIOMediaGrabber::~DIOMediaGrabber() = default;

HRESULT DIOMediaGrabber::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IID_IMediaGrabber)
        return GetInterface(static_cast<IMediaGrabber*>(this), object);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(iid, object);
}

CBasePin* DIOMediaGrabber::CreatePin(int index) {
    if (m_pInput == nullptr) {
        HRESULT hr = S_OK;
        m_pInput = new GrabberPin<CTransInPlaceInputPin>("MediaGrabber input pin", this, &hr, u"MediaGrabber Input");
        m_pOutput =
            new GrabberPin<CTransInPlaceOutputPin>("MediaGrabber output pin", this, &hr, u"MediaGrabber Output");
    }
    if (index == 0)
        return m_pInput;
    if (index == 1)
        return m_pOutput;
    return nullptr;
}

HRESULT DIOMediaGrabber::Arm(LONG armed) {
    CAutoLock lock(&_lock);
    _grab_event.Reset();
    _armed = armed;
    _grabbed_size = 0;
    _taken = false;
    return S_OK;
}

HRESULT DIOMediaGrabber::WaitForSample(BYTE** data, LONG* size) {
    // The requester waits without the lock: the streaming thread needs it to hand the sample over.
    if (!_grab_event.Wait(kGrabTimeoutMs)) {
        CAutoLock lock(&_lock);
        _grabbed_size = 0;
    }
    CAutoLock lock(&_lock);
    if (data != nullptr)
        *data = _grabbed_size > 0 ? _buffer.data() : nullptr;
    if (size != nullptr)
        *size = _grabbed_size;
    _grabbed_size = 0;
    _grab_event.Reset();
    return S_OK;
}

HRESULT DIOMediaGrabber::SetMediaType(const AM_MEDIA_TYPE* mt) {
    if (mt == nullptr)
        return E_POINTER;
    CAutoLock lock(&_lock);
    _media_type = *mt;
    _has_type = true;
    return S_OK;
}

HRESULT DIOMediaGrabber::CheckInputType(const CMediaType* mt) {
    if (_has_type && !(*mt == _media_type))
        return E_FAIL;
    return S_OK;
}

HRESULT DIOMediaGrabber::Transform(IMediaSample*) {
    return S_OK;
}

HRESULT DIOMediaGrabber::Receive(IMediaSample* sample) {
    {
        CAutoLock lock(&_lock);
        if (_armed != 0) {
            // Only the first sample after Arm is kept; S_FALSE tells the upstream to stop sending.
            if (!_taken) {
                BYTE* bytes = nullptr;
                const LONG length = sample->GetActualDataLength();
                if (SUCCEEDED(sample->GetPointer(&bytes)) && bytes != nullptr && length > 0) {
                    _buffer.assign(bytes, bytes + length);
                    _grabbed_size = length;
                } else {
                    _grabbed_size = 0;
                }
                _taken = true;
                _grab_event.Set();
            }
            return S_FALSE;
        }
    }
    return CTransInPlaceFilter::Receive(sample);
}

HRESULT DIOMediaGrabber::EndOfStream() {
    // A waiting grab returns at once with nothing.
    _grab_event.Set();
    return CTransInPlaceFilter::EndOfStream();
}

HRESULT DIOMediaGrabber::EndFlush() {
    {
        // A flush ends the old position: what was taken or ended before it belongs to a frame the
        // requester no longer wants, so an armed grab waits for the first sample after the seek.
        CAutoLock lock(&_lock);
        if (_armed != 0) {
            _grabbed_size = 0;
            _taken = false;
            _grab_event.Reset();
        }
    }
    if (m_pOutput == nullptr || !m_pOutput->IsConnected())
        return S_OK;
    return CTransInPlaceFilter::EndFlush();
}

}  // namespace fw
