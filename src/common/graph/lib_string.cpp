/*
 * Path, file-name and text operations that rewrite the string object in place, so each call works
 * on what the previous one left and their order matters. The path operations rest on small helpers
 * that cut at the last "/" and split a name at its last dot; these return new strings, which are
 * then assigned back over the source. The file tests ask the disk each time, and the search for a
 * free numbered name repeats them for one candidate after another.
 */
#include "common/graph/lib_string.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/archive/archive.h"
#include "platform/system/paths.h"
#include "platform/system/volume.h"

namespace fw::modules {
namespace {

constexpr int kMaxNumber = 9999;
constexpr const char* kInvalid = ":/|?*\"\\";

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension keeps its dot, so title plus extension gives the name back: "a.tar.gz" splits into
// "a.tar" and ".gz". A dot in first place starts no extension, so ".profile" is all title.
void SplitName(const std::string& name, std::string& title, std::string& extension) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        title = name;
        extension.clear();
    } else {
        title = name.substr(0, dot);
        extension = name.substr(dot);
    }
}

std::string Lower(std::string text) {
    // tolower is undefined for negative values, which a plain char above 127 can be; hence the
    // cast.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// The last field is the frame within the second: 93132 frames at 25 per second give "01:02:05:07",
// or "1:02:05:07" in the short form. Zero frames shorten to "0".
void AString::FormatTimecode(int frames, bool long_form, int frames_per_second) {
    if (frames_per_second <= 0)
        frames_per_second = 1;
    const int seconds_total = frames / frames_per_second;
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", seconds_total / 3600, (seconds_total / 60) % 60,
                  seconds_total % 60, frames % frames_per_second);
    std::string result = text;
    if (!long_form) {
        size_t cut = 0;
        while (cut + 1 < result.size() && (result[cut] == '0' || result[cut] == ':'))
            ++cut;
        result.erase(0, cut);
    }
    assign(result);
}

bool AString::IsRelativePath() const {
    return empty() || front() != '/';
}

bool AString::IsUncPath() const {
    return size() >= 2 && compare(0, 2, "//") == 0;
}

void AString::GetDisplayTitle() {
    if (!empty())
        GetFileName();
}

void AString::GetDrive() {
    if (empty())
        return;
    assign(fw::MountPointOf(*this));
}

// Backslashes are turned first because the folder is found by "/" alone: "a\b\c.avi" becomes
// "a/b/".
void AString::GetFolderPath() {
    for (char& c : *this)
        if (c == '\\')
            c = '/';
    GetDirectory();
}

void AString::GetDirectory() {
    assign(DirectoryOf(*this));
}

void AString::AddTrailingBackslash() {
    if (!empty() && back() != '/')
        push_back('/');
}

void AString::RemoveTrailingBackslash() {
    if (!empty() && back() == '/')
        pop_back();
}

void AString::GetFileTitle() {
    std::string title, extension;
    SplitName(NameOf(*this), title, extension);
    assign(title);
}

void AString::GetExtension() {
    std::string title, extension;
    SplitName(NameOf(*this), title, extension);
    assign(Lower(extension));
}

void AString::GetFileName() {
    assign(NameOf(*this));
}

// `extension` must bring its own dot, and an empty one just removes the old: "/v/clip.avi" with
// ".wav" gives "/v/clip.wav".
void AString::ChangeExtension(const std::string& extension) {
    if (empty())
        return;
    std::string title, old;
    SplitName(NameOf(*this), title, old);
    assign(DirectoryOf(*this) + title + extension);
}

bool AString::HasInvalidFileNameChars() const {
    return find_first_of(kInvalid) != npos;
}

// The two texts pair up by position. A source character without a partner, because `targets` is
// shorter, stays as it is and does not count as replaced.
bool AString::ReplaceChars(const std::string& sources, const std::string& targets) {
    bool replaced = false;
    for (char& c : *this) {
        const size_t at = sources.find(c);
        if (at != npos && at < targets.size()) {
            c = targets[at];
            replaced = true;
        }
    }
    return replaced;
}

int AString::CountBackslashes() const {
    int count = 0;
    for (char c : *this)
        count += c == '/';
    return count;
}

// Keeps the last folder with the file name and cuts `keep` folders before it: "/a/b/c/d.txt" with
// 1 gives "/a/.../c/d.txt". With too few folders to cut, here from 3 on, only ".../d.txt" remains.
void AString::AbbreviatePath(int keep) {
    const size_t last = rfind('/');
    if (last == npos)
        return;
    const size_t second = last == 0 ? npos : rfind('/', last - 1);
    size_t at = second;
    int counted = 0;
    while (at != npos && at > 0 && counted < keep) {
        at = rfind('/', at - 1);
        if (at != npos)
            ++counted;
    }
    if (second != npos && counted == keep && at != npos)
        assign(substr(0, at + 1) + "..." + substr(second));
    else
        assign("..." + substr(last));
}

