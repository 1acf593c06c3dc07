/*
 * Compiles one DVD of three titles and reads it back through DvdTitleImport, ImportDvdJob and the
 * import dialogs. OwnDisc makes the disc on its first call and the tests share it, so they only
 * read it and write their copies to folders of their own. The first tests use the import directly:
 * open a disc, queue titles, start the copy, wait for it. The later ones run that copy under a
 * progress dialog, or work the import dialog from scripted steps that run while it is open and
 * leave their findings in local variables for checks after it closes.
 */
#include "app/disc/dvd_title_import.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/disc/disc_title_preview.h"
#include "app/disc/import_dvd_dlg.h"
#include "app/disc/import_dvd_job.h"
#include "app/modules.h"
#include "app/uikit/message_box.h"
#include "app/uikit/progress_dialog.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "disc/producer/disc_producer.h"
#include "platform/object/stream.h"
#include "platform/ui/folder_browser.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/ui_test.h"
#include "support/contrast.h"
#include "support/run_tool.h"
#include "support/test_home.h"
#include "support/window_pixels.h"

namespace fw {
namespace {

namespace fs = std::filesystem;

// A file that exists under the name is returned as it is, whatever the arguments, so the callers
// must give different content different names.
fs::path Make(const std::string& name, const std::vector<std::string>& args) {
    const fs::path path = test::ProcessHome().Root() / name;
    if (fs::exists(path))
        return path;
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(path.string());
    const auto result = test::RunTool(argv);
    EXPECT_TRUE(result.ok()) << result.output;
    return path;
}

// The size and rate are appended straight to the source, so it must end where another option can
// follow: "color=c=red:" becomes "color=c=red:size=720x576:rate=25".
fs::path Video(const std::string& name, const std::string& source, int seconds) {
    return Make(name, {"-f",       "lavfi",
                       "-i",       source + "size=720x576:rate=25",
                       "-t",       std::to_string(seconds),
                       "-c:v",     "mpeg2video",
                       "-g",       "12",
                       "-b:v",     "3M",
                       "-maxrate", "8M",
                       "-bufsize", "1835k",
                       "-aspect",  "4:3",
                       "-f",       "mpeg2video"});
}

// The file name does not hold the length, so the first call settles it for the process. OwnDisc
// asks for sound only once, for the title of 3 seconds.
fs::path Sound(int seconds) {
    return Make("import_sound.ac3", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t",
                                     std::to_string(seconds), "-ac", "2", "-c:a", "ac3", "-b:a", "192k"});
}

// Our own DVD of three titles, one for each video: 1, 2 and 3 seconds, the last with sound.
fs::path OwnDisc() {
    // The lambda runs only when the static is first initialised, so the disc is compiled once and
    // later calls just return its path. The checks inside are EXPECT because ASSERT leaves with a
    // plain return, which a function with a result does not allow.
    static const fs::path root = [] {
        RegisterShippedModules();
        const fs::path folder = test::ProcessHome().MakeFolder("import_disc");
        DiscProducer producer;
        EXPECT_TRUE(producer.Create(kProducerDVD));
        const char* sources[] = {"testsrc=", "color=c=red:", "smptebars="};
        DiscProducer::Program* previous = nullptr;
        for (int k = 0; k < 3; ++k) {
            const int seconds = k + 1;
            // The length is given in frames, 25 for each second: 25, 50 and 75 for the three
            // titles. An empty sound path makes a title without sound.
            auto* video = producer.CreateVideo(
                Video("import_" + std::to_string(k) + ".m2v", sources[k], seconds).string(),
                k == 2 ? Sound(seconds).string() : "", 25 * seconds, 0, 0, 1);
            EXPECT_NE(video, nullptr) << producer.GetLastErrorText();
            auto* program = producer.CreateProgramForVideo(video, 0, 25 * seconds);
            // Links each program to the one made after it: the first to the second and the second
            // to the third. The last gets no next target.
            if (previous)
                producer.SetProgramNextTarget(previous, program);
            producer.AddProgramToPlayList(program, 1);
            previous = program;
        }
        producer.SetRootDir(folder.string(), 0);
        producer.SetDiscVolumeName("Import");
        EXPECT_TRUE(producer.StartCompile()) << producer.GetLastErrorText();
        int error = 0;
        // Waits for the compile in steps of 100 ms, for about two minutes at most.
        for (int i = 0; i < 1200 && !producer.IsCompileDone(error, 0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(error, 0) << producer.GetLastErrorText();
        return folder / "DVD";
    }();
    return root;
}

// Returns the raw text with the codec and container names, for callers to search. The exit code is
// not looked at: a probe that fails shows up as missing names, and the callers print the text with
// the failure.
std::string Probe(const fs::path& file) {
    return test::RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name:format=format_name",
                          "-of", "compact", file.string()})
        .output;
}

TEST(DvdTitleImport, OurOwnDiscListsItsTitlesFromTheFolderTheVideoTsFolderAndTheImage) {
    const fs::path disc = OwnDisc();
    // The same disc must give the same answers whether it is opened by its root, by its VIDEO_TS
    // folder or by the image file that the producer leaves beside it.
    for (const fs::path& path : {disc, disc / "VIDEO_TS", disc / DiscProducer::kImageName}) {
        SCOPED_TRACE(path.string());
        DvdTitleImport import;
        ASSERT_EQ(import.Open(path.string()), kDvdReadOk);
        EXPECT_EQ(import.GetName(), path.string());
        EXPECT_EQ(import.GetDiscKind(), kDvdKindVideo);
        ASSERT_EQ(import.GetTitleCount(), 3);
        for (int n = 1; n <= 3; ++n) {
            EXPECT_GT(import.GetTitleSize(n), 0u);
            // A DVD sector holds 2048 bytes and a title is made of whole sectors.
            EXPECT_EQ(import.GetTitleSize(n) % 2048, 0u);
            // Title n was made n seconds long, so its number also serves as the expected duration.
            // A difference of up to 3 Timecode units is allowed.
            EXPECT_NEAR(import.GetTitleDuration(n).GetValue(), Timecode::FromSeconds(n).GetValue(), 3) << n;
            EXPECT_FALSE(import.IsTitleWide(n));
        }
        EXPECT_LT(import.GetTitleSize(1), import.GetTitleSize(3));
        EXPECT_EQ(import.GetTitleAudioMode(3), kDvdAudioAc3);
        // Numbers outside the titles answer nothing.
        for (int n : {0, 4, -1}) {
            EXPECT_EQ(import.GetTitleSize(n), 0u);
            EXPECT_EQ(import.GetTitleDuration(n).GetValue(), 0);
            // Starts as null and must still be null after the refusal, so a caller has nothing to
            // release when the call fails.
            IStream* stream = nullptr;
            EXPECT_EQ(import.GetTitleStream(n, &stream), kDvdReadBadTitle);
            EXPECT_EQ(stream, nullptr);
        }
    }
}

TEST(DvdTitleImport, ATitleStreamGivesTheTitlesPacksFromTheStartAndSeeks) {
    DvdTitleImport import;
    ASSERT_EQ(import.Open(OwnDisc().string()), kDvdReadOk);
    IStream* stream = nullptr;
    // Title 2 lies between two others, so the size and the reads below also show that the stream
    // keeps to its own title. The test has to release the stream when it is done.
    ASSERT_EQ(import.GetTitleStream(2, &stream), kDvdReadOk);
    ASSERT_NE(stream, nullptr);
    STATSTG stat{};
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, import.GetTitleSize(2));
    uint8_t pack[2048];
    ULONG got = 0;
    ASSERT_EQ(stream->Read(pack, sizeof pack, &got), S_OK);
    EXPECT_EQ(got, sizeof pack);
    // An MPEG pack header opens with the start code 00 00 01 BA.
    EXPECT_EQ(pack[0], 0x00);
    EXPECT_EQ(pack[2], 0x01);
    EXPECT_EQ(pack[3], 0xBA) << "a title starts with a pack header";
    LARGE_INTEGER back{};
    // The offset counts from the end, so -2048 lands on the last sector. Reading that sector takes
    // the stream to its end, and the read after it must give S_FALSE with no bytes.
    back.QuadPart = -2048;
    ASSERT_EQ(stream->Seek(back, STREAM_SEEK_END, nullptr), S_OK);
    ASSERT_EQ(stream->Read(pack, sizeof pack, &got), S_OK);
    EXPECT_EQ(pack[3], 0xBA) << "every sector of a title is a pack";
    EXPECT_EQ(stream->Read(pack, sizeof pack, &got), S_FALSE);
    EXPECT_EQ(got, 0u);
    stream->Release();
}

