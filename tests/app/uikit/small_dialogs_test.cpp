/*
 * Opens the small dialogs for real and checks what they show, what they return and what they leave
 * in the settings. A script is queued before DoModal and plays the user from inside the modal
 * loop: it sets controls, presses keys or calls OnOK and OnCancel, after which the test reads the
 * dialog's getters. Dialogs that remember a choice work on the Settings object registered with
 * SetSettings; it is a local of the test, so it is unregistered before the test ends. The disc
 * dialog is fed by a scripted burner whose list of discs moves on by one with each poll.
 */
#include "app/uikit/small_dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/disc/menu_dialogs.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "common/interfaces/disc_recorder.h"
#include "platform/system/clock.h"
#include "platform/ui/input.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/ui_test.h"
#include "resources/control_ids.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

class SmallDialogsTest : public testing::Test {
protected:
    void SetUp() override {
        test::StartTestUi();
        // Set before Load, because the size decides which skin library is loaded.
        _modules.SetScreenSizeForTest(SIZE{1024, 768});
        ASSERT_TRUE(_modules.Load());
        GetSkinCache()->Flush();
    }
    ResourceModules _modules;
};

TEST_F(SmallDialogsTest, AWarningGrowsWithItsTextAndAnEmptyDetailAddsNoBlankLines) {
    // The same text serves as warning and as detail. A detail of 0 means none, and then the blank
    // line that would separate the two must be missing as well.
    struct Case {
        UINT detail;
        bool has_blank_lines;
    } cases[] = {{0, false}, {54673, true}};
    int heights[2] = {};
    for (int i = 0; i < 2; ++i) {
        WarningDlg dialog(54673, cases[i].detail, nullptr);
        test::Script({[&] {
            RECT r;
            dialog.GetWindowRect(&r);
            // Measured while the dialog is open, since there is no window left after DoModal.
            heights[i] = r.bottom - r.top;
            input::Key(VK_SPACE);  // the check box has the focus first
            // Sets the box outright, so the expected 1 does not depend on what the key press did
            // to it.
            dialog.CheckDlgButton(ids::kControlDoNotShowAgain, BST_CHECKED);
            dialog.OnOK();
        }});
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.Text().find("\r\n\r\n") != std::string::npos, cases[i].has_blank_lines);
        // This placeholder may stand in the resource string, but it must not reach the user.
        EXPECT_EQ(dialog.Text().find("PRODUCT_TOKEN"), std::string::npos);
        EXPECT_EQ(dialog.DoNotShowAgain(), 1);
    }
    EXPECT_GT(heights[1], heights[0]) << "the longer text makes the taller dialog";
}

