/*
 * Runs the timeline window: a ruler, the rows, a scroll bar and the header buttons, which share
 * one scale. Changes of scale go through SetTimeScale or SetOrigin, which pass them to the view
 * state, ruler, marker and rows. Scrolling by button or slider takes the other direction: a
 * command changes the view state, and TakeViewStateScale then brings the window into line. A
 * worker thread runs RenderStep, which makes missing thumbnails from a published copy of the scale
 * and posts a message for the redraw. That worker and the waveform manager have to end before the
 * rows do.
 */
#include "app/views/timeline/timeline.h"

#include <algorithm>
#include <cmath>

#include "app/foundation/settings.h"
#include "app/uikit/toolbox_panel.h"
#include "app/uikit/tip_text.h"
#include "app/model/assets/asset.h"
#include "app/model/audio/waveform_data.h"
#include "app/model/clip_list.h"
#include "app/model/drop_rules.h"
#include "app/model/movie.h"
#include "app/model/commands/clip_property_commands.h"
#include "app/model/commands/pan_commands.h"
#include "app/model/movie_commands.h"
#include "app/model/track_info.h"
#include "app/model/view_state.h"
#include "app/uikit/player_panel.h"
#include "app/foundation/app_services.h"
#include "app/uikit/ui_colors.h"
#include "app/views/movie_wnd.h"
#include "app/views/timeline/ruler.h"
#include "app/views/timeline/scroll_timeline_command.h"
#include "app/views/timeline/timeline_tab.h"
#include "app/views/timeline/track.h"
#include "app/views/trimmer.h"
#include "platform/object/trace.h"
#include "platform/ui/tooltip.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

using namespace timeline_layout;

constexpr uint32_t kFrameKey = 0x00FFFF, kRulerKey = 0x0AFFFF, kScrollBarKey = 0x46FFFF, kThumbKey = 0xFFB400,
                   kHeaderColumnKey = 0x96FFFF, kTabStripKey = 0xC8FFFF, kLockKey = 0xFF0000, kMuteKey = 0xFF0A00;
constexpr uint32_t kSeparatorColourKey = 3932160;
// The picture behind the Graphic row's thumbnails.
constexpr uint32_t kThumbnailBackgroundKey = 0xFFFF32;
constexpr int kSeparatorHeight = 2;

struct RowSpec {
    int track;
    const char* caption;
    uint32_t key;
};
// In creation order.
constexpr RowSpec kRows[] = {
    {kVideo1, "Video Track", 0x14FFFF},       {kAudio1, "Audio Track", 0x1EFFFF},
    {kGraphic, "Graphic Track", 0x28FFFF},    {kSoundEffect, "Sound Effect Track", 0x32FFFF},
    {kMusic, "Music Track", 0x3CFFFF},        {kMenu, "Menu Track", 0xF0FFFF},
    {kVideo2, "Video Track 2", 0x50FFFF},     {kAudio2, "Audio Track 2", 0x5AFFFF},
};

// Set while RefreshAll runs, so that a call made from within it returns false instead of starting
// a second pass.
bool g_refreshing = false;

// In frames. No current list and an empty list both give 0, so callers that need a movie test for
// a duration above 0.
double MovieDuration() {
    ClipList* list = Movie::GetCurrentClipList();
    return list ? list->GetDuration().GetValue() : 0.0;
}

Timecode Position() { return GetViewState().GetPlayPosition(); }

}  // namespace

// What the waveforms need of the rows: where a clip's row lies and the scale it is drawn at.
class Timeline::WaveformView final : public WaveformTimeline {
public:
    explicit WaveformView(Timeline& timeline) : _timeline(timeline) {}
    // The rectangle stays all zero when the clip's row does not exist, has no window or is hidden.
    RECT GetTrackClientRect(const Clip& clip) const override {
        RECT r{};
        const Track* track = _timeline.GetTrackWnd(clip.GetTrack());
        if (track && track->m_hWnd && track->IsWindowVisible()) track->GetClientRect(&r);
        return r;
    }
    // Not clamped, unlike the marker's x: at one pixel per frame a clip that starts 20000 frames
    // before the origin must keep an x near -20000, or its waveform would be shifted against the
    // clip.
    int TimeToX(Timecode time) const override { return _timeline._scale.TimeToX(time.GetValue(), false); }
    double GetVisibleDuration() const override { return _timeline._scale.GetVisibleDuration(); }
    void InvalidateClip(Clip* clip) override {
        if (_timeline.m_hWnd) _timeline.RedrawClip(clip);
    }

private:
    Timeline& _timeline;
};

Timeline::Timeline()
    : _header{{{kLockVideo1, kVideo1, false, ids::kTimelineLockVideo1, {}},
               {kLockAudio1, kAudio1, false, ids::kTimelineLockAudio1, {}},
               {kLockGraphic, kGraphic, false, ids::kTimelineLockGraphic, {}},
               {kLockSoundEffect, kSoundEffect, false, ids::kTimelineLockSoundEffect, {}},
               {kLockMusic, kMusic, false, ids::kTimelineLockMusic, {}},
               {kLockVideo2, kVideo2, false, ids::kTimelineLockVideo2, {}},
               {kLockAudio2, kAudio2, false, ids::kTimelineLockAudio2, {}},
               {kMuteAudio1, kAudio1, true, ids::kTimelineMuteAudio1, {}},
               {kMuteSoundEffect, kSoundEffect, true, ids::kTimelineMuteSoundEffect, {}},
               {kMuteMusic, kMusic, true, ids::kTimelineMuteMusic, {}},
               {kMuteAudio2, kAudio2, true, ids::kTimelineMuteAudio2, {}}}} {
    _scale.Set(0, TimeScale::kShortestDuration);
    if (Settings* settings = GetSettings()) _video_aspect = settings->IsWideScreen() ? 1 : 0;
    _waveform_view.reset(new WaveformView(*this));
    _waveform_clips = std::make_unique<MovieWaveformClips>();
    // Built last because it works with the two objects made above; the destructor and OnDestroy
    // drop it explicitly, before the members it refers to.
    _waveforms = std::make_unique<WaveformManager>(*_waveform_clips, *_waveform_view);
}

Timeline::~Timeline() {
    // Repeats the steps of OnDestroy for a timeline whose window was not created or not destroyed
    // through that handler. The worker uses the rows and the render view, so it has to stop while
    // these members still exist.
    StopThread();
    _waveforms.reset();
}

void Timeline::OnDestroy() {
    // RenderStep calls into the rows and posts to this window, so its thread ends before the base
    // class takes the window down.
    StopThread();
    // Its worker redraws the rows, which go with the window.
    _waveforms.reset();
    MovieView::OnDestroy();
}

