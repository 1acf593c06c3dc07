#pragma once

#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "app/foundation/timecode.h"
#include "app/model/render/compressor_list.h"
#include "app/modules.h"
#include "platform/system/registry.h"

namespace fw::test {

// Starts the program as a test needs it: the registry opened afresh in the test's home, `settings`
// loaded from it and made the program's, and the modules started on them. False when a module does
// not start. The test keeps `settings` alive until it calls SetSettings(nullptr).
inline bool StartProgramOn(Settings& settings) {
    CloseRegistry();
    settings.Load();
    SetSettings(&settings);
    return StartModules(settings);
}

// Starts the program on `settings` as a test that makes or plays a movie needs it: the compressor
// list built afresh (one filled before the modules were registered would lack their codecs) and PAL
// time codes.
inline bool StartPalProgramOn(Settings& settings) {
    if (!StartProgramOn(settings))
        return false;
    DeleteCompressors();
    Timecode::SetStandardRate(true);
    return true;
}

}  // namespace fw::test
