/*
 * Checks how an asset stores its working file, and its naming, media kind and equality. A project
 * file embeds the bytes of the working file, while a checkpoint names the file in place; the asset
 * asks MovieFacts::IsWritingFile which of the two is being written. The last four bytes of a
 * stored asset without embedded bytes are a marker: 0 for no working file, 0x80000000 for one
 * named in place. Loading has to decide whether the new asset owns the file, and IsTemporary shows
 * the outcome.
 */
#include "app/model/assets/asset.h"

#include <gtest/gtest.h>

#include "../../foundation/trace_capture.h"
#include "app/foundation/movie_facts.h"
#include "app/model/assets/asset_fixture.h"
#include "platform/archive/archive.h"
#include "platform/system/file.h"
#include "platform/system/files.h"

namespace fw {

// An asset class with a title of its own, for the display name and equality across classes.
class TitledAsset : public Asset {
    DECLARE_DYNAMIC(TitledAsset)

public:
    explicit TitledAsset(std::string title) : _title(std::move(title)) {}
    std::string GetTitle() const override { return _title; }

private:
    std::string _title;
};
IMPLEMENT_DYNAMIC(TitledAsset, Asset)

namespace {

// A movie that is writing its project file while `writing` is set, and at no other time.
class WritingMovie : public MovieFacts {
public:
    bool IsWide() const override { return false; }
    // This answer selects the archive form: true embeds the working file, false names it in place.
    bool IsWritingFile(const CDocument*) const override { return writing; }
    ClipList* GetMainClipList() const override { return nullptr; }
    ClipList* GetPreserveList(int) const override { return nullptr; }
    void AutoSaveNow() override {}
    bool writing = false;
};

class AssetArchive : public test::AssetFixture {
protected:
    void SetUp() override {
        // The base comes first here and last in TearDown, so settings, view and folder are there
        // as long as the movie facts are published.
        AssetFixture::SetUp();
        SetMovieFacts(&movie);
    }
    void TearDown() override {
        SetMovieFacts(nullptr);
        AssetFixture::TearDown();
    }

    // The asset's archive form, as the project file or a checkpoint holds it.
    std::vector<BYTE> Store(Asset& asset, bool project) {
        CMemFile file;
        {
            // The inner scope ends the archive before the file's length is taken, because an
            // archive buffers its output and flushes it when it closes.
            CArchive ar(&file, CArchive::store);
            movie.writing = project;
            ar << &asset;
            movie.writing = false;
        }
        std::vector<BYTE> bytes(file.GetLength());
        // Storing left the position at the end, and reading from there would give nothing.
        file.SeekToBegin();
        file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return bytes;
    }
    RefPtr<Asset> Load(std::vector<BYTE> bytes) {
        // The file reads straight from the vector's memory, so `bytes` is taken by value and lives
        // until the load is over.
        CMemFile file(bytes.data(), static_cast<uint32_t>(bytes.size()));
        CArchive ar(&file, CArchive::load);
        Asset* loaded = nullptr;
        ar >> loaded;
        // The raw pointer becomes a RefPtr on return, which hands the loaded object to the caller.
        return loaded;
    }
    // A grabbed still in the temporary-files folder, held by a temporary asset.
    WritingMovie movie;

