// fw-rc: the resource compiler. It runs at build time and turns the YAML sources under
// resources/ into compiled resource libraries (data only, see
// src/platform/text/resource_library_format.h) and one header of named ids for each area.
//
//   fw-rc --out DIR --header-dir DIR SOURCE.yaml...
//
// A source file names the library it belongs to and holds one or more areas, each under its own
// top-level key:
//
//   library: FaceResUS              # the compiled file is DIR/FaceResUS.fwres
//   strings:                        # -> section "STR ", header string_ids.h
//     - { name: kAppTitle, number: 57344, text: "Framewell" }
//
// Names become `inline constexpr uint32_t` constants in namespace fw::ids of the area's header,
// so code never holds a bare number. A name used twice in one header, a number used twice in one
// library, an unknown key or a text that is not UTF-8 stops the build with the file and line.
//
//   dialogs:                        # -> section "DLG ", headers dialog_ids.h and control_ids.h
//     - name: kDialogSkinChange
//       number: 903
//       caption: "Changing the look"
//       size: [200, 50]             # width and height in dialog units
//       controls:
//         - { type: progress, name: kControlSkinProgress, id: 1032, rect: [8, 20, 184, 10] }
//   menus:                          # -> section "MENU", headers menu_ids.h and command_ids.h
//     - name: kMenuMain
//       number: 128
//       items:
//         - text: "&File"
//           items:
//             - { text: "&Open...\tCtrl+O", name: kCommandFileOpen, command: 0xE101 }
//             - separator
//   accelerators:                   # -> section "ACCL", headers accelerator_ids.h and command_ids.h
//     - name: kAcceleratorsMain
//       number: 119
//       keys:
//         - { key: "Ctrl+O", command: kCommandFileOpen }
//
//   commands:                       # -> header command_ids.h only: commands no menu or key carries
//     - { name: kCommandPasteAtInsertTrack, command: 33043 }
//
//   bitmaps, icons, cursors:       # -> sections "BMP ", "ICON", "CURS", see images.cpp
//
// To add an area: write its collect and finish functions beside strings.cpp,
// give it a section kind in resource_library_format.h and add one line to Compilers() below.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "platform/text/resource_library_format.h"
#include "rc/compiler.h"

namespace fw::rc {

SourceError::SourceError(const std::string& file, const YAML::Node& at, const std::string& what)
    : std::runtime_error(file + ":" + std::to_string(at.Mark().line + 1) + ": " + what) {}

SourceError::SourceError(const std::string& file, const std::string& what) : std::runtime_error(file + ": " + what) {}

Library& Build::LibraryNamed(const std::string& name) {
    auto& library = _libraries[name];
    library.name = name;
    return library;
}

void Build::AddId(const std::string& header, NamedId id) {
    auto& ids = _headers[header];
    for (const auto& known : ids) {
        if (known.name == id.name) {
            throw SourceError(id.file, std::to_string(id.line) + ": the name " + id.name + " is already defined in " +
                                           known.file + ":" + std::to_string(known.line));
        }
    }
    ids.push_back(std::move(id));
}

const std::vector<Compiler>& Compilers() {
    static const std::vector<Compiler> compilers = {
        {"strings", "string_ids.h", &CollectStrings, &FinishStrings},
        {"dialogs", "dialog_ids.h", &CollectDialogs, &FinishInterface},
        {"menus", "menu_ids.h", &CollectMenus, nullptr},
        {"accelerators", "accelerator_ids.h", &CollectAccelerators, nullptr},
        {"commands", "command_ids.h", &CollectCommands, nullptr},
        {"skins", "skin_ids.h", &CollectSkins, &FinishSkins},
        {"bitmaps", "bitmap_ids.h", &CollectBitmaps, &FinishImages},
        {"icons", "icon_ids.h", &CollectIcons, nullptr},
        {"cursors", "cursor_ids.h", &CollectCursors, nullptr},
    };
    return compilers;
}

uint32_t ReadNumber(const std::string& file, const YAML::Node& item, const char* key) {
    const auto node = item[key];
    if (!node || !node.IsScalar()) throw SourceError(file, item, std::string("missing number '") + key + "'");
    const auto text = node.Scalar();
    char* end = nullptr;
    errno = 0;
    // Decimal, or hexadecimal after "0x"; a leading zero does not make it octal.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const unsigned long long value = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
    if (text.empty() || text[0] == '-' || *end != '\0' || errno != 0 || value > 0xFFFFFFFFull)
        throw SourceError(file, node, std::string("'") + key + "' is not a number from 0 to 4294967295: " + text);
    return uint32_t(value);
}

std::string ReadText(const std::string& file, const YAML::Node& item, const char* key) {
    const auto node = item[key];
    if (!node || !node.IsScalar()) throw SourceError(file, item, std::string("missing text '") + key + "'");
    return node.Scalar();
}

void CheckConstantName(const std::string& file, const YAML::Node& at, const std::string& name) {
    bool good = name.size() >= 2 && name[0] == 'k' && name[1] >= 'A' && name[1] <= 'Z';
    for (const char c : name) good = good && std::isalnum(static_cast<unsigned char>(c));
    if (!good) throw SourceError(file, at, "'" + name + "' is not a constant name like kAppTitle");
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(value >> shift));
}

