/*
 * Remembers files and folders with the time they were added, and keeps them between runs in an
 * archive. The constructors load it and the destructor writes it back, unless the log exists but
 * could not be opened or read from disk. The file list serves for measuring, deleting and thinning
 * out; the folder list names the places searched for captures. The counts and the folder index
 * must change together with the two lists.
 */
#include "app/model/render/file_log.h"

#include <ctime>

#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "platform/archive/archive.h"
#include "platform/system/file.h"
#include "platform/system/file_search.h"
#include "platform/system/files.h"
#include "platform/object/trace.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

int64_t Now() {
    return static_cast<int64_t>(std::time(nullptr));
}

std::string Folder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Text(UINT id) {
    return std::string(AString::LoadResourceString(id));
}

// The count is handed back only after the last entry. When a read throws midway, the entries read
// so far stay in the list, and Load clears them.
void ReadList(CArchive& ar, std::vector<FileLog::FileTime>& list, int32_t& count) {
    LONG n = 0;
    ar >> n;
    if (n < 0) CArchiveException::Throw(CArchiveException::badIndex);
    for (LONG i = 0; i < n; ++i) {
        FileLog::FileTime entry;
        long long time = 0;
        ar >> entry.path >> time;
        entry.time = time;
        list.push_back(std::move(entry));
    }
    count = n;
}

// Empties the list once it is written, so after a successful Save the object no longer holds its
// entries.
void WriteList(CArchive& ar, std::vector<FileLog::FileTime>& list) {
    ar << LONG(list.size());
    for (const FileLog::FileTime& entry : list) ar << entry.path << static_cast<long long>(entry.time);
    list.clear();
}

}  // namespace

FileLog::FileLog() {
    Settings* settings = GetSettings();
    _log_path = settings ? settings->GetMakeMovieLog() : std::string();
    Load();
}

FileLog::FileLog(const std::string& log_path) : _log_path(log_path) {
    Load();
}

FileLog::~FileLog() {
    if (!_keep_file) Save();
}

void FileLog::Load() {
    if (_log_path.empty()) return;
    CFile file;
    CFileException error(0, 0, {});
    if (!file.Open(_log_path, CFile::modeRead | CFile::shareDenyWrite, &error)) {
        // A log that exists but cannot be opened now (locked, unreadable) is left as it is.
        _keep_file = FileExists(_log_path);
        return;
    }
    try {
        CArchive ar(&file, CArchive::load);
        ReadList(ar, _files, _file_count);
        ReadList(ar, _folders, _folder_count);
        // The index holds the position plus one, as in AddFolder: the first folder has 1.
        for (size_t i = 0; i < _folders.size(); ++i) _folder_index[_folders[i].path] = int(i) + 1;
    } catch (const CArchiveException&) {
        // The contents are unusable, so the log starts empty. _keep_file stays false, which lets
        // the destructor replace the damaged file.
        _files.clear();
        _folders.clear();
        _folder_index.clear();
        _file_count = _folder_count = 0;
    } catch (const CFileException&) {
        // A failed read says nothing about the contents, so the file is kept: the destructor will
        // not write empty lists over it.
        _files.clear();
        _folders.clear();
        _folder_index.clear();
        _file_count = _folder_count = 0;
        _keep_file = true;
    }
}

bool FileLog::Save() {
    if (_log_path.empty()) return false;
    CFile file;
    if (!file.Open(_log_path, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive)) return false;
    try {
        CArchive ar(&file, CArchive::store);
        WriteList(ar, _files);
        WriteList(ar, _folders);
        // Closed here, not by the destructors, so that an error while the buffer is written out
        // reaches the catch below.
        ar.Close();
        file.Close();
    } catch (const CFileException&) {
        TracePrintf("FileLog::Save - can't write %s\n", _log_path.c_str());
        return false;
    }
    _file_count = _folder_count = 0;
    // Must go with _folders: a leftover key would make AddFolder ignore that folder.
    _folder_index.clear();
    _keep_file = false;
    return true;
}

void FileLog::AddFile(const std::string& path) {
    _files.push_back({path, Now()});
    ++_file_count;
}

