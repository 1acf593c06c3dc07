#include "filters/devicefilters/ts_remux.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/codec/ac3_header.h"
#include "common/codec/mpa_header.h"
#include "platform/graph/buffer_request.h"
#include "platform/graph/file_parser.h"
#include "platform/object/class_factory.h"
#include "platform/object/trace.h"

namespace fw::devicefilters {

namespace {

constexpr size_t kTsPacket = 188;
constexpr size_t kTsPayload = 184;
constexpr int64_t kClockHz = 27000000;
constexpr int64_t kTablesEvery = kClockHz / 10;  // the tables go out at least every 100 ms
constexpr uint8_t kPackCode = 0xBA;
constexpr uint8_t kEndCode = 0xB9;
constexpr uint8_t kSystemHeader = 0xBB;
constexpr uint8_t kPrivateStream1 = 0xBD;
constexpr uint8_t kStreamTypeVideo = 0x02;
constexpr uint8_t kStreamTypeAc3 = 0x81;
constexpr size_t kReadBlock = 1 << 20;

bool StartCode(const uint8_t* p) {
    return p[0] == 0 && p[1] == 0 && p[2] == 1;
}

// The system clock reference of an MPEG-2 pack header, in 27 MHz units.
int64_t PackClock(const uint8_t* h) {
    const int64_t base = int64_t((h[4] >> 3) & 7) << 30 | int64_t(h[4] & 3) << 28 | int64_t(h[5]) << 20 |
                         int64_t((h[6] >> 3) & 0x1F) << 15 | int64_t(h[6] & 3) << 13 | int64_t(h[7]) << 5 |
                         int64_t(h[8] >> 3);
    const int64_t extension = int64_t(h[8] & 3) << 7 | int64_t(h[9] >> 1);
    return base * 300 + extension;
}

// The presentation time stamp of an MPEG-2 PES packet in 90 kHz units, or -1.
int64_t PesTimeStamp(const uint8_t* pes, size_t size) {
    if (size < 14 || (pes[6] & 0xC0) != 0x80 || (pes[7] & 0x80) == 0)
        return -1;
    const uint8_t* t = pes + 9;
    return int64_t((t[0] >> 1) & 7) << 30 | int64_t(t[1]) << 22 | int64_t(t[2] >> 1) << 15 |
           int64_t(t[3]) << 7 | int64_t(t[4] >> 1);
}

// The payload of an MPEG-2 PES packet (after its header); false for another layout.
bool PesPayload(const uint8_t* pes, size_t size, size_t* offset) {
    if (size < 9 || (pes[6] & 0xC0) != 0x80)
        return false;
    *offset = 9 + size_t(pes[8]);
    return *offset <= size;
}

// Where the first video sequence header begins in a payload, or -1.
ptrdiff_t SequenceHeaderAt(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 4 <= size; ++i)
        if (StartCode(data + i) && data[i + 3] == 0xB3)
            return ptrdiff_t(i);
    return -1;
}

bool HasSequenceHeader(const uint8_t* data, size_t size) {
    return SequenceHeaderAt(data, size) >= 0;
}

// How long a picture lasts by the frame rate code of the first sequence header in a payload, in
// 27 MHz units; 0 without one.
int64_t PicturePeriod(const uint8_t* data, size_t size) {
    static constexpr int64_t kPeriods[] = {0,      1126125, 1125000, 1080000, 900900,
                                           900000, 540000,  450450,  450000};
    for (size_t i = 0; i + 8 <= size; ++i)
        if (StartCode(data + i) && data[i + 3] == 0xB3) {
            const size_t code = data[i + 7] & 0x0F;
            return code < std::size(kPeriods) ? kPeriods[code] : 0;
        }
    return 0;
}

// How long the sound frames that begin in a payload last, in 27 MHz units; 0 when none can be read.
int64_t SoundLength(uint8_t type, const uint8_t* data, size_t size) {
    int64_t samples = 0, rate = 0;
    while (size > 0) {
        uint32_t frame = 0, spf = 0, hz = 0;
        if (type == kStreamTypeAc3) {
            Ac3HeaderInfo info{};
            if (ParseAc3Header(&data, &size, &info, &frame) != S_OK)
                break;
            static constexpr uint32_t kRates[] = {48000, 44100, 32000};
            hz = info.fscod >= 0 && info.fscod < 3 ? kRates[info.fscod] : 0;
            spf = kAc3SamplesPerFrame;
        } else {
            uint32_t header = 0;
            if (ReadMpaHeader(&data, &size, &header, &frame) != S_OK)
                break;
            hz = MpaSampleRate(header);
            spf = MpaSamplesPerFrame(header);
        }
        if (hz == 0 || frame == 0 || (rate != 0 && int64_t(hz) != rate))
            break;
        rate = hz;
        samples += spf;
        if (frame >= size)
            break;
        data += frame;
        size -= frame;
    }
    return rate > 0 ? samples * kClockHz / rate : 0;
}

// Where the first frame of a sound stream begins in a payload, or -1: an MPEG audio frame header's
// sync bits, or the AC-3 sync word.
ptrdiff_t FrameStart(uint8_t type, const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 1 < size; ++i) {
        if (type == kStreamTypeAc3 ? data[i] == 0x0B && data[i + 1] == 0x77
                                   : data[i] == 0xFF && (data[i + 1] & 0xE0) == 0xE0)
            return ptrdiff_t(i);
    }
    return -1;
}

