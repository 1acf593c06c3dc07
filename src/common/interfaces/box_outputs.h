#pragma once

// What the program's outputters call in the play-out sinks of the external capture boxes: the sink
// filters of the Cirrus boxes and the Quillon box's renderer. Each sink takes the stream to play on
// its input pins; the boxes' own filters are outside components.

#include "platform/object/guid.h"
#include "platform/object/unknown.h"

namespace fw {

// The sink filters of the two Cirrus box models: one input pin that reads an MPEG program stream.
inline constexpr CLSID CLSID_PelkoBSink = MakeGuid("{1E6159B3-37FB-495B-9098-7C6086595E40}");
inline constexpr CLSID CLSID_ClipcaseBSink = MakeGuid("{CC2B923C-933D-415A-821A-1BEE1E5A3CEC}");

}  // namespace fw

// The Cirrus sink's control: the play-out volume of both channels, 0 to 252.
struct ICirrusSinkControl : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{276CDFA1-A951-11D6-99BC-00A0CCDA34F4}");
    virtual HRESULT Reserved3() = 0;
    virtual HRESULT Reserved4() = 0;
    virtual HRESULT SetVolume(LONG left, LONG right) = 0;    // 5
    virtual HRESULT GetVolume(LONG* left, LONG* right) = 0;  // 6
};
