/*
 * Splits MPEG program, transport and bare audio or video streams into elementary streams, and
 * returns their frames, times and media types. One object acts as the system parser, as the stream
 * with key 0 and as the IStream that inner frame parsers read through; _parser points to it or to
 * a separate parser. Opening tries container kinds in turn, and OnPacket adds a stream to _streams
 * when a new key turns up. Without a demultiplexing thread, reads walk the packets and return the
 * payload of _selected_key; with one, OnPacket copies payloads into each stream's ring. A null
 * _source means that data is pushed into _input_ring.
 */
#include "filters/demux/demultiplexer.h"

#include <algorithm>
#include <cstring>

#include "filters/demux/audio_frame_parsers.h"
#include "filters/demux/file_streams.h"
#include "filters/demux/transport_stream_parser.h"
#include "filters/demux/video_frame_parser.h"
#include "platform/graph/errors.h"
#include "platform/graph/uuids.h"
#include "platform/object/memory.h"

namespace fw::demux {
namespace {

// Each inner stream has its own ring: 2 MiB for video, 1 MiB for anything else, both initialised
// with the same 256 KiB tail.
constexpr uint32_t kVideoRing = 0x200000;
constexpr uint32_t kOtherRing = 0x100000;
constexpr uint32_t kStreamTail = 0x40000;
constexpr uint64_t kScanStep = 0x100000;
constexpr uint32_t kSyncReadChunk = 0x20000;
constexpr uint32_t kStreamingChunk = 0x8000;
constexpr uint32_t kLpcmHeader = 3;
constexpr GUID kMpegVideoInfo2Subtype = fw::MakeGuid("{E436EB8E-524F-11CE-9F53-0020AF0BA770}");

// A key holds the stream id in its low byte and the sub-stream in bits 16 to 23: 0xA100BD is
// private stream 1 (0xBD) with sub-stream 0xA1, so it counts as LPCM.
bool IsLpcmKey(uint32_t key) {
    const uint32_t sub = (key >> 16) & 0xFF;
    return (key & 0xFF) == kPrivateStream1 && sub >= 0xA0 && sub <= 0xA7;
}

// The sub-stream is part of the key only for private stream 1.
uint32_t VideoOrAudioKind(uint32_t key, uint32_t* sub_kind) {
    // The whole key is compared here, so a key with a sub-stream in its upper bits cannot pass for
    // video or MPEG audio. UINT32_MAX means that no stream should be made for the key, and
    // *sub_kind is then left unwritten.
    if (key >= 0xE0 && key <= 0xEF) {
        *sub_kind = format::kUnknown;
        return kind::kVideo;
    }
    if (key >= 0xC0 && key <= 0xDF) {
        *sub_kind = format::kUnknown;
        return kind::kAudio;
    }
    if ((key & 0xFFFF) == kPrivateStream1) {
        const uint32_t sub = key >> 16;
        if (sub >= 0x80 && sub <= 0x87) {
            *sub_kind = format::kAc3;
            return kind::kAudio;
        }
        if (sub >= 0xA0 && sub <= 0xA7) {
            *sub_kind = format::kLpcm;
            return kind::kAudio;
        }
    }
    return UINT32_MAX;
}

// For codes 1 to 5 the result is 6 minus the code; 4 gives 2 through the default, which also
// catches codes outside that range.
DWORD MapProfile(uint32_t code) {
    switch (code) {
    case 1: return 5;
    case 2: return 4;
    case 3: return 3;
    case 5: return 1;
    default: return 2;
    }
}

// Levels run the opposite way to their codes: 4, 6, 8 and 10 give 4, 3, 2 and 1, with 8 and
// unlisted codes taking the default.
DWORD MapLevel(uint32_t code) {
    switch (code) {
    case 4: return 4;
    case 6: return 3;
    case 10: return 1;
    default: return 2;
    }
}

// The block comes from the COM task allocator, so whoever receives the media type frees it with
// CoTaskMemFree. It is zeroed because callers fill in only some fields, and cbFormat is set only
// once the memory exists.
BYTE* AllocFormat(AM_MEDIA_TYPE* type, ULONG size) {
    type->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(size));
    if (!type->pbFormat)
        return nullptr;
    std::memset(type->pbFormat, 0, size);
    type->cbFormat = size;
    return type->pbFormat;
}

// Frame time is in units of 100 ns and rounds down: a rate of 30000/1001 gives 1001 * 10000000 /
// 30000 = 333666. The cast to 64 bits comes before the multiplication, which would overflow 32
// bits. A zero numerator means an unknown rate and gives 0 instead of a division by zero.
void FillVideoHeader(const StreamInfo& info, RECT* source, RECT* target, DWORD* bit_rate, REFERENCE_TIME* frame_time,
                     BITMAPINFOHEADER* bitmap) {
    *source = RECT{0, 0, LONG(info.width), LONG(info.height)};
    *target = *source;
    *bit_rate = info.bit_rate;
    *frame_time = info.rate_numerator ? REFERENCE_TIME(info.rate_denominator) * 10000000 / info.rate_numerator : 0;
    bitmap->biSize = 40;
    bitmap->biWidth = LONG(info.width);
    bitmap->biHeight = LONG(info.height);
    bitmap->biPlanes = 1;
    // Only the ratio of the two densities matters, as it carries the pixel shape. 640x480 at 4:3
    // gives 640 * 3 and 480 * 4, both 1920, so square pixels; 720x576 at 4:3 gives 2160 and 2304.
    bitmap->biXPelsPerMeter = LONG(info.width * info.aspect_y);
    bitmap->biYPelsPerMeter = LONG(info.height * info.aspect_x);
}

}  // namespace

CDemultiplexer::CDemultiplexer(uint32_t ring_capacity)
    : CElementaryStream(this, &_input_ring), CMPEGSystemParser(&_input_ring) {
    _input_ring.Init(ring_capacity, ring_capacity / 8, true);
    _input_ring.ReleaseMemory();
    // The ring is a member and the parser is this very object, so the stream base must not delete
    // either of them.
    SetOwnsQueue(false);
    SetOwnsParser(false);
    SetParser(this);
    Info().kind = kind::kProgram;
    Info().format_code = format::kUnknown;
    _parser = this;
}

CDemultiplexer::~CDemultiplexer() {
    // Parsers stop before any stream is released, because a running parser calls OnPacket, which
    // walks the stream list. The built-in system parser is checked separately, since _parser may
    // be another object.
    if (_parser && _parser->IsRunning())
        _parser->Stop(true);
    if (CMPEGSystemParser::IsRunning())
        CMPEGSystemParser::Stop(true);
    if (_parser != this)
        delete _parser;
    _parser = this;
    for (CElementaryStream* stream = _streams; stream;) {
        // The successor is read first because Release may destroy the node. For a bare or
        // transport stream this object is itself in the list, and it must not release itself.
        CElementaryStream* next = stream->Next();
        if (stream != static_cast<CElementaryStream*>(this))
            stream->Release();
        stream = next;
    }
    if (_source)
        _source->Release();
}

