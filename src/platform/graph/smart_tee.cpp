// The Smart Tee: one input and two outputs, "Capture" and "Preview". Every sample goes to the capture
// output; the preview output gets the same sample, without copying, while it is connected. The outputs
// offer the input's type, so the input connects first.

#include "platform/graph/capture_devices.h"
#include "platform/graph/stock_filters.h"
#include "platform/graph/tee_input.h"

namespace fw::graph {
namespace {

class SmartTee;

class TeeOutput;

class TeeInput final : public TeeInputPin<SmartTee, TeeOutput> {
public:
    TeeInput(SmartTee* tee, CCritSec* lock, HRESULT* hr) : TeeInputPin("Smart Tee input", tee, lock, hr) {}
};

class TeeOutput final : public CBaseOutputPin {
public:
    TeeOutput(SmartTee* tee, CCritSec* lock, HRESULT* hr, LPCWSTR name);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Notify(IBaseFilter*, Quality) override { return E_NOTIMPL; }

private:
    SmartTee* _tee;
};

class SmartTee final : public CBaseFilter {
public:
    SmartTee(IUnknown* outer, HRESULT* hr)
        : CBaseFilter("Smart Tee", outer, &_lock, CLSID_SmartTee, hr),
          _input(this, &_lock, hr),
          _capture(this, &_lock, hr, u"Capture"),
          _preview(this, &_lock, hr, u"Preview") {}

    int GetPinCount() override { return 3; }
    CBasePin* GetPin(int index) override {
        switch (index) {
        case 0: return &_input;
        case 1: return &_capture;
        case 2: return &_preview;
        default: return nullptr;
        }
    }

    TeeInput& Input() { return _input; }
    template <class Action>
    HRESULT EachOutput(Action action) {
        HRESULT result = S_OK;
        for (TeeOutput* output : {&_capture, &_preview}) {
            if (!output->IsConnected())
                continue;
            const HRESULT hr = action(*output);
            // The capture output's answer counts; the preview may fall behind.
            if (output == &_capture)
                result = hr;
        }
        return result;
    }

private:
    CCritSec _lock;
    TeeInput _input;
    TeeOutput _capture;
    TeeOutput _preview;
};


TeeOutput::TeeOutput(SmartTee* tee, CCritSec* lock, HRESULT* hr, LPCWSTR name)
    : CBaseOutputPin("Smart Tee output", tee, lock, hr, name), _tee(tee) {}

// The input's samples travel on and this pin's own allocator is never drawn from; it is sized as the
// input's, so that a filter below that sizes its buffers by the samples it is given gets room for them.
HRESULT TeeOutput::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    ALLOCATOR_PROPERTIES upstream{};
    if (IMemAllocator* input = _tee->Input().Allocator(); input && SUCCEEDED(input->GetProperties(&upstream))) {
        request->cBuffers = std::max(request->cBuffers, upstream.cBuffers);
        request->cbBuffer = std::max(request->cbBuffer, upstream.cbBuffer);
    }
    request->cBuffers = std::max<LONG>(request->cBuffers, 1);
    request->cbBuffer = std::max<LONG>(request->cbBuffer, 1);
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
}

HRESULT TeeOutput::CheckMediaType(const CMediaType* mt) {
    if (!_tee->Input().IsConnected())
        return VFW_E_NOT_CONNECTED;
    return mt && *mt == _tee->Input().CurrentMediaType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT TeeOutput::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    if (!_tee->Input().IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    *mt = _tee->Input().CurrentMediaType();
    return S_OK;
}

}  // namespace

HRESULT CreateSmartTee(IUnknown* outer, REFIID iid, void** object) {
    return fw::CreateAggregatable<SmartTee>(outer, iid, object);
}

}  // namespace fw::graph
