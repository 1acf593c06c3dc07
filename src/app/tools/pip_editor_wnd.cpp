/*
 * Shows a picture in a frame that the user drags and resizes on a drawn screen, and turns the
 * frame's rectangle into percentages of that screen. PipWnd is the frame: it turns mouse and
 * handle input into window moves and reports them to its parent by message. PipEditorWnd redraws
 * the picture while a drag runs and recomputes the shared PipGeometry only when the edit ends,
 * before passing the message to its own parent. Mode 1 edits the crop; mode 0 edits position and
 * size. Skin loading must come first, since it sets the screen rectangle that the frame, the clamp
 * and the conversions use.
 */
#include "app/tools/pip_editor_wnd.h"

#include <algorithm>
#include <cmath>

#include "app/uikit/background_work.h"
#include "common/bitmap/dib_scale.h"
#include "platform/object/trace.h"

namespace fw {

namespace {

constexpr int kScaleMode = 5;
constexpr double kPictureFade = 0.75;
constexpr BYTE kBackgroundAlpha = 64;

// Rounds toward zero for both signs, so -2.7 gives -2 and an offset to the left shrinks just as
// one to the right does.
int Trunc(double value) { return static_cast<int>(std::trunc(value)); }

void SuspendBackground(bool suspend) { SuspendBackgroundWork(suspend); }

// Packs each coordinate as a signed 16-bit half, x low and y high, so that points left of or above
// the parent survive: -5 travels as 0xFFFB and Unpack gives -5 again. Values outside -32768 to
// 32767 wrap.
LPARAM Pack(int x, int y) {
    return static_cast<LPARAM>(static_cast<uint16_t>(static_cast<int16_t>(x)) |
                               (static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(y))) << 16));
}

POINT Unpack(LPARAM value) {
    return {static_cast<int16_t>(value & 0xFFFF), static_cast<int16_t>((value >> 16) & 0xFFFF)};
}

}  // namespace

// ---- Geometry ------------------------------------------------------------------------------------

RECT PlacePipFrame(const RECT& screen, const PipGeometry& g, int mode) {
    // Sizes and offsets are percentages of the screen, measured from centre to centre, and
    // positive pos_y moves up. On a screen 400 wide from 0, size_x 50 and pos_x 25 give a width of
    // 200 and a left edge at 200 + 100 - 100 = 200.
    const int sw = screen.right - screen.left, sh = screen.bottom - screen.top;
    RECT r{};
    int w = sw, h = sh;
    if (mode == 0) {
        w = Trunc(sw * g.size_x * 0.01);
        h = Trunc(sh * g.size_y * 0.01);
        r.left = (screen.left + screen.right) / 2 + Trunc(sw * g.pos_x * 0.01) - w / 2;
        r.top = (screen.top + screen.bottom) / 2 - Trunc(sh * g.pos_y * 0.01) - h / 2;
        r.right = r.left + w;
        r.bottom = r.top + h;
    } else {
        // In this mode position and size are ignored: the uncropped frame is the whole screen, so
        // the crop alone decides the result.
        r = screen;
    }
    // Crops are percentages of the uncropped frame, so w and h must still hold its full size here.
    // With w = 200 and crop_left 10, the left edge moves in by 20.
    r.left += Trunc(w * g.crop_left * 0.01);
    r.right -= Trunc(w * g.crop_right * 0.01);
    r.top += Trunc(h * g.crop_top * 0.01);
    r.bottom -= Trunc(h * g.crop_bottom * 0.01);
    return r;
}

