// The DV splitter: the interleaved DV stream of a camcorder on its input; each whole frame goes on,
// untouched, as DV video on output "DVVidOut0", and the frame's sound, unpacked to 16-bit stereo PCM,
// on output "AudOut00". The sound's rate is the one the stream's format block states (48000 when it
// states none); frames whose sound is at another rate or cannot be read give silence of the same
// length, so that sound and pictures stay in step. A tape may change standard: the frame's own size
// says which it is, and the first frame of the other standard carries the new type on each output
// (a type that arrives with a frame becomes the input's). A frame of 50 or 100 Mbit/s, as its own
// header tells, is of no kind its outputs carry: the graph is told that its video is of a kind it
// cannot take, and from that frame on nothing goes on.

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "common/dv/dv_audio.h"
#include "common/interfaces/capture.h"
#include "filters/capture/capture_filters_module.h"
#include "platform/graph/formats.h"
#include "platform/graph/position.h"
#include "platform/graph/trans_in_place.h"
#include "platform/multimedia/dv_kind.h"
#include "platform/object/class_factory.h"

namespace fw::capturefilters {
namespace {

constexpr LONG kNtscFrameBytes = 120000;
constexpr LONG kPalFrameBytes = 144000;

bool IsDvInput(const CMediaType& mt) {
    return (mt.majortype == MEDIATYPE_Interleaved || mt.majortype == MEDIATYPE_Video) &&
           (mt.subtype == MEDIASUBTYPE_dvsd || mt.subtype == MEDIASUBTYPE_dv25);
}

// The sampling rate in an AAUX source pack (its four bytes after the pack header, as DVINFO keeps them).
int RateOfSourcePack(DWORD pack) {
    if (pack == 0)
        return 48000;
    switch ((pack >> 27) & 0x7) {
        case 0:
            return 48000;
        case 1:
            return 44100;
        case 2:
            return 32000;
        default:
            return 48000;
    }
}

class DvSplitter;

class SplitterInput final : public CBaseInputPin {
public:
    SplitterInput(DvSplitter* splitter, CCritSec* lock, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT ReceiveCanBlock() override { return S_OK; }
    HRESULT BreakConnect() override;

private:
    DvSplitter* _splitter;
};

class SplitterOutput final : public CBaseOutputPin {
public:
    SplitterOutput(DvSplitter* splitter, CCritSec* lock, HRESULT* hr, LPCWSTR name, bool video);
    ~SplitterOutput() override;
    // Seeking goes on to what feeds the input: a file's reader seeks both outputs at once.
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Notify(IBaseFilter*, Quality) override { return E_NOTIMPL; }

    // The type the next sample carries; null when it goes on as it is.
    void Retype(const CMediaType& type) { _new_type = type, _retyped = true; }
    const CMediaType* TakeNewType() { return std::exchange(_retyped, false) ? &_new_type : nullptr; }

private:
    DvSplitter* _splitter;
    bool _video;
    IUnknown* _position = nullptr;  // the pass-through seeking object, made on the first query
    CMediaType _new_type;
    bool _retyped = false;
};

class DvSplitter final : public CBaseFilter {
public:
    DvSplitter(IUnknown* outer, HRESULT* hr)
        : CBaseFilter("DV Splitter", outer, &_lock, CLSID_DVSplitter, hr),
          _input(this, &_lock, hr),
          _video(this, &_lock, hr, u"DVVidOut0", true),
          _audio(this, &_lock, hr, u"AudOut00", false) {}

    int GetPinCount() override { return 3; }
    CBasePin* GetPin(int index) override {
        switch (index) {
            case 0:
                return &_input;
            case 1:
                return &_video;
            case 2:
                return &_audio;
            default:
                return nullptr;
        }
    }

