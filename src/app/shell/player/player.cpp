/*
 * Plays one playee at a time (the movie's, a file's or one the caller brings) through a single
 * preview graph, and keeps the buttons, slider, time code and volume of the panel in step with it.
 * A change of list or playee marks the player stale, and ReloadIfStale later gives the graph the
 * list, under the graph's lock. A position timer drives everything that moves: it reads the
 * playee's position, makes the seeks that stand for fast play, loops disc menus and tells the
 * owner window the time. Buttons, keys and menu entries arrive in OnCommand and mostly run command
 * objects. Each mode pairs a skin with a set of visible control groups, and a skin's controls are
 * made the first time it loads. Shutdown takes playees, locator and graph apart in a fixed order
 * and must come before the members are destroyed.
 */
#include "app/shell/player/player.h"

#include <algorithm>
#include <cmath>

#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/graph/graph_controller.h"
#include "app/uikit/onscreen_target.h"
#include "app/graph/preview_graph.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/disc_menu.h"
#include "app/model/menu_helper.h"
#include "app/model/movie.h"
#include "app/model/movie_format.h"
#include "app/model/scene.h"
#include "app/model/track_info.h"
#include "app/foundation/capture_services.h"
#include "app/shell/kestova_app.h"
#include "app/uikit/movie_panel.h"
#include "app/uikit/playee.h"
#include "app/shell/player/player_commands.h"
#include "app/uikit/fonts.h"
#include "app/uikit/ui_colors.h"
#include "app/views/timeline/timeline.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/dib_section.h"
#include "platform/graph/interfaces.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"
#include "platform/ui/menu.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// The player constructed last. The destructor clears it only while it still names the object being
// destroyed, so a newer player keeps its place.
Player* s_current = nullptr;

// Skin keys of the edit skin.
constexpr uint32_t kPanelKey = 0x00FF00;
constexpr uint32_t kVideoKey = 0x00FFFF;
constexpr uint32_t kPlayRef = 0xFF0000, kStartRef = 0xFF0A00, kReverseRef = 0xFF1400, kForwardRef = 0xFF1E00;
constexpr uint32_t kMuteKey = 0xFF3C00, kMenuPreviewKey = 0xFF2800, kFullScreenKey = 0xFF3200;
constexpr uint32_t kPositionWindowKey = 0x0000FF, kPositionThumbKey = 0xFF6400;
constexpr uint32_t kVolumeWindowKey = 0x000AFF, kVolumeThumbKey = 0xFF5A00;
constexpr uint32_t kTimecodeKey = 0x0AFFFF, kTimecodeFieldKey = 0x000000;
constexpr uint32_t kTimecodeUpKey = 0xFF4600, kTimecodeDownKey = 0xFF5000;
// The capture skin's places.
constexpr uint32_t kCaptureTimeLabelKey = 0x000000, kCaptureCountLabelKey = 0x141414;
constexpr uint32_t kCaptureTimeKey = 0x0AFFFF, kCaptureTimeTextKey = 0x0A0A0A;
constexpr uint32_t kCaptureCountKey = 0x14FFFF, kCaptureCountTextKey = 0x1E1E1E;
constexpr uint32_t kTunerKey = 0xFF1E00;
// Colour-table keys of the labels and of the time code and counter.
constexpr uint32_t kSkinTextColorKey = 0x003200, kCaptureTextColorKey = 0x003C00;
// The disc-menu skin's navigation buttons, in the order of the panel's button array.
struct MenuButtonPlace {
    UINT id;
    UINT caption;
    uint32_t key;
};
// Row i dresses _menu_buttons[i] in CreateMenuControls, which walks the array and not this table:
// the table needs a row for each element of the array.
constexpr MenuButtonPlace kMenuButtonPlaces[] = {
    {Player::kRootMenuButton, ids::kPlayerRootMenuCaption, 0xFF3C00},
    {Player::kReturnMenuButton, ids::kPlayerReturnMenuCaption, 0xFF5000},
    {Player::kMenuLeftButton, ids::kPlayerMenuLeftCaption, 0xFF5A00},
    {Player::kMenuUpButton, ids::kPlayerMenuUpCaption, 0xFF4600},
    {Player::kMenuRightButton, ids::kPlayerMenuRightCaption, 0xFF6E00},
    {Player::kMenuDownButton, ids::kPlayerMenuDownCaption, 0xFF8200},
    {Player::kMenuActivateButton, ids::kPlayerMenuActivateCaption, 0xFF6400},
    {Player::kPrevChapterButton, ids::kPlayerPrevChapterCaption, 0xFF7800},
    {Player::kNextChapterButton, ids::kPlayerNextChapterCaption, 0xFF8C00},
};
// Caption ids.
constexpr UINT kPlayCaption = 2995, kStartCaption = 2993, kReverseCaption = 3013, kForwardCaption = 3017;
constexpr UINT kMuteCaption = 3014, kMenuPreviewCaption = 3015, kFullScreenCaption = 3016;
// Commands that reach the panel from the menus and accelerators.
constexpr UINT kCommandFullScreen = ids::kCommandFullScreen,
               kCommandPlayOrStopCapture = ids::kCommandPlayPause,
               kCommandLeaveFullScreen = ids::kCommandLeaveFullScreen;
constexpr UINT kCommandStop = ids::kCommandPlayerStop, kCommandNextFrame = ids::kCommandNextFrame,
               kCommandPrevFrame = ids::kCommandPrevFrame;
constexpr UINT kCommandFaster = ids::kCommandPlayerFaster,
               kCommandReverseFaster = ids::kCommandPlayerReverseFaster;
constexpr UINT kCommandPrevChapter = ids::kCommandPreviousChapter,
               kCommandNextChapter = ids::kCommandNextChapter;
// Context menu texts.
constexpr UINT kPauseText = 2848, kPlayText = 2849, kStartText = 2850, kReverseText = 2851, kForwardText = 2852;
constexpr UINT kFullScreenText = 2853;
constexpr UINT kPauseToolTip = 1801, kMenuPreviewPressedToolTip = 50640;
constexpr UINT kProgressCaption = 54209;
constexpr uint32_t kProgressRef = 0xFF14FF, kCaptionKey = 0x000000;

// How long one scan tick waits for the graph to finish its last state change. A tick that waits in
// vain is skipped, and the next one catches up.
constexpr LONG kScanStateTimeoutMs = 200;
// How long OnEndOfPlayee waits for the graph to settle before it restarts or stops. The wait holds
// up the window's thread, so it is also the longest time the panel can stand still there.
constexpr LONG kEndStateTimeoutMs = 2000;

// The place of a skin in _skin_loaded, counted from kEditSkin. Nothing is checked here:
// LoadModeSkin tests the range before it uses the result, while the other callers pass
// kProgressSkin itself.
int SkinIndex(uint32_t skin) { return static_cast<int>(skin - Player::kEditSkin); }

// Without an application object the answer is no, so a player used on its own goes on working.
bool ShuttingDown() {
    KestovaApp* app = GetApp();
    return app && app->IsShuttingDown();
}

bool Initializing() {
    KestovaApp* app = GetApp();
    return app && app->IsInitializing();
}

void SuspendBackgroundWork() {
    if (KestovaApp* app = GetApp()) app->SuspendBackgroundWork();
}

void ResumeBackgroundWork() {
    if (KestovaApp* app = GetApp()) app->ResumeBackgroundWork();
}

// The next rate of a cycle after `rate` truncated to an integer; `first` for any rate outside it.
int NextInCycle(double rate, std::initializer_list<int> cycle, int first) {
    // The cast drops the fraction, so a rate of 2.7 counts as 2.
    const int current = static_cast<int>(rate);
    const int* begin = cycle.begin();
    // The last entry is only ever a result, not a match, as each match needs a successor. With {2,
    // 4, 10, 2} a rate of 4 gives 10 and 10 gives 2 again; a rate of 1 is in no pair and gives
    // `first`.
    for (size_t i = 0; i + 1 < cycle.size(); ++i)
        if (begin[i] == current) return begin[i + 1];
    return first;
}

// The largest rectangle of the picture's shape, `aspect_x` by `aspect_y`, centred in `well`. A
// skin drawn for a screen that scales across and down apart gives a well of another shape, and
// the picture must not take that shape.
RECT FitPictureInWell(const RECT& well, int aspect_x, int aspect_y) {
    const long width = well.right - well.left, height = well.bottom - well.top;
    // An empty or inverted well comes back as it is.
    if (width <= 0 || height <= 0) return well;
    long fitted_width = width, fitted_height = height;
    // The shapes are compared by cross products, which needs no division. A well of 400 by 240 for
    // a 4:3 picture compares 1200 with 960 and is too wide: the width becomes (960 + 1) / 3 = 320
    // and the picture starts 40 to the right. Adding half the divisor rounds to the nearest pixel.
    if (width * aspect_y > height * aspect_x)
        fitted_width = (height * aspect_x + aspect_y / 2) / aspect_y;
    else
        fitted_height = (width * aspect_y + aspect_x / 2) / aspect_x;
    const long left = well.left + (width - fitted_width) / 2, top = well.top + (height - fitted_height) / 2;
    return RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(left + fitted_width),
                static_cast<LONG>(top + fitted_height)};
}

}  // namespace

// Shared by the players and raised at each reload, so that every load stamps its playee with a new
// number.
int32_t Player::s_reload_counter = 0;

// The width setting is read before any skin loads, so the first video area already has the right
// shape; ReloadIfStale later corrects it from the format of the loaded list.
Player::Player() {
    s_current = this;
    if (Settings* settings = GetSettings()) _wide = settings->IsWideScreen();
}

// Shutdown detaches the playees from the graph first. After that the movie playee can go before
// the graph without either holding on to the other.
Player::~Player() {
    Shutdown();
    _movie_playee.reset();
    _graph.reset();
    if (s_current == this) s_current = nullptr;
}

Player* Player::GetCurrent() { return s_current; }

// ---- Window -------------------------------------------------------------------------------------

