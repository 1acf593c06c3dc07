// The automatic movie maker on a movie of scenes with their sound and a music clip whose beats the
// movie already holds: the plan of each section (its bounds, cuts on beats, the tail rule, the
// decorations), the tracks it builds (pictures spanning the music, sound following them, the same
// movie for a fixed seed), the credits, the commands with their undo, reset and redo, and the beat
// analysis itself on a click track.

#include "app/shell/automovie/clipweave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>

#include "app/model/assets/wave_asset.h"
#include "app/model/titler/pal_titler.h"
#include "app/model/titler/titler.h"
#include "app/model/clip.h"
#include "app/model/model_fixture.h"
#include "app/model/track_info.h"
#include "app/model/transitions/transition.h"
#include "app/model/undoer.h"
#include "app/modules.h"
#include "app/shell/automovie/audio_analyzer.h"
#include "app/shell/automovie/clipweave_commands.h"
#include "app/shell/automovie/music_video_tool.h"
#include "titler/control/control_module.h"
#include "titler/model/title_archive.h"
#include "titler/control/kiro_ctrl.h"
#include "titler/render/size_box.h"

namespace fw::test {
namespace {

constexpr int kBeatFrames = 12;  // 0.48 s at 25 frames

// Beats at even distances from frame 0, with every fourth at full strength and the others between
// 0.4 and 0.6: beat 1 has 0.5, beat 2 has 0.6, beat 3 has 0.4. With the default distance, 90 beats
// reach frame 1068, past the end of 1000 frames of music.
BeatList EvenBeats(int count, int every = kBeatFrames) {
    BeatList beats;
    for (int i = 0; i < count; ++i) {
        AudioScene beat;
        beat.time = i * every / 25.0;
        beat.strength = i % 4 == 0 ? 1.0 : 0.4 + 0.1 * (i % 3);
        beats.push_back(beat);
    }
    return beats;
}

// The frames on which a cut may fall. They come from the beats' seconds through Timecode's own
// conversion, so the tests compare whole frames and not fractions of a second.
std::set<int32_t> NominalFrames(const BeatList& beats) {
    std::set<int32_t> frames;
    for (const AudioScene& beat : beats) frames.insert(Timecode::FromSeconds(beat.time).GetValue());
    return frames;
}

// Collects the clips of one track in list order. Transitions lie on the same track as the pictures
// and are skipped unless asked for, so neighbours in the result are neighbouring scenes. The
// pointers are borrowed: the list has to outlive them.
std::vector<Clip*> TrackClips(ClipList& list, int32_t track_id, bool with_transitions = false) {
    std::vector<Clip*> clips;
    for (const auto& clip : list.Clips())
        if (clip->GetTrack() == track_id && (with_transitions || !clip->IsTransition())) clips.push_back(clip.Get());
    return clips;
}

// Fixture that builds a small movie in the model's clip list and runs the maker on it with a style
// written for the test. The media paths are made up; the beats are handed to the movie directly,
// so no sound has to be read.
class ClipweaveTest : public ModelTest {
protected:
    ClipweaveTest() { Timecode::SetStandardRate(true); }
    ~ClipweaveTest() override { ClipweaveIniFile::SetPathForTesting({}); }

