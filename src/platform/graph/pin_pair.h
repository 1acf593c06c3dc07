#pragma once

#include "platform/graph/base_filter.h"

namespace fw {

// Makes a filter's two pins on the first call and answers pin `index` of them, or null when either
// could not be made. Each component names its own pins and chooses their classes.
template <class In, class Out, class MakeIn, class MakeOut>
CBasePin* PinOfPair(In*& input, Out*& output, int index, MakeIn make_input, MakeOut make_output) {
    if (input == nullptr) {
        HRESULT hr = S_OK;
        input = make_input(&hr);
        output = make_output(&hr);
        if (input == nullptr || output == nullptr)
            return nullptr;
    }
    return index == 0 ? static_cast<CBasePin*>(input) : index == 1 ? static_cast<CBasePin*>(output) : nullptr;
}

}  // namespace fw
