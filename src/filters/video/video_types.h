#pragma once

// What the video transform filters share about media types: reading an input type into one header
// shape, building output types, interlace codes and the flags that carry them, and the sample
// properties that travel from an input to an output sample.

#include "common/video/frame_descriptor.h"
#include "platform/graph/formats.h"
#include "platform/graph/media_type.h"

struct IMediaSample;

namespace fw::video {

// The field-order boundary in 100 ns units: between the 25 and the 30000/1001 frame rates.
inline constexpr REFERENCE_TIME kFieldOrderBoundary = 366667;

// Reads a VIDEOINFOHEADER or VIDEOINFOHEADER2 type into `header` (a VIDEOINFOHEADER gets aspect 4:3).
// E_UNEXPECTED for any other format, a short block or a zero width or height.
HRESULT ReadVideoHeader(VIDEOINFOHEADER2* header, const AM_MEDIA_TYPE& type);

// Builds a video type around `header` in the format `format_type` (VideoInfo or VideoInfo2); the
// source and target rectangles cover the whole picture, the sample size is biSizeImage. The subtype
// is the caller's. E_FAIL for another format type.
HRESULT BuildVideoType(CMediaType* type, const VIDEOINFOHEADER2& header, const GUID& format_type,
                       int32_t interlace_code);

int32_t InterlaceCodeFromType(const AM_MEDIA_TYPE& type);
void SetInterlaceFlags(AM_MEDIA_TYPE* type, int32_t interlace_code);

// The subtypes that the filters take: RGB24, RGB32, ARGB32, YUY2, UYVY, YUVA, IYUV, P420, P422, P411.
bool IsAcceptedSubtype(const GUID& subtype);

// The layout, width and height of an accepted input type (the width from rcTarget when it is set),
// and the stride of a packed type (0 for planar ones or when the colour library must compute it).
// E_INVALIDARG when the header cannot be read or the layout is unknown.
HRESULT DescribeType(const AM_MEDIA_TYPE& type, FrameDescriptor* frame);

// Whether a buffer of `size` bytes holds the whole frame that `frame` describes (its stride computed
// when it is 0). A sample's type may promise more than its buffer holds; no library call may then
// read or write past the buffer.
bool FrameFits(const FrameDescriptor& frame, LONG size);

// The bytes of one picture of `type`: its fixed sample size, else the size of the frame its header
// describes (a type may leave an uncompressed picture's size variable); 0 when neither is known.
LONG PictureBytes(const AM_MEDIA_TYPE& type);

// Times (a start beyond 940,000,000,000 becomes 0, a stop before the start becomes start + 1),
// media times, preroll and discontinuity; every output sample is a sync point.
HRESULT CopySampleProperties(IMediaSample* in, IMediaSample* out);

}  // namespace fw::video
