#pragma once

// An MPEG audio frame header (layers I-III, MPEG-1 and the lower sampling frequencies of MPEG-2)
// kept as one packed 32-bit word, and its mapping to and from the audio format blocks.

#include <cstddef>
#include <cstdint>

#include "platform/graph/formats.h"
#include "platform/object/hresult.h"

namespace fw {

// Failure of the frame-start searches.
inline constexpr HRESULT kNoFrameStart = MakeHResult(0xA0000001);

// Field positions of the header word; bits 16-19 and 24-31 are not used and kept as they were.
struct MpaField {
    int shift, bits;
};
inline constexpr MpaField kMpaBitRateIndex{0, 4};
inline constexpr MpaField kMpaProtection{4, 1};  // 0: a CRC follows
inline constexpr MpaField kMpaLayer{5, 2};       // 3 layer I, 2 layer II, 1 layer III
inline constexpr MpaField kMpaId{7, 1};          // 1 MPEG-1, 0 lower sampling frequencies
inline constexpr MpaField kMpaModeExtension{8, 2};
inline constexpr MpaField kMpaMode{10, 2};  // 0 stereo, 1 joint, 2 dual, 3 single channel
inline constexpr MpaField kMpaPrivate{12, 1};
inline constexpr MpaField kMpaPadding{13, 1};
inline constexpr MpaField kMpaSampleRateIndex{14, 2};
inline constexpr MpaField kMpaEmphasis{20, 2};
inline constexpr MpaField kMpaOriginal{22, 1};
inline constexpr MpaField kMpaCopyright{23, 1};

constexpr uint32_t MpaGet(uint32_t word, MpaField f) { return (word >> f.shift) & ((1u << f.bits) - 1); }
constexpr uint32_t MpaSet(uint32_t word, MpaField f, uint32_t value) {
    const uint32_t mask = ((1u << f.bits) - 1) << f.shift;
    return (word & ~mask) | ((value << f.shift) & mask);
}

// The first frame start in [data, data + *length - 4]; *length becomes the bytes from it to the
// end. Null (and *length kept) when there is none.
const uint8_t* FindMpaFrameStart(const uint8_t* data, size_t* length);
// Moves *data to the next frame start and reads its header into *header. With `frame_length`, the
// frame's length, following the actual next frame when it starts within 32 bytes of the computed
// end, or the bytes that are there when the frame is cut short. kNoFrameStart when none is found.
HRESULT ReadMpaHeader(const uint8_t** data, size_t* length, uint32_t* header, uint32_t* frame_length = nullptr);
uint32_t MpaBitRate(uint32_t header);          // bit/s; 0 for free format, index 15 or layer 0
uint32_t MpaSampleRate(uint32_t header);       // Hz; 0 for index 3
uint32_t MpaFrameBytes(uint32_t header);       // 0 when the rates are unknown
uint32_t MpaSamplesPerFrame(uint32_t header);  // 384 for layer I, 576 for low-rate layer III, else 1152
HRESULT MpaHeaderToPcmFormat(uint32_t header, WAVEFORMATEX* format);
HRESULT MpaHeaderToMpegFormat(uint32_t header, MPEG1WAVEFORMAT* format);
HRESULT MpegFormatToMpaHeader(const MPEG1WAVEFORMAT* format, uint32_t* header);
// `format` may be an MPEG1WAVEFORMAT (tag 0x50, cbSize 22), read as such.
HRESULT WaveFormatToMpaHeader(const WAVEFORMATEX* format, uint32_t* header);

// The header word with the functions above as members.
class CMPAHeader {
public:
    uint32_t word = 0;
    HRESULT Read(const uint8_t** data, size_t* length, uint32_t* frame_length = nullptr) {
        return ReadMpaHeader(data, length, &word, frame_length);
    }
    uint32_t BitRate() const { return MpaBitRate(word); }
    uint32_t SampleRate() const { return MpaSampleRate(word); }
    uint32_t FrameBytes() const { return MpaFrameBytes(word); }
    uint32_t SamplesPerFrame() const { return MpaSamplesPerFrame(word); }
    HRESULT ToPcmFormat(WAVEFORMATEX* format) const { return MpaHeaderToPcmFormat(word, format); }
    HRESULT ToMpegFormat(MPEG1WAVEFORMAT* format) const { return MpaHeaderToMpegFormat(word, format); }
    HRESULT FromMpegFormat(const MPEG1WAVEFORMAT* format) { return MpegFormatToMpaHeader(format, &word); }
    HRESULT FromWaveFormat(const WAVEFORMATEX* format) { return WaveFormatToMpaHeader(format, &word); }
};

}  // namespace fw
