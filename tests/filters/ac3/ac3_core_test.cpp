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
