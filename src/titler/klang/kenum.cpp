/*
 * Finds the table of named values that a choice parameter or variable accepts, and looks up its
 * entries by text or by number. A KENUM either holds its own entries or refers through `source` to
 * a parameter or @variable, and choices_of follows that reference at each call. It and
 * param_choices call each other, since a parameter's own list may in turn refer to another
 * parameter. The searches stop only at an entry flagged kChoiceLast, so a table must have at least
 * one entry and carry the flag on its last.
 */
#include "titler/klang/kenum.h"

#include <cstring>
#include <string>

#include "titler/klang/action.h"
#include "titler/klang/eval.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kerror.h"
#include "titler/klang/ksym.h"
#include "titler/klang/sysvar.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(KENUM, "enum")
IMPLEMENT_SERIAL(KENUM, KOBJ, 1)

KENUM::KENUM() : KOBJ(&KENUM::registration) {}

KENUM::KENUM(int entry_count, bool with_help) : KENUM() {
    help_given = with_help ? 1 : 0;
    if (entry_count <= 0)
        return;
    count = static_cast<std::uint16_t>(entry_count);
    // The entries start zeroed, without the end flag; whoever fills them must set kChoiceLast on
    // the last one before the list is searched.
    entries = new EnumChoice[count]();
    // One value per entry, or two with help: 5 entries with help take 10.
    texts = new KVAL[std::size_t(count) * (with_help ? 2 : 1)];
}

KENUM::~KENUM() {
    k_free_val(&source);
    delete[] entries;
    delete[] texts;
}

const EnumChoice* kind_name_choices() {
    // The numbers do not follow the order of the entries, so a kind has to be searched for by
    // value, not used as an index. The table is static and must not be freed.
    static constexpr EnumChoice kKinds[] = {
        {"INT", 1, nullptr, 0, 0},
        {"STRING", 3, nullptr, 0, 0},
        {"REAL", 2, nullptr, 0, 0},
        {"OBJECT", 4, nullptr, kChoiceLast, 0},
    };
    return kKinds;
}

const EnumChoice* param_choices(KPARAM* parameter) {
    if (!parameter || parameter->Type() != kTypeChoice)
        return nullptr;
    // The parameter's own list comes before its record. A record named "type" that has no table
    // gets the kind names, and otherwise the record's table is used, which may be null.
    if (parameter->owned && parameter->owned->choices)
        return choices_of(static_cast<KENUM*>(parameter->owned->choices.get()));
    if (parameter->record && parameter->record->name && std::strcmp(parameter->record->name, "type") == 0 &&
        !parameter->record->choices)
        return kind_name_choices();
    return parameter->record ? parameter->record->choices : nullptr;
}

const EnumChoice* choices_of(KENUM* list) {
    if (!list)
        return nullptr;
    switch (list->source.kind) {
    // An undefined source means that the list holds its own entries; an empty list gives null,
    // because a search needs at least one entry.
    case kUndefined:
        return list->count ? list->entries : nullptr;
    case kObject:
        // An object that is not a KPARAM becomes null here, which param_choices accepts.
        return param_choices(dynamic_cast<KPARAM*>(list->source.u.object));
    case kSysvarRef: {
        SYSVAR* record = sysvar_of_ref(list->source.u.sysvar);
        return record && (record->type & 7) == kTypeChoice ? record->choices : nullptr;
    }
    default:
        return nullptr;
    }
}

// Accepts "$variable", "@variable", "command/parameter", or a bare parameter name looked up in
// `command`. The first form returns the list the variable already holds, the others a new KENUM.
// The code after each k_param_error relies on that call not returning.
KENUM* choice_list_of(const char* text, KCOMMAND* command, const void* routine, int parameter) {
    if (text[0] == '$') {
        KNODE* symbol = k_find_symbol(text);
        if (!symbol)
            k_param_error(routine, parameter, "choice list not found");
        KVAL value;
        VAR* variable = resolve_variable(symbol);
        if (variable)
            k_copy_val(&variable->value, &value);
        // The kind is tested first because `u.object` means something only when the value holds an
        // object.
        auto* list = variable ? dynamic_cast<KENUM*>(value.kind == kObject ? value.u.object : nullptr) : nullptr;
        if (!list)
            k_param_error(routine, parameter, "not a choice list");
        return list;
    }
    if (text[0] == '@') {
        SYSVAR* record = sysvar_lookup(text, 0);
        if (!record)
            k_param_error(routine, parameter, "@variable not found");
        if ((record->type & 7) != kTypeChoice || !record->choices)
            k_param_error(routine, parameter, "@variable inappropriate");
        auto* list = new KENUM;
        // Stores a reference, not a copy of the table, so choices_of reads the variable's table at
        // the time of use.
        k_set_sysvar_ref(sysvar_ref(record), &list->source);
        return list;
    }
    const char* slash = std::strchr(text, '/');
    const char* param_name = text;
    if (slash) {
        // Only the part before the slash names the command, cut to 99 characters, and the command
        // found replaces the one passed in.
        std::string name(text, std::size_t(slash - text));
        if (name.size() > 99)
            name.resize(99);
        command = k_find_command(name.c_str());
        if (!command)
            k_param_error(routine, parameter, "choice command not found");
        param_name = slash + 1;
    }
    KPARAM* found = nullptr;
    // Without a command there is nothing to walk through, and the parameter is reported as not
    // found. Children that are not parameters are skipped.
    for (KNODE* child = command ? command->FirstChild() : nullptr; child; child = child->Next()) {
        auto* param = dynamic_cast<KPARAM*>(child);
        if (param && std::strcmp(param->Name(), param_name) == 0) {
            found = param;
            break;
        }
    }
    if (!found)
        k_param_error(routine, parameter, "choice param not found");
    auto* list = new KENUM;
    k_set_object(found, &list->source);
    return list;
}

// An exact match wins wherever it stands; otherwise a prefix must fit a single entry. With LEFT
// and LEFTMOST, "LEFT" finds the first, "LEFTM" the second, and "LE" returns null and sets
// `ambiguous`. Empty text can match only an entry whose text is empty.
const EnumChoice* choice_by_text(const EnumChoice* choices, const char* text, bool* ambiguous) {
    if (ambiguous)
        *ambiguous = false;
    if (!choices || !text)
        return nullptr;
    const std::size_t length = std::strlen(text);
    const EnumChoice* prefix = nullptr;
    int prefixes = 0;
    for (const EnumChoice* at = choices;; ++at) {
        if (at->text && std::strcmp(at->text, text) == 0)
            return at;
        if (at->text && length > 0 && std::strncmp(at->text, text, length) == 0) {
            prefix = at;
            ++prefixes;
        }
        // Tested after the comparison, so that the flagged entry is itself still considered.
        if (at->flags & kChoiceLast)
            break;
    }
    if (prefixes > 1) {
        if (ambiguous)
            *ambiguous = true;
        return nullptr;
    }
    return prefix;
}

const EnumChoice* choice_by_value(const EnumChoice* choices, std::int32_t value) {
    if (!choices)
        return nullptr;
    // If several entries share a value, the first one is returned.
    for (const EnumChoice* at = choices;; ++at) {
        if (at->value == value)
            return at;
        if (at->flags & kChoiceLast)
            return nullptr;
    }
}

const char* enum_name(const EnumChoice* choices, std::int32_t value) {
    const EnumChoice* found = choice_by_value(choices, value);
    return found ? found->text : nullptr;
}

}  // namespace fw::titler