// Takes a file path or a folder path ending in a slash: "/video/tape.avi" logs "/video/", but
// "/video" logs "/". A path without a slash is ignored.
void FileLog::AddFolder(const std::string& path) {
    std::string folder = Folder(path);
    if (folder.empty()) return;
    if (folder.size() > 1) folder.pop_back();
    folder = GetLongPathName(folder);
    if (folder.empty() || folder.back() != '/') folder += '/';
    if (_folder_index.count(folder)) return;
    _folder_index[folder] = _folder_count + 1;
    _folders.push_back({folder, Now()});
    ++_folder_count;
}

// Start with position 0 and call until false, which also resets it. With two folders, positions 0
// and 1 give a text and 2 ends the walk.
bool FileLog::NextFolder(std::string& text, int& position) const {
    if (position < 0 || position >= int(_folders.size())) {
        text.clear();
        position = 0;
        return false;
    }
    text = _folders[size_t(position)].path;
    ++position;
    return true;
}

// Sizes are rounded down per file: two files of 1536 bytes give 2, not 3.
int64_t FileLog::GetTotalSizeKb() const {
    int64_t total = 0;
    for (const FileTime& entry : _files)
        if (auto info = GetFileInfo(entry.path); info && !info->is_folder) total += int64_t(info->size / 1024);
    return total;
}

void FileLog::RemoveMissing() {
    std::erase_if(_files, [](const FileTime& entry) { return !FileExists(entry.path); });
    _file_count = int32_t(_files.size());
}

void FileLog::DeleteAll(bool clear_read_only) {
    for (const FileTime& entry : _files) {
        if (clear_read_only) SetReadOnly(entry.path, false);
        RemoveFile(entry.path);
    }
    _files.clear();
    _file_count = 0;
}

// Only forgets entries; the files stay on disk. An entry stamped exactly at the given time is
// kept.
void FileLog::RemoveOlderThan(int64_t time) {
    std::erase_if(_files, [time](const FileTime& entry) { return entry.time < time; });
    _file_count = int32_t(_files.size());
}

// The three vectors run in parallel, one index describing one file. The folder of the configured
// capture file is logged on the way, so it joins the search.
bool FileLog::GetCaptureFiles(std::vector<std::string>& names, std::vector<int64_t>& sizes_kb,
                              std::vector<int64_t>& times) {
    names.clear();
    sizes_kb.clear();
    times.clear();
    if (Settings* settings = GetSettings())
        AddFolder(settings->GetString(HKEY_CURRENT_USER, "Capture", "Captured video file", "", false));
    for (const FileTime& folder : std::vector<FileTime>(_folders)) ScanFolder(folder.path, names, sizes_kb, times);
    return true;
}

std::string FileLog::GetLongPathName(const std::string& path) {
    // Paths are spelled exactly as the file system stores them; nothing to look up.
    return path;
}

void FileLog::ScanFolder(const std::string& folder, std::vector<std::string>& names, std::vector<int64_t>& sizes,
                         std::vector<int64_t>& times) {
    const std::string scene_extension = Text(ids::kSceneFileExtension);
    const std::string movie_extension = Text(ids::kMovieFileExtension);
    const std::string capture_extension = Text(ids::kCaptureFileExtension);
    for (const FoundFile& found : FindFiles(folder, "*" + scene_extension)) {
        const std::string& path = found.path;
        const std::string base = path.substr(0, path.size() - scene_extension.size());
        AddFileInfo(base + movie_extension, names, sizes, times);
        const bool has_capture_extension =
            base.size() >= capture_extension.size() &&
            base.compare(base.size() - capture_extension.size(), capture_extension.size(), capture_extension) == 0;
        if (has_capture_extension) {
            AddFileInfo(base, names, sizes, times);
        } else if (base.find('.', base.find_last_of('/') + 1) == std::string::npos) {
            // Reached only when the file name has no dot. For a path without a slash, npos + 1
            // wraps to 0 and the search covers the whole text.
            AddFileInfo(base + capture_extension, names, sizes, times);
        }
    }
}

void FileLog::AddFileInfo(const std::string& path, std::vector<std::string>& names, std::vector<int64_t>& sizes,
                          std::vector<int64_t>& times) {
    CFileStatus status;
    // ScanFolder passes names that may not exist; skipping them before the first push keeps the
    // three vectors equally long.
    if (!CFile::GetStatus(path, status)) return;
    names.push_back(GetLongPathName(path));
    sizes.push_back(int64_t(status.m_size / 1024));
    times.push_back(status.m_ctime);
}

}  // namespace fw
