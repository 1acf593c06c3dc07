/*
 * Exercises Movie from saving to crash recovery: project files, autosaves, XML export and import,
 * relinking of media, preserve lists and the undoable commands. The tests share the fixture's
 * movie, settings and recording view, whose queued answers stand for the user and whose messages
 * are compared afterwards. Faults are made real: assets that throw or kill the process while being
 * stored, read-only folders, cut and altered bytes, forked children that die. In the crash tests
 * the order matters, as movie, settings and registry must be let go before a restart is played
 * through from what is on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/model/movie.h"
#include "app/model/movie_commands.h"
#include "app/foundation/astring.h"
#include "app/foundation/x_mem_file.h"
#include "common/xml/xml_document.h"
#include "model_fixture.h"
#include "platform/archive/archive.h"
#include "platform/system/file.h"
#include "resources/string_ids.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"

namespace fw::test {

namespace {

std::vector<uint8_t> Bytes(const std::string& path) {
    return fw::test::ReadFileData(path);
}


}  // namespace

// Adds to the model fixture a small standard movie and a way to read a project back independently
// of the movie under test.
class MovieTest : public ModelTest {
protected:
    // Three scenes of 100 end to end on track 0, at 0, 100 and 200, with music of 300 under them
    // on track 4. That makes 4 clips, a count that other tests rely on.
    void Fill() {
        for (int i = 0; i < 3; ++i) List().AddTail(MakeClip(2, i * 100, 100, 0, "/clip" + std::to_string(i)).Get());
        List().AddTail(MakeClip(4, 0, 300, 4, "/music.wav").Get());
        List().UpdateTimes();
    }
    // A movie read back from `path` into a fresh document.
    RefPtr<ClipList> Reopen(const std::string& path) {
        // This movie dies when the function returns; the returned RefPtr keeps its clip list alive
        // for the caller.
        Movie other;
        EXPECT_TRUE(other.OpenFromFile(path, true));
        return other.GetClipList();
    }
};

TEST_F(MovieTest, ASavedProjectStartsWithItsMagicAndReopensEqual) {
    Fill();
    const std::string path = HomePath("trip.fwm");
    ASSERT_TRUE(GetMovie().SaveToFile(path));
    const std::vector<uint8_t> bytes = Bytes(path);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "vuk1");
    // The schema is stored with its lowest byte first. The top byte is cast before the shift
    // because 0x80 shifted by 24 does not fit a signed int. The high bit is the VERSIONABLE_SCHEMA
    // mark and the rest is schema 3.
    EXPECT_EQ(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<uint32_t>(bytes[7]) << 24, 0x80000003u);
    EXPECT_FALSE(GetMovie().IsModified());
    EXPECT_EQ(GetMovie().GetPathName(), path);
    RefPtr<ClipList> back = Reopen(path);
    EXPECT_TRUE(back->Equals(List()));
}

TEST_F(MovieTest, TheFlagWordFollowsAspectAndThumbnail) {
    struct Row {
        int aspect;
        Timecode thumbnail;
        uint32_t flags;
    };
    // Against the first row, aspect 1 adds 0x00040000 (1A becomes 1E) and a thumbnail time other
    // than 0 adds the lowest bit (0C becomes 0D).
    for (const Row& row : {Row{0, 0, 0x001A000Cu}, Row{1, 0, 0x001E000Cu}, Row{0, 12, 0x001A000Du}}) {
        SCOPED_TRACE(row.flags);
        XMemFile file;
        {
            // Both values are set in each round because the same movie is used again: the third
            // row has to put the aspect back to 0.
            GetMovie().SetAspect(row.aspect);
            GetMovie().SetShareThumbnailTime(row.thumbnail);
            CArchive ar(&file, CArchive::store);
            GetMovie().Serialize(ar);
            ar.Close();
        }
        // The empty movie: magic, schema, an empty list (one word), reserved, position, an empty
        // path (one byte), two doubles, four empty texts; then the flags.
        const uint8_t* data = file.GetBuffer();
        // The sum is 39. It holds only for an empty movie with no path, since a clip or a longer
        // text would move the flags.
        const size_t at = 4 + 4 + 2 + 4 + 4 + 1 + 16 + 4;
        EXPECT_EQ(data[at] | data[at + 1] << 8 | data[at + 2] << 16 | static_cast<uint32_t>(data[at + 3]) << 24, row.flags);
        XMemFile copy(const_cast<uint8_t*>(data), static_cast<uint32_t>(file.GetLength()));
        Movie other;
        CArchive in(&copy, CArchive::load);
        other.Serialize(in);
        EXPECT_EQ(other.GetAspect(), row.aspect);
        // The flag tells only that there is a thumbnail time; the 12 itself must come back from
        // the archive too.
        EXPECT_EQ(other.GetShareThumbnailTime(), row.thumbnail);
    }
}

// An asset whose data cannot be written: the disk fills up in the middle of a save.
class FullDiskAsset : public KindAsset {
    DECLARE_SERIAL(FullDiskAsset)

public:
    FullDiskAsset() : KindAsset(2, "/full.avi", 0, 100) {}
    RefObject* Clone() const override { return new FullDiskAsset(*this); }
    void Serialize(CArchive& ar) override {
        // Only storing fails. The exception leaves from inside the clip list, after the movie's
        // header has already gone to the archive, so the save has to cope with a file that is
        // partly written.
        if (ar.IsStoring()) throw CFileException(CFileException::diskFull, 28, "full");
        KindAsset::Serialize(ar);
    }
};
// Registers the class under its name and schema, which is how a loading archive finds the class to
// create.
IMPLEMENT_SERIAL(FullDiskAsset, KindAsset, VERSIONABLE_SCHEMA | 1)

TEST_F(MovieTest, AFailedSaveKeepsTheOldProjectAndStaysModified) {
    Fill();
    const std::string path = HomePath("keep.fwm");
    ASSERT_TRUE(GetMovie().SaveToFile(path));
    const std::vector<uint8_t> old_bytes = Bytes(path);
    RefPtr<Asset> full = new FullDiskAsset;
    List().AddTail(new Clip(full.Get(), 300, 0));
    // Set by hand because the list is changed directly here, not through a command; the check
    // after the save then shows that a failure does not clear the flag.
    GetMovie().SetModifiedFlag(TRUE);
    EXPECT_FALSE(GetMovie().SaveToFile(path));
    EXPECT_TRUE(GetMovie().IsModified());
    EXPECT_EQ(Bytes(path), old_bytes);
    // The same failure under a name that does not exist yet: neither a partial file nor a changed
    // path name may remain.
    EXPECT_FALSE(GetMovie().SaveToFile(HomePath("new.fwm")));
    EXPECT_EQ(GetMovie().GetPathName(), path) << "the project keeps its name";
    EXPECT_FALSE(std::filesystem::exists(HomePath("new.fwm")));
    GetMovie().AutoSave(true);
    // The successful save above had pointed the setting at the project. If a failed autosave moved
    // it, a restart would look for a movie that was never completed.
    EXPECT_EQ(_settings.GetAutosaveFile(), path) << "a failed autosave names nothing new";
}

// A project that does not open is told with the reason: gone, empty, or no project at all.
TEST_F(MovieTest, AProjectThatCannotBeOpenedIsToldWithItsReason) {
    const std::string text = HomePath("notes.fwm"), empty = HomePath("empty.fwm"), gone = HomePath("gone.fwm");
    std::ofstream(text) << "Notes, not a movie\n";
    // Opening and closing the stream creates a file of 0 bytes, which has its own reason, distinct
    // from a file with the wrong content.
    std::ofstream(empty).close();
    for (const auto& [path, reason] : std::vector<std::pair<std::string, UINT>>{
             {text, ids::kProjectReasonNotProject}, {empty, ids::kAlbumVideoIsEmpty}, {gone, ids::kFileIsMissing},
             {HomePath("no folder/x.fwm"), ids::kFileReasonBadPath}}) {
        SCOPED_TRACE(path);
        _view.messages.clear();
        EXPECT_FALSE(GetMovie().OnOpenDocument(path));
        AString expected;
        expected.FormatResource(ids::kCannotOpenProject, path.c_str());
        // Comparing the whole vector also proves that the user is told once, with the sentence and
        // its reason in one message.
        EXPECT_EQ(_view.messages, std::vector<std::string>{expected + "\n" + AString::LoadResourceString(reason)});
    }
}

// Saving as the user does, over an older project that cannot be replaced: the user is told which
// project was not saved, the older one stays byte for byte, nothing is left beside it and the
// movie still counts as changed.
TEST_F(MovieTest, ASaveThatCannotWriteSaysSoAndKeepsTheOlderProject) {
    namespace fs = std::filesystem;
    enum class Fault { kFullDisk, kReadOnlyFile, kReadOnlyFolder };
    for (Fault fault : {Fault::kFullDisk, Fault::kReadOnlyFile, Fault::kReadOnlyFolder}) {
        SCOPED_TRACE(static_cast<int>(fault));
        const fs::path folder = HomePath("projects" + std::to_string(static_cast<int>(fault)));
        fs::create_directories(folder);
        const std::string path = (folder / "Trip.fwm").string();
        // Clips of the previous round, with the asset that cannot be stored among them, would make
        // the first save of this round fail.
        List().RemoveAll();
        Fill();
        ASSERT_TRUE(GetMovie().SaveToFile(path));
        const std::vector<uint8_t> older = Bytes(path);
        List().AddTail(MakeClip(2, 300, 50, 0, "/clip3").Get());
        RefPtr<Asset> full = new FullDiskAsset;
        // The disk fault comes from the clip list, the other two from the file system. In the
        // read-only file case the folder stays writable, and there a rename over the file would be
        // allowed, so a save must heed the permissions of the file itself.
        switch (fault) {
            case Fault::kFullDisk: List().AddTail(new Clip(full.Get(), 350, 0)); break;
            case Fault::kReadOnlyFile: fs::permissions(path, fs::perms::owner_read | fs::perms::group_read); break;
            case Fault::kReadOnlyFolder: fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec); break;
        }
        // Permissions do not bind the superuser. If the probe can be created, the fault cannot be
        // produced this way, so the probe is removed, the folder is opened up again and the round
        // is skipped.
        if (fault == Fault::kReadOnlyFolder && std::ofstream((folder / "probe").string())) {
            fs::remove(folder / "probe");
            fs::permissions(folder, fs::perms::owner_all);
            continue;  // the administrator writes into any folder
        }
        GetMovie().SetModifiedFlag(TRUE);
        _view.messages.clear();
        EXPECT_FALSE(GetMovie().OnSaveDocument(path));
        // The message says why: the disk is full, or the file or its folder may not be changed.
        AString expected, reason;
        expected.FormatResource(ids::kCannotSaveProject, path.c_str());
        reason = AString::LoadResourceString(fault == Fault::kFullDisk ? ids::kFileReasonDiskFull
                                                                       : ids::kFileReasonAccessDenied);
        reason.ReplaceProductToken();
        EXPECT_EQ(_view.messages, std::vector<std::string>{expected + "\n" + reason});
        EXPECT_TRUE(GetMovie().IsModified());
        EXPECT_EQ(Bytes(path), older);
        // The folder may hold the project and nothing else; a temporary file left by the failed
        // save would make the count 2.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "a file was left";
        // Given back so that the folder and its content can be deleted after the test.
        fs::permissions(folder, fs::perms::owner_all);
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    }
}

// A project saved over a video that the movie or an album reads would put the project in the
// video's place: whatever name it is given, the save is refused with the reason and the video stays.
TEST_F(MovieTest, AProjectIsNeverSavedOverAFileTheMovieOrAnAlbumReads) {
    namespace fs = std::filesystem;
    const fs::path real = HomePath("real");
    fs::create_directories(real);
    for (const char* name : {"scene.avi", "album.avi"}) std::ofstream(real / name) << "the user's video";
    // The movie and the album name their files through the link, while the save goes to the real
    // folder. The two paths differ as text, so only a comparison of the files they lead to can
    // notice the clash.
    fs::create_directory_symlink(real, HomePath("link"));
    Fill();
    List().AddTail(MakeClip(2, 300, 50, 0, HomePath("link") + "/scene.avi").Get());
    _view.shown_files = {HomePath("link") + "/album.avi"};
    for (const char* name : {"scene.avi", "album.avi"}) {
        SCOPED_TRACE(name);
        _view.messages.clear();
        GetMovie().SetModifiedFlag(TRUE);
        EXPECT_FALSE(GetMovie().OnSaveDocument((real / name).string()));
        AString expected;
        // The message carries the bare file name, not the full path.
        expected.FormatResource(ids::kMakeOutputIsSource, name);
        EXPECT_EQ(_view.messages, std::vector<std::string>{std::string(expected)});
        std::ifstream in(real / name);
        // Reading the content shows more than the file's existence would: a project written in its
        // place would have the same name.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's video");
        EXPECT_TRUE(GetMovie().IsModified());
    }
    _view.shown_files.clear();
}

TEST_F(MovieTest, ADamagedProjectDoesNotOpenAndLeavesAnEmptyMovie) {
    Fill();
    const std::string path = HomePath("broken.fwm");
    ASSERT_TRUE(GetMovie().SaveToFile(path));
    std::vector<uint8_t> bytes = Bytes(path);
    // The cuts fall inside the 4 bytes of the magic, in the middle of the data, and 1 byte before
    // the end. The last one shows that a nearly complete file is refused as well.
    for (size_t cut : {size_t(3), bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()), cut);
        Movie other;
        // Gives the movie something to lose; without it the empty list after the failed load would
        // prove nothing.
        other.GetClipList()->AddTail(MakeClip(2, 0, 10, 0).Get());
        EXPECT_FALSE(other.OpenFromFile(path, true));
        EXPECT_TRUE(other.GetClipList()->IsEmpty());
    }
    // Byte 3 is the last character of the magic. With 'x' the intact rest of the file is not even
    // considered; with a space it is the older form, and the same movie opens it after having
    // refused the first.
    bytes[3] = 'x';
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    Movie other;
    EXPECT_FALSE(other.OpenFromFile(path, true));
    bytes[3] = ' ';
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_TRUE(other.OpenFromFile(path, true)) << "the older magic opens too";
}

TEST_F(MovieTest, AutosavesAlternateAndARestoredMovieSurvivesASecondCrash) {
    Fill();
    const std::string first = Movie::GetAutosavePath(1);
    const std::string second = Movie::GetAutosavePath(2);
    GetMovie().SetModifiedFlag(TRUE);
    // With false an autosave is made only if the movie has changed since the last one; true makes
    // it in any case.
    GetMovie().AutoSave(false);
    EXPECT_EQ(_settings.GetAutosaveFile(), first);
    EXPECT_TRUE(std::filesystem::exists(first));
    GetMovie().AutoSave(false);
    EXPECT_EQ(_settings.GetAutosaveFile(), first) << "nothing changed since the last autosave";
    GetMovie().AutoSave(true);
    EXPECT_EQ(_settings.GetAutosaveFile(), second);
    // The older slot goes once the newer one is named, so after each completed autosave a single
    // file remains, and the two names take turns.
    EXPECT_FALSE(std::filesystem::exists(first));
    GetMovie().AutoSave(true);
    EXPECT_EQ(_settings.GetAutosaveFile(), first);
    EXPECT_FALSE(std::filesystem::exists(second));

    // The program dies; the next start restores from what the setting names.
    RefPtr<ClipList> saved = List().Clone();
    // The old movie is destroyed first. Assigning the new one directly would construct it while
    // the old one still exists, which is not what happens at a restart.
    _movie.reset();
    _movie = std::make_unique<Movie>();
    ASSERT_TRUE(GetMovie().RestoreFromFile(_settings.GetAutosaveFile()));
    // The restored movie counts as modified, since its content is in an autosave and not in a
    // project of the user's.
    EXPECT_TRUE(GetMovie().IsModified());
    EXPECT_TRUE(List().Equals(*saved));
    EXPECT_EQ(_settings.GetAutosaveFile(), first) << "a second crash still finds the recovered movie";
    EXPECT_TRUE(std::filesystem::exists(first));
}

TEST_F(MovieTest, SavingPointsTheAutosaveAtTheProject) {
    const std::string path = HomePath("p.fwm");
    ASSERT_TRUE(GetMovie().SaveToFile(path));
    // After a save the project itself is the newest whole movie, so the setting names it and no
    // slot is needed until the next autosave.
    EXPECT_EQ(_settings.GetAutosaveFile(), path);
    GetMovie().AutoSave(true);
    EXPECT_EQ(_settings.GetAutosaveFile(), Movie::GetAutosavePath(1));
    Movie other;
    ASSERT_TRUE(other.RestoreFromFile(path));
    // Restoring from the project file differs from restoring from an autosave slot: nothing is
    // unsaved, so the flag stays clear.
    EXPECT_FALSE(other.IsModified());
}

TEST_F(MovieTest, AnIndependentReaderSeesTheXmlForm) {
    // The check needs a parser that shares no code with the program; where it is absent the test
    // is skipped, not passed.
    if (!HaveTool("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    _settings.SetVideoStandard(1);
    const std::string empty_path = HomePath("empty.xml");
    ASSERT_TRUE(GetMovie().SaveToXml(empty_path, false, false));
    auto xpath = [](const std::string& path, const std::string& expression) {
        std::string text = RunTool({"xmllint", "--xpath", expression, path}).output;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    };
    EXPECT_EQ(xpath(empty_path, "name(/*)"), "FramewellMovie");
    // A movie without clips still writes one video and one audio track.
    EXPECT_EQ(xpath(empty_path, "count(/FramewellMovie/Track)"), "2");
    EXPECT_EQ(xpath(empty_path, "string(/FramewellMovie/Track[1]/@Id)"), "Video_1");
    EXPECT_EQ(xpath(empty_path, "string(/FramewellMovie/Track[2]/@Id)"), "Audio_1");
    EXPECT_EQ(xpath(empty_path, "string(/FramewellMovie/@VideoStandard)"), "PAL");
    EXPECT_EQ(xpath(empty_path, "string(/FramewellMovie/@AspectRatio)"), "4x3");
    RefPtr<Clip> fast = MakeClip(2, 0, 100, 0);
    fast->SetSpeed(2.0f, false);
    List().AddTail(fast.Get());
    const std::string path = HomePath("fast.xml");
    ASSERT_TRUE(GetMovie().SaveToXml(path, false, false));
    // 100 frames at the 25 per second of PAL are 4 seconds. The speed of 2 does not halve the
    // duration written; it stands in its own element.
    EXPECT_EQ(xpath(path, "string(//Track[@Id='Video_1']/Clip/@Duration)"), "00:00:04.00");
    EXPECT_EQ(xpath(path, "string(//Track[@Id='Video_1']/Clip/Speed)"), "2.000000");
}

TEST(MovieXmlNames, VersionAndStandardTexts) {
    // Keeps the first three numbers and drops the words before them and the fourth number. Text
    // with fewer parts, such as "10" or "abc", passes through unchanged.
    EXPECT_EQ(Movie::XmlVersionText("Beta 9.4.0.12"), "9.4.0");
    EXPECT_EQ(Movie::XmlVersionText("Framewell 9.4.2.21"), "9.4.2");
    EXPECT_EQ(Movie::XmlVersionText("10"), "10");
    EXPECT_EQ(Movie::XmlVersionText("abc"), "abc");
    EXPECT_EQ(Movie::XmlStandardName(2), "SECAM");
    EXPECT_EQ(Movie::XmlStandardName(7), "NTSC");
}

TEST_F(MovieTest, ImportingXmlMarksTheMovieModifiedAndDropsTheHistory) {
    const std::string path = HomePath("import.xml");
    std::ofstream(path) << "<FramewellMovie><Track Id=\"Video_1\" Type=\"Video\"/></FramewellMovie>";
    // Puts a step into the history, so that the check after the import shows it was really
    // dropped. Steps recorded before an import describe a movie that is no longer there.
    NewMovieCommand().Execute();
    ASSERT_TRUE(GetUndoer().CanUndo());
    ASSERT_TRUE(GetMovie().LoadFromXmlFile(path));
    EXPECT_TRUE(GetMovie().IsModified());
    EXPECT_FALSE(GetUndoer().CanUndo());
    EXPECT_FALSE(GetMovie().LoadFromXmlFile(HomePath("missing.xml")));
}

TEST_F(MovieTest, AnEncryptedExportHasTheLengthOfItsXml) {
    const std::string plain = HomePath("plain.xml");
    const std::string secret = HomePath("secret.fwx");
    ASSERT_TRUE(GetMovie().SaveToXml(plain, false, false));
    ASSERT_TRUE(GetMovie().SaveToXml(secret, true, true));
    const auto a = Bytes(plain), b = Bytes(secret);
    // Equal length with different content: encryption adds neither header nor padding. The movie
    // is empty, so asking for its media to be copied along has nothing to act on.
    EXPECT_EQ(a.size(), b.size());
    EXPECT_NE(a, b);
}

TEST_F(MovieTest, NewAndItsUndoBringBackTheMovie) {
    Fill();
    const std::string path = HomePath("before.fwm");
    ASSERT_TRUE(GetMovie().SaveToFile(path));
    // Set after the save, so that undo has to bring back the unsaved state along with the clips
    // and the path. A saved movie would have hidden a lost flag.
    GetMovie().SetModifiedFlag(TRUE);
    RefPtr<ClipList> before = List().Clone();
    NewMovieCommand().Execute();
    EXPECT_TRUE(List().IsEmpty());
    EXPECT_TRUE(GetMovie().GetPathName().empty());
    GetUndoer().OnUndo();
    EXPECT_TRUE(List().Equals(*before));
    EXPECT_EQ(GetMovie().GetPathName(), path);
    EXPECT_TRUE(GetMovie().IsModified());
    GetUndoer().OnRedo();
    EXPECT_TRUE(List().IsEmpty());
}

TEST_F(MovieTest, FileNewStopsWhenTheUserCancels) {
    Fill();
    GetMovie().SetModifiedFlag(TRUE);
    // Answers are taken from the front, one for each message. Cancel leaves the 4 clips of Fill in
    // place; No, given next, lets the changes go and clears the movie.
    _view.answers = {Answer::kCancel};
    GetMovie().OnFileNew();
    EXPECT_EQ(List().GetCount(), 4u);
    EXPECT_EQ(_view.messages.size(), 1u);
    _view.answers = {Answer::kNo};
    GetMovie().OnFileNew();
    EXPECT_TRUE(List().IsEmpty());
}

TEST_F(MovieTest, OpenAndItsUndoBringBackThePreviousMovie) {
    Fill();
    const std::string path = HomePath("other.fwm");
    ASSERT_TRUE(GetMovie().SaveToFile(path));
    RefPtr<ClipList> saved = List().Clone();
    // The current movie is made different from the saved one, so that opening and undoing give
    // distinguishable lists.
    List().RemoveAll();
    List().AddTail(MakeClip(2, 0, 10, 0, "/only").Get());
    RefPtr<ClipList> before = List().Clone();
    MovieOpenCommand open(path);
    open.Execute();
    ASSERT_TRUE(open.GetResult());
    EXPECT_TRUE(List().Equals(*saved));
    GetUndoer().OnUndo();
    EXPECT_TRUE(List().Equals(*before));
    // A failed open still goes through the undo history: it reports false and leaves an empty
    // movie, and undo returns the clips that were there before.
    MovieOpenCommand missing(HomePath("nothing.fwm"));
    missing.Execute();
    EXPECT_FALSE(missing.GetResult());
    EXPECT_TRUE(List().IsEmpty());
    GetUndoer().OnUndo();
    EXPECT_TRUE(List().Equals(*before));
}

TEST_F(MovieTest, RelinkingAsksOnceForFilesOfOneFolder) {
    const auto moved = _home.MakeFolder("moved");
    for (const char* name : {"a.avi", "b.avi"}) std::ofstream(moved / name) << "x";
    for (int i = 0; i < 5; ++i) List().AddTail(MakeClip(2, i * 10, 10, 0, "/gone/a.avi").Get());
    List().AddTail(MakeClip(2, 50, 10, 0, "/gone/b.avi").Get());
    List().AddTail(MakeClip(2, 60, 10, 0, "/gone/c.avi").Get());
    // Yes belongs to a.avi and leads to the single file question, which covers its 5 clips. b.avi
    // needs no answer because it lies in the folder just chosen, and No belongs to c.avi. A
    // further question would get kNone.
    _view.answers = {Answer::kYes, Answer::kNo};
    _view.chosen_file = (moved / "a.avi").string();
    GetMovie().RelinkMedia();
    EXPECT_EQ(_view.file_questions, 1);
    EXPECT_EQ(_view.messages.size(), 2u) << "one for a.avi; b.avi is found beside it; one for c.avi";
    for (auto& clip : List().Clips()) {
        const std::string name = clip->GetName();
        if (name.find("c.avi") != std::string::npos)
            EXPECT_EQ(name, "/gone/c.avi") << "a declined file keeps its path";
        else
            EXPECT_EQ(name.rfind(moved.string(), 0), 0u) << name;
    }
    EXPECT_TRUE(GetMovie().IsModified());
}

TEST_F(MovieTest, ADeclinedRelinkOfAnAttachedClipKeepsItsPath) {
    RefPtr<Clip> clip = MakeClip(2, 0, 10, 0, "/gone/placeholder.avi");
    // Both the clip and its attachment point to missing files. Declining must leave the clip on
    // its own path and must not drop the attachment.
    clip->SetAttachment(MakeClip(2, 0, 10, 0, "/gone/original.avi").Get());
    List().AddTail(clip.Get());
    _view.answers = {Answer::kNo};
    GetMovie().RelinkMedia();
    EXPECT_EQ(clip->GetName(), "/gone/placeholder.avi");
    EXPECT_NE(clip->GetAttachment(), nullptr);
}

TEST_F(MovieTest, PreserveListsRoundTripAndAForeignFileIsIgnored) {
    GetMovie().SetPathName(HomePath("render.fwm"));
    RefPtr<ClipList> segments = new ClipList;
    segments->AddTail(MakeClip(2, 0, 50, 0).Get());
    GetMovie().SetPreserveList(3, segments.Get());
    ASSERT_TRUE(GetMovie().SavePreserveList());
    // Empties the slots in memory, so that what the next lines find can only come from the file.
    GetMovie().ReleasePreserveLists();
    ASSERT_TRUE(GetMovie().LoadPreserveList());
    ASSERT_NE(GetMovie().GetPreserveListSlot(3), nullptr);
    EXPECT_TRUE(GetMovie().GetPreserveListSlot(3)->Equals(*segments));
    // Lists return to the slot they were saved from, and an unused slot stays null instead of
    // being filled with an empty list.
    EXPECT_EQ(GetMovie().GetPreserveListSlot(2), nullptr);
    // Replaces the saved lists with text of another kind. The load has to report failure and leave
    // the slots as empty as it found them.
    std::ofstream(GetMovie().GetPreserveListPath(), std::ios::trunc) << "nope and more";
    GetMovie().ReleasePreserveLists();
    EXPECT_FALSE(GetMovie().LoadPreserveList());
    EXPECT_EQ(GetMovie().GetPreserveListSlot(3), nullptr);
}

}  // namespace fw::test

namespace fw::test {

// Notes whether the movie said it was writing its file while the asset was stored.
class WatchingAsset : public KindAsset {
    DECLARE_SERIAL(WatchingAsset)

public:
    WatchingAsset() : KindAsset(2, "/watched.avi", 0, 10) {}
    RefObject* Clone() const override { return new WatchingAsset(*this); }
    void Serialize(CArchive& ar) override {
        // The archive's document is handed over so that the movie can tell its own file from
        // another archive. The facts are checked for null first, as there may be no current movie.
        if (ar.IsStoring()) seen.push_back(GetMovieFacts() && GetMovieFacts()->IsWritingFile(ar.m_pDocument));
        KindAsset::Serialize(ar);
    }
    // Shared by the class because clones and loaded copies are separate objects; the test clears
    // it before use.
    static inline std::vector<bool> seen;
};
IMPLEMENT_SERIAL(WatchingAsset, KindAsset, VERSIONABLE_SCHEMA | 1)

TEST_F(MovieTest, AssetsAreToldWhenTheMovieWritesItsFile) {
    WatchingAsset::seen.clear();
    List().AddTail(new Clip(RefPtr<Asset>(new WatchingAsset).Get(), 0, 0));
    ASSERT_TRUE(GetMovie().SaveToFile(HomePath("w.fwm")));
    NewMovieCommand().Execute();  // the movie goes into an undo checkpoint, not a file
    // Exactly two stores are expected: true for the project file, then false for the checkpoint.
    ASSERT_EQ(WatchingAsset::seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(IsCurrentMovieWide());
    GetMovie().SetAspect(1);
    EXPECT_TRUE(IsCurrentMovieWide());
}

}  // namespace fw::test

namespace fw::test {

TEST_F(MovieTest, AnExportWhoseMediaCannotBeCopiedReportsFailure) {
    const auto media = _home.MakeFolder("media");
    std::ofstream(media / "_x0001.avi") << "frames";
    RefPtr<Asset> present = new KindAsset(2, "", 0, 10);
    // The assets have no path of their own and are known by their working files. Only _x0001.avi
    // was created, so the copy of the other one must fail.
    present->SetTemporaryWorkingFile((media / "_x0001.avi").string());
    RefPtr<Asset> missing = new KindAsset(4, "", 0, 10);  // its working file is gone
    missing->SetTemporaryWorkingFile((media / "_x0002.WAV").string());
    List().AddTail(new Clip(present.Get(), 0, 0));
    List().AddTail(new Clip(missing.Get(), 0, 3));
    const std::string path = HomePath("trip.xml");
    EXPECT_FALSE(GetMovie().SaveToXml(path, true, false));
    // The copies go into a folder named after the XML file, with that name and a number. The media
    // that could be copied is there although the export as a whole reports failure.
    EXPECT_TRUE(std::filesystem::exists(HomePath("trip/trip_0000.avi")));
    EXPECT_EQ(List().Clips().front()->GetName(), (media / "_x0001.avi").string()) << "the movie itself is unchanged";
    List().RemoveTail();
    // With the broken clip gone the same export succeeds, which ties the failure above to that
    // clip alone.
    EXPECT_TRUE(GetMovie().SaveToXml(HomePath("again.xml"), true, false));
}

}  // namespace fw::test

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace fw::test {

TEST_F(MovieTest, AfterAKillTheAutosavedMovieReturnsModified) {
    Fill();
    GetMovie().SetModifiedFlag(TRUE);
    RefPtr<ClipList> edited = List().Clone();
    // The child receives its own copy of the movie and settings, so nothing it changes in memory
    // reaches the parent; only files carry over.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The program autosaves and is killed before it saves the project.
        CloseRegistry();
        GetMovie().AutoSave(false);
        // SIGKILL cannot be caught, so no destructor or exit handler gets to tidy up or flush.
        // Whatever the autosave has not yet put on disk is lost.
        raise(SIGKILL);
        // Reached only if the signal fails. _exit keeps the child from running the rest of the
        // test program, and the parent notices the ordinary exit through WIFSIGNALED.
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    // The next start reads what the killed run left in the registry and the autosave file.
    _movie.reset();
    // The settings are detached and the registry closed before Load, so that the new object reads
    // what the child stored and not what this process still holds.
    SetSettings(nullptr);
    CloseRegistry();
    Settings restarted;
    restarted.Load();
    SetSettings(&restarted);
    _movie = std::make_unique<Movie>();
    const std::string autosave = restarted.GetAutosaveFile();
    EXPECT_EQ(autosave, Movie::GetAutosavePath(1));
    ASSERT_TRUE(GetMovie().RestoreFromFile(autosave));
    EXPECT_TRUE(GetMovie().IsModified());
    EXPECT_TRUE(List().Equals(*edited));
    // The movie goes before the local settings do, and the fixture's settings are put back,
    // because the pointer set above would otherwise outlive its object.
    _movie.reset();
    SetSettings(&_settings);
    CloseRegistry();
}

}  // namespace fw::test

#include <random>

namespace fw::test {

TEST_F(MovieTest, DamagedProjectsEitherOpenWholeOrLeaveAnEmptyMovie) {
    Fill();
    // A longer text gives the random changes a target besides numbers and lengths.
    List().Clips().front()->SetComment("a comment long enough to be damaged");
    const std::string path = HomePath("seed.fwm");
    ASSERT_TRUE(GetMovie().SaveToFile(path));
    const std::vector<uint8_t> original = Bytes(path);
    // A fixed seed repeats the same damage on each run, so a round number in a failure message is
    // enough to reproduce it.
    std::mt19937 random(20261229);
    const std::string damaged = HomePath("damaged.fwm");
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = original;
        // Between 1 and 4 bytes are overwritten. A byte may be hit twice or receive the value it
        // had, so an undamaged file is a possible round as well.
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; ++i) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        std::ofstream(damaged, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        Movie other;
        if (!other.OpenFromFile(damaged, true)) {
            // A refused file must not leave the clips that were read before the damage was met.
            EXPECT_TRUE(other.GetClipList()->IsEmpty()) << "round " << round;
            continue;
        }
        // What opened saves and opens again to the same clips.
        const std::string copy = HomePath("copy.fwm");
        ASSERT_TRUE(other.WriteArchiveFile(copy)) << "round " << round;
        Movie again;
        ASSERT_TRUE(again.OpenFromFile(copy, true)) << "round " << round;
        // Opening is not proof enough: altered values may have been accepted. Writing and reading
        // them again must give equal clips, so what was taken in is at least consistent.
        EXPECT_TRUE(again.GetClipList()->Equals(*other.GetClipList())) << "round " << round;
    }
}

}  // namespace fw::test

namespace fw::test {

TEST_F(MovieTest, ProjectValueCommandsUndoToWhatTheyFound) {
    EXPECT_EQ(SetConformerTypeCommand(6).GetNameId(), 51122);
    // Type 9 has no text resource, so its id is 0 and the name falls back to a fixed text.
    EXPECT_EQ(SetConformerTypeCommand(9).GetNameId(), 0);
    EXPECT_EQ(SetConformerTypeCommand(9).GetName(), "Set Conformer Type");
    SetMovieViewCommand(2).Execute();
    SetPanningModeCommand(1).Execute();
    VideoAspectCommand(1).Execute();
    EXPECT_EQ(_view.GetMovieView(), 2);
    EXPECT_EQ(GetMovie().GetPanningMode(), 1);
    EXPECT_EQ(GetMovie().GetAspect(), 1);
    // Undo runs backwards: aspect, then panning, then the view. The values return to 0, 0 and 1,
    // which shows that the view did not start at 0.
    GetUndoer().OnUndo();
    GetUndoer().OnUndo();
    GetUndoer().OnUndo();
    EXPECT_EQ(_view.GetMovieView(), 1);
    EXPECT_EQ(GetMovie().GetPanningMode(), 0);
    EXPECT_EQ(GetMovie().GetAspect(), 0);
}

}  // namespace fw::test

namespace fw::test {

// An asset that kills the program while the movie is being written.
class KillingAsset : public KindAsset {
    DECLARE_SERIAL(KillingAsset)

public:
    KillingAsset() : KindAsset(2, "/kill.avi", 0, 100) {}
    RefObject* Clone() const override { return new KillingAsset(*this); }
    void Serialize(CArchive& ar) override {
        // Dies in the middle of the write, when the new file exists at most in part. Loading is
        // unaffected.
        if (ar.IsStoring()) raise(SIGKILL);
        KindAsset::Serialize(ar);
    }
};
IMPLEMENT_SERIAL(KillingAsset, KindAsset, VERSIONABLE_SCHEMA | 1)

// Killed at each step of an autosave, the program finds a whole movie at its next start: the
// last autosave while the new one is being written, the new one once it is in place.
TEST_F(MovieTest, AKillAtAnyStepOfAnAutosaveLeavesAWholeMovieToRestore) {
    const std::string first = Movie::GetAutosavePath(1), second = Movie::GetAutosavePath(2);
    Fill();
    GetMovie().SetModifiedFlag(TRUE);
    // A complete autosave in the first slot, the one that has to survive what follows.
    GetMovie().AutoSave(true);
    ASSERT_EQ(_settings.GetAutosaveFile(), first);
    RefPtr<ClipList> autosaved = List().Clone();

    // Killed while the second autosave is written.
    RefPtr<Asset> killer = new KillingAsset;
    List().AddTail(new Clip(killer.Get(), 0, 0));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CloseRegistry();
        GetMovie().AutoSave(true);
        // If the asset was never stored the child ends normally, and the WIFSIGNALED check in the
        // parent fails instead of the test passing without a kill.
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    List().RemoveTail();

    _movie.reset();
    SetSettings(nullptr);
    CloseRegistry();
    {
        Settings restarted;
        restarted.Load();
        // The setting moves to the new slot before the file is there, so after a kill it can name
        // a file that does not exist. FindAutosave has to allow for that and fall back to the
        // other slot.
        EXPECT_EQ(restarted.GetAutosaveFile(), second) << "named before it was written";
        EXPECT_FALSE(std::filesystem::exists(second));
        SetSettings(&restarted);
        const std::string restore = Movie::FindAutosave(restarted.GetAutosaveFile());
        EXPECT_EQ(restore, first);
        _movie = std::make_unique<Movie>();
        ASSERT_TRUE(GetMovie().RestoreFromFile(restore));
        EXPECT_TRUE(List().Equals(*autosaved));
        // Restoring points the setting back at the file that was really read, so the next autosave
        // goes to the second slot and leaves this one alone.
        EXPECT_EQ(restarted.GetAutosaveFile(), first);

        // Killed after the next autosave is in place, before the last one is deleted.
        List().AddTail(new Clip(List().Clips().front()->GetAsset(), 0, 5));
        RefPtr<ClipList> edited = List().Clone();
        // Read now because the coming autosave deletes the first file. Writing the bytes back
        // afterwards gives the state of a kill between the two steps: the new file in place and
        // the old one not yet gone.
        const std::vector<uint8_t> kept = Bytes(first);
        GetMovie().AutoSave(true);
        ASSERT_EQ(restarted.GetAutosaveFile(), second);
        std::ofstream(first, std::ios::binary).write(reinterpret_cast<const char*>(kept.data()), kept.size());
        EXPECT_EQ(Movie::FindAutosave(second), second) << "the newer whole autosave";
        _movie = std::make_unique<Movie>();
        // Both slots now hold a whole movie; the clip added at 5 is only in the newer one, so
        // equality with the edited list shows which was taken.
        ASSERT_TRUE(GetMovie().RestoreFromFile(Movie::FindAutosave(second)));
        EXPECT_TRUE(List().Equals(*edited));

        // The next autosave after a save writes over no older movie that a kill could bring back.
        ASSERT_TRUE(GetMovie().SaveToFile(HomePath("saved.fwm")));
        // The save itself leaves both slots on disk, so two older movies are still there for a
        // wrong restore to find.
        EXPECT_TRUE(std::filesystem::exists(first) && std::filesystem::exists(second));
        RefPtr<Asset> again = new KillingAsset;
        List().AddTail(new Clip(again.Get(), 0, 0));
        const pid_t saver = fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            CloseRegistry();
            // Killed again during the write, this time with the saved project newer than both
            // slots.
            GetMovie().AutoSave(true);
            _exit(1);
        }
        ASSERT_EQ(waitpid(saver, &status, 0), saver);
        ASSERT_TRUE(WIFSIGNALED(status));
        List().RemoveTail();
        // Released inside the block because the settings object ends with it; the movie and the
        // global pointer must not reach past that point.
        _movie.reset();
        SetSettings(nullptr);
    }
    CloseRegistry();
    Settings after_save;
    after_save.Load();
    // An empty result means there is nothing to restore. Returning one of the two old slots would
    // bring back a movie from before the user's save.
    EXPECT_EQ(Movie::FindAutosave(after_save.GetAutosaveFile()), "")
        << "no autosave older than the saved movie";
    CloseRegistry();
    SetSettings(&_settings);
}

}  // namespace fw::test
