/*
 * Blends a picture with alpha over the video frames whose timeline time falls in a given range.
 * The wrapper keeps its own copy of the highlight and hands it to the filter that Create makes;
 * the filter holds another copy behind a shared pointer. Transform takes that pointer under the
 * lock and blends without the lock, so setting or clearing a highlight does not wait for a frame
 * to finish. NewSegment supplies the offset that turns sample times into timeline times.
 */
#include "app/graph/menu_highlighter.h"

#include <cstring>

#include "common/graph/media_type_util.h"

namespace fw {
namespace {

constexpr CLSID kMenuHighlightClsid = MakeGuid("{6B0E9D31-44A2-4C1E-9F57-2A61C0D4E8B3}");

// Bytes in one row, padded to a multiple of four as DIB rows are: 5 pixels of 24 bits make 120
// bits, rounded up to 128, so 16 bytes.
size_t Stride(const BITMAPINFOHEADER& header) {
    return ((size_t(header.biWidth) * header.biBitCount + 31) & ~size_t(31)) / 8;
}

}  // namespace

MenuHighlightFilter::MenuHighlightFilter(IUnknown* outer, HRESULT* hr)
    : CTransInPlaceFilter("MenuHighlighter", outer, kMenuHighlightClsid, hr, true) {}

HRESULT MenuHighlightFilter::CheckInputType(const CMediaType* mt) {
    if (!mt || mt->majortype != MEDIATYPE_Video)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(*mt);
    if (!header || header->biCompression != BI_RGB || (header->biBitCount != 24 && header->biBitCount != 32))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT MenuHighlightFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    _segment_start = start;
    return CTransInPlaceFilter::NewSegment(start, stop, rate);
}

bool MenuHighlightFilter::SetHighlight(const Dib& picture, REFERENCE_TIME start, REFERENCE_TIME stop) {
    const BITMAPINFO* info = picture.Info();
    if (!info || info->bmiHeader.biBitCount != 32 || !picture.Bits())
        return false;
    // Each call builds a new object before it takes the lock; a frame being drawn keeps the old
    // one alive through its own reference. The picture's size is not compared here but with each
    // frame, in Transform.
    auto highlight = std::make_shared<Highlight>();
    highlight->picture.CreateCopy(info, picture.Bits());
    highlight->start = start;
    highlight->stop = stop;
    std::lock_guard hold(_lock);
    _highlight = std::move(highlight);
    return true;
}

void MenuHighlightFilter::ClearHighlight() {
    std::lock_guard hold(_lock);
    _highlight.reset();
}

HRESULT MenuHighlightFilter::Transform(IMediaSample* sample) {
    std::shared_ptr<const Highlight> highlight;
    {
        std::lock_guard hold(_lock);
        highlight = _highlight;
    }
    if (!highlight)
        return S_OK;
    REFERENCE_TIME start = 0, stop = 0;
    if (FAILED(sample->GetTime(&start, &stop)))
        return S_OK;
    // Sample times count from the segment's start: in a segment that starts at 50,000,000 (5 s), a
    // sample stamped 0 lies at 50,000,000. The stop time is exclusive.
    const REFERENCE_TIME at = start + _segment_start.load();
    if (at < highlight->start || at >= highlight->stop)
        return S_OK;
    const BITMAPINFOHEADER* frame = MediaTypeUtil::GetBitmapInfoHeader(m_pInput->CurrentMediaType());
    const BITMAPINFOHEADER& over = highlight->picture.Info()->bmiHeader;
    if (!frame || frame->biWidth != over.biWidth || std::abs(frame->biHeight) != std::abs(over.biHeight))
        return S_OK;
    BYTE* bits = nullptr;
    if (FAILED(sample->GetPointer(&bits)))
        return S_OK;
    const int width = frame->biWidth, height = std::abs(frame->biHeight);
    const size_t frame_stride = Stride(*frame), over_stride = Stride(over);
    // A buffer shorter than the full picture passes untouched, as the loop below would run past
    // its data.
    if (size_t(sample->GetActualDataLength()) < frame_stride * height)
        return S_OK;
    const int frame_bytes = frame->biBitCount / 8;
    const BYTE* over_bits = highlight->picture.Bits();
    // Rows run the same way in both when their heights have the same sign.
    const bool flip = (frame->biHeight < 0) != (over.biHeight < 0);
    for (int y = 0; y < height; ++y) {
        BYTE* row = bits + frame_stride * y;
        const BYTE* source = over_bits + over_stride * (flip ? height - 1 - y : y);
        for (int x = 0; x < width; ++x, row += frame_bytes, source += 4) {
            const unsigned alpha = source[3];
            if (alpha == 0)
                continue;
            // The colours are not premultiplied, and 127 rounds the division: 200 over 100 at
            // alpha 128 gives (25600 + 12700 + 127) / 255 = 150. The fourth byte of a 32-bit frame
            // keeps its value.
            for (int c = 0; c < 3; ++c)
                row[c] = BYTE((source[c] * alpha + row[c] * (255 - alpha) + 127) / 255);
        }
    }
    return S_OK;
}

void EMenuHighlighter::Reset() {
    _filter = nullptr;
    EFilter::Reset();
}

bool EMenuHighlighter::Create(EGraphBuilder& graph) {
    HRESULT hr = S_OK;
    auto* filter = new MenuHighlightFilter(nullptr, &hr);
    ComPtr<IBaseFilter> base;
    // Until the query succeeds no reference is held, so a failure deletes the object directly;
    // afterwards `base` holds one.
    if (FAILED(hr) || FAILED(filter->NonDelegatingQueryInterface(IBaseFilter::kIid, base.ReleaseAndGetVoidAddress()))) {
        delete filter;
        return false;
    }
    _filter = filter;
    {
        std::lock_guard hold(_lock);
        if (_picture)
            _filter->SetHighlight(*_picture, _start, _stop);
    }
    return Attach(base.Get(), graph, nullptr);
}

bool EMenuHighlighter::SetHighlight(const Dib& picture, REFERENCE_TIME start, REFERENCE_TIME stop) {
    const BITMAPINFO* info = picture.Info();
    if (!info || info->bmiHeader.biBitCount != 32 || !picture.Bits())
        return false;
    RefPtr<Dib> kept = new Dib;
    kept->CreateCopy(info, picture.Bits());
    {
        std::lock_guard hold(_lock);
        _picture = kept;
        _start = start;
        _stop = stop;
    }
    // Without a filter this still succeeds: the kept copy reaches the next filter in Create.
    return !_filter || _filter->SetHighlight(picture, start, stop);
}

void EMenuHighlighter::ClearHighlight() {
    {
        // The kept copy has to go as well, or the next Create would show the highlight again.
        std::lock_guard hold(_lock);
        _picture = nullptr;
    }
    if (_filter)
        _filter->ClearHighlight();
}

}  // namespace fw
