/*
 * Mixes the movie's sound tracks: a strip per track with volume slider, meter, mute, fades and
 * gain knob, plus a shared panner and a stereo/surround choice. A drag on a slider or the panner
 * is a ride: BeginRide keeps a copy of the track's keyframe list, FollowRide previews the drag on
 * clones of that copy, and CommitRide turns a finished piece into a command. UpdateDisplay drives
 * FollowRide and then refreshes the controls from the movie. The kinds 0, 1 and 2 index the ride
 * arrays, and a ride track of -1 means that no ride is running.
 */
#include "app/tools/volume_tool.h"

#include <algorithm>
#include <cmath>

#include "app/foundation/settings.h"
#include "app/graph/preview_graph.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/commands/pan_commands.h"
#include "app/model/movie.h"
#include "app/model/movie_commands.h"
#include "app/model/movie_format.h"
#include "app/model/track_info.h"
#include "app/model/view_state.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/uikit/player_panel.h"
#include "app/tools/toolbox.h"
#include "app/uikit/fonts.h"
#include "app/uikit/tip_text.h"
#include "app/views/timeline/timeline.h"
#include "app/views/timeline/track.h"
#include "app/views/timeline/volume_changer.h"
#include "platform/object/trace.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

constexpr uint32_t kFrameKey = 0x00FF00;
// Skin references are RGB(r, g, b) triples, held here as 0xBBGGRR keys.
constexpr uint32_t Key(int r, int g, int b) { return uint32_t(b) << 16 | uint32_t(g) << 8 | uint32_t(r); }
constexpr uint32_t kPannerKey = Key(255, 255, 0), kModeKey = Key(255, 255, 10);
// A combo box is created with a height that includes its drop-down list, so the skin's rectangle
// is extended by this much.
constexpr int kModeDropHeight = 60;
// The position that stands for gain 1.0 on the scale of 0 to 1000. The top of the knob is
// therefore 1000 / 750, a gain of about 1.33.
constexpr int32_t kUnityGain = 750;
// How far a meter sinks per step, on its scale of 0 to 1000.
constexpr int kMeterFall = 30;

// Set while UpdateDisplay runs. Setting controls and running commands there can lead back into
// UpdateDisplay, and the nested call then returns at once.
bool g_updating = false;

ClipList* MovieList() {
    return Movie::GetCurrentClipList();
}

Timecode MoviePosition() {
    Movie* movie = Movie::GetCurrent();
    return movie ? movie->GetPosition() : Timecode(0);
}

bool IsPlaying() {
    return GetViewState().IsPlaying();
}

bool IsMuted(int32_t track) {
    ClipList* list = MovieList();
    return list && list->IsTrackMuted(track);
}

bool HasClipAt(int32_t track, Timecode time) {
    Timeline* timeline = Timeline::GetCurrent(false);
    Track* wnd = timeline ? timeline->GetTrackWnd(track) : nullptr;
    return wnd && wnd->HasClipAt(time);
}

// Position of the clip in the movie's list, the form in which the selection command takes it; -1
// for null or a clip that is not in the list.
int32_t IndexInMovie(const Clip* clip) {
    ClipList* list = MovieList();
    if (!list || !clip) return -1;
    int32_t index = 0;
    for (const auto& c : list->Clips()) {
        if (c.Get() == clip) return index;
        ++index;
    }
    return -1;
}

// The track of the first drawn-selected clip on the sound tracks; -1 when none.
int32_t FirstShownSelectedSoundTrack() {
    ClipList* list = MovieList();
    if (!list) return -1;
    for (const auto& c : list->Clips()) {
        const int32_t t = c->GetTrack();
        if (c->IsShownSelected() && (t == track::kAudio1 || t == track::kSoundEffect || t == track::kMusic ||
                                     t == track::kAudio2))
            return t;
    }
    return -1;
}

Timecode FadeLength() {
    // Without settings a fade lasts two seconds, which is 60 frames at 30 frames per second.
    Settings* settings = GetSettings();
    return Timecode(settings ? settings->GetVolumeFadeDuration() : 2 * Timecode::GetFramesPerSecond());
}

int Direction(int32_t from, int32_t to) {
    return from == to ? 0 : to > from ? 1 : -1;
}

}  // namespace

VolumeChangerTool::VolumeChangerTool() {
    // The index ties a strip to its track, its control ids and its skin colours, so the order of
    // kTracks fixes which controls serve which track.
    for (int i = 0; i < kStrips; ++i) {
        VolumeStrip& strip = _strips[static_cast<size_t>(i)];
        strip._index = i;
        strip._track = kTracks[i];
        strip._base_id = 1200 + i;
    }
    // Start and last are equal, which CommitRide takes as nothing to commit.
    for (auto& setting : _ride_start) setting = PanSetting(-1, 0);
    for (auto& setting : _ride_last) setting = PanSetting(-1, 0);
}

