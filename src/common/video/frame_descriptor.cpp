/*
 * Translates between a bitmap header's compression code and bit count and the layout code and
 * component order that a FrameDescriptor carries. Both functions are stateless: they work on
 * locals and write the two results only at the end, so E_INVALIDARG leaves the caller's variables
 * as they were. The way back need not reproduce the code that went in, because several FOURCCs
 * share a layout: I420 and IYUV both return as P420, and YUVA returns as YUY2 with 32 bits.
 */
#include "common/video/frame_descriptor.h"

namespace fw {

HRESULT FormatFromFourcc(uint32_t fourcc, int32_t bit_count, int32_t* format_code, int32_t* component_order) {
    if (format_code == nullptr || component_order == nullptr)
        return E_INVALIDARG;
    int32_t code = 0;
    // Stands for RGB, YUVA and 8bpp; the planar and the YUY2/UYVY branches replace it.
    int32_t order = kOrderLumaFirst;
    if (fourcc == kFourccRgb) {
        switch (bit_count) {
            case 15:
                code = kFormatRgb555;
                break;
            case 16:
                code = kFormatRgb565;
                break;
            case 24:
                code = kFormatRgb24;
                break;
            case 32:
                code = kFormatRgb32;
                break;
            default:
                return E_INVALIDARG;
        }
    } else if (fourcc == MakeFourcc('I', '4', '2', '0') || fourcc == MakeFourcc('P', '4', '2', '0') ||
               fourcc == MakeFourcc('I', 'Y', 'U', 'V')) {
        // bit_count is not looked at for the planar codes, so a header with any depth is accepted.
        code = kFormatPlanar420;
        order = kOrderPlanar;
    } else if (fourcc == MakeFourcc('P', '4', '1', '1')) {
        code = kFormatPlanar411;
        order = kOrderPlanar;
    } else if (fourcc == MakeFourcc('P', '4', '2', '2')) {
        code = kFormat422;
        order = kOrderPlanar;
    } else if (fourcc == MakeFourcc('Y', 'U', 'Y', '2') || fourcc == MakeFourcc('U', 'Y', 'V', 'Y')) {
        // The FOURCC fixes only the byte order and the bit count picks the sampling: YUY2 at 24
        // bits gives kFormatPacked444 with order 1, UYVY at 16 bits gives kFormat422 with order
        // -1.
        order = fourcc == MakeFourcc('Y', 'U', 'Y', '2') ? kOrderLumaFirst : kOrderChromaFirst;
        switch (bit_count) {
            case 16:
                code = kFormat422;
                break;
            case 24:
                code = kFormatPacked444;
                break;
            case 32:
                code = kFormatPacked444Alpha;
                break;
            default:
                return E_INVALIDARG;
        }
    } else if (fourcc == MakeFourcc('Y', 'U', 'V', 'A')) {
        code = kFormatPacked444Alpha;
    } else if (fourcc == MakeFourcc('8', 'b', 'p', 'p')) {
        code = kFormat8bpp;
    } else {
        return E_INVALIDARG;
    }
    *format_code = code;
    *component_order = order;
    return S_OK;
}

HRESULT FourccFromFormat(int32_t format_code, int32_t component_order, uint32_t* fourcc, int32_t* bit_count) {
    if (fourcc == nullptr || bit_count == nullptr)
        return E_INVALIDARG;
    // Stays zero for the RGB layouts, which is kFourccRgb; the bit count alone then tells them
    // apart, 15 for 555 and 16 for 565.
    uint32_t f = 0;
    int32_t bits = 0;
    const bool luma_first = component_order == kOrderLumaFirst;
    const bool chroma_first = component_order == kOrderChromaFirst;
    switch (format_code) {
        case kFormat422Alias:
        case kFormat422:
            if (luma_first)
                f = MakeFourcc('Y', 'U', 'Y', '2');
            else if (chroma_first)
                f = MakeFourcc('U', 'Y', 'V', 'Y');
            else if (component_order == kOrderPlanar)
                f = MakeFourcc('P', '4', '2', '2');
            else
                return E_INVALIDARG;
            bits = 16;
            break;
        // component_order is ignored for this layout and the next. Each pixel has 8 luma bits, and
        // every four pixels share two 8-bit chroma samples: 8 + 16 / 4 = 12.
        case kFormatPlanar420:
            f = MakeFourcc('P', '4', '2', '0');
            bits = 12;
            break;
        case kFormatPlanar411:
            f = MakeFourcc('P', '4', '1', '1');
            bits = 12;
            break;
        case kFormatRgb24:
            bits = 24;
            break;
        case kFormatRgb555:
            bits = 15;
            break;
        case kFormatRgb565:
            bits = 16;
            break;
        case kFormatRgb32:
            bits = 32;
            break;
        case kFormatPacked444:
        case kFormatPacked444Alpha:
            // Planar order is refused here, whereas kFormat422 accepts it as P422.
            if (luma_first)
                f = MakeFourcc('Y', 'U', 'Y', '2');
            else if (chroma_first)
                f = MakeFourcc('U', 'Y', 'V', 'Y');
            else
                return E_INVALIDARG;
            bits = format_code == kFormatPacked444 ? 24 : 32;
            break;
        case kFormat8bpp:
            f = MakeFourcc('8', 'b', 'p', 'p');
            bits = 8;
            break;
        default:
            return E_INVALIDARG;
    }
    *fourcc = f;
    *bit_count = bits;
    return S_OK;
}

}  // namespace fw
