/*
 * Drives the edge trimming of clips with pixel positions, with no window. A Trimmer subclass
 * supplies the pixel scale, the modifier keys and a recorder for the frame on show, while the
 * fixture builds the clips in the model's list. A test presses with BeginTrimAt, moves with
 * TrackTo and finishes with EndTrim, which commits, or Clear, which cancels. The results are read
 * from the clips, the undo count and the recorder.
 */
#include <gtest/gtest.h>

#include "app/model/model_fixture.h"
#include "app/views/trimmer.h"

namespace fw::test {

namespace {

// A timeline of two pixels a frame, with a snap tolerance of 2 frames (5 pixels).
class ScaledTrimmer : public Trimmer {
public:
    bool shift = false;

protected:
    int TimeToX(Timecode time) const override { return 2 * time.GetValue(); }
    // Integer division puts two pixels on one frame, so a press at 201 still means frame 100.
    Timecode XToTimeUnclamped(int x) const override { return Timecode(x / 2); }
    Timecode SnapTolerance() const override { return Timecode(2); }
    bool ShiftHeld() const override { return shift; }
    bool CtrlHeld() const override { return false; }

public:
    // The frame the player would show while the edge moves: the clip's start and the offset.
    bool showing = false;
    // HideEdgeFrame leaves these values alone, so they can still be read after a release; -1 means
    // no frame was ever shown.
    int32_t shown_start = -1, shown_offset = -1;

protected:
    void ShowEdgeFrame(Clip& clip, Timecode offset) override {
        showing = true;
        shown_start = clip.GetStart(false).GetValue();
        shown_offset = offset.GetValue();
    }
    void HideEdgeFrame() override { showing = false; }
};

class TrimmerTest : public ModelTest {
protected:
    // Two 50-frame scenes end to end on the main track, cut from 200-frame sources, and a music
    // clip that ends at frame 111; the second scene is selected.
    TrimmerTest() {
        for (int i = 0; i < 2; ++i) {
            RefPtr<Asset> source = new KindAsset(2, "/media/scene.avi", 0, 200);
            RefPtr<Clip> clip = new Clip(source.Get(), i * 50, 0);
            clip->SetDuration(50, false);
            List().InsertSorted(clip.Get());
        }
        List().InsertSorted(MakeClip(4, 0, 111, 4, "/media/song.wav").Get());
        List().UpdateTimes();
        // The second scene covers frames 50 to 100, which is pixels 100 to 200, the numbers the
        // presses below rely on.
        Second().SetSelected(true);
        Second().SetShownSelected(true);
    }

    Clip& Second() { return *List().GetClipByIndex(1, false); }

