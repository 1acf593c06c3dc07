/*
 * Publishes the layer's components as one class table and creates them on demand. Each row ties a
 * class id and a name to a factory function; `kModule` wraps the table, and
 * `CreateAccessComponent` looks there before it tries the device manager's module.
 */
#include "disc/access/access_module.h"

#include "disc/access/cue_sheet_reader.h"
#include "disc/access/disc_base.h"
#include "disc/access/buffered_disc.h"
#include "disc/access/burn_device_manager.h"
#include "disc/access/disc_builder.h"
#include "disc/access/disc_copier.h"
#include "disc/access/disc_interfaces.h"

namespace fw::disc {
namespace {

HRESULT CreateSectorModeInfo(IUnknown* outer, REFIID iid, void** object) {
    return CreateLayerObject<TSectorModeInfo>(outer, iid, object);
}

const ClassEntry kClasses[] = {
    {CLSID_DiscBuilder, "DiscBuilder", CreateDiscBuilder},
    {CLSID_SectorModeInfo, "SectorModeInfo", CreateSectorModeInfo},
    {CLSID_DiscCopier, "DiscCopier", CreateDiscCopier},
    {CLSID_BufferedDisc, "BufferedDisc", CreateBufferedDisc},
    {CLSID_BufferedDiscTrack, "BufferedDiscTrack", CreateBufferedDiscTrack},
    {CLSID_CueSheetReader, "CueSheetReader", CreateCueSheetReader},
};

const ModuleRecord kModule{"DiscAccessLayer.dll", kClasses, {}};

}  // namespace

const ModuleRecord& AccessModule() {
    return kModule;
}

HRESULT CreateAccessComponent(REFCLSID clsid, REFIID iid, void** object) {
    // Only the answer "class not registered" leads to the second try; another failure, such as a
    // missing interface, goes back unchanged. Neither try passes an outer object, so nothing made
    // here is aggregated.
    const HRESULT hr = CreateInstance(&kModule, clsid, nullptr, iid, object);
    // The device manager is a component of its own, found here when no module serves it.
    if (hr == REGDB_E_CLASSNOTREG && clsid == CLSID_DeviceManager)
        return CreateInstance(&DeviceManagerModule(), clsid, nullptr, iid, object);
    return hr;
}

}  // namespace fw::disc