TEST(DvdTitleImport, RecordersDiscsAreKnownByTheirFoldersAndOtherPlacesAreRefused) {
    const fs::path root = test::ProcessHome().MakeFolder("import_kinds");
    struct Case {
        const char* folder;
        const char* file;
        uint32_t result;
        int kind;
    };
    // The kind is told by a folder and its file, and the names here come in both upper and lower
    // case. The two recorders' discs are recognised although they offer no titles, which is a
    // different result from not being a DVD.
    const Case cases[] = {{"dvd_rtav", "VR_MANGR.IFO", kDvdReadNoTitles, kDvdKindMinusVr},
                          {"VIDEO_RM", "video_rm.ifo", kDvdReadNoTitles, kDvdKindPlusVr},
                          {"PICTURES", "photo.jpg", kDvdReadNotDvd, 0}};
    for (const Case& c : cases) {
        const fs::path disc = root / c.folder;
        // The outer folder plays the disc and the inner one of the same name is the folder looked
        // for on it. Each case has a disc of its own, so the kinds do not mix.
        fs::create_directories(disc / c.folder);
        std::ofstream(disc / c.folder / c.file) << "x";
        DvdTitleImport import;
        EXPECT_EQ(import.Open(disc.string()), c.result) << c.folder;
        EXPECT_EQ(import.GetDiscKind(), c.kind) << c.folder;
        EXPECT_EQ(import.GetTitleCount(), 0);
        // A recognised disc keeps its name even when it has no titles to import; only the folder
        // that is no DVD leaves the name empty.
        EXPECT_EQ(import.GetName().empty(), c.result == kDvdReadNotDvd);
    }
    DvdTitleImport import;
    // A path that does not exist has its own result, apart from that of a folder without a disc.
    EXPECT_EQ(import.Open((root / "gone").string()), kDvdReadNoPath);
    EXPECT_EQ(import.GetTitleCount(), 0);
}

