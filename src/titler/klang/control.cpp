/*
 * Runs the control statements while a program compiles, turning them into labels and branches in
 * its code list. if, for, while and loop push a compile frame that holds the end label and the
 * targets still to be settled; elseif, else, break and continue read that frame, and end places
 * the label and pops it. Statements between these calls append their own actions, so the order of
 * Append and Branch calls is the order of the finished code.
 */
#include "titler/klang/control.h"

#include <string>

#include "titler/klang/command_tables.h"
#include "titler/klang/compiler.h"
#include "titler/klang/eval.h"
#include "titler/klang/kerror.h"
#include "titler/klang/ksym.h"

namespace fw::titler {
namespace {

void Append(ACTION* action) { k_compiling_program()->code->Attach(action, kAttachLastChild); }

ACTION* Label() {
    // The label is in no list yet. The caller either appends it or holds it in the frame's KPTR
    // until end_statement places it.
    auto* label = new ACTION(kActNop, 0);
    return label;
}

// A BRANCH: slot 0 is taken when the last result is false, slot 1 when it is true.
ACTION* Branch(ACTION* if_false, ACTION* if_true) {
    auto* branch = new ACTION(kActBranch, 2);
    if (if_false)
        k_set_object_ref(if_false, &branch->slots[0]);
    if (if_true)
        k_set_object_ref(if_true, &branch->slots[1]);
    Append(branch);
    return branch;
}

void SetTarget(ACTION* branch, int which, ACTION* target) { k_set_object_ref(target, &branch->slots[which]); }

// The nearest frame out through ifs and groups: the loop, if any.
CPLFRAME* EnclosingLoop() {
    // A definition or program frame also stops the walk. It has no loop_end or continue_target, so
    // a break inside a definition is refused rather than tied to a loop around that definition.
    for (CPLFRAME* frame = k_current_compile_frame(); frame && frame != k_base_compile_frame();
         frame = dynamic_cast<CPLFRAME*>(frame->Previous()))
        if (frame->kind != kCplIf && frame->kind != kCplGroup && frame->kind != kCplBracket)
            return frame;
    return nullptr;
}

void Loop(ACTION* initial, ACTION* test, ACTION* step) {
    CPLFRAME* frame = k_push_cplframe(kCplLoop);
    frame->opening_position = k_statement_position();
    frame->loop_end = Label();
    if (initial)
        Append(initial);
    // With a step the code runs: initial, jump to test, step, test, exit branch, body, jump to
    // step. The first jump keeps the step from running before the first pass, and continue goes to
    // the step so that it is not missed.
    if (step) {
        ACTION* jump = Branch(nullptr, nullptr);
        Append(step);
        frame->continue_target = step;
        Append(test);
        SetTarget(jump, 0, test);
        SetTarget(jump, 1, test);
    } else {
        Append(test);
        frame->continue_target = test;
    }
    // Slot 1 stays empty, so a true test runs on into the body that follows.
    Branch(frame->loop_end.get(), nullptr);
}

// A constant or three-item expression action for the loop counter.
ACTION* CounterExpression(KOBJ* counter, const KVAL* operand, int operation) {
    // Counter, operand and operation are in postfix order, with an end mark in the fourth slot.
    auto* action = new ACTION(kActExpression, 4);
    action->position = operand->position;
    k_set_object(counter, &action->slots[0]);
    k_copy_val(operand, &action->slots[1]);
    action->slots[2].kind = std::uint8_t(operation);
    action->slots[3].kind = kEndOfElements;
    return action;
}

ACTION* Constant(std::int32_t value, std::int32_t position) {
    auto* action = new ACTION(kActExpression, 2);
    action->position = position;
    k_set_int(value, &action->slots[0]);
    action->slots[1].kind = kEndOfElements;
    return action;
}

}  // namespace

namespace kcontrol {

void if_statement(ACTION* test) {
    CPLFRAME* frame = k_push_cplframe(kCplIf);
    frame->opening_position = k_statement_position();
    Append(test);
    frame->if_end = Label();
    // A false test goes to the end label by default, so an if with no else needs no later change.
    // elseif and else move this target to their own code.
    frame->pending_branch = Branch(frame->if_end.get(), nullptr);
}

void elseif_statement(ACTION* test) {
    CPLFRAME* frame = k_current_compile_frame();
    if (frame->kind != kCplIf || !frame->pending_branch)
        k_error("Misplaced elseif");
    // Closes the body before it: once that body has run, both slots jump past the remaining tests.
    // This must come before the new test is appended, or the earlier body would run into it.
    Branch(frame->if_end.get(), frame->if_end.get());
    Append(test);
    SetTarget(frame->pending_branch, 0, test);
    frame->pending_branch = Branch(frame->if_end.get(), nullptr);
}

void else_statement(ACTION* command) {
    CPLFRAME* frame = k_current_compile_frame();
    if (frame->kind != kCplIf || !frame->pending_branch)
        k_error("Misplaced else");
    Branch(frame->if_end.get(), frame->if_end.get());
    // The label gives the false branch a target even when no command follows else on its line.
    ACTION* label = Label();
    Append(label);
    SetTarget(frame->pending_branch, 0, label);
    if (command)
        Append(command);
    // With no branch pending, a second else or a later elseif in the same if is refused.
    frame->pending_branch = nullptr;
}

void for_statement(ACTION* initial, ACTION* test, ACTION* step) { Loop(initial, test, step); }

void while_statement(ACTION* test) { Loop(nullptr, test, nullptr); }

void loop_statement(KVAL* count) {
    if (!count || count->kind == kUndefined) {
        // Without a count the test is the constant 1, so the loop goes on until a break or return
        // leaves it.
        Loop(nullptr, Constant(1, count ? count->position : 0), nullptr);
        return;
    }
    PGM* program = k_compiling_program();
    // With local_count at 4 the counter is '$4_LOOP'. For a count of 3 it is set to 3 and tested
    // for being greater than 0 before each pass; the step with operand 1 runs between passes.
    const std::string name = std::to_string(program->local_count) + "_LOOP";
    KSYM* counter = k_make_symbol(("$" + name).c_str(), kSymLocal);
    KVAL zero, one;
    k_set_int(0, &zero);
    k_set_int(1, &one);
    Loop(CounterExpression(counter, count, kOpAssign), CounterExpression(counter, &zero, kOpGreater),
         CounterExpression(counter, &one, 32));
}

void break_statement() {
    CPLFRAME* loop = EnclosingLoop();
    if (!loop || !loop->loop_end)
        k_error("Misplaced break");
    Branch(loop->loop_end.get(), loop->loop_end.get());
}

void continue_statement() {
    CPLFRAME* loop = EnclosingLoop();
    if (!loop || !loop->continue_target)
        k_error("Misplaced continue");
    Branch(loop->continue_target, loop->continue_target);
}

void end_statement() {
    CPLFRAME* frame = k_current_compile_frame();
    if (frame->kind == kCplLoop) {
        // The jump back must come before the end label, so that a false test or a break lands
        // beyond it.
        Branch(frame->continue_target, frame->continue_target);
        Append(frame->loop_end.get());
    } else if (frame->kind == kCplIf) {
        Append(frame->if_end.get());
    } else if (frame->kind != kCplDefinition) {
        k_error("Misplaced end");
    }
    k_pop_cplframe();
}

void return_statement(ACTION* value) {
    // The value goes just before the return action, so it is the last thing evaluated when the
    // return runs.
    if (value)
        Append(value);
    Append(new ACTION(kActReturn, 0));
}

}  // namespace kcontrol

namespace {

constexpr std::uint32_t kDelayed = kTypeAny | kParUnevaluated;
constexpr std::uint32_t kCompileTime = kCmdStatement | kCmdNoResult;

constexpr ParamRecord Param(const char* name, std::uint32_t flags) {
    return {name, nullptr, flags, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0};
}

// Each list closes with a record flagged kParLast, since only a pointer is passed on, without a
// length. The kDelayed parameters reach their handlers as actions to place in the code; the loop
// count arrives as a KVAL.
const ParamRecord kTestParam[] = {Param("test", kDelayed | kParLast)};
const ParamRecord kCommandParam[] = {Param("command", kDelayed | kParMayBeUndefined | kParLast)};
const ParamRecord kForParams[] = {Param("init", kDelayed | kParMayBeUndefined), Param("test", kDelayed),
                                  Param("incr", kDelayed | kParMayBeUndefined | kParLast)};
const ParamRecord kCountParam[] = {Param("count", kTypeAny | kParMayBeUndefined | kParLast)};
const ParamRecord kExpressionParam[] = {Param("expression", kDelayed | kParMayBeUndefined | kParLast)};

}  // namespace

void InstallControlHandlers() {
    InstallHandler<&kcontrol::if_statement>("if", kTestParam);
    InstallHandler<&kcontrol::elseif_statement>("elseif", kTestParam);
    InstallHandler<&kcontrol::else_statement>("else", kCommandParam);
    InstallHandler<&kcontrol::for_statement>("for", kForParams);
    InstallHandler<&kcontrol::while_statement>("while", kTestParam);
    InstallHandler<&kcontrol::loop_statement>("loop", kCountParam);
    InstallHandler<&kcontrol::break_statement>("break");
    InstallHandler<&kcontrol::continue_statement>("continue");
    InstallHandler<&kcontrol::end_statement>("end");
    InstallHandler<&kcontrol::return_statement>("return", kExpressionParam);
}

}  // namespace fw::titler
