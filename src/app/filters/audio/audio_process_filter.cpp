/*
 * Applies the effects of timeline clips to an audio stream, block by block and in place. Transform
 * asks FindClip for the clip under the block, picks the preview list or the clip's own effects,
 * and hands the sound to ProcessPiece, whole or in pieces. The application steers this through the
 * IEffectProcess calls while the stream runs, so Transform holds the clip-list lock during its
 * search and processing, and SetClipList waits for it. Seeks asked of the output pin go to the
 * pass-through object, whose seek start turns stream times into timeline times.
 */
#include "app/filters/audio/audio_process_filter.h"
#include "platform/graph/pin_pair.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "app/filters/mixer/seeking_pass_thru.h"
#include "app/model/clip_iterator.h"
#include "app/model/effect_list.h"
#include "app/model/effect_registry.h"
#include "app/model/track_info.h"
#include "common/graph/check_hresult.h"
#include "platform/system/clock.h"

namespace fw {
namespace {

std::atomic<int> g_audio_processes{0};

constexpr int kChannels = 2;
constexpr int kBytesPerFrame = kChannels * int(sizeof(float));
constexpr int32_t kSampleRate = 48000;
// How many values describe an audio buffer to the effect chain.
constexpr int kAudioFormatCount = 6;

class AudioProcessOutput final : public CTransInPlaceOutputPin {
public:
    AudioProcessOutput(AudioProcessFilter* filter, HRESULT* hr)
        : CTransInPlaceOutputPin("AudioProcess output pin", filter, hr, u"AudioProcess Output"), _process(filter),
          _trace_name(filter->FilterName() + "O") {}

    // Position and seeking requests must reach the filter's own pass-through, because FindClip and
    // Transform add its seek start to the sample times.
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if ((iid == IMediaPosition::kIid || iid == IMediaSeeking::kIid) && _process->PassThru() != nullptr)
            return _process->PassThru()->NonDelegatingQueryInterface(iid, object);
        return CTransInPlaceOutputPin::NonDelegatingQueryInterface(iid, object);
    }

    const std::string& TraceName() const { return _trace_name; }

private:
    AudioProcessFilter* _process;
    std::string _trace_name;
};

}  // namespace

AudioProcessFilter::AudioProcessFilter(const char* name, IUnknown* outer, int32_t track, HRESULT* hr)
    : CTransInPlaceFilter(name != nullptr ? name : "AudioProcess", outer, CLSID_EffectProcessFilter, hr, true),
      _instance(++g_audio_processes), _track(track) {
    // The name has to be set before CreatePin runs: the output pin copies it into its trace name
    // while it is constructed.
    _name = "AudioProcess" + std::to_string(_instance);
    _seeking_pass_thru = new (std::nothrow) SeekingPassThru("AudioProcessFilter seeking");
    if (_seeking_pass_thru != nullptr)
        _seeking_pass_thru->NonDelegatingAddRef();
    if ((CreatePin(0) == nullptr || _seeking_pass_thru == nullptr) && hr != nullptr)
        *hr = E_OUTOFMEMORY;
}

AudioProcessFilter::~AudioProcessFilter() {
    // The effect instances this filter took must not keep it as their owner.
    if (EffectRegistry* registry = GetEffectRegistry())
        registry->ReleaseOwner(static_cast<IEffectProcess*>(this));
    {
        CAutoLock lock(&_clip_list_lock);
        _current_clip = nullptr;
        _clip_list = nullptr;
    }
    if (_seeking_pass_thru != nullptr)
        _seeking_pass_thru->NonDelegatingRelease();
}

CUnknown* AudioProcessFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    auto* filter = new (std::nothrow) AudioProcessFilter(nullptr, outer, track::kAudio1, hr);
    if (filter == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
    return filter;
}

HRESULT AudioProcessFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IEffectProcess::kIid)
        return GetInterface(static_cast<IEffectProcess*>(this), object);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(iid, object);
}