namespace {

void ReadSource(Build& build, const std::string& file) {
    YAML::Node root;
    try {
        root = YAML::LoadFile(file);
    } catch (const YAML::Exception& error) {
        throw SourceError(file, error.what());
    }
    if (!root.IsMap()) throw SourceError(file, "a resource source is a map with 'library' and its areas");
    const auto library_node = root["library"];
    if (!library_node || !library_node.IsScalar() || library_node.Scalar().empty())
        throw SourceError(file, "the source names no 'library'");
    const auto library = library_node.Scalar();
    for (const char c : library) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
            throw SourceError(file, library_node, "library name '" + library + "' is not a plain file name");
    }
    for (const auto& entry : root) {
        const auto key = entry.first.as<std::string>();
        if (key == "library") continue;
        bool known = false;
        for (const auto& compiler : Compilers()) {
            if (key == compiler.key) {
                compiler.collect(build, file, library, entry.second);
                known = true;
            }
        }
        if (!known) throw SourceError(file, entry.first, "unknown area '" + key + "'");
    }
}

std::vector<uint8_t> Serialise(const Library& library) {
    std::vector<uint8_t> out(std::begin(resfmt::kMagic), std::end(resfmt::kMagic));
    PutU32(out, resfmt::kVersion);
    PutU32(out, uint32_t(library.sections.size()));
    uint32_t offset = resfmt::kHeaderSize + resfmt::kSectionEntrySize * uint32_t(library.sections.size());
    for (const auto& [kind, bytes] : library.sections) {
        PutU32(out, kind);
        PutU32(out, offset);
        PutU32(out, uint32_t(bytes.size()));
        offset += uint32_t(bytes.size());
    }
    for (const auto& [kind, bytes] : library.sections) out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

std::string HeaderText(const std::vector<NamedId>& ids) {
    std::ostringstream out;
    out << "// Generated by fw-rc from the resource sources; do not edit.\n#pragma once\n\n#include <cstdint>\n\n"
           "namespace fw::ids {\n\n";
    for (const auto& id : ids) out << "inline constexpr uint32_t " << id.name << " = " << id.number << ";\n";
    out << "\n}  // namespace fw::ids\n";
    return out.str();
}

// Writes only when the content changed, so that code including an unchanged header is not rebuilt.
void WriteIfChanged(const std::filesystem::path& path, const std::string& content) {
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (old == content) return;
        }
    }
    const auto temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(content.data(), std::streamsize(content.size()));
        if (!out.flush()) throw std::runtime_error("cannot write " + temporary);
    }
    std::filesystem::rename(temporary, path);
}

int Run(int argc, char** argv) {
    std::filesystem::path out_dir, header_dir;
    std::vector<std::string> sources;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc) {
            out_dir = argv[++i];
        } else if (arg == "--header-dir" && i + 1 < argc) {
            header_dir = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            std::cerr << "fw-rc: unknown option " << arg << "\n";
            return 2;
        } else {
            sources.push_back(arg);
        }
    }
    if (out_dir.empty() || header_dir.empty()) {
        std::cerr << "usage: fw-rc --out DIR --header-dir DIR SOURCE.yaml...\n";
        return 2;
    }
    Build build;
    build.program_folder = std::filesystem::absolute(out_dir).parent_path().string();
    for (const auto& source : sources) ReadSource(build, source);
    for (const auto& compiler : Compilers()) {
        if (compiler.finish) compiler.finish(build);
    }
    std::filesystem::create_directories(out_dir);
    std::filesystem::create_directories(header_dir);
    for (const auto& [name, library] : build.Libraries()) {
        const auto bytes = Serialise(library);
        WriteIfChanged(out_dir / (name + resfmt::kFileExtension), std::string(bytes.begin(), bytes.end()));
    }
    // Every area's header exists even when no source fills it, so that code may include it.
    std::set<std::string> headers;
    for (const auto& compiler : Compilers()) headers.insert(compiler.header);
    // The headers that several areas share: the controls of dialogs and the commands of menus and keys.
    headers.insert("control_ids.h");
    headers.insert("command_ids.h");
    for (const auto& header : headers) {
        const auto found = build.Headers().find(header);
        WriteIfChanged(header_dir / header, HeaderText(found == build.Headers().end() ? std::vector<NamedId>{}
                                                                                              : found->second));
    }
    return 0;
}

}  // namespace
}  // namespace fw::rc

int main(int argc, char** argv) {
    try {
        return fw::rc::Run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "fw-rc: " << error.what() << "\n";
        return 1;
    }
}
