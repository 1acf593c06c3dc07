// The simulated capture filter: the video capture device of a plugged-in model, bound from its moniker.
// Its "Capture" pin draws YUY2 colour bars with the frame number burnt in as a row of bits, its "Audio"
// pin a 1 kHz tone in 16-bit stereo PCM, both at the pace of real time while the graph runs. The pins
// offer their stream capabilities; the filter has a processing amplifier, an analog decoder when the
// model has one, and counts the frames it delivered.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/graph/buffer_request.h"
#include "platform/object/utf.h"
#include "platform/system/clock.h"
#include "support/simulated_devices.h"
#include "support/simulated_mpeg.h"
#include "support/simulated_signal.h"
#include "capture/devices/cirrus/cirrus_driver.h"
#include "support/simulated_pins.h"
#include "support/jpeg_picture.h"

namespace fw::test {
namespace {

// Upper limit of one nap of a stream thread. It bounds how late the thread notices a command, a
// stop or the start of a run, so longer waits are cut into naps of this size.
constexpr DWORD kIdleWaitMs = 5;
constexpr LONG kAudioRate = 48000;
// One block of sound lasts 40 ms: 48000 / 25 = 1920 sample pairs, or 7680 bytes at 4 bytes a pair.
constexpr LONG kAudioBlocksPerSecond = 25;
constexpr double kToneHz = 1000.0;
// Both intervals are in units of 100 ns: 333667 is 33.3667 ms, about 29.97 pictures a second, and
// 400000 is 40 ms, or 25 a second.
constexpr REFERENCE_TIME kNtscFrameInterval = 333667;
constexpr REFERENCE_TIME kPalFrameInterval = 400000;

class SimulatedCaptureFilter;

// Builds the complete media type of a format for the pins to offer. The format's width, height and
// frame interval must be positive, since the sizes are multiplied from them and the interval is a
// divisor.
CMediaType VideoType(const SimulatedVideoFormat& format) {
    CMediaType mt;
    mt.InitMediaType();
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&format.subtype);
    mt.SetFormatType(&FORMAT_VideoInfo);
    VIDEOINFOHEADER info{};
    info.AvgTimePerFrame = format.frame_interval;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = format.width;
    info.bmiHeader.biHeight = format.height;
    info.bmiHeader.biPlanes = 1;
    const bool rgb = format.subtype == MEDIASUBTYPE_RGB24 || format.subtype == MEDIASUBTYPE_RGB32;
    info.bmiHeader.biBitCount = format.subtype == MEDIASUBTYPE_RGB24 || format.subtype == MEDIASUBTYPE_MJPG ? 24 : format.subtype == MEDIASUBTYPE_RGB32 ? 32 : 16;
    // Uncompressed RGB has compression code 0. For the other subtypes the first field of the GUID
    // is the four-character code itself, which is what a receiver expects here.
    info.bmiHeader.biCompression = rgb ? 0 : format.subtype.Data1;
    // For 640x480 in 16 bits this gives 614400 bytes. The division in the bit rate below is in
    // whole numbers, so an interval of 333667 counts as 29 pictures a second and the rate comes
    // out a little low, which does for a figure that is only informative.
    info.bmiHeader.biSizeImage = static_cast<DWORD>(format.width * format.height * info.bmiHeader.biBitCount / 8);
    info.dwBitRate = static_cast<DWORD>(info.bmiHeader.biSizeImage * 8 * (UNITS / format.frame_interval));
    mt.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof info);
    mt.SetSampleSize(info.bmiHeader.biSizeImage);
    mt.SetTemporalCompression(FALSE);
    return mt;
}

// The block alignment and byte rate follow from two channels of 16 bits: 4 bytes for a sample
// pair, hence 192000 bytes a second at 48000. They have to be changed together with the channel
// count or the sample width.
CMediaType AudioType(LONG rate) {
    WAVEFORMATEX wave{};
    wave.wFormatTag = 1;
    wave.nChannels = 2;
    wave.nSamplesPerSec = static_cast<DWORD>(rate);
    wave.wBitsPerSample = 16;
    wave.nBlockAlign = 4;
    wave.nAvgBytesPerSec = static_cast<DWORD>(rate * 4);
    CMediaType mt;
    mt.InitMediaType();
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    mt.SetFormat(reinterpret_cast<const BYTE*>(&wave), sizeof wave);
    mt.SetSampleSize(4);
    return mt;
}

// Declared ahead because the pins' interface query needs the filter while its class is still
// incomplete; the body follows the class.
HRESULT FilterDroppedFrames(SimulatedCaptureFilter* filter, void** object);

// A live stream: nothing while paused; while running, one sample at each due time of real time.
class LiveStream : public CSourceStream, public IAMStreamConfig, public IAMStreamControl, public PinCategory {
public:
    LiveStream(const char* name, HRESULT* hr, SimulatedCaptureFilter* filter, LPCWSTR pin_name, const GUID& category);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IAMStreamConfig::kIid)
            return GetInterface(static_cast<IAMStreamConfig*>(this), object);
        if (iid == IAMStreamControl::kIid)
            return GetInterface(static_cast<IAMStreamControl*>(this), object);
        if (iid == IKsPropertySet::kIid)
            return GetInterface(static_cast<IKsPropertySet*>(this), object);
        if (iid == IAMDroppedFrames::kIid)
            return FilterDroppedFrames(_source, object);  // the capture pin counts the filter's frames
        return CSourceStream::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT DoBufferProcessingLoop() override;
    // A stop asked in the last run is over with it: the stream thread of the next one starts
    // without it, so that a stop left untaken (the graph below refused the samples) sends no end
    // while the next graph pauses, ahead of its first picture.
    HRESULT OnThreadCreate() override {
        _stop_asked = false;
        _stopped = false;
        _end_time = kNoEnd;
        return S_OK;
    }
    HRESULT Notify(IBaseFilter*, Quality) override { return E_NOTIMPL; }
    // Each connection is logged by the pin's name, and can be made to fail.
    HRESULT CompleteConnect(IPin* receive_pin) override;
    HRESULT SetMediaType(const CMediaType* mt) override;

    // IAMStreamControl: the devices know only "at once". The pattern inside an MPEG device's
    // encoder also ends at a stream time, so that its pictures and its sound end together: the
    // samples that start before it still go, the last block of sound cut there.
    HRESULT StartAt(const REFERENCE_TIME* start, DWORD) override {
        // Starting at once clears the stopped mark, and the stream loop, which kept idling after
        // its end of stream, delivers again. The sample position is left as it was; only a run
        // sets it back.
        if (start)
            return E_NOTIMPL;
        _stopped = false;
        return S_OK;
    }
    HRESULT StopAt(const REFERENCE_TIME* stop, BOOL, DWORD) override;

    // Due time of the next sample from the start of running, in 100 ns.
    virtual REFERENCE_TIME NextDue() const = 0;
    // How long one sample lasts: a device hands each on when it has been captured, stamped with
    // its start, as a capture chip or an encoder's capture does.
    virtual REFERENCE_TIME SampleLength() const { return 0; }
    // Puts the pin back to the first sample of its stream. The filter's Run reaches it through
    // StartStreaming, on the caller's thread, so what it changes is read by the stream thread at
    // the same time and is kept in atomics.
    virtual void Restart() = 0;
    // Called for each pin by the filter's Run before the state turns to running. Leftover stop
    // requests and end times go first, so the new run cannot be ended by something asked of the
    // last one.
    void StartStreaming() {
        _stop_asked = false;
        _stopped = false;
        _end_time = kNoEnd;
        Restart();
    }
    // The largest time there is: no sample's start reaches it, so the comparison in the stream
    // loop needs no separate test for a missing end.
    static constexpr REFERENCE_TIME kNoEnd = std::numeric_limits<REFERENCE_TIME>::max();
    std::atomic<bool> _stop_asked{false};
    std::atomic<uint64_t> _stop_asked_ms{0};  // when the stop at once was asked
    // True once the end of the stream has been sent. The loop then idles instead of returning,
    // which keeps the thread answering commands and lets StartAt or the next run resume it.
    bool _stopped = false;
    bool _timed_stop = false;  // the pattern source takes a stop time
    std::atomic<REFERENCE_TIME> _end_time{kNoEnd};

protected:
    SimulatedCaptureFilter* _source;
    // Counts on across runs, since neither StartStreaming nor Restart sets it back.
    std::atomic<LONG> _delivered{0};
    friend class SimulatedCaptureFilter;
};

class VideoStream final : public LiveStream {
public:
    // The preview pin draws the same pictures uncompressed.
    VideoStream(HRESULT* hr, SimulatedCaptureFilter* filter, bool preview = false);

    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT FillBuffer(IMediaSample* sample) override;
    REFERENCE_TIME NextDue() const override { return _frame * _format.frame_interval; }
    REFERENCE_TIME FrameInterval() const { return _format.frame_interval; }
    REFERENCE_TIME SampleLength() const override { return _format.frame_interval; }
    void Restart() override { _frame = 0; }
    // The frame interval of a 525-line or a 625-line standard, for the pictures of the next
    // connection.
    void FollowStandard(bool lines525) {
        // A connected pin keeps its interval, because the media type agreed with the pin below
        // already states it. A change of standard therefore has to come before the connection to
        // have an effect on the pictures.
        if (!IsConnected())
            _format.frame_interval = lines525 ? kNtscFrameInterval : kPalFrameInterval;
    }

    // IAMStreamConfig
    HRESULT SetFormat(AM_MEDIA_TYPE* mt) override;
    HRESULT GetFormat(AM_MEDIA_TYPE** mt) override;
    HRESULT GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) override;

