// The pass-through CD reader on the simulated pass-through library: the scan finds the CD-ROM drive
// behind its letter and the first read command that really returns audio, a copy holds exactly the
// image's bytes read ten sectors at a time, the drive gets its speed, lock and block size back, and a
// copy that fails or is cancelled leaves no file.

#include "app/media/audio/aspi_ripper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "app/media/audio/cd_device.h"
#include "platform/system/registry.h"
#include "support/cd_image.h"
#include "support/file_bytes.h"
#include "support/simulated_aspi.h"
#include "support/simulated_cd.h"
#include "support/test_home.h"

namespace fw {
namespace {

namespace fs = std::filesystem;
using Model = test::SimulatedAspi::Model;

// Tracks of 10 s and 20 s.
const std::vector<int32_t> kTracks = {750, 1500};

struct AspiRipperTest : ::testing::Test {
    test::TestHome home;
    fs::path folder = home.MakeFolder("cd");
    test::CdImage image = test::MakeCdImage(folder.string(), kTracks);
    // The system's drive gives the device its letter.
    test::SimulatedCdDrive drive;

    // The reader setting the last test stores stays in the test's own registry.
    void SetUp() override {
        CloseRegistry();
        drive.Insert(image.cue);
    }
    void TearDown() override { CloseRegistry(); }
    std::vector<uint8_t> Data(const fs::path& wav) {
        const std::string bytes = test::ReadFileBytes(wav);
        return std::vector<uint8_t>(bytes.begin() + 44, bytes.end());
    }
};

TEST_F(AspiRipperTest, TheScanFindsTheDriveAndAReadCommandThatReturnsAudio) {
    const struct {
        Model model;
        int method;
    } cases[] = {{Model::kReadCd, 0}, {Model::kBlockSizeRead, 2}, {Model::kLazyReadCd, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        test::SimulatedAspi aspi(image, c.model);
        AspiRipper ripper;
        ASSERT_EQ(ripper.DeviceCount(), 1u) << "the disk at target 0 is no CD drive";
        CdHandle& device = ripper.Device(0);
        EXPECT_EQ(device.Target(), 1);
        EXPECT_EQ(device.Letter(), "D");
        EXPECT_STREQ(device.Identification(), "TALVERNE");
        EXPECT_STREQ(device.Identification() + 9, "SIM CD-ROM DRIVE");
        EXPECT_EQ(device.ReadMethod(), c.method);
        // Two tracks at 00:02:00 and 00:12:00.
        EXPECT_EQ(device.GetDiscFingerprint(), 0x00000200u + 0x00000C00u);
        EXPECT_EQ(ripper.FindDeviceByFingerprint(0x0E00), 0);
        EXPECT_EQ(ripper.FindDeviceByFingerprint(0x1234), -1);
        // Case counts when choosing a drive.
        EXPECT_TRUE(ripper.SelectDrive("D"));
        EXPECT_FALSE(ripper.SelectDrive("d"));
        EXPECT_FALSE(ripper.SelectDrive("E"));
    }
}

TEST_F(AspiRipperTest, ACopyHoldsTheDiscsBytesAndTheDriveGetsItsSpeedLockAndBlockSizeBack) {
    test::SimulatedAspi aspi(image, Model::kBlockSizeRead);
    aspi.SetSpeed(1764);
    AspiRipper ripper;
    ASSERT_EQ(ripper.Device(0).ReadMethod(), 2);

    // While the copy runs the tray stays shut and the speed steady.
    struct Watch final : RipProgress {
        explicit Watch(test::SimulatedAspi& aspi) : aspi(aspi) {}
        void SetRange(int, int) override {}
        void SetStep(int) override {}
        void SetPosition(int position) override {
            last = position;
            held = held && aspi.Locked() && aspi.Speed() == aspi::kRipSpeed && !aspi.Eject();
        }
        test::SimulatedAspi& aspi;
        bool held = true;
        int last = -1;
    } watch(aspi);
    const fs::path out = folder / "copy.wav";
    // A lower-case letter still finds the drive for a copy: 4 s from 1 s into the first track.
    ASSERT_TRUE(ripper.Rip("d", out.string(), 1000, 4000, &watch));
    EXPECT_TRUE(watch.held);
    EXPECT_EQ(watch.last, 100);
    EXPECT_EQ(Data(out), test::CdImageBytes(image, 75, 300));
    const std::string bytes = test::ReadFileBytes(out);
    EXPECT_EQ(bytes.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(uint8_t(bytes[40]) | uint8_t(bytes[41]) << 8 | uint8_t(bytes[42]) << 16, 300 * 2352);
    EXPECT_FALSE(aspi.Locked());
    EXPECT_EQ(aspi.Speed(), 1764);
    EXPECT_EQ(aspi.BlockLength(), 2048u);
    const auto commands = aspi.Commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), aspi::kPreventAllowRemoval), commands.end());

    // 25 sectors are read as 10, 10 and 5; no length writes only the header.
    ASSERT_TRUE(ripper.Rip("D", out.string(), 0, 334, nullptr));
    EXPECT_EQ(ripper.ChunkSizes(), (std::vector<int>{10, 10, 5}));
    ASSERT_TRUE(ripper.Rip("D", out.string(), 0, 0, nullptr));
    EXPECT_EQ(fs::file_size(out), 44u);
}

TEST_F(AspiRipperTest, ACopyThatFailsOrIsCancelledLeavesNoFileAndAnUnlockedDrive) {
    test::SimulatedAspi aspi(image, Model::kReadCd);
    AspiRipper ripper;
    const fs::path out = folder / "short.wav";
    aspi.FailReadsFrom(400);
    EXPECT_FALSE(ripper.Rip("D", out.string(), 0, 10000, nullptr));
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(aspi.Locked());

    // The user cancels once a fifth is copied; the reader slows down from there so that the cancel
    // comes while it runs.
    aspi.FailReadsFrom(-1);
    struct Slow final : RipProgress {
        void SetRange(int, int) override {}
        void SetStep(int) override {}
        void SetPosition(int position) override {
            if (position < 20)
                return;
            reached = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::atomic<bool> reached{false};
    } slow;
    std::thread stopper([&] {
        while (!slow.reached)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ripper.Stop();
    });
    EXPECT_FALSE(ripper.Rip("D", out.string(), 0, 30000, &slow));
    stopper.join();
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(aspi.Locked());
    EXPECT_TRUE(aspi.Eject());
}

TEST_F(AspiRipperTest, WithoutTheLibraryNoDriveIsKnownAndTheSettingChoosesTheReader) {
    AspiRipper ripper;
    EXPECT_EQ(ripper.DeviceCount(), 0u);
    EXPECT_FALSE(ripper.SelectDrive("D"));
    EXPECT_FALSE(ripper.Rip("D", (folder / "none.wav").string(), 0, 1000, nullptr));
    EXPECT_FALSE(fs::exists(folder / "none.wav"));

    Settings settings;
    settings.Load();
    SetSettings(&settings);
    EXPECT_EQ(dynamic_cast<AspiRipper*>(MakeCdRipper().get()), nullptr);
    settings.SetString(HKEY_CURRENT_USER, "Preferences", kCdAccessSetting, kCdAccessPassThrough);
    EXPECT_NE(dynamic_cast<AspiRipper*>(MakeCdRipper().get()), nullptr);
    SetSettings(nullptr);
}

}  // namespace
}  // namespace fw
