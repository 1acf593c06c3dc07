#pragma once

// The arithmetic of effect ramps, shared by the effect chain and the audio mixers.

#include <cstdint>

#include "platform/object/variant.h"

namespace fw {

// a at t0 to b at t1, unclamped; a when t1 is not after t0. Computed in double precision.
float FloatLerp(float a, float b, int64_t t0, int64_t t1, int64_t t);
// The same for variants, through the system's variant arithmetic, converted back to the type of
// `from`.
COleVariant VariantLerp(const VARIANT& from, const VARIANT& to, int64_t t0, int64_t t1, int64_t t);

// How far after a buffer's start an audio effect's strength is taken for the end of its blend:
// 1024 frames at 48000 frames a second, in 100 ns, the longest piece the audio chain hands over.
inline constexpr int64_t kAudioBlockTime = 213333;

}  // namespace fw
