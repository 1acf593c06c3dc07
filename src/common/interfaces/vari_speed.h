#pragma once

// The variable speed filter's interfaces: its mode and output frame period, the list of stretches
// that play at another speed, and the time offset of a seek.

#include <cstdint>

#include "platform/object/guid.h"
#include "platform/object/unknown.h"

inline constexpr CLSID CLSID_VariSpeedFilter = fw::MakeGuid("{09FD7C6D-688E-4561-BD63-4512D97134CA}");

// Segment flags.
inline constexpr DWORD kSpeedStrobe = 1u << 0;  // fast motion holds each frame for the skip count
inline constexpr DWORD kSpeedBlend = 1u << 1;   // slow motion cross-fades instead of repeating

struct IVariSpeed : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{440A3AF8-453E-4710-9541-09557321B06E}");
    virtual HRESULT GetFrameDuration(LONG* duration) = 0;  // the low 32 bits
    virtual HRESULT SetFrameDuration(int64_t duration) = 0;
    virtual HRESULT SetSlowMotion() = 0;
    virtual HRESULT SetFastMotion() = 0;
    virtual HRESULT IsSlowMotion(LONG* slow) = 0;
    virtual HRESULT EnableTimeScaling() = 0;
};

struct IVariSpeedSegments : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{38E76852-CB18-4364-B893-0CCE1F3FF94B}");
    // E_FAIL while the graph runs.
    virtual HRESULT ClearSegments() = 0;
    // `speed`: bits 0-15 the speed in percent (100 normal), bits 16-31 the fast-motion skip count,
    // bits 32-63 unused. A segment that starts before the previous one ends cuts it short.
    virtual HRESULT AddSegment(int64_t start, int64_t stop, int64_t speed, DWORD flags) = 0;
};

struct IStreamTimeOffset : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{E51867EE-83F3-4E75-A973-76AE4F313567}");
    virtual HRESULT SetTimeOffset(int64_t offset) = 0;
};
