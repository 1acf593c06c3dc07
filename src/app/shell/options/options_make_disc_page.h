#pragma once

// The make-disc options: the disc type, the quality or a custom data rate, the sound, the advanced
// switches, and the burning side: what is burnt, the recorder, the medium, the speed, the copies
// and whether the tray opens afterwards. Its lists and limits come from the recorder and from the
// make-disc panel's capacity and rate operations.

#include <memory>
#include <string>
#include <vector>

#include "app/shell/options/options_sheet.h"
#include "platform/ui/controls.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

namespace fw {

class DiscConformer;
class DiscRecorder;

class OptionsMakeDiscPage : public OptionsPage {
public:
    static constexpr UINT kTemplate = ids::kDialogOptionsMakeDisc, kTitle = ids::kOptionsMakeDiscTitle;
    static constexpr int kTypeFirst = 2670, kBurnFirst = 2673, kQualityFirst = 2676, kMedia = 2680,
                         kRecorder = 2681, kRate = 2682, kCopies = 2685, kSpeed = 2686, kBrowse = 2687,
                         kEstimate = 2688, kFolder = 2689, kAdvanced = 2690, kAudio = 2692, kEject = 2693;

    OptionsMakeDiscPage();
    ~OptionsMakeDiscPage() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    void LoadOptions() override;
    void StoreOptions(int result) override;

    // The steps of the page, public so that tests can run them without a window.
    // The stored "Disc type" of the radio's disc.
    int DiscType() const { return _type_radio + 1; }
    void Normalise();
    void MediaCheck();
    // The audio entries of the disc type with the mode each stands for.
    void FillAudioList();
    void OnDiscType(int radio);
    void OnAudioChosen(int index);
    std::vector<std::string> RateList() const;
    std::vector<std::pair<std::string, int>> CapacityList();
    std::vector<std::string> MediaList() const;
    static int MediaCodeOfText(const std::string& text);
    static std::string SpeedText(int speed);
    double CapacityBytes() const;
    void ShowRate();
    std::string EstimateText();

    // Fields.
    int _type_radio = 2, _media = 3, _copies = 1, _burn = 0, _speed = 1, _quality = 0, _rate = 0, _count = 0,
        _capacity = 0, _filter = 0, _draft = 0, _audio_mode = 1, _mei = 0, _cbr = 0, _reencode = 0,
        _eject = 1, _progressive = 1, _index = 1;
    std::string _name, _folder;
    std::vector<std::string> _audio_texts;
    std::vector<int> _audio_modes;
    // The encoders that the audio list offers, as the page found them.
    bool _has_stereo = false, _has_surround = false;

private:
    DiscRecorder* Recorder();
    void SetDiscRecorder();
    void FillMediaList();
    void FillSpeedList();
    void Refresh();
    void Enable(int id, bool on);
    int PageAudioIndex() const;
    void OnAdvanced();

    std::unique_ptr<DiscConformer> _panel;
    DiscRecorder* _recorder = nullptr;
    bool _exchanging = false;
    CComboBox _media_box, _recorder_box, _rate_box, _copies_box, _speed_box, _audio_box;
};

}  // namespace fw
