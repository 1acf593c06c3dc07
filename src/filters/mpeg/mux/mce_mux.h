#pragma once

// The multiplexer fixed to DVD program streams with one audio stream, with its settings hidden.
// When it joins a graph it adds the module's audio and video encoder filters to it, unconnected,
// and removes them again when it leaves.

#include "filters/mpeg/mux/mux_filter.h"

namespace fw::mpeg {

HRESULT CreateMceMultiplexerFilter(IUnknown* outer, REFIID iid, void** object);

inline constexpr const char16_t* kMceAudioEncoderName = u"Talverne Audio Encoder";
inline constexpr const char16_t* kMceVideoEncoderName = u"Talverne Video Encoder";
inline constexpr IID IID_IVideoEncoder = fw::MakeGuid("{02997C3B-8E1B-460E-9270-545E0DE9563E}");

class CMCEMPEGMux final : public CMPEGMux {
public:
    CMCEMPEGMux(IUnknown* outer, HRESULT* hr);
    // DVD values, the preset fixed, one audio pin, input times kept at audio splice points.
    HRESULT FixToDvd();

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    uint32_t DeliveryThreshold() override { return 0x9000; }

    IBaseFilter* AudioEncoder() const { return _audio_encoder; }
    IBaseFilter* VideoEncoder() const { return _video_encoder; }

private:
    // Valid while in the graph, which holds them.
    IBaseFilter* _audio_encoder = nullptr;
    IBaseFilter* _video_encoder = nullptr;
};

}  // namespace fw::mpeg
