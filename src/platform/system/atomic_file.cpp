#include "platform/system/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/system/paths.h"

namespace fw {

std::string RealTarget(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current;
        }
        std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX), '\0');
        const ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
        if (length < 0) {
            return current;
        }
        link.resize(static_cast<size_t>(length));
        current = link[0] == '/' ? link : JoinPath(ParentOf(current), link);
    }
    return current;
}

namespace {

bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

}  // namespace

namespace {

void TakePermissions(int fd, const std::string& target) {
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
}

}  // namespace

std::string MakeTemporaryBeside(const std::string& target, std::string* error) {
    const std::string real = RealTarget(target);
    struct stat existing {};
    if (::stat(real.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        *error = "cannot replace " + real + ": it is not a file";
        return {};
    }
    const std::string folder = ParentOf(real);
    std::string name = JoinPath(folder.empty() ? "." : folder, "." + std::string(FileNameOf(real)) + ".XXXXXX");
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot create a file beside " + real + ": " + std::strerror(errno);
        return {};
    }
    TakePermissions(fd, real);
    ::close(fd);
    return name;
}

bool CommitTemporary(const std::string& temporary, const std::string& target, std::string* error) {
    const std::string real = RealTarget(target);
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && (::fsync(fd) == 0 || errno == EINVAL);
    if (fd >= 0) {
        ::close(fd);
    }
    if (!synced || ::rename(temporary.c_str(), real.c_str()) != 0) {
        *error = "cannot replace " + real + ": " + std::strerror(errno);
        return false;
    }
    SyncFolder(ParentOf(real));
    return true;
}

AtomicFile::AtomicFile(const std::string& target_path) : _target(RealTarget(target_path)) {
    // The read-only flag holds for everyone, the administrator too.
    struct stat existing {};
    if (::stat(_target.c_str(), &existing) == 0 &&
        ((existing.st_mode & S_IWUSR) == 0 || ::access(_target.c_str(), W_OK) != 0)) {
        _error = "cannot replace " + _target + ": it is read-only";
        return;
    }
    if (::stat(_target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        // A device or a pipe is written as it is: there is no file to put in its place.
        const int fd = ::open(_target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            _error = "cannot write " + _target + ": " + std::strerror(errno);
            return;
        }
        _direct = true;
        Adopt(fd, _target);
        return;
    }
    const std::string folder = ParentOf(_target);
    const std::string name(FileNameOf(_target));
    _temporary = JoinPath(folder.empty() ? "." : folder, "." + name + ".XXXXXX");
    const int fd = ::mkostemp(_temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        _error = "cannot create a file beside " + _target + ": " + std::strerror(errno);
        _temporary.clear();
        return;
    }
    TakePermissions(fd, _target);
    Adopt(fd, _target);
}

AtomicFile::~AtomicFile() {
    Discard();
}

void AtomicFile::Write(const void* buffer, uint32_t count) {
    try {
        CFile::Write(buffer, count);
    } catch (const CFileException& e) {
        _failed = true;
        _error = e.what();
        throw;
    }
}

bool AtomicFile::Commit() {
    if (_direct) {
        if (_failed) {
            CFile::Abort();
            return false;
        }
        try {
            CFile::Close();
        } catch (const CFileException& e) {
            _error = e.what();
            return false;
        }
        return true;
    }
    if (_temporary.empty()) {
        if (_error.empty()) {
            _error = "nothing to commit for " + _target;
        }
        return false;
    }
    if (_failed) {
        Discard();
        return false;
    }
    try {
        CFile::Flush();
        CFile::Close();
    } catch (const CFileException& e) {
        _error = e.what();
        Discard();
        return false;
    }
    if (::rename(_temporary.c_str(), _target.c_str()) != 0) {
        _error = "cannot replace " + _target + ": " + std::strerror(errno);
        Discard();
        return false;
    }
    _temporary.clear();
    if (!SyncFolder(ParentOf(_target))) {
        // The data is in place; only its survival of a power loss is less certain.
        _error = "cannot sync the folder of " + _target;
    }
    return true;
}

void AtomicFile::Discard() {
    CFile::Abort();
    if (!_temporary.empty()) {
        ::unlink(_temporary.c_str());
        _temporary.clear();
    }
}

}  // namespace fw
