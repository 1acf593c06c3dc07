// The simulated DV camcorder: a tape held in a raw DV file, behind an output pin that carries the
// interleaved DV stream and an input pin ("DV A/V In") that takes one, with the transport and the
// time-code reader of a camcorder. The tape moves in real time while the transport plays or records
// (ten times as fast winding), whether or not a graph runs, once a stopped tape told to play has
// been threaded (a second and a half); the output pin delivers the frame under
// the head at each frame time while the graph runs and the tape plays. At either end of the tape the
// transport stops, a recording too: a recording stops on the tape's last frame. A cassette is as long
// as its tape file holds frames; a blank one (an empty file) is an hour long. A camcorder without a
// tape (its tape file is missing, or its tape was ejected) refuses every mode but stop. A camcorder
// given no tape file plays a recorded cassette of its own, an hour long: its counted test pattern with the
// tone, DV-encoded as each frame passes the heads, PAL or NTSC as its model's pictures are. A tape
// file that its owner may not write is a write-protected cassette: record and record-pause are
// refused. In record the input pin takes the frames at their time, as the bus brings them, and the
// deck writes each one onto the tape (into the file) after the last one it recorded, from where the
// head stood when recording began; in record-pause and in any other mode the frames are only shown,
// not recorded. The time code is the one each frame's subcode carries. A Clipcase DV box (its unique
// identifier says so) plays its analog input whenever its graph runs and answers its
// vendor-dependent AV/C commands.

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "common/dv/dv_audio.h"
#include "filters/dv/dv_frame_layout.h"
#include "filters/dv/encoder/dv_encoder.h"
#include "platform/graph/formats.h"
#include "platform/multimedia/dv_kind.h"
#include "platform/system/clock.h"
#include "support/simulated_camcorder.h"
#include "support/simulated_devices.h"
#include "support/simulated_pins.h"

namespace fw::test {
namespace {

constexpr size_t kDifBlock = 80;
constexpr size_t kNtscFrameBytes = 120000;
constexpr size_t kPalFrameBytes = 144000;

constexpr DWORD kIdleWaitMs = 5;
// The frames the bus holds for a host that is late to take them: about a second.
constexpr LONG kBusRingFrames = 30;
// The length of a blank cassette: an hour of tape.
constexpr LONG kTapeCapacitySeconds = 3600;
// A camcorder told to play a stopped tape first threads it round the head drum: the tape stands, and
// no picture comes, for about a second and a half before it moves.
constexpr uint64_t kThreadingMs = 1500;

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

// The recording on the camcorder's own cassette: frame n shows the pattern counting n and carries the
// tone's samples of its frame time, 48 kHz, as a camcorder records them.
class PatternRecording {
public:
    explicit PatternRecording(bool pal) : _pal(pal) {
        _record.formatCode = static_cast<uint8_t>(pal ? dv::kPalConsumer : dv::kNtscConsumer);
        _open = dvencoder::DVC_Encode(dv::DVC_OPEN, 0, &_record) == 0;
        _record.value = static_cast<uint16_t>(dvencoder::kFormat422);
        _open = _open && dvencoder::DVC_Encode(dv::DVC_SET, dv::DVC_PARAM_PIXEL_FORMAT, &_record) == 0;
        _record.value = static_cast<uint16_t>(dvencoder::kPackingLumaFirst);
        _open = _open && dvencoder::DVC_Encode(dv::DVC_SET, dv::DVC_PARAM_PACKING, &_record) == 0;
        _record.quality = kBestQuality;
        _picture.resize(static_cast<size_t>(_record.width) * _record.height * 2);
    }
    ~PatternRecording() { dvencoder::DVC_Encode(dv::DVC_CLOSE, 0, &_record); }
    PatternRecording(const PatternRecording&) = delete;
    PatternRecording& operator=(const PatternRecording&) = delete;

