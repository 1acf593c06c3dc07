// The CD track reader on a disc image in the simulated drive: the table of contents and identity as
// the hand-written cue sheet lays them out, copies that hold exactly the image's bytes, copies that
// fail leaving no file, and questions about the disc from another thread while a copy runs.

#include "app/media/audio/xp_ripper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "support/cd_image.h"
#include "support/file_bytes.h"
#include "support/simulated_cd.h"
#include "support/test_home.h"

namespace fw {
namespace {

namespace fs = std::filesystem;

// Tracks of 10 s, 20.5 s and 3 s.
const std::vector<int32_t> kTracks = {750, 1538, 225};

struct RipperFixture : ::testing::Test {
    test::TestHome home;
    fs::path folder = home.MakeFolder("cd");
    test::CdImage image = test::MakeCdImage(folder.string(), kTracks);
    test::SimulatedCdDrive drive;
    XpRipper ripper;

    void SetUp() override { drive.Insert(image.cue); }
    std::vector<uint8_t> Data(const fs::path& wav) {
        const std::string bytes = test::ReadFileBytes(wav);
        return std::vector<uint8_t>(bytes.begin() + 46, bytes.end());
    }
};

TEST_F(RipperFixture, ReadsTheTableOfContentsAsTheCueSheetLaysItOut) {
    EXPECT_EQ(ripper.GetTrackCount("D"), 3);
    EXPECT_FALSE(ripper.IsOpen());
    // Addresses count the two seconds before the first track.
    EXPECT_EQ(ripper.GetTrackStart("D", 0), 2000u);
    EXPECT_EQ(ripper.GetTrackStart("D", 1), 12000u);
    EXPECT_EQ(ripper.GetTrackStart("D", 2), 32506u);  // 00:32:38
    std::vector<DWORD> lengths;
    ripper.GetTrackLengths("D", &lengths);
    ASSERT_EQ(lengths.size(), 3u);
    EXPECT_EQ(lengths[0], 10000u);
    EXPECT_EQ(lengths[2], 3000u);  // to the lead-out
    // 00:02:00, 00:12:00 and 00:32:38, summed byte by byte.
    EXPECT_EQ(ripper.GetDiscId("D"), "XP3020c46");
    // The device path names the same drive; a letter with a colon does not.
    EXPECT_EQ(ripper.GetTrackCount(test::SimulatedCdDrive::kPath), 3);
    EXPECT_EQ(ripper.GetTrackCount("D:"), 0);
    EXPECT_EQ(ripper.GetDiscId("E"), "");
    EXPECT_TRUE(ripper.SelectDrive("D"));
    EXPECT_FALSE(ripper.SelectDrive("E"));
}

TEST_F(RipperFixture, CopiesTheImagesBytesOfTheRange) {
    struct Case {
        unsigned start_ms, length_ms;
        int32_t lba, sectors;
    };
    // Whole thirds of a second; a start of 2000 ms is sector 150; 500 ms reads one block of 25.
    for (const Case c : {Case{0, 1000, 0, 75}, Case{2000, 500, 150, 25}, Case{10000, 3000, 750, 225}}) {
        SCOPED_TRACE(c.start_ms);
        const fs::path out = folder / "track.wav";
        ASSERT_TRUE(ripper.Rip("D", out.string(), c.start_ms, c.length_ms, nullptr));
        EXPECT_EQ(Data(out), test::CdImageBytes(image, c.lba, c.sectors));
        EXPECT_FALSE(drive.Locked());
        EXPECT_FALSE(ripper.IsOpen());
    }
}

TEST_F(RipperFixture, AFailedCopyReportsFailureAndLeavesNoFile) {
    const fs::path out = folder / "track.wav";
    drive.FailReadsFrom(100);
    EXPECT_FALSE(ripper.Rip("D", out.string(), 0, 3000, nullptr));
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(drive.Locked());
    drive.FailReadsFrom(-1);
    // Past the disc's end.
    EXPECT_FALSE(ripper.Rip("D", out.string(), 33000, 3000, nullptr));
    EXPECT_FALSE(fs::exists(out));
    drive.Insert("");
    EXPECT_FALSE(ripper.Rip("D", out.string(), 0, 1000, nullptr));
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(ripper.Rip("Z", out.string(), 0, 1000, nullptr));
}

TEST_F(RipperFixture, ACancelFromAnotherThreadEndsTheCopy) {
    struct Canceller : RipProgress {
        XpRipper* ripper;
        int positions = 0;
        void SetRange(int, int) override {}
        void SetStep(int) override {}
        void SetPosition(int position) override {
            if (position > 0 && positions++ == 0)
                std::thread([this] { ripper->Cancel(); }).join();
        }
    } canceller;
    canceller.ripper = &ripper;
    const fs::path out = folder / "track.wav";
    EXPECT_FALSE(ripper.Rip("D", out.string(), 0, 20000, &canceller));
    EXPECT_FALSE(fs::exists(out));
    EXPECT_LT(drive.SectorsRead(), 1500);
}

// The CD tool asks the reader once a second whether its disc is still in, and about a new disc's
// tracks, while a clip's part of a track is being copied on the progress dialog's worker.
TEST_F(RipperFixture, QuestionsFromAnotherThreadDuringACopyNeitherStopNorSpoilIt) {
    std::mutex lock;
    std::condition_variable changed;
    int polls = 0;
    std::atomic<int> wrong{0};
    std::jthread poller([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            std::vector<DWORD> lengths;
            if (ripper.GetDiscId("D") != "XP3020c46" || ripper.GetTrackCount("D") != 3 || !ripper.HasDisc("D"))
                ++wrong;
            ripper.GetTrackLengths("D", &lengths);
            if (lengths != std::vector<DWORD>{10000, 20506, 3000})
                ++wrong;
            std::lock_guard guard(lock);
            ++polls;
            changed.notify_all();
            std::this_thread::yield();
        }
    });
    // Each block waits for a question to be answered meanwhile, so the two really go on together.
    struct Interleave : RipProgress {
        std::mutex* lock;
        std::condition_variable* changed;
        int* polls;
        int stalls = 0;
        void SetRange(int, int) override {}
        void SetStep(int) override {}
        void SetPosition(int) override {
            std::unique_lock guard(*lock);
            const int seen = *polls;
            if (!changed->wait_for(guard, std::chrono::seconds(20), [&] { return *polls > seen; }))
                ++stalls;
        }
    } interleave;
    interleave.lock = &lock;
    interleave.changed = &changed;
    interleave.polls = &polls;
    for (const unsigned start_ms : {0u, 2000u, 10000u, 31000u}) {
        SCOPED_TRACE(start_ms);
        const fs::path out = folder / "track.wav";
        const int32_t lba = int32_t(start_ms * 75 / 1000);
        ASSERT_TRUE(ripper.Rip("D", out.string(), start_ms, 2000, &interleave));
        EXPECT_EQ(Data(out), test::CdImageBytes(image, lba, 150));
        EXPECT_FALSE(drive.Locked());
    }
    poller.request_stop();
    poller.join();
    EXPECT_EQ(interleave.stalls, 0);
    EXPECT_EQ(wrong, 0);
    EXPECT_FALSE(ripper.IsOpen());
}

TEST_F(RipperFixture, TheTrayOpensAndShutsUnlessLocked) {
    EXPECT_TRUE(ripper.HasDisc("D"));
    EXPECT_TRUE(ripper.Eject("D"));
    EXPECT_TRUE(drive.TrayOpen());
    EXPECT_FALSE(ripper.HasDisc("D"));
    EXPECT_EQ(ripper.GetTrackCount("D"), 0);
    EXPECT_TRUE(ripper.Load("D"));
    EXPECT_TRUE(ripper.HasDisc("D"));
    ASSERT_TRUE(ripper.OpenDrive("D"));
    EXPECT_TRUE(ripper.LockMedia());
    EXPECT_FALSE(ripper.Eject("D"));
    EXPECT_TRUE(ripper.UnlockMedia());
    EXPECT_TRUE(ripper.Eject("D"));
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// A cue sheet stands for a drive with that disc: its FILE line names the data whatever the sheet's
// own name, and a sheet that gives no sound is refused with the reason, leaving no file.
TEST(CueSheetDrive, CopiesTheFileItNamesAndRefusesWhatHoldsNoSound) {
    test::TestHome home;
    const fs::path folder = home.MakeFolder("sheets");
    std::string sound(size_t(2352) * 75 * 2, '\0');
    for (size_t i = 0; i < sound.size(); ++i) sound[i] = char(i * 2654435761u >> 11);
    std::ofstream(folder / "take \"one\".bin", std::ios::binary) << sound;
    struct Case {
        const char* name;
        const char* sheet;
        int track;  // from 1
        const char* reason;  // empty: the copy holds the file's bytes of the track
    };
    const Case cases[] = {
        {"another name", "FILE \"take \\042one\\042.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n", 1, ""},
        {"missing file", "FILE \"gone.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n", 1,
         "names the file"},
        {"no index", "FILE \"take \\042one\\042.bin\" BINARY\n  TRACK 01 AUDIO\n  TRACK 02 AUDIO\n", 1,
         "track 1 of the cue sheet"},
        {"data track", "FILE \"take \\042one\\042.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                       "  TRACK 02 MODE1/2352\n    INDEX 01 00:01:00\n", 2, "is a data track"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path cue = folder / (std::string(c.name) + ".cue");
        std::ofstream(cue) << c.sheet;
        const fs::path out = folder / "copy.wav";
        fs::remove(out);
        XpRipper ripper;
        const int count = ripper.GetTrackCount(cue.string());
        bool copied = false;
        if (count >= c.track) {
            std::vector<DWORD> lengths;
            ripper.GetTrackLengths(cue.string(), &lengths);
            const DWORD start = ripper.GetTrackStart(cue.string(), c.track - 1) - ripper.GetTrackStart(cue.string(), 0);
            copied = ripper.Rip(cue.string(), out.string(), start, lengths[size_t(c.track - 1)], nullptr);
        }
        if (*c.reason == '\0') {
            ASSERT_TRUE(copied) << ripper.LastError();
            const std::string bytes = test::ReadFileBytes(out);
            EXPECT_EQ(bytes.substr(46), sound);
            continue;
        }
        EXPECT_FALSE(copied);
        EXPECT_NE(ripper.LastError().find(c.reason), std::string::npos) << ripper.LastError();
        EXPECT_NE(ripper.LastError().find(cue.string()), std::string::npos) << ripper.LastError();
        EXPECT_FALSE(fs::exists(out));
    }
}

}  // namespace
}  // namespace fw