const WaveformTimeline& Timeline::GetWaveformView() const { return *_waveform_view; }

void Timeline::SetVideoAspect(int aspect) {
    if (aspect == _video_aspect) return;
    _video_aspect = aspect;
    Refresh();
}

// One unit of the worker's job: picks a single clip that lacks a thumbnail of its row's present
// size and makes it. Returns false when there is no movie or no such clip.
bool Timeline::RenderStep() {
    // Held through the slow part too, so a step does not overlap with other work done under the
    // background renderer's lock.
    std::lock_guard shared(GetBgdRendererLock());
    RenderView view;
    {
        // The worker reads this copy instead of the scale and the rows' layouts, which belong to
        // the UI thread. The lock is given up again before the movie's lock is taken, so the two
        // are not nested here.
        std::lock_guard hold(_render_view_lock);
        view = _render_view;
    }
    RefPtr<Clip> next;
    RECT size{};
    {
        MovieLock movie;
        ClipList* list = Movie::GetCurrentClipList();
        if (!list) return false;
        // The first pass leaves out clips that end before the view's origin, so what is shown or
        // still to come is served first. With the origin at 500, a clip from 0 to 400 waits until
        // no clip ending at 500 or later needs a thumbnail.
        for (int pass = 0; pass < 2 && !next; ++pass)
            for (const auto& clip : list->Clips()) {
                if (pass == 0 && clip->GetEnd(true).GetValue() < view.origin) continue;
                const int32_t track = clip->GetTrack();
                if (track < 0 || track >= kRowCount) continue;
                const RECT wanted = view.thumbnail_sizes[size_t(track)];
                // An empty size means that the row takes no thumbnails or was not created, so its
                // clips are passed over.
                if (wanted.right <= wanted.left || clip->HasThumbnail(&wanted)) continue;
                next = clip;
                size = wanted;
                break;
            }
    }
    if (!next) return false;
    // The slow part runs without the movie's lock; the clip stays alive through the reference.
    if (Track* row = GetTrackWnd(next->GetTrack()))
        row->MakeThumbnail(*next, size);
    else
        next->EnsureThumbnail(size);
    // Posted rather than sent: the worker still holds the renderer's lock here and must not wait
    // for the UI thread.
    if (m_hWnd) PostMessage(kMsgThumbnailMade, reinterpret_cast<WPARAM>(next.Get()), 0);
    return true;
}

void Timeline::PublishRenderView() {
    // Filled in before the lock is taken, so that the worker can be held up for no longer than the
    // final copy. RefreshRows calls this, which means that a changed scale reaches the worker
    // together with the repaint.
    RenderView view;
    view.origin = _scale.GetOrigin();
    for (int track = 0; track < kRowCount; ++track)
        if (const Track* row = GetTrackWnd(track)) view.thumbnail_sizes[size_t(track)] = row->GetThumbnailSize();
    std::lock_guard hold(_render_view_lock);
    _render_view = view;
}

void Timeline::InvalidateThumbnails() {
    {
        // Covers the loop alone; RefreshAll takes the movie's lock for itself.
        MovieLock movie;
        if (ClipList* list = Movie::GetCurrentClipList())
            for (const auto& clip : list->Clips()) clip->SetThumbnail(nullptr);
    }
    RefreshAll();
    // Needed although RefreshAll ends with the same call, because that one is not reached while
    // the window is hidden or a refresh is already running.
    SetActive(true, false);
}

Timeline* Timeline::GetCurrent(bool create) {
    MovieWnd* wnd = MovieWnd::GetCurrent();
    // Null when there is no movie window, and also when the view it returns is of another class.
    return wnd ? dynamic_cast<Timeline*>(wnd->GetTimeline(create)) : nullptr;
}

void Timeline::OnRenderProgress(WPARAM, LPARAM) {
    // The ruler draws the bar for the stretches still to render, so progress needs a repaint of
    // the ruler and not of the rows.
    if (_ruler && _ruler->m_hWnd) _ruler->Invalidate(FALSE);
}

// Reads positions, controls and pictures from the skin and frees it at the end. A skin that does
// not load, or a failing base class, stops the set-up; a missing button or picture is just traced,
// and the window works without it.
bool Timeline::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("Timeline::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!MovieView::InitializeSkin()) return false;
    // Stays in the skin's coordinates, because DrawBackground needs its corner to find the
    // matching part of the background picture.
    GetWindowReference(kFrameKey, _frame);
    const auto relative = [&](RECT r) {
        // Turns skin coordinates into those of the window: with the frame's left at 100, a row at
        // 130 in the skin stands at 30.
        r.left -= _frame.left, r.right -= _frame.left, r.top -= _frame.top, r.bottom -= _frame.top;
        return r;
    };
    RECT r{};
    if (GetWindowReference(kRulerKey, r)) _ruler_rect = relative(r);
    if (GetWindowReference(kHeaderColumnKey, r)) _header_column = relative(r);
    if (GetWindowReference(kTabStripKey, r)) _tab_rect = relative(r);
    // These places come with room for the menu row and with the overlay rows hidden; the layout
    // methods start from them whenever rows are shown or hidden.
    for (const RowSpec& row : kRows)
        if (GetWindowReference(row.key, r)) _home[row.track] = relative(r);

    if (!_scroll_bar.CreateFromSkin(kScrollBar, this, _skin, kScrollBarKey, kThumbKey, true, false, true, nullptr))
        TracePrintf("Timeline::InitializeSkin - no scroll bar\n");
    struct Step {
        StepButton* button;
        UINT id, caption;
        uint32_t key;
    } const steps[] = {{&_scroll_left, kScrollLeft, ids::kTimelineScrollLeft, 0xFF8C00},
                       {&_scroll_right, kScrollRight, ids::kTimelineScrollRight, 0xFF9600},
                       {&_zoom_in, kZoomIn, ids::kTimelineZoomIn, 0xFFD200},
                       {&_zoom_out, kZoomOut, ids::kTimelineZoomOut, 0xFFDC00}};
    for (const Step& step : steps)
        if (!step.button->CreateFromSkin(0, step.id, step.caption, this, _skin, kFrameKey, step.key, &_background_image,
                                         DibButton::kNoOffset, false, false))
            TracePrintf("Timeline::InitializeSkin - no button %u\n", step.id);
    for (HeaderButton& header : _header) {
        if (!header.button.CreateFromSkin(DibButton::kCheckable, header.id, header.caption, this, _skin, kFrameKey,
                                          header.mute ? kMuteKey : kLockKey, &_background_image, DibButton::kNoOffset,
                                          false, false))
            TracePrintf("Timeline::InitializeSkin - no button %u\n", header.id);
        // The overlay rows start hidden, and a button without its row would stand over another
        // one.
        if (header.track == kVideo2 || header.track == kAudio2) header.button.ShowWindow(SW_HIDE);
    }
    RECT bar{}, ruler{};
    // Kept as a distance from the ruler's top, which the ruler can use in its own coordinates: a
    // ruler at 40 and a bar at 52 give 12.
    if (GetWindowReference(kRulerKey, ruler) && GetSkinRect("Bitmap reference", 0xFFFF3C, bar))
        _render_bar_offset = bar.top - ruler.top;
    for (int part = 0; part < 2; ++part)
        if (!_skin.GetLayerImageAt("Bitmap", "Bitmap reference", part == 0 ? 0xFFFF3C : 0xFFFF46, _render_bar[part], 32,
                                   false))
            TracePrintf("Timeline::InitializeSkin - no render bar %d\n", part);
    // This and the pictures after it must be read before FreeSkin.
    LoadMenuRowPictures();
    if (_skin.GetLayerImageAt("Bitmap", "Bitmap reference", kThumbnailBackgroundKey, _thumbnail_background, 32, false))
        _thumbnail_background.SetAlpha(255);
    else
        TracePrintf("Timeline::InitializeSkin - no thumbnail background\n");
    // The rows paint the view's background behind their clips after the skin is gone.
    _background_image.CopyTo(&_background);
    FreeSkin();
    return true;
}

