#include "titler/ui/view/render_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "titler/render/fbuf.h"
#include "titler/render/pixel.h"

namespace fw::titler {
namespace {

constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

// A grey picture with a coloured mark of 3 x 3 pixels in three of its corners.
KPTR<FBUF> Marked(int w, int h) {
    KPTR<FBUF> picture = new FBUF(w, h);
    picture->Fill(0xFF404040);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            picture->Row(y)[x] = kRed;
            picture->Row(y)[w - 1 - x] = kGreen;
            picture->Row(h - 1 - y)[x] = kBlue;
        }
    return picture;
}

MAT4 Affine(double m00, double m01, double m10, double m11, double m30, double m31) {
    MAT4 m;
    m.m[0][0] = m00, m.m[0][1] = m01, m.m[1][0] = m10, m.m[1][1] = m11, m.m[3][0] = m30, m.m[3][1] = m31;
    return m;
}

TEST(RenderJob, MethodsByModeAndMatrix) {
    KPTR<FBUF> source = Marked(8, 6);
    KPTR<FBUF> target = new FBUF(20, 20);
    struct Case {
        int mode;
        MAT4 matrix;
        int state;
    } cases[] = {
        {0, MAT4{}, RENDER_JOB::kScaleRows},
        {0, Affine(0, 1, -1, 0, 10, 0), RENDER_JOB::kMapRows},
        {1, MAT4{}, RENDER_JOB::kMapRows},
        {4, MAT4{}, RENDER_JOB::kMapRows},
        {2, Affine(2, 0.3, -0.3, 2, 1, 1), RENDER_JOB::kRowPass},
        {2, Affine(0, 1, -1, 0, 10, 0), RENDER_JOB::kTransposedRows},
        {3, Affine(0.2, 1, -1, 0.2, 10, 0), RENDER_JOB::kTransposedRows},
    };
    for (const Case& c : cases) {
        RENDER_JOB job(source.get(), target.get(), c.matrix, false, c.mode);
        EXPECT_EQ(job.State(), RENDER_JOB::kSetUp);
        EXPECT_EQ(job.Step(), 1);
        EXPECT_EQ(job.State(), c.state) << "mode " << c.mode;
        job.Run();
        EXPECT_EQ(job.State(), RENDER_JOB::kDone);
        EXPECT_EQ(job.Step(), 0);
    }
}

TEST(RenderJob, TheIdentityCopiesAndTheClipIsKept) {
    KPTR<FBUF> source = Marked(8, 6);
    for (int mode : {0, 1, 2}) {
        KPTR<FBUF> target = new FBUF(8, 6);
        target->Fill(0x11111111);
        const RECT clip{2, 1, 7, 5};
        RENDER_JOB job(source.get(), target.get(), MAT4{}, true, mode, &clip);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool inside = x >= 2 && x < 7 && y >= 1 && y < 5;
                EXPECT_EQ(target->Row(y)[x], inside ? source->Row(y)[x] : 0x11111111u)
                    << mode << ": " << x << "," << y;
            }
    }
}

// The job carries the marked corners to where the matrix puts them, for a turn, a scale and a
// perspective, by every method.
TEST(RenderJob, TheCornersLandWhereTheMatrixPutsThem) {
    const int w = 40, h = 30;
    KPTR<FBUF> source = Marked(w, h);
    struct Case {
        const char* what;
        MAT4 matrix;
    } cases[] = {
        {"turn 90", Affine(0, 1, -1, 0, 60, 10)},
        {"scale 1.5", Affine(1.5, 0, 0, 1.5, 5, 7)},
        {"shear", Affine(1.2, 0.25, 0.1, 1.1, 4, 3)},
    };
    MAT4 perspective = Affine(1.3, 0.1, 0, 1.2, 6, 5);
    perspective.m[0][3] = 0.004;
    perspective.m[1][3] = 0.002;
    const auto map = [](const MAT4& m, double c, double r) {
        const double w = c * m.m[0][3] + r * m.m[1][3] + m.m[3][3];
        return std::pair{(c * m.m[0][0] + r * m.m[1][0] + m.m[3][0]) / w,
                         (c * m.m[0][1] + r * m.m[1][1] + m.m[3][1]) / w};
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.push_back({"perspective", perspective});
    for (const Case& c : all)
        for (int mode : {0, 1, 2}) {
            SCOPED_TRACE(std::string(c.what) + " mode " + std::to_string(mode));
            KPTR<FBUF> target = new FBUF(80, 80);
            target->Fill(0);
            RENDER_JOB(source.get(), target.get(), c.matrix, true, mode);
            for (auto [column, row, colour] :
                 {std::tuple{0, 0, kRed}, {w - 1, 0, kGreen}, {0, h - 1, kBlue}}) {
                const auto [x, y] = map(c.matrix, column + 0.5, row + 0.5);
                // Pixels are mapped by their corners, and the filters spread a mark: the marked colour
                // is strongest at most a pixel from where its centre lands.
                const int channel = colour == kRed ? 16 : colour == kGreen ? 8 : 0;
                int best = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const std::uint32_t got = target->Row(int(y) + dy)[int(x) + dx];
                        if ((got & 0xFFFFFF) != 0x404040)
                            best = std::max(
                                best, int((got >> channel) & 255) - int((got >> (channel ? 0 : 8)) & 255));
                    }
                EXPECT_GT(best, 0x60) << "corner " << column << "," << row << " at " << x << "," << y;
            }
            // Far outside the picture the target is transparent.
            EXPECT_EQ(target->Row(79)[79], 0u);
        }
}

