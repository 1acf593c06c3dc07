#pragma once

// Commands: the static records of built-in commands and their parameters, the KCOMMAND nodes the
// registry keeps in name-sorted lists, and lookup by name or by handler.

#include <cstdint>
#include <string>

#include "titler/klang/kenum.h"
#include "titler/klang/knode.h"
#include "titler/klang/kval.h"

namespace fw::titler {

class KPARAM;
class PGM;

// Command flags.
inline constexpr std::uint32_t kCmdUndoable = 0x20, kCmdUndo = 0x80, kCmdStatement = 0x100, kCmdFunction = 0x200,
                                kCmdNoResult = 0x400, kCmdKeywordPassThrough = 0x1000;

// Parameter flags.
inline constexpr std::uint32_t kParUnitScaled = 0x20, kParAlwaysWritten = 0x40, kParLast = 0x100, kParList = 0x200,
                                kParSwitch = 0x400, kParConstantDefault = 0x800, kParNamedDefault = 0x1000,
                                kParUnevaluated = 0x2000, kParFileName = 0x80000, kParMayBeUndefined = 0x20000000;

// The command's argument-unpacking routine: one slot per parameter in table order (a list
// parameter takes `list_count` slots); the result goes to slot 0.
using UnpackRoutine = void (*)(KVAL* arguments, int list_count);
using CheckRoutine = int (*)(KVAL* value);
using DefaultRoutine = void (*)(KVAL* destination);

struct ParamRecord {
    const char* name;
    const char* help;
    std::uint32_t flags;
    CheckRoutine check;
    const EnumChoice* choices;
    DefaultRoutine default_routine;
    // The default: an integer, or a text for string, name and named defaults.
    std::int32_t default_int;
    const char* default_text;
    std::uint32_t class_tag;
    const char* second_name;
    std::uint32_t reserved;
};

class KCOMMAND;

struct CommandRecord {
    const char* name;
    const char* help;
    UnpackRoutine unpack;
    const void* routine;  // the handler's identity
    const ParamRecord* params;
    std::uint32_t flags;
    std::uint32_t menu_id;
    std::uint32_t category;
    std::uint8_t list_kind;
    std::uint8_t scope;
    KCOMMAND* command;
};

enum CommandListKind : std::uint8_t { kListGlobal = 1, kListProgram = 2, kListLoaded = 4, kListBuiltIn = 5, kListSpare = 7 };

class KCOMMAND : public KNODE {
    DECLARE_SERIAL(KCOMMAND)
    KOBJ_DECLARE_REGISTRATION
public:
    KCOMMAND();
    KCOMMAND(const CommandRecord* record, KOBJ* owner);
    ~KCOMMAND() override;

    const CommandRecord* record = nullptr;
    // Only for commands written in K.
    struct Owned {
        CommandRecord record{};
        KPTR<PGM> program;
        std::string name;
        std::string help;
    };
    Owned* owned = nullptr;
    KPTR<KOBJ> owner;

    const char* Name() const { return record ? record->name : ""; }
    KPARAM* Param(int index) const;
    // Makes the KPARAM children again from the record's parameter table.
    void RebuildParams();
};

// Registry. Names compare ignoring case, runs of digits by value.
int CompareNaturalNoCase(const char* a, const char* b);
// Installs the language's own handlers and indexes the ten tables; once, before any K text runs.
void k_register_builtins();
void BuildBuiltinIndex();
KCOMMAND* FindBuiltinCommand(const char* name);
// The name look-up with a direction: 0 the exact command (one with a handler), -1 and 1 that or
// else the nearest visible command before or after the name, -2 with an empty name the last
// visible command. Commands flagged 0x10 are found only by their exact name.
KCOMMAND* FindBuiltinCommandNear(const char* name, int direction);
// The command whose handler is `routine`: the ten tables in order, then the global list.
KCOMMAND* FindCommandByRoutine(const void* routine);
KCOMMAND* FindInCommandList(const char* name, KNODE* list);
// Kind 5 is the built-in index; kind 2 also searches the programs of the enclosing frames.
KCOMMAND* FindCommandInList(const char* name, int kind);
// Built-in, then the running programs', the global and the file-loaded commands.
KCOMMAND* FindCommand(const char* name);
// The head of a command list: kinds 1, 2 (none when no program runs), 4 and 7.
KNODE* head_cmdlist(int kind);
void AddCommandToList(KCOMMAND* command, int kind);
// A command written in K: an owned record (result any, scope local) with a new empty program.
KCOMMAND* NewKCommand(const char* name, const char* help);
int k_command_count();
// The undo-step name of a built-in command: its menu command's text, else its name.
std::string CommandDisplayName(const char* name);
void SetMenuTextSource(std::string (*source)(std::uint32_t menu_id));
// The scope of symbols defined now: the running command's, 2 when none runs.
int DefineScope();
// Rows of commands outside the ten tables (tests, extensions) go to the global list.
void RegisterCommandTable(const CommandRecord* table);

inline KCOMMAND* k_find_command(const char* name) { return FindCommand(name); }
inline KCOMMAND* k_command_of_routine(const void* routine) { return FindCommandByRoutine(routine); }

}  // namespace fw::titler
