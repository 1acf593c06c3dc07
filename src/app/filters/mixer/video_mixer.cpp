/*
 * Mixes two inputs into one picture stream, one frame per Step. An input's Receive lays a picture
 * over the sample's buffer and moves the start of a sample that overlaps the one before it in a
 * transition; Step then picks the next input, looks up the clip that covers its sample and passes,
 * drops or renders it. Samples carry stream times and clips timeline times, so Receive,
 * FindTransitionClip and Step convert between them with the seek start and rate. The clip cursor,
 * the last mixed clip and the two options are used under the clip lock.
 */
#include "app/filters/mixer/video_mixer.h"

#include <algorithm>

#include "app/foundation/timecode.h"
#include "app/model/transitions/transition.h"
#include "common/graph/media_type_util.h"

namespace fw {

namespace {

std::atomic<int> g_video_mixers{0};

constexpr REFERENCE_TIME kMs = 10000;
// The look-back of the transition search: 2 ms before a sample's stop.
constexpr REFERENCE_TIME kSearchMargin = 20000;
// Lateness is counted in whole frames of 40 ms; at most five of six frames are dropped.
constexpr REFERENCE_TIME kLatePeriod = 400000;
constexpr int kMostSkipped = 6;
constexpr int kVideoKind = 0;
constexpr int kPlainKind = 2;

double Clamp01(double value) {
    return value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
}

BITMAPINFO* ConnectionBitmap(CMediaType& mt) {
    const VIDEOINFOHEADER* info = MediaTypeUtil::GetVideoInfoHeader(mt);
    if (!info)
        return nullptr;
    return reinterpret_cast<BITMAPINFO*>(const_cast<BITMAPINFOHEADER*>(&info->bmiHeader));
}

}  // namespace

// Progress runs from one frame after the clip's start to one frame before its end, so the
// outermost frames get 0 and 1. For a clip from 0 to 1 s, 40 ms frames and a sample from 480 to
// 520 ms, a is 40 ms and the length 920 ms; p is 440/920 = 0.478, q is 480/920 = 0.522, and the
// results are about 0.489 and 0.511.
TransitionProgress ComputeTransitionProgress(Clip& clip, REFERENCE_TIME start, REFERENCE_TIME stop,
                                             REFERENCE_TIME frame) {
    const REFERENCE_TIME a = clip.GetStartRefTime() + frame;
    const REFERENCE_TIME b = clip.GetEndRefTime(kPlainKind) - frame;
    if (start + kMs < a)
        return {0.0, 0.0};
    // A clip of two frames or less leaves no room between a and b and counts as finished.
    if (stop - kMs > b || b <= a)
        return {1.0, 1.0};
    const double length = double((b - a) / kMs);
    const double p = double((start - a) / kMs) / length;
    const double q = double((stop - a) / kMs) / length;
    return {Clamp01((3 * p + q) / 4), Clamp01((p + 3 * q) / 4)};
}

// VideoMixerInputPin ------------------------------------------------------------------------------

VideoMixerInputPin::VideoMixerInputPin(VideoMixerFilter* filter, HRESULT* hr, LPCWSTR name, int index)
    : MixerInputPin("VideoMixerInputPin", filter, hr, name, index), _video(filter) {}

HRESULT VideoMixerInputPin::Receive(IMediaSample* sample) {
    if (!sample)
        return E_POINTER;
    BYTE* bits = nullptr;
    sample->GetPointer(&bits);
    if (BITMAPINFO* info = ConnectionBitmap(m_mt))
        _picture.Attach(info, bits);
    // Zero stands for no sample since the last flush: there is no earlier stop to compare with, so
    // the times are only noted.
    if (_last_stop != 0) {
        REFERENCE_TIME start = 0, stop = 0;
        sample->GetTime(&start, &stop);
        const REFERENCE_TIME previous_stop = _last_stop;
        _last_start = start;
        _last_stop = stop;
        if (start < previous_stop) {
            Clip* clip = _video->FindTransitionClip(start, stop);
            if (clip && clip->IsTransition()) {
                const double rate = _video->SeekRate() > 0 ? _video->SeekRate() : 1.0;
                REFERENCE_TIME begin = clip->GetStartRefTime() - _video->SeekStart();
                if (rate != 1.0)
                    begin = static_cast<REFERENCE_TIME>(begin / rate);
                start = std::max(previous_stop, begin);
                sample->SetTime(&start, &stop);
            }
        }
    } else {
        sample->GetTime(&_last_start, &_last_stop);
    }
    return MixerInputPin::Receive(sample);
}

// A seek may go back in time; the old stop, if kept, would make the first new sample look like an
// overlap.
HRESULT VideoMixerInputPin::EndFlush() {
    _last_start = _last_stop = 0;
    return MixerInputPin::EndFlush();
}

// VideoMixerFilter --------------------------------------------------------------------------------

CUnknown* VideoMixerFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    return new (std::nothrow) VideoMixerFilter(outer, hr);
}

