#pragma once

// Finds a library that a codec module loads at run time: by its own path when it has a folder,
// else in the suite's registered folders, else by its bare name. Libraries are only ever found in
// the program's module list, never in the current directory.

#include <functional>
#include <string>

#include "platform/object/module.h"

namespace fw {

// One load attempt of a path; LoadLibraryA by default.
using LoadAttempt = std::function<HMODULE(const std::string& path)>;

// The first successful load, or null (nothing is shown). `key_name`, when given, names the suite's
// product key whose "Main Path" is tried first.
HMODULE LoadCodecModule(const char* file_name, const char* key_name, const LoadAttempt& attempt = {});

// The current directory never changes here, so the bracket around a run of loads keeps nothing:
// the save buffer is left empty and leaving does nothing.
void EnterModuleFolder(char* save_buffer, const char* module_file_name);
void LeaveModuleFolder(char* save_buffer);

}  // namespace fw
