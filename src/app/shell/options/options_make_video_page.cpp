/*
 * Runs a settings page for choosing the video output device and the options that belong to its
 * kind. LoadOptions takes the current device and the stored values into fields, and OnSetActive
 * then rebuilds the device list and shows the controls that suit the device. UpdateData moves
 * values between fields and controls in both directions, so handlers pull the controls in before
 * they act on a field. Picking another device changes only the page's own _outputter; the output
 * manager and the settings are written in StoreOptions, when the result is IDOK. Pre-roll is kept
 * in settings as milliseconds but edited as seconds and frames.
 */
#include "app/shell/options/options_make_video_page.h"

#include "app/audio/audio_mixer.h"
#include "app/capture/output_manager.h"
#include "app/capture/outputter.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/foundation/timecode.h"
#include "app/audio/standard_audio_mixer.h"
#include "app/uikit/tip_text.h"
#include "platform/ui/tooltip.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

bool IsDv(int kind) {
    return kind == Outputter::kDv1394 || kind == Outputter::kKiv1394;
}
bool IsVr(int kind) {
    return kind == Outputter::kVrVfw || kind == Outputter::kVrWdm;
}

// Skips a box that has no window yet, so an exchange may run before OnInitDialog has attached the
// lists. When saving, the selected entry wins, and the window text is used only if nothing is
// selected.
void ExchangeCombo(CDataExchange* dx, CComboBox& box, int id, std::string& value) {
    if (!box.m_hWnd)
        return;
    if (dx->m_bSaveAndValidate) {
        const int index = box.GetCurSel();
        value = index >= 0 ? box.GetLBText(index) : box.GetWindowText();
    } else {
        DDX_CBString(dx, id, value);
    }
}

}  // namespace

// The part below a second is turned into whole frames, rounding down: 2500 ms at 25 fps gives 2
// seconds and a rest built from 500 * 25 / 1000 = 12. Negative input counts as 0.
void OptionsMakeVideoPage::SplitPreroll(int milliseconds, int fps, int& seconds, int& frames) {
    if (milliseconds < 0)
        milliseconds = 0;
    seconds = milliseconds / 1000;
    Timecode rest(static_cast<int32_t>(static_cast<int64_t>(milliseconds % 1000) * fps / 1000));
    frames = rest.GetSamples();
}

// Reverse of SplitPreroll, with the result held between 0 and kMaxPreroll. A rest value of 12 at
// 25 fps with 2 seconds gives 480 + 2000 = 2480 ms, so the fraction dropped by the split does not
// come back. An fps of 0 or less is replaced by 25 to avoid dividing by zero.
int OptionsMakeVideoPage::JoinPreroll(int seconds, int frames, int fps) {
    Timecode rest;
    rest.SetSamples(frames);
    const int64_t sum = static_cast<int64_t>(rest.GetValue()) * 1000 / (fps > 0 ? fps : 25) +
                        static_cast<int64_t>(seconds) * 1000;
    // A negative entry is no pre-roll rather than a time before the recorder starts.
    if (sum < 0)
        return 0;
    // The sum stays 64-bit until it has been limited, so a huge entry in the seconds field cannot
    // overflow the int.
    return sum > kMaxPreroll ? kMaxPreroll : static_cast<int>(sum);
}

// Returns 0 for a control without a tip, which OnNotify turns into an empty text. Radio buttons of
// one group share a tip.
UINT OptionsMakeVideoPage::TipOf(int control_id) {
    switch (control_id) {
        case kDevice:
            return ids::kTipOutputDevice;
        case kSoundDevice:
            return ids::kTipOutputSound;
        case kAutoRecord:
            return ids::kTipAutoRecord;
        case kPrerollSeconds:
            return ids::kTipPrerollSeconds;
        case kPrerollFrames:
            return ids::kTipPrerollFrames;
        case kQualityFirst:
        case kQualitySecond:
        case kQualityThird:
            return ids::kTipAnalogQuality;
        case kOutputFirst:
        case kOutputSecond:
            return ids::kTipCardOutput;
        default:
            return 0;
    }
}

