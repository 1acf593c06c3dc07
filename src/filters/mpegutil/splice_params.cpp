/*
 * Translates a settings record into numbered engine parameters. ApplySpliceParams sends the
 * required values first and stops at a refusal, then the optional and colour values, whose results
 * do not change the outcome.
 */
#include "filters/mpegutil/splice_params.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <utility>

namespace fw::splice {

// 16 by 9 is 1.78 and gives 1, 4 by 3 is 1.33 and gives 0. A zero or negative side also gives 0,
// which avoids the division.
int AspectCodeOf(int x, int y) {
    if (y <= 0 || x <= 0) return 0;
    const double ratio = double(x) / double(y);
    if (ratio > 2) return 3;
    if (ratio > 1.5) return 1;
    if (ratio > 1) return 0;
    return 2;
}

HRESULT ApplySpliceParams(IVideoEncodeEngine* engine, const tlvnSplicer::SpliceParamBlock& p) {
    if (engine == nullptr) return E_POINTER;
    using namespace engine_param;
    // Without a bit rate the average serves as the peak, and below a missing average takes the
    // peak, so one given rate is enough.
    const LONG peak = p.bit_rate > 0 ? p.bit_rate : p.average_rate;
    // Quality is scaled down to 0 to 7: 5000 / 1350 gives 3, and 12000 gives 8, which is held at
    // 7.
    const std::initializer_list<std::pair<LONG, LONG>> required = {
        {kWidth, p.video.biWidth},
        {kHeight, std::abs(p.video.biHeight)},
        {kFrameRate, p.frame_rate},
        {kMpegVersion, p.mpeg2 != 0 ? 2 : 1},
        {kChroma422, p.chroma == 7 ? 1 : 0},
        {kProfile, p.profile},
        {kLevel, p.level},
        {kGopSize, p.gop_length},
        {kPDistance, p.anchor_distance},
        {kInterlaced, p.field_order == 0 ? 0 : 1},
        {kTopFieldFirst, p.field_order == 3 ? 0 : 1},
        {kClosedGop, p.open_gop == 0 ? 1 : 0},
        {kVariableRate, p.variable_rate != 0 ? 1 : 0},
        {kPeakRate, peak},
        {kAverageRate, p.average_rate > 0 ? p.average_rate : peak},
        {kBufferSize, p.vbv_size},
        {kAspect, AspectCodeOf(std::abs(p.aspect_x), std::abs(p.aspect_y))},
        {kQuality, std::min(7, std::max(0, p.quality / 1350))},
        {kRunEndMode, p.run_end_mode},
    };
    for (const auto& [id, value] : required) {
        const HRESULT hr = engine->SetParam(id, value);
        if (FAILED(hr)) return hr;
    }
    // Settings the record may leave at zero keep the engine's own.
    const std::initializer_list<std::pair<LONG, LONG>> optional = {
        {kDcPrecision, p.dc_precision},      {kMinQuantiser, p.min_quantiser},
        {kSearchRange, p.search_range},      {kConstraintValue, p.constraint_value},
        {kConstraintCode, p.constraint_code},
    };
    for (const auto& [id, value] : optional)
        if (value != 0) engine->SetParam(id, value);
    if (p.version >= 2) {
        engine->SetParam(kVideoFormat, p.video_format);
        // The three colour values go together, and zero primaries leave all of them to the engine.
        if (p.colour_primaries != 0) {
            engine->SetParam(40, p.colour_primaries);
            engine->SetParam(41, p.transfer_characteristics);
            engine->SetParam(42, p.matrix_coefficients);
        }
    }
    return S_OK;
}

}  // namespace fw::splice
