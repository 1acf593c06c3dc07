#include "titler/klang/utils.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/archive/archive.h"
#include "titler/klang/kerror.h"
#include "titler/klang/kval.h"
#include "titler/klang/strings.h"
#include "titler/klang/text_form.h"

namespace fw::titler {
namespace {

bool g_shift = false;
bool g_control = false;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool EqualNoCase(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

}  // namespace

std::string FormatString(const char* format, ...) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

std::string SystemErrorText() {
    if (errno == 0)
        return {};
    return std::strerror(errno);
}

void ShowMessage(const std::string& text, unsigned, unsigned) {
    if (MessageServices* services = GetMessageServices())
        services->ShowMessage(text, true);
}

void ShowStatusString(const std::string& text) {
    if (MessageServices* services = GetMessageServices())
        services->ShowMessage(text, false);
}

void ShowMessageText(const std::string& text) {
    if (MessageServices* services = GetMessageServices())
        services->ShowMessage(text, k_last_error().show_as_box != 0);
}

void ArchiveString(std::string& text, CArchive& ar) {
    if (ar.IsStoring()) {
        ar << text;
        return;
    }
    ar >> text;
    if (text.size() == 1 && text[0] == '\0')
        text.clear();
}

void SetModifierState(bool shift, bool control) {
    g_shift = shift;
    g_control = control;
}
bool ShiftDown() { return g_shift; }
bool ControlDown() { return g_control; }

int NaturalCompare(const char* a, const char* b) {
    while (*a && *b) {
        if (std::isdigit(static_cast<unsigned char>(*a)) && std::isdigit(static_cast<unsigned char>(*b))) {
            while (*a == '0' && std::isdigit(static_cast<unsigned char>(a[1])))
                ++a;
            while (*b == '0' && std::isdigit(static_cast<unsigned char>(b[1])))
                ++b;
            std::size_t la = 0, lb = 0;
            while (std::isdigit(static_cast<unsigned char>(a[la])))
                ++la;
            while (std::isdigit(static_cast<unsigned char>(b[lb])))
                ++lb;
            if (la != lb)
                return la < lb ? -1 : 1;
            if (const int order = std::strncmp(a, b, la))
                return order < 0 ? -1 : 1;
            a += la;
            b += lb;
            continue;
        }
        if (*a != *b)
            return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b) ? -1 : 1;
        ++a;
        ++b;
    }
    return *a ? 1 : *b ? -1 : 0;
}

int FindNoCase(const std::string& text, const std::string& sought) {
    const std::size_t found = Upper(text).find(Upper(sought));
    return found == std::string::npos ? -1 : static_cast<int>(found);
}

void RemoveChar(std::string& text, char character) {
    text.erase(std::remove(text.begin(), text.end(), character), text.end());
}

void Capitalize(std::string& text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
}

void TrimBoth(std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string StringWithCapacity(std::size_t capacity, const std::string& text) {
    std::string made;
    made.reserve(std::max(capacity, text.size()));
    made = text;
    return made;
}

void ReserveString(std::string& text, std::size_t capacity) { text.reserve(capacity); }

void MapByPairs(std::string& text, const char* const* pairs, bool reverse) {
    for (const char* const* pair = pairs; pair[0] && pair[0][0]; pair += 2) {
        const char* from = reverse ? pair[1] : pair[0];
        const char* to = reverse ? pair[0] : pair[1];
        if (text == from) {
            text = to;
            return;
        }
    }
}

void SplitList(const std::string& text, std::vector<std::string>& list) {
    std::string piece;
    for (char c : text) {
        if (c == ';' || c == ' ') {
            if (!piece.empty())
                list.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty())
        list.push_back(piece);
}

std::int32_t StrictStringToInt(const std::string& text) {
    if (text.empty())
        return kNoInt;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX ||
        std::isspace(static_cast<unsigned char>(text[0])))
        return kNoInt;
    return static_cast<std::int32_t>(value);
}

double StrictStringToReal(const std::string& text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        return kNoReal;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (*end != '\0')
        return kNoReal;
    return value;
}

std::string ComputerName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        std::string format;
        LoadStringRes(format, kStringNoComputerName);
        ShowMessageText(format + " " + SystemErrorText());
        return "unknown";
    }
    return name;
}

std::string WindowsFolder() {
    // The system folder of this platform.
    return "/usr/share";
}

bool IsUncPath(const std::string& path) { return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]); }
bool HasDot(const std::string& path) { return path.find('.') != std::string::npos; }
bool HasDrive(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}
bool IsAbsolutePath(const std::string& path) {
    return IsUncPath(path) || (HasDrive(path) && path.size() >= 3 && IsSeparator(path[2]));
}
bool IsRootPath(const std::string& path) {
    return (path.size() == 1 && IsSeparator(path[0])) || (HasDrive(path) && path.size() == 3 && IsSeparator(path[2]));
}

