/*
 * Answers 1 or 2 for the theatre mode, or the setting's own number when that is not 0. The
 * constructor settles which driver library is used and the destructor frees it; GetTheatreMode
 * then asks the setting first and the driver second, on each call.
 */
#include "app/foundation/monitor_manager.h"

#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "platform/object/module.h"

namespace fw {

MonitorManager::MonitorManager() {
    _library = LoadLibraryA(kFirstDriverLibrary);
    if (_library != nullptr) {
        _query = reinterpret_cast<TheatreModeQuery>(GetProcAddress(_library, kFirstDriverEntry));
        if (_query != nullptr) return;
        // Freed before the second try, because `_library` holds one handle and the destructor
        // frees just that one.
        FreeLibrary(_library);
    }
    _library = LoadLibraryA(kSecondDriverLibrary);
    if (_library != nullptr) {
        _status_query = reinterpret_cast<TheatreModeStatus>(GetProcAddress(_library, kSecondDriverEntry));
    }
}

MonitorManager::~MonitorManager() {
    if (_library != nullptr) FreeLibrary(_library);
}

int MonitorManager::GetTheatreMode() {
    if (Settings* settings = GetSettings()) {
        if (const int configured = settings->GetMonitorConfiguration(); configured != 0) return configured;
    }
    if (_query != nullptr) {
        uint32_t flags = 0;
        // A failed query counts as off whatever its flags: result 0 with flags 12 gives 2, result
        // 1 with flags 12 gives 1.
        _state = _query(0, &flags) == 0 && (flags & kTheatreModeFlag) != 0 ? 2 : 1;
    } else if (_status_query != nullptr) {
        // The second driver is asked once per process; its answer stands from then on.
        if (!_status_asked) {
            _status_asked = true;
            _state = _status_query() != 0 ? 2 : 1;
        }
    } else {
        _state = 1;
    }
    return _state;
}

MonitorManager& GetMonitorManager() {
    static MonitorManager manager;
    return manager;
}

}  // namespace fw