HRESULT CDemultiplexer::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // IUnknown is always answered through IMPEGDemux2, so that callers comparing IUnknown pointers
    // see one identity.
    if (iid == IMPEGDemux2::kIid || iid == IUnknown::kIid)
        *object = static_cast<IMPEGDemux2*>(this);
    else if (iid == IMPEGDemuxStreaming::kIid)
        *object = static_cast<IMPEGDemuxStreaming*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

// Streams -------------------------------------------------------------------------------------------

void CDemultiplexer::EndPushedData() {
    // Only pushed input needs its end announced; with a source, the reader finds the end itself.
    if (!_source)
        _input_ring.Abort();
}

CElementaryStream* CDemultiplexer::FindStream(uint32_t key) {
    return _streams ? _streams->FindStreamByKey(key) : nullptr;
}

// Null for any other parser, so this doubles as the test for a transport stream throughout the
// class.
CMPEGTransportStreamParser* CDemultiplexer::TransportParser() const {
    return dynamic_cast<CMPEGTransportStreamParser*>(_parser);
}

bool CDemultiplexer::SourceIsFile() const {
    return dynamic_cast<CStreamWpFromFile*>(_source) != nullptr;
}

// Key 0 sets up this object itself as the container or bare stream on the input ring; any other
// key makes an inner stream with a ring of its own. Null is returned only when the ring or the
// stream cannot be made, and a missing parser is not a failure.
CElementaryStream* CDemultiplexer::CreateStream(uint32_t key, uint32_t kind, uint32_t sub_kind) {
    const bool push = _source == nullptr;
    ByteRing* ring = &_input_ring;
    if (key != 0) {
        ring = new (std::nothrow) ByteRing;
        if (!ring || !ring->Init(kind == kind::kVideo ? kVideoRing : kOtherRing, kStreamTail, false)) {
            delete ring;
            return nullptr;
        }
        if (push)
            ring->Abort();
    }
    // Streams inside a container pull their bytes through the core's pull read; a bare stream's
    // parser reads the source itself.
    IStream* source = key == 0 ? _source : static_cast<IStream*>(static_cast<CElementaryStream*>(this));
    // Inner streams get their times from packet headers through AddTimeStamp; a bare stream has no
    // packets to take them from.
    const bool stamps = key != 0;
    CBitstreamParser* parser = nullptr;
    switch (kind) {
    case kind::kAudio:
        if (sub_kind == format::kAc3) {
            // Pushed AC-3 gets a stream without a frame parser. Code that goes through the streams
            // therefore has to test GetParser() for null, as OnPacket and StopDemultiplexing do.
            if (!push)
                parser = new (std::nothrow) CAC3AudioFrameParser(ring, source, stamps);
        } else if (sub_kind == format::kLpcm) {
            parser = push ? new (std::nothrow) CLPCMAudioFrameParser(ring, stamps)
                          : new (std::nothrow) CLPCMAudioFrameParser(ring, source, stamps);
        } else {
            parser = push ? new (std::nothrow) CMPEGAudioFrameParser(ring, stamps)
                          : new (std::nothrow) CMPEGAudioFrameParser(ring, source, stamps);
        }
        break;
    case kind::kVideo:
        parser = push ? new (std::nothrow) CMPEGVideoFrameParser(ring, stamps)
                      : new (std::nothrow) CMPEGVideoFrameParser(ring, source, stamps);
        break;
    case kind::kProgram:
        parser = this;
        break;
    case kind::kTransport:
        // The transport parser reads the source directly and gets this object as its owner,
        // instead of pulling through the stream interface.
        parser = push ? new (std::nothrow) CMPEGTransportStreamParser(ring, this)
                      : new (std::nothrow) CMPEGTransportStreamParser(ring, _source, this);
        break;
    default:
        break;
    }
    // A stream's parser pulls through the core until the stream is started: a probe of its format
    // must not wait for a demultiplexing thread that is not there.

    CElementaryStream* stream = nullptr;
    if (key != 0) {
        // The parser and ring are freed here only if the stream cannot be created; once it exists,
        // this method no longer deletes them.
        stream = new (std::nothrow) CElementaryStream(this, parser, ring, key, kind);
        if (!stream) {
            delete parser;
            delete ring;
            return nullptr;
        }
    } else {
        // A separate parser left from an earlier setup is deleted, but never this object. _parser
        // falls back to this object when no parser was made, so it stays non-null for the many
        // places that use it unchecked.
        if (_parser != this && _parser != parser)
            delete _parser;
        _parser = parser ? parser : this;
        // A program stream is parsed by the built-in system parser, which needs the source handed
        // to it; the other parsers received theirs in their constructors.
        if (parser == this)
            SetSource(_source);
        SetParser(parser);
        SetKey(0);
        Info().kind = kind;
        // Only a bare elementary stream learns its format by probing.
        const bool elementary = kind == kind::kAudio || kind == kind::kVideo;
        Info().format_code = elementary ? format::kUnknown : format::kMpeg1;
        stream = this;
    }
    // For a program stream this object stays out of the list, which then holds only the streams
    // found inside and finds nothing for key 0. Bare and transport streams do add this object, so
    // key 0 finds it.
    if (parser != this) {
        if (_streams)
            _streams->AppendStream(stream);
        else
            _streams = stream;
    }
    return stream;
}

// Brings back ring memory given up by ReleaseBuffers or Close. Calls that touch the rings go
// through here first, and repeating it leaves an input ring that already has memory alone.
void CDemultiplexer::Prepare() {
    if (_streams)
        _streams->AllocateAllBuffers();
    if (!_input_ring.HasMemory())
        _input_ring.AllocateMemory();
}

// The offset and its flag change under one lock, so that TakeStartMoved cannot see one without the
// other.
void CDemultiplexer::AddStartOffset(uint64_t bytes) {
    std::lock_guard hold(Lock());
    _start_offset += bytes;
    _start_moved = true;
}

// Reads and clears in one locked step, so a move is reported once; several moves before a call are
// reported as one.
bool CDemultiplexer::TakeStartMoved() {
    std::lock_guard hold(Lock());
    const bool moved = _start_moved;
    _start_moved = false;
    return moved;
}

// Only a program stream has packets to pick by key; for other containers there is nothing to
// select.
void CDemultiplexer::SelectForProbe(uint32_t key) {
    if (ContainerKind() == kind::kProgram)
        SelectKey(key);
}

// This is the end_position that PullRead compares with its position before it looks for another
// packet.
void CDemultiplexer::SetScanLimit(int64_t limit) {
    Command().end_position = limit;
}

// Plain-integer form of Seek. If Seek refuses early, with no source or a running parser, it writes
// no position and *new_position becomes 0.
HRESULT CDemultiplexer::SeekSource(int64_t move, DWORD origin, uint64_t* new_position) {
    LARGE_INTEGER distance{};
    distance.QuadPart = move;
    ULARGE_INTEGER reached{};
    const HRESULT hr = Seek(distance, origin, &reached);
    if (new_position)
        *new_position = reached.QuadPart;
    return hr;
}

// Opening ----------------------------------------------------------------------------------------

