/*
 * Blurs a plane of 16-bit coverage with a triangular filter, first along its rows and then along
 * its columns. BlurStep keeps its progress in the plane and handles one line per call, passing it
 * to FractionalBlurLine. That blends two whole-width results from TriangleBlurLine to get a width
 * in between. Callers repeat BlurStep with the same radius and aspect until it returns 1.
 */
#include "titler/model/geometry/coverage_blur.h"

#include <algorithm>
#include <vector>

namespace fw::titler {

void TriangleBlurLine(std::uint16_t* output, const std::uint16_t* input, int count, int n) {
    if (count <= 0)
        return;
    n = std::max(n, 1);
    // Rings sized to the length asked, so no length or line overruns a fixed buffer.
    std::vector<std::int64_t> inputs(n, 0), sums(n, 0);
    std::int64_t box = 0, total = 0;
    int at = 0;
    const std::int64_t weight = std::int64_t(n) * n;
    auto feed = [&](std::int64_t x) {
        box += x - inputs[at];
        inputs[at] = x;
        total += box - sums[at];
        sums[at] = box;
        at = at + 1 == n ? 0 : at + 1;
    };
    int written = 0;
    auto emit = [&] {
        if (written < count)
            output[written++] = std::uint16_t(total / weight);
    };
    // These n - 1 copies of the first input, then the n - 1 samples below, fill both rings, so the
    // first sum written is centred on input 0.
    for (int i = 0; i < n - 1; ++i)
        feed(input[0]);
    // A line shorter than the filter is clamped on both sides.
    auto sample = [&](int i) { return input[std::min(i, count - 1)]; };
    for (int i = 0; i < n - 1; ++i)
        feed(sample(i));
    for (int i = n - 1; i < count; ++i) {
        feed(input[i]);
        emit();
    }
    while (written < count) {
        feed(input[count - 1]);
        emit();
    }
}

void FractionalBlurLine(const std::uint16_t* input, int count, std::uint16_t* output, std::int32_t radius) {
    if (count <= 0)
        return;
    const int h = std::max(FixedInt(radius), 1);
    // The lowest fraction bit is dropped by the shift below, so a fraction of 1 would give the
    // second line no weight.
    const bool second = (FixedFraction(radius) & ~1) != 0;
    std::vector<std::uint16_t> first_line(count), second_line(second ? count : 0);
    TriangleBlurLine(first_line.data(), input, count, h);
    if (!second) {
        std::copy(first_line.begin(), first_line.end(), output);
        return;
    }
    TriangleBlurLine(second_line.data(), input, count, h + 1);
    // Radius 2.5 is 163840, so h is 2 and f is 16384, an even mix of widths 2 and 3. Fifteen bits
    // keep the product of a 16-bit difference and f within an int.
    const int f = (radius >> 1) & 0x7FFF;
    for (int i = 0; i < count; ++i) {
        const int a = first_line[i], b = second_line[i];
        output[i] = std::uint16_t(a + (((b - a) * f) >> 15));
    }
}

int BlurStep(CoveragePlane& plane, double radius, double aspect) {
    const double row_radius = radius / aspect, column_radius = radius;
    // An empty scratch marks a plane not yet started, so the radius and size checks run before any
    // row is touched.
    if (plane.phase == 1 && plane.index == 0 && plane.scratch.empty()) {
        if (radius < 1 || row_radius < 1 || plane.row_count <= 0 || plane.columns <= 0) {
            plane.phase = 0;
            return 1;
        }
        plane.scratch.assign(plane.row_count, 0);
    }
    if (plane.phase == 1) {
        if (plane.index < plane.row_count) {
            std::uint16_t* row = plane.rows[plane.index++];
            FractionalBlurLine(row, plane.columns, row, FixedOf(row_radius));
            return 0;
        }
        plane.phase = 2;
        plane.index = 0;
    }
    // Entered in the same call that finds the rows used up, so that call already blurs column 0.
    if (plane.phase == 2) {
        if (plane.index < plane.columns) {
            const int column = plane.index++;
            for (int r = 0; r < plane.row_count; ++r)
                plane.scratch[r] = plane.rows[r][column];
            FractionalBlurLine(plane.scratch.data(), plane.row_count, plane.scratch.data(), FixedOf(column_radius));
            for (int r = 0; r < plane.row_count; ++r)
                plane.rows[r][column] = plane.scratch[r];
            return 0;
        }
        plane.scratch.clear();
        plane.scratch.shrink_to_fit();
        plane.phase = 0;
    }
    return 1;
}

}  // namespace fw::titler
