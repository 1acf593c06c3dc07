#pragma once

// The one clock of the program: ticks, sleeps and every timed wait go through it, so that a test
// can make time run faster. Its ticks count milliseconds from an arbitrary start and only rise.

#include <chrono>
#include <cstdint>

#include "platform/object/types.h"

namespace fw {

class Clock {
public:
    // Milliseconds; the 32-bit form wraps after about 49.7 days, as callers of it expect.
    static uint32_t TickMs() { return static_cast<uint32_t>(TickMs64()); }
    static uint64_t TickMs64();

    static void SleepMs(uint32_t ms);

    // How many clock milliseconds pass in one real millisecond; 1 unless a test changed it. Ticks
    // stay continuous across a change. Not for the shipped program.
    static void SetSpeed(double factor);
    static double Speed();

    // While a thread steps the clock, the clock stands still but for that thread's sleeps: each
    // returns at once and moves the clock on by its length, so that what the thread times no longer
    // depends on how fast the machine runs. Other threads read the same ticks and sleep as before.
    // Ticks stay continuous when stepping starts or ends. Not for the shipped program.
    static void StepOnThisThread(bool on);

    // The real moment at which `ms` clock milliseconds from now have passed.
    static std::chrono::steady_clock::time_point RealDeadline(uint32_t ms);
};

}  // namespace fw

// Milliseconds of the program's clock.
DWORD timeGetTime();
DWORD GetTickCount();
void Sleep(DWORD ms);
