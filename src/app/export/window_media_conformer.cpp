/*
 * Runs the web-output panel, where one stored mode value decides the controls, the texts, the
 * movie format and the size estimate. The constructor restores the mode, InitializeSkin builds the
 * controls for both modes, and SetMode later switches between them without loading the skin again.
 * The format is not edited here: FillFormat derives it from the current streaming profile or from
 * the RealMedia settings, after the base class has done its own part. ValidateFormat then judges
 * the result. Most paths tolerate missing settings by keeping a default or leaving the format
 * alone.
 */
#include "app/export/window_media_conformer.h"

#include "app/export/realmedia_conformer.h"
#include "app/export/wm_profiles.h"
#include "app/foundation/settings.h"
#include "app/model/clip_list.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/uikit/message_box.h"
#include "platform/object/trace.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// The ids handed to this helper name string resources, so extensions, filters and messages come
// from the resources and not from literals here.
std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

constexpr const char* kModeValue = "Make Web Media";
// Colour keys that locate each control's area in the skin; the player keys are also used to find
// or place the two player buttons.
constexpr uint32_t kWindowsMediaRadioKey = 0xFF5A00;
constexpr uint32_t kRealMediaRadioKey = 0xFF6400;
constexpr uint32_t kMediaPlayerKey = 0xFF4600;
constexpr uint32_t kRealPlayerKey = 0xFF6E00;

}  // namespace

// Only a stored 1 selects RealMedia. A missing value reads as the default 0, and anything else
// also falls back to Windows Media, so _mode starts as one of the two enum values.
WindowMediaConformer::WindowMediaConformer() {
    if (Settings* settings = GetSettings()) {
        _mode = settings->GetInt(HKEY_CURRENT_USER, Settings::GetMakeMovieSection(), kModeValue, 0, true) == 1
                    ? kRealMedia
                    : kWindowsMedia;
    }
}

bool WindowMediaConformer::CreatePanel(CWnd* parent, int x, int y) {
    return SkinnedWnd::Create("WindowMediaConformer", kWindowId, "", parent, x, y, WS_CHILD | WS_CLIPCHILDREN);
}

// The skin is needed only while controls are being created. Once it has been loaded, both the
// failure of the base and the normal end release it with FreeSkin.
bool WindowMediaConformer::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("WindowMediaConformer::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!Conformer::InitializeSkin()) {
        FreeSkin();
        return false;
    }
    constexpr uint32_t kPanelKey = 0x00FF00;
    _windows_media_radio.CreateFromSkin(2, kWindowsMediaRadio, 3100, this, _skin, kPanelKey, kWindowsMediaRadioKey,
                                        &_background_image, DibButton::kNoOffset, true, false);
    _real_media_radio.CreateFromSkin(2, kRealMediaRadio, 3101, this, _skin, kPanelKey, kRealMediaRadioKey,
                                     &_background_image, DibButton::kNoOffset, true, false);
    // The base made the player button of the mode the panel started in; the other one is made here,
    // so that a change of mode only swaps them.
    if (!_media_player_button.GetSafeHwnd())
        _media_player_button.CreateFromSkin(0, kMediaPlayerCommand, 0, this, _skin, kPanelKey, kMediaPlayerKey,
                                            &_background_image, DibButton::kNoOffset, false, false);
    // The handle test keeps the button the base may already have made from being created a second
    // time.
    if (!_real_player_button.GetSafeHwnd())
        _real_player_button.CreateFromSkin(0, kRealPlayerCommand, 0, this, _skin, kPanelKey, kRealPlayerKey,
                                           &_background_image, DibButton::kNoOffset, false, false);
    // The Windows Media player's area is remembered as the shared place for both player buttons;
    // ShowModeControls moves the RealMedia one there.
    GetButtonReference(kMediaPlayerKey, _player_rect);
    constexpr struct { UINT id; uint32_t key; } kLabels[] = {{2754, 0x5A5A5A}, {2755, 0x646464}};
    for (size_t i = 0; i < std::size(kLabels); ++i) {
        RECT rect{};
        // A label whose key is not in the skin is simply not created, and the panel still
        // initializes.
        if (GetSkinRect("Window reference", kLabels[i].key, rect) && !_labels[i].GetSafeHwnd()) {
            _labels[i].Create("", WS_CHILD | SS_LEFT, rect, this, kLabels[i].id);
        }
    }
    FreeSkin();
    // Must come after all the buttons exist, because it sets the radio states and hides the player
    // button of the mode not in use.
    ShowModeControls();
    return true;
}

