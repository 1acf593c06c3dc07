/*
 * Turns seek requests into positions and carries them along the filter graph. Calls in seconds are
 * converted to reference time and run through the object's own IMediaSeeking. The pass-through
 * looks up the connected upstream pin for each call and forwards to it, while the renderer's
 * variant also records the seek start, the rate and the last sample's times so that it can answer
 * the position itself. At the source end, a seek is stored under the owner's lock and then
 * reported to the derived class through the Change hooks.
 */
#include "platform/graph/position.h"

#include <cmath>

#include "platform/object/trace.h"

LONGLONG NewSeekStart(DWORD flags, const LONGLONG* value, LONGLONG present) {
    switch (flags & AM_SEEKING_PositioningBitsMask) {
    case AM_SEEKING_AbsolutePositioning:
        return value ? *value : present;
    case AM_SEEKING_RelativePositioning:
        return value ? present + *value : present;
    case AM_SEEKING_IncrementalPositioning:
        fw::TracePrintf("ASourcePosition:AM_SEEKING_IncrementalPosition requested on start time\n");
        return present;
    default:
        return present;
    }
}

// An incremental stop needs the start already worked out, so NewSeekStart comes first. With
// present 500, new_start 200 and *value 100, absolute gives 100, relative 600 and incremental 300.
LONGLONG NewSeekStop(DWORD flags, const LONGLONG* value, LONGLONG present, LONGLONG new_start) {
    if (!value)
        return present;
    switch (flags & AM_SEEKING_PositioningBitsMask) {
    case AM_SEEKING_AbsolutePositioning:
        return *value;
    case AM_SEEKING_RelativePositioning:
        return present + *value;
    case AM_SEEKING_IncrementalPositioning:
        return new_start + *value;
    default:
        return present;
    }
}

// CMediaPosition ---------------------------------------------------------------------------------

CMediaPosition::CMediaPosition(const char* name, IUnknown* outer) : CUnknown(name, outer) {}

HRESULT CMediaPosition::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IMediaPosition::kIid)
        return GetInterface(static_cast<IMediaPosition*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// CSeekingPosition -------------------------------------------------------------------------------

namespace {
// Reference time counts units of 100 nanoseconds, so 1.5 seconds becomes 15,000,000. Rounding to
// the nearest unit keeps a small floating-point error from costing a whole unit.
REFERENCE_TIME FromSeconds(REFTIME seconds) {
    return REFERENCE_TIME(std::llround(seconds * double(UNITS)));
}
REFTIME ToSeconds(REFERENCE_TIME time) {
    return double(time) / double(UNITS);
}
}  // namespace

CSeekingPosition::CSeekingPosition(const char* name, IUnknown* outer) : CMediaPosition(name, outer) {}

HRESULT CSeekingPosition::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IMediaSeeking::kIid)
        return GetInterface(static_cast<IMediaSeeking*>(this), object);
    return CMediaPosition::NonDelegatingQueryInterface(iid, object);
}

// The seconds getters share this pattern: the value goes into a local first, and the caller's
// variable is written only when the seeking call succeeded.
HRESULT CSeekingPosition::get_Duration(REFTIME* length) {
    if (!length)
        return E_POINTER;
    LONGLONG duration = 0;
    const HRESULT hr = GetDuration(&duration);
    if (SUCCEEDED(hr))
        *length = ToSeconds(duration);
    return hr;
}

