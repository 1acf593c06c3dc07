#include "app/disc/disc_creater.h"

#include "disc_segments.h"

#include <gtest/gtest.h>

#include <atomic>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/model/assets/compound_asset.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/track_info.h"
#include "app/modules.h"
#include "disc/producer/disc_recorder.h"
#include "platform/system/atomic_folder.h"
#include "platform/system/registry.h"
#include "platform/ui/dialog.h"
#include "resources/string_ids.h"
#include "support/run_tool.h"
#include "support/simulated_recorder.h"
#include "support/test_home.h"

namespace fw {
namespace {

namespace fs = std::filesystem;
using test::MediumKind;
using test::MediumState;
using test::SimulatedDrive;

// The panel's side: a project folder, plenty of space, and scripted answers to its questions.
class Host : public DiscMakeHost {
public:
    explicit Host(fs::path folder) : _folder(std::move(folder)) {}
    double EstimateImageSize() override { return 20e6; }
    double EstimateDiscSize() override { return 10e6; }
    uint64_t GetProjectFreeKB() override {
        if (on_space) on_space();
        return free_kb;
    }
    std::string GetNoSpaceText() override { return "no space"; }
    std::string GetProjectFolder() override { return _folder.string() + "/"; }
    int ShowMessage(const std::string& text, unsigned style) override {
        if ((style & MB_YESNO) && on_question)
            on_question();
        std::lock_guard lock(_lock);
        shown.push_back(text);
        if (!(style & MB_YESNO))
            return IDOK;
        if (answers.empty())
            return IDNO;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::string HeldProjectFolder() override { return held; }
    void OnWorkerIdle() override { ++idle_told; }
    void OnWorkerWaiting() override { ++waiting_told; }
    std::vector<std::string> Shown() {
        std::lock_guard lock(_lock);
        return shown;
    }
    uint64_t free_kb = 100'000'000;
    // The folder the panel holds for the make, as it answers; empty for none.
    std::string held;
    std::atomic<int> idle_told{0};
    std::atomic<int> waiting_told{0};
    std::deque<int> answers;
    std::vector<std::string> shown;
    // Run on every look at the project drive's free space, and as a question is asked.
    std::function<void()> on_space;
    std::function<void()> on_question;

private:
    std::mutex _lock;
    fs::path _folder;
};

class DiscCreaterTest : public ::testing::Test {
protected:
    DiscCreaterTest() {
        RegisterShippedModules();
        CloseRegistry();
        _settings.Load();
        SetSettings(&_settings);
        _format.SetVideoStandard(MovieFormat::kNtsc);
        _format.SetDiscFormat(MovieFormat::kDvd);
        _settings.SetDiscType(3);
        _settings.SetDiscNumberOfCopies(1);
        _settings.SetEjectDisc(0);
    }
    ~DiscCreaterTest() override {
        DiscRecorder::Shutdown();
        DiscRecorder::UseDeviceManager({});
        SetSettings(nullptr);
        CloseRegistry();
    }

    // The process's recorder on one simulated drive holding `medium`.
    DiscRecorder* Recorder(const test::SimulatedMedium& medium, const std::string& name) {
        const fs::path folder = test::ProcessHome().NewFolder(name + "_drive");
        _drive = new SimulatedDrive("/dev/sim0", (folder / "disc.bin").string());
        _drive->Insert(medium);
        ComPtr<test::SimulatedDeviceManager> manager(new test::SimulatedDeviceManager);
        manager->Add(ComPtr<SimulatedDrive>(_drive).Detach());
        DiscRecorder::Shutdown();
        DiscRecorder::UseDeviceManager(ComPtr<disc::IDiscMgr>(manager.Get()));
        return DiscRecorder::GetDiscRecorder();
    }

    // Two disc segments of 1 and 2 seconds, one after the other.
    RefPtr<ClipList> Segments() {
        RefPtr<ClipList> list(new ClipList());
        list->AddTail(test::DiscSegment("creater_a", "testsrc=", 1, 0, _format).Get());
        list->AddTail(test::DiscSegment("creater_b", "smptebars=", 2, 30, _format).Get());
        list->UpdateTimes();
        return list;
    }

