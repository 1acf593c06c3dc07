#pragma once

// The speakers of a wave format's channels, and how many channels come down to two: the centre and
// the surrounds at -3 dB into each side, the bass effects left out, each side scaled so that it
// cannot go past full scale.

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/graph/formats.h"

namespace fw {

// Speaker positions of the channel mask, in the order the channels of a sample are stored.
inline constexpr DWORD kSpeakerFrontLeft = 0x1, kSpeakerFrontRight = 0x2, kSpeakerFrontCentre = 0x4,
                       kSpeakerLowFrequency = 0x8, kSpeakerBackLeft = 0x10, kSpeakerBackRight = 0x20,
                       kSpeakerBackCentre = 0x100, kSpeakerSideLeft = 0x200, kSpeakerSideRight = 0x400;

// The speakers of a file that names none: the usual layout for that many channels.
inline DWORD DefaultSpeakerMask(int channels) {
    switch (channels) {
        case 1: return kSpeakerFrontCentre;
        case 2: return kSpeakerFrontLeft | kSpeakerFrontRight;
        case 3: return kSpeakerFrontLeft | kSpeakerFrontRight | kSpeakerFrontCentre;
        case 4: return kSpeakerFrontLeft | kSpeakerFrontRight | kSpeakerBackLeft | kSpeakerBackRight;
        case 5: return kSpeakerFrontLeft | kSpeakerFrontRight | kSpeakerFrontCentre | kSpeakerBackLeft | kSpeakerBackRight;
        case 6:
            return kSpeakerFrontLeft | kSpeakerFrontRight | kSpeakerFrontCentre | kSpeakerLowFrequency |
                   kSpeakerBackLeft | kSpeakerBackRight;
        case 7:
            return kSpeakerFrontLeft | kSpeakerFrontRight | kSpeakerFrontCentre | kSpeakerLowFrequency |
                   kSpeakerBackLeft | kSpeakerBackRight | kSpeakerBackCentre;
        default:
            return kSpeakerFrontLeft | kSpeakerFrontRight | kSpeakerFrontCentre | kSpeakerLowFrequency |
                   kSpeakerBackLeft | kSpeakerBackRight | kSpeakerSideLeft | kSpeakerSideRight;
    }
}

// How much of each of `channels` channels, on the speakers of `mask` (0: the usual ones), goes to
// the left side and to the right. One channel goes whole to both sides, two stay as they are.
inline std::vector<std::pair<double, double>> StereoDownmix(int channels, DWORD mask) {
    std::vector<std::pair<double, double>> weights(size_t(std::max(channels, 0)), {0.0, 0.0});
    if (channels == 1) {
        weights[0] = {1.0, 1.0};
        return weights;
    }
    if (channels == 2) {
        weights[0] = {1.0, 0.0};
        weights[1] = {0.0, 1.0};
        return weights;
    }
    constexpr double kMinus3dB = 0.7071067811865476;
    if (mask == 0)
        mask = DefaultSpeakerMask(channels);
    size_t channel = 0;
    for (DWORD bit = 1; bit != 0 && channel < weights.size(); bit <<= 1) {
        if ((mask & bit) == 0)
            continue;
        auto& [left, right] = weights[channel++];
        if (bit == kSpeakerFrontLeft) {
            left = 1;
        } else if (bit == kSpeakerFrontRight) {
            right = 1;
        } else if (bit == kSpeakerBackLeft || bit == kSpeakerSideLeft) {
            left = kMinus3dB;
        } else if (bit == kSpeakerBackRight || bit == kSpeakerSideRight) {
            right = kMinus3dB;
        } else if (bit != kSpeakerLowFrequency) {
            left = kMinus3dB;
            right = kMinus3dB;
        }
    }
    double left_sum = 0, right_sum = 0;
    for (const auto& [left, right] : weights) {
        left_sum += left;
        right_sum += right;
    }
    for (auto& [left, right] : weights) {
        left /= std::max(1.0, left_sum);
        right /= std::max(1.0, right_sum);
    }
    return weights;
}

}  // namespace fw