TEST(RenderJob, ResamplingShrinksThroughThePyramid) {
    // Positions stepping by 3: level 1 with half of level 2 mixed in.
    std::vector<std::int16_t> line(64);
    for (int i = 0; i < 64; ++i)
        line[i] = std::int16_t(i % 2 ? 200 : 0);
    std::vector<std::int32_t> positions(16);
    for (int i = 0; i < 16; ++i)
        positions[i] = i * 3 * 0x10000;
    std::vector<std::int16_t> out(15);
    RENDER_JOB::ResampleLine(positions.data(), line.data(), 64, out.data(), 15, 0);
    // Taken every third sample the line would alias to all 0; halved first, it keeps its level
    // (the halving kernel passes a quarter of the alternation).
    for (int i = 2; i < 13; ++i)
        EXPECT_NEAR(out[i], 125, 3) << i;

    // Halving: the ends average pairs, the middle takes the smoothing kernel (here flat).
    std::vector<std::int16_t> flat(12, 64), half(6);
    RENDER_JOB::HalveLine(flat.data(), half.data(), 6);
    EXPECT_EQ(half, std::vector<std::int16_t>(6, 64));
    const std::int16_t ramp[10] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    std::int16_t y[5];
    RENDER_JOB::HalveLine(ramp, y, 5);
    EXPECT_EQ(y[0], 5);   // (0 + 10 + 1) >> 1
    EXPECT_EQ(y[1], 20);  // (10 + 40 + 30 + 2) >> 2
    EXPECT_EQ(y[2], 40);  // the kernel keeps a ramp's slope
    EXPECT_EQ(y[3], 60);
    EXPECT_EQ(y[4], 75);  // (70 + 80 + 1) >> 1

    // Positions: a + (b + c i) / (d + e i), with and without a varying denominator.
    std::int32_t p[4];
    RENDER_JOB::FillPositions(p, 3, 1, 2, 4, 2, 0);
    EXPECT_EQ(std::vector<std::int32_t>(p, p + 4),
              (std::vector<std::int32_t>{0x20000, 0x40000, 0x60000, 0x80000}));
    RENDER_JOB::FillPositions(p, 3, 0, 1, 1, 1, 1);
    EXPECT_EQ(std::vector<std::int32_t>(p, p + 4),
              (std::vector<std::int32_t>{0x10000, 0x10000, 0x10000, 0x10000}));

    // Between samples the value is interpolated; beyond the ends it fades to the border.
    const std::int16_t two[2] = {100, 200};
    const std::int32_t at[4] = {-0x8000, 0x8000, 0x18000, 0x28000};
    std::int16_t got[3];
    RENDER_JOB::ResampleLine(at, two, 2, got, 3, 0);
    EXPECT_EQ(got[0], 50);
    EXPECT_EQ(got[1], 150);
    EXPECT_EQ(got[2], 100);
    RENDER_JOB::ResampleLine(at, two, 2, got, 3, -1);
    EXPECT_EQ(got[0], 100);
    EXPECT_EQ(got[2], 200);
}

TEST(RenderJob, TheBackgroundGoesUnderThePicture) {
    KPTR<FBUF> source = new FBUF(4, 1);
    source->Row(0)[0] = 0;           // clear: takes the colour
    source->Row(0)[1] = 0xFF102030;  // opaque: stays
    source->Row(0)[2] = 0x80402010;  // half: the colour shows through
    source->Row(0)[3] = 0x00000000;
    KPTR<FBUF> target = new FBUF(4, 1);
    const std::uint32_t colour = 0xFF8080FF;
    RENDER_JOB(source.get(), target.get(), MAT4{}, true, 0, nullptr, &colour);
    EXPECT_EQ(target->Row(0)[0], colour);
    EXPECT_EQ(target->Row(0)[1], 0xFF102030u);
    // Each byte gains (colour byte x (255 - 128) + 128) >> 8.
    const auto under = [](std::uint32_t c) { return (c * 127 + 128) >> 8; };
    EXPECT_EQ(target->Row(0)[2],
              MakePixel(0x80 + under(0xFF), 0x40 + under(0x80), 0x20 + under(0x80), 0x10 + under(0xFF)));
    EXPECT_EQ(target->Row(0)[3], colour);
}

}  // namespace
}  // namespace fw::titler
