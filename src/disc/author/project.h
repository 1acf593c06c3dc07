#pragma once

// The authoring engine's project: the disc's volume manager (VMG), its title sets (VTS), their menus,
// titles, title VOBs, program chains, programs and cells, and the VOBs with their video, audio and
// subpicture streams. The multiplexer reads this tree once per build and writes a few results back
// (probe results of the streams, the file names of its work files). Objects own their children.
//
// Times are seconds (doubles) unless a name says frames. Counts and arrays are std::vector.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fw {

class CDiscAuth_Project;

// A navigation command of a program chain or a button, as the disc stores it (8 bytes).
using CDiscAuth_Command = std::array<uint8_t, 8>;

// One cell of a program: which VOB, and which of the VOB's cell references.
struct CDiscAuth_Cell {
    uint32_t vob_id = 0;
    uint32_t cell_id = 0;
    uint8_t command = 0;  // the chain's cell command run at the cell's end, from 1; 0 none
    uint8_t still = 0;    // seconds the cell's last picture stays; 255 until a key
};

// A cell of a VOB: a stretch of its video, from `start` for `duration` seconds (a negative duration
// runs to the end of the VOB).
class CDiscAuth_CellRef {
public:
    uint32_t cell_id = 0;
    double start = 0;
    double duration = -1;
    uint8_t category = 0;
    uint8_t flag = 0;

    // At 30 frames per second; the end is -1 for an open cell.
    int64_t GetStartFrameNumber() const;
    int64_t GetEndFrameNumber() const;
};

struct CDiscAuth_Program {
    uint8_t flag = 0;  // 1: the program stands for its first cell (angle blocks)
    std::vector<CDiscAuth_Cell> cells;
};

// A program chain and its navigation: the commands before and after it, the cell commands, and
// the chains that next, previous and up lead to (numbers in the chain's table, from 1; 0 none).
struct CDiscAuth_PGC {
    std::vector<CDiscAuth_Program> programs;
    std::vector<CDiscAuth_Command> pre_commands, post_commands, cell_commands;
    uint16_t next_pgc = 0, prev_pgc = 0, go_up_pgc = 0;
    uint8_t still = 0;    // seconds the chain's end stays; 255 until a key
    uint8_t menu_id = 0;  // an entry menu: 2 the title menu, 3 a title set's root menu; 0 none
};

// The probe results are written by the multiplexer; they start as -1 ("not known").
struct CDiscAuth_Video {
    std::string path;
    int32_t mpeg1 = -1;
    int32_t pal = -1;
    int32_t wide = -1;  // 16:9
    uint8_t mode = 0;   // 1: a still-picture VOB
    double start = 0;
    double end = 0;
    void SetVideoInfo(double start_seconds, double duration_seconds) {
        start = start_seconds;
        end = start_seconds + duration_seconds;
    }
};

struct CDiscAuth_Audio {
    std::string path;
    // Written by the multiplexer: 0 AC-3, 2 MPEG audio, 3 and 4 PCM; bits code 0 (16), 1 (20), 2 (24);
    // rate flag 0 (48 kHz), 1 (96 kHz).
    int32_t encoding = -1;
    int32_t bits = -1;
    int32_t rate = -1;
    int32_t channels = -1;
    double start = 0;
    double end = 0;
    int32_t stream = 0;  // which audio stream of a program-stream file
    void SetAudioInfo(double start_seconds, double duration_seconds, int32_t stream_selector) {
        start = start_seconds;
        end = start_seconds + duration_seconds;
        stream = stream_selector;
    }
};

struct CDiscAuth_Subpicture {
    std::string path;
};

struct CDiscAuth_AudioGroup {
    std::vector<CDiscAuth_Audio> audios;
};

struct CDiscAuth_SubpictureGroup {
    std::vector<CDiscAuth_Subpicture> subpictures;
};

class CDiscAuth_VOB {
public:
    uint32_t id = 0;
    std::unique_ptr<CDiscAuth_Video> video;
    std::vector<CDiscAuth_AudioGroup> audio_groups;
    std::vector<CDiscAuth_SubpictureGroup> subpicture_groups;
    std::vector<CDiscAuth_CellRef> cell_refs;

    CDiscAuth_Video* GetVideo() const { return video.get(); }
    // The 1-based number of the cell reference with that identifier; 0 when there is none.
    uint32_t GetCellIndex(uint32_t cell_id) const;
};

// One title VOB: its VOBs, one per angle.
struct CDiscAuth_TitleVOB {
    std::vector<std::unique_ptr<CDiscAuth_VOB>> vobs;
};

struct CDiscAuth_Menu {
    std::vector<CDiscAuth_PGC> pgcs;
};

struct CDiscAuth_Title {
    std::vector<CDiscAuth_PGC> pgcs;
};

// The names of a domain's work files, as the multiplexer writes them and the information-file
// builder reads them.
struct CDiscAuth_WorkFiles {
    std::string pgc, map, cel, vbu, vos, pal;
};

struct CDiscAuth_VMG {
    uint8_t has_menu = 0;
    std::vector<CDiscAuth_Command> first_play_commands;
    CDiscAuth_WorkFiles files;
    std::vector<std::unique_ptr<CDiscAuth_VOB>> menu_vobs;
    std::vector<CDiscAuth_Menu> menus;
};