// Brings the controls into line with _mode and changes no state of its own, so it can be called
// again at will. The player buttons are tested for a window first, since SetMode may run before
// they are created.
void WindowMediaConformer::ShowModeControls() {
    _windows_media_radio.SetChecked(_mode == kWindowsMedia);
    _real_media_radio.SetChecked(_mode == kRealMedia);
    if (_media_player_button.GetSafeHwnd()) {
        _media_player_button.ShowWindow(_mode == kWindowsMedia ? SW_SHOW : SW_HIDE);
    }
    if (_real_player_button.GetSafeHwnd()) {
        if (_mode == kRealMedia) {
            // The zero width and height are ignored because of SWP_NOSIZE; only the position
            // changes.
            _real_player_button.SetWindowPos(nullptr, _player_rect.left, _player_rect.top, 0, 0,
                                             SWP_NOSIZE | SWP_NOZORDER);
        }
        _real_player_button.ShowWindow(_mode == kRealMedia ? SW_SHOW : SW_HIDE);
    }
}

void WindowMediaConformer::SetMode(int32_t mode) {
    // Any value other than kRealMedia becomes kWindowsMedia, so 7, for example, is stored as 0 and
    // the constructor reads back the same mode.
    _mode = mode == kRealMedia ? kRealMedia : kWindowsMedia;
    if (Settings* settings = GetSettings()) {
        settings->SetInt(HKEY_CURRENT_USER, Settings::GetMakeMovieSection(), kModeValue, _mode);
    }
    // The size held for the former mode no longer applies to the new output, so it is cleared
    // before the controls are updated.
    _measured_size = 0;
    ShowModeControls();
    if (GetSafeHwnd()) {
        Invalidate();
    }
}

// The low word of wparam is the control id. The two radio buttons are handled completely here, and
// all other commands go on to the base.
BOOL WindowMediaConformer::OnCommand(WPARAM wparam, LPARAM lparam) {
    switch (LOWORD(wparam)) {
        case kWindowsMediaRadio: SetMode(kWindowsMedia); return TRUE;
        case kRealMediaRadio: SetMode(kRealMedia); return TRUE;
        default: return Conformer::OnCommand(wparam, lparam);
    }
}

std::string WindowMediaConformer::GetFileExtension() {
    return Text(_mode == kWindowsMedia ? ids::kWindowsMediaFileExtension : ids::kRealMediaFileExtension);
}
std::string WindowMediaConformer::GetFileFilter() {
    return Text(_mode == kWindowsMedia ? ids::kWindowsMediaFilter : ids::kRealMediaFilter);
}
std::string WindowMediaConformer::GetDoneText() {
    return Text(_mode == kWindowsMedia ? ids::kWindowsMediaDone : ids::kRealMediaDone);
}
std::string WindowMediaConformer::GetRenderingText() {
    return Text(_mode == kWindowsMedia ? ids::kWindowsMediaStarted : ids::kRealMediaStarted);
}

// Rewrites the id in place; an id that is not listed is left as it came in.
void WindowMediaConformer::MapTooltipId(int& id) {
    if (id == 2180) {
        id = 50602;
    } else if (id == kWindowsMediaRadio) {
        id = 52267;
    } else if (id == kRealMediaRadio) {
        id = 52268;
    }
}

// Both modes share this one remembered file name. SetOutputFileName writes it back, so a name
// chosen in the panel is the one loaded next time.
void WindowMediaConformer::LoadPanelSettings() {
    if (Settings* settings = GetSettings()) {
        _format.SetName(wm_settings::GetWmRenderFilename(*settings));
    }
}

void WindowMediaConformer::SetOutputFileName(const std::string& name) {
    Conformer::SetOutputFileName(name);
    if (Settings* settings = GetSettings()) {
        wm_settings::SetWmRenderFilename(*settings, name);
    }
}

// The base runs first, so that FillFormat has the last word on streams, frame size and sound.
// CommitFormat keeps the same order for the caller's format.
void WindowMediaConformer::ReadMovieFormat(ClipList* clips) {
    Conformer::ReadMovieFormat(clips);
    FillFormat(_format);
}