TEST(DvdTitleImport, OutputFilesAreNamedAfterTheBaseNameWithTheTitleNumberInTwoPlaces) {
    DvdTitleImport import;
    import.SetOutput("/videos", "name", true);
    // The number is padded with a space and not with a zero, so 3 gives "_ 3" and 12 gives "_12".
    EXPECT_EQ(import.MakeFileName(3), "/videos/name_ 3.mpg");
    EXPECT_EQ(import.MakeFileName(12), "/videos/name_12.mpg");
    import.SetOutput("/videos/", "name", false);
    // A slash at the end of the folder is not doubled. With the last argument false the title
    // number is left out of the name.
    EXPECT_EQ(import.MakeFileName(3), "/videos/name.mpg");
    import.SetOutput("", "name", true);
    // Without a folder the name stands alone, with no slash in front that would send the file to
    // the root.
    EXPECT_EQ(import.MakeFileName(7), "name_ 7.mpg");
}

TEST(DvdTitleImport, ImportingTitleThreeGivesAFileThatPlays) {
    DvdTitleImport import;
    ASSERT_EQ(import.Open(OwnDisc().string()), kDvdReadOk);
    const fs::path out = test::ProcessHome().MakeFolder("import_out");
    import.SetOutput(out.string(), "name", true);
    EXPECT_FALSE(import.StartCopy()) << "nothing chosen";
    EXPECT_EQ(import.GetProgress(), 0) << "nothing to copy is no progress";
    EXPECT_FALSE(import.AddTitle(100));
    EXPECT_FALSE(import.AddTitle(0));
    // The refused titles 100 and 0 must leave nothing in the queue, or the byte count would no
    // longer be that of the titles to copy.
    EXPECT_EQ(import.GetBytesToCopy(), 0u);
    ASSERT_TRUE(import.AddTitle(3));
    ASSERT_TRUE(import.StartCopy());
    // Returns when the copy has ended, so the state and the file may be checked only after it.
    EXPECT_TRUE(import.WaitWithProgress(nullptr));
    EXPECT_FALSE(import.IsBusy());
    EXPECT_EQ(import.GetProgress(), 100);
    EXPECT_TRUE(import.GetFailures().empty());
    const fs::path file = out / "name_ 3.mpg";
    ASSERT_TRUE(fs::exists(file));
    // The file must be exactly as long as the title on the disc, so a copy cut short is noticed
    // even if it still plays.
    EXPECT_EQ(fs::file_size(file), import.GetTitleSize(3));
    const std::string probe = Probe(file);
    EXPECT_NE(probe.find("codec_name=mpeg2video"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_name=ac3"), std::string::npos) << probe;
    EXPECT_NE(probe.find("format_name=mpeg"), std::string::npos) << probe;
    // Decodes the whole file and throws the pictures away. This finds damage in the middle that
    // the probe, which only asks for codec and format names, could miss.
    const auto decoded =
        test::RunTool({"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-f", "null", "-"});
    EXPECT_TRUE(decoded.ok()) << decoded.output;
}

TEST(DvdTitleImport, ATitleThatCannotBeWrittenIsReportedAndLeavesNoFile) {
    DvdTitleImport import;
    ASSERT_EQ(import.Open(OwnDisc().string()), kDvdReadOk);
    const fs::path out = test::ProcessHome().MakeFolder("import_refused");
    // A folder where the file should be cannot be opened for writing.
    fs::create_directories(out / "name_ 1.mpg");
    import.SetOutput(out.string(), "name", true);
    // The title that must fail is queued first, so that the second shows that the run goes on
    // after a failure.
    ASSERT_TRUE(import.AddTitle(1));
    ASSERT_TRUE(import.AddTitle(2));
    ASSERT_TRUE(import.StartCopy());
    import.WaitWithProgress(nullptr);
    const auto failures = import.GetFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].title, 1);
    EXPECT_EQ(failures[0].result, DvdTitleImport::kCopyCreateFailed);
    EXPECT_EQ(import.GetCopiedCount(), 1) << "the next title is still copied";
    EXPECT_TRUE(fs::exists(out / "name_ 2.mpg"));
    import.Cancel();
    // The cancel stays in force after the run has ended: a copy asked for now is refused with
    // kCopyCancelled and leaves no file behind.
    EXPECT_EQ(import.CopyTitle(2, (out / "cancelled.mpg").string()), DvdTitleImport::kCopyCancelled);
    EXPECT_FALSE(fs::exists(out / "cancelled.mpg"));
}

