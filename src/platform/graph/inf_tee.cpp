// The Infinite Pin Tee: one input and as many outputs as are connected, plus one free output. Every
// sample goes to each connected output, the same sample without copying. The outputs offer the input's
// type, so the input connects first; connecting the free output adds the next one ("Output2", ...).

#include <memory>
#include <string>
#include <vector>

#include "platform/graph/stock_filters.h"
#include "platform/graph/tee_input.h"
#include "platform/object/utf.h"

namespace fw::graph {
namespace {

class InfTee;

class InfTeeOutput;

class InfTeeInput final : public TeeInputPin<InfTee, InfTeeOutput> {
public:
    InfTeeInput(InfTee* tee, CCritSec* lock, HRESULT* hr) : TeeInputPin("Infinite Pin Tee input", tee, lock, hr) {}
};

class InfTeeOutput final : public CBaseOutputPin {
public:
    InfTeeOutput(InfTee* tee, CCritSec* lock, HRESULT* hr, const std::u16string& name);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT CompleteConnect(IPin* receive_pin) override;
    HRESULT Notify(IBaseFilter*, Quality) override { return E_NOTIMPL; }

private:
    InfTee* _tee;
};

class InfTee final : public CBaseFilter {
public:
    InfTee(IUnknown* outer, HRESULT* hr) : CBaseFilter("Infinite Pin Tee", outer, &_lock, CLSID_InfTee, hr), _input(this, &_lock, hr) {
        AddOutput(hr);
    }

    int GetPinCount() override {
        CAutoLock lock(&_lock);
        return 1 + static_cast<int>(_outputs.size());
    }
    CBasePin* GetPin(int index) override {
        CAutoLock lock(&_lock);
        if (index == 0)
            return &_input;
        if (index < 1 || index > static_cast<int>(_outputs.size()))
            return nullptr;
        return _outputs[static_cast<size_t>(index - 1)].get();
    }

    // Keeps one output free: called when an output has connected.
    void OutputConnected() {
        CAutoLock lock(&_lock);
        for (const auto& output : _outputs)
            if (!output->IsConnected())
                return;
        HRESULT hr = S_OK;
        AddOutput(&hr);
        IncrementPinVersion();
    }

    InfTeeInput& Input() { return _input; }
    template <class Action>
    HRESULT EachOutput(Action action) {
        std::vector<InfTeeOutput*> connected;
        {
            CAutoLock lock(&_lock);
            for (const auto& output : _outputs)
                if (output->IsConnected())
                    connected.push_back(output.get());
        }
        HRESULT result = S_OK;
        for (InfTeeOutput* output : connected) {
            const HRESULT hr = action(*output);
            if (FAILED(hr) && SUCCEEDED(result))
                result = hr;
        }
        return result;
    }

private:
    void AddOutput(HRESULT* hr) {
        const std::u16string name = Utf8ToUtf16("Output" + std::to_string(_outputs.size() + 1));
        _outputs.push_back(std::make_unique<InfTeeOutput>(this, &_lock, hr, name));
    }

    CCritSec _lock;
    InfTeeInput _input;
    // Pins live as long as the filter: a pin's references are the filter's.
    std::vector<std::unique_ptr<InfTeeOutput>> _outputs;
};

InfTeeOutput::InfTeeOutput(InfTee* tee, CCritSec* lock, HRESULT* hr, const std::u16string& name)
    : CBaseOutputPin("Infinite Pin Tee output", tee, lock, hr, name.c_str()), _tee(tee) {}

HRESULT InfTeeOutput::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    // The input's samples travel on and this pin's own allocator is never drawn from; it still takes
    // the input's counts and sizes, which a downstream filter that sizes its own buffers by what it is
    // offered relies on.
    ALLOCATOR_PROPERTIES upstream{};
    if (IMemAllocator* input = _tee->Input().Allocator(); input && SUCCEEDED(input->GetProperties(&upstream))) {
        request->cBuffers = std::max(request->cBuffers, upstream.cBuffers);
        request->cbBuffer = std::max(request->cbBuffer, upstream.cbBuffer);
        if (request->cbAlign == 0)
            request->cbAlign = upstream.cbAlign;
    }
    request->cBuffers = std::max<LONG>(request->cBuffers, 1);
    request->cbBuffer = std::max<LONG>(request->cbBuffer, 1);
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
}

HRESULT InfTeeOutput::CheckMediaType(const CMediaType* mt) {
    if (!_tee->Input().IsConnected())
        return VFW_E_NOT_CONNECTED;
    return mt && *mt == _tee->Input().CurrentMediaType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT InfTeeOutput::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    if (!_tee->Input().IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    *mt = _tee->Input().CurrentMediaType();
    return S_OK;
}

HRESULT InfTeeOutput::CompleteConnect(IPin* receive_pin) {
    const HRESULT hr = CBaseOutputPin::CompleteConnect(receive_pin);
    if (SUCCEEDED(hr))
        _tee->OutputConnected();
    return hr;
}

}  // namespace

HRESULT CreateInfTee(IUnknown* outer, REFIID iid, void** object) {
    return fw::CreateAggregatable<InfTee>(outer, iid, object);
}

}  // namespace fw::graph
