#pragma once

// The push source of still pictures and titles on the video and graphic tracks. It is given the
// clips of one track and walks them in time: a photo is rendered once per asset and change and
// copied into every sample, a title is rendered frame by frame through the shared titler, so that
// rolls and crawls move. Once the renderer sends a quality message, frame pacing follows how long
// rendering takes.
//
// Lock order on the streaming thread: source lock, asset lock, titler lock.

#include <atomic>
#include <memory>

#include "platform/graph/source.h"
#include "platform/object/ref_ptr.h"

namespace fw {

class ASourcePosition;
class Asset;
class Clip;
class ClipList;
class Dib;

inline constexpr CLSID CLSID_DibSource = MakeGuid("{384FFA41-EF63-11CF-BA1C-0020AFEDAB52}");

struct IDibSource : IUnknown {
    static constexpr IID kIid = MakeGuid("{384FFA42-EF63-11CF-BA1C-0020AFEDAB52}");
    // The pin's uncompressed video format; copied.
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* mt) = 0;
    // The length of one delivered frame (100 ns).
    virtual HRESULT SetSampleDuration(REFERENCE_TIME duration) = 0;
    // The track's clips; the stop becomes the end of the last clip.
    virtual HRESULT SetClipList(ClipList* clips) = 0;
    // 0 frames, 1 and 2 the two field orders; reaches the pin at the next SetClipList.
    virtual HRESULT SetVideoInterleave(LONG interleave) = 0;
};
inline constexpr const IID& IID_IDibSource = IDibSource::kIid;

class DibSource;

class DibStream : public CSourceStream {
public:
    DibStream(HRESULT* hr, DibSource* filter, LPCWSTR pin_name);
    ~DibStream() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT GetMediaType(CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT DeliverEndFlush() override;
    HRESULT Active() override;
    HRESULT Inactive() override;
    HRESULT Notify(IBaseFilter* sender, Quality q) override;

    ASourcePosition* Position() const { return _position; }
    // Called by the filter's SetClipList, under the source lock.
    void TakeClipList(LONG interleave);
    // The picture of `clip` at timeline time `time` (a title moves with it); null when there is none.
    RefPtr<Dib> RenderClip(Clip* clip, REFERENCE_TIME time);
    // The field order a title is drawn with: the interleave, its two orders exchanged when the movie
    // reverses them; anything else draws whole frames.
    int TitleFrameType() const;

private:
    DibSource* _source;
    std::string _name;
    ASourcePosition* _position = nullptr;  // counted
    RefPtr<Dib> _cached_picture;
    std::atomic<REFERENCE_TIME> _pending_skip{0};
    LONG _interleave = 0;
    const Asset* _last_asset = nullptr;  // identity only
    LONG _last_change_count = -1;
    // The last menu page drawn, while its title does not move.
    RefPtr<Dib> _menu_picture;
    const Asset* _menu_asset = nullptr;  // identity only
    int _menu_page = -1;
    std::atomic<bool> _adaptive_pacing{false};
};

class DibSource : public CSource, public IDibSource {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    DibSource(IUnknown* outer, HRESULT* hr);
    ~DibSource() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT SetMediaType(const AM_MEDIA_TYPE* mt) override;
    HRESULT SetSampleDuration(REFERENCE_TIME duration) override;
    HRESULT SetClipList(ClipList* clips) override;
    HRESULT SetVideoInterleave(LONG interleave) override;

    // The clip for timeline time `t`, with the clip end limited by the video media; null when none.
    Clip* FindClip(REFERENCE_TIME t);
    void DropCachedClip();
    const CMediaType* StoredType() const { return _media_type.get(); }
    REFERENCE_TIME SampleDuration() const { return _sample_duration; }
    CCritSec* SourceLock() { return &_source_lock; }
    CCritSec* PositionLock() { return &_position_lock; }
    ClipList* Clips() const { return _clips.Get(); }
    int InstanceNumber() const { return _instance; }

private:
    CCritSec _position_lock;
    int _instance;
    REFERENCE_TIME _sample_duration = 660000;
    RefPtr<ClipList> _clips;
    RefPtr<Clip> _cached_clip;
    CCritSec _source_lock;
    std::unique_ptr<CMediaType> _media_type;
    std::atomic<LONG> _video_interleave{0};
    DibStream* _stream = nullptr;  // owned through the base's pin list
};

}  // namespace fw
