#pragma once

// Names of the language ($variables, numbered arguments, program-level and automatic variables)
// and the variables that hold their values. Interpreter thread only.

#include <cstdint>
#include <string>

#include "titler/klang/knode.h"
#include "titler/klang/kval.h"

namespace fw::titler {

// Symbol kinds.
enum : std::uint8_t {
    kSymGlobal = 1,
    kSymLocal = 2,
    kSymAutomatic = 6,
    kSymProgram = 8,
};

class VAR : public KNODE {
    DECLARE_SERIAL(VAR)
    KOBJ_DECLARE_REGISTRATION
public:
    VAR();
    ~VAR() override;

    KVAL value;
    std::int32_t index = 0;  // an array element's subscript
    std::int32_t spare = 0;
};

class KSYM : public KNODE {
    DECLARE_SERIAL(KSYM)
    KOBJ_DECLARE_REGISTRATION
public:
    KSYM();
    ~KSYM() override;

    std::uint16_t local_slot = 0;
    std::uint8_t kind = 0;
    std::uint8_t spare = 0;
    std::string name;  // with the leading "$"
};

// The process-wide lists (sorted by name as signed 8-bit characters).
KNODE* global_symlist();
KNODE* automatic_symlist();
KNODE* head_symlist(int kind);
KSYM* symlist_lookup(const char* name, int kind);
KSYM* symlist_find(KNODE* list, const char* name);
int symlist_insert(KSYM* symbol, KNODE* list);
KSYM* k_make_symbol(const char* name, int kind);
// A KSYM, a KPARAM or none.
KNODE* k_find_symbol(const char* name);
KNODE* k_find_or_make_symbol(const char* name, int kind);
VAR* k_symbol_value(KSYM* symbol);
VAR* array_element(VAR* variable, VAR* start, std::int32_t index);
VAR* find_array_element(VAR* variable, VAR* start, std::int32_t index);
VAR* resolve_variable(KOBJ* object);
VAR* k_variable_of(const KVAL* value);
// Copies `value` into `variable` with the assignment rules (holder, serial of the symbol).
void k_assign_variable(VAR* variable, const KVAL* value);

}  // namespace fw::titler