// With the choice remembered, a linked menu that returns after the chapter is stored as 2, a
// linked one without the return as 1, and a plain one as 0 whatever the return box says. The
// settings start at 3, a value that none of these choices writes, so a 3 afterwards means that
// nothing was stored.
TEST_F(SmallDialogsTest, TheAddMenuChoiceIsStoredOnlyWhenToBeRememberedAndCancelStoresNothing) {
    Settings settings;
    settings.Load();
    // Registered before the dialog is made, so that the dialog finds these settings.
    SetSettings(&settings);
    settings.SetDefaultMenu(3);
    settings.SetMinimumChapterDuration(60);
    const struct {
        int kind;  // 0 scene index, 1 plain
        bool auto_return, remember, ok;
        int stored;
    } cases[] = {{0, true, true, true, 2}, {0, false, true, true, 1}, {1, true, true, true, 0},
                 {0, true, false, true, 3}, {1, false, true, false, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << c.auto_return << c.remember << c.ok);
        // Reset for each row, because an earlier row may have stored its own values.
        settings.SetDefaultMenu(3);
        settings.SetMinimumChapterDuration(60);
        AddMenuDlg dialog(nullptr);
        std::string shown;
        test::Script({[&] {
            shown = dialog.GetDlgItemText(ids::kControlAddMenuShortestChapter);
            // CheckRadioButton clears the whole range of ids from the first to the last and then
            // sets one, so the ids of the group have to stay in order.
            dialog.CheckRadioButton(ids::kControlAddMenuLink, ids::kControlAddMenuNoLink,
                                    c.kind ? ids::kControlAddMenuNoLink : ids::kControlAddMenuLink);
            dialog.CheckDlgButton(ids::kControlAddMenuReturnAfterChapter,
                                  c.auto_return ? BST_CHECKED : BST_UNCHECKED);
            dialog.CheckDlgButton(ids::kControlAddMenuRemember, c.remember ? BST_CHECKED : BST_UNCHECKED);
            dialog.SetDlgItemText(ids::kControlAddMenuShortestChapter, "90");
            if (c.ok)
                dialog.OnOK();
            else
                dialog.OnCancel();
        }});
        EXPECT_EQ(dialog.DoModal(), c.ok ? IDOK : IDCANCEL);
        EXPECT_EQ(shown, "60");
        EXPECT_EQ(dialog.IsSceneIndex(), c.kind == 0);
        // The getter gives the state of the box even for a plain menu: the third row expects true
        // here although 0 is stored.
        EXPECT_EQ(dialog.GetAutoReturn(), c.auto_return);
        EXPECT_EQ(settings.GetDefaultMenu(), c.stored);
        // The shortest chapter is stored by OK alone and does not wait for the remember box: the
        // fourth row keeps the menu at 3 but changes the duration to 90.
        EXPECT_EQ(settings.GetMinimumChapterDuration(), c.ok ? 90 : 60);
    }
    // The object dies with this function, so the pointer to it must not stay registered.
    SetSettings(nullptr);
}

// The chapter options are the linked menu's: they stand indented under its choice, above the
// choice not to link, and not as if they belonged to that one.
TEST_F(SmallDialogsTest, TheChapterOptionsStandUnderTheLinkedMenusChoice) {
    Settings settings;
    settings.Load();
    SetSettings(&settings);
    AddMenuDlg dialog(nullptr);
    CRect link, no_link, chapter_return, shortest;
    // The four rectangles are all in screen coordinates, so they can be compared without
    // conversion.
    test::Script({[&] {
        dialog.GetDlgItem(ids::kControlAddMenuLink)->GetWindowRect(&link);
        dialog.GetDlgItem(ids::kControlAddMenuNoLink)->GetWindowRect(&no_link);
        dialog.GetDlgItem(ids::kControlAddMenuReturnAfterChapter)->GetWindowRect(&chapter_return);
        dialog.GetDlgItem(ids::kControlAddMenuShortestChapter)->GetWindowRect(&shortest);
        dialog.OnCancel();
    }});
    dialog.DoModal();
    // Further right than the choice means indented; the next two checks place the options between
    // the bottom of the one choice and the top of the other.
    EXPECT_GT(chapter_return.left, link.left);
    EXPECT_GE(chapter_return.top, link.bottom);
    EXPECT_LE(shortest.bottom, no_link.top);
    EXPECT_EQ(no_link.left, link.left);
    SetSettings(nullptr);
}

