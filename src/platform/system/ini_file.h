#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fw {

// A profile file of "[section]" headers and "key=value" lines. Section and key names are found
// ignoring case; values lose surrounding blanks and one pair of surrounding quotes; ";" starts a
// comment line. Every call reads the file anew, so changes by others are seen; writes go through an
// AtomicFile and keep every other line, comment and blank as it was.
class IniFile {
public:
    explicit IniFile(std::string path) : _path(std::move(path)) {}

    const std::string& Path() const { return _path; }

    // The value as a number: its leading decimal digits (after an optional sign), or a "0x" hex
    // number; `fallback` when the key is missing, 0 when the text does not start with a number.
    int GetInt(const std::string& section, const std::string& key, int fallback) const;
    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& fallback) const;
    std::optional<std::string> Find(const std::string& section, const std::string& key) const;

    // The whole section as key and value pairs in file order; empty when missing.
    std::vector<std::pair<std::string, std::string>> GetSection(const std::string& section) const;
    std::vector<std::string> GetSectionNames() const;

    // Sets the value, adding the key (and the section, and the file) when missing. False when the
    // file could not be written.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool WriteInt(const std::string& section, const std::string& key, int value);
    bool DeleteKey(const std::string& section, const std::string& key);
    bool DeleteSection(const std::string& section);

private:
    std::string _path;
};

}  // namespace fw
