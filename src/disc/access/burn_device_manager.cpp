#include "disc/access/burn_device_manager.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include "disc/access/burn_library.h"
#include "disc/access/cd_text.h"
#include "disc/access/disc_base.h"
#include "disc/access/toc_recorder.h"

namespace fw::disc {
namespace {

using namespace burn;

std::mutex g_library_lock;
int g_library_users = 0;

bool InitLibrary() {
    std::lock_guard lock(g_library_lock);
    if (g_library_users == 0) {
        if (!Burn().initialize())
            return false;
        // The library prints nothing of its own: its complaints are queued and told with our error.
        Burn().msgs_set_severities(const_cast<char*>("SORRY"), const_cast<char*>("NEVER"), const_cast<char*>("framewell: "));
    }
    ++g_library_users;
    return true;
}

// The library's queued complaints since the last look, the latest last, in one line.
std::string LibraryComplaints() {
    std::string said;
    int code = 0, os_errno = 0;
    char text[BURN_MSGS_MESSAGE_LEN] = {};
    char severity[80] = {};
    while (Burn().msgs_obtain(const_cast<char*>("SORRY"), &code, text, &os_errno, severity) == 1) {
        std::string line = text;
        while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
            line.pop_back();
        // The system's reason, where the library gives one and does not say it already.
        if (!line.empty() && os_errno != 0 && line.find(std::strerror(os_errno)) == std::string::npos)
            line += std::string(": ") + std::strerror(os_errno);
        if (!line.empty())
            said = said.empty() ? line : said + "; " + line;
    }
    return said;
}

void EndLibrary() {
    std::lock_guard lock(g_library_lock);
    if (--g_library_users == 0)
        Burn().finish();
}

WORD MediumTypeOfProfile(int profile) {
    switch (profile) {
    case 0x08:
        return dmtCDROM;
    case 0x09:
        return dmtCDR;
    case 0x0A:
        return dmtCDRW;
    case 0x10:
        return dmtDVDROM;
    case 0x11:
        return dmtDVDR;
    case 0x12:
        return dmtDVDRAM;
    case 0x13:
    case 0x14:
        return dmtDVDRW;
    case 0x15:
    case 0x16:
        return dmtDVDR_DL;
    case 0x1A:
        return dmtDVDPRW;
    case 0x1B:
        return dmtDVDPR;
    case 0x2A:
        return dmtDVDPRW_DL;
    case 0x2B:
        return dmtDVDPR_DL;
    default:
        // A file behind a pseudo-drive takes what a DVD-R takes.
        return dmtDVDR;
    }
}

bool MixesDataAndAudio(const TSessionLayout& layout) {
    bool audio = false, data = false;
    for (int t = 0; t < layout.track_count; ++t)
        (layout.tracks[static_cast<size_t>(t)].sector_mode == smCDDA_RAW ? audio : data) = true;
    return audio && data;
}

// A CD written track-at-once has two seconds before each track, those of the first being the
// lead-in's, and no post-gaps: other gaps the drive would change.
bool TrackAtOnceKeepsGaps(const TSessionLayout& layout) {
    for (int t = 0; t < layout.track_count; ++t) {
        const TSessionTrackEntry& entry = layout.tracks[static_cast<size_t>(t)];
        if ((t == 0 ? entry.pre_gap_length > 150 : entry.pre_gap_length != 150) || entry.post_gap_length > 0)
            return false;
    }
    return true;
}

bool AllLengthsKnown(const TSessionLayout& layout) {
    for (int t = 0; t < layout.track_count; ++t)
        if (layout.tracks[static_cast<size_t>(t)].length <= 0)
            return false;
    return true;
}

// The data of one track on its way into the library: a bounded buffer that WriteData fills and
// the library's writing thread empties one sector at a time, without a system call for either.
class TrackFeed {
public:
    explicit TrackFeed(off_t size) : _size(size), _ring(kCapacity) {}

    // A source of the library's kind over a new feed; the feed lives until the library and the
    // drive have both let the source go.
    static burn_source* MakeSource(off_t size, TrackFeed** feed) {
        auto* source = static_cast<burn_source*>(std::calloc(1, sizeof(burn_source)));
        if (!source)
            return nullptr;
        *feed = new TrackFeed(size);
        source->refcount = 1;
        source->read = nullptr;
        source->version = 1;
        source->read_xt = &TrackFeed::ReadXt;
        source->cancel = &TrackFeed::Cancel;
        source->get_size = &TrackFeed::GetSize;
        source->set_size = &TrackFeed::SetSize;
        source->free_data = &TrackFeed::FreeData;
        source->data = *feed;
        return source;
    }

