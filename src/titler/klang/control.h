#pragma once

// The control statements of the language (if, elseif, else, for, while, loop, break, continue,
// end, return): commands that run while a program compiles and emit labels and branches.

#include "titler/klang/action.h"

namespace fw::titler {

namespace kcontrol {
void if_statement(ACTION* test);
void elseif_statement(ACTION* test);
void else_statement(ACTION* command);
void for_statement(ACTION* initial, ACTION* test, ACTION* step);
void while_statement(ACTION* test);
void loop_statement(KVAL* count);
void break_statement();
void continue_statement();
void end_statement();
void return_statement(ACTION* value);
}  // namespace kcontrol

// Gives the control statements of the language-and-functions table their handlers.
void InstallControlHandlers();

}  // namespace fw::titler
