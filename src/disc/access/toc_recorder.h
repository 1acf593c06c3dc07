#pragma once

// The second way onto a CD recorder: the disc-at-once recording program, given a table of
// contents that names the tracks' data files. It writes what the optical-disc library cannot:
// mode-2 sectors of either form, raw sectors (and sectors cut after their sync field, which it is
// given whole), sub-channel data, and CD-Text with any pregaps.
// The tracks are gathered into files of a temporary folder as the layer writes them, and the
// program records the whole session once the last track has ended.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "disc/access/device_manager.h"

namespace fw::disc {

// Starts a program and waits for it to end.
class ProgramRunner {
public:
    virtual ~ProgramRunner() = default;
    // `arguments[0]` is the program, found on the path; the others are passed as they stand,
    // through no shell. Returns the exit status, -1 when the program could not be started;
    // what it printed goes to `output`.
    virtual int Run(const std::vector<std::string>& arguments, std::string* output) = 0;
    // Whether `program` is there to be run: an executable file of that name in a folder of PATH.
    virtual bool Finds(const std::string& program);
};

// The runner that starts the recording program; null restores the real one.
void SetRecordingProgramRunner(std::shared_ptr<ProgramRunner> runner);

// The table of contents' name of a track of this sector mode, with its sub-channel kind, or
// empty when the program has none.
std::string TocTrackMode(LONG sector_mode);

// True when the program writes every track of the layout.
bool TocWrites(const TSessionLayout& layout);

// A track's ISRC as its twelve characters, empty when it has none to write.
std::string TrackIsrc(const TSessionTrackEntry& entry);
// The positions of a track's index marks from index 2 on, in sectors from its start.
std::vector<LONG> LaterIndexMarks(const TSessionTrackEntry& entry);
// True when a CD can hold the track's ISRC and index marks: an ISRC only on an audio track, of
// two letters of country, three letters or digits of owner, two digits of year and five of serial;
// index 1 at the track's start, each later one after the one before and inside a track of known
// length, and 99 at most.
bool TrackMarksValid(const TSessionTrackEntry& entry);
// True when a track of the layout has an ISRC or an index mark after index 1.
bool HasTrackMarks(const TSessionLayout& layout);

class TocRecorder {
public:
    // `device` is the drive's device file; `speed` in kB/s, 0 for the drive's own. The layout is
    // copied with its CD-Text packs, catalog number, index marks and ISRCs.
    TocRecorder(std::string device, LONG speed, const TSessionLayout& layout);
    ~TocRecorder();
    TocRecorder(const TocRecorder&) = delete;
    TocRecorder& operator=(const TocRecorder&) = delete;

    // Makes the folder and the tracks' files: a device result, 0 for success. Without the recording
    // program nothing is made, and Output says so.
    LONG Begin();
    LONG Write(size_t track, const void* bytes, size_t count);
    // Writes the table of contents and runs the program on it.
    LONG Record();
    // What the program printed when it failed.
    const std::string& Output() const { return _output; }

    // The table of contents for tracks in these files, with the CD-Text of a pack buffer (its
    // 4-byte head first) and a catalog number of 13 digits.
    static std::string Toc(const TSessionLayout& layout, const std::vector<std::string>& files);
    static std::string Toc(const TSessionLayout& layout, const std::vector<std::string>& files,
                           const std::vector<BYTE>& cd_text, const std::string& upc);

private:
    void RemoveFolder();
    LONG WriteFile(size_t track, const void* bytes, size_t count);

    std::string _device;
    LONG _speed;
    TSessionLayout _layout;
    std::vector<BYTE> _cd_text;
    std::string _upc;
    std::vector<std::vector<LONG>> _indexes;    // each track's, where its entry points
    std::vector<std::array<BYTE, 16>> _isrcs;  // likewise
    std::string _folder;
    std::vector<std::string> _files;
    std::vector<int> _fds;
    std::vector<std::vector<BYTE>> _parts;  // each track's sector begun and not yet whole
    std::string _output;
};

}  // namespace fw::disc
