/*
 * Reads a compiled resource file into memory, checks its tables, and answers lookups of sections,
 * records, names and strings out of that one byte buffer. Opening runs from the file to the buffer
 * to the parse, and a library is handed out only when the parse succeeds. The second half keeps
 * one process-wide chain of such libraries behind a reader-writer lock and searches it front to
 * back, so an earlier library overrides a later one. Spans and string views point into a library's
 * buffer and are valid only while that library lives.
 */
#include "platform/text/resource_library.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <shared_mutex>

#include "platform/text/resource_library_format.h"

namespace fw {
namespace {

// Assembles the number byte by byte, so neither host byte order nor alignment matters. It checks
// no bounds: the caller must have shown that four bytes exist at the position.
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// Changes ASCII letters only, independent of locale. Bytes of multi-byte UTF-8 characters pass
// through untouched, so the text stays valid and keeps its length.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return out;
}

// Returns false in every case, so a parse step can report and give up in one return statement.
bool Fail(std::string* error, const std::string& path, const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
}

}  // namespace

std::shared_ptr<const ResourceLibrary> ResourceLibrary::Open(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Fail(error, path, "cannot open the resource library");
        return nullptr;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        Fail(error, path, "cannot read the resource library");
        return nullptr;
    }
    return FromBytes(std::move(bytes), path, error);
}

std::shared_ptr<const ResourceLibrary> ResourceLibrary::FromBytes(std::vector<uint8_t> bytes, std::string path,
                                                                  std::string* error) {
    // The constructor is private, which rules out make_shared here. The object stays mutable until
    // the parse is over and is const to everyone afterwards.
    std::shared_ptr<ResourceLibrary> library(new ResourceLibrary);
    library->_bytes = std::move(bytes);
    // Must be set before parsing, because the parse's error messages begin with this path.
    library->_path = std::move(path);
    if (!library->Parse(error)) return nullptr;
    return library;
}

// Checks run from the outside in: header, section table, names, then strings. Each size is tested
// before the bytes it covers are read. Directory sections are not walked here; FindRecord checks
// those at lookup.
bool ResourceLibrary::Parse(std::string* error) {
    const auto size = _bytes.size();
    if (size < resfmt::kHeaderSize || !std::equal(std::begin(resfmt::kMagic), std::end(resfmt::kMagic), _bytes.begin()))
        return Fail(error, _path, "not a resource library");
    if (U32At(_bytes, 8) != resfmt::kVersion) return Fail(error, _path, "unknown resource library version");
    const uint64_t count = U32At(_bytes, 12);
    // Dividing the room left avoids multiplying an unchecked count. A 40-byte file has (40 - 16) /
    // 12 = 2 entries at most, so a count of 3 is refused.
    if (count > (size - resfmt::kHeaderSize) / resfmt::kSectionEntrySize)
        return Fail(error, _path, "section table runs past the end");
    for (uint64_t i = 0; i < count; ++i) {
        const size_t at = resfmt::kHeaderSize + size_t(i) * resfmt::kSectionEntrySize;
        const SectionEntry entry{U32At(_bytes, at), U32At(_bytes, at + 4), U32At(_bytes, at + 8)};
        // Widened to 64 bits because two 32-bit values can wrap: offset 0xFFFFFFFF with size 2
        // would otherwise sum to 1 and pass.
        if (uint64_t(entry.offset) + entry.size > size) return Fail(error, _path, "a section runs past the end");
        for (const auto& known : _sections) {
            if (known.kind == entry.kind) return Fail(error, _path, "two sections of one kind");
        }
        _sections.push_back(entry);
    }
    // Names come before strings because a library without a string section returns successfully
    // just below, and its names must be loaded by then.
    if (!ParseNames(error)) return false;
    const auto strings = Section(resfmt::kStrings);
    if (!strings) return true;
    // Turns the span back into a position in the whole buffer, since the stored string offsets
    // count from there.
    const size_t base = size_t(strings->data() - _bytes.data());
    const uint64_t section_size = strings->size();
    if (section_size < 4) return Fail(error, _path, "string section too short");
    const uint64_t string_count = U32At(_bytes, base);
    if (string_count > (section_size - 4) / resfmt::kStringEntrySize)
        return Fail(error, _path, "string table runs past its section");
    const uint64_t texts = 4 + string_count * resfmt::kStringEntrySize;
    _strings.reserve(size_t(string_count));
    for (uint64_t i = 0; i < string_count; ++i) {
        const size_t at = base + 4 + size_t(i) * resfmt::kStringEntrySize;
        StringEntry entry{U32At(_bytes, at), U32At(_bytes, at + 4), U32At(_bytes, at + 8)};
        if (texts + entry.offset + entry.length > section_size) return Fail(error, _path, "a string runs past its section");
        // Numbers must rise strictly, which also refuses duplicates. FindString's binary search
        // depends on this order.
        if (!_strings.empty() && _strings.back().number >= entry.number)
            return Fail(error, _path, "string numbers out of order");
        // Rebased from the text area to the whole buffer. With the section at 100 and two strings,
        // the texts start 4 + 2 x 12 = 28 bytes in, so offset 5 becomes 133.
        entry.offset = uint32_t(base + texts + entry.offset);
        _strings.push_back(entry);
    }
    return true;
}

