#include "platform/system/system_info.h"

#include <pwd.h>
#include <sched.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace fw {
namespace {

// A "Name:   1234 kB" line of /proc/meminfo or /proc/self/status, in bytes.
uint64_t KilobyteField(const char* file, const std::string& name) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, name.size() + 1, name + ":") == 0) {
            std::istringstream fields(line.substr(name.size() + 1));
            uint64_t value = 0;
            fields >> value;
            return value * 1024;
        }
    }
    return 0;
}

}  // namespace

MemoryStatus GetMemoryStatus() {
    MemoryStatus status;
    status.total_physical = KilobyteField("/proc/meminfo", "MemTotal");
    status.available_physical = KilobyteField("/proc/meminfo", "MemAvailable");
    status.total_swap = KilobyteField("/proc/meminfo", "SwapTotal");
    status.free_swap = KilobyteField("/proc/meminfo", "SwapFree");
    if (status.total_physical > 0) {
        const uint64_t used =
            status.total_physical - std::min(status.available_physical, status.total_physical);
        status.memory_load = static_cast<uint32_t>(used * 100 / status.total_physical);
    }
    status.process_resident = KilobyteField("/proc/self/status", "VmRSS");
    status.process_peak_resident = KilobyteField("/proc/self/status", "VmHWM");
    status.process_virtual = KilobyteField("/proc/self/status", "VmSize");
    return status;
}

unsigned ProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return static_cast<unsigned>(count);
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? hardware : 1;
}

namespace {

const passwd* Account() {
    static thread_local passwd entry;
    static thread_local std::vector<char> buffer(16384);
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0)
        return nullptr;
    return result;
}

}  // namespace

std::string UserName() {
    if (const passwd* account = Account(); account && account->pw_name)
        return account->pw_name;
    if (const char* user = std::getenv("USER"); user && *user)
        return user;
    return std::to_string(getuid());
}

std::string UserDisplayName() {
    if (const passwd* account = Account(); account && account->pw_gecos) {
        std::string full = account->pw_gecos;
        full = full.substr(0, full.find(','));
        if (!full.empty())
            return full;
    }
    return UserName();
}

std::string HostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

}  // namespace fw
