/*
 * Scales RGB24 frames from the input pin's size to the output pin's. The configured size, or else
 * the list in kScalerSizes, decides through GetMediaType what the output offers, and the agreed
 * output type then sets the buffer size in DecideBufferSize. For each sample Transform lays
 * bitmaps over both buffers and scales one into the other with the method that _mode selects. A
 * new size therefore bears on later type negotiation, while a new mode takes effect with the next
 * frame.
 */
#include "app/filters/video/scaler_filter.h"

#include <cstdlib>
#include <new>

#include "app/filters/mixer/seeking_pass_thru.h"
#include "app/filters/video/sample_picture.h"
#include "common/bitmap/dib_scale.h"
#include "common/graph/media_type_util.h"

namespace fw {
namespace {

constexpr int kInterlacedHeight = 288;

// The subtype alone is not enough: bit count and compression in the header must agree with it, and
// a type without a bitmap header is refused.
bool IsPlainRgb24(const AM_MEDIA_TYPE& mt) {
    const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(mt);
    return mt.subtype == MEDIASUBTYPE_RGB24 && header != nullptr && header->biBitCount == 24 &&
           header->biCompression == BI_RGB;
}

}  // namespace

CUnknown* ScalerFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    auto* filter = new (std::nothrow) ScalerFilter(outer, hr);
    if (filter == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
    return filter;
}

ScalerFilter::ScalerFilter(IUnknown* outer, HRESULT*) : CTransformFilter("Scaler", outer, CLSID_KestovaScaler) {}

HRESULT ScalerFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IID_IScaler)
        return GetInterface(static_cast<IScaler*>(this), object);
    return CTransformFilter::NonDelegatingQueryInterface(iid, object);
}

CBasePin* ScalerFilter::CreatePin(int index) {
    return CTransformFilter::CreatePin(index);
}

HRESULT ScalerFilter::SetMode(LONG mode) {
    _mode = mode;
    return S_OK;
}

HRESULT ScalerFilter::SetOutputSize(LONG width, LONG height) {
    _output_width = width;
    _output_height = height;
    return S_OK;
}

// SetMode stores any value unchecked, so a mode outside 0 to 2 ends up here as method 0.
int ScalerFilter::ScaleMethod(LONG mode) {
    switch (mode) {
    case 0:
        return 5;
    case 1:
        return 7;
    case 2:
        return 8;
    default:
        return 0;
    }
}

HRESULT ScalerFilter::CheckInputType(const CMediaType* mt) {
    if (!IsPlainRgb24(*mt))
        return S_FALSE;
    const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(*mt);
    if (_output_width != 0 && std::abs(header->biWidth) != _output_width)
        return S_FALSE;
    if (_output_height != 0 && std::abs(header->biHeight) != _output_height)
        return S_FALSE;
    return S_OK;
}

HRESULT ScalerFilter::CheckTransform(const CMediaType*, const CMediaType* out) {
    return IsPlainRgb24(*out) ? S_OK : E_FAIL;
}

// Callers count position up from 0 until VFW_S_NO_MORE_ITEMS. A configured size makes a single
// offer; with both sides 0, position 5 gives 352x240 and position 10 ends the list.
HRESULT ScalerFilter::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    LONG width = _output_width, height = _output_height;
    if (width != 0 || height != 0) {
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
    } else {
        if (position >= int(std::size(kScalerSizes)))
            return VFW_S_NO_MORE_ITEMS;
        width = kScalerSizes[position].width;
        height = kScalerSizes[position].height;
    }
    // Scaling leaves the frame rate alone, so the input's frame time is carried over; it stays 0
    // while the input is unconnected.
    REFERENCE_TIME frame_time = 0;
    if (m_pInput != nullptr && m_pInput->IsConnected())
        frame_time = MediaTypeUtil::GetAvgTimePerFrame(m_pInput->CurrentMediaType());
    MediaTypeUtil::SetVideoTypeFromDib(*mt, width, height, 24, BI_RGB, frame_time);
    return S_OK;
}

HRESULT ScalerFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (m_pInput == nullptr || !m_pInput->IsConnected())
        return E_UNEXPECTED;
    request->cBuffers = 1;
    request->cbBuffer = LONG(m_pOutput->CurrentMediaType().GetSampleSize());
    if (request->cbAlign < 1)
        request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // An allocator may succeed and still grant less than was asked, and a smaller buffer could not
    // hold the scaled picture.
    if (actual.cBuffers < request->cBuffers || actual.cbBuffer < request->cbBuffer)
        return E_FAIL;
    return S_OK;
}

HRESULT ScalerFilter::Transform(IMediaSample* in, IMediaSample* out) {
    HRESULT hr = CopySampleProperties(in, out);
    if (FAILED(hr))
        return hr;
    SamplePicture source(m_pInput->CurrentMediaType(), in);
    SamplePicture target(m_pOutput->CurrentMediaType(), out);
    if (!source.IsValid() || !target.IsValid())
        return E_FAIL;
    // A source of more than 288 lines is scaled as interlaced: 480 and 576 are, 240 and 288 are
    // not.
    const bool interlaced = std::abs(source->Height()) > kInterlacedHeight;
    DibScale(target.Get(), source.Get(), ScaleMethod(_mode), nullptr, interlaced);
    out->SetActualDataLength(LONG(target.Size()));
    return S_OK;
}

}  // namespace fw