    enum class Put { kDone, kStopped, kWaiting };
    // Takes what fits of `bytes` and tells how many it took; waits a quarter second for room.
    Put Write(const BYTE* bytes, size_t count, size_t* taken) {
        std::unique_lock lock(_lock);
        *taken = 0;
        _writer_waits = true;
        const bool room = _room.wait_for(lock, std::chrono::milliseconds(250), [&] { return _filled < kCapacity || _cancelled; });
        _writer_waits = false;
        if (!room)
            return Put::kWaiting;
        if (_cancelled)
            return Put::kStopped;
        while (*taken < count && _filled < kCapacity) {
            const size_t at = (_start + _filled) % kCapacity;
            const size_t n = std::min({count - *taken, kCapacity - _filled, kCapacity - at});
            std::memcpy(&_ring[at], bytes + *taken, n);
            _filled += n;
            *taken += n;
        }
        if (_reader_waits)
            _data.notify_all();
        return Put::kDone;
    }

    // No more data: the library reads what is left and then the end.
    void Close() {
        std::lock_guard lock(_lock);
        _closed = true;
        _data.notify_all();
    }

private:
    static constexpr size_t kCapacity = 4u << 20;

    static TrackFeed& Of(burn_source* source) { return *static_cast<TrackFeed*>(source->data); }

    static int ReadXt(burn_source* source, unsigned char* buffer, int size) {
        TrackFeed& feed = Of(source);
        std::unique_lock lock(feed._lock);
        int done = 0;
        while (done < size) {
            feed._reader_waits = true;
            feed._data.wait(lock, [&] { return feed._filled > 0 || feed._closed || feed._cancelled; });
            feed._reader_waits = false;
            if (feed._filled == 0)
                break;
            const size_t n = std::min({static_cast<size_t>(size - done), feed._filled, kCapacity - feed._start});
            std::memcpy(buffer + done, &feed._ring[feed._start], n);
            feed._start = (feed._start + n) % kCapacity;
            feed._filled -= n;
            done += static_cast<int>(n);
            // The writer is woken once a quarter of the buffer is free again.
            if (feed._writer_waits && feed._filled <= kCapacity * 3 / 4)
                feed._room.notify_all();
        }
        return done;
    }
    static int Cancel(burn_source* source) {
        TrackFeed& feed = Of(source);
        std::lock_guard lock(feed._lock);
        feed._cancelled = true;
        feed._room.notify_all();
        feed._data.notify_all();
        return 1;
    }
    static off_t GetSize(burn_source* source) { return Of(source)._size; }
    static int SetSize(burn_source* source, off_t size) {
        Of(source)._size = size;
        return 1;
    }
    static void FreeData(burn_source* source) {
        delete &Of(source);
        source->data = nullptr;
    }

    off_t _size;
    std::vector<BYTE> _ring;
    size_t _start = 0, _filled = 0;
    bool _closed = false, _cancelled = false;
    bool _writer_waits = false, _reader_waits = false;
    std::mutex _lock;
    std::condition_variable _room, _data;
};

class BurnDrive : public fw::ComObject<ICDRomDevice, ICDRDevice> {
public:
    BurnDrive(burn_drive_info* info, std::string address) : _info(info), _drive(info->drive), _address(std::move(address)) {}
    ~BurnDrive() override {
        Abandon();
        if (_drive)
            Burn().drive_release(_drive, 0);
        Burn().drive_info_free(_info);
    }

