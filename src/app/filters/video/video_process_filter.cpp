/*
 * Applies the effects of the clip a frame falls in to RGB frames, in place, and delivers the
 * result itself. Transform finds the clip by time, chooses its own effect list or the preview
 * list, and keeps copies of frames in a ring when effects need neighbouring frames. While an
 * effect runs, it can come back through GetCachedFrame for those neighbours, which relies on the
 * list, clip and format words that Transform has just set. The clip list is shared with the
 * setters under _clip_lock, and a seek must pass EndFlush so that the forward clip search starts
 * afresh.
 */
#include "app/filters/video/video_process_filter.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "app/filters/mixer/seeking_pass_thru.h"
#include "app/filters/video/sample_picture.h"
#include "app/foundation/settings.h"
#include "app/foundation/timecode.h"
#include "app/model/assets/asset.h"
#include "app/model/clip.h"
#include "app/model/clip_iterator.h"
#include "app/model/clip_list.h"
#include "app/model/effect_list.h"
#include "app/model/effect_registry.h"
#include "app/model/movie.h"
#include "app/model/track_info.h"
#include "app/foundation/app_services.h"
#include "common/graph/check_hresult.h"
#include "common/graph/media_type_util.h"
#include "platform/object/trace.h"

namespace fw {
namespace {

std::atomic<int> g_video_process_count{0};

constexpr int kThrottleFrames = 50;
constexpr auto kThrottlePause = std::chrono::milliseconds(50);
constexpr int kInterlacedHeight = 288;

std::string ProcessName(int instance) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%d", "VideoProcess", instance);
    return name;
}

int32_t Frames(int64_t reference_time) {
    return Timecode::FromReferenceTimeRounded(reference_time).GetSamples();
}

bool IsRgbVideo(const AM_MEDIA_TYPE& mt) {
    return mt.subtype == MEDIASUBTYPE_RGB24 || mt.subtype == MEDIASUBTYPE_RGB32;
}

// The clip list's clips on one track, walked in order.
template <class Visit>
Clip* FirstOnTrack(ClipList& list, int32_t track, Visit visit) {
    // Returns the first clip the visitor accepts, or null when the track has none.
    ClipIterator clips(list, track);
    for (Clip* clip = clips.First(); clip != nullptr; clip = clips.Next())
        if (visit(clip))
            return clip;
    return nullptr;
}

// Holds the two locks of a frame's effect run in their order, and lets both go on demand.
class EffectLocks {
public:
    explicit EffectLocks(CCritSec& clips) : _clips(clips) { Take(); }
    ~EffectLocks() { Release(); }
    void Take() {
        if (_held)
            return;
        // The effect lock comes first and the clip lock second. Code that needs both has to keep
        // this order, or two threads could each hold one and wait for the other.
        GetEffectLock().Lock();
        _clips.Lock();
        _held = true;
    }
    void Release() {
        if (!_held)
            return;
        _clips.Unlock();
        GetEffectLock().Unlock();
        _held = false;
    }

private:
    CCritSec& _clips;
    bool _held = false;
};

}  // namespace

// The output pin answers seeking with the filter's pass-through.

VideoProcessOutput::VideoProcessOutput(VideoProcessFilter* filter, HRESULT* hr)
    : CTransInPlaceOutputPin("VideoProcess output pin", filter, hr, u"VideoProcess Output"), _filter(filter),
      _trace_name(filter->Name() + "O") {}

// Seeking questions go to the filter's pass-through object. Without one, the base pin answers
// them.
HRESULT VideoProcessOutput::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if ((iid == IID_IMediaPosition || iid == IID_IMediaSeeking) && _filter->PassThru() != nullptr)
        return _filter->PassThru()->NonDelegatingQueryInterface(iid, object);
    return CTransInPlaceOutputPin::NonDelegatingQueryInterface(iid, object);
}

// The filter.

CUnknown* VideoProcessFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    auto* filter = new (std::nothrow) VideoProcessFilter(nullptr, outer, 0, hr);
    if (filter == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
    return filter;
}

