/*
 * Answers questions about files, folders and volumes for the titler, and exposes them to its
 * command language as the file_util and device_util commands and the current_dir and working_dir
 * variables. The helpers that open, stat or list files first resolve a relative path against one
 * process-wide current folder, which current_dir reads and replaces. Next and previous names come
 * from a sorted, filtered folder listing, whereas increment and decrement only edit digits in the
 * name and never look at the disk. Command results live in per-thread values that the next call
 * overwrites. InstallFileUtilCommands must run before scripts can use any of this.
 */
#include "titler/render/file_util.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <fnmatch.h>

#include "platform/text/char_class.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/sysvar.h"
#include "titler/model/folio_doc.h"
#include "titler/model/geometry/user_messages.h"
#include "titler/ui/frame/doc_template.h"

namespace fw::titler {

namespace fs = std::filesystem;

namespace {

// The one shared copy of the current folder, filled from the process's folder on first use. Later
// changes to the process's folder are not noticed, and setting this one does not move the process.
// It has no lock. If the first read fails it stays empty, and Resolved then passes relative paths
// through unchanged.
std::string& CurrentFolderSlot() {
    static std::string folder = [] {
        std::error_code error;
        const fs::path here = fs::current_path(error);
        return error ? std::string() : here.string();
    }();
    return folder;
}

// Keeps the trailing slash, so FolderOf(path) + NameOf(path) always gives the path back:
// "/a/b.txt" splits into "/a/" and "b.txt". Without a slash the folder is empty.
std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Expects a bare name, since a dot in a folder would otherwise be taken for the extension. The dot
// is included and the last one counts: "a.tar.gz" gives ".gz", and ".profile" is all extension.
std::string ExtensionOf(const std::string& name) {
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// A relative path is read from the titler's current folder.
std::string Resolved(const std::string& path) {
    if (path.empty() || path[0] == '/')
        return path;
    const std::string& folder = TitlerCurrentFolder();
    return folder.empty() ? path : (fs::path(folder) / path).string();
}

// Encodes one code point as one to four bytes, the lead byte carrying the top bits and each later
// byte six more. U+20AC takes the three-byte branch and becomes E2 82 AC.
std::string AppendUtf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
    }
    return out;
}

}  // namespace

const std::string& TitlerCurrentFolder() { return CurrentFolderSlot(); }
void SetTitlerCurrentFolder(const std::string& folder) { CurrentFolderSlot() = folder; }

// Returns 1 with the contents in `text`, or 0 with `text` empty. Files marked as UTF-16 are
// converted to UTF-8; other bytes are handed over as they are, with no check of their encoding.
int FolioFileReadAscii(const std::string& path, std::string& text) {
    text.clear();
    std::ifstream in(Resolved(path), std::ios::binary);
    if (!in)
        return 0;
    std::string bytes;
    // The whole file is held in memory, so a very large one can exhaust it; that is reported and
    // answered as a failed read instead of being thrown at the caller.
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::bad_alloc&) {
        ReportMessage("FolioFileReadAscii:memory exception");
        return 0;
    }
    if (in.bad())
        return 0;
    // FF FE is the little-endian UTF-16 byte order mark. The loop starts after it, and its bound
    // drops an odd byte left at the end.
    if (bytes.size() >= 2 && std::uint8_t(bytes[0]) == 0xFF && std::uint8_t(bytes[1]) == 0xFE) {
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            char32_t c = std::uint8_t(bytes[i]) | std::uint8_t(bytes[i + 1]) << 8;
            if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
                const char32_t low = std::uint8_t(bytes[i + 2]) | std::uint8_t(bytes[i + 3]) << 8;
                if (low >= 0xDC00 && low < 0xE000) {
                    // Each half of a surrogate pair holds ten bits above 0x10000: D83D DE00 gives
                    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step on `i` keeps the
                    // low half from being read again as a character.
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            text += AppendUtf8(c);
        }
        return 1;
    }
    text = std::move(bytes);
    return 1;
}

// Folders count as existing too, because the kind of entry is not tested.
int FileExists(const std::string& path) {
    struct stat status {};
    return !path.empty() && ::stat(Resolved(path).c_str(), &status) == 0 ? 1 : 0;
}

