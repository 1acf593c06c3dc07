// The audio scene analyser's beat tracking on click tracks made here, whose beats are known: it
// finds the clicks, follows a change of tempo, and finds nothing in silence.

#include "components/audioscene/audio_scene_analyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace fw::audioscene {
namespace {

constexpr int kRate = 44100;

// A ringing click at each of `beats` (seconds), `seconds` long in all.
std::vector<float> Clicks(const std::vector<double>& beats, double seconds) {
    std::vector<float> samples(size_t(seconds * kRate));
    for (const double beat : beats)
        for (size_t i = 0; i < size_t(0.06 * kRate); ++i) {
            const size_t at = size_t(beat * kRate) + i;
            if (at < samples.size())
                samples[at] += float(0.8 * std::sin(2 * std::numbers::pi * 1200 * double(i) / kRate) *
                                     std::exp(-80.0 * double(i) / kRate));
        }
    return samples;
}

double MedianGap(const std::vector<AudioScene>& scenes, double from, double to) {
    std::vector<double> gaps;
    for (size_t i = 1; i < scenes.size(); ++i)
        if (scenes[i - 1].time >= from && scenes[i].time < to)
            gaps.push_back(scenes[i].time - scenes[i - 1].time);
    if (gaps.empty())
        return 0;
    std::sort(gaps.begin(), gaps.end());
    return gaps[gaps.size() / 2];
}

TEST(AudioSceneAnalyzer, BeatsFollowTheClicksThroughAChangeOfTempo) {
    std::vector<double> beats;
    for (double t = 0; t < 15; t += 0.5)
        beats.push_back(t);
    for (double t = 15; t < 30; t += 2.0 / 3)
        beats.push_back(t);
    const std::vector<float> samples = Clicks(beats, 30);
    const std::vector<AudioScene> scenes = AudioSceneAnalyzerFilter::Analyse(samples.data(), samples.size(), kRate);
    EXPECT_NEAR(MedianGap(scenes, 4, 15), 0.5, 0.02);
    // Within two seconds of the change the beats keep the new spacing.
    EXPECT_NEAR(MedianGap(scenes, 17, 30), 2.0 / 3, 0.02);
    int on_click = 0, counted = 0;
    for (size_t i = 0; i < scenes.size(); ++i) {
        if (i > 0) {
            EXPECT_GT(scenes[i].time, scenes[i - 1].time);
        }
        EXPECT_GT(scenes[i].strength, 0);
        if (scenes[i].time < 4 || (scenes[i].time > 15 && scenes[i].time < 17))
            continue;
        ++counted;
        const double nearest = *std::min_element(beats.begin(), beats.end(), [&](double a, double b) {
            return std::abs(a - scenes[i].time) < std::abs(b - scenes[i].time);
        });
        on_click += std::abs(nearest - scenes[i].time) < 0.03;
    }
    EXPECT_GT(counted, 30);
    EXPECT_GE(on_click, counted - 2);
}

TEST(AudioSceneAnalyzer, FindsNoBeatInSilence) {
    const std::vector<float> silence(size_t(5 * kRate));
    EXPECT_TRUE(AudioSceneAnalyzerFilter::Analyse(silence.data(), silence.size(), kRate).empty());
}

}  // namespace
}  // namespace fw::audioscene
