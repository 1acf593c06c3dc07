// Data tracks built into images through the layout preparer and the file-system library, judged by
// outside readers; and the tree, filter and name rules the image depends on.


#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "disc/access/disc_object.h"
#include "disc/content/content_streams.h"
#include "disc/content/data_track.h"
#include "disc/content/udf_preparer.h"
#include "disc/udf/kalvex.h"
#include "platform/object/module.h"
#include "platform/object/utf.h"
#include "support/file_bytes.h"
#include "support/pattern.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::disc::content {
namespace {

namespace fs = std::filesystem;
using test::HaveTool;
using test::Match;
using test::ProcessHome;
using test::ReadFileBytes;
using test::RunTool;
using test::ToolResult;

// The program's module list holds the file-system library; here the test names it.
struct KalvexModuleListed {
    KalvexModuleListed() { RegisterModule(kalvex::KalvexModule()); }
};
// Constructed before main runs, so the library is registered by the time the first test builds a
// track.
const KalvexModuleListed kListed;

// Creates the parent folders and replaces a file that is already there, which the shrinking-file
// test relies on. The stream is a temporary, closed at the end of its statement, so the bytes are
// on disk when this returns.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Repeatable bytes that differ by seed. 31 * i alone repeats every 256 bytes, which would make all
// 2048-byte sectors of a file alike; the slow i / 97 term makes neighbouring sectors differ, so a
// swapped or doubled sector shows up in a comparison.
std::string Pattern(size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 31 + size_t(seed) * 7 + i / 97) & 0xFF);
    return s;
}

// Reads the whole track stream into a file.
void WriteImage(TDataTrack& track, const fs::path& out) {
    TStream* stream = track.ImageStream();
    std::ofstream file(out, std::ios::binary);
    std::vector<char> buffer(300 * 1024 + 5);  // not a whole number of sectors
    for (;;) {
        // The buffer is 150 sectors and 5 bytes, so the second read starts 5 bytes into a sector
        // and the stream has to resume there. An error result ends the loop just as the end of the
        // data does; callers notice a short image by its size or content.
        const int64_t n = stream->Read(buffer.data(), int64_t(buffer.size()));
        if (n <= 0) break;
        file.write(buffer.data(), n);
    }
}

std::u16string U(const fs::path& p) { return Utf8ToUtf16(p.string()); }

TEST(DataTrackImage, TreeComesBackThroughJolietAndUdf) {
    if (!HaveTool("7z") || !HaveTool("isoinfo")) GTEST_SKIP() << "7z or isoinfo is not installed";
    const fs::path dir = ProcessHome().MakeFolder("image");
    const fs::path src = dir / "src";
    WriteBytes(src / "docs/Grüße.txt", Pattern(5000, 1));
    WriteBytes(src / "docs/deep/er/x.bin", Pattern(70000, 2));
    // Matches the track's default filter. It is added to the tree below like the other files, yet
    // must be missing from the finished image.
    WriteBytes(src / "pagefile.sys", "swap");
    WriteBytes(src / "run.exe", Pattern(100, 3));
    TDataTrack track;
    track.FileSystems = 0x111;
    track.VolumeIdentifier = u"Holiday 2026";
    track.Root().AddFolderTree(U(src / "docs"));
    track.Root().AddFile(U(src / "pagefile.sys"));
    // The autorun setting takes the tree entry rather than a name; the name written to Autorun.inf
    // comes from that entry.
    TBaseFile* run = track.Root().AddFile(U(src / "run.exe"));
    track.Autorun.Enabled = true;
    track.Autorun.SetOpenFile(run);
    track.OpenTrack(0);
    const fs::path image = dir / "track.iso";
    WriteImage(track, image);
    EXPECT_EQ(fs::file_size(image), uint64_t(track.Length()) * 2048);
    // The disk entries know their checksum once read.
    EXPECT_EQ(uint32_t(run->ChecksumValue()), ~Crc32Update(0xFFFFFFFF, Pattern(100, 3).data(), 100));

    // isoinfo prints the label of the plain ISO volume descriptor, whose character set is narrow:
    // "Holiday 2026" comes out in upper case with an underscore for the space.
    const ToolResult d = RunTool({"isoinfo", "-d", "-i", image.string()});
    EXPECT_NE(d.output.find("Volume id: HOLIDAY_2026"), std::string::npos) << d.output;
    // The same image is unpacked twice, as 7z can be told which file system to read. Each
    // directory tree must lead to the same file contents by itself, so a fault in one cannot hide
    // behind the other.
    for (const char* type : {"-tiso", "-tudf"}) {
        const fs::path out = dir / type;
        ASSERT_TRUE(RunTool({"7z", "x", type, "-y", "-o" + out.string(), image.string()}).ok());
        EXPECT_TRUE(ReadFileBytes(out / "docs" / fs::u8path("Grüße.txt")) == Pattern(5000, 1)) << type;
        EXPECT_TRUE(ReadFileBytes(out / "docs/deep/er/x.bin") == Pattern(70000, 2)) << type;
        EXPECT_FALSE(fs::exists(out / "pagefile.sys")) << type;
        // An icon that was not set still gets its line, with nothing after the equals sign.
        EXPECT_EQ(ReadFileBytes(out / "Autorun.inf"), "[autorun]\r\nopen=run.exe\r\nicon=\r\n") << type;
    }
    // The autorun file deleted itself once read.
    EXPECT_EQ(track.Root().File(u"Autorun.inf"), nullptr);
    // A track built from files alone is one region that covers its whole length.
    ASSERT_EQ(track.Regions.size(), 1u);
    EXPECT_EQ(track.Regions[0].Length, track.Length());
}

