#pragma once

#include <cstdint>

#include "platform/archive/object.h"
#include "platform/object/types.h"

namespace fw {

// Tells whether the display driver shows the video overlay in its theatre mode on a second
// display. The answer comes from the "Monitor Configuration" setting when it is not 0, else from
// the display driver's own query when a driver library offers one; without either there is no
// theatre mode. The application keeps one (GetMonitorManager); UI thread only.
class MonitorManager : public CObject {
public:
    // The first driver's query takes 0 and a flag word, answers 0 and sets bit 3 when the theatre
    // mode is on; the second's takes nothing and answers non-zero when it is on.
    using TheatreModeQuery = int (*)(int, uint32_t*);
    using TheatreModeStatus = int (*)();
    static constexpr char kFirstDriverLibrary[] = "DisplayDriverControl.dll";
    static constexpr char kFirstDriverEntry[] = "QueryTheatreMode";
    static constexpr char kSecondDriverLibrary[] = "DisplayDriverStatus.dll";
    static constexpr char kSecondDriverEntry[] = "GetTheatreModeStatus";
    static constexpr uint32_t kTheatreModeFlag = 8;

    MonitorManager();
    ~MonitorManager() override;
    MonitorManager(const MonitorManager&) = delete;
    MonitorManager& operator=(const MonitorManager&) = delete;

    // 1 without theatre mode, 2 with it (or the setting's value when it is not 0).
    int GetTheatreMode();
    bool IsTheatreModeActive() { return GetTheatreMode() != 1; }

private:
    HMODULE _library = nullptr;
    TheatreModeQuery _query = nullptr;
    TheatreModeStatus _status_query = nullptr;
    bool _status_asked = false;
    int _state = 1;
};

// The application's monitor manager, made on first use.
MonitorManager& GetMonitorManager();

}  // namespace fw
