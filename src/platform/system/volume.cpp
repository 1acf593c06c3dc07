/*
 * Answers questions about mounted volumes by parsing the kernel's mount table anew on each call
 * and filling in details from sysfs, the udev links under /dev/disk and statvfs. A path query
 * climbs to the nearest existing ancestor, resolves its links and picks the mount that holds it;
 * the listing filters the same table down to devices and shares. The watcher keeps the last
 * listing as a snapshot. Its thread sleeps until the table changes, lists again, and reports the
 * differences between the two.
 */
#include "platform/system/volume.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/system/paths.h"
#include "platform/system/thread.h"

namespace fw {
namespace {

struct Mount {
    dev_t device_number = 0;
    std::string mount_point;
    std::string file_system;
    std::string source;
    bool read_only = false;
};

// /proc/self/mountinfo escapes blanks and backslashes in paths as octal.
std::string Unescape(const std::string& text) {
    // A backslash and three octal digits become one byte: in "MY\040CARD" the digits 040 are 32, a
    // blank, which gives "MY CARD". A backslash too near the end to have three characters after it
    // is copied as it stands.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() + 0 &&
            std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
            out += static_cast<char>(std::strtol(text.substr(i + 1, 3).c_str(), nullptr, 8));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A table that cannot be opened gives an empty list, so path queries then find no mount. Lines
// keep the table's order, on which MountOf relies.
std::vector<Mount> ReadMounts() {
    std::vector<Mount> mounts;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, numbers, root, point, options;
        fields >> id >> parent >> numbers >> root >> point >> options;
        std::string field;
        // A varying number of optional fields stands between the mount options and a lone "-". The
        // file system type and source can be found only by skipping to that dash.
        while (fields >> field && field != "-") {
        }
        Mount mount;
        std::string super_options;
        fields >> mount.file_system >> mount.source >> super_options;
        const auto colon = numbers.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        // strtoul stops at the colon, so "8:1" gives major 8 from the start of the text and minor
        // 1 from just past the colon.
        mount.device_number = makedev(std::strtoul(numbers.c_str(), nullptr, 10),
                                      std::strtoul(numbers.c_str() + colon + 1, nullptr, 10));
        mount.mount_point = Unescape(point);
        mount.source = Unescape(mount.source);
        // The kernel writes ro or rw first among the mount's options, so "ro,nosuid" matches and
        // "rw,relatime" does not. Testing for "ro," with its comma keeps longer words that begin
        // with those letters from matching.
        mount.read_only = options == "ro" || options.rfind("ro,", 0) == 0;
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

// Names are compared whole. tmpfs and ramfs are here so that ListVolumes leaves them out, while a
// path query can still reach them and TypeOf calls them RAM disks.
bool IsVirtual(const std::string& file_system) {
    static constexpr const char* kVirtual[] = {
        "proc",        "sysfs",      "devtmpfs", "devpts",   "cgroup",  "cgroup2",  "securityfs", "pstore",
        "bpf",         "debugfs",    "tracefs",  "configfs", "fusectl", "mqueue",   "hugetlbfs",  "autofs",
        "binfmt_misc", "rpc_pipefs", "efivarfs", "nsfs",     "overlay", "squashfs", "ramfs",      "tmpfs"};
    for (const char* name : kVirtual) {
        if (file_system == name) {
            return true;
        }
    }
    return false;
}

// These sources are a host or share rather than a /dev/ node, so ListVolumes needs this list to
// let them in.
bool IsRemote(const std::string& file_system) {
    static constexpr const char* kRemote[] = {"nfs",        "nfs4",  "cifs",        "smb3",
                                              "smbfs",      "9p",    "afs",         "ceph",
                                              "fuse.sshfs", "davfs", "fuse.rclone", "glusterfs"};
    for (const char* name : kRemote) {
        if (file_system == name) {
            return true;
        }
    }
    return false;
}

// The name under /dev/disk/by-<kind> that points at `device`, "" when none does.
std::string DiskAlias(const char* kind, const std::string& device) {
    const std::string folder = std::string("/dev/disk/") + kind;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return {};
    }
    std::string found;
    char real_device[PATH_MAX];
    // Both sides are resolved before comparing, because the entries are symbolic links and the
    // device name can be one too, as under /dev/mapper.
    if (!::realpath(device.c_str(), real_device)) {
        ::closedir(dir);
        return {};
    }
    while (const dirent* entry = ::readdir(dir)) {
        char target[PATH_MAX];
        const std::string link = folder + "/" + entry->d_name;
        if (entry->d_name[0] != '.' && ::realpath(link.c_str(), target) &&
            std::string(target) == real_device) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// udev spells special characters as \xNN.
std::string UnescapeUdev(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\\x") == 0 && i + 3 < text.size() + 0) {
            out += static_cast<char>(std::strtol(text.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The serial number as the file system's identifier gives it: the last 8 hex digits of its UUID
// (a FAT volume's "1234-ABCD" is exactly its serial).
uint32_t SerialFromUuid(const std::string& uuid) {
    std::string hex;
    for (const char c : uuid) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            hex += c;
        }
    }
    if (hex.empty()) {
        return 0;
    }
    // Dashes are already gone here. A UUID ending in "-0123456789ab" keeps "456789ab" and gives
    // 0x456789AB; at most 8 digits always fit in 32 bits.
    if (hex.size() > 8) {
        hex = hex.substr(hex.size() - 8);
    }
    return static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
}

// A file that is missing or unreadable gives "", which TypeOf takes to mean that the attribute is
// not there.
std::string ReadLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The file system's name is tested first, since remote and RAM file systems have no block device
// to look up. Sysfs is consulted for what is left with a /dev/ source, and kFixed is the answer
// when it tells nothing more.
DriveType TypeOf(const Mount& mount) {
    if (IsRemote(mount.file_system)) {
        return DriveType::kRemote;
    }
    if (mount.file_system == "tmpfs" || mount.file_system == "ramfs") {
        return DriveType::kRamDisk;
    }
    if (mount.file_system == "iso9660" || mount.file_system == "udf") {
        return DriveType::kOptical;
    }
    if (mount.source.rfind("/dev/", 0) != 0) {
        return DriveType::kUnknown;
    }
    // The whole disk's sysfs entry says whether its medium can be removed.
    const std::string block = "/sys/dev/block/" + std::to_string(major(mount.device_number)) + ":" +
                              std::to_string(minor(mount.device_number));
    char real[PATH_MAX];
    // Entries such as /sys/dev/block/8:1 are links; the resolved path shows the disk and the bus
    // the device hangs on, which the tests below use.
    if (!::realpath(block.c_str(), real)) {
        return DriveType::kFixed;
    }
    std::string disk = real;
    // A partition's folder has a "partition" file and lies inside its disk's folder, so
    // .../sda/sda1 becomes .../sda. The "removable" file belongs to the whole disk.
    if (ReadLine(disk + "/partition").size() > 0) {
        disk = ParentOf(disk);
    }
    // A disc with a file system other than the two named above is still recognised by its drive's
    // major number.
    if (major(mount.device_number) == 11) {
        return DriveType::kOptical;
    }
    // A USB disk often reports a medium that is not removable although the whole device can be
    // unplugged, so a USB bus in the path counts as well.
    if (ReadLine(disk + "/removable") == "1" || disk.find("/usb") != std::string::npos) {
        return DriveType::kRemovable;
    }
    return DriveType::kFixed;
}

// FAT keeps a file's size in 32 bits, which ends just below 4 GB. Names not listed, exfat among
// them, are taken to have no such limit.
bool TakesLargeFiles(const std::string& file_system) {
    return !(file_system == "vfat" || file_system == "msdos" || file_system == "fat" ||
             file_system == "umsdos" || file_system == "iso9660");
}

// The path itself, or else its nearest ancestor, for which `answers` holds; none when no folder up to
// the root does. A path that does not exist yet belongs where its nearest existing folder lies.
template <class Answers>
std::optional<std::string> NearestAnswering(const std::string& path, Answers answers) {
    // An empty path means the current folder. `answers` may fill a variable of its caller, which
    // then holds the result for the returned folder, as FreeSpace uses it. With just /media/card
    // existing, "/media/card/new/file" is answered at the third try.
    std::string existing = path.empty() ? "." : path;
    while (!answers(existing)) {
        const std::string parent = ParentOf(existing);
        if (parent.empty() || parent == existing) {
            return std::nullopt;
        }
        existing = parent;
    }
    return existing;
}

std::optional<Mount> MountOf(const std::string& path) {
    struct stat info {};
    const auto existing =
        NearestAnswering(path, [&](const std::string& at) { return ::stat(at.c_str(), &info) == 0; });
    if (!existing) {
        return std::nullopt;
    }
    char real[PATH_MAX];
    // The table lists real folders, so links must be resolved first: a path through a link belongs
    // to the mount its target lies on.
    const std::string resolved = ::realpath(existing->c_str(), real) ? std::string(real) : *existing;
    // The longest mount point that holds the path and has the path's device; the last mounted wins.
    std::optional<Mount> best;
    for (auto& mount : ReadMounts()) {
        const auto& point = mount.mount_point;
        // The added slash keeps "/media/card" from claiming "/media/card2". The root needs its own
        // test, because "//" begins no resolved path.
        const bool holds = point == "/" || resolved == point || resolved.rfind(point + "/", 0) == 0;
        if (!holds) {
            continue;
        }
        // Two mount points of equal length that both hold the path are the same folder mounted
        // over, and the later line hides the earlier one. With > the hidden mount would be chosen.
        if (!best || point.size() >= best->mount_point.size()) {
            best = mount;
        }
    }
    return best;
}

VolumeInfo Describe(const Mount& mount) {
    VolumeInfo volume;
    volume.mount_point = mount.mount_point;
    volume.device = mount.source;
    volume.file_system = mount.file_system;
    volume.read_only = mount.read_only;
    volume.type = TypeOf(mount);
    volume.takes_large_files = TakesLargeFiles(mount.file_system);
    if (mount.source.rfind("/dev/", 0) == 0) {
        volume.label = UnescapeUdev(DiskAlias("by-label", mount.source));
        volume.serial = SerialFromUuid(DiskAlias("by-uuid", mount.source));
    }
    struct statvfs space {};
    // Block counts are in units of f_frsize, and f_bavail leaves out blocks reserved for root.
    // Widening first matters: 2,000,000 blocks of 4096 bytes are 8,192,000,000, more than 32 bits
    // hold. When the call fails the sizes stay 0.
    if (::statvfs(mount.mount_point.c_str(), &space) == 0) {
        volume.block_size = static_cast<uint32_t>(space.f_frsize);
        volume.total_bytes = static_cast<uint64_t>(space.f_blocks) * space.f_frsize;
        volume.free_bytes = static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
    }
    return volume;
}

}  // namespace

std::optional<VolumeInfo> GetVolumeInfo(const std::string& path) {
    const auto mount = MountOf(path);
    if (!mount) {
        return std::nullopt;
    }
    return Describe(*mount);
}

std::string MountPointOf(const std::string& path) {
    const auto mount = MountOf(path);
    return mount ? mount->mount_point : std::string();
}

// Asks the file system directly, without the mount table; `space` holds the figures of the first
// ancestor that answered.
std::optional<uint64_t> FreeSpace(const std::string& path) {
    struct statvfs space {};
    if (!NearestAnswering(path, [&](const std::string& at) { return ::statvfs(at.c_str(), &space) == 0; })) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
}

// A device mounted at two places appears twice, once for each mount point.
std::vector<VolumeInfo> ListVolumes() {
    std::vector<VolumeInfo> volumes;
    for (const auto& mount : ReadMounts()) {
        const bool real_device = mount.source.rfind("/dev/", 0) == 0 && mount.file_system != "squashfs";
        if (IsVirtual(mount.file_system) || !(real_device || IsRemote(mount.file_system))) {
            continue;
        }
        // Snap packages and boot partitions are mounts of the system itself; the /boot prefix
        // takes in /boot/efi too.
        if (mount.mount_point.rfind("/snap/", 0) == 0 || mount.mount_point.rfind("/boot", 0) == 0) {
            continue;
        }
        volumes.push_back(Describe(mount));
    }
    return volumes;
}

// The kernel marks the mount table readable with priority whenever a mount comes or goes; an event
// descriptor wakes the watch to stop it.
struct VolumeWatcher::Watch {
    Callback callback;
    int mounts_fd = -1;
    int stop_fd = -1;
    Thread thread;

    // The order matters: wake the thread, wait for it to end, and only then close the descriptors
    // it polls. An event descriptor takes its value as a full 8-byte integer. The checks allow for
    // a constructor that returned early with one descriptor missing.
    ~Watch() {
        if (stop_fd >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(stop_fd, &one, sizeof one);
        }
        thread.Join();
        if (mounts_fd >= 0)
            ::close(mounts_fd);
        if (stop_fd >= 0)
            ::close(stop_fd);
    }

    // Identity is the mount point together with the device. Another device at the same point is
    // thus a removal and an arrival, while a change of free space or label is no event.
    static std::string KeyOf(const VolumeInfo& volume) { return volume.mount_point + "\n" + volume.device; }

    // Set by the constructor before the thread starts and afterwards touched by Run alone, so it
    // needs no lock.
    std::vector<VolumeInfo> known;

    // Returns 0 when told to stop and 1 when poll fails for a reason other than a signal.
    // Callbacks run on this thread, so a callback must not destroy its watcher: the destructor
    // waits for that very call to finish.
    DWORD Run() {
        while (true) {
            pollfd waits[2] = {{mounts_fd, POLLPRI, 0}, {stop_fd, POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return 1;
            }
            // Stop is tested first, so changes still pending at that moment go unreported.
            if (waits[1].revents)
                return 0;
            if (!(waits[0].revents & (POLLPRI | POLLERR)))
                continue;
            // Reading the table to its end acknowledges the change.
            ::lseek(mounts_fd, 0, SEEK_SET);
            char buffer[4096];
            while (::read(mounts_fd, buffer, sizeof buffer) > 0) {
            }
            // Mounts that follow each other quickly may be seen in a single listing; a volume that
            // came and went in between is not reported.
            std::vector<VolumeInfo> now = ListVolumes();
            // Removals go out before arrivals, so a swapped card is heard as the old one leaving
            // and then the new one coming. Both loops need the old snapshot, which is why it is
            // replaced after them.
            for (const auto& old : known) {
                const bool stays = std::any_of(now.begin(), now.end(),
                                               [&](const VolumeInfo& v) { return KeyOf(v) == KeyOf(old); });
                if (!stays)
                    callback({VolumeChange::Kind::kRemoved, old});
            }
            for (const auto& fresh : now) {
                const bool was = std::any_of(known.begin(), known.end(),
                                             [&](const VolumeInfo& v) { return KeyOf(v) == KeyOf(fresh); });
                if (!was)
                    callback({VolumeChange::Kind::kArrived, fresh});
            }
            known = std::move(now);
        }
    }
};

VolumeWatcher::VolumeWatcher(Callback callback) : _watch(std::make_unique<Watch>()) {
    _watch->callback = std::move(callback);
    _watch->mounts_fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    _watch->stop_fd = ::eventfd(0, EFD_CLOEXEC);
    // No thread is started here, and the Watch destructor closes whichever descriptor did open.
    if (_watch->mounts_fd < 0 || _watch->stop_fd < 0) {
        return;
    }
    // Known before the watch starts: a volume mounted right after construction is an arrival.
    _watch->known = ListVolumes();
    // The thread gets a plain pointer to the heap object. It stays valid because the Watch
    // destructor joins the thread before the memory goes.
    Watch* watch = _watch.get();
    watch->thread.Start("volume watch", [watch](Thread&) { return watch->Run(); });
}

// Defined here, where Watch is a complete type, as unique_ptr needs to delete it.
VolumeWatcher::~VolumeWatcher() = default;

bool VolumeWatcher::IsWatching() const {
    return _watch->thread.IsRunning();
}

}  // namespace fw
