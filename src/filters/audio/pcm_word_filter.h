#pragma once

// The LPCM/PCM word filter ("PcmWordFilter.ax"): turns 16-bit DVD LPCM (big-endian words) into PCM
// (little-endian words) and back by swapping the bytes of every word in place, and relabels the type.
// Wider LPCM packs its samples differently and is refused rather than turned into noise.

#include <cstdint>
#include <span>

#include "platform/graph/trans_in_place.h"
#include "platform/object/module.h"

namespace fw::audio {

inline constexpr CLSID CLSID_PcmWordFilter = fw::MakeGuid("{1DEEAD33-EA07-4DB4-807A-F796D8AEF9BB}");

// Exchanges the bytes of every pair; an odd last byte stays.
void SwapWords(std::span<uint8_t> data);

// The output type for a connected input type: DVD LPCM (tag 0) for PCM, PCM (tag 1) for DVD LPCM, with
// the first 18 bytes of the input's format block. E_FAIL when the input is neither.
HRESULT PcmWordOutputType(const CMediaType& input, CMediaType* output);

class PcmWordFilter : public CTransInPlaceFilter {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    PcmWordFilter(IUnknown* outer, HRESULT* hr);

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Transform(IMediaSample* sample) override;

    bool InputIsPcm() const { return _input_is_pcm; }
    bool Swapping() const { return _swap; }

private:
    bool _input_is_pcm = false;
    bool _swap = false;
};

const ModuleRecord& PcmWordModule();
// Registers the filter without pins in the auxiliary category (merit 0x200000).
HRESULT PcmWordRegisterServer();
HRESULT PcmWordUnregisterServer();

}  // namespace fw::audio
