// A cue sheet with its data files as a disc in a drive: the tracks lie where the sheet's FILE and
// INDEX lines put them, and sectors are read from those files.

#include <libcue.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/multimedia/cd_drive.h"
#include "platform/object/trace.h"
#include "platform/system/cue_names.h"
#include "platform/system/files.h"
#include "platform/system/quiet_call.h"

namespace fw {
namespace {

// A cue sheet is a small text; anything larger is not one.
constexpr off_t kMaxCueSheetBytes = 1 << 20;

// A track of a cue sheet as the disc holds it: where it lies on the disc and in which file.
struct ImageTrack {
    int number = 0;
    bool audio = true;
    int32_t lba = 0;     // first sector on the disc
    int32_t length = 0;  // sectors
    std::string file;
    int64_t offset = 0;  // of its first sector in the file
    int sector_bytes = kCdAudioSectorBytes;
};

// The number (from 1) of the first TRACK that no INDEX 01 follows before the next one, 0 for none:
// told here, as the sheet's parser only calls it a syntax error.
int TrackWithoutStart(const std::string& text) {
    int track = 0;
    bool started = true;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        line.erase(0, line.find_first_not_of(" \t"));
        if (line.compare(0, 6, "TRACK ") == 0) {
            if (!started)
                return track;
            ++track;
            started = false;
        } else if (line.compare(0, 6, "INDEX ") == 0 && line.find_first_not_of(" \t", 6) != std::string::npos &&
                   line.compare(line.find_first_not_of(" \t", 6), 2, "01") == 0) {
            started = true;
        }
    }
    return started ? 0 : track;
}

int SectorBytesOf(enum TrackMode mode) {
    switch (mode) {
    case MODE_MODE1:
        return 2048;
    case MODE_MODE2:
        return 2336;
    default:
        return kCdAudioSectorBytes;
    }
}

// The tracks of a cue sheet, each in the data file that its FILE line names (beside the sheet
// unless absolute), one after another on the disc; empty with `why` set when it cannot be laid out.
std::vector<ImageTrack> ReadCueTracks(const std::string& cue_path, std::string* why) {
    struct stat status {};
    std::unique_ptr<std::FILE, decltype(&std::fclose)> in(nullptr, std::fclose);
    if (::stat(cue_path.c_str(), &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))) {
        *why = "the cue sheet " + cue_path + " is no cue sheet";
        return {};
    }
    errno = 0;
    in.reset(OpenFileStreamForReading(cue_path));
    if (!in || ::fstat(::fileno(in.get()), &status) != 0) {
        *why = "cannot read the cue sheet " + cue_path + ": " + std::strerror(errno ? errno : ENOENT);
        return {};
    }
    if (!S_ISREG(status.st_mode) || status.st_size > kMaxCueSheetBytes) {
        *why = "the cue sheet " + cue_path + " is no cue sheet";
        return {};
    }
    std::string text;
    char chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in.get())) > 0;) text.append(chunk, got);
    if (const int track = TrackWithoutStart(text); track > 0) {
        *why = "track " + std::to_string(track) + " of the cue sheet " + cue_path + " has no INDEX 01";
        return {};
    }
    // The parser prints its complaints about a bad sheet; the refusal below says it once.
    std::unique_ptr<Cd, decltype(&cd_delete)> cd(nullptr, cd_delete);
    RunQuietly([&] { cd.reset(cue_parse_string(text.c_str())); });
    if (!cd || cd_get_ntrack(cd.get()) < 1) {
        *why = "the cue sheet " + cue_path + " cannot be read: it is no cue sheet, or a track of it has no INDEX 01";
        return {};
    }
    const std::filesystem::path folder = std::filesystem::path(cue_path).parent_path();
    std::vector<ImageTrack> tracks;
    int32_t file_base = 0;  // where the current file's first sector lies on the disc
    for (int i = 1; i <= cd_get_ntrack(cd.get()); ++i) {
        Track* track = cd_get_track(cd.get(), i);
        const char* file = track ? track_get_filename(track) : nullptr;
        if (!file || !*file) {
            *why = "track " + std::to_string(i) + " of the cue sheet " + cue_path + " names no data file";
            return {};
        }
        const std::string name = CueSheetFileName(file);
        const std::filesystem::path named(name);
        ImageTrack entry;
        entry.number = i;
        entry.file = (named.is_absolute() ? named : folder / named).string();
        entry.audio = track_get_mode(track) == MODE_AUDIO;
        entry.sector_bytes = SectorBytesOf(track_get_mode(track));
        const long start = track_get_start(track);
        if (start < 0) {
            *why = "track " + std::to_string(i) + " of the cue sheet " + cue_path + " has no INDEX 01";
            return {};
        }
        struct stat data {};
        if (::stat(entry.file.c_str(), &data) != 0) {
            *why = "the cue sheet " + cue_path + " names the file " + entry.file + ", which cannot be read: " +
                   std::strerror(errno);
            return {};
        }
        if (!S_ISREG(data.st_mode)) {
            *why = "the cue sheet " + cue_path + " names " + entry.file + ", which is not a file";
            return {};
        }
        if (!tracks.empty() && tracks.back().file != entry.file) {
            const ImageTrack& last = tracks.back();
            file_base = last.lba + last.length;
        }
        entry.offset = int64_t(start) * entry.sector_bytes;
        entry.lba = file_base + int32_t(start);
        const long length = track_get_length(track);
        entry.length = length > 0 ? int32_t(length)
                                  : int32_t(std::max<int64_t>(0, (int64_t(data.st_size) - entry.offset) / entry.sector_bytes));
        // A track of the same file runs up to the next one's start, its pre-gap included.
        if (!tracks.empty() && tracks.back().file == entry.file)
            tracks.back().length = entry.lba - tracks.back().lba;
        if (!tracks.empty() && tracks.back().length <= 0) {
            *why = "track " + std::to_string(i - 1) + " of the cue sheet " + cue_path + " holds no sector";
            return {};
        }
        if (entry.length <= 0) {
            *why = "track " + std::to_string(i) + " of the cue sheet " + cue_path + " holds no sector of " + entry.file;
            return {};
        }
        tracks.push_back(entry);
    }
    return tracks;
}

