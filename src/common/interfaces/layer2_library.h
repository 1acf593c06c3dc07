#pragma once

// The entries of the layer-2 audio encoding library, found by name in "Audrel32.DLL" (which needs
// "Aurel.DLL" loaded first). An encoding is named by the caller's parameter block, so every encoder
// has state of its own; each finished frame goes to the write callback it was initialised with.

#include <cstdint>

namespace fw::audrel {

inline constexpr const char* kLibraryFile = "Audrel32.DLL";
inline constexpr const char* kCompanionFile = "Aurel.DLL";
inline constexpr int kSamplesPerFrame = 1152;
inline constexpr int kWorkAreaBytes = 1024;

// Gets the encoded bytes of one frame; answers 0.
using WriteCallback = int (*)(const uint8_t* bytes, const int32_t* length);

// Six bytes: 1, 0, 0, 0, then 64 for one channel or 134 for two, then 0.
struct ParameterBlock {
    uint8_t bytes[6];
};

// What one frame is taken from: `samples` interleaved 16-bit samples per channel.
struct PcmFrame {
    int32_t channels;
    int32_t samples;
    const int16_t* pcm;
};

struct WorkArea {
    int32_t size;  // kWorkAreaBytes
    uint8_t* area;
};

struct EncodeSetup {
    const uint32_t* header;  // the packed MPEG audio header word
    const ParameterBlock* parameters;
};

// 0 on success; `samples_per_frame` receives the samples per channel that one frame takes.
using InitFunction = int (*)(WriteCallback write, const uint32_t* header, const ParameterBlock* parameters,
                             int32_t* samples_per_frame, int32_t fast);
// Codes one frame and hands it to the write callback before returning; 0 on success.
using EncodeFunction = int (*)(const EncodeSetup* setup, const PcmFrame* pcm, WorkArea* work);
// Ends the encoding that `parameters` was initialised with; 0 on success.
using CloseFunction = int (*)(const ParameterBlock* parameters);

}  // namespace fw::audrel
