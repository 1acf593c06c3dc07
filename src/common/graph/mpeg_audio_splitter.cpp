/*
 * Splits an MPEG audio file into single frames and pushes them downstream as timed samples. On
 * connection Parse has IndexFrames record the offset and length of the sound frames, and the
 * resulting Parsed moves into the output pin, MpegAudioStream. From then on the pin works from
 * that index alone: the frame number gives the time, and the reader is asked only for the bytes of
 * the next frame. The streaming thread runs OnThreadStartPlay first, which picks the first frame
 * from the seek position, then FillBuffer once per sample. Both hold _seek_lock, which is also
 * handed to the seeking helper.
 */
#include "common/graph/mpeg_audio_splitter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/codec/mpa_frame.h"
#include "common/codec/mpa_header.h"
#include "platform/graph/file_parser.h"

// The splitter indexes every frame of the file when it connects: the index gives the exact duration,
// also of files with a varying bit rate, and lets a seek land on the frame that holds the asked time.

namespace fw {
namespace {

constexpr size_t kId3v1Bytes = 128;
// Bounds both the buffer size asked for in DecideBufferSize and the bytes read in FillBuffer. The
// two must use the same limit, or a long frame would not fit its sample.
constexpr LONG kMaxFrameBytes = 4096;

// A view of the file through the reader, for the frame walk.
class FileBytes {
public:
    explicit FileBytes(IAsyncReader* reader) : _reader(reader) {}
    // All or nothing: SyncRead answers S_FALSE for a short read at the end of the file, and that
    // counts as 0 bytes here, so the walk never sees a half-filled buffer.
    size_t operator()(uint64_t offset, uint8_t* buffer, size_t count) const {
        return _reader->SyncRead(LONGLONG(offset), LONG(count), buffer) == S_OK ? count : 0;
    }

private:
    IAsyncReader* _reader;
};

struct Frame {
    uint64_t offset;
    uint32_t length;
};

// What the connection found: the stream's first frame and every frame.
struct Parsed {
    MpaFrame first;
    std::vector<Frame> frames;
};

// True when the first frame is an information frame that carries no sound: "Xing" or "Info" after
// the side information, or "VBRI" 32 bytes after the header.
bool IsInfoFrame(IAsyncReader* reader, const MpaFrame& frame, uint64_t offset, uint32_t length) {
    constexpr size_t kVbriAt = 4 + 32;
    // The tag's place depends on the frame. With no CRC and 32 bytes of side information it is 4 +
    // 0 + 32 = 36; with 17 bytes and a CRC it is 4 + 2 + 17 = 23.
    const size_t at = 4 + (frame.crc ? 2 : 0) + size_t(frame.SideInfoBytes());
    BYTE tag[4];
    if (frame.layer != 3)
        return false;
    // The length test comes before the read, so that a tag is looked for only inside this frame
    // and not in the one behind it.
    if (length >= at + 8 && reader->SyncRead(LONGLONG(offset + at), 4, tag) == S_OK &&
        (std::memcmp(tag, "Xing", 4) == 0 || std::memcmp(tag, "Info", 4) == 0))
        return true;
    return length >= kVbriAt + 8 && reader->SyncRead(LONGLONG(offset + kVbriAt), 4, tag) == S_OK &&
           std::memcmp(tag, "VBRI", 4) == 0;
}

HRESULT IndexFrames(IAsyncReader* reader, Parsed* parsed) {
    LONGLONG total = 0, available = 0;
    if (FAILED(reader->Length(&total, &available)) || available <= 0)
        return VFW_E_INVALID_FILE_FORMAT;
    uint64_t end = uint64_t(available);
    // The size test keeps the unsigned subtraction from wrapping on a file shorter than 128 bytes.
    // With a tag at its end, a file of 1000 bytes is walked only up to 872.
    if (end >= kId3v1Bytes) {
        BYTE tail[3];
        if (reader->SyncRead(LONGLONG(end - kId3v1Bytes), 3, tail) == S_OK && std::memcmp(tail, "TAG", 3) == 0)
            end -= kId3v1Bytes;
    }
    const FileBytes bytes(reader);
    bool first = true;
    WalkMpaFrames(bytes, SkipId3v2Tags(bytes, end), end, [&](const MpaFrame& frame, uint64_t offset, uint32_t length) {
        if (first) {
            first = false;
            parsed->first = frame;
            // Only the first frame can be an information frame. Its header still serves as the
            // stream's format, but it stays out of the index, so it adds nothing to the duration
            // and is never sent.
            if (IsInfoFrame(reader, frame, offset, length))
                return true;
        }
        parsed->frames.push_back({offset, length});
        return true;
    });
    // A file whose only frame is an information frame is refused too, so a stream always has at
    // least one frame.
    return parsed->frames.empty() ? VFW_E_INVALID_FILE_FORMAT : S_OK;
}

class MpegAudioStream final : public CSourceStream {
public:
    MpegAudioStream(CSource* filter, IAsyncReader* reader, Parsed parsed)
        : CSourceStream("mpeg audio output", nullptr, filter, u"Audio"),
          _reader(reader),
          _parsed(std::move(parsed)),
          _seeking("mpeg audio seeking", this, &_seek_lock) {
        _rate = uint32_t(_parsed.first.sample_rate);
        _samples_per_frame = uint32_t(_parsed.first.SamplesPerFrame());
        // Needs _rate and _samples_per_frame, which TimeOf reads, so both are set above. The time
        // of the frame after the last one is the whole duration.
        _seeking.SetDuration(TimeOf(_parsed.frames.size()));
        for (const Frame& frame : _parsed.frames)
            _largest = std::max(_largest, frame.length);
    }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IMediaSeeking::kIid)
            return _seeking.NonDelegatingQueryInterface(iid, object);
        return CSourceStream::NonDelegatingQueryInterface(iid, object);
    }