void SplitPath(const std::string& path, std::string* drive, std::string* folder, std::string* name,
               std::string* extension) {
    std::size_t at = 0;
    std::string d;
    if (HasDrive(path)) {
        d = path.substr(0, 2);
        at = 2;
    }
    std::size_t last_separator = std::string::npos;
    for (std::size_t i = at; i < path.size(); ++i)
        if (IsSeparator(path[i]))
            last_separator = i;
    std::string f, rest;
    if (last_separator != std::string::npos) {
        f = path.substr(at, last_separator + 1 - at);
        rest = path.substr(last_separator + 1);
    } else {
        rest = path.substr(at);
    }
    std::string n = rest, e;
    if (const std::size_t dot = rest.rfind('.'); dot != std::string::npos) {
        n = rest.substr(0, dot);
        e = rest.substr(dot);
    }
    // Whole, however deep the folder: a part cut short would name another file.
    if (drive) *drive = d;
    if (folder) *folder = f;
    if (name) *name = n;
    if (extension) *extension = e;
}

void PathDrive(std::string& path) { SplitPath(path, &path, nullptr, nullptr, nullptr); }
void PathBaseName(std::string& path) {
    std::string name;
    SplitPath(path, nullptr, nullptr, &name, nullptr);
    path = name;
}
void PathExtension(std::string& path) {
    std::string extension;
    SplitPath(path, nullptr, nullptr, nullptr, &extension);
    path = extension;
}
void PathNameExt(std::string& path) {
    std::string name, extension;
    SplitPath(path, nullptr, nullptr, &name, &extension);
    path = name + extension;
}
void PathTitle(std::string& path) { PathNameExt(path); }

namespace {

void StripFolder(std::string& folder, const std::string& drive) {
    if (folder.size() > 1 && IsSeparator(folder.back()) && !IsRootPath(drive + folder))
        folder.pop_back();
}

}  // namespace

void PathFolder(std::string& path, bool strip) {
    std::string drive, folder;
    SplitPath(path, &drive, &folder, nullptr, nullptr);
    if (strip)
        StripFolder(folder, drive);
    path = drive + folder;
}

void PathDirectory(std::string& path, bool strip) {
    std::string drive, folder;
    SplitPath(path, &drive, &folder, nullptr, nullptr);
    if (strip)
        StripFolder(folder, drive);
    path = folder;
}

void ReplaceExtension(std::string& path, const std::string& extension) {
    std::string drive, folder, name;
    SplitPath(path, &drive, &folder, &name, nullptr);
    std::string dotted = extension;
    if (!dotted.empty() && dotted[0] != '.')
        dotted = "." + dotted;
    path = drive + folder + name + dotted;
}

void SplitDriveFolderName(const std::string& path, std::string& drive, std::string& folder_and_name) {
    std::string folder, name;
    SplitPath(path, &drive, &folder, &name, nullptr);
    if (!folder.empty() && IsSeparator(folder.back()))
        folder.pop_back();
    folder_and_name = folder + "\\" + name;
}

bool SameFolder(const std::string& path, const std::string& folder) {
    if (path.empty() || folder.empty())
        return false;
    std::string own = path;
    PathFolder(own, true);
    return EqualNoCase(own, folder);
}

bool CombinePath(std::string& result, const std::string& base, const std::string& path, bool relative) {
    if (IsAbsolutePath(path)) {
        result = path;
        return true;
    }
    std::string base_drive, base_folder;
    SplitPath(base + (base.empty() || IsSeparator(base.back()) ? "" : "\\"), &base_drive, &base_folder, nullptr, nullptr);
    std::string drive, folder, name, extension;
    SplitPath(path, &drive, &folder, &name, &extension);
    if (IsUncPath(base))
        return false;
    if (drive.empty())
        drive = base_drive;
    else if (!base_drive.empty() && !EqualNoCase(drive, base_drive))
        return false;
    if (relative) {
        if (!folder.empty() && IsSeparator(folder[0]) && !base_folder.empty())
            return false;
        folder = base_folder + folder;
    } else if (folder.empty()) {
        folder = base_folder;
    }
    std::string combined = drive;
    if (folder.empty() || !IsSeparator(folder[0]))
        combined += "\\";
    combined += folder;
    if (!IsSeparator(combined.back()))
        combined += "\\";
    result = combined + name + extension;
    return true;
}

void MakeRelative(std::string& path, const std::string& base) {
    if (!IsAbsolutePath(path) || base.empty())
        return;
    std::string prefix = base;
    if (!IsSeparator(prefix.back()))
        prefix += "\\";
    if (path.size() >= prefix.size() && EqualNoCase(path.substr(0, prefix.size()), prefix))
        path.erase(0, prefix.size());
}

