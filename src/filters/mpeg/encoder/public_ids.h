#pragma once

// The encoder filter's public parameter ids and the engine ids they stand for; the splicer filter
// answers the same ids for its engine.

#include "common/interfaces/video_encode_engine.h"

namespace fw::mpeg {

// Public ids of IGetSetParam that map one to one onto engine ids.
struct PublicId {
    LONG public_id, engine_id;
};
inline constexpr PublicId kPublicIds[] = {
    {228, engine_param::kPeakRate},     {229, engine_param::kGopSize},       {230, engine_param::kPDistance},    {220, engine_param::kFrameRate},  {231, engine_param::kVariableRate},
    {232, engine_param::kSearchRange},  {233, engine_param::kMpegVersion},   {234, engine_param::kMinQuantiser}, {237, engine_param::kRealtime},   {238, engine_param::kChroma422},
    {235, engine_param::kClosedGop},    {239, engine_param::kAspect},        {241, engine_param::kBufferLevel},  {243, engine_param::kBufferSize}, {244, engine_param::kDcPrecision},
    {236, engine_param::kAverageRate},  {245, engine_param::kFirstFrame},    {246, engine_param::kLastFrame},    {247, engine_param::kRunStart},   {248, engine_param::kConstraintValue},
    {249, engine_param::kConstraintCode}, {255, engine_param::kSwapFields},  {242, engine_param::kFullness},     {250, 40},          {251, 41},
    {252, 42},            {253, 43},             {254, 44},            {240, engine_param::kAutoAspect}, {6, engine_param::kWidth},
    {7, engine_param::kHeight},          {256, engine_param::kClosedGopAt},
};
inline constexpr LONG kPublicQuality = 1;
inline constexpr LONG kPublicInterlace = 11;
inline constexpr LONG kPublicLevel = 201;
inline constexpr LONG kPublicProfile = 202;

inline bool IsHeld(LONG id) {
    using namespace engine_param;
    switch (id) {
        case kRealtime: case 24: case kFirstFrame: case kLastFrame: case kRunStart: case kSwapFields:
        case kTargetFullness: case kAutoAspect:
            return true;
        default:
            return false;
    }
}

// Ids whose change makes the output type another one.
inline bool ChangesOutputType(LONG id) {
    using namespace engine_param;
    switch (id) {
        case kPeakRate: case kGopSize: case kFrameRate: case kAspect: case kBufferSize: case kDcPrecision:
        case kMpegVersion: case kChroma422: case 40: case 41: case 42: case 43:
            return true;
        default:
            return false;
    }
}

}  // namespace fw::mpeg
