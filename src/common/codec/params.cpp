/*
 * Converts between 100 ns times and frame numbers using a frame length kept as the fraction
 * _unit_duration / _units_per_second. The two setters fill that pair and the conversions read it;
 * GetFrameDuration is FrameToTime applied to frame 1.
 */
#include "common/codec/params.h"

namespace {
constexpr int64_t kUnitsPerSecond100ns = 10'000'000;
}

// 400,000 (40 ms) over 10,000,000 loses five zeros on each side and is stored as 4 / 100; smaller
// terms keep the later multiplications small.
HRESULT IKALTimeCalcImpl::SetFrameDuration(int64_t duration) {
    if (duration == 0) return kTimeCalcInvalidArg;
    uint32_t units = kUnitsPerSecond100ns;
    while (duration % 10 == 0 && units % 10 == 0) {
        duration /= 10;
        units /= 10;
    }
    _units_per_second = units;
    _unit_duration = static_cast<uint32_t>(duration);
    return S_OK;
}

HRESULT IKALTimeCalcImpl::SetRate(uint32_t unit_duration, uint32_t units_per_second) {
    _unit_duration = unit_duration;
    _units_per_second = units_per_second;
    return S_OK;
}

HRESULT IKALTimeCalcImpl::GetFrameDuration(int64_t* duration) {
    if (duration == nullptr) return kTimeCalcNullPointer;
    *duration = 1;
    return FrameToTime(duration);
}

HRESULT IKALTimeCalcImpl::TimeToFrame(int64_t* value) {
    if (value == nullptr) return kTimeCalcNullPointer;
    int64_t t = *value;
    HRESULT hr = kTimeCalcNoRate;
    if (_unit_duration != 0 && _unit_duration != _units_per_second) {
        t = t * static_cast<int64_t>(_units_per_second) / static_cast<int64_t>(_unit_duration);
        hr = S_OK;
    }
    // Division truncates toward zero, so negative times are lowered first: -1 becomes -10,000,000
    // and gives frame -1, not 0.
    if (t < 0) t -= kUnitsPerSecond100ns - 1;
    *value = t / kUnitsPerSecond100ns;
    return hr;
}

HRESULT IKALTimeCalcImpl::FrameToTime(int64_t* value) {
    if (value == nullptr) return kTimeCalcNullPointer;
    int64_t t = *value * kUnitsPerSecond100ns;
    if (_units_per_second == 0 || _units_per_second == _unit_duration) {
        *value = t;
        return kTimeCalcNoRate;
    }
    *value = t * static_cast<int64_t>(_unit_duration) / static_cast<int64_t>(_units_per_second);
    return S_OK;
}