VolumeChangerTool::~VolumeChangerTool() {
    // The knobs and the panner hold event handlers that capture this object, so their windows are
    // destroyed while it is still whole.
    if (m_hWnd) KillTimer(kTimer);
    for (VolumeStrip& strip : _strips) {
        if (strip._knob.m_hWnd) strip._knob.DestroyWindow();
    }
    if (_panner.m_hWnd) _panner.DestroyWindow();
}

BOOL VolumeChangerTool::Create(CWnd* parent, int x, int y) {
    return Tool::Create(kWindowId, "Volume Tool", parent, x, y);
}

// Null when there is no timeline or it has no such track; callers check before use.
VolumeChanger* VolumeChangerTool::TrackChanger(int32_t track) {
    Timeline* timeline = Timeline::GetCurrent(true);
    Track* wnd = timeline ? timeline->GetTrackWnd(track) : nullptr;
    return wnd ? &wnd->GetVolumeChanger() : nullptr;
}

VolumeStrip* VolumeChangerTool::StripOfTrack(int32_t track) {
    // Searches just the strips in the current layout. In the three-strip layout the fourth track
    // is not found, and so a ride cannot begin on it.
    for (int i = 0; i < _strip_count; ++i) {
        if (_strips[static_cast<size_t>(i)]._track == track) return &_strips[static_cast<size_t>(i)];
    }
    return nullptr;
}

// Finds a strip's parts in the skin by colours computed from its index. With blue 255 and red 0,
// the green values are 10 to 40 for the mute buttons, 50 to 80 for the slider thumbs and 90 to 160
// for the fades, whose step is 20 because there are two per strip. A fifth strip would collide:
// its mute colour, 50, is the thumb of strip 0.
bool VolumeChangerTool::StripControlsCreate(VolumeStrip& strip) {
    const int i = strip._index;
    strip._parent = this;
    // Only a missing slider fails the strip. The other controls may be absent, which is why later
    // code tests their window or control before using them.
    if (!strip._slider.CreateFromSkin(kFirstSlider + i, this, _skin, Key(255, 10 * i, 0), Key(0, 10 * i + 50, 255),
                                      false, false, false, nullptr))
        return false;
    strip._slider.SetRange(0, 1000);
    strip._slider.SetPos(kUnityGain);
    strip._meter.CreateFromSkin(_skin, Key(255, 10 * i, 255), this, 0, 0, true, 0);
    strip._meter.SetRange(0, 1000);
    strip._mute_button.CreateFromSkin(DibButton::kCheckable, kFirstMute + i, ids::kTimelineMuteAudio1 + i, this,
                                      _skin, kFrameKey, Key(0, 10 * i + 10, 255), &_background_image,
                                      DibButton::kNoOffset, false, false);
    strip._fade_after_button.CreateFromSkin(0, kFirstFadeAfter + i, ids::kVolumeFadeInAudio1Caption + i, this, _skin,
                                            kFrameKey, Key(0, 20 * i + 90, 255), &_background_image,
                                            DibButton::kNoOffset, false, false);
    strip._fade_before_button.CreateFromSkin(0, kFirstFadeBefore + i, ids::kVolumeFadeOutAudio1Caption + i, this,
                                             _skin, kFrameKey, Key(0, 20 * i + 100, 255), &_background_image,
                                             DibButton::kNoOffset, false, false);
    RECT knob{};
    if (GetWindowReference(Key(0, 10 * i + 100, 0), knob) &&
        strip._knob.CreateControl(CLSID_Rotorix, "Rotorix", WS_CHILD | WS_VISIBLE, knob, this, kFirstKnob + i)) {
        strip._knob.SetProperty2(-180);
        strip._knob.SetProperty3(60);
        strip._knob.SetProperty6(0);
        strip._knob.Method7(0, 1000);
        strip._knob.SetValue(kUnityGain);
        // The handler captures the index, not the strip reference, and OnKnob looks the strip up
        // again.
        strip._knob.SetEventHandler([this, i](DISPID event, const std::vector<VARIANT>&) { OnKnob(i, event); });
    }
    auto& table = Commands();
    // The command ids run in step with the index, so strip 2 answers to kFirstMute + 2.
    table.On(kFirstMute + i, [this, i] { OnMute(i); });
    table.On(kFirstFadeAfter + i, [this, i] { OnFade(i, true); });
    table.On(kFirstFadeBefore + i, [this, i] { OnFade(i, false); });
    return true;
}

