#pragma once

// Media types of MPEG video and of the uncompressed pictures that decoders give: tests, builders,
// the table of output pixel formats, the frame descriptor of the colour converter, and the picture
// format derived from a sequence header.

#include <cstddef>
#include <cstdint>

#include "common/video/frame_descriptor.h"
#include "platform/graph/formats.h"
#include "platform/graph/media_type.h"
#include "platform/object/hresult.h"

namespace fw {

// Size modes of the decoder.
inline constexpr int kFullSize = 1000;
inline constexpr int kQuarterSize = 1001;

bool IsMpeg1VideoType(const AM_MEDIA_TYPE& type);
bool IsMpeg2VideoType(const AM_MEDIA_TYPE& type);
// The format block, or null when the type carries another kind.
const VIDEOINFOHEADER* Mpeg1VideoInfo(const AM_MEDIA_TYPE& type);
const VIDEOINFOHEADER2* Mpeg2VideoInfo(const AM_MEDIA_TYPE& type);
// The stored sequence header of an MPEG video format; E_FAIL for other formats or a block too short
// for the length it gives.
HRESULT SequenceHeaderOf(const AM_MEDIA_TYPE& type, const uint8_t** address, uint32_t* length);
const BITMAPINFOHEADER* BitmapHeaderOf(const AM_MEDIA_TYPE& type);

// `picture` is the 112-byte picture format. The subtype is the caller's.
HRESULT MakeUncompressedType(CMediaType* type, const VIDEOINFOHEADER2& picture, const GUID& format_type,
                             int interlace_mode);
HRESULT MakeMpegType(CMediaType* type, const GUID& subtype, const GUID& format_type, const VIDEOINFOHEADER2& picture,
                     int interlace_mode, const uint8_t* sequence_header, uint32_t length);
void ApplyInterlaceRule(CMediaType* type, int interlace_mode);

HRESULT FormatToFourcc(int format, int variant, DWORD* compression, int* bits);
HRESULT FourccToFormat(DWORD compression, int bits, int* format, int* variant);

// The colour converter's frame-geometry entry: completes a zero stride.
using FrameSizeFunction = int32_t (*)(FrameDescriptor* frame, uint32_t* size);

// Makes a bottom-up descriptor top-down and fills missing chroma planes; returns the variant for
// packed formats, the address of plane 2 when both chroma planes were given, else the chroma plane
// size. `frame_size` (the converter's, when it is bound) completes the stride first; without it a
// zero stride follows from the format's bits per pixel.
intptr_t CompleteFrameDescriptor(FrameDescriptor* descriptor, FrameSizeFunction frame_size = nullptr);

HRESULT PictureFormatFromSequenceHeader(VIDEOINFOHEADER2* picture, const uint8_t* header, size_t length, int size_mode,
                                        bool is_mpeg2);
HRESULT PictureFormatFromType(const AM_MEDIA_TYPE& type, VIDEOINFOHEADER2* picture, int size_mode, bool strict,
                              bool is_mpeg2);

constexpr DWORD MakeFourcc(const char (&text)[5]) {
    return static_cast<DWORD>(static_cast<uint8_t>(text[0])) | static_cast<DWORD>(static_cast<uint8_t>(text[1])) << 8 |
           static_cast<DWORD>(static_cast<uint8_t>(text[2])) << 16 | static_cast<DWORD>(static_cast<uint8_t>(text[3])) << 24;
}

}  // namespace fw
