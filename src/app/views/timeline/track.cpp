/*
 * One row window of the timeline: it places clips by the shared time scale, paints them and turns
 * mouse input into selections, trims, volume edits, drags, tool switches and seeks. GetClipRect is
 * the common ground, since painting, hit testing, rubber-band selection and invalidation take a
 * clip's place from it. IsOwnClip picks the row's clips out of the current clip list, which
 * painting needs in time order. A press starts a volume edit, a trim, a clip drag or a rubber
 * band; the first two hold the mouse capture until the release, and the later mouse handlers check
 * for it.
 */
#include "app/views/timeline/track.h"

#include <algorithm>
#include <set>

#include "app/effects/effect_manager.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/model/assets/asset.h"
#include "app/model/audio/waveform_data.h"
#include "app/model/clip.h"
#include "app/model/clip_inserter.h"
#include "app/model/clip_list.h"
#include "app/model/commands/clip_property_commands.h"
#include "app/model/drop_rules.h"
#include "app/model/effect_list.h"
#include "app/model/graphic_asset.h"
#include "app/model/menu_helper.h"
#include "app/model/movie.h"
#include "app/model/movie_commands.h"
#include "app/model/view_state.h"
#include "app/uikit/toolbox_panel.h"
#include "app/uikit/main_windows.h"
#include "app/uikit/player_panel.h"
#include "app/uikit/drop_source.h"
#include "app/uikit/fonts.h"
#include "app/uikit/ui_colors.h"
#include "app/views/movie_wnd.h"
#include "app/views/snapshot.h"
#include "app/views/timeline/timeline.h"
#include "app/views/timeline/timeline_layout.h"
#include "app/views/timeline/track_geometry.h"
#include "app/views/trimmer.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/dib_scale.h"
#include "platform/object/trace.h"
#include "platform/ui/gdi.h"
#include "platform/ui/menu.h"
#include "platform/ui/resource.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

using namespace timeline_layout;

// Colour-table keys.
constexpr uint32_t kBodyKey = 2621440, kSelectedKey = 1966080, kBottomLineKey = 3932160, kSeparatorKey = 4587520,
                   kSeparatorTopKey = 3276800, kVolumeKey = 7864320, kMutedVolumeKey = 8519680, kTextKey = 1310720,
                   kLeftRightKey = 33410, kFrontBackKey = 38550, kWaveformKey = 7208960,
                   kSelectedLeftRightKey = 30840, kSelectedFrontBackKey = 35980;
constexpr COLORREF kMarkerTextColour = RGB(0x06, 0x23, 0x1d);
// Chapter and return markers are as wide as their pictures; this without a skin.
constexpr int kMarkerIconWidth = 24;
constexpr UINT kControlKey = 0x0008;

// Video_1, Video_2 and any unknown id become kVideo, and both audio tracks share kAudio. Code that
// must tell such rows apart has to compare _track_id, as CursorAt and BuildContextMenu do.
Track::Kind KindOf(int track) {
    switch (track) {
        case kGraphic: return Track::Kind::kGraphic;
        case kMenu: return Track::Kind::kMenu;
        case kAudio1:
        case kAudio2: return Track::Kind::kAudio;
        case kMusic: return Track::Kind::kMusic;
        case kSoundEffect: return Track::Kind::kSoundEffect;
        default: return Track::Kind::kVideo;
    }
}

bool WideMovie() {
    Settings* settings = GetSettings();
    return settings && settings->IsWideScreen();
}

std::string Text(UINT id) {
    AString text;
    text.LoadString(id);
    return text;
}

bool IsMenuItem(const Clip& clip) {
    const int type = clip.GetAssetType();
    return type == asset_type::kDiscMenu || type == asset_type::kDiscChapter || type == asset_type::kDiscJump;
}

// A cursor of the program's own by resource id; the arrow when it has none.
void UseCursor(int id) {
    HCURSOR cursor = id > 0 ? ::LoadCursor(nullptr, MAKEINTRESOURCE(static_cast<WORD>(id))) : nullptr;
    ::SetCursor(cursor ? cursor : ::LoadCursor(nullptr, IDC_ARROW));
}

// Darkens a colour for the hatching of a locked row.
COLORREF Shade(COLORREF colour) {
    return RGB(GetRValue(colour) * 3 / 4, GetGValue(colour) * 3 / 4, GetBValue(colour) * 3 / 4);
}

// Lines climb to the right at 45 degrees, six pixels apart. They start a row height left of the
// rectangle so that its upper left corner is covered too, and `r.left % 6` ties them to a grid in
// client coordinates: with height 40, a left of 20 starts at -22 and a left of 25 at -16, the next
// step of the same grid. Pieces painted in separate updates therefore join.
void Hatch(CDC& dc, const RECT& r, COLORREF base) {
    dc.FillSolidRect(&r, base);
    CPen pen(PS_SOLID, 1, Shade(base));
    CPen* old = dc.SelectObject(&pen);
    const int h = r.bottom - r.top;
    for (int x = r.left - h - (r.left % 6); x < r.right; x += 6) {
        const int x0 = std::max<int>(x, r.left), y0 = r.bottom - 1 - (x0 - x);
        const int x1 = std::min<int>(x + h, r.right - 1), y1 = r.bottom - 1 - (x1 - x);
        if (x1 > x0) {
            dc.MoveTo(x0, y0);
            dc.LineTo(x1, y1);
        }
    }
    // The old pen goes back before `pen` is destroyed, because GDI cannot delete an object that is
    // still selected. The other painters here do the same.
    dc.SelectObject(old);
}

}  // namespace

RefPtr<Dib> Track::OfflineThumbnail(const Dib& picture, int width, int height) {
    // Without room for the frame and a picture inside there is no thumbnail, and DrawVideoClip
    // then leaves the body bare. `picture` itself is not touched: a different size is scaled into
    // `sized`, which must outlive the copy below.
    if (width <= 2 || height <= 2) return nullptr;
    Dib sized;
    const Dib* source = &picture;
    if (picture.Width() != width || picture.Height() != height) {
        if (!sized.Create(width, height, 24)) return nullptr;
        DibScale(&sized, &picture, 5);
        source = &sized;
    }
    RefPtr<Dib> proxy = new Dib;
    if (!proxy->Create(width, height, 24)) return nullptr;
    proxy->Set(RGB(0, 0, 0));
    // Black along the top and the left, the picture within, the dotted frame of a scene not yet
    // captured over its edges.
    const RECT inside{1, 1, width, height};
    const POINT from{1, 1};
    proxy->Copy(source, &inside, &from);
    Snapshot::DrawProxyFrame(*proxy, inside);
    return proxy;
}

Track::Track(Timeline& timeline, int track_id)
    : _timeline(timeline), _track_id(track_id), _kind(KindOf(track_id)), _trimmer(std::make_unique<Trimmer>()) {}

Track::~Track() { _drop.Revoke(); }

// Paints straight onto the window, outside OnPaint, so any repaint of these places wipes the
// markers. The strips are kept in _markers because EraseDropMarkers has to invalidate exactly what
// was painted.
void Track::ShowDropMarkers(int x1, int x2, COLORREF colour) {
    EraseDropMarkers();
    if (!m_hWnd) return;
    RECT client{};
    GetClientRect(&client);
    _markers = DropMarkerStrips(x1, x2, client.bottom);
    CClientDC dc(this);
    for (const RECT& strip : _markers) dc.FillSolidRect(&strip, colour);
    _markers_shown = true;
}

void Track::EraseDropMarkers() {
    if (!_markers_shown) return;
    _markers_shown = false;
    if (!m_hWnd) return;
    for (const RECT& strip : _markers) InvalidateRect(&strip, FALSE);
    // Repaints at once. ShowDropMarkers draws the next pair right after this call, and a paint
    // still pending would wipe it where old and new strips overlap.
    UpdateWindow();
}

BOOL Track::Create(const RECT& rect, CWnd* parent, const char* caption) {
    _layout = rect;
    if (!CWnd::Create(WC_DEFAULT, caption, WS_CHILD | WS_VISIBLE, rect, parent, 0)) return FALSE;
    if (!_drop.Register(this)) {
        TracePrintf("Track::OnCreate() - could not register drop target\n");
        DestroyWindow();
        return FALSE;
    }
    _trimmer->SetTrackWnd(this, rect.bottom - rect.top);
    if (_kind == Kind::kAudio || _kind == Kind::kMusic || _kind == Kind::kSoundEffect) _volume_changer.SetEnabled(true);
    _volume_changer.SetTrack(this);
    return TRUE;
}

void Track::SetLayout(const RECT& rect) {
    // _home is the place RestoreLayout returns to. MoveTo alone changes only the current place, so
    // a temporary move can be undone as long as SetLayout ran before.
    _home = rect;
    MoveTo(rect);
}

