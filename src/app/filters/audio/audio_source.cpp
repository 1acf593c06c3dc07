/*
 * A filter and its single pin share the work: the filter holds the clip list, media type and
 * modes, and the pin's worker calls FillBuffer for one block at a time. FillBuffer takes its time
 * from the position object, asks FindClip for the clip there and fills the buffer; SetSampleTimes
 * then moves the position to the block's end, where the next call starts. The clip list, cached
 * clip and modes are guarded by _source_lock. SetMediaType must come before the pin connects,
 * since GetMediaType and DecideBufferSize fail without a type.
 */
#include "app/filters/audio/audio_source.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "app/filters/audio/audio_reblocker.h"
#include "app/filters/audio/peer_types.h"
#include "app/media/files/media_file.h"
#include "app/model/track_info.h"
#include "common/graph/check_hresult.h"
#include "common/graph/media_type_util.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"

namespace fw {
namespace {

std::atomic<int> g_audio_sources{0};

std::u16string PinName() {
    return u"Audio Stream 0";
}

}  // namespace

AudioStream::AudioStream(HRESULT* hr, AudioSource* filter, int instance)
    : CSourceStream("AudioStream", hr, filter, PinName().c_str()), _owner(filter),
      _name("AudioStream" + std::to_string(instance)) {
    // The non-delegating reference taken here counts on the position object itself, and the
    // destructor gives it back. If the allocation fails, _position stays null, which
    // NonDelegatingQueryInterface checks before handing out the seeking interfaces.
    _position = new (std::nothrow) ASourcePosition("ASourcePosition", this, &filter->_position_lock);
    if (_position != nullptr)
        _position->NonDelegatingAddRef();
    else if (hr != nullptr)
        *hr = E_OUTOFMEMORY;
}

AudioStream::~AudioStream() {
    // The worker reads the position: it must end before the position goes.
    if (ThreadExists()) {
        // Stop ends the buffer loop, Exit makes the thread procedure return and Close waits for
        // the thread, so the three calls must keep this order.
        Stop();
        Exit();
        Close();
    }
    if (_position != nullptr)
        _position->NonDelegatingRelease();
}

HRESULT AudioStream::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if ((iid == IMediaSeeking::kIid || iid == IMediaPosition::kIid) && _position != nullptr)
        return _position->NonDelegatingQueryInterface(iid, object);
    return CSourceStream::NonDelegatingQueryInterface(iid, object);
}

HRESULT AudioStream::GetMediaType(CMediaType* mt) {
    if (!_owner->_media_type)
        return E_FAIL;
    *mt = *_owner->_media_type;
    return S_OK;
}

HRESULT AudioStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    CAutoLock lock(m_pFilter->pStateLock());
    if (!_owner->_media_type)
        return E_FAIL;
    request->cBuffers = 1;
    // A type that reports a sample size of 0 still asks for one byte, because an allocator can't
    // commit empty buffers.
    request->cbBuffer = LONG(std::max<ULONG>(1, MediaTypeUtil::GetSampleSize(*_owner->_media_type)));
    if (request->cbAlign < 1)
        request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
}

HRESULT AudioStream::DeliverEndFlush() {
    // With the cache empty, the first block after a flush searches from the head of the list.
    _owner->DropCachedClip();
    return CSourceStream::DeliverEndFlush();
}

// The frame count sets both the data length and the duration: 1024 frames of 16-bit stereo give 32
// * 1024 / 8 = 4096 bytes. `t` is a time on the clips' timeline; only the stamps are converted to
// stream time.
HRESULT AudioStream::SetSampleTimes(IMediaSample* sample, REFERENCE_TIME t, int frames) {
    WAVEFORMATEX f{};
    ReadWaveFormat(*_owner->_media_type, &f);
    const int bits_per_frame = int(f.nChannels) * int(f.wBitsPerSample);
    CheckHResult(sample->SetActualDataLength(bits_per_frame * frames / 8), "AudioStream::SetActualDataLength");
    const REFERENCE_TIME end = t + TimeForFrames(frames, f.nSamplesPerSec);
    _position->SetCurrent(end);
    REFERENCE_TIME start = _position->ToStreamTime(t), stop = _position->ToStreamTime(end);
    CheckHResult(sample->SetTime(&start, &stop), "AudioStream::SetTime");
    CheckHResult(sample->SetSyncPoint(TRUE), "AudioStream::SetSyncPoint");
    return S_OK;
}

