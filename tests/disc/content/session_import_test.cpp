// The import of an earlier session: a disc track of raw sectors of any size read back into a data
// track's tree as links, and a second session built on it that outside readers list whole.

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "disc/access/disc_base.h"
#include "disc/content/data_track.h"
#include "disc/content/session_import.h"
#include "disc/udf/kalvex.h"
#include "platform/object/module.h"
#include "platform/object/utf.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::disc::content {
namespace {

namespace fs = std::filesystem;
using test::ProcessHome;
using test::ReadFileBytes;

// Turns data tracks into disc images, serves them through a fake disc and imports them into a new
// track. Build drains a track's image, Raw wraps its sectors in those of another size, and
// WriteBytes stores the result for FileTrack to stream. FileDisc supplies the medium type and used
// capacity from which the next session's address is checked. Path and the track's layout fields
// are set before Open, and ImportSession follows it. The later tests build a second session on an
// import, and damage a directory to see the import refused.
struct KalvexModuleListed {
    KalvexModuleListed() { RegisterModule(kalvex::KalvexModule()); }
};
// Its constructor registers the module during static initialisation, before a test in this program
// unit runs. Nothing else refers to the object.
const KalvexModuleListed kListed;

// A disc track over an image file of raw sectors.
class FileTrack : public TDiscTrack {
public:
    explicit FileTrack(TDisc* disc) : TDiscTrack(disc, "FileTrack") {}
    // Path is read only here, so it has to be filled in after the disc makes the track and before
    // Open.
    void DoOpen() override { SetStream(std::make_unique<THandleStream>(Path, fmOpenRead)); }
    std::string Path;
};

// The tests cast the track from InternalAddTrack to FileTrack without a check, which holds because
// CreateTrack makes no other kind. Medium and Used are plain fields that a test may set at will;
// left alone, the disc is an empty CD-R.
class FileDisc : public TDisc {
public:
    FileDisc() : TDisc("FileDisc") {}
    ComPtr<TDiscTrack> CreateTrack() override { return ComPtr<TDiscTrack>(new FileTrack(this)); }
    LONG GetMediumType() override { return Medium; }
    LONG GetUsedCapacity() override { return Used; }
    LONG Medium = dmtCDR;
    LONG Used = 0;
};

void WriteBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Byte 0 of the result belongs to sector `first_sector` of the medium, not to sector 0. Whoever
// looks up a start sector in the string must subtract that number first.
std::string Build(TDataTrack& track, int32_t first_sector) {
    track.OpenTrack(first_sector);
    TStream* stream = track.ImageStream();
    std::string image;
    std::vector<char> buffer(1 << 16);
    for (int64_t n; (n = stream->Read(buffer.data(), int64_t(buffer.size()))) > 0;) image.append(buffer.data(), size_t(n));
    return image;
}

// The 2048-byte sectors of `image` as raw sectors of `mode`, behind `pre_gap` empty ones.
std::string Raw(const std::string& image, LONG mode, int pre_gap) {
    const size_t raw = size_t(SectorSizeOf(mode)), offset = size_t(UserDataOffset(mode));
    // The fillers 0x55 and 0xAA differ from each other and from the files' contents, so data taken
    // from the pre-gap or from the wrong offset shows up in the comparisons.
    std::string out(raw * size_t(pre_gap), '\x55');
    for (size_t s = 0; s < image.size() / 2048; ++s) {
        std::string sector(raw, '\xAA');
        // Replaces 2048 bytes by 2048, so the sector keeps its raw size. For 2336-byte sectors
        // with the data at 8, that leaves 280 filler bytes behind it.
        sector.replace(offset, 2048, image, s * 2048, 2048);
        out += sector;
    }
    return out;
}

TEST(SessionImport, RawSectorsOfEverySizeReadBackAsLinks) {
    const fs::path dir = ProcessHome().MakeFolder("import");
    WriteBytes(dir / "src/docs/letter.txt", std::string(5000, 'l'));
    WriteBytes(dir / "src/Grüße.txt", "g");
    TDataTrack first;
    first.VolumeIdentifier = u"First Session";
    first.FileSystems = 0x111;
    first.Root().AddFolderTree(Utf8ToUtf16((dir / "src/docs").string()));
    first.Root().AddFile(Utf8ToUtf16((dir / "src/Grüße.txt").string()));
    // The volume starts on the medium behind the track's pre-gap of 3 sectors.
    const std::string image = Build(first, 3);

    // Mode 0: 2048 bytes; mode 13: 2336 with the data behind an 8-byte subheader; mode 22: 2368.
    for (LONG mode : {LONG(smMode1_ISO), LONG(smMode2_XA12_sh), LONG(22)}) {
        const fs::path raw = dir / ("raw" + std::to_string(mode) + ".bin");
        WriteBytes(raw, Raw(image, mode, 3));
        auto disc = MakeLayerObject<FileDisc>();
        disc->Medium = dmtDVDPRW;
        TDiscTrack& track = disc->InternalAddTrack();
        static_cast<FileTrack&>(track).Path = raw.string();
        track.SectorMode = TSectorMode(mode);
        track.PreGapLength = 3;
        track.Position = 0;
        // Length leaves out the pre-gap: the raw file is 3 sectors longer than the image, and
        // image sector 0 lies at sector 3 of the medium.
        track.Length = LONG(image.size() / 2048);
        ASSERT_EQ(track.Open(), S_OK);
        TDataTrack next;
        ImportSession(next, disc.Get(), &track);
        ASSERT_EQ(next.Imports.size(), 1u) << mode;
        EXPECT_EQ(next.Imports[0].Number, 1);
        EXPECT_EQ(next.Imports[0].VolumeName, u"First Session");
        TFileFolder* docs = next.Root().Folder(u"docs");
        ASSERT_NE(docs, nullptr) << mode;
        ASSERT_EQ(docs->Files().size(), 1u);
        auto* link = dynamic_cast<TLinkFile*>(docs->Files()[0].get());
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->Size, 5000);
        EXPECT_EQ(link->ImportNumber, 1);
        EXPECT_TRUE(link->FixedPosition);
        // Links hold sectors of the medium, and the image begins at 3, so a link to sector s is
        // found at (s - 3) * 2048. This must come out the same for all three raw sizes.
        EXPECT_TRUE(image.substr(size_t(link->StartSector - 3) * 2048, 5000) == std::string(5000, 'l')) << mode;
        ASSERT_NE(next.Root().File(u"Grüße.txt"), nullptr) << mode;
        // On a DVD+RW the next session starts behind the last file, on a multiple of 16.
        const TBaseFile* last = next.Root().File(u"Grüße.txt")->StartSector > link->StartSector
                                    ? next.Root().File(u"Grüße.txt")
                                    : static_cast<const TBaseFile*>(link);
        // Adding 15 before the division rounds up: an end at 300 gives 304, and an end at 304
        // stays there.
        EXPECT_EQ(next.Imports[0].NextAddress, (last->StartSector + last->SectorCount() + 15) / 16 * 16);
        int32_t number = 0;
        // The probe is handed a closed track and must still recognise session 1, which was
        // imported while the track was open.
        track.Close();
        EXPECT_TRUE(ProbeSession(next, &track, &number));
        EXPECT_EQ(number, 1);
    }
}

