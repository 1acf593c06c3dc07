#pragma once

// What an output pin asks of the allocator it was given: at least so many buffers of at least so
// many bytes, on top of what the downstream pin's request already holds.

#include <algorithm>

#include "platform/graph/allocator.h"

// Raises `request` to `buffers` buffers of `bytes` bytes where it asks for less, and sets it on the
// allocator; fails when the allocator refuses or gives buffers smaller than `bytes`.
inline HRESULT SetBuffersAtLeast(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request, LONG buffers,
                                 LONG bytes) {
    request->cBuffers = std::max<LONG>(request->cBuffers, buffers);
    request->cbBuffer = std::max<LONG>(request->cbBuffer, bytes);
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < bytes ? E_FAIL : S_OK;
}
