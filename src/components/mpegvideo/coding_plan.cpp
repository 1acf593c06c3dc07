/*
 * Turns numbered settings into the plan a run codes with. One table of ranges gives each id its
 * default and its limits; the parameter table starts from those defaults and accepts a new value
 * only within them. Since a single set sees one value at a time, conflicts between values, such as
 * 4:2:2 with MPEG-1, surface only when the plan is made. The plan relies on the ranges already
 * enforced, for instance when a setting indexes an array.
 */
#include "components/mpegvideo/coding_plan.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "common/interfaces/video_encode_engine.h"

namespace fw::mpegvideo {
namespace {

using namespace engine_param;

// An entry with writable false still gets its initial value and can be read; only Set refuses it.
struct Range {
    LONG id, low, high, initial;
    bool writable = true;
};

constexpr LONG kMax = 0x7FFFFFFF;

// Every id the engine knows. Ids that only travel with the settings take any value.
constexpr Range kRanges[] = {
    {kPeakRate, 1, 300000000, 8000000},
    {kGopSize, 1, 300, 12},
    {kPDistance, 1, 8, 3},
    {kFrameRate, 1, 120000, 25000},
    {kVariableRate, 0, 1, 0},
    {kSearchRange, 0, 20, 4},
    {kInterlaced, 0, 1, 0},
    {kMpegVersion, 1, 2, 2},
    {kTopFieldFirst, 0, 1, 1},
    {kMinQuantiser, 1, 31, 2},
    {kRealtime, 0, 1, 0},
    {kChroma422, 0, kMax, 0},
    {kClosedGop, 0, 1, 0},
    {kAspect, 0, 3, 0},
    {kBufferLevel, 0, 100, 87},
    {kBufferSize, 1, 2880, 112},
    {kDcPrecision, 8, 11, 8},
    {kAverageRate, 1, 300000000, 6000000},
    {24, -kMax, kMax, 0},
    {kCodedFrames, 0, kMax, 0, false},
    {kCodedProfile, 0, 7, 4, false},
    {kCodedLevel, 0, 15, 8, false},
    {kRunEndMode, -kMax, kMax, 0},
    {kFirstFrame, 0, kMax, 0},
    {kLastFrame, -1, kMax, -1},
    {kRunStart, -kMax, kMax, 0},
    {kConstraintValue, -kMax, kMax, 0},
    {kConstraintCode, -kMax, kMax, 0},
    {kQuality, 0, 7, 4},
    {kSwapFields, 0, 1, 0},
    {kFullness, -1, kMax, -1},
    {kTargetFullness, -1, kMax, -1},
    {kProfile, 0, 5, 4},
    {kLevel, 4, 10, 8},
    {40, -1, 255, -1},
    {41, -1, 255, -1},
    {42, -1, 255, -1},
    {kVideoFormat, -1, 7, -1},
    {44, -1, 1, -1},
    {kAutoAspect, 0, 1, 0},
    {kLowFullness, -1, kMax, -1},
    {kHighFullness, -1, kMax, -1},
    {kClosedGopAt, -1, kMax, -1},
    {kWidth, 16, 4095, 720},
    {kHeight, 16, 4095, 576},
    {kStartTimecode, -kMax, kMax, 0, false},
    {kLastPicture, 0, kMax, 0, false},
    {kPicturePerBuffer, 0, 1, 0},
};

const Range* FindRange(LONG id) {
    for (const Range& r : kRanges) {
        if (r.id == id) return &r;
    }
    return nullptr;
}

struct StandardRate {
    LONG x1000;
    int num, den;
};
constexpr StandardRate kRates[] = {{23976, 24000, 1001}, {24000, 24, 1},        {25000, 25, 1},
                                   {29970, 30000, 1001}, {30000, 30, 1},        {50000, 50, 1},
                                   {59940, 60000, 1001}, {60000, 60, 1}};

// Display aspect codes as width : height of the picture.
constexpr int kDisplayAspect[4][2] = {{4, 3}, {16, 9}, {0, 0}, {221, 100}};

constexpr LONG kConstraintRate = 401;
constexpr LONG kSvcdConstraint = 1900000;

}  // namespace

// Every known id gets an entry here, so Set never adds a key and Get fails only for ids without a
// range.
ParameterTable::ParameterTable() {
    for (const Range& r : kRanges) _values[r.id] = r.initial;
}

HRESULT ParameterTable::Set(LONG id, LONG value) {
    const Range* range = FindRange(id);
    // A refused value leaves the stored one as it was.
    if (range == nullptr || !range->writable || value < range->low || value > range->high) return E_INVALIDARG;
    _values[id] = value;
    return S_OK;
}

bool ParameterTable::Get(LONG id, LONG* value) const {
    const auto found = _values.find(id);
    if (found == _values.end()) return false;
    *value = found->second;
    return true;
}

// Unlike Get, this can't report an unknown id: it reads as 0, and no entry is created.
LONG ParameterTable::operator[](LONG id) const {
    const auto found = _values.find(id);
    return found == _values.end() ? 0 : found->second;
}

bool FrameRateOf(LONG rate_x1000, int* num, int* den) {
    for (const StandardRate& r : kRates) {
        // The closest two rates lie 24 apart, so at most one can match: 23974 gives 24000/1001,
        // while 23980 matches none.
        if (std::abs(rate_x1000 - r.x1000) <= 3) {
            *num = r.num;
            *den = r.den;
            return true;
        }
    }
    return false;
}

// Works on a local plan and copies it out at the end, so a failure leaves the caller's plan
// untouched.
HRESULT MakePlan(const ParameterTable& t, CodingPlan* plan) {
    CodingPlan p;
    p.mpeg_version = t[kMpegVersion];
    const bool chroma422 = t[kChroma422] != 0;
    if (chroma422 && p.mpeg_version == 1) return E_INVALIDARG;
    if (!FrameRateOf(t[kFrameRate], &p.rate_num, &p.rate_den)) return E_INVALIDARG;
    // MPEG-1 knows only the rates up to 30.
    if (p.mpeg_version == 1 && p.rate_num / p.rate_den > 30) return E_INVALIDARG;
    // Sizes are rounded down to even, 4095 to 4094, so that the halved chroma planes come out
    // whole.
    p.width = t[kWidth] & ~1;
    p.height = t[kHeight] & ~1;
    p.pitch = p.width;
    p.format = chroma422 ? 7 : 5;
    // At 720 x 576 luma takes 414720 bytes, and a frame 622080 in 4:2:0 or 829440 in 4:2:2.
    const int luma = p.pitch * p.height;
    p.frame_bytes = chroma422 ? luma * 2 : luma + luma / 2;

    p.gop = t[kGopSize];
    // The distance counts the reference picture too: 3 means two B pictures, and a GOP of 1 leaves
    // none.
    p.b_frames = std::min(t[kPDistance], p.gop) - 1;
    p.closed_gop = t[kClosedGop] != 0;
    p.interlaced = p.mpeg_version == 2 && t[kInterlaced] != 0;
    p.top_first = t[kTopFieldFirst] != 0;

    p.variable_rate = t[kVariableRate] != 0;
    p.max_rate = t[kPeakRate];
    // A constant rate codes at the peak and ignores the average; a variable one has its average
    // capped at the peak.
    p.bit_rate = p.variable_rate ? std::min<int64_t>(t[kAverageRate], p.max_rate) : p.max_rate;
    p.buffer_bits = int64_t(t[kBufferSize]) * 16384;
    // A fullness of 0 or more is in bits and wins over the percentage: by default, 87% of 1835008
    // bits gives 1596456.
    p.initial_fullness = t[kFullness] >= 0 ? std::min<int64_t>(t[kFullness], p.buffer_bits)
                                           : p.buffer_bits * t[kBufferLevel] / 100;
    p.min_q = t[kMinQuantiser];
    p.dc_precision = p.mpeg_version == 2 ? t[kDcPrecision] : 8;
    p.profile = chroma422 ? 0 : t[kProfile];
    p.level = t[kLevel];

    const LONG aspect = t[kAspect];
    if (kDisplayAspect[aspect][0] == 0) {
        p.sar_num = p.sar_den = 1;
    } else {
        // Sample aspect is display aspect times height over width: 4:3 at 720 x 576 is 2304/2160,
        // reduced to 16/15.
        int64_t num = int64_t(kDisplayAspect[aspect][0]) * p.height;
        int64_t den = int64_t(kDisplayAspect[aspect][1]) * p.width;
        const int64_t g = std::gcd(num, den);
        p.sar_num = int(num / g);
        p.sar_den = int(den / g);
    }
    // The realtime setting buys speed with two quality levels.
    p.quality = std::max<LONG>(0, t[kQuality] - (t[kRealtime] != 0 ? 2 : 0));
    // Zero becomes 8 pixels, because a plan value of 0 would mean unlimited.
    p.me_range = t[kSearchRange] == 0 ? 8 : 16 * t[kSearchRange];
    // Here -1 keeps the plan's own default.
    if (t[40] >= 0) p.colour_primaries = t[40];
    if (t[41] >= 0) p.transfer = t[41];
    if (t[42] >= 0) p.matrix = t[42];
    if (t[kVideoFormat] >= 0) p.video_format = t[kVideoFormat];
    p.display_extension = t[44];
    p.scan_offset = p.mpeg_version == 2 && t[kConstraintCode] == kConstraintRate && t[kConstraintValue] == kSvcdConstraint;
    p.first_frame = t[kFirstFrame];
    // A picture never needs more than its raw size and a margin for its headers.
    p.output_bytes = std::max<int>(p.frame_bytes + 65536, int(p.buffer_bits / 8));
    *plan = p;
    return S_OK;
}

// Packs hours from bit 19, minutes from 13, a marker at 12, seconds from 6 and pictures below.
// Frame 1510 at 25 is 00:01:00:10, giving 8192 + 4096 + 10 = 12298. Hours wrap at 24, and a rate
// below 1 counts as 1 to avoid dividing by zero.
LONG TimeCodeOf(int64_t frame, int nominal_rate) {
    const int64_t rate = std::max(nominal_rate, 1);
    const int64_t pictures = frame % rate;
    const int64_t seconds = frame / rate;
    const LONG hours = LONG((seconds / 3600) % 24), minutes = LONG((seconds / 60) % 60), secs = LONG(seconds % 60);
    return hours << 19 | minutes << 13 | 1 << 12 | secs << 6 | LONG(pictures);
}

}  // namespace fw::mpegvideo
