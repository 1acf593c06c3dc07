#include "common/codec/mux_pos_pass_thru.h"

#include <algorithm>
#include <limits>

namespace {

constexpr DWORD kAllCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                   AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetCurrentPos |
                                   AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;

bool IsMediaTime(const GUID* format) { return format && *format == TIME_FORMAT_MEDIA_TIME; }

}  // namespace

CMuxPosPassThru::CMuxPosPassThru(const char* name, IUnknown* outer, HRESULT* hr, CBaseFilter* filter)
    : CSeekingPosition(name, outer), _filter(filter) {
    if (!filter && hr)
        *hr = E_POINTER;
}

// Calls `call` with the wanted interface of every pin connected to one of the filter's inputs;
// `call` answers false to end the walk.
template <class Interface, class Call>
void CMuxPosPassThru::ForEachUpstream(Call&& call) {
    for (int i = 0;; ++i) {
        CBasePin* pin = _filter->GetPin(i);
        if (!pin)
            return;
        if (pin->Direction() != PINDIR_INPUT)
            continue;
        IPin* peer = nullptr;
        if (FAILED(pin->ConnectedTo(&peer)) || !peer)
            continue;
        Interface* upstream = nullptr;
        const HRESULT hr = peer->QueryInterface(Interface::kIid, reinterpret_cast<void**>(&upstream));
        peer->Release();
        if (FAILED(hr) || !upstream)
            continue;
        const bool go_on = call(upstream);
        upstream->Release();
        if (!go_on)
            return;
    }
}

HRESULT CMuxPosPassThru::GetCapabilities(DWORD* capabilities) {
    if (!capabilities)
        return E_POINTER;
    DWORD caps = kAllCapabilities;
    ForEachUpstream<IMediaSeeking>([&](IMediaSeeking* s) {
        DWORD theirs = 0;
        if (SUCCEEDED(s->GetCapabilities(&theirs)))
            caps &= theirs;
        return caps != 0;
    });
    *capabilities = caps;
    return S_OK;
}

HRESULT CMuxPosPassThru::CheckCapabilities(DWORD* capabilities) {
    if (!capabilities)
        return E_POINTER;
    const DWORD asked = *capabilities;
    DWORD supported = 0;
    GetCapabilities(&supported);
    *capabilities = asked & supported;
    if (*capabilities == asked)
        return S_OK;
    return *capabilities ? S_FALSE : E_FAIL;
}

HRESULT CMuxPosPassThru::IsFormatSupported(const GUID* format) {
    if (!IsMediaTime(format))
        return S_FALSE;
    HRESULT result = S_OK;
    ForEachUpstream<IMediaSeeking>([&](IMediaSeeking* s) {
        result = s->IsFormatSupported(format);
        return result == S_OK;
    });
    return result;
}

