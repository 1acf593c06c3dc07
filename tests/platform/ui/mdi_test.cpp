#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/mdi.h"
#include "platform/ui/snapshot.h"
#include "support/display_test.h"
#include "support/test_home.h"
#include "ui_test.h"

namespace {

// A document window that notes its activation notices and paints a caption of its own.
class NotingChild : public CMDIChildWnd {
public:
    std::vector<std::pair<HWND, HWND>>* notices = nullptr;
    bool own_caption = false;
    int captions = 0;

    void DrawCaption(BOOL active) override {
        ++captions;
        if (!own_caption) return CMDIChildWnd::DrawCaption(active);
        CClientDC dc(this);
        CRect band = GetCaptionRect();
        dc.FillSolidRect(&band, active ? RGB(138, 90, 43) : RGB(51, 80, 122));
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == WM_MDIACTIVATE && notices)
            notices->emplace_back(reinterpret_cast<HWND>(wparam), reinterpret_cast<HWND>(lparam));
        return CMDIChildWnd::WindowProc(message, wparam, lparam);
    }
};

RECT InParent(CWnd* wnd) {
    CRect r;
    wnd->GetWindowRect(&r);
    wnd->GetParent()->ScreenToClient(&r);
    return r;
}

std::vector<HWND> ZOrder(HWND client) {
    std::vector<HWND> out;
    for (HWND h = ::GetWindow(client, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) out.push_back(h);
    return out;
}

TEST(MultipleDocuments, ChildFramesActivateStackMaximizeAndMoveInTheirClient) {
    fw::test::StartTestUi();
    auto* frame = new CMDIFrameWnd;  // frames delete themselves with their windows
    ASSERT_TRUE(frame->LoadFrame(0));
    frame->MoveWindow(0, 0, 640, 480);
    frame->ShowWindow(SW_SHOW);
    ASSERT_TRUE(frame->m_hWndMDIClient);
    CRect area;
    ::GetClientRect(frame->m_hWndMDIClient, &area);
    EXPECT_EQ(area.Width(), 640);

    std::vector<std::pair<HWND, HWND>> notices;
    NotingChild* children[3];
    for (int i = 0; i < 3; ++i) {
        children[i] = new NotingChild;
        children[i]->notices = &notices;
        children[i]->own_caption = i == 2;
        const std::string title = "Clip " + std::to_string(i + 1);
        ASSERT_TRUE(children[i]->Create(title.c_str(), WS_VISIBLE | WS_CAPTION, RECT{20 * i, 20 * i, 20 * i + 300, 20 * i + 200}, frame));
    }
    const HWND c1 = children[0]->m_hWnd, c2 = children[1]->m_hWnd, c3 = children[2]->m_hWnd;
    EXPECT_EQ(frame->MDIGetActive(), children[2]);
    EXPECT_EQ(ZOrder(frame->m_hWndMDIClient), (std::vector<HWND>{c3, c2, c1}));
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back(), std::make_pair(c2, c3));  // from the one losing to the one gaining

    // The owner-drawn caption and the standard one, as the band shows them.
    fw::PumpPending();
    EXPECT_GT(children[2]->captions, 0);
    EXPECT_EQ(CClientDC(children[2]).GetPixel(150, 4), RGB(138, 90, 43));
    EXPECT_EQ(CClientDC(children[1]).GetPixel(150, 4), RGB(0x2c, 0x30, 0x39));  // inactive: the button colour
    EXPECT_EQ(CClientDC(children[1]).GetPixel(0, 100), RGB(0x3a, 0x3f, 0x4b));   // the border
    if (const char* shot = std::getenv("FW_MDI_PICTURE")) fw::ui::SaveWindowPicture(frame->m_hWnd, shot);

    // A click into a window behind brings it forward and makes it active.
    fw::input::Click(c1, POINT{10, 150});
    fw::PumpPending();
    EXPECT_EQ(frame->MDIGetActive(), children[0]);
    EXPECT_EQ(ZOrder(frame->m_hWndMDIClient).front(), c1);
    EXPECT_EQ(CClientDC(children[0]).GetPixel(150, 4), RGB(0x2f, 0xc6, 0xa8));

    // Next: the active one goes to the bottom and the one below it comes up.
    frame->MDINext();
    EXPECT_EQ(frame->MDIGetActive(), children[2]);
    EXPECT_EQ(ZOrder(frame->m_hWndMDIClient), (std::vector<HWND>{c3, c2, c1}));

    // Maximised, it fills the client; the next active window takes the state over.
    frame->MDIMaximize(children[2]);
    BOOL maximized = FALSE;
    EXPECT_EQ(frame->MDIGetActive(&maximized), children[2]);
    EXPECT_TRUE(maximized);
    EXPECT_EQ(CRect(InParent(children[2])), area);
    frame->MDIActivate(children[1]);
    EXPECT_EQ(CRect(InParent(children[1])), area);
    EXPECT_EQ(CRect(InParent(children[2])), CRect(40, 40, 340, 240));
    WINDOWPLACEMENT placement;
    ASSERT_TRUE(GetWindowPlacement(c2, &placement));
    EXPECT_EQ(placement.showCmd, UINT(SW_SHOWMAXIMIZED));
    EXPECT_EQ(CRect(placement.rcNormalPosition), CRect(20, 20, 320, 220));
    frame->MDIRestore(children[1]);
    EXPECT_EQ(CRect(InParent(children[1])), CRect(20, 20, 320, 220));

    // Placement sets and reads back a minimised window and its normal rectangle.
    placement.showCmd = SW_SHOWMINIMIZED;
    placement.rcNormalPosition = RECT{100, 50, 400, 250};
    ASSERT_TRUE(SetWindowPlacement(c1, &placement));
    WINDOWPLACEMENT read;
    ASSERT_TRUE(GetWindowPlacement(c1, &read));
    EXPECT_EQ(read.showCmd, UINT(SW_SHOWMINIMIZED));
    EXPECT_EQ(CRect(read.rcNormalPosition), CRect(100, 50, 400, 250));
    EXPECT_EQ(InParent(children[0]).bottom, area.bottom);
    placement.showCmd = SW_SHOWNORMAL;
    ASSERT_TRUE(SetWindowPlacement(c1, &placement));
    EXPECT_EQ(CRect(InParent(children[0])), CRect(100, 50, 400, 250));
    // A child minimised by ShowWindow is shown normally again by a normal placement.
    ::ShowWindow(c1, SW_MINIMIZE);
    EXPECT_TRUE(children[0]->IsIconic());
    ASSERT_TRUE(SetWindowPlacement(c1, &placement));
    EXPECT_FALSE(children[0]->IsIconic());
    ASSERT_TRUE(GetWindowPlacement(c1, &read));
    EXPECT_EQ(read.showCmd, UINT(SW_SHOWNORMAL));

    // Dragging the caption moves the window; a double click on it maximises.
    frame->MDIActivate(children[1]);
    fw::input::Press(c2, POINT{60, 8});
    fw::input::MoveTo(c2, POINT{90, 38});
    fw::input::Release(c2, POINT{90, 38});
    fw::PumpPending();
    EXPECT_EQ(CRect(InParent(children[1])), CRect(50, 50, 350, 250));
    fw::input::DoubleClick(c2, POINT{60, 8});
    fw::PumpPending();
    EXPECT_EQ(CRect(InParent(children[1])), area);
    frame->MDIRestore(children[1]);

    // Tiling lays the windows side by side.
    frame->MDITile(MDITILE_VERTICAL);
    EXPECT_NEAR(InParent(children[0]).right - InParent(children[0]).left, 640 / 3, 1);
    EXPECT_EQ(InParent(children[0]).bottom - InParent(children[0]).top, area.Height());

    // The close box closes the window; the topmost of the others becomes active.
    fw::input::Click(c2, POINT{InParent(children[1]).right - InParent(children[1]).left - 5, 5});
    fw::PumpPending();
    EXPECT_FALSE(::IsWindow(c2));
    ASSERT_TRUE(frame->MDIGetActive());
    EXPECT_NE(frame->MDIGetActive()->m_hWnd, c2);
    frame->DestroyWindow();
    fw::PumpPending();
}