// ---- Settings -----------------------------------------------------------------------------------

void OptionsMakeVideoPage::LoadOptions() {
    OutputManager* manager = GetOutputManager();
    // Set before the settings are checked, so the page still has its device when there are no
    // settings.
    _outputter = manager ? manager->GetOutputter() : nullptr;
    Settings* settings = GetSettings();
    if (!settings)
        return;
    _analog_quality = settings->GetAnalogOutputQuality();
    _auto_record = settings->GetAutoRecord();
    SplitPreroll(settings->GetPausePlayPreroll(), Timecode::GetFramesPerSecond(), _preroll_seconds,
                 _preroll_frames);
}

// Writes only the settings that belong to the kind of the chosen device. A pre-roll edited while a
// DV device was shown is not stored if the page is confirmed with another kind selected.
void OptionsMakeVideoPage::StoreOptions(int result) {
    if (result != IDOK || !_outputter)
        return;
    OutputManager* manager = GetOutputManager();
    if (manager)
        manager->SetCurrent(_outputter);
    Settings* settings = GetSettings();
    if (!settings)
        return;
    const int kind = _outputter->GetType();
    if (IsDv(kind)) {
        settings->SetAutoRecord(_auto_record);
        settings->SetPausePlayPreroll(
            JoinPreroll(_preroll_seconds, _preroll_frames, Timecode::GetFramesPerSecond()));
    } else if (kind == Outputter::kCorvo) {
        settings->SetAnalogOutputQuality(_analog_quality);
    } else if (IsVr(kind)) {
        settings->SetMakeVideoAudioEnable(0);
        settings->SetMakeVideoAudioDevice(_audio_device_name);
        settings->SetVr10VideoOutput(_video_output);
    } else if (kind == Outputter::kScreen) {
        settings->SetMakeVideoAudioEnable(1);
        settings->SetMakeVideoAudioDevice(_audio_device_name);
    } else if (kind == Outputter::kHal) {
        settings->SetMakeVideoAudioEnable(0);
        settings->SetMakeVideoAudioDevice(_audio_device_name);
        settings->SetHardwareVideoOut(_video_output);
    }
}

// ---- The dialog ---------------------------------------------------------------------------------

BOOL OptionsMakeVideoPage::OnInitDialog() {
    BeginWaitCursor();
    OptionsPage::OnInitDialog();
    // The window checks keep a list from being subclassed twice. Both lists must be attached
    // before UpdateData, because ExchangeCombo passes over an unattached box.
    if (!_device_list.m_hWnd)
        _device_list.SubclassDlgItem(kDevice, this);
    if (!_sound_list.m_hWnd)
        _sound_list.SubclassDlgItem(kSoundDevice, this);
    EnableToolTips(TRUE);
    UpdateData(FALSE);
    EndWaitCursor();
    return TRUE;
}

// The order matters: FillDeviceList may replace _outputter, ShowDeviceOptions reads it to pick
// controls and names, and EnablePreroll works from _auto_record.
BOOL OptionsMakeVideoPage::OnSetActive() {
    OptionsPage::OnSetActive();
    FillDeviceList();
    ShowDeviceOptions();
    UpdateData(FALSE);
    EnablePreroll();
    return TRUE;
}

void OptionsMakeVideoPage::DoDataExchange(CDataExchange* dx) {
    OptionsPage::DoDataExchange(dx);
    ExchangeCombo(dx, _device_list, kDevice, _outputter_name);
    ExchangeCombo(dx, _sound_list, kSoundDevice, _audio_device_name);
    // DDX_Radio is given the first button of a group, and the field holds the zero-based index of
    // the checked one.
    DDX_Radio(dx, kQualityFirst, _analog_quality);
    DDX_Check(dx, kAutoRecord, _auto_record);
    DDX_Text(dx, kPrerollSeconds, _preroll_seconds);
    DDX_Text(dx, kPrerollFrames, _preroll_frames);
    DDX_Radio(dx, kOutputFirst, _video_output);
}

