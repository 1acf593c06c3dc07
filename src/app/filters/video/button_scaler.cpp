/*
 * Scales each incoming 24-bit frame into one rectangle of a cleared 32-bit frame, chosen by time
 * from a list of segments. AddSegment fills the list and converts the masks; for each sample
 * Transform works out the timeline time, asks FindSegment for the segment and draws the thumbnail
 * and its alpha. Requests for the seeking interfaces go to the pass-through object, which is given
 * the input pin when the input connects and also supplies the seek start that Transform needs.
 */
#include "app/filters/video/button_scaler.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "app/filters/mixer/seeking_pass_thru.h"
#include "app/filters/video/sample_picture.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/dib_scale.h"
#include "common/graph/check_hresult.h"
#include "common/graph/media_type_util.h"

namespace fw {
namespace {

std::atomic<int> g_button_scaler_count{0};

bool IsPlainRgb24(const AM_MEDIA_TYPE& mt) {
    const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(mt);
    return mt.subtype == MEDIASUBTYPE_RGB24 && header != nullptr && header->biBitCount == 24 &&
           header->biCompression == BI_RGB;
}

}  // namespace

CUnknown* ButtonScalerFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    auto* filter = new (std::nothrow) ButtonScalerFilter(outer, hr);
    if (filter == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
    return filter;
}

ButtonScalerFilter::ButtonScalerFilter(IUnknown* outer, HRESULT*)
    : CTransformFilter("ButtonScaler", outer, CLSID_ButtonScaler), _seeking_pass_thru(new SeekingPassThru) {
    _seeking_pass_thru->NonDelegatingAddRef();
    char name[64];
    std::snprintf(name, sizeof name, "ButtonScaler%d", g_button_scaler_count++);
    _name = name;
}

ButtonScalerFilter::~ButtonScalerFilter() {
    _segments.clear();
    if (_seeking_pass_thru != nullptr)
        _seeking_pass_thru->NonDelegatingRelease();
}

HRESULT ButtonScalerFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IID_IButtonScaler)
        return GetInterface(static_cast<IButtonScaler*>(this), object);
    if ((iid == IID_IMediaSeeking || iid == IID_IMediaPosition) && _seeking_pass_thru != nullptr)
        return _seeking_pass_thru->NonDelegatingQueryInterface(iid, object);
    return CTransformFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT ButtonScalerFilter::ClearSegments() {
    _segments.clear();
    _last_segment = -1;
    return S_OK;
}

// Each failure returns before push_back, so a refused segment leaves the list as it was. The mask
// is turned into an 8-bit picture of the filter's own, so the caller's memory is not needed after
// the call.
HRESULT ButtonScalerFilter::AddSegment(REFERENCE_TIME start, REFERENCE_TIME stop, const RECT* rect,
                                       const BITMAPINFO* mask) {
    if (rect == nullptr)
        return E_FAIL;
    ButtonSegment segment;
    segment.start = start;
    segment.stop = stop;
    segment.rect = *rect;
    if (mask != nullptr) {
        const BITMAPINFOHEADER& header = mask->bmiHeader;
        DibLayout layout;
        if (!CheckDibHeader(header, &layout))
            return E_FAIL;
        // The bits follow the header and its colour table.
        const BYTE* bits = reinterpret_cast<const BYTE*>(mask) + layout.header_size;
        Dib source(const_cast<BITMAPINFO*>(mask), const_cast<BYTE*>(bits));
        RefPtr<Dib> alpha = new Dib(header.biWidth, std::abs(header.biHeight), 8);
        if (!alpha->IsValid() || !alpha->CopyAlpha(&source))
            return E_FAIL;
        segment.mask = alpha;
    }
    _segments.push_back(std::move(segment));
    return S_OK;
}

// The last hit is tried first, as neighbouring frames tend to fall in one segment. Where segments
// overlap it wins over list order: with [0, 10) first and [5, 15) second, a time of 12 finds the
// second and 7 asked next finds it again, while a fresh search would give the first. The pointer
// goes into the vector and holds only until segments are added or cleared.
const ButtonSegment* ButtonScalerFilter::FindSegment(REFERENCE_TIME t) {
    auto covers = [t](const ButtonSegment& segment) { return segment.start <= t && t < segment.stop; };
    if (_last_segment >= 0 && _last_segment < int(_segments.size()) && covers(_segments[_last_segment]))
        return &_segments[_last_segment];
    for (size_t i = 0; i < _segments.size(); ++i) {
        if (covers(_segments[i])) {
            _last_segment = int(i);
            return &_segments[i];
        }
    }
    _last_segment = -1;
    return nullptr;
}