TEST(MultipleDocuments, SizingFramesResizeChildFramesFromTheirEdgesAndCorners) {
    fw::test::StartTestUi();
    auto* frame = new CMDIFrameWnd;
    ASSERT_TRUE(frame->LoadFrame(0));
    frame->MoveWindow(0, 0, 640, 480);
    frame->ShowWindow(SW_SHOW);
    auto* child = new CMDIChildWnd;
    ASSERT_TRUE(child->Create("Sized", WS_VISIBLE | WS_OVERLAPPEDWINDOW, RECT{10, 10, 310, 210}, frame));
    const HWND c = child->m_hWnd;
    CWnd pane;
    ASSERT_TRUE(pane.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, child, AFX_IDW_PANE_FIRST));
    child->RecalcLayout();
    fw::PumpPending();
    const int border = ::GetSystemMetrics(SM_CXFRAME);
    EXPECT_EQ(child->GetBorderWidth(), border);
    EXPECT_EQ(child->GetCaptionRect(), CRect(border, border, 300 - border, border + ::GetSystemMetrics(SM_CYCAPTION)));
    EXPECT_EQ(CRect(InParent(&pane)), CRect(border, child->GetCaptionRect().bottom, 300 - border, 200 - border));
    EXPECT_EQ(CClientDC(child).GetPixel(2, 100), RGB(0x2c, 0x30, 0x39));  // the sizing band
    if (const char* shot = std::getenv("FW_MDI_SIZING_PICTURE")) fw::ui::SaveWindowPicture(frame->m_hWnd, shot);

    struct Drag {
        POINT from, to;
        CRect after;
    };
    const Drag drags[] = {
        {{298, 198}, {338, 228}, CRect(10, 10, 350, 240)},  // the bottom-right corner
        {{1, 100}, {21, 100}, CRect(30, 10, 350, 240)},     // the left edge
        {{150, 1}, {150, -9}, CRect(30, 0, 350, 240)},      // the top edge
        {{319, 100}, {100, 100}, CRect(30, 0, 190, 240)},   // the right edge, no narrower than allowed
    };
    for (const Drag& drag : drags) {
        fw::input::Press(c, drag.from);
        fw::input::MoveTo(c, drag.to);
        fw::input::Release(c, drag.to);
        fw::PumpPending();
        EXPECT_EQ(CRect(InParent(child)), drag.after) << drag.from.x << "," << drag.from.y;
    }
    // The view follows inside the border.
    EXPECT_EQ(CRect(InParent(&pane)).right, 160 - border);
    // A press inside the caption still moves the window rather than sizing it.
    fw::input::Press(c, POINT{60, 12});
    fw::input::MoveTo(c, POINT{70, 22});
    fw::input::Release(c, POINT{70, 22});
    fw::PumpPending();
    EXPECT_EQ(CRect(InParent(child)), CRect(40, 10, 200, 250));
    // Maximised, it has no sizing frame.
    child->MDIMaximize();
    EXPECT_EQ(child->GetBorderWidth(), 1);
    frame->DestroyWindow();
    fw::PumpPending();
}

