#pragma once

// What the capturers of devices with their own MPEG encoder share to build a preview: the decoders
// (the suite's, or the second one when the suite's cannot be created), the reduction of a large
// picture to 352 wide (by the decoder when it takes identifier 18, else by the image scaler), the
// info changer's aspect and the sound renderer's clock.

#include "common/graph/egraph.h"
#include "common/interfaces/capture_filters.h"

namespace fw::capture {

inline constexpr CLSID CLSID_SuiteMpegVideoDecoder = fw::MakeGuid("{BDC65D43-F675-4F85-8A2C-1DF4D8ADA54F}");
inline constexpr CLSID CLSID_SuiteMpaDecoder = fw::MakeGuid("{173C7026-8922-4C1C-9C8E-F0A138916CD0}");
inline constexpr CLSID CLSID_SuiteMpaLayer3Decoder = fw::MakeGuid("{33038B1B-F883-4487-BAD7-D8DB9C54FDED}");
inline constexpr CLSID CLSID_SuiteMpegDemultiplexer = fw::MakeGuid("{D40E18E6-DC6D-4155-8B4A-5E6E1550C452}");
inline constexpr CLSID CLSID_SuiteSceneDetector = fw::MakeGuid("{54702E50-7AC5-4D09-AF00-C30084627A5F}");
inline constexpr CLSID CLSID_SystemMpegAudioDecoder = fw::MakeGuid("{4A2286E0-7BEF-11CE-9BD9-0000E202599C}");
inline constexpr CLSID CLSID_SystemSoundRenderer = fw::MakeGuid("{79376820-07D0-11CF-A24D-0020AFD79767}");

// Creates `clsid` as `name` in `graph`; false (nothing thrown) when it cannot be created or added.
bool CreateFilter(EGraphBuilder& graph, EFilter& slot, REFCLSID clsid, const char* name);
// The suite's MPEG video decoder as `suite_name`, else the second decoder as "MPEG Video Decoder".
bool CreateMpegVideoDecoder(EGraphBuilder& graph, EFilter& decoder, const char* suite_name);
// Asks the decoder to reduce a large picture itself (identifier 18 to 1001); true when it took it.
bool DecoderReducesPicture(const EFilter& decoder);
// The scaler's reduction to 352 x 240 (525-line standards) or 352 x 288.
HRESULT ReduceWithScaler(const EFilter& scaler, LONG standard);
// (16, 9) for a wide aspect ratio, else (4, 3).
HRESULT PassAspect(const EFilter& info_changer, LONG aspect_ratio);
// Makes the renderer's reference clock the graph's; E_NOINTERFACE when either face is missing.
HRESULT UseRendererClock(EGraphBuilder& graph, const EFilter& renderer);

}  // namespace fw::capture
