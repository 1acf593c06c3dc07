#pragma once

// The engine's document of one highlight merge: from a VOB's navigation records ("nv"), its audio
// and subpicture pack entries ("aud", "spt"), the domain's navigation records ("nvt") and the VOB's
// highlight information, it makes the navigation body file ("nv" + "p"): for every VOBU, in the
// order of the "nv" file, the 979-byte PCI body and the 1017-byte DSI body of its navigation pack,
// laid out as DVD-Video players read them (addresses in sectors from the domain's first pack).
// On the way it leaves its own work files beside the "nv" file: the PCI bodies ("pci"), the DSI
// bodies ("dsi"), the chapter marks, one for each cell ("mrk"), and the joined bodies ("tmp"),
// which become the body file only once they are whole.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "disc/author/error_log.h"
#include "disc/author/work_files.h"

namespace fw {

inline constexpr size_t kPciBodyBytes = 979;
inline constexpr size_t kDsiBodyBytes = 1017;
inline constexpr uint32_t kEndOfCell = 0x3FFFFFFF;  // a search pointer past the cell
inline constexpr uint32_t kVobuHasVideo = 0x80000000;

class CDisDoc {
public:
    // Failures go to the mux error log of `log` (none: they are only returned).
    explicit CDisDoc(MuxLogTarget log = {});
    ~CDisDoc();
    CDisDoc(const CDisDoc&) = delete;
    CDisDoc& operator=(const CDisDoc&) = delete;

    // The merge; `highlight_path` is the VOB's highlight descriptor ("hli") or null for a VOB
    // without buttons. False after logging the failure; no body file is left then.
    bool LoadNavigationFiles(const std::string& nv_path, const char* highlight_path);
    // The last failure, as logged.
    const std::string& LastError() const { return _error; }

    // A cell of the VOB: its numbers and its VOBUs, as indexes into the "nv" records. Written to
    // the "mrk" file as four little-endian 32-bit numbers in this order.
    struct ChapterMark {
        uint32_t vob_number = 0, cell_number = 0;
        uint32_t first_vobu = 0, last_vobu = 0;
    };
    static std::vector<ChapterMark> ChapterMarks(const std::vector<NavInfo>& vobus);

    // The bodies of one VOB's navigation packs (exposed for the tests of their layout).
    struct Bodies {
        std::array<uint8_t, kPciBodyBytes> pci{};
        std::array<uint8_t, kDsiBodyBytes> dsi{};
    };
    static std::vector<Bodies> MakeBodies(const std::vector<NavInfo>& vobus, const std::vector<PackInfo>& audio,
                                          const std::vector<PackInfo>& subpictures, const uint8_t* highlight,
                                          size_t highlight_size);

private:
    bool Fail(const char* format, const std::string& path);
    bool WriteWorkFiles(const std::string& base, const std::string& out_path, const std::vector<Bodies>& bodies,
                        const std::vector<ChapterMark>& marks);
    MuxLogTarget _log;
    std::string _error;
};

}  // namespace fw
