/*
 * Opens a VideoTool on part of a generated video and checks how it maps between movie frames and
 * source frames, and how trimming reaches the clip and the undo stack. OpenClip does the shared
 * set-up and needs ffmpeg, so every test asks for that first. Trims arrive in three ways: by a
 * call, by the message of a timecode field, and by mouse messages to the caliper. In-points are
 * inclusive and out-points exclusive, while the end field shows the last frame used. The last test
 * checks when a PiconWnd renders its picture again.
 */
#include <gtest/gtest.h>

#include "app/model/scene.h"
#include "app/model/undoer.h"
#include "app/foundation/astring.h"
#include "platform/ui/tooltip.h"
#include "app/modules.h"
#include "app/uikit/picon_wnd.h"
#include "app/tools/video_tool.h"
#include "app/uikit/caliper.h"
#include "app/views/movie_wnd.h"
#include "app/views/timeline/timeline.h"
#include "support/run_tool.h"
#include "tools_fixture.h"

namespace fw::test {
namespace {

class TrimmingToolTest : public ToolsTest {
protected:
    // A three-second source of which the movie's clip uses frames 25 to 49.
    void OpenClip() {
        RegisterShippedModules();
        Timecode::SetStandardRate(true);
        const std::string path = HomePath("source.avi");
        // 25 frames a second for 3 seconds gives a source of 75 frames, the length the first test
        // expects.
        const ToolResult made = RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "testsrc=s=320x240:r=25:d=3", "-c:v", "rawvideo", "-pix_fmt", "yuyv422", path});
        ASSERT_TRUE(made.ok()) << made.output;
        _clip = Scene::CreateClipForFile(path, 0);
        ASSERT_TRUE(_clip);
        // With a mark-in of 25 and a length of 25, frames remain free on both sides of the clip,
        // so either end can be moved outwards as well as inwards.
        _clip->SetMarkIn(25);
        _clip->SetDuration(25, false);
        List().AddTail(_clip.Get());
        List().UpdateTimes();
        _clip->SetSelected(true);
        GetMovie().SeekPlayee(5);
        ASSERT_TRUE(_tool.Create(&_parent, 0, 0));
        _tool.UpdateDisplay();
    }

    RefPtr<Clip> _clip;
    VideoTool _tool;
};

TEST_F(TrimmingToolTest, TheToolSeesTheWholeSourceWithTheClipInIt) {
    FW_REQUIRE_FFMPEG();
    OpenClip();
    ASSERT_EQ(_tool.GetClip(), _clip.Get());
    EXPECT_EQ(_tool.GetSourceLength(), 75);
    EXPECT_EQ(_tool.GetTrimmedStart(), 25);
    // The end is exclusive: 25 + 25 = 50, while the last frame in use is 49.
    EXPECT_EQ(_tool.GetTrimmedEnd(), 50);
    EXPECT_EQ(_tool.GetPosition(), 30) << "the movie's frame 5 is the source's frame 30";
    // The lead, the clip and the tail, which the preview plays as one source.
    EXPECT_EQ(_tool.GetPreviewList()->GetCount(), 3u);
    // The end field shows the clip's last frame.
    auto* end = static_cast<TimecodeCtrl*>(_tool.GetDlgItem(MediaTool::kTrimEndControl));
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->GetTimecode(), 49);
    EXPECT_EQ(_tool.FirstPicture().GetFrame(), 25);
    EXPECT_EQ(_tool.LastPicture().GetFrame(), 49);
    // The set-in and set-out buttons have tips of their own, other controls the text of their id.
    const auto tip_of = [this](UINT id) {
        NMTTDISPINFO tip{};
        tip.hdr.code = TTN_NEEDTEXT;
        // With this flag idFrom holds the control's window handle and not its id.
        tip.uFlags = TTF_IDISHWND;
        CWnd* control = _tool.GetDlgItem(id);
        if (!control) return std::string("no control");
        tip.hdr.idFrom = reinterpret_cast<std::uintptr_t>(control->m_hWnd);
        LRESULT result = 0;
        return _tool.OnNotify(0, reinterpret_cast<LPARAM>(&tip), &result) && tip.lpszText ? std::string(tip.lpszText)
                                                                                        : std::string();
    };
    EXPECT_EQ(tip_of(MediaTool::kSetStart), AString::LoadResourceString(MediaTool::kSetStartTip));
    EXPECT_EQ(tip_of(MediaTool::kSetEnd), AString::LoadResourceString(MediaTool::kSetEndTip));
    EXPECT_EQ(tip_of(MediaTool::kCaliper), AString::LoadResourceString(MediaTool::kCaliper));
    // The comparisons above would also pass if both sides were empty, so one tip is checked to
    // have text.
    EXPECT_FALSE(tip_of(MediaTool::kSetStart).empty());
}

