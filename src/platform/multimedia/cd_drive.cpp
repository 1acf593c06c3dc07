/*
 * Lists and opens CD drives through a replaceable driver and reads their discs with libcdio.
 * OpenCdDrive sends a cue sheet to OpenCdImage; any other name becomes a device path, which the
 * driver in force opens as a DeviceDrive. That object holds up to three layered handles, device,
 * audio access and paranoid reader, made when needed and released from the top down. A tray move
 * drops them all, and the next call that needs the device opens it again.
 */
#include "platform/multimedia/cd_drive.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/mmc_ll_cmds.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>
#include <strings.h>

#include <cstring>
#include <mutex>

#include "platform/object/trace.h"

namespace fw {
namespace {

// A paranoid read that gave up on a sector, seen by the callback of the reading thread.
thread_local bool t_read_failed = false;

// The callback receives no pointer to the drive that is reading, so it reports through the
// thread's flag. A skip counts as a failure as well, because the reader may still hand back a
// sector after it.
void OnParanoiaEvent(long /*where*/, paranoia_cb_mode_t mode) {
    if (mode == PARANOIA_CB_READERR || mode == PARANOIA_CB_SKIP)
        t_read_failed = true;
}

// The library's messages go to the trace log, never to the terminal.
void OnCdioLog(cdio_log_level_t level, const char* message) {
    // Messages below a warning are dropped.
    if (level >= CDIO_LOG_WARN)
        TracePrintf("CdDrive: %s\n", message);
}

void QuietLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { cdio_log_set_handler(&OnCdioLog); });
}

bool ReadLibraryToc(CdIo_t* cdio, CdTableOfContents* toc) {
    const track_t first = cdio_get_first_track_num(cdio);
    const track_t count = cdio_get_num_tracks(cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0)
        return false;
    // Filled aside and moved out only when complete, so a failure halfway leaves the caller's
    // table as it was.
    CdTableOfContents read;
    read.first_track = first;
    read.last_track = first + count - 1;
    for (int track = read.first_track; track <= read.last_track; ++track) {
        const lba_t lba = cdio_get_track_lba(cdio, track_t(track));
        if (lba == CDIO_INVALID_LBA)
            return false;
        // The library's LBA counts the two-second pre-gap, while this table starts after it: a
        // first track at 150 is stored as 0.
        read.entries.push_back(
            {track, cdio_get_track_format(cdio, track_t(track)) == TRACK_FORMAT_AUDIO, int32_t(lba - kCdPregapSectors)});
    }
    const lba_t lead_out = cdio_get_track_lba(cdio, CDIO_CDROM_LEADOUT_TRACK);
    if (lead_out == CDIO_INVALID_LBA)
        return false;
    // The lead-out closes the list, so the last track's length also follows from the next entry's
    // start.
    read.entries.push_back({kCdLeadOutTrack, false, int32_t(lead_out - kCdPregapSectors)});
    *toc = std::move(read);
    return true;
}

// A drive of the machine. The paranoid reader is made on the first read and dropped with a tray
// move, as the disc may have changed.
class DeviceDrive final : public CdDrive {
public:
    // Takes over the open handle, which Release destroys.
    DeviceDrive(std::string path, CdIo_t* cdio) : _path(std::move(path)), _cdio(cdio) {}
    ~DeviceDrive() override { Release(); }

