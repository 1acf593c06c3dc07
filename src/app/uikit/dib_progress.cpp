/*
 * Composes the bar off screen in 24 bits: OnPaint copies the background, lays the current busy
 * frame over it, then the revealed part of the foreground, and draws the result once.
 * CreateFromSkin has to succeed first, as it loads the layers and sizes the buffer. SetPos stores
 * an atomic value and invalidates the window. The worker thread merely invalidates at intervals
 * while _animating is set; the frame index advances in OnPaint, so any other repaint steps it too.
 */
#include "app/uikit/dib_progress.h"

#include <algorithm>
#include <cmath>

#include "platform/system/clock.h"
#include "platform/system/thread.h"

namespace fw {

DibProgress::~DibProgress() {
    // The worker uses this object and its window handle, so it is joined before either goes away.
    StopAnimation();
    if (m_hWnd) DestroyWindow();
}

BOOL DibProgress::Create(const char*, const char*, DWORD style, const RECT& rect, CWnd* parent, UINT id, void* params) {
    return CWnd::Create(WC_DEFAULT, WindowName(), style, rect, parent, id, params);
}

bool DibProgress::CreateFromSkin(Skin& skin, const std::string& reference_layer, const std::string& background_layer,
                                 uint32_t reference_key, CWnd* parent, int dx, int dy, bool vertical,
                                 int smoothing_weight) {
    _minimum = 0, _maximum = 100;
    if (_value.exchange(0) != 0 && m_hWnd) Invalidate(TRUE);
    _vertical = vertical;
    _weight = smoothing_weight;
    CRect r;
    if (!skin.GetLayerRect(reference_layer, reference_key, r) || r.IsRectEmpty()) return false;
    // A window that already exists is kept, so a second call changes the skin in place;
    // SetWindowPos below applies the offset in both cases.
    if (!m_hWnd && !Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, r, parent, 0)) return false;
    Dib bar;
    if (!skin.GetLayerImage(background_layer, _background, r, 24, false)) return false;
    // This layer is optional and is merged into the background once, which spares OnPaint a step.
    if (skin.GetLayerImage(BarBackgroundLayer(), bar, r, 32, false)) _background.Composite(&bar, &bar);
    if (!skin.GetLayerImage(BarForegroundLayer(), _foreground, r, 32, false)) return false;
    _buffer.Free();
    if (!_buffer.Create(_background.Width(), _background.Height(), 24)) return false;
    // Frames of an earlier skin are dropped even if the new one has none. Layer names count from
    // 1, so "Frame 10" fills _frames[9]; OnPaint skips a frame that is not valid.
    for (auto& frame : _frames) frame.Free();
    if (skin.HasLayer("Frame 1")) {
        for (int i = 0; i < kFrameCount; ++i)
            skin.GetLayerImage("Frame " + std::to_string(i + 1), _frames[i], r, 32, false);
    }
    r.OffsetRect(dx, dy);
    SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_SHOWWINDOW);
    return true;
}

bool DibProgress::CreateFromSkin(Skin& skin, uint32_t reference_key, CWnd* parent, int dx, int dy, bool vertical,
                                 int smoothing_weight) {
    return CreateFromSkin(skin, "Window reference", "Background", reference_key, parent, dx, dy, vertical,
                          smoothing_weight);
}

void DibProgress::SetPos(int value, bool smooth) {
    const int current = _value.load();
    // With a weight of 3, a current value of 40 and a new value of 80, this gives (80 + 120) / 4 =
    // 50.
    if (smooth && _weight > 0) value = (value + _weight * current) / (_weight + 1);
    if (value == current) return;
    _value = std::min(value, _maximum);
    if (m_hWnd) Invalidate(TRUE);
}

int DibProgress::RevealedLength() const {
    const int length = _vertical ? _background.Height() : _background.Width();
    if (_maximum <= _minimum) return 0;
    // For a range of 0 to 100, a value of 37 and a length of 250, 92.5 is cut to 92 pixels. The
    // clamp also covers a maximum lowered below the stored value.
    const double f = static_cast<double>(_value.load() - _minimum) / static_cast<double>(_maximum - _minimum);
    // A value below the minimum shows an empty bar.
    return std::clamp(static_cast<int>(std::trunc(f * length)), 0, length);
}

void DibProgress::OnPaint() {
    CPaintDC dc(this);
    if (!_buffer.IsValid() || !_background.IsValid()) return;
    _buffer.Copy(&_background);
    if (_animating.load()) {
        // Painting may come from the loop and from the animation's invalidation at once; the index
        // advances in one step and stays within the frames.
        int index = _frame.load();
        // A failed exchange reloads index, so the next try starts from the current frame. On
        // success index keeps the old number, which is the frame drawn here; 9 is followed by 0.
        while (!_frame.compare_exchange_weak(index, (index + 1) % kFrameCount)) {
        }
        const Dib& frame = _frames[index];
        if (frame.IsValid()) _buffer.Composite(&frame, &frame);
    }
    const int revealed = RevealedLength();
    if (revealed > 0 && _foreground.IsValid()) {
        const int w = _background.Width(), h = _background.Height();
        // A vertical bar of height 200 with 50 revealed takes rows 150 to 199, read from the same
        // rows of the foreground, so the image stays put while more of it shows.
        const RECT part = _vertical ? RECT{0, h - revealed, w, h} : RECT{0, 0, revealed, h};
        const POINT from{part.left, part.top};
        _buffer.Composite(&_foreground, &_foreground, &part, &from);
    }
    _buffer.Draw(&dc);
}

void DibProgress::Worker(std::stop_token stop) {
    SetCurrentThreadName("DibProgress");
    while (!stop.stop_requested()) {
        {
            std::unique_lock guard(_lock);
            _wake.wait(guard, stop, [this] { return _animating.load(); });
        }
        if (stop.stop_requested()) break;
        // Only the UI thread paints a window; the worker asks for the next frame.
        if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
        Clock::SleepMs(kFrameMs);
    }
}

void DibProgress::StartAnimation() {
    {
        std::lock_guard guard(_lock);
        // Set under the lock, so the worker cannot test the flag, miss the change and then sleep
        // through the notification.
        _animating = true;
    }
    if (!_worker.joinable()) _worker = std::jthread([this](std::stop_token stop) { Worker(stop); });
    _wake.notify_all();
}

void DibProgress::StopAnimation() {
    {
        std::lock_guard guard(_lock);
        _animating = false;
    }
    if (_worker.joinable()) {
        _worker.request_stop();
        _wake.notify_all();
        // The lock must be free here, because the worker takes it again to leave its wait. The
        // join can last about one frame interval if the worker is in its sleep.
        _worker.join();
        _worker = std::jthread();
    }
    if (m_hWnd) Invalidate(FALSE);
}

}  // namespace fw
