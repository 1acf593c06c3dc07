#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/graph/stock_filters.h"
#include "platform/object/utf.h"
#include "platform/object/variant.h"
#include "platform/ui/app.h"
#include "platform/ui/gdi.h"
#include "platform/ui/wnd.h"

// The stock video renderer: shows uncompressed RGB frames in a window of the window layer, at their
// time on the graph's clock, dropping those whose time has passed. The graph's owner places the window
// through IVideoWindow (child of its own window, or full screen) and reads the picture through
// IBasicVideo.
//
// Frames arrive on the streaming thread, but only the UI thread touches a window: the streaming thread
// copies each frame into a one-frame mailbox and asks the UI thread to show it; a frame that the next
// one replaces before the UI thread came round is never shown, so frames are shown in order and a busy
// UI thread costs frames, never time. Window settings are kept here too and the window follows them on
// the UI thread, so every call answers at once from any thread.
//
// The renderer stands at the picture on the screen: a frame counts as the position once the UI thread
// has drawn it, and the owner's window is told then, so that what it shows beside the picture can
// follow it in the same turn of the loop.

namespace fw::graph {
namespace {

constexpr REFERENCE_TIME kMinFrameTime = 10 * MILLISECONDS;
// However late the stream runs, a frame is shown at least this often on the clock, so that the picture
// moves.
constexpr REFERENCE_TIME kMaxDropRun = 500 * MILLISECONDS;
constexpr LONG kDefaultLeft = 0, kDefaultTop = 0, kDefaultWidth = 240, kDefaultHeight = 180;
constexpr DWORD kDefaultStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
constexpr const char* kDefaultCaption = "ActiveMovie Window";

// Where a picture stands in the stream: its media times and the segment it came in, when known.
struct PictureTime {
    bool known = false;
    LONGLONG start = 0, end = 0;
    ULONG segment = 0;
};

// One picture: its bitmap header with the colour masks after it, and its rows.
struct Picture {
    std::vector<BYTE> info;  // BITMAPINFOHEADER, then three masks for BI_BITFIELDS
    std::vector<BYTE> bits;
    PictureTime time;
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
    const BITMAPINFOHEADER& Header() const { return Info()->bmiHeader; }
    bool Empty() const { return bits.empty(); }
};

// Bytes of one frame of `header`'s size and depth.
size_t FrameBytes(const BITMAPINFOHEADER& header) {
    const size_t stride = ((size_t(header.biWidth) * header.biBitCount + 31) & ~size_t(31)) / 8;
    return stride * size_t(std::abs(header.biHeight));
}

struct Placement {
    std::string caption = kDefaultCaption;
    DWORD style = kDefaultStyle;
    DWORD ex_style = 0;
    bool visible = false;
    bool auto_show = true;
    HWND owner = nullptr;
    HWND drain = nullptr;
    RECT rect{kDefaultLeft, kDefaultTop, kDefaultLeft + kDefaultWidth, kDefaultTop + kDefaultHeight};
    bool rect_set = false;  // by the caller: the video's size no longer decides it
    bool full_screen = false;
};

class VideoSurface;

class VideoWnd final : public CWnd {
public:
    explicit VideoWnd(VideoSurface* surface) : _surface(surface) {}
    bool in_full_screen = false;
    RECT normal_rect{};  // where the window was before full screen, in its parent's coordinates
    DWORD normal_style = 0;
    HWND normal_parent = nullptr;

protected:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    VideoSurface* _surface;
};

// The filter's side of what the surface tells it.
class SurfaceOwner {
public:
    virtual void SurfaceEvent(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
    // UI thread: the picture of `time` is on the screen now.
    virtual void PictureShown(const PictureTime& time) = 0;

protected:
    ~SurfaceOwner() = default;
};

// What the renderer shows and where; shared by the filter and the tasks it hands to the UI thread, so
// that a task that runs after the filter is gone still finds it.
class VideoSurface : public std::enable_shared_from_this<VideoSurface> {
public:
    // Events for the graph go through this, while the filter lives.
    void SetFilter(SurfaceOwner* filter) {
        std::lock_guard lock(_notify_mutex);
        _filter = filter;
    }
    void Notify(LONG code, LONG_PTR param1, LONG_PTR param2) {
        std::lock_guard lock(_notify_mutex);
        if (_filter)
            _filter->SurfaceEvent(code, param1, param2);
    }

    Placement Wanted() {
        std::lock_guard lock(_mutex);
        return _wanted;
    }
    template <class Edit>
    void Change(Edit change) {
        {
            std::lock_guard lock(_mutex);
            change(_wanted);
        }
        FollowOnUiThread();
    }