private:
    // What the pin offers first and takes at a connection. It begins as the model's first format;
    // SetFormat changes its size and interval, FollowStandard its interval, both only while the
    // pin is unconnected.
    SimulatedVideoFormat _format;
    bool _preview;
    std::atomic<LONGLONG> _frame{0};
    std::vector<BYTE> _scratch;  // the picture before the camera compresses it
};

class AudioStream final : public LiveStream {
public:
    AudioStream(HRESULT* hr, SimulatedCaptureFilter* filter);

    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT FillBuffer(IMediaSample* sample) override;
    // Worked out from the total count of samples and not by adding block lengths, so that rounding
    // to 100 ns does not pile up over a long run.
    REFERENCE_TIME NextDue() const override { return _sample * UNITS / _rate; }
    REFERENCE_TIME SampleLength() const override { return UNITS / kAudioBlocksPerSecond; }
    void Restart() override { _sample = 0; }

    HRESULT SetFormat(AM_MEDIA_TYPE* mt) override;
    HRESULT GetFormat(AM_MEDIA_TYPE** mt) override;
    HRESULT GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) override;

private:
    LONG _rate = kAudioRate;
    std::atomic<LONGLONG> _sample{0};
};

// The stream of a device with its own MPEG encoder: the blocks its encoder codes, delivered as they
// come while the graph runs and the device is not stalled; the blocks of a paused or stalled device
// are lost, as a box's are.
class MpegStream final : public LiveStream {
public:
    MpegStream(HRESULT* hr, SimulatedCaptureFilter* filter);
    ~MpegStream() override;

    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    // The stream loop of this class hands out the encoder's bytes itself and does not ask for
    // samples to be filled, so a call here is a mistake and is answered as one.
    HRESULT FillBuffer(IMediaSample*) override { return E_UNEXPECTED; }
    HRESULT DoBufferProcessingLoop() override;
    HRESULT Active() override;
    HRESULT Inactive() override;
    REFERENCE_TIME NextDue() const override { return 0; }
    void Restart() override;

    HRESULT SetFormat(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT GetFormat(AM_MEDIA_TYPE** mt) override;
    HRESULT GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT GetStreamCaps(int, AM_MEDIA_TYPE**, BYTE*) override { return E_NOTIMPL; }

private:
    CMediaType StreamType() const;
    // With `ready` true the encoder is prepared and waits for its Run; with false it begins coding
    // at once.
    HRESULT StartEncoder(bool ready = false);
    SimulatedMpegEncoder _encoder;
    // Set by the run and taken by the stream thread, so that the encoder is started on that thread
    // and the caller of Run does not wait for it.
    std::atomic<bool> _restart{false};
};

// Where a card's crossbar feeds the decoder.
class AnalogVideoIn final : public CBaseInputPin, public MediumPin {
public:
    AnalogVideoIn(CBaseFilter* filter, CCritSec* lock, HRESULT* hr, LONG device)
        : CBaseInputPin("Simulated analog input", filter, lock, hr, u"Analog Video In"),
          MediumPin({SimulatedMedium(device, kDecoderLink)}) {}
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IKsPin::kIid)
            return GetInterface(static_cast<IKsPin*>(this), object);
        return CBaseInputPin::NonDelegatingQueryInterface(iid, object);
    }
    HRESULT CheckMediaType(const CMediaType* mt) override {
        return mt && *mt->Type() == MEDIATYPE_AnalogVideo ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
};

// The line input of a card's separate sound device.
class LineIn final : public CBaseInputPin {
public:
    LineIn(CBaseFilter* filter, CCritSec* lock, HRESULT* hr)
        : CBaseInputPin("Simulated line input", filter, lock, hr, u"Line") {}
    HRESULT CheckMediaType(const CMediaType* mt) override {
        return mt && *mt->Type() == MEDIATYPE_AnalogAudio ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
};

// A field of a driver's record.
LONG Field(const BYTE* record, size_t offset) {
    // Copied byte by byte because a driver's record is a plain buffer with no promise of
    // alignment. The caller must have checked that the record holds at least offset + 4 bytes;
    // nothing is checked here.
    LONG value;
    std::memcpy(&value, record + offset, 4);
    return value;
}
void PutField(BYTE* record, size_t offset, LONG value) {
    std::memcpy(record + offset, &value, 4);
}

class SimulatedCaptureFilter final : public CSource,
                                     public IPersistPropertyBag,
                                     public IKsPropertySet,
                                     public IAMVideoProcAmp,
                                     public IAMAnalogVideoDecoder,
                                     public IAMDroppedFrames,
                                     public IAMAudioInputMixer {
public:
    SimulatedCaptureFilter(IUnknown* outer, HRESULT* hr)
        : CSource("Simulated capture filter", outer, CLSID_SimulatedCaptureFilter, hr) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        // What the filter answers depends on the model, so most of these interfaces appear only
        // once a state is bound. A client that asks before Load gets the persistence interface and
        // those of the base class, and has to ask again afterwards.
        if (iid == IPersistPropertyBag::kIid)
            return GetInterface(static_cast<IPersistPropertyBag*>(this), object);
        if (iid == IAMVideoProcAmp::kIid && _state && !_state->model.proc_amp.empty())
            return GetInterface(static_cast<IAMVideoProcAmp*>(this), object);
        if (iid == IAMAnalogVideoDecoder::kIid && _state && _state->model.analog_standards)
            return GetInterface(static_cast<IAMAnalogVideoDecoder*>(this), object);
        if (iid == IAMDroppedFrames::kIid && _state)
            return GetInterface(static_cast<IAMDroppedFrames*>(this), object);
        if (iid == IAMAudioInputMixer::kIid && _state && _state->model.audio_pin)
            return GetInterface(static_cast<IAMAudioInputMixer*>(this), object);
        if (iid == capture::ICirrusDriver::kIid && _cirrus)
            return GetInterface(static_cast<capture::ICirrusDriver*>(static_cast<IUnknown*>(_cirrus)), object);
        // A vendor set on the driver needs the capture pin as well, so the filter of a card's
        // separate sound device, which has no video pin, does not offer it. A model with a record
        // driver offers the set on every filter bound to it.
        if (iid == IKsPropertySet::kIid && _state &&
            ((_state->model.driver_set != SimulatedDriverSet::kNone && _video) ||
             _state->model.driver != SimulatedDriver::kNone))
            return GetInterface(static_cast<IKsPropertySet*>(this), object);
        return CSource::NonDelegatingQueryInterface(iid, object);
    }

    // A Cirrus box's source filter, created by its class: bound to the plugged-in box.
    HRESULT AdoptCirrusBox(std::shared_ptr<SimulatedDeviceState> state) {
        if (!state)
            return E_FAIL;  // no such box plugged in
        // The state is kept even if the bind fails below; the creating function then releases the
        // filter, and the state's share goes with it.
        _state = std::move(state);
        const HRESULT failure = _state->Call("IBaseFilter::Bind");
        if (FAILED(failure))
            return failure;
        HRESULT hr = S_OK;
        _mpeg = new MpegStream(&hr, this);
        _cirrus = NewSimulatedCirrusDriver(*_state, GetOwner());
        return hr;
    }
    ~SimulatedCaptureFilter() override {
        // The driver object is not held by a smart pointer and has its own function for deletion,
        // so it must be given back here.
        if (_cirrus)
            DeleteSimulatedCirrusDriver(_cirrus);
    }

    // The pattern source inside an MPEG device's encoder: bound to a state of its own.
    HRESULT Adopt(std::shared_ptr<SimulatedDeviceState> state) {
        // Unlike Load this makes no bind call, so nothing can be made to fail at that point, and
        // it makes both pins whatever the model says about sound.
        _state = std::move(state);
        HRESULT hr = S_OK;
        _video = new VideoStream(&hr, this);
        _audio = new AudioStream(&hr, this);
        return hr;
    }

    // The pattern source's pins take a stop time.
    void TakeStopTimes() {
        // Needs Adopt to have made both pins, as they are used without a test for null.
        for (LiveStream* stream : {static_cast<LiveStream*>(_video), static_cast<LiveStream*>(_audio)})
            stream->_timed_stop = true;
    }
    // Counts the pattern's pictures and sound from `since_ms` when that is before its run: the
    // device's capture began then, and the pictures and sound it owes go at once.
    void CountFrom(uint64_t since_ms) {
        // The start is only ever moved back. When another thread changes it meanwhile, the
        // exchange reloads `started` and the test is made again. With a run begun at 10000 ms and
        // `since_ms` 9900, pictures of 40 ms fall due at 9940 and 9980, so two go out immediately.
        uint64_t started = _run_start_ms;
        while (since_ms < started && !_run_start_ms.compare_exchange_weak(started, since_ms)) {
        }
    }
    // Ends the pattern source's streams together, at the end of the picture shown at `at_ms`.
    HRESULT EndAtThePicture(uint64_t at_ms) {
        if (!_video || !_audio)
            return E_UNEXPECTED;
        if (!IsRunningNow())
            return VFW_E_NOT_RUNNING;
        // Each pin hands on a sample when it has passed: the end is that of the picture being shown,
        // never before what a pin has handed on already.
        const REFERENCE_TIME interval = _video->FrameInterval();
        // The start is read once, so that both uses below agree even if CountFrom moves it in
        // between.
        const uint64_t run_ms = RunStartMs();
        // A moment before the run counts as the run's start; the unsigned subtraction would
        // otherwise wrap to a huge time.
        const REFERENCE_TIME now = static_cast<REFERENCE_TIME>(std::max(at_ms, run_ms) - run_ms) * 10000;
        const REFERENCE_TIME sent = std::max({now, _video->NextDue(), _audio->NextDue()});
        // Rounds up to a whole number of pictures. With pictures of 400000 and a stop 90 ms into
        // the run, `now` is 900000 and the end becomes 1200000, three pictures; a time that is
        // already on a boundary stays there. Both pins get the same end, which keeps picture and
        // sound equally long.
        const REFERENCE_TIME end = (sent + interval - 1) / interval * interval;
        _video->StopAt(&end, FALSE, 0);
        return _audio->StopAt(&end, FALSE, 0);
    }

