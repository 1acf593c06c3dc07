/*
 * Checks the MPEG bit writer, the functions that cut a video stream into access units and start
 * codes, and the rewriting of headers. The input is either a short ffmpeg stream from GopStream or
 * a byte array laid out by hand, and an outside probe judges picture counts and key pictures. The
 * scanning functions take a length by pointer and answer through it, so it is set again before a
 * call that must see a whole buffer. Rewritten headers are read back through Headers, which runs
 * ParseVideoHeaders over the bytes.
 */
#include "common/codec/video_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "fixtures.h"
#include "support/run_tool.h"

namespace fw {
namespace {

// With a key picture every 6 frames and up to 2 B pictures in a row, the 13 frames become 3 I, 2 P
// and 8 B pictures. The test that cuts the stream also probes gop.m2v by name, so it has to call
// this first.
std::vector<uint8_t> GopStream() {
    return test::MakeWithFfmpeg("gop.m2v", {"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25", "-frames:v", "13",
                                            "-c:v", "mpeg2video", "-g", "6", "-bf", "2", "-b:v", "2M", "-maxrate", "2M",
                                            "-bufsize", "917504", "-f", "mpeg2video"});
}

TEST(BitWriter, WritesEightByteStepsAndFlushesWholeBytes) {
    uint8_t out[32] = {};
    MpegBitWriter w;
    w.ResetBits();
    w.AttachOutput(out, sizeof out);
    w.PutBits(0xABCDE, 20);
    w.PutBits(0xFFFFF, 20);  // 40 bits held
    w.PutBits(0x12345678, 32);
    // 20 + 20 + 32 bits are 72: eight bytes have gone out and 8 bits are still held, as free
    // counts the empty bits of a 64-bit store.
    EXPECT_EQ(w.count, 8u);
    EXPECT_EQ(64 - w.free, 8);
    w.FlushBits();
    EXPECT_EQ(w.count, 9u);
    const uint8_t expected[9] = {0xAB, 0xCD, 0xEF, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(std::memcmp(out, expected, 9), 0);

    uint8_t out2[8] = {};
    // The count starts again for the new output, hence 4 below and not 13. 27 bits are three full
    // bytes and three ones, which makes the fourth byte 1110 0000.
    w.ResetBits();
    w.AttachOutput(out2, sizeof out2);
    w.PutBits(0x7FFFFFF, 27);
    w.FlushBits();
    EXPECT_EQ(w.count, 4u);
    EXPECT_EQ(out2[3], 0xE0);  // the last five bits are zero
}

TEST(VideoStream, CutsAnIndependentStreamIntoItsPictures) {
    FW_REQUIRE_FFMPEG();
    const auto bytes = GopStream();
    const auto types = test::ProbeLines(test::FixturePath("gop.m2v"), {"-show_entries", "packet=flags"});
    // Units in coded order; the first of each group is a random-access unit.
    std::vector<int> units;
    size_t offset = 0;
    for (;;) {
        int state = kUnitNone, type = 0;
        // length goes in as the size of the whole buffer and comes back as the length of the unit,
        // so it is set again on each turn; the position travels in offset.
        size_t length = bytes.size();
        const uint8_t* unit = ScanAccessUnit(bytes.data(), &length, offset, &state, &type);
        if (unit == nullptr) break;
        units.push_back(type);
        offset = static_cast<size_t>(unit - bytes.data()) + length;
        // The type is stored before this check, so a last unit that is not reported as complete is
        // still counted.
        if (state != kUnitComplete) break;
    }
    ASSERT_EQ(units.size(), types.size());
    for (size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(units[i] == kUnitRandomAccess, types[i].find('K') != std::string::npos) << i;
    }
    EXPECT_EQ(std::count(units.begin(), units.end(), kUnitB), 8);
}

TEST(VideoStream, FindsSequenceHeadersAndRandomAccessPoints) {
    // sequence header, group, I picture, P picture
    std::vector<uint8_t> s = {0, 0, 1, 0xB3, 0x16, 0x01, 0x20, 0x13, 0xFF, 0xFF, 0xE0, 0x18,
                              0, 0, 1, 0xB8, 0x00, 0x08, 0x00, 0x00,
                              0, 0, 1, 0x00, 0x00, 0x0F, 0xFF, 0xF8,
                              0, 0, 1, 0x00, 0x00, 0x50, 0xFF, 0xF8};
    // In a picture header the type is the three bits after the 10-bit temporal reference: 00 0F
    // holds type 1 (I), 00 50 type 2 (P) and, further down, 00 18 type 3 (B).
    size_t length = s.size();
    EXPECT_EQ(FindSequenceHeader(s.data(), &length), s.data());
    EXPECT_EQ(length, 12u);

    int state = kUnitNone, type = -1;
    length = s.size();
    EXPECT_EQ(ScanAccessUnit(s.data(), &length, 0, &state, &type), s.data());
    EXPECT_EQ(type, kUnitRandomAccess);
    EXPECT_EQ(length, 28u);  // up to the P picture's start code

    const uint8_t* p = s.data();
    length = s.size();
    EXPECT_EQ(FindRandomAccessPoint(&p, &length), S_OK);
    EXPECT_EQ(p, s.data());

    // A B picture, then a group header.
    std::vector<uint8_t> b = {0, 0, 1, 0x00, 0x00, 0x18, 0xFF, 0xF8, 0xAA, 0, 0, 1, 0xB8, 0, 8, 0, 0,
                              0, 0, 1, 0x00, 0x00, 0x0F, 0xFF, 0xF8};
    p = b.data();
    length = b.size();
    // S_FALSE tells that the pointer had to move: the 8-byte B picture and the stray AA are
    // skipped, which leaves 16 of the 25 bytes.
    EXPECT_EQ(FindRandomAccessPoint(&p, &length), S_FALSE);
    EXPECT_EQ(p, b.data() + 9);
    EXPECT_EQ(length, b.size() - 9);

    std::vector<uint8_t> none = {0, 0, 1, 0x00, 0x00, 0x18, 0xFF, 0xF8};
    p = none.data();
    length = none.size();
    EXPECT_EQ(FindRandomAccessPoint(&p, &length), E_FAIL);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(FindSequenceHeader(none.data(), &length), nullptr);
}

TEST(VideoStream, ListsStartCodesWithinTheRoomGiven) {
    FW_REQUIRE_FFMPEG();
    const auto bytes = GopStream();
    StartCodeRecord records[3];
    // count goes in as the room in records and comes back as the number filled. The last place is
    // taken by a closing record at the end of the buffer, so room for three gives two start codes
    // from the stream.
    int count = 3;
    ASSERT_EQ(ListStartCodes(bytes.data(), bytes.size(), records, &count), S_OK);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(records[0].code, kSequenceHeaderCode);
    EXPECT_EQ(records[0].offset, 0);
    EXPECT_EQ(records[1].code, kExtensionCode);
    EXPECT_EQ(records[1].value, 1);
    EXPECT_EQ(records[0].length, records[1].offset);
    EXPECT_EQ(records[2].code, kSequenceEndCode);
    EXPECT_EQ(records[2].offset, static_cast<int32_t>(bytes.size()));

    count = 0;
    EXPECT_EQ(ListStartCodes(bytes.data(), bytes.size(), records, &count), E_INVALIDARG);
}

struct Headers {
    SequenceInfo info{};
    std::unique_ptr<QuantMatrixBlock> q = std::make_unique<QuantMatrixBlock>();
    explicit Headers(const std::vector<uint8_t>& bytes) {
        std::memset(q.get(), 0, sizeof *q);
        ParseVideoHeaders(bytes.data(), bytes.size(), &info, q.get());
    }
};

TEST(VideoStream, RewritesHeadersInPlaceAndByCopy) {
    FW_REQUIRE_FFMPEG();
    const auto original = GopStream();
    // The first access unit: sequence header, extension, group, I picture and its slices.
    size_t length = original.size();
    int state = kUnitNone, type = 0;
    ScanAccessUnit(original.data(), &length, 0, &state, &type);
    const std::vector<uint8_t> unit(original.begin(), original.begin() + static_cast<long>(length));
    const Headers old_headers(unit);

    Headers wanted(unit);
    // The sequence header has 18 bits for the rate and 10 for the vbv size. The parts above them,
    // 1 and 3, belong in the sequence extension; with the header alone rewritten, the values would
    // not read back whole.
    wanted.info.bit_rate_value = 20000 + (1 << 18);  // needs the extension
    wanted.info.vbv_buffer_size = 200 + (3 << 10);
    wanted.info.aspect_ratio_information = 3;
    wanted.info.time_code_minutes = 7;
    wanted.info.time_code_seconds = 31;
    wanted.info.closed_gop = 1;

    std::vector<uint8_t> in_place = unit;
    ASSERT_EQ(RewriteVideoHeaders(in_place.data(), in_place.size(), &wanted.info, wanted.q.get(), in_place.data(),
                                  in_place.size(), &old_headers.info, old_headers.q.get()),
              S_OK);
    // Sixteen bytes longer than the source and filled with EE, so that the clearing of the rest
    // can be seen.
    std::vector<uint8_t> copied(unit.size() + 16, 0xEE);
    ASSERT_EQ(RewriteVideoHeaders(copied.data(), copied.size(), &wanted.info, wanted.q.get(), unit.data(),
                                  unit.size(), &old_headers.info, old_headers.q.get()),
              S_OK);
    for (const auto* bytes : {&in_place, &copied}) {
        const Headers got(*bytes);
        EXPECT_EQ(got.info.bit_rate_value, wanted.info.bit_rate_value);
        EXPECT_EQ(got.info.vbv_buffer_size, wanted.info.vbv_buffer_size);
        EXPECT_EQ(got.info.aspect_ratio_information, 3);
        EXPECT_EQ(got.info.time_code_minutes, 7);
        EXPECT_EQ(got.info.time_code_seconds, 31);
        EXPECT_EQ(got.info.closed_gop, 1);
        EXPECT_EQ(got.info.horizontal_size, 352);
        EXPECT_EQ(got.info.picture_coding_type, 1);
    }
    EXPECT_EQ(copied.back(), 0);  // the rest is cleared

    // The copy still decodes to one picture, by an independent decoder.
    const auto path = test::FixturePath("rewritten.m2v");
    // Writes the unit's own length, without the cleared tail. The temporary stream closes at the
    // end of this statement, so the file is complete before it is probed.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(copied.data()),
                                                static_cast<std::streamsize>(unit.size()));
    EXPECT_EQ(test::ProbeLines(path, {"-count_frames", "-show_entries", "stream=nb_read_frames"}).at(0), "1");

    // A picture header is left alone when the vbv delay is unchanged.
    std::vector<uint8_t> again = unit;
    Headers same(unit);
    // This is the one field that differs from the old headers, so the picture header must keep its
    // 0.
    same.info.temporal_reference = 5;
    RewriteVideoHeaders(again.data(), again.size(), &same.info, same.q.get(), again.data(), again.size(),
                        &old_headers.info, old_headers.q.get());
    EXPECT_EQ(Headers(again).info.temporal_reference, 0);
    EXPECT_EQ(RewriteVideoHeaders(again.data(), again.size(), &same.info, nullptr, again.data(), again.size(),
                                  &old_headers.info, old_headers.q.get()),
              E_INVALIDARG);
}

}  // namespace
}  // namespace fw
