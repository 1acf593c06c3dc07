/*
 * Gives a seeking object its interface lookup and its reference on a held object, sets up the
 * pass-through's rules for upstream seeks, and copies times and flags between samples.
 * CXMediaSeeking answers for IMediaSeeking and leaves other interfaces to CUnknown; the reference
 * taken in its constructor is given back in its destructor.
 */
#include "app/filters/mixer/seeking_pass_thru.h"

#include "platform/graph/uuids.h"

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

namespace {

constexpr UpstreamSeekingRules kPassThruRules{UpstreamSeekingRules::Pins::kKept, UpstreamSeekingRules::Failures::kRefuse,
                                              UpstreamSeekingRules::Answers::kOwnRange, SeekingPassThru::kCapabilities};

}  // namespace

SeekingPassThru::SeekingPassThru(const char* name) : UpstreamPassThru(kPassThruRules, nullptr, name) {
    // The list asks through this lambda, so a derived class's IsPinExcluded override decides for
    // each pin at the time of the question.
    _upstream.SetExclusion([this](int index) { return IsPinExcluded(index); });
}

bool SeekingPassThru::IsPinExcluded(int) {
    return false;
}

HRESULT CopySampleProperties(IMediaSample* source, IMediaSample* target) {
    if (!source || !target)
        return E_POINTER;
    REFERENCE_TIME start = 0, stop = 0;
    // Only S_OK counts: a sample with a start but no stop answers with another success code, and
    // the target then keeps the times it had.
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
