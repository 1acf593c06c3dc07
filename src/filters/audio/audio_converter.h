#pragma once

// The audio converter library: 16-bit PCM from one rate and channel layout to another, block by block, behind six
// plain functions that check their handle first.

#include <cstdint>

#include "platform/graph/formats.h"

#pragma pack(push, 1)
struct MixlaneFormat {
    WAVEFORMATEX wfx;
    uint16_t reserved;  // not read
    uint32_t layout;    // channel layout code
};
#pragma pack(pop)
static_assert(sizeof(MixlaneFormat) == 24);

struct MixlaneBuffer {
    void* data;
    uint32_t bytes;     // output: capacity in bytes
    uint32_t position;  // output: output position of the first frame written
    uint32_t frames;    // input: frames given; output: frames written
};

using MixlaneHandle = void*;

inline constexpr int32_t kMixlaneNoOutputMemory = static_cast<int32_t>(0xA2008001u);
inline constexpr int32_t kMixlaneCannotQueue = static_cast<int32_t>(0xA2008002u);
// A format with a zero rate, or a block align that is not two bytes for each channel of its layout, or a pair of
// rates more than 65536 times apart.
inline constexpr int32_t kMixlaneBadFormat = static_cast<int32_t>(0xA2008003u);
inline constexpr int32_t kMixlaneNoMatrixCells = static_cast<int32_t>(0xA2008007u);
inline constexpr int32_t kMixlaneNothingToOutput = 0x22008001;
inline constexpr int32_t kMixlaneNeedMore = 0x22008002;

extern "C" {
MixlaneHandle MixlaneCreate();
int32_t MixlaneInit(MixlaneHandle handle, const MixlaneFormat* in, const MixlaneFormat* out, uint32_t quality);
int32_t MixlaneSequence(MixlaneHandle handle, const MixlaneBuffer* in, MixlaneBuffer* out);
int32_t MixlaneGetLast(MixlaneHandle handle, MixlaneBuffer* out);
int32_t MixlaneDeinit(MixlaneHandle handle);
int32_t MixlaneClose(MixlaneHandle handle);
}
