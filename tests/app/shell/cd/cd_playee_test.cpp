// The CD tool's preview on a disc image in the simulated drive: it seeks the drive to the clip's
// place on the disc, plays the disc's own sound from there at a sound card's pace, and stops by
// itself at the clip's end.

#include "app/shell/cd/cd_playee.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "../../model/assets/asset_fixture.h"
#include "app/media/audio/cd_device.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/shell/cd/cd_asset.h"
#include "support/cd_image.h"
#include "support/simulated_cd.h"
#include "support/sound_capture.h"

namespace fw {
namespace {

namespace fs = std::filesystem;

constexpr int kFps = 25;

class CdPlayeeTest : public test::AssetFixture {
protected:
    void SetUp() override {
        test::AssetFixture::SetUp();
        Timecode::SetStandardRate(true);
        fs::create_directories(root / "disc");
        // A 10-second first track and a 20-second second one.
        image = test::MakeCdImage((root / "disc").string(), {750, 1500});
        drive.Insert(image.cue);
        ASSERT_TRUE(device.Open());
        asset = new CdAsset("Summer Album", 20 * kFps, device.GetDiscId(), 1, "Second Song");
        asset->DisableRip();
        // Two seconds from 3 s into the second track, placed at 5 s on the time line.
        clip = new Clip(asset.Get(), 5 * kFps, asset_track::kMusic);
        clip->SetMarkIn(3 * kFps);
        clip->SetDuration(2 * kFps, false);
        clips->AddTail(clip.Get());
    }
    void TearDown() override {
        device.Close();
        test::AssetFixture::TearDown();
    }

    test::SimulatedCdDrive drive;
    test::SoundCapture sound;
    test::CdImage image;
    CdDevice device;
    RefPtr<CdAsset> asset;
    RefPtr<Clip> clip;
    RefPtr<ClipList> clips = new ClipList;
};

TEST_F(CdPlayeeTest, PlaysTheClipsPartOfTheTrackAndStopsAtItsEnd) {
    CdPlayee playee(Playee::NewId(), clips.Get(), nullptr, &device);
    EXPECT_EQ(playee.GetTypeName(), "CdPlayee");
    // 0.6 s into the clip: the second track starts at 12 s on the disc (its pregap of 2 s and the
    // 10-s first track), the mark-in adds 3 s.
    playee.Seek(Timecode::FromMilliseconds(5600));
    EXPECT_EQ(device.GetLastSeekTarget(), 12000u + 3000u + 600u);
    EXPECT_EQ(device.GetPosition(), 15600u);
    EXPECT_EQ(playee.GetMediaPosition().ToMilliseconds(), 5600);

    playee.Play();
    ASSERT_TRUE(playee.IsPlaying());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Timecode last = playee.GetPosition();
    bool moved = false;
    while (!playee.CheckEnd() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        moved = moved || playee.GetPosition() > last;
        EXPECT_GE(playee.GetPosition(), last) << "the position only moves on";
        last = playee.GetPosition();
    }
    EXPECT_FALSE(playee.IsPlaying()) << "the preview stops by itself";
    EXPECT_TRUE(moved);
    EXPECT_EQ(playee.GetPosition().ToMilliseconds(), 7000) << "it stops at the clip's end";
    EXPECT_EQ(device.GetStatus(MCI_STATUS_MODE, -1, 0), DWORD(MCI_MODE_STOP));

    // What reached the sound card begins with the disc's own sound at 3.6 s into the second track.
    const std::vector<int16_t> played = sound.Samples16();
    const size_t first_sector = 750 + 3 * 75 + 45;
    const std::vector<uint8_t> expected = test::CdImageBytes(image, int32_t(first_sector), 75);
    ASSERT_GE(played.size() * 2, expected.size());
    EXPECT_EQ(std::memcmp(played.data(), expected.data(), expected.size()), 0);
    // About 1.4 s were played; a stop may leave the last block of the device's reads played.
    EXPECT_GE(played.size() * 2, size_t(75 + 30) * 2352);
    EXPECT_LT(played.size() * 2, size_t(4 * 75) * 2352);
}

TEST_F(CdPlayeeTest, WhereNoCdClipLiesNothingSeeks) {
    CdPlayee playee(Playee::NewId(), clips.Get(), nullptr, &device);
    playee.Seek(Timecode::FromMilliseconds(5000));
    ASSERT_EQ(device.GetLastSeekTarget(), 15000u);
    playee.Seek(Timecode::FromMilliseconds(1000));
    EXPECT_EQ(device.GetLastSeekTarget(), 15000u) << "before the clip";
    EXPECT_EQ(playee.GetPosition().ToMilliseconds(), 1000) << "the position is kept all the same";
    playee.ExecuteSeek(Timecode::FromMilliseconds(6000), 0, 1);
    EXPECT_EQ(device.GetLastSeekTarget(), 16000u);
    EXPECT_EQ(playee.GetPlayMode(), 0);
}

}  // namespace
}  // namespace fw
