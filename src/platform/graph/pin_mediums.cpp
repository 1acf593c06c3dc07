// The mediums of device pins: how the capture graph builder tells which crossbar, tuner and TV audio
// device belongs to a capture filter.

#include <cstring>

#include "platform/graph/capture_devices.h"
#include "platform/object/com_ptr.h"
#include "platform/object/memory.h"

namespace fw::graph {

// Returns the mediums that tie this pin to a particular device. A null pin, a pin without IKsPin
// or a failed query gives an empty list, so callers cannot tell these from a pin with none.
std::vector<KSPIN_MEDIUM> PinMediums(IPin* pin) {
    std::vector<KSPIN_MEDIUM> mediums;
    ComPtr<IKsPin> ks;
    if (!pin || FAILED(pin->QueryInterface(IKsPin::kIid, ks.ReleaseAndGetVoidAddress())) || !ks)
        return mediums;
    KSMULTIPLE_ITEM* block = nullptr;
    if (FAILED(ks->KsQueryMediums(&block)) || !block)
        return mediums;
    // Count is capped by what Size has room for. With an 8-byte header and 24-byte items, a Size
    // of 56 allows two items even if Count says 3.
    const ULONG fits = block->Size >= sizeof(KSMULTIPLE_ITEM)
                           ? (block->Size - sizeof(KSMULTIPLE_ITEM)) / sizeof(KSPIN_MEDIUM)
                           : 0;
    const auto* items = reinterpret_cast<const BYTE*>(block + 1);
    for (ULONG i = 0; i < std::min(block->Count, fits); ++i) {
        KSPIN_MEDIUM medium;
        std::memcpy(&medium, items + i * sizeof(KSPIN_MEDIUM), sizeof medium);
        if (medium.Set != KSMEDIUMSETID_Standard && medium.Set != GUID_NULL)
            mediums.push_back(medium);
    }
    CoTaskMemFree(block);
    return mediums;
}

// On success the caller owns the block and frees it with CoTaskMemFree; on failure *block is left
// alone. An empty list still gives a header, with Count 0.
HRESULT MakeMediumBlock(const std::vector<KSPIN_MEDIUM>& mediums, KSMULTIPLE_ITEM** block) {
    if (!block)
        return E_POINTER;
    const size_t size = sizeof(KSMULTIPLE_ITEM) + mediums.size() * sizeof(KSPIN_MEDIUM);
    auto* made = static_cast<KSMULTIPLE_ITEM*>(CoTaskMemAlloc(size));
    if (!made)
        return E_OUTOFMEMORY;
    made->Size = static_cast<ULONG>(size);
    made->Count = static_cast<ULONG>(mediums.size());
    if (!mediums.empty())
        std::memcpy(made + 1, mediums.data(), mediums.size() * sizeof(KSPIN_MEDIUM));
    *block = made;
    return S_OK;
}

}  // namespace fw::graph
