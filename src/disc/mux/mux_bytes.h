#pragma once

// Byte layouts of the multiplexer's packs and work files, field by field.

#include <cstdint>
#include <cstring>
#include <vector>

namespace fw::mux {

inline void PutBe16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void PutBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
inline void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint32_t GetLe32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline uint32_t GetBe32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// WAVE format tags: integer PCM, and the extensible form that ffmpeg and sox write for samples of
// more than 16 bits or rates above 48 kHz, whose sub-format then says integer PCM.
inline constexpr uint32_t kWaveFormatPcm = 1;
inline constexpr uint32_t kWaveFormatExtensible = 0xFFFE;
inline constexpr uint32_t kWaveExtensibleBytes = 40;  // the "fmt " chunk of the extensible form
inline bool IsPcmSubFormat(const uint8_t* guid) {
    static constexpr uint8_t kPcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                         0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    return std::memcmp(guid, kPcm, sizeof kPcm) == 0;
}

// A growing byte buffer with appenders in both byte orders.
struct Bytes {
    std::vector<uint8_t> data;
    void U8(uint32_t v) { data.push_back(static_cast<uint8_t>(v)); }
    void Be16(uint32_t v) {
        U8(v >> 8);
        U8(v);
    }
    void Be32(uint32_t v) {
        Be16(v >> 16);
        Be16(v);
    }
    void Le32(uint32_t v) {
        U8(v);
        U8(v >> 8);
        U8(v >> 16);
        U8(v >> 24);
    }
    size_t size() const { return data.size(); }
};

// The 60-byte navigation information record of one VOBU.
struct NavRecord {
    static constexpr size_t kSize = 60;
    uint32_t a[6] = {};
    uint32_t b[9] = {};
    void Write(uint8_t* p) const {
        for (int i = 0; i < 6; ++i) PutLe32(p + 4 * i, a[i]);
        for (int i = 0; i < 9; ++i) PutLe32(p + 24 + 4 * i, b[i]);
    }
    void Read(const uint8_t* p) {
        for (int i = 0; i < 6; ++i) a[i] = GetLe32(p + 4 * i);
        for (int i = 0; i < 9; ++i) b[i] = GetLe32(p + 24 + 4 * i);
    }
};

}  // namespace fw::mux
