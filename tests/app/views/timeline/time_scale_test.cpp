/*
 * Checks the arithmetic behind the timeline: how a TimeScale, given a width in pixels, an origin
 * and a duration in frames, turns times into pixels and back, scrolls and zooms, and how
 * RulerTicks picks the spacing of marks. These parts are computed without any window, so expected
 * values can be worked out by hand. The last test runs ScrollTimelineCommand against the model
 * fixture's view state and undoes it.
 */
#include <gtest/gtest.h>

#include "app/model/model_fixture.h"
#include "app/model/undoer.h"
#include "app/views/timeline/scroll_timeline_command.h"
#include "app/views/timeline/time_scale.h"

namespace fw::test {

namespace {

TimeScale Scale(int width, double origin, double duration) {
    TimeScale scale;
    scale.SetWidth(width);
    scale.Set(origin, duration);
    return scale;
}

}  // namespace

// The scale shows 200 frames in 400 pixels, so a frame is 2 pixels wide and a pixel is half a
// frame.
TEST(TimeScale, ConvertsTimesAndPixelsTruncatingTowardZero) {
    const TimeScale scale = Scale(400, 100, 200);
    EXPECT_EQ(scale.TimeToX(150, false), 100);
    // (99 - 100) x 2 + 0.5 = -1.5.
    EXPECT_EQ(scale.TimeToX(99, false), -1);
    // x is held to the ruler: 400 x 0.5 + 100 + 0.5.
    EXPECT_EQ(scale.XToTime(401, true).GetValue(), 300);
    // x is held to 0 on the left, which gives the origin, 100.
    EXPECT_EQ(scale.XToTime(-30, false).GetValue(), 100);
    // 3 x 0.5 + 100 = 101.5, cut to 101. With the flag set, 0.5 is added first and the result is
    // 102.
    EXPECT_EQ(scale.XToTime(3, false).GetValue(), 101);
    EXPECT_EQ(scale.XToTime(3, true).GetValue(), 102);
    // The trimmer's conversion is not held to the ruler.
    EXPECT_EQ(scale.XToTimeUnclamped(-40).GetValue(), 80);
    // 801 x 0.5 + 100 = 500.5, and the added 0.5 makes 501, well past the ruler's end at 300.
    EXPECT_EQ(scale.XToTimeUnclamped(801).GetValue(), 501);
    EXPECT_EQ(scale.DurationToWidth(25), 50);
    EXPECT_EQ(scale.SnapTolerance(), 3);  // 5 px = 2.5 frames, rounded at both ends
}

TEST(TimeScale, ClampsFarTimesToSixteenThousandPixels) {
    const TimeScale scale = Scale(600, 0, 3600);
    const double ten_hours = 10 * 3600 * 25.0;
    // A frame is a sixth of a pixel here, so ten hours, 900000 frames, lie at x 150000. Only the
    // flag holds that to 16000.
    EXPECT_EQ(scale.TimeToX(ten_hours, true), 16000);
    // -16000 + 0.5, truncated toward zero.
    EXPECT_EQ(scale.TimeToX(-ten_hours, true), -15999);
    EXPECT_EQ(scale.TimeToX(ten_hours, false), 150000);
}

TEST(TimeScale, StepsAreAPercentOrOneFrame) {
    EXPECT_EQ(Scale(400, 3, 40).Step(1), 1.0);  // 0.4 is not more than 0.5
    // The limit applies to the product, not to the single percent: 2 percent of 40 is 0.8, which
    // is above 0.5 and is kept as a fraction.
    EXPECT_EQ(Scale(400, 3, 40).Step(2), 0.8);
    EXPECT_EQ(Scale(400, 0, 3600).Step(1), 36.0);
}

TEST(TimeScale, ScrollLimitFollowsTheMovieOrTheList) {
    // The movie may fill at most half of the visible span, and the view must start at 0: 1800 of
    // 3600 passes, 1801 does not, and an origin of 1 fails even for 10 frames.
    EXPECT_TRUE(Scale(600, 0, 3600).ShowsWholeMovie(1800));
    EXPECT_FALSE(Scale(600, 0, 3600).ShowsWholeMovie(1801));
    EXPECT_FALSE(Scale(600, 1, 3600).ShowsWholeMovie(10));
    EXPECT_EQ(Scale(600, 0, 3600).ScrollLimit(1000, 1000), 20000);
    EXPECT_EQ(Scale(600, 0, 100).ScrollLimit(1000, 1000), 2000);
    // Two zero lengths still leave a range to scroll in.
    EXPECT_EQ(Scale(600, 0, 100).ScrollLimit(0, 0), 7200);
}

TEST(TimeScale, EnsureVisibleLeavesAMarginAtTheEnd) {
    const TimeScale scale = Scale(600, 0, 400);
    // The result is an optional, and no value means the time is already in view. An origin of 0.0
    // would count as true here.
    EXPECT_FALSE(scale.OriginToShow(399, 400, 5000));
    EXPECT_EQ(scale.OriginToShow(1000, 400, 5000), 1000.0);
    // Just after the end of a 5000-frame movie: Step(2) = 8 frames of it stay in view.
    EXPECT_EQ(scale.OriginToShow(5003, 400, 5000), 4995.0);
    // Frame 300 lies before the view but within the first 400 frames, so the origin goes back to 0
    // and not just to 300.
    EXPECT_EQ(Scale(600, 900, 400).OriginToShow(300, 400, 5000), 0.0);
}

TEST(TimeScale, AutoScrollsFasterAtTheVeryEdge) {
    const TimeScale scale = Scale(600, 1000, 400);  // Step(1) 4, Step(2) 8
    struct Case {
        int x;
        std::optional<double> origin;
    };
    // With a 12-pixel margin at each end, x 3 moves by Step(2), 1000 - 8 = 992, and x 9 by
    // Step(1), 1000 - 4 = 996. The right side mirrors this, and the middle gives no value.
    for (const Case& c : std::initializer_list<Case>{{3, 992.0}, {9, 996.0}, {597, 1008.0}, {590, 1004.0}, {300, {}}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(scale.AutoScrollOrigin(c.x, 0, 600, 12), c.origin);
    }
    // Never past the start.
    EXPECT_FALSE(Scale(600, 2, 400).AutoScrollOrigin(0, 0, 600, 12));
}

TEST(TimeScale, ZoomStopsAtSixteenFramesAndTenMovies) {
    TimeScale scale = Scale(600, 0, 17);
    scale.BeginZoom(0, 0, 100);
    // 17 x 0.9 = 15.3 is raised to 16. Below, 950 x 1.1 = 1045 is cut to 1000, ten times the
    // 100-frame movie.
    EXPECT_EQ(scale.ZoomBy(0.9).second, 16.0);
    scale.Set(0, 950);
    scale.BeginZoom(0, 0, 100);
    EXPECT_EQ(scale.ZoomBy(1.1).second, 1000.0);
}

TEST(TimeScale, ZoomKeepsTheViewAtTheStartUntilTheMarkerMustMove) {
    // The view at 0, the position at 100: the origin stays 0 while more than 200 frames show.
    for (double duration = 3600; duration > 16;) {
        TimeScale scale = Scale(600, 0, duration);
        scale.BeginZoom(scale.TimeToX(100, true), 100, 4000);
        const auto [origin, next] = scale.ZoomBy(0.9);
        SCOPED_TRACE(next);
        // At a span of 200 the position at 100 sits in the middle of the view. Until then it
        // drifts right while the origin rests at 0.
        if (next > 200) {
            EXPECT_EQ(origin, 0.0);
        } else {
            EXPECT_GT(origin, 0.0);
        }
        // Away from the start the marker keeps its x.
        if (origin > 0) {
            EXPECT_NEAR(Scale(600, origin, next).TimeToX(100, true), scale.TimeToX(100, true), 1);
        }
        duration = next;
    }
}

TEST(RulerTicks, PicksTheFirstIntervalWiderThan120Pixels) {
    // PAL, 600 pixels, 3600 frames: labels every minute, 250 pixels apart.
    Timecode::SetStandardRate(true);
    // A frame is a sixth of a pixel, so 1500 frames, one minute at 25 a second, take 250 pixels.
    // The next label would be at x 750, outside the ruler.
    const RulerTicks pal = RulerTicks::Compute(600, 3600, 25);
    EXPECT_EQ(pal.major, 1500);
    EXPECT_EQ(pal.minor, 750);
    EXPECT_EQ(pal.label_unit, 25);
    const auto labels = pal.Marks(pal.major, 0, 0, 600);
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[1].x, 250);
    EXPECT_EQ(Timecode(labels[1].time).Format(), "0:01:00.00");
    EXPECT_EQ(labels[2].x, 500);
    EXPECT_EQ(Timecode(labels[2].time).Format(), "0:02:00.00");
    // The rate is static and outlives this test, so it is set back once the labels are formatted.
    Timecode::SetStandardRate(false);

    const RulerTicks close = RulerTicks::Compute(600, 16, 25);
    // 600 / 16 = 37.5 pixels a frame, so four frames take 150 pixels.
    EXPECT_EQ(close.pixels_per_frame, 37.5);
    EXPECT_EQ(close.major, 4);
    EXPECT_EQ(close.minor, 2);
    EXPECT_EQ(close.label_unit, 1);
    // 120 pixels a frame at most; one frame is then exactly 120, not more.
    const RulerTicks capped = RulerTicks::Compute(4000, 16, 25);
    EXPECT_EQ(capped.pixels_per_frame, 120.0);
    EXPECT_EQ(capped.major, 2);
    EXPECT_EQ(capped.minor, 1);
    // Nothing qualifies: half an hour.
    EXPECT_EQ(RulerTicks::Compute(10, 1e9, 30).major, 1800 * 30);
    // An odd interval is not halved.
    EXPECT_EQ(RulerTicks::Compute(600, 600 * 15 / 130.0, 30).major, 15);
    // This span makes 15 frames 130 pixels wide. Half of 15 is not a whole frame, so minor marks
    // fall on the major ones.
    EXPECT_EQ(RulerTicks::Compute(600, 600 * 15 / 130.0, 30).minor, 15);
}

TEST(RulerTicks, MarksStartAtAMultipleOfTheIntervalAndSkipNegativeTimes) {
    const RulerTicks ticks = RulerTicks::Compute(600, 3600, 25);
    const auto marks = ticks.Marks(750, 1000, 0, 600);
    ASSERT_FALSE(marks.empty());
    // 1500 is the first multiple of 750 at or after the origin 1000, and (1500 - 1000) / 6 = 83.3
    // gives x 83.
    EXPECT_EQ(marks.front().time, 1500);
    EXPECT_EQ(marks.front().x, 83);
    for (const auto& mark : ticks.Marks(25, 0, 100, 110)) {
        EXPECT_GE(mark.x, 100);
    }
}

class ScrollTimelineTest : public ModelTest {};

TEST_F(ScrollTimelineTest, UndoReturnsToTheExactOrigin) {
    // The fraction would be lost if the command or its undo kept the origin in whole frames.
    GetViewState().SetTimelineView(123.25, 3600);
    ScrollTimelineCommand(500).Execute();
    EXPECT_EQ(GetViewState().GetTimelineLeft(), 500.0);
    EXPECT_EQ(GetViewState().GetTimelineSpan(), 3600.0);
    // A negative target is held to 0. The first undo then returns to 500 and the second to 123.25,
    // though both command objects are temporaries that are already gone.
    ScrollTimelineCommand(-20).Execute();
    EXPECT_EQ(GetViewState().GetTimelineLeft(), 0.0);
    GetUndoer().OnUndo();
    GetUndoer().OnUndo();
    EXPECT_EQ(GetViewState().GetTimelineLeft(), 123.25);
}

}  // namespace fw::test
