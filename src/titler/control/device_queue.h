#pragma once

// A ring of device control commands, sent one by one to a device by a worker thread of its own,
// so that the thread that posts them never waits for the device. One thread posts; the ring is
// shared with the worker without a lock: the poster alone moves the write index and fills the
// entries, the worker alone moves the read index.

#include <array>
#include <atomic>
#include <cstdint>
#include <future>
#include <thread>

namespace fw {
class DeviceControl;
}

namespace fw::titler {

class DeviceQueue {
public:
    // The ring has room for one entry less than it has entries.
    static constexpr std::uint32_t kEntries = 256;
    // How long the worker rests after each look at the ring, in clock milliseconds.
    static constexpr std::uint32_t kRestMs = 5;
    // How long Stop waits before it reports a worker that does not end.
    static constexpr std::uint32_t kStopWaitMs = 5000;

    DeviceQueue() = default;
    ~DeviceQueue() { Stop(); }
    DeviceQueue(const DeviceQueue&) = delete;
    DeviceQueue& operator=(const DeviceQueue&) = delete;

    // Empties the ring and starts the worker on `device`, which must outlive Stop. A queue that
    // runs is stopped first.
    void Start(DeviceControl* device);
    // Queues the code with its 32-bit value: 1, or 0 when the ring is full. Nothing blocks; a
    // stopped queue keeps what it is given.
    int Post(std::uint32_t code, std::uint32_t value);
    // Ends the worker and joins it; commands not yet sent stay unsent. Nothing when not started.
    void Stop();
    bool IsRunning() const { return _worker.joinable(); }

private:
    struct Entry {
        std::uint32_t code = 0, value = 0;
    };
    void Run();

    std::jthread _worker;
    std::future<void> _ended;
    std::atomic<bool> _stop{false};
    DeviceControl* _device = nullptr;
    std::array<Entry, kEntries> _entries{};
    std::atomic<std::uint32_t> _write{0}, _read{0};
};

}  // namespace fw::titler
