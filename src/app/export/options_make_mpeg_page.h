#pragma once

#include <string>
#include <vector>

#include "app/model/movie_format.h"
#include "app/uikit/options_page.h"
#include "platform/ui/controls.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

namespace fw {

// The make-MPEG options: one of the MPEG presets, or a custom format whose family, frame size,
// video and sound rates and switches the user sets.
class OptionsMakeMpg2Page : public OptionsPage {
public:
    static constexpr UINT kTemplate = ids::kDialogOptionsMakeMpeg, kTitle = ids::kOptionsMakeMpegTitle;
    static constexpr int kPreset = 2384, kFamily = 2386, kFrameSize = 2389, kVideoSlider = 2391, kVideoValue = 2412,
                         kAudioSlider = 2397, kAudioValue = 2413, kAudioCodec = 2387, kSampleRate = 2410,
                         kVideoOn = 2416, kAudioOn = 2415, kAdvanced = 2682;
    static constexpr UINT kSliderMessage = 3025;
    static constexpr int kMinVideoKbit = 250, kVideoStep = 250;

    OptionsMakeMpg2Page() : OptionsPage(kTemplate, kTitle) {}

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void LoadOptions() override;
    void StoreOptions(int result) override;

    // The tables of the page.
    static int MaxVideoKbit(int family);
    static std::vector<std::pair<int, int>> FrameSizes(int family, bool pal, int preset);
    static const int* AudioRates(int family, bool stereo);
    // The table entry nearest to `kbit` (the higher on a tie), within the table's ends; its index.
    static int SnapAudioKbit(int family, bool stereo, int kbit, int* index = nullptr);
    // The presets in list order (8 only when shown), and the preset a name stands for.
    static std::vector<int> PresetOrder(bool show_dvdram);
    static int PresetFromName(const std::string& name);
    static UINT PresetNameId(int preset);

    // The steps of the page, public so that tests can run them without a window.
    void ApplyPreset(int preset);
    void FieldsFromFormat();
    void FillAudioCodecs();
    void ChooseProgressive();
    void OnPresetChosen(const std::string& name);
    void OnFamilyChosen(int family);
    void OnVideoKbit(int kbit);
    void OnAudioIndex(int index);
    void OnVideoValueDone(int typed);
    void OnVideoSwitch();
    void OnAudioSwitch();
    void OnAdvanced();

    MovieFormat _format;
    int _preset = MovieFormat::kCustomPreset;
    int _family = MovieFormat::kMpeg1;
    int _size_index = 0;
    int _video_kbit = kMinVideoKbit;
    int _audio_kbit = 224;
    int _audio_index = 0;
    int _stereo = 1;
    std::string _sample_rate_text;
    int _video_on = 1, _audio_on = 1, _prefilter = 1, _draft = 0, _cbr = 0, _reencode = 0, _progressive = 0;
    std::vector<std::string> _audio_codecs;

private:
    void Refresh();
    void ApplyLists();
    void ApplyEnables();
    void Enable(int id, bool on);
    bool IsCustom() const { return _preset == MovieFormat::kCustomPreset; }

    CComboBox _preset_box, _family_box, _size_box, _codec_box, _rate_box;
    CSliderCtrl _video_slider, _audio_slider;
    bool _exchanging = false;
    bool _audio_dragging = false;
};

}  // namespace fw
