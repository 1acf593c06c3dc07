/*
 * Answers questions about the machine, the process and the user by asking Linux afresh at each
 * call. Memory figures come from two /proc files through one line parser, the processor count from
 * the scheduler's affinity mask, and the names from the account database with fallbacks. A source
 * that fails leads to a fallback, a zero or an empty string, not an error.
 */
#include "platform/system/system_info.h"

#include <pwd.h>
#include <sched.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

namespace fw {
namespace {

// The "Name:   1234 kB" lines of /proc/meminfo or /proc/self/status, in bytes, read in one pass;
// a field the file lacks stays 0.
void KilobyteFields(const char* file, std::initializer_list<std::pair<const char*, uint64_t*>> fields) {
    std::ifstream in(file);
    std::string line;
    size_t found = 0;
    // Stops reading once as many lines have matched as fields were asked for.
    while (found < fields.size() && std::getline(in, line)) {
        for (const auto& [name, value] : fields) {
            const size_t length = std::strlen(name);
            // The colon must follow the name directly, so a longer field that merely starts with
            // the same letters does not match.
            if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':') {
                std::istringstream number(line.substr(length + 1));
                uint64_t kilobytes = 0;
                number >> kilobytes;
                *value = kilobytes * 1024;
                ++found;
                break;
            }
        }
    }
}

}  // namespace

MemoryStatus GetMemoryStatus() {
    MemoryStatus status;
    KilobyteFields("/proc/meminfo", {{"MemTotal", &status.total_physical},
                                     {"MemAvailable", &status.available_physical},
                                     {"SwapTotal", &status.total_swap},
                                     {"SwapFree", &status.free_swap}});
    if (status.total_physical > 0) {
        // Capping the available part at the total keeps the unsigned subtraction from wrapping.
        // With 16000 in total and 4000 available, 12000 * 100 / 16000 gives a load of 75.
        const uint64_t used =
            status.total_physical - std::min(status.available_physical, status.total_physical);
        status.memory_load = static_cast<uint32_t>(used * 100 / status.total_physical);
    }
    KilobyteFields("/proc/self/status", {{"VmRSS", &status.process_resident},
                                         {"VmHWM", &status.process_peak_resident},
                                         {"VmSize", &status.process_virtual}});
    return status;
}

unsigned ProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask can be smaller than the machine, for instance under taskset. If the call
    // fails, the hardware count stands in, and that may be 0 when unknown, hence the final 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return static_cast<unsigned>(count);
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? hardware : 1;
}

namespace {

// The result points into per-thread storage, so it stays valid until the same thread calls again.
// Null means an error or no entry for this user id.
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
        // Without a comma find gives npos and substr keeps the whole text; "Full Name,Room 12"
        // becomes "Full Name".
        full = full.substr(0, full.find(','));
        if (!full.empty())
            return full;
    }
    return UserName();
}

std::string HostName() {
    char name[256] = {};
    // The last byte is held back so that a truncated name still ends in zero.
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

}  // namespace fw
