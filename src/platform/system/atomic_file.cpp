#include "platform/system/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/system/files.h"
#include "platform/system/name_fit.h"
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

constexpr int kRandomLetters = 6;  // of mkostemp and mkdtemp
constexpr int kTemporaryAttempts = 8;

// The start of the hidden names beside `real`: its name between dots, cut where the random letters
// and a writer's part number would make the whole too long for a folder.
std::string WorkingPrefix(const std::string& real) {
    return "." + FitName(FileNameOf(real), 2 + kRandomLetters + 4) + ".";
}

bool SameEntry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The temporaries of MakeTemporaryBeside that this process holds, with their locks' descriptors.
std::mutex g_held_mutex;
std::map<std::string, int>& HeldTemporaries() {
    static std::map<std::string, int> held;
    return held;
}

void ReleaseTemporary(const std::string& temporary) {
    std::lock_guard lock(g_held_mutex);
    auto& held = HeldTemporaries();
    if (const auto it = held.find(temporary); it != held.end()) {
        ::close(it->second);
        held.erase(it);
    }
}

// Holds the entry at `path`: the lock's descriptor, or -1 when it is gone, replaced or held by
// another. A maker on a file system without locks still holds the descriptor, and a clearing there
// takes nothing, as no entry can be told free.
int Hold(const std::string& path, bool making) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || !(S_ISREG(named.st_mode) || S_ISDIR(named.st_mode))) {
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY |
                                            (S_ISDIR(named.st_mode) ? O_DIRECTORY : 0));
    if (fd < 0) {
        return -1;
    }
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const bool lockless = !locked && errno != EWOULDBLOCK && making;
    // Still the entry of that name: one that a clearing removed meanwhile is no one's.
    struct stat opened {};
    if (!(locked || lockless) || ::fstat(fd, &opened) != 0 || opened.st_nlink == 0 ||
        ::lstat(path.c_str(), &named) != 0 || !SameEntry(named, opened)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A new hidden file beside `real`, held: its data descriptor (and its lock's in `hold`), or -1.
int MakeHeldTemporary(const std::string& real, std::string* name, int* hold) {
    const std::string folder = ParentOf(real);
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        *name = JoinPath(folder.empty() ? "." : folder, WorkingPrefix(real) + "XXXXXX");
        const int fd = ::mkostemp(name->data(), O_CLOEXEC);
        if (fd < 0) {
            return -1;
        }
        // Another make's clearing may take a file in the moment before it is held: then a new one.
        *hold = Hold(*name, true);
        if (*hold >= 0) {
            return fd;
        }
        ::close(fd);
    }
    errno = EBUSY;
    return -1;
}

// Whether a live make holds the temporary or working file at `path`: its lock is taken.
bool HeldByAnother(const std::string& path) {
    // Without waiting: the name may be a named pipe, whose open would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// Whether another make than the one of `own` is writing `real` now.
bool AnotherMakeOf(const std::string& real, const std::string& own) {
    const std::string folder = ParentOf(real).empty() ? "." : ParentOf(real);
    const std::string prefix = WorkingPrefix(real);
    bool found = false;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (found || name.size() < prefix.size() + kRandomLetters || name.substr(0, prefix.size()) != prefix) {
                continue;
            }
            const std::string_view rest = name.substr(prefix.size() + kRandomLetters);
            const std::string path = JoinPath(folder, std::string(name));
            if (rest.empty() && FileNameOf(path) != FileNameOf(own)) {
                found = HeldByAnother(path);
            }
        }
        ::closedir(dir);
    }
    return found;
}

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
    RemoveStaleTemporaries(real);
    std::string name;
    int hold = -1;
    const int fd = MakeHeldTemporary(real, &name, &hold);
    if (fd < 0) {
        *error = "cannot create a file beside " + real + ": " + std::strerror(errno);
        return {};
    }
    TakePermissions(fd, real);
    ::close(fd);
    std::lock_guard lock(g_held_mutex);
    HeldTemporaries()[name] = hold;
    return name;
}

