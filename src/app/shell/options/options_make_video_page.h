#pragma once

#include <string>
#include <vector>

#include "app/shell/options/options_sheet.h"
#include "platform/ui/controls.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

namespace fw {

class Outputter;

// The make-tape options: the device the finished movie plays out through, and what only some
// kinds of device offer: starting the recorder with a pre-roll, the analog output quality, the
// card's video output and the sound device the movie's sound plays on. The device chosen here
// stays the page's own until OK.
class OptionsMakeVideoPage : public OptionsPage {
public:
    static constexpr UINT kTemplate = ids::kDialogOptionsMakeVideo, kTitle = ids::kOptionsMakeTapeTitle;
    static constexpr int kDevice = 2519, kSoundDevice = 2521, kQualityFirst = 2283, kQualitySecond = 2284,
                         kQualityThird = 2285, kQualityLabel = 2282, kQualityNote = 2286, kAutoRecord = 2449,
                         kPrerollSeconds = 2527, kPrerollFrames = 2528, kSecondsLabel = 2529,
                         kFramesLabel = 2530, kAfterLabel = 2531, kPrerollLabel = 2508, kOutputFirst = 2164,
                         kOutputSecond = 2165, kOutputLabel = 1136;
    // The longest pre-roll stored, in milliseconds.
    static constexpr int kMaxPreroll = 10000;

    OptionsMakeVideoPage() : OptionsPage(kTemplate, kTitle) {}

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnSetActive() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;
    void LoadOptions() override;
    void StoreOptions(int result) override;

    // The pre-roll in milliseconds as seconds and frames at the standard's nominal rate, and back.
    static void SplitPreroll(int milliseconds, int fps, int& seconds, int& frames);
    static int JoinPreroll(int seconds, int frames, int fps);
    // The string id of a control's tool tip; 0 for none.
    static UINT TipOf(int control_id);

    // The steps of the page, public so that tests can run them one by one.
    void FillDeviceList();
    void ShowDeviceOptions();
    void OnDeviceChosen();
    void OnAutoRecord();
    Outputter* GetPageOutputter() const { return _outputter; }
    void SetPageOutputter(Outputter* outputter) { _outputter = outputter; }

    // The page's values.
    int _auto_record = 1;
    int _analog_quality = 0;
    int _preroll_seconds = 0;
    int _preroll_frames = 0;
    int _video_output = -1;
    std::string _outputter_name;
    std::string _audio_device_name;

private:
    void EnablePreroll();
    void Show(int id, bool on);
    void Enable(int id, bool on);
    // Adds the standard sound devices; true when there is more than one.
    bool AddStandardSoundDevices();

    Outputter* _outputter = nullptr;
    CComboBox _device_list, _sound_list;
};

}  // namespace fw
