/*
 * Plays a disc recorder in memory and keeps the sector data in one ordinary file. A device call
 * takes the lock and passes through Enter, which logs it, counts it and may inject a failure;
 * Refuse then marks the logged line when the call breaks a rule. Insert sets up the medium, and
 * the write commands drive _state along one of two paths: lead-in, pre-gap, track and post-gap for
 * sequential writing, or commit, track open and track close for DVD+RW. Sector data comes in as
 * pairs of PrepareData and WriteData while a track is open. The track list links disc addresses to
 * places in the data file, and ReadSectors goes back through it.
 */
#include "support/simulated_recorder.h"

#include "disc/access/disc_base.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace fw::test {

using namespace fw::disc;

namespace {

// Sizes are in sectors. Insert uses them only when the medium names no capacity of its own; the
// single-layer DVD kinds share the default.
LONG UsualCapacity(MediumKind kind) {
    switch (kind) {
    case MediumKind::kCDR:
    case MediumKind::kCDRW:
        return 359847;  // 80 minutes
    case MediumKind::kDVDRDL:
        return 4173824;
    default:
        return 2295104;
    }
}

// IsDvd and Insert pass the result to IsDvdMedium, so this mapping also decides which gaps, speeds
// and blocking factor a kind gets.
WORD MediumType(MediumKind kind) {
    switch (kind) {
    case MediumKind::kCDR:
        return dmtCDR;
    case MediumKind::kCDRW:
        return dmtCDRW;
    case MediumKind::kDVDR:
        return dmtDVDR;
    case MediumKind::kDVDPRW:
        return dmtDVDPRW;
    case MediumKind::kDVDRW:
        return dmtDVDRW;
    case MediumKind::kDVDRDL:
        return dmtDVDR_DL;
    }
    // Reached only for a value outside the kinds above, which then counts as a CD-R.
    return dmtCDR;
}

// GetDeviceInfo copies exactly four characters from here, so the text must not get shorter.
const char* const kIdentityRevision = "1.00";

// The lead-in start of a common 80-minute CD-R, 97:26:66, as the address whose minutes, seconds and
// frames those are.
constexpr LONG kLeadIn97_26_66 = (97 * 60 + 26) * 75 + 66 - 150;

}  // namespace

// The data file is not touched here; Insert creates it.
SimulatedDrive::SimulatedDrive(std::string path, std::string data_file, std::string vendor, std::string product)
    : _path(std::move(path)), _data_file(std::move(data_file)), _vendor(std::move(vendor)), _product(std::move(product)) {}

SimulatedDrive::~SimulatedDrive() {
    if (_fd >= 0)
        ::close(_fd);
}