// _layout must follow each move: DrawEmpty uses it to find its part of the background, and
// GetThumbnailSize takes the row height from it. The trimmer is given that height too, so it is
// told again.
void Track::MoveTo(const RECT& rect) {
    _layout = rect;
    if (m_hWnd) MoveWindow(rect, TRUE);
    _trimmer->SetTrackWnd(this, rect.bottom - rect.top);
    _volume_changer.SetTrack(this);
}

void Track::RestoreLayout() { MoveTo(_home); }

// The menu row goes by asset type and ignores the clip's track. A disc menu whose track is Video_1
// thus belongs to two rows and is painted on both.
bool Track::IsOwnClip(const Clip& clip) const {
    return _kind == Kind::kMenu ? IsMenuItem(clip) : clip.GetTrack() == _track_id;
}

bool Track::IsLocked() const {
    ClipList* list = Movie::GetCurrentClipList();
    return list && list->IsTrackLocked(_track_id);
}

// `message` is written only when the answer is true. Asking has a side effect: a warning with a
// notice number of 0 or more is also raised on the movie. The time of the drop plays no part in
// the decision.
bool Track::NeedsDropWarning(Timecode, const ClipList& dragged, std::string& message) const {
    Movie* movie = Movie::GetCurrent();
    ClipList* list = Movie::GetCurrentClipList();
    if (!movie || !list) return false;
    const auto warning = DropRules(*list).NeedsDropWarning(_track_id, dragged);
    if (!warning) return false;
    if (warning->notice >= 0) movie->RaiseWarning(warning->notice);
    message = warning->text;
    return true;
}

// Transitions and graphics do not count, and the end is exclusive: a clip from 100 to 200 covers
// 199 but not 200, so two clips that meet never both claim a time.
bool Track::HasClipAt(Timecode time) const {
    ClipList* list = Movie::GetCurrentClipList();
    if (!list) return false;
    for (const auto& clip : list->Clips()) {
        if (!IsOwnClip(*clip) || clip->IsTransition() || clip->GetAssetType() == asset_type::kGraphic) continue;
        if (clip->GetStart(false) <= time && time < clip->GetEnd(false)) return true;
    }
    return false;
}

int Track::TimeToX(Timecode time) const { return _timeline.Scale().TimeToX(time.GetValue(), true); }
Timecode Track::XToTime(int x) const { return _timeline.Scale().XToTime(x, true); }

int Track::GetDoubleClickTool() const {
    switch (_kind) {
        case Kind::kGraphic: return ToolboxPanel::kGraphicTool;
        case Kind::kMenu: return ToolboxPanel::kMenuTool;
        case Kind::kSoundEffect: return ToolboxPanel::kVoiceoverTool;
        case Kind::kMusic: return ToolboxPanel::kMusicGeneratorTool;
        default: return ToolboxPanel::kClipTool;
    }
}

RECT Track::GetEditorRect(Timecode start, Timecode end) const {
    // Gives the screen coordinates of a thumbnail placed at `start` but cut at `end`: 60 pixels
    // wide at x 100 with an end at 140 gives 100 to 140, before the shift to the screen. Rows
    // without thumbnails, and a row without its window, give an empty rectangle.
    RECT r = GetThumbnailSize();
    if (r.right <= r.left || !m_hWnd) return RECT{};
    const int x = TimeToX(start);
    r.right = std::min<int>(x + r.right - r.left, TimeToX(end));
    r.left = x;
    ClientToScreen(&r);
    return r;
}

// In client coordinates and the full height of the row. Chapter and jump markers keep the width of
// their pictures at any zoom: a chapter starts at its time and reaches right, a jump ends just
// past its time and reaches left, so a 24-pixel one whose time ends at 300 covers 276 to 300.
// Other clips lie between their transitions and may come out with no width at all.
RECT Track::GetClipRect(const Clip& clip) const {
    RECT r{};
    GetClientRect(&r);
    const Timeline::MenuRowPictures& pictures = _timeline.GetMenuRowPictures();
    if (_kind == Kind::kMenu && clip.GetAssetType() == asset_type::kDiscChapter) {
        r.left = TimeToX(clip.GetStart(false));
        r.right = r.left + (pictures.chapters[0].IsValid() ? pictures.chapters[0].Width() : kMarkerIconWidth);
    } else if (_kind == Kind::kMenu && clip.GetAssetType() == asset_type::kDiscJump) {
        r.right = TimeToX(clip.GetStart(false) + 1);
        r.left = r.right - (pictures.returns[0].IsValid() ? pictures.returns[0].Width() : kMarkerIconWidth);
    } else {
        r.left = TimeToX(clip.GetStartAfterTransition());
        r.right = TimeToX(clip.GetEndBeforeTransition());
    }
    return r;
}

// The position in the whole clip list, clips of other rows included, which is the index the
// selection commands take. A clip that is no longer in the list gives -1.
int32_t Track::IndexOf(const Clip* clip) const {
    ClipList* list = Movie::GetCurrentClipList();
    if (!list) return -1;
    int32_t index = 0;
    for (const auto& each : list->Clips()) {
        if (each.Get() == clip) return index;
        ++index;
    }
    return -1;
}

Clip* Track::HitTestClip(int x, int y) const {
    ClipList* list = Movie::GetCurrentClipList();
    if (!list) return nullptr;
    // The first match in list order wins, which matters on the menu row, where markers of fixed
    // width can overlap their neighbours. A clip without width is never hit.
    for (const auto& clip : list->Clips()) {
        if (!IsOwnClip(*clip)) continue;
        const RECT r = GetClipRect(*clip);
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return clip.Get();
    }
    return nullptr;
}

bool Track::IsNearEdge(int x) const {
    RECT client{};
    GetClientRect(&client);
    return std::abs(x - client.left) < Timeline::kAutoScrollMargin ||
           std::abs(x - client.right) < Timeline::kAutoScrollMargin;
}

bool Track::IsMouseActionActive() const { return _trimming || _volume_changer.IsEditing(); }

void Track::CancelMouseAction() {
    _trimmer->Clear();
    // ReleaseCapture sends WM_CAPTURECHANGED before it returns, so a volume edit in progress is
    // cancelled as well, by OnCaptureChanged.
    if (GetCapture() == this) ReleaseCapture();
    _trimming = false;
    Invalidate(FALSE);
    UpdateWindow();
}

void Track::InvalidateClip(const Clip& clip) {
    if (!m_hWnd) return;
    RECT r = GetClipRect(clip);
    // An empty rectangle would invalidate nothing, yet the menu row paints a clip without width
    // one pixel wide; the extra pixel on each side covers it.
    r.left -= 1, r.right += 1;
    InvalidateRect(&r, FALSE);
}

// Each clip has two selection flags: IsSelected is the real one, IsShownSelected the one the
// painters use, and SelectInRect changes only the second. With `apply` the shown flag catches up;
// without it the differing clips are merely repainted.
void Track::UpdateShownSelection(bool apply) {
    ClipList* list = Movie::GetCurrentClipList();
    if (!list) return;
    for (const auto& clip : list->Clips()) {
        if (!IsOwnClip(*clip) || clip->IsSelected() == clip->IsShownSelected()) continue;
        if (apply) clip->SetShownSelected(clip->IsSelected());
        InvalidateClip(*clip);
    }
}

void Track::ClearShownSelection() {
    ClipList* list = Movie::GetCurrentClipList();
    if (!list) return;
    for (const auto& clip : list->Clips())
        if (IsOwnClip(*clip) && clip->IsShownSelected()) {
            clip->SetShownSelected(false);
            InvalidateClip(*clip);
        }
}

namespace {

bool Meets(RECT clip, const RECT& rect) {
    // A clip too short for a pixel counts as one pixel wide, so a rubber band across x 50 still
    // catches a clip at 50 to 50. The rectangle is passed by value, so the caller's stays as it
    // was.
    if (clip.right <= clip.left && clip.left >= rect.left && clip.left < rect.right) clip.right = clip.left + 1;
    return clip.left < rect.right && clip.right > rect.left && clip.top < rect.bottom && clip.bottom > rect.top;
}

}  // namespace

// Previews a rubber band through the shown flags and leaves the real selection alone.
// CollectClipsInRect applies the same range and overlap tests, so the two have to change together.
void Track::SelectInRect(const RECT& rect, UINT flags) {
    ClipList* list = Movie::GetCurrentClipList();
    if (!list) return;
    const TimeScale& scale = _timeline.Scale();
    for (const auto& clip : list->Clips()) {
        if (!IsOwnClip(*clip)) continue;
        if (clip->GetStart(true).GetValue() >= scale.GetVisibleEnd() || clip->GetEnd(true).GetValue() < scale.GetOrigin())
            continue;
        bool inside = Meets(GetClipRect(*clip), rect);
        // Control inverts against the real flag, not the shown one, so repeated calls during one
        // drag give the same answer instead of toggling: a selected clip shows unselected while
        // inside the band and selected again once outside.
        if (flags & kControlKey) inside = inside != clip->IsSelected();
        if (inside != clip->IsShownSelected()) {
            clip->SetShownSelected(inside);
            InvalidateClip(*clip);
        }
    }
}

