/*
 * Carries out the string operations in place: path splitting, file queries, resource texts,
 * durations and the names of captured files. Path methods cut the content with Split and put the
 * wanted parts together again, without touching the disk unless they need a full path, a mount
 * point or a free name. Resource texts pass through LoadResourceString, which may take them from
 * the partner library, and formatted ones then through FormatV. The capture methods share
 * ContinuationsOf, so counting, listing and deleting agree on which files belong together.
 */
#include "app/foundation/astring.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"
#include "platform/system/file.h"
#include "platform/system/file_search.h"
#include "platform/system/files.h"
#include "platform/system/name_fit.h"
#include "platform/system/paths.h"
#include "platform/system/user_folders.h"
#include "platform/system/volume.h"
#include "platform/text/char_class.h"
#include "platform/text/resource_library.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

constexpr char kSeparator = '/';

// A path in its parts, as the system's path splitting gives them: the folder with its final
// separator, the title, and the extension with its dot (from the last dot of the file name).
struct PathParts {
    // Folder, title and extension joined in this order give back the path unchanged; the callers
    // that rebuild a path rely on it.
    std::string folder, title, extension;
};

// "/a/b.tar.gz" splits into "/a/", "b.tar" and ".gz". The dot is looked for only after the last
// separator, so a dot in a folder's name never starts an extension. A name that begins with its
// only dot has an empty title.
PathParts Split(const std::string& path) {
    PathParts parts;
    const size_t slash = path.rfind(kSeparator);
    const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    parts.folder = path.substr(0, name_start);
    const std::string name = path.substr(name_start);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        parts.title = name;
    } else {
        parts.title = name.substr(0, dot);
        parts.extension = name.substr(dot);
    }
    return parts;
}

bool HasWildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

// The texts the partner library may override.
constexpr UINT kPartnerTexts[] = {2,     50199, 50267, 52401, 52409, 52410, 52411, 52417,
                                  52867, 52868, 52901, 52902, 54216, 54744, 57344};

// The numbered continuations of a capture file: "title_N.avi" beside it, N a decimal number,
// whatever the capture file's own extension.
constexpr const char* kContinuationExtension = ".avi";

// For "/a/clip.avi" this finds "/a/clip_1.avi" and "/a/clip_12.avi", in the order the search
// yields them and with gaps allowed. The capture file itself need not exist.
std::vector<std::string> ContinuationsOf(const std::string& path) {
    const auto parts = Split(path);
    std::vector<std::string> found;
    if (parts.title.empty()) return found;
    const std::string folder = parts.folder.empty() ? "." : parts.folder;
    FileSearch search(folder, parts.title + "_*" + kContinuationExtension);
    FileInfo info;
    while (search.Next(info)) {
        if (info.is_folder) continue;
        const auto name = Split(info.name);
        // The search pattern is looser than the rule, so each hit is tested again literally. The
        // size test comes first: it turns away "clip_.avi", which has no number, and keeps the
        // index of the underscore in range.
        if (name.title.size() <= parts.title.size() + 1 || name.title.compare(0, parts.title.size(), parts.title) != 0 ||
            name.title[parts.title.size()] != '_' || !EqualsIgnoringCase(name.extension, kContinuationExtension))
            continue;
        const auto number = name.title.substr(parts.title.size() + 1);
        bool digits = true;
        // One character that is no digit disqualifies the file: "clip_2b.avi" and "clip_1_2.avi"
        // are files of their own.
        for (const char c : number) digits = digits && text::IsDigit(c);
        // The caller's folder is put in front, not the "." used for the search, so a bare name
        // gives bare names back.
        if (digits) found.push_back(parts.folder + info.name);
    }
    return found;
}

}  // namespace

// Paths.

void AString::GetDirectory() { *this = Split(*this).folder; }

void AString::GetDirectoryPart() { GetDirectory(); }

