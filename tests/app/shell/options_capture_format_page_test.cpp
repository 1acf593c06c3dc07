// The capture format page: the device's presets, and a custom format whose values the user sets and
// which reaches the settings only after OK, with what was chosen and nothing else.

#include "app/shell/options/options_capture_format_page.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "../uikit/skinned_ui_fixture.h"
#include "app/capture/capturer.h"
#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "app/model/render/compressor_list.h"
#include "app/modules.h"
#include "components/mjpeg/mjpeg_encoder.h"
#include "app/shell/capture/capture_dlg.h"
#include "app/shell/options/options_capture_source_page.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "platform/ui/dialog.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/ui_test.h"
#include "support/module_registration.h"
#include "support/test_home.h"

namespace fw {
namespace {

// A device with the base presets (low, medium, high and custom) that takes every sound format.
class PresetCapturer : public Capturer {
public:
    PresetCapturer() { SetName("Test capture device"); }
};

// The page, on a device of the test's own.
class PageOnDevice : public OptionsCaptureFormatPage {
public:
    Capturer* CurrentDevice() override { return device; }
    // Until something is proposed the pending device is the current one. A proposal is only
    // recorded and never becomes the current device here.
    Capturer* PendingDevice() override { return proposed ? proposed : device; }
    void ProposeDevice(Capturer* capturer) override { proposed = capturer; }
    // Both pointers are borrowed; this class deletes neither, so the capturer must outlive the
    // page.
    Capturer* device = nullptr;
    Capturer* proposed = nullptr;
};

// Each test gets a fresh sheet and page on a preset-only device, with the fixture's settings
// published for as long as the page's window exists. Tests write their settings first, then call
// Open, then work the controls.
class OptionsCaptureFormatPageTest : public test::SkinnedUiTest {
protected:
    // Positions in the preset list of four: low 0, medium 1, high 2, custom 3.
    static constexpr int kCustom = 3, kHigh = 2;

    void SetUp() override {
        test::SkinnedUiTest::SetUp();
        test::ProcessHome();
        _settings.Load();
        // The program's Motion-JPEG encoder, registered as at the program's first start; the
        // compressor list then finds it as the program does.
        RegisterShippedModules();
        ASSERT_NO_FATAL_FAILURE(test::RegisterLibrary(mjpeg::MjpegModule()));
        // Comes after the registration, so that a compressor list built earlier is dropped and the
        // next use has to look for the encoder again.
        DeleteCompressors();
        _settings.SetVideoStandard(1);
        SetSettings(&_settings);
        page.device = &_capturer;
    }
    void TearDown() override {
        // The window goes first, while the settings are still published and the page is still
        // alive. The check covers tests that never called Open.
        if (sheet.m_hWnd)
            sheet.DestroyWindow();
        SetSettings(nullptr);
        test::SkinnedUiTest::TearDown();
    }
    void Open(int format_index) {
        // The index is stored before the sheet is created, so that the page starts with it. A
        // fatal failure in this helper ends only the helper, not the test that called it.
        _settings.SetCaptureFormatIndex(format_index);
        sheet.AddPage(&page);
        ASSERT_TRUE(sheet.Create());
        ASSERT_TRUE(page.m_hWnd);
        page.OnSetActive();
    }
    // The cast is unchecked: the id must belong to a combo box, and a missing control gives null.
    CComboBox* List(int id) { return static_cast<CComboBox*>(page.GetDlgItem(id)); }
    void Choose(int id, const std::string& text) {
        // The search starts at the top and, as in the Windows API, matches the beginning of an
        // entry, so the text should be long enough to tell entries apart.
        ASSERT_GE(List(id)->SelectString(-1, text), 0) << text;
        // Selecting from code sends no notification in Windows, so the change message is sent by
        // hand; without it the page would not learn of the choice.
        page.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(List(id)->m_hWnd));
    }
    // A control that does not exist counts as disabled too.
    bool Enabled(int id) { return page.GetDlgItem(id) && page.GetDlgItem(id)->IsWindowEnabled(); }

