// The simulated DV camcorder: a tape played from a raw DV file, behind one output pin that carries the
// interleaved DV stream, with the transport and the time-code reader of a camcorder. The tape moves in
// real time while the transport plays (ten times as fast winding), whether or not a graph runs; the
// pin delivers the frame under the head at each frame time while the graph runs and the tape plays.
// At either end of the tape the transport stops. A camcorder without a tape (or whose tape was ejected)
// refuses every mode but stop, and the tape (a file) is write-protected: recording is refused. The
// time code is the one each frame's subcode carries. A Clipcase DV box (its unique identifier says
// so) plays its analog input whenever its graph runs and answers its vendor-dependent AV/C commands.

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/graph/formats.h"
#include "platform/system/clock.h"
#include "support/simulated_devices.h"
#include "support/simulated_pins.h"

namespace fw::test {
namespace {

constexpr size_t kDifBlock = 80;
constexpr size_t kNtscFrameBytes = 120000;
constexpr size_t kPalFrameBytes = 144000;
constexpr DWORD kIdleWaitMs = 5;
constexpr double kWindSpeed = 10.0;

// What the camcorder's heads read off a frame (IEC 61834): the pack of a type in the subcode or the
// audio blocks of the first DIF sequence; false when the frame has none.
bool FindPack(const char* frame, size_t size, int section, BYTE type, BYTE pack[5]) {
    const size_t sequence = std::min<size_t>(size, 150 * kDifBlock);
    for (size_t block = 0; block + kDifBlock <= sequence; block += kDifBlock) {
        const auto* bytes = reinterpret_cast<const BYTE*>(frame + block);
        if ((bytes[0] >> 5) != section)
            continue;
        if (section == 1) {
            for (size_t syb = 3; syb + 8 <= kDifBlock; syb += 8)
                if (bytes[syb + 3] == type) {
                    std::memcpy(pack, bytes + syb + 3, 5);
                    return true;
                }
        } else if (bytes[3] == type) {
            std::memcpy(pack, bytes + 3, 5);
            return true;
        }
    }
    return false;
}

int Bcd(BYTE value, BYTE tens_mask) {
    return ((value >> 4) & tens_mask) * 10 + (value & 0xF);
}

// The tape and its transport, shared by the filter and its pin.
class Tape {
public:
    explicit Tape(const std::string& path) {
        if (path.empty())
            return;
        std::ifstream file(path, std::ios::binary);
        _bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        // A PAL frame starts with a header whose 50/60 flag (bit 7 of byte 3) is set.
        _frame_bytes = _bytes.size() >= 4 && (_bytes[3] & 0x80) ? kPalFrameBytes : kNtscFrameBytes;
        _frames = static_cast<LONG>(_bytes.size() / _frame_bytes);
    }

    bool Loaded() const { return _frames > 0; }
    bool Pal() const { return _frame_bytes == kPalFrameBytes; }
    size_t FrameBytes() const { return _frame_bytes; }
    LONG Frames() const { return _frames; }
    REFERENCE_TIME FrameTime() const { return Pal() ? 400000 : 333667; }
    const char* Frame(LONG index) const { return _bytes.data() + static_cast<size_t>(index) * _frame_bytes; }

