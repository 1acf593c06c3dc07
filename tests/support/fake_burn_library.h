#pragma once

// The optical-disc library behind the calls the recorder back end makes into it, with its drives:
// each drive holds a medium (its profile, blank, appendable or full, its capacity in sectors, whether
// it erases) or none. The library is used as its own documentation describes it: drives are
// scanned, grabbed and released (a grabbed drive cannot be grabbed again); a burn is the disc,
// session and track objects it is given, with their references counted as the library counts
// them, and the write options; a burn is checked before it starts (a medium that takes nothing, a
// disc-at-once session on a medium that is not blank, a disc-at-once session mixing data and
// audio or with a track of unknown size, a track of a kind other than mode 1 or audio, audio on a
// DVD, index marks out of order or past the track's end) and refused with the library's reasons;
// CD-Text packs whose checksums do not match are refused when they are given, as are an ISRC not
// of the form CCOOOYYSSSSS and an index number outside 0 to 99. A burn runs on a writing thread of
// its own that reads each track's source through its read call, as many bytes as its size (a
// short source padded with zeros, one of unknown size read to its end), and records onto the
// medium what the drive would: the write type, the lead-in's CD-Text and catalog number, each
// track's kind, ISRC, index marks (disc-at-once only), pregap, postgap and bytes; a first track's
// pregap is 150 sectors at least; a simulated burn records nothing. A burn past the medium's
// capacity or one cancelled stops there and did not write well. A written medium is full, and its
// table of contents lists the tracks where the burn put them. Erasing a rewritable medium blanks it.
// Every call of note is logged.

#include <memory>
#include <string>
#include <vector>

namespace fw::disc {
struct BurnLibrary;
}

namespace fw::test {

class FakeBurnLibrary {
public:
    enum class Status { kBlank, kAppendable, kFull };
    struct Medium {
        int profile = 0x09;  // CD-R
        Status status = Status::kBlank;
        int capacity = 359849;  // sectors: an 80-minute CD
    };
    struct Track {
        int mode = 0;  // the library's mode bits: 1 << 2 mode 1, 1 << 6 audio
        int pregap = 0, postgap = 0;
        int start = 0, sectors = 0;  // where the track's data lies on the medium
        std::string isrc;          // the 12 characters, or empty
        std::vector<int> indexes;  // where index 1, 2, ... begin, in sectors from the track's start;
                                   // empty for the drive's own indexing
        std::vector<unsigned char> bytes;
    };
    struct Session {
        bool disc_at_once = false;
        std::vector<unsigned char> cd_text;  // the lead-in's packs, 18 bytes each
        std::string catalog;                 // 13 digits, or empty
        std::vector<Track> tracks;
    };

    // Takes the back end's library calls until destroyed.
    FakeBurnLibrary();
    ~FakeBurnLibrary();
    FakeBurnLibrary(const FakeBurnLibrary&) = delete;
    FakeBurnLibrary& operator=(const FakeBurnLibrary&) = delete;

    // A CD and DVD recorder at this address ("/dev/sr0"), with this medium in it or none; a drive
    // that does not write disc-at-once names no block type for it, and is refused that way on a CD.
    void AddDrive(const std::string& address, const Medium* medium, bool disc_at_once = true);
    // The sessions the drive has written onto its medium.
    std::vector<Session> Sessions(const std::string& address) const;
    bool Grabbed(const std::string& address) const;
    // Drive description arrays that scans and grabs handed out and that were not freed.
    int InfosHeld() const;
    // "grab /dev/sr0", "leadin text 12 packs refused", "precheck refused: ...", "write", ...
    std::vector<std::string> Log() const;

    const disc::BurnLibrary& Table() const;

    struct State;

private:
    std::unique_ptr<State> _state;
};

}  // namespace fw::test