    // Empty when the encoder cannot make the frame.
    std::vector<char> Frame(LONG index) {
        std::lock_guard lock(_mutex);
        std::vector<char> frame(_pal ? kPalFrameBytes : kNtscFrameBytes);
        if (!_open)
            return {};
        DrawSimulatedPattern(_picture.data(), _record.width, _record.height, index, 0);
        _record.input = _picture.data();
        _record.output = reinterpret_cast<uint8_t*>(frame.data());
        if (dvencoder::DVC_Encode(dvencoder::DVC_ENCODE, 0, &_record) != 1)
            return {};
        const int samples = DvAudio::SamplesPerFrame(index, _pal, kSoundRate);
        const LONGLONG first = FirstSample(index);
        std::vector<int16_t> pcm(static_cast<size_t>(samples) * 2);
        for (int i = 0; i < samples; ++i)
            pcm[2 * static_cast<size_t>(i)] = pcm[2 * static_cast<size_t>(i) + 1] =
                SimulatedToneSample(first + i, kSoundRate);
        if (!DvAudio::Pack(reinterpret_cast<uint8_t*>(frame.data()), frame.size(), pcm.data(), samples, kSoundRate))
            return {};
        return frame;
    }

private:
    static constexpr uint32_t kBestQuality = 63;
    static constexpr int kSoundRate = 48000;
    // The counts of samples repeat every five frames on either line system.
    static constexpr LONG kSoundCycle = 5;

    LONGLONG FirstSample(LONG index) const {
        LONGLONG cycle = 0;
        for (LONG k = 0; k < kSoundCycle; ++k)
            cycle += DvAudio::SamplesPerFrame(k, _pal, kSoundRate);
        LONGLONG first = LONGLONG(index / kSoundCycle) * cycle;
        for (LONG k = index / kSoundCycle * kSoundCycle; k < index; ++k)
            first += DvAudio::SamplesPerFrame(k, _pal, kSoundRate);
        return first;
    }

    const bool _pal;
    std::mutex _mutex;
    dvencoder::DvcControl _record;
    bool _open = false;
    std::vector<BYTE> _picture;
};

// The tape and its transport, shared by the filter and its pin.
class Tape final : public CamcorderTransport {
public:
    // `path` is the tape's file; empty: the camcorder's own cassette, PAL or NTSC.
    Tape(const std::string& path, bool pal) : _path(path) {
        if (path.empty()) {
            _drawn = std::make_unique<PatternRecording>(pal);
            _cassette = true;
            _pal = pal;
            _frame_bytes = pal ? kPalFrameBytes : kNtscFrameBytes;
            _frames = static_cast<LONG>(kTapeCapacitySeconds * 10000000LL / FrameTime());
            _capacity = _frames;
            return;
        }
        TapeFile tape = ReadTapeFile(path);
        _cassette = tape.cassette;
        _protected = !tape.writable;
        _bytes = std::move(tape.bytes);
        // A PAL frame starts with a header whose 50/60 flag (bit 7 of byte 3) is set; a tape of 50 or
        // 100 Mbit/s carries two or four such channels a frame, as its source pack's signal type says.
        _pal = _bytes.size() >= 4 && (_bytes[3] & 0x80);
        _frame_bytes = (_pal ? kPalFrameBytes : kNtscFrameBytes) * DvChannelsOfFrame(reinterpret_cast<const uint8_t*>(_bytes.data()), _bytes.size());
        _frames = static_cast<LONG>(_bytes.size() / _frame_bytes);
        // A recorded cassette ends where its file ends; a blank one holds an hour.
        _capacity = _frames;
    }

