/*
 * Looks through the present devices for one on a given bus whose hardware identifier contains a
 * text, ignoring case on both sides. The yes-or-no query is a thin wrapper around the search.
 */
#include "capture/framework/hardware_search.h"

#include <algorithm>
#include <cctype>

#include "platform/graph/capture_devices.h"

namespace fw::capture {
namespace {

std::string Upper(std::string_view text) {
    std::string upper(text);
    // The unsigned char parameter matters: toupper is undefined for negative char values.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    return upper;
}

}  // namespace

std::optional<PresentHardware> FindPresentHardware(std::string_view enumerator, std::string_view text) {
    const std::string bus = Upper(enumerator);
    const std::string wanted = Upper(text);
    for (const graph::PresentDevice& device : graph::PresentDevices()) {
        if (Upper(device.enumerator) != bus)
            continue;
        // A match anywhere in the identifier counts, and list order decides between several.
        if (Upper(device.hardware_id).find(wanted) != std::string::npos)
            return PresentHardware{device.hardware_id, device.problem ? kDeviceNodeHasProblem : 0};
    }
    return std::nullopt;
}

bool IsUsbHardwarePresent(std::string_view enumerator, std::string_view text, DWORD* node_status) {
    const std::optional<PresentHardware> found = FindPresentHardware(enumerator, text);
    // Without a match the caller's status variable keeps its old value.
    if (found && node_status)
        *node_status = found->node_status;
    return found.has_value();
}

}  // namespace fw::capture