bool VolumeChangerTool::InitializeSkin() {
    // Controls are created from the four-strip skin, the one that has places for all the strips.
    // ApplyLayout later moves or hides them without creating them again.
    if (!LoadSkin(kFourStripSkin)) {
        TracePrintf("VolumeChangerTool::InitializeSkin - Failed to load skin\n");
        return false;
    }
    _loaded_skin = kFourStripSkin;
    if (!Tool::InitializeSkin()) {
        FreeSkin();
        return false;
    }
    RECT mode{};
    GetWindowReference(kModeKey, mode);
    // Has to be done before Create, which takes the extended rectangle.
    mode.bottom += kModeDropHeight;
    if (_mode_combo.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, mode, this, kModeCombo)) {
        if (Fonts* fonts = GetFonts()) _mode_combo.SetFont(fonts->GetText14());
        // The order matters: index 0 is stereo and index 1 surround, and OnModeSelected passes the
        // index on as the panning mode.
        _mode_combo.AddString(AString::LoadResourceString(ids::kStereo));
        _mode_combo.AddString(AString::LoadResourceString(ids::kSurround));
        _mode_combo.SetCurSel(0);
    }
    for (VolumeStrip& strip : _strips) {
        if (!StripControlsCreate(strip)) {
            TracePrintf("VolumeChangerTool::InitializeSkin - Failed to load skin\n");
            FreeSkin();
            return false;
        }
    }
    RECT panner{};
    GetWindowReference(kPannerKey, panner);
    if (_panner.CreateControl(CLSID_SpacePanControl, "SpacePanControl", WS_CHILD | WS_VISIBLE, panner, this, kPanner))
        _panner.SetEventHandler([this](DISPID event, const std::vector<VARIANT>& args) {
            // An argument the event did not send becomes -1. OnPanner matches no axis with it, so
            // a release without an axis commits nothing and just ends the ride.
            auto arg = [&](size_t n) { return n < args.size() ? static_cast<int32_t>(args[n].iVal) : -1; };
            OnPanner(event, arg(0), arg(1));
        });
    FreeSkin();
    if (Movie* movie = Movie::GetCurrent()) ShowPanningMode(movie->GetPanningMode());
    ClipList* list = MovieList();
    // The panner starts on the track of the first selected sound clip, wherever it lies.
    Clip* first = list ? list->FindFirstClip(track::kAnyAudio, 0, selection::kSelected) : nullptr;
    const int32_t start_track = first ? first->GetTrack() : track::kAudio1;
    // The panner is switched on just for a track that can be heard and has a clip at the edit
    // position.
    if (!IsMuted(start_track) && HasClipAt(start_track, GetEditPosition(start_track)) && _panner.HasControl()) {
        _panner.Enable(start_track, 1);
        _panner.SetCurrentTrack(start_track);
    }
    SetTimer(kTimer, kTimerMs);
    _strip_count = 3;
    return true;
}

// Moves a strip's controls to their places in the loaded skin, so it has to run between LoadSkin
// and FreeSkin. The colours repeat those of StripControlsCreate and must change together with
// them.
void VolumeChangerTool::PlaceStrip(VolumeStrip& strip, bool show) {
    const int i = strip._index;
    struct Placed {
        CWnd* wnd;
        uint32_t key;
        bool button;
    };
    const Placed placed[] = {{&strip._slider, Key(255, 10 * i, 0), false},
                             {&strip._meter, Key(255, 10 * i, 255), false},
                             {&strip._mute_button, Key(0, 10 * i + 10, 255), true},
                             {&strip._fade_after_button, Key(0, 20 * i + 90, 255), true},
                             {&strip._fade_before_button, Key(0, 20 * i + 100, 255), true},
                             {&strip._knob, Key(0, 10 * i + 100, 0), false}};
    for (const Placed& p : placed) {
        if (!p.wnd->m_hWnd) continue;
        RECT r{};
        // Buttons are looked up differently from plain windows. If the skin has no such place the
        // control stays where it was but is still shown.
        if (show && (p.button ? GetButtonReference(p.key, r) : GetWindowReference(p.key, r)))
            p.wnd->MoveWindow(r, TRUE);
        p.wnd->ShowWindow(show ? SW_SHOW : SW_HIDE);
    }
}

bool VolumeChangerTool::ApplyLayout(int strips) {
    // From here on StripOfTrack, OnSlider and UpdateDisplay work with this many strips.
    _strip_count = strips;
    const uint32_t skin = strips == 3 ? kThreeStripSkin : kFourStripSkin;
    if (!LoadSkin(skin)) {
        TracePrintf("VolumeChangerTool::InitializeSkin - Failed to load skin\n");
        return false;
    }
    _loaded_skin = skin;
    RECT r{};
    if (_panner.HasControl()) {
        _panner.SetNumChannels(strips);
        if (GetWindowReference(kPannerKey, r)) _panner.MoveWindow(r, TRUE);
    }
    if (_mode_combo.m_hWnd && GetWindowReference(kModeKey, r)) _mode_combo.MoveWindow(r, TRUE);
    // The qualified call runs the base class's version and not this class's InitializeSkin, which
    // would create all the controls a second time.
    SkinnedWnd::InitializeSkin();
    // The buttons keep their pictures; their place follows the skin.
    for (int i = 0; i < kStrips; ++i) PlaceStrip(_strips[static_cast<size_t>(i)], i < 3 || strips == 4);
    // The close button is placed by hand as well, since the skin switch moves its spot.
    if (_close_button.m_hWnd && GetButtonReference(kCloseKey, r)) _close_button.MoveWindow(r, TRUE);
    FreeSkin();
    ShowWindow(SW_SHOW);
    Invalidate(TRUE);
    return true;
}

