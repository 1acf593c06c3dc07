#pragma once

// The settings record turned into the encoding engine's numbered parameters, and the class ids of
// the components that the splicer creates.

#include "common/interfaces/mpeg_splice.h"
#include "common/interfaces/video_encode_engine.h"

namespace fw::splice {

inline constexpr CLSID kColourConverterClass = MakeGuid("{FFC1DA18-DA45-4B32-B4E6-808FF87AB21D}");
inline constexpr CLSID kImageScalerClass = MakeGuid("{3E43D293-F36C-47DF-B046-E6AB3EBC2927}");
inline constexpr CLSID kLayer2EncoderClass = MakeGuid("{8928E446-2282-4192-9F10-6E2C563477DA}");
inline constexpr CLSID kStereoAc3EncoderClass = MakeGuid("{72CB339D-7205-4712-9DC0-E5101CD268B4}");
inline constexpr CLSID kSurroundAc3EncoderClass = MakeGuid("{3F57C3FA-1CE5-4549-AC3D-B04CB5E3F862}");

// Display aspect code of x : y: above 2 gives 3 (2.21:1), above 1.5 gives 1 (16:9), above 1 gives
// 0 (4:3), else 2 (1:1).
int AspectCodeOf(int x, int y);

// Sets every engine parameter that the record names; the first refusal is returned.
HRESULT ApplySpliceParams(IVideoEncodeEngine* engine, const tlvnSplicer::SpliceParamBlock& params);

}  // namespace fw::splice