void Track::CollectClipsInRect(const RECT& rect, std::vector<int32_t>& indexes) const {
    ClipList* list = Movie::GetCurrentClipList();
    if (!list) return;
    const TimeScale& scale = _timeline.Scale();
    int32_t index = 0;
    for (const auto& clip : list->Clips()) {
        if (IsOwnClip(*clip) && clip->GetStart(true).GetValue() < scale.GetVisibleEnd() &&
            clip->GetEnd(true).GetValue() >= scale.GetOrigin() && Meets(GetClipRect(*clip), rect))
            indexes.push_back(index);
        // Advances for every clip, also those of other rows, because the result holds positions in
        // the whole list. The vector is appended to and not cleared.
        ++index;
    }
}

// ---- Painting --------------------------------------------------------------------------------------

void Track::OnPaint() {
    // CPaintDC is built before the early return because its construction is what validates the
    // window; without it Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    RECT update = dc.m_ps.rcPaint;
    if (update.right <= update.left || update.bottom <= update.top) return;
    DrawClips(dc, update);
    // The position line.
    if (_timeline.GetMarkerState() != 0) {
        RECT client{};
        GetClientRect(&client);
        dc.FillSolidRect(_timeline.GetMarkerX(), 0, 1, client.bottom, RGB(0xff, 0x6b, 0x5e));
    }
}

// `stretch` is the part still to paint and shrinks from the left. For an update from 0 to 100 and
// clips at 10-40 and 60-90 the order is: empty 0-10, clip, empty 40-60, clip, empty 90-100. This
// needs the row's clips in time order; one that ends left of `stretch` is passed over.
void Track::DrawClips(CDC& dc, const RECT& update) {
    RECT stretch{};
    GetClientRect(&stretch);
    stretch.left = std::max(stretch.left, update.left);
    stretch.right = std::min(stretch.right, update.right);
    if (ClipList* list = Movie::GetCurrentClipList()) {
        for (const auto& ref : list->Clips()) {
            Clip& clip = *ref;
            if (!IsOwnClip(clip)) continue;
            const RECT r = GetClipRect(clip);
            if (r.right <= stretch.left || r.left >= stretch.right) continue;
            if (stretch.left < r.left) {
                RECT empty = stretch;
                empty.right = r.left;
                DrawEmpty(dc, empty);
            }
            stretch.left = std::max<int>(stretch.left, DrawOneClip(dc, clip, stretch));
            if (stretch.left >= stretch.right) break;
        }
    }
    if (stretch.right > stretch.left) DrawEmpty(dc, stretch);
    // DrawWaveform only raises the flag, so however many clips lack data, the manager is asked
    // once for the whole paint.
    if (_waveforms_wanted) {
        _waveforms_wanted = false;
        if (WaveformManager* waveforms = _timeline.GetWaveformManager()) {
            // The movie lock is taken before the waveform lock, as in DrawWaveform. Two places
            // with opposite orders could block each other for good.
            MovieLock movie;
            std::lock_guard hold(waveforms->GetLock());
            waveforms->Update();
        }
    }
}

void Track::DrawEmpty(CDC& dc, const RECT& rect) {
    if (IsLocked()) {
        Hatch(dc, rect, GetUi()->ColorOf(kBodyKey));
        return;
    }
    // The timeline's background continues across all rows.
    RECT in_timeline = rect;
    // From row to timeline coordinates: in a row whose top is at 120, y 0 becomes 120. The last
    // argument stays in row coordinates, since the device context is the row's.
    in_timeline.left += _layout.left, in_timeline.right += _layout.left;
    in_timeline.top += _layout.top, in_timeline.bottom += _layout.top;
    _timeline.DrawBackground(&dc, in_timeline, {rect.left, rect.top});
}

uint32_t Track::BodyColour(const Clip& clip) const {
    if (!clip.IsShownSelected()) return GetUi()->ColorOf(kBodyKey);
    // A selected sound clip takes the colour of the key-frame line shown.
    const int kind = IsSoundRow() ? _volume_changer.GetKeyframeListKind() : pan_kind::kVolume;
    return GetUi()->ColorOf(kind == pan_kind::kLeftRight ? kSelectedLeftRightKey
                            : kind == pan_kind::kFrontRear ? kSelectedFrontBackKey
                            : kSelectedKey);
}

// Returns the x just after the clip, which DrawClips takes as the start of what is left to paint.
int Track::DrawOneClip(CDC& dc, Clip& clip, const RECT& stretch) {
    RECT r = GetClipRect(clip);
    if (IsSoundRow()) return DrawSoundClip(dc, clip, r, stretch);
    if (r.right <= r.left) {
        // A clip too short for a pixel still shows its cut.
        if (_kind != Kind::kMenu) return r.right;
        r.right = r.left + 1;
    }
    if (_kind == Kind::kMenu)
        DrawMenuItem(dc, clip, r);
    else if (clip.IsTransition())
        DrawTransition(dc, clip, r);
    else
        DrawVideoClip(dc, clip, r);
    return r.right;
}

bool Track::IsSoundRow() const {
    return _kind == Kind::kAudio || _kind == Kind::kMusic || _kind == Kind::kSoundEffect;
}

void Track::DrawClipEdges(CDC& dc, const Clip& clip, const RECT& r) {
    Ui* ui = GetUi();
    dc.FillSolidRect(r.left, r.bottom - 1, r.right - r.left, 1, ui->ColorOf(kBottomLineKey));
    ClipList* list = Movie::GetCurrentClipList();
    const Clip* next = clip.GetNextLink();
    if (list && next && CombineClipsCommand::CanCombine(clip, *next, *list)) {
        // A cut the two clips could be joined across is dotted: two rows of the line's colour, two
        // of the body's, from the clip's top. One fill with a pattern: a row of a thousand clips
        // has as many cuts.
        const COLORREF dot = ui->ColorOf(kSeparatorKey), gap = BodyColour(clip);
        const RECT column{r.right - 1, r.top, r.right, r.bottom - 1};
        if (column.bottom <= column.top) return;
        // Four rows of one 24-bit pixel each, rows padded to four bytes, blue first.
        BYTE rows[16] = {};
        for (int y = 0; y < 4; ++y) {
            const COLORREF c = y < 2 ? dot : gap;
            rows[y * 4] = GetBValue(c), rows[y * 4 + 1] = GetGValue(c), rows[y * 4 + 2] = GetRValue(c);
        }
        CBitmap pattern;
        CBrush brush;
        if (!pattern.CreateBitmap(1, 4, 1, 24, rows) || !brush.CreatePatternBrush(&pattern)) return;
        // A pattern brush repeats from the device context's brush origin. Moving that to the top
        // of the column starts each cut with the line's colour, wherever the clip lies. The old
        // origin goes back for later fills.
        const CPoint origin = dc.SetBrushOrg(column.left, column.top);
        dc.FillRect(&column, &brush);
        dc.SetBrushOrg(origin.x, origin.y);
        return;
    }
    dc.FillSolidRect(r.right - 1, r.top, 1, 1, ui->ColorOf(kSeparatorTopKey));
    dc.FillSolidRect(r.right - 1, r.top + 1, 1, r.bottom - r.top - 2, ui->ColorOf(kSeparatorKey));
}

// Finds the effect with this number as the icons count them: entries without a type or name are
// passed over, as is the speed effect on sound clips, and effects with the same name count once.
// Drawing and double clicks both number the icons through here.
EffectUse* Track::GetEffectAt(Clip& clip, int index) const {
    EffectList* effects = clip.GetEffectList(true);
    if (!effects) return nullptr;
    const bool sound = TrackInfo::TrackMatches(track::kAnyAudio, clip.GetTrack());
    std::set<std::string> seen;
    for (int i = 0; i < effects->GetCount(); ++i) {
        EffectUse* use = effects->GetAt(i);
        EffectType* type = use ? use->GetType() : nullptr;
        if (!type || (sound && type->GetGuid() == kSpeedEffect) || type->GetName().empty()) continue;
        // The index falls only when a name is new. For effects A, A, B and index 1: the first A
        // lowers it to 0, the second A is skipped, and B is returned.
        if (seen.insert(type->GetName()).second && index-- == 0) return use;
    }
    return nullptr;
}