// Runs the import under the progress dialog; whether it ended as done, and whether a box told a
// failure.
struct ImportRun {
    INT_PTR result;
    bool told;
};
// Sets up its own test UI and modules, so tests without the dialog fixture can call it. The job
// must have its titles queued beforehand, as the dialog only starts and follows it.
ImportRun RunImport(ImportDvdJob& job) {
    test::StartTestUi();
    ResourceModules modules;
    modules.SetScreenSizeForTest(SIZE{1024, 768});
    EXPECT_TRUE(modules.Load());
    bool told = false;
    // Has to be set up before DoModal, which returns only when the dialog closes. A failure box
    // opens inside that loop and is closed from here, since nobody else would answer it; if no box
    // comes, told stays false.
    test::WhenReady([] { return GetOpenMessageBox() != nullptr; },
                    [&](bool open) {
                        told = open;
                        CloseOpenMessageBox();
                    },
                    20000);
    ProgressDlg dialog("Importing", std::string(), &job, nullptr);
    const INT_PTR result = dialog.DoModal();
    return {result, told};
}

TEST(ImportDvdJob, AnImportThatCannotStartIsToldAsAFailure) {
    DvdTitleImport import;
    ASSERT_EQ(import.Open(OwnDisc().string()), kDvdReadOk);
    // No title is queued, so the copy refuses to start. The job has to turn that refusal into a
    // message and IDCANCEL, and must not end as if it had finished.
    ImportDvdJob job(&import, nullptr);
    const ImportRun run = RunImport(job);
    EXPECT_EQ(run.result, IDCANCEL) << "nothing was queued: no success";
    EXPECT_TRUE(run.told);
}

