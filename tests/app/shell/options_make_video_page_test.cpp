// The make-tape page: it lists the output devices, shows only the options the chosen kind of device
// has, and on OK makes its device current and writes that kind's settings, with the pre-roll kept
// within ten seconds.

#include "app/shell/options/options_make_video_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../uikit/skinned_ui_fixture.h"
#include "app/capture/capture_manager.h"
#include "app/capture/deck.h"
#include "app/capture/output_manager.h"
#include "app/capture/outputter.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/foundation/timecode.h"
#include "platform/ui/dialog.h"
#include "resources/string_ids.h"
#include "support/test_home.h"

namespace fw {
namespace {

// A device of any kind, as the page sees one.
class KindOutputter : public Outputter {
public:
    // The page tells devices apart by their type, so setting the inherited type is enough to stand
    // for a kind. The name carries the number as well, which lets a test recognise it when the
    // page shows it as the sound device.
    KindOutputter(int32_t type, bool own_audio) : _own_audio(own_audio) {
        _type = type;
        _name = "Device of kind " + std::to_string(type);
    }
    // These are the two kinds whose rows in the table below expect the auto-record and pre-roll
    // controls.
    bool CanRecordToTape() override { return _type == kDv1394 || _type == kKiv1394; }
    bool HasOwnAudioOutput() override { return _own_audio; }

private:
    bool _own_audio;
};

// The sheet is given the address of the page, and both are members, so the page is destroyed
// before the sheet. TearDown therefore closes the window while both still exist.
class OptionsMakeVideoPageTest : public test::SkinnedUiTest {
protected:
    void SetUp() override {
        test::SkinnedUiTest::SetUp();
        test::ProcessHome();
        _settings.Load();
        SetSettings(&_settings);
        // The standard rate here is 25 frames a second. The stored pre-roll of 1900 ms that a
        // later test expects as 1 second and 22 frames depends on it; at 30 it would be 27 frames.
        Timecode::SetStandardRate(true);
    }
    void TearDown() override {
        // A test that failed before the sheet was created has no window to destroy. The window
        // goes first, while the managers and settings that its page uses are still there.
        if (sheet.m_hWnd)
            sheet.DestroyWindow();
        DestroyOutputManager();
        DestroyDeckHolder();
        DestroyCaptureManager();
        // The settings object is a member of this fixture, so the program must stop pointing at it
        // before the fixture goes.
        SetSettings(nullptr);
        test::SkinnedUiTest::TearDown();
    }
    void Open() {
        // The fields are filled from the settings before the window exists, so a test that wants
        // other starting values has to store them before it calls this.
        page.LoadOptions();
        sheet.AddPage(&page);
        ASSERT_TRUE(sheet.Create());
        ASSERT_TRUE(page.m_hWnd);
        page.OnSetActive();
    }
    // This reads the control's own style bit. IsWindowVisible would also need every parent to be
    // shown, and this fixture creates the sheet without showing it. A control that does not exist
    // counts as not shown.
    bool Shown(int id) { return page.GetDlgItem(id) && (page.GetDlgItem(id)->GetStyle() & WS_VISIBLE) != 0; }
    bool Enabled(int id) { return page.GetDlgItem(id) && page.GetDlgItem(id)->IsWindowEnabled(); }
    // The cast is unchecked: pass only the id of a combo box.
    CComboBox* List(int id) { return static_cast<CComboBox*>(page.GetDlgItem(id)); }

