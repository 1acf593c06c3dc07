/*
 * Writes numbers into small byte arrays through CMemoryBitStream and checks the bytes and
 * positions that result. Bits fill each byte from the top down, and once the area is full the next
 * write returns 0.
 */
#include "filters/demux/bit_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace fw::demux {
namespace {

TEST(BitStream, PacksBitsMostSignificantFirst) {
    std::array<uint8_t, 8> area{};
    area.fill(0xEE);
    CMemoryBitStream bits(area.data(), area.size());

    ASSERT_TRUE(bits.WriteBits(4, 2));
    ASSERT_TRUE(bits.WriteBits(4, 3));
    EXPECT_EQ(area[0], 0x23);
    EXPECT_EQ(bits.BytePosition(), 1u);

    // 37500 in 18 bits is 00 1001 0010 0111 1100: the last two bits open the third byte.
    ASSERT_TRUE(bits.WriteBits(18, 37500));
    EXPECT_EQ(area[1], 0x24);
    EXPECT_EQ(area[2], 0x9F);
    // The area was filled with 0xEE, so 0x00 here shows that the six bits after the two written
    // ones are cleared too.
    EXPECT_EQ(area[3], 0x00);
    EXPECT_EQ(bits.BitOffset(), 2);
}

TEST(BitStream, WritesAStartCodeFromAByteBoundary) {
    std::array<uint8_t, 4> area{};
    CMemoryBitStream bits(area.data(), area.size());
    ASSERT_TRUE(bits.WriteBits(32, 0x000001B5));
    EXPECT_EQ(area, (std::array<uint8_t, 4>{0x00, 0x00, 0x01, 0xB5}));
}

TEST(BitStream, IgnoresBitsAboveTheCount) {
    std::array<uint8_t, 1> area{};
    CMemoryBitStream bits(area.data(), area.size());
    // Only the low four bits, 5, go in; the 0xF0 part must not spill into the neighbouring bits.
    ASSERT_TRUE(bits.WriteBits(4, 0xF5));
    ASSERT_TRUE(bits.WriteBits(4, 0));
    EXPECT_EQ(area[0], 0x50);
}

TEST(BitStream, AFixedAreaRefusesTheBitPastItsEnd) {
    std::array<uint8_t, 12> area{};
    CMemoryBitStream bits(area.data(), area.size());
    for (int i = 0; i < 96; ++i)
        ASSERT_TRUE(bits.WriteBits(1, 1)) << i;
    // 12 bytes hold 96 bits, so this is the 97th.
    EXPECT_EQ(bits.WriteBits(1, 1), 0);
    EXPECT_EQ(bits.Current(), area.data());
    EXPECT_EQ(bits.FillBuffer(), 0);
    EXPECT_TRUE(bits.IsAtEnd());
}

}  // namespace
}  // namespace fw::demux
