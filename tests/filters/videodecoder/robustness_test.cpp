// Damaged and unusual streams: concealed, refused or clipped, never read or written out of bounds.
#include <gtest/gtest.h>

#include <random>

#include "filters/videodecoder/coded_pictures.h"
#include "filters/videodecoder/decoder_engine.h"
#include "filters/videodecoder/stream_fixtures.h"

namespace fw::videodecoder::test {
namespace {

// Positions of the slice start codes of a unit.
std::vector<size_t> SliceStarts(std::span<const uint8_t> unit) {
    std::vector<size_t> starts;
    // Adding to i instead of subtracting from the size keeps the test correct for units shorter
    // than four bytes, where an unsigned subtraction would wrap.
    for (size_t i = 0; i + 3 < unit.size(); ++i) {
        // Slice start codes end in 01 to AF. Picture headers (00), sequence headers (B3) and
        // extensions (B5) fall outside and are not reported.
        if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1 && unit[i + 3] >= 0x01 && unit[i + 3] <= 0xAF) {
            starts.push_back(i);
        }
    }
    return starts;
}

TEST(Robustness, DamagedSlicesAreConcealedAndTheNextSliceDecodes) {
    const Fixture fixture =
        MakeFixture("damaged", 720, 576, 13, "-c:v mpeg2video -b:v 6M -bf 2 -g 12 -flags +ildct+ilme -top 1");
    const auto clean = ReadFile(fixture.stream);
    // The fixed seed makes the damage the same on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 4; ++round) {
        std::vector<uint8_t> damaged = clean;
        // Garbage in the body of some slices of every picture; start codes are left alone.
        for (const auto unit : SplitCodedPictures(damaged)) {
            // The units point into damaged, so the difference of the pointers is the unit's
            // offset. The bytes are overwritten in place and the vector never changes size, which
            // keeps these views valid.
            const size_t unit_offset = static_cast<size_t>(unit.data() - damaged.data());
            const auto starts = SliceStarts(unit);
            // Each round starts one slice later: round 0 damages slices 0, 5, 10 and round 3
            // slices 3, 8, 13. The last slice of a unit is left out because no later slice start
            // marks its end.
            for (size_t s = round; s + 1 < starts.size(); s += 5) {
                // Skips the four bytes of the start code and the first two bytes of the slice.
                const size_t from = unit_offset + starts[s] + 6, to = unit_offset + starts[s + 1];
                for (size_t i = from; i < to; i += 1 + random() % 7) {
                    // Setting the low bit keeps each written byte from being zero, so the garbage
                    // cannot lengthen a run of zeros.
                    damaged[i] = static_cast<uint8_t>(random() | 1);
                }
            }
        }
        const EngineRun run = DecodeWithEngine(damaged, 720, 576);
        // Concealment has to be invisible to the caller: no call fails and all 13 pictures still
        // arrive.
        EXPECT_EQ(run.failures, 0);
        EXPECT_EQ(run.frames.size(), 13u);
    }
    // Truncated pictures, cut anywhere: the padding reads as zeros and the call succeeds.
    std::vector<uint8_t> cut;
    for (const auto unit : SplitCodedPictures(clean)) {
        // Keeps the first two thirds of each unit, so a picture ends in the middle of its data and
        // the next unit's start code follows at once.
        cut.insert(cut.end(), unit.begin(), unit.begin() + static_cast<long>(unit.size() * 2 / 3));
    }
    const EngineRun run = DecodeWithEngine(cut, 720, 576);
    EXPECT_EQ(run.failures, 0);
}

