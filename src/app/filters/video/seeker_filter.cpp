/*
 * Provides a filter that answers seeking queries through its output pin, and a throttle that keeps
 * two streams in step. The throttle's Transform reports each sample's start time to the partner
 * and, when told that it is too far ahead, blocks its own streaming thread until the partner
 * passes it or ends, or this side stops or flushes. _last_start, _holding and _hold_event are
 * therefore touched from both streams' threads.
 */
#include "app/filters/video/seeker_filter.h"

#include <atomic>
#include <cstdio>
#include <new>

#include "common/graph/media_type_util.h"

namespace fw {
namespace {

std::atomic<int> g_seeker_count{0};
std::atomic<int> g_throttle_count{0};

std::string Numbered(const char* word, int number) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%d", word, number);
    return name;
}

// States its allocator needs: whole audio frames for sound, else 4-byte alignment.
class SeekerInputPin : public CTransInPlaceInputPin {
public:
    SeekerInputPin(CTransInPlaceFilter* filter, HRESULT* hr)
        : CTransInPlaceInputPin("SeekerInputPin", filter, hr, u"SeekerInputPin") {}

    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override {
        if (props == nullptr)
            return E_POINTER;
        const HRESULT hr = CTransInPlaceInputPin::GetAllocatorRequirements(props);
        if (FAILED(hr) && hr != E_NOTIMPL)
            return hr;
        if (hr == E_NOTIMPL)
            *props = ALLOCATOR_PROPERTIES{};
        // Sound is aligned to whole frames: 16-bit stereo gives 16 * 2 / 8 = 4, 24-bit stereo 6. A
        // format that states 0 bits per sample, as compressed sound may, keeps the 4.
        LONG align = 4;
        if (IsConnected()) {
            if (const WAVEFORMATEX* wave = MediaTypeUtil::GetWaveFormat(CurrentMediaType())) {
                const LONG frame = LONG(wave->wBitsPerSample) * wave->nChannels / 8;
                if (frame > 0)
                    align = frame;
            }
        }
        props->cbAlign = align;
        return S_OK;
    }
};

}  // namespace

CUnknown* SeekerFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    auto* filter = new (std::nothrow) SeekerFilter(outer, hr);
    if (filter == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
    return filter;
}

SeekerFilter::SeekerFilter(IUnknown* outer, HRESULT* hr)
    : CTransInPlaceFilter(Numbered("Seeker", ++g_seeker_count).c_str(), outer, CLSID_SeekerFilter, hr, false) {
    // The pins must exist from the start, since NonDelegatingQueryInterface uses m_pOutput without
    // a check.
    CreatePin(0);
}

CBasePin* SeekerFilter::CreatePin(int index) {
    if (m_pInput == nullptr) {
        HRESULT hr = S_OK;
        m_pInput = new SeekerInputPin(this, &hr);
        m_pOutput = new CTransInPlaceOutputPin("Output", this, &hr, u"Output");
    }
    if (index == 0)
        return m_pInput;
    if (index == 1)
        return m_pOutput;
    return nullptr;
}

HRESULT SeekerFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IID_IMediaSeeking || iid == IID_IMediaPosition)
        return m_pOutput->NonDelegatingQueryInterface(iid, object);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(iid, object);
}

CUnknown* ThrottleFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    auto* filter = new (std::nothrow) ThrottleFilter(outer, hr);
    if (filter == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
    return filter;
}

ThrottleFilter::ThrottleFilter(IUnknown* outer, HRESULT* hr)
    : CTransInPlaceFilter(Numbered("ThrottleFilter", ++g_throttle_count).c_str(), outer, CLSID_ThrottleFilter, hr,
                          false) {
    _hold_event.Set();
}

HRESULT ThrottleFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IID_IThrottle)
        return GetInterface(static_cast<IThrottle*>(this), object);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(iid, object);
}

// No reference is taken, so the pointer must be replaced or set to null before the partner goes
// away. With null, Transform lets samples straight through.
HRESULT ThrottleFilter::SetPartner(IThrottle* partner) {
    _partner = partner;
    return S_OK;
}

void ThrottleFilter::ReleaseHold() {
    _holding = false;
    _hold_event.Set();
}

// The partner calls this with its own sample time. With a lead limit of 5 and _last_start at 10,
// time 15 may go on and time 16 is held. While inactive or ended, *hold stays as the caller set
// it, so callers must zero it first.
HRESULT ThrottleFilter::Report(REFERENCE_TIME time, BOOL release, LONG* hold) {
    if (!_active || _ended)
        return S_OK;
    if (release) {
        ReleaseHold();
        return S_OK;
    }
    if (hold != nullptr)
        *hold = time - _last_start.load() > _lead_limit ? 1 : 0;
    // A held side waits until the partner has passed it, not just until the lead is back under the
    // limit: held at 16, it stays held on a report of 12 and goes on at 17.
    if (_holding && time > _last_start.load())
        ReleaseHold();
    return S_OK;
}

HRESULT ThrottleFilter::Transform(IMediaSample* sample) {
    IThrottle* partner = _partner.load();
    if (!_active || partner == nullptr)
        return S_OK;
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    // Stored before the partner is asked, so that a report arriving from its thread is measured
    // against this sample.
    _last_start = start;
    _last_stop = stop;
    LONG hold = 0;
    partner->Report(start, FALSE, &hold);
    if (hold == 1) {
        _hold_event.Reset();
        _holding = true;
        // A release that came between the answer and the flag is caught by asking once more.
        hold = 0;
        partner->Report(start, FALSE, &hold);
        if (hold != 1)
            _holding = false;
        // Released by the partner catching up or ending, or by a stop or flush here.
        while (_holding && _active)
            _hold_event.Wait(INFINITE);
    }
    return S_OK;
}

HRESULT ThrottleFilter::StartStreaming() {
    _last_start = 0;
    _last_stop = 0;
    _ended = false;
    _holding = false;
    _active = true;
    _hold_event.Set();
    return S_OK;
}

HRESULT ThrottleFilter::StopStreaming() {
    _active = false;
    ReleaseHold();
    return S_OK;
}

HRESULT ThrottleFilter::Stop() {
    // Cleared before the release because the wait loop in Transform tests it; both come before the
    // base Stop, so that the streaming thread is already free to leave.
    _active = false;
    ReleaseHold();
    return CTransInPlaceFilter::Stop();
}

HRESULT ThrottleFilter::BeginFlush() {
    ReleaseHold();
    return CTransInPlaceFilter::BeginFlush();
}

HRESULT ThrottleFilter::EndOfStream() {
    IThrottle* partner = _partner.load();
    // This side will report no more times, so a partner held for it could wait forever. The time
    // of 0 is ignored when release is set.
    if (_active && partner != nullptr)
        partner->Report(0, TRUE, nullptr);
    // A repeated end of stream is not passed on until StartStreaming clears the flag.
    if (_ended.exchange(true))
        return S_FALSE;
    return CTransInPlaceFilter::EndOfStream();
}

}  // namespace fw
