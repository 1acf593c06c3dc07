/*
 * Gives GUIDs readable names from one fixed table and recognises subtypes built from a FOURCC.
 */
#include "platform/graph/uuids.h"

#include <array>

#include "platform/graph/interfaces.h"

namespace {

struct NamedGuid {
    GUID id;
    const char* name;
};

// Uses one list entry twice, as the GUID's value and as its text; the numeric parts are dropped.
#define FW_NAME_GRAPH_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) {name, #name},
constexpr NamedGuid kNames[] = {
    FW_MEDIA_GUIDS(FW_NAME_GRAPH_GUID) FW_CLASS_GUIDS(FW_NAME_GRAPH_GUID){GUID_NULL, "GUID_NULL"},
    {IBaseFilter::kIid, "IID_IBaseFilter"},
    {IPin::kIid, "IID_IPin"},
    {IMemInputPin::kIid, "IID_IMemInputPin"},
    {IMemAllocator::kIid, "IID_IMemAllocator"},
    {IMediaSeeking::kIid, "IID_IMediaSeeking"},
    {IMediaPosition::kIid, "IID_IMediaPosition"},
    {IMediaControl::kIid, "IID_IMediaControl"},
    {IMediaEvent::kIid, "IID_IMediaEvent"},
    {IMediaEventEx::kIid, "IID_IMediaEventEx"},
    {IGraphBuilder::kIid, "IID_IGraphBuilder"},
    {IFilterGraph::kIid, "IID_IFilterGraph"},
    {IReferenceClock::kIid, "IID_IReferenceClock"},
    {IUnknown::kIid, "IID_IUnknown"},
};
#undef FW_NAME_GRAPH_GUID

}  // namespace

// Compares all but Data1, where the FOURCC sits, so any code passes, 0 included.
bool IsFourccSubtype(const GUID& subtype) {
    const GUID base = FourccSubtype(0);
    return subtype.Data2 == base.Data2 && subtype.Data3 == base.Data3 &&
           std::equal(std::begin(subtype.Data4), std::end(subtype.Data4), std::begin(base.Data4));
}

// The first match in table order wins. The result is never null and points to a string literal, so
// callers must not free it.
const char* GuidName(const GUID& id) {
    for (const auto& entry : kNames)
        if (entry.id == id)
            return entry.name;
    return "Unknown GUID Name";
}
