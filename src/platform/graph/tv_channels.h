#pragma once

// The broadcast channel plan that TV tuners are tuned by, whatever the country: channels 1 to 69,
// those from 21 in the UHF bands from 471.25 MHz, 8 MHz apart, and those below 21 from 48.25 MHz,
// 7 MHz apart. The sound carrier lies 5.5 MHz above the picture's.

#include "platform/object/types.h"

namespace fw::graph {

inline constexpr LONG kFirstTvChannel = 1;
inline constexpr LONG kLastTvChannel = 69;
inline constexpr LONG kFirstUhfChannel = 21;
inline constexpr LONGLONG kTvSoundOffsetHz = 5'500'000;

// The picture carrier of a channel of the plan, in hertz.
constexpr LONGLONG TvChannelHz(LONG channel) {
    constexpr LONGLONG kFirstUhfHz = 471'250'000, kUhfSpacingHz = 8'000'000;
    constexpr LONGLONG kLowBandHz = 48'250'000, kLowSpacingHz = 7'000'000;
    return channel >= kFirstUhfChannel ? kFirstUhfHz + (channel - kFirstUhfChannel) * kUhfSpacingHz
                                       : kLowBandHz + (channel - kFirstTvChannel) * kLowSpacingHz;
}

}  // namespace fw::graph
