// Tagged project files: what a saved project holds byte for byte, a round trip of a data track's
// tree and settings, and damaged or cut files refused.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "disc/content/data_track.h"
#include "disc/content/dest_disc_provider.h"
#include "disc/content/disc_project.h"
#include "disc/content/image_track.h"
#include "disc/content/project_file.h"
#include "platform/object/utf.h"
#include "support/file_bytes.h"
#include "support/test_home.h"

namespace fw::disc::content {
namespace {

namespace fs = std::filesystem;
using test::ProcessHome;
using test::ReadFileBytes;

// Builds projects, saves them in format 1 or 2, and checks both the raw bytes and what Open reads
// back. SampleProject writes its source files under the test's folder and returns a project of
// three tracks in a fixed order, which the tests then reach by index. Open gives an owned project,
// null for a file in neither format, and throws EProjectFileError for a damaged one. WriteBytes
// puts altered or hand-made bytes on disk, and Le32 picks numbers out of saved ones. The date test
// drives TVCDReader and TVCDWriter directly, without a project.
uint32_t Le32(const std::string& s, size_t at) {
    // The uint8_t casts keep a char of 0x80 or above from being sign-extended over the higher
    // bytes. Nothing checks the range, so four bytes must exist from `at` on.
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

// Replaces a file that is already there, so a shorter case leaves no tail of a longer one. The
// temporary stream closes at the end of the statement, and the bytes are on disk before the caller
// opens the path.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Lets unique_ptr release a project through Destroy() instead of delete. unique_ptr does not call
// its deleter on null, so the empty result of Open for an unknown file needs no special care.
struct Destroyer {
    void operator()(TProjectItem* item) const { item->Destroy(); }
};
using ProjectPtr = std::unique_ptr<TDiscProject, Destroyer>;

ProjectPtr Open(const fs::path& path) { return ProjectPtr(TDiscProject::Open(path.string())); }

// The track order is part of the contract: data track at 0, image track at 1, audio track at 2.
// The layout test casts by these indexes without checking the kind, so a track added in between
// would break it. The source files stay on disk, since reading the project back looks at the wave
// file again.
ProjectPtr SampleProject(const fs::path& dir) {
    WriteBytes(dir / "src/photos/Ünïcødé.jpg", std::string(3000, 'p'));
    WriteBytes(dir / "src/readme.txt", "read me");
    ProjectPtr project(new TDiscProject);
    // Only the CD-Text title is set and the project's own Title stays empty, so that the read has
    // to fill it in from here.
    project->Provider().CDTextObject().Title = u"Holiday";
    project->Provider().CDTextObject().Performer = u"Family";
    TDataTrack* track = project->AddDataTrack();
    track->VolumeIdentifier = u"Holiday 2026";
    track->PublisherIdentifier = u"Grüße";
    track->FileSystems = 0x111;
    track->Root().AddFolderTree(Utf8ToUtf16((dir / "src/photos").string()));
    TBaseFile* readme = track->Root().AddFile(Utf8ToUtf16((dir / "src/readme.txt").string()));
    // Setting a start sector also pins the file: the layout test expects FixedPosition to be true
    // after the read, though nothing here sets it by hand.
    readme->SetStartSector(1234);
    readme->Priority = 7;
    track->Root().AddLink(u"old.txt")->SetStartSector(99);
    track->Filter.Patterns.push_back("*.TMP");
    track->Autorun.Enabled = true;
    track->Autorun.OpenPath = u"setup.exe";
    // Values the record keeps for others: written back as they were read.
    track->ReservedByteA = 0xA1;
    track->ReservedWord = 0xB2C3;
    track->ReservedByteB = 0xD4;
    track->ReservedByteC = 0xE5;
    track->ReservedValue = -7;
    track->ReservedTextC = "kept";
    // An image track and an audio track of a short wave file (1000 frames of silence).
    WriteBytes(dir / "src/track.bin", std::string(2352 * 3, 'b'));
    // Stereo 16-bit sound takes 4 bytes a frame, so the data length A0 0F, which is 4000 with the
    // low byte first, makes 1000 frames. The explicit 44 keeps the zero bytes of the header.
    std::string wave("RIFF\x04\x10\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xAC\0\0\x10\xB1\x02\0\x04\0\x10\0data\xA0\x0F\0\0", 44);
    WriteBytes(dir / "src/song.wav", wave + std::string(4000, '\0'));
    auto* image = static_cast<TImageTrack*>(project->NewTrack(tkImage));
    image->SetFileName((dir / "src/track.bin").string());
    image->SetMode(17);
    image->ISRC = "DEA123456789";
    auto* song = static_cast<TAudioTrack*>(project->NewTrack(tkAudio));
    song->SetFileName((dir / "src/song.wav").string());
    return project;
}

// The fixed offsets follow from the header: 3 bytes of magic, 2 more bytes, the tag at 5, a number
// at 9 and the chunk length at 13, which makes 17 bytes before the body. The body opens with the
// file size at 17, and the summary record starts at 21, so its byte 2, the data track count, is
// byte 23 of the file.
TEST(ProjectFile, FormatTwoLayoutAndByteIdenticalSaves) {
    const fs::path dir = ProcessHome().MakeFolder("project");
    auto project = SampleProject(dir);
    project->SaveTo((dir / "a.vcd").string());
    project->SaveTo((dir / "b.vcd").string());
    const std::string a = ReadFileBytes(dir / "a.vcd"), b = ReadFileBytes(dir / "b.vcd");
    // Two saves of an unchanged project must agree, so nothing that differs from one save to the
    // next may enter the file. Comparing inside EXPECT_TRUE keeps a failure from printing both
    // files.
    EXPECT_TRUE(a == b);
    ASSERT_GT(a.size(), 17u);
    EXPECT_EQ(a.substr(0, 3), "QXR");
    EXPECT_EQ(uint8_t(a[3]), 36);
    EXPECT_EQ(uint8_t(a[4]), 0);
    EXPECT_EQ(a.substr(5, 4), "PROJ");
    EXPECT_EQ(Le32(a, 9), 1u);
    EXPECT_EQ(Le32(a, 13), a.size() - 17);  // the chunk covers the rest of the file
    EXPECT_EQ(Le32(a, 17), a.size());       // the file-size field
    EXPECT_EQ(uint8_t(a[21]), 50);          // the summary record's size
    EXPECT_EQ(uint8_t(a[23]), 1);           // one data track added
    EXPECT_EQ(uint8_t(a[24]), 1);           // one audio track
    EXPECT_EQ(uint8_t(a[25]), 1);           // one other track
    EXPECT_NE(a.find("ITRK"), std::string::npos);
    EXPECT_NE(a.find("ATRK"), std::string::npos);

    auto read = Open(dir / "a.vcd");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Title, "Holiday");  // an empty title takes the CD-Text title
    EXPECT_EQ(read->Performer, "Family");
    // Must stop the test on a wrong count, because the lines below index the tracks and cast them
    // unchecked.
    ASSERT_EQ(read->TrackCount(), 3u);
    auto& image = static_cast<TImageTrack&>(*read->TrackAt(1));
    EXPECT_EQ(image.ISRC, "DEA123456789");
    EXPECT_EQ(image.DataSize, 2352 * 3);
    EXPECT_EQ(image.Length(), 3);
    auto& song = static_cast<TAudioTrack&>(*read->TrackAt(2));
    EXPECT_EQ(song.Length(), 2);  // 4000 bytes of CD audio: two sectors, from the file as it is now
    EXPECT_EQ(song.Size, 2);
    TDataTrack& t = static_cast<TDataTrack&>(*read->TrackAt(0));
    EXPECT_EQ(t.VolumeIdentifier, u"Holiday 2026");
    EXPECT_EQ(t.PublisherIdentifier, u"Grüße");
    EXPECT_EQ(t.FileSystems, 0x111);
    EXPECT_TRUE(t.Autorun.Enabled);
    EXPECT_EQ(t.Autorun.OpenPath, u"setup.exe");
    // The pattern was pushed last, so it must come back last, whatever the filter held before.
    EXPECT_EQ(t.Filter.Patterns.back(), "*.TMP");
    EXPECT_EQ(t.ReservedByteA, 0xA1);
    EXPECT_EQ(t.ReservedWord, 0xB2C3);
    EXPECT_EQ(t.ReservedByteB, 0xD4);
    EXPECT_EQ(t.ReservedByteC, 0xE5);
    EXPECT_EQ(t.ReservedValue, -7);
    EXPECT_EQ(t.ReservedTextC, "kept");
    ASSERT_NE(t.Root().Folder(u"photos"), nullptr);
    ASSERT_EQ(t.Root().Folder(u"photos")->Files().size(), 1u);
    EXPECT_EQ(t.Root().Folder(u"photos")->Files()[0]->Size, 3000);
    TBaseFile* readme = t.Root().File(u"readme.txt");
    ASSERT_NE(readme, nullptr);
    EXPECT_TRUE(readme->FixedPosition);
    EXPECT_EQ(readme->StartSector, 1234);
    EXPECT_EQ(readme->Priority, 7);
    TBaseFile* old = t.Root().File(u"old.txt");
    ASSERT_NE(old, nullptr);
    EXPECT_NE(dynamic_cast<TLinkFile*>(old), nullptr);
    EXPECT_EQ(old->StartSector, 99);
    // What was read back saves and reads back to the same bytes again.
    read->SaveTo((dir / "c.vcd").string());
    Open(dir / "c.vcd")->SaveTo((dir / "d.vcd").string());
    // The first save is left out of this comparison because reading changes the project: the empty
    // title has become "Holiday" by now. From c.vcd on there is nothing left to fill in, and the
    // bytes must stay the same.
    EXPECT_TRUE(ReadFileBytes(dir / "c.vcd") == ReadFileBytes(dir / "d.vcd"));
}

// Damage is made by changing one good file in one place at a time, so a case fails for its own
// reason. Files that are recognised but broken must throw, while a wrong magic or a wrong first
// tag must give null without an exception.
TEST(ProjectFile, CutOrDamagedFilesAreRefused) {
    const fs::path dir = ProcessHome().MakeFolder("damaged");
    auto project = SampleProject(dir);
    project->SaveTo((dir / "good.vcd").string());
    const std::string good = ReadFileBytes(dir / "good.vcd");
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string big_chunk = good;
    big_chunk[13] = char(0x7F);  // a PROJ chunk larger than the file
    std::string wrong_magic = good;
    wrong_magic[0] = 'X';
    std::string wrong_tag = good;
    wrong_tag[5] = 'X';
    // The photo's size, 3000, as the file stores it.
    const size_t photo_size = good.find(std::string("\xB8\x0B\0\0\0\0\0\0", 8));
    // 3000 is 0x0BB8, stored in eight bytes with the low byte first as B8 0B and six zeros. The
    // cases below write relative to this place, so a missing match has to end the test here.
    ASSERT_NE(photo_size, std::string::npos);
    std::string negative_size = good;
    // Byte 7 is the highest of the eight, and 0x80 there sets the sign bit.
    negative_size[photo_size + 7] = char(0x80);
    std::string project_as_track = good;
    // The two tags are equally long, so the chunk lengths around them stay right and only the kind
    // of chunk is wrong.
    project_as_track.replace(good.find("DTRK"), 4, "PROJ");
    std::string huge_size = good;
    // A top byte of 0x46 leaves the sign bit clear: the size is positive, about 5 * 10^18 bytes,
    // and must be refused for its magnitude.
    huge_size[photo_size + 7] = char(0x46);
    // The largest size the record holds, whose sectors cannot be counted (found by fuzzing).
    std::string largest_size = good;
    // Read low byte first this is 2^63 - 2. Adding 2047 to round it up to whole sectors would
    // already overflow a signed 64-bit number.
    largest_size.replace(photo_size, 8, std::string("\xFE\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 8));
    // Even the cut by one byte can be noticed, because the PROJ chunk length and the file-size
    // field both still count the byte that is gone.
    const Case cases[] = {
        {"cut in the project record", good.substr(0, 40)},
        {"cut in the tree", good.substr(0, good.size() / 2)},
        {"cut by one byte", good.substr(0, good.size() - 1)},
        {"chunk larger than the file", big_chunk},
        {"a file of negative size", negative_size},
        {"a file larger than any disc", huge_size},
        {"a file of the largest size", largest_size},
        {"a project's chunk in the place of a track", project_as_track},
        // Format 1: an image track whose lead-in and lead-out sum past any disc (found by fuzzing).
        {"lead lengths past any disc", std::string("\x56\x43\x44\x74\x00\x64\xfc\x08\x00\x06\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x7b\x02\x80\x00\x49\x40\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x7b\x02\x80\x00\x49\x40\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x64\xfc\x08\x00\x06\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x80\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xbc\xbc\xbc\xbc\xbc\xbc\xbc\xbc\xbc\xbc\xbc\xbc\xbc\xbc\xbc\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xde", 201)},
    };
    for (const Case& c : cases) {
        WriteBytes(dir / "bad.vcd", c.bytes);
        EXPECT_THROW(Open(dir / "bad.vcd"), EProjectFileError) << c.what;
    }
    // A file in neither format is no project at all.
    for (const std::string& bytes : {wrong_magic, wrong_tag}) {
        WriteBytes(dir / "other.vcd", bytes);
        EXPECT_FALSE(Open(dir / "other.vcd"));
    }
}

// The body is put together first, since the chunk length in front of it is its final size. Strings
// that follow the summary show whether the reader skipped the surplus: 10 bytes too few or too
// many, and "Title" would not be found.
TEST(ProjectFile, SurplusOfTheSummaryAndTracksThatWroteNoChunk) {
    // A format-2 file by hand: a summary record of 60 bytes, and a track count of 3 with no track
    // chunk (custom and reserved tracks write none).
    std::string body;
    auto i32 = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k) body.push_back(char(v >> (8 * k)));
    };
    // A string is a two-byte length, low byte first, and then its bytes. The high byte is fixed at
    // 0, so this helper can only write strings shorter than 256 bytes.
    auto str = [&](const std::string& s) {
        body.push_back(char(s.size()));
        body.push_back(0);
        body += s;
    };
    // A saved file holds its own size here; this one holds 0 and must open all the same.
    i32(0);
    std::string summary(60, '\0');
    summary[0] = 60;
    summary[2] = 1;
    summary[20] = 3;
    // Byte 55 falls into the surplus, bytes 50 to 59, which must be read past and not taken for
    // the next field.
    summary[55] = 'X';  // beyond the 50 bytes kept
    body += summary;
    body.push_back(0);
    str("Title");
    str("");
    str("");
    // Of these six strings the second comes back as the project's Performer.
    for (int k = 0; k < 6; ++k) str(k == 1 ? "Artist" : "");
    // The count promises 3 tracks and none follows. The read keeps the number in TrackCountRead,
    // while TrackCount() counts the tracks really made, here 0.
    i32(3);
    std::string file = "QXR";
    file.push_back(36);
    file.push_back(0);
    file += "PROJ";
    file += std::string("\x01\0\0\0", 4);
    const uint32_t size = uint32_t(body.size());
    for (int k = 0; k < 4; ++k) file.push_back(char(size >> (8 * k)));
    file += body;
    const fs::path dir = ProcessHome().MakeFolder("surplus");
    WriteBytes(dir / "p.vcd", file);
    auto project = Open(dir / "p.vcd");
    ASSERT_TRUE(project);
    EXPECT_EQ(project->Title, "Title");
    EXPECT_EQ(project->Performer, "Artist");
    EXPECT_EQ(project->Summary.DataTracks, 1);
    EXPECT_EQ(project->Summary.ProjectType, 3);
    EXPECT_EQ(project->TrackCountRead, 3);
    EXPECT_EQ(project->TrackCount(), 0u);
}

}  // namespace
}  // namespace fw::disc::content

