// The simulated MicroMV camcorder: a tape that holds an MPEG-2 transport stream, played from a file
// behind one output pin that carries the stream as the camcorder sends it, with the transport and the
// time-code reader of an AV/C tape subunit. The tape passes the heads at the camcorder's 13.5 Mbit/s
// while the transport plays (ten times as fast winding), whether or not a graph runs; while the graph
// runs and the tape plays, the pin delivers every byte that passed the heads since its last look, in
// order, so a recording of the whole tape is the file; what passes while no graph runs is lost. A stop of
// the pin's stream sends what passed up to then and the stream's end. At either end of the tape the
// transport stops. The camcorder also records: its input pin ("MPEG2TS In") takes a transport
// stream at its time, as the bus brings it, and while the transport records the heads write it onto the tape
// (into the file) from where the head stood when recording began; in record-pause and in any other mode what
// comes in is not recorded. A camcorder without a tape (its file is missing) refuses every mode but stop; one
// given no tape file plays a recorded, write-protected cassette of its own: its counted test pattern with
// the tone, PAL, coded as the camcorder records (MPEG-2 at 12 Mbit/s and layer II sound in a transport
// stream of 13.5 Mbit/s) by ffmpeg once for the process. A tape file its owner may not write is a write-protected cassette, on which record and record-pause are
// refused. The time code counts the pictures of the stream's standard from the tape's start.

#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/graph/buffer_request.h"
#include "platform/graph/formats.h"
#include "platform/graph/position.h"
#include "platform/system/clock.h"
#include "support/simulated_camcorder.h"
#include "support/simulated_devices.h"
#include "support/simulated_pins.h"

