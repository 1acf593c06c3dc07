#pragma once

// System variables: the fixed table of "@" names through which programs read and set the state of
// the editor, the output format and the interpreter. Rows whose state lives in other parts of the
// titler get their routines from those parts (SetSysvarRoutines). Interpreter thread only.

#include <cstdint>
#include <string>

#include "titler/klang/kval.h"

namespace fw::titler {

struct EnumChoice;

// Row flags.
enum : std::uint8_t {
    kSysGetter = 0x01,
    kSysNoHolder = 0x04,
    kSysKept = 0x08,
    kSysNumber = 0x10,
    kSysMaker = 0x20,
    kSysArray = 0x40,
};

inline constexpr std::uint16_t kAllSubscripts = 0xFFFF;

struct SYSVAR;
using SysvarGetter = void (*)(KVAL* destination, SYSVAR* record);
using SysvarSetter = int (*)(KVAL* value, SYSVAR* record);
using SysvarMaker = void (*)(KVAL* destination, SYSVAR* record);

struct SYSVAR {
    const char* name;  // without the "@"
    const char* help;
    std::uint8_t type;   // low three bits: parameter type code
    std::uint8_t flags;
    void* storage;       // int32, double, text, KVAL or KOBJ* slot(s)
    SysvarGetter getter;
    SysvarSetter setter;
    SysvarMaker maker;
    std::uint32_t class_tag;
    const EnumChoice* choices;
    std::uint32_t category;
    std::uint16_t lowest;
    std::uint16_t highest;
    std::uint16_t current;
};

inline constexpr int kSysvarCount = 70;
// The table, kSysvarCount rows then a row without name.
SYSVAR* sysvar_table();
int sysvar_count();

// Routines of rows that other parts own, installed by name; a null routine keeps the old one.
void SetSysvarRoutines(const char* name, SysvarGetter getter, SysvarSetter setter, SysvarMaker maker = nullptr);

SYSVAR* sysvar_lookup(const char* text, int default_subscript);
std::uint32_t sysvar_ref(const SYSVAR* record);
SYSVAR* sysvar_of_ref(std::uint32_t reference);
void* sysvar_slot(SYSVAR* record);
int sysvar_index(const SYSVAR* record);
void k_get_sysvar(SYSVAR* record, KVAL* destination);
int k_set_sysvar(KVAL* value, SYSVAR* record);
int sysvar_choice_index(SYSVAR* record, KVAL* value);
// Formats the refusal reason of a setter and returns 0.
int k_soft_reason(const char* format, ...) __attribute__((format(printf, 1, 2)));
const std::string& k_soft_reason_text();
int set_sysvar_val(const char* name, int subscript, KOBJ* object);
int set_sysvar_val_wrap(const char* name, KOBJ* object);
void get_sysvar_val(const char* name, KVAL* destination);
const void* get_sysvar_data(const char* name);
void sysvar_release(SYSVAR* record);
void sysvar_release_all();
void sysvar_startup();
// Rows sorted by name (natural order), built at start-up.
const SYSVAR* const* sysvar_sorted();
SYSVAR* sysvar_of_object(const KOBJ* object);
class VAR;
VAR* var_of_object(const KOBJ* object);

// The interpreter's tolerance (@epsilon).
double k_epsilon();

}  // namespace fw::titler
