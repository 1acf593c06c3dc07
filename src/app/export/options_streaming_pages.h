#pragma once

// The two output options pages of streaming output: RealMedia (clip texts, qualities, picture size
// and target audiences for one or several connections) and streaming media (clip texts, markers,
// and a quality preset or a profile with a summary of what it holds).

#include <array>
#include <string>

#include "app/uikit/options_page.h"
#include "platform/ui/controls.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

namespace fw {

class OptionsRealMediaPage : public OptionsPage {
public:
    static constexpr UINT kTemplate = ids::kDialogOptionsRealMedia, kTitle = ids::kOptionsRealMediaTitle;
    static constexpr int kTitleEdit = 2005, kAuthorEdit = 2007, kCopyrightEdit = 2012, kKeywordsEdit = 2018,
                         kVideoQuality = 2001, kAudioQuality = 2003, kMultiRate = 2300, kSingleRate = 2301,
                         kSmallSize = 2023, kFirstCheck = 2418, kFirstRadio = 2426;
    static constexpr int kTargets = 9;
    // The targets that have controls, in the order of the check boxes and of the radios.
    static constexpr std::array<int, 7> kControlled = {1, 2, 3, 5, 6, 7, 8};

    OptionsRealMediaPage() : OptionsPage(kTemplate, kTitle) {}

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    void LoadOptions() override;
    void StoreOptions(int result) override;

    // The steps and handlers, public so that tests can run them without a window.
    void OnTarget(int target);
    void OnMultiRate();
    void OnSingleRate();
    void OnVideoQuality(const std::string& text);
    void OnAudioQuality(const std::string& text);
    // The radio position of a target; -1 for target 0.
    static int RadioOf(int target);
    int HighestTarget() const;

    std::string _title, _author, _copyright, _keywords, _video_quality, _audio_quality;
    int _single_rate = 0, _video_size = 1, _single_target = 0;
    std::array<int, kTargets> _targets{}, _saved_targets{};

private:
    void ShowTargetControls();

    CComboBox _video_box, _audio_box;
};

class OptionsWindowMediaPage : public OptionsPage {
public:
    static constexpr UINT kTemplate = ids::kDialogOptionsWindowsMedia, kTitle = ids::kOptionsWindowsMediaTitle;
    static constexpr int kTitleEdit = 2373, kAuthorEdit = 2374, kCopyrightEdit = 2375, kRatingEdit = 2376,
                         kDescriptionEdit = 2377, kMarkers = 2074, kPresetList = 2068, kProfileList = 2069,
                         kFrameSize = 2072, kSoundSummary = 2073, kProfileName = 2554;

    OptionsWindowMediaPage() : OptionsPage(kTemplate, kTitle) {}

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    void LoadOptions() override;
    void StoreOptions(int result) override;

    // The preset entry at `position` was chosen; `profile_choice` is the profile list's entry.
    void OnPreset(int position, int preset_data, int profile_choice);
    void OnProfile(int profile);
    // The number of presets before the custom entry.
    int PresetCount() const;
    bool IsCustom() const { return _preset == PresetCount(); }

    // The summary's texts.
    static std::string FrameSizeText(int width, int height);
    static std::string SoundText(int sample_rate, int bit_rate);

    std::string _title, _author, _copyright, _rating, _description;
    int _marker = 0, _profile = 0, _preset = 0;

private:
    void FillLists();
    void RefreshSummary();

    CComboBox _preset_box, _profile_box;
};

}  // namespace fw