// The inverse of PlacePipFrame for mode 0: it reads the crops from g, rebuilds the uncropped frame
// from the visible one and writes only size and position. A visible frame from 220 to 400 with
// crop_left 10 is 180 / 0.9 = 200 wide uncropped, so it starts at 200; on a screen 400 wide that
// gives size_x 50 and pos_x 25.
void PipEditorWnd::ComputeGeometry(const RECT& frame, const RECT& screen, PipGeometry& g) {
    const double sw = screen.right - screen.left, sh = screen.bottom - screen.top;
    if (sw <= 0 || sh <= 0) return;
    const double kept_x = 1 - g.crop_left * 0.01 - g.crop_right * 0.01;
    const double kept_y = 1 - g.crop_top * 0.01 - g.crop_bottom * 0.01;
    // Crops that leave nothing would divide by zero or turn the frame inside out, so g stays as it
    // was.
    if (kept_x <= 0 || kept_y <= 0) return;
    const double fw = (frame.right - frame.left) / kept_x;
    const double fh = (frame.bottom - frame.top) / kept_y;
    const int left = frame.left - Trunc(fw * g.crop_left * 0.01);
    const int top = frame.top - Trunc(fh * g.crop_top * 0.01);
    const int right = frame.right + Trunc(fw * g.crop_right * 0.01);
    const int bottom = frame.bottom + Trunc(fh * g.crop_bottom * 0.01);
    g.size_x = (right - left) / sw * 100;
    g.size_y = (bottom - top) / sh * 100;
    g.pos_x = ((left + right) / 2.0 - (screen.left + screen.right) / 2.0) / sw * 100;
    g.pos_y = ((screen.top + screen.bottom) / 2.0 - (top + bottom) / 2.0) / sh * 100;
}

// The inverse for mode 1, where the uncropped frame is the screen itself. It writes only the four
// crops: a left edge 40 pixels inside a screen 400 wide gives crop_left 10.
void PipEditorWnd::ComputeCrop(const RECT& frame, const RECT& screen, PipGeometry& g) {
    const double sw = screen.right - screen.left, sh = screen.bottom - screen.top;
    if (sw <= 0 || sh <= 0) return;
    g.crop_left = (frame.left - screen.left) * 100 / sw;
    g.crop_top = (frame.top - screen.top) * 100 / sh;
    g.crop_right = (screen.right - frame.right) * 100 / sw;
    g.crop_bottom = (screen.bottom - frame.bottom) * 100 / sh;
}

// ---- PipWnd --------------------------------------------------------------------------------------

PipWnd::PipWnd() = default;

PipWnd::~PipWnd() = default;

BOOL PipWnd::Create(CWnd* parent, const RECT& rect) {
    if (!CWnd::CreateEx(WS_EX_TRANSPARENT, WC_DEFAULT, "PipWnd", WS_CHILD | WS_VISIBLE, rect, parent, kWindowId))
        return FALSE;
    _parent = parent;
    Skin skin;
    if (!skin.Load(kSkin)) return FALSE;
    // The array index, not the placement number, forms the handle's id, and ResizeBy works out
    // from that index which edges move. The two orders differ, so change them together.
    static const int kPlacements[8] = {1, 0, 3, 2, 4, 5, 7, 6};
    for (int i = 0; i < 8; ++i)
        if (!_handles[i].Create(kFirstHandle + i, kPlacements[i], this, skin, kHandleKey)) return FALSE;
    skin.Unload();
    CRect handle;
    _handles[0].GetClientRect(&handle);
    // Three handle lengths leave room for two corner handles and a middle one along each side.
    _min_width = 3 * handle.Width();
    _min_height = 3 * handle.Height();
    // Creating the window already sends size and move messages. OnSize and OnMove ignore them
    // until this flag is set, so creation doesn't count as an edit.
    _handles_made = true;
    return TRUE;
}

RECT PipWnd::RectInParent() const {
    CRect r;
    GetWindowRect(&r);
    if (_parent) _parent->ScreenToClient(&r);
    return r;
}

// Shifts the rectangle back inside the clamp without changing its size, and only in mode 1; in
// mode 0 the frame may leave the screen. The right and bottom edges are tested last, so they win
// if the frame is larger than the clamp.
RECT PipWnd::ClampMove(RECT r) const {
    if (_mode != 1) return r;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (r.left < _clamp_rect.left) r.left = _clamp_rect.left, r.right = r.left + w;
    if (r.right > _clamp_rect.right) r.right = _clamp_rect.right, r.left = r.right - w;
    if (r.top < _clamp_rect.top) r.top = _clamp_rect.top, r.bottom = r.top + h;
    if (r.bottom > _clamp_rect.bottom) r.bottom = _clamp_rect.bottom, r.top = r.bottom - h;
    return r;
}

