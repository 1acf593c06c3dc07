#include "filters/ac3/ac3_decode_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "filters/ac3/ac3_tables.h"
#include "filters/ac3/ac3_transform.h"
#include "support/repeatable_random.h"

namespace fw::ac3 {
namespace {

TEST(Ac3Transform, FastDctMatchesItsDefinition) {
    InverseTransform transform;
    for (int m : {256, 128}) {
        std::vector<double> x(m), y(m);
        for (int k = 0; k < m; ++k) x[k] = std::sin(0.37 * k) + (k == 5 ? 1.0 : 0.0);
        transform.DctIv(x.data(), y.data(), m);
        for (int n = 0; n < m; ++n) {
            double direct = 0;
            for (int k = 0; k < m; ++k) direct += x[k] * std::cos(M_PI / m * (k + 0.5) * (n + 0.5));
            ASSERT_NEAR(y[n], direct, 1e-9) << m << " " << n;
        }
    }
}

TEST(Ac3Core, AnswersUnknownCommandsAndBadHeaders) {
    Ac3DecodeCore core;
    EXPECT_EQ(core.Command(0x00010009, nullptr).version, -1);
    EXPECT_EQ(core.Command(0x00010009, nullptr).status, -1);
    EXPECT_EQ(core.Command(kCmdReset, nullptr).version, int16_t(kCoreVersion));

    struct Case { uint16_t sync; uint16_t word2; int16_t status; };
    // Word 2 holds fscod, frmsizecod and bsid; a bad bsid outranks a bad rate.
    for (const Case c : {Case{0x0B77, 0x0000, kHeaderOk}, Case{0x0B77, 0xC000, kHeaderBadRate},
                         Case{0x0B77, 0x2600, kHeaderBadSize}, Case{0x0B77, 0xC058, kHeaderBadBsid},
                         Case{0x0B78, 0x0000, kHeaderNoSync}}) {
        std::vector<uint16_t> words(1920, 0);
        words[0] = c.sync;
        words[2] = c.word2;
        Ac3CoreRequest request;
        request.words = words.data();
        request.word_count = 5;
        const auto result = core.Command(kCmdReadHeader, &request);
        EXPECT_EQ(result.status, c.status) << std::hex << c.word2;
        if (c.status == kHeaderOk) {
            EXPECT_EQ(result.info[0], 10);
            EXPECT_EQ(result.info[2], 64);           // 32 kbit/s at 48 kHz
            EXPECT_EQ(result.info[3], 8 + 32 - 1);  // five eighths, less the sync word
        }
    }
}

TEST(Ac3Core, CrcOfAWordFollowedByItsCrcIsZero) {
    const uint16_t data[3] = {0x1234, 0xABCD, 0};
    uint16_t frame[3] = {data[0], data[1], Ac3DecodeCore::Crc(0, data, 2)};
    EXPECT_EQ(Ac3DecodeCore::Crc(0, frame, 3), 0);
    frame[1] ^= 0x0100;
    EXPECT_NE(Ac3DecodeCore::Crc(0, frame, 3), 0);
}

// Every length from none to a few words past the four taken at once, from registers other than 0,
// against the register shifted a bit at a time.
TEST(Ac3Core, CrcOfAnyLengthIsTheBitwiseOne) {
    const auto bitwise = [](uint16_t crc, const std::vector<uint16_t>& words, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            for (int b = 15; b >= 0; --b) {
                const bool top = ((crc >> 15) ^ (words[i] >> b)) & 1;
                crc = static_cast<uint16_t>(crc << 1);
                if (top) crc ^= 0x8005;
            }
        }
        return crc;
    };
    test::RepeatableRandom random(77);
    std::vector<uint16_t> words(23);
    for (auto& w : words) w = static_cast<uint16_t>(random.Next());
    for (const uint16_t initial : {uint16_t{0}, uint16_t{0x8001}, uint16_t{0xBEEF}}) {
        for (size_t count = 0; count <= words.size(); ++count) {
            ASSERT_EQ(Ac3DecodeCore::Crc(initial, words.data(), int(count)), bitwise(initial, words, count))
                << count << " words from " << initial;
        }
    }
}

// Writes a frame's fields most significant bit first into 16-bit words.
struct FrameWriter {
    std::vector<uint16_t> words;
    int bits = 0;
    void Put(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i, ++bits) {
            if (bits % 16 == 0) words.push_back(0);
            words.back() |= static_cast<uint16_t>(((value >> i) & 1) << (15 - bits % 16));
        }
    }
    // Sync, 48 kHz at the given size code, bsid 8, stereo, and no optional information.
    explicit FrameWriter(int frmsizecod) {
        Put(0x0B77, 16);
        Put(0, 16);
        Put(0, 2);
        Put(static_cast<uint32_t>(frmsizecod), 6);
        Put(8, 5);
        Put(0, 3);
        Put(2, 3);   // acmod
        Put(0, 2);   // dsurmod
        Put(0, 1);   // lfeon
        Put(31, 5);  // dialnorm
        Put(0, 7);   // compre, langcode, audprodie, copyrightb, origbs, timecod1e, timecod2e
        Put(0, 1);   // addbsie
    }
    // D15 exponent groups: the absolute exponent, then each group's code.
    void Exponents(int absolute, const std::vector<int>& codes) {
        Put(static_cast<uint32_t>(absolute), 4);
        for (const int code : codes) Put(static_cast<uint32_t>(code), 7);
    }
    std::vector<uint16_t> Frame(int frmsizecod) {
        words.resize(FrameWords(0, frmsizecod), 0);
        return words;
    }
};