// Relative to the clip's left edge, which callers add. Vertically the icons stand at the bottom of
// the row, just above the clip's bottom line.
RECT Track::GetEffectIconRect(int index) const {
    RECT client{};
    if (m_hWnd) GetClientRect(&client);
    const int left = index * kEffectIconWidth + 1, top = client.bottom - kEffectIconHeight - 1;
    return RECT{left, top, left + kEffectIconWidth, client.bottom - 1};
}

void Track::DrawEffectIcons(CDC& dc, Clip& clip, int left) {
    for (int index = 0; index < kMostEffectIcons; ++index) {
        EffectUse* use = GetEffectAt(clip, index);
        // GetEffectAt leaves no holes in its numbering, so the first null ends the row of icons.
        // An effect without an icon keeps its slot empty instead, because OnLButtonDblClk looks
        // for each effect at its own index.
        if (!use) return;
        const RefPtr<Dib>& icon = use->GetType()->GetIcon();
        if (!icon || !icon->IsValid()) continue;
        RECT r = GetEffectIconRect(index);
        r.left += left, r.right += left;
        icon->DrawBlended(&dc, &r);
    }
}

// A size, not a place in the row. The height is the row's less 5, two pixels above and three
// below, so a row of 50 gives 45. Sound and menu rows give an empty rectangle.
RECT Track::GetThumbnailSize() const {
    RECT r{};
    if (_kind != Kind::kVideo && _kind != Kind::kGraphic) return r;
    const int h = _layout.bottom - _layout.top;
    RECT base{};
    base.top = 2, base.bottom = h - 3;
    r = track_geometry::ThumbnailRect(base, h, h, WideMovie());
    r.top = 0, r.bottom = h - 5;
    return r;
}

// False means the clip already had a picture of this size. True means it was asked for one, also
// when a later step fails here and the picture stays as it was made. On the graphic row the
// picture is then laid over a backdrop and put back into the clip, so painting needs no blending.
bool Track::MakeThumbnail(Clip& clip, const RECT& size) {
    if (clip.HasThumbnail(&size)) return false;
    clip.EnsureThumbnail(size);
    if (_kind != Kind::kGraphic) return true;
    const RefPtr<Dib> made = clip.GetThumbnail();
    if (!made || !made->IsValid()) return true;
    const int width = made->Width(), height = made->Height();
    RefPtr<Dib> picture = new Dib;
    if (!picture->Create(width, height, 32)) return true;
    picture->Copy(made.Get());
    // Composite must be told whether the colours are already multiplied by alpha. A 32-bit picture
    // with alpha brings its own answer, one keyed by SelfKey counts as multiplied, and for one
    // made fully opaque the two readings give the same result.
    bool premultiplied = made->BitCount() == 32 && made->HasAlpha() && made->IsPremultiplied();
    if (clip.GetAssetType() == asset_type::kGraphic && !(made->BitCount() == 32 && made->HasAlpha())) {
        // A picture of its own colours only: what matches its corner is what lies behind it.
        picture->SetAlpha(255);
        picture->SelfKey(picture.Get());
        premultiplied = true;
    } else if (made->BitCount() != 32 || !made->HasAlpha()) {
        picture->SetAlpha(255);
    }
    RefPtr<Dib> shown = new Dib;
    if (!shown->Create(width, height, 32)) return true;
    shown->Set(RGB(0, 0, 0));
    shown->SetAlpha(255);
    Settings* settings = GetSettings();
    const Dib& background = _timeline.GetThumbnailBackground();
    // The backdrop stays opaque black unless the setting picks the timeline's background picture,
    // which is scaled when its size differs. Alpha is set to 255 again afterwards, so the target
    // is opaque whichever way it was filled.
    if (settings && settings->GetThumbnailBackground() == 1 && background.IsValid()) {
        if (background.Width() == width && background.Height() == height)
            shown->Copy(&background);
        else
            DibScale(shown.Get(), &background, 5);
        shown->SetAlpha(255);
    }
    shown->Composite(picture.Get(), picture.Get(), nullptr, nullptr, premultiplied);
    // A change of the clip meanwhile dropped the picture: the next pass makes it again.
    if (clip.GetThumbnail() == made) clip.SetThumbnail(shown.Get());
    return true;
}

// Paints from the bottom up: body, thumbnail, edges, effect icons. A selected clip keeps its solid
// selection colour even on a locked row, and a clip without a picture yet shows its body alone.
void Track::DrawVideoClip(CDC& dc, Clip& clip, const RECT& r) {
    const bool locked = IsLocked();
    RECT body = r;
    if (locked && !clip.IsShownSelected())
        Hatch(dc, body, GetUi()->ColorOf(kBodyKey));
    else
        dc.FillSolidRect(&body, BodyColour(clip));
    // The thumbnail keeps the movie's shape and the row's height, two pixels in from the edges.
    RECT base{};
    base.left = 0, base.top = 2, base.bottom = r.bottom - r.top - 3;
    const RefPtr<Dib> picture = clip.GetThumbnail();
    const auto parts = track_geometry::LayOutClip(
        r, track_geometry::ThumbnailRect(base, r.bottom - r.top, r.bottom - r.top, WideMovie()));
    RECT thumb = parts.thumbnail;
    // Shifts the picture two pixels in and stops it two short of the clip's end: a part from 100
    // to 160 in a clip that ends at 130 becomes 102 to 128. With two pixels or fewer left, no
    // picture is drawn.
    thumb.left += 2, thumb.right = std::min<int>(thumb.right + 2, r.right - 2);
    if (picture && picture->IsValid() && thumb.right - thumb.left > 2) {
        if (Snapshot::IsOffline(clip)) {
            const RefPtr<Dib> proxy = OfflineThumbnail(*picture, thumb.right - thumb.left, thumb.bottom - thumb.top);
            if (proxy) proxy->Draw(&dc, &thumb);
        } else {
            picture->StretchDraw(&dc, &thumb);
        }
    }
    DrawClipEdges(dc, clip, r);
    DrawEffectIcons(dc, clip, r.left);
}

void Track::DrawTransition(CDC& dc, Clip& clip, const RECT& r) {
    Ui* ui = GetUi();
    RECT picture{}, frame{};
    const int h = r.bottom - r.top;
    // The picture is two thirds of the row's height wide and half of it high, and the frame is
    // four pixels larger each way: in a row of 60 that is 40 by 30 within 44 by 34.
    picture.right = h * 2 / 3, picture.bottom = h / 2;
    frame.right = picture.right + 4, frame.bottom = picture.bottom + 4;
    const auto rects = track_geometry::LayOutTransition(r, picture, frame);
    const auto bands = track_geometry::TransitionBands(r);
    dc.FillSolidRect(&bands.upper, BodyColour(clip));
    dc.FillSolidRect(&bands.lower, BodyColour(clip));
    if (rects.frame.right - rects.frame.left > 2) {
        dc.FillSolidRect(&rects.frame, ui->ColorOf(kSeparatorKey));
        const RefPtr<Dib> shown = clip.GetThumbnail();
        if (shown && shown->IsValid())
            shown->StretchDraw(&dc, &rects.picture);
        else
            dc.FillSolidRect(&rects.picture, RGB(0x6b, 0x4f, 0xa3));
    }
    DrawClipEdges(dc, clip, r);
}