// Moves the start alone: the stop is passed as null with no positioning, so it stays where it is.
// put_StopTime does the reverse.
HRESULT CSeekingPosition::put_CurrentPosition(REFTIME time) {
    LONGLONG position = FromSeconds(time);
    return SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

HRESULT CSeekingPosition::get_CurrentPosition(REFTIME* time) {
    if (!time)
        return E_POINTER;
    LONGLONG position = 0;
    const HRESULT hr = GetCurrentPosition(&position);
    if (SUCCEEDED(hr))
        *time = ToSeconds(position);
    return hr;
}

HRESULT CSeekingPosition::get_StopTime(REFTIME* time) {
    if (!time)
        return E_POINTER;
    LONGLONG stop = 0;
    const HRESULT hr = GetStopPosition(&stop);
    if (SUCCEEDED(hr))
        *time = ToSeconds(stop);
    return hr;
}

HRESULT CSeekingPosition::put_StopTime(REFTIME time) {
    LONGLONG stop = FromSeconds(time);
    return SetPositions(nullptr, AM_SEEKING_NoPositioning, &stop, AM_SEEKING_AbsolutePositioning);
}

HRESULT CSeekingPosition::get_PrerollTime(REFTIME* time) {
    if (!time)
        return E_POINTER;
    LONGLONG preroll = 0;
    const HRESULT hr = GetPreroll(&preroll);
    if (SUCCEEDED(hr))
        *time = ToSeconds(preroll);
    return hr;
}

HRESULT CSeekingPosition::put_PrerollTime(REFTIME) {
    return E_NOTIMPL;
}
HRESULT CSeekingPosition::put_Rate(double rate) {
    return SetRate(rate);
}
HRESULT CSeekingPosition::get_Rate(double* rate) {
    return GetRate(rate);
}

// Only S_OK, meaning that the asked capability is fully there, counts as yes. S_FALSE and
// failures, such as an unconnected pass-through, are reported as OAFALSE while the call itself
// still succeeds.
HRESULT CSeekingPosition::CanSeekForward(LONG* can) {
    if (!can)
        return E_POINTER;
    DWORD caps = AM_SEEKING_CanSeekForwards;
    *can = CheckCapabilities(&caps) == S_OK ? OATRUE : OAFALSE;
    return S_OK;
}

HRESULT CSeekingPosition::CanSeekBackward(LONG* can) {
    if (!can)
        return E_POINTER;
    DWORD caps = AM_SEEKING_CanSeekBackwards;
    *can = CheckCapabilities(&caps) == S_OK ? OATRUE : OAFALSE;
    return S_OK;
}

// CPosPassThru -----------------------------------------------------------------------------------


CPosPassThru::CPosPassThru(const char* name, IUnknown* outer, HRESULT*, IPin* input_pin)
    : CSeekingPosition(name, outer), m_pPin(input_pin) {}

// On success the caller owns a reference to the interface. The peer is looked up anew each time
// and not cached, so a reconnected pin is followed at once. VFW_E_NOT_CONNECTED means no peer;
// E_NOTIMPL means no input pin is set or the peer does not offer seeking.
HRESULT CPosPassThru::GetPeerSeeking(IMediaSeeking** seeking) {
    *seeking = nullptr;
    if (!m_pPin)
        return E_NOTIMPL;
    ComPtr<IPin> peer;
    if (FAILED(m_pPin->ConnectedTo(&peer)) || !peer)
        return VFW_E_NOT_CONNECTED;
    if (FAILED(peer->QueryInterface(IMediaSeeking::kIid, reinterpret_cast<void**>(seeking))))
        return E_NOTIMPL;
    return S_OK;
}

// Expands to the whole rest of a method: it declares locals and returns on both paths, so nothing
// placed after it would run. The ComPtr holds the upstream reference until the forwarded call has
// returned.
#define FW_PASS_SEEKING(call)                         \
    ComPtr<IMediaSeeking> seeking;                    \
    const HRESULT peer_hr = GetPeerSeeking(&seeking); \
    if (FAILED(peer_hr))                              \
        return peer_hr;                               \
    return seeking->call;

HRESULT CPosPassThru::GetCapabilities(DWORD* capabilities){FW_PASS_SEEKING(
    GetCapabilities(capabilities))} HRESULT CPosPassThru::CheckCapabilities(DWORD* capabilities){
    FW_PASS_SEEKING(CheckCapabilities(capabilities))} HRESULT
    CPosPassThru::IsFormatSupported(const GUID* format){
        FW_PASS_SEEKING(IsFormatSupported(format))} HRESULT CPosPassThru::QueryPreferredFormat(GUID* format){
        FW_PASS_SEEKING(QueryPreferredFormat(format))} HRESULT CPosPassThru::GetTimeFormat(GUID* format){
        FW_PASS_SEEKING(GetTimeFormat(format))} HRESULT CPosPassThru::IsUsingTimeFormat(const GUID* format){
        FW_PASS_SEEKING(IsUsingTimeFormat(format))} HRESULT CPosPassThru::SetTimeFormat(const GUID* format){
        FW_PASS_SEEKING(SetTimeFormat(format))} HRESULT CPosPassThru::GetDuration(LONGLONG* duration){
        FW_PASS_SEEKING(GetDuration(duration))} HRESULT CPosPassThru::GetStopPosition(LONGLONG* stop){
        FW_PASS_SEEKING(GetStopPosition(stop))} HRESULT
    CPosPassThru::ConvertTimeFormat(LONGLONG* target, const GUID* target_format, LONGLONG source,
                                    const GUID* source_format){
        FW_PASS_SEEKING(ConvertTimeFormat(target, target_format, source, source_format))} HRESULT
    CPosPassThru::SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags){
        FW_PASS_SEEKING(SetPositions(current, current_flags, stop, stop_flags))} HRESULT
    CPosPassThru::GetAvailable(LONGLONG* earliest, LONGLONG* latest){
        FW_PASS_SEEKING(GetAvailable(earliest, latest))} HRESULT CPosPassThru::SetRate(double rate) {
    // Checked before the peer is looked up, so a zero rate gives E_INVALIDARG even when the pin is
    // not connected.
    if (rate == 0.0)
        return E_INVALIDARG;
    FW_PASS_SEEKING(SetRate(rate))
}
HRESULT CPosPassThru::GetRate(double* rate){FW_PASS_SEEKING(GetRate(rate))} HRESULT
    CPosPassThru::GetPreroll(LONGLONG* preroll){FW_PASS_SEEKING(GetPreroll(preroll))}

