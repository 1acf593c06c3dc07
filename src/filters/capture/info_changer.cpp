// The info changer: passes video through with its picture aspect made known downstream. Its output
// offers first the input's picture in a VIDEOINFOHEADER2 that carries the aspect, then the input's own
// type for a renderer that takes no other (which then shows the picture at its stored shape).

#include <cstdlib>
#include <cstring>

#include "common/interfaces/capture_filters.h"
#include "filters/capture/capture_filters_module.h"
#include "platform/graph/formats.h"
#include "platform/graph/transform.h"
#include "platform/object/class_factory.h"

namespace fw::capturefilters {
namespace {

// Copies each video frame unchanged and states its picture aspect in the output's media type. The
// aspect pair is the filter's own state, and AspectType is where it enters a type. While pins
// connect, CheckInputType admits the input, GetMediaType offers the output types and
// CheckTransform judges what downstream picks; DecideBufferSize then sizes the buffers that
// Transform fills. Later changes take two paths: SetAspect reconnects a stopped output, and
// NewOutputType rebuilds the type for a new picture. The casts of format blocks rely on
// CheckInputType having accepted the input type first.
class InfoChanger final : public CTransformFilter, public IInfoChangerAspect {
public:
    InfoChanger(IUnknown* outer, HRESULT*) : CTransformFilter("InfoChanger", outer, CLSID_InfoChanger) {}

    // Sends the IUnknown calls of both bases to one owner, the outer object when there is one, so
    // that they share one reference count and identity.
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        // The cast selects the right base of a class that has several; other interfaces are left
        // to the base filter.
        if (iid == IInfoChangerAspect::kIid)
            return GetInterface(static_cast<IInfoChangerAspect*>(this), object);
        return CTransformFilter::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT SetAspect(LONG horizontal, LONG vertical) override {
        // Keeps the stored pair positive, which the DWORD casts in AspectType need: -1 would turn
        // into 4294967295.
        if (horizontal <= 0 || vertical <= 0)
            return E_INVALIDARG;
        // GetAspect takes the same lock, so it cannot read a new horizontal value beside an old
        // vertical one.
        CAutoLock lock(&m_csFilter);
        _aspect_x = horizontal;
        _aspect_y = vertical;
        // A connected output takes the new aspect at once while the graph is stopped.
        if (m_State == State_Stopped && m_pOutput && m_pOutput->IsConnected() &&
            m_pOutput->CurrentMediaType().formattype == FORMAT_VideoInfo2) {
            // The type built here is only a trial that the input can still supply one; the
            // reconnection asks for types again and so picks up the new pair. The pair stays
            // stored even if Reconnect fails and its error is returned.
            CMediaType mt;
            if (SUCCEEDED(GetMediaType(0, &mt)) && m_pGraph)
                return m_pGraph->Reconnect(m_pOutput);
        }
        // Also reached while the graph runs or the output is unconnected: the pair then waits for
        // the next type that AspectType builds.
        return S_OK;
    }

    HRESULT GetAspect(LONG* horizontal, LONG* vertical) override {
        if (!horizontal || !vertical)
            return E_POINTER;
        CAutoLock lock(&m_csFilter);
        *horizontal = _aspect_x;
        *vertical = _aspect_y;
        return S_OK;
    }