void Timeline::LoadMenuRowPictures() {
    constexpr uint32_t kMenuBarKey = 0xFFFF00, kChapterKey = 0xFFFF0A, kReturnKey = 0xFFFF14, kMarkKeys[] = {0xFFFF1E,
                                                                                                        0xFFFF28};
    MenuRowPictures& pictures = _menu_row;
    for (int i = 0; i < MenuRowPictures::kKinds; ++i) {
        // The chain stops at the first picture that fails, so the later ones of that kind are not
        // loaded either.
        const bool loaded =
            _skin.GetLayerImageAt("Bitmap", "Bitmap reference", kMenuBarKey + i, pictures.menu_bars[i], 24, false) &&
            _skin.GetLayerImageAt("Bitmap", "Bitmap reference", kChapterKey + i, pictures.chapters[i], 32, false) &&
            _skin.GetLayerImageAt("Bitmap", "Bitmap reference", kReturnKey + i, pictures.returns[i], 32, false);
        if (!loaded) TracePrintf("Timeline::InitializeSkin - no menu row picture %d\n", i);
    }
    for (size_t i = 0; i < std::size(kMarkKeys); ++i)
        if (!_skin.GetLayerImageAt("Bitmap", "Bitmap reference", kMarkKeys[i], pictures.chapter_marks[i], 32, false))
            TracePrintf("Timeline::InitializeSkin - no chapter mark %zu\n", i);
    // Each label area is given by its distance from a picture of the skin.
    const struct {
        uint32_t key, from;
        RECT* area;
    } labels[] = {{657930, kChapterKey, &pictures.menu_label},
                  {1315860, kReturnKey, &pictures.chapter_label},
                  {1973790, kMarkKeys[0], &pictures.return_label}};
    for (const auto& label : labels) {
        RECT area{}, picture{};
        // If either reference is missing, the label area keeps the value it had. Otherwise it
        // becomes an offset that holds wherever the picture is drawn: an area at 210 beside a
        // picture at 200 starts 10 pixels into it.
        if (!GetWindowReference(label.key, area) || !GetSkinRect("Bitmap reference", label.from, picture)) continue;
        *label.area = RECT{area.left - picture.left, area.top - picture.top, area.right - picture.left,
                           area.bottom - picture.top};
    }
}

// Builds the window from the outside in: base view, tab strip, ruler, rows, then the first scale
// and finally the worker. A second call returns true at once. Failure of the strip or the ruler
// fails the whole call, while a row that can't be created is left out.
bool Timeline::Create(UINT, const char*, CWnd* parent, int x, int y) {
    if (m_hWnd) return true;
    if (!MovieView::Create(kControlId, "Timeline", parent, x, y)) return false;
    // The strip stands over the timeline's left edge, so it goes in front as the timeline's child.
    _tab = std::make_unique<TimelineTab>(*this);
    if (!_tab->Create(this, _tab_rect.left, _tab_rect.top)) {
        TracePrintf("Timeline::Create - can't create the tab strip\n");
        return false;
    }
    _ruler = std::make_unique<Ruler>(*this);
    if (!_ruler->Create(_ruler_rect, this)) {
        TracePrintf("Timeline::Create - can't create the ruler\n");
        return false;
    }
    // Must come before the first SetTimeScale, because pixels and times convert by this width. The
    // rows have no width of their own in the scale; they use the ruler's x.
    _scale.SetWidth(_ruler_rect.right - _ruler_rect.left);
    EnableToolTips(TRUE);
    for (const RowSpec& row : kRows) {
        auto track = std::make_unique<Track>(*this, row.track);
        if (!track->Create(_home[row.track], this, row.caption)) {
            TracePrintf("Timeline::Create - can't create the %s\n", row.caption);
            // The row's slot stays null, which is why the other methods test a row before they use
            // it.
            continue;
        }
        track->SetLayout(_home[row.track]);
        _tracks[row.track] = std::move(track);
        // The two trimmers can be joined once both rows exist. kRows lists each video row before
        // its audio row, so the link is made when the audio row arrives.
        if (row.track == kAudio1 && _tracks[kVideo1]) {
            _tracks[kVideo1]->GetTrimmer()->SetPartnerTrackWnd(_tracks[kAudio1].get());
            _tracks[kAudio1]->GetTrimmer()->SetPartnerTrackWnd(_tracks[kVideo1].get());
        }
        if (row.track == kAudio2 && _tracks[kVideo2]) {
            _tracks[kVideo2]->GetTrimmer()->SetPartnerTrackWnd(_tracks[kAudio2].get());
            _tracks[kAudio2]->GetTrimmer()->SetPartnerTrackWnd(_tracks[kVideo2].get());
        }
    }
    for (int hidden : {kVideo2, kAudio2})
        if (_tracks[hidden]) _tracks[hidden]->ShowWindow(SW_HIDE);
    // Gives the ruler, scroll bar, marker and rows their first state. 3600 frames are two minutes
    // at 30 frames per second.
    SetTimeScale(0, 3600);
    LayoutHeaderButtons();
    // Started after SetTimeScale, so that the rows stand and a render view has been published
    // before the first RenderStep.
    Start(ThreadPriority::kBelowNormal, "Timeline");
    SetActive(true, false);
    return true;
}

