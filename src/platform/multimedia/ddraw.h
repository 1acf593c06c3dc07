#pragma once

// The display driver's capabilities, as the program asks them before it starts: only creation of
// the driver object and its capability record are kept. There are no video surfaces here; the
// window layer draws everything into its own surfaces.
//
// The active display driver is the display server the session runs on: without one, creation
// fails. Its capability record tells hardware acceleration (a render device) from software
// drawing (DDCAPS_NOHARDWARE). No driver is certified on this platform.

#include "platform/object/unknown.h"

inline constexpr HRESULT DD_OK = S_OK;
inline constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
inline constexpr HRESULT DDERR_NODIRECTDRAWHW = MakeHResult(0x887600FF);

inline constexpr DWORD DDCAPS_BLT = 0x00000040;
inline constexpr DWORD DDCAPS_BLTSTRETCH = 0x00000200;
inline constexpr DWORD DDCAPS_NOHARDWARE = 0x02000000;
inline constexpr DWORD DDCAPS_BLTCOLORFILL = 0x04000000;
inline constexpr DWORD DDCAPS2_CERTIFIED = 0x00000001;

// The capability record in its 380-byte form; dwSize must say so. Only the leading fields are
// named: nothing reads the rest.
struct DDCAPS {
    DWORD dwSize;
    DWORD dwCaps;
    DWORD dwCaps2;
    BYTE rest[380 - 3 * sizeof(DWORD)];
};
static_assert(sizeof(DDCAPS) == 380);
inline constexpr DWORD kDdcapsSize = sizeof(DDCAPS);

struct IDirectDraw : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{6C14DB80-A733-11CE-A521-0020AF0BE560}");

    // Fills the driver's record and, when given, the emulation layer's; DDERR_INVALIDPARAMS when
    // a record's size is not kDdcapsSize or neither record is given.
    virtual HRESULT GetCaps(DDCAPS* driver, DDCAPS* emulation) = 0;
};
using LPDIRECTDRAW = IDirectDraw*;

// The driver object of the active display (a null `driver`); DDERR_NODIRECTDRAWHW without a display
// server. `outer` must be null.
HRESULT DirectDrawCreate(GUID* driver, LPDIRECTDRAW* object, IUnknown* outer);
