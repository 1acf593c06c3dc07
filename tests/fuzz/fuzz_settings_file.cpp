// Feeds arbitrary text to the profile-file reader as a settings file: every section and key it
// finds is read back, then a value is written and the file must still hold every section it held.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/system/ini_file.h"
#include "scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fw::fuzzing::WriteScratch("input.ini", data, size);
    fw::IniFile file(path);
    const auto sections = file.GetSectionNames();
    for (const std::string& section : sections) {
        for (const auto& [key, value] : file.GetSection(section)) {
            file.GetInt(section, key, -1);
            file.GetString(section, key, "");
            if (!file.Find(section, key)) __builtin_trap();
        }
    }
    const std::string section = sections.empty() ? "Fuzz" : sections.front();
    if (file.WriteString(section, "Written", "a value") && file.GetString(section, "Written", "") != "a value")
        __builtin_trap();
    if (file.GetSectionNames().size() < sections.size()) __builtin_trap();
    return 0;
}