CBasePin* AudioProcessFilter::CreatePin(int index) {
    return PinOfPair(
        m_pInput, m_pOutput, index,
        [this](HRESULT* hr) { return new (std::nothrow) CTransInPlaceInputPin("AudioProcess input pin", this, hr, u"AudioProcess Input"); },
        [this](HRESULT* hr) { return new (std::nothrow) AudioProcessOutput(this, hr); });
}

// Only the format block's kind and the subtype are tested here. The layout Transform reads, stereo
// planar floats at 48000 Hz, is a precondition the upstream has to meet.
HRESULT AudioProcessFilter::CheckInputType(const CMediaType* mt) {
    return mt != nullptr && mt->formattype == FORMAT_WaveFormatEx && mt->subtype == MEDIASUBTYPE_PCM ? S_OK : S_FALSE;
}

HRESULT AudioProcessFilter::CheckTransform(const CMediaType*, const CMediaType*) {
    return S_OK;
}

HRESULT AudioProcessFilter::CompleteConnect(PIN_DIRECTION direction, IPin* receive_pin) {
    if (direction == PINDIR_INPUT) {
        _input_type = &m_pInput->CurrentMediaType();
        if (_seeking_pass_thru != nullptr) {
            CBasePin* pins[] = {m_pInput};
            CheckHResult(_seeking_pass_thru->SetPins(pins, nullptr, 1), "AudioProcessFilter _seeking_pass_thru->SetPins");
        }
    }
    return CTransInPlaceFilter::CompleteConnect(direction, receive_pin);
}

HRESULT AudioProcessFilter::BreakConnect(PIN_DIRECTION direction) {
    // Only the input's upstream answers the seeks; a failed try of an output type must not lose it.
    if (direction == PINDIR_INPUT && _seeking_pass_thru != nullptr)
        _seeking_pass_thru->ClearPins();
    return CTransInPlaceFilter::BreakConnect(direction);
}

HRESULT AudioProcessFilter::EndFlush() {
    {
        // After a seek the search starts again at the first clip.
        CAutoLock lock(&_clip_list_lock);
        _current_clip = nullptr;
    }
    return CTransInPlaceFilter::EndFlush();
}

HRESULT AudioProcessFilter::SetVideoInterleave(LONG) {
    return S_OK;
}

// The current clip is dropped with the old list, since FindClip would otherwise go on walking the
// old list's links.
HRESULT AudioProcessFilter::SetClipList(ClipList* clips) {
    CAutoLock lock(&_clip_list_lock);
    _clip_list = clips;
    _current_clip = nullptr;
    return S_OK;
}

namespace {

// The filter's own copy of a clip of the movie: the clip on the same track with the same start.
Clip* FindCopy(ClipList& list, const Clip& clip) {
    ClipIterator clips(list, clip.GetTrack());
    for (Clip* q = clips.First(); q != nullptr; q = clips.Next())
        if (q->GetStart(false) == clip.GetStart(false))
            return q;
    return nullptr;
}

}  // namespace

// The caller passes a clip of the movie, so the value is set on the filter's matching copy. A
// missing list, copy or effect is not an error: the call then changes nothing and still returns
// S_OK.
HRESULT AudioProcessFilter::SetEffectParameter(Clip* clip, EffectType* effect, LONG parameter, const VARIANT* value) {
    if (!_clip_list || clip == nullptr || value == nullptr)
        return S_OK;
    Clip* copy = FindCopy(*_clip_list, *clip);
    if (copy == nullptr)
        return S_OK;
    EffectList* effects = copy->GetEffectList();
    if (effects == nullptr)
        return S_OK;
    if (EffectUse* use = effects->Find(effect))
        effects->SetValue(*use, nullptr, parameter, *value, nullptr);
    return S_OK;
}