struct CDiscAuth_VTS {
    uint8_t has_menus = 0;
    uint8_t has_titles = 0;
    CDiscAuth_WorkFiles menu_files;
    CDiscAuth_WorkFiles title_files;
    std::vector<CDiscAuth_TitleVOB> title_vobs;
    std::vector<CDiscAuth_Title> titles;
    std::vector<std::unique_ptr<CDiscAuth_VOB>> menu_vobs;
    std::vector<CDiscAuth_Menu> menus;
};

// Engine error codes of the authoring steps after multiplexing.
inline constexpr int32_t kAuthErrWorkFile = 66;     // a work file is missing or damaged
inline constexpr int32_t kAuthErrInfoFile = 67;     // an information file cannot be written
inline constexpr int32_t kAuthErrNavigation = 68;   // the navigation bodies cannot be made
inline constexpr int32_t kAuthErrJoin = 69;         // the menu VOBs cannot be joined
inline constexpr int32_t kAuthErrProject = 70;      // the project cannot be authored as it stands

// One record of the engine's error list.
struct CDiscAuth_ErrorRecord {
    int32_t code = 0;
    bool has_text = false;
    std::string text;
    int32_t value1 = 0;
    int32_t value2 = 0;
    // Why, as the log line written after the error tells it; empty when none followed.
    std::string reason;
};

// The project, and the engine's error list and progress. A derived engine overrides SetProgress to
// pass progress on to its client. Not thread-safe: one build at a time.
class CDiscAuth_Project {
public:
    static constexpr size_t kMaxErrors = 100;

    CDiscAuth_Project() = default;
    virtual ~CDiscAuth_Project() = default;
    CDiscAuth_Project(const CDiscAuth_Project&) = delete;
    CDiscAuth_Project& operator=(const CDiscAuth_Project&) = delete;

    // Logs the error to the mux error log and, unless the stop flag is set, appends it to the list.
    // When the list is full the stop flag is set and nothing is stored; the result is then false.
    // `text` may be null. With `log` false the error is only recorded (the log writer's own report
    // of a log folder it cannot make).
    virtual bool Error(int32_t code, const char* text, int32_t value1, int32_t value2, bool log = true);
    // Status 6 is multiplexing. 0 means stop.
    virtual int32_t SetProgress(int32_t status, int32_t total, int32_t done, const char* file);
    uint32_t GetCellIndex(uint32_t vob_id, uint32_t cell_id, uint32_t* number) const;
    // The VOB with that identifier and its 1-based number in its list (title VOBs counted over
    // every title VOB of the title set), or null and 0.
    CDiscAuth_VOB* ProjGetVOB(uint32_t vob_id, uint32_t* number) const;
    // The engine's strict compatibility mode.
    virtual bool IsQuvCompatibleMode() const { return _strict; }
    void SetCompatibleMode(bool strict) { _strict = strict; }

    // 1-based; null past the end.
    const CDiscAuth_ErrorRecord* GetError(size_t index) const;
    // A line that the mux error log took: it tells the reason of the last error that has none yet.
    void NoteLogLine(const std::string& line);
    // The first error in one line: what failed, on which file or object, and why; without an error,
    // the first line that the log took since the list was cleared.
    std::string DescribeFirstError() const;
    size_t ErrorCount() const { return _errors.size(); }
    void ClearAllErrors() {
        _errors.clear();
        _first_line.clear();
    }

    // The folder under which the disc's folders are made; a trailing "/" is allowed.
    std::string root_path;
    uint8_t stop = 0;
    uint8_t regions = 0xFF;  // bit r - 1: the disc plays in region r
    CDiscAuth_VMG vmg;
    std::vector<std::unique_ptr<CDiscAuth_VTS>> vts;

    // What SetProgress stored: status, total, done, file, the step text and the percentage.
    int32_t progress_status = 0, progress_total = 0, progress_done = 0, progress_percent = 0;
    std::string progress_file, progress_step;

    // Where the mux error log goes while the disc is built in a work folder, to be put in place when
    // whole: the root that the user gave, where the log grows over successive builds. Empty: the root.
    std::string log_root;

    // The root less a trailing separator, or the program's state folder while no root is set.
    std::string RootFolder() const;
    // The folder of the mux error log: log_root when set, else RootFolder.
    std::string LogRoot() const;

private:
    std::vector<CDiscAuth_ErrorRecord> _errors;
    bool _strict = false;
    bool _logging_error = false;  // the recorder's own line is no reason
    std::string _first_line;      // the first line logged with no error before it
};

// The playback time 0xHHMMSSFF of `frames` at frame-rate code `rate_code` (3: 30 frames per second,
// else 25), minutes, seconds and frames in BCD, the code in bits 7-6 of the low byte.
uint32_t FramesToBcdTime(uint32_t frames, uint32_t rate_code);
inline uint32_t PackBytes(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a << 24 | b << 16 | c << 8 | d; }
// Removes the folder and everything below it (links are removed, not followed). True when the
// folder is gone; false when it did not exist or could not be removed.
bool RemoveFolderTree(const std::string& path);

}  // namespace fw
