// The library's reader on volumes of its own writer and on volumes made by an outside tool.

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "disc/udf/volume_writer.h"
#include "platform/object/utf.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::test {
namespace {

namespace fs = std::filesystem;
using namespace kalvex;

// The context pointer that OpenReader gives the library leads here, so an Image has to stay alive
// for as long as its reader does.
struct Image {
    std::string bytes;
    uint32_t offset = 0;  // sectors of the file before the volume
};

// Serves a request from memory, or refuses it whole when part of it lies past the end. In an image
// of 40 sectors (81920 bytes), first 39 with count 2 ends at 79872 + 4096 = 83968, so the result
// is 1 and nothing is copied.
int32_t ReadFromImage(void* context, ReadRequest* request) {
    const auto* image = static_cast<const Image*>(context);
    // Widened to 64 bits before the multiplication, since a sector number of 32 bits times 2048
    // would wrap.
    const uint64_t at = (uint64_t(image->offset) + request->first) * 2048;
    const uint64_t bytes = uint64_t(request->count) * 2048;
    if (at + bytes > image->bytes.size()) return 1;
    std::memcpy(request->buffer, image->bytes.data() + at, bytes);
    return 0;
}

struct Listed {
    uint64_t size;
    uint32_t start;
    bool directory;
};

// Every entry below the root: "dir/name" → what the reader says.
std::map<std::string, Listed> ListAll(void* reader, uint32_t directory = 0, const std::string& prefix = "") {
    std::map<std::string, Listed> out;
    // The folder is read to its end before a subfolder is opened: udfGetNextFile is given no
    // directory, and the recursion starts another walk on the same reader.
    std::vector<ReadEntry> entries;
    ReadEntry e;
    // A nonzero code ends the walk, whether it means the end or an error. A refused directory
    // therefore looks empty here, and tests that want the error call udfGetFirstFile themselves.
    for (int32_t c = udfGetFirstFile(reader, directory, &e); c == 0; c = udfGetNextFile(reader, &e))
        entries.push_back(e);
    for (const ReadEntry& entry : entries) {
        const std::string name = prefix + Utf16ToUtf8(entry.name);
        out[name] = {entry.size, entry.start_sector, entry.kind == 1};
        if (entry.kind == 1) out.merge(ListAll(reader, entry.directory, name + "/"));
    }
    return out;
}

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // anything reads it.
    std::ofstream(path, std::ios::binary) << text;
}

// Four files in three nested folders (a, a/b, a/b/c) make the seven entries that the listings are
// checked for. The sizes cover files within one sector and files over several: 70000 bytes take 35
// sectors.
void MakeTree(const fs::path& root) {
    WriteText(root / "readme.txt", "read me");
    WriteText(root / fs::u8path("Grüße aus Köln.txt"), std::string(3000, 'g'));
    WriteText(root / "a/b/c/deep file.bin", std::string(70000, 'd'));
    WriteText(root / "a/second.txt", "2");
}

// The image is a non-const reference, so no temporary can be passed whose address the callback
// would use after its end.
void* OpenReader(Image& image, uint32_t volume_start = 0) {
    ReadParameters p;
    p.volume_start = volume_start;
    p.context = &image;
    p.callback = &ReadFromImage;
    return udfReadInit(&p);
}