void VolumeChangerTool::Activate(bool active, bool following) {
    Tool::Activate(active, following);
    if (active) {
        // Meters start from the bottom and do not show levels left from the last time the tool was
        // open.
        for (VolumeStrip& strip : _strips) strip._level = 0;
        Settings* settings = GetSettings();
        ClipList* list = MovieList();
        // The overlay track gets its strip if the user has it shown or if the movie has a clip on
        // it, so existing sound there stays adjustable even when the track is hidden.
        const bool overlay = (settings && settings->GetShowOverlayTrack() != 0) ||
                             (list && list->FindFirstClip(track::kOverlay, 0, 0) != nullptr);
        ApplyLayout(overlay ? 4 : 3);
        // Setting a timer with the same id and window replaces the former one, so the timer from
        // InitializeSkin does not run twice.
        SetTimer(kTimer, kTimerMs);
    } else if (m_hWnd) {
        KillTimer(kTimer);
    }
    UpdateDisplay();
}

// Inside a transition the edit point moves to the transition's end; elsewhere it is the movie's
// position. Rides read and write their settings at this point.
Timecode VolumeChangerTool::GetEditPosition(int32_t track) const {
    const Timecode p = MoviePosition();
    ClipList* list = MovieList();
    Clip* transition = list ? list->FindClipAt(p, track, 1) : nullptr;
    return transition ? transition->GetEnd(false) : p;
}

// Turns a linear level into a meter position, 300 steps per factor of ten. Level 1.0 gives 723,
// 0.5 gives 723 - 90 = 633, and 10 gives 1023, above the meter's top of 1000. The lower clamp
// keeps log10 away from zero; silence comes out near -777, below the meter's bottom.
int32_t VolumeChangerTool::MeterHeight(float level) {
    const double f = std::clamp(static_cast<double>(level), 0.00001, 10.0);
    return 723 - static_cast<int32_t>(std::trunc(-300.0 * std::log10(f)));
}

// Both ends of the fade need a clip. With the position at 100 and a length of 60, a fade after it
// needs clips at 100 and 160, a fade before it at 40 and 100. The stretch in between is not
// checked.
bool VolumeChangerTool::FadeAllowed(int32_t track, Timecode p, Timecode d, bool after) const {
    if (IsMuted(track)) return false;
    return after ? HasClipAt(track, p) && HasClipAt(track, p + d) : HasClipAt(track, p - d) && HasClipAt(track, p);
}

void VolumeChangerTool::UpdateDisplay() {
    if (g_updating || !m_hWnd) return;
    g_updating = true;
    // Clears the guard on leaving the function by whatever path, so that the display cannot stay
    // locked.
    struct Done {
        ~Done() { g_updating = false; }
    } done;
    // The ride is followed first, so the values read below come after the drag's latest change has
    // been applied. The three calls are volume, left/right and front/rear; a kind whose setting
    // has not changed returns early.
    FollowRide(0);
    FollowRide(1);
    FollowRide(2);
    ClipList* list = MovieList();
    // While a knob is held the knobs and mute buttons are left alone, since setting them would
    // work against the user's hand. Adding 0.5 rounds the gain to the nearest position: 0.5 gives
    // 375.
    if (_knob_track == -1) {
        for (VolumeStrip& strip : _strips) {
            if (strip._knob.HasControl())
                strip._knob.SetValue(static_cast<int>((list ? list->GetTrackGain(strip._track) : 1.0f) * kUnityGain + 0.5f));
            if (strip._mute_button.m_hWnd) strip._mute_button.SetChecked(IsMuted(strip._track));
        }
    }
    const Timecode p = MoviePosition();
    const Timecode t = GetEditPosition(track::kAudio1);
    const Timecode fade = FadeLength();
    PlayerPanel* player = GetPlayerPanel();
    PreviewGraph* graph = player ? player->GetGraph() : nullptr;
    bool end_ride = false;
    for (int i = 0; i < _strip_count; ++i) {
        VolumeStrip& strip = _strips[static_cast<size_t>(i)];
        VolumeChanger* changer = TrackChanger(strip._track);
        if (!changer) continue;
        const int32_t v = changer->GetVolumeList()->GetValueAt(p);
        const int32_t b = changer->GetList(pan_kind::kLeftRight)->GetValueAt(p);
        const int32_t c = changer->GetList(pan_kind::kFrontRear)->GetValueAt(p);
        if (PanList::GetTraceLevel() > 1) {
            TracePrintf("track: %d, LEFTRIGHT:\n", strip._track);
            changer->GetList(pan_kind::kLeftRight)->Dump();
            TracePrintf("FRONTBACK:\n");
            changer->GetList(pan_kind::kFrontRear)->Dump();
        }
        const bool muted = IsMuted(strip._track);
        // The track being ridden is skipped: its slider and panner hold the user's value, which
        // FollowRide reads, and writing the list's value back would disturb the drag.
        if (strip._track != _ride_track) {
            // A muted track shows its slider at the bottom; its volume list is not changed by
            // that.
            strip._slider.SetPos(muted ? 0 : v);
            if (_panner.HasControl()) {
                _panner.SetBalance(strip._track, b);
                _panner.SetFrontBack(strip._track, c);
            }
        }
        const float level = graph ? graph->GetVolumeLevel(strip._track, p) : 0.0f;
        const int32_t h = MeterHeight(level);
        // During playback a meter jumps up to a louder level at once but sinks by 30 per refresh,
        // so short peaks stay readable: after 633, a quiet moment shows 603. The stored level does
        // not go below 0.
        if (IsPlaying() && h >= strip._level)
            strip._level = h;
        else
            strip._level = std::max(0, strip._level - kMeterFall);
        strip._meter.SetPos(strip._level);
        if (strip._fade_before_button.m_hWnd)
            strip._fade_before_button.EnableWindow(FadeAllowed(strip._track, p, fade, false));
        if (strip._fade_after_button.m_hWnd)
            strip._fade_after_button.EnableWindow(FadeAllowed(strip._track, p, fade, true));
        const bool enabled = !muted && HasClipAt(strip._track, t);
        if (_panner.HasControl()) _panner.Enable(strip._track, enabled ? 1 : 0);
        strip._slider.Enable(enabled);
        strip._slider.Invalidate(TRUE);
        // A drag cannot go on once the position has run past the clip or the track is muted. The
        // ending waits until the loop is over, because CommitRide runs a command and the loop
        // still compares against the ride track.
        if (strip._track == _ride_track && !enabled && strip._slider.IsDragging()) end_ride = true;
    }
    if (end_ride) {
        CommitRide(0);
        _ride_track = -1;
    }
}

