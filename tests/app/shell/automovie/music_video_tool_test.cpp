// The automatic movie's tool in the toolbox's place: the styles the file lists, the status line,
// Make and Reset with the balance of the scenes' sound against the music, the credits it fills,
// the music choice and the suggested length of generated music.

#include "app/shell/automovie/music_video_tool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "app/foundation/astring.h"
#include "app/model/clip.h"
#include "app/model/track_info.h"
#include "app/shell/automovie/clipweave.h"
#include "app/tools/tools_fixture.h"
#include "platform/ui/input.h"
#include "resources/string_ids.h"

namespace fw::test {
namespace {

// Stands in for the question about music, so no dialog opens and a test can go on by itself. The
// default answer of -1 means that nothing was chosen, and asked counts the questions, so a test
// can tell a declined question from one that was never put.
class AnsweredMusicVideoTool : public MusicVideoTool {
public:
    int AskMusicChoice() override {
        ++asked;
        return answer;
    }
    int answer = -1;
    int asked = 0;
};

// Gives each test a style file of its own and a way to build a movie. OpenTool makes a tool on the
// style file set at that moment, and MakeMovie fills the shared List() that the tool reads, so a
// test decides by its order of calls what the tool finds when it opens.
class MusicVideoToolTest : public ToolsTest {
protected:
    // The style file has to be in place before a test opens a tool. Wild has a middle volume and a
    // free slider, Romantic the highest volume and a disabled slider. Simple stands behind the
    // empty Style 3, which makes it the entry that must not show up in the list.
    MusicVideoToolTest() {
        Timecode::SetStandardRate(true);
        WriteStyles(
            "[Music Video Styles]\nStyle 1=Wild\nStyle 2=Romantic\nStyle 3=\nStyle 4=Simple\n"
            "[Wild]\nRelative Volume=50\nRandom Scene Ordering=1\n[Wild Section 1]\nSeed=3\nScene Minimum Duration=1\n"
            "Scene Maximum Duration=2\n"
            "[Romantic]\nRelative Volume=100\nRelative Volume Enabled=0\n[Romantic Section 1]\nSeed=4\n");
    }
    // The path is held by the class and not by the fixture, so it is cleared here. Otherwise a
    // later test would go on reading this test's file.
    ~MusicVideoToolTest() override { ClipweaveIniFile::SetPathForTesting({}); }

