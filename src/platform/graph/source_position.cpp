/*
 * Holds a source's start, stop and current position and its rate, and offers them through both the
 * 100 ns interface and the one in seconds. Seeks from either side meet in SetPositions, which
 * works out the new range and hands it to ChangePositions without storing it; MoveTo is what
 * writes a whole range. Guard applies the locking choice made at construction: some methods take
 * the lock regardless, the others only if LocksEveryCall says so.
 */
#include "platform/graph/source_position.h"

namespace {

constexpr DWORD kCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
                                AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration |
                                AM_SEEKING_CanPlayBackwards;
constexpr double kUnitsPerSecond = 10000000.0;

REFTIME ToSeconds(REFERENCE_TIME time) {
    return double(time) / kUnitsPerSecond;
}
REFERENCE_TIME FromSeconds(REFTIME seconds) {
    // The conversion cuts off toward zero: 1.5 seconds gives 15,000,000, and fractions below 100
    // ns are lost.
    return REFERENCE_TIME(seconds * kUnitsPerSecond);
}

}  // namespace

// Remembers the lock only if it is to be taken, so the destructor releases just what was locked.
// With no lock, or take false, the guard does nothing.
SourcePosition::Guard::Guard(const SourcePosition* position, bool take) : _lock(take ? position->_lock : nullptr) {
    if (_lock)
        _lock->Lock();
}

SourcePosition::Guard::~Guard() {
    if (_lock)
        _lock->Unlock();
}

SourcePosition::SourcePosition(const char* name, IUnknown* outer, CCritSec* lock, Locking locking)
    : CSeekingPosition(name, outer), _lock(lock), _locking(locking) {}

HRESULT SourcePosition::GetCapabilities(DWORD* capabilities) {
    if (!capabilities)
        return E_POINTER;
    *capabilities = kCapabilities;
    return S_OK;
}

HRESULT SourcePosition::CheckCapabilities(DWORD*) {
    return S_OK;
}

HRESULT SourcePosition::IsFormatSupported(const GUID*) {
    return S_OK;
}

HRESULT SourcePosition::QueryPreferredFormat(GUID*) {
    // S_FALSE states no preference, and the caller's GUID is left untouched.
    return S_FALSE;
}

HRESULT SourcePosition::GetTimeFormat(GUID* format) {
    if (!format)
        return E_POINTER;
    Guard guard(this, LocksEveryCall());
    *format = _time_format;
    return S_OK;
}

HRESULT SourcePosition::IsUsingTimeFormat(const GUID*) {
    return S_OK;
}

HRESULT SourcePosition::SetTimeFormat(const GUID* format) {
    if (!format)
        return E_POINTER;
    Guard guard(this, LocksEveryCall());
    _time_format = *format;
    return S_OK;
}

HRESULT SourcePosition::GetDuration(LONGLONG* duration) {
    if (!duration)
        return E_POINTER;
    Guard guard(this, LocksEveryCall());
    *duration = _stop - _start;
    return S_OK;
}

HRESULT SourcePosition::GetStopPosition(LONGLONG* stop) {
    if (!stop)
        return E_POINTER;
    *stop = Stop();
    return S_OK;
}

HRESULT SourcePosition::GetCurrentPosition(LONGLONG* current) {
    if (!current)
        return E_POINTER;
    *current = Current();
    return S_OK;
}

HRESULT SourcePosition::ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) {
    return E_NOTIMPL;
}

HRESULT SourcePosition::SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) {
    REFERENCE_TIME start = 0, end = 0;
    {
        // Locked in both modes, so that start and stop are worked out from one consistent range.
        Guard guard(this, true);
        // From the start, not from the present current position.
        start = NewSeekStart(current_flags, current, _start);
        // Has to follow the line above, because the stop is worked out with the new start as an
        // input.
        end = NewSeekStop(stop_flags, stop, _stop, start);
        // Without per-call locking, ChangePositions runs while the guard still holds the lock. In
        // the other mode the guard is gone by the time the call below is made, so an override
        // there must do its own locking.
        if (!LocksEveryCall())
            return ChangePositions(start, end);
    }
    return ChangePositions(start, end);
}

HRESULT SourcePosition::GetPositions(LONGLONG* current, LONGLONG* stop) {
    Guard guard(this, LocksEveryCall());
    // Either pointer may be null, for a caller that wants one of the two values.
    if (current)
        *current = _current;
    if (stop)
        *stop = _stop;
    return S_OK;
}