// On every screen size the skinned OK and Cancel stand apart, inside the dialog.
TEST_F(SmallDialogsTest, OkAndCancelNeverTouchEachOtherOrTheDialogsEdge) {
    Settings settings;
    settings.Load();
    SetSettings(&settings);
    for (const SIZE size : {SIZE{1024, 768}, SIZE{1920, 1080}}) {
        SCOPED_TRACE(size.cx);
        // Loads the fixture's modules anew for this size. The cache is emptied as well, or a skin
        // of the previous size could be handed over.
        _modules.SetScreenSizeForTest(size);
        ASSERT_TRUE(_modules.Load());
        GetSkinCache()->Flush();
        CreateMenuDlg dialog(nullptr);
        CRect ok, cancel, client;
        test::Script({[&] {
            dialog.GetDlgItem(IDOK)->GetWindowRect(&ok);
            dialog.GetDlgItem(IDCANCEL)->GetWindowRect(&cancel);
            // The buttons are measured on the screen but the client rectangle starts at 0, 0, so
            // they are converted before the margin is computed.
            dialog.ScreenToClient(&ok);
            dialog.ScreenToClient(&cancel);
            dialog.GetClientRect(&client);
            dialog.OnCancel();
        }});
        dialog.DoModal();
        // An empty rectangle could pass the distance checks below, so the button must first have a
        // width.
        EXPECT_GT(ok.Width(), 0);
        EXPECT_GE(cancel.left - ok.right, 4) << "a gap between the two";
        EXPECT_GE(client.right - cancel.right, 4) << "a margin to the dialog's right edge";
        EXPECT_EQ(ok.top, cancel.top);
    }
    SetSettings(nullptr);
}

// The setting starts at 1 in each row. It falls to 0 when the box is checked and OK is pressed; OK
// without the check leaves it, and so does Cancel with the check.
TEST_F(SmallDialogsTest, TheCreateMenuQuestionIsSwitchedOffOnlyByOkWithDoNotAskAgain) {
    Settings settings;
    settings.Load();
    SetSettings(&settings);
    const struct {
        int kind;
        bool remember, ok;
        int asks;
    } cases[] = {{0, true, true, 0}, {1, false, true, 1}, {1, true, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << c.remember << c.ok);
        settings.SetAskOnCreateMenu(1);
        CreateMenuDlg dialog(nullptr);
        test::Script({[&] {
            // As in the other menu dialog, the range of ids must enclose the whole radio group.
            dialog.CheckRadioButton(
                ids::kControlCreateMenuFromAlbum, ids::kControlCreateMenuInEditor,
                c.kind ? ids::kControlCreateMenuInEditor : ids::kControlCreateMenuFromAlbum);
            dialog.CheckDlgButton(ids::kControlCreateMenuRemember, c.remember ? BST_CHECKED : BST_UNCHECKED);
            if (c.ok)
                dialog.OnOK();
            else
                dialog.OnCancel();
        }});
        EXPECT_EQ(dialog.DoModal(), c.ok ? IDOK : IDCANCEL);
        EXPECT_EQ(dialog.GetKind(), c.kind);
        EXPECT_EQ(settings.GetAskOnCreateMenu(), c.asks);
    }
    // For a developer who looks at the two menu questions at both screen sizes.
    if (const char* folder = std::getenv("FW_MENU_DIALOG_PICTURES")) {
        for (const SIZE size : {SIZE{1024, 768}, SIZE{1920, 1080}}) {
            _modules.SetScreenSizeForTest(size);
            ASSERT_TRUE(_modules.Load());
            GetSkinCache()->Flush();
            const std::string suffix = std::string("_").append(std::to_string(size.cx)).append(".png");
            CreateMenuDlg create(nullptr);
            test::Script({[&] {
                // The inner brackets make the right side a std::string first; two plain character
                // pointers could not be added.
                ui::SaveWindowPicture(create.m_hWnd, folder + ("/create_menu" + suffix));
                create.OnCancel();
            }});
            create.DoModal();
            AddMenuDlg add(nullptr);
            test::Script({[&] {
                ui::SaveWindowPicture(add.m_hWnd, folder + ("/add_menu" + suffix));
                add.OnCancel();
            }});
            add.DoModal();
        }
    }
    SetSettings(nullptr);
}

// The edit opens with 5 seconds, and the 30 typed over it arrives in the member through OnOK.
TEST_F(SmallDialogsTest, SceneLengthIsReadFromItsEdit) {
    SceneDlg dialog(nullptr);
    std::string shown;
    test::Script({[&] {
        shown = dialog.GetDlgItemText(SceneDlg::kSecondsControl);
        dialog.SetDlgItemText(SceneDlg::kSecondsControl, "30");
        dialog.OnOK();
    }});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(shown, "5");
    EXPECT_EQ(dialog._seconds, 30);
}

