#pragma once

#include <set>
#include <string>

namespace fw {

class Capturer;

// Offers a capture device that is plugged in while the program runs: no shell starts the program
// for it, so the program looks for it itself. Each look reads the hardware present; when a device
// arrived since the last one and the capture manager, listing its devices again, finds one it did
// not list before, the user is asked whether to capture from it. UI thread.
class CaptureDeviceWatch {
public:
    // The first look only learns what is there. Returns the device the user chose to capture
    // from, made the current one, or null.
    Capturer* Look();

private:
    std::set<std::string> _hardware;
    bool _started = false;
    // The question's own loop runs the timers that call Look again.
    bool _asking = false;
};

}  // namespace fw
