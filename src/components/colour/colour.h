#pragma once

// The colour library: conversion of whole frames between the pixel layouts of frame_descriptor.h
// (BT.601, limited range), frame geometry, cropping, filling and single-colour conversion.
//
// Colour words: RGB has red in bits 16-23, green in 8-15 and blue in 0-7; the YUV word has Y in
// bits 16-23, U (Cb) in 8-15 and V (Cr) in 0-7.

#include <cstdint>

#include "common/video/frame_descriptor.h"

namespace fw::colour {

// CSCCropFrame's success value when nothing of the rectangle lies inside the frame.
inline constexpr int32_t kCropOutside = 0x22008001;

// The highest quality value; quality does not change the result of a conversion.
inline constexpr int32_t kMaxQuality = 10000;

// Converts the frame described by `source` into the buffer of `target`. Either may have a negative
// height or stride; chroma planes left null are derived. Interlaced frames (code 2 or 3) resample
// vertical chroma within each field. Returns S_OK, or E_INVALIDARG (nothing written) for a pair the
// library does not convert, a missing buffer or a size mismatch (the target may be wider, never
// narrower, and must have as many lines); E_OUTOFMEMORY when a frame too large for memory needs
// the general path.
int32_t Huewright(const FrameDescriptor* source, const FrameDescriptor* target, int32_t quality);

// Completes a descriptor: a zero stride becomes the layout's natural one (RGB and packed lines are
// rounded up to four bytes). With `size`, stores the bytes the frame needs. E_INVALIDARG for an
// unknown layout or a non-positive width.
int32_t CSCFrameSize(FrameDescriptor* frame, uint32_t* size);

// Narrows the descriptor to the part of (x, y, width, height) that lies inside it; planar chroma
// positions are rounded down to whole chroma samples. The descriptor is made top-down on the way.
// kCropOutside when nothing lies inside (the descriptor is then unchanged).
int32_t CSCCropFrame(FrameDescriptor* frame, int32_t x, int32_t y, int32_t width, int32_t height);

// Fills the frame with one colour: R, G, B for RGB layouts, Y, U, V for the others, each in the low
// byte of its argument. 32-bit layouts get alpha 255.
int32_t CSCFillFrame(FrameDescriptor* frame, uint32_t c0, uint32_t c1, uint32_t c2);

// Converts one colour in place: red, green, blue to Y, U, V, and back.
int32_t CSC_RGB_YUV(uint8_t* c0, uint8_t* c1, uint8_t* c2);
int32_t CSC_YUV_RGB(uint8_t* c0, uint8_t* c1, uint8_t* c2);

// The YCbCr-to-RGB matrix: rows blue, green, red, fourth; columns Cb, Y (less 16), Cr (less 128
// like Cb), fourth. Returns 0.
int32_t CSC_ReadCoef_YUVRGB(double coefficients[16]);

// Makes a descriptor ready for a library call: completes its stride, turns a negative height into
// a top-down descriptor with a negative stride, and derives missing chroma planes, which follow the
// luma plane in memory and run the same way up. Returns the component order for packed layouts, 0
// when both chroma planes were given, else the size of one chroma plane; negative on failure.
int32_t PrepareFrameDescriptor(FrameDescriptor* frame);

// Whether Huewright converts this source layout into this target layout.
bool ConvertsPair(int32_t source_code, int32_t source_order, int32_t target_code, int32_t target_order);

}  // namespace fw::colour