void OptionsMakeVideoPage::FillDeviceList() {
    if (!_device_list.m_hWnd)
        return;
    OutputManager* manager = GetOutputManager();
    if (!_outputter || !manager) {
        _device_list.ResetContent();
        _device_list.AddString(Text(ids::kNoOutputDevice));
        _device_list.SetCurSel(0);
        _device_list.EnableWindow(FALSE);
        _outputter_name = Text(ids::kNoOutputDevice);
        if (_sound_list.m_hWnd) {
            _sound_list.ResetContent();
            _sound_list.EnableWindow(FALSE);
        }
        return;
    }
    // The list is made again from the devices present now; the page's device is found by name.
    const std::string remembered = _outputter->GetName();
    _device_list.ResetContent();
    // The old pointer is not used after this rebuild; only the remembered name is. If that device
    // has gone, the first one in the new list takes its place.
    manager->BuildList();
    // Entries go in by manager index, and OnDeviceChosen passes the selected index straight to
    // GetAt, so the box must keep this order and not sort. The selection itself is made later,
    // when ShowDeviceOptions exchanges _outputter_name.
    for (int i = 0; i < manager->GetCount(); ++i)
        _device_list.AddString(manager->GetAt(i)->GetName());
    _outputter = manager->FindByName(remembered);
    if (!_outputter)
        _outputter = manager->GetAt(0);
    _device_list.EnableWindow(manager->GetCount() > 0);
}

// Returns true only when at least two devices were added, that is, when there is something to
// choose between. The cast also passes over null entries.
bool OptionsMakeVideoPage::AddStandardSoundDevices() {
    AudioMixerList* mixers = GetAudioMixers();
    int added = 0;
    for (int i = 0; mixers && i < mixers->GetCount(); ++i) {
        AudioMixer* mixer = mixers->GetAt(i);
        if (!dynamic_cast<StandardAudioMixer*>(mixer))
            continue;
        _sound_list.AddString(mixer->GetName());
        ++added;
    }
    return added > 1;
}

// Fits the page to the kind of _outputter: which groups are visible, what the sound list holds and
// whether it can be changed. It ends by pushing the fields into the controls, so edits must have
// been pulled in beforehand.
void OptionsMakeVideoPage::ShowDeviceOptions() {
    if (!_sound_list.m_hWnd)
        return;
    _sound_list.ResetContent();
    if (!_outputter) {
        _sound_list.EnableWindow(FALSE);
        _sound_list.SetWindowText("");
        _audio_device_name.clear();
        return;
    }
    const int kind = _outputter->GetType();
    const bool dv = IsDv(kind), analog = kind == Outputter::kCorvo,
               card = IsVr(kind) || kind == Outputter::kHal;
    for (int id : {kQualityLabel, kQualityFirst, kQualitySecond, kQualityThird, kQualityNote})
        Show(id, analog);
    for (int id : {kAutoRecord, kPrerollSeconds, kPrerollFrames, kSecondsLabel, kFramesLabel, kAfterLabel,
                   kPrerollLabel})
        Show(id, dv);
    for (int id : {kOutputLabel, kOutputFirst, kOutputSecond})
        Show(id, card);
    Settings* settings = GetSettings();
    // One pair of radio buttons serves both kinds of card, each with its own setting, so the field
    // is reloaded for the kind being shown.
    if (IsVr(kind) && settings)
        _video_output = settings->GetVr10VideoOutput();
    if (kind == Outputter::kHal && settings)
        _video_output = settings->GetHardwareVideoOut();

    // The playback mixer's name is the starting value; the branches below replace it when the
    // device plays the sound itself or the board has mixers.
    AudioMixer* current = GetPlaybackAudioMixer();
    _audio_device_name = current ? current->GetName() : std::string();
    bool enabled = true;
    // The comparison depends on the order of the Outputter kinds: HasOwnAudioOutput is asked only
    // for kMorvek and those after it.
    if (dv || analog || (kind >= Outputter::kMorvek && _outputter->HasOwnAudioOutput())) {
        // The device plays the sound itself.
        _sound_list.AddString(_outputter->GetName());
        _audio_device_name = _outputter->GetName();
        enabled = false;
    } else if (IsVr(kind)) {
        // The result is ignored here, so the list stays enabled even with a single entry, unlike
        // in the last branch.
        AddStandardSoundDevices();
    } else if (kind == Outputter::kHal) {
        // The board's own sound devices; the last one added is the one named.
        AudioMixerList* mixers = GetAudioMixers();
        for (int i = 0; mixers && i < mixers->GetCount(); ++i) {
            AudioMixer* mixer = mixers->GetAt(i);
            if (dynamic_cast<StandardAudioMixer*>(mixer))
                continue;
            _sound_list.SetCurSel(_sound_list.AddString(mixer->GetName()));
            _audio_device_name = mixer->GetName();
        }
    } else {
        enabled = AddStandardSoundDevices();
    }
    _sound_list.EnableWindow(enabled);
    _outputter_name = _outputter->GetName();
    Invalidate();
    UpdateData(FALSE);
}

