/*
 * A disc is burned by spooling each track to a file in a temporary folder, describing the files in
 * a table of contents, and running the external program `cdrdao` on it. The order is fixed:
 * construction copies what is needed from the session layout, Begin creates the folder and files,
 * Write fills them, and Record closes them, writes the description and starts the program. The
 * folder is removed when the recorder is destroyed. The program is reached through a replaceable
 * runner shared by the process, guarded by a mutex. The description itself is built by functions
 * that take the layout as input, with checks alongside that tell whether a layout can be expressed
 * in it.
 */
#include "disc/access/toc_recorder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "disc/access/cd_text.h"
#include "disc/access/disc_base.h"

// POSIX leaves this declaration to the program; the child is started with the same environment.
extern char** environ;

namespace fw::disc {
namespace {

// Runs a program to its end and collects what it prints. The result is its exit code, 128 plus the
// signal number if a signal ended it (signal 9 gives 137), or -1 if it could not be started.
class SpawningRunner : public ProgramRunner {
public:
    int Run(const std::vector<std::string>& arguments, std::string* output) override {
        int pipe_fds[2];
        if (arguments.empty() || pipe2(pipe_fds, O_CLOEXEC) != 0)
            return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The program reads nothing: a burn never waits on the terminal.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // Both output streams share one pipe, so messages and errors arrive in one text. The
        // duplicates stay open in the child, while the original pipe ends close on exec.
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        // The array must end in a null pointer. Its entries point into `arguments`, which outlives
        // the call.
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent's copy of the write end has to go, or the read loop would never see the end
        // of the output.
        close(pipe_fds[1]);
        if (started != 0) {
            close(pipe_fds[0]);
            // posix_spawnp returns the error number itself and does not report through errno.
            if (output)
                *output = arguments[0] + ": " + std::strerror(started);
            return -1;
        }
        char buffer[4096];
        // Read to the end before waiting: a program that fills the pipe would block, and waiting
        // for it first would hang both. Output is drained even when the caller wants none of it.
        for (;;) {
            const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            if (output)
                output->append(buffer, static_cast<size_t>(n));
        }
        close(pipe_fds[0]);
        int status = 0;
        // A signal may interrupt the wait, which is then repeated so that the child is collected.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
};

std::mutex g_runner_lock;
std::shared_ptr<ProgramRunner> g_runner;

constexpr const char* kRecordingProgram = "cdrdao";

// Creates the default runner on first use. The caller gets a shared pointer, so a runner in the
// middle of a burn stays alive even if another is set meanwhile.
std::shared_ptr<ProgramRunner> Runner() {
    std::lock_guard lock(g_runner_lock);
    if (!g_runner)
        g_runner = std::make_shared<SpawningRunner>();
    return g_runner;
}

bool IsAudio(LONG mode) {
    return mode == smCDDA_RAW || mode == smCDDA_RAW_PW || mode == smCDDA_PW;
}

// Sectors cut after their sync field: the program takes them whole, the fixed sync put back.
bool LacksSync(LONG mode) {
    return mode == smMode1_ISO_h_ec || mode == smMode2_XA1_h_sh_ec || mode == smMode2_XA2_h_sh_sp || mode == smMode2_ISO_h;
}
constexpr BYTE kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// The empty sectors the program makes for a pregap of a raw track: of the track's own kind, form 2
// on a mode-2 track of no stated form, as a video CD has them.
const char* RawPregapKind(LONG mode) {
    switch (mode) {
    case smMode1_RAW:
    case smMode1_ISO_h_ec:
        return "MODE1";
    case smMode2_XA1_h_sh_ec:
        return "MODE2_FORM1";
    case smMode2_ISO_h:
        return "MODE2";
    case smMode2_RAW:
    case smMode2_XA2_h_sh_sp:
        return "MODE2_FORM2";
    default:
        return nullptr;
    }
}

std::string Msf(LONG sectors) {
    char text[16];
    // A second has 75 sectors and a minute 4500: 10000 sectors give 02:13:25.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(sectors / 4500), static_cast<int>(sectors / 75 % 60),
                  static_cast<int>(sectors % 75));
    return text;
}

// A string of the table of contents: quotes and backslashes escaped, other control bytes octal.
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    // Unsigned, so that bytes of 0x80 and above pass through unchanged; as negative values they
    // would match the control byte test.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            // Always three digits, so that a digit following in the text cannot be read as part of
            // the escape: a line feed becomes \012.
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            quoted += octal;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "\"";
}

// One language block of the CD-Text: its texts and the language code its size information gives.
struct TextBlock {
    int number = 0;
    int language = 9;  // English, where the packs name none
    TCDTextProperties text;
};

// The language blocks of a pack buffer (its 4-byte head first), in the order of their numbers.
std::vector<TextBlock> TextBlocks(const std::vector<BYTE>& buffer) {
    std::vector<TextBlock> blocks;
    // The 4-byte head and at least one pack are needed; anything shorter means no CD-Text.
    if (buffer.size() < 4 + kCDTextPackSize)
        return blocks;
    int languages[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    bool present[8] = {};
    for (size_t at = 4; at + kCDTextPackSize <= buffer.size(); at += kCDTextPackSize) {
        const BYTE* pack = &buffer[at];
        // The block number sits in bits 4 to 6 of the fourth byte: 0x23 belongs to block 2.
        const int block = (pack[3] >> 4) & 7;
        // The third size pack of a block holds the language codes of all eight blocks.
        if (pack[0] == 0x8F && pack[1] == 2)
            for (int b = 0; b < 8; ++b)
                languages[b] = pack[8 + b];
        else if (pack[0] >= 0x80 && pack[0] <= 0x85)
            present[block] = true;
    }
    // A second pass, because the pack with the languages may come after the text packs it
    // describes. Only blocks with at least one text pack are built.
    for (int b = 0; b < 8; ++b) {
        if (!present[b])
            continue;
        // The block's packs alone, which the parser reads as its own.
        std::vector<BYTE> own(4, 0);
        // Packs of every type go along, not just the texts. `own` begins with four zero bytes, so
        // its packs start at offset 4 as in the full buffer.
        for (size_t at = 4; at + kCDTextPackSize <= buffer.size(); at += kCDTextPackSize)
            if (((buffer[at + 3] >> 4) & 7) == b)
                own.insert(own.end(), buffer.begin() + static_cast<std::ptrdiff_t>(at),
                           buffer.begin() + static_cast<std::ptrdiff_t>(at + kCDTextPackSize));
        TextBlock block;
        block.number = b;
        block.language = languages[b];
        block.text.CreateFromPacks(own.data(), static_cast<int>(own.size()));
        // A block whose packs yield no text is dropped, so the result may be empty even when packs
        // were present.
        if (block.text.HasText)
            blocks.push_back(std::move(block));
    }
    return blocks;
}

// The CD-Text of the disc (entry 0) or of a track, in every language block; the disc's names the
// languages.
void CdTextEntry(std::string& toc, const std::vector<TextBlock>& blocks, int entry) {
    toc += "CD_TEXT {\n";
    if (entry == 0) {
        toc += "  LANGUAGE_MAP {";
        // One block 0 in English gives "LANGUAGE_MAP { 0 : 9 }".
        for (const auto& block : blocks)
            toc += " " + std::to_string(block.number) + " : " + std::to_string(block.language);
        toc += " }\n";
    }
    for (const auto& block : blocks) {
        toc += "  LANGUAGE " + std::to_string(block.number) + " {\n";
        const TCDTextProperties& text = block.text;
        const std::pair<const char*, std::string> items[] = {
            {"TITLE", text.GetTitle(entry)},           {"PERFORMER", text.GetPerformer(entry)},
            {"SONGWRITER", text.GetSongwriter(entry)}, {"COMPOSER", text.GetComposer(entry)},
            {"ARRANGER", text.GetArranger(entry)},     {"MESSAGE", text.GetMessage(entry)},
        };
        for (const auto& [name, value] : items) {
            // The packs hold a lone space for an empty text: such an item is left out.
            if (value.find_first_not_of(' ') == std::string::npos)
                continue;
            toc += "    ";
            toc += name;
            toc += ' ';
            toc += Quoted(value);
            toc += '\n';
        }
        toc += "  }\n";
    }
    toc += "}\n";
}

}  // namespace

// Searches the folders of PATH in order. With PATH unset the text is empty and the loop still runs
// once, looking in the current folder.
bool ProgramRunner::Finds(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    // The bound includes the size itself, so that an empty last entry counts: "/usr/bin:" is
    // searched as "/usr/bin" and then ".".
    for (size_t at = 0; at <= folders.size();) {
        size_t end = folders.find(':', at);
        if (end == std::string::npos)
            end = folders.size();
        // An empty entry is the current folder, as the shell reads it.
        std::string file = end > at ? folders.substr(at, end - at) : std::string(".");
        file.append("/").append(program);
        struct stat info {};
        // The test for a regular file is needed because a folder can pass the execute check as
        // well.
        if (stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(file.c_str(), X_OK) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

// Passing null brings the default back: the next call of Runner makes a new SpawningRunner.
void SetRecordingProgramRunner(std::shared_ptr<ProgramRunner> runner) {
    std::lock_guard lock(g_runner_lock);
    g_runner = std::move(runner);
}

// The empty string marks a sector mode that the table of contents cannot express. Modes that
// arrive without their sync field are named as raw, because Write puts the field back before the
// sectors reach the file.
std::string TocTrackMode(LONG sector_mode) {
    switch (sector_mode) {
    case smMode1_ISO:
        return "MODE1";
    case smMode1_RAW:
    case smMode1_ISO_h_ec:
        return "MODE1_RAW";
    case smMode1_RAW_PW:
        return "MODE1_RAW RW_RAW";
    case smMode2_XA1:
        return "MODE2_FORM1";
    case smMode2_XA2:
        return "MODE2_FORM2";
    case smMode2_XA1_sh_ec:
    case smMode2_XA2_sh_sp:
    case smMode2_XA12_sh:
        return "MODE2_FORM_MIX";
    case smMode2_ISO:
        return "MODE2";
    case smMode2_RAW:
    case smMode2_XA1_h_sh_ec:
    case smMode2_XA2_h_sh_sp:
    case smMode2_ISO_h:
        return "MODE2_RAW";
    case smMode2_RAW_PW:
        return "MODE2_RAW RW_RAW";
    case smCDDA_RAW:
        return "AUDIO";
    case smCDDA_RAW_PW:
        return "AUDIO RW_RAW";
    case smCDDA_PW:
        return "AUDIO RW";
    default:
        return {};
    }
}

// To be checked before Toc, which puts the mode names in without testing them. One track with an
// unknown mode rules out the whole layout, as does a layout without tracks.
bool TocWrites(const TSessionLayout& layout) {
    if (layout.track_count < 1)
        return false;
    for (int t = 0; t < layout.track_count; ++t)
        if (TocTrackMode(layout.tracks[static_cast<size_t>(t)].sector_mode).empty())
            return false;
    return true;
}

std::string TrackIsrc(const TSessionTrackEntry& entry) {
    if (!entry.isrc)
        return {};
    // The field is 16 bytes and need not be terminated, so the length is capped at 16.
    return std::string(reinterpret_cast<const char*>(entry.isrc), strnlen(reinterpret_cast<const char*>(entry.isrc), 16));
}

// Returns the marks after the track's start, which is the first entry. Both the vector's size and
// `index_count` limit them: {0, 500, 900} with a count of 2 gives {500}.
std::vector<LONG> LaterIndexMarks(const TSessionTrackEntry& entry) {
    if (!entry.indexes || entry.indexes->size() < 2 || entry.index_count < 2)
        return {};
    const size_t count = std::min<size_t>(entry.indexes->size(), entry.index_count);
    return std::vector<LONG>(entry.indexes->begin() + 1, entry.indexes->begin() + static_cast<std::ptrdiff_t>(count));
}

// Checks a track's ISRC and index marks before they are put into a table of contents. A track with
// neither is valid.
bool TrackMarksValid(const TSessionTrackEntry& entry) {
    if (entry.isrc) {
        const std::string isrc = TrackIsrc(entry);
        const auto all = [&](size_t from, size_t n, auto is) {
            return std::all_of(isrc.begin() + static_cast<std::ptrdiff_t>(from),
                               isrc.begin() + static_cast<std::ptrdiff_t>(from + n), is);
        };
        const auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
        const auto digit = [](char c) { return c >= '0' && c <= '9'; };
        const auto letter_or_digit = [&](char c) { return letter(c) || digit(c); };
        // The length test must stand before the range tests, which read up to the twelfth
        // character. A code is two letters, three letters or digits and seven digits, as in
        // "AB1C20000007", on an audio track, and the four bytes after it must be zero.
        if (!IsAudio(entry.sector_mode) || isrc.size() != 12 || !all(0, 2, letter) || !all(2, 3, letter_or_digit) ||
            !all(5, 7, digit) || std::any_of(entry.isrc + 12, entry.isrc + 16, [](BYTE b) { return b != 0; }))
            return false;
    }
    if (!entry.indexes || entry.indexes->empty())
        return true;
    // The first mark stands for the track's start and has to be 0.
    if (entry.indexes->front() != 0)
        return false;
    const std::vector<LONG> later = LaterIndexMarks(entry);
    if (later.empty())
        return true;
    // Index numbers end at 99 and the start takes number 1, which leaves 98. With no known length
    // the marks could not be checked against the track's end.
    if (later.size() > 98 || entry.length <= 0)
        return false;
    // Starting from 0 makes a later mark at the start invalid too. Marks must rise strictly and
    // lie before the end: in a track of 1000, {500, 500} and {1000} are both refused.
    LONG before = 0;
    for (LONG mark : later) {
        if (mark <= before || mark >= entry.length)
            return false;
        before = mark;
    }
    return true;
}

bool HasTrackMarks(const TSessionLayout& layout) {
    for (int t = 0; t < layout.track_count; ++t) {
        const TSessionTrackEntry& entry = layout.tracks[static_cast<size_t>(t)];
        // The start mark alone does not count; the test matches LaterIndexMarks, so a true answer
        // from the indexes means there is a mark to write.
        if (entry.isrc || (entry.indexes && entry.indexes->size() > 1 && entry.index_count > 1))
            return true;
    }
    return false;
}

// Copies from the session what must outlast it. The layout is copied with its pointers, so each
// one is then either cleared or turned to the recorder's own data.
TocRecorder::TocRecorder(std::string device, LONG speed, const TSessionLayout& layout)
    : _device(std::move(device)), _speed(speed), _layout(layout) {
    if (layout.cd_text && layout.cd_text_length > 0) {
        // The packs as a reader returns them: a length, two reserved bytes, the packs.
        _cd_text.assign(4, 0);
        // The length goes high byte first: 648 bytes of packs are stored as 02 88.
        _cd_text[0] = static_cast<BYTE>(layout.cd_text_length >> 8);
        _cd_text[1] = static_cast<BYTE>(layout.cd_text_length);
        _cd_text.insert(_cd_text.end(), layout.cd_text, layout.cd_text + layout.cd_text_length);
    }
    _layout.cd_text = nullptr;
    _layout.upc = nullptr;
    if (layout.upc) {
        std::string digits(reinterpret_cast<const char*>(layout.upc), strnlen(reinterpret_cast<const char*>(layout.upc), 16));
        // Only a catalog number of exactly 13 digits is kept; with anything else the disc is
        // recorded without one.
        if (digits.size() == 13 && digits.find_first_not_of("0123456789") == std::string::npos)
            _upc = digits;
    }
    // The entries point at the recorder's own copies of the marks, which outlive the session.
    _indexes.resize(_layout.tracks.size());
    // Both arrays get their final size before pointers into them are handed out; a later resize
    // would leave the entries pointing at freed memory.
    _isrcs.resize(_layout.tracks.size());
    for (size_t t = 0; t < _layout.tracks.size(); ++t) {
        TSessionTrackEntry& entry = _layout.tracks[t];
        if (entry.indexes)
            _indexes[t] = *entry.indexes;
        entry.indexes = entry.indexes ? &_indexes[t] : nullptr;
        if (entry.isrc)
            std::copy(entry.isrc, entry.isrc + 16, _isrcs[t].begin());
        entry.isrc = entry.isrc ? _isrcs[t].data() : nullptr;
    }
}

TocRecorder::~TocRecorder() {
    RemoveFolder();
}

// Prepares the folder and one empty file per track. A failure part way leaves the files and
// descriptors made so far, and RemoveFolder cleans them up on destruction.
LONG TocRecorder::Begin() {
    // Checked before the disc is copied into the folder, which takes as long as the disc is large.
    if (!Runner()->Finds(kRecordingProgram)) {
        _output.assign("The recording program ").append(kRecordingProgram).append(" is not installed.");
        return kDevHardwareError;
    }
    std::error_code error;
    const std::string base = (std::filesystem::temp_directory_path(error) / "framewell-disc-XXXXXX").string();
    std::vector<char> name(base.begin(), base.end());
    name.push_back('\0');
    // mkdtemp writes the chosen name over the six X characters, hence a writable, terminated copy
    // of the path.
    if (!mkdtemp(name.data()))
        return kDevHardwareError;
    _folder = name.data();
    for (int t = 0; t < _layout.track_count; ++t) {
        char file[32];
        std::snprintf(file, sizeof file, "/track%02d.bin", t + 1);
        _files.push_back(_folder + file);
        const int fd = open(_files.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return kDevHardwareError;
        _fds.push_back(fd);
    }
    // One buffer per track for the sector still incomplete between two calls of Write.
    _parts.assign(_fds.size(), {});
    return 0;
}

// Appends to one track's file. Before Begin there are no descriptors, and after Record they are
// -1, so a call out of order gives kDevSequenceError.
LONG TocRecorder::Write(size_t track, const void* bytes, size_t count) {
    if (track >= _fds.size() || _fds[track] < 0)
        return kDevSequenceError;
    if (LacksSync(_layout.tracks[track].sector_mode)) {
        // Each whole sector goes out behind its sync field; a part waits for the rest.
        const size_t size = static_cast<size_t>(SectorSizeOf(_layout.tracks[track].sector_mode));
        std::vector<BYTE>& part = _parts[track];
        const auto* from = static_cast<const BYTE*>(bytes);
        std::vector<BYTE> whole;
        whole.reserve((part.size() + count) / size * (size + sizeof kSync));
        // With sectors of 2340 bytes, calls of 2000 and 3000 bytes go like this: the first writes
        // nothing and keeps 2000; the second completes two sectors, writes 2 × 2352 bytes and
        // keeps 320.
        while (count > 0) {
            const size_t n = std::min(count, size - part.size());
            part.insert(part.end(), from, from + n);
            from += n;
            count -= n;
            if (part.size() == size) {
                whole.insert(whole.end(), kSync, kSync + sizeof kSync);
                whole.insert(whole.end(), part.begin(), part.end());
                part.clear();
            }
        }
        return WriteFile(track, whole.data(), whole.size());
    }
    return WriteFile(track, bytes, count);
}

// write may take fewer bytes than offered, so it is repeated until the count is used up. A full
// disk gets its own code, kDevNoSpace, apart from other failures.
LONG TocRecorder::WriteFile(size_t track, const void* bytes, size_t count) {
    const auto* at = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t n = write(_fds[track], at, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return errno == ENOSPC ? kDevNoSpace : kDevHardwareError;
        at += n;
        count -= static_cast<size_t>(n);
    }
    return 0;
}

std::string TocRecorder::Toc(const TSessionLayout& layout, const std::vector<std::string>& files) {
    return Toc(layout, files, {}, {});
}

std::string TocRecorder::Toc(const TSessionLayout& layout, const std::vector<std::string>& files,
                             const std::vector<BYTE>& cd_text, const std::string& upc) {
    // One mode-2 track makes the whole disc CD_ROM_XA. CD_DA needs every track to be audio, so
    // audio mixed with mode 1 is CD_ROM.
    bool mode2 = false, all_audio = true;
    for (int t = 0; t < layout.track_count; ++t) {
        const LONG mode = layout.tracks[static_cast<size_t>(t)].sector_mode;
        mode2 |= IsMode2(mode);
        all_audio &= IsAudio(mode);
    }
    std::string toc = mode2 ? "CD_ROM_XA\n" : all_audio ? "CD_DA\n" : "CD_ROM\n";
    if (!upc.empty())
        toc += "CATALOG " + Quoted(upc) + "\n";
    const std::vector<TextBlock> text = TextBlocks(cd_text);
    // The disc's own texts are entry 0 and must come before the tracks, as they carry the language
    // map; track t has entry t + 1.
    if (!text.empty())
        CdTextEntry(toc, text, 0);
    for (int t = 0; t < layout.track_count && static_cast<size_t>(t) < files.size(); ++t) {
        const TSessionTrackEntry& entry = layout.tracks[static_cast<size_t>(t)];
        toc += "\nTRACK " + TocTrackMode(entry.sector_mode) + "\n";
        if (const std::string isrc = TrackIsrc(entry); !isrc.empty())
            toc += "ISRC " + Quoted(isrc) + "\n";
        if (!text.empty())
            CdTextEntry(toc, text, t + 1);
        // The first track's two seconds before the program area are the recorder's own.
        const LONG pregap = t == 0 ? entry.pre_gap_length - 150 : entry.pre_gap_length;
        // Raw sectors come whole from the layer, but a pregap is made by the program.
        if (pregap > 0 && RawPregapKind(entry.sector_mode))
            toc += std::string("ZERO ") + RawPregapKind(entry.sector_mode) + " " + Msf(pregap) + "\nSTART\n";
        else if (pregap > 0)
            toc += "PREGAP " + Msf(pregap) + "\n";
        // The program takes sub-channel data beside samples only from a data file.
        if (entry.sector_mode == smCDDA_RAW)
            toc += "AUDIOFILE " + Quoted(files[static_cast<size_t>(t)]) + " 0\n";
        else
            toc += "DATAFILE " + Quoted(files[static_cast<size_t>(t)]) + "\n";
        // Marks count from the track's start, which is not written itself, so the first line here
        // is index 2. A mark at sector 500 becomes 00:06:50.
        for (LONG mark : LaterIndexMarks(entry))
            toc += "INDEX " + Msf(mark) + "\n";
    }
    return toc;
}

LONG TocRecorder::Record() {
    // A track that ends inside a sector was cut short.
    for (const auto& part : _parts)
        if (!part.empty())
            return kDevSequenceError;
    // The result of close is checked because a write error may surface only then. Each descriptor
    // is set to -1, so that RemoveFolder does not close it again and a later Write is refused.
    for (int& fd : _fds) {
        if (fd >= 0 && close(fd) != 0) {
            fd = -1;
            return kDevHardwareError;
        }
        fd = -1;
    }
    const std::string toc_file = _folder + "/disc.toc";
    {
        // The stream lives in its own block, so the file is closed before the program opens it.
        // The flush brings write errors to light first.
        std::ofstream out(toc_file, std::ios::binary);
        out << Toc(_layout, _files, _cd_text, _upc);
        if (!out.flush())
            return kDevHardwareError;
    }
    bool audio = false;
    for (int t = 0; t < _layout.track_count; ++t)
        audio |= IsAudio(_layout.tracks[static_cast<size_t>(t)].sector_mode);
    std::vector<std::string> arguments{kRecordingProgram, "write", "--device", _device, "-n"};
    if (_layout.write_flags & 1)
        arguments.push_back("--simulate");
    // The division rounds down and is held at 1 or more: 7056 gives 40, and 100 gives 1 where the
    // division alone would give 0. With no speed set, the choice is left to the program.
    if (_speed > 0) {
        // The program counts speed in multiples of a CD's single speed, 176 kB/s.
        arguments.push_back("--speed");
        arguments.push_back(std::to_string(std::max<LONG>(1, _speed / 176)));
    }
    // Both bits are required: with 0x200 or 0x002 alone the comparison fails and the disc is not
    // left open for another session.
    if ((_layout.write_flags & 0x202) == 0x202)
        arguments.push_back("--multi");
    // The layer's audio samples are little-endian, as the disc holds them.
    if (audio)
        arguments.push_back("--swap");
    arguments.push_back(toc_file);
    _output.clear();
    const int status = Runner()->Run(arguments, &_output);
    if (status == 0)
        return 0;
    // A negative status means the program did not run at all. Any other non-zero status, including
    // an end by a signal, is reported as a medium error, and `_output` holds what the program
    // printed.
    return status < 0 ? kDevHardwareError : kDevMediumError;
}

// May be called again without harm, since the descriptors are set to -1 and the folder name is
// cleared. It runs in the destructor, so removal uses the form that reports errors through a code,
// and a failure is ignored.
void TocRecorder::RemoveFolder() {
    for (int& fd : _fds)
        if (fd >= 0)
            close(fd), fd = -1;
    if (!_folder.empty()) {
        std::error_code error;
        std::filesystem::remove_all(_folder, error);
        _folder.clear();
    }
}

}  // namespace fw::disc
