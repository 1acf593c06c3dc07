/*
 * Lists the factories of the three controls under their class ids and registers them as one
 * module.
 */
#include "controls/module.h"

#include "controls/knob.h"
#include "controls/level_scope.h"
#include "controls/space_pan.h"

namespace fw::controls {
namespace {

const ClassEntry kClasses[] = {
    {CLSID_Rotorix, "Rotorix", &CreatePlain<Knob>},
    {CLSID_SpacePanControl, "SpacePanControl", &CreatePlain<SpacePan>},
    {CLSID_LevelScopeControl, "LevelScopeControl", &CreatePlain<LevelScope>},
};

const ModuleRecord kModule{"audiocontrols.ocx", kClasses, {}};
// Must stay below kModule: statics in one file are initialised in order.
const ModuleRegistration kRegistration{kModule};

}  // namespace

const ModuleRecord& Module() { return kModule; }

}  // namespace fw::controls