class Note : public CDocument {
public:
    BOOL OnOpenDocument(const std::string& path) override { return std::ifstream(path).good() ? TRUE : FALSE; }
    BOOL OnSaveDocument(const std::string&) override { return TRUE; }
};
class NoteView : public CView {
public:
    void OnDraw(CDC*) override {}
};

TEST(MultipleDocuments, EachOpenedFileGetsAWindowAndClosingItEndsTheDocument) {
    fw::test::StartTestUi();
    CWinApp app("Framewell");
    auto* frame = new CMDIFrameWnd;
    ASSERT_TRUE(frame->LoadFrame(0));
    app.m_pMainWnd = frame;
    CMultiDocTemplate notes(0, [] { return std::make_unique<Note>(); }, [] { return std::make_unique<CMDIChildWnd>(); },
                            [] { return std::make_unique<NoteView>(); });
    const auto folder = fw::test::ProcessHome().MakeFolder("mdi");
    const std::string path = (folder / "harbour.note").string();
    std::ofstream(path) << "x\n";
    CDocument* first = notes.OpenDocumentFile(path);
    ASSERT_TRUE(first);
    CDocument* second = notes.OpenDocumentFile({});
    ASSERT_TRUE(second);
    EXPECT_EQ(notes.OpenDocumentFile((folder / "missing.note").string()), nullptr);
    EXPECT_EQ(notes.GetDocuments().size(), 2u);
    CMDIChildWnd* active = frame->MDIGetActive();
    ASSERT_TRUE(active);
    EXPECT_EQ(frame->GetActiveDocument(), second);
    EXPECT_EQ(active->GetWindowText(), "Untitled");
    // The view fills the window below its caption, inside the sizing frame.
    CRect view;
    active->GetActiveView()->GetWindowRect(&view);
    active->ScreenToClient(&view);
    EXPECT_EQ(view.top, active->GetCaptionRect().bottom);
    CRect inside;
    active->GetClientRect(&inside);
    EXPECT_EQ(view.left, ::GetSystemMetrics(SM_CXFRAME));
    EXPECT_EQ(view.bottom, inside.bottom - ::GetSystemMetrics(SM_CYFRAME));

    active->SendMessage(WM_CLOSE);
    fw::PumpPending();
    EXPECT_EQ(notes.GetDocuments(), std::vector<CDocument*>{first});
    EXPECT_EQ(frame->GetActiveDocument(), first);
    notes.CloseAllDocuments(FALSE);
    EXPECT_TRUE(notes.GetDocuments().empty());
    frame->DestroyWindow();
    fw::PumpPending();
}

