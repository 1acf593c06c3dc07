#pragma once

// Processor faults by their operating-system codes and the text that reports one, and the
// unwinding of execution frames after an error. Faults are not caught: the operations that
// could fault are guarded instead, and this text serves what reports a fault code.

#include <cstdint>
#include <string>

namespace fw::titler {

struct SE_Exception {
    std::uint32_t code = 0;
    std::uint64_t address = 0;  // where the fault happened
    // Access violations and page errors: 0 read, non-zero write, and the address accessed.
    std::uint32_t access = 0;
    std::uint64_t target = 0;
};

inline constexpr std::uint32_t kFaultAccessViolation = 0xC0000005u;

// The fault's name, " at 0x%08X", and for an access violation " writing " or " reading " and
// "location 0x%08X".
std::string FaultText(const SE_Exception& fault);

// Pops frames after an error down to a protected frame (level 3), the base frame, or just past
// an error boundary, clearing the stop request of the frame that remains.
void UnwindFrames();

}  // namespace fw::titler
