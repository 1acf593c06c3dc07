// Volumes of the file-system library judged by outside readers: isoinfo for ISO 9660 and Joliet,
// 7z for UDF, udfinfo for the UDF volume structures.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "disc/udf/volume_writer.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::test {
namespace {

namespace fs = std::filesystem;
using namespace kalvex;

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and the test would go on. The do/while makes it a single statement.
#define REQUIRE_TOOLS()                                                                              \
    do {                                                                                             \
        if (!HaveTool("isoinfo") || !HaveTool("7z") || !HaveTool("udfinfo"))                         \
            GTEST_SKIP() << "isoinfo, 7z or udfinfo is not installed";                               \
    } while (false)

// Empty text still creates the file, which the tree needs for empty.txt.
void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A linear congruential generator in wrapping 32-bit arithmetic, so the same size and seed give
// the same bytes on every run. The byte is taken from bits 16 to 23 because the low bits of such a
// generator repeat after short periods. With seed 0, x goes from 1 to 1103527590 and the first
// byte is 198.
std::string Pattern(size_t size, unsigned seed) {
    std::string out(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : out) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    return out;
}

Parameters BaseParameters(uint32_t file_systems) {
    Parameters p;
    p.file_systems = file_systems;
    SetIsoField(p.volume_identifier, 32, "FRAMEWELL_TEST");
    SetIsoField(p.system_identifier, 32, "LINUX");
    SetIsoField(p.publisher_identifier, 128, "PUBLISHER");
    SetWideField(p.joliet_volume_identifier, 16, u"Framewell Test", u' ');
    SetWideField(p.udf_volume_identifier, 64, u"Framewell Täst", 0);
    // Fixed bytes, from 20 up to 20 + 15 * 7 = 125, keep the identifier the same from run to run.
    for (int i = 0; i < 16; ++i) p.identifier[i] = uint8_t(20 + i * 7);
    return p;
}

// A tree with long, deep and non-ASCII names.
struct Tree {
    fs::path root;
    std::vector<std::pair<std::string, std::string>> files;  // relative path, contents
};

Tree MakeTree(const fs::path& root) {
    Tree t;
    t.root = root;
    // With ".dat" this makes 124 characters: too long for Joliet, which has to shorten it, but
    // kept whole in UDF.
    const std::string long_name(120, 'L');
    // Ten nested folders go beyond the eight directory levels of plain ISO 9660.
    std::string deep = "d1/d2/d3/d4/d5/d6/d7/d8/d9/d10";
    t.files = {
        {"readme.txt", "hello disc\n"},
        {"Ünïcødé – Grüße.txt", Pattern(5000, 1)},
        {"日本語のファイル.bin", Pattern(2048, 2)},
        {long_name + ".dat", Pattern(70000, 3)},
        {deep + "/bottom.txt", Pattern(12345, 4)},
        {"Folder With Spaces/a.b.c.txt", Pattern(1, 5)},
        {"Folder With Spaces/empty.txt", ""},
        {"same/NAME_LONGER_THAN_EIGHT_1.TXT", Pattern(10, 6)},
        {"same/NAME_LONGER_THAN_EIGHT_2.TXT", Pattern(11, 7)},
    };
    for (auto& [rel, text] : t.files) WriteText(root / fs::u8path(rel), text);
    // It holds no file, so it is not in t.files and the UDF part of the test looks for it
    // separately.
    fs::create_directories(root / "empty folder");
    return t;
}

TEST(OutsideReaders, EveryFileComesBackWhole) {
    REQUIRE_TOOLS();
    const fs::path dir = ProcessHome().MakeFolder("tree");
    Tree tree = MakeTree(dir / "root");
    const fs::path image = dir / "tree.iso";
    VolumeOptions options;
    options.params = BaseParameters(0x111);  // ISO 9660 level 1, Joliet, UDF
    const VolumeResult result = WriteVolume(tree.root, image, options);
    ASSERT_EQ(result.error, 0) << result.failed_call;
    EXPECT_EQ(result.end, 257u);
    EXPECT_EQ(fs::file_size(image), uint64_t(result.total) * 2048);

    const ToolResult d = RunTool({"isoinfo", "-d", "-i", image.string()});
    ASSERT_TRUE(d.ok()) << d.output;
    EXPECT_NE(d.output.find("Volume id: FRAMEWELL_TEST"), std::string::npos) << d.output;
    EXPECT_NE(d.output.find("Joliet with UCS level 3 found"), std::string::npos) << d.output;
    EXPECT_NE(d.output.find("Volume size is: " + std::to_string(result.total)), std::string::npos) << d.output;

    // Joliet: isoinfo extracts the ASCII names (it knows no UTF-8), 7z every name.
    for (auto& [rel, text] : tree.files) {
        // The cast matters where char is signed: bytes of a UTF-8 sequence would be negative there
        // and pass as less than 0x80.
        const bool ascii = std::all_of(rel.begin(), rel.end(), [](char c) { return uint8_t(c) < 0x80; });
        if (!ascii || rel.size() > 64) continue;
        const ToolResult x = RunTool({"isoinfo", "-J", "-i", image.string(), "-x", "/" + rel});
        ASSERT_TRUE(x.ok()) << rel;
        // EXPECT_TRUE on the comparison, rather than EXPECT_EQ, keeps up to 70000 bytes of binary
        // data out of a failure message.
        EXPECT_TRUE(x.output == text) << rel << ": " << x.output.size() << " bytes";
    }
    const fs::path joliet = dir / "joliet";
    // The image is valid both as ISO 9660 and as UDF, so -t fixes which file system 7z reads; the
    // later run uses -tudf on the same image.
    const ToolResult j = RunTool({"7z", "x", "-tiso", "-y", "-o" + joliet.string(), image.string()});
    ASSERT_TRUE(j.ok()) << j.output;
    for (auto& [rel, text] : tree.files) {
        std::string name = rel;
        if (name.size() > 64) {  // Joliet names hold 64 characters
            // 60 characters and the four of ".dat" make 64: the base name is cut and the extension
            // survives. The size is counted in UTF-8 bytes, which suits this tree because its
            // non-ASCII names are well under 64 bytes.
            name.resize(60);
            name.append(".dat");
        }
        EXPECT_TRUE(ReadFileBytes(joliet / fs::u8path(name)) == text) << name;
    }
    // Plain ISO 9660 names are 8.3 and unique within their folder.
    const ToolResult l = RunTool({"isoinfo", "-l", "-i", image.string()});
    ASSERT_TRUE(l.ok()) << l.output;
    EXPECT_NE(l.output.find("README.TXT;1"), std::string::npos) << l.output;
    EXPECT_NE(l.output.find("NAME_LON.TXT;1"), std::string::npos) << l.output;
    // Both long names shorten to NAME_LON, so the second has its last character replaced by a
    // digit.
    EXPECT_NE(l.output.find("NAME_LO1.TXT;1"), std::string::npos) << l.output;

    // UDF through 7z.
    const fs::path out = dir / "udf";
    const ToolResult z = RunTool({"7z", "x", "-tudf", "-y", "-o" + out.string(), image.string()});
    ASSERT_TRUE(z.ok()) << z.output;
    for (auto& [rel, text] : tree.files) {
        EXPECT_TRUE(ReadFileBytes(out / fs::u8path(rel)) == text) << rel;
    }
    EXPECT_TRUE(fs::is_directory(out / "empty folder"));

    const ToolResult u = RunTool({"udfinfo", image.string()});
    ASSERT_TRUE(u.ok()) << u.output;
    EXPECT_NE(u.output.find("label=Framewell Täst"), std::string::npos) << u.output;
    EXPECT_NE(u.output.find("udfrev=1.02"), std::string::npos) << u.output;
    EXPECT_NE(u.output.find("numfiles=9"), std::string::npos) << u.output;
    // Ten nested folders, "Folder With Spaces", "same" and "empty folder" make 13; the root is not
    // counted.
    EXPECT_NE(u.output.find("numdirs=13"), std::string::npos) << u.output;
    EXPECT_EQ(u.output.find("Warning"), std::string::npos) << u.output;
}

}  // namespace
}  // namespace fw::test