HRESULT CDemultiplexer::Open(IStream* source, uint32_t kind, BOOL scan, uint64_t start_offset) {
    // Tries one container kind. A forward scan from the start must find elements, a backward
    // search must find the last time, and then the parser goes back to the start. A failure leaves
    // the streams, parser and source in place, so Close has to run before another kind is tried.
    if (!_input_ring.HasMemory())
        _input_ring.AllocateMemory();
    // This reference is kept until Close or the destructor. A null source selects push mode, which
    // works only without a scan.
    if (source) {
        source->AddRef();
        _source = source;
    }
    _source_size = 0;
    _start_offset = 0;
    _start_moved = false;
    CreateStream(0, kind, format::kUnknown);

    // Without a scan no times or streams are known yet: parsing simply begins at position 0 on an
    // empty ring.
    if (!scan) {
        _input_ring.Reset();
        _parser->Restart(0);
        _needs_reprime = false;
        return S_OK;
    }
    if (!_source)
        return E_POINTER;
    STATSTG stat{};
    // STATFLAG_NONAME spares the source from allocating a name that would have to be freed here.
    // The size is where the backward search begins.
    _source->Stat(&stat, STATFLAG_NONAME);
    _source_size = stat.cbSize.QuadPart;
    _start_offset = start_offset;

    // Moves the source directly, then empties the ring and restarts the parser where the source
    // really stopped, which may be short of the request. _ring_base records that point, since Seek
    // may not reposition inside the ring below it.
    const auto restart_at = [&](uint64_t position, uint64_t* reached) {
        LARGE_INTEGER move{};
        move.QuadPart = int64_t(position);
        ULARGE_INTEGER at{};
        if (FAILED(_source->Seek(move, STREAM_SEEK_SET, &at)))
            return false;
        _input_ring.Reset();
        _parser->Restart(at.QuadPart);
        _ring_base = at.QuadPart;
        _needs_reprime = false;
        *reached = at.QuadPart;
        return true;
    };
    // Callers use the state straight away, so the scan has to be finished when Execute returns.
    // The demultiplexing path differs by setting thread_flag.
    const auto run = [&](uint32_t run_mode, uint64_t from, int64_t end) {
        ParserCommand command;
        command.mode = run_mode;
        command.start_position = from;
        command.end_position = end;
        command.selected_key = 0;
        command.output_sink = nullptr;
        _parser->Execute(command, false);
        ParserState state;
        _parser->GetState(&state);
        return state;
    };

    uint64_t reached = 0;
    if (!restart_at(_start_offset, &reached))
        return E_FAIL;
    // While this scan passes over the packets, OnPacket creates the inner streams for the keys it
    // meets.
    ParserState state = run(mode::kFirstScan, reached, kNoEnd);
    if (state.element_count == 0)
        return E_FAIL;

    // The last time stamp: one step back from the end at a time, down to the start offset. A transport
    // stream's parser counts packets and keeps no times: finding its packets again is enough.
    const bool needs_times = kind != kind::kTransport;
    // Example with size 0x280000 and start 0: the windows begin at 0x180000, then 0x80000, then 0.
    // The last step is cut short because 0x80000 is not above the start offset plus one step.
    uint64_t position = _source_size;
    bool previous_counted = false;
    int64_t limit = kNoEnd;
    for (;;) {
        position = position > _start_offset + kScanStep ? position - kScanStep : _start_offset;
        if (!restart_at(position, &reached))
            return E_FAIL;
        // If the previous window held elements but no time, its end limit is kept and the next
        // scan covers both windows. If it held nothing, the limit drops to the end of the new
        // window, so the empty part is not read again.
        if (!previous_counted)
            limit = int64_t(std::min(position + kScanStep, _source_size));
        state = run(mode::kLastScan, reached, limit);
        if (state.element_count > 0 && (state.last_time != kNoTime || !needs_times))
            break;
        previous_counted = state.element_count > 0;
        // The window that begins at the start offset is the last one; without this test the loop
        // would scan it forever.
        if (position <= _start_offset)
            break;
    }

    // Back to the start through the source itself: the ring is emptied, so it must not answer.
    _parser->Command().end_position = kNoEnd;
    restart_at(_start_offset, &reached);
    // The result is judged only after the parser is back at the start with its end limit lifted. A
    // limit left in place would make PullRead stop early.
    if (state.element_count == 0 || (state.last_time == kNoTime && needs_times))
        return E_FAIL;
    return S_OK;
}

// Transport is tried first and accepted without a time check, with a stream count of 0, because
// its contents are chosen through the program calls. Program, bare video and bare audio follow,
// and the first kind with usable times wins.
HRESULT CDemultiplexer::OpenStream(IStream* source, DWORD* stream_count, LONGLONG start_offset) {
    std::lock_guard hold(_lock);
    _ring_base = 0;
    // A negative offset is treated as the beginning of the source.
    const uint64_t start = start_offset > 0 ? uint64_t(start_offset) : 0;
    HRESULT hr = Open(source, kind::kTransport, TRUE, start);
    if (SUCCEEDED(hr)) {
        if (stream_count)
            *stream_count = 0;
        _last_result = S_OK;
        return S_OK;
    }
    // Stricter than Open: both times must be known and the last must be later than the first. A
    // match with a single time stamp fails here and the next kind is tried.
    const auto times_valid = [&] {
        ParserState state;
        _parser->GetState(&state);
        return state.first_time != kNoTime && state.last_time != kNoTime && state.last_time > state.first_time;
    };
    for (uint32_t kind : {kind::kProgram, kind::kVideo, kind::kAudio}) {
        // Undoes the previous try, including its source reference, so the caller's own reference
        // must keep the source alive between tries. Close takes _lock again, which works because
        // the mutex is recursive.
        Close();
        hr = Open(source, kind, TRUE, start);
        if (SUCCEEDED(hr) && !times_valid())
            hr = E_FAIL;
        if (SUCCEEDED(hr))
            break;
    }
    DWORD count = 0;
    while (_streams && _streams->GetStreamAt(int(count)))
        ++count;
    if (stream_count)
        *stream_count = count;
    _last_result = hr;
    return hr;
}

HRESULT CDemultiplexer::OpenStreamFromStart(IStream* source, DWORD* stream_count) {
    return OpenStream(source, stream_count, 0);
}

// Flags of 0 open the file for reading. Any other value must contain bit 2 and opens it for
// reading and writing: 2, 3 and 6 are accepted, 1 and 4 are refused.
HRESULT CDemultiplexer::OpenFile(const char* file_name, DWORD flags, DWORD* stream_count) {
    if (flags != 0 && !(flags & 2))
        return E_INVALIDARG;
    std::lock_guard hold(_lock);
    HRESULT hr = E_FAIL;
    auto* file = new (std::nothrow) CStreamWpFromFileUnbuffered(
        file_name, flags ? CStreamWpFromFileUnbuffered::kGenericRead | CStreamWpFromFileUnbuffered::kGenericWrite
                         : CStreamWpFromFileUnbuffered::kGenericRead,
        &hr);
    if (!file)
        return E_INVALIDARG;
    // The constructor reports through hr, and whatever the cause, the caller sees E_INVALIDARG.
    if (FAILED(hr)) {
        file->Release();
        return E_INVALIDARG;
    }
    // Open took its own reference, so the one from creation is dropped right after. The outcome is
    // read from _last_result.
    OpenStreamFromStart(file, stream_count);
    file->Release();
    return _last_result;
}

