#pragma once

// The ten static tables of built-in commands, in the order in which the registry walks them. Rows
// carry each command's name, parameters, result type, flags, menu command id and category; the
// handler is installed by the part of the titler that owns it, before or after the index is built.

#include <array>

#include "titler/klang/command_table.h"
#include "titler/klang/kcommand.h"

namespace fw::titler {

extern CommandRecord kLanguageTable[];    // language and functions
extern CommandRecord kGraphicTable[];     // graphic editing
extern CommandRecord kHardwareTable[];    // video hardware
extern CommandRecord kGeometryTable[];    // geometry
extern CommandRecord kFileViewTable[];    // files, views, windows and clipboard
extern CommandRecord kPreferenceTable[];  // preferences
extern CommandRecord kUtilityTable[];     // file and device utilities
extern CommandRecord kStyleTable[];       // styles, looks and buttons
extern CommandRecord kUndoTable[];        // undo
extern CommandRecord kColourMathTable[];  // colour and mathematics

inline constexpr int kCommandTableCount = 10;
const std::array<CommandRecord*, kCommandTableCount>& command_tables();

// Gives the built-in command `name` its handler. `params`, when given, replaces the row's own
// parameter records and must name the same parameters in the same order; the handler's result
// type must be the row's. A mismatch or an unknown name is an internal error.
void InstallCommandHandler(const char* name, UnpackRoutine unpack, const void* routine,
                           const ParamRecord* params = nullptr, int result_type = -1);

template <auto Handler>
void InstallHandler(const char* name, const ParamRecord* params = nullptr) {
    using Result = typename unpack_detail::Signature<decltype(Handler)>::Result;
    int type;
    if constexpr (std::is_void_v<Result>)
        type = -1;
    else if constexpr (std::is_same_v<Result, std::int32_t>)
        type = int(kTypeInt);
    else if constexpr (std::is_same_v<Result, double>)
        type = int(kTypeReal);
    else if constexpr (std::is_same_v<Result, const char*>)
        type = int(kTypeString);
    else if constexpr (std::is_same_v<Result, const KVAL*>)
        type = int(kTypeAny);
    else
        type = int(kTypeObject);
    InstallCommandHandler(name, KUnpack<Handler>, KRoutineOf<Handler>, params, type);
}

}  // namespace fw::titler
