/*
 * Runs a dialog page on which the user picks a capture device and how it records, and tries the
 * choices on the device itself while the dialog is open. A new video standard or picture shape
 * goes to the device at once, so the values it had before are kept in a map shared by the methods
 * and put back on cancel. Initialisation takes the current device, activation refills the controls
 * from it, and leaving the page hands it to the capture manager as the selected one. OK then
 * writes the page's members to the settings and makes the device current; those members have to be
 * filled by a data exchange first.
 */
#include "app/shell/options/options_capture_source_page.h"

#include "app/capture/boards/capturer_hal.h"
#include "app/capture/boards/capturer_vr_vfw.h"
#include "app/capture/capture_manager.h"
#include "app/capture/capturer.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "app/shell/capture/capture_wnd.h"
#include "app/shell/capture/data_rate_dlg.h"
#include "app/shell/kestova_app.h"
#include "app/shell/kestova_view.h"
#include "app/uikit/small_dialogs.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

// Indexed by the standard number the devices use, 0 for NTSC to 4 for PAL-N, so the order of the
// entries is part of their meaning.
constexpr UINT kStandardTexts[] = {ids::kStandardNtsc, ids::kStandardPal, ids::kStandardSecam,
                                   ids::kStandardPalM, ids::kStandardPalN};

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

// Builds the one text shown for a device and its input; SplitAudioSource takes it apart again. A
// device without an input shows its bare name, with no separator.
std::string SourceText(const std::string& device, const std::string& input) {
    return input.empty() ? device : device + OptionsCaptureSourcePage::kSeparator + input;
}

// Does nothing until OnInitDialog has attached the box, so an earlier exchange leaves the value as
// it was. When saving, the text comes from the selected entry, because the edit field of a combo
// box can still hold the old text while CBN_SELCHANGE is handled. The window text serves only when
// no entry is selected.
void Exchange(CDataExchange* dx, CComboBox& box, int id, std::string& value) {
    if (!box.m_hWnd)
        return;
    if (dx->m_bSaveAndValidate) {
        const int index = box.GetCurSel();
        value = index >= 0 ? box.GetLBText(index) : box.GetWindowText();
    } else {
        DDX_CBString(dx, id, value);
    }
}

void Enable(CWnd* page, int id, bool on) {
    if (CWnd* control = page->GetDlgItem(id))
        control->EnableWindow(on);
}

void Show(CWnd* page, int id, bool on) {
    if (CWnd* control = page->GetDlgItem(id))
        control->ShowWindow(on ? SW_SHOW : SW_HIDE);
}

}  // namespace

// Turns the shown name back into its number by comparing it with the same resource texts that
// filled the list. The first match wins, in the order 1, 3, 4, 0, 2, and a text that matches no
// name gives 0, the NTSC entry.
int OptionsCaptureSourcePage::StandardOfText(const std::string& text) {
    for (int standard : {1, 3, 4, 0, 2})
        if (text == Text(kStandardTexts[standard]))
            return standard;
    return 0;
}

std::string OptionsCaptureSourcePage::TextOfStandard(int standard) {
    return standard >= 0 && standard <= 4 ? Text(kStandardTexts[standard]) : std::string();
}

// Cuts the text at the first separator, then checks the result against the device's own list of
// inputs. Without a separator the whole text is the device and the input is empty.
std::pair<std::string, std::string> OptionsCaptureSourcePage::SplitAudioSource(const std::string& text,
                                                                               Capturer& capturer) {
    const size_t at = text.find(kSeparator);
    if (at == std::string::npos)
        return {text, {}};
    std::pair<std::string, std::string> split{text.substr(0, at),
                                              text.substr(at + std::string(kSeparator).size())};
    bool pair_found = false, whole_is_device = false;
    for (int i = 0; i < capturer.GetAudioInputCount(); ++i) {
        std::string device, input;
        int id = 0;
        if (!capturer.GetAudioInputInfo(i, device, input, id))
            continue;
        // Both findings are collected over the whole list, since a real device and input pair
        // takes precedence. For a device named "A", separator, "B" with no input, the cut gives
        // "A" and "B"; no such pair is listed but the whole text is a device, so it is returned
        // uncut.
        if (device == split.first && input == split.second)
            pair_found = true;
        if (device == text)
            whole_is_device = true;
    }
    // A device whose own name holds the separator.
    if (!pair_found && whole_is_device)
        return {text, {}};
    return split;
}

