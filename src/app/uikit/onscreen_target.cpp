/*
 * Builds the video and audio ends of a preview graph and hosts the picture in a child window.
 * Connect links the video pin through the quality controller, the aspect changer and, where it
 * connects, the colour converter to the renderer, then takes the graph's IVideoWindow and puts its
 * window inside this one. Mouse input over the picture comes back through the message drain and a
 * message hook and is sent on to the parent. Disconnect undoes the window side in a fixed order,
 * and a static initializer registers this class as the preview graph's target.
 */
#include "app/uikit/onscreen_target.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "app/filters/video/video_info_changer.h"
#include "app/foundation/settings.h"
#include "app/graph/own_filters.h"
#include "app/foundation/app_services.h"
#include "app/graph/preview_graph.h"
#include "app/uikit/message_box.h"
#include "common/codec/params.h"
#include "common/interfaces/audio_chain.h"
#include "filters/suite_video/suite_video.h"
#include "platform/object/trace.h"
#include "platform/ui/messages.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

// The colour space converter of the codec set.
constexpr CLSID kOutputCscClsid = MakeGuid("{FFC1DA18-DA45-4B32-B4E6-808FF87AB21D}");
constexpr LONG kConverterRgbInput = 0;

// One target at a time tracks the mouse: the hook forwards every mouse-leave message to it.
HHOOK g_hook = nullptr;
HWND g_hook_target = nullptr;
std::atomic<bool> g_audio_warning_shown{false};

// Leave tracking is set on the video's child window, so its WM_MOUSELEAVE is queued for that
// window and not for the target. The hook sends the target a copy; a message already addressed to
// the target is skipped, as it would otherwise be handled twice.
LRESULT LeaveHook(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HC_ACTION && lparam) {
        const MSG* msg = reinterpret_cast<const MSG*>(lparam);
        if (msg->message == WM_MOUSELEAVE && g_hook_target && msg->hwnd != g_hook_target)
            ::SendMessage(g_hook_target, WM_MOUSELEAVE, msg->wParam, msg->lParam);
    }
    return CallNextHookEx(g_hook, code, wparam, lparam);
}

// The point (10, 2) becomes 2 * 65536 + 10 = 131082.
LPARAM PackPoint(CPoint point) {
    return static_cast<LPARAM>(point.y) * 65536 + point.x;
}

}  // namespace

OnscreenTarget::OnscreenTarget() : _renderer_clsid(GetDefaultRendererClsid()) {}

OnscreenTarget::~OnscreenTarget() {
    StopTracking();
    Disconnect();
}

CLSID OnscreenTarget::GetDefaultRendererClsid() {
    return suitevideo::CLSID_VideoRenderer;
}

bool OnscreenTarget::Connect(CWnd* owner, const RECT& rect, EGraphBuilder& graph, const EPin& video_pin,
                             const EPin& audio_pin) {
    _owner = owner;
    // Without an owner or a valid video pin the video part is skipped and does not count as a
    // failure, so an audio-only graph still connects.
    if (owner && video_pin.IsValid() && !ConnectVideo(graph, video_pin, rect))
        return false;
    if (audio_pin.IsValid())
        ConnectAudio(graph, audio_pin);
    return true;
}

