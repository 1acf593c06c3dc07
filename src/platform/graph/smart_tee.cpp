// The Smart Tee: one input and two outputs, "Capture" and "Preview". Every sample goes to the capture
// output; the preview output gets the same sample, without copying, while it is connected. The outputs
// offer the input's type, so the input connects first.

#include "platform/graph/capture_devices.h"
#include "platform/graph/stock_filters.h"

namespace fw::graph {
namespace {

class SmartTee;

class TeeInput final : public CBaseInputPin {
public:
    TeeInput(SmartTee* tee, CCritSec* lock, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* mt) override { return mt && mt->IsValid() ? S_OK : E_INVALIDARG; }
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT BreakConnect() override;
    IMemAllocator* Allocator() const { return m_pAllocator; }

private:
    SmartTee* _tee;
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

TeeInput::TeeInput(SmartTee* tee, CCritSec* lock, HRESULT* hr) : CBaseInputPin("Smart Tee input", tee, lock, hr, u"Input"), _tee(tee) {}

HRESULT TeeInput::Receive(IMediaSample* sample) {
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    return _tee->EachOutput([sample](TeeOutput& output) { return output.Deliver(sample); });
}

HRESULT TeeInput::EndOfStream() {
    return _tee->EachOutput([](TeeOutput& output) { return output.DeliverEndOfStream(); });
}

HRESULT TeeInput::BeginFlush() {
    CBaseInputPin::BeginFlush();
    return _tee->EachOutput([](TeeOutput& output) { return output.DeliverBeginFlush(); });
}

HRESULT TeeInput::EndFlush() {
    _tee->EachOutput([](TeeOutput& output) { return output.DeliverEndFlush(); });
    return CBaseInputPin::EndFlush();
}

HRESULT TeeInput::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CBasePin::NewSegment(start, stop, rate);
    return _tee->EachOutput([&](TeeOutput& output) { return output.DeliverNewSegment(start, stop, rate); });
}

HRESULT TeeInput::BreakConnect() { return CBaseInputPin::BreakConnect(); }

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