// Puts the edges that belong to the handle at p, in parent coordinates, while the opposite edges
// stay fixed. The order is clamp, minimum size, then aspect.
RECT PipWnd::ResizeBy(UINT handle, POINT p, const RECT& start) {
    RECT r = start;
    const bool crop = _mode == 1;
    auto clamp_x = [&](LONG x) { return crop ? std::clamp<LONG>(x, _clamp_rect.left, _clamp_rect.right) : x; };
    auto clamp_y = [&](LONG y) { return crop ? std::clamp<LONG>(y, _clamp_rect.top, _clamp_rect.bottom) : y; };
    const int index = static_cast<int>(handle) - static_cast<int>(kFirstHandle);
    bool left = false, right = false, top = false, bottom = false;
    switch (index) {
        case 0: left = top = true; break;
        case 1: right = top = true; break;
        case 2: left = bottom = true; break;
        case 3: right = bottom = true; break;
        case 4: top = true; break;
        case 5: bottom = true; break;
        case 6: left = true; break;
        case 7: right = true; break;
        default: return r;
    }
    if (left) r.left = clamp_x(p.x);
    if (right) r.right = clamp_x(p.x);
    if (top) r.top = clamp_y(p.y);
    if (bottom) r.bottom = clamp_y(p.y);
    if (left && r.right - r.left < _min_width) r.left = r.right - _min_width;
    if (right && r.right - r.left < _min_width) r.right = r.left + _min_width;
    if (top && r.bottom - r.top < _min_height) r.top = r.bottom - _min_height;
    if (bottom && r.bottom - r.top < _min_height) r.bottom = r.top + _min_height;
    const bool corner = index < 4;
    const int w = r.right - r.left, h = r.bottom - r.top;
    // A corner keeps the aspect by shrinking the side that is too long, never by growing the
    // other, so this step can't push an edge past the clamp. With aspect 4:3, a drag to 200 x 120
    // becomes 160 x 120.
    if (corner && h > 0) {
        const double v = double(w) / h;
        if (v > _aspect) {
            const int nw = static_cast<int>(std::trunc(_aspect * h + 0.5));
            if (left) r.left = r.right - nw; else r.right = r.left + nw;
        } else if (v < _aspect) {
            const int nh = static_cast<int>(std::trunc(w / _aspect + 0.5));
            if (top) r.top = r.bottom - nh; else r.bottom = r.top + nh;
        }
    } else if (!corner) {
        // A side handle changes the shape freely, and the new shape becomes the aspect that later
        // corner drags keep.
        _aspect = h > 0 ? double(w) / h : _aspect;
    }
    return r;
}

void PipWnd::MoveFrameTo(const RECT& target, bool repaint) {
    const RECT old = RectInParent();
    if (_parent) {
        // The editor shows again what the frame no longer covers.
        _parent->InvalidateRect(&old, TRUE);
    }
    // Without repaint the window keeps its old pixels for the moment. The resize that follows
    // reaches the editor through OnSize, which builds a new image and invalidates the frame, so it
    // is painted once with the right content.
    SetWindowPos(nullptr, target.left, target.top, target.right - target.left, target.bottom - target.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW | (repaint ? 0 : SWP_NOREDRAW));
}

// Reports the end of an edit only if a size or move message has arrived since the last report.
// SendMessage returns after the editor has taken over the new geometry; only then is the flag
// cleared and background work resumed.
void PipWnd::Finish(POINT point) {
    if (!_changed) return;
    if (_parent) _parent->SendMessage(kEditDone, static_cast<WPARAM>(_mode), Pack(point.x, point.y));
    _changed = false;
    SuspendBackground(false);
}

void PipWnd::OnLButtonDown(UINT, CPoint point) {
    SetCapture();
    POINT p = point;
    ClientToScreen(&p);
    if (_parent) _parent->ScreenToClient(&p);
    // The point is kept in parent coordinates because the window moves under the mouse, which
    // would shift its own client coordinates during the drag.
    _last_point = p;
    // A null insert-after window without SWP_NOZORDER means the top, so this call only raises the
    // frame above its siblings.
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Invalidate();
}

