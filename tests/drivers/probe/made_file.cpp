/*
 * Writes a command's output through a temporary file whose name stays in `_temporary` until Commit
 * moves it into place. That name is the state the methods share: while it is set, the destructor
 * deletes the file. A device, block device or pipe goes through `_direct` instead, with no
 * temporary.
 */
#include "probe/made_file.h"

#include <sys/stat.h>

#include "platform/system/atomic_file.h"

namespace fw::probe {

MadeFile::MadeFile(const std::string& path, bool by_name) : _path(path) {
    if (path == "-") return;
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && (S_ISCHR(existing.st_mode) || S_ISBLK(existing.st_mode) || S_ISFIFO(existing.st_mode))) {
        _direct = path;
        if (by_name) return;
        _file.reset(std::fopen(path.c_str(), "wb"));
        if (!_file) throw ProbeError("cannot create " + path);
        return;
    }
    std::string error;
    _temporary = MakeTemporaryBeside(path, &error);
    if (_temporary.empty()) throw ProbeError("cannot create " + path + ": " + error);
    if (by_name) return;
    _file.reset(std::fopen(_temporary.c_str(), "wb"));
    if (!_file) {
        DropTemporary(_temporary);
        throw ProbeError("cannot create " + path);
    }
}

MadeFile::~MadeFile() {
    _file.reset();
    if (!_temporary.empty()) DropTemporary(_temporary);
}

void MadeFile::Write(const void* data, size_t bytes) {
    if (_file && bytes > 0 && std::fwrite(data, 1, bytes, _file.get()) != bytes) {
        throw ProbeError("cannot write " + _path);
    }
}

void MadeFile::Commit() {
    // fclose writes out what is still buffered, so a full disk may show only here. release() first
    // keeps the destructor from closing the stream twice.
    if (_file && std::fclose(_file.release()) != 0) throw ProbeError("cannot write " + _path);
    if (_temporary.empty()) return;
    std::string error;
    if (!CommitTemporary(_temporary, _path, &error)) throw ProbeError("cannot write " + _path + ": " + error);
    // With the name cleared, the destructor leaves the finished file alone.
    _temporary.clear();
}

}  // namespace fw::probe
