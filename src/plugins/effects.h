#pragma once

// The effect descriptions of the plug-in modules; each lives in its own file.

#include "plugins/effect_rack.h"

namespace fw::plugins {

const EffectSpec& ChromaKeySpec();
const EffectSpec& ColourSpec();
const EffectSpec& SoftenSpec();
const EffectSpec& SharpenSpec();
const EffectSpec& GrainSpec();
const EffectSpec& MosaicSpec();
const EffectSpec& DeinterlaceSpec();
const EffectSpec& PictureInPictureSpec();
const EffectSpec& PanZoomSpec();
const EffectSpec& MotionAnalysisSpec();
const EffectSpec& StabiliseSpec();
const EffectSpec& EqualiserSpec();

// The magnification of a pan-and-zoom zoom value.
double PanZoomMagnification(double zoom);

// Copies the input picture to the output when they are different buffers of one size.
void CopyPicture(const FrameView& from, const FrameView& to);

}  // namespace fw::plugins