void VolumeChangerTool::ShowPanningMode(int32_t mode) {
    if (_mode_combo.m_hWnd) _mode_combo.SetCurSel(mode == 1 ? 1 : 0);
    // The panner follows the preview's rule: a surround movie whose format pans over the whole
    // field gets the panner's mode 2.
    bool field_panning = false;
    if (mode == 1)
        if (ClipList* list = Movie::GetCurrentClipList()) {
            MovieFormat format;
            list->GetMovieFormat(format, std::string());
            field_panning = format.IsFieldPanning();
        }
    // Mode 2 exists for the panner alone; the combo box shows surround for it.
    if (_panner.HasControl()) _panner.SetPanningMode(mode == 1 && field_panning ? 2 : mode);
    // Stereo has no front/rear panning, so a track still showing that keyframe list is switched to
    // left/right.
    if (mode == 0) {
        const int32_t track = FirstShownSelectedSoundTrack();
        if (track >= 0 && GetViewState().GetShownPanKind(track) == pan_kind::kFrontRear) {
            // SelectKind works on the ride track, so the field is lent to the selected track for
            // this call and then given back, which keeps a running ride intact.
            const int32_t ride = _ride_track;
            _ride_track = track;
            SelectKind(pan_kind::kLeftRight);
            _ride_track = ride;
        }
    }
}

void VolumeChangerTool::TrackPressed(int32_t track) {
    // The field is borrowed for SelectKind as in ShowPanningMode, but it ends at -1 and not at its
    // former value, so pressing a track also drops a ride without committing it.
    _ride_track = track;
    Movie* movie = Movie::GetCurrent();
    if (movie && movie->GetPanningMode() == 0 && GetViewState().GetShownPanKind(track) == pan_kind::kFrontRear)
        SelectKind(pan_kind::kLeftRight);
    _ride_track = -1;
    if (_panner.HasControl()) _panner.SetCurrentTrack(track);
}

// Chooses which keyframe list the timeline shows for the ride track. A kind outside 0 to 2 becomes
// volume, front/rear is refused in stereo, and without a ride track nothing happens; in the last
// two cases _kind keeps its value.
void VolumeChangerTool::SelectKind(int kind) {
    if (kind < 0 || kind > 2) kind = 0;
    Movie* movie = Movie::GetCurrent();
    if (kind == pan_kind::kFrontRear && movie && movie->GetPanningMode() == 0) return;
    if (_ride_track == -1) return;
    SelectKeyframeListCommand(_ride_track, kind).Execute();
    _kind = kind;
}

