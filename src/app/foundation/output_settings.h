#pragma once

#include <cstdint>
#include <string>

namespace fw {

// One output format as a settings section stores it: 23 values, read and written in the order
// of the members below. Each member starts at the default that a section that was never written
// answers (160 x 120 at 15 frames per second, "DV Video Encoder").
struct MovieFormatForm {
    int32_t video_enable = 1;
    std::string video_compression = "DV Video Encoder";
    int32_t video_width = 160;
    int32_t video_height = 120;
    int32_t video_standard = 0;
    int32_t video_rate = 15;
    int32_t video_scale = 1;
    int32_t video_data_rate = 3000000;
    int32_t use_quality = 0;
    int32_t video_quality = 1;
    int32_t video_interleave = 0;
    int32_t prefilter = 0;
    int32_t draft_mode = 0;
    int32_t audio_enable = 1;
    std::string audio_compression;
    int32_t audio_rate = 44100;
    int32_t audio_bits = 16;
    int32_t audio_channels = 2;
    int32_t audio_data_rate = 0;
    int32_t mpeg_type = 0;
    int32_t disc_type = 0;
    // Any value other than 0 means 16:9 when read; 1 or 0 when written.
    int32_t video_16x9 = 0;
    int32_t constant_bit_rate = 0;

    bool operator==(const MovieFormatForm&) const = default;
};

}  // namespace fw
