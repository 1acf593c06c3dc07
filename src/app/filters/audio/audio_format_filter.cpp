/*
 * Passes audio samples through in place while watching for a change of type. CheckInputType
 * compares an offered type with the stored one, Transform takes the stored type from the first
 * sample if that sample carries one, and IsFormatUnchanged reports the outcome. They share the
 * sample count, the stored type and the changed flag; SetMediaType and StartStreaming put the
 * count and the flag back, so the watch begins afresh with a new type or a new run.
 */
#include "app/filters/audio/audio_format_filter.h"
#include "platform/graph/pin_pair.h"

#include <atomic>
#include <new>

#include "app/foundation/timecode.h"
#include "common/graph/media_type_util.h"
#include "platform/object/trace.h"

namespace fw {
namespace {

std::atomic<int> g_format_filters{0};

}  // namespace

class AudioFormatFilter::InputPin final : public CTransInPlaceInputPin {
public:
    InputPin(AudioFormatFilter* filter, HRESULT* hr)
        : CTransInPlaceInputPin("AudioFormatInputPin", filter, hr, u"AudioFormatFilter In"), _format(filter) {}

    // The filter alone decides: a changed type is what it watches for, not something to negotiate.
    HRESULT CheckMediaType(const CMediaType* mt) override { return _format->CheckInputType(mt); }

private:
    AudioFormatFilter* _format;
};

AudioFormatFilter::AudioFormatFilter(const char* name, IUnknown* outer, HRESULT* hr)
    : CTransInPlaceFilter(name != nullptr ? name : "AudioFormatFilter", outer, CLSID_AudioFormatFilter, hr, true) {
    _name = "AudioFormatFilter" + std::to_string(++g_format_filters);
    if (CreatePin(0) == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
}

AudioFormatFilter::~AudioFormatFilter() = default;

CUnknown* AudioFormatFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    auto* filter = new (std::nothrow) AudioFormatFilter(nullptr, outer, hr);
    if (filter == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
    return filter;
}

HRESULT AudioFormatFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IAudioFormat::kIid)
        return GetInterface(static_cast<IAudioFormat*>(this), object);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(iid, object);
}

CBasePin* AudioFormatFilter::CreatePin(int index) {
    return PinOfPair(
        m_pInput, m_pOutput, index,
        [this](HRESULT* hr) { return new (std::nothrow) InputPin(this, hr); },
        [this](HRESULT* hr) { return new (std::nothrow) CTransInPlaceOutputPin("AudioFormatOutputPin", this, hr, u"Output"); });
}

int AudioFormatFilter::IsFormatUnchanged() {
    return _changed ? 0 : 1;
}

HRESULT AudioFormatFilter::CheckInputType(const CMediaType* mt) {
    if (mt == nullptr || mt->majortype != MEDIATYPE_Audio)
        return E_FAIL;
    // Until a sample has passed, a different type is ordinary negotiation, so it is accepted and
    // the flag stays clear.
    if (_sample_count == 0)
        return S_OK;
    // A stored type that is not audio gives nothing to compare with, and the new type is then
    // accepted.
    if (_stored_type.majortype == MEDIATYPE_Audio && !(_stored_type == *mt)) {
        _changed = true;
        TracePrintf("AudioFormatFilter::CheckInputType: Media type different! Time = %s\n",
                    Timecode(_sample_count).Format().c_str());
        TracePrintf("\t\t\t\tOld = %s\n", MediaTypeUtil::Describe(_stored_type, false).c_str());
        TracePrintf("\t\t\t\tNew = %s\n", MediaTypeUtil::Describe(*mt, false).c_str());
        return S_FALSE;
    }
    return S_OK;
}

HRESULT AudioFormatFilter::CheckTransform(const CMediaType* in, const CMediaType* out) {
    return in != nullptr && out != nullptr && in->majortype == MEDIATYPE_Audio && out->majortype == MEDIATYPE_Audio
               ? S_OK
               : E_FAIL;
}

// Either direction restarts the watch, but only the input's type is stored for later comparison.
HRESULT AudioFormatFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) {
    _sample_count = 0;
    _changed = false;
    if (direction == PINDIR_INPUT && mt != nullptr)
        _stored_type = *mt;
    return CTransInPlaceFilter::SetMediaType(direction, mt);
}

HRESULT AudioFormatFilter::StartStreaming() {
    _sample_count = 0;
    _changed = false;
    return S_OK;
}

HRESULT AudioFormatFilter::Transform(IMediaSample* sample) {
    if (_sample_count == 0) {
        AM_MEDIA_TYPE* carried = nullptr;
        // GetMediaType gives S_OK only when the sample carries a type, and then hands over an
        // allocated copy, which is freed once CMediaType has taken its own.
        if (sample->GetMediaType(&carried) == S_OK && carried != nullptr) {
            _stored_type = CMediaType(*carried);
            DeleteMediaType(carried);
        }
    } else if (_changed) {
        sample->SetMediaType(&_stored_type);
        TracePrintf("AudioTransformFilter: Setting media type!\n");
    }
    // Counting after the test above keeps zero as the mark of the first sample; from here on
    // CheckInputType refuses a different type.
    ++_sample_count;
    return S_OK;
}

}  // namespace fw
