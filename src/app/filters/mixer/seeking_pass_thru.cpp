#include "app/filters/mixer/seeking_pass_thru.h"

#include "platform/graph/uuids.h"
#include "platform/object/trace.h"

namespace fw {

CXMediaSeeking::CXMediaSeeking(const char* name, IUnknown* held) : CUnknown(name, nullptr), _held(held) {
    if (_held)
        _held->AddRef();
}

CXMediaSeeking::~CXMediaSeeking() {
    if (_held)
        _held->Release();
}

HRESULT CXMediaSeeking::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IID_IMediaSeeking)
        return GetInterface(static_cast<IMediaSeeking*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

SeekingPassThru::SeekingPassThru(const char* name) : CXMediaSeeking(name) {}

SeekingPassThru::~SeekingPassThru() {
    ClearPins();
}

HRESULT SeekingPassThru::SetPins(CBasePin* const* pins, const REFERENCE_TIME* offsets, int count) {
    ClearPins();
    _seek_start = 0;
    _seek_stop = 0;
    _rate = 1.0;
    if (!pins)
        return E_POINTER;
    _offsets = offsets;
    for (int i = 0; i < count; ++i) {
        if (!pins[i]) {
            ClearPins();
            return E_POINTER;
        }
        IPin* connected = nullptr;
        HRESULT hr = pins[i]->ConnectedTo(&connected);
        if (FAILED(hr)) {
            ClearPins();
            return hr;
        }
        IMediaSeeking* seeker = nullptr;
        hr = connected->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeker));
        connected->Release();
        if (FAILED(hr)) {
            ClearPins();
            return hr;
        }
        _seekers.push_back(seeker);
    }
    return S_OK;
}

void SeekingPassThru::ClearPins() {
    for (IMediaSeeking* seeker : _seekers)
        seeker->Release();
    _seekers.clear();
    _offsets = nullptr;
}

bool SeekingPassThru::IsPinExcluded(int) {
    return false;
}

HRESULT SeekingPassThru::GetCapabilities(DWORD* capabilities) {
    if (!capabilities)
        return E_POINTER;
    DWORD result = kCapabilities;
    for (IMediaSeeking* seeker : _seekers) {
        if (!result)
            break;
        DWORD theirs = 0;
        seeker->GetCapabilities(&theirs);
        result &= theirs;
    }
    *capabilities = result;
    return S_OK;
}

HRESULT SeekingPassThru::CheckCapabilities(DWORD* capabilities) {
    if (!capabilities)
        return E_POINTER;
    const DWORD requested = *capabilities;
    if (!requested)
        return E_FAIL;
    DWORD all = 0;
    GetCapabilities(&all);
    *capabilities = requested & all;
    return *capabilities == requested ? S_OK : S_FALSE;
}