void PipWnd::OnMouseMove(UINT flags, CPoint point) {
    if (!(flags & MK_LBUTTON) || CWnd::GetCapture() != this) return;
    POINT p = point;
    ClientToScreen(&p);
    if (_parent) _parent->ScreenToClient(&p);
    const RECT start = RectInParent();
    RECT moved = start;
    const int dx = p.x - _last_point.x, dy = p.y - _last_point.y;
    moved.left += dx, moved.right += dx, moved.top += dy, moved.bottom += dy;
    // Each step is measured from the previous message, not from the press, so a frame held at the
    // clamp moves back as soon as the mouse turns round.
    _last_point = p;
    moved = ClampMove(moved);
    // A move keeps the size, so comparing the top left corner is enough to see that nothing
    // changed.
    if (moved.left == start.left && moved.top == start.top) return;
    MoveFrameTo(moved, true);
}

void PipWnd::OnLButtonUp(UINT, CPoint point) {
    if (CWnd::GetCapture() == this) ::ReleaseCapture();
    POINT p = point;
    ClientToScreen(&p);
    if (_parent) _parent->ScreenToClient(&p);
    Finish(p);
}

BOOL PipWnd::OnSetCursor(CWnd*, UINT, UINT) {
    ::SetCursor(::LoadCursor(IDC_SIZEALL));
    return TRUE;
}

// Runs for handle drags and for placements by the editor alike. The handles are repositioned
// first, then the editor rebuilds the image for the new client size.
void PipWnd::OnSize(UINT, int cx, int cy) {
    if (!_handles_made) return;
    for (DibHandle& handle : _handles)
        if (handle.m_hWnd) handle.Reposition();
    if (_parent) _parent->SendMessage(kSized, static_cast<WPARAM>(_mode), Pack(cx, cy));
    _changed = true;
    SuspendBackground(true);
}

void PipWnd::OnMove(int x, int y) {
    if (!_handles_made) return;
    if (_parent) _parent->SendMessage(kMoved, static_cast<WPARAM>(_mode), Pack(x, y));
    _changed = true;
    SuspendBackground(true);
}

void PipWnd::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (_image.IsValid())
        _image.StretchDraw(&dc, &client);
    else
        dc.FillSolidRect(&client, RGB(0, 0, 0));
}

// Handle messages carry a point in this window's client coordinates, converted here to the
// parent's, which ResizeBy and Finish expect. For a drag, wparam is the handle's id.
LRESULT PipWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kHandleDragged || message == kHandleReleased) {
        POINT p = Unpack(lparam);
        ClientToScreen(&p);
        if (_parent) _parent->ScreenToClient(&p);
        if (message == kHandleDragged) {
            const RECT target = ResizeBy(static_cast<UINT>(wparam), p, RectInParent());
            MoveFrameTo(target, false);
        } else {
            Finish(p);
        }
        return 0;
    }
    return CWnd::WindowProc(message, wparam, lparam);
}

// ---- PipEditorWnd --------------------------------------------------------------------------------

PipEditorWnd::PipEditorWnd() = default;

PipEditorWnd::~PipEditorWnd() = default;

BOOL PipEditorWnd::Create(CWnd* parent, POINT origin, int aspect) {
    _aspect = aspect;
    if (m_hWnd) return TRUE;
    if (!SkinnedWnd::Create(kWindowId, "Picture in Picture Editor", parent, origin.x, origin.y,
                            WS_CHILD | WS_CLIPCHILDREN))
        return FALSE;
    // The frame and its clamp use rectangles that InitializeSkin fills in, so the skinned window
    // has to exist first.
    if (!_frame_wnd.Create(this, _initial_frame_rect)) return FALSE;
    _frame_wnd.SetClampRect(_screen_rect);
    return TRUE;
}