// Zero stands for an empty file as well as for a missing path or something that is not a regular
// file, so callers that must tell these apart need FileExists. Only the low 32 bits of the size
// are returned.
std::uint32_t FileSize(const std::string& path) {
    struct stat status {};
    if (path.empty() || ::stat(Resolved(path).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    return static_cast<std::uint32_t>(std::uint64_t(status.st_size) & 0xFFFFFFFFu);
}

std::string FileDateText(const std::string& path) {
    struct stat status {};
    if (path.empty() || ::stat(Resolved(path).c_str(), &status) != 0)
        return {};
    // The file time as stored, without conversion to local time.
    std::tm calendar{};
    const std::time_t when = status.st_mtime;
    if (!gmtime_r(&when, &calendar))
        return {};
    char date[64], time[64];
    // strftime answers 0 when the text does not fit, and the buffer's contents are then
    // unspecified, so it must not be read. %x and %X follow the program's C locale, so the result
    // is for display and not for parsing.
    if (std::strftime(date, sizeof date, "%x", &calendar) == 0)
        return {};
    std::string text = date;
    if (std::strftime(time, sizeof time, "%X", &calendar) != 0)
        text += std::string(" ") + time;
    return text;
}

// Reads only the document's header, and asks for both a page count of at least one and a first
// directory entry above zero. An unreadable document answers 0.
int HasRenderedPicture(const std::string& path) {
    FOLIO_DOC document;
    if (path.empty() || !document.ReadHeader(Resolved(path)))
        return 0;
    std::uint32_t pages = 0, extra = 0;
    document.GetPictureCount(&pages, &extra);
    return pages >= 1 && !document.directory.empty() && document.directory[0] > 0 ? 1 : 0;
}

int MaxNameLength(const std::string& root) {
    std::string folder = root.empty() ? std::string("/") : root;
    if (folder.back() != '/')
        folder += '/';
    struct statvfs volume {};
    if (::statvfs(folder.c_str(), &volume) != 0)
        return 8;
    // A reported limit of 12 is answered as 8, the same value given when the volume cannot be
    // queried; other limits pass through, such as 255.
    const int longest = static_cast<int>(volume.f_namemax);
    return longest == 12 ? 8 : longest;
}

// Collects the names in one folder that match the pattern, lack the excluded kinds and lie between
// `first` and `last`, both inclusive and ignored when empty. Wildcards work in the name part only,
// as the folder part is opened literally. A folder that cannot be read gives an empty list, and an
// error midway keeps the names found so far.
FOLDER_LIST::FOLDER_LIST(const std::string& pattern, const std::string& first, const std::string& last,
                         std::uint32_t excluded) {
    const std::string resolved = Resolved(pattern);
    _folder = FolderOf(resolved);
    const std::string match = NameOf(resolved);
    std::error_code error;
    for (fs::directory_iterator it(_folder.empty() ? "." : _folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Both sides are lowered so that matching ignores case, while the stored name keeps its
        // own. FNM_PERIOD makes a leading dot match only a literal dot, so "*" skips dot files
        // even when hidden entries are not excluded.
        if (::fnmatch(text::ToLower(match).c_str(), text::ToLower(name).c_str(), FNM_PERIOD) != 0)
            continue;
        std::uint32_t kind = 0;
        if (name[0] == '.')
            kind |= kEntryHidden;
        // Kept apart from `error`, which ends the loop: an entry whose type cannot be read, such
        // as a dangling link, is merely classed as system.
        std::error_code type_error;
        if (it->is_directory(type_error))
            kind |= kEntryFolder;
        else if (!it->is_regular_file(type_error))
            kind |= kEntrySystem;
        if (!name.empty() && (name.back() == '~' || name.rfind(".~", 0) == 0))
            kind |= kEntryTemporary;
        if (kind & excluded)
            continue;
        if (!first.empty() && CompareNaturalNoCase(first.c_str(), name.c_str()) > 0)
            continue;
        if (!last.empty() && CompareNaturalNoCase(last.c_str(), name.c_str()) < 0)
            continue;
        _names.push_back(name);
    }
    // Directory order is unspecified, and Find's linear scan depends on this order. Both must go
    // on using the same comparison. Being natural, it is meant for numbered names.
    if (_names.size() >= 2)
        std::sort(_names.begin(), _names.end(), [](const std::string& a, const std::string& b) {
            return CompareNaturalNoCase(a.c_str(), b.c_str()) < 0;
        });
}

// Stops one past the last name, where Current answers an empty string, so a loop can run until it
// gets an empty name.
std::string FOLDER_LIST::Next() {
    if (_position < Count())
        ++_position;
    return Current();
}

std::string FOLDER_LIST::Current() const {
    return _position >= 0 && _position < Count() ? _names[std::size_t(_position)] : std::string();
}

// Only the upper end is clamped. A negative index, which Find can return, is kept and makes
// Current answer empty.
void FOLDER_LIST::SetPosition(int index) { _position = std::min(index, Count()); }

// Modes 2 and -2 ask for the name strictly after or before, 1 and -1 accept an exact match first,
// and other modes want the match itself. With a1, a3, a5: "a3" in mode 2 gives 2, "a4" in mode -2
// gives 1, and "a4" in mode 0 gives -1. The result may be -1 or Count(), so it is not always a
// valid index.
int FOLDER_LIST::Find(const std::string& name, int mode) const {
    int i = 0;
    while (i < Count() && CompareNaturalNoCase(_names[std::size_t(i)].c_str(), name.c_str()) < 0)
        ++i;
    if (i < Count() && CompareNaturalNoCase(_names[std::size_t(i)].c_str(), name.c_str()) == 0)
        return mode == -2 ? i - 1 : mode == 2 ? i + 1 : i;
    if (i == Count())
        return mode == -2 || mode == -1 ? i - 1 : i;
    if (mode == 1 || mode == 2)
        return i;
    return mode == -2 || mode == -1 ? i - 1 : -1;
}

namespace {

// Lists the files sharing the path's extension and picks the one beside it. The file itself need
// not exist, since Find works from where its name would sort. Past either end Current is empty and
// the folder alone comes back, with its trailing slash.
std::string Neighbour(const std::string& path, int mode) {
    const std::string resolved = Resolved(path);
    const std::string folder = FolderOf(resolved);
    FOLDER_LIST list(folder + "*" + ExtensionOf(NameOf(resolved)), {}, {},
                     kEntryHidden | kEntrySystem | kEntryFolder | kEntryTemporary);
    list.SetPosition(list.Find(NameOf(resolved), mode));
    return folder + list.Current();
}

}  // namespace

std::string NextFileName(const std::string& path) { return Neighbour(path, 2); }
std::string PreviousFileName(const std::string& path) { return Neighbour(path, -2); }

int CheckFileNameParam(const std::string& value, std::string* message) {
    if (!value.empty())
        return 1;
    if (message)
        *message = "No file name supplied";
    return 0;
}

// ---- commands ----

namespace kfile {

enum : int { kExists, kNext, kPrevious, kIncrement, kDecrement, kSize, kType, kComment, kDate, kHasBitmap, kHasGlyphs };

// The flag kChoiceLast must stay on the final row when rows are added.
constexpr EnumChoice kFileFunctions[] = {
    {"exists", kExists, "Return 1 if the file exists", 0, 0},
    {"next", kNext, "Return name of the next file in the current directory", 0, 0},
    {"previous", kPrevious, "Return name of the previous file in the current directory", 0, 0},
    {"increment", kIncrement, "Return file name incremented by 1 (for saving next file)", 0, 0},
    {"decrement", kDecrement, "Return file name decremented by 1", 0, 0},
    {"size", kSize, "Return file size, in bytes", 0, 0},
    {"type", kType, "Return file type, a 4-character string", 0, 0},
    {"comment", kComment, "Return file comment", 0, 0},
    {"date", kDate, "Return date file was recorded", 0, 0},
    {"has_bitmap", kHasBitmap, "True if graphic file recorded with rendered dbitmap", 0, 0},
    {"has_glyphs", kHasGlyphs, "True if graphic file recorded with glyphs", kChoiceLast, 0},
};

enum : int { kPercent = 1, kUsed, kFree, kCapacity, kName };
constexpr EnumChoice kDeviceFunctions[] = {
    {"percent", kPercent, "Return percent of device used", 0, 0},
    {"used", kUsed, "Return number of bytes used", 0, 0},
    {"free", kFree, "Return number of bytes free", 0, 0},
    {"capacity", kCapacity, "Return total capacity of device (bytes)", 0, 0},
    {"name", kName, "Return device's volume name", kChoiceLast, 0},
};

// The number in the name's last run of digits moved by `step`, keeping its width.
std::string Stepped(const std::string& path, int step) {
    const std::string folder = FolderOf(path), name = NameOf(path);
    const std::string extension = ExtensionOf(name);
    // The extension is set aside first so that digits in it are never stepped: "clip7.mp4" becomes
    // "clip8.mp4".
    std::string base = name.substr(0, name.size() - extension.size());
    std::size_t end = base.size();
    while (end > 0 && !text::IsDigit(base[end - 1]))
        --end;
    std::size_t start = end;
    while (start > 0 && text::IsDigit(base[start - 1]))
        --start;
    // A name without digits gains a 1 when stepping up, "title.x" to "title1.x", and is returned
    // unchanged when stepping down.
    if (start == end) {
        if (step < 0)
            return path;
        base += "1";
    } else {
        const std::string digits = base.substr(start, end - start);
        // Eighteen digits always fit in a long long, so std::stoll cannot throw for range here.
        long long value = std::stoll(digits.size() > 18 ? digits.substr(digits.size() - 18) : digits) + step;
        if (value < 0)
            value = 0;
        std::string number = std::to_string(value);
        // Zeros restore the old width: "shot009" goes to "shot010" and "shot100" down to
        // "shot099". A carry may still widen the name, "shot99" to "shot100", and stepping down
        // stops at zero.
        if (number.size() < digits.size())
            number.insert(0, digits.size() - number.size(), '0');
        base = base.substr(0, start) + number + base.substr(end);
    }
    return folder + base + extension;
}

// Callers receive a pointer to this value, so an answer must be copied before the next file_util
// call on the same thread.
thread_local KVAL t_file_result;

// Names are answered as they are on disk: in lower case they would name other files here.

const KVAL* file_util(const char* file, std::int32_t function, const char* directory, std::int32_t type) {
    (void)type;
    std::string path = file ? file : "";
    // `directory` applies to relative names only. If it is itself relative, the helpers below
    // still resolve the joined path against the current folder, but Stepped does not, so increment
    // and decrement answer a relative name.
    if (directory && *directory && !path.empty() && path[0] != '/')
        path = (fs::path(directory) / path).string();
    KVAL* out = &t_file_result;
    switch (function) {
    case kExists: k_set_int(FileExists(path), out); break;
    case kNext: k_set_string(NextFileName(path).c_str(), out); break;
    case kPrevious: k_set_string(PreviousFileName(path).c_str(), out); break;
    case kIncrement: k_set_string(Stepped(path, 1).c_str(), out); break;
    case kDecrement: k_set_string(Stepped(path, -1).c_str(), out); break;
    case kSize: k_set_int(std::int32_t(FileSize(path)), out); break;
    case kType: break;  // the result is left as it was
    case kComment: k_set_string("", out); break;
    case kDate: k_set_string(FileDateText(path).c_str(), out); break;
    case kHasBitmap: k_set_int(HasRenderedPicture(path), out); break;
    case kHasGlyphs: k_set_int(0, out); break;
    default: k_set_string("", out); break;
    }
    return out;
}

// The volume's label from the system's list of labelled devices, or empty.
std::string VolumeName(const std::string& folder) {
    struct stat target {};
    if (::stat(folder.c_str(), &target) != 0)
        return {};
    std::error_code error;
    for (fs::directory_iterator it("/dev/disk/by-label", error), end; !error && it != end; it.increment(error)) {
        struct stat device {};
        // stat follows each label's link to its block device, whose own number (st_rdev) is
        // compared with the number of the device holding the folder (st_dev).
        if (::stat(it->path().c_str(), &device) == 0 && S_ISBLK(device.st_mode) && device.st_rdev == target.st_dev)
            return it->path().filename().string();
    }
    return {};
}

thread_local KVAL t_device_result;

const KVAL* device_util(const char* name, std::int32_t function) {
    std::string folder = Resolved(name && *name ? name : "/");
    // The path of a file is replaced by its folder, so any file on a volume can name it.
    if (!fs::is_directory(folder))
        folder = FolderOf(folder);
    if (folder.empty())
        folder.push_back('/');
    KVAL* out = &t_device_result;
    struct statvfs volume {};
    // A zero block count is treated like a failed query, which also keeps the percentage from
    // dividing by zero. Unknown volumes answer 0 for percent and capacity, and -1 for used and
    // free.
    const bool known = ::statvfs(folder.c_str(), &volume) == 0 && volume.f_blocks != 0;
    const double total = double(std::uint32_t(std::min<unsigned long>(volume.f_blocks, 0xFFFFFFFFul)));
    // f_bavail counts the blocks open to ordinary users, so space reserved for the superuser shows
    // up as used. With 1000 blocks and 250 available, percent is 75.
    const double free_blocks = double(std::uint32_t(std::min<unsigned long>(volume.f_bavail, 0xFFFFFFFFul)));
    // statvfs counts blocks in units of f_frsize; f_bsize stands in only when that is zero.
    const double block = double(volume.f_frsize ? volume.f_frsize : volume.f_bsize);
    switch (function) {
    case kPercent: k_set_real(known ? (total - free_blocks) * 100.0 / total : 0, out); break;
    case kUsed: k_set_real(known ? (total - free_blocks) * block : -1, out); break;
    case kFree: k_set_real(known ? free_blocks * block : -1, out); break;
    case kCapacity: k_set_real(known ? total * block : 0, out); break;
    case kName: k_set_string(VolumeName(folder).c_str(), out); break;
    default: k_set_string("", out); break;
    }
    return out;
}

void GetCurrentDir(KVAL* destination, SYSVAR*) {
    k_set_string(TitlerCurrentFolder().c_str(), destination);
}

// The document templates' working folder; with no editor yet, the process's current folder. Its
// case is kept: folder names on this system differ by case.
void GetWorkingDir(KVAL* destination, SYSVAR*) {
    std::string folder;
    if (DocRegistry* registry = GetDocTemplateList())
        folder = registry->BaseFolder();
    if (folder.empty()) {
        std::error_code error;
        folder = fs::current_path(error).string();
    }
    k_set_string(folder.c_str(), destination);
}

// The text is stored as given, with no test that the folder exists. Relative paths resolved
// afterwards start from it.
int SetCurrentDir(KVAL* value, SYSVAR*) {
    const char* text = k_text(value);
    if (!text)
        return k_soft_reason("A folder name is required");
    SetTitlerCurrentFolder(text);
    return 1;
}

constexpr ParamRecord kFileUtilParams[] = {
    {"file", nullptr, kTypeString | kParFileName | kParConstantDefault, nullptr, nullptr, nullptr, 0, "", 0, nullptr, 0},
    {"function", nullptr, kTypeChoice, nullptr, kFileFunctions, nullptr, 0, nullptr, 0, nullptr, 0},
    {"directory", nullptr, kTypeString | kParConstantDefault, nullptr, nullptr, nullptr, 0, "", 0, nullptr, 0},
    {"type", nullptr, kTypeInt | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, -1, nullptr, 0, nullptr, 0},
};
// Called without a function, device_util falls back to kName and answers the volume's label.
constexpr ParamRecord kDeviceUtilParams[] = {
    {"name", nullptr, kTypeString | kParConstantDefault, nullptr, nullptr, nullptr, 0, "", 0, nullptr, 0},
    {"function", nullptr, kTypeChoice | kParConstantDefault | kParLast, nullptr, kDeviceFunctions, nullptr, kName,
     nullptr, 0, nullptr, 0},
};

}  // namespace kfile

void InstallFileUtilCommands() {
    // The static's initializer runs once even if several threads arrive together, so repeated
    // calls do not register the commands twice. working_dir is given no setter.
    static const bool installed = [] {
        InstallHandler<&kfile::file_util>("file_util", kfile::kFileUtilParams);
        InstallHandler<&kfile::device_util>("device_util", kfile::kDeviceUtilParams);
        SetSysvarRoutines("current_dir", &kfile::GetCurrentDir, &kfile::SetCurrentDir);
        SetSysvarRoutines("working_dir", &kfile::GetWorkingDir, nullptr);
        return true;
    }();
    (void)installed;
}

}  // namespace fw::titler
