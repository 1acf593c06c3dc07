/*
 * Turns the multiplexer's work files into plain structures. Each reader loads its whole file with
 * ReadWorkFile; the record readers then decode it through a View, whose accessors check the range
 * before they touch a byte, while the VOS list is split into text lines. Counts taken from a file
 * are checked before they size a loop, and what does not fit is thrown as a WorkFileError that
 * carries the path. The readers share no state, but ReadMapFile must be given the number of
 * program chains.
 */
#include "disc/author/work_files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace fw {
namespace {

// A bounded view of a work file's bytes.
class View {
public:
    // Keeps references to both arguments, so they must outlive the view; the readers declare the
    // bytes before it in the same function.
    View(const std::vector<uint8_t>& bytes, const std::string& path) : _bytes(bytes), _path(path) {}
    size_t size() const { return _bytes.size(); }
    uint8_t U8(size_t at) const {
        Need(at, 1);
        return _bytes[at];
    }
    uint16_t Le16(size_t at) const {
        Need(at, 2);
        return uint16_t(_bytes[at] | _bytes[at + 1] << 8);
    }
    uint32_t Le32(size_t at) const {
        Need(at, 4);
        // The bytes are widened to unsigned 32 bits first: shifted by 24 as a plain int, a byte of
        // 0x80 or more would reach the sign bit.
        return uint32_t(_bytes[at]) | uint32_t(_bytes[at + 1]) << 8 | uint32_t(_bytes[at + 2]) << 16 |
               uint32_t(_bytes[at + 3]) << 24;
    }
    uint16_t Be16(size_t at) const {
        Need(at, 2);
        return uint16_t(_bytes[at] << 8 | _bytes[at + 1]);
    }
    uint32_t Be32(size_t at) const {
        Need(at, 4);
        return uint32_t(_bytes[at]) << 24 | uint32_t(_bytes[at + 1]) << 16 | uint32_t(_bytes[at + 2]) << 8 |
               uint32_t(_bytes[at + 3]);
    }
    // Compares the count with what is left instead of adding it to the offset, so a huge offset
    // read from a file cannot wrap around and pass. Of 10 bytes, 4 bytes at 8 are refused, because
    // 2 remain.
    void Need(size_t at, size_t count) const {
        if (at > _bytes.size() || count > _bytes.size() - at) {
            throw WorkFileError(_path, "cut short at byte " + std::to_string(at) + " of " +
                                           std::to_string(_bytes.size()));
        }
    }

private:
    const std::vector<uint8_t>& _bytes;
    const std::string& _path;
};

}  // namespace

std::vector<uint8_t> ReadWorkFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw WorkFileError(path, std::string("cannot be opened: ") + std::strerror(errno));
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw WorkFileError(path, "cannot be read");
    }
    return bytes;
}

std::vector<WorkVob> ReadVosFile(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadWorkFile(path);
    std::vector<std::string> lines;
    std::string line;
    for (uint8_t b : bytes) {
        if (b == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(char(b));
        }
    }
    if (!line.empty()) lines.push_back(line);
    size_t at = 0;
    // Takes the next line and steps past it. The test for digits comes first because stoull alone
    // would also accept leading spaces and a sign, and turn -1 into a huge count.
    auto number = [&](const char* what) -> uint64_t {
        if (at >= lines.size()) throw WorkFileError(path, std::string("ends before its ") + what);
        const std::string& text = lines[at++];
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
            throw WorkFileError(path, std::string("its ") + what + " is not a number: \"" + text + "\"");
        }
        return std::stoull(text);
    };
    const uint64_t count = number("VOB count");
    // A VOB takes lines of its own, so a count above the number of lines cannot be met and is
    // refused before the loop starts.
    if (count > lines.size()) throw WorkFileError(path, "announces more VOBs than it lists");
    std::vector<WorkVob> vobs;
    for (uint64_t v = 0; v < count; ++v) {
        if (at >= lines.size()) throw WorkFileError(path, "ends before its VOB " + std::to_string(v + 1));
        WorkVob vob;
        vob.path = lines[at++];
        const uint64_t pieces = number("piece count");
        if (pieces > lines.size()) throw WorkFileError(path, "announces more pieces than it lists");
        for (uint64_t p = 0; p < pieces; ++p) vob.size += number("piece size");
        vobs.push_back(vob);
    }
    return vobs;
}

