// The capture source page: it lists the capture devices and what each offers, and a device change
// stays a proposal until OK; Cancel gives every device its own standard back.

#include "app/shell/options/options_capture_source_page.h"

#include <gtest/gtest.h>

#include "../uikit/skinned_ui_fixture.h"
#include "app/capture/capture_manager.h"
#include "app/capture/capturer.h"
#include "app/capture/deck.h"
#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "app/modules.h"
#include "capture/devices/generic/generic_library.h"
#include "capture/engine/capture_engine.h"
#include "capture/framework/cpu_probe.h"
#include "platform/object/module.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_test.h"
#include "resources/control_ids.h"
#include "support/module_registration.h"
#include "support/simulated_devices.h"
#include "support/test_home.h"

namespace fw {
namespace {

using test::RegisterLibrary;

class OptionsCaptureSourcePageTest : public test::SkinnedUiTest {
protected:
    void SetUp() override {
        test::SkinnedUiTest::SetUp();
        test::ProcessHome();
        _settings.Load();
        _settings.SetVideoDevice("");
        _settings.SetVideoDeviceType(GUID{});
        _scene_detect = _settings.GetSceneDetect();
        _subdivide_seconds = _settings.GetSubdivideSeconds();
        SetSettings(&_settings);
        capture::CapturerCpuProbe::SetMeasured(3000, 0);
        RegisterShippedModules();
        RegisterLibrary(capture::EngineModule());
        RegisterLibrary(capture::GenericCaptureModule());
    }
    void TearDown() override {
        if (sheet.m_hWnd)
            sheet.DestroyWindow();
        DestroyDeckHolder();
        DestroyCaptureManager();
        // A scene detection stored by OK would cut every later video by time, also one whose
        // pictures cannot be read.
        _settings.SetSceneDetect(_scene_detect);
        _settings.SetSubdivideSeconds(_subdivide_seconds);
        SetSettings(nullptr);
        test::SkinnedUiTest::TearDown();
    }
    void Open() {
        sheet.AddPage(&page);
        ASSERT_TRUE(sheet.Create());
        ASSERT_TRUE(page.m_hWnd);
        page.OnSetActive();
    }
    CComboBox* List(int id) { return static_cast<CComboBox*>(page.GetDlgItem(id)); }
    void Choose(int id, const std::string& text) {
        ASSERT_GE(List(id)->SelectString(-1, text), 0) << text;
        page.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(List(id)->m_hWnd));
    }

