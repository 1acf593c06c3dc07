/*
 * Puts the PCM of one input into the audio blocks of the DV frames of the other and delivers the
 * joined frames. The two inputs work as producer and consumer: the caller of the sound pin fills a
 * queue in DvMux, and the caller of the picture pin takes one frame time's worth from it, packs it
 * and delivers downstream in the same call. One mutex and one condition variable guard the queue,
 * the counters and the flags for stop, flush and end of sound that let a waiting caller go. Output
 * times come from a frame count, not from the times on the input samples.
 */
#include "filters/dv/filter/dv_mux.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "common/dv/dv_audio.h"
#include "platform/graph/buffer_request.h"
#include "platform/graph/formats.h"

namespace fw::dvfilter {
namespace {

// A DV frame is made of 80-byte blocks, 150 to a sequence: 12 sequences make 144000 bytes for 625
// lines, 10 make 120000 for 525 lines.
constexpr size_t kPalFrameBytes = 144000;
constexpr size_t kNtscFrameBytes = 120000;
// The sound may run this far ahead of the pictures before its stream waits.
constexpr int kMaxQueuedSeconds = 2;

// Either major type will do, since the frame bytes are handled alike; the subtype is what decides.
bool IsDvType(const CMediaType* mt) {
    return (mt->majortype == MEDIATYPE_Video || mt->majortype == MEDIATYPE_Interleaved) &&
           mt->subtype == MEDIASUBTYPE_dvsd;
}

class DvMux;

// One class for both inputs: _audio, fixed at construction, selects the accepted type and which
// DvMux method gets the samples and the end of stream.
class MuxInput final : public CBaseInputPin {
public:
    MuxInput(DvMux* mux, CCritSec* lock, HRESULT* hr, LPCWSTR name, bool audio);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

private:
    DvMux* _mux;
    const bool _audio;
};

class MuxOutput final : public CBaseOutputPin {
public:
    MuxOutput(DvMux* mux, CCritSec* lock, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

private:
    DvMux* _mux;
};

// Owns the three pins and the state they share. AddSound and AddFrame may block in the middle of a
// Receive call, so whatever ends streaming has to set its flag under _mutex and then notify
// _changed.
class DvMux final : public CBaseFilter, public IMediaSeeking {
public:
    DvMux(IUnknown* outer, HRESULT* hr)
        : CBaseFilter("DV Mux", outer, &_filter_lock, CLSID_DVMux, hr),
          _video(this, &_filter_lock, hr, u"Stream 0", false),
          _audio(this, &_filter_lock, hr, u"Stream 1", true),
          _output(this, &_filter_lock, hr) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IMediaSeeking::kIid)
            return GetInterface(static_cast<IMediaSeeking*>(this), object);
        return CBaseFilter::NonDelegatingQueryInterface(iid, object);
    }

    int GetPinCount() override { return 3; }
    // The indexes match the count of 3 above: pictures, sound, output. Any other index gives null.
    CBasePin* GetPin(int index) override {
        switch (index) {
            case 0:
                return &_video;
            case 1:
                return &_audio;
            case 2:
                return &_output;
            default:
                return nullptr;
        }
    }

