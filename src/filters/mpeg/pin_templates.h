#pragma once

// The pin templates of the module's filters. A pin keeps a count of its own, so that a filter with
// a growing set of pins can drop a spare pin once nobody outside holds it; every reference also
// holds the filter, so a pin never outlives it. The media type check is guarded against re-entry,
// and the input side adds stream-control hooks and a parameter face of its own.

#include <atomic>

#include <memory>

#include "common/codec/mux_pos_pass_thru.h"
#include "common/codec/params.h"
#include "platform/graph/base_filter.h"

namespace fw::mpeg {

template <class B>
class CUBasePin : public B {
public:
    using B::B;

    ULONG NonDelegatingAddRef() override {
        {
            CAutoLock lock(this->m_pFilter->GetLock());
            ++_count;
        }
        return this->m_pFilter->AddRef();
    }
    ULONG NonDelegatingRelease() override {
        CBaseFilter* filter = this->m_pFilter;
        ReleaseOwn();
        return filter->Release();
    }

    HRESULT CheckMediaType(const CMediaType* mt) final {
        CAutoLock lock(&_pin_lock);
        if (_checking)
            return S_OK;
        _checking = true;
        const HRESULT hr = CheckMediaTypeImpl(mt);
        _checking = false;
        return hr;
    }
    HRESULT Run(REFERENCE_TIME) override { return S_OK; }
    HRESULT Active() override { return S_OK; }

    // The filter's own reference, taken when the pin joins its list.
    void HoldForList() {
        CAutoLock lock(this->m_pFilter->GetLock());
        ++_count;
    }

protected:
    virtual HRESULT CheckMediaTypeImpl(const CMediaType* mt) = 0;
    // Called with the filter lock held when only the list's reference is left; true when the pin
    // has been destroyed.
    virtual bool OnLastOuterRelease() { return false; }

    CCritSec _pin_lock;

private:
    void ReleaseOwn() {
        CAutoLock lock(this->m_pFilter->GetLock());
        if (_count > 0 && --_count == 1)
            OnLastOuterRelease();
    }

    ULONG _count = 0;
    bool _checking = false;
};

// The pin's own parameter face: it takes and answers nothing unless the pin handles an id.
class CPinParams : public IGetSetParam {
public:
    explicit CPinParams(IUnknown* pin) : _pin(pin) {}
    HRESULT QueryInterface(REFIID iid, void** object) override { return _pin->QueryInterface(iid, object); }
    ULONG AddRef() override { return _pin->AddRef(); }
    ULONG Release() override { return _pin->Release(); }
    HRESULT SetParam(LONG, LONG) override { return S_OK; }
    HRESULT GetParam(LONG, LONG*) override { return S_OK; }

private:
    IUnknown* _pin;
};

template <class B>
class CUBaseInputPin : public CUBasePin<B> {
public:
    using CUBasePin<B>::CUBasePin;

    HRESULT EndOfStream() override {
        CAutoLock lock(&this->_pin_lock);
        _end_of_stream = true;
        return OnEndOfStream();
    }
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
        HRESULT hr;
        {
            CAutoLock lock(&this->_pin_lock);
            _end_of_stream = false;
            _new_segment = true;
            hr = OnNewSegment(start, stop, rate);
        }
        return SUCCEEDED(hr) ? B::NewSegment(start, stop, rate) : hr;
    }
    HRESULT BeginFlush() override {
        const HRESULT hr = B::BeginFlush();
        OnBeginFlush();
        return hr;
    }
    HRESULT EndFlush() override {
        OnEndFlush();
        return B::EndFlush();
    }

protected:
    virtual HRESULT OnEndOfStream() { return S_OK; }
    virtual HRESULT OnNewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }
    virtual HRESULT OnBeginFlush() { return S_OK; }
    virtual HRESULT OnEndFlush() { return S_OK; }

    bool _end_of_stream = false;
    bool _new_segment = false;
    bool _by_reference = false;
};

// The output side: seeking handed upstream through a pass-through over all inputs, parameters
// answered by the filter, and end of stream delivered once per run after a preparation hook.
template <class B>
class CUBaseOutputPin : public CUBasePin<B> {
public:
    using CUBasePin<B>::CUBasePin;

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        if (iid == IGetSetParam::kIid)
            return this->m_pFilter->QueryInterface(iid, object);
        if (iid == IMediaSeeking::kIid || iid == IMediaPosition::kIid) {
            if (!_seeking) {
                HRESULT hr = S_OK;
                auto seeking = std::make_unique<CMuxPosPassThru>("CMuxPosPassThru", this->GetOwner(), &hr,
                                                                 this->m_pFilter);
                if (FAILED(hr))
                    return VFW_E_NO_INTERFACE;
                _seeking = std::move(seeking);
            }
            return _seeking->NonDelegatingQueryInterface(iid, object);
        }
        return B::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        const long size = GetBufferSize();
        if (size < 1)
            return E_UNEXPECTED;
        request->cbBuffer = size;
        request->cBuffers = GetBufferCount();
        if (request->cbAlign < 1)
            request->cbAlign = 1;
        ALLOCATOR_PROPERTIES actual{};
        const HRESULT hr = allocator->SetProperties(request, &actual);
        if (FAILED(hr))
            return hr;
        return actual.cBuffers < request->cBuffers || actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
    }

    HRESULT DeliverEndOfStream() override {
        if (_end_delivered)
            return S_OK;
        const HRESULT hr = PrepareEndOfStream();
        if (FAILED(hr))
            return hr;
        _end_delivered = true;
        if (!this->m_Connected)
            return VFW_E_NOT_CONNECTED;
        return this->m_Connected->EndOfStream();
    }

protected:
    virtual int GetBufferCount() = 0;
    virtual long GetBufferSize() = 0;
    virtual HRESULT PrepareEndOfStream() { return S_OK; }

    std::atomic<bool> _end_delivered{false};

private:
    std::unique_ptr<CMuxPosPassThru> _seeking;
};

}  // namespace fw::mpeg
