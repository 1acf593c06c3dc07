/*
 * Checks ParseVideoHeaders and the helpers around it with two kinds of input: streams encoded by
 * ffmpeg, and sequences put together bit by bit in HandMadeSequence. Most tests go through Parse,
 * which returns the result code, the filled SequenceInfo and the matrix block as one Parsed. The
 * ffmpeg streams compare fields with the encoder's settings, while the hand-made ones reach exact
 * bit values and cuts. The last test passes truncated and random bytes straight to the parser,
 * where what counts is which memory gets read.
 */
#include "common/codec/video_headers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "fixtures.h"
#include "support/run_tool.h"

namespace fw {
namespace {

// The block is cleared so that entries the parser does not write read as 0, and hr starts at
// E_FAIL so that an unused Parsed does not look like a success. Q reads the block as one flat row
// of integers in which the k constants are start positions: Q(kIntra + 5) is entry 5 of the intra
// matrix.
struct Parsed {
    SequenceInfo info{};
    std::unique_ptr<QuantMatrixBlock> q = std::make_unique<QuantMatrixBlock>();
    HRESULT hr = E_FAIL;
    Parsed() { std::memset(q.get(), 0, sizeof(QuantMatrixBlock)); }
    int32_t Q(int i) const { return q->e[i]; }
};

Parsed Parse(const std::vector<uint8_t>& bytes) {
    Parsed p;
    p.hr = ParseVideoHeaders(bytes.data(), bytes.size(), &p.info, p.q.get());
    return p;
}

// Gives 64 comma-separated values with the DC entry first: Matrix(8, 21) is 8 followed by 63 times
// 21. As the other 63 are equal, the tests do not depend on the scan order in which a stream
// stores them.
std::string Matrix(int dc, int rest) {
    std::string text = std::to_string(dc);
    for (int i = 1; i < 64; ++i) text.append(",").append(std::to_string(rest));
    return text;
}

TEST(VideoHeaders, ReadsTheHeadersOfAnIndependentEncoder) {
    FW_REQUIRE_FFMPEG();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int width, height, aspect, rate_code, chroma, mpeg2, progressive;
        int bit_rate_value, vbv;
    };
    // The last two columns follow from the ffmpeg arguments. The rate counts units of 400 bit/s,
    // so 1150k gives 2875 and 6M gives 15000; the buffer counts units of 16384 bits, so 327680
    // gives 20 and 1835008 gives 112. An aspect of -1 is not compared, and chroma and progressive
    // are compared only where mpeg2 is 1.
    const Case cases[] = {
        {"pal.m1v",
         {"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25", "-frames:v", "6", "-c:v", "mpeg1video", "-b:v", "1150k",
          "-maxrate", "1150k", "-bufsize", "327680", "-f", "mpeg1video"},
         352, 288, -1, 3, 0, 0, 0, 2875, 20},
        {"interlaced422.m2v",
         {"-f", "lavfi", "-i", "testsrc=size=720x576:rate=25", "-frames:v", "6", "-c:v", "mpeg2video", "-pix_fmt",
          "yuv422p", "-flags", "+ilme+ildct", "-aspect", "16:9", "-b:v", "6M", "-maxrate", "6M", "-bufsize", "1835008",
          "-f", "mpeg2video"},
         720, 576, 3, 3, 2, 1, 0, 15000, 112},
        {"ntsc.m2v",
         {"-f", "lavfi", "-i", "testsrc=size=720x480:rate=30000/1001", "-frames:v", "4", "-c:v", "mpeg2video",
          "-aspect", "4:3", "-b:v", "4M", "-maxrate", "4M", "-bufsize", "1835008", "-f", "mpeg2video"},
         720, 480, 2, 4, 1, 1, 1, 10000, 112},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = Parse(test::MakeWithFfmpeg(c.name, c.args));
        EXPECT_EQ(p.hr, S_OK);
        EXPECT_EQ(p.info.horizontal_size, c.width);
        EXPECT_EQ(p.info.vertical_size, c.height);
        if (c.aspect >= 0) {
            EXPECT_EQ(p.info.aspect_ratio_information, c.aspect);
        }
        EXPECT_EQ(p.info.frame_rate_code, c.rate_code);
        EXPECT_DOUBLE_EQ(p.info.frame_rate, FrameRateOfCode(c.rate_code));
        EXPECT_EQ(p.Q(QuantMatrixBlock::kMpeg2), c.mpeg2);
        if (c.mpeg2) {
            EXPECT_EQ(p.info.chroma_format, c.chroma);
            EXPECT_EQ(p.info.progressive_sequence, c.progressive);
        }
        EXPECT_EQ(p.info.bit_rate_value, c.bit_rate_value);
        EXPECT_DOUBLE_EQ(p.info.bit_rate, c.bit_rate_value * 400.0);
        EXPECT_EQ(p.info.vbv_buffer_size, c.vbv);
        // The first picture header is taken: an I picture.
        EXPECT_EQ(p.info.picture_coding_type, 1);
        EXPECT_EQ(p.info.temporal_reference, 0);
        EXPECT_EQ(p.info.time_code_pictures, 0);
        // Without matrices in the stream: the defaults, and chroma equal to them.
        EXPECT_EQ(p.Q(QuantMatrixBlock::kLoadIntra), 0);
        for (int i = 0; i < 64; ++i) {
            EXPECT_EQ(p.Q(QuantMatrixBlock::kIntra + i), kDefaultIntraMatrix[i]);
            EXPECT_EQ(p.Q(QuantMatrixBlock::kNonIntra + i), 16);
            EXPECT_EQ(p.Q(QuantMatrixBlock::kChromaIntra + i), kDefaultIntraMatrix[i]);
        }
        if (c.mpeg2 && !c.progressive) {
            EXPECT_EQ(p.info.picture_structure, 3);
        }
    }
}

TEST(VideoHeaders, LoadsMatricesCarriedByTheStream) {
    FW_REQUIRE_FFMPEG();
    const auto p = Parse(test::MakeWithFfmpeg(
        "matrices.m2v", {"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25", "-frames:v", "2", "-c:v", "mpeg2video",
                         "-intra_matrix", Matrix(8, 21), "-inter_matrix", Matrix(17, 17), "-f", "mpeg2video"}));
    ASSERT_EQ(p.hr, S_OK);
    EXPECT_EQ(p.Q(QuantMatrixBlock::kLoadIntra), 1);
    EXPECT_EQ(p.Q(QuantMatrixBlock::kLoadIntra + 1), 1);
    EXPECT_EQ(p.Q(QuantMatrixBlock::kIntra), 8);
    for (int i = 1; i < 64; ++i) EXPECT_EQ(p.Q(QuantMatrixBlock::kIntra + i), 21) << i;
    // No chroma matrix is asked for, so the chroma entries must follow the loaded non-intra matrix
    // and not the default of 16.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(p.Q(QuantMatrixBlock::kChromaNonIntra + i), 17) << i;
}

// A hand-made sequence header: 720 x 576, aspect code 3, rate code 3, bit rate value 15000, vbv 112,
// no matrices; then a sequence extension (4:2:0, interlaced, n and d given).
std::vector<uint8_t> HandMadeSequence(int n, int d) {
    // The four bytes after the start code pack 12 bits of width, 12 of height, 4 of aspect and 4
    // of rate code: hex 2D0 is 720, hex 240 is 576, then 3 and 3.
    std::vector<uint8_t> s = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x33};
    const uint32_t rate = 15000, vbv = 112;
    const uint32_t word = (rate << 14) | (1u << 13) | (vbv << 3) | 0;  // constrained 0, no matrices
    for (int i = 3; i >= 0; --i) s.push_back(static_cast<uint8_t>(word >> (8 * i)));
    // Extension: id 1, profile 0x48, progressive 0, chroma 1, size ext 0, rate ext 0, marker, vbv ext 0,
    // low delay 0, n, d.
    const uint64_t ext = (uint64_t{1} << 44) | (uint64_t{0x48} << 36) | (uint64_t{1} << 33) | (uint64_t{1} << 16) |
                         (static_cast<uint64_t>(n) << 5) | static_cast<uint64_t>(d);
    s.insert(s.end(), {0x00, 0x00, 0x01, 0xB5});
    // Sends the low 48 bits of ext, high byte first. n has two bits and d five, so n must stay
    // within 0 to 3 and d within 0 to 31, or they spill into the neighbouring fields.
    for (int i = 5; i >= 0; --i) s.push_back(static_cast<uint8_t>(ext >> (8 * i)));
    s.insert(s.end(), {0x00, 0x00, 0x01, 0xB7});
    return s;
}