Track* Timeline::GetTrackWnd(int track) const {
    // Null for a number outside the rows as well as for a row that was not created; a clip's track
    // can therefore be passed in unchecked.
    return track >= 0 && track < kRowCount ? _tracks[track].get() : nullptr;
}

// ---- Scale -----------------------------------------------------------------------------------------

void Timeline::SetTimeScale(double origin, double duration) {
    _scale.Set(origin, duration);
    // Read back from the scale instead of passing the arguments on, since Set raises a negative
    // origin to 0 and replaces a duration that is not above 0.
    GetViewState().SetTimelineView(_scale.GetOrigin(), _scale.GetVisibleDuration());
    if (_ruler) _ruler->SetScale(_scale.GetOrigin(), _scale.GetVisibleDuration());
    UpdateScrollBar();
    UpdatePositionMarker(-1);
    RefreshRows();
    // Kept for SnapDropTime. It follows from the duration and, apart from rounding, not from the
    // origin, so SetOrigin leaves it alone.
    _snap_tolerance = _scale.SnapTolerance();
}

void Timeline::SetOrigin(double origin) {
    _scale.SetOrigin(origin);
    GetViewState().SetTimelineView(_scale.GetOrigin(), _scale.GetVisibleDuration());
    if (_ruler) _ruler->SetScale(_scale.GetOrigin(), _scale.GetVisibleDuration());
    UpdatePositionMarker(-1);
    RefreshRows();
}

void Timeline::TakeViewStateScale() {
    const ViewState& view = GetViewState();
    // A view state without a positive span holds no scale to take over, and the window keeps its
    // own.
    if (view.GetTimelineSpan() <= 0) return;
    // A new span needs the full SetTimeScale; a new left edge alone takes the shorter SetOrigin.
    // When both agree nothing is repainted, which lets the refresh methods call this each time.
    if (view.GetTimelineSpan() != _scale.GetVisibleDuration())
        SetTimeScale(view.GetTimelineLeft(), view.GetTimelineSpan());
    else if (view.GetTimelineLeft() != _scale.GetOrigin())
        SetOrigin(view.GetTimelineLeft());
}

void Timeline::SaveTimeScale() {
    _saved_origin = _scale.GetOrigin();
    _saved_duration = _scale.GetVisibleDuration();
}

void Timeline::SetTrimming(bool on) {
    // Set first, because UpdatePositionMarker asks GetMarkerState, which depends on this flag; the
    // changed state then causes the repaint even though the marker's x is the same.
    _trimming = on;
    UpdatePositionMarker(-1);
}

// The time between the edges of the Video_1 row, which can be narrower than the ruler; without
// that row the ruler's edges count. With 3600 frames over a ruler of 1000 pixels and a row from
// 100 to 900, the span is 3240 - 360 = 2880 frames.
double Timeline::GetVisibleSpan() const {
    const RECT& row = _tracks[kVideo1] ? _tracks[kVideo1]->GetLayoutRect() : _ruler_rect;
    const int left = row.left - _ruler_rect.left, right = row.right - _ruler_rect.left;
    return _scale.XToTime(right, true).GetValue() - _scale.XToTime(left, true).GetValue();
}

bool Timeline::ShowsWholeMovie() const { return _scale.ShowsWholeMovie(MovieDuration()); }

double Timeline::GetScrollLimit() const { return _scale.ScrollLimit(MovieDuration(), MovieDuration()); }

void Timeline::UpdateScrollBar() {
    if (!_scroll_bar.m_hWnd) return;
    if (ShowsWholeMovie()) {
        // With the thumb filling the bar there is nothing left to scroll to.
        _scroll_bar.SetRange(0, 1);
        _scroll_bar.SetThumbLength(1.0);
    } else {
        const double limit = GetScrollLimit();
        // The position is the origin in whole frames, so the range ends where the view's right
        // edge meets the limit. A movie of 9000 frames with 3600 visible has the limit 18000, the
        // range 0 to 14400 and a thumb of 0.2.
        _scroll_bar.SetRange(0, static_cast<int>(std::trunc(std::max(limit - _scale.GetVisibleDuration(), 0.0))));
        _scroll_bar.SetThumbLength(std::min(_scale.GetVisibleDuration() / limit, 1.0));
    }
    _scroll_bar.SetPos(static_cast<int>(std::trunc(_scale.GetOrigin())));
}

namespace {

// A scroll by the user ends playback and brings the player's buttons and time up to date.
void SettlePlayer() {
    if (PlayerPanel* player = GetPlayerPanel(); player && player->Window()->m_hWnd) player->UpdateControls();
}

}  // namespace

void Timeline::ScrollLeft() {
    if (_scale.GetOrigin() <= 0) return;
    SettlePlayer();
    // The scroll is a command so that it can be undone. It changes the view state and not this
    // window's scale, hence the call after it. A last step that would pass the start is shortened
    // to reach 0.
    ScrollTimelineCommand(std::max(_scale.GetOrigin() - _scale.Step(1), 0.0)).Execute();
    TakeViewStateScale();
}

void Timeline::ScrollRight() {
    if (ShowsWholeMovie()) return;
    // The test is made before the step and the step is not shortened, so the right edge can end up
    // past the limit by less than one step.
    if (_scale.GetVisibleEnd() >= GetScrollLimit()) return;
    SettlePlayer();
    ScrollTimelineCommand(_scale.GetOrigin() + _scale.Step(1)).Execute();
    TakeViewStateScale();
}

// A complete zoom in one call. BeginZoom records the starting scale and the marker as anchor,
// which ZoomBy depends on. An empty movie is not zoomed.
void Timeline::ZoomStep(double factor) {
    if (MovieDuration() <= 0) return;
    BeginZoom();
    ZoomBy(factor);
    EndZoom();
}

void Timeline::BeginZoom() {
    _scale.BeginZoom(_scale.TimeToX(Position().GetValue(), true), Position().GetValue(), MovieDuration());
}

void Timeline::ZoomBy(double factor) {
    // The scale's own ZoomBy works out the new values without adopting them; SetTimeScale does
    // that and informs the rest of the window.
    const auto [origin, duration] = _scale.ZoomBy(factor);
    SetTimeScale(origin, duration);
}

void Timeline::EndZoom() { SetTimeScale(std::max(_scale.GetOrigin(), 0.0), _scale.GetVisibleDuration()); }

void Timeline::EnsureVisible(Timecode time) {
    // Measured by the row's span and not by the ruler's duration, so a time under the part of the
    // ruler beyond the row does not count as shown.
    if (const auto origin = _scale.OriginToShow(time.GetValue(), GetVisibleSpan(), MovieDuration())) SetOrigin(*origin);
}

