/*
 * Lets a pin answer type questions through whatever is connected to the pin on its filter's other
 * side, and reads basic numbers out of wave formats.
 */
#include "app/filters/audio/peer_types.h"

#include <algorithm>
#include <cstring>

namespace fw {

HRESULT EnumPeerMediaTypes(const CBasePin* other_side, IEnumMediaTypes** types) {
    if (types == nullptr)
        return E_POINTER;
    *types = nullptr;
    if (other_side == nullptr || other_side->GetConnected() == nullptr)
        return VFW_E_NOT_CONNECTED;
    return other_side->GetConnected()->EnumMediaTypes(types);
}

HRESULT PeerAccepts(const CBasePin* other_side, const CMediaType* mt, HRESULT unconnected) {
    if (other_side == nullptr || other_side->GetConnected() == nullptr)
        return unconnected;
    return other_side->GetConnected()->QueryAccept(mt);
}

// On false `format` is left untouched; the size test comes first so that the copy cannot run past
// a short format block.
bool ReadWaveFormat(const AM_MEDIA_TYPE& mt, WAVEFORMATEX* format) {
    if (mt.formattype != FORMAT_WaveFormatEx || mt.pbFormat == nullptr || mt.cbFormat < sizeof(WAVEFORMATEX))
        return false;
    std::memcpy(format, mt.pbFormat, sizeof(WAVEFORMATEX));
    return true;
}

// Six channels of 32 bits give 24.
int BlockAlignOf(const WAVEFORMATEX& format) {
    return std::max(1, int(format.wBitsPerSample) * int(format.nChannels) / 8);
}

}  // namespace fw