// The last of the update choices counts as 2 and is kept even though Escape ends the dialog with
// IDCANCEL. The second dialog gets its lock and its draft mode before DoModal, so the script can
// see both already applied to the controls.
TEST_F(SmallDialogsTest, TheUpdateChoiceIsReadOnCancelTooAndLocksDisableTheirControls) {
    SoftwareUpdateDlg update(nullptr);
    test::Script({[&] {
        update.CheckRadioButton(ids::kControlUpdateAutomatic, ids::kControlUpdateNever,
                                ids::kControlUpdateNever);
        input::Key(VK_ESCAPE);
    }});
    EXPECT_EQ(update.DoModal(), IDCANCEL);
    EXPECT_EQ(update.GetChoice(), 2);

    MakeDiscAdvancedDlg advanced(nullptr);
    advanced.LockBitrateMode(true);
    advanced.SetDraftMode(1);
    // Both start as the opposite of what is expected, so a script that did not run would fail the
    // test.
    bool bitrate_enabled = true, draft_checked = false;
    test::Script({[&] {
        bitrate_enabled = advanced.GetDlgItem(ids::kControlDiscAdvancedConstantRate)->IsWindowEnabled() != 0;
        draft_checked = advanced.IsDlgButtonChecked(ids::kControlDiscAdvancedDraft) != 0;
        advanced.CheckDlgButton(ids::kControlDiscAdvancedProgressive, BST_CHECKED);
        advanced.OnOK();
    }});
    EXPECT_EQ(advanced.DoModal(), IDOK);
    EXPECT_FALSE(bitrate_enabled);
    EXPECT_TRUE(draft_checked);
    EXPECT_EQ(advanced.GetProgressive(), 1);
}

