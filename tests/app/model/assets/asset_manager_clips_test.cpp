/*
 * Checks the asset manager where clips and movies name its files: moving project files to the
 * folder of a saved project, bringing an embedded still back from a project file, and keeping a
 * released file that a clip still uses. The paths live in the assets, which clips hold and clip
 * lists collect, so the tests compare both the path in the asset and the file on disk.
 */
#include "app/model/assets/asset_manager.h"

#include <gtest/gtest.h>

#include "app/model/assets/asset.h"
#include "app/model/assets/asset_fixture.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "platform/system/files.h"

namespace fw {

// An asset that made files of its own, as rendered menu pages or ripped tracks are.
class MadeFilesAsset : public Asset {
    DECLARE_DYNAMIC(MadeFilesAsset)

public:
    explicit MadeFilesAsset(std::vector<std::string> files) : _files(std::move(files)) {}
    int GetFileCount() const override { return static_cast<int>(_files.size()); }
    std::string GetFile(int index) const override {
        // A bad index gives an empty path here, while SetFile throws std::out_of_range through
        // at().
        return index >= 0 && index < GetFileCount() ? _files[index] : std::string();
    }
    void SetFile(const std::string& path, int index) override { _files.at(index) = path; }

private:
    std::vector<std::string> _files;
};
IMPLEMENT_DYNAMIC(MadeFilesAsset, Asset)

namespace {

class AssetManagerClips : public test::AssetFixture {};

TEST_F(AssetManagerClips, MovesProjectFilesAndKeepsThePathOfOneThatCannotMove) {
    const std::string folder = Manager().GetProjectFolder({});
    const std::string page = folder + "_z0000.bmp";
    const std::string lost = folder + "_z0001.bmp";  // never made: its move fails
    WriteBytes(page, Pattern(100, 1));
    // Index 0 is the file that exists and index 1 the one that does not, so a single call meets
    // both outcomes.
    RefPtr<MadeFilesAsset> asset = new MadeFilesAsset({page, lost});
    RefPtr<ClipList> list = new ClipList;
    list->AddTail(new Clip(asset, 0, 0));

    // The folder takes the project's name without its extension, so Holiday.fwm leads to Holiday/.
    // The call returns true although the second file could not be moved.
    EXPECT_TRUE(Manager().MoveProjectFiles((root / "Holiday.fwm").string(), list));
    const std::string moved = Manager().GetAuxiliaryFolder() + "Holiday/_z0000.bmp";
    EXPECT_EQ(asset->GetFile(0), moved);
    EXPECT_TRUE(FileExists(moved));
    EXPECT_FALSE(FileExists(page));
    EXPECT_EQ(asset->GetFile(1), lost) << "a file that did not move keeps its path";

    // Files a clip list names are kept by the clean-up; the others go.
    const std::string holiday = Manager().GetAuxiliaryFolder() + "Holiday/";
    WriteBytes(holiday + "_z0007.mpg", {'x'});
    AssetManager::KeepList keep;
    // The list is collected after the move, so it holds the new path of _z0000.bmp. With the old
    // path the clean-up would find no match and delete the file.
    Manager().CollectClipFiles(list, keep);
    Manager().DeleteUnusedFiles(holiday, "_z", &keep);
    EXPECT_TRUE(FileExists(moved));
    EXPECT_FALSE(FileExists(holiday + "_z0007.mpg"));
}

TEST_F(AssetManagerClips, AMovieGetsItsGrabbedStillBackAfterTheWorkingFilesAreGone) {
    const std::vector<char> still = Pattern(60000, 5);
    const std::string grabbed = Manager().MakeAuxiliaryFileName("grab.bmp");
    WriteBytes(grabbed, still);
    RefPtr<Asset> asset = new Asset(grabbed, 0, 125);
    asset->SetTemporaryWorkingFile(grabbed);
    const std::string project = (root / "Holiday.fwm").string();
    {
        Movie movie;
        movie.GetClipList()->AddTail(new Clip(asset, 0, 1));
        ASSERT_TRUE(movie.SaveToFile(project));
    }
    // The inner movie and its clip are gone by now, so this drops the test's own hold on the
    // asset. With the folder removed as well, the still can come back from the project file alone.
    asset = nullptr;
    const std::string temporary = Manager().GetTemporaryFolder();
    std::filesystem::remove_all(temporary);

    Movie movie;
    ASSERT_TRUE(movie.OpenFromFile(project, true));
    ASSERT_EQ(movie.GetClipList()->GetCount(), 1u);
    const Asset* loaded = movie.GetClipList()->Clips().front()->GetAsset();
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->IsTemporary());
    EXPECT_NE(loaded->GetPath(), grabbed);
    // A match of rfind at position 0 means that the path begins with the temporary folder. The
    // still got a new numbered name there but kept its .bmp extension and its bytes.
    EXPECT_EQ(loaded->GetPath().rfind(temporary, 0), 0u);
    EXPECT_EQ(std::filesystem::path(loaded->GetPath()).extension(), ".bmp");
    EXPECT_EQ(ReadBytes(loaded->GetPath()), still);
}

TEST_F(AssetManagerClips, AReleasedFileThatAClipStillNamesStays) {
    // A sound asset cloned for an undo step names the same working file as the one released.
    const std::string kept = Manager().MakeAuxiliaryFileName("voice.wav");
    const std::string unused = Manager().MakeAuxiliaryFileName("voice.wav");
    WriteBytes(kept, Pattern(100, 1));
    WriteBytes(unused, Pattern(100, 2));
    Movie movie;
    // ReleaseFile receives just a path, so the clip that names the file has to be found through
    // the current movie. Constructing the movie made it current, and the rest of the test depends
    // on that.
    ASSERT_EQ(Movie::GetCurrent(), &movie);
    movie.GetClipList()->AddTail(new Clip(new Asset(kept, 0, 25), 0, 3));
    Manager().ReleaseFile(kept);
    Manager().ReleaseFile(unused);
    // Both files exist and were released alike; the clip in the movie is what makes the
    // difference.
    EXPECT_FALSE(Manager().IsReleased(kept));
    EXPECT_TRUE(Manager().IsReleased(unused));
}

}  // namespace
}  // namespace fw
