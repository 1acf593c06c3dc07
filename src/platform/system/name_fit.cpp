#include "platform/system/name_fit.h"

#include <cstdio>

namespace fw {

std::string FitName(std::string_view name, size_t added) {
    if (name.size() + added <= kLongestName) return std::string(name);
    constexpr size_t kMark = 9;  // "~" and eight hexadecimal digits
    size_t keep = kLongestName > added + kMark ? kLongestName - added - kMark : 0;
    keep = std::min(keep, name.size());
    // Not inside a character: a UTF-8 continuation byte is 10xxxxxx.
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    uint32_t hash = 2166136261u;  // FNV-1a over the whole name
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char mark[kMark + 1];
    std::snprintf(mark, sizeof mark, "~%08x", static_cast<unsigned>(hash));
    return std::string(name.substr(0, keep)) + mark;
}

bool NameTooLong(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    return (slash == std::string_view::npos ? path.size() : path.size() - slash - 1) > kLongestName;
}

}  // namespace fw