HRESULT CMuxPosPassThru::QueryPreferredFormat(GUID* format) {
    if (!format)
        return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT CMuxPosPassThru::GetTimeFormat(GUID* format) {
    if (!format)
        return E_POINTER;
    SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT CMuxPosPassThru::IsUsingTimeFormat(const GUID* format) {
    if (!IsMediaTime(format))
        return S_FALSE;
    SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
    return S_OK;
}

HRESULT CMuxPosPassThru::SetTimeFormat(const GUID* format) {
    if (!format)
        return E_POINTER;
    if (!IsMediaTime(format))
        return E_INVALIDARG;
    HRESULT result = S_OK;
    ForEachUpstream<IMediaSeeking>([&](IMediaSeeking* s) {
        const HRESULT hr = s->SetTimeFormat(format);
        if (hr != S_OK && result == S_OK)
            result = hr;
        return true;
    });
    return result;
}

// The largest (or smallest) of the upstream answers to `get`; 0 when no pin answers.
template <class Get>
HRESULT CMuxPosPassThru::Extreme(LONGLONG* result, bool largest, Get&& get) {
    if (!result)
        return E_POINTER;
    bool any = false;
    LONGLONG best = 0;
    ForEachUpstream<IMediaSeeking>([&](IMediaSeeking* s) {
        LONGLONG v = 0;
        if (SUCCEEDED(get(s, &v))) {
            best = !any ? v : largest ? std::max(best, v) : std::min(best, v);
            any = true;
        }
        return true;
    });
    *result = best;
    return S_OK;
}

HRESULT CMuxPosPassThru::GetDuration(LONGLONG* duration) {
    return Extreme(duration, true, [](IMediaSeeking* s, LONGLONG* v) { return s->GetDuration(v); });
}

HRESULT CMuxPosPassThru::GetStopPosition(LONGLONG* stop) {
    return Extreme(stop, true, [](IMediaSeeking* s, LONGLONG* v) { return s->GetStopPosition(v); });
}

void CMuxPosPassThru::RegisterMediaTime(REFERENCE_TIME start, REFERENCE_TIME stop) {
    CAutoLock guard(&_lock);
    _media_start = start;
    _media_stop = stop;
    _time_recorded = true;
}

HRESULT CMuxPosPassThru::GetCurrentPosition(LONGLONG* current) {
    {
        CAutoLock guard(&_lock);
        if (_time_recorded) {
            if (current == nullptr) return E_POINTER;
            *current = _position_base + _media_start;
            return S_OK;
        }
    }
    // Where no upstream pin knows its position, the stream stands where the last seek put it, not
    // at 0: a renderer that has had no sample since the seek asks here.
    bool known = false;
    const HRESULT hr = Extreme(current, false, [&known](IMediaSeeking* s, LONGLONG* v) {
        const HRESULT answer = s->GetCurrentPosition(v);
        known = known || SUCCEEDED(answer);
        return answer;
    });
    if (SUCCEEDED(hr) && !known) {
        CAutoLock guard(&_lock);
        *current = _seek_start;
    }
    return hr;
}

HRESULT CMuxPosPassThru::GetPreroll(LONGLONG* preroll) {
    return Extreme(preroll, false, [](IMediaSeeking* s, LONGLONG* v) { return s->GetPreroll(v); });
}

HRESULT CMuxPosPassThru::ConvertTimeFormat(LONGLONG* target, const GUID* target_format, LONGLONG source,
                                           const GUID* source_format) {
    if (!target || !target_format || !source_format)
        return E_POINTER;
    if (!IsMediaTime(target_format) || !IsMediaTime(source_format))
        return E_INVALIDARG;
    *target = source;
    return S_OK;
}

HRESULT CMuxPosPassThru::SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) {
    if (current) {
        const DWORD positioning = current_flags & AM_SEEKING_PositioningBitsMask;
        CAutoLock guard(&_lock);
        if (positioning == AM_SEEKING_AbsolutePositioning)
            _seek_start = *current;
        else if (positioning == AM_SEEKING_RelativePositioning)
            _seek_start += *current;
    }
    ForEachUpstream<IMediaSeeking>([&](IMediaSeeking* s) {
        LONGLONG c = current ? *current : 0, t = stop ? *stop : 0;
        s->SetPositions(current ? &c : nullptr, current_flags, stop ? &t : nullptr, stop_flags);
        return true;
    });
    LONGLONG base = 0;
    if (SUCCEEDED(Extreme(&base, false, [](IMediaSeeking* s, LONGLONG* v) { return s->GetCurrentPosition(v); }))) {
        CAutoLock guard(&_lock);
        _position_base = base;
    }
    return S_OK;
}

HRESULT CMuxPosPassThru::GetPositions(LONGLONG* current, LONGLONG* stop) {
    bool any = false;
    LONGLONG smallest = 0, largest = 0;
    ForEachUpstream<IMediaSeeking>([&](IMediaSeeking* s) {
        LONGLONG c = 0, t = 0;
        if (SUCCEEDED(s->GetPositions(&c, &t))) {
            smallest = any ? std::min(smallest, c) : c;
            largest = any ? std::max(largest, t) : t;
            any = true;
        }
        return true;
    });
    if (current)
        *current = smallest;
    if (stop)
        *stop = largest;
    return S_OK;
}

HRESULT CMuxPosPassThru::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    bool any = false;
    LONGLONG first = 0, last = 0;
    ForEachUpstream<IMediaSeeking>([&](IMediaSeeking* s) {
        LONGLONG e = 0, l = 0;
        if (SUCCEEDED(s->GetAvailable(&e, &l))) {
            first = any ? std::max(first, e) : e;
            last = any ? std::min(last, l) : l;
            any = true;
        }
        return true;
    });
    if (earliest)
        *earliest = first;
    if (latest)
        *latest = last;
    return S_OK;
}

