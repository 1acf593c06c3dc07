/*
 * Builds two child panels from skins, one for the captured sound and one for the picture, and ties
 * their controls to the current capturer and the settings. InitializeSkin makes the controls; the
 * Show and Layout methods then fit them to what the device offers, so they have to run after it.
 * Input comes in through OnCommand for buttons and WindowProc for sliders, and reaches both the
 * settings and the capturer. GetCapturer is asked anew at each use, so a missing device is handled
 * by a null test on the spot.
 */
#include "app/shell/capture/capture_panels.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "app/capture/capture_manager.h"
#include "app/capture/capturer.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/foundation/trace_log.h"
#include "app/model/movie_format.h"
#include "app/shell/kestova_app.h"
#include "app/shell/kestova_view.h"
#include "app/shell/player/player.h"
#include "app/uikit/fonts.h"
#include "app/uikit/ui_colors.h"
#include "resources/skin_ids.h"
#include "resources/string_ids.h"

// POSIX leaves this declaration to the program. ShowTvViewer passes it on so that the viewer
// starts with this process's environment.
extern char** environ;

namespace fw {
namespace {

constexpr uint32_t kOrigin = 0x00FF00;

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

uint32_t LabelColour() {
    Ui* ui = GetUi();
    return ui ? ui->GetColor130() : 0xFFFFFF;
}

CFont* HeadingFont() {
    Fonts* fonts = GetFonts();
    return fonts ? fonts->GetDialogBoldFont() : nullptr;
}

CFont* NormalFont() {
    Fonts* fonts = GetFonts();
    return fonts ? fonts->GetControlFont() : nullptr;
}

// Fills and shows a label that InitializeSkin created empty and hidden. Text, font and colour are
// fetched on each call rather than kept. A label that could not be created has no window and is
// passed over; without fonts the label keeps the font it has.
void ShowLabel(XStatic& label, UINT text, CFont* font) {
    if (!label.GetSafeHwnd())
        return;
    if (font)
        label.SetTextFont(font);
    const uint32_t colour = LabelColour();
    label.SetColors(colour, colour, kNoColor);
    label.SetWindowText(Text(text));
    label.ShowWindow(SW_SHOW);
}

void Show(CWnd& window, bool show) {
    if (window.GetSafeHwnd())
        window.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// A control's id doubles as the id of its tip text, so renumbering a control also changes the
// string its tip loads. Without settings the tips stay on.
std::string PanelToolTip(HWND control) {
    Settings* settings = GetSettings();
    if (settings && !settings->GetToolTips())
        return {};
    return Text(static_cast<UINT>(::GetDlgCtrlID(control)));
}

}  // namespace

// ---- The sound panel -------------------------------------------------------------------------------

Capturer* CaptureWndNLEAudioPanel::GetCapturer() {
    return GetCurrentCapturer(false);
}

BOOL CaptureWndNLEAudioPanel::Create(CWnd* parent, int x, int y) {
    if (!SkinnedWnd::Create("CaptureWndNLEAudioPanel", kWindowId, "", parent, x, y,
                            WS_CHILD | WS_CLIPCHILDREN)) {
        TracePrintf("CaptureWndNLEAudioPanel::InitializeSkin - Failed to load skin\n");
        return FALSE;
    }
    return TRUE;
}

// Works in a fixed order: the skin is loaded, the base class sets itself up, the controls are made
// from the marks in _skin, and FreeSkin comes last. A button, slider or meter that cannot be made
// fails the whole panel, while a label that cannot be made is just left out.
bool CaptureWndNLEAudioPanel::InitializeSkin() {
    if (!LoadSkin(ids::kSkinCaptureAudioPanel)) {
        TracePrintf("CaptureWndNLEAudioPanel::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!SkinnedWnd::InitializeSkin())
        return false;
    // One row per button: its control id, its caption string, its mark in the skin and its
    // creation flags. A caption of 0 means no text.
    struct ButtonMark {
        DibButton* button;
        UINT id;
        UINT caption;
        uint32_t key;
        uint32_t flags;
    };
    const ButtonMark buttons[] = {
        {&_on_button, kAudioOn, ids::kAudioOnButton, 0xFF1400, DibButton::kCheckable},
        {&_off_button, kAudioOff, ids::kAudioOffButton, 0xFF1E00, DibButton::kCheckable},
        {&_volume_icon, kVolumeIcon, 0, 0xFF3C00, 0},
        {&_volume_text, kVolumeText, 0, 0xFF5A00, 0},
        {&_left_icon, kLeftIcon, 0, 0xFF4600, 0},
        {&_right_icon, kRightIcon, 0, 0xFF5000, 0},
        {&_balance_text, kBalanceText, 0, 0xFF6400, 0},
    };
    for (const ButtonMark& mark : buttons)
        if (!mark.button->CreateFromSkin(mark.flags, mark.id, mark.caption, this, _skin, kOrigin, mark.key,
                                         &_background_image, DibButton::kNoOffset, mark.caption != 0, false))
            return false;
    if (!_volume_slider.CreateFromSkin(kVolumeSlider, this, _skin, 0x0000FF, 0xFF2800, true, false, false,
                                       nullptr))
        return false;
    if (!_balance_slider.CreateFromSkin(kBalanceSlider, this, _skin, 0x000AFF, 0xFF3200, true, false, false,
                                        nullptr))
        return false;
    if (!_left_meter.CreateFromSkin(_skin, 0xFF00FF, this, 0, 0, false, 0))
        return false;
    if (!_right_meter.CreateFromSkin(_skin, 0xFF0AFF, this, 0, 0, false, 0))
        return false;
    // ShowLevelControls fills these by index: 0 is the heading, 1 the volume and 2 the balance.
    // The order here and the texts there have to change together.
    const std::pair<UINT, uint32_t> labels[] = {
        {kHeading, 0x000000}, {kVolumeLabel, 0x0A0A0A}, {kBalanceLabel, 0x141414}};
    for (size_t i = 0; i < std::size(labels); ++i)
        if (_labels[i].CreateAtWindowReference(labels[i].first, std::string(), this, _skin, kOrigin,
                                               labels[i].second, &_background_bitmap))
            _labels[i].ShowWindow(SW_HIDE);
    // The creation calls above read _skin, so it is released once they are through.
    FreeSkin();
    EnableToolTips(TRUE);
    return true;
}

// Works out _audio_on and shows it on the button pair, exactly one of which ends up checked. The
// setting can turn sound off only when a capturer is present and IsAviMux holds: a setting of 0
// gives off there, but on with any other capturer or with none.
void CaptureWndNLEAudioPanel::ApplyAudioEnable() {
    Capturer* capturer = GetCapturer();
    Settings* settings = GetSettings();
    _audio_on = (settings && settings->GetCaptureAudioEnable() != 0) || !capturer || !capturer->IsAviMux();
    if (_on_button.GetSafeHwnd())
        _on_button.SetChecked(_audio_on);
    if (_off_button.GetSafeHwnd())
        _off_button.SetChecked(!_audio_on);
    if (capturer)
        capturer->SetAudioPreview(true, _audio_on);
}

// Besides the busy time, the pair is locked for a capturer without IsAviMux, because
// ApplyAudioEnable would answer on there whatever the user pressed. Without a capturer both are
// disabled.
void CaptureWndNLEAudioPanel::SetBusy(bool busy) {
    Capturer* capturer = GetCapturer();
    const bool enable = !busy && capturer && capturer->IsAviMux();
    if (_on_button.GetSafeHwnd())
        _on_button.EnableWindow(enable);
    if (_off_button.GetSafeHwnd())
        _off_button.EnableWindow(enable);
}

// Reads the slider that moved and uses the stored member for the other, because the capturer takes
// balance and volume as a pair. Moving the volume to 70 with _balance at -20 sends (-20, 70). An
// unknown id changes nothing.
void CaptureWndNLEAudioPanel::OnSlider(UINT id) {
    if (id == kBalanceSlider)
        _balance = _balance_slider.GetPos();
    else if (id == kVolumeSlider)
        _volume = _volume_slider.GetPos();
    else
        return;
    if (Capturer* capturer = GetCapturer())
        capturer->SetAudioBalanceAndVolume(_balance, _volume);
    // Saved even without a capturer; CaptureWnd::StartPreview reads both values back.
    if (Settings* settings = GetSettings()) {
        settings->SetAudioVolume(_volume);
        settings->SetAudioBalance(_balance);
    }
}

// The icons are hidden first, so that none of them stays on screen when there is no capturer to
// answer for it.
void CaptureWndNLEAudioPanel::ShowSourceControls() {
    Capturer* capturer = GetCapturer();
    for (CWnd* window : {static_cast<CWnd*>(&_volume_icon), static_cast<CWnd*>(&_left_icon),
                         static_cast<CWnd*>(&_right_icon)})
        Show(*window, false);
    if (!capturer)
        return;
    Show(_volume_icon, capturer->HasVolumeControl());
    Show(_left_icon, capturer->IsRecordLevelAdjustable());
    Show(_right_icon, capturer->IsRecordLevelAdjustable());
}

// Brings the panel in line with the current device: sliders, meters and the On and Off buttons are
// hidden, then shown again by what the capturer reports. The labels and the On and Off buttons
// appear without a capturer too.
void CaptureWndNLEAudioPanel::ShowLevelControls() {
    Capturer* capturer = GetCapturer();
    Show(_volume_slider, false);
    Show(_balance_slider, false);
    if (_volume_slider.GetSafeHwnd())
        _volume_slider.SetRange(0, 100);
    if (_balance_slider.GetSafeHwnd()) {
        _balance_slider.SetRange(-100, 100);
        _balance_slider.SetPos(_balance);
    }
    Show(_on_button, false);
    Show(_off_button, false);
    ShowLabel(_labels[0], ids::kAudioPanelHeading, HeadingFont());
    ShowLabel(_labels[1], ids::kAudioVolumeLabel, NormalFont());
    ShowLabel(_labels[2], ids::kAudioBalanceLabel, NormalFont());
    for (Meter* meter : {&_left_meter, &_right_meter}) {
        if (!meter->GetSafeHwnd())
            continue;
        meter->SetRange(0, 100);
        meter->SetPos(0, false);
        meter->ShowWindow(SW_HIDE);
    }
    if (capturer) {
        const bool volume = capturer->HasVolumeControl();
        Show(_volume_slider, volume);
        Show(_volume_icon, volume);
        Show(_volume_text, volume);
        // The format is read for its channel count. A mono source gets the left meter alone, a
        // two-channel source gets both, and a device without a record level gets neither.
        MovieFormat format;
        capturer->GetCaptureFormat(format);
        const bool level = capturer->RecordLevelAvailable();
        Show(_left_meter, level);
        Show(_right_meter, level && format.GetChannels() == 2);
        const bool adjustable = capturer->IsRecordLevelAdjustable();
        for (CWnd* window : {static_cast<CWnd*>(&_left_icon), static_cast<CWnd*>(&_right_icon),
                             static_cast<CWnd*>(&_balance_text), static_cast<CWnd*>(&_balance_slider)})
            Show(*window, adjustable);
        // Takes over the device's own values, so that OnSlider later sends the right partner for
        // the slider that moved. With a reading of volume 3 and balance 0, _volume becomes 3 but a
        // _balance of 20 stays; from volume 4 on both are taken. A failed reading leaves both
        // members as they were.
        int balance = 0, volume_value = 0;
        if (capturer->GetBalanceAndVolume(balance, volume_value)) {
            _volume = volume_value;
            if (_volume_slider.GetSafeHwnd())
                _volume_slider.SetPos(volume_value);
            // A device turned almost silent gives no usable balance.
            if (volume_value >= 4) {
                _balance = balance;
                if (_balance_slider.GetSafeHwnd())
                    _balance_slider.SetPos(balance);
            }
        }
    }
    Show(_on_button, true);
    Show(_off_button, true);
    ApplyAudioEnable();
}

BOOL CaptureWndNLEAudioPanel::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    if (HIWORD(wparam) == BN_CLICKED && (id == kAudioOn || id == kAudioOff)) {
        // Stored first, because ApplyAudioEnable reads the choice back from the settings.
        if (Settings* settings = GetSettings())
            settings->SetCaptureAudioEnable(id == kAudioOn ? 1 : 0);
        ApplyAudioEnable();
        return TRUE;
    }
    return SkinnedWnd::OnCommand(wparam, lparam);
}

// The sliders report through kSliderMessage with their own id in wparam. The picture panel listens
// for the same constant, so a new value has to suit both.
LRESULT CaptureWndNLEAudioPanel::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kSliderMessage) {
        OnSlider(static_cast<UINT>(wparam));
        return 0;
    }
    return SkinnedWnd::WindowProc(message, wparam, lparam);
}

std::string CaptureWndNLEAudioPanel::ToolTipText(HWND control) {
    return PanelToolTip(control);
}

// ---- The picture panel -----------------------------------------------------------------------------

namespace {

// The picture controls in their order on the panel: the device's own operations for each (a device
// may answer any one of them itself), and the settings that keep them.
struct PictureControl {
    bool (Capturer::*offered)();
    int (Capturer::*minimum)();
    int (Capturer::*maximum)();
    int (Capturer::*standard)();
    int (Capturer::*send)(int);
    int32_t (Settings::*get)();
    void (Settings::*set)(int32_t);
};
// The row number ties the panel together: row i belongs to _sliders[i], _icons[i], _names[i],
// kPictureNames[i] and the ids kFirstSlider + i, kFirstIcon + i and kFirstName + i. Hue in row 3
// has slider 2038, icon 2045 and name 2797. A sixth row would run into ids of the sound panel,
// such as 2040 for its balance slider.
const PictureControl kPictureControls[] = {
    {&Capturer::IsBrightnessAvailable, &Capturer::GetBrightnessMin, &Capturer::GetBrightnessMax,
     &Capturer::GetBrightnessDefault, &Capturer::SetBrightness, &Settings::GetVideoBrightness,
     &Settings::SetVideoBrightness},
    {&Capturer::IsContrastAvailable, &Capturer::GetContrastMin, &Capturer::GetContrastMax,
     &Capturer::GetContrastDefault, &Capturer::SetContrast, &Settings::GetVideoContrast,
     &Settings::SetVideoContrast},
    {&Capturer::IsSharpnessAvailable, &Capturer::GetSharpnessMin, &Capturer::GetSharpnessMax,
     &Capturer::GetSharpnessDefault, &Capturer::SetSharpness, &Settings::GetVideoSharpness,
     &Settings::SetVideoSharpness},
    {&Capturer::IsHueAvailable, &Capturer::GetHueMin, &Capturer::GetHueMax, &Capturer::GetHueDefault,
     &Capturer::SetHue, &Settings::GetVideoHue, &Settings::SetVideoHue},
    {&Capturer::IsSaturationAvailable, &Capturer::GetSaturationMin, &Capturer::GetSaturationMax,
     &Capturer::GetSaturationDefault, &Capturer::SetSaturation, &Settings::GetVideoSaturation,
     &Settings::SetVideoSaturation},
};

void MoveTo(CWnd& window, int left, int top) {
    if (window.GetSafeHwnd())
        window.SetWindowPos(nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The ids of the panel's picture controls: the icons' names.
constexpr UINT kPictureNames[] = {ids::kBrightnessLabel, ids::kContrastLabel, ids::kSharpnessLabel,
                                  ids::kHueLabel, ids::kTipSaturationIcon};

}  // namespace

Capturer* CaptureWndNLEVideoPanel::GetCapturer() {
    return GetCurrentCapturer(false);
}

BOOL CaptureWndNLEVideoPanel::Create(CWnd* parent, int x, int y) {
    return SkinnedWnd::Create("CaptureWndNLEVideoPanel", kWindowId, "", parent, x, y,
                              WS_CHILD | WS_CLIPCHILDREN);
}

// Follows the same steps as the sound panel, but the places given to the picture controls are
// provisional: the names share one mark, as do the sliders, and LayoutForCapturer moves them into
// columns once the device is known.
bool CaptureWndNLEVideoPanel::InitializeSkin() {
    if (!LoadSkin(ids::kSkinCaptureVideoPanel)) {
        TracePrintf("CaptureWndNLEVideoPanel::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!SkinnedWnd::InitializeSkin())
        return false;
    // The tuner and the second composite input share one mark and so lie on the same spot.
    // LayoutForCapturer shows the second composite button only when there is no tuner.
    const std::tuple<DibButton*, UINT, UINT, uint32_t> sources[] = {
        {&_composite, kComposite, ids::kSourceComposite, 0xFF3C00},
        {&_svideo, kSVideo, ids::kSourceSVideo, 0xFF4600},
        {&_tuner, kTuner, ids::kSourceTuner, 0xFF5000},
        {&_second_composite, kSecondComposite, ids::kSourceSecondComposite, 0xFF5000},
    };
    for (const auto& [button, id, caption, key] : sources)
        if (!button->CreateFromSkin(DibButton::kCheckable, id, caption, this, _skin, kOrigin, key,
                                    &_background_image, DibButton::kNoOffset, true, false))
            return false;
    constexpr uint32_t kIconKeys[] = {0xFF1400, 0xFF1E00, 0xFF2800, 0xFF3200, 0xFF6400};
    for (size_t i = 0; i < 5; ++i) {
        if (!_icons[i].CreateFromSkin(0, kFirstIcon + static_cast<UINT>(i), 0, this, _skin, kOrigin,
                                      kIconKeys[i], &_background_image, DibButton::kNoOffset, false, false))
            return false;
        if (!_names[i].CreateFromSkin(0, kFirstName + static_cast<UINT>(i), kPictureNames[i], this, _skin,
                                      kOrigin, 0xFF5A00, &_background_image, DibButton::kNoOffset, true,
                                      false))
            return false;
        if (!_sliders[i].CreateFromSkin(kFirstSlider + static_cast<UINT>(i), this, _skin, 0x0000FF, 0xFF7800,
                                        false, false, false, nullptr))
            return false;
    }
    // Kept because each later layout needs the ends of the row and the skin is released below. The
    // first rectangles give the starting place, the two slider rectangles the width to share out.
    _skin.GetButtonReference(0xFF1400, _first_icon);
    _skin.GetButtonReference(0xFF6400, _last_icon);
    _skin.GetWindowReference(0x0000FF, _first_slider);
    _skin.GetWindowReference(0x000AFF, _last_slider);
    _skin.GetWindowReference(0xFFFF32, _first_name);
    _skin.GetWindowReference(0xFFFF3C, _last_name);
    // Indexes 2 and 3 share a place, like the buttons they go with: 2 is for the second composite
    // input and 3 for the tuner. The layout shows at most one of them.
    const std::pair<UINT, uint32_t> labels[] = {
        {2739, 0x000000}, {2740, 0x0A0A0A}, {2741, 0x1E1E1E}, {2742, 0x1E1E1E}, {2743, 0x141414}};
    for (size_t i = 0; i < std::size(labels); ++i)
        if (_labels[i].CreateAtWindowReference(labels[i].first, std::string(), this, _skin, kOrigin,
                                               labels[i].second, &_background_bitmap))
            _labels[i].ShowWindow(SW_HIDE);
    FreeSkin();
    EnableToolTips(TRUE);
    return true;
}

// OnCommand uses this as its test for a source button, so null has to stay the answer for any
// other id.
DibButton* CaptureWndNLEVideoPanel::SourceButton(UINT id) {
    switch (id) {
        case kComposite:
            return &_composite;
        case kSVideo:
            return &_svideo;
        case kTuner:
            return &_tuner;
        case kSecondComposite:
            return &_second_composite;
        default:
            return nullptr;
    }
}

// Gives -1 for a column the last layout did not fill, so entries left over from a wider layout are
// not handed out.
int CaptureWndNLEVideoPanel::ColumnLeft(int column) const {
    return column >= 0 && column < _columns ? _column_left[static_cast<size_t>(column)] : -1;
}

// Rebuilds the panel in three passes: the picture controls are matched with the settings and sent
// to the device, the inputs get their labels, and the offered controls are spread over the row.
// Without a capturer there are no columns and the controls stay hidden.
void CaptureWndNLEVideoPanel::LayoutForCapturer() {
    for (DibButton* button : {&_composite, &_svideo, &_tuner, &_second_composite})
        Show(*button, false);
    Capturer* capturer = GetCapturer();
    Settings* settings = GetSettings();
    // Holds row numbers of kPictureControls, so a column is not the same as a row. A device
    // without sharpness gives 0, 1, 3 and 4, and column 2 then shows hue.
    std::vector<int> offered;
    if (capturer) {
        for (int i = 0; i < 5; ++i) {
            const PictureControl& control = kPictureControls[i];
            if (!(capturer->*control.offered)())
                continue;
            offered.push_back(i);
            const int low = (capturer->*control.minimum)(), high = (capturer->*control.maximum)();
            // A negative value, one outside the device's range, or missing settings fall back to
            // the device's default. With a range of 0 to 255 a stored 300 is replaced. The value
            // chosen is written back and sent, so that slider, settings and device agree.
            int position = settings ? (settings->*control.get)() : -1;
            if (position < 0 || position < low || position > high)
                position = (capturer->*control.standard)();
            if (settings)
                (settings->*control.set)(position);
            Slider& slider = _sliders[static_cast<size_t>(i)];
            if (slider.GetSafeHwnd()) {
                slider.SetRange(low, high);
                slider.SetPos(position);
            }
            (capturer->*control.send)(position);
        }
    }
    const bool composite = capturer && capturer->HasCompositeInput();
    const bool svideo = capturer && capturer->HasSVideoInput();
    const bool tuner = capturer && capturer->HasTunerInput();
    const bool second = capturer && capturer->HasSecondCompositeInput();
    for (XStatic& label : _labels)
        Show(label, false);
    if (composite || svideo || tuner || second)
        ShowLabel(_labels[0], ids::kVideoPanelHeading, HeadingFont());
    if (composite)
        ShowLabel(_labels[1], ids::kVideoInputLabel, NormalFont());
    if (svideo)
        ShowLabel(_labels[4], ids::kVideoSVideoLabel, NormalFont());
    if (tuner)
        ShowLabel(_labels[3], ids::kVideoTunerLabel, NormalFont());
    else if (second)
        ShowLabel(_labels[2], ids::kVideoSecondInputLabel, NormalFont());

    // The previous device may have offered controls that this one lacks, so the whole row is
    // hidden first.
    for (size_t i = 0; i < 5; ++i) {
        Show(_sliders[i], false);
        Show(_icons[i], false);
        Show(_names[i], false);
    }
    _columns = static_cast<int>(offered.size());
    // Spreads the columns from the first slider's place to the last one's. With left edges of 20
    // and 220, three columns get a step of 100 and stand at 20, 120 and 220. Four get 66, as the
    // division drops the rest, so the last stands at 218. A single column stays at the first
    // place, without a division by zero.
    const int step = _columns > 1 ? (_last_slider.left - _first_slider.left) / (_columns - 1) : 0;
    for (int column = 0; column < _columns; ++column) {
        const size_t control = static_cast<size_t>(offered[static_cast<size_t>(column)]);
        const int dx = column * step;
        _column_left[static_cast<size_t>(column)] = _first_slider.left + dx;
        MoveTo(_icons[control], _first_icon.left + dx, _first_icon.top);
        MoveTo(_sliders[control], _first_slider.left + dx, _first_slider.top);
        MoveTo(_names[control], _first_name.left + dx, _first_name.top);
        Show(_icons[control], true);
        Show(_sliders[control], true);
        Show(_names[control], true);
    }
    Show(_composite, composite);
    Show(_svideo, svideo);
    Show(_tuner, tuner);
    Show(_second_composite, !tuner && second);
    UpdateSourceButtons();
}

// Checks the button of the stored source if the device has that input, then selects the input and
// lets the player know. The source is read from the settings, so a caller stores a new choice
// before calling this. Without settings it is 0, the composite input.
void CaptureWndNLEVideoPanel::UpdateSourceButtons() {
    Capturer* capturer = GetCapturer();
    Settings* settings = GetSettings();
    const int source = settings ? settings->GetVideoSource() : 0;
    const bool tuner = capturer && capturer->HasTunerInput();
    _composite.SetChecked(source == kSourceComposite && capturer && capturer->HasCompositeInput());
    _svideo.SetChecked(source == kSourceSVideo && capturer && capturer->HasSVideoInput());
    _tuner.SetChecked(source == kSourceTuner && tuner);
    _second_composite.SetChecked(!tuner && source == kSourceSecondComposite && capturer &&
                                 capturer->HasSecondCompositeInput());
    if (capturer)
        capturer->SelectVideoInput(source);
    if (KestovaApp* app = GetApp())
        if (KestovaView* view = app->GetMainView())
            if (Player* player = view->GetPlayer())
                player->OnCaptureDeviceChanged();
}

// Turns a button id into the source number the settings keep: the tuner's 2271 becomes 2 and the
// second composite's 52915 becomes 5. An id that matches none of the three tests counts as
// composite.
void CaptureWndNLEVideoPanel::OnSource(UINT id) {
    int source = kSourceComposite;
    if (id == kSVideo)
        source = kSourceSVideo;
    if (id == kTuner)
        source = kSourceTuner;
    if (id == kSecondComposite)
        source = kSourceSecondComposite;
    if (Settings* settings = GetSettings())
        settings->SetVideoSource(source);
    UpdateSourceButtons();
}

// Accepts the ids 2035 to 2039 and turns them into the row number, which picks both the slider and
// its operations: 2038 gives 3, the hue row. The position is saved even when there is no device to
// take it.
void CaptureWndNLEVideoPanel::OnSlider(UINT id) {
    if (id < kFirstSlider || id >= kFirstSlider + 5)
        return;
    const int index = static_cast<int>(id - kFirstSlider);
    const int position = _sliders[static_cast<size_t>(index)].GetPos();
    if (Settings* settings = GetSettings())
        (settings->*kPictureControls[index].set)(position);
    if (Capturer* capturer = GetCapturer())
        (capturer->*kPictureControls[index].send)(position);
}

// Looks for the viewer in the program folder first, then in the bin folder under that folder's
// parent: for /opt/suite/app the second place is /opt/suite/bin. False means that neither file
// exists or that the process could not be started.
bool CaptureWndNLEVideoPanel::ShowTvViewer() {
    Settings* settings = GetSettings();
    AString folder(settings ? settings->GetProgramFolder() : std::string());
    folder.RemoveTrailingBackslash();
    std::string path = folder + "/" + kTvViewerFile;
    if (!std::filesystem::exists(path)) {
        AString parent(folder);
        parent.GetParentDirectory();
        parent.RemoveTrailingBackslash();
        path = parent + "/bin/" + kTvViewerFile;
    }
    if (!std::filesystem::exists(path))
        return false;
    char argument[] = "/NOVIDEO";
    char* argv[] = {path.data(), argument, nullptr};
    pid_t child = 0;
    // posix_spawn returns 0 for success and an error number otherwise.
    return ::posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, environ) == 0;
}

BOOL CaptureWndNLEVideoPanel::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    const UINT code = HIWORD(wparam);
    // The viewer command needs no tuner, while a double click on the tuner button starts nothing
    // on a device without one. Either way the message counts as handled. A single click on that
    // button goes on to OnSource below.
    if (id == kTvViewerCommand || (id == kTuner && code == BN_DOUBLECLICKED)) {
        Capturer* capturer = GetCapturer();
        if (id == kTvViewerCommand || (capturer && capturer->HasTunerInput()))
            ShowTvViewer();
        return TRUE;
    }
    if (code == BN_CLICKED && SourceButton(id)) {
        OnSource(id);
        return TRUE;
    }
    return SkinnedWnd::OnCommand(wparam, lparam);
}

LRESULT CaptureWndNLEVideoPanel::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == CaptureWndNLEAudioPanel::kSliderMessage) {
        OnSlider(static_cast<UINT>(wparam));
        return 0;
    }
    return SkinnedWnd::WindowProc(message, wparam, lparam);
}

std::string CaptureWndNLEVideoPanel::ToolTipText(HWND control) {
    return PanelToolTip(control);
}

}  // namespace fw
