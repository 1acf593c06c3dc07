/*
 * Builds the file through one positioned write callback, appending at _end and going back to patch
 * sizes. Begin writes the headers with zero counts and opens the first RIFF, WriteChunk appends
 * data and notes it in the current segment, and Finish writes the last indexes and fills in the
 * counts. Those patches depend on the offsets that WriteHeaders keeps in _avih_at, _strh_at,
 * _indx_at and _dmlh_at. The first refused write clears _ok, after which Put and PutAt write
 * nothing until the next Begin.
 */
#include "platform/multimedia/avi_writer.h"

#include <cstring>
#include <numeric>

namespace fw {
namespace {

constexpr DWORD Id(const char (&code)[5]) {
    return MakeFourCC(code[0], code[1], code[2], code[3]);
}
constexpr DWORD kVids = Id("vids");
constexpr DWORD kAuds = Id("auds");
constexpr uint32_t kSuperEntries = 256;  // 256 RIFFs of 1 GB
// 24 bytes of index header and 16 for an entry (offset 8, size 4, duration 4), 4120 in all. Finish
// writes the same layout into this space.
constexpr uint32_t kIndxSize = 24 + kSuperEntries * 16;
constexpr uint32_t kAvihSize = 56;
constexpr uint32_t kStrhSize = 56;
constexpr DWORD kHasIndex = 0x10;
constexpr DWORD kIsInterleaved = 0x100;
constexpr DWORD kKeyFrame = 0x10;
constexpr uint32_t kHeaderSpace = 8192;  // the movie data starts here at the latest, for room to grow

struct Buffer {
    std::vector<BYTE> bytes;
    void U32(DWORD v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(BYTE(v >> (8 * i)));
    }
    void U16(WORD v) {
        bytes.push_back(BYTE(v));
        bytes.push_back(BYTE(v >> 8));
    }
    void U64(uint64_t v) {
        U32(DWORD(v));
        U32(DWORD(v >> 32));
    }
    void Raw(const void* data, size_t size) {
        const auto* p = static_cast<const BYTE*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
};

}  // namespace

bool AviWriter::Put(const void* data, uint32_t size) {
    if (!_ok)
        return false;
    _ok = _write(_end, data, size);
    // The position moves on even when the write is refused; WriteChunk puts it back so that a torn
    // chunk stays outside the file's sizes.
    _end += size;
    return _ok;
}

bool AviWriter::Put32(DWORD value) {
    BYTE bytes[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
    return Put(bytes, 4);
}

// Overwrites four bytes already in the file and leaves _end alone, so appending goes on where it
// was.
bool AviWriter::PutAt(uint64_t offset, DWORD value) {
    BYTE bytes[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
    if (_ok)
        _ok = _write(offset, bytes, 4);
    return _ok;
}

// Two decimal digits and a kind: stream 3 gives "03wb" for sound and "03dc" for anything else.
// Begin takes at most 99 streams, so two digits are enough.
DWORD AviWriter::ChunkId(int stream) const {
    const char tens = char('0' + stream / 10), ones = char('0' + stream % 10);
    const bool audio = _streams[size_t(stream)].type == kAuds;
    return MakeFourCC(tens, ones, audio ? 'w' : 'd', audio ? 'b' : 'c');
}

bool AviWriter::WriteHeaders() {
    // Written first with zero counts, and again with the final ones by Finish.
    Buffer h;
    h.U32(Id("RIFF"));
    h.U32(0);
    h.U32(Id("AVI "));
    h.U32(Id("LIST"));
    // A list's size counts what follows the size field itself, hence the 4 taken off when it is
    // filled in below.
    const size_t hdrl_size_at = h.bytes.size();
    h.U32(0);
    h.U32(Id("hdrl"));
    h.U32(Id("avih"));
    h.U32(kAvihSize);
    // The buffer goes to file offset 0, so positions in it serve as file offsets for the later
    // patches.
    _avih_at = h.bytes.size();
    h.U32(_usec_per_frame);
    h.U32(0);  // max bytes per second
    h.U32(0);  // padding granularity
    h.U32(kHasIndex | kIsInterleaved);
    h.U32(0);  // total frames
    h.U32(0);  // initial frames
    h.U32(DWORD(_streams.size()));
    h.U32(0);  // suggested buffer size
    LONG width = 0, height = 0;
    // The main header holds one picture size, taken from the first stream that is not sound and
    // has a width; without one it stays 0 by 0.
    for (const auto& s : _streams)
        if (s.type != kAuds && s.width) {
            width = s.width;
            height = s.height;
            break;
        }
    h.U32(DWORD(width));
    h.U32(DWORD(height));
    for (int i = 0; i < 4; ++i)
        h.U32(0);
    _strh_at.clear();
    _indx_at.clear();
    for (size_t i = 0; i < _streams.size(); ++i) {
        const Stream& s = _streams[i];
        h.U32(Id("LIST"));
        const size_t strl_size_at = h.bytes.size();
        h.U32(0);
        h.U32(Id("strl"));
        h.U32(Id("strh"));
        h.U32(kStrhSize);
        _strh_at.push_back(h.bytes.size());
        h.U32(s.type);
        h.U32(s.handler);
        h.U32(0);  // flags
        h.U16(0);  // priority
        h.U16(0);  // language
        h.U32(0);  // initial frames
        h.U32(s.scale);
        h.U32(s.rate);
        h.U32(0);           // start
        h.U32(0);           // length, patched
        h.U32(0);           // suggested buffer size
        h.U32(0xFFFFFFFF);  // quality
        h.U32(s.sample_size);
        h.U16(0);
        h.U16(0);
        h.U16(WORD(s.width));
        // A top-down picture has a negative height; the frame rectangle takes its magnitude, so
        // -480 is stored as 480.
        h.U16(WORD(s.height < 0 ? -s.height : s.height));
        h.U32(Id("strf"));
        // The size of the format without padding. An odd format gets a zero byte after it to keep
        // the next chunk at an even offset, and only the enclosing list counts that byte.
        h.U32(DWORD(s.format.size()));
        h.Raw(s.format.data(), s.format.size());
        if (s.format.size() & 1)
            h.bytes.push_back(0);
        // The OpenDML super index, filled in as RIFFs close.
        h.U32(Id("indx"));
        h.U32(kIndxSize);
        _indx_at.push_back(h.bytes.size());
        // The whole table is reserved now, since movie data will follow it and Finish can only
        // overwrite in place.
        h.bytes.resize(h.bytes.size() + kIndxSize, 0);
        const DWORD strl_size = DWORD(h.bytes.size() - strl_size_at - 4);
        std::memcpy(h.bytes.data() + strl_size_at, &strl_size, 4);
    }
    h.U32(Id("LIST"));
    h.U32(16);
    h.U32(Id("odml"));
    h.U32(Id("dmlh"));
    h.U32(4);
    _dmlh_at = h.bytes.size();
    h.U32(0);
    const DWORD hdrl_size = DWORD(h.bytes.size() - hdrl_size_at - 4);
    std::memcpy(h.bytes.data() + hdrl_size_at, &hdrl_size, 4);
    // Room up to a round offset, so that the movie data begins on its own page.
    const size_t pad_to = std::max<size_t>(kHeaderSpace, (h.bytes.size() + 12 + 4095) / 4096 * 4096);
    h.U32(Id("JUNK"));
    // The 4 is this size field and the 12 the LIST header that StartSegment writes next, so the
    // first chunk lands on pad_to. One stream with a 40-byte format ends its headers at 4364: the
    // filler is 3808 bytes, the LIST starts at 8180 and the first chunk at 8192.
    const DWORD junk = DWORD(pad_to - h.bytes.size() - 4 - 12);
    h.U32(junk);
    h.bytes.resize(h.bytes.size() + junk, 0);
    _end = 0;
    return Put(h.bytes.data(), uint32_t(h.bytes.size()));
}

bool AviWriter::StartSegment() {
    Segment segment;
    segment.entries.resize(_streams.size());
    // The first segment lives in the RIFF that WriteHeaders put at offset 0; later ones bring
    // their own header. The sizes written as 0 here are patched when the segment closes.
    if (!_segments.empty()) {
        segment.riff = _end;
        Put32(Id("RIFF"));
        Put32(0);
        Put32(Id("AVIX"));
    } else {
        segment.riff = 0;
    }
    segment.movi = _end;
    Put32(Id("LIST"));
    Put32(0);
    Put32(Id("movi"));
    _segments.push_back(std::move(segment));
    return _ok;
}

// The order matters: the stream indexes go in before the movie list's size is patched, as they
// belong to it, the classic index follows the list, and the RIFF size comes last to cover both.
bool AviWriter::CloseSegment() {
    Segment& segment = _segments.back();
    // A standard index per stream inside the movie list.
    for (size_t i = 0; i < _streams.size(); ++i) {
        const auto& entries = segment.entries[i];
        if (entries.empty())
            continue;
        const uint64_t at = _end;
        Buffer ix;
        const DWORD tens = DWORD('0' + i / 10), ones = DWORD('0' + i % 10);
        ix.U32(MakeFourCC('i', 'x', char(tens), char(ones)));
        ix.U32(DWORD(24 + entries.size() * 8));
        ix.U16(2);              // longs per entry
        ix.bytes.push_back(0);  // sub-type
        ix.bytes.push_back(1);  // index of chunks
        ix.U32(DWORD(entries.size()));
        ix.U32(ChunkId(int(i)));
        const uint64_t base = segment.movi;
        ix.U64(base);
        ix.U32(0);
        for (const auto& e : entries) {
            // Offsets are relative to the segment's LIST and point at the data, past the 8-byte
            // chunk header. With the list at 8180, a chunk at 8192 is entered as 20, which keeps
            // the field within 32 bits however long the file is.
            ix.U32(DWORD(e.offset + 8 - base));
            // The top bit marks a chunk that is not a key frame; the rest is the data size.
            ix.U32(e.size | (e.key ? 0 : 0x80000000u));
        }
        Put(ix.bytes.data(), uint32_t(ix.bytes.size()));
        // Counted in the stream's own units: 4000 bytes of 4-byte samples add 1000, while a chunk
        // of a stream without a fixed sample size adds 1.
        uint32_t duration = 0;
        for (const auto& e : entries)
            duration += _streams[i].sample_size ? e.size / _streams[i].sample_size : 1;
        _super[i].push_back({at, uint32_t(ix.bytes.size()), duration});
    }
    PutAt(segment.movi + 4, DWORD(_end - segment.movi - 8));
    if (_segments.size() == 1) {
        // The classic index, for readers that know nothing else, covers the first RIFF.
        Buffer idx;
        idx.U32(Id("idx1"));
        size_t count = 0;
        for (const auto& list : segment.entries)
            count += list.size();
        idx.U32(DWORD(count * 16));
        // In file order, as written.
        std::vector<std::pair<uint64_t, std::pair<int, const IndexEntry*>>> order;
        for (size_t i = 0; i < segment.entries.size(); ++i)
            for (const auto& e : segment.entries[i])
                order.push_back({e.offset, {int(i), &e}});
        // The entries are kept per stream, so they are sorted by offset to bring the streams back
        // into their interleaved order.
        std::sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first < b.first; });
        for (const auto& [offset, item] : order) {
            idx.U32(ChunkId(item.first));
            idx.U32(item.second->key ? kKeyFrame : 0);
            // Unlike the standard index, this one points at the chunk header and counts from the
            // "movi" code, 8 bytes into the list. The first chunk is therefore at 4.
            idx.U32(DWORD(offset - (segment.movi + 8)));
            idx.U32(item.second->size);
        }
        Put(idx.bytes.data(), uint32_t(idx.bytes.size()));
    }
    PutAt(segment.riff + 4, DWORD(_end - segment.riff - 8));
    return _ok;
}

bool AviWriter::Begin(WriteAt write, std::vector<Stream> streams, DWORD microseconds_per_frame) {
    _write = std::move(write);
    _streams = std::move(streams);
    _usec_per_frame = microseconds_per_frame;
    _ok = true;
    _finished = false;
    _segments.clear();
    _super.assign(_streams.size(), {});
    _units.assign(_streams.size(), 0);
    // Nothing has been written at this point, and with no segment open Finish returns false too.
    if (_streams.empty() || _streams.size() > 99)
        return false;
    return WriteHeaders() && StartSegment();
}

bool AviWriter::WriteChunk(int stream, const BYTE* data, uint32_t size, bool key) {
    // A finished file ends with its index: a chunk after it would be a frame that no count holds.
    if (!_ok || _finished || stream < 0 || stream >= int(_streams.size()))
        return false;
    // The 8 is the chunk header. The test comes before the write, so a chunk lies whole in one
    // RIFF; the indexes that CloseSegment adds come on top of the limit.
    if (_end - _segments.back().riff + size + 8 > _riff_limit && !_segments.back().entries.empty()) {
        if (!CloseSegment() || !StartSegment())
            return false;
    }
    const uint64_t at = _end;
    Put32(ChunkId(stream));
    Put32(size);
    Put(data, size);
    if (size & 1) {
        const BYTE pad = 0;
        Put(&pad, 1);
    }
    if (!_ok) {
        // What the medium refused is no chunk: the file ends with the last whole one.
        _end = at;
        return false;
    }
    // Entered only once the chunk and its padding are written, so the indexes and counts never
    // include a torn one.
    _segments.back().entries[size_t(stream)].push_back({at, size, key});
    const Stream& s = _streams[size_t(stream)];
    _units[size_t(stream)] += s.sample_size ? size / s.sample_size : 1;
    return _ok;
}

bool AviWriter::Finish() {
    if (_segments.empty())
        return false;
    _finished = true;
    // With _ok cleared, the normal path below would write nothing, so the sizes are patched by
    // another route.
    if (!_ok) {
        CloseInPlace();
        return false;
    }
    CloseSegment();
    uint64_t frames = 0;
    for (size_t i = 0; i < _streams.size(); ++i) {
        // The frame total comes from the first video stream that holds a chunk; further video
        // streams do not add to it.
        if (_streams[i].type == kVids && frames == 0)
            frames = _units[i];
        // The length field lies 32 bytes into the stream header, and a count too large for it is
        // held at the largest 32-bit value.
        PutAt(_strh_at[i] + 32, DWORD(std::min<uint64_t>(_units[i], 0xFFFFFFFFu)));
        // The super index header and its entries.
        Buffer indx;
        indx.U16(4);
        indx.bytes.push_back(0);
        indx.bytes.push_back(0);  // an index of indexes
        indx.U32(DWORD(std::min<size_t>(_super[i].size(), kSuperEntries)));
        indx.U32(ChunkId(int(i)));
        indx.U32(0);
        indx.U32(0);
        indx.U32(0);
        // The reserved table ends after kSuperEntries, so further segments get no entry; writing
        // them would run over the next header.
        for (size_t e = 0; e < _super[i].size() && e < kSuperEntries; ++e) {
            indx.U64(_super[i][e].offset);
            indx.U32(_super[i][e].size);
            indx.U32(_super[i][e].duration);
        }
        // Written straight to its reserved place, because Put would append it at _end.
        if (_ok)
            _ok = _write(_indx_at[i], indx.bytes.data(), uint32_t(indx.bytes.size()));
    }
    // The first RIFF's frames in the main header, all of them in the OpenDML header.
    size_t first_frames = 0;
    for (size_t i = 0; i < _streams.size(); ++i)
        if (_streams[i].type == kVids) {
            first_frames = _segments.front().entries[i].size();
            break;
        }
    PutAt(_avih_at + 16, DWORD(first_frames));
    PutAt(_dmlh_at, DWORD(std::min<uint64_t>(frames, 0xFFFFFFFFu)));
    return _ok;
}

// Calls _write directly and ignores its result, since PutAt does nothing once _ok is cleared. Only
// the last segment needs its sizes: CloseSegment has patched the earlier ones.
void AviWriter::CloseInPlace() {
    // Only bytes already in the file are written again, which a full medium still takes: the sizes
    // and counts up to the last whole chunk. There is no room for an index; readers scan the chunks.
    const auto put = [this](uint64_t offset, uint64_t value) {
        const DWORD v = DWORD(std::min<uint64_t>(value, 0xFFFFFFFFu));
        const BYTE bytes[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
        _write(offset, bytes, 4);
    };
    const Segment& segment = _segments.back();
    put(segment.movi + 4, _end - segment.movi - 8);
    put(segment.riff + 4, _end - segment.riff - 8);
    uint64_t frames = 0;
    for (size_t i = 0; i < _streams.size(); ++i) {
        if (_streams[i].type == kVids && frames == 0)
            frames = _units[i];
        put(_strh_at[i] + 32, _units[i]);
    }
    for (size_t i = 0; i < _streams.size(); ++i)
        if (_streams[i].type == kVids) {
            put(_avih_at + 16, _segments.front().entries[i].size());
            break;
        }
    put(_dmlh_at, frames);
}

void AviFrameRate(int64_t frame_duration, uint32_t& scale, uint32_t& rate) {
    constexpr int64_t kUnits = 10000000;
    // A missing duration counts as 40 ms, which comes out as 25 frames a second.
    if (frame_duration <= 0) frame_duration = 400000;
    for (const int64_t nominal : {24000, 30000, 60000}) {
        // The duration of the NTSC rate rounded to the nearest unit: 333667 for 30000/1001. One
        // unit either way is accepted, so 333666 to 333668 all give that rate, whichever way the
        // source rounded.
        const int64_t exact = (kUnits * 1001 + nominal / 2) / nominal;
        if (frame_duration >= exact - 1 && frame_duration <= exact + 1) {
            scale = 1001;
            rate = uint32_t(nominal);
            return;
        }
    }
    // 400000 has the common divisor 400000 and gives 25 over 1; 333333 shares no factor with a
    // second's units and stays 10000000 over 333333.
    const int64_t g = std::gcd(frame_duration, kUnits);
    scale = uint32_t(frame_duration / g);
    rate = uint32_t(kUnits / g);
}

}  // namespace fw
