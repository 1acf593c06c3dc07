// The program's CD device on disc images in the simulated drive: the disc as the track reader and
// the media-control device see it, the identity that tells one disc from another, and the tray.

#include "app/media/audio/cd_device.h"

#include <gtest/gtest.h>

#include "app/media/audio/xp_ripper.h"
#include "support/cd_image.h"
#include "support/simulated_cd.h"
#include "support/test_home.h"

namespace fw {
namespace {

struct CdDeviceFixture : ::testing::Test {
    test::TestHome home;
    test::SimulatedCdDrive drive;
    // Track lengths are in CD sectors, 75 to the second: 750 is 10000 ms, 1538 is 20506 ms once
    // the fraction is cut off, and 225 is 3000 ms.
    test::CdImage image = test::MakeCdImage(home.MakeFolder("cd").string(), {750, 1538, 225});

    void SetUp() override { drive.Insert(image.cue); }
};

TEST_F(CdDeviceFixture, AnswersTheDiscInTheFirstDrive) {
    EXPECT_EQ(GetFirstCdDriveLetter(), "D");
    EXPECT_EQ(GetCdDriveLetter(1), "");
    CdDevice device;
    EXPECT_EQ(device.GetDriveLetter(), "D");
    EXPECT_TRUE(device.MediaPresent());
    EXPECT_EQ(device.GetTrackCount(), 3);
    EXPECT_EQ(device.GetTrackPosition(1) - device.GetTrackPosition(0), 10000u);
    std::vector<DWORD> lengths;
    device.GetTrackLengths(&lengths);
    EXPECT_EQ(lengths, (std::vector<DWORD>{10000, 20506, 3000}));
    EXPECT_TRUE(device.SelectRipperDrive());
    // The media-control device sees the same disc.
    device.SetTimeFormat(MCI_FORMAT_MILLISECONDS);
    // The status counts tracks from 1 and GetTrackPosition from 0, so 2 and 1 mean the same track.
    // The time format has to be milliseconds for the two values to compare.
    EXPECT_EQ(device.GetStatus(MCI_STATUS_POSITION, 2, 0), device.GetTrackPosition(1));
}

TEST_F(CdDeviceFixture, TellsOneDiscFromAnother) {
    CdDevice device;
    const std::string id = device.GetDiscId();
    EXPECT_TRUE(id.starts_with("XP3"));
    EXPECT_TRUE(device.IsDiscInserted(id));
    // An empty id, which is also what GetDiscId gives without a disc, matches nothing even while a
    // disc is in.
    EXPECT_FALSE(device.IsDiscInserted(""));
    // The other disc differs by a single sector in its second track, and that must be enough to
    // change the id.
    drive.Insert(test::MakeCdImage(home.MakeFolder("other").string(), {750, 1539, 225}).cue);
    EXPECT_FALSE(device.IsDiscInserted(id));
    EXPECT_NE(device.GetDiscId(), id);
    ASSERT_TRUE(device.Eject());
    EXPECT_TRUE(drive.TrayOpen());
    EXPECT_FALSE(device.MediaPresent());
    EXPECT_EQ(device.GetDiscId(), "");
    ASSERT_TRUE(device.Load());
    EXPECT_TRUE(device.MediaPresent());
}

TEST_F(CdDeviceFixture, ADriveThatIsNotThereAnswersNothing) {
    CdDevice device("Q");
    EXPECT_FALSE(device.Open());
    EXPECT_FALSE(device.MediaPresent());
    EXPECT_EQ(device.GetTrackCount(), 0);
    EXPECT_EQ(device.GetDiscId(), "");
    EXPECT_FALSE(device.SelectRipperDrive());
    EXPECT_TRUE(device.SetDriveLetter("D"));
    // The result tells whether the letter changed, so naming the same drive again gives false.
    EXPECT_FALSE(device.SetDriveLetter("D"));
    // The same object works once it has a drive that exists, without being made anew.
    EXPECT_EQ(device.GetTrackCount(), 3);
}

}  // namespace
}  // namespace fw