// A boot image on the track: isoinfo finds its boot record with the emulation asked for, the
// image's bytes at the sector it names, and, for a hard disk, the type of its partition.
TEST(DataTrackImage, BootImagesOfBothEmulations) {
    if (!HaveTool("isoinfo")) GTEST_SKIP() << "isoinfo is not installed";
    const fs::path dir = ProcessHome().MakeFolder("boot-track");
    WriteBytes(dir / "src/readme.txt", "read me");
    // A minimal partitioned disk: the first partition entry starts at 0x1BE with the active flag
    // 0x80, its type is 4 bytes further on, and 0x55 0xAA closes the first sector. The type 0x0C
    // set here is what isoinfo has to report as "Sys type C".
    std::string disk = Pattern(1024 * 1024, 4);
    disk[0x1BE] = char(0x80);
    disk[0x1BE + 4] = 0x0C;
    disk[510] = 0x55;
    disk[511] = char(0xAA);
    WriteBytes(dir / "disk.img", disk);
    // 1474560 bytes are 80 tracks * 2 sides * 18 sectors * 512, exactly a 1.44 MB floppy, the
    // medium isoinfo is expected to name.
    WriteBytes(dir / "floppy.img", Pattern(1474560, 5));
    struct Case {
        uint8_t emulation;
        const char* file;
        const char* media;
        const char* type;
    };
    // The track's emulation value is not the media number in the boot catalog: 1 becomes media
    // type 2 for this floppy, and 2 becomes media type 4. A floppy has no partition, hence system
    // type 0.
    for (const Case& c : {Case{1, "floppy.img", "Boot media 2 (1.44MB Floppy)", "Sys type 0\n"},
                          Case{2, "disk.img", "Boot media 4 (Hard Disk Emulation)", "Sys type C\n"}}) {
        TDataTrack track;
        track.Root().AddFile(U(dir / "src/readme.txt"));
        track.BootEmulation = c.emulation;
        track.BootEnabled = 1;
        track.BootImage = U(dir / c.file);
        track.OpenTrack(0);
        const fs::path image = dir / (std::string(c.file) + ".iso");
        WriteImage(track, image);
        const ToolResult d = RunTool({"isoinfo", "-d", "-i", image.string()});
        EXPECT_NE(d.output.find("Bootid 88 (bootable)"), std::string::npos) << d.output;
        EXPECT_NE(d.output.find(c.media), std::string::npos) << d.output;
        EXPECT_NE(d.output.find(c.type), std::string::npos) << d.output;
        // isoinfo prints the boot image's start sector twice, in hexadecimal and then in decimal.
        // The group captures the decimal one, which std::stoul reads as it stands.
        const Match m = test::Pattern(R"(Bootoff [0-9A-F]+ (\d+))").Search(d.output);
        ASSERT_TRUE(m) << d.output;
        const std::string expected = ReadFileBytes(dir / c.file);
        // The sector number times 2048 is the byte offset in the image file. Comparing the boot
        // image's full length there proves that it lies in one piece, in order.
        EXPECT_TRUE(ReadFileBytes(image).substr(std::stoul(m[1]) * 2048, expected.size()) == expected) << c.file;
        // The boot image lies in no directory.
        EXPECT_EQ(RunTool({"isoinfo", "-l", "-i", image.string()}).output.find(".IMG"), std::string::npos);
    }
}