    Settings _settings;
    int _scene_detect = 0, _subdivide_seconds = 0;
    CPropertySheet sheet{"Options"};
    OptionsCaptureSourcePage page;
};

TEST_F(OptionsCaptureSourcePageTest, CancelAfterADeviceSwitchGivesEachDeviceItsOwnStandardBack) {
    test::SimulatedDevice camera(*test::FindSimulatedModel("camera"));
    CaptureManager* manager = GetCaptureManager();
    ASSERT_EQ(manager->GetCapturerCount(), 2);
    Capturer* first = manager->GetCapturerAt(0);
    manager->SetCurrentCapturer(first, false);
    _settings.SetVideoStandard(1);
    first->SetVideoStandard(0);
    Open();
    EXPECT_EQ(List(OptionsCaptureSourcePage::kDevice)->GetCount(), 2);
    // Opening lists the devices anew: the current one stays, every other one is made again, so the
    // second device is only taken now.
    ASSERT_EQ(manager->GetCapturerAt(0), first);
    Capturer* second = manager->GetCapturerAt(1);
    ASSERT_NE(second, nullptr);
    second->SetVideoStandard(1);
    // The page puts the settings' standard on the device it shows, then the user picks the other
    // device and changes its standard.
    Choose(OptionsCaptureSourcePage::kDevice, second->GetName());
    EXPECT_EQ(page.GetPageCapturer(), second);
    second->SetVideoStandard(0);
    page.OnKillActive();
    page.StoreOptions(IDCANCEL);
    EXPECT_EQ(first->GetVideoStandard(), 0) << "the first device keeps its own standard";
    EXPECT_EQ(second->GetVideoStandard(), 1) << "the second one too";
    EXPECT_EQ(GetCurrentCapturer(false), first);
}

TEST_F(OptionsCaptureSourcePageTest,
       OkMakesTheChosenDeviceCurrentAndASourceWithTheSeparatorInItsNameStaysWhole) {
    test::SimulatedDevice camera(*test::FindSimulatedModel("camera"));
    CaptureManager* manager = GetCaptureManager();
    manager->SetCurrentCapturer(manager->GetCapturerAt(1), false);
    Open();
    Choose(OptionsCaptureSourcePage::kDevice, manager->GetCapturerAt(0)->GetName());
    page.OnKillActive();
    page._detect_mode = 2;
    page._subdivide_seconds = -5;
    page.StoreOptions(IDOK);
    EXPECT_EQ(GetCurrentCapturer(false), manager->GetCapturerAt(0));
    EXPECT_EQ(_settings.GetSceneDetect(), 2);
    EXPECT_EQ(_settings.GetSubdivideSeconds(), 10) << "a negative length is not stored";

    for (const auto& [text, standard] : std::vector<std::pair<std::string, int>>{
             {"NTSC", 0}, {"PAL", 1}, {"SECAM", 2}, {"PAL-M", 3}, {"PAL-N", 4}, {"nothing", 0}})
        EXPECT_EQ(OptionsCaptureSourcePage::StandardOfText(text), standard) << text;
}

// Checking the box warns on a computer too slow for it, until the user asks not to be told again;
// OK stores the choice and tells the device.
TEST_F(OptionsCaptureSourcePageTest, ThePreviewWhileCapturingBoxWarnsOnASlowComputerAndIsStored) {
    test::SimulatedDevice camera(*test::FindSimulatedModel("camera"));
    // A computer below 1000 MHz, for this test only.
    struct SlowComputer {
        Settings& settings;
        explicit SlowComputer(Settings& s) : settings(s) { Set(900); }
        ~SlowComputer() { Set(0); }
        void Set(int mhz) { settings.SetInt(HKEY_CURRENT_USER, Settings::GetCaptureSection(), "Processor MHz", mhz); }
    } slow(_settings);
    _settings.SetPreviewDuringCapture(0);
    _settings.SetWarnCapturePreview(1);
    Open();
    Capturer* capturer = page.GetPageCapturer();
    ASSERT_NE(capturer, nullptr);
    ASSERT_TRUE(capturer->CanPreviewDuringCapture());
    CWnd* box = page.GetDlgItem(OptionsCaptureSourcePage::kPreviewDuringCapture);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsWindowEnabled());
    EXPECT_EQ(page.IsDlgButtonChecked(OptionsCaptureSourcePage::kPreviewDuringCapture), 0u);

    // Sets the box and reports whether a warning came up; a warning is closed with its
    // do-not-show-again box checked.
    const auto check = [&](UINT state) {
        bool warned = false, looked = false;
        test::Script({[&] {
            CWnd* active = CWnd::GetActiveWindow();
            warned = active && active->GetDlgItem(ids::kControlWarningText) != nullptr;
            looked = true;
            if (warned) {
                input::Key(VK_SPACE);  // the box has the focus first
                input::Key(VK_RETURN);
            }
        }});
        page.CheckDlgButton(OptionsCaptureSourcePage::kPreviewDuringCapture, state);
        page.SendMessage(WM_COMMAND, MAKEWPARAM(OptionsCaptureSourcePage::kPreviewDuringCapture, BN_CLICKED),
                         LPARAM(box->m_hWnd));
        EXPECT_TRUE(test::PumpUntil([&] { return looked; }));
        return warned;
    };
    EXPECT_TRUE(check(BST_CHECKED));
    EXPECT_EQ(_settings.GetWarnCapturePreview(), 0);
    EXPECT_FALSE(check(BST_UNCHECKED)) << "turning it off is not warned of";
    EXPECT_FALSE(check(BST_CHECKED)) << "told not to warn again";

    page.OnKillActive();
    page.StoreOptions(IDOK);
    EXPECT_EQ(_settings.GetPreviewDuringCapture(), 1);
    EXPECT_EQ(capturer->GetOption(), 1);
}

}  // namespace
}  // namespace fw
