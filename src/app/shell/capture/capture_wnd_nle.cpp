/*
 * Lets the user choose a capture format, open the video and audio panels, and watch the disk space
 * and recording time left. InitializeSkin builds the buttons and labels, and their clicks arrive
 * in OnCommand. A format choice is stored in the settings as one index combining type and preset,
 * and is also handed to the capturer as a MovieFormat; the buttons and read-outs are then
 * refreshed from those two. Whether a panel is open is likewise kept in the settings, so code
 * changes the setting first and then calls ShowVideoPanel or ShowAudioPanel. The source decides
 * which controls appear: presets for analog, format types for digital.
 */
#include "app/shell/capture/capture_wnd_nle.h"

#include "app/capture/capture_manager.h"
#include "app/capture/capturer.h"
#include "app/disc/disk_space.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/foundation/trace_log.h"
#include "app/model/movie_format.h"
#include "app/shell/capture/capture_readouts.h"
#include "app/uikit/fonts.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/small_dialogs.h"
#include "app/uikit/ui_colors.h"
#include "platform/ui/app.h"
#include "resources/skin_ids.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

constexpr uint32_t kOrigin = 0x00FF00;

// Ties a label's control id to the colour key that marks its place in the skin.
struct LabelPlace {
    UINT id;
    uint32_t key;
};
// InitializeSkin creates one label per row. An id without a row gets no window, and SetLabel then
// quietly ignores it.
constexpr LabelPlace kLabelPlaces[] = {{2722, 0x5A5A5A}, {2723, 0x505050}, {2724, 0x1E1E1E}, {2725, 0x646464},
                                       {2726, 0x282828}, {2727, 0x6E6E6E}, {2728, 0x323232}, {2729, 0x3C3C3C},
                                       {2730, 0x464646}, {2731, 0x787878}, {2732, 0x828282}, {2733, 0x000000},
                                       {2734, 0x0A0A0A}, {2735, 0x141414}};

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

// What the format is, in one line: its picture and its sound.
std::string Describe(const MovieFormat& format) {
    // A profile's own description wins over the text assembled below.
    if (!format.GetProfileDescription().empty())
        return format.GetProfileDescription();
    AString text;
    if (format.IsVideoEnabled())
        text.Format("%d x %d, %s", format.GetWidth(), format.GetHeight(),
                    format.GetVideoCompression().c_str());
    // The separator is added only after a picture part, so a sound-only format starts directly
    // with its sample rate. With both parts the text reads like "720 x 480, codec; rate,
    // channels".
    if (format.IsAudioEnabled()) {
        if (!text.empty())
            text += "; ";
        text += MovieFormat::SampleRateText(format.GetSampleRate()) + ", " +
                MovieFormat::ChannelsText(format.GetChannels(), format.GetBitsPerSample());
    }
    return text;
}

// The handle test lets callers use this on controls that were never created.
void Show(CWnd& window, bool show) {
    if (window.GetSafeHwnd())
        window.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

}  // namespace

CaptureWndNLE::CaptureWndNLE() = default;
CaptureWndNLE::~CaptureWndNLE() = default;

BOOL CaptureWndNLE::Create(CWnd* parent, int x, int y) {
    // The base window must exist first, as it is the parent of both panels. Their positions are
    // the ones InitializeSkin took from the skin.
    if (!CaptureWnd::Create(kWindowId, "CaptureWndNLE", parent, x, y))
        return FALSE;
    _audio_panel = std::make_unique<CaptureWndNLEAudioPanel>();
    _video_panel = std::make_unique<CaptureWndNLEVideoPanel>();
    if (!_audio_panel->Create(this, _audio_panel_at.x, _audio_panel_at.y)) {
        TracePrintf("CaptureWndNLE::Create - Failed to create CaptureWndNLEAudioPanel\n");
        return FALSE;
    }
    if (!_video_panel->Create(this, _video_panel_at.x, _video_panel_at.y)) {
        TracePrintf("CaptureWndNLE::Create - Failed to create CaptureWndNLEVideoPanel\n");
        return FALSE;
    }
    Settings* settings = GetSettings();
    // Both panels start closed, whatever the settings held from an earlier session.
    if (settings) {
        settings->SetCaptureVideoPanel(0);
        settings->SetCaptureAudioPanel(0);
    }
    // These three values are what RefreshDeviceInfo compares against. The standard comes from the
    // settings here but from the capturer there, so a mismatch between the two counts as a device
    // change on the first refresh.
    _video_standard = settings ? settings->GetVideoStandard() : 0;
    Capturer* capturer = GetCapturer();
    _device_name = capturer ? capturer->GetDeviceName() : std::string();
    _audio_device_name = capturer ? capturer->GetAudioDevice() : std::string();
    // The panels and their open and close buttons can overlap. Clipping siblings keeps one from
    // painting over another that lies above it.
    for (CWnd* window : {static_cast<CWnd*>(_audio_panel.get()), static_cast<CWnd*>(_video_panel.get()),
                         static_cast<CWnd*>(&_open_video), static_cast<CWnd*>(&_close_video),
                         static_cast<CWnd*>(&_open_audio), static_cast<CWnd*>(&_close_audio)})
        if (window->GetSafeHwnd())
            window->ModifyStyle(0, WS_CLIPSIBLINGS);
    return TRUE;
}

