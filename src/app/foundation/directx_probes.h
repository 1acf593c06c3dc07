#pragma once

#include <cstdint>

namespace fw {

// How far the sound and display drivers suit the program, for the start-up check and the trace
// log's header. Each display question asks the driver anew; a driver that cannot be asked answers
// false, exactly as a bit that is clear.

// True: the sound path needs nothing of the driver's.
bool IsDirectSoundCertified();
bool IsDirectSoundSupported();
// Whether the active display driver's capability flags (or its second flag word) have any bit of
// `mask`. A display driver is "certified" with HasDirectDrawCaps2(1) and "supported" without
// HasDirectDrawCaps(0x02000000), its no-hardware flag.
bool HasDirectDrawCaps(uint32_t mask);
bool HasDirectDrawCaps2(uint32_t mask);

}  // namespace fw
