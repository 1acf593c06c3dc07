#pragma once

// What the simulated device pins share: the mediums that wire a card's filters together, and the
// pin category that the capture graph builder asks for.

#include <cstring>
#include <vector>

#include "platform/graph/capture_devices.h"

namespace fw::test {

// Mixed into a device pin, which answers IKsPin through its own NonDelegatingQueryInterface.
class MediumPin : public IKsPin {
public:
    explicit MediumPin(std::vector<KSPIN_MEDIUM> mediums) : _mediums(std::move(mediums)) {}
    virtual ~MediumPin() = default;
    HRESULT KsQueryMediums(KSMULTIPLE_ITEM** mediums) override {
        return graph::MakeMediumBlock(_mediums, mediums);
    }

private:
    std::vector<KSPIN_MEDIUM> _mediums;
};

inline constexpr DWORD kPinCategoryProperty = 0;

// The pins' category, as the capture graph builder asks for it.
class PinCategory : public IKsPropertySet {
public:
    explicit PinCategory(const GUID& category) : _category(category) {}
    HRESULT Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) override { return E_PROP_ID_UNSUPPORTED; }
    HRESULT Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD size, DWORD* returned) override {
        if (set != AMPROPSETID_Pin || id != kPinCategoryProperty)
            return E_PROP_ID_UNSUPPORTED;
        if (!data || size < sizeof(GUID))
            return E_POINTER;
        std::memcpy(data, &_category, sizeof(GUID));
        if (returned)
            *returned = sizeof(GUID);
        return S_OK;
    }
    HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) override {
        if (set != AMPROPSETID_Pin || id != kPinCategoryProperty)
            return E_PROP_ID_UNSUPPORTED;
        if (support)
            *support = 1;  // get only
        return S_OK;
    }

private:
    GUID _category;
};

}  // namespace fw::test
