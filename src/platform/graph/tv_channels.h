#pragma once

// The channel plans that TV tuners are tuned by, chosen by the tuner's country code (the country's
// telephone code, as tuners count countries) and by whether the tuner's input is an aerial or a
// cable. On the air, the Americas, Korea, Taiwan and the Philippines have 6 MHz channels 2 to 69 with
// the sound 4.5 MHz above the picture, Japan its own 6 MHz channels 1 to 62, and every other country
// the European plan: channels 2 to 12 in the VHF bands, 7 MHz apart, and 21 to 69 in UHF, 8 MHz
// apart, with the sound 5.5 MHz above the picture.
// On a cable, the Americas' countries have the standard cable channels 1 to 125 (1 at 73.25 MHz, 14
// to 22 the mid band, 23 to 94 on up from 217.25 MHz, 95 to 99 below the mid band, 100 to 125 from
// 649.25 MHz); Japan its air channels 1 to 12 and the cable channels C13 to C63; Europe's countries
// their air channels 2 to 12 and 21 to 69 and the special channels S1 to S41 between the bands,
// numbered 71 to 111 (S1 to S20 7 MHz apart, S21 to S41 8 MHz apart).

#include <string>

#include "platform/object/types.h"

namespace fw::graph {

enum class TvPlan { kEurope, kAmericas, kJapan, kEuropeCable, kAmericasCable, kJapanCable };

TvPlan TvPlanOf(LONG country, bool cable = false);
// The first and last channel numbers of a plan; some between may be missing.
LONG FirstTvChannel(TvPlan plan);
LONG LastTvChannel(TvPlan plan);
// The picture carrier of a channel, in hertz; 0 for a number the plan has no channel for.
LONGLONG TvChannelHz(TvPlan plan, LONG channel);
LONGLONG TvSoundOffsetHz(TvPlan plan);

// The country a tuner starts in: that of the user's locale (its territory, as in "en_US.UTF-8"),
// 0 for one that names none or a country of the European plan.
LONG LocaleTvCountry(const std::string& locale);
LONG SystemTvCountry();

}  // namespace fw::graph
