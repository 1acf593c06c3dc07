/*
 * Builds and searches the registry of commands. Built-in rows from the static tables are sorted
 * once into an index that is searched by halving, while other commands live in linked lists chosen
 * by kind and kept in the same name order. One comparison function serves sorting, insertion and
 * look-up, so a change to it affects them all together. The index must be built before built-in
 * names or handlers can be found, because that step also fills in each row's pointer to its
 * command node. Commands written in K carry their own record and program instead of a table row.
 */
#include "titler/klang/kcommand.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "titler/klang/action.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/frame.h"
#include "titler/klang/kerror.h"
#include "titler/klang/program.h"

namespace fw::titler {
namespace {

// Command names compare ignoring case, with runs of digits compared by value; of two equal
// numbers the one with fewer leading zeros sorts later.
int CompareCommandNames(const char* a, const char* b) {
    while (*a && *b) {
        const auto x = static_cast<unsigned char>(*a);
        const auto y = static_cast<unsigned char>(*b);
        if (std::isdigit(x) && std::isdigit(y)) {
            const char* a_start = a;
            const char* b_start = b;
            // Stops at the last digit, so "000" still leaves "0" to compare as a number.
            while (*a == '0' && std::isdigit(static_cast<unsigned char>(a[1])))
                ++a;
            while (*b == '0' && std::isdigit(static_cast<unsigned char>(b[1])))
                ++b;
            const char* a_end = a;
            const char* b_end = b;
            while (std::isdigit(static_cast<unsigned char>(*a_end)))
                ++a_end;
            while (std::isdigit(static_cast<unsigned char>(*b_end)))
                ++b_end;
            // With leading zeros gone, the longer run is the larger number: "x9" sorts before
            // "x10". No conversion to an integer takes place, so long runs cannot overflow.
            if (a_end - a != b_end - b)
                return a_end - a < b_end - b ? -1 : 1;
            if (const int order = std::strncmp(a, b, std::size_t(a_end - a)))
                return order < 0 ? -1 : 1;
            // One number written with more leading zeros sorts first, so that "x010" and "x10"
            // stay two names.
            if (a - a_start != b - b_start)
                return a - a_start > b - b_start ? -1 : 1;
            a = a_end;
            b = b_end;
            continue;
        }
        const int lx = std::tolower(x);
        const int ly = std::tolower(y);
        if (lx != ly)
            return lx < ly ? -1 : 1;
        ++a;
        ++b;
    }
    return *a ? 1 : *b ? -1 : 0;
}

// The extra reference keeps the head alive, as no other node owns it.
KNODE* MakeList() {
    auto* head = new KNODE;
    head->AddRef();
    return head;
}

struct BuiltinIndex {
    std::vector<CommandRecord*> records;  // sorted by name
    KNODE* commands = nullptr;            // the built-in KCOMMANDs in the same order
};
BuiltinIndex g_index;

KNODE* GlobalList() {
    static KNODE* list = MakeList();
    return list;
}
KNODE* LoadedList() {
    static KNODE* list = MakeList();
    return list;
}
KNODE* SpareList() {
    static KNODE* list = MakeList();
    return list;
}

std::string (*g_menu_text)(std::uint32_t) = nullptr;

// Gives null for a null frame, a frame without a command, and a built-in command, which has no
// owned part.
PGM* ProgramOfFrame(KFRAME* frame) {
    KCOMMAND* command = frame ? frame->command.get() : nullptr;
    return command && command->owned ? command->owned->program.get() : nullptr;
}

// The row with a null name ends the table. Where several rows share a routine, the first one wins.
KCOMMAND* FindInRowsOf(const CommandRecord* table, const void* routine) {
    for (const CommandRecord* row = table; row->name; ++row)
        if (row->routine == routine)
            return row->command;
    return nullptr;
}

int CompareCommands(KNODE* a, KNODE* b) {
    return CompareNaturalNoCase(static_cast<KCOMMAND*>(a)->Name(), static_cast<KCOMMAND*>(b)->Name());
}

}  // namespace

int CompareNaturalNoCase(const char* a, const char* b) {
    return CompareCommandNames(a, b);
}

KOBJ_IMPLEMENT_REGISTRATION(KCOMMAND, "kcmd")
IMPLEMENT_SERIAL(KCOMMAND, KNODE, 1)

KCOMMAND::KCOMMAND() : KNODE(&KCOMMAND::registration) {}

KCOMMAND::KCOMMAND(const CommandRecord* command_record, KOBJ* command_owner) : KCOMMAND() {
    record = command_record;
    owner = command_owner;
    RebuildParams();
}

// The record of a command written in K lies inside the owned part, so its name and help pointers
// end here as well.
KCOMMAND::~KCOMMAND() {
    delete owned;
}

KPARAM* KCOMMAND::Param(int index) const {
    return dynamic_cast<KPARAM*>(ChildAt(index));
}

// Old parameter nodes are detached first, so calling this again does not double them. The row
// flagged kParLast is attached before the loop ends, and a non-null table must contain such a row,
// as nothing else stops the walk.
void KCOMMAND::RebuildParams() {
    while (KNODE* child = FirstChild())
        child->Detach();
    if (!record || !record->params)
        return;
    int position = 0;
    for (const ParamRecord* param = record->params;; ++param) {
        Attach(new KPARAM(param, position++), kAttachLastChild);
        if (param->flags & kParLast)
            break;
    }
}

// Runs its work once: a non-null command list marks the index as built, and later calls return at
// once. The index is filled in only at the end, so look-ups made before then see an empty
// registry.
void BuildBuiltinIndex() {
    if (g_index.commands)
        return;
    std::vector<CommandRecord*> records;
    for (CommandRecord* table : command_tables())
        for (CommandRecord* row = table; row->name; ++row)
            records.push_back(row);
    std::sort(records.begin(), records.end(), [](const CommandRecord* a, const CommandRecord* b) {
        return CompareNaturalNoCase(a->name, b->name) < 0;
    });
    KNODE* commands = MakeList();
    for (CommandRecord* record : records) {
        record->list_kind = kListBuiltIn;
        auto* command = new KCOMMAND(record, nullptr);
        // Appending in sorted order gives the node list the same order as the records.
        commands->Attach(command, kAttachLastChild);
        record->command = command;
    }
    KOBJ::PurgeFloating();
    g_index.records = std::move(records);
    g_index.commands = commands;
}

// Halves the index to reach the neighbourhood of the name, then walks from there in the wanted
// direction. With beep, redo and undo all visible, "play" ends the search at beep; direction 1
// steps on to redo, and -1 returns beep.
KCOMMAND* FindBuiltinCommandNear(const char* name, int direction) {
    const auto& records = g_index.records;
    if (records.empty())
        return nullptr;
    const char* key = name ? name : "";
    auto usable = [&](std::size_t i) { return records[i]->routine != nullptr; };
    auto visible = [&](std::size_t i) { return usable(i) && !(records[i]->flags & 0x10); };
    std::ptrdiff_t position = std::ptrdiff_t(records.size()) - 1;
    // An empty name with -2 skips the search, leaving the position at the last record for the
    // backward walk.
    if (!(*key == 0 && direction == -2)) {
        std::size_t low = 0, high = records.size(), middle = 0;
        while (low < high) {
            middle = (low + high) / 2;
            const int order = CompareNaturalNoCase(key, records[middle]->name);
            if (order == 0 && direction >= -1 && direction <= 1) {
                if (usable(middle))
                    return records[middle]->command;
                // Equal names lie side by side, so both neighbours are tried for one with a
                // handler. If none has one, the nearest-command walk below takes over, or null is
                // returned for direction 0.
                for (std::size_t i = middle; i-- > 0 && CompareNaturalNoCase(key, records[i]->name) == 0;)
                    if (usable(i))
                        return records[i]->command;
                for (std::size_t i = middle + 1; i < records.size() && CompareNaturalNoCase(key, records[i]->name) == 0; ++i)
                    if (usable(i))
                        return records[i]->command;
                break;
            }
            if (order < 0)
                high = middle;
            else
                low = middle + 1;
        }
        // The last record probed can lie on either side of the place where the name belongs. The
        // walks below therefore compare names again instead of trusting the position.
        position = std::ptrdiff_t(middle);
    }
    if (direction == 0)
        return nullptr;
    if (direction < 0) {
        for (std::ptrdiff_t i = position; i >= 0; --i)
            if (visible(std::size_t(i)) && (!*key || CompareNaturalNoCase(records[std::size_t(i)]->name, key) < 0))
                return records[std::size_t(i)]->command;
        return nullptr;
    }
    for (std::size_t i = std::size_t(std::max<std::ptrdiff_t>(position, 0)); i < records.size(); ++i)
        if (visible(i) && CompareNaturalNoCase(records[i]->name, key) > 0)
            return records[i]->command;
    return nullptr;
}

int k_command_count() {
    return int(g_index.records.size());
}

// Unlike FindBuiltinCommandNear, this also returns commands that have no handler. An empty or null
// name finds nothing.
KCOMMAND* FindBuiltinCommand(const char* name) {
    if (!name || !*name)
        return nullptr;
    const auto& records = g_index.records;
    std::size_t low = 0, high = records.size();
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        const int order = CompareNaturalNoCase(name, records[middle]->name);
        if (order == 0)
            return records[middle]->command;
        if (order < 0)
            high = middle;
        else
            low = middle + 1;
    }
    return nullptr;
}

