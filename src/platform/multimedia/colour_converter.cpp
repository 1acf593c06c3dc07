extern "C" {
#include <libswscale/swscale.h>
}

#include <cstring>

#include "platform/graph/buffer_request.h"
#include "platform/multimedia/avi_splitter.h"
#include "platform/multimedia/picture_scaler.h"

namespace fw {
namespace {

// `bits` sets the row length of the packed layouts only; the planar ones get their sizes from
// width and height alone. `compression` is used when a type is offered, not when one is matched.
struct Layout {
    GUID subtype;
    AVPixelFormat format;
    WORD bits;
    DWORD compression;
    bool rgb;  // bottom-up rows when the height is positive
};

// `kOutputs` refers to these rows by index, so the four RGB rows must keep their places. I420,
// IYUV and YV12 share one swscale format; YV12 differs in the order of its chroma planes, which
// `Planes` sorts out.
const Layout kLayouts[] = {
    {MEDIASUBTYPE_RGB32, AV_PIX_FMT_BGR0, 32, BI_RGB, true},
    {MEDIASUBTYPE_RGB24, AV_PIX_FMT_BGR24, 24, BI_RGB, true},
    {MEDIASUBTYPE_RGB565, AV_PIX_FMT_RGB565LE, 16, BI_BITFIELDS, true},
    {MEDIASUBTYPE_RGB555, AV_PIX_FMT_RGB555LE, 16, BI_RGB, true},
    {MEDIASUBTYPE_YUY2, AV_PIX_FMT_YUYV422, 16, MakeFourCC('Y', 'U', 'Y', '2'), false},
    {MEDIASUBTYPE_UYVY, AV_PIX_FMT_UYVY422, 16, MakeFourCC('U', 'Y', 'V', 'Y'), false},
    {MEDIASUBTYPE_I420, AV_PIX_FMT_YUV420P, 12, MakeFourCC('I', '4', '2', '0'), false},
    {MEDIASUBTYPE_IYUV, AV_PIX_FMT_YUV420P, 12, MakeFourCC('I', 'Y', 'U', 'V'), false},
    {MEDIASUBTYPE_YV12, AV_PIX_FMT_YUV420P, 12, MakeFourCC('Y', 'V', '1', '2'), false},
};
// What the converter offers, in order of preference.
const int kOutputs[] = {0, 1, 2, 3};

// Matches by subtype; the header's bit count and compression are not compared. A non-null result
// also means that the format block holds a whole VIDEOINFOHEADER, which `Info` relies on. The
// pointer leads into the static table, so nobody frees it.
const Layout* LayoutOf(const CMediaType& mt) {
    if (mt.majortype != MEDIATYPE_Video || mt.formattype != FORMAT_VideoInfo ||
        mt.cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    for (const Layout& layout : kLayouts)
        if (layout.subtype == mt.subtype)
            return &layout;
    return nullptr;
}

// Casts without a check of its own, so the type must have passed `LayoutOf` before.
const VIDEOINFOHEADER* Info(const CMediaType& mt) {
    return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
}

// The planes and strides of a picture in a buffer of `layout` and that size.
void Planes(const Layout& layout, BYTE* data, LONG width, LONG height, bool flip, uint8_t* planes[4],
            int strides[4]) {
    std::memset(planes, 0, sizeof(uint8_t*) * 4);
    std::memset(strides, 0, sizeof(int) * 4);
    if (layout.format == AV_PIX_FMT_YUV420P) {
        const int luma = int(width) * int(height);
        planes[0] = data;
        strides[0] = int(width);
        // YV12 stores V before U, while swscale expects U in plane 1 and V in plane 2. At 320x240
        // luma takes 76800 bytes, so the chroma planes start at 76800 and 96000, and for YV12
        // plane 1 is the one at 96000.
        const bool swapped = layout.subtype == MEDIASUBTYPE_YV12;
        planes[swapped ? 2 : 1] = data + luma;
        planes[swapped ? 1 : 2] = data + luma + luma / 4;
        strides[1] = strides[2] = int(width / 2);
        return;
    }
    // DIB rows are padded to a multiple of four bytes: five pixels of 24 bits are 120 bits,
    // rounded up to 128, which gives a stride of 16.
    const int stride = int(((width * layout.bits + 31) & ~31) / 8);
    // A bottom-up picture has its top row last in memory. Starting there with a negative stride
    // presents it top row first: three rows of 16 bytes start at offset 32 with stride -16.
    if (flip) {
        planes[0] = data + size_t(stride) * size_t(height - 1);
        strides[0] = -stride;
    } else {
        planes[0] = data;
        strides[0] = stride;
    }
}

// The bytes that a picture of `layout` and that size fills, as `Planes` lays it out.
LONG SizeOf(const Layout& layout, LONG width, LONG height) {
    // The last term is the second chroma plane, with its row count rounded up for odd heights.
    // 320x240 gives 76800 + 19200 + 19200 = 115200 bytes.
    if (layout.format == AV_PIX_FMT_YUV420P)
        return width * height + width * height / 4 + (width / 2) * ((height + 1) / 2);
    return LONG(((width * layout.bits + 31) & ~31) / 8) * height;
}

// Changes the pixel layout of each sample and keeps the picture size. `GetMediaType` offers the
// RGB types for the connected input, `CheckTransform` judges a pair of types, and `Transform`
// works from the types current on both pins.
class ColourConverter final : public CTransformFilter {
public:
    ColourConverter(IUnknown* outer, HRESULT*)
        : CTransformFilter("Color Space Converter", outer, CLSID_Colour) {}

    HRESULT CheckInputType(const CMediaType* mt) override {
        const Layout* layout = LayoutOf(*mt);
        if (!layout)
            return VFW_E_TYPE_NOT_ACCEPTED;
        const auto& header = Info(*mt)->bmiHeader;
        // Either sign of the height passes, since it only tells the row order. 4:2:0 needs an even
        // width because its chroma rows are taken as exactly half the luma row.
        return header.biWidth > 0 && header.biHeight != 0 &&
                       (layout->format != AV_PIX_FMT_YUV420P || (header.biWidth % 2 == 0))
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
        const Layout* from = LayoutOf(*in);
        const Layout* to = LayoutOf(*out);
        // Input may be of any layout in the table, output only of an RGB one.
        if (!from || !to || !to->rgb)
            return VFW_E_TYPE_NOT_ACCEPTED;
        const auto& a = Info(*in)->bmiHeader;
        const auto& b = Info(*out)->bmiHeader;
        // Heights are compared without their signs, so a bottom-up picture may become a top-down
        // one, but nothing is resized.
        return a.biWidth == b.biWidth && std::abs(a.biHeight) == std::abs(b.biHeight)
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }

    // A new picture size keeps the output's layout and takes the new size.
    HRESULT NewOutputType(const CMediaType* in, CMediaType* out) override {
        if (!LayoutOf(*in) || !m_pOutput->IsConnected() || !LayoutOf(m_pOutput->CurrentMediaType()))
            return VFW_E_TYPE_NOT_ACCEPTED;
        CMediaType type = m_pOutput->CurrentMediaType();
        auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat);
        const VIDEOINFOHEADER* from = Info(*in);
        const LONG width = from->bmiHeader.biWidth, height = std::abs(from->bmiHeader.biHeight);
        vih->AvgTimePerFrame = from->AvgTimePerFrame;
        vih->bmiHeader.biWidth = width;
        // The sign of the output's height is its row order and must survive the change: an output
        // at -480 that meets an input of height 576 becomes -576.
        vih->bmiHeader.biHeight = vih->bmiHeader.biHeight < 0 ? -height : height;
        vih->bmiHeader.biSizeImage = DIBSIZE(vih->bmiHeader);
        vih->rcSource = vih->rcTarget = RECT{0, 0, width, height};
        type.SetSampleSize(vih->bmiHeader.biSizeImage);
        *out = type;
        return S_OK;
    }

    HRESULT GetMediaType(int position, CMediaType* mt) override {
        if (position < 0)
            return E_INVALIDARG;
        if (position >= int(std::size(kOutputs)))
            return VFW_S_NO_MORE_ITEMS;
        const Layout& layout = kLayouts[kOutputs[position]];
        const auto* in = Info(m_pInput->CurrentMediaType());
        CMediaType type(&MEDIATYPE_Video);
        type.SetSubtype(&layout.subtype);
        type.SetFormatType(&FORMAT_VideoInfo);
        // BI_RGB at 16 bits means 5-5-5, so RGB565 has to be declared as BI_BITFIELDS with three
        // DWORD masks after the header; those are the 12 extra bytes.
        const bool masks = layout.compression == BI_BITFIELDS;
        BYTE* block = type.AllocFormatBuffer(ULONG(sizeof(VIDEOINFOHEADER) + (masks ? 12 : 0)));
        if (!block)
            return E_OUTOFMEMORY;
        auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(block);
        vih->AvgTimePerFrame = in->AvgTimePerFrame;
        vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        vih->bmiHeader.biWidth = in->bmiHeader.biWidth;
        // The offer is always bottom-up, whatever the row order of the input.
        vih->bmiHeader.biHeight = std::abs(in->bmiHeader.biHeight);
        vih->bmiHeader.biPlanes = 1;
        vih->bmiHeader.biBitCount = layout.bits;
        vih->bmiHeader.biCompression = layout.compression;
        vih->bmiHeader.biSizeImage = DIBSIZE(vih->bmiHeader);
        vih->rcSource = vih->rcTarget = RECT{0, 0, vih->bmiHeader.biWidth, vih->bmiHeader.biHeight};
        if (masks) {
            const DWORD rgb565[3] = {0xF800, 0x07E0, 0x001F};
            std::memcpy(block + sizeof(VIDEOINFOHEADER), rgb565, sizeof rgb565);
        }
        type.SetSampleSize(vih->bmiHeader.biSizeImage);
        *mt = type;
        return S_OK;
    }

    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        // The sample size is the biSizeImage put into the type, so one buffer holds one whole
        // picture.
        return SetBuffersAtLeast(allocator, request, 1, LONG(m_pOutput->CurrentMediaType().GetSampleSize()));
    }