HRESULT CMuxPosPassThru::SetRate(double rate) {
    if (rate != 1.0)
        return E_INVALIDARG;
    HRESULT result = S_OK;
    ForEachUpstream<IMediaSeeking>([&](IMediaSeeking* s) {
        const HRESULT hr = s->SetRate(rate);
        if (FAILED(hr))
            result = hr;
        return SUCCEEDED(hr);
    });
    return result;
}

HRESULT CMuxPosPassThru::GetRate(double* rate) {
    if (!rate)
        return E_POINTER;
    *rate = 1.0;
    HRESULT result = S_OK;
    ForEachUpstream<IMediaSeeking>([&](IMediaSeeking* s) {
        double theirs = 1.0;
        const HRESULT hr = s->GetRate(&theirs);
        if (FAILED(hr))
            result = hr;
        else if (theirs != 1.0)
            result = E_NOTIMPL;
        return result == S_OK;
    });
    return result;
}

template <class Call>
HRESULT CMuxPosPassThru::FirstPosition(Call&& call) {
    HRESULT result = VFW_E_NO_INTERFACE;
    ForEachUpstream<IMediaPosition>([&](IMediaPosition* p) {
        result = call(p);
        return false;
    });
    return result;
}

HRESULT CMuxPosPassThru::get_Duration(REFTIME* length) {
    return FirstPosition([&](IMediaPosition* p) { return p->get_Duration(length); });
}
HRESULT CMuxPosPassThru::put_CurrentPosition(REFTIME time) {
    return FirstPosition([&](IMediaPosition* p) { return p->put_CurrentPosition(time); });
}
HRESULT CMuxPosPassThru::get_CurrentPosition(REFTIME* time) {
    return FirstPosition([&](IMediaPosition* p) { return p->get_CurrentPosition(time); });
}
HRESULT CMuxPosPassThru::get_StopTime(REFTIME* time) {
    return FirstPosition([&](IMediaPosition* p) { return p->get_StopTime(time); });
}
HRESULT CMuxPosPassThru::put_StopTime(REFTIME time) {
    return FirstPosition([&](IMediaPosition* p) { return p->put_StopTime(time); });
}
HRESULT CMuxPosPassThru::get_PrerollTime(REFTIME* time) {
    return FirstPosition([&](IMediaPosition* p) { return p->get_PrerollTime(time); });
}
HRESULT CMuxPosPassThru::put_PrerollTime(REFTIME time) {
    return FirstPosition([&](IMediaPosition* p) { return p->put_PrerollTime(time); });
}
HRESULT CMuxPosPassThru::put_Rate(double rate) {
    if (rate == 0)
        return E_INVALIDARG;
    return FirstPosition([&](IMediaPosition* p) { return p->put_Rate(rate); });
}
HRESULT CMuxPosPassThru::get_Rate(double* rate) {
    return FirstPosition([&](IMediaPosition* p) { return p->get_Rate(rate); });
}

HRESULT CMuxPosPassThru::CanSeekForward(LONG* can) {
    if (!can)
        return E_POINTER;
    HRESULT result = S_OK;
    ForEachUpstream<IMediaPosition>([&](IMediaPosition* p) {
        result = p->CanSeekForward(can);
        return SUCCEEDED(result);
    });
    return result;
}

HRESULT CMuxPosPassThru::CanSeekBackward(LONG* can) {
    if (!can)
        return E_POINTER;
    HRESULT result = S_OK;
    ForEachUpstream<IMediaPosition>([&](IMediaPosition* p) {
        result = p->CanSeekBackward(can);
        return SUCCEEDED(result);
    });
    return result;
}
