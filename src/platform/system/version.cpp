/*
 * Builds the program's version texts once from the project version and the module's file name, and
 * looks them up by resource name. ProgramVersion hands out one shared constant block, made at its
 * first call.
 */
#include "platform/system/version.h"

#include <cstdio>

#include "platform/system/paths.h"

namespace fw {
namespace {

VersionBlock MakeBlock() {
    VersionBlock block;
    block.company_name = "Talverne Systems";
    block.product_name = "Framewell";
    block.file_description = "Framewell video editor";
    block.internal_name = "Framewell";
    block.original_filename = std::string(FileNameOf(ModulePath()));
    block.legal_copyright = "Copyright \xC2\xA9 Talverne Systems";
    unsigned parts[4] = {0, 0, 0, 0};
    std::sscanf(FW_PROJECT_VERSION, "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]);
    for (int i = 0; i < 4; ++i) {
        block.file_version_numbers[static_cast<size_t>(i)] = static_cast<uint16_t>(parts[i]);
    }
    block.file_version = std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
                         std::to_string(parts[2]) + "." + std::to_string(parts[3]);
    block.product_version = std::to_string(parts[0]) + "." + std::to_string(parts[1]);
    return block;
}

}  // namespace

std::string VersionBlock::Item(std::string_view name) const {
    struct Field {
        std::string_view name;
        const std::string VersionBlock::*member;
    };
    // Pairs each name with a pointer to member, so a new text needs just one more row. Names must
    // match exactly, including case.
    static constexpr Field kFields[] = {
        {"CompanyName", &VersionBlock::company_name},
        {"ProductName", &VersionBlock::product_name},
        {"FileDescription", &VersionBlock::file_description},
        {"FileVersion", &VersionBlock::file_version},
        {"ProductVersion", &VersionBlock::product_version},
        {"InternalName", &VersionBlock::internal_name},
        {"OriginalFilename", &VersionBlock::original_filename},
        {"LegalCopyright", &VersionBlock::legal_copyright},
    };
    for (const auto& field : kFields) {
        if (field.name == name) {
            return this->*field.member;
        }
    }
    return {};
}

const VersionBlock& ProgramVersion() {
    // Initialisation of a local static is thread-safe, so simultaneous first callers get the same
    // finished block.
    static const VersionBlock block = MakeBlock();
    return block;
}

}  // namespace fw