// Reads the user's value from the control and pairs it with the edit position of the ride track,
// which must be set before. If the control is absent the kind's default value is used.
PanSetting VolumeChangerTool::CurrentSetting(int kind) {
    const Timecode position = GetEditPosition(_ride_track);
    int32_t value = PanSetting::GetDefaultValue(kind);
    if (kind == pan_kind::kVolume) {
        if (VolumeStrip* strip = StripOfTrack(_ride_track)) value = strip->_slider.GetPos();
    } else if (_panner.HasControl()) {
        value = kind == pan_kind::kLeftRight ? _panner.GetBalance(_ride_track) : _panner.GetFrontBack(_ride_track);
    }
    return PanSetting(value, position);
}

void VolumeChangerTool::BeginRide(int32_t track, int kind) {
    const Timecode t = GetEditPosition(track);
    // A muted track, one without a clip at the edit point or one without a strip refuses the ride,
    // and the ride track keeps its former value.
    if (IsMuted(track) || !HasClipAt(track, t) || !StripOfTrack(track)) return;
    VolumeChanger* changer = TrackChanger(track);
    if (!changer) return;
    ClipList* list = MovieList();
    if (track != _selected_track && list) {
        if (Clip* clip = list->FindClipAt(t, track)) {
            // During playback the clip is selected directly and the timeline repainted; when
            // stopped, the selection goes through the command a mouse click would use.
            if (IsPlaying()) {
                list->ClearSelection();
                clip->SetSelected(true);
                list->MarkSelectionDrawn();
                GetViewState().RepaintTimeline();
            } else {
                MovieSelectViaMouseCommand(IndexInMovie(clip), 0, t).Execute();
            }
            _selected_track = track;
        }
    }
    // Set before CurrentSetting is called below, which reads the control of the ride track.
    _ride_track = track;
    // Clones, because previews and commits are worked out from the lists as they were when the
    // ride began. The volume list is kept for any kind, a pan list just for its own ride.
    _ride_backup[0] = RefPtr<PanList>(changer->GetVolumeList()->Clone());
    if (kind == 1 || kind == 2) _ride_backup[static_cast<size_t>(kind)] = RefPtr<PanList>(changer->GetList(kind)->Clone());
    // Equal start and last mean that nothing has been moved yet, so a press and release without
    // movement commits nothing.
    _ride_start[static_cast<size_t>(kind)] = _ride_last[static_cast<size_t>(kind)] = CurrentSetting(kind);
    changer->Apply();
}

// Extends the current piece of a ride or closes it when the movement turns. Example: going from
// 500 to 600 and then 550, d is 1 and f is -1, so the piece ending at 600 is committed and becomes
// the start of the next one. A following 520 has d and f both -1 and just extends that piece.
void VolumeChangerTool::FollowRide(int kind) {
    if (!StripOfTrack(_ride_track)) return;
    const size_t k = static_cast<size_t>(kind);
    const PanSetting cur = CurrentSetting(kind);
    if (cur == _ride_last[k]) return;
    // Worked out once, at the first use, and kept.
    if (_quarter_second < 0) _quarter_second = Timecode::GetFramesPerSecond() / 4;
    const int32_t start_value = _ride_start[k].GetValue(kind), last_value = _ride_last[k].GetValue(kind);
    const int d = Direction(start_value, last_value);
    const int f = Direction(last_value, cur.GetValue(kind));
    if (PanList::GetTraceLevel() > 1)
        TracePrintf("(%d, %d) [%2d] (%d, %d) [%2d] (%d, %d)\n", _ride_start[k].GetPosition().GetValue(), start_value, d,
                    _ride_last[k].GetPosition().GetValue(), last_value, f, cur.GetPosition().GetValue(),
                    cur.GetValue(kind));
    // A value that stops for less than a quarter second after moving does not count as a turn;
    // without this, brief halts of the hand would scatter keyframes. Once it lasts longer, f is 0
    // and d is not, and the piece is closed.
    if (d != 0 && f == 0 && cur.GetPosition() - _ride_last[k].GetPosition() < _quarter_second) return;
    // At the first movement d is 0 and f is not, but last still equals start, so there is no piece
    // to close.
    if (d != f && !(_ride_last[k] == _ride_start[k])) CommitRide(kind);
    _ride_last[k] = cur;
    if (!_ride_backup[k]) return;
    VolumeChanger* changer = TrackChanger(_ride_track);
    if (!changer) return;
    // The preview slides a new clone of the backup from the piece's start. Sliding the list
    // already shown would pile one preview on top of another.
    RefPtr<PanList> slid(_ride_backup[k]->Clone());
    slid->SlideVolume(_ride_last[k], _ride_start[k].GetPosition());
    ClipList* list = MovieList();
    // Volume goes in together with the track's gain and mute state; a pan list is set by its kind
    // alone.
    if (kind == pan_kind::kVolume)
        changer->SetLists(slid.Get(), list ? list->GetTrackGain(_ride_track) : 1.0f, IsMuted(_ride_track));
    else
        changer->SetList(slid.Get(), kind);
    changer->Apply();
}

