/*
 * Reads the title list of a DVD, from a folder or an image, through libdvdread and serves a
 * title's video objects as a read-only IStream. ReadDvdDisc tells recorder discs apart by their
 * folders, then has ReadVideoTitles fill the record and, under the same index, the sector runs in
 * OpenDisc. GetTitleStream hands a title's runs to a TitleStream, which maps stream positions onto
 * disc sectors. The record and its streams share OpenDisc, so the library handle closes when the
 * last of them lets go. Its lock guards the opening, reading and closing of title files.
 */
#include "disc/reader/dvd_disc_reader.h"

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>
#include <strings.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/object/com_ptr.h"
#include "platform/object/stream.h"
#include "platform/object/trace.h"
#include "platform/object/unknown.h"

namespace fw {

namespace {

namespace fs = std::filesystem;

// A run of sectors of a title set's video objects, both ends included.
struct Run {
    // Its length is last - first + 1, so a run of one sector has equal ends.
    uint32_t first = 0, last = 0;
};

// The open disc: shared by the record and by the streams made on it, which may outlive it.
struct OpenDisc {
    std::mutex lock;
    dvd_reader_t* dvd = nullptr;
    // Indexed like the record's titles, from 0. An empty list marks a title that cannot be
    // streamed.
    std::vector<std::vector<Run>> runs;  // per title
    ~OpenDisc() {
        if (dvd)
            DVDClose(dvd);
    }
};

// The record's untyped `reader` points to one of these, which holds the record's share of the
// disc.
struct Holder {
    std::shared_ptr<OpenDisc> disc;
};

// The entry of `folder` named `name` in any case, or empty.
fs::path FindEntry(const fs::path& folder, const char* name) {
    // With an error code given, a folder that is missing or cannot be opened yields an empty loop
    // instead of an exception.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (strcasecmp(entry.path().filename().c_str(), name) == 0)
            return entry.path();
    }
    return {};
}

bool HasFile(const fs::path& folder, const char* sub, const char* file) {
    const fs::path dir = FindEntry(folder, sub);
    return !dir.empty() && !FindEntry(dir, file).empty();
}

// The library's remarks go to the trace, not to the terminal.
void Log(void*, dvd_logger_level_t level, const char* format, va_list args) {
    // Remarks below error level are dropped.
    if (level != DVD_LOGGER_LEVEL_ERROR)
        return;
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    TracePrintf("DVD reader: %s\n", line);
}
const dvd_logger_cb kLogger{&Log};

// Each half byte is one decimal digit: 0x25 is 25, not 37.
int Bcd(uint8_t value) {
    return (value >> 4) * 10 + (value & 0x0F);
}

double Seconds(const dvd_time_t& time) {
    // The top two bits of `frame_u` hold the frame rate and the low six the frame count in BCD:
    // 0x52 means 12 frames at 25 a second, 0.48 seconds.
    const double rate = (time.frame_u >> 6) == 1 ? 25.0 : 30000.0 / 1001.0;
    return Bcd(time.hour) * 3600.0 + Bcd(time.minute) * 60.0 + Bcd(time.second) +
           Bcd(time.frame_u & 0x3F) / rate;
}

// Goes by the title set's first audio stream alone.
int32_t AudioCoding(const ifo_handle_t* vts) {
    if (!vts->vtsi_mat || vts->vtsi_mat->nr_of_vts_audio_streams == 0)
        return kDvdAudioOther;
    switch (vts->vtsi_mat->vts_audio_attr[0].audio_format) {
        case 0:
            return kDvdAudioAc3;
        case 2:
            return kDvdAudioMpeg1;
        case 3:
            return kDvdAudioMpeg2Ext;
        case 4:
            return kDvdAudioLpcm;
        case 6:
            return kDvdAudioDts;
        default:
            return kDvdAudioOther;
    }
}

// The cells of a program chain in play order, one angle of an angle block.
std::vector<Run> CellRuns(const pgc_t* pgc) {
    std::vector<Run> runs;
    if (!pgc || !pgc->cell_playback)
        return runs;
    for (int i = 0; i < pgc->nr_of_cells; ++i) {
        const cell_playback_t& cell = pgc->cell_playback[i];
        // The cells of an angle block are alternatives for the same stretch of playing time;
        // keeping them all would repeat the scene once per angle.
        const bool other_angle =
            cell.block_type == BLOCK_TYPE_ANGLE_BLOCK && cell.block_mode != BLOCK_MODE_FIRST_CELL;
        // A cell that ends before it starts is dropped, since the unsigned length of such a run
        // would wrap round.
        if (other_angle || cell.last_sector < cell.first_sector)
            continue;
        // Cells that touch are joined so that reads can span them: 0-99 followed by 100-249
        // becomes the one run 0-249.
        if (!runs.empty() && runs.back().last + 1 == cell.first_sector) {
            runs.back().last = cell.last_sector;
        } else {
            runs.push_back({cell.first_sector, cell.last_sector});
        }
    }
    return runs;
}

uint32_t ReadVideoTitles(DVDDisc* disc, const std::shared_ptr<OpenDisc>& open) {
    // Number 0 is the video manager, whose title table names the title set and the number within
    // it for each title of the disc.
    ifo_handle_t* vmg = ifoOpen(open->dvd, 0);
    if (!vmg)
        return kDvdReadBadInfo;
    if (!vmg->tt_srpt) {
        ifoClose(vmg);
        return kDvdReadBadInfo;
    }
    const int count = vmg->tt_srpt->nr_of_srpts;
    std::vector<DVDTitle> titles(static_cast<size_t>(count));
    open->runs.assign(static_cast<size_t>(count), {});
    // One slot per title set, so that titles sharing a set share one open IFO. Slot 0 stays
    // unused, and 100 slots cover the highest set number a DVD can have, 99.
    std::vector<ifo_handle_t*> sets(static_cast<size_t>(vmg->vts_atrt ? vmg->vts_atrt->nr_of_vtss + 1 : 100),
                                    nullptr);
    for (int n = 0; n < count; ++n) {
        const title_info_t& info = vmg->tt_srpt->title[n];
        DVDTitle& title = titles[static_cast<size_t>(n)];
        title.title_set = info.title_set_nr;
        // A title that cannot be resolved is skipped but keeps its place and an empty run list, so
        // the numbers of the titles after it do not shift.
        if (info.title_set_nr == 0 || info.title_set_nr >= sets.size())
            continue;
        ifo_handle_t*& vts = sets[info.title_set_nr];
        if (!vts)
            vts = ifoOpen(open->dvd, info.title_set_nr);
        // Title and program chain numbers count from 1, so zero is refused before 1 is taken off
        // for the index.
        if (!vts || !vts->vts_ptt_srpt || !vts->vts_pgcit || info.vts_ttn == 0 ||
            info.vts_ttn > vts->vts_ptt_srpt->nr_of_srpts)
            continue;
        const ttu_t& ttu = vts->vts_ptt_srpt->title[info.vts_ttn - 1];
        if (ttu.nr_of_ptts == 0)
            continue;
        // The chain that holds the first chapter stands for the whole title; its cells and playing
        // time are the ones used.
        const int pgcn = ttu.ptt[0].pgcn;
        if (pgcn < 1 || pgcn > vts->vts_pgcit->nr_of_pgci_srp)
            continue;
        const pgc_t* pgc = vts->vts_pgcit->pgci_srp[pgcn - 1].pgc;
        title.program_chain = pgcn;
        title.duration = pgc ? Seconds(pgc->playback_time) : 0;
        // The aspect is stored as digits, 169 for 16:9 and 43 for 4:3.
        title.aspect = vts->vtsi_mat && vts->vtsi_mat->vts_video_attr.display_aspect_ratio == 3 ? 169 : 43;
        title.audio = AudioCoding(vts);
        auto runs = CellRuns(pgc);
        uint64_t sectors = 0;
        for (const Run& run : runs)
            sectors += uint64_t{run.last} - run.first + 1;
        if (!runs.empty()) {
            // The last sector is reckoned from the total length, as if the runs lay end to end:
            // runs 0-99 and 200-249 give 0 and 149. Reading goes by the runs, not by these two
            // fields.
            title.first_sector = runs.front().first;
            title.last_sector = static_cast<uint32_t>(title.first_sector + sectors - 1);
        }
        open->runs[static_cast<size_t>(n)] = std::move(runs);
    }
    // The sets stay open until here because the chains read above belong to them; the runs are
    // copies and outlast them.
    for (ifo_handle_t* vts : sets)
        if (vts)
            ifoClose(vts);
    ifoClose(vmg);
    disc->title_count = count;
    // The record owns this array until RemoveStruct frees it. A disc with no titles gets null and
    // still counts as read.
    disc->titles = count ? new DVDTitle[static_cast<size_t>(count)] : nullptr;
    std::copy(titles.begin(), titles.end(), disc->titles);
    return kDvdReadOk;
}

// Reads a title's runs in order as one byte stream.
class TitleStream final : public ComObject<IStream> {
public:
    // Takes over `file`, which the destructor closes. A block size of zero is raised to one
    // sector, since an empty block would let Read make no progress.
    TitleStream(std::shared_ptr<OpenDisc> disc, dvd_file_t* file, std::vector<Run> runs,
                uint32_t block_sectors)
        : _disc(std::move(disc)),
          _file(file),
          _runs(std::move(runs)),
          _block_sectors(std::max<uint32_t>(1, block_sectors)) {
        for (const Run& run : _runs)
            _size += (uint64_t{run.last} - run.first + 1) * DVD_VIDEO_LB_LEN;
    }
    // The guard is released at the end of this body, before `_disc` is let go. So the file closes
    // before the disc can, and the mutex outlives its guard.
    ~TitleStream() override {
        std::lock_guard lock(_disc->lock);
        DVDCloseFile(_file);
    }

