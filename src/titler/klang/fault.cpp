/*
 * Turns a fault record into one line of readable text, and pops execution frames after an error
 * until one that may go on running is current. The two halves share no data: the text depends on
 * its argument alone, while the unwinding works on the interpreter's global frame chain.
 */
#include "titler/klang/fault.h"

#include <cinttypes>
#include <cstdio>

#include "titler/klang/frame.h"

namespace fw::titler {
namespace {

struct FaultName {
    std::uint32_t code;
    const char* text;
};

constexpr FaultName kFaultNames[] = {
    {0x80000001u, "Guard page"},
    {0x80000002u, "Datatype misalignment"},
    {0x80000003u, "Breakpoint"},
    {0x80000004u, "Single step"},
    {0xC0000005u, "Access violation"},
    {0xC0000006u, "Page error"},
    {0xC0000008u, "Invalid handle"},
    {0xC000001Du, "Illegal instruction"},
    {0xC0000025u, "Noncontinuable exception"},
    {0xC0000026u, "Invalid disposition"},
    {0xC000008Cu, "Array bounds exceeded"},
    {0xC000008Du, "Floating point denormal"},
    {0xC000008Eu, "Floating point divide by zero"},
    {0xC000008Fu, "Floating point inexact result"},
    {0xC0000090u, "Floating point invalid operation"},
    {0xC0000091u, "Floating point overflow"},
    {0xC0000092u, "Floating point stack check"},
    {0xC0000093u, "Floating point underflow"},
    {0xC0000094u, "Integer divide by zero"},
    {0xC0000095u, "Integer overflow"},
    {0xC0000096u, "Privileged instruction"},
    {0xC00000FDu, "Stack overflow"},
};

constexpr std::uint32_t kProtectedLevel = 3;

// Pads to eight digits but does not cut longer values, so 0x10 gives 0x00000010 and a 64-bit
// address can take sixteen digits.
std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08" PRIX64, value);
    return text;
}

}  // namespace

std::string FaultText(const SE_Exception& fault) {
    std::string text = "Undefined exception";
    for (const auto& name : kFaultNames)
        if (name.code == fault.code)
            text = name.text;
    text += " at ";
    text += Hex(fault.address);
    // With access 1, address 0x401000 and target 0x10 the text is "Access violation at 0x00401000
    // writing location 0x00000010".
    if (fault.code == kFaultAccessViolation) {
        text += fault.access ? " writing " : " reading ";
        text += "location ";
        text += Hex(fault.target);
    }
    return text;
}

void UnwindFrames() {
    while (k_current_frame() != k_base_frame() && (k_current_frame()->flags & kFrameLevelMask) != kProtectedLevel) {
        // Read before the pop, since afterwards another frame is current. The boundary frame
        // itself goes too, and its caller is the one that resumes.
        const bool boundary = k_current_frame()->flags & kFrameErrorBoundary;
        k_pop_frame();
        if (boundary) {
            k_current_frame()->flags &= ~kFrameStop;
            return;
        }
    }
    k_current_frame()->flags &= ~kFrameStop;
}

}  // namespace fw::titler