    LONG GetDeviceInfo(TDeviceInfo* info) override {
        *info = TDeviceInfo{};
        info->path = _address;
        std::memset(info->identity, ' ', sizeof info->identity);
        std::memcpy(info->identity, _info->vendor, strnlen(_info->vendor, 8));
        std::memcpy(info->identity + 8, _info->product, strnlen(_info->product, 16));
        std::memcpy(info->identity + 24, _info->revision, strnlen(_info->revision, 4));
        info->read_medium_types = 0x1FFFF;
        info->write_medium_types = (_info->write_cdr ? 1u << dmtCDR : 0) | (_info->write_cdrw ? 1u << dmtCDRW : 0) |
                                   (_info->write_dvdr ? 1u << dmtDVDR : 0) | (_info->write_dvdram ? 1u << dmtDVDRAM : 0);
        // The drive's profiles name every medium it writes (the flags above know no DVD+ kinds);
        // a pseudo-drive's file takes what a DVD-R takes.
        if (_address.rfind("stdio:", 0) == 0) {
            info->write_medium_types |= 1u << dmtDVDR;
        } else if (_drive) {
            int count = 0;
            int profiles[64] = {};
            char current[64] = {};
            static const int kWritable[] = {0x09, 0x0A, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x1A, 0x1B, 0x2A, 0x2B};
            if (Burn().drive_get_all_profiles(_drive, &count, profiles, current) == 1) {
                for (int i = 0; i < count && i < 64; ++i) {
                    if (std::find(std::begin(kWritable), std::end(kWritable), profiles[i]) != std::end(kWritable))
                        info->write_medium_types |= 1u << MediumTypeOfProfile(profiles[i]);
                }
            }
        }
        return 0;
    }
    // The library locks the tray itself while it writes; a release that asks for it opens the tray.
    LONG SetDriveLock(DWORD flags) override {
        if (flags == kUnlockEject && _drive && !IsFileDrive())
            return LoadEject(true);
        return flags == kLockDrive || flags == kUnlockDrive || flags == kUnlockEject || flags == kUnlockSimulation
                   ? 0
                   : kDevIllegalRequest;
    }
    LONG PreventRemoval(bool) override { return 0; }
    LONG LoadEject(bool open) override {
        if (_address.rfind("stdio:", 0) == 0)
            return kDevIllegalRequest;
        if (open) {
            Burn().drive_release(_drive, 1);
            _drive = nullptr;
            return 0;
        }
        return Regrab(1) ? 0 : kDevNotReady;
    }
    LONG ExecuteCommand(TReadCommand* command) override {
        if (!_drive)
            return kDevNotReady;
        if (command->code == kCmdSetReadSpeed)
            Burn().drive_set_speed(_drive, command->speed_or_mode, 0);
        return 0;
    }
    LONG ReadSectors(void* buffer, LONG address, LONG count) override {
        if (!_drive)
            return kDevNotReady;
        off_t got = 0;
        const off_t bytes = static_cast<off_t>(count) * 2048;
        if (Burn().read_data(_drive, static_cast<off_t>(address) * 2048, static_cast<char*>(buffer), bytes, &got, 2) <= 0 ||
            got != bytes)
            return kDevMediumError;
        return 0;
    }
    LONG GetMediumInfo(TMediumInfo* info, bool) override {
        if (!_drive)
            return kDevNotReady;
        *info = TMediumInfo{};
        const burn_disc_status status = Burn().disc_get_status(_drive);
        if (status == BURN_DISC_EMPTY || status == BURN_DISC_UNREADY)
            return kDevNotReady;
        int profile = 0;
        char name[80] = {};
        Burn().disc_get_profile(_drive, &profile, name);
        info->medium_type = MediumTypeOfProfile(profile);
        info->disc_status = status == BURN_DISC_BLANK ? ddsBlankDisc : status == BURN_DISC_APPENDABLE ? ddsRecordable : ddsUnrecordable;
        const off_t space = Burn().disc_available_space(_drive, nullptr);
        info->capacity = static_cast<LONG>(std::min<off_t>(space / 2048, 0x7FFFFFFF));
        info->erasable = Burn().disc_erasable(_drive) != 0;
        if (info->erasable)
            info->erase_kinds = 1u << 2 | 1u << 3;
        info->manufacturer = name;
        int lead_in = 0, lead_out = 0;
        if (_address.rfind("stdio:", 0) != 0 && !IsDvdMedium(info->medium_type) && Burn().disc_read_atip(_drive) == 1 &&
            Burn().drive_get_start_end_lba(_drive, &lead_in, &lead_out, 0) == 1)
            info->lead_in_start = lead_in < 0 ? lead_in + 450000 : lead_in;
        const BYTE erase = info->erasable && status != BURN_DISC_BLANK ? 2 : 0;
        const BYTE simulation = _info->write_simulate ? 2 : 0;
        const WORD blocking = IsDvdMedium(info->medium_type) ? 16 : 0;
        if (status != BURN_DISC_FULL) {
            // On a CD the drive names the block types it writes in each way; a way it lacks is
            // not offered.
            const bool cd = !IsFileDrive() && !IsDvdMedium(info->medium_type);
            const BYTE track_at_once = !cd || (_info->tao_block_types & BURN_BLOCK_MODE1) ? 1 : 0;
            const BYTE disc_at_once = !cd || (_info->sao_block_types & BURN_BLOCK_SAO) ? 1 : 0;
            info->methods[0] = {static_cast<BYTE>(track_at_once | simulation), blocking, 0, erase};
            info->methods[1] = {static_cast<BYTE>(disc_at_once | simulation), blocking, 0, erase};
        }
        Toc();
        info->track_count = static_cast<WORD>(_toc.size());
        for (const auto& entry : _toc)
            info->used_capacity = std::max(info->used_capacity, static_cast<LONG>(entry.start_lba + entry.track_blocks));
        return 0;
    }
    LONG GetTrackInfo(LONG track_number, TTrackInfo* info, LONG) override {
        if (track_number < 1 || static_cast<size_t>(track_number) > _toc.size())
            return kDevIllegalRequest;
        const burn_toc_entry& entry = _toc[static_cast<size_t>(track_number - 1)];
        *info = TTrackInfo{};
        info->track_number = static_cast<WORD>(track_number);
        info->session_number = entry.session;
        info->control_bits = entry.control;
        info->format = (entry.control & 4) ? 1 : 16;
        info->position = entry.start_lba;
        info->length = entry.track_blocks;
        return 0;
    }
    LONG ReadCDText(BYTE*, LONG) override { return kDevIllegalRequest; }
    std::string TakeErrorText() override { return std::exchange(_error_text, {}); }
    LONG TranslateError(TErrorData* data) override {
        data->fill(0);
        (*data)[0] = 44;
        (*data)[2] = static_cast<BYTE>(_last_error);
        return 0;
    }
    LONG GetReadSpeeds(TSpeedRecord* speeds) override {
        if (!_drive)
            return kDevNotReady;
        *speeds = TSpeedRecord{};
        const int speed = Burn().drive_get_read_speed(_drive);
        speeds->valid = speed > 0;
        speeds->count = speed > 0 ? 1 : 0;
        speeds->single_speed = 176;
        speeds->speeds[0] = speeds->current_speed = speeds->max_speed = speed;
        return 0;
    }
    LONG ApplyReadRetries(LONG* retries) override {
        *retries = 0;
        return 0;
    }
    BYTE TestUnitReady() override {
        if (!_drive)
            return kUnitNoMedium;
        if (Burn().drive_get_status(_drive, nullptr) != BURN_DRIVE_IDLE)
            return kUnitBusy;
        switch (Burn().disc_get_status(_drive)) {
        case BURN_DISC_EMPTY:
            return kUnitNoMedium;
        case BURN_DISC_UNREADY:
            return kUnitBecomingReady;
        default:
            return kUnitReady;
        }
    }
    LONG QueryDevice(TDeviceQueryRecord*) override { return kDevIllegalRequest; }
    LONG DeviceControl(LONG) override { return kDevIllegalRequest; }