// The edges are drawn first, then the rectangle shrinks by the right column and the bottom line so
// that the layers after it leave them alone. A clip one pixel wide is nothing but its edge and
// ends there. The returned x is that of the full clip in each case.
int Track::DrawSoundClip(CDC& dc, Clip& clip, RECT r, const RECT& update) {
    if (r.left >= r.right) return r.right;
    Ui* ui = GetUi();
    DrawClipEdges(dc, clip, r);
    const int right = r.right;
    r.bottom -= 1, r.right -= 1;
    if (r.left >= r.right || r.top >= r.bottom) return right;
    Asset* asset = clip.GetAsset();
    const bool locked = IsLocked();
    // Sound that is not ready to play (a changed speed, an MP3 not yet decoded) shows hatched and
    // without its waveform.
    const bool unavailable =
        !clip.IsShownSelected() && (clip.GetSpeed() != 1.0f || (asset && asset->NeedsPreparation(&clip)));
    RECT body = r;
    body.left = std::max(body.left, update.left);
    body.right = std::min(body.right, update.right);
    if (body.left < body.right) {
        if (unavailable || (locked && !clip.IsShownSelected()))
            Hatch(dc, body, ui->ColorOf(kBodyKey));
        else
            dc.FillSolidRect(&body, BodyColour(clip));
    }
    // The speed is tested again because a selected clip never counts as unavailable, and the
    // waveform is withheld at a changed speed in that state too.
    if (!unavailable && clip.GetSpeed() == 1.0f && TrackInfo::TrackMatches(track::kAnyAudio, clip.GetTrack()))
        DrawWaveform(dc, clip, r);
    DrawEffectIcons(dc, clip, r.left);
    if (clip.IsTransition())
        DrawCrossFade(dc, clip, r);
    else
        DrawKeyFrameLine(dc, clip, r, update);
    const int type = clip.GetAssetType();
    if (type != asset_type::kScene && type != asset_type::kTransition) {
        std::string text = clip.GetComment();
        if (text.empty() && asset) text = asset->GetDisplayName(&clip);
        if (Fonts* fonts = GetFonts()) dc.SelectObject(fonts->GetDialogFont());
        dc.SetBkMode(TRANSPARENT);
        // The theme's text colour: the secondary one of the ruler's labels is too faint on the body.
        dc.SetTextColor(GetThemeColor("text"));
        RECT text_rect = r;
        text_rect.left += 4, text_rect.top += 2;
        // The label stands on the clip's body: a volume line at its height passes behind it
        // instead of striking it through.
        const CSize extent = dc.GetTextExtent(text);
        RECT backing{text_rect.left - 2, text_rect.top, std::min<LONG>(text_rect.left + extent.cx + 2, r.right),
                     std::min<LONG>(text_rect.top + extent.cy, r.bottom)};
        backing.left = std::max(backing.left, update.left);
        backing.right = std::min(backing.right, update.right);
        if (backing.left < backing.right && backing.top < backing.bottom) dc.FillSolidRect(&backing, BodyColour(clip));
        dc.DrawText(text, &text_rect, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    }
    return r.right + 1;
}

// The line belongs to the row, not to the clip; the clip only decides whether it is worth showing
// over its own span. `kind` is set even when the result is null.
PanList* Track::ShownKeyFrameList(const Clip& clip, int& kind) {
    ClipList* list = Movie::GetCurrentClipList();
    const bool muted = list && list->IsTrackMuted(_track_id);
    kind = _volume_changer.GetKeyframeListKind();
    PanList* line = kind == pan_kind::kVolume ? _volume_changer.GetScaledVolumeList() : _volume_changer.GetList(kind);
    if (!line) return nullptr;
    // A line that stays at its default is left out, unless the clip is selected or the row muted.
    if (!clip.IsShownSelected() && !muted && line->IsFlat(clip.GetStart(true), clip.GetEnd(true))) return nullptr;
    return line;
}

COLORREF Track::KeyFrameColour(int kind) const {
    ClipList* list = Movie::GetCurrentClipList();
    const bool muted = list && list->IsTrackMuted(_track_id);
    return GetUi()->ColorOf(kind == pan_kind::kLeftRight ? kLeftRightKey
                            : kind == pan_kind::kFrontRear ? kFrontBackKey
                            : muted ? kMutedVolumeKey : kVolumeKey);
}

void Track::DrawCrossFade(CDC& dc, Clip& clip, const RECT& r) {
    int kind = 0;
    PanList* line = ShownKeyFrameList(clip, kind);
    if (!line) return;
    const int h = r.bottom - r.top, b = r.bottom - 1;
    // Rows are counted up from the bottom because y grows downwards. y1 is the level at the
    // transition's start, y2 at its end.
    const int y1 = r.bottom - VolumeChanger::Row(pan_kind::kVolume, line->GetValueAt(clip.GetStart(true)), h);
    const int y2 = r.bottom - VolumeChanger::Row(pan_kind::kVolume, line->GetValueAt(clip.GetEnd(true)), h);
    CPen pen(PS_SOLID, 1, KeyFrameColour(pan_kind::kVolume));
    CPen* old = dc.SelectObject(&pen);
    auto line_from = [&dc](int x0, int y0, int x1, int y1_) {
        dc.MoveTo(x0, y0);
        dc.LineTo(x1, y1_);
    };
    if (IsFadeBlack(clip)) {
        // The comparisons yield one of three shapes: both equal gives a V through the bottom line,
        // only the start equal a fall to it, and anything else a rise from it.
        const bool starts = clip.GetStart(true) == clip.GetStart(false), ends = clip.GetEnd(true) == clip.GetEnd(false);
        if (starts && ends) {
            // Down to silence and up again.
            line_from(r.left, y1, (r.left + r.right) / 2, b);
            dc.LineTo(r.right, y2);
        } else if (starts) {
            line_from(r.left, y1, r.right, b);
        } else {
            line_from(r.left, b, r.right, y2);
        }
    } else {
        // One sound fades out while the other fades in.
        line_from(r.left, y1, r.right, b);
        line_from(r.left, b, r.right, y2);
    }
    dc.SelectObject(old);
}

// Draws peaks only when the data is ready; in any other state the clip keeps its plain body until
// a later paint. Missing data raises _waveforms_wanted instead of being asked for here, so the
// request is made once, after all clips.
void Track::DrawWaveform(CDC& dc, Clip& clip, const RECT& body) {
    WaveformManager* waveforms = _timeline.GetWaveformManager();
    if (!waveforms) return;
    MovieLock movie;
    std::lock_guard hold(waveforms->GetLock());
    WaveformData* data = clip.GetWaveformData();
    if (!data) return;
    const int state = data->Prepare(&clip, _timeline.GetWaveformView());
    // A scroll or zoom past what was computed: the worker fills it in and redraws the clip.
    if (state == WaveformData::kNeedsData) _waveforms_wanted = true;
    if (state != WaveformData::kReady || data->GetState() != WaveformData::kReady) return;
    RECT inside = body;
    inside.top += 1, inside.bottom -= 1;
    // On a selected clip or a locked row the peaks take the body's colour.
    const bool faded = clip.IsShownSelected() || IsLocked();
    CPen pen(PS_SOLID, 1, GetUi()->ColorOf(faded ? kBodyKey : kWaveformKey));
    CPen* old = dc.SelectObject(&pen);
    data->Draw(&dc, data->GetClipRect(), inside, 1);
    dc.SelectObject(old);
}

// Draws the part of the line between the update's edges, from the value at the left edge through
// the key frames to the value at the right edge. With edges at 100 and 200 and key frames at 60,
// 150 and 240, the line starts at the value for 100, gets one square at 150 and ends at the value
// for 200.
void Track::DrawKeyFrameLine(CDC& dc, Clip& clip, const RECT& r, const RECT& update) {
    int kind = 0;
    PanList* line = ShownKeyFrameList(clip, kind);
    if (!line) return;
    const COLORREF colour = KeyFrameColour(kind);
    const int left = std::max(r.left, update.left), right = std::min(r.right, update.right);
    if (left >= right) return;
    const int h = r.bottom - r.top;
    auto row = [&](int32_t value) {
        return kind == pan_kind::kVolume ? r.bottom - VolumeChanger::Row(kind, value, h)
                                         : r.top + VolumeChanger::Row(kind, value, h);
    };
    const Timecode start = XToTime(left), end = XToTime(right);
    CPen pen(PS_SOLID, 1, colour);
    CPen* old = dc.SelectObject(&pen);
    dc.MoveTo(left, row(line->GetValueAt(start)));
    int last_x = left;
    // The max turns a negative result of FindSegment into the first key frame. Key frames left of
    // the pen are skipped and the first at or past the right edge ends the loop, so the final
    // LineTo never runs backwards.
    for (int i = std::max(0, line->FindSegment(start)); i < line->GetCount(); ++i) {
        const PanSetting key_frame = line->GetSetting(i);
        const int x = TimeToX(key_frame.GetPosition());
        if (x < last_x) continue;
        if (x >= right) break;
        const int y = row(key_frame.GetValue(kind));
        if (x == left) {
            dc.MoveTo(x, y);
        } else {
            dc.LineTo(x, y);
            dc.FillSolidRect(x - 2, y - 2, 5, 5, colour);
        }
        last_x = x;
    }
    dc.LineTo(right, row(line->GetValueAt(end)));
    dc.SelectObject(old);
}

void Track::DrawMenuItem(CDC& dc, Clip& clip, const RECT& r) {
    // The background comes first, because the pictures are blended onto it and a bar may be lower
    // than the row; an item that is not drawn leaves just this background.
    DrawEmpty(dc, r);
    ClipList* list = Movie::GetCurrentClipList();
    if (!list) return;
    const MenuHelper menus(list);
    const int type = clip.GetAssetType();
    // A marker that belongs to no menu, or a chapter no button leads to, is not drawn.
    const int menu = menus.GetMenuNumber(clip);
    const int chapter = type == asset_type::kDiscChapter ? menus.GetLinkNumber(clip) : 0;
    if (menu < 0 || chapter < 0) return;
    using Pictures = Timeline::MenuRowPictures;
    const Pictures& pictures = _timeline.GetMenuRowPictures();
    // Colours repeat once there are more menus than colours. Selection shows on chapter and jump
    // markers, while a menu's bar keeps its colour.
    const int colour = menu % Pictures::kMenuColours;
    const int marker = clip.IsShownSelected() ? Pictures::kSelected : colour;
    RECT label{};
    const Dib* picture = nullptr;
    switch (type) {
        case asset_type::kDiscMenu: picture = &pictures.menu_bars[colour], label = pictures.menu_label; break;
        case asset_type::kDiscChapter: picture = &pictures.chapters[marker], label = pictures.chapter_label; break;
        case asset_type::kDiscJump: picture = &pictures.returns[marker], label = pictures.return_label; break;
        default: return;
    }
    if (!picture->IsValid()) return;
    if (type == asset_type::kDiscMenu) {
        DrawMenuBar(dc, *picture, r);
    } else {
        const RECT at{r.left, r.top, r.left + picture->Width(), r.top + picture->Height()};
        picture->DrawBlended(&dc, &at);
        // The chapter that two or three buttons lead to carries a mark.
        const int links = type == asset_type::kDiscChapter ? menus.CountReferences(clip) : 0;
        if (links == 2 || links == 3) {
            const Dib& mark = pictures.chapter_marks[links - 2];
            const RECT over{r.left, r.top, r.left + mark.Width(), r.top + mark.Height()};
            if (mark.IsValid()) mark.DrawBlended(&dc, &over);
        }
    }
    // The menu's name on its bar and on its returns, the chapter's on its marker.
    Fonts* fonts = GetFonts();
    if (fonts) dc.SelectObject(type == asset_type::kDiscMenu ? fonts->GetText16() : fonts->GetText14());
    dc.SetBkMode(TRANSPARENT);
    // Light text on a menu's bar, dark on the lighter markers.
    dc.SetTextColor(type == asset_type::kDiscMenu ? GetUi()->ColorOf(kTextKey) : kMarkerTextColour);
    RECT text{label.left + r.left, label.top + r.top, label.right + r.left, label.bottom + r.top};
    UINT format = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    format |= type == asset_type::kDiscMenu ? DT_LEFT : type == asset_type::kDiscChapter ? DT_CENTER : DT_RIGHT;
    const std::string name =
        type == asset_type::kDiscChapter ? MenuHelper::FormatChapterLabel(chapter) : MenuHelper::FormatMenuLabel(menu);
    dc.DrawText(name, &text, format);
}

// A picture 100 wide on a bar from 10 to 210 is drawn as its columns 0-1 at 10, its columns 2-97
// stretched over 12 to 208, and its columns 98-99 at 208. The height is not stretched, only cut to
// the row.
void Track::DrawMenuBar(CDC& dc, const Dib& bar, const RECT& r) {
    // Two-pixel ends as they are, the middle of the picture stretched between them.
    constexpr int kEnd = 2;
    const int w = bar.Width(), h = std::min<int>(bar.Height(), r.bottom - r.top);
    if (w <= 2 * kEnd || h <= 0) return;
    const RECT left{r.left, r.top, std::min<LONG>(r.left + kEnd, r.right), r.top + h};
    const POINT left_from{0, 0};
    bar.Draw(&dc, &left, &left_from);
    if (r.right - r.left > 2 * kEnd) {
        const RECT middle{r.left + kEnd, r.top, r.right - kEnd, r.top + h};
        const RECT middle_from{kEnd, 0, w - kEnd, h};
        bar.StretchDraw(&dc, &middle, &middle_from);
    }
    // On a bar narrower than two ends the right end moves onto the left one: three pixels from 10
    // give 10-12 and 11-13. On a single pixel it shrinks to one column and then takes the last
    // column of the picture.
    const RECT right{std::max<LONG>(r.right - kEnd, r.left), r.top, r.right, r.top + h};
    const POINT right_from{w - (right.right - right.left), 0};
    bar.Draw(&dc, &right, &right_from);
}

// ---- Context menu ----------------------------------------------------------------------------------

namespace {

// A text id and the command it sends; a zero command is a separator.
struct MenuEntry {
    UINT text, command;
};

constexpr UINT kEditTitleCommand = ids::kCommandEditTitle;

constexpr MenuEntry kVideoEntries[] = {
    {ids::kClipMenuOpenToolbox, ids::kCommandToolCurrentClip},
    {ids::kEditTitleMenu, kEditTitleCommand},
    {ids::kTrackMenuShowOverlay, ids::kCommandShowOverlayTrack},
    {0, 0},
    {ids::kTransitionMenuPlay, ids::kCommandPlayPause},
    {ids::kTransitionMenuDelete, ids::kCommandDelete},
    {ids::kDeleteLinkedClips, ids::kCommandDeleteAlternate},
    {0, 0},
    {ids::kClipMenuCut, ids::kCommandCut},
    {ids::kClipMenuCopy, ids::kCommandCopy},
    {ids::kClipMenuPaste, ids::kCommandPasteAtInsertTrack},
    {0, 0},
    {ids::kTrackMenuSplit, ids::kCommandSplitClip},
    {ids::kClipMenuCombine, ids::kCommandCombineClips},
    {ids::kClipMenuFindScene, ids::kCommandFindSceneInAlbum},
    {0, 0},
    {ids::kClipMenuRippleTransition, ids::kCommandRippleTransition},
    {ids::kClipMenuRemoveTransitions, ids::kCommandRemoveTransitions},
};
constexpr MenuEntry kGraphicEntries[] = {
    {ids::kEditTitleMenu, kEditTitleCommand},
    {ids::kClipMenuOpenToolbox, ids::kCommandToolCurrentClip},
    {ids::kTrackMenuShowOverlay, ids::kCommandShowOverlayTrack},
    {0, 0},
    {ids::kTransitionMenuPlay, ids::kCommandPlayPause},
    {ids::kTransitionMenuDelete, ids::kCommandDelete},
    {ids::kDeleteLinkedClips, ids::kCommandDeleteAlternate},
    {0, 0},
    {ids::kClipMenuCut, ids::kCommandCut},
    {ids::kClipMenuCopy, ids::kCommandCopy},
    {ids::kClipMenuPaste, ids::kCommandPasteAtInsertTrack},
    {0, 0},
    {ids::kTrackMenuSplit, ids::kCommandSplitClip},
    {ids::kClipMenuCombine, ids::kCommandCombineClips},
    {0, 0},
    {ids::kClipMenuRippleTransition, ids::kCommandRippleTransition},
    {ids::kClipMenuRemoveTransitions, ids::kCommandRemoveTransitions},
    {0, 0},
    {ids::kMenuThumbnailsDark, ids::kCommandThumbnailsDark},
    {ids::kMenuThumbnailsLight, ids::kCommandThumbnailsLight},
    {0, 0},
};
constexpr MenuEntry kMenuEntries[] = {{ids::kTransitionMenuPlay, ids::kCommandPlayPause},
                                      {ids::kTransitionMenuDelete, ids::kCommandDelete},
                                      {0, 0},
                                      {ids::kTrackMenuLinkMenu, ids::kCommandMenuSetLink},
                                      {ids::kTrackMenuUnlinkMenu, ids::kCommandMenuTrackEnd}};
// What every sound row offers after its own first entries.
constexpr MenuEntry kSoundEntries[] = {
    {0, 0},
    {ids::kTransitionMenuPlay, ids::kCommandPlayPause},
    {ids::kTransitionMenuDelete, ids::kCommandDelete},
    {ids::kDeleteLinkedClips, ids::kCommandDeleteAlternate},
    {0, 0},
    {ids::kClipMenuCut, ids::kCommandCut},
    {ids::kClipMenuCopy, ids::kCommandCopy},
    {ids::kClipMenuPaste, ids::kCommandPasteAtInsertTrack},
    {0, 0},
    {ids::kTrackMenuSplit, ids::kCommandSplitClip},
    {ids::kClipMenuCombine, ids::kCommandCombineClips},
};
constexpr MenuEntry kKeyFrameEntries[] = {
    {ids::kTrackMenuRemoveVolumeKeys, ids::kCommandRemoveVolumeKeys},
    {ids::kTrackMenuRemoveLeftRightKeys, ids::kCommandRemoveBalanceKeys},
    {ids::kTrackMenuRemoveFrontBackKeys, ids::kCommandRemoveFrontRearKeys},
    {ids::kTrackMenuDeleteVolumeKey, ids::kCommandDeleteVolumeKey},
    {ids::kTrackMenuDeleteLeftRightKey, ids::kCommandDeleteBalanceKey},
    {ids::kTrackMenuDeleteFrontBackKey, ids::kCommandDeleteFrontRearKey},
    {0, 0},
    {ids::kTrackMenuShowVolume, ids::kCommandShowVolumeKeys},
    {ids::kTrackMenuShowLeftRight, ids::kCommandShowBalanceKeys},
    {ids::kTrackMenuShowFrontBack, ids::kCommandShowFrontRearKeys},
};

void Append(CMenu& menu, const MenuEntry& entry) {
    if (entry.command == 0) {
        menu.AppendMenu(MF_SEPARATOR, 0, std::string());
        return;
    }
    AString text(AString::LoadResourceString(entry.text));
    text.Translate();
    menu.AppendMenu(MF_STRING, entry.command, text);
}

template <size_t N>
void AppendAll(CMenu& menu, const MenuEntry (&entries)[N]) {
    for (const MenuEntry& entry : entries) Append(menu, entry);
}

// More than two selected transitions: the remove entry speaks of them all.
bool ManyTransitionsSelected() {
    ClipList* list = Movie::GetCurrentClipList();
    if (!list) return false;
    int count = 0;
    for (const auto& clip : list->Clips()) count += clip->IsSelected() && clip->IsTransition() ? 1 : 0;
    return count > 2;
}

}  // namespace

int Track::GetContextMenuId() const {
    switch (_kind) {
        case Kind::kVideo: return 112;
        case Kind::kGraphic: return 113;
        case Kind::kSoundEffect: return 114;
        case Kind::kMusic: return 115;
        case Kind::kAudio: return 116;
        case Kind::kMenu: return 117;
    }
    return 0;
}

void Track::BuildContextMenu(CMenu& menu) const {
    switch (_kind) {
        case Kind::kVideo: {
            // The table is constant, so the loop takes a copy of each entry whose text can be
            // swapped when more than two transitions are selected.
            for (MenuEntry entry : kVideoEntries) {
                if (entry.command == 33169 && ManyTransitionsSelected()) entry.text = 3125;
                Append(menu, entry);
            }
            // The edit-title entry leads for a disc menu or a title at the insert point and goes
            // for a plain picture.
            const MovieWnd* wnd = MovieWnd::GetCurrent();
            ClipList* list = Movie::GetCurrentClipList();
            // Looks at the insert point, not at the mouse. OnRButtonDown sets that point before
            // the menu opens, so a right click on a clip leads to that clip here.
            const Clip* clip = wnd && list ? list->FindClipAt(wnd->GetInsertValue(), wnd->GetInsertTrack()) : nullptr;
            if (clip && (clip->GetAssetType() == asset_type::kDiscMenu || clip->GetAssetType() == asset_type::kGraphic)) {
                auto* graphic = dynamic_cast<GraphicAsset*>(clip->GetAsset());
                const bool title = clip->GetAssetType() == asset_type::kDiscMenu || (graphic && graphic->IsTitle());
                menu.DeleteMenu(kEditTitleCommand, MF_BYCOMMAND);
                if (title) {
                    AString text(AString::LoadResourceString(ids::kEditTitleMenu));
                    text.Translate();
                    menu.InsertMenu(0, MF_BYPOSITION | MF_STRING, kEditTitleCommand, text);
                }
            }
            Append(menu, {0, 0});
            if (_track_id == kVideo1) {
                Append(menu, {ids::kClipMenuLinkToMenu, ids::kCommandMenuSetLink});
                Append(menu, {ids::kClipMenuUnlinkFromMenu, ids::kCommandMenuTrackEnd});
            }
            Append(menu, {ids::kClipMenuSetThumbnail, ids::kCommandSetThumbnail});
            break;
        }
        case Kind::kGraphic: AppendAll(menu, kGraphicEntries); break;
        case Kind::kMenu: AppendAll(menu, kMenuEntries); break;
        case Kind::kAudio:
            Append(menu, {ids::kClipMenuOpenToolbox, ids::kCommandToolCurrentClip});
            Append(menu, {ids::kTrackMenuShowOverlay, ids::kCommandShowOverlayTrack});
            AppendAll(menu, kSoundEntries);
            Append(menu, {0, 0});
            AppendAll(menu, kKeyFrameEntries);
            break;
        case Kind::kMusic:
            Append(menu, {ids::kClipMenuOpenToolbox, ids::kCommandToolCurrentClip});
            AppendAll(menu, kSoundEntries);
            Append(menu, {0, 0});
            Append(menu, {ids::kTrackMenuMusicGenerator, ids::kCommandToolMusic});
            Append(menu, {ids::kTrackMenuCdMusic, ids::kCommandToolCd});
            Append(menu, {0, 0});
            AppendAll(menu, kKeyFrameEntries);
            break;
        case Kind::kSoundEffect:
            Append(menu, {ids::kClipMenuOpenToolbox, ids::kCommandToolCurrentClip});
            AppendAll(menu, kSoundEntries);
            Append(menu, {0, 0});
            Append(menu, {ids::kTrackMenuVoiceOver, ids::kCommandToolVoiceover});
            AppendAll(menu, kKeyFrameEntries);
            break;
    }
}

void Track::OnContextMenu(CWnd*, CPoint point) {
    if (IsLocked() || _trimming || _volume_changer.IsEditing() || GetContextMenuId() == 0) return;
    CMenu menu;
    if (!menu.CreatePopupMenu()) return;
    BuildContextMenu(menu);
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, point.x, point.y, AfxGetMainWnd());
}

