#pragma once

// What the simulated device pins share: the mediums that wire a card's filters together.

#include <vector>

#include "platform/graph/capture_devices.h"

namespace fw::test {

// Mixed into a device pin, which answers IKsPin through its own NonDelegatingQueryInterface.
class MediumPin : public IKsPin {
public:
    explicit MediumPin(std::vector<KSPIN_MEDIUM> mediums) : _mediums(std::move(mediums)) {}
    virtual ~MediumPin() = default;
    HRESULT KsQueryMediums(KSMULTIPLE_ITEM** mediums) override { return graph::MakeMediumBlock(_mediums, mediums); }

private:
    std::vector<KSPIN_MEDIUM> _mediums;
};

}  // namespace fw::test
