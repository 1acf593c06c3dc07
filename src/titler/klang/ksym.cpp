/*
 * Keeps the symbols of the command language and finds the variables behind them. Symbols sit in
 * lists sorted by name: one per program, one global and one automatic. Lookup goes through the
 * program being compiled, then the running frames, then the global list. A local symbol stores
 * only a slot number, and its VAR is found in the frame running its program; other symbols carry
 * their VAR as first child. Array elements are VAR children in ascending index order. Both kinds
 * of search stop early, so each insertion has to keep the order.
 */
#include "titler/klang/ksym.h"

#include <cctype>
#include <cstring>

#include "titler/klang/action.h"
#include "titler/klang/compiler.h"
#include "titler/klang/frame.h"
#include "titler/klang/kerror.h"
#include "titler/klang/program.h"
#include "titler/klang/sysvar.h"

namespace fw::titler {
namespace {

KNODE* MakeListHead() {
    auto* head = new KNODE;
    head->AddRef();  // lives as long as the module
    return head;
}

// Names sort as signed 8-bit characters, so that characters above 127 come first.
int CompareNames(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const auto x = static_cast<signed char>(*a);
        const auto y = static_cast<signed char>(*b);
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
}

// Gives null when the frame, its command or the owned part of the command is absent, which callers
// take as a frame without a program.
PGM* ProgramOfFrame(KFRAME* frame) {
    KCOMMAND* command = frame ? frame->command.get() : nullptr;
    return command && command->owned ? command->owned->program.get() : nullptr;
}

KSYM* FindIn(PGM* program, const char* name) {
    return program && program->symbols ? symlist_find(program->symbols.get(), name) : nullptr;
}

}  // namespace

KOBJ_IMPLEMENT_REGISTRATION(VAR, "var")
IMPLEMENT_SERIAL(VAR, KNODE, 1)
KOBJ_IMPLEMENT_REGISTRATION(KSYM, "sym")
IMPLEMENT_SERIAL(KSYM, KNODE, 1)

VAR::VAR() : KNODE(&VAR::registration) {}

VAR::~VAR() {
    // The object may since have been assigned to another variable, so the holder is cleared only
    // if it still names this one. This comes before k_free_val, which may release the object.
    if (value.kind == kObject && value.u.object &&
        value.u.object->Holder() == reinterpret_cast<std::uintptr_t>(this))
        value.u.object->SetHolder(0);
    k_free_val(&value);
}

KSYM::KSYM() : KNODE(&KSYM::registration) {}
KSYM::~KSYM() = default;

KNODE* global_symlist() {
    static KNODE* head = MakeListHead();
    return head;
}

KNODE* automatic_symlist() {
    static KNODE* head = MakeListHead();
    return head;
}

KNODE* head_symlist(int kind) {
    if (kind == kSymGlobal)
        return global_symlist();
    if (kind != kSymLocal)
        k_error("Bad call to head_symlist()!!");
    // The program being compiled takes precedence over the one running. The result is null when
    // there is neither.
    PGM* program = k_compiling_program();
    if (!program)
        program = ProgramOfFrame(k_current_frame());
    return program ? program->symbols.get() : nullptr;
}

KSYM* symlist_lookup(const char* name, int kind) {
    KNODE* list = head_symlist(kind);
    return list ? symlist_find(list, name) : nullptr;
}

KSYM* symlist_find(KNODE* list, const char* name) {
    if (!list)
        return nullptr;
    // Looks at the last symbol first: a name that sorts after it cannot be in the list, which
    // spares the walk.
    auto* last = dynamic_cast<KSYM*>(list->LastChild());
    if (last) {
        const int order = CompareNames(name, last->name.c_str());
        if (order == 0)
            return last;
        if (order > 0)
            return nullptr;
    }
    for (KNODE* child = list->FirstChild(); child; child = child->Next()) {
        auto* symbol = dynamic_cast<KSYM*>(child);
        if (!symbol)
            continue;
        const int order = CompareNames(name, symbol->name.c_str());
        if (order == 0)
            return symbol;
        // In a list of a, c and e, a search for d passes a and c and gives up at e.
        if (order < 0)
            return nullptr;
    }
    return nullptr;
}

int symlist_insert(KSYM* symbol, KNODE* list) {
    if (!list)
        k_error("No list!!");
    // Uses the same comparison as symlist_find, which the early stops there depend on. A child
    // that is not a symbol counts as smaller, so the new symbol goes after it.
    return KNODE::InsertSorted(list, symbol, [](KNODE* node, KNODE* child) {
        auto* other = dynamic_cast<KSYM*>(child);
        return other ? CompareNames(static_cast<KSYM*>(node)->name.c_str(), other->name.c_str()) : 1;
    });
}

KSYM* k_make_symbol(const char* name, int kind) {
    KNODE* list;
    PGM* program = nullptr;
    if (kind == kSymLocal || kind == kSymProgram) {
        program = k_compiling_program();
        list = program ? program->symbols.get() : nullptr;
    } else if (kind == kSymAutomatic) {
        list = automatic_symlist();
    } else {
        list = global_symlist();
    }
    // Holds the new symbol until the list has it, so that it is released if the insertion fails
    // with an exception.
    KPTR<KSYM> symbol(new KSYM);
    symbol->name = name;
    symbol->kind = static_cast<std::uint8_t>(kind);
    // The slot is the count before this symbol: with three locals present it gets slot 3, and the
    // count becomes 4 once the insertion has succeeded.
    if (kind == kSymLocal && program)
        symbol->local_slot = static_cast<std::uint16_t>(program->local_count);
    if (!symlist_insert(symbol.get(), list))
        k_error("Duplicate symbol name inserted!!");
    // Locals get no VAR here because each call has its own in the locals of its frame. For the
    // other kinds k_symbol_value expects the VAR as first child.
    if (kind != kSymLocal) {
        symbol->Attach(new VAR, kAttachLastChild);
    } else if (program) {
        ++program->local_count;
        if (std::strcmp(name, "$0") == 0)
            program->self_symbol = symbol.get();
    }
    return symbol.get();
}

// Returns a KNODE because a name starting with $ may also turn out to be a parameter of the
// command being compiled, which is matched without the $.
KNODE* k_find_symbol(const char* name) {
    PGM* compiling = k_compiling_program();
    if (KSYM* found = FindIn(compiling, name))
        return found;
    if (name[0] == '$') {
        if (CPLFRAME* frame = k_current_compile_frame(); frame && frame->command) {
            for (KNODE* child = frame->command->FirstChild(); child; child = child->Next()) {
                auto* param = dynamic_cast<KPARAM*>(child);
                if (param && std::strcmp(param->Name(), name + 1) == 0)
                    return param;
            }
        }
    }
    for (KFRAME* frame = k_current_frame(); frame && frame != k_base_frame();
         frame = dynamic_cast<KFRAME*>(frame->Previous())) {
        PGM* program = ProgramOfFrame(frame);
        if (!program)
            break;
        if (KSYM* found = FindIn(program, name))
            return found;
        // Only a program of type kRunKfunc sees the symbols of its callers; after the first
        // program of another type the search goes on to the global list.
        if (program->run_type != kRunKfunc)
            break;
    }
    return symlist_find(global_symlist(), name);
}

KNODE* k_find_or_make_symbol(const char* name, int kind) {
    if (KNODE* found = k_find_symbol(name))
        return found;
    const std::size_t length = std::strlen(name);
    // Reads one or two digits after the $: "$12" asks for argument 12 and "$05" for argument 5. A
    // number of zero goes on as an ordinary name.
    if (length >= 3 && name[0] == '$' && std::isdigit(static_cast<unsigned char>(name[1]))) {
        int number = name[1] - '0';
        if (std::isdigit(static_cast<unsigned char>(name[2])))
            number = number * 10 + (name[2] - '0');
        if (number != 0)
            return k_numbered_argument(number);
    }
    // Kind 0 leaves the choice to this function: "$0" is made local, other names take the default
    // scope of the program being compiled, and local applies if there is none.
    if (kind == 0) {
        if (std::strcmp(name, "$0") == 0) {
            kind = kSymLocal;
        } else {
            PGM* program = k_compiling_program();
            kind = program && program->default_scope ? int(program->default_scope) : int(kSymLocal);
        }
    }
    return k_make_symbol(name, kind);
}

VAR* k_symbol_value(KSYM* symbol) {
    if (symbol->kind != kSymLocal)
        return dynamic_cast<VAR*>(symbol->FirstChild());
    KNODE* list = symbol->Parent();
    // The symbol's own list identifies the program. The walk starts at the innermost frame, so in
    // a recursive call the variable of the latest call is found.
    for (KFRAME* frame = k_current_frame(); frame; frame = dynamic_cast<KFRAME*>(frame->Previous())) {
        PGM* program = ProgramOfFrame(frame);
        if (program && program->symbols.get() == list) {
            if (!frame->locals || symbol->local_slot >= frame->local_count)
                break;
            return frame->locals[symbol->local_slot];
        }
    }
    k_error("Missing local variable %s", symbol->name.c_str());
}

// start lets a caller go on from an element it already has; it must not lie past the wanted index,
// or the search ends at once with null.
VAR* find_array_element(VAR* variable, VAR* start, std::int32_t index) {
    for (KNODE* at = start ? start : variable->FirstChild(); at; at = at->Next()) {
        auto* element = dynamic_cast<VAR*>(at);
        if (!element)
            continue;
        if (element->index == index)
            return element;
        if (element->index > index)
            return nullptr;
    }
    return nullptr;
}

// Finds the element or makes it in its sorted place. With indexes 1, 4 and 7, asking for 5 inserts
// before 7 and asking for 9 appends. A start past the wanted index would break the order.
VAR* array_element(VAR* variable, VAR* start, std::int32_t index) {
    for (KNODE* at = start ? start : variable->FirstChild(); at; at = at->Next()) {
        auto* element = dynamic_cast<VAR*>(at);
        if (!element)
            continue;
        if (element->index == index)
            return element;
        if (element->index > index) {
            auto* made = new VAR;
            made->index = index;
            element->Attach(made, kAttachBefore);
            return made;
        }
    }
    auto* made = new VAR;
    made->index = index;
    variable->Attach(made, kAttachLastChild);
    return made;
}

VAR* resolve_variable(KOBJ* object) {
    if (!object)
        return nullptr;
    if (auto* variable = dynamic_cast<VAR*>(object))
        return variable;
    if (auto* symbol = dynamic_cast<KSYM*>(object))
        return k_symbol_value(symbol);
    if (auto* param = dynamic_cast<KPARAM*>(object)) {
        KCOMMAND* command = param->Command();
        // Takes the nearest frame running the parameter's command. The base frame is examined too,
        // since the stop comes after the match.
        for (KFRAME* frame = k_current_frame(); frame; frame = dynamic_cast<KFRAME*>(frame->Previous())) {
            if (frame->command.get() == command && command) {
                if (!frame->params)
                    k_error("Missing parameter variable");
                return frame->params[param->position];
            }
            if (frame == k_base_frame())
                break;
        }
        return nullptr;
    }
    return nullptr;
}

// A value flagged kValLiteral stands for its object itself, so it gives no variable even if that
// object is a symbol.
VAR* k_variable_of(const KVAL* value) {
    if (value->kind != kObject || (value->flags & kValLiteral))
        return nullptr;
    return resolve_variable(value->u.object);
}

void k_assign_variable(VAR* variable, const KVAL* value) {
    // The old object must lose its holder before k_copy_val replaces it, because afterwards the
    // variable no longer leads to it.
    const auto self = reinterpret_cast<std::uintptr_t>(variable);
    if (variable->value.kind == kObject && variable->value.u.object &&
        variable->value.u.object->Holder() == self)
        variable->value.u.object->SetHolder(0);
    k_copy_val(value, &variable->value);
    KNODE* owner = variable->Parent();
    // Climbs out of nested array elements to the first node that is not a VAR, so changing one
    // element renews the serial of the symbol that owns the array.
    while (owner && dynamic_cast<VAR*>(owner))
        owner = owner->Parent();
    if (owner)
        KOBJ::AssignSerial(owner);
    if (variable->value.kind == kObject && variable->value.u.object) {
        KOBJ* object = variable->value.u.object;
        // A made constant such as @white keeps its system-variable name.
        const SYSVAR* held_by = sysvar_of_object(object);
        // The name is kept only if the outermost owner is a symbol. A variable without such an
        // owner becomes the holder even of a made constant.
        const bool keep_sysvar_name = held_by && (held_by->flags & kSysMaker) && dynamic_cast<KSYM*>(owner);
        if (!keep_sysvar_name)
            object->SetHolder(self);
    }
}

}  // namespace fw::titler
