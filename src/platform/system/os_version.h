#pragma once

#include <string>

namespace fw {

// The running operating system: its distribution's name and the kernel's version.
struct OsVersion {
    std::string name;     // "Debian GNU/Linux 12 (bookworm)", from os-release; else the kernel's name
    std::string release;  // the kernel release text, "6.1.0-18-amd64"
    int major = 0, minor = 0, patch = 0;  // the kernel's version numbers
};

OsVersion GetOsVersion();

}  // namespace fw