int AString::GetNormalizedDirectory() {
    std::string folder = Split(*this).folder;
    if (!folder.empty() && folder.front() == kSeparator) folder.erase(0, 1);
    assign(folder);
    return 0;
}

void AString::GetDrive() {
    if (empty()) return;
    // The mount point is looked up from a full path made in a copy, so that a relative path is
    // first tied to the current folder.
    AString full(*this);
    full.GetFullPath();
    assign(MountPointOf(full));
}

void AString::GetFileTitle() { *this = Split(*this).title; }

void AString::GetExtension() { *this = text::ToLower(Split(*this).extension); }

void AString::GetFileName() {
    const auto parts = Split(*this);
    *this = parts.title + parts.extension;
}

void AString::GetDisplayTitle() { GetFileName(); }

void AString::ChangeExtension(const std::string& extension) {
    // The path is never cut: a cut path would name another file.
    if (empty()) return;
    const auto parts = Split(*this);
    *this = parts.folder + parts.title + extension;
}

void AString::TrailingBackslash(bool add) {
    // An empty string stays empty, because adding a separator would turn it into the root folder.
    if (empty()) return;
    if (add) {
        if (back() != kSeparator) push_back(kSeparator);
    } else {
        RemoveTrailingBackslash();
    }
}

void AString::RemoveTrailingBackslash() {
    if (!empty() && back() == kSeparator) pop_back();
}

// True for "/" and also for a run of separators such as "//"; false for an empty string.
bool AString::IsBareRoot() const {
    return !empty() && find_first_not_of(kSeparator) == std::string::npos;
}

void AString::GetParentDirectory() {
    // The root has no parent and stays as it is; without this test the next step would empty it.
    if (IsBareRoot()) return;
    // The final separator has to go first, or GetDirectory would give the same folder back:
    // "/a/b/" becomes "/a/b" and then "/a/". A bare name ends up empty.
    RemoveTrailingBackslash();
    GetDirectory();
}

// Compares the two full paths as text, with regard to case and without following symbolic links.
// An empty path or folder gives false.
bool AString::IsInFolder(const std::string& folder) const {
    AString path(*this), base(folder);
    if (!path.GetFullPath() || !base.GetFullPath()) return false;
    while (base.size() > 1 && base.back() == kSeparator) base.pop_back();
    while (path.size() > 1 && path.back() == kSeparator) path.pop_back();
    // Inside means below a separator: /a/bc is not inside /a.
    if (path.size() <= base.size() || path.compare(0, base.size(), base) != 0) return false;
    // The root is the one base that still ends in a separator, so the character after it belongs
    // to a name and cannot be tested like the others.
    return base == "/" || path[base.size()] == kSeparator;
}

// A relative path is completed from the current folder, and "." and ".." are folded in the text
// alone, without following links. On failure the content stays as it was.
bool AString::GetFullPath() {
    if (empty()) return false;
    std::error_code failed;
    const auto full = std::filesystem::absolute(std::filesystem::path(static_cast<const std::string&>(*this)), failed);
    if (failed) return false;
    std::string text = full.lexically_normal().string();
    // Keep a final separator the path had, as the system's full path does.
    if (back() == kSeparator && !text.empty() && text.back() != kSeparator) text += kSeparator;
    assign(text);
    return true;
}

void AString::GetModuleFolder() {
    assign(ModuleFolder());
    TrailingBackslash(true);
}

// With the documents folder at "/home/u/Documents", "/home/u/Documents/x.avi" becomes
// "Documents/x.avi": the folder's own name stays, what leads to it goes. A path that does not
// begin with that folder is left alone.
void AString::ShortenPersonalPath() {
    const std::string documents = GetUserFolder(UserFolder::kDocuments, true);
    if (documents.empty() || compare(0, documents.size(), documents) != 0) return;
    const size_t own_name = documents.rfind(kSeparator);
    if (own_name == std::string::npos) return;
    erase(0, own_name + 1);
}

// Files.

