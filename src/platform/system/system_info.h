#pragma once

#include <cstdint>
#include <string>

namespace fw {

struct MemoryStatus {
    uint32_t memory_load = 0;         // percent of physical memory in use
    uint64_t total_physical = 0;      // bytes
    uint64_t available_physical = 0;  // bytes the system could give without swapping
    uint64_t total_swap = 0;
    uint64_t free_swap = 0;
    uint64_t process_resident = 0;  // this process's resident set
    uint64_t process_peak_resident = 0;
    uint64_t process_virtual = 0;
};

MemoryStatus GetMemoryStatus();

// Processors this process may run on.
unsigned ProcessorCount();

// The login name, the user's full name (the account's comment field up to its first comma, else the
// login name) and the machine's host name.
std::string UserName();
std::string UserDisplayName();
std::string HostName();

}  // namespace fw