HRESULT AudioProcessFilter::SetPreviewEffectList(Clip* clip, EffectList* list) {
    if (!_clip_list)
        return S_OK;
    // A null clip, or one without a copy here, clears the preview. The list is kept as a bare
    // pointer, so the caller must keep it alive until it is replaced or cleared.
    Clip* copy = clip != nullptr ? FindCopy(*_clip_list, *clip) : nullptr;
    _preview_effect_list = copy != nullptr ? list : nullptr;
    return S_OK;
}

// Tells whether a clip of this filter's track overlaps the given one in time. The early S_FALSE
// relies on the clips coming in order of start. For a clip from 10 s to 20 s, a track clip at 0-5
// s is passed over and one at 25-30 s ends the search with S_FALSE, while one at 15-25 s gives
// S_OK.
HRESULT AudioProcessFilter::CoversClip(Clip* clip) {
    if (!_clip_list || clip == nullptr)
        return S_FALSE;
    const int64_t plain_end = clip->GetEndRefTime(2);
    const int64_t start = clip->GetStartRefTime();
    ClipIterator clips(*_clip_list, _track);
    for (Clip* q = clips.First(); q != nullptr; q = clips.Next()) {
        if (plain_end < q->GetStartRefTime())
            return S_FALSE;
        if (start < q->GetStart(false).ToReferenceTime() + q->GetDuration(false).ToReferenceTime())
            return S_OK;
    }
    return S_FALSE;
}

// The pointer is handed out without adding a reference. It is null, still with S_OK, after a flush
// or a new list until the next search.
HRESULT AudioProcessFilter::GetCurrentClip(Clip** clip) {
    if (clip == nullptr)
        return E_FAIL;
    *clip = _current_clip.Get();
    return S_OK;
}

// This call and the next three are refused, and their output arguments are left untouched.
HRESULT AudioProcessFilter::SetFixedClip(Clip*, EffectType*) {
    return E_FAIL;
}

HRESULT AudioProcessFilter::GetProcessedCount(LONG*) {
    return E_FAIL;
}

HRESULT AudioProcessFilter::GetCachedFrame(EffectType*, int64_t, BOOL*, LONG*, LONG*, void**) {
    return E_FAIL;
}

HRESULT AudioProcessFilter::SetShowLastFrame(BOOL) {
    return E_FAIL;
}

HRESULT AudioProcessFilter::SetThrottle(BOOL throttle) {
    _throttle = throttle;
    return S_OK;
}

// The search only moves forward from the current clip, which is why a flush has to clear it. With
// a seek start of 10 s, a block at 0.5 s lies at 10.5 s on the timeline: a clip at 0-8 s is
// skipped and one at 10-12 s is found and remembered.
Clip* AudioProcessFilter::FindClip(IMediaSample* sample) {
    if (!_clip_list)
        return nullptr;
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    const REFERENCE_TIME seek_start = _seeking_pass_thru != nullptr ? _seeking_pass_thru->GetSeekStart() : 0;
    start += seek_start;
    stop += seek_start;
    if (!_current_clip)
        _current_clip = _clip_list->FindFirstClip(track::kAll, asset_kind::kAnyKind, selection::kAny);
    for (Clip* clip = _current_clip.Get(); clip != nullptr; clip = clip->GetNextLink()) {
        // The block lies in the gap before this clip. The current clip stays as it was, so the
        // next block resumes from the same place.
        if (stop < clip->GetStartRefTime())
            return nullptr;
        if (start < clip->GetEndRefTime(1)) {
            _current_clip = clip;
            return clip;
        }
    }
    return nullptr;
}