TEST(DataTrackImage, AFileThatHasGoneFailsTheBuildByName) {
    const fs::path dir = ProcessHome().MakeFolder("gone");
    WriteBytes(dir / "keep.txt", "keep");
    WriteBytes(dir / "gone.txt", "gone");
    TDataTrack track;
    track.Root().AddFile(U(dir / "keep.txt"));
    track.Root().AddFile(U(dir / "gone.txt"));
    // Removed after AddFile has made its entry, so the loss can come to light no earlier than the
    // build in OpenTrack.
    fs::remove(dir / "gone.txt");
    try {
        track.OpenTrack(0);
        FAIL() << "the build went on without gone.txt";
    } catch (const VornException& error) {
        EXPECT_EQ(error.HResult, kBuildFailed);
        // Stops the test before Params[1] is read if the exception carries fewer parameters; the
        // file's name is expected in the second one.
        ASSERT_GE(error.Params.size(), 2u);
        EXPECT_NE(error.Params[1].text.find("gone.txt"), std::string::npos) << error.Params[1].text;
    }
}

TEST(DataTrackImage, AFileThatShrinksFailsTheRead) {
    const fs::path dir = ProcessHome().MakeFolder("shrinks");
    WriteBytes(dir / "big.bin", Pattern(100000, 4));
    TDataTrack track;
    track.Root().AddFile(U(dir / "big.bin"));
    track.OpenTrack(0);
    WriteBytes(dir / "big.bin", Pattern(1000, 4));  // cut after the volume was built
    TStream* stream = track.ImageStream();
    std::vector<char> buffer(1 << 20);
    // Reads on until something is thrown, as the failure may come in a later read than the first.
    // A stream that ended early or filled the gap with other bytes would leave the loop normally
    // and fail the test.
    EXPECT_THROW(
        {
            while (stream->Read(buffer.data(), int64_t(buffer.size())) > 0) {
            }
        },
        std::exception);
}

// Start sectors as isoinfo lists them.
std::map<std::string, uint32_t> IsoExtents(const fs::path& image) {
    const ToolResult l = RunTool({"isoinfo", "-l", "-i", image.string()});
    std::map<std::string, uint32_t> out;
    std::string folder;
    std::istringstream lines(l.output);
    const test::Pattern heading("^Directory listing of (.*)$");
    // Takes the first number in the brackets, the start sector, and the name after them; the
    // second number is skipped. Joined to the folder of the last heading, a key reads
    // "/VIDEO_TS/VIDEO_TS.IFO;1".
    const test::Pattern entry(R"(\[\s*(\d+)\s+\d+\]\s+(\S+))");
    for (std::string line; std::getline(lines, line);) {
        if (const Match m = heading.Search(line)) folder = m[1];
        else if (const Match e = entry.Search(line))
            out[folder + e[2]] = uint32_t(std::stoul(e[1]));
    }
    return out;
}

// DVD information files store their numbers with the highest byte first: 9 at 0x0C becomes 00 00
// 00 09.
void PutBe32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (24 - 8 * i));
}