// A cue sheet with its data files: a disc in a drive whose tray can be opened and shut. A drive
// reads no sound from a data track: its sectors are not samples.
class ImageDrive final : public CdDrive {
public:
    ImageDrive(std::string sheet, std::vector<ImageTrack> tracks) : _sheet(std::move(sheet)), _tracks(std::move(tracks)) {}

    std::vector<std::string> Files() const override {
        std::vector<std::string> files{_sheet};
        for (const ImageTrack& track : _tracks)
            if (std::find(files.begin(), files.end(), track.file) == files.end())
                files.push_back(track.file);
        return files;
    }

    bool HasDisc() override { return !_ejected; }
    bool ReadToc(CdTableOfContents* toc) override {
        if (_ejected)
            return false;
        CdTableOfContents read;
        read.first_track = _tracks.front().number;
        read.last_track = _tracks.back().number;
        for (const ImageTrack& track : _tracks)
            read.entries.push_back({track.number, track.audio, track.lba});
        read.entries.push_back({kCdLeadOutTrack, false, _tracks.back().lba + _tracks.back().length});
        *toc = std::move(read);
        return true;
    }
    bool ReadAudio(int32_t lba, int count, uint8_t* out) override {
        if (_ejected || lba < 0 || count <= 0)
            return false;
        for (int n = 0; n < count; ++n) {
            const int32_t sector = lba + n;
            const ImageTrack* track = nullptr;
            for (const ImageTrack& t : _tracks)
                if (sector >= t.lba && sector < t.lba + t.length)
                    track = &t;
            if (!track || !track->audio || !ReadSector(*track, sector, out + size_t(n) * kCdAudioSectorBytes))
                return false;
        }
        return true;
    }
    bool Eject() override {
        if (_locked)
            return false;
        _ejected = true;
        return true;
    }
    bool Load() override {
        _ejected = false;
        return true;
    }
    bool LockMedia(bool locked) override {
        _locked = locked;
        return true;
    }

private:
    bool ReadSector(const ImageTrack& track, int32_t sector, uint8_t* out) {
        if (_open_file != track.file) {
            _file.reset(OpenFileStreamForReading(track.file));
            _open_file = _file ? track.file : std::string();
        }
        if (!_file)
            return false;
        const int64_t at = track.offset + int64_t(sector - track.lba) * track.sector_bytes;
        return ::fseeko(_file.get(), off_t(at), SEEK_SET) == 0 &&
               std::fread(out, 1, kCdAudioSectorBytes, _file.get()) == size_t(kCdAudioSectorBytes);
    }

    std::string _sheet;
    std::vector<ImageTrack> _tracks;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> _file{nullptr, &std::fclose};
    std::string _open_file;
    bool _ejected = false;
    bool _locked = false;
};

}  // namespace

std::unique_ptr<CdDrive> OpenCdImage(const std::string& cue_path) {
    std::string why;
    std::vector<ImageTrack> tracks = ReadCueTracks(cue_path, &why);
    if (tracks.empty()) {
        TracePrintf("CdDrive: %s\n", why.c_str());
        return nullptr;
    }
    return std::make_unique<ImageDrive>(cue_path, std::move(tracks));
}

std::string CdImageProblem(const std::string& cue_path) {
    std::string why;
    return ReadCueTracks(cue_path, &why).empty() ? why : std::string();
}

}  // namespace fw
