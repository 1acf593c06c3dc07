#pragma once

#include <string>
#include <vector>

#include "app/model/movie_format.h"
#include "app/shell/options/options_sheet.h"
#include "platform/ui/controls.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

namespace fw {

class Capturer;
class Compressor;

// The format the capture device records in: one of the device's presets, or a custom format whose
// compressor, frame size and rate, quality or data rate and sound the user sets, with the MPEG type,
// size, draft and encoding mode for MPEG. The page works on a copy of the format; nothing reaches
// the settings before OK. The device shown is the one the source page proposes.
class OptionsCaptureFormatPage : public OptionsPage {
public:
    static constexpr UINT kTemplate = ids::kDialogOptionsCaptureFormat, kTitle = ids::kOptionsCaptureFormatTitle;
    static constexpr int kPresets = 2548, kKinds = 2557, kAllCodecs = 2523, kVideoCompressor = 2546,
                         kFrameRate = 2545, kWidth = 2541, kHeight = 2544, kQualityRadio = 2439,
                         kDataRateRadio = 2440, kSlider = 2537, kSliderValue = 2539, kFullWidth = 2103,
                         kHalfWidth = 2104, kFullHeight = 2105, kHalfHeight = 2106, kDeviceSize = 2112,
                         kAudioOn = 1022, kAudioCompressor = 2515, kChannels = 1023, kSampleRate = 1024,
                         kMpegType = 2554, kMpegSize = 2549, kMpegMode = 2643, kDraft = 2525,
                         kConstantRate = 2664, kVariableRate = 2665, kConstantRateLabel = 2666,
                         kDescription = 2562, kDeviceLabel = 1136, kSliderUnit = 2390, kConfigure = 2534,
                         kUnused = 2536, kPicture = 2599, kMpegModeLabel = 2646;
    static constexpr UINT kSliderMessage = 3025;
    // The sample rates offered, in list order.
    static constexpr int kSampleRates[] = {48000, 44100, 32000, 22050, 16000, 12000, 11025, 8000};

    OptionsCaptureFormatPage() : OptionsPage(kTemplate, kTitle) {}

    BOOL OnInitDialog() override;
    void LoadOptions() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    void StoreOptions(int result) override;

    // "25", "29.97", "14.985": the rate over the scale, whole or with three decimals less one
    // trailing zero.
    static std::string FrameRateText(uint32_t rate, uint32_t scale);
    // "29.97" and "14.985" give the NTSC fractions, anything else its value in thousandths.
    static void FrameRateFromText(const std::string& text, uint32_t& rate, uint32_t& scale);
    // The accepted MPEG frame sizes of a standard (0 NTSC) and MPEG type (0 MPEG-1, 1 MPEG-2).
    static std::vector<SIZE> MpegFrameSizes(int standard, int mpeg_type);

    // The steps of the page; public so that tests can follow them.
    void FillLists();
    void UpdateVideoControls();
    void UpdateAudioControls();
    void OnPresetChosen(int position);
    void OnKindChosen(int list_position);
    void OnVideoCompressorChosen(const std::string& name);
    void OnFrameRateChosen(const std::string& text);
    void OnSizeTyped(bool width);
    void OnResolutionChosen();
    void OnMpegSizeChosen(int position);
    void OnMpegTypeChosen(int type);
    void OnMpegModeChosen(int mode);
    void OnAllCodecs();
    void OnAudioSwitch();
    void OnAudioChosen();
    void OnSliderValue(int value);
    bool OnSliderValueTyped(int value);
    Capturer* GetPageCapturer() const { return _capturer; }
    bool IsEditable() const { return _format.IsCaptureFormat(); }
    bool IsMpeg() const;

    // The members as the controls show them.
    MovieFormat _format;
    int _format_index = 0, _avi_index = 0, _preview_index = 0, _mpeg_index = 0;
    int _kind_position = -1;
    int _all_codecs = 0;
    std::string _video_text, _frame_rate_text, _audio_text, _channels_text, _sample_rate_text;
    int _width = 0, _height = 0;
    int _rate_mode = 0, _slider_value = 0, _slider_factor = 1;
    int _half_width = 0, _half_height = 0, _device_size = 0;
    int _video_on = 1, _audio_on = 1;
    int _mpeg_type = 0, _mpeg_size = 0, _mpeg_mode = 0, _draft = 0, _constant_rate = 0;
    // What the lists hold and which controls take input, as the steps leave them.
    std::vector<int> _kinds;  // the kind of each kind list entry
    std::vector<std::string> _kind_names, _preset_names, _video_choices, _frame_rate_choices, _audio_choices,
        _channels_choices, _sample_rate_choices, _mpeg_size_choices;
    std::vector<int> _sample_rate_values;  // the rate of each sample-rate entry
    int _shown_kind = -1, _preset_position = 0;
    int _slider_min = 0, _slider_max = 100, _slider_step = 5;
    bool _quality_allowed = false, _data_rate_allowed = false, _slider_enabled = false, _configurable = false;

protected:
    // The capture manager's current device and the one the options propose (the current one when
    // none is proposed), and handing a device over as the proposal.
    virtual Capturer* CurrentDevice();
    virtual Capturer* PendingDevice();
    virtual void ProposeDevice(Capturer* capturer);

private:
    // The rate of the chosen sample-rate entry: every entry stands for its own rate, whatever its
    // text reads back as.
    int ChosenSampleRate() const;
    int RememberedPosition(int kind) const;
    void Remember(int kind, int position);
    void ReadPreset(int index, MovieFormat& format);
    void TakeDeviceDefaults();
    void ApplyLists();
    void ApplyControls();
    void Refresh();
    void StoreFrameRate();
    void Enable(int id, bool on);
    void Show(int id, bool on);

    Capturer* _capturer = nullptr;
    bool _exchanging = false;
    CComboBox _preset_box, _kind_box, _video_box, _frame_rate_box, _audio_box, _channels_box,
        _sample_rate_box, _mpeg_type_box, _mpeg_size_box, _mpeg_mode_box;
    CSliderCtrl _slider;
};

}  // namespace fw
