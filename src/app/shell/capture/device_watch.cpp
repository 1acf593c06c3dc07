/*
 * Detects newly plugged-in capture hardware by comparing two successive lists of hardware ids.
 * Only a new id leads to the costlier step of having the manager update its capturers, and the
 * first capturer with a name not listed before is offered to the user. The ids and both flags
 * carry over between calls, so one object has to serve all looks.
 */
#include "app/shell/capture/device_watch.h"

#include <utility>
#include <vector>

#include "app/capture/capture_manager.h"
#include "app/capture/capturer.h"
#include "app/foundation/astring.h"
#include "app/uikit/message_box.h"
#include "platform/graph/capture_devices.h"
#include "resources/string_ids.h"

namespace fw {

Capturer* CaptureDeviceWatch::Look() {
    if (_asking)
        return nullptr;
    const std::vector<std::string> present = graph::PresentHardwareIds();
    std::set<std::string> now(present.begin(), present.end());
    bool arrived = false;
    for (const std::string& id : now)
        arrived = arrived || !_hardware.count(id);
    // Stored before any return below, so a device the user declines is not offered again at the
    // next look.
    _hardware = std::move(now);
    if (!std::exchange(_started, true) || !arrived)
        return nullptr;

    CaptureManager* manager = GetCaptureManager();
    if (!manager)
        return nullptr;
    // Names are kept instead of pointers, so the comparison does not depend on the objects
    // outliving the update.
    std::set<std::string> known;
    for (int i = 0; i < manager->GetCapturerCount(); ++i)
        if (Capturer* capturer = manager->GetCapturerAt(i))
            known.insert(capturer->GetName());
    manager->UpdateCapturers();
    Capturer* found = nullptr;
    for (int i = 0; i < manager->GetCapturerCount() && !found; ++i)
        if (Capturer* capturer = manager->GetCapturerAt(i); capturer && !known.count(capturer->GetName()))
            found = capturer;
    if (!found)
        return nullptr;

    AString question;
    question.FormatResource(ids::kCaptureDeviceArrivedQuestion, found->GetName().c_str());
    _asking = true;
    const int answer = ShowMessageBox(question, {}, MB_YESNO | MB_ICONQUESTION);
    _asking = false;
    if (answer != IDYES)
        return nullptr;
    manager->SetCurrentCapturer(found, false);
    return found;
}

}  // namespace fw