bool AString::FileExists() const {
    if (empty()) return false;
    const auto parts = Split(*this);
    const std::string name = parts.title + parts.extension;
    // The qualified call reaches the free function; the bare name would find this method. Only the
    // last part of the path is checked for wildcards, never the folder.
    if (!HasWildcard(name)) return fw::FileExists(*this) || GetFileInfo(*this).has_value();
    FileSearch search(parts.folder.empty() ? "." : parts.folder, name);
    FileInfo info;
    return search.Next(info);
}

bool AString::IsDirectory() const { return !empty() && FolderExists(*this); }

int64_t AString::FileSize() const {
    // The file is really opened for reading, so one that exists but may not be read also gives -1.
    const int fd = ::open(c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        TracePrintf("AString::FileSize: Error with file \"%s\", code = %u\n", c_str(), unsigned(errno));
        return -1;
    }
    struct stat status {};
    const bool known = ::fstat(fd, &status) == 0;
    ::close(fd);
    return known ? int64_t(status.st_size) : -1;
}

bool AString::GetFileStatus(CFileStatus& status) const {
    if (empty()) return false;
    // Filled in a local first, so the caller's status is untouched when the query fails.
    CFileStatus found;
    if (!CFile::GetStatus(*this, found)) return false;
    // Only the low seven attribute bits are passed on.
    found.m_attribute &= 0x7F;
    status = found;
    return true;
}

// Text.

void AString::AppendIfNotEmpty(const std::string& text) {
    if (!empty()) append(text);
}

bool AString::ReplaceAll(const std::string& find, const std::string& replacement) {
    // An empty search text is found at every position, so it is refused here.
    if (find.empty()) return false;
    bool replaced = false;
    if (replacement.find(find) != std::string::npos) {
        // Searching again from the start would never end; replace each occurrence once.
        for (size_t at = this->find(find); at != npos; at = this->find(find, at + replacement.size())) {
            replace(at, find.size(), replacement);
            replaced = true;
        }
        return replaced;
    }
    // This search starts again from the front, so an occurrence formed by a replacement goes too:
    // taking "ab" out of "aabb" leaves "ab", and then nothing.
    for (size_t at = this->find(find); at != npos; at = this->find(find)) {
        replace(at, find.size(), replacement);
        replaced = true;
    }
    return replaced;
}

// Works byte by byte in one pass, so a mapped character is not mapped again and "ab" to "ba" swaps
// the two. With source "abc" and target "xy", "cab" becomes "cxy": c has no partner and stays.
// When the source repeats a character, its first place counts.
bool AString::MapCharacters(const std::string& source, const std::string& target) {
    bool changed = false;
    const size_t count = std::min(source.size(), target.size());
    for (char& c : *this) {
        const size_t at = source.find(c);
        if (at != npos && at < count && target[at] != c) {
            c = target[at];
            changed = true;
        }
    }
    return changed;
}

bool AString::ReplaceProductToken() {
    // The title is loaded with token replacement off; otherwise LoadResourceString would call this
    // method again without end.
    return ReplaceAll("PRODUCT_TOKEN", LoadResourceString(ids::kAppTitle, false, true));
}

namespace {

// Formats twice, first to measure and then to write. The measuring pass uses up its argument list,
// so it works on a copy. An empty result and a formatting error both give an empty string.
std::string FormatV(const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) return {};
    // One byte more than the text, for the terminating zero that vsnprintf writes; the resize
    // below takes it off again.
    std::string text(size_t(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(size_t(length));
    return text;
}

}  // namespace

// The text is complete before it is assigned, so an argument may point into this string's own
// content.
void AString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    assign(FormatV(format, args));
    va_end(args);
}

// The format comes from the resources, where the compiler cannot check it: the arguments must
// match the marks in that text in number and type.
void AString::FormatResource(UINT id, ...) {
    const AString format = LoadResourceString(id, false, true);
    va_list args;
    va_start(args, id);
    assign(FormatV(format.c_str(), args));
    va_end(args);
}