namespace fw::test {
namespace {

// A sparse file above 4 GB with marks at its start, around the 4 GB boundary and at its end.
struct BigFile {
    // The size needs more than 32 bits; cut to 32 it would read as 3145851. The odd 123 bytes
    // leave the last sector partly filled.
    uint64_t size = (uint64_t(4) << 30) + 3 * 1024 * 1024 + 123;
    std::vector<std::pair<uint64_t, std::string>> marks;
};

BigFile MakeBigFile(const fs::path& path) {
    BigFile big;
    // Each middle mark begins a few bytes before a boundary and runs past it, so a gap, overlap or
    // swap at the join damages the text. The first extent, for example, ends at 1 GiB - 2048 and
    // the mark starts five bytes earlier. The last text is nine bytes long and ends exactly at the
    // end of the file.
    big.marks = {{0, "start of the big file"},
                 {(uint64_t(1) << 30) - 2048 - 5, "across the first UDF extent"},
                 {0xFFFFF800ull - 3, "across the first ISO extent"},
                 {(uint64_t(4) << 30) - 7, "across four gigabytes"},
                 {big.size - 9, "the end.."}};
    fs::create_directories(path.parent_path());
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    // ftruncate sets the length without writing data, so just the blocks around the marks take up
    // space and everything else reads as zeros.
    EXPECT_EQ(::ftruncate(fd, off_t(big.size)), 0);
    for (auto& [at, text] : big.marks) EXPECT_EQ(::pwrite(fd, text.data(), text.size(), off_t(at)), ssize_t(text.size()));
    ::close(fd);
    return big;
}

// Reads a tool's standard output as a stream and compares it with the sparse file's contents.
bool StreamEquals(const std::vector<std::string>& argv, const BigFile& big, std::string* why) {
    std::string command;
    for (auto& a : argv) command += "'" + a + "' ";
    // The output is read through a pipe in pieces because more than 4 GB should not be held in
    // memory. The tool's messages are sent away so they cannot mix with the data.
    FILE* pipe = ::popen((command + "2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return false;
    std::vector<char> buffer(1 << 20), expected(1 << 20);
    uint64_t offset = 0;
    bool equal = true;
    const int fd = ::fileno(pipe);
    ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        // End of output and a read error both leave the loop; if data is missing, the length check
        // after it reports that.
        if (got <= 0) break;
        const size_t n = size_t(got);
        std::fill(expected.begin(), expected.begin() + long(n), 0);
        for (auto& [at, text] : big.marks) {
            // A read can return any number of bytes, so a mark may be split between two pieces.
            // Testing byte by byte puts each part where it belongs: if a piece ends at 1 GiB -
            // 2048, it gets the first five bytes of that mark and the next piece the rest.
            for (size_t i = 0; i < text.size(); ++i)
                if (at + i >= offset && at + i < offset + n) expected[size_t(at + i - offset)] = text[i];
        }
        // After a difference the loop goes on to the end, so the tool can finish writing and the
        // total length is still known. The first difference is the one reported.
        if (equal && std::memcmp(buffer.data(), expected.data(), n) != 0) {
            equal = false;
            *why = "differs in the MiB at " + std::to_string(offset);
        }
        offset += n;
    }
    ::pclose(pipe);
    if (offset != big.size) {
        *why = "read " + std::to_string(offset) + " bytes";
        return false;
    }
    return equal;
}

TEST(OutsideReaders, FileAboveFourGigabytesIsWholeInUdf) {
    REQUIRE_TOOLS();
    const fs::path dir = ProcessHome().MakeFolder("big");
    const BigFile big = MakeBigFile(dir / "root/video/big.bin");
    WriteText(dir / "root/small.txt", "small");
    const fs::path image = dir / "big.iso";
    VolumeOptions options;
    options.params = BaseParameters(0x113);  // ISO 9660 level 3, Joliet, UDF
    const VolumeResult result = WriteVolume(dir / "root", image, options);
    ASSERT_EQ(result.error, 0) << result.failed_call;
    // The cast comes before the multiplication because the product does not fit in 32 bits: the
    // big file alone takes 2098689 sectors.
    EXPECT_GT(uint64_t(result.total) * 2048, big.size);

    std::string why;
    // -so makes 7z write the extracted file to standard output, where StreamEquals reads it.
    EXPECT_TRUE(StreamEquals({"7z", "x", "-tudf", "-so", image.string(), "video/big.bin"}, big, &why)) << why;
    // ISO 9660 records it in extents of less than 4 GB each, one after the other.
    const ToolResult l = RunTool({"isoinfo", "-l", "-i", image.string()});
    ASSERT_TRUE(l.ok()) << l.output;
    EXPECT_NE(l.output.find("BIG.BIN;1"), std::string::npos) << l.output;
    const ToolResult u = RunTool({"udfinfo", image.string()});
    EXPECT_TRUE(u.ok()) << u.output;
    EXPECT_NE(u.output.find("numfiles=2"), std::string::npos) << u.output;
    // The image itself stays sparse.
    struct stat st {};
    ASSERT_EQ(::stat(image.c_str(), &st), 0);
    // st_blocks counts 512-byte units whatever the file system's block size. The limit is 64 MiB
    // for an image of over 4 GiB, so writing out the zeros would fail this check.
    EXPECT_LT(uint64_t(st.st_blocks) * 512, uint64_t(64) << 20);
}

}  // namespace
}  // namespace fw::test