    // A PAL stream says so by its frames' size, else by its type: the frame size or the 50/60 flag of
    // its video source pack.
    bool Pal() {
        if (_frames_pal >= 0)
            return _frames_pal == 1;
        const CMediaType& mt = _input.CurrentMediaType();
        if (mt.lSampleSize == kPalFrameBytes || mt.lSampleSize == kNtscFrameBytes)
            return mt.lSampleSize == kPalFrameBytes;
        if (mt.formattype != FORMAT_DvInfo || mt.cbFormat < sizeof(DVINFO) || !mt.pbFormat)
            return false;
        return (reinterpret_cast<const DVINFO*>(mt.pbFormat)->dwDVVAuxSrc >> 21) & 1;
    }
    int AudioRate() {
        const CMediaType& mt = _input.CurrentMediaType();
        if (mt.formattype != FORMAT_DvInfo || mt.cbFormat < sizeof(DVINFO) || !mt.pbFormat)
            return 48000;
        return RateOfSourcePack(reinterpret_cast<const DVINFO*>(mt.pbFormat)->dwDVAAuxSrc);
    }
    REFERENCE_TIME FrameTime() { return Pal() ? 400000 : 333667; }

    void VideoType(CMediaType* mt) {
        mt->InitMediaType();
        mt->SetType(&MEDIATYPE_Video);
        mt->SetSubtype(&MEDIASUBTYPE_dvsd);
        mt->SetFormatType(&FORMAT_VideoInfo);
        VIDEOINFOHEADER vih{};
        vih.AvgTimePerFrame = FrameTime();
        vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        vih.bmiHeader.biWidth = 720;
        vih.bmiHeader.biHeight = Pal() ? 576 : 480;
        vih.bmiHeader.biPlanes = 1;
        vih.bmiHeader.biBitCount = 24;
        vih.bmiHeader.biCompression = MakeFourCC('d', 'v', 's', 'd');
        vih.bmiHeader.biSizeImage = Pal() ? kPalFrameBytes : kNtscFrameBytes;
        vih.dwBitRate = DWORD(int64_t(vih.bmiHeader.biSizeImage) * 8 * 10000000 / vih.AvgTimePerFrame);
        mt->SetFormat(reinterpret_cast<const BYTE*>(&vih), sizeof vih);
        mt->SetSampleSize(vih.bmiHeader.biSizeImage);
        mt->SetTemporalCompression(FALSE);
    }

    void AudioType(CMediaType* mt) {
        mt->InitMediaType();
        mt->SetType(&MEDIATYPE_Audio);
        mt->SetSubtype(&MEDIASUBTYPE_PCM);
        mt->SetFormatType(&FORMAT_WaveFormatEx);
        WAVEFORMATEX wave{};
        wave.wFormatTag = WAVE_FORMAT_PCM;
        wave.nChannels = 2;
        wave.nSamplesPerSec = DWORD(AudioRate());
        wave.wBitsPerSample = 16;
        wave.nBlockAlign = 4;
        wave.nAvgBytesPerSec = wave.nSamplesPerSec * 4;
        mt->SetFormat(reinterpret_cast<const BYTE*>(&wave), sizeof wave);
        mt->SetSampleSize(4);
    }

    HRESULT Split(IMediaSample* sample) {
        BYTE* data = nullptr;
        const LONG length = sample->GetActualDataLength();
        if (FAILED(sample->GetPointer(&data)) || !data)
            return S_OK;
        if (RefuseVideoKind(*this, data, length, _refused))
            return S_FALSE;
        if (length != kNtscFrameBytes && length != kPalFrameBytes)
            return S_OK;  // not a whole frame: nothing to split
        FollowStandard(sample, length == kPalFrameBytes);
        REFERENCE_TIME start = 0, stop = 0;
        const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
        HRESULT result = S_OK;
        // A seek's first frame says so on both outputs, and the video keeps the frame's number.
        _discontinuity = sample->IsDiscontinuity() == S_OK;
        _preroll = sample->IsPreroll() == S_OK;
        LONGLONG media_start = 0, media_stop = 0;
        const bool numbered = sample->GetMediaTime(&media_start, &media_stop) == S_OK;
        if (_video.IsConnected())
            result = Deliver(_video, data, length, timed ? &start : nullptr, timed ? &stop : nullptr,
                             numbered ? &media_start : nullptr, numbered ? &media_stop : nullptr);
        if (_audio.IsConnected()) {
            const HRESULT hr = DeliverSound(data, length, timed ? start : -1);
            if (!_video.IsConnected())
                result = hr;
        }
        return result;
    }

    void Reset() { _samples_sent = 0; }
    // A new connection: the standard is the type's again.
    void Connected() { _frames_pal = -1; }