    // Streaming thread: the next picture to show.
    void Present(const BITMAPINFO* info, size_t info_bytes, const BYTE* bits, size_t bytes, const PictureTime& time) {
        {
            std::lock_guard lock(_mutex);
            _pending.info.assign(reinterpret_cast<const BYTE*>(info), reinterpret_cast<const BYTE*>(info) + info_bytes);
            _pending.bits.assign(bits, bits + bytes);
            _pending.time = time;
            _has_pending = true;
        }
        if (!fw::UiStarted())
            return;
        if (_paint_queued.exchange(true))
            return;
        if (fw::IsUiThread()) {
            _paint_queued = false;
            ShowPending();
            return;
        }
        std::weak_ptr<VideoSurface> weak = weak_from_this();
        fw::RunOnUiThread([weak] {
            if (auto self = weak.lock()) {
                self->_paint_queued = false;
                self->ShowPending();
            }
        });
    }

    // The newest picture, shown or about to be.
    Picture Latest() {
        std::lock_guard lock(_mutex);
        return _has_pending ? _pending : _shown;
    }
    LONG Painted() const { return _painted.load(); }
    void Forget() {
        std::lock_guard lock(_mutex);
        _pending = Picture{};
        _shown = Picture{};
        _has_pending = false;
    }

    // UI thread ----------------------------------------------------------------------------------

    void ShowPending() {
        PictureTime time;
        HWND owner = nullptr;
        {
            std::lock_guard lock(_mutex);
            if (!_has_pending)
                return;
            std::swap(_shown, _pending);
            _has_pending = false;
            time = _shown.time;
            owner = _wanted.owner;
        }
        // Placement changes are followed when they are made; a frame only needs the window to exist.
        if (!_window)
            Follow();
        if (_window && _window->m_hWnd) {
            CClientDC dc(_window.get());
            Draw(dc);
        }
        ++_painted;
        {
            std::lock_guard lock(_notify_mutex);
            if (_filter)
                _filter->PictureShown(time);
        }
        // Sent, not posted: what the owner shows with the picture reaches the screen with it.
        if (owner && IsWindow(owner))
            ::SendMessage(owner, VideoPictureShownMessage(), 0, 0);
    }

    void Draw(CDC& dc) {
        RECT client{};
        _window->GetClientRect(&client);
        std::lock_guard lock(_mutex);
        if (_shown.Empty()) {
            dc.FillSolidRect(&client, RGB(0, 0, 0));
            return;
        }
        RECT area = client;
        if (_window->in_full_screen) {
            // The picture keeps the shape of the window it was placed in, as large as the screen
            // allows, on black; it is never stretched to the screen's own shape.
            area = FitShape(client, _wanted.rect);
            const RECT bars[] = {{client.left, client.top, area.left, client.bottom},
                                 {area.right, client.top, client.right, client.bottom},
                                 {area.left, client.top, area.right, area.top},
                                 {area.left, area.bottom, area.right, client.bottom}};
            for (const RECT& bar : bars)
                if (bar.right > bar.left && bar.bottom > bar.top)
                    dc.FillSolidRect(&bar, RGB(0, 0, 0));
        }
        const BITMAPINFOHEADER& header = _shown.Header();
        dc.StretchDIBits(area.left, area.top, area.right - area.left, area.bottom - area.top, 0, 0, header.biWidth,
                         std::abs(header.biHeight), _shown.bits.data(), _shown.Info(), DIB_RGB_COLORS, SRCCOPY);
    }

    // The largest rectangle of `shape`'s proportions centred in `area`; all of `area` when the shape
    // has no size.
    static RECT FitShape(const RECT& area, const RECT& shape) {
        const int64_t area_width = area.right - area.left, area_height = area.bottom - area.top;
        const int64_t shape_width = shape.right - shape.left, shape_height = shape.bottom - shape.top;
        if (shape_width <= 0 || shape_height <= 0 || area_width <= 0 || area_height <= 0)
            return area;
        int64_t width = area_width, height = area_height;
        if (area_width * shape_height > area_height * shape_width)
            width = (area_height * shape_width + shape_height / 2) / shape_height;
        else
            height = (area_width * shape_height + shape_width / 2) / shape_width;
        const LONG left = area.left + LONG((area_width - width) / 2);
        const LONG top = area.top + LONG((area_height - height) / 2);
        return RECT{left, top, left + LONG(width), top + LONG(height)};
    }