    bool Loaded() const { return _frames > 0; }
    bool Pal() const { return _pal; }
    size_t FrameBytes() const { return _frame_bytes; }
    LONG Frames() const { return _frames; }
    REFERENCE_TIME FrameTime() const { return Pal() ? 400000 : 333667; }
    // The frames' subcode carries a time code of the recording's own.
    bool HasSubcode() const { return !_drawn; }
    // A copy of frame `index` (clamped to the tape); empty on a blank tape.
    std::vector<char> Frame(LONG index) {
        if (_drawn)
            return _drawn->Frame(std::clamp<LONG>(index, 0, _frames - 1));
        std::lock_guard lock(_mutex);
        if (_frames == 0)
            return {};
        const size_t at = static_cast<size_t>(std::clamp<LONG>(index, 0, _frames - 1)) * _frame_bytes;
        return std::vector<char>(_bytes.begin() + static_cast<ptrdiff_t>(at),
                                 _bytes.begin() + static_cast<ptrdiff_t>(at + _frame_bytes));
    }

    // The head writes one frame while the tape records: after the last frame of this recording. False
    // when the deck does not record or the frame does not fit the tape.
    bool Record(const BYTE* frame, size_t size) {
        std::lock_guard lock(_mutex);
        Advance();
        if (_mode != ED_MODE_RECORD || size < 4)
            return false;
        const size_t frame_bytes = (frame[3] & 0x80) ? kPalFrameBytes : kNtscFrameBytes;
        if (size != frame_bytes || (_frames > 0 && frame_bytes != _frame_bytes))
            return false;
        if (_record_slot >= Capacity(frame_bytes))
            return false;
        _frame_bytes = frame_bytes;
        _pal = frame_bytes == kPalFrameBytes;
        const size_t at = static_cast<size_t>(_record_slot) * _frame_bytes;
        if (_bytes.size() < at + _frame_bytes)
            _bytes.resize(at + _frame_bytes);
        std::memcpy(_bytes.data() + at, frame, _frame_bytes);
        std::fstream file(_path, std::ios::binary | std::ios::in | std::ios::out);
        if (!file)
            return false;
        file.seekp(static_cast<std::streamoff>(at));
        file.write(reinterpret_cast<const char*>(frame), static_cast<std::streamsize>(_frame_bytes));
        file.flush();
        ++_record_slot;
        _frames = std::max(_frames.load(), _record_slot);
        return static_cast<bool>(file);
    }

