#pragma once

// Looks at the start of an MPEG program stream file and says what kind of file it is: a plain MPEG-1
// or MPEG-2 program stream, or one of the sector-aligned disc layouts (video CD and super video CD,
// with or without still-picture streams), with the picture size and aspect class of the first
// video, the mux rate, the first pack's size and the fields of the first audio frame header.

#include <cstdint>

#include "platform/object/module.h"

namespace fw::mpegutil {

// Kinds.
inline constexpr int32_t kMpeg1Program = 1;
inline constexpr int32_t kMpeg2Program = 2;
inline constexpr int32_t kVideoCd = 3;
inline constexpr int32_t kVideoCdStills = 4;
inline constexpr int32_t kSuperVideoCd = 5;
inline constexpr int32_t kSuperVideoCdStills = 6;

// Results.
inline constexpr int32_t kAnalysed = 0;
inline constexpr int32_t kCannotOpen = -1;
inline constexpr int32_t kNoStartCode = -2;
inline constexpr int32_t kBadPackHeader = -3;
inline constexpr int32_t kMixedSyntax = -4;
inline constexpr int32_t kPacketBeforePack = -5;
inline constexpr int32_t kNoAudioHeader = -7;
inline constexpr int32_t kNoSequenceHeader = -8;

// The sector size of the disc layouts: the first pack of such a file is this long.
inline constexpr int32_t kSectorPackSize = 2324;

}  // namespace fw::mpegutil

// The caller's record. The caller sets `path` and zeroes the rest; Analyse writes the fields it finds
// (`mux_rate` and `pack_size` only while they are still 0).
struct MpegStreamInfo {
    const char* path;  // zero-terminated file name
    int32_t reserved;
    int32_t kind;            // see the kinds; 0 when no rule matched
    int32_t aspect;          // 1: aspect_ratio_information 4, 2: 3, else 0
    int32_t high_res_still;  // 0xE2 state for stills (0 absent, 1 in a packet, 2 only listed), or 704 wide
    int32_t low_res_still;
    int32_t width, height;  // of the first sequence header
    int32_t has_audio;      // 1 when stream 0xC0 was seen in a packet
    int32_t audio_id;       // the first audio frame header's fields as coded
    int32_t audio_layer;
    int32_t audio_protection;
    int32_t audio_bit_rate;     // kbit/s
    int32_t audio_sample_rate;  // Hz
    int32_t audio_padding;
    int32_t audio_mode;
    int32_t audio_copy_flag;
    int32_t audio_original;
    int32_t audio_emphasis;
    int32_t mux_rate;   // bit/s
    int32_t pack_size;  // bytes before the second pack header
};

// 0 when analysed, else one of the negative results above.
extern "C" int32_t Analyse(MpegStreamInfo* info);

namespace fw::mpegutil {
// The library's record, with its one entry point "Analyse".
const ModuleRecord& StreamSnifferModule();
}  // namespace fw::mpegutil