// `x` is in the client coordinates of the Video_1 row. False tells the caller that the view did
// not move: the pointer is clear of both margins, or a step to the left would pass the start.
bool Timeline::AutoScrollAtEdge(int x) {
    const Track* video = _tracks[kVideo1].get();
    if (!video) return false;
    RECT client{};
    video->GetClientRect(&client);
    const auto origin = _scale.AutoScrollOrigin(x, client.left, client.right, kAutoScrollMargin);
    if (!origin) return false;
    SetOrigin(*origin);
    return true;
}

// ---- Marker ----------------------------------------------------------------------------------------

int Timeline::GetMarkerState() const {
    const ViewState& view = GetViewState();
    if (view.GetCurrentPlayee() == PlayeeOwner::kTool) return 0;
    if (MovieDuration() <= 0 || _trimming) return 0;
    return 2;
}

void Timeline::UpdatePositionMarker(Timecode time) {
    // -1 asks for the view state's present position, which is what callers want after a change of
    // scale.
    if (time.GetValue() == -1) time = Position();
    const int mode = GetMarkerState();
    const int x = _scale.TimeToX(time.GetValue(), true);
    // Compares the state as well as x, because the end of a trim or a change of playee alters the
    // marker without moving it.
    if (mode == _marker_mode && x == _marker_x) return;
    const int old_x = _marker_x;
    _marker_mode = mode;
    _marker_x = x;
    if (_ruler && _ruler->m_hWnd) _ruler->Invalidate(FALSE);
    for (auto& track : _tracks) {
        if (!track || !track->m_hWnd) continue;
        for (int at : {old_x, x}) {
            // INT32_MIN stands for no earlier position; there is nothing to repaint then, and
            // subtracting 1 would overflow.
            if (at == INT32_MIN) continue;
            RECT strip{};
            track->GetClientRect(&strip);
            // Three pixels wide, as the right edge is exclusive: for x 200 the columns 199, 200
            // and 201 are repainted. Doing so for the old and the new x erases the one and draws
            // the other without repainting whole rows.
            strip.left = at - 1, strip.right = at + 2;
            track->InvalidateRect(&strip, FALSE);
        }
    }
}

bool Timeline::IsRulerZooming() const { return _ruler && _ruler->IsZooming(); }
bool Timeline::IsMarkerDragging() const { return _ruler && _ruler->IsMarkerDragging(); }

// ---- Rows ------------------------------------------------------------------------------------------

bool Timeline::IsOverlayShown() const { return _tracks[kVideo2] && _tracks[kVideo2]->IsWindowVisible(); }
bool Timeline::IsMenuRowShown() const { return _tracks[kMenu] && _tracks[kMenu]->IsWindowVisible(); }

void Timeline::UpdateMenuRow() {
    ClipList* list = CurrentList();
    Track* menu = _tracks[kMenu].get();
    Track* video = _tracks[kVideo1].get();
    if (!list || !menu || !video) return;
    const bool has_items = list->HasDiscMenuItems();
    // Acts just when the menu row's visibility differs from what the list needs, because the new
    // place of Video_1 is worked out from its present one.
    if (has_items && !IsMenuRowShown()) {
        menu->ShowWindow(SW_SHOW);
        video->MoveTo(Video1WithMenu(video->GetLayoutRect(), menu->GetLayoutRect()));
    } else if (!has_items && IsMenuRowShown()) {
        menu->ShowWindow(SW_HIDE);
        video->MoveTo(Video1WithoutMenu(video->GetLayoutRect(), menu->GetLayoutRect()));
    }
}

void Timeline::UpdateOverlayRows() {
    ClipList* list = CurrentList();
    bool wanted = false;
    if (list)
        for (const auto& clip : list->Clips())
            if (clip->GetTrack() == kVideo2 || clip->GetTrack() == kAudio2) {
                wanted = true;
                break;
            }
    // The setting can show the rows while they are empty, but it can't hide them while a clip lies
    // on one.
    if (Settings* settings = GetSettings(); settings && settings->GetShowOverlayTrack()) wanted = true;
    if (wanted)
        ShowOverlayRows();
    else
        HideOverlayRows();
    if (_tab) _tab->UpdateLabels();
}

namespace {

// The volume tool, while it is the toolbox's current tool, shows a strip for each shown sound row.
void LayOutVolumeTool(int strips) {
    if (ToolboxPanel* toolbox = GetToolboxPanel(false)) toolbox->LayOutVolumeTool(strips);
}

}  // namespace

void Timeline::ShowOverlayRows() {
    if (IsOverlayShown() || !_tracks[kVideo2]) return;
    Rows rows{};
    // The rows count from where they stand now, so a Video_1 row already enlarged for a hidden
    // menu row is taken into account. A row that was not created lends its home rectangle, which
    // keeps the set complete.
    for (int t = 0; t < kRowCount; ++t) rows[t] = _tracks[t] ? _tracks[t]->GetLayoutRect() : _home[t];
    rows[kVideo2] = _home[kVideo2];
    rows[kAudio2] = _home[kAudio2];
    const Rows laid = WithOverlayRows(rows, kSeparatorHeight, 0, IsMenuRowShown());
    for (int t : {kVideo1, kAudio1, kVideo2, kAudio2, kGraphic, kSoundEffect, kMusic})
        if (_tracks[t]) {
            _tracks[t]->MoveTo(laid[t]);
            _tracks[t]->ShowWindow(SW_SHOW);
        }
    // Has to follow the loop above: the buttons take their places from the rows' new rectangles,
    // and those of the overlay rows are placed only once IsOverlayShown is true.
    LayoutHeaderButtons();
    Invalidate(FALSE);
    // Two audio rows, sound effects and music.
    LayOutVolumeTool(4);
}

void Timeline::HideOverlayRows() {
    if (!IsOverlayShown()) return;
    for (int t : {kVideo1, kAudio1, kGraphic, kSoundEffect, kMusic})
        if (_tracks[t]) _tracks[t]->RestoreLayout();
    // The home rectangle of Video_1 leaves room for the menu row, so while that row is hidden
    // Video_1 has to be fitted again, starting from home and not from its overlay layout.
    if (!IsMenuRowShown() && _tracks[kVideo1] && _tracks[kMenu])
        _tracks[kVideo1]->MoveTo(Video1WithoutMenu(_home[kVideo1], _tracks[kMenu]->GetLayoutRect()));
    // Hidden before LayoutHeaderButtons runs, which looks at the visibility of Video_2 to decide
    // whether the overlay buttons are placed or hidden.
    for (int t : {kVideo2, kAudio2})
        if (_tracks[t]) _tracks[t]->ShowWindow(SW_HIDE);
    LayoutHeaderButtons();
    Invalidate(FALSE);
    LayOutVolumeTool(3);
}