    // Makes the window match the wanted placement, creating it on first use.
    void Follow() {
        const Placement wanted = Wanted();
        const HWND parent = (wanted.style & WS_CHILD) && IsWindow(wanted.owner) ? wanted.owner : nullptr;
        if (!_window) {
            _window = std::make_unique<VideoWnd>(this);
            if (!_window->CreateEx(wanted.ex_style, WC_DEFAULT, wanted.caption.c_str(), wanted.style & ~WS_VISIBLE,
                                   wanted.rect, parent ? CWnd::FromHandle(parent) : nullptr, 0)) {
                _window.reset();
                return;
            }
        }
        VideoWnd& wnd = *_window;
        if (wanted.full_screen != wnd.in_full_screen) {
            if (wanted.full_screen)
                EnterFullScreen(wnd);
            else
                LeaveFullScreen(wnd);
        }
        if (wnd.in_full_screen) {
            // The placement waits for the end of full screen; only the picture's shape follows it.
            wnd.Invalidate(FALSE);
            return;
        }
        _following = true;
        // The style first: it decides whether the window can be a child.
        const DWORD keep = wnd.GetStyle() & WS_VISIBLE;
        SetWindowLongPtr(wnd.m_hWnd, GWL_STYLE, LONG_PTR((wanted.style & ~WS_VISIBLE) | keep));
        if (::GetParent(wnd.m_hWnd) != parent)
            wnd.SetParent(parent ? CWnd::FromHandle(parent) : nullptr);
        SetWindowLongPtr(wnd.m_hWnd, GWL_EXSTYLE, LONG_PTR(wanted.ex_style));
        if (wnd.GetWindowText() != wanted.caption)
            wnd.SetWindowText(wanted.caption);
        const RECT& r = wanted.rect;
        wnd.SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
        if (bool(wnd.IsWindowVisible()) != wanted.visible)
            wnd.ShowWindow(wanted.visible ? SW_SHOWNA : SW_HIDE);
        _following = false;
    }

    void FollowOnUiThread() {
        if (!fw::UiStarted())
            return;
        if (fw::IsUiThread()) {
            Follow();
            return;
        }
        std::weak_ptr<VideoSurface> weak = weak_from_this();
        fw::RunOnUiThread([weak] {
            if (auto self = weak.lock())
                self->Follow();
        });
    }

    // The user moved or sized the window: the placement follows it.
    void NoteMoved() {
        if (_following || !_window || _window->in_full_screen)
            return;
        RECT rect{};
        _window->GetWindowRect(&rect);
        if (const HWND parent = ::GetParent(_window->m_hWnd)) {
            POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
            MapWindowPoints(nullptr, parent, corners, 2);
            rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
        }
        std::lock_guard lock(_mutex);
        _wanted.rect = rect;
    }

    // Full screen ends other than by the owner's call: tell the graph.
    void LoseFullScreen() {
        {
            std::lock_guard lock(_mutex);
            if (!_wanted.full_screen)
                return;
            _wanted.full_screen = false;
        }
        Follow();
        Notify(EC_FULLSCREEN_LOST, 0, 0);
    }

    // The same once the event that ended it is over: taking the window back into its parent
    // unmakes the window of its own that the windowing system is still handling that event for.
    void LoseFullScreenLater() {
        std::weak_ptr<VideoSurface> weak = weak_from_this();
        fw::RunOnUiThread([weak] {
            if (auto self = weak.lock())
                self->LoseFullScreen();
        });
    }

    void UserClosed() {
        {
            std::lock_guard lock(_mutex);
            _wanted.visible = false;
        }
        Follow();
        Notify(EC_USERABORT, 0, 0);
    }

    HWND Drain() {
        std::lock_guard lock(_mutex);
        return _wanted.drain;
    }

    // Destroys the window on the UI thread; the surface lives until then.
    void Close() {
        SetFilter(nullptr);
        if (!fw::UiStarted())
            return;
        if (fw::IsUiThread()) {
            DestroyNow();
            return;
        }
        std::shared_ptr<VideoSurface> self = shared_from_this();
        fw::RunOnUiThread([self] { self->DestroyNow(); });
    }

private:
    void DestroyNow() {
        if (_window && _window->m_hWnd)
            _window->DestroyWindow();
        _window.reset();
    }