namespace fw::test {
namespace {

constexpr size_t kPacketBytes = 188;
constexpr size_t kBlockBytes = kPacketBytes * 64;  // the most one sample carries
constexpr double kBytesPerSecond = 13500000.0 / 8;
constexpr DWORD kIdleWaitMs = 5;
// How far a recording may run: an hour of tape.
constexpr double kTapeCapacitySeconds = 3600;
// How long the camcorder's own cassette plays.
constexpr int kOwnCassetteSeconds = 20;

void PutLe(std::ofstream& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The camcorder's own cassette, made once: the counted pattern and the tone through ffmpeg into a
// transport stream. Empty when it cannot be made (the camcorder then has no tape).
const std::vector<char>& OwnCassette() {
    static std::once_flag once;
    static std::vector<char> bytes;
    std::call_once(once, [] {
        constexpr LONG kWidth = 720, kHeight = 576, kRate = 48000;
        std::error_code error;
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path(error) / ("micromv-cassette-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder, error);
        const std::filesystem::path tone = folder / "tone.wav", stream = folder / "tape.ts";
        {
            const uint32_t samples = uint32_t(kRate) * kOwnCassetteSeconds, data = samples * 4;
            std::ofstream out(tone, std::ios::binary);
            out.write("RIFF", 4);
            PutLe(out, 36 + data, 4);
            out.write("WAVEfmt ", 8);
            PutLe(out, 16, 4);
            PutLe(out, 1, 2);
            PutLe(out, 2, 2);
            PutLe(out, kRate, 4);
            PutLe(out, kRate * 4, 4);
            PutLe(out, 4, 2);
            PutLe(out, 16, 2);
            out.write("data", 4);
            PutLe(out, data, 4);
            for (uint32_t i = 0; i < samples; ++i) {
                const auto sample = static_cast<uint16_t>(SimulatedToneSample(i, kRate));
                PutLe(out, sample, 2);
                PutLe(out, sample, 2);
            }
        }
        const std::string command =
            "ffmpeg -v error -y -f rawvideo -pix_fmt yuyv422 -s 720x576 -r 25 -i - -i '" + tone.string() +
            "' -c:v mpeg2video -b:v 12M -minrate 12M -maxrate 12M -bufsize 1835k -g 12 -bf 2 -c:a mp2 -b:a 256k "
            "-ac 2 -f mpegts -muxrate 13500000 '" + stream.string() + "'";
        // The paths go to the shell between single quotes, so a folder with one in its name makes none.
        FILE* pipe = folder.string().find('\'') == std::string::npos ? popen(command.c_str(), "w") : nullptr;
        if (pipe) {
            std::vector<BYTE> picture(size_t(kWidth) * kHeight * 2);
            bool written = true;
            for (LONG n = 0; written && n < 25 * kOwnCassetteSeconds; ++n) {
                DrawSimulatedPattern(picture.data(), kWidth, kHeight, n, 0);
                written = std::fwrite(picture.data(), 1, picture.size(), pipe) == picture.size();
            }
            if (pclose(pipe) == 0 && written)
                bytes = ReadTapeFile(stream.string()).bytes;
        }
        std::filesystem::remove_all(folder, error);
    });
    return bytes;
}

// The tape and its transport, shared by the filter and its pin. Its position counts pictures of the
// stream's standard; the byte under the head is the position's share of the camcorder's rate.
class StreamTape final : public CamcorderTransport {
public:
    explicit StreamTape(const std::string& path) : _path(path) {
        if (path.empty()) {
            _cassette = true;
            _bytes = OwnCassette();
        } else {
            TapeFile tape = ReadTapeFile(path);
            _cassette = tape.cassette;
            _protected = !tape.writable;
            _bytes = std::move(tape.bytes);
        }
        // A transport stream: a sync byte 0x47 at the start of every 188-byte packet.
        if (_bytes.size() < 2 * kPacketBytes || _bytes[0] != 0x47 || _bytes[kPacketBytes] != 0x47) {
            _bytes.clear();
            return;
        }
        FindStandard();
        _length = double(_bytes.size()) / BytesPerPicture();
    }

    bool Loaded() const { return !_bytes.empty(); }
    bool Pal() const { return _pal; }
    LONG PicturesPerSecond() const { return _pal ? 25 : 30; }
    double BytesPerPicture() const { return kBytesPerSecond / (_pal ? 25.0 : 30000.0 / 1001.0); }
    const std::vector<char>& Bytes() const { return _bytes; }

    LONG Mode() override {
        std::lock_guard lock(_mutex);
        Advance();
        return _mode;
    }
    // The heads write what comes in while the transport records: after what this recording wrote so
    // far. False when the deck does not record or the file cannot be written.
    bool Record(const BYTE* data, size_t size) {
        std::lock_guard lock(_mutex);
        Advance();
        if (_mode != ED_MODE_RECORD || size == 0)
            return false;
        if (_bytes.size() < _record_at + size)
            _bytes.resize(_record_at + size);
        std::memcpy(_bytes.data() + _record_at, data, size);
        std::fstream file(_path, std::ios::binary | std::ios::in | std::ios::out);
        if (!file)
            return false;
        file.seekp(static_cast<std::streamoff>(_record_at));
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        file.flush();
        _record_at += size;
        if (!_standard_known)
            FindStandard();
        _length = double(_bytes.size()) / BytesPerPicture();
        return static_cast<bool>(file);
    }
    // False for a mode this transport cannot take now: without a tape only stop, on a protected one
    // no recording, and play and winding only over what the tape holds. A step moves the tape by one
    // picture and leaves it standing.
    bool SetMode(LONG mode) override {
        std::lock_guard lock(_mutex);
        Advance();
        if (_mode == ED_MODE_PLAY && mode != ED_MODE_PLAY)
            _play_end = HeadByte();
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
                _record_at = std::min(_bytes.size(), static_cast<size_t>(_position * BytesPerPicture())) /
                             kPacketBytes * kPacketBytes;
            _mode = mode;
            return true;
        }
        if (!Loaded())
            return false;
        if (mode == ED_MODE_STEP_FWD || mode == ED_MODE_STEP_REV) {
            _position =
                std::clamp(std::floor(_position) + (mode == ED_MODE_STEP_FWD ? 1.0 : -1.0), 0.0, _length);
            _mode = ED_MODE_FREEZE;
            return true;
        }
        if (mode == ED_MODE_PLAY && _mode != ED_MODE_PLAY) {
            ++_play_count;
            _play_start = _play_end = HeadByte();
        }
        if (!IsCamcorderMotionMode(mode))
            return false;
        _mode = mode;
        return true;
    }
    void Eject() override {
        std::lock_guard lock(_mutex);
        Advance();
        if (_mode == ED_MODE_PLAY)
            _play_end = HeadByte();
        _inserted = false;
        _mode = ED_MODE_STOP;
    }
    bool CassetteIn() override {
        std::lock_guard lock(_mutex);
        return _inserted && _cassette;
    }
    // The picture under the head.
    LONG Position() {
        std::lock_guard lock(_mutex);
        Advance();
        return static_cast<LONG>(_position);
    }
    // What the heads read of the last play (each play counts one on): from the byte where it
    // started up to the byte under the head while it lasts, or where it ended.
    int LastPlay(size_t* start, size_t* end) {
        std::lock_guard lock(_mutex);
        Advance();
        *start = _play_start;
        *end = _mode == ED_MODE_PLAY ? HeadByte() : _play_end;
        return _play_count;
    }

private:
    size_t HeadByte() const {
        return std::min(_bytes.size(), static_cast<size_t>(_position * BytesPerPicture()));
    }
    void Advance() {
        const uint64_t now = Clock::TickMs64();
        const double elapsed_pictures = double(now - _moved_at) / 1000.0 * PicturesPerSecond();
        _moved_at = now;
        _position += CamcorderTapeSpeed(_mode) * elapsed_pictures;
        if (_mode == ED_MODE_RECORD) {
            // A recording runs on past what the tape holds, up to its end.
            _position = std::min(_position, kTapeCapacitySeconds * PicturesPerSecond());
            return;
        }
        if (_position < 0 || _position > _length) {
            _position = std::clamp(_position, 0.0, _length);
            if (_mode == ED_MODE_PLAY)
                _play_end = HeadByte();
            _mode = ED_MODE_STOP;
        }
    }

    // The standard from the first sequence header's picture height.
    void FindStandard() {
        static constexpr char kSequence[] = {0, 0, 1, char(0xB3)};
        const auto header = std::search(_bytes.begin(), _bytes.end(), kSequence, kSequence + 4);
        if (header + 7 <= _bytes.end()) {
            const auto* size = reinterpret_cast<const BYTE*>(&*header) + 4;
            _pal = (((size[1] & 0x0F) << 8) | size[2]) == 576;
            _standard_known = true;
        }
    }

    const std::string _path;
    bool _cassette = false;
    bool _protected = true;
    std::vector<char> _bytes;
    bool _pal = false;
    bool _standard_known = false;
    size_t _record_at = 0;
    double _length = 0;
    std::mutex _mutex;
    LONG _mode = ED_MODE_STOP;
    bool _inserted = true;
    size_t _play_start = 0, _play_end = 0;
    int _play_count = 0;
    double _position = 0;
    uint64_t _moved_at = Clock::TickMs64();
};

class SimulatedMicroMvCamcorder;

class StreamPin final : public CSourceStream, public IAMStreamControl, public PinCategory {
public:
    StreamPin(HRESULT* hr, SimulatedMicroMvCamcorder* filter);
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IKsPropertySet::kIid)
            return GetInterface(static_cast<IKsPropertySet*>(this), object);
        if (iid == IAMStreamControl::kIid)
            return GetInterface(static_cast<IAMStreamControl*>(this), object);
        return CSourceStream::NonDelegatingQueryInterface(iid, object);
    }
    // IAMStreamControl, "at once" only: a stop sends what passed the heads up to now, then the
    // stream's end; a start sends again.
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
        _sent_time = 0;
        _stop_asked = false;
        _ended = false;
    }

private:
    // Delivers what passed the heads since the last look; false when the stream cannot go on.
    bool DeliverPassed(HRESULT* result);

