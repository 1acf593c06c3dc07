#pragma once

// The seeking of one push-source pin over a play range: a start, a stop, the next time to deliver and
// a rate, with IMediaPosition in seconds over them. Any time format may be set and is reported back,
// but the values stay in 100 ns units. A seek works out the new range and hands it to
// ChangePositions, which the source gives: a seek always counts from the start, so a call that
// positions only the stop also moves the current position back to the start.

#include <atomic>

#include "platform/graph/position.h"

class SourcePosition : public CSeekingPosition {
public:
    // Which calls take the source's lock.
    enum class Locking {
        // Every call. A seek works its new range out under the lock and changes positions outside it,
        // since the change stops the streaming thread, which takes the lock as it delivers.
        kEveryCall,
        // A seek (the change included) and the IMediaPosition getters and rate; the IMediaSeeking
        // getters read without it, so that a streaming thread can ask while a seek waits for it.
        kSeekAndSeconds,
    };

    // `lock` must outlive this object.
    SourcePosition(const char* name, IUnknown* outer, CCritSec* lock, Locking locking);

    HRESULT GetCapabilities(DWORD* capabilities) override;
    HRESULT CheckCapabilities(DWORD* capabilities) override;
    HRESULT IsFormatSupported(const GUID* format) override;
    HRESULT QueryPreferredFormat(GUID* format) override;
    HRESULT GetTimeFormat(GUID* format) override;
    HRESULT IsUsingTimeFormat(const GUID* format) override;
    HRESULT SetTimeFormat(const GUID* format) override;
    HRESULT GetDuration(LONGLONG* duration) override;
    HRESULT GetStopPosition(LONGLONG* stop) override;
    HRESULT GetCurrentPosition(LONGLONG* current) override;
    HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* target_format, LONGLONG source,
                              const GUID* source_format) override;
    HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override;
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    HRESULT SetRate(double rate) override;
    HRESULT GetRate(double* rate) override;
    HRESULT GetPreroll(LONGLONG* preroll) override;

    // Seconds are truncated toward zero on the way in.
    HRESULT get_Duration(REFTIME* length) override;
    HRESULT put_CurrentPosition(REFTIME time) override;
    HRESULT get_CurrentPosition(REFTIME* time) override;
    HRESULT get_StopTime(REFTIME* time) override;
    HRESULT put_StopTime(REFTIME time) override;
    HRESULT get_PrerollTime(REFTIME* time) override;
    HRESULT put_PrerollTime(REFTIME time) override;
    HRESULT put_Rate(double rate) override;
    HRESULT get_Rate(double* rate) override;

    // Moves the range: the source flushes and restarts its stream around MoveTo.
    virtual HRESULT ChangePositions(REFERENCE_TIME start, REFERENCE_TIME stop) = 0;

    // A timeline time as a stream time: its distance from the start, divided by the rate unless the
    // rate is 0 or 1. In floating point: a rate between -1 and 1 has no whole part to divide by.
    REFERENCE_TIME ToStreamTime(REFERENCE_TIME time) const;
    REFERENCE_TIME Start() const;
    REFERENCE_TIME Stop() const;
    REFERENCE_TIME Current() const;
    // The streaming thread moves the next time on as it delivers.
    void SetCurrent(REFERENCE_TIME current);
    double Rate() const { return _rate; }

protected:
    // Start and stop, and current back to the start.
    void MoveTo(REFERENCE_TIME start, REFERENCE_TIME stop);
    void SetStopTime(REFERENCE_TIME stop);
    CCritSec* PositionLock() const { return _lock; }
    // Held for the whole of a call by the rule of `_locking`, or for none of it.
    class Guard {
    public:
        Guard(const SourcePosition* position, bool take);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        CCritSec* _lock;
    };
    bool LocksEveryCall() const { return _locking == Locking::kEveryCall; }

private:
    std::atomic<REFERENCE_TIME> _start{0};
    std::atomic<REFERENCE_TIME> _stop{0};  // 0: not set yet
    std::atomic<REFERENCE_TIME> _current{0};
    GUID _time_format{};
    std::atomic<double> _rate{1.0};
    CCritSec* _lock;
    const Locking _locking;
};
