/*
 * Answers seeking calls by asking the seekers upstream and folding their answers into one. The
 * calls that need those seekers reach them through ForEachSeeker, which takes them from the list
 * SetPins kept or from a fresh walk of the input pins; Extreme and UntilFailure build the common
 * folds on it. Combined() then picks between the two families of answers. Calls that build on
 * other calls go back through _self, so an override in the owning object is reached. SetPositions
 * records the last seek, and GetCurrentPosition falls back on its start.
 */
#include "platform/graph/upstream_seeking.h"

#include <algorithm>

#include "platform/graph/position.h"

namespace {

bool IsMediaTime(const GUID* format) {
    return format && *format == TIME_FORMAT_MEDIA_TIME;
}

}  // namespace

UpstreamSeeking::UpstreamSeeking(const UpstreamSeekingRules& rules, CBaseFilter* filter, IMediaSeeking* self)
    : _rules(rules), _filter(filter), _self(self) {}

UpstreamSeeking::~UpstreamSeeking() {
    ClearPins();
}

HRESULT UpstreamSeeking::SetPins(CBasePin* const* pins, const REFERENCE_TIME* offsets, int count) {
    // The old list goes before any check, so even a call refused for a null array leaves no
    // seekers, no offsets and a rate of 1.0.
    ClearPins();
    _seek_start = 0;
    _seek_stop = 0;
    _rate = 1.0;
    if (!pins)
        return E_POINTER;
    // Set after ClearPins, which nulls it. The array is borrowed: it needs an entry for each pin
    // and must live until the next ClearPins.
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
        hr = connected->QueryInterface(IMediaSeeking::kIid, reinterpret_cast<void**>(&seeker));
        // The query gave the seeker a reference of its own, which the list holds until ClearPins;
        // the pin's is done with.
        connected->Release();
        if (FAILED(hr)) {
            ClearPins();
            return hr;
        }
        _seekers.push_back(seeker);
    }
    return S_OK;
}

void UpstreamSeeking::ClearPins() {
    for (IMediaSeeking* seeker : _seekers)
        seeker->Release();
    _seekers.clear();
    _offsets = nullptr;
}

template <class Call>
void UpstreamSeeking::ForEachSeeker(Call&& call) const {
    if (_rules.pins == UpstreamSeekingRules::Pins::kKept) {
        for (int i = 0; i < PinCount(); ++i)
            if (!call(i, _seekers[i]))
                return;
        return;
    }
    // Counts the seekers reached, not the pins: if pin 0 is unconnected and pin 1 has a seeker,
    // that seeker gets index 0. Here a seeker is released as soon as `call` returns, so `call`
    // must not keep the pointer.
    int index = 0;
    WalkInputs<IMediaSeeking>([&](IMediaSeeking* seeker) { return call(index++, seeker); });
}

template <class Get>
HRESULT UpstreamSeeking::Extreme(LONGLONG* result, bool largest, Get&& get, bool* known) const {
    if (!result)
        return E_POINTER;
    bool any = false;
    LONGLONG best = 0;
    ForEachSeeker([&](int, IMediaSeeking* seeker) {
        LONGLONG value = 0;
        if (SUCCEEDED(get(seeker, &value))) {
            // The first answer replaces the starting 0 instead of being compared with it: the
            // smallest of 50 and 80 is 50, not 0. Seekers that fail are passed over.
            best = !any ? value : largest ? std::max(best, value) : std::min(best, value);
            any = true;
        }
        return true;
    });
    *result = best;
    if (known)
        *known = any;
    return S_OK;
}

template <class Call>
HRESULT UpstreamSeeking::UntilFailure(Call&& call) const {
    HRESULT result = S_OK;
    ForEachSeeker([&](int, IMediaSeeking* seeker) {
        // Holds the latest answer, not just errors: a success code such as S_FALSE from the last
        // seeker is returned as it is, and S_OK when there are no seekers.
        result = call(seeker);
        return SUCCEEDED(result);
    });
    return result;
}

HRESULT UpstreamSeeking::GetCapabilities(DWORD* capabilities) {
    if (!capabilities)
        return E_POINTER;
    // With no seekers this mask is the answer as it stands. Each seeker can only take bits away:
    // 0x7 and-ed with 0x5 and 0x6 leaves 0x4, and at 0 the walk can end.
    DWORD result = _rules.capabilities;
    ForEachSeeker([&](int, IMediaSeeking* seeker) {
        // A seeker that cannot say what it can do can do nothing.
        DWORD theirs = 0;
        result &= SUCCEEDED(seeker->GetCapabilities(&theirs)) ? theirs : 0;
        return result != 0;
    });
    *capabilities = result;
    return S_OK;
}

