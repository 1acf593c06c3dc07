/*
 * Turns the tokens of a command call into an action in two stages. kfile_action cuts the line into
 * slots without looking up any parameter: marks tell keywords and options from values, and an
 * argument of several tokens is parsed into an EXPRESSION action. k_bind_action then matches the
 * marked names with the command's parameters and rewrites the same action's slots in parameter
 * order, passing each argument through k_bind_value. k_mark_interactive has to come after binding,
 * because binding overwrites the byte that holds its bit.
 */
#include <cstring>
#include <vector>

#include "titler/klang/action.h"
#include "titler/klang/compiler.h"
#include "titler/klang/eval.h"
#include "titler/klang/kerror.h"
#include "titler/klang/lexer.h"
#include "titler/klang/parser.h"

namespace fw::titler {
namespace {

// Sizes the per-parameter tables of k_bind_action, which accepts at most 191 parameters.
constexpr int kMaxParams = 192;
constexpr std::uint8_t kNamedMarks = kMarkKeyword | kMarkOption;

// A distinct object that no command holds, standing for "several parameters match".
KPARAM g_ambiguous;

// Quotes or a leading `$` or `@` make a string a value, so `-"draft"` is parsed as an expression
// and not taken as an option.
bool IsPlainName(const KVAL* token) {
    if (token->kind != kString || (token->marks & kMarkQuoted))
        return false;
    const char* text = k_string_data(token);
    return text && text[0] != '\0' && text[0] != '$' && text[0] != '@';
}

// Relies on the value kinds being numbered in one run from kInt to kObject.
bool IsValueToken(const KVAL* token) { return token->kind >= kInt && token->kind <= kObject; }
bool EndsArgument(const KVAL* token) { return token->kind == kTokBlank || token->kind == kTokEndOfLine; }

std::uint32_t Flags(const KCOMMAND* command) { return command && command->record ? command->record->flags : 0; }

// True for a statement command whose single parameter is not a list. Its argument then runs to the
// end of the line, blanks included.
bool IsWholeLine(KCOMMAND* command) {
    if (!command || !(Flags(command) & kCmdStatement) || command->ChildCount() != 1)
        return false;
    const KPARAM* only = k_param_by_index(command, 0);
    return only && only->record && !(only->record->flags & kParList);
}

// Parses the argument from `at` up to `stop` (made an end of line meanwhile) into an EXPRESSION action.
ACTION* ExpressionArgument(KVAL* at, KVAL* stop) {
    const std::uint8_t stop_kind = stop->kind;
    stop->kind = kTokEndOfLine;
    CPLFRAME* frame = k_current_compile_frame();
    // The destructor restores the token on every way out, an exception included. kfile_action
    // continues from this token and must find its real kind again.
    struct Restore {
        KVAL* stop;
        std::uint8_t kind;
        ~Restore() { stop->kind = kind; }
    } restore{stop, stop_kind};
    const std::int32_t position = at->position;
    // `end` is the last value written, not one past it: values at 0, 1 and 2 give n = 3. The
    // buffer is passed by address, so it is read from the frame again after the call.
    KVAL* end = k_parse_expression(at, &frame->expression, &frame->expression_count);
    const int n = int(end - frame->expression) + 1;
    auto* action = new ACTION(kActExpression, n);
    action->position = position;
    k_move_vals(frame->expression, action->slots, n);
    return action;
}

}  // namespace

KPARAM* const kAmbiguousParam = &g_ambiguous;

KPARAM* k_param_by_index(KCOMMAND* command, int index) { return command ? command->Param(index) : nullptr; }

// Matches either name exactly, case included; the first fitting child wins. `name` must not be
// null.
KPARAM* k_param_by_name(KCOMMAND* command, const char* name) {
    for (KNODE* child = command->FirstChild(); child; child = child->Next()) {
        auto* param = dynamic_cast<KPARAM*>(child);
        if (!param)
            continue;
        const char* second = param->record ? param->record->second_name : nullptr;
        if (std::strcmp(param->Name(), name) == 0 || (second && std::strcmp(second, name) == 0))
            return param;
    }
    return nullptr;
}

KPARAM* k_param_by_prefix(KCOMMAND* command, const char* name) {
    // An exact match goes first so that a short name stays usable: with parameters `x` and
    // `xscale`, "x" finds the first instead of being ambiguous, and "xs" finds the second.
    if (KPARAM* exact = k_param_by_name(command, name))
        return exact;
    const std::size_t n = std::strlen(name);
    KPARAM* found = nullptr;
    for (KNODE* child = command->FirstChild(); child; child = child->Next()) {
        auto* param = dynamic_cast<KPARAM*>(child);
        if (!param)
            continue;
        const char* second = param->record ? param->record->second_name : nullptr;
        // A parameter that matches by both names counts once. An empty name is a prefix of
        // everything, so it is ambiguous once two parameters exist.
        if (std::strncmp(param->Name(), name, n) == 0 || (second && std::strncmp(second, name, n) == 0)) {
            if (found && found != param)
                return kAmbiguousParam;
            found = param;
        }
    }
    return found;
}

KPARAM* k_list_param(KCOMMAND* command) {
    for (KNODE* child = command->FirstChild(); child; child = child->Next())
        if (auto* param = dynamic_cast<KPARAM*>(child); param && param->record && (param->record->flags & kParList))
            return param;
    return nullptr;
}

ACTION* kfile_action(KVAL* first, KCOMMAND* command) {
    const bool whole_line = IsWholeLine(command);
    int tokens = 0, blanks = 0;
    for (const KVAL* at = first; at->kind != kTokEndOfLine; ++at) {
        ++tokens;
        blanks += at->kind == kTokBlank;
    }
    // A blank brings in at most a keyword and its value, hence two slots for each, and a slot uses
    // up at least one token. `cmd a b` has 5 tokens with 2 blanks: min(7, 6) = 6 slots. A
    // whole-line call needs at most name, keyword, value and end of line.
    const int slots = whole_line ? 4 : std::min(2 * blanks + 3, tokens + 1);
    // Floating until the compiler attaches it, so that an error here loses nothing that stays.
    auto* action = new ACTION(kActKfile, slots);
    action->position = first->position;
    k_move_val(first, &action->slots[0]);
    int used = 1;
    auto next_slot = [&](const KVAL* at) -> KVAL* {
        // The last slot stays reserved for the end of line, which is stored after the loop without
        // this check.
        if (used >= slots - 1)
            k_error_at(at, "too many KVAL's in kfile_action!!");
        return &action->slots[used++];
    };
    std::uint8_t previous_marks = 0;
    KVAL* at = first + 1;
    for (;;) {
        if (at->kind == kTokBlank)
            ++at;
        if (at->kind == kTokEndOfLine)
            break;
        // A keyword's value is never itself a keyword or an option.
        const bool after_name = previous_marks & kMarkKeyword;
        if (!after_name && at->kind == kString && at[1].kind == kTokAssign &&
            (IsPlainName(at) || (Flags(command) & kCmdKeywordPassThrough))) {
            KVAL* value = at + 2;
            if (whole_line && value->kind == kTokBlank)
                ++value;
            if (EndsArgument(value))
                k_error_at(value, "keyword without value");
            KVAL* slot = next_slot(at);
            k_move_val(at, slot);
            slot->marks = kMarkKeyword;
            previous_marks = kMarkKeyword;
            at = value;
            continue;
        }
        // `-x` on its own is an option, but in `size=-x` the minus belongs to the value and goes
        // to the expression parser. An option must stand alone, so `-x+1` is an error.
        if (!after_name && at->kind == kOpSubtract && IsPlainName(at + 1)) {
            if (!EndsArgument(at + 2))
                k_error_at(at + 2, "unexpected character in boolean");
            KVAL* slot = next_slot(at);
            k_move_val(at + 1, slot);
            slot->marks = kMarkOption;
            // The option is placed at its minus sign, not at its name.
            slot->position = at->position;
            previous_marks = 0;
            at += 2;
            continue;
        }
        previous_marks = 0;
        if (IsValueToken(at) && EndsArgument(at + 1) && !whole_line) {
            // When the command is known, the variable is left for k_bind_value, which decides by
            // the parameter's type whether to resolve it.
            if (!command && k_is_variable_token(at))
                k_resolve_variable_token(at);
            KVAL* slot = next_slot(at);
            k_move_val(at, slot);
            // A leftover name mark would make k_bind_action read this value as a keyword or
            // option.
            slot->marks &= std::uint8_t(~kNamedMarks);
            ++at;
            continue;
        }
        KVAL* stop = at;
        // Outside whole-line mode the first blank ends the argument, so `a+b` is one expression.
        while (stop->kind != kTokEndOfLine && (whole_line || stop->kind != kTokBlank))
            ++stop;
        if (whole_line && IsValueToken(at) && at + 1 == stop) {
            KVAL* slot = next_slot(at);
            k_move_val(at, slot);
            slot->marks &= std::uint8_t(~kNamedMarks);
            at = stop;
            continue;
        }
        KVAL* slot = next_slot(at);
        ACTION* expression = ExpressionArgument(at, stop);
        k_set_object(expression, slot);
        slot->position = expression->position;
        at = stop;
    }
    k_move_val(at, &action->slots[used++]);
    // From here the count covers only filled slots, the end of line included.
    action->slot_count = used;
    return action;
}

void k_bind_value(KVAL* argument, KVAL* out, KPARAM* parameter) {
    const std::uint32_t flags = parameter->record ? parameter->record->flags : 0;
    // A parameter of type name receives the variable token itself; for other types it is resolved
    // here, with the argument's marks kept across the call.
    if ((flags & kTypeMask) != kTypeName && k_is_variable_token(argument)) {
        const std::uint8_t marks = argument->marks;
        k_resolve_variable_token(argument);
        argument->marks = marks;
    }
    const bool is_action = argument->kind == kObject && dynamic_cast<ACTION*>(argument->u.object);
    // An unevaluated parameter gets an action instead of a value, so even a plain 5 is wrapped in
    // a one-slot expression. An argument that is already an action is passed on as it is.
    if ((flags & kParUnevaluated) && !is_action) {
        auto* wrapper = new ACTION(kActExpression, 1);
        wrapper->position = argument->position;
        k_move_val(argument, &wrapper->slots[0]);
        KCOMMAND* command = parameter->Command();
        // Outside statement commands the wrapper also carries the kind and class that the
        // parameter expects.
        if (!(Flags(command) & kCmdStatement)) {
            wrapper->value_kind = std::uint8_t(k_kind_of_type(flags));
            wrapper->class_tag = parameter->record->class_tag;
        }
        k_set_object(wrapper, out);
        out->position = wrapper->position;
    } else {
        k_move_val(argument, out);
    }
    // Parameters left out get no slot, so a slot's place does not tell its parameter.
    // k_mark_interactive finds it through this index.
    out->param_index = parameter->position;
}

// Works in two passes. The first sorts slots into named and positional ones and changes nothing
// but marks; the second walks the parameters in order and collects their arguments. With plain
// parameters a, b and c, `cmd 1 c=3 2` becomes name, 1, 2, 3, end of line: the keyword's own slot
// is dropped.
ACTION* k_bind_action(KCOMMAND* command, ACTION* action) {
    const int params = command->ChildCount();
    if (params > kMaxParams - 1)
        k_error_at(&action->slots[0], "too many keyword parameters!!");
    int supplied[kMaxParams];
    // Left without starting values: an entry is read only where `supplied` is set and `by_keyword`
    // is not, which is where the option branch has filled it.
    int option_value[kMaxParams];
    bool by_keyword[kMaxParams] = {};
    std::fill(std::begin(supplied), std::end(supplied), -1);
    KVAL* slots = action->slots;
    int end = 1;
    while (end < action->slot_count && slots[end].kind != kTokEndOfLine)
        ++end;
    KPARAM* list = k_list_param(command);
    const bool free_form = (Flags(command) & kCmdKeywordPassThrough) && list;
    int free_form_start = -1;  // in free-form list mode, the first slot of the list's values

    std::vector<int> positional;
    int in_order = -1;
    bool ordered = true;
    int argument_position = 0;
    bool in_keyword_list = false;
    // Follows how far the arguments stand in parameter order; a named one counts when it sits in
    // its own place. With a, b and c, `1 b=2 3` takes in_order to 2. `b=2 1 3` leaves it at -1,
    // and the second pass reports b as already supplied because 3 is still waiting.
    auto track = [&](int index) {
        if (ordered && index == argument_position)
            in_order = argument_position;
        else
            ordered = false;
        ++argument_position;
    };
    for (int i = 1; i < end; ++i) {
        KVAL* slot = &slots[i];
        const bool keyword = slot->marks & kMarkKeyword, option = slot->marks & kMarkOption;
        if (!keyword && !option) {
            if (in_keyword_list) {
                // Unnamed values after `list=first` belong to that list until the next keyword or
                // option.
                slot->marks |= kMarkListKeywordValue;
                continue;
            }
            // Once there are as many positional values as parameters ahead of the list, all
            // remaining slots go to the list, keywords and options included.
            if (free_form && int(positional.size()) >= list->position) {
                free_form_start = i;
                break;
            }
            positional.push_back(i);
            track(argument_position);
            continue;
        }
        in_keyword_list = false;
        const char* name = k_string_data(slot);
        // Free form accepts full names only, since the list may contain words that merely begin
        // like a parameter.
        KPARAM* param = free_form ? k_param_by_name(command, name) : k_param_by_prefix(command, name);
        int value = 1;
        // `-nogrid` sets `grid` to 0, but only if "nogrid" itself does not give a single
        // parameter.
        if (option && (!param || param == kAmbiguousParam) && std::strncmp(name, "no", 2) == 0) {
            KPARAM* negated = free_form ? k_param_by_name(command, name + 2) : k_param_by_prefix(command, name + 2);
            if (negated && negated != kAmbiguousParam) {
                param = negated;
                value = 0;
            }
        }
        const bool repeated = param && param != kAmbiguousParam && supplied[param->position] >= 0;
        // In free form a name that cannot be bound is no error: it starts the list's values.
        if (free_form && (!param || param == kAmbiguousParam || repeated || param == list)) {
            free_form_start = i;
            break;
        }
        if (!param || param == kAmbiguousParam) {
            const char* why = param ? "ambiguous" : "undefined";
            if (keyword)
                k_error_at(slot, "%s keyword '%s'=", why, name);
            k_error_at(slot, "%s option -'%s'", why, name);
        }
        if (repeated)
            k_error_at(slot, keyword ? "repeated keyword" : "repeated option");
        track(param->position);
        if (keyword) {
            // kfile_action stores a value right after its keyword, so it is at i + 1 and the loop
            // steps over it.
            supplied[param->position] = i + 1;
            by_keyword[param->position] = true;
            in_keyword_list = param->record && (param->record->flags & kParList);
            ++i;
        } else {
            supplied[param->position] = i;
            option_value[param->position] = value;
        }
    }

    // Arguments change places, so they are gathered here first; writing straight into the slots
    // could overwrite some not yet read.
    std::vector<KVAL> bound(std::size_t(action->slot_count) + 1);
    k_move_val(&slots[0], &bound[0]);
    int out = 1;
    std::size_t next_positional = 0;
    auto emit = [&](KVAL* argument, KPARAM* param) {
        if (out >= action->slot_count)
            k_error_at(argument, "cmd action bigger than kfile action!!");
        k_bind_value(argument, &bound[std::size_t(out++)], param);
    };
    // `supplied` is filled by a parameter's `position` but read by its index in the command, so
    // the two must agree.
    for (int p = 0; p < params; ++p) {
        KPARAM* param = k_param_by_index(command, p);
        const bool is_list = param->record && (param->record->flags & kParList);
        const int by_name = supplied[p];
        if (by_name >= 0 && next_positional < positional.size() && p > in_order)
            k_error_at(&slots[by_name], "parameter already supplied");
        if (by_name >= 0 && by_keyword[p]) {
            emit(&slots[by_name], param);
            if (is_list)
                for (int i = by_name + 1; i < end && (slots[i].marks & kMarkListKeywordValue); ++i)
                    emit(&slots[i], param);
        } else if (by_name >= 0) {
            // An option's slot holds its name, so a fresh integer, 1 or 0, stands in as the value.
            KVAL flag;
            k_set_int(option_value[p], &flag);
            flag.position = slots[by_name].position;
            emit(&flag, param);
        } else if (is_list && free_form_start >= 0) {
            for (std::size_t i = next_positional; i < positional.size(); ++i)
                emit(&slots[positional[i]], param);
            next_positional = positional.size();
            for (int i = free_form_start; i < end; ++i)
                emit(&slots[i], param);
        } else if (is_list) {
            // The list takes one unbroken run of neighbouring slots. In `cmd 1 2 -x 3` the values
            // are in slots 1, 2 and 4, so a leading list gets 1 and 2, and 3 is left for a later
            // parameter. Starting one below the first slot lets that one through.
            int previous = next_positional < positional.size() ? positional[next_positional] - 1 : 0;
            while (next_positional < positional.size() && positional[next_positional] == previous + 1) {
                previous = positional[next_positional];
                emit(&slots[positional[next_positional++]], param);
            }
        } else if (next_positional < positional.size()) {
            emit(&slots[positional[next_positional++]], param);
        }
    }
    if (next_positional < positional.size())
        k_error_at(&slots[positional[next_positional]], "unexpected positional parameter");
    if (end < action->slot_count)
        k_move_val(&slots[end], &bound[std::size_t(out++)]);

    // Replaces the whole byte, flag bits included.
    action->kind = command->owned ? kActKfunc : kActCommand;
    action->command = command;
    for (int i = 0; i < out; ++i)
        k_move_val(&bound[std::size_t(i)], &action->slots[i]);
    // Binding can shorten the call, so the tail is freed before the count shrinks past it.
    for (int i = out; i < action->slot_count; ++i)
        k_free_val(&action->slots[i]);
    action->slot_count = out;
    return action;
}

// Looks one level down and relies on the bits of nested actions, so inner actions must be marked
// before outer ones. The bit is cleared first, so the result does not depend on an earlier run. A
// KFUNC action ends up without it.
void k_mark_interactive(ACTION* action) {
    action->kind &= std::uint8_t(~kActAnnounce);
    bool announce = false;
    if (action->Kind() == kActKfile)
        announce = true;
    if (action->Kind() == kActCommand && !(Flags(action->Command()) & (kCmdStatement | kCmdFunction)))
        announce = true;
    if (action->Kind() == kActCommand || action->Kind() == kActExpression) {
        for (int i = 0; i < action->slot_count && !announce; ++i) {
            const KVAL& slot = action->slots[i];
            auto* inner = slot.kind == kObject ? dynamic_cast<ACTION*>(slot.u.object) : nullptr;
            if (!inner || !(inner->kind & kActAnnounce))
                continue;
            KPARAM* param = action->Kind() == kActCommand ? k_param_by_index(action->Command(), slot.param_index)
                                                          : nullptr;
            // A marked action given to an unevaluated parameter does not pass its bit on. Inside
            // an expression there is no parameter to ask, so a marked nested action counts.
            if (!param || !param->record || !(param->record->flags & kParUnevaluated))
                announce = true;
        }
    }
    if (announce)
        action->kind |= kActAnnounce;
}

}  // namespace fw::titler
