/*
 * Offers one media type, fixed by its major type, asks for a minimal allocator so that the
 * connection can be made, and answers IKsPin when it has mediums to report.
 */
#include "platform/graph/analog_link.h"

#include <algorithm>

namespace fw::graph {

CMediaType AnalogLinkType(const GUID& major) {
    CMediaType mt;
    mt.InitMediaType();
    mt.SetType(&major);
    mt.SetSubtype(&GUID_NULL);
    mt.SetFormatType(&GUID_NULL);
    return mt;
}

AnalogLinkOutput::AnalogLinkOutput(const char* object_name, CBaseFilter* filter, CCritSec* lock, HRESULT* hr,
                                   LPCWSTR name, const GUID& major, std::vector<KSPIN_MEDIUM> mediums)
    : CBaseOutputPin(object_name, filter, lock, hr, name), _major(major), _mediums(std::move(mediums)) {}

HRESULT AnalogLinkOutput::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IKsPin::kIid && !_mediums.empty())
        return GetInterface(static_cast<IKsPin*>(this), object);
    return CBaseOutputPin::NonDelegatingQueryInterface(iid, object);
}

// Compares the major type alone, so a proposal with some other subtype or format is accepted too;
// null is refused.
HRESULT AnalogLinkOutput::CheckMediaType(const CMediaType* mt) {
    return mt && mt->majortype == _major ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT AnalogLinkOutput::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    *mt = AnalogLinkType(_major);
    return S_OK;
}

HRESULT AnalogLinkOutput::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    request->cBuffers = 1;
    // CBaseAllocator::Commit refuses a size of 0, so a request of 0 becomes 1; a larger request
    // stands.
    request->cbBuffer = std::max<LONG>(request->cbBuffer, 1);
    // CBaseAllocator::SetProperties returns E_POINTER without a place for the result, though the
    // values are not used here.
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
}

HRESULT AnalogLinkOutput::KsQueryMediums(KSMULTIPLE_ITEM** mediums) {
    return MakeMediumBlock(_mediums, mediums);
}

}  // namespace fw::graph
