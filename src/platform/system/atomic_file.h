#pragma once

#include <string>

#include "platform/system/file.h"

namespace fw {

// The file a path finally names, with every link resolved; the path itself when it names nothing
// yet but its folder exists.
std::string RealTarget(const std::string& path);

// For writers that must open a file by name themselves: an empty, hidden file beside `target`
// (links resolved) with the permissions the target has or a new file would get, to be written and
// then put in place with CommitTemporary, or dropped with DropTemporary. Empty, with `error` set,
// when it cannot be made. The file is this process's until one of the two: a make of the same target
// meanwhile leaves it alone.
std::string MakeTemporaryBeside(const std::string& target, std::string* error);
// Syncs the temporary file and renames it over `target` (links resolved), then syncs the folder.
// False, with `error` set and both files as they were, when it cannot.
bool CommitTemporary(const std::string& temporary, const std::string& target, std::string* error);
// Removes a temporary file of MakeTemporaryBeside that is not to be committed.
void DropTemporary(const std::string& temporary);

// The file a make writes by name through writers of its own, under the target's own name inside a
// hidden folder beside `target` (links resolved) that no other make has ("." + the target's name +
// "." + six characters), so that a writer that goes by the name or the extension still finds them.
// The folder is held for as long as the object lives, and Commit puts the file in the target's
// place. While one make of a target runs, in this process or another, a second is refused as in use
// and makes nothing, so that no two makes end in one file. A killed make's folder goes with the next
// make of the target.
class WorkingFile {
public:
    explicit WorkingFile(const std::string& target);
    ~WorkingFile();  // drops the file unless it was committed
    WorkingFile(const WorkingFile&) = delete;
    WorkingFile& operator=(const WorkingFile&) = delete;

    bool IsReady() const { return !_path.empty(); }
    // True when it was refused because another make of the target is running.
    bool InUse() const { return _in_use; }
    const std::string& Path() const { return _path; }
    const std::string& TargetPath() const { return _target; }
    const std::string& LastError() const { return _error; }

    // Syncs the file and renames it over the target. False, with the target as it was and the
    // reason in LastError, when it cannot.
    bool Commit();
    // Removes what was written; the target stays as it was.
    void Drop();

private:
    std::string _target;
    std::string _folder;  // this make's own, held
    std::string _path;
    std::string _error;
    int _hold = -1;
    bool _in_use = false;
};

// A make that was killed leaves its hidden temporary file (or work folder) beside its target, never
// under the target's name. Every new temporary of a target first removes those of that target whose
// makers are gone: each is held, with an advisory lock that its process gives up as it dies, for as
// long as its make runs, so a live make's is never taken. Only entries of the temporaries' own form,
// "." + the target's name + "." + six characters, that this user owns are removed, with the numbered
// parts named after them (their name and two or more digits) of a writer that splits its file.
void RemoveStaleTemporaries(const std::string& target);
// Holds the temporary file or work folder that this process has just made at `path`: the lock's
// descriptor, or -1 when a clearing took the entry first. Closing the descriptor gives it up.
int HoldTemporary(const std::string& path);
// Whether a live make or capture (of this process or another) holds the file at `path` now.
bool IsHeldByAnother(const std::string& path);
// Whether a live make other than the one that holds `own` writes `target` now: a temporary, working
// file or work folder of that target is held.
bool AnotherMakeWrites(const std::string& target, const std::string& own);

// The one way a user's file is written: the data goes to a temporary file beside the target, which
// Commit syncs and renames over the target, so the target holds either its old contents or the new,
// never a part. Without a successful Commit the target is untouched and the temporary file is
// removed. A target that is a symbolic link is written through: the link stays and its file is
// replaced. A target that is a device or a pipe is written directly, as there is nothing to
// replace. The new file takes the old one's permissions (else 0666 less the umask). A target that
// is read-only is not replaced: the file is then not ready, as opening it for writing would fail.
//
// It is a CFile, so archives and other writers work on it directly; their writes throw
// CFileException as on any file.
class AtomicFile : public CFile {
public:
    explicit AtomicFile(const std::string& target_path);
    ~AtomicFile() override;

    // False when the temporary file could not be made; writes then throw.
    bool IsReady() const { return IsOpen(); }

    // Flushes, syncs, renames and syncs the folder. False, with the target untouched, when any step
    // fails (or a write has failed before); the reason is in LastError.
    bool Commit();

    // Drops what was written; the target stays as it was.
    void Discard();

    const std::string& TargetPath() const { return _target; }
    const std::string& LastError() const { return _error; }

    void Write(const void* buffer, uint32_t count) override;
    std::string GetFilePath() const override { return _target; }

private:
    std::string _target;     // the file being replaced, with links resolved
    std::string _temporary;  // where the data goes until Commit
    int _hold = -1;          // keeps the temporary file from a later make's clearing
    std::string _error;
    bool _failed = false;
    bool _direct = false;  // a device or a pipe, written as it is
};

}  // namespace fw
