/*
 * Puts incoming samples on a fixed time grid without changing their data. Both pins pass type
 * questions to the neighbour on the opposite side, so the two neighbours agree on a type between
 * themselves. Receive overrides the base class's path and delivers samples itself, which is why
 * Transform is not used. The grid position is kept between calls in `_next_slot`; StartStreaming
 * asks for a new grid, and the first sample after it sets one.
 */
#include "app/filters/audio/time_resampler.h"
#include "platform/graph/pin_pair.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "app/filters/audio/peer_types.h"

namespace fw {
namespace {

// Only ever counts up, so a number is not used again after its filter is destroyed.
std::atomic<int> g_time_resamplers{0};

}  // namespace

class TimeResamplerFilter::InputPin final : public CTransformInputPin {
public:
    InputPin(TimeResamplerFilter* filter, HRESULT* hr)
        : CTransformInputPin("TimeResamplerInput", filter, hr, u"Resampler In") {}

    // While the output is unconnected this accepts any type; once it is connected, the downstream
    // pin decides.
    HRESULT CheckMediaType(const CMediaType* mt) override { return PeerAccepts(m_pTransformFilter->m_pOutput, mt, S_OK); }
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override {
        return EnumPeerMediaTypes(m_pTransformFilter->m_pOutput, types);
    }
};

class TimeResamplerFilter::OutputPin final : public CTransformOutputPin {
public:
    OutputPin(TimeResamplerFilter* filter, HRESULT* hr)
        : CTransformOutputPin("TimeResamplerOutput", filter, hr, u"Resampler Out") {}

    HRESULT CheckMediaType(const CMediaType* mt) override { return PeerAccepts(m_pTransformFilter->m_pInput, mt, S_OK); }
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override {
        return EnumPeerMediaTypes(m_pTransformFilter->m_pInput, types);
    }
};

TimeResamplerFilter::TimeResamplerFilter(const char* name, IUnknown* outer, HRESULT* hr)
    : CTransformFilter(name != nullptr ? name : "TimeResampler", outer, CLSID_TimeResampler),
      _instance(++g_time_resamplers) {
    _name = "TimeResampler" + std::to_string(_instance);
    if (CreatePin(0) == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
}

TimeResamplerFilter::~TimeResamplerFilter() = default;

HRESULT TimeResamplerFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == ITimeResampler::kIid)
        return GetInterface(static_cast<ITimeResampler*>(this), object);
    return CTransformFilter::NonDelegatingQueryInterface(iid, object);
}

CBasePin* TimeResamplerFilter::CreatePin(int index) {
    return PinOfPair(
        m_pInput, m_pOutput, index,
        [this](HRESULT* hr) { return new (std::nothrow) InputPin(this, hr); },
        [this](HRESULT* hr) { return new (std::nothrow) OutputPin(this, hr); });
}

HRESULT TimeResamplerFilter::SetSampleDuration(int64_t duration) {
    _sample_duration = duration;
    return S_OK;
}

// Asks for buffers like the upstream allocator's, so that a repeated sample's copy has room for
// the data. Without an upstream allocator it asks for one buffer of one byte.
HRESULT TimeResamplerFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    ALLOCATOR_PROPERTIES props{};
    props.cBuffers = 1;
    props.cbBuffer = 1;
    if (m_pInput->IsConnected()) {
        ComPtr<IMemAllocator> upstream;
        if (SUCCEEDED(m_pInput->GetAllocator(&upstream))) {
            const HRESULT hr = upstream->GetProperties(&props);
            if (FAILED(hr))
                return hr;
        }
    }
    request->cBuffers = std::max<LONG>(1, props.cBuffers);
    request->cbBuffer = std::max<LONG>(1, props.cbBuffer);
    if (request->cbAlign < 1)
        request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    if (actual.cBuffers < request->cBuffers || actual.cbBuffer < request->cbBuffer || actual.cbAlign < request->cbAlign)
        return E_FAIL;
    return S_OK;
}

HRESULT TimeResamplerFilter::StartStreaming() {
    _last_start = 0;
    // A new run starts its own grid at its first sample; the previous run's slots mean nothing now.
    _restart = true;
    return S_OK;
}

HRESULT TimeResamplerFilter::Receive(IMediaSample* sample) {
    // Samples of other streams carry no media to retime and go straight to the connected pin.
    if (m_pInput->SampleProps()->dwStreamId != AM_STREAM_MEDIA)
        return m_pOutput->InputPin()->Receive(sample);

    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    // Read once, so one sample is handled with one duration even if it is set meanwhile; at least
    // 1, because it is a divisor below.
    const int64_t d = std::max<int64_t>(1, _sample_duration.load());
    const int64_t h = d / 2;
    // Going back by a full duration or more counts as a jump. With a duration of 1000000 and a
    // last start of 5000000, a start of 4000000 resets the grid, while 4000001 does not.
    const bool reset = _restart || start + d <= _last_start;
    _restart = false;
    _current_start = start;
    _current_stop = stop;
    _last_start = start;
    _last_stop = stop;
    // The start rounds down and the stop to the nearest slot edge. With a duration of 1000000, a
    // first sample of 0 to 2400000 fills two slots; the next, 2400000 to 2800000, stops at 3000000
    // and fills the third; one of 2800000 to 3200000 also stops at 3000000 and is dropped.
    const int64_t aligned_start = (start / d) * d;
    const int64_t aligned_stop = ((stop + h) / d) * d;
    if (reset)
        _slot_start = _next_slot = aligned_start;
    if (aligned_stop <= _next_slot)
        return S_OK;

    bool copy_needed = false;
    do {
        _slot_start = _next_slot;
        _next_slot += d;
        IMediaSample* out = sample;
        // The input sample itself serves every slot until someone downstream holds on to it; from
        // then on each repeat gets its own buffer.
        if (copy_needed) {
            HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
            if (FAILED(hr))
                return hr;
            BYTE *from = nullptr, *to = nullptr;
            sample->GetPointer(&from);
            out->GetPointer(&to);
            const LONG bytes = std::min(sample->GetActualDataLength(), out->GetSize());
            std::memcpy(to, from, size_t(bytes));
            out->SetActualDataLength(bytes);
        }
        REFERENCE_TIME slot_start = _slot_start, slot_stop = _next_slot;
        out->SetTime(&slot_start, &slot_stop);
        out->SetMediaTime(&slot_start, &slot_stop);
        // A downstream pin that keeps the sample (a queue) must not see it retimed under it.
        out->AddRef();
        // Release returns the remaining count, so the AddRef and Release pair reads it without
        // changing it. A different count after delivery means that the sample is still held
        // downstream.
        const ULONG before = out->Release();
        const HRESULT hr = m_pOutput->Deliver(out);
        out->AddRef();
        const ULONG after = out->Release();
        if (copy_needed)
            out->Release();
        else if (after != before)
            copy_needed = true;
        // S_FALSE ends the repeats as well as an error does, and the caller receives it.
        if (hr != S_OK)
            return hr;
    } while (aligned_stop > _next_slot);
    return S_OK;
}

}  // namespace fw