HRESULT AudioStream::FillBuffer(IMediaSample* sample) {
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || data == nullptr)
        return E_POINTER;
    bool idle = false;
    HRESULT result = S_OK;
    {
        // The lock stays held through the file read, so a new clip list or mode takes effect
        // between blocks. FindClip takes it again on the same thread, which needs a recursive
        // lock.
        CAutoLock lock(&_owner->_source_lock);
        REFERENCE_TIME t = _position->Current();
        RefPtr<Clip> clip = _owner->FindClip(t);
        // S_FALSE tells the base class that the stream has ended.
        if (!clip)
            return S_FALSE;
        // In a gap the time jumps to the clip's start, so the next sample simply carries a later
        // stamp.
        if (clip->GetStartRefTime() > t)
            t = clip->GetStartRefTime();

        WAVEFORMATEX f{};
        if (!_owner->_media_type || !ReadWaveFormat(*_owner->_media_type, &f) || f.nChannels == 0 ||
            f.wBitsPerSample == 0 || f.nSamplesPerSec == 0)
            return E_FAIL;
        const int bits_per_frame = int(f.nChannels) * int(f.wBitsPerSample);
        // Eight-bit PCM is unsigned with its midpoint at 0x80; wider integer PCM is signed and
        // rests at 0.
        const int silence_byte = f.wBitsPerSample == 8 ? 0x80 : 0;
        int64_t frames = int64_t(sample->GetSize()) * 8 / bits_per_frame;
        int64_t bytes = bits_per_frame * frames / 8;
        const REFERENCE_TIME audio_end = clip->GetEndRefTime(1);
        // A block is cut at its clip's end: with room for 1024 frames and 300 left, 300 are read
        // and the next call moves on to the following clip.
        if (t + TimeForFrames(frames, f.nSamplesPerSec) > audio_end) {
            frames = std::max<int64_t>(0, FramesForTime(audio_end - t, f.nSamplesPerSec));
            bytes = bits_per_frame * frames / 8;
        }
        const auto silent = [&](int64_t count) {
            const int64_t room = int64_t(sample->GetSize()) * 8 / bits_per_frame;
            count = std::min(count, room);
            std::memset(data, silence_byte, size_t(bits_per_frame * count / 8));
            return SetSampleTimes(sample, t, int(count));
        };
        // The silence carries the position past the clip's end. Without that step, each later call
        // would find the same remainder again.
        if (frames == 0)
            return silent(kSilenceFrames);
        if (_owner->_stream_mode == 0) {
            silent(kSilenceFrames);
            idle = true;
        } else {
            MediaFile* file = clip->GetMediaFile(true);
            if (file == nullptr || !file->IsOpen()) {
                TracePrintf("AudioStream: can't read file\n");
                return E_FAIL;
            }
            // For a clip placed at 20 s whose media starts at 5 s, t = 22 s reads the file at 7 s.
            const REFERENCE_TIME media_time = t - clip->GetStartRefTime() + clip->GetMediaStartRefTime();
            const int written = file->ReadPcmAtTime(&f, unsigned(bytes), data, media_time, true);
            // After a short read the position advances only by what was read, so the next call
            // asks for the rest. A read that gives nothing becomes a full block of silence, which
            // keeps the stream moving.
            if (written > 0) {
                result = SetSampleTimes(sample, t, int(std::min<int64_t>(written, frames)));
            } else {
                std::memset(data, silence_byte, size_t(bytes));
                result = SetSampleTimes(sample, t, int(frames));
            }
        }
    }
    // The sleep comes after the lock is released, so that the setters don't have to wait for it.
    if (idle)
        Clock::SleepMs(kIdleSleepMs);
    return result;
}