TEST(ImportDvdJob, TheTickedTitlesAreCopiedUnderTheBaseNameIntoTheDestination) {
    DvdTitleImport import;
    ASSERT_EQ(import.Open(OwnDisc().string()), kDvdReadOk);
    const fs::path out = test::ProcessHome().MakeFolder("import_job");
    ImportDvdJob job(&import, nullptr);
    // A file's path stands for its folder.
    job.SetDestination((out / "holiday.mpg").string());
    // The last part of the path, "holiday.mpg", is dropped and its folder is kept.
    EXPECT_EQ(job.GetDestination(), out.string());
    job.SetBaseName("Holiday");
    // Answers how many titles were queued. The order 3, 1 has no effect on the file names, which
    // carry the number of the title and not its place in the queue.
    ASSERT_EQ(job.QueueTitles({3, 1}), 2);
    EXPECT_TRUE(job.CheckFreeSpace());
    const ImportRun run = RunImport(job);
    EXPECT_EQ(run.result, IDOK);
    EXPECT_FALSE(run.told);
    // The job puts "_Title_" between the base name and the padded number, so "Holiday" and title 3
    // give "Holiday_Title_ 3.mpg".
    EXPECT_EQ(fs::file_size(out / "Holiday_Title_ 3.mpg"), import.GetTitleSize(3));
    EXPECT_EQ(fs::file_size(out / "Holiday_Title_ 1.mpg"), import.GetTitleSize(1));
    // Result 0 means that the disc opened, so there is no text to show. For a failure that
    // concerns a title, the text has to name its number.
    EXPECT_EQ(ImportDvdJob::OpenErrorText(0, 3), "");
    EXPECT_NE(ImportDvdJob::OpenErrorText(kDvdReadTestFailed, 3).find("3"), std::string::npos);
}

// The dialog as the user works it: the browser starts in a folder without a disc, the user opens
// the disc's folder, plays and runs a title, ticks it and imports it.
struct ImportDvdDialog : ::testing::Test {
    void SetUp() override {
        test::StartTestUi();
        // The preview's filters.
        RegisterShippedModules();
        // For a developer who looks at the dialog on the larger screen too.
        modules.SetScreenSizeForTest(std::getenv("FW_IMPORT_DVD_WIDE") ? SIZE{1920, 1080} : SIZE{1024, 768});
        ASSERT_TRUE(modules.Load());
        // The modules are a member and loaded anew for each test, so what the skin cache holds
        // from before is dropped once they are loaded.
        GetSkinCache()->Flush();
        SetMessageBoxAnswerer([this](const MessageBoxRequest& request) -> std::optional<int> {
            boxes.push_back(request.text);
            return IDOK;
        });
    }
    // The answerer holds this fixture's pointer, so it must be removed before the fixture is
    // destroyed.
    void TearDown() override { SetMessageBoxAnswerer({}); }
    // Stands for a click or a list notice on the browser window. SendMessage returns only after
    // the message is handled, so the caller can read the new state on the next line.
    void Command(ImportDvdDlg& dialog, UINT id, UINT code = BN_CLICKED) {
        ::SendMessage(dialog.GetBrowserWindow()->m_hWnd, WM_COMMAND, MAKEWPARAM(id, code), 0);
    }
    ResourceModules modules;
    std::vector<std::string> boxes;
};