void Timeline::PlaceRowButtons(int track, bool with_mute) {
    if (!_tracks[track]) return;
    DibButton *lock = nullptr, *mute = nullptr;
    // Finds the row's lock button and, if it has one, its mute button in the header table; the
    // other pointer stays null.
    for (HeaderButton& header : _header)
        if (header.track == track) (header.mute ? mute : lock) = &header.button;
    if (!lock || !lock->m_hWnd) return;
    RECT button{};
    // The size of the lock button serves for both, and the move below keeps sizes as they are.
    lock->GetWindowRect(&button);
    const int bw = button.right - button.left, bh = button.bottom - button.top;
    const auto at = PlaceHeaderButtons(_tracks[track]->GetLayoutRect(), _header_column, bw, bh, with_mute && mute, false);
    // SWP_SHOWWINDOW brings back buttons that LayoutHeaderButtons hid while the overlay rows were
    // off.
    lock->SetWindowPos(nullptr, at.lock.x, at.lock.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    lock->Invalidate(FALSE);
    if (with_mute && mute && mute->m_hWnd) {
        mute->SetWindowPos(nullptr, at.mute.x, at.mute.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
        mute->Invalidate(FALSE);
    }
}

void Timeline::LayoutHeaderButtons() {
    PlaceRowButtons(kVideo1, false);
    PlaceRowButtons(kAudio1, true);
    if (IsOverlayShown()) {
        PlaceRowButtons(kVideo2, false);
        PlaceRowButtons(kAudio2, true);
    } else {
        for (HeaderButton& header : _header)
            if ((header.track == kVideo2 || header.track == kAudio2) && header.button.m_hWnd)
                header.button.ShowWindow(SW_HIDE);
    }
    PlaceRowButtons(kGraphic, false);
    PlaceRowButtons(kSoundEffect, true);
    PlaceRowButtons(kMusic, true);
}

void Timeline::UpdateHeaderButtons() {
    ClipList* list = CurrentList();
    if (!list) return;
    for (HeaderButton& header : _header) {
        if (!header.button.m_hWnd) continue;
        // These are brought up to date when the rows appear, because both refresh methods run
        // UpdateOverlayRows before this one.
        if ((header.track == kVideo2 || header.track == kAudio2) && !IsOverlayShown()) continue;
        header.button.SetChecked(header.mute ? list->IsTrackMuted(header.track) : list->IsTrackLocked(header.track));
    }
    if (_tab) _tab->UpdateLabels();
}

void Timeline::OnHeaderButton(UINT id) {
    for (HeaderButton& header : _header) {
        if (header.id != id) continue;
        const bool on = !header.button.IsChecked();
        // Set at once for a prompt response. In a visible window RefreshAll then sets the button
        // again from the list, so it ends up showing the list's state even if the command changed
        // nothing.
        header.button.SetChecked(on);
        if (header.mute)
            TrackMuteCommand(header.track, on).Execute();
        else
            LockTrackCommand(header.track, on).Execute();
        RefreshAll();
        return;
    }
}

// Applies the present scale again, which renews what also depends on other state, such as the
// scroll bar's range from the movie's duration.
void Timeline::ResetScale() { SetTimeScale(_scale.GetOrigin(), _scale.GetVisibleDuration()); }

void Timeline::RefreshRows() {
    PublishRenderView();
    for (auto& track : _tracks)
        if (track && track->m_hWnd) track->Invalidate(FALSE);
    UpdateScrollBar();
}

// Brings the window into line with the movie and paints it before returning, whereas Refresh
// leaves the painting to later messages. A hidden window counts as done and returns true; false
// means that a refresh was already running.
bool Timeline::RefreshAll() {
    if (!m_hWnd || !IsWindowVisible()) return true;
    if (g_refreshing) return false;
    g_refreshing = true;
    // The waveform worker takes the movie's lock before the manager's: so does the refresh.
    MovieLock movie;
    // Starts without a mutex and takes one if there is a manager. Declared outside the test so
    // that the lock lasts until the method returns.
    std::unique_lock<CriticalSection> waveforms;
    if (_waveforms) waveforms = std::unique_lock(_waveforms->GetLock());
    // The order matters: laying out the overlay rows asks whether the menu row is shown, and the
    // header buttons ask whether the overlay rows are.
    TakeViewStateScale();
    UpdateMenuRow();
    UpdateOverlayRows();
    UpdateHeaderButtons();
    // The rows stand where they are drawn now: queue the shown sound clips whose waveform is missing.
    if (_waveforms) _waveforms->Update();
    // UpdateWindow paints at once what has been invalidated before; it does not invalidate
    // anything itself.
    if (_ruler && _ruler->m_hWnd) _ruler->UpdateWindow();
    for (int t : {kMenu, kVideo1, kAudio1, kVideo2, kAudio2, kGraphic, kSoundEffect, kMusic})
        if (_tracks[t] && _tracks[t]->m_hWnd) _tracks[t]->UpdateWindow();
    if (_scroll_bar.m_hWnd) _scroll_bar.UpdateWindow();
    GetViewState().EndWaitCursor();
    g_refreshing = false;
    SetActive(true, false);
    return true;
}

// Draws the piece of the view's background that lies under `rect`, given in the timeline's
// coordinates, to the point `at` of `dc`. A row can thus pass its own place with the point 0, 0
// and join the picture around it without a seam.
void Timeline::DrawBackground(CDC* dc, const RECT& rect, POINT at) {
    if (_background.IsValid()) {
        RECT target{at.x, at.y, at.x + rect.right - rect.left, at.y + rect.bottom - rect.top};
        // Back to the picture's coordinates, the reverse of the shift made in InitializeSkin: 30
        // in the window is 130 in the picture when the frame starts at 100.
        const POINT source{rect.left + _frame.left, rect.top + _frame.top};
        _background.Draw(dc, &target, &source);
    } else {
        dc->FillSolidRect(at.x, at.y, rect.right - rect.left, rect.bottom - rect.top, GetUi()->GetColor655360());
    }
}

void Timeline::OnPaint() {
    CPaintDC dc(this);
    RECT client{};
    GetClientRect(&client);
    DrawBackground(&dc, client, {0, 0});
    const uint32_t line = GetUi()->ColorOf(kSeparatorColourKey);
    // Draws a line below each of these rows that is visible; skipping hidden ones keeps their
    // lines out of the rows that now take up the space. Music and the menu row get none.
    for (int t : {kVideo1, kAudio1, kVideo2, kAudio2, kGraphic, kSoundEffect}) {
        if (!_tracks[t] || !_tracks[t]->IsWindowVisible()) continue;
        const RECT& row = _tracks[t]->GetLayoutRect();
        dc.FillSolidRect(_home[kVideo1].left - 1, row.bottom, row.right - row.left + 1, kSeparatorHeight, line);
    }
}

void Timeline::TrackRubberBand(Track* track, UINT flags, int x, int y) {
    MovieViewTracker tracker(static_cast<int32_t>(flags));
    // When the tracker reports no selection, no command is run and the present selection stays.
    if (!tracker.TrackRubberBand(track, CPoint(x, y), TRUE)) return;
    RECT rect = tracker.m_rect;
    // The tracker works in the row's coordinates, but the rectangle can reach over several rows,
    // so it is converted by way of the screen to those of the timeline, as SelectViaRectangle
    // expects.
    track->ClientToScreen(&rect);
    ScreenToClient(&rect);
    MovieSelectViaTrackerRectCommand(rect, static_cast<int32_t>(flags)).Execute();
}

void Timeline::ShowDropMarkers(int x1, int x2, int32_t track, int kind) {
    ClipList* list = Movie::GetCurrentClipList();
    const COLORREF colour = GetUi()->ColorOf(DropMarkerColorKey(kind));
    // -1 equals no row number, so a row that is not linked marks itself alone. The rows left out
    // of the pair are erased below, which clears the marks of the row the pointer came from.
    const int32_t partner = list && TrackInfo::IsPairLinked(track, *list) ? TrackInfo::GetPartnerTrack(track) : -1;
    for (int t = 0; t < kRowCount; ++t) {
        if (!_tracks[t]) continue;
        if (t == track || t == partner)
            _tracks[t]->ShowDropMarkers(x1, x2, colour);
        else
            _tracks[t]->EraseDropMarkers();
    }
}

bool Timeline::SnapDropTime(ClipList& dragged, Timecode& time, int32_t& track) {
    ClipList* list = Movie::GetCurrentClipList();
    // A held Shift key turns snapping off; GetKeyState is negative while the key is down.
    if (!list || !GetTrackWnd(track) || GetKeyState(VK_SHIFT) < 0) return false;
    const DropRules rules(*list);
    const Timecode tolerance(_snap_tolerance);
    const bool has_video = std::any_of(dragged.Clips().begin(), dragged.Clips().end(), [](const auto& clip) {
        return clip->GetAssetType() == asset_type::kScene;
    });
    // A scene dropped on the Graphic row while the overlay rows are hidden goes to Video_2
    // instead. The result is true even if the time did not snap, because the track has changed.
    if (track == kGraphic && has_video && !IsOverlayShown()) {
        track = kVideo2;
        Timecode snapped = time;
        if (rules.SnapTime(kVideo1, snapped, dragged, tolerance)) time = snapped;
        return true;
    }
    // The rules work on a copy, so `time` changes only on success. The target row is tried first
    // and Video_1 second.
    Timecode snapped = time;
    if (rules.SnapTime(track, snapped, dragged, tolerance) ||
        (track != kVideo1 && rules.SnapTime(kVideo1, snapped, dragged, tolerance))) {
        time = snapped;
        return true;
    }
    return false;
}

void Timeline::EraseDropMarkers() {
    for (auto& track : _tracks)
        if (track) track->EraseDropMarkers();
}

// ---- MovieView -------------------------------------------------------------------------------------

void Timeline::ClearHighlight() {
    for (auto& track : _tracks)
        if (track) track->ClearShownSelection();
}

Timecode Timeline::SelectViaKeyboard(int32_t kind, bool extend) { return RunKeyboardRule(1, kind, extend); }

Timecode Timeline::SelectViaMouseClick(int32_t clip_index, int32_t flags, bool preview) {
    return RunClickRule(clip_index, flags, preview);
}

Timecode Timeline::SelectViaRectangle(const RECT& rect, int32_t flags, bool preview) {
    CRect r(rect);
    // The rubber band may have been drawn up or to the left, which leaves its edges swapped.
    r.NormalizeRect();
    ClipList* list = CurrentList();
    if (!list) return -1;
    // A preview marks clips in the rows while the band is being drawn and returns -1; the final
    // call below gathers indexes and lets the selection rule decide. Hidden and locked rows take
    // no part in either.
    if (preview) {
        for (auto& track : _tracks) {
            if (!track || !track->IsWindowVisible() || track->IsLocked()) continue;
            RECT local = r;
            ClientToScreen(&local);
            track->ScreenToClient(&local);
            track->SelectInRect(local, static_cast<UINT>(flags));
        }
        // Comes after the loop, when the hits of all rows are known, and before the redraw, so
        // that linked partners appear together.
        list->SelectPartners(true);
        RedrawChangedClips(false);
        return -1;
    }
    std::vector<int32_t> hits;
    for (auto& track : _tracks) {
        if (!track || !track->IsWindowVisible() || track->IsLocked()) continue;
        RECT local = r;
        ClientToScreen(&local);
        track->ScreenToClient(&local);
        track->CollectClipsInRect(local, hits);
    }
    // Sorted first because unique drops equal neighbours only; an index reported twice would
    // otherwise reach the rule twice.
    std::sort(hits.begin(), hits.end());
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    const Timecode result = RunIndexListRule(hits, flags, false);
    list->ClearDrawnSelection();
    return result;
}

void Timeline::ShowPosition(Timecode position, bool follow) {
    // The view must not scroll away under a trim in progress.
    if (_trimming) return;
    // Done before the marker is placed, since a scroll changes the marker's x. The scroll follows
    // the argument, while the marker takes the view state's position.
    EnsureVisible(position);
    UpdatePositionMarker(-1);
    // A set drop position keeps the selection as it is while playback or seeking moves on.
    if (follow && _drop_position.GetValue() < 0)
        if (Clip* clip = FindClipAtTime(position)) UiSelectClip(clip);
}

void Timeline::ShowClip(int32_t index) {
    ClipList* list = CurrentList();
    if (!list) return;
    Clip* clip = list->GetClipByIndex(index, false);
    if (!clip) return;
    EnsureVisible(clip->GetStart(false));
    UpdatePositionMarker(-1);
}

// Invalidates and lets Windows paint later. Unlike RefreshAll it takes no locks, queues no
// waveforms and also runs while the window is hidden.
void Timeline::Refresh() {
    SetActive(true, false);
    TakeViewStateScale();
    UpdateMenuRow();
    UpdateOverlayRows();
    UpdateHeaderButtons();
    RefreshRows();
    if (_ruler && _ruler->m_hWnd) _ruler->Invalidate(FALSE);
}

void Timeline::RedrawChangedClips(bool mark) {
    for (auto& track : _tracks)
        if (track) track->UpdateShownSelection(mark);
    UpdateScrollBar();
}

void Timeline::RedrawClip(Clip* clip) {
    if (!clip) return;
    if (Track* track = GetTrackWnd(clip->GetTrack())) track->InvalidateClip(*clip);
}

bool Timeline::CanPageForward() { return GetScrollLimit() > _scale.GetOrigin() + GetVisibleSpan(); }
bool Timeline::CanPageBack() { return _scale.GetOrigin() > 0; }
// A page is the time the Video_1 row covers, not the longer duration of the ruler, so no stretch
// of the movie is skipped between two pages.
void Timeline::PageForward() { SetOrigin(_scale.GetOrigin() + GetVisibleSpan()); }
void Timeline::PageBack() { SetOrigin(std::max(_scale.GetOrigin() - GetVisibleSpan(), 0.0)); }

// The stretch from `start` to `end` over the full height of its row, in screen coordinates. It is
// empty when the row has no window; the clamp keeps the edges of a far stretch within a range that
// drawing can handle.
RECT Timeline::GetRangeRect(int32_t track, Timecode start, Timecode end) {
    RECT r{};
    Track* wnd = GetTrackWnd(track);
    if (!wnd || !wnd->m_hWnd) return r;
    wnd->GetClientRect(&r);
    r.left = _scale.TimeToX(start.GetValue(), true);
    r.right = _scale.TimeToX(end.GetValue(), true);
    wnd->ClientToScreen(&r);
    return r;
}

// Several rows can have a clip at one time, so there is an order of preference: a clip already
// shown as selected, then one on the row of the first selected clip, then the first in the list.
Clip* Timeline::FindClipAtTime(Timecode time) const {
    ClipList* list = CurrentList();
    if (!list) return nullptr;
    const auto covers = [&](const Clip& clip) {
        // The end is exclusive: of clips from 0 to 100 and 100 to 200, time 100 finds the second.
        // Clips on locked rows are left out.
        return !list->IsTrackLocked(clip.GetTrack()) && clip.GetStart(true) <= time && time < clip.GetEnd(true);
    };
    for (const auto& clip : list->Clips())
        if (clip->IsShownSelected() && covers(*clip)) return clip.Get();
    // Without a selected clip this stays -1 and the next loop finds nothing, as a clip in a row
    // has a number from 0 up.
    int32_t selected_track = -1;
    for (const auto& clip : list->Clips())
        if (clip->IsSelected()) {
            selected_track = clip->GetTrack();
            break;
        }
    for (const auto& clip : list->Clips())
        if (clip->GetTrack() == selected_track && covers(*clip)) return clip.Get();
    for (const auto& clip : list->Clips())
        if (covers(*clip)) return clip.Get();
    return nullptr;
}

// ---- Messages --------------------------------------------------------------------------------------

void Timeline::ShowWithTabs(bool show) {
    ShowWindow(show ? SW_SHOW : SW_HIDE);
    if (_tab && _tab->m_hWnd) _tab->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void Timeline::OnShowWindow(BOOL show, UINT status) {
    MovieView::OnShowWindow(show, status);
    if (_tab && _tab->m_hWnd) _tab->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void Timeline::OnMButtonUp(UINT, CPoint) {
    if (PlayerPanel* player = GetPlayerPanel())
        player->OnPlayPause();
}

INT_PTR Timeline::OnToolHitTest(CPoint point, TOOLINFO* info) const {
    const INT_PTR tool = MovieView::OnToolHitTest(point, info);
    if (tool == kRulerId && _ruler) {
        // Handed over now because the request for the text brings no point with it; the ruler
        // chooses its tip by this one.
        _ruler->SetToolTipPoint(point.x, point.y);
        // Without the flag the tip is not centred under the whole ruler, which is as wide as the
        // view.
        if (info) info->uFlags &= ~TTF_CENTERTIP;
    }
    return tool;
}

std::string Timeline::ToolTipText(HWND control) {
    const std::string text =
        ::GetDlgCtrlID(control) == static_cast<int>(kRulerId) && _ruler ? _ruler->GetToolTipText() : std::string();
    // An empty text from the ruler, like any other control, falls back to the tip for the
    // control's id.
    return text.empty() ? ControlIdTip(control) : text;
}

BOOL Timeline::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    // The test relies on the header buttons' ids lying together in this range; an id within it
    // that has no table entry is taken without effect.
    if (id >= kMuteAudio1 && id <= kLockMusic) {
        OnHeaderButton(id);
        return TRUE;
    }
    if (id == kCancel) {
        // Cancel ends whichever mouse action is under way. The ruler is told without being asked
        // about its state, while Video_1 is asked first.
        if (_ruler) {
            _ruler->CancelZoom();
            _ruler->EndMarkerDrag();
        }
        if (_tracks[kVideo1] && _tracks[kVideo1]->IsMouseActionActive()) _tracks[kVideo1]->CancelMouseAction();
        return TRUE;
    }
    return MovieView::OnCommand(wparam, lparam);
}

LRESULT Timeline::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case kMsgThumbnailMade:
            // The clip is looked for by its address only: it may have left the movie meanwhile.
            if (ClipList* list = Movie::GetCurrentClipList())
                for (const auto& clip : list->Clips())
                    if (reinterpret_cast<WPARAM>(clip.Get()) == wparam) {
                        RedrawClip(clip.Get());
                        break;
                    }
            return 0;
        case MSG_SLIDER_MOVED:
            // During a drag, a report of the position the view already has is dropped, so that it
            // does not run a scroll command that changes nothing.
            if (!(static_cast<double>(lparam) == _scale.GetOrigin() && _scroll_bar.IsDragging())) {
                SettlePlayer();
                ScrollTimelineCommand(static_cast<double>(lparam)).Execute();
                TakeViewStateScale();
            }
            return 0;
        case MSG_STEP:
            switch (static_cast<UINT>(wparam)) {
                case kScrollRight: ScrollRight(); break;
                case kScrollLeft: ScrollLeft(); break;
                case kZoomOut: ZoomOutStep(); break;
                case kZoomIn: ZoomInStep(); break;
                default: break;
            }
            return 0;
        case MSG_SLIDER_PAGE:
            // A nonzero wparam pages forward. Asking first keeps a page command from being run at
            // either end, where the view could not move.
            if (wparam ? CanPageForward() : CanPageBack()) {
                if (wparam)
                    MovieNextPageCommand().Execute();
                else
                    MoviePrevPageCommand().Execute();
            }
            return 0;
        default: break;
    }
    return MovieView::WindowProc(message, wparam, lparam);
}

}  // namespace fw