HRESULT CPosPassThru::GetCurrentPosition(LONGLONG* current) {
    if (!current)
        return E_POINTER;
    // A renderer knows where it is better than the source does.
    LONGLONG start = 0, end = 0;
    // GetMediaTime is virtual. The version in this class fails, so a plain pass-through goes on to
    // ask upstream; the renderer's override answers S_OK once it has a position. S_FALSE also
    // leads upstream, which is why the test is for S_OK and not for SUCCEEDED.
    if (GetMediaTime(&start, &end) == S_OK) {
        GUID format{};
        ComPtr<IMediaSeeking> seeking;
        // The recorded time is media time, but callers expect the format upstream is set to, so it
        // is converted there when that differs. If upstream cannot be reached or does not tell its
        // format, the media time is returned as it is.
        if (SUCCEEDED(GetPeerSeeking(&seeking)) && seeking->GetTimeFormat(&format) == S_OK &&
            format != TIME_FORMAT_MEDIA_TIME)
            return seeking->ConvertTimeFormat(current, &format, start, &TIME_FORMAT_MEDIA_TIME);
        *current = start;
        return S_OK;
    }
    FW_PASS_SEEKING(GetCurrentPosition(current))
}

HRESULT CPosPassThru::GetPositions(LONGLONG* current, LONGLONG* stop) {
    ComPtr<IMediaSeeking> seeking;
    const HRESULT peer_hr = GetPeerSeeking(&seeking);
    if (FAILED(peer_hr))
        return peer_hr;
    HRESULT hr = seeking->GetPositions(current, stop);
    // Upstream fills in both values, then the current one is replaced by this object's own view,
    // so that GetPositions and GetCurrentPosition agree. The result returned is still that of the
    // upstream call.
    if (SUCCEEDED(hr) && current)
        GetCurrentPosition(current);
    return hr;
}

#undef FW_PASS_SEEKING

// CRendererPosPassThru ---------------------------------------------------------------------------

CRendererPosPassThru::CRendererPosPassThru(const char* name, IUnknown* outer, HRESULT* hr, IPin* input_pin)
    : CPosPassThru(name, outer, hr, input_pin) {}