KCOMMAND* FindCommandByRoutine(const void* routine) {
    if (!routine)
        return nullptr;
    // Rows point to their commands only after BuildBuiltinIndex has run; before that a matching
    // row yields null and the search moves on.
    for (const CommandRecord* table : command_tables())
        if (KCOMMAND* command = FindInRowsOf(table, routine))
            return command;
    for (KNODE* child = GlobalList()->FirstChild(); child; child = child->Next()) {
        auto* command = dynamic_cast<KCOMMAND*>(child);
        if (command && command->record && command->record->routine == routine)
            return command;
    }
    return nullptr;
}

// The built-in kind has no list here and raises the error, so callers must handle it first, as
// FindCommandInList does. For kListProgram the result depends on the current frame and may be
// null.
KNODE* head_cmdlist(int kind) {
    switch (kind) {
        case kListGlobal:
            return GlobalList();
        case kListProgram: {
            PGM* program = ProgramOfFrame(k_current_frame());
            return program ? program->commands.get() : nullptr;
        }
        case kListLoaded:
            return LoadedList();
        case kListSpare:
            return SpareList();
        default:
            k_error("Bad call to head_cmdlist()!!");
    }
}

KCOMMAND* FindInCommandList(const char* name, KNODE* list) {
    if (!list || !name)
        return nullptr;
    for (KNODE* child = list->FirstChild(); child; child = child->Next()) {
        auto* command = dynamic_cast<KCOMMAND*>(child);
        if (!command)
            continue;
        const int order = CompareNaturalNoCase(name, command->Name());
        if (order == 0)
            return command;
        // The list is sorted, so once the name sorts before a node it cannot appear further on.
        if (order < 0)
            break;
    }
    return nullptr;
}