// ---- Mouse -----------------------------------------------------------------------------------------

void Track::OnLButtonDown(UINT flags, CPoint point) {
    // The order of the tests decides what a press means: the volume line first, since it lies
    // across the clips, then the lock, then trimming, dragging and, on empty ground, the rubber
    // band. CursorAt asks for line, trim and clip in the same order, so the cursor agrees with
    // what a press would do.
    Clip* clip = HitTestClip(point.x, point.y);
    if (ToolboxPanel* toolbox = GetToolboxPanel(false)) toolbox->VolumeToolTrackPressed(_track_id);
    if (!IsLocked() && _volume_changer.HitTest(clip, flags, point.x, point.y)) {
        _volume_changer.BeginEdit(clip, flags, point.x, point.y);
        SetCapture();
        return;
    }
    // On a locked row a press only moves the play position, to the start of the clip hit or to the
    // time under the mouse, and says why nothing else happens.
    if (IsLocked()) {
        const Timecode t = clip ? clip->GetStartAfterTransition() : XToTime(point.x);
        GetViewState().SeekPlayee(t);
        GetViewState().ShowStatusMessage(Text(ids::kTimelineLockedTrack));
        _timeline.UpdatePositionMarker(-1);
        return;
    }
    _timeline.SetPressPoint(point);
    if (clip && _trimmer->CanTrimAt(clip, flags, point.x, point.y) &&
        _trimmer->BeginTrimAt(clip, flags, point.x, point.y)) {
        _trimming = true;
        _last_x = point.x;
        SetCapture();
        return;
    }
    if (clip) {
        _cursor_id = 0;
        UseCursor(0);
        BeginClipDrag(point.x, point.y, *clip, flags);
        return;
    }
    _timeline.TrackRubberBand(this, flags, point.x, point.y);
}