TEST(DataTrackImage, VideoTsFilesLieWhereTheirInformationFilesSay) {
    if (!HaveTool("isoinfo")) GTEST_SKIP() << "isoinfo is not installed";
    const fs::path dir = ProcessHome().MakeFolder("dvd");
    const fs::path v = dir / "src/video_ts";
    // A video manager of 2 sectors with a menu VOB at 2 (3 sectors) and its backup ending at 9, one
    // title set at 10: IFO (1 sector), menu VOB at +1, two title VOBs from +4, backup ending at +20.
    std::string vmg(2 * 2048, '\0');
    PutBe32(vmg, 0x0C, 9);
    PutBe32(vmg, 0xC0, 2);
    // Sector 1 of the manager holds the title table, so the next writes go to 2048 and beyond.
    // After the table's 8-byte header comes the first title's entry, with the title set number at
    // +6 and the set's start sector at +8.
    PutBe32(vmg, 0xC4, 1);
    vmg[2048 + 1] = 1;  // one title
    vmg[2048 + 8 + 6] = 1;  // title set 1
    PutBe32(vmg, 2048 + 8 + 8, 10);
    WriteBytes(v / "VIDEO_TS.IFO", vmg);
    WriteBytes(v / "VIDEO_TS.VOB", Pattern(3 * 2048, 5));
    WriteBytes(v / "VIDEO_TS.BUP", vmg);
    std::string vts(2048, '\0');
    PutBe32(vts, 0x0C, 20);
    PutBe32(vts, 0xC0, 1);
    // In a title set this field is the start of the title VOBs, not a table as in the manager. The
    // menu VOB fills sector 1 alone, so sectors 2 and 3 are a gap the layout has to leave open.
    PutBe32(vts, 0xC4, 4);
    WriteBytes(v / "VTS_01_0.IFO", vts);
    WriteBytes(v / "VTS_01_0.VOB", Pattern(2048, 6));
    // One byte over five sectors, so the file takes six and the next title VOB must start six
    // sectors after it.
    WriteBytes(v / "VTS_01_1.VOB", Pattern(5 * 2048 + 1, 7));
    WriteBytes(v / "VTS_01_2.VOB", Pattern(2048, 8));
    WriteBytes(v / "VTS_01_0.BUP", vts);
    WriteBytes(dir / "src/extra.txt", "extra");
    TDataTrack track;
    track.Root().AddFolderTree(U(v));
    track.Root().AddFile(U(dir / "src/extra.txt"));
    track.OpenTrack(0);
    // The file systems were left at their default, 0x11, which has neither of these bits; the
    // build added them on finding the video folder.
    EXPECT_EQ(track.FileSystems & 0x1100, 0x1100);
    EXPECT_TRUE(track.LaidOutForDvd);
    WriteImage(track, dir / "dvd.iso");
    auto e = IsoExtents(dir / "dvd.iso");
    const uint32_t ifo = e["/VIDEO_TS/VIDEO_TS.IFO;1"];
    // Looking up a name that isoinfo did not list yields 0. Without this check the sums below
    // would be made from a false base.
    ASSERT_NE(ifo, 0u);
    EXPECT_EQ(e["/VIDEO_TS/VIDEO_TS.VOB;1"], ifo + 2);
    // The information file names the last sector of the backup, 9. The backup is 2 sectors long,
    // so it starts at 9 - 2 + 1 = 8.
    EXPECT_EQ(e["/VIDEO_TS/VIDEO_TS.BUP;1"], ifo + 9 - 2 + 1);
    EXPECT_EQ(e["/VIDEO_TS/VTS_01_0.IFO;1"], ifo + 10);
    EXPECT_EQ(e["/VIDEO_TS/VTS_01_0.VOB;1"], ifo + 11);
    EXPECT_EQ(e["/VIDEO_TS/VTS_01_1.VOB;1"], ifo + 14);
    // The title set starts at 10 and its title VOBs at +4, which gives 14; the first one's six
    // sectors put the second at 20.
    EXPECT_EQ(e["/VIDEO_TS/VTS_01_2.VOB;1"], ifo + 14 + 6);
    EXPECT_EQ(e["/VIDEO_TS/VTS_01_0.BUP;1"], ifo + 10 + 20);
    EXPECT_GT(e["/EXTRA.TXT;1"], ifo + 30);
    // VIDEO_TS is upper case and the first folder.
    const ToolResult udf = RunTool({"7z", "l", "-tudf", (dir / "dvd.iso").string()});
    // 7z is optional in this test: where it is missing or fails, this check is passed over and the
    // sector checks above still count.
    if (udf.ok()) {
        EXPECT_NE(udf.output.find("VIDEO_TS/VTS_01_1.VOB"), std::string::npos) << udf.output;
    }
}