TEST_F(TrimmingToolTest, SettingTheInPointIsOneUndoStepAndTheSameValueNone) {
    FW_REQUIRE_FFMPEG();
    OpenClip();
    const size_t steps = GetUndoer().GetUndoCount();
    _tool.SetTrimStart(25);
    EXPECT_EQ(GetUndoer().GetUndoCount(), steps) << "nothing to change: no command";
    // Moving the in-point leaves the out-point at 50, so the length falls to 50 - 30 = 20.
    _tool.SetTrimStart(30);
    EXPECT_EQ(GetUndoer().GetUndoCount(), steps + 1);
    Clip* trimmed = List().Clips().front().Get();
    EXPECT_EQ(trimmed->GetMarkIn(), 30);
    EXPECT_EQ(trimmed->GetDuration(false), 20);
    // A value typed in the end field ends the clip one frame after it.
    _tool.UpdateDisplay();
    // 59 is the last frame to keep, so the clip ends at 60 and its length is 60 - 30 = 30.
    _tool.SendMessage(TrimmerTool::kTimecodeValue, MediaTool::kTrimEndControl, 59);
    EXPECT_EQ(List().Clips().front()->GetDuration(false), 30);
    // Two undos, first for the end and then for the in-point, lead back to the original mark-in of
    // 25.
    GetUndoer().OnUndo();
    GetUndoer().OnUndo();
    EXPECT_EQ(List().Clips().front()->GetMarkIn(), 25);
}

TEST_F(TrimmingToolTest, DraggingTheInHandleTrimsLiveAndCommitsOneStepOnRelease) {
    FW_REQUIRE_FFMPEG();
    // The live trim runs through the timeline's track window of the clip.
    MovieWnd movie_window;
    // Made before the clip is opened, so that the timeline is there when the clip enters the
    // movie.
    ASSERT_TRUE(movie_window.Create(&_parent, 8, 372));
    movie_window.SetViewType(MovieWnd::kTimeline);
    OpenClip();
    auto* caliper = static_cast<Caliper*>(_tool.GetDlgItem(MediaTool::kCaliper));
    ASSERT_NE(caliper, nullptr);
    ASSERT_EQ(caliper->In(), 25);
    ASSERT_EQ(caliper->Out(), 50);
    const size_t steps = GetUndoer().GetUndoCount();

    const RECT in = caliper->InMarkerRect();
    const POINT press{(in.left + in.right) / 2, (in.top + in.bottom) / 2};
    // The width of ten frames in the caliper's own pixels, so the drag does not depend on the
    // scale at which it is drawn.
    const int shift = caliper->XOf(35) - caliper->XOf(25);
    ASSERT_GT(shift, 0);
    caliper->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(press.x, press.y));
    caliper->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(press.x + shift, press.y));
    // While the handle is held the movie's clip follows it, and nothing is committed yet.
    const int dragged = caliper->In();
    EXPECT_GT(dragged, 25);
    EXPECT_LE(dragged, 35);
    ASSERT_NE(Timeline::GetCurrent(), nullptr);
    EXPECT_TRUE(Timeline::GetCurrent()->IsTrimming());
    EXPECT_EQ(_tool.GetTrimmer() != nullptr, true);
    // The clip has already changed at this point, yet the undo count has not: the step is made
    // when the button is released.
    EXPECT_EQ(GetUndoer().GetUndoCount(), steps);
    EXPECT_EQ(List().Clips().front()->GetMarkIn(), dragged) << "the live trim shows on the timeline";

    caliper->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(press.x + shift, press.y));
    EXPECT_FALSE(Timeline::GetCurrent()->IsTrimming());
    EXPECT_EQ(_tool.GetTrimmer(), nullptr);
    EXPECT_EQ(GetUndoer().GetUndoCount(), steps + 1) << "one undo step for the whole drag";
    Clip* trimmed = List().Clips().front().Get();
    EXPECT_EQ(trimmed->GetMarkIn(), dragged);
    // If the drag reached 33, for example, the clip would be 17 frames long and still end at 50.
    EXPECT_EQ(trimmed->GetDuration(false), 50 - dragged) << "the out-point stays where it was";
    GetUndoer().OnUndo();
    EXPECT_EQ(List().Clips().front()->GetMarkIn(), 25);
    EXPECT_EQ(List().Clips().front()->GetDuration(false), 25);
}

TEST_F(TrimmingToolTest, APictureRendersOnlyWhenItsClipOrFrameChanges) {
    FW_REQUIRE_FFMPEG();
    OpenClip();
    PiconWnd picture;
    ASSERT_TRUE(picture.Create(1, &_parent, RECT{0, 0, 80, 60}, POINT{0, 0}));
    // The first call renders; the second, with the same clip and frame, must not, so the count
    // stays at 1.
    picture.SetClip(_clip.Get(), 0);
    picture.SetClip(_clip.Get(), 0);
    EXPECT_EQ(picture.RenderCount(), 1);
    // The third argument forces a render even though clip and frame are unchanged.
    picture.SetClip(_clip.Get(), 0, true);
    EXPECT_EQ(picture.RenderCount(), 2);
    // Placing the window again forgets what it showed.
    ASSERT_TRUE(picture.Create(1, &_parent, RECT{0, 0, 80, 60}, POINT{0, 0}));
    picture.SetClip(_clip.Get(), 0);
    EXPECT_EQ(picture.RenderCount(), 3);
    // A border of 3 leaves black bands inside the picture; nothing shown is plain grey.
    picture.SetBorder(RECT{0, 0, 80, 60}, 3);
    picture.SetClip(_clip.Get(), 1, true);
    // Pixel (2, 2) lies within the 3-pixel border, so all its colour bytes must be 0.
    const BYTE* corner = picture.Picture().PixelAddress(2, 2);
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);
    picture.SetClip(nullptr, 0, true);
    // The middle of the 80 by 60 picture, well away from the border, shows the fill used when
    // there is no clip.
    const BYTE* grey = picture.Picture().PixelAddress(40, 30);
    EXPECT_EQ(grey[0], PiconWnd::kEmptyGrey);
    EXPECT_EQ(grey[2], PiconWnd::kEmptyGrey);
}

}  // namespace
}  // namespace fw::test
