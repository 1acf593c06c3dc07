#pragma once

// One elementary stream of an MPEG program file (".mpg"), delivered between a start and an end time,
// with the bytes of the last read given back on request; and the attributes of such a stream. Both
// read the file through the demultiplexer.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fw {

enum MMTYPE : int32_t { kMmVideo = 0, kMmAudio = 1 };

// What a stream of a program file is.
struct XMediaType {
    enum Kind { kNone, kMpeg1Video, kMpeg2Video, kAc3, kMpeg1Audio, kMpeg2Audio, kLpcm };
    Kind kind = kNone;
    // Video: 100 ns per frame, bit/s, the picture aspect (x:y) and the sequence header's bytes.
    int64_t frame_time = 0;
    uint32_t bit_rate = 0;
    uint32_t aspect_x = 0, aspect_y = 0;
    std::vector<uint8_t> sequence_header;
    // Audio.
    uint16_t format_tag = 0;
    uint16_t channels = 0;
    uint32_t samples_per_second = 0;
    uint16_t bits_per_sample = 0;

    bool IsVideo() const { return kind == kMpeg1Video || kind == kMpeg2Video; }
    bool IsAudio() const { return kind >= kAc3; }
    bool IsMPEG1Video() const { return kind == kMpeg1Video; }
    bool IsMPEG2Video() const { return kind == kMpeg2Video; }
    bool IsAC3Audio() const { return kind == kAc3; }
    bool IsMPEG1Audio() const { return kind == kMpeg1Audio; }
    bool IsMPEG2Audio() const { return kind == kMpeg2Audio; }
    bool IsLPCMAudio() const { return kind == kLpcm; }
};

class CAVFileAttributes {
public:
    // Below 0 on failure: the file cannot be read, or has no such stream. `selector` picks the
    // n-th stream of that kind (from 0).
    int32_t Open(const std::string& path, MMTYPE type, uint32_t stream_id, int32_t selector);
    int32_t GetFileAttributesA(XMediaType* type) const;

private:
    bool _open = false;
    XMediaType _type;
};

class CTitleFeedSupplier {
public:
    CTitleFeedSupplier();
    virtual ~CTitleFeedSupplier();
    CTitleFeedSupplier(const CTitleFeedSupplier&) = delete;
    CTitleFeedSupplier& operator=(const CTitleFeedSupplier&) = delete;

    // Below 0 on failure. Times in seconds; an end at or before the start means "to the end".
    virtual int32_t Open(const std::string& path, MMTYPE type, uint32_t stream_id, double start, double end,
                         int32_t selector = 0);
    // The next bytes of the stream; fewer than asked at its end.
    virtual int32_t Read(uint8_t* buffer, uint32_t count, uint32_t* read);
    // Origin 0: from the start, 1: from here. With `bytes`, those `count` bytes (the tail of the
    // last read) are given back and delivered again first; without, the position moves by `count`.
    virtual int32_t Seek(int32_t origin, const uint8_t* bytes, int64_t count);
    virtual void Close();
    virtual int32_t GetPosition(int64_t* start_time, int64_t* start_byte, int64_t* current_time,
                                int64_t* current_byte) const;
    const std::string& GetFileName() const { return _path; }

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    std::string _path;
};

}  // namespace fw