TEST(VideoHeaders, FrameRateExtensionScalesTheTableRate) {
    const struct {
        // The extension multiplies the table rate of 25 by (n + 1) / (d + 1): n 1 and d 0 give 50,
        // n 0 and d 1 give 12.5.
        int n, d;
        double rate;
    } cases[] = {{0, 0, 25.0}, {1, 1, 25.0}, {1, 0, 50.0}, {0, 1, 12.5}};
    for (const auto& c : cases) {
        const auto p = Parse(HandMadeSequence(c.n, c.d));
        EXPECT_EQ(p.hr, S_OK);
        EXPECT_DOUBLE_EQ(p.info.frame_rate, c.rate) << c.n << "/" << c.d;
        EXPECT_EQ(p.info.profile_and_level_indication, 0x48);
        EXPECT_EQ(p.info.chroma_format, 1);
    }
}

TEST(VideoHeaders, FindsAStartCodeSplitAcrossTheSearchSteps) {
    auto s = HandMadeSequence(0, 0);
    // One to seven bytes in front move the start code through the other positions of an eight-byte
    // step. The filler is not zero, so it cannot become part of a start code itself.
    for (size_t junk = 1; junk <= 7; ++junk) {
        std::vector<uint8_t> shifted(junk, 0x47);
        shifted.insert(shifted.end(), s.begin(), s.end());
        const auto p = Parse(shifted);
        EXPECT_EQ(p.info.horizontal_size, 720) << junk;
        EXPECT_EQ(p.info.vertical_size, 576) << junk;
    }
}

