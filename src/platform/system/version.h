#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace fw {

// The program file's version block: the texts a version resource holds, made from the build's
// project version.
struct VersionBlock {
    std::string company_name;  // "Talverne Systems"
    std::string product_name;  // "Framewell"
    std::string file_description;
    std::string file_version;     // "9.0.0.0": four numbers
    std::string product_version;  // "9.0": major and minor
    std::string internal_name;
    std::string original_filename;
    std::string legal_copyright;
    std::array<uint16_t, 4> file_version_numbers{};

    // The item by its resource name ("CompanyName", "FileVersion", ...), "" when it has none.
    std::string Item(std::string_view name) const;
};

const VersionBlock& ProgramVersion();

}  // namespace fw