    // The MPEG audio payload type first; layer III also as an MP3 stream.
    HRESULT GetMediaType(int position, CMediaType* mt) override {
        const bool layer3 = _parsed.first.layer == 3;
        if (position < 0)
            return E_INVALIDARG;
        if (position > (layer3 ? 1 : 0))
            return VFW_S_NO_MORE_ITEMS;
        mt->InitMediaType();
        mt->SetType(&MEDIATYPE_Audio);
        mt->SetFormatType(&FORMAT_WaveFormatEx);
        mt->SetTemporalCompression(FALSE);
        mt->SetSampleSize(0);
        if (position == 0) {
            mt->SetSubtype(&MEDIASUBTYPE_MPEG1AudioPayload);
            MPEG1WAVEFORMAT format{};
            MpaHeaderToMpegFormat(_parsed.first.PackedWord(), &format);
            // Must follow the header conversion, since it overwrites the rate found there and
            // multiplies by the block align already in the format.
            SetRates(&format.wfx);
            return mt->SetFormat(reinterpret_cast<BYTE*>(&format), sizeof format) ? S_OK : E_OUTOFMEMORY;
        }
        mt->SetSubtype(&MEDIASUBTYPE_MP3);
        MPEGLAYER3WAVEFORMAT format{};
        MpaHeaderToPcmFormat(_parsed.first.PackedWord(), &format.wfx);
        SetRates(&format.wfx);
        format.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
        format.wfx.wBitsPerSample = 0;
        format.wfx.nBlockAlign = 1;
        // The bit rate counts in thousands: 128 gives 128 * 1000 / 8 = 16000 bytes per second.
        // This and the block align replace the PCM values, so they must come after SetRates.
        format.wfx.nAvgBytesPerSec = DWORD(_parsed.first.bit_rate) * 1000 / 8;
        format.wfx.cbSize = sizeof format - sizeof(WAVEFORMATEX);
        format.wID = 1;  // MPEG layer III
        format.fdwFlags = 2;  // padding as the frames say
        format.nBlockSize = WORD(_parsed.first.Bytes());
        format.nFramesPerBlock = 1;
        return mt->SetFormat(reinterpret_cast<BYTE*>(&format), sizeof format) ? S_OK : E_OUTOFMEMORY;
    }
    // Compares major type and subtype only; the format block is not looked at. The loop ends
    // because GetMediaType stops answering S_OK behind its last type.
    HRESULT CheckMediaType(const CMediaType* mt) override {
        for (int position = 0;; ++position) {
            CMediaType mine;
            if (GetMediaType(position, &mine) != S_OK)
                return E_FAIL;
            if (mine.majortype == mt->majortype && mine.subtype == mt->subtype)
                return S_OK;
        }
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        request->cBuffers = std::max<LONG>(request->cBuffers, 16);
        // The request is only ever raised, so a larger wish from downstream stands.
        request->cbBuffer = std::max<LONG>(request->cbBuffer, std::min<LONG>(LONG(_largest), kMaxFrameBytes));
        ALLOCATOR_PROPERTIES actual{};
        const HRESULT hr = allocator->SetProperties(request, &actual);
        if (FAILED(hr))
            return hr;
        // An allocator may grant less than was asked. Refusing here keeps FillBuffer from meeting
        // a frame that its sample cannot hold.
        return actual.cbBuffer < LONG(std::min<uint32_t>(_largest, kMaxFrameBytes)) ? E_FAIL : S_OK;
    }
    HRESULT OnThreadStartPlay() override {
        REFERENCE_TIME start, stop;
        {
            CAutoLock lock(&_seek_lock);
            start = _seeking.Start();
            stop = _seeking.Stop();
            _segment_start = start;
            _next = FrameAt(start);
            _discontinuity = true;
        }
        // Sent after the lock is released, so a slow filter downstream does not hold up whoever
        // needs _seek_lock.
        return DeliverNewSegment(start, stop, 1.0);
    }
    HRESULT FillBuffer(IMediaSample* sample) override {
        CAutoLock lock(&_seek_lock);
        const REFERENCE_TIME stop = _seeking.Stop();
        // A frame that begins before the stop is sent whole.
        if (_next >= _parsed.frames.size() || TimeOf(_next) >= stop)
            return S_FALSE;
        const Frame& frame = _parsed.frames[_next];
        const LONG bytes = LONG(std::min<uint32_t>(frame.length, kMaxFrameBytes));
        if (bytes > sample->GetSize())
            return VFW_E_BUFFER_OVERFLOW;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        if (_reader->SyncRead(LONGLONG(frame.offset), bytes, data) != S_OK)
            return S_FALSE;
        sample->SetActualDataLength(bytes);
        // Times count from the segment start, so the first sample after a seek can begin below
        // zero. At 44100 Hz with 1152 samples a frame, a seek to 10000000 picks frame 38, which
        // begins at 9926530 and is stamped -73470. Taking the end from the next frame's start
        // leaves no gaps and lets no rounding error add up.
        REFERENCE_TIME start = TimeOf(_next) - _segment_start, end = TimeOf(_next + 1) - _segment_start;
        sample->SetTime(&start, &end);
        // Media time counts frames, not samples or bytes.
        LONGLONG media_start = LONGLONG(_next), media_end = LONGLONG(_next + 1);
        sample->SetMediaTime(&media_start, &media_end);
        sample->SetSyncPoint(TRUE);
        sample->SetDiscontinuity(_discontinuity);
        // Reached only when the frame was read, so the mark stays set until a sample has carried
        // it.
        _discontinuity = false;
        ++_next;
        return S_OK;
    }

private:
    friend class RestartingSeeking<MpegAudioStream>;

