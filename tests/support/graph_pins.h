#pragma once

// Finding a filter's pins in tests that connect graphs pin to pin.

#include "platform/graph/graph.h"
#include "platform/object/com_ptr.h"

namespace fw::test {

// The first pin of `filter` in `direction`, null when it has none.
inline ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction) {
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

}  // namespace fw::test