// S_FALSE is a refusal here: only S_OK accepts a type.
HRESULT ButtonScalerFilter::CheckInputType(const CMediaType* mt) {
    return IsPlainRgb24(*mt) ? S_OK : S_FALSE;
}

HRESULT ButtonScalerFilter::CheckTransform(const CMediaType* in, const CMediaType*) {
    return IsPlainRgb24(*in) ? S_OK : S_FALSE;
}

// Offers a single type: the input's size at 32 bits, which leaves a byte per pixel for the alpha.
// The negative height of a top-down picture is made positive.
HRESULT ButtonScalerFilter::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0 || m_pInput == nullptr || !m_pInput->IsConnected())
        return VFW_S_NO_MORE_ITEMS;
    const CMediaType& input = m_pInput->CurrentMediaType();
    const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(input);
    if (header == nullptr)
        return VFW_S_NO_MORE_ITEMS;
    MediaTypeUtil::SetVideoTypeFromDib(*mt, header->biWidth, std::abs(header->biHeight), 32, BI_RGB,
                                       MediaTypeUtil::GetAvgTimePerFrame(input));
    return S_OK;
}

HRESULT ButtonScalerFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (m_pInput == nullptr || !m_pInput->IsConnected())
        return E_UNEXPECTED;
    request->cBuffers = 1;
    request->cbBuffer = LONG(m_pOutput->CurrentMediaType().GetSampleSize());
    if (request->cbAlign < 1)
        request->cbAlign = 1;
    // The allocator may grant less than was asked for, so the granted sizes are checked.
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    if (actual.cBuffers < request->cBuffers || actual.cbBuffer < request->cbBuffer)
        return E_FAIL;
    return S_OK;
}

HRESULT ButtonScalerFilter::CompleteConnect(PIN_DIRECTION direction, IPin* pin) {
    // The pass-through can forward seeks only once it knows the input pin, so the pin is handed
    // over at each input connection.
    if (direction == PINDIR_INPUT && _seeking_pass_thru != nullptr) {
        CBasePin* pins[] = {m_pInput};
        CheckHResult(_seeking_pass_thru->SetPins(pins, nullptr, 1), "ButtonScalerFilter _seeking_pass_thru->SetPins");
    }
    return CTransformFilter::CompleteConnect(direction, pin);
}

HRESULT ButtonScalerFilter::BreakConnect(PIN_DIRECTION direction) {
    // Only the input's upstream answers the seeks; a failed try of an output type must not lose it.
    if (direction == PINDIR_INPUT && _seeking_pass_thru != nullptr)
        _seeking_pass_thru->ClearPins();
    return CTransformFilter::BreakConnect(direction);
}

HRESULT ButtonScalerFilter::Transform(IMediaSample* in, IMediaSample* out) {
    HRESULT hr = CopySampleProperties(in, out);
    if (FAILED(hr))
        return hr;
    SamplePicture source(m_pInput->CurrentMediaType(), in);
    SamplePicture target(m_pOutput->CurrentMediaType(), out);
    if (!source.IsValid() || !target.IsValid())
        return E_FAIL;
    // The whole frame starts out transparent; a time without a segment, or a segment with an empty
    // rectangle, delivers it like that instead of dropping the sample.
    std::memset(target->Bits(), 0, target.Size());
    out->SetActualDataLength(LONG(target.Size()));

    REFERENCE_TIME start = 0, stop = 0;
    in->GetTime(&start, &stop);
    // Sample times count from the last seek, while segments hold timeline times: with a seek start
    // of 60 s, a sample at 2 s looks for 62 s.
    const REFERENCE_TIME t = start + (_seeking_pass_thru != nullptr ? _seeking_pass_thru->GetSeekStart() : 0);
    const ButtonSegment* segment = FindSegment(t);
    if (segment == nullptr)
        return S_OK;

    const RECT& rect = segment->rect;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return S_OK;
    RefPtr<Dib> thumbnail = new Dib(width, height, source->BitCount());
    if (!thumbnail->IsValid())
        return E_OUTOFMEMORY;
    DibScale(thumbnail.Get(), source.Get(), 2);
    target->Copy(thumbnail.Get(), &rect);
    // The alpha is set after the copy, as the 24-bit thumbnail carries none. The mask is in frame
    // coordinates, so it is read from the rectangle's own corner: a rectangle at (100, 50) takes
    // mask pixels from (100, 50) on.
    if (segment->mask) {
        const POINT from{rect.left, rect.top};
        target->CopyAlpha(segment->mask.Get(), &rect, &from);
        target->ApplyAlpha(target.Get());
    } else {
        target->SetAlpha(255, &rect);
    }
    return S_OK;
}

}  // namespace fw
