#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "disc/access/access_module.h"
#include "disc/access/buffered_disc.h"
#include "disc/access/burn_device_manager.h"
#include "disc/access/disc_builder.h"
#include "disc/access/disc_copier.h"
#include "disc/access/image_disc.h"
#include "platform/system/clock.h"
#include "support/run_tool.h"
#include "support/simulated_recorder.h"
#include "support/test_home.h"

#include <fcntl.h>  // after the layer's headers, whose lock names its macros would take

namespace fw::disc {
namespace {

using test::MediumKind;
using test::MediumState;
using test::SimulatedDeviceManager;
using test::SimulatedDrive;

std::string Home() {
    return getenv("HOME");
}

std::string MakeImage(int sectors) {
    std::vector<BYTE> data(static_cast<size_t>(sectors) * 2048);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<BYTE>(i * 31 / 7);
    const BYTE signature[6] = {1, 'C', 'D', '0', '0', '1'};
    std::memcpy(&data[16 * 2048], signature, 6);
    const std::string path = Home() + "/source.iso";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return path;
}

ComPtr<SimulatedDrive> Drive(const std::string& path, const std::string& file, const std::string& product = "RECORDER") {
    ComPtr<SimulatedDrive> drive(new SimulatedDrive(path, Home() + "/" + file, "SIMULATE", product));
    drive->Insert({MediumKind::kDVDR, MediumState::kBlank});
    return drive;
}

class Sink : public fw::ComObject<IStatusEvents> {
public:
    HRESULT OvSize(LONG) override { return S_OK; }
    HRESULT Progress(LONG) override { return S_OK; }
    HRESULT StepProgress(LONG) override { return S_OK; }
    HRESULT StepSize(LONG) override { return S_OK; }
    HRESULT QueryTranslatedUserResponse(LONG, const OLECHAR*, VariantList*, VARIANT_BOOL*, LONG, LONG*) override {
        return S_OK;
    }
    HRESULT QueryUserResponse(LONG, LONG, const VariantList&, VariantList*, VARIANT_BOOL*, LONG, LONG*) override {
        return S_OK;
    }
    HRESULT SendEvent(LONG, LONG code, const VariantList&) override {
        std::lock_guard lock(mutex);
        codes.push_back(code);
        return S_OK;
    }
    HRESULT SendTranslatedEvent(LONG, const OLECHAR*) override { return S_OK; }
    HRESULT CanCancel(VARIANT_BOOL) override { return S_OK; }
    std::mutex mutex;
    std::vector<LONG> codes;
};

TEST(DiscBuilder, DrivesAreSortedByPathAndWatched) {
    ComPtr<SimulatedDeviceManager> manager(new SimulatedDeviceManager);
    manager->Add(Drive("/dev/sr1", "one.bin", "ONE").Detach());
    manager->Add(Drive("/dev/sr0", "zero.bin", "ZERO").Detach());
    ComPtr<TDiscBuilder> builder(new TDiscBuilder);
    builder->InitializeWith(manager.Get(), ditAny);
    LONG count = 0;
    builder->get_DeviceCount(&count);
    ASSERT_EQ(count, 2);
    ComPtr<IDeviceHelper> first;
    builder->get_Device(0, &first);
    BSTR path = nullptr;
    first->get_Path(&path);
    EXPECT_EQ(TakeBstr(path), u"/dev/sr0");
    ComPtr<IDeviceHelper> none;
    EXPECT_TRUE(FAILED(builder->get_Device(2, &none)));
    ASSERT_NE(builder->StatusBlock(), nullptr);
    EXPECT_EQ(builder->StatusBlock()->header, 8);
    EXPECT_EQ(builder->StatusBlock()->device_count, 2);
    // A monitored drive reports its status at once.
    ComPtr<Sink> sink(new Sink);
    LONG cookie = -1;
    builder->Devices()[0]->Display().Advise(sink.Get(), nullptr, &cookie);
    first->put_MonitorStatus(VARIANT_TRUE);
    for (int i = 0; i < 200; ++i) {
        {
            std::lock_guard lock(sink->mutex);
            if (!sink->codes.empty())
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard lock(sink->mutex);
    ASSERT_FALSE(sink->codes.empty());
    EXPECT_EQ(sink->codes.front(), 0x1201);
}

// Run by the next test as a second process: reports what the status block says of the drive.
TEST(DiscBuilder, SecondProcessReadsTheStatus) {
    if (!getenv("FW_STATUS_CHILD"))
        GTEST_SKIP() << "run as the second process of another test";
    // The same user and home as the first process.
    setenv("HOME", getenv("FW_STATUS_CHILD"), 1);
    ComPtr<SimulatedDeviceManager> manager(new SimulatedDeviceManager);
    manager->Add(Drive("/dev/sr0", "child.bin").Detach());
    ComPtr<TDiscBuilder> builder(new TDiscBuilder);
    builder->InitializeWith(manager.Get(), ditAny);
    TDiscDeviceStatus status = ddsUnknown;
    builder->Devices()[0]->get_Status(&status);
    std::printf("status %d\n", static_cast<int>(status));
}

TEST(DiscBuilder, ASecondProcessSeesTheDriveWriting) {
    ComPtr<SimulatedDeviceManager> manager(new SimulatedDeviceManager);
    manager->Add(Drive("/dev/sr0", "parent.bin").Detach());
    ComPtr<TDiscBuilder> builder(new TDiscBuilder);
    builder->InitializeWith(manager.Get(), ditAny);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    setenv("FW_STATUS_CHILD", Home().c_str(), 1);
    const auto idle = test::RunTool({self, "--gtest_filter=DiscBuilder.SecondProcessReadsTheStatus"});
    EXPECT_NE(idle.output.find("status 0"), std::string::npos) << idle.output;  // ready
    auto disc = builder->Devices()[0]->OpenDeviceDisc();
    ASSERT_EQ(disc->Open(damWriteSequential), S_OK);
    const auto writing = test::RunTool({self, "--gtest_filter=DiscBuilder.SecondProcessReadsTheStatus"});
    EXPECT_NE(writing.output.find("status 7"), std::string::npos) << writing.output;
    disc->Close(VARIANT_TRUE);
    // A stale entry (its owner gone) is taken over.
    TStatusEntry& entry = builder->StatusBlock()->entries[0];
    entry.status = ddsWriting;
    entry.owner = 999999;
    const auto stale = test::RunTool({self, "--gtest_filter=DiscBuilder.SecondProcessReadsTheStatus"});
    EXPECT_NE(stale.output.find("status 0"), std::string::npos) << stale.output;
    unsetenv("FW_STATUS_CHILD");
}

// The status block's file, for the home `home`.
std::filesystem::path BlockFile(const std::string& home) {
    const std::string own = Home();
    setenv("HOME", home.c_str(), 1);
    const std::string name = StatusBlockName();
    setenv("HOME", own.c_str(), 1);
    return "/dev/shm" + name;
}

// Run by the next tests as another process: holds the status block of the home it is given with
// the drive writing, says so on its output, and lets go when its input ends.
TEST(DiscBuilder, HoldsTheStatusBlockWhileItsInputIsOpen) {
    if (!getenv("FW_STATUS_HOLDER"))
        GTEST_SKIP() << "run as another process by other tests";
    setenv("HOME", getenv("FW_STATUS_HOLDER"), 1);
    {
        ComPtr<SimulatedDeviceManager> manager(new SimulatedDeviceManager);
        manager->Add(Drive("/dev/sr0", "holder.bin").Detach());
        ComPtr<TDiscBuilder> builder(new TDiscBuilder);
        builder->InitializeWith(manager.Get(), ditAny);
        ASSERT_NE(builder->StatusBlock(), nullptr);
        auto disc = builder->Devices()[0]->OpenDeviceDisc();
        ASSERT_EQ(disc->Open(damWriteSequential), S_OK);
        std::printf("holding\n");
        std::fflush(stdout);
        char byte;
        while (::read(STDIN_FILENO, &byte, 1) > 0) {
        }
        disc->Close(VARIANT_FALSE);
    }
    std::printf("let go\n");
}

// Another run of this test program holding the status block of `home`.
class Holder {
public:
    explicit Holder(const std::string& home) {
        int to_child[2], from_child[2];
        if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=DiscBuilder.HoldsTheStatusBlockWhileItsInputIsOpen";
        char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
        setenv("FW_STATUS_HOLDER", home.c_str(), 1);
        const int spawned = posix_spawn(&_pid, self.c_str(), &actions, nullptr, argv, environ);
        unsetenv("FW_STATUS_HOLDER");
        posix_spawn_file_actions_destroy(&actions);
        ::close(to_child[0]);
        ::close(from_child[1]);
        _input = to_child[1];
        _output = from_child[0];
        if (spawned != 0)
            throw std::runtime_error("cannot start the holder");
    }
    ~Holder() {
        if (_pid > 0) {
            ::kill(_pid, SIGKILL);
            Wait();
        }
        if (_input >= 0)
            ::close(_input);
        ::close(_output);
    }
    // Everything the holder says until `word`, or until it ends.
    std::string ReadUntil(const std::string& word) {
        char buffer[512];
        ssize_t got;
        while (_said.find(word) == std::string::npos && (got = ::read(_output, buffer, sizeof buffer)) > 0)
            _said.append(buffer, static_cast<size_t>(got));
        return _said;
    }
    // Ends its input, and with it its hold; returns everything it said.
    std::string LetGo() {
        ::close(_input);
        _input = -1;
        ReadUntil("\x04");
        Wait();
        return _said;
    }
    void Kill() {
        ::kill(_pid, SIGKILL);
        Wait();
    }
    int Status() const { return _status; }

private:
    void Wait() {
        while (::waitpid(_pid, &_status, 0) < 0 && errno == EINTR) {
        }
        _pid = -1;
    }
    pid_t _pid = -1;
    int _input = -1, _output = -1, _status = -1;
    std::string _said;
};

ComPtr<TDiscBuilder> OpenBuilder(const std::string& file) {
    ComPtr<SimulatedDeviceManager> manager(new SimulatedDeviceManager);
    manager->Add(Drive("/dev/sr0", file).Detach());
    ComPtr<TDiscBuilder> builder(new TDiscBuilder);
    builder->InitializeWith(manager.Get(), ditAny);
    return builder;
}

TDiscDeviceStatus StatusOfTheDrive(TDiscBuilder& builder) {
    TDiscDeviceStatus status = ddsUnknown;
    builder.Devices()[0]->get_Status(&status);
    return status;
}

TEST(DiscBuilder, TheStatusBlockLastsWhileAnyProcessHoldsItAndGoesWithTheLast) {
    const auto block = BlockFile(Home());
    ASSERT_FALSE(std::filesystem::exists(block)) << block;
    ComPtr<TDiscBuilder> first = OpenBuilder("first.bin");
    ASSERT_TRUE(std::filesystem::exists(block));
    Holder holder(Home());
    ASSERT_NE(holder.ReadUntil("holding").find("holding"), std::string::npos) << holder.ReadUntil("holding");
    EXPECT_EQ(StatusOfTheDrive(*first), ddsWriting);  // the holder's status, through the block
    first = nullptr;
    ASSERT_TRUE(std::filesystem::exists(block)) << "removed while another process holds it";
    // A process opening it now shares the holder's block, not a new one.
    ComPtr<TDiscBuilder> next = OpenBuilder("next.bin");
    EXPECT_EQ(StatusOfTheDrive(*next), ddsWriting);
    next = nullptr;
    const std::string said = holder.LetGo();
    EXPECT_EQ(holder.Status(), 0) << said;
    EXPECT_NE(said.find("let go"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(block)) << "left behind by its last user";
}

TEST(DiscBuilder, AKilledHoldersStatusBlockIsRemovedByTheNextUser) {
    const std::string away = Home();
    const test::TestHome other;
    const std::string here = Home();
    struct Case {
        const char* what;
        std::string killed_home, alive_home;
        TDiscDeviceStatus seen;  // by the next user, in this home
    };
    for (const Case& c : {Case{"in the same home", here, away, ddsReady},
                          Case{"in another home", away, here, ddsWriting}}) {
        SCOPED_TRACE(c.what);
        const auto block = BlockFile(c.killed_home);
        {
            Holder holder(c.killed_home);
            ASSERT_NE(holder.ReadUntil("holding").find("holding"), std::string::npos);
            holder.Kill();
        }
        // Its block is left behind (unless a test running beside this one has already removed it).
        Holder alive(c.alive_home);
        ASSERT_NE(alive.ReadUntil("holding").find("holding"), std::string::npos);
        {
            // The killed holder's writing is over; a live one's goes on.
            ComPtr<TDiscBuilder> next = OpenBuilder("next.bin");
            EXPECT_EQ(StatusOfTheDrive(*next), c.seen);
        }
        EXPECT_FALSE(std::filesystem::exists(block)) << "the killed holder's block is still there";
        EXPECT_TRUE(std::filesystem::exists(BlockFile(c.alive_home))) << "removed while a process holds it";
        alive.LetGo();
        EXPECT_EQ(alive.Status(), 0);
        EXPECT_FALSE(std::filesystem::exists(BlockFile(here)));
        EXPECT_FALSE(std::filesystem::exists(BlockFile(away)));
    }
}

TEST(BufferedDisc, TwoDestinationsOneFailingTheOtherCompleteAndTheFailureAtClose) {
    const std::string image = MakeImage(2000);
    ComPtr<SimulatedDrive> good = Drive("/dev/sr0", "good.bin"), bad = Drive("/dev/sr1", "bad.bin");
    bad->FailAt("WriteData", 20, kDevMediumError);
    ComPtr<TDeviceHelper> good_helper(new TDeviceHelper), bad_helper(new TDeviceHelper);
    good_helper->AttachDeviceObject(good.Get());
    bad_helper->AttachDeviceObject(bad.Get());
    ComPtr<TBufferedDisc> buffered(new TBufferedDisc);
    buffered->put_BufferCount(20);
    LONG index = -1;
    buffered->AddDestination(static_cast<IDisc*>(good_helper->OpenDeviceDisc().Get()), &index);
    buffered->AddDestination(static_cast<IDisc*>(bad_helper->OpenDeviceDisc().Get()), &index);
    EXPECT_EQ(index, 1);
    ComPtr<TImageDisc> source(new TImageDisc);
    source->FileName = image;
    ComPtr<TDiscCopier> copier(new TDiscCopier);
    copier->put_SrcDisc(source.Get());
    copier->put_DstDisc(buffered.Get());
    const HRESULT hr = copier->Start();
    EXPECT_EQ(static_cast<DWORD>(hr), 0x85002000u + kDevMediumError);
    EXPECT_TRUE(test::RunTool({"cmp", image, good->DataFile()}).ok());
    const auto good_log = good->Log();
    EXPECT_NE(std::find(good_log.begin(), good_log.end(), "Write 8020"), good_log.end());
    const auto bad_log = bad->Log();
    EXPECT_NE(std::find(bad_log.begin(), bad_log.end(), "Write 8030"), bad_log.end());
    EXPECT_FALSE(bad->Locked());
}

TEST(BufferedDisc, ACancelledCloseCancelsEveryDestination) {
    ComPtr<SimulatedDrive> drive = Drive("/dev/sr0", "cancel.bin");
    ComPtr<TDeviceHelper> helper(new TDeviceHelper);
    helper->AttachDeviceObject(drive.Get());
    ComPtr<TBufferedDisc> buffered(new TBufferedDisc);
    LONG index = -1;
    buffered->AddDestination(static_cast<IDisc*>(helper->OpenDeviceDisc().Get()), &index);
    ASSERT_EQ(buffered->Open(damWriteSequential), S_OK);
    TDiscTrack& track = buffered->InternalAddTrack();
    track.Length = 100;
    ASSERT_EQ(buffered->Commit(), S_OK);
    ASSERT_EQ(track.Open(), S_OK);
    std::vector<BYTE> data(100 * 2048, 7);
    track.Stream()->WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
    track.Close();
    ASSERT_EQ(buffered->Close(VARIANT_TRUE), S_OK);
    const auto log = drive->Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "Write 8030"), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "Write 8020"), log.end());
}

TEST(BufferedDisc, TakesTenDestinationsAtMost) {
    ComPtr<TBufferedDisc> buffered(new TBufferedDisc);
    std::vector<ComPtr<TImageDisc>> discs;
    LONG index = 0;
    for (int i = 0; i < 11; ++i) {
        discs.emplace_back(new TImageDisc);
        buffered->AddDestination(discs.back().Get(), &index);
    }
    EXPECT_EQ(index, -1);
    LONG count = 0;
    buffered->get_DestinationCount(&count);
    EXPECT_EQ(count, 10);
    VARIANT_BOOL simulation = VARIANT_FALSE;
    ComPtr<IDiscWriteSettings> settings;
    fw::Query<IDiscWriteSettings>(static_cast<IDisc*>(buffered.Get()), &settings);
    settings->get_Simulation(&simulation);
    EXPECT_EQ(simulation, VARIANT_TRUE);  // no destination answers write settings
}

}  // namespace
}  // namespace fw::disc

