#pragma once

// The suite's video components that the program's graphs create by class id: the quality
// controller and the video renderer of the on-screen preview, the software MJPEG decompressor,
// and four small transforms (alpha, field swap, AVI unwrapping, YUY2 to RGB24).

#include "platform/object/guid.h"
#include "platform/object/module.h"
#include "platform/object/unknown.h"

namespace fw::suitevideo {

// "Quality Controller": passes video on and drops frames while the renderer reports it is late.
inline constexpr CLSID CLSID_QualityController = MakeGuid("{623A8448-B8F7-46B6-9BF9-1D4214DA09CE}");
// The default video renderer of the on-screen preview: paints into a window, drops late frames.
inline constexpr CLSID CLSID_VideoRenderer = MakeGuid("{11C012C1-5563-11D3-8D66-00AA00A01893}");
// "S/W MJPEG Decompressor": MJPG to RGB32 (or RGB24), at half height when the output asks for it.
inline constexpr CLSID CLSID_MjpegDecompressor = MakeGuid("{CD22797E-D6C0-4140-965B-0132F60C405B}");
// "Alpha Transform": RGB32 with every alpha set opaque.
inline constexpr CLSID CLSID_AlphaTransform = MakeGuid("{9B07FF66-27F4-4747-9154-E4C134097AAE}");
// "Field Swapper": exchanges the field order of uncompressed video by moving the picture a line.
inline constexpr CLSID CLSID_FieldSwapper = MakeGuid("{6D43FD33-70D0-4B54-9AD8-08C3BB635B31}");
// "AVI Pass": hands ROZ1 (MPEG video wrapped in AVI samples) on as MPEG-2 video.
inline constexpr CLSID CLSID_AviPass = MakeGuid("{E174A401-CBA0-11D3-AEE5-00600857EED8}");
// "YUY2 to RGB24".
inline constexpr CLSID CLSID_Yuy2ToRgb24 = MakeGuid("{82EC37B7-0E29-4692-A7DA-CF139EF9373F}");

// Swap types of the field swapper: 5 moves the picture down one line (top field first becomes
// bottom field first), 6 moves it up one line; 0 passes frames unchanged.
inline constexpr LONG kSwapNone = 0;
inline constexpr LONG kSwapDown = 5;
inline constexpr LONG kSwapUp = 6;

struct IFieldSwap : IUnknown {
    static constexpr IID kIid = MakeGuid("{8435E8EF-50A8-4588-A55E-B211D0A4C4A3}");
    virtual HRESULT SetSwapType(LONG type) = 0;
};

// The module ("SuiteVideo.ax") that serves the seven classes.
const ModuleRecord& SuiteVideoModule();

}  // namespace fw::suitevideo