void OptionsMakeVideoPage::OnDeviceChosen() {
    // Pulls in what the user has typed first, since ShowDeviceOptions writes all fields back to
    // the controls and would overwrite it.
    UpdateData(TRUE);
    OutputManager* manager = GetOutputManager();
    Outputter* chosen = manager ? manager->GetAt(_device_list.GetCurSel()) : nullptr;
    // Choosing the same device again does nothing, which leaves the sound device and output choice
    // as they are.
    if (chosen && chosen != _outputter) {
        _outputter = chosen;
        ShowDeviceOptions();
        EnablePreroll();
    }
}

void OptionsMakeVideoPage::OnAutoRecord() {
    UpdateData(TRUE);
    EnablePreroll();
}

// Reads the field and not the check box, so OnAutoRecord has to call UpdateData(TRUE) before this.
void OptionsMakeVideoPage::EnablePreroll() {
    Enable(kPrerollSeconds, _auto_record != 0);
    Enable(kPrerollFrames, _auto_record != 0);
}

void OptionsMakeVideoPage::Show(int id, bool on) {
    if (CWnd* control = GetDlgItem(id))
        control->ShowWindow(on ? SW_SHOW : SW_HIDE);
}

void OptionsMakeVideoPage::Enable(int id, bool on) {
    if (CWnd* control = GetDlgItem(id))
        control->EnableWindow(on);
}

BOOL OptionsMakeVideoPage::OnCommand(WPARAM wparam, LPARAM lparam) {
    const int id = LOWORD(wparam);
    const UINT code = HIWORD(wparam);
    if (id == kDevice && code == CBN_SELCHANGE) {
        OnDeviceChosen();
        return TRUE;
    }
    if (id == kAutoRecord && code == BN_CLICKED) {
        OnAutoRecord();
        return TRUE;
    }
    return OptionsPage::OnCommand(wparam, lparam);
}

BOOL OptionsMakeVideoPage::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    // The tip text is looked up on demand from the id of the control under the pointer.
    if (header && header->code == TTN_NEEDTEXT)
        return AnswerToolTip(lparam, [](HWND control) {
            const UINT tip = TipOf(::GetDlgCtrlID(control));
            return tip ? Text(tip) : std::string();
        });
    return OptionsPage::OnNotify(wparam, lparam, result);
}

INT_PTR OptionsMakeVideoPage::OnToolHitTest(CPoint point, TOOLINFO* info) const {
    return ChildToolHitTest(*this, point, info, true);
}

}  // namespace fw
