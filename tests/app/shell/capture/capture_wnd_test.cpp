/*
 * Tests the capture window from the question about file and length to the end of a capture,
 * without a device or a visible capture window. ScriptedCapturer plays the device, Answers plays
 * the dialog, and drive speeds are written straight to the registry. A test sets these up, calls
 * BeginCapture and compares the window's state with the calls the device counted. Where a message
 * box blocks the call, the steps that close it are queued beforehand. Helpers for file names,
 * readouts and the picture panel are checked on their own.
 */
#include "app/shell/capture/capture_wnd.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../model/model_fixture.h"
#include "app/capture/capture_manager.h"
#include "app/capture/capturer.h"
#include "app/foundation/registry_key.h"
#include "app/shell/capture/capture_dlg.h"
#include "app/shell/capture/capture_panels.h"
#include "app/shell/capture/capture_readouts.h"
#include "app/shell/capture/capture_wnd_dv.h"
#include "app/uikit/message_box.h"
#include "app/uikit/resource_modules.h"
#include "platform/system/volume.h"
#include "platform/ui/ui_test.h"

namespace fw::test {
namespace {

// A capture device that answers what each test sets and counts what it is asked to do.
class ScriptedCapturer : public Capturer {
public:
    double GetCaptureDataRate() override { return rate; }
    // open keeps what was last asked for and opens is the answer given, so a test can check the
    // request and the refusal apart from each other.
    bool Activate(bool on) override {
        open = on;
        return opens;
    }
    // The device counts the call and enters the capturing state even when it then reports failure,
    // so the window has to go by the returned value.
    bool StartCapture() override {
        ++starts;
        _state = kCapturing;
        return start_succeeds;
    }
    bool StopCapture() override {
        ++stops;
        _state = kIdle;
        return true;
    }
    // The parameters have the same names as the fields and hide them, hence this->.
    bool GetCaptureCounters(int32_t& frames, int32_t& dropped) override {
        frames = this->frames;
        dropped = this->dropped;
        return true;
    }
    bool IsProxyMjpeg() override { return proxy; }
    bool IsCaptureTimeUp() override { return false; }
    void ShowConnectionHint() override { ++hints; }
    std::string GetCaptureFileExtension() override { return ".avi"; }

