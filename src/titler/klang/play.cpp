/*
 * Runs compiled K programs on a stack of frames, each linked to its caller. `StepAction` moves a
 * frame's program counter on and dispatches the action by kind; a function call merely pushes a
 * frame, whose actions later steps run. `k_run_action` drives this loop to the end at once, while
 * `k_play_step` does a little per call for a caller that first asks `k_play_ready`.
 * `perform_argaction` is where a command's slots become converted, checked arguments for its
 * handler. Results travel through `frame->result`, which `k_pop_frame` moves to the caller. The
 * running command, the announcement and the play delay are shared by all frames.
 */
#include <string>
#include <utility>
#include <vector>

#include "platform/system/clock.h"
#include "titler/klang/compiler.h"
#include "titler/klang/edit.h"
#include "titler/klang/eval.h"
#include "titler/klang/frame.h"
#include "titler/klang/kerror.h"
#include "titler/klang/lexer.h"
#include "titler/klang/kenum.h"
#include "titler/klang/klist.h"
#include "titler/klang/ksym.h"
#include "titler/klang/perform.h"
#include "titler/klang/program.h"
#include "titler/klang/sysvar.h"

namespace fw::titler {
namespace {

// The limit `k_push_frame` puts on nesting, so endless recursion in a program ends in a K error
// instead of exhausting memory.
constexpr int kMaxFrames = 500;
// `k_run_action` may run on the current frame itself only while the reusable bit is set and the
// in-use bit is clear; otherwise it pushes a frame.
constexpr std::uint32_t kFrameReusable = 0x200, kFrameInUse = 0x400, kFrameCopiedFlag = 0x10,
                        kFrameNoLevelCopy = 0x80;

// The handshake for actions that must be announced before they run. `k_play_step` goes to
// kAnnounced and returns 5 without running the action, `k_release_action` goes to kReleased, and
// the next step runs the action and returns to kNothingAnnounced.
enum Announce { kNothingAnnounced = 0, kAnnounced = 1, kReleased = 2 };
int g_announce = kNothingAnnounced;
// The command whose handler is active, if it is one that may not be nested. `perform_argaction`
// refuses a second such command while this is set.
const KCOMMAND* g_running_command = nullptr;

// Null when the previous node is not a frame, which is what ends the outward walks in this code.
KFRAME* Caller(KFRAME* frame) { return dynamic_cast<KFRAME*>(frame->Previous()); }

// Null for a command that owns no program.
PGM* ProgramOf(KCOMMAND* command) { return command && command->owned ? command->owned->program.get() : nullptr; }

// Drops the array's reference to each variable instead of deleting it, as others may hold the
// variable too. Pointer and count are passed by reference and cleared, so a second call does
// nothing.
void FreeVars(VAR**& vars, int& count) {
    for (int i = 0; vars && i < count; ++i)
        if (vars[i])
            KOBJ::UnsetPtr(reinterpret_cast<KOBJ**>(&vars[i]));
    delete[] vars;
    vars = nullptr;
    count = 0;
}

VAR** NewVars(int count) {
    // At least one entry is allocated, and the trailing parentheses null the array before `SetPtr`
    // is given the address of an entry.
    auto** vars = new VAR*[std::size_t(count > 0 ? count : 1)]();
    for (int i = 0; i < count; ++i)
        KOBJ::SetPtr(reinterpret_cast<KOBJ**>(&vars[i]), new VAR);
    return vars;
}

std::uint32_t Flags(const KCOMMAND* command) { return command && command->record ? command->record->flags : 0; }

// Nested actions inside expressions run through the engine.
struct EngineServices final : EvalServices {
    // When `k_run_action` returns, the value is in the current frame's result, whether the action
    // ran on that frame or on one popped since. Moving it out leaves no stale value behind.
    void CallNested(ACTION* action, KVAL* result) override {
        k_run_action(action);
        k_move_val(&k_current_frame()->result, result);
    }
    void Extract(KOBJ* object, const char* name, std::int32_t subscript, KVAL* result) override {
        KVAL member(name);
        k_copy_val(kedit::extract(object, &member, subscript), result);
    }
    // Passes the change on as a two-item edit list, a keyword item with the member's name followed
    // by its new value.
    void EditMember(KOBJ* object, const char* name, std::int32_t subscript, KVAL* value) override {
        std::vector<KVAL> items(2);
        k_set_string(name, &items[0]);
        items[0].marks = kMarkKeyword;
        k_copy_val(value, &items[1]);
        k_edit_object(object, items, {subscript, 0, 0, false, true});
    }
    ACTION* MakeMember(KVAL* object, KVAL* name) override {
        auto* member = new ACTION(kActMember, 3);
        k_copy_val(object, &member->slots[0]);
        k_copy_val(name, &member->slots[1]);
        k_set_int(0, &member->slots[2]);
        return member;
    }
};

void InstallServices() {
    // The static locals make the registration happen on the first call only, so `k_push_frame` can
    // call this each time.
    static EngineServices services;
    static const bool installed = (SetEvalServices(&services), true);
    (void)installed;
}

// The argument for parameter `p` of a call: its slot converted, else the parameter's default.
double (*g_unit_scale)() = nullptr;

void ChoiceToNumber(KPARAM* param, KVAL* value);

// A default read from a system variable; a text with ":" or "[" is an expression on one.
void NamedDefault(KPARAM* param, KVAL* out) {
    const std::string name = param->record->default_text;
    const std::string text = "@" + name;
    // Such a text has to be compiled and run. It runs behind an error boundary, so a K error in it
    // does not unwind the call whose default is being sought.
    if (name.find_first_of(":[") != std::string::npos) {
        std::string error;
        KVAL value = k_execute_safe(text.c_str(), error);
        k_move_val(&value, out);
    } else if (SYSVAR* record = sysvar_lookup(text.c_str(), 0)) {
        k_get_sysvar(record, out);
    }
    // An undefined result is left as it is; `CheckArgument` later decides whether the parameter
    // may lack a value.
    if (out->kind == kUndefined)
        return;
    const std::uint32_t type = param->record->flags & kTypeMask;
    if (type == kTypeChoice)
        ChoiceToNumber(param, out);
    else if ((type == kTypeInt || type == kTypeReal) && out->kind != kObject)
        k_coerce(out, k_kind_of_type(type));
}

// A choice given by its name becomes the choice's number.
void ChoiceToNumber(KPARAM* param, KVAL* value) {
    // Only names are looked up. A value that is already a number passes without being compared
    // with the choices.
    if (value->kind != kString)
        return;
    const EnumChoice* choices = param_choices(param);
    bool ambiguous = false;
    const std::string text = k_string_data(value);
    const EnumChoice* choice = choices ? choice_by_text(choices, text.c_str(), &ambiguous) : nullptr;
    // Tested before the missing choice, so an ambiguous name gets its own message even if the
    // lookup returned nothing.
    if (ambiguous)
        k_error_param(param, "Ambiguous choice '%s'", text.c_str());
    if (!choice)
        k_error_param(param, "Unknown choice '%s'", text.c_str());
    k_set_int(choice->value, value);
}

void ArgumentFor(KPARAM* param, KVAL* slot, KVAL* out) {
    const std::uint32_t flags = param->record ? param->record->flags : 0;
    if (slot) {
        // Works on a copy because the action may run again, for example in a loop. The slot keeps
        // its variable reference, and the next run reads the variable's value at that time.
        k_copy_val(slot, out);
        if (!(flags & kParUnevaluated)) {
            k_deref(out);
            const int kind = k_kind_of_type(flags);
            // Objects and undefined values skip the conversion so that `CheckArgument` can report
            // them in its own words.
            if (out->kind != kObject && out->kind != kUndefined && (kind == kInt || kind == kReal || kind == kString))
                k_coerce(out, kind);
            if ((flags & kTypeMask) == kTypeChoice)
                ChoiceToNumber(param, out);
        }
    } else {
        k_default_argument(param, out);
    }
    out->param_index = param->position;
}

// Raises a K error naming the parameter when the value does not fit. The tests run from general to
// special, and the early returns spare later tests from undefined and unevaluated values.
void CheckArgument(KPARAM* param, KVAL* value) {
    const std::uint32_t flags = param->record ? param->record->flags : 0;
    if (value->kind == kUndefined) {
        if (!(flags & kParMayBeUndefined))
            k_error_param(param, "Missing required parameter");
        return;
    }
    if (flags & kParUnevaluated)
        return;
    if ((flags & kParSwitch) && !(value->kind == kInt && (value->u.i == 0 || value->u.i == 1)))
        k_error_param(param, "0 or 1 required");
    const std::uint32_t type = flags & kTypeMask;
    if (type != kTypeObject && type != kTypeAny && value->kind == kObject)
        k_error_param(param, "Object not expected");
    // A null object is accepted here. A class tag of zero asks for some object of whatever class;
    // with a tag, the object's class must be the wanted one or derive from it.
    if (type == kTypeObject && !value->IsNull()) {
        const std::uint32_t tag = param->record ? param->record->class_tag : 0;
        const CRuntimeClass* wanted = tag ? FindClass(tag) : nullptr;
        if (value->kind != kObject || (wanted && !value->u.object->IsKindOf(wanted))) {
            if (!tag)
                k_error_param(param, "Object required");
            std::string name;
            ClassNameOfTag(name, tag);
            k_error_param(param, "%s required", name.c_str());
        }
    }
    // The parameter's own check comes last, so it sees a value that has already passed the type
    // tests.
    if (param->record && param->record->check && !param->record->check(value))
        k_error_param(param, "Parameter has invalid value");
}

// The list iteration of the call being performed; a nested call on the same frame keeps the outer one.
struct ListState {
    // Takes the outer call's list variables away from the frame, so that the nested call cannot
    // free them when it clears the list.
    explicit ListState(KFRAME* frame)
        : frame(frame), count(frame->list_count), param(frame->list_param), position(frame->list_position),
          first(frame->first_list_slot), start(frame->value_list_start), at(frame->value_list_at),
          action(frame->current_action), vars(frame->list_vars) {
        frame->list_vars = nullptr;
        frame->list_count = 0;
    }
    // Frees what the nested call left, then puts the outer iteration back where it stood. As a
    // destructor it also runs when the handler throws.
    ~ListState() {
        FreeVars(frame->list_vars, frame->list_count);
        frame->list_vars = vars;
        frame->list_count = count;
        frame->list_param = param;
        frame->list_position = position;
        frame->first_list_slot = first;
        frame->value_list_start = start;
        frame->value_list_at = at;
        frame->current_action = action;
    }
    KFRAME* frame;
    int count, param, position;
    KVAL* first;
    KVAL* start;
    KVAL* at;
    ACTION* action;
    VAR** vars;
};

// The nearest frame, from the current one outward, whose call has list items.
KFRAME* FrameWithList() {
    // Evaluating an expression may push frames without list items of their own, so the search goes
    // outward to the call that has them.
    for (KFRAME* frame = k_current_frame(); frame; frame = Caller(frame))
        if (frame->list_count > 0 || frame->value_list_start)
            return frame;
    return nullptr;
}

// Draws from one of three sources: a value list if one is set, else the call's argument slots,
// else the list variables. The position moves on only after the end test has passed.
KVAL* NextItemOf(KFRAME* frame) {
    if (frame->value_list_at) {
        // The pointer stays on the end mark, so asking again gives the same error until the list
        // is restarted.
        if (frame->value_list_at->kind == kEndOfElements)
            k_error("No more items in list");
        // The item is handed out through the frame's result, so the next item, or anything else
        // that sets the result, overwrites it.
        k_copy_val(frame->value_list_at++, &frame->result);
        return &frame->result;
    }
    if (frame->list_position >= frame->list_count)
        k_error("No more items in list");
    const int n = frame->list_position++;
    if (frame->first_list_slot)
        return &frame->first_list_slot[n];
    return frame->list_vars ? &frame->list_vars[n]->value : nullptr;
}

void GetListCount(KVAL* destination, SYSVAR*) {
    KFRAME* frame = FrameWithList();
    k_set_int(frame ? frame->list_count : 0, destination);
}

void GetListNext(KVAL* destination, SYSVAR*) {
    KFRAME* frame = FrameWithList();
    if (!frame)
        k_error("No list parameters");
    KVAL* item = NextItemOf(frame);
    // The reference is resolved in the destination, so the list item itself stays unchanged.
    k_copy_val(item, destination);
    k_deref(destination);
}

void RunCommand(ACTION* action) { command(kReadyAction | kPerformNow | kTextFlag, action); }

// Prepares the call without running it: the new frame points at the program's first action and the
// loop in charge steps through it. A command without a program gets a frame with nothing to do,
// which is popped at the next turn.
void CallKfunc(ACTION* action) {
    KCOMMAND* command = action->Command();
    if (!command)
        k_error("No command in action");
    KFRAME* frame = k_push_frame();
    frame->command = command;
    PGM* program = ProgramOf(command);
    if (program) {
        frame->local_count = program->local_count;
        frame->locals = NewVars(program->local_count);
        frame->next_action = dynamic_cast<ACTION*>(program->code->FirstChild());
    }
}

void RunKfile(ACTION* action) {
    // The command is looked up by name at run time, then bound to the action, which is dispatched
    // again by its kind.
    KCOMMAND* command = k_find_command(k_string_data(&action->slots[0]));
    if (!command)
        return;
    k_bind_action(command, action);
    k_run_action_kind(action);
}

// Slot 0 holds the target for a zero result and slot 1 the one for a nonzero result. If both are
// the same the result is not read, which makes an unconditional jump.
void Branch(ACTION* action) {
    KFRAME* frame = k_current_frame();
    auto target = [&](int i) {
        const KVAL& slot = action->slots[i];
        return slot.kind == kObject ? dynamic_cast<ACTION*>(slot.u.object) : nullptr;
    };
    ACTION* if_false = target(0);
    ACTION* if_true = target(1);
    ACTION* chosen = if_false == if_true ? if_false : (k_int_value(&frame->result) ? if_true : if_false);
    // Without a target the program goes on with the following action, which `StepAction` has
    // already set.
    if (chosen)
        frame->next_action = chosen;
}

// Runs the frame's next action, advancing the program counter first.
void StepAction(KFRAME* frame) {
    ACTION* action = frame->next_action;
    // Holds the action while it runs, since running it may pop or reset the frame it belongs to.
    KPTR<ACTION> keep(action);
    k_set_error_pos(action->position);
    // Must come before the action runs: a branch overwrites `next_action` and a return clears it,
    // and advancing afterwards would undo both.
    frame->next_action = dynamic_cast<ACTION*>(action->Next());
    k_run_action_kind(action);
}

}  // namespace

void k_run_outside_command(const std::function<void()>& work) {
    // The destructor restores the running command, so the block on nesting is back in force even
    // if `work` throws.
    struct Suspended {
        const KCOMMAND* running = std::exchange(g_running_command, nullptr);
        ~Suspended() { g_running_command = running; }
    } suspended;
    work();
}

std::int32_t perform_argaction(ACTION* action) {
    KCOMMAND* command = action->Command();
    if (!command || !command->record)
        k_error("No command in action");
    // A built-in row whose owner has not given it a handler.
    if (!command->record->unpack && !command->record->routine && !command->owned)
        k_error("'%s' not available", command->Name());
    // A statement shapes the program being compiled; run from anywhere else it has nothing to shape.
    if ((Flags(command) & kCmdStatement) && !k_compiling_program())
        k_error("Misplaced %s", command->Name());
    // Statements and functions may run inside another command, so they neither test nor set the
    // running command.
    const bool reentrant = Flags(command) & (kCmdStatement | kCmdFunction);
    if (!reentrant && g_running_command)
        k_error("'%s' still running when '%s' called", g_running_command->Name(), command->Name());
    const int params = command->ChildCount();
    // The extra element ensures that element 0 exists for the result even without parameters. Two
    // parameters, the second a list of three items, start with 3 elements, grow to 6 and use 4.
    std::vector<KVAL> arguments(std::size_t(params) + 1);
    int list_count = 0;
    int list_param = -1;
    int list_first = 0;
    int at = 0;
    for (int p = 0; p < params; ++p) {
        KPARAM* param = command->Param(p);
        const bool is_list = param->record && (param->record->flags & kParList);
        std::vector<KVAL*> supplied;
        // Slots are matched by parameter index, not by their place in the action.
        for (int i = 1; i < action->slot_count && action->slots[i].kind != kTokEndOfLine; ++i)
            if (action->slots[i].param_index == p)
                supplied.push_back(&action->slots[i]);
        if (is_list) {
            list_count = int(supplied.size());
            list_param = p;
            // Kept as an index because a later resize may move the array; the address is taken
            // only when all parameters are done.
            list_first = at;
            arguments.resize(arguments.size() + supplied.size());
            for (KVAL* slot : supplied) {
                ArgumentFor(param, slot, &arguments[std::size_t(at)]);
                CheckArgument(param, &arguments[std::size_t(at++)]);
            }
            continue;
        }
        // If several slots name the same single parameter, the first one counts.
        ArgumentFor(param, supplied.empty() ? nullptr : supplied.front(), &arguments[std::size_t(at)]);
        CheckArgument(param, &arguments[std::size_t(at++)]);
    }
    struct Running {
        bool set;
        Running(const KCOMMAND* command, bool reentrant) : set(!reentrant) {
            if (set)
                g_running_command = command;
        }
        // Null is the right value to restore, since the test above lets such a command through
        // only when nothing was running.
        ~Running() {
            if (set)
                g_running_command = nullptr;
        }
    } running(command, reentrant);
    KFRAME* frame = k_current_frame();
    // Declared after `arguments` and so destroyed before it: the frame stops pointing into the
    // array before the array is freed.
    ListState saved(frame);
    frame->current_action = action;
    FreeVars(frame->list_vars, frame->list_count);
    frame->list_count = list_count;
    frame->list_param = list_param;
    frame->first_list_slot = list_count ? &arguments[std::size_t(list_first)] : nullptr;
    frame->list_position = 0;
    frame->value_list_start = frame->value_list_at = nullptr;
    // A command marked as having no result leaves the frame's earlier result in place for the
    // actions that follow.
    const bool has_result = !(Flags(command) & kCmdNoResult);
    if (has_result)
        k_free_val(&frame->result);
    if (command->record->unpack)
        command->record->unpack(arguments.data(), list_count);
    else
        k_error("Missing wrapper function for %s", command->Name());
    if (!has_result)
        return 0;
    // The handler leaves its result in element 0, over the first argument.
    k_move_val(&arguments[0], &frame->result);
    return (Flags(command) & kTypeMask) == kTypeInt && frame->result.kind == kInt ? frame->result.u.i : 0;
}

// Turns a missing item into an error, so callers need not test for null.
KVAL* k_next_item() {
    KFRAME* frame = k_current_frame();
    KVAL* item = NextItemOf(frame);
    if (!item)
        k_error("No more items in list");
    return item;
}

int k_item_count() { return k_current_frame()->list_count; }

// Rewinds both kinds of list. Without a value list both of its pointers are null and stay so.
void k_restart_items() {
    KFRAME* frame = k_current_frame();
    frame->list_position = 0;
    frame->value_list_at = frame->value_list_start;
}

// Only the pointer is kept, so the values must outlive the iteration, and they must close with a
// kEndOfElements item.
void k_set_value_list(KVAL* start) {
    KFRAME* frame = k_current_frame();
    frame->value_list_start = frame->value_list_at = start;
}

void InstallListSysvars() {
    SetSysvarRoutines("listcount", GetListCount, nullptr);
    SetSysvarRoutines("listnext", GetListNext, nullptr);
    // Lists made from a call's list argument read it through the same iteration.
    struct CallItems final : ListSource {
        void Rewind() override { k_restart_items(); }
        KVAL* NextItem() override { return k_next_item(); }
    };
    // Static because the list code goes on using the address after this function returns.
    static CallItems items;
    SetListSource(&items);
}

// Resolves and converts as `ArgumentFor` does, but in place, and without turning choice names into
// numbers.
void k_convert_argument(KPARAM* param, KVAL* value) {
    const std::uint32_t flags = param->record ? param->record->flags : 0;
    k_deref(value);
    const int kind = k_kind_of_type(flags);
    if (value->kind != kObject && value->kind != kUndefined && (kind == kInt || kind == kReal || kind == kString))
        k_coerce(value, kind);
}

void SetUnitScaleSource(double (*source)()) { g_unit_scale = source; }

// Takes the first kind of default the parameter declares: named, constant, routine, then stored. A
// named default that yields nothing does not fall through to the others, and the value stays
// undefined.
void k_default_argument(KPARAM* param, KVAL* out) {
    const std::uint32_t flags = param->record ? param->record->flags : 0;
    k_free_val(out);
    if ((flags & kParNamedDefault) && param->record->default_text) {
        NamedDefault(param, out);
    } else if (flags & kParConstantDefault) {
        const int kind = k_kind_of_type(flags);
        if (kind == kString)
            k_set_string(param->record->default_text, out);
        else if (kind == kObject)
            k_set_object(nullptr, out);
        else if (kind == kReal)
            k_set_real(double(param->record->default_int), out);
        else
            k_set_int(param->record->default_int, out);
    } else if (param->record && param->record->default_routine) {
        param->record->default_routine(out);
    } else if (param->stored.kind != kUndefined) {
        k_copy_val(&param->stored, out);
    }
    if (out->kind != kUndefined) {
        // Marks the value as one the call did not give. Unit scaling applies to real defaults
        // only: a constant 3 with a scale of 0.5 becomes 1.5.
        out->flags |= kValDefaulted;
        if ((flags & kParUnitScaled) && out->kind == kReal && g_unit_scale)
            out->u.d *= g_unit_scale();
    }
    out->param_index = param->position;
}

KFRAME* k_push_frame() {
    InstallServices();
    int depth = 0;
    // The base frame is not counted, so the limit concerns pushed frames only.
    for (KFRAME* frame = k_current_frame(); frame && frame != k_base_frame(); frame = Caller(frame))
        ++depth;
    if (depth >= kMaxFrames)
        k_error("K stack overflow");
    KFRAME* caller = k_current_frame();
    // The caller's result is emptied now because the new frame's result will be moved there when
    // it is popped.
    k_free_val(&caller->result);
    auto* frame = new KFRAME;
    // Attaching behind the caller makes the caller this frame's previous node, which `Caller`
    // relies on.
    caller->Attach(frame, kAttachAfter);
    k_set_current_frame(frame);
    frame->state = kStateMacro;
    if (!(caller->flags & kFrameNoLevelCopy))
        frame->flags |= caller->flags & kFrameLevelMask;
    frame->flags |= caller->flags & kFrameCopiedFlag;
    // Inherited so that the frame still counts as part of the caller's program; `CallKfunc`
    // replaces it.
    frame->command = caller->command;
    return frame;
}

// Empties a frame for disposal, or the base frame for further use. The result is not touched.
void k_reset_frame(KFRAME* frame) {
    frame->pending = nullptr;
    frame->command = nullptr;
    frame->current_action = nullptr;
    frame->next_action = nullptr;
    FreeVars(frame->call_vars, frame->call_count);
    FreeVars(frame->list_vars, frame->list_count);
    FreeVars(frame->locals, frame->local_count);
    k_delete_vals(frame->stack);
    frame->stack = nullptr;
    frame->stack_count = 0;
    frame->stack_top = 0;
    frame->state = kStateUser;
    // The bit `Perform` sets for the outer checkpoint; clearing it lets a reused frame open one
    // again.
    frame->flags &= ~0x4000u;
}

void k_pop_frame() {
    KFRAME* frame = k_current_frame();
    KFRAME* caller = Caller(frame);
    if (!caller || frame == k_base_frame()) {
        k_reset_frame(k_base_frame());
    } else {
        // Detaching may drop the last reference, so this one keeps the frame valid until the block
        // ends.
        KPTR<KFRAME> keep(frame);
        // The base frame is selected by setting null instead of its address.
        k_set_current_frame(caller == k_base_frame() ? nullptr : caller);
        k_move_val(&frame->result, &caller->result);
        k_reset_frame(frame);
        frame->Detach();
    }
    // Back at the base frame no program is left, so compile frames, an outstanding announcement
    // and the error position are cleared as well.
    if (k_current_frame() == k_base_frame()) {
        while (k_current_compile_frame() != k_base_compile_frame())
            k_pop_cplframe();
        // Program files are read again on the next run, and automatic variables start afresh.
        for (KNODE* list : {head_cmdlist(kListLoaded), automatic_symlist()})
            while (KNODE* child = list->FirstChild())
                child->Detach();
        g_announce = kNothingAnnounced;
        k_set_error_pos(0);
    }
}

// Compares addresses without reading through `frame`, so it can also be asked about a frame that
// may be gone.
bool k_frame_in_chain(const KFRAME* frame) {
    for (KFRAME* at = k_current_frame(); at; at = Caller(at))
        if (at == frame)
            return true;
    return false;
}

void k_pop_to_frame(KFRAME* frame) {
    // Without this test the loop below would pop frames in search of one it could not reach.
    if (!k_frame_in_chain(frame))
        return;
    while (k_current_frame() != frame)
        k_pop_frame();
}

void k_run_action_kind(ACTION* action) {
    switch (action->Kind()) {
    case kActCommand: RunCommand(action); break;
    case kActKfunc: CallKfunc(action); break;
    case kActKfile: RunKfile(action); break;
    case kActExpression: k_eval_expression(action); break;
    case kActBranch: Branch(action); break;
    case kActMember: k_member_value(action); break;
    // Clearing the program counter is the whole return: the loop finds nothing left and pops the
    // frame, passing its result on.
    case kActReturn: k_current_frame()->next_action = nullptr; break;
    default: break;
    }
}

namespace {
// A count and not a flag, because nested expressions start runs within runs.
int g_engine_runs = 0;
// Counts a run of the engine for as long as it lasts, however it ends.
struct EngineRun {
    EngineRun() { ++g_engine_runs; }
    ~EngineRun() { --g_engine_runs; }
    EngineRun(const EngineRun&) = delete;
    EngineRun& operator=(const EngineRun&) = delete;
};
}  // namespace

bool k_engine_running() { return g_engine_runs > 0; }

// Runs an action and whatever it calls before returning. The loop ends when its own frame has
// nothing left, when a frame is marked to stop, or when the stack is back at the base frame.
void k_run_action(ACTION* action) {
    const EngineRun running;
    if (action->Kind() == kActMember) {
        k_member_value(action);
        return;
    }
    KFRAME* frame = k_current_frame();
    const bool reused = (frame->flags & (kFrameReusable | kFrameInUse)) == kFrameReusable && frame != k_base_frame();
    if (reused) {
        frame->flags |= kFrameInUse;
    } else {
        KFRAME* caller = frame;
        frame = k_push_frame();
        frame->flags |= kFrameReusable | kFrameInUse;
        frame->locals = nullptr;
        // Shares the caller's variables without owning them.
        frame->params = caller->params;
    }
    // Keeps the frame alive even if an action pops it, since its flags may be written after the
    // loop.
    KPTR<KFRAME> run(frame);
    frame->next_action = action;
    try {
        while (k_current_frame() != k_base_frame()) {
            KFRAME* current = k_current_frame();
            // Tested before the general pop so that this run's own frame is not popped inside the
            // loop.
            if (current == frame && !current->next_action)
                break;
            if (current->flags & kFrameStop)
                break;
            if (!current->next_action) {
                k_pop_frame();
                continue;
            }
            if (current->state == kStateFunc)
                current->state = kStateMacro;
            // States that wait for time or input cannot be served here, as this loop does not
            // return to its caller in between.
            if (current->state != kStateMacro && current->state != kStateKfunc && current->state != kStatePlay)
                k_error("Inappropriate interactive command");
            StepAction(current);
        }
    } catch (...) {
        // Only the borrowed frame is repaired. Pushed frames stay for whoever catches the error,
        // such as `k_execute`, which pops back to its starting frame.
        if (reused)
            frame->flags &= ~kFrameInUse;
        throw;
    }
    if (reused) {
        frame->flags &= ~kFrameInUse;
    } else if (k_current_frame() == frame) {
        // Popping hands the result to the caller's frame; on a reused frame it is already in
        // place.
        k_pop_frame();
    }
}

// Wraps the text in a nameless command and compiles it on a frame of its own. Two frames are then
// on the stack, that one and the function call's frame, and nothing has run yet.
void k_compile_statement(const char* text, int run_type) {
    KFRAME* frame = k_push_frame();
    auto* command = new KCOMMAND;
    command->owned = new KCOMMAND::Owned;
    command->owned->record.name = "";
    command->record = &command->owned->record;
    auto* program = new PGM;
    command->owned->program = program;
    program->run_type = std::uint8_t(run_type);
    program->source = text;
    frame->command = command;
    frame->state = kStatePlay;
    k_compile_program();
    frame->state = kStateMacro;
    // This action lives on the stack and is marked as not from the heap; `CallKfunc` takes only
    // the command from it.
    ACTION call(kActKfunc, 0);
    call.SetFlags(kObjNotHeap);
    call.command = command;
    CallKfunc(&call);
}

void k_run_until(KFRAME* frame) {
    KFRAME* current = k_current_frame();
    // Makes `k_run_action` work on this very frame, where the program's locals are, instead of
    // pushing another.
    current->flags = (current->flags | kFrameReusable) & ~kFrameInUse;
    if (current->next_action)
        k_run_action(current->next_action);
    // Each pop moves the result one frame outward, so after a `k_execute` call it goes from the
    // function's frame through the statement's frame to `frame`.
    k_pop_to_frame(frame);
}

KVAL k_execute(const char* text) {
    KFRAME* remembered = k_current_frame();
    KPTR<KFRAME> keep(remembered == k_base_frame() ? nullptr : remembered);
    try {
        k_compile_statement(text, kRunEditor);
        k_run_until(remembered);
    } catch (...) {
        // Removes the frames this call left behind before the error goes on to the caller.
        k_pop_to_frame(remembered);
        throw;
    }
    KVAL result;
    k_copy_val(&k_current_frame()->result, &result);
    return result;
}

// Runs the text behind a marked boundary frame and reports a K error as text. Exceptions of other
// types pass through.
KVAL k_execute_safe(const char* text, std::string& error) {
    error.clear();
    KFRAME* boundary = k_push_frame();
    boundary->flags |= kFrameErrorBoundary;
    KPTR<KFRAME> keep(boundary);
    KVAL result;
    try {
        k_execute(text);
    } catch (const FOLIO_EXCEPTION& exception) {
        error = exception.Message();
        k_pop_to_frame(boundary);
    }
    // Read from the boundary frame, where `k_execute` leaves the result besides returning it.
    k_copy_val(&boundary->result, &result);
    if (k_current_frame() == boundary)
        k_pop_frame();
    return result;
}

// Does one portion of playing. It returns 0 when a step is done, -1 when nothing can run for now,
// and 5 when an action has been announced and waits for `k_release_action`.
int k_play_step() {
    const EngineRun running;
    for (;;) {
        KFRAME* frame = k_current_frame();
        if (frame == k_base_frame())
            return -1;
        if (frame->flags & kFrameStop) {
            k_pop_frame();
            return 0;
        }
        if (frame->state == kStateFunc || frame->state == kStateKfunc)
            frame->state = kStateMacro;
        switch (frame->state) {
        case kStateMacro: break;
        case kStatePlay: frame->state = kStateMacro; return -1;
        case kStateInput: frame->state = kStateMacro; return 0;
        // The state to resume was saved in the frame, and the loop judges it anew without ending
        // the step.
        case kStateTrigger: frame->state = frame->resume_state; continue;
        case kStateWait:
            // Before the wake time the state is left alone, so a later call tests it again.
            if (std::int64_t(Clock::TickMs64()) < frame->wake)
                return -1;
            frame->state = frame->resume_state;
            continue;
        default: return -1;
        }
        if (!frame->next_action) {
            k_pop_frame();
            continue;
        }
        ACTION* action = frame->next_action;
        k_set_error_pos(action->position);
        // The action is not consumed when announced: `next_action` still points at it when the
        // released step comes.
        if (action->kind & kActAnnounce) {
            if (g_announce == kNothingAnnounced) {
                g_announce = kAnnounced;
                return 5;
            }
            if (g_announce != kReleased)
                k_error("Unexpected command");
            g_announce = kNothingAnnounced;
        }
        StepAction(frame);
        // Fetched again because the action may have pushed or popped a frame.
        KFRAME* now = k_current_frame();
        ACTION* next = now->next_action;
        // No-ops and branches are run through within the same step, so one call does not end on
        // mere control flow.
        if (!next || (next->Kind() != kActNop && next->Kind() != kActBranch))
            return 0;
    }
}

// Valid only after a step has returned 5; the step made here runs the announced action.
void k_release_action() {
    if (g_announce != kAnnounced)
        k_error("do_btn called unexpectedly");
    g_announce = kReleased;
    k_play_step();
}

// Plays one step for a caller that does not treat announcements specially, releasing an announced
// action at once.
void k_play_message() {
    if (k_play_step() == 5)
        k_release_action();
}

}  // namespace fw::titler