    ScaledTrimmer _trimmer;
};

}  // namespace

TEST_F(TrimmerTest, DraggingAnEndShowsLiveAndReleasesAsOneUndoStep) {
    ASSERT_TRUE(_trimmer.CanTrimAt(&Second(), 0, 201, 0));
    EXPECT_EQ(_trimmer.GetMode(), Trimmer::kTrimEnd);
    // The scene starts at 50 and must keep one frame, hence 51; its 200-frame source runs out at
    // 50 + 200 = 250.
    EXPECT_EQ(_trimmer.GetMinimum().GetValue(), 51);
    EXPECT_EQ(_trimmer.GetMaximum().GetValue(), 250);
    _trimmer.Clear();

    ASSERT_TRUE(_trimmer.BeginTrimAt(&Second(), 0, 200, 0));
    _trimmer.TrackTo(0, 260, 0);
    EXPECT_EQ(Second().GetEnd(false).GetValue(), 130) << "the live change";
    _trimmer.EndTrim();
    EXPECT_EQ(GetUndoer().GetUndoCount(), 1u);
    EXPECT_EQ(Second().GetEnd(false).GetValue(), 130);
    EXPECT_EQ(List().GetClipByIndex(0, false)->GetEnd(false).GetValue(), 50) << "the first scene is untouched";
}

TEST_F(TrimmerTest, DraggingBackToTheOriginRunsNoCommand) {
    ASSERT_TRUE(_trimmer.BeginTrimAt(&Second(), 0, 200, 0));
    _trimmer.TrackTo(0, 300, 0);
    _trimmer.TrackTo(0, 200, 0);
    _trimmer.EndTrim();
    // The move to 300 changed the clip live, but the release compares with where the drag began,
    // so no undo step is left.
    EXPECT_EQ(GetUndoer().GetUndoCount(), 0u);
    EXPECT_EQ(Second().GetEnd(false).GetValue(), 100);
    EXPECT_FALSE(_trimmer.IsActive());
}

TEST_F(TrimmerTest, EdgesSnapToUnselectedClipsUnlessShiftIsHeld) {
    ASSERT_TRUE(_trimmer.BeginTrimAt(&Second(), 0, 200, 0));
    _trimmer.TrackTo(0, 226, 0);  // frame 113, two from the music's end
    EXPECT_EQ(Second().GetEnd(false).GetValue(), 111);
    _trimmer.shift = true;
    _trimmer.TrackTo(0, 228, 0);
    EXPECT_EQ(Second().GetEnd(false).GetValue(), 114);
    _trimmer.Clear();
    EXPECT_EQ(Second().GetEnd(false).GetValue(), 100) << "a cancel puts the list back";
}

TEST_F(TrimmerTest, AnUnselectedOrNarrowClipIsNotTrimmed) {
    Clip& first = *List().GetClipByIndex(0, false);
    // A press near the end of the unselected first scene stands for the selected one after it.
    EXPECT_TRUE(_trimmer.CanTrimAt(&first, 0, 101, 0));
    // Pixel 101 lies on the cut at frame 50, which is both the first scene's end and the second's
    // start; selection decides which edge is taken.
    EXPECT_EQ(_trimmer.GetClip(), &Second());
    EXPECT_EQ(_trimmer.GetMode(), Trimmer::kTrimStart);
    _trimmer.Clear();
    EXPECT_FALSE(_trimmer.CanTrimAt(&Second(), 0, 150, 0)) << "the middle of a clip is no edge";
    Second().SetDuration(5, false);
    List().UpdateTimes();
    // Frames 50 to 55 span pixels 100 to 110, so this press is exactly on the end and only the
    // clip's width refuses it.
    EXPECT_FALSE(_trimmer.CanTrimAt(&Second(), 0, 110, 0)) << "10 pixels wide";
}

TEST_F(TrimmerTest, ThePlayerShowsTheFrameAtTheMovedEdgeUntilTheRelease) {
    struct Case {
        const char* what;
        bool first_selected;
        int press, move;
        int32_t start, offset;  // of the clip shown, after the move
    };
    // In the first case the end moves to 180 / 2 = 90, leaving 40 frames, so the last offset is
    // 39. In the second the scene still starts at 50, against its neighbour, although its first
    // frames are cut. In the third the cut itself moves to 110 / 2 = 55.
    const Case cases[] = {
        {"an end shows the new last frame", false, 200, 180, 50, 39},
        {"a start shows the new first frame", false, 100, 120, 50, 0},
        {"a rolled cut shows the next scene's first frame", true, 100, 110, 55, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clip& first = *List().GetClipByIndex(0, false);
        // The second scene stays selected from the fixture, so selecting the first as well puts a
        // selected clip on both sides of the cut.
        first.SetSelected(c.first_selected);
        first.SetShownSelected(c.first_selected);
        Clip* pressed = c.first_selected ? &first : &Second();
        ASSERT_TRUE(_trimmer.BeginTrimAt(pressed, 0, c.press, 0));
        _trimmer.TrackTo(0, c.move, 0);
        EXPECT_TRUE(_trimmer.showing);
        EXPECT_EQ(_trimmer.shown_start, c.start);
        EXPECT_EQ(_trimmer.shown_offset, c.offset);
        _trimmer.EndTrim();
        EXPECT_FALSE(_trimmer.showing) << "the release gives the player back";
        // Each case commits a trim, and undoing it returns the cut to 50 and the end to 100 for
        // the next one.
        GetUndoer().UndoOneCommand();
    }
}

}  // namespace fw::test