namespace fw::disc::content {
namespace {

// The custom and reserved tracks come before the image track, so the reader has to get past both
// to reach it. Three tracks are counted but one is kept, and the image track therefore moves from
// index 2 to index 0.
TEST(ProjectFile, FormatOneMarksCustomAndReservedTracksAndReadsPastThem) {
    const fs::path dir = ProcessHome().MakeFolder("format1");
    WriteBytes(dir / "t.bin", std::string(2048 * 2, 'i'));
    ProjectPtr project(new TDiscProject);
    project->Title = "Mixed";
    project->NewTrack(tkCustom);
    project->NewTrack(tkReserved);
    auto* image = static_cast<TImageTrack*>(project->NewTrack(tkImage));
    image->SetFileName((dir / "t.bin").string());
    image->UserValue = 9;
    project->SaveTo((dir / "one.vcd").string(), 1);
    const std::string bytes = ReadFileBytes(dir / "one.vcd");
    EXPECT_EQ(bytes.substr(0, 3), "VCD");
    // Format 1 has its file-size field at offset 5, where format 2 has the PROJ tag.
    EXPECT_EQ(Le32(bytes, 5), bytes.size());
    auto read = Open(dir / "one.vcd");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Title, "Mixed");
    EXPECT_EQ(read->TrackCountRead, 3);
    ASSERT_EQ(read->TrackCount(), 1u);
    ASSERT_EQ(read->TrackAt(0)->Kind(), tkImage);
    EXPECT_EQ(static_cast<TImageTrack&>(*read->TrackAt(0)).UserValue, 9);
    EXPECT_EQ(static_cast<TImageTrack&>(*read->TrackAt(0)).DataSize, 4096);
}

// Packed dates as the record stores them: a day the month does not have reads as no date.
TEST(ProjectFile, PackedDatesOfDaysThatDoNotExistReadAsNoDate) {
    const fs::path path = ProcessHome().MakeFolder("dates") / "dates.bin";
    struct Case {
        uint32_t date;
        bool valid;
    };
    // The year counts from 1980 in the bits above 9, the month sits in bits 5 to 8 and the day in
    // the low five. 41 is thus 2021 and 44 the leap year 2024. Day 31 and month 13 both fit their
    // fields, so only a calendar check can refuse them.
    const Case cases[] = {
        {(41u << 9) | (2u << 5) | 28u, true},   // 28 February 2021
        {(44u << 9) | (2u << 5) | 29u, true},   // 29 February 2024
        {(41u << 9) | (2u << 5) | 30u, false},  // 30 February 2021
        {(43u << 9) | (2u << 5) | 29u, false},  // 29 February 2023
        {(41u << 9) | (4u << 5) | 31u, false},  // 31 April 2021
        {(41u << 9) | (13u << 5) | 1u, false},  // month 13
    };
    std::string bytes;
    for (const Case& c : cases) {
        // The date fills the upper half and the time the lower, with the hour from bit 11. 28
        // February 2021 at noon is 0x525C6000, written as 00 60 5C 52.
        const uint32_t packed = c.date << 16 | 12u << 11;  // at noon
        for (int i = 0; i < 4; ++i) bytes += char(uint8_t(packed >> (8 * i)));
    }
    WriteBytes(path, bytes);
    THandleStream stream(path.string(), fmOpenRead);
    TVCDReader reader(&stream, false);
    for (const Case& c : cases) {
        // One reader runs through all the values, so a refused date must still use up its four
        // bytes, or the later cases would be read out of step.
        const TDateTime read = reader.ReadDateTime();
        EXPECT_EQ(read != 0, c.valid) << c.date;
        if (c.valid) {
            // Written again, the same packed value.
            const fs::path again = path.parent_path() / "again.bin";
            {
                // The inner braces end the writer and then the stream, so the file is closed
                // before it is read back below.
                THandleStream out(again.string(), fmCreate);
                TVCDWriter writer(&out, false);
                writer.WriteDateTime(read);
            }
            EXPECT_EQ(Le32(ReadFileBytes(again), 0), c.date << 16 | 12u << 11);
        }
    }
}

}  // namespace
}  // namespace fw::disc::content
