#pragma once

// A caller of the file-system library for the tests: sends a folder of the disk as files and
// directories, then writes the finished volume into an image file, region by region, with each
// file's data copied in at the position the library gave it. Zero runs are skipped, so the image
// of a sparse file stays sparse.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "disc/udf/kalvex.h"

namespace fw::test {

struct VolumeSource {
    std::filesystem::path path;          // on disk
    std::u16string name;
    std::string short_name;
};

struct VolumeOptions {
    kalvex::Parameters params;
    // Adjusts the record of a file or folder (by its path relative to the root) before it is sent.
    std::function<void(const std::string& relative, kalvex::EntryRecord& record)> adjust;
    // Files whose start counts from another file of the tree (relative path → anchor's path; the
    // anchor must be sent first).
    std::map<std::string, std::string> related;
    // Records sent for files of an earlier session: (folder's relative path or "", record).
    std::vector<std::pair<std::string, kalvex::EntryRecord>> links;
    // The El Torito boot image, when one is wanted.
    std::filesystem::path boot_image;
    // Keeps what the image file holds before the first sector (an earlier session lies there).
    bool keep_existing = false;
};

struct VolumeResult {
    int32_t error = 0;                   // the first library error, 0 when the image was written
    std::string failed_call;
    uint32_t total = 0, start = 0, end = 0;
    std::vector<uint32_t> info;          // the information buffer
    std::map<std::string, uint32_t> positions;  // relative path → absolute start sector
};

// Builds the volume of `root` and writes it to `image` at the parameters' first sector.
VolumeResult WriteVolume(const std::filesystem::path& root, const std::filesystem::path& image,
                         VolumeOptions options);

// A fixed-width ISO text field filled with spaces.
void SetIsoField(char* field, size_t width, const std::string& text);
void SetWideField(char16_t* field, size_t width, const std::u16string& text, char16_t fill);

}  // namespace fw::test
