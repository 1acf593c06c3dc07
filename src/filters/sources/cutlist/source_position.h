#pragma once

// The seeking object of one cut-list stream, handed out by its pin for IMediaSeeking and
// IMediaPosition. It holds the stream's play range on the output timeline (start, stop) and the
// position the worker fetches from next, turns a seek into flush, stop, reposition and restart, and
// maps timeline times to the stream times written on the samples. Values are 100-ns units whatever
// time format a caller sets. Its count goes to the filter, so it lives as long as its stream.

#include <atomic>

#include "platform/graph/position.h"

namespace fw::cutlist {

class CutlistStream;

class ASourcePosition : public IMediaSeeking, public CMediaPosition {
public:
    // `lock` is the filter lock, held by SetPositions and the IMediaPosition getters.
    ASourcePosition(IUnknown* owner, CCritSec* lock, CutlistStream* stream);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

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
    HRESULT ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override { return E_NOTIMPL; }
    // A new current position always counts from the start position, so a call that positions only
    // the stop also moves the current position back to the start.
    HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override;
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT GetAvailable(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    HRESULT SetRate(double rate) override;
    HRESULT GetRate(double* rate) override;
    HRESULT GetPreroll(LONGLONG* preroll) override;

    HRESULT get_Duration(REFTIME* length) override;
    HRESULT put_CurrentPosition(REFTIME time) override;
    HRESULT get_CurrentPosition(REFTIME* time) override;
    HRESULT get_StopTime(REFTIME* time) override;
    HRESULT put_StopTime(REFTIME time) override;
    HRESULT get_PrerollTime(REFTIME*) override { return E_NOTIMPL; }
    HRESULT put_PrerollTime(REFTIME) override { return E_NOTIMPL; }
    HRESULT put_Rate(double rate) override;
    HRESULT get_Rate(double* rate) override;
    HRESULT CanSeekForward(LONG* can) override;
    HRESULT CanSeekBackward(LONG* can) override;

    // Flushes downstream, stops the worker, repositions the readers and restarts the worker.
    virtual HRESULT ChangePositions(LONGLONG start, LONGLONG stop);

    // A timeline time as a stream time: its distance from the start, divided by the rate unless the
    // rate is 0 or 1.
    LONGLONG ToStreamTime(LONGLONG time) const;
    void SetStopFromStart(LONGLONG length) { _stop = _start.load() + length; }

    LONGLONG Start() const { return _start; }
    LONGLONG Stop() const { return _stop; }
    LONGLONG Current() const { return _current; }
    // The worker's step forward after each sample.
    void SetCurrent(LONGLONG time) { _current = time; }
    double Rate() const { return _rate; }

private:
    CutlistStream* _stream;  // not counted: it owns this object
    std::atomic<LONGLONG> _start{0};
    std::atomic<LONGLONG> _stop{0};  // 0: not set yet
    std::atomic<LONGLONG> _current{0};
    GUID _time_format = GUID_NULL;
    std::atomic<double> _rate{1.0};
    CCritSec* _lock;
};

}  // namespace fw::cutlist