// Has to run before the page changes a device. Later calls for the same device keep the first
// entry, so choosing a device twice can't replace its original values with ones set here.
void OptionsCaptureSourcePage::Remember(Capturer* capturer) {
    if (capturer && !_saved.count(capturer))
        _saved[capturer] = Saved{capturer->GetVideoStandard(), capturer->IsWideScreen()};
}

// Writes through the stored pointers, so the devices must still exist. The map is emptied
// afterwards, which makes a second call do nothing.
void OptionsCaptureSourcePage::RestoreAll() {
    for (const auto& [capturer, saved] : _saved) {
        capturer->SetVideoStandard(saved.standard);
        capturer->SetWideScreen(saved.wide);
    }
    _saved.clear();
}

BOOL OptionsCaptureSourcePage::OnInitDialog() {
    BeginWaitCursor();
    OptionsPage::OnInitDialog();
    // A box that already has a window is skipped, because attaching it twice would fail in MFC.
    for (auto [box, id] : {std::pair<CComboBox*, int>{&_device_list, kDevice},
                           {&_audio_list, kAudioSource},
                           {&_standard_list, kStandard},
                           {&_aspect_list, kAspect}})
        if (!box->m_hWnd)
            box->SubclassDlgItem(id, this);
    // The manager updates its devices first, so that the pointer kept in _capturer is taken after
    // the update.
    CaptureManager* manager = GetCaptureManager();
    if (manager)
        manager->UpdateCapturers();
    _capturer = manager ? manager->GetCurrentCapturer() : nullptr;
    Settings* settings = GetSettings();
    if (_capturer && settings) {
        // The device's own values are saved before the two calls below replace them with those of
        // the settings.
        Remember(_capturer);
        _capturer->SetVideoStandard(settings->GetVideoStandard());
        _capturer->SetWideScreen(settings->IsCaptureWideScreen());
        // A sound device that is already set stays; the default is chosen only when there is none.
        if (_capturer->GetAudioDevice().empty())
            _capturer->SelectDefaultAudioInput();
    }
    // The position is the stored value: 0 is 4:3 and 1 is 16:9. The entries must be in place
    // before UpdateData selects one.
    _aspect_list.ResetContent();
    _aspect_list.AddString(Text(ids::kAspect4x3));
    _aspect_list.AddString(Text(ids::kAspect16x9));
    UpdateData(FALSE);
    EndWaitCursor();
    return TRUE;
}

void OptionsCaptureSourcePage::LoadOptions() {
    Settings* settings = GetSettings();
    if (!settings)
        return;
    _detect_mode = settings->GetSceneDetect();
    _subdivide_seconds = settings->GetSubdivideSeconds();
    _preview_during_capture = settings->GetPreviewDuringCapture();
    // The check box stands for preview modes 1 and 2. Mode 2 loads as 1 and StoreOptions writes 1
    // + 1 = 2; any other mode loads as 0 and is written as 1.
    _preview_mode_2 = settings->GetPreviewMode() == 2 ? 1 : 0;
    _vcr_input = settings->GetVcrInput();
}

BOOL OptionsCaptureSourcePage::OnSetActive() {
    OptionsPage::OnSetActive();
    RefreshRates();
    RefillControls();
    return TRUE;
}

void OptionsCaptureSourcePage::RefreshRates() {
    Settings* settings = GetSettings();
    int32_t read = 0, write = 0;
    if (settings)
        settings->GetDiskSpeeds({}, read, write);
    AString read_text, write_text;
    read_text.FormatResource(ids::kDataRateReadSpeed, read);
    write_text.FormatResource(ids::kDataRateWriteSpeed, write);
    SetDlgItemText(kReadSpeed, read_text);
    SetDlgItemText(kWriteSpeed, write_text);
    AString drive;
    drive.Format("%s (%s)", Text(ids::kWorkingFolderLabel).c_str(),
                 CaptureWnd::DriveOf(settings ? settings->GetCapturedVideoFile() : std::string()).c_str());
    SetDlgItemText(kDriveLabel, drive);
}

