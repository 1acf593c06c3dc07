#pragma once

// The frame record that the video filters, the codecs and the colour library exchange, the pixel
// layout codes, and which way up each layout lies in memory.
//
// Which way up: a descriptor with a positive height is top-down (the first line in memory is the
// top line); a negative height means the buffer holds the last line first. The sign belongs to the
// descriptor, never to the format. Bitmap headers follow the older convention, in which a positive
// biHeight is bottom-up for RGB and top-down for every YUV layout; `DescriptorHeight` turns one into
// the other, so nothing else needs to know it.

#include <cstdint>

#include "platform/object/hresult.h"

namespace fw {

// Pixel layouts (`FormatCode`).
inline constexpr int32_t kFormat422Alias = 4;  // handled exactly like kFormat422
inline constexpr int32_t kFormatPlanar420 = 5;
inline constexpr int32_t kFormatPlanar411 = 6;
inline constexpr int32_t kFormat422 = 7;  // packed, or planar with order 3
inline constexpr int32_t kFormatRgb24 = 8;
inline constexpr int32_t kFormatRgb555 = 9;
inline constexpr int32_t kFormatRgb565 = 10;
inline constexpr int32_t kFormatRgb32 = 11;
inline constexpr int32_t kFormatPacked444 = 12;
inline constexpr int32_t kFormatPacked444Alpha = 17;
inline constexpr int32_t kFormat8bpp = 18;

// `ComponentOrder`: RGB and Y U Y V byte order are 1, U Y V Y is -1, planar YUV is 3.
inline constexpr int32_t kOrderLumaFirst = 1;
inline constexpr int32_t kOrderChromaFirst = -1;
inline constexpr int32_t kOrderPlanar = 3;

// `InterlaceCode`.
inline constexpr int32_t kInterlaceProgressive = 0;
inline constexpr int32_t kInterlaceUnspecified = 1;
inline constexpr int32_t kInterlaceTopFirst = 2;
inline constexpr int32_t kInterlaceBottomFirst = 3;

// A bitmap header's compression value for RGB.
inline constexpr uint32_t kFourccRgb = 0;

constexpr uint32_t MakeFourcc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

// One frame as the colour and scaler libraries see it. The record lives only in memory and both
// sides are ours, so the plane addresses are full-width pointers rather than 32-bit words.
struct FrameDescriptor {
    int32_t width = 0;          // pixels per line
    int32_t height = 0;         // lines; negative: the buffer holds the last line first
    int32_t stride = 0;         // bytes from one line of plane 0 to the next; 0: the library computes it
    uint8_t* plane0 = nullptr;  // the frame (packed layouts) or the luma plane
    uint8_t* plane1 = nullptr;  // first chroma plane (U); null: derived from plane0
    // Second chroma plane (V); null: derived. In a packed or RGB target of a conversion it carries the
    // alpha value to write instead; see SetAlphaFill.
    uint8_t* plane2 = nullptr;
    int32_t formatCode = 0;
    int32_t componentOrder = 0;
    int32_t interlaceCode = kInterlaceUnspecified;
};

inline bool IsPlanar(const FrameDescriptor& frame) {
    return frame.componentOrder == kOrderPlanar;
}
inline bool IsRgbFormat(int32_t code) {
    return code >= kFormatRgb24 && code <= kFormatRgb32;
}

// The alpha value that a packed target descriptor carries in plane2.
inline uint8_t AlphaFill(const FrameDescriptor& frame) {
    return uint8_t(reinterpret_cast<uintptr_t>(frame.plane2) & 0xFF);
}
inline void SetAlphaFill(FrameDescriptor* frame, uint8_t alpha) {
    frame->plane2 = reinterpret_cast<uint8_t*>(uintptr_t(alpha));
}

// The descriptor height of a bitmap with this biHeight in this layout (see the top of this file).
inline int32_t DescriptorHeight(int32_t bi_height, int32_t format_code) {
    if (IsRgbFormat(format_code))
        return -bi_height;
    return bi_height < 0 ? -bi_height : bi_height;
}

// Layout of a bitmap header's compression and bit count. E_INVALIDARG for anything unlisted or a
// null result.
HRESULT FormatFromFourcc(uint32_t fourcc, int32_t bit_count, int32_t* format_code, int32_t* component_order);
// The inverse; a zero FOURCC means RGB.
HRESULT FourccFromFormat(int32_t format_code, int32_t component_order, uint32_t* fourcc, int32_t* bit_count);

}  // namespace fw
