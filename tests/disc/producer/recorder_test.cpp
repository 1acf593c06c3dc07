/*
 * Drives DiscRecorder against a simulated drive, and once against the disc library's file drive,
 * to check what it lists, burns, erases and refuses. The recorder belongs to the whole process, so
 * a test first shuts it down, installs its own device manager, and only then asks for the
 * recorder; afterwards it undoes this. Burning is started by one call and awaited by polling,
 * while erasing has finished when its call returns. Discs to burn come from images made by
 * genisoimage and picked up by a DiscProducer that is given their root folder.
 */
#include "disc/producer/disc_recorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "disc/access/burn_device_manager.h"
#include "disc/producer/disc_producer.h"
#include "support/run_tool.h"
#include "support/simulated_recorder.h"
#include "support/test_home.h"

namespace fw {
namespace {

namespace fs = std::filesystem;
using test::MediumKind;
using test::MediumState;
using test::SimulatedDrive;

// The process's recorder on one simulated drive, released again at the end.
struct Rig {
    // Shared with the device manager, so that a test can change the medium, plan failures and read
    // the log while the recorder uses the same drive.
    ComPtr<SimulatedDrive> drive;
    // Not owned: it points to the process's one recorder and is of use only until the next
    // Shutdown, which the destructor calls.
    DiscRecorder* recorder = nullptr;
    explicit Rig(const test::SimulatedMedium& medium, const std::string& name = "rig") {
        const fs::path folder = test::ProcessHome().MakeFolder(name);
        drive = new SimulatedDrive("/dev/sim0", (folder / "disc.bin").string());
        drive->Insert(medium);
        ComPtr<test::SimulatedDeviceManager> manager(new test::SimulatedDeviceManager);
        manager->Add(ComPtr<SimulatedDrive>(drive).Detach());
        // The order matters: the recorder left by an earlier test is dropped first, then the
        // manager is exchanged, and GetDiscRecorder comes last so that the recorder it returns
        // works with the new manager.
        DiscRecorder::Shutdown();
        DiscRecorder::UseDeviceManager(ComPtr<disc::IDiscMgr>(manager.Get()));
        recorder = DiscRecorder::GetDiscRecorder();
    }
    // Puts back an empty device manager, so that the next test cannot meet this rig's drive. Only
    // one Rig may live at a time, since a second would take the process's recorder away from the
    // first.
    ~Rig() {
        DiscRecorder::Shutdown();
        DiscRecorder::UseDeviceManager({});
    }
};

// A small DVD-Video image made by an outside tool: VIDEO_TS with one file.
fs::path DvdImage(const std::string& name) {
    // The image goes where a producer looks for its own, DVD/kImageName below the root, and the
    // root is what is returned. Callers check for genisoimage first, as its absence would be
    // counted here as a failure.
    const fs::path folder = test::ProcessHome().MakeFolder(name);
    fs::create_directories(folder / "tree" / "VIDEO_TS");
    // 100000 bytes take 49 sectors of 2048 bytes (48 would hold only 98304), so the image is sure
    // to be larger than the 16-sector medium used in the refusal test.
    std::ofstream(folder / "tree" / "VIDEO_TS" / "VIDEO_TS.IFO") << std::string(100000, 'v');
    const fs::path image = folder / "DVD" / DiscProducer::kImageName;
    fs::create_directories(image.parent_path());
    const auto made = test::RunTool({"genisoimage", "-quiet", "-udf", "-o", image.string(), (folder / "tree").string()});
    EXPECT_TRUE(made.ok()) << made.output;
    return folder;
}

// Polls every 20 ms for at most 3000 rounds, about a minute, and returns the error the writing
// ended with, 0 for success. Progress is checked only against its upper bound here.
int WaitIdle(DiscRecorder& recorder, int index) {
    int error = 0;
    for (int i = 0; i < 3000; ++i) {
        if (recorder.IsBurnerIdle(index, error, 0)) return error;
        EXPECT_LE(recorder.GetProgress(index), 100);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "writing never ended";
    return error;
}

// Runs the same questions over five kinds of medium. The list has two entries, the empty one at 0
// and the drive at 1, so 1 is the index in the calls that follow.
TEST(DiscRecorder, ListsTheRecorderAfterTheEmptyEntryAndTellsItsMedium) {
    const struct {
        MediumKind kind;
        MediumState state;
        int type;
        bool blank, erasable;
    } cases[] = {
        {MediumKind::kDVDR, MediumState::kBlank, kMediaDVDR, true, false},
        {MediumKind::kDVDPRW, MediumState::kUsed, kMediaDVDPRW, false, true},
        {MediumKind::kDVDRW, MediumState::kUsed, kMediaDVDRW, false, true},
        {MediumKind::kCDR, MediumState::kBlank, kMediaCDR, true, false},
        {MediumKind::kDVDRDL, MediumState::kBlank, kMediaDVDRDL, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Rig rig({c.kind, c.state});
        ASSERT_NE(rig.recorder, nullptr);
        DiscRecorder& r = *rig.recorder;
        ASSERT_EQ(r.GetNumberOfBurners(), 2);
        char name[80], path[80];
        EXPECT_EQ(r.GetBurnerName(0, name, 80), 0);  // entry 0 is no recorder
        ASSERT_EQ(r.GetBurnerName(1, name, 80), 1);
        ASSERT_EQ(r.GetBurnerPath(1, path, 80), 1);
        EXPECT_STREQ(path, "/dev/sim0");
        // A recorder can be looked up by its display name or by its device path, and an unknown
        // one gives a negative number, which cannot be mistaken for the empty entry 0.
        EXPECT_EQ(r.GetBurnerIndexFromName(name), 1);
        EXPECT_EQ(r.GetBurnerIndexFromName("/dev/sim0"), 1);
        EXPECT_LT(r.GetBurnerIndexFromName("/dev/sr9"), 0);
        ASSERT_TRUE(r.IsBurnerReady(1, 0));
        EXPECT_EQ(r.GetDiscMediaType(1), c.type);
        EXPECT_TRUE(r.IsMediaTypeSupported(1, c.type));
        EXPECT_EQ(bool(r.IsDiscBlank(1)), c.blank);
        EXPECT_EQ(bool(r.IsDiscErasable(1)), c.erasable);
        int64_t sectors = 0;
        EXPECT_TRUE(r.GetFreeDiscSpace(1, sectors));
        // Holds for the two used discs too: a rewritable disc counts as wholly free, because its
        // old content may be overwritten.
        EXPECT_EQ(sectors, rig.drive->Medium().capacity);
        int unit = 0;
        const int speeds = r.GetNumberOfBurnSpeeds(1, unit);
        ASSERT_GT(speeds, 0);
        EXPECT_GT(unit, 0);
        // Speeds are indexed from 0, so speeds - 1 is the last, and each listed speed is expected
        // to be a multiple of `unit`; the last one stands for them.
        EXPECT_EQ(r.GetBurnSpeed(1, speeds - 1) % unit, 0);
        EXPECT_EQ(r.GetFormatStatus(1), kFormatNone);
        // The tray opens; then no disc is ready.
        EXPECT_TRUE(r.OpenBurnerTray(1));
        EXPECT_TRUE(rig.drive->TrayOpen());
        EXPECT_FALSE(r.IsBurnerReady(1, 0));
        EXPECT_EQ(r.GetDiscInfo(1), nullptr);
        EXPECT_FALSE(r.GetFreeDiscSpace(1, sectors));
    }
}

// Burns the same disc object twice, which shows that a finished burn uses up neither the disc nor
// the recorder. Outside readers then look for the file inside each copy.
TEST(DiscRecorder, TwoCopiesAreTwoImagesThatOutsideReadersList) {
    if (!test::HaveTool("genisoimage") || !test::HaveTool("7z") || !test::HaveTool("isoinfo"))
        GTEST_SKIP() << "genisoimage, 7z or isoinfo is absent";
    const fs::path root = DvdImage("copies");
    DiscProducer producer;
    ASSERT_TRUE(producer.Create(kProducerDVD));
    producer.SetRootDir(root.string() + "/", 0);
    TobrinDiscBase* disc = producer.GetDisc();
    ASSERT_NE(disc, nullptr) << producer.GetLastErrorText();
    Rig rig({MediumKind::kDVDR, MediumState::kBlank}, "copies_rig");
    DiscRecorder& r = *rig.recorder;
    r.SetBurnerMode(BURNER_MODE_DVD);
    for (int copy = 1; copy <= 2; ++copy) {
        SCOPED_TRACE(copy);
        // The first copy ended with the tray open and a written disc, so a fresh blank has to go
        // in before the drive is ready again.
        if (copy == 2) rig.drive->Insert({MediumKind::kDVDR, MediumState::kBlank});
        ASSERT_TRUE(r.IsBurnerReady(1, 0));
        int unit = 0;
        r.GetNumberOfBurnSpeeds(1, unit);
        // The first of two copies ejects, the last keeps the tray as asked.
        const int eject = copy == 1 ? 1 : 0;
        ASSERT_TRUE(r.BurnDisc(1, disc, 4, 1, 1, 0, eject)) << r.GetLastError();
        EXPECT_EQ(WaitIdle(r, 1), 0);
        EXPECT_EQ(r.GetProgress(1), 100);
        EXPECT_EQ(r.GetDiscStatus(1), kDiscStatusDone);
        EXPECT_EQ(rig.drive->TrayOpen(), copy == 1);
        // The drive writes into one data file, so each copy is saved under its own name before the
        // readers open it.
        const fs::path kept = root / ("copy" + std::to_string(copy) + ".iso");
        fs::copy_file(rig.drive->DataFile(), kept, fs::copy_options::overwrite_existing);
        const auto listed = test::RunTool({"7z", "l", kept.string()});
        EXPECT_TRUE(listed.ok()) << listed.output;
        EXPECT_NE(listed.output.find("VIDEO_TS.IFO"), std::string::npos) << listed.output;
        const auto files = test::RunTool({"isoinfo", "-l", "-i", kept.string()});
        EXPECT_NE(files.output.find("VIDEO_TS.IFO"), std::string::npos) << files.output;
        EXPECT_EQ(rig.drive->Tracks().size(), 1u);
    }
}

// Tells apart the errors found before writing from those found during it. For the first kind
// BurnDisc returns 0 and the drive must not have received a single write.
TEST(DiscRecorder, AWrongMediumATooSmallDiscAndAFailedWriteAreReported) {
    if (!test::HaveTool("genisoimage")) GTEST_SKIP() << "genisoimage is absent";
    const fs::path root = DvdImage("refusals");
    DiscProducer producer;
    ASSERT_TRUE(producer.Create(kProducerDVD));
    producer.SetRootDir(root.string(), 0);
    TobrinDiscBase* disc = producer.GetDisc();
    ASSERT_NE(disc, nullptr);
    {
        Rig rig({MediumKind::kCDR, MediumState::kBlank}, "refusals_cd");
        // The producer's disc is a DVD and the medium a CD-R, so the kind is refused whatever the
        // sizes are.
        EXPECT_EQ(rig.recorder->BurnDisc(1, disc, 0, 0, 1, 0, 0), 0);
        EXPECT_EQ(rig.recorder->GetLastError(), kRecorderErrMedium);
        EXPECT_TRUE(rig.drive->WriteSizes().empty());
    }
    {
        test::SimulatedMedium tiny{MediumKind::kDVDR, MediumState::kBlank};
        tiny.capacity = 16;
        Rig rig(tiny, "refusals_tiny");
        EXPECT_EQ(rig.recorder->BurnDisc(1, disc, 0, 0, 1, 0, 0), 0);
        EXPECT_EQ(rig.recorder->GetLastError(), kRecorderErrTooSmall);
        EXPECT_TRUE(rig.drive->WriteSizes().empty());
    }
    {
        Rig rig({MediumKind::kDVDR, MediumState::kBlank}, "refusals_fail");
        // Plans an error for the second write, when data is already on its way. BurnDisc has
        // returned success by then, so the failure can only show in the result of the wait.
        // Ejecting is asked for with the last argument, to prove that it is left out after an
        // error.
        rig.drive->FailAt("WriteData", 2, disc::kDevMediumError);
        ASSERT_TRUE(rig.recorder->BurnDisc(1, disc, 0, 0, 1, 0, 1));
        EXPECT_NE(WaitIdle(*rig.recorder, 1), 0);
        // A failed write never ejects as if done.
        EXPECT_FALSE(rig.drive->TrayOpen());
        EXPECT_EQ(rig.recorder->BurnDisc(7, disc, 0, 0, 1, 0, 0), 0);
        EXPECT_EQ(rig.recorder->GetLastError(), kRecorderErrIndex);
    }
}

// Matches the start of a log line only, since rfind with position 0 looks nowhere else. A command
// is therefore found whatever text follows it, but not when it is merely mentioned later in a
// line.
bool Called(SimulatedDrive& drive, const std::string& command) {
    for (const auto& line : drive.Log())
        if (line.rfind(command, 0) == 0) return true;
    return false;
}

// EraseDisc returns when the disc is blank, with no polling by the caller. The status is then idle
// and not done, and the tray stays closed, so a burn can follow at once.
TEST(DiscRecorder, AUsedRewritableDiscIsErasedAndStaysReadyToWrite) {
    for (const MediumKind kind : {MediumKind::kCDRW, MediumKind::kDVDRW}) {
        SCOPED_TRACE(int(kind));
        Rig rig({kind, MediumState::kUsed}, "erase_" + std::to_string(int(kind)));
        DiscRecorder& r = *rig.recorder;
        ASSERT_FALSE(r.IsDiscBlank(1));
        ASSERT_TRUE(r.EraseDisc(1)) << r.GetLastError();
        EXPECT_TRUE(Called(*rig.drive, "StartErase"));
        EXPECT_TRUE(rig.drive->Tracks().empty());
        EXPECT_EQ(fs::file_size(rig.drive->DataFile()), 0u);
        EXPECT_FALSE(rig.drive->TrayOpen());
        ASSERT_TRUE(r.IsBurnerReady(1, 0));
        EXPECT_TRUE(r.IsDiscBlank(1));
        int64_t sectors = 0;
        EXPECT_TRUE(r.GetFreeDiscSpace(1, sectors));
        EXPECT_EQ(sectors, rig.drive->Medium().capacity);
        EXPECT_EQ(r.GetDiscStatus(1), kDiscStatusIdle);
    }
    // A blank one has nothing to erase.
    Rig blank({MediumKind::kCDRW, MediumState::kBlank}, "erase_blank");
    // Success without any work: the caller may ask for an erase without looking first, and the log
    // shows that the drive was not troubled.
    EXPECT_TRUE(blank.recorder->EraseDisc(1));
    EXPECT_FALSE(Called(*blank.drive, "StartErase"));
}

// Covers four ways an erase can go wrong, each with its own error: a medium that cannot be erased,
// a failure on the way or a disc that stays written, a missing disc, and an index that is no
// recorder.
TEST(DiscRecorder, AnEraseThatCannotBeDoneOrFailsIsReportedAndNotTakenForDone) {
    {
        // A closed CD-R is refused before the drive is asked.
        Rig rig({MediumKind::kCDR, MediumState::kClosed}, "erase_closed");
        EXPECT_EQ(rig.recorder->EraseDisc(1), 0);
        EXPECT_EQ(rig.recorder->GetLastError(), kRecorderErrMedium);
        EXPECT_FALSE(Called(*rig.drive, "QueryErase"));
        EXPECT_FALSE(Called(*rig.drive, "StartErase"));
        EXPECT_EQ(rig.drive->Tracks().size(), 1u);
    }
    {
        // A poll of the running erase fails: the caller hears of it, the old data is kept and
        // the recorder is free again.
        Rig rig({MediumKind::kCDRW, MediumState::kUsed}, "erase_fails");
        // The erase has started and its second poll fails. The idle status and the 0 from
        // CanStopBurner show that the recorder does not stay stuck in an operation that has ended.
        rig.drive->FailAt("PollErase", 2, disc::kDevMediumError);
        EXPECT_EQ(rig.recorder->EraseDisc(1), 0);
        EXPECT_EQ(rig.recorder->GetLastError(), kRecorderErrErase);
        EXPECT_EQ(rig.drive->Tracks().size(), 1u);
        EXPECT_EQ(rig.recorder->GetDiscStatus(1), kDiscStatusIdle);
        EXPECT_EQ(rig.recorder->CanStopBurner(1), 0);
    }
    {
        // The drive finishes the erase, but the disc is as it was.
        test::SimulatedMedium stubborn{MediumKind::kDVDRW, MediumState::kUsed};
        // The drive reports no error in this case, so EraseDisc can notice only by looking at the
        // disc again after the erase. A clean finish of the command alone must not count as
        // success.
        stubborn.never_blanks = true;
        Rig rig(stubborn, "erase_stubborn");
        EXPECT_EQ(rig.recorder->EraseDisc(1), 0);
        EXPECT_EQ(rig.recorder->GetLastError(), kRecorderErrErase);
        EXPECT_FALSE(rig.recorder->IsDiscBlank(1));
    }
    {
        Rig rig({MediumKind::kCDRW, MediumState::kUsed}, "erase_nodisc");
        ASSERT_TRUE(rig.recorder->OpenBurnerTray(1));
        EXPECT_EQ(rig.recorder->EraseDisc(1), 0);
        EXPECT_EQ(rig.recorder->GetLastError(), kRecorderErrNoDisc);
        EXPECT_EQ(rig.recorder->EraseDisc(0), 0);
        EXPECT_EQ(rig.recorder->GetLastError(), kRecorderErrIndex);
        EXPECT_FALSE(Called(*rig.drive, "StartErase"));
    }
}

// The answer depends on both kind and state: of the five pairs, only the blank DVD+RW says yes.
// The same kind in the used state, and the other blank discs, say no.
TEST(DiscRecorder, OnlyANewDvdPlusRwNeedsFormatting) {
    const struct {
        MediumKind kind;
        MediumState state;
        bool needs;
    } cases[] = {
        {MediumKind::kDVDPRW, MediumState::kBlank, true},
        {MediumKind::kDVDPRW, MediumState::kUsed, false},
        {MediumKind::kDVDRW, MediumState::kBlank, false},
        {MediumKind::kCDRW, MediumState::kBlank, false},
        {MediumKind::kDVDR, MediumState::kBlank, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.kind)) + "/" + std::to_string(int(c.state)));
        Rig rig({c.kind, c.state}, "format");
        EXPECT_EQ(bool(rig.recorder->DiscNeedsFormatting(1)), c.needs);
        ASSERT_TRUE(rig.recorder->OpenBurnerTray(1));
        EXPECT_EQ(rig.recorder->DiscNeedsFormatting(1), 0);  // no disc to look at
    }
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// Real drives go through the optical-disc library; its file drive stands for one here.
TEST(DiscRecorder, TheMachinesDrivesAreReachedThroughTheDiscLibrary) {
    if (!test::HaveTool("genisoimage") || !test::HaveTool("isoinfo")) GTEST_SKIP() << "genisoimage or isoinfo is absent";
    const fs::path root = DvdImage("library");
    DiscProducer producer;
    ASSERT_TRUE(producer.Create(kProducerDVD));
    producer.SetRootDir(root.string(), 0);
    TobrinDiscBase* disc = producer.GetDisc();
    ASSERT_NE(disc, nullptr);
    const std::string target = (root / "drive.iso").string();
    DiscRecorder::Shutdown();
    DiscRecorder::UseDeviceManager(disc::CreateBurnDeviceManager({"stdio:" + target}));
    DiscRecorder* r = DiscRecorder::GetDiscRecorder();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->GetNumberOfBurners(), 2);
    char path[80];
    ASSERT_TRUE(r->GetBurnerPath(1, path, 80));
    // The path is read back from the recorder and not compared with `target`, since the library
    // may spell it in its own way; what counts is that its own spelling leads back to index 1.
    EXPECT_EQ(r->GetBurnerIndexFromName(path), 1);
    ASSERT_TRUE(r->IsBurnerReady(1, 0));
    // The medium type is taken as the library reports it for a plain file, and the recorder only
    // has to support it. No fixed type is expected, but it is printed if the burn is refused.
    const int type = r->GetDiscMediaType(1);
    EXPECT_TRUE(r->IsMediaTypeSupported(1, type)) << type;
    ASSERT_TRUE(r->BurnDisc(1, disc, 0, 0, 1, 0, 0)) << r->GetLastError() << " on medium " << type;
    EXPECT_EQ(WaitIdle(*r, 1), 0);
    // The recorder is let go before `target` is read, so that the drive no longer holds the file
    // when cmp opens it. cmp also fails when one file is longer, so no padding may follow the
    // image.
    DiscRecorder::Shutdown();
    DiscRecorder::UseDeviceManager({});
    EXPECT_TRUE(test::RunTool({"cmp", disc->ImagePath(), target}).ok());
    const auto files = test::RunTool({"isoinfo", "-l", "-i", target});
    EXPECT_NE(files.output.find("VIDEO_TS.IFO"), std::string::npos) << files.output;
}

}  // namespace
}  // namespace fw