    LONG Mode() override {
        std::lock_guard lock(_mutex);
        Advance();
        return _mode;
    }
    // The frame under the head, the mode, which play this is (each play counts one on) and the last
    // frame this play read, also once the tape stopped, read at one moment.
    struct Head {
        LONG frame;
        LONG mode;
        int play;
        LONG played_to;
    };
    Head HeadNow() {
        std::lock_guard lock(_mutex);
        Advance();
        return {static_cast<LONG>(_position), _mode, _play_count, _played_to};
    }
    // False for a mode this transport cannot take now: without a tape only stop. A step moves the
    // tape by one frame and leaves it standing.
    bool SetMode(LONG mode) override {
        std::lock_guard lock(_mutex);
        Advance();
        _threaded_at = 0;
        if (mode == ED_MODE_STOP) {
            _mode = mode;
            return true;
        }
        if (!_cassette || !_inserted)
            return false;
        if (mode == ED_MODE_RECORD || mode == ED_MODE_RECORD_FREEZE) {
            if (_protected)
                return false;
            if (mode == ED_MODE_RECORD && _mode != ED_MODE_RECORD)
                _record_slot = static_cast<LONG>(_position);
            _mode = mode;
            return true;
        }
        if (mode == ED_MODE_STEP_FWD || mode == ED_MODE_STEP_REV) {
            _position = std::clamp(_position + (mode == ED_MODE_STEP_FWD ? 1.0 : -1.0), 0.0,
                                   std::max(0.0, double(_frames - 1)));
            _mode = ED_MODE_FREEZE;
            return true;
        }
        if (!IsCamcorderMotionMode(mode))
            return false;
        if (mode == ED_MODE_PLAY && _mode != ED_MODE_PLAY) {
            ++_play_count;
            _played_to = static_cast<LONG>(_position);
            if (_mode == ED_MODE_STOP)
                _threaded_at = Clock::TickMs64() + kThreadingMs;
        }
        _mode = mode;
        return true;
    }
    void Eject() override {
        std::lock_guard lock(_mutex);
        Advance();
        _inserted = false;
        _mode = ED_MODE_STOP;
    }
    bool CassetteIn() override {
        std::lock_guard lock(_mutex);
        return _inserted && _cassette;
    }
    // Told to play from stop, the tape is still being threaded: it stands and gives no picture.
    bool Threading() {
        std::lock_guard lock(_mutex);
        return Clock::TickMs64() < _threaded_at;
    }
    // The frame under the head.
    LONG Position() {
        std::lock_guard lock(_mutex);
        Advance();
        return static_cast<LONG>(_position);
    }

private:
    void Advance() {
        const uint64_t now = Clock::TickMs64();
        const uint64_t from = std::max(_moved_at, std::min(_threaded_at, now));
        const double elapsed_frames = double(now - from) * 10000.0 / double(FrameTime());
        _moved_at = now;
        _position += CamcorderTapeSpeed(_mode) * elapsed_frames;
        if (_mode == ED_MODE_RECORD) {
            // The tape's end stops the recording, on its last frame.
            const double capacity = double(Capacity(_frame_bytes));
            if (_position > capacity - 1) {
                _position = capacity - 1;
                _mode = ED_MODE_STOP;
            }
            return;
        }
        const bool playing = _mode == ED_MODE_PLAY;
        if (_position < 0 || _position > _frames - 1) {
            _position = std::clamp(_position, 0.0, std::max(0.0, double(_frames - 1)));
            _mode = ED_MODE_STOP;
        }
        if (playing)
            _played_to = static_cast<LONG>(_position);
    }

    // The frames the cassette holds, in the standard of `frame_bytes`: a blank one an hour of it.
    LONG Capacity(size_t frame_bytes) const {
        if (_capacity > 0)
            return _capacity;
        return static_cast<LONG>(kTapeCapacitySeconds * 10000000LL /
                                 (frame_bytes == kPalFrameBytes ? 400000 : 333667));
    }

