/*
 * Searches option tables by name, by prefix or by value. Each walk looks at an entry before
 * testing its kChoiceLast flag, so the last entry takes part like the others and a table needs at
 * least one entry. The value -1 stands for "no value" in both directions.
 */
#include "titler/model/geometry/enum_lookup.h"

#include <cstring>

namespace fw::titler {

namespace {
// Recognised by its address. Its own kChoiceLast flag makes it a valid one-entry table.
constexpr EnumChoice kAmbiguous{"", -1, nullptr, kChoiceLast, 0};
}

const EnumChoice* AmbiguousEnum() { return &kAmbiguous; }

const EnumChoice* find_enum_by_prefix(const EnumChoice* table, const char* name) {
    if (!table || !name || !*name)
        return nullptr;
    const std::size_t length = std::strlen(name);
    const EnumChoice* found = nullptr;
    for (const EnumChoice* at = table;; ++at) {
        if (at->text) {
            // An exact name wins even after two prefix matches, which is why the walk goes on once
            // the result is ambiguous.
            if (std::strcmp(at->text, name) == 0)
                return at;
            // Among hsv, hsl, yuv and ntsc, "y" finds yuv while "hs" is ambiguous.
            if (std::strncmp(at->text, name, length) == 0)
                found = found ? &kAmbiguous : at;
        }
        if (at->flags & kChoiceLast)
            break;
    }
    return found;
}

const EnumChoice* find_enum_entry(const EnumChoice* table, std::int32_t value) {
    if (!table || value == -1)
        return nullptr;
    for (const EnumChoice* at = table;; ++at) {
        if (at->value == value)
            return at;
        if (at->flags & kChoiceLast)
            return nullptr;
    }
}

const char* enum_display(const EnumChoice* entry) {
    if (!entry)
        return "?";
    if (entry->help && *entry->help)
        return entry->help;
    return entry->text ? entry->text : "";
}

const char* enum_display_of_value(const EnumChoice* table, std::int32_t value) {
    const EnumChoice* entry = find_enum_entry(table, value);
    // An unknown value shows as empty text, not as the "?" of a null entry.
    return entry ? enum_display(entry) : "";
}

const EnumChoice* find_enum_by_name(const EnumChoice* table, const char* name) {
    if (!table || !name)
        return nullptr;
    for (const EnumChoice* at = table;; ++at) {
        if (at->text && std::strcmp(at->text, name) == 0)
            return at;
        if (at->flags & kChoiceLast)
            return nullptr;
    }
}

std::int32_t enum_value_of_name(const EnumChoice* table, const char* name) {
    const EnumChoice* entry = find_enum_by_name(table, name);
    return entry ? entry->value : -1;
}

int enum_count(const EnumChoice* table) {
    if (!table)
        return 0;
    // The loop stops on the last entry without counting it, hence the start at 1: four entries
    // give 1 + 3.
    int count = 1;
    for (const EnumChoice* at = table; !(at->flags & kChoiceLast); ++at)
        ++count;
    return count;
}

}  // namespace fw::titler