std::vector<WorkPgc> ReadPgcFile(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadWorkFile(path);
    const View v(bytes, path);
    const uint32_t count = v.Le32(0);
    // The read of the count has already proved that 4 bytes exist, so the subtraction cannot wrap.
    // Dividing the room by 4, instead of multiplying the count, keeps a huge count from
    // overflowing.
    if (count > (bytes.size() - 4) / 4) throw WorkFileError(path, std::to_string(count) + " program chains do not fit");
    std::vector<WorkPgc> pgcs;
    for (uint32_t i = 0; i < count; ++i) {
        size_t at = v.Le32(4 + 4 * i);
        const uint32_t programs = v.Le32(at);
        const uint32_t cells = v.Le32(at + 4);
        if (programs > 255 || cells > 255) {
            throw WorkFileError(path, "program chain " + std::to_string(i + 1) + " has " + std::to_string(programs) +
                                          " programs and " + std::to_string(cells) + " cells");
        }
        WorkPgc pgc;
        pgc.playback_time = v.Be32(at + 8);
        at += 12;
        // The program map is padded to an even length. A cell then takes 28 bytes in two tables:
        // 24 for its record and 4 for its position. Three programs and two cells need 3 + 1 + 56 =
        // 60 bytes.
        v.Need(at, programs + (programs & 1) + 28 * size_t{cells});
        for (uint32_t p = 0; p < programs; ++p) {
            const uint8_t first = v.U8(at + p);
            if (first == 0 || first > cells) {
                throw WorkFileError(path, "program " + std::to_string(p + 1) + " of program chain " +
                                              std::to_string(i + 1) + " starts at cell " + std::to_string(first));
            }
            pgc.program_map.push_back(first);
        }
        at += programs + (programs & 1);
        for (uint32_t c = 0; c < cells; ++c) {
            const size_t e = at + 24 * c;
            WorkCell cell;
            cell.category = v.Be32(e);
            cell.playback_time = v.Be32(e + 4);
            cell.first_vobu_start = v.Be32(e + 8);
            cell.first_ilvu_end = v.Be32(e + 12);
            cell.last_vobu_start = v.Be32(e + 16);
            cell.last_vobu_end = v.Be32(e + 20);
            // The positions follow the last cell record instead of being mixed with the records:
            // with two cells they lie at 48 and 52 from the first record.
            const size_t position = at + 24 * size_t{cells} + 4 * c;
            cell.vob_number = v.Be16(position);
            cell.cell_number = v.U8(position + 3);
            pgc.cells.push_back(cell);
        }
        pgcs.push_back(std::move(pgc));
    }
    return pgcs;
}

std::vector<WorkTimeMap> ReadMapFile(const std::string& path, size_t pgc_count) {
    const std::vector<uint8_t> bytes = ReadWorkFile(path);
    const View v(bytes, path);
    const uint32_t count = v.Le32(0);
    if (count != pgc_count) {
        throw WorkFileError(path, "holds " + std::to_string(count) + " time maps for " + std::to_string(pgc_count) +
                                      " program chains");
    }
    // One flag byte a map comes first, then the offsets without padding: with three maps the flags
    // are at 4 to 6 and the offsets at 7, 11 and 15.
    v.Need(4, count + 4 * size_t{count});
    std::vector<WorkTimeMap> maps(count);
    std::vector<size_t> starts(count);
    for (uint32_t i = 0; i < count; ++i) {
        maps[i].valid = v.U8(4 + i) == 1;
        starts[i] = v.Le32(4 + count + 4 * i);
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!maps[i].valid) continue;
        size_t end = bytes.size();
        // No length is stored, so a map ends at the nearest later start or at the end of the file.
        // Starts of 100 and 180 in a file of 260 bytes give ten entries each. A later start that
        // lies before this one is raised to it, which makes the map empty instead of negative in
        // length.
        for (uint32_t j = i + 1; j < count; ++j) end = std::min(end, std::max(starts[j], starts[i]));
        if (starts[i] > end || (end - starts[i]) % 8 != 0) {
            throw WorkFileError(path, "time map " + std::to_string(i + 1) + " is not whole");
        }
        for (size_t at = starts[i]; at < end; at += 8) maps[i].vobus.emplace_back(v.Le32(at), v.Le32(at + 4));
    }
    return maps;
}

std::array<uint8_t, 64> ReadPaletteFile(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadWorkFile(path);
    // A longer file is accepted, and the bytes after the first 64 are ignored.
    if (bytes.size() < 64) throw WorkFileError(path, "holds " + std::to_string(bytes.size()) + " of 64 palette bytes");
    std::array<uint8_t, 64> palette{};
    std::memcpy(palette.data(), bytes.data(), 64);
    return palette;
}

std::vector<NavInfo> ReadNavFile(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadWorkFile(path);
    // An empty file passes and gives an empty list. The 60 bytes are six words of part A and nine
    // of part B, which therefore starts at 24.
    if (bytes.size() % 60 != 0) throw WorkFileError(path, "is not made of 60-byte navigation records");
    const View v(bytes, path);
    std::vector<NavInfo> records(bytes.size() / 60);
    for (size_t r = 0; r < records.size(); ++r) {
        for (size_t i = 0; i < 6; ++i) records[r].a[i] = v.Le32(60 * r + 4 * i);
        for (size_t i = 0; i < 9; ++i) records[r].b[i] = v.Le32(60 * r + 24 + 4 * i);
    }
    return records;
}

std::vector<PackInfo> ReadPackFile(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadWorkFile(path);
    if (bytes.size() % 16 != 0) throw WorkFileError(path, "is not made of 16-byte pack entries");
    const View v(bytes, path);
    std::vector<PackInfo> entries(bytes.size() / 16);
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t at = 16 * i;
        entries[i] = {v.Le16(at), v.Le16(at + 2), v.Le32(at + 4), v.Le32(at + 8), v.Le32(at + 12)};
    }
    return entries;
}

HighlightInfo ReadHighlightInfo(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadWorkFile(path);
    const View v(bytes, path);
    // The shortest descriptor has an empty path: 4 bytes before it and the zero byte that ends it.
    v.Need(0, 5);
    HighlightInfo info;
    info.vob_number = v.Le16(2);
    const size_t end = bytes.size();
    size_t at = 4;
    while (at < end && bytes[at] != 0) info.data_path.push_back(char(bytes[at++]));
    if (at == end) throw WorkFileError(path, "its highlight data path has no end");
    return info;
}

}  // namespace fw