bool AString::FileExists() const {
    struct stat info {};
    if (empty() || ::stat(c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // stat also succeeds on a file the process may not read; opening it makes the answer mean
    // readable.
    std::ifstream in(*this);
    return in.good();
}

// A result of 0 stands for an empty file as well as for a missing or unreadable one.
long long AString::FileSize() const {
    struct stat info {};
    if (!FileExists() || ::stat(c_str(), &info) != 0)
        return 0;
    return info.st_size;
}

void AString::MakeRelativePath(const std::string& base) {
    if (base.empty())
        return;
    AString folder(base);
    folder.AddTrailingBackslash();
    if (compare(0, folder.size(), folder) == 0)
        erase(0, folder.size());
}

void AString::MakeAbsolutePath(const std::string& base) {
    if (empty() || front() == '/')
        return;
    AString joined(base);
    // An empty base gets no "/", so the text then stays relative.
    joined.AddTrailingBackslash();
    assign(joined + *this);
}

void AString::MakeValidFileName() {
    const size_t first = find_first_not_of(" \t\r\n");
    const size_t last = find_last_not_of(" \t\r\n");
    assign(first == npos ? std::string() : substr(first, last - first + 1));
    // The second literal holds the substitute for each character at the same position in the
    // first, which repeats kInvalid; the three must change together.
    if (HasInvalidFileNameChars())
        ReplaceChars(":/|?*\"\\", "--- _'-");
}

bool AString::ReplaceAll(const std::string& from, const std::string& to) {
    if (from.empty())
        return false;
    bool replaced = false;
    size_t at = 0;
    while ((at = find(from, at)) != npos) {
        replace(at, from.size(), to);
        // Going on behind the inserted text keeps the loop finite when `to` contains `from`, as in
        // "a" to "aa".
        at += to.size();
        replaced = true;
    }
    return replaced;
}

// Counts on from the number that ends the title: "clip 007.AVI" tries "clip 8.avi", then "clip
// 9.avi", without the leading zeros. A title without a number starts at 1, and one of digits alone
// gets no space in front.
void AString::MakeUniqueNumberedName() {
    std::string title, extension;
    SplitName(NameOf(*this), title, extension);
    const std::string folder = DirectoryOf(*this);
    extension = Lower(extension);
    size_t digits = title.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(title[digits - 1])))
        --digits;
    const std::string number_text = title.substr(digits);
    // Over six digits the number counts as the maximum, so the loop below has no candidate and the
    // text ends up empty.
    const long number = number_text.empty() || number_text.size() > 6 ? (number_text.empty() ? 0 : kMaxNumber)
                                                                      : std::stol(number_text);
    std::string stem = title.substr(0, digits);
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    if (!stem.empty())
        stem.push_back(' ');
    // When every numbered name up to the last is taken, there is no free name: an empty text, never
    // a name that exists.
    for (long candidate = number + 1; candidate <= kMaxNumber; ++candidate) {
        AString path(folder + stem + std::to_string(candidate) + extension);
        if (!path.FileExists()) {
            assign(path);
            return;
        }
    }
    clear();
}

// "Track 12" becomes "Track". A text of digits alone is kept whole, and at least two characters
// remain.
void AString::StripTrailingNumber() {
    if (empty())
        return;
    bool digits_only = true;
    for (char c : *this)
        digits_only = digits_only && std::isdigit(static_cast<unsigned char>(c));
    if (digits_only)
        return;
    while (size() > 2 && std::isdigit(static_cast<unsigned char>(back())))
        pop_back();
    if (size() > 2 && back() == ' ')
        pop_back();
}

void AString::FormatLastError() {
    // errno is saved before any other call can change it.
    const int error = errno;
    char text[128];
    // The GNU strerror_r may answer with a static text instead of filling the buffer.
    const char* message = strerror_r(error, text, sizeof text);
    assign(std::string(message ? message : "").substr(0, 100));
}

void AString::GetModulePath() {
    assign(fw::ModulePath());
}

void AString::Serialize(CArchive& archive) {
    if (archive.IsStoring()) {
        archive << static_cast<const std::string&>(*this);
    } else {
        std::string text;
        archive >> text;
        assign(std::move(text));
    }
}

AString AString::LibraryFolderFor(const std::string& program_folder) {
    static constexpr const char* kBuildEndings[] = {"framewelllt/debug/", "framewellhw/debug/",
                                                    "framewelllt/release/", "framewellhw/release/"};
    // The endings ignore case; the rest of the path is kept as it stands, since paths here compare exactly.
    const std::string lowered = Lower(program_folder);
    for (const char* ending : kBuildEndings) {
        const size_t length = std::strlen(ending);
        // Lower changes bytes one for one, so a length measured in the lowered copy also cuts the
        // original text correctly.
        if (lowered.size() >= length && lowered.compare(lowered.size() - length, length, ending) == 0)
            return AString(program_folder.substr(0, program_folder.size() - length) + "dll/");
    }
    return AString(program_folder);
}

void AString::GetLibraryFolder() {
    AString folder(fw::ModulePath());
    folder.GetDirectory();
    assign(LibraryFolderFor(folder));
}

void AString::GetParentOfProgramFolder() {
    assign(fw::ModulePath());
    GetDirectory();
    // Without this step the second GetDirectory would find the same final "/" and change nothing:
    // "/opt/app/bin/" must become "/opt/app/bin" to yield "/opt/app/".
    RemoveTrailingBackslash();
    GetDirectory();
}

}  // namespace fw::modules
