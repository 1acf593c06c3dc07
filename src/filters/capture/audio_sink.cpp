// The audio sink: takes PCM that is neither kept nor played and lets it go at the pace of its time
// stamps, so that the stream upstream flows as it would into a sound card. It offers the program's
// clock as a reference clock, which a capture graph may choose as its own.

#include <memory>

#include "common/interfaces/capture_filters.h"
#include "filters/capture/capture_filters_module.h"
#include "platform/graph/formats.h"
#include "platform/graph/ref_clock.h"
#include "platform/graph/renderer.h"
#include "platform/object/class_factory.h"

namespace fw::capturefilters {
namespace {

class AudioSink final : public CBaseRenderer {
public:
    AudioSink(IUnknown* outer, HRESULT* hr) : CBaseRenderer(CLSID_AudioSink, "Audio Sink", outer, hr) {
        if (SUCCEEDED(*hr))
            _clock = std::make_unique<CSystemClock>("audio sink clock", GetOwner(), hr);
    }
    ~AudioSink() override { _clock.reset(); }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IReferenceClock::kIid && _clock)
            return _clock->NonDelegatingQueryInterface(iid, object);
        return CBaseRenderer::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT CheckMediaType(const CMediaType* mt) override {
        if (!mt || mt->majortype != MEDIATYPE_Audio || mt->formattype != FORMAT_WaveFormatEx || !mt->pbFormat ||
            mt->cbFormat < sizeof(WAVEFORMATEX))
            return VFW_E_TYPE_NOT_ACCEPTED;
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
        return wave->wFormatTag == WAVE_FORMAT_PCM && wave->nChannels > 0 && wave->nBlockAlign > 0 &&
                       wave->nSamplesPerSec > 0
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }

private:
    std::unique_ptr<CSystemClock> _clock;
};

}  // namespace

HRESULT CreateAudioSink(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<AudioSink>(outer, iid, object);
}

}  // namespace fw::capturefilters