void VolumeChangerTool::CommitRide(int kind) {
    const size_t k = static_cast<size_t>(kind);
    if (_ride_track == -1 || _ride_start[k] == _ride_last[k]) return;
    const Timecode old_start = _ride_start[k].GetPosition();
    // Start is moved up to last before the command runs. If the command leads back here, the two
    // are equal and the piece is not committed twice; it also makes this point the start of the
    // next piece.
    _ride_start[k] = _ride_last[k];
    if (PanList::GetTraceLevel() > 0)
        TracePrintf("RunSlider:     %d %d %d\n", old_start.GetValue(), _ride_last[k].GetPosition().GetValue(),
                    _ride_last[0].GetValue(pan_kind::kVolume));
    const int32_t track = _ride_track;
    SlidePanCommand(track, _ride_last[k], old_start, kind).Execute();
    if (VolumeChanger* changer = TrackChanger(track)) {
        // The changer's lists date from before the command. After invalidating them, the updated
        // list becomes the backup, so that the next piece slides from the committed state.
        changer->Invalidate();
        _ride_backup[k] = RefPtr<PanList>(changer->GetList(kind)->Clone());
        if (PanList::GetTraceLevel() > 0) {
            TracePrintf("RunSlider: updated volume list\n");
            _ride_backup[k]->Dump();
        }
    }
}

void VolumeChangerTool::OnSlider(UINT id) {
    VolumeStrip* strip = nullptr;
    for (int i = 0; i < _strip_count; ++i) {
        if (_strips[static_cast<size_t>(i)]._slider.GetDlgCtrlID() == static_cast<int>(id))
            strip = &_strips[static_cast<size_t>(i)];
    }
    if (!strip) return;
    // The slider sends the same message for dragging and for release; IsDragging tells them apart.
    // The first message of a drag begins the ride, and the release commits it.
    if (strip->_slider.IsDragging()) {
        // Later messages of the same drag skip this, since a second BeginRide would replace the
        // backup and lose the ride's start.
        if (strip->_track != _ride_track) {
            BeginRide(strip->_track, pan_kind::kVolume);
            SelectKind(pan_kind::kVolume);
        }
    } else {
        CommitRide(pan_kind::kVolume);
        _ride_track = -1;
    }
    if (!IsPlaying()) UpdateDisplay();
}

void VolumeChangerTool::OnFade(int index, bool after) {
    const VolumeStrip& strip = _strips[static_cast<size_t>(index)];
    const Timecode p = MoviePosition();
    const Timecode fade = FadeLength();
    // Tested again, because the button's enabled state dates from the last UpdateDisplay and the
    // position may have moved since.
    if (!FadeAllowed(strip._track, p, fade, after)) return;
    FadePanCommand(strip._track, p, fade, after).Execute();
    UpdateDisplay();
}

void VolumeChangerTool::OnMute(int index) {
    VolumeStrip& strip = _strips[static_cast<size_t>(index)];
    // The button's mark is still the old state here, so the new one is its opposite and is set by
    // hand before the command runs.
    const bool mute = !strip._mute_button.IsChecked();
    strip._mute_button.SetChecked(mute);
    TrackMuteCommand(strip._track, mute).Execute();
    UpdateDisplay();
}

// Event 3 takes hold of the knob, events 1 and 2 report its value, and event 4 lets go. Turning
// just previews the gain; letting go runs one command, however many values came before.
void VolumeChangerTool::OnKnob(int index, DISPID event) {
    VolumeStrip& strip = _strips[static_cast<size_t>(index)];
    const int32_t track = strip._track;
    VolumeChanger* changer = TrackChanger(track);
    if (event == 3) {
        // Keeps UpdateDisplay from setting the knobs until the knob is let go.
        _knob_track = track;
        if (changer) _ride_backup[0] = RefPtr<PanList>(changer->GetVolumeList()->Clone());
    } else if (event == 1 || event == 2) {
        const int value = strip._knob.GetValue();
        // Position 750 gives gain 1.0 and 375 gives 0.5.
        const float gain = static_cast<float>(value) * (1.0f / kUnityGain);
        if (PanList::GetTraceLevel() > 1) TracePrintf("KnobChange: %d %f\n", value, static_cast<double>(gain));
        if (_ride_backup[0] && changer) {
            // The gain is applied to a clone of the list saved at the start, so successive values
            // replace each other and do not multiply.
            changer->SetLists(_ride_backup[0]->Clone(), gain, IsMuted(track));
            changer->Apply();
        }
    } else if (event == 4) {
        if (_ride_backup[0] && changer) {
            // Drops the previewed lists before the command sets the final gain.
            changer->Invalidate();
            TrackPanCommand(track, static_cast<float>(strip._knob.GetValue()) * (1.0f / kUnityGain)).Execute();
        }
        _ride_backup[0] = nullptr;
        // Has to be cleared before UpdateDisplay, which otherwise leaves out the knobs.
        _knob_track = -1;
        UpdateDisplay();
    }
}

