// Generated background music in the program: the client composes a clip's music to its exact
// length, falls back through the version mappings and the other grouping when the library changed,
// the asset makes its file again when the clip is trimmed or the file is gone, the commands put the
// music into the movie undoably, and the tool offers the library and turns a trim into one edit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "../../model/archive_round_trip.h"
#include "app/model/assets/compound_asset.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/movie_format.h"
#include "app/model/undoer.h"
#include "app/shell/music/music_client.h"
#include "app/shell/music/music_generator_tool.h"
#include "app/shell/music/sonic_asset.h"
#include "app/shell/music/sonic_commands.h"
#include "app/tools/tools_fixture.h"
#include "common/xml/xml_document.h"
#include "common/xml/xml_node.h"
#include "components/music/music_objects.h"
#include "platform/object/module.h"
#include "platform/ui/dialog.h"
#include "support/file_bytes.h"
#include "support/wave_pcm.h"

namespace fw::test {
namespace {

namespace fs = std::filesystem;

constexpr int kFps = 25;

class MusicGeneratorTest : public ToolsTest {
protected:
    MusicGeneratorTest() {
        Timecode::SetStandardRate(true);
        _settings.SetAuxiliaryPath(HomePath("aux") + "/");
        SetZudavEzedoro(std::make_unique<ZudavEzedoro>());
        SetMessageBoxAnswerer([this](const MessageBoxRequest& request) -> std::optional<int> {
            messages.push_back(request.text);
            return IDOK;
        });
    }
    ~MusicGeneratorTest() override {
        SetMessageBoxAnswerer({});
        SetZudavEzedoro(nullptr);
    }
    RefPtr<Clip> AddMusicClip(const std::string& style, const std::string& song, const std::string& version,
                              int seconds) {
        RefPtr<Clip> clip = new Clip(new SonicAsset(style, song, version, ZudavEzedoro::kHardDisk, ""), 0,
                                     MusicGeneratorTool::kMusicTrack);
        clip->SetDuration(seconds * kFps, false);
        List().AddTail(clip.Get());
        List().UpdateTimes();
        clip->SetSelected(true);
        return clip;
    }
    static SonicAsset* AssetOf(Clip* clip) {
        return clip ? dynamic_cast<SonicAsset*>(clip->GetAsset()) : nullptr;
    }
    Clip* MusicClip() {
        for (const auto& clip : List().Clips())
            if (AssetOf(clip.Get()))
                return clip.Get();
        return nullptr;
    }