HRESULT CRendererPosPassThru::SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop,
                                           DWORD stop_flags) {
    // The seek start is known before the seek goes upstream: the first samples of the new segment can
    // reach the renderer while the upstream seek has not returned yet, and they count from it.
    const DWORD start_bits = current_flags & AM_SEEKING_PositioningBitsMask;
    // Only absolute and relative positioning move the start. A seek that changes just the stop
    // leaves m_SeekStart and m_bSought alone.
    const bool moves_start =
        current && (start_bits == AM_SEEKING_AbsolutePositioning || start_bits == AM_SEEKING_RelativePositioning);
    LONGLONG before = 0;
    if (moves_start) {
        CAutoLock lock(&m_PositionLock);
        before = m_SeekStart;
        // A relative seek counts from the last seek start, not from the sample now playing: with
        // m_SeekStart at 300 and *current at 50 the new start is 350. The value is read here
        // because a seek with AM_SEEKING_ReturnTime may overwrite *current upstream.
        m_SeekStart = start_bits == AM_SEEKING_AbsolutePositioning ? *current : before + *current;
    }
    // Called without m_PositionLock, so that other threads can register samples or reset the media
    // time while the upstream seek is still running.
    const HRESULT hr = CPosPassThru::SetPositions(current, current_flags, stop, stop_flags);
    // m_bSought is set only after upstream has returned, because a ResetMediaTime during the seek
    // clears it. If the seek failed, the old start is put back, since samples still count from
    // there.
    if (moves_start) {
        CAutoLock lock(&m_PositionLock);
        if (FAILED(hr))
            m_SeekStart = before;
        else
            m_bSought = TRUE;
    }
    return hr;
}

// The rate is stored before it goes upstream for the same reason as the seek start: samples at the
// new rate may arrive before the call returns. A failure restores the previous rate.
HRESULT CRendererPosPassThru::SetRate(double rate) {
    if (rate == 0.0)
        return E_INVALIDARG;
    double before = 1.0;
    {
        CAutoLock lock(&m_PositionLock);
        before = m_Rate;
        m_Rate = rate;
    }
    const HRESULT hr = CPosPassThru::SetRate(rate);
    if (FAILED(hr)) {
        CAutoLock lock(&m_PositionLock);
        m_Rate = before;
    }
    return hr;
}

// For a renderer whose position follows samples as they are received. The segment is not needed,
// because the times are registered at once.
HRESULT CRendererPosPassThru::RegisterMediaTime(IMediaSample* sample) {
    LONGLONG start = 0, end = 0;
    ULONG segment = 0;
    const HRESULT hr = MediaTimeOf(sample, &start, &end, &segment);
    if (FAILED(hr))
        return hr;
    return RegisterMediaTime(start, end);
}

HRESULT CRendererPosPassThru::MediaTimeOf(IMediaSample* sample, LONGLONG* start, LONGLONG* end, ULONG* segment) {
    LONGLONG seek_start = 0;
    double rate = 1.0;
    {
        // Start, rate and segment are copied under one lock, so that they belong together even if
        // a seek or reset comes in between. The segment is filled in even when the sample turns
        // out to have no times.
        CAutoLock lock(&m_PositionLock);
        seek_start = m_SeekStart;
        rate = m_Rate;
        *segment = m_Segment;
    }
    if (sample->GetMediaTime(start, end) == S_OK)
        return S_OK;
    if (FAILED(sample->GetTime(start, end)))
        return VFW_E_SAMPLE_TIME_NOT_SET;
    // Stream time is scaled by the rate first and the seek start added afterwards, since the start
    // is already a position and must not be scaled. With rate 2.0 and seek start 50000, a sample
    // at 1000 to 2000 becomes 52000 to 54000.
    if (rate != 1.0) {
        *start = static_cast<LONGLONG>(static_cast<double>(*start) * rate);
        *end = static_cast<LONGLONG>(static_cast<double>(*end) * rate);
    }
    *start += seek_start;
    *end += seek_start;
    return S_OK;
}

// A newly received sample also cancels the end-of-stream state, so the position follows samples
// again. m_bSought may stay set, as it is looked at only while m_bReset is TRUE.
HRESULT CRendererPosPassThru::RegisterMediaTime(LONGLONG start, LONGLONG end) {
    CAutoLock lock(&m_PositionLock);
    m_StartMedia = start;
    m_EndMedia = end;
    m_bReset = FALSE;
    m_bAtEnd = FALSE;
    return S_OK;
}

HRESULT CRendererPosPassThru::RegisterShownMediaTime(LONGLONG start, LONGLONG end, ULONG segment) {
    CAutoLock lock(&m_PositionLock);
    // The sample was received before a ResetMediaTime, which has since raised m_Segment. Its times
    // would move the position back to the old place, so they are dropped and S_FALSE is returned.
    if (segment != m_Segment)
        return S_FALSE;
    // After EOS the start is set to the sample's end as well, so that a last sample shown late
    // does not pull the position back from the end.
    m_StartMedia = m_bAtEnd ? end : start;
    m_EndMedia = end;
    m_bReset = FALSE;
    return S_OK;
}

