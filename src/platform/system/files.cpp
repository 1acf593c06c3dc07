#include "platform/system/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/system/atomic_file.h"
#include "platform/system/paths.h"

namespace fw {
namespace {

FileTime FromTimestamp(const statx_timestamp& t) {
    return FileTime(std::chrono::duration_cast<FileTime::duration>(std::chrono::seconds(t.tv_sec) +
                                                                   std::chrono::nanoseconds(t.tv_nsec)));
}

// Removes what `name` is inside the open folder `dir_fd`, descending into folders by descriptor so
// that a link swapped in meanwhile is removed, never followed.
bool RemoveAt(int dir_fd, const char* name) {
    if (::unlinkat(dir_fd, name, 0) == 0) {
        return true;
    }
    if (errno != EISDIR && errno != EPERM) {
        return errno == ENOENT;
    }
    const int fd = ::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool all = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view child(entry->d_name);
        if (child == "." || child == "..") {
            continue;
        }
        all = RemoveAt(::dirfd(dir), entry->d_name) && all;
    }
    ::closedir(dir);
    return ::unlinkat(dir_fd, name, AT_REMOVEDIR) == 0 && all;
}

// Where a path is or would be: its device and inode when it exists (links followed), else its
// folder's with its name (the last link resolved, so a dangling link names what it would make).
struct Place {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;  // empty when the path itself exists
    bool known = false;
};

Place PlaceOf(const std::string& path) {
    Place place;
    struct stat info {};
    if (path.empty()) {
        return place;
    }
    if (::stat(path.c_str(), &info) == 0) {
        place = {info.st_dev, info.st_ino, {}, true};
        return place;
    }
    std::string real = RealTarget(path);
    while (real.size() > 1 && real.back() == '/') {
        real.pop_back();
    }
    const std::string folder = ParentOf(real);
    if (::stat(folder.empty() ? "." : folder.c_str(), &info) == 0) {
        place = {info.st_dev, info.st_ino, std::string(FileNameOf(real)), true};
    }
    return place;
}

}  // namespace

bool IsSameFile(const std::string& a, const std::string& b) {
    const Place first = PlaceOf(a);
    const Place second = PlaceOf(b);
    return first.known && second.known && first.device == second.device && first.inode == second.inode &&
           first.name == second.name;
}

std::optional<FileInfo> GetFileInfo(const std::string& path) {
    struct statx info {};
    const unsigned mask =
        STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_ATIME | STATX_CTIME | STATX_BTIME;
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, mask, &info) != 0) {
        return std::nullopt;
    }
    FileInfo result;
    result.name = std::string(FileNameOf(path));
    result.is_folder = S_ISDIR(info.stx_mode);
    result.is_link = S_ISLNK(info.stx_mode);
    result.is_hidden = !result.name.empty() && result.name[0] == '.';
    result.is_read_only = (info.stx_mode & S_IWUSR) == 0;
    result.size = result.is_folder ? 0 : info.stx_size;
    result.modified = FromTimestamp(info.stx_mtime);
    result.accessed = FromTimestamp(info.stx_atime);
    result.created = FromTimestamp((info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_ctime);
    return result;
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool FolderExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool SetReadOnly(const std::string& path, bool read_only) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    mode_t mode = info.st_mode & 07777;
    if (read_only) {
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    } else {
        // Writable again by the owner; group and others get back what the umask allows.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode |= S_IWUSR | ((S_IWGRP | S_IWOTH) & ~mask & ((mode & (S_IRGRP | S_IROTH)) >> 1));
    }
    return ::chmod(path.c_str(), mode) == 0;
}

bool RemoveFile(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
        return false;
    }
    return ::unlink(path.c_str()) == 0;
}

bool RemoveTree(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return false;
    }
    return RemoveAt(AT_FDCWD, path.c_str());
}

bool MakeFolders(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return FolderExists(path);
}

bool MakeFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0 || FolderExists(path);
}

bool MoveFile(const std::string& from, const std::string& to) {
    // Never replace: the target must not exist, checked atomically where the file system can.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno == EINVAL) {
        struct stat info {};
        if (::lstat(to.c_str(), &info) == 0) {
            return false;
        }
        return ::rename(from.c_str(), to.c_str()) == 0;
    }
    if (errno != EXDEV) {
        return false;
    }
    if (!CopyFile(from, to, true)) {
        return false;
    }
    return RemoveFile(from) || RemoveTree(from);
}

int OpenFileForReading(const std::string& path) {
    // Without O_NONBLOCK the open of a pipe waits for its writer; with it, a regular file reads as
    // always once the flag is taken off again.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
        ::close(fd);
        errno = ENXIO;
        return -1;
    }
    if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::FILE* OpenFileStreamForReading(const std::string& path) {
    const int fd = OpenFileForReading(path);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

bool OpenFileStreamForReading(std::ifstream& in, const std::string& path, std::ios::openmode mode) {
    in.close();
    const int fd = OpenFileForReading(path);
    if (fd < 0) {
        return false;
    }
    // A C++ stream opens only by name: the descriptor's own name opens the very file just
    // checked, even when the path has been given to another since.
    in.open("/proc/self/fd/" + std::to_string(fd), mode | std::ios::in);
    if (!in.is_open()) {
        in.clear();
        in.open(path, mode | std::ios::in);
    }
    const int error = errno;
    ::close(fd);
    if (!in.is_open()) {
        errno = error;
        return false;
    }
    in.clear();
    return true;
}

bool CopyFile(const std::string& from, const std::string& to, bool fail_if_exists) {
    if (fail_if_exists && GetFileInfo(to)) {
        return false;
    }
    const int in = OpenFileForReading(from);
    if (in < 0) {
        return false;
    }
    AtomicFile out(to);
    bool ok = out.IsReady();
    std::vector<char> buffer(1 << 20);
    while (ok) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        try {
            out.Write(buffer.data(), static_cast<uint32_t>(got));
        } catch (const CFileException&) {
            ok = false;
        }
    }
    ::close(in);
    return ok && out.Commit();
}

}  // namespace fw
