/*
 * Samples pass through by pointer while the type that describes them is rewritten. While pins
 * connect, GetMediaType offers the input's picture in a VIDEOINFOHEADER2 type built by AspectType.
 * On a running graph, SetAspectRatio prepares a changed type under _type_lock and raises _changed,
 * and the next Receive attaches that type to its sample before delivering it. NewOutputType does
 * the matching work when the input itself changes.
 */
#include "app/filters/video/video_info_changer.h"

#include <atomic>
#include <cstdio>
#include <new>

#include "common/graph/media_type_util.h"

namespace fw {
namespace {

std::atomic<int> g_changer_count{0};

std::string ChangerName() {
    char name[64];
    std::snprintf(name, sizeof name, "%s%d", "VideoInfoChanger", ++g_changer_count);
    return name;
}

bool HasVideoHeader(const AM_MEDIA_TYPE& mt) {
    return mt.formattype == FORMAT_VideoInfo || mt.formattype == FORMAT_VideoInfo2;
}

}  // namespace

CUnknown* VideoInfoChanger::CreateInstance(IUnknown* outer, HRESULT* hr) {
    auto* filter = new (std::nothrow) VideoInfoChanger(outer, hr);
    if (filter == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
    return filter;
}

VideoInfoChanger::VideoInfoChanger(IUnknown* outer, HRESULT*)
    : CTransformFilter(ChangerName().c_str(), outer, CLSID_VideoInfoChanger) {}

HRESULT VideoInfoChanger::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IID_IVideoInfoChanger)
        return GetInterface(static_cast<IVideoInfoChanger*>(this), object);
    return CTransformFilter::NonDelegatingQueryInterface(iid, object);
}

// Starts from the connected type, so subtype, size and frame time stay as agreed and the aspect
// alone differs. The new values are stored even when nothing is connected or reading the type
// fails, so a later AspectType call uses them.
HRESULT VideoInfoChanger::SetAspectRatio(LONG x, LONG y) {
    HRESULT hr = S_OK;
    if ((x != _aspect_x || y != _aspect_y) && m_pOutput != nullptr && m_pOutput->IsConnected()) {
        CMediaType type;
        hr = m_pOutput->ConnectionMediaType(&type);
        if (SUCCEEDED(hr)) {
            MediaTypeUtil::SetAspectRatio(type, DWORD(x), DWORD(y));
            // The type is stored before the flag goes up, since Receive reads _output_type as soon
            // as it sees _changed.
            CAutoLock lock(&_type_lock);
            _output_type = type;
            _changed = true;
        }
    }
    _aspect_x = x;
    _aspect_y = y;
    return hr;
}

HRESULT VideoInfoChanger::CheckInputType(const CMediaType* mt) {
    if (mt->majortype != MEDIATYPE_Video || !HasVideoHeader(*mt))
        return S_FALSE;
    return S_OK;
}

// The bits are not converted, so subtype, width and signed height must match; a height of 576
// against -576 is refused because the row order would differ.
HRESULT VideoInfoChanger::CheckTransform(const CMediaType* in, const CMediaType* out) {
    if (!HasVideoHeader(*out) || out->subtype != in->subtype)
        return E_FAIL;
    const BITMAPINFOHEADER* in_header = MediaTypeUtil::GetBitmapInfoHeader(*in);
    const BITMAPINFOHEADER* out_header = MediaTypeUtil::GetBitmapInfoHeader(*out);
    if (in_header == nullptr || out_header == nullptr || in_header->biWidth != out_header->biWidth ||
        in_header->biHeight != out_header->biHeight)
        return E_FAIL;
    return S_OK;
}

// Position 0 is the aspect type, position 1 the input type unchanged for a receiver that refuses
// the first, and from 2 on the list ends.
HRESULT VideoInfoChanger::GetMediaType(int position, CMediaType* mt) {
    if (mt == nullptr)
        return E_POINTER;
    if (m_pInput == nullptr || !m_pInput->IsConnected())
        return E_UNEXPECTED;
    if (position < 0)
        return E_INVALIDARG;
    if (position >= 2)
        return VFW_S_NO_MORE_ITEMS;
    const CMediaType& input = m_pInput->CurrentMediaType();
    if (position == 1) {
        *mt = input;
        return S_OK;
    }
    return AspectType(input, mt);
}

HRESULT VideoInfoChanger::AspectType(const CMediaType& input, CMediaType* mt) {
    const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(input);
    if (header == nullptr)
        return E_UNEXPECTED;
    MediaTypeUtil::SetVideoInfo2Type(*mt, header, MediaTypeUtil::GetAvgTimePerFrame(input),
                                     DWORD(_aspect_x.load()), DWORD(_aspect_y.load()),
                                     program::MediaTypeUtil::GetInterlaceMode(input));
    // The subtype is taken over from the input, as CheckTransform insists on equal subtypes.
    mt->subtype = input.subtype;
    return S_OK;
}

HRESULT VideoInfoChanger::NewOutputType(const CMediaType* in, CMediaType* out) {
    if (in == nullptr || out == nullptr)
        return E_POINTER;
    if (m_pOutput == nullptr || !m_pOutput->IsConnected() || in->majortype != MEDIATYPE_Video ||
        !HasVideoHeader(*in))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The output is the input as it is, or the input's picture told with this filter's aspect.
    if (m_pOutput->CurrentMediaType().formattype != FORMAT_VideoInfo2) {
        *out = *in;
        return S_OK;
    }
    return AspectType(*in, out);
}

HRESULT VideoInfoChanger::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    // The filter hands on its input samples and never fills a buffer of its own.
    request->cBuffers = 1;
    request->cbBuffer = 1;
    request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
}

HRESULT VideoInfoChanger::Receive(IMediaSample* sample) {
    AM_MEDIA_TYPE* changed_upstream = nullptr;
    // A type that arrives on the sample is already attached to it, so it is remembered without
    // raising _changed. GetMediaType hands over an allocated copy, which must be freed here.
    if (sample->GetMediaType(&changed_upstream) == S_OK && changed_upstream != nullptr) {
        CAutoLock lock(&_type_lock);
        _output_type = *changed_upstream;
        DeleteMediaType(changed_upstream);
    }
    // The output followed a new input: the sample tells the output's type.
    if (m_typeChanged.exchange(false)) {
        CAutoLock lock(&_type_lock);
        _output_type = m_pOutput->CurrentMediaType();
        _changed = true;
    }
    // The exchange reads and clears the flag in one step, so one change is announced on one
    // sample.
    if (_changed.exchange(false)) {
        CAutoLock lock(&_type_lock);
        sample->SetMediaType(&_output_type);
    }
    return m_pOutput->Deliver(sample);
}

}  // namespace fw
