#pragma once

// How the editor's panels and dialogs change a title: by performing a command of the title
// language as the user's own, so that it is one undo step and recorded while a macro is learned.

#include <string>
#include <vector>

#include "titler/klang/kval.h"

namespace fw::titler {

class KOBJ;

KVAL IntArgument(std::int32_t value);
KVAL RealArgument(double value);
KVAL TextArgument(const std::string& text);
KVAL ObjectArgument(KOBJ* object);
// An argument left to the parameter's default.
inline KVAL DefaultArgument() { return KVAL(); }

// Performs `name` with the arguments in parameter order and answers its result (undefined for a
// command without one). An error of the command is shown on the status line (the editor's message
// services) and answered as `error`; nothing is thrown.
KVAL IssueCommand(const char* name, const std::vector<KVAL>& arguments, std::string* error = nullptr);

}  // namespace fw::titler