void WindowMediaConformer::ShowOptions() {
    ShowOutputOptions(_mode == kWindowsMedia ? 5 : 4);
}

void WindowMediaConformer::CommitFormat(MovieFormat& format) {
    Conformer::CommitFormat(format);
    FillFormat(format);
}

// Overwrites only the stream-related fields of the format. The compression names are fixed labels
// for the stream type, while sizes and rates come from the selected profile or the settings.
void WindowMediaConformer::FillFormat(MovieFormat& format) {
    if (_mode == kWindowsMedia) {
        // The profile arrives already converted to the current video standard. An invalid one has
        // zero sizes and both streams switched off, which ValidateFormat then refuses.
        const WmProfile profile = GetWmProfiles().GetCurrentProfile();
        format.SetVideoEnabled(profile.valid && profile.video_streams > 0);
        format.SetVideoCompression("WindowMedia Stream");
        format.SetFrameSize(profile.width, profile.height);
        format.SetAudioEnabled(profile.valid && profile.audio_streams > 0);
        format.SetAudioCompression(std::string());
        format.SetPcm(profile.audio_sample_rate, profile.audio_bits, 2);
        return;
    }
    Settings* settings = GetSettings();
    if (!settings) {
        return;
    }
    // The stored quality is compared as text with the resource string for "no video", so the
    // stored choice must be that same string to switch the stream off. Sound is decided the same
    // way below.
    format.SetVideoEnabled(rm_settings::GetRealMediaVideoQuality(*settings) != Text(ids::kNoVideoChoice));
    format.SetVideoCompression("RealMedia Stream");
    format.SetFrameSize(rm_settings::GetRealMediaWidth(*settings), rm_settings::GetRealMediaHeight(*settings));
    format.SetAudioEnabled(rm_settings::GetRealMediaAudioQuality(*settings) != Text(ids::kNoAudioChoice));
    format.SetAudioCompression(std::string());
    format.SetPcm(22050, 16, 2);
}

// Sound alone is enough for a usable format. Without sound, the picture must be enabled, have a
// positive width and height, and match the video standard of the settings, or of the format itself
// when there are no settings. A refusal shows a message before returning false.
bool WindowMediaConformer::ValidateFormat(const MovieFormat& format) {
    bool ok = false;
    if (format.IsVideoEnabled()) {
        Settings* settings = GetSettings();
        const int32_t standard = settings ? settings->GetVideoStandard() : format.GetVideoStandard();
        ok = format.GetWidth() > 0 && format.GetHeight() > 0 && format.IsPal() == standard;
    }
    if (format.IsAudioEnabled() || ok) {
        return true;
    }
    ShowMessageBox(Text(ids::kWebFormatRefused), std::string(), MB_OK | MB_ICONEXCLAMATION, this);
    return false;
}

double WindowMediaConformer::EstimateOutputSize() {
    ClipList* clips = GetMovieClipList();
    const int fps = Timecode::GetFramesPerSecond();
    // The duration counts frames, so dividing by the frame rate gives seconds; a missing clip list
    // or a zero rate gives 0 and avoids the division.
    const double seconds = clips && fps > 0 ? static_cast<double>(clips->GetDuration().GetValue()) / fps : 0;
    if (_mode == kWindowsMedia) {
        const WmProfile profile = GetWmProfiles().GetCurrentProfile();
        // Bit rates become bytes through the factor 0.125: 60 seconds at 690000 + 64000 bits per
        // second gives 60 * 754000 * 0.125 = 5655000 bytes.
        return seconds * (static_cast<double>(profile.video_bit_rate) + profile.audio_bit_rate) * 0.125;
    }
    Settings* settings = GetSettings();
    double rate = 1.0;
    // When several targets are switched on, the last one in index order sets the rate; with none,
    // the rate stays 1.0.
    for (int target = 0; settings && target < rm_settings::kTargets; ++target) {
        if (rm_settings::GetRealMediaTarget(*settings, target) != 0) rate = rm_settings::GetAudienceRate(target);
    }
    rate *= 1000;
    // Output that is not limited to a single rate is counted 3.1 times. With no target chosen, 10
    // seconds give 10 * 1.0 * 1000 * 3.1 = 31000.
    if (!settings || rm_settings::GetRealMediaSingleRate(*settings) == 0) rate *= 3.1;
    return seconds * rate;
}

}  // namespace fw
