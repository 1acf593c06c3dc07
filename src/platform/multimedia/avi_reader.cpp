#include "platform/multimedia/avi_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/multimedia/dv_kind.h"

namespace fw {
namespace {

constexpr DWORD Id(const char (&code)[5]) {
    return MakeFourCC(code[0], code[1], code[2], code[3]);
}
constexpr DWORD kRiff = Id("RIFF");
constexpr DWORD kList = Id("LIST");
constexpr DWORD kAvi = Id("AVI ");
constexpr DWORD kAvix = Id("AVIX");
constexpr DWORD kHdrl = Id("hdrl");
constexpr DWORD kAvih = Id("avih");
constexpr DWORD kStrl = Id("strl");
constexpr DWORD kStrh = Id("strh");
constexpr DWORD kStrf = Id("strf");
constexpr DWORD kMovi = Id("movi");
constexpr DWORD kIdx1 = Id("idx1");
constexpr DWORD kVids = Id("vids");
constexpr DWORD kKeyFrame = 0x10;
// A stream format above this is not a format block but damage.
constexpr uint32_t kMaxFormat = 1 << 20;
constexpr size_t kMaxStreams = 100;

DWORD Le32(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

void PutLe32(BYTE* p, DWORD value) {
    for (int i = 0; i < 4; ++i)
        p[i] = BYTE(value >> (8 * i));
}

}  // namespace

bool AviReader::ReadHeader(uint64_t offset, ChunkHeader* header) {
    BYTE bytes[8];
    if (offset + 8 > _size || _read(offset, bytes, 8) != 8)
        return false;
    header->id = Le32(bytes);
    header->size = Le32(bytes + 4);
    return true;
}

int AviReader::StreamOf(DWORD chunk_id) const {
    // "##xx": two decimal digits of the stream number.
    const int high = int(chunk_id & 0xFF) - '0';
    const int low = int((chunk_id >> 8) & 0xFF) - '0';
    if (high < 0 || high > 9 || low < 0 || low > 9)
        return -1;
    const int number = high * 10 + low;
    return number < int(_streams.size()) ? number : -1;
}

bool AviReader::ParseStreamList(uint64_t offset, uint64_t end) {
    if (_streams.size() >= kMaxStreams)
        return true;
    Stream stream;
    bool have_header = false;
    while (offset + 8 <= end) {
        ChunkHeader chunk;
        if (!ReadHeader(offset, &chunk))
            break;
        const uint64_t data = offset + 8;
        if (data + chunk.size > end)
            break;
        if (chunk.id == kStrh && chunk.size >= 36) {
            BYTE h[56] = {};
            if (_read(data, h, std::min<uint32_t>(chunk.size, sizeof h)) < 36)
                return false;
            stream.type = Le32(h);
            stream.handler = Le32(h + 4);
            stream.scale = Le32(h + 20);
            stream.rate = Le32(h + 24);
            stream.start = Le32(h + 28);
            stream.length = Le32(h + 32);
            stream.sample_size = chunk.size >= 48 ? Le32(h + 44) : 0;
            if (stream.scale == 0 || stream.rate == 0) {
                stream.scale = 1;
                stream.rate = 1;
            }
            have_header = true;
        } else if (chunk.id == kStrf && chunk.size <= kMaxFormat) {
            stream.format.resize(chunk.size);
            if (_read(data, stream.format.data(), chunk.size) != long(chunk.size))
                return false;
        }
        offset = data + chunk.size + (chunk.size & 1);
    }
    // A stream without a header is kept as a placeholder so that chunk numbers still match.
    _streams.push_back(have_header ? std::move(stream) : Stream{});
    return true;
}

bool AviReader::ParseHeaderList(uint64_t offset, uint64_t end) {
    while (offset + 8 <= end) {
        ChunkHeader chunk;
        if (!ReadHeader(offset, &chunk))
            return false;
        const uint64_t data = offset + 8;
        const uint64_t chunk_end = std::min<uint64_t>(end, data + chunk.size);
        if (chunk.id == kAvih && chunk.size >= 4) {
            BYTE h[4];
            if (_read(data, h, 4) == 4)
                _usec_per_frame = Le32(h);
        } else if (chunk.id == kList && chunk.size >= 4) {
            BYTE type[4];
            if (_read(data, type, 4) == 4 && Le32(type) == kStrl && !ParseStreamList(data + 4, chunk_end))
                return false;
        }
        offset = data + chunk.size + (chunk.size & 1);
    }
    return true;
}

bool AviReader::ReadIndex(uint64_t offset, uint32_t size, uint64_t movi_data) {
    const uint32_t count = size / 16;
    std::vector<BYTE> entries(size_t(count) * 16);
    const long got = _read(offset, entries.data(), uint32_t(entries.size()));
    if (got < 16)
        return false;
    const uint32_t usable = uint32_t(got) / 16;
    // Offsets count from the "movi" fourcc, or (some writers) from the file's start.
    bool absolute = false;
    for (uint32_t i = 0; i < usable; ++i) {
        const BYTE* e = entries.data() + size_t(i) * 16;
        if (StreamOf(Le32(e)) < 0)
            continue;
        const DWORD at = Le32(e + 8);
        ChunkHeader check;
        absolute = at >= movi_data && ReadHeader(at, &check) && check.id == Le32(e);
        break;
    }
    const uint64_t base = absolute ? 0 : movi_data - 4;
    std::vector<std::vector<Chunk>> found(_streams.size());
    for (uint32_t i = 0; i < usable; ++i) {
        const BYTE* e = entries.data() + size_t(i) * 16;
        const int stream = StreamOf(Le32(e));
        if (stream < 0)
            continue;
        const uint64_t data = base + Le32(e + 8) + 8;
        const uint32_t chunk_size = Le32(e + 12);
        if (data > _size)
            continue;  // past the end of a truncated file
        // An entry must name the chunk that lies where it points: an index that disagrees with the
        // chunks is not trusted, and the movie list is read through instead.
        ChunkHeader check;
        if (!ReadHeader(data - 8, &check) || check.id != Le32(e) || check.size != chunk_size)
            return false;
        if (data + chunk_size > _size)
            continue;  // the chunk that a truncated file cuts
        found[size_t(stream)].push_back({data, chunk_size, (Le32(e + 4) & kKeyFrame) != 0});
    }
    // An index that names no chunk this file holds tells nothing: the chunks are read through.
    if (std::all_of(found.begin(), found.end(), [](const auto& chunks) { return chunks.empty(); }))
        return false;
    for (size_t stream = 0; stream < found.size(); ++stream) {
        for (const Chunk& chunk : found[stream]) {
            _streams[stream].chunks.push_back(chunk);
            _streams[stream].total_bytes += chunk.size;
        }
    }
    return true;
}

void AviReader::ScanMovie(uint64_t offset, uint64_t end) {
    while (offset + 8 <= end) {
        ChunkHeader chunk;
        if (!ReadHeader(offset, &chunk))
            return;
        const uint64_t data = offset + 8;
        if (chunk.id == kList) {
            // "rec " lists group the chunks of one moment: their chunks follow inside.
            offset = data + 4;
            continue;
        }
        if (data + chunk.size > end)
            return;  // a cut-off chunk at the end
        const int stream = StreamOf(chunk.id);
        if (stream >= 0) {
            _streams[size_t(stream)].chunks.push_back({data, chunk.size, true});
            _streams[size_t(stream)].total_bytes += chunk.size;
        }
        offset = data + chunk.size + (chunk.size & 1);
    }
}

bool AviReader::Open(ReadAt read, uint64_t file_size) {
    _read = std::move(read);
    _size = file_size;
    _streams.clear();
    _error.clear();
    BYTE head[12];
    if (file_size < 12 || _read(0, head, 12) != 12 || Le32(head) != kRiff || Le32(head + 8) != kAvi) {
        _error = "not an AVI file";
        return false;
    }
    struct Movie {
        uint64_t data, end;
    };
    std::vector<Movie> movies;
    uint64_t riff_offset = 0;
    bool first = true;
    // The first RIFF and its OpenDML continuations ("AVIX"), one after the other.
    while (riff_offset + 12 <= _size) {
        ChunkHeader riff;
        BYTE type[4];
        if (!ReadHeader(riff_offset, &riff) || riff.id != kRiff || _read(riff_offset + 8, type, 4) != 4)
            break;
        if (!first && Le32(type) != kAvix)
            break;
        // A file whose writing was cut off (a killed capture) still holds the first RIFF's size as it
        // was written at the start, 0: it runs to the file's end.
        const uint64_t riff_end = first && riff.size == 0 ? _size
                                                          : std::min<uint64_t>(_size, riff_offset + 8 + uint64_t(riff.size));
        uint64_t offset = riff_offset + 12;
        while (offset + 8 <= riff_end) {
            ChunkHeader chunk;
            if (!ReadHeader(offset, &chunk))
                break;
            const uint64_t data = offset + 8;
            const uint64_t chunk_end = std::min<uint64_t>(riff_end, data + chunk.size);
            if (chunk.id == kList && (chunk.size >= 4 || chunk.size == 0)) {
                BYTE list[4];
                if (_read(data, list, 4) == 4) {
                    if (Le32(list) == kHdrl && first && !ParseHeaderList(data + 4, chunk_end)) {
                        _error = "damaged stream headers";
                        return false;
                    }
                    if (Le32(list) == kMovi && chunk.size == 0) {
                        // Cut off as well: its chunks run to the end of the RIFF.
                        movies.push_back({data + 4, riff_end});
                        break;
                    }
                    if (Le32(list) == kMovi)
                        movies.push_back({data + 4, chunk_end});
                }
            } else if (chunk.id == kIdx1 && first && !movies.empty() && !_streams.empty()) {
                _had_index = ReadIndex(data, uint32_t(std::min<uint64_t>(chunk.size, chunk_end - data)),
                                       movies.front().data);
            }
            offset = data + uint64_t(chunk.size) + (chunk.size & 1);
        }
        first = false;
        riff_offset = riff_end + (riff_end & 1);
    }
    if (_streams.empty()) {
        _error = "no streams";
        return false;
    }
    // Without an index every movie list is read through; with one, only the continuations it leaves out.
    for (size_t i = _had_index ? 1 : 0; i < movies.size(); ++i)
        ScanMovie(movies[i].data, movies[i].end);
    NameDvStreams();
    return true;
}

// Writers tag DV video by the kind they think it is, or always 'dvsd', and tapes of one kind come
// under another's code. A DV stream is named by what its first frame's header says it holds.
void AviReader::NameDvStreams() {
    for (Stream& stream : _streams) {
        if (stream.type != kVids || stream.format.size() < 20 || stream.chunks.empty())
            continue;
        const DWORD compression = Le32(stream.format.data() + 16);
        if (!IsDvStreamCode(compression) && !IsDvStreamCode(stream.handler))
            continue;
        std::vector<uint8_t> first(std::min<uint32_t>(stream.chunks.front().size, 12000));
        if (first.empty() || _read(stream.chunks.front().offset, first.data(), uint32_t(first.size())) !=
                                 long(first.size()))
            continue;
        const DWORD code = DvStreamCodeOf(DvKindOfFrame(first.data(), first.size()));
        if (code == 0)
            continue;
        PutLe32(stream.format.data() + 16, code);
        stream.handler = code;
    }
}

}  // namespace fw
