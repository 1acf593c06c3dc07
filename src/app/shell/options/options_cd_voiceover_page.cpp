/*
 * Carries the voice-over and CD recording options between the settings, the page's text values and
 * the lists. The values are the very texts the lists show, so storing has to parse them back into
 * rate, bits, channels, input and device. LoadOptions reads the formats, the rates and the
 * surround flag, while OnInitDialog works out the sources and the drive, since those depend on the
 * mixers and drives it lists. Leaving the page reads the controls into the values, and
 * StoreOptions then writes the values, without looking at the controls, when the result is IDOK.
 */
#include "app/shell/options/options_cd_voiceover_page.h"

#include "app/audio/audio_mixer.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/model/movie_format.h"
#include "app/shell/player/player.h"
#include "platform/multimedia/cd_drive.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// The same text joins input and mixer name in the lists and cuts them apart again when storing, so
// both sides have to use this constant.
constexpr const char* kSeparator = " - ";
constexpr int32_t kStandardRates[] = {16000, 22050, 32000, 44100, 48000};

// This text is the marker for the automatic source as well as its list entry: the page tells that
// source by comparing with it.
std::string AutomaticCdInput() { return AString::LoadResourceString(ids::kAutomaticCdInput); }

void FillFormats(CComboBox& box) {
    box.ResetContent();
    // Mono 8 bit, stereo 8 bit, mono 16 bit, stereo 16 bit.
    for (int32_t bits : {8, 16})
        for (int32_t channels : {1, 2}) box.AddString(MovieFormat::ChannelsText(channels, bits));
}

// Builds its entries with the function that LoadOptions uses for the stored rate, so the two texts
// agree. A rate that is not in the table has no entry of its own.
void FillRates(CComboBox& box) {
    box.ResetContent();
    for (int32_t rate : kStandardRates) box.AddString(MovieFormat::SampleRateText(rate));
}

// Every input of every mixer, as input, separator, mixer name.
void AddSources(CComboBox& box) {
    AudioMixerList* mixers = GetAudioMixers();
    // Without a mixer list nothing is added, and a null entry is passed over.
    for (int m = 0; mixers && m < mixers->GetCount(); ++m) {
        AudioMixer* mixer = mixers->GetAt(m);
        if (!mixer) continue;
        for (int i = 0; i < mixer->GetInputCount(); ++i)
            box.AddString(mixer->GetInputName(i) + kSeparator + mixer->GetName());
    }
}

// A drive as this system names it: its maker and model with its device path, or the path alone.
std::string DriveText(const CdDriveInfo& drive) {
    return drive.name.empty() ? drive.path : drive.name + " (" + drive.path + ")";
}

// Has to build the text just as AddSources does, or the value would match no entry of the list.
// Without a mixer the result is empty.
std::string SourceText(const std::string& input, AudioMixer* mixer) {
    return mixer ? input + kSeparator + mixer->GetName() : std::string();
}

// The part before the first separator, and the part after it (empty without one).
std::pair<std::string, std::string> SplitSource(const std::string& text) {
    // "Line In - Card" gives "Line In" and "Card": the second part starts three characters after
    // the place found. "Line In" alone comes back whole, with an empty device.
    const size_t at = text.find(kSeparator);
    if (at == std::string::npos) return {text, {}};
    return {text.substr(0, at), text.substr(at + std::string(kSeparator).size())};
}

// A list that is not attached yet is left out and its value stays as it was. Reading takes the
// selected entry's text, or an empty text when nothing is selected.
void Exchange(CDataExchange* dx, CComboBox& box, int id, std::string& value) {
    if (!box.m_hWnd) return;
    if (dx->m_bSaveAndValidate) {
        const int index = box.GetCurSel();
        value = index >= 0 ? box.GetLBText(index) : std::string();
    } else {
        DDX_CBString(dx, id, value);
    }
}

}  // namespace

BOOL OptionsCdVoiceoverPage::OnInitDialog() {
    OptionsPage::OnInitDialog();
    const struct {
        CComboBox& box;
        int id;
    } lists[] = {{_voiceover_format_list, kVoiceoverFormat}, {_voiceover_rate_list, kVoiceoverRate},
                 {_voiceover_source_list, kVoiceoverSource}, {_cd_format_list, kCdFormat},
                 {_cd_rate_list, kCdRate},                   {_cd_source_list, kCdSource},
                 {_cd_drive_list, kCdDrive}};
    // A list that already has its window is not attached again, so a repeated call only refills
    // it.
    for (const auto& list : lists)
        if (!list.box.m_hWnd) list.box.SubclassDlgItem(list.id, this);
    FillFormats(_voiceover_format_list);
    FillRates(_voiceover_rate_list);
    FillFormats(_cd_format_list);
    FillRates(_cd_rate_list);

    Settings* settings = GetSettings();
    _voiceover_source_list.ResetContent();
    AddSources(_voiceover_source_list);
    // The mixer is picked first: on a first open the pick is what stores the voice-over input read below.
    AudioMixer* voiceover_mixer = GetVoiceoverAudioMixer();
    _voiceover_source = SourceText(settings ? settings->GetVoiceoverInput() : "", voiceover_mixer);

    _cd_drive_list.ResetContent();
    _drive_paths.clear();
    _cd_drive.clear();
    // The setting names a drive by its path, or by the letter that older settings kept.
    const std::string stored = settings ? CdDrivePath(settings->GetCdCaptureDrive()) : "";
    for (const CdDriveInfo& drive : ListCdDrives()) {
        const std::string text = DriveText(drive);
        _cd_drive_list.AddString(text);
        _drive_paths.emplace_back(text, drive.path);
        // With no drive at the stored path the value stays empty, and StoreOptions then leaves the
        // stored drive alone.
        if (drive.path == stored) _cd_drive = text;
    }

    _cd_source_list.ResetContent();
    _cd_source_list.AddString(AutomaticCdInput());
    AddSources(_cd_source_list);
    const std::string input = settings ? settings->GetCdCaptureInput() : AutomaticCdInput();
    _cd_source = input == AutomaticCdInput() ? input : SourceText(input, GetCdAudioMixer());
    // The lists are full by now, so the values can select their entries. The rule comes afterwards
    // because it may replace the CD format and rate just shown.
    UpdateData(FALSE);
    ApplyCdSourceRule();
    return TRUE;
}

