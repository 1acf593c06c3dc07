/*
 * Asks DropRules whether a dragged list may go on a track at a given time, and checks the message
 * number and text of the answer. Movie and dragged clips are lists built in memory, and no drop is
 * carried out. CanDrop gives an empty result when the drop is allowed and a refusal when it is
 * not. NeedsDropWarning is the milder answer, for material that is taken but has to be converted
 * or scaled.
 */
#include <gtest/gtest.h>

#include "app/model/clip_list.h"
#include "app/model/drop_rules.h"
#include "inserter_fixture.h"
#include "model_fixture.h"

namespace fw::test {

namespace {

// Message numbers of the refusals. None may be 0, which RefusalOf keeps for an allowed drop.
constexpr int kTrackLocked = 52102;
constexpr int kTransitionAlone = 50234;
constexpr int kNoRoom = 50235;
constexpr int kNotOnMusic = 50240;
constexpr int kMenuOverMenu = 52746;

// Folds the optional answer into one number, so that allowed and refused drops can be compared in
// the same way.
int RefusalOf(const DropRules& rules, int32_t track_id, const ClipList& dragged, Timecode time) {
    const auto refusal = rules.CanDrop(track_id, dragged, time);
    return refusal ? refusal->message_id : 0;
}

}  // namespace

class DropRulesTest : public ModelTest {};

TEST_F(DropRulesTest, Video1TakesADropAtACutAndRefusesOneInsideAClip) {
    RefPtr<ClipList> movie = WithSound({Scene(0, 100, track::kVideo1, "/media/a.avi"),
                                        Scene(100, 100, track::kVideo1, "/media/b.avi")});
    RefPtr<ClipList> dragged = Movie1({Scene(0, 50, track::kVideo1, "/media/new.avi")});
    DropRules rules(*movie);
    // The clips lie at 0-100 and 100-200, so 100 is the cut between them and 150 is inside the
    // second.
    EXPECT_FALSE(rules.CanDrop(track::kVideo1, *dragged, 100));
    const auto inside = rules.CanDrop(track::kVideo1, *dragged, 150);
    ASSERT_TRUE(inside);
    EXPECT_NE(inside->message_id, 0);
}

TEST_F(DropRulesTest, ATransitionNeedsAClipBeforeIt) {
    RefPtr<ClipList> movie = Movie1({Scene(100, 100, track::kVideo2, "/media/a.avi")});
    RefPtr<ClipList> dragged = Movie1({Transition(0, 30, track::kVideo2)});
    movie->SetTrackLocked(track::kAudio2, true);
    // The movie's one clip starts at 100, so nothing comes before a transition dropped at 20.
    EXPECT_EQ(RefusalOf(DropRules(*movie), track::kVideo2, *dragged, 20), kTransitionAlone);
}

TEST_F(DropRulesTest, AnOverlayDropIsRefusedOnlyWhereClipsCoverAllOfIt) {
    // Overlay clips at 0-100 and 100-150, a gap, then 200-300; the pair is locked, so the overlay
    // track places freely and a drop fills whatever is free.
    RefPtr<ClipList> movie = Movie1({Scene(0, 100, track::kVideo2, "/media/a.avi"),
                                     Scene(100, 50, track::kVideo2, "/media/b.avi"),
                                     Scene(200, 100, track::kVideo2, "/media/c.avi")});
    movie->SetTrackLocked(track::kAudio2, true);
    DropRules rules(*movie);
    RefPtr<ClipList> dragged = Movie1({Scene(0, 60, track::kVideo2, "/media/new.avi")});
    // The drop would take 50-110, which the clips at 0-100 and 100-150 cover without a gap. The
    // text names the clip found at the drop time by its file name without the extension.
    const auto covered = rules.CanDrop(track::kVideo2, *dragged, 50);
    ASSERT_TRUE(covered);
    EXPECT_EQ(covered->message_id, kNoRoom);
    EXPECT_EQ(covered->text, "There is no room here: a is in the way.");
    // Of 120-180, the part from 150 is free, and that is enough.
    EXPECT_FALSE(rules.CanDrop(track::kVideo2, *dragged, 120));
    // Of 150-210, only the last ten frames are covered.
    EXPECT_FALSE(rules.CanDrop(track::kVideo2, *dragged, 150));
}

TEST_F(DropRulesTest, TracksTakeOnlyTheirKindsAndNothingWhenLocked) {
    RefPtr<ClipList> movie = Movie1({Scene(0, 100)});
    DropRules rules(*movie);
    RefPtr<ClipList> sound = Movie1({MakeClip(asset_type::kWave, 0, 50, track::kMusic, "/media/tune.wav")});
    // The track -1 means that the title lies on no track yet.
    RefPtr<ClipList> title = Movie1({MakeClip(asset_type::kGraphic, 0, 50, -1, "/media/title.png")});
    EXPECT_FALSE(rules.CanDrop(track::kMusic, *sound, 0));
    EXPECT_EQ(RefusalOf(rules, track::kMusic, *title, 0), kNotOnMusic);
    EXPECT_TRUE(rules.AcceptsAsset(track::kGraphic, title->GetClipByIndex(0, false)->GetAsset()));
    EXPECT_FALSE(rules.AcceptsAsset(track::kVideo2, MakeClip(asset_type::kDiscMenu, 0, 10, 0)->GetAsset()));
    // The lock is set after the rules object was made, so the rules have to look at the list's
    // present state.
    movie->SetTrackLocked(track::kMusic, true);
    EXPECT_EQ(RefusalOf(rules, track::kMusic, *sound, 0), kTrackLocked);
}

TEST_F(DropRulesTest, AMenuOnTheTitleTrackMayNotCoverAVideoMenu) {
    RefPtr<ClipList> movie = Movie1({MakeClip(asset_type::kDiscMenu, 100, 100, track::kVideo1, "/media/menu.fwd")});
    RefPtr<ClipList> dragged =
        Movie1({MakeClip(asset_type::kDiscMenu, 0, 50, track::kGraphic, "/media/menu2.fwd")});
    DropRules rules(*movie);
    // The dropped menu would lie at 120-170, over the video menu at 100-200. At 300 the two no
    // longer meet, and the same menu is allowed.
    EXPECT_EQ(RefusalOf(rules, track::kGraphic, *dragged, 120), kMenuOverMenu);
    EXPECT_EQ(RefusalOf(rules, track::kGraphic, *dragged, 300), 0);
}

TEST_F(DropRulesTest, SceneMaterialMustMatchTheMoviesFrameRateAndShape) {
    // The movie's first scene runs at 25 frames a second in 4:3.
    RefPtr<ClipList> movie = Movie1({MediaScene(0, 100, track::kVideo1, 25.0)});
    DropRules rules(*movie);
    struct Case {
        double rate;
        bool wide;
        int refusal;
        const char* text;
    } cases[] = {
        {25.0, false, 0, ""},
        {12.5, false, 0, ""},  // half the rate counts double
        {24.0, false, 0, ""},  // within a tenth
        {20.0, false, 50251, "This clip runs at 20.00 frames per second, the movie at 25.00."},
        {30.0, false, 50251, "This clip runs at 30.00 frames per second, the movie at 25.00."},
        {25.0, true, 50280, "This clip is widescreen (16:9), but the movie is standard (4:3)."},
    };
    // Against 25 frames a second, 12.5 doubles to 25 and passes, and 24 is off by 4 percent. Both
    // 20 and 30 are off by 20 percent and are refused.
    for (const Case& c : cases) {
        RefPtr<ClipList> dragged = Movie1({MediaScene(0, 50, track::kVideo1, c.rate, 720, 576, c.wide)});
        // 100 is the end of the movie's scene, so the place itself is allowed and only the
        // material can cause a refusal.
        const auto refusal = rules.CanDrop(track::kVideo1, *dragged, 100);
        EXPECT_EQ(refusal ? refusal->message_id : 0, c.refusal) << c.rate << " " << c.wide;
        if (refusal) {
            EXPECT_EQ(refusal->text, c.text);
        }
    }
}

TEST_F(DropRulesTest, MaterialOfAnotherRateOrSizeIsTakenWithAWarningOnThePictureTracks) {
    RefPtr<ClipList> movie = Movie1({MediaScene(0, 100, track::kVideo1, 29.97002997002997, 720, 480)});
    DropRules rules(*movie);
    struct Case {
        double rate;
        int width;
        int32_t track;
        int message;
        // 1 goes with the frame rate warning and 0 with the size warning. Rows without a warning
        // hold -1, which is not compared.
        int notice;
        const char* text;
    } cases[] = {
        {29.97002997002997, 720, track::kVideo1, 0, -1, ""},
        {30.0, 720, track::kVideo1, 54425, 1, "This clip runs at 30.00 frames per second (1). It is converted when the movie is made."},
        {15.0, 720, track::kVideo2, 54425, 1, "This clip runs at 30.00 frames per second (1). It is converted when the movie is made."},
        {25.0, 720, track::kGraphic, 0, -1, ""},  // a PAL rate is one of the two rates
        {25.1, 720, track::kVideo1, 54425, 1, "This clip runs at 25.10 frames per second (1). It is converted when the movie is made."},
        {29.97002997002997, 640, track::kVideo1, 52104, 0, "This clip is 640 x 480, the movie's clips are 720 x 480. It is scaled to fit."},
        {29.97002997002997, 640, track::kGraphic, 52104, 0, "This clip is 640 x 480, the movie's clips are 720 x 480. It is scaled to fit."},
        {30.0, 640, track::kAudio1, 0, -1, ""},  // only the picture tracks warn
    };
    for (const Case& c : cases) {
        RefPtr<ClipList> dragged = Movie1({MediaScene(0, 50, track::kVideo1, c.rate, c.width, 480)});
        // The rate is reported after doubling, which is why a clip of 15 frames a second is named
        // as 30.00.
        const auto warning = rules.NeedsDropWarning(c.track, *dragged);
        EXPECT_EQ(warning ? warning->message_id : 0, c.message) << c.rate << " " << c.width << " " << c.track;
        if (!warning) continue;
        EXPECT_EQ(warning->notice, c.notice);
        EXPECT_EQ(warning->text, c.text);
    }
}

}  // namespace fw::test