HRESULT UpstreamSeeking::CheckCapabilities(DWORD* capabilities) {
    if (!capabilities)
        return E_POINTER;
    const DWORD asked = *capabilities;
    // Only own-range answers refuse an empty question; with combined answers it falls through to
    // the equality test below and gets S_OK.
    if (!asked && !Combined())
        return E_FAIL;
    DWORD supported = 0;
    _self->GetCapabilities(&supported);
    *capabilities = asked & supported;
    if (*capabilities == asked)
        return S_OK;
    // Asked 0x3 with 0x1 supported, both kinds answer S_FALSE and hand back 0x1. They differ only
    // when nothing asked is supported: E_FAIL for combined answers, S_FALSE for the own range.
    return *capabilities || !Combined() ? S_FALSE : E_FAIL;
}

HRESULT UpstreamSeeking::IsFormatSupported(const GUID* format) {
    if (!IsMediaTime(format))
        return S_FALSE;
    if (!Combined())
        return S_OK;
    HRESULT result = S_OK;
    ForEachSeeker([&](int, IMediaSeeking* seeker) {
        result = seeker->IsFormatSupported(format);
        // Anything but S_OK ends the walk, S_FALSE included, so one seeker without the format
        // decides the answer.
        return result == S_OK;
    });
    return result;
}

