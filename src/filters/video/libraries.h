#pragma once

// The colour and scaler libraries as this module binds them: by library name from the process's
// module list, once, each entry through its own pointer. Callers bind before they create a filter;
// the calls below are only made by filters that exist, so they find their entries bound.

#include "common/video/frame_descriptor.h"
#include "components/scaler/scaler.h"

namespace fw::video::lib {

// The colour library: the first of "Tintwell.dll", "ChromixX.dll", "TintwellD.dll", "ChromixD.dll"
// that is listed; once one is held, lookups stay with it. True when "Huewright" is bound.
bool BindColorLibrary();
// The colour library, then "Gridmold.dll"; true when "GridmoldCreate" is bound.
bool BindScalerLibrary();
// True when "GetEdgeLoopFkt" is bound.
bool BindEdgeLoopFunction();
// Cropping, filling and the background colour need all four entries.
bool HasCropSupport();
// Forgets every binding, so a test can offer other modules.
void UnbindForTests();

int32_t Huewright(const FrameDescriptor* source, const FrameDescriptor* target, int32_t quality);
int32_t CSCFrameSize(FrameDescriptor* frame, uint32_t* size);
int32_t CSCCropFrame(FrameDescriptor* frame, int32_t x, int32_t y, int32_t width, int32_t height);
int32_t CSCFillFrame(FrameDescriptor* frame, uint32_t c0, uint32_t c1, uint32_t c2);
int32_t CSC_RGB_YUV(uint8_t* c0, uint8_t* c1, uint8_t* c2);

scaler::ScalerHandle GridmoldCreate();
int32_t GridmoldClose(scaler::ScalerHandle handle);
int32_t GridmoldCheck(scaler::ScalerHandle handle, const FrameDescriptor* input, const FrameDescriptor* output,
                      int32_t quality, int32_t low_pass);
int32_t GridmoldInit(scaler::ScalerHandle handle, const FrameDescriptor* input, const FrameDescriptor* output,
                     int32_t quality, int32_t low_pass);
int32_t GridmoldDo(scaler::ScalerHandle handle, const FrameDescriptor* input, const FrameDescriptor* output);
scaler::EdgeLoopFunction GetEdgeLoopFkt(uint32_t fourcc, int32_t bit_count, int32_t vertical, int32_t chroma);

// The crop result that means "nothing of the rectangle lies inside".
inline constexpr int32_t kCropOutside = 0x22008001;

}  // namespace fw::video::lib
