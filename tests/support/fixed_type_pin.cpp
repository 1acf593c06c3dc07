/*
 * Answers the base pin's questions while a connection is made, from the media type and buffer size
 * stored by the constructor.
 */
#include "support/fixed_type_pin.h"

#include <utility>

namespace fw::test {

FixedTypeOutputPin::FixedTypeOutputPin(const char* object_name, CBaseFilter* filter, CCritSec* lock,
                                       HRESULT* hr, LPCWSTR name, CMediaType type, LONG buffer_bytes)
    : CBaseOutputPin(object_name, filter, lock, hr, name),
      _type(std::move(type)),
      _buffer_bytes(buffer_bytes) {}

HRESULT FixedTypeOutputPin::CheckMediaType(const CMediaType* mt) {
    // Format details are not compared. S_FALSE is itself a success code, so a refusal shows in a
    // comparison with S_OK, not in FAILED.
    return mt->majortype == _type.majortype && mt->subtype == _type.subtype ? S_OK : S_FALSE;
}

HRESULT FixedTypeOutputPin::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    // Position 0 is the whole list; the next one ends the caller's enumeration.
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    *mt = _type;
    return S_OK;
}

HRESULT FixedTypeOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    request->cBuffers = 1;
    request->cbBuffer = _buffer_bytes;
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
}

}  // namespace fw::test