    // IPersistPropertyBag: the moniker's bag names the plugged-in device.
    HRESULT GetClassID(CLSID* clsid) override { return CSource::GetClassID(clsid); }
    HRESULT InitNew() override { return S_OK; }
    // Binds the filter to its device once and makes the pins its model calls for. The bag is asked
    // for the device first, because the pins read the model from the state while they are being
    // constructed.
    HRESULT Load(IPropertyBag* bag, IErrorLog*) override {
        if (!bag)
            return E_POINTER;
        if (_state)
            return E_UNEXPECTED;
        LONG number = 0;
        _state = SimulatedDevice::FromBag(bag, &number);
        if (!_state)
            return E_FAIL;  // unplugged meanwhile
        const HRESULT failure = _state->Call("IBaseFilter::Bind");
        if (FAILED(failure)) {
            // Without this a refused bind would leave the filter looking loaded, and a second Load
            // would be turned away.
            _state.reset();
            return failure;
        }
        HRESULT hr = S_OK;
        COleVariant audio_only;
        audio_only.vt = VT_I4;
        // One plugged-in card can be bound twice, as its picture device and as its sound device;
        // this property marks the second. A bag without the property is an ordinary device, so a
        // failed read is not an error.
        if (SUCCEEDED(bag->Read(kSimulatedAudioOnlyProperty, &audio_only, nullptr)) && audio_only.lVal) {
            // The card's separate sound device: its recording, and the line it records from.
            _audio = new AudioStream(&hr, this);
            _line_in = std::make_unique<LineIn>(this, &m_cStateLock, &hr);
            return hr;
        }
        // A device with its own encoder has one output, the multiplexed stream, in place of
        // separate picture and sound pins. It still gets the analog input when its model has a
        // crossbar in front.
        if (_state->model.kind == StreamKind::kMpeg) {
            _mpeg = new MpegStream(&hr, this);
            if (!_state->model.crossbar_inputs.empty())
                _analog_in = std::make_unique<AnalogVideoIn>(this, &m_cStateLock, &hr, number);
            return hr;
        }
        // The pins are made in the order in which the filter lists them: capture, preview, sound.
        // Code that picks a pin by its index depends on that order.
        _video = new VideoStream(&hr, this);
        if (_state->model.preview_pin)
            _preview = new VideoStream(&hr, this, true);
        if (_state->model.audio_pin)
            _audio = new AudioStream(&hr, this);
        if (!_state->model.crossbar_inputs.empty())
            _analog_in = std::make_unique<AnalogVideoIn>(this, &m_cStateLock, &hr, number);
        return hr;
    }
    HRESULT Save(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }

    // IAMVideoProcAmp
    HRESULT GetRange(LONG property, LONG* minimum, LONG* maximum, LONG* step, LONG* default_value,
                     LONG* flags) override {
        const SimulatedProcAmp* amp = Amp(property);
        if (!amp)
            return E_PROP_ID_UNSUPPORTED;
        if (!minimum || !maximum || !step || !default_value || !flags)
            return E_POINTER;
        *minimum = amp->minimum;
        *maximum = amp->maximum;
        *step = amp->step;
        *default_value = amp->default_value;
        *flags = VideoProcAmp_Flags_Manual;
        // The range is written before the logged call, so a failure set up for that call is
        // returned with the values already filled in.
        return _state->Call("IAMVideoProcAmp::GetRange(" + std::to_string(property) + ")");
    }
    HRESULT Set(LONG property, LONG value, LONG) override {
        const SimulatedProcAmp* amp = Amp(property);
        if (!amp)
            return E_PROP_ID_UNSUPPORTED;
        // The device refuses what lies outside its range.
        if (value < amp->minimum || value > amp->maximum)
            return E_INVALIDARG;
        // Values out of range were turned away above and do not appear in the log. A value is
        // remembered only when the call succeeds, so a failure set up for it leaves the old value
        // to be read back.
        const HRESULT hr =
            _state->Call("IAMVideoProcAmp::Set(" + std::to_string(property) + "," + std::to_string(value) + ")");
        if (SUCCEEDED(hr))
            _amp_values[property] = value;
        return hr;
    }
    HRESULT Get(LONG property, LONG* value, LONG* flags) override {
        const SimulatedProcAmp* amp = Amp(property);
        if (!amp)
            return E_PROP_ID_UNSUPPORTED;
        if (!value || !flags)
            return E_POINTER;
        *value = _amp_values.count(property) ? _amp_values[property] : amp->default_value;
        *flags = VideoProcAmp_Flags_Manual;
        return S_OK;
    }

    // IAMAnalogVideoDecoder
    HRESULT get_AvailableTVFormats(LONG* standards) override {
        if (!standards)
            return E_POINTER;
        *standards = _state->model.analog_standards;
        return S_OK;
    }
    HRESULT put_TVFormat(LONG standard) override {
        // Exactly one standard must be named, and the model must have it. A single bit leaves
        // nothing of `standard & (standard - 1)`, while 3 leaves 2 and is refused; 0 fails the
        // first test.
        if ((standard & _state->model.analog_standards) == 0 || (standard & (standard - 1)) != 0)
            return E_INVALIDARG;
        const HRESULT hr = _state->Call("IAMAnalogVideoDecoder::put_TVFormat(" + std::to_string(standard) + ")");
        if (SUCCEEDED(hr)) {
            _standard = standard;
            if (_state->model.driver != SimulatedDriver::kNone)
                SimulatedRecordStandard(*_state, standard);
            // The decoder locks to the standard's field rate: the pictures come at its frame rate.
            const bool lines525 = (standard & (AnalogVideo_NTSC_M | AnalogVideo_PAL_M)) != 0;
            // PAL-M counts with NTSC-M here, as it too has 525 lines. Either pointer may be null:
            // a device with its own encoder has neither pin, and many models have no preview.
            for (VideoStream* stream : {_video, _preview})
                if (stream)
                    stream->FollowStandard(lines525);
        }
        return hr;
    }
    HRESULT get_TVFormat(LONG* standard) override {
        if (!standard)
            return E_POINTER;
        *standard = _standard;
        return S_OK;
    }
    HRESULT get_HorizontalLocked(LONG* locked) override {
        if (!locked)
            return E_POINTER;
        *locked = 1;
        return S_OK;
    }
    HRESULT put_VCRHorizontalLocking(LONG vcr) override {
        _vcr = vcr != 0;
        return _state->Call("IAMAnalogVideoDecoder::put_VCRHorizontalLocking(" + std::to_string(vcr) + ")");
    }
    HRESULT get_VCRHorizontalLocking(LONG* vcr) override {
        if (!vcr)
            return E_POINTER;
        *vcr = _vcr ? 1 : 0;
        return S_OK;
    }
    HRESULT get_NumberOfLines(LONG* lines) override {
        if (!lines)
            return E_POINTER;
        *lines = (_standard & (AnalogVideo_NTSC_M | AnalogVideo_PAL_M)) ? 525 : 625;
        return S_OK;
    }
    HRESULT put_OutputEnable(LONG) override { return S_OK; }
    HRESULT get_OutputEnable(LONG* enable) override {
        if (!enable)
            return E_POINTER;
        *enable = 1;
        return S_OK;
    }

    // IAMDroppedFrames: a simulated device keeps up; it counts what it delivered.
    HRESULT GetNumDropped(LONG* dropped) override {
        if (!dropped)
            return E_POINTER;
        *dropped = 0;
        return S_OK;
    }
    HRESULT GetNumNotDropped(LONG* delivered) override {
        // The count is that of the capture pin, so a filter without one, such as a device that
        // delivers an MPEG stream, reports 0.
        if (!delivered)
            return E_POINTER;
        *delivered = _video ? _video->_delivered.load() : 0;
        return S_OK;
    }
    HRESULT GetDroppedInfo(LONG, LONG*, LONG* copied) override {
        if (!copied)
            return E_POINTER;
        *copied = 0;
        return S_OK;
    }
    HRESULT GetAverageFrameSize(LONG* bytes) override {
        if (!bytes)
            return E_POINTER;
        *bytes = 0;
        return S_OK;
    }

    // IAMAudioInputMixer of the device's own sound: the chip refuses values outside its ranges.
    HRESULT put_Enable(BOOL enable) override { return MixerSet("Enable", enable, 0, 1, &_mixer.enable); }
    HRESULT get_Enable(BOOL* enable) override { return MixerGet(_mixer.enable, enable); }
    HRESULT put_Mono(BOOL mono) override { return MixerSet("Mono", mono, 0, 1, &_mixer.mono); }
    HRESULT get_Mono(BOOL* mono) override { return MixerGet(_mixer.mono, mono); }
    HRESULT put_MixLevel(double level) override { return MixerSet("MixLevel", level, 0, 1, &_mixer.level); }
    HRESULT get_MixLevel(double* level) override { return MixerGet(_mixer.level, level); }
    HRESULT put_Pan(double pan) override { return MixerSet("Pan", pan, -1, 1, &_mixer.pan); }
    HRESULT get_Pan(double* pan) override { return MixerGet(_mixer.pan, pan); }
    HRESULT put_Treble(double treble) override {
        return MixerSet("Treble", treble, -kToneRange, kToneRange, &_mixer.treble);
    }
    HRESULT get_Treble(double* treble) override { return MixerGet(_mixer.treble, treble); }
    HRESULT get_TrebleRange(double* range) override { return MixerGet(kToneRange, range); }
    HRESULT put_Bass(double bass) override { return MixerSet("Bass", bass, -kToneRange, kToneRange, &_mixer.bass); }
    HRESULT get_Bass(double* bass) override { return MixerGet(_mixer.bass, bass); }
    HRESULT get_BassRange(double* range) override { return MixerGet(kToneRange, range); }

