#pragma once

#include <string>
#include <vector>

#include "app/model/movie_format.h"
#include "app/uikit/options_page.h"
#include "platform/ui/controls.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

namespace fw {

class ClipList;

class Compressor;

// The make-file options: the video and audio compressors of a movie written to a video file,
// with the frame size, frame rate, quality or data rate and the sound format they allow.
class OptionsMakeFilePage : public OptionsPage {
public:
    static constexpr UINT kTemplate = ids::kDialogOptionsMakeFile, kTitle = ids::kOptionsMakeFileTitle;
    static constexpr int kVideoCompressor = 2248, kWidth = 2250, kHeight = 2252, kFrameRate = 2254,
                         kQualityRadio = 2255, kDataRateRadio = 2256, kSlider = 2257, kSliderValue = 2259,
                         kSliderLabel = 2258, kVideoOn = 2245, kAudioOn = 2234, kAudioCompressor = 2262,
                         kSampleFormat = 2242, kBitRate = 2260, kSampleRate = 2244, kAudioLabel = 2241,
                         kFromProject = 2239, kConfigure = 2246, kAllVideo = 2288, kAllAudio = 2287;
    static constexpr UINT kSliderMessage = 3025;
    static constexpr const char* kMp3Encoder = "Talverne MP3 Encoder";
    static constexpr const char* kLayer2Encoder = "Talverne MPEG Layer-2 Audio Encoder";

    OptionsMakeFilePage() : OptionsPage(kTemplate, kTitle) {}

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void LoadOptions() override;
    void StoreOptions(int result) override;

    // The steps of the page, public so that tests can run them without a window.
    void FormatToControls();
    void FillCompressorLists();
    void UpdateAudioControls();
    void MatchProjectFormat(MovieFormat& format);
    // The compression that all scenes of the main video track share; empty when they differ or
    // there are none.
    static std::string SharedCompression(const ClipList& clips);
    // Handlers by control and notification, as the page's messages reach them.
    void OnSliderValue(int value);
    void OnQualityMode();
    void OnVideoSwitch();
    void OnAudioSwitch();
    void OnVideoCompressorChosen(const std::string& text);
    void OnFrameRateChosen(const std::string& text);
    void OnAudioCompressorChosen(const std::string& text);
    void OnSampleRateChosen(const std::string& text);
    void OnSampleFormatChosen(const std::string& text);
    void OnBitRateChosen(const std::string& text);
    void OnWidthDone();
    void OnHeightDone();
    void OnAllVideoCodecs();
    void OnFromProject();

    static bool IsMpegAudioEncoder(const std::string& name);
    static bool IsAc3Encoder(const std::string& name);
    static std::string FrameRateText(uint32_t rate, uint32_t scale);
    static void FrameRateFromText(const std::string& text, uint32_t& rate, uint32_t& scale);
    // The frame-rate list's own entry for the rate when it has one, else the rate's text.
    static std::string ListedFrameRateText(const std::vector<std::string>& choices, uint32_t rate, uint32_t scale);

    MovieFormat _format;          // the output format
    MovieFormat _project_format;  // what the movie's clips are
    // Control values.
    std::string _video_text, _audio_text, _sample_format_text, _sample_rate_text, _frame_rate_text;
    int _width = 0, _height = 0, _radio = 0, _value = 0, _video_on = 1, _audio_on = 1, _bit_rate = 192;
    int _all_video = 0, _all_audio = 0;
    std::string _audio_label_text;
    // What the controls offer and which are usable, as the steps leave them.
    std::vector<std::string> _video_choices, _frame_rate_choices, _audio_choices, _sample_format_choices,
        _sample_rate_choices, _bit_rate_choices;
    int _slider_min = 0, _slider_max = 100, _slider_step = 5;
    bool _value_enabled = true, _quality_capable = false, _data_rate_capable = false, _configurable = false;
    bool _show_bit_rate = false, _dv_output = false;

private:
    void Refresh();
    void ApplyLists();
    void ApplyEnables();
    void Enable(int id, bool on);

    CComboBox _video_box, _frame_rate_box, _audio_box, _sample_format_box, _sample_rate_box, _bit_rate_box;
    CSliderCtrl _slider;
    bool _exchanging = false;
};

}  // namespace fw
