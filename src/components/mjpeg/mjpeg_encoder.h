#pragma once

// The software Motion-JPEG encoder: a video compressor that turns uncompressed pictures into one
// JPEG picture per frame ("MJPG"), offered by the video compressor category.

#include "platform/graph/graph.h"
#include "platform/object/module.h"

namespace fw::mjpeg {

inline constexpr CLSID CLSID_MjpegEncoder = MakeGuid("{6B0E1F6C-3D64-4E59-9C1A-7F2B8C5D4E31}");
// The name under which the compressor category lists it: the program's make panels and the preview's
// background rendering know the software MJPEG codec by it.
inline constexpr const char16_t* kMjpegCodecName = u"PICVIDEO MJPEG Compressor";

HRESULT CreateMjpegEncoder(IUnknown* outer, REFIID iid, void** object);
// The capture graphs' "MJPEG Codec" (CLSID_MjpegCodec): the same encoder, its quality 0 to 100.
HRESULT CreateMjpegCodec(IUnknown* outer, REFIID iid, void** object);

// "TlvnMjpeg.ax": the encoder and the capture codec; the encoder is registered in the video compressor category by "DllRegisterServer".
const ModuleRecord& MjpegModule();

}  // namespace fw::mjpeg