HRESULT CDemultiplexer::Close() {
    std::lock_guard hold(_lock);
    // The parser is stopped first because its packet callbacks use the streams released below.
    if (_parser && _parser->IsRunning())
        StopDemultiplexing(TRUE);
    Prepare();
    for (CElementaryStream* stream = _streams; stream;) {
        CElementaryStream* next = stream->Next();
        if (stream != static_cast<CElementaryStream*>(this))
            stream->Release();
        stream = next;
    }
    _streams = nullptr;
    // This object may have been a node of the list, and its link would otherwise point at a
    // released stream.
    SetNext(nullptr);
    if (_source) {
        _source->Release();
        _source = nullptr;
    }
    // The system parser base keeps its own source pointer, which must not outlast the reference
    // released above.
    SetSource(nullptr);
    // Going back to the built-in parser keeps _parser valid while nothing is open; Restart then
    // resets that parser, not the deleted one.
    if (_parser != this) {
        delete _parser;
        _parser = this;
        SetParser(this);
    }
    Restart(0);
    _input_ring.ReleaseMemory();
    _needs_reprime = true;
    _output_sink = nullptr;
    return S_OK;
}

// Stream information -----------------------------------------------------------------------------

HRESULT CDemultiplexer::BuildMediaType(const StreamInfo& info, AM_MEDIA_TYPE* type) {
    *type = AM_MEDIA_TYPE{};
    // The type is cleared first, so unsupported audio formats return S_OK with only the major type
    // set and no format block. Kinds other than audio and video are described as a plain byte
    // stream.
    if (info.kind == kind::kAudio) {
        type->majortype = MEDIATYPE_Audio;
        const GUID* subtype = nullptr;
        bool mpeg = false;
        switch (info.format_code) {
        case format::kMpeg1: subtype = &MEDIASUBTYPE_MpegAudioPayload; mpeg = true; break;
        case format::kMpeg2: subtype = &MEDIASUBTYPE_MPEG2_AUDIO; mpeg = true; break;
        case format::kAc3: subtype = &MEDIASUBTYPE_DOLBY_AC3; break;
        case format::kLpcm: subtype = &MEDIASUBTYPE_DVD_LPCM_AUDIO; break;
        default: return S_OK;
        }
        type->subtype = *subtype;
        type->formattype = FORMAT_WaveFormatEx;
        // MPEG audio carries the longer structure with its header fields; AC-3 and LPCM need only
        // the basic wave format.
        if (mpeg) {
            if (!AllocFormat(type, sizeof(MPEG1WAVEFORMAT)))
                return E_OUTOFMEMORY;
            std::memcpy(type->pbFormat, &info.mpeg_audio, sizeof(MPEG1WAVEFORMAT));
        } else {
            if (!AllocFormat(type, sizeof(WAVEFORMATEX)))
                return E_OUTOFMEMORY;
            std::memcpy(type->pbFormat, &info.wave_format, sizeof(WAVEFORMATEX));
        }
        return S_OK;
    }
    if (info.kind == kind::kVideo) {
        type->majortype = MEDIATYPE_Video;
        // The stored length is capped at the size of the array it describes, so that the copies
        // below cannot read past it.
        const uint32_t header_length = std::min<uint32_t>(info.header_length, sizeof(info.header));
        if (info.format_code == format::kMpeg1) {
            type->subtype = MEDIASUBTYPE_MPEG1Payload;
            type->formattype = FORMAT_MPEGVideo;
            // The sequence header replaces the array declared at the end of the structure, so the
            // block is the offset of that array plus the header length: a 12-byte header takes
            // offset + 12 bytes.
            auto* format = reinterpret_cast<MPEG1VIDEOINFO*>(
                AllocFormat(type, ULONG(offsetof(MPEG1VIDEOINFO, bSequenceHeader) + header_length)));
            if (!format)
                return E_OUTOFMEMORY;
            FillVideoHeader(info, &format->hdr.rcSource, &format->hdr.rcTarget, &format->hdr.dwBitRate,
                            &format->hdr.AvgTimePerFrame, &format->hdr.bmiHeader);
            format->dwStartTimeCode = info.start_time_code;
            format->cbSequenceHeader = header_length;
            std::memcpy(format->bSequenceHeader, info.header, header_length);
        } else if (info.format_code == format::kMpeg2) {
            type->subtype = MEDIASUBTYPE_MPEG2_VIDEO;
            type->formattype = FORMAT_MPEG2Video;
            auto* format = reinterpret_cast<MPEG2VIDEOINFO*>(
                AllocFormat(type, ULONG(offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + header_length)));
            if (!format)
                return E_OUTOFMEMORY;
            FillVideoHeader(info, &format->hdr.rcSource, &format->hdr.rcTarget, &format->hdr.dwBitRate,
                            &format->hdr.AvgTimePerFrame, &format->hdr.bmiHeader);
            format->hdr.dwPictAspectRatioX = info.aspect_x;
            format->hdr.dwPictAspectRatioY = info.aspect_y;
            // Progressive video leaves the flags at the zero that AllocFormat wrote; field order
            // is given only for interlaced video.
            if (!info.progressive_sequence)
                format->hdr.dwInterlaceFlags =
                    AMINTERLACE_IsInterlaced | (info.top_field_first ? AMINTERLACE_Field1First : 0);
            format->dwStartTimeCode = info.start_time_code;
            format->cbSequenceHeader = header_length;
            format->dwProfile = MapProfile(info.profile);
            format->dwLevel = MapLevel(info.level);
            format->dwFlags = 0;
            std::memcpy(format->dwSequenceHeader, info.header, header_length);
        } else {
            // The video format is still unknown, so only the types are named; pbFormat stays null
            // and readers must allow for that.
            type->subtype = kMpegVideoInfo2Subtype;
            type->formattype = FORMAT_VideoInfo2;
        }
        return S_OK;
    }
    type->majortype = MEDIATYPE_Stream;
    return S_OK;
}

// The index is a position in the stream list, not a key. The call also changes _selected_key, so
// that a format probe pulling bytes through PullRead gets this stream's packets.
HRESULT CDemultiplexer::GetStreamDetails(DWORD index, DWORD* key, AM_MEDIA_TYPE* type, LONGLONG* first_time,
                                         LONGLONG* last_time) {
    std::lock_guard hold(_lock);
    CElementaryStream* stream = _streams ? _streams->GetStreamAt(int(index)) : nullptr;
    if (!stream)
        return E_FAIL;
    // Cleared before anything that can fail, so the caller can free the type whatever the result.
    if (type)
        *type = AM_MEDIA_TYPE{};
    _selected_key = stream->GetKey();
    StreamInfo info{};
    info.size = kStreamInfoSize;
    HRESULT hr = stream->GetStreamInfo(&info);
    if (FAILED(hr))
        return hr;
    if (key)
        *key = stream->GetKey();
    if (type) {
        hr = BuildMediaType(info, type);
        if (FAILED(hr))
            return hr;
    }
    if (first_time)
        *first_time = info.first_time;
    if (last_time)
        *last_time = info.last_time;
    return S_OK;
}