HRESULT AudioProcessFilter::ProcessPiece(Clip* clip, EffectList* effects, REFERENCE_TIME timeline_start, float* data,
                                         int frames) {
    // Effects count time from before the front cut. For a clip starting at 10 s with a start cut
    // of 2 s, a block at 13 s has position 5 s; the length likewise includes both cuts.
    const int64_t position =
        timeline_start - clip->GetStartRefTime() + clip->GetRangeCutStart().ToReferenceTime();
    const int64_t length = clip->GetLimitedDurationRefTime(2) + clip->GetRangeCutEnd().ToReferenceTime() +
                           clip->GetRangeCutStart().ToReferenceTime();
    const int32_t format[kAudioFormatCount] = {frames, kChannels, int32_t(sizeof(float)), kSampleRate, 0, 0};
    bool in_work_buffer = false;
    // The 64-bit timeline time travels as its low and high 32-bit halves. The work buffer holds
    // two channels of kChainFrames, so a call must not pass more frames than that.
    effects->Process(position, length, int(uint32_t(uint64_t(timeline_start))), int(uint32_t(uint64_t(timeline_start) >> 32)),
                     data, static_cast<IEffectProcess*>(this), nullptr, clip, kAudioFormatCount, format, nullptr,
                     _work_buffer.data(), &in_work_buffer);
    // The chain may leave its result in either buffer, and the caller reads only `data`.
    if (in_work_buffer)
        std::memcpy(data, _work_buffer.data(), size_t(frames) * kChannels * sizeof(float));
    return S_OK;
}

HRESULT AudioProcessFilter::Transform(IMediaSample* sample) {
    CAutoLock receive(&_receive_lock);
    BYTE* bytes = nullptr;
    if (FAILED(sample->GetPointer(&bytes)) || bytes == nullptr)
        return S_OK;
    const int frames = sample->GetActualDataLength() / kBytesPerFrame;
    auto* data = reinterpret_cast<float*>(bytes);

    if (_throttle) {
        // The block that finds the counter at zero sleeps and refills it, so 300 blocks pass
        // between two sleeps. Sleeping before the clip-list lock is taken keeps SetClipList from
        // waiting on it.
        if (_throttle_counter.fetch_sub(1) == 0) {
            _throttle_counter = kThrottleBlocks;
            Clock::SleepMs(kThrottleSleepMs);
        }
    }

    CAutoLock clips(&_clip_list_lock);
    Clip* clip = FindClip(sample);
    if (clip == nullptr)
        return S_OK;
    EffectList* effects = _preview_effect_list.load();
    if (effects == nullptr)
        effects = clip->GetEffectList();
    // With no effects the sample goes on unchanged.
    if (effects == nullptr || effects->GetAt(0) == nullptr)
        return S_OK;

    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    const REFERENCE_TIME t0 = start + (_seeking_pass_thru != nullptr ? _seeking_pass_thru->GetSeekStart() : 0);
    if (frames <= kChainFrames)
        return ProcessPiece(clip, effects, t0, data, frames);

    // A longer block than the chain takes goes through in pieces, each laid out planar on its own.
    std::array<float, 2 * kChainFrames> piece{};
    // For 2500 frames the pieces are 1024, 1024 and 452 frames long.
    for (int first = 0; first < frames; first += kChainFrames) {
        const int n = std::min(kChainFrames, frames - first);
        std::memcpy(piece.data(), data + first, size_t(n) * sizeof(float));
        // The second channel begins `frames` floats into the block, but only `n` floats into the
        // piece, since the chain expects the channels back to back for the count it is given.
        std::memcpy(piece.data() + n, data + frames + first, size_t(n) * sizeof(float));
        // Each time is worked out from the block's start, so rounding does not add up: the pieces
        // at frames 1024 and 2048 start 213333 and 426666 units after t0.
        const REFERENCE_TIME at = t0 + int64_t(first) * UNITS / kSampleRate;
        ProcessPiece(clip, effects, at, piece.data(), n);
        std::memcpy(data + first, piece.data(), size_t(n) * sizeof(float));
        std::memcpy(data + frames + first, piece.data() + n, size_t(n) * sizeof(float));
    }
    return S_OK;
}

}  // namespace fw
