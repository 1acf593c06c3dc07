#pragma once

// The suite's trace log as a loadable module, "tlvnLog.dll". Callers bind its three entries by
// name: LOG_IsActive answers whether logging is on, LOG_SetCheck whether a line of a category and
// level is wanted (and names the category of the lines that this thread writes next), LOG_printf
// writes one line. Formats may use the 64-bit "%I64d" and the 32-bit "%ld" of the suite's code.
//
// Settings, read when LOG_IsActive is called: the current user's "Software\Talverne Systems\Log",
// "Active" (non-zero: on) and "Level" (the highest level written, 48 when missing); a value named
// after a category gives that category its own highest level. Lines go to "tlvnLog.txt" in the
// user's state folder. Any thread.

#include <string>

#include "platform/object/module.h"

namespace fw::tlvnlog {

inline constexpr const char* kLogFile = "tlvnLog.dll";
inline constexpr const char* kSettingsKey = "Software\\Talverne Systems\\Log";
inline constexpr int kDefaultLevel = 48;

const ModuleRecord& LogModule();

// Where the lines go.
std::string LogFilePath();

// The entries as the module record names them.
int LogIsActive();
int LogSetCheck(const char* category, int level);
int LogPrintf(const char* format, ...);

// The suite's own format marks turned into the standard ones: "%I64d" into "%lld", "%ld" into
// "%d" (the suite's LONG is 32 bits).
std::string StandardFormat(const char* format);

}  // namespace fw::tlvnlog
