#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "app/effects/builtin_plugins.h"
#include "app/effects/effect_manager.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/effect_list.h"
#include "app/model/scene.h"
#include "app/model/track_info.h"
#include "app/model/source_tape.h"
#include "app/foundation/x_mem_file.h"
#include "filters/dv/filter/dv_module.h"
#include "platform/archive/archive.h"
#include "platform/object/module.h"
#include "platform/system/file.h"
#include "support/file_bytes.h"
#include "support/media_fixtures.h"
#include "support/repeatable_random.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::test {

// An asset that a scene list may hold by mistake, whose storing fails like a full disk.
class FailingAsset : public Asset {
    DECLARE_SERIAL(FailingAsset)

public:
    RefObject* Clone() const override { return new FailingAsset(*this); }
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) CFileException::Throw(CFileException::diskFull);
        Asset::Serialize(ar);
    }
};
IMPLEMENT_SERIAL(FailingAsset, Asset, 1)

namespace {

namespace fs = std::filesystem;

struct SceneFileTest : ::testing::Test {
    fs::path folder =
        ProcessHome().NewFolder(std::string("scenes-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::string video = (folder / "capture.avi").string();

    // A tape of `video` with two scenes and two dropped-frame records, ready to write.
    RefPtr<SourceTape> MakeTape(const std::string& path) {
        RefPtr<SourceTape> tape = new SourceTape(path, 1000);
        tape->SetFlags(SourceTape::kPalCapture | SourceTape::kWide, true);
        RefPtr<ClipList> scenes = new ClipList;
        for (int i = 0; i < 2; ++i) {
            RefPtr<Clip> clip = new Clip(new Scene(tape.Get(), 100 * i, 100), 100 * i, 0);
            clip->SetSelected(true);
            clip->SetComment(i == 0 ? "first" : "second");
            scenes->AddTail(clip.Get());
        }
        tape->SetScenes(scenes.Get());
        return tape;
    }
};

TEST_F(SceneFileTest, WritesTheHeaderAndTwoTapeRecordsAndReadsThemBack) {
    RefPtr<SourceTape> tape = MakeTape(video);
    ASSERT_EQ(tape->WriteSceneFile(), 1);
    EXPECT_EQ(tape->GetSceneFilePath(), (folder / "capture.scn").string());

    const std::string bytes = ReadFileBytes(tape->GetSceneFilePath());
    const uint16_t flags = SourceTape::kPalCapture | SourceTape::kWide;
    const std::string header = std::string("\x63\x26\x01\x00\x04\x00", 6) + char(flags) + '\0' +
                               std::string("\xFF\xFF\x03\x00\x0A\x00", 6) + "SourceTape";
    ASSERT_GE(bytes.size(), header.size());
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    // The scenes in memory now refer to the second record, which carries the same name.
    auto* first_scene = dynamic_cast<Scene*>(tape->GetScenes()->Clips().front()->GetAsset());
    ASSERT_NE(first_scene, nullptr);
    EXPECT_NE(first_scene->GetSourceTape(), tape.Get());
    EXPECT_EQ(first_scene->GetPath(), video);

    RefPtr<SourceTape> reread = new SourceTape(video, 0);
    EXPECT_TRUE(reread->IsSceneFilePresent());
    EXPECT_EQ(reread->GetFlags(), flags) << "the header's flags are read with the name";
    ASSERT_EQ(reread->ReadSceneFile(), 1);
    EXPECT_EQ(reread->GetStart(), 1000);
    ASSERT_EQ(reread->GetScenes()->GetCount(), 2u);
    const Clip& second = *reread->GetScenes()->Clips().back();
    EXPECT_EQ(second.GetComment(), "second");
    EXPECT_FALSE(second.IsSelected()) << "selection is not read back";
    EXPECT_EQ(second.GetAsset()->GetInPoint(), 100);
    EXPECT_EQ(second.GetAsset()->GetPath(), video);
}

TEST_F(SceneFileTest, ScenesOfARenamedFileReferToItsNewName) {
    ASSERT_EQ(MakeTape(video)->WriteSceneFile(), 1);
    const std::string moved = (folder / "holiday.avi").string();
    fs::rename(folder / "capture.scn", folder / "holiday.scn");
    RefPtr<SourceTape> tape = new SourceTape(moved, 0);
    ASSERT_EQ(tape->ReadSceneFile(), 1);
    for (const RefPtr<Clip>& clip : tape->GetScenes()->Clips()) EXPECT_EQ(clip->GetAsset()->GetPath(), moved);
}

TEST_F(SceneFileTest, KeepsTheDroppedFrameRecordsOfTheHeaderRecord) {
    RefPtr<SourceTape> tape = MakeTape(video);
    auto* sync = new TapeSync;
    sync->AddRecord(100, 2);
    sync->AddRecord(200, 5);
    tape->SetTapeSync(sync);
    ASSERT_EQ(tape->WriteSceneFile(), 1);
    const std::string bytes = ReadFileBytes(tape->GetSceneFilePath());
    const std::string record = std::string("\xFF\xFF\x04\x00\x08\x00", 6) + "TapeSync" +
                               std::string("\x02\x00\x02\x00\x05\x00\x02\x00\x64\x00\x00\x00\xC8\x00\x00\x00", 16);
    EXPECT_NE(bytes.find(record), std::string::npos) << "word array, then double-word array";

    RefPtr<SourceTape> reread = new SourceTape(video, 0);
    TapeSync* loaded = reread->GetTapeSync();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetOwner(), reread.Get());
    EXPECT_EQ(reread->GetScenes(), nullptr) << "reading for the records alone keeps no scene list";
    for (const auto& [frames, counter] : std::vector<std::pair<int, int>>{{50, 50}, {150, 152}, {200, 202}, {250, 255}}) {
        SCOPED_TRACE(frames);
        EXPECT_EQ(loaded->FramesToTapeCounter(1000 + frames), 1000 + counter) << "positions count from the start";
        EXPECT_EQ(reread->ToTapeCounter(1000 + frames, true), 1000 + counter);
    }
    EXPECT_EQ(reread->ToTapeCounter(1150, false), 1150);
    EXPECT_EQ(TapeSync().FramesToTapeCounter(150), 150);
}

TEST_F(SceneFileTest, AFailedWriteKeepsTheOldFileAndTheScenesTapes) {
    RefPtr<SourceTape> tape = MakeTape(video);
    ASSERT_EQ(tape->WriteSceneFile(), 1);
    const std::string before = ReadFileBytes(tape->GetSceneFilePath());
    ClipList& scenes = *tape->GetScenes();
    SourceTape* referred = scenes.Clips().front()->GetAsset()->GetSourceTape();
    scenes.AddTail(new Clip(new FailingAsset, 300, 0));
    auto count_files = [this] {
        size_t files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
        return files;
    };
    const size_t files_before = count_files();

    EXPECT_EQ(tape->WriteSceneFile(), 0);
    EXPECT_EQ(ReadFileBytes(tape->GetSceneFilePath()), before) << "the old scenes are whole";
    EXPECT_EQ(scenes.Clips().front()->GetAsset()->GetSourceTape(), referred);
    EXPECT_EQ(count_files(), files_before) << "no temporary file is left behind";
}

TEST_F(SceneFileTest, ReadsVersionsThreeAndFourOnly) {
    ASSERT_EQ(MakeTape(video)->WriteSceneFile(), 1);
    const fs::path scene_file = folder / "capture.scn";
    const std::string written = ReadFileBytes(scene_file);
    for (const auto& [version, readable] : std::vector<std::pair<char, bool>>{{2, false}, {3, true}, {4, true}, {5, false}}) {
        SCOPED_TRACE(int(version));
        std::string bytes = written;
        bytes[4] = version;
        std::ofstream(scene_file, std::ios::binary | std::ios::trunc) << bytes;
        RefPtr<SourceTape> tape = new SourceTape(video, 7);
        EXPECT_EQ(tape->ReadSceneFileHeader(), readable ? 1 : 0);
        EXPECT_EQ(tape->ReadSceneFile(), readable ? 1 : 0);
        EXPECT_EQ(tape->GetScenes()->GetCount(), readable ? 2u : 0u);
        EXPECT_EQ(tape->GetStart(), readable ? 1000 : 7) << "a rejected file leaves the start alone";
    }
}

TEST_F(SceneFileTest, ACorruptFileLeavesAnEmptyListAndNoRecords) {
    ASSERT_EQ(MakeTape(video)->WriteSceneFile(), 1);
    const fs::path scene_file = folder / "capture.scn";
    const std::string written = ReadFileBytes(scene_file);
    for (size_t cut : {size_t(3), size_t(9), written.size() / 2, written.size() - 1}) {
        SCOPED_TRACE(cut);
        std::ofstream(scene_file, std::ios::binary | std::ios::trunc) << written.substr(0, cut);
        RefPtr<SourceTape> tape = new SourceTape(video, 0);
        EXPECT_EQ(tape->ReadSceneFile(), 0);
        ASSERT_NE(tape->GetScenes(), nullptr);
        EXPECT_TRUE(tape->GetScenes()->IsEmpty());
        EXPECT_EQ(tape->GetName(), video);
    }
    std::ofstream(scene_file, std::ios::binary | std::ios::trunc);
    RefPtr<SourceTape> empty = new SourceTape(video, 0);
    EXPECT_FALSE(empty->IsSceneFilePresent()) << "an empty scene file counts as none";
    EXPECT_EQ(empty->ReadSceneFile(), 0);
}

TEST_F(SceneFileTest, SurvivesDamageAnywhereInTheFile) {
    RefPtr<SourceTape> tape = MakeTape(video);
    auto* sync = new TapeSync;
    sync->AddRecord(10, 1);
    tape->SetTapeSync(sync);
    ASSERT_EQ(tape->WriteSceneFile(), 1);
    const std::string written = ReadFileBytes(tape->GetSceneFilePath());
    RepeatableRandom random(12345);
    for (int round = 0; round < 400; ++round) {
        std::string bytes = written;
        for (int flips = 1 + int(random.Next() % 4); flips > 0; --flips) bytes[random.Next() % bytes.size()] = char(random.Byte());
        std::ofstream(tape->GetSceneFilePath(), std::ios::binary | std::ios::trunc) << bytes;
        RefPtr<SourceTape> reader = new SourceTape(video, 0);
        if (reader->ReadSceneFile() == 0) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(reader->GetScenes() == nullptr || reader->GetScenes()->IsEmpty());
        }
    }
}

TEST_F(SceneFileTest, AClipWhoseAssetRefersBackToTheClipItselfIsRefused) {
    // A scene list whose clip, where its asset belongs, names the clip that is being read: the
    // class is wrong, and refusing it must not free the clip under the reader.
    const unsigned char bytes[] = {
        0x63, 0x26, 0x01, 0x00, 0x04, 0x00, 0x20, 0x00, 0xff, 0xff, 0x03, 0x00, 0x0a, 0x00, 0x53, 0x6f,
        0x75, 0x72, 0x63, 0x65, 0x54, 0x61, 0x70, 0x65, 0x12, 0x2f, 0x74, 0x6d, 0x70, 0x2f, 0x64, 0x32,
        0x37, 0x2f, 0x73, 0x6d, 0x61, 0x6c, 0x6c, 0x2e, 0x61, 0x76, 0x69, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x20, 0x00, 0x01, 0x00, 0xff, 0xff, 0x01, 0x00, 0x04, 0x00, 0x43, 0x6c, 0x69, 0x70, 0x50,
        0x00, 0x00, 0x00, 0x04, 0x00, 0x20, 0x00, 0xff, 0xff, 0x03, 0x00, 0x0a, 0x00, 0x53, 0x6f, 0x75,
        0x72, 0x63, 0xb7, 0x54, 0x61, 0x70, 0x65, 0x11, 0x2f, 0x74, 0x6d, 0x70, 0x2f, 0x64, 0x32, 0x37,
        0x2f, 0x73, 0x68, 0x6f, 0x6c, 0x2e, 0x61, 0x73, 0x6d, 0x61, 0x6c, 0x6c, 0x2e, 0x61, 0x8a, 0x92,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x4b, 0x00, 0x00, 0x00,
    };
    RefPtr<SourceTape> tape = new SourceTape(video, 0);
    std::ofstream(tape->GetSceneFilePath(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    EXPECT_EQ(tape->ReadSceneFile(), 0);
    ASSERT_NE(tape->GetScenes(), nullptr);
    EXPECT_TRUE(tape->GetScenes()->IsEmpty());
}

// An older scene file whose placeholder entry on the first video track keeps a strobe setting of its
// own (a legacy filter value) where newer files keep effects: read, it becomes a strobe effect, which
// the file written again keeps, and which reads back alike.
TEST_F(SceneFileTest, APlaceholdersEffectFromAnOlderFileIsKeptWhenTheFileIsWrittenAgain) {
    EffectManager effects(CreateBuiltInEffectPlugins(), nullptr);
    const EffectType* strobe = effects.FindType(kStrobeEffect);
    ASSERT_NE(strobe, nullptr);
    // The older form is made from the newer one: a placeholder whose flags2 word holds only a link
    // id of 6 is written, then the link id's bit becomes the legacy filter's, whose value follows.
    RefPtr<SourceTape> tape = new SourceTape(video, 1000);
    RefPtr<ClipList> scenes = new ClipList;
    RefPtr<Clip> placeholder = new Clip(new Scene(tape.Get(), 0, 100), 0, track::kVideo1);
    placeholder->SetFlags(Clip::kPlaceholder);
    placeholder->SetSequenceIndex(3);
    placeholder->SetFlags2(Clip::kHasLinkId);
    placeholder->SetLinkId(6);
    scenes->AddTail(placeholder.Get());
    tape->SetScenes(scenes.Get());
    ASSERT_EQ(tape->WriteSceneFile(), 1);
    std::string bytes = ReadFileBytes(tape->GetSceneFilePath());
    const std::string link = std::string("\x40\0\0\0\x06\0\0\0", 8);
    const size_t at = bytes.find(link);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find(link, at + 1), std::string::npos);
    bytes[at] = char(Clip::kLegacyFilter);
    std::ofstream(tape->GetSceneFilePath(), std::ios::binary | std::ios::trunc) << bytes;

    const auto strobe_of = [&](SourceTape& read) {
        EXPECT_EQ(read.GetScenes()->GetCount(), 1u);
        if (read.GetScenes()->GetCount() != 1) return -1.0;
        const Clip& clip = *read.GetScenes()->Clips().front();
        EXPECT_EQ(clip.GetFlags() & Clip::kPlaceholder, uint32_t(Clip::kPlaceholder));
        EXPECT_EQ(clip.GetSequenceIndex(), 3);
        EffectUse* use = clip.GetEffectList() ? clip.GetEffectList()->Find(strobe) : nullptr;
        if (use == nullptr) return -1.0;
        COleVariant value(*use->GetParamAt(0)->GetVariant());
        VariantChangeType(&value, &value, 0, VT_R8);
        return value.dblVal;
    };
    RefPtr<SourceTape> older = new SourceTape(video, 0);
    ASSERT_EQ(older->ReadSceneFile(), 1);
    EXPECT_EQ(strobe_of(*older), 6.0) << "the older setting becomes an effect";
    ASSERT_EQ(older->WriteSceneFile(), 1);
    RefPtr<SourceTape> again = new SourceTape(video, 0);
    ASSERT_EQ(again->ReadSceneFile(), 1);
    EXPECT_EQ(strobe_of(*again), 6.0) << "the file written again lost the effect";
    EXPECT_TRUE(again->GetScenes()->Equals(*older->GetScenes()));
}

TEST_F(SceneFileTest, NamesScenesFilesAndMovesAnMpegFilesOlderOne) {
    EXPECT_EQ(SourceTape((folder / "a.AVI").string(), 0).GetSceneFilePath(), (folder / "a.scn").string());
    const std::string mpeg = (folder / "b.mpg").string();
    EXPECT_EQ(SourceTape(mpeg, 0).GetSceneFilePath(), mpeg + ".scn");

    ASSERT_EQ(MakeTape((folder / "b.scn-source.avi").string())->WriteSceneFile(), 1);
    fs::rename(folder / "b.scn-source.scn", folder / "b.scn");
    {
        std::ofstream(folder / "c.scn") << "x";
        std::ofstream(folder / "c.avi") << "x";
    }
    RefPtr<SourceTape> moved = new SourceTape(mpeg, 0);
    EXPECT_TRUE(moved->IsSceneFilePresent());
    EXPECT_TRUE(fs::exists(mpeg + ".scn"));
    EXPECT_FALSE(fs::exists(folder / "b.scn"));

    RefPtr<SourceTape> kept = new SourceTape((folder / "c.mpg").string(), 0);
    EXPECT_FALSE(kept->IsSceneFilePresent()) << "a movie of the same title keeps the older name";
    EXPECT_TRUE(fs::exists(folder / "c.scn"));
}

// A scene file serves the video it was made of, and no other that takes its name: one replaced by
// a shorter or a longer video, or another video of the same title that shares its scene file. An
// older scene file, which names no video, still serves the unchanged video it was made of.
TEST_F(SceneFileTest, ServesOnlyTheVideoItWasMadeOf) {
    FW_REQUIRE_FFMPEG();
    RegisterModule(dvfilter::DvCodecModule());
    auto dv = [](int frames, int first) {
        VideoSpec spec;
        spec.format = VideoFormat::kAviDvType2;
        spec.frames = frames;
        spec.first_number = first;
        return MakeNumberedVideo(spec);
    };
    // Two scenes of ten frames over a video of twenty.
    auto write = [&](const std::string& path) {
        RefPtr<SourceTape> tape = new SourceTape(path, 0);
        RefPtr<ClipList> scenes = new ClipList;
        for (int i = 0; i < 2; ++i) scenes->AddTail(new Clip(new Scene(tape.Get(), 10 * i, 10), 10 * i, 0));
        tape->SetScenes(scenes.Get());
        ASSERT_EQ(tape->WriteSceneFile(), 1);
    };
    auto reads = [](const std::string& path) {
        RefPtr<SourceTape> tape = new SourceTape(path, 0);
        const int read = tape->ReadSceneFile();
        tape->ReleaseMediaFiles();
        return read;
    };
    const std::string scn = (folder / "capture.scn").string();
    // The forms written before: without the sampled bytes (the last 12 bytes off), and before the
    // video's size and time followed the list (the last 36 off).
    auto cut = [&](size_t tail) {
        const std::string bytes = ReadFileBytes(scn);
        ASSERT_GT(bytes.size(), tail);
        std::ofstream(scn, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() - tail);
    };
    auto make_older = [&] { cut(36); };
    struct Row {
        const char* what;
        int replaced_by;  // frames of the video put in its place after the write; 0: none
        size_t cut;       // bytes cut from the end of the scene file
        int expected;
    };
    for (const Row& row : {Row{"the video as it was", 0, 0, 1}, Row{"older form, the video as it was", 0, 36, 1},
                           Row{"no sampled bytes, the video as it was", 0, 12, 1},
                           Row{"replaced by a shorter video", 5, 0, 0}, Row{"older form, a shorter video", 5, 36, 0},
                           Row{"replaced by a longer video", 30, 0, 0}}) {
        SCOPED_TRACE(row.what);
        fs::copy_file(dv(20, 0), video, fs::copy_options::overwrite_existing);
        write(video);
        if (row.cut) cut(row.cut);
        if (row.replaced_by) fs::copy_file(dv(row.replaced_by, 100), video, fs::copy_options::overwrite_existing);
        EXPECT_EQ(reads(video), row.expected);
    }
    // A copy of the video (the same bytes, another time) keeps its scenes; another video of the same
    // length and size, written in its place (a capture redone), does not.
    fs::copy_file(dv(20, 0), video, fs::copy_options::overwrite_existing);
    write(video);
    fs::last_write_time(video, fs::last_write_time(video) + std::chrono::hours(1));
    EXPECT_EQ(reads(video), 1);
    const fs::path redone = dv(20, 100);
    ASSERT_EQ(fs::file_size(redone), fs::file_size(video));
    fs::copy_file(redone, video, fs::copy_options::overwrite_existing);
    EXPECT_EQ(reads(video), 0);

    // Another video of the same title shares the scene file: it finds its own scenes, in either form.
    const std::string other = (folder / "capture.mpeg").string();
    fs::copy_file(dv(40, 0), other, fs::copy_options::overwrite_existing);
    EXPECT_EQ(reads(other), 0);
    make_older();
    EXPECT_EQ(reads(other), 0);
    MediaFile::ClearCache();
}

// A file in the scene file's place that is not a scene file is the user's: no write replaces it and
// no older-name move takes it. An empty file is no one's, and is replaced.
TEST_F(SceneFileTest, NeverReplacesAFileOfTheUsersInItsPlace) {
    const std::string scn = (folder / "capture.scn").string();
    const std::string notes = "Notes on the holiday\n";
    std::ofstream(scn) << notes;
    RefPtr<SourceTape> tape = MakeTape(video);
    EXPECT_TRUE(tape->IsSceneFileForeign());
    EXPECT_EQ(tape->WriteSceneFile(), 0);
    EXPECT_EQ(ReadFileBytes(scn), notes);
    EXPECT_EQ(new SourceTape(video, 0) != nullptr && SourceTape(video, 0).ReadSceneFile(), 0);
    EXPECT_EQ(ReadFileBytes(scn), notes);

    std::ofstream(scn, std::ios::trunc).close();
    EXPECT_FALSE(tape->IsSceneFileForeign());
    EXPECT_EQ(tape->WriteSceneFile(), 1);

    // An MPEG file's scene file once took the other form of the name; a text there stays.
    std::ofstream(folder / "d.scn") << notes;
    RefPtr<SourceTape> mpeg = new SourceTape((folder / "d.mpg").string(), 0);
    EXPECT_FALSE(mpeg->IsSceneFilePresent());
    EXPECT_EQ(ReadFileBytes((folder / "d.scn").string()), notes);
    EXPECT_FALSE(fs::exists(folder / "d.mpg.scn"));
}

// A captured file's name whose scene file name would pass the 255 bytes a folder takes has its
// scene file under the name with the extension replaced, and it is written there.
TEST_F(SceneFileTest, ALongCapturedNameTakesTheShorterFormOfTheName) {
    const std::string stem(248, 'a');
    const std::string mpeg = (folder / (stem + ".mpg")).string();
    RefPtr<SourceTape> tape = MakeTape(mpeg);
    EXPECT_EQ(tape->GetSceneFilePath(), (folder / (stem + ".scn")).string());
    EXPECT_EQ(tape->WriteSceneFile(), 1);
    const std::string shorter(247, 'b');
    EXPECT_EQ(SourceTape((folder / (shorter + ".mpg")).string(), 0).GetSceneFilePath(),
              (folder / (shorter + ".mpg.scn")).string());
}

TEST(SourceTape, LoadsARecordWithoutFlagsAsSchemaTwo) {
    const std::string name = "/v/tape.avi";
    std::vector<uint8_t> bytes = {0xFF, 0xFF, 0x02, 0x00, 0x0A, 0x00};
    for (char c : std::string("SourceTape")) bytes.push_back(uint8_t(c));
    bytes.push_back(uint8_t(name.size()));
    for (char c : name) bytes.push_back(uint8_t(c));
    for (uint8_t b : {0x19, 0x00, 0x00, 0x00, 0x00, 0x00}) bytes.push_back(b);
    XMemFile file(bytes.data(), static_cast<uint32_t>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    RefPtr<SourceTape> tape;
    SerializeRefPtr(ar, tape);
    ASSERT_TRUE(tape);
    EXPECT_EQ(tape->GetName(), name);
    EXPECT_EQ(tape->GetStart(), 25);
    EXPECT_EQ(tape->GetFlags(), 0);
}

TEST(SourceTape, ComparesNamesWithoutCaseAndRemembersAnAspect) {
    RefPtr<SourceTape> a = new SourceTape("/v/Tape.AVI", 0);
    RefPtr<SourceTape> b = new SourceTape("/v/tape.avi", 0);
    EXPECT_TRUE(a->IsSameTape(b.Get()));
    EXPECT_FALSE(a->IsSameTape(nullptr));
    EXPECT_EQ(a->GetTitle(), "Tape");
    EXPECT_EQ(a->GetAspect(nullptr), 0) << "no file to ask";
    a->SetAspect(1);
    EXPECT_EQ(a->GetAspect(nullptr), 1);
    a->SetAspect(0);
    EXPECT_EQ(a->GetAspect(nullptr), 0);
    EXPECT_TRUE(a->TestFlags(SourceTape::kAspectSet));
}

// The storyboard's renderer and the player ask a newly opened movie's tape for its video at the
// same moment: both get the one file that the tape keeps, never one that the other replaced.
TEST(SourceTape, ThreadsAskingForTheVideoAtOnceGetTheOneFileItKeeps) {
    FW_REQUIRE_FFMPEG();
    RegisterModule(dvfilter::DvCodecModule());
    VideoSpec spec;
    spec.format = VideoFormat::kAviDvType2;
    spec.frames = 10;
    const std::string path = MakeNumberedVideo(spec).string();
    for (int round = 0; round < 20; ++round) {
        RefPtr<SourceTape> tape = new SourceTape(path, 0);
        constexpr int kThreads = 4;
        std::latch start(kThreads);
        MediaFile* seen[kThreads] = {};
        auto ask = [&](int i) {
            CoInitializeEx(nullptr, 0);
            start.arrive_and_wait();
            seen[i] = tape->GetVideoFile();
            CoUninitialize();
        };
        std::vector<std::thread> others;
        for (int i = 1; i < kThreads; ++i) others.emplace_back(ask, i);
        ask(0);
        for (std::thread& other : others) other.join();
        ASSERT_NE(seen[0], nullptr) << "round " << round;
        for (int i = 1; i < kThreads; ++i) EXPECT_EQ(seen[i], seen[0]) << "round " << round << ", thread " << i;
        EXPECT_EQ(tape->GetVideoFile(), seen[0]) << "round " << round;
        tape->ReleaseMediaFiles();
    }
    MediaFile::ClearCache();
}

TEST_F(SceneFileTest, ScenesOfOneFileShareOneTapeAndCountOnItsTape) {
    RefPtr<SourceTape> written = MakeTape(video);
    auto* sync = new TapeSync;
    sync->AddRecord(20, 3);
    written->SetTapeSync(sync);
    ASSERT_EQ(written->WriteSceneFile(), 1);

    ClipList movie;
    for (int i = 0; i < 3; ++i) {
        // Each scene comes with a tape of its own, as after pasting them one by one.
        RefPtr<SourceTape> own = new SourceTape(i == 2 ? (folder / "other.avi").string() : video, 1000);
        movie.AddTail(new Clip(new Scene(own.Get(), 10 + 20 * i, 10), 10 * i, 0));
    }
    movie.ShareSceneSources(true);
    auto tape_of = [&movie](int i) { return std::next(movie.Clips().begin(), i)->Get()->GetScene()->GetSourceTape(); };
    EXPECT_EQ(tape_of(0), tape_of(1));
    EXPECT_NE(tape_of(0), tape_of(2));
    ASSERT_NE(tape_of(0)->GetTapeSync(), nullptr) << "the shared tape has read its records";

    const Clip& second = **std::next(movie.Clips().begin());
    EXPECT_EQ(second.GetMarkIn(), 30);
    EXPECT_EQ(second.GetFileMarkIn(true), 30);
    EXPECT_EQ(second.GetFileMarkIn(false), 1000 + 30 + 3) << "the tape's start and the frames dropped before";
    movie.ShareSceneSources(false);
    EXPECT_EQ(second.GetFileMarkIn(false), 1000 + 30) << "without its records the tape counts plainly";
}

TEST(Scene, WithoutATapeHasNoPathMediaOrDates) {
    Scene scene;
    EXPECT_EQ(scene.GetPath(), "");
    EXPECT_EQ(scene.GetVideoMediaFile(), nullptr);
    EXPECT_FALSE(scene.HasAudio());
    EXPECT_EQ(scene.GetAspect(nullptr), 0);
    EXPECT_EQ(scene.GetRecordingDateTime(), "");
    scene.SetWorkingFile("/v/x.avi");
    ASSERT_NE(scene.GetSourceTape(), nullptr);
    EXPECT_EQ(scene.GetPath(), "/v/x.avi");
    scene.SetWorkingFile("");
    EXPECT_EQ(scene.GetSourceTape(), nullptr);
}

TEST(Scene, TurnsTwoDigitYearsAndCalendarDatesIntoAutomationDates) {
    EXPECT_EQ(Scene::FullYear(29), 2029);
    EXPECT_EQ(Scene::FullYear(30), 1930);
    double date = 0;
    ASSERT_TRUE(Scene::ToAutomationDate(1899, 12, 31, 0, 0, 0, date));
    EXPECT_DOUBLE_EQ(date, 1.0);
    ASSERT_TRUE(Scene::ToAutomationDate(2000, 1, 1, 12, 0, 0, date));
    EXPECT_DOUBLE_EQ(date, 36526.5);
    EXPECT_TRUE(Scene::ToAutomationDate(2004, 2, 29, 0, 0, 0, date));
    EXPECT_FALSE(Scene::ToAutomationDate(2003, 2, 29, 0, 0, 0, date));
    EXPECT_FALSE(Scene::ToAutomationDate(2003, 13, 1, 0, 0, 0, date));
}

}  // namespace
}  // namespace fw::test
