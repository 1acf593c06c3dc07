#pragma once

// The frame-rate converter of the capture graphs: passes uncompressed pictures on at another frame
// rate, each output frame being the input frame that covers its time, so that frames are dropped or
// repeated and the stream keeps its length. A device that sends 29.97 pictures a second still gives
// a 25-frame file when the capture's standard asks for it.

#include "platform/graph/graph.h"

namespace fw::capture {

inline constexpr CLSID CLSID_CaptureFrameRateConverter = MakeGuid("{9B7E2C41-58D3-4A6F-8E10-3C5DA7F1B264}");

// A new converter to frames of `interval` (100 ns units, above 0); null when it cannot be made.
ComPtr<IBaseFilter> CreateFrameRateConverter(REFERENCE_TIME interval);

// The frame interval of a frame-rate parameter value ("23.97" .. "60"), or 0 for an unknown value.
REFERENCE_TIME FrameIntervalOfRate(LONG rate_value);

}  // namespace fw::capture
