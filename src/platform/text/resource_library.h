#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

// One compiled resource library (the byte layout is in resource_library_format.h), read whole
// and checked when it is opened, so that lookups never meet a bad offset. Immutable, so one
// library may be shared by every thread.
class ResourceLibrary {
public:
    // The library in the file, or null with `error` (when given) saying why: missing, unreadable,
    // or not a well-formed library.
    static std::shared_ptr<const ResourceLibrary> Open(const std::string& path, std::string* error = nullptr);
    static std::shared_ptr<const ResourceLibrary> FromBytes(std::vector<uint8_t> bytes, std::string path,
                                                            std::string* error = nullptr);

    const std::string& Path() const { return _path; }

    // The bytes of the section of that kind (resfmt::Kind), or nothing.
    std::optional<std::span<const uint8_t>> Section(uint32_t kind) const;

    // The record `id` of a directory section (raw data, bitmaps, icons, cursors), or nothing.
    std::optional<std::span<const uint8_t>> FindRecord(uint32_t kind, uint32_t id) const;
    // The id that `name` stands for among the resources of that kind, or nothing.
    std::optional<uint32_t> FindName(uint32_t kind, std::string_view name) const;

    // The UTF-8 text of string `number`, or nothing when the library has none.
    std::optional<std::string_view> FindString(uint32_t number) const;
    size_t StringCount() const { return _strings.size(); }

private:
    struct SectionEntry {
        uint32_t kind, offset, size;
    };
    struct StringEntry {
        uint32_t number, offset, length;
    };
    ResourceLibrary() = default;
    bool Parse(std::string* error);
    bool ParseNames(std::string* error);

    std::string _path;
    std::vector<uint8_t> _bytes;
    std::vector<SectionEntry> _sections;
    std::vector<StringEntry> _strings;  // sorted by number; offsets into _bytes
    struct NameEntry {
        uint32_t kind;
        std::string name;  // lower case
        uint32_t id;
    };
    std::vector<NameEntry> _names;
};

// The program's resource chain: the libraries a resource is looked for in, first to last, and
// the partner (OEM) library that is asked first for a few texts. Process-wide; safe to read from
// any thread while the owner of the resource modules replaces it.
namespace resources {

// The name of the program's own language library, used when nothing was loaded yet.
inline constexpr const char* kLanguageLibrary = "FaceResUS";

void SetChain(std::vector<std::shared_ptr<const ResourceLibrary>> chain);
std::vector<std::shared_ptr<const ResourceLibrary>> Chain();
void SetPartnerLibrary(std::shared_ptr<const ResourceLibrary> library);
std::shared_ptr<const ResourceLibrary> PartnerLibrary();

// The first text with that number in the chain. When the chain is empty, the language library
// is first loaded from the resource folder.
std::optional<std::string> FindString(uint32_t number);

// A record found in the chain, with the library that holds its bytes.
struct FoundRecord {
    std::shared_ptr<const ResourceLibrary> library;
    std::span<const uint8_t> bytes;
};
// The first record of that kind and id in the chain; by name, the first library that knows the
// name and holds its record.
std::optional<FoundRecord> FindRecord(uint32_t kind, uint32_t id);
std::optional<FoundRecord> FindRecord(uint32_t kind, std::string_view name);

// The resource folder: "resources" beside the running program; in a build tree, where test
// programs lie beside bin/, the bin/resources folder.
std::string Folder();

// The path of a library of that name in the resource folder.
std::string LibraryPath(const std::string& name);

}  // namespace resources
}  // namespace fw
