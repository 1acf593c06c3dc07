/*
 * Drives the file-system library through one whole volume and writes the outcome into an image
 * file. Sender walks the folder and sends a record for each entry; WriteVolume then asks for the
 * finished layout, writes the sectors the library generates and copies the file data itself. The
 * two halves are joined by VolumeSource objects: their addresses go out as the records' items and
 * come back with the file positions, so they must live until the last position is read. The
 * library calls depend on their order: init, start, records, end, layout, sectors, positions,
 * release.
 */
#include "disc/udf/volume_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/object/utf.h"

namespace fw::test {

namespace fs = std::filesystem;
using namespace kalvex;

namespace {

// Counts 100-nanosecond units from 1601, as FILETIME does; the constant is the distance from there
// to 1970. Modification time 1 gives 116444736010000000. Fractions of a second are dropped, and a
// path that cannot be examined gives 0.
uint64_t FiletimeOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return uint64_t(st.st_mtime) * 10000000 + 116444736000000000ULL;
}

// Makes an 8.3 name, dropping characters outside A-Z, 0-9, "_" and ".". "second.part.txt" splits
// at its last dot into "SECOND.P" and ".TXT"; the dot left in the base becomes "_", giving
// "SECOND_P.TXT".
std::string ShortOf(const std::string& name) {
    std::string upper;
    for (char c : name) {
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.') upper.push_back(c);
    }
    const size_t dot = upper.rfind('.');
    std::string base = upper.substr(0, std::min<size_t>(dot == std::string::npos ? upper.size() : dot, 8));
    std::string ext = dot == std::string::npos ? "" : upper.substr(dot, 4);
    for (auto& c : base)
        if (c == '.') c = '_';
    return base + ext;
}

struct Sender {
    void* block;
    const VolumeOptions& options;
    // Held by pointer so that the objects stay where they are while the vector grows; the records
    // and both maps refer to them by address.
    std::vector<std::unique_ptr<VolumeSource>> sources;
    std::map<void*, std::string> relative;
    std::map<std::string, void*> item_of;
    int32_t error = 0;
    std::string failed;

    // Keeps only the first failure and its call, but answers for the present call.
    bool Check(int32_t result, const char* call) {
        if (result != 0 && error == 0) {
            error = result;
            failed = call;
        }
        return result == 0;
    }

    // Sends one folder and, through recursion, all below it. The handle is the library's for this
    // folder, 0 for the root.
    bool Send(const fs::path& folder, const std::string& rel_folder, uint32_t handle) {
        std::vector<fs::directory_entry> entries{fs::directory_iterator(folder), fs::directory_iterator()};
        // A directory iterator promises no order; sorting makes the same tree give the same
        // sequence of records.
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
        // Folders first, then files, as the content library sends them.
        for (int pass = 0; pass < 2; ++pass) {
            for (const auto& entry : entries) {
                const bool dir = entry.is_directory();
                if ((pass == 0) != dir) continue;
                auto source = std::make_unique<VolumeSource>();
                source->path = entry.path();
                const std::string name = entry.path().filename().string();
                source->name = Utf8ToUtf16(name);
                source->short_name = ShortOf(name);
                EntryRecord record;
                record.item = source.get();
                record.kind = dir ? 1 : 0;
                record.created = record.modified = record.accessed = FiletimeOf(entry.path());
                record.attributes = dir ? kAttributeDirectory : 0x20;
                record.short_name = source->short_name.c_str();
                record.name = source->name.data();
                // The length is in bytes, two for each UTF-16 unit: "a.txt" gives 10.
                record.name_length = uint16_t(source->name.size() * 2);
                record.size = dir ? 0 : uint64_t(entry.file_size());
                const std::string rel = rel_folder.empty() ? name : rel_folder + "/" + name;
                if (auto anchor = options.related.find(rel); anchor != options.related.end()) {
                    record.flags |= kFlagRelated;
                    // A file that is its own anchor is not in item_of yet, so its source is taken
                    // directly. Any other anchor must have been sent before.
                    record.related = rel == anchor->second ? source.get() : item_of[anchor->second];
                }
                if (options.adjust) options.adjust(rel, record);
                relative[source.get()] = rel;
                item_of[rel] = source.get();
                sources.push_back(std::move(source));
                // Set anew for each record, because the recursion into a subfolder leaves a deeper
                // folder as the parent.
                if (!Check(udfSetParentDirectory(block, handle), "udfSetParentDirectory")) return false;
                if (!Check(udfSendFileDir(block, &record), "udfSendFileDir")) return false;
                // The handle is the one the library wrote into the record, so the descent can only
                // follow the send.
                if (dir && !Send(entry.path(), rel, record.directory_handle)) return false;
            }
        }
        for (auto& [folder_rel, link] : options.links) {
            if (folder_rel != rel_folder) continue;
            EntryRecord record = link;
            if (!Check(udfSetParentDirectory(block, handle), "udfSetParentDirectory")) return false;
            if (!Check(udfSendFileDir(block, &record), "udfSendFileDir")) return false;
        }
        return true;
    }
};

bool AllZero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

}  // namespace

void SetIsoField(char* field, size_t width, const std::string& text) {
    std::memset(field, ' ', width);
    std::memcpy(field, text.data(), std::min(width, text.size()));
}

