#pragma once

// The control object of the maker's MJPEG capture cards, which their driver installs beside it: the
// card's analogue video output, on or off.

#include "platform/object/guid.h"
#include "platform/object/unknown.h"

inline constexpr CLSID CLSID_CardAdvancedControl = fw::MakeGuid("{DB97B164-3EEC-11D0-B036-008048E81E45}");

struct ISelkaAdvancedCtrl : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{773C1081-8992-11D0-B037-008048E81E45}");
    // The output states: 1 on, 2 off.
    static constexpr LONG kOutputOn = 1, kOutputOff = 2;
    virtual HRESULT GetOutput(LONG* state) = 0;
    virtual HRESULT SetOutput(LONG state) = 0;
};
