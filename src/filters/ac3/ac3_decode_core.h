#pragma once

// A self-contained AC-3 decoder driven by four numbered commands: reset, read a frame's header,
// CRC arithmetic and decode one audio block. It writes windowed double-precision PCM, downmixed
// to what the request's mode word asks, into up to six caller-supplied output slots
// (L 0, C 1, R 2, Ls 3, Rs 4, LFE 5). Not thread-safe: one caller at a time.

#include <array>
#include <cstdint>
#include <memory>

namespace fw::ac3 {

inline constexpr int kSlots = 6;
inline constexpr int kSlotL = 0, kSlotC = 1, kSlotR = 2, kSlotLs = 3, kSlotRs = 4, kSlotLfe = 5;
inline constexpr uint16_t kCoreVersion = 0x0701;

enum CoreCommand : uint32_t { kCmdReset = 0, kCmdReadHeader = 1, kCmdCrc = 2, kCmdDecodeBlock = 3 };

// Status of the header command.
enum HeaderStatus : int16_t { kHeaderOk = 0, kHeaderNoSync = 1, kHeaderBadRate = 2, kHeaderBadSize = 3, kHeaderBadBsid = 4 };
// Block states after the block command.
enum BlockState : int16_t { kBlockDecoded = 0, kBlockConcealed = 1, kBlockMuted = 2, kBlockUnsupported = 3, kBlockBadChannels = 4 };

struct Ac3CoreRequest {
    uint16_t word_count = 0;        // words the CRC command checks; words of the frame otherwise
    const uint16_t* words = nullptr;  // the frame in native byte order, 0x0B77 first
    uint16_t start_bit = 0;
    uint16_t reserved0 = 0;
    uint16_t word_format = 0;
    double* const* outputs = nullptr;     // six slot pointers, null = not produced
    const uint16_t* strides = nullptr;    // six
    const uint16_t* reserved1 = nullptr;
    uint16_t mode = 0;   // bits 0-2 output acmod, 3 LFE, 8-9 dual mono, 10-11 stereo mode, 12-13 compression
    uint16_t block = 0;  // 0..5
    double cut_scale = 1.0, boost_scale = 1.0, pcm_scale = 1.0;
    int32_t conceal_limit = 0;
    const double* custom_matrix = nullptr;   // 6 x 6, [output slot][input slot]
    const double* karaoke_panning = nullptr; // six
    int32_t reserved2 = 0;
};

struct Ac3CoreResult {
    int16_t version = 0;
    int16_t status = 0;
    const uint16_t* info = nullptr;  // the ten words of the frame information (header command)
};

class Ac3DecodeCore {
public:
    Ac3DecodeCore();
    ~Ac3DecodeCore();
    Ac3DecodeCore(const Ac3DecodeCore&) = delete;
    Ac3DecodeCore& operator=(const Ac3DecodeCore&) = delete;

    // The low 16 bits of `command` select the operation, the high 16 bits are its argument.
    Ac3CoreResult Command(uint32_t command, const Ac3CoreRequest* request);

    // CRC register over `count` words starting from `initial`.
    static uint16_t Crc(uint16_t initial, const uint16_t* words, int count);

    struct State;

private:
    std::unique_ptr<State> _s;
};

}  // namespace fw::ac3