    const std::string _path;
    std::unique_ptr<PatternRecording> _drawn;
    bool _cassette = false;
    bool _protected = true;
    std::vector<char> _bytes;
    std::atomic<size_t> _frame_bytes{kNtscFrameBytes};
    std::atomic<bool> _pal{false};
    std::atomic<LONG> _frames{0};
    LONG _record_slot = 0;
    LONG _capacity = 0;
    std::mutex _mutex;
    LONG _mode = ED_MODE_STOP;
    bool _inserted = true;
    int _play_count = 0;
    LONG _played_to = -1;
    double _position = 0;
    uint64_t _moved_at = Clock::TickMs64();
    uint64_t _threaded_at = 0;  // the tape moves from then on
};

// The camcorder's tape stays in it, where the transport left it, while the filters that drive it come
// and go: one tape for each plugged-in camcorder, for as long as it is plugged in.
std::shared_ptr<Tape> TapeOf(const std::shared_ptr<SimulatedDeviceState>& state) {
    static std::mutex lock;
    static std::vector<std::pair<std::weak_ptr<SimulatedDeviceState>, std::shared_ptr<Tape>>> tapes;
    std::lock_guard hold(lock);
    std::erase_if(tapes, [](const auto& entry) { return entry.first.expired(); });
    for (const auto& [device, tape] : tapes)
        if (device.lock() == state)
            return tape;
    auto tape = std::make_shared<Tape>(state->source, state->model.max_height == 576);
    tapes.emplace_back(state, tape);
    return tape;
}

class SimulatedDvCamcorder;

class DvStream final : public CSourceStream, public IAMStreamControl, public IAMDroppedFrames, public PinCategory {
public:
    DvStream(HRESULT* hr, SimulatedDvCamcorder* filter);
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IKsPropertySet::kIid)
            return GetInterface(static_cast<IKsPropertySet*>(this), object);
        if (iid == IAMStreamControl::kIid)
            return GetInterface(static_cast<IAMStreamControl*>(this), object);
        if (iid == IAMDroppedFrames::kIid)
            return GetInterface(static_cast<IAMDroppedFrames*>(this), object);
        return CSourceStream::NonDelegatingQueryInterface(iid, object);
    }
    // IAMDroppedFrames, counted from the graph's last run: the frames sent, and the frames of a play
    // that passed the heads while the host took none and the bus could hold no more.
    HRESULT GetNumDropped(LONG* dropped) override {
        if (!dropped)
            return E_POINTER;
        *dropped = _lost;
        return S_OK;
    }
    HRESULT GetNumNotDropped(LONG* sent) override {
        if (!sent)
            return E_POINTER;
        *sent = _sent;
        return S_OK;
    }
    HRESULT GetDroppedInfo(LONG, LONG*, LONG* copied) override {
        if (!copied)
            return E_POINTER;
        *copied = 0;
        return S_OK;
    }
    HRESULT GetAverageFrameSize(LONG* bytes) override;
    // IAMStreamControl, "at once" only, as the camcorder's capture pin: a stopped stream sends its
    // end after the frames already on the bus and no more frames until the graph runs again.
    HRESULT StartAt(const REFERENCE_TIME* start, DWORD) override {
        if (start)
            return E_NOTIMPL;
        _ended = false;
        return S_OK;
    }
    HRESULT StopAt(const REFERENCE_TIME* stop, BOOL, DWORD) override {
        if (stop)
            return E_NOTIMPL;
        _stop_asked = true;
        return S_OK;
    }
    HRESULT GetMediaType(CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT DoBufferProcessingLoop() override;
    // A stop asked in the last run, and left untaken when the graph below refused its frames, is
    // over with it: the next run's stream thread starts without it.
    HRESULT OnThreadCreate() override {
        _stop_asked = false;
        return S_OK;
    }
    HRESULT Notify(IBaseFilter*, Quality) override { return E_NOTIMPL; }
    void Restart() {
        _delivered = 0;
        _sent = 0;
        _lost = 0;
        _last_frame = -1;
        _stop_asked = false;
        _ended = false;
    }

private:
    // Frames of the last play that passed the heads and that the host has not taken yet: they are on
    // the bus and reach the host also after the tape stopped.
    bool Pending(const Tape::Head& head) const {
        return head.play == _play && _last_frame >= 0 &&
               (head.mode == ED_MODE_PLAY ? head.frame : head.played_to) > _last_frame;
    }
    // One frame to the host: S_OK, S_FALSE when the graph is stopping and gives no buffer, E_ABORT
    // when downstream takes no more, or the frame's own fault.
    HRESULT DeliverOne();
    SimulatedDvCamcorder* _camcorder;
    std::atomic<bool> _stop_asked{false};
    bool _ended = false;
    LONGLONG _delivered = 0;
    std::atomic<LONG> _sent{0}, _lost{0};
    LONG _last_frame = -1;
    int _play = 0;  // the play that gave the last frame
};

class SimulatedDvCamcorder final : public SimulatedCamcorder {
public:
    SimulatedDvCamcorder(IUnknown* outer, HRESULT* hr)
        : SimulatedCamcorder("Simulated DV camcorder", outer, CLSID_SimulatedDvCamcorder, hr, u"DV A/V In") {}

    // IAMExtDevice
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

