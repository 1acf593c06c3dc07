/*
 * Publishes the converter's six functions as a table of names and addresses inside one constant
 * module record, which the accessor returns by reference.
 */
#include "filters/audio/audio_converter_module.h"

#include "filters/audio/audio_converter.h"

namespace fw::audioconv {
namespace {

// FARPROC drops the signatures, so a caller must cast each address back to the exact type declared
// in audio_converter.h.
const NamedEntry kEntries[] = {
    {"MixlaneCreate", reinterpret_cast<FARPROC>(&MixlaneCreate)},
    {"MixlaneClose", reinterpret_cast<FARPROC>(&MixlaneClose)},
    {"MixlaneInit", reinterpret_cast<FARPROC>(&MixlaneInit)},
    {"MixlaneDeinit", reinterpret_cast<FARPROC>(&MixlaneDeinit)},
    {"MixlaneSequence", reinterpret_cast<FARPROC>(&MixlaneSequence)},
    {"MixlaneGetLast", reinterpret_cast<FARPROC>(&MixlaneGetLast)},
};

const ModuleRecord kModule{"AudioConverterLib.dll", {}, kEntries};

}  // namespace

const ModuleRecord& AudioConverterModule() {
    return kModule;
}

}  // namespace fw::audioconv