// Entries vary in length, so they are walked one after another with a running position that never
// passes the section's end. A library without names is valid.
bool ResourceLibrary::ParseNames(std::string* error) {
    const auto names = Section(resfmt::kNames);
    if (!names) return true;
    const size_t base = size_t(names->data() - _bytes.data());
    const size_t end = base + names->size();
    if (names->size() < 4) return Fail(error, _path, "name section too short");
    const uint64_t count = U32At(_bytes, base);
    // Each entry takes at least 12 bytes.
    if (count > (names->size() - 4) / 12) return Fail(error, _path, "name table runs past its section");
    size_t at = base + 4;
    for (uint64_t i = 0; i < count; ++i) {
        if (end - at < 8) return Fail(error, _path, "a name runs past its section");
        const uint32_t kind = U32At(_bytes, at);
        const uint32_t length = U32At(_bytes, at + 4);
        at += 8;
        // The order of the tests matters: only once the length is known to fit can it be
        // subtracted without wrapping. The last test keeps four bytes for the id after the name.
        // Empty names are refused.
        if (length == 0 || length > end - at || end - at - length < 4) return Fail(error, _path, "a name runs past its section");
        std::string name = Lower(std::string_view(reinterpret_cast<const char*>(_bytes.data()) + at, length));
        at += length;
        _names.push_back({kind, std::move(name), U32At(_bytes, at)});
        at += 4;
    }
    return true;
}

// Scans the directory from the start without relying on its order; if an id is repeated, the first
// entry decides. A table or record that would run past the section yields nothing rather than an
// error.
std::optional<std::span<const uint8_t>> ResourceLibrary::FindRecord(uint32_t kind, uint32_t id) const {
    const auto section = Section(kind);
    if (!section || section->size() < 4) return std::nullopt;
    const uint8_t* base = section->data();
    auto le = [&](size_t at) {
        return uint32_t(base[at]) | uint32_t(base[at + 1]) << 8 | uint32_t(base[at + 2]) << 16 | uint32_t(base[at + 3]) << 24;
    };
    const uint64_t count = le(0);
    const uint64_t table_end = 4 + count * resfmt::kDirectoryEntrySize;
    if (table_end > section->size()) return std::nullopt;
    for (uint64_t i = 0; i < count; ++i) {
        const size_t entry = 4 + size_t(i) * resfmt::kDirectoryEntrySize;
        if (le(entry) != id) continue;
        const uint64_t offset = le(entry + 4), size = le(entry + 8);
        if (table_end + offset + size > section->size()) return std::nullopt;
        return section->subspan(size_t(table_end + offset), size_t(size));
    }
    return std::nullopt;
}

// Stored names are already in lower case, so only the wanted one is converted.
std::optional<uint32_t> ResourceLibrary::FindName(uint32_t kind, std::string_view name) const {
    const std::string wanted = Lower(name);
    for (const auto& entry : _names) {
        if (entry.kind == kind && entry.name == wanted) return entry.id;
    }
    return std::nullopt;
}

