/*
 * Plays an optical-disc library in memory: the constructor fills a table with the functions below
 * and installs it, and calls made through that table act on the drives a test has added. A burn
 * goes from disc, session and track objects plus write options through Precheck to a worker
 * thread, which reads the track sources and stores the result as a session on the drive. The
 * table's functions take no context argument, so they reach the shared lock, log, message queue
 * and threads through g_state, and one fake at a time can be active. Helpers that take the lock
 * must not be called while it is held.
 */
#include "support/fake_burn_library.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "disc/access/burn_library.h"

namespace fw::test {
namespace {

using namespace burn;

constexpr int kSessionGap = 11400;  // lead-out, the next lead-in and its first pregap

// Worker threads and polling calls share the atomic members without the lock; the session list and
// the medium's status are changed under State::lock once the drive is in use. The atomics also
// make a drive impossible to copy or move, which is why State keeps each one behind a unique_ptr.
struct FakeDrive {
    std::string address;
    bool has_medium = false;
    FakeBurnLibrary::Medium medium;
    std::vector<FakeBurnLibrary::Session> sessions;
    bool grabbed = false, tray_open = false, atip_read = false;
    std::atomic<burn_drive_status> state{BURN_DRIVE_IDLE};
    std::atomic<bool> cancel{false}, wrote_well{true};
    std::atomic<int> sector{0}, sectors{0};
    int read_speed = 0, write_speed = 0;
    bool disc_at_once = true;  // the drive writes sessions disc-at-once
};

// Counted by reference: creation gives one reference to the creator, and AddTrack adds one for the
// session. The track in turn holds a reference on its source. Negative pregap and postgap values
// mean that no gap was asked for, and Write turns them into 0 for a disc-at-once burn.
struct FakeTrack {
    int refs = 1;
    int mode = BURN_MODE1;
    int pregap = -2;  // unset
    int postgap = -1;
    std::string isrc;
    std::vector<int> indexes;  // by index number, -1 where none was set
    burn_source* source = nullptr;
    burn_toc_entry entry{};
};
struct FakeSession {
    int refs = 1;
    std::vector<FakeTrack*> tracks;
};
struct FakeDisc {
    std::vector<FakeSession*> sessions;
};
// Starts as track-at-once in mode 1 blocks, so a burn without a WriteType call is written that
// way. Write copies the whole object, so it has to stay copyable.
struct FakeOpts {
    FakeDrive* drive = nullptr;
    burn_write_types type = BURN_WRITE_TAO;
    int block = BURN_BLOCK_MODE1;
    std::vector<unsigned char> text;
    std::string catalog;
    bool has_catalog = false, simulate = false;
};

// The opaque handles the caller sees are the addresses of the fake objects, and these five helpers
// cast them back. Nothing checks the type at run time, so a handle must come from this fake's own
// creating functions.
FakeDrive* D(burn_drive* d) {
    return reinterpret_cast<FakeDrive*>(d);
}
FakeTrack* T(burn_track* t) {
    return reinterpret_cast<FakeTrack*>(t);
}
FakeSession* S(burn_session* s) {
    return reinterpret_cast<FakeSession*>(s);
}
FakeDisc* Di(burn_disc* d) {
    return reinterpret_cast<FakeDisc*>(d);
}
FakeOpts* O(burn_write_opts* o) {
    return reinterpret_cast<FakeOpts*>(o);
}

// The numbers are the profiles that Profile names CD-ROM, CD-R and CD-RW; 0x10 and up are DVD
// here.
bool IsCd(int profile) {
    return profile >= 0x08 && profile <= 0x0A;
}

// CRC-16 with polynomial 0x1021, starting from 0 and inverted at the end, over the first 16 bytes
// of an 18-byte pack. The last two bytes hold the checksum, high byte first, and are left out of
// the sum.
uint16_t PackCrc(const unsigned char* pack) {
    uint16_t crc = 0;
    for (int i = 0; i < 16; ++i) {
        crc ^= static_cast<uint16_t>(pack[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
    }
    return static_cast<uint16_t>(~crc);
}

}  // namespace

// The lock is a plain std::mutex, which a thread must not take twice. Code that already holds it
// therefore pushes onto messages or log directly instead of calling Log or Complain.
struct FakeBurnLibrary::State {
    mutable std::mutex lock;
    std::vector<std::unique_ptr<FakeDrive>> drives;
    std::vector<std::string> log;
    std::vector<std::string> messages;
    std::vector<std::thread> threads;
    std::atomic<int> infos_held{0};  // drive description arrays handed out and not yet freed
    disc::BurnLibrary table{};

    void Log(std::string line) {
        std::lock_guard guard(lock);
        log.push_back(std::move(line));
    }
    // Queues the text for Obtain and also logs it, so a test can still see a complaint after the
    // caller has fetched the message.
    void Complain(const std::string& text) {
        std::lock_guard guard(lock);
        messages.push_back(text);
        log.push_back("complaint: " + text);
    }
    // The pointer stays good after the lock is dropped, because drives are only ever appended and
    // each is its own heap object that growth of the vector does not move. With two drives at one
    // address the first added is found. Returns null for an unknown address.
    FakeDrive* Find(const std::string& address) {
        std::lock_guard guard(lock);
        for (auto& drive : drives)
            if (drive->address == address)
                return drive.get();
        return nullptr;
    }
};

namespace {

// Set by the constructor and cleared by the destructor only after the worker threads are joined,
// since those threads go through St() too.
FakeBurnLibrary::State* g_state = nullptr;

FakeBurnLibrary::State& St() {
    return *g_state;
}

// Accepts null, as tracks built by DriveDisc have no source. On the last reference free_data runs
// first, while the struct is still there for it to read, and then the struct goes to std::free, so
// sources must be allocated with malloc or its kin and not with new.
void UnrefSource(burn_source* source) {
    if (!source)
        return;
    if (source->refcount <= 1) {
        if (source->free_data)
            source->free_data(source);
        std::free(source);
    } else {
        --source->refcount;
    }
}
void UnrefTrack(FakeTrack* track) {
    if (--track->refs > 0)
        return;
    UnrefSource(track->source);
    delete track;
}
// The last reference to a session drops one reference on each of its tracks. A track that its
// creator has not yet freed survives this and goes with the creator's TrackFree.
void UnrefSession(FakeSession* session) {
    if (--session->refs > 0)
        return;
    for (FakeTrack* track : session->tracks)
        UnrefTrack(track);
    delete session;
}

// The next sector a session starts at: 0 on a blank medium, past the last session's lead-out and
// the next lead-in on an appendable one.
int NextAddress(const FakeDrive& drive) {
    if (drive.sessions.empty())
        return 0;
    // The last session must hold at least one track. One track of 1000 sectors at 0 without a
    // postgap puts the next session at 1000 + 11400 = 12400. The caller holds the lock, as a burn
    // or an erase may change the list.
    const auto& last = drive.sessions.back().tracks.back();
    return last.start + last.sectors + last.postgap + kSessionGap;
}

// The block types the drive writes in a way of writing.
int BlockTypes(const FakeDrive& drive, burn_write_types type) {
    // A drive without disc-at-once yields 0 for it, and 0 makes the mask test in WriteType fail
    // for every block type on a CD.
    return type == BURN_WRITE_TAO ? BURN_BLOCK_MODE1 | BURN_BLOCK_RAW0
                                  : type == BURN_WRITE_SAO && drive.disc_at_once ? BURN_BLOCK_SAO : 0;
}

// Each call counts as one array held, whatever its length, and the caller owes one InfoFree for
// it. It takes no lock itself, so Scan can call it with the lock held.
burn_drive_info* NewInfo(FakeDrive* drive, size_t count = 1) {
    auto* infos = new burn_drive_info[count]{};
    ++g_state->infos_held;
    for (size_t i = 0; i < count; ++i) {
        std::strcpy(infos[i].vendor, "FAKE");
        std::strcpy(infos[i].product, "CD-RW DVD-RW");
        std::strcpy(infos[i].revision, "1.00");
        std::strncpy(infos[i].location, drive[0].address.c_str(), sizeof infos[i].location - 1);
        infos[i].read_cdr = infos[i].read_cdrw = infos[i].read_dvdr = infos[i].read_dvdrom = 1;
        infos[i].write_cdr = infos[i].write_cdrw = infos[i].write_dvdr = 1;
        infos[i].write_simulate = 1;
        infos[i].tao_block_types = BlockTypes(drive[0], BURN_WRITE_TAO);
        infos[i].sao_block_types = BlockTypes(drive[0], BURN_WRITE_SAO);
        infos[i].buffer_size = 2048;
        infos[i].drive = reinterpret_cast<burn_drive*>(drive);
    }
    return infos;
}

int Initialize() {
    return 1;
}
void Finish() {}
int SetSeverities(char*, char*, char*) {
    return 1;
}
// Hands out the oldest message and removes it, so a caller drains the queue by calling until it
// gets 0. Every message carries the same code and severity; only the text differs.
int Obtain(char*, int* code, char text[], int* os_errno, char severity[]) {
    std::lock_guard guard(St().lock);
    if (St().messages.empty())
        return 0;
    std::strncpy(text, St().messages.front().c_str(), BURN_MSGS_MESSAGE_LEN - 1);
    St().messages.erase(St().messages.begin());
    *code = 0x00020100;
    *os_errno = 0;
    std::strcpy(severity, "SORRY");
    return 1;
}

// The array has one zeroed entry more than there are drives, so even with no drives the caller
// gets a real array to free. Each entry is copied out of a temporary array from NewInfo, whose
// count is taken back again, leaving exactly one held array per scan.
int Scan(burn_drive_info* infos[], unsigned int* count) {
    std::lock_guard guard(St().lock);
    *count = static_cast<unsigned int>(St().drives.size());
    *infos = new burn_drive_info[St().drives.size() + 1]{};
    ++St().infos_held;
    for (size_t i = 0; i < St().drives.size(); ++i) {
        burn_drive_info* one = NewInfo(St().drives[i].get());
        (*infos)[i] = one[0];
        delete[] one;
        --St().infos_held;
    }
    return 1;
}
// Returns 1 when grabbed, 0 for an unknown address and -1 when the drive is already grabbed. The
// test and the setting of grabbed happen under one lock, so two callers cannot both win. The busy
// message is pushed directly because Complain would take that lock again.
int ScanAndGrab(burn_drive_info* infos[], char* address, int load) {
    FakeDrive* drive = St().Find(address);
    if (!drive) {
        St().Complain(std::string("No such drive: ") + address);
        return 0;
    }
    {
        std::lock_guard guard(St().lock);
        if (drive->grabbed) {
            St().messages.push_back("Drive is busy");
            return -1;
        }
        drive->grabbed = true;
        if (load)
            drive->tray_open = false;
    }
    St().Log(std::string("grab ") + address);
    *infos = NewInfo(drive);
    return 1;
}
int GetAdr(burn_drive_info* info, char address[]) {
    std::strncpy(address, D(info->drive)->address.c_str(), BURN_DRIVE_ADR_LEN - 1);
    return 1;
}
int Forget(burn_drive_info*, int) {
    return 1;
}
void InfoFree(burn_drive_info infos[]) {
    if (!infos)
        return;
    --St().infos_held;
    delete[] infos;
}
// An ejected drive reports no medium until it is grabbed again with load set. The medium and its
// sessions are kept meanwhile. The log call sits outside the block because Log takes the lock
// itself.
void Release(burn_drive* d, int eject) {
    {
        std::lock_guard guard(St().lock);
        D(d)->grabbed = false;
        if (eject)
            D(d)->tray_open = true;
    }
    St().Log("release " + D(d)->address + (eject ? " and eject" : ""));
}
burn_drive_status DriveStatus(burn_drive* d, burn_progress* progress) {
    if (progress) {
        *progress = burn_progress{};
        progress->sectors = D(d)->sectors;
        progress->sector = D(d)->sector;
    }
    return D(d)->state;
}
// Only raises a flag: ReadTrack looks at it between two reads, so the burn ends a little later.
// Write clears the flag when it starts, so a cancel sent before a burn has no effect on it. An
// erase does not look at it.
void Cancel(burn_drive* d) {
    D(d)->cancel = true;
}
int WroteWell(burn_drive* d) {
    return D(d)->wrote_well ? 1 : 0;
}
// Lists the same seven profiles for any drive. At most one is marked current, and none while the
// tray is open or the drive is empty.
int AllProfiles(burn_drive* d, int* count, int profiles[64], char current[64]) {
    static const int kProfiles[] = {0x08, 0x09, 0x0A, 0x10, 0x11, 0x13, 0x14};
    *count = 0;
    for (int profile : kProfiles) {
        profiles[*count] = profile;
        current[*count] = D(d)->has_medium && !D(d)->tray_open && D(d)->medium.profile == profile;
        ++*count;
    }
    return 1;
}
void SetSpeed(burn_drive* d, int read, int write) {
    D(d)->read_speed = read;
    D(d)->write_speed = write;
    St().Log("speed " + std::to_string(read) + " " + std::to_string(write));
}
int ReadSpeed(burn_drive*) {
    return 7056;
}
int WriteSpeed(burn_drive*) {
    return 8467;
}
int MinWriteSpeed(burn_drive*) {
    return 706;
}
// Answers only for a CD and only after ReadAtip has succeeded, so the caller must make that call
// first. The start follows the usual rule for addresses in the lead-in: 97:26:66 is 438516 frames,
// and 438516 - 450150 = -11634. The end is the last usable sector, 359848 for the default medium.
int StartEnd(burn_drive* d, int* start, int* end, int) {
    if (!D(d)->atip_read || !IsCd(D(d)->medium.profile))
        return 0;
    *start = -11634;  // 97:26:66
    *end = D(d)->medium.capacity - 1;
    return 1;
}

// The order of the tests matters: a drive that is not grabbed reports just that, whatever is in
// it, and an open tray counts as empty even though the medium is remembered.
burn_disc_status DiscStatus(burn_drive* d) {
    std::lock_guard guard(St().lock);
    const FakeDrive& drive = *D(d);
    if (!drive.grabbed)
        return BURN_DISC_UNGRABBED;
    if (!drive.has_medium || drive.tray_open)
        return BURN_DISC_EMPTY;
    switch (drive.medium.status) {
        case FakeBurnLibrary::Status::kBlank:
            return BURN_DISC_BLANK;
        case FakeBurnLibrary::Status::kAppendable:
            return BURN_DISC_APPENDABLE;
        default:
            return BURN_DISC_FULL;
    }
}
int Profile(burn_drive* d, int* profile, char name[80]) {
    const FakeDrive& drive = *D(d);
    *profile = drive.has_medium && !drive.tray_open ? drive.medium.profile : 0;
    const char* text = *profile == 0x08   ? "CD-ROM"
                       : *profile == 0x09 ? "CD-R"
                       : *profile == 0x0A ? "CD-RW"
                       : *profile == 0x10 ? "DVD-ROM"
                       : *profile == 0x11 ? "DVD-R sequential recording"
                       : *profile == 0x13 ? "DVD-RW restricted overwrite"
                       : *profile == 0x14 ? "DVD-RW sequential recording"
                                          : "";
    std::strcpy(name, text);
    return *profile ? 1 : 0;
}
// Free room in bytes, counted in 2048-byte sectors: a blank default medium gives 359849 * 2048 =
// 736970752. The cast comes before the multiplication because from 1048576 sectors on the product
// no longer fits in a 32-bit int.
off_t Space(burn_drive* d, burn_write_opts*) {
    std::lock_guard guard(St().lock);
    const FakeDrive& drive = *D(d);
    if (!drive.has_medium || drive.tray_open || drive.medium.status == FakeBurnLibrary::Status::kFull)
        return 0;
    return static_cast<off_t>(std::max(0, drive.medium.capacity - NextAddress(drive))) * 2048;
}
int Erasable(burn_drive* d) {
    const int profile = D(d)->medium.profile;
    return D(d)->has_medium && (profile == 0x0A || profile == 0x13 || profile == 0x14) ? 1 : 0;
}
int ReadAtip(burn_drive* d) {
    D(d)->atip_read = D(d)->has_medium && IsCd(D(d)->medium.profile);
    return D(d)->atip_read ? 1 : 0;
}
// Returns at once and blanks the medium on a thread, which takes at least 50 ms over ten steps so
// that a caller can watch the progress. A refused erase leaves a message and clears wrote_well,
// which is how the caller learns of it, since nothing is returned.
void Erase(burn_drive* d, int fast) {
    FakeDrive* drive = D(d);
    if (!Erasable(d) || drive->state != BURN_DRIVE_IDLE) {
        St().Complain("Drive and media state unsuitable for blanking");
        drive->wrote_well = false;
        return;
    }
    St().Log(fast ? "erase fast" : "erase all");
    // Set before the thread exists, so a caller that polls right after this call cannot mistake
    // the idle state from before for a finished erase.
    drive->state = BURN_DRIVE_ERASING;
    drive->sectors = 10;
    drive->sector = 0;
    std::lock_guard guard(St().lock);
    St().threads.emplace_back([drive] {
        for (int step = 1; step <= 10; ++step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            drive->sector = step;
        }
        {
            std::lock_guard inner(St().lock);
            drive->sessions.clear();
            drive->medium.status = FakeBurnLibrary::Status::kBlank;
        }
        // The result is stored before the state turns idle, so whoever waits for idle then reads
        // the outcome of this erase.
        drive->wrote_well = true;
        drive->state = BURN_DRIVE_IDLE;
    });
}

// The library's own check of a burn, before anything is written.
int Precheck(burn_write_opts* o, burn_disc* disc, char reasons[BURN_REASONS_LEN], int) {
    const FakeOpts& opts = *O(o);
    std::string said;
    int result = 1;
    const burn_disc_status status = DiscStatus(reinterpret_cast<burn_drive*>(opts.drive));
    if (status != BURN_DISC_BLANK && status != BURN_DISC_APPENDABLE) {
        said = "no writeable media detected";
        result = -1;
    } else {
        const bool cd = IsCd(opts.drive->medium.profile);
        bool audio = false, data = false;
        for (FakeSession* session : Di(disc)->sessions) {
            for (FakeTrack* track : session->tracks) {
                const int kind = track->mode & BURN_MODE_BITS;
                if (kind != BURN_MODE1 && kind != BURN_AUDIO)
                    said += "track mode not supported; ";
                (kind == BURN_AUDIO ? audio : data) = true;
                // A disc-at-once layout is fixed before writing starts, so each track's source has
                // to tell its size in advance. Track-at-once accepts an unknown size.
                if (opts.type == BURN_WRITE_SAO &&
                    (!track->source || track->source->get_size(track->source) <= 0))
                    said += "SAO: track size unpredictable; ";
                // Index numbers run from 0 or 1 with no gap, the first at the track's start, each
                // after the one before and inside the track.
                const std::vector<int>& marks = track->indexes;
                // Marks {-1, 0, 500} pass, starting at index 1. {-1, 150} fail because the first
                // mark is not at 0, and {0, -1, 300} fail because the unset index 1 is not above
                // the mark before it. In a 2048000-byte data track, which is 1000 sectors, a mark
                // must be below 1000; with an unknown size only the order is checked.
                if (!marks.empty()) {
                    const size_t first = marks[0] >= 0 ? 0 : 1;
                    const off_t size = track->source ? track->source->get_size(track->source) : 0;
                    const int sectors = static_cast<int>(size / (kind == BURN_AUDIO ? 2352 : 2048));
                    bool ordered = first < marks.size() && marks[first] == 0;
                    for (size_t n = first + 1; ordered && n < marks.size(); ++n)
                        ordered = marks[n] > marks[n - 1] && (size <= 0 || marks[n] < sectors);
                    if (!ordered)
                        said += "track indices not in sequence or out of range; ";
                }
            }
        }
        if (audio && !cd)
            said += "audio tracks on DVD media; ";
        if (opts.type == BURN_WRITE_SAO && cd && status != BURN_DISC_BLANK)
            said += "SAO: media not blank; ";
        if (opts.type == BURN_WRITE_SAO && audio && data)
            said += "SAO: mixed data and audio tracks; ";
        if (!said.empty())
            result = 0;
    }
    std::strncpy(reasons, said.c_str(), BURN_REASONS_LEN - 1);
    return result;
}

// Reads `size` bytes of a source, or to its end when the size is unknown; stops on a cancel.
bool ReadTrack(FakeDrive& drive, burn_source* source, std::vector<unsigned char>& bytes) {
    const off_t size = source->get_size(source);
    unsigned char chunk[32768];
    for (;;) {
        if (drive.cancel)
            return false;
        int want = static_cast<int>(sizeof chunk);
        if (size > 0)
            want = static_cast<int>(std::min<off_t>(want, size - static_cast<off_t>(bytes.size())));
        if (want <= 0)
            return true;
        // read_xt is used only when the source's version says the field exists and it is set; the
        // version is tested first, before the field is touched.
        const int got = source->version >= 1 && source->read_xt ? source->read_xt(source, chunk, want)
                                                                : source->read(source, chunk, want);
        if (got <= 0) {
            // A source that ends early is padded out to its size.
            if (size > 0)
                bytes.resize(static_cast<size_t>(size), 0);
            return true;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
        drive.sector = static_cast<int>(bytes.size() / 2048);
    }
}

// Checks the burn, then starts a thread and returns. The result is read with WroteWell once
// DriveStatus reports idle. A refused burn changes neither state nor medium and only leaves a
// message and a cleared wrote_well.
void Write(burn_write_opts* o, burn_disc* disc) {
    // The options are copied into the thread, so the caller may free them once this call returns.
    // The disc is passed on as a pointer, so it and its sessions, tracks and sources must live
    // until the drive is idle again.
    const FakeOpts opts = *O(o);
    FakeDrive* drive = opts.drive;
    // Zeroed so that the text stays terminated even when Precheck fills all but the last byte.
    char reasons[BURN_REASONS_LEN] = {};
    if (Precheck(o, disc, reasons, 1) <= 0) {
        St().Complain(std::string("Write job parameters are unsuitable: ") + reasons);
        drive->wrote_well = false;
        return;
    }
    St().Log(std::string("write ") + (opts.type == BURN_WRITE_SAO ? "sao" : "tao") +
             (opts.simulate ? " simulated" : ""));
    drive->cancel = false;
    drive->wrote_well = true;
    drive->state = BURN_DRIVE_WRITING;
    // Guards the thread list. It is held until this function returns, and the new thread waits for
    // it at its first use of the lock, so the lambda must take the lock only for short stretches
    // and never while reading a source.
    std::lock_guard guard(St().lock);
    St().threads.emplace_back([drive, opts, disc] {
        FakeBurnLibrary::Session written;
        written.disc_at_once = opts.type == BURN_WRITE_SAO;
        if (written.disc_at_once)
            written.cd_text = opts.text;
        if (opts.has_catalog)
            written.catalog = opts.catalog;
        int address;
        {
            std::lock_guard inner(St().lock);
            address = NextAddress(*drive);
        }
        bool good = true;
        bool first = address == 0;
        for (FakeSession* session : Di(disc)->sessions) {
            for (FakeTrack* track : session->tracks) {
                FakeBurnLibrary::Track out;
                out.mode = track->mode & BURN_MODE_BITS;
                out.isrc = track->isrc;
                // Index marks are written disc-at-once only; they are kept from index 1 on.
                if (written.disc_at_once)
                    for (size_t n = 1; n < track->indexes.size(); ++n)
                        out.indexes.push_back(track->indexes[n] - track->indexes[1]);
                // Track-at-once, the drive puts its own two seconds before each track.
                int pregap = written.disc_at_once ? std::max(track->pregap, 0) : 150;
                // The first track's 150 sectors lie before address 0, so they are subtracted from
                // its start: a pregap of 0 is raised to 150 and gives start 0, while a
                // disc-at-once pregap of 200 gives start 50. After a track-at-once first track of
                // 1000 sectors, the second starts at 1000 + 150 = 1150.
                if (first)
                    pregap = std::max(pregap, 150);
                out.pregap = pregap;
                out.postgap = written.disc_at_once ? std::max(track->postgap, 0) : 0;
                out.start = address + (first ? pregap - 150 : pregap);
                first = false;
                good = ReadTrack(*drive, track->source, out.bytes);
                const size_t sector = out.mode == BURN_AUDIO ? 2352 : 2048;
                // Fills the last sector with zeros: 5000 bytes of data become 3 sectors, or 6144
                // bytes. Data that already ends on a sector boundary is unchanged, and an empty
                // track stays empty.
                out.bytes.resize((out.bytes.size() + sector - 1) / sector * sector, 0);
                out.sectors = static_cast<int>(out.bytes.size() / sector);
                // The end is exclusive, so a track whose last sector is the medium's last one
                // still fits. The check comes after the source was read, because the length may
                // not be known sooner.
                if (good && out.start + out.sectors + out.postgap > drive->medium.capacity) {
                    St().Complain("Write error: the medium ends at sector " +
                                  std::to_string(drive->medium.capacity));
                    good = false;
                }
                // The source is told that the burn was given up, if it has a cancel function. This
                // break leaves the track loop and the test after it leaves the session loop, so
                // later sources are not read.
                if (!good) {
                    if (track->source->cancel)
                        track->source->cancel(track->source);
                    break;
                }
                address = out.start + out.sectors + out.postgap;
                written.tracks.push_back(std::move(out));
            }
            if (!good)
                break;
        }
        // A session is stored whole or not at all: after a failure the tracks already read are
        // dropped and the medium's status stays as it was. A simulated burn stores nothing either,
        // yet counts as written well.
        if (good && !opts.simulate) {
            std::lock_guard inner(St().lock);
            drive->sessions.push_back(std::move(written));
            drive->medium.status = FakeBurnLibrary::Status::kFull;
        }
        St().Log(good ? "written" : "write failed");
        // The session, the log line and the result are in place before the state turns idle, so a
        // caller that waits for idle sees the finished burn.
        drive->wrote_well = good;
        drive->state = BURN_DRIVE_IDLE;
    });
}

// Reads from mode 1 tracks only, and the whole range must lie inside one track. With 3 sectors at
// start 0, 2048 bytes at 4096 can be read, but 4096 bytes from there are refused with a count of
// 0, not cut short. The lock is held, so the message is pushed directly.
int ReadData(burn_drive* d, off_t byte_address, char data[], off_t size, off_t* count, int) {
    std::lock_guard guard(St().lock);
    *count = 0;
    for (const auto& session : D(d)->sessions) {
        for (const auto& track : session.tracks) {
            if (track.mode != BURN_MODE1)
                continue;
            const off_t from = static_cast<off_t>(track.start) * 2048;
            const off_t end = from + static_cast<off_t>(track.bytes.size());
            if (byte_address >= from && byte_address + size <= end) {
                std::memcpy(data, track.bytes.data() + (byte_address - from), static_cast<size_t>(size));
                *count = size;
                return 1;
            }
        }
    }
    St().messages.push_back("Read error on fabricated drive");
    return 0;
}

// Builds a fresh set of objects for the caller, who releases it with DiscFree. Sessions and tracks
// are put in the lists without an extra reference, so the one from their creation belongs to the
// disc and they go with it. Returns null when nothing has been written.
burn_disc* DriveDisc(burn_drive* d) {
    std::lock_guard guard(St().lock);
    if (D(d)->sessions.empty())
        return nullptr;
    auto* disc = new FakeDisc;
    int number = 1;
    for (size_t s = 0; s < D(d)->sessions.size(); ++s) {
        auto* session = new FakeSession;
        for (const auto& written : D(d)->sessions[s].tracks) {
            auto* track = new FakeTrack;
            track->mode = written.mode;
            track->entry.session = static_cast<unsigned char>(s + 1);
            // Track numbers run on across sessions: if the first session has tracks 1 and 2, the
            // second starts at 3. In control, 4 marks a data track.
            track->entry.point = static_cast<unsigned char>(number++);
            track->entry.control = written.mode == BURN_AUDIO ? 0 : 4;
            track->entry.adr = 1;
            track->entry.extensions_valid = 1;
            track->entry.start_lba = written.start;
            track->entry.track_blocks = written.sectors;
            session->tracks.push_back(track);
        }
        disc->sessions.push_back(session);
    }
    return reinterpret_cast<burn_disc*>(disc);
}

burn_disc* DiscCreate() {
    return reinterpret_cast<burn_disc*>(new FakeDisc);
}
void DiscFree(burn_disc* d) {
    for (FakeSession* session : Di(d)->sessions)
        UnrefSession(session);
    delete Di(d);
}
// Takes a reference of its own, so the creator still has to call SessionFree for the first one and
// may do so right away. A position past the end appends.
int AddSession(burn_disc* d, burn_session* s, unsigned int pos) {
    auto& list = Di(d)->sessions;
    list.insert(list.begin() + std::min<size_t>(pos, list.size()), S(s));
    ++S(s)->refs;
    return 1;
}
// Points into the disc's own list without adding references: the caller must not free it, and
// adding a session may move the list and leave the pointer dangling. Tracks works the same way for
// a session.
burn_session** DiscSessions(burn_disc* d, int* count) {
    *count = static_cast<int>(Di(d)->sessions.size());
    return reinterpret_cast<burn_session**>(Di(d)->sessions.data());
}
burn_session* SessionCreate() {
    return reinterpret_cast<burn_session*>(new FakeSession);
}
void SessionFree(burn_session* s) {
    UnrefSession(S(s));
}
int AddTrack(burn_session* s, burn_track* t, unsigned int pos) {
    auto& list = S(s)->tracks;
    // A session takes up to 99 tracks. A refused track gains no reference and stays wholly with
    // its creator.
    if (list.size() >= 99)
        return 0;
    list.insert(list.begin() + std::min<size_t>(pos, list.size()), T(t));
    ++T(t)->refs;
    return 1;
}
burn_track** Tracks(burn_session* s, int* count) {
    *count = static_cast<int>(S(s)->tracks.size());
    return reinterpret_cast<burn_track**>(S(s)->tracks.data());
}
burn_track* TrackCreate() {
    return reinterpret_cast<burn_track*>(new FakeTrack);
}
void TrackFree(burn_track* t) {
    UnrefTrack(T(t));
}
void DefineData(burn_track* t, int, int, int, int mode) {
    T(t)->mode = mode;
}
// Wants two capital letters, three capitals or digits, seven digits and then the end, as in
// USABC2412345. The test for a zero character has to come first, because strchr also finds the
// terminator of the set and would accept it; it also stops the scan at the end of a short string.
// A refusal leaves the track's earlier ISRC in place.
int IsrcString(burn_track* t, char isrc[13], int) {
    const auto in = [&](int from, int n, const char* set) {
        for (int i = from; i < from + n; ++i)
            if (!isrc[i] || !std::strchr(set, isrc[i]))
                return false;
        return true;
    };
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const char* letters_digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const char* digits = "0123456789";
    if (!in(0, 2, letters) || !in(2, 3, letters_digits) || !in(5, 7, digits) || isrc[12] != 0) {
        St().Complain("Bad ISRC string");
        return 0;
    }
    T(t)->isrc.assign(isrc, 12);
    return 1;
}
// Setting index 3 on a track without marks grows the list to four entries, with -1 in 0 to 2. Such
// gaps are accepted here, as indexes may come in any order, and refused by Precheck. Write records
// marks relative to index 1, so 0, 150 and 1000 become 0 and 850.
int SetIndex(burn_track* t, int number, unsigned int relative_lba, int) {
    if (number < 0 || number > 99 || relative_lba > 0x7FFFFFFFu) {
        St().Complain("Bad track index number " + std::to_string(number));
        return 0;
    }
    auto& marks = T(t)->indexes;
    if (marks.size() <= static_cast<size_t>(number))
        marks.resize(static_cast<size_t>(number) + 1, -1);
    marks[static_cast<size_t>(number)] = static_cast<int>(relative_lba);
    return 1;
}
// Accepts -1 as well as 0 and up. The value matters to a disc-at-once burn only, since Write uses
// 150 sectors before each track otherwise.
int Pregap(burn_track* t, int size, int) {
    if (size < -1)
        return 0;
    T(t)->pregap = size;
    return 1;
}
int Postgap(burn_track* t, int size, int) {
    if (size < -1)
        return 0;
    T(t)->postgap = size;
    return 1;
}
burn_source_status SetSource(burn_track* t, burn_source* s) {
    // The new reference is taken before the old one is dropped, so setting the source the track
    // already has cannot free it in between.
    ++s->refcount;
    UnrefSource(T(t)->source);
    T(t)->source = s;
    return BURN_SOURCE_OK;
}
void Entry(burn_track* t, burn_toc_entry* entry) {
    *entry = T(t)->entry;
}
void SourceFree(burn_source* s) {
    UnrefSource(s);
}

burn_write_opts* OptsNew(burn_drive* d) {
    auto* opts = new FakeOpts;
    opts->drive = D(d);
    return reinterpret_cast<burn_write_opts*>(opts);
}
void OptsFree(burn_write_opts* o) {
    delete O(o);
}
// Disc-at-once goes only with its own block type, and track-at-once with any other. Only a CD in
// the drive is also checked against BlockTypes. On a refusal the options keep their earlier type
// and block.
int WriteType(burn_write_opts* o, burn_write_types type, int block) {
    if ((type == BURN_WRITE_SAO) != (block == BURN_BLOCK_SAO) ||
        (type != BURN_WRITE_SAO && type != BURN_WRITE_TAO))
        return 0;
    // A CD is written only in the block types the drive names for that way of writing.
    const FakeDrive& drive = *O(o)->drive;
    if (drive.has_medium && IsCd(drive.medium.profile) && !(BlockTypes(drive, type) & block)) {
        St().Complain("The drive does not write this block type in this write mode");
        return 0;
    }
    O(o)->type = type;
    O(o)->block = block;
    return 1;
}
// Bit 0 of flag skips the checksum test; without it, bit 1 has wrong checksums corrected instead
// of refused. Work is done on a copy, so the caller's packs are not altered, and a refusal leaves
// the text set earlier. A count of 0 clears the text.
int LeadinText(burn_write_opts* o, unsigned char* packs, int count, int flag) {
    if (count < 0 || count > 2048) {
        St().Complain("Too many CD-TEXT packs");
        return 0;
    }
    std::vector<unsigned char> copy(packs, packs + static_cast<size_t>(count) * 18);
    if (!(flag & 1)) {
        for (int p = 0; p < count; ++p) {
            unsigned char* pack = &copy[static_cast<size_t>(p) * 18];
            const uint16_t crc = PackCrc(pack);
            if ((pack[16] << 8 | pack[17]) == crc)
                continue;
            if (!(flag & 2)) {
                St().Complain("Mismatching CRC in CD-TEXT packs: " + std::to_string(p));
                St().Log("leadin text refused");
                return 0;
            }
            pack[16] = static_cast<unsigned char>(crc >> 8);
            pack[17] = static_cast<unsigned char>(crc);
        }
    }
    O(o)->text = std::move(copy);
    St().Log("leadin text " + std::to_string(count) + " packs");
    return 1;
}
// Takes exactly 13 characters without looking for a terminator. The number is recorded only if
// HasCatalog has also been switched on.
void Catalog(burn_write_opts* o, unsigned char catalog[13]) {
    O(o)->catalog.assign(reinterpret_cast<const char*>(catalog), 13);
}
void HasCatalog(burn_write_opts* o, int has) {
    O(o)->has_catalog = has != 0;
}
int Simulate(burn_write_opts* o, int simulate) {
    O(o)->simulate = simulate != 0;
    return 1;
}
int UnderrunProof(burn_write_opts*, int) {
    return 1;
}
void Fsync(burn_write_opts*, int) {}

}  // namespace

// A table entry not set here stays null, so a function added to the table needs its line below.
// g_state is set before the table is installed, because the functions use it from the first call
// on.
FakeBurnLibrary::FakeBurnLibrary() : _state(std::make_unique<State>()) {
    disc::BurnLibrary& t = _state->table;
    t.initialize = &Initialize;
    t.finish = &Finish;
    t.msgs_set_severities = &SetSeverities;
    t.msgs_obtain = &Obtain;
    t.drive_scan = &Scan;
    t.drive_scan_and_grab = &ScanAndGrab;
    t.drive_get_adr = &GetAdr;
    t.drive_info_forget = &Forget;
    t.drive_info_free = &InfoFree;
    t.drive_release = &Release;
    t.drive_get_status = &DriveStatus;
    t.drive_cancel = &Cancel;
    t.drive_wrote_well = &WroteWell;
    t.drive_get_all_profiles = &AllProfiles;
    t.drive_set_speed = &SetSpeed;
    t.drive_get_read_speed = &ReadSpeed;
    t.drive_get_write_speed = &WriteSpeed;
    t.drive_get_min_write_speed = &MinWriteSpeed;
    t.drive_get_start_end_lba = &StartEnd;
    t.drive_get_disc = &DriveDisc;
    t.read_data = &ReadData;
    t.disc_get_status = &DiscStatus;
    t.disc_get_profile = &Profile;
    t.disc_available_space = &Space;
    t.disc_erasable = &Erasable;
    t.disc_read_atip = &ReadAtip;
    t.disc_erase = &Erase;
    t.precheck_write = &Precheck;
    t.disc_write = &Write;
    t.disc_create = &DiscCreate;
    t.disc_free = &DiscFree;
    t.disc_add_session = &AddSession;
    t.disc_get_sessions = &DiscSessions;
    t.session_create = &SessionCreate;
    t.session_free = &SessionFree;
    t.session_add_track = &AddTrack;
    t.session_get_tracks = &Tracks;
    t.track_create = &TrackCreate;
    t.track_free = &TrackFree;
    t.track_define_data = &DefineData;
    t.track_set_isrc_string = &IsrcString;
    t.track_set_index = &SetIndex;
    t.track_set_pregap_size = &Pregap;
    t.track_set_postgap_size = &Postgap;
    t.track_set_source = &SetSource;
    t.track_get_entry = &Entry;
    t.source_free = &SourceFree;
    t.write_opts_new = &OptsNew;
    t.write_opts_free = &OptsFree;
    t.write_opts_set_write_type = &WriteType;
    t.write_opts_set_leadin_text = &LeadinText;
    t.write_opts_set_mediacatalog = &Catalog;
    t.write_opts_set_has_mediacatalog = &HasCatalog;
    t.write_opts_set_simulate = &Simulate;
    t.write_opts_set_underrun_proof = &UnderrunProof;
    t.write_opts_set_stdio_fsync = &Fsync;
    g_state = _state.get();
    disc::SetBurnLibrary(&_state->table);
}

// The table is withdrawn first so that the back end no longer gets it. The threads are then moved
// out under the lock but joined without it, since a running burn or erase needs the lock to
// finish. g_state goes last because those threads still use it. A burn in progress is waited for,
// not cancelled.
FakeBurnLibrary::~FakeBurnLibrary() {
    disc::SetBurnLibrary(nullptr);
    std::vector<std::thread> threads;
    {
        std::lock_guard guard(_state->lock);
        threads.swap(_state->threads);
    }
    for (auto& thread : threads)
        thread.join();
    g_state = nullptr;
}

// The medium is copied, so the caller's object may go away afterwards. Null means an empty drive.
void FakeBurnLibrary::AddDrive(const std::string& address, const Medium* medium, bool disc_at_once) {
    auto drive = std::make_unique<FakeDrive>();
    drive->address = address;
    drive->disc_at_once = disc_at_once;
    drive->has_medium = medium != nullptr;
    if (medium)
        drive->medium = *medium;
    std::lock_guard guard(_state->lock);
    _state->drives.push_back(std::move(drive));
}

std::vector<FakeBurnLibrary::Session> FakeBurnLibrary::Sessions(const std::string& address) const {
    // Find takes the lock and lets it go again, so it has to come before the guard; the other way
    // round the thread would lock itself out. The sessions are returned as a copy, and an unknown
    // address gives an empty list.
    FakeDrive* drive = _state->Find(address);
    std::lock_guard guard(_state->lock);
    return drive ? drive->sessions : std::vector<Session>{};
}

bool FakeBurnLibrary::Grabbed(const std::string& address) const {
    FakeDrive* drive = _state->Find(address);
    std::lock_guard guard(_state->lock);
    return drive && drive->grabbed;
}

std::vector<std::string> FakeBurnLibrary::Log() const {
    std::lock_guard guard(_state->lock);
    return _state->log;
}

int FakeBurnLibrary::InfosHeld() const {
    std::lock_guard guard(_state->lock);
    return _state->infos_held;
}

// The table lives inside the state, so the reference is good only as long as this object.
const disc::BurnLibrary& FakeBurnLibrary::Table() const {
    return _state->table;
}

}  // namespace fw::test
