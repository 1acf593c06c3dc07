/*
 * Five small video filters over a shared set of helpers for type checks, row sizes and buffer
 * requests. One converts between packed YUV and RGB from an input buffer to an output buffer, one
 * forwards the incoming sample itself, and the other three work on the sample in place. Settings
 * that arrive outside the sample flow, the swap type and the reported lateness, are kept in
 * atomics that Transform loads once per sample. The checks at connection time carry weight later:
 * several Transform methods rely on the formats they admitted.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/graph/media_type_util.h"
#include "filters/suite_video/suite_filters.h"

namespace fw::suitevideo {
namespace {

// The arguments are passed on by value, so a pointer among them must stay valid while the
// constructor runs. hr is written only when allocation fails; otherwise the caller's value stays.
template <class T, class... Args>
CUnknown* Make(HRESULT* hr, Args... args) {
    auto* filter = new (std::nothrow) T(args...);
    if (filter == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
    return filter;
}

// Rounds a row up to a multiple of four bytes: three pixels of 24 bits are 72 bits, which become
// 96 and give 12 bytes.
size_t Stride(LONG width, int bits) {
    return ((size_t(width) * size_t(bits) + 31) & ~size_t(31)) / 8;
}

// Asks for at least one buffer that holds a whole picture of the agreed output type. The lower
// bound of 1 keeps the request above zero bytes even when the type states no sample size.
HRESULT OneBufferOfOutput(CTransformFilter* filter, IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (filter->m_pInput == nullptr || !filter->m_pInput->IsConnected())
        return E_UNEXPECTED;
    request->cBuffers = std::max<LONG>(request->cBuffers, 1);
    request->cbBuffer = std::max<LONG>(LONG(filter->m_pOutput->CurrentMediaType().GetSampleSize()), 1);
    if (request->cbAlign < 1)
        request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // SetProperties may succeed and still grant less than was asked, and a smaller buffer could
    // not take a full picture.
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

// Subtype and bit count must agree. A true result also promises a header, a positive width and a
// non-zero height, so callers can go on to use these without testing them again.
bool IsUncompressedVideo(const AM_MEDIA_TYPE& mt, const GUID& subtype, WORD bits) {
    const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(mt);
    return mt.majortype == MEDIATYPE_Video && mt.subtype == subtype && header != nullptr &&
           header->biBitCount == bits && header->biWidth > 0 && header->biHeight != 0;
}

// The integer colour sums overshoot a byte: luma 255 alone gives (298 * 239 + 128) >> 8 = 278,
// which would wrap to 22 without the limit.
BYTE Clamp(int value) {
    return BYTE(std::clamp(value, 0, 255));
}

}  // namespace

// YUY2 to RGB24, and RGB to YUY2 or UYVY.

namespace {

// This test picks the direction of Yuy2ToRgb24. The type check, the offered types and Transform
// all ask it, so a format added here changes all three together.
bool IsRgbInput(const AM_MEDIA_TYPE& mt) {
    return IsUncompressedVideo(mt, MEDIASUBTYPE_RGB24, 24) || IsUncompressedVideo(mt, MEDIASUBTYPE_RGB32, 32);
}

bool IsPackedYuv(const AM_MEDIA_TYPE& mt) {
    return IsUncompressedVideo(mt, MEDIASUBTYPE_YUY2, 16) || IsUncompressedVideo(mt, MEDIASUBTYPE_UYVY, 16);
}

// Rows of RGB (bottom-up when the height is positive) into top-down packed 4:2:2, each pair of
// pixels sharing the mean of their chroma.
void RgbToPackedYuv(const BYTE* from, int bits, LONG width, LONG height, bool bottom_up, bool uyvy, BYTE* to) {
    // RGB rows are padded to four bytes, the packed rows are not: six pixels of 24 bits take 20
    // bytes on the way in and 12 on the way out.
    const size_t in_stride = Stride(width, bits), out_stride = size_t(width) * 2;
    const size_t bytes = size_t(bits) / 8;
    // YUY2 stores Y U Y V and UYVY stores U Y V Y, so the two differ only in whether luma sits at
    // the odd or the even bytes.
    const size_t y_at = uyvy ? 1 : 0, c_at = uyvy ? 0 : 1;
    for (LONG y = 0; y < height; ++y) {
        const BYTE* row = from + size_t(bottom_up ? height - 1 - y : y) * in_stride;
        BYTE* out = to + size_t(y) * out_stride;
        for (LONG x = 0; x < width; x += 2) {
            // n counts the pixels really present in the pair. It is 1 in the last column of an odd
            // width, where dividing by 2 would halve the chroma.
            int u = 0, v = 0, n = 0;
            for (int k = 0; k < 2 && x + k < width; ++k, ++n) {
                const BYTE* pixel = row + size_t(x + k) * bytes;
                const int b = pixel[0], g = pixel[1], r = pixel[2];
                // The weights are scaled by 256 and add up to 220. White gives (220 * 255 + 128)
                // >> 8 = 219, plus 16 makes 235; black gives 16.
                out[size_t(x + k) * 2 + y_at] = Clamp(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
                // Each set of chroma weights adds up to zero, so any grey leaves u and v at 0 and
                // is stored as 128.
                u += -38 * r - 74 * g + 112 * b;
                v += 112 * r - 94 * g - 18 * b;
            }
            // U goes into the first pixel's chroma byte and V into the second's. A pure blue pair
            // has a mean u of 112 * 255 = 28560, which is stored as 240. A lone last pixel has no
            // second byte, so its V is left out.
            out[size_t(x) * 2 + c_at] = Clamp(((u / n + 128) >> 8) + 128);
            if (x + 1 < width) out[size_t(x) * 2 + 2 + c_at] = Clamp(((v / n + 128) >> 8) + 128);
        }
    }
}

}  // namespace

CUnknown* Yuy2ToRgb24::CreateInstance(IUnknown* outer, HRESULT* hr) {
    return Make<Yuy2ToRgb24>(hr, outer);
}

Yuy2ToRgb24::Yuy2ToRgb24(IUnknown* outer) : CTransformFilter("YUY2 to RGB24", outer, CLSID_Yuy2ToRgb24) {}

HRESULT Yuy2ToRgb24::CheckInputType(const CMediaType* mt) {
    return IsUncompressedVideo(*mt, MEDIASUBTYPE_YUY2, 16) || IsRgbInput(*mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT Yuy2ToRgb24::CheckTransform(const CMediaType* in, const CMediaType* out) {
    const BITMAPINFOHEADER* source = MediaTypeUtil::GetBitmapInfoHeader(*in);
    const BITMAPINFOHEADER* target = MediaTypeUtil::GetBitmapInfoHeader(*out);
    // Heights are compared without their signs, because Transform can turn the rows over but
    // cannot scale.
    if (source == nullptr || target == nullptr || target->biWidth != source->biWidth ||
        std::abs(target->biHeight) != std::abs(source->biHeight))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The input alone decides the direction: RGB must go to a packed YUV type, and what remains is
    // YUY2, which must go to RGB24.
    if (IsRgbInput(*in)) return IsPackedYuv(*out) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    if (!IsUncompressedVideo(*out, MEDIASUBTYPE_RGB24, 24) || target->biCompression != BI_RGB)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT Yuy2ToRgb24::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    if (m_pInput == nullptr || !m_pInput->IsConnected())
        return VFW_S_NO_MORE_ITEMS;
    const CMediaType& input = m_pInput->CurrentMediaType();
    const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(input);
    const REFERENCE_TIME frame = MediaTypeUtil::GetAvgTimePerFrame(input);
    if (IsRgbInput(input)) {
        if (position > 1)
            return VFW_S_NO_MORE_ITEMS;
        const bool uyvy = position == 1;
        MediaTypeUtil::SetVideoTypeFromDib(*mt, header->biWidth, std::abs(header->biHeight), 16,
                                           uyvy ? MakeFourCC('U', 'Y', 'V', 'Y') : MakeFourCC('Y', 'U', 'Y', '2'), frame);
        // Subtype and sample size are set after the general helper has filled the type. The size
        // counts unpadded rows, as RgbToPackedYuv writes them, and DecideBufferSize reads it back:
        // 720 by 576 gives 829440 bytes.
        mt->SetSubtype(uyvy ? &MEDIASUBTYPE_UYVY : &MEDIASUBTYPE_YUY2);
        mt->SetTemporalCompression(FALSE);
        mt->SetSampleSize(ULONG(header->biWidth) * 2 * ULONG(std::abs(header->biHeight)));
        return S_OK;
    }
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    // The height is offered as positive, which means bottom row first, so Transform turns the
    // picture over for this type.
    MediaTypeUtil::SetVideoTypeFromDib(*mt, header->biWidth, std::abs(header->biHeight), 24, BI_RGB, frame);
    return S_OK;
}

HRESULT Yuy2ToRgb24::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    return OneBufferOfOutput(this, allocator, request);
}

HRESULT Yuy2ToRgb24::Transform(IMediaSample* in, IMediaSample* out) {
    const CMediaType& input = m_pInput->CurrentMediaType();
    const CMediaType& output = m_pOutput->CurrentMediaType();
    const BITMAPINFOHEADER* source = MediaTypeUtil::GetBitmapInfoHeader(input);
    const BITMAPINFOHEADER* target = MediaTypeUtil::GetBitmapInfoHeader(output);
    BYTE* from = nullptr;
    BYTE* to = nullptr;
    if (source == nullptr || target == nullptr || FAILED(in->GetPointer(&from)) || FAILED(out->GetPointer(&to)))
        return E_UNEXPECTED;
    const LONG width = source->biWidth, height = std::abs(source->biHeight);
    if (IsRgbInput(input)) {
        const int bits = source->biBitCount;
        const size_t size = size_t(width) * 2 * size_t(height);
        // Both lengths are checked before any pixel is touched, since the conversion loops have no
        // bounds tests of their own.
        if (size_t(in->GetActualDataLength()) < Stride(width, bits) * size_t(height) || size_t(out->GetSize()) < size)
            return E_UNEXPECTED;
        RgbToPackedYuv(from, bits, width, height, source->biHeight > 0, output.subtype == MEDIASUBTYPE_UYVY, to);
        out->SetActualDataLength(LONG(size));
        return S_OK;
    }
    // YUY2 rows are read without padding while RGB24 rows are written with it, so the two strides
    // have to be worked out separately.
    const size_t in_stride = size_t(width) * 2, out_stride = Stride(width, 24);
    if (size_t(in->GetActualDataLength()) < in_stride * size_t(height) ||
        size_t(out->GetSize()) < out_stride * size_t(height))
        return E_UNEXPECTED;
    // YUY2 lies top row first; RGB with a positive height bottom row first.
    const bool flip = target->biHeight > 0;
    for (LONG y = 0; y < height; ++y) {
        const BYTE* row = from + size_t(y) * in_stride;
        BYTE* rgb = to + size_t(flip ? height - 1 - y : y) * out_stride;
        for (LONG x = 0; x + 1 < width + 1; x += 2) {
            // Both pixels of a four-byte group share its U at byte 1 and V at byte 3. Taking 128
            // away centres them on zero, so neutral chroma adds nothing below.
            const int u = row[x * 2 + 1] - 128, v = row[x * 2 + 3] - 128;
            for (int k = 0; k < 2 && x + k < width; ++k) {
                // The factor 298/256 stretches studio luma to the full range: 16 gives 0, and 235
                // gives (298 * 219 + 128) >> 8 = 255.
                const int c = 298 * (row[x * 2 + k * 2] - 16);
                BYTE* pixel = rgb + size_t(x + k) * 3;
                // DIB pixels are stored blue, green, red. Each sum is scaled by 256, and the added
                // 128 rounds it before the shift.
                pixel[0] = Clamp((c + 516 * u + 128) >> 8);
                pixel[1] = Clamp((c - 100 * u - 208 * v + 128) >> 8);
                pixel[2] = Clamp((c + 409 * v + 128) >> 8);
            }
        }
    }
    out->SetActualDataLength(LONG(out_stride * size_t(height)));
    return S_OK;
}

// AVI pass.

CUnknown* AviPass::CreateInstance(IUnknown* outer, HRESULT* hr) {
    return Make<AviPass>(hr, outer);
}

AviPass::AviPass(IUnknown* outer) : CTransformFilter("AVI Pass", outer, CLSID_AviPass) {}

HRESULT AviPass::CheckInputType(const CMediaType* mt) {
    return mt->majortype == MEDIATYPE_Video && MediaTypeUtil::IsRoz1(*mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// The input is not looked at again here, because CheckInputType has already judged it. The
// output's size is not compared with it either.
HRESULT AviPass::CheckTransform(const CMediaType*, const CMediaType* out) {
    return MediaTypeUtil::IsMpeg2Video(*out) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT AviPass::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0 || m_pInput == nullptr || !m_pInput->IsConnected())
        return VFW_S_NO_MORE_ITEMS;
    const CMediaType& input = m_pInput->CurrentMediaType();
    const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(input);
    if (header == nullptr)
        return VFW_S_NO_MORE_ITEMS;
    MediaTypeUtil::SetMpeg2Video(*mt, *header, MediaTypeUtil::GetAvgTimePerFrame(input),
                                 MediaTypeUtil::GetInterlaceMode(input));
    return S_OK;
}

HRESULT AviPass::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    // Samples are handed on as they come; the output's own buffers are never filled.
    request->cBuffers = 1;
    // What the allocator actually grants is not compared with the request, because no picture is
    // ever written into these buffers.
    request->cbBuffer = 1;
    request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
}

// Taking over Receive bypasses the base class's step of fetching an output buffer and calling
// Transform. The upstream sample goes on with its own times and flags, and the result of Deliver
// returns to the sender, so a refusal downstream is seen upstream.
HRESULT AviPass::Receive(IMediaSample* sample) {
    return m_pOutput->Deliver(sample);
}

// Alpha transform.

CUnknown* AlphaTransform::CreateInstance(IUnknown* outer, HRESULT* hr) {
    HRESULT result = S_OK;
    return Make<AlphaTransform>(hr, outer, &result);
}

AlphaTransform::AlphaTransform(IUnknown* outer, HRESULT* hr)
    : CTransInPlaceFilter("Alpha Transform", outer, CLSID_AlphaTransform, hr, true) {}

HRESULT AlphaTransform::CheckInputType(const CMediaType* mt) {
    return IsUncompressedVideo(*mt, MEDIASUBTYPE_RGB32, 32) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT AlphaTransform::Transform(IMediaSample* sample) {
    BYTE* bits = nullptr;
    if (FAILED(sample->GetPointer(&bits)) || bits == nullptr)
        return E_UNEXPECTED;
    const LONG length = sample->GetActualDataLength();
    // Alpha is the fourth byte of each pixel, so the walk starts at 3 and steps by 4. It is
    // bounded by the bytes the sample really holds and needs neither width nor height.
    for (LONG i = 3; i < length; i += 4)
        bits[i] = 255;
    return S_OK;
}

// Field swapper.

CUnknown* FieldSwapper::CreateInstance(IUnknown* outer, HRESULT* hr) {
    HRESULT result = S_OK;
    return Make<FieldSwapper>(hr, outer, &result);
}

FieldSwapper::FieldSwapper(IUnknown* outer, HRESULT* hr)
    : CTransInPlaceFilter("Field Swapper", outer, CLSID_FieldSwapper, hr, true) {}

HRESULT FieldSwapper::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IFieldSwap::kIid)
        return GetInterface(static_cast<IFieldSwap*>(this), object);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(iid, object);
}

// An unknown type leaves the current setting as it was. A valid one may be set while streaming and
// takes effect with the next sample that Transform begins.
HRESULT FieldSwapper::SetSwapType(LONG type) {
    if (type != kSwapNone && type != kSwapDown && type != kSwapUp)
        return E_INVALIDARG;
    _swap = type;
    return S_OK;
}

// Transform moves whole rows and never looks inside a pixel, so these formats need only the right
// stride and row order.
HRESULT FieldSwapper::CheckInputType(const CMediaType* mt) {
    const bool ok = IsUncompressedVideo(*mt, MEDIASUBTYPE_RGB24, 24) || IsUncompressedVideo(*mt, MEDIASUBTYPE_RGB32, 32) ||
                    IsUncompressedVideo(*mt, MEDIASUBTYPE_YUY2, 16);
    return ok ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT FieldSwapper::Transform(IMediaSample* sample) {
    const LONG swap = _swap.load();
    if (swap == kSwapNone)
        return S_OK;
    const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(m_pInput->CurrentMediaType());
    BYTE* bits = nullptr;
    if (header == nullptr || FAILED(sample->GetPointer(&bits)) || bits == nullptr)
        return E_UNEXPECTED;
    const LONG height = std::abs(header->biHeight);
    const size_t stride = Stride(header->biWidth, header->biBitCount);
    // A picture with a single row has nothing to shift, and a short sample would be read past its
    // end; both go on unchanged instead of stopping the stream.
    if (height < 2 || size_t(sample->GetActualDataLength()) < stride * size_t(height))
        return S_OK;
    // RGB with a positive height is stored bottom row first, so "down" on screen is towards the
    // start of the buffer there.
    const bool bottom_up = header->biCompression == BI_RGB && header->biHeight > 0;
    // Down in a top-first buffer moves towards the end, and so does up in a bottom-first one; the
    // other two pairings move towards the start.
    const bool towards_end = (swap == kSwapDown) != bottom_up;
    // A shift by one row puts each moved line into the other field. The ranges overlap, so memcpy
    // would not do. One edge row keeps its content and appears twice: rows A B C D become A A B C
    // here, or B C D D the other way.
    if (towards_end)
        std::memmove(bits + stride, bits, stride * size_t(height - 1));
    else
        std::memmove(bits, bits + stride, stride * size_t(height - 1));
    return S_OK;
}

// Quality controller.

CUnknown* QualityController::CreateInstance(IUnknown* outer, HRESULT* hr) {
    HRESULT result = S_OK;
    return Make<QualityController>(hr, outer, &result);
}

// The last argument tells the base class that samples are not modified, unlike in the two filters
// above: this one reads only their times.
QualityController::QualityController(IUnknown* outer, HRESULT* hr)
    : CTransInPlaceFilter("Quality Controller", outer, CLSID_QualityController, hr, false) {}

HRESULT QualityController::CheckInputType(const CMediaType* mt) {
    return mt->majortype == MEDIATYPE_Video ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// A negative value means the renderer is early and counts as no lateness. Returning S_OK marks the
// message as handled, so the base class does not pass it further upstream.
HRESULT QualityController::AlterQuality(Quality q) {
    _late = q.Late > 0 ? q.Late : 0;
    return S_OK;
}

// Lateness from an earlier run says nothing about the new one. _dropped is left alone, so it
// counts over the filter's whole life.
HRESULT QualityController::StartStreaming() {
    _late = 0;
    _run = 0;
    return S_OK;
}

HRESULT QualityController::EndFlush() {
    // The lateness was measured on frames from before the flush; kept, it would drop the first
    // frames after a seek.
    _late = 0;
    _run = 0;
    return CTransInPlaceFilter::EndFlush();
}

HRESULT QualityController::Transform(IMediaSample* sample) {
    // A frame is worth dropping only when the time it takes away covers part of the lateness; every
    // fifth frame goes through all the same, so that the picture moves while catching up.
    constexpr int kMaxRun = 4;
    REFERENCE_TIME start = 0, stop = 0;
    const REFERENCE_TIME late = _late.load();
    // The comparison with S_OK also excludes samples that have a start but no stop time, for which
    // GetTime returns another success code. Without a real duration there is nothing to weigh
    // against the lateness.
    if (late > 0 && sample->GetTime(&start, &stop) == S_OK && stop > start && late >= stop - start &&
        _run < kMaxRun) {
        // Each drop pays back its own duration. With 40 ms frames and 100 ms of lateness, two
        // frames are dropped and 20 ms remain, less than a frame, so the third goes through.
        _late = late - (stop - start);
        ++_run;
        ++_dropped;
        // For an in-place transform S_FALSE means that the sample is not delivered, while the
        // stream goes on without an error.
        return S_FALSE;
    }
    // Any frame that passes, whether on time or as the forced fifth, starts the count of
    // consecutive drops afresh.
    _run = 0;
    return S_OK;
}

}  // namespace fw::suitevideo