    // The packed header word knows no MPEG 2.5: the decoded sound's rate is the frame's own.
    void SetRates(WAVEFORMATEX* wave) const {
        wave->nSamplesPerSec = DWORD(_parsed.first.sample_rate);
        wave->nAvgBytesPerSec = wave->nSamplesPerSec * wave->nBlockAlign;
    }
    using Seeking = RestartingSeeking<MpegAudioStream>;

    // Multiplies before dividing to keep the precision: frame 2 with 1152 samples at 48000 Hz
    // begins at 480000, which is 48 ms. The lower bound of 1 avoids a division by zero.
    REFERENCE_TIME TimeOf(uint64_t frame) const {
        return REFERENCE_TIME(frame * _samples_per_frame * uint64_t(UNITS) / std::max<uint32_t>(1, _rate));
    }
    // The frame that holds `time`.
    size_t FrameAt(REFERENCE_TIME time) const {
        // Catches negative times before the cast to unsigned would turn them into huge ones.
        if (time <= 0)
            return 0;
        const uint64_t frame = uint64_t(time) * _rate / (uint64_t(UNITS) * _samples_per_frame);
        // A time past the end gives the frame count, one behind the last index, and FillBuffer
        // then ends the stream at once.
        return size_t(std::min<uint64_t>(frame, _parsed.frames.size()));
    }
    void Restart() { RestartStream(*this); }

    // Guards _next, _segment_start and _discontinuity. It is declared before _seeking, which gets
    // its address, so it is built earlier and destroyed later.
    CCritSec _seek_lock;
    IAsyncReader* _reader;
    Parsed _parsed;
    uint32_t _rate = 0;
    uint32_t _samples_per_frame = 1152;
    uint32_t _largest = 0;
    Seeking _seeking;
    size_t _next = 0;
    REFERENCE_TIME _segment_start = 0;
    bool _discontinuity = true;
};

class MpegAudioSplitter final : public FileParser {
public:
    MpegAudioSplitter(IUnknown* outer, HRESULT* hr)
        : FileParser("MPEG-I Stream Splitter", outer, CLSID_MPEG1Splitter, hr, "mpeg audio input", u"Input",
                     MEDIASUBTYPE_MPEG1Audio) {}

private:
    HRESULT Parse(IAsyncReader* reader) override {
        Parsed parsed;
        const HRESULT hr = IndexFrames(reader, &parsed);
        if (FAILED(hr))
            return hr;
        // The pointer is not kept: the base class constructor adds the pin to the filter, which
        // owns it from then on.
        new MpegAudioStream(this, reader, std::move(parsed));
        return S_OK;
    }
};

const ClassEntry kClasses[] = {
    {CLSID_MPEG1Splitter, "MPEG-I Stream Splitter", CreateMpegAudioSplitter},
};
const ModuleRecord kModule{"mpegsplit.ax", kClasses, {}};

struct Registration {
    Registration() {
        RegisterModule(kModule);
        graph::FilterRecord record;
        record.clsid = CLSID_MPEG1Splitter;
        record.name = u"MPEG-I Stream Splitter";
        record.merit = MERIT_NORMAL;
        record.pins.push_back({false, false, false, false, {{MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1Audio}}});
        record.pins.push_back({true,
                               false,
                               false,
                               false,
                               {{MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1AudioPayload}, {MEDIATYPE_Audio, MEDIASUBTYPE_MP3}}});
        graph::RegisterFilterRecord(record);
    }
};
// Its constructor registers the module during static initialization. It must stay below kClasses
// and kModule, because objects in one source file are initialized in the order of their
// definition.
const Registration kRegistration;

}  // namespace

HRESULT CreateMpegAudioSplitter(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<MpegAudioSplitter>(outer, iid, object);
}

const ModuleRecord& MpegAudioSplitterModule() {
    return kModule;
}

}  // namespace fw