TEST(Reader, ReadsBackEveryFileSystemOfItsOwnVolumes) {
    const fs::path dir = ProcessHome().MakeFolder("own");
    MakeTree(dir / "root");
    VolumeOptions options;
    options.params.file_systems = 0x111;
    SetIsoField(options.params.volume_identifier, 32, "OWN_VOLUME");
    SetWideField(options.params.joliet_volume_identifier, 16, u"Own Volume", u' ');
    SetWideField(options.params.udf_volume_identifier, 64, u"Own UDF Volume", 0);
    const VolumeResult result = WriteVolume(dir / "root", dir / "own.iso", options);
    ASSERT_EQ(result.error, 0) << result.failed_call;
    Image image{ReadFileBytes(dir / "own.iso")};
    void* reader = OpenReader(image);
    ASSERT_NE(reader, nullptr);

    ReadInformation info;
    info.kind = 1;
    ASSERT_EQ(udfGetReadInformation(reader, &info), 0);
    EXPECT_EQ(info.file_systems, kPresentIso | kPresentJoliet | kPresentUdf);
    info.kind = 257;
    ASSERT_EQ(udfGetReadInformation(reader, &info), 0);
    // The field was padded with spaces to its 32 characters, yet the comparison is with the bare
    // text: the reader has to take the padding off.
    EXPECT_STREQ(info.iso_volume_identifier, "OWN_VOLUME");
    EXPECT_EQ(std::u16string(info.joliet_volume_identifier), u"Own Volume");
    info.kind = 258;
    ASSERT_EQ(udfGetReadInformation(reader, &info), 0);
    EXPECT_EQ(std::u16string(info.udf_logical_volume_identifier), u"Own UDF Volume");
    // A kind the reader does not know must give an error, not a success with stale fields.
    info.kind = 99;
    EXPECT_EQ(udfGetReadInformation(reader, &info), kErrorReadState);

    // Both of these file systems keep the long names, so the same paths serve for both. The one
    // with short names follows separately.
    for (uint32_t fs_kind : {1u, 2u}) {
        ASSERT_EQ(udfSetReadFileSystem(reader, fs_kind), 0);
        auto all = ListAll(reader);
        ASSERT_EQ(all.size(), 7u) << fs_kind;
        EXPECT_TRUE(all.at("a/b").directory);
        EXPECT_EQ(all.at("a/b/c/deep file.bin").size, 70000u);
        // The writer recorded where it put each file, and every file system of the volume must
        // point to that same single copy of the data.
        EXPECT_EQ(all.at("a/b/c/deep file.bin").start, result.positions.at("a/b/c/deep file.bin"));
        EXPECT_EQ(all.at("Grüße aus Köln.txt").start, result.positions.at("Grüße aus Köln.txt"));
        // Looks at the raw bytes without the reader, which shows that a start sector counts from
        // the beginning of the image.
        EXPECT_EQ(image.bytes.substr(size_t(all.at("readme.txt").start) * 2048, 7), "read me");
    }
    ASSERT_EQ(udfSetReadFileSystem(reader, 0), 0);
    auto iso = ListAll(reader);
    EXPECT_EQ(iso.count("README.TXT"), 1u);
    // The short name is the writer's: the blank of "deep file.bin" is dropped and the letters
    // raised, which leaves exactly eight characters before the dot.
    EXPECT_EQ(iso.count("A/B/C/DEEPFILE.BIN"), 1u);
    ReadEntry e;
    EXPECT_EQ(udfGetFirstFile(reader, 12345, &e), kErrorReadState);
    EXPECT_EQ(udfSetReadFileSystem(reader, 3), kErrorReadState);
    EXPECT_EQ(udfReadDeInit(reader), 0);
}

// Nothing here knows where the tool placed the files, so the content found at the reported start
// is compared instead of the sector number.
TEST(Reader, ReadsAVolumeOfAnOutsideWriter) {
    if (!HaveTool("genisoimage")) GTEST_SKIP() << "genisoimage is not installed";
    const fs::path dir = ProcessHome().MakeFolder("outside");
    MakeTree(dir / "root");
    const ToolResult made = RunTool({"genisoimage", "-quiet", "-J", "-udf", "-V", "OUTSIDE", "-o",
                                     (dir / "outside.iso").string(), (dir / "root").string()});
    ASSERT_TRUE(made.ok()) << made.output;
    Image image{ReadFileBytes(dir / "outside.iso")};
    void* reader = OpenReader(image);
    ASSERT_NE(reader, nullptr);
    ReadInformation info;
    // The kind is left at its default, which has to be one that reports the file systems.
    ASSERT_EQ(udfGetReadInformation(reader, &info), 0);
    EXPECT_EQ(info.file_systems, kPresentIso | kPresentJoliet | kPresentUdf);
    for (uint32_t fs_kind : {1u, 2u}) {
        ASSERT_EQ(udfSetReadFileSystem(reader, fs_kind), 0);
        auto all = ListAll(reader);
        ASSERT_EQ(all.count("Grüße aus Köln.txt"), 1u) << fs_kind;
        const Listed deep = all.at("a/b/c/deep file.bin");
        EXPECT_EQ(deep.size, 70000u);
        EXPECT_EQ(image.bytes.substr(size_t(deep.start) * 2048, 70000), std::string(70000, 'd')) << fs_kind;
    }
    udfReadDeInit(reader);
}

