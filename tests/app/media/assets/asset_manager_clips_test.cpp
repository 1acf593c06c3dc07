/*
 * Checks that moving a project's made files updates the asset that names them, and that the
 * clean-up afterwards spares what a clip still uses. A small asset keeps its file names in a
 * vector, so the paths the manager writes back can be read again. The steps build on one another:
 * the clean-up runs in the folder that the move has filled.
 */
#include "app/media/assets/asset_manager.h"

#include <gtest/gtest.h>

#include "app/media/assets/asset.h"
#include "app/media/assets/asset_fixture.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "platform/system/files.h"

namespace fw {

// An asset that made files of its own, as rendered menu pages or ripped tracks are.
class MadeFilesAsset : public Asset {
    DECLARE_DYNAMIC(MadeFilesAsset)

public:
    explicit MadeFilesAsset(std::vector<std::string> files) : _files(std::move(files)) {}
    int GetFileCount() const override { return static_cast<int>(_files.size()); }
    std::string GetFile(int index) const override {
        // An index out of range gives an empty name here, while SetFile throws for it through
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
    RefPtr<MadeFilesAsset> asset = new MadeFilesAsset({page, lost});
    RefPtr<ClipList> list = new ClipList;
    list->AddTail(new Clip(asset, 0, 0));

    // The call succeeds although one of the two files cannot move. The new folder takes the
    // project file's name without its extension, so Holiday.fwm gives Holiday/.
    EXPECT_TRUE(Manager().MoveProjectFiles((root / "Holiday.fwm").string(), list));
    const std::string moved = Manager().GetAuxiliaryFolder() + "Holiday/_z0000.bmp";
    EXPECT_EQ(asset->GetFile(0), moved);
    EXPECT_TRUE(FileExists(moved));
    EXPECT_FALSE(FileExists(page));
    EXPECT_EQ(asset->GetFile(1), lost) << "a file that did not move keeps its path";

    // Files a clip list names are kept by the clean-up; the others go.
    const std::string holiday = Manager().GetAuxiliaryFolder() + "Holiday/";
    // This file has the _z prefix as well, but no clip's asset names it.
    WriteBytes(holiday + "_z0007.mpg", {'x'});
    AssetManager::KeepList keep;
    Manager().CollectClipFiles(list, keep);
    Manager().DeleteUnusedFiles(holiday, "_z", &keep);
    EXPECT_TRUE(FileExists(moved));
    EXPECT_FALSE(FileExists(holiday + "_z0007.mpg"));
}

}  // namespace
}  // namespace fw
