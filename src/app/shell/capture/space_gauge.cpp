/*
 * Runs the panel that shows the capture device, the drive, its space and the capture time left,
 * and that holds the start, stop, file, options and format buttons. InitializeSkin builds the
 * controls, Activate sets which of them show and starts a timer, and each tick calls Refresh to
 * write the read-outs again. Clicks arrive in OnCommand, which passes them to the owning capture
 * window or to OnFormatButton. The capturer and the disk space are fetched from the owner at each
 * use and either may be null, so the read-outs have a fallback for both.
 */
#include "app/shell/capture/space_gauge.h"

#include "app/capture/capture_manager.h"
#include "app/capture/capturer.h"
#include "app/disc/disk_space.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/foundation/trace_log.h"
#include "app/model/movie_format.h"
#include "app/shell/capture/capture_readouts.h"
#include "app/shell/capture/capture_wnd.h"
#include "app/shell/options/options_sheet.h"
#include "app/uikit/fonts.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/ui_colors.h"
#include "resources/skin_ids.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

constexpr uint32_t kOrigin = 0x00FF00;
constexpr UINT kOptionsCaption = 50293;
constexpr int kCaptureFormatPage = 1;

struct LabelPlace {
    UINT id;
    uint32_t key;
};
// The ids run without a gap from 2766 to 2777. Layout counts on this for the last three, which it
// reaches as 2775 + i.
constexpr LabelPlace kLabelPlaces[] = {{2766, 0x5A5A5A}, {2767, 0x505050}, {2768, 0x1E1E1E},
                                       {2769, 0x282828}, {2770, 0x646464}, {2771, 0x6E6E6E},
                                       {2772, 0x323232}, {2773, 0x3C3C3C}, {2774, 0x464646},
                                       {2775, 0x000000}, {2776, 0x0A0A0A}, {2777, 0x141414}};

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

}  // namespace

BOOL SpaceGauge::Create(CWnd* parent, POINT position) {
    // For an existing window the position is ignored; the call merely brings its contents up to
    // date.
    if (GetSafeHwnd()) {
        Layout();
        Refresh();
        return TRUE;
    }
    return SkinnedWnd::Create("SpaceGauge", kWindowId, "SpaceGauge", parent, position.x, position.y,
                              WS_CHILD | WS_CLIPSIBLINGS);
}