    uint64_t Size() const { return _size; }

    HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
        if (read)
            *read = 0;
        if (!buffer && size)
            return STG_E_INVALIDPOINTER;
        auto* out = static_cast<uint8_t*>(buffer);
        ULONG done = 0;
        // Each pass copies what the current block still holds, so one call may cross blocks and
        // runs. At or past the end the loop does not start.
        while (done < size && _position < _size) {
            const uint64_t sector = _position / DVD_VIDEO_LB_LEN;
            if (!Load(sector)) {
                // A sector that cannot be read is an error, not the end of the title.
                if (read)
                    *read = done;
                // The position already stands behind the bytes delivered, so `read` and the
                // position agree even on failure.
                return E_FAIL;
            }
            const uint64_t offset = _position - _block_first * DVD_VIDEO_LB_LEN;
            const uint64_t take = std::min<uint64_t>(size - done, _block.size() - offset);
            std::memcpy(out + done, _block.data() + offset, take);
            done += static_cast<ULONG>(take);
            _position += take;
        }
        if (read)
            *read = done;
        // A short read at the end is a success with S_FALSE: with 100 bytes left, a request for
        // 4096 gives 100.
        return done == size ? S_OK : S_FALSE;
    }
    HRESULT Write(const void*, ULONG, ULONG* written) override {
        if (written)
            *written = 0;
        return STG_E_ACCESSDENIED;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        LONGLONG base = 0;
        switch (origin) {
            case STREAM_SEEK_SET:
                base = 0;
                break;
            case STREAM_SEEK_CUR:
                base = static_cast<LONGLONG>(_position);
                break;
            case STREAM_SEEK_END:
                base = static_cast<LONGLONG>(_size);
                break;
            default:
                return STG_E_INVALIDFUNCTION;
        }
        LONGLONG target = 0;
        // A move that overflows or lands before the start leaves the position as it was. Landing
        // past the end is allowed, and Read then delivers nothing.
        if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0)
            return STG_E_INVALIDFUNCTION;
        _position = static_cast<uint64_t>(target);
        if (position)
            position->QuadPart = _position;
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read,
                   ULARGE_INTEGER* written) override {
        if (read)
            read->QuadPart = 0;
        if (written)
            written->QuadPart = 0;
        if (!target)
            return STG_E_INVALIDPOINTER;
        std::vector<uint8_t> chunk(32768);
        uint64_t left = size.QuadPart;
        while (left) {
            ULONG got = 0, put = 0;
            const HRESULT hr =
                Read(chunk.data(), static_cast<ULONG>(std::min<uint64_t>(left, chunk.size())), &got);
            if (FAILED(hr))
                return hr;
            // The end of the title ends the copy with success even if fewer than `size` bytes were
            // there; `read` tells how many.
            if (!got)
                break;
            if (read)
                read->QuadPart += got;
            const HRESULT wr = target->Write(chunk.data(), got, &put);
            if (written)
                written->QuadPart += put;
            if (FAILED(wr))
                return wr;
            left -= got;
        }
        return S_OK;
    }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return STG_E_INVALIDFUNCTION; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    // The name stays null whatever the flags ask, so the caller has none to free.
    HRESULT Stat(STATSTG* stat, DWORD) override {
        if (!stat)
            return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = _size;
        stat->grfMode = STGM_READ;
        return S_OK;
    }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