    double rate = 3600000;
    bool opens = true, open = false, start_succeeds = true, proxy = false;
    int starts = 0, stops = 0, hints = 0;
    int32_t frames = 0, dropped = 0;
};

// Lets the window's logic run without a real window: Create reports success and makes nothing, and
// the capturer is the one the test put in. The pointer is not owned, so the capturer has to
// outlive the window.
template <typename Base>
class Windowless : public Base {
public:
    BOOL Create(CWnd*, int, int) override { return TRUE; }
    Capturer* GetCapturer() override { return capturer; }
    Capturer* capturer = nullptr;
};

// Answers the capture dialog with a path and a length.
struct Answers : CaptureWnd::Questions {
    bool AskCapture(CaptureWnd&, std::string& path, int& max_seconds) override {
        ++asked;
        path = this->path;
        max_seconds = seconds;
        return true;
    }
    std::string path;
    int seconds = 10;
    int asked = 0;
};

// Stores a drive's speeds as if they had been measured, so the outcome does not depend on the disk
// the test runs on. 50000 is fast enough for the scripted device's 3600000 bytes a second, and
// 1000 is too slow.
void StoreSpeeds(const std::string& drive, DWORD read, DWORD write) {
    const std::string key = "Software\\Talverne Systems\\SelkaVIDEO EXPERT\\";
    RegistryKey(HKEY_CURRENT_USER, key + "ReadSpeed", true).SetDword(drive, read);
    RegistryKey(HKEY_CURRENT_USER, key + "WriteSpeed", true).SetDword(drive, write);
}

class CaptureWndTest : public ModelTest {
protected:
    void SetUp() override {
        StartTestUi();
        _modules.SetScreenSizeForTest(SIZE{1024, 768});
        ASSERT_TRUE(_modules.Load());
        _window.capturer = &_capturer;
    }
    ResourceModules _modules;
    // Declared before the window that points to it, so it is destroyed after it.
    ScriptedCapturer _capturer;
    Windowless<CaptureWndDV> _window;
};

TEST(CaptureReadouts, SpaceAndTimeLeftReadAsTheUserExpects) {
    std::string free_text, used_text;
    // Both texts use the same form. One decimal is shown while both numbers are below 10000, and
    // once one of them is larger both are rounded to whole megabytes, which turns 9999.9 into
    // 10000.
    FormatDriveSpace(9999.9, 500, free_text, used_text);
    EXPECT_EQ(free_text, "9999.9 MB");
    EXPECT_EQ(used_text, "500.0 MB");
    FormatDriveSpace(9999.9, 12000, free_text, used_text);
    EXPECT_EQ(free_text, "10000 MB");
    EXPECT_EQ(used_text, "12000 MB");

    struct Case {
        uint64_t minutes, seconds;
        const char* text;
    };
    // Seconds are left out from ten minutes on, and parts that are zero at the front are dropped.
    // A single hour, minute or second is written without the plural s.
    const Case cases[] = {{61, 0, "1 hour, 1 minute"},  {125, 30, "2 hours, 5 minutes"},
                          {10, 40, "10 minutes"},       {9, 5, "9 minutes, 5 seconds"},
                          {1, 1, "1 minute, 1 second"}, {0, 45, "45 seconds"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatCaptureTimeLeft(c.minutes, c.seconds), c.text);
    EXPECT_TRUE(RefreshesSlowly(10));
    EXPECT_FALSE(RefreshesSlowly(9));
}

TEST_F(CaptureWndTest, TheNextCaptureTakesTheNumberAfterTheTapesOwn) {
    const std::filesystem::path folder = _home.MakeFolder("tapes");
    _settings.SetDefaultTapeName("Summer 7");
    // The number at the end of the tape's name counts as used, so 7 leads to 8. Once that file
    // exists the search goes on to 9, and a name without a number starts at 1.
    EXPECT_EQ(NextCaptureFilePath(folder.string()), (folder / "Summer 8.avi").string());
    std::ofstream(folder / "Summer 8.avi") << "taken";
    // The argument may also be a file's path, in which case the folder it lies in is used.
    EXPECT_EQ(NextCaptureFilePath((folder / "Summer 8.avi").string()), (folder / "Summer 9.avi").string());
    _settings.SetDefaultTapeName("Holiday");
    EXPECT_EQ(NextCaptureFilePath(folder.string()), (folder / "Holiday 1.avi").string());
    const std::filesystem::path fresh = folder / "new";
    EXPECT_EQ(NextCaptureFilePath(fresh.string() + "/"), (fresh / "Holiday 1.avi").string());
    EXPECT_TRUE(std::filesystem::is_directory(fresh)) << "a missing folder is made";
}

TEST(CaptureDlgNames, ATypedNameLosesOnlyWhatNoFileNameTakes) {
    // Colon, bar and both slashes become dashes, the question mark a space, the asterisk an
    // underscore and the double quote a single one. Spaces are cut at the ends only, which is why
    // two remain after the 2.
    EXPECT_EQ(CaptureDlg::CleanFileName("  Trip: day 2? *best* \"cut\" a|b\\c/d  "),
              "Trip- day 2  _best_ 'cut' a-b-c-d");
    EXPECT_EQ(CaptureDlg::CleanFileName("   "), "");
}

TEST_F(CaptureWndTest, TheFolderWriteProbeLeavesAFileOfItsOldNameAlone) {
    const std::filesystem::path folder = _home.MakeFolder("chosen");
    std::ofstream(folder / "__temp.txt") << "the user's notes";
    EXPECT_TRUE(CaptureWnd::CanWriteInto(folder.string()));
    std::ifstream in(folder / "__temp.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              "the user's notes");
    // One entry in the folder means that the probe has taken its own file away again.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    EXPECT_FALSE(CaptureWnd::CanWriteInto((folder / "missing").string()));
}

TEST_F(CaptureWndTest, ASecondDriveIsCheckedBeforeAnythingOfTheOldCaptureIsDeleted) {
    // On Linux this folder is normally a file system in memory, and so a different volume from the
    // test's home. mkdtemp writes the final name into the array, so it cannot be a constant
    // string.
    char pattern[] = "/dev/shm/fw-capture-XXXXXX";
    if (!::mkdtemp(pattern))
        GTEST_SKIP() << "no second volume";
    const std::filesystem::path other = pattern;
    const std::string other_drive = MountPointOf(other.string());
    const std::string home_drive = MountPointOf(_home.Root().string());
    if (other_drive == home_drive)
        GTEST_SKIP() << "one volume only";
    // The home drive is made fast and the other slow, so a refusal can come only from checking the
    // drive of the newly chosen path.
    StoreSpeeds(home_drive, 50000, 50000);
    StoreSpeeds(other_drive, 1000, 1000);  // too slow for DV's 3.6 MB a second

    const std::filesystem::path old_capture = other / "Tape 3.avi";
    std::ofstream(old_capture) << "an earlier capture";
    std::ofstream(other / "Tape 3_1.avi") << "and its second part";
    _window.SetCaptureFile((_home.Root() / "Tape 1.avi").string());
    Answers answers;
    answers.path = old_capture.string();
    _window.SetQuestions(&answers);

    // BeginCapture does not return while its message box is open, so the steps that wait for the
    // box and close it have to be queued before the call.
    Script({[] { ASSERT_TRUE(PumpUntil([] { return GetOpenMessageBox() != nullptr; })); },
            [] { CloseOpenMessageBox(); }});
    EXPECT_FALSE(_window.BeginCapture());
    EXPECT_EQ(answers.asked, 1);
    EXPECT_EQ(_capturer.starts, 0);
    EXPECT_TRUE(std::filesystem::exists(old_capture)) << "the refused drive's files stay";
    EXPECT_TRUE(std::filesystem::exists(other / "Tape 3_1.avi"));
    std::filesystem::remove_all(other);
}

TEST_F(CaptureWndTest, ALengthOfNothingStartsNothingAndADeviceThatWillNotOpenIsNotAsked) {
    StoreSpeeds(MountPointOf(_home.Root().string()), 50000, 50000);
    _window.SetCaptureFile((_home.Root() / "Tape 1.avi").string());
    Answers answers;
    answers.path = (_home.Root() / "Tape 2.avi").string();
    answers.seconds = 0;
    _window.SetQuestions(&answers);
    EXPECT_FALSE(_window.BeginCapture());
    EXPECT_EQ(_capturer.starts, 0);
    EXPECT_TRUE(_capturer.open) << "the device stays open";

    _capturer.opens = false;
    EXPECT_FALSE(_window.BeginCapture());
    // The count is still 1 from the first attempt: a device that does not open ends the second one
    // before the question is put.
    EXPECT_EQ(answers.asked, 1);
    EXPECT_EQ(_capturer.hints, 1) << "the device's connection hint is shown instead";
}

TEST_F(CaptureWndTest, DropsBeforeTheFirstFrameAreNeverShownAndOneIsAlwaysSubtracted) {
    StoreSpeeds(MountPointOf(_home.Root().string()), 50000, 50000);
    _window.SetCaptureFile((_home.Root() / "Tape 1.avi").string());
    Answers answers;
    answers.path = (_home.Root() / "Tape 2.avi").string();
    _window.SetQuestions(&answers);
    // Three drops are already counted when no frame has arrived, and they become the base. With 5
    // drops after 100 frames the window shows 5 - 3 - 1 = 1.
    _capturer.dropped = 3;
    ASSERT_TRUE(_window.BeginCapture());
    ASSERT_EQ(_window.GetState(), CaptureWnd::kCapturing);
    EXPECT_TRUE(_window.IsScreenSaverHeld());
    EXPECT_EQ(_window.GetDroppedShown(), 0);
    _capturer.frames = 100;
    _capturer.dropped = 5;
    _window.UpdateCounters();
    EXPECT_EQ(_window.GetCapturedShown(), 100);
    EXPECT_EQ(_window.GetDroppedShown(), 1);

    // An engine report while capturing ends the capture at once; the stop reason is shown.
    Script({[] { ASSERT_TRUE(PumpUntil([] { return GetOpenMessageBox() != nullptr; })); },
            [] { CloseOpenMessageBox(); }});
    _capturer.SetDeviceTypeId(CLSID_CapturerDV);
    _window.OnEngineNotification(0, 1);
    EXPECT_EQ(_capturer.stops, 1);
    EXPECT_EQ(_window.GetState(), CaptureWnd::kPrepared);
    EXPECT_FALSE(_window.IsScreenSaverHeld());
    // Stop acts only while capturing.
    _window.StopCapture();
    EXPECT_EQ(_capturer.stops, 1);
    // Not capturing, an engine report only sets the preview's shape.
    _window.OnEngineNotification(1, 1);
    EXPECT_EQ(_capturer.stops, 1);
}

// The album opens a file by its extension: a capture named for another kind of file is written
// under its name with the capture format's extension added, as the capture dialog names it.
TEST_F(CaptureWndTest, ACaptureNamedForAnotherKindOfFileGetsTheFormatsExtension) {
    StoreSpeeds(MountPointOf(_home.Root().string()), 50000, 50000);
    _window.SetCaptureFile((_home.Root() / "Tape 1.avi").string());
    // An extension other than the format's stays and the format's is added after it, a missing one
    // is added, and .AVI is accepted because case does not matter.
    const std::pair<const char*, const char*> names[] = {
        {"Tape 2.dv", "Tape 2.dv.avi"}, {"Tape 3", "Tape 3.avi"}, {"Tape 4.AVI", "Tape 4.AVI"}};
    for (const auto& [typed, written] : names) {
        SCOPED_TRACE(typed);
        Answers answers;
        answers.path = (_home.Root() / typed).string();
        _window.SetQuestions(&answers);
        ASSERT_TRUE(_window.BeginCapture());
        EXPECT_EQ(_settings.GetCapturedVideoFile(), (_home.Root() / written).string());
        _window.StopCapture();
        // The end of the capture is reported by hand, as there is no engine to do it, so that the
        // next name starts from a finished capture.
        _window.OnCaptureEnded();
    }
}

TEST_F(CaptureWndTest, AFailedStartIsReportedAndTheWindowGoesBackToPreview) {
    StoreSpeeds(MountPointOf(_home.Root().string()), 50000, 50000);
    _window.SetCaptureFile((_home.Root() / "Tape 1.avi").string());
    Answers answers;
    answers.path = (_home.Root() / "Tape 2.avi").string();
    _window.SetQuestions(&answers);
    _capturer.start_succeeds = false;
    Script({[] { ASSERT_TRUE(PumpUntil([] { return GetOpenMessageBox() != nullptr; })); },
            [] { CloseOpenMessageBox(); }});
    _window.BeginCapture();
    EXPECT_EQ(_capturer.starts, 1);
    EXPECT_EQ(_window.GetState(), CaptureWnd::kPreviewing);
    EXPECT_FALSE(_window.IsScreenSaverHeld());
}

TEST_F(CaptureWndTest, APreviewCaptureEndsOnlyWhenTheTimeCodeJumpsMoreThanAHundredFrames) {
    // The frame counts in the steps hold for this standard's 25 frames a second.
    _settings.SetVideoStandard(1);
    struct Step {
        int32_t timecode;
        uint32_t now_ms;
        bool stops;
    };
    // 1000 ms are 25 frames.
    const Step steps[] = {
        {5000, 10000, false},  // the first sample only primes
        {0, 11000, false},     // no time code: ignored, the clock sample kept
        {5125, 11000, false},  // 125 frames in 1000 ms: 100 more than the clock, not stopped
        {5251, 12000, true},   // 126 in 1000 ms: 101 more, stopped
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.timecode);
        // The window keeps the last accepted sample between calls, so the steps depend on their
        // order. The third is measured from 5000 at 10000 ms, because the one without a time code
        // left that sample in place.
        EXPECT_EQ(_window.TimecodeJumped(step.timecode, step.now_ms), step.stops);
    }
    EXPECT_FALSE(_window.TakeStopReason().empty());
}

// The picture panel shows a column for each control the device offers, spread over the panel's
// width: a PAL device has no hue, an NTSC device has all five.
TEST_F(CaptureWndTest, ThePicturePanelShowsNoHueColumnForADeviceWithoutHue) {
    struct Panel : CaptureWndNLEVideoPanel {
        Capturer* GetCapturer() override { return capturer; }
        Capturer* capturer = nullptr;
    };
    CWnd parent;
    // The parent has to be visible, since IsWindowVisible is false for a child of a hidden window
    // whatever the child's own state is.
    ASSERT_TRUE(
        parent.CreateEx(0, WC_DEFAULT, "capture", WS_POPUP | WS_VISIBLE, RECT{0, 0, 1024, 768}, nullptr, 0));
    Panel panel;
    panel.capturer = &_capturer;
    ASSERT_TRUE(panel.Create(&parent, 0, 0));
    panel.ShowWindow(SW_SHOW);
    // Hue is the fourth control, counted from 0, so the dialog id and PictureSlider(3) mean the
    // same slider.
    const UINT hue = CaptureWndNLEVideoPanel::kFirstSlider + 3;
    for (const int standard : {MovieFormat::kPal, MovieFormat::kNtsc}) {
        SCOPED_TRACE(standard);
        _settings.SetVideoStandard(standard);
        // The layout has to be asked for again after each change of standard. PAL comes first, so
        // the NTSC round also shows that a hidden column comes back.
        panel.LayoutForCapturer();
        const int columns = standard == MovieFormat::kNtsc ? 5 : 4;
        ASSERT_EQ(panel.GetColumnCount(), columns);
        EXPECT_EQ(panel.PictureSlider(3).IsWindowVisible() != FALSE, columns == 5);
        CWnd* slider = panel.GetDlgItem(static_cast<int>(hue));
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->IsWindowVisible() != FALSE, columns == 5);
        // Evenly spread, the first and the last column at the panel's two column places.
        const int step = panel.ColumnLeft(1) - panel.ColumnLeft(0);
        EXPECT_GT(step, 0);
        for (int column = 1; column < columns; ++column)
            EXPECT_EQ(panel.ColumnLeft(column) - panel.ColumnLeft(column - 1), step);
        int shown = 0;
        for (int i = 0; i < 5; ++i)
            shown += panel.PictureSlider(i).IsWindowVisible() ? 1 : 0;
        EXPECT_EQ(shown, columns);
    }
    panel.DestroyWindow();
    parent.DestroyWindow();
}

}  // namespace
}  // namespace fw::test
