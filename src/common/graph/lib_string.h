#pragma once

// The filter modules' string and path class. Paths use "/" as the separator and have no drives; text
// stored with backslashes is turned first. Every operation works in place and reports
// failure through its result; none traces.

#include <string>

class CArchive;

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
    bool IsUncPath() const;  // a network path: "//host/share/..."
    bool StartsWithBackslash() const { return !empty() && front() == '/'; }
    bool HasDot() const { return find('.') != npos; }
    void GetDisplayTitle();       // the name as the file manager shows it, with its extension
    void GetDirectory();          // the folder with its final "/"
    void GetDrive();              // the mount point of the volume holding the path
    void GetFolderPath();         // the folder, stored backslashes turned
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

    // The system's text for the calling thread's last error (errno), at most 100 characters.
    void FormatLastError();
    void GetModulePath();  // the running program file
    void Serialize(CArchive& archive);

    // The folder in which a module looks for its companion libraries: the program's folder, except
    // that a developer build folder ".../framewellLT/debug/" (or HW, or release) gives ".../dll/".
    void GetLibraryFolder();
    // The folder above the program's folder, with a final "/".
    void GetParentOfProgramFolder();
    // The library folder worked out for a program lying in `program_folder` (with its final "/").
    static AString LibraryFolderFor(const std::string& program_folder);
};

}  // namespace fw::modules