    // The output pins first, then the analog input or the sound device's line.
    int GetPinCount() override { return CSource::GetPinCount() + (_analog_in || _line_in ? 1 : 0); }
    CBasePin* GetPin(int index) override {
        // The input pin comes after the last output. Load makes either the analog input or the
        // line input, never both, so the two share this one index.
        if (index == CSource::GetPinCount() && _analog_in)
            return _analog_in.get();
        if (index == CSource::GetPinCount() && _line_in)
            return _line_in.get();
        return CSource::GetPin(index);
    }

    // IKsPropertySet: the card driver's vendor records, the same buffer in and out.
    HRESULT Set(REFGUID set, DWORD item, void* instance, DWORD, void* data, DWORD size) override {
        // A model with a record driver leaves every set and item to that driver, and the vendor
        // sets below are not looked at. QuerySupported and Get make the same choice first, and the
        // three have to stay in step.
        if (_state->model.driver != SimulatedDriver::kNone)
            return SimulatedRecordSet(*_state, set, item, data, size);
        // Some callers pass the record as the data buffer and some as the instance; the data
        // buffer wins when both are given. `size` is taken as the size of whichever is used.
        auto* record = static_cast<BYTE*>(data ? data : instance);
        if (!record)
            return E_POINTER;
        if (set == kSimulatedKantoSet && _state->model.driver_set == SimulatedDriverSet::kKantoCard) {
            if (item == 2 && size >= 48) {
                // The code at offset 24 tells a write from a read: 64 is accepted here, 65 in Get.
                // The two flags sit at offsets 40 and 32, within the 48 bytes tested above; a
                // shorter record falls through to the unsupported answer.
                if (Field(record, 24) != 64)
                    return E_INVALIDARG;
                const HRESULT hr =
                    _state->Call("IKsPropertySet::Set(mode,A=" + std::to_string(Field(record, 40)) +
                                 ",B=" + std::to_string(Field(record, 32)) + ")");
                if (SUCCEEDED(hr)) {
                    _kanto.flag_a = Field(record, 40);
                    _kanto.flag_b = Field(record, 32);
                }
                return hr;
            }
            if (item == 4 && size >= 40) {
                const LONG reg = Field(record, 24);
                // Writes use registers 259 and 263, while Get reads the same two pairs of bytes
                // under 258 and 262.
                BYTE* pair = reg == 259 ? _kanto.attenuation : reg == 263 ? _kanto.gain : nullptr;
                if (!pair)
                    return E_INVALIDARG;
                const HRESULT hr =
                    _state->Call("IKsPropertySet::Set(audio," + std::to_string(reg) + "," +
                                 std::to_string(record[32]) + "," + std::to_string(record[33]) + ")");
                if (SUCCEEDED(hr)) {
                    pair[0] = record[32];
                    pair[1] = record[33];
                }
                return hr;
            }
        }
        if (set == kSimulatedQuillonSet && _state->model.driver_set == SimulatedDriverSet::kQuillonBox &&
            item == 16 && size >= 52) {
            const LONG left = Field(record, 24), right = Field(record, 28);
            // Both channels are checked before either is stored, so a bad right level leaves the
            // left one unchanged as well.
            if (left < _state->level_minimum || left > _state->level_maximum || right < _state->level_minimum ||
                right > _state->level_maximum)
                return E_INVALIDARG;
            const HRESULT hr = _state->Call("IKsPropertySet::Set(levels," + std::to_string(left) + "," +
                                            std::to_string(right) + ")");
            if (SUCCEEDED(hr)) {
                _levels[0] = left;
                _levels[1] = right;
            }
            return hr;
        }
        return E_PROP_ID_UNSUPPORTED;
    }
    HRESULT Get(REFGUID set, DWORD item, void* instance, DWORD, void* data, DWORD size,
                DWORD* returned) override {
        if (_state->model.driver != SimulatedDriver::kNone)
            return SimulatedRecordGet(*_state, set, item, data, size, returned);
        auto* record = static_cast<BYTE*>(data ? data : instance);
        if (!record)
            return E_POINTER;
        if (set == kSimulatedKantoSet && _state->model.driver_set == SimulatedDriverSet::kKantoCard) {
            if (item == 2 && size >= 48) {
                // The request arrives in the same buffer that takes the answer, so the code in it
                // must be read before any field is overwritten.
                if (Field(record, 24) != 65)
                    return E_INVALIDARG;
                const HRESULT hr = _state->Call("IKsPropertySet::Get(mode)");
                if (FAILED(hr))
                    return hr;
                PutField(record, 32, _kanto.flag_b);
                PutField(record, 40, _kanto.flag_a);
                if (returned)
                    *returned = 48;
                return S_OK;
            }
            if (item == 4 && size >= 40) {
                const LONG reg = Field(record, 24);
                const BYTE* pair = reg == 258 ? _kanto.attenuation : reg == 262 ? _kanto.gain : nullptr;
                if (!pair) {
                    // The record carries a result of its own at offset 28: 1 for an unknown
                    // register, 0 on success. It is written in addition to the returned error.
                    PutField(record, 28, 1);  // no such register
                    return E_INVALIDARG;
                }
                const HRESULT hr = _state->Call("IKsPropertySet::Get(audio," + std::to_string(reg) + ")");
                if (FAILED(hr))
                    return hr;
                PutField(record, 28, 0);
                record[32] = pair[0];
                record[33] = pair[1];
                if (returned)
                    *returned = 40;
                return S_OK;
            }
        }
        if (set == kSimulatedQuillonSet && _state->model.driver_set == SimulatedDriverSet::kQuillonBox &&
            item == 16 && size >= 52) {
            const HRESULT hr = _state->Call("IKsPropertySet::Get(levels)");
            if (FAILED(hr))
                return hr;
            // The limits come from the device's state and not from constants, so a state with
            // other limits is reported and enforced alike: Set tests against the same two fields.
            PutField(record, 8, _state->level_minimum);
            PutField(record, 12, _state->level_maximum);
            PutField(record, 16, 1);
            PutField(record, 20, 0);
            PutField(record, 24, _levels[0]);
            PutField(record, 28, _levels[1]);
            if (returned)
                *returned = 52;
            return S_OK;
        }
        return E_PROP_ID_UNSUPPORTED;
    }
    HRESULT QuerySupported(REFGUID set, DWORD item, DWORD* support) override {
        if (_state->model.driver != SimulatedDriver::kNone)
            return SimulatedRecordSupport(*_state, set, item, support);
        if (set != kSimulatedKantoSet && set != kSimulatedQuillonSet)
            return E_PROP_ID_UNSUPPORTED;
        // The pointer may be null, for a caller that wants only the yes or no of the returned
        // result.
        if (support)
            *support = 3;  // get and set
        return S_OK;
    }

    bool IsRunningNow() const { return m_State == State_Running; }
    bool HasState() const { return _state != nullptr; }
    // Requires a bound state; callers that may come earlier ask HasState first.
    SimulatedDeviceState& State() { return *_state; }
    uint64_t RunStartMs() const { return _run_start_ms; }

    HRESULT Run(REFERENCE_TIME start) override {
        // The stream threads are already looping while the graph is paused and begin to send as
        // soon as the base class marks the filter as running. The start tick and the pins'
        // positions must therefore be new before CSource::Run, or the first samples would be timed
        // from the run before.
        _run_start_ms = Clock::TickMs64();
        if (_state) {
            // Zero stands for no stop in this run yet. StopAt replaces it only while it is zero,
            // so without this line the moment of an earlier run's stop would remain.
            _state->stop_ms = 0;
            _state->run_ms = _run_start_ms.load();
        }
        if (_video)
            _video->StartStreaming();
        if (_preview)
            _preview->StartStreaming();
        if (_audio)
            _audio->StartStreaming();
        if (_mpeg)
            _mpeg->StartStreaming();
        _state->Call("IMediaFilter::Run");
        return CSource::Run(start);
    }

private:
    static constexpr double kToneRange = 0.12;  // the tone controls' span either side of flat

    template <typename T>
    HRESULT MixerSet(const char* what, T value, double minimum, double maximum, T* stored) {
        // Both limits belong to the range. A refused value returns before the call is logged, and
        // an accepted one is stored only if the logged call succeeds.
        if (value < minimum || value > maximum)
            return E_INVALIDARG;
        const HRESULT hr = _state->Call(std::string("IAMAudioInputMixer::put_") + what + "(" + std::to_string(value) + ")");
        if (SUCCEEDED(hr))
            *stored = value;
        return hr;
    }
    template <typename T>
    static HRESULT MixerGet(T value, T* out) {
        if (!out)
            return E_POINTER;
        *out = value;
        return S_OK;
    }

    const SimulatedProcAmp* Amp(LONG property) const {
        if (!_state)
            return nullptr;
        for (const SimulatedProcAmp& amp : _state->model.proc_amp)
            if (amp.property == property)
                return &amp;
        return nullptr;
    }

