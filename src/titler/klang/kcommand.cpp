#include "titler/klang/kcommand.h"

#include <cctype>
#include <cstring>
#include <string>

#include "titler/klang/action.h"
#include "titler/klang/kerror.h"
#include "titler/klang/program.h"

namespace fw::titler {
namespace {

// Command names compare ignoring case, with runs of digits compared by value.
int CompareCommandNames(const char* a, const char* b) {
    while (*a && *b) {
        const auto x = static_cast<unsigned char>(*a);
        const auto y = static_cast<unsigned char>(*b);
        if (std::isdigit(x) && std::isdigit(y)) {
            const char* a_end = a;
            const char* b_end = b;
            while (*a == '0' && std::isdigit(static_cast<unsigned char>(a[1])))
                ++a;
            while (*b == '0' && std::isdigit(static_cast<unsigned char>(b[1])))
                ++b;
            a_end = a;
            b_end = b;
            while (std::isdigit(static_cast<unsigned char>(*a_end)))
                ++a_end;
            while (std::isdigit(static_cast<unsigned char>(*b_end)))
                ++b_end;
            if (a_end - a != b_end - b)
                return a_end - a < b_end - b ? -1 : 1;
            if (const int order = std::strncmp(a, b, std::size_t(a_end - a)))
                return order < 0 ? -1 : 1;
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

KNODE* MakeList() {
    auto* head = new KNODE;
    head->AddRef();
    return head;
}

int g_builtin_count = 0;

}  // namespace

KOBJ_IMPLEMENT_REGISTRATION(KCOMMAND, "kcmd")
IMPLEMENT_SERIAL(KCOMMAND, KNODE, 1)

KCOMMAND::KCOMMAND() : KNODE(&KCOMMAND::registration) {}

KCOMMAND::KCOMMAND(const CommandRecord* command_record, KOBJ* command_owner) : KCOMMAND() {
    record = command_record;
    owner = command_owner;
    if (!record || !record->params)
        return;
    int position = 0;
    for (const ParamRecord* param = record->params;; ++param) {
        Attach(new KPARAM(param, position++), kAttachLastChild);
        if (param->flags & kParLast)
            break;
    }
}

KCOMMAND::~KCOMMAND() { delete owned; }

KPARAM* KCOMMAND::Param(int index) const { return dynamic_cast<KPARAM*>(ChildAt(index)); }

KNODE* command_list(int kind) {
    static KNODE* builtin = MakeList();
    static KNODE* global = MakeList();
    return kind == kListBuiltIn ? builtin : global;
}

void RegisterCommandTable(const CommandRecord* table) {
    for (const CommandRecord* row = table; row->name; ++row) {
        auto* record = const_cast<CommandRecord*>(row);
        record->list_kind = kListBuiltIn;
        auto* command = new KCOMMAND(record, nullptr);
        record->command = command;
        const int inserted = KNODE::InsertSorted(command_list(kListBuiltIn), command, [](KNODE* node, KNODE* child) {
            return CompareCommandNames(static_cast<KCOMMAND*>(node)->Name(), static_cast<KCOMMAND*>(child)->Name());
        });
        if (!inserted) {
            record->command = nullptr;
            KOBJ::PurgeFloating();
            k_fatal("Duplicate command '%s'", row->name);
        }
        ++g_builtin_count;
    }
}

int k_command_count() { return g_builtin_count; }

KCOMMAND* k_find_command(const char* name) {
    for (int kind : {int(kListGlobal), int(kListBuiltIn)}) {
        for (KNODE* child = command_list(kind)->FirstChild(); child; child = child->Next()) {
            auto* command = static_cast<KCOMMAND*>(child);
            const int order = CompareCommandNames(name, command->Name());
            if (order == 0)
                return command;
            if (order < 0)
                break;
        }
    }
    return nullptr;
}

KCOMMAND* k_command_of_routine(const void* routine) {
    if (!routine)
        return nullptr;
    for (KNODE* child = command_list(kListBuiltIn)->FirstChild(); child; child = child->Next()) {
        auto* command = static_cast<KCOMMAND*>(child);
        if (command->record && command->record->routine == routine)
            return command;
    }
    return nullptr;
}

}  // namespace fw::titler
