/*
 * Checks the albums of titles, photos and menus over folder trees made under the test home. The
 * fixtures point the settings' path and working path at such a tree before an album is shown,
 * since ShowForAspect finds its folder through them. From there the tests follow the folder box,
 * the change between the plain and the 16x9 tree, files saved while the album is open, and the
 * default duration. Items reads the shown file names back from the clip list. Photos have no
 * second tree, and menus take no pictures.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../model/model_fixture.h"
#include "app/albums/graphic_album.h"
#include "app/foundation/settings.h"
#include "app/model/clip.h"
#include "app/model/disc_menu.h"
#include "platform/text/resource_library.h"
#include "common/bitmap/dib.h"
#include "app/foundation/app_services.h"
#include "platform/system/paths.h"

namespace fw::test {
namespace {

class GraphicAlbumTest : public ModelTest {
protected:
    GraphicAlbumTest() : _root(HomePath("content") + "/") {
        // create_directories also makes the parents, so both trees get an English folder. Sub
        // exists in both trees, which lets a test ask whether the album carries it over.
        for (const char* folder : {"Titles/English/Sub", "Titles 16x9/English/Sub", "Titles/English/Sub/Deep"})
            std::filesystem::create_directories(_root + folder);
        for (const char* name : {"b.jpg", "A.jpg", "c.bmp", "notes.txt"})
            std::ofstream(_root + "Titles/English/" + name) << name;
        GetSettings()->SetTitlePath(_root + "Titles/English/");
        GetSettings()->SetTitleWorkingPath(_root + "Titles/English/");
    }

    std::vector<std::string> Items() {
        std::vector<std::string> names;
        for (const RefPtr<Clip>& clip : _album.GetClipList().Clips())
            names.emplace_back(FileNameOf(clip->GetName()));
        return names;
    }

    std::string _root;
    GraphicAlbum _album;
};

TEST_F(GraphicAlbumTest, ListsTitleAndPictureFilesByNameIgnoringCase) {
    _album.ShowForAspect(0);
    EXPECT_EQ(Items(), (std::vector<std::string>{"A.jpg", "b.jpg", "c.bmp"}));
    // The base is the folder above the one shown, and the box lists the subfolders of the base;
    // here that is English alone.
    EXPECT_EQ(_album.GetBaseFolder(), _root + "Titles/");
    EXPECT_EQ(_album.GetFolderBoxTexts(), (std::vector<std::string>{"English"}));
    EXPECT_EQ(_album.GetFolderBoxSelection(), 0);
}

TEST_F(GraphicAlbumTest, AWideMovieSwitchesToTheOtherTree) {
    GetSettings()->SetTitleWorkingPath(_root + "Titles/English/Sub/");
    _album.ShowForAspect(0);
    _album.ShowForAspect(1);
    EXPECT_EQ(_album.GetBaseFolder(), _root + "Titles 16x9/");
    // Sub is no entry of the box, whose entries are the base folder's subfolders: the default
    // folder of the wide tree is shown.
    EXPECT_EQ(_album.GetFolder(), _root + "Titles 16x9/English/");
    // The wide English folder holds nothing but Sub, and this album does not list folders as
    // items.
    EXPECT_TRUE(Items().empty());
}

TEST_F(GraphicAlbumTest, AMissingDefaultFolderIsTriedOnlyOnce) {
    std::filesystem::remove_all(_root + "Titles/English");
    std::filesystem::create_directories(_root + "Titles/Other");
    GetSettings()->SetTitleWorkingPath(_root + "Titles/Other/");
    // Both the folder asked for and the default folder from the settings are missing now. The call
    // has to end with an empty list instead of falling back from one to the other again and again.
    _album.Open(_root + "Titles/Elsewhere/");
    EXPECT_EQ(_album.GetFolderBoxTexts(), (std::vector<std::string>{"Other"}));
    EXPECT_TRUE(Items().empty());
}

TEST_F(GraphicAlbumTest, PicksUpSavedTitlesOnlyInsideTheBaseFolder) {
    _album.ShowForAspect(0);
    const std::string outside = HomePath("elsewhere.jpg");
    std::ofstream(outside) << "x";
    _album.AddFile(outside);
    // A file outside the base folder changes neither the list nor the folder shown.
    EXPECT_EQ(Items().size(), 3u);
    EXPECT_EQ(_album.GetFolder(), _root + "Titles/English/");
    std::ofstream(_root + "Titles/English/d.jpg") << "d";
    _album.AddFile(_root + "Titles/English/d.jpg");
    EXPECT_EQ(Items(), (std::vector<std::string>{"A.jpg", "b.jpg", "c.bmp", "d.jpg"}));
    for (const RefPtr<Clip>& clip : _album.GetClipList().Clips())
        EXPECT_EQ(clip->IsSelected(), FileNameOf(clip->GetName()) == "d.jpg") << "the saved title is selected";
    // New titles are saved in a folder of their own under the base, whichever subfolder is shown.
    EXPECT_EQ(_album.GetSaveFolder(), _root + "Titles/My Titles/");
}

TEST_F(GraphicAlbumTest, TheAspectCommandsOpenTheOtherTreeOnlyWhereItExists) {
    _album.ShowForAspect(0);
    std::filesystem::remove_all(_root + "Titles 16x9");
    _album.SetThumbnailAspect(true);
    // The movie's aspect changes even when the tree for it is missing; the folder and the items
    // stay as they were.
    EXPECT_EQ(GetMovie().GetAspect(), 1);
    EXPECT_EQ(Items(), (std::vector<std::string>{"A.jpg", "b.jpg", "c.bmp"})) << "no wide folder: the items stay";
    std::filesystem::create_directories(_root + "Titles 16x9/English");
    std::ofstream(_root + "Titles 16x9/English/wide.jpg") << "w";
    // Goes back first, so that the next call is a change of aspect again and looks for the wide
    // folder that exists by now.
    _album.SetThumbnailAspect(false);
    _album.SetThumbnailAspect(true);
    EXPECT_EQ(Items(), (std::vector<std::string>{"wide.jpg"}));
}

TEST_F(GraphicAlbumTest, TheBoxNamesTheFolderChosenAndANewDurationReachesEveryItem) {
    _album.ShowForAspect(0);
    // Comes without the slash at the end that GetFolder gives.
    EXPECT_EQ(_album.GetSelectedFolder(), _root + "Titles/English");
    // A new default duration reaches every item, laid end to end.
    GetSettings()->SetGraphicDuration(40);
    _album.ApplyDefaultDuration();
    // Runs along the items: with 40 for each of the three, they must start at 0, 40 and 80.
    Timecode start = 0;
    for (const RefPtr<Clip>& clip : _album.GetClipList().Clips()) {
        EXPECT_EQ(clip->GetDuration(false).GetValue(), 40);
        EXPECT_EQ(clip->GetStart(false), start);
        start = clip->GetEnd(false);
    }
}

TEST_F(GraphicAlbumTest, TheShippedMenusAreListedInBothTreesWithTheirButtons) {
    const std::filesystem::path shipped = std::filesystem::path(resources::Folder()) / "content" / "menus";
    if (!std::filesystem::is_directory(shipped)) GTEST_SKIP() << "the shipped menus are not built";
    // Each tree is listed for its own aspect.
    for (const int wide : {0, 1}) {
        SCOPED_TRACE(wide);
        const char* aspect = wide ? "16x9" : "4x3";
        const std::string menus = HomePath(wide ? "Menus 16x9" : "Menus") + "/English/";
        std::filesystem::create_directories(menus);
        for (const auto& entry : std::filesystem::directory_iterator(shipped / aspect))
            std::filesystem::copy_file(entry.path(), menus + entry.path().filename().string());
        GetSettings()->SetMenuPath(menus);
        GetSettings()->SetMenuWorkingPath(menus);
        // Made anew for each aspect, so that the second tree is not listed by an album that has
        // already shown the first.
        MenuAlbum album;
        album.ShowForAspect(wide);
        EXPECT_EQ(album.GetFolder(), menus);
        // Also keeps the loop below from passing over an empty list without checking a menu.
        ASSERT_GE(album.GetClipList().GetCount(), 4u);
        for (const RefPtr<Clip>& clip : album.GetClipList().Clips()) {
            // Gives null for an asset of another type; the assertion then ends the test before the
            // pointer is used.
            auto* menu = dynamic_cast<DiscMenu*>(clip->GetAsset());
            ASSERT_TRUE(menu) << clip->GetName();
            EXPECT_GE(menu->GetButtonCount(), 2) << clip->GetName();
        }
    }
}

}  // namespace
}  // namespace fw::test

namespace fw::test {
namespace {

class PhotoAlbumTest : public ModelTest {
protected:
    PhotoAlbumTest() : _base(HomePath("Pictures") + "/") {
        std::filesystem::create_directories(_base + "Holiday/Titles");
        std::ofstream(_base + "Holiday/beach.jpg") << "x";
        GetSettings()->SetPhotoPath(_base);
        // The working path lies inside the photo path, so the album opens on Holiday and has a
        // folder to go back to.
        GetSettings()->SetPhotoWorkingPath(_base + "Holiday/");
    }
    std::string _base;
    PhotoAlbum _album;
};

TEST_F(PhotoAlbumTest, OffersTheFolderItsSubfoldersAndTheWayBack) {
    _album.ShowForAspect(1);
    EXPECT_EQ(_album.GetFolder(), _base + "Holiday/") << "no aspect trees for photos";
    ASSERT_EQ(_album.GetClipList().GetCount(), 1u);
    EXPECT_EQ(_album.GetTrackForClip(*_album.GetClipList().Clips().front()), 0);
    std::vector<int> kinds;
    for (const auto& folder : _album.GetFolders())
        kinds.push_back(folder->GetKind());
    // Holiday itself, the way back, and Holiday/Titles. The kinds come in this fixed order, the
    // subfolders last.
    EXPECT_EQ(kinds, (std::vector<int>{CURRENT_DIR, PREVIOUS_DIR, CHILD_DIR}));
    EXPECT_EQ(_album.GetUpFolder(), _base);
    _album.Open("/");
    EXPECT_EQ(_album.GetUpFolder(), "");
}

TEST_F(PhotoAlbumTest, TheMenuAlbumListsNoPictures) {
    const std::string menus = HomePath("Menus") + "/English/";
    std::filesystem::create_directories(menus);
    std::ofstream(menus + "picture.jpg") << "x";
    GetSettings()->SetMenuPath(menus);
    GetSettings()->SetMenuWorkingPath(menus);
    MenuAlbum album;
    album.ShowForAspect(0);
    // The picture lies in the very folder that is shown, as the folder box confirms below, and is
    // still left out.
    EXPECT_EQ(album.GetClipList().GetCount(), 0u);
    EXPECT_EQ(album.GetFolderBoxTexts(), (std::vector<std::string>{"English"}));
}

}  // namespace
}  // namespace fw::test
