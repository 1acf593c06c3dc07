/*
 * Translates between the format blocks of media types and the forms the video filters work with.
 * ReadVideoHeader brings both header shapes into one, DescribeType turns that into a frame
 * descriptor, and PictureBytes and FrameFits have the colour library measure such descriptors. In
 * the other direction BuildVideoType writes a format block and lets SetInterlaceFlags encode the
 * field order, which InterlaceCodeFromType can read back. CopySampleProperties stands apart and
 * carries times and flags from sample to sample. Nothing is remembered between calls.
 */
#include "filters/video/video_types.h"

#include <cstdlib>
#include <cstring>

#include "components/colour/colour.h"
#include "filters/video/libraries.h"
#include "platform/graph/interfaces.h"
#include "platform/graph/uuids.h"

namespace fw::video {

namespace {

// In 100 ns units this is 94,000 seconds, a little over 26 hours. A start exactly at the limit is
// still kept.
constexpr REFERENCE_TIME kLatestStart = 940000000000LL;

// The subtype of a FOURCC layout.
constexpr GUID FourccSubtype(uint32_t fourcc) {
    // The FOURCC fills the first field and the rest is the fixed tail shared by FOURCC subtypes,
    // so P420 gives 30323450-0000-0010-8000-00AA00389B71.
    return GUID{fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

const GUID kP420 = FourccSubtype(MakeFourcc('P', '4', '2', '0'));
const GUID kP422 = FourccSubtype(MakeFourcc('P', '4', '2', '2'));
const GUID kP411 = FourccSubtype(MakeFourcc('P', '4', '1', '1'));
const GUID kYuva = FourccSubtype(MakeFourcc('Y', 'U', 'V', 'A'));

}  // namespace

HRESULT ReadVideoHeader(VIDEOINFOHEADER2* header, const AM_MEDIA_TYPE& type) {
    if (header == nullptr || type.pbFormat == nullptr)
        return E_UNEXPECTED;
    *header = VIDEOINFOHEADER2{};
    // The size test comes before the copy so that a short block is never read past its end. A
    // longer block is accepted and what follows the header is ignored.
    if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        VIDEOINFOHEADER v;
        std::memcpy(static_cast<void*>(&v), type.pbFormat, sizeof(v));
        header->rcSource = v.rcSource;
        header->rcTarget = v.rcTarget;
        header->dwBitRate = v.dwBitRate;
        header->dwBitErrorRate = v.dwBitErrorRate;
        header->AvgTimePerFrame = v.AvgTimePerFrame;
        header->bmiHeader = v.bmiHeader;
        // The older header has no aspect fields, hence the fixed ratio. It has no interlace flags
        // either; those stay zero from the initialisation above.
        header->dwPictAspectRatioX = 4;
        header->dwPictAspectRatioY = 3;
    } else if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        std::memcpy(static_cast<void*>(header), type.pbFormat, sizeof(VIDEOINFOHEADER2));
    } else {
        return E_UNEXPECTED;
    }
    // A negative height passes, since it marks a top-down picture. Zero must not, because
    // DescribeType divides by the number of rows.
    if (header->bmiHeader.biWidth == 0 || header->bmiHeader.biHeight == 0)
        return E_UNEXPECTED;
    return S_OK;
}

HRESULT BuildVideoType(CMediaType* type, const VIDEOINFOHEADER2& header, const GUID& format_type,
                       int32_t interlace_code) {
    BYTE* block = nullptr;
    if (format_type == FORMAT_VideoInfo2) {
        block = type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER2));
        if (block == nullptr)
            return E_OUTOFMEMORY;
        std::memcpy(block, static_cast<const void*>(&header), sizeof(header));
    } else if (format_type == FORMAT_VideoInfo) {
        block = type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER));
        if (block == nullptr)
            return E_OUTOFMEMORY;
        VIDEOINFOHEADER v{};
        v.rcSource = header.rcSource;
        v.rcTarget = header.rcTarget;
        v.dwBitRate = header.dwBitRate;
        v.dwBitErrorRate = header.dwBitErrorRate;
        v.AvgTimePerFrame = header.AvgTimePerFrame;
        v.bmiHeader = header.bmiHeader;
        std::memcpy(block, static_cast<const void*>(&v), sizeof(v));
    } else {
        // Nothing in the type has been changed at this point, so an unsupported format leaves it
        // as it was.
        return E_FAIL;
    }
    type->SetFormatType(&format_type);
    // Both header shapes begin with the two rectangles.
    RECT* rects = reinterpret_cast<RECT*>(block);
    // The height loses its sign here: a 720 by -576 header gives the rectangle 0, 0, 720, 576.
    // Rectangles copied from the header are overwritten.
    const RECT whole{0, 0, header.bmiHeader.biWidth, std::abs(header.bmiHeader.biHeight)};
    rects[0] = whole;
    rects[1] = whole;
    type->SetType(&MEDIATYPE_Video);
    if (header.bmiHeader.biSizeImage != 0)
        type->SetSampleSize(header.bmiHeader.biSizeImage);
    else
        type->SetVariableSize();
    // This has to come last, because SetInterlaceFlags does nothing until the major type, format
    // type and block are in place. For FORMAT_VideoInfo it returns at once and the code has no
    // effect.
    SetInterlaceFlags(type, interlace_code);
    return S_OK;
}

