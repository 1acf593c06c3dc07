// The CD and voice-over page: it shows the stored formats, sources and drive, stores what was
// chosen, and greys the CD format while the CD source is automatic.

#include "app/shell/options/options_cd_voiceover_page.h"

#include <gtest/gtest.h>

#include "../uikit/skinned_ui_fixture.h"
#include "app/audio/audio_mixer.h"
#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "platform/multimedia/cd_drive.h"
#include "platform/ui/dialog.h"
#include "support/cd_image.h"
#include "support/simulated_cd.h"
#include "support/test_home.h"

namespace fw {
namespace {

// A sound card with a microphone and a line input.
class TwoInputMixer : public AudioMixer {
public:
    explicit TwoInputMixer(std::string name) : AudioMixer(std::move(name)) {}
    // Both cards offer the same two input names, so an input is identified only together with its
    // card, as in "Line - Card B".
    int GetInputCount() const override { return 2; }
    std::string GetInputName(int index) const override { return index == 0 ? "Microphone" : index == 1 ? "Line" : ""; }
};

// Gives the page two known sound cards in place of whatever the computer has, so that the number
// and order of the sources are fixed. Tests store settings, open the page, choose from its lists
// and read the settings back.
class OptionsCdVoiceoverPageTest : public test::SkinnedUiTest {
protected:
    void SetUp() override {
        test::SkinnedUiTest::SetUp();
        test::ProcessHome();
        _settings.Load();
        SetSettings(&_settings);
        // The mixer list is shared by the whole process, so it is emptied before the test's cards
        // are added and again after the test.
        GetAudioMixers()->RemoveAll();
        GetAudioMixers()->Add(new TwoInputMixer("Card A"));
        GetAudioMixers()->Add(new TwoInputMixer("Card B"));
    }
    void TearDown() override {
        if (sheet.m_hWnd) sheet.DestroyWindow();
        GetAudioMixers()->RemoveAll();
        SetSettings(nullptr);
        test::SkinnedUiTest::TearDown();
    }
    // Opens the page in a sheet and shows it, so that it loads its settings.
    void Open() {
        sheet.AddPage(&page);
        ASSERT_TRUE(sheet.Create());
        ASSERT_TRUE(page.m_hWnd);
        page.OnSetActive();
    }
    CComboBox* List(int id) { return static_cast<CComboBox*>(page.GetDlgItem(id)); }
    std::string Shown(int id) {
        CComboBox* list = List(id);
        const int index = list->GetCurSel();
        // With nothing selected this gives an empty text instead of asking the list for entry -1.
        return index >= 0 ? list->GetLBText(index) : std::string();
    }
    void Choose(int id, const std::string& text) {
        ASSERT_GE(List(id)->SelectString(-1, text), 0) << text;
        // Selecting an entry from code does not notify the page, so the message a user's choice
        // would cause is sent here.
        page.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(List(id)->m_hWnd));
    }
    void Ok() {
        // Leaving the page comes before storing, as when a property sheet is closed with OK.
        page.OnKillActive();
        page.StoreOptions(IDOK);
    }