// Event 1 reports movement, 2 a press and 3 a release. Axis 1 or 2 rides that one kind; axis 0
// rides left/right and front/rear together.
void VolumeChangerTool::OnPanner(DISPID event, int32_t track, int axis) {
    if (event == 1) {
        if (!IsPlaying()) UpdateDisplay();
        return;
    }
    if (event == 2) {
        if (axis == 1 || axis == 2) {
            BeginRide(track, axis);
            SelectKind(axis);
        } else if (axis == 0) {
            // Two rides on the same track: the kinds have separate slots for backup, start and
            // last, so neither overwrites the other's.
            BeginRide(track, pan_kind::kFrontRear);
            BeginRide(track, pan_kind::kLeftRight);
            const int32_t shown = FirstShownSelectedSoundTrack();
            const int kind = shown >= 0 ? GetViewState().GetShownPanKind(shown) : pan_kind::kVolume;
            // If the timeline already shows one of the two pan lists it stays; otherwise
            // left/right is brought up.
            if (kind != pan_kind::kLeftRight && kind != pan_kind::kFrontRear) SelectKind(pan_kind::kLeftRight);
        }
        return;
    }
    if (event == 3) {
        if (axis == 0) {
            CommitRide(pan_kind::kFrontRear);
            CommitRide(pan_kind::kLeftRight);
        } else if (axis == 1 || axis == 2) {
            CommitRide(axis);
        }
        // Cleared after the commits, which do nothing without a ride track.
        _ride_track = -1;
    }
}

void VolumeChangerTool::OnModeSelected() {
    const int index = _mode_combo.GetCurSel();
    // No selection is reported as a negative index.
    if (index < 0) return;
    SetPanningModeCommand(index).Execute();
}

void VolumeChangerTool::DecayMeters() {
    // During playback UpdateDisplay moves the meters. When stopped, the timer lets them sink here:
    // from 723 a meter reaches 0 after 25 ticks.
    if (IsPlaying()) return;
    for (VolumeStrip& strip : _strips) {
        strip._level = std::max(0, strip._level - kMeterFall);
        if (strip._meter.m_hWnd) strip._meter.SetPos(strip._level);
    }
}

void VolumeChangerTool::OnTimer(UINT_PTR id) {
    if (id == kTimer) {
        DecayMeters();
        return;
    }
    Tool::OnTimer(id);
}

INT_PTR VolumeChangerTool::OnToolHitTest(CPoint point, TOOLINFO* info) const {
    if (_panner.m_hWnd) {
        CRect r;
        _panner.GetWindowRect(&r);
        ScreenToClient(&r);
        // For the base class -1 means that there is no tool at this point, so no tip of this
        // window appears over the panner. Its rectangle is converted to client coordinates because
        // the point is given in them.
        if (r.PtInRect(point)) return -1;
    }
    return Tool::OnToolHitTest(point, info);
}

BOOL VolumeChangerTool::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    if (header && header->code == TTN_NEEDTEXT) {
        auto* tip = reinterpret_cast<NMTTDISPINFO*>(lparam);
        Settings* settings = GetSettings();
        if (settings && !settings->GetToolTips()) return FALSE;
        // Without this flag idFrom is a control id and not a window handle, so it can serve as a
        // string id. An empty string falls through to the base class, and a longer one is cut to
        // 80 characters.
        if (!(tip->uFlags & TTF_IDISHWND)) {
            std::string text = AString::LoadResourceString(static_cast<UINT>(tip->hdr.idFrom));
            if (!text.empty()) {
                if (text.size() > 80) text.resize(80);
                SetTipText(tip, text);
                return TRUE;
            }
        }
    }
    return Tool::OnNotify(wparam, lparam, result);
}

LRESULT VolumeChangerTool::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == MSG_SLIDER_MOVED && wparam >= kFirstSlider && wparam < kFirstSlider + kStrips) {
        OnSlider(static_cast<UINT>(wparam));
        return 0;
    }
    // CBN_SELENDOK comes when the user accepts an entry. SetCurSel does not send it, so
    // ShowPanningMode can set the combo box without starting another mode command.
    if (message == WM_COMMAND && LOWORD(wparam) == kModeCombo && HIWORD(wparam) == CBN_SELENDOK) {
        OnModeSelected();
        return 0;
    }
    return Tool::WindowProc(message, wparam, lparam);
}

VolumeChangerTool* GetVolumeTool() {
    Toolbox* toolbox = GetToolbox(false);
    // Null when there is no toolbox, when it returns no tool, or when the tool is of another type.
    return toolbox ? dynamic_cast<VolumeChangerTool*>(toolbox->GetVolumeChangerTool(false)) : nullptr;
}

std::unique_ptr<Tool> CreateVolumeChangerTool(CWnd* toolbox, int x, int y) {
    auto tool = std::make_unique<VolumeChangerTool>();
    // A tool whose window could not be created is destroyed here and does not reach the caller.
    if (!tool->Create(toolbox, x, y)) return nullptr;
    return tool;
}

}  // namespace fw
