#pragma once

// Performing commands from the editor's code: a command record and typed arguments, never a
// variable argument list.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "titler/klang/action.h"
#include "titler/klang/kval.h"

namespace fw::titler {

// Options of `command`.
enum : std::uint32_t {
    kPerformNow = 0x1, kRecordContinuation = 0x2, kNoRecord = 0x4, kAlwaysRecord = 0x8,
    kFillFromStored = 0x10, kTextFlag = 0x20, kEcho = 0x40, kReturnText = 0x10000, kNoTrim = 0x20000,
    kFirstIsCommand = 0x40000, kReadyAction = 0x80000, kBuildOnly = 0x100000, kUndoCheckpoint = 0x200000,
};

// Arguments given as values; an undefined value, kNoInt, kNoReal or a null text/object is unsupplied.
ACTION* command(std::uint32_t options, const void* routine, std::initializer_list<KVAL> arguments,
                std::string* text = nullptr);
ACTION* command(std::uint32_t options, KCOMMAND* command, std::initializer_list<KVAL> arguments,
                std::string* text = nullptr);

}  // namespace fw::titler
