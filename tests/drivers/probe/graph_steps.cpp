#include "probe/graph_steps.h"

#include <cstdio>

#include "probe/probe_command.h"

namespace fw::probe {

void Check(HRESULT hr, const std::string& what) {
    if (FAILED(hr)) {
        char code[16];
        std::snprintf(code, sizeof(code), "%08x", unsigned(hr));
        throw ProbeError(what + " failed (" + code + ")");
    }
}

ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction) {
    ComPtr<IEnumPins> pins;
    filter->EnumPins(&pins);
    for (;;) {
        ComPtr<IPin> pin;
        ULONG fetched = 0;
        if (pins->Next(1, &pin, &fetched) != S_OK)
            return nullptr;
        PIN_DIRECTION d;
        pin->QueryDirection(&d);
        if (d == direction)
            return pin;
    }
}

}  // namespace fw::probe