TEST(Reader, DamagedVolumesGiveErrorsNotGarbage) {
    const fs::path dir = ProcessHome().MakeFolder("damaged");
    MakeTree(dir / "root");
    VolumeOptions options;
    options.params.file_systems = 0x111;
    ASSERT_EQ(WriteVolume(dir / "root", dir / "v.iso", options).error, 0);
    const std::string whole = ReadFileBytes(dir / "v.iso");

    // Cut behind the volume descriptors: the file systems are seen, their directories cannot be read.
    Image cut{whole.substr(0, 40 * 2048)};
    void* reader = OpenReader(cut);
    ReadInformation info;
    ASSERT_EQ(udfGetReadInformation(reader, &info), 0);
    // The UDF standard puts an anchor at sector 256, far behind the 40 sectors kept, so UDF must
    // not be reported.
    EXPECT_EQ(info.file_systems & kPresentUdf, 0u);
    ReadEntry e;
    EXPECT_EQ(udfGetFirstFile(reader, 0, &e), kErrorReadState);
    udfReadDeInit(reader);

    // Noise: nothing is recognised.
    Image noise{std::string(300 * 2048, '\x5A')};
    // With 300 sectors the image also covers sector 256: reads there succeed, and it is the
    // content that has to be rejected.
    reader = OpenReader(noise);
    ASSERT_EQ(udfGetReadInformation(reader, &info), 0);
    EXPECT_EQ(info.file_systems, 0u);
    EXPECT_EQ(udfGetFirstFile(reader, 0, &e), kErrorReadState);
    udfReadDeInit(reader);

    // A UDF directory whose descriptor was damaged is refused.
    Image flipped{whole};
    reader = OpenReader(flipped);
    ASSERT_EQ(udfSetReadFileSystem(reader, 2), 0);
    auto all = ListAll(reader);
    udfReadDeInit(reader);
    // Shows that the untouched image lists properly, so the refusal further down can only come
    // from the changed bit.
    ASSERT_EQ(all.count("a"), 1u);
    // The file entry of "a" sits in the start area; corrupt the root directory's file entry.
    for (size_t s = 257; s < 300; ++s) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(flipped.bytes.data()) + s * 2048;
        // The tag number is stored low byte first: 0x05, 0x01 is 0x0105 = 261, a UDF file entry.
        // Behind the 16 bytes of the tag comes the ICB tag, whose byte 11 is the file type, 4 for
        // a directory.
        if (p[0] == 0x05 && p[1] == 0x01 && p[16 + 11] == 4) {  // the first directory entry: the root
            // Byte 60 lies behind the tag and the file type. The entry still passes for a
            // directory's, and the reader has to notice the damage in its body.
            flipped.bytes[s * 2048 + 60] ^= 0x40;
            break;
        }
    }
    // A new reader, so that nothing the first one may have kept from the intact image can answer.
    reader = OpenReader(flipped);
    ASSERT_EQ(udfSetReadFileSystem(reader, 2), 0);
    EXPECT_EQ(udfGetFirstFile(reader, 0, &e), kErrorReadState);
    udfReadDeInit(reader);
}

TEST(Reader, OnlyUserDataSectorsAreAskedFor) {
    Image empty{std::string(300 * 2048, '\0')};
    for (uint32_t size : {2336u, 2352u, 1u}) {
        ReadParameters p;
        p.sector_size = size;
        p.context = &empty;
        p.callback = &ReadFromImage;
        // A refused size gives no reader at all, so there is nothing to release in this loop.
        EXPECT_EQ(udfReadInit(&p), nullptr) << size;
    }
    ReadParameters p;
    // Zero is accepted as a sector size, and a reader is made even though the blank image holds no
    // volume.
    p.sector_size = 0;
    p.context = &empty;
    p.callback = &ReadFromImage;
    void* reader = udfReadInit(&p);
    ASSERT_NE(reader, nullptr);
    udfReadDeInit(reader);
}

}  // namespace
}  // namespace fw::test
