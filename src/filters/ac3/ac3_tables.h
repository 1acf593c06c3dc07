#pragma once

// The fixed tables of the AC-3 format that both the decoder and the encoder need: frame sizes and
// nominal bit rates, the parametric bit allocation's tables, the band layout and the transform
// window. Numbers are those of the format; nothing here depends on a decoder's choices.

#include <array>
#include <cstdint>

namespace fw::ac3 {

inline constexpr int kBlocksPerFrame = 6;
inline constexpr int kBlockSamples = 256;
inline constexpr int kBins = 256;            // frequency bins of a block
inline constexpr int kBands = 50;            // bit allocation bands
inline constexpr int kFrameSizeCodes = 38;
inline constexpr int kLargestFrameBytes = 3840;

// Nominal bit rate in kbit/s by frmsizecod / 2.
inline constexpr std::array<uint16_t, 19> kBitRates = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                                       192, 224, 256, 320, 384, 448, 512, 576, 640};
inline constexpr std::array<uint32_t, 3> kSampleRates = {48000, 44100, 32000};

// 16-bit words of a sync frame; 0 for fscod 3 or a frmsizecod of 38 and above.
uint32_t FrameWords(int fscod, int frmsizecod);

// Full-bandwidth channels by acmod.
inline constexpr std::array<int, 8> kChannelsOfMode = {2, 1, 2, 3, 3, 4, 4, 5};

// Parametric bit allocation.
inline constexpr std::array<int, 4> kSlowDecay = {0x0f, 0x11, 0x13, 0x15};
inline constexpr std::array<int, 4> kFastDecay = {0x3f, 0x53, 0x67, 0x7b};
inline constexpr std::array<int, 4> kSlowGain = {0x540, 0x4d8, 0x478, 0x410};
inline constexpr std::array<int, 4> kDbPerBit = {0x000, 0x700, 0x900, 0xb00};
inline constexpr std::array<int, 8> kFloor = {0x2f0, 0x2b0, 0x270, 0x230, 0x1f0, 0x170, 0x0f0, -0x800};
inline constexpr std::array<int, 8> kFastGain = {0x080, 0x100, 0x180, 0x200, 0x280, 0x300, 0x380, 0x400};

// First bin of each band, and one past the last bin of the last band.
extern const std::array<uint8_t, kBands + 1> kBandStart;
// Band of each bin.
extern const std::array<uint8_t, kBins> kMaskTab;
// Log-addition table of the power spectral density integration.
extern const std::array<uint8_t, 260> kLogAdd;
// Hearing threshold by band and fscod.
extern const std::array<std::array<uint16_t, 3>, kBands> kHearingThreshold;
// Bit allocation pointer by masked level >> 5.
extern const std::array<uint8_t, 64> kBapTab;

// Quantiser levels of the symmetric bap values 1..5; bits of the asymmetric ones (6..15).
inline constexpr std::array<int, 6> kSymmetricLevels = {0, 3, 5, 7, 11, 15};
inline constexpr std::array<int, 16> kMantissaBits = {0, 0, 0, 3, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16};

// The first half of the 512-point transform window (the second half mirrors it).
const std::array<double, kBlockSamples>& Window();

// CRC register update over one 16-bit word, polynomial x^16 + x^15 + x^2 + 1.
uint16_t CrcWord(uint16_t crc, uint16_t word);
// The same over `count` words.
uint16_t CrcWords(uint16_t crc, const uint16_t* words, int count);

}  // namespace fw::ac3
