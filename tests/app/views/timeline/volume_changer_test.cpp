// The key-frame line on a sound track: a press near the line edits it, a drag out of the track
// deletes the key frame it moves, and the finished drag reaches the clips as one command.

#include <gtest/gtest.h>

#include "app/tools/tools_fixture.h"
#include "app/model/movie.h"
#include "app/model/track_info.h"
#include "app/views/movie_wnd.h"
#include "app/views/timeline/timeline.h"
#include "app/views/timeline/track.h"
#include "app/views/timeline/volume_changer.h"

namespace fw::test {

namespace {

// The program's resources and a main window (as the tools have them), with the timeline in it.
class VolumeChangerTest : public ToolsTest {
protected:
    VolumeChangerTest() {
        EXPECT_TRUE(_window.Create(&_parent, 8, 372));
        _window.SetViewType(MovieWnd::kTimeline);
        _clip = MakeClip(4, 0, 300, track::kSoundEffect, "/media/sound.wav");
        List().AddTail(_clip.Get());
        List().UpdateTimes();
        _clip->SetSelected(true);
        List().MarkSelectionDrawn();
        Timeline::GetCurrent()->Refresh();
        _track = Timeline::GetCurrent()->GetTrackWnd(track::kSoundEffect);
        RECT r{};
        _track->GetClientRect(&r);
        _height = r.bottom - r.top;
        _track->GetVolumeChanger().SetTrack(_track);
    }

    VolumeChanger& Changer() { return _track->GetVolumeChanger(); }
    // The window row of the volume line at `value`.
    int LineY(int32_t value) const { return _height - VolumeChanger::Row(0, value, _height); }
    // The key frames of the track's volume, as the clips hold them now.
    int VolumeKeys() {
        Changer().Invalidate();
        return Changer().GetVolumeList()->GetCount();
    }

    MovieWnd _window;
    RefPtr<Clip> _clip;
    Track* _track = nullptr;
    int _height = 0;
};

}  // namespace

TEST_F(VolumeChangerTest, APressHitsTheLineWithinThreePixels) {
    ASSERT_GT(_height, 20);
    const int x = _track->TimeToX(150);
    const int y = LineY(PanSetting::GetDefaultValue(pan_kind::kVolume));
    for (int d : {-3, 0, 3}) EXPECT_TRUE(Changer().HitTest(_clip.Get(), 0, x, y + d)) << d;
    for (int d : {-4, 4}) EXPECT_FALSE(Changer().HitTest(_clip.Get(), 0, x, y + d)) << d;
    // Only a selected clip's line, and not on a muted track.
    List().SetTrackMuted(track::kSoundEffect, true);
    EXPECT_FALSE(Changer().HitTest(_clip.Get(), 0, x, y));
}

TEST_F(VolumeChangerTest, AddingThenDraggingAKeyOutOfTheTrackDeletesIt) {
    const int x = _track->TimeToX(150);
    const int y = LineY(PanSetting::GetDefaultValue(pan_kind::kVolume));
    const int before = VolumeKeys();
    // Away from every key frame a press adds one, where the mouse is let go.
    ASSERT_TRUE(Changer().HitTest(_clip.Get(), 0, x, y));
    EXPECT_EQ(Changer().GetHitMode(), VolumeChanger::kAdd);
    EXPECT_EQ(Changer().GetCursorId(), VolumeChanger::kAddCursor);
    Changer().BeginEdit(_clip.Get(), 0, x, y);
    Changer().Drag(0, x, LineY(500));
    Changer().EndDrag();
    EXPECT_EQ(VolumeKeys(), before + 1);
    Changer().Invalidate();
    // On the new key frame the press moves it; 9 pixels below the track it goes.
    ASSERT_TRUE(Changer().HitTest(_clip.Get(), 0, x, LineY(500)));
    EXPECT_EQ(Changer().GetHitMode(), VolumeChanger::kMove);
    EXPECT_EQ(Changer().GetCursorId(), VolumeChanger::kMoveCursor);
    Changer().BeginEdit(_clip.Get(), 0, x, LineY(500));
    Changer().Drag(0, x, _height + 9);
    EXPECT_EQ(Changer().GetEditMode(), VolumeChanger::kDeleteKey);
    Changer().EndDrag();
    EXPECT_EQ(VolumeKeys(), before);
}

TEST_F(VolumeChangerTest, ANewKeyDraggedOutOfTheTrackAddsNothing) {
    const int x = _track->TimeToX(150);
    const int y = LineY(PanSetting::GetDefaultValue(pan_kind::kVolume));
    const int before = VolumeKeys();
    ASSERT_TRUE(Changer().HitTest(_clip.Get(), 0, x, y));
    Changer().BeginEdit(_clip.Get(), 0, x, y);
    Changer().Drag(0, x, _height + 9);
    EXPECT_EQ(Changer().GetEditMode(), VolumeChanger::kNothing);
    Changer().EndDrag();
    EXPECT_EQ(VolumeKeys(), before);
    EXPECT_FALSE(Changer().IsEditing());
}

}  // namespace fw::test