VideoProcessFilter::VideoProcessFilter(const char* name, IUnknown* outer, int track, HRESULT* hr)
    : CTransInPlaceFilter(name != nullptr ? name : "VideoProcess", outer, CLSID_EffectProcessFilter, hr, true),
      _instance(++g_video_process_count), _track(track) {
    _name = ProcessName(_instance);
    // The allocation may fail without failing the filter, so the uses of this pointer test it for
    // null. The filter owns one reference, which the destructor gives back.
    _seeking_pass_thru = new (std::nothrow) SeekingPassThru;
    if (_seeking_pass_thru != nullptr)
        _seeking_pass_thru->NonDelegatingAddRef();
}

VideoProcessFilter::~VideoProcessFilter() {
    _cache.clear();
    // The registry is told that this owner is going while the object is still whole. It may itself
    // be gone by then, hence the test.
    if (EffectRegistry* registry = GetEffectRegistry())
        registry->ReleaseOwner(static_cast<IEffectProcess*>(this));
    _clips = nullptr;
    _current_clip = nullptr;
    _fixed_clip = nullptr;
    if (_seeking_pass_thru != nullptr)
        _seeking_pass_thru->NonDelegatingRelease();
}

HRESULT VideoProcessFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IEffectProcess::kIid)
        return GetInterface(static_cast<IEffectProcess*>(this), object);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(iid, object);
}

CBasePin* VideoProcessFilter::CreatePin(int index) {
    // Both pins are made on the first call, whichever index is asked for, so m_pInput alone tells
    // whether they exist.
    if (m_pInput == nullptr) {
        HRESULT hr = S_OK;
        m_pInput = new CTransInPlaceInputPin("VideoProcess input pin", this, &hr, u"VideoProcess Input");
        m_pOutput = new VideoProcessOutput(this, &hr);
    }
    if (index == 0)
        return m_pInput;
    if (index == 1)
        return m_pOutput;
    return nullptr;
}

// IEffectProcess.

HRESULT VideoProcessFilter::SetVideoInterleave(LONG mode) {
    _video_interleave = mode;
    return S_OK;
}

HRESULT VideoProcessFilter::SetClipList(ClipList* clips) {
    CAutoLock lock(&_clip_lock);
    _clips = clips;
    if (clips != nullptr)
        clips->PrepareTimes();
    // The remembered clip belongs to the old list. FindClip would otherwise go on walking the old
    // links.
    _current_clip = nullptr;
    return S_OK;
}

// The caller's clip may come from another copy of the list, so this filter's own clip is looked up
// by track and start time, and the value is set on that one. No match is not an error: the call
// then does nothing and returns S_OK.
HRESULT VideoProcessFilter::SetEffectParameter(Clip* clip, EffectType* effect, LONG parameter, const VARIANT* value) {
    CAutoLock lock(&_clip_lock);
    if (!_clips || clip == nullptr || value == nullptr)
        return S_OK;
    const Timecode start = clip->GetStart(false);
    Clip* own = FirstOnTrack(*_clips, clip->GetTrack(), [&](Clip* c) { return c->GetStart(false) == start; });
    if (own == nullptr || own->GetEffectList() == nullptr)
        return S_OK;
    if (EffectUse* use = own->GetEffectList()->Find(effect))
        own->GetEffectList()->SetValue(*use, nullptr, parameter, *value, nullptr);
    return S_OK;
}

HRESULT VideoProcessFilter::SetPreviewEffectList(Clip* clip, EffectList* list) {
    CAutoLock lock(&_clip_lock);
    if (!_clips)
        return S_OK;
    Clip* own = nullptr;
    if (clip != nullptr) {
        const Timecode start = clip->GetStart(false);
        own = FirstOnTrack(*_clips, clip->GetTrack(), [&](Clip* c) { return c->GetStart(false) == start; });
    }
    // A clip without a counterpart in this filter's list, or a null clip, turns the preview off.
    _preview_list = own != nullptr ? list : nullptr;
    return S_OK;
}

