#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/shell/options/options_sheet.h"
#include "platform/ui/controls.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

namespace fw {

// The sound of voice-over and CD recording: the format and source of each, the CD drive to record
// from, and whether playback uses surround sound.
class OptionsCdVoiceoverPage : public OptionsPage {
public:
    static constexpr UINT kTemplate = ids::kDialogOptionsCdVoiceover, kTitle = ids::kOptionsCdVoiceoverTitle;
    static constexpr int kVoiceoverFormat = 2132, kVoiceoverRate = 2131, kVoiceoverSource = 2128,
                         kCdFormat = 2129, kCdRate = 2130, kCdSource = 2520, kCdDrive = 2553,
                         kSurround = 2663;

    OptionsCdVoiceoverPage() : OptionsPage(kTemplate, kTitle) {}

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnKillActive() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    void LoadOptions() override;
    void StoreOptions(int result) override;

    // The page's values, as the lists show them; public so that tests can read them.
    std::string _voiceover_format, _voiceover_rate, _voiceover_source;
    std::string _cd_format, _cd_rate, _cd_source, _cd_drive;
    // Each listed drive's text and its device path, which is what the setting keeps.
    std::vector<std::pair<std::string, std::string>> _drive_paths;
    int _surround = 0;
    int _loaded_surround = 0;

private:
    // The automatic CD source leaves the format to the disc: the CD format lists show stereo 16 bit
    // at 44.1 kHz and are greyed; any other source lets them be chosen.
    void ApplyCdSourceRule();

    CComboBox _voiceover_format_list, _voiceover_rate_list, _voiceover_source_list;
    CComboBox _cd_format_list, _cd_rate_list, _cd_source_list, _cd_drive_list;
};

}  // namespace fw
