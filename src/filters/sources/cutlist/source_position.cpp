#include "filters/sources/cutlist/source_position.h"

#include "common/graph/check_hresult.h"
#include "filters/sources/cutlist/cutlist_stream.h"

namespace fw::cutlist {
namespace {

constexpr DWORD kAllSeekingCaps = 0x7F;
constexpr double kUnitsPerSecond = 10000000.0;

}  // namespace

ASourcePosition::ASourcePosition(IUnknown* owner, CCritSec* lock, CutlistStream* stream)
    : CMediaPosition("ASourcePosition", owner), _stream(stream), _lock(lock) {}

HRESULT ASourcePosition::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid == IMediaSeeking::kIid)
        return GetInterface(static_cast<IMediaSeeking*>(this), object);
    if (iid == IMediaPosition::kIid)
        return GetInterface(static_cast<IMediaPosition*>(this), object);
    return CMediaPosition::NonDelegatingQueryInterface(iid, object);
}

HRESULT ASourcePosition::GetCapabilities(DWORD* capabilities) {
    *capabilities = kAllSeekingCaps;
    return S_OK;
}

HRESULT ASourcePosition::CheckCapabilities(DWORD*) {
    return S_OK;
}

HRESULT ASourcePosition::IsFormatSupported(const GUID*) {
    return S_OK;
}

HRESULT ASourcePosition::QueryPreferredFormat(GUID*) {
    return S_FALSE;
}

HRESULT ASourcePosition::GetTimeFormat(GUID* format) {
    *format = _time_format;
    return S_OK;
}

HRESULT ASourcePosition::IsUsingTimeFormat(const GUID*) {
    return S_OK;
}

HRESULT ASourcePosition::SetTimeFormat(const GUID* format) {
    _time_format = *format;
    return S_OK;
}

HRESULT ASourcePosition::GetDuration(LONGLONG* duration) {
    *duration = _stop - _start;
    return S_OK;
}

HRESULT ASourcePosition::GetStopPosition(LONGLONG* stop) {
    *stop = _stop;
    return S_OK;
}

HRESULT ASourcePosition::GetCurrentPosition(LONGLONG* current) {
    *current = _current;
    return S_OK;
}

HRESULT ASourcePosition::SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) {
    CAutoLock lock(_lock);
    LONGLONG new_current = _start;
    LONGLONG new_stop = _stop;
    switch (current_flags & AM_SEEKING_PositioningBitsMask) {
    case AM_SEEKING_AbsolutePositioning:
        new_current = *current;
        break;
    case AM_SEEKING_RelativePositioning:
        new_current = _start + *current;
        break;
    case AM_SEEKING_IncrementalPositioning:
        Trace("ASourcePosition:AM_SEEKING_IncrementalPosition requested on start time\n");
        break;
    default:
        break;
    }
    switch (stop_flags & AM_SEEKING_PositioningBitsMask) {
    case AM_SEEKING_AbsolutePositioning:
        new_stop = *stop;
        break;
    case AM_SEEKING_RelativePositioning:
        new_stop = _stop + *stop;
        break;
    case AM_SEEKING_IncrementalPositioning:
        new_stop = new_current + *stop;
        break;
    default:
        break;
    }
    return ChangePositions(new_current, new_stop);
}

HRESULT ASourcePosition::ChangePositions(LONGLONG start, LONGLONG stop) {
    // The flush releases a worker blocked in a delivery, so that it can hear the stop.
    _stream->DeliverBeginFlush();
    _stream->ClearDropping();
    _stream->Stop();
    _start = start;
    _stop = stop;
    _current = start;
    _stream->SeekTo(_current);
    _stream->DeliverEndFlush();
    _stream->AnnounceNewStart(start);
    _stream->Pause();
    return S_OK;
}

HRESULT ASourcePosition::GetPositions(LONGLONG* current, LONGLONG* stop) {
    *current = _current;
    *stop = _stop;
    return S_OK;
}

HRESULT ASourcePosition::SetRate(double rate) {
    _rate = rate;
    return S_OK;
}

HRESULT ASourcePosition::GetRate(double* rate) {
    *rate = _rate;
    return S_OK;
}

HRESULT ASourcePosition::GetPreroll(LONGLONG* preroll) {
    *preroll = 0;
    return S_OK;
}

LONGLONG ASourcePosition::ToStreamTime(LONGLONG time) const {
    const LONGLONG distance = time - _start;
    const double rate = _rate;
    if (rate == 0.0 || rate == 1.0)
        return distance;
    // In floating point: a rate between -1 and 1 has no whole part to divide by.
    return LONGLONG(double(distance) / rate);
}

HRESULT ASourcePosition::get_Duration(REFTIME* length) {
    CAutoLock lock(_lock);
    *length = double(_stop - _start) / kUnitsPerSecond;
    return S_OK;
}

HRESULT ASourcePosition::put_CurrentPosition(REFTIME time) {
    LONGLONG current = LONGLONG(time * kUnitsPerSecond);
    LONGLONG stop = _stop;
    return SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_NoPositioning);
}

HRESULT ASourcePosition::get_CurrentPosition(REFTIME* time) {
    CAutoLock lock(_lock);
    *time = double(_current) / kUnitsPerSecond;
    return S_OK;
}

HRESULT ASourcePosition::get_StopTime(REFTIME* time) {
    CAutoLock lock(_lock);
    *time = double(_stop) / kUnitsPerSecond;
    return S_OK;
}

HRESULT ASourcePosition::put_StopTime(REFTIME time) {
    LONGLONG stop = LONGLONG(time * kUnitsPerSecond);
    return SetPositions(nullptr, AM_SEEKING_NoPositioning, &stop, AM_SEEKING_AbsolutePositioning);
}

HRESULT ASourcePosition::put_Rate(double rate) {
    CAutoLock lock(_lock);
    _rate = rate;
    return S_OK;
}

HRESULT ASourcePosition::get_Rate(double* rate) {
    CAutoLock lock(_lock);
    *rate = _rate;
    return S_OK;
}

HRESULT ASourcePosition::CanSeekForward(LONG* can) {
    *can = -1;
    return S_OK;
}

HRESULT ASourcePosition::CanSeekBackward(LONG* can) {
    *can = -1;
    return S_OK;
}

}  // namespace fw::cutlist