    LONG Mode() {
        std::lock_guard lock(_mutex);
        Advance();
        return _mode;
    }
    // False for a mode this transport cannot take now: without a tape only stop. A step moves the
    // tape by one frame and leaves it standing.
    bool SetMode(LONG mode) {
        std::lock_guard lock(_mutex);
        Advance();
        if (mode == ED_MODE_STOP) {
            _mode = mode;
            return true;
        }
        if (!Loaded() || !_inserted)
            return false;
        if (mode == ED_MODE_STEP_FWD || mode == ED_MODE_STEP_REV) {
            _position =
                std::clamp(_position + (mode == ED_MODE_STEP_FWD ? 1.0 : -1.0), 0.0, double(_frames - 1));
            _mode = ED_MODE_FREEZE;
            return true;
        }
        // The tape is write-protected: recording is refused.
        for (LONG known : {ED_MODE_PLAY, ED_MODE_FREEZE, ED_MODE_FF, ED_MODE_REW, ED_MODE_PLAY_FASTEST_FWD,
                           ED_MODE_PLAY_SLOWEST_FWD, ED_MODE_PLAY_FASTEST_REV, ED_MODE_PLAY_SLOWEST_REV})
            if (mode == known) {
                _mode = mode;
                return true;
            }
        return false;
    }
    // Ejecting takes the tape out: the transport stops and refuses to move until a tape is back.
    bool SetMediaState(LONG state) {
        std::lock_guard lock(_mutex);
        Advance();
        if (state != ED_MEDIA_UNLOAD)
            return false;
        _inserted = false;
        _mode = ED_MODE_STOP;
        return true;
    }
    bool Inserted() {
        std::lock_guard lock(_mutex);
        return _inserted;
    }
    // The frame under the head.
    LONG Position() {
        std::lock_guard lock(_mutex);
        Advance();
        return static_cast<LONG>(_position);
    }

private:
    double Speed() const {
        switch (_mode) {
            case ED_MODE_PLAY:
                return 1.0;
            case ED_MODE_FF:
            case ED_MODE_PLAY_FASTEST_FWD:
                return kWindSpeed;
            case ED_MODE_REW:
            case ED_MODE_PLAY_FASTEST_REV:
                return -kWindSpeed;
            case ED_MODE_PLAY_SLOWEST_FWD:
                return 0.2;
            case ED_MODE_PLAY_SLOWEST_REV:
                return -0.2;
            default:
                return 0.0;
        }
    }
    void Advance() {
        const uint64_t now = Clock::TickMs64();
        const double elapsed_frames = double(now - _moved_at) * 10000.0 / double(FrameTime());
        _moved_at = now;
        _position += Speed() * elapsed_frames;
        if (_position < 0 || _position > _frames - 1) {
            _position = std::clamp(_position, 0.0, std::max(0.0, double(_frames - 1)));
            _mode = ED_MODE_STOP;
        }
    }