    // Waits until the worker is idle, or `until` holds; false after `seconds`.
    template <class Until>
    bool Wait(DiscCreater&, Until until, int seconds = 120) {
        for (int i = 0; i < seconds * 20; ++i) {
            if (until())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    Settings _settings;
    MovieFormat _format;
    ComPtr<SimulatedDrive> _drive;
};

// An image-only make, and a make-and-burn with no recorder to burn, which makes the image, says
// why no disc was burnt and leaves the choice to burn for the next make.
TEST_F(DiscCreaterTest, AnImageOnlyMakeCompilesTheSegmentsIntoADvdThatOutsideReadersList) {
    for (const int option : {1, 0}) {
        SCOPED_TRACE(option);
        const fs::path project = test::ProcessHome().NewFolder("creater_image" + std::to_string(option));
        _settings.SetDiscBurnOption(option);
        Host host(project);
        DiscCreater worker(&host, DiscRecorder::GetDiscRecorder());
        RefPtr<ClipList> segments = Segments();
        ASSERT_TRUE(worker.StartMake(_format, segments.Get(), segments.Get()));
        EXPECT_FALSE(worker.Prepare(_format, segments.Get(), segments.Get())) << "a make runs";
        ASSERT_TRUE(Wait(worker, [&] { return worker.IsIdle(); }));
        EXPECT_TRUE(worker.Succeeded()) << worker.GetMessage();
        EXPECT_TRUE(Wait(worker, [&] { return host.idle_told.load() == 1; })) << "the panel hears that the make is over";
        const std::string made = AString::LoadResourceString(ids::kDiscImageMade);
        EXPECT_EQ(worker.GetMessage(),
                  option == 1 ? made : AString::LoadResourceString(ids::kDiscNoRecorder) + " " + made);
        EXPECT_EQ(worker.GetProgress(), worker.GetMakeDuration()) << "the compile's whole share";
        EXPECT_EQ(_settings.GetDiscBurnOption(), option);
        const fs::path image = project / "DVD" / DiscProducer::kImageName;
        ASSERT_TRUE(fs::exists(image));
        const auto listed = test::RunTool({"lsdvd", image.string()});
        EXPECT_NE(listed.output.find("Title: 01"), std::string::npos) << listed.output;
        EXPECT_NE(listed.output.find("Title: 02"), std::string::npos) << listed.output;
    }
}

TEST_F(DiscCreaterTest, AMakeThatDoesNotFitTheProjectDriveOrHasNothingFailsWithItsMessage) {
    const fs::path project = test::ProcessHome().NewFolder("creater_refused");
    _settings.SetDiscBurnOption(1);
    Host host(project);
    host.free_kb = 10;
    DiscCreater worker(&host, nullptr);
    RefPtr<ClipList> segments = Segments();
    ASSERT_TRUE(worker.StartMake(_format, segments.Get(), segments.Get()));
    ASSERT_TRUE(Wait(worker, [&] { return worker.IsIdle(); }));
    EXPECT_FALSE(worker.Succeeded());
    EXPECT_TRUE(Wait(worker, [&] { return host.idle_told.load() == 1; })) << "a failed make is over too";
    EXPECT_EQ(worker.GetMessage(), "no space");
    host.free_kb = 100'000'000;
    RefPtr<ClipList> empty(new ClipList());
    ASSERT_TRUE(worker.StartMake(_format, empty.Get(), empty.Get()));
    ASSERT_TRUE(Wait(worker, [&] { return worker.IsIdle(); }));
    EXPECT_FALSE(worker.Succeeded());
    EXPECT_EQ(worker.GetMessage(), "Segment List is Empty !!\n");
    EXPECT_FALSE(fs::exists(project / "DVD" / DiscProducer::kImageName));
}

// The panel holds its project folder from the press of Create on, and the disc is made in the
// folder it holds, without a lock of the compile's own that the panel's would refuse, even when the
// movie has been saved under another name meanwhile. A folder that nobody holds for the make is
// locked by the compile, and one that another make holds is refused.
TEST_F(DiscCreaterTest, TheDiscIsMadeInTheFolderThePanelHoldsAndAFolderInUseIsRefused) {
    _settings.SetDiscBurnOption(1);
    const fs::path held = test::ProcessHome().NewFolder("creater_held");
    const fs::path renamed = test::ProcessHome().NewFolder("creater_renamed");
    RefPtr<ClipList> segments = Segments();
    {
        Host host(renamed);
        FolderLock panel_lock(held.string());
        ASSERT_TRUE(panel_lock.IsHeld()) << panel_lock.LastError();
        host.held = held.string() + "/";
        DiscCreater worker(&host, nullptr);
        ASSERT_TRUE(worker.StartMake(_format, segments.Get(), segments.Get()));
        ASSERT_TRUE(Wait(worker, [&] { return worker.IsIdle(); }));
        EXPECT_TRUE(worker.Succeeded()) << worker.GetMessage();
        const fs::path image = held / "DVD" / DiscProducer::kImageName;
        ASSERT_TRUE(fs::exists(image));
        EXPECT_NE(test::RunTool({"lsdvd", image.string()}).output.find("Title: 02"), std::string::npos);
        EXPECT_FALSE(fs::exists(renamed / "DVD")) << "the disc went where the panel does not hold";
    }
    {
        Host host(renamed);
        FolderLock other_make(renamed.string());
        ASSERT_TRUE(other_make.IsHeld()) << other_make.LastError();
        DiscCreater worker(&host, nullptr);
        ASSERT_TRUE(worker.StartMake(_format, segments.Get(), segments.Get()));
        ASSERT_TRUE(Wait(worker, [&] { return worker.IsIdle(); }));
        EXPECT_FALSE(worker.Succeeded());
        EXPECT_EQ(worker.GetMessage(), AString::LoadResourceString(ids::kDiscErrBusy));
        EXPECT_FALSE(fs::exists(renamed / "DVD" / DiscProducer::kImageName));
    }
    _settings.SetDiscBurnOption(0);
}

TEST_F(DiscCreaterTest, TwoCopiesAreBurntOneDiscAfterTheOtherAndTheFirstIsEjected) {
    const fs::path project = test::ProcessHome().NewFolder("creater_copies");
    _settings.SetDiscBurnOption(0);
    _settings.SetDiscNumberOfCopies(2);
    Host host(project);
    DiscRecorder* recorder = Recorder({MediumKind::kDVDR, MediumState::kBlank}, "creater_copies");
    DiscCreater worker(&host, recorder);
    RefPtr<ClipList> segments = Segments();
    ASSERT_TRUE(worker.StartMake(_format, segments.Get(), segments.Get()));
    // The first copy ends with the tray open, whatever "Eject" says; then the second disc goes in.
    ASSERT_TRUE(Wait(worker, [&] { return worker.GetCopiesDone() == 1 || worker.IsIdle(); }))
        << worker.GetMessage();
    ASSERT_EQ(worker.GetCopiesDone(), 1) << worker.GetMessage();
    ASSERT_TRUE(Wait(worker, [&] { return _drive->TrayOpen(); }));
    const fs::path first = project / "copy1.iso";
    fs::copy_file(_drive->DataFile(), first);
    // The first copy stored the speed it was written at; the recorder lists none for the second,
    // whose speed 0 (the recorder's own) is stored back too.
    EXPECT_GT(_settings.GetBurnerSpeed(), 0);
    const auto log = _drive->Log();
    const int speed_asks = int(std::count_if(log.begin(), log.end(), [](const std::string& line) {
        return line.rfind("GetWriteSpeeds", 0) == 0;
    }));
    _drive->FailAt("GetWriteSpeeds", speed_asks + 1, -1);
    _drive->Insert({MediumKind::kDVDR, MediumState::kBlank});
    ASSERT_TRUE(Wait(worker, [&] { return worker.IsIdle(); }));
    EXPECT_TRUE(worker.Succeeded()) << worker.GetMessage();
    EXPECT_EQ(worker.GetCopiesDone(), 2);
    EXPECT_EQ(worker.GetMessage(), AString::LoadResourceString(ids::kDiscAllCopiesDone));
    EXPECT_FALSE(_drive->TrayOpen()) << "the last copy keeps the tray shut as asked";
    EXPECT_EQ(_settings.GetBurnerSpeed(), 0);
    for (const fs::path& copy : {first, fs::path(_drive->DataFile())}) {
        const auto listed = test::RunTool({"7z", "l", copy.string()});
        EXPECT_NE(listed.output.find("VIDEO_TS.IFO"), std::string::npos) << listed.output;
    }
}

TEST_F(DiscCreaterTest, AUsedDiscIsOnlyWrittenWhenTheUserAgreesToEraseIt) {
    const fs::path project = test::ProcessHome().NewFolder("creater_erase");
    _settings.SetDiscBurnOption(0);
    Host host(project);
    host.answers = {IDNO};
    DiscRecorder* recorder = Recorder({MediumKind::kDVDPRW, MediumState::kUsed}, "creater_erase");
    // The tray will not open, so the refused disc stays in the drive.
    _drive->FailAt("LoadEject", 1, -1);
    _drive->FailAt("LoadEject", 2, -1);
    DiscCreater worker(&host, recorder);
    RefPtr<ClipList> segments = Segments();
    ASSERT_TRUE(worker.StartMake(_format, segments.Get(), segments.Get()));
    ASSERT_TRUE(Wait(worker, [&] { return !host.Shown().empty(); })) << worker.GetMessage();
    EXPECT_EQ(host.Shown().front(), AString::LoadResourceString(ids::kDiscEraseRewritable));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(worker.GetState(), DiscCreater::WAIT_FOR_DISC) << "still waiting for a disc it may write";
    EXPECT_TRUE(_drive->WriteSizes().empty()) << "nothing written on the refused disc";
    // Cancel ends the wait at once.
    const auto began = std::chrono::steady_clock::now();
    worker.Cancel();
    ASSERT_TRUE(Wait(
        worker, [&] { return worker.IsIdle(); }, 10));
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    EXPECT_TRUE(_drive->WriteSizes().empty());
}

// A disc the make cannot write (a CD-R for a DVD, the DVD-R that the last make closed): the user is
// told, the tray opens, the status keeps saying what the worker waits for, and a cancel during that
// wait ends it at once, nothing written, the image kept.
TEST_F(DiscCreaterTest, AWaitForAUsableDiscSaysWhatItWaitsForAndACancelKeepsTheImage) {
    struct Case {
        test::SimulatedMedium medium;
        unsigned said;
    };
    const Case cases[] = {
        {{MediumKind::kCDR, MediumState::kBlank}, ids::kDiscUnsuitableMedium},
        {{MediumKind::kDVDR, MediumState::kClosed}, ids::kDiscNotErasable},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "creater_unusable" + std::to_string(n++);
        SCOPED_TRACE(name);
        const fs::path project = test::ProcessHome().NewFolder(name);
        _settings.SetDiscBurnOption(0);
        Host host(project);
        DiscCreater worker(&host, Recorder(c.medium, name));
        RefPtr<ClipList> segments = Segments();
        ASSERT_TRUE(worker.StartMake(_format, segments.Get(), segments.Get()));
        ASSERT_TRUE(Wait(worker, [&] { return !host.Shown().empty() || worker.IsIdle(); })) << worker.GetMessage();
        const std::string text = AString::LoadResourceString(c.said);
        EXPECT_EQ(host.Shown(), std::vector<std::string>{text});
        EXPECT_TRUE(worker.IsWaitingForDisc());
        EXPECT_EQ(host.waiting_told.load(), 1) << "the panel hears at once that the worker waits";
        EXPECT_EQ(worker.GetMessage(), text) << "the status says why the worker waits";
        EXPECT_TRUE(_drive->TrayOpen());
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        EXPECT_EQ(worker.GetState(), DiscCreater::WAIT_FOR_DISC);
        const auto began = std::chrono::steady_clock::now();
        worker.Cancel();
        EXPECT_TRUE(worker.WaitUntilIdle(3000));
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(3));
        EXPECT_FALSE(worker.IsWaitingForDisc());
        EXPECT_EQ(worker.GetCopiesDone(), 0) << "a cancelled wait is no copy";
        EXPECT_TRUE(worker.Succeeded()) << "the image is made";
        EXPECT_EQ(worker.GetMessage(), AString::LoadResourceString(ids::kDiscBurnStoppedImageKept));
        EXPECT_TRUE(_drive->WriteSizes().empty());
        const auto listed = test::RunTool({"lsdvd", (project / "DVD" / DiscProducer::kImageName).string()});
        EXPECT_NE(listed.output.find("Title: 01"), std::string::npos) << "the image is kept: " << listed.output;
    }
}

// A cancel that comes as the compile begins: the worker is held where it looks for room on the
// project drive, before it starts the compile, and the cancel comes then. Cancel returns without waiting for
// the worker, which stops the compile it begins and rests; the make has not succeeded, an image under
// the disc folder's name is only ever a whole one, and the next make is accepted and runs.
TEST_F(DiscCreaterTest, ACancelAsTheCompileBeginsStopsItAndTheNextMakeRuns) {
    const fs::path project = test::ProcessHome().NewFolder("creater_cancel_compile");
    _settings.SetDiscBurnOption(1);
    Host host(project);
    DiscCreater worker(&host, DiscRecorder::GetDiscRecorder());
    RefPtr<ClipList> segments = Segments();
    const auto test_thread = std::this_thread::get_id();
    std::mutex hold;
    std::condition_variable changed;
    bool held = false, released = false;
    host.on_space = [&] {
        if (std::this_thread::get_id() == test_thread)
            return;
        std::unique_lock lock(hold);
        if (held)
            return;
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    };
    ASSERT_TRUE(worker.StartMake(_format, segments.Get(), segments.Get()));
    {
        std::unique_lock lock(hold);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(120), [&] { return held; })) << worker.GetMessage();
    }
    // The worker is held: a Cancel that waited for it would never return here.
    worker.Cancel();
    {
        std::lock_guard lock(hold);
        released = true;
    }
    changed.notify_all();
    ASSERT_TRUE(Wait(worker, [&] { return worker.IsIdle(); }, 60)) << "the worker still runs after the cancel";
    EXPECT_FALSE(worker.Succeeded()) << "a cancelled make is no success";
    EXPECT_NE(worker.GetMessage(), AString::LoadResourceString(ids::kDiscImageMade));
    const fs::path image = project / "DVD" / DiscProducer::kImageName;
    if (fs::exists(image)) {
        const auto listed = test::RunTool({"lsdvd", image.string()});
        EXPECT_NE(listed.output.find("Title: 02"), std::string::npos) << "a half-made image: " << listed.output;
    }

