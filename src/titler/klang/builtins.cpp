#include "titler/klang/action.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/control.h"
#include "titler/klang/declarations.h"
#include "titler/klang/edit.h"
#include "titler/klang/frame.h"
#include "titler/klang/host_commands.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kobj.h"
#include "titler/klang/math.h"
#include "titler/klang/text_form.h"
#include "titler/klang/recorder.h"
#include "titler/klang/text_functions.h"

namespace fw::titler {

// Gives the language's own commands their handlers, indexes the ten tables once and installs the
// routines of the system variables that the language serves itself.
void k_register_builtins() {
    static const bool registered = [] {
        InstallControlHandlers();
        InstallTextHandlers();
        InstallMathHandlers();
        InstallHostHandlers();
        InstallLearnHandlers();
        InstallEditHandlers();
        InstallDeclarationHandlers();
        InstallHandler<&dup>("dup");
        BuildBuiltinIndex();
        // An object's text form is the call that made it, with break points between arguments.
        SetActionTextWriter([](ACTION* action, int flags) {
            std::string text;
            CommandStatementText(std::uint32_t(flags) | kBreakableBlanks, action, text);
            return text;
        });
        InstallMathSysvars();
        InstallHostSysvars();
        InstallTextSysvars();
        InstallListSysvars();
        return true;
    }();
    (void)registered;
}

}  // namespace fw::titler
