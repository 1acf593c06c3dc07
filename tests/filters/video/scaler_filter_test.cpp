// The image scaler in running graphs: sizes, fields, placement inside the output and the background.

#include <gtest/gtest.h>

#include <cstdlib>

#include "filters/video/scaler_filter.h"
#include "libraries_for_tests.h"
#include "video_graph.h"

namespace fw::video {
namespace {

using test::Frame;

// The size of the source frames. The output has the same size unless a test sets parameters 105
// and 106.
constexpr int kW = 720, kH = 576;
constexpr uint32_t kYuy2 = MakeFourcc('Y', 'U', 'Y', '2');

ComPtr<ImageScalerFilter> MakeScaler() {
    test::ListLibraries();
    HRESULT hr = S_OK;
    return ComPtr<ImageScalerFilter>(static_cast<ImageScalerFilter*>(ImageScalerFilter::CreateInstance(nullptr, &hr)));
}

// YUY2 whose luma is `luma(x, y)`, chroma neutral.
template <class Luma>
Frame Picture(int w, int h, Luma luma) {
    // YUY2 takes two bytes a pixel, luma at even offsets and chroma at odd ones. A line is
    // therefore w * 2 bytes with no padding, and 128 in the chroma bytes means no colour.
    Frame f(size_t(w) * 2 * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            f[size_t(y) * w * 2 + 2 * x] = uint8_t(luma(x, y));
            f[size_t(y) * w * 2 + 2 * x + 1] = 128;
        }
    return f;
}

// Runs one frame through the scaler set up by `setup` and returns what the sink saw.
template <class Setup>
Frame RunOne(const Frame& frame, Setup setup, DWORD interlace_flags = 0x02) {
    // `setup` runs before the graph does, so its parameters are in place when the first frame
    // arrives. If no frame reaches the sink the result is empty, which is why callers check the
    // size before they index it.
    ComPtr<test::FrameSource> source(new test::FrameSource(
        test::MakeVideoType(MEDIASUBTYPE_YUY2, kYuy2, 16, kW, kH, true, interlace_flags), {frame}));
    auto scaler = MakeScaler();
    setup(scaler.Get());
    ComPtr<test::FrameSink> sink(new test::FrameSink(MEDIASUBTYPE_YUY2));
    EXPECT_TRUE(test::RunChain({source.Get(), scaler.Get(), sink.Get()}));
    const auto frames = sink->Frames();
    return frames.empty() ? Frame() : frames[0];
}

int LumaAt(const Frame& f, int w, int x, int y) {
    return f[size_t(y) * w * 2 + 2 * x];
}

TEST(ImageScaler, PlacesANarrowerPictureInTheMiddleOnTheBackground) {
    const Frame frame = Picture(kW, kH, [](int, int) { return 200; });
    // ASSERT_EQ returns from the function it stands in, so this lambda must return void. A failure
    // ends the lambda only, not the test.
    const Frame out = RunOne(frame, [](ImageScalerFilter* s) { ASSERT_EQ(s->SetParam(115, 360), S_OK); });
    ASSERT_GE(out.size(), size_t(kW) * 2 * kH);
    // The picture is 360 wide in 720, so it starts at (720 - 360) / 2 = 180 and ends at 539.
    // Columns 179 and 540 are the nearest background on either side. 181 and 538 lie one column
    // inside, which leaves the edge columns themselves unchecked.
    for (int y : {0, 100, 575}) {
        for (int x : {0, 90, 179, 540, 600, 719})
            EXPECT_EQ(LumaAt(out, kW, x, y), 16) << x << "," << y;
        for (int x : {181, 360, 538})
            EXPECT_EQ(LumaAt(out, kW, x, y), 200) << x << "," << y;
    }
}

TEST(ImageScaler, ShiftedLeftItLosesTheLeftOfTheInputAndFillsTheRight) {
    // A ramp that rises by one every four columns, from 16 to 195, so a luma value tells which
    // input column it came from.
    const Frame frame = Picture(kW, kH, [](int x, int) { return 16 + x / 4; });
    // With a shift of -100, input columns 100 to 719 land on 0 to 619, and background starts at
    // 620. Column 300, for example, shows input column 400, whose luma is 16 + 400 / 4 = 116.
    const Frame out = RunOne(frame, [](ImageScalerFilter* s) { ASSERT_EQ(s->SetParam(113, -100), S_OK); });
    ASSERT_GE(out.size(), size_t(kW) * 2 * kH);
    for (int x : {620, 660, 719})
        EXPECT_EQ(LumaAt(out, kW, x, 50), 16) << x;
    // Output column j shows input column 100 + j.
    for (int j : {10, 300, 600})
        EXPECT_NEAR(LumaAt(out, kW, j, 50), 16 + (100 + j) / 4, 2) << j;
}

TEST(ImageScaler, FillsTheBordersWithTheYuvOfTheBackgroundColour) {
    const Frame frame = Picture(kW, kH, [](int, int) { return 200; });
    const Frame out = RunOne(frame, [](ImageScalerFilter* s) {
        ASSERT_EQ(s->SetParam(115, 360), S_OK);
        // Red is in bits 16 to 23 of this parameter. In the order of a COLORREF the same number
        // would be blue.
        ASSERT_EQ(s->SetParam(117, 0x00FF0000), S_OK);
    });
    ASSERT_GE(out.size(), size_t(kW) * 2 * kH);
    // BT.601 red: Y 81, Cb 90, Cr 240.
    EXPECT_NEAR(out[size_t(20) * kW * 2 + 0], 81, 2);
    // Bytes 0 to 3 hold one pair of pixels as Y, Cb, Y, Cr. Column 0 lies in the left border,
    // which is 180 columns wide here.
    EXPECT_NEAR(out[size_t(20) * kW * 2 + 1], 90, 2);
    EXPECT_NEAR(out[size_t(20) * kW * 2 + 3], 240, 2);
}

TEST(ImageScaler, HalvesAnInterlacedFrameWithItsFieldsApart) {
    // One field is all 200 and the other all 50, so any mixing of neighbouring lines shows up as a
    // value in between.
    const Frame frame = Picture(kW, kH, [](int, int y) { return y % 2 ? 50 : 200; });
    ComPtr<test::FrameSource> source(new test::FrameSource(
        test::MakeVideoType(MEDIASUBTYPE_YUY2, kYuy2, 16, kW, kH, true, 0x41), {frame}));
    auto scaler = MakeScaler();
    ASSERT_EQ(scaler->SetParam(105, 360), S_OK);
    ASSERT_EQ(scaler->SetParam(106, 288), S_OK);
    ComPtr<test::FrameSink> sink(new test::FrameSink(MEDIASUBTYPE_YUY2));
    ASSERT_TRUE(test::RunChain({source.Get(), scaler.Get(), sink.Get()}));
    const auto frames = sink->Frames();
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_GE(frames[0].size(), size_t(360) * 2 * 288);
    // Each field shrinks on its own from 288 lines to 144 and the two are woven again, so the
    // alternation must survive exactly.
    for (int y = 0; y < 288; ++y)
        ASSERT_EQ(LumaAt(frames[0], 360, 100, y), y % 2 ? 50 : 200) << y;
}

TEST(ImageScaler, KeepsItsParameterRules) {
    auto scaler = MakeScaler();
    LONG value = 0;
    ASSERT_EQ(scaler->SetParam(106, -576), S_OK);
    ASSERT_EQ(scaler->SetParam(106, 576), S_OK);
    EXPECT_EQ(scaler->GetParam(0, &value), S_OK);
    EXPECT_EQ(value, 1);  // a negative height, undone, turns the picture over
    EXPECT_EQ(scaler->SetParam(120, 1), E_INVALIDARG);
    // A value that is too high is accepted and limited: 99 reads back as 63.
    EXPECT_EQ(scaler->SetParam(1, 99), S_OK);
    scaler->GetParam(1, &value);
    EXPECT_EQ(value, 63);
    IFrameProcessDirect* direct = scaler.Get();
    // Without ConfigureFormats there is no format to work on, so the call is refused before the
    // null pointers matter.
    EXPECT_EQ(direct->ProcessFrame(nullptr, nullptr), E_UNEXPECTED);
    Frame in = Picture(64, 64, [](int x, int) { return x * 3; });
    Frame out(size_t(32) * 2 * 32);
    ASSERT_EQ(direct->ConfigureFormats(64, 64, 128, kFormat422, kOrderLumaFirst, 32, 32, 64), S_OK);
    ASSERT_EQ(direct->ProcessFrame(in.data(), out.data()), S_OK);
    // The picture is halved, so output column 16 shows input column 32, whose luma is 32 * 3 = 96.
    EXPECT_NEAR(out[2 * 16], 16 * 2 * 3, 6);
    // Only the output width and its line length differ from the accepted call above: 4 pixels are
    // too few.
    EXPECT_EQ(direct->ConfigureFormats(64, 64, 128, kFormat422, kOrderLumaFirst, 4, 32, 8), E_INVALIDARG);
}

}  // namespace
}  // namespace fw::video