// The program tables' CRC: polynomial 0x04C11DB7, register all ones, no final inversion.
uint32_t TableCrc(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < size; ++i) {
        crc ^= uint32_t(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000) ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
    }
    return crc;
}

// One section in one packet of its PID, the rest filled with 0xFF.
void WriteSection(uint16_t pid, uint8_t* continuity, std::vector<uint8_t> section,
                  std::vector<uint8_t>* out) {
    const uint32_t crc = TableCrc(section.data(), section.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        section.push_back(uint8_t(crc >> shift));
    const size_t at = out->size();
    out->resize(at + kTsPacket, 0xFF);
    uint8_t* p = out->data() + at;
    p[0] = 0x47;
    p[1] = uint8_t(0x40 | pid >> 8);
    p[2] = uint8_t(pid);
    p[3] = uint8_t(0x10 | (*continuity & 15));
    *continuity = uint8_t((*continuity + 1) & 15);
    p[4] = 0;  // pointer field
    std::memcpy(p + 5, section.data(), std::min(section.size(), kTsPacket - 5));
}

// Reads a file through its reader in large blocks, mostly forward.
class ReaderWindow {
public:
    ReaderWindow(IAsyncReader* reader, uint64_t length) : _reader(reader), _length(length) {}
    // The bytes [at, at + size), or null past the end of the file or on a read error.
    const uint8_t* Get(uint64_t at, size_t size) {
        if (at + size > _length)
            return nullptr;
        if (at >= _base && at + size <= _base + _data.size())
            return _data.data() + (at - _base);
        const size_t want = size_t(std::min<uint64_t>(std::max(size, kReadBlock), _length - at));
        _data.resize(want);
        if (_reader->SyncRead(LONGLONG(at), LONG(want), _data.data()) != S_OK) {
            _data.clear();
            return nullptr;
        }
        _base = at;
        return _data.data();
    }

private:
    IAsyncReader* _reader;
    uint64_t _length;
    uint64_t _base = 0;
    std::vector<uint8_t> _data;
};

}  // namespace

uint8_t MpegAudioStreamType(const uint8_t* payload, size_t size) {
    // The ID bit of the first frame header: 1 for MPEG-1, 0 for the lower rates of MPEG-2.
    for (size_t i = 0; i + 1 < size; ++i)
        if (payload[i] == 0xFF && (payload[i + 1] & 0xE0) == 0xE0)
            return (payload[i + 1] & 0x08) ? 0x03 : 0x04;
    return 0x03;
}

void ProgramStreamRemux::Restart() {
    _last_tables = -1;
    _pat_continuity = _pmt_continuity = 0;
    for (Stream& stream : _streams) {
        stream.continuity = 0;
        stream.started = false;
    }
}

