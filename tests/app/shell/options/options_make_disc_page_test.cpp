/*
 * Drives the disc options page as a plain object: no test here puts it in a sheet, so page fields
 * are set directly, a method is called, and the result is read from the fields, the returned lists
 * or the settings. The fixture publishes its own settings and a simulated device manager before
 * each test and withdraws both afterwards, since both are reached through process-wide functions.
 * Disc types are radio indexes here, while the settings count them differently.
 */
#include "app/shell/options/options_make_disc_page.h"

#include <gtest/gtest.h>

#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/model/assets/asset_manager.h"
#include "disc/producer/disc_recorder.h"
#include "platform/system/registry.h"
#include "resources/string_ids.h"
#include "support/simulated_recorder.h"
#include "support/test_home.h"

namespace fw {
namespace {

class OptionsMakeDiscPageTest : public ::testing::Test {
protected:
    // The settings are loaded before they are published, and the recorder is shut down before its
    // device manager is exchanged.
    OptionsMakeDiscPageTest() {
        CloseRegistry();
        _settings.Load();
        SetSettings(&_settings);
        ComPtr<test::SimulatedDeviceManager> none(new test::SimulatedDeviceManager);
        DiscRecorder::Shutdown();
        DiscRecorder::UseDeviceManager(ComPtr<disc::IDiscMgr>(none.Get()));
    }
    ~OptionsMakeDiscPageTest() override {
        DiscRecorder::Shutdown();
        DiscRecorder::UseDeviceManager({});
        // The published pointer leads to a member of this fixture, so it is withdrawn before that
        // member is destroyed.
        SetSettings(nullptr);
        CloseRegistry();
    }
    Settings _settings;
};

using Rates = std::vector<std::string>;

TEST_F(OptionsMakeDiscPageTest, TheRateListRunsFromTheMinimumToTheMaximumInTheTypesSteps) {
    OptionsMakeDiscPage page;
    page._type_radio = 2;
    // Steps of 1000 from 3000 would go from 7000 to 8000, past the maximum of 7500, so the last
    // entry is the maximum itself. With a constant rate the maximum is 8000 and the last step
    // meets it.
    EXPECT_EQ(page.RateList(), (Rates{"3000", "4000", "5000", "6000", "7000", "7500"}));
    page._cbr = 1;
    EXPECT_EQ(page.RateList(), (Rates{"3000", "4000", "5000", "6000", "7000", "8000"}));
    page._type_radio = 1;
    page._cbr = 0;
    EXPECT_EQ(page.RateList(), (Rates{"2000", "2100", "2200", "2300", "2400", "2500"}));
    page._type_radio = 0;
    EXPECT_EQ(page.RateList(), (Rates{"1150"}));
}

TEST_F(OptionsMakeDiscPageTest, AVideoCdStoresItsFixedRateAndMpegSound) {
    OptionsMakeDiscPage page;
    page.LoadOptions();
    // Quality, sound mode and rate are set after loading to values this type does not allow, so
    // Normalise has to change each of them.
    page._type_radio = 0;
    page._quality = 2;
    page._audio_mode = 3;
    page._rate = 7000000;
    page.Normalise();
    EXPECT_EQ(page._quality, 0);
    EXPECT_EQ(page._cbr, 1);
    EXPECT_EQ(page._audio_mode, 1);
    // The field holds 1000 times the number in the list: the entry "1150" is 1150000 here.
    EXPECT_EQ(page._rate, 1150000);
    EXPECT_EQ(page._burn, 1) << "no recorder: only an image";
    page.StoreOptions(1);
    // Radio index 0 is stored as type 1.
    EXPECT_EQ(_settings.GetDiscType(), 1);
    EXPECT_EQ(_settings.GetDiscDataRate(), 1150000);
    EXPECT_EQ(_settings.GetDiscAudioMode(), 1);
}

TEST_F(OptionsMakeDiscPageTest, WithOnlyTheSurroundEncoderItsEntryStoresTheSurroundMode) {
    OptionsMakeDiscPage page;
    page._type_radio = 2;
    // An entry's index is not always its mode: without the stereo encoder index 2 means mode 3.
    page._has_stereo = false;
    page._has_surround = true;
    page.FillAudioList();
    ASSERT_EQ(page._audio_texts.size(), 3u);
    page.OnAudioChosen(2);
    EXPECT_EQ(page._audio_mode, 3) << "the third entry is 5.1 here, not two channels";
    page._has_stereo = true;
    page.FillAudioList();
    page.OnAudioChosen(2);
    EXPECT_EQ(page._audio_mode, 2);
    page.OnAudioChosen(3);
    EXPECT_EQ(page._audio_mode, 3);
}

TEST_F(OptionsMakeDiscPageTest, TheMediaCheckFollowsThePagesDiscTypeNotTheStoredOne) {
    // Type 3 is stored for radio index 2, under which medium 4 would be reset to 0. It survives
    // below only if the check reads the page.
    _settings.SetDiscType(3);
    OptionsMakeDiscPage page;
    page._burn = 0;
    // Switched to a video CD before OK: a CD medium is kept.
    page._type_radio = 0;
    page._media = 4;
    page.MediaCheck();
    EXPECT_EQ(page._media, 4);
    // A DVD takes no CD medium, a video CD no DVD medium.
    page._type_radio = 2;
    page.MediaCheck();
    EXPECT_EQ(page._media, 0);
    page._type_radio = 1;
    page._media = 5;
    page.MediaCheck();
    EXPECT_EQ(page._media, 0);
    EXPECT_EQ(page._capacity, 0);
}

// The working folder shown is the one where this project's disc is made: the project's own.
TEST_F(OptionsMakeDiscPageTest, TheWorkingFolderShownIsTheProjectsOwn) {
    const std::string auxiliary = GetAssetManager().GetAuxiliaryFolder();
    ASSERT_FALSE(auxiliary.empty());
    _settings.SetMovieFile((test::ProcessHome().Root() / "Holiday.fwm").string());
    OptionsMakeDiscPage page;
    page.LoadOptions();
    // The project part is the file name without its directory and extension: "Holiday.fwm" gives
    // "Holiday". With no movie file the default project name takes its place.
    EXPECT_EQ(page._folder, auxiliary + "Holiday");
    _settings.SetMovieFile(std::string());
    page.LoadOptions();
    EXPECT_EQ(page._folder, auxiliary + AString::LoadResourceString(ids::kDefaultProjectName));
}

TEST_F(OptionsMakeDiscPageTest, ImageCapacitiesReadAsTheirDiscsAndTheNearestIsChosen) {
    OptionsMakeDiscPage page;
    page._type_radio = 2;
    page._capacity = 2290000;
    // The call also moves the page's capacity to an entry of the list: 2290000 lies 5104 from
    // 2295104 and becomes it.
    const auto list = page.CapacityList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].first, "8.5 GB");
    EXPECT_EQ(list[1].first, "4.7 GB");
    EXPECT_EQ(list[2].first, "1.4 GB");
    EXPECT_EQ(page._capacity, 2295104);
    page._capacity = 0;
    page.CapacityList();
    EXPECT_EQ(page._capacity, 2295104) << "an image of no stored capacity is a 4.7 GB disc";
    page._capacity = 100;
    page.CapacityList();
    // Nearness has a limit: the smallest disc is the closest to 100, yet the first entry is taken.
    EXPECT_EQ(page._capacity, 4173824) << "without a near one the first";
    page._type_radio = 0;
    const auto cd = page.CapacityList();
    EXPECT_EQ(cd[0].first, "700 MB");
    EXPECT_EQ(cd[1].first, "650 MB");
    EXPECT_EQ(OptionsMakeDiscPage::SpeedText(8), "8X");
}

}  // namespace
}  // namespace fw
