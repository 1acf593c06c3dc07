#pragma once

// What the filters whose pins are transparent to media types share: the types of the pin on the
// filter's other side, and its judgement of a type.

#include "platform/graph/base_filter.h"

namespace fw {

// The enumeration of the pin connected to `other_side`; VFW_E_NOT_CONNECTED when it is not connected.
HRESULT EnumPeerMediaTypes(const CBasePin* other_side, IEnumMediaTypes** types);
// The connected pin's QueryAccept for `mt`, or `unconnected` when `other_side` is not connected.
HRESULT PeerAccepts(const CBasePin* other_side, const CMediaType* mt, HRESULT unconnected);
// The wave format of a type (its first 18 bytes), when the type has one.
bool ReadWaveFormat(const AM_MEDIA_TYPE& mt, WAVEFORMATEX* format);
// Channels x bits / 8, at least 1.
int BlockAlignOf(const WAVEFORMATEX& format);

}  // namespace fw
