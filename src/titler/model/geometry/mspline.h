#pragma once

// The smooth interpolating spline through a run of knots, shared by keyframe splines and outline
// curves: the handles of a cubic that is tangent- and second-derivative-continuous at every knot.

#include <vector>

namespace fw::titler {

struct MsplineRun {
    // Knot values V0..Vm and the intervals h0..h(m-1) between them.
    std::vector<double> values;
    std::vector<double> intervals;
    // The code of the run's first knot and the value before it, for a fixed start.
    int start_code = 1;
    bool has_before = false;
    double before = 0;
    // The code of a knot after the run (0 when none) and its value, for a fixed end.
    int end_code = 0;
    double after = 0;
    bool closed = false;
};

// Handles per knot: out[j] leaves knot j, in[j] enters it. Codes: 1 jump, 2 line, 11 TCB.
void MsplineSolve(const MsplineRun& run, std::vector<double>& in, std::vector<double>& out);

}  // namespace fw::titler