bool PipEditorWnd::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("PipEditorWnd::InitializeSkin - Failed to load skin\n");
        return false;
    }
    const std::string reference = GetReferenceLayerName();
    RECT origin{}, screen{};
    _skin.GetLayerRect(reference, kOriginKey, origin);
    _skin.GetLayerRect(reference, kScreenKey, screen);
    _origin = {origin.left, origin.top};
    if (!SkinnedWnd::InitializeSkin()) {
        FreeSkin();
        return false;
    }
    Dib monitor;
    const bool wide = _aspect == 1;
    _skin.GetLayerImageAt(AspectLayerName("Bitmap", wide), AspectLayerName("Bitmap reference", wide),
                          kMonitorKey, monitor, 24, false);
    // Layer rectangles are in skin coordinates; subtracting the origin gives client coordinates. A
    // screen at 120 with the origin at 100 starts at 20.
    _screen_rect = {screen.left - _origin.x, screen.top - _origin.y, screen.right - _origin.x, screen.bottom - _origin.y};
    const int sw = _screen_rect.right - _screen_rect.left, sh = _screen_rect.bottom - _screen_rect.top;
    _initial_frame_rect = {_screen_rect.left, _screen_rect.top, _screen_rect.left + sw / 3, _screen_rect.top + sh / 3};
    // This 32-bit picture of the empty editor is kept as the master copy. RenderBackground starts
    // from it each time, so an overlaid picture never builds up on an earlier one.
    _background_dib = new Dib;
    _background_dib->Create(_background_image.Width(), _background_image.Height(), 32);
    _background_dib->Copy(&_background_image);
    if (monitor.IsValid()) {
        RefPtr<Dib> fitted = new Dib;
        fitted->Create(sw, sh, 32);
        DibScale(fitted.Get(), &monitor, kScaleMode);
        const POINT from{0, 0};
        _background_dib->Copy(fitted.Get(), &_screen_rect, &from);
    }
    _background_dib->SetAlpha(kBackgroundAlpha);
    _background.Release();
    _background.Create(_background_dib->Width(), _background_dib->Height(), 24);
    _background.CopyFromDib(*_background_dib);
    FreeSkin();
    return true;
}

bool PipEditorWnd::SetAspect(int aspect) {
    if (aspect == -1) return false;
    _aspect = aspect;
    // The order matters: loading the skin sets the screen rectangle for the new aspect, and the
    // background and the frame are then laid out from it.
    InitializeSkin();
    ShowWindow(SW_SHOW);
    RenderBackground();
    PlaceFrame();
    return true;
}

void PipEditorWnd::SetMode(int mode) {
    // The mode goes to the frame first, because RenderBackground and PlaceFrame both read it back
    // from there.
    _frame_wnd.SetMode(mode);
    RenderBackground();
    PlaceFrame();
}

void PipEditorWnd::SetValues(const PipGeometry& geometry) {
    _geometry = geometry;
    PlaceFrame();
}

void PipEditorWnd::PlaceFrame() {
    if (!_frame_wnd.m_hWnd) return;
    const RECT r = PlacePipFrame(_screen_rect, _geometry, _frame_wnd.GetMode() == 1 ? 1 : 0);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // Corner drags keep the shape the frame is given here. A frame without width or height has no
    // usable ratio, so 4:3 stands in and a division by zero is avoided.
    _frame_wnd.SetAspect(w == 0 || h == 0 ? 4.0 / 3.0 : double(w) / h);
    _frame_wnd.SetWindowPos(nullptr, r.left, r.top, w, h, SWP_NOZORDER | SWP_SHOWWINDOW);
    UpdateFrameImage();
}

// Keeps the original for mode 0 and a copy scaled to the screen for mode 1, so that dragging a
// crop needs only a cutout and no new scaling.
void PipEditorWnd::SetPicture(Dib* picture) {
    _picture = picture;
    const int sw = _screen_rect.right - _screen_rect.left, sh = _screen_rect.bottom - _screen_rect.top;
    if (picture && picture->IsValid() && sw > 0 && sh > 0) {
        RefPtr<Dib> scaled = new Dib;
        if (scaled->Create(sw, sh, picture->BitCount())) {
            DibScale(scaled.Get(), picture, kScaleMode);
            _scaled_picture = scaled;
            RefPtr<Dib> alpha = new Dib;
            if (alpha->Create(sw, sh, 8) && alpha->ExtractAlpha(scaled.Get())) {
                alpha->Fade(kPictureFade);
                _picture_alpha = alpha;
            } else {
                // Without an alpha plane RenderBackground copies the picture opaquely instead of
                // blending it.
                _picture_alpha = nullptr;
            }
        }
    }
    RenderBackground();
    UpdateFrameImage();
}

