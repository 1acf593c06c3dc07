/*
 * Parses a cue sheet with libcue and answers questions about its tracks. LoadFromFile does the
 * work: it checks the sheet and each track's data file and fills one list. The getters read that
 * list by an index counted from zero, so index 0 is the sheet's track 1. The sheet gives positions
 * in sectors while the reader answers with a byte offset, so Load adds up the sectors before a
 * track at their own sizes.
 */
#include "disc/access/cue_sheet_reader.h"

#include <libcue.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "disc/access/disc_base.h"
#include "platform/system/cue_names.h"
#include "platform/system/files.h"
#include "platform/system/quiet_call.h"

namespace fw::disc {
namespace {

// A track as the sheet gives it.
struct CueTrack {
    std::string file;
    TSectorMode mode = smMode1_ISO;
    LONG length = 0;
    LONG pre_gap = 0;
    LONGLONG offset = 0;
};

// Maps libcue's track modes to the sector modes that fix the sector size in Load. Plain Mode 2 and
// mixed forms both give smMode2_XA12_sh, and a value outside the list falls back to smMode1_ISO.
TSectorMode ModeOf(enum TrackMode mode) {
    switch (mode) {
    case MODE_AUDIO:
        return smCDDA_RAW;
    case MODE_MODE1:
        return smMode1_ISO;
    case MODE_MODE1_RAW:
        return smMode1_RAW;
    case MODE_MODE2:
    case MODE_MODE2_FORM_MIX:
        return smMode2_XA12_sh;
    case MODE_MODE2_FORM1:
        return smMode2_XA1;
    case MODE_MODE2_FORM2:
        return smMode2_XA2;
    case MODE_MODE2_RAW:
        return smMode2_RAW;
    }
    return smMode1_ISO;
}

// The size of a track's data file; -1, with the reason in `why`, when it is no file that can be read.
// A folder or a pipe has no sectors, and reading a pipe would wait for a writer.
int64_t FileSizeOf(const std::string& path, std::string* why) {
    // stat follows symbolic links, so a link to a regular file passes. Failure is -1 and not 0,
    // because an empty file can still be examined; Load then refuses it for holding no whole
    // sector.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        *why = std::strerror(errno);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        *why = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "it is not a regular file";
        return -1;
    }
    return info.st_size;
}

class TCueSheetReader : public TDiscApiObject, public ICueSheetReader {
public:
    explicit TCueSheetReader(IUnknown* outer) : TDiscApiObject("TCueSheetReader", outer) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == ICueSheetReader::kIid)
            return GetInterface(static_cast<ICueSheetReader*>(this), object);
        return TDiscApiObject::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT GetPreGap(LONG index, LONG* value) override {
        return SafeCall([&] { *value = At(index).pre_gap; });
    }
    HRESULT GetTrackCount(LONG* value) override {
        *value = static_cast<LONG>(_tracks.size());
        return S_OK;
    }
    HRESULT GetLength(LONG index, LONG* value) override {
        return SafeCall([&] { *value = At(index).length; });
    }
    HRESULT GetSectorMode(LONG index, TSectorMode* value) override {
        return SafeCall([&] { *value = At(index).mode; });
    }
    HRESULT GetDataOffset(LONG index, LONGLONG* value) override {
        return SafeCall([&] { *value = At(index).offset; });
    }
    HRESULT GetFileName(LONG index, BSTR* value) override {
        return SafeCall([&] { *value = AllocBstr(Utf8ToUtf16(At(index).file)); });
    }
    HRESULT LoadFromFile(const OLECHAR* file_name) override {
        return SafeCall([&] { Load(Utf16ToUtf8(BstrText(file_name))); });
    }

private:
    // Throws for an index outside the list, which is why the getters call it inside SafeCall.
    // Before a load the list is empty, so index 0 is refused too.
    const CueTrack& At(LONG index) const {
        if (index < 0 || static_cast<size_t>(index) >= _tracks.size())
            throw EOleException(Format("List index out of bounds (%d)", static_cast<int>(index)), E_INVALIDARG);
        return _tracks[static_cast<size_t>(index)];
    }

