// Reading the interface sections of a compiled resource library through the bounded reader.

#include "platform/ui/ui_resources.h"

#include <map>
#include <mutex>

#include "platform/object/byte_reader.h"
#include "platform/object/trace.h"
#include "platform/text/resource_library_format.h"

namespace fw {

namespace {

// Turns the dialog, menu and accelerator sections of a resource library into templates that are
// looked up by id. Directory checks a section's table of records and cuts it into spans, which
// ReadDialog, ReadMenuItems and the key loop then parse to their last byte. A failed check throws
// FormatError, and ReadUiResources answers it by refusing the whole library instead of keeping a
// part. ChainSource applies this to the program's resource chain, reading each library once and
// asking them in the chain's order.
constexpr std::uint32_t kMaxTextBytes = 64 * 1024;
constexpr int kMaxMenuDepth = 8;

std::string Text(ByteReader& in) {
    // A text is its length in bytes followed by the bytes, with no terminator. The length is
    // checked before anything is copied.
    const std::uint32_t length = in.U32();
    if (length > kMaxTextBytes) throw FormatError("a text is too long");
    const auto bytes = in.Bytes(length);
    return std::string(bytes.begin(), bytes.end());
}

// The records of a directory section by id.
std::map<std::uint32_t, std::span<const std::uint8_t>> Directory(std::span<const std::uint8_t> section) {
    ByteReader in(section);
    const std::uint32_t count = in.U32();
    // Dividing the bytes left, rather than multiplying the count, keeps a huge count from
    // overflowing; it also ensures that base below is not past the section's end.
    if (count > in.Remaining() / resfmt::kDirectoryEntrySize) throw FormatError("the directory is larger than its section");
    const std::size_t base = 4 + std::size_t{count} * resfmt::kDirectoryEntrySize;
    std::map<std::uint32_t, std::span<const std::uint8_t>> out;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t id = in.U32();
        const std::uint32_t offset = in.U32();
        const std::uint32_t size = in.U32();
        // Written as subtractions so that no sum can wrap. With 100 bytes after the directory,
        // offset 90 and size 20 are refused, since 20 is more than the 10 left.
        if (offset > section.size() - base || size > section.size() - base - offset) throw FormatError("a record lies outside its section");
        if (!out.emplace(id, section.subspan(base + offset, size)).second) throw FormatError("an id is in the directory twice");
    }
    return out;
}

DialogTemplate ReadDialog(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    DialogTemplate d;
    d.style = in.U32();
    d.ex_style = in.U32();
    d.x = in.I32();
    d.y = in.I32();
    d.cx = in.I32();
    d.cy = in.I32();
    d.caption = Text(in);
    const std::uint32_t count = in.U32();
    // Each control takes at least 36 bytes.
    if (count > in.Remaining() / 36) throw FormatError("more controls than the record holds");
    // The 36 bytes are two text lengths and seven 32-bit fields, with both texts empty.
    for (std::uint32_t i = 0; i < count; ++i) {
        DialogItemTemplate item;
        item.class_name = Text(in);
        item.text = Text(in);
        item.id = in.I32();
        item.style = in.U32();
        item.ex_style = in.U32();
        item.x = in.I32();
        item.y = in.I32();
        item.cx = in.I32();
        item.cy = in.I32();
        if (item.class_name.empty()) throw FormatError("a control has no class");
        d.items.push_back(std::move(item));
    }
    if (!in.AtEnd()) throw FormatError("a dialog record has bytes left over");
    return d;
}

std::vector<MenuTemplate::Item> ReadMenuItems(ByteReader& in, int depth) {
    // The outermost list has depth 0, so nine levels are accepted.
    if (depth > kMaxMenuDepth) throw FormatError("menus nest too deep");
    const std::uint32_t count = in.U32();
    // The least an entry takes: a text length, the id, the flags and the count of children, four
    // bytes each.
    if (count > in.Remaining() / 16) throw FormatError("more menu entries than the record holds");
    std::vector<MenuTemplate::Item> items;
    for (std::uint32_t i = 0; i < count; ++i) {
        MenuTemplate::Item item;
        item.text = Text(in);
        item.id = in.U32();
        item.flags = in.U32();
        const std::uint32_t children = in.U32();
        if (children) {
            // The count just read is also the first word of the nested list, so the reader steps
            // back for the recursive call to read it again.
            in.Seek(in.Position() - 4);
            item.items = ReadMenuItems(in, depth + 1);
        }
        items.push_back(std::move(item));
    }
    return items;
}

// Filled by ReadUiResources and then handed out as const. The pointers it returns lead into its
// maps and last as long as the source does.
class LibrarySource : public UiResourceSource {
public:
    const DialogTemplate* FindDialog(int id) const override {
        auto it = dialogs.find(id);
        return it == dialogs.end() ? nullptr : &it->second;
    }
    const MenuTemplate* FindMenu(int id) const override {
        auto it = menus.find(id);
        return it == menus.end() ? nullptr : &it->second;
    }
    const std::vector<AcceleratorEntry>* FindAccelerators(int id) const override {
        auto it = tables.find(id);
        return it == tables.end() ? nullptr : &it->second;
    }