TEST(Tree, NamesStayUniqueAndCopiesOwnTheirEntries) {
    const fs::path dir = ProcessHome().MakeFolder("tree");
    WriteBytes(dir / "one/name.txt", "1");
    WriteBytes(dir / "two/name.txt", "22");
    WriteBytes(dir / "three/name.txt", "333");
    WriteBytes(dir / "tree/one/sub/a.txt", "a");
    TDataTrack track;
    TFileFolder& root = track.Root();
    EXPECT_EQ(root.AddFile(U(dir / "one/name.txt"))->Name(), u"name.txt");
    EXPECT_EQ(root.AddFile(U(dir / "two/name.txt"))->Name(), u"name(1).txt");
    EXPECT_EQ(root.AddFile(U(dir / "three/name.txt"))->Name(), u"name(2).txt");
    // The name keeps its own case but takes the next number in the series, since it clashes with
    // name.txt.
    EXPECT_EQ(root.AddFile(U(dir / "one/NAME.TXT"))->Name(), u"NAME(3).TXT");  // names clash without regard to case
    // An observer that handles the clash: nothing is added.
    track.OnQuery = [](TClashQuery& q) { q.Handled = true; };
    const size_t before = root.Files().size();
    EXPECT_EQ(root.AddFile(U(dir / "one/name.txt")), nullptr);
    EXPECT_EQ(root.Files().size(), before);
    // With the handler left in place, the clashing names below would be turned away instead of
    // numbered.
    track.OnQuery = nullptr;

    // Folders are numbered differently from files: with a space before the bracket and starting at
    // 2, where files start at 1.
    EXPECT_EQ(root.AddFolder(u"New")->Name(), u"New");
    EXPECT_EQ(root.AddFolder(u"New")->Name(), u"New (2)");
    EXPECT_EQ(root.AddFolder(u"new")->Name(), u"new (3)");
    // A folder tree whose name is taken, with no observer: numbered, never a second "one".
    TFileFolder* first = root.AddFolderTree(U(dir / "tree/one"));
    TFileFolder* second = root.AddFolderTree(U(dir / "tree/one"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(CompareNames(first->Name(), second->Name()), 0);
    // A copied folder owns copies: freeing the source leaves it whole.
    TFileFolder* copy_holder = root.AddFolder(u"holder");
    // The holder is empty, so the copy can keep the name "one"; the path checked below depends on
    // that.
    TFileFolder* copy = copy_holder->AddFolderEntry(*first);
    ASSERT_NE(copy, nullptr);
    root.RemoveFolder(first);
    ASSERT_EQ(copy->Folders().size(), 1u);
    ASSERT_EQ(copy->Folders()[0]->Files().size(), 1u);
    EXPECT_EQ(copy->Folders()[0]->Files()[0]->Size, 1);
    EXPECT_EQ(copy->Folders()[0]->Path(), u"\\holder\\one\\sub");
    EXPECT_EQ(root.Index(), -1);
    EXPECT_EQ(root.Parent(), nullptr);

    // The figures cover the whole tree below the folder but not the folder itself: the one file
    // lies in sub, sub is the one folder, and the file's single byte takes a full sector.
    const TFolderInfo info = copy->GetInfo();
    EXPECT_EQ(info.Files, 1);
    EXPECT_EQ(info.Folders, 1);
    EXPECT_EQ(info.Sectors, 1);
}

TEST(Tree, ShortNamesAndIsoNames) {
    // Spaces are dropped, letters raised to upper case, the name cut to eight characters and the
    // extension to three. Of several dots the last one starts the extension, and the name ends at
    // the first: "a.b.c" gives "A.C". With no usable character left, the result is empty.
    EXPECT_EQ(DeriveShortName(u"my long file.html"), "MYLONGFI.HTM");
    EXPECT_EQ(DeriveShortName(u"a.b.c"), "A.C");
    EXPECT_EQ(DeriveShortName(u"???"), "");
    // Within one folder short names are numbered when taken.
    TDataTrack numbered;
    TBaseFile* one = numbered.Root().AddLink(u"Name longer than eight 1.txt");
    TBaseFile* two = numbered.Root().AddLink(u"Name longer than eight 2.txt");
    TFileFolder* folder = numbered.Root().AddFolder(u"NAMELONG.TXT");
    EXPECT_EQ(one->ShortName, "NAMELONG.TXT");
    // The number replaces the last letter, so the name stays within eight characters: NAMELONG,
    // NAMELON1, NAMELON2. Files and folders of one parent draw on the same set of names.
    EXPECT_EQ(two->ShortName, "NAMELON1.TXT");
    EXPECT_EQ(folder->ShortName, "NAMELON2.TXT");
    TDataTrack track;
    TBaseFile* file = track.Root().AddLink(u"Über+1 file.text");
    EXPECT_EQ(file->ShortName, "ÜBER+1FI.TEX");
    TUDFPreparer preparer(&track);
    track.IsoNameLevel = 0;
    // Level 0 turns both the umlaut and the plus sign into underscores; level 1, below, keeps
    // them.
    EXPECT_EQ(preparer.MakeISOName(*file), "_BER_1FI.TEX");
    track.IsoNameLevel = 1;
    // The literal is in two parts because B and E are hexadecimal digits: written together, they
    // would be read as part of the \xDC escape.
    EXPECT_EQ(preparer.MakeISOName(*file), "\xDC" "BER+1FI.TEX");  // 8-bit text is Windows-1252
    // Levels 2 and 3 give 8.3 names too, never an empty one.
    for (uint8_t level : {2, 3}) {
        track.IsoNameLevel = level;
        EXPECT_EQ(preparer.MakeISOName(*file), "\xDC" "BER+1FI.TEX") << int(level);
    }
    // Joliet names past 64 characters: 55 characters, "#", the CRC-16 of the name, the extension.
    std::u16string long_name(66, u'n');
    long_name += u".txt";
    TBaseFile* long_file = track.Root().AddLink(long_name);
    const std::u16string joliet = preparer.MakeLongName(*long_file);
    // 55 characters, "#", four hexadecimal digits and ".txt" come to 55 + 1 + 4 + 4 = 64, while
    // the full name has 70.
    ASSERT_EQ(joliet.size(), 64u);
    EXPECT_EQ(joliet.substr(0, 55), std::u16string(55, u'n'));
    std::string utf8_name(66, 'n');
    utf8_name += ".txt";
    char crc[8];
    // The checksum runs over the full name in UTF-8, extension included, not over the shortened
    // one.
    std::snprintf(crc, sizeof crc, "#%.4X", unsigned(Crc16Xmodem(utf8_name)));
    EXPECT_EQ(Utf16ToUtf8(joliet.substr(55)), std::string(crc) + ".txt");
    // The published check value of this CRC. It ties the helper to the standard, as the comparison
    // above uses the helper on its own result.
    EXPECT_EQ(Crc16Xmodem("123456789"), 0x31C3);
}

TEST(Tree, FilterAndWildcards) {
    TDataTrack track;
    TBaseFile* swap = track.Root().AddLink(u"PageFile.SYS");
    TBaseFile* keep = track.Root().AddLink(u"PAGEFILE.BAK");
    // No pattern was added here, so the default filter does this, and without regard to case.
    EXPECT_TRUE(swap->Excluded());
    EXPECT_FALSE(keep->Excluded());
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    };
    // A distance of 0 means a match. "*" may stand for nothing at all, while "?" must take exactly
    // one character, so "AC" does not match "A?C".
    for (const Case& c : {Case{"A.TMP", "*.TMP", true}, Case{"A.TMP1", "*.TMP", false}, Case{"ABC", "A?C", true},
                          Case{"AC", "A?C", false}, Case{"", "*", true}, Case{"ANYTHING", "A*G", true}})
        EXPECT_EQ(WildcardDistance(c.name, c.pattern, 60) == 0, c.match) << c.name << " " << c.pattern;
    track.Filter.Enabled = 0;
    EXPECT_FALSE(swap->Excluded());
    // Enabled is still 0 here: it switches the patterns, while the rule for hidden files works
    // independently of it. Attribute 2 is the hidden bit.
    track.Filter.ExcludeHidden = true;
    keep->Attributes = 2;
    EXPECT_TRUE(keep->Excluded());
}

TEST(Streams, Crc32StreamCountsWhatPasses) {
    TMemoryStream memory;
    memory.Data() = "123456789";
    TCRC32Stream empty(&memory, false);
    // With no bytes read, the starting register 0xFFFFFFFF is inverted to 0.
    EXPECT_EQ(empty.CRC(), 0u);
    TCRC32Stream crc(&memory, false);
    char buffer[16];
    EXPECT_EQ(crc.Read(buffer, 4), 4);
    // Seeks to where the first read ended, which must leave the running sum alone.
    crc.Seek(4, soBeginning);
    EXPECT_EQ(crc.Read(buffer, 16), 5);  // a short read adds only what came
    // The standard CRC-32 check value of "123456789", reached here over two reads of 4 and 5
    // bytes.
    EXPECT_EQ(crc.CRC(), 0xCBF43926u);
}

// One bit at a time, as the polynomial defines it.
uint32_t BitwiseCrc(uint32_t reg, const uint8_t* p, size_t size) {
    // Works on the bare register, with no inversion at the start or end, as Crc32Update does; that
    // is why the two can be compared from any starting value.
    for (size_t i = 0; i < size; ++i) {
        reg ^= p[i];
        // 0 - (reg & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // applied just for the bits that are shifted out as 1.
        for (int bit = 0; bit < 8; ++bit) reg = (reg >> 1) ^ (0xEDB88320u & (0u - (reg & 1u)));
    }
    return reg;
}

// Long runs take another path than short ones: both give the polynomial's remainder, at every
// length, alignment and starting register, and in pieces as in one.
TEST(Streams, Crc32OfLongAndShortRunsIsThePolynomials) {
    std::vector<uint8_t> bytes(70000);
    uint32_t seed = 12345;
    // A fixed seed gives the same bytes on each run. The top byte is used because the low bits of
    // such a generator repeat after a short cycle.
    for (auto& b : bytes) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    // The lengths lie on and around 64, 256 and 320, where a block-wise path can go wrong at its
    // edges, and include 0, which must return the register unchanged. The largest offset and
    // length together stay within the 70000 bytes.
    for (size_t offset : {0u, 1u, 7u, 15u})
        for (size_t length : {0u, 1u, 63u, 64u, 255u, 256u, 257u, 300u, 319u, 320u, 1000u, 4097u, 65536u})
            for (uint32_t reg : {0xFFFFFFFFu, 0u, 0x12345678u})
                EXPECT_EQ(Crc32Update(reg, bytes.data() + offset, length), BitwiseCrc(reg, bytes.data() + offset, length))
                    << offset << " " << length << " " << reg;
    const uint32_t whole = Crc32Update(0xFFFFFFFF, bytes.data(), bytes.size());
    // The register after the first 333 bytes is all the state the second call needs.
    EXPECT_EQ(Crc32Update(Crc32Update(0xFFFFFFFF, bytes.data(), 333), bytes.data() + 333, bytes.size() - 333), whole);
}

}  // namespace
}  // namespace fw::disc::content