// Resource texts.

bool AString::LoadString(UINT id, bool translate) {
    const auto text = resources::FindString(id);
    // An unknown id leaves the old content in place, while a text that exists but is empty
    // replaces it; both return false.
    if (!text) return false;
    assign(*text);
    if (translate) Translate();
    return !empty();
}

// Only the listed ids are looked up in the partner library. A missing library, a missing text or
// an empty one falls back to the program's own text, and an id found nowhere gives an empty
// string.
AString AString::LoadResourceString(UINT id, bool replace_token, bool translate) {
    AString result;
    if (std::find(std::begin(kPartnerTexts), std::end(kPartnerTexts), id) != std::end(kPartnerTexts)) {
        if (const auto partner = resources::PartnerLibrary()) {
            if (const auto text = partner->FindString(id); text && !text->empty()) {
                result.assign(*text);
                if (translate) result.Translate();
            }
        }
    }
    if (result.empty()) result.LoadString(id, translate);
    if (replace_token) result.ReplaceProductToken();
    return result;
}

bool AString::Translate() {
    // The program carries its texts in one language; a translation gives the text itself.
    return !empty();
}

bool AString::TranslateWithSuffix(const std::string& suffix) {
    if (empty() || suffix.empty()) return false;
    const size_t at = find(suffix);
    if (at == npos) return false;
    // The suffix's first character is its joint to the head and is replaced by a space: "Fade-in"
    // with the suffix "-in" becomes "Fade in". Both halves are translated separately.
    AString head = substr(0, at), tail = suffix.substr(1);
    head.Translate();
    tail.Translate();
    assign(head + " " + tail);
    return true;
}

void AString::TranslateEnumList() {
    // U+FF1B, the semicolon of the GB2312 code page (0xA3 0xBB), as stored text holds it.
    static const std::string kFullWidthSemicolon = "\xEF\xBC\x9B";
    static const std::string kOpen = "<Enum><Name>", kBetween = "</Name><Name>", kClose = "</Name></Enum>";
    // A text without the list's opening tags is translated as a whole.
    const size_t open = find(kOpen);
    if (open == npos) {
        Translate();
        return;
    }
    const std::string head = substr(0, open + kOpen.size());
    AString body(*this);
    // The tags are stripped so that only the names reach the translation:
    // "<Enum><Name>A</Name><Name>B</Name></Enum>" becomes "A;B", and the tags are put back
    // afterwards. A semicolon inside a name would therefore split it in two.
    body.ReplaceAll(head, "");
    body.ReplaceAll(kBetween, ";");
    body.ReplaceAll(kClose, "");
    body.Translate();
    body.ReplaceAll(";", kBetween);
    // A simplified-Chinese translation separates its names with the full-width semicolon.
    if (Settings* settings = GetSettings(); settings && settings->GetLanguage() == "CN")
        body.ReplaceAll(kFullWidthSemicolon, kBetween);
    assign(head + body + kClose);
}

// Times.

void AString::FormatTimecode(int frames, bool full, int frames_per_second) {
    // A rate of zero or less counts as one, which keeps the divisions below defined.
    if (frames_per_second <= 0) frames_per_second = 1;
    const int seconds = frames / frames_per_second;
    // At 25 frames per second, 93784 frames are 3751 seconds and 9 frames, giving "01:02:31:09".
    Format("%02d:%02d:%02d:%02d", seconds / 3600, (seconds / 60) % 60, seconds % 60, frames % frames_per_second);
    if (full) return;
    // The short form drops leading zeros and colons but keeps at least the last character:
    // "00:00:03:00" becomes "3:00", and all zeros become "0".
    size_t cut = 0;
    while (cut + 1 < size() && ((*this)[cut] == '0' || (*this)[cut] == ':')) ++cut;
    erase(0, cut);
}

