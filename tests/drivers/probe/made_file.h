#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "probe/probe_command.h"

namespace fw::probe {

// A file that a command makes. It is written under a hidden temporary name beside its path and put
// in place by Commit only when whole, so that a command that fails midway leaves no part of it, and
// an older file of that name as it was. For `-` nothing is written; a device or a pipe is written
// as it is, as there is nothing to replace.
class MadeFile {
public:
    // A ProbeError "cannot create PATH: why" when the temporary file cannot be made. With `by_name`
    // no file is opened: a writer of its own opens WritePath.
    explicit MadeFile(const std::string& path, bool by_name = false);
    ~MadeFile();  // drops what was written unless it was committed
    MadeFile(const MadeFile&) = delete;
    MadeFile& operator=(const MadeFile&) = delete;

    // The open file, or null for `-`.
    std::FILE* File() const { return _file.get(); }
    // The name a writer that goes by name opens: the temporary, or the path itself when it is
    // written directly; empty for `-`.
    const std::string& WritePath() const { return _temporary.empty() ? _direct : _temporary; }
    // Appends `bytes`; a ProbeError "cannot write PATH" when they do not all go.
    void Write(const void* data, size_t bytes);
    // Closes the file and puts it in place; a ProbeError, with the older file as it was, when it
    // cannot.
    void Commit();

private:
    std::string _path;
    std::string _temporary;  // empty for `-` and when written directly
    std::string _direct;     // the path of a device or pipe
    std::unique_ptr<std::FILE, FileCloser> _file;
};

}  // namespace fw::probe
