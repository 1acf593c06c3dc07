/*
 * Independent helpers that query the file system, cut file names, swap bytes, round quotients and
 * format sizes; SectorModeSize instead asks an access-layer component and raises if a call fails.
 */
#include "disc/content/content_helpers.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "disc/access/access_module.h"
#include "disc/access/disc_interfaces.h"
#include "disc/access/disc_object.h"
#include "platform/system/files.h"

namespace fw::disc::content {

int64_t FileSize64(const std::string& path) {
    // A folder opens for reading too, and its end lies at the largest offset there is: it has no size.
    struct stat folder {};
    if (::stat(path.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode)) return -1;
    std::ifstream file;
    if (fw::OpenFileStreamForReading(file, path, std::ios::binary | std::ios::ate)) {
        const auto size = file.tellg();
        if (size >= 0) return int64_t(size);
    }
    struct stat st {};
    // A file that cannot be opened still gets its size here. lstat does not follow links, so a
    // dangling link gives the size of the link itself.
    if (::lstat(path.c_str(), &st) == 0) return int64_t(st.st_size);
    return -1;
}

std::string NameWithoutExtension(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Searched after the folder part is cut, so dots in folder names do not count. Only the last
    // extension goes: a.tar.gz gives a.tar.
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint32_t SwapBytes32(uint32_t v) { return v >> 24 | (v >> 8 & 0xFF00) | (v << 8 & 0xFF0000) | v << 24; }
uint16_t SwapBytes16(uint16_t v) { return uint16_t(v >> 8 | v << 8); }

// With a not negative and b positive this rounds up, 2049 / 2048 giving 1 + 1 = 2, and forms no
// sum of a and b that could overflow.
int32_t CeilDiv(int32_t a, int32_t b) { return a / b + (a % b != 0 ? 1 : 0); }
int64_t CeilDiv64(int64_t a, int64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

namespace {

// A number with two or no decimals and thousands separated by commas.
std::string Grouped(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    const size_t dot = s.find('.');
    std::string whole = s.substr(0, dot), rest = dot == std::string::npos ? "" : s.substr(dot);
    std::string out;
    for (size_t i = 0; i < whole.size(); ++i) {
        // A comma goes where the digits left are a multiple of three: 1234567 gets one before the
        // 2 and one before the 5. The sign test keeps -123 from becoming -,123.
        if (i > 0 && (whole.size() - i) % 3 == 0 && whole[i - 1] != '-') out.push_back(',');
        out.push_back(whole[i]);
    }
    return out + rest;
}

}  // namespace

// The unit is chosen before rounding, so 1048575 bytes give "1,024 KB" and not "1.00 MB". A
// negative value fails the three tests and is written in bytes.
std::string SizeText(int64_t bytes) {
    constexpr double kKB = 1024.0, kMB = kKB * 1024.0, kGB = kMB * 1024.0;
    if (double(bytes) >= kGB) return Grouped(double(bytes) / kGB, 2) + " GB";
    if (double(bytes) >= kMB) return Grouped(double(bytes) / kMB, 2) + " MB";
    if (double(bytes) >= kKB) return Grouped(double(bytes) / kKB, 0) + " KB";
    return std::to_string(bytes) + " Bytes";
}

int32_t SectorModeSize(int32_t mode) {
    ComPtr<ISectorModeInfo> info;
    OleCheck(CreateAccessComponent(CLSID_SectorModeInfo, ISectorModeInfo::kIid,
                                   reinterpret_cast<void**>(info.ReleaseAndGetAddressOf())));
    LONG size = 0;
    OleCheck(info->GetSectorSize(TSectorMode(mode), &size));
    return size;
}

}  // namespace fw::disc::content