    HRESULT Transform(IMediaSample* in, IMediaSample* out) override {
        const CMediaType& in_type = m_pInput->CurrentMediaType();
        const CMediaType& out_type = m_pOutput->CurrentMediaType();
        const Layout* from_layout = LayoutOf(in_type);
        const Layout* to_layout = LayoutOf(out_type);
        if (!from_layout || !to_layout)
            return E_UNEXPECTED;
        const auto& a = Info(in_type)->bmiHeader;
        const LONG width = a.biWidth, height = std::abs(a.biHeight);
        BYTE* source = nullptr;
        BYTE* target = nullptr;
        in->GetPointer(&source);
        out->GetPointer(&target);
        const LONG needed = LONG(DIBSIZE(Info(out_type)->bmiHeader));
        // Checked before any pixel is written: the scaler gets bare pointers and strides and can't
        // see where the buffer ends.
        if (out->GetSize() < needed)
            return VFW_E_BUFFER_OVERFLOW;
        // A sample shorter than its picture fails here, before the scaler would read past its
        // data; a longer one passes and the surplus is ignored.
        if (in->GetActualDataLength() < SizeOf(*from_layout, width, height))
            return E_FAIL;
        // Samples hold their pictures and no more, on both sides.
        PictureScaler::Planes from, to;
        // RGB rows run bottom-up for a positive height; the converter reads and writes them that way.
        Planes(*from_layout, source, width, height, from_layout->rgb && a.biHeight > 0, from.plane,
               from.stride);
        Planes(*to_layout, target, width, height, to_layout->rgb && Info(out_type)->bmiHeader.biHeight > 0,
               to.plane, to.stride);
        // Both sides take the input's size, which `CheckTransform` has matched with the output's,
        // so the scaler only changes the format and the row order.
        from.width = to.width = int(width);
        from.height = to.height = int(height);
        from.format = from_layout->format;
        to.format = to_layout->format;
        if (!_scaler.Scale(from, to, SWS_BILINEAR))
            return E_FAIL;
        out->SetActualDataLength(needed);
        return S_OK;
    }

private:
    PictureScaler _scaler;
};

}  // namespace

HRESULT CreateColourConverter(IUnknown* outer, REFIID iid, void** object) {
    return fw::CreateAggregatable<ColourConverter>(outer, iid, object);
}

}  // namespace fw