// In push mode the format is declared by the feeder instead of probed. Unknown keys, streams that
// are not audio and a zero sample rate, which is a divisor below, are ignored without an error.
void CDemultiplexer::SetPushedAudioFormat(uint32_t key, uint32_t layer, uint32_t mode, uint32_t sample_rate,
                                          uint32_t bit_rate, uint32_t format_code) {
    CElementaryStream* stream = FindStream(key);
    if (!stream || stream->Kind() != kind::kAudio || sample_rate == 0)
        return;
    StreamInfo info{};
    info.size = kStreamInfoSize;
    info.kind = kind::kAudio;
    MPEG1WAVEFORMAT& mpeg = info.mpeg_audio;
    mpeg.wfx.wFormatTag = 0x50;
    mpeg.wfx.nChannels = mode == 8 ? 1 : 2;
    mpeg.wfx.nSamplesPerSec = sample_rate;
    mpeg.wfx.nAvgBytesPerSec = 0;
    // Bytes per frame. Layer 1 frames are whole 4-byte slots, so the division rounds down before
    // the multiplication by 4: 384000 bit/s at 44100 Hz gives 104 * 4 = 416. Other layers at
    // 192000 bit/s and 48000 Hz give 576.
    mpeg.wfx.nBlockAlign = WORD(layer == 1 ? bit_rate * 12 / sample_rate * 4 : bit_rate * 144 / sample_rate);
    mpeg.wfx.wBitsPerSample = 0;
    // The 22 bytes by which MPEG1WAVEFORMAT is longer than WAVEFORMATEX.
    mpeg.wfx.cbSize = 22;
    mpeg.fwHeadLayer = WORD(layer);
    mpeg.dwHeadBitrate = bit_rate;
    mpeg.fwHeadMode = WORD(mode);
    mpeg.fwHeadFlags = 0x10;
    info.format_code = format_code;
    // The decoded sound.
    info.wave_format = mpeg.wfx;
    info.wave_format.wFormatTag = 0;
    info.wave_format.cbSize = 0;
    info.wave_format.wBitsPerSample = 16;
    // 16-bit samples take 2 bytes per channel: stereo at 48000 Hz gives blocks of 4 bytes and
    // 192000 bytes per second.
    info.wave_format.nBlockAlign = WORD(2 * mpeg.wfx.nChannels);
    info.wave_format.nAvgBytesPerSec = info.wave_format.nBlockAlign * sample_rate;
    stream->SetStreamInfo(info);
}

void CDemultiplexer::SetPushedVideoFormat(uint32_t key, uint32_t width, uint32_t height, uint32_t aspect_x,
                                          uint32_t aspect_y, uint32_t rate_numerator, uint32_t rate_denominator,
                                          uint32_t bit_rate, uint32_t profile, uint32_t level) {
    // Key 0 has to be handled apart from the list, because a program stream keeps this object out
    // of it.
    CElementaryStream* stream = key == 0 ? static_cast<CElementaryStream*>(this) : FindStream(key);
    if (!stream || stream->Kind() != kind::kVideo)
        return;
    StreamInfo info{};
    info.size = kStreamInfoSize;
    info.kind = kind::kVideo;
    info.width = width;
    info.height = height;
    info.bit_rate = bit_rate;
    info.rate_numerator = rate_numerator;
    info.rate_denominator = rate_denominator;
    // A profile and a level together mark MPEG-2; if either is zero the stream is described as
    // MPEG-1.
    info.format_code = profile && level ? format::kMpeg2 : format::kMpeg1;
    info.profile = profile;
    info.level = level;
    info.aspect_x = aspect_x;
    info.aspect_y = aspect_y;
    info.first_time = kNoTime;
    info.last_time = kNoTime;
    const PushedVideoFormat pushed{width, height, aspect_x, aspect_y, rate_numerator, rate_denominator,
                                   bit_rate, profile, level};
    // No sequence header has been read from the data, so one is built from the declared values.
    // BuildMediaType later copies it and sizes the format block by its length.
    info.header_length = WritePushedSequenceHeader(pushed, info.header, sizeof(info.header));
    stream->SetStreamInfo(info);
}

// Frames ------------------------------------------------------------------------------------------

HRESULT CDemultiplexer::SeekStream(int64_t time, uint32_t key, FrameState* state) {
    // What is left of a half-read packet belongs to the old position, and PullRead may write its
    // end marker again after the move.
    _packet_remainder = 0;
    _end_code_written = false;
    _selected_key = key;
    CElementaryStream* stream = key == 0 ? static_cast<CElementaryStream*>(this) : FindStream(key);
    if (!stream)
        return E_INVALIDARG;
    // Each container kind is searched in its own way; a transport stream cannot be sought by time
    // and gives E_FAIL.
    switch (ContainerKind()) {
    case kind::kAudio: return SeekAudioElementary(*this, *stream, time, state);
    case kind::kVideo: return SeekVideoElementary(*this, *stream, time, state);
    case kind::kProgram: return SeekProgramStream(*this, *stream, time, state);
    default: return E_FAIL;
    }
}

HRESULT CDemultiplexer::SeekFrame(DWORD key, LONGLONG time, DWORD* frame_flags, DWORD* size, LONG* time_offset,
                                  LONGLONG* start, LONGLONG* end, LONGLONG* gop_start) {
    std::lock_guard hold(_lock);
    if (!_source)
        return E_FAIL;
    Prepare();
    CElementaryStream* stream = FindStream(key);
    if (!stream)
        return E_INVALIDARG;
    // The core lock is taken before the stream lock, and GetNextFrame keeps the same order;
    // reversing it in one place could deadlock two callers.
    std::lock_guard stream_hold(stream->Lock());
    // The target must be set before the frame queries below, which are meant to answer for the
    // requested time.
    stream->SetSeekTarget(time);
    uint32_t flags = 0, offset = 0;
    HRESULT hr = stream->GetFrameFlags(&flags, &offset, nullptr);
    if (FAILED(hr))
        return hr;
    int64_t frame_start = kNoTime;
    uint64_t anchor = 0, duration = 0;
    uint32_t frame_size = 0;
    hr = stream->GetFrameTimes(&frame_start, &anchor, &frame_size, &duration, nullptr);
    if (FAILED(hr))
        return hr;
    PositionRecord gop;
    stream->GetGopStartRecord(&gop);
    if (frame_flags)
        *frame_flags = flags;
    // The offset travels as unsigned but is signed in meaning: 0xFFFFFFFE becomes -2.
    if (time_offset)
        *time_offset = LONG(int32_t(offset));
    if (size)
        *size = frame_size;
    if (start)
        *start = frame_start;
    if (end)
        *end = frame_start + int64_t(duration);
    if (gop_start)
        *gop_start = gop.time;
    // Leaves the source at the frame's anchor, so that the following reads begin there.
    SeekSource(int64_t(anchor), STREAM_SEEK_SET, nullptr);
    return S_OK;
}

