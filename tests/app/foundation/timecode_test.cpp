/*
 * Checks how a frame count turns into text, fields, seconds, milliseconds, 100 ns reference time
 * and drop-frame numbers, and back. The frame rate and the frames per sample are static in
 * Timecode, so the same count means different times as they change, and the fixture resets both
 * around every test. Tests that need 25 frames a second call Pal() first; the one on the video
 * rate also compares the traced messages.
 */
#include "app/foundation/timecode.h"

#include <gtest/gtest.h>

#include "trace_capture.h"

namespace fw {
namespace {

// Every test starts from NTSC at full rate and leaves it so.
class TimecodeTest : public ::testing::Test {
protected:
    void SetUp() override { Ntsc(); }
    void TearDown() override { Ntsc(); }
    static void Ntsc() {
        Timecode::SetFramesPerSample(1);
        Timecode::SetStandardRate(false);
    }
    static void Pal() {
        Timecode::SetFramesPerSample(1);
        Timecode::SetStandardRate(true);
    }
};

TEST_F(TimecodeTest, FormsTextInThreeLengths) {
    struct Case {
        bool pal;
        int32_t value;
        const char *normal, *longer, *shorter;
    };
    // 1803 frames at 30 a second are 60 seconds and 3 frames, -35 is one second and 5 frames with
    // the sign in front, and 90000 at 25 is one hour. Hours may grow past two digits, as 123 does.
    const Case cases[] = {
        {false, 1803, "0:01:00.03", "00:01:00.03", "1:00.03"},
        {false, 0, "0:00:00.00", "00:00:00.00", ".00"},
        {false, -35, "-0:00:01.05", "-00:00:01.05", "-1.05"},
        {true, 90000, "1:00:00.00", "01:00:00.00", "1:00:00.00"},
        {false, 30 * 3600 * 123 + 7, "123:00:00.07", "123:00:00.07", "123:00:00.07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Timecode::SetStandardRate(c.pal);
        const Timecode t(c.value);
        EXPECT_EQ(t.Format(), c.normal);
        EXPECT_EQ(t.FormatLong(), c.longer);
        EXPECT_EQ(t.FormatShort(), c.shorter);
        // Whatever is written reads back to the same value.
        EXPECT_EQ(Timecode(t.Format().c_str()).GetValue(), c.value);
        EXPECT_EQ(Timecode(t.FormatLong().c_str()).GetValue(), c.value);
    }
    // INT32_MIN has no positive counterpart in 32 bits, so negating it there would overflow; only
    // the sign is compared.
    EXPECT_EQ(Timecode(INT32_MIN).FormatLong().front(), '-');
}

TEST_F(TimecodeTest, ParsesAnySeparatorAndSign) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // Fields are filled from the left, so "2" alone is two hours, 216000 frames; the sign covers
    // the whole value, making -01:00:01.00 equal to -(3601 * 30).
    const Case cases[] = {
        {"00:01:00.03", 1803}, {"0:1:0:3", 1803}, {"0.1.0.3", 1803}, {"-00:00:01.05", -35},
        {"-01:00:01.00", -108030}, {"2", 2 * 3600 * 30}, {"", 0}, {"garbage", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Timecode(c.text).GetValue(), c.value);
    }
    EXPECT_EQ(Timecode(static_cast<const char*>(nullptr)).GetValue(), 0);
}

TEST_F(TimecodeTest, BuildsFromFieldsAndSplitsIntoThem) {
    Pal();
    EXPECT_EQ(Timecode(1, 0, 0, 0).GetValue(), 90000);
    EXPECT_EQ(Timecode(2, 3, 4).GetValue(), (3 + 120) * 25 + 4);
    EXPECT_EQ(Timecode(3, 4).GetValue(), 79);
    const Timecode t(1, 2, 3, 4);
    EXPECT_EQ(t.GetHours(), 1);
    EXPECT_EQ(t.GetMinutes(), 2);
    EXPECT_EQ(t.GetSeconds(), 3);
    EXPECT_EQ(t.GetFrames(), 4);
    EXPECT_EQ(t.GetTotalSeconds(), 3723);
}

TEST_F(TimecodeTest, FieldSettersKeepTheOtherFields) {
    Timecode t("00:00:05.10");
    t.SetFrames(40);  // limited to the rate itself, which carries into the next second
    EXPECT_EQ(t.FormatLong(), "00:00:06.00");
    // Minutes, seconds and hours out of range become 0 instead of being limited: 75 minutes turn
    // 01:30 into 01:00.
    t = Timecode("01:30:05.10");
    t.SetMinutes(75);
    EXPECT_EQ(t.FormatLong(), "01:00:05.10");
    t.SetSeconds(60);
    EXPECT_EQ(t.FormatLong(), "01:00:00.10");
    t.SetHours(100);
    EXPECT_EQ(t.FormatLong(), "00:00:00.10");
    t.SetHours(7);
    EXPECT_EQ(t.FormatLong(), "07:00:00.10");
}

TEST_F(TimecodeTest, ConvertsToAndFromOtherUnits) {
    // Reference time uses the true NTSC rate 30000/1001: 30 frames last 1.001 s, or 10,010,000
    // units of 100 ns. The nominal conversion counts 30 frames to exactly one second.
    EXPECT_EQ(Timecode(30).ToReferenceTime(), 10'010'000);
    EXPECT_EQ(Timecode::FromReferenceTime(10'010'000).GetValue(), 30);
    EXPECT_EQ(Timecode::FromReferenceTimeNominal(10'000'000).GetValue(), 30);
    EXPECT_EQ(Timecode::FromSeconds(1.5).GetValue(), 45);
    EXPECT_EQ(Timecode::FromSecondsAtVideoRate(100.0).GetValue(), 2997);
    EXPECT_EQ(Timecode::FromMilliseconds(1000).GetValue(), 30);
    EXPECT_EQ(Timecode(45).ToMilliseconds(), 1500);
    EXPECT_EQ(Timecode::FramesToMilliseconds(15), 500);
    EXPECT_EQ(Timecode::MillisecondsToFrames(2000), 60);
    // Long movies stay right where 32-bit intermediate products would overflow.
    EXPECT_EQ(Timecode(30 * 3600 * 30).ToMilliseconds(), 30 * 3600 * 1000);

    Pal();
    EXPECT_EQ(Timecode(25).ToReferenceTime(), 10'000'000);
    // 1.999 s at 25 frames a second is 49.975 frames, rounded to 50; the plain conversion cuts
    // 49.5 down to 49.
    EXPECT_EQ(Timecode::FromReferenceTimeRounded(19'990'000).GetValue(), 50);
    EXPECT_EQ(Timecode::FromReferenceTime(19'800'000).GetValue(), 49);
}

TEST_F(TimecodeTest, VideoRateSetsFramesPerSample) {
    test::TraceCapture trace;
    // 29.97 / 14.985 gives 2 frames per sample, so 10 samples are 20 frames.
    Timecode::SetVideoRate(14.985);
    EXPECT_EQ(Timecode::GetFramesPerSample(), 2);
    Timecode t;
    t.SetSamples(10);
    EXPECT_EQ(t.GetValue(), 20);
    EXPECT_EQ(t.GetSamples(), 10);
    Timecode::SetVideoRate(29.97);
    EXPECT_EQ(Timecode::GetFramesPerSample(), 1);

    Timecode::SetVideoRate(0);  // only stored
    EXPECT_EQ(Timecode::GetVideoRate(), 0.0);
    EXPECT_EQ(Timecode::GetFramesPerSample(), 1);

    Pal();
    Timecode::SetFramesPerSample(3);
    Timecode::SetVideoRate(100);  // rounds to 0 frames per sample: invalid, the old one stays
    EXPECT_EQ(Timecode::GetFramesPerSample(), 3);
    EXPECT_EQ(Timecode::GetVideoRate(), 100.0);
    EXPECT_EQ(trace.Text(),
              "Timecode::SetVideoRate: frames_per_sample = 2\n"
              "Timecode::SetVideoRate: frames_per_sample = 1\n"
              "Timecode::SetVideoRate: Invalid video_rate\n");
}

TEST_F(TimecodeTest, DropFrameOnlyAtThirtyFrames) {
    struct Case {
        int32_t real, drop;
    };
    // Drop-frame skips two numbers at each minute except every tenth: 1800 becomes 1802, and ten
    // minutes, 17982 frames, gain 9 * 2 to reach 18000.
    for (const Case c : {Case{1800, 1802}, Case{17982, 18000}, Case{0, 0}, Case{1799, 1799}, Case{3598, 3602}}) {
        SCOPED_TRACE(c.real);
        Timecode t(c.real);
        EXPECT_EQ(t.ToDropFrame(), c.drop);
        // ToDropFrame changed t itself, so this starts from the drop-frame number.
        EXPECT_EQ(t.FromDropFrame(), c.real);
    }
    // An hour of real frames reads 01:00:00;00 in drop-frame time code.
    Timecode hour(107892);
    hour.ToDropFrame();
    EXPECT_EQ(hour.FormatLong(), "01:00:00.00");

    Pal();
    Timecode t(1800);
    EXPECT_EQ(t.ToDropFrame(), 1800);
    EXPECT_EQ(t.FromDropFrame(), 1800);
}

}  // namespace
}  // namespace fw