HRESULT CRendererPosPassThru::GetMediaTime(LONGLONG* start, LONGLONG* end) {
    CAutoLock lock(&m_PositionLock);
    // Neither a sample nor a seek since the last reset: S_FALSE makes GetCurrentPosition ask
    // upstream instead.
    if (m_bReset && !m_bSought)
        return S_FALSE;
    // Sought, and nothing of the new place received yet: the renderer stands where it was sent, not
    // where the source has read ahead to.
    if (start)
        *start = m_bReset ? m_SeekStart : m_StartMedia;
    if (end)
        *end = m_bReset ? m_SeekStart : m_EndMedia;
    return S_OK;
}

// Begins a new segment, so times taken by MediaTimeOf before this call are refused when their
// sample is shown. m_SeekStart and m_Rate stay, because the samples that follow still count from
// them.
HRESULT CRendererPosPassThru::ResetMediaTime() {
    CAutoLock lock(&m_PositionLock);
    m_StartMedia = 0;
    m_EndMedia = 0;
    m_bReset = TRUE;
    m_bSought = FALSE;
    m_bAtEnd = FALSE;
    ++m_Segment;
    return S_OK;
}

HRESULT CRendererPosPassThru::EOS() {
    // At the end the position is the end of the last sample. Nothing upstream is asked: the renderer
    // calls this with its locks held.
    CAutoLock lock(&m_PositionLock);
    // Without a registered sample there is no end to move to, and a sought position must stay at
    // the seek start. m_bAtEnd is set in either case, for samples that are shown later.
    if (!m_bReset)
        m_StartMedia = m_EndMedia;
    m_bAtEnd = TRUE;
    return S_OK;
}

// CSourceSeeking ---------------------------------------------------------------------------------

CSourceSeeking::CSourceSeeking(const char* name, IUnknown* outer, HRESULT*, CCritSec* lock)
    : CUnknown(name, outer),
      m_rtDuration(REFERENCE_TIME(0)),
      m_rtStart(REFERENCE_TIME(0)),
      m_rtStop(REFERENCE_TIME(0)),
      m_dwSeekingCaps(AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanSeekAbsolute |
                      AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration),
      m_pLock(lock) {}

