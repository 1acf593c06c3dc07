/*
 * Declares a pass-through filter with a producer and a consumer side. The streaming methods fill
 * _queue, while the interface methods configure detection and take entries from the front. Both
 * sides meet under _lock; the atomics are read without it, and values such as _duration and _is_dv
 * are used by streaming code alone.
 */
#pragma once

// The scene detection filter: passes every frame on unchanged and queues a copy of each frame that
// starts a scene, found by DV recording time, by picture content or every N frames, or when asked.

#include <deque>
#include <vector>

#include "common/interfaces/scene_detect.h"
#include "filters/video/scene_analysis.h"
#include "platform/graph/trans_in_place.h"

namespace fw::video {

class SceneDetectFilter : public CTransInPlaceFilter, public ISceneDetect, public ISceneDetectOffsets {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    SceneDetectFilter(IUnknown* outer, HRESULT* hr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) override;
    HRESULT Pause() override;
    HRESULT Transform(IMediaSample* sample) override;

    HRESULT Reset(LONG enable) override;
    HRESULT GetScene(BITMAPINFOHEADER** header, BYTE** bits, LONG* frame) override;
    HRESULT NextScene() override;
    HRESULT GetStartTimecode(LONG* frames) override;
    HRESULT SetMode(LONG mode) override;
    HRESULT GetMode(LONG* mode) override;
    HRESULT SetInterval(LONG frames) override;
    HRESULT MarkScene() override;
    HRESULT GetFrameCount(LONG* count) override;
    HRESULT GetTimecodeOffset(LONG* frames) override;
    HRESULT SetTimecodeTracking(LONG on) override;
    HRESULT IsTimecodeTracking() override;

    HRESULT SetFrameOffset(LONG frames) override;
    HRESULT SetTimeOffset(int64_t offset) override;
    HRESULT GetSceneCount(LONG* count) override;

private:
    struct SceneEntry {
        std::vector<uint8_t> header;  // BITMAPINFOHEADER and its colour table
        std::vector<uint8_t> bits;
        LONG frame;
    };

    // Expects header to hold at least a BITMAPINFOHEADER, as HeaderBytes ensures, and must run
    // before _frame_count is advanced, since that gives the entry its number.
    void AddEntry(const std::vector<uint8_t>& header, const uint8_t* bits, size_t size);
    void TrackDv(const uint8_t* frame, size_t size);

    CCritSec _lock;  // the queue and the settings
    std::deque<SceneEntry> _queue;
    // True while the front entry's pointers are with the caller, so the next GetScene drops that
    // entry first.
    bool _handed_out = false;
    SceneAnalysis _analysis;
    bool _enabled = false;
    std::atomic<bool> _tracking{false};
    bool _is_dv = false;
    bool _start_read = false;
    // One-shot: AddEntry clears it whatever the reason for the entry.
    bool _mark = false;
    LONG _interval = 0;
    std::atomic<LONG> _start_timecode{0};
    LONG _start_corrected = 0;
    std::atomic<LONG> _timecode_offset{0};
    LONG _previous_recording = 0;
    std::atomic<LONG> _frame_count{0};
    // Nominal frames per second, 25 or 30, used to turn time codes into counts.
    int _rate = 30;
    LONG _mode = kSceneOff;
    LONG _frame_offset = 0;
    REFERENCE_TIME _time_offset = 0;
    REFERENCE_TIME _relative_start = 0;
    REFERENCE_TIME _duration = 0;
    REFERENCE_TIME _first_start = kNoStart;
    CMediaType _stored;

    // Marks that no sample has been timed since Reset.
    static constexpr REFERENCE_TIME kNoStart = -999999;
};

}  // namespace fw::video