    // A shared hold, so the state lives at least as long as the filter, whatever happens to the
    // device's entry in the meantime.
    std::shared_ptr<SimulatedDeviceState> _state;
    struct {
        BOOL enable = TRUE, mono = FALSE;
        double level = 1, pan = 0, treble = 0, bass = 0;
    } _mixer;
    std::unique_ptr<AnalogVideoIn> _analog_in;
    std::unique_ptr<LineIn> _line_in;
    struct {
        LONG flag_a = 0, flag_b = 0;
        BYTE attenuation[2] = {0, 0}, gain[2] = {0, 0};
    } _kanto;
    LONG _levels[2] = {kSimulatedQuillonLevelMaximum, kSimulatedQuillonLevelMaximum};
    // The output pins are plain pointers because their base class registers them with CSource,
    // which deletes them in its destructor. Deleting them here as well would free them twice. A
    // null pointer means that this device has no such pin.
    VideoStream* _video = nullptr;
    VideoStream* _preview = nullptr;
    AudioStream* _audio = nullptr;
    MpegStream* _mpeg = nullptr;
    IUnknown* _cirrus = nullptr;
    // Holds the properties that were set at least once; for the others Get falls back on the
    // model's default.
    std::map<LONG, LONG> _amp_values;
    LONG _standard = AnalogVideo_NTSC_M;
    bool _vcr = false;
    std::atomic<uint64_t> _run_start_ms{0};
};

HRESULT FilterDroppedFrames(SimulatedCaptureFilter* filter, void** object) {
    // Asks the filter's own table and not an outer object's, so the capture pin and the filter
    // give out the same counter.
    return filter->NonDelegatingQueryInterface(IAMDroppedFrames::kIid, object);
}

LiveStream::LiveStream(const char* name, HRESULT* hr, SimulatedCaptureFilter* filter, LPCWSTR pin_name,
                       const GUID& category)
    : CSourceStream(name, hr, filter, pin_name), PinCategory(category), _source(filter) {}

HRESULT LiveStream::SetMediaType(const CMediaType* mt) { return CSourceStream::SetMediaType(mt); }

HRESULT LiveStream::CompleteConnect(IPin* receive_pin) {
    // The call comes before the base class completes anything, so a failure set up for, say,
    // "IPin::Connect(Capture)" refuses the connection with no buffers agreed yet.
    const HRESULT failure = _source->State().Call("IPin::Connect(" + Utf16ToUtf8(Name()) + ")");
    if (FAILED(failure))
        return failure;
    return CSourceStream::CompleteConnect(receive_pin);
}

HRESULT LiveStream::StopAt(const REFERENCE_TIME* stop, BOOL, DWORD) {
    if (stop && !_timed_stop)
        return E_NOTIMPL;
    if (stop) {
        // Only the time is noted here. The stream loop ends the pin when its next sample would
        // start at or after it.
        _end_time = *stop;
        return S_OK;
    }
    // The device takes the stop when it is asked, however late its thread comes to it.
    uint64_t expected = 0;
    // The moment is stored before the flag is raised, since the stream thread reads it as soon as
    // it sees the flag and decides by it which samples are still owed.
    _stop_asked_ms = Clock::TickMs64();
    // Several pins of one device can be asked to stop. The exchange succeeds while the shared
    // value is still `expected`, that is 0, so the first request of the run is the one recorded.
    if (_source->HasState())
        _source->State().stop_ms.compare_exchange_strong(expected, _stop_asked_ms.load());
    _stop_asked = true;
    return S_OK;
}

HRESULT LiveStream::DoBufferProcessingLoop() {
    Command command;
    do {
        while (!CheckRequest(&command)) {
            // A sample is due when it has been captured in full: the first picture of a 25 Hz
            // format goes out 40 ms after the run began, stamped with start 0.
            const REFERENCE_TIME due = NextDue() + SampleLength();
            const uint64_t due_ms = _source->RunStartMs() + static_cast<uint64_t>(due / 10000);
            // Asked to stop at once, the device still hands on what it captured before it was asked,
            // and nothing after.
            const bool owed = _source->IsRunningNow() && due_ms <= _stop_asked_ms;
            // The request is taken back only when nothing is owed, because the tests before the
            // exchange cut it off. With pictures of 40 ms and a stop at 100 ms, those due at 40
            // and 80 still go, the one due at 120 is not owed, and the end follows.
            const bool stop = _stop_asked && !owed && _stop_asked.exchange(false);
            // The stopped mark keeps this from sending a second end of stream on the next pass,
            // where the time test would still hold.
            if ((stop || NextDue() >= _end_time) && !_stopped) {
                _stopped = true;
                DeliverEndOfStream();
            }
            if (!_source->IsRunningNow() || _stopped) {
                Clock::SleepMs(kIdleWaitMs);
                continue;
            }
            const uint64_t now = Clock::TickMs64();
            if (now < due_ms) {
                Clock::SleepMs(static_cast<uint32_t>(std::min<uint64_t>(due_ms - now, kIdleWaitMs)));
                continue;
            }
            IMediaSample* sample = nullptr;
            // No buffer can be had while the allocator is being taken down or the stream is
            // flushed. The thread naps and goes back to the command check, where a pending stop is
            // found.
            if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) {
                Clock::SleepMs(1);
                continue;
            }
            const HRESULT hr = FillBuffer(sample);
            if (hr == S_OK) {
                // Delivering does not take over this reference, so the sample is released here in
                // either case; otherwise the allocator would run out of buffers.
                const HRESULT delivered = Deliver(sample);
                sample->Release();
                // The pin below has refused, as when it is flushing or stopping. The loop ends
                // without an error event or an end of stream, because the graph is already winding
                // down.
                if (delivered != S_OK)
                    return S_OK;
            } else {
                sample->Release();
                // A sample that cannot be filled ends the stream properly and then tells the graph
                // why, so nothing below waits for more.
                DeliverEndOfStream();
                m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
                return hr;
            }
        }
        // Run and pause are answered here and the loop goes on. A stop leaves the loop unanswered,
        // for the thread procedure of the base class to take and reply to; a reply here would
        // answer it too early.
        if (command == CMD_RUN || command == CMD_PAUSE)
            Reply(S_OK);
        else if (command != CMD_STOP)
            Reply(DWORD(E_UNEXPECTED));
    } while (command != CMD_STOP);
    return S_FALSE;
}

// ---- video

VideoStream::VideoStream(HRESULT* hr, SimulatedCaptureFilter* filter, bool preview)
    : LiveStream("Simulated video", hr, filter, preview ? u"Preview" : u"Capture",
                 preview ? PIN_CATEGORY_PREVIEW : PIN_CATEGORY_CAPTURE),
      _format(filter->State().model.video_formats.front()),
      _preview(preview) {
    // The preview takes the size and interval of the model's first format but is never compressed,
    // even if the camera's own format is.
    if (preview)
        _format.subtype = MEDIASUBTYPE_YUY2;
}

HRESULT VideoStream::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    const auto& formats = _source->State().model.video_formats;
    // Position 0 is the current format, so a connection made after SetFormat tries it first. The
    // model's list follows from position 1, and the preview ends after its single type.
    if (position == 0) {
        *mt = VideoType(_format);
        return S_OK;
    }
    if (_preview || static_cast<size_t>(position) > formats.size())
        return VFW_S_NO_MORE_ITEMS;
    *mt = VideoType(formats[static_cast<size_t>(position) - 1]);
    return S_OK;
}