void PipEditorWnd::RenderBackground() {
    if (!_background_dib) return;
    _background.Release();
    // While cropping, the whole picture lies faded behind the frame, which shows the kept part
    // unfaded, so the user sees what is being cut away.
    if (_frame_wnd.GetMode() == 1 && _scaled_picture && _scaled_picture->IsValid()) {
        RefPtr<Dib> copy = new Dib;
        copy->Create(_background_dib->Width(), _background_dib->Height(), 32);
        copy->Copy(_background_dib.Get());
        const POINT from{0, 0};
        if (_picture_alpha)
            copy->Composite(_scaled_picture.Get(), _picture_alpha.Get(), &_screen_rect, &from);
        else
            copy->Copy(_scaled_picture.Get(), &_screen_rect, &from);
        _background.Create(copy->Width(), copy->Height(), 24);
        _background.CopyFromDib(*copy);
    } else {
        _background.Create(_background_dib->Width(), _background_dib->Height(), 24);
        _background.CopyFromDib(*_background_dib);
    }
    if (m_hWnd) InvalidateRect(nullptr, FALSE);
}

// Rebuilds what the frame paints. If no image can be made, it stays released and PipWnd::OnPaint
// fills the frame with black.
void PipEditorWnd::UpdateFrameImage() {
    if (!_frame_wnd.m_hWnd) return;
    XBitmap& image = _frame_wnd.GetImage();
    image.Release();
    CRect client;
    _frame_wnd.GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    if (_picture && _picture->IsValid() && w > 0 && h > 0) {
        Dib frame;
        if (_frame_wnd.GetMode() == 1) {
            if (_scaled_picture) {
                CRect r;
                _frame_wnd.GetWindowRect(&r);
                ScreenToClient(&r);
                frame.Create(w, h, 24);
                // The scaled picture starts at the screen's corner, so the cutout starts at the
                // frame's offset from it: a frame at 60 on a screen at 20 reads from column 40.
                const POINT from{r.left - _screen_rect.left, r.top - _screen_rect.top};
                frame.Copy(_scaled_picture.Get(), nullptr, &from);
            }
        } else {
            const int pw = _picture->Width(), ph = _picture->Height();
            // Here the crop is taken in the original's pixels, and the rest is then scaled to the
            // frame. A picture 800 wide with crop_left 10 and crop_right 25 keeps columns 80 to
            // 600.
            const RECT kept{Trunc(pw * _geometry.crop_left * 0.01), Trunc(ph * _geometry.crop_top * 0.01),
                            pw - Trunc(pw * _geometry.crop_right * 0.01), ph - Trunc(ph * _geometry.crop_bottom * 0.01)};
            if (kept.right > kept.left && kept.bottom > kept.top) {
                Dib part;
                part.Create(kept.right - kept.left, kept.bottom - kept.top, 24);
                const POINT from{kept.left, kept.top};
                part.Copy(_picture.Get(), nullptr, &from);
                frame.Create(w, h, 24);
                DibScale(&frame, &part, kScaleMode);
            }
        }
        if (frame.IsValid()) {
            image.Create(frame.Width(), frame.Height(), 24);
            image.CopyFromDib(frame);
        }
    }
    _frame_wnd.Invalidate();
}

BOOL PipEditorWnd::OnEraseBkgnd(CDC* dc) {
    if (_background.IsValid()) _background.Draw(dc);
    return TRUE;
}

LRESULT PipEditorWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case PipWnd::kEditDone: {
            CRect r;
            _frame_wnd.GetWindowRect(&r);
            ScreenToClient(&r);
            // wparam is the frame's mode. The geometry is updated before the message goes on, so
            // the parent is told only once the new values are in place.
            if (wparam == 0)
                ComputeGeometry(r, _screen_rect, _geometry);
            else
                ComputeCrop(r, _screen_rect, _geometry);
            if (CWnd* parent = GetParent()) parent->SendMessage(message, wparam, lparam);
            return 0;
        }
        case PipWnd::kSized:
            UpdateFrameImage();
            return 0;
        case PipWnd::kMoved:
            // In mode 1 a move uncovers another part of the picture. In mode 0 the image depends
            // only on the crop and the frame's size, so a move needs no rebuild.
            if (wparam == 1) UpdateFrameImage();
            return 0;
        case WM_PAINT: {
            CPaintDC dc(this);
            if (_background.IsValid()) _background.Draw(&dc);
            return 0;
        }
        default: break;
    }
    return SkinnedWnd::WindowProc(message, wparam, lparam);
}

}  // namespace fw
