/*
 * Passes a buffer and the leading part of its record to the sink, and reads lists of frame numbers
 * into the ordered set of search points that the elements share as a base.
 */
#include "filters/mpegutil/splice_element.h"

#include <cstring>

#include "filters/mpegutil/splice_log.h"

namespace fw::splice {

HRESULT SpliceContext::Deliver(const uint8_t* data, const tlvnSplicer::PushSampleInfo& info) const {
    if (sink == nullptr) return E_FAIL;
    tlvnMPEG::PushDescriptor descriptor;
    static_assert(sizeof(descriptor) == 84);
    std::memcpy(static_cast<void*>(&descriptor), static_cast<const void*>(&info), sizeof(descriptor));
    return sink->Push(data, &descriptor);
}

HRESULT SpliceElement::SetSearchPoints(std::span<const uint8_t> list, int64_t base) {
    if (list.size() < 4) return E_INVALIDARG;
    uint32_t bytes = 0;
    std::memcpy(&bytes, list.data(), 4);
    // The count includes itself and must lie within what the record holds.
    if (bytes < 4 || bytes > list.size()) return E_INVALIDARG;
    // A count of 12 holds two frame numbers, at offsets 4 and 8; a remainder under four bytes is
    // ignored. A repeated point is stored once.
    for (uint32_t at = 4; at + 4 <= bytes; at += 4) {
        int32_t frame = 0;
        std::memcpy(&frame, list.data() + at, 4);
        const int64_t point = int64_t(frame) + base;
        Log(tlvnSplicer::kLogDecision, "SearchPoint defined @%d", int(point - LogBase()));
        _search_points.insert(point);
    }
    return S_OK;
}

}  // namespace fw::splice