    LONG QueryErase(TEraseRecord* erase) override {
        if (!_drive)
            return kDevNotReady;
        if (!Burn().disc_erasable(_drive) || (erase->kind != 2 && erase->kind != 3))
            return kDevIllegalRequest;
        erase->total = 0x10000;
        return 0;
    }
    LONG StartErase(TEraseRecord* erase) override {
        if (!_drive || Burn().drive_get_status(_drive, nullptr) != BURN_DRIVE_IDLE)
            return kDevSequenceError;
        Burn().disc_erase(_drive, erase->kind == 2 ? 1 : 0);
        return 0;
    }
    LONG PollErase(TEraseRecord* erase) override {
        burn_progress progress{};
        const burn_drive_status status = Burn().drive_get_status(_drive, &progress);
        erase->total = 0x10000;
        erase->flags = 2;
        if (status == BURN_DRIVE_ERASING || status == BURN_DRIVE_SPAWNING) {
            erase->flags |= 1;
            erase->progress = progress.sectors > 0 ? static_cast<LONG>(int64_t{0x10000} * progress.sector / progress.sectors) : 0;
        } else {
            erase->progress = 0x10000;
        }
        return 0;
    }
    LONG GetWriteSpeeds(TSpeedRecord* speeds) override {
        if (!_drive)
            return kDevNotReady;
        *speeds = TSpeedRecord{};
        const int low = Burn().drive_get_min_write_speed(_drive), high = Burn().drive_get_write_speed(_drive);
        speeds->valid = high > 0;
        speeds->count = high > 0 ? (low > 0 && low < high ? 2 : 1) : 0;
        speeds->single_speed = 1385;
        speeds->speeds[0] = low > 0 && low < high ? low : high;
        speeds->speeds[1] = high;
        speeds->current_speed = speeds->max_speed = high;
        return 0;
    }

