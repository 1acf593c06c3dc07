// Where the library puts files (fixed sectors, anchored groups, priorities, earlier sessions, boot
// images), as outside readers report it, and the errors of its entry points.

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "disc/udf/volume_writer.h"
#include "support/file_bytes.h"
#include "support/pattern.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::test {
namespace {

namespace fs = std::filesystem;
using namespace kalvex;

// The stream is a temporary, so it is flushed and closed when its statement ends, and the file is
// complete before WriteVolume reads the folder. The tests give each file its own fill letter, so
// data taken from another file's sectors shows up as a wrong letter.
void WriteSized(const fs::path& path, size_t size, char fill) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, fill);
}

// The default 0x111 selects ISO 9660 level 1, Joliet and UDF together; the mode 2 test passes 0x01
// to get ISO 9660 alone.
Parameters Plain(uint32_t file_systems = 0x111) {
    Parameters p;
    p.file_systems = file_systems;
    SetIsoField(p.volume_identifier, 32, "LAYOUT");
    SetWideField(p.joliet_volume_identifier, 16, u"Layout", u' ');
    return p;
}

// Start sectors of every file as `isoinfo -l` lists them ("/DIR/NAME;1" → sector).
std::map<std::string, uint32_t> IsoExtents(const fs::path& image, const std::vector<std::string>& extra = {}) {
    // Without -J isoinfo walks the plain ISO 9660 tree, so the keys are upper-case names with a
    // version. The extra arguments let a caller choose a session with -T.
    std::vector<std::string> argv{"isoinfo", "-l", "-i", image.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    const ToolResult l = RunTool(argv);
    std::map<std::string, uint32_t> out;
    std::string folder;
    std::istringstream lines(l.output);
    const Pattern heading("^Directory listing of (.*)$");
    // The first number in the brackets is the start sector, the second is skipped, and the lazy
    // name group leaves trailing blanks out. For example, "[    300 00]  README.TXT;1 " yields
    // "300" and "README.TXT;1".
    const Pattern entry(R"(\[\s*(\d+)\s+\d+\]\s+(\S.*?)\s*$)");
    for (std::string line; std::getline(lines, line);) {
        if (const Match m = heading.Search(line)) {
            // A heading applies to the entries after it until the next heading, and its path ends
            // in a slash, so "/DVD/" and "A_ANCHOR.IFO;1" join without a separator.
            folder = m[1];
        } else if (const Match e = entry.Search(line); e && e[2] != "." && e[2] != "..") {
            // Subfolders are stored as well as files, which matters to callers that check the size
            // of the map.
            out[folder + e[2]] = uint32_t(std::stoul(e[1]));
        }
    }
    return out;
}

// start_sector has two meanings here: for a file tied to an anchor it counts from the anchor, for
// an unrelated file it counts from the start of the data region. The group covers sectors 0-2 (A),
// 4-6 (C) and 10-15 (B), so it is 16 sectors long including its gaps.
TEST(Layout, AnchoredFilesFixedSectorsAndPriorities) {
    if (!HaveTool("isoinfo")) GTEST_SKIP() << "isoinfo is not installed";
    const fs::path dir = ProcessHome().MakeFolder("layout");
    const fs::path root = dir / "root";
    WriteSized(root / "DVD/A_ANCHOR.IFO", 3 * 2048, 'a');    // position 0 of its group
    // The one byte beyond five sectors makes this a six-sector file, so the group ends at 10 + 6 =
    // 16.
    WriteSized(root / "DVD/B_MENU.VOB", 5 * 2048 + 1, 'b');  // position 10
    WriteSized(root / "DVD/C_BACKUP.BUP", 3 * 2048, 'c');    // position 4
    WriteSized(root / "fixed.bin", 2048, 'f');               // data region + 40
    WriteSized(root / "later.txt", 100, 'l');
    // By name later.txt would sort first, so the order checked below cannot come from alphabetical
    // sorting.
    WriteSized(root / "urgent.txt", 100, 'u');               // high priority: before later.txt
    VolumeOptions options;
    options.params = Plain();
    // Each pair ties a file to its anchor by relative path; the anchor is listed as its own
    // anchor.
    options.related = {{"DVD/A_ANCHOR.IFO", "DVD/A_ANCHOR.IFO"},
                       {"DVD/B_MENU.VOB", "DVD/A_ANCHOR.IFO"},
                       {"DVD/C_BACKUP.BUP", "DVD/A_ANCHOR.IFO"}};
    options.adjust = [](const std::string& rel, EntryRecord& r) {
        if (rel == "DVD/B_MENU.VOB") r.start_sector = 10;
        if (rel == "DVD/C_BACKUP.BUP") r.start_sector = 4;
        if (rel == "fixed.bin") r.start_sector = 40;
        if (rel == "urgent.txt") r.priority = 100;
    };
    const fs::path image = dir / "layout.iso";
    const VolumeResult result = WriteVolume(root, image, options);
    ASSERT_EQ(result.error, 0) << result.failed_call;
    const uint32_t data = result.info[3 + 3];  // the file-data region's start
    // The map is not const because operator[] is used for lookups. A name that isoinfo did not
    // list reads as sector 0, which fails the equality checks below.
    auto e = IsoExtents(image);
    const uint32_t anchor = e["/DVD/A_ANCHOR.IFO;1"];
    EXPECT_EQ(anchor, data);  // the anchored group comes first
    EXPECT_EQ(e["/DVD/B_MENU.VOB;1"], anchor + 10);
    EXPECT_EQ(e["/DVD/C_BACKUP.BUP;1"], anchor + 4);
    EXPECT_EQ(e["/FIXED.BIN;1"], data + 40);
    EXPECT_LT(e["/URGENT.TXT;1"], e["/LATER.TXT;1"]);
    // The group is one block; the next file follows it, in the gap before the fixed file.
    EXPECT_EQ(e["/URGENT.TXT;1"], anchor + 16);
    // The data is where the reader says.
    const ToolResult x = RunTool({"isoinfo", "-i", image.string(), "-x", "/DVD/B_MENU.VOB;1"});
    // Comparing whole strings also checks the length: the last sector must give back one byte, not
    // a padded 2048.
    EXPECT_EQ(x.output, std::string(5 * 2048 + 1, 'b'));
}

TEST(Layout, ElToritoBootImage) {
    if (!HaveTool("isoinfo")) GTEST_SKIP() << "isoinfo is not installed";
    const fs::path dir = ProcessHome().MakeFolder("boot");
    WriteSized(dir / "root/readme.txt", 10, 'r');
    std::string floppy(1474560, '\0');
    // i * 7 alone repeats every 256 bytes, so all 512-byte blocks would be equal. Adding i / 512
    // shifts each block by one: byte 0 is 0 and byte 512 is 3584 + 1, whose low byte is 1.
    // Neighbouring blocks that were swapped would therefore be noticed.
    for (size_t i = 0; i < floppy.size(); ++i) floppy[i] = char(i * 7 + i / 512);
    // The image lies beside root, not in it, so it is not picked up as an ordinary file; the
    // directory count at the end depends on this.
    std::ofstream(dir / "floppy.img", std::ios::binary) << floppy;
    VolumeOptions options;
    options.params = Plain();
    options.params.boot_emulation = 2;
    options.boot_image = dir / "floppy.img";
    const fs::path image = dir / "boot.iso";
    const VolumeResult result = WriteVolume(dir / "root", image, options);
    ASSERT_EQ(result.error, 0) << result.failed_call;
    const ToolResult d = RunTool({"isoinfo", "-d", "-i", image.string()});
    ASSERT_TRUE(d.ok()) << d.output;
    EXPECT_NE(d.output.find("El Torito VD version 1 found"), std::string::npos) << d.output;
    EXPECT_NE(d.output.find("Bootid 88 (bootable)"), std::string::npos) << d.output;
    EXPECT_NE(d.output.find("Boot media 2 (1.44MB Floppy)"), std::string::npos) << d.output;
    // isoinfo prints the offset in hexadecimal and then in decimal, and the group captures the
    // decimal one. It counts 2048-byte sectors, hence the multiplication below.
    const Match m = Pattern(R"(Bootoff [0-9A-F]+ (\d+))").Search(d.output);
    ASSERT_TRUE(m) << d.output;
    const std::string bytes = ReadFileBytes(image);
    EXPECT_EQ(bytes.substr(std::stoul(m[1]) * 2048, floppy.size()), floppy);
    // The boot image is in no directory.
    EXPECT_EQ(IsoExtents(image).size(), 1u);
}

TEST(Layout, SecondSessionListsOldAndNewFiles) {
    if (!HaveTool("isoinfo")) GTEST_SKIP() << "isoinfo is not installed";
    const fs::path dir = ProcessHome().MakeFolder("sessions");
    WriteSized(dir / "one/old.txt", 3000, 'o');
    WriteSized(dir / "one/keep/deep.txt", 10, 'k');
    const fs::path image = dir / "disc.iso";
    VolumeOptions first;
    first.params = Plain();
    const VolumeResult one = WriteVolume(dir / "one", image, first);
    ASSERT_EQ(one.error, 0) << one.failed_call;

    WriteSized(dir / "two/new.txt", 5000, 'n');
    VolumeOptions second;
    second.params = Plain();
    // The new session starts 16 sectors past the end of the first, so a first volume of 300
    // sectors would put it at 316. keep_existing goes with this, as both sessions have to end up
    // in the same image.
    second.params.first_sector = one.total + 16;
    second.keep_existing = true;
    // The record refers to these characters through a pointer, so the string must outlive the
    // WriteVolume call.
    static const std::u16string old_name = u"old.txt";
    EntryRecord link;
    link.flags = kFlagLink;
    link.name = old_name.data();
    // The length is in bytes, not characters: seven UTF-16 units give 14.
    link.name_length = uint16_t(old_name.size() * 2);
    link.short_name = "OLD.TXT";
    // old.txt is not under the folder "two", so its size and place have to be stated by hand. For
    // a link the start is a sector of the whole disc, taken from the first result, and not an
    // offset into the new data region.
    link.size = 3000;
    link.start_sector = one.positions.at("old.txt");
    // The empty path puts the link in the root folder, where it is looked up as /OLD.TXT;1.
    second.links.emplace_back("", link);
    const VolumeResult two = WriteVolume(dir / "two", image, second);
    ASSERT_EQ(two.error, 0) << two.failed_call;

    const std::string session = std::to_string(second.params.first_sector);
    // -T makes isoinfo start from the second session's descriptors; without it, as in the last
    // check, it sees the first session's directory.
    auto e = IsoExtents(image, {"-T", session});
    EXPECT_EQ(e["/OLD.TXT;1"], one.positions.at("old.txt"));
    EXPECT_GE(e["/NEW.TXT;1"], second.params.first_sector);
    const ToolResult old_data = RunTool({"isoinfo", "-J", "-T", session, "-i", image.string(), "-x", "/old.txt"});
    EXPECT_EQ(old_data.output, std::string(3000, 'o'));
    const ToolResult new_data = RunTool({"isoinfo", "-J", "-T", session, "-i", image.string(), "-x", "/new.txt"});
    EXPECT_EQ(new_data.output, std::string(5000, 'n'));
    // The first session is still there as it was.
    EXPECT_EQ(IsoExtents(image).count("/NEW.TXT;1"), 0u);
}

TEST(Layout, ModeTwoSectorsCarrySubheaders) {
    Parameters p = Plain(0x01);
    // A 2336-byte sector begins with an 8-byte subheader, so content starts at byte 8. A form 1
    // sector then holds 2048 bytes of file data and a form 2 sector 2324.
    p.sector_size = 2336;
    void* block = udfInit(&p);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(udfStartAllFileDir(block), 0);
    ASSERT_EQ(udfSetParentDirectory(block, 0), 0);
    static const std::u16string mpeg = u"AVSEQ01.DAT", text = u"INFO.TXT";
    // The items are identified by address; the numbers stored in them are not used.
    int mpeg_item = 1, text_item = 2;
    EntryRecord r;
    r.item = &mpeg_item;
    r.flags = kFlagForm2;
    r.name = mpeg.data();
    r.name_length = uint16_t(mpeg.size() * 2);
    r.short_name = "AVSEQ01.DAT";
    r.size = 2324 * 3 + 100;  // four form-2 sectors
    ASSERT_EQ(udfSendFileDir(block, &r), 0);
    r.item = &text_item;
    // The same record is sent twice, so the form 2 flag has to be cleared or the text file would
    // be laid out in form 2 sectors.
    r.flags = 0;
    r.name = text.data();
    r.name_length = uint16_t(text.size() * 2);
    r.short_name = "INFO.TXT";
    r.size = 3000;  // two form-1 sectors
    ASSERT_EQ(udfSendFileDir(block, &r), 0);
    ASSERT_EQ(udfEndAllFileDir(block), 0);

    uint32_t total = 0, start = 0, end = 0;
    ASSERT_EQ(udfGetInfos(block, &total, &start, &end), 0);
    // With ISO 9660 alone nothing follows the file data, so the end area is empty and asking for
    // one of its sectors is an error.
    EXPECT_EQ(end, 0u);
    EXPECT_EQ(udfGetEndSectors(block, 0, 1, std::vector<uint8_t>(2336).data()), kErrorNoEndArea);
    std::vector<uint8_t> s(size_t(start) * 2336);
    ASSERT_EQ(udfGetStartSectors(block, 0, start, s.data()), 0);
    // ISO 9660 puts the primary volume descriptor in sector 16. Its type byte is at 8, after the
    // subheader, so "CD001" is at 9.
    const uint8_t* pvd = &s[16 * 2336];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pvd + 9), 5), "CD001");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pvd + 8 + 1024), 8), "CD-XA001");
    EXPECT_EQ(pvd[2], 0x08);
    EXPECT_EQ(s[17 * 2336 + 2], 0x89);  // the terminator ends the record and the file
    // The subheader is four bytes written twice, so byte 6 repeats byte 2.
    EXPECT_EQ(s[17 * 2336 + 6], 0x89);

    FilePosition pos;
    std::map<void*, uint32_t> at;
    for (int32_t c = udfGetFirstFilePosition(block, &pos); c == 0; c = udfGetNextFilePosition(block, &pos))
        at[pos.item] = pos.start;
    ASSERT_EQ(at.size(), 2u);
    EXPECT_EQ(udfGetNextFilePosition(block, &pos), kErrorNoMoreFiles);
    // Four sectors of the MPEG file: a video pack, an audio pack, padding, a video pack.
    std::vector<uint8_t> mpeg_sectors(4 * 2336, 0);
    const uint8_t ids[] = {0xE0, 0xC0, 0xBE, 0xE0};
    for (int i = 0; i < 4; ++i) {
        // Each buffer holds the file data already in place after eight empty bytes, which
        // udfConvertFileData fills in. A start code at 0 and another at 12 are enough to make each
        // sector a recognisable pack.
        uint8_t* d = &mpeg_sectors[size_t(i) * 2336 + 8];
        d[2] = 1;
        d[3] = 0xBA;
        d[14] = 1;
        d[15] = ids[i];
    }
    // Positions are relative to the file data, so the start area's length is added to get the
    // sector on the disc.
    const uint32_t first = start + at[&mpeg_item];
    ASSERT_EQ(udfConvertFileData(block, &mpeg_item, first, 4, mpeg_sectors.data()), 0);
    // The last sector is a video pack like the first, but its third byte is 0x62 + 0x81 = 0xE3:
    // the same end marks that turn 0x08 into 0x89 in the terminator above.
    const uint8_t expected[4][4] = {{1, 1, 0x62, 0x0F}, {1, 1, 0x64, 0x7F}, {1, 0, 0x60, 0}, {1, 1, 0xE3, 0x0F}};
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(mpeg_sectors[size_t(i) * 2336 + size_t(k)], expected[i][k]) << i << "," << k;
            EXPECT_EQ(mpeg_sectors[size_t(i) * 2336 + 4 + size_t(k)], expected[i][k]) << i << "," << k;
        }
    }
    std::vector<uint8_t> text_sectors(2 * 2336, 0);
    ASSERT_EQ(udfConvertFileData(block, &text_item, start + at[&text_item], 2, text_sectors.data()), 0);
    EXPECT_EQ(text_sectors[2], 0x08);
    EXPECT_EQ(text_sectors[2336 + 2], 0x89);
    EXPECT_EQ(udfDeInit(block), 0);
}