// Answers S_OK when the given clip overlaps a clip on this filter's track, otherwise S_FALSE. The
// walk ends at the first clip that starts after the given one ends, which relies on the iterator
// going in time order.
HRESULT VideoProcessFilter::CoversClip(Clip* clip) {
    CAutoLock lock(&_clip_lock);
    if (!_clips || clip == nullptr)
        return S_FALSE;
    HRESULT answer = S_FALSE;
    ClipIterator clips(*_clips, _track);
    for (Clip* q = clips.First(); q != nullptr; q = clips.Next()) {
        if (clip->GetEndRefTime(2) < q->GetStartRefTime())
            break;
        const int64_t q_end = q->GetStart(false).ToReferenceTime() + q->GetDuration(false).ToReferenceTime();
        if (clip->GetStartRefTime() < q_end) {
            answer = S_OK;
            break;
        }
    }
    return answer;
}

HRESULT VideoProcessFilter::GetCurrentClip(Clip** clip) {
    if (clip == nullptr)
        return E_FAIL;
    *clip = _current_clip.Get();
    return S_OK;
}

HRESULT VideoProcessFilter::SetFixedClip(Clip* clip, EffectType* effect) {
    _fixed_clip = clip;
    _fixed_effect = effect;
    if (clip != nullptr)
        clip->UpdateRefTimes();
    return S_OK;
}

// The count covers frames that were dropped or held back as well as delivered ones, so it can run
// ahead of what downstream has received.
HRESULT VideoProcessFilter::GetProcessedCount(LONG* count) {
    if (count != nullptr)
        *count = _processed.load();
    return S_OK;
}

HRESULT VideoProcessFilter::SetShowLastFrame(BOOL show) {
    _show_last_frame = show;
    return S_OK;
}

HRESULT VideoProcessFilter::SetThrottle(BOOL throttle) {
    _throttle = throttle;
    return S_OK;
}

// Meant for effects called from Transform, which holds the locks at that time. The returned buffer
// still belongs to the cache: it is good until the slot is refilled, the ring is rebuilt or the
// frame is prepared for another effect. `format` needs room for kFormatWords values.
HRESULT VideoProcessFilter::GetCachedFrame(EffectType* effect, int64_t key, BOOL* found, LONG* format_size,
                                           LONG* format, void** buffer) {
    CacheImage* entry = nullptr;
    for (CacheImage& image : _cache)
        if (int64_t(image.key) == key && image.key != -1)
            entry = &image;
    if (entry == nullptr)
        return E_FAIL;
    // The asking effect gets the frame as its own input would have been: the effects before it run
    // once on a copy, so the cached frame itself stays as it came.
    if (_current_list != nullptr && _current_clip_for_cache != nullptr && entry->processed_for != effect) {
        entry->processed = entry->buffer;
        int32_t words[kFormatWords];
        // The effects get a copy of the format words, because _format describes the frame that
        // Transform is still working on.
        std::copy_n(_format, kFormatWords, words);
        words[9] = 0;
        _current_list->Process(0, 0, 0, 0, entry->processed.data(), static_cast<IEffectProcess*>(this), effect,
                               _current_clip_for_cache, kFormatWords, words);
        // Remembering the effect lets a second request by it reuse the prepared copy. Another
        // effect has a different set of effects before it and needs a new run.
        entry->processed_for = effect;
    }
    const bool processed = entry->processed_for == effect && !entry->processed.empty();
    if (buffer != nullptr)
        *buffer = processed ? entry->processed.data() : entry->buffer.data();
    if (found != nullptr)
        *found = TRUE;
    if (format_size != nullptr && format != nullptr) {
        *format_size = kFormatWords;
        for (int i = 0; i < kFormatWords; ++i)
            format[i] = _format[i];
        format[9] = 0;
    }
    return S_OK;
}

// Connection.

HRESULT VideoProcessFilter::CheckInputType(const CMediaType* mt) {
    return IsRgbVideo(*mt) ? S_OK : E_FAIL;
}

HRESULT VideoProcessFilter::CheckTransform(const CMediaType* in, const CMediaType*) {
    return IsRgbVideo(*in) ? S_OK : E_FAIL;
}

