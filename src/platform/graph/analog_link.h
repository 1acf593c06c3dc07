#pragma once

// The output pin of an analog link between the parts of a capture card (its tuner, its TV sound
// decoder, its video decoder, its crossbar): nothing streams over the link, so the pin offers and
// takes its one analog type, keeps the connection whole with one small buffer, and tells the
// mediums that say which parts are wired together (a pin without mediums has no IKsPin).

#include <vector>

#include "platform/graph/base_filter.h"
#include "platform/graph/capture_devices.h"

namespace fw::graph {

// The type of an analog link of that major type (MEDIATYPE_AnalogVideo or MEDIATYPE_AnalogAudio):
// no subtype and no format.
CMediaType AnalogLinkType(const GUID& major);

class AnalogLinkOutput : public CBaseOutputPin, public IKsPin {
public:
    AnalogLinkOutput(const char* object_name, CBaseFilter* filter, CCritSec* lock, HRESULT* hr, LPCWSTR name,
                     const GUID& major, std::vector<KSPIN_MEDIUM> mediums = {});

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT KsQueryMediums(KSMULTIPLE_ITEM** mediums) override;

private:
    GUID _major;
    std::vector<KSPIN_MEDIUM> _mediums;
};

}  // namespace fw::graph