HRESULT VideoStream::CheckMediaType(const CMediaType* mt) {
    // The length of the format block is tested before it is read as a VIDEOINFOHEADER. The subtype
    // must be that of the pin's current format, so a connection cannot switch between compressed
    // and uncompressed pictures.
    if (!mt || *mt->Type() != MEDIATYPE_Video || *mt->Subtype() != _format.subtype ||
        *mt->FormatType() != FORMAT_VideoInfo || mt->cbFormat < sizeof(VIDEOINFOHEADER))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
    const SimulatedModel& model = _source->State().model;
    const LONG width = info->bmiHeader.biWidth;
    // A negative height marks rows stored from the top down and is taken by its size. The width
    // must be even because YUY2 keeps two pixels in each group of 4 bytes.
    const LONG height = std::abs(info->bmiHeader.biHeight);
    if (width <= 0 || height <= 0 || width > model.max_width || height > model.max_height || width % 2 != 0 ||
        info->AvgTimePerFrame <= 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT VideoStream::SetFormat(AM_MEDIA_TYPE* mt) {
    if (!mt)
        return E_POINTER;
    const CMediaType wanted(*mt);
    HRESULT hr = CheckMediaType(&wanted);
    // Formed before the result is looked at, but read only when the type was accepted, which
    // guarantees a format block of sufficient size.
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
    const std::string call = "IAMStreamConfig::SetFormat(" +
                             (SUCCEEDED(hr) ? std::to_string(info->bmiHeader.biWidth) + "x" +
                                                  std::to_string(std::abs(info->bmiHeader.biHeight))
                                            : std::string("refused")) +
                             ")";
    const HRESULT injected = _source->State().Call(call);
    // The order decides what the caller sees: a type the pin refuses comes first, then a failure
    // set up for the call, then an existing connection. The attempt is in the log in all three
    // cases.
    if (FAILED(hr))
        return hr;
    if (FAILED(injected))
        return injected;
    if (IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    _format.width = info->bmiHeader.biWidth;
    _format.height = std::abs(info->bmiHeader.biHeight);
    _format.frame_interval = info->AvgTimePerFrame;
    return S_OK;
}

HRESULT VideoStream::GetFormat(AM_MEDIA_TYPE** mt) {
    if (!mt)
        return E_POINTER;
    // A connected pin reports what was agreed with the pin below, which may differ from the format
    // it would offer next.
    const CMediaType current = IsConnected() ? CMediaType(m_mt) : VideoType(_format);
    *mt = CreateMediaType(&current);
    return *mt ? S_OK : E_OUTOFMEMORY;
}

HRESULT VideoStream::GetNumberOfCapabilities(int* count, int* size) {
    if (!count || !size)
        return E_POINTER;
    *count = static_cast<int>(_source->State().model.video_formats.size());
    *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
}

HRESULT VideoStream::GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) {
    const SimulatedModel& model = _source->State().model;
    if (!mt || !caps)
        return E_POINTER;
    // S_FALSE, not an error, marks the end of the list, so a caller can count upwards until it
    // appears.
    if (index < 0 || static_cast<size_t>(index) >= model.video_formats.size())
        return S_FALSE;
    const SimulatedVideoFormat& format = model.video_formats[static_cast<size_t>(index)];
    const CMediaType type = VideoType(format);
    *mt = CreateMediaType(&type);
    VIDEO_STREAM_CONFIG_CAPS record{};
    record.guid = FORMAT_VideoInfo;
    record.VideoStandard = static_cast<ULONG>(model.analog_standards);
    record.InputSize = {model.max_width, model.max_height};
    record.MinCroppingSize = record.MaxCroppingSize = record.InputSize;
    record.MinOutputSize = {160, 120};
    record.MaxOutputSize = {model.max_width, model.max_height};
    record.OutputGranularityX = 2;
    record.OutputGranularityY = 2;
    record.MinFrameInterval = format.frame_interval;
    // The slowest rate offered is a thirtieth of the format's own: about one picture a second for
    // a format of 30.
    record.MaxFrameInterval = format.frame_interval * 30;
    record.MinBitsPerSecond = 0;
    record.MaxBitsPerSecond = model.max_width * model.max_height * 16 * 30;
    // The caller provides the buffer and must have sized it by what GetNumberOfCapabilities
    // reports.
    std::memcpy(caps, &record, sizeof record);
    return *mt ? S_OK : E_OUTOFMEMORY;
}

HRESULT VideoStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(m_mt.pbFormat);
    // Two bytes a pixel, for instance 829440 for 720x576. A compressed picture gets the same room,
    // which CompressPattern checks it against.
    const LONG bytes = info->bmiHeader.biWidth * std::abs(info->bmiHeader.biHeight) * 2;
    return SetBuffersAtLeast(allocator, request, 4, bytes);
}

// The pattern as the camera's own compressor gives it.
LONG CompressPattern(const BYTE* yuy2, LONG width, LONG height, BYTE* target, LONG room) {
    const std::vector<uint8_t> picture = Yuy2ToJpeg(yuy2, width, height);
    // Zero reports a picture that does not fit. FillBuffer turns it into a failure, which ends the
    // stream, so no truncated picture is sent.
    if (picture.size() > static_cast<size_t>(room))
        return 0;
    std::memcpy(target, picture.data(), picture.size());
    return static_cast<LONG>(picture.size());
}

HRESULT VideoStream::FillBuffer(IMediaSample* sample) {
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)))
        return E_FAIL;
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(m_mt.pbFormat);
    const LONG width = info->bmiHeader.biWidth;
    const LONG height = std::abs(info->bmiHeader.biHeight);
    LONG bytes = width * height * 2;
    if (sample->GetSize() < bytes)
        return E_FAIL;
    // Taken once, so that the drawing and both time stamps describe the same picture even if a new
    // run sets the counter back meanwhile.
    const LONGLONG frame = _frame;
    const SimulatedDeviceState& state = _source->State();
    const LONG routed = state.routed_video;
    // The input number is raised by one so that input 0 differs from no routing at all, which
    // gives 0 and draws no source band. Input 0 with the tuner on channel 5 gives 0x10005; without
    // the tuner the low 16 bits stay 0.
    const LONG source =
        routed < 0 ? 0 : ((routed + 1) << 16) | (state.tuner_routed ? state.channel & 0xFFFF : 0);
    const auto draw = [&](BYTE* target) {
        // A signal set on the device takes the place of the built-in pattern, and it is asked by
        // time where the pattern is asked by frame number.
        if (state.signal)
            state.signal->DrawPicture(frame * info->AvgTimePerFrame, info->AvgTimePerFrame, target, width, height);
        else
            DrawSimulatedPattern(target, width, height, frame, source);
    };
    if (_format.subtype == MEDIASUBTYPE_MJPG) {
        // The picture is drawn uncompressed in a buffer kept between calls, then compressed into
        // the sample; `bytes` becomes the compressed length, which is what the sample must report.
        _scratch.resize(static_cast<size_t>(bytes));
        draw(_scratch.data());
        bytes = CompressPattern(_scratch.data(), width, height, data, sample->GetSize());
        if (bytes == 0)
            return E_FAIL;
    } else {
        draw(data);
    }
    REFERENCE_TIME start = frame * info->AvgTimePerFrame;
    REFERENCE_TIME stop = start + info->AvgTimePerFrame;
    sample->SetTime(&start, &stop);
    sample->SetActualDataLength(bytes);
    sample->SetSyncPoint(TRUE);
    // Counted last, so a picture that failed does not advance the due time or the number of
    // delivered frames.
    ++_frame;
    ++_delivered;
    return S_OK;
}

// ---- audio

AudioStream::AudioStream(HRESULT* hr, SimulatedCaptureFilter* filter)
    : LiveStream("Simulated audio", hr, filter, u"Audio", PIN_CATEGORY_CAPTURE) {}

HRESULT AudioStream::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    *mt = AudioType(_rate);
    return S_OK;
}

HRESULT AudioStream::CheckMediaType(const CMediaType* mt) {
    if (!mt || *mt->Type() != MEDIATYPE_Audio || *mt->Subtype() != MEDIASUBTYPE_PCM ||
        *mt->FormatType() != FORMAT_WaveFormatEx || mt->cbFormat < sizeof(WAVEFORMATEX))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
    // Rates between the three common ones are taken too, as the test is a range. Channels and
    // sample width are fixed because the code that fills the buffers writes pairs of 16-bit
    // values.
    if (wave->nChannels != 2 || wave->wBitsPerSample != 16 || wave->nSamplesPerSec < 32000 ||
        wave->nSamplesPerSec > 48000)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT AudioStream::SetFormat(AM_MEDIA_TYPE* mt) {
    if (!mt)
        return E_POINTER;
    const CMediaType wanted(*mt);
    const HRESULT hr = CheckMediaType(&wanted);
    const HRESULT injected = _source->State().Call(
        "IAMStreamConfig::SetFormat(audio," +
        (SUCCEEDED(hr) ? std::to_string(reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat)->nSamplesPerSec)
                       : std::string("refused")) +
        ")");
    if (FAILED(hr))
        return hr;
    if (FAILED(injected))
        return injected;
    if (IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    // The new rate changes the length of a block and the due times as well, since both are worked
    // out from it. A connected pin was refused above, so its buffers cannot become too small for
    // its blocks.
    _rate = static_cast<LONG>(reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat)->nSamplesPerSec);
    return S_OK;
}

HRESULT AudioStream::GetFormat(AM_MEDIA_TYPE** mt) {
    if (!mt)
        return E_POINTER;
    const CMediaType current = AudioType(_rate);
    *mt = CreateMediaType(&current);
    return *mt ? S_OK : E_OUTOFMEMORY;
}

HRESULT AudioStream::GetNumberOfCapabilities(int* count, int* size) {
    if (!count || !size)
        return E_POINTER;
    *count = 1;
    *size = sizeof(AUDIO_STREAM_CONFIG_CAPS);
    return S_OK;
}

HRESULT AudioStream::GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) {
    if (!mt || !caps)
        return E_POINTER;
    if (index != 0)
        return S_FALSE;
    // The capability names 48000 whatever rate is set now; the range in the record below tells
    // which others can be asked for.
    const CMediaType type = AudioType(kAudioRate);
    *mt = CreateMediaType(&type);
    AUDIO_STREAM_CONFIG_CAPS record{};
    record.guid = MEDIATYPE_Audio;
    record.MinimumChannels = record.MaximumChannels = 2;
    record.ChannelsGranularity = 1;
    record.MinimumBitsPerSample = record.MaximumBitsPerSample = 16;
    record.BitsPerSampleGranularity = 8;
    record.MinimumSampleFrequency = 32000;
    record.MaximumSampleFrequency = 48000;
    record.SampleFrequencyGranularity = 1;
    std::memcpy(caps, &record, sizeof record);
    return *mt ? S_OK : E_OUTOFMEMORY;
}

HRESULT AudioStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    // Eight blocks of 40 ms, 7680 bytes apiece at 48000, hold about a third of a second of sound.
    return SetBuffersAtLeast(allocator, request, 8, _rate / kAudioBlocksPerSecond * 4);
}

HRESULT AudioStream::FillBuffer(IMediaSample* sample) {
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)))
        return E_FAIL;
    LONG frames = _rate / kAudioBlocksPerSecond;
    if (sample->GetSize() < frames * 4)
        return E_FAIL;
    const REFERENCE_TIME end = _end_time;
    // The last block is cut at the end time, rounded up to a whole sample. For an end of 1334668
    // at 48000 that is sample 6407, so the block starting at 5760 keeps 647. Rounding down to 6406
    // would leave the next due time just before the end, and one more block would follow. At least
    // one sample is kept, so a block is never empty.
    if (end != kNoEnd)
        frames = static_cast<LONG>(
            std::clamp<LONGLONG>((end * _rate + UNITS - 1) / UNITS - _sample, 1, frames));
    auto* samples = reinterpret_cast<int16_t*>(data);
    const SimulatedSignal* signal = _source->State().signal.get();
    for (LONG i = 0; i < frames; ++i) {
        if (signal) {
            samples[2 * i] = signal->SoundSample(_sample + i, _rate, 0);
            samples[2 * i + 1] = signal->SoundSample(_sample + i, _rate, 1);
        } else {
            // The tone is computed from the sample's place in the whole stream, so it runs on
            // without a click from one block to the next.
            const int16_t value = SimulatedToneSample(_sample + i, _rate);
            samples[2 * i] = value;
            samples[2 * i + 1] = value;
        }
    }
    // Both stamps come from the running count, so the stop of one block equals the start of the
    // next, for a shortened block too.
    REFERENCE_TIME start = _sample * UNITS / _rate;
    _sample += frames;
    REFERENCE_TIME stop = _sample * UNITS / _rate;
    sample->SetTime(&start, &stop);
    sample->SetActualDataLength(frames * 4);
    sample->SetSyncPoint(TRUE);
    return S_OK;
}

