#pragma once

// The pictures of one VOBU in coded order, as the start-code scan finds them, with the time stamps
// that the stamping step gives them.

#include <array>
#include <cstdint>

namespace fw {

struct MuxContext;
struct MuxVob;

struct GopPicture {
    uint16_t temporal_reference = 0;  // display index within the VOBU
    uint8_t coding_type = 1;          // 1 I, 2 P, 3 B
    uint32_t repeat_first_field = 0;
    uint32_t top_field_first = 0;
    uint64_t offset = 0;  // of its start code from the VOBU's first byte
    uint64_t size = 0;
    uint32_t pts = 0;
    uint32_t dts = 0;
};

struct GopPictureTable {
    static constexpr int kCapacity = 30;
    uint8_t count = 0;
    std::array<GopPicture, kCapacity> pictures;
};

// Time stamps of the pictures and of the VOBU (90 kHz, on the line that starts at 19681).
int MakePTSDTS(MuxContext& ctx, int angle, GopPictureTable& table, const MuxVob& vob);
int SaveLastPictures(MuxContext& ctx, int angle, const GopPictureTable& table);
uint32_t GetVOBUStartPTM(const MuxContext& ctx, int angle, const GopPictureTable& table);
uint32_t GetVOBUEndPTM(const MuxContext& ctx, int angle, const GopPictureTable& table, const MuxVob& vob);
uint32_t GetDisplayEnd(const MuxContext& ctx, int angle, const GopPictureTable& table, int mode);

}  // namespace fw
