/*
 * Checks how DiskSpace rounds capture times, reports a volume's size and works out recordable
 * time. The volume tests run on the real disks of the machine, so they ask statvfs or DiskSpace
 * itself for the sizes to compare with.
 */
#include "app/disc/disk_space.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/statvfs.h>

#include "app/model/movie_format.h"

namespace fw {
namespace {

TEST(DiskSpace, CaptureDisplayRoundsBySize) {
    struct Case { uint64_t seconds, shown; };
    // Times are rounded down, in coarser steps as they grow: 67 s stays, 3:37 becomes 3:35, 15:37
    // becomes 15:00, 29:59 becomes 25:00 and 123 minutes become 120.
    for (const auto& c : {Case{15 * 60 + 37, 15 * 60}, Case{3 * 60 + 37, 3 * 60 + 35},
                          Case{123 * 60, 120 * 60}, Case{25 * 60 + 299, 25 * 60}, Case{5 * 60 + 9, 5 * 60},
                          Case{60 + 7, 67}}) {
        EXPECT_EQ(DiskSpace::RoundCaptureSeconds(c.seconds), c.shown) << c.seconds;
    }
}

TEST(DiskSpace, AnswersTheVolumeOfAPathIn64Bits) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = tmp && *tmp ? tmp : "/tmp";
    struct statvfs st {};
    ASSERT_EQ(::statvfs(dir.c_str(), &st), 0);
    // Neither the folder nor the file exists, so the answer has to come from the volume of the
    // folder above them.
    DiskSpace space(dir + "/not-yet-made/file.avi");
    const uint64_t total = uint64_t{st.f_blocks} * st.f_frsize / 1024;
    EXPECT_EQ(space.GetTotalKB(), total);
    EXPECT_GT(space.GetFreeKB(), 0u);
    // Other programs write meanwhile: the two answers need only add up to about the whole.
    EXPECT_NEAR(double(space.GetFreeKB() + space.GetUsedKB()), double(total), total * 0.02 + 1);
    EXPECT_TRUE(space.GetMaxFileSizeGB() == 2048 || space.GetMaxFileSizeGB() == 4);
    EXPECT_EQ(space.GetMaxFileSizeGB(true), 256u);
}

TEST(DiskSpace, ZeroRateAndUnreadableVolumeGiveZero) {
    DiskSpace space("relative/never/there");
    EXPECT_EQ(space.GetCaptureSecondsLeft(0.0), 0u);
    EXPECT_EQ(space.GetRecordableSeconds(nullptr, false), 0u);
    // Start at 9 so that the zeros checked below prove that the call wrote them.
    uint64_t m = 9, s = 9;
    EXPECT_EQ(space.GetCaptureTimeLeft(0.0, m, s), 0u);
    EXPECT_EQ(m, 0u);
    EXPECT_EQ(s, 0u);
}

TEST(DiskSpace, RecordableSecondsStopAtTheLargestFile) {
    DiskSpace space("/");
    MovieFormat format;
    const double rate = format.GetTotalDataRate();
    ASSERT_GT(rate, 0);
    const uint64_t free = space.GetFreeKB() * 1024;
    const uint64_t limit = uint64_t{256} << 30;
    // The cast drops the fraction before the 95 percent is taken, and this order matters: 101.9 s
    // becomes 101 and then 95, while 95 percent of 101.9 would give 96.
    const uint64_t expected = static_cast<uint64_t>(static_cast<double>(std::min(free, limit)) / rate) * 95 / 100;
    EXPECT_EQ(space.GetRecordableSeconds(&format, true), expected);
}

}  // namespace
}  // namespace fw