// ---- MPEG

constexpr LONG kMpegBufferBytes = 65536;
// How long one request to the encoder may wait for a block before the thread looks at its commands
// again.
constexpr DWORD kMpegWaitMs = 5;
// The longest a stopping device waits for its encoder's last block.
constexpr uint64_t kMpegEndWaitMs = 2000;

MpegStream::MpegStream(HRESULT* hr, SimulatedCaptureFilter* filter)
    : LiveStream("Simulated MPEG stream", hr, filter, u"MPEG", PIN_CATEGORY_CAPTURE) {}

// Stops the encoder even when the pin is destroyed without having been made inactive.
MpegStream::~MpegStream() { _encoder.Stop(); }

CMediaType MpegStream::StreamType() const {
    CMediaType mt;
    mt.InitMediaType();
    mt.SetType(&MEDIATYPE_Stream);
    // The kind of stream is read from the device's settings at each question, so a change made
    // before the connection shows in the type offered. CheckMediaType takes either kind.
    mt.SetSubtype(_source->State().Ask().mpeg1 ? &MEDIASUBTYPE_MPEG1System : &MEDIASUBTYPE_MPEG2_PROGRAM);
    mt.SetFormatType(&GUID_NULL);
    mt.SetSampleSize(1);
    return mt;
}

HRESULT MpegStream::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    *mt = StreamType();
    return S_OK;
}

HRESULT MpegStream::CheckMediaType(const CMediaType* mt) {
    if (!mt || *mt->Type() != MEDIATYPE_Stream ||
        (*mt->Subtype() != MEDIASUBTYPE_MPEG2_PROGRAM && *mt->Subtype() != MEDIASUBTYPE_MPEG1System))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT MpegStream::GetFormat(AM_MEDIA_TYPE** mt) {
    if (!mt)
        return E_POINTER;
    const CMediaType current = StreamType();
    *mt = CreateMediaType(&current);
    return *mt ? S_OK : E_OUTOFMEMORY;
}

HRESULT MpegStream::GetNumberOfCapabilities(int* count, int* size) {
    if (!count || !size)
        return E_POINTER;
    *count = 0;
    *size = 0;
    return S_OK;
}

HRESULT MpegStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    // Sixteen buffers of 64 KB make 1 MB in all, room for bursts when the pin below is slow.
    return SetBuffersAtLeast(allocator, request, 16, kMpegBufferBytes);
}

// The encoder codes the file the device's signal plays, or its pattern without one; a file that
// cannot be played is a failure to start.
HRESULT MpegStream::StartEncoder(bool ready) {
    SimulatedDeviceState& state = _source->State();
    std::shared_ptr<const SimulatedSignal> signal;
    if (!state.source.empty()) {
        std::string error;
        signal = state.SourceSignal(&error);
        if (!signal) {
            // A failure while only making ready is not logged, since the run tries again and logs
            // it then; the log would otherwise show it twice.
            if (!ready)
                state.Call("encoder::Signal(" + error + ")");
            return VFW_E_INVALID_FILE_FORMAT;
        }
    }
    return _encoder.Start(state.Ask(), std::move(signal), ready);
}

// The device makes its encoder ready as its stream is made ready, so that the coding begins with
// the run; one that cannot be made ready then is started, and fails, at the run.
HRESULT MpegStream::Active() {
    const HRESULT hr = LiveStream::Active();
    // A failed preparation is not returned. The encoder is stopped, so it is no longer ready, and
    // the stream loop then starts it afresh at the run, where a failure reaches the graph as an
    // event.
    if (SUCCEEDED(hr) && !_encoder.Running() && FAILED(StartEncoder(true)))
        _encoder.Stop();
    return hr;
}

void MpegStream::Restart() {
    _source->State().Unstall();
    _restart = true;
}

HRESULT MpegStream::Inactive() {
    // The base class ends the stream thread first. Stopping the encoder before that would take it
    // away from a thread that may still be asking it for blocks.
    const HRESULT hr = LiveStream::Inactive();
    _encoder.Stop();
    return hr;
}

// The system clock reference of a pack header, in 90 kHz units; -1 when `pack` is none.
int64_t PackClock(const BYTE* pack, size_t size) {
    // A header shorter than 12 bytes is turned away, so the clock bytes read below lie within the
    // block.
    if (size < 12 || pack[0] != 0 || pack[1] != 0 || pack[2] != 1 || pack[3] != 0xBA)
        return -1;
    const BYTE* p = pack + 4;
    // The 33 bits of the clock are spread over five bytes with marker bits between them, and the
    // masks drop the markers. The two versions place them differently and are told apart by the
    // top two bits. In the older layout the bytes 21 00 05 BF 21 give 65536 + 24448 + 16 = 90000,
    // which is one second. The finer 27 MHz part of the newer one is left out.
    if ((p[0] & 0xC0) == 0x40)  // MPEG-2
        return (int64_t(p[0] & 0x38) << 27) | (int64_t(p[0] & 0x03) << 28) | (int64_t(p[1]) << 20) |
               (int64_t(p[2] & 0xF8) << 12) | (int64_t(p[2] & 0x03) << 13) | (int64_t(p[3]) << 5) |
               (int64_t(p[4]) >> 3);
    return (int64_t(p[0] & 0x0E) << 29) | (int64_t(p[1]) << 22) | (int64_t(p[2] & 0xFE) << 14) |
           (int64_t(p[3]) << 7) | (int64_t(p[4]) >> 1);
}

// Where the next pack header starts at or after `from`; the end when there is none.
size_t NextPack(const std::vector<BYTE>& bytes, size_t from) {
    // The bound keeps all four bytes of the start code inside the block. With fewer than four
    // bytes left the end is returned at once.
    for (size_t i = from; i + 3 < bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xBA)
            return i;
    return bytes.size();
}

