/*
 * Builds the version record from two sources: uname gives the kernel's release and numbers, and
 * the first os-release file with a usable name replaces the kernel's name. Whatever cannot be read
 * keeps its default.
 */
#include "platform/system/os_version.h"

#include <sys/utsname.h>

#include <cstdio>
#include <fstream>

namespace fw {
namespace {

// PRETTY_NAME of an os-release file, unquoted; "" when it has none.
std::string PrettyName(const char* path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
        std::string value = line.substr(12);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

}  // namespace

OsVersion GetOsVersion() {
    OsVersion version;
    struct utsname names {};
    if (uname(&names) == 0) {
        version.release = names.release;
        // Stops at the first text that does not fit: "6.1.0-18-amd64" gives 6, 1, 0, and "6.8-rc1"
        // leaves patch at 0.
        std::sscanf(names.release, "%d.%d.%d", &version.major, &version.minor, &version.patch);
        version.name = names.sysname;
    }
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        if (auto pretty = PrettyName(path); !pretty.empty()) {
            version.name = std::move(pretty);
            break;
        }
    }
    return version;
}

}  // namespace fw