    Settings _settings;
    // Declared before the page, so it is destroyed after the page that points to it.
    PresetCapturer _capturer;
    CPropertySheet sheet{"Options"};
    PageOnDevice page;
};

TEST_F(OptionsCaptureFormatPageTest, EverySampleRateOfferedIsStoredAsChosenEvenOnesWithoutAName) {
    Open(kCustom);
    ASSERT_TRUE(page.IsEditable());
    EXPECT_EQ(List(OptionsCaptureFormatPage::kSampleRate)->GetCount(), 8);
    for (int rate : {12000, 11025, 44100}) {
        Choose(OptionsCaptureFormatPage::kSampleRate, MovieFormat::SampleRateText(rate));
        // The order a property sheet follows on OK: the page is left first, then it stores. The
        // same page is used for all three rates, so storing must leave it fit for another change.
        page.OnKillActive();
        page.StoreOptions(IDOK);
        MovieFormat stored;
        ASSERT_TRUE(_settings.LoadCaptureFormat(stored));
        EXPECT_EQ(stored.GetSampleRate(), rate) << MovieFormat::SampleRateText(rate);
    }
    EXPECT_EQ(_settings.GetCaptureFormatIndex(), kCustom);
}

TEST_F(OptionsCaptureFormatPageTest, APresetShowsItsOwnValuesOnlyAndCancelWritesNothing) {
    MovieFormat saved;
    _capturer.SetVideoStandard(1);
    _capturer.GetFormatPreset(saved, 0);
    // A sample rate unlike the 8000 chosen later, so that a write on Cancel would show.
    saved.SetPcm(22050, 16, 2);
    _settings.SaveCaptureFormat(saved);
    Open(kHigh);
    EXPECT_FALSE(page.IsEditable());
    // With a preset each list holds just the preset's value, and a list of one entry is disabled.
    for (int id : {OptionsCaptureFormatPage::kVideoCompressor, OptionsCaptureFormatPage::kFrameRate,
                   OptionsCaptureFormatPage::kChannels, OptionsCaptureFormatPage::kSampleRate}) {
        EXPECT_EQ(List(id)->GetCount(), 1) << id;
        EXPECT_FALSE(Enabled(id)) << id;
    }
    EXPECT_FALSE(Enabled(OptionsCaptureFormatPage::kWidth));
    EXPECT_FALSE(page.GetDlgItem(OptionsCaptureFormatPage::kKinds)->IsWindowVisible())
        << "a device without kinds shows one list of presets";
    EXPECT_EQ(List(OptionsCaptureFormatPage::kPresets)->GetCount(), 4);

    // The custom format's changes go nowhere on Cancel.
    Choose(OptionsCaptureFormatPage::kPresets, page._preset_names[kCustom]);
    EXPECT_TRUE(page.IsEditable());
    EXPECT_TRUE(Enabled(OptionsCaptureFormatPage::kWidth));
    Choose(OptionsCaptureFormatPage::kSampleRate, MovieFormat::SampleRateText(8000));
    // Leaving the page runs on this path as well, so the IDCANCEL below is what keeps 8000 out of
    // the settings.
    page.OnKillActive();
    page.StoreOptions(IDCANCEL);
    MovieFormat stored;
    ASSERT_TRUE(_settings.LoadCaptureFormat(stored));
    EXPECT_EQ(stored.GetSampleRate(), 22050);
    // The index also stays as it was, although the custom entry was selected on the page.
    EXPECT_EQ(_settings.GetCaptureFormatIndex(), kHigh);
}

// A custom format lists the program's compressors that can capture and that the device takes: this
// device takes only the software Motion-JPEG compressor, and never an output-only one. Its
// description stands in the frame above, not hidden by it.
TEST_F(OptionsCaptureFormatPageTest, ACustomFormatListsTheProgramsCompressorsThatTheDeviceTakes) {
    Open(kCustom);
    CComboBox* list = List(OptionsCaptureFormatPage::kVideoCompressor);
    // Fatal, because entry 0 is read next.
    ASSERT_EQ(list->GetCount(), 1);
    EXPECT_EQ(list->GetLBText(0), "PICVIDEO MJPEG Compressor");
    EXPECT_EQ(list->GetCurSel(), 0);
    EXPECT_FALSE(Enabled(OptionsCaptureFormatPage::kVideoCompressor)) << "one entry is no choice";
    CWnd* description = page.GetDlgItem(OptionsCaptureFormatPage::kDescription);
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->GetWindowText(), page._format.GetProfileDescription());
    EXPECT_FALSE(description->GetWindowText().empty());
    // Above the frame in the stacking order: the first of two siblings lies on top.
    bool before_frame = false;
    // The walk goes from the topmost child downwards and stops at the frame, so the flag is set
    // only if the description was met before it.
    for (CWnd* child = page.GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
        if (child == description)
            before_frame = true;
        if (child->GetDlgCtrlID() == OptionsCaptureFormatPage::kPicture)
            break;
    }
    EXPECT_TRUE(before_frame);
}