int32_t InterlaceCodeFromType(const AM_MEDIA_TYPE& type) {
    if (type.majortype != MEDIATYPE_Video ||
        (type.formattype != FORMAT_VideoInfo2 && type.formattype != FORMAT_MPEG2Video))
        return kInterlaceProgressive;
    // Here the format could carry flags but the block is too short to hold them, so the answer is
    // unspecified and not progressive.
    if (type.pbFormat == nullptr || type.cbFormat < sizeof(VIDEOINFOHEADER2))
        return kInterlaceUnspecified;
    // An MPEG-2 format block begins with a VIDEOINFOHEADER2, so one cast serves both formats.
    const auto* v = reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
    const DWORD flags = v->dwInterlaceFlags;
    if ((flags & AMINTERLACE_IsInterlaced) == 0 || (flags & AMINTERLACE_1FieldPerSample) != 0)
        return kInterlaceProgressive;
    // The flag's meaning turns round at the 30000/1001 rate.
    if (flags & AMINTERLACE_Field1First)
        return v->AvgTimePerFrame <= kFieldOrderBoundary ? kInterlaceBottomFirst : kInterlaceTopFirst;
    // At 400000 (25 frames a second) a set Field1First flag means top first and a clear one bottom
    // first; at 333667 a set flag means bottom first and a clear one top first.
    return v->AvgTimePerFrame >= kFieldOrderBoundary ? kInterlaceBottomFirst : kInterlaceTopFirst;
}

// Writes the flags so that InterlaceCodeFromType reads the order back at the frame period already
// in the block; AvgTimePerFrame must therefore be set beforehand. Types that cannot carry flags
// are left alone.
void SetInterlaceFlags(AM_MEDIA_TYPE* type, int32_t interlace_code) {
    if (type == nullptr || type->majortype != MEDIATYPE_Video ||
        (type->formattype != FORMAT_VideoInfo2 && type->formattype != FORMAT_MPEG2Video) ||
        type->pbFormat == nullptr || type->cbFormat < sizeof(VIDEOINFOHEADER2))
        return;
    auto* v = reinterpret_cast<VIDEOINFOHEADER2*>(type->pbFormat);
    constexpr DWORD kSecondFieldFirst = 0x41;
    // The two values differ only in bit 0x04, AMINTERLACE_Field1First.
    constexpr DWORD kFirstFieldFirst = 0x45;
    v->dwInterlaceFlags = kSecondFieldFirst;
    // The value set above stands unless a branch replaces it. Top first gives 0x45 at 400000 but
    // 0x41 at 333667, and bottom first the reverse. An unspecified order is written like top first
    // and so reads back as top first.
    if (interlace_code == kInterlaceProgressive)
        v->dwInterlaceFlags = AMINTERLACE_1FieldPerSample;
    else if ((interlace_code == kInterlaceUnspecified || interlace_code == kInterlaceTopFirst) &&
             v->AvgTimePerFrame > kFieldOrderBoundary)
        v->dwInterlaceFlags = kFirstFieldFirst;
    else if (interlace_code == kInterlaceBottomFirst && v->AvgTimePerFrame < kFieldOrderBoundary)
        v->dwInterlaceFlags = kFirstFieldFirst;
}

bool IsAcceptedSubtype(const GUID& s) {
    return s == MEDIASUBTYPE_RGB24 || s == MEDIASUBTYPE_RGB32 || s == MEDIASUBTYPE_ARGB32 ||
           s == MEDIASUBTYPE_YUY2 || s == MEDIASUBTYPE_UYVY || s == kYuva || s == MEDIASUBTYPE_IYUV || s == kP420 ||
           s == kP422 || s == kP411;
}

