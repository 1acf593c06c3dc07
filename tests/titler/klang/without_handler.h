#pragma once

#include "titler/klang/command_tables.h"
#include "titler/klang/kcommand.h"

namespace fw::titler::testing {

// Takes a built-in command's handler away while it lives, as in a program in which the part
// that owns the command is not set up, and gives it back afterwards.
class WithoutHandler {
public:
    explicit WithoutHandler(const char* name) : _name(name), _row(*Registered(name)->record) {
        InstallCommandHandler(_name, nullptr, nullptr, nullptr, ResultType());
    }
    ~WithoutHandler() { InstallCommandHandler(_name, _row.unpack, _row.routine, _row.params, ResultType()); }
    WithoutHandler(const WithoutHandler&) = delete;
    WithoutHandler& operator=(const WithoutHandler&) = delete;

private:
    // The built-in commands are registered before one is looked up, also in a test that runs alone.
    static KCOMMAND* Registered(const char* name) {
        k_register_builtins();
        return FindBuiltinCommand(name);
    }
    int ResultType() const { return (_row.flags & kCmdNoResult) ? -1 : int(_row.flags & kTypeMask); }

    const char* _name;
    CommandRecord _row;
};

}  // namespace fw::titler::testing