// Starts a fresh disc: tracks, CD-Text, session count and the data file's contents are thrown
// away, and the drive is idle with its tray closed. The log, the call counts, the planned failures
// and the write sizes carry on from the disc before.
void SimulatedDrive::Insert(const SimulatedMedium& medium) {
    std::lock_guard lock(_lock);
    _medium = medium;
    // Zero stands for "not given" in capacity and writable. The order matters, since writable
    // falls back to the capacity settled here. A test that sets writable below capacity gets a
    // disc that reports its full size but runs out of space early.
    if (_medium.capacity == 0)
        _medium.capacity = UsualCapacity(medium.kind);
    if (_medium.writable == 0)
        _medium.writable = _medium.capacity;
    // Only a negative value asks for the default, because 0 is what a DVD reports. For a CD the
    // constant works out as (5846 * 75 + 66) - 150 = 438366.
    if (_medium.lead_in_start < 0)
        _medium.lead_in_start = IsDvdMedium(MediumType(medium.kind)) ? 0 : kLeadIn97_26_66;
    _has_medium = true;
    _tray_open = false;
    _state = State::kIdle;
    _tracks.clear();
    _cd_text.clear();
    _session = 0;
    _next_address = 0;
    if (_fd >= 0)
        ::close(_fd);
    // O_TRUNC matters when a disc follows another in the same drive: without it the old sectors
    // would still lie in the file.
    _fd = ::open(_data_file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (medium.state != MediumState::kBlank) {
        // Earlier data: one session of one track.
        SimulatedTrack old;
        old.session = 1;
        old.start = 0;
        old.length = 1000;
        old.pre_gap = IsDvd() ? 0 : 150;
        _tracks.push_back(old);
        std::vector<BYTE> zero(2048 * 1000, 0xEE);
        ::pwrite(_fd, zero.data(), zero.size(), 0);
        _session = 1;
        // The next free address lies behind the old session. On a CD that is 1000 + 6750 = 7750,
        // with the same 6750 sectors that kCmdCloseSession adds; on a DVD it is 1000.
        _next_address = 1000 + (IsDvd() ? 0 : 6750);
    }
}

// Tracks and data file stay as they are, but no call brings this disc back: Insert begins a new
// one. Opening the tray is different, since closing it makes the same disc readable again.
void SimulatedDrive::Remove() {
    std::lock_guard lock(_lock);
    _has_medium = false;
}

// The command is the exact text that the call logs, with its argument where it has one, such as
// "GetTrackInfo 2" or "Write 001A". nth starts at 1 and counts from the drive's construction, not
// from this call. A command holds one planned failure, so a second call for it replaces the first.
// The result must not be 0, which Enter's callers take as success.
void SimulatedDrive::FailAt(const std::string& command, int nth, LONG result) {
    std::lock_guard lock(_lock);
    _failures[command] = {nth, result};
}

std::vector<std::string> SimulatedDrive::Log() {
    std::lock_guard lock(_lock);
    return _log;
}

bool SimulatedDrive::Locked() {
    std::lock_guard lock(_lock);
    return _locked;
}

bool SimulatedDrive::TrayOpen() {
    std::lock_guard lock(_lock);
    return _tray_open;
}

std::vector<SimulatedTrack> SimulatedDrive::Tracks() {
    std::lock_guard lock(_lock);
    return _tracks;
}

std::vector<BYTE> SimulatedDrive::CDText() {
    std::lock_guard lock(_lock);
    return _cd_text;
}

std::vector<LONG> SimulatedDrive::WriteSizes() {
    std::lock_guard lock(_lock);
    return _write_sizes;
}

// Goes through the ordinary device call, which takes the lock and leaves its own "GetMediumInfo"
// line in the log and the count. With no disc or an open tray the record comes back as
// constructed.
fw::disc::TMediumInfo SimulatedDrive::Medium() {
    TMediumInfo info;
    GetMediumInfo(&info, true);
    return info;
}

// The caller must hold the lock. The count goes up before the comparison, so {2, result} strikes
// on the second call and on no other; a retry after it passes. Each distinct text has its own
// count: "GetTrackInfo 1" does not advance "GetTrackInfo 2".
LONG SimulatedDrive::Enter(const std::string& command) {
    _log.push_back(command);
    const int call = ++_calls[command];
    const auto failure = _failures.find(command);
    if (failure != _failures.end() && failure->second.first == call) {
        _log.back() += " -> injected failure";
        return _last_error = failure->second.second;
    }
    return 0;
}

// Appends to the last log line, so it must follow Enter under the same hold of the lock; otherwise
// the reason would land on another call's line. _last_error is not reset by later successes, and
// TranslateError reports it until the next failure.
LONG SimulatedDrive::Refuse(LONG result, const std::string& why) {
    _log.back() += " -> refused: " + why;
    return _last_error = result;
}

bool SimulatedDrive::IsDvd() const {
    return IsDvdMedium(MediumType(_medium.kind));
}

bool SimulatedDrive::Rewritable() const {
    return _medium.kind == MediumKind::kCDRW || _medium.kind == MediumKind::kDVDPRW || _medium.kind == MediumKind::kDVDRW;
}

LONG SimulatedDrive::Capacity() const {
    return _medium.capacity;
}

LONG SimulatedDrive::NextWritable() const {
    return _next_address;
}

// Called with the lock held and a log line already entered, since a failed truncation is noted on
// that line. Capacity and writable limit stay, so the erased disc has the size it was inserted
// with.
void SimulatedDrive::Blank() {
    _medium.state = MediumState::kBlank;
    _tracks.clear();
    _cd_text.clear();
    _session = 0;
    _next_address = 0;
    if (_fd >= 0 && ::ftruncate(_fd, 0) != 0)
        _log.back() += " (data file not truncated)";
}

LONG SimulatedDrive::GetDeviceInfo(TDeviceInfo* info) {
    std::lock_guard lock(_lock);
    if (LONG failure = Enter("GetDeviceInfo"))
        return failure;
    *info = TDeviceInfo{};
    info->path = _path;
    // The fields have fixed widths, 8 for the vendor, 16 for the product and 4 for the revision.
    // Filling with spaces first pads short names, longer ones are cut, and no terminating zero is
    // written after them.
    std::memset(info->identity, ' ', sizeof info->identity);
    std::memcpy(info->identity, _vendor.data(), std::min<size_t>(_vendor.size(), 8));
    std::memcpy(info->identity + 8, _product.data(), std::min<size_t>(_product.size(), 16));
    std::memcpy(info->identity + 24, kIdentityRevision, 4);
    info->read_medium_types = 0x1FFFF;
    info->write_medium_types = 0x63E6;
    info->target = 1;
    return 0;
}

LONG SimulatedDrive::SetDriveLock(DWORD flags) {
    std::lock_guard lock(_lock);
    if (LONG failure = Enter("SetDriveLock " + std::to_string(flags)))
        return failure;
    // The values are compared whole, not as bits, so a combination of them is refused.
    if (flags == kLockDrive) {
        _locked = true;
    } else if (flags == kUnlockDrive || flags == kUnlockSimulation || flags == kUnlockEject) {
        // The three unlock values clear the same flag; only the eject one opens the tray as well,
        // and it does so without the checks that LoadEject makes.
        _locked = false;
        if (flags == kUnlockEject)
            _tray_open = true;
    } else {
        return Refuse(kDevIllegalRequest, "unknown lock value");
    }
    return 0;
}

LONG SimulatedDrive::PreventRemoval(bool prevent) {
    std::lock_guard lock(_lock);
    if (LONG failure = Enter(prevent ? "PreventRemoval on" : "PreventRemoval off"))
        return failure;
    // Kept apart from _locked: LoadEject refuses to open while either is set, so both have to be
    // released.
    _prevent_removal = prevent;
    return 0;
}

LONG SimulatedDrive::LoadEject(bool open) {
    std::lock_guard lock(_lock);
    if (LONG failure = Enter(open ? "LoadEject open" : "LoadEject close"))
        return failure;
    if (open && (_locked || _prevent_removal))
        return Refuse(kDevIllegalRequest, "the medium is locked in");
    // Only opening is checked. After a failed write the state is still not idle, so the tray stays
    // shut until a recover command has brought the drive back to kIdle.
    if (open && _state != State::kIdle)
        return Refuse(kDevIllegalRequest, "the drive is writing");
    _tray_open = open;
    return 0;
}

LONG SimulatedDrive::ExecuteCommand(TReadCommand* command) {
    std::lock_guard lock(_lock);
    char name[32];
    // Four upper-case hex digits with leading zeros: code 0x1A is logged as "Read 001A", and
    // FailAt needs that same text.
    std::snprintf(name, sizeof name, "Read %.4X", command->code);
    if (LONG failure = Enter(name))
        return failure;
    switch (command->code) {
    case kCmdSetReadSpeed:
    case kCmdStartReadTrack:
    case kCmdEndReadTrack:
    case kCmdReadRecover:
        return _has_medium && !_tray_open ? 0 : Refuse(kDevNotReady, "no medium");
    default:
        return Refuse(kDevIllegalRequest, "unknown read command");
    }
}

// The buffer must hold the sum of the sector sizes, which may differ from one track to the next.
// When a later sector fails, the ones before it have already been copied.
LONG SimulatedDrive::ReadSectors(void* buffer, LONG address, LONG count) {
    std::lock_guard lock(_lock);
    if (LONG failure = Enter("ReadSectors"))
        return failure;
    if (!_has_medium || _tray_open)
        return Refuse(kDevNotReady, "no medium");
    auto* out = static_cast<BYTE*>(buffer);
    for (LONG s = 0; s < count; ++s) {
        const LONG sector = address + s;
        const SimulatedTrack* track = nullptr;
        // Pre-gaps, post-gaps and the space between sessions belong to no track, so reading an
        // address there ends in a medium error, just as beyond the last track.
        for (const auto& candidate : _tracks)
            if (sector >= candidate.start && sector < candidate.start + candidate.length)
                track = &candidate;
        if (!track)
            return Refuse(kDevMediumError, "an unwritten sector");
        // File offsets count only stored sectors, not gaps. With 2048-byte sectors, a track at
        // address 7900 and file offset 2048000 has sector 7903 at 2048000 + 3 * 2048 = 2054144.
        // The cast keeps the product in 64 bits, since a full DVD is larger than a 32-bit offset
        // can express.
        const int64_t at = track->file_offset + static_cast<int64_t>(sector - track->start) * track->sector_size;
        if (::pread(_fd, out, static_cast<size_t>(track->sector_size), at) != track->sector_size)
            return Refuse(kDevMediumError, "unreadable sector");
        out += track->sector_size;
    }
    return 0;
}

LONG SimulatedDrive::GetMediumInfo(TMediumInfo* info, bool) {
    std::lock_guard lock(_lock);
    if (LONG failure = Enter("GetMediumInfo"))
        return failure;
    if (!_has_medium || _tray_open)
        return Refuse(kDevNotReady, "no medium");
    *info = TMediumInfo{};
    info->capacity = Capacity();
    // The next free address rather than a sum of track lengths, so the gaps and the space after
    // closed CD sessions count as used.
    info->used_capacity = _next_address;
    info->track_count = static_cast<WORD>(_tracks.size());
    info->medium_type = MediumType(_medium.kind);
    info->disc_status = _medium.state == MediumState::kBlank   ? ddsBlankDisc
                        : _medium.state == MediumState::kUsed ? ddsRecordable
                                                               : ddsUnrecordable;
    info->lead_in_start = _medium.lead_in_start;
    info->cd_text_size = _cd_text.empty() ? 0 : static_cast<WORD>(_cd_text.size());
    info->erasable = Rewritable();
    info->manufacturer = "Simulated Media";
    if (Rewritable())
        info->erase_kinds = IsDvd() ? (1u << 2 | 1u << 3 | 1u << 4 | 1u << 5) : (1u << 2 | 1u << 3);
    // A used rewritable is erased before it is written again; a DVD+RW is overwritten in place.
    const BYTE erase = Rewritable() && _medium.kind != MediumKind::kDVDPRW && _medium.state != MediumState::kBlank ? 2 : 0;
    // A negative factor asks for the default, 16 on a DVD and 0 on a CD. A factor of 0 is a real
    // setting and is reported as it is.
    const WORD blocking = static_cast<WORD>(_medium.blocking_factor >= 0 ? _medium.blocking_factor : IsDvd() ? 16 : 0);
    // A DVD+RW offers only the method at index 3, in keeping with kCmdStartWrite, which turns this
    // kind away and leaves it to kCmdStartRandom.
    if (_medium.kind == MediumKind::kDVDPRW) {
        info->methods[3] = {3, blocking, 0, 0};
    } else {
        info->methods[0] = {3, blocking, static_cast<WORD>(IsDvd() ? 0 : 0), erase};
        info->methods[1] = {3, blocking, 0, erase};
        if (!IsDvd())
            info->methods[2] = {1, 0, 0, erase};
    }
    // Runs after the methods are filled in, because it has to clear the flags set there.
    if (_medium.state == MediumState::kClosed)
        for (auto& method : info->methods)
            method.flags = 0;
    return 0;
}

LONG SimulatedDrive::GetTrackInfo(LONG track_number, TTrackInfo* info, LONG mode) {
    std::lock_guard lock(_lock);
    if (LONG failure = Enter("GetTrackInfo " + std::to_string(track_number)))
        return failure;
    if (mode != 4 && mode != 6)
        return Refuse(kDevIllegalRequest, "unknown mode");
    // Track numbers start at 1, while the vector starts at 0.
    if (track_number < 1 || static_cast<size_t>(track_number) > _tracks.size())
        return Refuse(kDevIllegalRequest, "no such track");
    const SimulatedTrack& track = _tracks[static_cast<size_t>(track_number - 1)];
    *info = TTrackInfo{};
    info->track_number = static_cast<WORD>(track_number);
    info->session_number = static_cast<WORD>(track.session);
    // Relies on the audio modes lying next to each other in the enumeration, from smCDDA_RAW to
    // smCDDA_PW.
    const bool audio = track.sector_mode >= smCDDA_RAW && track.sector_mode <= smCDDA_PW;
    info->format = audio ? 16 : IsMode2(track.sector_mode) ? 2 : 1;
    info->control_bits = audio ? 0 : 4;
    // The position is where the pre-gap begins, not the data. The first track of a CD starts at
    // address 0 with a pre-gap of 150 and so reports -150.
    info->position = track.start - track.pre_gap;
    info->length = track.length;
    info->pre_gap_length = track.pre_gap;
    info->post_gap_length = track.post_gap;
    info->sector_modes = 1u << track.sector_mode;
    return 0;
}

LONG SimulatedDrive::ReadCDText(BYTE* buffer, LONG size) {
    std::lock_guard lock(_lock);
    if (LONG failure = Enter("ReadCDText"))
        return failure;
    if (_cd_text.empty())
        return Refuse(kDevIllegalRequest, "no CD-Text");
    // A buffer that is too small gets the beginning of the text and still a success; GetMediumInfo
    // gives the full size in cd_text_size.
    std::memcpy(buffer, _cd_text.data(), std::min<size_t>(_cd_text.size(), static_cast<size_t>(size)));
    return 0;
}

LONG SimulatedDrive::TranslateError(TErrorData* data) {
    std::lock_guard lock(_lock);
    // The result is dropped, so this call cannot be made to fail. A failure planned for it only
    // replaces _last_error, which is then what gets reported. Of that code just the low byte fits
    // in the record.
    Enter("TranslateError");
    data->fill(0);
    (*data)[0] = 44;
    (*data)[2] = static_cast<BYTE>(_last_error);
    (*data)[4] = 0x70;  // sense data follows
    return 0;
}

LONG SimulatedDrive::GetReadSpeeds(TSpeedRecord* speeds) {
    std::lock_guard lock(_lock);
    if (LONG failure = Enter("GetReadSpeeds"))
        return failure;
    *speeds = TSpeedRecord{};
    speeds->valid = 1;
    speeds->count = 3;
    speeds->single_speed = IsDvd() ? 1385 : 176;
    // For a CD this gives 704, 1408 and 2816, for a DVD 5540, 11080 and 22160. The highest value
    // equals the top write speed in GetWriteSpeeds.
    speeds->speeds = {speeds->single_speed * 4, speeds->single_speed * 8, speeds->single_speed * 16};
    speeds->max_speed = speeds->current_speed = speeds->single_speed * 16;
    return 0;
}

LONG SimulatedDrive::ApplyReadRetries(LONG*) {
    std::lock_guard lock(_lock);
    return Enter("ApplyReadRetries");
}

BYTE SimulatedDrive::TestUnitReady() {
    std::lock_guard lock(_lock);
    // A planned failure does not change the answer here, though it still sets _last_error.
    Enter("TestUnitReady");
    if (!_has_medium || _tray_open)
        return kUnitNoMedium;
    // Only an erase makes the unit busy; during a write it reports ready.
    if (_state == State::kErasing)
        return kUnitBusy;
    return kUnitReady;
}

LONG SimulatedDrive::QueryDevice(TDeviceQueryRecord*) {
    std::lock_guard lock(_lock);
    if (LONG failure = Enter("QueryDevice"))
        return failure;
    return Refuse(kDevIllegalRequest, "no device records");
}

LONG SimulatedDrive::DeviceControl(LONG) {
    std::lock_guard lock(_lock);
    if (LONG failure = Enter("DeviceControl"))
        return failure;
    return Refuse(kDevIllegalRequest, "no device controls");
}

LONG SimulatedDrive::QueryErase(TEraseRecord* erase) {
    std::lock_guard lock(_lock);
    if (LONG failure = Enter("QueryErase " + std::to_string(erase->kind)))
        return failure;
    if (!_has_medium || _tray_open)
        return Refuse(kDevNotReady, "no medium");
    if (!Rewritable() || erase->kind == 0)
        return Refuse(kDevIllegalRequest, "the medium cannot be erased that way");
    // The same 3 that PollErase counts up to.
    erase->total = 3;
    return 0;
}

LONG SimulatedDrive::StartErase(TEraseRecord* erase) {
    std::lock_guard lock(_lock);
    if (LONG failure = Enter("StartErase " + std::to_string(erase->kind)))
        return failure;
    if (_state != State::kIdle)
        return Refuse(kDevSequenceError, "busy");
    if (!Rewritable())
        return Refuse(kDevIllegalRequest, "not rewritable");
    _state = State::kErasing;
    _erase_polls = 0;
    return 0;
}

// An erase advances by being polled, not by time. Polls one and two return flags 3 with progress 1
// and 2; the third returns flags 2 with progress 3, goes back to idle and blanks the disc. A
// fourth poll is refused, as no erase is running any more.
LONG SimulatedDrive::PollErase(TEraseRecord* erase) {
    std::lock_guard lock(_lock);
    if (LONG failure = Enter("PollErase"))
        return failure;
    if (_state != State::kErasing)
        return Refuse(kDevSequenceError, "no erase running");
    ++_erase_polls;
    erase->progress = std::min(_erase_polls, 3);
    erase->total = 3;
    erase->flags = 2;
    if (_erase_polls < 3) {
        erase->flags |= 1;
        return 0;
    }
    _state = State::kIdle;
    // With never_blanks the erase reports success but the disc keeps its state and tracks, so a
    // used CD-RW is still refused by kCmdStartWrite afterwards.
    if (!_medium.never_blanks)
        Blank();
    return 0;
}

LONG SimulatedDrive::GetWriteSpeeds(TSpeedRecord* speeds) {
    std::lock_guard lock(_lock);
    if (LONG failure = Enter("GetWriteSpeeds"))
        return failure;
    *speeds = TSpeedRecord{};
    speeds->valid = 1;
    speeds->count = 8;
    speeds->single_speed = IsDvd() ? 1385 : 176;
    // Even steps of twice the single speed: 352, 704 and so on up to 2816 for a CD.
    for (int i = 0; i < 8; ++i)
        speeds->speeds[static_cast<size_t>(i)] = speeds->single_speed * (i + 1) * 2;
    speeds->max_speed = speeds->current_speed = speeds->speeds[7];
    return 0;
}

LONG SimulatedDrive::ExecuteCommand(TWriteCommand* command) {
    std::lock_guard lock(_lock);
    char name[32];
    std::snprintf(name, sizeof name, "Write %.4X", command->code);
    if (LONG failure = Enter(name))
        return failure;
    if (!_has_medium || _tray_open)
        return Refuse(kDevNotReady, "no medium");
    const auto expect = [&](std::initializer_list<State> states) {
        for (State state : states)
            if (_state == state)
                return true;
        return false;
    };
    // A sequential write goes start, lead-in, then pre-gap, track start, data and post-gap for
    // each planned track, then close session and end disc. A random write goes start, commit, then
    // open, data and close for each track, then lead-out. A command out of turn is refused with a
    // sequence error and leaves _state as it was.
    switch (command->code) {
    case kCmdStartWrite:
        if (!expect({State::kIdle}))
            return Refuse(kDevSequenceError, "already writing");
        if (_medium.state == MediumState::kClosed)
            return Refuse(kDevWriteProtected, "the medium is closed");
        if (_medium.kind == MediumKind::kDVDPRW || command->method < 0 || command->method > 2)
            return Refuse(kDevIllegalRequest, "write method not supported");
        // A rewritable disc becomes kUsed at the end of a write, so it has to pass through
        // StartErase and PollErase before this succeeds again.
        if (Rewritable() && _medium.state == MediumState::kUsed)
            return Refuse(kDevIllegalRequest, "the medium must be erased first");
        _state = State::kStarted;
        return 0;
    case kCmdLeadIn: {
        // Coming from kSessionClosed starts a further session in the same run, without another
        // kCmdStartWrite.
        if (!expect({State::kStarted, State::kSessionClosed}) || !command->layout)
            return Refuse(kDevSequenceError, "no write started");
        const TSessionLayout& layout = *command->layout;
        if (layout.size != 4622 || layout.track_count == 0 || layout.track_count > 99)
            return Refuse(kDevIllegalRequest, "bad session layout");
        // Copied, because the later track commands take their gaps, modes and lengths from
        // _planned and no longer see the layout.
        _planned.assign(layout.tracks.begin(), layout.tracks.begin() + layout.track_count);
        _planned_next = 0;
        _simulation = layout.write_flags & 1;
        if (layout.cd_text && layout.cd_text_length > 0 && !_simulation) {
            if (IsDvd())
                return Refuse(kDevIllegalRequest, "CD-Text on a DVD");
            // Four header bytes go before the text. The first two hold, high byte first, the
            // length of what follows them: the other two header bytes and the text. A text of 300
            // bytes gives 302, stored as 1 and 46, and 304 bytes in all.
            _cd_text.assign(4, 0);
            _cd_text[0] = static_cast<BYTE>((layout.cd_text_length + 2) >> 8);
            _cd_text[1] = static_cast<BYTE>(layout.cd_text_length + 2);
            _cd_text.insert(_cd_text.end(), layout.cd_text, layout.cd_text + layout.cd_text_length);
        }
        ++_session;
        _state = State::kSession;
        return 0;
    }
    case kCmdPreGap:
        if (!expect({State::kSession}) || _planned_next >= _planned.size())
            return Refuse(kDevSequenceError, "no track planned");
        // The first pre-gap of a CD lies before address 0.
        if (!(_next_address == 0 && !IsDvd()))
            _next_address += _planned[_planned_next].pre_gap_length;
        _state = State::kPreGap;
        return 0;
    case kCmdTrackStart: {
        if (!expect({State::kPreGap}))
            return Refuse(kDevSequenceError, "no pre-gap written");
        const auto& plan = _planned[_planned_next];
        SimulatedTrack track;
        track.session = _session;
        track.start = _next_address;
        track.pre_gap = plan.pre_gap_length;
        track.post_gap = plan.post_gap_length;
        track.sector_mode = plan.sector_mode;
        track.sector_size = IsValidSectorMode(plan.sector_mode) ? SectorSizeOf(plan.sector_mode) : 0;
        if (track.sector_size == 0)
            return Refuse(kDevIllegalRequest, "bad sector mode");
        // The new track's data goes behind the furthest end of the recorded ones. This holds
        // because a track must be closed before the next one opens, so the earlier lengths have
        // stopped growing.
        int64_t end = 0;
        for (const auto& other : _tracks)
            end = std::max(end, other.file_offset + static_cast<int64_t>(other.length) * other.sector_size);
        track.file_offset = end;
        // A simulated write records no track, and WriteData then stores nothing in the file.
        if (!_simulation)
            _tracks.push_back(track);
        command->track_start = track.start;
        // -1 tells the caller that the plan left the length open.
        command->length = plan.length > 0 ? plan.length : -1;
        _state = State::kTrack;
        return 0;
    }
    case kCmdPostGap:
        // Refused while prepared data is still waiting for its WriteData, so a track cannot end
        // between the two.
        if (!expect({State::kTrack}) || _prepared)
            return Refuse(kDevSequenceError, "no track open");
        _next_address += _planned[_planned_next].post_gap_length;
        ++_planned_next;
        _state = State::kSession;
        return 0;
    case kCmdCloseSession:
        if (!expect({State::kSession}))
            return Refuse(kDevSequenceError, "no session to close");
        // _planned_next moves on with each post-gap, so the session closes only once every planned
        // track has had its own.
        if (_planned_next < _planned.size())
            return Refuse(kDevSequenceError, "tracks of the session are missing");
        if (!IsDvd())
            _next_address += 6750;  // lead-out and the next lead-in
        _state = State::kSessionClosed;
        return 0;
    case kCmdEndDisc:
        if (!expect({State::kSessionClosed}))
            return Refuse(kDevSequenceError, "the session is not closed");
        // A write-once disc is closed for good and takes no later kCmdStartWrite; a rewritable one
        // can be erased and used again.
        if (!_simulation)
            _medium.state = Rewritable() ? MediumState::kUsed : MediumState::kClosed;
        _state = State::kIdle;
        return 0;
    // Accepted in whatever state the drive is, which makes it the way out after a failure halfway.
    // Dropping _prepared matters, as a leftover would block the next PrepareData.
    case kCmdWriteRecover:
    case kCmdRandomRecover:
        // What was written stays; the disc is left as an unfinished session.
        if (!_tracks.empty() && !_simulation)
            _medium.state = MediumState::kUsed;
        _prepared = false;
        _state = State::kIdle;
        return 0;
    case kCmdStartRandom:
        if (!expect({State::kIdle}) || _medium.kind != MediumKind::kDVDPRW)
            return Refuse(kDevSequenceError, "random writing needs an idle overwritable medium");
        _simulation = command->flags & 1;
        _state = State::kStarted;
        return 0;
    case kCmdRandomCommit:
        if (!expect({State::kStarted}))
            return Refuse(kDevSequenceError, "random writing not started");
        // Overwriting in place: with the list empty, addresses and file offsets both begin at 0
        // again, so a used DVD+RW needs no erase.
        _tracks.clear();
        _next_address = 0;
        _session = 1;
        _state = State::kRandom;
        return 0;
    case kCmdRandomTrackOpen: {
        if (!expect({State::kRandom}))
            return Refuse(kDevSequenceError, "not ready for a track");
        SimulatedTrack track;
        track.session = _session;
        // Unlike a sequential track this one has no gaps and starts right at the next free
        // address.
        track.start = _next_address;
        track.sector_mode = command->sector_mode;
        track.sector_size = IsValidSectorMode(track.sector_mode) ? SectorSizeOf(track.sector_mode) : 0;
        if (track.sector_size == 0)
            return Refuse(kDevIllegalRequest, "bad sector mode");
        int64_t end = 0;
        for (const auto& other : _tracks)
            end = std::max(end, other.file_offset + static_cast<int64_t>(other.length) * other.sector_size);
        track.file_offset = end;
        if (!_simulation)
            _tracks.push_back(track);
        command->position = track.start;
        _state = State::kRandomTrack;
        return 0;
    }
    case kCmdRandomTrackClose:
        if (!expect({State::kRandomTrack}) || _prepared)
            return Refuse(kDevSequenceError, "no track open");
        _state = State::kRandom;
        return 0;
    case kCmdRandomCloseSession:
        // Leaves the state alone; kCmdLeadOut is what ends the random write.
        return expect({State::kRandom}) ? 0 : Refuse(kDevSequenceError, "no session");
    case kCmdLeadOut:
        if (!expect({State::kRandom}))
            return Refuse(kDevSequenceError, "no random write to end");
        if (!_simulation)
            _medium.state = MediumState::kUsed;
        _state = State::kIdle;
        return 0;
    case kCmdReserveTrack:
        return Refuse(kDevIllegalRequest, "track reservation not supported");
    default:
        return Refuse(kDevIllegalRequest, "unknown write command");
    }
}

LONG SimulatedDrive::PrepareData(const void*, LONG address, LONG sector_mode, LONG byte_count, LONG, LONG) {
    std::lock_guard lock(_lock);
    if (LONG failure = Enter("PrepareData"))
        return failure;
    if ((_state != State::kTrack && _state != State::kRandomTrack) || _prepared)
        return Refuse(kDevSequenceError, "no track open for data");
    // The order of the tests keeps the remainder from dividing by zero when a mode has no sector
    // size. With 2048-byte sectors 65536 bytes pass as 32 sectors, while 65000 are refused.
    if (!IsValidSectorMode(sector_mode) || SectorSizeOf(sector_mode) == 0 || byte_count % SectorSizeOf(sector_mode) != 0)
        return Refuse(kDevIllegalRequest, "not whole sectors");
    // Opens the way for one WriteData with the same address and byte count; a second PrepareData
    // before it is refused.
    _prepared = true;
    _prepared_address = address;
    _prepared_bytes = byte_count;
    return 0;
}

// The hook runs at the start of WriteData, before the call is logged or checked, so a failure it
// plans there can still strike that very write. An empty function switches it off.
void SimulatedDrive::OnWrite(std::function<void(size_t)> hook) {
    std::lock_guard lock(_lock);
    _on_write = std::move(hook);
}

LONG SimulatedDrive::WriteData(const void* buffer, LONG address, LONG sector_mode, LONG byte_count, LONG, LONG) {
    std::function<void(size_t)> hook;
    size_t written = 0;
    {
        std::lock_guard lock(_lock);
        // A copy, so that the hook may replace itself while it runs. The number it gets is how
        // many writes were accepted before, 0 for the first; a write refused by the checks does
        // not raise it.
        hook = _on_write;
        written = _write_sizes.size();
    }
    // Outside the lock: the hook may ask the drive anything.
    if (hook)
        hook(written);
    std::lock_guard lock(_lock);
    if (LONG failure = Enter("WriteData")) {
        // A failed write uses up the preparation, so a retry has to begin with PrepareData again.
        _prepared = false;
        return failure;
    }
    if (!_prepared || address != _prepared_address || byte_count != _prepared_bytes)
        return Refuse(kDevSequenceError, "data not prepared");
    _prepared = false;
    const LONG sector_size = SectorSizeOf(sector_mode);
    const LONG sectors = byte_count / sector_size;
    // Sequential tracks take data only at the next free address. A random track may go back and
    // rewrite sectors, as long as it stays at or after its own start.
    if (_state == State::kTrack && address != _next_address)
        return Refuse(kDevIllegalRequest, "not the next writable address " + std::to_string(_next_address));
    // A write that would cross the limit is refused whole: with writable at 1000, 16 sectors at
    // address 990 would end at 1006, and none of them is stored.
    if (address + sectors > _medium.writable)
        return Refuse(kDevNoSpace, "beyond the medium's end");
    // Simulated writes are counted here too, although nothing reaches the file.
    _write_sizes.push_back(byte_count);
    if (!_simulation && !_tracks.empty()) {
        SimulatedTrack& track = _tracks.back();
        if (address < track.start)
            return Refuse(kDevIllegalRequest, "before the track");
        const int64_t at = track.file_offset + static_cast<int64_t>(address - track.start) * track.sector_size;
        if (::pwrite(_fd, buffer, static_cast<size_t>(byte_count), at) != byte_count)
            return Refuse(kDevMediumError, "the data file refused the write");
        // The maximum keeps a rewrite of earlier sectors from shortening the track: 16 sectors at
        // offset 0 of a 64-sector track leave its length at 64.
        track.length = std::max(track.length, address - track.start + sectors);
    }
    _next_address = std::max(_next_address, address + sectors);
    return 0;
}

// The caller gets a reference of its own and has to release it. A bad index leaves the pointer as
// it was.
HRESULT SimulatedDeviceManager::GetDevice(LONG index, ICDRomDevice** device) {
    if (index < 0 || static_cast<size_t>(index) >= _drives.size())
        return E_INVALIDARG;
    *device = _drives[static_cast<size_t>(index)].Get();
    (*device)->AddRef();
    return S_OK;
}

HRESULT SimulatedDeviceManager::GetDeviceCount(LONG* count) {
    *count = static_cast<LONG>(_drives.size());
    return S_OK;
}

// Takes a kind with an optional state after a colon, such as "cd-rw:used"; "cd-rw" and "cd-rw:"
// both mean blank. Names must match exactly, in lower case. Fields other than kind and state are
// not touched, and with a known kind but an unknown state the kind has already been set when false
// comes back.
bool ParseMedium(const std::string& name, SimulatedMedium* medium) {
    const auto colon = name.find(':');
    const std::string kind = name.substr(0, colon);
    const std::string state = colon == std::string::npos ? "" : name.substr(colon + 1);
    static const std::pair<const char*, MediumKind> kKinds[] = {
        {"cd-r", MediumKind::kCDR},     {"cd-rw", MediumKind::kCDRW},   {"dvd-r", MediumKind::kDVDR},
        {"dvd+rw", MediumKind::kDVDPRW}, {"dvd-rw", MediumKind::kDVDRW}, {"dvd-r-dl", MediumKind::kDVDRDL},
    };
    bool found = false;
    for (const auto& [text, value] : kKinds)
        if (kind == text) {
            medium->kind = value;
            found = true;
        }
    if (!found)
        return false;
    if (state.empty() || state == "blank")
        medium->state = MediumState::kBlank;
    else if (state == "used")
        medium->state = MediumState::kUsed;
    else if (state == "closed")
        medium->state = MediumState::kClosed;
    else
        return false;
    return true;
}

}  // namespace fw::test
