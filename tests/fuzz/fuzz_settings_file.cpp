// Feeds arbitrary text to the profile-file reader as a settings file: every section and key it
// finds is read back, then a value is written and the file must still hold every section it held.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/system/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/fuzz-settings-" + std::to_string(getpid()) + ".ini";
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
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
