/*
 * Turns a command and plain argument values into an action and carries that action out. The
 * `command` overloads meet in `Perform`, which builds or takes over the action, writes its
 * statement text for the recorder, the caller or the checkpoint name, and then either parks it on
 * the current frame or hands it to `perform_argaction`. Undo checkpoints are opened before the
 * action runs and closed or abandoned after it, so the store's nesting stays balanced when a
 * command throws. The current frame links the two halves: it holds the running action, the pending
 * one and the flag for its outer checkpoint.
 */
#include "titler/klang/perform.h"

#include <algorithm>
#include <cstring>

#include "titler/klang/command_tables.h"
#include "titler/klang/frame.h"
#include "titler/klang/host_commands.h"
#include "titler/klang/kenum.h"
#include "titler/klang/kerror.h"
#include "titler/klang/lexer.h"
#include "titler/klang/program.h"
#include "titler/klang/recorder.h"

namespace fw::titler {
namespace {

// Set in a frame's flags once `Perform` has opened the outer checkpoint for it. `k_reset_frame`
// clears the same bit by its literal value 0x4000, so the two must change together.
constexpr std::uint32_t kFrameCheckpoint = 0x4000;

void (*g_idle_request)() = nullptr;

// Zero stands for no flags when there is no command or it has no record, so callers can test bits
// without a null check.
std::uint32_t Flags(const KCOMMAND* command) {
    return command && command->record ? command->record->flags : 0;
}

// Decides whether an argument counts as left out. The same number can differ by parameter type: -1
// is unsupplied for a choice but an ordinary value for an integer.
bool IsUnsupplied(const KVAL& value, KPARAM* param) {
    switch (value.kind) {
        case kUndefined:
            return true;
        case kInt: {
            const std::uint32_t type = param->record ? param->record->flags & kTypeMask : kTypeAny;
            // A null integer can stand for a missing text or object. Integer and choice parameters
            // are exempt because a null there is a usable number.
            if (value.IsNull() && type != kTypeInt && type != kTypeChoice)
                return true;
            return value.u.i == kNoInt || (type == kTypeChoice && value.u.i == -1);
        }
        case kReal:
            return value.u.d == kNoReal;
        case kString:
            return k_string_data(&value) == nullptr;
        case kObject:
            return value.u.object == nullptr;
        default:
            return false;
    }
}

// The value of one routine argument as its parameter's kind.
void StoreArgument(std::uint32_t options, KPARAM* param, const KVAL& argument, KVAL* slot) {
    const std::uint32_t flags = param->record ? param->record->flags : 0;
    k_copy_val(&argument, slot);
    const int kind = k_kind_of_type(flags);
    // Unevaluated parameters keep the value as given, and objects are not forced into a number or
    // text.
    if (!(flags & kParUnevaluated) && slot->kind != kObject &&
        (kind == kInt || kind == kReal || kind == kString))
        k_coerce(slot, kind);
    // A built action holds a choice by name instead of number. A number with no name in the
    // parameter's list stays a number.
    if ((options & kBuildOnly) && (flags & kTypeMask) == kTypeChoice && slot->kind == kInt) {
        if (const EnumChoice* choices = param_choices(param))
            if (const char* name = enum_name(choices, slot->u.i))
                k_set_string(name, slot);
    }
}

// Strips blanks and tabs at both ends, but not line breaks. In "  a b" plus a tab, the first kept
// index is 2 and the last is 4, so three characters remain; a text of blanks alone becomes empty.
void Trim(std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

PGM* ProgramOfFrame(KFRAME* frame) {
    KCOMMAND* command = frame ? frame->command.get() : nullptr;
    return command && command->owned ? command->owned->program.get() : nullptr;
}

// Chooses the checkpoint's name by how the frame's program was started. A frame without a program
// counts as an editor run and is named after the command.
void NameCheckpoint(UndoStore* store, KFRAME* frame, KCOMMAND* command, const std::string& command_text) {
    PGM* program = ProgramOfFrame(frame);
    const int run_type = program ? int(program->run_type) : int(kRunEditor);
    if (run_type == kRunTyped) {
        store->NameCheckpoint("command", program->source);
    } else if (run_type == kRunEditor) {
        // The statement text replaces the command's own text only when there is a program to take
        // it from and the store asks for it.
        const bool by_statement = program && store->NamesByStatementText();
        store->NameCheckpoint(CommandDisplayName(command->Name()),
                              by_statement ? program->source : command_text);
    } else {
        store->NameCheckpoint("macro", "play");
    }
}

CommandResult Perform(std::uint32_t options, KCOMMAND* command, ACTION* ready,
                      std::span<const KVAL> arguments, std::string* text) {
    // Building alone excludes the options that need a performed or ready action. Since the
    // ready-action overload adds kReadyAction, passing kBuildOnly to it ends here too.
    if ((options & kBuildOnly) &&
        (options & (kReadyAction | kReturnText | kEcho | kAlwaysRecord | kPerformNow)))
        k_error("command: illegal combination of options");
    // Holds a reference for the whole call, so a newly built action outlives the handler that
    // reads it.
    KPTR<ACTION> action;
    if (ready) {
        if (!ready->Command())
            k_error("Action has no KCOMMAND??");
        action = ready;
        command = ready->Command();
    } else {
        k_action_from_c_args(options, command, action, arguments);
    }
    KFRAME* frame = k_current_frame();
    frame->current_action = action.get();
    const bool nested = ready != nullptr;
    const bool perform = (options & kPerformNow) && !(options & kBuildOnly);

    UndoStore* store = GetUndoStore();
    if ((Flags(command) & kCmdUndoable) && perform)
        options |= kUndoCheckpoint;
    // After this the bit implies a store with checkpoints enabled, which is why the later use of
    // `store` under it has no null test.
    if (!store || !store->CheckpointsEnabled())
        options &= ~kUndoCheckpoint;

    // The text is made before the action runs, so it shows the arguments as they were at the call.
    // One string serves the recorder, the caller and the checkpoint name.
    std::string command_text;
    const bool recorder_on = IsRecording();
    const bool build_text = (options & (kAlwaysRecord | kReturnText | kUndoCheckpoint)) ||
                            (perform && !nested && recorder_on && !(options & kNoRecord));
    if (build_text) {
        command_text = k_command_text(options, action.get());
        if ((options & kAlwaysRecord) || (recorder_on && perform && !(options & kNoRecord)))
            AppendLearnLine(command_text, !(options & kRecordContinuation), true);
        if ((options & kReturnText) && text)
            *text = command_text;
    }

    // The frame's `pending` takes over the reference before the local one goes. The raw pointer in
    // the result therefore lasts until `pending` is replaced or the frame is reset, unless the
    // caller holds it too.
    if (options & kBuildOnly) {
        frame->pending = action;
        frame->current_action = nullptr;
        return {action.get(), 0};
    }
    CommandResult result;
    if (!perform) {
        frame->current_action = nullptr;
        return result;
    }

    int opened = 0;
    PGM* program = ProgramOfFrame(frame);
    const bool typed_or_macro = program && (program->run_type == kRunTyped || program->run_type == kRunMacro);
    // The frame flag limits this outer checkpoint to the first performed command of a typed or
    // macro program's frame. An undoable command then opens a second one inside it, making
    // `opened` 2.
    if (store && store->CheckpointsEnabled() && typed_or_macro && !(frame->flags & kFrameCheckpoint)) {
        frame->flags |= kFrameCheckpoint;
        store->OpenCheckpoint(true, false);
        ++opened;
    }
    if (options & kUndoCheckpoint) {
        store->OpenCheckpoint((frame->flags & kFrameCheckpoint) != 0, (Flags(command) & kCmdUndo) != 0);
        ++opened;
    }
    if (opened)
        NameCheckpoint(store, frame, command, command_text);
    try {
        result.value = perform_argaction(action.get());
    } catch (...) {
        // Gives back as many checkpoints as were opened here, one or two, so those of an enclosing
        // call are left alone.
        for (int i = 0; i < opened; ++i)
            store->AbandonCheckpoint();
        frame->current_action = nullptr;
        throw;
    }
    for (int i = 0; i < opened; ++i)
        store->CloseCheckpoint();
    frame->current_action = nullptr;
    // Reached only when the command did not throw; a failed command asks for no idle pass.
    if (g_idle_request)
        g_idle_request();
    return result;
}

}  // namespace

ACTION* k_action_from_c_args(std::uint32_t options, KCOMMAND* command, KPTR<ACTION>& holder,
                             std::span<const KVAL> arguments) {
    holder = k_action_from_c_args(options, command, arguments);
    return holder.get();
}

// Lays the arguments out as slot 0 for the command's name, then the values in parameter order,
// then an end slot. With an integer parameter and a list parameter, {5, 2, 7, 9} gives values 5, 7
// and 9 with parameter indexes 0, 1 and 1, in an action of five slots.
ACTION* k_action_from_c_args(std::uint32_t options, KCOMMAND* command, std::span<const KVAL> arguments) {
    const int params = command->ChildCount();
    std::vector<KVAL> slots;
    std::size_t at = 0;
    for (int p = 0; p < params; ++p) {
        KPARAM* param = command->Param(p);
        const std::uint32_t flags = param->record ? param->record->flags : 0;
        if (flags & kParList) {
            const std::int32_t count = at < arguments.size() ? k_int(&arguments[at++]) : 0;
            // The count comes from the caller, so it is checked against what is left before any
            // list value is read.
            if (count < 0 || at + std::size_t(count) > arguments.size())
                k_error("too many parameters!!");
            for (std::int32_t i = 0; i < count; ++i) {
                slots.emplace_back();
                StoreArgument(options, param, arguments[at++], &slots.back());
                slots.back().param_index = std::uint8_t(p);
            }
            continue;
        }
        KVAL argument = at < arguments.size() ? arguments[at] : KVAL();
        ++at;
        slots.emplace_back();
        KVAL* slot = &slots.back();
        if (IsUnsupplied(argument, param)) {
            // A stored value takes precedence over the declared default only under
            // kFillFromStored.
            if ((options & kFillFromStored) && param->stored.kind != kUndefined)
                k_copy_val(&param->stored, slot);
            else
                k_default_argument(param, slot);
            if (slot->kind == kUndefined && !(flags & kParMayBeUndefined))
                k_error("exec command: unsupplied param '%s'", param->Name());
        } else {
            StoreArgument(options, param, argument, slot);
        }
        slot->param_index = std::uint8_t(p);
        if ((flags & kTypeMask) == kTypeAny)
            slot->marks |= kMarkAnyValue;
    }
    // Values left over after the last parameter are an error rather than being dropped.
    if (at < arguments.size())
        k_error("too many parameters!!");
    auto* action = new ACTION(kActCommand, int(slots.size()) + 2);
    action->command = command;
    k_set_string(command->Name(), &action->slots[0]);
    for (std::size_t i = 0; i < slots.size(); ++i)
        k_move_val(&slots[i], &action->slots[i + 1]);
    action->slots[slots.size() + 1].kind = kEndOfElements;
    // The index 255 keeps the end slot from matching a parameter when slots are searched by
    // `param_index`, as `perform_argaction` does.
    action->slots[slots.size() + 1].param_index = 255;
    return action;
}

std::string k_command_text(std::uint32_t options, ACTION* action) {
    std::string text;
    CommandStatementText(options & kTextFlag, action, text);
    if (!(options & kNoTrim))
        Trim(text);
    return text;
}

CommandResult command(std::uint32_t options, KCOMMAND* command, std::span<const KVAL> arguments,
                      std::string* text) {
    if (!command)
        k_error("command: C routine not a command!!!");
    return Perform(options, command, nullptr, arguments, text);
}

CommandResult command(std::uint32_t options, const void* routine, std::span<const KVAL> arguments,
                      std::string* text) {
    KCOMMAND* found = FindCommandByRoutine(routine);
    if (!found)
        k_error("command: C routine not a command!!!");
    return Perform(options, found, nullptr, arguments, text);
}

CommandResult command(std::uint32_t options, ACTION* ready, std::string* text) {
    return Perform(options | kReadyAction, nullptr, ready, {}, text);
}

// Cuts the text to fit: with a size of 8, a text of ten bytes gives seven bytes and the
// terminator. Without kReturnText the buffer is left untouched.
CommandResult command_to_buffer(std::uint32_t options, char* buffer, std::size_t size, const void* routine,
                                std::span<const KVAL> arguments) {
    std::string text;
    const CommandResult result = command(options, routine, arguments, &text);
    if ((options & kReturnText) && buffer && size > 0) {
        const std::size_t n = std::min(text.size(), size - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = 0;
    }
    return result;
}

ACTION* command_action(const void* routine, std::span<const KVAL> arguments) {
    return command(kBuildOnly, routine, arguments).action;
}

ACTION* k_object_action(KOBJ* object) {
    if (!object)
        return nullptr;
    KPTR<ACTION> made(object->MakeAction());
    // Only an action bound to a command can be completed, since the parameters to fill come from
    // that command.
    if (!made || !made->Command() || (made->Kind() != kActCommand && made->Kind() != kActKfunc))
        return nullptr;
    KCOMMAND* command = made->Command();
    // Every parameter supplied: the given value, else the default.
    std::vector<KVAL> slots;
    for (int p = 0; p < command->ChildCount(); ++p) {
        KPARAM* param = command->Param(p);
        bool found = false;
        // The search goes on after a match, because a list parameter may own several slots.
        for (int i = 1; i < made->slot_count && made->slots[i].kind != kEndOfElements; ++i)
            if (made->slots[i].param_index == p) {
                slots.emplace_back();
                k_copy_val(&made->slots[i], &slots.back());
                found = true;
            }
        // A list parameter with no items adds no slot; other missing parameters get their default.
        if (!found && !(param->record && (param->record->flags & kParList))) {
            slots.emplace_back();
            k_default_argument(param, &slots.back());
            slots.back().param_index = std::uint8_t(p);
        }
    }
    auto* action = new ACTION(made->Kind(), int(slots.size()) + 2);
    action->command = command;
    k_set_string(command->Name(), &action->slots[0]);
    for (std::size_t i = 0; i < slots.size(); ++i)
        k_move_val(&slots[i], &action->slots[i + 1]);
    action->slots[slots.size() + 1].kind = kEndOfElements;
    action->slots[slots.size() + 1].param_index = 255;
    return action;
}

void SetIdleRequester(void (*request)()) {
    g_idle_request = request;
}

void RequestEditorIdle() {
    if (g_idle_request)
        g_idle_request();
}

// Records a line and runs it as one undo step. The line is recorded before it runs, so it stays
// recorded even if running it throws.
KVAL k_execute_learned(const char* text) {
    std::string line = text ? text : "";
    Trim(line);
    AppendLearnLine(line, true, true);
    UndoStore* store = GetUndoStore();
    const bool checkpoint = store && store->CheckpointsEnabled();
    if (checkpoint) {
        std::size_t end = 0;
        // The leading run of name characters is taken as the command's name for the checkpoint.
        while (end < line.size() && k_is_name_char(static_cast<unsigned char>(line[end])))
            ++end;
        store->OpenCheckpoint(false, false);
        store->NameCheckpoint(CommandDisplayName(line.substr(0, end).c_str()), line);
    }
    KVAL result;
    try {
        result = k_execute(text ? text : "");
    } catch (...) {
        // Abandoning in the handler balances the open above before the error travels on.
        if (checkpoint)
            store->AbandonCheckpoint();
        throw;
    }
    if (checkpoint)
        store->CloseCheckpoint();
    return result;
}

}  // namespace fw::titler
