#pragma once

// What the capture commands share: the capture libraries registered as a first start does, the
// simulated devices of FW_SIMULATED_DEVICES plugged in, and the engine.

#include <memory>
#include <string>
#include <vector>

#include "common/interfaces/capture.h"
#include "platform/object/com_ptr.h"
#include "support/simulated_devices.h"

namespace fw::probe {

class CaptureSetup {
public:
    CaptureSetup();
    ITlvnCaptureManager2* Manager() const { return _manager.Get(); }
    // Plugs in one more simulated device (a model key or friendly name).
    test::SimulatedDevice& Plug(const std::string& model, const std::string& source);

private:
    std::vector<std::unique_ptr<test::SimulatedDevice>> _devices;
    ComPtr<ITlvnCaptureManager2> _manager;
};

}  // namespace fw::probe