    HRESULT Stop() override {
        {
            // Waiting callers are let go before the base class stops the pins; otherwise one that
            // waits for sound or for room in the queue would stay inside Receive.
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _changed.notify_all();
        const HRESULT hr = CBaseFilter::Stop();
        // Cleared only after the base class has stopped, so that the next run counts from frame 0
        // with an empty queue.
        Restart();
        return hr;
    }
    HRESULT Pause() override {
        {
            // The flag has to fall before the base class starts the pins, or the first samples
            // would be turned away with S_FALSE.
            std::lock_guard lock(_mutex);
            _stopping = false;
        }
        return CBaseFilter::Pause();
    }

    // Sound as it comes; waits while more than the limit is queued ahead of the pictures.
    HRESULT AddSound(IMediaSample* sample) {
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data)) || !data)
            return E_POINTER;
        // Counts 16-bit values, not stereo pairs: a negative length becomes 0 and an odd last byte
        // is dropped.
        const size_t count = static_cast<size_t>(std::max<LONG>(sample->GetActualDataLength(), 0)) / 2;
        std::unique_lock lock(_mutex);
        // In 16-bit values, two for each sample time: at 48000 Hz the limit is 48000 * 2 * 2 =
        // 192000.
        const size_t limit = size_t(_sample_rate) * 2 * kMaxQueuedSeconds;
        // The test is made before the append and the sample then goes in whole, so the queue can
        // pass the limit by up to one sample's length. It also means a sample larger than the
        // limit still gets in.
        _changed.wait(lock, [&] { return _stopping || _flushing || Queued() < limit; });
        if (_stopping || _flushing)
            return S_FALSE;
        const auto* pcm = reinterpret_cast<const int16_t*>(data);
        _sound.insert(_sound.end(), pcm, pcm + count);
        lock.unlock();
        _changed.notify_all();
        return S_OK;
    }

    // A picture: waits for the sound of its frame time (or the end of the sound), puts it in and
    // delivers the frame.
    HRESULT AddFrame(IMediaSample* sample) {
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data)) || !data)
            return E_POINTER;
        const size_t size = static_cast<size_t>(std::max<LONG>(sample->GetActualDataLength(), 0));
        // Byte 3 is read next, so anything shorter is dropped. S_OK keeps the stream going, and
        // the frame count does not move.
        if (size < 4)
            return S_OK;
        // The top bit of the fourth byte of a DV frame's header tells the line system: set for 625
        // lines, clear for 525. It is read for each frame, independently of the connected type.
        const bool pal = (data[3] & 0x80) != 0;
        if (size < (pal ? kPalFrameBytes : kNtscFrameBytes))
            return S_OK;  // not a whole frame: nothing to record
        // Bytes beyond the frame's own size are ignored from here on.
        const size_t frame_bytes = pal ? kPalFrameBytes : kNtscFrameBytes;
        std::vector<int16_t> pcm;
        int64_t index = 0;
        int samples = 0;
        {
            std::unique_lock lock(_mutex);
            index = _frames;
            // The count depends on the frame's index because NTSC frames do not all hold the same
            // number of samples. PAL at 48000 Hz gives 1920, so 3840 values are wanted.
            samples = DvAudio::SamplesPerFrame(index, pal, _sample_rate);
            const size_t wanted = size_t(samples) * 2;
            // With the sound pin unconnected or its stream ended no more sound will come, so the
            // frame goes on with what is queued.
            _changed.wait(lock, [&] {
                return _stopping || _flushing || _sound_ended || !_audio.IsConnected() || Queued() >= wanted;
            });
            if (_stopping || _flushing)
                return S_FALSE;
            const size_t taken = std::min(wanted, Queued());
            pcm.assign(_sound.begin() + static_cast<ptrdiff_t>(_read),
                       _sound.begin() + static_cast<ptrdiff_t>(_read + taken));
            // Pads a short take with zeros, which is silence; Pack is thus given the full count of
            // samples.
            pcm.resize(wanted, 0);
            _read += taken;
            // Taken values are only skipped by _read and erased in bulk, which saves moving the
            // rest of the queue at each frame. With 3840 values a frame the erase comes at the
            // 274th frame, when _read reaches 1052160 and passes 1048576.
            if (_read > (size_t(1) << 20)) {
                _sound.erase(_sound.begin(), _sound.begin() + static_cast<ptrdiff_t>(_read));
                _read = 0;
            }
        }
        // Room has been made: a caller waiting in AddSound may go on. From here the mutex is free,
        // so sound can be queued while the output waits for a buffer or delivers.
        _changed.notify_all();

        IMediaSample* out = nullptr;
        HRESULT hr = _output.GetDeliveryBuffer(&out, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE* target = nullptr;
        // The buffer is ours until Release, so this way out has to give it back as well.
        if (FAILED(out->GetPointer(&target)) || out->GetSize() < static_cast<LONG>(frame_bytes)) {
            out->Release();
            return E_FAIL;
        }
        std::memcpy(target, data, frame_bytes);
        // Without a sound connection the frame keeps the audio blocks it came with.
        if (_audio.IsConnected())
            DvAudio::Pack(target, frame_bytes, pcm.data(), samples, _sample_rate);
        REFERENCE_TIME start = FrameTime(index, pal), stop = FrameTime(index + 1, pal);
        out->SetTime(&start, &stop);
        out->SetActualDataLength(static_cast<LONG>(frame_bytes));
        out->SetSyncPoint(TRUE);
        hr = _output.Deliver(out);
        out->Release();
        {
            std::lock_guard lock(_mutex);
            // Set after the delivery, whatever its result, so GetCurrentPosition moves on only
            // once Deliver has returned.
            _frames = index + 1;
            _position = start;  // the frame now going out
            _pal = pal;
        }
        return hr;
    }

    // Called from the sound pin's end of stream. The remaining frames then take what is left in
    // the queue and go out with silence after it.
    void SoundEnded() {
        {
            std::lock_guard lock(_mutex);
            _sound_ended = true;
        }
        _changed.notify_all();
    }
    // One flag serves both inputs, so a flush on either pin releases the callers of both. The end
    // of the flush also drops the queued sound and starts the count again.
    void SetFlushing(bool flushing) {
        {
            std::lock_guard lock(_mutex);
            _flushing = flushing;
        }
        _changed.notify_all();
        if (!flushing)
            Restart();
    }
    // The count starts again: after a seek (a flush) or a stop.
    void Restart() {
        {
            std::lock_guard lock(_mutex);
            _sound.clear();
            _read = 0;
            _frames = 0;
            _position = 0;
            // A new stretch of sound may follow, so the pictures have to wait for it again.
            _sound_ended = false;
        }
        _changed.notify_all();
    }
    void SetSampleRate(int rate) {
        std::lock_guard lock(_mutex);
        _sample_rate = rate;
    }
    // The line system of the connected pictures: from their format's height, else PAL.
    bool VideoIsPal() {
        if (!_video.IsConnected())
            return true;
        const CMediaType& mt = _video.CurrentMediaType();
        if (mt.formattype == FORMAT_VideoInfo && mt.FormatLength() >= sizeof(VIDEOINFOHEADER)) {
            const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format());
            // The height may be negative for top-down pictures, hence the absolute value: 480 and
            // -480 mean NTSC, 576 or any other height PAL.
            return std::abs(info->bmiHeader.biHeight) != 480;
        }
        return true;
    }
    int SampleRate() {
        std::lock_guard lock(_mutex);
        return _sample_rate;
    }
    void DeliverEnd() { _output.DeliverEndOfStream(); }
    void DeliverFlush(bool begin) {
        if (begin)
            _output.DeliverBeginFlush();
        else
            _output.DeliverEndFlush();
    }

    // IMediaSeeking: the position of the frames delivered since the last seek.
    HRESULT GetCapabilities(DWORD* capabilities) override {
        if (!capabilities)
            return E_POINTER;
        *capabilities = AM_SEEKING_CanGetCurrentPos;
        return S_OK;
    }
    HRESULT CheckCapabilities(DWORD* capabilities) override {
        if (!capabilities)
            return E_POINTER;
        // Trims the request to what is supported and compares: S_OK when nothing was cut, S_FALSE
        // when something is left, E_FAIL when nothing is. Asking for no capability at all compares
        // equal and gives S_OK.
        const DWORD asked = *capabilities;
        *capabilities &= AM_SEEKING_CanGetCurrentPos;
        return *capabilities == asked ? S_OK : (*capabilities ? S_FALSE : E_FAIL);
    }
    HRESULT IsFormatSupported(const GUID* format) override {
        return format && *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
    }
    HRESULT QueryPreferredFormat(GUID* format) override { return GetTimeFormat(format); }
    HRESULT GetTimeFormat(GUID* format) override {
        if (!format)
            return E_POINTER;
        *format = TIME_FORMAT_MEDIA_TIME;
        return S_OK;
    }
    HRESULT IsUsingTimeFormat(const GUID* format) override { return IsFormatSupported(format); }
    HRESULT SetTimeFormat(const GUID* format) override {
        return format && *format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
    }
    HRESULT GetDuration(LONGLONG*) override { return E_NOTIMPL; }
    HRESULT GetStopPosition(LONGLONG*) override { return E_NOTIMPL; }
    HRESULT GetCurrentPosition(LONGLONG* current) override {
        if (!current)
            return E_POINTER;
        std::lock_guard lock(_mutex);
        *current = _position;
        return S_OK;
    }
    HRESULT ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override { return E_NOTIMPL; }
    HRESULT SetPositions(LONGLONG*, DWORD, LONGLONG*, DWORD) override { return E_NOTIMPL; }
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override {
        // No stop position is kept, so the answer is 0; it is written even when current is null
        // and the call fails.
        if (stop)
            *stop = 0;
        return current ? GetCurrentPosition(current) : E_POINTER;
    }
    HRESULT GetAvailable(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    HRESULT SetRate(double rate) override { return rate == 1.0 ? S_OK : E_NOTIMPL; }
    HRESULT GetRate(double* rate) override {
        if (!rate)
            return E_POINTER;
        *rate = 1.0;
        return S_OK;
    }
    HRESULT GetPreroll(LONGLONG*) override { return E_NOTIMPL; }

private:
    // In units of 100 ns. A PAL frame lasts 400000, so frame 25 starts at 10000000, one second.
    // NTSC multiplies before dividing, so the rounding does not add up: frame 1 starts at 333666
    // and frame 30 at exactly 10010000.
    static REFERENCE_TIME FrameTime(int64_t index, bool pal) {
        return pal ? index * 400000 : index * 10010000 / 30;
    }
    // The caller must hold _mutex.
    size_t Queued() const { return _sound.size() - _read; }

    // Declared ahead of the pins, which are given its address, so that it is destroyed after them.
    CCritSec _filter_lock;
    MuxInput _video;
    MuxInput _audio;
    MuxOutput _output;
    // Guards all the fields below. It is separate from _filter_lock so that a caller waiting for
    // sound does not hold up the filter's state changes.
    std::mutex _mutex;
    std::condition_variable _changed;
    // Left and right values in turn; those before _read have been taken already.
    std::vector<int16_t> _sound;
    size_t _read = 0;
    int64_t _frames = 0;
    REFERENCE_TIME _position = 0;
    int _sample_rate = 48000;
    bool _sound_ended = false;
    bool _flushing = false;
    // True until the first Pause, so no sample can wait or be queued before the filter is started.
    bool _stopping = true;
    bool _pal = true;
};

