/*
 * Renders one frame of a clip into a memory bitmap and copies that bitmap to a child window when
 * it paints. Create has to size the bitmap before SetClip can draw, and it resets the remembered
 * asset and frame that SetClip compares to skip needless renders.
 */
#include "app/uikit/picon_wnd.h"

#include "app/model/assets/asset.h"
#include "app/model/clip.h"
#include "app/model/scene.h"
#include "app/uikit/skin.h"
#include "platform/ui/gdi.h"

namespace fw {

PiconWnd::PiconWnd() = default;

PiconWnd::~PiconWnd() = default;

BOOL PiconWnd::Create(UINT id, CWnd* parent, const RECT& rect, POINT origin, bool notify) {
    if (!m_hWnd) {
        // A window of its own surface: it paints the picture and, with `notify`, takes the mouse.
        DWORD style = WS_CHILD | WS_VISIBLE;
        if (notify) style |= SS_NOTIFY;
        if (!CWnd::Create(kClassName, "", style, rect, parent, id)) return FALSE;
    }
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    _dib.Free();
    if (width <= 0 || height <= 0 || !_dib.CreateDIBSection(width, height, 24)) return FALSE;
    // A rect at (110, 60) with an origin of (100, 50) puts the window at (10, 10) in its parent.
    SetWindowPos(nullptr, rect.left - origin.x, rect.top - origin.y, width, height, SWP_NOZORDER | SWP_SHOWWINDOW);
    // A null clip yields frame 0, so -1 makes even that differ and the next SetClip draws.
    _frame = -1;
    _asset = nullptr;
    return TRUE;
}

BOOL PiconWnd::CreateFromSkin(UINT id, CWnd* parent, Skin& skin, uint32_t origin_key, uint32_t rect_key, bool notify) {
    RECT origin{}, rect{};
    if (!skin.GetWindowReference(origin_key, origin) || !skin.GetWindowReference(rect_key, rect)) return FALSE;
    return Create(id, parent, rect, POINT{origin.left, origin.top}, notify);
}

void PiconWnd::SetBorder(const RECT& rect, int width) {
    _border = width;
    _dib.Free();
    _dib.CreateDIBSection(rect.right - rect.left, rect.bottom - rect.top, 24);
}

void PiconWnd::SetClip(Clip* clip, Timecode offset, bool force) {
    Asset* asset = clip ? clip->GetAsset() : nullptr;
    const int32_t frame = asset ? clip->GetMarkIn() + offset : 0;
    if (!force && asset == _asset.Get() && frame == _frame) return;
    _asset = asset;
    _frame = frame;
    if (!_dib.IsValid()) return;
    _dib.Set(RGB(kEmptyGrey, kEmptyGrey, kEmptyGrey));
    if (asset) {
        ++_render_count;
        bool drawn = false;
        if (auto* scene = dynamic_cast<Scene*>(asset))
            drawn = scene->CreatePicon(&_dib, clip, offset);
        else
            drawn = asset->CreatePicon(&_dib, clip);
        if (drawn && _border > 0) {
            const int w = _dib.Width(), h = _dib.Height(), b = _border;
            // RECT excludes its right and bottom edges: at 80 by 60 with a border of 2, the bottom
            // band covers rows 58 and 59.
            const RECT bands[] = {{0, 0, w, b}, {0, h - b, w, h}, {0, 0, b, h}, {w - b, 0, w, h}};
            for (const RECT& band : bands) _dib.Set(RGB(0, 0, 0), &band);
        }
    }
    if (m_hWnd) Invalidate(FALSE);
}

// Leaves the remembered asset and frame alone, so SetClip needs `force` to bring the same picture
// back.
void PiconWnd::Fill(COLORREF colour) {
    if (_dib.IsValid()) _dib.Set(colour);
    if (m_hWnd) Invalidate(FALSE);
}

void PiconWnd::OnPaint() {
    // Constructed even without a bitmap, because it validates the update region; otherwise Windows
    // would keep sending WM_PAINT.
    CPaintDC dc(this);
    if (_dib.IsValid()) _dib.Draw(&dc);
}

LRESULT PiconWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    return CStatic::WindowProc(message, wparam, lparam);
}

}  // namespace fw
