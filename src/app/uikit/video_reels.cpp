/*
 * Turns elapsed time into a fractional position in a ring of pictures and redraws when the whole
 * part of that position changes. InitializeSkin must succeed first, since it lays each reel layer
 * over the background once and leaves ready bitmaps for Advance to draw. Update only maps a deck
 * state to a signed speed and hands it on.
 */
#include "app/uikit/video_reels.h"

#include <cmath>
#include <cstdio>

#include "platform/object/trace.h"
#include "platform/system/clock.h"

namespace fw {

VideoReelsCtrl::VideoReelsCtrl(int frame_period) : _frame_period(frame_period), _last_update(GetTickCount()) {
    for (auto& picture : _pictures) picture = std::make_unique<XBitmap>();
}

BOOL VideoReelsCtrl::Create(CWnd* parent, int x, int y) {
    return SkinnedWnd::Create(kControlId, "Video Reels", parent, x, y, WS_CHILD | WS_CLIPSIBLINGS);
}

bool VideoReelsCtrl::InitializeSkin() {
    if (!LoadSkin(kSkin)) return false;
    RECT r{};
    if (!GetWindowReference(0x00FF00, r) || r.right <= r.left || r.bottom <= r.top) return false;
    Dib background;
    if (!GetLayerImage("Background", background, r, 24, false)) return false;
    Dib work(r.right - r.left, r.bottom - r.top, 24);
    for (int i = 0; i < kPictures; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "Reel%02d", i + 1);
        Dib reel;
        if (!GetLayerImage(name, reel, r, 32, false)) {
            TracePrintf("VideoReelsCtrl::InitializeSkin - no layer %s\n", name);
            return false;
        }
        // The background is copied afresh for each picture, so no reel shows through from the one
        // before.
        work.Copy(&background);
        work.Composite(&reel, &reel);
        _pictures[i]->Release();
        _pictures[i]->Create(work.Width(), work.Height(), 24);
        _pictures[i]->CopyFromDib(work);
    }
    SetWindowPos(nullptr, r.left + _x, r.top + _y, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_SHOWWINDOW);
    FreeSkin();
    return true;
}

double VideoReelsCtrl::SpeedOfState(int state) {
    switch (state) {
    case 2: case 13: case 22: return 1.0;
    case 4: return -4.0;
    case 5: return 4.0;
    case 6: case 11: case 12: return 2.0;
    case 7: case 19: case 20: return -2.0;
    case 9: case 10: return 0.5;
    case 15: return -1.0;
    case 17: case 18: return -0.5;
    default: return 0.0;
    }
}

void VideoReelsCtrl::Update(int deck_state) { Advance(SpeedOfState(deck_state)); }

// With a frame period of 100 the divisor is 110, so 220 ms at speed 1.0 moves two pictures on, and
// at -4.0 eight back. The time stamp moves on at speed 0 too, so time spent stopped is not counted
// once the reels start again, provided calls go on meanwhile.
void VideoReelsCtrl::Advance(double speed) {
    const DWORD now = GetTickCount();
    // Unsigned subtraction stays right when the tick counter wraps to zero.
    const DWORD elapsed = now - _last_update;
    const int divisor = 110 * _frame_period / 100;
    if (divisor > 0) _position += static_cast<double>(elapsed) * speed / divisor;
    // A long pause may have carried the position many turns away.
    _position = std::fmod(_position, static_cast<double>(kPictures));
    // fmod keeps the sign, so -0.5 becomes 29.5. A tiny negative value can round to exactly 30 in
    // this addition, which the next line brings back to 0.
    if (_position < 0) _position += kPictures;
    if (_position >= kPictures) _position -= kPictures;
    const int index = static_cast<int>(_position);
    if (index != _shown) {
        _shown = index;
        if (m_hWnd) {
            CClientDC dc(this);
            _pictures[LayerOfIndex(index)]->Draw(&dc);
        }
    }
    _last_update = now;
}

void VideoReelsCtrl::OnPaint() {
    CPaintDC dc(this);
    if (_pictures[0]->IsValid()) _pictures[0]->Draw(&dc);
}

}  // namespace fw
