/*
 * Checks an unbuffered file stream through its COM calls: opening, seeking, reading, Stat and
 * QueryInterface. MakeFile writes bytes that follow from their offsets, so a test can work out
 * what any read must return without keeping a copy. Open then wraps the stream in a holder that
 * gives the reference back when the test ends. Seeks land on sector boundaries, so expected
 * positions are worked out from SectorSize() and not from a fixed number.
 */
#include "filters/demux/file_streams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "support/test_home.h"

namespace fw::demux {
namespace {

// Byte i is (i * 7 + 3) mod 256. As 7 is odd, all 256 values come up before the pattern repeats,
// so a read that starts less than 256 bytes off shows at its first byte.
std::filesystem::path MakeFile(const std::string& name, size_t size) {
    const auto path = fw::test::ProcessHome().MakeFolder("streams") / name;
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < size; ++i)
        out.put(static_cast<char>(i * 7 + 3));
    return path;
}

// The stream counts its references, so the holder drops its own with Release instead of deleting
// the object.
struct StreamDeleter {
    void operator()(CStreamWpFromFileUnbuffered* stream) const { stream->Release(); }
};
using StreamHolder = std::unique_ptr<CStreamWpFromFileUnbuffered, StreamDeleter>;

// A failed open still returns an object; the outcome is in *hr, and IsOpen() can be asked
// afterwards.
StreamHolder Open(const std::filesystem::path& path, HRESULT* hr) {
    return StreamHolder(
        new CStreamWpFromFileUnbuffered(path.c_str(), CStreamWpFromFileUnbuffered::kGenericRead, hr));
}

TEST(FileStreams, SeeksDownToASectorAndReadsTheBytesThere) {
    const auto path = MakeFile("sectors.bin", 70000);
    HRESULT hr = E_FAIL;
    auto stream = Open(path, &hr);
    ASSERT_EQ(hr, S_OK);
    const uint32_t sector = stream->SectorSize();
    ASSERT_GT(sector, 0u);

    ULARGE_INTEGER reached{};
    LARGE_INTEGER move{};
    // With 512-byte sectors this asks for 1512 and must reach 1024; with 4096-byte sectors it asks
    // for 8680 and must reach 8192.
    move.QuadPart = sector * 2 + 488;
    ASSERT_EQ(stream->Seek(move, STREAM_SEEK_SET, &reached), S_OK);
    EXPECT_EQ(reached.QuadPart, uint64_t(sector) * 2);

    // An aligned read, as the core's ring makes them, and an unaligned one: both give the file's bytes.
    void* aligned = std::aligned_alloc(4096, 32768);
    ULONG read = 0;
    ASSERT_EQ(stream->Read(aligned, 32768, &read), S_OK);
    EXPECT_EQ(read, 32768u);
    const auto* bytes = static_cast<const uint8_t*>(aligned);
    for (ULONG i = 0; i < read; i += 997)
        ASSERT_EQ(bytes[i], uint8_t((sector * 2 + i) * 7 + 3)) << i;

    // Five bytes are no whole sector, yet the read must go on exactly where the 32768 bytes before
    // it stopped.
    uint8_t odd[5];
    ASSERT_EQ(stream->Read(odd, 5, &read), S_OK);
    EXPECT_EQ(odd[0], uint8_t((sector * 2 + 32768) * 7 + 3));
    std::free(aligned);

    // One byte before the end is 69999, which rounds down to 69632 for sectors of 512 and of 4096
    // bytes alike.
    move.QuadPart = -1;
    EXPECT_EQ(stream->Seek(move, STREAM_SEEK_END, &reached), S_OK);
    EXPECT_EQ(reached.QuadPart % sector, 0u);
    // The seek origins run from 0 to 2, so 3 is the first value to be refused.
    EXPECT_EQ(stream->Seek(move, 3, &reached), E_INVALIDARG);
}

TEST(FileStreams, ReadAtTheEndFailsWithNothingRead) {
    const auto path = MakeFile("end.bin", 1000);
    HRESULT hr = E_FAIL;
    auto stream = Open(path, &hr);
    ASSERT_EQ(hr, S_OK);
    std::vector<uint8_t> buffer(4096);
    ULONG read = 0;
    // A request longer than the file succeeds with the 1000 bytes there are; the next one,
    // starting at the end, fails.
    ASSERT_EQ(stream->Read(buffer.data(), 4096, &read), S_OK);
    EXPECT_EQ(read, 1000u);
    EXPECT_EQ(stream->Read(buffer.data(), 4096, &read), E_FAIL);
    // The count still held 1000 from the read before, so zero shows that the failing call sets it
    // too.
    EXPECT_EQ(read, 0u);
}

TEST(FileStreams, StatGivesTheFullSizeAndNoMode) {
    const auto path = fw::test::ProcessHome().MakeFolder("large") / "sparse.bin";
    {
        // resize_file needs an existing file, so this creates an empty one and closes it.
        std::ofstream out(path, std::ios::binary);
    }
    // The size needs more than 32 bits: cut to its low half it would read 1073741841.
    std::filesystem::resize_file(path, (uint64_t(5) << 30) + 17);  // sparse: takes no room
    HRESULT hr = E_FAIL;
    auto stream = Open(path, &hr);
    ASSERT_EQ(hr, S_OK);
    STATSTG stat{};
    // A stale value, so that the zero expected below must have been written by Stat.
    stat.grfMode = 0x1234;
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.type, DWORD(STGTY_STREAM));
    EXPECT_EQ(stat.cbSize.QuadPart, (uint64_t(5) << 30) + 17);
    EXPECT_EQ(stat.grfMode, 0u);
}

TEST(FileStreams, AnswersNoInterfaceAndRefusesAMissingFile) {
    const auto path = MakeFile("faces.bin", 10);
    HRESULT hr = E_FAIL;
    auto stream = Open(path, &hr);
    ASSERT_EQ(hr, S_OK);
    // Starts out non-null to show that a refused query clears the caller's pointer.
    void* face = reinterpret_cast<void*>(1);
    EXPECT_EQ(stream->QueryInterface(IID_IUnknown, &face), E_NOINTERFACE);
    EXPECT_EQ(face, nullptr);

    auto missing = Open(path.parent_path() / "none.bin", &hr);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_FALSE(missing->IsOpen());
}

}  // namespace
}  // namespace fw::demux