void OptionsCaptureSourcePage::RefillControls() {
    CaptureManager* manager = GetCaptureManager();
    _device_list.ResetContent();
    // OnDeviceChosen passes the position in this list to GetCapturerAt, so the entries have to
    // keep the manager's order.
    for (int i = 0; manager && i < manager->GetCapturerCount(); ++i)
        if (Capturer* capturer = manager->GetCapturerAt(i))
            _device_list.AddString(capturer->GetName());
    _device_name = _capturer ? _capturer->GetName() : std::string();

    _standard_list.ResetContent();
    int standards = 0;
    for (int standard = 0; standard <= 4; ++standard)
        if (_capturer && _capturer->IsVideoStandardSupported(standard)) {
            _standard_list.AddString(TextOfStandard(standard));
            ++standards;
        }
    _standard_text = _capturer ? TextOfStandard(_capturer->GetVideoStandard()) : std::string();
    KestovaApp* app = GetApp();
    ClipList* movie = Movie::GetCurrentClipList();
    const bool capture_mode = app && app->GetMode() == KestovaApp::kCaptureMode;
    // The standard can be changed when the device offers at least two and no movie with content is
    // affected outside capture mode. With two standards and a movie of duration 500, the list is
    // enabled in capture mode and disabled otherwise.
    _standard_list.EnableWindow(standards > 1 && (capture_mode || !movie || movie->GetDuration() < 1));

    // DV devices are shown as 4:3 with the list fixed; StoreOptions applies the same rule when it
    // saves.
    const bool dv = _capturer && _capturer->GetDeviceTypeId() == CLSID_CapturerDV;
    _aspect = dv || !_capturer ? 0 : (_capturer->IsWideScreen() ? 1 : 0);
    _aspect_list.EnableWindow(!dv);

    _audio_list.ResetContent();
    for (int i = 0; _capturer && i < _capturer->GetAudioInputCount(); ++i) {
        std::string device, input;
        int id = 0;
        if (_capturer->GetAudioInputInfo(i, device, input, id))
            _audio_list.AddString(SourceText(device, input));
    }
    // Built by the same function as the list entries, so that the text can match one of them.
    _audio_source =
        _capturer ? SourceText(_capturer->GetAudioDevice(), _capturer->GetAudioInput()) : std::string();

    auto supports = [this](int mode) { return _capturer && _capturer->IsSceneDetectModeSupported(mode); };
    Enable(this, kDetectFirst, supports(0));
    Enable(this, kDetectByTime, supports(2));
    Enable(this, kSubdivide, supports(2));
    // The boards' own capturers offer their third mode on a radio of its own.
    const bool board = _capturer && (_capturer->IsKindOf(RUNTIME_CLASS(CapturerHAL)) ||
                                     _capturer->IsKindOf(RUNTIME_CLASS(CapturerVrVfw)));
    Show(this, kDetectThird, !board);
    Enable(this, kDetectThird, !board && supports(4));
    Show(this, kDetectThirdAlt, board);
    Enable(this, kDetectThirdAlt, board);
    // Mode 1 is accepted without asking the device and is what unsupported modes fall back to. The
    // page's mode 3 is the device's mode 4: a stored 3 is kept if supports(4) holds and becomes 1
    // if not.
    if (_detect_mode != 1 && !supports(_detect_mode == 3 ? 4 : _detect_mode))
        _detect_mode = 1;
    Show(this, kPreviewMode, _capturer && _capturer->IsKindOf(RUNTIME_CLASS(CapturerHAL)));
    Show(this, kVcrInput, _capturer && _capturer->SupportsVcrInput());
    if (Settings* settings = GetSettings())
        _vcr_input = settings->GetVcrInput();
    // A device that always shows its picture while recording has the box on and fixed; one that
    // never can has it off and fixed.
    if (_capturer && _capturer->CanPreviewDuringCapture()) {
        const bool optional = _capturer->PreviewDuringCaptureOptional();
        Enable(this, kPreviewDuringCapture, optional);
        if (!optional)
            _preview_during_capture = 1;
    } else {
        _preview_during_capture = 0;
        Enable(this, kPreviewDuringCapture, false);
    }
    // Comes last because the exchange selects entries by text, which needs the lists filled and
    // the members settled.
    UpdateData(FALSE);
}