TEST(MultipleDocuments, ADocumentRetitledOnAnotherThreadNeitherWaitsForTheUiThreadNorLosesTheCaption) {
    fw::test::StartTestUi();
    CWinApp app("Framewell");
    auto* frame = new CMDIFrameWnd;
    ASSERT_TRUE(frame->LoadFrame(0));
    app.m_pMainWnd = frame;
    CMultiDocTemplate notes(0, [] { return std::make_unique<Note>(); }, [] { return std::make_unique<CMDIChildWnd>(); },
                            [] { return std::make_unique<NoteView>(); });
    CDocument* note = notes.OpenDocumentFile({});
    ASSERT_TRUE(note);
    note->SetTitle("Harbour");
    const std::string caption = frame->GetWindowText();
    note->SetTitle("Beach");
    ASSERT_NE(frame->GetWindowText(), caption);

    // The UI thread runs no messages while it waits, as when it waits for a lock the other thread
    // holds while that one retitles.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        note->SetTitle("Harbour");
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool in_time = done;
    while (!done) fw::PumpPending();  // a caption call waiting for this thread gets through, and the test ends
    worker.join();
    EXPECT_TRUE(in_time) << "the other thread waited for the UI thread";
    EXPECT_EQ(note->GetTitle(), "Harbour");
    fw::PumpPending();
    EXPECT_EQ(frame->GetWindowText(), caption) << "the window takes the title once the loop turns";

    notes.CloseAllDocuments(FALSE);
    frame->DestroyWindow();
    fw::PumpPending();
}

// A view that takes the focus on a press, as an editing view does, and keeps what is typed to it.
class TypingView : public CView {
public:
    static inline std::string typed;
    void OnDraw(CDC*) override {}

protected:
    void OnLButtonDown(UINT, CPoint) override { SetFocus(); }
    void OnChar(UINT key, UINT, UINT) override { typed += static_cast<char>(key); }
};

