#pragma once

// The processor as the capture libraries judge it: its clock in MHz, measured once a process over
// 200 ms of time-stamp ticks, and its vendor class (0 other, 1 "AuthenticAMD", 2 an "AuthenticAMD"
// of family field 0xF and model field 0xC). Shared by every capturer of the process.

#include "platform/object/types.h"

namespace fw::capture {

class CapturerCpuProbe {
public:
    // Measures on the first call; later calls keep the first result (or what a test set).
    static void Measure();
    // The clock in MHz; -1 when the processor has no time-stamp counter.
    static LONGLONG ClockMhz();
    static int VendorClass();
    // For tests: takes these figures instead of measuring.
    static void SetMeasured(LONGLONG clock_mhz, int vendor_class);

    // Minimum clock (MHz) for an encoding format at a level, and whether this processor meets it.
    static LONG MinimumClockFor(LONG format, LONG level);
    static bool IsSufficientFor(LONG format, LONG level);
};

}  // namespace fw::capture
