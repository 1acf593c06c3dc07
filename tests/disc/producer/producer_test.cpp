/*
 * Builds whole DVDs and video CDs through DiscProducer and checks them with outside tools, a
 * simulated DVD player and a simulated recorder. The helpers make the inputs with ffmpeg once per
 * test home, then describe a disc, compile it and wait for the end by polling. The calls keep one
 * order: Create, the videos, menus and programs, the play list, SetRootDir, StartCompile, then
 * polling until IsCompileDone. Later tests cover refused calls, a stop, a disk that fills, a
 * killed process and a folder already in use. They compare the project folder before and after to
 * show what a compile may leave behind.
 */
#include "disc/producer/disc_producer.h"
#include "disc/producer/disc_recorder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "common/bitmap/dib.h"
#include "disc/udf/kalvex.h"
#include "platform/object/module.h"
#include "platform/system/atomic_folder.h"
#include "support/dvd_navigator.h"
#include "support/file_bytes.h"
#include "support/file_size_limit.h"
#include "support/run_tool.h"
#include "support/simulated_recorder.h"
#include "support/test_home.h"

namespace fw {
namespace {

namespace fs = std::filesystem;
using test::DvdDomain;
using test::DvdNavigator;
using test::DvdPlace;

// The constructor does the registering, so a function-local static of this type registers the
// module on the first pass through that function and not on later ones. The DVD compiles below
// each have one in scope before StartCompile.
struct KalvexListed {
    KalvexListed() { RegisterModule(kalvex::KalvexModule()); }
};

// The name alone is the cache key: if the file exists, `args` is not looked at and ffmpeg does not
// run. Two different sets of arguments therefore need two names. The path goes last because ffmpeg
// takes its output file after the options.
fs::path Make(const std::string& name, const std::vector<std::string>& args) {
    const fs::path path = test::ProcessHome().Root() / name;
    if (fs::exists(path)) return path;
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(path.string());
    const auto result = test::RunTool(argv);
    // EXPECT and not ASSERT, as a fatal gtest assertion returns without a value and cannot stand
    // in a function that returns one. The other helpers with a result follow the same rule, so
    // after a failure they run on.
    EXPECT_TRUE(result.ok()) << result.output;
    return path;
}

// 4 seconds at 25 frames a second give the 100 frames that the tests pass to CreateVideo. Closed
// groups of 10, with the scene-cut threshold set too high to start extra ones, put a group start
// at frame 50, where the second chapter begins (50 / 10 = 5 whole groups before it).
fs::path Movie() {
    return Make("movie.m2v", {"-f", "lavfi", "-i", "testsrc=size=720x576:rate=25", "-t", "4", "-c:v", "mpeg2video",
                              "-g", "10", "-bf", "2", "-flags", "+cgop", "-sc_threshold", "1000000000", "-b:v", "4M",
                              "-maxrate", "8M", "-bufsize", "1835k", "-aspect", "4:3", "-f", "mpeg2video"});
}

// As long as the movie, 4 seconds, so that picture and sound end together when the two are joined
// in one title.
fs::path Sound() {
    return Make("movie.ac3", {"-f", "lavfi", "-i", "sine=frequency=997:sample_rate=48000", "-t", "4", "-ac", "2",
                              "-c:a", "ac3", "-b:a", "192k"});
}

// One second at 25 frames a second, which is the 25 that CompileDvd passes as the length of the
// menu's background. A change of the duration here needs the same change there.
fs::path Background() {
    return Make("menu.m2v", {"-f", "lavfi", "-i", "color=c=navy:size=720x576:rate=25", "-t", "1", "-c:v",
                             "mpeg2video", "-g", "12", "-b:v", "2M", "-maxrate", "8M", "-bufsize", "1835k", "-aspect",
                             "4:3", "-f", "mpeg2video"});
}

// Pixel positions in the 720x576 menu picture. All four edges belong to the button, so 100 to 299
// is 200 pixels wide.
struct Button {
    int left, top, right, bottom;
};
// The second button lies straight below the first with a gap of 40 lines, matching the up and down
// links set in CompileDvd. The same rectangles draw the bitmap and set the links, which keeps the
// two in step.
const Button kButtons[] = {{100, 100, 299, 159}, {100, 200, 299, 259}};

// Paints an 8-bit picture whose pixel values are small indexes: 0 outside the buttons, 1 inside
// and 2 on a rim 4 pixels wide. For the first button the left rim is x = 100 to 103 and the right
// rim x = 296 to 299. The file is drawn once and reused by later calls.
fs::path Highlight() {
    const fs::path path = test::ProcessHome().Root() / "highlight.bmp";
    if (fs::exists(path)) return path;
    Dib dib;
    EXPECT_TRUE(dib.Create(720, 576, 8));
    for (int y = 0; y < 576; ++y) {
        BYTE* row = dib.RowAddress(y);
        for (int x = 0; x < 720; ++x) {
            row[x] = 0;
            for (const Button& b : kButtons)
                if (x >= b.left && x <= b.right && y >= b.top && y <= b.bottom)
                    row[x] = x < b.left + 4 || x > b.right - 4 || y < b.top + 4 || y > b.bottom - 4 ? 2 : 1;
        }
    }
    EXPECT_TRUE(dib.SaveToFile(path.string()));
    return path;
}

// Waits for the compile as the program does, polling about every 100 ms; the progress only grows.
int WaitForCompile(DiscProducer& producer) {
    // `last` carries the highest progress seen so far, so a single step backwards fails the test.
    // Progress is read only while the compile runs; the final 100 is checked by CompileDvd after
    // the wait.
    int error = 0, last = 0;
    // 3000 rounds of 100 ms allow about five minutes. When they run out, the recorded failure
    // fails the test even though 0, the value for success, is returned.
    for (int i = 0; i < 3000; ++i) {
        if (producer.IsCompileDone(error, 0)) return error;
        const int progress = producer.GetCompileProgress();
        EXPECT_GE(progress, last);
        EXPECT_LE(progress, 100);
        last = progress;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "the compile never ended";
    return 0;
}

// A 4-second movie in two chapters and a root menu whose two buttons lead to them; each chapter
// returns to the menu. Made through the calls in the order the program makes them.
fs::path CompileDvd(const std::string& name) {
    static KalvexListed listed;
    const fs::path root = test::ProcessHome().MakeFolder(name);
    DiscProducer producer;
    EXPECT_TRUE(producer.Create(kProducerDVD));
    producer.SetPrevNextRemoteButtonSupport(1);
    // 100 is the video's length in frames, and programs are cut from it as a start and a count: 0,
    // 50 and 50, 50 split it into two halves of 2 seconds.
    auto* movie = producer.CreateVideo(Movie().string(), Sound().string(), 100, 0, 0, 1);
    EXPECT_NE(movie, nullptr) << producer.GetLastErrorText();
    auto* background = producer.CreateVideo(Background().string(), "", 25, 0, 0, 1);
    auto* menu = producer.CreateMenu(2, background, 1, 0);
    EXPECT_TRUE(producer.SetMenuHighlightBitmap(menu, Highlight().string()));
    // Four entries, of which 1 and 2 are coloured, matching the values the bitmap uses for a
    // button's inside and rim. Red is 0x0000FF and yellow 0x00FFFF, so the low byte holds red.
    const std::array<uint32_t, 4> clear{0, 0xFFFFFF, 0xFFFFFF, 0}, yellow{0, 0x00FFFF, 0x00FFFF, 0},
        red{0, 0x0000FF, 0x0000FF, 0};
    EXPECT_TRUE(producer.SetMenuHighlightColor(menu, DVD_HL_ACTIVATED, red));
    // 128 leaves the inside half transparent and 255 makes the rim solid, while entries 0 and 3
    // stay invisible. The normal state further down is zero throughout, so a button that is not
    // selected shows only the background.
    EXPECT_TRUE(producer.SetMenuHighlightAlpha(menu, DVD_HL_ACTIVATED, {0, 128, 255, 0}));
    EXPECT_TRUE(producer.SetMenuHighlightColor(menu, DVD_HL_SELECTED, yellow));
    EXPECT_TRUE(producer.SetMenuHighlightAlpha(menu, DVD_HL_SELECTED, {0, 128, 255, 0}));
    EXPECT_TRUE(producer.SetMenuHighlightColor(menu, DVD_HL_NORMAL, clear));
    EXPECT_TRUE(producer.SetMenuHighlightAlpha(menu, DVD_HL_NORMAL, {0, 0, 0, 0}));
    auto* page = producer.CreateProgramForMenu(menu);
    EXPECT_NE(page, nullptr);
    DiscProducer::Program* chapters[] = {producer.CreateProgramForVideo(movie, 0, 50),
                                         producer.CreateProgramForVideo(movie, 50, 50)};
    for (int k = 0; k < 2; ++k) {
        auto* item = producer.CreateMenuItem(menu, chapters[k]);
        EXPECT_NE(item, nullptr);
        const Button& b = kButtons[k];
        // After the rectangle come the numbers of four neighbouring buttons, counted from 1.
        // Button 1 gets 1, 2, 1, 1 and button 2 gets 1, 2, 2, 2: the first pair moves between the
        // two, the last pair stays put. The navigator's Down from button 1 relies on the 2.
        EXPECT_TRUE(producer.SetMenuItemLink(item, b.left, b.top, b.right, b.bottom, k == 0 ? 1 : 1, k == 0 ? 2 : 2, k + 1, k + 1));
    }
    EXPECT_TRUE(producer.SetProgramNextTarget(chapters[0], chapters[1]));
    EXPECT_TRUE(producer.SetProgramPrevTarget(chapters[1], chapters[0]));
    // A menu page is a target in its own right.
    for (auto* chapter : chapters) EXPECT_TRUE(producer.SetProgramReturnTarget(chapter, menu));
    // Only the chapters go on the play list, in disc order. The menu needs no entry of its own:
    // the player test below finds it as the first place after the start.
    for (auto* chapter : chapters) EXPECT_TRUE(producer.AddProgramToPlayList(chapter, 1));
    // The trailing slash is given here and left out in other tests, so both spellings of a root
    // folder are exercised. The disc itself goes into a DVD folder below it.
    producer.SetRootDir(root.string() + "/", 0);
    producer.SetDiscVolumeName("Summer holiday");
    EXPECT_TRUE(producer.StartCompile()) << producer.GetLastErrorText();
    EXPECT_EQ(WaitForCompile(producer), 0) << producer.GetLastErrorText();
    EXPECT_EQ(producer.GetCompileProgress(), 100);
    EXPECT_NE(producer.GetDisc(), nullptr);
    return root;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave the helper alone and the test would go on. For the same reason it belongs
// in the test body, before the first compile.
#define REQUIRE_TOOLS()                                                  \
    do {                                                                 \
        FW_REQUIRE_FFMPEG();                                             \
        if (!test::HaveTool("lsdvd")) GTEST_SKIP() << "lsdvd is absent"; \
    } while (false)

// Checks one disc in two ways: outside tools read the image and a VOB, then the navigator follows
// the VIDEO_TS folder from the start through the second button to the chapter and back.
TEST(DiscProducer, ADvdsSecondButtonPlaysTheSecondChapterAndItReturnsToTheMenu) {
    REQUIRE_TOOLS();
    const fs::path root = CompileDvd("dvd");
    const fs::path image = root / "DVD" / DiscProducer::kImageName;
    // The image, as a player reads it.
    const auto listed = test::RunTool({"lsdvd", "-x", image.string()});
    ASSERT_TRUE(listed.ok()) << listed.output;
    // Both chapters must sit in one title of 4 seconds. A producer that made a title of each
    // program would show a second title, which the next check rules out.
    EXPECT_NE(listed.output.find("Title: 01, Length: 00:00:04.000 Chapters: 02"), std::string::npos) << listed.output;
    EXPECT_EQ(listed.output.find("Title: 02"), std::string::npos) << listed.output;
    // The volume name was set as "Summer holiday"; on the disc it is in capitals with the space
    // turned into an underscore.
    EXPECT_NE(listed.output.find("Disc Title: SUMMER_HOLIDAY"), std::string::npos) << listed.output;
    // The menu's own title set VOB carries the highlight as a subpicture stream.
    const auto probe = test::RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name",
                                      (root / "DVD" / "VIDEO_TS" / "VTS_01_0.VOB").string()});
    EXPECT_NE(probe.output.find("dvd_subtitle"), std::string::npos) << probe.output;

    DvdNavigator player(root / "DVD" / "VIDEO_TS");
    DvdPlace at = player.Start();
    ASSERT_EQ(at.domain, DvdDomain::kTitleSetMenu) << at.Describe();
    ASSERT_EQ(player.Buttons().size(), 2u);
    // The start leaves button 1 selected, and its second neighbour is 2. Activate then has to
    // reach part 2, which tells the second chapter from a mere start of the title.
    EXPECT_EQ(player.Down(), 2);
    at = player.Activate();
    EXPECT_EQ(at.domain, DvdDomain::kTitle) << at.Describe();
    EXPECT_EQ(at.part, 2) << at.Describe();
    at = player.PlayOn();
    EXPECT_EQ(at.domain, DvdDomain::kTitleSetMenu) << at.Describe();
}

// The second producer gets no videos, menus or compile, only the root folder, so what GetDisc
// returns must come from the image on the disk. The recorder tests depend on this to burn images
// that no producer compiled.
TEST(DiscProducer, AFreshProducerGivenTheRootFolderHandsOnTheImageThere) {
    REQUIRE_TOOLS();
    const fs::path root = CompileDvd("again");
    DiscProducer producer;
    ASSERT_TRUE(producer.Create(kProducerDVD));
    producer.SetRootDir(root.string() + "/", 0);
    TobrinDiscBase* disc = producer.GetDisc();
    ASSERT_NE(disc, nullptr) << producer.GetLastErrorText();
    EXPECT_TRUE(disc->IsDvd());
    // A DVD sector holds 2048 bytes, so the sector count times 2048 must give the file's size
    // exactly, with no partial sector at the end.
    EXPECT_EQ(disc->Sectors() * 2048, int64_t(fs::file_size(root / "DVD" / DiscProducer::kImageName)));
    // Another root holds no image.
    DiscProducer empty;
    ASSERT_TRUE(empty.Create(kProducerDVD));
    empty.SetRootDir(test::ProcessHome().MakeFolder("nothing").string(), 0);
    EXPECT_EQ(empty.GetDisc(), nullptr);
    EXPECT_EQ(empty.GetLastError(), kProducerErrNoImage);
}

// Walks through the refusals on a single producer. A refused call leaves it usable: after
// Create(7) fails, Create with a proper type succeeds on the same object, and the later calls
// build on that.
TEST(DiscProducer, BadCallsAreRefusedWithTheirErrorAndTouchNothing) {
    DiscProducer producer;
    EXPECT_FALSE(producer.Create(7));
    EXPECT_EQ(producer.GetLastError(), kProducerErrDiscType);
    ASSERT_TRUE(producer.Create(kProducerDVD));
    const fs::path root = test::ProcessHome().MakeFolder("refused");
    EXPECT_EQ(producer.CreateVideo((root / "gone.m2v").string(), "", 100, 0, 0, 1), nullptr);
    EXPECT_EQ(producer.GetLastError(), kProducerErrVideoFile);
    const fs::path video = root / "some.m2v";
    // One byte that is no video at all is enough for CreateVideo, which shows that it asks whether
    // the file is there and does not judge its content.
    std::ofstream(video) << "x";
    EXPECT_EQ(producer.CreateVideo(video.string(), (root / "gone.ac3").string(), 100, 0, 0, 1), nullptr);
    EXPECT_EQ(producer.GetLastError(), kProducerErrAudioFile);
    auto* v = producer.CreateVideo(video.string(), "", 100, 0, 0, 1);
    ASSERT_NE(v, nullptr);
    // 60 + 50 = 110 frames, but the video was declared with 100. Further down the range 0, 100 is
    // accepted, so a program may reach the end exactly.
    EXPECT_EQ(producer.CreateProgramForVideo(v, 60, 50), nullptr);  // beyond the video's end
    EXPECT_EQ(producer.GetLastError(), kProducerErrArgument);
    // Without a play list or a menu with buttons nothing starts, and no folder is made.
    producer.SetRootDir(root.string(), 0);
    // This refusal comes from StartCompile itself, before any work starts, so there is nothing to
    // wait for. The folder that cannot be made, at the end of this test, takes the other way:
    // StartCompile succeeds and the error comes from IsCompileDone.
    EXPECT_EQ(producer.StartCompile(), 0);
    EXPECT_EQ(producer.GetLastError(), kProducerErrNothingToPlay);
    EXPECT_FALSE(fs::exists(root / "DVD"));
    // The 1 is the number of buttons. The menu then takes 1 + 3 = 4 items, and the fifth
    // CreateMenuItem returns null.
    auto* menu = producer.CreateMenu(1, v, 1, 0);
    auto* p = producer.CreateProgramForVideo(v, 0, 100);
    auto* item = producer.CreateMenuItem(menu, p);
    ASSERT_NE(item, nullptr);
    // One button of its own, and the previous-page, next-page and return items.
    for (int k = 0; k < 3; ++k) EXPECT_NE(producer.CreateMenuItem(menu, p), nullptr);
    EXPECT_EQ(producer.CreateMenuItem(menu, p), nullptr);
    EXPECT_EQ(producer.SetMenuItemLink(item, 10, 10, 50, 50, 5, 1, 1, 1), 0);  // no item 5
    EXPECT_EQ(producer.SetMenuHighlightColor(menu, 3, {}), 0);
    // A root folder that cannot be made ends the compile with the reason.
    std::ofstream(root / "a file") << "x";
    ASSERT_TRUE(producer.AddProgramToPlayList(p, 1));
    producer.SetRootDir((root / "a file" / "disc").string(), 0);
    ASSERT_TRUE(producer.StartCompile()) << producer.GetLastErrorText();
    int error = 0;
    while (!producer.IsCompileDone(error, 0))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(error, kProducerErrRootDir);
    EXPECT_EQ(producer.GetLastErrorText(),
              "cannot make the folder " + (root / "a file" / "disc").string() + ": Not a directory");
}

TEST(DiscProducer, AStoppedCompileEndsWithTheStopErrorAndLeavesNoImage) {
    REQUIRE_TOOLS();
    static KalvexListed listed;
    const fs::path root = test::ProcessHome().MakeFolder("stopped");
    DiscProducer producer;
    ASSERT_TRUE(producer.Create(kProducerDVD));
    auto* movie = producer.CreateVideo(Movie().string(), Sound().string(), 100, 0, 0, 1);
    ASSERT_TRUE(producer.AddProgramToPlayList(producer.CreateProgramForVideo(movie, 0, 100), 1));
    producer.SetRootDir(root.string(), 0);
    ASSERT_TRUE(producer.StartCompile());
    // The stop comes right after the start, as the inputs were already made while the videos were
    // being created. StopCompile is only a request: the compile still has to be waited for, and
    // its end carries the stop error.
    producer.StopCompile();
    EXPECT_EQ(WaitForCompile(producer), kProducerErrStopped);
    EXPECT_FALSE(fs::exists(root / "DVD" / DiscProducer::kImageName));
    EXPECT_EQ(producer.GetDisc(), nullptr);
}

// A disk that takes no more while the disc's files are written fails the compile as an image that
// could not be written, not as a structure that could not be built, and leaves no disc behind.
TEST(DiscProducer, ADiskThatFillsWhileTheDiscsFilesAreWrittenFailsTheImage) {
    // The tools are needed because this compile has to get as far as writing the title's VOB
    // before the limit stops it.
    REQUIRE_TOOLS();
    static KalvexListed listed;
    const fs::path root = test::ProcessHome().MakeFolder("full");
    DiscProducer producer;
    ASSERT_TRUE(producer.Create(kProducerDVD));
    auto* movie = producer.CreateVideo(Movie().string(), Sound().string(), 100, 0, 0, 1);
    ASSERT_TRUE(producer.AddProgramToPlayList(producer.CreateProgramForVideo(movie, 0, 100), 1));
    producer.SetRootDir(root.string(), 0);
    {
        // The title's VOB holds the whole movie stream, so half the movie's size cannot be enough
        // for it. The movie and sound files exist by now, made for CreateVideo, so the limit
        // cannot hit ffmpeg's output. The inner block ends the limit before the checks that
        // follow.
        test::FileSizeLimit limit(fs::file_size(Movie()) / 2);
        ASSERT_TRUE(producer.StartCompile());
        EXPECT_EQ(WaitForCompile(producer), kProducerErrImage) << producer.GetLastErrorText();
    }
    EXPECT_NE(producer.GetLastErrorText().find("VTS_01_1.VOB"), std::string::npos) << producer.GetLastErrorText();
    EXPECT_FALSE(fs::exists(root / "DVD" / "VIDEO_TS"));
    EXPECT_FALSE(fs::exists(root / "DVD" / DiscProducer::kImageName));
    EXPECT_EQ(producer.GetDisc(), nullptr);
}

// The whole folder of a disc, file by file.
std::map<std::string, std::string> FolderBytes(const fs::path& root) {
    // Keys are paths relative to `root`, and a folder is entered with an empty string, so a folder
    // that appears or vanishes changes the map even when it holds no file. Comparing two maps thus
    // compares names and contents together.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        files[fs::relative(entry.path(), root).string()] = entry.is_regular_file() ? test::ReadFileBytes(entry.path()) : "";
    return files;
}

// A compile over a finished disc that is stopped, or killed at any point of its progress, leaves
// the old disc's folder (its VIDEO_TS and image) as it was; a second compile into a project folder
// that a compile holds is refused with the busy error.
TEST(DiscProducer, ACompileOverAFinishedDiscReplacesItOnlyWhenWhole) {
    REQUIRE_TOOLS();
    static KalvexListed listed;
    const fs::path root = CompileDvd("over");
    const auto old = FolderBytes(root / "DVD");
    // Guards the comparisons that follow: two empty maps would be equal as well, and would prove
    // nothing about an old disc being kept.
    ASSERT_TRUE(old.count("disc.iso") && old.count("VIDEO_TS/VIDEO_TS.IFO"));
    // Describes a disc unlike the old one, the whole movie as one program and no menu, so that a
    // replaced folder can be told from a kept one. It returns as soon as the compile has started;
    // each caller decides how that compile ends.
    auto start = [&](DiscProducer& producer) {
        EXPECT_TRUE(producer.Create(kProducerDVD));
        auto* movie = producer.CreateVideo(Movie().string(), Sound().string(), 100, 0, 0, 1);
        EXPECT_TRUE(producer.AddProgramToPlayList(producer.CreateProgramForVideo(movie, 0, 100), 1));
        producer.SetRootDir(root.string(), 0);
        return producer.StartCompile();
    };
    for (const int moment : {5, 40, 80}) {
        SCOPED_TRACE(moment);
        // The compile runs in a child process so that it can die by SIGKILL, which lets no
        // destructor or cleanup run. What the parent then finds on the disk is what a real crash
        // would leave.
        const pid_t child = fork();
        if (child == 0) {
            DiscProducer producer;
            // The child leaves through _exit and never returns into gtest, or it would go on to
            // run the remaining tests a second time. Code 2 means the compile did not start, 3
            // that it ended before the kill; the parent accepts neither, as it insists on death by
            // a signal.
            if (!start(producer)) _exit(2);
            int error = 0;
            while (!producer.IsCompileDone(error, 0)) {
                if (producer.GetCompileProgress() >= moment) raise(SIGKILL);
                // A much shorter sleep than in WaitForCompile, so that the kill lands close to the
                // wanted progress and not after the compile has ended.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            _exit(3);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(FolderBytes(root / "DVD"), old);
    }
    {
        // Holds the lock on the project folder as another compile would. StartCompile still
        // succeeds, and the busy error arrives as the compile's result. The block must end before
        // the next compile, which needs the same lock.
        FolderLock held(root.string());
        DiscProducer second;
        ASSERT_TRUE(start(second));
        EXPECT_EQ(WaitForCompile(second), kProducerErrBusy);
        EXPECT_NE(second.GetLastErrorText().find("in use"), std::string::npos) << second.GetLastErrorText();
    }
    DiscProducer stopped;
    ASSERT_TRUE(start(stopped));
    stopped.StopCompile();
    EXPECT_EQ(WaitForCompile(stopped), kProducerErrStopped);
    EXPECT_EQ(FolderBytes(root / "DVD"), old);
    // Finished, the new disc stands alone in the project folder, the killed compiles' leftovers gone.
    DiscProducer finished;
    ASSERT_TRUE(start(finished));
    ASSERT_EQ(WaitForCompile(finished), 0) << finished.GetLastErrorText();
    // Shows that the earlier comparisons could have failed: a compile that does finish changes the
    // folder.
    EXPECT_NE(FolderBytes(root / "DVD"), old);
    ASSERT_NE(finished.GetDisc(), nullptr);
    EXPECT_EQ(finished.GetDisc()->ImagePath(), (root / "DVD" / DiscProducer::kImageName).string());
    // Lists only the top level of the project folder, where temporary folders of the three killed
    // compiles and the stopped one would show up beside DVD.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root)) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"DVD"});
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// `source` must end so that "size=" can follow it directly: "testsrc=" becomes
// "testsrc=size=352x288:rate=25", and "color=c=navy:" goes on as a further option. The target
// option sets the codecs, rates and multiplexing of the disc type, so sound and picture arrive in
// one file.
fs::path VcdVideo(const std::string& name, const std::string& source, int seconds, bool super) {
    return Make(name, {"-f", "lavfi", "-i", source + "size=" + std::string(super ? "480x576" : "352x288") + ":rate=25",
                       "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", std::to_string(seconds),
                       "-target", super ? "pal-svcd" : "pal-vcd"});
}

// A movie of two 2-second stretches and a menu whose two buttons play them, as a video CD.
fs::path CompileVideoCd(const std::string& name, bool super) {
    const fs::path root = test::ProcessHome().MakeFolder(name);
    DiscProducer producer;
    EXPECT_TRUE(producer.Create(super ? kProducerSVCD : kProducerVCD));
    const std::string tag = super ? "svcd" : "vcd";
    // The sound file is empty here because the .mpg already carries its sound, unlike the DVD's
    // separate streams.
    auto* movie = producer.CreateVideo(VcdVideo("movie_" + tag + ".mpg", "testsrc=", 4, super).string(), "", 100, 0, 0, 1);
    EXPECT_NE(movie, nullptr) << producer.GetLastErrorText();
    auto* background = producer.CreateVideo(VcdVideo("menu_" + tag + ".mpg", "color=c=navy:", 1, super).string(), "", 25, 0, 0, 1);
    auto* menu = producer.CreateMenu(2, background, 1, 0);
    auto* page = producer.CreateProgramForMenu(menu);
    DiscProducer::Program* parts[] = {producer.CreateProgramForVideo(movie, 0, 50),
                                      producer.CreateProgramForVideo(movie, 50, 50)};
    for (auto* part : parts) {
        EXPECT_NE(producer.CreateMenuItem(menu, part), nullptr);
        EXPECT_TRUE(producer.SetProgramReturnTarget(part, menu));
        EXPECT_TRUE(producer.SetProgramNextTarget(part, menu));
    }
    EXPECT_TRUE(producer.SetMenuDefaultPlayItem(menu, parts[0]));
    // Here the menu's own program is the play list, where the DVD lists its chapters. The two
    // parts are reached only through the menu's items, and their next and return targets lead back
    // to the menu.
    EXPECT_TRUE(producer.AddProgramToPlayList(page, 1));
    producer.SetRootDir(root.string(), 0);
    producer.SetDiscVolumeName("Holiday");
    EXPECT_TRUE(producer.StartCompile()) << producer.GetLastErrorText();
    EXPECT_EQ(WaitForCompile(producer), 0) << producer.GetLastErrorText();
    EXPECT_NE(producer.GetDisc(), nullptr);
    // Returns the disc type's folder, not the root given to SetRootDir. A caller that wants a
    // producer on this disc has to go one folder up.
    return root / (super ? "SVCD" : "VCD");
}

// The search goes on one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(DiscProducer, AVideoCdShowsItsTracksEntriesAndPlaybackLists) {
    FW_REQUIRE_FFMPEG();
    if (!test::HaveTool("vcd-info") || !test::HaveTool("vcdxrip")) GTEST_SKIP() << "vcd-info or vcdxrip is absent";
    for (bool super : {false, true}) {
        SCOPED_TRACE(super ? "SVCD" : "VCD");
        const fs::path folder = CompileVideoCd(super ? "svcd" : "vcd", super);
        const std::string cue = (folder / DiscProducer::kCueName).string();
        const auto info = test::RunTool({"vcd-info", "--no-banner", "--cue-file", cue});
        ASSERT_TRUE(info.ok()) << info.output;
        const std::string& out = info.output;
        EXPECT_NE(out.find(super ? "SVCD detected" : "VCD 2.0 detected"), std::string::npos) << out;
        EXPECT_EQ(out.find("WARN"), std::string::npos) << out;
        EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
        EXPECT_NE(out.find(super ? "AVSEQ02.MPG" : "AVSEQ02.DAT"), std::string::npos) << out;
        // Two videos make three tracks: the first holds the file system, the next two the movie
        // and the menu's background.
        EXPECT_NE(out.find("CD-ROM TRACKS (1 - 3)"), std::string::npos) << out;
        // An entry at each stretch and at the menu's track, in the disc's order.
        EXPECT_NE(out.find("entries: 3"), std::string::npos) << out;
        // Playing starts at the menu; its two choices play the stretches, which come back to it.
        EXPECT_NE(out.find("PSD[00] (LID[1] @0x0000): selection list descriptor"), std::string::npos) << out;
        // The lists are numbered from 1, the menu first and then the two stretches as 2 and 3.
        // ofs[1] is the second choice, counted from 0, so it must lead to list 3.
        EXPECT_NE(out.find("ofs[1]: LID[3]"), std::string::npos) << out;
        EXPECT_EQ(Count(out, "play list descriptor"), 2) << out;
        EXPECT_EQ(Count(out, "return: LID[1] @0x0000"), 2) << out;
        // Playing time is counted in fifteenths of a second: 50 frames at 25 a second are 2
        // seconds, or 30/15.
        EXPECT_NE(out.find("playtime: 30/15s"), std::string::npos) << out;
        if (super) {
            EXPECT_NE(out.find("SVCD/TRACKS.SVD"), std::string::npos) << out;
            EXPECT_NE(out.find("SVCD/SEARCH.DAT"), std::string::npos) << out;
        }
        // The tracks come back whole, with the video stream's rate.
        const fs::path rip = test::ProcessHome().MakeFolder(super ? "svcd_rip" : "vcd_rip");
        // vcdxrip puts the tracks in the current folder, hence the shell and its cd. Both paths
        // are quoted for the shell, which works as long as they hold no single quote.
        const auto ripped = test::RunTool({"bash", "-c", "cd '" + rip.string() + "' && vcdxrip -q --cue-file='" + cue + "' -o disc.xml"});
        ASSERT_TRUE(ripped.ok()) << ripped.output;
        const auto probe = test::RunTool({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                          "stream=codec_name,bit_rate", "-of", "compact", (rip / "avseq01.mpg").string()});
        const fs::path source = test::ProcessHome().Root() / ("movie_" + std::string(super ? "svcd" : "vcd") + ".mpg");
        EXPECT_EQ(fs::file_size(source), fs::file_size(rip / "avseq01.mpg"));
        const auto compared = test::RunTool({"cmp", source.string(), (rip / "avseq01.mpg").string()});
        EXPECT_TRUE(compared.ok()) << compared.output;
        EXPECT_NE(probe.output.find(super ? "codec_name=mpeg2video" : "codec_name=mpeg1video|bit_rate=1150000"),
                  std::string::npos) << probe.output;
    }
}

// The video CD burnt onto a CD-R of the simulated recorder: three tracks, each of the image's sectors.
TEST(DiscProducer, AVideoCdBurntToACdGetsEachTracksSectorsAsTheImageHoldsThem) {
    FW_REQUIRE_FFMPEG();
    if (!test::HaveTool("vcd-info")) GTEST_SKIP() << "vcd-info is absent";
    const fs::path folder = CompileVideoCd("vcd_burnt", false);
    DiscProducer producer;
    ASSERT_TRUE(producer.Create(kProducerVCD));
    // CompileVideoCd returned the VCD folder, while the producer wants the root above it.
    producer.SetRootDir(folder.parent_path().string() + "/", 0);
    TobrinDiscBase* disc = producer.GetDisc();
    ASSERT_NE(disc, nullptr) << producer.GetLastErrorText();
    EXPECT_FALSE(disc->IsDvd());

    ComPtr<test::SimulatedDrive> drive(new test::SimulatedDrive("/dev/sim1", (folder / "written.bin").string()));
    drive->Insert({test::MediumKind::kCDR, test::MediumState::kBlank});
    ComPtr<test::SimulatedDeviceManager> manager(new test::SimulatedDeviceManager);
    // The copy adds a reference and Detach gives that one to the manager, so `drive` keeps its
    // own. The test can therefore still read the tracks after the recorder has been shut down.
    manager->Add(ComPtr<test::SimulatedDrive>(drive).Detach());
    DiscRecorder::Shutdown();
    DiscRecorder::UseDeviceManager(ComPtr<disc::IDiscMgr>(manager.Get()));
    DiscRecorder* recorder = DiscRecorder::GetDiscRecorder();
    ASSERT_NE(recorder, nullptr);
    recorder->SetBurnerMode(BURNER_MODE_CD);
    ASSERT_TRUE(recorder->BurnDisc(1, disc, 0, 1, 1, 0, 0)) << recorder->GetLastError();
    // Starting at -1 means that the check after the loop passes only if IsBurnerIdle has stored a
    // 0. The loop gives up after 3000 waits of 20 ms, about a minute.
    int error = -1;
    for (int i = 0; i < 3000 && !recorder->IsBurnerIdle(1, error, 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(error, 0);
    ASSERT_EQ(drive->Tracks().size(), 3u);
    DiscRecorder::Shutdown();
    DiscRecorder::UseDeviceManager({});
    // The recorder got each track's raw sectors as the image holds them; the gaps between the
    // tracks are the recorder's to write.
    const auto tracks = drive->Tracks();
    const std::string image_bytes = fw::test::ReadFileBytes(folder / DiscProducer::kBinName);
    const std::string written_bytes = fw::test::ReadFileBytes(drive->DataFile());
    std::string expected;
    int64_t at = 0;
    for (size_t t = 0; t < tracks.size(); ++t) {
        EXPECT_EQ(tracks[t].sector_size, 2352);
        // The image holds a gap of 150 sectors, 2 seconds at 75 sectors a second, before the
        // second and third track, but the drive's data file has none. `at` steps over each gap, so
        // after three tracks it is the sum of their lengths plus 300, which has to be the image's
        // full sector count.
        if (t > 0) at += 150;
        expected += image_bytes.substr(size_t(at) * 2352, size_t(tracks[t].length) * 2352);
        at += tracks[t].length;
    }
    EXPECT_EQ(at * 2352, int64_t(image_bytes.size()));
    // EXPECT_TRUE on a comparison, so that a mismatch prints the two sizes and not megabytes of
    // raw sectors.
    EXPECT_TRUE(expected == written_bytes) << expected.size() << " bytes expected, " << written_bytes.size() << " written";
}

}  // namespace
}  // namespace fw