void OptionsCdVoiceoverPage::LoadOptions() {
    Settings* settings = GetSettings();
    if (!settings) return;
    _voiceover_format = MovieFormat::ChannelsText(settings->GetVoiceoverChannels(), settings->GetVoiceoverBits());
    _voiceover_rate = MovieFormat::SampleRateText(settings->GetVoiceoverRate());
    _cd_format = MovieFormat::ChannelsText(settings->GetCdAudioChannels(), settings->GetCdAudioBits());
    _cd_rate = MovieFormat::SampleRateText(settings->GetCdAudioRate());
    // The second copy stays as loaded, so that StoreOptions can tell whether playback has to be
    // built again.
    _surround = _loaded_surround = settings->GetSurroundPlayback() ? 1 : 0;
    if (m_hWnd) {
        UpdateData(FALSE);
        ApplyCdSourceRule();
    }
}

void OptionsCdVoiceoverPage::ApplyCdSourceRule() {
    const bool automatic = _cd_source == AutomaticCdInput();
    // The values change even without a window. Going back to another source only enables the
    // lists: format and rate stay at stereo 16 bit and 44100 until they are chosen anew.
    if (automatic) {
        _cd_format = MovieFormat::ChannelsText(2, 16);
        _cd_rate = MovieFormat::SampleRateText(44100);
        if (_cd_format_list.m_hWnd) _cd_format_list.SelectString(-1, _cd_format);
        if (_cd_rate_list.m_hWnd) _cd_rate_list.SelectString(-1, _cd_rate);
    }
    for (CComboBox* list : {&_cd_format_list, &_cd_rate_list})
        if (list->m_hWnd) list->EnableWindow(!automatic);
}

void OptionsCdVoiceoverPage::DoDataExchange(CDataExchange* dx) {
    OptionsPage::DoDataExchange(dx);
    Exchange(dx, _voiceover_format_list, kVoiceoverFormat, _voiceover_format);
    Exchange(dx, _voiceover_rate_list, kVoiceoverRate, _voiceover_rate);
    Exchange(dx, _voiceover_source_list, kVoiceoverSource, _voiceover_source);
    Exchange(dx, _cd_format_list, kCdFormat, _cd_format);
    Exchange(dx, _cd_rate_list, kCdRate, _cd_rate);
    Exchange(dx, _cd_source_list, kCdSource, _cd_source);
    Exchange(dx, _cd_drive_list, kCdDrive, _cd_drive);
    DDX_Check(dx, kSurround, _surround);
}

BOOL OptionsCdVoiceoverPage::OnKillActive() {
    // StoreOptions relies on the values alone, so the last state of the controls has to be taken
    // over here.
    UpdateData(TRUE);
    return OptionsPage::OnKillActive();
}

BOOL OptionsCdVoiceoverPage::OnCommand(WPARAM wparam, LPARAM lparam) {
    const int code = HIWORD(wparam);
    // One choice may send both notifications; applying the rule twice gives the same result.
    if (LOWORD(wparam) == kCdSource && (code == CBN_SELCHANGE || code == CBN_SELENDOK)) {
        UpdateData(TRUE);
        ApplyCdSourceRule();
        return TRUE;
    }
    return OptionsPage::OnCommand(wparam, lparam);
}

void OptionsCdVoiceoverPage::StoreOptions(int result) {
    if (result != IDOK) return;
    Settings* settings = GetSettings();
    if (!settings) return;
    settings->SetVoiceoverRate(MovieFormat::SampleRateFromText(_voiceover_rate));
    settings->SetVoiceoverBits(MovieFormat::BitsFromText(_voiceover_format));
    settings->SetVoiceoverChannels(MovieFormat::ChannelsFromText(_voiceover_format));
    const auto [voiceover_input, voiceover_device] = SplitSource(_voiceover_source);
    settings->SetVoiceoverDevice(voiceover_device);
    settings->SetVoiceoverInput(voiceover_input);
    settings->SetCdAudioRate(MovieFormat::SampleRateFromText(_cd_rate));
    settings->SetCdAudioBits(MovieFormat::BitsFromText(_cd_format));
    settings->SetCdAudioChannels(MovieFormat::ChannelsFromText(_cd_format));
    // The text is turned back into the device path kept beside it. If no text matches, the setting
    // is not touched.
    for (const auto& [text, path] : _drive_paths)
        if (text == _cd_drive) settings->SetCdCaptureDrive(path);
    // The automatic source is stored as an empty input, which every reader takes for it.
    if (_cd_source == AutomaticCdInput()) {
        settings->SetCdCaptureDevice("");
        settings->SetCdCaptureInput("");
    } else {
        const auto [cd_input, cd_device] = SplitSource(_cd_source);
        settings->SetCdCaptureDevice(cd_device);
        settings->SetCdCaptureInput(cd_input);
    }
    settings->SetSurroundPlayback(_surround);
    if (_surround != _loaded_surround) {
        // Playback is built again, with or without surround, where it stood.
        if (Player* player = Player::GetCurrent()) {
            player->RequestUpdate(false);
            player->Seek(player->GetPosition());
        }
    }
}

}  // namespace fw
