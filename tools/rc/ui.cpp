// Dialogs, menus and accelerator tables: the layouts of the interface and the keys that send
// commands.

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/resource_library_format.h"
#include "rc/compiler.h"

namespace fw::rc {
namespace {

// Numbers of the window layer, as the program reads them.
constexpr uint32_t kChild = 0x40000000, kVisible = 0x10000000, kTabStop = 0x00010000, kGroup = 0x00020000;
constexpr uint32_t kPopup = 0x80000000, kCaption = 0x00C00000, kSysMenu = 0x00080000, kModalFrame = 0x80;

// One control type: the word used in a source, the window class it maps to, and the style bits
// that ReadStyle starts from. kChild is not part of these bits, because CollectDialogs adds it to
// whichever type was chosen.
struct ControlKind {
    const char* type;
    const char* class_name;
    uint32_t style;
};

// The control types of a source, with the class and the style each one starts from.
constexpr ControlKind kControls[] = {
    {"button", "Button", kTabStop | 0x0},         {"default-button", "Button", kTabStop | 0x1},
    {"check", "Button", kTabStop | 0x3},          {"radio", "Button", 0x9},
    {"group", "Button", 0x7},                     {"owner-button", "Button", kTabStop | 0xB},
    {"label", "Static", 0x0},                     {"owner-static", "Static", 0xD},
    {"icon", "Static", 0x3},
    {"edit", "Edit", kTabStop | 0x80},            {"multiline-edit", "Edit", kTabStop | 0x4 | 0x40 | 0x1000},
    {"listbox", "ListBox", kTabStop | 0x1 | 0x00200000},
    {"combo", "ComboBox", kTabStop | 0x3 | 0x00200000},
    {"combo-edit", "ComboBox", kTabStop | 0x2 | 0x40 | 0x00200000},
    {"scrollbar", "ScrollBar", 0x0},              {"slider", "msctls_trackbar32", kTabStop},
    {"progress", "msctls_progress32", 0x0},       {"updown", "msctls_updown32", 0x2 | 0x4 | 0x20},
    {"hotkey", "msctls_hotkey32", kTabStop},      {"tabs", "SysTabControl32", kTabStop},
    {"tree", "SysTreeView32", kTabStop},          {"list", "SysListView32", kTabStop | 0x1},
};

// A style word and the bits it adds. Words are not tied to a control type, so one bit can have
// several names: "sort" and "right-text" both stand for 0x2, and which meaning applies depends on
// the window class.
struct StyleFlag {
    const char* name;
    uint32_t bits;
};

// "hidden" has no bits of its own; it is listed so that the lookup accepts it, and ReadStyle
// reports it separately. "no-tabstop" is missing here because it clears a bit, which an entry in
// this table cannot express.
constexpr StyleFlag kStyleFlags[] = {
    {"group", kGroup},          {"tabstop", kTabStop},      {"hidden", 0},            {"disabled", 0x08000000},
    {"border", 0x00800000},     {"vscroll", 0x00200000},    {"hscroll", 0x00100000},  {"clipchildren", 0x02000000},
    {"popup", kPopup},          {"child", kChild},          {"caption", kCaption},    {"sysmenu", kSysMenu},
    {"modalframe", kModalFrame}, {"center", 0x800},         {"control", 0x400},       {"notify", 0x100},
    {"center-text", 0x1},       {"right-text", 0x2},        {"sort", 0x2},            {"multiple", 0x8},
    {"extended", 0x800},        {"password", 0x20},         {"readonly", 0x800},      {"number", 0x2000},
    {"uppercase", 0x8},         {"wantreturn", 0x1000},     {"noprefix", 0x80},       {"ownerdraw", 0x10},
    {"vertical", 0x2},          {"noticks", 0x10},          {"report", 0x1},          {"singlesel", 0x4},
    {"pushlike", 0x1000},       {"center-image", 0x200},    {"sunken", 0x1000},       {"end-ellipsis", 0x4000},
    {"path-ellipsis", 0x8000},  {"buddy-int", 0x2},         {"autobuddy", 0x10},      {"wrap", 0x1},
    {"both-sides", 0x8},        {"nocolumnheader", 0x4000},
};

// The cast keeps the two's complement pattern, so -1 is written as 0xFFFFFFFF.
void PutI32(std::vector<uint8_t>& out, int32_t value) { PutU32(out, static_cast<uint32_t>(value)); }

// Writes the length in bytes, not characters, and then the bytes without a terminator. "OK"
// becomes the number 2 and two bytes; an empty text is just the number 0.
void PutText(std::vector<uint8_t>& out, const std::string& text) {
    PutU32(out, uint32_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Per library and area: id -> record.
struct Record {
    // The finished record, already in its output layout. FinishInterface passes it on unchanged.
    std::vector<uint8_t> bytes;
    // Name, file and line serve only the message that AddRecord gives when a number is taken
    // twice.
    std::string name;
    std::string file;
    int line = 0;
};
using Directory = std::map<uint32_t, Record>;
// The outer key is the library, the next one the section kind. The maps are ordered, so
// FinishInterface walks libraries, kinds and numbers in ascending order, whatever order the
// sources came in. The unnamed namespace keeps this table apart from the function of the same name
// in strings.cpp.
std::map<std::string, std::map<uint32_t, Directory>>& Pending() {
    static std::map<std::string, std::map<uint32_t, Directory>> pending;
    return pending;
}

// Named ids that several records share (control ids, commands): one name, one number.
struct SharedName {
    // The number the name was first given, followed by the place where that happened, for the
    // message about a conflict.
    uint32_t number;
    std::string file;
    int line;
};
// The outer key is the header, so a name may have one number in control_ids.h and another in
// command_ids.h. Libraries play no part: a name recorded while reading one library holds for the
// others as well.
std::map<std::string, std::map<std::string, SharedName>>& SharedNames() {
    static std::map<std::string, std::map<std::string, SharedName>> names;
    return names;
}

// Records a name that may be repeated, provided the number stays the same. If kApply is 5 in two
// dialogs, the second use changes nothing; if a third dialog says 6, the error names the place of
// the first. Two names for one number are not refused here.
void AddShared(Build& build, const std::string& header, const std::string& file, const YAML::Node& at,
               const std::string& name, uint32_t number) {
    CheckConstantName(file, at, name);
    auto& names = SharedNames()[header];
    const int line = at.Mark().line + 1;
    if (auto found = names.find(name); found != names.end()) {
        if (found->second.number != number) {
            throw SourceError(file, at, name + " is " + std::to_string(number) + " here but " +
                                            std::to_string(found->second.number) + " in " + found->second.file + ":" +
                                            std::to_string(found->second.line));
        }
        // Leaving before AddId keeps a repeated name from being handed to the header a second
        // time.
        return;
    }
    names[name] = SharedName{number, file, line};
    build.AddId(header, NamedId{name, number, file, line});
}

// Finds only names that AddShared has recorded so far, so the result depends on the order in which
// sources are read. An unknown name is not an error here; ReadCommand turns the empty result into
// one.
std::optional<uint32_t> SharedNumber(const std::string& header, const std::string& name) {
    auto& names = SharedNames()[header];
    auto found = names.find(name);
    if (found == names.end()) return std::nullopt;
    return found->second.number;
}

// Turns a misspelt key into an error at its own position instead of letting it be ignored. The
// callers check that the item is a map first, since the loop reads key and value pairs.
void CheckKeys(const std::string& file, const YAML::Node& item, const std::vector<std::string>& allowed, const std::string& what) {
    for (const auto& it : item) {
        const auto key = it.first.as<std::string>();
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
            throw SourceError(file, it.first, "unknown key '" + key + "' in " + what);
    }
}

// Files a finished record under the item's own number and announces its name for the header.
// Numbers have to be unique per library and kind, so a dialog 100 and a menu 100 can share a
// library. Unlike AddShared, it does not accept a repeated number even when the name is the same.
void AddRecord(Build& build, const std::string& file, const std::string& library, uint32_t kind, const YAML::Node& item,
               const std::string& header, std::vector<uint8_t> bytes) {
    const auto name = ReadText(file, item, "name");
    CheckConstantName(file, item, name);
    const auto number = ReadNumber(file, item, "number");
    auto& directory = Pending()[library][kind];
    build.LibraryNamed(library);
    const int line = item.Mark().line + 1;
    // This check must come before the assignment below, which would silently replace the earlier
    // record.
    if (auto found = directory.find(number); found != directory.end()) {
        throw SourceError(file, item, name + ": number " + std::to_string(number) + " is already " + found->second.name +
                                          " in " + found->second.file + ":" + std::to_string(found->second.line));
    }
    directory[number] = Record{std::move(bytes), name, file, line};
    build.AddId(header, NamedId{name, number, file, line});
}

// Reads a list of exactly the wanted length, such as 2 for a size or 4 for a rect. Values are
// limited to the signed 16-bit range although PutI32 later writes them as 32 bits.
std::vector<int32_t> ReadInts(const std::string& file, const YAML::Node& item, const char* key, std::size_t count) {
    const auto node = item[key];
    if (!node || !node.IsSequence() || node.size() != count)
        throw SourceError(file, item, std::string("'") + key + "' must be a list of " + std::to_string(count) + " numbers");
    std::vector<int32_t> out;
    for (const auto& v : node) {
        try {
            // Reading into a wide type first lets 40000 reach the range check and be reported as
            // out of range. Something that does not convert at all, such as a word or 3.5, ends in
            // the catch below.
            const long long n = v.as<long long>();
            if (n < -32768 || n > 32767) throw SourceError(file, v, std::string("'") + key + "' is out of range");
            out.push_back(static_cast<int32_t>(n));
        } catch (const YAML::Exception&) {
            throw SourceError(file, v, std::string("'") + key + "' holds something that is not a number");
        }
    }
    return out;
}

// Applies the style words in list order on top of base; without a list, base is returned as it is.
// For a "button", base is 0x00010000: "no-tabstop" takes it to 0 and a following "group" to
// 0x00020000. Order matters only for the tab stop, where the last word wins. Other bits of base
// can be added to but not removed.
uint32_t ReadStyle(const std::string& file, const YAML::Node& item, uint32_t base, bool* hidden = nullptr) {
    const auto node = item["style"];
    if (!node) return base;
    if (!node.IsSequence()) throw SourceError(file, item, "'style' is a list of style names");
    uint32_t style = base;
    for (const auto& flag : node) {
        const auto name = flag.as<std::string>();
        bool found = false;
        for (const auto& f : kStyleFlags) {
            if (name == f.name) {
                style |= f.bits;
                found = true;
            }
        }
        // The word adds no bits, so a caller learns of it only through the pointer. The call for
        // the dialog itself passes none.
        if (name == "hidden" && hidden) *hidden = true;
        if (name == "no-tabstop") {
            style &= ~kTabStop;
            found = true;
        }
        if (!found) throw SourceError(file, flag, "unknown style '" + name + "'");
    }
    return style;
}

// Returns -1 for a control without an id and otherwise a number from 0 to 65535. A name given
// along with the id is shared between dialogs, so two of them can use the same constant for the
// same number.
int32_t ReadControlId(Build& build, const std::string& file, const YAML::Node& item) {
    if (!item["id"]) return -1;
    const auto number = ReadNumber(file, item, "id");
    // The limit also keeps the cast below from producing a negative value that could be mistaken
    // for the -1 of a missing id.
    if (number > 0xFFFF) throw SourceError(file, item, "a control id is at most 65535");
    if (item["name"]) AddShared(build, "control_ids.h", file, item, ReadText(file, item, "name"), number);
    return static_cast<int32_t>(number);
}

// --- Menus and keys -----------------------------------------------------------------------

uint32_t ReadCommand(Build& build, const std::string& file, const YAML::Node& item) {
    // A command is either a number, which may introduce a name, or a name starting with 'k' that
    // was introduced earlier. After an entry with command 200 and name kOpen, a later entry with
    // command kOpen yields 200. The definition has to be read before the use; there is no second
    // pass.
    const auto node = item["command"];
    if (!node || !node.IsScalar()) throw SourceError(file, item, "missing 'command'");
    const auto text = node.Scalar();
    if (!text.empty() && text[0] == 'k') {
        // A command named elsewhere in the sources.
        if (auto number = SharedNumber("command_ids.h", text)) {
            // A name next to a named command would create an alias, which is refused.
            if (item["name"]) throw SourceError(file, item, "a named command cannot be named again");
            return *number;
        }
        throw SourceError(file, node, "the command " + text + " is not defined (give it a number where it is first used)");
    }
    const auto number = ReadNumber(file, item, "command");
    // Zero is kept out because PutMenuItems writes it in the command field of separators and
    // submenus.
    if (number == 0 || number > 0xFFFF) throw SourceError(file, node, "a command is a number from 1 to 65535");
    if (item["name"]) AddShared(build, "command_ids.h", file, item, ReadText(file, item, "name"), number);
    return number;
}

// Flags of a menu entry, written after its command. kPopupFlag marks an entry with a submenu and
// is unrelated to the window style kPopup.
constexpr uint32_t kGrayed = 0x1, kChecked = 0x8, kPopupFlag = 0x10, kSeparator = 0x800;

// Writes a count and then the entries, each as text, command, flags and a nested list of the same
// form. A menu holding "File" with a single entry "Open", command 200, becomes 1, "File", 0, 0x10,
// then 1, "Open", 200, 0, 0. The last zero is the empty nested list of "Open".
void PutMenuItems(Build& build, const std::string& file, const YAML::Node& items, std::vector<uint8_t>& out, int depth) {
    if (!items.IsSequence()) throw SourceError(file, items, "'items' is a list of menu entries");
    // The outermost list has depth 0, so eight further levels fit below it. The check also bounds
    // the recursion.
    if (depth > 8) throw SourceError(file, items, "menus nest at most 8 deep");
    // The count goes out before the entries, so the loop must write exactly one entry for each
    // element or throw. Skipping an element would shift the meaning of everything after it.
    PutU32(out, uint32_t(items.size()));
    for (const auto& item : items) {
        if (item.IsScalar() && item.Scalar() == "separator") {
            PutText(out, "");
            PutU32(out, 0);
            PutU32(out, kSeparator);
            // A separator keeps the shape of a normal entry, down to this count of zero nested
            // entries.
            PutU32(out, 0);
            continue;
        }
        if (!item.IsMap()) throw SourceError(file, item, "a menu entry is a map with text and command, or 'separator'");
        CheckKeys(file, item, {"text", "command", "name", "items", "grayed", "checked"}, "a menu entry");
        const auto text = ReadText(file, item, "text");
        uint32_t flags = 0;
        if (item["grayed"] && item["grayed"].as<bool>()) flags |= kGrayed;
        if (item["checked"] && item["checked"].as<bool>()) flags |= kChecked;
        PutText(out, text);
        if (item["items"]) {
            if (item["command"]) throw SourceError(file, item, "an entry with items opens a submenu and sends no command");
            PutU32(out, 0);
            PutU32(out, flags | kPopupFlag);
            // The nested call starts with its own count, which takes the place of the zero that an
            // ordinary entry ends with.
            PutMenuItems(build, file, item["items"], out, depth + 1);
        } else {
            PutU32(out, ReadCommand(build, file, item));
            PutU32(out, flags);
            PutU32(out, 0);
        }
    }
}

struct KeyName {
    const char* name;
    uint32_t key;
};

// Names are compared exactly, including case. "Escape" and "Esc" give the same code, so using both
// with the same modifiers in one table counts as a duplicate.
constexpr KeyName kKeys[] = {
    {"Backspace", 0x08}, {"Tab", 0x09},     {"Enter", 0x0D},    {"Escape", 0x1B},   {"Esc", 0x1B},
    {"Space", 0x20},     {"PageUp", 0x21},  {"PageDown", 0x22}, {"End", 0x23},      {"Home", 0x24},
    {"Left", 0x25},      {"Up", 0x26},      {"Right", 0x27},    {"Down", 0x28},     {"Insert", 0x2D},
    {"Delete", 0x2E},    {"Plus", 0xBB},    {"Minus", 0xBD},    {"Comma", 0xBC},    {"Period", 0xBE},
    {"NumPlus", 0x6B},   {"NumMinus", 0x6D}, {"Pause", 0x13},   {"Help", 0x2F},
};

// Flags of an accelerator key. ParseKey combines them by OR, so the order of the modifiers in the
// text makes no difference.
constexpr uint32_t kVirtKey = 0x01, kShift = 0x04, kControl = 0x08, kAlt = 0x10;

// "Ctrl+Shift+Z" -> flags and virtual key.
std::pair<uint32_t, uint32_t> ParseKey(const std::string& file, const YAML::Node& at, const std::string& text) {
    // This flag is set for every key, because the second value is a virtual key code and not a
    // character. "Ctrl+Shift+Z" ends as flags 0x0D and key 0x5A.
    uint32_t flags = kVirtKey;
    std::string rest = text;
    for (;;) {
        const auto plus = rest.find('+');
        // A plus sign at the very end is not treated as a separator, so the remainder never
        // becomes empty by splitting. "Ctrl+" stays whole and is reported as an unknown key.
        if (plus == std::string::npos || plus + 1 == rest.size()) break;
        const auto modifier = rest.substr(0, plus);
        if (modifier == "Ctrl") {
            flags |= kControl;
        } else if (modifier == "Shift") {
            flags |= kShift;
        } else if (modifier == "Alt") {
            flags |= kAlt;
        } else {
            throw SourceError(file, at, "unknown modifier '" + modifier + "' in key " + text);
        }
        rest = rest.substr(plus + 1);
    }
    // For capital letters and digits the virtual key code equals the ASCII code. Small letters
    // must not pass: 'z' is 0x7A, the code that F11 gets below.
    if (rest.size() == 1 && ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= '0' && rest[0] <= '9'))) {
        return {flags, uint32_t(rest[0])};
    }
    if (rest.size() >= 2 && rest[0] == 'F') {
        const int n = std::atoi(rest.c_str() + 1);
        // Converting the number back and comparing rejects what atoi lets through, such as "F05"
        // or "F5x". F5 gives 0x74 and F12 gives 0x7B.
        if (n >= 1 && n <= 12 && std::to_string(n) == rest.substr(1)) return {flags, 0x70 + uint32_t(n - 1)};
    }
    for (const auto& k : kKeys) {
        if (rest == k.name) return {flags, k.key};
    }
    throw SourceError(file, at, "unknown key '" + rest + "' in " + text);
}

}  // namespace

// Builds each dialog in a buffer of its own and files it once all its controls have been read. The
// order of the Put calls is the layout of the record: the dialog's own fields, the number of
// controls, then the controls one after another. Moving a call changes the format.
void CollectDialogs(Build& build, const std::string& file, const std::string& library, const YAML::Node& node) {
    if (!node.IsSequence()) throw SourceError(file, node, "'dialogs' must be a list of dialogs");
    for (const auto& dialog : node) {
        if (!dialog.IsMap()) throw SourceError(file, dialog, "a dialog is a map with name, number, size and controls");
        CheckKeys(file, dialog, {"name", "number", "caption", "size", "position", "style", "controls"}, "a dialog");
        std::vector<uint8_t> out;
        // A style list replaces the default style instead of adding to it. Without a list the
        // dialog gets 0x80C80080; with just "popup" and "caption" it gets 0x80C00000 and so no
        // system menu.
        const uint32_t style = ReadStyle(file, dialog, dialog["style"] ? 0 : (kPopup | kCaption | kSysMenu | kModalFrame));
        const auto size = ReadInts(file, dialog, "size", 2);
        const auto position = dialog["position"] ? ReadInts(file, dialog, "position", 2) : std::vector<int32_t>{0, 0};
        PutU32(out, style);
        PutU32(out, 0);
        PutI32(out, position[0]);
        PutI32(out, position[1]);
        PutI32(out, size[0]);
        PutI32(out, size[1]);
        PutText(out, dialog["caption"] ? ReadText(file, dialog, "caption") : std::string());
        const auto controls = dialog["controls"];
        if (controls && !controls.IsSequence()) throw SourceError(file, dialog, "'controls' is a list of controls");
        PutU32(out, controls ? uint32_t(controls.size()) : 0);
        // Control id to source line, started afresh for each dialog, since different dialogs may
        // reuse an id.
        std::map<int32_t, int> ids;
        // A missing list is replaced by an empty sequence, so the loop runs zero times and agrees
        // with the count of 0 written above.
        for (const auto& control : controls ? controls : YAML::Node(YAML::NodeType::Sequence)) {
            if (!control.IsMap()) throw SourceError(file, control, "a control is a map with type and rect");
            CheckKeys(file, control, {"type", "class", "text", "id", "name", "rect", "style"}, "a control");
            const auto type = ReadText(file, control, "type");
            const ControlKind* kind = nullptr;
            for (const auto& k : kControls) {
                if (type == k.type) kind = &k;
            }
            std::string class_name;
            uint32_t base = 0;
            // "custom" has no entry in kControls: the source names the window class itself, and
            // the style starts from nothing.
            if (type == "custom") {
                class_name = ReadText(file, control, "class");
            } else if (kind) {
                class_name = kind->class_name;
                base = kind->style;
            } else {
                throw SourceError(file, control, "unknown control type '" + type + "'");
            }
            bool hidden = false;
            const uint32_t control_style = ReadStyle(file, control, base, &hidden) | kChild | (hidden ? 0 : kVisible);
            const int32_t id = ReadControlId(build, file, control);
            // Controls without an id, and those with 65535, may occur any number of times in a
            // dialog; other ids must be unique.
            if (id != -1 && id != 0xFFFF) {
                // emplace leaves an existing entry alone, so on a clash the iterator still gives
                // the line of the first control.
                if (auto [it, fresh] = ids.emplace(id, control.Mark().line + 1); !fresh) {
                    throw SourceError(file, control, "control id " + std::to_string(id) + " is used twice in this dialog (line " +
                                                         std::to_string(it->second) + ")");
                }
            }
            const auto rect = ReadInts(file, control, "rect", 4);
            PutText(out, class_name);
            PutText(out, control["text"] ? ReadText(file, control, "text") : std::string());
            PutI32(out, id);
            PutU32(out, control_style);
            PutU32(out, 0);
            for (const int32_t v : rect) PutI32(out, v);
        }
        AddRecord(build, file, library, resfmt::kDialogs, dialog, "dialog_ids.h", std::move(out));
    }
}

// Encodes the entry tree first and then files it under the menu's number. Commands named inside
// the menu are recorded on the way, so sources read later can refer to them.
void CollectMenus(Build& build, const std::string& file, const std::string& library, const YAML::Node& node) {
    if (!node.IsSequence()) throw SourceError(file, node, "'menus' must be a list of menus");
    for (const auto& menu : node) {
        if (!menu.IsMap()) throw SourceError(file, menu, "a menu is a map with name, number and items");
        CheckKeys(file, menu, {"name", "number", "items"}, "a menu");
        if (!menu["items"]) throw SourceError(file, menu, "a menu needs 'items'");
        std::vector<uint8_t> out;
        PutMenuItems(build, file, menu["items"], out, 0);
        AddRecord(build, file, library, resfmt::kMenus, menu, "menu_ids.h", std::move(out));
    }
}

// Produces no record; its effect is to record command names for ReadCommand to find later. The
// library is ignored because those names are shared by all libraries. An entry with a name needs a
// number as its command, since ReadCommand refuses to rename a named one.
void CollectCommands(Build& build, const std::string& file, const std::string& /*library*/, const YAML::Node& node) {
    if (!node.IsSequence()) throw SourceError(file, node, "'commands' must be a list of named commands");
    for (const auto& command : node) {
        if (!command.IsMap()) throw SourceError(file, command, "a command is a map with name and command");
        CheckKeys(file, command, {"name", "command"}, "a command");
        ReadText(file, command, "name");
        ReadCommand(build, file, command);
    }
}

// Writes the number of keys and then flags, key code and command for each. A table with just
// Ctrl+S for command 201 becomes 1, 0x09, 0x53, 201.
void CollectAccelerators(Build& build, const std::string& file, const std::string& library, const YAML::Node& node) {
    if (!node.IsSequence()) throw SourceError(file, node, "'accelerators' must be a list of tables");
    for (const auto& table : node) {
        if (!table.IsMap()) throw SourceError(file, table, "a table is a map with name, number and keys");
        CheckKeys(file, table, {"name", "number", "keys"}, "an accelerator table");
        const auto keys = table["keys"];
        // A table with no keys is an error, whereas a menu with an empty 'items' list is accepted.
        if (!keys || !keys.IsSequence() || keys.size() == 0) throw SourceError(file, table, "a table needs a list of 'keys'");
        std::vector<uint8_t> out;
        PutU32(out, uint32_t(keys.size()));
        std::map<std::pair<uint32_t, uint32_t>, int> seen;
        for (const auto& key : keys) {
            if (!key.IsMap()) throw SourceError(file, key, "a key is a map with key and command");
            CheckKeys(file, key, {"key", "command", "name"}, "a key");
            const auto [flags, virtual_key] = ParseKey(file, key, ReadText(file, key, "key"));
            // The parsed pair is compared, not the text, so "Shift+Ctrl+S" clashes with
            // "Ctrl+Shift+S" while plain "Ctrl+S" does not. Several keys may send the same
            // command.
            if (auto [it, fresh] = seen.emplace(std::make_pair(flags, virtual_key), key.Mark().line + 1); !fresh) {
                throw SourceError(file, key, "the key " + ReadText(file, key, "key") + " is in this table twice (line " +
                                                 std::to_string(it->second) + ")");
            }
            PutU32(out, flags);
            PutU32(out, virtual_key);
            PutU32(out, ReadCommand(build, file, key));
        }
        AddRecord(build, file, library, resfmt::kAccelerators, table, "accelerator_ids.h", std::move(out));
    }
}

// Turns the gathered records into one section per library and kind. Each section is assigned as a
// whole, so records collected after this call would not be in it.
void FinishInterface(Build& build) {
    for (const auto& [library, kinds] : Pending()) {
        for (const auto& [kind, directory] : kinds) {
            build.LibraryNamed(library).sections[kind] =
                NumberedSection(directory, [](const Record& record) -> const auto& { return record.bytes; });
        }
    }
}

}  // namespace fw::rc
