#pragma once

#include <cstdint>

#include "app/media/audio/mci_device.h"

// The application's audio CD device arrives with the CD code. Until then it is a plain CD-audio
// device (type 516), which opens only where a CD drive plays audio: recording a CD track through the
// sound card fails to build without one.
namespace fw::pending {

class CdDevice : public MciDevice {
public:
    CdDevice() : MciDevice(DWORD(MCI_DEVTYPE_CD_AUDIO)) {}
    // Where a track starts on the disc, in milliseconds; 0 when the drive does not say.
    uint32_t GetTrackStart(int track);
};

// The application's CD device.
CdDevice* GetCdDevice();

}  // namespace fw::pending
