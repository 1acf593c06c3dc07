#pragma once

// Turns one media source into the sound or picture of a whole track. The source upstream plays one
// file; the sequencer knows the clips of the track that use it and positions the source to the media
// range of one clip after the other, rewriting the times so that the samples lie on the track's
// timeline with no gap in stream time. When the source reaches the end of a clip's range, a worker
// thread of the input pin positions it to the next clip. Seeks from downstream are turned from
// timeline time into a clip and a media position. For sound it also applies the track's volume.
//
// Threads: the source's streaming thread, the input pin's worker, the application's thread (seeks and
// the interface). The position lock serialises seeks and advancing; the sequencer lock guards the clip
// list, the cached clip, the volume list and the positioning type.

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "app/filters/mixer/seeking_pass_thru.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/pan_list.h"
#include "platform/graph/trans_in_place.h"

namespace fw {

inline constexpr CLSID CLSID_SequencerFilter = MakeGuid("{EFBE6361-BB0B-11CF-BA1B-0020AFEDAB52}");

struct ISequencer : IUnknown {
    static constexpr IID kIid = MakeGuid("{C25D50C1-BB10-11CF-BA1B-0020AFEDAB52}");
    // The input takes only this type once it is set.
    virtual HRESULT SetSuggestedMediaType(const AM_MEDIA_TYPE* mt) = 0;
    // The clips of the track that use the source's file; the stop position becomes the last clip's end.
    virtual HRESULT SetClipList(ClipList* clips) = 0;
    // Positions the source for time 0.
    virtual HRESULT InitialSeek() = 0;
    // The track's volume key frames (sound only).
    virtual HRESULT SetVolumeList(PanList* volume) = 0;
};
inline constexpr const IID& IID_ISequencer = ISequencer::kIid;

class SequencerFilter;

// Where the running samples of a clip lie: offset O (media to timeline), duration D, accumulated base
// A (stream time at which the clip's samples start) and timeline position P.
struct SequencerPlacement {
    REFERENCE_TIME offset = 0;
    REFERENCE_TIME duration = 0;
    REFERENCE_TIME base = 0;
    REFERENCE_TIME position = 0;
};

class SequencerPosPassThru : public SeekingPassThru {
public:
    explicit SequencerPosPassThru(SequencerFilter* filter);

    HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override;
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT GetStopPosition(LONGLONG* stop) override;

    void SetStopPosition(REFERENCE_TIME stop) { SetSeekStop(stop); }

private:
    SequencerFilter* _filter;
};

class SequencerInputPin : public CTransInPlaceInputPin {
public:
    SequencerInputPin(SequencerFilter* filter, HRESULT* hr);
    // Stops and joins the worker.
    ~SequencerInputPin() override;

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    bool EndReached() const { return _end_reached.load(); }
    // Asks the worker to advance to the next clip.
    void RequestAdvance();

private:
    void WorkerLoop();

    SequencerFilter* _sequencer;
    bool _in_type_check = false;
    std::mutex _wake_mutex;
    std::condition_variable _wake;
    bool _wake_pending = false;
    std::atomic<int> _thread_state{0};  // 0 running, 1 asked to stop, 2 stopped
    std::atomic<bool> _advance_requested{false};
    std::atomic<bool> _end_reached{false};
    std::thread _worker;
};

class SequencerOutputPin : public CTransInPlaceOutputPin {
public:
    SequencerOutputPin(SequencerFilter* filter, HRESULT* hr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT Notify(IBaseFilter* sender, Quality q) override;

private:
    SequencerFilter* _sequencer;
};

class SequencerFilter : public CTransInPlaceFilter, public ISequencer {
public:
    // Positioning types.
    enum Positioning { kNone = 0, kInternal = 1, kExternal = 2, kInitial = 3 };

    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    SequencerFilter(IUnknown* outer, HRESULT* hr);
    ~SequencerFilter() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT SetSuggestedMediaType(const AM_MEDIA_TYPE* mt) override;
    HRESULT SetClipList(ClipList* clips) override;
    HRESULT InitialSeek() override;
    HRESULT SetVolumeList(PanList* volume) override;

    CBasePin* CreatePin(int index) override;
    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT Transform(IMediaSample*) override { return S_OK; }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* receive_pin) override;
    HRESULT BreakConnect(PIN_DIRECTION direction) override;

    // Positions the source for `clip` on the timeline at `time`. S_FALSE without an upstream seeker.
    HRESULT PositionClip(Clip* clip, int type, REFERENCE_TIME time);
    // The first clip whose plain end is after `time`, or null.
    Clip* FindClip(REFERENCE_TIME time);
    // The clip after the current one, or the first clip.
    Clip* NextClip();
    // Moves the source on to the next clip (the worker's job).
    void Advance();
    void MakePendingCurrent();

    // The pass-through, made when first asked for while the input is connected; null otherwise.
    SequencerPosPassThru* PassThru();
    bool HasUpstreamSeeker();
    int PositioningType();
    void SetPositioningType(int type);
    void DropCachedClip();
    Clip* CurrentClip();
    SequencerPlacement CurrentPlacement();
    double Rate();
    CCritSec* PositionLock() { return &_position_lock; }
    const CMediaType* SuggestedType() const { return _suggested_type.get(); }
    // Applies the volume envelope to one sound sample lying at (t0, t1) of the clip's media.
    void ApplyVolume(IMediaSample* sample, REFERENCE_TIME t0, REFERENCE_TIME t1);
    SequencerInputPin* Input() const { return static_cast<SequencerInputPin*>(m_pInput); }
    SequencerOutputPin* Output() const { return static_cast<SequencerOutputPin*>(m_pOutput); }

private:
    int _instance;
    std::string _name;
    std::unique_ptr<CMediaType> _suggested_type;
    SequencerPosPassThru* _seeking_pass_thru = nullptr;  // one reference
    RefPtr<ClipList> _clip_list;
    RefPtr<Clip> _cached_clip;
    CCritSec _sequencer_lock;
    CCritSec _position_lock;
    RefPtr<Clip> _current_clip;
    SequencerPlacement _current;
    // The pass-through's per-pin offset; follows the current placement's offset.
    REFERENCE_TIME _offset = 0;
    RefPtr<Clip> _pending_clip;
    SequencerPlacement _pending;
    RefPtr<PanList> _volume_list;
    std::atomic<int> _positioning{kNone};
};

}  // namespace fw