// Selects by the press, packs the selected clips into a list of their own for OLE and does not
// return until the drag is over. Anything in the model may differ afterwards.
void Track::BeginClipDrag(int x, int y, Clip& clip, UINT flags) {
    ClipList* list = Movie::GetCurrentClipList();
    if (!list) return;
    // The drop may replace every clip of the list: the pressed one is held and looked up again.
    const RefPtr<Clip> pressed(&clip);
    _timeline.SelectViaMouseClick(IndexOf(&clip), static_cast<int32_t>(flags), true);
    RefPtr<ClipList> dragged = new ClipList;
    dragged->CreateSelectedList(*list, true, true);
    COleDataSource source;
    if (!dragged->CopyToDataSource(source, RegisterClipboardFormat(Movie::kClipboardFormat))) {
        TracePrintf("Track::BeginClipDrag - the clips cannot be handed over\n");
        return;
    }
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
        main->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    CPoint at(x, y);
    ClientToScreen(&at);
    // A square of 20 pixels around the press, within which small movements do not yet begin a
    // drag: a shaky click stays a click.
    const RECT start{at.x - 10, at.y - 10, at.x + 10, at.y + 10};
    const DWORD allowed = DROPEFFECT_SCROLL | ((flags & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE);
    DropSource drop;
    const DROPEFFECT effect = source.DoDragDrop(allowed, &start, &drop);
    ShowStatusMessage(std::string(), false, 0);
    // Ends here after a real drop, after a drag without a drop if the clip is still selected, and
    // when the row lost its window meanwhile. A plain click goes on: the clip is looked up again,
    // as its index may have changed, and selected with the time under the mouse.
    if (effect != DROPEFFECT_NONE || (pressed->IsSelected() && drop.m_bDragStarted) || !m_hWnd) return;
    if (const int32_t index = IndexOf(pressed.Get()); index >= 0)
        MovieSelectViaMouseCommand(index, static_cast<int32_t>(flags), XToTime(x)).Execute();
}

void Track::OnLButtonDblClk(UINT flags, CPoint point) {
    if (IsLocked()) return;
    // The first press of the double click has already selected the clip or started a trim; that
    // press is not repeated, so the selection is not toggled twice.
    (void)flags;
    if (const std::optional<AppMode> mode = ApplicationMode(); mode && *mode != AppMode::kEdit) return;
    int tool = GetDoubleClickTool();
    const Timecode t = _timeline.Scale().XToTime(point.x, false);
    ClipList* list = Movie::GetCurrentClipList();
    Clip* clip = nullptr;
    if (list) {
        // A transition is looked for first, because the clips it joins may cover the same time and
        // would be found in its place.
        clip = list->FindClipAt(t, _track_id, asset_type::kTransition);
        if (!clip) clip = list->FindClipAt(t, _track_id);
    }
    ToolboxPanel* toolbox = GetToolboxPanel(false);
    if (clip) {
        // An effect's icon opens that effect in its tool.
        const int left = GetClipRect(*clip).left;
        // Uses the same rectangles and numbering as DrawEffectIcons, so a double click meets the
        // icon drawn there. A slot whose effect has no icon still answers.
        for (int index = 0; index < kMostEffectIcons; ++index) {
            RECT icon = GetEffectIconRect(index);
            icon.left += left, icon.right += left;
            const bool over = point.x >= icon.left && point.x < icon.right && point.y >= icon.top && point.y < icon.bottom;
            EffectUse* use = over ? GetEffectAt(*clip, index) : nullptr;
            if (!use) continue;
            const GUID id = use->GetTypeId();
            // The row gives the default tool; chroma key and picture-in-picture go to the overlay
            // tool instead, and pan and zoom on a picture to the photo tool. Without an effect
            // manager the index is -1, as for a tool opened without an effect.
            int effect_tool = IsSoundRow() ? ToolboxPanel::kAudioEffects : ToolboxPanel::kVideoEffects;
            if (id == kChromaKeyEffect || id == kPictureInPictureEffect)
                effect_tool = ToolboxPanel::kOverlayTool;
            else if (id == kPanZoomEffect && clip->GetAssetType() == asset_type::kGraphic)
                effect_tool = ToolboxPanel::kPhotoTool;
            EffectManager* manager = GetEffectManager();
            SelectToolboxTool(effect_tool, manager ? manager->IndexOfType(id) : -1);
            return;
        }
        if (clip->GetAssetType() == asset_type::kDiscMenu) tool = ToolboxPanel::kMenuTool;
        auto* graphic = clip->GetAssetType() == asset_type::kGraphic ? dynamic_cast<GraphicAsset*>(clip->GetAsset())
                                                                       : nullptr;
        if (graphic && graphic->IsTitle()) {
            if (toolbox) {
                toolbox->SetEditObject(clip);
                const RECT r = GetEditorRect(clip->GetStartAfterTransition(), clip->GetEndBeforeTransition());
                toolbox->SetEditRect(r.left, r.top, r.right, r.bottom);
                toolbox->SetEditState(2);
            }
            EditTitleAt(t, _track_id);
            return;
        }
    } else {
        if (_kind == Kind::kGraphic && CanMakeTitleAt(t, _track_id)) {
            if (toolbox) {
                CPoint at = point;
                ClientToScreen(&at);
                toolbox->SetEditObject(nullptr);
                toolbox->SetEditRect(at.x - 2, at.y - 2, at.x + 2, at.y + 2);
                toolbox->SetEditState(2);
            }
            MakeTitleAt(t, _track_id);
            return;
        }
        if (t != GetViewState().GetPlayPosition()) GetViewState().SeekPlayee(t);
    }
    SelectToolboxTool(tool, -1);
}

int Track::CursorAt(UINT flags, int x, int y) {
    Clip* clip = HitTestClip(x, y);
    if (_volume_changer.HitTest(clip, flags, x, y)) return _volume_changer.GetCursorId();
    if (clip && _trimmer->CanTrimAt(clip, flags, x, y)) return _trimmer->GetCursorId(x, false);
    if (!clip || !clip->IsSelected()) return 0;
    // A lone selected clip of the main video row has nowhere to move to.
    if (_track_id == kVideo1 && !clip->GetPrevious(true) && !clip->GetNext(true)) return 0;
    return kMoveCursor;
}

void Track::OnMouseMove(UINT flags, CPoint point) {
    if (IsLocked()) return;
    // The capture tells the states apart. A volume edit that holds it follows the mouse; a capture
    // held without an edit or a trim belongs to something else and is left alone.
    if (_volume_changer.IsEditing() && GetCapture() == this) {
        _volume_changer.Drag(flags, point.x, point.y);
        _cursor_id = _volume_changer.GetCursorId();
        UseCursor(_cursor_id);
        return;
    }
    if (!_trimming) {
        if (GetCapture() == this) return;
        _cursor_id = CursorAt(flags, point.x, point.y);
        UseCursor(_cursor_id);
        return;
    }
    // A trim that lost the capture is cleared up here, at the next mouse move; OnCaptureChanged
    // looks after volume edits only.
    if (GetCapture() != this) {
        CancelMouseAction();
        return;
    }
    // Trims run along the time axis, so a purely vertical move costs no redraw of all rows.
    if (point.x == _last_x) return;
    _last_x = point.x;
    _trimmer->TrackTo(flags, point.x, point.y);
    _cursor_id = _trimmer->GetCursorId(point.x, true);
    UseCursor(_cursor_id);
    if (IsNearEdge(point.x)) _timeline.AutoScrollAtEdge(point.x);
    _timeline.RefreshAll();
}

void Track::OnLButtonUp(UINT, CPoint) {
    if (_volume_changer.IsEditing() && GetCapture() == this) {
        // The edit ends before the mouse is let go: losing the capture cancels an edit.
        _volume_changer.EndDrag();
        ReleaseCapture();
        return;
    }
    if (!_trimming || GetCapture() != this) return;
    // The capture and the flag go first, so whatever EndTrim sets off already finds the row idle.
    ReleaseCapture();
    _trimming = false;
    _trimmer->EndTrim();
    Invalidate(FALSE);
}

void Track::OnCaptureChanged(CWnd* wnd) {
    // A drag of the line that loses the mouse to someone else ends without a command.
    if (_volume_changer.IsEditing() && wnd != this) {
        _volume_changer.CancelEdit();
        Invalidate(TRUE);
    }
}

BOOL Track::OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) {
    // TRUE stops Windows from setting the class cursor over the one the mouse handlers chose. With
    // 0, or on a locked row, the default handling applies.
    if (_cursor_id > 0 && !IsLocked()) {
        UseCursor(_cursor_id);
        return TRUE;
    }
    return CWnd::OnSetCursor(wnd, hit_test, message);
}