    // IAMExtTransport
    // The signal its plugs send and take: DV of the tape's lines. The raw command channel: a box
    // answers its vendor-dependent commands in place; a camcorder answers every raw command "not
    // implemented".
    HRESULT GetTransportBasicParameters(LONG parameter, LONG* value, LPOLESTR* text) override {
        if (parameter == ED_TRANSBASIC_OUTPUT_SIGNAL || parameter == ED_TRANSBASIC_INPUT_SIGNAL) {
            if (!value)
                return E_POINTER;
            const HRESULT failure = _state->Call("IAMExtTransport::GetTransportBasicParameters(" +
                                                 std::to_string(parameter) + ")");
            if (FAILED(failure))
                return failure;
            *value = _tape->Pal() ? ED_TRANSBASIC_SIGNAL_625_50_SD : ED_TRANSBASIC_SIGNAL_525_60_SD;
            return S_OK;
        }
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

    // IAMTimecodeReader: the tape's time code, packed in BCD as hours, minutes, seconds, frames.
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
        const std::vector<char> frame = _tape->HasSubcode() ? _tape->Frame(position) : std::vector<char>();
        if (FindPack(frame.data(), frame.size(), 1, 0x13, pack) && pack[1] != 0xFF) {
            frames = Bcd(pack[1], 0x3);
            seconds = Bcd(pack[2], 0x7);
            minutes = Bcd(pack[3], 0x7);
            hours = Bcd(pack[4], 0x3);
        }
        sample->timecode.dwFrames = PackBcdTimecode(hours, minutes, seconds, frames);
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
    bool Delivers() { return Box() || (_tape->Mode() == ED_MODE_PLAY && !_tape->Threading()); }
    bool Box() const {
        return _unique[0] == 0x00 && _unique[1] == 0x30 && _unique[2] == 0x8D && _unique[3] == 0x08;
    }
    // The box's settings as its status commands report them.
    BYTE picture[4] = {128, 71, 64, 0};
    int8_t levels[2] = {0, 0};
    BYTE input = 4;

    // In record the frames go onto the tape; in any other mode they are only shown.
    bool TakesIn(const CMediaType& mt) const override {
        return (mt.majortype == MEDIATYPE_Interleaved || mt.majortype == MEDIATYPE_Video) &&
               mt.subtype == MEDIASUBTYPE_dvsd;
    }
    void RecordIn(IMediaSample*, const BYTE* data, size_t size) override { _tape->Record(data, size); }

protected:
    HRESULT LoadTape(LONG) override {
        _tape = TapeOf(_state);
        MakeUniqueId();
        HRESULT hr = S_OK;
        new DvStream(&hr, this);  // registers itself as the filter's pin
        return hr;
    }
    CamcorderTransport& Transport() override { return *_tape; }
    void RestartOutput() override;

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
    std::shared_ptr<Tape> _tape;
};

void SimulatedDvCamcorder::RestartOutput() {
    if (!m_paStreams.empty())
        static_cast<DvStream*>(m_paStreams.front())->Restart();
}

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
        const std::vector<char> first = tape.Frame(0);
        if (FindPack(first.data(), first.size(), 3, 0x50, pack))
            std::memcpy(&info.dwDVAAuxSrc, pack + 1, 4);
        info.dwDVVAuxSrc = tape.Pal() ? 1u << 21 : 0;
    }
    mt->SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof info);
    mt->SetSampleSize(static_cast<ULONG>(_camcorder->TheTape().FrameBytes()));
    return S_OK;
}

HRESULT DvStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    request->cBuffers = std::max<LONG>(request->cBuffers, 4);
    // A frame of 50 or 100 Mbit/s holds two or four times the sequences of one of 25.
    const LONG frame_bytes = static_cast<LONG>(std::max(kPalFrameBytes, _camcorder->TheTape().FrameBytes()));
    request->cbBuffer = std::max<LONG>(request->cbBuffer, frame_bytes);
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < frame_bytes ? E_FAIL : S_OK;
}

