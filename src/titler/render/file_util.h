#pragma once

// File and device services of the command language: `file_util` and `device_util`, the
// titler's current folder (`current_dir`), reading a K program's text, sorted folder listings,
// the next and previous files of a folder and the checks of file-name parameters. Paths are
// native; names compare without case and by the value of their digit runs.

#include <cstdint>
#include <string>
#include <vector>

namespace fw::titler {

// Entry kinds that a folder listing may leave out.
enum : std::uint32_t { kEntryHidden = 0x02, kEntrySystem = 0x04, kEntryFolder = 0x10, kEntryTemporary = 0x100 };

class FOLDER_LIST {
public:
    // The entries of the pattern's folder that match its file part ("*" and "?"), between
    // `first` and `last` when given, without those of the excluded kinds; sorted.
    FOLDER_LIST(const std::string& pattern, const std::string& first = {}, const std::string& last = {},
                std::uint32_t excluded = 0);

    // Advances; the name there, or empty past the end.
    std::string Next();
    std::string Current() const;
    void SetPosition(int index);
    // By mode: -2 the one before, 2 the one after, 1 and -1 the nearest after or before when
    // absent; -1 when nothing fits.
    int Find(const std::string& name, int mode) const;

    const std::string& Folder() const { return _folder; }
    const std::vector<std::string>& Names() const { return _names; }
    int Count() const { return static_cast<int>(_names.size()); }
    int Position() const { return _position; }

private:
    std::string _folder;
    std::vector<std::string> _names;
    int _position = -1;
};

// 1 on success; `text` is emptied first. A file starting FF FE is UTF-16 and becomes UTF-8.
int FolioFileReadAscii(const std::string& path, std::string& text);
int FileExists(const std::string& path);
// Low 32 bits of the size; 0 when it cannot be opened.
std::uint32_t FileSize(const std::string& path);
// The last-write date and time, or empty.
std::string FileDateText(const std::string& path);
// 1 for a title file whose header lists a page with a rendered picture stored.
int HasRenderedPicture(const std::string& path);
// The longest file name of the volume holding `root`; 12 and failures give 8.
int MaxNameLength(const std::string& root);
// The folder joined with the file after (before) the path's in its folder, by the same extension.
std::string NextFileName(const std::string& path);
std::string PreviousFileName(const std::string& path);
// The check of a required file-name parameter: 0 and "No file name supplied" for an empty one.
int CheckFileNameParam(const std::string& value, std::string* message);

// The titler's current folder: where relative names resolve. The process's own never changes.
const std::string& TitlerCurrentFolder();
void SetTitlerCurrentFolder(const std::string& folder);

void InstallFileUtilCommands();

}  // namespace fw::titler