    LONG ExecuteCommand(TWriteCommand* command) override {
        if (!_drive)
            return _last_error = kDevNotReady;
        switch (command->code) {
        case kCmdStartWrite:
            if (_state != State::kIdle)
                return _last_error = kDevSequenceError;
            _method = command->method;
            _speed = command->speed;
            _state = State::kStarted;
            return 0;
        case kCmdLeadIn:
            if (_state != State::kStarted || !command->layout)
                return _last_error = kDevSequenceError;
            return StartBurn(*command->layout);
        case kCmdPreGap:
            return _state == State::kSession && _current < _track_count ? 0 : (_last_error = kDevSequenceError);
        case kCmdTrackStart:
            if (_state != State::kSession)
                return _last_error = kDevSequenceError;
            command->track_start = -1;
            command->length = -1;
            _state = State::kTrack;
            return 0;
        case kCmdPostGap:
            if (_state != State::kTrack)
                return _last_error = kDevSequenceError;
            if (!_program)
                _feeds[_current]->Close();
            ++_current;
            _state = State::kSession;
            return 0;
        case kCmdCloseSession:
            return _state == State::kSession ? (_state = State::kSessionClosed, 0) : (_last_error = kDevSequenceError);
        case kCmdEndDisc: {
            if (_state != State::kSessionClosed)
                return _last_error = kDevSequenceError;
            if (_program)
                return RecordToc();
            CloseFeeds();
            WaitIdle();
            const bool good = Burn().drive_wrote_well(_drive);
            FreeBurn();
            _state = State::kIdle;
            return good ? 0 : WriteFailed();
        }
        case kCmdWriteRecover:
            Abandon();
            return 0;
        default:
            return _last_error = kDevIllegalRequest;
        }
    }
    LONG PrepareData(const void*, LONG, LONG sector_mode, LONG byte_count, LONG, LONG) override {
        if (_state != State::kTrack || !IsValidSectorMode(sector_mode) || SectorSizeOf(sector_mode) == 0 ||
            byte_count % SectorSizeOf(sector_mode) != 0)
            return _last_error = kDevSequenceError;
        return 0;
    }
    LONG WriteData(const void* buffer, LONG, LONG, LONG byte_count, LONG, LONG) override {
        if (_state != State::kTrack || _current >= _track_count)
            return _last_error = kDevSequenceError;
        if (_program) {
            const LONG written = _program->Write(_current, buffer, static_cast<size_t>(byte_count));
            return written ? (_last_error = written) : 0;
        }
        const auto* bytes = static_cast<const BYTE*>(buffer);
        size_t done = 0;
        while (done < static_cast<size_t>(byte_count)) {
            size_t taken = 0;
            switch (_feeds[_current]->Write(bytes + done, static_cast<size_t>(byte_count) - done, &taken)) {
            case TrackFeed::Put::kDone:
                done += taken;
                break;
            case TrackFeed::Put::kStopped:
                return WriteFailed();
            case TrackFeed::Put::kWaiting:
                // The library empties the feed until its write ends, which it does early only when
                // writing to the drive failed.
                if (Burn().drive_get_status(_drive, nullptr) == BURN_DRIVE_IDLE)
                    return WriteFailed();
                break;
            }
        }
        return 0;
    }

private:
    enum class State { kIdle, kStarted, kSession, kTrack, kSessionClosed };

    void Toc() {
        _toc.clear();
        burn_disc* disc = Burn().drive_get_disc(_drive);
        if (!disc)
            return;
        int session_count = 0;
        burn_session** sessions = Burn().disc_get_sessions(disc, &session_count);
        for (int s = 0; s < session_count; ++s) {
            int track_count = 0;
            burn_track** tracks = Burn().session_get_tracks(sessions[s], &track_count);
            for (int t = 0; t < track_count; ++t) {
                burn_toc_entry entry{};
                Burn().track_get_entry(tracks[t], &entry);
                _toc.push_back(entry);
            }
        }
        Burn().disc_free(disc);
    }

    bool IsFileDrive() const { return _address.rfind("stdio:", 0) == 0; }

    bool HoldsCd() {
        int profile = 0;
        char name[80] = {};
        return Burn().disc_get_profile(_drive, &profile, name) == 1 && profile >= 0x08 && profile <= 0x0A;
    }

