#pragma once

#include <array>
#include <string>

#include "app/uikit/dib_button.h"
#include "app/uikit/dib_progress.h"
#include "app/uikit/skinned_window.h"
#include "app/uikit/slider.h"
#include "app/uikit/x_static.h"

namespace fw {

class Capturer;

// The analog capture window's sound panel: the captured sound on or off, the recording volume and
// balance, and the left and right recording levels. It acts on the current capturer and keeps its
// values in the settings.
class CaptureWndNLEAudioPanel : public SkinnedWnd {
public:
    static constexpr UINT kWindowId = 10025;
    static constexpr UINT kAudioOn = 2031, kAudioOff = 2032, kVolumeSlider = 2041, kBalanceSlider = 2040;
    static constexpr UINT kVolumeIcon = 2047, kVolumeText = 2799, kLeftIcon = 2048, kRightIcon = 2049,
                          kBalanceText = 2800;
    static constexpr UINT kHeading = 2736, kVolumeLabel = 2737, kBalanceLabel = 2738;
    static constexpr UINT kSliderMessage = 3025;

    BOOL Create(CWnd* parent, int x, int y);
    bool InitializeSkin() override;

    void ShowSourceControls();
    void ShowLevelControls();
    void ApplyAudioEnable();
    void SetBusy(bool busy);
    bool IsAudioOn() const { return _audio_on; }
    DibProgress& LeftMeter() { return _left_meter; }
    DibProgress& RightMeter() { return _right_meter; }
    Slider& VolumeSlider() { return _volume_slider; }
    Slider& BalanceSlider() { return _balance_slider; }
    int GetVolume() const { return _volume; }
    int GetBalance() const { return _balance; }
    void OnSlider(UINT id);

    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    std::string ToolTipText(HWND control) override;
    // The capture device it acts on; tests give their own.
    virtual Capturer* GetCapturer();

private:
    int _volume = 50;
    int _balance = 0;
    bool _audio_on = true;
    DibButton _on_button, _off_button, _volume_icon, _volume_text, _left_icon, _right_icon, _balance_text;
    Slider _volume_slider, _balance_slider;
    Meter _left_meter, _right_meter;
    std::array<XStatic, 3> _labels;
};

// The analog capture window's picture panel: the video input and the picture controls (brightness,
// contrast, sharpness, hue, saturation) in as many columns as the device offers, and the TV viewer
// for the tuner input.
class CaptureWndNLEVideoPanel : public SkinnedWnd {
public:
    static constexpr UINT kWindowId = 10026;
    static constexpr UINT kComposite = 2025, kSVideo = 2030, kTuner = 2271, kSecondComposite = 52915;
    static constexpr UINT kFirstSlider = 2035, kFirstIcon = 2042, kFirstName = 2794;
    static constexpr UINT kTvViewerCommand = 33128;
    static constexpr const char* kTvViewerClass = "LumoVisionWndClass";
    static constexpr const char* kTvViewerFile = "Selkatv32.exe";
    // The settings' video sources.
    static constexpr int kSourceComposite = 0, kSourceSVideo = 1, kSourceTuner = 2,
                         kSourceSecondComposite = 5;

    BOOL Create(CWnd* parent, int x, int y);
    bool InitializeSkin() override;

    void LayoutForCapturer();
    void UpdateSourceButtons();
    void OnSource(UINT id);
    void OnSlider(UINT id);
    // Brings the TV viewer forward, or starts it; false when it could not be started.
    bool ShowTvViewer();

    // How many picture controls the last layout showed, and the left edge of each one's column.
    int GetColumnCount() const { return _columns; }
    int ColumnLeft(int column) const;
    Slider& PictureSlider(int index) { return _sliders[static_cast<size_t>(index)]; }
    DibButton* SourceButton(UINT id);

    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    std::string ToolTipText(HWND control) override;
    virtual Capturer* GetCapturer();

private:
    DibButton _composite, _svideo, _tuner, _second_composite;
    std::array<Slider, 5> _sliders;
    std::array<DibButton, 5> _icons;
    std::array<DibButton, 5> _names;
    std::array<XStatic, 5> _labels;
    RECT _first_icon{}, _last_icon{}, _first_slider{}, _last_slider{}, _first_name{}, _last_name{};
    int _columns = 0;
    std::array<int, 5> _column_left{};
};

}  // namespace fw
