/*
 * Paints an album cell by layering skin images and the rendered thumbnail into one bitmap, which
 * then goes to the window in a single draw. The images and rectangles sit in two tables, one for
 * small and one for large cells, with a row for each aspect. LoadLooks fills a table under its
 * lock; painting reads it without the lock, so loading has to come before the cells take their
 * thumbnail buffers and paint. State 0 stands for a thumbnail still to be rendered.
 */
#include "app/albums/thumbnail_snapshot.h"

#include <cmath>
#include <mutex>

#include "app/foundation/settings.h"
#include "app/model/clip.h"
#include "app/foundation/app_services.h"
#include "app/uikit/player_panel.h"
#include "app/uikit/skin.h"
#include "platform/ui/gdi.h"

namespace fw {

namespace {

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

RECT Relative(const RECT& r, const RECT& origin) {
    return RECT{r.left - origin.left, r.top - origin.top, r.right - origin.left, r.bottom - origin.top};
}

// The keys of one cell class's table.
struct LookKeys {
    // SmallKeys and LargeKeys fill this by position, so a new key must go in the same place in
    // both. A key of 0 means that the class has no such image.
    COLORREF origin, thumbnail, bar, mark, motion_mark, frame, frame_selected, shortcut_frame, shortcut_selected,
        bar_fill;
};

// Cuts the image at the box of `key` out of the image layer; a missing box leaves it empty.
void CutImage(Skin& skin, int aspect, COLORREF key, Dib& image) {
    if (!key) return;
    RECT box{};
    // The box is found in the reference layer and cut from the image layer at the same
    // coordinates, so the two layers have to line up.
    if (!skin.GetLayerRect(ThumbnailSnapshot::ReferenceLayerOf(aspect), key, box) || Width(box) <= 0) return;
    skin.GetLayerImage(ThumbnailSnapshot::ImageLayer(aspect), image, box, 24, false);
}

// Loads one row of a table; a row already loaded is kept.
void LoadRow(Skin& skin, int aspect, const LookKeys& keys, ThumbnailLook& row) {
    // The plain frame doubles as the row's loaded mark: without it the row is read again at the
    // next load, and with it another skin changes nothing.
    if (row.frame.IsValid()) return;
    const char* reference = ThumbnailSnapshot::ReferenceLayerOf(aspect);
    skin.GetLayerRect(reference, keys.origin, row.origin);
    skin.GetLayerRect(reference, keys.thumbnail, row.thumbnail);
    skin.GetLayerRect(reference, keys.bar, row.bar);
    skin.GetLayerRect(reference, keys.mark, row.mark);
    if (keys.motion_mark) skin.GetLayerRect(reference, keys.motion_mark, row.motion_mark);
    CutImage(skin, aspect, keys.frame, row.frame);
    CutImage(skin, aspect, keys.frame_selected, row.frame_selected);
    CutImage(skin, aspect, keys.shortcut_frame, row.shortcut_frame);
    CutImage(skin, aspect, keys.shortcut_selected, row.shortcut_frame_selected);
    CutImage(skin, aspect, keys.bar, row.bar_image);
    CutImage(skin, aspect, keys.bar_fill, row.bar_fill);
    CutImage(skin, aspect, keys.mark, row.mark_image);
    CutImage(skin, aspect, keys.motion_mark, row.motion_mark_image);
    const RECT origin = row.origin;
    // With the origin at (300, 40), a box (306, 45)-(386, 105) becomes (6, 5)-(86, 65). A box the
    // skin lacks has no width and is left at zero instead of being shifted to negative corners.
    // `row.origin` itself stays in layer coordinates.
    for (RECT* r : {&row.thumbnail, &row.bar, &row.mark, &row.motion_mark})
        if (Width(*r) > 0) *r = Relative(*r, origin);
    // One scratch bar serves all the cells that use this row, so its content holds only until the
    // next cell draws its bar.
    if (Width(row.bar) > 0 && Height(row.bar) > 0) row.bar_work.Create(Width(row.bar), Height(row.bar), 24);
}

struct Looks {
    std::mutex lock;
    std::array<ThumbnailLook, 2> rows;
};

Looks& SmallLooks() {
    static Looks looks;
    return looks;
}

Looks& LargeLooks() {
    static Looks looks;
    return looks;
}

bool LoadTable(Skin& skin, Looks& looks, const LookKeys& keys) {
    if (!skin.IsLoaded()) return false;
    std::lock_guard guard(looks.lock);
    // Success means that the skin was loaded, not that it had all the boxes; the drawing code
    // tests each image before using it.
    for (int aspect = 0; aspect < 2; ++aspect) LoadRow(skin, aspect, keys, looks.rows[aspect]);
    return true;
}

RefPtr<Dib> NewThumbnailBuffer(const RECT& rect) {
    // The result is never null, but it has no pixels when the rectangle is empty, so users test
    // IsValid as well.
    RefPtr<Dib> buffer = new Dib;
    if (Width(rect) > 0 && Height(rect) > 0) buffer->Create(Width(rect), Height(rect), 32);
    return buffer;
}

}  // namespace

// ---- The thumbnail cell -----------------------------------------------------------------------------

bool ThumbnailSnapshot::CreateFromSkin(CWnd* parent, Skin& skin, const std::string& reference, uint32_t reference_key,
                                       uint32_t window_key, const Dib& background, UINT id) {
    // Reset before the thumbnail rectangle is read below, since `_aspect` picks the row it comes
    // from.
    _aspect = 0;
    if (!AlbumSnapshot::CreateFromSkin(parent, skin, reference, reference_key, window_key, background, id)) return false;
    _thumbnail = NewThumbnailBuffer(GetThumbnailRect());
    return true;
}

void ThumbnailSnapshot::SetAspect(int aspect) {
    if (aspect == _aspect) return;
    _aspect = aspect;
    // The buffer is replaced, not resized: a renderer that still holds a reference to the old one
    // can finish drawing into it. State 0 then asks for a new picture of the right size.
    _thumbnail = NewThumbnailBuffer(GetThumbnailRect());
    SetState(0, false);
}

void ThumbnailSnapshot::InvalidatePositionBar() {
    if (!m_hWnd) return;
    const RECT bar = GetBarRect();
    InvalidateRect(&bar, TRUE);
}

void ThumbnailSnapshot::Compose(Dib& target) {
    const int width = _background.IsValid() ? _background.Width() : 0;
    const int height = _background.IsValid() ? _background.Height() : 0;
    // The cell's size is that of its background image, so without a background nothing is
    // composed.
    if (width <= 0 || height <= 0 || !target.Create(width, height, 32)) return;
    target.Copy(&_background);
    target.SetAlpha(255);
    const Dib& frame = GetFrameImage();
    if (frame.IsValid()) {
        const RECT at{0, 0, frame.Width(), frame.Height()};
        target.Copy(&frame, &at);
    }
    // Until the thumbnail is rendered the cell shows only background and frame; the in-use mark
    // and the play bar wait for it too.
    if (_state == 0) return;
    if (_thumbnail && _thumbnail->IsValid()) {
        const RECT thumb = GetThumbnailRect();
        target.Copy(_thumbnail.Get(), &thumb, nullptr, true);
    }
    if (_in_use_shown) {
        const Dib& mark = GetMarkImage();
        const RECT at = GetMarkRect();
        if (mark.IsValid()) target.Copy(&mark, &at);
    }
    Album* album = GetAlbum();
    PlayerPanel* player = GetPlayerPanel();
    // The player's position means something here only while it plays this album's own playee; with
    // the movie in the player, the same number would be a time on another list.
    if (_clip && IsDrawnSelected() && album && album->ShowsPlayPositions() && player && album->GetPlayee() &&
        player->GetPlayee() == album->GetPlayee()) {
        // The album names the cell of the clip that spans the position.
        const Timecode position = player->GetPosition();
        if (album->GetCellAt(position) == this) DrawPlayPosition(target, position);
    }
}

void ThumbnailSnapshot::DrawPlayPosition(Dib& target, Timecode position) {
    if (!_clip || !IsDrawnSelected()) return;
    const RECT bar = GetBarRect();
    const int width = Width(bar);
    const double duration = _clip->GetDuration(false).GetValue();
    const double start = _clip->GetStart(false).GetValue();
    // A clip that starts at 50 and lasts 200, at position 100 in a bar 100 wide, gives f = 0.25
    // and x = 25. A clip without duration gives 0 instead of dividing by zero.
    const double f = duration > 0 ? (position.GetValue() - start) / duration : 0.0;
    int x = static_cast<int>(std::floor(width * f + 0.5));
    // Keeps a sliver of fill visible at the very start of the clip.
    if (x < 3) x = 3;
    Dib& work = GetBarBuffer();
    if (!work.IsValid()) return;
    const Dib& image = GetBarImage();
    // The empty bar goes in first, to cover the fill that the previous cell left in the shared
    // buffer.
    if (image.IsValid()) work.Copy(&image);
    const Dib& fill = GetBarFillImage();
    if (fill.IsValid()) {
        const RECT left{0, 0, x, Height(bar)};
        work.Copy(&fill, &left);
    }
    target.Copy(&work, &bar);
}

void ThumbnailSnapshot::OnPaint() {
    // Constructed before the test for a clip, because it is what validates the window; returning
    // without it would bring WM_PAINT back again and again.
    CPaintDC dc(this);
    if (!_clip) return;
    // Virtual, so a large cell adds its motion mark before anything reaches the screen.
    Compose(_compose);
    if (!_compose.IsValid()) return;
    const RECT at{0, 0, _compose.Width(), _compose.Height()};
    _compose.Draw(&dc, &at);
}

// ---- The small cell -------------------------------------------------------------------------------

namespace {

const LookKeys& SmallKeys() {
    using S = SmallThumbnailSnapshot;
    // The 0 stands in the motion mark's place, which small cells do not have.
    static const LookKeys keys{S::kOriginKey,    S::kThumbnailKey,         S::kBarKey,
                               S::kMarkKey,      0,                        S::kFrameKey,
                               S::kFrameSelectedKey, S::kShortcutFrameKey, S::kShortcutFrameSelectedKey,
                               S::kBarFillKey};
    return keys;
}

const LookKeys& LargeKeys() {
    using L = LargeThumbnailSnapshot;
    // The two zeros leave the shortcut frames empty; the large cell's GetFrameImage does not ask
    // for them.
    static const LookKeys keys{L::kOriginKey, L::kThumbnailKey,      L::kBarKey, L::kMarkKey, L::kMotionMarkKey,
                               L::kFrameKey,  L::kFrameSelectedKey, 0,          0,           L::kBarFillKey};
    return keys;
}

}  // namespace

bool SmallThumbnailSnapshot::LoadLooks(Skin& skin) { return LoadTable(skin, SmallLooks(), SmallKeys()); }

// Any aspect other than 1 reads row 0, so an unexpected value cannot index past the two rows.
const ThumbnailLook& SmallThumbnailSnapshot::Look(int aspect) { return SmallLooks().rows[aspect == 1 ? 1 : 0]; }

bool SmallThumbnailSnapshot::LoadSkin(Skin& skin) { return LoadLooks(skin); }

bool SmallThumbnailSnapshot::IsShortcutItem() const {
    return _clip && _clip->GetAsset() && _clip->GetAsset()->IsShortcut();
}

const Dib& SmallThumbnailSnapshot::GetFrameImage() const {
    const ThumbnailLook& row = Row();
    const bool selected = IsDrawnSelected();
    Settings* settings = GetSettings();
    // Shortcuts keep their own frames in every album view but 1, and also when there are no
    // settings to ask.
    if (IsShortcutItem() && !(settings && settings->GetAlbumView() == 1))
        return selected ? row.shortcut_frame_selected : row.shortcut_frame;
    return selected ? row.frame_selected : row.frame;
}

// ---- The large cell -------------------------------------------------------------------------------

bool LargeThumbnailSnapshot::LoadLooks(Skin& skin) { return LoadTable(skin, LargeLooks(), LargeKeys()); }

const ThumbnailLook& LargeThumbnailSnapshot::Look(int aspect) { return LargeLooks().rows[aspect == 1 ? 1 : 0]; }

bool LargeThumbnailSnapshot::LoadSkin(Skin& skin) { return LoadLooks(skin); }

const Dib& LargeThumbnailSnapshot::GetFrameImage() const {
    return IsDrawnSelected() ? Row().frame_selected : Row().frame;
}

void LargeThumbnailSnapshot::Compose(Dib& target) {
    // The base goes first, as it recreates and fills the target; the motion mark then lies over
    // everything else. The base can return without composing, hence the test of the target.
    ThumbnailSnapshot::Compose(target);
    if (_state == 0 || !_motion_background || !target.IsValid()) return;
    const Dib& mark = GetMotionMarkImage();
    const RECT at = GetMotionMarkRect();
    if (mark.IsValid()) target.Copy(&mark, &at);
}

}  // namespace fw