    LONG StartBurn(const TSessionLayout& layout) {
        _track_count = static_cast<size_t>(layout.track_count);
        const bool cd = !IsFileDrive() && HoldsCd();
        const RecorderRoad road = RoadFor(layout, _method, cd);
        // What no way here writes is refused before its first sector.
        if (road == RecorderRoad::kRefused)
            return _last_error = kDevIllegalRequest;
        if (road == RecorderRoad::kProgram) {
            _program = std::make_unique<TocRecorder>(_address, _speed, layout);
            if (const LONG begun = _program->Begin()) {
                DebugLog("The recording program cannot start: " + _program->Output());
                _program.reset();
                return _last_error = begun;
            }
            _current = 0;
            _state = State::kSession;
            return 0;
        }
        _disc = Burn().disc_create();
        burn_session* session = Burn().session_create();
        _session = session;  // freed with the disc, whichever way the session ends
        Burn().disc_add_session(_disc, session, BURN_POS_END);
        bool all_known = true;
        for (int t = 0; t < layout.track_count; ++t) {
            const TSessionTrackEntry& entry = layout.tracks[static_cast<size_t>(t)];
            const bool audio = entry.sector_mode == smCDDA_RAW;
            const off_t size = entry.length > 0 ? static_cast<off_t>(entry.length) * SectorSizeOf(entry.sector_mode) : 0;
            all_known &= entry.length > 0;
            TrackFeed* feed = nullptr;
            burn_source* source = TrackFeed::MakeSource(size, &feed);
            if (!source)
                return _last_error = kDevHardwareError;
            _sources.push_back(source);
            _feeds.push_back(feed);
            burn_track* track = Burn().track_create();
            if (!track)
                return _last_error = kDevHardwareError;
            _tracks.push_back(track);
            Burn().track_define_data(track, 0, 0, 1, audio ? BURN_AUDIO : BURN_MODE1);
            // The library checks an ISRC's form and the order of index marks as it is given them;
            // one it refuses fails the session before its first sector.
            const std::string isrc = TrackIsrc(entry);
            bool marked = isrc.empty() ||
                          Burn().track_set_isrc_string(track, const_cast<char*>(isrc.c_str()), 0) > 0;
            const std::vector<LONG> marks = LaterIndexMarks(entry);
            if (marked && !marks.empty()) {
                marked = Burn().track_set_index(track, 1, 0, 0) > 0;
                for (size_t k = 0; marked && k < marks.size(); ++k)
                    marked = Burn().track_set_index(track, static_cast<int>(k + 2), static_cast<unsigned>(marks[k]), 0) > 0;
            }
            if (!marked) {
                DebugLog("The recorder refuses the track's ISRC or index marks: " + LibraryComplaints());
                _writers.clear();
                FreeBurn();
                return _last_error = kDevIllegalRequest;
            }
            // The first track's two seconds before the program area are the library's own; a
            // longer pregap there enlarges them.
            if (entry.pre_gap_length > (t == 0 ? 150 : 0))
                Burn().track_set_pregap_size(track, entry.pre_gap_length, 0);
            if (entry.post_gap_length > 0)
                Burn().track_set_postgap_size(track, entry.post_gap_length, 0);
            Burn().track_set_source(track, source);
            // A session holds 99 tracks at most.
            if (Burn().session_add_track(session, track, BURN_POS_END) <= 0) {
                DebugLog("The recorder takes no further track: " + LibraryComplaints());
                _writers.clear();
                FreeBurn();
                return _last_error = kDevIllegalRequest;
            }
        }
        _options = Burn().write_opts_new(_drive);
        // The library writes disc-at-once only tracks of one kind, data or audio. A way of writing
        // that the drive refuses fails a CD's session here, where the library would otherwise write
        // in its own default way and leave out what only the asked one keeps; a DVD or a file is
        // written alike either way, so there the library's own way stands.
        const bool disc_at_once = _method == 1 && all_known && !MixesDataAndAudio(layout);
        LibraryComplaints();
        if (Burn().write_opts_set_write_type(_options, disc_at_once ? BURN_WRITE_SAO : BURN_WRITE_TAO,
                                             disc_at_once ? BURN_BLOCK_SAO : BURN_BLOCK_MODE1) <= 0) {
            DebugLog(std::string("The recorder does not write ") + (disc_at_once ? "disc" : "track") +
                     "-at-once: " + LibraryComplaints());
            if (cd) {
                _writers.clear();
                FreeBurn();
                return _last_error = kDevIllegalRequest;
            }
        }
        if (layout.cd_text && layout.cd_text_length >= kCDTextPackSize) {
            _cd_text.assign(layout.cd_text, layout.cd_text + layout.cd_text_length / kCDTextPackSize * kCDTextPackSize);
            // Packs the library will not write fail the session before its first sector rather
            // than leave the disc without its CD-Text.
            if (Burn().write_opts_set_leadin_text(_options, _cd_text.data(),
                                                static_cast<int>(_cd_text.size() / kCDTextPackSize), 0) <= 0) {
                DebugLog("The CD-Text of the lead-in was refused.");
                _writers.clear();
                FreeBurn();
                return _last_error = kDevIllegalRequest;
            }
        }
        // The disc's catalog number goes into the Q sub-channel: thirteen digits, or none.
        if (layout.upc) {
            unsigned char catalog[13];
            const size_t digits = strnlen(reinterpret_cast<const char*>(layout.upc), 16);
            if (digits == 13 && std::all_of(layout.upc, layout.upc + 13, [](BYTE c) { return c >= '0' && c <= '9'; })) {
                std::memcpy(catalog, layout.upc, sizeof catalog);
                Burn().write_opts_set_mediacatalog(_options, catalog);
                Burn().write_opts_set_has_mediacatalog(_options, 1);
            }
        }
        Burn().write_opts_set_simulate(_options, layout.write_flags & 1);
        Burn().write_opts_set_underrun_proof(_options, (layout.write_flags & 4) != 0);
        // A file drive is synchronised once, at the end, as a copy of a file is.
        Burn().write_opts_set_stdio_fsync(_options, 1);
        if (_speed > 0)
            Burn().drive_set_speed(_drive, 0, _speed);
        // What the library would refuse for this drive and medium fails before the first sector:
        // no recordable medium at all, or a session this medium does not take.
        char reasons[BURN_REASONS_LEN] = {};
        const int checked = Burn().precheck_write(_options, _disc, reasons, 1);
        if (checked <= 0) {
            DebugLog(std::string("The recorder refuses the session: ") + reasons);
            _writers.clear();
            FreeBurn();
            return _last_error = checked < 0 ? kDevWriteProtected : kDevIllegalRequest;
        }
        _current = 0;
        const std::vector<pid_t> before = ThreadIds();
        Burn().disc_write(_options, _disc);
        _writers.clear();
        for (pid_t id : ThreadIds())
            if (std::find(before.begin(), before.end(), id) == before.end())
                _writers.push_back(id);
        _state = State::kSession;
        return 0;
    }

