/*
 * Measures the processor once a process and answers from the stored figures. Measure fills one
 * shared record, which the getters and the sufficiency test read without measuring themselves, so
 * Measure has to run before their answers mean anything. Until then, and on processors other than
 * x86, the clock stays at -1 and the vendor class at 0, which meets no minimum.
 */
#include "capture/framework/cpu_probe.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace fw::capture {
namespace {

constexpr int kMeasureMs = 200;

// Atomic because the getters read the figures without going through the once flag.
struct Figures {
    std::once_flag once;
    std::atomic<LONGLONG> clock_mhz{-1};
    std::atomic<int> vendor_class{0};
    std::atomic<bool> set_by_test{false};
};

Figures& TheFigures() {
    static Figures figures;
    return figures;
}

// Rounds kHz to the nearer of the multiples of the two bus steps, 50000 kHz and 66666.66 kHz.
double RoundToBusStep(double khz) {
    // 2660000 kHz lies 10000 from 2650000 but only about 6667 from 2666666.67, so the second is
    // taken and stored as 2666 MHz. A tie goes to the 50000 step.
    const double fifty = std::round(khz / 50000.0) * 50000.0;
    const double sixty_six = std::round(khz / (200000.0 / 3.0)) * (200000.0 / 3.0);
    return std::fabs(fifty - khz) <= std::fabs(sixty_six - khz) ? fifty : sixty_six;
}

void MeasureNow(Figures& figures) {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
        char vendor[13] = {};
        // CPUID leaf 0 returns the vendor text in the order EBX, EDX, ECX; the thirteenth byte
        // stays zero and ends the string.
        std::memcpy(vendor, &ebx, 4);
        std::memcpy(vendor + 4, &edx, 4);
        std::memcpy(vendor + 8, &ecx, 4);
        int vendor_class = 0;
        unsigned signature = 0, features = 0, unused = 0;
        const bool has_leaf1 = __get_cpuid(1, &signature, &unused, &unused, &features);
        if (std::strcmp(vendor, "AuthenticAMD") == 0) {
            vendor_class = 1;
            // A signature of 0xFC0 gives family field 0xF and model field 0xC, hence class 2.
            if (has_leaf1 && ((signature >> 8) & 0xF) == 0xF && ((signature >> 4) & 0xF) == 0xC)
                vendor_class = 2;
        }
        figures.vendor_class = vendor_class;
        const bool has_tsc = has_leaf1 && (features & (1u << 4)) != 0;
        if (has_tsc) {
            const auto start_time = std::chrono::steady_clock::now();
            const unsigned long long start_ticks = __rdtsc();
            std::this_thread::sleep_for(std::chrono::milliseconds(kMeasureMs));
            const unsigned long long ticks = __rdtsc() - start_ticks;
            // The elapsed time is measured because a sleep may overrun its 200 ms. Ticks per
            // millisecond are kHz.
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_time).count();
            if (ms > 0)
                figures.clock_mhz = static_cast<LONGLONG>(RoundToBusStep(static_cast<double>(ticks) / ms) / 1000.0);
        }
    }
#else
    (void)figures;
#endif
}

}  // namespace

void CapturerCpuProbe::Measure() {
    Figures& figures = TheFigures();
    // Concurrent first callers wait here until the measurement is done, at least 200 ms.
    std::call_once(figures.once, [&figures] {
        if (!figures.set_by_test)
            MeasureNow(figures);
    });
}

LONGLONG CapturerCpuProbe::ClockMhz() { return TheFigures().clock_mhz; }
int CapturerCpuProbe::VendorClass() { return TheFigures().vendor_class; }

void CapturerCpuProbe::SetMeasured(LONGLONG clock_mhz, int vendor_class) {
    Figures& figures = TheFigures();
    // Raised before the figures are written, so a first Measure that comes later leaves them
    // alone.
    figures.set_by_test = true;
    figures.clock_mhz = clock_mhz;
    figures.vendor_class = vendor_class;
}

LONG CapturerCpuProbe::MinimumClockFor(LONG format, LONG level) {
    if (format == 4)
        return level == 3 ? 2000 : level == 2 ? 1680 : 500;
    return format == 1 ? 1580 : 500;
}

bool CapturerCpuProbe::IsSufficientFor(LONG format, LONG level) {
    // Class 2 passes whatever its clock, even an unmeasured one.
    if (VendorClass() == 2)
        return true;
    return ClockMhz() >= MinimumClockFor(format, level);
}

}  // namespace fw::capture
