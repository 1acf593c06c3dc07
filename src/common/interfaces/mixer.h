#pragma once

// The mixers' interface, by which the graph wrappers load segment lists into a mixer's inputs and by
// which a filter feeding one input learns where that input's segments end. Every index names an input
// pin; an index at or beyond the input count (or below zero) gives E_FAIL.

#include <cstdint>

#include "platform/graph/types.h"
#include "platform/object/guid.h"
#include "platform/object/unknown.h"

namespace fw {
class ClipList;
}  // namespace fw

struct IMixer : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{7A42A1C2-ED53-11D0-B33D-00A0249C5644}");
    // The type that every input offers as its only preferred type.
    virtual HRESULT SetSuggestedMediaType(const AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT SetClipList(fw::ClipList* clips) = 0;
    virtual HRESULT SetSlavePin(LONG index, BOOL slave) = 0;
    // `other` must be a mixer filter; none unlinks.
    virtual HRESULT SetSlaveMixer(IMixer* other) = 0;
    virtual HRESULT ClearSegments(LONG index) = 0;
    // Stretches are added in ascending order, in 100 ns units.
    virtual HRESULT AddSegment(LONG index, REFERENCE_TIME start, REFERENCE_TIME stop) = 0;
    // The end of the segment holding `time`; 0 before the next segment, "end of time" after the last.
    virtual HRESULT GetSegmentEnd(LONG index, REFERENCE_TIME time, REFERENCE_TIME* end) = 0;
    // With u = time + 1 ms: before a segment, its stop; inside one, the next one's start (0 when
    // none); after the last, "end of time".
    virtual HRESULT GetNextSegmentEdge(LONG index, REFERENCE_TIME time, REFERENCE_TIME* edge) = 0;
};
