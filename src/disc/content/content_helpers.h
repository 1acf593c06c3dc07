#pragma once

// File, path and number helpers of the content library.

#include <cstdint>
#include <string>

namespace fw::disc::content {

// The size of the file at `path`: from the file opened for reading, else from its directory entry;
// -1 when there is no such file.
int64_t FileSize64(const std::string& path);
// The file-name part of `path` without its extension.
std::string NameWithoutExtension(const std::string& path);
bool DirectoryExists(const std::string& path);
uint32_t SwapBytes32(uint32_t value);
uint16_t SwapBytes16(uint16_t value);
// The quotient truncated toward zero, plus 1 when the remainder is not 0.
int32_t CeilDiv(int32_t a, int32_t b);
int64_t CeilDiv64(int64_t a, int64_t b);

// The sector size of a sector mode, from the access layer's sector-mode class; raises when the
// class cannot be made or does not know the mode.
int32_t SectorModeSize(int32_t mode);

// The size texts: "%.2n GB", "%.2n MB", "%.0n KB", "%d Bytes" (the 'n' format groups thousands).
std::string SizeText(int64_t bytes);

}  // namespace fw::disc::content