    // A stopped graph may be run again with another tape, whose video is judged anew.
    HRESULT Stop() override {
        _refused = false;
        return CBaseFilter::Stop();
    }

    CCritSec& ReceiveLock() { return _receive_lock; }
    template <class Action>
    HRESULT EachOutput(Action action) {
        for (SplitterOutput* output : {&_video, &_audio})
            if (output->IsConnected())
                action(*output);
        return S_OK;
    }

private:
    // What a standard changes: a picture's size, the sound's rate.
    static bool Differs(const CMediaType& a, const CMediaType& b) {
        if (a.majortype == MEDIATYPE_Video)
            return a.lSampleSize != b.lSampleSize;
        const auto rate = [](const CMediaType& mt) {
            return mt.cbFormat >= sizeof(WAVEFORMATEX) && mt.pbFormat
                       ? reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat)->nSamplesPerSec
                       : 0;
        };
        return rate(a) != rate(b);
    }

    // Takes a type that arrives with the frame, and the standard of the frame itself; where either
    // changes what an output carries, its next sample carries the new type.
    void FollowStandard(IMediaSample* sample, bool pal) {
        AM_MEDIA_TYPE* carried = nullptr;
        if (sample->GetMediaType(&carried) == S_OK && carried) {
            const CMediaType type(*carried);
            DeleteMediaType(carried);
            if (IsDvInput(type))
                _input.SetMediaType(&type);
        }
        _frames_pal = pal ? 1 : 0;
        for (SplitterOutput* output : {&_video, &_audio}) {
            if (!output->IsConnected())
                continue;
            CMediaType now;
            output->GetMediaType(0, &now);
            if (Differs(now, output->CurrentMediaType()))
                output->Retype(now);
        }
    }