HRESULT UpstreamSeeking::QueryPreferredFormat(GUID* format) {
    if (!format)
        return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT UpstreamSeeking::GetTimeFormat(GUID* format) {
    if (!format)
        return E_POINTER;
    // Asking also sets: the seekers are put on media time here, and their result does not change
    // the answer.
    if (Combined())
        _self->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT UpstreamSeeking::IsUsingTimeFormat(const GUID* format) {
    if (!IsMediaTime(format))
        return S_FALSE;
    if (Combined())
        _self->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
    return S_OK;
}

HRESULT UpstreamSeeking::SetTimeFormat(const GUID* format) {
    if (!format)
        return Combined() ? E_POINTER : E_INVALIDARG;
    if (!IsMediaTime(format))
        return E_INVALIDARG;
    if (!Combined())
        return S_OK;
    HRESULT result = S_OK;
    // Unlike UntilFailure, goes on after a refusal so that each seeker is given the format; the
    // first code other than S_OK is returned.
    ForEachSeeker([&](int, IMediaSeeking* seeker) {
        const HRESULT hr = seeker->SetTimeFormat(format);
        if (hr != S_OK && result == S_OK)
            result = hr;
        return true;
    });
    return result;
}

HRESULT UpstreamSeeking::GetDuration(LONGLONG* duration) {
    if (Combined())
        return Extreme(duration, true, [](IMediaSeeking* s, LONGLONG* v) { return s->GetDuration(v); });
    if (!duration)
        return E_POINTER;
    // Stay 0 if GetPositions fails without writing them, which makes the duration 0 beside the
    // error. Positions 30 and 100 give 70.
    LONGLONG current = 0, stop = 0;
    const HRESULT hr = _self->GetPositions(&current, &stop);
    *duration = stop - current;
    return hr;
}

HRESULT UpstreamSeeking::GetStopPosition(LONGLONG* stop) {
    if (Combined())
        return Extreme(stop, true, [](IMediaSeeking* s, LONGLONG* v) { return s->GetStopPosition(v); });
    if (!stop)
        return E_POINTER;
    LONGLONG current = 0;
    return _self->GetPositions(&current, stop);
}

HRESULT UpstreamSeeking::GetCurrentPosition(LONGLONG* current) {
    if (!Combined())
        return E_NOTIMPL;
    // Where no upstream pin knows its position, the stream stands where the last seek put it, not at
    // 0: a renderer that has had no sample since the seek asks here.
    bool known = false;
    const HRESULT hr =
        Extreme(current, false, [](IMediaSeeking* s, LONGLONG* v) { return s->GetCurrentPosition(v); }, &known);
    // Extreme fails only for a null `current`, so the pointer can be written here.
    if (SUCCEEDED(hr) && !known)
        *current = _seek_start;
    return hr;
}

HRESULT UpstreamSeeking::ConvertTimeFormat(LONGLONG* target, const GUID* target_format, LONGLONG source,
                                           const GUID* source_format) {
    // Combined answers check the pointers first, so a null format is E_POINTER; for the own range
    // it fails the format test and is E_INVALIDARG.
    if (Combined() && (!target || !target_format || !source_format))
        return E_POINTER;
    if (!IsMediaTime(target_format) || !IsMediaTime(source_format))
        return E_INVALIDARG;
    if (!target)
        return E_POINTER;
    *target = source;
    return S_OK;
}

HRESULT UpstreamSeeking::SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) {
    // The start comes first because the stop is worked out with it. Both are kept unshifted, and
    // stay stored even if a seeker then refuses the seek.
    const LONGLONG start = NewSeekStart(current_flags, current, _seek_start);
    _seek_stop = NewSeekStop(stop_flags, stop, _seek_stop, start);
    _seek_start = start;
    const bool skip = _rules.failures == UpstreamSeekingRules::Failures::kSkip;
    HRESULT result = S_OK;
    ForEachSeeker([&](int index, IMediaSeeking* seeker) {
        if (_excluded && _excluded(index))
            return true;
        // Each seeker gets its own shifted copies, so one pin's offset never reaches the next:
        // 5000 with an offset of 200 goes up as 5200. A null position stays null.
        LONGLONG their_current = current ? *current + Offset(index) : 0;
        LONGLONG their_stop = stop ? *stop + Offset(index) : 0;
        const HRESULT hr = seeker->SetPositions(current ? &their_current : nullptr, current_flags,
                                                stop ? &their_stop : nullptr, stop_flags);
        if (skip)
            return true;
        result = hr;
        return SUCCEEDED(hr);
    });
    if (Combined()) {
        LONGLONG base = 0;
        // Read only after the walk, once the seekers have been given the new positions.
        Extreme(&base, false, [](IMediaSeeking* s, LONGLONG* v) { return s->GetCurrentPosition(v); });
        _position_base = base;
    }
    return result;
}

HRESULT UpstreamSeeking::GetPositions(LONGLONG* current, LONGLONG* stop) {
    const bool skip = _rules.failures == UpstreamSeekingRules::Failures::kSkip;
    bool any = false;
    LONGLONG smallest = 0, largest = 0;
    HRESULT result = S_OK;
    ForEachSeeker([&](int index, IMediaSeeking* seeker) {
        LONGLONG their_current = 0, their_stop = 0;
        const HRESULT hr = seeker->GetPositions(&their_current, &their_stop);
        if (FAILED(hr)) {
            if (skip)
                return true;
            result = hr;
            return false;
        }
        result = hr;
        // Undoes the shift SetPositions added, so that the pins compare on one time line. Ranges
        // 10 to 90 and 20 to 100 give 10 to 100.
        their_current -= Offset(index);
        their_stop -= Offset(index);
        smallest = any ? std::min(smallest, their_current) : their_current;
        largest = any ? std::max(largest, their_stop) : their_stop;
        any = true;
        return true;
    });
    // For the own range, the caller's values stay untouched when no seeker answered.
    if (any || Combined()) {
        if (current)
            *current = smallest;
        if (stop)
            *stop = largest;
    }
    if (Combined())
        return S_OK;
    // No seekers, or all of them skipped as failing, leaves `result` at S_OK with nothing known,
    // hence E_FAIL.
    return any || FAILED(result) ? result : E_FAIL;
}

HRESULT UpstreamSeeking::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    if (!Combined())
        return E_NOTIMPL;
    bool any = false;
    LONGLONG first = 0, last = 0;
    ForEachSeeker([&](int, IMediaSeeking* seeker) {
        LONGLONG their_earliest = 0, their_latest = 0;
        if (SUCCEEDED(seeker->GetAvailable(&their_earliest, &their_latest))) {
            // The range all answering inputs share: 0 to 100 and 20 to 80 give 20 to 80.
            first = any ? std::max(first, their_earliest) : their_earliest;
            last = any ? std::min(last, their_latest) : their_latest;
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

HRESULT UpstreamSeeking::SetRate(double rate) {
    if (Combined()) {
        if (rate != 1.0)
            return E_INVALIDARG;
        const HRESULT hr = UntilFailure([&](IMediaSeeking* s) { return s->SetRate(rate); });
        // Turns other success codes, such as S_FALSE, into S_OK.
        return FAILED(hr) ? hr : S_OK;
    }
    // Stored before the seekers are asked, so GetRate reports it even if one refuses.
    _rate = rate;
    return UntilFailure([&](IMediaSeeking* s) { return s->SetRate(rate); });
}

HRESULT UpstreamSeeking::GetRate(double* rate) {
    if (!rate)
        return E_POINTER;
    if (!Combined()) {
        *rate = _rate;
        return S_OK;
    }
    *rate = 1.0;
    HRESULT result = S_OK;
    // The first seeker that fails or runs at another rate ends the walk; `rate` still reads 1.0
    // then.
    ForEachSeeker([&](int, IMediaSeeking* seeker) {
        double theirs = 1.0;
        const HRESULT hr = seeker->GetRate(&theirs);
        if (FAILED(hr))
            result = hr;
        else if (theirs != 1.0)
            result = E_NOTIMPL;
        return result == S_OK;
    });
    return result;
}

HRESULT UpstreamSeeking::GetPreroll(LONGLONG* preroll) {
    if (!Combined())
        return E_NOTIMPL;
    return Extreme(preroll, false, [](IMediaSeeking* s, LONGLONG* v) { return s->GetPreroll(v); });
}