    HRESULT CheckInputType(const CMediaType* mt) override {
        // The size is tested before the cast, as a shorter block would be read past its end.
        // VIDEOINFOHEADER2 is refused as input because AspectType reads the older layout.
        if (!mt || mt->majortype != MEDIATYPE_Video || mt->formattype != FORMAT_VideoInfo || !mt->pbFormat ||
            mt->cbFormat < sizeof(VIDEOINFOHEADER))
            return VFW_E_TYPE_NOT_ACCEPTED;
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
        // A negative height is legal and marks a top-down bitmap, so only zero is refused.
        return info->bmiHeader.biWidth > 0 && info->bmiHeader.biHeight != 0 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
        if (FAILED(CheckInputType(in)) || !out || out->majortype != MEDIATYPE_Video || out->subtype != in->subtype)
            return VFW_E_TYPE_NOT_ACCEPTED;
        // Lets through the second type that GetMediaType offers, the input's own.
        if (*out == *in)
            return S_OK;
        if (out->formattype != FORMAT_VideoInfo2 || !out->pbFormat || out->cbFormat < sizeof(VIDEOINFOHEADER2))
            return VFW_E_TYPE_NOT_ACCEPTED;
        const auto* coded = reinterpret_cast<const VIDEOINFOHEADER2*>(out->pbFormat);
        const auto* raw = reinterpret_cast<const VIDEOINFOHEADER*>(in->pbFormat);
        // Transform converts nothing, so the stored picture must match exactly, the sign of the
        // height included: 720x-576 is refused for an input of 720x576. The aspect itself is not
        // compared.
        return coded->bmiHeader.biWidth == raw->bmiHeader.biWidth &&
                       coded->bmiHeader.biHeight == raw->bmiHeader.biHeight &&
                       coded->bmiHeader.biSizeImage == raw->bmiHeader.biSizeImage
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT GetMediaType(int position, CMediaType* mt) override {
        if (position < 0)
            return E_INVALIDARG;
        // The end of the list is a success code, so a caller testing only for failure would take
        // an unfilled type for an offer.
        if (position > 1)
            return VFW_S_NO_MORE_ITEMS;
        if (!m_pInput || !m_pInput->IsConnected())
            return E_UNEXPECTED;
        const CMediaType& in = m_pInput->CurrentMediaType();
        if (position == 1) {
            *mt = in;
            return S_OK;
        }
        return AspectType(in, mt);
    }

    // A new picture size is followed in the output's own form: the input's type, or the one with the
    // aspect.
    HRESULT NewOutputType(const CMediaType* in, CMediaType* out) override {
        // Must come before AspectType, which reads the format block without checks of its own.
        if (CheckInputType(in) != S_OK || !m_pOutput || !m_pOutput->IsConnected())
            return VFW_E_TYPE_NOT_ACCEPTED;
        if (m_pOutput->CurrentMediaType().formattype != FORMAT_VideoInfo2) {
            *out = *in;
            return S_OK;
        }
        return AspectType(*in, out);
    }

    // `in`'s picture in a VIDEOINFOHEADER2 with this filter's aspect.
    HRESULT AspectType(const CMediaType& in, CMediaType* mt) {
        const auto* raw = reinterpret_cast<const VIDEOINFOHEADER*>(in.pbFormat);
        // Zeroed first, so the fields without a counterpart in the older header, such as the
        // interlace flags, stay 0. The fields are copied singly because the bitmap header lies at
        // a different offset in the two layouts.
        VIDEOINFOHEADER2 info{};
        info.rcSource = raw->rcSource;
        info.rcTarget = raw->rcTarget;
        info.dwBitRate = raw->dwBitRate;
        info.dwBitErrorRate = raw->dwBitErrorRate;
        info.AvgTimePerFrame = raw->AvgTimePerFrame;
        info.dwPictAspectRatioX = static_cast<DWORD>(_aspect_x);
        info.dwPictAspectRatioY = static_cast<DWORD>(_aspect_y);
        info.bmiHeader = raw->bmiHeader;
        *mt = in;
        // Follows the assignment from the input, which supplies subtype and sample size and would
        // otherwise overwrite the new format.
        mt->SetFormatType(&FORMAT_VideoInfo2);
        mt->SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof info);
        return S_OK;
    }

    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        const CMediaType& in = m_pInput->CurrentMediaType();
        request->cBuffers = std::max<LONG>(request->cBuffers, 3);
        // A type that gives no sample size falls back on the image size in its header; a larger
        // size already requested is kept.
        request->cbBuffer = std::max<LONG>(request->cbBuffer, static_cast<LONG>(in.GetSampleSize() ? in.GetSampleSize()
                                                                     : reinterpret_cast<const VIDEOINFOHEADER*>(in.pbFormat)->bmiHeader.biSizeImage));
        ALLOCATOR_PROPERTIES actual{};
        const HRESULT hr = allocator->SetProperties(request, &actual);
        if (FAILED(hr))
            return hr;
        // An allocator may succeed and still grant less than was asked; frames would then fail the
        // size test in Transform.
        return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
    }

    HRESULT Transform(IMediaSample* in, IMediaSample* out) override {
        BYTE* source = nullptr;
        BYTE* target = nullptr;
        in->GetPointer(&source);
        out->GetPointer(&target);
        const LONG length = in->GetActualDataLength();
        // Compares the bytes in use with the capacity of the output buffer, before anything is
        // copied.
        if (!source || !target || out->GetSize() < length)
            return E_UNEXPECTED;
        std::memcpy(target, source, static_cast<size_t>(length));
        // The buffer may be larger than the frame, so the length tells downstream where the data
        // ends.
        out->SetActualDataLength(length);
        return S_OK;
    }

private:
    // The pair is the shape of the whole picture, not of one pixel: at 4 and 3, a stored 720x576
    // is shown as 768x576 square pixels.
    LONG _aspect_x = 4;
    LONG _aspect_y = 3;
};

}  // namespace

HRESULT CreateInfoChanger(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<InfoChanger>(outer, iid, object);
}

}  // namespace fw::capturefilters