namespace fw::disc::content {
namespace {

TEST(DataTrackDisc, TheAccessLayerReadsTheImageThroughTheTrack) {
    const fs::path dir = ProcessHome().MakeFolder("disc_track");
    WriteBytes(dir / "a.txt", Pattern(10000, 9));
    TDataTrack track;
    track.Root().AddFile(U(dir / "a.txt"));
    // Calls go through the interface from here on, as those of the access layer do.
    IDiscTrack* disc_track = &track;
    EXPECT_TRUE(FAILED(disc_track->Open()));  // no image before OpenTrack
    // Builds the image that Open and the stream below depend on.
    track.OpenTrack(0);
    ASSERT_EQ(disc_track->Open(), S_OK);
    LONG length = 0, session = 0, position = 0, size = 0, pre_gap = 0;
    disc_track->get_Length(&length);
    disc_track->get_Session(&session);
    disc_track->get_Position(&position);
    disc_track->get_SectorSize(&size);
    disc_track->get_PreGapLength(&pre_gap);
    EXPECT_EQ(length, track.Length());
    EXPECT_EQ(session, 1);
    EXPECT_EQ(position, -1);
    EXPECT_EQ(size, 2048);
    EXPECT_EQ(pre_gap, 150);
    ComPtr<IStream> stream;
    ASSERT_EQ(disc_track->QueryInterface(IStream::kIid, reinterpret_cast<void**>(stream.ReleaseAndGetAddressOf())), S_OK);
    std::string image;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        ULONG read = 0;
        // Tests just the failure bit of the HRESULT, so S_FALSE passes, which a stream may return
        // for a short read. The end of the data is told by a count of 0.
        ASSERT_EQ(stream->Read(buffer.data(), ULONG(buffer.size()), &read) & 0x80000000, 0u);
        if (read == 0) break;
        image.append(buffer.data(), read);
    }
    EXPECT_EQ(image.size(), size_t(length) * 2048);
    // The sectors hold user data alone, without headers between them, so a file laid out in one
    // piece is found as one unbroken run.
    EXPECT_NE(image.find(Pattern(10000, 9)), std::string::npos);
    EXPECT_EQ(disc_track->Close(), S_OK);
}

}  // namespace
}  // namespace fw::disc::content

