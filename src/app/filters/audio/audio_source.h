#pragma once

// The program's own audio push source: given the clips of one track, laid end to end in time, and the
// PCM type that its one pin delivers, its streaming thread walks the clips in time order, reads PCM
// from each clip's audio file, stamps every sample with stream times and jumps over gaps.

#include <atomic>
#include <memory>
#include <string>

#include "app/filters/audio/source_position.h"
#include "app/model/clip_list.h"
#include "platform/graph/source.h"

namespace fw {

inline constexpr CLSID CLSID_AudioSource = MakeGuid("{308DDB81-6B82-11D3-AEAD-00105A5E1DA8}");

struct IFileSource : IUnknown {
    static constexpr IID kIid = MakeGuid("{6D28CFE4-6B60-11D3-8659-00105A09BB78}");
    // The pin's stop becomes the audio end of the list's last clip (0 with none).
    virtual HRESULT SetClipList(ClipList* clips) = 0;
    // A copy is kept; the pin offers and accepts only this type.
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* mt) = 0;
    // 0: silence is delivered without reading, paced by the clock of a sleep. 2 by default.
    virtual HRESULT SetStreamMode(LONG mode) = 0;
    virtual HRESULT SetFileMode(LONG mode) = 0;
};

class AudioSource;

class AudioStream : public CSourceStream {
public:
    // Frames of silence in a sample that stands for a remainder shorter than one frame.
    static constexpr int kSilenceFrames = 10;
    static constexpr int kIdleSleepMs = 33;

    AudioStream(HRESULT* hr, AudioSource* filter, int instance);
    ~AudioStream() override;

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT GetMediaType(CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT DeliverEndFlush() override;
    HRESULT Notify(IBaseFilter*, Quality) override { return S_OK; }

    ASourcePosition* Position() const { return _position; }
    const std::string& StreamName() const { return _name; }

private:
    HRESULT SetSampleTimes(IMediaSample* sample, REFERENCE_TIME t, int frames);

    AudioSource* _owner;
    std::string _name;
    ASourcePosition* _position = nullptr;  // one reference, held by the pin
};

class AudioSource : public CSource, public IFileSource {
public:
    AudioSource(IUnknown* outer, HRESULT* hr);
    ~AudioSource() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT SetClipList(ClipList* clips) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE* mt) override;
    HRESULT SetStreamMode(LONG mode) override;
    HRESULT SetFileMode(LONG mode) override;

    // The clip under `t` (or the next one after it), resuming from the cached clip; none past the last.
    RefPtr<Clip> FindClip(REFERENCE_TIME t);
    void DropCachedClip();

    AudioStream* Stream() const { return _stream; }
    int32_t Instance() const { return _instance; }
    LONG FileMode() const { return _file_mode; }

private:
    friend class AudioStream;

    CCritSec _position_lock;
    int32_t _instance = 0;
    RefPtr<ClipList> _clip_list;
    RefPtr<Clip> _cached_clip;
    CCritSec _source_lock;
    std::unique_ptr<CMediaType> _media_type;
    LONG _stream_mode = 2;
    LONG _file_mode = 2;
    AudioStream* _stream = nullptr;
};

}  // namespace fw