HRESULT DescribeType(const AM_MEDIA_TYPE& type, FrameDescriptor* frame) {
    VIDEOINFOHEADER2 header;
    if (FAILED(ReadVideoHeader(&header, type)))
        return E_INVALIDARG;
    const BITMAPINFOHEADER& bi = header.bmiHeader;
    int32_t code = 0, order = 0;
    // The layout comes from the compression code and bit depth in the header; the type's subtype
    // is not looked at.
    if (FAILED(FormatFromFourcc(bi.biCompression, bi.biBitCount, &code, &order)))
        return E_INVALIDARG;
    frame->formatCode = code;
    frame->componentOrder = order;
    frame->width = header.rcTarget.right != header.rcTarget.left ? header.rcTarget.right - header.rcTarget.left
                                                                 : bi.biWidth;
    // The sign is kept, so users of the descriptor can meet a negative height; the row count below
    // takes the absolute value.
    frame->height = bi.biHeight;
    frame->stride = 0;
    if (order != kOrderPlanar) {
        const int32_t rows = std::abs(bi.biHeight);
        const int32_t size = int32_t(bi.biSizeImage);
        if (size > 0) {
            // For a YUY2 picture of 720 by -576 with biSizeImage 829440 this gives 829440 / 576 =
            // 1440 bytes a row, including any row padding counted in the size.
            frame->stride = size / rows;
            uint32_t bytes = 0;
            lib::CSCFrameSize(frame, &bytes);
        } else if (size < 0) {
            frame->stride = -size / rows;
        } else {
            uint32_t bytes = 0;
            lib::CSCFrameSize(frame, &bytes);
        }
    }
    return S_OK;
}

HRESULT CopySampleProperties(IMediaSample* in, IMediaSample* out) {
    REFERENCE_TIME start = 0, stop = 0;
    // Only S_OK means that both times are valid. With any other answer the output sample's times
    // are not touched.
    if (in->GetTime(&start, &stop) == S_OK) {
        if (start > kLatestStart)
            start = 0;
        // The stop is compared with the start as corrected above. A start of 500 with a stop of
        // 300 becomes 500 to 501, while a stop equal to the start is kept.
        if (stop < start)
            stop = start + 1;
        out->SetTime(&start, &stop);
    }
    LONGLONG media_start = 0, media_stop = 0;
    if (in->GetMediaTime(&media_start, &media_stop) == S_OK) {
        if (media_start > kLatestStart)
            media_start = 0;
        if (media_stop < media_start)
            media_stop = media_start + 1;
        out->SetMediaTime(&media_start, &media_stop);
    }
    out->SetSyncPoint(TRUE);
    const HRESULT preroll = in->IsPreroll();
    const HRESULT discontinuity = in->IsDiscontinuity();
    // S_OK means yes and S_FALSE no; anything else is an error. By then the times and the sync
    // point have already been set on the output sample.
    if ((preroll != S_OK && preroll != S_FALSE) || (discontinuity != S_OK && discontinuity != S_FALSE))
        return E_UNEXPECTED;
    out->SetPreroll(preroll == S_OK);
    out->SetDiscontinuity(discontinuity == S_OK);
    return S_OK;
}

LONG PictureBytes(const AM_MEDIA_TYPE& type) {
    if (type.bFixedSizeSamples && type.lSampleSize != 0)
        return LONG(type.lSampleSize);
    FrameDescriptor frame;
    uint32_t bytes = 0;
    // DescribeType must run first, as it fills the descriptor that the library then measures. If
    // either fails the result is 0, which callers must take as unknown and not as an empty
    // picture.
    if (FAILED(DescribeType(type, &frame)) || lib::CSCFrameSize(&frame, &bytes) < 0)
        return 0;
    return LONG(bytes);
}

bool FrameFits(const FrameDescriptor& frame, LONG size) {
    // The library gets a copy because it takes the descriptor by non-const pointer; the caller's
    // frame keeps its stride, even a zero one.
    FrameDescriptor sized = frame;
    uint32_t bytes = 0;
    // The sign is tested first because the cast would turn a size of -1 into 4294967295, which
    // would fit every frame.
    return size >= 0 && lib::CSCFrameSize(&sized, &bytes) >= 0 && bytes <= uint32_t(size);
}

}  // namespace fw::video