AudioSource::AudioSource(IUnknown* outer, HRESULT* hr)
    : CSource("AudioSource", outer, CLSID_AudioSource, hr), _instance(++g_audio_sources) {
    // The stream reports into its own variable, and only a failure is copied out, so an error
    // already stored by the base class is not overwritten with success.
    HRESULT made = S_OK;
    _stream = new (std::nothrow) AudioStream(&made, this, _instance);
    if ((_stream == nullptr || FAILED(made)) && hr != nullptr)
        *hr = _stream == nullptr ? E_OUTOFMEMORY : made;
}

// The stream has to go here, because its worker and its position use locks and clips that are
// members of this class and are destroyed before the base destructor runs.
AudioSource::~AudioSource() {
    // The stream is deleted by the base, after its worker ended.
    delete _stream;
    _stream = nullptr;
}

HRESULT AudioSource::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IFileSource::kIid)
        return GetInterface(static_cast<IFileSource*>(this), object);
    return CSource::NonDelegatingQueryInterface(iid, object);
}

HRESULT AudioSource::SetClipList(ClipList* clips) {
    CAutoLock lock(&_source_lock);
    _clip_list = clips;
    // The cached clip belongs to the previous list, and FindClip could otherwise go on along that
    // list's links.
    _cached_clip = nullptr;
    // The stop is computed once per call; this class does not follow later edits of the list until
    // it is set again.
    REFERENCE_TIME stop = 0;
    if (clips != nullptr) {
        if (Clip* last = clips->FindLastClip(track::kAll, asset_kind::kAnyKind, selection::kAny))
            stop = last->GetEndRefTime(1);
    }
    if (_stream != nullptr && _stream->Position() != nullptr)
        _stream->Position()->SetStop(stop);
    return S_OK;
}

HRESULT AudioSource::SetMediaType(const AM_MEDIA_TYPE* mt) {
    if (mt == nullptr) {
        _media_type.reset();
        return S_OK;
    }
    // The copy is made first, so a failed allocation leaves the previous type in place.
    auto copy = std::unique_ptr<CMediaType>(new (std::nothrow) CMediaType(*mt));
    if (!copy)
        return E_OUTOFMEMORY;
    _media_type = std::move(copy);
    return S_OK;
}

HRESULT AudioSource::SetStreamMode(LONG mode) {
    CAutoLock lock(&_source_lock);
    _stream_mode = mode;
    return S_OK;
}

HRESULT AudioSource::SetFileMode(LONG mode) {
    CAutoLock lock(&_source_lock);
    _file_mode = mode;
    return S_OK;
}

void AudioSource::DropCachedClip() {
    CAutoLock lock(&_source_lock);
    _cached_clip = nullptr;
}

// The walk relies on clips linked in time order. With clips at 0-10 and 15-20, t = 12 skips the
// first and returns the second, whose start FillBuffer then adopts. A cached clip that starts
// after `t`, as after a backward seek, restarts the search from the first clip.
RefPtr<Clip> AudioSource::FindClip(REFERENCE_TIME t) {
    CAutoLock lock(&_source_lock);
    if (!_clip_list)
        return nullptr;
    if (!_cached_clip || _cached_clip->GetStartRefTime() > t)
        _cached_clip = _clip_list->FindFirstClip(track::kAll, asset_kind::kAnyKind, selection::kAny);
    Clip* clip = _cached_clip.Get();
    // A clip's end is exclusive: at t = 10 a clip that ends at 10 is already over.
    while (clip != nullptr && clip->GetEndRefTime(1) <= t)
        clip = clip->GetNextLink();
    _cached_clip = clip;
    return _cached_clip;
}

}  // namespace fw
