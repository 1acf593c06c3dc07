#include "platform/system/system_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/system/keep_awake.h"
#include "platform/system/process.h"
#include "platform/system/version.h"
#include "platform/system/volume.h"
#include "support/test_home.h"

namespace {

// Runs a shell line of standard tools into a file and returns its first line: the independent answer.
std::string Ask(const std::string& command) {
    const auto out = fw::test::ProcessHome().MakeFolder("answers") / "out";
    fw::RunProcess("/bin/sh", {"-c", command + " > '" + out.string() + "' 2>/dev/null"});
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    return line;
}

TEST(SystemInfo, AgreesWithTheStandardTools) {
    EXPECT_EQ(std::to_string(fw::ProcessorCount()), Ask("nproc"));
    EXPECT_EQ(fw::UserName(), Ask("id -un"));
    EXPECT_EQ(fw::HostName(), Ask("cat /proc/sys/kernel/hostname"));
    EXPECT_FALSE(fw::UserDisplayName().empty());
    const auto memory = fw::GetMemoryStatus();
    EXPECT_GT(memory.total_physical, 64u << 20);
    EXPECT_LE(memory.available_physical, memory.total_physical);
    EXPECT_LE(memory.memory_load, 100u);
    EXPECT_GT(memory.process_resident, 0u);
    EXPECT_GE(memory.process_peak_resident, memory.process_resident);
}

TEST(Volume, FindsTheMountAndSpaceOfAPath) {
    const std::string home = fw::test::ProcessHome().Root().string();
    const auto volume = fw::GetVolumeInfo(home + "/not/yet/made.avi");  // the nearest existing parent counts
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->mount_point, Ask("df --output=target '" + home + "' | tail -1"));
    EXPECT_EQ(volume->file_system, Ask("df --output=fstype '" + home + "' | tail -1"));
    EXPECT_EQ(fw::MountPointOf(home), volume->mount_point);
    EXPECT_GT(volume->total_bytes, 0u);
    EXPECT_LE(volume->free_bytes, volume->total_bytes);
    EXPECT_GT(volume->block_size, 0u);
    EXPECT_EQ(volume->takes_large_files, volume->file_system != "vfat");
    const auto free = fw::FreeSpace(home);
    ASSERT_TRUE(free);
    EXPECT_GT(*free, 0u);
    EXPECT_EQ(fw::MountPointOf("/"), "/");
    for (const auto& listed : fw::ListVolumes()) {
        EXPECT_FALSE(listed.mount_point.empty());
        EXPECT_NE(listed.file_system, "proc");
    }
}

TEST(Version, ComesFromTheProjectVersion) {
    const auto& version = fw::ProgramVersion();
    EXPECT_EQ(version.Item("CompanyName"), "Talverne Systems");
    EXPECT_EQ(version.Item("ProductName"), "Framewell");
    EXPECT_EQ(version.Item("FileVersion"), "9.0.0.0");
    EXPECT_EQ(version.Item("ProductVersion"), "9.0");
    EXPECT_EQ(version.file_version_numbers[0], 9);
    EXPECT_EQ(version.Item("NoSuchItem"), "");
}

TEST(KeepAwake, HoldsTheLockOrSaysWhyNot) {
    fw::KeepAwake awake("rendering a movie");
    EXPECT_FALSE(awake.Status().empty());
    if (awake.IsActive()) {
        EXPECT_NE(Ask("systemd-inhibit --list --no-legend | grep -c Framewell"), "0");
    }
}

}  // namespace
