/*
 * Checks that ByteReader decodes fields in both byte orders and throws FormatError, rather than
 * reading on, when the data is too short. The tests build small byte vectors and watch the
 * reader's position, since a failed read must leave it where it was.
 */
#include "platform/object/byte_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ByteReader, ReadsLittleAndBigEndianFields) {
    const std::vector<std::uint8_t> bytes{0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12,
                                          0x12, 0x34, 0x00, 0x00, 0x80, 0x3F};
    fw::ByteReader in(bytes);
    EXPECT_EQ(in.U8(), 0x01);
    EXPECT_EQ(in.U16(), 0x1234);
    EXPECT_EQ(in.U32(), 0x12345678u);
    EXPECT_EQ(in.U16BE(), 0x1234);
    // The bytes 00 00 80 3F are 0x3F800000 in little-endian order, the bit pattern of 1.0f.
    EXPECT_EQ(in.F32(), 1.0f);
    EXPECT_TRUE(in.AtEnd());
}

TEST(ByteReader, EveryReadPastTheEndThrowsAndConsumesNothing) {
    const std::vector<std::uint8_t> bytes{1, 2, 3};
    fw::ByteReader in(bytes);
    EXPECT_THROW(in.U32(), fw::FormatError);
    EXPECT_EQ(in.Position(), 0u);
    EXPECT_THROW(in.Bytes(4), fw::FormatError);
    EXPECT_THROW(in.Seek(4), fw::FormatError);
    // Succeeds because the three failed calls above left the position at 0.
    EXPECT_EQ(in.U16(), 0x0201);
    EXPECT_THROW(in.U16(), fw::FormatError);
    EXPECT_EQ(in.U8(), 3);
    EXPECT_THROW(in.U8(), fw::FormatError);
}

TEST(ByteReader, CountRefusesWhatTheRemainingBytesCannotHold) {
    // A count of 3 entries of 4 bytes, with 12 bytes behind it, then the same count with 11.
    std::vector<std::uint8_t> bytes{3, 0, 0, 0};
    bytes.resize(16);
    EXPECT_EQ(fw::ByteReader(bytes).Count32(4), 3u);
    bytes.resize(15);
    EXPECT_THROW(fw::ByteReader(bytes).Count32(4), fw::FormatError);
    // A huge count cannot overflow the check.
    const std::vector<std::uint8_t> huge{0xFF, 0xFF, 0xFF, 0xFF, 0};
    EXPECT_THROW(fw::ByteReader(huge).Count32(0x10000000), fw::FormatError);
    // Entries of size zero need no bytes, so any count fits, and the check must not divide by the
    // entry size here.
    EXPECT_EQ(fw::ByteReader(huge).Count32(0), 0xFFFFFFFFu);
}

TEST(ByteReader, SubReaderIsBoundedByItsOwnPart) {
    const std::vector<std::uint8_t> bytes{2, 0, 0xAA, 0xBB, 0xCC};
    fw::ByteReader in(bytes);
    // The length is read first, so the part starts behind it. Sub also moves the outer reader past
    // the part, which is why its next byte is 0xCC.
    fw::ByteReader part = in.Sub(in.U16());
    EXPECT_EQ(part.U16(), 0xBBAA);
    EXPECT_THROW(part.U8(), fw::FormatError);
    EXPECT_EQ(in.U8(), 0xCC);
}

}  // namespace