TEST_F(OptionsCaptureFormatPageTest, SoundStaysOnWhenThePictureIsOff) {
    Open(kCustom);
    // The picture is switched off in the format itself. The handler must then refuse to switch the
    // sound off as well, or the format would have neither, and it must check the box again.
    page._format.SetVideoEnabled(false);
    page.CheckDlgButton(OptionsCaptureFormatPage::kAudioOn, 0);
    // Checking a box from code does not count as a click, so the click is sent separately.
    page.SendMessage(WM_COMMAND, MAKEWPARAM(OptionsCaptureFormatPage::kAudioOn, BN_CLICKED), 0);
    EXPECT_TRUE(page._format.IsAudioEnabled());
    EXPECT_EQ(page.IsDlgButtonChecked(OptionsCaptureFormatPage::kAudioOn), 1u);
}

// The controls shown on a page, each within the page and none over another; a group box holds
// what lies inside it.
void ExpectTidy(CWnd& page, const std::string& what) {
    CRect bounds;
    page.GetClientRect(&bounds);
    std::vector<std::pair<int, CRect>> shown;
    for (CWnd* child = page.GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
        if (!child->IsWindowVisible())
            continue;
        CRect rect;
        child->GetWindowRect(&rect);
        // Window rectangles are in screen coordinates; they are brought into the page's client
        // area to be compared with its bounds.
        page.ScreenToClient(&rect);
        const int id = child->GetDlgCtrlID();
        EXPECT_TRUE(rect.left >= bounds.left && rect.top >= bounds.top && rect.right <= bounds.right &&
                    rect.bottom <= bounds.bottom)
            << what << ": control " << id << " reaches out of the page";
        shown.push_back({id, rect});
    }
    for (size_t a = 0; a < shown.size(); ++a)
        for (size_t b = a + 1; b < shown.size(); ++b) {
            CRect common;
            const CRect& one = shown[a].second;
            const CRect& other = shown[b].second;
            // Containment in either direction is accepted, because a group box may come before or
            // after its contents. Two equal rectangles count as contained too.
            const bool inside = (one.left <= other.left && one.top <= other.top && one.right >= other.right &&
                                 one.bottom >= other.bottom) ||
                                (other.left <= one.left && other.top <= one.top && other.right >= one.right &&
                                 other.bottom >= one.bottom);
            // A combo box's list reaches below it only while it is dropped.
            CRect top_one = one, top_other = other;
            // Just the top 16 pixels of each control are compared. A combo box from 20 to 120
            // counts as 20 to 36, so a control at 40 does not collide with it, and an overlap
            // further down is not reported for any control.
            top_one.bottom = std::min(one.bottom, one.top + 16);
            top_other.bottom = std::min(other.bottom, other.top + 16);
            // Rectangles that merely touch do not intersect: 20 to 36 and 36 to 52 pass. The
            // common area itself is not used.
            EXPECT_TRUE(inside || !common.IntersectRect(top_one, top_other))
                << what << ": controls " << shown[a].first << " and " << shown[b].first << " overlap";
        }
}

