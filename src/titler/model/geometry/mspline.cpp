/*
 * Finds the handles of a smooth cubic spline by repeated sweeps: handles start at their knots, and
 * each sweep recomputes them from their neighbours' newest values until the largest change is
 * small. The ends are fixed by knots beyond the run, joined when it is closed, or left free.
 */
#include "titler/model/geometry/mspline.h"

#include <algorithm>
#include <cmath>

namespace fw::titler {

namespace {
constexpr int kJump = 1, kLine = 2, kTcb = 11;
constexpr double kSettled = 0.001;
constexpr int kMostPasses = 16;
}  // namespace

void MsplineSolve(const MsplineRun& run, std::vector<double>& in, std::vector<double>& out) {
    const std::vector<double>& v = run.values;
    const int m = int(v.size()) - 1;
    in.assign(v.begin(), v.end());
    out.assign(v.begin(), v.end());
    if (m < 1)
        return;
    if (m == 1) {
        // One segment is a straight line with handles at its thirds: values 0 and 3 give 1 and 2.
        out[0] = (2 * v[0] + v[1]) / 3;
        in[1] = (v[0] + 2 * v[1]) / 3;
        return;
    }
    auto h = [&](int j) { return j < m ? run.intervals[j] : run.intervals[m - 1]; };
    const bool closed = run.closed;
    const bool fixed_start =
        !closed && run.has_before && run.start_code != kJump && run.start_code != kTcb;
    const bool fixed_end = !closed && run.end_code != 0 && run.end_code != kJump && run.end_code != kTcb;
    // After a line its slope carries on for a third of its length; after other codes the value
    // before is mirrored across the knot.
    if (fixed_start)
        out[0] = v[0] + (v[0] - run.before) * (run.start_code == kLine ? 1.0 / 3 : 1.0);
    if (fixed_end)
        in[m] = v[m] - (run.after - v[m]) * (run.end_code == kLine ? 1.0 / 3 : 1.0);

    auto interior = [&](double value, double a, double b, double next_in, double previous_out, double& new_in,
                        double& new_out) {
        // The intervals a before and b after the knot must not be zero. With a = b = 1, value 3,
        // next_in 5 and previous_out 1, the handles are 2 and 4.
        const double s = (a + b) * (a + b);
        new_in = (s * value - a * a * next_in + b * b * previous_out) / (2 * b * (a + b));
        new_out = (s * value + a * a * next_in - b * b * previous_out) / (2 * a * (a + b));
    };
    for (int pass = 0; pass < kMostPasses; ++pass) {
        double change = 0;
        auto set = [&](double& slot, double value) {
            change = std::max(change, std::fabs(value - slot));
            slot = value;
        };
        for (int j = 1; j < m; ++j) {
            double new_in, new_out;
            interior(v[j], h(j - 1), h(j), in[j + 1], out[j - 1], new_in, new_out);
            set(in[j], new_in);
            set(out[j], new_out);
        }
        if (closed) {
            double new_in, new_out;
            interior(v[m], h(m - 1), h(0), in[1], out[m - 1], new_in, new_out);
            set(in[m], new_in);
            set(out[0], new_out);
        } else {
            // A free end gives its segment a zero third derivative, so it bends evenly.
            if (!fixed_start)
                set(out[0], in[1] + (v[0] - v[1]) / 3);
            if (!fixed_end)
                set(in[m], out[m - 1] + (v[m] - v[m - 1]) / 3);
        }
        if (change <= kSettled)
            break;
    }
}

}  // namespace fw::titler