TEST(VideoHeaders, FailsWhenTheBufferEndsRightAfterAStartCode) {
    auto s = HandMadeSequence(0, 0);
    s.resize(s.size() - 4);
    // The end code, the last four bytes, gives way to a group start code with a single byte behind
    // it, too little for a group header.
    s.insert(s.end(), {0x00, 0x00, 0x01, 0xB8, 0x00});
    const auto p = Parse(s);
    EXPECT_EQ(p.hr, E_FAIL);
    EXPECT_EQ(p.info.horizontal_size, 720);  // what came before stays
}

TEST(VideoHeaders, FrameRateTableAndSequenceCodes) {
    EXPECT_DOUBLE_EQ(FrameRateOfCode(0), 0.0);
    EXPECT_DOUBLE_EQ(FrameRateOfCode(4), 30000.0 / 1001);
    for (int code = 9; code <= 15; ++code) EXPECT_DOUBLE_EQ(FrameRateOfCode(code), -1.0);
    EXPECT_TRUE(IsSequenceHeaderCode(0x000001B3));
    // The same bytes 00 00 01 B3, loaded as a little-endian word.
    EXPECT_TRUE(IsSequenceHeaderCode(0xB3010000));
    EXPECT_FALSE(IsSequenceHeaderCode(0x000001B8));
}

TEST(VideoHeaders, ComparesSequencesByTheParametersThatMatter) {
    const auto a = Parse(HandMadeSequence(0, 0));
    auto b = Parse(HandMadeSequence(0, 0));
    b.info.bit_rate_value += 100;
    b.info.bit_rate += 40000;
    EXPECT_EQ(CompareSequenceInfo(b.info, *b.q, a.info, *a.q), 0);
    b.info.horizontal_size = 704;
    EXPECT_EQ(CompareSequenceInfo(b.info, *b.q, a.info, *a.q), -4);
    // The width still differs from the step before, yet the result moves from -4 to -7.
    b.info.aspect_ratio_information = 2;
    b.info.chroma_format = 2;
    EXPECT_EQ(CompareSequenceInfo(b.info, *b.q, a.info, *a.q), -7);
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// Headers cut anywhere, and start codes followed by junk, stay inside the buffer (checked by the
// sanitizers) and keep what was read.
TEST(VideoHeaders, ReadsCutAndDamagedHeadersInsideTheBuffer) {
    const auto whole = HandMadeSequence(1, 0);
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        // An exact-size copy, so that a read past the cut leaves the allocation and the sanitizers
        // can see it. The loop includes both ends, the empty buffer and the whole sequence.
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
        auto p = std::make_unique<Parsed>();
        p->hr = ParseVideoHeaders(part.data(), part.size(), &p->info, p->q.get());
        // Twelve bytes are the start code and a full header without matrices. The mask keeps the
        // 12 width bits that the header itself carries, as the extension supplies the higher ones.
        if (cut >= 12) {
            EXPECT_EQ(p->info.horizontal_size & 0xFFF, 720) << cut;
        }
    }
    uint32_t seed = 99;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> junk(64);
        for (auto& b : junk) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
        for (const int code : {0xB3, 0xB5, 0xB8, 0x00}) {
            // The position is 0 to 60, so the four-byte start code fits into the 64 bytes; at 60
            // it ends the buffer with nothing behind it. A later code may overwrite part of an
            // earlier one.
            const size_t at = (seed = seed * 1103515245u + 12345u) % 61;
            junk[at] = 0, junk[at + 1] = 0, junk[at + 2] = 1;
            if (at + 3 < junk.size()) junk[at + 3] = static_cast<uint8_t>(code);
        }
        Parsed p;
        ParseVideoHeaders(junk.data(), junk.size(), &p.info, p.q.get());
    }
}

}  // namespace
}  // namespace fw
