#pragma once

#include <cstdint>

namespace fw {

// Messages that the monitor gives the application's main window.
constexpr uint32_t kOutOfMemoryMessage = 3083;  // posted; an allocation failed and the reserve is gone
constexpr uint32_t kLowMemoryMessage = 3084;    // sent; wParam 0 after a long quiet spell, else 1;
                                                // lParam the available memory in bytes

// The process's memory counters, in bytes.
struct ProcessMemoryCounters {
    uint32_t cb = sizeof(ProcessMemoryCounters);
    uint32_t page_fault_count = 0;
    uint64_t peak_working_set_size = 0;
    uint64_t working_set_size = 0;
    uint64_t quota_peak_paged_pool_usage = 0;
    uint64_t quota_paged_pool_usage = 0;
    uint64_t quota_peak_non_paged_pool_usage = 0;
    uint64_t quota_non_paged_pool_usage = 0;
    uint64_t pagefile_usage = 0;
    uint64_t peak_pagefile_usage = 0;
};

// The system's memory as the monitor sees it, in bytes. "Virtual" is what this process can still
// obtain: the memory and swap the system has free.
struct FreeMemory {
    uint64_t total_physical = 0;
    uint64_t available_physical = 0;
    uint64_t available_virtual = 0;
};

// Where the monitor reads its figures and the time. The real one reads the kernel's figures;
// tests give their own.
class MemoryFigures {
public:
    virtual ~MemoryFigures() = default;
    virtual FreeMemory ReadStatus() = 0;
    // False when the counters cannot be read; they are then all zero.
    virtual bool ReadProcessCounters(ProcessMemoryCounters& counters) = 0;
    virtual uint32_t Milliseconds() = 0;  // the millisecond tick
};

// The application's main window as the monitor sees it; there is none until start-up made it.
class MemoryMessageTarget {
public:
    virtual ~MemoryMessageTarget() = default;
    // Returns when the window has handled the message.
    virtual void Send(uint32_t message, uint64_t wparam, int64_t lparam) = 0;
    // Returns at once; safe from any thread.
    virtual void Post(uint32_t message, uint64_t wparam, int64_t lparam) = 0;
};

// Watches the process's memory. The process's monitor is built during static initialisation: it
// installs the new-handler with a 10 MB reserve that the first failed allocation gives up, so the
// program can still save and close. Checks run on the UI thread (the main view's timer, once a
// second); the new-handler runs on whichever thread failed.
class MemoryMonitor {
public:
    static constexpr uint64_t kReserveBytes = 10'485'760;

    explicit MemoryMonitor(MemoryFigures* figures = nullptr);
    ~MemoryMonitor();
    MemoryMonitor(const MemoryMonitor&) = delete;
    MemoryMonitor& operator=(const MemoryMonitor&) = delete;

    // 1 when there is nothing to report, 0 when a warning was given or is being given. Each out
    // parameter may be null.
    int CheckMemory(uint64_t* available, uint64_t* used, uint64_t* peak);
    // The new-handler's work: 1 to retry the allocation after the reserve was given up, 0 to fail.
    int OnOutOfMemory();

    bool HoldsReserve() const { return _reserve != nullptr; }

    static void SetMessageTarget(MemoryMessageTarget* target);

private:
    struct Figures {
        uint64_t physical, virtual_, used, peak;
    };
    Figures Read();

    MemoryFigures* _figures;
    void (*_previous_handler)() = nullptr;
    MemoryMonitor* _previous_monitor = nullptr;
    uint64_t _total_physical = 0;
    uint32_t _last_warning = 0;
    void* _reserve = nullptr;
    bool _long_quiet = true;
    bool _warning = false;  // set while a warning is being delivered
};

// The process's monitor.
MemoryMonitor& GetMemoryMonitor();

// Available physical plus available virtual memory, bytes.
uint64_t GetFreeMemory();
void GetFreeMemoryParts(uint64_t* physical, uint64_t* virtual_);
// Fills the counters of this process; 0 (and all zeros) when they cannot be read.
int GetProcessMemory(ProcessMemoryCounters* counters);

// The kernel's figures; what the process's monitor reads.
MemoryFigures& SystemMemoryFigures();

}  // namespace fw
