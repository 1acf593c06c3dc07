/*
 * Publishes the scaler's functions as a constant table of names and addresses inside one module
 * record, which ScalerModule returns by reference.
 */
#include "components/scaler/scaler_module.h"

#include "components/scaler/scaler.h"

namespace fw::scaler {
namespace {

// The cast drops the signatures, so a caller must cast an address back to the type declared in
// scaler.h.
const NamedEntry kEntries[] = {
    {"GridmoldCreate", reinterpret_cast<FARPROC>(&GridmoldCreate)},
    {"GridmoldClose", reinterpret_cast<FARPROC>(&GridmoldClose)},
    {"GridmoldCheck", reinterpret_cast<FARPROC>(&GridmoldCheck)},
    {"GridmoldInit", reinterpret_cast<FARPROC>(&GridmoldInit)},
    {"GridmoldDo", reinterpret_cast<FARPROC>(&GridmoldDo)},
    {"GetEdgeLoopFkt", reinterpret_cast<FARPROC>(&GetEdgeLoopFkt)},
};

const ModuleRecord kModule{"Gridmold.dll", {}, kEntries};

}  // namespace

const ModuleRecord& ScalerModule() {
    return kModule;
}

}  // namespace fw::scaler
