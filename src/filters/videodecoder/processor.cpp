/*
 * Turns the processor's CPUID answers into one word of capability bits, then maps that word to an
 * engine class and the class to its name. The word is worked out on the first request and kept for
 * the life of the process.
 */
#include "filters/videodecoder/processor.h"

#include <cpuid.h>

namespace fw::videodecoder {
namespace {

uint32_t Detect() {
    // The identification flag can always be set on this architecture, and the operating
    // system always saves the vector registers, so only the instruction bits are asked.
    uint32_t word = capability::kCpuid;
    // A processor that cannot answer leaf 1 reports just the starting bits.
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx) || eax == 0) {
        return word;
    }
    __cpuid_count(1, 0, eax, ebx, ecx, edx);
    if (edx & (1u << 23)) word |= capability::kMmx;
    if (edx & (1u << 25)) word |= capability::kIntegerSse | capability::kSse;
    if (edx & (1u << 26)) word |= capability::kSse2;
    if (ecx & 1u) word |= capability::kSse3;
    // The extended leaves have their own upper limit, so it is asked before 0x80000001 is read.
    if (!__get_cpuid(0x80000000, &eax, &ebx, &ecx, &edx) || eax < 0x80000001) {
        return word;
    }
    __cpuid(0x80000001, eax, ebx, ecx, edx);
    if (edx & (1u << 31)) word |= capability::k3dNow;
    if (edx & (1u << 30)) word |= capability::k3dNowExtensions;
    // Integer SSE can also be reported here, without full SSE.
    if (edx & (1u << 22)) word |= capability::kIntegerSse;
    return word;
}

}  // namespace

uint32_t ProcessorCapabilities() {
    // Initialisation of a local static runs once, even when threads arrive together.
    static const uint32_t word = Detect();
    return word;
}

// Tests from the highest level down, so the first hit wins: 0x3F holds MMX to SSE2 and gives
// kSse2. The 3DNow bits play no part.
EngineClass EngineClassFor(uint32_t capabilities) {
    if (capabilities & capability::kSse3) return EngineClass::kSse3;
    if (capabilities & capability::kSse2) return EngineClass::kSse2;
    if (capabilities & capability::kSse) return EngineClass::kSse;
    if (capabilities & capability::kIntegerSse) return EngineClass::kIntegerSse;
    if (capabilities & capability::kMmx) return EngineClass::kMmx;
    return EngineClass::kPortable;
}

const char* EngineClassName(EngineClass engine_class) {
    switch (engine_class) {
        case EngineClass::kSse3: return "DecoderEngineSse3";
        case EngineClass::kSse2: return "DecoderEngineSse2";
        case EngineClass::kSse: return "DecoderEngineSse";
        case EngineClass::kIntegerSse: return "DecoderEngineIntegerSse";
        case EngineClass::kMmx: return "DecoderEngineMmx";
        // Shares the final return with values outside the enumeration.
        case EngineClass::kPortable: break;
    }
    return "DecoderEngine";
}

}  // namespace fw::videodecoder
