// The video output panel and the make-tape page as they are laid out on a small and on a large
// screen: every control that shows lies inside its window and none covers another.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../model/model_fixture.h"
#include "app/capture/capture_manager.h"
#include "app/capture/deck.h"
#include "app/capture/output_manager.h"
#include "app/capture/outputter.h"
#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "app/foundation/timecode.h"
#include "app/model/movie.h"
#include "app/modules.h"
#include "app/program_start.h"
#include "app/shell/options/options_make_video_page.h"
#include "app/shell/output/video_conformer.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "platform/system/registry.h"
#include "platform/text/resource_library.h"
#include "platform/ui/dialog.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/ui_test.h"
#include "support/test_home.h"

namespace fw {
namespace {

// The least that makes the page treat a device as a recorder, so its options can be laid out
// without any hardware.
class DvOutputter : public Outputter {
public:
    DvOutputter() {
        _type = kDv1394;
        _name = "DV camcorder";
    }
    bool CanRecordToTape() override { return true; }
};

class PanelOnMovie : public VideoConformer {
public:
    explicit PanelOnMovie(Movie* movie) : _movie(movie) {}
    // Shutdown is called here, while this class's GetMovie still answers. Once the base destructor
    // runs, a virtual call no longer reaches the override. The movie is not owned and must outlive
    // the panel.
    ~PanelOnMovie() override { Shutdown(); }
    Movie* GetMovie() override { return _movie; }

private:
    Movie* _movie;
};

// The shown children of a window, in its client coordinates.
std::vector<std::pair<int, CRect>> ShownChildren(CWnd& window) {
    std::vector<std::pair<int, CRect>> shown;
    // Only direct children are visited, from the first one through its following siblings.
    for (CWnd* child = window.GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
        // The style bit tells whether the control itself is meant to show, even if a parent window
        // is hidden.
        if (!(child->GetStyle() & WS_VISIBLE))
            continue;
        CRect r;
        child->GetWindowRect(&r);
        // GetWindowRect gives screen coordinates; the checks compare against the client area,
        // which starts at 0, 0.
        window.ScreenToClient(&r);
        shown.emplace_back(child->GetDlgCtrlID(), r);
    }
    return shown;
}

// Writes a picture of the window to $FW_SCREENSHOTS/NAME-WIDTHxHEIGHT.png when that folder is given.
void SavePicture(CWnd& window, const std::string& name, SIZE screen) {
    // Without the variable nothing is written and the test is unaffected. With it, the panel on
    // the small screen is saved as tape-panel-1024x768.png.
    if (const char* folder = std::getenv("FW_SCREENSHOTS")) {
        EXPECT_TRUE(ui::SaveWindowPicture(window.GetSafeHwnd(), std::string(folder) + "/" + name + "-" +
                                                                     std::to_string(screen.cx) + "x" +
                                                                     std::to_string(screen.cy) + ".png"));
    }
}

void ExpectLaidOut(CWnd& window, const char* what) {
    CRect client;
    window.GetClientRect(&client);
    const auto shown = ShownChildren(window);
    // An empty window would pass both loops without a single check, so a minimum number of shown
    // controls is required first.
    EXPECT_GE(shown.size(), 4u) << what;
    for (size_t i = 0; i < shown.size(); ++i) {
        const CRect& r = shown[i].second;
        // Right and bottom edges lie just outside a rectangle, so a control may end exactly at the
        // client's edge.
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
            << what << ": control " << shown[i].first << " is cut off";
        // Starting after i takes each pair once and never compares a control with itself.
        for (size_t j = i + 1; j < shown.size(); ++j) {
            CRect both;
            // IntersectRect reports only a shared area. Controls that merely touch, one ending at
            // 50 and the next starting at 50, do not count as overlapping.
            EXPECT_FALSE(both.IntersectRect(r, shown[j].second))
                << what << ": controls " << shown[i].first << " and " << shown[j].first << " overlap";
        }
    }
}

class OutputWindowsLookTest : public testing::TestWithParam<SIZE> {
protected:
    void SetUp() override {
        test::StartTestUi();
        // The resource chain is shared by the whole process. It is saved before the modules load
        // and put back in TearDown, so that later tests find the libraries they had.
        _saved_chain = resources::Chain();
        _modules = std::make_unique<ResourceModules>();
        // The screen size must be set before Load, so that the modules are loaded for the size
        // under test.
        _modules->SetScreenSizeForTest(GetParam());
        ASSERT_TRUE(_modules->Load());
        // Skins cached by an earlier test may belong to another screen size. TearDown flushes
        // again for the same reason.
        GetSkinCache()->Flush();
        ASSERT_TRUE(test::StartProgramOn(_settings));
        Timecode::SetStandardRate(true);
    }
    void TearDown() override {
        DestroyOutputManager();
        DestroyDeckHolder();
        DestroyCaptureManager();
        // The settings are withdrawn before this fixture's member is destroyed, and after the
        // managers have gone.
        SetSettings(nullptr);
        CloseRegistry();
        GetSkinCache()->Flush();
        _modules.reset();
        resources::SetChain(_saved_chain);
    }