    std::vector<std::string> messages;
};

TEST_F(MusicGeneratorTest, AClipGetsMusicOfItsLengthAndATrimmedClipANewFileThatFadesToSilence) {
    RefPtr<Clip> clip = AddMusicClip("Bright Pop", "Sunny Side", "Full", 30);
    SonicAsset* asset = AssetOf(clip.Get());
    ASSERT_TRUE(asset->NeedsPreparation(clip.Get()));
    ASSERT_TRUE(asset->Prepare(clip.Get(), false));
    const std::string first = asset->GetFile(0);
    const Pcm full = ReadWave(first);
    EXPECT_EQ(full.rate, 44100u);
    EXPECT_EQ(full.channels, 2u);
    EXPECT_EQ(full.frames, 30u * 44100u);
    EXPECT_GT(Rms(full, 2, 20), 500);
    EXPECT_EQ(asset->GetDuration(), Timecode(30 * kFps));
    EXPECT_FALSE(asset->NeedsPreparation(clip.Get()));
    EXPECT_EQ(asset->GetDisplayName(clip.Get()), "Sunny Side [Full]");

    clip->SetDuration(12 * kFps, false);
    ASSERT_TRUE(asset->NeedsPreparation(clip.Get()));
    ASSERT_TRUE(asset->Prepare(clip.Get(), false));
    EXPECT_NE(asset->GetFile(0), first);
    const Pcm trimmed = ReadWave(asset->GetFile(0));
    EXPECT_EQ(trimmed.frames, 12u * 44100u);
    // The close rings and fades: the last tenth of a second is far softer than the body, and the
    // very last samples are silent.
    EXPECT_LT(Rms(trimmed, 11.9, 12), Rms(trimmed, 2, 8) / 20);
    EXPECT_EQ(trimmed.samples.back(), 0);

    // In a compound's clips the music plays from its start: a shorter clip keeps the longer file.
    {
        RefPtr<ClipList> inner = new ClipList;
        RefPtr<Clip> part = clip->Clone();
        inner->AddTail(part.Get());
        const CompoundAsset compound(inner.Get(), MovieFormat(), 0);
        SonicAsset* held = AssetOf(part.Get());
        part->SetDuration(10 * kFps, false);
        EXPECT_FALSE(held->NeedsPreparation(part.Get()));
        part->SetDuration(14 * kFps, false);
        EXPECT_TRUE(held->NeedsPreparation(part.Get()));
        EXPECT_FALSE(asset->NeedsPreparation(clip.Get()));
    }

    // A file deleted behind the program's back is made again.
    fs::remove(asset->GetFile(0));
    EXPECT_TRUE(asset->NeedsPreparation(clip.Get()));
    EXPECT_TRUE(asset->GetFile(0).empty());
    EXPECT_TRUE(asset->Prepare(clip.Get(), false));
    EXPECT_TRUE(messages.empty());
}

TEST_F(MusicGeneratorTest, AVersionOrStyleTheLibraryNoLongerOffersFallsBackAndTheAssetKeepsTheNewNames) {
    // A mapped version, then the first when there is no mapping.
    _settings.SetString(HKEY_LOCAL_MACHINE, "SmartSound Mappings", "Orchestra", "Light");
    RefPtr<Clip> mapped = AddMusicClip("Rock Drive", "Full Throttle", "Orchestra", 10);
    ASSERT_TRUE(AssetOf(mapped.Get())->Prepare(mapped.Get(), false));
    EXPECT_EQ(AssetOf(mapped.Get())->GetVersion(), "Light");
    RefPtr<Clip> unmapped = AddMusicClip("Rock Drive", "Full Throttle", "Choir", 10);
    ASSERT_TRUE(AssetOf(unmapped.Get())->Prepare(unmapped.Get(), false));
    EXPECT_EQ(AssetOf(unmapped.Get())->GetVersion(), "Full");

    // A style of the second grouping is found on the second attempt; one nobody has ends with the
    // program's own style.
    RefPtr<Clip> second = AddMusicClip("Talverne 2", "Lantern", "Full", 10);
    EXPECT_TRUE(AssetOf(second.Get())->Prepare(second.Get(), false));
    EXPECT_EQ(AssetOf(second.Get())->GetStyle(), "Talverne 2");
    RefPtr<Clip> gone = AddMusicClip("Polka Storm", "Welcome", "Full", 10);
    EXPECT_TRUE(AssetOf(gone.Get())->Prepare(gone.Get(), false));
    EXPECT_EQ(AssetOf(gone.Get())->GetStyle(), "Talverne 1");
    EXPECT_EQ(ReadWave(AssetOf(gone.Get())->GetFile(0)).frames, 10u * 44100u);
    EXPECT_TRUE(messages.empty());

    // No song of that name anywhere: one message, and the asset stops trying until forced.
    RefPtr<Clip> lost = AddMusicClip("Polka Storm", "Nobody Knows", "Full", 10);
    EXPECT_FALSE(AssetOf(lost.Get())->Prepare(lost.Get(), false));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Nobody Knows (Full), Talverne 1"), std::string::npos);
    EXPECT_TRUE(AssetOf(lost.Get())->HasFailed());
    EXPECT_FALSE(AssetOf(lost.Get())->Prepare(lost.Get(), false));
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(MusicGeneratorTest, WithoutTheObjectEngineTheOlderEngineComposesAndAFailedGenerationGivesNoFile) {
    UnregisterModule(music::MusicEngineModule());
    ZudavEzedoro* client = GetZudavEzedoro();
    EXPECT_EQ(client->GetEngineKind(), ZudavEzedoro::kOlderEngine);
    std::vector<std::string> names;
    client->GetNames(names, 20 * kFps, "Funk Groove", "");
    EXPECT_EQ(names, (std::vector<std::string>{"Strut", "Backbeat Alley", "Slick"}));
    client->GetNames(names, 20 * kFps, "Funk Groove", "Slick");
    EXPECT_EQ(names.size(), 3u);

    // The version comes from the reply: one it does not offer takes the first.
    RefPtr<Clip> clip = AddMusicClip("Funk Groove", "Slick", "Orchestra", 9);
    ASSERT_TRUE(AssetOf(clip.Get())->Prepare(clip.Get(), false));
    EXPECT_EQ(ReadWave(AssetOf(clip.Get())->GetFile(0)).frames, 9u * 44100u);
    // A request the engine cannot compose makes no file and says so by its empty path.
    std::string style = "Funk Groove", version = "Full";
    EXPECT_EQ(client->GenerateFile(style, "No Such Song", version, 9 * kFps, ZudavEzedoro::kHardDisk, ""),
              "");
    RegisterModule(music::MusicEngineModule());
}

TEST_F(MusicGeneratorTest, TheClientGivesTheEngineItsLanguageCodeAndLengthsInSamples) {
    const struct {
        const char* language;
        int code;
    } languages[] = {{"fr", 3}, {"FR", 3}, {"De", 2}, {"US", 1}, {"TW", 5},
                     {"jp", 4}, {"CN", 1}, {"NL", 1}, {"", 1}};
    for (const auto& c : languages)
        EXPECT_EQ(ZudavEzedoro::LanguageCode(c.language), c.code) << c.language;
    EXPECT_EQ(ZudavEzedoro::SamplesOf(25), 25u * 1764u);
    Timecode::SetStandardRate(false);
    EXPECT_EQ(ZudavEzedoro::SamplesOf(30), 30u * 1470u);
    Timecode::SetStandardRate(true);
}

TEST_F(MusicGeneratorTest, AnAssetComesBackFromTheProjectAndItsXml) {
    RefPtr<Clip> clip = AddMusicClip("Calm Piano", "Evening", "Light", 10);
    SonicAsset* asset = AssetOf(clip.Get());
    ASSERT_TRUE(asset->Prepare(clip.Get(), false));
    RefPtr<SonicAsset> stored = ThroughArchive(*asset);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->GetContentName(), "Calm PianoEveningLight");
    EXPECT_EQ(stored->GetFile(0), asset->GetFile(0));
    EXPECT_FALSE(stored->NeedsPreparation(clip.Get()));

    XmlDocument document;
    ASSERT_EQ(document.CreateNew("Clip"), 0);
    ASSERT_TRUE(asset->WriteToXml(document.root));
    RefPtr<SonicAsset> read = new SonicAsset;
    ASSERT_TRUE(read->ReadFromXml(document.root));
    EXPECT_EQ(read->GetStyle(), "Calm Piano");
    EXPECT_EQ(read->GetCue(), "Evening");
    EXPECT_EQ(read->GetVersion(), "Light");
    EXPECT_EQ(read->GetDiscId(), ZudavEzedoro::kHardDisk);
    EXPECT_EQ(read->GetDuration(), Timecode(10 * kFps));
    // Its length is not read, so the first playback makes the file again.
    EXPECT_EQ(read->GetGeneratedLength(), Timecode(0));
    EXPECT_TRUE(read->NeedsPreparation(clip.Get()));
    // A copy carries the request and no file.
    RefPtr<SonicAsset> copy = static_cast<SonicAsset*>(asset->Clone());
    EXPECT_TRUE(copy->GetFile(0).empty());
    EXPECT_EQ(copy->GetCue(), "Evening");
}

TEST_F(MusicGeneratorTest, TheCommandsPutMusicIntoTheMovieAndChangeItUndoably) {
    NewSonicCommand("Funk Groove", "Strut", "Full", ZudavEzedoro::kHardDisk, "", 20 * kFps, -50,
                    MusicGeneratorTool::kMusicTrack)
        .Execute();
    Clip* clip = MusicClip();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->GetPosition(), Timecode(0));
    EXPECT_EQ(clip->GetDuration(false), Timecode(20 * kFps));
    EXPECT_EQ(AssetOf(clip)->GetCue(), "Strut");

