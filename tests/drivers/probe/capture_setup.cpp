/*
 * Brings up everything the capture commands need in one constructor: library classes are
 * registered, simulated devices are plugged in, and the capture engine is created last. Any step
 * that fails throws ProbeError, so a CaptureSetup that exists has gone through all three. Plug can
 * then add further devices to the same list that the environment filled.
 */
#include "probe/capture_setup.h"

#include "capture/devices/caldor/caldor_library.h"
#include "capture/devices/cirrus/cirrus_library.h"
#include "capture/devices/dv/dv_library.h"
#include "capture/devices/ferrox/ferrox_library.h"
#include "capture/devices/generic/generic_library.h"
#include "capture/devices/kanto/kanto_library.h"
#include "capture/devices/lumo/lumo_library.h"
#include "capture/devices/micromv/micromv_library.h"
#include "capture/devices/morvek/morvek_library.h"
#include "capture/devices/quillon/quillon_library.h"
#include "capture/devices/tessel/tessel_library.h"
#include "capture/devices/tivrel/tivrel_library.h"
#include "capture/devices/vr10/vr10_library.h"
#include "capture/devices/zoran/zoran_library.h"
#include "capture/engine/capture_engine.h"
#include "probe/probe_command.h"

namespace fw::probe {
namespace {

using RegisterFunction = HRESULT (*)();

// Looks up the entry by name and calls it. A module without that entry is passed over silently;
// only an entry that returns a failure code throws.
void RegisterLibrary(const ModuleRecord& module) {
    const auto entry = reinterpret_cast<RegisterFunction>(FindEntry(module, "DllRegisterServer"));
    if (entry && FAILED(entry()))
        throw ProbeError(std::string(module.file_name) + " did not register");
}

}  // namespace

CaptureSetup::CaptureSetup() {
    RegisterLibrary(capture::EngineModule());
    RegisterLibrary(capture::GenericCaptureModule());
    for (const ModuleRecord* library :
         // In the program's order: Tessel's factory is asked before Tivrel's, which takes any "Brisca Pelko".
         {&capture::KantoCaptureModule(), &capture::CaldorCaptureModule(), &capture::LumoCaptureModule(),
          &capture::QuillonCaptureModule(), &capture::TesselCaptureModule(), &capture::Vr10CaptureModule(),
          &capture::ZoranCaptureModule(), &capture::FerroxCaptureModule(), &capture::MorvekCaptureModule(),
          &capture::TivrelCaptureModule(), &capture::CirrusCaptureModule(), &capture::DvCaptureModule(),
          &capture::MicroMvCaptureModule()})
        RegisterLibrary(*library);
    std::string error;
    // The error text, not the returned list, tells whether this worked.
    _devices = test::PlugInFromEnvironment(&error);
    if (!error.empty())
        throw ProbeError(error);
    // _manager is declared after _devices, so it is released first and the devices outlive this
    // reference to the engine.
    if (FAILED(CoCreateInstance(CLSID_CaptureManager, nullptr, CLSCTX_INPROC_SERVER, ITlvnCaptureManager2::kIid,
                                _manager.ReleaseAndGetVoidAddress())))
        throw ProbeError("the capture engine cannot be created");
}

// The reference stays good across later calls: the vector holds pointers, so its growth moves
// those and not the devices.
test::SimulatedDevice& CaptureSetup::Plug(const std::string& model, const std::string& source) {
    const test::SimulatedModel* found = test::FindSimulatedModel(model);
    if (!found)
        throw ProbeError("no simulated device model \"" + model + "\"");
    _devices.push_back(std::make_unique<test::SimulatedDevice>(*found, source));
    return *_devices.back();
}

}  // namespace fw::probe