void OptionsCaptureSourcePage::OnPreviewDuringCaptureClicked() {
    // The button is asked directly, since the click has not yet been copied to
    // _preview_during_capture. Unchecking the box shows no warning.
    if (!IsDlgButtonChecked(kPreviewDuringCapture) || !_capturer || !_capturer->NeedsPreviewWarning())
        return;
    Settings* settings = GetSettings();
    if (!settings || settings->GetWarnCapturePreview() != 1)
        return;
    WarningDlg warning(ids::kPreviewDuringCaptureWarning, ids::kPreviewDuringCaptureAdvice, this);
    warning.DoModal();
    if (warning.DoNotShowAgain())
        settings->SetWarnCapturePreview(0);
}

void OptionsCaptureSourcePage::DoDataExchange(CDataExchange* dx) {
    OptionsPage::DoDataExchange(dx);
    Exchange(dx, _device_list, kDevice, _device_name);
    Exchange(dx, _audio_list, kAudioSource, _audio_source);
    Exchange(dx, _standard_list, kStandard, _standard_text);
    if (_aspect_list.m_hWnd) {
        // GetCurSel gives -1 when nothing is selected, which becomes 0, the 4:3 entry.
        if (dx->m_bSaveAndValidate)
            _aspect = std::max(0, _aspect_list.GetCurSel());
        else
            _aspect_list.SetCurSel(_aspect);
    }
    // The position in this array is the value of _detect_mode. When saving, either of the two
    // third-mode radios counts as 3, and with none checked the mode stays unchanged.
    const int radios[] = {kDetectFirst, 2453, kDetectByTime, kDetectThird};
    if (dx->m_bSaveAndValidate) {
        for (int i = 0; i < 4; ++i)
            if (IsDlgButtonChecked(radios[i]) || (i == 3 && IsDlgButtonChecked(kDetectThirdAlt))) {
                _detect_mode = i;
                break;
            }
        BOOL translated = FALSE;
        const int value = static_cast<int>(GetDlgItemInt(kSubdivide, &translated, TRUE));
        // A field that does not hold a valid number leaves the previous seconds in place.
        if (translated)
            _subdivide_seconds = value;
    } else {
        // A mode outside 0 to 3 shows as 1, so that one radio is checked whatever the settings
        // held.
        const int checked = _detect_mode == 0 ? 0 : _detect_mode == 2 ? 2 : _detect_mode == 3 ? 3 : 1;
        for (int i = 0; i < 4; ++i)
            CheckDlgButton(radios[i], i == checked ? 1 : 0);
        SetDlgItemInt(kSubdivide, static_cast<UINT>(_subdivide_seconds), TRUE);
    }
    DDX_Check(dx, kPreviewDuringCapture, _preview_during_capture);
    DDX_Check(dx, kPreviewMode, _preview_mode_2);
    DDX_Check(dx, kVcrInput, _vcr_input);
}

void OptionsCaptureSourcePage::OnDeviceChosen() {
    CaptureManager* manager = GetCaptureManager();
    const int index = _device_list.GetCurSel();
    Capturer* chosen = manager ? manager->GetCapturerAt(index) : nullptr;
    if (!chosen || chosen == _capturer)
        return;
    Settings* settings = GetSettings();
    // The device left gets its own standard back, never the one of the device chosen after it.
    if (_capturer && _saved.count(_capturer)) {
        _capturer->SetVideoStandard(_saved[_capturer].standard);
        // The shape follows the settings here. The entry stays in the map, so a cancel can still
        // bring back the shape the device had at first.
        _capturer->SetWideScreen(settings && settings->IsCaptureWideScreen());
    }
    _capturer = chosen;
    Remember(_capturer);
    if (settings)
        _capturer->SetWideScreen(settings->IsCaptureWideScreen());
    // A device without mode 0 keeps the mode chosen so far, which RefillControls then checks
    // against it.
    if (_capturer->IsSceneDetectModeSupported(0))
        _detect_mode = 0;
    // Must precede RefillControls, which reads the device's sound source to select the list entry.
    _capturer->SelectDefaultAudioInput();
    RefillControls();
    Invalidate(FALSE);
}

