#pragma once

#include <cstddef>
#include <cstdint>

namespace fw {

// What the trace log's header says about the processor: its signature and features from the
// CPUID instruction, its clock, and the logical and physical processor counts.
struct ProcessorInfo {
    uint32_t done = 0;
    uint32_t cpuid_supported = 0;
    uint32_t not_genuine = 0;
    uint32_t mmx = 0;
    uint32_t sse = 0;
    uint32_t sse2 = 0;
    uint32_t hyper_threading = 0;
    uint32_t time_stamp_counter = 0;
    uint32_t family6_or_later = 0;       // printed as the CMOV feature
    uint32_t sse2_without_feature_bit = 0;  // 0x04000000 when SSE2 runs although bit 26 is clear
    int64_t clock = 0;                   // kHz; -1 without time-stamp counter
    uint32_t processor_type = 0;
    uint32_t family = 0;
    uint32_t model = 0;
    uint32_t stepping = 0;
    uint32_t feature_flags = 0;
    uint32_t brand_index = 0;
    uint32_t line_size_field = 0;
    uint32_t leaf1_ebx = 0;
    uint32_t hyper_threading_status = 0;  // 1 none, 2 capable, 3 enabled but not available, 4 available
    uint32_t physical_count = 0;
    uint32_t logical_count = 0;
    uint32_t logical_per_package = 0;
    uint64_t physical_mask = 0;
    uint64_t secondary_mask = 0;
};

// Fills `info`; false only for a null record. With a measuring time of 0 the clock is not measured.
// The clock is measured and the processors are walked once per process: later calls reuse what
// the first one found, so asking again costs neither the busy wait nor moving the thread around.
bool IdentifyProcessor(uint32_t clock_measuring_ms, ProcessorInfo* info);

// The name of a brand index, padded with zero characters to `size`; false for a null buffer or an
// index outside 0 to 255.
bool GetBrandIndexName(char* buffer, size_t size, int brand_index);

// Time-stamp ticks counted over `ms` milliseconds of busy waiting.
using ClockTickCounter = uint64_t (*)(uint32_t ms);
// Replaces the counter that the clock measurement uses (tests give a known count); null restores
// the real one. Also forgets a clock measured before.
void SetClockTickCounter(ClockTickCounter counter);

// A raw clock in kHz moved to the nearest multiple of 50 MHz or of 66.67 MHz.
int64_t SnapClockSpeed(uint32_t khz);

}  // namespace fw
