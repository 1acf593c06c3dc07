#pragma once

// Direct use of the video transform filters without a running graph: a caller configures the two
// frame layouts, hands frames one at a time and releases the configuration. While configured, the
// filter refuses graph negotiation.

#include <cstdint>

struct IGetSetParam;
#include "platform/object/guid.h"
#include "platform/object/unknown.h"

// The scaler, deinterlacer, anti-jitter and block filters.
struct IFrameProcessDirect : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{5D5B800A-A212-43D8-8B17-DD1E914E3FA0}");

    // Sizes in pixels, strides in bytes; the in-place filters ignore the last three arguments.
    // VFW_E_ALREADY_CONNECTED while a pin is connected.
    virtual HRESULT ConfigureFormats(LONG input_width, LONG input_height, LONG input_stride, LONG format_code,
                                     LONG component_order, LONG output_width, LONG output_height,
                                     LONG output_stride) = 0;
    virtual HRESULT ValidateFormats(BOOL force) = 0;
    // E_UNEXPECTED unless configured. The in-place filters work on `source` and ignore `target`.
    virtual HRESULT ProcessFrame(BYTE* source, BYTE* target) = 0;
    virtual HRESULT ReleaseFormats() = 0;
    // 0: the filter's parameters; any other value: its input pin's.
    virtual HRESULT GetParamInterface(LONG which, IGetSetParam** params) = 0;
};

// The colour-space converter.
struct IColorConvertDirect : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{276B529E-D30A-4A0E-B29D-8315EA4763CB}");

    virtual HRESULT ConfigureFormats(LONG input_code, LONG input_order, LONG input_stride, LONG width, LONG height,
                                     LONG output_code, LONG output_order, LONG output_stride) = 0;
    virtual HRESULT ValidateFormats() = 0;
    virtual HRESULT ConvertFrame(BYTE* source, BYTE* target) = 0;
    virtual HRESULT ReleaseFormats() = 0;
    virtual HRESULT GetParamInterface(LONG which, IGetSetParam** params) = 0;
};