HRESULT VideoProcessFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    ALLOCATOR_PROPERTIES wanted{1, 1, 0, 0};
    // The buffers are asked for in the input allocator's own size and count when there is one,
    // since frames are changed in place.
    if (m_pInput != nullptr && m_pInput->IsConnected() && InputPin()->PeekAllocator() != nullptr)
        InputPin()->PeekAllocator()->GetProperties(&wanted);
    *request = wanted;
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
}

HRESULT VideoProcessFilter::CompleteConnect(PIN_DIRECTION direction, IPin* pin) {
    if (direction == PINDIR_INPUT) {
        // Transform reads the picture layout of later samples from this stored type.
        _input_type = m_pInput->CurrentMediaType();
        _has_input_type = true;
        if (_seeking_pass_thru != nullptr) {
            CBasePin* pins[] = {m_pInput};
            CheckHResult(_seeking_pass_thru->SetPins(pins, nullptr, 1), "VideoProcessFilter _seeking_pass_thru->SetPins");
        }
    }
    return CTransInPlaceFilter::CompleteConnect(direction, pin);
}

HRESULT VideoProcessFilter::BreakConnect(PIN_DIRECTION direction) {
    // Only the input's upstream answers the seeks; a failed try of an output type must not lose it.
    if (direction == PINDIR_INPUT && _seeking_pass_thru != nullptr)
        _seeking_pass_thru->ClearPins();
    return CTransInPlaceFilter::BreakConnect(direction);
}

HRESULT VideoProcessFilter::EndFlush() {
    {
        CAutoLock lock(&_clip_lock);
        // FindClip walks forward from the remembered clip. After a seek backwards the wanted clip
        // lies before it and would not be found unless the search starts at the first clip again.
        _current_clip = nullptr;
    }
    return CTransInPlaceFilter::EndFlush();
}

HRESULT VideoProcessFilter::AlterQuality(Quality q) {
    // Each quality message replaces the lateness, which Transform then works off by dropping
    // frames. S_FALSE tells the base class that the message was not fully handled here.
    _lateness = LONG(q.Late & 0xFFFFFFFF);
    return S_FALSE;
}

// The frame path.

Clip* VideoProcessFilter::FindClip(REFERENCE_TIME start, REFERENCE_TIME stop) {
    // Transform already holds this lock when it calls; a critical section may be entered again by
    // the same thread.
    CAutoLock lock(&_clip_lock);
    if (!_clips)
        return nullptr;
    // Sample times start at zero after a seek, while clip times count from the start of the list,
    // so the seek position is added.
    const REFERENCE_TIME seek = _seeking_pass_thru != nullptr ? _seeking_pass_thru->GetSeekStart() : 0;
    start += seek;
    stop += seek;
    const REFERENCE_TIME mid = (start + stop) / 2;
    if (!_current_clip)
        _current_clip = _clips->FindFirstClip(track::kAll, asset_kind::kAnyKind, selection::kAny);
    if (!_current_clip)
        return nullptr;
    // Finds the clip with start <= time < end. Clips must be linked in time order, as the walk
    // gives up at the first one that starts later.
    auto walk = [&](REFERENCE_TIME after) -> Clip* {
        for (Clip* clip = _current_clip.Get(); clip != nullptr; clip = clip->GetNextLink()) {
            if (clip->GetStartRefTime() > after)
                break;
            if (clip->GetEndRefTime(0) > after)
                return clip;
        }
        return nullptr;
    };
    // The middle of the frame decides at a cut. With clips meeting at 110, a frame from 100 to 140
    // has its middle at 120 and goes to the second clip. If the middle falls in a gap, the frame's
    // start and then its end are tried.
    Clip* found = walk(mid);
    if (found == nullptr)
        found = walk(start);
    if (found == nullptr)
        found = walk(stop);
    if (found != nullptr)
        _current_clip = found;
    return found;
}

// S_FALSE keeps the base class from delivering the sample a second time; a failure is passed on so
// that the stream can stop. The locks must be released before the call, as Deliver can block
// downstream.
HRESULT VideoProcessFilter::DeliverUnchanged(IMediaSample* sample) {
    ++_processed;
    const HRESULT hr = m_pOutput->Deliver(sample);
    return FAILED(hr) ? hr : S_FALSE;
}