    // The program needs the drive to itself: the library lets it go and takes it again after.
    LONG RecordToc() {
        Burn().drive_release(_drive, 0);
        _drive = nullptr;
        LONG result = _program->Record();
        if (result)
            DebugLog("The recording program failed: " + _program->Output());
        _program.reset();
        _state = State::kIdle;
        // The disc is written whether or not the drive can be taken again at once; until a closing
        // of its tray takes it again, the drive answers as one holding no medium.
        if (!Regrab(0))
            DebugLog("The drive could not be taken again after the recording program; its state is unknown.");
        return result ? (_last_error = result) : 0;
    }

    // Takes the released drive again; its new description replaces the old one.
    bool Regrab(int load) {
        burn_drive_info* infos = nullptr;
        if (Burn().drive_scan_and_grab(&infos, const_cast<char*>(_address.c_str()), load) != 1)
            return false;
        Burn().drive_info_free(_info);
        _info = infos;
        _drive = infos[0].drive;
        return true;
    }

    // A write the library ended: a medium error, with what the library said of it.
    LONG WriteFailed() {
        _error_text = LibraryComplaints();
        return _last_error = kDevMediumError;
    }

    void CloseFeeds() {
        for (TrackFeed* feed : _feeds)
            feed->Close();
    }

    void WaitIdle() {
        while (Burn().drive_get_status(_drive, nullptr) != BURN_DRIVE_IDLE)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // The threads of this process.
    static std::vector<pid_t> ThreadIds() {
        std::vector<pid_t> ids;
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
            ids.push_back(static_cast<pid_t>(std::atoi(task.path().filename().c_str())));
        return ids;
    }

    // The library reports the drive idle before its writing thread has let go of the session it
    // was given: the session is freed only once that thread has ended.
    bool WritersEnded() {
        for (int wait = 0; wait < 1000; ++wait) {
            const std::vector<pid_t> now = ThreadIds();
            if (std::none_of(_writers.begin(), _writers.end(),
                             [&](pid_t id) { return std::find(now.begin(), now.end(), id) != now.end(); }))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    void FreeBurn() {
        if (!WritersEnded()) {
            // Still running after ten seconds: its session is left to it rather than freed under it.
            _sources.clear();
            _tracks.clear();
            _feeds.clear();
            _session = nullptr;
            _disc = nullptr;
            _options = nullptr;
            return;
        }
        for (burn_source* source : _sources)
            Burn().source_free(source);
        for (burn_track* track : _tracks)
            Burn().track_free(track);
        if (_session)
            Burn().session_free(_session);
        if (_disc)
            Burn().disc_free(_disc);
        if (_options)
            Burn().write_opts_free(_options);
        _sources.clear();
        _tracks.clear();
        _feeds.clear();
        _session = nullptr;
        _disc = nullptr;
        _options = nullptr;
    }

    void Abandon() {
        _program.reset();
        if (_state == State::kIdle && !_disc)
            return;
        if (_drive && Burn().drive_get_status(_drive, nullptr) != BURN_DRIVE_IDLE)
            Burn().drive_cancel(_drive);
        CloseFeeds();
        if (_drive)
            WaitIdle();
        FreeBurn();
        _state = State::kIdle;
    }

    burn_drive_info* _info;
    burn_drive* _drive;
    std::string _address;
    State _state = State::kIdle;
    LONG _method = 1, _speed = 0;
    LONG _last_error = 0;
    std::string _error_text;  // the library's words for the last failed write
    burn_disc* _disc = nullptr;
    burn_session* _session = nullptr;
    burn_write_opts* _options = nullptr;
    std::vector<burn_source*> _sources;
    std::vector<burn_track*> _tracks;
    std::vector<TrackFeed*> _feeds;  // each freed with its source
    size_t _current = 0, _track_count = 0;
    std::unique_ptr<TocRecorder> _program;  // the recording program's road, when the layout takes it
    std::vector<unsigned char> _cd_text;  // the packs the library writes into the lead-in
    std::vector<burn_toc_entry> _toc;
    std::vector<pid_t> _writers;  // the threads the library started for the running burn
};

class BurnDeviceManager : public fw::ComObject<IDiscMgr> {
public:
    explicit BurnDeviceManager(std::vector<std::string> addresses) : _addresses(std::move(addresses)) {}
    ~BurnDeviceManager() override {
        _drives.clear();
        if (_initialized)
            EndLibrary();
    }

    HRESULT InitializeManager(TDiscInterfaceType) override {
        if (_initialized)
            return S_OK;
        if (!InitLibrary())
            return E_FAIL;
        _initialized = true;
        if (!_addresses.empty()) {
            for (const auto& address : _addresses) {
                burn_drive_info* infos = nullptr;
                LibraryComplaints();
                if (Burn().drive_scan_and_grab(&infos, const_cast<char*>(address.c_str()), 1) != 1) {
                    const std::string said = LibraryComplaints();
                    return ConvertException(std::make_exception_ptr(EOleException(
                                                "no recorder at " + address + (said.empty() ? "" : ": " + said),
                                                HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))),
                                            IID_NULL);
                }
                _drives.emplace_back(new BurnDrive(infos, address));
            }
            return S_OK;
        }
        burn_drive_info* infos = nullptr;
        unsigned int count = 0;
        // The scan may take a moment; a machine without drives never completes it.
        int scanned = 0;
        for (int attempt = 0; attempt < 10 && scanned == 0; ++attempt) {
            scanned = Burn().drive_scan(&infos, &count);
            if (scanned == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (scanned <= 0) {
            if (infos)
                Burn().drive_info_free(infos);
            return S_OK;
        }
        for (unsigned int i = 0; i < count; ++i) {
            char address[BURN_DRIVE_ADR_LEN] = {};
            if (Burn().drive_get_adr(&infos[i], address) <= 0)
                continue;
            // Each drive is grabbed on its own, so that it can be released alone.
            burn_drive_info* own = nullptr;
            Burn().drive_info_forget(&infos[i], 0);
            if (Burn().drive_scan_and_grab(&own, address, 0) == 1)
                _drives.emplace_back(new BurnDrive(own, address));
        }
        Burn().drive_info_free(infos);
        return S_OK;
    }
    HRESULT GetDevice(LONG index, ICDRomDevice** device) override {
        if (index < 0 || static_cast<size_t>(index) >= _drives.size())
            return E_INVALIDARG;
        *device = _drives[static_cast<size_t>(index)].Get();
        (*device)->AddRef();
        return S_OK;
    }
    HRESULT GetDeviceCount(LONG* count) override {
        *count = static_cast<LONG>(_drives.size());
        return S_OK;
    }

private:
    std::vector<std::string> _addresses;
    std::vector<ComPtr<BurnDrive>> _drives;
    bool _initialized = false;
};

HRESULT CreateManagerObject(IUnknown* outer, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    ComPtr<IDiscMgr> manager(new BurnDeviceManager({}));
    return manager->QueryInterface(iid, object);
}

const ClassEntry kClasses[] = {
    {CLSID_DeviceManager, "DeviceManager", CreateManagerObject},
};
const ModuleRecord kModule{"DiscMgr.dll", kClasses, {}};

}  // namespace

RecorderRoad RoadFor(const TSessionLayout& layout, LONG method, bool cd) {
    if (layout.track_count < 1)
        return RecorderRoad::kRefused;
    // An ISRC or index marks that no CD can hold are refused on every way.
    for (int t = 0; t < layout.track_count; ++t)
        if (!TrackMarksValid(layout.tracks[static_cast<size_t>(t)]))
            return RecorderRoad::kRefused;
    // The library writes data only as mode 1 from 2048-byte sectors, and audio onto a CD from
    // 2352-byte samples without sub-channel data; CD-Text, ISRCs, index marks and gaps of the
    // layout's own only disc-at-once. A DVD, or a file drive's file, takes the data alone.
    bool library = true;
    for (int t = 0; t < layout.track_count; ++t) {
        const LONG mode = layout.tracks[static_cast<size_t>(t)].sector_mode;
        library &= mode == smMode1_ISO || (cd && mode == smCDDA_RAW);
    }
    const bool disc_at_once = method == 1 && AllLengthsKnown(layout) && !MixesDataAndAudio(layout);
    const bool marks = (layout.cd_text && layout.cd_text_length >= kCDTextPackSize) || HasTrackMarks(layout);
    if (library && (marks ? cd && disc_at_once : (!cd || disc_at_once || TrackAtOnceKeepsGaps(layout))))
        return RecorderRoad::kLibrary;
    // The recording program writes the rest onto a CD in a real recorder, disc-at-once.
    return cd && TocWrites(layout) ? RecorderRoad::kProgram : RecorderRoad::kRefused;
}

ComPtr<IDiscMgr> CreateBurnDeviceManager(std::vector<std::string> addresses) {
    return ComPtr<IDiscMgr>(new BurnDeviceManager(std::move(addresses)));
}

const ModuleRecord& DeviceManagerModule() {
    return kModule;
}

}  // namespace fw::disc