TEST_F(ImportDvdDialog, ListsTheDiscsTitlesPlaysOneAndImportsTheTickedTitle) {
    const fs::path disc = OwnDisc();
    const fs::path empty = test::ProcessHome().MakeFolder("import_dialog_empty");
    const fs::path out = test::ProcessHome().MakeFolder("import_dialog_out");
    ImportDvdDlg dialog(nullptr);
    // Starts at -1 because the expected count is 0: a first step that did not run would otherwise
    // look like an empty list.
    int empty_count = -1;
    std::vector<std::pair<std::string, int>> listed;
    std::vector<int> states;
    // The steps are handed over before Browse is called, as Browse blocks until the dialog closes.
    // An ASSERT inside a step leaves only that step, so the results are kept outside and compared
    // at the end.
    test::Script({
        [&] {
            ASSERT_NE(dialog.GetBrowserWindow(), nullptr);
            empty_count = dialog.GetTitleList().GetCount();
            // The browser's own controls give way to the dialog's.
            EXPECT_FALSE(dialog.GetBrowserWindow()->GetDlgItem(IDOK)->IsWindowVisible());
            EXPECT_EQ(dialog.GetBrowserWindow()->GetWindowText(), "Import from DVD");
            ::SendMessage(dialog.GetBrowserWindow()->m_hWnd, BFFM_SETSELECTION, TRUE,
                          reinterpret_cast<LPARAM>(disc.string().c_str()));
        },
        [&] {
            // Runs after the selection was moved from the empty folder to the disc, so the list
            // should now hold its three titles.
            XCheckListBox& list = dialog.GetTitleList();
            for (int i = 0; i < list.GetCount(); ++i) {
                std::string text;
                list.GetText(i, text);
                // The item data holds the title number, which counts from 1, while the rows count
                // from 0.
                listed.emplace_back(text, int(list.GetItemData(i)));
            }
            // Row 2 is title 3. Selecting a row from code does not send LBN_SELCHANGE, so the next
            // line sends the notice that a user's click would cause.
            list.SetCurSel(2);
            Command(dialog, ImportDvdDlg::kTitleList, LBN_SELCHANGE);
            Command(dialog, ImportDvdDlg::kPlay);
            states.push_back(dialog.GetPlayState());
            states.push_back(dialog.GetButton(ImportDvdDlg::kPlay)->IsChecked());
            Command(dialog, ImportDvdDlg::kPlay);
            states.push_back(dialog.GetPlayState());
            Command(dialog, ImportDvdDlg::kFastForward);
            states.push_back(dialog.GetPlayState());
            ::SendMessage(dialog.GetBrowserWindow()->m_hWnd, MSG_SLIDER_MOVED, ImportDvdDlg::kSlider, 30);
            states.push_back(dialog.GetPlayState());
            Command(dialog, ImportDvdDlg::kStop);
            states.push_back(dialog.GetPlayState());
            states.push_back(dialog.GetPreview()->GetPosition());
        },
        [&] {
            // Nothing ticked: nothing happens and the browser stays.
            Command(dialog, ImportDvdDlg::kImport);
            // Row 2 is still selected from the step before but not ticked, so this also shows that
            // the import goes by the ticks and not by the selection.
            EXPECT_FALSE(dialog.IsDone());
            EXPECT_NE(dialog.GetBrowserWindow(), nullptr);
            // Saves a picture of the dialog only when the variable names a folder; a normal run
            // skips this and nothing is checked here.
            if (const char* folder = std::getenv("FW_IMPORT_DVD_PICTURES"))
                ui::SaveWindowPicture(
                    dialog.GetBrowserWindow()->m_hWnd,
                    folder + std::string(std::getenv("FW_IMPORT_DVD_WIDE") ? "/import_dvd_1920.png"
                                                                           : "/import_dvd_1024.png"));
        },
        [&] {
            dialog.SetDestination(out.string());
            // Setting the text is not the same as finishing an edit, so the message after it tells
            // the dialog that the base name is done.
            dialog.GetBaseNameEdit().SetWindowText("Trip");
            ::SendMessage(dialog.GetBrowserWindow()->m_hWnd, MSG_EDIT_DONE, 0, ImportDvdDlg::kBaseName);
            // Ticks row 2, that is title 3, which is why the file expected below ends in " 3.mpg".
            dialog.GetTitleList().SetCheck(2, 1);
            // Runs the import under its progress dialog; the browser closes after it.
            Command(dialog, ImportDvdDlg::kImport);
        },
    });
    // The answer is 2 here and also in the label test, where the dialog is closed without an
    // import. IsDone is what tells that titles were copied.
    EXPECT_EQ(dialog.Browse(52051, empty.string()), 2);
    EXPECT_EQ(empty_count, 0);
    const std::vector<std::pair<std::string, int>> expected{{"Title 1", 1}, {"Title 2", 2}, {"Title 3", 3}};
    EXPECT_EQ(listed, expected);
    // In order: Play starts and its button is checked, a second Play pauses, fast forward runs on
    // from the pause, moving the slider goes back to normal playing, and Stop pauses at position
    // 0.
    EXPECT_EQ(states, (std::vector<int>{ImportDvdDlg::kStatePlaying, 1, ImportDvdDlg::kStatePaused,
                                        ImportDvdDlg::kStateForward, ImportDvdDlg::kStatePlaying,
                                        ImportDvdDlg::kStatePaused, 0}));
    EXPECT_TRUE(dialog.IsDone());
    EXPECT_EQ(dialog.GetDestination(), out.string());
    ASSERT_TRUE(fs::exists(out / "Trip_Title_ 3.mpg"));
    // Opens the disc afresh to learn the size of title 3, apart from the dialog and its own
    // import.
    DvdTitleImport import;
    ASSERT_EQ(import.Open(disc.string()), kDvdReadOk);
    EXPECT_EQ(fs::file_size(out / "Trip_Title_ 3.mpg"), import.GetTitleSize(3));
    EXPECT_FALSE(fs::exists(out / "Trip_Title_ 1.mpg"));
}

