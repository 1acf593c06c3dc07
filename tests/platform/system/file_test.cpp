/*
 * Exercises CFile on real files and CMemFile on memory, from plain reads and writes to the exact
 * cause that a failure reports. Failures come in two forms: Open returns false and fills in the
 * exception it is given, while the constructor and the other operations throw it. The size limit
 * is tested in a child process, because it would otherwise stay in force for the tests that
 * follow. For memory files, a counting subclass watches the buffer hooks, and the last tests cover
 * who owns the buffer and how gaps are filled.
 */
#include "platform/system/file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "support/file_bytes.h"
#include "support/test_home.h"

namespace {

using fw::test::ReadFileBytes;

TEST(File, WritesSeeksAndReadsBackBeyondFourGigabytes) {
    const auto path = fw::test::ProcessHome().MakeFolder("file") / "big.bin";
    CFile file(path.string(), CFile::modeCreate | CFile::modeReadWrite);
    // 5 GiB + 3 is 5368709123, beyond what 32 bits hold. An offset cut to 32 bits would land at 1
    // GiB + 3, and the checks on position and length would show it.
    const uint64_t far = (uint64_t{5} << 30) + 3;  // sparse, so it costs no disk
    EXPECT_EQ(file.Seek(static_cast<int64_t>(far), CFile::begin), far);
    file.Write("tail", 4);
    EXPECT_EQ(file.GetLength(), far + 4);
    EXPECT_EQ(file.GetPosition(), far + 4);
    file.Seek(-4, CFile::current);
    char back[8] = {};
    EXPECT_EQ(file.Read(back, sizeof back), 4u);  // a short read at the end is no error
    EXPECT_EQ(std::string(back, 4), "tail");
    file.SetLength(2);
    EXPECT_EQ(file.GetLength(), 2u);
    EXPECT_THROW(file.Seek(-10, CFile::begin), CFileException);
    EXPECT_EQ(file.GetFilePath(), path.string());
    EXPECT_EQ(file.GetFileName(), "big.bin");
    EXPECT_EQ(file.GetFileTitle(), "big");
}

// The braces around the opens below close the file before its contents are read back.
TEST(File, CreateTruncatesUnlessToldNotTo) {
    const auto path = fw::test::ProcessHome().MakeFolder("file") / "keep.txt";
    std::ofstream(path) << "old contents";
    { CFile file(path.string(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite); }
    EXPECT_EQ(ReadFileBytes(path), "old contents");
    { CFile file(path.string(), CFile::modeCreate | CFile::modeWrite); }
    EXPECT_EQ(ReadFileBytes(path), "");
}

TEST(File, FailuresCarryTheirCause) {
    const auto folder = fw::test::ProcessHome().MakeFolder("file");
    CFile file;
    // Starts with no cause, so a cause found later was put there by Open.
    CFileException error(CFileException::none, 0, "");
    EXPECT_FALSE(file.Open((folder / "absent").string(), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(error.m_strFileName, (folder / "absent").string());
    EXPECT_FALSE(file.Open(folder.string(), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::accessDenied);
    try {
        // A folder missing midway gives the same ENOENT, and the same cause, as a missing file.
        CFile thrown((folder / "no/such/place").string(), CFile::modeRead);
        ADD_FAILURE() << "opened a missing file";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
        EXPECT_EQ(e.m_lOsError, ENOENT);
    }
    // Both opens above failed, so this object still has no file behind it.
    EXPECT_THROW(file.Read(&error, 1), CFileException);  // never opened
    std::ofstream(folder / "readable") << "r";
    CFile reader((folder / "readable").string(), CFile::modeRead);
    try {
        reader.Write("x", 1);
        ADD_FAILURE() << "wrote through a read-only open";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::accessDenied);
    }
}

TEST(File, ReadOnlyFilesRefuseWritersAndShowInTheirStatus) {
    const auto folder = fw::test::ProcessHome().MakeFolder("file");
    // The leading dot is what makes the file hidden, and the missing write permission below makes
    // it read-only; the status check expects both flags.
    const auto path = folder / ".locked.txt";
    std::ofstream(path) << "12345";
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    CFile file;
    CFileException error(CFileException::none, 0, "");
    EXPECT_FALSE(
        file.Open(path.string(), CFile::modeReadWrite, &error));  // refused even for the administrator
    EXPECT_EQ(error.m_cause, CFileException::accessDenied);
    // The refusal has to come before the truncation that modeCreate brings, or the contents would
    // be lost although the open failed.
    EXPECT_FALSE(file.Open(path.string(), CFile::modeCreate | CFile::modeWrite, &error));
    EXPECT_EQ(ReadFileBytes(path), "12345");

    CFileStatus status;
    ASSERT_TRUE(CFile::GetStatus(path.string(), status));
    EXPECT_EQ(status.m_size, 5u);
    EXPECT_EQ(status.m_attribute, CFile::readOnly | CFile::hidden);
    EXPECT_EQ(status.m_szFullName, std::filesystem::canonical(path).string());
    EXPECT_NEAR(static_cast<double>(status.m_mtime), static_cast<double>(time(nullptr)), 60);
    // The same object opens normally after two refusals, so a failed Open must leave it reusable.
    ASSERT_TRUE(file.Open(path.string(), CFile::modeRead));
    CFileStatus open_status;
    ASSERT_TRUE(file.GetStatus(open_status));
    EXPECT_EQ(open_status.m_size, 5u);
    EXPECT_TRUE(CFile::GetStatus(folder.string(), status));
    EXPECT_EQ(status.m_attribute, CFile::directory);
    EXPECT_FALSE(CFile::GetStatus((folder / "absent").string(), status));
}

// Sharing is checked in both directions: what the second open wants against what the first denies,
// and what the second denies against what the first already does. In the fourth case the first
// denies nothing but is writing, so a second open that denies writing is refused. In the seventh
// the first denies reading, and a second that just writes is allowed.
TEST(File, ShareModesRefuseConflictingOpens) {
    const auto path = fw::test::ProcessHome().MakeFolder("file") / "shared.bin";
    std::ofstream(path) << "x";
    const auto p = path.string();
    struct Case {
        uint32_t first, second;
        bool allowed;
    };
    const Case cases[] = {
        {CFile::modeRead | CFile::shareDenyWrite, CFile::modeRead | CFile::shareDenyNone, true},
        {CFile::modeRead | CFile::shareDenyWrite, CFile::modeReadWrite, false},
        {CFile::modeRead | CFile::shareDenyWrite, CFile::modeWrite, false},
        {CFile::modeReadWrite | CFile::shareDenyNone, CFile::modeRead | CFile::shareDenyWrite, false},
        {CFile::modeRead | CFile::shareExclusive, CFile::modeRead, false},
        {CFile::modeRead | CFile::shareDenyNone, CFile::modeRead | CFile::shareExclusive, false},
        {CFile::modeRead | CFile::shareDenyRead, CFile::modeWrite, true},
        {CFile::modeRead | CFile::shareDenyNone, CFile::modeReadWrite | CFile::shareDenyNone, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.first << " then " << c.second);
        // Both files are open in this one process, so conflicts must be tracked per open and not
        // per process. They close at the end of each round, so no hold carries over to the next
        // case.
        CFile first(p, c.first);
        CFile second;
        CFileException error(CFileException::none, 0, "");
        EXPECT_EQ(second.Open(p, c.second, &error), c.allowed);
        if (!c.allowed) {
            EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
        }
    }
    // A refused open with modeCreate must not have cut the file.
    CFile holder(p, CFile::modeRead | CFile::shareDenyWrite);
    CFile refused;
    EXPECT_FALSE(refused.Open(p, CFile::modeCreate | CFile::modeWrite));
    EXPECT_EQ(ReadFileBytes(path), "x");
}

TEST(File, WriteBeyondTheSizeLimitThrowsDiskFull) {
    const auto path = fw::test::ProcessHome().MakeFolder("file") / "limited.bin";
    const pid_t child = fork();
    if (child == 0) {
        // By default, passing the size limit kills the process with this signal. Ignored, it lets
        // the write fail with an error that CFile can turn into an exception.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        CFile file(path.string(), CFile::modeCreate | CFile::modeWrite);
        // Twice the limit: at most 4096 of the 8192 bytes fit, so a write that stops short must be
        // reported too.
        std::vector<char> block(8192, 'a');
        try {
            file.Write(block.data(), static_cast<uint32_t>(block.size()));
        } catch (const CFileException& e) {
            // The exit code carries the result to the parent: 0 for the expected cause, 2 for
            // another cause, 1 when nothing was thrown. _exit leaves without running the test
            // program's own cleanup in the child.
            _exit(e.m_cause == CFileException::diskFull ? 0 : 2);
        }
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Counts what passes through the buffer hooks, as a memory accounting class does.
class CountingMemFile : public CMemFile {
public:
    using CMemFile::CMemFile;
    // Closing here, while the object is still a CountingMemFile, lets the buffer go through the
    // Free below; from the base destructor the call would reach the base version.
    ~CountingMemFile() override { Close(); }
    long live = 0;
    int calls = 0;

protected:
    uint8_t* Alloc(size_t bytes) override {
        ++calls;
        live += static_cast<long>(bytes);
        return CMemFile::Alloc(bytes);
    }
    uint8_t* Realloc(uint8_t* buffer, size_t bytes) override {
        ++calls;
        // _buffer_size must still hold the old size when this hook runs. Trimming from 2048 to
        // 1500 adds 1500 - 2048 = -548, which leaves 1500 live.
        live += static_cast<long>(bytes) - static_cast<long>(_buffer_size);
        return CMemFile::Realloc(buffer, bytes);
    }
    void Free(uint8_t* buffer) override {
        // The hook is given no size, so this too relies on _buffer_size not being reset before the
        // call.
        live -= static_cast<long>(_buffer_size);
        CMemFile::Free(buffer);
    }
};

TEST(MemFile, GrowsInStepsThroughItsHooksAndTrims) {
    CountingMemFile file(1024);
    std::string data(1500, 'q');
    file.Write(data.data(), 1500);
    // 1500 bytes are rounded up to two steps of 1024.
    EXPECT_EQ(file.GetBufferSize(), 2048u);
    EXPECT_EQ(file.live, 2048);
    EXPECT_EQ(file.GetLength(), 1500u);
    file.Trim();
    EXPECT_EQ(file.GetBufferSize(), 1500u);
    EXPECT_EQ(file.live, 1500);
    const int calls = file.calls;
    file.Trim();  // already exact: nothing to do
    EXPECT_EQ(file.calls, calls);

    // Cutting at the position and appending, as an undo merge does.
    file.Seek(100, CFile::begin);
    file.SetLength(file.GetPosition());
    file.SeekToEnd();
    file.Write("end", 3);
    EXPECT_EQ(file.GetLength(), 103u);
    file.SeekToBegin();
    std::string back(103, '\0');
    // Asks for more than the file holds; the read stops at 103 bytes, which is just what the
    // string has room for.
    EXPECT_EQ(file.Read(back.data(), 200), 103u);
    // Bytes 98 and 99 are the last two kept from the old data, and the appended text follows
    // directly at 100.
    EXPECT_EQ(back.substr(98), "qqend");
    file.Close();
    EXPECT_EQ(file.live, 0);
}

TEST(MemFile, AttachedBufferStaysTheCallersAndMayNotGrow) {
    uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    {
        // Without a growth step the buffer counts as contents, so the length is 8 from the start.
        CMemFile file(buffer, sizeof buffer);
        EXPECT_EQ(file.GetLength(), 8u);
        uint8_t two[2];
        file.Seek(6, CFile::begin);
        EXPECT_EQ(file.Read(two, 2), 2u);
        EXPECT_EQ(two[1], 8);
        file.SeekToBegin();
        file.Write("\x09", 1);
        EXPECT_EQ(buffer[0], 9);
        file.SeekToEnd();
        // The position is 8, the end of the buffer, so even one byte would need growth.
        EXPECT_THROW(file.Write("x", 1), CFileException);
    }
    EXPECT_EQ(buffer[7], 8);  // not freed, not changed

    // With a growth step the same buffer is just room to write in, and the file starts empty.
    CMemFile growing(buffer, sizeof buffer, 16);
    EXPECT_EQ(growing.GetLength(), 0u);
    // 17 bytes do not fit in 8, so the file moves to memory of its own.
    growing.Write("0123456789abcdef!", 17);
    EXPECT_NE(growing.GetBuffer(), buffer);
    EXPECT_EQ(buffer[0], 9);  // moved out, the caller's memory untouched past its size
    // Detach hands the memory to the caller and leaves the file empty. The caller releases it with
    // free, so the hooks must allocate to match.
    uint8_t* taken = growing.Detach();
    EXPECT_EQ(growing.GetLength(), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(taken), 17), "0123456789abcdef!");
    std::free(taken);
}

TEST(MemFile, SeekPastTheEndThenWriteLeavesZeros) {
    CMemFile file;
    file.Seek(4, CFile::begin);
    file.Write("z", 1);
    EXPECT_EQ(file.GetLength(), 5u);
    // The length is given because the text begins with zero bytes, where a plain C string would
    // end.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetBuffer()), 5), std::string("\0\0\0\0z", 5));
    file.SetLength(8);
    EXPECT_EQ(file.GetBuffer()[7], 0);
    // Nine back from a length of 8 would be position -1.
    EXPECT_THROW(file.Seek(-9, CFile::end), CFileException);
}

}  // namespace