HRESULT DvStream::FillBuffer(IMediaSample* sample) {
    Tape& tape = _camcorder->TheTape();
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || sample->GetSize() < static_cast<LONG>(tape.FrameBytes()))
        return E_FAIL;
    // A playing tape passes every frame under the heads in turn, and the bus holds what the host has
    // not yet taken, up to its ring of frames: a delivery that comes late or early (a busy or stalled
    // machine) neither skips a frame nor gives one twice. A new play starts at the head.
    const Tape::Head head = tape.HeadNow();
    LONG frame = head.frame;
    if (head.mode == ED_MODE_PLAY && head.play == _play && _last_frame >= 0 && frame >= _last_frame) {
        frame = std::min(std::max(_last_frame + 1, frame - kBusRingFrames), tape.Frames() - 1);
        _lost += std::max<LONG>(0, frame - _last_frame - 1);
    } else if (head.mode != ED_MODE_PLAY && Pending(head)) {
        frame = std::max(_last_frame + 1, head.played_to - kBusRingFrames);
        _lost += std::max<LONG>(0, frame - _last_frame - 1);
    }
    _last_frame = frame;
    _play = head.play;
    const std::vector<char> bytes = tape.Frame(frame);
    if (bytes.empty())
        return E_FAIL;
    std::memcpy(data, bytes.data(), bytes.size());
    REFERENCE_TIME start = _delivered * tape.FrameTime();
    REFERENCE_TIME stop = start + tape.FrameTime();
    sample->SetTime(&start, &stop);
    sample->SetActualDataLength(static_cast<LONG>(tape.FrameBytes()));
    sample->SetSyncPoint(TRUE);
    ++_delivered;
    ++_sent;
    return S_OK;
}

HRESULT DvStream::GetAverageFrameSize(LONG* bytes) {
    if (!bytes)
        return E_POINTER;
    *bytes = static_cast<LONG>(_camcorder->TheTape().FrameBytes());
    return S_OK;
}

HRESULT DvStream::DeliverOne() {
    IMediaSample* sample = nullptr;
    if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0)))
        return S_FALSE;
    const HRESULT hr = FillBuffer(sample);
    if (hr != S_OK) {
        sample->Release();
        m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
        return hr;
    }
    const HRESULT delivered = Deliver(sample);
    sample->Release();
    return delivered == S_OK ? S_OK : E_ABORT;
}

// Live: one frame at each frame time of real time, only while the graph runs and the tape plays; the
// frame times count on while the tape stands, so the stream shows the gap.
HRESULT DvStream::DoBufferProcessingLoop() {
    Command command;
    LONGLONG due_frames = 0;
    do {
        while (!CheckRequest(&command)) {
            Tape& tape = _camcorder->TheTape();
            if (_stop_asked.exchange(false) && !_ended) {
                for (LONG left = kBusRingFrames + 1;
                     left > 0 && _camcorder->IsRunningNow() && Pending(tape.HeadNow()); --left) {
                    _delivered = due_frames++;
                    const HRESULT hr = DeliverOne();
                    if (hr == S_FALSE)
                        break;
                    if (hr != S_OK)
                        return hr == E_ABORT ? S_OK : hr;
                }
                _ended = true;
                DeliverEndOfStream();
            }
            if (!_camcorder->IsRunningNow() || _ended) {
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
            if (!_camcorder->Plugged()) {
                // Off the bus: no frame comes any more, and the graph hears why, as from the bus
                // back end's stream.
                m_pFilter->NotifyEvent(EC_ERRORABORT, SimulatedCamcorder::kUnpluggedResult, 0);
                _ended = true;
                continue;
            }
            if (!_camcorder->Delivers() && !Pending(tape.HeadNow()))
                continue;
            _delivered = due_frames - 1;
            const HRESULT hr = DeliverOne();
            if (hr == S_FALSE) {
                Clock::SleepMs(1);
                continue;
            }
            if (hr != S_OK)
                return hr == E_ABORT ? S_OK : hr;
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
