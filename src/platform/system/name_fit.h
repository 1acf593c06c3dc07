#pragma once

// Working names made from a user's file name: a hidden file or folder beside it is the name with
// a few bytes more, and a folder takes names of 255 bytes at most. A whole path that the system
// opens is at most 4095 bytes.

#include <string>
#include <string_view>

namespace fw {

inline constexpr size_t kLongestName = 255;   // bytes of one name in a folder
inline constexpr size_t kLongestPath = 4095;  // bytes of a whole path, its terminator not counted

// `name` when `added` bytes more still make a name that a folder takes; else its start, cut at the
// end of a character, and a mark of 9 bytes that tells it from other names of the same start.
std::string FitName(std::string_view name, size_t added);

// Whether the last component of `path` is longer than a folder takes, so that no file has it.
bool NameTooLong(std::string_view path);

// Whether `path` as a whole is longer than the system opens.
inline bool PathTooLong(std::string_view path) { return path.size() > kLongestPath; }

}  // namespace fw