TEST(SessionImport, SecondSessionListsOldAndNewFiles) {
    if (!test::HaveTool("isoinfo")) GTEST_SKIP() << "isoinfo is not installed";
    const fs::path dir = ProcessHome().MakeFolder("second");
    WriteBytes(dir / "one/old.txt", std::string(3000, 'o'));
    TDataTrack first;
    first.Root().AddFile(Utf8ToUtf16((dir / "one/old.txt").string()));
    const std::string one = Build(first, 0);
    WriteBytes(dir / "disc.bin", one);

    auto disc = MakeLayerObject<FileDisc>();
    // Ten sectors more than the image holds, so that the used capacity cannot be mistaken for the
    // end of the volume.
    disc->Used = LONG(one.size() / 2048) + 10;
    TDiscTrack& track = disc->InternalAddTrack();
    static_cast<FileTrack&>(track).Path = (dir / "disc.bin").string();
    track.Length = LONG(one.size() / 2048);
    ASSERT_EQ(track.Open(), S_OK);
    TDataTrack second;
    ImportSession(second, disc.Get(), &track);
    EXPECT_EQ(second.Imports[0].NextAddress, disc->Used);  // a CD-R: the used capacity
    WriteBytes(dir / "two/new.txt", std::string(2000, 'n'));
    second.Root().AddFile(Utf8ToUtf16((dir / "two/new.txt").string()));
    const int32_t start = second.Imports[0].NextAddress;
    const std::string two = Build(second, start);
    // Fills the 10 sectors between the sessions, 20480 bytes, with zeros. The second image has to
    // land exactly on sector `start`, because Build gave it addresses counted from there.
    std::string whole = one + std::string(size_t(start) * 2048 - one.size(), '\0') + two;
    WriteBytes(dir / "disc.iso", whole);

    const std::string session = std::to_string(start);
    for (const char* name : {"/old.txt", "/new.txt"}) {
        const auto x = test::RunTool({"isoinfo", "-J", "-T", session, "-i", (dir / "disc.iso").string(), "-x", name});
        // The first letter of the name is also the letter the file was filled with, so name[1]
        // picks both the size and the content: 3000 times 'o' or 2000 times 'n'. The old file's
        // data lies in the first session, and isoinfo is pointed at the second, so the imported
        // link must lead back to it.
        EXPECT_EQ(x.output, std::string(name[1] == 'o' ? 3000 : 2000, name[1])) << name;
    }
}

