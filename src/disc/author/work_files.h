#pragma once

// Readers of the multiplexer's work files, as the information-file builder and the highlight merge
// take them: the domain's VOS list, program chains, time maps and palette, and a VOB's navigation,
// audio, subpicture and highlight records. Every read is checked against the file's length; a
// file that is missing, cut short or whose counts do not fit is refused with `WorkFileError`.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace fw {

class WorkFileError : public std::runtime_error {
public:
    WorkFileError(const std::string& path, const std::string& what)
        : std::runtime_error("Damaged work file " + path + ": " + what), _path(path) {}
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

std::vector<uint8_t> ReadWorkFile(const std::string& path);

// The VOB files of a domain and their sizes in bytes (the pieces of a menu VOB added up).
struct WorkVob {
    std::string path;
    uint64_t size = 0;
};
std::vector<WorkVob> ReadVosFile(const std::string& path);

struct WorkCell {
    uint32_t category = 0;  // the cell playback category, flags in the top byte
    uint32_t playback_time = 0;
    uint32_t first_vobu_start = 0, first_ilvu_end = 0, last_vobu_start = 0, last_vobu_end = 0;
    uint16_t vob_number = 0;
    uint8_t cell_number = 0;
};

struct WorkPgc {
    uint32_t playback_time = 0;
    std::vector<uint8_t> program_map;  // each program's first cell, from 1
    std::vector<WorkCell> cells;
};
std::vector<WorkPgc> ReadPgcFile(const std::string& path);

// Per program chain: whether its time map could be made, and its VOBUs (start time, start pack).
struct WorkTimeMap {
    bool valid = false;
    std::vector<std::pair<uint32_t, uint32_t>> vobus;
};
std::vector<WorkTimeMap> ReadMapFile(const std::string& path, size_t pgc_count);

// The 16 palette entries (0, Y, Cr, Cb each).
std::array<uint8_t, 64> ReadPaletteFile(const std::string& path);

// One navigation record of a VOBU (60 bytes: part A then part B).
struct NavInfo {
    std::array<uint32_t, 6> a{};
    std::array<uint32_t, 9> b{};
    uint32_t start_pack() const { return a[0]; }
    uint32_t start_time() const { return a[1]; }
    uint32_t end_time() const { return a[2]; }
    uint32_t sequence_end_time() const { return a[3]; }
    uint32_t cell_elapsed() const { return a[4]; }
    uint32_t scr() const { return b[0]; }
    uint32_t end_address() const { return b[2]; }
    uint32_t vob_number() const { return b[6]; }
    uint32_t cell_number() const { return b[7]; }
    uint32_t vob_end_time() const { return b[8]; }
};
std::vector<NavInfo> ReadNavFile(const std::string& path);

// An audio or subpicture pack entry (16 bytes).
struct PackInfo {
    uint16_t vob_number = 0;
    uint16_t stream = 0;
    uint32_t pack = 0;
    uint32_t pts = 0;
    uint32_t extra = 0;  // audio: the VOB's stream count; subpicture: the cell number
};
std::vector<PackInfo> ReadPackFile(const std::string& path);

// The highlight descriptor ("hli"): the VOB's number and the path of its highlight data, of any
// length, ended by a zero byte.
struct HighlightInfo {
    uint16_t vob_number = 0;
    std::string data_path;
};
HighlightInfo ReadHighlightInfo(const std::string& path);

}  // namespace fw
