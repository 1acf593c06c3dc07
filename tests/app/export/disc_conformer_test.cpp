#include "app/export/disc_conformer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/model/assets/asset_manager.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/track_info.h"
#include "app/uikit/message_box.h"
#include "app/model/render/compressor_list.h"
#include "app/uikit/resource_modules.h"
#include "common/codec/params.h"
#include "common/graph/device_lookup.h"
#include "disc/producer/disc_recorder.h"
#include "filters/ac3/encoder/ac3_encoder_module.h"
#include "platform/object/module.h"
#include "platform/system/registry.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_test.h"
#include "resources/string_ids.h"
#include "support/simulated_recorder.h"
#include "support/test_home.h"

namespace fw {
namespace {

namespace fs = std::filesystem;

class DiscConformerTest : public ::testing::Test {
protected:
    DiscConformerTest() {
        CloseRegistry();
        _settings.Load();
        SetSettings(&_settings);
        // No recorder on this machine unless a test gives one.
        ComPtr<test::SimulatedDeviceManager> none(new test::SimulatedDeviceManager);
        DiscRecorder::Shutdown();
        DiscRecorder::UseDeviceManager(ComPtr<disc::IDiscMgr>(none.Get()));
    }
    ~DiscConformerTest() override {
        DiscRecorder::Shutdown();
        DiscRecorder::UseDeviceManager({});
        SetSettings(nullptr);
        CloseRegistry();
    }
    Settings _settings;
};

TEST_F(DiscConformerTest, SizesReadAsTheDiscsAreSold) {
    struct Case {
        int type;
        double sectors;
        const char* text;
    };
    const Case cases[] = {{DiscConformer::kDvd, 2295104, "4.7 GB"}, {DiscConformer::kDvd, 4173824, "8.5 GB"},
                          {DiscConformer::kDvd, 713936, "1.4 GB"},  {DiscConformer::kVcd, 358400, "700 MB"},
                          {DiscConformer::kSvcd, 332800, "650 MB"}, {DiscConformer::kDvd, 0, "0 MB"}};
    for (const Case& c : cases)
        EXPECT_EQ(DiscConformer::FormatSize(c.type, c.sectors * 2048), c.text) << c.sectors;
}

TEST_F(DiscConformerTest, MediaKindsAndCapacitiesFollowTheMediaTable) {
    struct Case {
        int kind, stored;
        int64_t sectors;
    };
    const Case cases[] = {{1, 4, 358400},   {2, 4, 358400},  {4, 3, 2297888}, {7, 3, 2297888},
                          {8, 3, 2297888},  {6, 5, 2295104}, {9, 5, 2295104}, {16, 6, 4173824},
                          {14, 7, 4173824}, {3, 0, 2295104}};
    for (const Case& c : cases) {
        EXPECT_EQ(DiscConformer::StoredMediaType(c.kind, true), c.stored) << c.kind;
        EXPECT_EQ(DiscConformer::GetCapacityForMediaType(c.stored, DiscConformer::kDvd), c.sectors) << c.kind;
    }
    EXPECT_EQ(DiscConformer::StoredMediaType(9, false), 0) << "a kind the recorder cannot write";
    EXPECT_EQ(DiscConformer::GetCapacityForMediaType(-1, DiscConformer::kVcd), 358400);
}

TEST_F(DiscConformerTest, AutomaticRatesStayWithinTheDiscTypesLimits) {
    EXPECT_EQ(DiscConformer::GetMaximumVideoRate(DiscConformer::kDvd, false), 7500000);
    EXPECT_EQ(DiscConformer::GetMaximumVideoRate(DiscConformer::kDvd, true), 8000000);
    EXPECT_EQ(DiscConformer::GetMinimumVideoRate(DiscConformer::kSvcd), 2000000);
    const double dvd = 2295104.0 * 2048 * 0.98;
    struct Case {
        int type;
        double seconds;
        int expected_min, expected_max;
    };
    // A 10-minute movie fills a DVD at the maximum, four hours need the minimum, two hours lie between.
    const Case cases[] = {{DiscConformer::kDvd, 600, 7500000, 7500000},
                          {DiscConformer::kDvd, 4 * 3600, 3000000, 3000000},
                          {DiscConformer::kDvd, 2 * 3600, 3000001, 7499999},
                          {DiscConformer::kSvcd, 3600, 2000000, 2500000},
                          {DiscConformer::kDvd, 0.5, 7500000, 7500000}};
    for (const Case& c : cases) {
        const double budget =
            c.type == DiscConformer::kDvd ? (dvd - 1e6) / 1.03 : 358400.0 * 2048 * 0.95 - 150000;
        const int rate = DiscConformer::RateForBudget(c.type, false, budget, 24000.0 * c.seconds, c.seconds);
        EXPECT_GE(rate, c.expected_min) << c.seconds;
        EXPECT_LE(rate, c.expected_max) << c.seconds;
    }
    // Two hours of a DVD: the rate spends the disc and no more.
    const int rate =
        DiscConformer::RateForBudget(DiscConformer::kDvd, false, (dvd - 1e6) / 1.03, 24000.0 * 7200, 7200);
    EXPECT_LE((rate / 8.0 + 24000.0) * 7200 * 1.03 + 1e6, dvd);
}

// A clip of `frames` frames at `start` on the first video track, of no file.
RefPtr<Clip> Stretch(ClipList& list, int32_t start, int32_t frames) {
    RefPtr<Clip> clip(new Clip(nullptr, start, track::kVideo1));
    clip->SetDuration(frames, false);
    list.AddTail(clip.Get());
    list.UpdateTimes();
    return clip;
}

// The sections cut into what the segment maker renders, what is copied from the movie's clips and
// the gaps that are encoded: each piece at its own clip's rate, each section's sound after it.
TEST_F(DiscConformerTest, TheSectionsWalkSplitsEncodedAndCopiedPieces) {
    const double fps = Timecode::GetFramesPerSecond();
    RefPtr<ClipList> movie(new ClipList()), rendered(new ClipList());
    RefPtr<Clip> first = Stretch(*movie, 0, 60), second = Stretch(*movie, 60, 40), third = Stretch(*movie, 150, 50);
    // Rendered: the start of the first clip, and a stretch over the cut to the third.
    RefPtr<Clip> opening = Stretch(*rendered, 0, 40), joint = Stretch(*rendered, 180, 20);
    auto rate = [&](Clip* clip) -> double {
        if (clip == opening.Get() || clip == joint.Get()) return 500000;
        if (clip == first.Get()) return 100000;
        if (clip == second.Get() || clip == third.Get()) return 200000;
        return 300000;  // a gap, encoded in the disc's format
    };
    // Two sections: [0, 120) with a gap after the second clip, and [150, 200).
    const DiscConformer::DiscWalk walk =
        DiscConformer::WalkSections({{0, 120}, {150, 200}}, rendered.Get(), movie.Get(), rate, 24000);
    EXPECT_EQ(walk.frames, 170);
    // Encoded: the opening 40, the gap 100-120, the joint 180-200.
    EXPECT_EQ(walk.to_encode, 40 + 20 + 20);
    const double copied = (20 * 100000.0 + 40 * 200000.0 + 30 * 200000.0) / fps;
    EXPECT_DOUBLE_EQ(walk.copied, copied);
    EXPECT_DOUBLE_EQ(walk.total, copied + (40 * 500000.0 + 20 * 300000.0 + 20 * 500000.0) / fps + 170 * 24000.0 / fps);
    // Nothing rendered: every piece with a clip under it is copied.
    const DiscConformer::DiscWalk plain =
        DiscConformer::WalkSections({{0, 100}}, nullptr, movie.Get(), rate, 0);
    EXPECT_EQ(plain.to_encode, 0);
    EXPECT_DOUBLE_EQ(plain.copied, (60 * 100000.0 + 40 * 200000.0) / fps);
}

TEST_F(DiscConformerTest, TheAudioModeFollowsTheInstalledEncoders) {
    struct Case {
        int type, stored;
        bool surround, stereo, pal;
        int mode;
    };
    const Case cases[] = {
        {3, 6, false, false, false, 0},  // NTSC without AC-3: PCM
        {3, 6, false, false, true, 1},   // PAL: MPEG audio
        {3, 3, true, false, true, 3},    // 5.1 kept with its encoder
        {3, 3, false, true, true, 2},    // 5.1 without its encoder falls to two channels
        {3, 2, false, true, false, 2},  {3, 2, true, false, false, 0},
        {1, 6, true, true, true, 1},  // a CD always takes MPEG audio
        {2, 0, false, false, false, 1}, {3, 0, false, false, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DiscConformer::AudioModeFor(c.type, c.stored, c.surround, c.stereo, c.pal), c.mode)
            << c.type << " " << c.stored;
}

// The installed encoders are asked for once a process; a panel opened later must still know them,
// or it drops a stored 5.1 choice.
TEST_F(DiscConformerTest, EveryPanelKeepsTheSurroundModeWhileItsEncoderIsInstalled) {
    using Entry = HRESULT (*)();
    const auto install = reinterpret_cast<Entry>(FindEntry(ac3enc::Ac3EncoderModule(), "DllRegisterServer"));
    const auto remove = reinterpret_cast<Entry>(FindEntry(ac3enc::Ac3EncoderModule(), "DllUnregisterServer"));
    ASSERT_NE(install, nullptr);
    ASSERT_NE(remove, nullptr);
    ASSERT_EQ(install(), S_OK);
    // Only the 5.1 encoder: the two-channel one, where a module start listed it, would take its place.
    const auto remove_stereo =
        reinterpret_cast<Entry>(FindEntry(ac3enc::Ac3StereoEncoderModule(), "DllUnregisterServer"));
    ASSERT_NE(remove_stereo, nullptr);
    ASSERT_EQ(remove_stereo(), S_OK);
    DiscConformer::ForgetInstalledEncoders();
    _settings.SetDiscType(DiscConformer::kDvd);
    for (int panel_number = 1; panel_number <= 2; ++panel_number) {
        DiscConformer panel;
        _settings.SetDiscAudioMode(3);
        panel.ChooseAudioMode();
        EXPECT_EQ(_settings.GetDiscAudioMode(), 3) << "panel " << panel_number;
    }
    EXPECT_EQ(remove(), S_OK);
    DiscConformer::ForgetInstalledEncoders();
    DiscConformer panel;
    _settings.SetDiscAudioMode(3);
    _settings.SetVideoStandard(1);
    panel.ChooseAudioMode();
    EXPECT_EQ(_settings.GetDiscAudioMode(), 1) << "without the encoder a PAL disc takes MPEG audio";
}

// The two-channel encoder is found by its name in the audio compressor category, so a DVD keeps
// AC-3 stereo sound, and its choice is offered, only while that name is listed there.
TEST_F(DiscConformerTest, ADvdTakesTwoChannelAc3WhileItsEncoderIsListed) {
    using Entry = HRESULT (*)();
    const auto install = reinterpret_cast<Entry>(FindEntry(ac3enc::Ac3StereoEncoderModule(), "DllRegisterServer"));
    const auto remove = reinterpret_cast<Entry>(FindEntry(ac3enc::Ac3StereoEncoderModule(), "DllUnregisterServer"));
    ASSERT_NE(install, nullptr);
    ASSERT_NE(remove, nullptr);
    ASSERT_EQ(install(), S_OK);

    DeviceLookup devices(CLSID_AudioCompressorCategory);
    ASSERT_TRUE(devices.FindByName("Talverne AC3 Encoder (2 Channels)"));
    ComPtr<IBaseFilter> bound;
    ASSERT_TRUE(devices.BindFilter(bound.GetAddressOf()));
    ComPtr<IGetSetParam> params;
    ASSERT_EQ(bound->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(params->SetParam(1301, 192000), S_OK);

    CompressorList list;
    const auto disc = list.AudioCompressionChoices(24);
    const std::string stereo(AString::LoadResourceString(ids::kDiscAudioAc3Stereo));
    EXPECT_NE(std::find(disc.texts.begin(), disc.texts.end(), stereo), disc.texts.end());

    _settings.SetDiscType(DiscConformer::kDvd);
    for (const int standard : {1, 0}) {
        for (const int stored : {2, 6}) {
            DiscConformer::ForgetInstalledEncoders();
            DiscConformer panel;
            _settings.SetVideoStandard(standard);
            _settings.SetDiscAudioMode(stored);
            panel.ChooseAudioMode();
            EXPECT_EQ(_settings.GetDiscAudioMode(), 2) << "standard " << standard << " stored " << stored;
        }
    }

    ASSERT_EQ(remove(), S_OK);
    EXPECT_FALSE(DeviceLookup(CLSID_AudioCompressorCategory).FindByName("Talverne AC3 Encoder (2 Channels)"));
    DiscConformer::ForgetInstalledEncoders();
    DiscConformer panel;
    _settings.SetVideoStandard(1);
    _settings.SetDiscAudioMode(2);
    panel.ChooseAudioMode();
    EXPECT_EQ(_settings.GetDiscAudioMode(), 1) << "without the encoder a PAL disc takes MPEG audio";
}

// The first disc is a DVD only where a recorder can burn it; without one it is a video CD, and the
// choice to burn stays, for a recorder plugged in later.
TEST_F(DiscConformerTest, TheFirstDiscIsADvdWithARecorderAndAVideoCdWithout) {
    {
        DiscConformer panel;
        _settings.SetDiscType(0);
        panel.PrepareRecorder();
        EXPECT_EQ(_settings.GetDiscType(), DiscConformer::kVcd);
        EXPECT_EQ(_settings.GetDiscBurnOption(), 0);
        EXPECT_NE(panel.GetDiscTypeText().find("700 MB"), std::string::npos) << panel.GetDiscTypeText();
        EXPECT_NE(panel.GetIdleText().find(AString::LoadResourceString(ids::kDiscBurnOptionImageOnly)), std::string::npos)
            << "nothing can be burnt: " << panel.GetIdleText();
    }
    const fs::path folder = test::ProcessHome().MakeFolder("first_type_drive");
    ComPtr<test::SimulatedDrive> drive(new test::SimulatedDrive("/dev/sim0", (folder / "disc.bin").string()));
    ComPtr<test::SimulatedDeviceManager> manager(new test::SimulatedDeviceManager);
    manager->Add(ComPtr<test::SimulatedDrive>(drive).Detach());
    DiscRecorder::Shutdown();
    DiscRecorder::UseDeviceManager(ComPtr<disc::IDiscMgr>(manager.Get()));
    DiscConformer panel;
    _settings.SetDiscType(0);
    panel.PrepareRecorder();
    EXPECT_EQ(_settings.GetDiscType(), DiscConformer::kDvd);
    EXPECT_EQ(_settings.GetDiscBurnOption(), 0);
    EXPECT_NE(panel.GetIdleText().find(AString::LoadResourceString(ids::kDiscBurnOptionBoth)), std::string::npos)
        << panel.GetIdleText();
}

TEST_F(DiscConformerTest, ADvdProjectOfTheDefaultCapacity) {
    DiscConformer panel;
    _settings.SetDiscType(DiscConformer::kDvd);
    _settings.SetDiscMediaType(-1);
    EXPECT_NE(panel.GetDiscTypeText().find("4.7 GB"), std::string::npos) << panel.GetDiscTypeText();
    // A stored CD medium is no medium for a DVD project.
    _settings.SetDiscMediaType(4);
    panel.PrepareRecorder();
    EXPECT_EQ(_settings.GetDiscMediaType(), 0);
    // With nothing to put on the disc the automatic rate is the highest.
    EXPECT_EQ(panel.ComputeVideoRate(DiscConformer::kDvd, 2295104.0 * 2048, true, false), 7500000);
    EXPECT_EQ(panel.EstimateImageSize(), 0);
}

// Each project's disc images are made in its own folder, beside its working files, and the space
// the make needs is looked for there: a second project's disc never replaces the first one's.
TEST_F(DiscConformerTest, EachProjectsDiscIsMadeInItsOwnFolder) {
    const std::string auxiliary = GetAssetManager().GetAuxiliaryFolder();
    ASSERT_FALSE(auxiliary.empty());
    DiscConformer panel;
    _settings.SetMovieFile((test::ProcessHome().Root() / "First project.fwm").string());
    EXPECT_EQ(panel.GetImageFolder(DiscConformer::kDvd), auxiliary + "First project/DVD");
    EXPECT_EQ(panel.GetImageFolder(DiscConformer::kVcd), auxiliary + "First project/VCD");
    EXPECT_NE(panel.GetNoSpaceText().find(auxiliary + "First project/"), std::string::npos)
        << panel.GetNoSpaceText();
    _settings.SetMovieFile(std::string());
    EXPECT_EQ(panel.GetImageFolder(DiscConformer::kSvcd),
              auxiliary + AString::LoadResourceString(ids::kDefaultProjectName) + "/SVCD");
    EXPECT_TRUE(fs::is_directory(auxiliary + "First project")) << "the project folder is made when missing";
}

TEST_F(DiscConformerTest, ARefusedMakeKeepsTheImageOfTheLastOne) {
    test::StartTestUi();
    ResourceModules modules;
    modules.SetScreenSizeForTest(SIZE{1024, 768});
    ASSERT_TRUE(modules.Load());
    DiscConformer panel;
    _settings.SetDiscType(DiscConformer::kDvd);
    _settings.SetDiscBurnOption(0);
    const fs::path image = fs::path(panel.GetImageFolder(DiscConformer::kDvd)) / "disc.iso";
    fs::create_directories(image.parent_path());
    std::ofstream(image) << "the last disc";
    bool asked = false;
    test::WhenReady([] { return GetOpenMessageBox() != nullptr; },
                    [&](bool open) {
                        asked = open;
                        CloseOpenMessageBox();
                    });
    // The movie is empty: the make is refused before anything is deleted.
    panel.OnCreate();
    EXPECT_TRUE(asked) << "the refusal is told";
    EXPECT_TRUE(fs::exists(image)) << "the refused make deleted the last image";
    EXPECT_EQ(panel.GetState(), OFF);
}

// A working folder that cannot be made (here below a file) leaves the working files in another: the
// user is told which, and why, at once.
TEST_F(DiscConformerTest, AWorkingFolderThatCannotBeUsedIsToldWithWhereTheFilesGo) {
    test::StartTestUi();
    ResourceModules modules;
    modules.SetScreenSizeForTest(SIZE{1024, 768});
    ASSERT_TRUE(modules.Load());
    DiscConformer panel;
    const fs::path file = test::ProcessHome().Root() / "a_file";
    std::ofstream(file) << "not a folder";
    std::string told;
    test::WhenReady([] { return GetOpenMessageBox() != nullptr; },
                    [&](bool open) {
                        if (open) told = CWnd::FromHandle(GetOpenMessageBox())->GetDlgItemText(TMessageBox::kMessageId);
                        CloseOpenMessageBox();
                    });
    panel.SetTemporaryFolder(file.string());
    const std::string used = GetAssetManager().GetAuxiliaryFolder();
    EXPECT_NE(used.rfind(file.string() + "/", 0), 0u);
    EXPECT_EQ(told, "The working files cannot be kept in " + file.string() + ": Not a directory. They are kept in " +
                        used + ".");
    // A folder that can be used is taken.
    const fs::path good = test::ProcessHome().MakeFolder("good_work");
    panel.SetTemporaryFolder(good.string());
    EXPECT_EQ(GetAssetManager().GetAuxiliaryFolder(), (good / AssetManager::kAuxiliaryFolderName).string() + "/");
}

}  // namespace
}  // namespace fw
