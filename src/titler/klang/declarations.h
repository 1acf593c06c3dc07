#pragma once

// The declarations of the language: global, local and scope make variables (or set the default
// scope of new ones) while a program compiles; free forgets commands, variables, remembered
// parameter values and system-variable values when it runs.

#include <cstdint>

#include "titler/klang/command_table.h"

namespace fw::titler {

namespace kdeclare {
void global_statement(KListCount variables);
void local_statement(KListCount variables);
void scope_statement(std::int32_t range, KListCount variables);
void free_statement(KListCount list, std::int32_t commands, std::int32_t variables, std::int32_t sysvars,
                    std::int32_t params, std::int32_t all);
}  // namespace kdeclare

void InstallDeclarationHandlers();

}  // namespace fw::titler