    RefPtr<Asset> GrabbedStill(const std::vector<char>& bytes) {
        const std::string path = Manager().MakeAuxiliaryFileName("grab.bmp");
        WriteBytes(path, bytes);
        RefPtr<Asset> asset = new Asset(path, 10, 125);
        // The constructor alone leaves the asset an ordinary one; this call marks it as temporary,
        // which storing relies on to save the working file.
        asset->SetTemporaryWorkingFile(path);
        return asset;
    }
};

TEST_F(AssetArchive, AProjectCarriesItsWorkingFilesInside) {
    const std::vector<char> still = Pattern(70000, 3);
    RefPtr<Asset> asset = GrabbedStill(still);
    const std::string old_path = asset->GetPath();
    // Stored while the file is still there, as the bytes are read from disk at this point.
    const std::vector<BYTE> project = Store(*asset, true);

    // The project outlives the working files: wipe the folder, then load.
    Manager().ReleaseFile(old_path);
    EXPECT_TRUE(Manager().IsReleased(old_path));
    const std::string temporary = Manager().GetTemporaryFolder();
    std::filesystem::remove_all(temporary);
    RefPtr<Asset> loaded = Load(project);

    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->IsTemporary());
    // The embedded bytes go into a new numbered file, not to the old path. In point 10 and
    // duration 125 come from the archive unchanged.
    EXPECT_NE(loaded->GetPath(), old_path);
    EXPECT_EQ(loaded->GetPath().rfind(temporary, 0), 0u);
    EXPECT_TRUE(AssetManager::IsNumberedName(std::string(std::filesystem::path(loaded->GetPath()).filename()), "_x"));
    EXPECT_EQ(std::filesystem::path(loaded->GetPath()).extension(), ".bmp");
    EXPECT_EQ(ReadBytes(loaded->GetPath()), still);
    EXPECT_EQ(loaded->GetInPoint(), 10);
    EXPECT_EQ(loaded->GetDuration(), 125);
    EXPECT_FALSE(Manager().IsReleased(old_path)) << "taken back from the released list";
}

TEST_F(AssetArchive, ACheckpointNamesTheWorkingFileInPlace) {
    RefPtr<Asset> asset = GrabbedStill(Pattern(100, 1));
    const std::vector<BYTE> checkpoint = Store(*asset, false);
    RefPtr<Asset> again = Load(checkpoint);
    EXPECT_TRUE(again->IsTemporary());
    // No copy is made: both assets now name the same file.
    EXPECT_EQ(again->GetPath(), asset->GetPath());

    test::TraceCapture trace;
    std::filesystem::remove(asset->GetPath());
    RefPtr<Asset> gone = Load(checkpoint);
    // With its file missing, the asset still loads but owns nothing, and the loss goes to the
    // trace and not to the user.
    EXPECT_FALSE(gone->IsTemporary());
    EXPECT_EQ(trace.Count("Asset::LoadWorkingFile: reclaimed file '" + asset->GetPath() + "' is missing\n"), 1);

    // An asset without a working file stores marker 0 in every archive.
    Asset plain("/videos/clip.avi", 0, 50);
    for (bool project : {false, true}) {
        const std::vector<BYTE> bytes = Store(plain, project);
        // The marker is the last thing stored, which is why the tests below can alter it from the
        // end of the bytes.
        EXPECT_EQ(std::vector<BYTE>(bytes.end() - 4, bytes.end()), (std::vector<BYTE>{0, 0, 0, 0}));
        EXPECT_FALSE(Load(bytes)->IsTemporary());
    }
}

TEST_F(AssetArchive, OnlyTheTemporaryFolderHoldsWorkingFilesNamedInPlace) {
    // A checkpoint-form archive that names a file of the user's: loading it must not make the
    // asset own the file, or the asset manager would delete it later.
    const std::string users = (root / "_x0001.bmp").string();
    WriteBytes(users, Pattern(500, 2));
    RefPtr<Asset> forged = new Asset(users, 0, 0);
    std::vector<BYTE> bytes = Store(*forged, false);
    bytes[bytes.size() - 1] = 0x80;  // the in-place marker, little-endian
    RefPtr<Asset> loaded = Load(bytes);
    EXPECT_FALSE(loaded->IsTemporary());
    // Dropping the last reference destroys the asset. Had it taken ownership, the user's file
    // would be handed to the manager now and appear on the released list.
    loaded = nullptr;
    EXPECT_FALSE(Manager().IsReleased(users)) << "never handed to the asset manager";
    EXPECT_TRUE(FileExists(users));
}

TEST_F(AssetArchive, AWorkingFileThatCannotBeReadFailsTheSave) {
    RefPtr<Asset> asset = GrabbedStill(Pattern(100, 1));
    std::filesystem::remove(asset->GetPath());
    // The save is given up with an exception, so a project cannot be stored without the still it
    // refers to.
    EXPECT_THROW(Store(*asset, true), CFileException);
}

TEST_F(AssetArchive, ADamagedCountIsRefusedWithoutAllocatingIt) {
    RefPtr<Asset> asset = GrabbedStill(Pattern(1000, 1));
    std::vector<BYTE> bytes = Store(*asset, true);
    // Cut the embedded bytes short: the count claims more than the archive holds.
    bytes.resize(bytes.size() - 10);
    EXPECT_THROW(Load(bytes), CArchiveException);

    Asset plain("/videos/clip.avi", 0, 50);
    std::vector<BYTE> huge = Store(plain, false);
    // The marker was 0. Its highest byte is last in little-endian order and its lowest is fourth
    // from the end, so the two changes make 0x80000001. That is neither the in-place marker nor a
    // count the archive could hold.
    huge[huge.size() - 1] = 0x80;
    huge[huge.size() - 4] = 0x01;  // 0x80000001
    EXPECT_THROW(Load(huge), CArchiveException);
}

TEST_F(AssetArchive, AnEmbeddedFileThatCannotBeWrittenIsToldToTheUser) {
    RefPtr<Asset> asset = GrabbedStill(Pattern(100, 1));
    const std::string stored = asset->GetPath();
    const std::vector<BYTE> project = Store(*asset, true);
    // The temporary-files folder cannot be made again: a file stands in its place.
    const std::string temporary = Manager().GetTemporaryFolder();
    std::filesystem::remove_all(temporary);
    // The slash at the end is cut off to get a file with the folder's own name, which keeps the
    // folder from being made.
    WriteBytes(temporary.substr(0, temporary.size() - 1), {'x'});

    RefPtr<Asset> loaded = Load(project);
    EXPECT_FALSE(loaded->IsTemporary());
    // The asset keeps the stored path without owning it, and the message names that path so the
    // user knows which file was lost.
    EXPECT_EQ(loaded->GetPath(), stored);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_NE(view.messages[0].find(stored), std::string::npos);
}

TEST_F(AssetArchive, AWorkingFileKeepsItsUnderscore) {
    test::TraceCapture trace;
    Asset asset;
    // The leading underscore of the file name decides, not the file, which need not exist. The
    // path is set in either case; what a name without it fails to get is the temporary mark.
    asset.SetTemporaryWorkingFile("/pictures/photo.jpg");
    EXPECT_FALSE(asset.IsTemporary());
    EXPECT_EQ(asset.GetPath(), "/pictures/photo.jpg");
    EXPECT_EQ(trace.Count("Asset::SetWorkingFile unexpected working file: /pictures/photo.jpg\n"), 1);
    asset.SetTemporaryWorkingFile("");
    EXPECT_FALSE(asset.IsTemporary());
    // The count is still the 1 from photo.jpg, so an empty path is passed over without a trace
    // line.
    EXPECT_EQ(trace.Count("Asset::SetWorkingFile unexpected working file"), 1);
    asset.SetTemporaryWorkingFile("/tmp/_x0002.wav");
    EXPECT_TRUE(asset.IsTemporary());
    EXPECT_EQ(asset.GetWorkingFile(), "/tmp/_x0002.wav");
}

TEST(Asset, NamesKindsAndEquality) {
    TitledAsset sunset("Sunset");
    sunset.SetWorkingFile("/aux/TemporaryFiles/_x0007.bmp");
    // The title is followed by the working file's name without folder and extension. A temporary
    // working file is not shown, and a plain asset without a title goes by the name of its file.
    EXPECT_EQ(sunset.GetDisplayName(nullptr), "Sunset [_x0007]");
    Asset temporary;
    temporary.SetTemporaryWorkingFile("/aux/TemporaryFiles/_x0008.bmp");
    EXPECT_EQ(temporary.GetDisplayName(nullptr), "");
    EXPECT_EQ(Asset("/video/clip.avi", 0, 0).GetDisplayName(nullptr), "clip");

    struct Row {
        const char* path;
        int kind;
    };
    // Extensions match in any letter case. A path without an extension gives 0, and so does .mp4.
    for (const Row& row : {Row{"/a/MOVIE.MPEG", 6}, Row{"/a/b.mp4", 0}, Row{"/a/s.Wav", 1}, Row{"/a/m.mov", 9},
                           Row{"/a/noext", 0}})
        EXPECT_EQ(Asset(row.path, 0, 0).GetMediaKind(), row.kind) << row.path;

    Asset a("/v/_x0001.avi", 5, 100);
    TitledAsset other_class("");
    other_class.SetWorkingFile("/v/_x0001.avi");
    other_class.SetInPoint(5);
    other_class.SetDuration(100);
    // Path, in point and duration agree here, so the class alone makes the two unequal.
    EXPECT_FALSE(a.IsEqual(&other_class));
    Asset copy(a);
    copy.SetTemporaryWorkingFile("/v/_x0001.avi");
    EXPECT_TRUE(a.IsEqual(&copy)) << "the flags are not compared";
    copy.SetDuration(101);
    EXPECT_TRUE(a.IsDifferent(&copy));
}

}  // namespace
}  // namespace fw
