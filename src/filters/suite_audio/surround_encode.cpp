// "SurroundEncode": the six-plane mix folded to two planes.

#include <algorithm>
#include <cstring>
#include <new>

#include "filters/suite_audio/float_blocks.h"
#include "filters/suite_audio/suite_audio_filters.h"

namespace fw::suiteaudio {
namespace {

// One over the square root of two. A signal sent to both outputs at this gain keeps its total
// power, since the squares add up to 0.5 + 0.5 = 1.
constexpr float kHalfPower = 0.70710677f;

}  // namespace

SurroundEncode::SurroundEncode(IUnknown* outer, HRESULT* hr)
    : CTransformFilter("SurroundEncode", outer, CLSID_SurroundEncode) {
    // A failure to make the pins shows only in hr; the object exists all the same, so its creator
    // has to look at hr before using it.
    if (CreatePin(0) == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
}

CBasePin* SurroundEncode::CreatePin(int index) {
    return PinOfPair(
        m_pInput, m_pOutput, index,
        [this](HRESULT* hr) { return new (std::nothrow) CTransformInputPin("SurroundEncode input", this, hr, u"In"); },
        [this](HRESULT* hr) { return new (std::nothrow) CTransformOutputPin("SurroundEncode output", this, hr, u"Out"); });
}

HRESULT SurroundEncode::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == ISurroundEncode::kIid)
        return GetInterface(static_cast<ISurroundEncode*>(this), object);
    return CTransformFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT SurroundEncode::SetMode(LONG mode) {
    if (mode != 0 && mode != 1)
        return E_INVALIDARG;
    _mode = mode;
    return S_OK;
}

HRESULT SurroundEncode::GetMode(LONG* mode) {
    if (mode == nullptr)
        return E_POINTER;
    *mode = _mode;
    return S_OK;
}

HRESULT SurroundEncode::CheckInputType(const CMediaType* mt) {
    WAVEFORMATEX f{};
    return mt != nullptr && IsFloatBlockType(*mt) && WaveOf(*mt, &f) && (f.nChannels == 6 || f.nChannels == 2)
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT SurroundEncode::CheckTransform(const CMediaType* in, const CMediaType* out) {
    WAVEFORMATEX i{}, o{};
    // CheckInputType comes first because it also turns away a null input type, which WaveOf(*in)
    // further along would dereference.
    if (CheckInputType(in) != S_OK || out == nullptr || !IsFloatBlockType(*out) || !WaveOf(*in, &i) || !WaveOf(*out, &o))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return o.nChannels == 2 && o.nSamplesPerSec == i.nSamplesPerSec ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT SurroundEncode::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    WAVEFORMATEX i{};
    if (!WaveOf(m_pInput->CurrentMediaType(), &i))
        return E_UNEXPECTED;
    *mt = FloatType(2, i.nSamplesPerSec);
    return S_OK;
}

HRESULT SurroundEncode::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    ALLOCATOR_PROPERTIES in{};
    // These values hold when the input pin has no allocator to ask. The input's buffer size is
    // enough for the output: a frame shrinks from 24 bytes to 8 with six planes and stays at 8
    // with two.
    in.cBuffers = 1;
    in.cbBuffer = 8192;
    ComPtr<IMemAllocator> upstream;
    if (SUCCEEDED(m_pInput->GetAllocator(&upstream)))
        upstream->GetProperties(&in);
    request->cBuffers = std::max<LONG>(request->cBuffers, std::max<LONG>(2, in.cBuffers));
    request->cbBuffer = std::max<LONG>(request->cbBuffer, in.cbBuffer);
    if (request->cbAlign < 1)
        request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT SurroundEncode::Transform(IMediaSample* in, IMediaSample* out) {
    WAVEFORMATEX f{};
    WaveOf(m_pInput->CurrentMediaType(), &f);
    BYTE *in_data = nullptr, *out_data = nullptr;
    if (FAILED(in->GetPointer(&in_data)) || FAILED(out->GetPointer(&out_data)))
        return E_POINTER;
    const int channels = f.nChannels;
    // Four bytes per float and channel: 4608 bytes of six planes are 192 frames, which need 192 *
    // 8 = 1536 bytes of output.
    const int frames = in->GetActualDataLength() / (4 * channels);
    if (frames * 8 > out->GetSize())
        return E_UNEXPECTED;
    const auto* p = reinterpret_cast<const float*>(in_data);
    auto* left = reinterpret_cast<float*>(out_data);
    // The planes lie back to back, so where the right one starts depends on this sample's frame
    // count and not on the buffer's size.
    float* right = left + frames;
    const size_t n = size_t(frames);
    // On this path the first two planes go out bit for bit, without gain or clamping, and the mode
    // has no effect.
    if (channels == 2 || CarriesStereoOnly(p, frames, channels)) {
        std::memcpy(left, p, n * sizeof(float));
        std::memcpy(right, p + n, n * sizeof(float));
    } else {
        // Plane 3 is skipped on purpose of the layout: nothing from it reaches either output.
        const float *fl = p, *fr = p + n, *c = p + 2 * n, *rl = p + 4 * n, *rr = p + 5 * n;
        // Read once per sample, so a SetMode call during the loop cannot split one buffer between
        // two foldings.
        const bool matrix = _mode == 1;
        for (size_t i = 0; i < n; ++i) {
            const float centre = kHalfPower * c[i];
            float l, r;
            if (matrix) {
                // The rears summed and put in opposite phase: a decoder finds them in the difference.
                const float rear = kHalfPower * 0.5f * (rl[i] + rr[i]);
                // With both rears at 0.5 the rear term is 0.7071 * 0.5 * 1.0, about 0.354, taken
                // from the left and added to the right.
                l = fl[i] + centre - rear;
                r = fr[i] + centre + rear;
            } else {
                l = fl[i] + centre + kHalfPower * rl[i];
                r = fr[i] + centre + kHalfPower * rr[i];
            }
            // The sums can pass full scale: front, centre and rear all at 1.0 give about 2.41,
            // which is cut to 1.0.
            left[i] = std::clamp(l, -1.0f, 1.0f);
            right[i] = std::clamp(r, -1.0f, 1.0f);
        }
    }
    out->SetActualDataLength(frames * 8);
    return S_OK;
}

}  // namespace fw::suiteaudio