HRESULT CSourceSeeking::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IMediaSeeking::kIid)
        return GetInterface(static_cast<IMediaSeeking*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CSourceSeeking::GetCapabilities(DWORD* capabilities) {
    if (!capabilities)
        return E_POINTER;
    *capabilities = m_dwSeekingCaps;
    return S_OK;
}

// Narrows *capabilities to what is supported and grades the answer. Asking for forwards and the
// current position under the default capabilities leaves only forwards and gives S_FALSE; asking
// for the current position alone leaves 0 and gives E_FAIL. Asking for nothing gives S_OK.
HRESULT CSourceSeeking::CheckCapabilities(DWORD* capabilities) {
    if (!capabilities)
        return E_POINTER;
    const DWORD asked = *capabilities;
    *capabilities &= m_dwSeekingCaps;
    if (*capabilities == asked)
        return S_OK;
    return *capabilities ? S_FALSE : E_FAIL;
}

HRESULT CSourceSeeking::IsFormatSupported(const GUID* format) {
    if (!format)
        return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT CSourceSeeking::QueryPreferredFormat(GUID* format) {
    if (!format)
        return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT CSourceSeeking::GetTimeFormat(GUID* format) {
    return QueryPreferredFormat(format);
}

HRESULT CSourceSeeking::IsUsingTimeFormat(const GUID* format) {
    if (!format)
        return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

// Media time is the single format, so there is nothing to store. A different format is an error
// here, while IsFormatSupported and IsUsingTimeFormat answer the same mismatch with S_FALSE.
HRESULT CSourceSeeking::SetTimeFormat(const GUID* format) {
    if (!format)
        return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

HRESULT CSourceSeeking::GetDuration(LONGLONG* duration) {
    if (!duration)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    *duration = m_rtDuration;
    return S_OK;
}

HRESULT CSourceSeeking::GetStopPosition(LONGLONG* stop) {
    if (!stop)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    *stop = m_rtStop;
    return S_OK;
}

// A source does not know what is being shown downstream, and the default capabilities accordingly
// leave out AM_SEEKING_CanGetCurrentPos.
HRESULT CSourceSeeking::GetCurrentPosition(LONGLONG*) {
    return E_NOTIMPL;
}

HRESULT CSourceSeeking::ConvertTimeFormat(LONGLONG* target, const GUID* target_format, LONGLONG source,
                                          const GUID* source_format) {
    if (!target)
        return E_POINTER;
    // A null format stands for the current one, which is media time here. Both sides are therefore
    // the same format and the value is copied unchanged.
    const bool target_ok = !target_format || *target_format == TIME_FORMAT_MEDIA_TIME;
    const bool source_ok = !source_format || *source_format == TIME_FORMAT_MEDIA_TIME;
    if (!target_ok || !source_ok)
        return E_INVALIDARG;
    *target = source;
    return S_OK;
}

HRESULT CSourceSeeking::SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop,
                                     DWORD stop_flags) {
    const DWORD start_bits = current_flags & AM_SEEKING_PositioningBitsMask;
    const DWORD stop_bits = stop_flags & AM_SEEKING_PositioningBitsMask;
    // Both pointers are checked before anything is stored, so a rejected call changes neither
    // start nor stop.
    if (start_bits && !current)
        return E_POINTER;
    if (stop_bits && !stop)
        return E_POINTER;
    bool start_changed = false, stop_changed = false;
    {
        CAutoLock lock(m_pLock);
        if (start_bits == AM_SEEKING_AbsolutePositioning) {
            m_rtStart = *current;
            start_changed = true;
        } else if (start_bits == AM_SEEKING_RelativePositioning) {
            m_rtStart += *current;
            start_changed = true;
        }
        // The stop comes after the start because an incremental stop counts from the new start.
        // With start 100 and stop 900, an absolute start of 200 and an incremental stop of 300
        // give a stop of 500. An incremental start matches no branch above and leaves the start as
        // it is.
        if (stop_bits == AM_SEEKING_AbsolutePositioning) {
            m_rtStop = *stop;
            stop_changed = true;
        } else if (stop_bits == AM_SEEKING_IncrementalPositioning) {
            m_rtStop = m_rtStart + *stop;
            stop_changed = true;
        } else if (stop_bits == AM_SEEKING_RelativePositioning) {
            m_rtStop += *stop;
            stop_changed = true;
        }
        // The caller's variables are overwritten only after both inputs have been used. A relative
        // move of 50 from a start of 100 hands back 150.
        if ((current_flags & AM_SEEKING_ReturnTime) && current)
            *current = m_rtStart;
        if ((stop_flags & AM_SEEKING_ReturnTime) && stop)
            *stop = m_rtStop;
    }
    // The hooks run after this method has released its lock, and m_rtStart and m_rtStop already
    // hold the new values for them to read. The start is reported first, and ChangeStop is skipped
    // when ChangeStart fails.
    HRESULT hr = S_OK;
    if (start_changed)
        hr = ChangeStart();
    if (stop_changed && SUCCEEDED(hr))
        hr = ChangeStop();
    return hr;
}

HRESULT CSourceSeeking::GetPositions(LONGLONG* current, LONGLONG* stop) {
    CAutoLock lock(m_pLock);
    if (current)
        *current = m_rtStart;
    if (stop)
        *stop = m_rtStop;
    return S_OK;
}

// The whole duration counts as available, from 0 to m_rtDuration. Either pointer may be null, as
// in GetPositions.
HRESULT CSourceSeeking::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    CAutoLock lock(m_pLock);
    if (earliest)
        *earliest = 0;
    if (latest)
        *latest = m_rtDuration;
    return S_OK;
}

// The rate is stored under the lock, then ChangeRate runs outside that scope and its result
// becomes the answer.
HRESULT CSourceSeeking::SetRate(double rate) {
    if (rate == 0.0)
        return E_INVALIDARG;
    {
        CAutoLock lock(m_pLock);
        m_dRateSeeking = rate;
    }
    return ChangeRate();
}

HRESULT CSourceSeeking::GetRate(double* rate) {
    if (!rate)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    *rate = m_dRateSeeking;
    return S_OK;
}

HRESULT CSourceSeeking::GetPreroll(LONGLONG* preroll) {
    if (!preroll)
        return E_POINTER;
    *preroll = 0;
    return S_OK;
}
