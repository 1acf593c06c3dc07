/*
 * Runs the file dialog with extra controls from a template, with a callback that answers in place
 * of a user, and with keys typed on a display. The template id links the parts: the fixture
 * registers a resource source that knows it, and the dialog class names it in its settings and
 * fills the controls. Their window exists only while DoModal runs, so values are read in a hook
 * when a file is chosen. Other tests cover the type names made from a filter string and the
 * pictures of the tool buttons.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/ui/controls.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/snapshot.h"
#include "support/display_test.h"
#include "ui_test.h"

namespace {

constexpr int kExtraTemplate = 9301;
constexpr int kChoice = 100, kValue = 101;

// Knows a single dialog id and returns null for anything else. The pointer it hands out refers to
// its own member, so the source has to live as long as the template is in use.
class ExtraTemplates : public fw::UiResourceSource {
public:
    ExtraTemplates() {
        // WS_CHILD and DS_CONTROL make this a dialog that sits inside another one, not a window of
        // its own.
        _extra.style = WS_CHILD | DS_CONTROL;
        _extra.cx = 240;
        _extra.cy = 24;
        _extra.items.push_back(fw::DialogItemTemplate{WC_STATIC, "Size:", IDC_STATIC, WS_CHILD | WS_VISIBLE, 0, 4, 6, 30, 10});
        _extra.items.push_back(
            fw::DialogItemTemplate{WC_COMBOBOX, "", kChoice, WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 36, 4, 80, 60});
        _extra.items.push_back(fw::DialogItemTemplate{WC_EDIT, "", kValue, WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 124, 4, 40, 13});
    }
    const fw::DialogTemplate* FindDialog(int id) const override { return id == kExtraTemplate ? &_extra : nullptr; }
    const fw::MenuTemplate* FindMenu(int) const override { return nullptr; }
    const std::vector<fw::AcceleratorEntry>* FindAccelerators(int) const override { return nullptr; }

private:
    fw::DialogTemplate _extra;
};

class SizeDialog : public CFileDialog {
public:
    SizeDialog() : CFileDialog(FALSE, "png", "frame.png", OFN_ENABLETEMPLATE, "Pictures (*.png)|*.png||") {
        // The template is named by number and looked up in the registered sources, so the fixture
        // must have added its source before DoModal.
        m_ofn.lpTemplateName = kExtraTemplate;
    }
    // Fills the extra controls once they exist; m_hWnd is their window here. The counter lets a
    // test check that this happens once per dialog.
    BOOL OnInitDialog() override {
        CFileDialog::OnInitDialog();
        SendDlgItemMessage(kChoice, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Small"));
        SendDlgItemMessage(kChoice, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Large"));
        SendDlgItemMessage(kChoice, CB_SETCURSEL, 0, 0);
        SetDlgItemText(kValue, "320");
        ++initialised;
        return TRUE;
    }
    // Runs when a file is chosen, while the edit can still be read. Cancelling does not come
    // through here, so the string then stays empty.
    void OnFileChosen() override { value_at_choice = GetDlgItemText(kValue); }
    int initialised = 0;
    std::string value_at_choice;
};

class FileDialogExtraTest : public testing::Test {
protected:
    void SetUp() override {
        fw::test::StartTestUi();
        _templates = std::make_shared<ExtraTemplates>();
        fw::AddUiResources(_templates);
    }
    void TearDown() override {
        // The answerer is global, so it is cleared here to keep it from answering the dialogs of
        // the next test.
        fw::SetFileDialogAnswerer(nullptr);
        fw::RemoveUiResources(_templates.get());
    }
    std::shared_ptr<ExtraTemplates> _templates;
};

TEST_F(FileDialogExtraTest, TheExtraControlsLiveInsideTheOpenDialogAndGoWithIt) {
    SizeDialog dialog;
    bool shown = false;
    HWND extra = nullptr;
    // Two empty steps let the dialog come up. The third puts the focus into the extra edit, so
    // that Escape is pressed inside the extra controls and still has to cancel the whole dialog.
    fw::test::Script({[] {}, [] {}, [&] {
                          extra = dialog.m_hWnd;
                          shown = extra && ::IsWindowVisible(extra);
                          const HWND combo = ::GetDlgItem(extra, kChoice);
                          ::SendMessage(combo, CB_SETCURSEL, 1, 0);
                          ::SetFocus(::GetDlgItem(extra, kValue));
                      },
                      [] { fw::input::Key(VK_ESCAPE); }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(shown) << "the controls are shown in the dialog";
    EXPECT_EQ(dialog.initialised, 1);
    // The handle was saved while the dialog was open and must no longer name a window.
    EXPECT_FALSE(::IsWindow(extra));
    EXPECT_EQ(dialog.value_at_choice, "") << "Escape in the extra controls cancels the dialog";
}

TEST_F(FileDialogExtraTest, AnAnswererSeesTheExtraControlsAndTheirValuesAreReadBeforeTheyGo) {
    // Takes the place of the user. A request without extra controls gets an empty answer, which
    // DoModal reports as IDCANCEL; otherwise the edit is changed first and a path is returned.
    fw::SetFileDialogAnswerer([](const fw::FileDialogRequest& request) -> std::optional<fw::FileDialogAnswer> {
        if (!request.extra_controls) return fw::FileDialogAnswer{};
        ::SetWindowText(::GetDlgItem(request.extra_controls, kValue), "1280");
        return fw::FileDialogAnswer{"/pictures/frame.png", 1};
    });
    SizeDialog dialog;
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetPathName(), "/pictures/frame.png");
    // OnInitDialog had set "320", so "1280" shows that the value is read after the answer and
    // before the controls go.
    EXPECT_EQ(dialog.value_at_choice, "1280");
    EXPECT_EQ(dialog.m_hWnd, nullptr);

    // The answerer is still installed, and cancelling shows that it was given no extra controls.
    CFileDialog plain(TRUE, nullptr, nullptr, OFN_ENABLETEMPLATE, "All (*.*)|*.*||");
    plain.m_ofn.lpTemplateName = 12345;  // no such template: the dialog opens without extras
    EXPECT_EQ(plain.DoModal(), IDCANCEL);
}

}  // namespace

namespace {

TEST(FileDialog, ListsEachTypeWithItsPatternsOnce) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(fw::FileDialogTypeNames("Movies (*.fwm)|*.fwm||"), Names{"Movies (*.fwm)"});
    // A filter alternates names and patterns between bars. "Video files" with "*.avi;*.mpg"
    // becomes "Video files (*.avi *.mpg)", the semicolon turning into a space, while a name that
    // already ends in its pattern does not get it twice.
    EXPECT_EQ(fw::FileDialogTypeNames("Video files|*.avi;*.mpg|All files|*||"), (Names{"Video files (*.avi *.mpg)", "All files (*)"}));
    // Brackets in the name give way to the patterns, which the toolkit filters by; other brackets stay.
    EXPECT_EQ(fw::FileDialogTypeNames("JPEG pictures (*.jpg, *.jpeg)|*.jpg;*.jpeg|Sound (stereo)|*.wav||"),
              (Names{"JPEG pictures (*.jpg *.jpeg)", "Sound (stereo) (*.wav)"}));
    EXPECT_TRUE(fw::FileDialogTypeNames("").empty());
}

// Each tool button of the file dialog shows its glyph whole, enabled or not: a button too narrow
// for its padding shows a dot.
TEST(FileDialog, ToolButtonsShowTheirGlyphs) {
    fw::test::StartTestUi();
    const char* const buttons[] = {"backButton", "forwardButton", "toParentButton", "newFolderButton", "listModeButton", "detailModeButton"};
    std::vector<fw::ui::Picture> seen;
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, "All files (*)|*||");
    fw::test::Script({[] {},
                      [&] {
                          // The pictures have to be taken from a step, since the dialog exists
                          // only during DoModal. They are stored in the order of the names.
                          for (const char* button : buttons) seen.push_back(fw::ui::PictureOfModalDialog(button));
                      },
                      [] { fw::input::Key(VK_ESCAPE); }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The loop below uses one index for both lists, so a different length must stop the test.
    ASSERT_EQ(seen.size(), std::size(buttons));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(buttons[i]);
        // Ink: brighter than the button's face and border, as the text and disabled colours are.
        int ink = 0;
        for (const std::uint32_t pixel : seen[i].pixels) {
            // Compares the brightest of the three colour bytes with 0x58 and adds one when it is
            // above. 0x405060 counts, because its largest byte is 0x60; 0x303030 does not.
            ink += std::max({(pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF}) > 0x58;
        }
        EXPECT_GE(seen[i].width, 26);
        EXPECT_GE(ink, 30);
    }
}

// The toolkit's file dialog over one of the program's windows takes the pointer and the keys itself:
// none of them goes to the window it lies over.
FW_DISPLAY_TEST(FileDialog, TakesAPathTypedOnTheDisplayOverOneOfOurWindows) {
    if (!fw::test::DisplayReady()) GTEST_SKIP() << "needs a display and xdotool";
    fw::test::StartTestUi();
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, WC_DEFAULT, "Owner", WS_POPUP | WS_VISIBLE, RECT{0, 0, 640, 480}, nullptr, 0));
    // The process id keeps runs that share the temporary directory apart.
    const std::string folder = std::filesystem::temp_directory_path() / ("typed-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The space in the name is deliberate input for the typed path, and it is why the step below
    // puts the path in quotes.
    const std::string path = folder + "/my frame.png";
    CFileDialog dialog(FALSE, nullptr, nullptr, OFN_HIDEREADONLY, "All files (*)|*||", &owner);
    // The typist looks for the window by this title, so it must agree with the pattern passed
    // below.
    dialog.m_ofn.lpstrTitle = "Typed path";
    // Ctrl+A selects whatever the name field holds, so the typed path replaces it and is not
    // appended.
    const std::vector<std::string> steps = {"sleep 0.5", "key ctrl+a", "type --delay 10 '" + path + "'", "sleep 0.3",
                                            "key Return"};
    // Keys that do not reach the dialog cancel it, so that the test fails at once.
    fw::test::Typist typist("^Typed path$", steps, [&dialog] { fw::RunOnUiThread([&dialog] { dialog.OnCancel(); }); });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(typist.Join());
    fw::PumpPending();  // a cancel posted as the dialog closed by itself runs while the dialog is there
    EXPECT_EQ(dialog.GetPathName(), path);
    std::filesystem::remove_all(folder);
}

}  // namespace
