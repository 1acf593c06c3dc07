/*
 * Drives one cell window: finds its place from the skin, holds the clip it shows and renders that
 * clip's thumbnail into a 24-bit buffer. The owner calls CreateFromSkin first, then SetClip for
 * the content. A changed clip puts the state back to 0, which tells the owner to render again
 * through RenderFromClip or RenderFromClipOver. The skin offset and the frame pictures are static
 * and shared between cells. Selection marks live on the clip, so the cell only reads or changes
 * them there.
 */
#include "app/views/snapshot.h"

#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/graphic_asset.h"
#include "app/model/scene.h"
#include "app/model/source_tape.h"
#include "app/uikit/skin.h"
#include "common/bitmap/dib_scale.h"
#include "platform/ui/resource.h"
#include "resources/cursor_ids.h"

#include <array>
#include <mutex>

namespace fw {

namespace {

constexpr char kWindowName[] = "KestovaSnapshot";

// The source flag of a tape whose scenes are preview captures, still to be captured for real.
constexpr uint16_t kOfflineTape = 0x0002;

}  // namespace

Snapshot::Snapshot() = default;

Snapshot::~Snapshot() {
    if (m_hWnd) DestroyWindow();
}

BOOL Snapshot::OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) {
    // A child window hands its cursor message up to the parent, with `wnd` naming the child, so
    // this test leaves the children their own cursors.
    if (wnd == this && hit_test == HTCLIENT) {
        if (HCURSOR cursor = ::LoadCursor(nullptr, MAKEINTRESOURCE(static_cast<WORD>(ids::kCursorMoveClip)))) {
            ::SetCursor(cursor);
            return TRUE;
        }
    }
    return CWnd::OnSetCursor(wnd, hit_test, message);
}

// One offset serves all cells. It is returned by reference so that CreateFromSkin can fill it in,
// and (0, 0) counts as not taken yet.
POINT& Snapshot::OriginOffset() {
    static POINT offset{0, 0};
    return offset;
}

