#pragma once

// The filter modules' string and path class. Paths use "/" as the separator and have no drives; text
// stored with backslashes is turned first. Every operation works in place and reports
// failure through its result; none traces.

#include <string>

namespace fw::modules {

class AString : public std::string {
public:
    AString() = default;
    AString(const char* text) : std::string(text ? text : "") {}
    AString(std::string text) : std::string(std::move(text)) {}

    // "%02d:%02d:%02d:%02d" of the frame count (hours not wrapped); the short form drops leading zeros
    // and colons but never the last character. `frames_per_second` must be positive.
    void FormatTimecode(int frames, bool long_form, int frames_per_second);

    bool IsRelativePath() const;
    bool HasDot() const { return find('.') != npos; }
    void GetDirectory();          // the folder with its final "/"
    void AddTrailingBackslash();  // a final "/" on a non-empty text
    void RemoveTrailingBackslash();
    void GetFileTitle();  // the file name without its extension
    void GetExtension();  // ".ext" in lower case
    void GetFileName();
    void ChangeExtension(const std::string& extension);
    bool HasInvalidFileNameChars() const;
    bool ReplaceChars(const std::string& sources, const std::string& targets);
    int CountBackslashes() const;  // separators
    void AbbreviatePath(int keep);
    bool FileExists() const;
    long long FileSize() const;
    void MakeRelativePath(const std::string& base);
    void MakeAbsolutePath(const std::string& base);
    void MakeValidFileName();
    bool ReplaceAll(const std::string& from, const std::string& to);
    // The next free "Name N.ext" beside the file; empty when none is free up to 9999.
    void MakeUniqueNumberedName();
    void StripTrailingNumber();
};

}  // namespace fw::modules