// A bandwidth code out of range refuses its frame. The next frame couples both channels in its
// first block, which carries no bandwidth code, and its second block ends coupling and reuses the
// exponents: the channels' ends then come from the last accepted code, not from the refused one
// (which put the end past the last bin, and bit allocation read past its band table).
TEST(Ac3Core, ARefusedBandwidthCodeIsNotKeptForALaterBlock) {
    constexpr int kSize = 16;  // 256 words
    FrameWriter refused(kSize);
    refused.Put(0, 2 + 2 + 1);  // blksw, dithflag, dynrnge
    refused.Put(0b10, 2);       // coupling strategy, not in use
    refused.Put(0, 1);          // rematstr
    refused.Put(0b0101, 4);     // D15 exponents in both channels
    refused.Put(61, 6);         // chbwcod: out of range
    const std::vector<uint16_t> first = refused.Frame(kSize);

    FrameWriter coupled(kSize);
    coupled.Put(0, 2 + 2 + 1);
    coupled.Put(0b1111, 4);  // strategy, in use, both channels coupled
    coupled.Put(0, 1 + 4 + 4 + 2);  // no phase flags, sub-bands 0 to 2, none joined
    for (int ch = 0; ch < 2; ++ch) {
        coupled.Put(1, 1);  // coordinates: master 0, three bands of exponent 0, mantissa 0
        coupled.Put(0, 2 + 3 * 8);
    }
    coupled.Put(0, 1);          // rematstr
    coupled.Put(0b010101, 6);   // D15 exponents in coupling and both channels
    coupled.Exponents(12, std::vector<int>(12, 62));  // bins 37 to 72, all 24
    for (int ch = 0; ch < 2; ++ch) {
        std::vector<int> codes(12, 62);
        codes[0] = 124;  // 17, 19, 21
        codes[1] = 117;  // 23, 24, 24
        coupled.Exponents(15, codes);
        coupled.Put(0, 2);  // gainrng
    }
    coupled.Put(1, 1);  // bit allocation: the usual decays, gains and floor
    coupled.Put(0b10011010111, 11);
    coupled.Put(1, 1);  // the coarsest offsets: no mantissa has bits
    coupled.Put(0, 6 + 3 * 7);
    coupled.Put(0, 1 + 1 + 1);  // cplleake, deltbaie, skiple
    // Block 1: coupling ends, exponents reused, the finest offsets.
    coupled.Put(0, 2 + 2 + 1);
    coupled.Put(0b10, 2);
    coupled.Put(0, 1);
    coupled.Put(0, 4);
    coupled.Put(0, 1);
    coupled.Put(1, 1);
    coupled.Put(63, 6);
    coupled.Put(0b1111000, 7);
    coupled.Put(0b1111000, 7);
    coupled.Put(0, 1 + 1);
    const std::vector<uint16_t> second = coupled.Frame(kSize);

    Ac3DecodeCore core;
    std::vector<double> left(256), right(256);
    double* outputs[6] = {};
    outputs[kSlotL] = left.data();
    outputs[kSlotR] = right.data();
    const auto decode = [&](const std::vector<uint16_t>& frame, int block) {
        Ac3CoreRequest request;
        request.words = frame.data();
        request.word_count = 16;
        request.outputs = outputs;
        request.mode = 2;
        request.block = static_cast<uint16_t>(block);
        return core.Command(kCmdDecodeBlock, &request).status;
    };
    EXPECT_EQ(decode(first, 0), kBlockMuted);
    EXPECT_EQ(decode(second, 0), kBlockDecoded);
    // The finest offsets give each bin with no exponent sent (bins 37 to 72) most bits: they fit
    // in the frame, and a channel that ran to the last bin would not.
    EXPECT_EQ(decode(second, 1), kBlockDecoded);
}

TEST(Ac3Tables, BandsCoverEveryBinAndTheWindowIsPowerComplementary) {
    EXPECT_EQ(kBandStart[kBands], 253);
    EXPECT_EQ(kMaskTab[28], 28);
    EXPECT_EQ(kMaskTab[30], 28);
    EXPECT_EQ(kMaskTab[252], 49);
    const auto& w = Window();
    for (int n = 0; n < 256; ++n) ASSERT_NEAR(w[n] * w[n] + w[255 - n] * w[255 - n], 1.0, 1e-12);
    EXPECT_EQ(FrameWords(1, 1), 70u);
    EXPECT_EQ(FrameWords(2, 37), 1920u);
    EXPECT_EQ(FrameWords(3, 0), 0u);
}

}  // namespace
}  // namespace fw::ac3

#include "filters/ac3/ac3_module.h"

namespace fw::ac3 {
namespace {

TEST(Ac3Module, ExtLinkRunsTheSharedCore) {
    EXPECT_EQ(ExtLink(kCmdReset, nullptr).code, 0x0701u);
    EXPECT_EQ(ExtLink(0x00020007, nullptr).code, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace fw::ac3