// A shown main frame with one document window whose view types.
struct TypingDocument {
    CWinApp app{"Framewell"};
    CMDIFrameWnd* frame = new CMDIFrameWnd;  // frames delete themselves with their windows
    CMultiDocTemplate notes{0, [] { return std::make_unique<Note>(); }, [] { return std::make_unique<CMDIChildWnd>(); },
                            [] { return std::make_unique<TypingView>(); }};
    CMDIChildWnd* child = nullptr;
    CView* view = nullptr;

    TypingDocument() {
        if (!frame->LoadFrame(0)) return;
        app.m_pMainWnd = frame;
        frame->MoveWindow(0, 0, 640, 480);
        frame->ShowWindow(SW_SHOW);
        CDocument* typed_into = notes.OpenDocumentFile({});
        if (!typed_into) return;
        typed_into->SetTitle("Typing into a document");  // the main window's title names it
        child = frame->MDIGetActive();
        view = child ? child->GetActiveView() : nullptr;
        fw::PumpPending();
        TypingView::typed.clear();
    }
    ~TypingDocument() {
        notes.CloseAllDocuments(FALSE);
        if (frame->m_hWnd) frame->DestroyWindow();
        fw::PumpPending();
    }
};

TEST(MultipleDocuments, AFrameGivenTheFocusHandsItToItsViewSoKeysStillReachTheView) {
    fw::test::StartTestUi();
    TypingDocument document;
    ASSERT_TRUE(document.view && document.view->m_hWnd);
    fw::input::Click(document.view->m_hWnd, POINT{20, 20});
    fw::PumpPending();
    ASSERT_EQ(CWnd::GetFocus(), document.view);
    fw::input::Type("ab");
    fw::PumpPending();
    EXPECT_EQ(TypingView::typed, "ab");
    // The program puts the focus on the document's window, as a menu command or a tool does
    // before it works on the document: the keys that follow are still the view's.
    document.child->SetFocus();
    EXPECT_EQ(CWnd::GetFocus(), document.view);
    fw::input::Type("cd");
    fw::PumpPending();
    EXPECT_EQ(TypingView::typed, "abcd");
    // A frame with no active view of its own keeps the focus it is given.
    document.frame->SetFocus();
    EXPECT_EQ(CWnd::GetFocus(), document.frame);
}

// The same with a click and keys through a real display, made by an outside tool.
FW_DISPLAY_TEST(MultipleDocuments, KeysTypedOnTheDisplayReachTheViewAfterItsFrameTakesTheFocus) {
    if (!fw::test::DisplayReady()) GTEST_SKIP() << "needs a display and xdotool";
    fw::test::StartTestUi();
    TypingDocument document;
    ASSERT_TRUE(document.view && document.view->m_hWnd);
    // The frame reaches the display as the loop runs.
    ASSERT_TRUE(fw::test::FocusWindow("Typing into a document", [] { fw::PumpPending(); }));
    ASSERT_EQ(fw::test::DisplayTool({"sleep 0.3"}), 0);
    POINT inside{20, 20};
    ::ClientToScreen(document.view->m_hWnd, &inside);
    ASSERT_EQ(fw::test::DisplayTool({"mousemove " + std::to_string(inside.x) + " " + std::to_string(inside.y) + " click 1"}), 0);
    ASSERT_TRUE(fw::test::PumpUntil([&] { return CWnd::GetFocus() == document.view; }, fw::test::kDisplayLimitMs));
    document.child->SetFocus();
    // Capitals too: the tool presses Shift and the letter at the same moment.
    ASSERT_EQ(fw::test::DisplayTool({"type --delay 20 AbCD"}), 0);
    EXPECT_TRUE(fw::test::PumpUntil([] { return TypingView::typed == "AbCD"; }, fw::test::kDisplayLimitMs))
        << TypingView::typed;
}

}  // namespace

