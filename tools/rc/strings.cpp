/*
 * Gathers string entries from YAML sources into a table that lives as long as the process, keyed
 * by library and then by number, and later turns each library's table into its strings section.
 * CollectStrings can run for several sources; FinishStrings writes what has been gathered so far,
 * so it has to come after the last collection. Each accepted entry also goes to string_ids.h.
 */
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/text/code_page.h"
#include "platform/text/resource_library_format.h"
#include "rc/compiler.h"

namespace fw::rc {
namespace {

struct StringEntry {
    std::string text;
    std::string name;
    std::string file;
    int line = 0;
};

// library name -> number -> entry
std::map<std::string, std::map<uint32_t, StringEntry>>& Pending() {
    static std::map<std::string, std::map<uint32_t, StringEntry>> pending;
    return pending;
}

}  // namespace

void CollectStrings(Build& build, const std::string& file, const std::string& library, const YAML::Node& node) {
    if (!node.IsSequence()) throw SourceError(file, node, "'strings' must be a list of {name, number, text}");
    auto& table = Pending()[library];
    build.LibraryNamed(library);
    for (const auto& item : node) {
        if (!item.IsMap()) throw SourceError(file, item, "a string is a map with name, number and text");
        const auto name = ReadText(file, item, "name");
        CheckConstantName(file, item, name);
        const auto number = ReadNumber(file, item, "number");
        const auto text = ReadText(file, item, "text");
        if (!fw::text::IsValidUtf8(text)) throw SourceError(file, item, "the text of " + name + " is not valid UTF-8");
        for (const auto& it : item) {
            const auto key = it.first.as<std::string>();
            if (key != "name" && key != "number" && key != "text")
                throw SourceError(file, it.first, "unknown key '" + key + "' in string " + name);
        }
        const int line = item.Mark().line + 1;
        // The table outlives the call, so a clash between two source files is caught too. The same
        // number in another library passes this check.
        if (const auto found = table.find(number); found != table.end()) {
            throw SourceError(file, item,
                              "string number " + std::to_string(number) + " (" + name + ") is already " +
                                  found->second.name + " in " + found->second.file + ":" +
                                  std::to_string(found->second.line));
        }
        table[number] = StringEntry{text, name, file, line};
        build.AddId("string_ids.h", NamedId{name, number, file, line});
    }
}

void FinishStrings(Build& build) {
    for (const auto& [library, table] : Pending()) {
        // The spelled-out return type yields a reference to the stored text; a plain lambda would
        // return a copy.
        build.LibraryNamed(library).sections[resfmt::kStrings] =
            NumberedSection(table, [](const StringEntry& entry) -> const std::string& { return entry.text; });
    }
}

}  // namespace fw::rc