private:
    // Makes the block that holds stream sector `sector` current.
    bool Load(uint64_t sector) {
        // Small reads in sequence are served from the block in memory without going to the disc.
        if (!_block.empty() && sector >= _block_first &&
            sector < _block_first + _block.size() / DVD_VIDEO_LB_LEN)
            return true;
        uint64_t skipped = 0;
        for (const Run& run : _runs) {
            const uint64_t length = uint64_t{run.last} - run.first + 1;
            // `skipped` counts the stream sectors in earlier runs. With runs 100-149 and 300-399,
            // stream sector 60 is 10 into the second run, disc sector 310.
            if (sector < skipped + length) {
                const uint64_t within = sector - skipped;
                // The block is cut at the end of the run, because the next stream sector lies
                // elsewhere on the disc.
                const uint64_t count = std::min<uint64_t>(_block_sectors, length - within);
                _block.resize(count * DVD_VIDEO_LB_LEN);
                // Streams of one disc share the library handle, so their reads take turns. The
                // lock does not cover this stream's own position and block.
                std::lock_guard lock(_disc->lock);
                const ssize_t got = DVDReadBlocks(_file, static_cast<int>(run.first + within),
                                                  static_cast<size_t>(count), _block.data());
                // The block was already resized for the new sectors. Emptying it keeps the test at
                // the top from taking it for the sectors loaded before.
                if (got != static_cast<ssize_t>(count)) {
                    _block.clear();
                    return false;
                }
                _block_first = sector;
                return true;
            }
            skipped += length;
        }
        return false;
    }

    std::shared_ptr<OpenDisc> _disc;
    dvd_file_t* _file;
    std::vector<Run> _runs;
    uint32_t _block_sectors;
    uint64_t _size = 0;
    uint64_t _position = 0;
    std::vector<uint8_t> _block;
    // A sector of the stream, counted across the runs, not a sector of the disc.
    uint64_t _block_first = 0;
};

}  // namespace