TEST_F(SmallDialogsTest, OkAndCancelAreSkinnedButtonsThatStillAnswer) {
    SceneDlg dialog(nullptr);
    bool skinned = false;
    CRect ok, cancel;
    test::Script({[&] {
                      // The handles are tested first, so the later questions are put to existing
                      // windows.
                      skinned = dialog.Buttons().Ok().m_hWnd && dialog.Buttons().Cancel().m_hWnd &&
                                dialog.Buttons().Ok().Kind() == 1 &&
                                dialog.Buttons().Ok().GetStateImage(DibButton::kNormal).IsValid() &&
                                dialog.Buttons().Cancel().GetStateImage(DibButton::kNormal).IsValid();
                      dialog.Buttons().Ok().GetWindowRect(&ok);
                      dialog.Buttons().Cancel().GetWindowRect(&cancel);
                      ui::SaveWindowPicture(dialog.m_hWnd, ::testing::TempDir() + "scene_dialog.png");
                  },
                  [&] { input::Click(dialog.Buttons().Cancel().m_hWnd, POINT{10, 10}); }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL) << "a click on the skinned Cancel closes the dialog";
    EXPECT_TRUE(skinned);
    // IntersectRect returns true when the two share an area. It also overwrites ok with the
    // result, so ok is of no use after this.
    EXPECT_FALSE(ok.IntersectRect(ok, cancel)) << "the two buttons do not overlap";
}

// A burner that answers from a list of discs, one a second: none yet, then a written disc that
// cannot be erased, then a blank one.
class ScriptedRecorder : public DiscRecorderPort {
public:
    enum class Disc { kNone, kWritten, kBlank };
    explicit ScriptedRecorder(std::vector<Disc> discs) : _discs(std::move(discs)) {}
    int GetBurnerIndexFromName(const std::string& name) override {
        ++asked;
        // An unknown name gives -1, and the other answers accept index 1 alone, so such a burner
        // is not ready and its tray stays shut.
        return name == "Burner A" ? 1 : -1;
    }
    bool IsBurnerReady(int index, int flags) override { return index == 1 && flags == 0 && Current() != Disc::kNone; }
    bool IsDiscBlank(int index) override { return index == 1 && Current() == Disc::kBlank; }
    bool IsDiscErasable(int) override { return false; }
    bool OpenBurnerTray(int index) override {
        // Notes the number of the poll, so a test can check when the tray opened and not just how
        // often.
        if (index == 1) ejected.push_back(asked);
        return true;
    }
    int asked = 0;
    std::vector<int> ejected;  // the polls at which the tray was opened

private:
    // The first lookup makes asked 1 and so selects entry 0. Past the end the last disc stays:
    // with four entries, poll 6 gives the smaller of 5 and 3, the fourth disc.
    Disc Current() const { return _discs[std::min<std::size_t>(asked - 1, _discs.size() - 1)]; }
    std::vector<Disc> _discs;
};

// Replaces the source of the recorder and leaves the rest of the waiting to the real dialog.
class WaitForScriptedDisc : public WaitForDiscDlg {
public:
    WaitForScriptedDisc(ScriptedRecorder& recorder, const std::string& name)
        : WaitForDiscDlg(name, nullptr), _recorder(recorder) {}

protected:
    DiscRecorderPort* Recorder() override {
        // A dialog that never ends by itself is cancelled, so that the test fails rather than waits.
        if (_recorder.asked > 10) PostMessage(WM_COMMAND, IDCANCEL, 0);
        return &_recorder;
    }

private:
    // A reference, so the recorder has to be declared before the dialog and outlive it.
    ScriptedRecorder& _recorder;
};

TEST_F(SmallDialogsTest, WaitingForADiscEjectsAWrittenOneAndEndsAtABlankOne) {
    using Disc = ScriptedRecorder::Disc;
    // Runs the program's clock twenty times as fast, so the polls a second apart do not slow the
    // test.
    fw::Clock::SetSpeed(20.0);
    ScriptedRecorder recorder({Disc::kNone, Disc::kWritten, Disc::kWritten, Disc::kBlank});
    WaitForScriptedDisc dialog(recorder, "Burner A");
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(recorder.asked, 4) << "once a second until the blank disc";
    // Poll 1 finds no disc and does nothing, polls 2 and 3 find the written disc and open the
    // tray, and poll 4 finds the blank one and ends with IDOK.
    EXPECT_EQ(recorder.ejected, (std::vector<int>{2, 3}));

    // A burner of another name is never there: the dialog waits for Cancel.
    ScriptedRecorder other({Disc::kBlank});
    // The blank disc is of no help here, because the name lookup gives -1. The cancel posted by
    // Recorder after eleven lookups ends the dialog.
    WaitForScriptedDisc elsewhere(other, "Burner B");
    EXPECT_EQ(elsewhere.DoModal(), IDCANCEL);
    EXPECT_TRUE(other.ejected.empty());
    // The speed is shared by the whole process, so it goes back to normal for the tests that
    // follow.
    fw::Clock::SetSpeed(1.0);
}

// Return is pressed one step before Escape, so a dialog that Return could confirm would end with
// something other than IDCANCEL.
TEST_F(SmallDialogsTest, WaitingForADiscWithoutARecorderEndsOnlyByCancel) {
    WaitForDiscDlg dialog("Burner A", nullptr);
    std::string message;
    int caption_width = 0;
    test::Script({[&] {
                      message = dialog.GetDlgItemText(WaitForDiscDlg::kMessageControl);
                      caption_width = dialog.Buttons().Cancel().CaptionWidth();
                  },
                  [&] {
                      ui::SaveWindowPicture(dialog.m_hWnd, ::testing::TempDir() + "wait_for_disc.png");
                      input::Key(VK_RETURN);
                  },
                  [] { input::Key(VK_ESCAPE); }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // Compared with the string resource and not with a literal, so a new wording does not break
    // the test.
    EXPECT_EQ(message, AString::LoadResourceString(ids::kWaitForDisc));
    EXPECT_GT(caption_width, 0) << "the skinned Cancel carries its caption";
}

}  // namespace
}  // namespace fw