    HRESULT Deliver(SplitterOutput& output, const BYTE* data, LONG length, REFERENCE_TIME* start,
                    REFERENCE_TIME* stop, LONGLONG* media_start = nullptr, LONGLONG* media_stop = nullptr) {
        IMediaSample* out = nullptr;
        HRESULT hr = output.GetDeliveryBuffer(&out, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE* target = nullptr;
        if (FAILED(out->GetPointer(&target)) || out->GetSize() < length) {
            out->Release();
            return E_FAIL;
        }
        std::memcpy(target, data, size_t(length));
        out->SetActualDataLength(length);
        out->SetTime(start, stop);
        out->SetMediaTime(media_start, media_stop);
        out->SetSyncPoint(TRUE);
        out->SetDiscontinuity(_discontinuity);
        out->SetPreroll(_preroll);
        if (const CMediaType* changed = output.TakeNewType()) {
            out->SetMediaType(const_cast<CMediaType*>(changed));
            output.SetMediaType(changed);
        }
        hr = output.Deliver(out);
        out->Release();
        return hr;
    }

    HRESULT DeliverSound(const BYTE* frame, LONG length, REFERENCE_TIME start) {
        const int rate = AudioRate();
        DvAudioInfo info;
        int samples = 0;
        _pcm.assign(size_t(DvAudio::kMaxSamplesPerFrame) * 2, 0);
        if (DvAudio::GetInfo(frame, size_t(length), &info) && info.samples_per_second == rate)
            samples = DvAudio::Unpack(frame, size_t(length), _pcm.data(), _pcm.size() * sizeof(int16_t));
        if (samples <= 0) {
            // Silence for the frame's time, so that what follows stays in step.
            samples = int(int64_t(rate) * FrameTime() / 10000000);
            std::fill(_pcm.begin(), _pcm.end(), int16_t(0));
        }
        REFERENCE_TIME from = start >= 0 ? start : _samples_sent * 10000000 / rate;
        REFERENCE_TIME to = from + REFERENCE_TIME(samples) * 10000000 / rate;
        _samples_sent += samples;
        return Deliver(_audio, reinterpret_cast<const BYTE*>(_pcm.data()), samples * 4, &from, &to);
    }

    CCritSec _lock;
    CCritSec _receive_lock;
    SplitterInput _input;
    SplitterOutput _video;
    SplitterOutput _audio;
    std::vector<int16_t> _pcm;
    int64_t _samples_sent = 0;
    bool _discontinuity = false, _preroll = false;  // of the frame being split
    int _frames_pal = -1;  // of the frames received since the connection; -1 before the first
    bool _refused = false;  // a frame of a kind not carried came since the graph ran
};

SplitterInput::SplitterInput(DvSplitter* splitter, CCritSec* lock, HRESULT* hr)
    : CBaseInputPin("DV Splitter input", splitter, lock, hr, u"Input"), _splitter(splitter) {}

HRESULT SplitterInput::CheckMediaType(const CMediaType* mt) {
    return mt && IsDvInput(*mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT SplitterInput::Receive(IMediaSample* sample) {
    CAutoLock lock(&_splitter->ReceiveLock());
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    return _splitter->Split(sample);
}

HRESULT SplitterInput::BreakConnect() {
    _splitter->Connected();
    return CBaseInputPin::BreakConnect();
}

HRESULT SplitterInput::EndOfStream() {
    CAutoLock lock(&_splitter->ReceiveLock());
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    return _splitter->EachOutput([](SplitterOutput& output) { return output.DeliverEndOfStream(); });
}

HRESULT SplitterInput::BeginFlush() {
    const HRESULT hr = CBaseInputPin::BeginFlush();
    _splitter->EachOutput([](SplitterOutput& output) { return output.DeliverBeginFlush(); });
    return hr;
}

HRESULT SplitterInput::EndFlush() {
    CAutoLock lock(&_splitter->ReceiveLock());
    _splitter->Reset();
    _splitter->EachOutput([](SplitterOutput& output) { return output.DeliverEndFlush(); });
    return CBaseInputPin::EndFlush();
}

HRESULT SplitterInput::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CBaseInputPin::NewSegment(start, stop, rate);
    return _splitter->EachOutput(
        [&](SplitterOutput& output) { return output.DeliverNewSegment(start, stop, rate); });
}

SplitterOutput::SplitterOutput(DvSplitter* splitter, CCritSec* lock, HRESULT* hr, LPCWSTR name, bool video)
    : CBaseOutputPin("DV Splitter output", splitter, lock, hr, name), _splitter(splitter), _video(video) {}

SplitterOutput::~SplitterOutput() {
    if (_position)
        _position->Release();
}

HRESULT SplitterOutput::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IMediaPosition::kIid || iid == IMediaSeeking::kIid) {
        if (!_position) {
            HRESULT hr = S_OK;
            auto* pass = new CPosPassThru("DV Splitter position", static_cast<IPin*>(this), &hr,
                                          _splitter->GetPin(0));
            _position = pass->GetInner();
            _position->AddRef();
        }
        return _position->QueryInterface(iid, object);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(iid, object);
}

HRESULT SplitterOutput::CheckMediaType(const CMediaType* mt) {
    if (!_splitter->GetPin(0)->IsConnected())
        return VFW_E_NOT_CONNECTED;
    CMediaType own;
    GetMediaType(0, &own);
    return mt && mt->majortype == own.majortype && mt->subtype == own.subtype &&
                   mt->formattype == own.formattype
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT SplitterOutput::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    if (!_splitter->GetPin(0)->IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    if (_video)
        _splitter->VideoType(mt);
    else
        _splitter->AudioType(mt);
    return S_OK;
}

HRESULT SplitterOutput::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    request->cBuffers = std::max<LONG>(request->cBuffers, 8);
    request->cbBuffer =
        std::max<LONG>(request->cbBuffer, _video ? kPalFrameBytes : DvAudio::kMaxSamplesPerFrame * 4);
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

}  // namespace

bool RefuseVideoKind(CBaseFilter& filter, const BYTE* frame, LONG length, bool& told) {
    const DvVideoKind kind = DvKindOfFrame(frame, size_t(std::max<LONG>(length, 0)));
    if (kind != DvVideoKind::kDvcpro50 && kind != DvVideoKind::kDvcproHd)
        return false;
    if (!std::exchange(told, true))
        filter.NotifyEvent(EC_ERRORABORT, CaptureVideoKindRefusal(int(kind)), 0);
    return true;
}

HRESULT CreateDvSplitter(IUnknown* outer, REFIID iid, void** object) {
    return fw::CreateAggregatable<DvSplitter>(outer, iid, object);
}

}  // namespace fw::capturefilters