void ProgramStreamRemux::AddStream(uint8_t stream_id, uint8_t sub_id, uint8_t type) {
    if (Find(stream_id, sub_id))
        return;
    int videos = 0, others = 0;
    for (const Stream& stream : _streams)
        (stream.type == kStreamTypeVideo ? videos : others)++;
    Stream stream;
    stream.stream_id = stream_id;
    stream.sub_id = sub_id;
    stream.type = type;
    stream.pid = uint16_t(type == kStreamTypeVideo ? kRemuxVideoPid + videos : kRemuxAudioPid + others);
    _streams.push_back(stream);
}

ProgramStreamRemux::Stream* ProgramStreamRemux::Find(uint8_t stream_id, uint8_t sub_id) {
    for (Stream& stream : _streams)
        if (stream.stream_id == stream_id && stream.sub_id == sub_id)
            return &stream;
    return nullptr;
}

void ProgramStreamRemux::WriteTables(std::vector<uint8_t>* out) {
    std::vector<uint8_t> pat = {0x00,
                                0xB0,
                                13,
                                0x00,
                                0x01,
                                0xC1,
                                0x00,
                                0x00,
                                0x00,
                                0x01,
                                uint8_t(0xE0 | kRemuxPmtPid >> 8),
                                uint8_t(kRemuxPmtPid & 0xFF)};
    WriteSection(0, &_pat_continuity, std::move(pat), out);

    uint16_t pcr_pid = _streams.empty() ? 0x1FFF : _streams.front().pid;
    for (const Stream& stream : _streams)
        if (stream.type == kStreamTypeVideo) {
            pcr_pid = stream.pid;
            break;
        }
    std::vector<uint8_t> entries;
    for (const Stream& stream : _streams) {
        const bool ac3 = stream.type == kStreamTypeAc3;
        entries.insert(entries.end(), {stream.type, uint8_t(0xE0 | stream.pid >> 8),
                                       uint8_t(stream.pid & 0xFF), 0xF0, uint8_t(ac3 ? 6 : 0)});
        if (ac3)  // registration descriptor "AC-3"
            entries.insert(entries.end(), {0x05, 4, 'A', 'C', '-', '3'});
    }
    const size_t length = 9 + entries.size() + 4;
    std::vector<uint8_t> pmt = {
        0x02, uint8_t(0xB0 | length >> 8),  uint8_t(length & 0xFF),  0x00, 0x01, 0xC1, 0x00,
        0x00, uint8_t(0xE0 | pcr_pid >> 8), uint8_t(pcr_pid & 0xFF), 0xF0, 0x00};
    pmt.insert(pmt.end(), entries.begin(), entries.end());
    WriteSection(kRemuxPmtPid, &_pmt_continuity, std::move(pmt), out);
}

void ProgramStreamRemux::WritePes(Stream& stream, const uint8_t* pes, size_t size, size_t skip, int64_t pcr,
                                  std::vector<uint8_t>* out) {
    // Private stream 1 loses its sub-stream header: the packet is rebuilt without those bytes.
    std::vector<uint8_t> rebuilt;
    if (skip > 0) {
        size_t header = 0;
        if (!PesPayload(pes, size, &header) || header + skip > size)
            return;
        rebuilt.assign(pes, pes + header);
        rebuilt.insert(rebuilt.end(), pes + header + skip, pes + size);
        const size_t length = rebuilt.size() - 6;
        rebuilt[4] = uint8_t(length >> 8);
        rebuilt[5] = uint8_t(length & 0xFF);
        pes = rebuilt.data();
        size = rebuilt.size();
    }
    size_t done = 0;
    bool first = true;
    while (done < size) {
        const bool with_pcr = first && pcr >= 0;
        const size_t fixed = with_pcr ? 8 : 0;  // length, flags and the six bytes of the clock
        const size_t take = std::min(kTsPayload - fixed, size - done);
        const size_t adaptation = kTsPayload - take;  // with its length byte
        const size_t at = out->size();
        out->resize(at + kTsPacket, 0xFF);
        uint8_t* p = out->data() + at;
        p[0] = 0x47;
        p[1] = uint8_t((first ? 0x40 : 0) | stream.pid >> 8);
        p[2] = uint8_t(stream.pid & 0xFF);
        p[3] = uint8_t((adaptation > 0 ? 0x30 : 0x10) | (stream.continuity & 15));
        stream.continuity = uint8_t((stream.continuity + 1) & 15);
        size_t pos = 4;
        if (adaptation > 0) {
            p[pos++] = uint8_t(adaptation - 1);
            if (adaptation > 1) {
                p[pos++] = with_pcr ? 0x10 : 0x00;
                if (with_pcr) {
                    const int64_t base = pcr / 300, extension = pcr % 300;
                    p[pos++] = uint8_t(base >> 25);
                    p[pos++] = uint8_t(base >> 17);
                    p[pos++] = uint8_t(base >> 9);
                    p[pos++] = uint8_t(base >> 1);
                    p[pos++] = uint8_t((base & 1) << 7 | 0x7E | extension >> 8);
                    p[pos++] = uint8_t(extension & 0xFF);
                }
            }
            pos = 4 + adaptation;  // the rest of the field stays stuffing
        }
        std::memcpy(p + pos, pes + done, take);
        done += take;
        first = false;
    }
}

