/*
 * Answers seeking calls for an output pin by passing them to the pins upstream of the filter's
 * inputs. The base class, steered by kMuxRules, serves the media-time calls, while the calls in
 * seconds walk the upstream IMediaPosition interfaces through two helpers, one stopping at the
 * first pin and one asking on until an error. Once RegisterMediaTime has recorded a delivery,
 * GetCurrentPosition answers from that record instead of asking upstream; _lock guards the record.
 */
#include "common/codec/mux_pos_pass_thru.h"

namespace {

constexpr UpstreamSeekingRules kMuxRules{
    UpstreamSeekingRules::Pins::kWalk, UpstreamSeekingRules::Failures::kSkip,
    UpstreamSeekingRules::Answers::kCombined,
    AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
        AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration};

}  // namespace

CMuxPosPassThru::CMuxPosPassThru(const char* name, IUnknown* outer, HRESULT* hr, CBaseFilter* filter)
    : UpstreamPassThru(kMuxRules, filter, name, outer) {
    // On success *hr is left alone, so the caller must set it to S_OK beforehand.
    if (!filter && hr)
        *hr = E_POINTER;
}

// The fields change under one lock, so GetCurrentPosition can't see the flag together with a
// half-updated start.
void CMuxPosPassThru::RegisterMediaTime(REFERENCE_TIME start, REFERENCE_TIME stop) {
    CAutoLock guard(&_lock);
    _media_start = start;
    _media_stop = stop;
    _time_recorded = true;
}

HRESULT CMuxPosPassThru::GetCurrentPosition(LONGLONG* current) {
    {
        // With a base of 50,000,000 and a recorded start of 20,000,000 the answer is 70,000,000,
        // which is 7 seconds in 100 ns units. The inner block ends the lock before the upstream
        // call below.
        CAutoLock guard(&_lock);
        if (_time_recorded) {
            if (current == nullptr)
                return E_POINTER;
            *current = _upstream.PositionBase() + _media_start;
            return S_OK;
        }
    }
    return _upstream.GetCurrentPosition(current);
}

template <class Call>
HRESULT CMuxPosPassThru::FirstPosition(Call&& call) {
    // Stays the answer when no upstream pin offers IMediaPosition.
    HRESULT result = VFW_E_NO_INTERFACE;
    _upstream.WalkInputs<IMediaPosition>([&](IMediaPosition* p) {
        result = call(p);
        // Ends the walk, so later pins are not asked even when this one fails.
        return false;
    });
    return result;
}

// Asks every upstream pin in turn; the last answer stays in `can`, an error ends the walk.
template <class Call>
HRESULT CMuxPosPassThru::EveryPosition(LONG* can, Call&& call) {
    if (!can)
        return E_POINTER;
    HRESULT result = S_OK;
    _upstream.WalkInputs<IMediaPosition>([&](IMediaPosition* p) {
        result = call(p);
        return SUCCEEDED(result);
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
    // Zero is refused before an upstream pin sees it; other rates are left to the first pin to
    // judge.
    if (rate == 0)
        return E_INVALIDARG;
    return FirstPosition([&](IMediaPosition* p) { return p->put_Rate(rate); });
}
HRESULT CMuxPosPassThru::get_Rate(double* rate) {
    return FirstPosition([&](IMediaPosition* p) { return p->get_Rate(rate); });
}
HRESULT CMuxPosPassThru::CanSeekForward(LONG* can) {
    return EveryPosition(can, [&](IMediaPosition* p) { return p->CanSeekForward(can); });
}
HRESULT CMuxPosPassThru::CanSeekBackward(LONG* can) {
    return EveryPosition(can, [&](IMediaPosition* p) { return p->CanSeekBackward(can); });
}
