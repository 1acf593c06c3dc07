// The CD track asset on a disc image in the simulated drive: the part of the track a clip needs is
// copied with its margin into a working WAV file holding the disc's own bytes, a failed copy leaves
// nothing that could pass for prepared, and the asset keeps its disc and range in the project.

#include "app/shell/cd/cd_asset.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../../model/assets/asset_fixture.h"
#include "../../model/archive_round_trip.h"
#include "app/media/audio/cd_device.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "common/xml/xml_document.h"
#include "common/xml/xml_node.h"
#include "support/cd_image.h"
#include "support/file_bytes.h"
#include "support/simulated_cd.h"

namespace fw {
namespace {

namespace fs = std::filesystem;

constexpr int kFps = 25;
// A 10-second first track and a 3-minute second one.
const std::vector<int32_t> kTracks = {750, 13500};

class CdAssetTest : public test::AssetFixture {
protected:
    void SetUp() override {
        test::AssetFixture::SetUp();
        // The disc's own bytes are copied only with the automatic CD input; an earlier test of the
        // options may have stored another one in the process's settings.
        _settings.SetCdCaptureInput("");
        Timecode::SetStandardRate(true);
        fs::create_directories(root / "disc");
        image = test::MakeCdImage((root / "disc").string(), kTracks);
        drive.Insert(image.cue);
        // The program's one CD device keeps the drive it found when it was first used, which may
        // have been before this drive was plugged in: hand it the drive, as the options do.
        GetCdDevice()->SetDriveLetter(GetFirstCdDriveLetter());
        disc_id = GetCdDevice()->GetDiscId();
        ASSERT_FALSE(disc_id.empty());
        asset = new CdAsset("Summer Album", 180 * kFps, disc_id, 1, "Second Song");
    }
    RefPtr<Clip> ClipOf(int mark_in_s, int duration_s) {
        RefPtr<Clip> clip = new Clip(asset.Get(), 0, asset_track::kMusic);
        clip->SetMarkIn(mark_in_s * kFps);
        clip->SetDuration(duration_s * kFps, false);
        return clip;
    }
    std::vector<uint8_t> Samples(const std::string& wav) {
        const std::string bytes = test::ReadFileBytes(wav);
        return {bytes.begin() + std::min<size_t>(46, bytes.size()), bytes.end()};
    }
    size_t WorkingFiles() {
        size_t count = 0;
        if (!fs::exists(root / "Auxiliary Files"))
            return 0;
        for (const auto& entry : fs::recursive_directory_iterator(root / "Auxiliary Files"))
            count += entry.path().extension() == ".wav";
        return count;
    }