bool ProgramStreamRemux::RemuxPack(const uint8_t* pack, size_t size, int64_t clock,
                                   std::vector<uint8_t>* out) {
    if (size < 14 || !StartCode(pack) || pack[3] != kPackCode || (pack[4] & 0xC0) != 0x40)
        return false;
    size_t pos = 14 + (pack[13] & 7);
    uint16_t pcr_pid = 0;
    for (const Stream& stream : _streams)
        if (stream.type == kStreamTypeVideo) {
            pcr_pid = stream.pid;
            break;
        }
    if (pcr_pid == 0 && !_streams.empty())
        pcr_pid = _streams.front().pid;
    while (pos + 6 <= size) {
        const uint8_t* p = pack + pos;
        if (!StartCode(p)) {
            ++pos;
            continue;
        }
        if (p[3] == kEndCode) {
            pos += 4;
            continue;
        }
        if (p[3] < kSystemHeader) {
            ++pos;
            continue;
        }
        const size_t length = 6 + (size_t(p[4]) << 8 | p[5]);
        if (pos + length > size)
            break;  // cut short: what is left is no whole packet
        pos += length;
        uint8_t sub = 0;
        size_t skip = 0;
        if (p[3] == kPrivateStream1) {
            size_t header = 0;
            if (!PesPayload(p, length, &header) || header >= length)
                continue;
            sub = p[header];
            skip = 4;
        }
        Stream* stream = Find(p[3], sub);
        if (!stream)
            continue;  // padding, navigation and the streams a transport stream does not carry
        if (stream->type == kStreamTypeVideo && !stream->started) {
            // The pictures decode from a sequence header on: what comes before it in the packet is the
            // end of a picture that was not sent. The packet's time stamp is that of the first picture
            // that begins in it, which stays the first.
            size_t header = 0;
            if (!PesPayload(p, length, &header))
                continue;
            const ptrdiff_t lead = SequenceHeaderAt(p + header, length - header);
            if (lead < 0)
                continue;
            skip = size_t(lead);
            stream->started = true;
        } else if (stream->type != kStreamTypeVideo && !stream->started) {
            // Its time stamp belongs to the first frame that begins in the packet: the stream starts there.
            size_t header = 0;
            if (!PesPayload(p, length, &header) || header + skip > length || PesTimeStamp(p, length) < 0)
                continue;
            const ptrdiff_t lead = FrameStart(stream->type, p + header + skip, length - header - skip);
            if (lead < 0)
                continue;
            skip += size_t(lead);
            stream->started = true;
        }
        if (_last_tables < 0 || clock - _last_tables >= kTablesEvery) {
            WriteTables(out);
            _last_tables = clock;
        }
        WritePes(*stream, p, length, skip, stream->pid == pcr_pid ? clock : -1, out);
    }
    return true;
}

// ---- The filter -----------------------------------------------------------------------------------