// The dialog's labels stand out against its panel before a disc is chosen and after: their words
// are drawn at a contrast of 4.5:1 at least.
TEST_F(ImportDvdDialog, TheLabelsAreReadableOnThePanel) {
    const COLORREF panel = GetThemeColor("panel");
    std::vector<std::pair<UINT, double>> contrasts;
    ImportDvdDlg dialog(nullptr);
    test::Script({[&] {
        CWnd* browser = dialog.GetBrowserWindow();
        ASSERT_NE(browser, nullptr);
        for (const UINT id : {ImportDvdDlg::kTitlesLabel, ImportDvdDlg::kFolderLabel, ImportDvdDlg::kPreviewLabel,
                              ImportDvdDlg::kNameLabel, ImportDvdDlg::kTime, ImportDvdDlg::kDestinationLabel,
                              ImportDvdDlg::kDestinationFolder}) {
            CWnd* label = browser->GetDlgItem(id);
            // A label that is absent or has no text draws no words to measure. The count checked
            // after the dialog closes keeps this from hiding too many of them.
            if (!label || label->GetWindowText().empty()) continue;
            // Starts at 1, the ratio of two equal colours. The best pixel stands for the words,
            // because the smoothed edges of letters blend into the panel and would pull a lowest
            // or average value down.
            double best = 1.0;
            test::ForEachClientPixel(*label, [&](COLORREF colour) {
                best = std::max(best, test::ContrastRatio(colour, panel));
            });
            contrasts.emplace_back(id, best);
        }
        // Closes the dialog from inside the step; Browse would not return otherwise.
        Command(dialog, ImportDvdDlg::kClose);
    }});
    EXPECT_EQ(dialog.Browse(52051, test::ProcessHome().MakeFolder("import_dialog_labels").string()), 2);
    // Seven labels are asked for, so at most one may be skipped. Without this check an empty list
    // would pass, as the loop below would have nothing to test.
    EXPECT_GE(contrasts.size(), 6u);
    for (const auto& [id, contrast] : contrasts) EXPECT_GE(contrast, test::kReadableContrast) << "label " << id;
}

// The window the template tells of a selection change.
struct SelectionTarget : CWnd {
    // Keeps the whole WPARAM, with the control's id in the low word and the notice code in the
    // high word, so a test can compare both at once. TRUE marks the command as handled.
    BOOL OnCommand(WPARAM wparam, LPARAM) override {
        commands.push_back(wparam);
        return TRUE;
    }
    std::vector<WPARAM> commands;
};

TEST_F(ImportDvdDialog, TheTemplateListsTwentyTwoTitlesPassesOnTheirSelectionAndClosesOnlyWithOk) {
    SelectionTarget target;
    // The target needs a real window before the template is made with it, so that commands can be
    // sent to it.
    ASSERT_TRUE(target.CreateEx(0, WC_DEFAULT, "target", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
    ImportDvdTemplate dialog(nullptr, &target);
    int count = 0;
    std::string last;
    bool open_after_cancel = false;
    test::Script({[&] {
                      XCheckListBox& list = dialog.GetTitleList();
                      count = list.GetCount();
                      list.GetText(count - 1, last);
                      // As in the dialog test, the selection is set from code and the notice is
                      // sent by hand, here with the list's handle as a real control would send it.
                      list.SetCurSel(4);
                      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(ImportDvdDlg::kTitleList, LBN_SELCHANGE),
                                         reinterpret_cast<LPARAM>(list.m_hWnd));
                      // Must leave the dialog open. That is looked at in the next step, after
                      // control has gone back to the dialog's loop, where a close would have taken
                      // effect.
                      dialog.OnCancel();
                  },
                  [&] {
                      // The handle is tested first, so the window is asked whether it is visible
                      // only if it still exists.
                      open_after_cancel = dialog.m_hWnd && dialog.IsWindowVisible();
                      // Ends the modal loop, and DoModal then answers IDOK.
                      dialog.OnOK();
                  }});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(count, 22);
    EXPECT_EQ(last, "Title 22");
    // Compares the whole list, so exactly one command may reach the target: the selection change,
    // and nothing from OnCancel or OnOK.
    EXPECT_EQ(target.commands, std::vector<WPARAM>{MAKEWPARAM(ImportDvdDlg::kTitleList, LBN_SELCHANGE)});
    EXPECT_TRUE(open_after_cancel) << "Cancel only reads the controls";
    target.DestroyWindow();
}

}  // namespace
}  // namespace fw