bool OnscreenTarget::ConnectVideo(EGraphBuilder& graph, const EPin& video_pin, const RECT& rect) {
    // A window that already exists is reused as it stands; the rectangle and the owner matter here
    // only when it is created.
    if (!m_hWnd && !Create(nullptr, "OnscreenTarget", WS_CHILD, rect, _owner, 0))
        return false;

    EFilter quality(graph, suitevideo::CLSID_QualityController, "Quality Controller", 0);
    if (!quality.IsValid()) {
        TracePrintf("Can't load filter VXQualityControl\n");
        return false;
    }
    if (!graph.ConnectDirect(video_pin, quality.GetInputPin(0), nullptr, 0))
        return false;

    ComPtr<IBaseFilter> changer_filter;
    // CheckHResult answers true for a failure, so a true result leaves the function.
    if (CheckHResult(MakeOwnFilter<VideoInfoChanger>(changer_filter), "Create VideoInfoChanger"))
        return false;
    EFilter changer(changer_filter.Get());
    // AddFilter reports failure by throwing a pointer that the catcher owns; it is deleted here
    // and becomes a plain false.
    try {
        graph.AddFilter(changer, "Video Info Changer Filter");
    } catch (ComException* error) {
        delete error;
        return false;
    }
    if (!quality.ConnectTo(changer, 0, 0, nullptr, 0))
        return false;
    if (CheckHResult(changer.RawQueryInterface(IVideoInfoChanger::kIid, _info_changer.ReleaseAndGetVoidAddress()),
                     "QueryInterface VideoInfoChanger"))
        return false;
    // 4:3 stands when there are no settings. The same pair goes to the changer and into the
    // fields, which EnterFullScreen uses to shape the picture.
    int32_t aspect_x = 4, aspect_y = 3;
    if (Settings* settings = GetSettings())
        settings->GetAspectFraction(aspect_x, aspect_y);
    _info_changer->SetAspectRatio(aspect_x, aspect_y);
    _aspect_x = aspect_x;
    _aspect_y = aspect_y;

    EFilter converter(graph, kOutputCscClsid, "Output CSC", 0);
    if (!converter.IsValid()) {
        TracePrintf("Can't load filter ColorConvertFilter (ColorSpaceConverter)\n");
        return false;
    }
    CMediaType first;
    if (video_pin.FirstMediaType(&first)) {
        const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(first);
        ComPtr<IGetSetParam> params;
        // The converter turns rows that arrive top row first into the bottom-up order that an RGB
        // picture with a positive height has; the suite's own filters already deliver that order,
        // and flipping it again would show the picture upside down.
        if (header && header->biCompression == BI_RGB && header->biHeight < 0 &&
            SUCCEEDED(converter.RawQueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress())))
            params->SetParam(kConverterRgbInput, 1);
    }
    // The converter must load, but it need not connect: if the changer's output does not fit it,
    // the renderer is joined directly to the changer.
    EFilter* chain_end = &changer;
    if (changer.ConnectTo(converter, 0, 0, nullptr, 0))
        chain_end = &converter;

    _renderer = EFilter(graph, _renderer_clsid, "Video Renderer", 0);
    if (!_renderer.IsValid() || !chain_end->ConnectToIntelligent(_renderer, 0, 0, nullptr, 0)) {
        TracePrintf("OnscreenTarget: can not connect renderer, graph building failed!\n");
        return false;
    }

    // The graph's IVideoWindow acts on the renderer's window, so it is asked for only once the
    // renderer is connected.
    graph.QueryInterface(IVideoWindow::kIid, _video_window.ReleaseAndGetVoidAddress(), "IVideoWindow", 1);
    if (!_video_window)
        return false;
    const OAHWND self = reinterpret_cast<OAHWND>(m_hWnd);
    // From here on, failures are only reported and Connect still succeeds. The video becomes a
    // child at 0, 0 of this window, so its position needs just the size of the rectangle.
    CheckHResult(_video_window->put_Owner(self), "_ivideo_window->put_Owner");
    CheckHResult(_video_window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS), "_ivideo_window->put_WindowStyle");
    CheckHResult(_video_window->SetWindowPosition(0, 0, rect.right - rect.left, rect.bottom - rect.top),
                 "_ivideo_window->SetWindowPosition");
    // The drain posts mouse and keyboard messages from the video window to this one; without it,
    // clicks on the picture would not reach the handlers below.
    CheckHResult(_video_window->put_MessageDrain(self), "_ivideo_window->put_MessageDrain");
    return true;
}

void OnscreenTarget::ConnectAudio(EGraphBuilder& graph, const EPin& audio_pin) {
    EFilter renderer = _own_audio_renderer ? EFilter(graph, CLSID_SuiteAudioRenderer, "Talvene Audio Renderer", 0)
                                           : EFilter(graph, CLSID_DSoundRender, "Audio Renderer", 0);
    if (renderer.IsValid() && graph.ConnectDirect(audio_pin, renderer.GetInputPin(0), nullptr, 0))
        return;
    // exchange returns the previous value, so only the first failure in the process shows the box,
    // whichever target meets it.
    if (!g_audio_warning_shown.exchange(true))
        ShowMessageBoxById(ids::kNoAudioRendererWarning, MB_OK | MB_ICONWARNING, _owner);
}