BOOL OptionsCaptureSourcePage::OnCommand(WPARAM wparam, LPARAM lparam) {
    const int id = LOWORD(wparam);
    const UINT code = HIWORD(wparam);
    if (id == kDevice && code == CBN_SELCHANGE) {
        OnDeviceChosen();
        return TRUE;
    }
    if (id == kStandard && code == CBN_SELCHANGE && _capturer) {
        // Brings the new choice into _standard_text, which the next line translates for the
        // device.
        UpdateData(TRUE);
        _capturer->SetVideoStandard(StandardOfText(_standard_text));
        return TRUE;
    }
    if (id == kAspect && code == CBN_SELCHANGE && _capturer) {
        _capturer->SetWideScreen(_aspect_list.GetCurSel() == 1);
        return TRUE;
    }
    if (id == kPreviewDuringCapture && code == BN_CLICKED) {
        OnPreviewDuringCaptureClicked();
        return TRUE;
    }
    if (id == kSpeedTest && code == BN_CLICKED) {
        Settings* settings = GetSettings();
        DataRateDlg dialog(
            this, CaptureWnd::DriveOf(settings ? settings->GetCapturedVideoFile() : std::string()), true);
        dialog.DoModal();
        RefreshRates();
        return TRUE;
    }
    if (id == kChooseFile && code == BN_CLICKED) {
        KestovaApp* app = GetApp();
        KestovaView* view = app ? app->GetMainView() : nullptr;
        if (CaptureWnd* window = view ? view->GetCaptureWnd(true) : nullptr)
            window->ChooseCaptureFile(this);
        // The captured file may now be on another drive, so the drive label and its speeds are
        // read again.
        RefreshRates();
        return TRUE;
    }
    return OptionsPage::OnCommand(wparam, lparam);
}

// Proposes the device without making it current, which waits for OK in StoreOptions. The exchange
// here also fills the members that StoreOptions writes.
BOOL OptionsCaptureSourcePage::OnKillActive() {
    UpdateData(TRUE);
    if (CaptureManager* manager = GetCaptureManager())
        manager->SetSelectedCapturer(_capturer);
    return TRUE;
}

void OptionsCaptureSourcePage::StoreOptions(int result) {
    CaptureManager* manager = GetCaptureManager();
    Settings* settings = GetSettings();
    if (result != IDOK) {
        // Every device changed here gets its own standard and shape back.
        RestoreAll();
        if (manager) {
            // After a cancel the page and the manager's selection both return to the current
            // device, dropping the proposal from OnKillActive.
            _capturer = manager->GetCurrentCapturer();
            manager->SetSelectedCapturer(_capturer);
        }
        return;
    }
    if (!_capturer || !settings)
        return;
    const bool dv = _capturer->GetDeviceTypeId() == CLSID_CapturerDV;
    if (dv) {
        // Done before the settings are written, so a DV device is stored with aspect 0 whatever
        // the list showed.
        _capturer->SetWideScreen(false);
        _aspect = 0;
        // The capture window shows the picture again at the shape it now has.
        KestovaApp* app = GetApp();
        KestovaView* view = app ? app->GetMainView() : nullptr;
        CaptureWnd* window = view ? view->GetCaptureWnd(false) : nullptr;
        if (window && app->GetMode() == KestovaApp::kCaptureMode)
            window->UpdatePreviewWindow(false);
    }
    settings->SetSceneDetect(_detect_mode);
    // A negative number is not stored; the setting keeps its earlier value.
    if (_subdivide_seconds >= 0)
        settings->SetSubdivideSeconds(_subdivide_seconds);
    _capturer->SetVideoStandard(StandardOfText(_standard_text));
    settings->SetCaptureVideoAspect(_aspect);
    settings->SetPreviewDuringCapture(_preview_during_capture);
    settings->SetPreviewMode(_preview_mode_2 + 1);
    settings->SetVcrInput(_vcr_input);
    _capturer->SetPreviewDuringCapture(_preview_during_capture != 0);
    const auto [device, input] = SplitAudioSource(_audio_source, *_capturer);
    _capturer->SetAudioDevice(device, input);
    // The settings take what the device reports after the change, not the text from the list.
    settings->SetAudioDevice(_capturer->GetAudioDevice());
    settings->SetAudioInput(_capturer->GetAudioInput());
    // The new values are now the accepted ones; with the map empty, a later RestoreAll can't undo
    // them.
    _saved.clear();
    if (manager)
        manager->SetCurrentCapturer(_capturer, true);
}

}  // namespace fw
