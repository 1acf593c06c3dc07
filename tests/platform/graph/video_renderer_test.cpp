// The stock video renderer in a window of the window layer: frames shown in order at their time, late
// ones dropped, and the owner's window calls seen on the window itself.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/gdi.h"
#include "platform/ui/ui_test.h"
#include "platform/ui/wnd.h"
#include "support/graph_pins.h"
#include "support/manual_clock.h"
#include "test_filters.h"

namespace fw::graph::test {
namespace {

constexpr int kFrames = 25;
constexpr REFERENCE_TIME kFrameTime = 40 * 10000;  // of the test source's frames

void StartUiOnce() {
    static const bool started = fw::StartUi();
    ASSERT_TRUE(started);
}

using ::fw::test::FirstPin;

// The grey level a test frame is filled with is its number; -1 where nothing is drawn yet.
int ShownFrame(HWND window) {
    CClientDC dc(window);
    const COLORREF colour = dc.GetPixel(2, 2);
    if (colour == CLR_INVALID || GetRValue(colour) != GetGValue(colour) || GetGValue(colour) != GetBValue(colour))
        return -1;
    return GetRValue(colour);
}

// Runs the UI loop until the running graph completes, noting every change of the frame the window
// shows; `each_turn` sees each turn's frame first (-1 where nothing is drawn yet).
std::vector<int> WatchUntilComplete(IGraphBuilder* graph, HWND window, const std::function<void(int)>& each_turn) {
    std::vector<int> shown;
    ComPtr<IMediaEvent> events = ComPtr<IGraphBuilder>(graph).As<IMediaEvent>();
    bool complete = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!complete && std::chrono::steady_clock::now() < deadline) {
        fw::PumpPending();
        LONG code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        while (events->GetEvent(&code, &p1, &p2, 0) == S_OK)
            complete = complete || code == EC_COMPLETE;
        const int frame = ShownFrame(window);
        if (each_turn)
            each_turn(frame);
        if (frame >= 0 && (shown.empty() || shown.back() != frame))
            shown.push_back(frame);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(complete);
    return shown;
}

// Runs the graph on the program's clock and watches it.
std::vector<int> PlayAndWatch(IGraphBuilder* graph, HWND window) {
    EXPECT_TRUE(SUCCEEDED(ComPtr<IGraphBuilder>(graph).As<IMediaControl>()->Run()));
    return WatchUntilComplete(graph, window, {});
}

// Runs the graph on a clock that moves on to the next frame's time only once the renderer has drawn
// the frame before, so that no frame comes late however slowly the machine runs, and watches it;
// no frame may show before its time.
std::vector<int> StepAndWatch(IGraphBuilder* graph, HWND window, IQualProp* quality) {
    ComPtr<fw::test::ManualClock> clock(new fw::test::ManualClock);
    auto filter = ComPtr<IGraphBuilder>(graph).As<IMediaFilter>();
    EXPECT_EQ(S_OK, filter->SetSyncSource(clock.Get()));
    // Stream time is the clock's time since its origin: frame n is due at n frame times.
    EXPECT_TRUE(SUCCEEDED(filter->Run(clock->Origin())));
    int due = 0;
    const auto shown = WatchUntilComplete(graph, window, [&](int frame) {
        EXPECT_LE(frame, due) << "frame " << frame << " shown before its time";
        int drawn = 0;
        quality->get_FramesDrawn(&drawn);
        if (drawn > due)
            clock->Set(++due * kFrameTime);
    });
    EXPECT_EQ(kFrames, due) << "the clock moved on once for each frame drawn";
    return shown;
}

struct Owner {
    Owner() { owner.CreateEx(0, WC_DEFAULT, "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0); }
    ~Owner() { owner.DestroyWindow(); }
    CWnd owner;
};

// Sleeps on every frame so that the frames reach the renderer later and later.
class SlowPassThrough : public TestInPlace {
public:
    HRESULT Transform(IMediaSample* sample) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(90));
        return TestInPlace::Transform(sample);
    }
};

TEST(VideoRenderer, RenderFindsItAndItShowsEveryFrameInOrderInTheOwnersWindow) {
    StartUiOnce();
    Owner owner;
    auto graph = NewGraph();
    ComPtr<TestSource> source(new TestSource(1, kFrames, 32, 16));
    graph->AddFilter(source.Get(), u"source");
    ASSERT_EQ(S_OK, graph->Render(FirstPin(source.Get(), PINDIR_OUTPUT).Get()));
    ComPtr<IBaseFilter> renderer;
    ASSERT_EQ(S_OK, graph->FindFilterByName(u"Video Renderer", &renderer));
    CLSID clsid{};
    renderer->GetClassID(&clsid);
    EXPECT_EQ(CLSID_VideoRenderer, clsid);

    auto window = graph.As<IVideoWindow>();
    ASSERT_TRUE(window);
    EXPECT_EQ(S_OK, window->put_Owner(reinterpret_cast<OAHWND>(owner.owner.m_hWnd)));
    EXPECT_EQ(S_OK, window->put_WindowStyle(LONG(WS_CHILD | WS_CLIPSIBLINGS)));
    EXPECT_EQ(S_OK, window->SetWindowPosition(10, 20, 64, 32));
    EXPECT_EQ(S_OK, window->put_Visible(OATRUE));
    fw::PumpPending();

    const HWND video = GetWindow(owner.owner.m_hWnd, GW_CHILD);
    ASSERT_TRUE(video);
    EXPECT_TRUE(IsWindowVisible(video));
    RECT client{};
    GetClientRect(video, &client);
    EXPECT_EQ(64, client.right);
    EXPECT_EQ(32, client.bottom);
    POINT origin{0, 0};
    MapWindowPoints(video, owner.owner.m_hWnd, &origin, 1);
    EXPECT_EQ(10, origin.x);
    EXPECT_EQ(20, origin.y);
    LONG left = 0, top = 0, width = 0, height = 0;
    window->GetWindowPosition(&left, &top, &width, &height);
    EXPECT_EQ((std::vector<LONG>{10, 20, 64, 32}), (std::vector<LONG>{left, top, width, height}));

    auto basic = graph.As<IBasicVideo>();
    LONG video_width = 0, video_height = 0;
    basic->get_VideoWidth(&video_width);
    basic->get_VideoHeight(&video_height);
    EXPECT_EQ(32, video_width);
    EXPECT_EQ(16, video_height);

    auto quality = renderer.As<IQualProp>();
    const std::vector<int> shown = StepAndWatch(graph.Get(), video, quality.Get());
    ASSERT_FALSE(shown.empty());
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_LT(shown[i - 1], shown[i]) << "frame " << shown[i] << " shown after " << shown[i - 1];
    EXPECT_EQ(kFrames - 1, shown.back());

    int drawn = 0, dropped = 0;
    quality->get_FramesDrawn(&drawn);
    quality->get_FramesDroppedInRenderer(&dropped);
    EXPECT_EQ(kFrames, drawn + dropped);
    EXPECT_EQ(kFrames, drawn);

    // The last picture comes back as a packed bitmap: header, then the rows of frame 24.
    LONG size = 0;
    ASSERT_EQ(S_OK, basic->GetCurrentImage(&size, nullptr));
    ASSERT_EQ(LONG(sizeof(BITMAPINFOHEADER) + 32 * 16 * 4), size);
    std::vector<LONG> image(size_t(size + 3) / 4);
    LONG too_small = size - 1;
    EXPECT_EQ(E_OUTOFMEMORY, basic->GetCurrentImage(&too_small, image.data()));
    ASSERT_EQ(S_OK, basic->GetCurrentImage(&size, image.data()));
    const auto* bytes = reinterpret_cast<const BYTE*>(image.data());
    EXPECT_EQ(32, reinterpret_cast<const BITMAPINFOHEADER*>(bytes)->biWidth);
    EXPECT_EQ(kFrames - 1, bytes[sizeof(BITMAPINFOHEADER) + 100]);

    window->put_Visible(OAFALSE);
    fw::PumpPending();
    EXPECT_FALSE(IsWindowVisible(video));
    graph.As<IMediaControl>()->Stop();
}

TEST(VideoRenderer, FullScreenCoversTheScreenAndComesBackOrIsLost) {
    StartUiOnce();
    Owner owner;
    auto graph = NewGraph();
    ComPtr<TestSource> source(new TestSource(1, 2, 32, 16));
    graph->AddFilter(source.Get(), u"source");
    ASSERT_EQ(S_OK, graph->Render(FirstPin(source.Get(), PINDIR_OUTPUT).Get()));
    auto window = graph.As<IVideoWindow>();
    window->put_Owner(reinterpret_cast<OAHWND>(owner.owner.m_hWnd));
    window->put_WindowStyle(LONG(WS_CHILD));
    window->SetWindowPosition(5, 6, 50, 40);
    window->put_Visible(OATRUE);
    fw::PumpPending();
    const HWND video = GetWindow(owner.owner.m_hWnd, GW_CHILD);
    ASSERT_TRUE(video);

    auto expect_full_screen = [&] {
        RECT rect{};
        GetWindowRect(video, &rect);
        EXPECT_EQ(nullptr, GetParent(video));
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), rect.right - rect.left);
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), rect.bottom - rect.top);
        EXPECT_TRUE(IsWindowVisible(video));
    };
    auto expect_back_in_owner = [&] {
        EXPECT_EQ(owner.owner.m_hWnd, GetParent(video));
        RECT client{};
        GetClientRect(video, &client);
        EXPECT_EQ(50, client.right);
        EXPECT_EQ(40, client.bottom);
        EXPECT_TRUE(IsWindowVisible(video));
    };

    ASSERT_EQ(S_OK, window->put_FullScreenMode(OATRUE));
    fw::PumpPending();
    expect_full_screen();
    ASSERT_EQ(S_OK, window->put_FullScreenMode(OAFALSE));
    fw::PumpPending();
    expect_back_in_owner();

    // Escape in full screen with no message drain gives the screen back and tells the graph.
    auto events = graph.As<IMediaEvent>();
    window->put_FullScreenMode(OATRUE);
    fw::PumpPending();
    SendMessage(video, WM_KEYDOWN, VK_ESCAPE, 0);
    fw::PumpPending();
    expect_back_in_owner();
    LONG full_screen = OATRUE;
    window->get_FullScreenMode(&full_screen);
    EXPECT_EQ(OAFALSE, full_screen);
    bool lost = false;
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    while (events->GetEvent(&code, &p1, &p2, 0) == S_OK)
        lost = lost || code == EC_FULLSCREEN_LOST;
    EXPECT_TRUE(lost);

    // With a drain, the user's keys go to the owner instead.
    CWnd drain;
    drain.CreateEx(0, WC_DEFAULT, "drain", WS_OVERLAPPEDWINDOW, CRect(0, 0, 10, 10), nullptr, 0);
    ASSERT_EQ(S_OK, window->put_MessageDrain(reinterpret_cast<OAHWND>(drain.m_hWnd)));
    window->put_FullScreenMode(OATRUE);
    fw::PumpPending();
    SendMessage(video, WM_KEYDOWN, VK_ESCAPE, 0);
    fw::PumpPending();
    expect_full_screen();
    window->put_FullScreenMode(OAFALSE);
    fw::PumpPending();
    ASSERT_EQ(S_OK, window->put_MessageDrain(0));

    // Another window that becomes the active one ends full screen too, once the change is over.
    window->put_FullScreenMode(OATRUE);
    fw::PumpPending();
    expect_full_screen();
    drain.ShowWindow(SW_SHOW);
    drain.SetForegroundWindow();
    for (int turn = 0; turn < 10; ++turn) fw::PumpPending();
    expect_back_in_owner();
    drain.DestroyWindow();
}

