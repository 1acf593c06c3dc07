/*
 * Runs the frame-grab file dialog modally without a user and checks which picture size it ends
 * with. The fixture installs a file dialog answerer that receives the window holding the dialog's
 * extra controls, lets the test's `act` operate it, and then accepts with a fixed path. Sizes flow
 * from Settings into the combo box and edit fields, and come back through GetGrabSize and Settings
 * once DoModal returns. A test therefore assigns `act` before it calls DoModal.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "app/uikit/grab_dialog.h"
#include "app/uikit/resource_modules.h"
#include "platform/text/resource_library.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui_test.h"

namespace fw {
namespace {

class GrabDialogTest : public testing::Test {
protected:
    void SetUp() override {
        test::StartTestUi();
        // The resource chain outlives a test, so it is kept here before the modules load and put
        // back at the very end of TearDown.
        _saved_chain = resources::Chain();
        _modules = std::make_unique<ResourceModules>();
        ASSERT_TRUE(_modules->Load());
        _settings.Load();
        SetSettings(&_settings);
        // Runs inside DoModal, in place of a user. It stores the handle of the extra controls
        // first, so a test can still ask about that window after the dialog has closed.
        SetFileDialogAnswerer([this](const FileDialogRequest& request) -> std::optional<FileDialogAnswer> {
            extra = request.extra_controls;
            if (act) act(extra);
            return FileDialogAnswer{"/pictures/frame.png", 1};
        });
    }
    void TearDown() override {
        // The answerer captures this fixture and the settings are one of its members, so both
        // registrations must end before the fixture is destroyed.
        SetFileDialogAnswerer(nullptr);
        SetSettings(nullptr);
        _modules.reset();
        resources::SetChain(_saved_chain);
    }
    // CB_SETCURSEL does not notify the parent, so the CBN_SELENDOK that a user's pick would cause
    // is sent by hand. `entry` counts from 0: 5 is "Same as the video" and 6 is "Custom size".
    static void Choose(HWND dialog, int entry) {
        const HWND combo = ::GetDlgItem(dialog, TGrabDlg::kSizeCombo);
        ::SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
        ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(TGrabDlg::kSizeCombo, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
    }

    Settings _settings;
    std::unique_ptr<ResourceModules> _modules;
    std::vector<std::shared_ptr<const ResourceLibrary>> _saved_chain;
    HWND extra = nullptr;
    // Optional: when empty, the answerer just accepts the dialog as it opened.
    std::function<void(HWND)> act;
};

// The stored choice is "custom" with 800 x 600, which is also the third size of the table. The
// dialog must recognise the match, open on index 2 and write that index back in place of kCustom.
TEST_F(GrabDialogTest, ACustomSizeOfTheTableOpensOnThatEntry) {
    _settings.SetFrameGrabResolution(TGrabDlg::kCustom);
    _settings.SetFrameGrabCustomWidth(800);
    _settings.SetFrameGrabCustomHeight(600);
    std::vector<std::string> entries;
    std::string selected;
    // Starts as true so that the check below fails if `act` never ran.
    bool edits_shown = true;
    act = [&](HWND dialog) {
        // A failed ASSERT leaves just this lambda; the dialog is still answered and the checks
        // after DoModal still run.
        ASSERT_TRUE(dialog);
        const HWND combo = ::GetDlgItem(dialog, TGrabDlg::kSizeCombo);
        CComboBox* box = static_cast<CComboBox*>(CWnd::FromHandle(combo));
        for (int i = 0, n = static_cast<int>(::SendMessage(combo, CB_GETCOUNT, 0, 0)); i < n; ++i)
            entries.push_back(box->GetLBText(i));
        selected = box->GetLBText(static_cast<int>(::SendMessage(combo, CB_GETCURSEL, 0, 0)));
        // Reads the field's own style bit, since IsWindowVisible would also say no when a parent
        // window is hidden.
        edits_shown = (::GetWindowLongPtr(::GetDlgItem(dialog, TGrabDlg::kWidthEdit), GWL_STYLE) & WS_VISIBLE) != 0;
    };
    TGrabDlg dialog(FALSE, "png", "frame.png", 0, "Pictures (*.png)|*.png||", nullptr);
    // Differs from 800 x 600, so the size returned below cannot have come from the source.
    dialog.SetSourceSize(720, 576);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(entries, (std::vector<std::string>{"320 x 240", "640 x 480", "800 x 600", "1024 x 768", "1280 x 720",
                                                 "Same as the video", "Custom size"}));
    EXPECT_EQ(selected, "800 x 600");
    EXPECT_EQ(dialog.ChosenId(), 2);
    EXPECT_FALSE(edits_shown) << "a size of the table needs no fields";
    EXPECT_FALSE(::IsWindow(extra)) << "the extra controls go with the dialog";
    int width = 0, height = 0;
    dialog.GetGrabSize(width, height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(_settings.GetFrameGrabResolution(), 2);
}

TEST_F(GrabDialogTest, ATypedCustomSizeIsStoredAndReturnedAndTheSourceSizeFollowsTheFrame) {
    _settings.SetFrameGrabResolution(TGrabDlg::kSourceSize);
    bool enabled_for_source = true;
    act = [&](HWND dialog) {
        enabled_for_source = ::IsWindowEnabled(::GetDlgItem(dialog, TGrabDlg::kWidthEdit));
        // The messages are sent, not posted, so the fields have already been enabled when the next
        // line looks at them.
        Choose(dialog, 6);
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dialog, TGrabDlg::kWidthEdit)));
        CWnd::FromHandle(::GetDlgItem(dialog, TGrabDlg::kWidthEdit))->SetWindowText("720");
        CWnd::FromHandle(::GetDlgItem(dialog, TGrabDlg::kHeightEdit))->SetWindowText("576");
    };
    TGrabDlg custom(FALSE, "png", "frame.png", 0, "Pictures (*.png)|*.png||", nullptr);
    custom.SetSourceSize(1440, 1080);
    ASSERT_EQ(custom.DoModal(), IDOK);
    EXPECT_FALSE(enabled_for_source) << "the frame's own size is shown, not edited";
    int width = 0, height = 0;
    custom.GetGrabSize(width, height);
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 576);
    EXPECT_EQ(_settings.GetFrameGrabResolution(), TGrabDlg::kCustom);
    EXPECT_EQ(_settings.GetFrameGrabCustomWidth(), 720);
    EXPECT_EQ(_settings.GetFrameGrabCustomHeight(), 576);

    // The second dialog opens on the custom choice stored by the first one, so the source entry
    // has to be picked explicitly.
    act = [](HWND dialog) { Choose(dialog, 5); };
    TGrabDlg source(FALSE, "png", "frame.png", 0, "Pictures (*.png)|*.png||", nullptr);
    source.SetSourceSize(1440, 1080);
    ASSERT_EQ(source.DoModal(), IDOK);
    source.GetGrabSize(width, height);
    EXPECT_EQ(width, 1440);
    EXPECT_EQ(height, 1080);
    EXPECT_EQ(_settings.GetFrameGrabCustomWidth(), 720) << "the custom size stays for next time";
}

}  // namespace
}  // namespace fw
