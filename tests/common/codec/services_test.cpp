/*
 * Exercises the services the codec modules share: time and frame conversion, the module search,
 * registry access, processor and volume queries, and the buffered file writer. The registry joins
 * several of them, since the module search takes its folders from it and BufferedFile its chunk
 * size and pre-extension. Values must therefore be written before the call that reads them. The
 * file tests write known patterns into folders of the test home and compare the bytes on disk
 * after FinalClose.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/codec/buffered_file.h"
#include "common/codec/module_loader.h"
#include "common/codec/params.h"
#include "common/codec/services.h"
#include "support/file_bytes.h"
#include "support/test_home.h"

namespace fw {
namespace {

constexpr const char* kCacheKey = "Software\\Talverne Systems\\Cache";

TEST(TimeCalc, ConvertsBetweenTimesAndFrames) {
    IKALTimeCalcImpl calc;
    int64_t t = 3;
    // The status reports the missing rate, yet the value is still converted: 3 frames become 3
    // seconds, 30,000,000 units of 100 ns.
    EXPECT_EQ(calc.FrameToTime(&t), kTimeCalcNoRate);  // no rate yet: one frame a second
    EXPECT_EQ(t, 30'000'000);
    // -1 passes through unchanged, here without a rate and again below with one.
    t = -1;
    calc.TimeToFrame(&t);
    EXPECT_EQ(t, -1);

    ASSERT_EQ(calc.SetFrameDuration(400'000), S_OK);
    // 400'000 is held as 4 units of 1/100 second, not reduced further to 1/25. Frame 25 is then 25
    // * 4 / 100 = 1 second.
    EXPECT_EQ(calc.UnitDuration(), 4u);
    EXPECT_EQ(calc.UnitsPerSecond(), 100u);
    t = 25;
    EXPECT_EQ(calc.FrameToTime(&t), S_OK);
    EXPECT_EQ(t, 10'000'000);
    t = 10'000'000;
    EXPECT_EQ(calc.TimeToFrame(&t), S_OK);
    EXPECT_EQ(t, 25);
    t = -1;
    calc.TimeToFrame(&t);
    EXPECT_EQ(t, -1);
    EXPECT_EQ(calc.GetFrameDuration(&t), S_OK);
    EXPECT_EQ(t, 400'000);

    ASSERT_EQ(calc.SetFrameDuration(333'667), S_OK);
    // 333'667 has no factor in common with 10,000,000, so the pair stays at full precision.
    EXPECT_EQ(calc.UnitsPerSecond(), 10'000'000u);
    EXPECT_EQ(calc.SetFrameDuration(0), kTimeCalcInvalidArg);
    EXPECT_EQ(calc.UnitDuration(), 333'667u);  // kept
    EXPECT_EQ(calc.TimeToFrame(nullptr), kTimeCalcNullPointer);
    EXPECT_EQ(calc.SetFrameDuration(100'000'000), S_OK);  // longer than a second: no division by zero
    t = 1;
    EXPECT_EQ(calc.FrameToTime(&t), S_OK);
    EXPECT_EQ(t, 100'000'000);
}

TEST(ModuleLoader, TriesTheSuitesFoldersAndNeverTheCurrentDirectory) {
    RegWrite(HKEY_LOCAL_MACHINE, "Software\\Talverne Systems\\SelkaVIDEO Settings", "SharedFiles", "/opt/shared", REG_SZ,
             nullptr);
    RegWrite(HKEY_LOCAL_MACHINE, "Software\\Talverne Systems\\Capture", "Main Path", "/opt/capture", REG_SZ, nullptr);
    std::vector<std::string> tried;
    // Stands in for the real loader and refuses every path, which forces the search through all
    // its candidates and records their order.
    const auto fail_all = [&](const std::string& path) -> HMODULE {
        tried.push_back(path);
        return nullptr;
    };
    EXPECT_EQ(LoadCodecModule("chroma.dll", "Capture", fail_all), nullptr);
    EXPECT_EQ(tried, (std::vector<std::string>{"/opt/capture/chroma.dll", "/opt/shared/chroma.dll",
                                               "/opt/shared/Filter/chroma.dll", "chroma.dll"}));

    tried.clear();
    // A name that already has a folder is tried as it is, with no search.
    LoadCodecModule("/x/chroma.dll", "Capture", fail_all);
    EXPECT_EQ(tried, (std::vector<std::string>{"/x/chroma.dll"}));

    // The third attempt, in the shared folder's "Filter" subfolder, succeeds.
    tried.clear();
    // Its address serves as a module handle that is not null; nothing in the test reads through
    // it.
    static int marker;
    const auto in_filter = [&](const std::string& path) -> HMODULE {
        tried.push_back(path);
        return path == "/opt/shared/Filter/chroma.dll" ? reinterpret_cast<HMODULE>(&marker) : nullptr;
    };
    EXPECT_EQ(LoadCodecModule("chroma.dll", nullptr, in_filter), reinterpret_cast<HMODULE>(&marker));
    // Without an application name there is no "Main Path" entry, so the "Filter" folder comes
    // second here. The search stops at the first success and the bare name is not reached.
    EXPECT_EQ(tried.size(), 2u);

    // The real loader finds only what the module list holds.
    EXPECT_EQ(LoadCodecModule("no-such-library.dll", nullptr), nullptr);
    // Begins as "x" so that the cleared first byte proves EnterModuleFolder wrote to it. With no
    // folder saved, LeaveModuleFolder has to leave the current directory alone.
    char saved[260] = "x";
    EnterModuleFolder(saved, "MpegCodecFilter.ax");
    EXPECT_EQ(saved[0], '\0');
    const auto before = std::filesystem::current_path();
    LeaveModuleFolder(saved);
    EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST(Registry, ReadsKindsAndFallsBackToTheDefaultUser) {
    DWORD number = 1234;
    // The fallback shows only while the current user has no "Level" of its own. The read from
    // HKEY_LOCAL_MACHINE further down must fail, as it has no such fallback.
    ASSERT_TRUE(RegWrite(HKEY_USERS, ".DEFAULT\\Software\\Codec", "Level", &number, REG_DWORD, nullptr));
    DWORD got = 0, size = 0;
    EXPECT_TRUE(RegRead(HKEY_CURRENT_USER, "Software\\Codec", "Level", &got, REG_DWORD, &size));
    EXPECT_EQ(got, 1234u);
    EXPECT_EQ(size, 4u);
    // Cleared so that the 0 checked afterwards shows a failed read leaves the output untouched.
    got = 0;
    EXPECT_FALSE(RegRead(HKEY_LOCAL_MACHINE, "Software\\Codec", "Level", &got, REG_DWORD, &size));
    EXPECT_EQ(got, 0u);

    int32_t negative = -77;
    // This kind keeps the number as text, so the same value can be read back as the string "-77"
    // and as the number -77.
    ASSERT_TRUE(RegWrite(HKEY_CURRENT_USER, "Software\\Codec", "Offset", &negative, kRegNumberAsText, nullptr));
    char text[32] = {};
    // The size goes in as the room in the buffer.
    DWORD text_size = sizeof text;
    EXPECT_TRUE(RegRead(HKEY_CURRENT_USER, "Software\\Codec", "Offset", text, kRegDefaultString, &text_size));
    EXPECT_STREQ(text, "-77");
    int32_t back = 0;
    EXPECT_TRUE(RegRead(HKEY_CURRENT_USER, "Software\\Codec", "Offset", &back, kRegNumberAsText, nullptr));
    EXPECT_EQ(back, -77);

    const std::string long_text(101, 'a');
    EXPECT_FALSE(RegWrite(HKEY_CURRENT_USER, "Software\\Codec", "Name", long_text.c_str(), REG_SZ, nullptr));

    ASSERT_TRUE(RegWrite(HKEY_CURRENT_USER, "Software\\Codec\\Sub", "A", "one", REG_SZ, nullptr));
    ASSERT_TRUE(RegCopyTreeDefault(HKEY_CURRENT_USER, "Software\\Codec", HKEY_LOCAL_MACHINE, "Software\\Copy"));
    char one[8] = {};
    DWORD one_size = sizeof one;
    EXPECT_TRUE(RegRead(HKEY_LOCAL_MACHINE, "Software\\Copy\\Sub", "A", one, REG_SZ, &one_size));
    EXPECT_STREQ(one, "one");
    char names[64];
    EXPECT_TRUE(RegListValueNames(HKEY_LOCAL_MACHINE, "Software\\Copy\\Sub", names, sizeof names));
    EXPECT_STREQ(names, "A");
    // The parent key and the name of the branch to remove are separate arguments; the subkey "Sub"
    // goes with it.
    EXPECT_TRUE(RegDeleteTree(HKEY_LOCAL_MACHINE, "Software", "Copy"));
    EXPECT_FALSE(RegRead(HKEY_LOCAL_MACHINE, "Software\\Copy\\Sub", "A", one, REG_SZ, &one_size));
}

TEST(Services, ProcessorWordAndVolumes) {
    const uint32_t features = ProcessorFeatures();
    EXPECT_EQ(features & 3, 3u);
    EXPECT_EQ(features & 0x3C, 0x3Cu);  // every 64-bit processor has MMX, SSE and SSE2
    const std::string home = test::ProcessHome().Root().string();
    uint64_t free_bytes = 0, total = 0;
    // The unwanted figure may be null.
    EXPECT_EQ(DiskFreeSpace(home, &free_bytes, &total, nullptr), S_OK);
    EXPECT_GT(total, 0u);
    std::string drive, folder;
    EXPECT_EQ(SplitDriveFolder("", &drive, &folder), kEmptyPath);
    EXPECT_EQ(SplitDriveFolder(home + "/file.mpg", &drive, &folder), S_OK);
    EXPECT_TRUE(IsOnDrive(drive, home + "/other.mpg"));
    EXPECT_EQ(FileSystemKind("/proc"), -1);
}

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    // 7 * i alone would repeat every 256 bytes and hide a block written to the wrong place. The
    // slow second term shifts each stretch: byte 0 is 0, byte 256 is 1 and byte 8192 is 32.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return v;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    return fw::test::ReadFileData(path);
}

// Each name gets a folder of its own, so the tests do not meet each other's files.
std::string NewFile(const std::string& name) { return (test::ProcessHome().MakeFolder("bf-" + name) / name).string(); }

// Has the bit 0x1000 that the 0x10002 further down lacks; without it Open needs a file that
// already exists.
constexpr uint32_t kWriterFlags = 0x11002;

TEST(BufferedFile, LeavesExactlyTheBytesWritten) {
    for (const size_t total : {size_t{10'000}, size_t{1}, size_t{8192}, size_t{3'000'017}}) {
        SCOPED_TRACE(total);
        const auto path = NewFile("exact" + std::to_string(total) + ".mpg");
        BufferedFile file;
        ASSERT_EQ(file.Open(path, kWriterFlags), 1);
        const auto data = Pattern(total);
        for (size_t at = 0; at < total;) {
            // Steps of 5003 bytes do not line up with 8192, so writes keep crossing block borders.
            // 10,000 bytes go out as 5003 and 4997.
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(total - at, 5003));
            ASSERT_EQ(file.Write(data.data() + at, n), n);
            at += n;
        }
        ASSERT_EQ(file.FinalClose(path), 1);
        EXPECT_EQ(FileBytes(path), data);
    }
}

TEST(BufferedFile, WritesLargeAlignedBlocksPastTheCache) {
    const auto path = NewFile("direct.mpg");
    BufferedFile file;
    ASSERT_EQ(file.Open(path, kWriterFlags), 1);
    const auto data = Pattern(100'000);
    // aligned_alloc wants a size that is a multiple of the alignment, and 106,496 is 13 * 8192,
    // the first one above 100,000.
    auto* aligned = static_cast<uint8_t*>(std::aligned_alloc(8192, 106'496));
    std::memcpy(aligned, data.data(), data.size());
    EXPECT_EQ(file.Write(aligned, 100'000), 100'000u);
    // Freed straight after the write, so Write must not hold on to the caller's memory.
    std::free(aligned);
    // Twelve whole blocks of 8192 go out directly, 98,304 bytes; the remaining 1,696 wait in the
    // cache.
    EXPECT_EQ(file.DirectBytes(), 98'304u);
    EXPECT_EQ(file.DirtyLength(), 1'696u);
    // Read back through the cache, then overwrite the middle and read again.
    EXPECT_EQ(file.Seek(50'000, 0), 50'000);
    std::vector<uint8_t> back(10'000);
    EXPECT_EQ(file.Read(back.data(), 10'000), 10'000u);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin() + 50'000));
    // This position lies in the tail that was still waiting in the cache, so the read must see it
    // there too. Only 1,000 bytes are left before the end, and the count says so.
    file.Seek(99'000, 0);
    EXPECT_EQ(file.Read(back.data(), 10'000), 1'000u);
    ASSERT_EQ(file.FinalClose(path), 1);
    EXPECT_EQ(FileBytes(path), data);
}

TEST(BufferedFile, ChunkSizeAndPreExtensionComeFromTheRegistry) {
    // Both values must be in the registry before Open. A packet size of 4096 does not become the
    // chunk size as it stands, which is 65,536; the capture value counts in megabytes.
    DWORD packet = 4096, capture = 8;
    ASSERT_TRUE(RegWrite(HKEY_LOCAL_MACHINE, kCacheKey, "PacketSize", &packet, REG_DWORD, nullptr));
    ASSERT_TRUE(RegWrite(HKEY_LOCAL_MACHINE, kCacheKey, "CaptureFile", &capture, REG_DWORD, nullptr));
    const auto path = NewFile("extended.mpg");
    BufferedFile file;
    ASSERT_EQ(file.Open(path, kWriterFlags), 1);
    EXPECT_EQ(file.ChunkSize(), 65'536u);
    EXPECT_EQ(std::filesystem::file_size(path), 8u << 20);  // pre-extended
    const auto data = Pattern(10'000);
    ASSERT_EQ(file.Write(data.data(), 10'000), 10'000u);
    ASSERT_EQ(file.FinalClose(path), 1);
    // Cut at the data written, not at the extended size.
    EXPECT_EQ(FileBytes(path), data);
    // The registry is shared by the tests of this process, so the settings are removed or later
    // files would be opened with them.
    RegDeleteValue(HKEY_LOCAL_MACHINE, kCacheKey, "PacketSize");
    RegDeleteValue(HKEY_LOCAL_MACHINE, kCacheKey, "CaptureFile");
}

TEST(BufferedFile, ReportsAWriteThatFailed) {
    // This device opens normally and fails each write for lack of space, which gives a disk-full
    // error on demand.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    BufferedFile file;
    ASSERT_EQ(file.Open("/dev/full", 0x10002), 1);
    const auto data = Pattern(300'000);
    // More than a chunk must go out, and it cannot: not all taken.
    EXPECT_LT(file.Write(data.data(), 300'000), 300'000u);
    // The failure sticks: even ten bytes, which the cache could hold, are refused, and Close
    // reports it with 0.
    EXPECT_EQ(file.Write(data.data(), 10), 0u);
    EXPECT_EQ(file.Close(), 0);

    BufferedFile plain;
    // Without the bit 0x10000 the very first ten bytes fail, so they were sent out at once and not
    // gathered.
    ASSERT_EQ(plain.Open("/dev/full", 0x2), 1);
    EXPECT_EQ(plain.Write(data.data(), 10), 0u);
}

TEST(BufferedFile, OpenTestsAndDeletes) {
    const auto path = NewFile("exists.mpg");
    BufferedFile file;
    EXPECT_EQ(file.Open(path, BufferedFile::kTestExists), 0);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next test for it.
    std::ofstream(path) << "x";
    EXPECT_EQ(file.Open(path, BufferedFile::kTestExists), 1);
    EXPECT_EQ(file.Open(path, BufferedFile::kDelete), 1);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(file.Open(path, 0x10002), 0);  // no create flag: must exist
    // The test and delete modes leave nothing open and the last Open failed, so there is no file
    // to seek in.
    EXPECT_EQ(file.Seek(0, 0), -1);
}

}  // namespace
}  // namespace fw