    void EnterFullScreen(VideoWnd& wnd) {
        wnd.GetWindowRect(&wnd.normal_rect);
        wnd.normal_parent = ::GetParent(wnd.m_hWnd);
        if (wnd.normal_parent) {
            POINT corners[2] = {{wnd.normal_rect.left, wnd.normal_rect.top}, {wnd.normal_rect.right, wnd.normal_rect.bottom}};
            MapWindowPoints(nullptr, wnd.normal_parent, corners, 2);
            wnd.normal_rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
        }
        wnd.normal_style = wnd.GetStyle();
        wnd.in_full_screen = true;
        if (wnd.normal_parent)
            wnd.SetParent(nullptr);
        SetWindowLongPtr(wnd.m_hWnd, GWL_STYLE, LONG_PTR(WS_POPUP | WS_CLIPCHILDREN));
        ::SetWindowPos(wnd.m_hWnd, HWND_TOPMOST, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                       SWP_SHOWWINDOW);
        wnd.SetFocus();
        wnd.Invalidate(FALSE);
    }

    void LeaveFullScreen(VideoWnd& wnd) {
        wnd.in_full_screen = false;
        wnd.ShowWindow(SW_HIDE);
        SetWindowLongPtr(wnd.m_hWnd, GWL_STYLE, LONG_PTR(wnd.normal_style & ~WS_VISIBLE));
        if (wnd.normal_parent && IsWindow(wnd.normal_parent))
            wnd.SetParent(CWnd::FromHandle(wnd.normal_parent));
        const RECT& r = wnd.normal_rect;
        ::SetWindowPos(wnd.m_hWnd, HWND_NOTOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE);
        if (wnd.normal_style & WS_VISIBLE)
            wnd.ShowWindow(SW_SHOWNA);
        wnd.Invalidate(FALSE);
    }

    std::mutex _mutex;
    Placement _wanted;
    Picture _pending;
    bool _has_pending = false;
    Picture _shown;
    std::atomic<bool> _paint_queued{false};
    std::atomic<LONG> _painted{0};
    std::mutex _notify_mutex;
    SurfaceOwner* _filter = nullptr;
    // UI thread only.
    std::unique_ptr<VideoWnd> _window;
    bool _following = false;
};

LRESULT VideoWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    const bool keyboard = message >= WM_KEYFIRST && message <= WM_KEYLAST;
    const bool mouse = message >= WM_MOUSEFIRST && message <= WM_MOUSELAST;
    if (keyboard || mouse) {
        // The owner asked for the user's input: it gets it as if its own window had.
        if (const HWND drain = _surface->Drain(); drain && IsWindow(drain)) {
            ::PostMessage(drain, message, wparam, lparam);
            return 0;
        }
        if (in_full_screen && message == WM_KEYDOWN && wparam == VK_ESCAPE) {
            _surface->LoseFullScreenLater();
            return 0;
        }
    }
    switch (message) {
        case WM_ACTIVATE:
            if (LOWORD(wparam) == WA_INACTIVE && in_full_screen)
                _surface->LoseFullScreenLater();
            break;
        case WM_CLOSE:
            // Closing the window hides it; the graph learns that the user gave up.
            _surface->UserClosed();
            return 0;
        case WM_MOVE:
        case WM_SIZE: {
            const LRESULT result = CWnd::WindowProc(message, wparam, lparam);
            _surface->NoteMoved();
            return result;
        }
        default:
            break;
    }
    return CWnd::WindowProc(message, wparam, lparam);
}

void VideoWnd::OnPaint() {
    CPaintDC dc(this);
    _surface->Draw(dc);
}

// Only the connected renderer has a window to speak of.
#define RETURN_IF_NOT_CONNECTED            \
    do {                                   \
        if (!GetInputPin()->IsConnected()) \
            return VFW_E_NOT_CONNECTED;    \
    } while (false)

class VideoRenderer final : public CBaseRenderer,
                            public IVideoWindow,
                            public IBasicVideo,
                            public IQualProp,
                            private SurfaceOwner {
public:
    VideoRenderer(IUnknown* outer, HRESULT* hr)
        : CBaseRenderer(CLSID_VideoRenderer, "Video Renderer", outer, hr),
          _surface(std::make_shared<VideoSurface>()) {
        _surface->SetFilter(this);
    }
    ~VideoRenderer() override { _surface->Close(); }

    DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IVideoWindow::kIid)
            return GetInterface(static_cast<IVideoWindow*>(this), object);
        if (iid == IBasicVideo::kIid)
            return GetInterface(static_cast<IBasicVideo*>(this), object);
        if (iid == IQualProp::kIid)
            return GetInterface(static_cast<IQualProp*>(this), object);
        return CBaseRenderer::NonDelegatingQueryInterface(iid, object);
    }