    std::vector<char> _bytes;
    size_t _frame_bytes = kNtscFrameBytes;
    LONG _frames = 0;
    std::mutex _mutex;
    LONG _mode = ED_MODE_STOP;
    bool _inserted = true;
    double _position = 0;
    uint64_t _moved_at = Clock::TickMs64();
};

class SimulatedDvCamcorder;

class DvStream final : public CSourceStream, public PinCategory {
public:
    DvStream(HRESULT* hr, SimulatedDvCamcorder* filter);
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IKsPropertySet::kIid)
            return GetInterface(static_cast<IKsPropertySet*>(this), object);
        return CSourceStream::NonDelegatingQueryInterface(iid, object);
    }
    HRESULT GetMediaType(CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT DoBufferProcessingLoop() override;
    HRESULT Notify(IBaseFilter*, Quality) override { return E_NOTIMPL; }
    void Restart() {
        _delivered = 0;
        _last_frame = -1;
    }

private:
    SimulatedDvCamcorder* _camcorder;
    LONGLONG _delivered = 0;
    LONG _last_frame = -1;
};

class SimulatedDvCamcorder final : public CSource,
                                   public IPersistPropertyBag,
                                   public IAMExtDevice,
                                   public IAMExtTransport,
                                   public IAMTimecodeReader {
public:
    SimulatedDvCamcorder(IUnknown* outer, HRESULT* hr)
        : CSource("Simulated DV camcorder", outer, CLSID_SimulatedDvCamcorder, hr) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IPersistPropertyBag::kIid)
            return GetInterface(static_cast<IPersistPropertyBag*>(this), object);
        if (iid == IAMExtDevice::kIid)
            return GetInterface(static_cast<IAMExtDevice*>(this), object);
        if (iid == IAMExtTransport::kIid)
            return GetInterface(static_cast<IAMExtTransport*>(this), object);
        if (iid == IAMTimecodeReader::kIid)
            return GetInterface(static_cast<IAMTimecodeReader*>(this), object);
        return CSource::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT GetClassID(CLSID* clsid) override { return CSource::GetClassID(clsid); }
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* bag, IErrorLog*) override {
        if (!bag)
            return E_POINTER;
        if (_state)
            return E_UNEXPECTED;
        COleVariant number;
        number.vt = VT_I4;
        if (FAILED(bag->Read(u"SimulatedDevice", &number, nullptr)) || number.vt != VT_I4)
            return E_FAIL;
        _state = SimulatedDevice::Find(number.lVal);
        if (!_state)
            return E_FAIL;
        const HRESULT failure = _state->Call("IBaseFilter::Bind");
        if (FAILED(failure)) {
            _state.reset();
            return failure;
        }
        _number = number.lVal;
        _tape = std::make_unique<Tape>(_state->source);
        MakeUniqueId();
        HRESULT hr = S_OK;
        new DvStream(&hr, this);  // registers itself as the filter's pin
        return hr;
    }
    HRESULT Save(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }

    // IAMExtDevice
    HRESULT GetCapability(LONG capability, LONG* value, double*) override {
        if (!value)
            return E_POINTER;
        if (capability != ED_DEVCAP_DEVICE_TYPE)
            return E_NOTIMPL;
        *value = ED_DEVTYPE_CAMERA;
        return S_OK;
    }
    HRESULT get_ExternalDeviceID(LPOLESTR* id) override {
        if (!id)
            return E_POINTER;
        auto* text = static_cast<LPOLESTR>(CoTaskMemAlloc(8));
        if (!text)
            return E_OUTOFMEMORY;
        std::memcpy(text, _unique.data(), 8);
        *id = text;
        return S_OK;
    }
    HRESULT get_ExternalDeviceVersion(LPOLESTR* version) override {
        if (!version)
            return E_POINTER;
        *version = nullptr;
        return E_NOTIMPL;
    }
    HRESULT put_DevicePower(LONG) override { return E_NOTIMPL; }
    HRESULT get_DevicePower(LONG*) override { return E_NOTIMPL; }
    HRESULT Calibrate(HEVENT, LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT put_DevicePort(LONG) override { return E_NOTIMPL; }
    HRESULT get_DevicePort(LONG*) override { return E_NOTIMPL; }

    // IAMExtTransport
    HRESULT put_MediaState(LONG state) override {
        const HRESULT failure =
            _state->Call("IAMExtTransport::put_MediaState(" + std::to_string(state) + ")");
        if (FAILED(failure))
            return failure;
        return _tape->SetMediaState(state) ? S_OK : E_NOTIMPL;
    }
    HRESULT get_MediaState(LONG* state) override {
        if (!state)
            return E_POINTER;
        *state = _tape->Inserted() && _tape->Loaded() ? ED_MEDIA_SPIN_UP : ED_MEDIA_UNLOAD;
        return S_OK;
    }
    HRESULT put_LocalControl(LONG) override { return E_NOTIMPL; }
    HRESULT get_LocalControl(LONG*) override { return E_NOTIMPL; }
    HRESULT GetStatus(LONG item, LONG* value) override {
        if (!value)
            return E_POINTER;
        if (item != ED_MODE)
            return E_NOTIMPL;
        *value = _tape->Mode();
        return S_OK;
    }
    // The raw command channel: a box answers its vendor-dependent commands in place; a camcorder
    // answers every raw command "not implemented".
    HRESULT GetTransportBasicParameters(LONG parameter, LONG* value, LPOLESTR* text) override {
        if (parameter != ED_RAW_EXT_DEV_CMD)
            return E_NOTIMPL;
        if (!value || !text || !*text || *value < 7)
            return E_POINTER;
        auto* frame = reinterpret_cast<BYTE*>(*text);
        std::string call = "AVC";
        for (LONG i = 0; i < *value; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", frame[i]);
            call += hex;
        }
        const HRESULT failure = _state->Call(call);
        if (FAILED(failure))
            return failure;
        AnswerAvc(frame, *value);
        return S_OK;
    }
    HRESULT SetTransportBasicParameters(LONG, LONG, LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT GetTransportVideoParameters(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT SetTransportVideoParameters(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT GetTransportAudioParameters(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT SetTransportAudioParameters(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT put_Mode(LONG mode) override {
        const HRESULT failure = _state->Call("IAMExtTransport::put_Mode(" + std::to_string(mode) + ")");
        if (FAILED(failure))
            return failure;
        return _tape->SetMode(mode) ? S_OK : E_FAIL;
    }
    HRESULT get_Mode(LONG* mode) override {
        if (!mode)
            return E_POINTER;
        *mode = _tape->Mode();
        return S_OK;
    }
    HRESULT put_Rate(double) override { return E_NOTIMPL; }
    HRESULT get_Rate(double* rate) override {
        if (!rate)
            return E_POINTER;
        const LONG mode = _tape->Mode();
        *rate = mode == ED_MODE_PLAY  ? 1.0
                : mode == ED_MODE_FF  ? kWindSpeed
                : mode == ED_MODE_REW ? -kWindSpeed
                                      : 0;
        return S_OK;
    }

    // IAMTimecodeReader: the tape's time code, packed in BCD as hours, minutes, seconds, frames.
    HRESULT GetTCRMode(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT SetTCRMode(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT put_VITCLine(LONG) override { return E_NOTIMPL; }
    HRESULT get_VITCLine(LONG*) override { return E_NOTIMPL; }
    HRESULT GetTimecode(TIMECODE_SAMPLE* sample) override {
        if (!sample)
            return E_POINTER;
        if (!_tape->Loaded())
            return E_FAIL;
        const int rate = _tape->Pal() ? 25 : 30;
        const LONG position = _tape->Position();
        // The time code recorded in the subcode of the frame under the head; a tape without one
        // counts from its start.
        int frames = position % rate;
        int seconds = position / rate % 60;
        int minutes = position / rate / 60 % 60;
        int hours = position / rate / 3600 % 24;
        BYTE pack[5];
        if (FindPack(_tape->Frame(position), _tape->FrameBytes(), 1, 0x13, pack) && pack[1] != 0xFF) {
            frames = Bcd(pack[1], 0x3);
            seconds = Bcd(pack[2], 0x7);
            minutes = Bcd(pack[3], 0x7);
            hours = Bcd(pack[4], 0x3);
        }
        const auto bcd = [](int value) { return static_cast<DWORD>(value / 10 * 16 + value % 10); };
        sample->timecode.dwFrames = bcd(hours) << 24 | bcd(minutes) << 16 | bcd(seconds) << 8 | bcd(frames);
        sample->timecode.wFrameRate =
            static_cast<WORD>(_tape->Pal() ? ED_FORMAT_SMPTE_25 : ED_FORMAT_SMPTE_30);
        sample->timecode.wFrameFract = 0;
        sample->qwTick = position;
        return _state->Call("IAMTimecodeReader::GetTimecode");
    }

    // A transport that is slow to wind down: while its "IMediaFilter::GetState" is made to answer
    // VFW_S_STATE_INTERMEDIATE, the filter says it is still on its way.
    HRESULT GetState(DWORD timeout_ms, FILTER_STATE* state) override {
        const HRESULT hr = CSource::GetState(timeout_ms, state);
        if (_state && _state->Call("IMediaFilter::GetState") == VFW_S_STATE_INTERMEDIATE && state) {
            *state = State_Paused;
            return VFW_S_STATE_INTERMEDIATE;
        }
        return hr;
    }

    Tape& TheTape() { return *_tape; }
    // The box plays its analog input whenever the graph runs; a camcorder only while its tape plays.
    bool Delivers() { return Box() || _tape->Mode() == ED_MODE_PLAY; }
    bool Box() const {
        return _unique[0] == 0x00 && _unique[1] == 0x30 && _unique[2] == 0x8D && _unique[3] == 0x08;
    }
    // The box's settings as its status commands report them.
    BYTE picture[4] = {128, 71, 64, 0};
    int8_t levels[2] = {0, 0};
    BYTE input = 4;
    bool IsRunningNow() const { return m_State == State_Running; }
    uint64_t RunStartMs() const { return _run_start_ms; }
    HRESULT Run(REFERENCE_TIME start) override {
        _run_start_ms = Clock::TickMs64();
        if (!m_paStreams.empty())
            static_cast<DvStream*>(m_paStreams.front())->Restart();
        _state->Call("IMediaFilter::Run");
        return CSource::Run(start);
    }

private:
    // The 8 bytes of the unique identifier: the company and model of a "1394\\VEN_xxxxxx&MOD_xxxxxx"
    // hardware identifier, then the device's number.
    void MakeUniqueId() {
        uint64_t company = 0x080046, model = 0x010000;
        for (const std::string& id : _state->model.hardware_ids) {
            const size_t vendor = id.find("VEN_"), mod = id.find("&MOD_");
            if (vendor != std::string::npos && mod != std::string::npos) {
                company = std::stoull(id.substr(vendor + 4, 6), nullptr, 16);
                model = std::stoull(id.substr(mod + 5, 6), nullptr, 16);
            }
        }
        const uint64_t unique = company << 40 | model << 16 | (static_cast<uint64_t>(_number) & 0xFFFF);
        for (int i = 0; i < 8; ++i)
            _unique[i] = static_cast<BYTE>(unique >> (56 - 8 * i));
    }

    // 09 accepted, 0C stable, 08 not implemented, 0A rejected.
    void AnswerAvc(BYTE* frame, LONG length) {
        const bool ours = Box() && length >= 8 && frame[2] == 0x00 && frame[3] == 0x00 && frame[4] == 0x30 &&
                          frame[5] == 0x8D && frame[6] == 0x08;
        if (!ours) {
            frame[0] = 0x08;
            return;
        }
        const bool status = frame[0] == 0x01;
        if (frame[1] == 0x20 && frame[7] == 0x20 && !status && length >= 9) {
            const bool known = frame[8] == 0 || frame[8] == 4 || frame[8] == 12;
            if (known)
                input = frame[8];
            frame[0] = known ? 0x09 : 0x0A;
        } else if (frame[1] == 0x38 && frame[7] == 0x33 && status && length >= 16) {
            std::memcpy(frame + 8, picture, 4);
            frame[0] = 0x0C;
        } else if (frame[1] == 0x38 && frame[7] == 0x66 && status && length >= 16) {
            frame[10] = static_cast<BYTE>(levels[0]);
            frame[11] = static_cast<BYTE>(levels[1]);
            frame[0] = 0x0C;
        } else if (frame[1] == 0x38 && frame[7] == 0x66 && !status && length >= 12 && frame[8] == 0x11) {
            levels[0] = static_cast<int8_t>(frame[10]);
            levels[1] = static_cast<int8_t>(frame[11]);
            frame[0] = 0x09;
        } else if (frame[1] == 0x38 && !status && length >= 10 && frame[8] == 0x03) {
            const BYTE codes[] = {0x33, 0x55, 0x5B, 0x5C};
            frame[0] = 0x0A;
            for (int i = 0; i < 4; ++i)
                if (frame[7] == codes[i]) {
                    picture[i] = frame[9];
                    frame[0] = 0x09;
                }
        } else {
            frame[0] = 0x08;
        }
    }

    std::array<BYTE, 8> _unique{};
    std::shared_ptr<SimulatedDeviceState> _state;
    std::unique_ptr<Tape> _tape;
    LONG _number = 0;
    std::atomic<uint64_t> _run_start_ms{0};
};

DvStream::DvStream(HRESULT* hr, SimulatedDvCamcorder* filter)
    : CSourceStream("Simulated DV", hr, filter, u"DV A/V Out"),
      PinCategory(PIN_CATEGORY_CAPTURE),
      _camcorder(filter) {}

HRESULT DvStream::GetMediaType(CMediaType* mt) {
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Interleaved);
    mt->SetSubtype(&MEDIASUBTYPE_dvsd);
    mt->SetFormatType(&FORMAT_DvInfo);
    // The stream's format block: the sound's rate in the audio source pack, the line system in the
    // video source pack, as the first frame records them.
    DVINFO info{};
    Tape& tape = _camcorder->TheTape();
    if (tape.Loaded()) {
        BYTE pack[5];
        if (FindPack(tape.Frame(0), tape.FrameBytes(), 3, 0x50, pack))
            std::memcpy(&info.dwDVAAuxSrc, pack + 1, 4);
        info.dwDVVAuxSrc = tape.Pal() ? 1u << 21 : 0;
    }
    mt->SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof info);
    mt->SetSampleSize(static_cast<ULONG>(_camcorder->TheTape().FrameBytes()));
    return S_OK;
}

HRESULT DvStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    request->cBuffers = std::max<LONG>(request->cBuffers, 4);
    request->cbBuffer = std::max<LONG>(request->cbBuffer, static_cast<LONG>(kPalFrameBytes));
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < static_cast<LONG>(kPalFrameBytes) ? E_FAIL : S_OK;
}

HRESULT DvStream::FillBuffer(IMediaSample* sample) {
    Tape& tape = _camcorder->TheTape();
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || sample->GetSize() < static_cast<LONG>(tape.FrameBytes()))
        return E_FAIL;
    // A playing tape passes every frame under the heads in turn: a delivery that comes a little late
    // or early (a busy machine) neither skips a frame nor gives one twice.
    LONG frame = tape.Position();
    if (tape.Mode() == ED_MODE_PLAY && _last_frame >= 0 && frame >= _last_frame && frame <= _last_frame + 2)
        frame = std::min(_last_frame + 1, tape.Frames() - 1);
    _last_frame = frame;
    std::memcpy(data, tape.Frame(frame), tape.FrameBytes());
    REFERENCE_TIME start = _delivered * tape.FrameTime();
    REFERENCE_TIME stop = start + tape.FrameTime();
    sample->SetTime(&start, &stop);
    sample->SetActualDataLength(static_cast<LONG>(tape.FrameBytes()));
    sample->SetSyncPoint(TRUE);
    ++_delivered;
    return S_OK;
}

// Live: one frame at each frame time of real time, only while the graph runs and the tape plays; the
// frame times count on while the tape stands, so the stream shows the gap.
HRESULT DvStream::DoBufferProcessingLoop() {
    Command command;
    LONGLONG due_frames = 0;
    do {
        while (!CheckRequest(&command)) {
            Tape& tape = _camcorder->TheTape();
            if (!_camcorder->IsRunningNow()) {
                Clock::SleepMs(kIdleWaitMs);
                continue;
            }
            const uint64_t due_ms =
                _camcorder->RunStartMs() + static_cast<uint64_t>(due_frames * tape.FrameTime() / 10000);
            const uint64_t now = Clock::TickMs64();
            if (now < due_ms) {
                Clock::SleepMs(static_cast<uint32_t>(std::min<uint64_t>(due_ms - now, kIdleWaitMs)));
                continue;
            }
            ++due_frames;
            if (!_camcorder->Delivers())
                continue;
            IMediaSample* sample = nullptr;
            if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) {
                Clock::SleepMs(1);
                continue;
            }
            _delivered = due_frames - 1;
            const HRESULT hr = FillBuffer(sample);
            if (hr != S_OK) {
                sample->Release();
                m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
                return hr;
            }
            const HRESULT delivered = Deliver(sample);
            sample->Release();
            if (delivered != S_OK)
                return S_OK;
        }
        if (command == CMD_RUN || command == CMD_PAUSE)
            Reply(S_OK);
        else if (command != CMD_STOP)
            Reply(DWORD(E_UNEXPECTED));
        due_frames = 0;
    } while (command != CMD_STOP);
    return S_FALSE;
}

}  // namespace

HRESULT CreateSimulatedDvCamcorder(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<SimulatedDvCamcorder>(outer, iid, object);
}

}  // namespace fw::test