    Settings _settings;
    CPropertySheet sheet{"Options"};
    OptionsMakeVideoPage page;
};

TEST(OptionsMakeVideoPreroll, SplitsIntoSecondsAndFramesAndIsStoredAtMostTenSeconds) {
    Timecode::SetStandardRate(true);
    // Neither -1 is a possible result, so a value that was never written would fail the checks.
    int seconds = -1, frames = -1;
    // 1900 ms is one whole second and 900 ms; 900 * 25 / 1000 is 22.5, which is cut to 22.
    OptionsMakeVideoPage::SplitPreroll(1900, 25, seconds, frames);
    EXPECT_EQ(seconds, 1);
    EXPECT_EQ(frames, 22) << "900 ms at 25 frames a second, truncated";
    OptionsMakeVideoPage::SplitPreroll(1900, 30, seconds, frames);
    EXPECT_EQ(frames, 27);
    // Each row is worked as seconds * 1000 + frames * 1000 / fps, then held between 0 and 10000.
    // So 1 s 22 frames gives 1880, not the 1900 it was split from; 9 s 30 frames would be 10200
    // and is cut to 10000; 9 s 25 frames lands exactly on the limit; and -3 s becomes 0.
    const struct {
        int seconds, frames, fps, stored;
    } joins[] = {
        {1, 22, 25, 1880}, {9, 30, 25, 10000}, {9, 25, 25, 10000}, {10, 0, 25, 10000},
        {0, 0, 25, 0},     {-3, 0, 25, 0},     {4, 15, 30, 4500},
    };
    for (const auto& join : joins)
        EXPECT_EQ(OptionsMakeVideoPage::JoinPreroll(join.seconds, join.frames, join.fps), join.stored)
            << join.seconds << " s " << join.frames << " frames";
}

TEST_F(OptionsMakeVideoPageTest, TheScreenIsListedAndOkMakesItCurrentWithItsSoundDevice) {
    Open();
    // The list has one entry for each device of the manager, with the screen at the top.
    ASSERT_EQ(List(OptionsMakeVideoPage::kDevice)->GetCount(), GetOutputManager()->GetCount());
    EXPECT_EQ(List(OptionsMakeVideoPage::kDevice)->GetLBText(0),
              AString::LoadResourceString(ids::kOutputScreenName));
    ASSERT_NE(page.GetPageOutputter(), nullptr);
    EXPECT_EQ(page.GetPageOutputter()->GetType(), Outputter::kScreen);
    // The screen has none of the recorder's, the analog or the card's options.
    for (int id : {OptionsMakeVideoPage::kAutoRecord, OptionsMakeVideoPage::kPrerollSeconds,
                   OptionsMakeVideoPage::kQualityFirst, OptionsMakeVideoPage::kOutputFirst})
        EXPECT_FALSE(Shown(id)) << id;
    _settings.SetMakeVideoAudioDevice("");  // another test of this process may have stored one
    // The tests write the page's fields directly, in place of a user working the controls, and
    // then look at what StoreOptions passes on.
    page._audio_device_name = "Front speakers";
    page.StoreOptions(IDCANCEL);
    EXPECT_EQ(_settings.GetMakeVideoAudioDevice(), "") << "Cancel writes nothing";
    page.StoreOptions(IDOK);
    EXPECT_EQ(_settings.GetMakeVideoDevice(), Outputter::kScreen);
    // The screen stores 1 here together with the sound device, whereas the card kind further down
    // stores 0.
    EXPECT_EQ(_settings.GetMakeVideoAudioEnable(), 1);
    EXPECT_EQ(_settings.GetMakeVideoAudioDevice(), "Front speakers");
}

TEST_F(OptionsMakeVideoPageTest, EachKindShowsItsOwnOptionsAndWritesItsOwnSettings) {
    Open();
    // The two output settings get different values so that the checks in the loop can tell which
    // of them the page took. They are stored after the page was opened, so the page must read them
    // when it turns to the device, not only in LoadOptions.
    _settings.SetVr10VideoOutput(1);
    _settings.SetHardwareVideoOut(0);
    const struct {
        int32_t kind;
        bool own_audio;
        // The last flag says whether the sound list can be used. Where it is false the page puts
        // the device's own name in as the sound device, and that holds for the recorder and analog
        // kinds even though their own_audio is false.
        bool record, quality, card, sound_enabled_own;
    } kinds[] = {
        {Outputter::kDv1394, false, true, false, false, false},
        {Outputter::kKiv1394, false, true, false, false, false},
        {Outputter::kCorvo, false, false, true, false, false},
        {Outputter::kVrVfw, false, false, false, true, true},
        {Outputter::kHal, false, false, false, true, true},
        {Outputter::kOstrak, true, false, false, false, false},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.kind);
        RefPtr<KindOutputter> device(new KindOutputter(kind.kind, kind.own_audio));
        page.SetPageOutputter(device.Get());
        page.ShowDeviceOptions();
        // One or two controls stand for each group, mostly others than those the screen test looks
        // at.
        EXPECT_EQ(Shown(OptionsMakeVideoPage::kAutoRecord), kind.record);
        EXPECT_EQ(Shown(OptionsMakeVideoPage::kPrerollFrames), kind.record);
        EXPECT_EQ(Shown(OptionsMakeVideoPage::kQualityThird), kind.quality);
        EXPECT_EQ(Shown(OptionsMakeVideoPage::kOutputSecond), kind.card);
        EXPECT_EQ(Enabled(OptionsMakeVideoPage::kSoundDevice), kind.sound_enabled_own);
        if (!kind.sound_enabled_own) {
            EXPECT_EQ(page._audio_device_name, device->GetName()) << "its own sound";
        }
        if (kind.kind == Outputter::kVrVfw) {
            EXPECT_EQ(page._video_output, 1);
        }
        if (kind.kind == Outputter::kHal) {
            EXPECT_EQ(page._video_output, 0);
        }
    }

    // OK writes what the kind has, and nothing of the others.
    RefPtr<KindOutputter> dv(new KindOutputter(Outputter::kDv1394, false));
    // From here on only the fields and StoreOptions are used. The stores build on each other: each
    // later step checks that a value left by an earlier one is still there, so their order
    // matters.
    page.SetPageOutputter(dv.Get());
    page._auto_record = 1;
    page._preroll_seconds = 9;
    // 40 frames at 25 a second are 1600 ms, so with the 9 seconds the pre-roll would be 10600 ms
    // and is stored as 10000.
    page._preroll_frames = 40;
    // This 0 must not reach the settings while a recorder is chosen; the 2 expected below is what
    // they already held.
    page._analog_quality = 0;
    page.StoreOptions(IDOK);
    EXPECT_EQ(_settings.GetAutoRecord(), 1);
    EXPECT_EQ(_settings.GetPausePlayPreroll(), 10000);
    EXPECT_EQ(_settings.GetAnalogOutputQuality(), 2) << "not the analog kind";
    EXPECT_EQ(_settings.GetMakeVideoDevice(), Outputter::kDv1394);

