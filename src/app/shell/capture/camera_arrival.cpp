#include "app/shell/capture/camera_arrival.h"

#include "app/foundation/registry_key.h"
#include "platform/system/paths.h"

namespace fw {
namespace {

std::string AutoPlayKey(const char* kind, const std::string& name) {
    std::string key(XPEventHandler::kAutoPlayRoot);
    key.append("\\").append(kind).append("\\").append(name);
    return key;
}

}  // namespace

void XPEventHandler::SetAsHandler() {
    RegistryKey key(HKEY_LOCAL_MACHINE, AutoPlayKey("EventHandlers", _event_name), true);
    key.SetString(_handler_name, "");
}

void VideoCameraArrivalEventHandler::Register() {
    RegistryKey key(HKEY_LOCAL_MACHINE, AutoPlayKey("Handlers", _handler_name), true);
    const std::string path = ModulePath();
    key.SetString("DefaultIcon", path);
    key.SetString("FriendlyName", kFriendlyName);
    key.SetString("InitCmdLine", path);
    key.SetString("ProgID", kProgId);
}

void RegisterVideoCameraArrivalHandler() {
    VideoCameraArrivalEventHandler handler;
    handler.Register();
    handler.SetAsHandler();
}

}  // namespace fw
