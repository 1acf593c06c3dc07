/*
 * Exercises the player at three depths: the pure rate and scan arithmetic of Player, playees that
 * have no graph behind them, and a real player window whose time field is painted. The playee
 * tests share a fixture that fixes the video standard, because frame counts derived from
 * milliseconds depend on it. Seeks are driven through commands and the undoer, with the view's
 * play position as the result. The drawing test brings up the test UI, modules and colours first,
 * then inspects the painted pixels.
 */
#include <gtest/gtest.h>

#include <string>

#include "../../model/model_fixture.h"
#include "app/foundation/timecode.h"
#include "app/model/undoer.h"
#include "app/uikit/playee.h"
#include "app/shell/player/player.h"
#include "app/shell/player/player_commands.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "app/uikit/timecode_ctrl.h"
#include "app/uikit/ui_colors.h"
#include "platform/object/trace.h"
#include "platform/ui/ui_test.h"

namespace fw::test {
namespace {

TEST(PlayerRates, ButtonsAndKeysStepThroughTheirCycles) {
    struct Case {
        double rate;
        int forward, reverse, faster, reverse_faster;
    };
    // Forward runs 2, 4, 10 and back to 2, while faster also passes through 1 after 10. The
    // reverse columns mirror this with -2, -4, -10 and -1. A rate of the opposite direction
    // restarts the cycle, so -4 gives 2 forward and 1 faster. 2.5 steps like 2, whereas 3.0
    // matches no step and starts over.
    const Case cases[] = {
        {1.0, 2, -2, 2, -1},   {2.0, 4, -2, 4, -1},     {4.0, 10, -2, 10, -1},   {10.0, 2, -2, 1, -1},
        {-2.0, 2, -4, 1, -4},  {-4.0, 2, -10, 1, -10},  {-10.0, 2, -2, 1, -1},   {3.0, 2, -2, 1, -1},
        {-1.0, 2, -2, 1, -2},  {2.5, 4, -2, 4, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(Player::NextForwardRate(c.rate), c.forward);
        EXPECT_EQ(Player::NextReverseRate(c.rate), c.reverse);
        EXPECT_EQ(Player::NextFasterRate(c.rate), c.faster);
        EXPECT_EQ(Player::NextReverseFasterRate(c.rate), c.reverse_faster);
    }
}

class PlayeeTest : public ModelTest {
protected:
    // Standard 1 gives 25 frames a second, which the expected scan steps below are computed from.
    PlayeeTest() { _settings.SetVideoStandard(1); }
};

TEST_F(PlayeeTest, ScanCoversTheRateTimesTheElapsedFrames) {
    ASSERT_EQ(Timecode::GetFramesPerSecond(), 25);
    // Rate times frame rate times elapsed seconds: 10 x 25 x 0.1 = 25 frames, and for the next
    // line -4 x 25 x 0.1 = -10.
    EXPECT_EQ(Player::ScanStepFrames(10.0, 100), 25);
    EXPECT_EQ(Player::ScanStepFrames(-4.0, 100), -10);
    EXPECT_EQ(Player::ScanStepFrames(10.0, 1000), 250) << "10x PAL covers 250 frames a second";
    EXPECT_EQ(Player::ScanStepFrames(2.0, 30), 1) << "1.5 frames truncate toward zero";
    EXPECT_EQ(Player::ScanStepFrames(-2.0, 30), -1);
}

TEST_F(PlayeeTest, TheRegistryKeepsDuplicatesAndFindsTheFirst) {
    EXPECT_EQ(Playee::FindPlayee(4711), nullptr);
    auto first = std::make_unique<Playee>(4711, nullptr, nullptr);
    {
        Playee second(4711, nullptr, nullptr);
        EXPECT_EQ(Playee::FindPlayee(4711), first.get());
    }
    // The second playee has been destroyed by now. Its removal must go by object and not by id, or
    // the first, which has the same id, would vanish with it.
    EXPECT_EQ(Playee::FindPlayee(4711), first.get());
    first.reset();
    EXPECT_EQ(Playee::FindPlayee(4711), nullptr);
    EXPECT_NE(Playee::NewId(), Playee::NewId());
    EXPECT_GT(Playee::NewId(), Playee::kFileId);
}

TEST_F(PlayeeTest, WithoutAGraphThePlayeeCachesItsPosition) {
    Playee playee(Playee::NewId(), nullptr, nullptr);
    EXPECT_EQ(playee.GetPlayMode(), 2);
    EXPECT_EQ(playee.GetLastSeekMode(), 2);
    EXPECT_EQ(playee.GetTypeName(), "Playee");
    RefPtr<ClipList> list = new ClipList;
    list->AddTail(MakeClip(asset_type::kScene, 0, 200, track::kVideo1).Get());
    list->UpdateTimes();
    playee.SetClipList(list.Get(), -30);
    EXPECT_EQ(playee.GetPosition(), 0) << "a negative start seeks to 0";
    EXPECT_EQ(playee.GetDuration(), 200) << "without a graph the list's duration";
    EXPECT_EQ(playee.GetStopPosition(), 200);
    playee.Seek(75);
    EXPECT_EQ(playee.GetPosition(), 75);
    // With no graph to ask, the update returns the position that the seek stored.
    EXPECT_EQ(playee.UpdatePosition(), 75);
    EXPECT_FALSE(playee.IsFullScreen());
    EXPECT_FALSE(playee.EnterFullScreen()) << "no graph, no full screen";
}

TEST_F(PlayeeTest, AnMp3PlayeeStartsStoppedAndRefusesAFileItCannotRender) {
    MP3Playee playee(Playee::NewId(), nullptr, nullptr);
    EXPECT_FALSE(playee.IsRunning());
    EXPECT_FALSE(playee.IsAtEnd());
    EXPECT_EQ(playee.GetEndLimit(), 0);
    EXPECT_EQ(playee.GetLastMediaPosition(), 0);
    EXPECT_EQ(playee.GetPosition(), 0);
    EXPECT_EQ(playee.GetTypeName(), "MP3Playee");
    EXPECT_FALSE(playee.SetName(HomePath("missing.mp3")));
    // The name is kept even though the file was refused.
    EXPECT_EQ(playee.GetName(), HomePath("missing.mp3"));
    EXPECT_TRUE(playee.CheckEnd()) << "without a graph the playee is at its end";
}

TEST_F(PlayeeTest, UndoRunsBackOverTheSeeksToWhereThePlayerStood) {
    // This seek bypasses the commands, so 10 is the place the undo must return to.
    _view.SeekPlayee(10);
    SeekCommand(120, 0, 2, 1).Execute(true, false);
    EXPECT_EQ(_view.GetPlayPosition(), 120);
    SeekCommand(180, 0, 2, 1).Execute(true, false);
    EXPECT_EQ(_view.GetPlayPosition(), 180);
    EXPECT_FALSE(GetUndoer().CanUndo(nullptr)) << "a seek is a minor step, not an edit the menu names";
    GetUndoer().OnUndo();
    EXPECT_EQ(_view.GetPlayPosition(), 10) << "one undo takes back both seeks";
}

TEST_F(PlayeeTest, ThePlayersTimeFieldDrawsItsDigitsInTheColourTablesTextColour) {
    StartTestUi();
    ResourceModules modules;
    modules.SetScreenSizeForTest(SIZE{1024, 768});
    ASSERT_TRUE(modules.Load());
    GetSkinCache()->Flush();
    GetUi()->LoadColors();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, WC_DEFAULT, "main", WS_POPUP | WS_VISIBLE, RECT{0, 0, 1024, 768}, nullptr, 0));
    Player player;
    ASSERT_TRUE(player.Create(&parent, 0, 0));
    auto* control = dynamic_cast<TimecodeCtrl*>(player.GetDlgItem(Player::kTimecodeControl));
    ASSERT_NE(control, nullptr);
    control->Enable(true);
    control->SetMaximum(Timecode(1, 0, 0, 0));
    control->SetTimecode(Timecode(0, 0, 1, 5));
    // RDW_UPDATENOW paints before the call returns, so the picture can be read without running a
    // message loop.
    control->Field().RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // The digits' ink, the table's entry for the time-code text, must appear in the field.
    const COLORREF ink = GetUi()->ColorOf(0x003C00);
    // Zero is black, which a dark background could match without a single digit being drawn.
    ASSERT_NE(ink, 0u) << "the table has a colour for the time-code text";
    const DibSection& picture = control->Field().Picture();
    ASSERT_TRUE(picture.IsValid());
    int inked = 0;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            const BYTE* p = picture.PixelAddress(x, y);
            // The bitmap stores blue, green, red, so the bytes are swapped for RGB(); each
            // matching pixel adds one.
            inked += RGB(p[2], p[1], p[0]) == ink;
        }
    EXPECT_GT(inked, 0);
    player.DestroyWindow();
    parent.DestroyWindow();
}

}  // namespace
}  // namespace fw::test