    SimulatedMicroMvCamcorder* _camcorder;
    int _play = 0;         // the tape's play that the heads read
    size_t _read = 0;      // the bytes of the tape read off it so far
    size_t _fill_end = 0;  // the end of what FillBuffer copies next
    REFERENCE_TIME _sent_time = 0;
    std::atomic<bool> _stop_asked{false};
    bool _ended = false;
};

class SimulatedMicroMvCamcorder final : public SimulatedCamcorder {
public:
    SimulatedMicroMvCamcorder(IUnknown* outer, HRESULT* hr)
        : SimulatedCamcorder("Simulated MicroMV camcorder", outer, CLSID_SimulatedMicroMvCamcorder, hr,
                             u"MPEG2TS In") {}

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        // While it records a stream, the graph's seeking passes through it to the stream's source.
        if ((iid == IMediaSeeking::kIid || iid == IMediaPosition::kIid) && _seeking && Input() &&
            Input()->IsConnected())
            return _seeking->NonDelegatingQueryInterface(iid, object);
        return SimulatedCamcorder::NonDelegatingQueryInterface(iid, object);
    }

    // IAMExtDevice
    HRESULT get_ExternalDeviceID(LPOLESTR* id) override {
        if (id)
            *id = nullptr;
        return E_NOTIMPL;
    }

    // IAMExtTransport: its plugs send and take an MPEG-2 transport stream.
    HRESULT GetTransportBasicParameters(LONG parameter, LONG* value, LPOLESTR*) override {
        if (parameter != ED_TRANSBASIC_OUTPUT_SIGNAL && parameter != ED_TRANSBASIC_INPUT_SIGNAL)
            return E_NOTIMPL;
        if (!value)
            return E_POINTER;
        *value = ED_TRANSBASIC_SIGNAL_MPEG2TS;
        return S_OK;
    }

    // IAMTimecodeReader: the pictures from the tape's start, packed in BCD as hours, minutes,
    // seconds, frames, with the flags the reader was asked with kept.
    HRESULT GetTimecode(TIMECODE_SAMPLE* sample) override {
        if (!sample)
            return E_POINTER;
        const HRESULT failure =
            _state->Call("IAMTimecodeReader::GetTimecode(" + std::to_string(sample->dwFlags) + "," +
                         std::to_string(sample->timecode.wFrameRate) + ")");
        if (failure != S_OK)
            return failure;
        if (!_tape->Loaded())
            return E_FAIL;
        const LONG rate = _tape->PicturesPerSecond();
        const LONG position = _tape->Position();
        sample->timecode.dwFrames = PackBcdTimecode(position / rate / 3600 % 24, position / rate / 60 % 60,
                                                    position / rate % 60, position % rate);
        sample->timecode.wFrameRate =
            static_cast<WORD>(_tape->Pal() ? ED_FORMAT_SMPTE_25 : ED_FORMAT_SMPTE_30);
        sample->timecode.wFrameFract = 0;
        sample->qwTick = position;
        return S_OK;
    }

    StreamTape& TheTape() { return *_tape; }

    bool TakesIn(const CMediaType& mt) const override {
        return mt.majortype == MEDIATYPE_Stream && mt.subtype == MEDIASUBTYPE_MPEG2_TRANSPORT;
    }
    void RecordIn(IMediaSample* sample, const BYTE* data, size_t size) override {
        _seeking->RegisterMediaTime(sample);
        _tape->Record(data, size);
    }
    void FlushedIn() override { _seeking->ResetMediaTime(); }
    void EndedIn() override { _seeking->EOS(); }

