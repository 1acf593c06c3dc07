#pragma once

// What the file system says about one file, and the few changes made to files as a whole.
// None of these follows a symbolic link unless it says so; none throws.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

namespace fw {

using FileTime = std::chrono::system_clock::time_point;

struct FileInfo {
    std::string name;  // last component
    bool is_folder = false;
    bool is_link = false;       // a symbolic link (a shortcut); the other fields describe the link itself
    bool is_hidden = false;     // the name starts with "."
    bool is_read_only = false;  // nobody may write it: no write permission bit for the owner
    uint64_t size = 0;
    FileTime created{};  // birth time where the file system keeps one, else the last status change
    FileTime modified{};
    FileTime accessed{};
};

// Describes `path` (the link itself when it is one); nothing when it does not exist.
std::optional<FileInfo> GetFileInfo(const std::string& path);

bool FileExists(const std::string& path);    // anything, following links

// Whether the two paths name one file, whatever names them: a symbolic link, a folder reached
// through a link, another hard link, "." or "..". A file is told by its device and inode; a path
// that names nothing yet is the other only when both would be made at one place (the same name in
// the same folder). Empty paths are no file. An output that may be an input is checked with this,
// never by comparing the paths' text.
bool IsSameFile(const std::string& a, const std::string& b);
bool FolderExists(const std::string& path);  // a folder, following links

// Sets or clears the read-only flag (the owner's, group's and others' write bits). False on failure.
bool SetReadOnly(const std::string& path, bool read_only);

// Removes a file or a link (never what it points to). False when it could not, or does not exist.
bool RemoveFile(const std::string& path);

// Removes a folder and everything in it. Links inside are removed as links; nothing outside the
// folder is touched. False when anything remained.
bool RemoveTree(const std::string& path);

// Makes the folder and its missing parents. True when it exists afterwards.
bool MakeFolders(const std::string& path);
// Makes one folder whose parent exists. False, with errno set, when it could not.
bool MakeFolder(const std::string& path);

// Renames within one volume, or copies and removes across volumes; fails when `to` exists.
bool MoveFile(const std::string& from, const std::string& to);

// Copies the contents (following links) through an AtomicFile. With `fail_if_exists` an existing
// target is left alone and the result is false.
bool CopyFile(const std::string& from, const std::string& to, bool fail_if_exists);

// Opens a file that the user gave, to read it: a descriptor (close-on-exec), or -1 with errno set.
// A named pipe or a socket is refused with ENXIO instead of waiting for a writer that may never
// come; a folder opens as before, and its reads fail. Following links. Any thread.
int OpenFileForReading(const std::string& path);
// The same as a stdio stream ("rb"), or null with errno set.
std::FILE* OpenFileStreamForReading(const std::string& path);
// The same into a C++ stream, opened with `mode` and std::ios::in: false with errno set, and
// `in` left closed, when the file cannot be opened or is a named pipe or a socket.
bool OpenFileStreamForReading(std::ifstream& in, const std::string& path,
                              std::ios::openmode mode = std::ios::binary);

}  // namespace fw
