/*
 * Hosts controls by class id on a plain popup panel and checks their values, their events and what
 * they draw. SetUp registers the controls module before a test creates a control, and an id that
 * nothing serves yields no window. Events are collected in arrival order by a handler, while
 * drawing is judged by copying the panel from the screen and counting pixels in the theme's accent
 * colour.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/uikit/hosted_controls.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/time_edit.h"
#include "common/bitmap/dib_section.h"
#include "controls/module.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_test.h"

namespace fw {
namespace {

class HostedControlsTest : public testing::Test {
protected:
    void SetUp() override {
        test::StartTestUi();
        RegisterModule(controls::Module());
        _modules.SetScreenSizeForTest(SIZE{1024, 768});
        ASSERT_TRUE(_modules.Load());
        // A popup without a border at the screen's origin: its client, window and screen
        // coordinates coincide, so the control rectangles below can be used directly as areas of
        // the grabbed picture.
        ASSERT_TRUE(_panel.CreateEx(0, WC_DEFAULT, "Volume Tool", WS_POPUP | WS_VISIBLE, RECT{0, 0, 420, 200}, nullptr, 0));
    }
    void TearDown() override { _panel.DestroyWindow(); }
    ResourceModules _modules;
    CWnd _panel;
};

// The pixels of a window as the screen shows them.
void Grab(CWnd& window, DibSection& shot) {
    RECT r;
    window.GetWindowRect(&r);
    // At 24 bits a pixel takes three bytes in the order blue, green, red, which is why the
    // counting below reads p[2], p[1], p[0].
    shot.CreateDIBSection(r.right - r.left, r.bottom - r.top, 24);
    CDC* screen = CDC::FromHandle(::GetDC(nullptr));
    DibSectionDC dc(&shot, screen);
    dc.BitBlt(0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
    ::ReleaseDC(nullptr, screen->m_hDC);
}

TEST_F(HostedControlsTest, TheVolumeToolsKnobIsSetUpAndReportsATurn) {
    Rotorix knob;
    std::vector<DISPID> events;
    knob.SetEventHandler([&](DISPID id, const std::vector<VARIANT>&) { events.push_back(id); });
    ASSERT_TRUE(knob.CreateControl(CLSID_Rotorix, "Gain", WS_VISIBLE, RECT{20, 120, 52, 152}, &_panel, 1220));
    knob.SetProperty2(-180);
    knob.SetProperty3(60);
    knob.SetProperty6(0);
    knob.Method7(0, 1000);
    knob.SetValue(750);
    EXPECT_EQ(knob.GetValue(), 750);
    EXPECT_EQ(knob.GetProperty3(), 60);
    // The wrapper's window is just the host. The control draws and takes input in its child
    // window, so the pointer input goes there.
    const HWND inner = ::GetWindow(knob.m_hWnd, GW_CHILD);
    ASSERT_TRUE(inner);
    // A drag of 30 pixels straight down from the centre of the 32 x 32 control lowers the value
    // from 750 to 550.
    input::Press(inner, POINT{16, 16});
    input::MoveTo(inner, POINT{16, 46});
    input::Release(inner, POINT{16, 46});
    // The input is queued, so it has to be dispatched before the value and the events are read.
    PumpPending();
    EXPECT_EQ(knob.GetValue(), 550);
    // The press reports 3, the turn reports 1 at least once and the release reports 4. The number
    // of turn events is left open, hence a minimum of three.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), 3);
    EXPECT_EQ(events.back(), 4);
    EXPECT_NE(std::find(events.begin(), events.end(), 1), events.end());
}

TEST_F(HostedControlsTest, AClassNobodyServesMakesNoWindow) {
    HostedControlWnd nothing;
    EXPECT_FALSE(nothing.CreateControl(fw::MakeGuid("{00000000-1111-2222-3333-444444444444}"), "x", WS_VISIBLE,
                                       RECT{0, 0, 10, 10}, &_panel, 5));
    EXPECT_FALSE(nothing.m_hWnd);
}

TEST_F(HostedControlsTest, TheControlsDrawInTheTheme) {
    Rotorix knob;
    SpacePanControl panner;
    SpectrumControl spectrum;
    ASSERT_TRUE(knob.CreateControl(CLSID_Rotorix, "Gain", WS_VISIBLE, RECT{12, 12, 60, 60}, &_panel, 1220));
    ASSERT_TRUE(panner.CreateControl(CLSID_SpacePanControl, "Pan", WS_VISIBLE, RECT{70, 12, 190, 132}, &_panel, 2654));
    ASSERT_TRUE(spectrum.CreateControl(CLSID_LevelScopeControl, "Spectrum", WS_VISIBLE, RECT{200, 12, 408, 132}, &_panel, 8000));
    knob.SetProperty2(-180);
    knob.SetProperty3(60);
    knob.Method7(0, 1000);
    knob.SetValue(750);
    panner.SetPanningMode(1);
    // Spreads the three tracks apart: balances 250, 500 and 750 with front-back values 500, 600
    // and 700, so their points do not cover one another.
    for (int track : {2, 3, 4}) {
        panner.Enable(track, 1);
        panner.SetBalance(track, 250 * (track - 1));
        panner.SetFrontBack(track, 300 + 100 * track);
    }
    panner.SetCurrentTrack(3);
    float levels[32];
    // Falls evenly from 0.9 in the first band to 0.9 - 0.025 * 31 = 0.125 in the last.
    for (int i = 0; i < 32; ++i) levels[i] = 0.9f - 0.025f * static_cast<float>(i);
    spectrum.SetMeterArray(levels);
    for (int i = 0; i < 10; ++i) spectrum.SetSliderValue(i, 0.5f + 0.04f * static_cast<float>(i % 3));
    TimeEdit field;
    ASSERT_TRUE(field.CreateField(2201, &_panel, nullptr, RECT{12, 150, 132, 172}, GetThemeColor("on_accent"),
                                  GetThemeColor("accent"), GetThemeColor("text"), GetThemeColor("window")));
    field.SetMaximum(Timecode(9, 0, 0, 0));
    field.SetValue(Timecode(0, 0, 21, 8));
    // The selected part of the field is painted in the accent colour, which the last pixel count
    // depends on.
    field.SetCurrentField(TimeEdit::kSeconds);
    // Repaints the panel and its children at once; without it the screen copy could catch controls
    // before they showed their new values.
    _panel.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpPending();
    DibSection shot;
    Grab(_panel, shot);
    const COLORREF accent = GetThemeColor("accent");
    // Counts exact matches, so blended edge pixels do not add to the result. The limits below are
    // therefore modest minimums, not expected totals.
    auto count = [&](RECT area, COLORREF colour) {
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) {
                const BYTE* p = shot.PixelAddress(x, y);
                n += RGB(p[2], p[1], p[0]) == colour;
            }
        return n;
    };
    EXPECT_GT(count(RECT{12, 12, 60, 60}, accent), 10) << "the knob's travel up to its value";
    EXPECT_GT(count(RECT{200, 12, 408, 132}, accent), 1000) << "the spectrum's bars";
    EXPECT_GT(count(RECT{70, 12, 190, 132}, accent), 20) << "the current track's point";
    EXPECT_GT(count(RECT{12, 150, 132, 172}, accent), 20) << "the selected seconds";
    // Keeps the picture for viewing when the environment names a folder; the checks do not depend
    // on it.
    if (const char* folder = std::getenv("FW_SCREENSHOTS")) shot.SaveToFile(std::string(folder) + "/hosted_controls.bmp");
}

}  // namespace
}  // namespace fw