bool OnscreenTarget::SetWindowPosition(const RECT& rect, int aspect_x, int aspect_y) {
    // No window means no video was connected, so there is nothing to place and that counts as
    // success.
    if (!m_hWnd)
        return true;
    MoveWindow(rect, TRUE);
    ShowWindow(SW_SHOW);
    if (_info_changer)
        CheckHResult(_info_changer->SetAspectRatio(aspect_x, aspect_y), "_ivideo_info_changer->SetAspectRatio");
    // Only positive values are kept, because EnterFullScreen divides by both.
    if (aspect_x > 0 && aspect_y > 0) {
        _aspect_x = aspect_x;
        _aspect_y = aspect_y;
    }
    if (!_video_window)
        return false;
    return !CheckHResult(_video_window->SetWindowPosition(0, 0, rect.right - rect.left, rect.bottom - rect.top),
                         "_ivideo_window->SetWindowPosition");
}

void OnscreenTarget::Show() {
    if (_video_window && m_hWnd)
        ShowWindow(SW_SHOW);
}

void OnscreenTarget::Hide() {
    if (_video_window && m_hWnd)
        ShowWindow(SW_HIDE);
}

void OnscreenTarget::Disconnect() {
    if (_video_window) {
        // The video is hidden before it loses its owner; otherwise it would appear for a moment as
        // a top-level window on the desktop. Both steps come before the owner window is destroyed.
        _video_window->put_Visible(0);
        _video_window->put_Owner(0);
    }
    // StopTracking recognises its hook by m_hWnd, so it must run while the window still exists.
    StopTracking();
    if (m_hWnd)
        DestroyWindow();
    _renderer.RemoveFromGraph();
    _video_window.Reset();
    _info_changer.Reset();
    _renderer_clsid = GetDefaultRendererClsid();
    _full_screen = 0;
    _owner = nullptr;
}

bool OnscreenTarget::EnterFullScreen() {
    if (_full_screen)
        return true;
    if (!_video_window)
        return false;
    _video_window->put_FullScreenMode(-1);
    // Full screen shows the picture in the shape its window is placed in: the movie's display
    // shape, pillarboxed or letterboxed on a screen of another shape.
    RECT client{};
    if (m_hWnd)
        GetClientRect(&client);
    // An empty client area, or no window at all, falls back to the aspect numbers themselves, such
    // as 4 by 3, so neither side becomes zero.
    const LONG width = std::max<LONG>(client.right, _aspect_x), height = std::max<LONG>(client.bottom, _aspect_y);
    // Cross-multiplying compares the shapes without fractions. For 4:3 in 800 by 450, 2400 > 1800,
    // so the height rules and the picture is 600 by 450; in 400 by 600, 1200 is not above 2400, so
    // the width rules and it is 400 by 300.
    if (width * _aspect_y > height * _aspect_x)
        _video_window->SetWindowPosition(0, 0, height * _aspect_x / _aspect_y, height);
    else
        _video_window->SetWindowPosition(0, 0, width, width * _aspect_y / _aspect_x);
    _full_screen = 1;
    // The capture keeps mouse input coming to this window during full screen; ExitFullScreen
    // releases it.
    SetCapture();
    return true;
}

bool OnscreenTarget::ExitFullScreen() {
    if (!_full_screen)
        return true;
    // Cleared before the check below, so the target counts as windowed even when the video window
    // is gone and false is returned.
    _full_screen = 0;
    if (!_video_window)
        return false;
    // Back in the target's window, the video fills it again.
    RECT client{};
    if (m_hWnd)
        GetClientRect(&client);
    _video_window->SetWindowPosition(0, 0, client.right, client.bottom);
    _video_window->put_FullScreenMode(0);
    _video_window->SetWindowForeground(-1);
    // The owner is activated after the video window was brought forward, so keyboard input ends up
    // with the owner.
    if (_owner) {
        _owner->UpdateWindow();
        _owner->SetForegroundWindow();
        _owner->SetFocus();
    }
    ReleaseCapture();
    return true;
}

