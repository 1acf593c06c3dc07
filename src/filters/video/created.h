#pragma once

// The class-factory side of the filters: a filter exists only when the libraries it needs are bound.

#include <new>

#include "platform/object/unknown.h"

namespace fw::video {

template <class T>
CUnknown* Created(bool bound, IUnknown* outer, HRESULT* hr) {
    T* made = bound ? new (std::nothrow) T(outer, hr) : nullptr;
    if (made == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
    return made;
}

}  // namespace fw::video