    // Writes the text as the style file and loads the named style from it. The path has to be set
    // before the style is constructed, because the constructor reads the file. Each call replaces
    // the file of the one before.
    ClipweaveStyle Style(const std::string& text, const std::string& name = "S") {
        const std::string path = HomePath("Clipweave.ini");
        std::ofstream(path, std::ios::binary) << text;
        ClipweaveIniFile::SetPathForTesting(path);
        return ClipweaveStyle(name);
    }
    // `scenes` scenes of `length` frames with their sound from frame `from` on, music of `music`
    // frames from 0, and its beats.
    void MakeMovie(int scenes, int length, int music, const BeatList& beats, int from = 0) {
        for (int i = 0; i < scenes; ++i) {
            const std::string path = "/media/scene" + std::to_string(i) + ".avi";
            // Picture and sound of a scene share path, start and length, so the tests can check
            // that the sound is cut exactly as its picture.
            List().AddTail(MakeClip(2, from + i * length, length, track::kVideo1, path).Get());
            List().AddTail(MakeClip(2, from + i * length, length, track::kAudio1, path).Get());
        }
        List().AddTail(MakeClip(4, 0, music, track::kMusic, "/media/song.wav").Get());
        List().UpdateTimes();
        ClipList music_list;
        music_list.CopyFrom(List(), track::kMusic, 0, 0);
        // The beats are stored together with a copy of the music they belong to. This lets the
        // maker use them without an analysis, which would fail because song.wav does not exist.
        GetMovie().SetBeats(beats, music_list);
    }
    // Runs the whole maker into a new list, apart from the movie's own. A failure is reported but
    // the list is still returned, because a fatal assertion can only be used in a function that
    // returns nothing.
    RefPtr<ClipList> Make(const ClipweaveStyle& style, bool random = false,
                          const std::vector<std::string>& opening = {}, const std::vector<std::string>& closing = {}) {
        RefPtr<ClipList> result = new ClipList;
        Clipweave maker(style, opening, closing, random);
        EXPECT_TRUE(maker.Make(&List(), result.Get()));
        return result;
    }
};

// Runs the maker only as far as the plan, so a test can look at the cut points before clips are
// made from them. Prepare has to come first, as it gives the maker the movie that Plan works on.
ScenePlan PlanOf(const ClipweaveStyle& style, ClipList& movie, const BeatList& beats) {
    Clipweave maker(style, {}, {}, false);
    maker.Prepare(movie);
    ScenePlan plan;
    maker.Plan(beats, plan);
    return plan;
}

TEST_F(ClipweaveTest, EverySceneOfThePlanEndsOnABeatAndTheSectionsSpanTheMusic) {
    const BeatList beats = EvenBeats(90);
    const std::set<int32_t> frames = NominalFrames(beats);
    MakeMovie(4, 500, 1000, beats);
    const char* cuts = "Scene Minimum Duration=2\nScene Maximum Duration=4\nScene Average Duration=3\nScene Break Duration=1\n";
    // Runs the same checks twice, with the second section using each of the two algorithms; the
    // rules for bounds and beats are the same for both.
    for (const std::string& second : {std::string("Algorithm=0\n"), std::string("Algorithm=1\n")}) {
        const ClipweaveStyle style = Style(std::string("[S Section 1]\nDuration Percent=60\n") + cuts +
                                           "[S Section 2]\nDuration Percent=40\n" + cuts + second);
        const ScenePlan plan = PlanOf(style, List(), beats);
        // Fatal, because front and back of an empty plan must not be used.
        ASSERT_GE(plan.size(), 10u);
        EXPECT_EQ(plan.front()._start, 0);
        // The music's end is kept although it is no beat: the nearest ones are at 996 and 1008.
        // The loop below therefore leaves the last scene out of the beat check.
        EXPECT_EQ(plan.back()._stop, 1000);
        bool section_bound = false;
        for (size_t i = 0; i < plan.size(); ++i) {
            const VideoScene& scene = plan[i];
            EXPECT_EQ(scene._duration, scene._stop - scene._start);
            EXPECT_GT(scene._duration, 0);
            // 4 seconds are 100 frames and the break of 1 second is 25. A scene may pass its
            // maximum by a break when it takes in a short rest.
            EXPECT_LE(scene._duration, 100 + 25) << "at most the maximum and a break";
            EXPECT_EQ(scene._speed, 1.0f);
            if (i > 0) {
                // Each scene starts where the last one stopped, so the plan has neither gaps nor
                // overlaps, across the bound between the sections too.
                EXPECT_EQ(scene._start, plan[i - 1]._stop);
            }
            if (i + 1 < plan.size()) {
                EXPECT_TRUE(frames.count(scene._stop)) << scene._stop << " is no beat";
            }
            // 40 percent of 1000 frames is 399: the first section ends on the beat nearest to 601.
            section_bound |= scene._stop == 600;
        }
        EXPECT_TRUE(section_bound);
    }
}

TEST_F(ClipweaveTest, ASectionCappedAtFullShareEndsExactlyAtItsMaximum) {
    const BeatList beats = EvenBeats(90);
    MakeMovie(4, 500, 1000, beats);
    // 12.4 seconds are 310 frames, which lies between the beats at 300 and 312, so a stop at 310
    // can only come from the cap itself. The first section names no percent and so has the default
    // of 100.
    const ScenePlan plan = PlanOf(Style("[S Section 1]\nMaximum Duration=12.4\n[S Section 2]\nSeed=1\n"), List(), beats);
    const bool at_310 = std::any_of(plan.begin(), plan.end(), [](const VideoScene& s) { return s._stop == 310; });
    EXPECT_TRUE(at_310) << "no beat snapping for a section of 100 percent";
}

TEST_F(ClipweaveTest, ASceneTakesTheRestOfItsSectionWhenTheRestIsShorterThanTheMinimum) {
    BeatList beats = EvenBeats(20);
    // Flattens the beats to one low strength, so that the strong beat added below stands out
    // clearly.
    for (AudioScene& beat : beats) beat.strength = 0.2;
    // 200 / 12 is 16 in whole numbers, so this weakens the beat at frame 192, the last one before
    // the strong beat.
    beats[size_t(200 / kBeatFrames)].strength = 0.1;
    AudioScene strong;
    strong.time = 8.0;  // frame 200
    strong.strength = 1.0;
    // Inserts by time and not at the end, so the list stays in order: the new beat goes between
    // those at 192 and 204.
    beats.insert(std::upper_bound(beats.begin(), beats.end(), strong,
                                  [](const AudioScene& a, const AudioScene& b) { return a.time < b.time; }),
                 strong);
    MakeMovie(1, 500, 240, beats);
    // In frames the minimum is 75, the maximum 225 and the break 75. A cut on the strong beat at
    // 200 would leave 40 frames, too few for a scene. Taking them in gives 240, which is 15 over
    // the maximum and well within the break.
    const ScenePlan plan = PlanOf(Style("[S Section 1]\nScene Minimum Duration=3\nScene Maximum Duration=9\n"
                                        "Scene Break Duration=3\n"),
                                  List(), beats);
    ASSERT_EQ(plan.size(), 1u) << "200 + 40 exceeds the maximum by less than a break";
    EXPECT_EQ(plan[0]._stop, 240);
}

// Calls the decorating step directly on scenes made by hand, without a movie or beats, so only the
// section's percents, bounds and seed decide the outcome.
TEST_F(ClipweaveTest, DecorationsFollowTheirPercentsAndASeedRepeatsThem) {
    ClipweaveStyleSection section;
    section._transition_percent = 100;
    section._transition_types = {6301, 6300};
    section._transition_minimum_duration = 25;
    section._transition_maximum_duration = 75;
    section._seed = 11;
    ScenePlan scenes(5);
    for (VideoScene& scene : scenes) scene._duration = 100;
    ClipweaveAlgorithm algorithm;
    // The section has to be seeded before Decorate, which draws from the generator as it goes.
    section.SeedRandom();
    algorithm.Decorate(ClipweaveAlgorithm::kTransition, scenes, section);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NE(scenes[i]._transition_type, 0) << i;
        EXPECT_GE(scenes[i]._transition_duration, 25);
        // The upper bound is exclusive: with 25 and 75 the longest transition is 74 frames.
        EXPECT_LT(scenes[i]._transition_duration, 75);
    }
    // Even at 100 percent only four of the five scenes get a transition, since one leads from a
    // scene to the next and the last has none after it.
    EXPECT_EQ(scenes[4]._transition_type, 0) << "the section's last scene has none";

