#pragma once

// Performing commands from the editor's code and from running programs: an action is built from
// a command and typed arguments (never a variable argument list), recorded when the macro
// recorder is on, wrapped in an undo checkpoint when the command is undoable, and performed.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "titler/klang/action.h"
#include "titler/klang/kval.h"

namespace fw::titler {

// Options of `command`.
enum : std::uint32_t {
    kPerformNow = 0x1,
    kRecordContinuation = 0x2,
    kNoRecord = 0x4,
    kAlwaysRecord = 0x8,
    kFillFromStored = 0x10,
    kTextFlag = 0x20,
    kEcho = 0x40,
    kReturnText = 0x10000,
    kNoTrim = 0x20000,
    kFirstIsCommand = 0x40000,
    kReadyAction = 0x80000,
    kBuildOnly = 0x100000,
    kUndoCheckpoint = 0x200000,
};

struct CommandResult {
    // The built action (build only), else none.
    ACTION* action = nullptr;
    // The command's result when it was performed and its result kind is integer.
    std::int32_t value = 0;
};

// Arguments in parameter order. A list parameter takes an integer count followed by that many
// values. An undefined value, kNoInt (for choices also -1), kNoReal or a null text or object is
// unsupplied and takes the parameter's default. With kReturnText the call's text goes to `text`.
CommandResult command(std::uint32_t options, KCOMMAND* command, std::span<const KVAL> arguments,
                      std::string* text = nullptr);
// The command whose handler is `routine` ("command: C routine not a command!!!").
CommandResult command(std::uint32_t options, const void* routine, std::span<const KVAL> arguments,
                      std::string* text = nullptr);
// A bound COMMAND action of a running program.
CommandResult command(std::uint32_t options, ACTION* ready, std::string* text = nullptr);

// With kReturnText: at most `size` - 1 bytes of the text, terminated; nothing when size is 0.
CommandResult command_to_buffer(std::uint32_t options, char* buffer, std::size_t size, const void* routine,
                                std::span<const KVAL> arguments);
// Builds the call's action without performing it; it becomes the frame's pending action.
ACTION* command_action(const void* routine, std::span<const KVAL> arguments);

// Builds a COMMAND action from routine arguments, held by `holder`.
ACTION* k_action_from_c_args(std::uint32_t options, KCOMMAND* command, KPTR<ACTION>& holder,
                             std::span<const KVAL> arguments);
// The same, as a new floating action (what an object's MakeAction answers).
ACTION* k_action_from_c_args(std::uint32_t options, KCOMMAND* command, std::span<const KVAL> arguments);
// Performs a bound COMMAND action; the integer result for integer commands, else 0.
std::int32_t perform_argaction(ACTION* action);
// Runs `work` as though no command were running: a command that replays the text of earlier steps
// (redo) lets their commands run as they did the first time, also those that cannot be called from
// inside another command.
void k_run_outside_command(const std::function<void()>& work);
// A complete, defaulted COMMAND action copied from the one that made `object`, or none.
ACTION* k_object_action(KOBJ* object);
// The statement text of a call.
std::string k_command_text(std::uint32_t options, ACTION* action);

// The editor frame's request for an idle pass after a performed command.
void SetIdleRequester(void (*request)());
// Asks the editor frame for an idle pass (nothing before it set its requester).
void RequestEditorIdle();

}  // namespace fw::titler
