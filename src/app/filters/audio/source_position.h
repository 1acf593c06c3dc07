#pragma once

// The seeking of one push-source pin: a start, a stop, the next time to deliver and a rate. A change
// of position flushes the stream, stops its thread, moves the range and restarts delivery from the new
// start, so that the next sample's stream time is 0 (at rate 1). Used by the audio source and the
// still-image source.

#include "platform/graph/position.h"
#include "platform/graph/source.h"

namespace fw {

class ASourcePosition : public CSeekingPosition {
public:
    // `lock` is the owning filter's position lock; it must outlive this object.
    ASourcePosition(const char* name, CSourceStream* stream, CCritSec* lock);

    // IMediaSeeking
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

    // IMediaPosition, in seconds, is the base's over the calls above; there is no preroll to give.
    HRESULT get_PrerollTime(REFTIME* time) override;

    // Flushes downstream, stops the thread, sets start, stop and current, ends the flush and
    // restarts the thread. S_OK.
    virtual HRESULT ChangePositions(REFERENCE_TIME start, REFERENCE_TIME stop);

    void SetStop(REFERENCE_TIME stop);
    // (time - start), divided by the rate when it is neither 0 nor 1.
    REFERENCE_TIME ToStreamTime(REFERENCE_TIME time) const;
    REFERENCE_TIME Start() const;
    REFERENCE_TIME Stop() const;
    REFERENCE_TIME Current() const;
    // The streaming thread moves the next time on as it delivers.
    void SetCurrent(REFERENCE_TIME current);

private:
    CSourceStream* _stream;
    REFERENCE_TIME _start = 0;
    REFERENCE_TIME _stop = 0;
    REFERENCE_TIME _current = 0;
    GUID _time_format{};
    double _rate = 1.0;
    CCritSec* _lock;
};

}  // namespace fw
