#pragma once

#include <map>
#include <string>

#include "app/shell/options/options_sheet.h"
#include "platform/ui/controls.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

namespace fw {

class Capturer;

// The capture device and how it captures: the device, its sound source, video standard and picture
// shape, how captured video is cut into scenes, whether the picture shows while capturing, the VCR
// input and the folder of captured video with its drive's speeds. The device chosen here is handed
// to the capture manager as the one the format page shows, and becomes current only after OK.
class OptionsCaptureSourcePage : public OptionsPage {
public:
    static constexpr UINT kTemplate = ids::kDialogOptionsCaptureSource, kTitle = ids::kOptionsCaptureSourceTitle;
    static constexpr int kDevice = 2510, kAudioSource = 2511, kStandard = 1145, kAspect = 1180,
                         kDetectFirst = 2452, kDetectByTime = 2454, kDetectThird = 2455,
                         kDetectThirdAlt = 2497, kSubdivide = 2456, kPreviewDuringCapture = 2532,
                         kPreviewMode = 2533, kVcrInput = 1182, kReadSpeed = 2459, kWriteSpeed = 2460,
                         kSpeedTest = 2461, kDriveLabel = 2462, kChooseFile = 1008;
    static constexpr const char* kSeparator = " - ";

    OptionsCaptureSourcePage() : OptionsPage(kTemplate, kTitle) {}

    BOOL OnInitDialog() override;
    void LoadOptions() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    void StoreOptions(int result) override;

    // The standard a list text stands for (0 when it is none of them).
    static int StandardOfText(const std::string& text);
    static std::string TextOfStandard(int standard);
    // The sound source text split into device and input, as the device's own list has them.
    static std::pair<std::string, std::string> SplitAudioSource(const std::string& text, Capturer& capturer);

    void OnDeviceChosen();
    // Warns, unless told not to again, when the box is checked for a device that may drop
    // pictures for it.
    void OnPreviewDuringCaptureClicked();
    void RefreshRates();
    void RefillControls();
    Capturer* GetPageCapturer() const { return _capturer; }

    // The page's values; public so that tests can read and set them.
    std::string _device_name, _audio_source, _standard_text;
    int _aspect = 0;
    int _detect_mode = 0;
    int _subdivide_seconds = 10;
    int _preview_during_capture = 1;
    int _preview_mode_2 = 1;
    int _vcr_input = 0;

private:
    // Every device whose standard or shape the page changed, with what it had before: Cancel gives
    // each its own back.
    struct Saved {
        int standard;
        bool wide;
    };
    void Remember(Capturer* capturer);
    void RestoreAll();

    Capturer* _capturer = nullptr;
    std::map<Capturer*, Saved> _saved;
    CComboBox _device_list, _audio_list, _standard_list, _aspect_list;
};

}  // namespace fw
