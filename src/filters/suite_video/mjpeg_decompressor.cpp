/*
 * Decodes Motion JPEG samples to RGB pictures through a FrameDecompressor. The type methods settle
 * what may connect: an output has the source's width and either its full height or, for tall
 * sources, half of it. Transform opens the decoder on the first sample, begins it with the formats
 * agreed by then and keeps it running from sample to sample. For half height the whole frame is
 * decoded into _frame and every second row is copied out. StopStreaming ends the run, after which
 * the next sample begins a new one with the types then in force.
 */
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/graph/media_type_util.h"
#include "filters/suite_video/suite_filters.h"
#include "platform/multimedia/frame_decompressor.h"
#include "platform/object/trace.h"

namespace fw::suitevideo {
namespace {

constexpr DWORD kMjpg = MakeFourCC('M', 'J', 'P', 'G');
// Only sources taller than this may go out at half height: 576 rows can become 288, while a source
// of exactly 288 rows has no half-height form.
constexpr LONG kFieldHeightLimit = 288;

// Either the subtype or the header's compression code is enough, but a header must be present in
// both cases. CheckInputType relies on that and reads the header without a null test.
bool IsMjpeg(const AM_MEDIA_TYPE& mt) {
    if (mt.majortype != MEDIATYPE_Video)
        return false;
    const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(mt);
    if (header == nullptr)
        return false;
    return mt.subtype == MEDIASUBTYPE_MJPG || MediaTypeUtil::UpperFourcc(header->biCompression) == kMjpg;
}

// Bytes per row, rounded up to a multiple of four as DIB rows require. Five pixels of 24 bits are
// 120 bits, which round up to 128 and give 16 bytes.
size_t Stride(LONG width, int bits) {
    return ((size_t(width) * size_t(bits) + 31) & ~size_t(31)) / 8;
}

}  // namespace

CUnknown* MjpegDecompressor::CreateInstance(IUnknown* outer, HRESULT* hr) {
    auto* filter = new (std::nothrow) MjpegDecompressor(outer);
    if (filter == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
    return filter;
}

MjpegDecompressor::MjpegDecompressor(IUnknown* outer)
    : CTransformFilter("S/W MJPEG Decompressor", outer, CLSID_MjpegDecompressor) {}

MjpegDecompressor::~MjpegDecompressor() {
    // Covers a filter destroyed without StopStreaming, so that a successful Begin still gets its
    // End. _begun keeps End from being called twice.
    if (_decoder && _begun)
        _decoder->End();
}

HRESULT MjpegDecompressor::CheckInputType(const CMediaType* mt) {
    if (!IsMjpeg(*mt))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(*mt);
    // A negative height is fine, since the sign only tells the row order and later code takes the
    // absolute value.
    return header->biWidth > 0 && header->biHeight != 0 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT MjpegDecompressor::CheckTransform(const CMediaType* in, const CMediaType* out) {
    const BITMAPINFOHEADER* source = MediaTypeUtil::GetBitmapInfoHeader(*in);
    const BITMAPINFOHEADER* target = MediaTypeUtil::GetBitmapInfoHeader(*out);
    if (source == nullptr || target == nullptr || out->majortype != MEDIATYPE_Video)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const bool rgb32 = out->subtype == MEDIASUBTYPE_RGB32 && target->biBitCount == 32;
    const bool rgb24 = out->subtype == MEDIASUBTYPE_RGB24 && target->biBitCount == 24;
    if ((!rgb32 && !rgb24) || target->biCompression != BI_RGB || target->biWidth != source->biWidth)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const LONG height = std::abs(source->biHeight), out_height = std::abs(target->biHeight);
    // Half height rounds down, as in GetMediaType, so the two agree on odd heights too: 481 rows
    // pair with 240.
    if (out_height != height && !(height > kFieldHeightLimit && out_height == height / 2))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT MjpegDecompressor::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    if (m_pInput == nullptr || !m_pInput->IsConnected())
        return VFW_S_NO_MORE_ITEMS;
    const CMediaType& input = m_pInput->CurrentMediaType();
    const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(input);
    const LONG height = std::abs(header->biHeight);
    // Full height first, then one field; 32 bits before 24.
    struct Offer {
        WORD bits;
        bool half;
    };
    // A 576-row source yields four types: 576 and 288 rows at 32 bits, then the same at 24. A
    // 240-row source yields two, so position 2 ends the list.
    std::vector<Offer> offers{{32, false}};
    if (height > kFieldHeightLimit)
        offers.push_back({32, true});
    offers.push_back({24, false});
    if (height > kFieldHeightLimit)
        offers.push_back({24, true});
    if (position >= int(offers.size()))
        return VFW_S_NO_MORE_ITEMS;
    const Offer offer = offers[size_t(position)];
    MediaTypeUtil::SetVideoTypeFromDib(*mt, header->biWidth, offer.half ? height / 2 : height, offer.bits, BI_RGB,
                                       MediaTypeUtil::GetAvgTimePerFrame(input));
    return S_OK;
}

HRESULT MjpegDecompressor::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (m_pInput == nullptr || !m_pInput->IsConnected())
        return E_UNEXPECTED;
    request->cBuffers = std::max<LONG>(request->cBuffers, 1);
    // The size is set outright, not raised from what was asked, because each output sample holds
    // exactly one picture of the agreed type.
    request->cbBuffer = LONG(m_pOutput->CurrentMediaType().GetSampleSize());
    if (request->cbAlign < 1)
        request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT MjpegDecompressor::Transform(IMediaSample* in, IMediaSample* out) {
    const BITMAPINFOHEADER* source = MediaTypeUtil::GetBitmapInfoHeader(m_pInput->CurrentMediaType());
    const BITMAPINFOHEADER* target = MediaTypeUtil::GetBitmapInfoHeader(m_pOutput->CurrentMediaType());
    if (source == nullptr || target == nullptr)
        return E_UNEXPECTED;
    const LONG width = source->biWidth, height = std::abs(source->biHeight);
    const int bits = target->biBitCount;
    // CheckTransform admits only the full or the half height, so any difference here means half.
    const bool half = std::abs(target->biHeight) != height;
    if (!_decoder) {
        _decoder = FrameDecompressor::Open(kMjpg);
        if (!_decoder) {
            TracePrintf("MjpegDecompressor: no decoder for MJPG\n");
            return E_FAIL;
        }
    }
    // _begun is set only after Begin succeeds, so a failed start is tried again with the next
    // sample.
    if (!_begun) {
        VideoFrameFormat input{width, height, source->biBitCount, source->biCompression, source->biSizeImage};
        // The decoder is asked for the full height even when half goes out; the choice of rows
        // comes after decoding.
        VideoFrameFormat output{width, height, bits, 0, Stride(width, bits) * size_t(height)};
        if (!_decoder->Begin(input, output))
            return E_FAIL;
        _begun = true;
    }
    BYTE* data = nullptr;
    BYTE* target_bits = nullptr;
    if (FAILED(in->GetPointer(&data)) || FAILED(out->GetPointer(&target_bits)) || data == nullptr ||
        target_bits == nullptr)
        return E_UNEXPECTED;
    const size_t stride = Stride(width, bits);
    const size_t out_size = stride * size_t(std::abs(target->biHeight));
    if (size_t(out->GetSize()) < out_size)
        return E_UNEXPECTED;
    BYTE* frame = target_bits;
    if (half) {
        // The vector keeps its memory between samples, so at an unchanged size only the first
        // frame allocates.
        _frame.resize(stride * size_t(height));
        frame = _frame.data();
    }
    if (!_decoder->Decompress(data, size_t(in->GetActualDataLength()), frame))
        return S_FALSE;  // a damaged frame is dropped, the stream goes on
    if (half) {
        // Rows are stored bottom first: the top field is every second stored row from the second.
        const LONG rows = std::abs(target->biHeight);
        // With 576 rows, r = 0 takes stored row 1, which is screen row 574, and r = 287 takes
        // stored row 575, the top of the screen.
        for (LONG r = 0; r < rows; ++r)
            std::memcpy(target_bits + size_t(r) * stride, frame + size_t(2 * r + 1) * stride, stride);
    }
    out->SetActualDataLength(LONG(out_size));
    // Every decoded picture stands alone.
    out->SetSyncPoint(TRUE);
    return S_OK;
}

HRESULT MjpegDecompressor::StopStreaming() {
    if (_decoder && _begun)
        _decoder->End();
    // The decoder object is kept; clearing the flag is what makes the next Transform call Begin
    // again.
    _begun = false;
    return S_OK;
}

HRESULT MjpegDecompressor::EndFlush() {
    // The decoder drops its state before the base class ends the flush and lets new samples in.
    if (_decoder && _begun)
        _decoder->Flush();
    return CTransformFilter::EndFlush();
}

}  // namespace fw::suitevideo
