// The deinterlacer, anti-jitter and block filters driven directly, on frames whose fields differ.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "filters/video/field_filters.h"
#include "libraries_for_tests.h"

namespace fw::video {
namespace {

// Holds one filter for the length of a test: the constructor takes a reference on the filter's own
// count and the destructor gives it back. The interface pointers it hands out are borrowed and end
// with it.
template <class Filter>
struct Made {
    // Must stay declared before filter. Members are initialised in this order, and Create() writes
    // its result into hr.
    HRESULT hr = S_OK;
    Filter* filter = Create(&hr);
    static Filter* Create(HRESULT* hr) {
        test::ListLibraries();
        return static_cast<Filter*>(Filter::CreateInstance(nullptr, hr));
    }
    Made() { filter->NonDelegatingAddRef(); }
    ~Made() { filter->NonDelegatingRelease(); }
    IFrameProcessDirect* direct() { return filter; }
    IGetSetParam* params() { return filter; }
};

// Luma of a YUY2 frame where a bright bar stands at x0 in the top field and at x1 in the bottom one.
std::vector<uint8_t> MovingBar(int w, int h, int x0, int x1) {
    std::vector<uint8_t> f(size_t(w) * 2 * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Even lines are the top field. With x0 = 100 and x1 = 140 the bars cover columns 100
            // to 139 and 140 to 179, so 80 columns alternate from line to line.
            const int bar = y % 2 == 0 ? x0 : x1;
            f[size_t(y) * w * 2 + 2 * x] = (x >= bar && x < bar + 40) ? 220 : 30;
            f[size_t(y) * w * 2 + 2 * x + 1] = 128;
        }
    return f;
}

// Pixels whose line lies beyond both neighbours by more than noise: the teeth of a comb.
int CombPixels(const std::vector<uint8_t>& f, int w, int h) {
    int teeth = 0;
    // The first and last lines are left out because each pixel is compared with the lines above
    // and below.
    for (int y = 1; y < h - 1; ++y)
        for (int x = 0; x < w; ++x) {
            const int c = f[size_t(y) * w * 2 + 2 * x];
            const int a = f[size_t(y - 1) * w * 2 + 2 * x];
            const int b = f[size_t(y + 1) * w * 2 + 2 * x];
            // Positive only if the pixel is beyond both neighbours on the same side. The limit of
            // 400 corresponds to about 20 levels on each side.
            teeth += (c - a) * (c - b) > 400;
        }
    return teeth;
}

TEST(Deinterlacer, TakesTheCombOutOfAFrameWithMovement) {
    Made<VideoDeinterlacerFilter> d;
    ASSERT_EQ(d.hr, S_OK);
    auto frame = MovingBar(720, 576, 100, 140);
    // The bars give 80 x 574 = 45,920 teeth, so the frame is clearly combed before the filter
    // runs.
    ASSERT_GT(CombPixels(frame, 720, 576), 20000);
    ASSERT_EQ(d.direct()->ConfigureFormats(720, 576, 1440, kFormat422, kOrderLumaFirst, 0, 0, 0), S_OK);
    // The frame is changed in place and no second buffer is given, so the checks below read the
    // same vector.
    ASSERT_EQ(d.direct()->ProcessFrame(frame.data(), nullptr), S_OK);
    EXPECT_EQ(CombPixels(frame, 720, 576), 0);
    EXPECT_EQ(frame[size_t(10) * 1440 + 2 * 120], 220);  // the kept field is untouched
}

TEST(AntiJitter, SoftensAOneLineStripe) {
    Made<VideoAntiJitterFilter> a;
    std::vector<uint8_t> frame(size_t(64) * 2 * 64, 16);
    for (int x = 0; x < 128; x += 2)
        frame[size_t(31) * 128 + x] = 235;
    ASSERT_EQ(a.direct()->ConfigureFormats(64, 64, 128, kFormat422, kOrderLumaFirst, 0, 0, 0), S_OK);
    ASSERT_EQ(a.direct()->ProcessFrame(frame.data(), nullptr), S_OK);
    EXPECT_LT(frame[size_t(31) * 128 + 8], 200);
    EXPECT_GT(frame[size_t(30) * 128 + 8], 40);
}

TEST(FieldFilters, KeepTheirParameterRules) {
    Made<VideoDeinterlacerFilter> d;
    Made<VideoAntiJitterFilter> a;
    LONG value = -1;
    EXPECT_EQ(d.direct()->ProcessFrame(nullptr, nullptr), E_UNEXPECTED);
    // Sizes are accepted but adjusted: 5 is stored as 8, and -3 as -8 with its sign kept. A caller
    // has to read the value back to know what is in force.
    EXPECT_EQ(d.params()->SetParam(kFrameWidth, 5), S_OK);
    EXPECT_EQ(d.params()->GetParam(kFrameWidth, &value), S_OK);
    EXPECT_EQ(value, 8);
    EXPECT_EQ(d.params()->SetParam(kFrameHeight, -3), S_OK);
    d.params()->GetParam(kFrameHeight, &value);
    EXPECT_EQ(value, -8);
    // The default differs between the two filters, 1 for the deinterlacer and 0 for the
    // anti-jitter. The deinterlacer also refuses to be set to 0.
    d.params()->GetParam(kFrameInterlace, &value);
    EXPECT_EQ(value, 1);
    a.params()->GetParam(kFrameInterlace, &value);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(d.params()->SetParam(kFrameInterlace, 0), E_INVALIDARG);
    // A quality above the range is not an error; it is stored as 30.
    EXPECT_EQ(d.params()->SetParam(kParamQuality, 99), S_OK);
    d.params()->GetParam(kParamQuality, &value);
    EXPECT_EQ(value, 30);
    EXPECT_EQ(d.params()->GetParam(kParamQuality, nullptr), E_POINTER);
}

TEST(BlockFilter, StrengthTableGivesTheBoundaryStrengthAndIndex) {
    const struct {
        int s, b, index;
    } cases[] = {{30, 2, 38}, {29, 2, 40}, {28, 3, 28}, {0, 4, 51}, {62, 1, 13}, {41, 1, 34}, {15, 3, 49}, {63, 0, 0}};
    for (const auto& c : cases) {
        const auto got = BlockStrengthFor(c.s);
        EXPECT_EQ(got.boundary, c.b) << c.s;
        // With boundary strength 0, as for 63, there is no filtering for an index to steer, so the
        // index is left unchecked.
        if (c.b != 0) {
            EXPECT_EQ(got.index, c.index) << c.s;
        }
    }
}

// A P420 picture of flat 8 x 8 blocks whose levels differ a little from their neighbours.
std::vector<uint8_t> Blocky(int w, int h) {
    std::vector<uint8_t> f(size_t(w) * h * 3 / 2);
    // Levels stay between 100 and 112. Along the top row the blocks hold 100, 107, 101, so each
    // step to the right is 7 up or 6 down, while the inside of a block is flat.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f[size_t(y) * w + x] = uint8_t(100 + ((x / 8) * 7 + (y / 8) * 5) % 13);
    for (size_t i = size_t(w) * h; i < f.size(); ++i)
        f[i] = 128;
    return f;
}

// Adds up the jumps across the vertical block borders only, at columns 8, 16 and so on. The frame
// from Blocky() has no other horizontal differences.
int EdgeSteps(const std::vector<uint8_t>& f, int w, int h) {
    int sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 8; x < w; x += 8)
            sum += std::abs(f[size_t(y) * w + x] - f[size_t(y) * w + x - 1]);
    return sum;
}

TEST(BlockFilter, LowersBlockEdgesAndLeavesFramesAloneAtStrength63) {
    constexpr int w = 352, h = 288;
    for (const int strength : {63, 30}) {
        SCOPED_TRACE(strength);
        Made<VideoBlockFilter> b;
        auto frame = Blocky(w, h);
        const auto before = frame;
        ASSERT_EQ(b.direct()->ConfigureFormats(w, h, w, kFormatPlanar420, kOrderPlanar, 0, 0, 0), S_OK);
        ASSERT_EQ(b.params()->SetParam(kParamQuality, strength), S_OK);
        ASSERT_EQ(b.direct()->ProcessFrame(frame.data(), nullptr), S_OK);
        if (strength == 63)
            EXPECT_EQ(frame, before);
        else
            EXPECT_LT(EdgeSteps(frame, w, h), EdgeSteps(before, w, h) * 2 / 3);
    }
}

TEST(BlockFilter, TakesOnlyTheLayoutsItCanWalk) {
    Made<VideoBlockFilter> b;
    // Packed 4:2:2 mixes luma and chroma in one line and is refused. The same format in planar
    // order is accepted, with the stride given for the luma plane.
    EXPECT_EQ(b.direct()->ConfigureFormats(64, 64, 128, kFormat422, kOrderLumaFirst, 0, 0, 0), E_FAIL);
    EXPECT_EQ(b.direct()->ConfigureFormats(64, 64, 64, kFormat422, kOrderPlanar, 0, 0, 0), S_OK);
}

}  // namespace
}  // namespace fw::video