void MakeRooted(std::string& path, const std::string& folder) {
    if (path.empty() || IsAbsolutePath(path))
        return;
    if (IsSeparator(path[0]))
        path.erase(0, 1);
    path = folder + "\\" + path;
}

namespace {

// The digits at the end of the file name: [first, last) within `path`, or empty.
void NumberSpan(const std::string& path, std::size_t& first, std::size_t& last) {
    std::string drive, folder, name, extension;
    SplitPath(path, &drive, &folder, &name, &extension);
    last = drive.size() + folder.size() + name.size();
    first = last;
    const std::size_t name_start = drive.size() + folder.size();
    while (first > name_start && std::isdigit(static_cast<unsigned char>(path[first - 1])))
        --first;
}

}  // namespace

void IncrementFileNumber(std::string& path) {
    std::size_t first, last;
    NumberSpan(path, first, last);
    if (first == last) {
        path.insert(last, 1, '1');
        return;
    }
    std::size_t at = last;
    while (at > first) {
        --at;
        if (path[at] != '9') {
            ++path[at];
            return;
        }
        path[at] = '0';
    }
    path.insert(first, 1, '1');
}

void DecrementFileNumber(std::string& path) {
    std::size_t first, last;
    NumberSpan(path, first, last);
    if (first == last)
        return;
    const std::string digits = path.substr(first, last - first);
    const long value = std::strtol(digits.c_str(), nullptr, 10);
    if (value <= 1) {
        path.erase(first, last - first);
        return;
    }
    std::size_t at = last;
    while (at > first) {
        --at;
        if (path[at] != '0') {
            --path[at];
            break;
        }
        path[at] = '9';
    }
    if (last - first > 1 && path[first] == '0')
        path.erase(first, 1);
}

bool UncOfDrive(std::string& unc, const std::string&) {
    unc.clear();
    return false;
}
bool DriveOfUnc(std::string& drive, const std::string&) {
    drive.clear();
    return false;
}
bool PathToUnc(std::string& path) { return path.empty() || IsUncPath(path); }
bool PathToDrive(std::string& path) { return path.empty(); }

std::string filename_util(const char* name, int what) {
    std::string path = name ? name : "";
    switch (what) {
    case 0: PathFolder(path, true); return path;
    case 1: PathDrive(path); return path;
    case 2: PathNameExt(path); return path;
    case 3: PathBaseName(path); return path;
    case 4: PathExtension(path); return path;
    default: return {};
    }
}

template <class P>
void BasicPointArray<P>::OffsetPoints(double dx, double dy) {
    for (P& p : points) {
        p.x = static_cast<decltype(p.x)>(p.x + dx);
        p.y = static_cast<decltype(p.y)>(p.y + dy);
    }
}

template <class P>
void BasicPointArray<P>::ScalePoints(double sx, double sy) {
    for (P& p : points) {
        p.x = static_cast<decltype(p.x)>(p.x * sx);
        p.y = static_cast<decltype(p.y)>(p.y * sy);
    }
}

template <class P>
void BasicPointArray<P>::TransformPoints(const double (&m)[6]) {
    for (P& p : points) {
        const double x = p.x, y = p.y;
        p.x = static_cast<decltype(p.x)>(m[0] * x + m[2] * y + m[4]);
        p.y = static_cast<decltype(p.y)>(m[1] * x + m[3] * y + m[5]);
    }
}

template <class P>
PointBox BasicPointArray<P>::PointsBounds(bool y_up) const {
    if (points.empty())
        return {0, 0, 0, 0};
    double left = points[0].x, right = left, low = points[0].y, high = low;
    for (const P& p : points) {
        left = std::min<double>(left, p.x);
        right = std::max<double>(right, p.x);
        low = std::min<double>(low, p.y);
        high = std::max<double>(high, p.y);
    }
    return y_up ? PointBox{left, high, right, low} : PointBox{left, low, right, high};
}

template <class P>
void BasicPointArray<P>::SetPoint(int index, std::uint8_t type, double x, double y) {
    if (index < 0 || index >= Count()) {
        std::string text;
        LoadStringRes(text, kStringPointOutOfRange);
        k_error("%s", text.c_str());
    }
    types[std::size_t(index)] = type;
    points[std::size_t(index)].x = static_cast<decltype(points[0].x)>(x);
    points[std::size_t(index)].y = static_cast<decltype(points[0].y)>(y);
}

template class BasicPointArray<IntPoint>;
template class BasicPointArray<FloatPoint>;

FloatPointArray ToFloatPoints(const PointArray& outline) {
    FloatPointArray floats(outline.Count());
    for (int i = 0; i < outline.Count(); ++i) {
        floats.points[std::size_t(i)] = {static_cast<float>(outline.points[std::size_t(i)].x),
                                         static_cast<float>(outline.points[std::size_t(i)].y)};
        floats.types[std::size_t(i)] = outline.types[std::size_t(i)];
    }
    return floats;
}

}  // namespace fw::titler