    section._speed_percent = 50;
    section._speed_minimum = 0.5f;
    section._speed_maximum = 2.0f;
    std::vector<std::vector<float>> runs;
    for (int run = 0; run < 2; ++run) {
        // A new plan for each run: its scenes start at normal speed, so any other value comes from
        // this run's picks.
        ScenePlan plain(5);
        // Seeding again rewinds the generator. Without it the second run would go on from the
        // first and the comparison at the end would fail.
        section.SeedRandom();
        algorithm.Decorate(ClipweaveAlgorithm::kSpeed, plain, section);
        std::vector<float> speeds;
        for (const VideoScene& scene : plain) speeds.push_back(scene._speed);
        // The share is rounded down, from 2.5 to 2. It is tested as an upper limit, so a run that
        // changes fewer scenes passes too.
        EXPECT_LE(std::count_if(speeds.begin(), speeds.end(), [](float s) { return s != 1.0f; }), 2)
            << "5 x 50 / 100 = 2 picks";
        runs.push_back(speeds);
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(ClipweaveTest, ThePicturesSpanTheMusicCutOnItsBeatsAndTheSoundFollowsThem) {
    const BeatList beats = EvenBeats(140);
    const std::set<int32_t> frames = NominalFrames(beats);
    MakeMovie(6, 400, 1500, beats);
    // A clip on a track that the maker does not build; the last check shows that it is not carried
    // into the result.
    List().AddTail(MakeClip(2, 0, 100, track::kVideo2, "/media/overlay.avi").Get());
    List().UpdateTimes();
    // The scenes hold 6 x 400 = 2400 frames for 1500 frames of music, so there is more material
    // than the maker needs.
    RefPtr<ClipList> result = Make(Style("[S Section 1]\nScene Minimum Duration=2\nScene Maximum Duration=5\n"
                                         "Scene Break Duration=1\n"));
    const std::vector<Clip*> video = TrackClips(*result, track::kVideo1);
    const std::vector<Clip*> sound = TrackClips(*result, track::kAudio1);
    ASSERT_GE(video.size(), 12u);
    // Fatal, because the loop uses one index for both lists.
    ASSERT_EQ(sound.size(), video.size());
    Timecode end = 0;
    for (size_t i = 0; i < video.size(); ++i) {
        // The end of the last clip is carried along, starting at 0, so this checks the first
        // picture's start as well as every join after it.
        EXPECT_EQ(video[i]->GetStart(false), end) << "end to end";
        end = video[i]->GetEnd(false);
        if (i + 1 < video.size()) {
            EXPECT_TRUE(frames.count(end.GetValue())) << end.GetValue() << " is no beat";
        }
        // Start and length are compared for each pair: a cut that moved the picture alone would
        // put the sound out of step.
        EXPECT_EQ(sound[i]->GetStart(false), video[i]->GetStart(false));
        EXPECT_EQ(sound[i]->GetDuration(false), video[i]->GetDuration(false));
    }
    EXPECT_EQ(end, 1500) << "the pictures span the music";
    // The scenes come in movie order, each from its own share of the material.
    for (size_t i = 1; i < video.size(); ++i) {
        // Reads the scene's number from its path: in "/media/scene3.avi" the fifth character from
        // the end is the 3. This works for single digits only, so for at most ten scenes. A path
        // that does not end in "i" counts as scene 0.
        const auto source = [](Clip* clip) {
            const std::string& path = clip->GetAsset()->GetPath();
            return path.back() == 'i' ? path[path.size() - 5] - '0' : 0;
        };
        // Equal numbers are allowed because one scene can supply several cuts in a row; only a
        // step back to an earlier scene is wrong.
        EXPECT_LE(source(video[i - 1]), source(video[i]));
    }
    EXPECT_EQ(TrackClips(*result, track::kMusic).size(), 1u);
    EXPECT_TRUE(TrackClips(*result, track::kVideo2).empty()) << "the maker makes the main tracks and the music";
}

TEST_F(ClipweaveTest, AMenuBeforeTheScenesIsLeftOutAndTheMusicUnderItStaysWhole) {
    const BeatList beats = EvenBeats(140);
    // A scene-index menu of 4 s before six scenes, the music starting under the menu.
    List().AddTail(MakeClip(asset_type::kDiscMenu, 0, 100, track::kVideo1, "/media/menu.fwd").Get());
    // The scenes start at frame 100, behind the menu, while the music still starts at 0. Leaving
    // out the menu therefore must not cut the music's first 100 frames.
    MakeMovie(6, 400, 1500, beats, 100);
    // One chapter mark at the start of each scene, at 100, 500, 900 and so on. They lie on the
    // menu track, which has to be empty in the result.
    for (int i = 0; i < 6; ++i)
        List().AddTail(MakeClip(asset_type::kDiscChapter, 100 + i * 400, 1, track::kMenu).Get());
    List().UpdateTimes();
    const ClipweaveStyle style =
        Style("[S Section 1]\nScene Minimum Duration=2\nScene Maximum Duration=5\nScene Break Duration=1\n");
    // Both orders are tried, because the menu could come back in either way: as the first material
    // in order, or as a random pick.
    for (const bool random : {false, true}) {
        SCOPED_TRACE(random ? "random order" : "in order");
        RefPtr<ClipList> result = Make(style, random);
        const std::vector<Clip*> video = TrackClips(*result, track::kVideo1);
        // Scenes of at most 5 s, and a tail within a break of that, over 60 s of music.
        ASSERT_GE(video.size(), 10u);
        for (Clip* clip : video) EXPECT_NE(clip->GetAssetType(), asset_type::kDiscMenu);
        // The pictures begin at 0 although the first scene lay at 100 in the movie.
        EXPECT_EQ(video.front()->GetStart(false), 0);
        EXPECT_EQ(video.back()->GetEnd(false), 1500) << "the pictures span all of the music";
        const std::vector<Clip*> music = TrackClips(*result, track::kMusic);
        ASSERT_EQ(music.size(), 1u);
        EXPECT_EQ(music[0]->GetDuration(false), 1500);
        EXPECT_TRUE(TrackClips(*result, track::kMenu).empty());
    }
}

// Uses random order and random speeds as well as transitions, so the comparison covers several
// kinds of random choice that have to repeat under one seed.
TEST_F(ClipweaveTest, AFixedSeedMakesTheSameMovieAndTransitionsOverlapTheirScenes) {
    const BeatList beats = EvenBeats(140);
    MakeMovie(6, 400, 1500, beats);
    const ClipweaveStyle style = Style(
        "[S]\nVideo Opening Transition=6300\nVideo Closing Transition=6301\n"
        "[S Section 1]\nScene Minimum Duration=2\nScene Maximum Duration=5\nTransition Percent=100\n"
        "Transition 1=6301\nTransition 2=6313\nTransition Minimum Duration=0.5\nTransition Maximum Duration=1\n"
        "Speed Percent=30\nSpeed Minimum Value=0.5\nSpeed Maximum Value=2\nSeed=5\n");
    RefPtr<ClipList> first = Make(style, true);
    // A second maker with the same style. The two movies are equal only if the seed is applied
    // anew for each one.
    RefPtr<ClipList> second = Make(style, true);
    EXPECT_TRUE(first->Equals(*second));
    const std::vector<Clip*> with = TrackClips(*first, track::kVideo1, true);
    int transitions = 0;
    for (size_t i = 0; i < with.size(); ++i) {
        // The asset tells a transition from a scene; for a picture the cast gives null and the
        // clip is passed over.
        auto* transition = dynamic_cast<Transition*>(with[i]->GetAsset());
        if (!transition) continue;
        ++transitions;
        // The opening and closing transitions have a neighbour on one side only, so the overlap
        // check would reach outside the list.
        if (i == 0 || i + 1 == with.size()) continue;
        // A dissolve lies over the end of the scene before it and the start of the one after.
        if (!transition->IsFadeBlack()) {
            // For example, a dissolve from 480 to 500 needs the scene before it to end at 500 and
            // the next to start at 480, so both have pictures for its whole length. A fade through
            // black is left out of this check.
            EXPECT_EQ(with[i]->GetEnd(false), with[i - 1]->GetEnd(false));
            EXPECT_EQ(with[i + 1]->GetStart(false), with[i]->GetStart(false));
        }
    }
    EXPECT_GE(transitions, 8);
    EXPECT_EQ(dynamic_cast<Transition*>(with.front()->GetAsset())->GetNameId(), 6300) << "the opening";
    EXPECT_EQ(dynamic_cast<Transition*>(with.back()->GetAsset())->GetNameId(), 6301) << "the closing";
}

TEST_F(ClipweaveTest, RandomOrderWithLessMaterialThanASceneStartsAtTheBeginning) {
    MakeMovie(1, 30, 300, EvenBeats(30));
    Clipweave maker(Style("[S Section 1]\n"), {}, {}, true);
    maker.Prepare(List());
    // Asked for 100 frames with only 30 there, the choice has no room to move and must give 0.
    // Fifty tries keep a random start from passing by luck.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(maker.ChooseSourceStart(100, 30, 0, 3), 0);
    RefPtr<ClipList> result = Make(Style("[S Section 1]\n"), true);
    EXPECT_FALSE(TrackClips(*result, track::kVideo1).empty()) << "the scene gets the material there is";
}

class ClipweaveCreditsTest : public ClipweaveTest {
protected:
    void SetUp() override {
        // Title files are made and read through the titler, so it has to run before a test begins;
        // if it does not start, the test ends here.
        ASSERT_TRUE(StartPalTitler());
    }
    // Reads back which letters a title shows: it loads the clip's title file into the shared
    // titler, asks the control for its text description and picks the letters from that. Lines are
    // joined without a separator, so "Our Trip" and "Ann" give "Our TripAnn".
    static std::string LettersOf(Clip* title) {
        std::string macro;
        // The lock is held from the load to the end of the read, because loading replaces what the
        // shared titler holds.
        std::lock_guard hold(GetTitler().GetLock());
        EXPECT_TRUE(GetTitler().LoadFromFile(title->GetAsset()->GetPath()));
        GetTitler().GetControl()->GetMacro(&macro);
        // Each letter of the title is a "letter X" or "letter \"X\"" line of its description.
        std::string letters;
        for (size_t at = macro.find("\tletter "); at != std::string::npos; at = macro.find("\tletter ", at + 1)) {
            // The searched text is 8 characters long with its tab and blank, so the letter follows
            // at once. If a quote stands there, the letter is the character after it.
            const size_t c = at + 8;
            letters += macro[c] == '"' ? macro[c + 1] : macro[c];
        }
        return letters;
    }
};

TEST_F(ClipweaveCreditsTest, TheCreditsShowTheTypedLinesTwoToAStillAndAnOddLastLineAlone) {
    MakeMovie(6, 400, 1500, EvenBeats(140));
    // The two actions differ on purpose: with 1 the title lies over the movie on the graphic
    // track, with 0 it stands on the main video track as a clip of its own.
    const ClipweaveStyle style = Style(
        "[S]\nOpening Credits Title=Credits Still.ttl\nClosing Credits Title=Credits Still.ttl\n"
        "Opening Action=1\nClosing Action=0\nOpening Credits Title Duration=4\nClosing Credits Title Duration=3\n"
        "[S Section 1]\n");
    ASSERT_FALSE(style.GetOpeningTitlePath().empty()) << "the template is installed";
    // Two opening lines fill one still; three closing lines need two, the second with a single
    // line.
    RefPtr<ClipList> result = Make(style, false, {"Our Trip", "Ann"}, {"Camera", "Bo", "Fin"});
    const std::vector<Clip*> titles = TrackClips(*result, track::kGraphic);
    ASSERT_EQ(titles.size(), 1u) << "the opening title lies over the start";
    EXPECT_EQ(titles[0]->GetStart(false), 0);
    // The 4 seconds of the opening title's duration key, at 25 frames.
    EXPECT_EQ(titles[0]->GetDuration(false), 100);
    EXPECT_EQ(LettersOf(titles[0]), "Our TripAnn");
    std::vector<Clip*> closing;
    // The closing stills share the track with the scenes, so they are told apart by their asset
    // type.
    for (Clip* clip : TrackClips(*result, track::kVideo1))
        if (clip->GetAssetType() == asset_type::kGraphic) closing.push_back(clip);
    ASSERT_EQ(closing.size(), 2u) << "three lines: a pair and a line alone";
    EXPECT_EQ(closing[0]->GetStart(false), 1500) << "after the movie";
    // The second still follows the first directly, without a gap.
    EXPECT_EQ(closing[1]->GetStart(false), closing[0]->GetEnd(false));
    EXPECT_EQ(LettersOf(closing[0]), "CameraBo");
    EXPECT_EQ(LettersOf(closing[1]), "Fin");

    // Without opening lines there is no opening title.
    RefPtr<ClipList> plain = Make(style, false, {"", ""}, {});
    EXPECT_TRUE(TrackClips(*plain, track::kGraphic).empty());
}

// Fixture for the commands, which change the movie itself and can be undone, unlike the maker,
// which fills a separate list.
class ClipweaveCommandTest : public ClipweaveTest {
protected:
    // Loads a new style on each call, so every command starts from equal settings. The fixed seed
    // is what lets two movies be compared as a whole.
    ClipweaveStyle TransitionStyle() {
        return Style("[S]\nVideo Opening Transition=6300\n[S Section 1]\nScene Minimum Duration=2\n"
                     "Scene Maximum Duration=5\nTransition Percent=100\nTransition 1=6301\nFilter Percent=0\n"
                     "Transition Minimum Duration=0.5\nTransition Maximum Duration=1\nSeed=9\n");
    }
    static int CountTransitions(ClipList& list) {
        return int(std::count_if(list.Clips().begin(), list.Clips().end(),
                                 [](const RefPtr<Clip>& clip) { return clip->IsTransition(); }));
    }
    // Holds the movie as it was before the automatic one, which the reset test asks it for. As a
    // member it is there before the first command runs and stays until the test is over.
    MusicVideoTool _tool;
};

TEST_F(ClipweaveCommandTest, UndoBringsBackTheWholeMovieAndRedoMakesTheSameMovieWithItsTransitions) {
    MakeMovie(6, 400, 1500, EvenBeats(140));
    List().AddTail(MakeClip(2, 0, 100, track::kVideo2, "/media/overlay.avi").Get());
    List().UpdateTimes();
    // A copy, since the command changes the list in place; the later checks need the old state to
    // compare with.
    RefPtr<ClipList> before = List().Clone();
    ClipweaveCommand command(TransitionStyle(), {}, {}, false);
    command.Execute();
    ASSERT_TRUE(command.IsDone());
    RefPtr<ClipList> made = List().Clone();
    EXPECT_FALSE(made->Equals(*before));
    // Shows that the style really gave transitions. Without them the redo check below could pass
    // and prove nothing about them.
    EXPECT_GT(CountTransitions(*made), 5);
    // The maker leaves this track out of its own list, so the command has to keep it in the movie.
    EXPECT_EQ(TrackClips(List(), track::kVideo2).size(), 1u) << "the overlay track stays";

    GetUndoer().OnUndo();
    EXPECT_TRUE(List().Equals(*before));
    GetUndoer().OnRedo();
    // Compared as a whole, so a redo that lost the transitions or drew other random numbers would
    // fail.
    EXPECT_TRUE(List().Equals(*made)) << "the style keeps its transitions for a redo";

    // A second automatic movie starts from the movie as it was before the first.
    ClipweaveCommand again(TransitionStyle(), {}, {}, false);
    again.Execute();
    // Had the second command worked on the first one's result, it would have cut scenes that were
    // cut already, and the movie would differ.
    EXPECT_TRUE(List().Equals(*made));
}

TEST_F(ClipweaveCommandTest, ResetBringsBackTheSavedMovieAlsoWhenRedoneAfterTheToolForgotIt) {
    MakeMovie(6, 400, 1500, EvenBeats(140));
    RefPtr<ClipList> before = List().Clone();
    // The command is a temporary and gone after this line, so nothing later in the test can rely
    // on the object itself.
    ClipweaveCommand(TransitionStyle(), {}, {}, false).Execute();
    ASSERT_TRUE(_tool.GetOwnSavedMovie());
    // An edit after the automatic movie gives undo a state of its own to return to, different from
    // both the saved and the made movie.
    List().RemoveTail();
    List().UpdateTimes();
    RefPtr<ClipList> edited = List().Clone();
    ClipweaveResetCommand().Execute();
    EXPECT_TRUE(List().Equals(*before));
    // With the tool's saved movie gone, the redo below can only succeed if the reset's undo step
    // keeps its own copy.
    _tool.ForgetMovies();
    GetUndoer().OnUndo();
    EXPECT_TRUE(List().Equals(*edited)) << "reset can itself be undone";
    GetUndoer().OnRedo();
    EXPECT_TRUE(List().Equals(*before));
}

TEST_F(ClipweaveCommandTest, AFailedAnalysisLeavesTheMovieAsItWas) {
    MakeMovie(2, 400, 600, {});
    // Without stored beats the command has to analyse the music, and that must fail here.
    GetMovie().ClearBeats();
    RefPtr<ClipList> before = List().Clone();
    ClipweaveCommand command(TransitionStyle(), {}, {}, false);
    command.Execute();
    EXPECT_FALSE(command.IsDone()) << "the music's file does not exist";
    // The command must not touch the movie before the analysis has succeeded.
    EXPECT_TRUE(List().Equals(*before));
}

// A click track: `first` seconds of clicks every `gap` seconds, then clicks every `second_gap`.
std::string WriteClicks(const std::string& path, double first, double gap, double then, double second_gap) {
    constexpr int kRate = 44100;
    const size_t frames = size_t((first + then) * kRate);
    // Two channels side by side: frame n has its samples at 2n and 2n + 1, hence twice as many
    // samples as frames.
    std::vector<int16_t> samples(frames * 2, 0);
    // One click is 441 frames, 10 milliseconds, of a tone that fades to nothing. Its peak of 26000
    // stays within 16 bits, and the second condition of the loop cuts off a click that would run
    // past the end.
    const auto click = [&](double at) {
        const size_t start = size_t(at * kRate);
        for (size_t i = 0; i < 441 && start + i < frames; ++i) {
            const double value = std::sin(i * 0.6) * 26000.0 * (1.0 - i / 441.0);
            samples[(start + i) * 2] = samples[(start + i) * 2 + 1] = int16_t(value);
        }
    };
    for (double at = 0.25; at < first; at += gap) click(at);
    // The second part starts its own count, a quarter second after the change, so its clicks do
    // not depend on where the first part's rhythm stopped.
    for (double at = first + 0.25; at < first + then; at += second_gap) click(at);
    std::ofstream out(path, std::ios::binary);
    // Writes the lowest bytes of the value as they lie in memory. WAV wants the low byte first, so
    // this relies on a little-endian machine.
    const auto word = [&](uint32_t v, int bytes) { out.write(reinterpret_cast<const char*>(&v), bytes); };
    const uint32_t data = uint32_t(samples.size() * 2);
    // The header has 44 bytes, and the RIFF size does not count its own first 8, which gives 36
    // plus the data. The format fields say plain PCM with two channels.
    out.write("RIFF", 4), word(36 + data, 4), out.write("WAVEfmt ", 8), word(16, 4), word(1, 2), word(2, 2);
    // A frame takes 4 bytes, two channels of 16 bits, so a second takes 44100 x 4 = 176400 bytes.
    word(kRate, 4), word(kRate * 4, 4), word(4, 2), word(16, 2), out.write("data", 4), word(data, 4);
    out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(data));
    return path;
}

TEST_F(ClipweaveTest, TheAnalysisFindsTheBeatsOfTheMusicTrackAndFollowsATempoChange) {
    RegisterShippedModules();
    // 16 clicks half a second apart in the first 8 seconds, then 21 at two thirds of a second in
    // the next 14: 37 in all. The test asks for only 20 beats, as the analysis may miss some.
    const std::string path = WriteClicks(HomePath("clicks.wav"), 8, 0.5, 14, 2.0 / 3.0);
    RefPtr<WaveAsset> asset = new WaveAsset(path);
    RefPtr<ClipList> music = new ClipList;
    RefPtr<Clip> clip = new Clip(asset.Get(), 0, track::kMusic);
    music->AddTail(clip.Get());
    music->UpdateTimes();
    AudioAnalyzer analyzer;
    ASSERT_TRUE(analyzer.Analyze(*music, false));
    BeatList beats;
    // The beats are fetched in a second step, once Analyze has run.
    analyzer.GetScenes(beats);
    ASSERT_GE(beats.size(), 20u);
    std::vector<double> early, late;
    for (size_t i = 1; i < beats.size(); ++i) {
        // Strictly rising times: two beats at the same moment would fail.
        EXPECT_GT(beats[i].time, beats[i - 1].time);
        EXPECT_GT(beats[i].strength, 0);
        // The tempo is followed again some seconds after it changed.
        if (beats[i].time < 7.5) early.push_back(beats[i].time - beats[i - 1].time);
        if (beats[i - 1].time > 14) late.push_back(beats[i].time - beats[i - 1].time);
    }
    // The middle gap is used because one missed or extra beat would pull an average away but
    // hardly moves the median. It takes its own copy to sort, and an empty list gives 0, which
    // fails the checks below.
    const auto median = [](std::vector<double> gaps) {
        std::sort(gaps.begin(), gaps.end());
        return gaps.empty() ? 0.0 : gaps[gaps.size() / 2];
    };
    // The allowed 0.03 seconds is less than one frame at 25 a second, and far less than the gap
    // between the two tempos.
    EXPECT_NEAR(median(early), 0.5, 0.03);
    EXPECT_NEAR(median(late), 2.0 / 3.0, 0.03);

    // Music of another clip list is analysed anew, and a list without music finds nothing.
    RefPtr<ClipList> silent = new ClipList;
    AudioAnalyzer none;
    // The return value is left unchecked: what counts is that no beats come out.
    none.Analyze(*silent, false);
    BeatList nothing;
    none.GetScenes(nothing);
    EXPECT_TRUE(nothing.empty());
}

}  // namespace
}  // namespace fw::test
