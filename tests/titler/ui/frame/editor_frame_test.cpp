/*
 * Drives the title editor's live windows and checks the result both in window state and in the
 * document model. Most tests run on one of two fixtures: one hosts the frame as a child of a
 * control's window, the other adds a pointer to the frame and a helper that types a text layer. A
 * test sends a command or message, pumps the queue so posted work finishes, then compares
 * documents, bars and rectangles. Modal dialogs are answered by steps scripted beforehand, which
 * run inside the dialog's own loop, so a script must be set before the call that opens the dialog.
 * Frame, library, channel manager and settings are reached through global accessors, so tests put
 * back several of the values they change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "components/imaging/file_dib.h"
#include "platform/system/clock.h"
#include "platform/text/resource_library.h"
#include "platform/ui/dataobject.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/keyboard_layout.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/ui_test.h"
#include "resources/command_ids.h"
#include "support/answered_boxes.h"
#include "support/display_test.h"
#include "support/test_home.h"
#include "titler/control/control_module.h"
#include "titler/control/control_settings.h"
#include "titler/control/editor_fixture.h"
#include "titler/control/kiro_ctrl.h"
#include "titler/control/system_settings.h"
#include "titler/klang/frame.h"
#include "titler/model/button_info.h"
#include "titler/model/dnode.h"
#include "titler/model/folio_doc.h"
#include "titler/model/font.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/ramp.h"
#include "titler/model/style_doc.h"
#include "titler/model/title_archive.h"
#include "titler/model/undoer.h"
#include "titler/render/glyph.h"
#include "titler/render/typeface.h"
#include "titler/ui/albums/button_album.h"
#include "titler/ui/albums/font_popup.h"
#include "titler/ui/albums/kiro_library.h"
#include "titler/ui/frame/doc_template.h"
#include "titler/ui/frame/editor_windows.h"
#include "titler/ui/frame/folio_frame.h"
#include "titler/ui/kit/mode_toolbar.h"
#include "titler/ui/kit/skin.h"
#include "titler/ui/panels/background_dialog.h"
#include "titler/ui/panels/custom_color_dialog.h"
#include "titler/ui/panels/editor_commands.h"
#include "titler/ui/panels/editor_toolbars.h"
#include "titler/ui/panels/justify_bar.h"
#include "titler/ui/view/graphic_doc_commands.h"
#include "titler/ui/view/kgen_view.h"

namespace fw::titler {
namespace {

// A packed bitmap's header: width, height, bit count, compression, used colours.
std::vector<std::uint8_t> Header(std::int32_t width, std::int32_t height, std::uint16_t bits, std::uint32_t compression = 0,
                                 std::uint32_t used = 0) {
    // Room for the 40-byte header, 256 palette entries of 4 bytes (1024) and 4096 bytes after
    // them. Everything not written below stays zero, including the image-size field, so a reader
    // of this header has to work sizes out from width, height and bit count.
    std::vector<std::uint8_t> header(40 + 1024 + 4096, 0);
    const std::int32_t size = 40;
    std::memcpy(&header[0], &size, 4);
    std::memcpy(&header[4], &width, 4);
    // The height is signed: a positive one means rows stored bottom-up, a negative one top-down.
    // The tests below pass 3 and -3 to get the same picture size in both orders.
    std::memcpy(&header[8], &height, 4);
    std::memcpy(&header[14], &bits, 2);
    std::memcpy(&header[16], &compression, 4);
    std::memcpy(&header[32], &used, 4);
    return header;
}

TEST(BitmapHeaderView, StridesPalettesAndPixelAddresses) {
    struct Case {
        std::int32_t width;
        std::uint16_t bits;
        std::uint32_t compression;
        int stride, palette;
    };
    // Strides round up to whole 4-byte units: 5 pixels of 24 bits are 15 bytes, so 16; 9 pixels of
    // 1 bit take 2 bytes, so 4. Palettes hold 4 bytes an entry: 2 entries give 8, 16 give 64, 256
    // give 1024. The two 16-bit cases differ only in compression: value 3 adds three 4-byte colour
    // masks, 12 bytes, and value 0 adds nothing.
    const Case cases[] = {{1, 24, 0, 4, 0},  {5, 24, 0, 16, 0}, {9, 1, 0, 4, 8},   {3, 4, 0, 4, 64},
                          {3, 8, 0, 4, 1024}, {3, 16, 3, 8, 12}, {3, 16, 0, 8, 0},  {3, 32, 0, 12, 0}};
    for (const Case& c : cases) {
        const auto header = Header(c.width, 2, c.bits, c.compression);
        DIB_INFO info(header.data());
        EXPECT_EQ(c.stride, info.Stride()) << c.width << "x" << c.bits;
        EXPECT_EQ(c.palette, info.PaletteSize()) << c.width << "x" << c.bits;
        // Two rows, palette and header together. For 3 pixels of 8 bits that is 2 * 4 + 1024 + 40
        // = 1072 bytes.
        EXPECT_EQ(std::uint32_t(2 * c.stride + c.palette + 40), info.PackedSize());
    }
    const auto bottom_up = Header(5, 3, 24);
    DIB_INFO up(bottom_up.data());
    EXPECT_EQ(up.Bits() + 2 * 16, up.Pixel(0, 0)) << "row 0 of a bottom-up bitmap is stored last";
    // Row 2 is the last of three and so stored first, which leaves only the column offset: 4
    // pixels of 3 bytes, 12 bytes in.
    EXPECT_EQ(up.Bits() + 3 * 4, up.Pixel(4, 2));
    // Columns run from 0 to 4, so x equal to the width is already outside and yields null rather
    // than an address in the row's padding.
    EXPECT_EQ(nullptr, up.Pixel(5, 0));
    EXPECT_EQ(nullptr, up.Pixel(0, -1));
    const auto top_down = Header(5, -3, 24);
    DIB_INFO down(top_down.data());
    EXPECT_EQ(down.Bits(), down.Pixel(0, 0));
    // Top-down, row 1 starts one stride of 16 bytes after row 0, and column 1 lies 3 bytes
    // further.
    EXPECT_EQ(down.Bits() + 16 + 3, down.Pixel(1, 1));
    // An 8-bit bitmap would have 256 entries by default. With 16 declared as used the palette is
    // 16 * 4 = 64 bytes, which also moves the start of the pixels.
    const auto used = Header(4, 1, 8, 0, 16);
    EXPECT_EQ(64, DIB_INFO(used.data()).PaletteSize()) << "the used-colour count wins";
    // A view over no header at all must answer with zero and null instead of reading through the
    // pointer.
    EXPECT_EQ(0, DIB_INFO(nullptr).Stride());
    EXPECT_EQ(nullptr, DIB_INFO(nullptr).Pixel(0, 0));
}

// Fixture for tests that need the frame inside a hosting control. The base teardown has to run
// before the check, because the check is about what is left once the control's window has gone: a
// frame still registered here would be found by the next test.
struct EditorFrame : testing::EditorFrameInHost {
    void TearDown() override {
        EditorFrameInHost::TearDown();
        EXPECT_EQ(nullptr, FOLIO_FRAME::Get()) << "the frame goes with the control's window";
    }
};

// The link is checked from both ends, the frame's parent and the control's editor window, and the
// frame's client area has to match the control's 600 by 300 exactly.
TEST_F(EditorFrame, FillsTheControlsWindowAsItsChild) {
    EXPECT_EQ(control->ControlWindow(), frame->GetParent());
    EXPECT_EQ(frame, control->EditorWindow());
    CRect r;
    frame->GetClientRect(&r);
    EXPECT_EQ(600, r.Width());
    EXPECT_EQ(300, r.Height());
}

TEST_F(EditorFrame, IdleRunsInSlicesAndContinuesWhereTheSliceStopped) {
    // The editor's own idle work from its start ends first: a run of it still going on would
    // leave the continuation timer armed when the passes below begin.
    ASSERT_TRUE(fw::test::PumpUntil([&] { return !frame->IdleTimerArmed() && !frame->IdlePending(); }, 20000));
    std::vector<int> passes;
    std::vector<bool> continued;  // whether the continuation timer was armed when the pass ran
    std::vector<DWORD> begun, ended;
    // Stands in for the editor's idle work. It returns 1 while work remains and 0 when done. Seven
    // passes of at least 30 ms take 210 ms or more, which cannot fit in one 100 ms run, so at
    // least one continuation by timer is forced.
    frame->idle_routine = [&](int pass) {
        passes.push_back(pass);
        continued.push_back(frame->IdleTimerArmed());
        begun.push_back(timeGetTime());
        Clock::SleepMs(30);
        ended.push_back(timeGetTime());
        // The pass has already been recorded, so the seventh call sees a size of 7 and returns 0,
        // which ends the work.
        return passes.size() < 7 ? 1 : 0;
    };
    EXPECT_TRUE(frame->RequestIdle());
    EXPECT_TRUE(frame->RequestIdle());
    EXPECT_TRUE(frame->IdlePending()) << "a second request posts nothing more";
    // A slow machine may run the continuation within the same turn of the loop as the first run,
    // so the runs are told apart by the timer's state as each pass saw it, not by when we look.
    ASSERT_TRUE(fw::test::PumpUntil([&] { return passes.size() == 7; }, 20000));
    for (std::size_t i = 0; i < passes.size(); ++i)
        EXPECT_EQ(int(i), passes[i]) << "the continuation goes on with the next pass";
    // Index of the first pass that saw the timer armed, which equals the number of passes the
    // first run made. If no pass saw it, the search gives 7 and the upper bound below fails.
    const auto first_run = std::size_t(std::find(continued.begin(), continued.end(), true) - continued.begin());
    // The first run stops once 100 ms have passed. Each pass takes at least 30 ms, so it stops
    // within five passes however slow the machine; and it went on past every pass that ended
    // before 100 ms had passed.
    ASSERT_GE(first_run, 1u);
    EXPECT_LE(first_run, 5u);
    // The pass before the run's last one must have ended inside the limit, or the run would have
    // stopped there. With four passes in the first run, pass 2 ends near 90 ms, so pass 3 still
    // starts and ends near 120 ms. The subtraction is unsigned, so it stays right when the
    // millisecond clock wraps.
    if (first_run >= 2) {
        EXPECT_LT(ended[first_run - 2] - begun[0], DWORD(kIdleRunMs));
    }
    EXPECT_TRUE(std::all_of(continued.begin() + std::ptrdiff_t(first_run), continued.end(), [](bool armed) { return armed; }))
        << "every later run is the timer's continuation";
    // The timer is waited for rather than tested at once, since the last pass returns 0 before the
    // frame has dealt with that answer.
    ASSERT_TRUE(fw::test::PumpUntil([&] { return !frame->IdleTimerArmed(); }, 20000))
        << "the run that ends stops the timer";
}

TEST_F(EditorFrame, TheSetUpStopsAfterABoxWhenTheLanguageLibraryOrItsTextsAreMissing) {
    KiroModule& module = KiroModule::Get();
    // Takes the place of the user for message boxes: each box is recorded with its text and type
    // and answered, so a failing load cannot block the test.
    fw::test::AnsweredBoxes answered;
    EXPECT_TRUE(module.LoadLanguageLibrary(resources::LibraryPath(resources::kLanguageLibrary)));
    EXPECT_TRUE(answered.shown.empty());

    const std::string missing = resources::LibraryPath("NoSuchLanguage");
    EXPECT_FALSE(module.LoadLanguageLibrary(missing));
    ASSERT_EQ(1u, answered.shown.size());
    EXPECT_EQ("Unable to load resource library " + missing, answered.shown[0].text);

    // A library that opens but holds none of the editor's texts, with none in the chain either.
    const auto chain = resources::Chain();
    const std::string skins = resources::LibraryPath("KiroRes1024");
    // The skin library replaces the whole chain. If the language library stayed in it, its texts
    // would still be found and the load would not fail.
    resources::SetChain({ResourceLibrary::Open(skins)});
    EXPECT_FALSE(module.LoadLanguageLibrary(skins));
    resources::SetChain(chain);
    ASSERT_EQ(2u, answered.shown.size());
    EXPECT_EQ("Unable to load language library", answered.shown[1].text);
}

TEST_F(EditorFrame, AMissingTypefaceIsNamedInAWarningAndTheInstalledOnesPass) {
    fw::test::AnsweredBoxes answered;
    // The result means that something is missing: false when every required typeface is there,
    // true after a warning was shown.
    EXPECT_FALSE(KiroModule::Get().CheckRequiredFonts()) << "the default and the dialog typeface are installed";
    EXPECT_TRUE(answered.shown.empty());

    EXPECT_TRUE(KiroModule::CheckFaces("Nowhere Installed Sans", "MS Sans Serif"));
    ASSERT_EQ(1u, answered.shown.size());
    EXPECT_NE(std::string::npos, answered.shown[0].text.find("\"Nowhere Installed Sans\"")) << answered.shown[0].text;
    // The type value also carries the box's buttons, so it is masked down to the icon bits before
    // the comparison.
    EXPECT_EQ(UINT(MB_ICONWARNING), answered.shown[0].type & MB_ICONMASK);
    // The first name is an installed typeface, so the second box can come only from the empty
    // dialog name; the count rises from 1 to 2.
    EXPECT_TRUE(KiroModule::CheckFaces("Arial", ""));
    EXPECT_EQ(2u, answered.shown.size()) << "a dialog face that is no face fails alone";
}

TEST_F(EditorFrame, AnAllocationThatFailsInTheIdleRenderClearsTheTitleAndSaysSo) {
    // Idle work left from the start has to finish first. Its passes would otherwise be counted in
    // runs below and the failure would hit a render that does not involve this title.
    ASSERT_TRUE(fw::test::PumpUntil([&] { return !frame->IdleTimerArmed() && !frame->IdlePending(); }, 20000));
    KGEN_DOC* preview = KiroModule::Get().PreviewDocument();
    ASSERT_TRUE(preview);
    auto* field = new FIELD;
    // The temporary KPTR holds the new object until the end of the statement, so the object is
    // alive for the whole call.
    field->SetFont(KPTR<FONT>(new FONT("Arial", 80)).get());
    field->SetFbox(KPTR<FBOX>(new FBOX(-300, 150, 300, -150)).get());
    preview->GetRoot()->Attach(field, kAttachLastChild);
    field->FillFromText("Lost");
    ASSERT_TRUE(preview->GetRoot()->FirstChild());

    fw::test::AnsweredBoxes answered;
    // The real render is kept so that the replacement can pass work on to it and so that it can be
    // put back afterwards.
    const auto render = frame->idle_routine;
    int runs = 0;
    // The render's passes run as usual until one cannot get its memory.
    frame->idle_routine = [&](int pass) {
        // The first two passes really render, so the failure comes in the middle of the work, with
        // a partly built picture to clean up, and not before anything has started.
        if (++runs == 3)
            throw std::bad_alloc();
        return render(pass);
    };
    EXPECT_TRUE(frame->RequestIdle());
    ASSERT_TRUE(fw::test::PumpUntil([&] { return !answered.shown.empty(); }, 20000));
    // The replacement refers to runs and render, which are local to this test, so it must not stay
    // installed after the test ends.
    frame->idle_routine = render;
    EXPECT_EQ(ModelMessage(kMsgOutOfMemory), answered.shown[0].text);
    EXPECT_EQ(nullptr, preview->GetRoot()->FirstChild()) << "the title starts again empty";
    // The glyph cache is emptied along with the title, which gives back the memory held by
    // rendered letters.
    EXPECT_EQ(0, GetGlyphCache().Count());
}

TEST_F(EditorFrame, CloseGoesToTheHostAndTheFrameStays) {
    // Closing is asked for in two ways, by system command and by message. Both must arrive at the
    // host as WM_CLOSE, hence the count of 2 below, and neither may destroy the frame, since that
    // decision is the host's.
    frame->SendMessage(WM_SYSCOMMAND, 0xF060, 0);
    frame->SendMessage(WM_CLOSE);
    fw::PumpPending();
    EXPECT_EQ(2, std::count(host.messages.begin(), host.messages.end(), UINT(WM_CLOSE)));
    EXPECT_TRUE(::IsWindow(frame->m_hWnd));
}

TEST_F(EditorFrame, AZeroSizeParksTheFrameAndAnyOtherSizeBringsItBack) {
    // At zero size the frame is moved to another parent but not destroyed, so the later resize can
    // give back the same window with its state.
    control->ControlWindow()->MoveWindow(0, 0, 0, 0);
    fw::PumpPending();
    EXPECT_TRUE(frame->IsParked());
    EXPECT_NE(control->ControlWindow(), frame->GetParent());
    control->ControlWindow()->MoveWindow(0, 0, 500, 280);
    fw::PumpPending();
    EXPECT_FALSE(frame->IsParked());
    EXPECT_EQ(control->ControlWindow(), frame->GetParent());
}

TEST_F(EditorFrame, TheClientTakesItsButtonsAndTheViewItsPlaceFromTheEditorSkin) {
    ASSERT_TRUE(control->StartCompose());
    const RECT& place = frame->ViewRectangle();
    EXPECT_LT(place.left, place.right);
    EXPECT_TRUE(frame->Client().AcceptButton().m_hWnd);
    EXPECT_TRUE(frame->Client().CancelButton().m_hWnd);
    CRect accept;
    frame->Client().AcceptButton().GetWindowRect(&accept);
    // The button's rectangle comes in screen coordinates, while the button area is in the client
    // window's own, so it is converted before the two are compared.
    frame->Client().ScreenToClient(&accept);
    const RECT& area = frame->Client().ButtonArea();
    EXPECT_GE(accept.left, area.left);
    EXPECT_LE(accept.bottom, area.bottom);
    // Their words are the language library's, shown as tips when the pointer rests on them.
    for (auto [button, id] : {std::pair{&frame->Client().AcceptButton(), kAcceptTip},
                              std::pair{&frame->Client().CancelButton(), kCancelTip}}) {
        const std::string tip = LoadTranslatedString(id);
        // An empty expected text would equal the empty answer for a button without a tip, and the
        // comparison below would then prove nothing.
        ASSERT_FALSE(tip.empty()) << id;
        CRect r;
        button->GetClientRect(&r);
        EXPECT_EQ(tip, fw::ui::ToolTipAt(button->m_hWnd, r.CenterPoint())) << id;
    }
    // Were both texts the same, the loop above could not tell a swapped pair of tips from a
    // correct one.
    EXPECT_NE(LoadTranslatedString(kAcceptTip), LoadTranslatedString(kCancelTip));
}

// A window larger than the skin goes to the view, which keeps its shape and grows as far as the
// room allows: the album column and its buttons keep their margin from the right edge, the bars
// below the view move down with it, and a smaller window brings the skin's own layout back.
TEST_F(EditorFrame, AWindowLargerThanTheSkinGrowsTheViewAndKeepsTheAlbumColumnAtTheRightEdge) {
    ASSERT_TRUE(control->StartCompose());
    PhotoshopDoc* skin = GetSkinManager()->GetSkin(kSkinEditor);
    ASSERT_TRUE(skin);
    const int width = skin->Width(), height = skin->Height();
    // One measurement of the layout at a given window size. View, library and bar positions are in
    // the frame's coordinates, the accept button in those of the client window, so each is
    // compared only with the same member of another Place.
    struct Place {
        CRect view, library, accept, frame;
        std::set<LONG> bar_tops;
        CSize canvas_outside, canvas_inside;
    };
    // Resizes the control's window, lets the layout settle and reads it back. Pumping comes before
    // any reading, since part of the layout may still wait in the queue.
    auto measure = [&](int w, int h) {
        control->ControlWindow()->MoveWindow(0, 0, w, h);
        fw::PumpPending();
        Place p{frame->ViewRectangle(), {}, {}, {}, {}, {}, {}};
        KGEN_VIEW* canvas = GetDocumentView(KiroModule::Get().PreviewDocument());
        CRect outside, inside;
        canvas->GetWindowRect(&outside);
        // The window and client sizes of the view are equal only if no scroll bar takes room from
        // the client area.
        canvas->GetClientRect(&inside);
        p.canvas_outside = outside.Size(), p.canvas_inside = inside.Size();
        frame->Library()->GetWindowRect(&p.library);
        frame->ScreenToClient(&p.library);
        frame->Client().AcceptButton().GetWindowRect(&p.accept);
        frame->Client().ScreenToClient(&p.accept);
        frame->GetClientRect(&p.frame);
        // Hidden bars keep whatever position they last had, so they are left out. Bars on one line
        // share a top and fall together in the set, which leaves one entry for each line, the
        // highest first.
        for (CToolBar* bar : frame->Bars())
            if (bar->IsWindowVisible()) {
                CRect own;
                bar->GetWindowRect(&own);
                frame->ScreenToClient(&own);
                p.bar_tops.insert(own.top);
            }
        return p;
    };
    // The baseline for everything below: at exactly the skin's size the layout is the skin's own.
    const Place skin_sized = measure(width, height);
    EXPECT_EQ(width, skin_sized.frame.Width());
    ASSERT_FALSE(skin_sized.bar_tops.empty());
    const double shape = double(skin_sized.view.Width()) / skin_sized.view.Height();
    // Room grows mostly to the side, then mostly downwards, and the last pair of zeros returns to
    // the skin's size, which shows that growing leaves nothing behind.
    for (auto [grow_x, grow_y] : {std::pair{300, 200}, std::pair{920, 380}, std::pair{100, 600}, std::pair{0, 0}}) {
        SCOPED_TRACE(::testing::Message() << grow_x << " x " << grow_y);
        const Place p = measure(width + grow_x, height + grow_y);
        EXPECT_EQ(width + grow_x, p.frame.Width()) << "the frame fills its window";
        EXPECT_EQ(height + grow_y, p.frame.Height());
        EXPECT_EQ(skin_sized.view.TopLeft(), p.view.TopLeft());
        EXPECT_NEAR(shape, double(p.view.Width()) / p.view.Height(), 0.01) << "the view keeps its shape";
        const int wider = p.view.right - skin_sized.view.right, taller = p.view.bottom - skin_sized.view.bottom;
        EXPECT_LE(wider, grow_x);
        EXPECT_LE(taller, grow_y);
        // With a fixed shape only one direction can use up its room. For a view of 4 by 3, a
        // window larger by 100 x 600 would let it grow 100 wide and just 75 tall. One pixel is
        // allowed for rounding.
        EXPECT_TRUE(wider >= grow_x - 1 || taller >= grow_y - 1) << "the view takes the room one way or the other";
        EXPECT_EQ(skin_sized.frame.right - skin_sized.library.right, p.frame.right - p.library.right);
        EXPECT_EQ(skin_sized.library.top, p.library.top);
        // The column's buttons move by the whole extra width, not by the amount the view grew; the
        // two differ whenever height is what limits the view.
        EXPECT_EQ(skin_sized.accept.left + grow_x, p.accept.left);
        EXPECT_LE(p.view.right, p.library.left) << "the view stays beside the column";
        ASSERT_FALSE(p.bar_tops.empty());
        // The first line of bars moves by the view's growth, not by the window's. In the 4 by 3
        // example it moves down 75 pixels, though the window is 600 taller.
        EXPECT_EQ(*skin_sized.bar_tops.begin() + taller, *p.bar_tops.begin()) << "the bars follow the view down";
        EXPECT_EQ(p.canvas_outside, p.canvas_inside) << "a still shows no scroll bars";
    }
    EXPECT_EQ(skin_sized.canvas_outside, skin_sized.canvas_inside) << "a still shows no scroll bars";
    // A window smaller than the skin keeps the skin's layout: nothing moves left of its place.
    const Place smaller = measure(width - 100, height - 50);
    EXPECT_EQ(skin_sized.view.right, smaller.view.right);
    EXPECT_EQ(skin_sized.library.left, smaller.library.left);
    EXPECT_EQ(skin_sized.bar_tops, smaller.bar_tops);
}

// The pointer of the display, moved by an outside tool, rests on Accept, Cancel and the rectangle
// tool in turn: the toolkit's own wait and the tool bar's tip control bring up each tip.
FW_DISPLAY_TEST_F(EditorFrame, ARealPointerRestingOnAcceptCancelAndTheRectangleToolBringsTheirTips) {
    if (!fw::test::DisplayReady()) GTEST_SKIP() << "needs a display and xdotool";
    ASSERT_TRUE(control->StartCompose());
    fw::PumpPending();
    ASSERT_TRUE(frame->ObjectBar());
    // The whole editor on the screen, in front.
    host.MoveWindow(0, 0, 1280, 1000);
    control->ControlWindow()->MoveWindow(0, 0, 1280, 1000);
    host.SetForegroundWindow();
    // The pointer reaches the tools only once the host is on the display, and the tips come only
    // to a window in front.
    ASSERT_TRUE(fw::test::FocusWindow(fw::test::ExactName(host.GetWindowText()), [] { fw::PumpPending(); }));
    fw::PumpPending();
    const std::pair<CWnd*, std::string> tools[] = {
        {&frame->Client().AcceptButton(), LoadTranslatedString(kAcceptTip)},
        {&frame->Client().CancelButton(), LoadTranslatedString(kCancelTip)},
        {frame->ObjectBar()->Button(ObjectToolBar::kAddRectangle), LoadTranslatedString(ObjectToolBar::kAddRectangle)},
    };
    for (const auto& [tool, tool_tip] : tools) {
        const std::string& tip = tool_tip;  // a name of its own, which the wait below can capture
        ASSERT_TRUE(tool && tool->m_hWnd);
        ASSERT_FALSE(tip.empty());
        CRect r;
        tool->GetWindowRect(&r);
        const CPoint centre = r.CenterPoint();
        // Checks beforehand that no other window covers the tool, so that a later timeout points
        // at the tip and not at the stacking of windows.
        ASSERT_EQ(tool->m_hWnd, ::WindowFromPoint(centre)) << tip << ": not on the display";
        ASSERT_EQ(0, fw::test::DisplayTool({"mousemove " + std::to_string(centre.x) + " " + std::to_string(centre.y)}));
        // The tip appears after a delay, so its text is polled with a long limit instead of being
        // read after a fixed wait.
        EXPECT_TRUE(fw::test::PumpUntil([&] { return fw::ui::ShownToolTip() == tip; }, 20000))
            << tip << ": \"" << fw::ui::ShownToolTip() << "\"";
        // The pointer leaves for the corner of the screen before the next tool, so each tip starts
        // from a fresh entry and none is left over from the tool before.
        ASSERT_EQ(0, fw::test::DisplayTool({"mousemove 0 0"}));
    }
}

TEST_F(EditorFrame, TheLibraryAndBothBarsShowBesideTheViewAndTheTabCommandsChooseAlbums) {
    ASSERT_TRUE(control->StartCompose());
    fw::PumpPending();
    KiroLibrary* library = frame->Library();
    ASSERT_TRUE(library && library->m_hWnd);
    ASSERT_TRUE(frame->TextBar() && frame->TextBar()->m_hWnd);
    ASSERT_TRUE(frame->ObjectBar() && frame->ObjectBar()->m_hWnd);
    // The global accessor and the frame must agree, as panels reach the library through the
    // accessor.
    EXPECT_EQ(library, GetLibrary());
    for (CWnd* panel : {static_cast<CWnd*>(library), static_cast<CWnd*>(frame->TextBar()),
                        static_cast<CWnd*>(frame->ObjectBar())}) {
        EXPECT_TRUE(panel->IsWindowVisible());
        EXPECT_EQ(frame, panel->GetParent());
        CRect r;
        panel->GetWindowRect(&r);
        EXPECT_GT(r.Width(), 0);
        EXPECT_GT(r.Height(), 0);
    }
    EXPECT_TRUE(frame->TextBar()->Button(TextToolBar::kBold)) << "the bar's buttons come from the skin";
    EXPECT_EQ(kAlbumLooks, library->GetAlbumKind()) << "the looks are shown first";
    const struct {
        UINT command;
        unsigned kind;
    } tabs[] = {{ids::kCommandTitleBackgroundsAlbum, kAlbumBackground},
                {ids::kCommandTitlePicturesAlbum, kAlbumPictures},
                {ids::kCommandTitleButtonsAlbum, kAlbumLooks},
                {ids::kCommandTitleLooksAlbum, kAlbumLooks}};
    // No menu is being edited here, so the command for the button album lands on the looks
    // instead. The looks command then has to give the same kind.
    for (const auto& tab : tabs) {
        frame->SendMessage(WM_COMMAND, tab.command, 0);
        EXPECT_EQ(tab.kind, library->GetAlbumKind()) << tab.command << " (menu buttons only while a menu is edited)";
    }
}

TEST_F(EditorFrame, ANewMenuShowsTheButtonAlbumAndItsConfirmationAddsTheChosenButton) {
    ASSERT_TRUE(control->StartCompose());
    ASSERT_TRUE(control->EnableMenuEditing());
    fw::PumpPending();
    const auto pictures = fw::test::ProcessHome().MakeFolder("new_menu_buttons");
    fw::imaging::FileDib dib;
    ASSERT_TRUE(dib.Create(32, 24, 24));
    ASSERT_TRUE(dib.SaveToFile((pictures / "NextArrow.bmp").string()));
    // The folder holds a single picture, so the album's choice is certain. The path has to be set
    // before the new-menu dialog fills the album. The picture's name, NextArrow, is what the
    // button type checked at the end goes back to.
    GetControlSettings().SetButtonPath((pictures / "*.*").string());
    KiroLibrary* library = frame->Library();
    ASSERT_TRUE(library);
    KGEN_DOC* document = ActiveGraphicDoc();
    ASSERT_TRUE(document);
    const int layers = document->GetLayerCount();
    // Cancelled: the album shows, the title stays as it is.
    std::string caption;
    unsigned shown = 99;
    // Caption and album are read while the dialog is open, because the call that opens it returns
    // only after it has closed.
    fw::test::Script({[&] {
        caption = CWnd::FromHandle(::GetActiveWindow())->GetWindowText();
        shown = library->GetAlbumKind();
        ::SendMessage(::GetActiveWindow(), WM_COMMAND, IDCANCEL, 0);
    }});
    EXPECT_FALSE(library->NewMenu());
    EXPECT_EQ("New disc menu", caption);
    EXPECT_EQ(kAlbumButtons, shown);
    EXPECT_EQ(library->GetButtonAlbum(false), library->GetCurrentAlbum());
    // The cancelled dialog must not have added a layer, which also keeps the count valid as the
    // baseline for the confirmed run.
    EXPECT_EQ(layers, document->GetLayerCount());
    // Confirmed: the title is a menu whose new button has the album's picture.
    fw::test::Script({[&] { ::SendMessage(::GetActiveWindow(), WM_COMMAND, IDOK, 0); }});
    EXPECT_TRUE(library->NewMenu());
    EXPECT_EQ(kEffectStill, document->GetEffectKind());
    ASSERT_EQ(layers + 1, document->GetLayerCount());
    // The new button's layer is made the current one, so its button information is reached without
    // searching the title.
    auto* button = dynamic_cast<BUTTON_INFO*>(document->GetCurrentLayer()->GetButtonInfo());
    ASSERT_TRUE(button);
    EXPECT_EQ(kButtonNext, button->GetButtonType());
}

TEST_F(EditorFrame, TheTextBarsMenuButtonAsksToMakeAMenuOnlyWhileTheTitleHasNoMenuButtons) {
    ASSERT_TRUE(control->StartCompose());
    ASSERT_TRUE(control->EnableMenuEditing());
    fw::PumpPending();
    const auto pictures = fw::test::ProcessHome().MakeFolder("menu_button_buttons");
    fw::imaging::FileDib dib;
    ASSERT_TRUE(dib.Create(32, 24, 24));
    ASSERT_TRUE(dib.SaveToFile((pictures / "RootButton.bmp").string()));
    GetControlSettings().SetButtonPath((pictures / "*.*").string());
    TextToolBar* bar = frame->TextBar();
    ASSERT_TRUE(bar && bar->m_hWnd);
    KGEN_DOC* document = ActiveGraphicDoc();
    ASSERT_TRUE(document);
    const int layers = document->GetLayerCount();
    int asked = 0;
    // Sets up one reply for the next dialog. The step runs after this lambda has returned, so the
    // reply is captured by value; a reference to the parameter would dangle by then.
    const auto answer = [&](UINT reply) {
        fw::test::Script({[&, reply] {
            CWnd* active = CWnd::FromHandle(::GetActiveWindow());
            // Only the new-menu dialog is counted and answered. When the command opens none, the
            // step finds another window active and does nothing, so the count stays at 1 in the
            // second half of the test.
            if (active && active->GetWindowText() == "New disc menu") {
                ++asked;
                ::SendMessage(::GetActiveWindow(), WM_COMMAND, reply, 0);
            }
        }});
    };
    answer(IDOK);
    bar->SendMessage(WM_COMMAND, TextToolBar::kMenu, 0);
    fw::PumpPending();
    EXPECT_EQ(1, asked);
    ASSERT_EQ(layers + 1, document->GetLayerCount());
    auto* button = dynamic_cast<BUTTON_INFO*>(document->GetCurrentLayer()->GetButtonInfo());
    ASSERT_TRUE(button);
    EXPECT_EQ(kButtonRoot, button->GetButtonType());
    EXPECT_TRUE(bar->Button(TextToolBar::kMenu)->IsChecked());
    // A menu is not asked again.
    answer(IDCANCEL);
    // The title now holds a menu button, so the same command opens nothing and adds no layer, and
    // the button on the bar stays checked.
    bar->SendMessage(WM_COMMAND, TextToolBar::kMenu, 0);
    fw::PumpPending();
    EXPECT_EQ(1, asked);
    EXPECT_EQ(layers + 1, document->GetLayerCount());
    EXPECT_TRUE(bar->Button(TextToolBar::kMenu)->IsChecked());
}

TEST_F(EditorFrame, TheBackgroundCommandOpensTheDialogOnTheTitlesBackgroundAndAppliesItsChoice) {
    ASSERT_TRUE(control->StartCompose());
    fw::PumpPending();
    KGEN_DOC* document = ActiveGraphicDoc();
    ASSERT_TRUE(document);
    // Components run to 100 here: a blue of 100 comes back from the dialog's swatch as RGB(0, 0,
    // 255).
    KPTR<KCOLOR> blue = new KCOLOR(kSpaceRgb, 0, 0, 100, 100);
    IssueCommand("background_shader", {ObjectArgument(blue.get())});
    ASSERT_TRUE(dynamic_cast<KCOLOR*>(document->GetBackgroundShader()));
    int shown_mode = -1;
    COLORREF shown_colour = 0;
    // Cancel leaves the background; OK on "Gradient" makes it the gradient of the four swatches.
    const auto choose = [&](int radio, UINT reply) {
        fw::test::Script({[&, radio, reply] {
            // If some other window is active, it is cancelled so that its loop ends and the test
            // can fail on its checks instead of hanging.
            auto* dialog = dynamic_cast<BKG_DLG*>(CWnd::FromHandle(::GetActiveWindow()));
            if (!dialog) {
                ::SendMessage(::GetActiveWindow(), WM_COMMAND, IDCANCEL, 0);
                return;
            }
            // Mode and swatch are read before any radio button is touched, so they tell what the
            // dialog took from the title's background.
            shown_mode = dialog->mode;
            shown_colour = dialog->Swatch(0).GetColorRef();
            for (int id = BKG_DLG::kFirstRadio; id < BKG_DLG::kFirstRadio + 4; ++id)
                static_cast<CButton*>(dialog->GetDlgItem(id))->SetCheck(id == BKG_DLG::kFirstRadio + radio);
            // Setting a check mark sends no notification, so the click is sent by hand for the
            // dialog to take up the new mode. It has to come before the reply that closes the
            // dialog.
            dialog->SendMessage(WM_COMMAND, MAKEWPARAM(BKG_DLG::kFirstRadio + radio, BN_CLICKED), 0);
            dialog->SendMessage(WM_COMMAND, reply, 0);
        }});
    };
    choose(BKG_DLG::kGradient, IDCANCEL);
    frame->SendMessage(WM_COMMAND, ids::kCommandTitleBackgroundDialog, 0);
    fw::PumpPending();
    EXPECT_EQ(BKG_DLG::kSolid, shown_mode);
    EXPECT_EQ(RGB(0, 0, 255), shown_colour);
    // Gradient was chosen but the dialog was cancelled, so the solid colour is still the
    // background.
    EXPECT_TRUE(dynamic_cast<KCOLOR*>(document->GetBackgroundShader()));
    choose(BKG_DLG::kGradient, IDOK);
    frame->SendMessage(WM_COMMAND, ids::kCommandTitleBackgroundDialog, 0);
    fw::PumpPending();
    auto* ramp = dynamic_cast<RAMP*>(document->GetBackgroundShader());
    ASSERT_TRUE(ramp) << "the dialog's choice became the background";
    EXPECT_EQ(RGB(255, 0, 0), ColorRefOf(ramp->top_left.get()));
    EXPECT_EQ(RGB(0, 0, 255), ColorRefOf(ramp->bottom_right.get()));
    // Opened again, it shows the gradient.
    choose(BKG_DLG::kGradient, IDCANCEL);
    frame->SendMessage(WM_COMMAND, ids::kCommandTitleBackgroundDialog, 0);
    fw::PumpPending();
    EXPECT_EQ(BKG_DLG::kGradient, shown_mode);
}

TEST_F(EditorFrame, AMenuButtonsHighlightShowsOverItInTheViewASecondAfterAPaintAndGoesWithTheSwitch) {
    ASSERT_TRUE(control->StartCompose());
    ASSERT_TRUE(control->EnableMenuEditing());
    fw::PumpPending();
    const auto pictures = fw::test::ProcessHome().MakeFolder("highlight_buttons");
    fw::imaging::FileDib dib;
    ASSERT_TRUE(dib.Create(64, 48, 24));
    // Each of the 48 rows gets 64 pixels of 3 equal bytes, a plain grey picture for the button.
    for (int y = 0; y < 48; ++y)
        std::memset(dib.RowAddress(y), 0xC0, 64 * 3);
    ASSERT_TRUE(dib.SaveToFile((pictures / "NextArrow.bmp").string()));
    GetControlSettings().SetButtonPath((pictures / "*.*").string());
    GetControlSettings().SetShowButtonHighlights(1);
    KiroLibrary* library = frame->Library();
    ASSERT_TRUE(library);
    fw::test::Script({[&] { ::SendMessage(::GetActiveWindow(), WM_COMMAND, IDOK, 0); }});
    ASSERT_TRUE(library->NewMenu());
    ASSERT_EQ(kAlbumButtons, library->GetAlbumKind());
    KGEN_DOC* document = ActiveGraphicDoc();
    ASSERT_TRUE(document);
    KGEN_VIEW* view = GetDocumentView(document);
    ASSERT_TRUE(view && view->m_hWnd);
    // Invalidating and updating paints before the call returns; pumping then handles what the
    // painting itself posted.
    auto repaint = [&] {
        view->Invalidate(TRUE);
        view->UpdateWindow();
        fw::PumpPending();
    };
    // A paint that finds the overlay active starts the debounce; when it ends, the next paint
    // renders the highlights and places the button's one.
    repaint();
    // The timer message is sent directly, which ends the wait at once instead of letting a real
    // second pass.
    view->SendMessage(WM_TIMER, kHighlightTimer, 0);
    repaint();
    const Dib* highlights = view->HighlightPicture();
    ASSERT_TRUE(highlights);
    const RECT r = view->HighlightRect();
    ASSERT_LT(r.left, r.right);
    ASSERT_LT(r.top, r.bottom);
    // The new button stands in the middle of the title, and so does its highlight.
    const int cx = highlights->Width() / 2, cy = highlights->Height() / 2;
    EXPECT_LT(r.left, cx);
    EXPECT_GT(r.right, cx);
    EXPECT_LT(r.top, cy);
    EXPECT_GT(r.bottom, cy);
    // Highlight pixels lie inside the rectangle and none outside it.
    int inside = 0, outside = 0;
    for (int y = 0; y < highlights->Height(); ++y) {
        // The picture has 4 bytes a pixel. A pixel counts as highlight when its fourth byte is not
        // zero, whatever its colour.
        const BYTE* row = highlights->RowAddress(y);
        for (int x = 0; x < highlights->Width(); ++x)
            if (row[4 * x + 3] != 0)
                ++(x >= r.left && x < r.right && y >= r.top && y < r.bottom ? inside : outside);
    }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(0, outside);
    // The switch off: the next paint takes the highlight away.
    GetControlSettings().SetShowButtonHighlights(0);
    repaint();
    // Left at or beyond right means an empty rectangle, which is how the view reports that no
    // highlight is shown.
    EXPECT_GE(view->HighlightRect().left, view->HighlightRect().right);
    // The highlight is brought back first, through the same paint, timer and paint as before.
    // Without it the album check below would pass with nothing to remove.
    GetControlSettings().SetShowButtonHighlights(1);
    repaint();
    view->SendMessage(WM_TIMER, kHighlightTimer, 0);
    repaint();
    ASSERT_LT(view->HighlightRect().left, view->HighlightRect().right);
    // Another album: the view is painted again without the highlight.
    library->SelectAlbum(kAlbumLooks);
    // There is deliberately no invalidation here: an update paints only what is already marked, so
    // the highlight goes only if choosing the album marked the view itself.
    view->UpdateWindow();
    fw::PumpPending();
    EXPECT_GE(view->HighlightRect().left, view->HighlightRect().right);
}

TEST_F(EditorFrame, TheFontPopupIsMadeOnceAtThePopupRectangleAndClosingTheEditorEndsItAndTheLibrary) {
    ASSERT_TRUE(control->StartCompose());
    ASSERT_TRUE(frame->TextBar());
    frame->TextBar()->SendMessage(WM_COMMAND, MAKEWPARAM(TextToolBar::kFontList, BN_CLICKED), 0);
    KiroFontPopup* popup = KiroLibrary::FontPopup();
    ASSERT_TRUE(popup && popup->m_hWnd) << "the list button opens the frame's popup";
    EXPECT_TRUE(popup->IsWindowVisible());
    // Asking the frame again returns the popup the button opened instead of making a second one.
    EXPECT_EQ(popup, frame->GetFontPopup()) << "one popup";
    EXPECT_EQ(frame->PopupRectangle().left, popup->PopupRect().left);
    EXPECT_EQ(frame->PopupRectangle().top, popup->PopupRect().top);
    popup->Show(false);
    // Closing takes two calls in this order. Afterwards the popup, the frame's library and the
    // global accessor all answer null, so nothing can reach a closed panel.
    frame->BeginClose();
    frame->FinishClose();
    EXPECT_EQ(nullptr, KiroLibrary::FontPopup());
    EXPECT_EQ(nullptr, frame->Library());
    EXPECT_EQ(nullptr, GetLibrary());
}

TEST_F(EditorFrame, ChannelWindowsTradePlacesWhenProgramAndPreviewSwap) {
    CHANNEL_MANAGER* channels = GetChannelManager();
    ASSERT_EQ(channels, &frame->Channels());
    EXPECT_EQ(CHANNEL_MANAGER::GetBoardMode(), 0);
    EXPECT_TRUE(CHANNEL_MANAGER::SettingsSwitchOff());
    EXPECT_FALSE(CHANNEL_MANAGER::IsEchoingCommands());
    EXPECT_FALSE(CHANNEL_MANAGER::BlocksScreenSaver());
    EXPECT_FALSE(channels->IsInputLocked());

    KGEN_DOC* preview = channels->GetPreviewDoc();
    KGEN_DOC* program = channels->GetProgramDoc();
    ASSERT_TRUE(preview && program && preview != program);
    // A document's view sits in a channel window of its own; its parent is the window whose place
    // and visibility are managed.
    CWnd* preview_frame = GetDocumentView(preview)->GetParent();
    CWnd* program_frame = GetDocumentView(program)->GetParent();
    WINDOWPLACEMENT shown;
    shown.showCmd = SW_SHOWNORMAL;
    // These numbers return after the swap: left 10 and bottom 170 must then be found on the other
    // window.
    shown.rcNormalPosition = RECT{10, 20, 210, 170};
    CHANNEL_MANAGER::ApplyWindowState(preview_frame, shown, true);
    EXPECT_TRUE(preview_frame->IsWindowVisible());
    EXPECT_FALSE(preview_frame->IsIconic());
    // Not visible: minimised and hidden; visible but minimised: minimised and shown.
    WINDOWPLACEMENT minimised = shown;
    minimised.showCmd = SW_SHOWMINIMIZED;
    CHANNEL_MANAGER::ApplyWindowState(program_frame, shown, false);
    EXPECT_FALSE(program_frame->IsWindowVisible());
    EXPECT_TRUE(program_frame->IsIconic());
    CHANNEL_MANAGER::ApplyWindowState(program_frame, minimised, true);
    EXPECT_TRUE(program_frame->IsWindowVisible());
    EXPECT_TRUE(program_frame->IsIconic());
    // Hides the program's window again, so that the swap starts with exactly one window shown and
    // its effect on visibility can be told.
    CHANNEL_MANAGER::ApplyWindowState(program_frame, shown, false);

    // The documents change roles; the shown window stays the preview's, the hidden one the program's.
    const int preview_number = preview->window_number, program_number = program->window_number;
    // Roles, window numbers and window states are exchanged, while each document keeps its own
    // window. The window of the former program is therefore the one shown afterwards, at the place
    // the preview's window had.
    channels->SwapProgramAndPreview();
    EXPECT_EQ(preview->window_number, program_number);
    EXPECT_EQ(program->window_number, preview_number);
    EXPECT_EQ(channels->GetPreviewDoc(), program);
    EXPECT_TRUE(program_frame->IsWindowVisible());
    EXPECT_FALSE(program_frame->IsIconic());
    EXPECT_FALSE(preview_frame->IsWindowVisible());
    WINDOWPLACEMENT now;
    ASSERT_TRUE(::GetWindowPlacement(program_frame->m_hWnd, &now));
    EXPECT_EQ(now.rcNormalPosition.left, 10);
    EXPECT_EQ(now.rcNormalPosition.bottom, 170);
    // A second swap undoes the first, so the original preview and its visible window are back.
    channels->SwapProgramAndPreview();
    EXPECT_EQ(channels->GetPreviewDoc(), preview);
    EXPECT_TRUE(preview_frame->IsWindowVisible());
}

TEST_F(EditorFrame, UndoOfASwapGivesProgramAndPreviewTheirRolesAndWindowsBack) {
    CHANNEL_MANAGER* channels = GetChannelManager();
    KGEN_DOC* preview = channels->GetPreviewDoc();
    KGEN_DOC* program = channels->GetProgramDoc();
    ASSERT_TRUE(preview && program && preview != program);
    CWnd* preview_frame = GetDocumentView(preview)->GetParent();
    WINDOWPLACEMENT shown;
    shown.rcNormalPosition = RECT{12, 24, 212, 174};
    CHANNEL_MANAGER::ApplyWindowState(preview_frame, shown, true);
    const int preview_number = preview->window_number, program_number = program->window_number;

    UNDOER* undoer = KiroModule::Get().Undoer();
    ASSERT_TRUE(undoer);
    undoer->Enable();
    // Only what happens between opening and closing the checkpoint belongs to the undo step, so
    // the swap has to lie inside the pair.
    ASSERT_TRUE(undoer->BeginCheckpoint(false, 0));
    undoer->SetCommandText("swap");
    channels->SwapProgramAndPreview();
    undoer->EndCheckpoint();
    ASSERT_EQ(channels->GetPreviewDoc(), program);

    // Undo has to bring back the roles, the window numbers and the windows' placement together. If
    // one were missed, a document could have its old role but the other one's window.
    undoer->Undo();
    EXPECT_EQ(channels->GetPreviewDoc(), preview);
    EXPECT_EQ(channels->GetProgramDoc(), program);
    EXPECT_EQ(preview_number, preview->window_number);
    EXPECT_EQ(program_number, program->window_number);
    EXPECT_TRUE(preview_frame->IsWindowVisible());
    WINDOWPLACEMENT now;
    ASSERT_TRUE(::GetWindowPlacement(preview_frame->m_hWnd, &now));
    EXPECT_EQ(12, now.rcNormalPosition.left);
    EXPECT_EQ(174, now.rcNormalPosition.bottom);
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

// Fixture for tests of the frame's bars. The frame pointer is borrowed from the global accessor
// after the base set-up has built the editor; it is not owned here, and pumping lets the bars take
// their places before a test reads them.
struct EditorBars : testing::Editor {
    FOLIO_FRAME* frame = nullptr;
    void SetUp() override {
        testing::Editor::SetUp();
        frame = FOLIO_FRAME::Get();
        ASSERT_TRUE(frame);
        fw::PumpPending();
    }
    // Adds a text layer reading "Rows" to the active title and makes it the current node. The box
    // is 600 by 300 units, centred on the origin. The returned pointer is for use while the layer
    // stays in the title. Each call adds another layer, so tests can build several.
    FIELD* TypeText() {
        KGEN_DOC* document = ActiveGraphicDoc();
        auto* field = new FIELD;
        field->SetFont(KPTR<FONT>(new FONT("Arial", 80)).get());
        field->SetFbox(KPTR<FBOX>(new FBOX(-300, 150, 300, -150)).get());
        document->GetRoot()->Attach(field, kAttachLastChild);
        field->FillFromText("Rows");
        document->SetCurrentNode(field);
        return field;
    }
};

TEST_F(EditorBars, TheFramesBarsStandInTheSkinsRowAndTheirCommandsShowAndHideThem) {
    const std::vector<CToolBar*> bars = frame->Bars();
    ASSERT_EQ(5u, bars.size());
    // The ids in the order the bars stand; the sequence skips 0xE808.
    const UINT ids[] = {0xE804, 0xE805, 0xE806, 0xE807, 0xE809};
    const RECT& row = frame->BarRow();
    ASSERT_LT(row.left, row.right) << "the skin gives the bars their row";
    // Starts as an empty rectangle at the row's corner, so the first bar passes the same test as
    // the others: same top, and left not before the previous right.
    CRect last(row.left, row.top, row.left, row.top);
    for (size_t i = 0; i < bars.size(); ++i) {
        EXPECT_EQ(ids[i], UINT(bars[i]->GetDlgCtrlID()));
        EXPECT_TRUE(bars[i]->IsWindowVisible()) << ids[i];
        CRect r;
        bars[i]->GetWindowRect(&r);
        frame->ScreenToClient(&r);
        EXPECT_GE(r.left, row.left) << ids[i];
        EXPECT_LE(r.right, row.right) << ids[i] << " stays inside the row";
        EXPECT_LT(r.top, row.bottom) << ids[i];
        // Side by side in the order of their ids, or first on the next line.
        EXPECT_TRUE((r.top == last.top && r.left >= last.right) || (r.top > last.top && r.left == row.left)) << ids[i];
        last = r;
    }
    EXPECT_NE(nullptr, frame->GetJustifyBar());
    // Asks the frame how it would mark a command, by sending an update object through its
    // handlers. The answer stays -1 if no handler sets a check, which keeps an unhandled command
    // apart from an unchecked one.
    auto checked = [&](UINT id) {
        CCmdUI ui;
        struct Probe : CCmdUI {
            int check = -1;
            void SetCheck(int c) override { check = c; }
        } probe;
        probe.m_nID = id;
        probe.DoUpdate(frame);
        return probe.check;
    };
    EXPECT_EQ(1, checked(0xE805));
    frame->SendMessage(WM_COMMAND, 0xE805, 0);
    EXPECT_FALSE(frame->Bar(0xE805)->IsWindowVisible());
    EXPECT_EQ(0, checked(0xE805));
    CRect style_bar;
    frame->Bar(0xE806)->GetWindowRect(&style_bar);
    frame->ScreenToClient(&style_bar);
    CRect mode_bar;
    frame->Bar(0xE804)->GetWindowRect(&mode_bar);
    frame->ScreenToClient(&mode_bar);
    // With the bar between them hidden, the style bar either starts another line or stands less
    // than 10 pixels after the mode bar.
    EXPECT_TRUE(style_bar.top > mode_bar.top || style_bar.left - mode_bar.right < 10)
        << "the bars close up over a hidden one";
    frame->SendMessage(WM_COMMAND, 0xE805, 0);
    EXPECT_TRUE(frame->Bar(0xE805)->IsWindowVisible());
}

// What the frame's update of one command says.
struct UpdateProbe : CCmdUI {
    // The starting values mean that no handler spoke: -1 for check and enabled, a marker for the
    // text. An empty text set by a handler can so be told from no text at all.
    int check = -1, enabled = -1;
    std::string text = "(none)";
    void SetCheck(int c) override { check = c; }
    void Enable(BOOL on) override {
        // This override replaces the base's own version, so the mark that a handler has decided on
        // the enabled state must be set here.
        m_bEnableChanged = true;
        enabled = on ? 1 : 0;
    }
    void SetText(const std::string& t) override { text = t; }
};

UpdateProbe UpdateOf(FOLIO_FRAME* frame, UINT id) {
    UpdateProbe probe;
    probe.m_nID = id;
    probe.DoUpdate(frame);
    return probe;
}

TEST_F(EditorBars, TheViewModeCommandsSwitchTheTitleAndTheStatePanesNameTheirState) {
    KGEN_DOC* document = frame->CurrentGraphicDoc();
    ASSERT_TRUE(document && frame->ModeBar());
    const struct {
        UINT command;
        int kind;
    } modes[] = {{ids::kCommandMovieTrimStartToPlayhead, 15},
                 {ids::kCommandMovieTrimEndToPlayhead, 16},
                 {ids::kCommandMovieGoToClipEnd, 17},
                 {ids::kCommandMovieTrimToSource, 17}};
    // After each command the document, the mode bar and the three checked commands must agree on
    // one kind: 17 is a still, 15 a roll, 16 a crawl. The last command gives a still as well, but
    // its own entry stays unchecked.
    for (const auto& mode : modes) {
        frame->SendMessage(WM_COMMAND, mode.command, 0);
        EXPECT_EQ(mode.kind, document->GetEffectKind()) << mode.command;
        EXPECT_EQ(mode.kind, frame->ModeBar()->GetKind()) << mode.command;
        // 33220 still, 33221 roll, 33222 crawl are checked by the kind shown; 33223 never.
        EXPECT_EQ(mode.kind == 17 ? 1 : 0, UpdateOf(frame, 33220).check) << mode.command;
        EXPECT_EQ(mode.kind == 15 ? 1 : 0, UpdateOf(frame, 33221).check) << mode.command;
        EXPECT_EQ(mode.kind == 16 ? 1 : 0, UpdateOf(frame, 33222).check) << mode.command;
        EXPECT_EQ(0, UpdateOf(frame, 33223).check) << mode.command;
    }
    EXPECT_EQ("&Undo\tCtrl+Z", UpdateOf(frame, 37000).text);
    EXPECT_EQ("&Redo\tCtrl+Y", UpdateOf(frame, 37001).text);
    // The mode is written straight into the document to read both texts of the pane, then put
    // back.
    const int insert = document->insert_mode;
    document->insert_mode = 1;
    EXPECT_EQ("INS", UpdateOf(frame, 33304).text);
    document->insert_mode = 0;
    EXPECT_EQ("OVR", UpdateOf(frame, 33304).text);
    document->insert_mode = insert;
    EXPECT_EQ("", UpdateOf(frame, 33305).text);
    EXPECT_EQ(0, UpdateOf(frame, 32770).enabled);
    EXPECT_EQ(std::string("&About ") + KiroModule::ApplicationName() + "...", UpdateOf(frame, 57664).text);
    EXPECT_EQ("Place in the title", CToolBar::TipText(JustifyBar::kLayerCommand)) << "the tip after the line break";
}

TEST_F(EditorBars, TheModeBarsCutCopyAndPasteActOnTheTitleAndAreOffWithNothingToDo) {
    KGEN_DOC* document = frame->CurrentGraphicDoc();
    ASSERT_TRUE(document && document == ActiveGraphicDoc());
    FIELD* field = TypeText();
    // Leaves nothing selected, which is why cut and copy are off just below.
    document->SelectAll(0);
    EXPECT_EQ(0, UpdateOf(frame, 37003).enabled);
    EXPECT_EQ(0, UpdateOf(frame, 37002).enabled);
    field->FirstLetter()->SetSelected(true);
    // Marking a letter does not bring the document's count up to date; the commands depend on that
    // count, so it is renewed after each change of selection.
    document->RecountSelection();
    EXPECT_EQ(1, UpdateOf(frame, 37003).enabled);
    frame->SendMessage(WM_COMMAND, ids::kCommandCopy, 0);
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The data comes back as bytes held by the test itself, so it can still be read after the
    // clipboard is closed. Clipboard text ends with a zero byte, which lets it be read as a plain
    // string.
    std::optional<std::vector<BYTE>> text = GetClipboardData(CF_TEXT);
    CloseClipboard();
    ASSERT_TRUE(text);
    EXPECT_EQ("R", std::string(reinterpret_cast<const char*>(text->data())));
    EXPECT_EQ(1, UpdateOf(frame, 37004).enabled) << "the copied letter can be pasted";
    frame->SendMessage(WM_COMMAND, ids::kCommandCut, 0);
    // Cutting removes the selected "R" from "Rows" and leaves the rest.
    EXPECT_EQ("ows", field->GetPlainText());
}

TEST_F(EditorBars, TheTextBarsBoldFollowsTheSelectedLettersAndWhatTheirTypefaceOffers) {
    KGEN_DOC* document = ActiveGraphicDoc();
    TextToolBar* bar = frame->TextBar();
    ASSERT_TRUE(document && bar && bar->Button(TextToolBar::kBold));
    FIELD* field = TypeText();
    document->SelectAll(0);
    LETTER* first = field->FirstLetter();
    LETTER* second = first->NextLetter();
    first->SetSelected(true);
    second->SetSelected(true);
    document->RecountSelection();
    // Changes one letter's font through a duplicate, so that the change cannot reach other letters
    // that might use the same font object.
    const auto set_font = [](LETTER* letter, const std::function<void(FONT*)>& change) {
        KPTR<FONT> font(static_cast<FONT*>(letter->GetFont()->Duplicate()));
        change(font.get());
        letter->SetFont(font.get());
    };
    set_font(first, [](FONT* font) { font->bold = 1; });
    // The state has three values: 0 when no selected letter has the style, 1 when all do, 2 when
    // they differ.
    EXPECT_EQ(2, TextStyleState(document, &FONT::bold)) << "one of the two selected letters is bold";
    EXPECT_EQ(0, TextStyleState(document, &FONT::italic));
    bar->UpdateButtons();
    DibButton* bold = bar->Button(TextToolBar::kBold);
    EXPECT_FALSE(bold->IsChecked()) << "checked only when the selection is wholly bold";
    // Whether a bold face exists depends on the fonts of the machine, so the button is compared
    // with what the typeface reports and not with a fixed answer.
    const bool offers = first->GetFont()->GetTypeface()->has_bold_face != 0;
    EXPECT_EQ(offers, TypefaceOffersStyle(document, true));
    EXPECT_EQ(offers, bold->IsWindowEnabled() != 0);
    if (offers) {
        bar->SendMessage(WM_COMMAND, TextToolBar::kBold, 0);
        EXPECT_EQ(1, TextStyleState(document, &FONT::bold)) << "a mixed selection becomes wholly bold";
        EXPECT_TRUE(bold->IsChecked());
    }
    // A typeface without a bold face takes no bold: the button is off and does nothing.
    std::string regular_only;
    // Looks for the first family that is really installed and has no bold face. Substituted faces
    // are passed over, since they would describe another family than the one named.
    for (const std::string& name : FontList::Get().Names())
        if (KPTR<TYPEFACE> face = TYPEFACE::Find(name, false, false);
            regular_only.empty() && face && !face->substituted && !face->has_bold_face)
            regular_only = name;
    if (regular_only.empty())
        return;  // every installed family has a bold face
    for (LETTER* letter : {first, second})
        set_font(letter, [&](FONT* font) {
            font->SetTypefaceName(regular_only);
            font->bold = 0;
        });
    EXPECT_FALSE(TypefaceOffersStyle(document, true)) << regular_only;
    bar->UpdateButtons();
    EXPECT_FALSE(bold->IsWindowEnabled());
    // The command is sent to the bar directly, past the disabled button, so the handler itself has
    // to refuse it.
    bar->SendMessage(WM_COMMAND, TextToolBar::kBold, 0);
    EXPECT_EQ(0, TextStyleState(document, &FONT::bold));
}

// A typeface picked in the text bar's list goes to the style when the list is left.
TEST_F(EditorBars, ATypefacePickedInTheTextBarsListIsTheStylesOnceTheListIsLeft) {
    TextToolBar* bar = frame->TextBar();
    STYLE_DOC* style = GetStyleDoc(false);
    ASSERT_TRUE(bar && style && style->GetFont());
    XFocusListBox& list = bar->TypefaceList();
    ASSERT_TRUE(list.m_hWnd);
    if (list.GetCount() < 2)
        GTEST_SKIP() << "fewer than two typefaces installed";
    bar->UpdateButtons();
    const std::string before = style->GetFont()->typeface;
    int pick = 0;
    // Stops at the first name other than the style's present one; picking the same name again
    // would show no change.
    while (pick < list.GetCount() && list.GetText(pick) == before)
        ++pick;
    const std::string name = list.GetText(pick);
    // A disabled window cannot take the focus, and this test depends on the list first having it
    // and then losing it.
    list.EnableWindow(TRUE);
    list.SetFocus();
    list.SetCurSel(pick);
    EXPECT_EQ(before, style->GetFont()->typeface) << "nothing is applied while the list has the focus";
    // Moving the focus to the frame is what applies the picked name.
    frame->SetFocus();
    fw::PumpPending();
    EXPECT_EQ(name, style->GetFont()->typeface);
    EXPECT_EQ(-1, list.GetCurSel()) << "the unfocused list shows no selection";
}

TEST_F(EditorBars, TheObjectBarGroupsOnlyMenuButtonsAndPastesOnlyWhatTheClipboardHolds) {
    KGEN_DOC* document = ActiveGraphicDoc();
    ObjectToolBar* bar = frame->ObjectBar();
    ASSERT_TRUE(document && bar);
    FIELD* a = TypeText();
    FIELD* b = TypeText();
    FIELD* c = TypeText();
    // Replaces the selection with the given layers. Clearing comes first, then the recount, then
    // the bar's update, which would otherwise work from the old count.
    const auto select = [&](std::initializer_list<FIELD*> fields) {
        document->SelectAll(0);
        for (FIELD* field : fields)
            field->SetSelected(true);
        document->RecountSelection();
        bar->UpdateButtons();
    };
    const auto state = [&](UINT id) {
        DibButton* button = bar->Button(id);
        return std::pair{button->IsChecked() ? 1 : 0, button->IsWindowEnabled() ? 1 : 0};
    };
    using State = std::pair<int, int>;  // checked, enabled
    select({a, b});
    EXPECT_EQ(State(0, 0), state(ObjectToolBar::kGroup)) << "layers that are no buttons form no group";
    EXPECT_EQ(State(0, 0), state(ObjectToolBar::kUngroup));
    // Two layers holding the same button object are one button; the third gets an object of its
    // own. Grouping is judged by this sharing, not by equal settings, as both objects are made
    // with the same values.
    KPTR<BUTTON_INFO> shared = new BUTTON_INFO(kButtonOrdinary, kHighlightBox);
    a->SetButtonInfo(shared.get());
    b->SetButtonInfo(shared.get());
    c->SetButtonInfo(KPTR<BUTTON_INFO>(new BUTTON_INFO(kButtonOrdinary, kHighlightBox)).get());
    select({a, b});
    EXPECT_EQ(State(1, 1), state(ObjectToolBar::kGroup)) << "two layers of one button";
    EXPECT_EQ(State(0, 1), state(ObjectToolBar::kUngroup));
    select({a, c});
    EXPECT_EQ(State(0, 1), state(ObjectToolBar::kGroup)) << "two buttons may be grouped";
    // Group and ungroup mirror each other: separate buttons show as ungrouped, so ungroup is
    // checked and has nothing left to do.
    EXPECT_EQ(State(1, 0), state(ObjectToolBar::kUngroup));
    select({a});
    EXPECT_EQ(State(0, 0), state(ObjectToolBar::kGroup));

    ASSERT_TRUE(OpenClipboard(nullptr));
    // The clipboard must be open to be emptied, and the bar is updated afterwards, as its paste
    // button shows the state of the last update.
    EmptyClipboard();
    CloseClipboard();
    bar->UpdateButtons();
    EXPECT_EQ(0, state(ObjectToolBar::kPaste).second) << "an empty clipboard has nothing to paste";
    bar->SendMessage(WM_COMMAND, ObjectToolBar::kCopy, 0);
    bar->UpdateButtons();
    EXPECT_EQ(1, state(ObjectToolBar::kPaste).second) << "the copied layer can be pasted";
}

// The frame's font bar shows the same bold and italic states as the text bar, and the underline
// of the style's look.
TEST_F(EditorBars, TheFontBarsStyleButtonsFollowTheSelectedLettersAndTheStylesLook) {
    KGEN_DOC* document = frame->CurrentGraphicDoc();
    ASSERT_TRUE(document && document == ActiveGraphicDoc());
    FIELD* field = TypeText();
    document->SelectAll(0);
    for (LETTER* l = field->FirstLetter(); l; l = l->NextLetter())
        l->SetSelected(true);
    document->RecountSelection();
    const bool offers = field->FirstLetter()->GetFont()->GetTypeface()->has_bold_face != 0;
    EXPECT_EQ(offers ? 1 : 0, UpdateOf(frame, 37054).enabled);
    EXPECT_EQ(0, UpdateOf(frame, 37054).check);
    for (LETTER* l = field->FirstLetter(); l; l = l->NextLetter()) {
        KPTR<FONT> bold(static_cast<FONT*>(l->GetFont()->Duplicate()));
        bold->bold = 1;
        l->SetFont(bold.get());
    }
    // The check appears only now that all four letters have a bold font of their own.
    EXPECT_EQ(1, UpdateOf(frame, 37054).check) << "every selected letter is bold";
    EXPECT_EQ(0, UpdateOf(frame, 37055).check);
    EXPECT_EQ(0, UpdateOf(frame, 37056).check) << "the style's look has no underline";
    // Underline belongs to the style's look and not to the letters' fonts, so it is toggled there.
    // The second toggle leaves the style as it was found.
    ToggleUnderline();
    EXPECT_EQ(1, UpdateOf(frame, 37056).check);
    ToggleUnderline();
    EXPECT_EQ(0, UpdateOf(frame, 37056).check);
}

TEST_F(EditorBars, ToolTipsFollowTheSettingOnEveryBarAndTheStateRecordsThem) {
    SETTINGS* settings = SETTINGS::Get();
    ASSERT_TRUE(settings);
    const bool was = settings->GetTooltips();
    frame->SendMessage(WM_COMMAND, ids::kCommandTitlerToolTips, 0);
    EXPECT_NE(was, settings->GetTooltips());
    // Both bits of 0x30 have to be set for tips to count as on; a bar with just one of them counts
    // as off.
    for (CToolBar* bar : frame->Bars())
        EXPECT_EQ(settings->GetTooltips(), (bar->GetBarStyle() & 0x30) == 0x30) << bar->GetDlgCtrlID();
    TOOLBARS state;
    frame->SaveToolbarState(&state);
    EXPECT_EQ(settings->GetTooltips() ? 1 : 0, state.tooltips);
    // The second command puts the user setting back, and saving again must overwrite the earlier
    // record in the same object.
    frame->SendMessage(WM_COMMAND, ids::kCommandTitlerToolTips, 0);
    EXPECT_EQ(was, settings->GetTooltips());
    frame->SaveToolbarState(&state);
    EXPECT_EQ(was ? 1 : 0, state.tooltips);
}

TEST_F(EditorBars, ThePointerOverAToolBarButtonBringsATipThatNamesItsTool) {
    ASSERT_TRUE(frame->TextBar() && frame->ObjectBar());
    struct Case {
        KiroToolBar* bar;
        UINT id;
        const char* word;
    };
    // The buttons that lie on the test's screen; the align button is off, as nothing is selected,
    // and shows its tip all the same.
    const Case cases[] = {
        {frame->TextBar(), TextToolBar::kStill, "still"},
        {frame->ObjectBar(), ObjectToolBar::kArrow, "select"},
        {frame->ObjectBar(), ObjectToolBar::kAddText, "text"},
        {frame->ObjectBar(), ObjectToolBar::kAddRectangle, "rectangle"},
        {frame->ObjectBar(), ObjectToolBar::kAddEllipse, "ellipse"},
        {frame->ObjectBar(), ObjectToolBar::kAlign, "align"},
    };
    for (const Case& c : cases) {
        DibButton* button = c.bar->Button(c.id);
        ASSERT_TRUE(button && button->m_hWnd) << c.id;
        CRect r;
        button->GetClientRect(&r);
        POINT centre = r.CenterPoint();
        button->ClientToScreen(&centre);
        // Makes sure that the button itself lies at that point of the screen, not hidden by
        // another window or cut off.
        ASSERT_EQ(button->m_hWnd, ::WindowFromPoint(centre)) << c.id << " is not under the pointer there";
        // From outside the bar, as a leaving button hands its last move to the bar.
        fw::input::MoveTo(c.bar->m_hWnd, POINT{-20, -20});
        fw::PumpPending();
        fw::input::MoveTo(button->m_hWnd, r.CenterPoint());
        fw::PumpPending();
        ASSERT_TRUE(c.bar->ToolTip()) << c.id;
        const std::string shown = c.bar->ToolTip()->ShownText();
        std::string lower = shown;
        // The words in the table are in lower case, so the tip is lowered before the search. The
        // character passes as unsigned, because tolower is undefined for negative values.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
        EXPECT_NE(std::string::npos, lower.find(c.word)) << c.id << ": \"" << shown << "\"";
        // The bar's own tip control and the tip the toolkit reports as shown have to be the same.
        EXPECT_EQ(shown, fw::ui::ShownToolTip()) << c.id;
    }
}

TEST_F(EditorBars, TheLayerCommandOpensThePopupBesideTheBarAndTheBarShowsThePlaceChosen) {
    TypeText();
    JustifyBar* bar = frame->GetJustifyBar();
    ASSERT_TRUE(bar);
    CRect below;
    bar->GetWindowRect(&below);
    bool seen = false;
    CRect at;
    // The step runs inside the popup's own loop, which the command below enters.
    fw::test::Script({[&] {
                          auto* popup = dynamic_cast<LayerJustifyPopup*>(CWnd::FromHandle(::GetActiveWindow()));
                          seen = popup != nullptr;
                          if (!popup) {
                              ::SendMessage(::GetActiveWindow(), WM_COMMAND, IDCANCEL, 0);
                              return;
                          }
                          popup->GetWindowRect(&at);
                          // The key is given straight to the popup's message filter, so the test
                          // does not depend on which window has the focus. Numpad 5 chooses place
                          // 5, checked below as the title's justify state.
                          MSG key{popup->m_hWnd, WM_KEYDOWN, WPARAM(VK_NUMPAD0 + 5), 0, 0, {}};
                          popup->PreTranslateMessage(&key);
                      }});
    // Chosen from the bar while the focus was elsewhere, the focus ends in the title's view.
    frame->SetFocus();
    // Returns only after the popup has closed, so the values noted by the scripted step are ready
    // to be checked.
    frame->SendMessage(WM_COMMAND, JustifyBar::kLayerCommand, 0);
    ASSERT_TRUE(seen);
    EXPECT_EQ(5, ActiveGraphicDoc()->GetJustifyState());
    CView* view = GetDocumentView(ActiveGraphicDoc());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->m_hWnd, ::GetFocus());
    // The popup hangs from the bar's lower left corner, with 2 pixels allowed either way.
    EXPECT_NEAR(below.left, at.left, 2);
    EXPECT_NEAR(below.bottom, at.top, 2);
    // The bar's picture and check are renewed only by an update, so one is run before the button
    // is read.
    bar->OnUpdateCmdUI(frame, FALSE);
    UINT id = 0, style = 0;
    int picture = 0;
    bar->GetButtonInfo(0, id, style, picture);
    EXPECT_EQ(7, picture);
    EXPECT_TRUE(style & TBBS_CHECKED);
}

// While a justify popup is open its frame is disabled: a click on the bar's button opens no second
// popup over the first.
TEST_F(EditorBars, AClickOnTheJustifyBarUnderItsOpenPopupOpensNoOther) {
    TypeText();
    JustifyBar* bar = frame->GetJustifyBar();
    ASSERT_TRUE(bar);
    RECT r;
    bar->GetItemRect(0, &r);
    const POINT button{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    HWND first = nullptr;
    bool popup = false;
    int opened = 0;
    auto close = [] { ::SendMessage(::GetActiveWindow(), WM_COMMAND, IDCANCEL, 0); };
    // Four steps run in turn inside the popup's loop. The first notes the popup and clicks the
    // bar, the empty second gives the click a turn to take effect, the third looks for another
    // active window and closes whichever is in front, and the last closes the first popup if it is
    // still there.
    fw::test::Script({[&] {
                          first = ::GetActiveWindow();
                          popup = dynamic_cast<LayerJustifyPopup*>(CWnd::FromHandle(first)) != nullptr;
                          fw::input::Click(bar->m_hWnd, button);
                      },
                      [] {},
                      [&] {
                          if (::GetActiveWindow() != first) ++opened;
                          close();
                      },
                      [&] {
                          if (::IsWindow(first)) ::SendMessage(first, WM_COMMAND, IDCANCEL, 0);
                      }});
    frame->SendMessage(WM_COMMAND, JustifyBar::kLayerCommand, 0);
    ASSERT_TRUE(popup);
    EXPECT_EQ(0, opened) << "a second popup opened over the first";
}

TEST(InputLanguage, ASwitchToAnotherLayoutEditsTheFontsKeyboardAndTheSameLayoutNothing) {
    FONT font("Arial", 40);
    // The layout is written as eight hexadecimal digits in upper case, padded with zeros, so
    // 0x040D becomes 0000040D.
    EXPECT_EQ("font_edit keyboard=\"0000040D\"", InputLanguageCommand(&font, LPARAM(0x040D)));
    font.keyboard = "0000040D";
    // The font already names this layout, so the command is empty and no needless edit follows.
    EXPECT_EQ("", InputLanguageCommand(&font, LPARAM(0x040D)));
    EXPECT_EQ("font_edit keyboard=\"00000409\"", InputLanguageCommand(&font, LPARAM(0x0409)));
    // Without a font there is nothing to compare with, so the command is always given.
    EXPECT_EQ("font_edit keyboard=\"0000041E\"", InputLanguageCommand(nullptr, LPARAM(0x041E)));
}

TEST_F(EditorFrame, TheChannelCommandGivesTheFrameBackItsProgramAndPreviewPair) {
    CHANNEL_MANAGER& channels = frame->Channels();
    // Runs one command and returns its error text; an empty string means success.
    auto Run = [](const char* text) {
        std::string error;
        k_execute_safe(text, error);
        return error;
    };
    KGEN_DOC* preview = KiroModule::Get().PreviewDocument();
    ASSERT_EQ(channels.GetPreviewDoc(), preview);
    // Another preview made current; the output assignment re-establishes the editor's own pair.
    KGEN_DOC other;
    other.OnNewDocument();
    other.window_number = 2;
    // Puts the extra document in the preview's place, so that the next command has something to
    // set right.
    channels.SetCurrent(&other);
    ASSERT_EQ(channels.GetPreviewDoc(), &other);
    EXPECT_EQ(Run("channel program_preview"), "");
    EXPECT_EQ(channels.GetPreviewDoc(), preview);
    EXPECT_EQ(channels.GetProgramDoc(), KiroModule::Get().ProgramDocument());
    channels.SetCurrent(&other);
    // This assignment also restores the editor's own preview. It matters for the end of the test,
    // since the other document is a local that is destroyed there and should not be the current
    // preview by then.
    EXPECT_EQ(Run("channel offline"), "");
    EXPECT_EQ(channels.GetPreviewDoc(), preview);
    EXPECT_NE(Run("channel sideways"), "") << "an unknown assignment is refused";
}

}  // namespace
}  // namespace fw::titler
