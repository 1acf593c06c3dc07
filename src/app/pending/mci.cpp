/*
 * Reads track positions from one shared CD device, which is created on the first request.
 */
#include "app/pending/mci.h"

namespace fw::pending {

uint32_t CdDevice::GetTrackStart(int track) {
    if (!Open())
        return 0;
    // MCI reports positions in the device's current time format, so this must come before the
    // query.
    SetTimeFormat(MCI_FORMAT_MILLISECONDS);
    return GetStatus(MCI_STATUS_POSITION, track, 0);
}

CdDevice* GetCdDevice() {
    static CdDevice device;
    return &device;
}

}  // namespace fw::pending