VideoMixerFilter::VideoMixerFilter(IUnknown* outer, HRESULT* hr)
    : MixerFilter("VideoMixerFilter", outer, hr, CLSID_VideoMixerFilter, "VidMxr", ++g_video_mixers) {
    AddOutputPin(hr);
    AddInputPin(hr);
    AddInputPin(hr);
}

VideoMixerFilter::~VideoMixerFilter() = default;

HRESULT VideoMixerFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IVideoMixer::kIid)
        return GetInterface(static_cast<IVideoMixer*>(this), object);
    return MixerFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT VideoMixerFilter::SetVideoInterleave(int interleave) {
    CAutoLock lock(this);
    _interleave = interleave;
    return S_OK;
}

HRESULT VideoMixerFilter::SetHoldWindow(int index, REFERENCE_TIME start, REFERENCE_TIME stop) {
    if (!ValidIndex(index))
        return E_FAIL;
    Input(index)->SetHoldWindow(start, stop);
    return S_OK;
}

HRESULT VideoMixerFilter::SetTransitionOption2(int value) {
    CAutoLock lock(&_clip_lock);
    _option2 = value;
    return S_OK;
}

HRESULT VideoMixerFilter::SetTransitionOption1(int value) {
    CAutoLock lock(&_clip_lock);
    _option1 = value;
    return S_OK;
}

// Forgets the last mixed clip on either change of the flag, so that after a seek Step may again
// render a transition from a single picture.
void VideoMixerFilter::SetFlushing(bool flushing) {
    MixerFilter::SetFlushing(flushing);
    CAutoLock lock(&_clip_lock);
    _last_transition_clip = nullptr;
}

MixerInputPin* VideoMixerFilter::CreateInputPin(HRESULT* hr, LPCWSTR name, int index) {
    return new VideoMixerInputPin(this, hr, name, index);
}

bool AssetTransitionRenderer::IsTypeTwo() const {
    return _transition && _transition->IsFadeBlack();
}

int AssetTransitionRenderer::Render(Clip& clip, Dib& destination, const Dib* a, const Dib* b, int interleave,
                                    double progress1, double progress2, int option1, int option2) {
    if (!_transition) return 0;
    _transition->RenderFrame(&clip, &destination, a, b, interleave, progress1, progress2, option1, option2);
    return 0;
}

// The one renderer object is pointed at this clip's transition and handed out, so the result holds
// only until the next call.
TransitionRenderer* VideoMixerFilter::TransitionOf(Clip& clip) {
    Transition* transition = TransitionOfAsset(clip.GetAsset());
    if (!transition) return nullptr;
    // Only the streaming thread renders, one frame at a time.
    _asset_renderer.SetTransition(transition);
    return &_asset_renderer;
}

// Returns the first clip from the cursor on that starts no later than b and ends after a. With a
// seek start of 10 s, rate 2 and a sample from 1.00 to 1.04 s, a is 12.00 s and b is 12.078 s, so
// a clip starting at 12.079 s is left to the next sample.
Clip* VideoMixerFilter::FindTransitionClip(REFERENCE_TIME start, REFERENCE_TIME stop) {
    CAutoLock lock(&_clip_lock);
    if (!_clip_list)
        return nullptr;
    const double rate = SeekRate() > 0 ? SeekRate() : 1.0;
    const REFERENCE_TIME a = SeekStart() + static_cast<REFERENCE_TIME>(rate * start);
    const REFERENCE_TIME b = SeekStart() + static_cast<REFERENCE_TIME>(rate * stop) - kSearchMargin;
    Clip* clip = _cached_clip.Get();
    if (!clip) {
        clip = _clip_list->FindFirstClip(track::kAll, asset_kind::kAnyKind, 0);
        _cached_clip = clip;
    }
    for (; clip; clip = clip->GetNextLink()) {
        if (clip->GetStartRefTime() > b)
            return nullptr;
        if (clip->GetEndRefTime(MediaKind()) > a)
            return clip;
        // Only a clip that has already ended moves the cursor, so one that covers several frames
        // is found again by the next search. Clips before the cursor are not looked at again.
        _cached_clip = clip;
    }
    return nullptr;
}