TEST(Layout, EntryPointsRefuseWhatTheyCannotDo) {
    static const std::u16string name = u"a.txt";
    auto record = [&](uint16_t kind = 0) {
        EntryRecord r;
        r.kind = kind;
        r.name = name.data();
        r.name_length = uint16_t(name.size() * 2);
        r.short_name = "A.TXT";
        r.size = 4096;
        return r;
    };
    // Blocks of no or the wrong kind.
    ReadParameters rp;
    // The callback just has to be present for udfReadInit to give a block; here that block serves
    // as one of the wrong kind for the writing calls.
    rp.callback = [](void*, ReadRequest*) { return int32_t(1); };
    void* reader = udfReadInit(&rp);
    EXPECT_EQ(udfStartAllFileDir(nullptr), kErrorBadBlock);
    EXPECT_EQ(udfStartAllFileDir(reader), kErrorBadBlock);
    EXPECT_EQ(udfReadDeInit(reader), 0);
    EXPECT_EQ(udfInit(nullptr), nullptr);
    EXPECT_EQ(udfReadInit(nullptr), nullptr);
    ReadParameters no_callback;
    EXPECT_EQ(udfReadInit(&no_callback), nullptr);

    Parameters p = Plain();
    void* block = udfInit(&p);
    uint32_t a = 0, b = 0, c = 0;
    FilePosition pos;
    // Nothing has been laid out yet, and each of the three calls answers with its own state error
    // or the general one.
    EXPECT_EQ(udfGetInfos(block, &a, &b, &c), kErrorState);
    EXPECT_EQ(udfGetFirstFilePosition(block, &pos), kErrorFirstPositionState);
    EXPECT_EQ(udfGetNextFilePosition(block, &pos), kErrorNextPositionState);
    ASSERT_EQ(udfStartAllFileDir(block), 0);
    EntryRecord r = record();
    EXPECT_EQ(udfSendFileDir(block, &r), kErrorNoParent);
    EXPECT_EQ(udfSetParentDirectory(block, 77), kErrorParentNotFound);
    ASSERT_EQ(udfSetParentDirectory(block, 0), 0);
    // This is sent after a parent has been set, so the missing name is what gets it refused and
    // not the missing parent.
    EntryRecord nameless;
    EXPECT_EQ(udfSendFileDir(block, &nameless), kErrorBadRecord);
    EXPECT_EQ(udfSendFileDir(block, &r), 0);
    EntryRecord folder = record(1);
    ASSERT_EQ(udfSendFileDir(block, &folder), 0);
    // The handle is written back into the caller's record. It must differ from 0, which stands for
    // the root in udfSetParentDirectory.
    EXPECT_NE(folder.directory_handle, 0u);
    EXPECT_EQ(udfSetParentDirectory(block, folder.directory_handle), 0);
    ASSERT_EQ(udfEndAllFileDir(block), 0);
    EXPECT_EQ(udfGetEndSectors(block, 0, 1, std::vector<uint8_t>(2048).data()), 0);
    EXPECT_EQ(udfGetSectors(block, 11, 0, 1, std::vector<uint8_t>(2048).data()), kErrorState);
    EXPECT_EQ(udfGetSectors(block, 0, 0, 1, nullptr), kErrorState);
    EXPECT_EQ(udfDeInit(block), 0);

    // Layout failures.
    struct Case {
        const char* what;
        uint32_t file_systems, capacity, second_start;
        int32_t error;
    };
    // UDF needs an anchor at sector 256, so 200 sectors cannot hold the volume. In the last case
    // the first file takes sectors 10 and 11 (4096 bytes) and the second starts at 11, so they
    // share one sector.
    const Case cases[] = {
        {"no file system", 0x1000, 0, 0, kErrorBadParameters},
        {"over capacity", 0x111, 200, 0, kErrorCapacity},
        {"fixed sectors overlap", 0x111, 0, 11, kErrorFixedOverlap},
    };
    for (const Case& k : cases) {
        Parameters q = Plain(k.file_systems);
        q.capacity = k.capacity;
        void* w = udfInit(&q);
        ASSERT_EQ(udfStartAllFileDir(w), 0);
        ASSERT_EQ(udfSetParentDirectory(w, 0), 0);
        int items[2];
        EntryRecord one = record();
        one.item = &items[0];
        one.start_sector = 10;
        EntryRecord two = record();
        two.item = &items[1];
        two.start_sector = k.second_start;
        // Both sends succeed in every case, even with equal names: these failures appear when
        // udfEndAllFileDir computes the layout. Afterwards the block answers udfGetInfos as if no
        // layout had been made.
        ASSERT_EQ(udfSendFileDir(w, &one), 0);
        ASSERT_EQ(udfSendFileDir(w, &two), 0);
        EXPECT_EQ(udfEndAllFileDir(w), k.error) << k.what;
        EXPECT_EQ(udfGetInfos(w, &a, &b, &c), kErrorState) << k.what;
        udfDeInit(w);
    }
}

}  // namespace
}  // namespace fw::test
