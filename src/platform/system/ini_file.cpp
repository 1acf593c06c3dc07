/*
 * Reads and edits a settings file as a plain list of text lines, parsed again on every call.
 * Lookups load the lines, find the section's range and parse the entries inside it; edits change
 * the same list and write all of it back. The parsing helpers return views into the lines, so the
 * list has to outlive them, and results are copied into strings before they leave the class. When
 * a section or key occurs twice, lookups and edits both use the first.
 */
#include "platform/system/ini_file.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/system/atomic_file.h"
#include "platform/system/paths.h"

namespace fw {
namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The file as lines, without line ends; a byte-order mark is dropped.
std::vector<std::string> ReadLines(const std::string& path, bool* found = nullptr) {
    std::vector<std::string> lines;
    // A file that cannot be opened yields no lines, just like an empty one; WriteString relies on
    // this to create a file.
    std::ifstream in(path, std::ios::binary);
    if (found)
        *found = static_cast<bool>(in);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
    }
    // Left in place, the mark would stand before a "[" on the first line and SectionOf would miss
    // that header.
    if (!lines.empty() && lines[0].rfind("\xEF\xBB\xBF", 0) == 0)
        lines[0].erase(0, 3);
    return lines;
}

// "[name]" gives the name; anything else nothing.
std::optional<std::string_view> SectionOf(std::string_view line) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[')
        return std::nullopt;
    // The first "]" ends the name and what follows is ignored: "[ video ] ; note" gives "video".
    const auto close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

// Both are views into the line given to EntryOf and are valid only as long as that string is
// unchanged.
struct Entry {
    std::string_view key, value;
};

std::optional<Entry> EntryOf(std::string_view line) {
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#' || trimmed.front() == '[')
        return std::nullopt;
    // The first "=" splits, so "a=b=c" is key "a" with value "b=c".
    const auto equals = trimmed.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    std::string_view value = Trim(trimmed.substr(equals + 1));
    // The size test keeps a single quote character from counting as a pair. Blanks were trimmed
    // outside the quotes only, so those inside them survive.
    if (value.size() >= 2 &&
        ((value.front() == '"' && value.back() == '"') || (value.front() == '\'' && value.back() == '\''))) {
        value = value.substr(1, value.size() - 2);
    }
    return Entry{Trim(trimmed.substr(0, equals)), value};
}

// Commit is reached only after every line was written; an exception from Write ends in false
// instead.
bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
    AtomicFile file(path);
    if (!file.IsReady())
        return false;
    try {
        for (const auto& line : lines) {
            const std::string with_end = line + "\n";
            file.Write(with_end.data(), static_cast<uint32_t>(with_end.size()));
        }
    } catch (const CFileException&) {
        return false;
    }
    return file.Commit();
}

// Where a section's lines lie: its header and the line after its last entry (or blank run).
struct Span {
    // npos means that the section was not found; `end` is exclusive.
    size_t header = std::string::npos;
    size_t end = 0;
};

// A section runs from its header to the next header of whatever name, or to the end of the file.
// With the lines "[a]", "x=1", "[b]", "y=2", section "a" has header 0 and end 2, and "b" has
// header 2 and end 4.
Span FindSection(const std::vector<std::string>& lines, const std::string& section) {
    Span span;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionOf(lines[i]);
        if (!name)
            continue;
        if (span.header != std::string::npos) {
            span.end = i;
            return span;
        }
        if (EqualsIgnoringCase(*name, section))
            span.header = i;
    }
    span.end = lines.size();
    return span;
}

}  // namespace

std::optional<std::string> IniFile::Find(const std::string& section, const std::string& key) const {
    const auto lines = ReadLines(_path);
    const Span span = FindSection(lines, section);
    if (span.header == std::string::npos)
        return std::nullopt;
    for (size_t i = span.header + 1; i < span.end; ++i) {
        if (const auto entry = EntryOf(lines[i]); entry && EqualsIgnoringCase(entry->key, key)) {
            return std::string(entry->value);
        }
    }
    return std::nullopt;
}

std::string IniFile::GetString(const std::string& section, const std::string& key,
                               const std::string& fallback) const {
    return Find(section, key).value_or(fallback);
}