MuxInput::MuxInput(DvMux* mux, CCritSec* lock, HRESULT* hr, LPCWSTR name, bool audio)
    : CBaseInputPin(audio ? "DV Mux audio" : "DV Mux video", mux, lock, hr, name), _mux(mux), _audio(audio) {}

HRESULT MuxInput::CheckMediaType(const CMediaType* mt) {
    if (!_audio)
        return IsDvType(mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    if (mt->majortype != MEDIATYPE_Audio || mt->subtype != MEDIASUBTYPE_PCM ||
        mt->formattype != FORMAT_WaveFormatEx || mt->FormatLength() < sizeof(WAVEFORMATEX))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Readable as WAVEFORMATEX only because the format's length was tested above.
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(mt->Format());
    const bool rate =
        wave->nSamplesPerSec == 48000 || wave->nSamplesPerSec == 44100 || wave->nSamplesPerSec == 32000;
    if (!rate || wave->nChannels != 2 || wave->wBitsPerSample != 16)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Stored for the queue limit, the samples per frame and the rate code in the output type.
    _mux->SetSampleRate(static_cast<int>(wave->nSamplesPerSec));
    return S_OK;
}

HRESULT MuxInput::Receive(IMediaSample* sample) {
    const HRESULT hr = CBaseInputPin::Receive(sample);
    // The base class decides first: a sample refused or arriving in a flush (S_FALSE) does not
    // reach the mux.
    if (hr != S_OK)
        return hr;
    return _audio ? _mux->AddSound(sample) : _mux->AddFrame(sample);
}

HRESULT MuxInput::EndOfStream() {
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    // The output ends with the pictures. The end of the sound is only noted, since frames may
    // still follow.
    if (_audio)
        _mux->SoundEnded();
    else
        _mux->DeliverEnd();
    return S_OK;
}

HRESULT MuxInput::BeginFlush() {
    // The base class goes first so that the pin refuses new samples before the waiting ones are
    // released. Only the picture pin passes the flush downstream, as the output follows its
    // stream.
    CBaseInputPin::BeginFlush();
    _mux->SetFlushing(true);
    if (!_audio)
        _mux->DeliverFlush(true);
    return S_OK;
}

HRESULT MuxInput::EndFlush() {
    // The reverse order of BeginFlush: the counters are reset and downstream is reopened before
    // this pin takes samples again.
    _mux->SetFlushing(false);
    if (!_audio)
        _mux->DeliverFlush(false);
    return CBaseInputPin::EndFlush();
}

MuxOutput::MuxOutput(DvMux* mux, CCritSec* lock, HRESULT* hr)
    : CBaseOutputPin("DV Mux output", mux, lock, hr, u"Output"), _mux(mux) {}

HRESULT MuxOutput::CheckMediaType(const CMediaType* mt) {
    return mt->majortype == MEDIATYPE_Interleaved && mt->subtype == MEDIASUBTYPE_dvsd
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT MuxOutput::GetMediaType(int position, CMediaType* mt) {
    // There is one type to offer, built anew at each call from the current picture format and
    // sample rate.
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    const bool pal = _mux->VideoIsPal();
    const int rate = _mux->SampleRate();
    const DWORD rate_code = rate == 44100 ? 1 : rate == 32000 ? 2 : 0;
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Interleaved);
    mt->SetSubtype(&MEDIASUBTYPE_dvsd);
    mt->SetFormatType(&FORMAT_DvInfo);
    // The audio source packs of the two channels and the line system of the pictures, as the
    // frames carry them.
    DVINFO info{};
    // PAL at 48000 Hz gives 0xC0E000C0; NTSC at 32000 Hz has rate code 2, shifted to 0x10, and
    // gives 0xD0C000C0.
    const DWORD source = 0xC0u | (0xC0u | (pal ? 0x20u : 0u)) << 16 | (0xC0u | rate_code << 3) << 24;
    info.dwDVAAuxSrc = source;
    info.dwDVAAuxSrc1 = source | 0x0100u;
    info.dwDVAAuxCtl = info.dwDVAAuxCtl1 = 0xFFA0FF3Fu;
    info.dwDVVAuxSrc = pal ? 1u << 21 : 0;
    mt->SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof info);
    mt->SetSampleSize(static_cast<ULONG>(pal ? kPalFrameBytes : kNtscFrameBytes));
    return S_OK;
}

HRESULT MuxOutput::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    // Sized for the larger PAL frame whatever is connected, because AddFrame takes the line system
    // from each frame.
    return SetBuffersAtLeast(allocator, request, 4, static_cast<LONG>(kPalFrameBytes));
}

}  // namespace

HRESULT CreateDvMux(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<DvMux>(outer, iid, object);
}

}  // namespace fw::dvfilter
