#pragma once

#include <array>
#include <cstdint>

namespace fw::dv {

// One entry of the DV AC code list: the code left-aligned in 16 bits and its length. For
// amplitudes 1..22 the length counts the trailing sign bit (0 in `code`); amplitude 0 with run r
// stands for r + 1 zero coefficients and has no sign bit.
struct VlcCode {
    uint16_t code;
    uint8_t length;
    uint8_t run;
    uint8_t amplitude;
};

constexpr int kVlcCodeCount = 88;
// Sorted by code. With the three codes below it forms a complete prefix code.
extern const std::array<VlcCode, kVlcCodeCount> kVlcCodes;

constexpr uint16_t kEndOfBlockCode = 0x6000;      // 0110
constexpr int kEndOfBlockLength = 4;
constexpr uint16_t kZeroRunEscape = 0xFC00;       // 1111110 and a 6-bit run r: r + 1 zeros
constexpr int kZeroRunEscapeLength = 13;
constexpr uint16_t kAmplitudeEscape = 0xFE00;     // 1111111, 8-bit amplitude and the sign
constexpr int kAmplitudeEscapeLength = 16;

}  // namespace fw::dv
