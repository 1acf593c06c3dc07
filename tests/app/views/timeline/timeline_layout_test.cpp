/*
 * Checks the timeline's layout arithmetic with plain rectangles and numbers, so no window is made
 * and a wrong pixel shows up as one failed edge. HomeRows supplies the undisturbed arrangement
 * that the overlay test rearranges, and the other tests feed their own small figures straight to
 * the layout functions. The expected numbers are exact, including how halves are rounded, so a
 * change of rounding in the layout code breaks them.
 */
#include <gtest/gtest.h>

#include "app/views/timeline/timeline_layout.h"
#include "app/views/timeline/track_geometry.h"

namespace fw::test {

namespace {

using namespace timeline_layout;

RECT R(int left, int top, int right, int bottom) {
    RECT r{};
    r.left = left, r.top = top, r.right = right, r.bottom = bottom;
    return r;
}

void ExpectRect(const RECT& r, int left, int top, int right, int bottom) {
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right, right);
    EXPECT_EQ(r.bottom, bottom);
}

// The rows stand 2 pixels apart, except that Video_1 begins where Menu ends, at 14. The last row
// ends at 212, and the overlay arrangement has to keep that bottom.
Rows HomeRows() {
    Rows rows{};
    rows[kMenu] = R(100, 0, 900, 14);
    rows[kVideo1] = R(100, 14, 900, 74);
    rows[kAudio1] = R(100, 76, 900, 106);
    rows[kGraphic] = R(100, 108, 900, 148);
    rows[kSoundEffect] = R(100, 150, 900, 180);
    rows[kMusic] = R(100, 182, 900, 212);
    rows[kVideo2] = R(0, 300, 10, 340);  // only their heights count
    rows[kAudio2] = R(0, 350, 10, 370);
    return rows;
}

}  // namespace

TEST(TimelineLayout, OverlayRowsStackUnderVideoAndGraphicTakesTheRest) {
    // Menu row hidden: Video_1 takes its height too; the compact column takes 30 pixels.
    const Rows rows = WithOverlayRows(HomeRows(), 2, 30, false);
    // From 14 to 212 there are 198 pixels. Video_1 takes 40 + 14 = 54, Video_2 takes 40, the four
    // sound rows 20 apiece and the six gaps 12, which leaves 12 for the graphic row.
    ExpectRect(rows[kVideo1], 100, 14, 870, 68);
    ExpectRect(rows[kAudio1], 100, 70, 870, 90);
    ExpectRect(rows[kVideo2], 100, 92, 870, 132);
    ExpectRect(rows[kAudio2], 100, 134, 870, 154);
    ExpectRect(rows[kGraphic], 100, 156, 870, 168);
    ExpectRect(rows[kSoundEffect], 100, 170, 870, 190);
    ExpectRect(rows[kMusic], 100, 192, 870, 212);
    // With the Menu row shown Video_1 is only as high as Video_2.
    EXPECT_EQ(WithOverlayRows(HomeRows(), 2, 0, true)[kVideo1].bottom, 54);
}

TEST(TimelineLayout, TheMenuRowComesOutOfVideo1AndGoesBack) {
    const RECT both = R(100, 0, 900, 74), menu = R(100, 0, 900, 14);
    const RECT shrunk = Video1WithMenu(both, menu);
    ExpectRect(shrunk, 100, 14, 900, 74);
    ExpectRect(Video1WithoutMenu(shrunk, menu), 100, 0, 900, 74);
}

TEST(TimelineLayout, HeaderButtonsPairUpWhenTheyFit) {
    struct Case {
        int column_w, row_h;
        bool mute, compact;
        POINT lock, mute_at;
    };
    // With 18-pixel buttons a pair in a 40-pixel column meets at its middle: lock at 20, mute at
    // 20 - 18 = 2. In a column of 30 a centred button stands at (30 - 18) / 2 = 6, while side by
    // side the mute starts at 15 - 18 = -3, outside the column.
    const Case cases[] = {
        {40, 40, true, false, {20, 21}, {2, 21}},   // side by side, mute on the left
        {30, 40, true, false, {6, 12}, {6, 30}},    // stacked, lock above
        {30, 30, true, true, {15, 16}, {-3, 16}},   // compact and low: side by side anyway
        {30, 40, false, false, {6, 21}, {6, 21}},   // one button, centred
        {40, 40, false, false, {20, 21}, {20, 21}}, // one button where the pair's lock goes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column_w << " " << c.row_h << " " << c.mute << c.compact);
        const auto b = PlaceHeaderButtons(R(0, 10, 100, 10 + c.row_h), R(0, 0, c.column_w, 300), 18, 18, c.mute, c.compact);
        EXPECT_EQ(b.lock.x, c.lock.x);
        EXPECT_EQ(b.lock.y, c.lock.y);
        // Without a mute button its place is not compared, so mute_at is mere filler in those
        // cases.
        if (c.mute) {
            EXPECT_EQ(b.mute.x, c.mute_at.x);
            EXPECT_EQ(b.mute.y, c.mute_at.y);
        }
    }
}