void DropTemporary(const std::string& temporary) {
    if (temporary.empty()) {
        return;
    }
    struct stat info {};
    if (::lstat(temporary.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        ::unlink(temporary.c_str());
    }
    ReleaseTemporary(temporary);
}

int HoldTemporary(const std::string& path) { return Hold(path, true); }

bool IsHeldByAnother(const std::string& path) { return HeldByAnother(path); }

bool AnotherMakeWrites(const std::string& target, const std::string& own) {
    return AnotherMakeOf(RealTarget(target), own);
}

void RemoveStaleTemporaries(const std::string& target) {
    std::string real = RealTarget(target);
    while (real.size() > 1 && real.back() == '/') {
        real.pop_back();
    }
    const std::string folder = ParentOf(real).empty() ? "." : ParentOf(real);
    const std::string prefix = WorkingPrefix(real);
    std::vector<std::string> candidates;
    // A writer that splits its file into numbered parts names them after its temporary: the
    // temporary's name and two or more digits. They go with their temporary, which holds them.
    std::vector<std::string> parts;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name.size() < prefix.size() + kRandomLetters || name.substr(0, prefix.size()) != prefix) {
                continue;
            }
            const std::string_view number = name.substr(prefix.size() + kRandomLetters);
            if (number.empty()) {
                candidates.push_back(JoinPath(folder, std::string(name)));
            } else if (number.size() >= 2 && number.find_first_not_of("0123456789") == std::string_view::npos) {
                parts.push_back(JoinPath(folder, std::string(name)));
            }
        }
        ::closedir(dir);
    }
    for (const std::string& path : candidates) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || info.st_uid != ::geteuid()) {
            continue;
        }
        // Held while it goes, so that no make takes it up in the meantime.
        const int hold = Hold(path, false);
        if (hold < 0) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            RemoveTree(path);
        } else {
            ::unlink(path.c_str());
        }
        ::close(hold);
    }
    // Parts whose temporary is gone (cleared just now, or lost to a kill while its make dropped it)
    // have no make left that could finish them.
    for (const std::string& path : parts) {
        const std::string temporary = path.substr(0, path.size() - (FileNameOf(path).size() - prefix.size() - kRandomLetters));
        struct stat info {};
        if (::lstat(temporary.c_str(), &info) == 0 || errno != ENOENT) {
            continue;
        }
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
            ::unlink(path.c_str());
        }
    }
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
    ReleaseTemporary(temporary);
    SyncFolder(ParentOf(real));
    return true;
}

WorkingFile::WorkingFile(const std::string& target) : _target(RealTarget(target)) {
    struct stat existing {};
    if (::stat(_target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        _error = "cannot replace " + _target + ": it is not a file";
        return;
    }
    RemoveStaleTemporaries(_target);
    // The file lies in a hidden folder of this make's own, which is what is held: a writer may
    // replace the file itself, never the folder.
    const std::string parent = ParentOf(_target).empty() ? "." : ParentOf(_target);
    for (int attempt = 0; attempt < kTemporaryAttempts && _hold < 0; ++attempt) {
        _folder = JoinPath(parent, WorkingPrefix(_target) + "XXXXXX");
        if (!::mkdtemp(_folder.data())) {
            _error = "cannot create a folder beside " + _target + ": " + std::strerror(errno);
            _folder.clear();
            return;
        }
        _hold = Hold(_folder, true);
        if (_hold < 0) {
            ::rmdir(_folder.c_str());
        }
    }
    if (_hold < 0) {
        _error = "cannot create a folder beside " + _target + " that stays this make's own";
        _folder.clear();
        return;
    }
    // Looked for only once this make's own folder is held, so that of two makes started together
    // at least one sees the other.
    if (AnotherMakeOf(_target, _folder)) {
        _in_use = true;
        _error = "the file " + _target + " is in use by another make";
        Drop();
        return;
    }
    _path = JoinPath(_folder, std::string(FileNameOf(_target)));
}

WorkingFile::~WorkingFile() { Drop(); }

bool WorkingFile::Commit() {
    if (_path.empty()) {
        if (_error.empty()) {
            _error = "nothing to commit for " + _target;
        }
        return false;
    }
    const int fd = ::open(_path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && (::fsync(fd) == 0 || errno == EINVAL);
    if (fd >= 0) {
        ::close(fd);
    }
    if (!synced || ::rename(_path.c_str(), _target.c_str()) != 0) {
        _error = "cannot replace " + _target + ": " + std::strerror(errno);
        Drop();
        return false;
    }
    SyncFolder(ParentOf(_target));
    Drop();
    return true;
}

void WorkingFile::Drop() {
    _path.clear();
    if (!_folder.empty()) {
        RemoveTree(_folder);
        _folder.clear();
    }
    if (_hold >= 0) {
        ::close(_hold);
        _hold = -1;
    }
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
    RemoveStaleTemporaries(_target);
    const int fd = MakeHeldTemporary(_target, &_temporary, &_hold);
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
    ::close(_hold);
    _hold = -1;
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
    if (_hold >= 0) {
        ::close(_hold);
        _hold = -1;
    }
}

}  // namespace fw
