#pragma once

// A video CD (VCD 2.0) or super video CD, written as a raw image of 2352-byte mode-2 sectors with
// its cue sheet. Track 1 holds the ISO 9660 file system with CD-XA attributes and the control
// files at their fixed sectors (INFO at 150, ENTRIES at 151, the list-id table LOT at 152 to 183,
// the playback descriptors PSD from 184; a super video CD adds TRACKS and the scan table SEARCH);
// each further track holds one MPEG program stream of 2324-byte packs, one pack a form-2 sector,
// behind a front margin and before a rear margin of empty sectors.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fw::vcd {

inline constexpr int kRawSector = 2352;
inline constexpr int kPackSize = 2324;
inline constexpr int kPregap = 150;      // between tracks: two seconds
inline constexpr int kFrontMargin = 30;  // empty sectors before a track's packs
inline constexpr int kRearMargin = 45;   // and after them
inline constexpr int kInfoSector = 150, kEntriesSector = 151, kLotSector = 152, kPsdSector = 184;
inline constexpr int kLotSectors = 32;
inline constexpr int kOffsetMultiplier = 8;
inline constexpr uint16_t kNoList = 0xFFFF;

struct Track {
    std::string path;       // an MPEG program stream of 2324-byte packs
    bool pal = true;
    double seconds = 0;     // its playing time
    // Filled by the writer: the first sector of its packs and their count.
    int64_t start = 0, packs = 0;
};

// An entry point: a sector within a track where playing may start.
struct Entry {
    int track = 0;       // index into the tracks
    int64_t pack = 0;    // pack within the track
};

// A playback descriptor: a play list of items, or a selection list (a menu) whose numbered
// selections lead to other descriptors. Links are indexes of descriptors, -1 for none.
struct Descriptor {
    bool selection = false;
    std::vector<uint16_t> items;   // play item numbers: 2 + track, 100 + entry
    int previous = -1, next = -1, back = -1;
    int default_choice = -1;       // a selection list's default
    std::vector<int> choices;      // a selection list's selections, from 1
    int seconds = 0;               // a play list's playing time
};

struct Disc {
    bool super = false;  // a super video CD
    std::string volume = "VIDEOCD";
    std::vector<Track> tracks;
    std::vector<Entry> entries;
    std::vector<Descriptor> descriptors;  // the first is where playing starts
};

// The sector of each pack that starts a group of pictures (at the sequence header that leads it,
// where there is one), counted from the first pack, with the number of frames shown before the
// group: entries for programs that start at a given frame. Only the video packets are read.
struct GroupStart {
    int64_t pack = 0;
    int64_t picture = 0;  // in display order; a pair of field pictures is one frame
};
std::vector<GroupStart> FindGroupStarts(const std::string& path, std::string* error);

// Writes the image as BIN and its cue sheet CUE; false with `error` set. `progress` gets 0-100
// and may answer false to stop.
bool WriteImage(Disc& disc, const std::string& bin, const std::string& cue, std::string* error,
                const std::function<bool(int)>& progress);

// The error detection code and the two error correction codes of a mode-2 sector (form 1 when
// `form1`; a form-2 sector has only the detection code).
void SealSector(uint8_t* sector, int64_t lba, bool form1);

}  // namespace fw::vcd
