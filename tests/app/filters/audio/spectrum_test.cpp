// The spectrum processor and its modules, judged by worked values: silence, a bin-centred sine, and
// the windows' known shapes.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "app/filters/audio/dsp_modules.h"
#include "app/filters/spectrum_processor.h"

namespace fw {
namespace {

TEST(Spectrum, SilenceIsTheFloorEverywhere) {
    auto processor = CreateSpectrumProcessor(1024, 48000.0f);
    ASSERT_NE(processor, nullptr);
    // The output starts at 5 so that a value left unwritten would fail. The expected -1 is the
    // -100 dB floor times the scale of 0.01.
    std::vector<float> input(1024, 0.0f), output(1024, 5.0f);
    processor->Process(input.data(), output.data(), 1024);
    for (float v : output)
        EXPECT_FLOAT_EQ(v, -1.0f);
}

TEST(Spectrum, FullScaleSineAtABinGivesTheHammingPeak) {
    auto processor = CreateSpectrumProcessor(1024, 48000.0f);
    for (int bin : {16, 100, 300}) {
        SCOPED_TRACE(bin);
        std::vector<float> input(2048), output(2048);
        // Each bin number is a whole count of cycles in 1024 samples, so the second block starts
        // at the same phase as the first and must give the same result.
        for (int i = 0; i < 2048; ++i)
            input[size_t(i)] = float(std::sin(2 * std::numbers::pi * bin * i / 1024.0));
        processor->Process(input.data(), output.data(), 2048);
        // Both blocks alike: 0.01 x 20 log10(0.54 / 2).
        for (int block = 0; block < 2; ++block) {
            const float* out = output.data() + block * 1024;
            // 0.54 is the mean of a Hamming window, and half of a real sine's amplitude lies at
            // the positive frequency. 0.27 is about -11.37 dB, or -0.1137 after scaling.
            EXPECT_NEAR(out[bin], 0.01 * 20 * std::log10(0.54 / 2), 0.002);
            EXPECT_FLOAT_EQ(out[0], -1.0f);
            // Five bins away is outside the window's main lobe, and 0.3 on this scale is 30 dB.
            EXPECT_LT(out[bin + 5], out[bin] - 0.3);
            // Bin 700 lies above the half at 512. A plain transform would mirror bin 324 there,
            // but the floor is expected instead.
            EXPECT_FLOAT_EQ(out[700], -1.0f);
        }
    }
}

// Of 12 samples one block of 8 is processed and the last 4 are left, so output[8] keeps its 7. The
// channel pointers must come back as they were passed in, not moved on by a block.
TEST(Spectrum, ReadsNoTailShorterThanABlock) {
    auto processor = CreateSpectrumProcessor(8, 48000.0f);
    std::vector<float> input(12, 1.0f), output(12, 7.0f);
    SpectrumChannels in, out;
    in.channel[0] = input.data();
    out.channel[0] = output.data();
    processor->Process(in, out, 12);
    EXPECT_EQ(in.channel[0], input.data());
    EXPECT_EQ(out.channel[0], output.data());
    EXPECT_FLOAT_EQ(output[8], 7.0f);
    // 1000 is not a power of two, and no processor is created for it.
    EXPECT_EQ(CreateSpectrumProcessor(1000, 48000.0f), nullptr);
}

TEST(AnalysisWindow, HasTheShapesOfItsTypes) {
    struct Case {
        int type;
        double first, middle;
    };
    // Periodic windows of 16 points: coefficient 0 and coefficient 8 (the peak).
    for (const Case& c : {Case{AnalysisWindow::kRectangular, 1, 1}, Case{AnalysisWindow::kHamming, 0.08, 1},
                          Case{AnalysisWindow::kHann, 0, 1}, Case{AnalysisWindow::kBlackman, 0, 1},
                          Case{AnalysisWindow::kBlackmanHarris, 0.00006, 1}, Case{AnalysisWindow::kKaiser, 0, 1}}) {
        SCOPED_TRACE(c.type);
        AnalysisWindow window(16, 0, 1, true, c.type);
        EXPECT_NEAR(window.Coefficients()[0], c.first, 1e-5);
        EXPECT_NEAR(window.Coefficients()[8], c.middle, 1e-5);
        // A periodic window of 16 points is symmetric about coefficient 8, so 4 and 12 must match.
        EXPECT_NEAR(window.Coefficients()[4], window.Coefficients()[12], 1e-5);
    }
    // The Bessel function against tabulated values.
    EXPECT_NEAR(BesselI0(0.0), 1.0, 1e-7);
    EXPECT_NEAR(BesselI0(1.0), 1.2660658, 1e-6);
    EXPECT_NEAR(BesselI0(6.8), 140.136160, 1e-3);
}

TEST(AnalysisWindow, WarnsOfAnUnknownTypeAndAMismatchedInput) {
    // Capturing starts before the window is built, because the constructor itself prints the
    // warning.
    testing::internal::CaptureStderr();
    AnalysisWindow bad(8, 0, 1, true, 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: invalid window selection!\n");

    AnalysisWindow window(8, 2, 1, true, AnalysisWindow::kRectangular);
    // The input must have the full size of 8, zeros included. Six values, the count without the
    // two zeros, bring the warning and leave the output at 3.
    FloatVector input(6, 1.0f), output(8, 3.0f);
    testing::internal::CaptureStderr();
    window.Process(input, output);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: window size does not match data size!\n");
    EXPECT_FLOAT_EQ(output[0], 3.0f);

    // Two zeros: one at each end.
    FloatVector fitting(8, 2.0f);
    // A rectangular window passes the six middle values unchanged, so only the zeros at the ends
    // alter the data.
    window.Process(fitting, output);
    EXPECT_FLOAT_EQ(output[0], 0.0f);
    EXPECT_FLOAT_EQ(output[1], 2.0f);
    EXPECT_FLOAT_EQ(output[6], 2.0f);
    EXPECT_FLOAT_EQ(output[7], 0.0f);
}

TEST(FloatVector, DecibelsHaveAFloorOfMinus100) {
    FloatVector v(3);
    v[0] = 1.0f;
    // The logarithm of 0 would be minus infinity; the floor turns it into -100. A value of 0.1 is
    // above the floor and gives 20 log10(0.1) = -20.
    v[1] = 0.0f;
    v[2] = 0.1f;
    v.ToDecibels();
    EXPECT_NEAR(v[0], 0.0f, 1e-5);
    EXPECT_NEAR(v[1], -100.0f, 1e-3);
    EXPECT_NEAR(v[2], -20.0f, 1e-4);
}

}  // namespace
}  // namespace fw
