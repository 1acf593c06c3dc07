/*
 * Feeds known signals through the spectrum processor and the frame history behind the spectrum
 * display, and checks the numbers that come out. The processor turns 1024 samples into levels per
 * bin, BandOfBin groups bins into display bands, and SpectrumFrames stores the bands by frame
 * number until Get copies them out. Init comes before Put or Analyse on a SpectrumFrames.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "app/filters/spectrum_processor.h"
#include "app/uikit/spectrum_frames.h"

namespace fw {
namespace {

TEST(SpectrumProcessor, ASineAtABinFrequencyPeaksAtThatBin) {
    auto processor = CreateSpectrumProcessor(1024, 48000.0f);
    ASSERT_TRUE(processor);
    // 1000 is not a power of two, and creation answers with an empty result that the caller has to
    // test.
    EXPECT_FALSE(CreateSpectrumProcessor(1000, 48000.0f));
    // The output starts at 5 so that a value left unwritten cannot pass for the floor of -1.
    std::vector<float> silence(1024, 0.0f), out(1024, 5.0f);
    processor->Process(silence.data(), out.data(), 1024);
    for (float v : out) EXPECT_FLOAT_EQ(v, -1.0f);
    for (int k : {3, 40, 200}) {
        std::vector<float> sine(1024);
        // Exactly k whole periods fit in the 1024 samples, so the peak falls on bin k and not
        // between two bins.
        for (int i = 0; i < 1024; ++i) sine[i] = static_cast<float>(std::sin(2 * std::numbers::pi * k * i / 1024));
        // Levels are decibels divided by 100: 20 log10(0.27) is about -11.4 dB, so out[k] is about
        // -0.114. The floor of -1 stands for -100 dB.
        processor->Process(sine.data(), out.data(), 1024);
        // Hamming's mean 0.54, half the amplitude in each of the two mirrored bins: 20 log10(0.27).
        EXPECT_NEAR(out[k], 0.01 * 20 * std::log10(0.54 / 2), 1e-4) << k;
        EXPECT_LT(out[k + 5], out[k] - 0.3) << "five bins away the window has fallen";
        EXPECT_FLOAT_EQ(out[0], -1.0f);
        // Bin 700 lies in the mirrored upper half, which holds the floor even though a sine is
        // present.
        EXPECT_FLOAT_EQ(out[700], -1.0f);
    }
}

TEST(SpectrumFrames, BandsStartWhereTheFrequencyScalePutsThem) {
    const auto& bands = SpectrumFrames::BandOfBin();
    // The low bins have a band each, numbered from 1: bin 0 is band 1 and bin 14 is band 15.
    for (int bin = 0; bin <= 14; ++bin) EXPECT_EQ(bands[bin], bin + 1) << bin;
    const std::pair<int, int> starts[] = {{16, 16}, {20, 17}, {24, 18}, {30, 19}, {37, 20}, {45, 21}, {55, 22}, {67, 23},
                                          {82, 24}, {101, 25}, {123, 26}, {151, 27}, {185, 28}, {226, 29}, {276, 30}, {338, 31}};
    for (const auto& [bin, band] : starts) {
        EXPECT_EQ(bands[bin], band) << bin;
        // Checking the bin before as well pins the edge exactly: bin 36 is still band 19 when bin
        // 37 starts band 20.
        EXPECT_EQ(bands[bin - 1], band - 1) << bin;
    }
    EXPECT_EQ(bands[511], 31);
}

TEST(SpectrumFrames, PutClampsAndGetDecaysOrTakesFreshValues) {
    SpectrumFrames frames;
    frames.Init();
    float values[SpectrumFrames::kBands];
    // Odd bands lie above the range and even ones below it, so both ends of the clamp to 0..1 are
    // exercised.
    for (int i = 0; i < SpectrumFrames::kBands; ++i) values[i] = i % 2 ? 1.5f : -0.5f;
    frames.Put(values, 130);
    float display[SpectrumFrames::kBands] = {};
    ASSERT_TRUE(frames.Get(display, 2, true)) << "frames 130 and 2 share a slot";
    EXPECT_FLOAT_EQ(display[0], 0.0f);
    EXPECT_FLOAT_EQ(display[1], 1.0f);
    EXPECT_FLOAT_EQ(display[2], 0.0f);
    // A marker value: it survives the next call only if a Get that returns false leaves the
    // caller's array alone.
    display[5] = 7.0f;
    EXPECT_FALSE(frames.Get(display, 2, true)) << "a slot already read is not fresh";
    EXPECT_FLOAT_EQ(display[5], 7.0f);
    // With false as the last argument a slot already read still answers, and the displayed values
    // fall by 0.02: 1.0 becomes 0.98. Band 0 does not take part and stays at 0.
    ASSERT_TRUE(frames.Get(display, 2, false));
    EXPECT_FLOAT_EQ(display[1], 0.98f);
    EXPECT_FLOAT_EQ(display[2], -0.02f) << "no lower bound";
    EXPECT_FLOAT_EQ(display[0], 0.0f);
    // -3 and 125 are 128 apart, as 2 and 130 are, so a negative frame wraps to a slot at the upper
    // end.
    frames.Put(values, -3);
    EXPECT_TRUE(frames.Get(display, 125, true)) << "a negative frame has a slot too";
}

TEST(SpectrumFrames, AJumpInTimeClearsTheHistory) {
    SpectrumFrames frames;
    frames.Init();
    std::vector<float> audio(2048);
    for (int i = 0; i < 2048; ++i) audio[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 40 * i / 1024));
    const int64_t frame = 400000;  // 100-ns units of one frame at 25 a second
    frames.Analyse(audio.data(), 10 * frame);
    frames.Analyse(audio.data(), 11 * frame);
    float display[SpectrumFrames::kBands] = {};
    EXPECT_TRUE(frames.Get(display, 10, true)) << "the next frame keeps the history";
    EXPECT_GT(display[SpectrumFrames::BandOfBin()[40]], 0.5f) << "the sine's band is lit";
    frames.Analyse(audio.data(), 13 * frame);
    // Frame 11 was analysed but never read, so its absence comes from the clearing and not from an
    // earlier Get.
    EXPECT_FALSE(frames.Get(display, 11, true)) << "two frames on is a jump";
    EXPECT_TRUE(frames.Get(display, 13, true));
    EXPECT_EQ(frames.LastFrame(), 13);
}

}  // namespace
}  // namespace fw
