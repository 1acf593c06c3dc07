#pragma once

#include <cstdint>

namespace fw::videodecoder {

// The processor's capability bits, found once per process.
namespace capability {
constexpr uint32_t kCpuid = 0x3;
constexpr uint32_t kMmx = 0x4;
constexpr uint32_t kIntegerSse = 0x8;
constexpr uint32_t kSse = 0x10;
constexpr uint32_t kSse2 = 0x20;
constexpr uint32_t k3dNow = 0x40;
constexpr uint32_t k3dNowExtensions = 0x80;
constexpr uint32_t kSse3 = 0x100;
}  // namespace capability

// The engine classes by processor level. Every level runs the same run-time dispatched
// kernels, which give the SSE2 level's results and include every output routine.
enum class EngineClass { kPortable, kMmx, kIntegerSse, kSse, kSse2, kSse3 };

uint32_t ProcessorCapabilities();
EngineClass EngineClassFor(uint32_t capabilities);
const char* EngineClassName(EngineClass engine_class);

}  // namespace fw::videodecoder
