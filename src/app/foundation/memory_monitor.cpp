#include "app/foundation/memory_monitor.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/object/trace.h"
#include "platform/system/clock.h"
#include "platform/system/system_info.h"

namespace fw {

namespace {

constexpr uint32_t kLongQuietMs = 1'200'000;       // 20 minutes
constexpr uint32_t kWarningIntervalMs = 300'000;   // 5 minutes
constexpr uint64_t kLowVirtualBytes = 52'428'800;  // 50 MB
constexpr double kBytesPerMegabyte = 1048576.0;

std::atomic<MemoryMessageTarget*> g_message_target{nullptr};
MemoryMonitor* g_handler_monitor = nullptr;  // the monitor whose handler is installed

class KernelMemoryFigures : public MemoryFigures {
public:
    FreeMemory ReadStatus() override {
        const MemoryStatus status = GetMemoryStatus();
        return {status.total_physical, status.available_physical, status.available_physical + status.free_swap};
    }

    // The resident set is the working set; nothing of the process is counted twice as page file use.
    bool ReadProcessCounters(ProcessMemoryCounters& counters) override {
        const MemoryStatus status = GetMemoryStatus();
        counters = ProcessMemoryCounters{};
        counters.working_set_size = status.process_resident;
        counters.peak_working_set_size = status.process_peak_resident;
        return counters.working_set_size != 0;
    }

    uint32_t Milliseconds() override { return timeGetTime(); }
};

// The allocator calls it when an allocation fails; returning asks for a retry.
void MemoryMonitorNewHandler() {
    if (g_handler_monitor == nullptr || g_handler_monitor->OnOutOfMemory() == 0) throw std::bad_alloc();
}

double Megabytes(uint64_t bytes) { return static_cast<double>(bytes) / kBytesPerMegabyte; }

}  // namespace

MemoryFigures& SystemMemoryFigures() {
    static KernelMemoryFigures figures;
    return figures;
}

MemoryMonitor::MemoryMonitor(MemoryFigures* figures) : _figures(figures != nullptr ? figures : &SystemMemoryFigures()) {
    // The machine's memory does not change while the program runs.
    _total_physical = _figures->ReadStatus().total_physical;
    _previous_handler = std::set_new_handler(MemoryMonitorNewHandler);
    _previous_monitor = g_handler_monitor;
    g_handler_monitor = this;
    // Touched, so that giving it up really returns memory to the system.
    _reserve = std::malloc(kReserveBytes);
    if (_reserve != nullptr) std::memset(_reserve, 0, kReserveBytes);
}

MemoryMonitor::~MemoryMonitor() {
    if (g_handler_monitor == this) {
        g_handler_monitor = _previous_monitor;
        std::set_new_handler(_previous_handler);
    }
    std::free(_reserve);
}

void MemoryMonitor::SetMessageTarget(MemoryMessageTarget* target) { g_message_target.store(target); }

MemoryMonitor::Figures MemoryMonitor::Read() {
    const FreeMemory status = _figures->ReadStatus();
    ProcessMemoryCounters counters;
    if (!_figures->ReadProcessCounters(counters)) counters = ProcessMemoryCounters{};
    return {status.available_physical, status.available_virtual,
            counters.working_set_size + counters.pagefile_usage,
            counters.peak_working_set_size + counters.peak_pagefile_usage};
}

int MemoryMonitor::CheckMemory(uint64_t* available, uint64_t* used, uint64_t* peak) {
    const Figures figures = Read();
    const uint64_t free_bytes = figures.physical + figures.virtual_;
    if (available != nullptr) *available = free_bytes;
    if (used != nullptr) *used = figures.used;
    if (peak != nullptr) *peak = figures.peak;

    const auto elapsed = static_cast<int32_t>(_figures->Milliseconds() - _last_warning);
    _long_quiet = elapsed > static_cast<int32_t>(kLongQuietMs);
    if (figures.virtual_ >= kLowVirtualBytes && figures.used / 3 <= _total_physical) return 1;
    if (elapsed <= static_cast<int32_t>(kWarningIntervalMs)) return 1;
    // A warning's dialog runs its own message loop, in which the timer checks again.
    if (_warning) return 0;

    _warning = true;
    TracePrintf("Framewell is low on memory: (%3.2f MB physical, %3.2f MB virtual) available, %3.2f MB used, "
                "%3.2f used peak\n",
                Megabytes(figures.physical), Megabytes(figures.virtual_), Megabytes(figures.used),
                Megabytes(figures.peak));
    if (MemoryMessageTarget* target = g_message_target.load()) {
        target->Send(kLowMemoryMessage, _long_quiet ? 0 : 1, static_cast<int64_t>(free_bytes));
    }
    // After a long quiet spell the next check may warn again at once, this time in earnest.
    const uint32_t now = _figures->Milliseconds();
    _last_warning = _long_quiet ? now - kWarningIntervalMs : now;
    _warning = false;
    return 0;
}

int MemoryMonitor::OnOutOfMemory() {
    if (_reserve == nullptr) return 0;
    std::free(_reserve);
    _reserve = nullptr;
    const Figures figures = Read();
    TracePrintf("Framewell is out of memory: %3.2f MB available, %3.2f MB used, %3.2f used peak\n",
                Megabytes(figures.physical + figures.virtual_), Megabytes(figures.used), Megabytes(figures.peak));
    if (MemoryMessageTarget* target = g_message_target.load()) target->Post(kOutOfMemoryMessage, 0, 0);
    return 1;
}

MemoryMonitor& GetMemoryMonitor() {
    static MemoryMonitor monitor;
    return monitor;
}

namespace {
// The process's monitor exists before anything else runs, so the reserve covers the whole run.
[[maybe_unused]] const bool g_monitor_installed = (GetMemoryMonitor(), true);
}  // namespace

uint64_t GetFreeMemory() {
    const FreeMemory status = SystemMemoryFigures().ReadStatus();
    return status.available_physical + status.available_virtual;
}

void GetFreeMemoryParts(uint64_t* physical, uint64_t* virtual_) {
    const FreeMemory status = SystemMemoryFigures().ReadStatus();
    if (physical != nullptr) *physical = status.available_physical;
    if (virtual_ != nullptr) *virtual_ = status.available_virtual;
}

int GetProcessMemory(ProcessMemoryCounters* counters) {
    if (counters == nullptr) return 0;
    if (SystemMemoryFigures().ReadProcessCounters(*counters)) return 1;
    *counters = ProcessMemoryCounters{};
    return 0;
}

}  // namespace fw