namespace fw::titler {
namespace {

constexpr const char* kRunStateNames[] = {"User ", "Macro", "PAUSE", "WAIT ", "TRIG ",
                                          "FUNC ", "KFUNC", "PLAY ", "Rendr", "Input"};
// Zero means that no delay is set.
std::int64_t g_delay_deadline = 0;
bool (*g_rendering_done)() = nullptr;

bool IsUserProgram(const PGM* program) {
    if (!program || program->internal)
        return false;
    switch (program->run_type) {
    case 1: case 4: case 5: case 6: case 8: return false;
    // The search from position 0 is a prefix test: "__x" is excluded and "a__x" is not.
    case 3: return !program->name.empty() && program->name.rfind("__", 0) != 0;
    default: return true;
    }
}

// Gives two views of the current state. The recorder's view hides states in which no command of a
// program is at work; the other hides running programs that are not the user's.
int ReportedState(bool for_recorder) {
    KFRAME* frame = k_current_frame();
    const int state = frame ? int(frame->state) : int(kStateUser);
    if (for_recorder) {
        if (state == kStateUser || state == kStatePause || state == kStateTrigger || state == kStateFunc)
            return 0;
        if (state == kStateMacro && !frame->command)
            return 0;
        return state;
    }
    if ((state == kStateMacro || state == kStateFunc || state == kStatePlay) && !k_user_program_running())
        return 0;
    return state;
}

}  // namespace

int k_active_run_state() { return ReportedState(true); }
int k_run_state() { return ReportedState(false); }

const char* k_run_state_name() {
    const int state = k_run_state();
    return state >= 0 && state < int(std::size(kRunStateNames)) ? kRunStateNames[state] : "?????";
}

// Looks through the whole chain, so a helper program called from a user's program still counts as
// a user program running.
bool k_user_program_running() {
    for (KFRAME* frame = k_current_frame(); frame; frame = Caller(frame))
        if (IsUserProgram(ProgramOf(frame->command.get())))
            return true;
    return false;
}

// The innermost program with a usable name wins; nameless ones and those beginning with "__" are
// passed over.
std::string k_running_program_name() {
    for (KFRAME* frame = k_current_frame(); frame; frame = Caller(frame))
        if (PGM* program = ProgramOf(frame->command.get());
            program && !program->name.empty() && program->name.rfind("__", 0) != 0)
            return program->name;
    return {};
}

KFRAME* k_find_error_boundary(KFRAME* frame) {
    for (KFRAME* at = frame; at; at = Caller(at))
        if (at->flags & kFrameErrorBoundary)
            return at;
    return nullptr;
}

KFRAME* k_running_rendr(KFRAME* frame) {
    for (KFRAME* at = frame; at; at = Caller(at))
        if (at->state == kStateRender)
            return at;
    return nullptr;
}

// With an object, the result is cleared only if it refers to that object, which drops the frame's
// reference to it. Null clears the result whatever it holds.
void k_clear_result(KOBJ* object) {
    KVAL& result = k_current_frame()->result;
    if (!object || (result.kind == kObject && result.u.object == object))
        k_free_val(&result);
}

void SetRenderingDoneTest(bool (*done)()) { g_rendering_done = done; }

void k_set_delay(std::int32_t milliseconds) {
    // Ignored while nothing is playing. A new delay replaces an earlier one.
    if (k_play_ready())
        g_delay_deadline = std::int64_t(Clock::TickMs64()) + milliseconds;
}

// Tells the caller whether to step: 0 means nothing to play, 1 means step now, and a larger number
// means not yet. For timed waits it is the milliseconds left, so 250 when the wake time is 250 ms
// ahead.
int k_play_ready() {
    KFRAME* frame = k_current_frame();
    if (!frame || frame == k_base_frame())
        return 0;
    if (frame->flags & kFrameStop)
        return 1;
    const std::int64_t now = std::int64_t(Clock::TickMs64());
    auto wait = [&]() -> int {
        const std::int64_t left = frame->wake - now;
        // A time already reached gives 1 and not 0, which would mean that nothing is playing.
        return left > 0 ? int(std::min<std::int64_t>(left, INT32_MAX)) : 1;
    };
    switch (frame->state) {
    case kStateUser: case kStatePause: case kStateFunc: return 0;
    case kStateTrigger: return 1;
    case kStateRender: return !g_rendering_done || g_rendering_done() ? 1 : 2;
    // Input without a wake time has no end to count towards, so it reports 2.
    case kStateInput: return frame->wake ? wait() : 2;
    case kStateWait: return wait();
    default:
        // The delay holds back only the states not listed above. Its deadline is cleared once
        // passed, so later calls do not test it again.
        if (!g_delay_deadline)
            return 1;
        if (now < g_delay_deadline)
            return 2;
        g_delay_deadline = 0;
        return 1;
    }
}

}  // namespace fw::titler