HRESULT CDemultiplexer::GetNextFrame(DWORD key, DWORD* frame_flags, const BYTE** data, DWORD* length,
                                     LONG* time_offset, LONGLONG* start, LONGLONG* end) {
    // The core lock is taken only while no parser runs. A reader holding it while waiting for data
    // would block the parser in OnPacket, which needs the same lock at the end of a program.
    std::unique_lock<std::recursive_mutex> hold(_lock, std::defer_lock);
    if (!_parser->IsRunning()) {
        hold.lock();
        _selected_key = key;
    }
    CElementaryStream* stream = FindStream(key);
    if (!stream)
        return E_FAIL;
    const uint8_t* frame = nullptr;
    uint32_t frame_length = 0;
    uint32_t flags = 0, offset = 0;
    // After ReleaseBuffers the rings are empty, so the stream is rewound and one frame is read to
    // refill them. That frame is dropped: the ReadFrame below replaces both the pointer and the
    // length.
    if (_needs_reprime && !_parser->IsRunning()) {
        Prepare();
        stream->RewindForRead();
        stream->GetFrameFlags(&flags, &offset, nullptr);
        stream->ReadFrame(&frame, &frame_length, false);
        _needs_reprime = false;
    }
    std::lock_guard stream_hold(stream->Lock());
    HRESULT hr = stream->ReadFrame(&frame, &frame_length, false);
    if (FAILED(hr))
        return hr;
    stream->GetFrameFlags(&flags, &offset, nullptr);
    int64_t frame_start = kNoTime;
    uint64_t duration = 0;
    stream->GetFrameTimes(&frame_start, nullptr, nullptr, &duration, nullptr);
    if (frame_flags)
        *frame_flags = flags;
    // The caller gets the pointer the stream handed out; no copy is made here.
    if (data)
        *data = frame;
    if (length)
        *length = frame_length;
    if (time_offset)
        *time_offset = LONG(int32_t(offset));
    if (start)
        *start = frame_start;
    // kNoTime is a marker, so adding a duration to it would turn it into a false time.
    if (end)
        *end = frame_start == kNoTime ? kNoTime : frame_start + int64_t(duration);
    return S_OK;
}

HRESULT CDemultiplexer::ReleaseBuffers() {
    std::lock_guard hold(_lock);
    // Memory is dropped only for a file, whose bytes can be read again; other sources keep their
    // buffers and still get S_OK.
    if (!SourceIsFile())
        return S_OK;
    if (_streams)
        _streams->ReleaseAllBuffers();
    _input_ring.ReleaseMemory();
    // Makes Seek go to the source instead of the emptied ring, and makes GetNextFrame refill
    // before it reads.
    _needs_reprime = true;
    return S_OK;
}

HRESULT CDemultiplexer::GetFramePosition(DWORD key, ULONGLONG* position) {
    std::lock_guard hold(_lock);
    Prepare();
    CElementaryStream* stream = FindStream(key);
    if (!stream)
        return E_INVALIDARG;
    PositionRecord record;
    const HRESULT hr = stream->GetCurrentRecord(&record);
    if (SUCCEEDED(hr) && position)
        *position = record.anchor_position;
    return hr;
}

HRESULT CDemultiplexer::FormatChanged(DWORD key) {
    CElementaryStream* stream = FindStream(key);
    if (!stream)
        return E_INVALIDARG;
    // S_OK means changed and S_FALSE unchanged. Both pass SUCCEEDED, so callers must compare with
    // S_OK.
    return stream->TestFormatUnchanged() ? S_FALSE : S_OK;
}

HRESULT CDemultiplexer::GetOpenGop(DWORD key, BOOL* open_gop) {
    CElementaryStream* stream = FindStream(key);
    if (!stream)
        return E_INVALIDARG;
    uint32_t flag = 0;
    const HRESULT hr = stream->GetOpenGopFlag(&flag);
    // The output is written even when the query fails, and is FALSE if the flag was not touched.
    if (open_gop)
        *open_gop = flag ? TRUE : FALSE;
    return hr;
}

HRESULT CDemultiplexer::SetPrefillSize(DWORD bytes) {
    // The ring can never hold more than its capacity; a prefill equal to it is accepted.
    if (bytes > _input_ring.Capacity())
        return E_INVALIDARG;
    _prefill = bytes;
    return S_OK;
}

// Reading -------------------------------------------------------------------------------------------

uint32_t CDemultiplexer::ReadChunkSize() {
    // The large chunk is used only when this object fetches from the source with nothing running.
    // Both parsers are tested because _parser and the built-in one can be different objects.
    const bool reads_itself = _source && Streaming() == 0;
    return reads_itself && !CMPEGSystemParser::IsRunning() && !_parser->IsRunning() ? kSyncReadChunk
                                                                                      : kStreamingChunk;
}

HRESULT CDemultiplexer::Read(void* buffer, ULONG count, ULONG* read) {
    if (read)
        *read = 0;
    // StartDemultiplexing sets thread_flag, and reads then continue from the parser's current
    // byte, which is what OnPacket's copies rely on. Otherwise the call serves a probe or a frame
    // read and searches for packets itself.
    if (_parser->Command().thread_flag)
        return RawRead(buffer, count, read);
    return PullRead(buffer, count, read);
}

HRESULT CDemultiplexer::RawRead(void* buffer, ULONG count, ULONG* read) {
    const uint64_t before = _parser->Position();
    // The byte count is the distance the parser moved, so a short read shows up as a smaller
    // count.
    const uint64_t after = _parser->ReadBytes(count, buffer);
    if (read)
        *read = ULONG(after - before);
    return _parser->Position() == 0 ? S_FALSE : S_OK;
}

