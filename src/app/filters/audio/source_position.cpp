#include "app/filters/audio/source_position.h"

#include "common/graph/check_hresult.h"
#include "platform/object/trace.h"

namespace fw {
namespace {

constexpr DWORD kCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
                                AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration |
                                AM_SEEKING_CanPlayBackwards;

}  // namespace

ASourcePosition::ASourcePosition(const char* name, CSourceStream* stream, CCritSec* lock)
    : CSeekingPosition(name, nullptr), _stream(stream), _lock(lock) {}

HRESULT ASourcePosition::GetCapabilities(DWORD* capabilities) {
    if (capabilities == nullptr)
        return E_POINTER;
    *capabilities = kCapabilities;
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
    if (format == nullptr)
        return E_POINTER;
    CAutoLock lock(_lock);
    *format = _time_format;
    return S_OK;
}

HRESULT ASourcePosition::IsUsingTimeFormat(const GUID*) {
    return S_OK;
}

HRESULT ASourcePosition::SetTimeFormat(const GUID* format) {
    if (format == nullptr)
        return E_POINTER;
    CAutoLock lock(_lock);
    _time_format = *format;
    return S_OK;
}

HRESULT ASourcePosition::GetDuration(LONGLONG* duration) {
    if (duration == nullptr)
        return E_POINTER;
    CAutoLock lock(_lock);
    *duration = _stop - _start;
    return S_OK;
}

HRESULT ASourcePosition::GetStopPosition(LONGLONG* stop) {
    if (stop == nullptr)
        return E_POINTER;
    CAutoLock lock(_lock);
    *stop = _stop;
    return S_OK;
}

HRESULT ASourcePosition::GetCurrentPosition(LONGLONG* current) {
    if (current == nullptr)
        return E_POINTER;
    CAutoLock lock(_lock);
    *current = _current;
    return S_OK;
}

HRESULT ASourcePosition::ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) {
    return E_NOTIMPL;
}

HRESULT ASourcePosition::SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) {
    REFERENCE_TIME start, end;
    {
        CAutoLock lock(_lock);
        start = _start;
        switch (current_flags & AM_SEEKING_PositioningBitsMask) {
        case AM_SEEKING_AbsolutePositioning:
            if (current != nullptr)
                start = *current;
            break;
        case AM_SEEKING_RelativePositioning:
            if (current != nullptr)
                start += *current;
            break;
        case AM_SEEKING_IncrementalPositioning:
            TracePrintf("ASourcePosition:AM_SEEKING_IncrementalPosition requested on start time\n");
            break;
        default:
            break;
        }
        end = _stop;
        switch (stop_flags & AM_SEEKING_PositioningBitsMask) {
        case AM_SEEKING_AbsolutePositioning:
            if (stop != nullptr)
                end = *stop;
            break;
        case AM_SEEKING_RelativePositioning:
            if (stop != nullptr)
                end += *stop;
            break;
        case AM_SEEKING_IncrementalPositioning:
            if (stop != nullptr)
                end = start + *stop;
            break;
        default:
            break;
        }
    }
    // Not under the lock: the streaming thread takes it while it delivers, and the stop below waits
    // for that thread.
    return ChangePositions(start, end);
}

HRESULT ASourcePosition::GetPositions(LONGLONG* current, LONGLONG* stop) {
    CAutoLock lock(_lock);
    if (current != nullptr)
        *current = _current;
    if (stop != nullptr)
        *stop = _stop;
    return S_OK;
}

HRESULT ASourcePosition::GetAvailable(LONGLONG*, LONGLONG*) {
    return E_NOTIMPL;
}

HRESULT ASourcePosition::SetRate(double rate) {
    CAutoLock lock(_lock);
    _rate = rate;
    return S_OK;
}

HRESULT ASourcePosition::GetRate(double* rate) {
    if (rate == nullptr)
        return E_POINTER;
    CAutoLock lock(_lock);
    *rate = _rate;
    return S_OK;
}

HRESULT ASourcePosition::GetPreroll(LONGLONG* preroll) {
    if (preroll == nullptr)
        return E_POINTER;
    *preroll = 0;
    return S_OK;
}

HRESULT ASourcePosition::get_PrerollTime(REFTIME*) {
    return E_NOTIMPL;
}

HRESULT ASourcePosition::ChangePositions(REFERENCE_TIME start, REFERENCE_TIME stop) {
    const bool connected = _stream != nullptr && _stream->IsConnected();
    if (connected)
        CheckHResult(_stream->DeliverBeginFlush(), "ASourcePosition::DeliverBeginFlush");
    if (_stream != nullptr && _stream->ThreadExists())
        _stream->Stop();
    {
        CAutoLock lock(_lock);
        _start = start;
        _stop = stop;
        _current = start;
    }
    if (connected)
        CheckHResult(_stream->DeliverEndFlush(), "ASourcePosition::DeliverEndFlush");
    else if (_stream != nullptr)
        _stream->DeliverEndFlush();
    if (_stream != nullptr && _stream->ThreadExists())
        _stream->Pause();
    return S_OK;
}

void ASourcePosition::SetStop(REFERENCE_TIME stop) {
    CAutoLock lock(_lock);
    _stop = stop;
}

REFERENCE_TIME ASourcePosition::ToStreamTime(REFERENCE_TIME time) const {
    CAutoLock lock(_lock);
    const REFERENCE_TIME since = time - _start;
    // The whole rate divides: a rate between 0 and 1 must slow the times, not divide by its whole part.
    if (_rate != 0.0 && _rate != 1.0)
        return REFERENCE_TIME(double(since) / _rate);
    return since;
}

REFERENCE_TIME ASourcePosition::Start() const {
    CAutoLock lock(_lock);
    return _start;
}

REFERENCE_TIME ASourcePosition::Stop() const {
    CAutoLock lock(_lock);
    return _stop;
}

REFERENCE_TIME ASourcePosition::Current() const {
    CAutoLock lock(_lock);
    return _current;
}

void ASourcePosition::SetCurrent(REFERENCE_TIME current) {
    CAutoLock lock(_lock);
    _current = current;
}

}  // namespace fw
