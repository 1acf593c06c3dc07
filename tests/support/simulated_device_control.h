#pragma once

// A device that takes control requests as a board's driver would: it keeps every request it
// took, in order, with its 32-bit argument, refuses a request that carries no 4-byte argument,
// and can be told to refuse the next requests.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/system/device_control.h"

namespace fw::test {

class SimulatedDeviceControl : public DeviceControl {
public:
    struct Request {
        std::uint32_t code, value;
        bool taken;
        bool operator==(const Request&) const = default;
    };

    bool Control(std::uint32_t code, const void* input, std::size_t input_size) override {
        std::lock_guard lock(_mutex);
        std::uint32_t value = 0;
        bool taken = input && input_size == sizeof value;
        if (taken)
            std::memcpy(&value, input, sizeof value);
        if (_refuse > 0) {
            --_refuse;
            taken = false;
        }
        _requests.push_back(Request{code, value, taken});
        _changed.notify_all();
        return taken;
    }

    // The next `count` requests are refused.
    void RefuseNext(int count) {
        std::lock_guard lock(_mutex);
        _refuse = count;
    }
    // Waits until `count` requests arrived (or a minute passed); the requests so far.
    std::vector<Request> WaitFor(std::size_t count) {
        std::unique_lock lock(_mutex);
        _changed.wait_for(lock, std::chrono::minutes(1), [&] { return _requests.size() >= count; });
        return _requests;
    }
    std::vector<Request> Requests() {
        std::lock_guard lock(_mutex);
        return _requests;
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<Request> _requests;
    int _refuse = 0;
};

}  // namespace fw::test
