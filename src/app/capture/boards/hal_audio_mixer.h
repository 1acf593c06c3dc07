#pragma once

#include "app/audio/audio_mixer.h"

namespace fw {

// The board's sound as one of the program's mixers, beside the sound cards': the record levels
// reach the board through the HAL capturer, the playback volume through the HAL outputter.
class HALAudioMixer : public AudioMixer {
    DECLARE_SERIAL(HALAudioMixer)
    FW_DECLARE_MEMCLASS()

public:
    // Named after the board; the record levels from the capture settings' volume and balance.
    HALAudioMixer();

    // A board mixer with the same name, levels and playback volume.
    RefObject* Clone() const override;

    bool GetInputVolume(DWORD* left, DWORD* right) override;
    bool SetInputVolume(DWORD left, DWORD right) override;
    bool SetOutputVolume(DWORD percent) override;
    bool GetOutputVolume(DWORD* percent) override;
    int GetInputCount() const override { return 1; }
    std::string GetInputName(int) const override { return "Line In"; }
    std::string GetDefaultInput() const override { return "Line In"; }
    std::string GetCurrentInput() const override { return "Line In"; }
    void SetName(const std::string& name) { _name = name; }

private:
    DWORD _playback_volume = 100;
    DWORD _record_left = 0;
    DWORD _record_right = 0;
};

}  // namespace fw