void VideoProcessFilter::RebuildRing(int before, int after) {
    _cache.clear();
    _frames_before = before;
    _frames_after = after;
    // One slot for each frame before, each frame after and the current one: with 1 before and 2
    // after the ring has 4 slots. Frames held in the old ring are lost.
    _cache.resize(size_t(before + after + 1));
    _write_position = 0;
}

CacheImage* VideoProcessFilter::FindCached(int32_t key, int from_slot, int slots) {
    const int size = int(_cache.size());
    if (size == 0)
        return nullptr;
    // Callers pass slots that may be negative or past the end. The double remainder brings them
    // into range: -3 in a ring of 4 becomes 1.
    int slot = ((from_slot % size) + size) % size;
    for (int i = 0; i < slots; ++i) {
        if (_cache[size_t(slot)].key == key)
            return &_cache[size_t(slot)];
        slot = (slot + 1) % size;
    }
    return nullptr;
}

void VideoProcessFilter::RunEffects(EffectList* list, Clip* clip, int64_t position, int64_t length,
                                    REFERENCE_TIME start, BYTE* bits) {
    EffectUse* single = nullptr;
    // With a fixed clip and a fixed effect, that effect's entry in the list is handed on as well;
    // otherwise it stays null.
    if (_fixed_clip && _fixed_effect != nullptr)
        single = list->Find(_fixed_effect);
    list->Process(position, length, int(start & 0xFFFFFFFF), int(start >> 32), bits, static_cast<IEffectProcess*>(this),
                  nullptr, clip, kFormatWords, _format, single);
}

