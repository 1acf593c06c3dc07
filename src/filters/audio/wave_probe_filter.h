#pragma once

// The wave-format probe ("WaveFormatProbeFilter.ax"): passes audio with a wave format block through
// unchanged, and relabels AC-3 carried under the wave tag 0x2000 as the AC-3 subtype with a PCM-like
// format block so that AC-3 decoders connect to it.

#include "platform/graph/trans_in_place.h"
#include "platform/object/module.h"

namespace fw::audio {

inline constexpr CLSID CLSID_WaveFormatProbe = fw::MakeGuid("{C0A7267C-405D-4013-890E-353E769A45BA}");
inline constexpr WORD kWaveTagAc3 = 0x2000;

// The output type for an input type: a copy, retagged when its wave tag is 0x2000.
HRESULT WaveProbeOutputType(const CMediaType& input, CMediaType* output);

class WaveFormatProbeFilter : public CTransInPlaceFilter {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    WaveFormatProbeFilter(IUnknown* outer, HRESULT* hr);

    CBasePin* CreatePin(int index) override;
    HRESULT FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT Transform(IMediaSample*) override { return S_OK; }
};

const ModuleRecord& WaveProbeModule();
// Registers the filter in the standard category with merit 0x400000 and its two audio pins.
HRESULT WaveProbeRegisterServer();
HRESULT WaveProbeUnregisterServer();

}  // namespace fw::audio