TEST(TimelineLayout, LabelsCentreOnTheirRowEvenWhenTaller) {
    // 20 + (15 - 40) / 2 gives 8, the division dropping the half towards zero.
    const POINT p = PlaceLabel(10, 20, 60, 40, 15);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 8);  // sticks out above the row
    ExpectRect(LinkRect(R(5, 10, 55, 30), R(5, 34, 55, 54), 10), 25, 30, 35, 34);
}

TEST(TimelineLayout, DropMarkersAndFileFilter) {
    EXPECT_EQ(DropMarkerColorKey(0), 5242880u);
    EXPECT_EQ(DropMarkerColorKey(1), 6553600u);
    EXPECT_EQ(DropMarkerColorKey(2), 5898240u);
    EXPECT_EQ(DropMarkerColorKey(7), 0u);
    const auto strips = DropMarkerStrips(10, 50, 40);
    ExpectRect(strips[0], 10, 0, 12, 40);
    ExpectRect(strips[1], 50, 0, 52, 40);

    // One file of a wrong kind refuses the whole drop, even beside an acceptable one.
    EXPECT_FALSE(AcceptsDroppedFiles(kVideo1, {"/m/a.avi", "/m/song.mp3"}));
    EXPECT_TRUE(AcceptsDroppedFiles(kVideo1, {"/m/A.AVI", "/m/b.mpeg"}));
    EXPECT_TRUE(AcceptsDroppedFiles(kAudio1, {"/m/a.avi"}));  // no filter there
    EXPECT_TRUE(AcceptsDroppedFiles(kMusic, {"/m/a.Wav"}));
    EXPECT_FALSE(AcceptsDroppedFiles(kGraphic, {"/m/photo.png"}));
    EXPECT_FALSE(AcceptsDroppedFiles(kSoundEffect, {"/m/noextension"}));
}

TEST(TrackGeometry, ThumbnailsScaleWithTheRowAndTakeTheMovieShape) {
    const RECT base = R(2, 3, 82, 63);
    ExpectRect(track_geometry::ThumbnailRect(base, 70, 70, false), 2, 3, 82, 63);
    ExpectRect(track_geometry::ThumbnailRect(base, 35, 70, false), 2, 3, 42, 33);
    // A height of 30 at 16:9 makes 53.3, cut to 53, so the right edge is 2 + 53 = 55.
    ExpectRect(track_geometry::ThumbnailRect(base, 35, 70, true), 2, 3, 55, 33);

    // The thumbnail is 53 wide but the clip has only 30 pixels, so it is cut at 130.
    const auto clip = track_geometry::LayOutClip(R(100, 0, 130, 40), R(0, 3, 53, 33));
    ExpectRect(clip.thumbnail, 100, 3, 130, 33);
    ExpectRect(clip.body, 100, 0, 129, 39);
}

TEST(TrackGeometry, TransitionsAndIcons) {
    const auto t = track_geometry::LayOutTransition(R(100, 0, 140, 40), R(0, 0, 20, 14), R(0, 0, 24, 18));
    ExpectRect(t.picture, 110, 13, 130, 27);
    ExpectRect(t.frame, 108, 11, 132, 29);
    const auto bands = track_geometry::TransitionBands(R(100, 0, 140, 40));
    ExpectRect(bands.upper, 100, 0, 139, 19);
    ExpectRect(bands.lower, 100, 19, 139, 39);
    // Icons are 23 wide and the first starts at 1, so index 2 begins at 1 + 2 * 23 = 47.
    ExpectRect(track_geometry::EffectIconRect(2, 40), 47, 21, 70, 39);
    ExpectRect(track_geometry::KeyframeHandle(10, 20), 8, 18, 13, 23);
}

TEST(TrackGeometry, CrossFadeFigures) {
    const RECT r = R(0, 0, 40, 21);
    const auto v = track_geometry::CrossFade(r, 5, 7, true, true, true);
    // The size is asserted first, because indexing a shorter vector would read past its end.
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].to.x, 20);
    EXPECT_EQ(v[0].to.y, 20);
    EXPECT_EQ(v[1].to.y, 7);
    const auto out = track_geometry::CrossFade(r, 5, 7, true, true, false);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].from.y, 5);
    EXPECT_EQ(out[0].to.y, 20);
    const auto in = track_geometry::CrossFade(r, 5, 7, true, false, true);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].from.y, 20);
    EXPECT_EQ(track_geometry::CrossFade(r, 5, 7, false, true, true).size(), 2u);
}

}  // namespace fw::test
