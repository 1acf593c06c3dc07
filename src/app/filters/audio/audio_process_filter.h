#pragma once

// Runs the audio effects of a track's clips on the track's stream while it plays or renders. Each
// block is placed on the timeline (its stream time plus the start of the last seek), the clip under it
// is found in the filter's own copy of the track's clips, and the clip's effect list (or a preview
// list) is applied to the block in place. Blocks are stereo planar floats at 48000 Hz.

#include <array>
#include <atomic>
#include <string>

#include "app/filters/audio/effect_process.h"
#include "app/model/clip_list.h"
#include "platform/graph/trans_in_place.h"

namespace fw {

class SeekingPassThru;

class AudioProcessFilter : public CTransInPlaceFilter, public IEffectProcess {
public:
    // Frames the effect chain takes at once; longer blocks are processed in pieces of this size.
    static constexpr int kChainFrames = 1024;
    static constexpr int kThrottleBlocks = 300;
    static constexpr int kThrottleSleepMs = 50;

    // `track` is the track whose clips the wrapper hands over. `hr` receives a failure to build a pin.
    AudioProcessFilter(const char* name, IUnknown* outer, int32_t track, HRESULT* hr);
    ~AudioProcessFilter() override;
    // For a class-factory table: no name, track 2; E_OUTOFMEMORY when allocation fails.
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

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

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT BreakConnect(PIN_DIRECTION direction) override;
    HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* receive_pin) override;
    HRESULT EndFlush() override;
    HRESULT Transform(IMediaSample* sample) override;
    CBasePin* CreatePin(int index) override;

    const std::string& FilterName() const { return _name; }
    int32_t Track() const { return _track; }
    SeekingPassThru* PassThru() const { return _seeking_pass_thru; }

private:
    // The clip that covers the sample's timeline time, resuming from the current clip; none when the
    // block lies before the next clip or past the last. Clip-list lock held.
    Clip* FindClip(IMediaSample* sample);
    HRESULT ProcessPiece(Clip* clip, EffectList* effects, REFERENCE_TIME timeline_start, float* data, int frames);

    std::string _name;
    int32_t _instance = 0;
    int32_t _track = 2;
    CCritSec _receive_lock;
    const CMediaType* _input_type = nullptr;
    SeekingPassThru* _seeking_pass_thru = nullptr;
    RefPtr<ClipList> _clip_list;
    CCritSec _clip_list_lock;
    RefPtr<Clip> _current_clip;
    std::atomic<EffectList*> _preview_effect_list{nullptr};
    std::atomic<BOOL> _throttle{FALSE};
    std::atomic<int32_t> _throttle_counter{0};
    std::array<float, 2 * kChainFrames> _work_buffer{};
};

}  // namespace fw