// Presents the payload of _selected_key as one continuous stream, skipping every other packet. A
// packet larger than the buffer is continued by the next call through _packet_remainder, and its
// time stamp is recorded at the buffer offset where its payload begins.
HRESULT CDemultiplexer::PullRead(void* buffer, ULONG count, ULONG* read) {
    CElementaryStream* stream = FindStream(_selected_key);
    if (!stream)
        return STG_E_INVALIDPOINTER;
    auto* out = static_cast<uint8_t*>(buffer);
    ULONG done = 0;
    uint32_t copy = 0, skip = 0;
    // The first LPCM packet keeps its 3-byte header, which tells the frame parser the sample
    // format. Once the stream holds bytes, later headers would land among the samples and are
    // dropped.
    if (IsLpcmKey(_selected_key)) {
        if (stream->GetAppendedBytes() == 0)
            copy = kLpcmHeader;
        else
            skip = kLpcmHeader;
    }
    HRESULT hr = S_OK;
    int64_t pts = kNoTime, dts = kNoTime;
    uint64_t anchor = 0;
    SelectKey(_selected_key);
    while (SUCCEEDED(hr) && count > 0) {
        if (_packet_remainder == 0) {
            bool found = false;
            while (int64_t(Position()) < Command().end_position) {
                CParseElement* element = nullptr;
                if (NextElement(&element) < 0 || !element)
                    break;
                // Steps over the element's own header bytes, so the position is at the payload if
                // it is a packet; elements other than packets need nothing more.
                SeekRelative(element->record.size);
                if (element != &_packet)
                    continue;
                const auto payload = uint32_t(std::max(_packet.payload_remaining, 0));
                if (_packet.key != _selected_key) {
                    SeekRelative(payload);
                    continue;
                }
                pts = PesToTime(_packet.pts);
                dts = PesToTime(_packet.dts);
                anchor = _packet.record.anchor_offset;
                _private = (_packet.key & 0xFF) == kPrivateStream1 ? uint32_t(_packet.first_access_unit) : 0;
                _packet_remainder = payload;
                // A packet may be shorter than the header to be dropped, so the drop is limited to
                // what it holds.
                const uint32_t dropped = std::min(skip, _packet_remainder);
                SeekRelative(dropped);
                _packet_remainder -= dropped;
                found = true;
                break;
            }
            if (!found) {
                hr = E_FAIL;
                break;
            }
            // Two bytes of access unit offset go in front of the header, reduced by its 3 bytes:
            // 0x0104 is written as 01 01. With the header that makes 5 bytes, hence the room
            // needed. Further packets in this call then drop their headers.
            if (copy == kLpcmHeader && _private != 0 && count >= 5 && _packet_remainder >= kLpcmHeader) {
                _private -= 3;
                out[done] = uint8_t(_private >> 8);
                out[done + 1] = uint8_t(_private);
                ReadBytes(kLpcmHeader, out + done + 2);
                done += 5;
                count -= 5;
                _packet_remainder -= kLpcmHeader;
                skip = kLpcmHeader;
                copy = 0;
            }
            // The packet's time belongs to its first payload byte, which follows a prefix written here
            // and none of the header bytes dropped.
            stream->AddTimeStamp(done, pts, dts, anchor);
        }
        // With an empty remainder n is 0, nothing is read and the loop moves on to the next
        // packet. Getting fewer bytes than n means the input has ended.
        const uint32_t n = std::min<uint32_t>(count, _packet_remainder);
        const uint64_t before = Position();
        ReadBytes(n, out + done);
        const auto got = uint32_t(Position() - before);
        done += got;
        count -= got;
        _packet_remainder -= got;
        if (got < n)
            hr = E_FAIL;
    }
    // The data has run out, so a marker closes the last frame: a sync-like byte pair for audio,
    // the MPEG sequence end code for video. It is attempted once until a seek clears the flag.
    // *read counts these bytes although the result is a failure, so callers must look at both.
    if (FAILED(hr) && !_end_code_written) {
        if (stream->Kind() == kind::kAudio && count >= 2) {
            out[done++] = 0xFF;
            out[done++] = 0xF0;
        } else if (stream->Kind() == kind::kVideo && count >= 4) {
            const uint8_t end_code[4] = {0x00, 0x00, 0x01, 0xB7};
            std::memcpy(out + done, end_code, 4);
            done += 4;
        }
        _end_code_written = true;
    }
    if (read)
        *read = done;
    return hr;
}

HRESULT CDemultiplexer::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
    if (!_source)
        return E_FAIL;
    // The parser's thread owns the source position while it runs, so moving the source now would
    // mix up its data.
    if (_parser->IsRunning())
        return E_PENDING;
    Prepare();
    LARGE_INTEGER none{};
    ULARGE_INTEGER current{};
    _source->Seek(none, STREAM_SEEK_CUR, &current);
    int64_t target;
    switch (origin) {
    case STREAM_SEEK_CUR:
        target = int64_t(current.QuadPart) + move.QuadPart;
        break;
    case STREAM_SEEK_END: {
        STATSTG stat{};
        _source->Stat(&stat, STATFLAG_NONAME);
        target = std::max<int64_t>(int64_t(stat.cbSize.QuadPart) + move.QuadPart, 0);
        break;
    }
    default:
        target = move.QuadPart;
        break;
    }
    // A position before the beginning is clamped to 0 instead of failing.
    target = std::max<int64_t>(target, 0);

    HRESULT hr = S_OK;
    uint64_t reached = 0;
    // If the target is still in the ring, the parser just moves there and the source is not
    // touched. Data below _ring_base was never loaded, and after a release the ring holds nothing,
    // so both cases go to the source.
    if (_parser->CanReposition(uint64_t(target)) && uint64_t(target) >= _ring_base && !_needs_reprime) {
        _parser->RepositionInBuffer(uint64_t(target));
        reached = uint64_t(target);
    } else {
        LARGE_INTEGER to{};
        to.QuadPart = target;
        ULARGE_INTEGER at{};
        hr = _source->Seek(to, STREAM_SEEK_SET, &at);
        _input_ring.Reset();
        reached = at.QuadPart;
        _parser->Restart(reached);
        _ring_base = reached;
        _needs_reprime = false;
    }
    if (SUCCEEDED(hr)) {
        _packet_remainder = 0;
        _end_code_written = false;
        // StartDemultiplexing takes its starting point from here.
        _parser->Command().start_position = reached;
        // With a target of 5000 and a source that stops at 4096, the parser skips the remaining
        // 904 bytes.
        if (reached < uint64_t(target)) {
            // The source stopped on a sector boundary: the rest is read and dropped.
            _parser->SeekRelative(int64_t(uint64_t(target) - reached));
            reached = uint64_t(target);
        }
    } else {
        reached = current.QuadPart;
    }
    if (position)
        position->QuadPart = reached;
    return hr;
}

// Packet routing -----------------------------------------------------------------------------------

void CDemultiplexer::OnPacket(uint32_t key, uint32_t length, int64_t pts, int64_t dts, uint64_t position) {
    // The parser calls this for each packet with its position at the payload. Whatever is not
    // consumed here is skipped by the parser, so returning early is always allowed.
    if (key == kProgramEndCode) {
        {
            std::lock_guard hold(_lock);
            for (CElementaryStream* stream = _streams; stream; stream = stream->Next()) {
                // The stream parsers are told to stop without waiting, as _lock is held here; the
                // container parser is left alone because it is the one making this call.
                if (CBitstreamParser* parser = stream->GetParser(); parser && parser != _parser)
                    parser->Stop(false);
            }
        }
        // The remultiplexed program ends with it: an empty write tells the sink.
        if (ISequentialStream* sink = _parser->Command().output_sink) {
            ULONG written = 0;
            sink->Write(nullptr, 0, &written);
        }
        return;
    }
    CElementaryStream* stream = FindStream(key);
    // The first packet of a new key creates its stream, also during the opening scans. Transport
    // streams are left out, since their parser selects streams by program.
    if (!stream && !TransportParser()) {
        uint32_t sub_kind = 0;
        const uint32_t kind = VideoOrAudioKind(key, &sub_kind);
        if (kind != UINT32_MAX)
            stream = CreateStream(key, kind, sub_kind);
    }
    if (!stream || _parser->mode != mode::kDemultiplex || !stream->IsStreaming())
        return;  // the parser skips the payload
    if (IsLpcmKey(key)) {
        if (length < kLpcmHeader)
            return;
        // Same layout as in PullRead: the first packet writes the reduced offset and the header,
        // later ones step over the header. Either way the parser has passed 3 bytes, so the length
        // shrinks by 3.
        if (stream->GetAppendedBytes() != 0) {
            _parser->SeekRelative(kLpcmHeader);
        } else {
            const uint32_t word = _private - 3;
            const uint8_t prefix[2] = {uint8_t(word >> 8), uint8_t(word)};
            ULONG written = 0;
            stream->Write(prefix, 2, &written);
            ULARGE_INTEGER header{};
            header.QuadPart = kLpcmHeader;
            stream->CopyTo(static_cast<CElementaryStream*>(this), header, nullptr, nullptr);
        }
        length -= kLpcmHeader;
    }
    // The stamp is recorded before the copy, so that offset 0 is the first payload byte about to
    // be written, after any LPCM header.
    if (pts != kNoTime)
        stream->AddTimeStamp(0, pts, dts, position);
    ULARGE_INTEGER size{};
    size.QuadPart = length;
    // CopyTo reads from this object, and with thread_flag set Read goes to RawRead. The copy
    // therefore also moves the parser past the payload.
    stream->CopyTo(static_cast<CElementaryStream*>(this), size, nullptr, nullptr);
}