TEST(Robustness, SizesNotAMultipleOf16MatchFfmpegAndStayInsideTheBitmap) {
    // 360 x 270: a partly used macroblock column and row; the bitmaps are exactly the
    // display size, so a write beyond it is caught by the sanitizer build.
    const Fixture fixture =
        MakeFixture("narrow", 360, 270, 13, "-c:v mpeg2video -b:v 3M -bf 2 -g 12 -flags +ildct+ilme -top 1");
    const auto stream = ReadFile(fixture.stream);
    const EngineRun run = DecodeWithEngine(stream, 360, 270);
    // Stops here on a count mismatch, because the loop indexes the reference frames by the
    // engine's frame number.
    ASSERT_EQ(run.frames.size(), fixture.reference.size());
    // Only the luma plane is compared. 360 leaves 8 columns in the last macroblock column, and 270
    // leaves 14 rows in the last row.
    const size_t luma = 360 * 270;
    for (size_t i = 0; i < run.frames.size(); ++i) {
        const auto planar = PlanarFromYuy2(run.frames[i], 360, 270, false, true);
        EXPECT_GT(Psnr(planar.data(), fixture.reference[i].data(), luma), 45.0) << i;
    }
    for (const int code : {4, 5, 7, 260, 261, 262, 263}) {
        SCOPED_TRACE(code);
        const EngineRun other = DecodeWithEngine(stream, 360, 270, code);
        EXPECT_EQ(other.failures, 0);
        EXPECT_EQ(other.frames.size(), 13u);
    }
}

// With a single macroblock, any non-zero motion vector points at least partly outside the picture,
// so prediction at the edges is exercised constantly.
TEST(Robustness, AOneMacroblockPictureKeepsItsPredictionsInsideTheStores) {
    const Fixture fixture =
        MakeFixture("tiny", 16, 16, 13, "-c:v mpeg2video -b:v 200k -bf 2 -g 12 -flags +ildct+ilme -top 1");
    const EngineRun run = DecodeWithEngine(ReadFile(fixture.stream), 16, 16);
    ASSERT_EQ(run.frames.size(), fixture.reference.size());
    for (size_t i = 0; i < run.frames.size(); ++i) {
        const auto planar = PlanarFromYuy2(run.frames[i], 16, 16, false, true);
        EXPECT_GT(Psnr(planar.data(), fixture.reference[i].data(), 256), 45.0) << i;
    }
}

TEST(Robustness, AnotherPictureSizeFailsUntilTheDecoderStartsAgain) {
    const Fixture small = MakeFixture("size-a", 352, 288, 3, "-c:v mpeg2video -b:v 2M -bf 0");
    const Fixture large = MakeFixture("size-b", 720, 576, 3, "-c:v mpeg2video -b:v 4M -bf 0");
    const auto small_stream = ReadFile(small.stream), large_stream = ReadFile(large.stream);
    const auto small_units = SplitCodedPictures(small_stream), large_units = SplitCodedPictures(large_stream);
    auto engine = DecoderEngine::Create();
    // Sized for the small picture, so the refusals below must happen before anything of the large
    // picture is written.
    std::vector<uint8_t> bitmap(2 * 352 * 288);
    int32_t consumed = 0;
    ASSERT_TRUE(engine->Decode(kind::kStartWithPicture, small_units[0].data(),
                               static_cast<int32_t>(small_units[0].size()), bitmap.data(), 3, 2, consumed));
    // This unit carries the sequence header with the new size, and it arrives without a fresh
    // start.
    EXPECT_FALSE(engine->Decode(kind::kNextPicture, large_units[0].data(), static_cast<int32_t>(large_units[0].size()),
                                bitmap.data(), 3, 2, consumed));
    // Still refused for the next picture of the new size, which has no sequence header.
    EXPECT_FALSE(engine->Decode(kind::kNextPicture, large_units[1].data(), static_cast<int32_t>(large_units[1].size()),
                                bitmap.data(), 3, 2, consumed));
    // The flush shows the last picture of the stores' size, into a bitmap of exactly that size.
    std::vector<uint8_t> exact(2 * 352 * 288);
    EXPECT_TRUE(engine->Decode(kind::kFlush, nullptr, 0, exact.data(), 3, 2, consumed));
    const auto planar = PlanarFromYuy2(exact, 352, 288, false, false);
    EXPECT_GT(Psnr(planar.data(), small.reference[0].data(), 352 * 288), 45.0);
    // Ends the started state, so that the next start can set up the larger size. The bitmap has to
    // grow as well before it is passed in again.
    engine->DeInit();
    bitmap.assign(2 * 720 * 576, 0);
    EXPECT_TRUE(engine->Decode(kind::kStartWithPicture, large_units[0].data(),
                               static_cast<int32_t>(large_units[0].size()), bitmap.data(), 3, 2, consumed));
    EXPECT_TRUE(engine->Decode(kind::kNextPicture, large_units[1].data(), static_cast<int32_t>(large_units[1].size()),
                               bitmap.data(), 3, 2, consumed));
}