    // Declared first, the home is destroyed last, after the settings and modules.
    test::TestHome _home;
    Settings _settings;
    std::unique_ptr<ResourceModules> _modules;
    std::vector<std::shared_ptr<const ResourceLibrary>> _saved_chain;
};

TEST_P(OutputWindowsLookTest, ThePanelShowsItsStatusSummaryAndButtonsApart) {
    Movie movie;
    // One clip of 250 frames, so that the panel has a movie to summarise; UpdateTimes follows the
    // change to the list.
    movie.GetClipList()->AddTail(test::MakeClip(2, 0, 250, track::kVideo1).Get());
    movie.GetClipList()->UpdateTimes();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, WC_DEFAULT, "Make movie", WS_POPUP | WS_VISIBLE, RECT{0, 0, 1200, 700},
                                nullptr, 0));
    {
        // The inner block makes the panel shut down before its parent window is destroyed, and
        // before the movie it points to goes.
        PanelOnMovie panel(&movie);
        ASSERT_TRUE(panel.CreatePanel(&parent, 0, 0));
        panel.Activate(true);
        // The panel's steps come to rest, as its timer brings them there.
        for (int step = 0; step < 4; ++step)
            panel.Step();
        // The layout is checked only once the panel is idle, since its buttons and texts may
        // differ while it is still stepping.
        EXPECT_EQ(panel.GetState(), IDLE);
        for (const UINT summary : {Conformer::kVideoCaption, Conformer::kVideoDescription, Conformer::kAudioCaption,
                                   Conformer::kAudioDescription}) {
            CWnd* label = panel.GetDlgItem(summary);
            ASSERT_NE(label, nullptr) << summary;
            EXPECT_TRUE(label->GetStyle() & WS_VISIBLE) << summary;
        }
        EXPECT_NE(panel.GetDlgItem(Conformer::kPlayCommand), nullptr);
        EXPECT_TRUE(panel.GetDlgItem(Conformer::kPlayCommand)->GetStyle() & WS_VISIBLE);
        ExpectLaidOut(panel, "panel");
        SavePicture(panel, "tape-panel", GetParam());
        panel.Activate(false);
    }
    parent.DestroyWindow();
}

TEST_P(OutputWindowsLookTest, ThePageShowsTheRecorderOptionsApart) {
    CPropertySheet sheet("Options");
    OptionsMakeVideoPage page;
    page.LoadOptions();
    sheet.AddPage(&page);
    ASSERT_TRUE(sheet.Create());
    sheet.ShowWindow(SW_SHOW);
    page.OnSetActive();
    // The same window is checked twice: first with the device the page opened with, then with a
    // recorder, whose extra controls are hidden until then and would not be covered by this first
    // check.
    ExpectLaidOut(page, "screen page");
    SavePicture(sheet, "make-tape-page-screen", GetParam());

    RefPtr<DvOutputter> dv(new DvOutputter);
    page.SetPageOutputter(dv.Get());
    page.ShowDeviceOptions();
    ExpectLaidOut(page, "recorder page");
    SavePicture(sheet, "make-tape-page-camcorder", GetParam());
    // The window is destroyed while the page and the recorder, both locals of this test, still
    // exist.
    sheet.DestroyWindow();
}

// Each test above runs once per size, on a 4:3 and on a 16:9 screen, which makes four runs.
INSTANTIATE_TEST_SUITE_P(Screens, OutputWindowsLookTest, testing::Values(SIZE{1024, 768}, SIZE{1920, 1080}));

}  // namespace
}  // namespace fw
