#pragma once

// An output pin of a test's own upstream filter: it offers one media type and asks its allocator
// for one buffer of a fixed size. It accepts a type of the offered major type and subtype; a pin
// that is stricter or looser says so in its own CheckMediaType.

#include "platform/graph/base_filter.h"
#include "platform/graph/media_type.h"

namespace fw::test {

class FixedTypeOutputPin : public CBaseOutputPin {
public:
    FixedTypeOutputPin(const char* object_name, CBaseFilter* filter, CCritSec* lock, HRESULT* hr,
                       LPCWSTR name, CMediaType type, LONG buffer_bytes);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    const CMediaType& OfferedType() const { return _type; }

private:
    CMediaType _type;
    LONG _buffer_bytes;
};

}  // namespace fw::test