    ASSERT_TRUE(worker.StartMake(_format, segments.Get(), segments.Get())) << "the next make is refused";
    ASSERT_TRUE(Wait(worker, [&] { return worker.IsIdle(); }));
    EXPECT_TRUE(worker.Succeeded()) << worker.GetMessage();
    const auto listed = test::RunTool({"lsdvd", image.string()});
    EXPECT_NE(listed.output.find("Title: 02"), std::string::npos) << listed.output;
    // The stored choice goes back to the first run's, for the tests that follow in this process.
    _settings.SetDiscBurnOption(0);
}

// A cancel that comes once the compile has put its image in place stops nothing: the make has
// succeeded and says the image is made.
TEST_F(DiscCreaterTest, ACancelAfterTheImageIsWholeKeepsTheMakeMade) {
    const fs::path project = test::ProcessHome().NewFolder("creater_cancel_late");
    _settings.SetDiscBurnOption(1);
    Host host(project);
    DiscCreater worker(&host, DiscRecorder::GetDiscRecorder());
    RefPtr<ClipList> segments = Segments();
    const fs::path image = project / "DVD" / DiscProducer::kImageName;
    ASSERT_TRUE(worker.StartMake(_format, segments.Get(), segments.Get()));
    ASSERT_TRUE(Wait(worker, [&] { return fs::exists(image) || worker.IsIdle(); })) << worker.GetMessage();
    worker.Cancel();
    ASSERT_TRUE(Wait(worker, [&] { return worker.IsIdle(); }, 60));
    EXPECT_TRUE(worker.Succeeded());
    EXPECT_EQ(worker.GetMessage(), AString::LoadResourceString(ids::kDiscImageMade));
    const auto listed = test::RunTool({"lsdvd", image.string()});
    EXPECT_NE(listed.output.find("Title: 02"), std::string::npos) << listed.output;
    _settings.SetDiscBurnOption(0);
}

// A cancel while a disc lies in the recorder, checked and about to be written: nothing is written,
// and the status says the recorder had not begun, not that the worker waited for a disc.
TEST_F(DiscCreaterTest, ACancelBeforeTheRecorderWritesSaysSoAndLeavesTheDiscAsItWas) {
    const fs::path project = test::ProcessHome().NewFolder("creater_cancel_disc");
    _settings.SetDiscBurnOption(0);
    Host host(project);
    host.answers = {IDYES};
    DiscCreater worker(&host, Recorder({MediumKind::kDVDPRW, MediumState::kUsed}, "creater_cancel_disc"));
    // The user agrees to erase the disc, and presses Cancel as they do.
    host.on_question = [&] { worker.Cancel(); };
    RefPtr<ClipList> segments = Segments();
    ASSERT_TRUE(worker.StartMake(_format, segments.Get(), segments.Get()));
    ASSERT_TRUE(Wait(worker, [&] { return worker.IsIdle(); }, 120)) << worker.GetMessage();
    EXPECT_EQ(host.Shown(), std::vector<std::string>{AString::LoadResourceString(ids::kDiscEraseRewritable)});
    EXPECT_TRUE(worker.Succeeded()) << "the image is made";
    EXPECT_EQ(worker.GetMessage(), AString::LoadResourceString(ids::kDiscStoppedBeforeWriting));
    EXPECT_TRUE(_drive->WriteSizes().empty());
    EXPECT_EQ(worker.GetCopiesDone(), 0);
}

// A cancel that lands while the recorder writes: it stops between two writes, the disc holds only
// the part written, and the status says so rather than that the image alone is made.
TEST_F(DiscCreaterTest, ACancelWhileTheRecorderWritesSaysTheDiscHoldsAPart) {
    const fs::path project = test::ProcessHome().NewFolder("creater_cancel_burn");
    _settings.SetDiscBurnOption(0);
    Host host(project);
    DiscCreater worker(&host, Recorder({MediumKind::kDVDR, MediumState::kBlank}, "creater_cancel_burn"));
    _drive->OnWrite([&](size_t written) {
        if (written == 2)
            worker.Cancel();
    });
    RefPtr<ClipList> segments = Segments();
    ASSERT_TRUE(worker.StartMake(_format, segments.Get(), segments.Get()));
    ASSERT_TRUE(Wait(worker, [&] { return worker.IsIdle(); })) << worker.GetMessage();
    _drive->OnWrite({});
    EXPECT_FALSE(worker.Succeeded());
    EXPECT_EQ(worker.GetMessage(), AString::LoadResourceString(ids::kDiscBurnStoppedMidway));
    EXPECT_EQ(worker.GetCopiesDone(), 0);
    // The disc holds what was written before the stop, and not the whole image.
    const auto sizes = _drive->WriteSizes();
    int64_t written = 0;
    for (LONG size : sizes)
        written += size;
    const fs::path image = project / "DVD" / DiscProducer::kImageName;
    ASSERT_TRUE(fs::exists(image)) << "the image stays for the next burn";
    EXPECT_GE(sizes.size(), 2u);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, static_cast<int64_t>(fs::file_size(image)));
    EXPECT_NE(_drive->Medium().disc_status, disc::ddsBlankDisc);
}

// A cancel while the second of two discs is awaited: the status counts the disc that was written.
TEST_F(DiscCreaterTest, ACancelBetweenCopiesCountsTheDiscsWritten) {
    const fs::path project = test::ProcessHome().NewFolder("creater_cancel_copies");
    _settings.SetDiscBurnOption(0);
    _settings.SetDiscNumberOfCopies(2);
    Host host(project);
    DiscCreater worker(&host, Recorder({MediumKind::kDVDR, MediumState::kBlank}, "creater_cancel_copies"));
    RefPtr<ClipList> segments = Segments();
    ASSERT_TRUE(worker.StartMake(_format, segments.Get(), segments.Get()));
    ASSERT_TRUE(Wait(worker, [&] { return worker.GetCopiesDone() == 1 || worker.IsIdle(); })) << worker.GetMessage();
    ASSERT_TRUE(Wait(worker, [&] { return _drive->TrayOpen() && worker.IsWaitingForDisc(); }));
    worker.Cancel();
    ASSERT_TRUE(worker.WaitUntilIdle(3000));
    EXPECT_EQ(worker.GetCopiesDone(), 1);
    char expected[512];
    std::snprintf(expected, sizeof expected, AString::LoadResourceString(ids::kDiscCopiesStopped).c_str(), 1, 2);
    EXPECT_EQ(worker.GetMessage(), expected);
    _settings.SetDiscNumberOfCopies(1);
}

TEST_F(DiscCreaterTest, ErrorCodesGiveTheirMessages) {
    struct Case {
        int code;
        unsigned compile, burn;
    };
    const Case cases[] = {{-2004, 52723, 52771}, {-2000, 52719, 52771}, {-1511, 52718, 52771},
                          {-1502, 52709, 52771}, {-1501, 52732, 52771}, {-1021, 52708, 52771},
                          {-1015, 52707, 52771}, {-1016, 52706, 52771}, {-1001, 52705, 52771},
                          {-525, 54683, 52771},  {-523, 54682, 52771},  {-518, 52702, 52771},
                          {-514, 52698, 52771},  {-512, 52697, 52771},  {-502, 52687, 52771},
                          {-581, 52724, 54421},  {-568, 52724, 54408},  {-567, 52724, 52772},
                          {-551, 52724, 54391},  {-532, 52724, 52728},  {-1, 52724, 52771}};
    for (const Case& c : cases) {
        EXPECT_EQ(DiscCreater::CompileErrorId(c.code), c.compile) << c.code;
        EXPECT_EQ(DiscCreater::BurnErrorId(c.code), c.burn) << c.code;
    }
    EXPECT_EQ(DiscCreater::CompileErrorText(kProducerErrAuthoring)
                  .rfind(AString::LoadResourceString(ids::kDiscAuthoringPrefix) + "\n\n", 0),
              0u);
}

TEST_F(DiscCreaterTest, MenuItemsAreNumberedLinkedButtonsFirstThenPreviousNextAndReturn) {
    // 3 linked buttons on a page: buttons 1-3; previous 4; next 5 (or 4 on the first page); return
    // after those the page has.
    EXPECT_EQ(DiscCreater::MapButtonNumber(3, true, true, 2, 2, 1), 2);
    EXPECT_EQ(DiscCreater::MapButtonNumber(3, true, true, -1, 0, 1), 4);
    EXPECT_EQ(DiscCreater::MapButtonNumber(3, true, true, -2, 0, 1), 5);
    EXPECT_EQ(DiscCreater::MapButtonNumber(3, false, true, -2, 0, 1), 4);
    EXPECT_EQ(DiscCreater::MapButtonNumber(3, true, true, -7, 0, 1), 6);
    EXPECT_EQ(DiscCreater::MapButtonNumber(3, false, true, -7, 0, 1), 5);
    EXPECT_EQ(DiscCreater::MapButtonNumber(3, false, false, -7, 0, 1), 4);
    EXPECT_EQ(DiscCreater::MapButtonNumber(3, false, false, -3, 0, 2), 2)
        << "no neighbour keeps the fallback";
    // Media kinds 7 and 8 are DVD kinds like the others.
    for (int media : {4, 5, 6, 7, 8, 9, 14, 15, 16, 17})
        EXPECT_TRUE(DiscCreater::MediaSuitsDiscType(media, 3)) << media;
    EXPECT_FALSE(DiscCreater::MediaSuitsDiscType(1, 3));
    EXPECT_TRUE(DiscCreater::MediaSuitsDiscType(2, 1));
    EXPECT_FALSE(DiscCreater::MediaSuitsDiscType(7, 2));
}

}  // namespace
}  // namespace fw