    void Load(const std::string& path) {
        // Emptied before anything can fail, so a refused sheet does not leave the previous sheet's
        // tracks in place.
        _tracks.clear();
        std::ifstream in;
        if (!fw::OpenFileStreamForReading(in, path))
            throw EOleException("Cannot open the cue sheet " + path, STG_E_FILENOTFOUND);
        std::stringstream text;
        text << in.rdbuf();
        // A cue sheet is a small text; anything larger is not one.
        if (text.str().size() > (1 << 20))
            throw EOleException("Not a cue sheet: " + path, E_FAIL);
        // The parser prints its complaints about a bad sheet; the refusal below says it once.
        std::unique_ptr<Cd, decltype(&cd_delete)> cd(nullptr, cd_delete);
        // The parser returns null for text it cannot parse. The pointer's deleter frees the parsed
        // sheet on each way out, the throws below included.
        RunQuietly([&] { cd.reset(cue_parse_string(text.str().c_str())); });
        if (!cd || cd_get_ntrack(cd.get()) < 1)
            throw EOleException("Not a cue sheet: " + path, E_FAIL);
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        const int count = cd_get_ntrack(cd.get());
        struct Raw {
            long start, length;
        };
        // Keeps start and length as the sheet gives them, because entry.length may be filled from
        // the file size further down, while the gap is reckoned from the sheet's own numbers.
        std::vector<Raw> raw;
        for (int i = 1; i <= count; ++i) {
            Track* track = cd_get_track(cd.get(), i);
            if (!track)
                throw EOleException("Not a cue sheet: " + path, E_FAIL);
            CueTrack entry;
            const char* file = track_get_filename(track);
            if (!file || !*file)
                throw EOleException(Format("Track %d of the cue sheet names no file", i), E_FAIL);
            const std::string name = CueSheetFileName(file);
            const std::filesystem::path named(name);
            // Relative names count from the sheet's folder, not from the working directory of the
            // process.
            entry.file = named.is_absolute() ? name : (folder / named).string();
            entry.mode = ModeOf(track_get_mode(track));
            entry.pre_gap = static_cast<LONG>(std::max(0L, track_get_zero_pre(track)));
            const long start = track_get_start(track);
            if (start < 0)
                throw EOleException(Format("Track %d of the cue sheet has no start", i), E_FAIL);
            raw.push_back({start, track_get_length(track)});
            const LONG size = SectorSizeOf(entry.mode);
            // Tracks in one file can differ in sector size, so the offset is built on the previous
            // track. With 1000 sectors of 2048 bytes at offset 0, and this track starting at 1150
            // with sectors of 2352 bytes, the gap is 150 and the offset 2048000 + 352800 =
            // 2400800. When the file differs from the previous track's, `start` times the sector
            // size is enough.
            if (!_tracks.empty() && _tracks.back().file == entry.file) {
                const CueTrack& previous = _tracks.back();
                const Raw& before = raw[raw.size() - 2];
                const long gap = start - (before.start + std::max(0L, before.length));
                entry.offset = previous.offset + static_cast<LONGLONG>(previous.length) * SectorSizeOf(previous.mode) +
                               static_cast<LONGLONG>(std::max(0L, gap)) * size;
            } else {
                entry.offset = static_cast<LONGLONG>(start) * size;
            }
            // A track's sectors lie within its file: one that starts or ends past its end would be
            // copied short or empty.
            std::string why;
            const int64_t file_size = FileSizeOf(entry.file, &why);
            if (file_size < 0)
                throw EOleException(Format("Track %d of the cue sheet %s names the file %s, which cannot be read: %s", i,
                                           path.c_str(), entry.file.c_str(), why.c_str()),
                                    STG_E_FILENOTFOUND);
            // One whole sector must fit, which also keeps the division below from giving a length
            // of zero.
            if (entry.offset + size > file_size)
                throw EOleException(Format("Track %d of the cue sheet %s starts at sector %ld, past the end of %s "
                                           "(%lld bytes)",
                                           i, path.c_str(), start, entry.file.c_str(),
                                           static_cast<long long>(file_size)),
                                    E_FAIL);
            if (raw.back().length > 0) {
                entry.length = static_cast<LONG>(raw.back().length);
                if (entry.offset + static_cast<int64_t>(entry.length) * size > file_size)
                    throw EOleException(Format("Track %d of the cue sheet %s ends past the end of %s (%lld bytes)", i,
                                               path.c_str(), entry.file.c_str(), static_cast<long long>(file_size)),
                                        E_FAIL);
            } else {
                // The sheet gives no length, as for the last track of a file, so the track takes
                // the rest of it. A partial sector at the end is dropped: 5000 bytes at 2048 a
                // sector make 2 sectors.
                entry.length = static_cast<LONG>((file_size - entry.offset) / size);
            }
            _tracks.push_back(entry);
        }
    }

    std::vector<CueTrack> _tracks;
};

}  // namespace

HRESULT CreateCueSheetReader(IUnknown* outer, REFIID iid, void** object) {
    return CreateLayerObject<TCueSheetReader>(outer, iid, object);
}

}  // namespace fw::disc