    RefPtr<KindOutputter> corvo(new KindOutputter(Outputter::kCorvo, false));
    page.SetPageOutputter(corvo.Get());
    page._analog_quality = 1;
    // The recorder's store left 1 in the settings, so a 0 there would show that this kind had
    // written an option it does not have.
    page._auto_record = 0;
    page.StoreOptions(IDOK);
    EXPECT_EQ(_settings.GetAnalogOutputQuality(), 1);
    EXPECT_EQ(_settings.GetAutoRecord(), 1) << "not a recorder";

    RefPtr<KindOutputter> card(new KindOutputter(Outputter::kVrVfw, false));
    page.SetPageOutputter(card.Get());
    // The setting holds 1 from the start of the test, so reading 0 afterwards proves that it was
    // written.
    page._video_output = 0;
    page._audio_device_name = "Line out";
    page.StoreOptions(IDOK);
    EXPECT_EQ(_settings.GetVr10VideoOutput(), 0);
    EXPECT_EQ(_settings.GetMakeVideoAudioEnable(), 0);
    EXPECT_EQ(_settings.GetMakeVideoAudioDevice(), "Line out");

    RefPtr<KindOutputter> hal(new KindOutputter(Outputter::kHal, false));
    page.SetPageOutputter(hal.Get());
    // Likewise the opposite of the 0 stored at the start, and in the other card kind's own
    // setting.
    page._video_output = 1;
    page.StoreOptions(IDOK);
    EXPECT_EQ(_settings.GetHardwareVideoOut(), 1);
    // The manager must not keep a device that goes with this test.
    GetOutputManager()->SetCurrent(nullptr);
}

TEST_F(OptionsMakeVideoPageTest, AutoRecordEnablesThePrerollAndAStoredPrerollShowsAsSecondsAndFrames) {
    // Both values have to be in the settings before Open, which loads them into the page's fields.
    _settings.SetPausePlayPreroll(1900);
    _settings.SetAutoRecord(0);
    Open();
    EXPECT_EQ(page._preroll_seconds, 1);
    EXPECT_EQ(page._preroll_frames, 22);
    RefPtr<KindOutputter> dv(new KindOutputter(Outputter::kDv1394, false));
    page.SetPageOutputter(dv.Get());
    page.ShowDeviceOptions();
    // GetDlgItemInt returns 0 when it cannot read a number, so the non-zero values expected here
    // also prove that the fields were filled.
    EXPECT_EQ(page.GetDlgItemInt(OptionsMakeVideoPage::kPrerollSeconds, nullptr, TRUE), 1u);
    EXPECT_EQ(page.GetDlgItemInt(OptionsMakeVideoPage::kPrerollFrames, nullptr, TRUE), 22u);
    // CheckDlgButton changes the box without notifying the dialog, so the click message is sent by
    // hand. The page's handler then enables or disables the pre-roll fields.
    page.CheckDlgButton(OptionsMakeVideoPage::kAutoRecord, 1);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(OptionsMakeVideoPage::kAutoRecord, BN_CLICKED), 0);
    EXPECT_TRUE(Enabled(OptionsMakeVideoPage::kPrerollSeconds));
    EXPECT_TRUE(Enabled(OptionsMakeVideoPage::kPrerollFrames));
    page.CheckDlgButton(OptionsMakeVideoPage::kAutoRecord, 0);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(OptionsMakeVideoPage::kAutoRecord, BN_CLICKED), 0);
    EXPECT_FALSE(Enabled(OptionsMakeVideoPage::kPrerollSeconds));
    EXPECT_FALSE(Enabled(OptionsMakeVideoPage::kPrerollFrames));
    // The click alone brings the field up to date; no OK is needed for that.
    EXPECT_EQ(page._auto_record, 0);
    // Every control the user can change has a tip.
    for (int id : {OptionsMakeVideoPage::kDevice, OptionsMakeVideoPage::kSoundDevice,
                   OptionsMakeVideoPage::kAutoRecord, OptionsMakeVideoPage::kPrerollSeconds,
                   OptionsMakeVideoPage::kPrerollFrames, OptionsMakeVideoPage::kQualityFirst,
                   OptionsMakeVideoPage::kQualitySecond, OptionsMakeVideoPage::kQualityThird,
                   OptionsMakeVideoPage::kOutputFirst, OptionsMakeVideoPage::kOutputSecond})
        EXPECT_FALSE(AString::LoadResourceString(OptionsMakeVideoPage::TipOf(id)).empty()) << id;
    GetOutputManager()->SetCurrent(nullptr);
}

}  // namespace
}  // namespace fw