    std::map<int, DialogTemplate> dialogs;
    std::map<int, MenuTemplate> menus;
    std::map<int, std::vector<AcceleratorEntry>> tables;
};

// The program's resource chain, read once for each library it holds.
class ChainSource : public UiResourceSource {
public:
    const DialogTemplate* FindDialog(int id) const override {
        // The first library in the chain that has the id wins. The result outlives this temporary
        // list because _read holds the source as well.
        for (const auto& source : Sources()) {
            if (const auto* found = source->FindDialog(id)) return found;
        }
        return nullptr;
    }
    const MenuTemplate* FindMenu(int id) const override {
        for (const auto& source : Sources()) {
            if (const auto* found = source->FindMenu(id)) return found;
        }
        return nullptr;
    }
    const std::vector<AcceleratorEntry>* FindAccelerators(int id) const override {
        for (const auto& source : Sources()) {
            if (const auto* found = source->FindAccelerators(id)) return found;
        }
        return nullptr;
    }

private:
    std::vector<std::shared_ptr<const UiResourceSource>> Sources() const {
        std::vector<std::shared_ptr<const UiResourceSource>> out;
        std::lock_guard guard(_lock);
        for (const auto& library : resources::Chain()) {
            // The key is an address. Holding the library in the entry keeps that address from
            // being reused by another library.
            auto& cached = _read[library.get()];
            if (!cached.first) {
                std::string error;
                // Set whether or not the reading succeeds, so a damaged library is traced once and
                // then passed over without being read again.
                cached.first = library;
                cached.second = ReadUiResources(*library, &error);
                if (!cached.second) fw::TracePrintf("Resources - %s: %s\n", library->Path().c_str(), error.c_str());
            }
            if (cached.second) out.push_back(cached.second);
        }
        return out;
    }

    mutable std::mutex _lock;
    // Keeps each library alive while its records are handed out.
    mutable std::map<const ResourceLibrary*, std::pair<std::shared_ptr<const ResourceLibrary>, std::shared_ptr<const UiResourceSource>>> _read;
};

}  // namespace

namespace ui {

void EnsureResourceChain() {
    static std::once_flag once;
    std::call_once(once, [] { AddUiResources(std::make_shared<ChainSource>()); });
}

}  // namespace ui

std::shared_ptr<const UiResourceSource> ReadUiResources(const ResourceLibrary& library, std::string* error) {
    auto source = std::make_shared<LibrarySource>();
    try {
        // A library without a section simply has none of those resources; one with no interface
        // sections gives an empty source, not null.
        if (auto section = library.Section(resfmt::kDialogs)) {
            for (const auto& [id, bytes] : Directory(*section)) source->dialogs[static_cast<int>(id)] = ReadDialog(bytes);
        }
        if (auto section = library.Section(resfmt::kMenus)) {
            for (const auto& [id, bytes] : Directory(*section)) {
                ByteReader in(bytes);
                MenuTemplate menu;
                menu.items = ReadMenuItems(in, 0);
                if (!in.AtEnd()) throw FormatError("a menu record has bytes left over");
                source->menus[static_cast<int>(id)] = std::move(menu);
            }
        }
        if (auto section = library.Section(resfmt::kAccelerators)) {
            for (const auto& [id, bytes] : Directory(*section)) {
                ByteReader in(bytes);
                const std::uint32_t count = in.U32();
                // A key is three 32-bit words, so 12 bytes.
                if (count > in.Remaining() / 12) throw FormatError("more keys than the record holds");
                std::vector<AcceleratorEntry> table;
                for (std::uint32_t i = 0; i < count; ++i) {
                    const std::uint32_t flags = in.U32(), key = in.U32(), command = in.U32();
                    // Checked before the narrowing casts, which would otherwise turn flags of
                    // 0x100 into 0.
                    if (flags > 0xFF || key > 0xFFFF || command > 0xFFFF) throw FormatError("a key is out of range");
                    table.push_back(AcceleratorEntry{static_cast<BYTE>(flags), static_cast<WORD>(key), static_cast<WORD>(command)});
                }
                if (!in.AtEnd()) throw FormatError("a key table has bytes left over");
                source->tables[static_cast<int>(id)] = std::move(table);
            }
        }
    } catch (const FormatError& failure) {
        if (error) *error = std::string("damaged interface resources: ") + failure.what();
        return nullptr;
    }
    return source;
}

}  // namespace fw
