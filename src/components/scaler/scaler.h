#pragma once

// The scaler library: resizes frames of every layout of frame_descriptor.h, keeping the two fields of
// interlaced frames apart, turns interlaced frames into progressive ones in place (interlace code
// non-zero to 0) and softens line flicker of progressive frames (0 to non-zero). It also supplies
// the block-edge smoothing functions of the block filter.
//
// Quality runs from 0 to 10000: below 3000 the fastest filter, from 7000 the best. A handle serves one
// filter instance on one thread at a time.

#include <cstdint>

#include "common/video/frame_descriptor.h"

namespace fw::scaler {

struct Scaler;
using ScalerHandle = Scaler*;

// A handle for one filter instance; null when memory runs out.
ScalerHandle GridmoldCreate();
// Releases a handle; null is ignored. Returns 0.
int32_t GridmoldClose(ScalerHandle handle);

// Negative (E_INVALIDARG) when the library cannot turn `input` into `output`: different layouts, an
// unknown layout, a size below 8 x 8, or a change of interlacing together with a change of size in
// the in-place direction it does not do. `force` is the low-pass flag for Check and Init alike.
int32_t GridmoldCheck(ScalerHandle handle, const FrameDescriptor* input, const FrameDescriptor* output,
                      int32_t quality, int32_t low_pass);
// Prepares processing for these descriptors; negative on failure (the same refusals as Check).
int32_t GridmoldInit(ScalerHandle handle, const FrameDescriptor* input, const FrameDescriptor* output,
                     int32_t quality, int32_t low_pass);
// Processes one frame. Input and output may describe the same buffer when the sizes are equal.
// Descriptors may be bottom-up (negative height) or carry negative strides. E_UNEXPECTED before a
// successful Init, E_INVALIDARG for descriptors that differ from Init's in layout or size, or that
// lack a buffer.
int32_t GridmoldDo(ScalerHandle handle, const FrameDescriptor* input, const FrameDescriptor* output);

// Smooths the block edges of one macroblock: `pixels` is its first pixel in its plane, `stride` the
// line step in bytes. `strengths` holds four 32-bit words (see the block filter): for vertical edges
// byte k of the first word is the strength of the edge 4k pixels in; for horizontal edges word k is
// the strength of the edge 4k lines down. 0 leaves an edge alone, 1-3 filter it gently with the
// clipping of `index_a`, 4 strongly. Indices run 0-51; `index_b` sets the smoothness threshold.
using EdgeLoopFunction = void (*)(uint8_t* pixels, int32_t stride, const uint8_t* strengths, int32_t index_a,
                                  int32_t index_b);

// The edge function for a layout (a bitmap header's FOURCC, 0 for RGB, and bit count), for vertical
// (1) or horizontal (0) edges, of a chroma plane (1) or of luma or a packed frame (0). Null when the
// layout is not served: 4:1:1, 5-5-5, 5-6-5 and 8-bit frames.
EdgeLoopFunction GetEdgeLoopFkt(uint32_t fourcc, int32_t bit_count, int32_t vertical, int32_t chroma);

}  // namespace fw::scaler