LRESULT OnscreenTarget::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == VideoPictureShownMessage()) {
        if (CWnd* parent = GetParent())
            return parent->SendMessage(message, wparam, lparam);
        return 0;
    }
    return CWnd::WindowProc(message, wparam, lparam);
}

void OnscreenTarget::SendToParent(UINT message, UINT flags, CPoint point) {
    if (CWnd* parent = GetParent())
        parent->SendMessage(message, flags, PackPoint(point));
}

void OnscreenTarget::OnLButtonDown(UINT flags, CPoint point) {
    SendToParent(kMsgVideoLButtonDown, flags, point);
}

void OnscreenTarget::OnLButtonUp(UINT flags, CPoint point) {
    SendToParent(kMsgVideoLButtonUp, flags, point);
}

void OnscreenTarget::OnLButtonDblClk(UINT flags, CPoint point) {
    SendToParent(kMsgVideoLButtonDblClk, flags, point);
}

void OnscreenTarget::OnMouseMove(UINT flags, CPoint point) {
    // Tracking starts on the first move without the left button, so a drag that enters the picture
    // does not start it. The hook is shared, so an existing one is removed before this target
    // takes it over.
    if (!_tracking_mouse && !(flags & MK_LBUTTON)) {
        if (g_hook)
            UnhookWindowsHookEx(g_hook);
        g_hook_target = m_hWnd;
        g_hook = SetWindowsHookEx(WH_GETMESSAGE, LeaveHook);
        TRACKMOUSEEVENT track;
        track.dwFlags = TME_LEAVE;
        // The renderer's window covers this one, so it is the window the mouse actually leaves;
        // without a child, the target itself is tracked.
        const HWND video = ::GetWindow(m_hWnd, GW_CHILD);
        track.hwndTrack = video ? video : m_hWnd;
        TrackMouseEvent(&track);
        _tracking_mouse = 1;
    }
    SendToParent(kMsgVideoMouseMove, flags, point);
}

void OnscreenTarget::StopTracking() {
    // A hook that now serves another target is left in place; only this target's flag is cleared.
    // Windows reports a leave once per request, so the cleared flag lets the next move ask again.
    if (g_hook && g_hook_target == m_hWnd) {
        UnhookWindowsHookEx(g_hook);
        g_hook = nullptr;
        g_hook_target = nullptr;
    }
    _tracking_mouse = 0;
}

void OnscreenTarget::OnMouseLeave() {
    const MSG* msg = GetCurrentMessage();
    StopTracking();
    if (CWnd* parent = GetParent())
        parent->SendMessage(kMsgVideoMouseLeave, msg ? msg->wParam : 0, msg ? msg->lParam : 0);
}

void OnscreenTarget::OnContextMenu(CWnd* wnd, CPoint point) {
    // WM_CONTEXTMENU is a standard message, so its point is packed with MAKELPARAM and not with
    // PackPoint.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd ? wnd->GetSafeHwnd() : m_hWnd),
                            MAKELPARAM(point.x, point.y));
    // A menu shown by the parent takes the mouse capture away; full screen needs it back once the
    // send returns.
    if (_full_screen)
        SetCapture();
}

namespace {

// A preview graph shows its video in a target of this kind from the moment the program is loaded.
std::unique_ptr<PreviewTarget> MakeOnscreenTarget() { return std::make_unique<OnscreenTarget>(); }
// The comma expression registers the maker during static initialization; the bool exists only to
// give that call a place to run.
[[maybe_unused]] const bool kTargetMakerInstalled = (SetPreviewTargetMaker(&MakeOnscreenTarget), true);

}  // namespace

// The unchecked cast relies on the maker above having made the target; a maker of another type
// would break it, and _target must not be null.
OnscreenTarget& PreviewGraph::GetTarget() { return static_cast<OnscreenTarget&>(*_target); }

}  // namespace fw
