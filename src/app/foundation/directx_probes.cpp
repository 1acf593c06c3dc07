#include "app/foundation/directx_probes.h"

#include "platform/multimedia/ddraw.h"
#include "platform/object/com_ptr.h"

namespace fw {

namespace {

// The driver's capability record, or nothing when the driver cannot be created or asked.
bool ReadDriverCaps(DDCAPS& caps) {
    // Held so that it is released on every way out, an exception's included.
    ComPtr<IDirectDraw> display;
    if (DirectDrawCreate(nullptr, &display, nullptr) != DD_OK || display == nullptr) return false;
    caps = DDCAPS{};
    caps.dwSize = kDdcapsSize;
    return display->GetCaps(&caps, nullptr) == DD_OK;
}

}  // namespace

bool IsDirectSoundCertified() { return true; }

bool IsDirectSoundSupported() { return true; }

bool HasDirectDrawCaps(uint32_t mask) {
    DDCAPS caps;
    return ReadDriverCaps(caps) && (caps.dwCaps & mask) != 0;
}

bool HasDirectDrawCaps2(uint32_t mask) {
    DDCAPS caps;
    return ReadDriverCaps(caps) && (caps.dwCaps2 & mask) != 0;
}

}  // namespace fw