bool Player::Create(CWnd* parent, int x, int y) {
    // From here on the controls start disabled, as there is nothing to play yet; SetPlayee and
    // ReloadIfStale enable them. Each is tested for its window first, because a control exists
    // only once its skin has been loaded.
    if (!SkinnedWnd::Create(kWindowId, "Player", parent, x, y, WS_CHILD | WS_CLIPCHILDREN)) return false;
    for (CWnd* control : std::initializer_list<CWnd*>{&_play, &_mute, &_full_screen, &_start, &_reverse, &_forward,
                                                      &_menu_preview})
        if (control->m_hWnd) control->EnableWindow(FALSE);
    if (_volume_slider.m_hWnd) _volume_slider.Enable(false);
    if (_position_slider.m_hWnd) _position_slider.Enable(false);
    if (_timecode.m_hWnd) _timecode.Enable(false);
    // Shutdown tears the graph down but keeps the object, so a panel created again finds it here
    // and goes on with it.
    if (!_graph) {
        _graph = std::make_unique<PreviewGraph>(_video_rect, this);
        if (Movie* movie = Movie::GetCurrent()) _graph->SetPanningMode(movie->GetPanningMode());
    }
    if (!_video_window.m_hWnd) {
        // Drawn from its picture: the frames the tools lend it show, not its name.
        _video_window.Create(0, WS_CHILD | SS_OWNERDRAW, "PlayerStatic", this, _video_rect, POINT{0, 0}, nullptr);
    } else {
        PlaceVideoWindow();
    }
    // The window stays hidden until ShowVideoWindow lends it out; the movie's own picture comes
    // from the graph.
    _video_window.ShowWindow(SW_HIDE);
    // Its ticks reach OnPositionTimer. Without them the slider would stand still, menus would not
    // loop and fast play would not move.
    _timer_id = SetTimer(kPositionTimer, kTimerMs);
    if (_volume_slider.m_hWnd) {
        // The range goes in before the position, so that the slider can hold the value.
        _volume_slider.SetRange(0, 100);
        _volume_slider.SetPos(_volume);
    }
    _graph->SetVideoRect(_video_rect.left, _video_rect.top, _video_rect.right, _video_rect.bottom);
    return true;
}

bool Player::InitializeSkin() { return LoadModeSkin(kEditSkin); }

