#pragma once

// Runs the video effects of a track's clips on the frames of that track. Each frame is placed on the
// timeline, the clip that covers it is found in the filter's copy of the track's clips, and the
// clip's effect list runs on the frame in place. For effects that look at neighbouring frames the
// filter keeps a ring of recent frames and delivers every frame as many frames late as the effects
// ask; an effect may ask for an earlier frame with the effects before it applied. The filter drops
// frames while the renderer reports it is far behind, can be held on one clip for effect previews,
// and can be bypassed by a setting.
//
// Lock order: the global effect lock, then the clip-list lock; both are let go before a delivery.

#include <atomic>
#include <vector>

#include "app/filters/audio/effect_process.h"
#include "platform/graph/trans_in_place.h"
#include "platform/object/ref_ptr.h"

namespace fw {

class Clip;
class ClipList;
class EffectList;
class EffectType;
class SeekingPassThru;

// One frame of the ring: its position in the clip (-1 when empty) and its pixels as they came;
// and, once an effect asked for it, a copy with the effects before that effect applied.
struct CacheImage {
    int32_t key = -1;
    std::vector<BYTE> buffer;
    std::vector<BYTE> processed;
    const EffectType* processed_for = nullptr;
};

class VideoProcessFilter;

class VideoProcessOutput : public CTransInPlaceOutputPin {
public:
    VideoProcessOutput(VideoProcessFilter* filter, HRESULT* hr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

private:
    VideoProcessFilter* _filter;
    std::string _trace_name;
};

class VideoProcessFilter : public CTransInPlaceFilter, public IEffectProcess {
public:
    // Words of the frame format record.
    static constexpr int kFormatWords = 13;
    // Late by more than this (100 ns), frames are dropped.
    static constexpr LONG kDropLateness = 2000000;

    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    VideoProcessFilter(const char* name, IUnknown* outer, int track, HRESULT* hr);
    ~VideoProcessFilter() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IEffectProcess.
    HRESULT SetVideoInterleave(LONG mode) override;
    HRESULT SetClipList(ClipList* clips) override;
    HRESULT SetEffectParameter(Clip* clip, EffectType* effect, LONG parameter, const VARIANT* value) override;
    HRESULT SetPreviewEffectList(Clip* clip, EffectList* list) override;
    HRESULT CoversClip(Clip* clip) override;
    HRESULT GetCurrentClip(Clip** clip) override;
    HRESULT SetFixedClip(Clip* clip, EffectType* effect) override;
    HRESULT GetProcessedCount(LONG* count) override;
    HRESULT GetCachedFrame(EffectType* effect, int64_t key, BOOL* found, LONG* format_size, LONG* format,
                           void** buffer) override;
    HRESULT SetShowLastFrame(BOOL show) override;
    HRESULT SetThrottle(BOOL throttle) override;

    // The filter.
    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pin) override;
    HRESULT BreakConnect(PIN_DIRECTION direction) override;
    HRESULT EndFlush() override;
    HRESULT AlterQuality(Quality q) override;
    HRESULT Transform(IMediaSample* sample) override;
    CBasePin* CreatePin(int index) override;

    SeekingPassThru* PassThru() const { return _seeking_pass_thru; }
    const std::string& Name() const { return _name; }
    // The clip that covers the sample's timeline times, or null.
    Clip* FindClip(REFERENCE_TIME start, REFERENCE_TIME stop);

private:
    void RebuildRing(int before, int after);
    CacheImage* FindCached(int32_t key, int from_slot, int slots);
    void RunEffects(EffectList* list, Clip* clip, int64_t position, int64_t length, REFERENCE_TIME start, BYTE* bits);
    HRESULT DeliverUnchanged(IMediaSample* sample);

    std::string _name;
    int _instance;
    int _track;
    CCritSec _clip_lock;
    RefPtr<ClipList> _clips;
    RefPtr<Clip> _current_clip;
    EffectList* _preview_list = nullptr;  // not owned
    std::atomic<BOOL> _throttle{FALSE};
    int _throttle_counter = 0;
    SeekingPassThru* _seeking_pass_thru = nullptr;  // counted
    CMediaType _input_type;
    bool _has_input_type = false;

    RefPtr<Clip> _fixed_clip;
    EffectType* _fixed_effect = nullptr;
    std::vector<CacheImage> _cache;
    int _write_position = 0;
    int _frames_before = 0, _frames_after = 0;
    std::atomic<LONG> _lateness{0};
    std::atomic<LONG> _processed{0};
    int32_t _first_frame_number = 0;
    bool _has_first_frame_number = false;
    int32_t _format[kFormatWords] = {};
    std::atomic<BOOL> _show_last_frame{FALSE};
    std::atomic<LONG> _video_interleave{0};
    EffectList* _current_list = nullptr;  // only during a transform
    Clip* _current_clip_for_cache = nullptr;  // the clip of that transform
};

}  // namespace fw