namespace {

// Where each pack of the file lies, with its clock.
struct PackEntry {
    uint64_t offset = 0;
    uint32_t size = 0;
    int64_t clock = 0;
    bool sequence = false;  // a video sequence header starts in it
    bool carries = false;   // a packet of a stream that is sent lies in it
    int64_t sequence_stamp = -1;  // the presentation time of the packet that carries it, 27 MHz
};

class TsRemuxFilter;

class TsStream final : public CSourceStream {
public:
    explicit TsStream(TsRemuxFilter* filter, HRESULT* hr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IMediaSeeking::kIid)
            return _seeking.NonDelegatingQueryInterface(iid, object);
        return CSourceStream::NonDelegatingQueryInterface(iid, object);
    }
    HRESULT GetMediaType(CMediaType* mt) override {
        mt->InitMediaType();
        mt->SetType(&MEDIATYPE_Stream);
        mt->SetSubtype(&MEDIASUBTYPE_MPEG2_TRANSPORT);
        mt->SetFormatType(&FORMAT_None);
        mt->SetVariableSize();
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT OnThreadStartPlay() override;
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT Notify(IBaseFilter*, Quality) override { return E_NOTIMPL; }
    void SetDuration(REFERENCE_TIME duration) { _seeking.SetDuration(duration); }

private:
    friend class RestartingSeeking<TsStream>;
    using Seeking = RestartingSeeking<TsStream>;

    void Restart() { RestartStream(*this); }

    TsRemuxFilter* _remux_filter;
    CCritSec _seek_lock;
    Seeking _seeking;
    size_t _next = 0;
    REFERENCE_TIME _segment_start = 0;
    int64_t _segment_clock = 0;  // the clock of the first pack sent since the start
    bool _discontinuity = true;
    std::vector<uint8_t> _pack;
    std::vector<uint8_t> _out;
};

class TsRemuxFilter final : public FileParser {
public:
    TsRemuxFilter(IUnknown* outer, HRESULT* hr)
        : FileParser("mpeg ts remux", outer, CLSID_TsRemux, hr, "ts remux input", u"Program Stream In",
                     MEDIASUBTYPE_MPEG2_PROGRAM) {
        _output = new TsStream(this, hr);  // registers itself as the filter's output
    }

