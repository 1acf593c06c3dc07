#include "app/foundation/processor_info.h"

#include <sched.h>
#include <setjmp.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define FW_HAVE_CPUID 1
#else
#define FW_HAVE_CPUID 0
#endif

namespace fw {

namespace {

constexpr uint32_t kMmxBit = 1u << 23;
constexpr uint32_t kSseBit = 1u << 25;
constexpr uint32_t kSse2Bit = 1u << 26;
constexpr uint32_t kTimeStampBit = 1u << 4;
constexpr uint32_t kHyperThreadingBit = 1u << 28;
constexpr uint32_t kSse2WithoutFeatureBit = 0x04000000;

constexpr const char* kBrandNames[16] = {
    "This processor does not support the brand identification feature",
    "Celeron(R) Processor",
    "Pentium(R) III Processor",
    "Intel(R) Pentium(R) III Xeon Processor",
    "Reserved (4)",
    "Reserved (5)",
    "Reserved (6)",
    "Reserved (7)",
    "Intel(R) Pentium(R) 4 Processor",
    "Reserved (9)",
    "Intel(R) Pentium(R) 4 Processor (Second-Generation)",
    "Intel(R) Xeon(R) Processor (Second-Generation)",
    "Reserved (12)",
    "Reserved (13)",
    "Reserved (14)",
    "Intel(R) Xeon(R) Processor",
};

// What the module has found so far; the caller gets a copy at the end.
struct ModuleState {
    std::mutex lock;
    ProcessorInfo info;
    bool not_genuine = false;
    ClockTickCounter counter = nullptr;
    bool clock_measured = false;
    int64_t measured_clock = 0;
    bool processors_counted = false;
    bool hyper_threading_available = false;
};

ModuleState& State() {
    static ModuleState state;
    return state;
}

struct Registers {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

Registers Cpuid(uint32_t leaf) {
    Registers r;
#if FW_HAVE_CPUID
    __cpuid(leaf, r.eax, r.ebx, r.ecx, r.edx);
#else
    (void)leaf;
#endif
    return r;
}

bool IsCpuidSupported() {
#if FW_HAVE_CPUID
    return __get_cpuid_max(0, nullptr) != 0;
#else
    return false;
#endif
}

// Runs `probe` and tells whether it raised the illegal-instruction signal.
sigjmp_buf g_probe_jump;

void OnIllegalInstruction(int) { siglongjmp(g_probe_jump, 1); }

bool RaisesIllegalInstruction(void (*probe)()) {
    struct sigaction handler {};
    struct sigaction previous {};
    handler.sa_handler = OnIllegalInstruction;
    sigemptyset(&handler.sa_mask);
    sigaction(SIGILL, &handler, &previous);
    bool raised = false;
    if (sigsetjmp(g_probe_jump, 1) == 0) {
        probe();
    } else {
        raised = true;
    }
    sigaction(SIGILL, &previous, nullptr);
    return raised;
}

void RunSseInstruction() {
#if FW_HAVE_CPUID
    asm volatile("orps %%xmm0, %%xmm0" ::: "xmm0");
#endif
}

void RunSse2Instruction() {
#if FW_HAVE_CPUID
    asm volatile("xorpd %%xmm0, %%xmm0" ::: "xmm0");
#endif
}

bool IsSseUsable() { return FW_HAVE_CPUID && !RaisesIllegalInstruction(RunSseInstruction); }

bool IsSse2Usable() { return FW_HAVE_CPUID && !RaisesIllegalInstruction(RunSse2Instruction); }

uint64_t ReadTimeStamp() {
#if FW_HAVE_CPUID
    return __rdtsc();
#else
    return 0;
#endif
}

uint64_t CountTicksByBusyWaiting(uint32_t ms) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const uint64_t first = ReadTimeStamp();
    while (Clock::now() - start < std::chrono::milliseconds(ms)) {
    }
    return ReadTimeStamp() - first;
}

void MeasureClockSpeed(ModuleState& state, uint32_t ms) {
    if (!state.clock_measured) {
        const ClockTickCounter counter = state.counter != nullptr ? state.counter : CountTicksByBusyWaiting;
        const auto ticks_per_ms = static_cast<uint32_t>(counter(ms) / ms);
        state.measured_clock = SnapClockSpeed(ticks_per_ms);
        state.clock_measured = true;
    }
    state.info.clock = state.measured_clock;
}

// Type, family, model and stepping from the signature (only the four-bit family and model fields),
// and the brand index, line size field and whole EBX of leaf 1.
void GetProcessorSignature(ProcessorInfo& info) {
    const Registers leaf1 = Cpuid(1);
    info.processor_type = (leaf1.eax >> 12) & 0x3;
    info.family = (leaf1.eax >> 8) & 0xF;
    info.model = (leaf1.eax >> 4) & 0xF;
    info.stepping = leaf1.eax & 0xF;
    info.brand_index = leaf1.ebx & 0xFF;
    info.line_size_field = (leaf1.ebx >> 8) & 0xFF;
    info.leaf1_ebx = leaf1.ebx;
    info.family6_or_later = info.family >= 6 ? 1 : 0;
}

void GetFeatureFlags(ProcessorInfo& info) { info.feature_flags = Cpuid(1).edx; }

uint32_t GetLogicalPerPackage(const ModuleState& state) {
    if (state.not_genuine || state.info.sse2 == 0) return 1;
    return (state.info.leaf1_ebx >> 16) & 0xFF;
}

uint32_t GetInitialApicId() { return Cpuid(1).ebx >> 24; }

bool PinTo(uint64_t bit) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(__builtin_ctzll(bit), &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) return false;
    sched_yield();  // so that the thread runs there before the question
    return true;
}

// Walks the processors this thread may run on (the first 64) and reads each one's initial APIC
// identifier. Only the calling thread moves; its own affinity is restored at the end.
bool CountProcessors(ModuleState& state) {
    if (state.processors_counted) return state.hyper_threading_available;
    ProcessorInfo& info = state.info;
    cpu_set_t original;
    CPU_ZERO(&original);
    uint64_t process_mask = 0;
    if (sched_getaffinity(0, sizeof original, &original) == 0) {
        for (int cpu = 0; cpu < 64; ++cpu) {
            if (CPU_ISSET(cpu, &original)) process_mask |= uint64_t{1} << cpu;
        }
    }
    // More than 128 logical processors per package need more identifier bits than 8 hold; the
    // whole identifier is then taken as the logical part.
    uint32_t id_mask = 0xFF;
    for (uint32_t candidate = 1; candidate < info.logical_per_package && candidate <= 128; candidate *= 2) {
        id_mask = (id_mask << 1) & 0xFF;
    }
    const auto logical_bits = [id_mask](uint32_t apic_id) { return apic_id & ~id_mask & 0xFF; };

    info.physical_count = 0;
    info.logical_count = 0;
    info.physical_mask = 0;
    uint64_t all_mask = 0;
    for (uint64_t bit = 1; bit != 0 && bit <= process_mask; bit <<= 1) {
        if ((process_mask & bit) == 0 || !PinTo(bit)) continue;
        if (info.logical_per_package != 0 && logical_bits(GetInitialApicId()) % info.logical_per_package == 0) {
            info.physical_mask |= bit;
            ++info.physical_count;
        }
    }
    bool available = false;
    for (uint64_t bit = 1; bit != 0 && bit <= process_mask; bit <<= 1) {
        if ((process_mask & bit) == 0 || !PinTo(bit)) continue;
        all_mask |= bit;
        ++info.logical_count;
        if (logical_bits(GetInitialApicId()) != 0) available = true;
    }
    info.secondary_mask = all_mask & ~info.physical_mask;
    if (process_mask != 0) sched_setaffinity(0, sizeof original, &original);
    state.processors_counted = true;
    state.hyper_threading_available = available;
    return available;
}

bool DetectHyperThreading(ModuleState& state) {
    ProcessorInfo& info = state.info;
    info.logical_per_package = GetLogicalPerPackage(state);
    const bool available = CountProcessors(state);
    if (state.not_genuine || (info.feature_flags & kHyperThreadingBit) == 0) {
        info.hyper_threading_status = 1;
    } else if (info.logical_per_package <= 1) {
        info.hyper_threading_status = 2;
    } else if (available) {
        info.hyper_threading_status = 4;
        return true;
    } else {
        info.hyper_threading_status = 3;
    }
    return false;
}

}  // namespace

