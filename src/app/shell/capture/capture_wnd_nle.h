#pragma once

#include <array>
#include <memory>
#include <string>

#include "app/disc/space_gauge.h"
#include "app/shell/capture/capture_panels.h"
#include "app/shell/capture/capture_wnd.h"
#include "app/uikit/dib_button.h"
#include "app/uikit/x_static.h"

namespace fw {

// The capture window of analog and other non-DV devices: start, stop, file and options buttons,
// the quality presets (analog sources) or the format types (digital sources), read-outs of the
// device, the drive, its room as numbers and a pie, the capture time left and the format, and the
// picture and sound panels, each opened and closed by a pair of buttons.
class CaptureWndNLE : public CaptureWnd {
public:
    static constexpr UINT kWindowId = 10024, kPieId = 2057;
    static constexpr UINT kFileButton = 1990, kStartButton = 1991, kStopButton = 1992, kOptionsButton = 2034,
                          kOpenVideo = 2027, kCloseVideo = 2028, kOpenAudio = 2029, kCloseAudio = 2033,
                          kPresetCustom = 2050, kPreset0 = 2051, kPreset1 = 2052, kPreset2 = 2053,
                          kTypeDvAvi = 2077, kTypeMpeg = 2078;
    static constexpr UINT kFirstLabel = 2722, kLabelCount = 14;

    CaptureWndNLE();
    ~CaptureWndNLE() override;

    BOOL Create(CWnd* parent, int x, int y) override;
    bool InitializeSkin() override;
    void Shutdown() override;
    void UpdateDisplay(int unused = 0) override;
    void UpdateControls() override;
    void InitializeDevice() override;
    void StartMonitoring() override;
    void SetBusy(bool busy) override;
    void UpdateLevels() override;

    void SelectPreset(int preset);
    void SelectFormatType(int type);
    void UpdateFormatButtons();
    void ShowFormatControls();
    void RefreshDeviceInfo();
    void UpdateModeLabels();
    void ShowVideoPanel();
    void ShowAudioPanel();

    void ShowDeviceName();
    void ShowDrive();
    void ShowDiskSpace();
    void ShowTimeLeft();
    void ShowFormat();

    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

    XStatic& Label(UINT id) { return _labels[id - kFirstLabel]; }
    DibButton* Button(UINT id);
    SpaceGaugePie& Pie() { return _pie; }
    CaptureWndNLEAudioPanel& AudioPanel() { return *_audio_panel; }
    CaptureWndNLEVideoPanel& VideoPanel() { return *_video_panel; }
    bool RefreshesSlowly() const { return _slow_refresh; }

protected:
    // The panels act on the same capturer as the window.
    std::unique_ptr<CaptureWndNLEAudioPanel> _audio_panel;
    std::unique_ptr<CaptureWndNLEVideoPanel> _video_panel;

private:
    void SetLabel(UINT id, const std::string& text, CFont* font, uint32_t colour, bool show = true);
    bool IsMpegFormat();

    SpaceGaugePie _pie;
    DibButton _file_button, _start_button, _stop_button, _options_button, _open_video, _close_video,
        _open_audio, _close_audio, _preset_custom, _preset0, _preset1, _preset2, _type_dv, _type_mpeg;
    std::array<XStatic, kLabelCount> _labels;
    RECT _format_caption_rect{}, _format_name_rect{};
    POINT _video_panel_at{}, _audio_panel_at{};
};

}  // namespace fw
