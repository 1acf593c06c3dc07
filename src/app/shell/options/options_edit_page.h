#pragma once

#include <array>
#include <string>

#include "app/shell/options/options_sheet.h"
#include "app/uikit/dib_button.h"
#include "app/uikit/timecode_ctrl.h"
#include "common/bitmap/xbitmap.h"
#include "platform/ui/controls.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

namespace fw {

// The editing defaults and general preferences: default durations of transitions, titles and
// volume fades, thumbnail size, hardware effects, background rendering, autosave, the folder of
// the working files, the default disc menu and the shortest disc chapter.
class OptionsEditPage : public OptionsPage {
public:
    static constexpr UINT kTemplate = ids::kDialogOptionsEdit, kTitle = ids::kOptionsEditTitle;
    static constexpr int kLargeThumbnails = 2124, kAutosave = 2517, kAutosaveFrequency = 2525,
                         kHardwareEffects = 2650, kDefaultMenu = 2641, kBackgroundRendering = 2651,
                         kMinimumChapter = 2694, kFolderLabel = 2581, kFolderButton = 2582;
    static constexpr int kDurationPlaces[3] = {2090, 2091, 2092};
    static constexpr int kDurationControls[3] = {2093, 2094, 2095};
    static constexpr UINT kFocusTimeField = 3078;

    OptionsEditPage() : OptionsPage(kTemplate, kTitle) {}

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnKillActive() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    void LoadOptions() override;
    void StoreOptions(int result) override;

    // The page's values; public so that the sheet's owner and tests can read them.
    int _large_thumbnails = 0;
    int _autosave = 1;
    int _autosave_frequency = 180;
    int _hardware_effects = 0;
    std::array<int, 3> _durations{};  // transition, graphic, volume fade, in frames
    int _default_menu = 3;
    int _background_rendering = 1;
    int _minimum_chapter = 60;
    std::string _folder;  // the working files' folder, without its final separator

private:
    void ShowFolder();
    void OnBrowseFolder();

    std::array<TimecodeCtrl, 3> _duration_controls;
    XBitmap _duration_background;
    CComboBox _menu_list, _rendering_list;
    DibButton _folder_button;
    // The values as loaded, to tell what changed.
    int _loaded_large_thumbnails = 0, _loaded_transition = 0, _loaded_graphic = 0, _loaded_rendering = 1;
};

}  // namespace fw