HRESULT MpegStream::DoBufferProcessingLoop() {
    Command command;
    // The encoder hands over its stream as it packs it; the device sends it pack by pack, each when
    // its clock reference is due.
    std::vector<BYTE> pending;
    // Everything before this offset in `pending` has been dealt with; when it reaches the size,
    // the next block is fetched.
    size_t position = 0;
    // The clock of the first pack after a start is tied to the moment it came up for sending, and
    // later packs are timed by their distance from it. -1 means that no such pack has been seen
    // yet.
    int64_t first_clock = -1;
    uint64_t first_ms = 0;
    // Asked to stop while it runs, the device codes to the end of the picture it shows, hands on
    // what its encoders and multiplexer still hold at once, and then ends its stream.
    bool ending = false;
    uint64_t ending_since = 0;
    const auto end_stream = [&] {
        ending = false;
        _stopped = true;
        DeliverEndOfStream();
    };
    do {
        while (!CheckRequest(&command)) {
            // The request is taken here at once, and the wait for the last picture is carried by
            // `ending`. If the device is paused or stalled, or the encoder cannot finish, there is
            // nothing to wait for and the stream ends immediately.
            if (_stop_asked.exchange(false) && !_stopped && !ending) {
                ending = _source->IsRunningNow() && !_source->State().Stalled() &&
                         _encoder.Finish(_stop_asked_ms);
                ending_since = Clock::TickMs64();
                if (!ending)
                    end_stream();
            }
            // Entered once the bytes in hand are sent and the encoder has ended or used up its
            // time. Blocks still queued are taken without waiting, one on each pass, and the end
            // of stream goes out only when none is left.
            if (ending && position >= pending.size() &&
                (_encoder.Ended() || Clock::TickMs64() - ending_since > kMpegEndWaitMs)) {
                SimulatedMpegEncoder::Block block;
                if (!_encoder.Next(&block, 0)) {
                    end_stream();
                    continue;
                }
                pending = std::move(block.bytes);
                position = 0;
            }
            // The encoder starts with the first run, coding what the records asked by then.
            if (_restart.exchange(false) && (!_encoder.Running() || _encoder.Ready() || _encoder.Ended())) {
                const HRESULT hr = _encoder.Ready() ? _encoder.Run() : StartEncoder();
                // The device captures from its run, however late its thread starts the coding.
                if (SUCCEEDED(hr))
                    _encoder.CountFrom(_source->RunStartMs());
                if (FAILED(hr)) {
                    _source->State().Call("encoder::Start(failed)");
                    m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
                }
                // Bytes left from the last encoding must not run into the new stream, whose clock
                // starts over; the next pack sets a new base for the due times.
                pending.clear();
                position = 0;
                first_clock = -1;
            }
            if (position >= pending.size()) {
                SimulatedMpegEncoder::Block block;
                if (!_encoder.Next(&block, kMpegWaitMs)) {
                    // With no encoder at work Next has nothing to wait for, so the nap keeps the
                    // thread from spinning.
                    if (!_encoder.Running() || _encoder.Ended())
                        Clock::SleepMs(kIdleWaitMs);
                    continue;
                }
                pending = std::move(block.bytes);
                position = 0;
            }
            const size_t start = position;
            // The search begins after this pack's own start code; from `start` itself it would
            // find the same pack again.
            size_t end = NextPack(pending, start + 4);
            const int64_t clock = PackClock(pending.data() + start, pending.size() - start);
            if (clock >= 0) {
                if (first_clock < 0) {
                    first_clock = clock;
                    first_ms = Clock::TickMs64();
                }
                // The clock counts 90 to the millisecond, so a pack 9000 later than the first is
                // due 100 ms after it. A clock that lies before the first one counts as due at
                // once.
                const uint64_t due = first_ms + static_cast<uint64_t>(std::max<int64_t>(clock - first_clock, 0) / 90);
                // The position is not moved, so the same pack is looked at again after the nap,
                // with commands and stop requests checked in between. While the stream is ending
                // nothing is held back.
                if (!ending && Clock::TickMs64() < due) {
                    Clock::SleepMs(1);
                    continue;
                }
            }
            // Packs that are due go together, up to a buffer.
            while (end < pending.size() && end - start < static_cast<size_t>(kMpegBufferBytes) / 2) {
                // A pack joins if its own time has come; one without a readable clock joins as
                // well. The limit of half a buffer is tested before a pack is added, so the group
                // can pass it by one pack, and the copy below splits whatever exceeds a sample.
                const int64_t next = PackClock(pending.data() + end, pending.size() - end);
                if (!ending && next >= 0 && first_clock >= 0 &&
                    first_ms + static_cast<uint64_t>(std::max<int64_t>(next - first_clock, 0) / 90) > Clock::TickMs64())
                    break;
                end = NextPack(pending, end + 4);
            }
            // Moved on before the test below, so the bytes of a paused, stopped or stalled device
            // are dropped and its stream continues later from the current point, not from a
            // backlog.
            position = end;
            if (!_source->IsRunningNow() || _stopped || _source->State().Stalled())
                continue;
            for (size_t offset = start; offset < end;) {
                IMediaSample* sample = nullptr;
                if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0)))
                    break;
                BYTE* data = nullptr;
                sample->GetPointer(&data);
                const size_t n = std::min<size_t>(end - offset, static_cast<size_t>(sample->GetSize()));
                std::memcpy(data, pending.data() + offset, n);
                sample->SetActualDataLength(static_cast<LONG>(n));
                // Only the first piece begins at a pack, so only it is marked as a point where
                // reading can start.
                sample->SetSyncPoint(offset == start);
                offset += n;
                ++_delivered;
                // Noted before delivery, so the device's record contains these bytes even when the
                // pin below refuses the sample.
                _source->State().AppendDelivered(data, n);
                const HRESULT delivered = Deliver(sample);
                sample->Release();
                if (delivered != S_OK)
                    return S_OK;
            }
        }
        if (command == CMD_RUN || command == CMD_PAUSE)
            Reply(S_OK);
        else if (command != CMD_STOP)
            Reply(DWORD(E_UNEXPECTED));
    } while (command != CMD_STOP);
    return S_FALSE;
}

HRESULT CreateSimulatedCaptureFilter(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<SimulatedCaptureFilter>(outer, iid, object);
}

}  // namespace

void DrawSimulatedPattern(BYTE* data, LONG width, LONG height, LONGLONG frame, LONG source) {
    // Luma, Cb and Cr of the eight bars, from left to right.
    static constexpr BYTE kBars[8][3] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                                         {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};
    for (LONG y = 0; y < height; ++y) {
        BYTE* row = data + static_cast<size_t>(y) * width * 2;
        // In a picture 480 rows high the frame number fills rows 180 to 299 and the source, when
        // there is one, rows 60 to 119. The two never overlap, so both can be read back from one
        // picture.
        const bool band = y >= height * 3 / 8 && y < height * 5 / 8;
        const bool source_band = source != 0 && y >= height / 8 && y < height / 4;
        for (LONG x = 0; x < width; x += 2) {
            BYTE luma, cb, cr;
            if (band || source_band) {
                // The width is divided into 24 fields with the highest bit at the left. At 720
                // pixels a field is 30 wide, so frame 5 lights fields 21 and 23. Only the low 24
                // bits are drawn.
                const LONG bit = x * 24 / width;
                const bool on = (((band ? frame : source) >> (23 - bit)) & 1) != 0;
                luma = on ? 235 : 16;
                cb = cr = 128;
            } else {
                const BYTE* bar = kBars[x * 8 / width];
                luma = bar[0];
                cb = bar[1];
                cr = bar[2];
            }
            // Two neighbouring pixels share one group of luma, Cb, luma, Cr, which is why x
            // advances by 2 and the width has to be even.
            BYTE* pixel = row + x * 2;
            pixel[0] = luma;
            pixel[1] = cb;
            pixel[2] = luma;
            pixel[3] = cr;
        }
    }
}

int16_t SimulatedToneSample(LONGLONG sample, LONG rate) {
    const double phase = 2.0 * std::numbers::pi * kToneHz * static_cast<double>(sample) / rate;
    // Half of full scale, so it cannot overflow 16 bits. At 48000 a period is 48 samples, and
    // sample 12 is the peak, 16384.
    return static_cast<int16_t>(std::lround(16384.0 * std::sin(phase)));
}

template <const CLSID& kSource>
HRESULT CreateSimulatedCirrusSource(IUnknown* outer, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // This filter is made without an outer object, so a request to aggregate it is refused before
    // anything is created.
    if (outer)
        return CLASS_E_NOAGGREGATION;
    HRESULT hr = S_OK;
    auto* source = new SimulatedCaptureFilter(nullptr, &hr);
    // Holds the filter until the query at the end gives the caller a reference of its own; if a
    // step fails, the filter goes when this does.
    ComPtr<IBaseFilter> held(static_cast<IBaseFilter*>(source));
    if (SUCCEEDED(hr))
        hr = source->AdoptCirrusBox(PluggedCirrusBox(kSource));
    return FAILED(hr) ? hr : held->QueryInterface(iid, object);
}

HRESULT CreateSimulatedPatternSource(IBaseFilter** filter, std::shared_ptr<const SimulatedSignal> signal) {
    if (!filter)
        return E_POINTER;
    *filter = nullptr;
    HRESULT hr = S_OK;
    auto* source = new SimulatedCaptureFilter(nullptr, &hr);
    ComPtr<IBaseFilter> held(static_cast<IBaseFilter*>(source));
    // The "camera" model provides the picture formats and must exist, as the result of the search
    // is used without a test. The state is made here for this source alone, so its calls and
    // settings are not mixed with those of a plugged-in device.
    if (SUCCEEDED(hr))
        hr = source->Adopt(std::make_shared<SimulatedDeviceState>(*FindSimulatedModel("camera"), std::string()));
    if (SUCCEEDED(hr)) {
        // Set after Adopt, which provides the state, and before the caller has the filter, so no
        // stream thread reads it while it changes. A null signal leaves the built-in pattern and
        // tone.
        source->State().signal = std::move(signal);
        source->TakeStopTimes();
    }
    if (FAILED(hr))
        return hr;
    *filter = held.Detach();
    return S_OK;
}

HRESULT EndSimulatedPatternSource(IBaseFilter* filter, uint64_t at_ms) {
    if (!filter)
        return E_POINTER;
    // The cast is not checked: the filter must be one made by CreateSimulatedPatternSource.
    // `at_ms` is a moment on the clock of Clock::TickMs64, not a time from the start of the run.
    auto* source = static_cast<SimulatedCaptureFilter*>(filter);
    return source->EndAtThePicture(at_ms);
}

void CountSimulatedPatternFrom(IBaseFilter* filter, uint64_t since_ms) {
    // A null filter is ignored, so a caller need not test whether it has a pattern source. What
    // was said of the cast above applies here too.
    if (filter)
        static_cast<SimulatedCaptureFilter*>(filter)->CountFrom(since_ms);
}

// Ties each class identifier to the function that creates it. The box sources share one template,
// and each entry passes its own identifier so that the function knows which plugged-in box to
// bind.
const ClassEntry kSimulatedClasses[] = {
    {CLSID_SimulatedCaptureFilter, "Simulated capture filter", &CreateSimulatedCaptureFilter},
    {CLSID_SimulatedCrossbar, "Simulated crossbar", &CreateSimulatedCrossbar},
    {CLSID_SimulatedTuner, "Simulated tuner", &CreateSimulatedTuner},
    {CLSID_SimulatedDvCamcorder, "Simulated DV camcorder", &CreateSimulatedDvCamcorder},
    {CLSID_SimulatedMicroMvCamcorder, "Simulated MicroMV camcorder", &CreateSimulatedMicroMvCamcorder},
    {capture::CLSID_PelkoBSource, "Simulated PelkoB source", &CreateSimulatedCirrusSource<capture::CLSID_PelkoBSource>},
    {capture::CLSID_WickamSource, "Simulated Wickam source", &CreateSimulatedCirrusSource<capture::CLSID_WickamSource>},
    {capture::CLSID_ClipcaseBSource, "Simulated Clipcase-B source",
     &CreateSimulatedCirrusSource<capture::CLSID_ClipcaseBSource>},
    {CLSID_SimulatedTvAudio, "Simulated TV audio", &CreateSimulatedTvAudio}};
// A constant at namespace scope is private to its source unit unless declared extern first, so
// this line is what lets other units link to the record.
extern const ModuleRecord kSimulatedModule;
const ModuleRecord kSimulatedModule{"SimulatedDevices.ax", kSimulatedClasses, {}};

}  // namespace fw::test