void VideoMixerFilter::Step() {
    if (IsFlushing())
        return;
    MixerInputPin* chosen = SelectNext();
    if (!chosen)
        return;
    SetQualityToAllInputs(false);
    if (chosen->GetState() == MixerInputPin::kEosPending) {
        ReleaseEndOfStream();
        return;
    }
    RefPtr<Clip> clip = FindTransitionClip(chosen->Start(), chosen->Stop());
    if (!clip) {
        TrimOthers(chosen);
        chosen->MarkReady();
        return;
    }
    const double rate = SeekRate() > 0 ? SeekRate() : 1.0;
    const REFERENCE_TIME end = static_cast<REFERENCE_TIME>((clip->GetStartRefTime() - SeekStart()) / rate) +
                               static_cast<REFERENCE_TIME>(clip->GetLimitedDurationRefTime(kVideoKind) / rate);
    TransitionRenderer* transition = TransitionOf(*clip);
    const bool type_two = transition && transition->IsTypeTwo();

    // a is the roll the transition leaves and b the one it goes to: near the end of the progress a
    // is discarded and b shown. The alternate-roll flag decides which input plays which part.
    auto* a = static_cast<VideoMixerInputPin*>(Input(clip->IsAlternateRoll() ? 0 : 1));
    auto* b = static_cast<VideoMixerInputPin*>(Input(clip->IsAlternateRoll() ? 1 : 0));
    auto* other = static_cast<VideoMixerInputPin*>(chosen == a ? b : a);
    bool a_counts = a->GetState() == MixerInputPin::kPending && a->Start() <= end;
    bool b_counts = b->GetState() == MixerInputPin::kPending;

    bool last_rendered;
    {
        CAutoLock lock(&_clip_lock);
        last_rendered = _last_transition_clip.Get() == clip.Get();
    }
    // With both pictures waiting, an open-ended clip uses a alone. Otherwise, if b begins after
    // the clip's end and more than 1 ms after a's stop, there is nothing to mix, so a is dropped
    // and the next Step decides anew.
    if (a_counts && b_counts) {
        if (clip->IsOpenEnd()) {
            b_counts = false;
        } else if (b->Start() > end && b->Start() > a->Stop() + kMs) {
            a->Discard();
            return;
        }
    } else if ((!type_two && last_rendered) || (!a_counts && !b_counts)) {
        // A lone picture passes unmixed once this clip has mixed both rolls, unless the transition
        // fades through black, which may go on with one picture.
        chosen->MarkReady();
        return;
    }

    const TransitionProgress progress =
        ComputeTransitionProgress(*clip, SeekStart() + static_cast<REFERENCE_TIME>(rate * chosen->Start()),
                                  SeekStart() + static_cast<REFERENCE_TIME>(rate * std::min(chosen->Stop(), end)),
                                  Timecode(1).ToReferenceTime());
    if (progress.first >= 0.99 && b_counts) {
        if (a_counts)
            a->Discard();
        b->MarkReady();
        return;
    }
    // A lead-out clip shows b plain from half way, a lead-in clip shows a plain until half way;
    // the other half of each can be rendered.
    if (clip->IsLeadOut() && b_counts && progress.first >= 0.5) {
        if (a_counts)
            a->Discard();
        b->MarkReady();
        return;
    }
    if (clip->IsLeadIn() && a_counts && progress.first < 0.5) {
        a->MarkReady();
        return;
    }

    // The output takes over the earlier start, so discarding the other input's sample below leaves
    // no hole in the stream.
    if (other->GetState() == MixerInputPin::kPending && other->Start() < chosen->Start())
        chosen->SetStart(other->Start());
    TrimOthers(chosen);
    // This may be the very picture passed as a or b, in which case the transition reads from and
    // draws into the same buffer.
    Dib& destination = static_cast<VideoMixerInputPin*>(chosen)->Picture();
    const Dib* picture_a = a_counts ? &a->Picture() : nullptr;
    const Dib* picture_b = b_counts ? &b->Picture() : nullptr;
    SetQualityToAllInputs(true);
    int option1, option2;
    {
        CAutoLock lock(&_clip_lock);
        if (a_counts && b_counts)
            _last_transition_clip = clip;
        option1 = _option1;
        option2 = _option2;
    }
    if (transition) {
        const REFERENCE_TIME late = LastQuality().Late;
        if (late <= 0) {
            _skip_counter = 0;
            _skip_divisor = 0;
        } else {
            // At 130 ms late the divisor is 130 / 40 = 3: counters 0, 3 and 6 are rendered and
            // those between are dropped. Below 80 ms it is 0 or 1 and nothing is dropped.
            int divisor = static_cast<int>(std::min<REFERENCE_TIME>(late / kLatePeriod, kMostSkipped));
            // A smaller divisor starts the count anew, so the first frame after the lateness eases
            // is rendered.
            if (divisor < _skip_divisor)
                _skip_counter = 0;
            _skip_divisor = divisor;
            const int counter = _skip_counter++;
            if (divisor > 1 && counter % divisor != 0) {
                // The frame is dropped for both rolls: the other input's picture of the same time
                // would otherwise be rendered in its place.
                if (other->GetState() == MixerInputPin::kPending && other->Stop() <= chosen->Stop() + kMs)
                    other->Discard();
                chosen->Discard();
                return;
            }
        }
        transition->Render(*clip, destination, picture_a, picture_b, _interleave, progress.first, progress.second,
                           option1, option2);
    }
    // The other picture is used up if it ends with this one; if it lasts more than 1 ms longer, it
    // stays pending for the next Step.
    if (other->GetState() == MixerInputPin::kPending && other->Stop() <= chosen->Stop() + kMs)
        other->Discard();
    chosen->MarkReady();
}

}  // namespace fw
