#pragma once

// What the VR10 cards' play-out renderer answers besides a filter's interfaces: the analog video
// encoder of the card's output (which standard it sends) and the switch of the card's output
// behind the on-screen renderer.

#include "platform/graph/capture_devices.h"

namespace fw {

// The card's output renderer ("MJPEG renderer"): Motion-JPEG on input 0, to the card's analog
// output; the same pictures leave on its output for the screen.
inline constexpr CLSID CLSID_Vr10MjpegRenderer = MakeGuid("{1A1A44C6-16DF-41C1-A479-E3761069EEED}");

struct IAMAnalogVideoEncoder : IUnknown {
    static constexpr IID kIid = MakeGuid("{C6E133B0-30AC-11D0-A18C-00A0C9118956}");
    virtual HRESULT get_AvailableTVFormats(LONG* standards) = 0;
    virtual HRESULT put_TVFormat(LONG standard) = 0;
    virtual HRESULT get_TVFormat(LONG* standard) = 0;
    virtual HRESULT put_CopyProtection(LONG protection) = 0;
    virtual HRESULT get_CopyProtection(LONG* protection) = 0;
    virtual HRESULT put_CCEnable(LONG enable) = 0;
    virtual HRESULT get_CCEnable(LONG* enable) = 0;
};

// Asked of the on-screen renderer's object: its first method switches the card's output on.
struct IVr10OutputSwitch : IUnknown {
    static constexpr IID kIid = MakeGuid("{E6B25721-6F5F-11D3-A9CA-005004429289}");
    virtual HRESULT SetOutput(LONG enable, LONG value) = 0;
};

}  // namespace fw
