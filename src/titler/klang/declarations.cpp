/*
 * Carries out the global, local, scope and free statements on names taken from the command's list
 * argument. Names first copies the whole list into strings; the declaring statements then pass
 * them to Declare, which adds missing symbols or, with no names, changes the program's default
 * scope. free_statement handles its option switches first and then sorts each name by its first
 * character into system variable, variable or command.
 */
#include "titler/klang/declarations.h"

#include <cstring>
#include <string>
#include <vector>

#include "titler/klang/action.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/compiler.h"
#include "titler/klang/frame.h"
#include "titler/klang/kerror.h"
#include "titler/klang/ksym.h"
#include "titler/klang/lexer.h"
#include "titler/klang/program.h"
#include "titler/klang/sysvar.h"

namespace fw::titler {
namespace {

constexpr std::int32_t kKeepScope = -1;

std::vector<std::string> Names(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        // k_next_item moves a shared iteration on, so it is called exactly once per item. An item
        // without text becomes an empty name, which both users of this list refuse.
        const KVAL* item = k_next_item();
        const char* text = k_text(item);
        names.emplace_back(text ? text : "");
    }
    return names;
}

void Declare(int count, int kind) {
    const std::vector<std::string> names = Names(count);
    if (names.empty()) {
        // The statement without names sets the scope for the program as a whole. With kKeepScope,
        // or with no program being compiled, nothing changes.
        if (PGM* program = k_compiling_program(); program && kind != kKeepScope)
            program->default_scope = std::uint8_t(kind);
        return;
    }
    for (const std::string& name : names) {
        if (name.empty() || (name[0] != '$' && name[0] != '@'))
            k_error("Variable required");
        // System variables exist already.
        if (name[0] == '@')
            continue;
        // Anything but kSymGlobal declares a local, kKeepScope included: a scope statement with no
        // range but with names makes locals.
        const int list_kind = kind == kSymGlobal ? kSymGlobal : kSymLocal;
        PGM* program = k_compiling_program();
        KNODE* list = list_kind == kSymGlobal ? global_symlist() : program ? program->symbols.get() : nullptr;
        // A name already in the list is left alone, so declaring it twice keeps the existing
        // symbol. A local with no program being compiled has no list and is skipped.
        if (list && !symlist_find(list, name.c_str()))
            k_make_symbol(name.c_str(), list_kind);
    }
}

// Empties a list of commands or of symbols.
void EmptyList(KNODE* list) {
    if (!list)
        return;
    // The first child is fetched anew each time, because Detach takes the current one out of the
    // list.
    while (KNODE* child = list->FirstChild())
        child->Detach();
}

void FreeCommandsNamed(const std::string& name) {
    // Each list is searched until the name is gone, so duplicates go too, and a name found nowhere
    // is no error.
    for (int kind : {int(kListGlobal), int(kListLoaded), int(kListSpare)})
        while (KCOMMAND* command = FindInCommandList(name.c_str(), head_cmdlist(kind)))
            command->Detach();
}

void FreeVariablesNamed(const std::string& name) {
    // Only these two shared lists are searched; symbols in a program's own list stay.
    for (KNODE* list : {global_symlist(), automatic_symlist()})
        while (KSYM* symbol = symlist_find(list, name.c_str()))
            symbol->Detach();
}

void ResetStoredParams(KNODE* list) {
    for (KNODE* child = list ? list->FirstChild() : nullptr; child; child = child->Next())
        if (auto* command = dynamic_cast<KCOMMAND*>(child))
            for (int p = 0; p < command->ChildCount(); ++p)
                if (KPARAM* param = command->Param(p))
                    k_free_val(&param->stored);
}

}  // namespace

namespace kdeclare {

void global_statement(KListCount variables) {
    Declare(variables.count, kSymGlobal);
}
void local_statement(KListCount variables) {
    Declare(variables.count, kSymLocal);
}
void scope_statement(std::int32_t range, KListCount variables) {
    Declare(variables.count, range == kNoInt ? kKeepScope : range);
}

void free_statement(KListCount list, std::int32_t commands, std::int32_t variables, std::int32_t sysvars,
                    std::int32_t params, std::int32_t all) {
    // The names are copied before anything is released, so emptying the lists below cannot affect
    // them.
    const std::vector<std::string> names = Names(list.count);
    if (commands || all)
        EmptyList(head_cmdlist(kListGlobal));
    if (variables || all)
        EmptyList(global_symlist());
    if (params || all) {
        for (int kind : {int(kListBuiltIn), int(kListGlobal), int(kListLoaded)}) {
            if (kind == kListBuiltIn) {
                // Built-in commands are reached through their table rows, each table ending at a
                // row with no name. A row with no command yet is passed over.
                for (const CommandRecord* table : command_tables())
                    for (const CommandRecord* row = table; row->name; ++row)
                        for (int p = 0; row->command && p < row->command->ChildCount(); ++p)
                            k_free_val(&row->command->Param(p)->stored);
                continue;
            }
            ResetStoredParams(head_cmdlist(kind));
        }
        // The spare commands are dropped outright, while those in the other lists stay and lose
        // only their stored parameter values.
        EmptyList(head_cmdlist(kListSpare));
    }
    if (sysvars || all)
        sysvar_release_all();
    for (const std::string& name : names) {
        if (name.empty()) {
            k_error("Command or variable required");
        } else if (name[0] == '@') {
            SYSVAR* record = sysvar_lookup(name.c_str(), 0);
            if (!record)
                k_error("Undefined system variable %s", name.c_str() + 1);
            // For an array the current subscript is set to all of them before the release, so the
            // statement does not act on whichever element was selected last.
            if (record->flags & kSysArray)
                record->current = kAllSubscripts;
            sysvar_release(record);
        } else if (name[0] == '$') {
            FreeVariablesNamed(name);
        } else if (k_is_name_start(static_cast<unsigned char>(name[0]))) {
            // Built-in commands are refused by name here, since FreeCommandsNamed does not search
            // their list and would pass over them in silence.
            if (FindBuiltinCommand(name.c_str()))
                k_error("'%s' is a built-in command and cannot be freed", name.c_str());
            FreeCommandsNamed(name);
        } else {
            k_error("Command or variable required");
        }
    }
}

}  // namespace kdeclare

void InstallDeclarationHandlers() {
    InstallHandler<&kdeclare::global_statement>("global");
    InstallHandler<&kdeclare::local_statement>("local");
    InstallHandler<&kdeclare::scope_statement>("scope");
    InstallHandler<&kdeclare::free_statement>("free");
}

}  // namespace fw::titler