    // For the output's thread.
    const std::vector<PackEntry>& Packs() const { return _packs; }
    size_t LargestPack() const { return _largest; }
    // The last pack with something to send; padding may follow it.
    size_t LastCarryingPack() const { return _last_carrying; }
    IAsyncReader* Reader() const { return _reader; }
    ProgramStreamRemux& Remux() { return _remux; }
    // Where the movie's time 0 lies on the packs' clock, in 27 MHz units: its first picture's
    // presentation time (the first sound's without pictures).
    int64_t Origin() const { return _origin; }
    // Whether the packets carry presentation times; without them the movie's time is the packs' clock.
    bool Stamped() const { return _stamped; }
    REFERENCE_TIME Duration() const { return REFERENCE_TIME(std::max<int64_t>(0, _end - _origin) * 10 / 27); }

private:
    // Lists the packs of the program stream and the streams it carries.
    HRESULT Parse(IAsyncReader* reader) override {
        LONGLONG total = 0, available = 0;
        if (FAILED(reader->Length(&total, &available)) || available < 14)
            return VFW_E_INVALID_FILE_FORMAT;
        CAutoLock lock(&m_cStateLock);
        _packs.clear();
        _remux = ProgramStreamRemux();
        _reader = reader;
        ReaderWindow file(reader, uint64_t(available));
        const uint64_t length = uint64_t(available);
        // The earliest presentation of a picture and of a sound, and where the last presentation
        // ends, all in 27 MHz units; the length of a picture by the last sequence header.
        int64_t first_picture = -1, first_sound = -1, last_end = -1, picture_period = 0;
        const auto presented = [&](int64_t* first, int64_t stamp, int64_t length) {
            if (stamp < 0)
                return;
            stamp *= 300;
            if (*first < 0 || stamp < *first)
                *first = stamp;
            last_end = std::max(last_end, stamp + length);
        };
        uint64_t pos = 0;
        const auto close = [&](uint64_t end) {
            if (!_packs.empty() && _packs.back().size == 0)
                _packs.back().size = uint32_t(end - _packs.back().offset);
        };
        while (pos + 4 <= length) {
            const uint8_t* h = file.Get(pos, 4);
            if (!h)
                break;
            if (!StartCode(h) || (h[3] != kPackCode && h[3] != kEndCode && h[3] < kSystemHeader)) {
                ++pos;
                continue;
            }
            if (h[3] == kEndCode) {
                pos += 4;
                continue;
            }
            if (h[3] == kPackCode) {
                h = file.Get(pos, 14);
                if (!h)
                    break;
                if ((h[4] & 0xC0) != 0x40) {
                    TracePrintf("mpeg ts remux: not an MPEG-2 program stream\n");
                    return VFW_E_INVALID_FILE_FORMAT;
                }
                close(pos);
                PackEntry entry;
                entry.offset = pos;
                entry.clock = PackClock(h);
                _packs.push_back(entry);
                pos += 14 + (h[13] & 7);
                continue;
            }
            h = file.Get(pos, 6);
            if (!h)
                break;
            const size_t size = 6 + (size_t(h[4]) << 8 | h[5]);
            const uint8_t* pes = file.Get(pos, size);
            if (!pes)
                break;  // a packet cut short ends the stream
            pos += size;
            if (_packs.empty())
                continue;
            const uint8_t id = pes[3];
            size_t payload = 0;
            if (!PesPayload(pes, size, &payload))
                continue;
            if (id >= 0xE0 && id <= 0xEF) {
                _remux.AddStream(id, 0, kStreamTypeVideo);
                _packs.back().carries = true;
                const int64_t stamp = PesTimeStamp(pes, size);
                if (HasSequenceHeader(pes + payload, size - payload)) {
                    if (const int64_t period = PicturePeriod(pes + payload, size - payload))
                        picture_period = period;
                    if (!_packs.back().sequence) {
                        _packs.back().sequence = true;
                        _packs.back().sequence_stamp = stamp >= 0 ? stamp * 300 : -1;
                    }
                }
                presented(&first_picture, stamp, picture_period);
            } else if (id >= 0xC0 && id <= 0xDF) {
                const uint8_t type = MpegAudioStreamType(pes + payload, size - payload);
                _remux.AddStream(id, 0, type);
                _packs.back().carries = true;
                presented(&first_sound, PesTimeStamp(pes, size),
                          SoundLength(type, pes + payload, size - payload));
            } else if (id == kPrivateStream1 && payload < size && pes[payload] >= 0x80 &&
                       pes[payload] <= 0x87) {
                _remux.AddStream(id, pes[payload], kStreamTypeAc3);
                _packs.back().carries = true;
                const size_t frames = std::min(size, payload + 4);  // after the sub-stream header
                presented(&first_sound, PesTimeStamp(pes, size),
                          SoundLength(kStreamTypeAc3, pes + frames, size - frames));
            }
        }
        close(std::min(pos, length));
        if (_packs.empty() || _remux.Streams().empty()) {
            TracePrintf("mpeg ts remux: no MPEG-2 packs with streams in the file\n");
            _packs.clear();
            return VFW_E_INVALID_FILE_FORMAT;
        }
        _largest = 0;
        _last_carrying = 0;
        for (size_t at = 0; at < _packs.size(); ++at) {
            _largest = std::max<size_t>(_largest, _packs[at].size);
            if (_packs[at].carries)
                _last_carrying = at;
        }
        // The movie's time runs from its first picture (its first sound without pictures), which the
        // packs' clock reaches only once the decoder's buffer has filled, to the end of its last
        // presentation; without time stamps the packs' clock is all there is.
        _stamped = first_picture >= 0 || first_sound >= 0;
        _origin = first_picture >= 0 ? first_picture : first_sound >= 0 ? first_sound : _packs.front().clock;
        _end = std::max(_packs.back().clock, last_end);
        _output->SetDuration(Duration());
        return S_OK;
    }
    // The output stays; it has nothing to send until a file comes.
    void Forget() override {
        CAutoLock lock(&m_cStateLock);
        _packs.clear();
        _reader = nullptr;
    }

    TsStream* _output = nullptr;
    std::vector<PackEntry> _packs;
    size_t _largest = 0;
    IAsyncReader* _reader = nullptr;  // held by the input pin while it is connected
    ProgramStreamRemux _remux;
    size_t _last_carrying = 0;
    int64_t _origin = 0;
    int64_t _end = 0;
    bool _stamped = false;
};

TsStream::TsStream(TsRemuxFilter* filter, HRESULT* hr)
    : CSourceStream("ts remux output", hr, filter, u"Transport Stream Out"),
      _remux_filter(filter),
      _seeking("ts remux seeking", this, &_seek_lock) {}

HRESULT TsStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    // A pack's packets with their adaptation fields, and the two tables.
    const size_t largest = std::max<size_t>(_remux_filter->LargestPack(), 2048);
    const LONG need = LONG((largest / kTsPayload + 4) * kTsPacket * 2);
    return SetBuffersAtLeast(allocator, request, 8, need);
}