namespace fw::disc {
namespace {

TEST(BurnBackEnd, AnImageWrittenThroughTheStdioDriveIsTheSameFile) {
    const std::string image = MakeImage(3000);
    const std::string target = Home() + "/stdio-disc.iso";
    ComPtr<TDiscBuilder> builder(new TDiscBuilder);
    builder->InitializeWith(CreateBurnDeviceManager({"stdio:" + target}).Get(), ditAny);
    ASSERT_EQ(builder->Devices().size(), 1u);
    TDeviceHelper& drive = *builder->Devices()[0];
    EXPECT_EQ(drive.Path(), "stdio:" + target);
    ComPtr<TImageDisc> source(new TImageDisc);
    source->FileName = image;
    ComPtr<TDiscCopier> copier(new TDiscCopier);
    copier->put_SrcDisc(source.Get());
    copier->put_DstDisc(static_cast<IDisc*>(drive.OpenDeviceDisc().Get()));
    ASSERT_EQ(copier->Start(), S_OK);
    const auto compared = test::RunTool({"cmp", image, target});
    EXPECT_TRUE(compared.ok()) << compared.output;
}

// A Video CD's image: one track of raw mode-2 sectors, each with its sync, header and form-2 subheader.
std::string MakeVideoCdImage(int sectors) {
    std::vector<BYTE> data(static_cast<size_t>(sectors) * 2352);
    for (int s = 0; s < sectors; ++s) {
        BYTE* sector = &data[static_cast<size_t>(s) * 2352];
        std::memset(sector + 1, 0xFF, 10);
        const int lba = s + 150;
        auto bcd = [](int v) { return static_cast<BYTE>((v / 10) << 4 | (v % 10)); };
        sector[12] = bcd(lba / 4500);
        sector[13] = bcd(lba / 75 % 60);
        sector[14] = bcd(lba % 75);
        sector[15] = 2;
        sector[18] = sector[22] = 0x20;  // form 2
        for (int i = 24; i < 2352; ++i)
            sector[i] = static_cast<BYTE>(s * 7 + i);
    }
    const std::string bin = Home() + "/videocd.bin", cue = Home() + "/videocd.cue";
    std::ofstream(bin, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    std::ofstream(cue) << "FILE \"videocd.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
    return cue;
}

TEST(BurnBackEnd, AVideoCdImageOnTheFileDriveIsRefusedBeforeItsFirstSector) {
    const std::string image = MakeVideoCdImage(300);
    const std::string target = Home() + "/stdio-videocd.bin";
    ComPtr<TDiscBuilder> builder(new TDiscBuilder);
    builder->InitializeWith(CreateBurnDeviceManager({"stdio:" + target}).Get(), ditAny);
    ASSERT_EQ(builder->Devices().size(), 1u);
    ComPtr<TImageDisc> source(new TImageDisc);
    source->FileName = image;
    ComPtr<TDiscCopier> copier(new TDiscCopier);
    copier->put_SrcDisc(source.Get());
    copier->put_DstDisc(static_cast<IDisc*>(builder->Devices()[0]->OpenDeviceDisc().Get()));
    EXPECT_EQ(static_cast<DWORD>(copier->Start()), 0x85002000u + kDevIllegalRequest);
    EXPECT_TRUE(!std::filesystem::exists(target) || std::filesystem::file_size(target) == 0) << "sectors were written";
}

TEST(BurnBackEnd, ADriveWhoseWritesFailEndsTheBurnWithTheDeviceFailure) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // Far more than the pipe and the library's buffers hold, so the writer waits on a full pipe
    // when the drive's write fails.
    const std::string image = MakeImage(16384);
    ComPtr<TDiscBuilder> builder(new TDiscBuilder);
    builder->InitializeWith(CreateBurnDeviceManager({"stdio:/dev/full"}).Get(), ditAny);
    ASSERT_EQ(builder->Devices().size(), 1u);
    ComPtr<TImageDisc> source(new TImageDisc);
    source->FileName = image;
    ComPtr<TDiscCopier> copier(new TDiscCopier);
    copier->put_SrcDisc(source.Get());
    copier->put_DstDisc(static_cast<IDisc*>(builder->Devices()[0]->OpenDeviceDisc().Get()));
    EXPECT_EQ(static_cast<DWORD>(copier->Start()), 0x85002000u + kDevMediumError);
}

}  // namespace
}  // namespace fw::disc

