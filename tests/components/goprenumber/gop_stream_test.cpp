#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "components/goprenumber/gop_stream.h"

namespace fw::goprenumber {
namespace {

using Bytes = std::vector<uint8_t>;

void Append(Bytes& out, std::initializer_list<uint8_t> bytes) {
    for (const uint8_t byte : bytes) out.push_back(byte);
}

// A PAL sequence header (720 x 576, 25 frames a second), with one byte that tells pieces apart.
void SequenceHeader(Bytes& out, uint8_t tag = 0) {
    Append(out, {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x23, 0xFF, 0xFF, 0xE0, uint8_t(0x18 + tag)});
}

void Group(Bytes& out, int64_t pictures, bool closed) {
    const uint32_t bits = (GopStream::TimeCodeOf(pictures, 25) << 7) | (closed ? 0x40 : 0);
    Append(out, {0x00, 0x00, 0x01, 0xB8, uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)});
}

void Picture(Bytes& out, int temporal_reference) {
    Append(out, {0x00, 0x00, 0x01, 0x00, uint8_t(temporal_reference >> 2), uint8_t((temporal_reference & 3) << 6), 0x55});
}

// One file's stream: a sequence header when asked, groups of `size` pictures from `first`, an end code.
Bytes Piece(int64_t first, int groups, int size, bool with_header, uint8_t tag = 0) {
    Bytes out;
    for (int g = 0; g < groups; ++g) {
        if (with_header && g == 0) SequenceHeader(out, tag);
        Group(out, first + int64_t(g) * size, true);
        for (int p = 0; p < size; ++p) Picture(out, p);
    }
    Append(out, {0x00, 0x00, 0x01, 0xB7});
    return out;
}

struct Found {
    std::vector<int64_t> group_times;
    std::vector<uint8_t> group_flags;
    int sequence_headers = 0;
    std::vector<size_t> end_codes;
};

Found Scan(const Bytes& stream) {
    Found found;
    for (size_t i = 0; i + 3 < stream.size(); ++i) {
        if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1) continue;
        const uint8_t code = stream[i + 3];
        if (code == 0xB3) ++found.sequence_headers;
        if (code == 0xB7) found.end_codes.push_back(i);
        if (code == 0xB8) {
            const uint32_t bits = (uint32_t(stream[i + 4]) << 24) | (uint32_t(stream[i + 5]) << 16) |
                                  (uint32_t(stream[i + 6]) << 8) | stream[i + 7];
            found.group_times.push_back(GopStream::PicturesOf(bits >> 7, 25));
            found.group_flags.push_back(uint8_t(bits & 0x60));
        }
    }
    return found;
}

TEST(GopStream, TimeCodesRoundTripAcrossHoursAndCarryTheMarkerBit) {
    for (int64_t pictures : {0LL, 24LL, 25LL, 1499LL, 90000LL, 2159999LL}) {
        const uint32_t code = GopStream::TimeCodeOf(pictures, 25);
        EXPECT_EQ(GopStream::PicturesOf(code, 25), pictures);
        EXPECT_TRUE(code & (1u << 12));
    }
    EXPECT_EQ(GopStream::TimeCodeOf(25 * 3661 + 7, 25), (1u << 19) | (1u << 13) | (1u << 12) | (1u << 6) | 7u);
}

TEST(GopStream, JoinedPiecesGetContinuousTimeCodesAndOneEnd) {
    GopStream stream;
    Bytes out;
    // A copied piece that starts at its file's picture 100, a rendered piece from 0, another copy.
    const Bytes first = Piece(100, 2, 12, true, 1);
    const Bytes rendered = Piece(0, 3, 10, true, 2);
    const Bytes last = Piece(400, 1, 12, false);
    stream.Rewrite(first.data(), first.size(), true, out);
    stream.Rewrite(rendered.data(), rendered.size(), true, out);
    stream.Rewrite(last.data(), last.size(), true, out);
    const Bytes tail = stream.Finish();
    out.insert(out.end(), tail.begin(), tail.end());

    const Found found = Scan(out);
    EXPECT_EQ(found.group_times, (std::vector<int64_t>{0, 12, 24, 34, 44, 54}));
    EXPECT_EQ(stream.PicturesWritten(), 24 + 30 + 12);
    // The inner end codes are gone; the one at the very end closes the sequence.
    ASSERT_EQ(found.end_codes.size(), 1u);
    EXPECT_EQ(found.end_codes.front(), out.size() - 4);
    // The last piece had no header of its own: it is given the rendered piece's.
    EXPECT_EQ(found.sequence_headers, 3);
    EXPECT_EQ(stream.JoinsFound(), 2);
}

TEST(GopStream, AJumpInTheSourceTimeCodesIsAJoinEvenWithoutTheFlag) {
    GopStream stream;
    Bytes out;
    Bytes bytes = Piece(0, 1, 12, true, 7);
    bytes.resize(bytes.size() - 4);
    Bytes later;
    Group(later, 300, true);
    Picture(later, 0);
    stream.Rewrite(bytes.data(), bytes.size(), false, out);
    stream.Rewrite(later.data(), later.size(), false, out);
    const Found found = Scan(out);
    EXPECT_EQ(found.group_times, (std::vector<int64_t>{0, 12}));
    EXPECT_EQ(found.sequence_headers, 2);
    // Groups that simply continue are no join.
    Bytes next;
    Group(next, 301, true);
    Picture(next, 0);
    stream.Rewrite(next.data(), next.size(), false, out);
    EXPECT_EQ(Scan(out).sequence_headers, 2);
}

TEST(GopStream, AnOpenFirstGroupWithLeadingPicturesIsMarkedBroken) {
    GopStream stream;
    Bytes in, out;
    SequenceHeader(in);
    Group(in, 0, false);
    Picture(in, 2);  // the I picture is shown third: two pictures refer to one before the group
    Picture(in, 0);
    Picture(in, 1);
    Group(in, 3, false);
    Picture(in, 2);
    stream.Rewrite(in.data(), in.size(), false, out);
    const Found found = Scan(out);
    ASSERT_EQ(found.group_flags.size(), 2u);
    EXPECT_EQ(found.group_flags[0], 0x20);
    EXPECT_EQ(found.group_flags[1], 0x00);
}

TEST(GopStream, BytesBeforeTheFirstStartCodeAndEmptyInputPassUnchanged) {
    GopStream stream;
    Bytes out;
    const Bytes loose = {0x12, 0x34, 0x56};
    stream.Rewrite(loose.data(), loose.size(), false, out);
    EXPECT_EQ(out, loose);
    stream.Rewrite(nullptr, 0, true, out);
    EXPECT_EQ(out, loose);
    EXPECT_TRUE(GopStream().Finish().empty());
}

}  // namespace
}  // namespace fw::goprenumber