HRESULT TsStream::OnThreadStartPlay() {
    REFERENCE_TIME start, stop;
    {
        CAutoLock lock(&_seek_lock);
        start = _seeking.Start();
        stop = _seeking.Stop();
        _segment_start = start;
        const std::vector<PackEntry>& packs = _remux_filter->Packs();
        _next = 0;
        if (!packs.empty() && start > 0) {
            // The last sequence header whose picture is presented at or before the start, so the
            // pictures from there on decode. A header in a packet without a time stamp tells no time
            // unless none has one.
            const int64_t target = _remux_filter->Origin() + int64_t(start) * 27 / 10;
            const bool stamped = _remux_filter->Stamped();
            for (size_t at = 0; at < packs.size(); ++at) {
                const PackEntry& pack = packs[at];
                if (!pack.sequence || (stamped && pack.sequence_stamp < 0))
                    continue;
                if ((stamped ? pack.sequence_stamp : pack.clock) > target)
                    break;
                _next = at;
            }
        }
        _segment_clock = packs.empty() ? 0 : packs[_next].clock;
        _remux_filter->Remux().Restart();
        _discontinuity = true;
    }
    return DeliverNewSegment(start, stop, 1.0);
}

HRESULT TsStream::FillBuffer(IMediaSample* sample) {
    CAutoLock lock(&_seek_lock);
    const std::vector<PackEntry>& packs = _remux_filter->Packs();
    IAsyncReader* reader = _remux_filter->Reader();
    if (!reader || packs.empty())
        return S_FALSE;
    const int64_t origin = _remux_filter->Origin();
    const int64_t stop_clock = origin + int64_t(_seeking.Stop()) * 27 / 10;
    for (; _next < packs.size(); ++_next) {
        const PackEntry& pack = packs[_next];
        if (pack.clock > stop_clock)
            return S_FALSE;
        _pack.resize(pack.size);
        if (reader->SyncRead(LONGLONG(pack.offset), LONG(pack.size), _pack.data()) != S_OK)
            return S_FALSE;
        _out.clear();
        if (!_remux_filter->Remux().RemuxPack(_pack.data(), _pack.size(), pack.clock, &_out) || _out.empty())
            continue;
        if (LONG(_out.size()) > sample->GetSize())
            return VFW_E_BUFFER_OVERFLOW;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::memcpy(data, _out.data(), _out.size());
        sample->SetActualDataLength(LONG(_out.size()));
        // The samples go out at the packs' pace from the first one sent. Their media time is the
        // movie's time that the decoder presents as they arrive, never before the place sought; the
        // last one ends the movie, since all of it has then been received.
        const bool last = _next >= _remux_filter->LastCarryingPack() || packs[_next + 1].clock > stop_clock;
        const int64_t next_clock = last ? pack.clock : packs[_next + 1].clock;
        REFERENCE_TIME start = REFERENCE_TIME((pack.clock - _segment_clock) * 10 / 27);
        REFERENCE_TIME end = std::max(start + 1, REFERENCE_TIME((next_clock - _segment_clock) * 10 / 27));
        sample->SetTime(&start, &end);
        LONGLONG media_start = std::max<LONGLONG>(_segment_start, (pack.clock - origin) * 10 / 27);
        LONGLONG media_end = last ? LONGLONG(_seeking.Stop()) : (next_clock - origin) * 10 / 27;
        media_end = std::max(media_start + 1, media_end);
        sample->SetMediaTime(&media_start, &media_end);
        sample->SetSyncPoint(pack.sequence ? TRUE : FALSE);
        sample->SetDiscontinuity(_discontinuity ? TRUE : FALSE);
        _discontinuity = false;
        ++_next;
        return S_OK;
    }
    return S_FALSE;
}

}  // namespace

HRESULT CreateTsRemux(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<TsRemuxFilter>(outer, iid, object);
}

}  // namespace fw::devicefilters