namespace {

// Inserts %1 and %2 of a message text.
std::string Inserts(std::string text, int first, int second) {
    for (const auto& [mark, value] : {std::pair{"%1", first}, std::pair{"%2", second}}) {
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
            const auto number = std::to_string(value);
            text.replace(at, 2, number);
            // The search goes on behind the inserted number, so its digits are not read as part of
            // a mark.
            at += number.size();
        }
    }
    return text;
}

}  // namespace

// Up to 50 seconds are given as seconds and 51 to 89 as about a minute. From 90 on, the minutes
// are cut, not rounded: 179 seconds give 2.
void AString::FormatDuration(int seconds) {
    if (seconds <= 50) {
        FormatResource(ids::kDurationSeconds, seconds % 60);
    } else if (seconds <= 89) {
        *this = LoadResourceString(ids::kDurationAboutAMinute, false, true);
    } else {
        const int hours = seconds / 3600, minutes = (seconds % 3600) / 60;
        if (hours == 0) {
            // From 90 to 119 seconds the division gives 1, which is shown as 2, since about a
            // minute has its own text below that range.
            FormatResource(ids::kDurationMinutes, minutes == 1 ? 2 : minutes);
        } else if (hours == 1) {
            // One minute past the hour is dropped: 3700 seconds read as one hour, 3725 as one hour
            // and 2 minutes.
            if (minutes > 1) {
                FormatResource(ids::kDurationOneHourMinutes, minutes);
            } else {
                *this = LoadResourceString(ids::kDurationOneHour, false, true);
            }
        } else {
            *this = Inserts(LoadResourceString(ids::kDurationHoursMinutes, false, false), hours, minutes);
        }
    }
}

// Rounds to the nearest minute, unlike FormatDuration, and never changes to hours: 149 seconds
// give 2 minutes, 150 give 3, and 7200 give 120.
void AString::FormatDurationShort(int seconds) {
    if (seconds <= 50) {
        FormatResource(ids::kDurationSeconds, seconds % 60);
    } else if (seconds <= 89) {
        *this = LoadResourceString(ids::kDurationAboutAMinute, false, true);
    } else {
        int minutes = seconds / 60;
        if (seconds % 60 >= 30 || minutes == 1) ++minutes;
        FormatResource(ids::kDurationMinutes, minutes);
    }
}

// Captured files.

std::vector<std::string> AString::CaptureContinuations() const { return ContinuationsOf(*this); }

int AString::CountCaptureFiles() const {
    // The capture file counts only when it exists; continuations count even without it.
    return int(ContinuationsOf(*this).size()) + (GetFileInfo(*this) ? 1 : 0);
}

bool AString::DeleteCaptureFiles() const {
    // The list is complete before the first deletion, so the folder is not searched while it
    // changes.
    std::vector<std::string> files{*this};
    for (auto& continuation : ContinuationsOf(*this)) files.push_back(std::move(continuation));
    bool all = true;
    for (const auto& file : files) {
        AString scene(file);
        scene.GetSceneFileName();
        for (const auto& path : {file, std::string(scene)}) {
            const auto info = GetFileInfo(path);
            // A file that is not there is no failure, so a capture without scene files still
            // returns true. After a failure the loop goes on with the remaining files.
            if (!info) continue;
            // A read-only file was protected on purpose: it stays, and the caller hears of it.
            if (info->is_read_only || info->is_folder || !RemoveFile(path)) {
                TracePrintf("AString::DeleteCaptureFiles - can't delete %s\n", path.c_str());
                all = false;
            }
        }
    }
    return all;
}

std::string AString::FileErrorReason(int cause) {
    UINT id = 0;
    switch (cause) {
        case CFileException::badPath: id = ids::kFileReasonBadPath; break;
        case CFileException::accessDenied:
        case CFileException::sharingViolation:
        case CFileException::lockViolation: id = ids::kFileReasonAccessDenied; break;
        case CFileException::directoryFull: id = ids::kFileReasonDirectoryFull; break;
        case CFileException::hardIO: id = ids::kFileReasonHardIo; break;
        case CFileException::diskFull: id = ids::kFileReasonDiskFull; break;
        // Other causes give an empty text, so the caller has to be ready to show none.
        default: return {};
    }
    AString reason = LoadResourceString(id);
    reason.ReplaceProductToken();
    return reason;
}

