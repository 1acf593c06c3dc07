#pragma once

// Small commands that reach the editor's undo store and the host: undo, redo, beep, heapdump,
// and the system variable @version.

#include <cstdint>
#include <string>

#include "titler/klang/kcommand.h"

namespace fw::titler {

// The editor's undo store, installed by the editor while it runs.
struct UndoStore {
    virtual ~UndoStore() = default;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
};
void SetUndoStore(UndoStore* store);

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
