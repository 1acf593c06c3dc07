#pragma once

// The record of the files and folders the program has made, kept in the file the "Make movie log"
// setting names. Made on the stack where needed: construction reads the file, destruction writes it
// back. A log that could not be read is not written back, so that what it held is not lost.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fw {

class FileLog {
public:
    struct FileTime {
        std::string path;
        int64_t time = 0;  // seconds since 1970-01-01 UTC
    };

    FileLog();
    // Reads `log_path` instead of the setting's file.
    explicit FileLog(const std::string& log_path);
    ~FileLog();
    FileLog(const FileLog&) = delete;
    FileLog& operator=(const FileLog&) = delete;

    // Writes both lists and empties them; false when the file cannot be written.
    bool Save();
    void AddFile(const std::string& path);
    // The folder of `path`, logged once.
    void AddFolder(const std::string& path);
    // Position 0 starts at the first folder; past the end `text` is "" and the position 0.
    bool NextFolder(std::string& text, int& position) const;
    int64_t GetTotalSizeKb() const;
    void RemoveMissing();
    void DeleteAll(bool clear_read_only);
    void RemoveOlderThan(int64_t time);
    bool GetCaptureFiles(std::vector<std::string>& names, std::vector<int64_t>& sizes_kb,
                         std::vector<int64_t>& times);
    // The path as the file system spells it.
    static std::string GetLongPathName(const std::string& path);

    const std::vector<FileTime>& Files() const { return _files; }
    const std::vector<FileTime>& Folders() const { return _folders; }

private:
    void Load();
    void ScanFolder(const std::string& folder, std::vector<std::string>& names, std::vector<int64_t>& sizes,
                    std::vector<int64_t>& times);
    static void AddFileInfo(const std::string& path, std::vector<std::string>& names, std::vector<int64_t>& sizes,
                            std::vector<int64_t>& times);

    int32_t _file_count = 0;
    int32_t _folder_count = 0;
    std::vector<FileTime> _files;
    std::vector<FileTime> _folders;
    std::map<std::string, int> _folder_index;
    std::string _log_path;
    // Set when an existing log could not be opened or read: it is then left as it is.
    bool _keep_file = false;
};

}  // namespace fw