    // A disc counts as present when its table of contents can be read, whether its tracks are
    // sound or data.
    bool HasDisc() override {
        if (!Reopen())
            return false;
        CdTableOfContents toc;
        return ReadLibraryToc(_cdio, &toc);
    }
    bool ReadToc(CdTableOfContents* toc) override { return Reopen() && ReadLibraryToc(_cdio, toc); }
    bool ReadAudio(int32_t lba, int count, uint8_t* out) override {
        if (lba < 0 || count <= 0 || !StartReader())
            return false;
        // Cleared before each request, or a failure of an earlier one on this thread would fail
        // this one too.
        t_read_failed = false;
        cdio_paranoia_seek(_paranoia, lba, SEEK_SET);
        for (int i = 0; i < count; ++i) {
            // At most 20 retries for a sector. The returned buffer belongs to the reader, so its
            // content is copied out before the next read.
            const int16_t* sector = cdio_paranoia_read_limited(_paranoia, &OnParanoiaEvent, 20);
            // On failure the sectors before this one are already in `out`; the caller must take
            // none of the buffer as valid.
            if (!sector || t_read_failed)
                return false;
            std::memcpy(out + size_t(i) * kCdAudioSectorBytes, sector, kCdAudioSectorBytes);
        }
        return true;
    }
    bool Eject() override {
        // The handles go first, as the tray is moved through the device path. The next read then
        // starts from a fresh handle and not from data of the old disc.
        Release();
        return cdio_eject_media_drive(_path.c_str()) == DRIVER_OP_SUCCESS;
    }
    bool Load() override {
        Release();
        driver_id_t driver = DRIVER_DEVICE;
        return cdio_close_tray(_path.c_str(), &driver) == DRIVER_OP_SUCCESS;
    }
    bool LockMedia(bool locked) override {
        return Reopen() && mmc_prevent_allow_medium_removal(_cdio, false, locked, 0) == DRIVER_OP_SUCCESS;
    }

private:
    bool Reopen() {
        if (!_cdio)
            _cdio = cdio_open(_path.c_str(), DRIVER_DEVICE);
        return _cdio != nullptr;
    }
    // Builds the audio access on the device handle and the paranoid reader on that. When a step
    // fails, only these two are dropped; the device stays open for the table of contents and the
    // lock.
    bool StartReader() {
        if (_paranoia)
            return true;
        if (!Reopen())
            return false;
        _cdda = cdio_cddap_identify_cdio(_cdio, CDDA_MESSAGE_FORGETIT, nullptr);
        if (!_cdda || cdio_cddap_open(_cdda) != 0) {
            TracePrintf("CdDrive: %s reads no audio\n", _path.c_str());
            ReleaseReader();
            return false;
        }
        _paranoia = cdio_paranoia_init(_cdda);
        if (!_paranoia) {
            ReleaseReader();
            return false;
        }
        // Full checking without the never-skip flag: the reader gives up on a bad sector after its
        // retries and reports it, where it would otherwise keep trying.
        cdio_paranoia_modeset(_paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
        return true;
    }
    // The reader works through _cdda, so it is freed first. The pointers are cleared so that
    // StartReader builds both anew and a second release does nothing.
    void ReleaseReader() {
        if (_paranoia)
            cdio_paranoia_free(_paranoia);
        _paranoia = nullptr;
        // This form of close leaves the device handle open, as _cdio still belongs to the drive
        // and Release destroys it.
        if (_cdda)
            cdio_cddap_close_no_free_cdio(_cdda);
        _cdda = nullptr;
    }
    void Release() {
        ReleaseReader();
        if (_cdio)
            cdio_destroy(_cdio);
        _cdio = nullptr;
    }

    std::string _path;
    CdIo_t* _cdio;
    cdrom_drive_t* _cdda = nullptr;
    cdrom_paranoia_t* _paranoia = nullptr;
};

class SystemDriver final : public CdDriveDriver {
public:
    std::vector<CdDriveInfo> Drives() override {
        QuietLibrary();
        std::vector<CdDriveInfo> drives;
        char** devices = cdio_get_devices(DRIVER_DEVICE);
        for (char** device = devices; device && *device; ++device) {
            CdDriveInfo info;
            info.path = *device;
            // A drive that cannot be opened or does not report its hardware is still listed, with
            // an empty name.
            if (CdIo_t* cdio = cdio_open(*device, DRIVER_DEVICE)) {
                cdio_hwinfo_t hw{};
                if (cdio_get_hwinfo(cdio, &hw))
                    info.name = std::string(hw.psz_vendor) + " " + hw.psz_model;
                cdio_destroy(cdio);
            }
            drives.push_back(std::move(info));
        }
        cdio_free_device_list(devices);
        return drives;
    }
    std::unique_ptr<CdDrive> Open(const std::string& path) override {
        QuietLibrary();
        CdIo_t* cdio = cdio_open(path.c_str(), DRIVER_DEVICE);
        if (!cdio)
            return nullptr;
        return std::make_unique<DeviceDrive>(path, cdio);
    }
};

std::mutex g_driver_lock;
std::shared_ptr<CdDriveDriver> g_driver;

// Makes the system driver on first use, and again after SetCdDriveDriver stored null. The caller
// gets a shared reference, so a driver replaced in the meantime lives until that call is done.
std::shared_ptr<CdDriveDriver> Driver() {
    std::lock_guard lock(g_driver_lock);
    if (!g_driver)
        g_driver = SystemCdDriveDriver();
    return g_driver;
}

bool IsCueSheet(const std::string& path) {
    // Letter case does not matter, and something must stand before the extension: "Disc.CUE" is a
    // sheet, a bare ".cue" is not.
    return path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".cue") == 0;
}

}  // namespace

std::shared_ptr<CdDriveDriver> SystemCdDriveDriver() { return std::make_shared<SystemDriver>(); }

void SetCdDriveDriver(std::shared_ptr<CdDriveDriver> driver) {
    std::lock_guard lock(g_driver_lock);
    g_driver = std::move(driver);
}

std::vector<CdDriveInfo> ListCdDrives() {
    std::vector<CdDriveInfo> drives = Driver()->Drives();
    // The first 23 drives get D to Z. Later ones have an empty letter, which matches no name in
    // CdDrivePath, and open by path only.
    for (size_t i = 0; i < drives.size(); ++i)
        drives[i].letter = i < 23 ? std::string(1, char('D' + i)) : std::string();
    return drives;
}

std::string CdDrivePath(const std::string& name) {
    // Only a name of one character is taken as a letter. Anything else passes unchanged, an empty
    // name included, which OpenCdDrive then refuses.
    if (name.size() != 1)
        return name;
    for (const CdDriveInfo& drive : ListCdDrives())
        if (strcasecmp(drive.letter.c_str(), name.c_str()) == 0)
            return drive.path;
    return {};
}

std::unique_ptr<CdDrive> OpenCdDrive(const std::string& name) {
    // Tested first, so a sheet never reaches the driver.
    if (IsCueSheet(name))
        return OpenCdImage(name);
    const std::string path = CdDrivePath(name);
    if (path.empty())
        return nullptr;
    return Driver()->Open(path);
}

}  // namespace fw
