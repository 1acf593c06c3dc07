/*
 * Turns what the volume reports for the stored path into kilobyte figures and recording times.
 * Recording estimates divide bytes by a data rate and keep 5 percent back. The capture estimate
 * works in kilobytes, sets a fixed reserve aside and then rounds down to a display step.
 */
#include "app/disc/disk_space.h"

#include <algorithm>

#include "app/model/movie_format.h"
#include "platform/system/volume.h"

namespace fw {

namespace {

constexpr uint64_t kGigabyte = uint64_t{1} << 30;
constexpr uint64_t kCappedFileSizeGB = 256;
constexpr uint64_t kCaptureReserveKB = 10000;

}  // namespace

uint64_t DiskSpace::GetTotalKB() const {
    const auto volume = GetVolumeInfo(_path);
    return volume ? volume->total_bytes / 1024 : 0;
}

uint64_t DiskSpace::GetFreeKB() const {
    const auto free = FreeSpace(_path);
    return free ? *free / 1024 : 0;
}

uint64_t DiskSpace::GetUsedKB() const {
    const auto volume = GetVolumeInfo(_path);
    // Free above total would wrap the unsigned subtraction into a huge number, so it counts as
    // nothing used.
    if (!volume || volume->free_bytes > volume->total_bytes) {
        return 0;
    }
    return (volume->total_bytes - volume->free_bytes) / 1024;
}

uint32_t DiskSpace::GetMaxFileSizeGB() const {
    const auto volume = GetVolumeInfo(_path);
    return volume && volume->takes_large_files ? 2048 : 4;
}

uint32_t DiskSpace::GetMaxFileSizeGB(bool capped) const {
    return capped ? kCappedFileSizeGB : GetMaxFileSizeGB();
}

uint64_t DiskSpace::GetFileLimitSeconds(const MovieFormat* format) const {
    const double rate = format ? format->GetTotalDataRate() : 1.0;
    // Written as a negation so that a NaN rate ends here too, before the division and the cast to
    // an integer.
    if (!(rate > 0)) {
        return 0;
    }
    const auto seconds = static_cast<uint64_t>(static_cast<double>(GetMaxFileSizeGB() * kGigabyte) / rate);
    // With a 4 GB limit and 1000000 bytes per second, 4294 whole seconds become 4079.
    return seconds * 95 / 100;
}

uint64_t DiskSpace::GetRecordableSeconds(const MovieFormat* format, bool capped) const {
    const uint64_t free = GetFreeKB() * 1024;
    const uint64_t limit = uint64_t{GetMaxFileSizeGB(capped)} * kGigabyte;
    const uint64_t space = std::min(free, limit);
    const double rate = format ? format->GetTotalDataRate() : 0.0;
    if (!(rate > 0)) {
        return 0;
    }
    const auto seconds = static_cast<uint64_t>(static_cast<double>(space) / rate);
    return seconds * 95 / 100;
}

uint64_t DiskSpace::GetCaptureSecondsLeft(double bytes_per_second) const {
    const double rate = bytes_per_second * 0.001;
    if (!(rate > 0)) {
        return 0;
    }
    const uint64_t free = GetFreeKB();
    const uint64_t left = free > kCaptureReserveKB ? free - kCaptureReserveKB : 0;
    // A rate below 1000 bytes per second truncates to 0; the floor of 1 prevents a division by
    // zero.
    const uint64_t whole_rate = std::max<uint64_t>(static_cast<uint64_t>(rate), 1);
    return RoundCaptureSeconds(left / whole_rate);
}

uint64_t DiskSpace::GetCaptureTimeLeft(double bytes_per_second, uint64_t& minutes, uint64_t& seconds) const {
    const uint64_t left = GetCaptureSecondsLeft(bytes_per_second);
    minutes = left / 60;
    seconds = left % 60;
    return left;
}

// Always rounds down: 7385 seconds (123 minutes) give 7200, 552 give 550 and 299 give 295, while
// 119 stays as it is.
uint64_t DiskSpace::RoundCaptureSeconds(uint64_t s) {
    const uint64_t m = s / 60;
    if (m >= 120) {
        return s - s % 600;
    }
    if (m >= 20) {
        return s - s % 300;
    }
    if (m >= 10) {
        return s - s % 60;
    }
    if (m > 4) {
        return s - s % 10;
    }
    if (m > 1) {
        return s - s % 5;
    }
    return s;
}

}  // namespace fw