HRESULT SeekingPassThru::IsFormatSupported(const GUID* format) {
    return format && *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT SeekingPassThru::QueryPreferredFormat(GUID* format) {
    if (!format)
        return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT SeekingPassThru::GetTimeFormat(GUID* format) {
    return QueryPreferredFormat(format);
}

HRESULT SeekingPassThru::IsUsingTimeFormat(const GUID* format) {
    return IsFormatSupported(format);
}

HRESULT SeekingPassThru::SetTimeFormat(const GUID* format) {
    return format && *format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

HRESULT SeekingPassThru::GetDuration(LONGLONG* duration) {
    if (!duration)
        return E_POINTER;
    LONGLONG current = 0, stop = 0;
    const HRESULT hr = GetPositions(&current, &stop);
    *duration = stop - current;
    return hr;
}

HRESULT SeekingPassThru::GetStopPosition(LONGLONG* stop) {
    if (!stop)
        return E_POINTER;
    LONGLONG current = 0;
    return GetPositions(&current, stop);
}

HRESULT SeekingPassThru::GetCurrentPosition(LONGLONG*) {
    return E_NOTIMPL;
}

HRESULT SeekingPassThru::ConvertTimeFormat(LONGLONG* target, const GUID* target_format, LONGLONG source,
                                           const GUID* source_format) {
    if (!target_format || !source_format || *target_format != TIME_FORMAT_MEDIA_TIME ||
        *source_format != TIME_FORMAT_MEDIA_TIME)
        return E_INVALIDARG;
    if (!target)
        return E_POINTER;
    *target = source;
    return S_OK;
}

HRESULT SeekingPassThru::SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop,
                                      DWORD stop_flags) {
    switch (current_flags & AM_SEEKING_PositioningBitsMask) {
    case AM_SEEKING_AbsolutePositioning:
        if (current)
            _seek_start = *current;
        break;
    case AM_SEEKING_RelativePositioning:
        if (current)
            _seek_start = _seek_start + *current;
        break;
    case AM_SEEKING_IncrementalPositioning:
        TracePrintf("ASourcePosition:AM_SEEKING_IncrementalPosition requested on start time\n");
        break;
    default:
        break;
    }
    switch (stop_flags & AM_SEEKING_PositioningBitsMask) {
    case AM_SEEKING_AbsolutePositioning:
        if (stop)
            _seek_stop = *stop;
        break;
    case AM_SEEKING_RelativePositioning:
        if (stop)
            _seek_stop = _seek_stop + *stop;
        break;
    case AM_SEEKING_IncrementalPositioning:
        if (stop)
            _seek_stop = _seek_start + *stop;
        break;
    default:
        break;
    }
    HRESULT hr = S_OK;
    for (int i = 0; i < PinCount(); ++i) {
        if (IsPinExcluded(i))
            continue;
        LONGLONG their_current = current ? *current + Offset(i) : 0;
        LONGLONG their_stop = stop ? *stop + Offset(i) : 0;
        hr = _seekers[i]->SetPositions(current ? &their_current : nullptr, current_flags,
                                       stop ? &their_stop : nullptr, stop_flags);
        if (FAILED(hr))
            return hr;
    }
    return hr;
}

HRESULT SeekingPassThru::GetPositions(LONGLONG* current, LONGLONG* stop) {
    if (_seekers.empty())
        return E_FAIL;
    HRESULT hr = S_OK;
    for (int i = 0; i < PinCount(); ++i) {
        LONGLONG their_current = 0, their_stop = 0;
        hr = _seekers[i]->GetPositions(&their_current, &their_stop);
        if (FAILED(hr))
            return hr;
        their_current -= Offset(i);
        their_stop -= Offset(i);
        if (current && (i == 0 || their_current < *current))
            *current = their_current;
        if (stop && (i == 0 || their_stop > *stop))
            *stop = their_stop;
    }
    return hr;
}

HRESULT SeekingPassThru::GetAvailable(LONGLONG*, LONGLONG*) {
    return E_NOTIMPL;
}

HRESULT SeekingPassThru::SetRate(double rate) {
    _rate = rate;
    HRESULT hr = S_OK;
    for (IMediaSeeking* seeker : _seekers) {
        hr = seeker->SetRate(rate);
        if (FAILED(hr))
            return hr;
    }
    return hr;
}

HRESULT SeekingPassThru::GetRate(double* rate) {
    if (!rate)
        return E_POINTER;
    *rate = _rate;
    return S_OK;
}

HRESULT SeekingPassThru::GetPreroll(LONGLONG*) {
    return E_NOTIMPL;
}

HRESULT CopySampleProperties(IMediaSample* source, IMediaSample* target) {
    if (!source || !target)
        return E_POINTER;
    REFERENCE_TIME start = 0, stop = 0;
    if (source->GetTime(&start, &stop) == S_OK)
        target->SetTime(&start, &stop);
    LONGLONG media_start = 0, media_stop = 0;
    if (source->GetMediaTime(&media_start, &media_stop) == S_OK)
        target->SetMediaTime(&media_start, &media_stop);
    struct Flag {
        HRESULT (IMediaSample::*query)();
        HRESULT (IMediaSample::*set)(BOOL);
    };
    constexpr Flag kFlags[] = {{&IMediaSample::IsSyncPoint, &IMediaSample::SetSyncPoint},
                               {&IMediaSample::IsPreroll, &IMediaSample::SetPreroll},
                               {&IMediaSample::IsDiscontinuity, &IMediaSample::SetDiscontinuity}};
    for (const Flag& flag : kFlags) {
        const HRESULT answer = (source->*flag.query)();
        if (answer != S_OK && answer != S_FALSE)
            return E_UNEXPECTED;
        (target->*flag.set)(answer == S_OK);
    }
    return S_OK;
}

}  // namespace fw