namespace fw::disc::content {
namespace {

// Returns one of the track's interfaces with a reference of its own. A failed query is recorded
// and gives an empty pointer; an ASSERT could not be used in a function that returns a value.
template <class I>
ComPtr<I> Face(TDataTrack& track) {
    ComPtr<I> face;
    EXPECT_EQ(track.QueryInterface(I::kIid, reinterpret_cast<void**>(face.ReleaseAndGetAddressOf())), S_OK);
    return face;
}

TEST(DataTrackInterface, DefaultsSettingsSizeAndRegionsThroughTheInterfaces) {
    const fs::path dir = ProcessHome().MakeFolder("interface");
    WriteBytes(dir / "video_ts/VIDEO_TS.IFO", Pattern(4096, 3));
    WriteBytes(dir / "b.txt", Pattern(70000, 4));
    // The track lives on the stack. The interface pointers below are declared after it, so they
    // are released before it is destroyed.
    TDataTrack track;
    auto data = Face<IDataTrack>(track);
    BSTR text = nullptr;
    data->get_VolumeIdentifier(&text);
    EXPECT_EQ(TakeBstr(text), u"");
    LONG systems = 0, pre_gap = 0, session = 0, position = 0, size = 0;
    BYTE layout = 0, level = 0;
    data->get_FileSystems(&systems);
    data->get_DvdVideoLayout(&layout);
    data->get_IsoNameLevel(&level);
    track.get_PreGapLength(&pre_gap);
    track.get_Session(&session);
    track.get_Position(&position);
    track.get_SectorSize(&size);
    EXPECT_EQ(systems, 17);
    EXPECT_EQ(layout, 2);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(pre_gap, 150);
    EXPECT_EQ(session, 1);
    EXPECT_EQ(position, -1);
    EXPECT_EQ(size, 2048);

    // The label is the volume identifier; the 8-bit application identifier goes through as text.
    data->put_VolumeLabel(u"HOLIDAY");
    data->get_VolumeIdentifier(&text);
    EXPECT_EQ(TakeBstr(text), u"HOLIDAY");
    data->put_ApplicationIdentifier(u"MAKER");
    EXPECT_EQ(track.ApplicationIdentifier, "MAKER");

    // The tree is built through the root's interface; the size is known before any image.
    ComPtr<IFileSystemFolder> root;
    data->get_RootFolder(root.ReleaseAndGetAddressOf());
    ComPtr<IFileSystemFolder> video;
    ASSERT_EQ(root->AddFolderTree(U(dir / "video_ts").c_str(), video.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IFile> file;
    ASSERT_EQ(root->AddFile(U(dir / "b.txt").c_str(), file.ReleaseAndGetAddressOf()), S_OK);
    auto size_info = Face<IFileSystemSizeInfo>(track);
    LONG total = -1, count = -1;
    size_info->get_TotalSectors(&total);
    EXPECT_EQ(total, 0);  // before any calculation
    VARIANT_BOOL available = VARIANT_TRUE;
    // VARIANT_TRUE asks whether sizes are at hand without working them out, and nothing has been
    // calculated yet. The second call, with VARIANT_FALSE, does the work.
    size_info->Calculate(VARIANT_TRUE, &available);
    EXPECT_EQ(available, VARIANT_FALSE);
    ASSERT_EQ(size_info->Calculate(VARIANT_FALSE, &available), S_OK);
    EXPECT_EQ(available, VARIANT_TRUE);
    size_info->get_TotalSectors(&total);
    size_info->get_Count(&count);
    // The 4096-byte file takes 2 sectors and the 70000-byte one 35; the total must be greater, as
    // the file systems' own structures need room too.
    EXPECT_GT(total, 35 + 2);
    EXPECT_GE(count, 1);

    // A VIDEO_TS folder brings UDF in when the track is built; the regions follow the build.
    track.OpenTrack(0);
    data->get_FileSystems(&systems);
    EXPECT_EQ(systems & 0x1100, 0x1100);
    auto regions = Face<IDataTrackRegions>(track);
    regions->get_Count(&count);
    ASSERT_GE(count, 1);
    ComPtr<IDiscTrackRegion> region, beyond;
    regions->get_Item(0, region.ReleaseAndGetAddressOf());
    ASSERT_TRUE(region);
    LONG length = 0, track_length = 0;
    region->get_Length(&length);
    track.get_Length(&track_length);
    EXPECT_EQ(length, track_length);
    // Items count from 0, so this index is one past the last and yields no region.
    regions->get_Item(count, beyond.ReleaseAndGetAddressOf());
    EXPECT_FALSE(beyond);
    // Closing discards the regions along with the build they describe.
    track.CloseTrack();
    regions->get_Count(&count);
    EXPECT_EQ(count, 0);

    // A fixed length is what the track reports.
    data->put_FixedLength(1234);
    track.get_Length(&track_length);
    EXPECT_EQ(track_length, 1234);
    ComPtr<IImportList> imports;
    data->get_Imports(imports.ReleaseAndGetAddressOf());
    imports->get_Count(&count);
    EXPECT_EQ(count, 0);
    // The filter and the autorun settings answer through the track.
    auto filter = Face<IFileFilter>(track);
    filter->AddPattern(u"*.bak");
    EXPECT_EQ(track.Filter.Patterns.back(), "*.bak");
    // The interface pointer is gone at the end of this statement; the setting stays with the
    // track.
    Face<IAutorunSettings>(track)->put_Enabled(VARIANT_TRUE);
    EXPECT_TRUE(track.Autorun.Enabled);
}

}  // namespace
}  // namespace fw::disc::content
