#pragma once

#include <cstdint>
#include <string>

namespace fw {

class MovieFormat;

// How much room the volume of a path still has: total, free and used kilobytes (of 1024 bytes),
// the largest file its file system takes and how many seconds of video still fit. Cheap: every
// answer asks the volume again. A volume that cannot be asked answers 0 kilobytes.
class DiskSpace {
public:
    explicit DiskSpace(std::string path) : _path(std::move(path)) {}

    const std::string& GetPath() const { return _path; }
    void SetPath(const std::string& path) { _path = path; }

    uint64_t GetTotalKB() const;
    // Free for this user.
    uint64_t GetFreeKB() const;
    uint64_t GetUsedKB() const;
    // 2048 on a volume that takes files of 4 GB and more, else 4 (also when it cannot be read).
    uint32_t GetMaxFileSizeGB() const;
    // 256 when capped.
    uint32_t GetMaxFileSizeGB(bool capped) const;
    // The seconds of `format` (its total data rate; 1 byte per second without format) that fit into
    // the largest file, less 5 percent.
    uint64_t GetFileLimitSeconds(const MovieFormat* format) const;
    // The seconds of `format` that fit into the free space and the largest file, less 5 percent;
    // 0 when the rate is not known.
    uint64_t GetRecordableSeconds(const MovieFormat* format, bool capped) const;
    // The seconds of capture at `bytes_per_second` that the free space holds beyond a reserve of
    // 10000 kilobytes, rounded as the capture display shows them; 0 for a zero rate.
    uint64_t GetCaptureSecondsLeft(double bytes_per_second) const;
    uint64_t GetCaptureTimeLeft(double bytes_per_second, uint64_t& minutes, uint64_t& seconds) const;

    // The rounding of the capture display, by minutes: 10-minute steps from 120 minutes on, 5-minute
    // steps from 20, whole minutes from 10, 10-second steps above 4 and 5-second steps above 1.
    static uint64_t RoundCaptureSeconds(uint64_t seconds);

private:
    std::string _path;
};

}  // namespace fw
