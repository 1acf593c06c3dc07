#pragma once

// The encoder interface through which applications read and set an encoder's rate control by
// parameter GUID, with the parameters' ranges and listed values.

#include "platform/object/guid.h"
#include "platform/object/unknown.h"
#include "platform/object/variant.h"

struct IEncoderAPI : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{70423839-6ACC-4B23-B079-21DBF08156A5}");
    // S_OK when the parameter is known, E_NOTIMPL otherwise.
    virtual HRESULT IsSupported(const GUID* api) = 0;
    virtual HRESULT IsAvailable(const GUID* api) = 0;
    virtual HRESULT GetParameterRange(const GUID* api, VARIANT* minimum, VARIANT* maximum, VARIANT* step) = 0;
    // The array comes from the task allocator; the caller frees it.
    virtual HRESULT GetParameterValues(const GUID* api, VARIANT** values, ULONG* count) = 0;
    virtual HRESULT GetDefaultValue(const GUID* api, VARIANT* value) = 0;
    virtual HRESULT GetValue(const GUID* api, VARIANT* value) = 0;
    virtual HRESULT SetValue(const GUID* api, VARIANT* value) = 0;
};

struct IVideoEncoder : IEncoderAPI {
    static constexpr IID kIid = fw::MakeGuid("{02997C3B-8E1B-460E-9270-545E0DE9563E}");
};

inline constexpr GUID ENCAPIPARAM_BITRATE = fw::MakeGuid("{49CC4C43-CA83-4AD4-A9AF-F3696AF666DF}");
inline constexpr GUID ENCAPIPARAM_PEAK_BITRATE = fw::MakeGuid("{703F16A9-3D48-44A1-B077-018DFF915D19}");
inline constexpr GUID ENCAPIPARAM_BITRATE_MODE = fw::MakeGuid("{EE5FB25C-C713-40D1-9D58-C0D7241E250F}");