// Full screen shows the picture in the shape of the window it was placed in, centred on black, on a
// screen of any shape; a placement changed meanwhile reshapes it, and is the window's once full
// screen ends.
TEST(VideoRenderer, FullScreenKeepsThePicturesShapeOnBlack) {
    StartUiOnce();
    Owner owner;
    auto graph = NewGraph();
    constexpr int kLast = 9;
    ComPtr<TestSource> source(new TestSource(1, kLast + 1, 32, 16));
    graph->AddFilter(source.Get(), u"source");
    ASSERT_EQ(S_OK, graph->Render(FirstPin(source.Get(), PINDIR_OUTPUT).Get()));
    auto window = graph.As<IVideoWindow>();
    window->put_Owner(reinterpret_cast<OAHWND>(owner.owner.m_hWnd));
    window->put_WindowStyle(LONG(WS_CHILD));
    window->put_Visible(OATRUE);
    window->SetWindowPosition(0, 0, 40, 40);
    fw::PumpPending();
    const HWND video = GetWindow(owner.owner.m_hWnd, GW_CHILD);
    ASSERT_TRUE(video);
    ASSERT_EQ(S_OK, window->put_FullScreenMode(OATRUE));
    fw::PumpPending();
    PlayAndWatch(graph.Get(), video);
    const int screen_width = GetSystemMetrics(SM_CXSCREEN), screen_height = GetSystemMetrics(SM_CYSCREEN);
    // The grey level at a point of the window; -1 where it is not grey.
    auto grey_at = [&](int x, int y) {
        fw::PumpPending();
        CClientDC dc(CWnd::FromHandle(video));
        const COLORREF colour = dc.GetPixel(x, y);
        if (colour == CLR_INVALID || GetRValue(colour) != GetGValue(colour) || GetGValue(colour) != GetBValue(colour))
            return -1;
        return int(GetRValue(colour));
    };
    struct Shape {
        LONG width, height;
    };
    for (const Shape shape : {Shape{40, 40}, Shape{4, 3}, Shape{16, 9}, Shape{400, 100}}) {
        SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height));
        window->SetWindowPosition(0, 0, shape.width, shape.height);
        fw::PumpPending();
        // Where the picture should stand: as high or as wide as the screen, the other way in shape.
        int width = screen_width, height = screen_height;
        if (int64_t(screen_width) * shape.height > int64_t(screen_height) * shape.width)
            width = int(int64_t(screen_height) * shape.width / shape.height);
        else
            height = int(int64_t(screen_width) * shape.height / shape.width);
        const int left = (screen_width - width) / 2, top = (screen_height - height) / 2;
        EXPECT_EQ(kLast, grey_at(screen_width / 2, screen_height / 2));
        EXPECT_EQ(kLast, grey_at(left + 2, top + 2));
        EXPECT_EQ(kLast, grey_at(left + width - 3, top + height - 3));
        if (left > 3) {
            EXPECT_EQ(0, grey_at(left - 3, screen_height / 2)) << "a bar on the left";
            EXPECT_EQ(0, grey_at(left + width + 2, screen_height / 2)) << "a bar on the right";
        }
        if (top > 3) {
            EXPECT_EQ(0, grey_at(screen_width / 2, top - 3)) << "a bar above";
            EXPECT_EQ(0, grey_at(screen_width / 2, top + height + 2)) << "a bar below";
        }
    }
    window->SetWindowPosition(0, 0, 40, 30);
    ASSERT_EQ(S_OK, window->put_FullScreenMode(OAFALSE));
    fw::PumpPending();
    RECT client{};
    GetClientRect(video, &client);
    EXPECT_EQ(40, client.right);
    EXPECT_EQ(30, client.bottom);
    EXPECT_EQ(kLast, grey_at(2, 2)) << "the window's picture fills it again";
    graph.As<IMediaControl>()->Stop();
}