// Resets the record without freeing what it held, so one already filled must go through
// RemoveStruct first.
uint32_t ReadDvdDisc(DVDDisc* disc, const char* path) {
    if (!disc)
        return kDvdReadOpenFailed;
    *disc = DVDDisc{};
    std::error_code error;
    if (!path || !*path || !fs::exists(path, error))
        return kDvdReadNoPath;
    fs::path where(path);
    // Only a folder can be sorted by its contents here; an image file goes straight to the
    // library.
    if (fs::is_directory(where, error)) {
        // A VIDEO_TS folder itself stands for the disc it lies on.
        if (!FindEntry(where, "VIDEO_TS.IFO").empty() &&
            strcasecmp(where.filename().c_str(), "VIDEO_TS") == 0)
            where = where.parent_path();
        // The kind is set even though the call reports no titles, so the caller can tell a
        // recorder's disc from one that is no DVD.
        if (HasFile(where, "DVD_RTAV", "VR_MANGR.IFO")) {
            disc->kind = kDvdKindMinusVr;
            return kDvdReadNoTitles;
        }
        if (HasFile(where, "VIDEO_RM", "VIDEO_RM.IFO")) {
            disc->kind = kDvdKindPlusVr;
            return kDvdReadNoTitles;
        }
        if (!HasFile(where, "VIDEO_TS", "VIDEO_TS.IFO"))
            return kDvdReadNotDvd;
    }
    auto open = std::make_shared<OpenDisc>();
    open->dvd = DVDOpen2(nullptr, &kLogger, where.c_str());
    if (!open->dvd)
        return kDvdReadOpenFailed;
    const uint32_t result = ReadVideoTitles(disc, open);
    // A folder has been shown to hold VIDEO_TS.IFO, so bad information there means a damaged disc;
    // for an image it means the file is no DVD. On either return `open` goes out of scope and
    // closes the disc.
    if (result != kDvdReadOk)
        return result == kDvdReadBadInfo && !fs::is_directory(where, error) ? kDvdReadNotDvd : result;
    disc->kind = kDvdKindVideo;
    disc->reader = new Holder{std::move(open)};
    return kDvdReadOk;
}