    Settings _settings;
    CPropertySheet sheet{"Options"};
    OptionsCdVoiceoverPage page;
};

TEST_F(OptionsCdVoiceoverPageTest, ShowsTheStoredChoicesAndStoresWhatIsChosen) {
    // The stored values differ from those chosen later in the test, so an entry the page fails to
    // store would be noticed.
    _settings.SetVoiceoverRate(32000);
    _settings.SetVoiceoverChannels(2);
    _settings.SetVoiceoverBits(8);
    _settings.SetVoiceoverInput("Line");
    _settings.SetVoiceoverDevice("Card B");
    _settings.SetCdCaptureInput("Microphone");
    _settings.SetCdCaptureDevice("Card A");
    _settings.SetCdAudioRate(22050);
    _settings.SetCdAudioChannels(1);
    _settings.SetCdAudioBits(16);
    Open();
    // Two channel counts times two sample sizes make four formats, mono before stereo and 8 bit
    // before 16 bit.
    EXPECT_EQ(List(OptionsCdVoiceoverPage::kVoiceoverFormat)->GetCount(), 4);
    EXPECT_EQ(List(OptionsCdVoiceoverPage::kVoiceoverFormat)->GetLBText(0), "Mono, 8 bit");
    EXPECT_EQ(List(OptionsCdVoiceoverPage::kVoiceoverFormat)->GetLBText(3), "Stereo, 16 bit");
    EXPECT_EQ(List(OptionsCdVoiceoverPage::kCdRate)->GetCount(), 5);
    EXPECT_EQ(Shown(OptionsCdVoiceoverPage::kVoiceoverFormat), "Stereo, 8 bit");
    EXPECT_EQ(Shown(OptionsCdVoiceoverPage::kVoiceoverRate), "32 kHz");
    EXPECT_EQ(Shown(OptionsCdVoiceoverPage::kVoiceoverSource), "Line - Card B");
    // Two cards with two inputs each. The CD list has "Automatic" in front of such entries.
    EXPECT_EQ(List(OptionsCdVoiceoverPage::kVoiceoverSource)->GetCount(), 4);
    EXPECT_EQ(List(OptionsCdVoiceoverPage::kCdSource)->GetLBText(0), "Automatic");
    EXPECT_EQ(Shown(OptionsCdVoiceoverPage::kCdSource), "Microphone - Card A");
    EXPECT_EQ(Shown(OptionsCdVoiceoverPage::kCdFormat), "Mono, 16 bit");
    // 22050 is shown as "22 kHz", yet 44100 as "44.1 kHz", so the stored rate cannot be worked out
    // from the text alone.
    EXPECT_EQ(Shown(OptionsCdVoiceoverPage::kCdRate), "22 kHz");
    EXPECT_TRUE(List(OptionsCdVoiceoverPage::kCdFormat)->IsWindowEnabled());

    Choose(OptionsCdVoiceoverPage::kVoiceoverFormat, "Mono, 16 bit");
    Choose(OptionsCdVoiceoverPage::kVoiceoverRate, "48 kHz");
    Choose(OptionsCdVoiceoverPage::kVoiceoverSource, "Microphone - Card A");
    Choose(OptionsCdVoiceoverPage::kCdSource, "Line - Card B");
    Choose(OptionsCdVoiceoverPage::kCdFormat, "Stereo, 8 bit");
    Choose(OptionsCdVoiceoverPage::kCdRate, "16 kHz");
    // No click is sent for this box, so the page has to read its state when it is left or stored.
    page.CheckDlgButton(OptionsCdVoiceoverPage::kSurround, BST_CHECKED);
    Ok();
    EXPECT_EQ(_settings.GetVoiceoverChannels(), 1);
    EXPECT_EQ(_settings.GetVoiceoverBits(), 16);
    EXPECT_EQ(_settings.GetVoiceoverRate(), 48000);
    // The chosen text "Microphone - Card A" is stored in two parts, the input and the device.
    EXPECT_EQ(_settings.GetVoiceoverInput(), "Microphone");
    EXPECT_EQ(_settings.GetVoiceoverDevice(), "Card A");
    EXPECT_EQ(_settings.GetCdCaptureInput(), "Line");
    EXPECT_EQ(_settings.GetCdCaptureDevice(), "Card B");
    EXPECT_EQ(_settings.GetCdAudioChannels(), 2);
    EXPECT_EQ(_settings.GetCdAudioBits(), 8);
    EXPECT_EQ(_settings.GetCdAudioRate(), 16000);
    EXPECT_EQ(_settings.GetSurroundPlayback(), 1);
}

TEST_F(OptionsCdVoiceoverPageTest, TheAutomaticCdSourceGreysTheCdFormatAndIsStoredEmpty) {
    _settings.SetCdCaptureInput("Line");
    _settings.SetCdCaptureDevice("Card A");
    // A format unlike the one the automatic source shows, so both the display and the stored
    // values have to change.
    _settings.SetCdAudioRate(22050);
    _settings.SetCdAudioChannels(1);
    _settings.SetCdAudioBits(8);
    Open();
    EXPECT_TRUE(List(OptionsCdVoiceoverPage::kCdRate)->IsWindowEnabled());
    Choose(OptionsCdVoiceoverPage::kCdSource, "Automatic");
    EXPECT_FALSE(List(OptionsCdVoiceoverPage::kCdFormat)->IsWindowEnabled());
    EXPECT_FALSE(List(OptionsCdVoiceoverPage::kCdRate)->IsWindowEnabled());
    // The greyed lists show the fixed format of the automatic source, and OK stores that format
    // over the earlier 22050 Hz, mono, 8 bit.
    EXPECT_EQ(Shown(OptionsCdVoiceoverPage::kCdFormat), "Stereo, 16 bit");
    EXPECT_EQ(Shown(OptionsCdVoiceoverPage::kCdRate), "44.1 kHz");
    Choose(OptionsCdVoiceoverPage::kCdSource, "Line - Card A");
    EXPECT_TRUE(List(OptionsCdVoiceoverPage::kCdFormat)->IsWindowEnabled()) << "another source can choose again";
    Choose(OptionsCdVoiceoverPage::kCdSource, "Automatic");
    Ok();
    // Reading with the fallback "x" tells an entry stored empty from one that is missing.
    EXPECT_EQ(_settings.GetString(HKEY_CURRENT_USER, "Capture", "CD capture input", "x", true), "");
    EXPECT_TRUE(_settings.IsDefaultCdCaptureInput());
    EXPECT_EQ(_settings.GetCdAudioRate(), 44100);
    EXPECT_EQ(_settings.GetCdAudioChannels(), 2);
    EXPECT_EQ(_settings.GetCdAudioBits(), 16);
}

TEST_F(OptionsCdVoiceoverPageTest, NamesTheCdDrivesByModelAndPathAndStoresThePath) {
    // Must exist before the page opens, because the page lists the drives it finds then.
    test::SimulatedCdDrive drive;
    const std::string text = "Simulated CD drive (" + std::string(test::SimulatedCdDrive::kPath) + ")";
    // An older setting names the drive by its letter.
    _settings.SetCdCaptureDrive(ListCdDrives().at(0).letter);
    Open();
    CComboBox* drives = List(OptionsCdVoiceoverPage::kCdDrive);
    ASSERT_EQ(drives->GetCount(), 1);
    EXPECT_EQ(drives->GetLBText(0), text);
    // The stored letter is still matched to its drive. After a choice and OK the path replaces the
    // letter.
    EXPECT_EQ(Shown(OptionsCdVoiceoverPage::kCdDrive), text);
    Choose(OptionsCdVoiceoverPage::kCdDrive, text);
    Ok();
    EXPECT_EQ(_settings.GetCdCaptureDrive(), test::SimulatedCdDrive::kPath);
}

TEST_F(OptionsCdVoiceoverPageTest, CancelWritesNothing) {
    _settings.SetVoiceoverRate(22050);
    Open();
    Choose(OptionsCdVoiceoverPage::kVoiceoverRate, "48 kHz");
    // The page is left as it would be on OK, so only the IDCANCEL passed next keeps 48000 from
    // being stored.
    page.OnKillActive();
    page.StoreOptions(IDCANCEL);
    EXPECT_EQ(_settings.GetVoiceoverRate(), 22050);
}

}  // namespace
}  // namespace fw