bool Snapshot::CreateFromSkin(CWnd* parent, Skin& skin, const std::string& reference, uint32_t reference_key,
                              uint32_t window_key, const Dib& background, UINT id) {
    if (!skin.IsLoaded()) return false;
    POINT& origin = OriginOffset();
    // With the window reference at (12, 30) the offset becomes (-12, -30), and a cell at x 52 in
    // the skin lands at x 40 in the parent. A reference at the skin's corner leaves the offset at
    // zero and is simply read again for the next cell.
    if (origin.x == 0 && origin.y == 0) {
        RECT window{};
        skin.GetWindowReference(window_key, window);
        origin = POINT{-window.left, -window.top};
    }
    RECT rect{};
    skin.GetLayerRect(reference, reference_key, rect);
    // A second call keeps the window and only moves it, because SetWindowPos below places it in
    // either case.
    if (!m_hWnd && !CreateCellWindow(rect, parent, id)) return false;
    // Taken before `rect` is moved: the background offset below adds the origin itself, and would
    // count it twice from the moved rectangle.
    const POINT skin_corner{rect.left, rect.top};
    rect = RECT{rect.left + origin.x, rect.top + origin.y, rect.right + origin.x, rect.bottom + origin.y};
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    ::SetWindowPos(m_hWnd, HWND_TOP, rect.left, rect.top, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    if (width > 0 && height > 0 && _background.Create(width, height, 24) && background.IsValid()) {
        // The background image covers the parent, whose corner is the skin's window corner.
        const POINT from{skin_corner.x + origin.x, skin_corner.y + origin.y};
        _background.Copy(&background, nullptr, &from);
    }
    // The derived cell's hook comes last, when the window is placed. A background that could not
    // be made does not fail the call; this result alone decides.
    return LoadSkin(skin);
}

void Snapshot::DrawProxyFrame(Dib& image, const RECT& r) {
    static const char* const kNames[] = {"PROXY_DOTTED_LINE_LEFT",        "PROXY_DOTTED_LINE_RIGHT",
                                         "PROXY_DOTTED_LINE_TOP",         "PROXY_DOTTED_LINE_BOTTOM",
                                         "PROXY_DOTTED_LINE_TOP_LEFT",    "PROXY_DOTTED_LINE_TOP_RIGHT",
                                         "PROXY_DOTTED_LINE_BOTTOM_LEFT", "PROXY_DOTTED_LINE_BOTTOM_RIGHT"};
    static std::array<Dib, 8> images;
    static std::mutex lock;
    // The pictures are static and filled on first use, so the lock covers both the loading and the
    // drawing from them. Picture 0 stands for the whole set in the test below.
    std::lock_guard guard(lock);
    if (!images[0].IsValid())
        for (size_t i = 0; i < images.size(); ++i) images[i].LoadResourceAs24(kNames[i]);
    const auto tile = [&image](const Dib& piece, RECT area) {
        // An empty piece would give the loops a step of zero, and they would never end.
        if (!piece.IsValid() || piece.Width() <= 0 || piece.Height() <= 0) return;
        for (int y = area.top; y < area.bottom; y += piece.Height())
            for (int x = area.left; x < area.right; x += piece.Width()) {
                // The last piece is cut at the area's edge: a piece 16 high in an area from 2 to
                // 80 starts at 2, 18, 34, 50 and 66, and the last one ends at 80, not 82.
                const RECT to{x, y, std::min<int>(x + piece.Width(), area.right), std::min<int>(y + piece.Height(), area.bottom)};
                image.Copy(&piece, &to);
            }
    };
    tile(images[0], RECT{r.left, r.top + 2, r.left + 2, r.bottom});
    tile(images[1], RECT{r.right - 2, r.top + 2, r.right, r.bottom});
    tile(images[2], RECT{r.left + 2, r.top, r.right, r.top + 2});
    tile(images[3], RECT{r.left + 2, r.bottom - 2, r.right, r.bottom});
    // The corners come after the edges, since the edge strips above run through three of them (all
    // but the top left) and would cover them.
    tile(images[4], RECT{r.left, r.top, r.left + 2, r.top + 2});
    tile(images[5], RECT{r.right - 2, r.top, r.right, r.top + 2});
    tile(images[6], RECT{r.left, r.bottom - 2, r.left + 2, r.bottom});
    tile(images[7], RECT{r.right - 2, r.bottom - 2, r.right, r.bottom});
}

bool Snapshot::CreateCellWindow(const RECT& rect, CWnd* parent, UINT id) {
    return Create(nullptr, kWindowName, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, rect, parent, id) != FALSE;
}

std::string Snapshot::GetTipText() const { return _clip ? _clip->GetToolTip() : std::string(); }

void Snapshot::RenderFromClip(const RECT& rect) {
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return;
    RefPtr<Dib> buffer = new Dib;
    if (!buffer->Create(width, height, 24)) return;
    // The new buffer takes its place before anything is drawn, so a cell without a clip or a
    // cached thumbnail does not go on showing the previous picture. The two returns above leave
    // the old buffer as it was.
    _thumbnail = buffer;
    if (!_clip) return;
    const RefPtr<Dib> cached = _clip->GetThumbnail();
    if (!cached || !cached->IsValid() || cached->Width() == 0 || cached->Height() == 0) return;
    double aspect = 0;
    if (cached->GetAspectRatioIfSet(&aspect)) buffer->SetAspectRatio(aspect, true);
    if (cached->Width() == width && cached->Height() == height)
        buffer->Copy(cached.Get());
    else
        DibScale(buffer.Get(), cached.Get(), 5);
    // Drawn last so that the frame lies on top of the picture.
    if (IsOffline(*_clip)) DrawProxyFrame(*buffer, RECT{0, 0, width, height});
}

void Snapshot::RenderFromClipOver(const RECT& rect, const Dib& under) {
    // The plain rendering comes first and stays as the result when the picture has no transparency
    // or a later step cannot go on.
    RenderFromClip(rect);
    if (!_clip || !HasThumbnailBuffer()) return;
    const RefPtr<Dib> cached = _clip->GetThumbnail();
    if (!cached || !cached->IsValid() || cached->BitCount() != 32 || !cached->HasAlpha()) return;
    const int width = _thumbnail->Width(), height = _thumbnail->Height();
    // The thumbnail buffer has 24 bits and no alpha, so the picture is scaled again into 32 bits
    // to keep its transparency for the composite.
    RefPtr<Dib> picture = new Dib;
    if (!picture->Create(width, height, 32)) return;
    if (cached->Width() == width && cached->Height() == height)
        picture->Copy(cached.Get());
    else
        DibScale(picture.Get(), cached.Get(), 5);
    _thumbnail->Copy(&under, nullptr, nullptr, true);
    _thumbnail->Composite(picture.Get(), picture.Get(), nullptr, nullptr, picture->IsPremultiplied());
}

bool Snapshot::IsOffline(const Clip& clip) {
    // A clip without a scene, or a scene without a tape, counts as not offline.
    Scene* scene = clip.GetScene();
    SourceTape* tape = scene ? scene->GetSourceTape() : nullptr;
    return tape && (tape->GetFlags() & kOfflineTape) != 0;
}

bool Snapshot::HasThumbnailBuffer() const {
    return _thumbnail && _thumbnail->IsValid() && _thumbnail->Width() > 0 && _thumbnail->Height() > 0;
}

void Snapshot::SetState(int state, bool redraw) {
    _state = state;
    if (redraw && m_hWnd) Invalidate(TRUE);
}

bool Snapshot::Intersects(const RECT& screen_rect) const {
    if (!m_hWnd) return false;
    RECT own{};
    GetWindowRect(&own);
    // Edges that only touch do not meet: a cell ending at 100 and a band starting at 100 give
    // false. A band of no width at 50, inside a cell from 0 to 100, does meet it.
    return own.left < screen_rect.right && screen_rect.left < own.right && own.top < screen_rect.bottom &&
           screen_rect.top < own.bottom;
}

RefPtr<Clip> Snapshot::GetItem() const { return _clip; }

void Snapshot::SetClip(int32_t index, const ClipList& list) {
    _index = index;
    // The new clip is held before the old one goes.
    RefPtr<Clip> clip = index >= 0 ? list.GetClipByIndex(index, false) : nullptr;
    // Compared by object, not by index: when clips before it are added or removed, the same clip
    // gets a new index and keeps its rendered thumbnail.
    const bool changed = clip.Get() != _clip.Get();
    _clip = clip;
    if (changed) SetState(0, true);
}

void Snapshot::ClearClip() {
    _index = -1;
    if (_clip) {
        _clip = nullptr;
        SetState(0, true);
    }
}

void Snapshot::UpdateMotionMark() {
    // SetClip does not update this mark, so it has to be asked for again after the clip changes.
    // No clip or another kind of asset clears it.
    auto* graphic = _clip ? dynamic_cast<GraphicAsset*>(_clip->GetAsset()) : nullptr;
    _motion_background = graphic && graphic->HasVideoBackground();
}

bool Snapshot::IsSelected() const { return _clip && _clip->IsSelected(); }

bool Snapshot::IsDrawnSelected() const { return _clip && _clip->IsShownSelected(); }

void Snapshot::UpdateDrawnSelection(const RECT& screen_rect, UINT key_flags) {
    if (!_clip) return;
    const bool hit = Intersects(screen_rect);
    // With the control key the result comes from the real selection, not from what is drawn now,
    // so a cell the band leaves goes back to its former look: selected and hit gives false,
    // selected and no longer hit gives true.
    const bool drawn = (key_flags & MK_CONTROL) ? (_clip->IsSelected() != hit) : hit;
    if (drawn == _clip->IsShownSelected()) return;
    _clip->SetShownSelected(drawn);
    if (m_hWnd) {
        Invalidate(TRUE);
        // Paints at once instead of waiting for the message queue to run empty, so the cell keeps
        // up with the moving band.
        UpdateWindow();
    }
}

}  // namespace fw