    // The unnamed stream is closed at the end of its statement, so the whole text is on disk
    // before the path is handed over.
    void WriteStyles(const std::string& text) {
        const std::string path = HomePath("Clipweave.ini");
        std::ofstream(path, std::ios::binary) << text;
        ClipweaveIniFile::SetPathForTesting(path);
    }
    // EXPECT_TRUE is used because ASSERT_TRUE returns without a value and cannot stand in a
    // function that returns the tool.
    std::unique_ptr<AnsweredMusicVideoTool> OpenTool() {
        auto tool = std::make_unique<AnsweredMusicVideoTool>();
        EXPECT_TRUE(tool->Create(&_parent, 0, 0));
        return tool;
    }
    // Builds scenes of up to 250 frames, each with a picture clip and a sound clip of the same
    // path, and one music clip if music is above 0. Lengths are in frames: 2500 gives ten scenes.
    // Clips are appended to what the list holds, so a test that wants a fresh movie has to empty
    // the list first.
    void MakeMovie(int video, int music) {
        for (int at = 0, i = 0; at < video; at += 250, ++i) {
            const std::string path = "/media/scene" + std::to_string(i) + ".avi";
            List().AddTail(MakeClip(2, at, std::min(250, video - at), track::kVideo1, path).Get());
            List().AddTail(MakeClip(2, at, std::min(250, video - at), track::kAudio1, path).Get());
        }
        if (music > 0) List().AddTail(MakeClip(4, 0, music, track::kMusic, "/media/song.wav").Get());
        List().UpdateTimes();
        ClipList music_list;
        music_list.CopyFrom(List(), track::kMusic, 0, 0);
        BeatList beats;
        // One beat every 12 frames, which is 0.48 seconds at 25 frames a second, with strong and
        // weak beats in turn. Music of 750 frames gets 63 beats, the last at frame 744, and a
        // movie without music gets none.
        for (int i = 0; i * 12 < music; ++i) {
            AudioScene beat;
            beat.time = i * 0.48;
            beat.strength = i % 2 ? 0.5 : 1.0;
            beats.push_back(beat);
        }
        GetMovie().SetBeats(beats, music_list);
    }
};

TEST_F(MusicVideoToolTest, ListsTheStylesOfTheFileAndLoadsTheFirst) {
    auto tool = OpenTool();
    EXPECT_EQ(tool->StyleTexts(), (std::vector<std::string>{AString::LoadResourceString(ids::kAutoMovieStyleWild),
                                                              AString::LoadResourceString(ids::kAutoMovieStyleRomantic)}))
        << "an empty entry ends the list";
    EXPECT_EQ(tool->GetStyle()->GetName(), "Wild");
    EXPECT_TRUE(tool->IsRandomOrder());
    // The slider runs from -1000 to 1000 and a volume from 0 to 100, so a volume of 50, as Wild
    // has it, is the middle. The conversions of 0 and 100 below check both ends.
    EXPECT_EQ(tool->GetSliderPosition(), 0);
    EXPECT_EQ(MusicVideoTool::StyleOfText(AString::LoadResourceString(ids::kAutoMovieStyleRomantic)), "Romantic");
    // A style name without a text of its own gets the general music video text.
    EXPECT_EQ(MusicVideoTool::TextOfStyle("Disco"), AString::LoadResourceString(ids::kAutoMovieStyleMusicVideo));
    EXPECT_EQ(MusicVideoTool::SliderPositionOf(0), -1000);
    EXPECT_EQ(MusicVideoTool::SliderPositionOf(100), 1000);

    // A style whose slider is disabled moves it to its own place.
    auto* list = static_cast<CComboBox*>(tool->GetDlgItem(MusicVideoTool::kStyleList));
    ASSERT_TRUE(list);
    // SetCurSel sends no change notification, so the handler has to be called by hand after it.
    list->SetCurSel(1);
    tool->OnStyleChanged();
    EXPECT_EQ(tool->GetStyle()->GetName(), "Romantic");
    EXPECT_EQ(tool->GetSliderPosition(), 1000);
    EXPECT_FALSE(tool->IsSliderEnabled());
    EXPECT_FALSE(tool->IsRandomOrder());

    // Without a style file there is no style, and nothing to make.
    ClipweaveIniFile::SetPathForTesting(HomePath("none.ini"));
    auto bare = OpenTool();
    EXPECT_TRUE(bare->StyleTexts().empty());
    EXPECT_EQ(bare->GetState(), MusicVideoTool::kNoStyle);
    EXPECT_FALSE(bare->IsMakeEnabled());
}

TEST_F(MusicVideoToolTest, TheStatusLineSaysWhatIsMissing) {
    auto tool = OpenTool();
    // Against music of 750 frames, 500 frames of video are too few and Make stays off. 1000 frames
    // are still called short, but Make is allowed, because it only needs some music and at least
    // as much video as music. 2000 frames bring no warning.
    const struct {
        int video, music;
        int state;
    } cases[] = {{0, 0, MusicVideoTool::kNoVideo},    {500, 0, MusicVideoTool::kNoMusic},
                 {500, 750, MusicVideoTool::kVideoShorter}, {1000, 750, MusicVideoTool::kVideoShort},
                 {2000, 750, MusicVideoTool::kReady}};
    for (const auto& c : cases) {
        // MakeMovie appends, so without this each case would be added to the scenes and music of
        // the one before.
        List().RemoveAll();
        MakeMovie(c.video, c.music);
        tool->UpdateControls();
        EXPECT_EQ(tool->GetState(), c.state) << c.video << " " << c.music;
        EXPECT_EQ(tool->IsMakeEnabled(), c.video >= c.music && c.music > 0) << c.video << " " << c.music;
    }
    List().RemoveAll();
    MakeMovie(500, 0);
    List().AddTail(MakeClip(4, 0, 100, track::kSoundEffect, "/media/bang.wav").Get());
    List().UpdateTimes();
    // The state is asked for without UpdateControls in between, so it has to come from the movie
    // as it is now and not from the last refresh. A sound effect does not count as music.
    EXPECT_EQ(tool->GetState(), MusicVideoTool::kSoundEffectsOnly);

    // A click on the warning sends the user to the scenes with a hint, which goes once the tool
    // shows its next state; the tool leaves alone what others put on the status line.
    List().RemoveAll();
    tool->UpdateControls();
    ASSERT_EQ(tool->GetState(), MusicVideoTool::kNoVideo);
    // Messages from the earlier steps are dropped, so the comparisons below see just the hint and
    // its removal.
    _view.status_messages.clear();
    tool->OnStatusAction();
    const std::string hint = AString::LoadResourceString(ids::kAutoMovieAlbumHint);
    EXPECT_EQ(_view.status_messages, std::vector<std::string>{hint});
    MakeMovie(2000, 750);
    tool->UpdateControls();
    // The empty text is what takes the hint away. The second refresh must not send another one,
    // since by then the line may hold somebody else's message.
    EXPECT_EQ(_view.status_messages, (std::vector<std::string>{hint, ""}));
    tool->UpdateControls();
    EXPECT_EQ(_view.status_messages.size(), 2u);
}

TEST_F(MusicVideoToolTest, MakeThenTheSliderBalancesTheTracksAndResetBringsBackTheMovie) {
    MakeMovie(2500, 1000);
    // A copy is needed because OnMake changes the shared list in place. The copy is the measure
    // for the saved movie and for what Reset brings back.
    RefPtr<ClipList> before = List().Clone();
    auto tool = OpenTool();
    tool->SetOpeningLines({"Summer", "", "", ""});
    tool->OnMake();
    ASSERT_TRUE(tool->IsResetEnabled());
    EXPECT_FALSE(List().Equals(*before));
    EXPECT_EQ(tool->GetState(), MusicVideoTool::kMade);
    ASSERT_TRUE(tool->GetOwnSavedMovie());
    EXPECT_TRUE(tool->GetOwnSavedMovie()->Equals(*before));
    // At -1000 the scenes keep their full sound and the music is silent, which is the end that a
    // relative volume of 0 stands for.
    tool->OnSliderMoved(0);
    tool->OnSliderMoved(-1000);
    EXPECT_NEAR(List().GetTrackGain(track::kAudio1), 1.0f, 0.001f);
    EXPECT_NEAR(List().GetTrackGain(track::kMusic), 0.0f, 0.001f);

    // Making it again starts from the movie before the first.
    RefPtr<ClipList> made = List().Clone();
    ASSERT_TRUE(tool->GetResult());
    EXPECT_TRUE(List().Equals(*tool->GetResult())) << "the balance changes no clip";
    tool->OnMake();
    EXPECT_TRUE(tool->GetOwnSavedMovie()->Equals(*before));

    tool->OnReset();
    // The clips come back; the levels of 1.0 are the tracks' own envelopes again.
    ClipList pictures, old_pictures;
    pictures.CopyFrom(List(), track::kVideo1, 0, 0);
    old_pictures.CopyFrom(*before, track::kVideo1, 0, 0);
    EXPECT_TRUE(pictures.Equals(old_pictures));
    EXPECT_EQ(List().GetCount(), before->GetCount());
    // The slider had brought the music down to 0 before the reset, so a level of 1 shows that the
    // balance is undone along with the clips.
    EXPECT_FLOAT_EQ(List().GetTrackGain(track::kAudio1), 1.0f);
    EXPECT_FLOAT_EQ(List().GetTrackGain(track::kMusic), 1.0f);
    EXPECT_EQ(tool->GetSliderPosition(), 0);
    EXPECT_FALSE(tool->IsResetEnabled());
    EXPECT_TRUE(tool->IsMakeEnabled());
}

TEST_F(MusicVideoToolTest, EditingElsewhereBlocksMakeAndSwitchingToolsForgetsTheSavedMovie) {
    MakeMovie(2500, 1000);
    auto tool = OpenTool();
    tool->OnMake();
    ASSERT_TRUE(tool->IsResetEnabled());
    // Taking away one clip stands for an edit made outside the tool. Make is blocked, while Reset
    // stays possible because the saved movie is still held.
    List().RemoveTail();
    List().UpdateTimes();
    tool->UpdateControls();
    EXPECT_FALSE(tool->IsMakeEnabled()) << "the movie is neither the result nor the saved movie";
    EXPECT_TRUE(tool->IsResetEnabled());
    // Leaving the tool and coming back is what drops the saved movie. The check on the class below
    // shows that it is gone there too and not just hidden by a disabled button.
    tool->Activate(false, false);
    tool->Activate(true, false);
    EXPECT_FALSE(tool->IsResetEnabled());
    EXPECT_FALSE(MusicVideoTool::GetSavedMovie());
}

TEST_F(MusicVideoToolTest, FillsTheCreditsFromTheMovieAndTheUserForEachStyle) {
    auto tool = OpenTool();
    const std::string title = AString::LoadResourceString(ids::kAutoMovieDefaultTitle);
    const std::string user = MusicVideoTool::UserName();
    EXPECT_EQ(tool->OpeningLines()[0], title);
    EXPECT_EQ(tool->OpeningLines()[1], "") << "the user's name opens only a music video";
    const std::vector<std::string> closing = tool->ClosingLines();
    EXPECT_EQ(closing[2], AString::LoadResourceString(ids::kAutoMovieMadeWith));
    EXPECT_EQ(closing[3], AString::LoadResourceString(ids::kAppTitle));
    // The account running the test may have no user name, in which case the title takes its place
    // in the credits.
    EXPECT_EQ(closing[1], user.empty() ? title : user);

    // Lines the user typed stay when the style changes.
    tool->SetOpeningLines({"Our Trip", "Ann"});
    auto* list = static_cast<CComboBox*>(tool->GetDlgItem(MusicVideoTool::kStyleList));
    list->SetCurSel(1);
    tool->OnStyleChanged();
    EXPECT_EQ(tool->OpeningLines()[0], "Our Trip");
    // Unlike a change of style, a new movie replaces typed lines with the defaults.
    tool->ResetForNewMovie(true);
    EXPECT_EQ(tool->OpeningLines()[0], title);
}

TEST_F(MusicVideoToolTest, TheMusicChoiceSuggestsAThirdOfTheVideo) {
    ClipList movie;
    // A third of 1500 is 500. A third of 150 would be 50 and is raised to the least length of 125,
    // and a third of 15000 would be 5000 and is cut to the greatest, 2250.
    const struct {
        int video, suggested;
    } cases[] = {{1500, 500}, {150, 125}, {15000, 2250}};
    for (const auto& c : cases) {
        movie.RemoveAll();
        movie.AddTail(MakeClip(2, 0, c.video, track::kVideo1).Get());
        // The second clip must not add to the length: 1510 frames would give 503 and not the
        // expected 500.
        movie.AddTail(MakeClip(1, c.video - 10, 10, track::kVideo1).Get());
        movie.UpdateTimes();
        EXPECT_EQ(MusicVideoTool::SuggestedMusicLength(movie), c.suggested) << c.video;
    }
    MakeMovie(500, 0);
    auto tool = OpenTool();
    ASSERT_EQ(tool->GetState(), MusicVideoTool::kNoMusic);
    // With nothing chosen the movie stays without music, but the question must have been put. The
    // album choice afterwards is one that ChooseMusic reports as made.
    tool->answer = -1;
    tool->OnStatusAction();
    EXPECT_EQ(tool->asked, 1);
    tool->answer = AutoReelMusicDlg::kAlbum;
    EXPECT_TRUE(tool->ChooseMusic());
    EXPECT_EQ(tool->asked, 2);
}

// The warning is a link, as its text says: the pointer on its words and a click there ask for the
// music, whichever part of the centred text is clicked.
TEST_F(MusicVideoToolTest, AClickOnTheWarningsWordsAsksForTheMusic) {
    MakeMovie(500, 0);
    auto tool = OpenTool();
    ASSERT_EQ(tool->GetState(), MusicVideoTool::kNoMusic);
    _parent.ShowWindow(SW_SHOW);
    tool->ShowWindow(SW_SHOW);
    tool->UpdateWindow();
    CWnd* status = tool->GetDlgItem(MusicVideoTool::kStatusLine);
    ASSERT_TRUE(status);
    status->UpdateWindow();
    CRect client;
    status->GetClientRect(&client);
    tool->answer = -1;
    // The middle and a point well to each side of it are tried, so a link area that is too narrow
    // or sits off the centred words would miss at least one click.
    for (const double across : {0.5, 0.3, 0.7}) {
        const POINT at{static_cast<int>(client.Width() * across), client.Height() / 2};
        // The pointer first stops three pixels to the left, so the move to the target is a real
        // one and the line sees the pointer arrive before the click.
        input::MoveTo(status->m_hWnd, POINT{at.x - 3, at.y});
        input::MoveTo(status->m_hWnd, at);
        input::Click(status->m_hWnd, at);
        // The click's messages have to be handled before the next round. As the answer is -1, the
        // warning stays and can be clicked again, which makes three questions for three clicks.
        fw::PumpPending();
        tool->UpdateControls();
        status->UpdateWindow();
    }
    EXPECT_EQ(tool->asked, 3);
}

}  // namespace
}  // namespace fw::test