namespace fw::disc {
namespace {

TEST(AccessModule, ServesItsClassesAndInitialisesOnDemand) {
    RegisterModule(AccessModule());
    ComPtr<IDiscCopier2> copier;
    EXPECT_EQ(CoCreateInstance(CLSID_DiscCopier, nullptr, 1, IDiscCopier2::kIid, static_cast<void**>(&copier)), S_OK);
    ComPtr<ISectorModeInfo> modes;
    EXPECT_EQ(CoCreateInstance(CLSID_SectorModeInfo, nullptr, 1, ISectorModeInfo::kIid, static_cast<void**>(&modes)), S_OK);
    ComPtr<IDiscBuilder> builder;
    ASSERT_EQ(CoCreateInstance(CLSID_DiscBuilder, nullptr, 1, IDiscBuilder::kIid, static_cast<void**>(&builder)), S_OK);
    // A fresh builder starts the machine's device manager when first asked for its drives.
    LONG count = -1;
    EXPECT_EQ(builder->get_DeviceCount(&count), S_OK);
    EXPECT_GE(count, 0);
    ComPtr<IDisc> image;
    ASSERT_EQ(builder->OpenDisc(u"/nonexistent/image.iso", &image), S_OK);
    EXPECT_TRUE(FAILED(image->Open(damRead)));
    UnregisterModule(AccessModule());
}

}  // namespace
}  // namespace fw::disc