bool SpaceGauge::InitializeSkin() {
    if (!LoadSkin(ids::kSkinSpaceGauge)) {
        TracePrintf("SpaceGauge::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!SkinnedWnd::InitializeSkin())
        return false;
    struct ButtonMark {
        DibButton* button;
        UINT id;
        UINT caption;
        uint32_t key;
        uint32_t place;
        uint32_t flags;
    };
    // The stop button passes the start button's key, 0xFF3200, as its place, while the others pass
    // none. SetBusy shows one of these two at a time.
    const ButtonMark buttons[] = {
        {&_start_button, kStartButton, ids::kStartCaptureButton, 0xFF3200, DibButton::kNoOffset, 0},
        {&_stop_button, kStopButton, ids::kStopCaptureButton, 0xFF4600, 0xFF3200, 0},
        {&_options_button, kOptionsButton, ids::kPanelOptionsButton, 0xFF3C00, DibButton::kNoOffset, 0},
        {&_file_button, kFileButton, ids::kCaptureFileButton, 0xFF0A00, DibButton::kNoOffset, 0},
        {&_dv_button, kDvButton, ids::kFormatTypeDv, 0xFF1400, DibButton::kNoOffset, DibButton::kCheckable},
        {&_mpeg_button, kMpegButton, ids::kFormatTypeMpeg, 0xFF1E00, DibButton::kNoOffset,
         DibButton::kCheckable},
        {&_preview_button, kPreviewButton, ids::kFormatTypeProxy, 0xFF2800, DibButton::kNoOffset,
         DibButton::kCheckable},
    };
    // A button that cannot be made fails the whole skin, whereas a label that cannot be made is
    // passed over below, and SetLabel later ignores it.
    for (const ButtonMark& mark : buttons) {
        if (!mark.button->CreateFromSkin(mark.flags, mark.id, mark.caption, this, _skin, kOrigin, mark.key,
                                         &_background_image, mark.place, true, false)) {
            TracePrintf("SpaceGauge::InitializeSkin - no button %u\n", mark.id);
            return false;
        }
    }
    for (const LabelPlace& place : kLabelPlaces) {
        XStatic& label = Label(place.id);
        // The text is a placeholder. The label stays hidden until SetLabel gives it its real text
        // and shows it.
        if (label.CreateAtWindowReference(place.id, Text(ids::kWindowsMediaLabel), this, _skin, kOrigin,
                                          place.key, &_background_bitmap))
            label.ShowWindow(SW_HIDE);
    }
    _pie.Create(kPieId, this, _skin, 0x00FFFF, false);
    // Buttons, labels and pie are all created from _skin, so a new control has to be added above
    // this call.
    FreeSkin();
    _stop_button.ShowWindow(SW_HIDE);
    _start_button.ShowWindow(SW_SHOW);
    for (DibButton* button : {&_file_button, &_options_button, &_dv_button, &_mpeg_button, &_preview_button})
        button->EnableWindow(TRUE);
    Layout();
    EnableToolTips(TRUE);
    return true;
}

// Null for an id that belongs to none of the buttons. OnFormatButton compares the returned address
// with the format buttons to find the one pressed.
DibButton* SpaceGauge::Button(UINT id) {
    switch (id) {
        case kFileButton:
            return &_file_button;
        case kStartButton:
            return &_start_button;
        case kStopButton:
            return &_stop_button;
        case kOptionsButton:
            return &_options_button;
        case kDvButton:
            return &_dv_button;
        case kMpegButton:
            return &_mpeg_button;
        case kPreviewButton:
            return &_preview_button;
        default:
            return nullptr;
    }
}

void SpaceGauge::Activate(bool on) {
    if (!GetSafeHwnd())
        return;
    // Switching off stops the refreshing but hides nothing. Zeroing _timer lets the next
    // activation start a new one.
    if (!on) {
        if (_timer)
            KillTimer(_timer);
        _timer = 0;
        return;
    }
    Capturer* capturer = _owner.GetCapturer();
    // The format buttons are hidden for a MicroMV device only; with no capturer at all they stay
    // visible.
    _show_formats = !(capturer && capturer->GetDeviceTypeId() == CLSID_CapturerMicroMV);
    Layout();
    Refresh();
    _refresh_pending = false;
    // The Refresh above ran without a timer, so ShowTimeLeft could not choose its pace. The timer
    // starts slow with the flag set to match, and the first tick changes both if little time is
    // left. A repeated activation keeps the running timer.
    if (!_timer) {
        _timer = SetTimer(kRefreshTimer, CaptureWnd::kSlowRefreshMs);
        _slow_refresh = true;
    }
}

void SpaceGauge::Layout() {
    const int show = _show_formats ? SW_SHOW : SW_HIDE;
    for (DibButton* button : {&_dv_button, &_mpeg_button, &_preview_button})
        if (button->GetSafeHwnd())
            button->ShowWindow(show);
    Settings* settings = GetSettings();
    // The choice affects the heading alone, i == 0 below; the two notes use the plain font in
    // every language.
    CFont* font = settings && settings->GetLanguage() == "ES" ? ReadoutPlainFont() : ReadoutBoldFont();
    const UINT captions[] = {ids::kDigitalSourceHeading, ids::kFormatTypeDvNote, ids::kFormatTypeProxyNote};
    for (UINT i = 0; i < 3; ++i) {
        // Hiding has to be done explicitly here, because SetLabel always shows the label it
        // writes.
        if (_show_formats)
            SetLabel(2775 + i, Text(captions[i]), i == 0 ? font : ReadoutPlainFont(), ReadoutColour(130));
        else if (Label(2775 + i).GetSafeHwnd())
            Label(2775 + i).ShowWindow(SW_HIDE);
    }
}

void SpaceGauge::SetLabel(UINT id, const std::string& text, CFont* font, uint32_t colour) {
    XStatic& label = Label(id);
    if (!label.GetSafeHwnd())
        return;
    // A null font leaves the label with the one it has.
    if (font)
        label.SetTextFont(font);
    label.SetColors(colour, colour, kNoColor);
    label.SetWindowText(text);
    label.ShowWindow(SW_SHOW);
    label.Invalidate(FALSE);
}

void SpaceGauge::Refresh() {
    ShowDevice();
    ShowDrive();
    ShowSpace();
    ShowTimeLeft();
    Capturer* capturer = _owner.GetCapturer();
    // Without a capturer the read-outs above have already fallen back to empty or zero values, and
    // the format buttons keep their last check marks.
    if (!capturer)
        return;
    if (_dv_button.GetSafeHwnd())
        _dv_button.SetChecked(capturer->IsDvFormat());
    if (_mpeg_button.GetSafeHwnd())
        _mpeg_button.SetChecked(capturer->IsMpegFormat());
    if (_preview_button.GetSafeHwnd())
        _preview_button.SetChecked(capturer->IsProxyMjpeg());
}

void SpaceGauge::ShowDevice() {
    Capturer* capturer = _owner.GetCapturer();
    const std::string name = capturer ? capturer->GetDeviceName() : std::string();
    XStatic& label = Label(2766);
    // Setting the bold font first on every refresh means that the width is measured at normal
    // size, and that a short name gets the normal font back after a long one had it replaced.
    SetLabel(2766, name, ReadoutBoldFont(), ReadoutColour(130));
    if (label.GetSafeHwnd() && label.GetTextExtent().cx > 0) {
        RECT rect{};
        label.GetClientRect(&rect);
        // Only a name wider than its label gets a fitted font. An empty name has no extent and
        // never comes this far.
        if (label.GetTextExtent().cx > rect.right)
            if (Fonts* fonts = GetFonts())
                if (CFont* fit = fonts->GetFontForWidth(name, rect, false))
                    label.SetTextFont(fit);
    }
}

void SpaceGauge::ShowDrive() {
    Settings* settings = GetSettings();
    AString text;
    text.Format("%s (%s)", Text(ids::kWorkingFolderLabel).c_str(),
                CaptureWnd::DriveOf(settings ? settings->GetCapturedVideoFile() : std::string()).c_str());
    SetLabel(2767, text, ReadoutBoldFont(), ReadoutColour(130));
}

void SpaceGauge::ShowSpace() {
    DiskSpace* space = _owner.GetDiskSpace();
    // Thousands are used rather than 1024: 300000000 KB free becomes 300000 MB. With no disk space
    // object both figures are zero.
    const double free_mb = space ? static_cast<double>(space->GetFreeKB()) * 0.001 : 0;
    const double used_mb = space ? static_cast<double>(space->GetUsedKB()) * 0.001 : 0;
    std::string free_text, used_text;
    FormatDriveSpace(free_mb, used_mb, free_text, used_text);
    SetLabel(2768, Text(ids::kFreeSpaceCaption), ReadoutPlainFont(), ReadoutColour(160));
    SetLabel(2769, Text(ids::kUsedSpaceCaption), ReadoutPlainFont(), ReadoutColour(180));
    SetLabel(2770, free_text, ReadoutBoldFont(), ReadoutColour(160));
    SetLabel(2771, used_text, ReadoutBoldFont(), ReadoutColour(180));
    const double total = free_mb + used_mb;
    // With 100000 used and 300000 free the shares are 0.25 and 0.75. A total of zero would divide
    // by zero, so the pie is then drawn as all free.
    if (_pie.GetSafeHwnd())
        _pie.SetShares(total > 0 ? used_mb / total : 0, total > 0 ? free_mb / total : 1);
}

void SpaceGauge::ShowTimeLeft() {
    DiskSpace* space = _owner.GetDiskSpace();
    Capturer* capturer = _owner.GetCapturer();
    uint64_t minutes = 0, seconds = 0;
    // A missing capturer is passed on as a data rate of 0; a missing disk space object leaves the
    // time at zero.
    if (space)
        space->GetCaptureTimeLeft(capturer ? capturer->GetCaptureDataRate() : 0, minutes, seconds);
    const bool slow = fw::RefreshesSlowly(minutes);
    // The timer is replaced only when the pace changes, since setting it again on each refresh
    // would restart its period. The test for _timer keeps a refresh of an inactive panel from
    // starting one.
    if (slow != _slow_refresh && _timer) {
        KillTimer(_timer);
        _timer = SetTimer(kRefreshTimer, slow ? CaptureWnd::kSlowRefreshMs : CaptureWnd::kFastRefreshMs);
    }
    _slow_refresh = slow;
    SetLabel(2772, Text(ids::kCaptureTimeLeftCaption), ReadoutPlainFont(), ReadoutColour(140));
    SetLabel(2773, Text(ids::kCaptureTimeLeftNote), ReadoutPlainFont(), ReadoutColour(140));
    SetLabel(2774, FormatCaptureTimeLeft(minutes, seconds), ReadoutBoldFont(), ReadoutColour(150));
}

void SpaceGauge::SetBusy(bool busy) {
    if (!GetSafeHwnd())
        return;
    _start_button.ShowWindow(busy ? SW_HIDE : SW_SHOW);
    _stop_button.ShowWindow(busy ? SW_SHOW : SW_HIDE);
    // The flags keep position and size, so this changes nothing but the stacking order and puts
    // the stop button above its siblings.
    if (busy)
        ::SetWindowPos(_stop_button.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // File, options and format stay locked during a capture, so these buttons cannot change its
    // settings midway.
    for (DibButton* button : {&_file_button, &_options_button, &_dv_button, &_mpeg_button, &_preview_button})
        button->EnableWindow(!busy);
}

void SpaceGauge::OnFormatButton(UINT id) {
    Capturer* capturer = _owner.GetCapturer();
    Settings* settings = GetSettings();
    if (!capturer || !settings)
        return;
    DibButton* pressed = Button(id);
    bool other_was_checked = false;
    for (DibButton* button : {&_dv_button, &_mpeg_button, &_preview_button}) {
        // Has to be read before SetChecked below clears the mark. It tells a real change of format
        // from a press on the button already checked.
        if (button != pressed && button->IsChecked())
            other_was_checked = true;
        button->SetChecked(button == pressed);
    }
    // DV starts from 0, while MPEG and proxy start from the index the settings hold for them.
    // JoinFormatIndex combines kind and start into the one index that is both stored and used to
    // look up the preset.
    int kind = Capturer::kTypeDv, start = 0;
    if (id == kMpegButton)
        kind = Capturer::kTypeMpeg, start = settings->GetMpegIndex();
    if (id == kPreviewButton)
        kind = Capturer::kTypeProxy, start = settings->GetPreviewIndex();
    const int index = capturer->JoinFormatIndex(kind, start);
    settings->SetCaptureFormatIndex(index);
    MovieFormat format;
    capturer->GetFormatPreset(format, index);
    capturer->SetCaptureFormat(format);
    // The device is switched off and on again after the new format is set, and then the preview is
    // started. Pressing the checked button again applies the format without this interruption, and
    // so does a press when none was checked.
    if (other_was_checked) {
        capturer->Activate(false);
        capturer->Activate(true);
        capturer->StartPreview();
    }
    // Sets the check marks again from what the capturer reports, so they end up showing its actual
    // format, and works out the time left at the new data rate.
    Refresh();
}

BOOL SpaceGauge::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    // Other notifications from the same controls go to the base class, so that nothing but a click
    // triggers an action.
    if (HIWORD(wparam) != BN_CLICKED)
        return SkinnedWnd::OnCommand(wparam, lparam);
    switch (id) {
        case kStartButton:
            // Redraws only when the owner reports that the capture began; a refused start leaves
            // the panel as it was.
            if (_owner.BeginCapture())
                RedrawWindow();
            return TRUE;
        case kStopButton:
            _owner.StopCapture();
            RedrawWindow();
            return TRUE;
        case kFileButton:
            _owner.ChooseCaptureFile(nullptr);
            // The drive read-out comes from the capture file in the settings, which the user may
            // just have changed.
            Refresh();
            return TRUE;
        case kOptionsButton: {
            // Opens on the capture format page and blocks until closed. The refresh afterwards
            // picks up whatever was changed there.
            OptionsSheet2 sheet(kOptionsCaption, this, kCaptureFormatPage);
            sheet.DoModal();
            Refresh();
            return TRUE;
        }
        case kDvButton:
        case kMpegButton:
        case kPreviewButton:
            OnFormatButton(id);
            return TRUE;
        default:
            return SkinnedWnd::OnCommand(wparam, lparam);
    }
}

void SpaceGauge::OnTimer(UINT_PTR id) {
    if (id == kRefreshTimer)
        Refresh();
    else
        SkinnedWnd::OnTimer(id);
}

std::string SpaceGauge::ToolTipText(HWND control) {
    Settings* settings = GetSettings();
    // Tips are left out only when the settings exist and turn them off; without settings they
    // still show.
    if (settings && !settings->GetToolTips())
        return {};
    // The control's id doubles as the id of its tip's string resource, so renumbering a button
    // also means renumbering its string.
    return Text(static_cast<UINT>(::GetDlgCtrlID(control)));
}

}  // namespace fw
