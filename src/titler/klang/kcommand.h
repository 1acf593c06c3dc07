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
                                kParUnevaluated = 0x2000, kParMayBeUndefined = 0x20000000;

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

enum CommandListKind : std::uint8_t { kListGlobal = 1, kListProgram = 2, kListBuiltIn = 5 };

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
};

// Registry.
void RegisterCommandTable(const CommandRecord* table);  // rows up to the one without name
void k_register_builtins();
KCOMMAND* k_find_command(const char* name);
KCOMMAND* k_command_of_routine(const void* routine);
KNODE* command_list(int kind);
int k_command_count();
std::string k_command_display_name(KCOMMAND* command);

}  // namespace fw::titler
