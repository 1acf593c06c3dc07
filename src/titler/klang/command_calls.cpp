/*
 * Generates the bodies of the typed entries: each looks up its built-in by the stringised list
 * name on every call, then hands it to command().
 */
#include "titler/klang/command_calls.h"

#include "titler/klang/kcommand.h"
#include "titler/klang/kerror.h"

namespace fw::titler {
namespace {

KCOMMAND* Builtin(const char* name) {
    KCOMMAND* found = FindBuiltinCommand(name);
    // A miss means that a list entry has no built-in behind it, which shows up at run time, not at
    // link time.
    if (!found)
        k_error("command: C routine not a command!!!");
    return found;
}

}  // namespace

#define FW_K_DEFINE_CALL(name)                                                                         \
    CommandResult call_##name(std::uint32_t options, std::span<const KVAL> arguments, std::string* text) { \
        return command(options | kFirstIsCommand, Builtin(#name), arguments, text);                      \
    }
#define FW_K_DEFINE_ACTION(name)                                                   \
    ACTION* action_##name(std::span<const KVAL> arguments) {                       \
        return command(kBuildOnly | kFirstIsCommand, Builtin(#name), arguments).action; \
    }
FW_K_ISSUED_COMMANDS(FW_K_DEFINE_CALL)
FW_K_ACTION_COMMANDS(FW_K_DEFINE_ACTION)
#undef FW_K_DEFINE_CALL
#undef FW_K_DEFINE_ACTION

}  // namespace fw::titler