HRESULT VideoProcessFilter::Transform(IMediaSample* sample) {
    if (_throttle) {
        // The counter is tested before it is lowered, so after a pause 50 frames pass and the 51st
        // sleeps. This happens before the locks are taken, so the setters are not held up by the
        // sleep.
        if (_throttle_counter-- == 0) {
            _throttle_counter = kThrottleFrames;
            std::this_thread::sleep_for(kThrottlePause);
        }
    }

    EffectLocks locks(_clip_lock);
    Settings* settings = GetSettings();
    if (settings != nullptr && settings->GetBypassEffects() != 0) {
        locks.Release();
        return DeliverUnchanged(sample);
    }

    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = sample->GetTime(&start, &stop) == S_OK;
    Clip* clip = _fixed_clip ? _fixed_clip.Get() : FindClip(start, stop);
    if (clip == nullptr) {
        // A frame that lies in no clip is not delivered at all.
        ++_processed;
        return S_FALSE;
    }

    EffectList* list = clip->GetEffectList();
    // Zero here marks a preview run, and the effects are then given a length of 0 instead of the
    // clip's.
    const int64_t length_limit = _preview_list != nullptr ? 0 : -1;
    if (_preview_list != nullptr) {
        EffectUse* previewed = _preview_list->GetCount() > 0 ? _preview_list->GetAt(0) : nullptr;
        bool movie_has_it = false;
        if (previewed != nullptr) {
            // The first previewed effect is looked up twice: in the current movie, on the clip
            // under the frame's middle, and in this filter's own clip. If the movie has it and the
            // own clip does not, the preview is skipped and the frame goes out as it came.
            if (ClipList* movie = Movie::GetCurrentClipList()) {
                const REFERENCE_TIME seek = _seeking_pass_thru != nullptr ? _seeking_pass_thru->GetSeekStart() : 0;
                const REFERENCE_TIME mid = (start + stop) / 2 + seek;
                Clip* on_movie = FirstOnTrack(*movie, _track, [&](Clip* c) {
                    return c->GetStartRefTime() <= mid && mid < c->GetEndRefTime(0);
                });
                movie_has_it = on_movie != nullptr && on_movie->GetEffectList() != nullptr &&
                               on_movie->GetEffectList()->Find(previewed->GetType()) != nullptr;
            }
        }
        const bool copy_has_it =
            previewed != nullptr && list != nullptr && list->Find(previewed->GetType()) != nullptr;
        if (movie_has_it && !copy_has_it) {
            locks.Release();
            return DeliverUnchanged(sample);
        }
        list = _preview_list;
    }
    if (list == nullptr || list->GetCount() == 0) {
        locks.Release();
        return DeliverUnchanged(sample);
    }

    // The window is the largest any effect in the list asks for, and negative answers count as 0.
    // A changed window rebuilds the ring, so this must come before the frame is stored.
    const int before = std::max(0, int(list->GetLargestInput10()));
    const int after = std::max(0, int(list->GetLargestInput11()));
    if (before != _frames_before || after != _frames_after || _cache.empty())
        RebuildRing(before, after);

    const LONG late = _lateness.load();
    if (timed && late > kDropLateness && stop - start < late) {
        // Each dropped frame pays off its own duration. If 1000000 is above the limit, a frame of
        // 400000 units is dropped and leaves 600000. Untimed samples are not dropped, as their
        // duration is unknown.
        _lateness = LONG(late - (stop - start));
        TracePrintf("VideoProcessFilter - Drop sample\n");
        m_bSampleSkipped = TRUE;
        ++_processed;
        return S_FALSE;
    }

    SamplePicture picture(_input_type, sample);
    if (!picture.IsValid()) {
        locks.Release();
        return DeliverUnchanged(sample);
    }

    // Where the frame lies in the clip, in frames.
    const int32_t media_start = Frames(clip->GetMediaStartRefTime());
    int64_t index;
    // A sample one unit long carries frame numbers instead of times. The first number seen becomes
    // the zero point: with 100 first, a sample at 105 in a clip starting at frame 3 has index 2.
    if (stop - start == 1) {
        if (!_has_first_frame_number) {
            _first_frame_number = int32_t(start);
            _has_first_frame_number = true;
        }
        index = (start - _first_frame_number) - Frames(clip->GetStartRefTime());
    } else if (_fixed_clip) {
        // With a fixed clip the sample times are taken as times in the media, so the media start
        // is subtracted instead of the clip's place in the list.
        index = Frames(start - clip->GetMediaStartRefTime());
    } else {
        index = Frames(start - clip->GetStartRefTime());
    }
    // Effects count from the uncut beginning. With a duration of 100 and cuts of 10 and 5, index 0
    // becomes position 10 and the length is 115.
    const int64_t position = index + clip->GetRangeCutStart().GetSamples();
    const int64_t length =
        int64_t(clip->GetDuration(false).GetSamples()) + clip->GetRangeCutEnd().GetSamples() +
        clip->GetRangeCutStart().GetSamples();
    if (_fixed_clip && position >= length)
        return S_FALSE;
    if (position < 0) {
        // A clip matched by the frame's end alone can start after the frame does, which gives a
        // negative position. Such a frame keeps its picture.
        locks.Release();
        return DeliverUnchanged(sample);
    }

    Dib& dib = *picture.Get();
    const size_t size = picture.Size();
    // These words depend on the picture size and are worked out again when it changes; those that
    // can change with each frame are set below.
    if (dib.Width() != _format[1] || std::abs(dib.Height()) != _format[2]) {
        _format[0] = 0;
        _format[1] = dib.Width();
        _format[2] = std::abs(dib.Height());
        _format[4] = int32_t(dib.Stride());
        const LONG interleave = _video_interleave.load();
        _format[5] = _format[2] > kInterlacedHeight && interleave != 0 ? 1 : 0;
        if (_format[5] != 0)
            _format[12] = interleave != 1 ? 1 : 0;
        const bool wide = clip->GetAsset() != nullptr && clip->GetAsset()->IsWidescreen();
        _format[6] = wide ? 16 : 4;
        _format[7] = wide ? 9 : 3;
        _format[8] = int32_t(Timecode::GetVideoRate() * 1000);
    }
    _format[3] = dib.BitCount() == 32 ? 1 : 0;
    _format[10] = _frames_before;
    _format[11] = _frames_after;

    // GetCachedFrame reads these two while the effects run. The list is cleared on the ways out
    // below, so that a later request does not run effects from a finished frame.
    _current_list = list;
    _current_clip_for_cache = clip;
    const int a = _frames_after;
    const int ring = int(_cache.size());
    int used_slot = -1;
    if (_frames_before > 0 || a > 0) {
        CacheImage& slot = _cache[size_t(_write_position)];
        slot.key = int32_t(position);
        // The copy is made before any effect touches the bits, so neighbours are kept as they
        // came. Emptying the processed copy stops a reused slot from answering with its former
        // frame.
        slot.buffer.assign(dib.Bits(), dib.Bits() + size);
        slot.processed.clear();
        slot.processed_for = nullptr;
        _write_position = (_write_position + 1) % ring;
    }
    if (a > 0) {
        // With frames needed after the current one, output lags by that many. For 2, positions 0
        // and 1 are only stored, and position 2 sends out picture 0 under its own sample time.
        if (position < a) {
            _current_list = nullptr;
            ++_processed;
            return S_FALSE;
        }
        // The write position already points past the newest frame, so the wanted one lies a + 1
        // slots back. In a ring of 4 with a = 2 and the newest in slot 3, the write position is 0
        // and the search starts at -3, which is slot 1.
        const int from = _write_position - a - 1;
        CacheImage* delayed = FindCached(int32_t(position - a), from, a);
        if (delayed == nullptr) {
            _current_list = nullptr;
            ++_processed;
            return S_FALSE;
        }
        used_slot = int(delayed - _cache.data());
        std::memcpy(dib.Bits(), delayed->buffer.data(), std::min(size, delayed->buffer.size()));
    }

    // The effects are told the position of the delayed picture, not that of the sample that
    // carries it.
    int64_t effect_position = position - a;
    _format[9] = int32_t(media_start + position - a);
    if (_fixed_clip && _show_last_frame) {
        // The effects are run as for the clip's last frame, whatever frame has arrived.
        effect_position = length - 1;
        _format[9] = int32_t(length - 1 + media_start);
    }
    const int64_t effect_length = length_limit == 0 ? 0 : length;
    RunEffects(list, clip, effect_position, effect_length, start, dib.Bits());
    // The locks are let go before delivery, which can block downstream; the setters would
    // otherwise wait as long.
    locks.Release();
    sample->SetActualDataLength(LONG(size));
    HRESULT hr = m_pOutput->Deliver(sample);

    // At the clip's last frame the frames still held are delivered too, one frame apart, up to
    // and including the last one itself.
    if (a > 0 && position == length - 1 && SUCCEEDED(hr)) {
        REFERENCE_TIME drain_start = start, drain_stop = stop;
        LONGLONG media_first = 0, media_last = 0;
        const bool has_media = sample->GetMediaTime(&media_first, &media_last) == S_OK;
        // For a length of 10 and a = 2, position 9 has just sent picture 7, and this loop sends 8
        // and 9. The same sample is reused, so its bits and times are overwritten for each one.
        for (int k = 1; k <= a; ++k) {
            const int64_t key = position - a + k;
            CacheImage* held = FindCached(int32_t(key), used_slot + k, ring);
            if (held == nullptr)
                continue;
            // Effects need both locks again for each held frame; they were released for the
            // delivery before.
            locks.Take();
            std::memcpy(dib.Bits(), held->buffer.data(), std::min(size, held->buffer.size()));
            // Moves the interval on by its own length: 400000 to 800000 becomes 800000 to 1200000.
            // The media times are advanced in the same way.
            const REFERENCE_TIME next_stop = 2 * drain_stop - drain_start;
            drain_start = drain_stop;
            drain_stop = next_stop;
            sample->SetTime(&drain_start, &drain_stop);
            if (has_media) {
                const LONGLONG next_last = 2 * media_last - media_first;
                media_first = media_last;
                media_last = next_last;
                sample->SetMediaTime(&media_first, &media_last);
            }
            _format[9] = int32_t(media_start + key);
            RunEffects(list, clip, key, effect_length, drain_start, dib.Bits());
            locks.Release();
            hr = m_pOutput->Deliver(sample);
            if (FAILED(hr))
                break;
        }
    }

    _current_list = nullptr;
    _current_clip_for_cache = nullptr;
    ++_processed;
    // The sample has already been delivered, so success is reported as S_FALSE, which keeps the
    // base class from sending it again.
    return FAILED(hr) ? hr : S_FALSE;
}

}  // namespace fw
