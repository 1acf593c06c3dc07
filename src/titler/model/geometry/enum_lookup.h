#pragma once

// Lookups in the language's static option tables (the last entry carries kChoiceLast). A null
// table gives null, 0 or the empty result.

#include <cstdint>

#include "titler/klang/kenum.h"

namespace fw::titler {

// Answered by find_enum_by_prefix when the name starts two or more names.
const EnumChoice* AmbiguousEnum();

// Exact name; else the only name it starts; AmbiguousEnum() for two or more; null when empty.
const EnumChoice* find_enum_by_prefix(const EnumChoice* table, const char* name);
// The first entry with that value; null for -1.
const EnumChoice* find_enum_entry(const EnumChoice* table, std::int32_t value);
const char* enum_display_of_value(const EnumChoice* table, std::int32_t value);
// "?" for a null entry.
const char* enum_display(const EnumChoice* entry);
// Exact and case-sensitive.
const EnumChoice* find_enum_by_name(const EnumChoice* table, const char* name);
std::int32_t enum_value_of_name(const EnumChoice* table, const char* name);
int enum_count(const EnumChoice* table);

}  // namespace fw::titler
