/*
 * Checks the sound page's list against folders made on disk: which names are taken, which folder
 * is shown, where Up leads and what is selected. The fixture registers the modules and lays out
 * one folder where an accepted wave sits beside files that must stay out. SetFolder fills the clip
 * list, and Items reads the names back from it in order. The browse test answers the file dialog
 * itself, to read the filter that the album passes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../model/model_fixture.h"
#include "app/albums/audio_album.h"
#include "app/modules.h"
#include "platform/system/paths.h"
#include "platform/ui/file_dialog.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"

namespace fw::test {
namespace {

class AudioAlbumTest : public ModelTest {
protected:
    AudioAlbumTest() : _folder(HomePath("sounds")) {
        RegisterShippedModules();
        std::filesystem::create_directories(_folder + "/Sub");
        std::filesystem::copy_file(MakeTone({}), _folder + "/a.WAV");
        std::ofstream(_folder + "/c.txt") << "text";
        // The stream is closed at once and leaves a file of zero bytes: its name is accepted, but
        // it has no length to play.
        std::ofstream(_folder + "/empty.wav");
        // Holds the same tone as a.WAV, so the leading blank in the name is the one thing that can
        // keep it out.
        std::filesystem::copy_file(MakeTone({}), _folder + "/ blank.wav");
    }

    std::vector<std::string> Items() {
        std::vector<std::string> names;
        for (const RefPtr<Clip>& clip : _album.GetClipList().Clips())
            names.emplace_back(FileNameOf(clip->GetName()));
        return names;
    }

    std::string _folder;
    AudioAlbum _album;
};

TEST_F(AudioAlbumTest, ListsSubfoldersThenSoundsWithALength) {
    FW_REQUIRE_FFMPEG();
    // An MP3 without tags, named as the wave is: by its file title.
    const auto made = RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=d=2", "-c:a", "libmp3lame",
                               "-map_metadata", "-1", "-write_xing", "0", _folder + "/b.mp3"});
    ASSERT_TRUE(made.ok()) << made.output;
    _album.SetFolder(_folder);
    // The text file, the empty wave and the name with a leading blank are left out.
    EXPECT_EQ(Items(), (std::vector<std::string>{"Sub", "a.WAV", "b.mp3"}));
    std::vector<std::string> shown;
    for (const RefPtr<Clip>& clip : _album.GetClipList().Clips()) {
        EXPECT_EQ(clip->GetTrack(), 3);
        shown.push_back(clip->GetDisplayComment());
    }
    // The first entry belongs to the subfolder and is skipped; the two sounds show their file
    // names without extension.
    EXPECT_EQ(std::vector<std::string>(shown.begin() + 1, shown.end()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(_album.GetFolder(), _folder);
}

TEST_F(AudioAlbumTest, TheSoundEffectsThatComeWithTheProgramAreItsFirstFolder) {
    _album.SetFolder(GetSettings()->GetSoundFile());
    EXPECT_EQ(Items(), (std::vector<std::string>{"Chime.wav", "Fanfare.wav", "Pop.wav", "Shutter.wav", "Whoosh.wav"}));
    for (const RefPtr<Clip>& clip : _album.GetClipList().Clips()) {
        EXPECT_GE(clip->GetDuration(false).GetValue(), 5) << clip->GetName();
        EXPECT_EQ(clip->GetTrack(), 3) << "a sound effect";
    }
}

TEST_F(AudioAlbumTest, UpGoesToTheParentOfAnyFolderButTheRoot) {
    _album.SetFolder(_folder + "/Sub");
    EXPECT_EQ(_album.GetUpFolder(), _folder);
    _album.SetFolder(_folder + "/a.WAV");
    EXPECT_EQ(_album.GetFolder(), _folder) << "a file stands for its folder";
    // The path given was that of a file, yet Up leads to the parent of "sounds" and not to
    // "sounds" itself, because the file was replaced by its folder first.
    EXPECT_EQ(_album.GetUpFolder(), ParentOf(_folder));
    _album.SetFolder("/");
    EXPECT_EQ(_album.GetUpFolder(), "");
}

TEST_F(AudioAlbumTest, TheFolderBoxOffersTheFolderShownAndRemembersThePrevious) {
    _album.SetFolder(_folder);
    _album.SetFolder(_folder + "/Sub");
    EXPECT_EQ(_album.GetPreviousFolder(), _folder);
    const AlbumItemList& places = _album.GetPlaces();
    ASSERT_FALSE(places.empty());
    const int selected = _album.GetPlaceSelection();
    // Checked before the index is used: a selection of -1 cast to size_t would become a huge
    // number and read far outside the list.
    ASSERT_GE(selected, 0);
    EXPECT_EQ(places[size_t(selected)]->GetPath(), _folder + "/Sub");
    const std::string music = AudioAlbum::GetMusicFolder();
    // An item's path has no slash at its end while GetMusicFolder gives one, so it is added before
    // the two are compared.
    EXPECT_TRUE(std::any_of(places.begin(), places.end(),
                            [&](const RefPtr<AlbumItem>& place) { return place->GetPath() + "/" == music; }));
}

TEST_F(AudioAlbumTest, ASoundOpenedByItsPathIsSelectedInItsFolder) {
    // With true as second argument the file itself is selected as well; without it, as in the test
    // of Up, the path just picks the folder.
    _album.SetFolder(_folder + "/a.WAV", true);
    EXPECT_EQ(_album.GetFolder(), _folder);
    std::vector<std::string> chosen;
    for (const RefPtr<Clip>& clip : _album.GetClipList().Clips())
        if (clip->IsSelected()) chosen.emplace_back(FileNameOf(clip->GetName()));
    EXPECT_EQ(chosen, std::vector<std::string>{"a.WAV"});
}

TEST_F(AudioAlbumTest, AcceptsSoundNamesOnly) {
    // None of these files is made, so the answer rests on the name alone.
    for (const char* name : {"x.wav", "y.MP3", "z.avi", "q.mpg", "r.mpa"})
        EXPECT_TRUE(AudioAlbum::AcceptFile(name)) << name;
    for (const char* name : {"", " x.wav", "t.txt", "movie.mov"})
        EXPECT_FALSE(AudioAlbum::AcceptFile(name)) << name;
}

// The browse dialog first lists every kind of file that the album lists, so that music in MP3 shows.
TEST_F(AudioAlbumTest, TheBrowseDialogFirstListsEveryKindTheAlbumTakes) {
    std::string filter;
    SetFileDialogAnswerer([&](const FileDialogRequest& request) {
        filter = request.filter;
        return FileDialogAnswer{};
    });
    _album.OnBrowse();
    // The answerer refers to filter, a local of this test, and is taken out again before that
    // local ends.
    SetFileDialogAnswerer({});
    const std::vector<std::string> types = FileDialogTypeNames(filter);
    ASSERT_FALSE(types.empty());
    for (const char* extension : {"wav", "mp3", "avi", "mpg", "mpa"}) {
        ASSERT_TRUE(AudioAlbum::AcceptFile(std::string("x.") + extension));
        EXPECT_NE(types.front().find(std::string("*.") + extension), std::string::npos) << types.front();
    }
}

}  // namespace
}  // namespace fw::test