    test::SimulatedCdDrive drive;
    test::CdImage image;
    std::string disc_id;
    RefPtr<CdAsset> asset;
};

TEST_F(CdAssetTest, CopiesTheClipsPartWithItsMarginFromTheDisc) {
    RefPtr<Clip> clip = ClipOf(4, 20);
    EXPECT_TRUE(asset->NeedsPreparation(clip.Get()));
    ASSERT_TRUE(asset->Prepare(clip.Get(), false));
    // Mark-in 4 s less the 10-s margin starts at 0; the margin and the 20 s make 30 s.
    EXPECT_EQ(int32_t(asset->GetRipStart()), 0);
    EXPECT_EQ(int32_t(asset->GetRipLength()), 30 * kFps);
    EXPECT_EQ(int32_t(asset->GetPreparedStart()), 0);
    const std::string wav = asset->GetFile(0);
    ASSERT_FALSE(wav.empty());
    EXPECT_EQ(Samples(wav), test::CdImageBytes(image, 750, 30 * 75));
    ASSERT_NE(asset->GetWorkingMedia(), nullptr);
    EXPECT_NEAR(double(asset->GetWorkingMedia()->GetDuration().ToMilliseconds()), 30000, 40);
    EXPECT_FALSE(asset->NeedsPreparation(clip.Get()));
    EXPECT_TRUE(asset->NeedsPreparation(ClipOf(20, 20).Get()));
    // A clip to the track's end copies up to the end and no further.
    RefPtr<Clip> last = ClipOf(170, 10);
    ASSERT_TRUE(asset->Prepare(last.Get(), false));
    EXPECT_EQ(int32_t(asset->GetRipStart()), 160 * kFps);
    EXPECT_EQ(int32_t(asset->GetRipLength()), 20 * kFps);
}

TEST_F(CdAssetTest, AFailedCopyLeavesNoFileAndNothingPrepared) {
    drive.FailReadsFrom(750 + 900);
    RefPtr<Clip> clip = ClipOf(4, 20);
    EXPECT_FALSE(asset->Prepare(clip.Get(), false));
    EXPECT_EQ(WorkingFiles(), 0u);
    EXPECT_EQ(asset->GetFile(0), "");
    EXPECT_EQ(int32_t(asset->GetRipLength()), 0);
    EXPECT_TRUE(asset->NeedsPreparation(clip.Get()));
    // Not tried again until forced.
    drive.FailReadsFrom(-1);
    EXPECT_FALSE(asset->Prepare(clip.Get(), false));
    EXPECT_TRUE(asset->Prepare(clip.Get(), true));
    EXPECT_EQ(WorkingFiles(), 1u);
}

TEST_F(CdAssetTest, ADiscThatIsNotInTheDriveIsNotCopied) {
    fs::create_directories(root / "other");
    drive.Insert(test::MakeCdImage((root / "other").string(), {1500}).cue);
    RefPtr<Clip> clip = ClipOf(4, 20);
    EXPECT_FALSE(asset->Prepare(clip.Get(), false));
    EXPECT_TRUE(asset->IsRipDisabled());
    EXPECT_FALSE(asset->IsOnDrive());
    EXPECT_EQ(WorkingFiles(), 0u);
    drive.Insert(image.cue);
    EXPECT_TRUE(asset->IsOnDrive());
    EXPECT_TRUE(asset->Prepare(clip.Get(), true));
}

TEST_F(CdAssetTest, KeepsItsDiscTrackAndRangeInTheProject) {
    RefPtr<Clip> clip = ClipOf(30, 20);
    ASSERT_TRUE(asset->Prepare(clip.Get(), false));
    RefPtr<CdAsset> read = test::ThroughArchive(*asset);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetDiscId(), disc_id);
    EXPECT_EQ(read->GetTrackIndex(), 1);
    EXPECT_EQ(read->GetSongTitle(), "Second Song");
    EXPECT_EQ(read->GetPath(), "Summer Album");
    EXPECT_EQ(read->GetFile(0), asset->GetFile(0));
    EXPECT_EQ(int32_t(read->GetRipStart()), 20 * kFps);
    EXPECT_EQ(int32_t(read->GetRipLength()), 30 * kFps);
    EXPECT_FALSE(read->NeedsPreparation(clip.Get()));

    XmlDocument document;
    ASSERT_EQ(document.CreateNew("Clip"), 0);
    ASSERT_TRUE(asset->WriteToXml(document.root));
    std::string text;
    ASSERT_TRUE(document.root->GetChildText("TrackNumber", text));
    EXPECT_EQ(text, "2");
    ASSERT_TRUE(document.root->GetChildText("CDId", text));
    EXPECT_EQ(text, disc_id);
    CdAsset from_xml;
    ASSERT_TRUE(from_xml.ReadFromXml(document.root));
    EXPECT_EQ(from_xml.GetTrackIndex(), 1);
    EXPECT_EQ(from_xml.GetDiscId(), disc_id);
    EXPECT_EQ(from_xml.GetSongTitle(), "Second Song");
    EXPECT_EQ(from_xml.GetPath(), "Summer Album");
    EXPECT_EQ(from_xml.GetFile(0), asset->GetFile(0));
    EXPECT_EQ(int32_t(from_xml.GetDuration()), 180 * kFps);
    // A track number of 0 names no track and leaves the index alone.
    XmlDocument zero;
    ASSERT_EQ(zero.CreateNew("Clip"), 0);
    zero.root->AppendChild("TrackNumber", std::string("0"));
    ASSERT_TRUE(from_xml.ReadFromXml(zero.root));
    EXPECT_EQ(from_xml.GetTrackIndex(), 1);
}

TEST_F(CdAssetTest, AWorkingFileThatIsGoneIsForgotten) {
    RefPtr<Clip> clip = ClipOf(4, 20);
    ASSERT_TRUE(asset->Prepare(clip.Get(), false));
    asset->ReleaseMedia();
    fs::remove(asset->GetFile(0));
    EXPECT_TRUE(asset->NeedsPreparation(clip.Get()));
    EXPECT_EQ(asset->GetFile(0), "");
}

}  // namespace
}  // namespace fw
