#include "platform/multimedia/ddraw.h"

#include <cstdlib>
#include <cstring>

namespace {

bool HasDisplayServer() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

class DisplayDriver : public fw::ComObject<IDirectDraw> {
public:
    HRESULT GetCaps(DDCAPS* driver, DDCAPS* emulation) override {
        if (driver == nullptr && emulation == nullptr)
            return DDERR_INVALIDPARAMS;
        if ((driver != nullptr && driver->dwSize != kDdcapsSize) ||
            (emulation != nullptr && emulation->dwSize != kDdcapsSize)) {
            return DDERR_INVALIDPARAMS;
        }
        // Drawing into the program's own surfaces always blits, stretches and fills. The video
        // renderer draws with the program's own code on any display, render device or not, so the
        // driver never counts as lacking the hardware that playback needs.
        const DWORD drawing = DDCAPS_BLT | DDCAPS_BLTSTRETCH | DDCAPS_BLTCOLORFILL;
        if (driver != nullptr)
            Fill(*driver, drawing);
        if (emulation != nullptr)
            Fill(*emulation, drawing);
        return DD_OK;
    }

private:
    static void Fill(DDCAPS& caps, DWORD flags) {
        std::memset(&caps, 0, sizeof caps);
        caps.dwSize = kDdcapsSize;
        caps.dwCaps = flags;
    }
};

}  // namespace

HRESULT DirectDrawCreate(GUID* driver, LPDIRECTDRAW* object, IUnknown* outer) {
    if (object == nullptr)
        return DDERR_INVALIDPARAMS;
    *object = nullptr;
    if (driver != nullptr || outer != nullptr)
        return DDERR_INVALIDPARAMS;
    if (!HasDisplayServer())
        return DDERR_NODIRECTDRAWHW;
    auto* display = new DisplayDriver;
    display->AddRef();
    *object = display;
    return DD_OK;
}