TEST(VideoRenderer, DropsFramesWhoseTimeHasPassedButKeepsThePictureMoving) {
    StartUiOnce();
    Owner owner;
    auto graph = NewGraph();
    ComPtr<TestSource> source(new TestSource(1, kFrames, 32, 16));
    ComPtr<SlowPassThrough> slow(new SlowPassThrough);
    graph->AddFilter(source.Get(), u"source");
    graph->AddFilter(slow.Get(), u"slow");
    ComPtr<IBaseFilter> renderer;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                     renderer.ReleaseAndGetVoidAddress()));
    graph->AddFilter(renderer.Get(), u"renderer");
    ASSERT_EQ(S_OK, graph->ConnectDirect(FirstPin(source.Get(), PINDIR_OUTPUT).Get(),
                                         FirstPin(slow.Get(), PINDIR_INPUT).Get(), nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(FirstPin(slow.Get(), PINDIR_OUTPUT).Get(),
                                         FirstPin(renderer.Get(), PINDIR_INPUT).Get(), nullptr));
    auto window = graph.As<IVideoWindow>();
    window->put_Owner(reinterpret_cast<OAHWND>(owner.owner.m_hWnd));
    window->put_WindowStyle(LONG(WS_CHILD));
    window->put_Visible(OATRUE);
    fw::PumpPending();
    const HWND video = GetWindow(owner.owner.m_hWnd, GW_CHILD);
    ASSERT_TRUE(video);

    const std::vector<int> shown = PlayAndWatch(graph.Get(), video);
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_LT(shown[i - 1], shown[i]);
    int drawn = 0, dropped = 0;
    auto quality = renderer.As<IQualProp>();
    quality->get_FramesDrawn(&drawn);
    quality->get_FramesDroppedInRenderer(&dropped);
    EXPECT_EQ(kFrames, drawn + dropped);
    EXPECT_GT(dropped, kFrames / 4);
    // Frames come every 90 ms for 40 ms frames: still at least one in every 500 ms is shown.
    EXPECT_GE(drawn, 3);
    graph.As<IMediaControl>()->Stop();
}