int64_t SnapClockSpeed(uint32_t khz) {
    const double f = khz;
    const double g = std::ceil(f * 0.00002);
    const double m = std::ceil(f * 0.000015000001500000152);
    const double candidates[] = {50000.0 * g, 50000.0 * (g - 1), 66666.66 * m, 66666.66 * (m - 1)};
    double best = candidates[0];
    double best_distance = f;
    for (const double candidate : candidates) {
        const double distance = std::fabs(candidate - f);
        if (distance < best_distance) {
            best = candidate;
            best_distance = distance;
        }
    }
    return static_cast<int64_t>(best);
}

void SetClockTickCounter(ClockTickCounter counter) {
    ModuleState& state = State();
    std::lock_guard guard(state.lock);
    state.counter = counter;
    state.clock_measured = false;
}

bool IdentifyProcessor(uint32_t clock_measuring_ms, ProcessorInfo* record) {
    if (record == nullptr) return false;
    ModuleState& state = State();
    std::lock_guard guard(state.lock);
    ProcessorInfo& info = state.info;
    if (!IsCpuidSupported()) {
        info.done = 1;
        return true;
    }
    info.cpuid_supported = 1;

    const Registers vendor = Cpuid(0);
    char text[12];
    std::memcpy(text, &vendor.ebx, 4);
    std::memcpy(text + 4, &vendor.edx, 4);
    std::memcpy(text + 8, &vendor.ecx, 4);
    if (std::memcmp(text, "GenuineIntel", 12) != 0) state.not_genuine = true;
    info.not_genuine = state.not_genuine ? 1 : 0;

    GetProcessorSignature(info);
    GetFeatureFlags(info);

    const bool sse2_runs = IsSse2Usable();
    if ((info.feature_flags & kTimeStampBit) != 0) {
        info.time_stamp_counter = 1;
        if (clock_measuring_ms != 0) MeasureClockSpeed(state, clock_measuring_ms);
    } else {
        info.clock = -1;
    }
    info.mmx = (info.feature_flags & kMmxBit) != 0 ? 1 : 0;
    if ((info.feature_flags & kSseBit) != 0 && IsSseUsable()) info.sse = 1;
    if (sse2_runs) {
        info.sse2 = 1;
        if ((info.feature_flags & kSse2Bit) == 0) info.sse2_without_feature_bit = kSse2WithoutFeatureBit;
    }
    info.logical_per_package = GetLogicalPerPackage(state);
    if (DetectHyperThreading(state)) info.hyper_threading = 1;
    info.done = 1;
    *record = info;
    return true;
}

bool GetBrandIndexName(char* buffer, size_t size, int brand_index) {
    if (buffer == nullptr || brand_index < 0 || brand_index > 255) return false;
    const char* name = brand_index < 16 ? kBrandNames[brand_index] : "";
    std::strncpy(buffer, name, size);
    return true;
}

}  // namespace fw