uint32_t GetTitleStream(DVDDisc* disc, int title, unsigned long block_size, IStream** out) {
    if (out)
        *out = nullptr;
    // Titles count from 1 here and from 0 in the arrays.
    if (!disc || !out || !disc->reader || title < 1 || title > disc->title_count)
        return kDvdReadBadTitle;
    const auto& open = static_cast<Holder*>(disc->reader)->disc;
    const DVDTitle& record = disc->titles[title - 1];
    const auto& runs = open->runs[static_cast<size_t>(title - 1)];
    if (runs.empty())
        return kDvdReadTestFailed;
    dvd_file_t* file = nullptr;
    {
        // Held only for the opening. The test read below takes the same mutex, which is not
        // recursive, and would wait for ever if this scope were wider.
        std::lock_guard lock(open->lock);
        file = DVDOpenFile(open->dvd, record.title_set, DVD_READ_TITLE_VOBS);
    }
    if (!file)
        return kDvdReadTestFailed;
    // Rounds down to whole sectors but never below one: 10000 bytes give 4 sectors of 2048, and
    // 500 give 1.
    const uint32_t sectors =
        static_cast<uint32_t>(std::max<unsigned long>(block_size, DVD_VIDEO_LB_LEN) / DVD_VIDEO_LB_LEN);
    // From here the stream owns `file`, and the failure return below closes it through the
    // destructor.
    ComPtr<TitleStream> stream(new TitleStream(open, file, runs, sectors));
    uint8_t test[3 * DVD_VIDEO_LB_LEN];
    // Reads up to three sectors, fewer for a shorter title, so that an unreadable title fails here
    // and not at the caller's first read.
    const ULONG want = static_cast<ULONG>(std::min<uint64_t>(sizeof test, stream->Size()));
    ULONG got = 0;
    const HRESULT hr = stream->Read(test, want, &got);
    // E_FAIL or a short read becomes the test failure code; another failure is passed on as its
    // own value.
    if (FAILED(hr) || got != want)
        return hr == E_FAIL || SUCCEEDED(hr) ? kDvdReadTestFailed : static_cast<uint32_t>(hr);
    // The test moved the position, and the caller expects to start at byte 0.
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    *out = stream.Detach();
    return kDvdReadOk;
}

uint32_t RemoveStruct(DVDDisc* disc) {
    if (!disc)
        return 0;
    // Drops only the record's share: streams already handed out keep the disc open and go on
    // working. The pointers are nulled, so a second call does no harm.
    delete static_cast<Holder*>(disc->reader);
    disc->reader = nullptr;
    delete[] disc->titles;
    disc->titles = nullptr;
    disc->title_count = 0;
    return 0;
}

}  // namespace fw
