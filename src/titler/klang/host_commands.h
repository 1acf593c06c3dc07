#pragma once

// Small commands that reach the editor's undo store and the host: undo, redo, beep, heapdump,
// and the system variable @version.

#include <cstdint>
#include <string>

#include "titler/klang/kcommand.h"

namespace fw::titler {

// The editor's undo store, installed by the editor while it runs. A checkpoint gathers what the
// commands performed while it is open change into one undo step; checkpoints nest.
struct UndoStore {
    virtual ~UndoStore() = default;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    // Enabled and not suspended.
    virtual bool CheckpointsEnabled() const = 0;
    // `for_frame`: opened once for a whole typed line or macro; `undo_command`: the undo command's own.
    virtual void OpenCheckpoint(bool for_frame, bool undo_command) = 0;
    virtual void NameCheckpoint(const std::string& name, const std::string& text) = 0;
    // Whether an editor statement names its step by the statement text rather than the command's.
    virtual bool NamesByStatementText() const = 0;
    virtual void CloseCheckpoint() = 0;
    virtual void AbandonCheckpoint() = 0;
};
void SetUndoStore(UndoStore* store);
UndoStore* GetUndoStore();

namespace khost {
void undo();
void redo();
// Sounds a tone of `frequency` hertz for `length` milliseconds and returns when it has ended.
void beep(std::int32_t frequency, std::int32_t length);
std::int32_t heapdump();
}  // namespace khost

// The program's file version text, read once.
const std::string& GetSoftwareVersion();

// Gives undo, redo, beep and heapdump their handlers.
void InstallHostHandlers();
void InstallHostSysvars();

}  // namespace fw::titler
