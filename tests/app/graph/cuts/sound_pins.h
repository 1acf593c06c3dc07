#pragma once

// The pins of the stand-in sound filters that the cut tests build their chains from.

#include <functional>

#include "platform/graph/base_filter.h"

namespace fw::test {

// Takes any sound.
class AnyAudioInput : public CBaseInputPin {
public:
    AnyAudioInput(CBaseFilter* filter, CCritSec* lock) : CBaseInputPin("in", filter, lock, nullptr, u"In") {}
    HRESULT CheckMediaType(const CMediaType* mt) override {
        return mt->majortype == MEDIATYPE_Audio ? S_OK : S_FALSE;
    }
};

// Offers `fixed` when given, else what `turn` makes of the type its filter's input got.
class StandInAudioOutput : public CBaseOutputPin {
public:
    using Turn = std::function<CMediaType(const CMediaType&)>;
    StandInAudioOutput(CBaseFilter* filter, CCritSec* lock, CBasePin* input, Turn turn,
                       const CMediaType* fixed)
        : CBaseOutputPin("out", filter, lock, nullptr, u"Out"),
          _input(input),
          _turn(std::move(turn)),
          _fixed(fixed) {}
    HRESULT CheckMediaType(const CMediaType* mt) override {
        return mt->majortype == MEDIATYPE_Audio ? S_OK : S_FALSE;
    }
    HRESULT GetMediaType(int position, CMediaType* mt) override {
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        if (_fixed) {
            *mt = *_fixed;
            return S_OK;
        }
        if (!_input || !_input->IsConnected())
            return VFW_S_NO_MORE_ITEMS;
        *mt = _turn ? _turn(_input->CurrentMediaType()) : _input->CurrentMediaType();
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        request->cBuffers = 1;
        request->cbBuffer = 1 << 16;
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(request, &actual);
    }

private:
    CBasePin* _input;
    Turn _turn;
    const CMediaType* _fixed;
};

}  // namespace fw::test
