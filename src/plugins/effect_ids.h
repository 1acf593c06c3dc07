#pragma once

// The effects of the plug-in modules, under the identifiers that projects store.

#include "platform/object/guid.h"

namespace fw::plugins {

inline constexpr GUID kChromaKeyEffect = MakeGuid("{0EE17195-F312-4D12-BBC8-B883E62EEBD1}");
inline constexpr GUID kPictureInPictureEffect = MakeGuid("{AD938216-80BC-4D07-83F1-84CAB315CA4D}");
inline constexpr GUID kPanZoomEffect = MakeGuid("{FD2EED86-A94A-4231-8D97-860268981181}");
inline constexpr GUID kColourEffect = MakeGuid("{55CA4D96-5202-4788-BC35-677674C89031}");
inline constexpr GUID kSoftenEffect = MakeGuid("{44CB2252-2F35-4489-B769-CA7DA0F3699F}");
inline constexpr GUID kSharpenEffect = MakeGuid("{AAFC2C33-5D94-42A0-A87C-8720AAA3D682}");
inline constexpr GUID kGrainEffect = MakeGuid("{9975CE3E-A107-4E5D-AC54-69988B6CFC91}");
inline constexpr GUID kMosaicEffect = MakeGuid("{6D772AC0-8E1F-496C-A8AD-75621AA4F22D}");
inline constexpr GUID kStabiliseEffect = MakeGuid("{F027E51E-5178-4B7C-B6D5-19BC843E196A}");
inline constexpr GUID kDeinterlaceEffect = MakeGuid("{776A7F08-937B-465E-8C98-2802047FDCD5}");
inline constexpr GUID kMotionAnalysisEffect = MakeGuid("{3C2D5A10-6E1B-4F7A-9D2C-8B1E5F0A4C61}");
inline constexpr GUID kEqualiserEffect = MakeGuid("{67724551-0000-0000-0000-000000000000}");

// The analysis kind the motion analysis writes and the stabiliser reads: per frame the movement
// of the picture against the frame before it.
inline constexpr GUID kGlobalMotionKind = MakeGuid("{8E0B7C44-2A19-4D6B-B3F5-71C90D2E6A38}");

// The classes of the two modules.
inline constexpr GUID kVideoRackClass = MakeGuid("{5581A411-CC37-4B85-B97E-91902B8B159F}");
inline constexpr GUID kAudioRackClass = MakeGuid("{64684230-BCC6-4C30-89AA-D4CEDA0DC948}");

}  // namespace fw::plugins