// The width counts characters, not bytes. A text that fills the field is left without a
// terminator, and a longer one is cut.
void SetWideField(char16_t* field, size_t width, const std::u16string& text, char16_t fill) {
    for (size_t i = 0; i < width; ++i) field[i] = i < text.size() ? text[i] : fill;
}

VolumeResult WriteVolume(const fs::path& root, const fs::path& image, VolumeOptions options) {
    VolumeResult result;
    VolumeSource boot_source;
    EntryRecord boot;
    if (!options.boot_image.empty()) {
        boot_source.path = options.boot_image;
        boot.item = &boot_source;
        boot.size = fs::file_size(options.boot_image);
        options.params.boot_image = &boot;
        // Rounded up to whole sectors: 3000 bytes give 5047 / 2048 = 2.
        options.params.boot_sector_count = uint32_t((boot.size + 2047) / 2048);
    }
    void* block = udfInit(&options.params);
    if (block == nullptr) {
        result.error = -1;
        result.failed_call = "udfInit";
        return result;
    }
    // The values are matched to Sender's fields by position, so a change in the order of those
    // fields has to be repeated here.
    Sender sender{block, options, {}, {}, {}, 0, {}};
    sender.relative[&boot_source] = "(boot)";
    // The chain stops at the first call that fails, and Sender then holds its name and code.
    sender.Check(udfStartAllFileDir(block), "udfStartAllFileDir") && sender.Send(root, "", 0) &&
        sender.Check(udfEndAllFileDir(block), "udfEndAllFileDir") &&
        sender.Check(udfGetInfos(block, &result.total, &result.start, &result.end), "udfGetInfos");
    if (sender.error != 0) {
        result.error = sender.error;
        result.failed_call = sender.failed;
        udfDeInit(block);
        return result;
    }
    uint32_t size = 0;
    // The first call has room for one number only, the buffer's full size in bytes; the second
    // fetches everything.
    udfGetInfoBuffer(block, &size, 4);
    result.info.assign(size / 4, 0);
    udfGetInfoBuffer(block, result.info.data(), size);

    const int fd = ::open(image.c_str(), O_RDWR | O_CREAT | (options.keep_existing ? 0 : O_TRUNC), 0644);
    const uint64_t first = options.params.first_sector;
    // Gives the file its full length at once. What is never written afterwards reads as zeros,
    // which is why zero data can be skipped below.
    if (::ftruncate(fd, off_t((first + result.total) * 2048)) != 0) result.error = -2;
    std::vector<uint8_t> buffer(256 * 2048);
    const uint32_t regions = result.info[2];
    uint32_t data_start = 0;
    for (uint32_t r = 0; r < regions; ++r) {
        // Each region takes three numbers from index 3 on; those of region 2 are at 9, 10 and 11.
        const uint32_t start = result.info[3 + 3 * r], count = result.info[4 + 3 * r], flags = result.info[5 + 3 * r];
        if (flags & kRegionFileData) {
            // This region is filled from the files themselves. Its start is kept because the file
            // positions count from it.
            data_start = start;
            continue;
        }
        for (uint32_t s = 0; s < count; s += 256) {
            // A region of 600 sectors goes out as 256, 256 and 88.
            const uint32_t n = std::min<uint32_t>(256, count - s);
            if (!sender.Check(udfGetSectors(block, r, s, n, buffer.data()), "udfGetSectors")) break;
            if (::pwrite(fd, buffer.data(), size_t(n) * 2048, off_t((first + start + s) * 2048)) < 0) result.error = -3;
        }
    }
    FilePosition position;
    for (int32_t code = udfGetFirstFilePosition(block, &position); code == 0;
         code = udfGetNextFilePosition(block, &position)) {
        auto* source = static_cast<VolumeSource*>(position.item);
        // With first 0, the data region at 300 and a position of 5, the file begins at sector 305,
        // byte 624640.
        const uint64_t at = (first + data_start + position.start) * 2048;
        result.positions[sender.relative[source]] = uint32_t(first + data_start + position.start);
        const int in = ::open(source->path.c_str(), O_RDONLY);
        // Only the data of the file: its holes stay holes in the image.
        off_t offset = ::lseek(in, 0, SEEK_DATA);
        // SEEK_DATA fails once no data follows, which ends the loop and also passes over an empty
        // file.
        while (offset >= 0) {
            const off_t hole = ::lseek(in, offset, SEEK_HOLE);
            while (offset < hole) {
                const ssize_t n = ::pread(in, buffer.data(), size_t(std::min<off_t>(hole - offset, off_t(buffer.size()))), offset);
                if (n <= 0) break;
                if (!AllZero(buffer.data(), size_t(n)) &&
                    ::pwrite(fd, buffer.data(), size_t(n), off_t(at) + offset) != n)
                    result.error = -3;
                offset += n;
            }
            offset = ::lseek(in, hole, SEEK_DATA);
        }
        ::close(in);
    }
    ::close(fd);
    // A library error replaces the negative code of a failed write, which comes without a call
    // name.
    if (sender.error != 0) {
        result.error = sender.error;
        result.failed_call = sender.failed;
    }
    udfDeInit(block);
    return result;
}

}  // namespace fw::test
