#include "titler/control/device_queue.h"

#include <utility>

#include "platform/object/trace.h"
#include "platform/system/clock.h"
#include "platform/system/device_control.h"

namespace fw::titler {

void DeviceQueue::Start(DeviceControl* device) {
    Stop();
    _stop = false;
    _write = 0;
    _read = 0;
    _device = device;
    std::promise<void> ended;
    _ended = ended.get_future();
    _worker = std::jthread([this, ended = std::move(ended)]() mutable {
        Run();
        ended.set_value();
    });
}

int DeviceQueue::Post(std::uint32_t code, std::uint32_t value) {
    const std::uint32_t at = _write.load(std::memory_order_relaxed);
    const std::uint32_t next = (at + 1) % kEntries;
    if (next == _read.load(std::memory_order_acquire))
        return 0;
    _entries[at] = Entry{code, value};
    // The entry is in place before the index that hands it to the worker.
    _write.store(next, std::memory_order_release);
    return 1;
}

void DeviceQueue::Run() {
    while (!_stop.load()) {
        const std::uint32_t at = _read.load(std::memory_order_relaxed);
        if (at != _write.load(std::memory_order_acquire)) {
            const Entry entry = _entries[at];
            _read.store((at + 1) % kEntries, std::memory_order_release);
            // A request the device refuses is dropped: nobody waits for its answer.
            if (_device)
                _device->Control(entry.code, &entry.value, sizeof entry.value);
        }
        Clock::SleepMs(kRestMs);
    }
}

void DeviceQueue::Stop() {
    if (!_worker.joinable())
        return;
    _stop = true;
    // A device call that hangs keeps the worker: it is reported and still waited for, never
    // killed, since it uses the queue.
    if (_ended.wait_until(Clock::RealDeadline(kStopWaitMs)) == std::future_status::timeout)
        TracePrintf("DeviceQueue::Stop - the worker did not end within %u ms\n", unsigned(kStopWaitMs));
    _worker.join();
    _device = nullptr;
}

}  // namespace fw::titler