protected:
    HRESULT LoadTape(LONG) override {
        _tape = std::make_unique<StreamTape>(_state->source);
        HRESULT hr = S_OK;
        new StreamPin(&hr, this);  // registers itself as the filter's pin
        if (SUCCEEDED(hr))
            _seeking = std::make_unique<CRendererPosPassThru>("MicroMV position", GetOwner(), &hr, Input());
        return hr;
    }
    CamcorderTransport& Transport() override { return *_tape; }
    void RestartOutput() override;

private:
    std::unique_ptr<StreamTape> _tape;
    std::unique_ptr<CRendererPosPassThru> _seeking;
};

void SimulatedMicroMvCamcorder::RestartOutput() {
    if (!m_paStreams.empty())
        static_cast<StreamPin*>(m_paStreams.front())->Restart();
}

StreamPin::StreamPin(HRESULT* hr, SimulatedMicroMvCamcorder* filter)
    : CSourceStream("Simulated MicroMV", hr, filter, u"MPEG2TS Out"),
      PinCategory(PIN_CATEGORY_CAPTURE),
      _camcorder(filter) {}

HRESULT StreamPin::GetMediaType(CMediaType* mt) {
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Stream);
    mt->SetSubtype(&MEDIASUBTYPE_MPEG2_TRANSPORT);
    mt->SetFormatType(&FORMAT_None);
    mt->SetVariableSize();
    return S_OK;
}