namespace {

// A picture of 1000 x 800 with one marked square at (500, 400), drawn in its own coordinates.
class PictureView : public CScrollView {
public:
    void OnDraw(CDC* dc) override {
        const RECT whole{0, 0, 1000, 800};
        dc->FillSolidRect(&whole, RGB(0x16, 0x18, 0x1d));
        const RECT mark{500, 400, 540, 440};
        dc->FillSolidRect(&mark, RGB(0xff, 0x6b, 0x5e));
    }
};

TEST(ScrollView, BarsMoveTheViewportOverContentLargerThanTheWindow) {
    fw::test::StartTestUi();
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "Picture", WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 180}, nullptr, 0));
    auto* view = new PictureView;  // views delete themselves with their windows
    ASSERT_TRUE(view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 240, 180}, &host, 1));
    view->SetScrollSizes(SIZE{1000, 800}, SIZE{100, 100}, SIZE{10, 10});
    CRect client;
    view->GetClientRect(&client);
    ASSERT_GT(client.Width(), 0);
    const int max_y = 800 - client.Height();

    view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0));
    EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 100));
    view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0));
    EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 90));
    view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0));
    EXPECT_EQ(view->GetScrollPosition(), CPoint(0, max_y));
    view->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 470));
    EXPECT_EQ(view->GetScrollPosition(), CPoint(470, max_y));
    view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0));
    EXPECT_EQ(view->GetScrollPosition().y, 0);
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(view->m_hWnd, SB_HORZ, &info));
    EXPECT_EQ(info.nMax, 999);
    EXPECT_EQ(info.nPos, 470);

    // The content is drawn through the moved origin: the mark shows 470, 370 to the left and up.
    view->ScrollToPosition(POINT{470, 370});
    view->UpdateWindow();
    CClientDC dc(view);
    EXPECT_EQ(dc.GetPixel(45, 45), RGB(0xff, 0x6b, 0x5e));
    EXPECT_EQ(dc.GetPixel(20, 20), RGB(0x16, 0x18, 0x1d));
    // Positions are kept inside the content.
    view->ScrollToPosition(POINT{-50, 5000});
    EXPECT_EQ(view->GetScrollPosition(), CPoint(0, max_y));
    host.DestroyWindow();
}

}  // namespace

// A top-level window put back where it says it is stays there, however often, whether put back
// by its rectangle or by its placement; its client area keeps to the screen with it.
TEST(WindowPlace, ATopLevelWindowPutBackAtItsOwnRectangleDoesNotMove) {
    fw::test::StartTestUi();
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "Owner", WS_OVERLAPPEDWINDOW, RECT{20, 20, 220, 220}, nullptr, 0));
    owner.ShowWindow(SW_SHOW);
    CWnd frame;
    ASSERT_TRUE(frame.CreateEx(0, nullptr, "Placed", WS_OVERLAPPEDWINDOW, RECT{100, 80, 500, 380}, &owner, 0));
    frame.ShowWindow(SW_SHOW);
    fw::PumpPending();
    CRect first;
    frame.GetWindowRect(&first);
    EXPECT_EQ(first, CRect(100, 80, 500, 380));  // where it was made
    for (int round = 0; round < 3; ++round) {
        frame.MoveWindow(first);
        fw::PumpPending();
        CRect now;
        frame.GetWindowRect(&now);
        EXPECT_EQ(now, first) << "after putting it back " << round + 1 << " times";
    }
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    ASSERT_TRUE(::GetWindowPlacement(frame.m_hWnd, &placement));
    EXPECT_EQ(CRect(placement.rcNormalPosition), first);  // on the screen, not in its owner
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(::SetWindowPlacement(frame.m_hWnd, &placement));
        fw::PumpPending();
        CRect now;
        frame.GetWindowRect(&now);
        EXPECT_EQ(now, first) << "after restoring its placement " << round + 1 << " times";
    }
    // The client area's corner lies inside the window's rectangle, and maps back to itself.
    POINT corner{0, 0};
    ASSERT_TRUE(::ClientToScreen(frame.m_hWnd, &corner));
    EXPECT_TRUE(first.PtInRect(corner));
    ASSERT_TRUE(::ScreenToClient(frame.m_hWnd, &corner));
    EXPECT_EQ(corner.x, 0);
    EXPECT_EQ(corner.y, 0);
    frame.DestroyWindow();
    owner.DestroyWindow();
}