KCOMMAND* FindCommandInList(const char* name, int kind) {
    if (kind == kListBuiltIn)
        return FindBuiltinCommand(name);
    if (KCOMMAND* found = FindInCommandList(name, head_cmdlist(kind)))
        return found;
    if (kind != kListProgram)
        return nullptr;
    KFRAME* frame = k_current_frame();
    // Enclosing frames are searched from the innermost outwards, so a nearer program's command
    // hides one of the same name further out.
    for (KNODE* at = frame ? frame->Previous() : nullptr; at; at = at->Previous()) {
        PGM* program = ProgramOfFrame(dynamic_cast<KFRAME*>(at));
        if (KCOMMAND* found = FindInCommandList(name, program ? program->commands.get() : nullptr))
            return found;
    }
    return nullptr;
}

// Built-in commands come first, so a command written in K cannot replace one by taking its name.
// The spare list is not searched.
KCOMMAND* FindCommand(const char* name) {
    if (KCOMMAND* found = FindBuiltinCommand(name))
        return found;
    for (int kind : {int(kListProgram), int(kListGlobal), int(kListLoaded)})
        if (KCOMMAND* found = FindCommandInList(name, kind))
            return found;
    return nullptr;
}

// The list must exist, so kListProgram raises an error when no program is running. The kind is
// written into the record itself, which therefore has to be in writable storage even though it is
// reached through a const pointer.
void AddCommandToList(KCOMMAND* command, int kind) {
    KNODE* list = head_cmdlist(kind);
    if (!list)
        k_error("Bad call to head_cmdlist()!!");
    if (!KNODE::InsertSorted(list, command, CompareCommands))
        k_error("Adding duplicate command name!!");
    if (command->record)
        const_cast<CommandRecord*>(command->record)->list_kind = std::uint8_t(kind);
}

// The new command is in no list until AddCommandToList is called. Its name is stored in lower
// case.
KCOMMAND* NewKCommand(const char* name, const char* help) {
    auto* command = new KCOMMAND;
    command->owned = new KCOMMAND::Owned;
    command->owned->name = name ? name : "";
    for (char& c : command->owned->name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (help && *help)
        command->owned->help = help;
    CommandRecord& record = command->owned->record;
    // The record borrows the text of the owned strings, so the name must be final by now; changing
    // either string later could leave these pointers dangling.
    record.name = command->owned->name.c_str();
    record.help = command->owned->help.empty() ? nullptr : command->owned->help.c_str();
    record.flags = kTypeAny;
    record.scope = 2;
    record.command = command;
    command->owned->program = new PGM;
    command->record = &record;
    return command;
}

void SetMenuTextSource(std::string (*source)(std::uint32_t menu_id)) {
    g_menu_text = source;
}

// Only built-in commands are translated; another name comes back as given, and null becomes an
// empty text. A missing menu source or an empty menu text falls back to the name as spelled in the
// table.
std::string CommandDisplayName(const char* name) {
    KCOMMAND* command = FindBuiltinCommand(name);
    if (!command)
        return name ? name : "";
    if (command->record->menu_id && g_menu_text) {
        std::string text = g_menu_text(command->record->menu_id);
        if (!text.empty())
            return text;
    }
    return command->Name();
}

// Commands made by NewKCommand also carry scope 2, so they define symbols as if no command were
// running.
int DefineScope() {
    KFRAME* frame = k_current_frame();
    KCOMMAND* command = frame ? frame->command.get() : nullptr;
    return command && command->record ? command->record->scope : 2;
}

// Goes through the global list rather than the index, so these rows can be added after the index
// is built. A name already in that list raises the duplicate error and leaves the remaining rows
// unregistered.
void RegisterCommandTable(const CommandRecord* table) {
    for (const CommandRecord* row = table; row->name; ++row) {
        auto* record = const_cast<CommandRecord*>(row);
        auto* command = new KCOMMAND(record, nullptr);
        record->command = command;
        AddCommandToList(command, kListGlobal);
        KOBJ::PurgeFloating();
    }
}

}  // namespace fw::titler
