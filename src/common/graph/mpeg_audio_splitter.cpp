#include "common/graph/mpeg_audio_splitter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/codec/mpa_header.h"
#include "platform/graph/file_parser.h"

// The splitter indexes every frame of the file when it connects: the index gives the exact duration,
// also of files with a varying bit rate, and lets a seek land on the frame that holds the asked time.

namespace fw {
namespace {

constexpr size_t kWindowBytes = 64 * 1024;
constexpr size_t kId3HeaderBytes = 10;
constexpr size_t kId3v1Bytes = 128;
constexpr LONG kMaxFrameBytes = 4096;

uint32_t SamplesPerFrame(uint32_t header) {
    return MpaSamplesPerFrame(header);
}
uint32_t FrameBytes(uint32_t header) {
    return MpaFrameBytes(header);
}

// Two headers of one stream agree on the version, the layer and the sampling frequency.
bool SameStream(uint32_t a, uint32_t b) {
    return MpaGet(a, kMpaId) == MpaGet(b, kMpaId) && MpaGet(a, kMpaLayer) == MpaGet(b, kMpaLayer) &&
           MpaGet(a, kMpaSampleRateIndex) == MpaGet(b, kMpaSampleRateIndex);
}

// A view of the file through a window of bytes read ahead.
class FileWindow {
public:
    FileWindow(IAsyncReader* reader, uint64_t end) : _reader(reader), _end(end) {}
    uint64_t End() const { return _end; }
    // The bytes from `offset` on, at least `wanted` of them unless the file ends first.
    const BYTE* At(uint64_t offset, size_t wanted, size_t* available) {
        if (offset >= _end) {
            *available = 0;
            return nullptr;
        }
        if (offset < _start || offset + std::min<uint64_t>(wanted, _end - offset) > _start + _bytes.size()) {
            const size_t count = size_t(std::min<uint64_t>(std::max(kWindowBytes, wanted), _end - offset));
            _bytes.resize(count);
            if (_reader->SyncRead(LONGLONG(offset), LONG(count), _bytes.data()) != S_OK) {
                _bytes.clear();
                *available = 0;
                return nullptr;
            }
            _start = offset;
        }
        *available = size_t(_start + _bytes.size() - offset);
        return _bytes.data() + (offset - _start);
    }

private:
    IAsyncReader* _reader;
    uint64_t _end;
    uint64_t _start = 0;
    std::vector<BYTE> _bytes;
};

struct Frame {
    uint64_t offset;
    uint32_t length;
};

// What the connection found: the stream's first header and every frame.
struct Parsed {
    uint32_t header = 0;
    std::vector<Frame> frames;
};

// Where the audio starts, past any ID3v2 tags.
uint64_t SkipId3v2(FileWindow& file) {
    uint64_t offset = 0;
    for (;;) {
        size_t available = 0;
        const BYTE* p = file.At(offset, kId3HeaderBytes, &available);
        if (!p || available < kId3HeaderBytes || std::memcmp(p, "ID3", 3) != 0 ||
            ((p[6] | p[7] | p[8] | p[9]) & 0x80))
            return offset;
        const uint64_t size = uint64_t(p[6]) << 21 | uint64_t(p[7]) << 14 | uint64_t(p[8]) << 7 | p[9];
        const bool footer = (p[5] & 0x10) != 0;
        offset += kId3HeaderBytes + size + (footer ? kId3HeaderBytes : 0);
    }
}

// True when the first frame is an information frame ("Xing"/"Info") that carries no sound.
bool IsInfoFrame(const BYTE* frame, size_t length, uint32_t header) {
    const bool mpeg1 = MpaGet(header, kMpaId) == 1;
    const bool mono = MpaGet(header, kMpaMode) == 3;
    const size_t side = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const size_t at = 4 + (MpaGet(header, kMpaProtection) == 0 ? 2 : 0) + side;
    return MpaGet(header, kMpaLayer) == 1 && length >= at + 8 &&
           (std::memcmp(frame + at, "Xing", 4) == 0 || std::memcmp(frame + at, "Info", 4) == 0);
}

// The header of a frame that starts exactly at `offset`, or false.
bool HeaderAt(FileWindow& file, uint64_t offset, uint32_t* header) {
    size_t available = 0;
    const BYTE* p = file.At(offset, 4, &available);
    if (!p || available < 4)
        return false;
    const uint8_t* start = p;
    size_t length = 4;
    uint32_t word = 0;
    if (FAILED(ReadMpaHeader(&start, &length, &word)) || start != p)
        return false;
    if (MpaBitRate(word) == 0 || MpaSampleRate(word) == 0)
        return false;  // free format and reserved rates are not followed
    *header = word;
    return true;
}

HRESULT IndexFrames(IAsyncReader* reader, Parsed* parsed) {
    LONGLONG total = 0, available = 0;
    if (FAILED(reader->Length(&total, &available)) || available <= 0)
        return VFW_E_INVALID_FILE_FORMAT;
    uint64_t end = uint64_t(available);
    FileWindow probe(reader, end);
    if (end >= kId3v1Bytes) {
        size_t got = 0;
        const BYTE* tail = probe.At(end - kId3v1Bytes, 3, &got);
        if (tail && got >= 3 && std::memcmp(tail, "TAG", 3) == 0)
            end -= kId3v1Bytes;
    }
    FileWindow file(reader, end);
    uint64_t offset = SkipId3v2(file);
    bool locked = false;
    while (offset + 4 <= end) {
        uint32_t header = 0;
        const bool here = HeaderAt(file, offset, &header) && (!locked || SameStream(header, parsed->header));
        const uint32_t length = here ? FrameBytes(header) : 0;
        // Before the first frame is trusted, the next one must follow it.
        uint32_t next = 0;
        const bool confirmed = here && length >= 4 &&
                               (locked || offset + length >= end ||
                                (HeaderAt(file, offset + length, &next) && SameStream(header, next)));
        if (!confirmed) {
            // Lost: look for the next frame start.
            size_t got = 0;
            const BYTE* p = file.At(offset + 1, kWindowBytes, &got);
            if (!p)
                break;
            size_t rest = got;
            const uint8_t* found = FindMpaFrameStart(p, &rest);
            offset = found ? offset + 1 + uint64_t(found - p) : offset + 1 + (got > 3 ? got - 3 : got);
            continue;
        }
        const uint32_t kept = uint32_t(std::min<uint64_t>(length, end - offset));
        if (!locked) {
            locked = true;
            parsed->header = header;
            size_t got = 0;
            const BYTE* frame = file.At(offset, kept, &got);
            if (frame && IsInfoFrame(frame, std::min<size_t>(got, kept), header)) {
                offset += length;
                continue;
            }
        }
        parsed->frames.push_back({offset, kept});
        offset += length;
    }
    return parsed->frames.empty() ? VFW_E_INVALID_FILE_FORMAT : S_OK;
}

class MpegAudioStream final : public CSourceStream {
public:
    MpegAudioStream(CSource* filter, IAsyncReader* reader, Parsed parsed)
        : CSourceStream("mpeg audio output", nullptr, filter, u"Audio"),
          _reader(reader),
          _parsed(std::move(parsed)),
          _seeking("mpeg audio seeking", this, &_seek_lock) {
        _rate = MpaSampleRate(_parsed.header);
        _samples_per_frame = SamplesPerFrame(_parsed.header);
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
        const bool layer3 = MpaGet(_parsed.header, kMpaLayer) == 1;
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
            MpaHeaderToMpegFormat(_parsed.header, &format);
            return mt->SetFormat(reinterpret_cast<BYTE*>(&format), sizeof format) ? S_OK : E_OUTOFMEMORY;
        }
        mt->SetSubtype(&MEDIASUBTYPE_MP3);
        MPEGLAYER3WAVEFORMAT format{};
        MpaHeaderToPcmFormat(_parsed.header, &format.wfx);
        format.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
        format.wfx.wBitsPerSample = 0;
        format.wfx.nBlockAlign = 1;
        format.wfx.nAvgBytesPerSec = MpaBitRate(_parsed.header) / 8;
        format.wfx.cbSize = sizeof format - sizeof(WAVEFORMATEX);
        format.wID = 1;  // MPEG layer III
        format.fdwFlags = 2;  // padding as the frames say
        format.nBlockSize = WORD(FrameBytes(_parsed.header));
        format.nFramesPerBlock = 1;
        return mt->SetFormat(reinterpret_cast<BYTE*>(&format), sizeof format) ? S_OK : E_OUTOFMEMORY;
    }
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
        request->cbBuffer = std::max<LONG>(request->cbBuffer, std::min<LONG>(LONG(_largest), kMaxFrameBytes));
        ALLOCATOR_PROPERTIES actual{};
        const HRESULT hr = allocator->SetProperties(request, &actual);
        if (FAILED(hr))
            return hr;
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
        REFERENCE_TIME start = TimeOf(_next) - _segment_start, end = TimeOf(_next + 1) - _segment_start;
        sample->SetTime(&start, &end);
        LONGLONG media_start = LONGLONG(_next), media_end = LONGLONG(_next + 1);
        sample->SetMediaTime(&media_start, &media_end);
        sample->SetSyncPoint(TRUE);
        sample->SetDiscontinuity(_discontinuity);
        _discontinuity = false;
        ++_next;
        return S_OK;
    }

private:
    friend class RestartingSeeking<MpegAudioStream>;
    using Seeking = RestartingSeeking<MpegAudioStream>;

    REFERENCE_TIME TimeOf(uint64_t frame) const {
        return REFERENCE_TIME(frame * _samples_per_frame * uint64_t(UNITS) / std::max<uint32_t>(1, _rate));
    }
    // The frame that holds `time`.
    size_t FrameAt(REFERENCE_TIME time) const {
        if (time <= 0)
            return 0;
        const uint64_t frame = uint64_t(time) * _rate / (uint64_t(UNITS) * _samples_per_frame);
        return size_t(std::min<uint64_t>(frame, _parsed.frames.size()));
    }
    void Restart() { RestartStream(*this); }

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
const Registration kRegistration;

}  // namespace

HRESULT CreateMpegAudioSplitter(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<MpegAudioSplitter>(outer, iid, object);
}

const ModuleRecord& MpegAudioSplitterModule() {
    return kModule;
}

}  // namespace fw
