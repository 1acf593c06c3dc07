#include "titler/klang/control.h"
#include "titler/klang/host_commands.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/math.h"
#include "titler/klang/text_functions.h"

namespace fw::titler {

// Indexes every built-in command table once, in the registry's order, and installs the routines
// of the system variables that the language serves itself.
void k_register_builtins() {
    static const bool registered = [] {
        RegisterCommandTable(kControlCommands);
        RegisterCommandTable(kTextCommands);
        RegisterCommandTable(kUndoCommands);
        RegisterCommandTable(kMathCommands);
        RegisterCommandTable(kHostCommands);
        InstallMathSysvars();
        InstallHostSysvars();
        InstallTextSysvars();
        return true;
    }();
    (void)registered;
}

}  // namespace fw::titler