int IniFile::GetInt(const std::string& section, const std::string& key, int fallback) const {
    const auto value = Find(section, key);
    if (!value)
        return fallback;
    const char* text = value->c_str();
    // "0x1F" is read from its third character and gives 31. A bare "0x" is too short for this
    // branch and gives 0 as a decimal number.
    if (value->size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        return static_cast<int>(std::strtoul(text + 2, nullptr, 16));
    }
    const long long number = std::strtoll(text, nullptr, 10);
    return static_cast<int>(number);
}

std::vector<std::pair<std::string, std::string>> IniFile::GetSection(const std::string& section) const {
    std::vector<std::pair<std::string, std::string>> entries;
    const auto lines = ReadLines(_path);
    const Span span = FindSection(lines, section);
    if (span.header == std::string::npos)
        return entries;
    // Repeated keys are all kept, and lines that are no entry are skipped.
    for (size_t i = span.header + 1; i < span.end; ++i) {
        if (const auto entry = EntryOf(lines[i]))
            entries.emplace_back(entry->key, entry->value);
    }
    return entries;
}

std::vector<std::string> IniFile::GetSectionNames() const {
    std::vector<std::string> names;
    for (const auto& line : ReadLines(_path)) {
        if (const auto name = SectionOf(line))
            names.emplace_back(*name);
    }
    return names;
}

bool IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    // These would not read back as written: a key "a=b" would split at its own "=", a "]" would
    // cut the section name short, and a line end would spread the value over two lines. The file
    // is not touched.
    if (section.empty() || key.empty() || key.find('=') != std::string::npos ||
        section.find(']') != std::string::npos || value.find('\n') != std::string::npos) {
        return false;
    }
    auto lines = ReadLines(_path);
    const std::string line = key + "=" + value;
    Span span = FindSection(lines, section);
    if (span.header == std::string::npos) {
        // A blank line sets the new section apart, unless the file is empty or already ends with
        // one.
        if (!lines.empty() && !Trim(lines.back()).empty())
            lines.emplace_back();
        lines.push_back("[" + section + "]");
        lines.push_back(line);
        return WriteLines(_path, lines);
    }
    // A new key goes after the section's last entry, so blank lines before the next header stay
    // below it. With "[a]", "x=1", "", "[b]" it is inserted at index 2. A section without entries
    // gets it right under the header.
    size_t insert_at = span.header + 1;
    for (size_t i = span.header + 1; i < span.end; ++i) {
        if (const auto entry = EntryOf(lines[i])) {
            if (EqualsIgnoringCase(entry->key, key)) {
                // The whole line is replaced, so the key takes the caller's spelling and any
                // quotes around the old value go.
                lines[i] = line;
                return WriteLines(_path, lines);
            }
            insert_at = i + 1;
        }
    }
    lines.insert(lines.begin() + static_cast<long>(insert_at), line);
    return WriteLines(_path, lines);
}

bool IniFile::WriteInt(const std::string& section, const std::string& key, int value) {
    return WriteString(section, key, std::to_string(value));
}

bool IniFile::DeleteKey(const std::string& section, const std::string& key) {
    auto lines = ReadLines(_path);
    const Span span = FindSection(lines, section);
    // A missing section or key counts as deleted already: the result is true and the file is not
    // rewritten.
    if (span.header == std::string::npos)
        return true;
    for (size_t i = span.header + 1; i < span.end; ++i) {
        if (const auto entry = EntryOf(lines[i]); entry && EqualsIgnoringCase(entry->key, key)) {
            lines.erase(lines.begin() + static_cast<long>(i));
            return WriteLines(_path, lines);
        }
    }
    return true;
}

bool IniFile::DeleteSection(const std::string& section) {
    auto lines = ReadLines(_path);
    const Span span = FindSection(lines, section);
    if (span.header == std::string::npos)
        return true;
    // Everything up to the next header goes, comments and blank lines included.
    lines.erase(lines.begin() + static_cast<long>(span.header), lines.begin() + static_cast<long>(span.end));
    return WriteLines(_path, lines);
}

}  // namespace fw