void AString::GetSceneFileName() {
    const AString scene = LoadResourceString(ids::kSceneFileExtension, false, true);
    const AString capture = LoadResourceString(ids::kCaptureFileExtension, false, true);
    const std::string lower = text::ToLower(*this);
    // The extension is appended to a captured file's name, unless the name would then be longer
    // than a folder's entry may be: such a file's scenes take the other form of the name.
    const size_t slash = rfind('/');
    // Only the last part of the path counts towards the limit: "/a/clip.avi" has a leaf of 8.
    const size_t leaf = size() - (slash == npos ? 0 : slash + 1);
    // The last four characters are compared with the capture extension as loaded, so that text
    // matches only if it is four characters long and in lower case.
    if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, capture) == 0 && leaf + scene.size() <= kLongestName) {
        append(scene);
    } else {
        ChangeExtension(scene);
    }
}

// "/a/Clip 009.AVI" becomes "/a/Clip 10.avi" if that is free: the number goes up by one, leading
// zeros are lost and the extension turns to lower case. "Clip.avi" has no number and starts at 1.
void AString::MakeUniqueName() {
    const auto parts = Split(*this);
    std::string stem = parts.title;
    size_t digits = stem.size();
    while (digits > 0 && text::IsDigit(stem[digits - 1])) --digits;
    uint64_t number = 0;
    for (size_t i = digits; i < stem.size(); ++i) {
        // Checked before each multiplication, so the number stays near ten million million at
        // most, far below what 64 bits hold.
        if (number > 1'000'000'000'000ull) {
            clear();  // no number after this one fits
            return;
        }
        number = number * 10 + uint64_t(stem[i] - '0');
    }
    stem.erase(digits);
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    // Exactly one space separates stem and number, however many there were. A title made of digits
    // alone has no stem and gets no space: "12" leads to "13".
    if (!stem.empty()) stem += ' ';
    const std::string extension = text::ToLower(parts.extension);
    // Counting goes on past 9999: a taken name is never handed out as free.
    for (uint64_t candidate = number + 1; candidate < number + 1'000'000; ++candidate) {
        AString name(parts.folder + stem + std::to_string(candidate) + extension);
        if (!name.FileExists()) {
            assign(name);
            return;
        }
    }
    // After a million taken names the search gives up, and the empty string tells the caller so.
    clear();
}

void AString::StripTrailingNumber() {
    if (empty()) return;
    bool all_digits = true;
    for (const char c : *this) all_digits = all_digits && text::IsDigit(c);
    // A text of digits alone is kept whole, since its number is its name.
    if (all_digits) return;
    size_t at = size() - 1;
    while (at > 1 && text::IsDigit((*this)[at])) --at;
    // For "Clip 12" the scan stops at the space, index 4; the digits behind it are erased, and
    // then the space.
    erase(at + 1);
    if (!empty() && back() == ' ') pop_back();
}

bool AString::ResolveShortcut() {
    const auto info = GetFileInfo(*this);
    if (!info || !info->is_link) return false;
    std::error_code failed;
    // Resolves every link along the path, not just the last one, and fails when the target does
    // not exist; the content then stays as it was.
    const auto target = std::filesystem::canonical(std::filesystem::path(static_cast<const std::string&>(*this)), failed);
    if (failed) return false;
    assign(target.string());
    return true;
}

void AString::Serialize(CArchive& archive) {
    if (archive.IsStoring()) {
        archive << static_cast<const std::string&>(*this);
    } else {
        // Read into a local string first, so the content changes only once the read has returned.
        std::string text;
        archive >> text;
        assign(std::move(text));
    }
}

}  // namespace fw
