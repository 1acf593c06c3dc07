#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fw {

// What kind of device a volume lives on.
enum class DriveType { kUnknown, kRemovable, kFixed, kRemote, kOptical, kRamDisk };

// A mounted volume, as seen from a path on it.
struct VolumeInfo {
    std::string mount_point;  // "/" or "/media/user/CARD"
    std::string device;       // "/dev/sda1", or the source of a remote or virtual file system
    std::string file_system;  // "ext4", "vfat", "iso9660", ...
    std::string label;        // the file system's label, "" when it has none
    uint32_t serial = 0;      // from the file system's identifier; 0 when it has none
    DriveType type = DriveType::kUnknown;
    uint64_t total_bytes = 0;
    uint64_t free_bytes = 0;        // free for this user
    uint32_t block_size = 0;        // the allocation unit
    bool takes_large_files = true;  // files of 4 GB and more can be written
    bool read_only = false;
};

// The volume that holds `path` (the nearest existing parent is used when it does not exist yet).
std::optional<VolumeInfo> GetVolumeInfo(const std::string& path);

// The mount point of the volume holding `path`, "" when there is none.
std::string MountPointOf(const std::string& path);

// Bytes free for this user on the volume holding `path`; nothing when it cannot be asked.
std::optional<uint64_t> FreeSpace(const std::string& path);

// Every mounted volume a user would call a drive: real devices, optical discs and remote shares,
// not the kernel's virtual file systems.
std::vector<VolumeInfo> ListVolumes();

// A volume that came or went, such as a card put in or a disc taken out.
struct VolumeChange {
    enum class Kind { kArrived, kRemoved };
    Kind kind;
    VolumeInfo volume;
};

// Watches the mounted volumes (those ListVolumes reports) and calls back on every arrival and
// removal, from a thread of its own: a window posts what it hears to itself. The destructor stops the
// watch and waits for a call in progress.
class VolumeWatcher {
public:
    using Callback = std::function<void(const VolumeChange& change)>;
    explicit VolumeWatcher(Callback callback);
    ~VolumeWatcher();
    VolumeWatcher(const VolumeWatcher&) = delete;
    VolumeWatcher& operator=(const VolumeWatcher&) = delete;

    // False when the system gives no notice of mount changes; then nothing is reported.
    bool IsWatching() const;

private:
    struct Watch;
    std::unique_ptr<Watch> _watch;
};

}  // namespace fw