    // Types: the RGB layouts that a window can show.
    HRESULT CheckMediaType(const CMediaType* mt) override {
        if (mt->majortype != MEDIATYPE_Video || mt->formattype != FORMAT_VideoInfo || !mt->Format() ||
            mt->FormatLength() < sizeof(VIDEOINFOHEADER))
            return VFW_E_TYPE_NOT_ACCEPTED;
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->Format());
        const BITMAPINFOHEADER& header = vih->bmiHeader;
        if (header.biWidth <= 0 || header.biHeight == 0 || header.biWidth > 16384 || std::abs(header.biHeight) > 16384)
            return VFW_E_TYPE_NOT_ACCEPTED;
        struct Layout {
            const GUID* subtype;
            WORD bits;
            DWORD compression;
        };
        static const Layout kLayouts[] = {{&MEDIASUBTYPE_RGB32, 32, BI_RGB},
                                          {&MEDIASUBTYPE_RGB24, 24, BI_RGB},
                                          {&MEDIASUBTYPE_RGB565, 16, BI_BITFIELDS},
                                          {&MEDIASUBTYPE_RGB555, 16, BI_RGB}};
        for (const Layout& layout : kLayouts) {
            if (mt->subtype != *layout.subtype || header.biBitCount != layout.bits)
                continue;
            if (header.biCompression != layout.compression)
                return VFW_E_TYPE_NOT_ACCEPTED;
            if (layout.compression == BI_BITFIELDS && mt->FormatLength() < sizeof(VIDEOINFOHEADER) + 3 * sizeof(DWORD))
                return VFW_E_TYPE_NOT_ACCEPTED;
            return S_OK;
        }
        return VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT SetMediaType(const CMediaType* mt) override {
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->Format());
        std::vector<BYTE> info(sizeof(BITMAPINFOHEADER));
        std::memcpy(info.data(), &vih->bmiHeader, sizeof(BITMAPINFOHEADER));
        if (vih->bmiHeader.biCompression == BI_BITFIELDS) {
            const BYTE* masks = mt->Format() + sizeof(VIDEOINFOHEADER);
            info.insert(info.end(), masks, masks + 3 * sizeof(DWORD));
        }
        {
            CAutoLock lock(&_format_lock);
            _info = std::move(info);
            _frame_time = vih->AvgTimePerFrame;
        }
        // A window the caller has not placed takes the video's size.
        const LONG width = vih->bmiHeader.biWidth, height = std::abs(vih->bmiHeader.biHeight);
        _surface->Change([&](Placement& p) {
            if (!p.rect_set)
                p.rect = RECT{p.rect.left, p.rect.top, p.rect.left + width, p.rect.top + height};
        });
        return S_OK;
    }

    HRESULT BreakConnect() override {
        _surface->Forget();
        return CBaseRenderer::BreakConnect();
    }

    HRESULT Pause() override {
        const HRESULT hr = CBaseRenderer::Pause();
        ShowIfAuto();
        return hr;
    }
    HRESULT Run(REFERENCE_TIME start) override {
        const HRESULT hr = CBaseRenderer::Run(start);
        ShowIfAuto();
        return hr;
    }
    HRESULT Stop() override {
        const HRESULT hr = CBaseRenderer::Stop();
        _last_shown_clock = kNone;
        std::lock_guard lock(_stats_mutex);
        _stats = Stats{};
        return hr;
    }

    // Late frames: a frame whose whole time has passed is dropped, unless none was shown for a while.
    HRESULT ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME* start, REFERENCE_TIME* end) override {
        CRefTime now;
        if (FAILED(StreamTime(now)))
            return S_FALSE;
        const REFERENCE_TIME late = now.m_time - *start;
        if (late <= 0)
            return S_FALSE;
        const REFERENCE_TIME duration = std::max(*end - *start, kMinFrameTime);
        if (late < duration)
            return S_OK;
        if (_last_shown_clock != kNone && now.m_time + m_tStart.m_time - _last_shown_clock < kMaxDropRun) {
            SendQuality(late, *start);
            return VFW_E_SAMPLE_REJECTED;
        }
        return S_OK;
    }

    // The stream stands at a picture once it is on the screen, not while it waits for its time: its
    // times go with it to the UI thread, and are registered there as it is drawn.
    void RegisterReceivedSample(IMediaSample* sample) override {
        _received = PictureTime{};
        // Without a UI thread nothing is ever shown: the stream stands at what has arrived.
        if (!fw::UiStarted()) {
            CBaseRenderer::RegisterReceivedSample(sample);
            return;
        }
        if (m_pPosition)
            _received.known = SUCCEEDED(
                m_pPosition->MediaTimeOf(sample, &_received.start, &_received.end, &_received.segment));
    }

    // A paused graph shows its first frame at once.
    void OnReceiveFirstSample(IMediaSample* sample) override { Show(sample); }

    HRESULT DoRenderSample(IMediaSample* sample) override {
        REFERENCE_TIME start = 0, end = 0;
        const bool timed = SUCCEEDED(sample->GetTime(&start, &end));
        NoteDrawn(timed ? start : kNone);
        return Show(sample);
    }

    // IVideoWindow ------------------------------------------------------------------------------

    HRESULT put_Caption(BSTR caption) override {
        RETURN_IF_NOT_CONNECTED;
        const std::string text = caption ? fw::Utf16ToUtf8(std::u16string_view(caption, SysStringLen(caption))) : "";
        _surface->Change([&](Placement& p) { p.caption = text; });
        return S_OK;
    }
    HRESULT get_Caption(BSTR* caption) override {
        RETURN_IF_NOT_CONNECTED;
        if (!caption)
            return E_POINTER;
        const std::u16string text = fw::Utf8ToUtf16(_surface->Wanted().caption);
        *caption = SysAllocStringLen(text.data(), UINT(text.size()));
        return *caption ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT put_WindowStyle(LONG style) override {
        RETURN_IF_NOT_CONNECTED;
        // Visibility and the minimised and maximised states have calls of their own.
        if (DWORD(style) & (WS_DISABLED | WS_ICONIC_STATES | WS_VISIBLE))
            return E_INVALIDARG;
        _surface->Change([&](Placement& p) { p.style = DWORD(style); });
        return S_OK;
    }
    HRESULT get_WindowStyle(LONG* style) override {
        RETURN_IF_NOT_CONNECTED;
        if (!style)
            return E_POINTER;
        const Placement p = _surface->Wanted();
        *style = LONG(p.style | (p.visible ? WS_VISIBLE : 0));
        return S_OK;
    }
    HRESULT put_AutoShow(LONG auto_show) override {
        RETURN_IF_NOT_CONNECTED;
        _surface->Change([&](Placement& p) { p.auto_show = auto_show != OAFALSE; });
        return S_OK;
    }
    HRESULT get_AutoShow(LONG* auto_show) override {
        RETURN_IF_NOT_CONNECTED;
        if (!auto_show)
            return E_POINTER;
        *auto_show = _surface->Wanted().auto_show ? OATRUE : OAFALSE;
        return S_OK;
    }
    HRESULT put_Visible(LONG visible) override {
        RETURN_IF_NOT_CONNECTED;
        if (visible != OATRUE && visible != OAFALSE)
            return E_INVALIDARG;
        _surface->Change([&](Placement& p) { p.visible = visible == OATRUE; });
        return S_OK;
    }
    HRESULT get_Visible(LONG* visible) override {
        RETURN_IF_NOT_CONNECTED;
        if (!visible)
            return E_POINTER;
        *visible = _surface->Wanted().visible ? OATRUE : OAFALSE;
        return S_OK;
    }
    HRESULT put_Owner(OAHWND owner) override {
        RETURN_IF_NOT_CONNECTED;
        const HWND hwnd = reinterpret_cast<HWND>(owner);
        if (hwnd && !IsWindow(hwnd))
            return E_INVALIDARG;
        _surface->Change([&](Placement& p) { p.owner = hwnd; });
        return S_OK;
    }
    HRESULT get_Owner(OAHWND* owner) override {
        RETURN_IF_NOT_CONNECTED;
        if (!owner)
            return E_POINTER;
        *owner = reinterpret_cast<OAHWND>(_surface->Wanted().owner);
        return S_OK;
    }
    HRESULT put_MessageDrain(OAHWND drain) override {
        RETURN_IF_NOT_CONNECTED;
        const HWND hwnd = reinterpret_cast<HWND>(drain);
        if (hwnd && !IsWindow(hwnd))
            return E_INVALIDARG;
        _surface->Change([&](Placement& p) { p.drain = hwnd; });
        return S_OK;
    }
    HRESULT get_MessageDrain(OAHWND* drain) override {
        RETURN_IF_NOT_CONNECTED;
        if (!drain)
            return E_POINTER;
        *drain = reinterpret_cast<OAHWND>(_surface->Wanted().drain);
        return S_OK;
    }
    HRESULT put_FullScreenMode(LONG full_screen) override {
        RETURN_IF_NOT_CONNECTED;
        if (full_screen != OATRUE && full_screen != OAFALSE)
            return E_INVALIDARG;
        // Full screen needs a screen.
        if (full_screen == OATRUE && !fw::UiStarted())
            return VFW_E_NO_FULLSCREEN;
        _surface->Change([&](Placement& p) { p.full_screen = full_screen == OATRUE; });
        return S_OK;
    }
    HRESULT get_FullScreenMode(LONG* full_screen) override {
        RETURN_IF_NOT_CONNECTED;
        if (!full_screen)
            return E_POINTER;
        *full_screen = _surface->Wanted().full_screen ? OATRUE : OAFALSE;
        return S_OK;
    }
    HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override {
        RETURN_IF_NOT_CONNECTED;
        if (width < 0 || height < 0)
            return E_INVALIDARG;
        _surface->Change([&](Placement& p) {
            p.rect = RECT{left, top, left + width, top + height};
            p.rect_set = true;
        });
        return S_OK;
    }
    HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override {
        RETURN_IF_NOT_CONNECTED;
        if (!left || !top || !width || !height)
            return E_POINTER;
        const RECT r = _surface->Wanted().rect;
        *left = r.left;
        *top = r.top;
        *width = r.right - r.left;
        *height = r.bottom - r.top;
        return S_OK;
    }
    HRESULT SetWindowForeground(LONG focus) override {
        RETURN_IF_NOT_CONNECTED;
        if (focus != OATRUE && focus != OAFALSE)
            return E_INVALIDARG;
        return S_OK;
    }
    HRESULT NotifyOwnerMessage(OAHWND, LONG message, LONG_PTR, LONG_PTR) override {
        RETURN_IF_NOT_CONNECTED;
        // Colours or the display changed: paint the picture again.
        if (message == LONG(WM_SYSCOLORCHANGE) || message == LONG(WM_SETTINGCHANGE))
            _surface->FollowOnUiThread();
        return S_OK;
    }

    // IBasicVideo -------------------------------------------------------------------------------

    HRESULT get_AvgTimePerFrame(REFTIME* time) override {
        RETURN_IF_NOT_CONNECTED;
        if (!time)
            return E_POINTER;
        CAutoLock lock(&_format_lock);
        *time = double(_frame_time) / double(UNITS);
        return S_OK;
    }
    HRESULT get_VideoWidth(LONG* width) override {
        RETURN_IF_NOT_CONNECTED;
        if (!width)
            return E_POINTER;
        CAutoLock lock(&_format_lock);
        *width = Header().biWidth;
        return S_OK;
    }
    HRESULT get_VideoHeight(LONG* height) override {
        RETURN_IF_NOT_CONNECTED;
        if (!height)
            return E_POINTER;
        CAutoLock lock(&_format_lock);
        *height = std::abs(Header().biHeight);
        return S_OK;
    }
    // The last picture as a packed bitmap: its header, then its rows. With no buffer, the size needed.
    HRESULT GetCurrentImage(LONG* size, LONG* image) override {
        RETURN_IF_NOT_CONNECTED;
        if (!size)
            return E_POINTER;
        const Picture picture = _surface->Latest();
        if (picture.Empty())
            return E_UNEXPECTED;
        const size_t needed = picture.info.size() + picture.bits.size();
        if (!image) {
            *size = LONG(needed);
            return S_OK;
        }
        if (*size < 0 || size_t(*size) < needed)
            return E_OUTOFMEMORY;
        auto* out = reinterpret_cast<BYTE*>(image);
        std::memcpy(out, picture.info.data(), picture.info.size());
        std::memcpy(out + picture.info.size(), picture.bits.data(), picture.bits.size());
        *size = LONG(needed);
        return S_OK;
    }

    // IQualProp ---------------------------------------------------------------------------------

    HRESULT get_FramesDroppedInRenderer(int* frames) override {
        if (!frames)
            return E_POINTER;
        *frames = int(DroppedSamples());
        return S_OK;
    }
    HRESULT get_FramesDrawn(int* frames) override {
        if (!frames)
            return E_POINTER;
        *frames = int(RenderedSamples());
        return S_OK;
    }
    HRESULT get_AvgFrameRate(int* rate) override {
        if (!rate)
            return E_POINTER;
        std::lock_guard lock(_stats_mutex);
        const double span = double(_stats.last_wall - _stats.first_wall) / double(UNITS);
        *rate = _stats.drawn > 1 && span > 0 ? int(std::lround(100.0 * double(_stats.drawn - 1) / span)) : 0;
        return S_OK;
    }
    HRESULT get_Jitter(int* jitter) override {
        if (!jitter)
            return E_POINTER;
        std::lock_guard lock(_stats_mutex);
        *jitter = int(std::lround(Deviation(_stats.gaps, _stats.gap_sum, _stats.gap_squares) / double(MILLISECONDS)));
        return S_OK;
    }
    HRESULT get_AvgSyncOffset(int* offset) override {
        if (!offset)
            return E_POINTER;
        std::lock_guard lock(_stats_mutex);
        *offset = _stats.timed ? int(std::lround(_stats.offset_sum / double(_stats.timed) / double(MILLISECONDS))) : 0;
        return S_OK;
    }
    HRESULT get_DevSyncOffset(int* deviation) override {
        if (!deviation)
            return E_POINTER;
        std::lock_guard lock(_stats_mutex);
        *deviation =
            int(std::lround(Deviation(_stats.timed, _stats.offset_sum, _stats.offset_squares) / double(MILLISECONDS)));
        return S_OK;
    }

private:
    static constexpr REFERENCE_TIME kNone = -0x7FFFFFFFFFFFFFFF;

    static constexpr DWORD WS_ICONIC_STATES = WS_MINIMIZE | WS_MAXIMIZE;

    const BITMAPINFOHEADER& Header() const { return *reinterpret_cast<const BITMAPINFOHEADER*>(_info.data()); }

    HRESULT Show(IMediaSample* sample) {
        std::vector<BYTE> info;
        {
            CAutoLock lock(&_format_lock);
            info = _info;
        }
        if (info.empty())
            return E_UNEXPECTED;
        const auto& header = *reinterpret_cast<const BITMAPINFOHEADER*>(info.data());
        const size_t bytes = FrameBytes(header);
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data)) || !data || size_t(std::max<LONG>(0, sample->GetActualDataLength())) < bytes)
            return S_OK;  // a short frame is not shown; the stream goes on
        _surface->Present(reinterpret_cast<const BITMAPINFO*>(info.data()), info.size(), data, bytes, _received);
        return S_OK;
    }

    void SurfaceEvent(LONG code, LONG_PTR param1, LONG_PTR param2) override { NotifyEvent(code, param1, param2); }

    void PictureShown(const PictureTime& time) override {
        if (!time.known || !m_pPosition)
            return;
        m_pPosition->RegisterShownMediaTime(time.start, time.end, time.segment);
    }

    void ShowIfAuto() {
        if (!GetInputPin()->IsConnected())
            return;
        _surface->Change([](Placement& p) {
            if (p.auto_show)
                p.visible = true;
        });
    }

    void NoteDrawn(REFERENCE_TIME start) {
        REFERENCE_TIME wall = 0;
        if (m_pClock)
            m_pClock->GetTime(&wall);
        _last_shown_clock = wall;
        std::lock_guard lock(_stats_mutex);
        if (_stats.drawn == 0)
            _stats.first_wall = wall;
        else {
            const double gap = double(wall - _stats.last_wall);
            ++_stats.gaps;
            _stats.gap_sum += gap;
            _stats.gap_squares += gap * gap;
        }
        _stats.last_wall = wall;
        ++_stats.drawn;
        if (start != kNone && m_pClock) {
            const double offset = double(wall - (m_tStart.m_time + start));
            ++_stats.timed;
            _stats.offset_sum += offset;
            _stats.offset_squares += offset * offset;
        }
    }

    static double Deviation(long count, double sum, double squares) {
        if (count < 2)
            return 0.0;
        const double mean = sum / double(count);
        return std::sqrt(std::max(0.0, squares / double(count) - mean * mean));
    }

    struct Stats {
        long drawn = 0;
        REFERENCE_TIME first_wall = 0, last_wall = 0;
        long gaps = 0;
        double gap_sum = 0, gap_squares = 0;
        long timed = 0;
        double offset_sum = 0, offset_squares = 0;
    };

    std::shared_ptr<VideoSurface> _surface;
    PictureTime _received;  // of the sample in hand; streaming thread
    CCritSec _format_lock;
    std::vector<BYTE> _info;
    REFERENCE_TIME _frame_time = 0;
    std::atomic<REFERENCE_TIME> _last_shown_clock{kNone};  // clock time of the last frame shown
    std::mutex _stats_mutex;
    Stats _stats;
};
#undef RETURN_IF_NOT_CONNECTED

}  // namespace

HRESULT CreateVideoRenderer(IUnknown* outer, REFIID iid, void** object) {
    return fw::CreateAggregatable<VideoRenderer>(outer, iid, object);
}

}  // namespace fw::graph

UINT VideoPictureShownMessage() {
    static const UINT message = RegisterWindowMessage("VideoRendererPictureShown");
    return message;
}