bool CaptureWndNLE::InitializeSkin() {
    if (!LoadSkin(ids::kSkinCaptureNle)) {
        TracePrintf("CaptureWndNLE::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!SkinnedWnd::InitializeSkin())
        return false;
    // One row per button: the member to create, its command id and caption, its skin key, the key
    // of another mark to take its place from, and its creation flags.
    struct ButtonMark {
        DibButton* button;
        UINT id;
        UINT caption;
        uint32_t key;
        uint32_t place;
        uint32_t flags;
    };
    // Stop names the key of Start, 0xFF3200, as its place, so the two occupy the same spot and
    // SetBusy shows one of them at a time.
    const ButtonMark buttons[] = {
        {&_file_button, kFileButton, ids::kCaptureFileButton, 0xFF0000, DibButton::kNoOffset, 0},
        {&_start_button, kStartButton, ids::kStartCaptureButton, 0xFF3200, DibButton::kNoOffset, 0},
        {&_stop_button, kStopButton, ids::kStopCaptureButton, 0xFF4600, 0xFF3200, 0},
        {&_options_button, kOptionsButton, ids::kPanelOptionsButton, 0xFF3C00, DibButton::kNoOffset, 0},
        {&_open_video, kOpenVideo, ids::kVideoPanelOpen, 0xFF5000, DibButton::kNoOffset, 0},
        {&_close_video, kCloseVideo, ids::kVideoPanelClose, 0xFF6400, DibButton::kNoOffset, 0},
        {&_open_audio, kOpenAudio, ids::kAudioPanelOpen, 0xFF5A00, DibButton::kNoOffset, 0},
        {&_close_audio, kCloseAudio, ids::kAudioPanelClose, 0xFF6E00, DibButton::kNoOffset, 0},
        {&_preset_custom, kPresetCustom, ids::kCapturePresetCustom, 0xFF2800, DibButton::kNoOffset,
         DibButton::kCheckable},
        {&_preset0, kPreset0, ids::kCapturePresetGood, 0xFF0A00, DibButton::kNoOffset, DibButton::kCheckable},
        {&_preset1, kPreset1, ids::kCapturePresetBetter, 0xFF1400, DibButton::kNoOffset,
         DibButton::kCheckable},
        {&_preset2, kPreset2, ids::kCapturePresetBest, 0xFF1E00, DibButton::kNoOffset, DibButton::kCheckable},
        {&_type_dv, kTypeDvAvi, ids::kFormatTypeDv, 0xFF7800, DibButton::kNoOffset, DibButton::kCheckable},
        {&_type_mpeg, kTypeMpeg, ids::kFormatTypeMpeg, 0xFF8C00, 0xFF8200, DibButton::kCheckable},
    };
    // One missing button makes the whole window fail, unlike a missing label further down, which
    // is merely skipped.
    for (const ButtonMark& mark : buttons) {
        if (!mark.button->CreateFromSkin(mark.flags, mark.id, mark.caption, this, _skin, kOrigin, mark.key,
                                         &_background_image, mark.place, true, false)) {
            TracePrintf("CaptureWndNLE::InitializeSkin - no button %u\n", mark.id);
            return false;
        }
    }
    // All format buttons start hidden; ShowFormatControls at the end reveals the group that suits
    // the source.
    for (DibButton* button : {&_preset_custom, &_preset0, &_preset1, &_preset2, &_type_dv, &_type_mpeg})
        button->ShowWindow(SW_HIDE);
    _stop_button.ShowWindow(SW_HIDE);
    RECT rect{};
    if (_skin.GetWindowReference(0x00FFFF, rect))
        _video_panel_at = POINT{rect.left, rect.top};
    if (_skin.GetWindowReference(0x0AFFFF, rect))
        _audio_panel_at = POINT{rect.left, rect.top};
    // Both rectangles are kept because ShowFormat may later merge them into one wide label.
    _skin.GetWindowReference(0x000000, _format_caption_rect);
    _skin.GetWindowReference(0x0A0A0A, _format_name_rect);
    for (const LabelPlace& place : kLabelPlaces) {
        XStatic& label = Label(place.id);
        const bool plain = place.id == 2722 || place.id == 2734 || place.id == 2735;
        std::string text = plain ? std::string() : std::string();
        if (place.id == 2722)
            text = _device_name;
        // Labels are created hidden and appear once a read-out has text for them.
        if (label.CreateAtWindowReference(place.id, text, this, _skin, kOrigin, place.key,
                                          &_background_bitmap))
            label.ShowWindow(SW_HIDE);
    }
    // The digital heading reaches 50 pixels further right than its mark.
    if (XStatic& heading = Label(2731); heading.GetSafeHwnd()) {
        RECT r{};
        heading.GetWindowRect(&r);
        ScreenToClient(&r);
        // SWP_NOMOVE makes the zero coordinates irrelevant, so only the width grows: 200 pixels
        // become 250.
        heading.SetWindowPos(nullptr, 0, 0, r.right - r.left + 50, r.bottom - r.top,
                             SWP_NOMOVE | SWP_NOZORDER);
    }
    _pie.Create(kPieId, this, _skin, 0x14FFFF, false);
    // The skin can be released only now, as the buttons, labels, marks and pie above all read from
    // it.
    FreeSkin();
    ShowFormatControls();
    EnableToolTips(TRUE);
    return true;
}

// Maps a command id to its button. The null for an unknown id matters: OnCommand uses it to tell
// its own buttons from commands meant for the base class.
DibButton* CaptureWndNLE::Button(UINT id) {
    switch (id) {
        case kFileButton:
            return &_file_button;
        case kStartButton:
            return &_start_button;
        case kStopButton:
            return &_stop_button;
        case kOptionsButton:
            return &_options_button;
        case kOpenVideo:
            return &_open_video;
        case kCloseVideo:
            return &_close_video;
        case kOpenAudio:
            return &_open_audio;
        case kCloseAudio:
            return &_close_audio;
        case kPresetCustom:
            return &_preset_custom;
        case kPreset0:
            return &_preset0;
        case kPreset1:
            return &_preset1;
        case kPreset2:
            return &_preset2;
        case kTypeDvAvi:
            return &_type_dv;
        case kTypeMpeg:
            return &_type_mpeg;
        default:
            return nullptr;
    }
}

void CaptureWndNLE::Shutdown() {
    // The panel windows are destroyed before their objects are released. Afterwards the pointers
    // are null, which is why the panel methods test them first.
    CaptureWnd::Shutdown();
    if (_audio_panel && _audio_panel->GetSafeHwnd())
        _audio_panel->DestroyWindow();
    if (_video_panel && _video_panel->GetSafeHwnd())
        _video_panel->DestroyWindow();
    _audio_panel.reset();
    _video_panel.reset();
}

// Looks at the format the capturer holds now, not at the index in the settings. The answer can
// therefore change as soon as SetCaptureFormat is called, so the order of the two matters in the
// callers. Without a capturer it is false.
bool CaptureWndNLE::IsMpegFormat() {
    Capturer* capturer = GetCapturer();
    if (!capturer)
        return false;
    MovieFormat format;
    capturer->GetCaptureFormat(format);
    return format.GetVideoCompression(false).find("MPEG") != std::string::npos;
}

// ---- Format choice ---------------------------------------------------------------------------------

void CaptureWndNLE::SelectPreset(int preset) {
    // The format must not change under a running capture.
    if (_state == kCapturing)
        return;
    Capturer* capturer = GetCapturer();
    Settings* settings = GetSettings();
    if (!capturer || !settings)
        return;
    // Remembered because the steps below stop the preview; the state on entry decides whether it
    // is started again.
    const int state_on_entry = _state;
    int type = 0, old_preset = 0;
    // Only the type is needed from the stored index; the preset is about to be replaced.
    capturer->SplitFormatIndex(settings->GetCaptureFormatIndex(), type, old_preset);
    const bool mpeg = IsMpegFormat();
    // MPEG numbers its presets the other way round: button 0 becomes preset 2 and button 2 becomes
    // preset 0, while 1 and 3 (custom) stay. UpdateFormatButtons applies the same swap to get back
    // from preset to button.
    if (mpeg && (preset == 0 || preset == 2))
        preset = 2 - preset;
    const int index = capturer->JoinFormatIndex(type, preset);
    MovieFormat format;
    capturer->GetFormatPreset(format, index);
    settings->SetCaptureFormatIndex(index);
    // The preset is remembered separately for MPEG and the rest, so SelectFormatType can return to
    // it. The number saved is the swapped one, ready for JoinFormatIndex without another swap.
    if (mpeg)
        settings->SetMpegIndex(preset);
    else
        settings->SetAviIndex(preset);
    // The warning informs but does not ask: the format is applied however the dialog is closed.
    // Ticking the box in it turns the warning off for later choices.
    if (capturer->NeedsMpegWarning(format) && settings->GetWarnRealtimeMpegEncode()) {
        WarningDlg warning(ids::kRealtimeMpegWarning, ids::kRealtimeMpegCaption, this);
        warning.DoModal();
        if (warning.DoNotShowAgain())
            settings->SetWarnRealtimeMpegEncode(0);
        // Repaints the main window at once, so the area the dialog covered is not left stale while
        // the format is changed.
        if (CWnd* main = AfxGetMainWnd())
            main->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
    // The capturer gets the format before the buttons are updated, because UpdateFormatButtons
    // asks it whether the format is MPEG and swaps the presets accordingly.
    capturer->SetCaptureFormat(format);
    UpdateFormatButtons();
    StopPreview();
    UpdateDisplay();
    UpdateWindow();
    // An open audio panel is laid out again, since its source and level controls are refreshed by
    // ShowAudioPanel.
    if (settings->GetCaptureAudioPanel())
        ShowAudioPanel();
    // A window that was only prepared on entry stays without a preview.
    if (state_on_entry != kPrepared)
        StartPreview();
}

void CaptureWndNLE::SelectFormatType(int type) {
    if (_state == kCapturing)
        return;
    Capturer* capturer = GetCapturer();
    Settings* settings = GetSettings();
    if (!capturer || !settings)
        return;
    // As in SelectPreset, the state on entry decides whether the preview comes back at the end.
    const int state_on_entry = _state;
    // AVI, MPEG and proxy each return to the preset last stored for them. A type without a test
    // below uses preset 0.
    int preset = 0;
    if (type == Capturer::kTypeAvi)
        preset = settings->GetAviIndex();
    if (type == Capturer::kTypeMpeg)
        preset = settings->GetMpegIndex();
    if (type == Capturer::kTypeProxy)
        preset = settings->GetPreviewIndex();
    const int index = capturer->JoinFormatIndex(type, preset);
    settings->SetCaptureFormatIndex(index);
    MovieFormat format;
    capturer->GetFormatPreset(format, index);
    capturer->SetCaptureFormat(format);
    UpdateFormatButtons();
    // The capturer is switched off once it has the new format and on again below, so the preview
    // restarts with that format. If the state on entry was prepared, it stays off.
    capturer->Activate(false);
    UpdateDisplay();
    UpdateWindow();
    if (settings->GetCaptureAudioPanel())
        ShowAudioPanel();
    if (state_on_entry != kPrepared) {
        capturer->Activate(true);
        StartPreview();
    }
}

void CaptureWndNLE::UpdateFormatButtons() {
    Capturer* capturer = GetCapturer();
    Settings* settings = GetSettings();
    if (!capturer || !settings)
        return;
    // The checks are derived from the stored index on every call, so a click and a change made
    // elsewhere end up showing the same state.
    int type = 0, preset = 0;
    capturer->SplitFormatIndex(settings->GetCaptureFormatIndex(), type, preset);
    // Undoes the MPEG swap made in SelectPreset: a stored preset 2 checks button 0.
    if (IsMpegFormat() && (preset == 0 || preset == 2))
        preset = 2 - preset;
    _preset_custom.SetChecked(preset == 3);
    _preset0.SetChecked(preset == 0);
    _preset1.SetChecked(preset == 1);
    _preset2.SetChecked(preset == 2);
    // Types 0 and 1 share the DV button. Any type above 2 leaves both type buttons unchecked.
    _type_dv.SetChecked(type == 0 || type == 1);
    _type_mpeg.SetChecked(type == 2);
}

void CaptureWndNLE::ShowFormatControls() {
    Capturer* capturer = GetCapturer();
    // Analog takes precedence, so at most one of the two groups is visible even if a source
    // reports both kinds. Without a capturer, both groups are hidden.
    const bool analog = capturer && capturer->IsAnalogSource();
    const bool digital = capturer && !analog && capturer->IsDigitalSource();
    for (DibButton* button : {&_preset_custom, &_preset0, &_preset1, &_preset2})
        Show(*button, analog);
    Show(_type_dv, digital);
    Show(_type_mpeg, digital);
}

void CaptureWndNLE::SetBusy(bool busy) {
    CaptureWnd::SetBusy(busy);
    Show(_start_button, !busy);
    Show(_stop_button, busy);
    // Start and Stop share one place, so Stop is raised to the top to be sure of receiving the
    // clicks. Position and size stay as they are.
    if (busy && _stop_button.GetSafeHwnd())
        ::SetWindowPos(_stop_button.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (_file_button.GetSafeHwnd())
        _file_button.EnableWindow(!busy);
    if (_options_button.GetSafeHwnd())
        _options_button.EnableWindow(!busy);
    Capturer* capturer = GetCapturer();
    Settings* settings = GetSettings();
    int type = 0, preset = 0;
    if (capturer && settings)
        capturer->SplitFormatIndex(settings->GetCaptureFormatIndex(), type, preset);
    // With fewer than two presets for the current type there is nothing to choose, so the preset
    // buttons stay disabled even when idle.
    const bool presets = !busy && capturer && capturer->GetPresetCount(type) >= 2;
    for (DibButton* button : {&_preset_custom, &_preset0, &_preset1, &_preset2})
        if (button->GetSafeHwnd())
            button->EnableWindow(presets);
    for (DibButton* button : {&_type_dv, &_type_mpeg})
        if (button->GetSafeHwnd())
            button->EnableWindow(!busy);
    if (_audio_panel)
        _audio_panel->SetBusy(busy);
}

// ---- Device and panels -----------------------------------------------------------------------------

void CaptureWndNLE::RefreshDeviceInfo() {
    Capturer* capturer = GetCapturer();
    // The cached values are renewed one by one, and a single difference is enough to rebuild the
    // layout below. Without a capturer the old values are kept.
    bool changed = false;
    if (capturer) {
        if (capturer->GetVideoStandard() != _video_standard) {
            _video_standard = capturer->GetVideoStandard();
            changed = true;
        }
        if (capturer->GetDeviceName() != _device_name) {
            _device_name = capturer->GetDeviceName();
            changed = true;
        }
        if (capturer->GetAudioDevice() != _audio_device_name) {
            _audio_device_name = capturer->GetAudioDevice();
            changed = true;
        }
    }
    // Runs even when nothing changed, because the read-outs also depend on the format and the
    // disk.
    UpdateModeLabels();
    if (changed) {
        Invalidate(TRUE);
        ShowFormatControls();
        // Both buttons of each pair are shown for a moment; ShowVideoPanel and ShowAudioPanel then
        // hide the one that does not fit the panel's state.
        for (DibButton* button : {&_open_video, &_close_video, &_open_audio, &_close_audio})
            Show(*button, true);
        ShowVideoPanel();
        ShowAudioPanel();
    }
}

void CaptureWndNLE::UpdateModeLabels() {
    // Everything is hidden first, so labels that only the previous kind of source used do not
    // linger. UpdateDisplay at the end brings back the ones still needed.
    for (XStatic& label : _labels)
        Show(label, false);
    Capturer* capturer = GetCapturer();
    if (capturer && capturer->IsDigitalSource()) {
        SetLabel(2731, Text(ids::kDigitalSourceHeading), ReadoutBoldFont(), ReadoutColour(130));
        SetLabel(2732, Text(ids::kFormatAsRecordedMpeg), ReadoutBoldFont(), ReadoutColour(130));
    }
    UpdateDisplay();
}

void CaptureWndNLE::ShowVideoPanel() {
    Settings* settings = GetSettings();
    if (!_video_panel || !_video_panel->GetSafeHwnd())
        return;
    // The setting alone decides. Without settings, the panel counts as closed.
    if (settings && settings->GetCaptureVideoPanel()) {
        _video_panel->LayoutForCapturer();
        _video_panel->ShowWindow(SW_SHOW);
        Show(_open_video, false);
        Show(_close_video, true);
        // The close button is raised above the panel, which could otherwise cover it and leave no
        // way to click it.
        if (_close_video.GetSafeHwnd())
            ::SetWindowPos(_close_video.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    } else {
        _video_panel->ShowWindow(SW_HIDE);
        Show(_close_video, false);
        Show(_open_video, true);
    }
}

void CaptureWndNLE::ShowAudioPanel() {
    Settings* settings = GetSettings();
    if (!_audio_panel || !_audio_panel->GetSafeHwnd())
        return;
    if (settings && settings->GetCaptureAudioPanel()) {
        // The controls are brought up to date while the panel is still hidden, so it does not
        // appear with an outdated layout.
        _audio_panel->ShowSourceControls();
        _audio_panel->ShowLevelControls();
        _audio_panel->ShowWindow(SW_SHOW);
        Show(_open_audio, false);
        Show(_close_audio, true);
        if (_close_audio.GetSafeHwnd())
            ::SetWindowPos(_close_audio.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    } else {
        _audio_panel->ShowWindow(SW_HIDE);
        Show(_close_audio, false);
        Show(_open_audio, true);
    }
}

void CaptureWndNLE::InitializeDevice() {
    CaptureWnd::InitializeDevice();
    // The device details are refreshed after the base class has set up the device. The panel calls
    // that follow are still needed, as RefreshDeviceInfo touches the panels only when something
    // changed.
    RefreshDeviceInfo();
    ShowAudioPanel();
    ShowVideoPanel();
    if (_video_panel && _video_panel->GetSafeHwnd())
        _video_panel->UpdateWindow();
}

void CaptureWndNLE::StartMonitoring() {
    // The source buttons and the audio switch are brought in line before the base class starts
    // monitoring.
    UpdateControls();
    CaptureWnd::StartMonitoring();
    Settings* settings = GetSettings();
    if (settings && settings->GetCaptureAudioPanel() && _audio_panel)
        _audio_panel->ShowLevelControls();
}

void CaptureWndNLE::UpdateControls() {
    if (_video_panel && _video_panel->GetSafeHwnd())
        _video_panel->UpdateSourceButtons();
    if (_audio_panel && _audio_panel->GetSafeHwnd())
        _audio_panel->ApplyAudioEnable();
    UpdateFormatButtons();
}

void CaptureWndNLE::UpdateLevels() {
    if (!_audio_panel || !_audio_panel->GetSafeHwnd())
        return;
    // With audio off or no capturer, the levels stay 0, so the meters fall to the bottom instead
    // of freezing at their last reading.
    int left = 0, right = 0;
    Capturer* capturer = GetCapturer();
    if (_audio_panel->IsAudioOn() && capturer)
        capturer->GetRecordLevels(left, right);
    _audio_panel->LeftMeter().SetPos(left, false);
    _audio_panel->RightMeter().SetPos(right, false);
}

// ---- Read-outs -------------------------------------------------------------------------------------

void CaptureWndNLE::SetLabel(UINT id, const std::string& text, CFont* font, uint32_t colour, bool show) {
    XStatic& label = Label(id);
    // Labels the skin had no place for are skipped here, so callers need not check.
    if (!label.GetSafeHwnd())
        return;
    // A null font leaves the label's present font in place.
    if (font)
        label.SetTextFont(font);
    label.SetColors(colour, colour, kNoColor);
    label.SetWindowText(text);
    if (show)
        label.ShowWindow(SW_SHOW);
    label.Invalidate(FALSE);
}

// The argument is ignored; all the read-outs are refreshed together.
void CaptureWndNLE::UpdateDisplay(int) {
    ShowDeviceName();
    ShowDrive();
    ShowDiskSpace();
    ShowTimeLeft();
    ShowFormat();
}

void CaptureWndNLE::ShowDeviceName() {
    // The normal bold font is set again on each call, so a short name returns to full size after a
    // long one had been shrunk.
    SetLabel(2722, _device_name, ReadoutBoldFont(), ReadoutColour(130));
    XStatic& label = Label(2722);
    if (!label.GetSafeHwnd())
        return;
    RECT rect{};
    label.GetClientRect(&rect);
    // A client rectangle starts at 0, so its right edge is the label's width. If no fitting font
    // is found, the bold one stays.
    if (label.GetTextExtent().cx > rect.right)
        if (Fonts* fonts = GetFonts())
            if (CFont* fit = fonts->GetFontForWidth(_device_name, rect, false))
                label.SetTextFont(fit);
}

void CaptureWndNLE::ShowDrive() {
    AString text;
    text.Format("%s (%s)", Text(ids::kWorkingFolderLabel).c_str(), DriveOf(_capture_file).c_str());
    SetLabel(2723, text, ReadoutBoldFont(), ReadoutColour(130));
}

void CaptureWndNLE::ShowDiskSpace() {
    DiskSpace* space = GetDiskSpace();
    // Kilobytes are divided by 1000, not 1024: 5,000,000 KB is shown from 5000 MB.
    const double free_mb = static_cast<double>(space->GetFreeKB()) / 1000;
    // Taking the smaller of total and free keeps the used space from dropping below zero when the
    // drive reports more free than total: 100 total and 120 free give 0 used.
    const double used_mb =
        static_cast<double>(space->GetTotalKB() - std::min(space->GetTotalKB(), space->GetFreeKB())) / 1000;
    std::string free_text, used_text;
    FormatDriveSpace(free_mb, used_mb, free_text, used_text);
    SetLabel(2724, Text(ids::kFreeSpaceCaption), ReadoutPlainFont(), ReadoutColour(160));
    SetLabel(2725, free_text, ReadoutBoldFont(), ReadoutColour(160));
    SetLabel(2726, Text(ids::kUsedSpaceCaption), ReadoutPlainFont(), ReadoutColour(180));
    SetLabel(2727, used_text, ReadoutBoldFont(), ReadoutColour(180));
    const double total = free_mb + used_mb;
    // 300 used and 700 free give shares of 0.3 and 0.7. A total of zero would divide by zero, so
    // the pie is then drawn as entirely free.
    if (_pie.GetSafeHwnd())
        _pie.SetShares(total > 0 ? used_mb / total : 0, total > 0 ? free_mb / total : 1);
}

void CaptureWndNLE::ShowTimeLeft() {
    Capturer* capturer = GetCapturer();
    uint64_t minutes = 0, seconds = 0;
    // Without a capturer the data rate is passed as 0.
    GetDiskSpace()->GetCaptureTimeLeft(capturer ? capturer->GetCaptureDataRate() : 0, minutes, seconds);
    const bool slow = fw::RefreshesSlowly(minutes);
    // The timer is restarted only when the pace changes and it is already running. Restarting it
    // on every call would keep postponing the next tick.
    if (slow != _slow_refresh && _refresh_timer)
        StartRefreshTimer(slow ? kSlowRefreshMs : kFastRefreshMs);
    _slow_refresh = slow;
    SetLabel(2728, Text(ids::kCaptureTimeLeftCaption), ReadoutPlainFont(), ReadoutColour(140));
    SetLabel(2729, Text(ids::kCaptureTimeLeftNote), ReadoutPlainFont(), ReadoutColour(140));
    SetLabel(2730, FormatCaptureTimeLeft(minutes, seconds), ReadoutBoldFont(), ReadoutColour(150));
}

void CaptureWndNLE::ShowFormat() {
    Capturer* capturer = GetCapturer();
    // Digital sources have their own labels, 2731 and 2732, which UpdateModeLabels fills.
    if (!capturer || !capturer->IsAnalogSource())
        return;
    MovieFormat format;
    capturer->GetCaptureFormat(format);
    XStatic& caption = Label(2733);
    if (capturer->IsMpegCaptureModeAvailable(0)) {
        if (caption.GetSafeHwnd()) {
            // The smallest rectangle holding both marks gives one wide label: a caption from 10 to
            // 60 and a name from 60 to 200 become 10 to 200.
            const RECT both{std::min(_format_caption_rect.left, _format_name_rect.left),
                            std::min(_format_caption_rect.top, _format_name_rect.top),
                            std::max(_format_caption_rect.right, _format_name_rect.right),
                            std::max(_format_caption_rect.bottom, _format_name_rect.bottom)};
            caption.SetWindowPos(nullptr, both.left, both.top, both.right - both.left, both.bottom - both.top,
                                 SWP_NOZORDER | SWP_NOACTIVATE);
        }
        SetLabel(2733, Text(IsMpegFormat() ? ids::kFormatAsRecordedMpeg : ids::kFormatAsRecorded),
                 ReadoutPlainFont(), ReadoutColour(130));
        // The widened caption now covers the place of the name label, so that one is hidden.
        Show(Label(2734), false);
    } else {
        AString text;
        text.Format("%s:", Text(ids::kCaptureFormatCaption).c_str());
        SetLabel(2733, text, ReadoutPlainFont(), ReadoutColour(130));
        SetLabel(2734, format.GetName(), ReadoutBoldFont(), ReadoutColour(130));
    }
    SetLabel(2735, Describe(format), ReadoutPlainFont(), ReadoutColour(130));
}

// ---- Buttons ---------------------------------------------------------------------------------------

BOOL CaptureWndNLE::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    // Anything but a click on one of this window's own buttons goes to the base class.
    if (HIWORD(wparam) != BN_CLICKED || !Button(id))
        return CaptureWnd::OnCommand(wparam, lparam);
    Settings* settings = GetSettings();
    Capturer* capturer = GetCapturer();
    switch (id) {
        case kFileButton:
            ChooseCaptureFile(nullptr);
            UpdateDisplay();
            break;
        case kStartButton:
            // Pending painting is finished before the capture starts, so the pressed button is
            // drawn first; the second call shows the new state straight away.
            UpdateWindow();
            BeginCapture();
            UpdateWindow();
            break;
        case kStopButton:
            UpdateWindow();
            StopCapture();
            UpdateWindow();
            break;
        case kOptionsButton:
            // The options may have changed the device or the format, so the device details and the
            // controls are read again afterwards.
            Commands().Execute(kOptionsCommand, 0);
            RefreshDeviceInfo();
            UpdateControls();
            break;
        case kOpenVideo:
            // Opening the video panel gives access to the source, so it is refused during a
            // capture whose source cannot be changed. Closing it is not restricted.
            if (_state == kCapturing && capturer && !capturer->CanChangeSourceWhileCapturing())
                break;
            // The setting is written first because ShowVideoPanel reads it to decide what to show.
            if (settings)
                settings->SetCaptureVideoPanel(1);
            ShowVideoPanel();
            break;
        case kCloseVideo:
            if (settings)
                settings->SetCaptureVideoPanel(0);
            ShowVideoPanel();
            break;
        case kOpenAudio:
            if (settings)
                settings->SetCaptureAudioPanel(1);
            ShowAudioPanel();
            break;
        case kCloseAudio:
            if (settings)
                settings->SetCaptureAudioPanel(0);
            ShowAudioPanel();
            break;
        case kPresetCustom:
            SelectPreset(3);
            break;
        case kPreset0:
            SelectPreset(0);
            break;
        case kPreset1:
            SelectPreset(1);
            break;
        case kPreset2:
            SelectPreset(2);
            break;
        case kTypeDvAvi:
            // The DV type is preferred, with AVI as the fallback when the capturer does not offer
            // it.
            SelectFormatType(capturer && capturer->IsFormatTypeAvailable(Capturer::kTypeDv)
                                 ? Capturer::kTypeDv
                                 : Capturer::kTypeAvi);
            break;
        case kTypeMpeg:
            SelectFormatType(Capturer::kTypeMpeg);
            break;
        default:
            break;
    }
    // The click counts as handled even if it was refused, so the base class does not see it.
    return TRUE;
}

}  // namespace fw