    // Nothing selected: the edit leaves the movie alone.
    clip->SetSelected(false);
    EditSonicCommand("Funk Groove", "Slick", "Light", ZudavEzedoro::kHardDisk, "", 8 * kFps).Execute();
    EXPECT_EQ(AssetOf(MusicClip())->GetCue(), "Strut");

    MusicClip()->SetSelected(true);
    MusicClip()->SetComment("opening");
    EditSonicCommand("Funk Groove", "Slick", "Light", ZudavEzedoro::kHardDisk, "", 8 * kFps).Execute();
    EXPECT_EQ(AssetOf(MusicClip())->GetCue(), "Slick");
    EXPECT_EQ(MusicClip()->GetDuration(false), Timecode(8 * kFps));
    EXPECT_EQ(MusicClip()->GetComment(), "opening");
    GetUndoer().OnUndo();
    EXPECT_EQ(AssetOf(MusicClip())->GetCue(), "Strut");
    EXPECT_EQ(MusicClip()->GetDuration(false), Timecode(20 * kFps));
    // Past the edit that found nothing to change, the clip goes.
    GetUndoer().OnUndo();
    EXPECT_EQ(AssetOf(MusicClip())->GetCue(), "Strut");
    GetUndoer().OnUndo();
    EXPECT_EQ(MusicClip(), nullptr);
}

TEST_F(MusicGeneratorTest, TheToolListsTheLibraryAndReplacesTheMusicWhenSongOrLengthChange) {
    MusicGeneratorTool tool;
    ASSERT_TRUE(tool.Create(&_parent, 0, 0));
    tool.Activate(true, false);
    // No clip and no selection: 30 seconds.
    EXPECT_EQ(tool.GetWantedDuration(), Timecode(30 * kFps));
    EXPECT_GE(tool.StyleList().GetCount(), 8);
    EXPECT_EQ(tool.GetStyle(), tool.StyleList().GetText(0));
    EXPECT_EQ(tool.SongList().GetCount(), 3);
    EXPECT_EQ(tool.VersionList().GetCount(), 3);
    EXPECT_EQ(tool.GetVersion(), "Full");
    EXPECT_TRUE(tool.AddButton().IsWindowEnabled());

    // A length under 3 seconds is not taken.
    tool.SetDuration(2 * kFps);
    EXPECT_EQ(tool.GetWantedDuration(), Timecode(30 * kFps));
    tool.SetDuration(5 * kFps);
    EXPECT_EQ(tool.VersionList().GetCount(), 2);
    tool.SetDuration(40 * kFps);

    tool.AddMusic();
    Clip* clip = MusicClip();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->GetDuration(false), Timecode(40 * kFps));
    EXPECT_EQ(AssetOf(clip)->GetStyle(), tool.GetStyle());
    clip->SetSelected(true);
    tool.Refresh();
    EXPECT_FALSE(tool.ReplaceButton().IsWindowEnabled());

    // Another song alone makes it other music.
    tool.SongList().SetCurSel(2);
    tool.OnSongSelected();
    EXPECT_NE(tool.GetSong(), AssetOf(clip)->GetCue());
    EXPECT_TRUE(tool.ReplaceButton().IsWindowEnabled());
    tool.ReplaceMusic();
    EXPECT_EQ(AssetOf(MusicClip())->GetCue(), tool.GetSong());

    // Trimming re-times the music at once.
    tool.SetDuration(12 * kFps);
    EXPECT_EQ(MusicClip()->GetDuration(false), Timecode(12 * kFps));
    GetUndoer().OnUndo();
    EXPECT_EQ(MusicClip()->GetDuration(false), Timecode(40 * kFps));
    tool.Activate(false, false);
}

}  // namespace
}  // namespace fw::test