void Track::OnRButtonDown(UINT, CPoint point) {
    if (IsLocked() || _trimming) return;
    GetViewState().StopPlayer();
    Timecode t = XToTime(point.x);
    Clip* clip = HitTestClip(point.x, point.y);
    if (!clip) {
        MovieSelectViaTrackerRectCommand(RECT{}, 0).Execute();
        ClipList* list = Movie::GetCurrentClipList();
        const int32_t duration = list ? list->GetDuration().GetValue() : 0;
        // The time is held within the movie: with a duration of 500 a click at 800 gives 500. The
        // inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
        t = Timecode(std::clamp(t.GetValue(), 0, std::max(duration, 0)));
        if (t != GetViewState().GetPlayPosition()) GetViewState().SeekPlayee(t);
    } else if (!clip->IsSelected()) {
        // A clip already selected is left alone, so a right click within a selection of several
        // keeps it whole for the menu.
        MovieSelectViaMouseCommand(IndexOf(clip), 0, t).Execute();
    }
    if (MovieWnd* wnd = MovieWnd::GetCurrent()) wnd->SetInsertTrack(_track_id, t);
}

void Track::OnMButtonUp(UINT flags, CPoint point) {
    // Locked rows answer too, as the lock is not tested here. The clip under the mouse is selected
    // first if it is not yet, then the player is told to play or pause.
    Clip* clip = HitTestClip(point.x, point.y);
    if (clip && !clip->IsSelected())
        MovieSelectViaMouseCommand(IndexOf(clip), static_cast<int32_t>(flags), XToTime(point.x)).Execute();
    if (PlayerPanel* player = GetPlayerPanel()) player->OnPlayPause();
}

}  // namespace fw