std::optional<std::span<const uint8_t>> ResourceLibrary::Section(uint32_t kind) const {
    for (const auto& entry : _sections) {
        if (entry.kind == kind) return std::span<const uint8_t>(_bytes.data() + entry.offset, entry.size);
    }
    return std::nullopt;
}

std::optional<std::string_view> ResourceLibrary::FindString(uint32_t number) const {
    const auto found = std::lower_bound(_strings.begin(), _strings.end(), number,
                                        [](const StringEntry& entry, uint32_t n) { return entry.number < n; });
    // The search gives the first number not below the wanted one, which may be a larger one, hence
    // the equality test.
    if (found == _strings.end() || found->number != number) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(_bytes.data()) + found->offset, found->length);
}

namespace resources {
namespace {

struct ChainState {
    std::shared_mutex lock;
    std::vector<std::shared_ptr<const ResourceLibrary>> chain;
    std::shared_ptr<const ResourceLibrary> partner;
    // Set at the first attempt to load the language library, successful or not, so a missing file
    // is not looked for again on each lookup.
    bool default_tried = false;
};

ChainState& State() {
    static ChainState state;
    return state;
}

}  // namespace

void SetChain(std::vector<std::shared_ptr<const ResourceLibrary>> chain) {
    auto& state = State();
    std::unique_lock guard(state.lock);
    state.chain = std::move(chain);
}

// Returns a copy, so callers search without holding the lock, and the libraries in it stay alive
// even if the chain is replaced meanwhile.
std::vector<std::shared_ptr<const ResourceLibrary>> Chain() {
    auto& state = State();
    std::shared_lock guard(state.lock);
    return state.chain;
}

void SetPartnerLibrary(std::shared_ptr<const ResourceLibrary> library) {
    auto& state = State();
    std::unique_lock guard(state.lock);
    state.partner = std::move(library);
}

std::shared_ptr<const ResourceLibrary> PartnerLibrary() {
    auto& state = State();
    std::shared_lock guard(state.lock);
    return state.partner;
}

std::optional<std::string> FindString(uint32_t number) {
    auto& state = State();
    {
        // Exclusive because this block may change the chain. It ends before the shared lock is
        // taken, since the mutex is not recursive.
        std::unique_lock guard(state.lock);
        if (state.chain.empty() && !state.default_tried) {
            state.default_tried = true;
            if (auto library = ResourceLibrary::Open(LibraryPath(kLanguageLibrary))) state.chain.push_back(library);
        }
    }
    std::shared_lock guard(state.lock);
    for (const auto& library : state.chain) {
        // Copied into an owned string, because the view could dangle once the lock is gone and the
        // chain is replaced.
        if (const auto text = library->FindString(number)) return std::string(*text);
    }
    return std::nullopt;
}

std::optional<FoundRecord> FindRecord(uint32_t kind, uint32_t id) {
    for (const auto& library : Chain()) {
        if (!library) continue;
        if (const auto bytes = library->FindRecord(kind, id)) return FoundRecord{library, *bytes};
    }
    return std::nullopt;
}

// An id is used only in the library that gave it for the name. A library that knows the name but
// lacks the record is passed over.
std::optional<FoundRecord> FindRecord(uint32_t kind, std::string_view name) {
    for (const auto& library : Chain()) {
        if (!library) continue;
        const auto id = library->FindName(kind, name);
        if (!id) continue;
        if (const auto bytes = library->FindRecord(kind, *id)) return FoundRecord{library, *bytes};
    }
    return std::nullopt;
}

std::string Folder() {
    std::error_code failed;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", failed);
    // Without the program's own path, a folder relative to the working directory is used.
    if (failed) return "resources";
    const auto beside = program.parent_path() / "resources";
    if (std::filesystem::is_directory(beside, failed)) return beside.string();
    // For a program at /b/tests/t without /b/tests/resources, this gives /b/bin/resources. If
    // neither folder exists, the first path is still returned.
    const auto build_tree = program.parent_path().parent_path() / "bin" / "resources";
    if (std::filesystem::is_directory(build_tree, failed)) return build_tree.string();
    return beside.string();
}

std::string LibraryPath(const std::string& name) {
    return (std::filesystem::path(Folder()) / (name + resfmt::kFileExtension)).string();
}

}  // namespace resources
}  // namespace fw