// Notes, each time the renderer says that a new picture is on the screen, the picture its window
// shows then and where the graph stands.
class WatchingOwner : public CWnd {
public:
    struct Seen {
        int shown;
        LONGLONG position;
    };
    IMediaSeeking* seeking = nullptr;
    std::vector<Seen> seen;

protected:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message != VideoPictureShownMessage() || !seeking)
            return CWnd::WindowProc(message, wparam, lparam);
        LONGLONG position = -1;
        seeking->GetCurrentPosition(&position);
        seen.push_back({ShownFrame(::GetWindow(m_hWnd, GW_CHILD)), position});
        return 0;
    }
};

// A picture waits in the renderer for its time and shows later on the UI thread: the graph stands at
// the picture on the screen, not at the one waiting, and the owner hears of each picture as it is
// drawn, so that a time shown beside it can follow it.
TEST(VideoRenderer, TellsItsOwnerOfEachPictureDrawnAndStandsAtThePictureOnTheScreen) {
    StartUiOnce();
    WatchingOwner owner;
    ASSERT_TRUE(owner.CreateEx(0, WC_DEFAULT, "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300),
                               nullptr, 0));
    auto graph = NewGraph();
    ComPtr<TestSource> source(new TestSource(1, kFrames, 32, 16));
    graph->AddFilter(source.Get(), u"source");
    ASSERT_EQ(S_OK, graph->Render(FirstPin(source.Get(), PINDIR_OUTPUT).Get()));
    ComPtr<fw::test::ManualClock> clock(new fw::test::ManualClock);
    ASSERT_EQ(S_OK, graph.As<IMediaFilter>()->SetSyncSource(clock.Get()));
    auto window = graph.As<IVideoWindow>();
    window->put_Owner(reinterpret_cast<OAHWND>(owner.m_hWnd));
    window->put_WindowStyle(LONG(WS_CHILD));
    window->put_Visible(OATRUE);
    // From the start, as a player seeks before it plays.
    auto seeking = graph.As<IMediaSeeking>();
    LONGLONG start = 0;
    ASSERT_EQ(S_OK, seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
    owner.seeking = seeking.Get();
    fw::PumpPending();

    auto control = graph.As<IMediaControl>();
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    constexpr int kShown = 8;
    for (int frame = 1; frame < kShown; ++frame) {
        SCOPED_TRACE(frame);
        // Three quarters into the frame's time, whatever small lead the graph starts with: the frame
        // is due, the next one waits.
        clock->Set(frame * kFrameTime + 3 * kFrameTime / 4);
        ASSERT_TRUE(fw::test::PumpUntil([&] { return !owner.seen.empty() && owner.seen.back().shown == frame; },
                                        20000));
        EXPECT_EQ(frame * kFrameTime, owner.seen.back().position);
    }
    for (const WatchingOwner::Seen& seen : owner.seen)
        EXPECT_EQ(seen.shown * kFrameTime, seen.position) << "picture " << seen.shown;

    // Paused between two pictures, the next one has arrived and waits for its time.
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    FILTER_STATE state = State_Stopped;
    ASSERT_EQ(S_OK, graph.As<IMediaFilter>()->GetState(20000, &state));
    fw::PumpPending();
    const int shown = ShownFrame(GetWindow(owner.m_hWnd, GW_CHILD));
    LONGLONG position = -1;
    seeking->GetCurrentPosition(&position);
    EXPECT_EQ(kShown - 1, shown);
    EXPECT_EQ(shown * kFrameTime, position);
    control->Stop();
    owner.DestroyWindow();
}

TEST(VideoRenderer, RefusesWhatAWindowCannotShowAndAnswersOnlyWhenConnected) {
    ComPtr<IBaseFilter> renderer;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                     renderer.ReleaseAndGetVoidAddress()));
    auto window = renderer.As<IVideoWindow>();
    LONG visible = 0;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, window->get_Visible(&visible));
    EXPECT_EQ(VFW_E_NOT_CONNECTED, window->SetWindowPosition(0, 0, 10, 10));

    auto pin = FirstPin(renderer.Get(), PINDIR_INPUT);
    CMediaType rgb = VideoType(32, 16);
    EXPECT_EQ(S_OK, pin->QueryAccept(&rgb));
    CMediaType yuy2 = VideoType(32, 16);
    yuy2.SetSubtype(&MEDIASUBTYPE_YUY2);
    reinterpret_cast<VIDEOINFOHEADER*>(yuy2.Format())->bmiHeader.biCompression = MakeFourCC('Y', 'U', 'Y', '2');
    EXPECT_NE(S_OK, pin->QueryAccept(&yuy2));
    CMediaType audio(&MEDIATYPE_Audio);
    EXPECT_NE(S_OK, pin->QueryAccept(&audio));
}

}  // namespace
}  // namespace fw::graph::test