// Loads a mode's skin, takes the background and the video area from it and lets the skin go again.
// The skin is needed only during this call, so everything the controls want from it must be read
// before FreeSkin. When it returns false, _video_rect and the controls are as they were.
bool Player::LoadModeSkin(uint32_t skin) {
    if (!LoadSkin(skin)) {
        TracePrintf("Player::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!SkinnedWnd::InitializeSkin()) {
        FreeSkin();
        TracePrintf("Player::InitializeSkin - Failed to load skin\n");
        return false;
    }
    // Skin rectangles are in the skin picture's coordinates; taking off the panel's corner makes
    // them the window's own. A skin without a video area leaves the previous one in force.
    RECT panel{}, video{};
    GetSkinRect(GetReferenceLayerName(), kPanelKey, panel);
    if (GetSkinRect(GetReferenceLayerName(), kVideoKey, video))
        _video_rect = FitPictureInWell(RECT{video.left - panel.left, video.top - panel.top, video.right - panel.left,
                                            video.bottom - panel.top},
                                       _wide ? 16 : 4, _wide ? 9 : 3);
    const int index = SkinIndex(skin);
    // Each skin's controls are made once and then merely shown or hidden. Making them again on a
    // later load would create a second set of windows with the same ids.
    if (index >= 0 && index < 4 && !_skin_loaded[static_cast<size_t>(index)]) {
        if (skin == kEditSkin) CreateEditControls();
        if (skin == kProgressSkin) CreateProgressControls();
        if (skin == kMenuSkin) CreateMenuControls();
        if (skin == kCaptureSkin) CreateCaptureControls();
        _skin_loaded[static_cast<size_t>(index)] = true;
    }
    // Drawn at every load and not just the first, since the labels are part of the background
    // picture and not controls.
    if (skin == kCaptureSkin) DrawCaptureLabels();
    FreeSkin();
    return true;
}

void Player::CreateEditControls() {
    // Null when the skin gave no background. The buttons are handed the null pointer; the time
    // code takes the image by reference, so it is not made at all then, and its users test its
    // window.
    const Dib* under = _background_image.IsValid() ? &_background_image : nullptr;
    auto button = [&](DibButton& b, uint32_t flags, UINT id, UINT caption, uint32_t key) {
        b.CreateFromSkin(flags, id, caption, this, _skin, kPanelKey, key, under, DibButton::kNoOffset, false, false);
    };
    button(_play, DibButton::kCheckable, kPlayButton, kPlayCaption, kPlayRef);
    button(_start, DibButton::kCheckable, kStartButton, kStartCaption, kStartRef);
    _reverse.CreateFromSkin(DibButton::kCheckable, kReverseButton, kReverseCaption, this, _skin, kPanelKey, kReverseRef,
                            under, false);
    _forward.CreateFromSkin(DibButton::kCheckable, kForwardButton, kForwardCaption, this, _skin, kPanelKey,
                            kForwardRef, under, false);
    button(_mute, DibButton::kCheckable, kMuteButton, kMuteCaption, kMuteKey);
    button(_menu_preview, DibButton::kCheckable, kMenuPreviewButton, kMenuPreviewCaption, kMenuPreviewKey);
    button(_full_screen, 1, kFullScreenButton, kFullScreenCaption, kFullScreenKey);
    const POINT no_offset{0, 0};
    _position_slider.CreateFromSkin(kPositionSlider, this, _skin, kPositionWindowKey, kPositionThumbKey, true, false,
                                    false, &no_offset);
    _volume_slider.CreateFromSkin(kVolumeSlider, this, _skin, kVolumeWindowKey, kVolumeThumbKey, true, false, false,
                                  &no_offset);
    Ui* ui = GetUi();
    // From the colour table read at start-up (the colour skin itself is no longer loaded here).
    const COLORREF selected_text = ui ? ui->ColorOf(0x002800) : RGB(0x06, 0x23, 0x1D);
    // The fixed colours stand in when there is no Ui object to ask.
    const COLORREF selected_background = ui ? ui->ColorOf(0x003200) : RGB(0x2F, 0xC6, 0xA8);
    const COLORREF normal_text = ui ? ui->ColorOf(0x003C00) : RGB(0xE8, 0xEA, 0xEE);
    if (under)
        _timecode.CreateFromSkin(kTimecodeControl, kTimecodeField, kTimecodeUp, kTimecodeDown, this, _skin, *under,
                                 kTimecodeKey, kTimecodeFieldKey, selected_text, selected_background, normal_text,
                                 CLR_NONE, kTimecodeUpKey, kTimecodeDownKey, false, false, 1);
    if (_timecode.m_hWnd) _timecode.SetMinimum(0);
}

void Player::CreateMenuControls() {
    const Dib* under = _background_image.IsValid() ? &_background_image : nullptr;
    for (size_t i = 0; i < _menu_buttons.size(); ++i) {
        const MenuButtonPlace& place = kMenuButtonPlaces[i];
        _menu_buttons[i].CreateFromSkin(0, place.id, place.caption, this, _skin, kPanelKey, place.key, under,
                                        DibButton::kNoOffset, false, false);
    }
}

// Moves a rectangle from the skin picture's coordinates to the panel's: with the panel at left 10,
// a field at left 30 lands at 20.
RECT PanelRelative(const RECT& r, const RECT& panel) {
    return RECT{r.left - panel.left, r.top - panel.top, r.right - panel.left, r.bottom - panel.top};
}

void Player::CreateCaptureControls() {
    RECT panel{};
    GetSkinRect(GetReferenceLayerName(), kPanelKey, panel);
    // Reads one painted field of the capture skin. When the skin lacks the field, its rectangles
    // stay empty and DrawCaptureInfo skips it; when just the text place is missing, the text gets
    // the whole field.
    const auto area = [&](uint32_t key, uint32_t text_key, RECT& rect, RECT& text, Dib& background) {
        RECT r{}, t{};
        if (!GetWindowReference(key, r)) return;
        rect = PanelRelative(r, panel);
        text = GetWindowReference(text_key, t) ? PanelRelative(t, panel) : rect;
        // The piece of background is cut out with the skin's own coordinates, not the panel's, as
        // it is read from the skin layer. DrawCaptureInfo lays it under the digits at each paint.
        GetLayerImage(GetBackgroundLayerName(), background, r, 24, false);
    };
    area(kCaptureTimeKey, kCaptureTimeTextKey, _capture_time_rect, _capture_time_text, _capture_time_background);
    area(kCaptureCountKey, kCaptureCountTextKey, _capture_count_rect, _capture_count_text, _capture_count_background);
    const Dib* under = _background_image.IsValid() ? &_background_image : nullptr;
    _tuner.CreateFromSkin(0, kTunerButton, ids::kPlayerTunerCaption, this, _skin, kPanelKey, kTunerKey, under,
                          DibButton::kNoOffset, false, false);
    _channel.CreateFromSkin(_skin, this);
}

// Writes the two fixed captions into the panel's background picture, by way of a copy that can be
// drawn on. Without a background, or when the copy fails, the panel simply has no captions.
void Player::DrawCaptureLabels() {
    if (!_background_image.IsValid()) return;
    RECT panel{};
    GetSkinRect(GetReferenceLayerName(), kPanelKey, panel);
    DibSection canvas;
    if (!canvas.Create(&_background_image)) return;
    {
        // The inner block ends the drawing context before the canvas is copied back below.
        DibSectionDC dc(&canvas);
        CFont* old = dc.SelectObject(GetFonts()->GetText15());
        dc.SetBkMode(TRANSPARENT);
        Ui* ui = GetUi();
        dc.SetTextColor(ui ? ui->ColorOf(kSkinTextColorKey) : RGB(0xE8, 0xEA, 0xEE));
        for (const auto& [key, text] : {std::pair{kCaptureTimeLabelKey, ids::kPlayerCaptureTimeLabel},
                                        std::pair{kCaptureCountLabelKey, ids::kPlayerCaptureCountLabel}}) {
            RECT r{};
            if (!GetWindowReference(key, r)) continue;
            RECT at = PanelRelative(r, panel);
            dc.DrawText(AString::LoadResourceString(text), &at, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        // The old font goes back before the context ends, as a font must not stay selected in a
        // context that is going away.
        dc.SelectObject(old);
    }
    // Both forms of the background have to change: the image that later controls are cut from and
    // the bitmap made from it.
    _background_image.Copy(&canvas);
    _background_bitmap.CopyFromDib(_background_image);
}

// Paints the capture time and the frame counter straight on the panel, as neither is a window.
// _layout_flags decides which of them show.
void Player::DrawCaptureInfo(CDC& dc) {
    Ui* ui = GetUi();
    const COLORREF ink = ui ? ui->ColorOf(kCaptureTextColorKey) : RGB(0xE8, 0xEA, 0xEE);
    const auto draw = [&](const RECT& rect, const RECT& text_rect, const Dib& background, const std::string& text) {
        if (rect.right <= rect.left) return;
        // The background covers the old digits first: the fields are invalidated without erasing,
        // so the new text would otherwise land on top of the last one.
        if (background.IsValid()) background.Draw(&dc, &rect);
        CFont* old = dc.SelectObject(GetFonts()->GetFixedFont());
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(ink);
        RECT at = text_rect;
        dc.DrawText(text, &at, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        dc.SelectObject(old);
    };
    if (_layout_flags & kShowCaptureTimecode)
        draw(_capture_time_rect, _capture_time_text, _capture_time_background, _capture_timecode.Format());
    if (_layout_flags & kShowCaptureCount)
        draw(_capture_count_rect, _capture_count_text, _capture_count_background, std::to_string(_capture_count));
}

// Takes the time and count of a running capture. Equal values return at once, so frequent calls
// cost no repaint, and values that arrive before the window exists are kept for its first paint.
void Player::SetCaptureInfo(Timecode timecode, int count) {
    if (timecode == _capture_timecode && count == _capture_count) return;
    _capture_timecode = timecode;
    _capture_count = count;
    if (!m_hWnd) return;
    if (_layout_flags & kShowCaptureTimecode) InvalidateRect(&_capture_time_rect, FALSE);
    if (_layout_flags & kShowCaptureCount) InvalidateRect(&_capture_count_rect, FALSE);
}

// Sets the channel bit afresh from the current capture device, whatever `flags` said before. The
// result can therefore be passed in again, as OnCaptureDeviceChanged does with _layout_flags. The
// tuner bit is cleared and not set again.
int Player::CaptureLayout(int flags) const {
    flags &= ~(kShowChannel | kShowTuner);
    // The TV channel field is the face of a device that tunes; no device here has a tuner button
    // of its own.
    if (TunerCapturer* capturer = CurrentTunerCapturer(); capturer && capturer->HasTuner())
        flags |= kShowChannel;
    return flags;
}

void Player::OnCaptureDeviceChanged() {
    // Mode 1 is the layout that ApplyMode sends through CaptureLayout; in the others the device
    // has no bearing on the controls. SetLayout returns at once if the flags come out the same.
    if (_mode != 1) return;
    SetLayout(CaptureLayout(_layout_flags));
}

void Player::CreateProgressControls() {
    RECT panel{};
    GetSkinRect(GetReferenceLayerName(), kPanelKey, panel);
    // The bar starts hidden, because HideAll loads this skin for its controls whatever mode is
    // coming.
    if (_progress.CreateFromSkin(_skin, "Button reference", "Background", kProgressRef, this, -panel.left, -panel.top,
                                 false, 0))
        _progress.ShowWindow(SW_HIDE);
    // A skin without a caption place leaves _caption_rect empty, and DrawProgressCaption then
    // draws nothing.
    RECT caption{};
    if (GetWindowReference(kCaptionKey, caption)) {
        GetLayerImage("Bitmap", _caption_background, caption, 24, false);
        _caption_rect = RECT{caption.left - panel.left, caption.top - panel.top, caption.right - panel.left,
                             caption.bottom - panel.top};
    }
}

// Shows or hides the bar within the current layout. Both ways put it back to 0 of 100, so a caller
// with another scale must call SetProgressRange after this and not before.
void Player::ShowProgress(bool on) {
    if (!_skin_loaded[static_cast<size_t>(SkinIndex(kProgressSkin))] || !_progress.m_hWnd) return;
    _progress.ShowWindow(on ? SW_SHOW : SW_HIDE);
    _progress.SetRange(0, 100);
    _progress.SetPos(0);
    InvalidateRect(&_caption_rect, FALSE);
    if (on)
        _progress.StartAnimation();
    else
        _progress.StopAnimation();
}

void Player::SetProgress(int percent) {
    if (!_progress.m_hWnd) return;
    _progress.SetPos(percent);
    InvalidateRect(&_caption_rect, FALSE);
}

void Player::SetSecondsRemaining(int seconds) {
    // Any negative number means that the time is not known and is kept as -1, so that -5 after -1
    // causes no repaint.
    if (seconds < 0) seconds = -1;
    if (seconds == _seconds_remaining) return;
    _seconds_remaining = seconds;
    if (m_hWnd) InvalidateRect(&_caption_rect, FALSE);
}

std::string Player::GetProgressCaption() const {
    std::string caption = AString::LoadResourceString(kProgressCaption);
    if (_seconds_remaining < 0) return caption;
    AString duration;
    duration.FormatDuration(_seconds_remaining);
    std::string left = AString::LoadResourceString(ids::kShareTimeLeft);
    // The time replaces the first %s of the text by hand and not by a format call; a text without
    // the mark is added unchanged.
    if (const auto at = left.find("%s"); at != std::string::npos) left.replace(at, 2, duration);
    return caption + "  " + left;
}

void Player::SetProgressRange(int low, int high) {
    if (_progress.m_hWnd) _progress.SetRange(low, high);
}

// Draws the caption over its own piece of background, so a shorter text leaves nothing of a longer
// one behind.
void Player::DrawProgressCaption(CDC& dc) {
    if (!IsProgressShown() || _caption_rect.right <= _caption_rect.left) return;
    if (_caption_background.IsValid()) _caption_background.Draw(&dc, &_caption_rect);
    CFont* old = dc.SelectObject(GetFonts()->GetText14());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0xE8, 0xEA, 0xEE));
    RECT text = _caption_rect;
    dc.DrawText(GetProgressCaption(), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc.SelectObject(old);
}

void Player::OnPaint() {
    CPaintDC dc(this);
    DrawProgressCaption(dc);
    DrawCaptureInfo(dc);
}

void Player::Show(int show_command) {
    // Remembered for SetMode, whose short way applies only to a panel last shown with SW_SHOW,
    // which is 5.
    _shown = show_command;
    ShowWindow(show_command);
}

// ---- Layouts ------------------------------------------------------------------------------------

void Player::SetMode(int mode) {
    // Asking again for the current mode just shows the window and keeps the progress and layout as
    // they are. Mode 4 goes the full way each time.
    if (mode == _mode && mode != 4 && _shown == 5) {
        ShowWindow(SW_SHOW);
        return;
    }
    // The order counts: HideAll clears the flags, so that SetLayout does not take the new layout
    // for the old one, and ApplyMode still needs the previous _mode to tell a change from 2 to 3.
    // The new mode is therefore stored last.
    HideAll();
    // The time left belongs to the job shown before and must not appear beside the next one.
    _seconds_remaining = -1;
    ApplyMode(mode);
    _mode = mode;
    Invalidate();
}

void Player::HideAll() {
    // The progress bar exists from here on.
    if (!_skin_loaded[static_cast<size_t>(SkinIndex(kProgressSkin))]) LoadModeSkin(kProgressSkin);
    // Each control group has one bit, and kShowTuner is the highest. A new group above it would be
    // left out here and in SetLayout until the limit moves.
    for (int flag = 1; flag <= kShowTuner; flag <<= 1) ShowGroup(flag, false);
    if (_progress.m_hWnd) {
        _progress.ShowWindow(SW_HIDE);
        _progress.SetRange(0, 100);
        _progress.SetPos(0);
        _progress.StopAnimation();
        InvalidateRect(&_caption_rect, FALSE);
    }
    _layout_flags = 0;
}

// Loads the skin of a mode and shows its groups. _mode is still the previous mode when SetMode
// calls, and the same mode when Relayout does.
void Player::ApplyMode(int mode) {
    struct ModeLayout {
        uint32_t skin;
        int flags;
    };
    // The position in the table is the mode number, from 0 to 6. Modes 2 and 3 share the edit skin
    // and differ in the one bit 0x20.
    static constexpr ModeLayout kLayouts[] = {{kProgressSkin, 0},     {kCaptureSkin, 0x600}, {kEditSkin, 0x7F},
                                              {kEditSkin, 0x5F},      {kMenuSkin, 0xE4},     {kProgressSkin, 0x100},
                                              {kCaptureSkin, 0x800}};
    if (mode < 0 || mode > 6) return;
    const ModeLayout& layout = kLayouts[mode];
    // Going from 2 to 3 needs no new skin. Relayout in mode 3 does load it, as _mode is 3 by then,
    // and so gets the video area for a changed picture shape.
    if (!(mode == 3 && _mode == 2)) {
        LoadModeSkin(layout.skin);
    }
    if (mode != 0) SetLayout(mode == 1 ? CaptureLayout(layout.flags) : layout.flags);
    if (_video_window.m_hWnd) {
        PlaceVideoWindow();
        // A lent video area stays on screen: its borrower (a capture preview, a device's picture)
        // draws into it and gives it back only through ShowVideoWindow.
        _video_window.ShowWindow(_video_area_lent ? SW_SHOW : SW_HIDE);
    }
}

// Shows or hides the windows of one bit. Groups whose skin has not been loaded have no windows yet
// and are passed over, which lets HideAll run through all bits at any time.
void Player::ShowGroup(int flag, bool show) {
    auto set = [show](CWnd& window) {
        if (window.m_hWnd) window.ShowWindow(show ? SW_SHOW : SW_HIDE);
    };
    switch (flag) {
        case kShowTimecode: set(_timecode); break;
        // The bit is part of the layouts but has no window of its own here.
        case kShowTimecodeSecond: break;
        case kShowTransport:
            set(_play), set(_start), set(_reverse), set(_forward);
            break;
        case kShowVolume: set(_volume_slider), set(_mute); break;
        case kShowSlider: set(_position_slider); break;
        case kShowFullScreen: set(_full_screen); break;
        case kShowMenuPreview: set(_menu_preview); break;
        case kShowMenuButtons:
            for (DibButton& button : _menu_buttons) set(button);
            break;
        case kShowProgress: set(_progress); break;
        // The capture fields are painted, so `show` plays no part: the repaint reads _layout_flags
        // and draws the field or leaves it out.
        case kShowCaptureTimecode: InvalidateRect(&_capture_time_rect, FALSE); break;
        case kShowCaptureCount: InvalidateRect(&_capture_count_rect, FALSE); break;
        case kShowChannel: set(_channel); break;
        case kShowTuner: set(_tuner); break;
        default: break;
    }
}

void Player::SetLayout(int flags) {
    // A layout of the menu preview bit alone makes sense just for the movie; another playee gets
    // the flags of mode 2 instead.
    if (flags == kShowMenuPreview && !IsMoviePlayee(_playee)) flags = 0x7F;
    if (flags == _layout_flags) return;
    for (int flag = 1; flag <= kShowTuner; flag <<= 1) ShowGroup(flag, (flags & flag) != 0);
    // Stored before the redraw, because RDW_UPDATENOW paints at once and DrawCaptureInfo reads the
    // flags during that paint.
    _layout_flags = flags;
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// Builds the current mode again after the picture's shape changed. ApplyMode computes the new
// video area, so the graph can be told of it only afterwards. SetLayout mostly returns early here,
// as the flags are the same, hence the redraw at the end.
void Player::Relayout() {
    ApplyMode(_mode);
    Invalidate();
    UpdateVideoPosition();
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// Switches the picture between 16:9 and 4:3 and stores the choice as the setting that the next
// player starts from. _wide changes before Relayout, as LoadModeSkin fits the video area by it.
void Player::SetWide(bool wide) {
    if (wide == _wide) return;
    _wide = wide;
    if (Settings* settings = GetSettings()) settings->SetVideoAspect(wide ? 1 : 0);
    Relayout();
}

void Player::PlaceVideoWindow() {
    const int width = _video_rect.right - _video_rect.left, height = _video_rect.bottom - _video_rect.top;
    _video_window.MoveWindow(_video_rect.left, _video_rect.top, width, height, FALSE);
    const DibSection& picture = _video_window.Picture();
    // The picture is replaced only when its size no longer fits, so that moving the window keeps a
    // frame that a borrower has drawn.
    if (!picture.IsValid() || picture.Width() != width || picture.Height() != height) {
        _video_window.CreateImage(RECT{0, 0, width, height}, static_cast<const Dib*>(nullptr));
        _video_window.Invalidate(FALSE);
    }
}

void Player::UpdateVideoPosition() {
    if (_graph) _graph->SetVideoRect(_video_rect.left, _video_rect.top, _video_rect.right, _video_rect.bottom);
}

// Switches the controls for a list that can or cannot be played. Rewinding and scanning depend on
// the playee too; without a playee they count as possible.
void Player::EnableControls(bool on) {
    auto enable = [](CWnd& window, bool state) {
        if (window.m_hWnd) window.EnableWindow(state ? TRUE : FALSE);
    };
    enable(_play, on), enable(_mute, on), enable(_full_screen, on), enable(_menu_preview, on);
    if (_volume_slider.m_hWnd) _volume_slider.Enable(on);
    if (_timecode.m_hWnd) _timecode.Enable(on);
    enable(_start, on && (!_playee || _playee->CanRewind()));
    const bool scan = on && (!_playee || _playee->CanScan());
    enable(_reverse, scan), enable(_forward, scan);
    if (_position_slider.m_hWnd) _position_slider.Enable(scan);
    // Comes last, because the preview button was enabled above with the rest and stays so only
    // when the list holds a menu and the movie is playing.
    if (on) UpdateMenuPreviewButton();
}

// Lights the button that matches the state and gives the scan buttons their speed from _rate, so
// _rate has to be set before the call.
void Player::SetTransportLook(int play_state) {
    if (_play.m_hWnd) _play.SetChecked(play_state == kPlaying || play_state == kLooping);
    if (_reverse.m_hWnd) {
        _reverse.SetChecked(play_state == kFastReverse);
        _reverse.SetSpeed(_rate);
    }
    if (_forward.m_hWnd) {
        _forward.SetChecked(play_state == kFastForward);
        _forward.SetSpeed(_rate);
    }
    // Starting to play disables only what the playee cannot do: one that cannot scan loses the
    // scan buttons and the slider, while one that can keeps them as they are. Stopping enables
    // them again by the same rule. The fast states change nothing here.
    if (play_state == kPlaying || play_state == kStopped) {
        const bool on = play_state == kStopped;
        const bool scan = !_playee || _playee->CanScan();
        const bool rewind = !_playee || _playee->CanRewind();
        if (!scan || on) {
            if (_reverse.m_hWnd) _reverse.EnableWindow(on && scan);
            if (_forward.m_hWnd) _forward.EnableWindow(on && scan);
            if (_position_slider.m_hWnd) _position_slider.Enable(on && scan);
        }
        if ((!rewind || on) && _start.m_hWnd) _start.EnableWindow(on && rewind);
    }
}

void Player::UpdateMenuPreviewButton() {
    if (!_clip_list) return;
    const bool has_menus = _clip_list->FindFirstClip(track::kAll, asset_type::kDiscMenu, 0) != nullptr;
    // When the last menu has gone from the list, the menu layout has nothing to steer, so the
    // panel goes back to mode 2.
    if (!has_menus && HasMenuButtons()) SetMode(2);
    if (_menu_preview.m_hWnd && _menu_preview.IsWindowVisible()) {
        const bool enabled = has_menus && IsMoviePlayee(_playee);
        _menu_preview.EnableWindow(enabled);
        _menu_preview.SetChecked(HasMenuButtons() && enabled);
    }
}

// Lends the video area to another picture source or takes it back, and returns the window in
// either case. Lending is a state and not a count: a second request to lend does nothing, and one
// return ends it.
CWnd* Player::ShowVideoWindow(bool show, bool release_graph, CWnd* owner) {
    if (ShuttingDown() || show == (_video_area_lent != 0)) return &_video_window;
    if (show) {
        _video_area_lent = 1;
        _video_window.ShowWindow(SW_SHOW);
        (void)owner;
        // The borrower either needs the graph's devices, and the graph is torn down, or just the
        // place on the screen, and the graph's picture is hidden.
        if (release_graph)
            ReleaseGraph();
        else if (_graph)
            _graph->HideVideo();
    } else {
        // Cleared before the refresh is posted, since ReloadIfStale refuses to load while the area
        // is lent.
        _video_area_lent = 0;
        if (release_graph) {
            _stale = 1;
            _frozen = 0;
            PostMessage(kMsgRefresh, 0, 0);
        } else if (_graph) {
            _graph->ShowVideo();
        }
        _video_window.ShowWindow(SW_HIDE);
    }
    return &_video_window;
}

// Handles the keyboard while the playee fills the screen, and returns true for a key it has used.
// The navigation keys work only in a layout with menu buttons; other keys are left to the caller.
bool Player::HandleKey(const MSG& msg) {
    if (msg.message != WM_KEYDOWN || !_playee || !_playee->IsFullScreen()) return false;
    switch (msg.wParam) {
        case VK_ESCAPE: OnLeaveFullScreen(); return true;
        case VK_SPACE: OnPlayPause(); return true;
        default: break;
    }
    if (!HasMenuButtons()) return false;
    switch (msg.wParam) {
        case VK_RETURN: OnMenuButton(kMenuActivateButton); return true;
        case VK_PRIOR: OnMenuButton(kPrevChapterButton); return true;
        case VK_NEXT: OnMenuButton(kNextChapterButton); return true;
        case VK_END: OnMenuButton(kReturnMenuButton); return true;
        case VK_HOME: OnMenuButton(kRootMenuButton); return true;
        case VK_LEFT: OnMenuButton(kMenuLeftButton); return true;
        case VK_UP: OnMenuButton(kMenuUpButton); return true;
        case VK_RIGHT: OnMenuButton(kMenuRightButton); return true;
        case VK_DOWN: OnMenuButton(kMenuDownButton); return true;
        default: return false;
    }
}

// ---- Transport ----------------------------------------------------------------------------------

const Gate* Player::GetLock() const { return _graph ? &_graph->GetLock() : nullptr; }

Timecode Player::GetPosition() {
    if (!_playee) return 0;
    if (const Gate* lock = GetLock()) lock->Take();
    return _playee->GetPosition();
}

Timecode Player::GetPrevFramePosition() {
    const Timecode position = GetPosition();
    // The first frame has no frame before it and stays at 0.
    return position > 0 ? Timecode(position - 1) : Timecode(0);
}

// Makes the movie's playee on first use and brings it up to date with the current movie at each
// call, so callers should ask for it anew and not keep it across a change of movie.
Playee* Player::GetMoviePlayee() {
    ClipList* clips = Movie::GetCurrentClipList();
    if (!_movie_playee) {
        _movie_playee = std::make_unique<Playee>(Playee::kMovieId, nullptr, GetParent());
        // The movie renders its effects in the background unless the user switched that off.
        Settings* settings = GetSettings();
        _movie_playee->SetBackgroundRendering(settings && settings->GetBackgroundRendering() != 0 ? 1 : 0);
    }
    if (_movie_playee->GetClipList() != clips) {
        _movie_playee->SetClipList(clips, 0);
        // When the playee is already the active one, SetPlayee would return at once. Marking it
        // stale gets it through, so that the new list is subscribed to and loaded.
        if (_playee == _movie_playee.get()) {
            _stale = 1;
            _frozen = 0;
            SetPlayee(_movie_playee.get());
        }
    }
    return _movie_playee.get();
}

// Makes `playee` the active one: the old one lets go of the graph, the list's notices are
// subscribed to, and a refresh is posted. The graph does not get the new list here; ReloadIfStale
// gives it that later.
void Player::SetPlayee(Playee* playee) {
    if (!_graph || !playee) return;
    // The same playee goes on only when it is stale and the video area is not lent; otherwise
    // there is nothing to do.
    if (playee == _playee && !(!_video_area_lent && _stale)) return;
    GateHold hold(_graph->GetLock());
    // The subscription has to move along with the list, or changes of the old list would go on
    // marking the player stale.
    if (_notifier) _notifier->Unsubscribe(this);
    _notifier = nullptr;
    if (_playee && _playee != playee) {
        _playee->Attach(nullptr);
        _playee->SetMenuLocator(nullptr);
    }
    _playee = playee;
    playee->Attach(_graph.get());
    _graph->SetBackgroundRendering(playee->GetBackgroundRendering() != 0);
    if (ClipList* list = playee->GetClipList()) {
        list->Subscribe(this);
        _notifier = list;
    }
    if (!_frozen) _stale = 1;
    // The reload enables them by the same rule; until it runs an empty list offers nothing to play.
    ClipList* clips = playee->GetClipList();
    EnableControls(clips && clips->GetDuration() != 0);
    UpdateDuration(clips);
    ResumeBackgroundWork();
    PostMessage(kMsgRefresh, 0, 0);
}

void Player::SetPlayeeById(int32_t id) {
    if (Playee* playee = Playee::FindPlayee(id)) {
        SetPlayee(playee);
    } else {
        TracePrintf("Player::SetPlayee: playee not found\n");
    }
}

// Gives the graph the active playee's list if something has marked it stale. It costs nothing when
// all is current, so the methods that play or change the rate call it first. While the video area
// is lent it does nothing, and the mark stays for later.
void Player::ReloadIfStale() {
    if (!_stale || _video_area_lent || !_graph) return;
    GateHold hold(_graph->GetLock());
    if (!_playee) return;
    _playee->SetReloadStamp(s_reload_counter++);
    _clip_list = _playee->GetClipList();
    // The locator gets the list before the playee gets the locator, so the playee does not see one
    // that still describes the former list.
    GetMenuLocator()->SetClipList(_clip_list.Get());
    _playee->SetMenuLocator(_menu_locator.get());
    _graph->SetClipList(_clip_list.Get());
    // A play that follows at once refreshes the graph at its cached position: that must be where this
    // playee stands, not where the last one left the graph, or a short preview starts past its end.
    _graph->CuePosition(_playee->GetPosition());
    // The picture takes the shape of what the list holds: a 16:9 movie plays in the wide layout.
    SetWide(_graph->GetFormat().Is16x9());
    // The highlighted button belonged to the former list. _menu_refresh then has the next timer
    // tick choose the first linked button of a menu at the new position.
    UpdateMenuHighlight(_position, menu_index::kNone, false);
    _menu_refresh = 1;
    _stale = 0;
    UpdateDuration(_clip_list.Get());
    SetSliderAndTimecode(_playee->GetPosition(), true);
    EnableControls(_clip_list && _clip_list->GetDuration() != 0);
}

// Passes a changed length on to the time code and the slider. No list counts as length 0.
void Player::UpdateDuration(ClipList* clips) {
    if (!_playee) return;
    if (const Gate* lock = GetLock()) lock->Take();
    const Timecode duration = clips ? clips->GetDuration() : Timecode(0);
    if (duration == _duration) return;
    _duration = duration;
    if (_timecode.m_hWnd) _timecode.SetMaximum(duration);
    if (_position_slider.m_hWnd) _position_slider.SetRange(0, duration);
}

void Player::SetSliderAndTimecode(Timecode position, bool notify_owner) {
    if (ShuttingDown()) return;
    if (_position_slider.m_hWnd) _position_slider.SetPos(position);
    // The time code shows the position plus the playee's offset, while the slider works without
    // it: with an offset of 100, frame 25 reads as 125. OnTimeTyped takes the offset off again.
    const Timecode offset = _playee ? Timecode(_playee->GetTimecodeOffset()) : Timecode(0);
    if (_timecode.m_hWnd) _timecode.SetTimecode(position + offset);
    if (_start.m_hWnd) _start.SetChecked(position == 0);
    // The file playee is left out because its owner is this very window: its kMsgRefreshSlider
    // handler calls this method again, and the two would call each other without end.
    if (notify_owner && _playee && _playee != _file_playee.get()) {
        CWnd* owner = _playee->GetOwner();
        // The movie's position is shown by the movie window and its views.
        if (_playee == _movie_playee.get())
            if (MoviePanel* panel = GetMoviePanel(); panel && panel->Window()) owner = panel->Window();
        if (owner && owner->m_hWnd)
            owner->SendMessage(kMsgRefreshSlider, static_cast<WPARAM>(position), static_cast<LPARAM>(position));
    }
}

// Loads the active playee again even if nothing has changed. With a flag of 0 playback is stopped
// first.
void Player::ReloadPlayee(int flag) {
    if (flag == 0) UpdateControls();
    if (!_playee) return;
    _stale = 1;
    ReloadIfStale();
}

// Stops and takes the graph apart, so that it lets go of the files it plays. The stale mark makes
// the next load build it again.
void Player::ReleaseMedia() {
    UpdateControls();
    if (!_graph) return;
    {
        GateHold hold(_graph->GetLock());
        if (_playee) _playee->Stop();
        _graph->Teardown();
    }
    _stale = 1;
}

void Player::RequestUpdate(bool post) {
    _stale = 1;
    // Lifts a freeze as well, since Seek, and with it the refresh, does nothing while frozen.
    _frozen = 0;
    if (post) PostMessage(kMsgRefresh, 0, 0);
}

void Player::Freeze() {
    UpdateControls();
    // While this is set, Seek returns at once and notices from the list do not mark the player
    // stale. RequestUpdate, a forced refresh, PlayClipList and the return of the video area are
    // among the calls that lift it.
    _frozen = 1;
}

// Shows the current position again after a change. A forced refresh during playback would
// interrupt it, so it is noted in _pending_refresh and posted again by UpdateControls when
// playback ends.
LRESULT Player::OnRefresh(WPARAM force) {
    if (Initializing() || ShuttingDown()) return 1;
    if (force) {
        if (IsPlaying()) {
            _pending_refresh = 1;
            return 1;
        }
        _stale = 1;
        _frozen = 0;
    }
    // A reload that ran before this message (a rate change does one) left the graph itself stale:
    // without this seek the panel would go on showing a frame of the list it played before.
    const bool graph_stale = _graph && _graph->IsStale() && !IsPlaying();
    if ((_stale || graph_stale) && _playee) Seek(_playee->GetPosition());
    _stale = 0;
    return 0;
}

// Moves a playee that stands still: running playback is stopped first. _position is the player's
// own copy, from which a scan starts.
void Player::Seek(Timecode position) {
    if (ShuttingDown() || _frozen) return;
    if (IsPlaying()) UpdateControls();
    if (_playee) _playee->Seek(position);
    _position = position;
}

void Player::SetRate(double rate) {
    if (!_graph) return;
    GateHold hold(_graph->GetLock());
    ReloadIfStale();
    _rate = rate;
    if (rate == 1.0) {
        // A _scan_rate of 0 is the sign for normal play, which StartPlayback checks.
        _scan_rate = 0;
        // A nonzero start time means that a scan is running. Its end puts the play mode back and
        // seeks to the frame the scan reached, so normal play goes on from there.
        if (_scan_start_time != 0) {
            _scan_start_time = 0;
            if (_playee) {
                _playee->SetPlayMode(2);
                _playee->Seek(_position);
            }
        }
    } else {
        _scan_rate = rate;
    }
    // The playee itself runs at normal speed whatever `rate` is. Fast and reverse play are made by
    // ScanStep out of single seeks.
    if (_playee) _playee->SetRate(1.0);
}

void Player::StartPlayback() {
    if (!_graph || !_playee) return;
    GateHold hold(_graph->GetLock());
    // A rate of -2 gives fast reverse, 4 gives fast forward and 1 normal play.
    const int state = _rate < 0 ? kFastReverse : _rate > 1 ? kFastForward : kPlaying;
    SetTransportLook(state);
    // Background work rests during playback; UpdateControls resumes it when playback ends.
    SuspendBackgroundWork();
    ReloadIfStale();
    if (_scan_rate == 0) {
        _playee->Play();
    } else {
        // A scan starts nothing in the graph. It notes when and where it began, and the timer's
        // calls to ScanStep do the rest.
        _scan_start_time = Clock::TickMs();
        // A start time of 0 means no scan, so a clock that reads exactly 0 is taken as 1.
        if (_scan_start_time == 0) _scan_start_time = 1;
        _scan_start_position = _position;
    }
    _play_state = state;
    SetTransportLook(state);
}

// Plays the list round and round: in the state kLooping, OnEndOfPlayee goes back to 0 and plays on
// instead of stopping.
void Player::StartAlbumPreview() {
    if (!_graph || !_playee) return;
    GateHold hold(_graph->GetLock());
    if (_play.m_hWnd) _play.SetChecked(true);
    if (_reverse.m_hWnd) _reverse.SetChecked(false), _reverse.SetSpeed(_rate);
    if (_forward.m_hWnd) _forward.SetChecked(false), _forward.SetSpeed(_rate);
    // Ends any running play or scan first, which also brings the rate back to 1. It does nothing
    // if the player stands still.
    UpdateControls();
    SuspendBackgroundWork();
    ReloadIfStale();
    _playee->Play();
    _play_state = kLooping;
    SetTransportLook(kLooping);
}

void Player::ReleaseButtonLooks() {
    if (_play.m_hWnd) _play.SetChecked(false);
    if (_reverse.m_hWnd) _reverse.SetChecked(false), _reverse.SetSpeed(_rate);
    if (_forward.m_hWnd) _forward.SetChecked(false), _forward.SetSpeed(_rate);
    EnableScanControls();
}

void Player::EnableScanControls() {
    const bool scan = !_playee || _playee->CanScan();
    if (_reverse.m_hWnd) _reverse.EnableWindow(scan);
    if (_forward.m_hWnd) _forward.EnableWindow(scan);
    if (_position_slider.m_hWnd) _position_slider.Enable(scan);
    if (_start.m_hWnd) _start.EnableWindow(!_playee || _playee->CanRewind());
}

// Despite its name this is what stops playback, for plain play, loops and scans alike. A second
// call returns at once, so callers need not ask whether anything is playing.
void Player::UpdateControls() {
    if (_play_state == kStopped) return;
    ReleaseButtonLooks();
    if (const Gate* lock = GetLock()) lock->Take();
    // Only normal play has a running playee to pause. The test must come before SetRate(1.0)
    // below, which would make a scan look like normal play.
    if (_rate == 1.0 && _playee) _playee->Pause();
    if (_playee) SetSliderAndTimecode(_playee->GetPosition(), true);
    _play_state = kStopped;
    ReleaseButtonLooks();
    // Also ends a scan and leaves the playee at the frame it reached.
    SetRate(1.0);
    ResumeBackgroundWork();
    if (_pending_refresh) {
        _pending_refresh = 0;
        PostMessage(kMsgRefresh, 1, 0);
    }
}

// The frames a scan covers in a time, with the sign of the rate. At 25 frames a second, a rate of
// -4 for 500 ms gives -50. Fractions are cut towards zero: a rate of 2 for 30 ms is 1.5 frames and
// gives 1.
Timecode Player::ScanStepFrames(double rate, uint32_t elapsed_ms) {
    return static_cast<Timecode>(
        std::trunc(static_cast<double>(Timecode::GetFramesPerSecond()) * rate * static_cast<double>(elapsed_ms) * 0.001));
}

// One tick of fast play. The place is worked out from the start of the scan and all the time
// since, not from the last tick, so a late or skipped tick loses no ground.
void Player::ScanStep() {
    if (!_graph || !_playee) return;
    OAFilterState state = 0;
    if (_graph->GetState(kScanStateTimeoutMs, &state) != S_OK) return;
    const uint32_t elapsed = Clock::TickMs() - _scan_start_time;
    const Timecode step = ScanStepFrames(_scan_rate, elapsed);
    // The last frame that can be shown; an empty list gives 0 and not -1, which keeps the limits
    // of the clamp in order.
    const Timecode last = std::max<Timecode>(0, _duration - 1);
    _position = std::clamp<Timecode>(_scan_start_position + step, 0, last);
    // At the last frame of a menu's section the scan jumps to the return menu and starts counting
    // anew from there. With the old start, the next tick would land beyond the section again.
    if (MenuLoops() && _position >= _menu_locator->GetSectionEnd() - 1) {
        _position = _menu_locator->GetReturnMenu();
        _scan_start_time = Clock::TickMs();
        _scan_start_position = _position;
    }
    _playee->SetPlayMode(0);
    _playee->Seek(_position);
    // A forward scan ends at the last frame, a reverse one at the first. The end message is posted
    // and not sent, so it is handled after this tick is over.
    if ((step >= 0 && _position >= last) || (step < 0 && _position == 0)) {
        _scan_start_time = 0;
        _playee->SetPlayMode(2);
        PostMessage(kMsgEndOfPlayee, 0, 0);
    }
}

// The regular tick: finds the present position by a scan step or from the playee, loops a menu
// section, shows a changed position and keeps the menu highlight matching what is on screen.
void Player::OnPositionTimer() {
    // Showing a position sends messages to other windows, which may lead back here; the flag stops
    // a second run inside the first. No path may return before it is cleared at the end.
    if (_in_timer || !_clip_list) return;
    _in_timer = 1;
    if (const Gate* lock = GetLock()) lock->Take();
    if (!ShuttingDown() && _playee) {
        if (_scan_start_time != 0) {
            ScanStep();
        } else {
            if (_play_state == kPlaying || _play_state == kLooping) _playee->UpdatePosition();
            _position = _playee->GetPosition();
            if (MenuLoops() && _position >= _menu_locator->GetSectionEnd() - 1) {
                _position = _menu_locator->GetReturnMenu();
                _playee->Seek(_position);
            }
        }
        // An unchanged position is not reported, so a player at rest does not send its owner a
        // message at each tick.
        if (_position != _last_shown_position) {
            SetSliderAndTimecode(_position, true);
            _last_shown_position = _position;
            _menu_refresh = 1;
        }
        if (_menu_refresh && _clip_list) {
            _menu_refresh = 0;
            // Outside a menu the highlight goes away. Inside one, the first linked button is
            // chosen only if none is, so the user's choice outlasts the ticks.
            Clip* menu_clip = _clip_list->FindClipAt(_position, track::kAll, asset_type::kDiscMenu);
            DiscMenu* menu = menu_clip ? dynamic_cast<DiscMenu*>(menu_clip->GetAsset()) : nullptr;
            if (!menu)
                UpdateMenuHighlight(_position, menu_index::kNone, false);
            else if (_menu_item == menu_index::kNone)
                UpdateMenuHighlight(_position, menu->GetFirstLinked(), false);
        }
    }
    _in_timer = 0;
}

void Player::OnPictureShown() {
    // The timer alone would leave the time standing for the two or three pictures that each of its
    // ticks lets pass: while the movie plays, the time follows each picture as it is drawn. A scan
    // seeks from the timer and shows what its seeks find, so it keeps to the timer.
    if ((_play_state != kPlaying && _play_state != kLooping) || _scan_start_time != 0 || !_playee || _in_timer)
        return;
    // The picture is on the screen already: its time goes there at once, before the tick tells the
    // movie's views, whose redrawing would otherwise stand between the two.
    _playee->UpdatePosition();
    SetSliderAndTimecode(_playee->GetPosition(), false);
    // Paints the digits now instead of when the message queue gets round to it.
    if (_timecode.m_hWnd) _timecode.Field().UpdateWindow();
    OnPositionTimer();
}

// Whether the end of a menu section leads back to its menu. A true answer also guarantees that
// _menu_locator exists and has a return position, which the callers rely on without testing.
bool Player::MenuLoops() const {
    return IsPlaying() && _playee && _playee->UsesMenuLoops() && HasMenuButtons() && _menu_locator &&
           _menu_locator->GetReturnMenu() >= 0;
}

// The locator may be made before the first load and then starts without a list; ReloadIfStale
// gives it the loaded one.
MenuHelper* Player::GetMenuLocator() {
    if (!_menu_locator) _menu_locator = std::make_unique<MenuHelper>(_clip_list.Get());
    return _menu_locator.get();
}

// Chooses the highlighted button of the menu at `position`, draws it and gives it to the graph.
// kNone, a position without a menu or a failed drawing takes the highlight away.
void Player::UpdateMenuHighlight(Timecode position, int item, bool pressed) {
    if (item == menu_index::kNone && _menu_item == menu_index::kNone) return;
    if (const Gate* lock = GetLock()) lock->Take();
    ClipList* clips = _playee ? _playee->GetClipList() : nullptr;
    Clip* menu_clip = clips ? clips->FindClipAt(position, track::kAll, asset_type::kDiscMenu) : nullptr;
    DiscMenu* menu = menu_clip ? dynamic_cast<DiscMenu*>(menu_clip->GetAsset()) : nullptr;
    if (menu) {
        MenuHelper* locator = GetMenuLocator();
        // Another menu than the last one: the locator moves there and the remembered button is
        // dropped, so that the same number in the new menu is not taken for unchanged below.
        if (menu_clip->GetStart(false) != locator->GetActiveMenu()) {
            locator->Locate(position);
            menu->SetCurrentItem(menu->GetFirstLinked());
            _menu_item = menu_index::kNone;
        }
        // A button without a target gives way to the nearest one before it that has one.
        while (item > 0 && menu->GetButtonTarget(item) == 0) --item;
    }
    // `item` may have been lowered by the loop above: if 3 has no target and 2 has one, 2 is
    // compared and drawn. The loop ends at 0 whether or not that one has a target.
    if (item == _menu_item && (pressed ? 1 : 0) == _menu_highlight_pressed) return;
    _menu_item = item;
    _menu_highlight_pressed = pressed ? 1 : 0;
    if (!_graph) return;
    const MovieFormat& format = _graph->GetFormat();
    RefPtr<Dib> picture;
    if (item != menu_index::kNone && menu && format.GetWidth() > 0 && format.GetHeight() > 0) {
        picture = new Dib(format.GetWidth(), format.GetHeight(), 32);
        if (!GetMenuLocator()->DrawHighlightAt(position, *picture, item, pressed)) picture = nullptr;
    }
    // The highlight carries the start and end of its menu clip, so it is bound to the time in
    // which the menu is on screen.
    if (picture)
        _graph->SetMenuHighlight(*picture, menu_clip->GetStart(false).ToReferenceTime(),
                                 menu_clip->GetEnd(false).ToReferenceTime());
    else
        _graph->ClearMenuHighlight();
    // A still frame shows the new highlight once it is drawn again.
    if (_play_state == kStopped) _graph->Seek(position, _graph->GetStopPosition());
}

void Player::OnVideoMouse(UINT message, WPARAM flags, CPoint point) {
    // The picture reacts to the mouse only where the play button is visible and enabled, which
    // leaves out an empty list and the capture and progress layouts.
    if (!_play.m_hWnd || !_play.IsWindowVisible() || !_play.IsWindowEnabled() || !_graph) return;
    RECT picture{0, 0, 0, 0};
    _graph->GetTarget().GetClientRect(&picture);
    const Timecode position = GetPosition();
    const int hit = GetMenuLocator()->HitTestAt(position, picture, POINT{point.x, point.y}, true);
    // Only letting the button go runs a command; moving and pressing just change the highlight
    // below.
    if (message == kMsgVideoButtonUp && hit != menu_index::kNone) {
        if (hit == menu_index::kReturn) {
            RootMenuCommand command;
            command.Execute(true, false);
        } else {
            MenuActivateCommand command(position, hit);
            command.Execute(true, false);
        }
    }
    if (hit != menu_index::kNone) UpdateMenuHighlight(position, hit, (flags & MK_LBUTTON) != 0);
}

// Runs the highlighted button of the menu at the present position. The menu is looked up in the
// movie's list, whatever playee is active.
void Player::ActivateMenuItem() {
    if (_menu_item == menu_index::kNone) return;
    ClipList* movie = Movie::GetCurrentClipList();
    const Timecode position = GetPosition();
    Clip* menu_clip = movie ? movie->FindClipAt(position, track::kAll, asset_type::kDiscMenu) : nullptr;
    DiscMenu* menu = menu_clip ? dynamic_cast<DiscMenu*>(menu_clip->GetAsset()) : nullptr;
    if (!menu) return;
    // The highlighted item counts over all pages already, as the hit test and the neighbours give
    // it: adding the page once more would choose a button of a later page.
    const int item = _menu_item;
    if (item == menu_index::kReturn) {
        RootMenuCommand command;
        command.Execute(true, false);
    } else {
        MenuActivateCommand command(position, item);
        command.Execute(true, false);
    }
}

void Player::OnMenuButton(UINT id) {
    const auto run = [](auto command) { command.Execute(true, false); };
    switch (id) {
        case kRootMenuButton: run(RootMenuCommand()); break;
        case kReturnMenuButton: run(ReturnToMenuCommand()); break;
        case kPrevChapterButton: run(PrevChapterCommand()); break;
        case kNextChapterButton: run(NextChapterCommand()); break;
        case kMenuActivateButton: ActivateMenuItem(); break;
        case kMenuLeftButton:
        case kMenuUpButton:
        case kMenuRightButton:
        case kMenuDownButton: {
            const Timecode position = GetPosition();
            // The four arrow ids, counted from kMenuLeftButton, are the directions that
            // GetNeighbour takes, with left as 0. Renumbering one of them would send the highlight
            // the wrong way.
            const int direction = int(id - kMenuLeftButton);
            UpdateMenuHighlight(position, GetMenuLocator()->GetNeighbour(position, _menu_item, direction), false);
            break;
        }
        default: break;
    }
}

// The list has played to its end, or a scan has reached one. A looping menu goes back to its menu,
// an album preview starts again at 0, and all else stops through the stop command.
LRESULT Player::OnEndOfPlayee() {
    if (ShuttingDown() || !_playee) return 1;
    if (const Gate* lock = GetLock()) lock->Take();
    if (MenuLoops()) {
        _playee->Seek(_menu_locator->GetReturnMenu());
        return 1;
    }
    _playee->OnEnd();
    if (_graph) {
        OAFilterState state = 0;
        // The result is not looked at: the call serves to wait for the graph, and after the time
        // limit things go on regardless.
        _graph->GetState(kEndStateTimeoutMs, &state);
    }
    if (_play_state == kLooping) {
        _playee->Seek(0);
        _playee->Play();
    } else {
        StopCommand stop;
        stop.Execute(true, false);
    }
    return 1;
}

// Follows the slider. Playback that a drag interrupts is remembered, and it starts again when the
// slider is let go, however many moves came between.
void Player::OnSliderMoved(Timecode position, bool dragging) {
    if (!_playee) return;
    if (IsPlaying() && dragging) _resume_after_drag = 1;
    // The file playee is moved directly; others go through their own ExecuteSeek, which is also
    // told whether the drag is still going on.
    if (_playee == _file_playee.get())
        Seek(position);
    else
        _playee->ExecuteSeek(position, dragging ? 0 : 2, 1);
    if (_timecode.m_hWnd) _timecode.SetTimecode(position + _playee->GetTimecodeOffset());
    if (!dragging && _resume_after_drag) {
        _resume_after_drag = 0;
        PlayCommand play;
        play.Execute(true, false);
    }
}

void Player::OnTimeTyped(Timecode shown) {
    if (!_playee) return;
    const Timecode position = shown - _playee->GetTimecodeOffset();
    if (_playee == _file_playee.get())
        Seek(position);
    else
        _playee->ExecuteSeek(position, 2, 1);
}

// Makes `clips` the list of the file playee and that playee the active one. The same playee serves
// for every file, made on first use.
void Player::PlayClipList(ClipList* clips) {
    if (!_file_playee) _file_playee = std::make_unique<Playee>(Playee::kFileId, clips, this);
    UpdateControls();
    // While the list is exchanged, its notices are ignored. The stale mark set afterwards is what
    // gets SetPlayee past its test when the file playee is already active.
    _frozen = 1;
    _file_playee->SetClipList(clips, 0);
    _stale = 1;
    _frozen = 0;
    SetPlayee(_file_playee.get());
    // Loads the list at once, by way of ReloadIfStale, unless the video area is lent.
    SetRate(1.0);
}

// A list of one clip on the first video track, or null if no clip can be made of the file. The
// times are updated after the clip is in.
RefPtr<ClipList> Player::MakeClipListForFile(const std::string& path) {
    RefPtr<Clip> clip = Scene::CreateClipForFile(path, track::kVideo1);
    if (!clip) return nullptr;
    RefPtr<ClipList> list = new ClipList();
    list->InsertSorted(clip.Get());
    list->UpdateTimes();
    return list;
}

void Player::PlayFile(const std::string& path) {
    // A file no clip can be made of plays as an empty list.
    RefPtr<ClipList> list = MakeClipListForFile(path);
    if (!list) list = new ClipList();
    _file_clip_list = list;
    PlayClipList(list.Get());
}

void Player::SetGraphMode(int mode) {
    if (_graph && _graph->GetMode() != mode) _graph->SetMode(mode);
}

void Player::SuspendPlayee(bool keep) {
    // With `keep` set, playback is not stopped here, and the playee is told so.
    if (!keep) UpdateControls();
    if (_playee) _playee->Suspend(keep);
}

void Player::ReleaseGraph() {
    if (!_graph) return;
    _graph->Teardown();
    _graph->HideVideo();
    // Clearing the mark keeps ReloadIfStale from building the graph again right away.
    // ShowVideoWindow sets it when the area returns, and ReleaseGraphAndVideo sets it at once.
    _stale = 0;
}

void Player::ReleaseGraphAndVideo() {
    ReleaseGraph();
    _video_window.ShowWindow(SW_HIDE);
    _stale = 1;
}

// Takes the player apart. It runs from OnDestroy and again from the destructor: the graph object
// is still there the second time, so each step has to bear pointers that are already null.
void Player::Shutdown() {
    if (!_graph) return;
    // In the destructor the window may be gone, and its timer with it.
    if (m_hWnd) KillTimer(kPositionTimer);
    // Must come first, while _playee still points to something that can be paused.
    UpdateControls();
    {
        GateHold hold(_graph->GetLock());
        if (_notifier) _notifier->Unsubscribe(this);
        _notifier = nullptr;
        // Detached before the file playee is deleted below, as it may be that one.
        if (_playee) {
            _playee->Attach(nullptr);
            _playee->SetMenuLocator(nullptr);
        }
        _file_playee.reset();
        if (_movie_playee) {
            _movie_playee->Attach(nullptr);
            _movie_playee->SetMenuLocator(nullptr);
        }
        // The playees have been given a null locator by now, so none is left holding this one.
        _menu_locator.reset();
        _graph->Teardown();
        _clip_list = nullptr;
    }
    _scan_rate = 0;
    // May still point to the file playee deleted above, so it must not outlive this call.
    _playee = nullptr;
    _scan_start_time = 0;
}

void Player::OnNotify(Notifier*) {
    // Only marks: a list may report many changes in a row, and one load later covers them all.
    if (!_frozen) _stale = 1;
}

void Player::OnNotifierGone(Notifier* notifier) {
    // Without this, the next SetPlayee or Shutdown would unsubscribe from a list that no longer
    // exists.
    if (notifier == _notifier) _notifier = nullptr;
}

// ---- User actions -------------------------------------------------------------------------------

void Player::OnPlayPause() {
    const bool quiet = _playee && _playee->IsFullScreen();
    // A scan does not count as playing here, so the play button during fast play goes to normal
    // play and not to a stop.
    if (_play_state == kPlaying || _play_state == kLooping) {
        StopCommand stop;
        stop.Execute(true, quiet);
    } else if (_play.m_hWnd && _play.IsWindowVisible() && _play.IsWindowEnabled()) {
        PlayCommand play;
        play.Execute(true, quiet);
    }
}

void Player::OnStop() {
    if (!IsPlaying()) return;
    StopCommand stop;
    stop.Execute(true, false);
}

void Player::OnGoToStart() {
    if (!_playee) return;
    if (_playee == _file_playee.get())
        Seek(0);
    else
        _playee->ExecuteSeek(0, 2, 1);
}

// Successive presses from normal play give -2, -4, -10 and then -2 again; the fast-forward button
// runs the same way through 2, 4 and 10.
int Player::NextReverseRate(double rate) { return NextInCycle(rate, {-2, -4, -10, -2}, -2); }
int Player::NextForwardRate(double rate) { return NextInCycle(rate, {2, 4, 10, 2}, 2); }
// Climbs from 1 by way of 2 and 4 to 10. A reverse rate is not in the cycle and gives 1, so one
// step up from fast reverse is normal play.
int Player::NextFasterRate(double rate) { return NextInCycle(rate, {1, 2, 4, 10}, 1); }
int Player::NextReverseFasterRate(double rate) { return NextInCycle(rate, {-1, -2, -4, -10}, -1); }

void Player::OnFastReverse() {
    FastReverseCommand command(NextReverseRate(_rate));
    command.Execute(false, false);
}

void Player::OnFastForward() {
    // On the last frame there is nowhere to go forward to.
    if (GetPosition() >= _duration - 1) return;
    FastPlayCommand command(NextForwardRate(_rate));
    command.Execute(false, false);
}

void Player::OnFaster() {
    if (!IsPlaying()) {
        PlayCommand play;
        play.Execute(false, false);
        return;
    }
    // At the top speed the call changes nothing; the cycle would otherwise fall back to 1.
    if (static_cast<int>(_rate) == 10) return;
    FastPlayCommand command(NextFasterRate(_rate));
    command.Execute(false, false);
}

void Player::OnReverseFaster() {
    // The same stop at the top speed in reverse, where the cycle would fall back to -1.
    if (static_cast<int>(_rate) == -10) return;
    FastReverseCommand command(NextReverseFasterRate(_rate));
    command.Execute(false, false);
}

void Player::OnFullScreen() {
    if (!_playee) return;
    if (_playee->IsFullScreen()) {
        OnLeaveFullScreen();
        return;
    }
    if (!_clip_list || _clip_list->GetDuration() == 0) return;
    // Playback starts only if the playee did take the full screen.
    if (_playee->EnterFullScreen()) {
        PlayCommand play;
        play.Execute(true, _playee->IsFullScreen());
    }
}

void Player::OnLeaveFullScreen() {
    if (!_playee || !_playee->IsFullScreen()) return;
    _playee->ExitFullScreen();
    if (!IsPlaying()) {
        // A still picture has to be drawn again in the panel, so the list is marked stale and the
        // present position sought anew. Running playback goes on by itself.
        _stale = 1;
        _frozen = 0;
        Seek(GetPosition());
    }
}

void Player::ApplyVolume() {
    if (!_graph) return;
    EGraphBuilder& graph = _graph->GetController().GetGraph();
    if (!graph.IsValid()) return;
    ComPtr<IBasicAudio> audio;
    // A graph without sound control keeps its sound as it is; _volume and _muted still hold what
    // the user chose.
    if (FAILED(graph.Get()->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(audio.GetAddressOf()))) || !audio)
        return;
    // Hundredths of a decibel: 0 is full volume, -10000 silence.
    const double fraction = _muted ? 0.0 : _volume / 100.0;
    // Loudness goes by the logarithm of the slider: 100 gives 0, 50 gives about -602 and 10 gives
    // -2000. Zero is handled apart, as it has no logarithm.
    const LONG level = fraction <= 0.0 ? -10000 : static_cast<LONG>(std::max(-10000.0, 2000.0 * std::log10(fraction)));
    audio->put_Volume(level);
}

void Player::OnMute() {
    // _volume is left alone, so the old loudness is back when the sound is switched on again.
    _muted = !_muted;
    if (_mute.m_hWnd) _mute.SetChecked(_muted);
    ApplyVolume();
}

// ---- Messages -----------------------------------------------------------------------------------

BOOL Player::OnCommand(WPARAM wparam, LPARAM lparam) {
    switch (LOWORD(wparam)) {
        case kPlayButton:
        case kPlayKey:
        case kCommandPlayOrStopCapture: OnPlayPause(); return TRUE;
        case kCommandStop: OnStop(); return TRUE;
        case kStartButton:
        case kStartKey: OnGoToStart(); return TRUE;
        case kReverseButton:
        case kReverseKey: OnFastReverse(); return TRUE;
        case kForwardButton:
        case kForwardKey: OnFastForward(); return TRUE;
        case kCommandFaster: OnFaster(); return TRUE;
        case kCommandReverseFaster: OnReverseFaster(); return TRUE;
        case kCommandNextFrame: {
            NextFrameCommand command;
            command.Execute(true, false);
            return TRUE;
        }
        case kCommandPrevFrame: {
            PrevFrameCommand command;
            command.Execute(true, false);
            return TRUE;
        }
        case kMuteButton: OnMute(); return TRUE;
        case kTunerButton:
            // Only the capture engine's own devices tune from here; none is present.
            _tuner.SetChecked(true);
            _tuner.SetChecked(false);
            return TRUE;
        case kFullScreenButton:
        case kCommandFullScreen: OnFullScreen(); return TRUE;
        case kCommandLeaveFullScreen: OnLeaveFullScreen(); return TRUE;
        case kMenuPreviewButton:
            // The button's check tells whether the preview is on and is turned over by hand here.
            // Switching off stops playback before the layout changes; switching on starts from
            // reset menu items.
            if (_menu_preview.IsChecked()) {
                _menu_preview.SetChecked(false);
                OnStop();
                SetMode(2);
            } else {
                _menu_preview.SetChecked(true);
                GetMenuLocator()->ResetMenuItems();
                SetMode(4);
            }
            return TRUE;
        case kRootMenuButton:
        case kReturnMenuButton:
        case kMenuLeftButton:
        case kMenuUpButton:
        case kMenuRightButton:
        case kMenuDownButton:
        case kMenuActivateButton:
        case kPrevChapterButton:
        case kNextChapterButton: OnMenuButton(LOWORD(wparam)); return TRUE;
        case kCommandPrevChapter: OnMenuButton(kPrevChapterButton); return TRUE;
        case kCommandNextChapter: OnMenuButton(kNextChapterButton); return TRUE;
        default: break;
    }
    return SkinnedWnd::OnCommand(wparam, lparam);
}

LRESULT Player::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    // The message number comes from a call and is no constant, so it cannot be a case of the
    // switch below.
    if (message == VideoPictureShownMessage()) {
        OnPictureShown();
        return 0;
    }
    switch (message) {
        case kMsgEndOfPlayee: return OnEndOfPlayee();
        case kMsgRefreshSlider:
            // While stale, the controls still describe the former list, so they wait for the
            // reload.
            if (!ShuttingDown() && !_stale && _playee) SetSliderAndTimecode(GetPosition(), true);
            return 0;
        case kMsgRefresh: return OnRefresh(wparam);
        case kMsgTimeChanged: OnTimeTyped(static_cast<Timecode>(lparam)); return 0;
        case kMsgTimeDone: return 0;
        // Playback stops when the user enters the time field; otherwise its running time would
        // overwrite the digits being typed.
        case kMsgTimeFocus: OnStop(); return 0;
        case kMsgSliderMoved:
            if (wparam == kPositionSlider) {
                OnSliderMoved(static_cast<Timecode>(lparam), _position_slider.IsDragging());
            } else if (wparam == kVolumeSlider) {
                _volume = static_cast<int>(lparam);
                // Moving the volume slider also ends a mute, so that the change can be heard.
                if (_muted) {
                    _muted = false;
                    if (_mute.m_hWnd) _mute.SetChecked(false);
                }
                ApplyVolume();
            }
            return 0;
        case kMsgFullScreenLost:
            if (_playee) _playee->CancelFullScreen();
            return 1;
        case kMsgVideoDoubleClick:
            if (_playee && _playee->IsFullScreen())
                OnLeaveFullScreen();
            else
                OnFullScreen();
            return 0;
        case kMsgButtonPressed:
        case kMsgButtonReleased:
            // Only the activate button changes the picture: the chosen menu button looks pressed
            // for as long as it is held.
            if (wparam == kMenuActivateButton && _menu_item != menu_index::kNone)
                UpdateMenuHighlight(GetPosition(), _menu_item, message == kMsgButtonPressed);
            return 0;
        case kMsgVideoButtonUp:
        case kMsgVideoButtonDown:
        case kMsgVideoMove:
        case kMsgVideoLeave:
            // The pointer's x is in the low word and its y in the high word.
            OnVideoMouse(message, wparam, CPoint(int(lparam & 0xFFFF), int((lparam >> 16) & 0xFFFF)));
            return 0;
        case WM_MBUTTONUP: OnPlayPause(); return 0;
        case kMsgToTimeline:
            if (Timeline* timeline = Timeline::GetCurrent(false)) timeline->OnRenderProgress(wparam, lparam);
            return 0;
        default: break;
    }
    return SkinnedWnd::WindowProc(message, wparam, lparam);
}

void Player::OnTimer(UINT_PTR id) {
    if (id == kPositionTimer) {
        OnPositionTimer();
        return;
    }
    SkinnedWnd::OnTimer(id);
}

void Player::OnDestroy() {
    // Runs before the base, while the window still exists and its timer can be stopped.
    Shutdown();
    SkinnedWnd::OnDestroy();
}

void Player::OnContextMenu(CWnd* /*wnd*/, CPoint point) {
    const bool full_screen = _playee && _playee->IsFullScreen();
    // In the panel the menu belongs to the video area alone, so `point`, which is in screen
    // coordinates, is converted and tested. On the full screen it opens anywhere.
    if (!full_screen) {
        CPoint local = point;
        ScreenToClient(&local);
        if (local.x < _video_rect.left || local.x >= _video_rect.right || local.y < _video_rect.top ||
            local.y >= _video_rect.bottom)
            return;
    }
    CMenu menu;
    if (!menu.CreatePopupMenu()) return;
    // The capture and progress modes add no entries.
    if (_mode != 1 && _mode != 5) {
        const bool empty = !_clip_list || _clip_list->GetDuration() == 0;
        const bool pressed = _play.m_hWnd && _play.IsChecked();
        auto text = [](UINT id) { return AString::LoadResourceString(id); };
        // The entries use the ids of the buttons, so a choice arrives in OnCommand just as a click
        // does.
        menu.AppendMenu(MF_STRING | (empty ? MF_GRAYED : 0), kPlayButton, text(pressed ? kPauseText : kPlayText));
        const bool at_start = GetPosition() == 0;
        menu.AppendMenu(MF_STRING | (at_start ? MF_GRAYED : 0), kStartButton, text(kStartText));
        menu.AppendMenu(MF_STRING | (at_start || _play_state == kFastReverse ? MF_GRAYED : 0), kReverseButton,
                        text(kReverseText));
        // The last frame counts as the end: with a length of 100 frames, 99 is already there.
        const bool at_end = GetPosition() >= _duration - 1;
        menu.AppendMenu(MF_STRING | (_play_state == kFastForward || at_end ? MF_GRAYED : 0), kForwardButton,
                        text(kForwardText));
        if (_mode == 2) {
            menu.AppendMenu(MF_SEPARATOR);
            if (full_screen)
                menu.AppendMenu(MF_STRING | MF_CHECKED, kCommandLeaveFullScreen, text(kFullScreenText));
            else
                menu.AppendMenu(MF_STRING, kFullScreenButton, text(kFullScreenText));
        }
    }
    // The position is the original one in screen coordinates, not the converted copy, as
    // TrackPopupMenu expects.
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, point.x, point.y, this);
}

// The string numbered by the control's id, but for the buttons whose look tells another action
// (pause while playing, leaving the menu preview while it is on) and the keys' ids of the transport.
std::string Player::ToolTipText(HWND control) {
    UINT id = static_cast<UINT>(::GetDlgCtrlID(control));
    switch (id) {
        case kPlayButton:
        case kPlayKey: id = _play.m_hWnd && _play.IsChecked() ? kPauseToolTip : kPlayButton; break;
        case kMenuPreviewButton:
            if (_menu_preview.m_hWnd && _menu_preview.IsChecked()) id = kMenuPreviewPressedToolTip;
            break;
        case kStartKey: id = kStartButton; break;
        case kReverseKey: id = kReverseButton; break;
        case kForwardKey: id = kForwardButton; break;
        default: break;
    }
    // An id of 0 means that the window has none, and it gets no text.
    return id > 0 ? std::string(AString::LoadResourceString(id)) : std::string();
}

// Gives a button another id while its look tells another action. A tooltip changes its text when
// the id under the pointer changes, so it also follows a button that changes state while the
// pointer rests on it.
INT_PTR Player::OnToolHitTest(CPoint point, TOOLINFO* info) const {
    const INT_PTR hit = SkinnedWnd::OnToolHitTest(point, info);
    if (hit == kPlayButton && _play.IsChecked()) return kPauseToolTip;
    if (hit == kMenuPreviewButton && _menu_preview.IsChecked()) return kMenuPreviewPressedToolTip;
    return hit;
}

}  // namespace fw
