// The order in which pictures reach the bitmap, skipping, flushing and the call kinds.
#include <gtest/gtest.h>

#include <algorithm>

#include "filters/videodecoder/coded_pictures.h"
#include "filters/videodecoder/decoder_engine.h"
#include "filters/videodecoder/stream_fixtures.h"

namespace fw::videodecoder::test {
namespace {

constexpr int kWidth = 352, kHeight = 288;

// Seven pictures coded I0 P3 B1 B2 P6 B4 B5.
const Fixture& SevenPictures() {
    static const Fixture fixture =
        MakeFixture("seven", kWidth, kHeight, 7, "-c:v mpeg1video -b:v 2M -bf 2 -g 12");
    return fixture;
}

// Which reference frame a delivered YUY2 frame is (by best luma match), or -1 for none close.
int Identify(const Fixture& fixture, const std::vector<uint8_t>& yuy2) {
    const auto planar = PlanarFromYuy2(yuy2, fixture.width, fixture.height, false, false);
    const size_t luma = static_cast<size_t>(fixture.width) * fixture.height;
    int best = -1;
    double best_psnr = 40;
    for (size_t i = 0; i < fixture.reference.size(); ++i) {
        const double psnr = Psnr(planar.data(), fixture.reference[i].data(), luma);
        if (psnr > best_psnr) {
            best_psnr = psnr;
            best = static_cast<int>(i);
        }
    }
    return best;
}

std::vector<int> DeliveryOrder(int frame_mode) {
    const Fixture& fixture = SevenPictures();
    const auto stream = ReadFile(fixture.stream);
    const auto units = SplitCodedPictures(stream);
    EXPECT_EQ(units.size(), 7u);
    auto engine = DecoderEngine::Create();
    std::vector<uint8_t> bitmap(2 * kWidth * kHeight, 0xAB);
    std::vector<int> order;
    int32_t consumed = 0;
    EXPECT_TRUE(engine->Decode(kind::kStartWithPicture, units[0].data(), static_cast<int32_t>(units[0].size()),
                               bitmap.data(), frame_mode, 2, consumed));
    // The start decodes the first picture and shows nothing.
    EXPECT_TRUE(std::all_of(bitmap.begin(), bitmap.end(), [](uint8_t b) { return b == 0xAB; }));
    for (size_t i = 1; i < units.size(); ++i) {
        EXPECT_TRUE(engine->Decode(kind::kNextPicture, units[i].data(), static_cast<int32_t>(units[i].size()),
                                   bitmap.data(), frame_mode, 2, consumed));
        order.push_back(Identify(fixture, bitmap));
    }
    EXPECT_TRUE(engine->Decode(kind::kFlush, nullptr, 0, bitmap.data(), frame_mode, 2, consumed));
    EXPECT_EQ(consumed, 0);
    order.push_back(Identify(fixture, bitmap));
    return order;
}

TEST(PictureOrder, DeliversInDisplayOrderAndTheLastReferenceOnFlush) {
    EXPECT_EQ(DeliveryOrder(3), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(PictureOrder, SkippedBPicturesRepeatThePictureDeliveredLast) {
    EXPECT_EQ(DeliveryOrder(2), (std::vector<int>{0, 0, 0, 3, 3, 3, 6}));
    EXPECT_EQ(DeliveryOrder(1), (std::vector<int>{0, 0, 0, 3, 3, 3, 6}));
}

TEST(PictureOrder, CallKindsNeedAStartAndASequenceHeader) {
    const auto stream = ReadFile(SevenPictures().stream);
    const auto units = SplitCodedPictures(stream);
    auto engine = DecoderEngine::Create();
    int32_t consumed = 0;
    EXPECT_FALSE(engine->Decode(kind::kNextPicture, units[1].data(), static_cast<int32_t>(units[1].size()), nullptr, 3,
                                2, consumed));
    EXPECT_EQ(consumed, -1);
    EXPECT_FALSE(engine->Decode(kind::kFlush, nullptr, 0, nullptr, 3, 2, consumed));
    // A unit that starts with a picture, not a sequence header, starts nothing.
    EXPECT_FALSE(engine->Decode(kind::kStartWithPicture, units[1].data(), static_cast<int32_t>(units[1].size()),
                                nullptr, 3, 2, consumed));
    EXPECT_FALSE(engine->Started());
    EXPECT_FALSE(engine->Decode(kind::kStartOnly, units[1].data(), static_cast<int32_t>(units[1].size()), nullptr, 3,
                                2, consumed));
    EXPECT_FALSE(engine->Started());

    // Start only: the sequence header alone; it stays started when a later start-only call fails.
    EXPECT_TRUE(engine->Decode(kind::kStartOnly, units[0].data(), static_cast<int32_t>(units[0].size()), nullptr, 3, 2,
                               consumed));
    EXPECT_TRUE(engine->Started());
    EXPECT_FALSE(engine->Decode(kind::kStartOnly, units[1].data(), static_cast<int32_t>(units[1].size()), nullptr, 3,
                                2, consumed));
    EXPECT_TRUE(engine->Started());

    // A null bitmap decodes without writing; the flush then shows the kept reference.
    engine->DeInit();
    EXPECT_FALSE(engine->Started());
    for (size_t i = 0; i < units.size(); ++i) {
        ASSERT_TRUE(engine->Decode(i ? kind::kNextPicture : kind::kStartWithPicture, units[i].data(),
                                   static_cast<int32_t>(units[i].size()), nullptr, 3, 2, consumed));
        // The reader runs four bytes ahead of the last bit it parsed, at most into the padding.
        EXPECT_GT(consumed, 0);
        EXPECT_LE(consumed, static_cast<int32_t>(units[i].size()) + 8);
    }
    std::vector<uint8_t> bitmap(2 * kWidth * kHeight);
    ASSERT_TRUE(engine->Decode(kind::kFlush, nullptr, 0, bitmap.data(), 3, 2, consumed));
    EXPECT_EQ(Identify(SevenPictures(), bitmap), 6);
    std::fill(bitmap.begin(), bitmap.end(), 0);
    ASSERT_TRUE(engine->Decode(kind::kFlush, nullptr, 0, bitmap.data(), 3, 2, consumed));
    EXPECT_EQ(Identify(SevenPictures(), bitmap), 6);
}

TEST(PictureOrder, AStartWithoutAPictureShowsABlackSecondStore) {
    const auto stream = ReadFile(SevenPictures().stream);
    // The sequence header and GOP header only, cut before the first picture.
    size_t cut = 0;
    for (size_t i = 4; i + 3 < stream.size(); ++i) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 && stream[i + 3] == 0) {
            cut = i;
            break;
        }
    }
    ASSERT_GT(cut, 0u);
    auto engine = DecoderEngine::Create();
    int32_t consumed = 0;
    ASSERT_TRUE(engine->Decode(kind::kStartWithPicture, stream.data(), static_cast<int32_t>(cut), nullptr, 3, 2, consumed));
    std::vector<uint8_t> bitmap(2 * kWidth * kHeight, 0xAB);
    const auto units = SplitCodedPictures(stream);
    // The next reference picture delivers the store that the empty start rotated in.
    ASSERT_TRUE(engine->Decode(kind::kNextPicture, units[0].data(), static_cast<int32_t>(units[0].size()),
                               bitmap.data(), 3, 2, consumed));
    for (size_t i = 0; i < bitmap.size(); i += 2) {
        ASSERT_EQ(bitmap[i], 0) << i;
        ASSERT_EQ(bitmap[i + 1], 128) << i;
    }
}

// Starts decoding at the second GOP, coded I2 B0 B1 P5 B3 B4 after the first GOP's ten
// pictures, and names the pictures that the next calls deliver by their index in the stream.
std::vector<int> OrderFromSecondGop(const Fixture& fixture) {
    const auto stream = ReadFile(fixture.stream);
    const auto units = SplitCodedPictures(stream);
    auto engine = DecoderEngine::Create();
    std::vector<uint8_t> bitmap(2 * kWidth * kHeight);
    std::vector<int> order;
    int32_t consumed = 0;
    EXPECT_TRUE(engine->Decode(kind::kStartWithPicture, units[10].data(), static_cast<int32_t>(units[10].size()),
                               bitmap.data(), 3, 2, consumed));
    for (size_t i = 11; i < 16; ++i) {
        EXPECT_TRUE(engine->Decode(kind::kNextPicture, units[i].data(), static_cast<int32_t>(units[i].size()),
                                   bitmap.data(), 3, 2, consumed));
        order.push_back(Identify(fixture, bitmap));
    }
    return order;
}

TEST(PictureOrder, BPicturesOfAnOpenGopWithoutTheirForwardReferenceShowTheIPicture) {
    const Fixture open = MakeFixture("open-gop", kWidth, kHeight, 24, "-c:v mpeg2video -b:v 3M -bf 2 -g 12");
    // B0 and B1 (pictures 10 and 11) lack the previous GOP: they show I2, picture 12.
    EXPECT_EQ(OrderFromSecondGop(open), (std::vector<int>{12, 12, 12, 13, 14}));
}

TEST(PictureOrder, OtherQualitiesPredictBPicturesFromWholePixelsOnly) {
    const auto stream = ReadFile(SevenPictures().stream);
    const EngineRun best = DecodeWithEngine(stream, kWidth, kHeight, format::kYuy2, 3, 2);
    const EngineRun fast = DecodeWithEngine(stream, kWidth, kHeight, format::kYuy2, 3, 0);
    ASSERT_EQ(best.frames.size(), 7u);
    ASSERT_EQ(fast.frames.size(), 7u);
    for (const size_t reference : {0, 3, 6}) {
        EXPECT_EQ(best.frames[reference], fast.frames[reference]) << reference;
    }
    for (const size_t b : {1, 2, 4, 5}) {
        EXPECT_NE(best.frames[b], fast.frames[b]) << b;
        // Still the right picture, only less sharp.
        const auto planar = PlanarFromYuy2(fast.frames[b], kWidth, kHeight, false, false);
        EXPECT_GT(Psnr(planar.data(), SevenPictures().reference[b].data(), kWidth * kHeight), 25.0);
    }
}

TEST(PictureOrder, ANegativeStrideFromTheLastRowTurnsThePictureOver) {
    const auto stream = ReadFile(SevenPictures().stream);
    const auto units = SplitCodedPictures(stream);
    const size_t row = 2 * kWidth;
    std::vector<std::vector<uint8_t>> frames[2];
    for (const bool reversed : {false, true}) {
        auto engine = DecoderEngine::Create();
        engine->SetupStride(reversed ? -static_cast<int32_t>(row) : 0);
        std::vector<uint8_t> bitmap(row * kHeight);
        uint8_t* first = reversed ? bitmap.data() + row * (kHeight - 1) : bitmap.data();
        int32_t consumed = 0;
        for (size_t i = 0; i < units.size(); ++i) {
            ASSERT_TRUE(engine->Decode(i ? kind::kNextPicture : kind::kStartWithPicture, units[i].data(),
                                       static_cast<int32_t>(units[i].size()), first, 3, 2, consumed));
            frames[reversed].push_back(bitmap);
        }
    }
    for (size_t f = 1; f < frames[0].size(); ++f) {
        for (int r = 0; r < kHeight; ++r) {
            ASSERT_TRUE(std::equal(frames[0][f].begin() + static_cast<long>(row * r),
                                   frames[0][f].begin() + static_cast<long>(row * (r + 1)),
                                   frames[1][f].begin() + static_cast<long>(row * (kHeight - 1 - r))))
                << "picture " << f << " row " << r;
        }
    }
}

}  // namespace
}  // namespace fw::videodecoder::test