// Push delivery -----------------------------------------------------------------------------------

HRESULT CDemultiplexer::StartDemultiplexing() {
    _selected_key = 0;
    if (!_parser)
        return E_POINTER;
    if (_parser->IsRunning())
        return S_OK;
    // A bare audio or video stream has no packets to split, so it reports success without starting
    // anything.
    if (_parser != this && !TransportParser())
        return S_OK;
    if (!_input_ring.HasMemory())
        _input_ring.AllocateMemory();
    ParserCommand command;
    command.thread_flag = 1;
    command.mode = mode::kDemultiplex;
    // Carried over from the last Seek, because the fresh command replaces the parser's old one.
    command.start_position = _parser->Command().start_position;
    command.selected_key = 0;
    command.output_sink = _output_sink;
    command.skip_window = 0;
    command.end_position = kNoEnd;
    // Pushed data has no position of its own, so each start counts from 0 on an empty ring.
    if (!_source) {
        _input_ring.Reset();
        _parser->Restart(0);
        command.start_position = 0;
    }
    // Taken before Execute, after which the parser's thread moves the position.
    _streaming_start = _parser->Position();
    return _parser->Execute(command, false) ? S_OK : E_FAIL;
}

HRESULT CDemultiplexer::StopDemultiplexing(BOOL wait) {
    if (!_parser)
        return E_POINTER;
    // Stream parsers are signalled first and, in push mode, their streams are aborted, so that the
    // container parser is not left waiting on one of them when it is joined.
    for (CElementaryStream* stream = _streams; stream; stream = stream->Next()) {
        CBitstreamParser* parser = stream->GetParser();
        if (parser && parser != _parser)
            parser->Stop(false);
        if (!_source)
            stream->RequestAbort();
    }
    const int joined = _parser->Stop(wait != FALSE);
    // S_OK means that the thread was waited for and has ended. With wait FALSE the result is
    // E_FAIL even though the stop was requested.
    return wait && joined ? S_OK : E_FAIL;
}

HRESULT CDemultiplexer::StartStream(DWORD key) {
    CElementaryStream* stream = FindStream(key);
    if (!stream)
        return E_INVALIDARG;
    // Key 0 is accepted but starts nothing, because this object's bytes do not go through a ring
    // of their own.
    if (key != 0)
        stream->StartStreaming();
    return S_OK;
}

HRESULT CDemultiplexer::StopStream(DWORD key) {
    CElementaryStream* stream = FindStream(key);
    if (!stream)
        return E_INVALIDARG;
    stream->StopStreaming();
    return S_OK;
}

// Transport-stream programs --------------------------------------------------------------------------

HRESULT CDemultiplexer::CheckTransport(bool need_idle) {
    // Common guard for the program calls. After success TransportParser() is non-null, so they use
    // it unchecked. need_idle is for settings that must not change while the parser works.
    CMPEGTransportStreamParser* parser = TransportParser();
    if (!parser)
        return E_FAIL;
    if (need_idle && parser->mode != mode::kIdle)
        return VFW_E_WRONG_STATE;
    return S_OK;
}

HRESULT CDemultiplexer::GetProgramCount(LONG* count) {
    if (const HRESULT hr = CheckTransport(false); FAILED(hr))
        return hr;
    if (count)
        *count = TransportParser()->GetProgramCount();
    return S_OK;
}

HRESULT CDemultiplexer::GetProgram(LONG index, ProgramRecord* record) {
    if (const HRESULT hr = CheckTransport(false); FAILED(hr))
        return hr;
    if (!record)
        return E_POINTER;
    return TransportParser()->GetProgram(index, record) ? S_OK : E_INVALIDARG;
}

HRESULT CDemultiplexer::GetSelection(LONG* program_number, LONG* video_pid, LONG* audio_pid) {
    if (const HRESULT hr = CheckTransport(false); FAILED(hr))
        return hr;
    uint32_t program = 0, video = 0, audio = 0;
    TransportParser()->GetSelection(&program, &video, &audio);
    if (program_number)
        *program_number = LONG(program);
    if (video_pid)
        *video_pid = LONG(video);
    if (audio_pid)
        *audio_pid = LONG(audio);
    return S_OK;
}

HRESULT CDemultiplexer::SelectProgram(LONG program_number, LONG video_pid, LONG audio_pid) {
    if (const HRESULT hr = CheckTransport(false); FAILED(hr))
        return hr;
    CMPEGTransportStreamParser* parser = TransportParser();
    uint32_t program = 0, video = 0, audio = 0;
    parser->GetSelection(&program, &video, &audio);
    // A running parser accepts a selection only while no program is chosen; replacing a chosen one
    // requires it to be idle.
    if (parser->mode != mode::kIdle && program != 0)
        return VFW_E_WRONG_STATE;
    parser->SelectProgram(uint32_t(program_number), uint32_t(video_pid), uint32_t(audio_pid));
    return S_OK;
}

HRESULT CDemultiplexer::ResetProgramInfo() {
    if (const HRESULT hr = CheckTransport(false); FAILED(hr))
        return hr;
    TransportParser()->ResetProgramInfo();
    return S_OK;
}

HRESULT CDemultiplexer::SetOutputSink(BOOL enable, ISequentialStream* sink) {
    if (const HRESULT hr = CheckTransport(true); FAILED(hr))
        return hr;
    // No reference is taken, so the caller keeps the sink alive until it is disabled or Close
    // clears it. The pointer takes effect at the next StartDemultiplexing.
    _output_sink = enable ? sink : nullptr;
    return S_OK;
}

HRESULT CDemultiplexer::AddExtraPid(LONG pid) {
    if (const HRESULT hr = CheckTransport(true); FAILED(hr))
        return hr;
    TransportParser()->AddExtraPid(uint32_t(pid));
    return S_OK;
}

HRESULT CDemultiplexer::ClearExtraPids() {
    if (const HRESULT hr = CheckTransport(true); FAILED(hr))
        return hr;
    TransportParser()->ClearExtraPids();
    return S_OK;
}

HRESULT CDemultiplexer::WaitForProgramInfo(DWORD timeout_ms, LONG* count) {
    if (const HRESULT hr = CheckTransport(false); FAILED(hr))
        return hr;
    int seen = 0;
    const bool complete = TransportParser()->WaitForProgramInfo(timeout_ms, &seen);
    // The number of programs seen is reported in either case; S_FALSE says that the information
    // was not complete in time.
    if (count)
        *count = seen;
    return complete ? S_OK : S_FALSE;
}

HRESULT CDemultiplexer::SetProgramNotify(IDemuxProgramNotify* sink) {
    if (const HRESULT hr = CheckTransport(true); FAILED(hr))
        return hr;
    // The parser gives back the sink it held before, and the reference to it is released here.
    if (IDemuxProgramNotify* previous = TransportParser()->SetProgramNotify(sink))
        previous->Release();
    return S_OK;
}

}  // namespace fw::demux
