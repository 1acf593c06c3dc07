#pragma once

// The checks every video and audio input of a VOB passes before it is multiplexed.

#include <cstdint>
#include <string>

namespace fw {

// The bit rate of a video sequence header (its bytes from the start code on), in 400 bit/s units;
// 0 when the header marks the rate as variable (all 18 bits set), which tells nothing of it.
inline uint32_t SequenceHeaderBitRate(const uint8_t* header) {
    const uint32_t value = uint32_t{header[8]} << 10 | uint32_t{header[9]} << 2 | header[10] >> 6;
    return value == 0x3FFFF ? 0 : value;
}

struct MuxContext;

struct VideoProbe {
    int32_t mpeg2 = 1;
    int32_t aspect = 1;  // 0 for 16:9
    int32_t ntsc = 1;    // 1 for 29.97 frames per second, 0 for 25
};

struct AudioProbe {
    int32_t type = 0;       // 0 AC-3, 2 MPEG audio, 3 PCM
    int32_t rate_code = 0;  // 0 48 kHz, 1 96 kHz, 2 44.1 kHz
    int32_t bits_code = 0;  // 0 16, 1 20, 2 24 bits, 3 for AC-3
    int32_t channels = 0;
    uint64_t data_offset = 0;
    uint64_t data_length = 0;
    int32_t ac3_prefix = 0;
    int32_t byte_order = 0;  // 1 WAVE, 0 AIFF
    int32_t container_bytes = 2;  // bytes of one PCM sample in the file
};

// 1 when accepted, else 0 after reporting.
int ProbeVideoStream(MuxContext& ctx, const std::string& path, VideoProbe* out);
int ProbeAudioStream(MuxContext& ctx, const std::string& path, AudioProbe* out, int32_t selector);
bool IsMpgFile(const std::string& path);

// The sample size of a PCM stream that DVD-Video carries in a pack: 0 for channel and sample-size
// pairs it does not allow.
uint32_t LpcmPackPayload(int32_t channels, int32_t bits);

}  // namespace fw