HRESULT StreamPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    return SetBuffersAtLeast(allocator, request, 16, static_cast<LONG>(kBlockBytes));
}

// Copies the tape's bytes from what was read up to the end set for this sample.
HRESULT StreamPin::FillBuffer(IMediaSample* sample) {
    const std::vector<char>& bytes = _camcorder->TheTape().Bytes();
    BYTE* data = nullptr;
    const size_t length = _fill_end - _read;
    if (FAILED(sample->GetPointer(&data)) || sample->GetSize() < static_cast<LONG>(length))
        return E_FAIL;
    std::memcpy(data, bytes.data() + _read, length);
    REFERENCE_TIME start = _sent_time;
    _sent_time += static_cast<REFERENCE_TIME>(double(length) / kBytesPerSecond * 10000000.0);
    REFERENCE_TIME stop = _sent_time;
    sample->SetTime(&start, &stop);
    sample->SetActualDataLength(static_cast<LONG>(length));
    sample->SetSyncPoint(FALSE);
    _read = _fill_end;
    return S_OK;
}

bool StreamPin::DeliverPassed(HRESULT* result) {
    *result = S_OK;
    size_t play_start = 0, head = 0;
    const int play = _camcorder->TheTape().LastPlay(&play_start, &head);
    if (play != _play) {
        // A new play: the heads read from where the tape started, at a packet's start.
        _play = play;
        _read = play_start / kPacketBytes * kPacketBytes;
    }
    if (head <= _read)
        return true;
    const size_t total = _camcorder->TheTape().Bytes().size();
    // Whole packets only, but all of them once the tape is read to its end.
    const size_t end = head >= total ? total : head / kPacketBytes * kPacketBytes;
    while (_read < end) {
        _fill_end = std::min(end, _read + kBlockBytes);
        IMediaSample* sample = nullptr;
        if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0)))
            return false;
        const HRESULT hr = FillBuffer(sample);
        if (hr != S_OK) {
            sample->Release();
            m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
            *result = hr;
            return false;
        }
        const HRESULT delivered = Deliver(sample);
        sample->Release();
        if (delivered != S_OK)
            return false;
    }
    return true;
}

// Live: every few milliseconds, what passed the heads since the last look, in blocks of whole packets
// (the last as long as what is left), while the graph runs and the tape plays forward.
HRESULT StreamPin::DoBufferProcessingLoop() {
    Command command;
    do {
        while (!CheckRequest(&command)) {
            if (!_camcorder->IsRunningNow() || _ended) {
                // What passes the heads while the graph does not run (or the stream has ended) goes
                // nowhere.
                size_t start = 0;
                _play = _camcorder->TheTape().LastPlay(&start, &_read);
                Clock::SleepMs(kIdleWaitMs);
                continue;
            }
            const bool stopping = _stop_asked.exchange(false);
            HRESULT result = S_OK;
            if (!DeliverPassed(&result))
                return FAILED(result) ? result : S_OK;
            if (stopping) {
                _ended = true;
                DeliverEndOfStream();
                continue;
            }
            Clock::SleepMs(kIdleWaitMs);
        }
        if (command == CMD_RUN || command == CMD_PAUSE)
            Reply(S_OK);
        else if (command != CMD_STOP)
            Reply(DWORD(E_UNEXPECTED));
    } while (command != CMD_STOP);
    return S_FALSE;
}

}  // namespace

HRESULT CreateSimulatedMicroMvCamcorder(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<SimulatedMicroMvCamcorder>(outer, iid, object);
}

}  // namespace fw::test
