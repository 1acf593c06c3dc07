// fw-probe devices: the capture engine's devices, one a line: identifier, capture library, friendly name.

#include <cstdio>
#include <span>
#include <string>

#include "capture/devices/generic/generic_library.h"
#include "capture/engine/capture_engine.h"
#include "platform/object/utf.h"
#include "probe/capture_setup.h"
#include "probe/probe_command.h"

namespace fw::probe {
namespace {

// The library that serves a capturer class: its module's name without the extension.
std::string LibraryOf(REFGUID device_id) {
    // The class identifier leads to the module that serves it; a class without one is shown as "-"
    // and is not an error.
    const ModuleRecord* module = FindModuleForClass(device_id);
    if (!module)
        return "-";
    std::string name(module->file_name);
    // Only the last extension goes: "a.b.dll" becomes "a.b", and a name without a dot stays whole.
    if (const size_t dot = name.rfind('.'); dot != std::string::npos)
        name.resize(dot);
    return name;
}

// The setup is declared first and so destroyed last, after the enumerator taken from its manager.
void Devices(std::span<const std::string>) {
    CaptureSetup setup;
    ComPtr<ITlvnCaptureEnumerator> enumerator;
    if (FAILED(Query(setup.Manager(), enumerator.GetAddressOf())))
        throw ProbeError("the capture engine has no enumerator");
    ITlvnCaptureControl2* raw = nullptr;
    while (enumerator->Next(&raw) == S_OK) {
        ComPtr<ITlvnCaptureControl2> capturer;
        // Takes over the reference that Next handed out without adding another, so each capturer
        // is released at the end of its round.
        capturer.Attach(raw);
        // The getters' results are not checked: these values are what gets printed if a call sets
        // nothing.
        GUID id = GUID_NULL;
        GUID device_id = GUID_NULL;
        BSTR name = nullptr;
        capturer->get_Id(&id);
        capturer->get_DeviceId(&device_id);
        capturer->get_FriendlyName(&name);
        const std::string friendly = Utf16ToUtf8(name ? name : u"");
        SysFreeString(name);
        std::printf("%s\t%s\t%s\n", GuidToString(id).c_str(), LibraryOf(device_id).c_str(), friendly.c_str());
    }
}

const ProbeCommand kDevices{"devices", "", &Devices};

}  // namespace
}  // namespace fw::probe
