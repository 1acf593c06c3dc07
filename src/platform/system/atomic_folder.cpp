/*
 * Replaces a whole folder in one step and locks a folder against a second make. The AtomicFolder
 * constructor makes a work folder beside the target and holds a lock on it, the caller fills
 * NewFolder inside it, and Commit syncs that tree, swaps it with the target and removes the work
 * folder. A non-empty _work marks a make still open; Discard, which Commit and the destructor both
 * call, ends it. FolderLock shares no state with this and works on the folder it is given.
 */
#include "platform/system/atomic_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/system/atomic_file.h"
#include "platform/system/files.h"
#include "platform/system/name_fit.h"
#include "platform/system/paths.h"

namespace fw {
namespace {

constexpr int kWorkFolderAttempts = 8;

// Room is left for the random letters and a writer's part number after it.
std::string WorkPrefix(const std::string& target) { return "." + FitName(FileNameOf(target), 2 + 6 + 4) + "."; }

bool SyncPath(const std::string& path, bool folder) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (folder ? O_DIRECTORY : 0));
    if (fd < 0) {
        return false;
    }
    // EINVAL and EROFS mean that fsync does not apply to this kind of file or file system, so they
    // count as success.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    ::close(fd);
    return ok;
}

// Syncs every file and folder of the tree, so that the set is on the disk before it is swapped in.
bool SyncTree(const std::string& root) {
    namespace fs = std::filesystem;
    std::error_code error;
    bool ok = true;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const fs::file_status status = it->symlink_status(error);
        if (fs::is_regular_file(status)) {
            // The call stands before ok, so one failure does not keep later entries from being
            // synced. Links are neither kind and are passed over.
            ok = SyncPath(it->path().string(), false) && ok;
        } else if (fs::is_directory(status)) {
            ok = SyncPath(it->path().string(), true) && ok;
        }
    }
    // The iterator does not visit the root itself, so it is synced here, after its contents.
    return !error && SyncPath(root, true) && ok;
}

}  // namespace

AtomicFolder::AtomicFolder(const std::string& target_path) : _target(RealTarget(target_path)) {
    // "/data/set//" becomes "/data/set", while "/" alone stays.
    while (_target.size() > 1 && _target.back() == '/') {
        _target.pop_back();
    }
    RemoveStaleTemporaries(_target);
    const std::string parent = ParentOf(_target);
    for (int attempt = 0; attempt < kWorkFolderAttempts && _hold < 0; ++attempt) {
        std::string work = JoinPath(parent.empty() ? "." : parent, WorkPrefix(_target) + "XXXXXX");
        // mkdtemp writes the random letters over the X's in place, so work then holds the real
        // path. Its failure ends the attempts at once; only a lost hold leads to another.
        if (::mkdtemp(work.data()) == nullptr) {
            _error = "cannot make a folder beside " + _target + ": " + std::strerror(errno);
            return;
        }
        // A clearing by another make may take it in the moment before it is held: then a new one.
        _hold = HoldTemporary(work);
        if (_hold >= 0) {
            _work = work;
        }
    }
    if (_work.empty()) {
        _error = "cannot make a folder beside " + _target + " that stays this make's own";
    }
}

AtomicFolder::~AtomicFolder() { Discard(); }

std::string AtomicFolder::NewFolder() const { return _work.empty() ? std::string() : JoinPath(_work, FileNameOf(_target)); }

// Past the first check every outcome ends in Discard, so a failed Commit cannot be tried again on
// the same object.
bool AtomicFolder::Commit() {
    if (_work.empty()) {
        if (_error.empty()) {
            _error = "nothing to commit for " + _target;
        }
        return false;
    }
    const std::string made = NewFolder();
    if (!FolderExists(made) && !MakeFolder(made)) {
        _error = "cannot make " + made + ": " + std::strerror(errno);
        Discard();
        return false;
    }
    if (!SyncTree(made)) {
        _error = "cannot write " + made + " to the disk";
        Discard();
        return false;
    }
    struct stat old {};
    // lstat does not follow a link, so a link now standing at the target is refused below as not
    // being a folder.
    const bool replacing = ::lstat(_target.c_str(), &old) == 0;
    if (replacing && !S_ISDIR(old.st_mode)) {
        _error = "cannot replace " + _target + ": it is not a folder";
        Discard();
        return false;
    }
    // The exchange leaves the old set at made, inside the work folder. With no target,
    // RENAME_NOREPLACE fails if something has appeared there since the lstat.
    int swapped = replacing ? ::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, _target.c_str(), RENAME_EXCHANGE)
                            : ::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, _target.c_str(), RENAME_NOREPLACE);
    if (swapped != 0 && errno == EINVAL) {
        // A file system that cannot exchange: the old set steps aside for the moment of the rename.
        const std::string aside = JoinPath(_work, ".old");
        swapped = -1;
        if (!replacing || ::rename(_target.c_str(), aside.c_str()) == 0) {
            swapped = ::rename(made.c_str(), _target.c_str());
            if (swapped != 0 && replacing) {
                // Putting the old set back may change errno, and the message below must give the
                // reason the new set could not be moved in.
                const int why = errno;
                ::rename(aside.c_str(), _target.c_str());
                errno = why;
            }
        }
    }
    if (swapped != 0) {
        _error = "cannot replace " + _target + ": " + std::strerror(errno);
        Discard();
        return false;
    }
    SyncPath(ParentOf(_target).empty() ? "." : ParentOf(_target), true);
    // The work folder now holds the old set and the make's work files.
    Discard();
    return true;
}

void AtomicFolder::Discard() {
    // The tree goes before the hold is closed, so another make's clearing leaves it alone
    // meanwhile. Both members are reset, so a repeated call does nothing.
    if (!_work.empty()) {
        RemoveTree(_work);
        _work.clear();
    }
    if (_hold >= 0) {
        ::close(_hold);
        _hold = -1;
    }
}

FolderLock::FolderLock(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        _error = "cannot open the folder " + folder + ": " + std::strerror(errno);
        return;
    }
    // The lock belongs to this open of the folder, so even a second FolderLock in the same process
    // is refused.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        _in_use = errno == EWOULDBLOCK;
        _error = _in_use ? "the folder " + folder + " is in use by another make"
                         : "cannot lock the folder " + folder + ": " + std::strerror(errno);
        ::close(fd);
        return;
    }
    _fd = fd;
}

FolderLock::~FolderLock() {
    if (_fd >= 0) {
        ::close(_fd);
    }
}

}  // namespace fw
