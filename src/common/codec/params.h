#pragma once

// The parameter interface through which callers set and read a filter's numbered settings, and the
// frame-time calculator that filters and pins embed.

#include <cstdint>

#include "platform/object/guid.h"
#include "platform/object/unknown.h"

struct IGetSetParam : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{023C5FE8-3CD8-40F3-BF30-E0AE125B0A68}");

    // S_OK when taken; each object may refuse an id or a value with an error.
    virtual HRESULT SetParam(LONG id, LONG value) = 0;
    // E_POINTER for a null result, E_INVALIDARG for an unknown id.
    virtual HRESULT GetParam(LONG id, LONG* value) = 0;
    // The 8-byte slots answer S_FALSE and touch nothing unless the object handles the id.
    virtual HRESULT SetParamDouble(LONG, double) { return S_FALSE; }
    virtual HRESULT GetParamDouble(LONG, double*) { return S_FALSE; }
    virtual HRESULT GetParamWide(LONG, int64_t*) { return S_FALSE; }
    virtual HRESULT SetParamWide(LONG, int64_t) { return S_FALSE; }
};

// Result codes of the time calculator.
inline constexpr HRESULT kTimeCalcInvalidArg = MakeHResult(0xA2008001);
inline constexpr HRESULT kTimeCalcNullPointer = MakeHResult(0xA2008005);
inline constexpr HRESULT kTimeCalcNoRate = MakeHResult(0x22008003);  // success: one frame a second used

struct IKALTimeCalc {
    virtual HRESULT SetFrameDuration(int64_t duration) = 0;  // 100 ns units
    virtual HRESULT SetRate(uint32_t unit_duration, uint32_t units_per_second) = 0;
    virtual HRESULT GetFrameDuration(int64_t* duration) = 0;
    virtual HRESULT TimeToFrame(int64_t* value) = 0;  // in: 100 ns time; out: frame number (floor)
    virtual HRESULT FrameToTime(int64_t* value) = 0;  // in: frame number; out: 100 ns time

protected:
    ~IKALTimeCalc() = default;
};

// A frame lasts unit_duration / units_per_second seconds. Embedded in its owner, which answers for
// its lifetime; it does not lock.
class IKALTimeCalcImpl : public IKALTimeCalc {
public:
    HRESULT SetFrameDuration(int64_t duration) override;
    HRESULT SetRate(uint32_t unit_duration, uint32_t units_per_second) override;
    HRESULT GetFrameDuration(int64_t* duration) override;
    HRESULT TimeToFrame(int64_t* value) override;
    HRESULT FrameToTime(int64_t* value) override;

    uint32_t UnitsPerSecond() const { return _units_per_second; }
    uint32_t UnitDuration() const { return _unit_duration; }

private:
    uint32_t _units_per_second = 1;
    uint32_t _unit_duration = 1;
};
