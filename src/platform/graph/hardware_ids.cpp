// Present hardware identifiers: the system's buses as Linux shows them under /sys, and what plugged-in
// devices added for themselves.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/graph/capture_devices.h"

namespace fw::graph {
namespace {

struct Added {
    std::mutex mutex;
    int next_key = 1;
    std::map<int, std::vector<std::string>> ids;
};

Added& TheAdded() {
    static Added added;
    return added;
}

// A bus attribute such as "0x046d" or "046d" as a number; -1 when it is missing or not hexadecimal.
long ReadHex(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string text;
    if (!(in >> text))
        return -1;
    if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0)
        text.erase(0, 2);
    if (text.empty() || text.size() > 8 || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); }))
        return -1;
    return std::stol(text, nullptr, 16);
}

// One identifier per device of a bus whose two attributes both read.
void AddBus(const char* folder, const char* first, const char* second, const char* format,
            std::vector<std::string>& out) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const long a = ReadHex(entry.path() / first);
        const long b = ReadHex(entry.path() / second);
        if (a < 0 || b < 0)
            continue;
        char text[64];
        std::snprintf(text, sizeof text, format, static_cast<unsigned>(a), static_cast<unsigned>(b));
        out.emplace_back(text);
    }
}

}  // namespace

std::vector<std::string> PresentHardwareIds() {
    std::vector<std::string> ids;
    AddBus("/sys/bus/usb/devices", "idVendor", "idProduct", "USB\\VID_%04X&PID_%04X", ids);
    AddBus("/sys/bus/pci/devices", "vendor", "device", "PCI\\VEN_%04X&DEV_%04X", ids);
    AddBus("/sys/bus/firewire/devices", "vendor", "model", "1394\\VEN_%06X&MOD_%06X", ids);
    Added& added = TheAdded();
    std::lock_guard lock(added.mutex);
    for (const auto& [key, list] : added.ids)
        for (const std::string& id : list) {
            std::string upper = id;
            std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
            ids.push_back(std::move(upper));
        }
    return ids;
}

int AddHardwareIds(const std::vector<std::string>& ids) {
    Added& added = TheAdded();
    std::lock_guard lock(added.mutex);
    const int key = added.next_key++;
    added.ids[key] = ids;
    return key;
}

void RemoveHardwareIds(int key) {
    Added& added = TheAdded();
    std::lock_guard lock(added.mutex);
    added.ids.erase(key);
}

}  // namespace fw::graph
