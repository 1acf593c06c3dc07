#pragma once

#include <array>
#include <cstdint>

#include "common/graph/device_lookup.h"

namespace fw {

// The vendor-dependent AV/C commands of the Eastmere capture and playback device: its mode, four
// video controls and the two audio input levels. The device's transport is attached through the
// controller's base before any command; without one every command fails.
class EastmereController : public AvcController {
public:
    // The maker's IEEE company ID in every vendor-dependent frame.
    static constexpr std::array<BYTE, 3> kCompanyId{0x00, 0x0B, 0x3C};
    static constexpr BYTE kAccepted = 0x09, kRejected = 0x0A;

    EastmereController() = default;
    ~EastmereController() override = default;

    // Modes 0, 1 and 2; any other fails without a command.
    bool SetMode(int mode);
    // Reads the four video controls and the audio input levels.
    bool RefreshStatus();
    // Clamped to the control's range; the value sent (the value as given without a device).
    int SetVideoControl(int control, int value);
    void SetAudioInputLevel(int left, int right);
    bool GetAudioInputLevel(int* left, int* right);

    static int GetVideoControlMax(int control);
    static int GetVideoControlMin(int control);
    static int GetVideoControlDefault(int control);
    static int GetAudioInputLevelMax() { return 48; }
    static int GetAudioInputLevelMin() { return -128; }
    static int GetAudioInputLevelDefault() { return 0; }

    int GetVideoControlValue(int control) const { return control >= 0 && control < 4 ? _video[control] : 0; }

private:
    bool HasDevice();

    std::array<int32_t, 4> _video{};
    int32_t _audio_left = 0;
    int32_t _audio_right = 0;
};

}  // namespace fw
