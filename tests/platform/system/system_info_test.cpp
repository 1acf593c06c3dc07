/*
 * Compares what the platform layer reports about the machine, its volumes and the program with
 * answers from other sources. Most expected values come from Ask, which runs a standard
 * command-line tool, so the checks hold on differing machines without fixed numbers. The volume
 * watcher is tested in a forked child that mounts in its own namespace and reports through its
 * exit code. Where the system lacks the rights or a suitable volume, that test is skipped and not
 * failed.
 */
#include "platform/system/system_info.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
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
    // Each call overwrites the same file, so answers must be fetched one at a time. The
    // redirection is appended to the command and so applies to the last tool of a pipeline. A tool
    // that is missing or prints nothing leaves the file empty, and the answer is then an empty
    // string.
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
    // 64u << 20 is 64 MiB, a floor that only rules out a zero or a value in the wrong unit.
    EXPECT_GT(memory.total_physical, 64u << 20);
    EXPECT_LE(memory.available_physical, memory.total_physical);
    EXPECT_LE(memory.memory_load, 100u);
    EXPECT_GT(memory.process_resident, 0u);
    EXPECT_GE(memory.process_peak_resident, memory.process_resident);
}

TEST(Volume, FindsTheMountAndSpaceOfAPath) {
    const std::string home = fw::test::ProcessHome().Root().string();
    // The file and its folders do not exist, as with a movie about to be written, so the lookup
    // has to climb to the home folder.
    const auto volume = fw::GetVolumeInfo(home + "/not/yet/made.avi");  // the nearest existing parent counts
    ASSERT_TRUE(volume);
    // df prints a heading first, and tail keeps only the value below it.
    EXPECT_EQ(volume->mount_point, Ask("df --output=target '" + home + "' | tail -1"));
    EXPECT_EQ(volume->file_system, Ask("df --output=fstype '" + home + "' | tail -1"));
    EXPECT_EQ(fw::MountPointOf(home), volume->mount_point);
    EXPECT_GT(volume->total_bytes, 0u);
    EXPECT_LE(volume->free_bytes, volume->total_bytes);
    EXPECT_GT(volume->block_size, 0u);
    // FAT32 cannot hold a file of 4 GiB or more, so vfat is the one type expected to refuse large
    // files.
    EXPECT_EQ(volume->takes_large_files, volume->file_system != "vfat");
    const auto free = fw::FreeSpace(home);
    ASSERT_TRUE(free);
    EXPECT_GT(*free, 0u);
    EXPECT_EQ(fw::MountPointOf("/"), "/");
    // The serial is the file system's identifier where it has one, as the mount tool reports it.
    std::string uuid = Ask("findmnt -no UUID -T '" + home + "'");
    // Keeps the hexadecimal digits and then the last eight of them, which fit in 32 bits. An
    // identifier of 1234-ABCD becomes 1234ABCD and so 0x1234ABCD; a long one with 32 digits keeps
    // only its tail.
    std::string hex;
    for (const char c : uuid) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            hex += c;
    }
    if (hex.size() > 8)
        hex = hex.substr(hex.size() - 8);
    // Without an identifier the serial must be 0; the check for an empty string also keeps
    // std::stoul from throwing.
    EXPECT_EQ(volume->serial, hex.empty() ? 0u : static_cast<uint32_t>(std::stoul(hex, nullptr, 16)));
    EXPECT_EQ(volume->label, Ask("findmnt -no LABEL -T '" + home + "'"));
    // Kernel file systems such as proc are mounted too but must not be listed as volumes.
    for (const auto& listed : fw::ListVolumes()) {
        EXPECT_FALSE(listed.mount_point.empty());
        EXPECT_NE(listed.file_system, "proc");
    }
}

// Exit codes of the child that mounts in a namespace of its own.
enum WatchResult { kSeenBoth = 0, kNoNamespace = 77, kNotAVolume = 78 };

TEST(VolumeWatcher, HearsAVolumeArriveAndGo) {
    // Both folders are made before the fork, so the parent and the child agree on their paths.
    const auto source = fw::test::ProcessHome().MakeFolder("watched-source");
    const auto target = fw::test::ProcessHome().MakeFolder("watched-mount");
    const pid_t child = fork();
    if (child == 0) {
        // A private mount namespace: nothing mounted here is seen outside this child.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            // The child leaves through _exit so that it never returns into the test runner; the
            // parent turns this code into a skip.
            _exit(kNoNamespace);
        }
        // The callback writes the path before it sets the event, and the child reads the path only
        // after a successful wait, so the strings need no lock.
        fw::Event arrived(fw::Event::Reset::kManual), removed(fw::Event::Reset::kManual);
        std::string arrived_at, removed_at;
        fw::VolumeWatcher watcher([&](const fw::VolumeChange& change) {
            if (change.kind == fw::VolumeChange::Kind::kArrived) {
                arrived_at = change.volume.mount_point;
                arrived.Set();
            } else {
                removed_at = change.volume.mount_point;
                removed.Set();
            }
        });
        // The watcher must be running before the mount below, or the arrival could pass unseen.
        if (!watcher.IsWatching())
            _exit(1);
        if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
            _exit(kNoNamespace);
        // A bind mount counts as a volume only if ListVolumes accepts the file system beneath it.
        // If it does not, no arrival can be expected, and the child stops here with its own code.
        const auto listed = fw::ListVolumes();
        const bool is_volume = std::any_of(listed.begin(), listed.end(), [&](const fw::VolumeInfo& v) {
            return v.mount_point == target.string();
        });
        if (!is_volume)
            _exit(kNotAVolume);
        // Codes 2 and 3 tell a missed or wrong arrival from a missed or wrong removal.
        if (!arrived.Wait(5000) || arrived_at != target.string())
            _exit(2);
        umount(target.c_str());
        if (!removed.Wait(5000) || removed_at != target.string())
            _exit(3);
        _exit(kSeenBoth);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The two skip codes are handled first, so any other nonzero code is a real failure.
    if (WEXITSTATUS(status) == kNoNamespace)
        GTEST_SKIP() << "no right to mount in a namespace of our own";
    if (WEXITSTATUS(status) == kNotAVolume)
        GTEST_SKIP() << "the test's home is not on a device volume";
    EXPECT_EQ(WEXITSTATUS(status), kSeenBoth);
}

TEST(Version, ComesFromTheProjectVersion) {
    const auto& version = fw::ProgramVersion();
    EXPECT_EQ(version.Item("CompanyName"), "Talverne Systems");
    EXPECT_EQ(version.Item("ProductName"), "Framewell");
    EXPECT_EQ(version.Item("FileVersion"), "9.4.3.61");
    EXPECT_EQ(version.Item("ProductVersion"), "9.4");
    EXPECT_EQ(version.file_version_numbers[0], 9);
    // An unknown item gives an empty string and not an error.
    EXPECT_EQ(version.Item("NoSuchItem"), "");
}

TEST(KeepAwake, HoldsTheLockOrSaysWhyNot) {
    // The object stays alive through the query below, so its lock can still be listed.
    fw::KeepAwake awake("rendering a movie");
    EXPECT_FALSE(awake.Status().empty());
    if (awake.IsActive()) {
        // grep -c prints the number of matching lines, so anything but 0 means the system lists
        // the lock. Where no lock could be had, only the status text is checked.
        EXPECT_NE(Ask("systemd-inhibit --list --no-legend | grep -c Framewell"), "0");
    }
}

}  // namespace