TEST_F(OptionsCaptureFormatPageTest, TheCustomFormatsControlsStandApartAtBothScreenSizes) {
    for (const SIZE size : {SIZE{1024, 768}, SIZE{1920, 1080}}) {
        SCOPED_TRACE(size.cx);
        // Created anew for each size, so the resources of the first size are gone before the
        // second is loaded.
        ResourceModules modules;
        modules.SetScreenSizeForTest(size);
        ASSERT_TRUE(modules.Load());
        // Skins cached for the previous screen size would otherwise be used again for this one.
        GetSkinCache()->Flush();
        // The fixture's own page and sheet stay unopened here, because each size needs a page
        // built from its own resources.
        PageOnDevice shown;
        shown.device = &_capturer;
        CPropertySheet frame{"Options"};
        frame.AddPage(&shown);
        _settings.SetCaptureFormatIndex(kCustom);
        ASSERT_TRUE(frame.Create());
        shown.OnSetActive();
        ExpectTidy(shown, "capture format");
        // For a developer who looks at the capture settings at both screen sizes.
        if (const char* folder = std::getenv("FW_CAPTURE_SETTINGS_PICTURES")) {
            const std::string suffix = std::string("_").append(std::to_string(size.cx)).append(".png");
            ui::SaveWindowPicture(frame.m_hWnd, folder + ("/capture_format" + suffix));
            OptionsCaptureSourcePage source;
            CPropertySheet source_frame{"Options"};
            source_frame.AddPage(&source);
            ASSERT_TRUE(source_frame.Create());
            source.OnSetActive();
            ui::SaveWindowPicture(source_frame.m_hWnd, folder + ("/capture_source" + suffix));
            source_frame.DestroyWindow();
            CaptureDlg dialog(nullptr, std::string(folder) + "/Urlaub 7.avi");
            // Queued before DoModal, which returns only when the dialog ends: the step takes the
            // picture and then closes the dialog. It refers to local variables, which live until
            // DoModal is back.
            test::Script({[&] {
                ui::SaveWindowPicture(dialog.m_hWnd, folder + ("/capture_dialog" + suffix));
                dialog.EndDialog(IDCANCEL);
            }});
            dialog.DoModal();
        }
        // Closed before the page, the sheet and the modules of this size go out of scope.
        frame.DestroyWindow();
    }
}

TEST(CaptureFormatTexts, FrameRatesAndMpegSizesReadAsTheListsShowThem) {
    struct Case {
        const char* text;
        uint32_t rate, scale;
    };
    // Rates are fractions: 30000/1001 is shown as 29.97, 30000/2002 as 14.985 and 25000/1000 as
    // 25. Each text is turned into its fraction and back, so the two functions must agree.
    for (const Case& c : {Case{"29.97", 30000, 1001}, Case{"14.985", 30000, 2002}, Case{"25", 25000, 1000}}) {
        uint32_t rate = 0, scale = 0;
        OptionsCaptureFormatPage::FrameRateFromText(c.text, rate, scale);
        EXPECT_EQ(rate, c.rate) << c.text;
        EXPECT_EQ(scale, c.scale) << c.text;
        EXPECT_EQ(OptionsCaptureFormatPage::FrameRateText(rate, scale), c.text);
    }
    EXPECT_EQ(OptionsCaptureFormatPage::FrameRateText(25, 1), "25");
    // 12500/1000 is 12.500 with three decimals, and dropping one zero leaves 12.50. A whole rate
    // such as 25/1 loses its decimals altogether.
    EXPECT_EQ(OptionsCaptureFormatPage::FrameRateText(12500, 1000), "12.50") << "only one zero goes";

    const std::vector<SIZE> pal2 = OptionsCaptureFormatPage::MpegFrameSizes(1, 1);
    // Fatal, since the entries are indexed next.
    ASSERT_EQ(pal2.size(), 3u);
    EXPECT_EQ(pal2[0].cx, 352);
    EXPECT_EQ(pal2[1].cx, 480);
    EXPECT_EQ(pal2[2].cx, 720);
    EXPECT_EQ(pal2[2].cy, 576);
    EXPECT_EQ(OptionsCaptureFormatPage::MpegFrameSizes(0, 0)[0].cy, 122);
}

}  // namespace
}  // namespace fw
