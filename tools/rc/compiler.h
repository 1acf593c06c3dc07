#pragma once

#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace fw::rc {

// A fault in a source file; the message names the file and line, and the build stops.
class SourceError : public std::runtime_error {
public:
    SourceError(const std::string& file, const YAML::Node& at, const std::string& what);
    SourceError(const std::string& file, const std::string& what);
};

// One compiled resource library as it is being filled: its sections by kind.
struct Library {
    std::string name;
    std::map<uint32_t, std::vector<uint8_t>> sections;
};

// One named id for a generated header: `name` stands for `number`; `file` and `at` say where it
// was defined, for the duplicate message.
struct NamedId {
    std::string name;
    uint32_t number = 0;
    std::string file;
    int line = 0;
};

// What every compiler shares: the libraries being built and the ids of each header.
class Build {
public:
    Library& LibraryNamed(const std::string& name);
    const std::map<std::string, Library>& Libraries() const { return _libraries; }

    // Records a named id for `header` (for instance "string_ids.h"); a name used twice in one
    // header is a SourceError.
    void AddId(const std::string& header, NamedId id);
    const std::map<std::string, std::vector<NamedId>>& Headers() const { return _headers; }

    // The folder the program runs from, above the libraries' folder: loose files go there.
    std::string program_folder;

private:
    std::map<std::string, Library> _libraries;
    std::map<std::string, std::vector<NamedId>> _headers;
};

// A compiler takes the node of its top-level key in one source file.
struct Compiler {
    const char* key;
    const char* header;  // the generated header of its named ids
    void (*collect)(Build& build, const std::string& file, const std::string& library, const YAML::Node& node);
    void (*finish)(Build& build);  // after every file was read; may be null
};

// The compilers, one per top-level key of a source file.
const std::vector<Compiler>& Compilers();

// Reading values of a source, shared by the compilers.
uint32_t ReadNumber(const std::string& file, const YAML::Node& item, const char* key);
std::string ReadText(const std::string& file, const YAML::Node& item, const char* key);
// A name usable as a C++ constant in the program's style: k followed by an upper-case letter,
// then letters and digits.
void CheckConstantName(const std::string& file, const YAML::Node& at, const std::string& name);

void PutU32(std::vector<uint8_t>& out, uint32_t value);

// A section of numbered blobs: their count, then each number with its blob's offset and size, then
// the blobs in the same order. `blob_of` gives an entry's bytes.
template <class Numbered, class BlobOf>
std::vector<uint8_t> NumberedSection(const Numbered& numbered, BlobOf blob_of) {
    std::vector<uint8_t> section;
    PutU32(section, uint32_t(numbered.size()));
    uint32_t offset = 0;
    for (const auto& [number, entry] : numbered) {
        const auto& blob = blob_of(entry);
        PutU32(section, number);
        PutU32(section, offset);
        PutU32(section, uint32_t(blob.size()));
        offset += uint32_t(blob.size());
    }
    for (const auto& [number, entry] : numbered) {
        const auto& blob = blob_of(entry);
        section.insert(section.end(), blob.begin(), blob.end());
    }
    return section;
}

// Strings: see strings.cpp.
void CollectStrings(Build& build, const std::string& file, const std::string& library, const YAML::Node& node);
void FinishStrings(Build& build);

// Dialogs, menus and accelerator tables: see ui.cpp.
void CollectDialogs(Build& build, const std::string& file, const std::string& library, const YAML::Node& node);
void CollectMenus(Build& build, const std::string& file, const std::string& library, const YAML::Node& node);
void CollectAccelerators(Build& build, const std::string& file, const std::string& library, const YAML::Node& node);
// Commands that no menu or key carries (those of buttons, context menus built in code and command
// tables): a name for each number, in command_ids.h only.
void CollectCommands(Build& build, const std::string& file, const std::string& library, const YAML::Node& node);
void FinishInterface(Build& build);

// Skins: see skins.cpp.
void CollectSkins(Build& build, const std::string& file, const std::string& library, const YAML::Node& node);
void FinishSkins(Build& build);
// The theme the skins were given, for the other pictures: a role's colour as 0xAARRGGBB (false
// when the theme has no such role), a metric, and the font of texts or of icons.
bool ThemeColour(const std::string& role, uint32_t* argb);
double ThemeMetric(const std::string& name, double fallback);
std::string ThemeFont(bool icons);
// The toolkit's application, made once for drawing text with no screen.
void EnsureGuiApplication();

// Bitmaps, icons and cursors: see images.cpp.
void CollectBitmaps(Build& build, const std::string& file, const std::string& library, const YAML::Node& node);
void CollectIcons(Build& build, const std::string& file, const std::string& library, const YAML::Node& node);
void CollectCursors(Build& build, const std::string& file, const std::string& library, const YAML::Node& node);
void FinishImages(Build& build);

}  // namespace fw::rc
