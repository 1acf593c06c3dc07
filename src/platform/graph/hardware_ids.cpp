// Present hardware identifiers: the system's buses as Linux shows them under /sys, and what plugged-in
// devices added for themselves.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string_view>

#include "platform/graph/capture_devices.h"

namespace fw::graph {
namespace {

struct Added {
    std::mutex mutex;
    int next_key = 1;
    std::map<int, std::vector<PresentDevice>> devices;
};

Added& TheAdded() {
    static Added added;
    return added;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// A bus attribute such as "0x046d" or "046d" as a number; -1 when it is missing or not hexadecimal.
long ReadHex(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string text;
    if (!(in >> text))
        return -1;
    if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0)
        text.erase(0, 2);
    if (text.empty() || text.size() > 8 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); }))
        return -1;
    return std::stol(text, nullptr, 16);
}

// Whether a driver has taken the device: its own "driver" link or, for a USB device, that of one of
// its interfaces (the folders "<device>:<configuration>.<interface>").
bool HasDriver(const std::filesystem::path& device, bool usb) {
    std::error_code error;
    if (std::filesystem::exists(device / "driver", error) && !usb)
        return true;
    if (!usb)
        return false;
    const std::string prefix = device.filename().string() + ":";
    for (const auto& entry : std::filesystem::directory_iterator(device, error))
        if (entry.path().filename().string().rfind(prefix, 0) == 0 &&
            std::filesystem::exists(entry.path() / "driver", error))
            return true;
    return false;
}

// One device per folder of a bus whose two attributes both read.
void AddBus(const char* folder, const char* enumerator, const char* first, const char* second,
            const char* format, std::vector<PresentDevice>& out) {
    std::error_code error;
    const bool usb = std::string_view(enumerator) == "USB";
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const long a = ReadHex(entry.path() / first);
        const long b = ReadHex(entry.path() / second);
        if (a < 0 || b < 0)
            continue;
        char text[64];
        std::snprintf(text, sizeof text, format, static_cast<unsigned>(a), static_cast<unsigned>(b));
        out.push_back({enumerator, text, !HasDriver(entry.path(), usb)});
    }
}

}  // namespace

std::vector<PresentDevice> PresentDevices() {
    std::vector<PresentDevice> devices;
    AddBus("/sys/bus/usb/devices", "USB", "idVendor", "idProduct", "USB\\VID_%04X&PID_%04X", devices);
    AddBus("/sys/bus/pci/devices", "PCI", "vendor", "device", "PCI\\VEN_%04X&DEV_%04X", devices);
    AddBus("/sys/bus/firewire/devices", "1394", "vendor", "model", "1394\\VEN_%06X&MOD_%06X", devices);
    Added& added = TheAdded();
    std::lock_guard lock(added.mutex);
    for (const auto& [key, list] : added.devices)
        devices.insert(devices.end(), list.begin(), list.end());
    return devices;
}

std::vector<std::string> PresentHardwareIds() {
    std::vector<std::string> ids;
    for (PresentDevice& device : PresentDevices())
        ids.push_back(std::move(device.hardware_id));
    return ids;
}

int AddHardwareIds(const std::vector<std::string>& ids, bool problem) {
    std::vector<PresentDevice> devices;
    for (const std::string& id : ids) {
        std::string upper = Upper(id);
        const size_t separator = upper.find('\\');
        devices.push_back(
            {separator == std::string::npos ? std::string() : upper.substr(0, separator), upper, problem});
    }
    Added& added = TheAdded();
    std::lock_guard lock(added.mutex);
    const int key = added.next_key++;
    added.devices[key] = std::move(devices);
    return key;
}

void RemoveHardwareIds(int key) {
    Added& added = TheAdded();
    std::lock_guard lock(added.mutex);
    added.devices.erase(key);
}

}  // namespace fw::graph
