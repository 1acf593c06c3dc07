#pragma once

#include <string>

namespace fw {

// A folder's set of files, replaced as a whole. The make builds in a work folder beside the target
// (`WorkFolder()`, hidden, of the process's own making), where the new set is the entry of the
// target's own name (`NewFolder()`), so that the make's work files can lie beside it and go with it.
// Commit syncs the new set and puts it in the target's place in one step; the old set then goes
// with the work folder. Without a successful Commit the target is untouched and the work folder is
// removed. A make killed midway leaves only the hidden work folder, which the next AtomicFolder of
// the same target removes (RemoveStaleTemporaries).
class AtomicFolder {
public:
    explicit AtomicFolder(const std::string& target_path);
    ~AtomicFolder();
    AtomicFolder(const AtomicFolder&) = delete;
    AtomicFolder& operator=(const AtomicFolder&) = delete;

    // False when the work folder could not be made; LastError says why.
    bool IsReady() const { return !_work.empty(); }

    const std::string& WorkFolder() const { return _work; }
    // Where the new set is built; it is made by the caller (or by Commit, empty, when it is not).
    std::string NewFolder() const;

    // Puts the new set in place. False, with the target as it was, when that could not be done.
    bool Commit();
    // Drops the new set; the target stays as it was.
    void Discard();

    const std::string& TargetPath() const { return _target; }
    const std::string& LastError() const { return _error; }

private:
    std::string _target;
    std::string _work;
    std::string _error;
    int _hold = -1;  // keeps the work folder from a later make's clearing
};

// An advisory lock on a folder for the length of a make, so that a second make into the same folder
// is refused instead of mixing its files with the first's. Taken at once or not at all; held until
// destroyed. The lock belongs to the open folder, so a process that dies gives it up.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool IsHeld() const { return _fd >= 0; }
    // True when the lock was refused because another make holds it; false for any other failure.
    bool InUse() const { return _in_use; }
    const std::string& LastError() const { return _error; }

private:
    int _fd = -1;
    bool _in_use = false;
    std::string _error;
};

}  // namespace fw
