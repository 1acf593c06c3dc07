/*
 * Turns a tuner's country code and its aerial or cable input into a channel plan, and a channel
 * number in that plan into a picture carrier in hertz. Each plan is a constant table of bands,
 * searched on every call, so nothing is kept between calls. The first and last channel numbers are
 * written out separately and have to agree with the tables. A starting country can be read from
 * the locale in the environment; its 0 for "unknown" is a valid argument to TvPlanOf and leads to
 * a European plan.
 */
#include "platform/graph/tv_channels.h"

#include <cstdlib>
#include <cstring>

namespace fw::graph {
namespace {

// A run of consecutive channel numbers, both ends included, whose carriers lie one fixed spacing
// apart.
struct Band {
    LONG first, last;
    LONGLONG first_hz, spacing_hz;
};

constexpr Band kEurope[] = {
    {2, 4, 48'250'000, 7'000'000}, {5, 12, 175'250'000, 7'000'000}, {21, 69, 471'250'000, 8'000'000}};
// A new band starts wherever the even step breaks: channel 4 is at 67.25 MHz, but 5 is at 77.25,
// not 73.25.
constexpr Band kAmericas[] = {{2, 4, 55'250'000, 6'000'000},
                              {5, 6, 77'250'000, 6'000'000},
                              {7, 13, 175'250'000, 6'000'000},
                              {14, 69, 471'250'000, 6'000'000}};
constexpr Band kJapan[] = {{1, 3, 91'250'000, 6'000'000},
                           {4, 7, 171'250'000, 6'000'000},
                           {8, 12, 193'250'000, 6'000'000},
                           {13, 62, 471'250'000, 6'000'000}};

constexpr Band kEuropeCable[] = {{2, 4, 48'250'000, 7'000'000},       {5, 12, 175'250'000, 7'000'000},
                                 {21, 69, 471'250'000, 8'000'000},    {71, 80, 105'250'000, 7'000'000},
                                 {81, 90, 231'250'000, 7'000'000},    {91, 111, 303'250'000, 8'000'000}};
// Number order is not frequency order here: 94 is at 643.25 MHz, 95 drops to 91.25, and 100
// resumes at 649.25, one step above 94.
constexpr Band kAmericasCable[] = {{1, 1, 73'250'000, 6'000'000},      {2, 4, 55'250'000, 6'000'000},
                                   {5, 6, 77'250'000, 6'000'000},      {7, 13, 175'250'000, 6'000'000},
                                   {14, 22, 121'250'000, 6'000'000},   {23, 94, 217'250'000, 6'000'000},
                                   {95, 99, 91'250'000, 6'000'000},    {100, 125, 649'250'000, 6'000'000}};
constexpr Band kJapanCable[] = {{1, 3, 91'250'000, 6'000'000},     {4, 7, 171'250'000, 6'000'000},
                                {8, 12, 193'250'000, 6'000'000},   {13, 22, 109'250'000, 6'000'000},
                                {23, 27, 223'250'000, 6'000'000},  {28, 63, 253'250'000, 6'000'000}};

template <size_t N>
LONGLONG Carrier(const Band (&bands)[N], LONG channel) {
    // Bands of a table share no channel number, so the first match is the only one. European
    // channel 23 gives 471.25 + 2 * 8 = 487.25 MHz; 15 falls between bands and gives 0.
    for (const Band& band : bands)
        if (channel >= band.first && channel <= band.last)
            return band.first_hz + (channel - band.first) * band.spacing_hz;
    return 0;
}

// The countries of the 6 MHz plan of the Americas by their telephone codes; Canada counts as 2.
constexpr LONG kAmericasCountries[] = {1, 2, 51, 52, 54, 55, 56, 57, 58, 63, 82, 886};

// Territories of the locale whose country tunes by another plan than Europe's, with its code.
constexpr struct {
    const char* territory;
    LONG country;
} kTerritories[] = {{"US", 1}, {"CA", 2}, {"PE", 51}, {"MX", 52}, {"AR", 54}, {"BR", 55}, {"CL", 56},
                    {"CO", 57}, {"VE", 58}, {"PH", 63}, {"JP", 81}, {"KR", 82}, {"TW", 886}};

}  // namespace

TvPlan TvPlanOf(LONG country, bool cable) {
    if (country == 81)
        return cable ? TvPlan::kJapanCable : TvPlan::kJapan;
    for (LONG code : kAmericasCountries)
        if (code == country)
            return cable ? TvPlan::kAmericasCable : TvPlan::kAmericas;
    return cable ? TvPlan::kEuropeCable : TvPlan::kEurope;
}

LONG FirstTvChannel(TvPlan plan) {
    return plan == TvPlan::kJapan || plan == TvPlan::kJapanCable || plan == TvPlan::kAmericasCable ? 1 : 2;
}

LONG LastTvChannel(TvPlan plan) {
    switch (plan) {
    case TvPlan::kJapan:
        return 62;
    case TvPlan::kJapanCable:
        return 63;
    case TvPlan::kAmericasCable:
        return 125;
    case TvPlan::kEuropeCable:
        return 111;
    // The European and American air plans both end at 69.
    default:
        return 69;
    }
}

LONGLONG TvChannelHz(TvPlan plan, LONG channel) {
    switch (plan) {
    case TvPlan::kAmericas:
        return Carrier(kAmericas, channel);
    case TvPlan::kJapan:
        return Carrier(kJapan, channel);
    case TvPlan::kEuropeCable:
        return Carrier(kEuropeCable, channel);
    case TvPlan::kAmericasCable:
        return Carrier(kAmericasCable, channel);
    case TvPlan::kJapanCable:
        return Carrier(kJapanCable, channel);
    default:
        return Carrier(kEurope, channel);
    }
}

LONGLONG TvSoundOffsetHz(TvPlan plan) {
    return plan == TvPlan::kEurope || plan == TvPlan::kEuropeCable ? 5'500'000 : 4'500'000;
}

LONG LocaleTvCountry(const std::string& locale) {
    const size_t underscore = locale.find('_');
    if (underscore == std::string::npos)
        return 0;
    // "en_US.UTF-8" yields "US". The match is case-sensitive, and a name ending in the underscore
    // yields an empty territory, which matches no entry.
    const std::string territory = locale.substr(underscore + 1, 2);
    for (const auto& entry : kTerritories)
        if (territory == entry.territory)
            return entry.country;
    return 0;
}

LONG SystemTvCountry() {
    for (const char* name : {"LC_ALL", "LANG"}) {
        const char* value = std::getenv(name);
        // An empty variable counts as unset. The first non-empty one decides alone: with LC_ALL=C,
        // LANG=ja_JP is not consulted and the result is 0.
        if (value && *value)
            return LocaleTvCountry(value);
    }
    return 0;
}

}  // namespace fw::graph
