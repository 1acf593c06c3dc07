#pragma once

// The control object that the MJPEG capture card's driver installs, registered while this lives:
// it keeps the card's video output state (1 on, 2 off), takes only those two, and can be made to
// fail its reads as a card in trouble does.

#include <atomic>

#include "platform/object/hresult.h"

namespace fw::test {

class SimulatedCardControl {
public:
    SimulatedCardControl();
    ~SimulatedCardControl();
    SimulatedCardControl(const SimulatedCardControl&) = delete;
    SimulatedCardControl& operator=(const SimulatedCardControl&) = delete;

    LONG Output() const;
    void SetOutput(LONG state);
    // Makes every read of the output answer this failure (S_OK to stop).
    void FailReads(HRESULT result);
};

}  // namespace fw::test
