#pragma once

// Compiled steps (ACTION) and command parameters (KPARAM). The actions of one program are
// siblings in execution order; a command's parameters are the children of its KCOMMAND.

#include <cstdint>
#include <string>

#include "titler/klang/kcommand.h"
#include "titler/klang/knode.h"
#include "titler/klang/kval.h"

namespace fw::titler {

enum ActionKind : std::uint8_t {
    kActNop = 0, kActCommand = 1, kActKfunc = 2, kActKfile = 3, kActExpression = 4,
    kActBranch = 5, kActKeylist = 6, kActPadlist = 7, kActMember = 8, kActReturn = 9,
};
enum : std::uint8_t { kActKindMask = 0x0F, kActFillStored = 0x20, kActAnnounce = 0x80 };

class ACTION : public KNODE {
    DECLARE_SERIAL(ACTION)
    KOBJ_DECLARE_REGISTRATION
public:
    ACTION();
    ACTION(int kind, int slots);
    ~ACTION() override;

    int Kind() const { return kind & kActKindMask; }
    KCOMMAND* Command() const { return command.get(); }
    void SetSlotCount(int n);

    std::uint8_t kind = kActNop;
    std::uint8_t value_kind = 0;
    KPTR<KCOMMAND> command;
    std::uint32_t class_tag = 0;
    std::int32_t position = 0;
    std::int32_t slot_count = 0;
    KVAL* slots = nullptr;
};

// The kind names the language prints: "NOP", "COMMAND", "KFUNC", "KFILE", "EXPRESSION", ...
const char* action_kind_name(int kind);

class KPARAM : public KNODE {
    DECLARE_SERIAL(KPARAM)
    KOBJ_DECLARE_REGISTRATION
public:
    KPARAM();
    KPARAM(const ParamRecord* record, int position);
    ~KPARAM() override;

    int Type() const { return record ? int(record->flags & kTypeMask) : int(kTypeInvalid); }
    const char* Name() const { return record && record->name ? record->name : ""; }
    KCOMMAND* Command() const;

    KVAL stored;  // remembered or default value; param_index holds the parameter index
    KVAL spare;
    const ParamRecord* record = nullptr;
    std::uint8_t position = 0;
    // For parameters of commands written in K.
    struct Owned {
        ParamRecord record{};
        std::string name;
        std::string second_name;
        KPTR<KOBJ> choices;  // a KENUM
    };
    Owned* owned = nullptr;
};

// The value kind of a parameter type code (7: "Invalid parameter type!!").
int k_kind_of_type(std::uint32_t type);
// The first, unbound form of a command call: the statement's tokens from `first` (the command
// name) to the end of line, cut into keyword, option, plain and expression arguments. `command`
// is the command when it is known, else none.
ACTION* kfile_action(KVAL* first, KCOMMAND* command);
// Binds a KFILE action in place to `command`'s parameters; returns it. Unsupplied parameters get
// no slot: they are defaulted when the call runs.
ACTION* k_bind_action(KCOMMAND* command, ACTION* action);
void k_bind_value(KVAL* argument, KVAL* out, KPARAM* parameter);
// The value an unsupplied parameter takes: constant, default routine or stored value, marked
// as defaulted; undefined when the parameter has none.
void k_default_argument(KPARAM* parameter, KVAL* out);
// A given argument resolved (variables, nested actions) and converted to its parameter's kind.
void k_convert_argument(KPARAM* parameter, KVAL* value);
// The factor of title coordinates that unit-scaled defaults are multiplied by; the model installs
// it. Without one, and while the coordinates are in their base units, it is 1.
void SetUnitScaleSource(double (*source)());
// The K text of one argument. Options: 1 keyword form name=value; 2 an object's text without
// parentheses; 4 the parameter's second name.
std::string ArgumentText(KPARAM* parameter, const KVAL* value, int options);
// The name of the parameter's choice with that value, or "?".
std::string EnumArgumentText(KPARAM* parameter, std::int32_t value);
// A text argument as it must be written to read back the same.
std::string QuotedArgument(KPARAM* parameter, const std::string& text);
// Options of CommandStatementText: blanks as break points (code 4); parameters' second names.
inline constexpr std::uint32_t kBreakableBlanks = 0x20000, kSecondNames = 0x8000;
// One line of statement text for a bound call: the name, then the arguments that differ from
// their defaults (keyword form after one left out). 0 when the command has no name.
int CommandStatementText(std::uint32_t options, ACTION* action, std::string& text);

// Sets the announce bit on actions that need the editor's attention before they run.
void k_mark_interactive(ACTION* action);

// Parameter lookup. By prefix, several matches give kAmbiguousParam.
KPARAM* k_param_by_index(KCOMMAND* command, int index);
KPARAM* k_param_by_name(KCOMMAND* command, const char* name);
KPARAM* k_param_by_prefix(KCOMMAND* command, const char* name);
KPARAM* k_list_param(KCOMMAND* command);
extern KPARAM* const kAmbiguousParam;

// Builds the action of a call of `command` with bound arguments, without performing it.
ACTION* command_action(KCOMMAND* command, KVAL* arguments, int count);

}  // namespace fw::titler