HRESULT SourcePosition::GetAvailable(LONGLONG*, LONGLONG*) {
    return E_NOTIMPL;
}

HRESULT SourcePosition::SetRate(double rate) {
    Guard guard(this, LocksEveryCall());
    // Only stored: unlike a seek, a new rate does not call ChangePositions, and ToStreamTime uses
    // it from its next call.
    _rate = rate;
    return S_OK;
}

HRESULT SourcePosition::GetRate(double* rate) {
    if (!rate)
        return E_POINTER;
    Guard guard(this, LocksEveryCall());
    *rate = _rate;
    return S_OK;
}

HRESULT SourcePosition::GetPreroll(LONGLONG* preroll) {
    if (!preroll)
        return E_POINTER;
    *preroll = 0;
    return S_OK;
}

HRESULT SourcePosition::get_Duration(REFTIME* length) {
    if (!length)
        return E_POINTER;
    Guard guard(this, true);
    *length = ToSeconds(_stop - _start);
    return S_OK;
}

HRESULT SourcePosition::put_CurrentPosition(REFTIME time) {
    LONGLONG current = FromSeconds(time);
    // The null stop goes with NoPositioning, which asks for the stop to stay as it is.
    return SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

HRESULT SourcePosition::get_CurrentPosition(REFTIME* time) {
    if (!time)
        return E_POINTER;
    Guard guard(this, true);
    *time = ToSeconds(_current);
    return S_OK;
}

HRESULT SourcePosition::get_StopTime(REFTIME* time) {
    if (!time)
        return E_POINTER;
    Guard guard(this, true);
    *time = ToSeconds(_stop);
    return S_OK;
}

HRESULT SourcePosition::put_StopTime(REFTIME time) {
    LONGLONG stop = FromSeconds(time);
    // The mirror case: the null start with NoPositioning keeps _start.
    return SetPositions(nullptr, AM_SEEKING_NoPositioning, &stop, AM_SEEKING_AbsolutePositioning);
}

HRESULT SourcePosition::get_PrerollTime(REFTIME*) {
    return E_NOTIMPL;
}

HRESULT SourcePosition::put_PrerollTime(REFTIME) {
    return E_NOTIMPL;
}

HRESULT SourcePosition::put_Rate(double rate) {
    // Differs from SetRate in taking the lock whatever the locking mode.
    Guard guard(this, true);
    _rate = rate;
    return S_OK;
}

HRESULT SourcePosition::get_Rate(double* rate) {
    if (!rate)
        return E_POINTER;
    Guard guard(this, true);
    *rate = _rate;
    return S_OK;
}

REFERENCE_TIME SourcePosition::ToStreamTime(REFERENCE_TIME time) const {
    Guard guard(this, LocksEveryCall());
    const REFERENCE_TIME since = time - _start;
    const double rate = _rate;
    // A rate of 0 is treated as normal speed, which avoids a division by zero, and at rate 1 the
    // time stays an integer without a detour through double.
    if (rate == 0.0 || rate == 1.0)
        return since;
    // At rate 2 with a start of 10,000,000, the time 30,000,000 lies 20,000,000 into the range and
    // maps to 10,000,000, as it is reached in half the time.
    return REFERENCE_TIME(double(since) / rate);
}

REFERENCE_TIME SourcePosition::Start() const {
    Guard guard(this, LocksEveryCall());
    return _start;
}

REFERENCE_TIME SourcePosition::Stop() const {
    Guard guard(this, LocksEveryCall());
    return _stop;
}

REFERENCE_TIME SourcePosition::Current() const {
    Guard guard(this, LocksEveryCall());
    return _current;
}

void SourcePosition::SetCurrent(REFERENCE_TIME current) {
    Guard guard(this, LocksEveryCall());
    _current = current;
}

// The three values change under one lock, so a locked reader never sees a new start with an old
// stop. The current position goes back to the new start.
void SourcePosition::MoveTo(REFERENCE_TIME start, REFERENCE_TIME stop) {
    Guard guard(this, true);
    _start = start;
    _stop = stop;
    _current = start;
}

// Moves the stop alone; start and current position stay, and ChangePositions is not called.
void SourcePosition::SetStopTime(REFERENCE_TIME stop) {
    Guard guard(this, LocksEveryCall());
    _stop = stop;
}