// A sequence header of the given size, then an empty I picture.
std::vector<uint8_t> HeaderOnlyStream(int width, int height) {
    // Width and height are 12 bits each, packed into three bytes: 4080 x 64 is FF0 and 040, stored
    // as FF 00 40. The picture header has no slices after it, so the outcome depends on the
    // headers alone.
    return {0x00, 0x00, 0x01, 0xB3, static_cast<uint8_t>(width >> 4),
            static_cast<uint8_t>(((width & 15) << 4) | (height >> 8)), static_cast<uint8_t>(height & 0xFF), 0x13,
            0xFF, 0xFF, 0xE0, 0x18, 0x00, 0x00, 0x01, 0x00, 0x00, 0x0F, 0xFF, 0xF8};
}

TEST(Robustness, RefusesPicturesBeyond255MacroblocksAndEmptySizes) {
    int32_t consumed = 0;
    // 4080 / 16 is exactly 255 macroblocks, while 4081 needs a 256th. The limit and the zero size
    // are tried on both axes.
    for (const auto& [width, height, ok] : {std::tuple{4080, 64, true}, {4081, 64, false}, {64, 4081, false},
                                            {0, 64, false}, {64, 0, false}}) {
        SCOPED_TRACE(::testing::Message() << width << " x " << height);
        // A new engine for each case keeps the state of an accepted or refused start from
        // affecting the next one.
        auto engine = DecoderEngine::Create();
        const auto stream = HeaderOnlyStream(width, height);
        EXPECT_EQ(engine->Decode(kind::kStartWithPicture, stream.data(), static_cast<int32_t>(stream.size()), nullptr, 3,
                                 2, consumed),
                  ok);
    }
}

TEST(Robustness, FieldPicturesFailInsteadOfShowingWrongPictures) {
    const Fixture fixture = MakeFixture("field", 352, 288, 3, "-c:v mpeg2video -b:v 2M -bf 0");
    auto stream = ReadFile(fixture.stream);
    // The units are views into stream, so the edit below also changes what units[1] passes to the
    // decoder.
    auto units = SplitCodedPictures(stream);
    // Turn the second picture into a top field picture: picture_structure is the low two bits
    // of the coding extension's third byte.
    const size_t second = static_cast<size_t>(units[1].data() - stream.data());
    bool changed = false;
    for (size_t i = second; i + 6 < second + units[1].size(); ++i) {
        // B5 opens several kinds of extension; the 8 in the next four bits selects the picture
        // coding extension. Its third byte is at i + 6, after the four bytes of the start code.
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 && stream[i + 3] == 0xB5 &&
            (stream[i + 4] >> 4) == 8) {
            // Clears the low two bits and sets them to 1, leaving the other six alone: F3 (a frame
            // picture, 3) becomes F1 (a top field, 1).
            stream[i + 6] = static_cast<uint8_t>((stream[i + 6] & ~3) | 1);
            changed = true;
            break;
        }
    }
    // Without this check a stream with no such extension would reach the decoder unchanged, and
    // the test would no longer exercise a field picture.
    ASSERT_TRUE(changed);
    auto engine = DecoderEngine::Create();
    int32_t consumed = 0;
    std::vector<uint8_t> bitmap(2 * 352 * 288);
    ASSERT_TRUE(engine->Decode(kind::kStartWithPicture, units[0].data(), static_cast<int32_t>(units[0].size()),
                               bitmap.data(), 3, 2, consumed));
    EXPECT_FALSE(engine->Decode(kind::kNextPicture, units[1].data(), static_cast<int32_t>(units[1].size()),
                                bitmap.data(), 3, 2, consumed));
    // The refusal covers that one picture: the engine stays started and accepts the next frame
    // picture without a new start, unlike after a change of size.
    EXPECT_TRUE(engine->Decode(kind::kNextPicture, units[2].data(), static_cast<int32_t>(units[2].size()),
                               bitmap.data(), 3, 2, consumed));
}

}  // namespace
}  // namespace fw::videodecoder::test