// Puts the extent of `target` into the Joliet directory record named `name` inside `directory`.
void PointJolietRecord(std::string& image, uint32_t directory, const std::u16string& name, uint32_t target) {
    // A record starts with its own length, which leads to the next one, and a length of 0 ends the
    // list. Only the directory's first sector is searched.
    for (size_t at = size_t(directory) * 2048; at < size_t(directory + 1) * 2048 && image[at] != 0;
         at += uint8_t(image[at])) {
        // Byte 32 is the name's length in bytes, and the name follows in two-byte units, high byte
        // first. The entries for the folder itself and its parent have one-byte names, which
        // decode to an empty string and match nothing.
        const size_t id_length = uint8_t(image[at + 32]);
        std::u16string id;
        for (size_t i = 0; i + 1 < id_length; i += 2)
            id.push_back(char16_t(uint8_t(image[at + 33 + i]) << 8 | uint8_t(image[at + 34 + i])));
        if (id != name) continue;
        // The extent is stored twice, low byte first at 2 to 5 and high byte first at 6 to 9, and
        // both copies have to agree. A target of 0x0123 gives 23 01 00 00 and 00 00 01 23.
        for (int b = 0; b < 4; ++b) {
            image[at + 2 + size_t(b)] = char(target >> (8 * b));
            image[at + 9 - size_t(b)] = char(target >> (8 * b));
        }
        return;
    }
    // FAIL returns from this helper only; the calling test is marked as failed but runs on with
    // the image unchanged.
    FAIL() << "no record";
}

TEST(SessionImport, AFolderThatLoopsBackIsRefusedAndTheTreeKeepsWhatItHad) {
    const fs::path dir = ProcessHome().MakeFolder("loop");
    WriteBytes(dir / "src/loop/inner.txt", "i");
    WriteBytes(dir / "src/top.txt", "t");
    TDataTrack first;
    first.FileSystems = 0x11;
    first.Root().AddFolderTree(Utf8ToUtf16((dir / "src/loop").string()));
    first.Root().AddFile(Utf8ToUtf16((dir / "src/top.txt").string()));
    std::string image = Build(first, 0);
    // The Joliet root: the supplementary descriptor behind the primary one.
    size_t svd = 17 * 2048;
    while (image[svd] != 2) svd += 2048;
    // The root's directory record begins at byte 156 of the descriptor, with its extent 2 bytes
    // in. Three of the four bytes are enough for sector numbers below 2^24.
    const uint32_t root = uint8_t(image[svd + 158]) | uint8_t(image[svd + 159]) << 8 | uint8_t(image[svd + 160]) << 16;
    // The folder "loop" now contains the root, which contains "loop" again, so a walk without a
    // check would never end.
    PointJolietRecord(image, root, u"loop", root);
    WriteBytes(dir / "looping.bin", image);

    auto disc = MakeLayerObject<FileDisc>();
    TDiscTrack& track = disc->InternalAddTrack();
    static_cast<FileTrack&>(track).Path = (dir / "looping.bin").string();
    track.Length = LONG(image.size() / 2048);
    ASSERT_EQ(track.Open(), S_OK);
    TDataTrack next;
    WriteBytes(dir / "mine.txt", "m");
    // This file is in the tree before the import, so the checks below can tell a tree left alone
    // from one that was emptied.
    next.Root().AddFile(Utf8ToUtf16((dir / "mine.txt").string()));
    EXPECT_THROW(ImportSession(next, disc.Get(), &track), EUDFError);
    EXPECT_TRUE(next.Imports.empty());
    // An import that fails must leave nothing behind: one file means that top.txt was not kept
    // either, although its own record is intact.
    EXPECT_EQ(next.Root().Files().size(), 1u);
    EXPECT_TRUE(next.Root().Folders().empty());
}

}  // namespace
}  // namespace fw::disc::content
