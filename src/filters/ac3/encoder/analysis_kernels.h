#pragma once

// The vector kernel of the encoder's input analysis, chosen at run time for the processor, with the
// same results on every level: each channel's sums taken in the same order, no fused multiply-add.

namespace fw::ac3enc {

// A second-order section, y = b0 x + b1 x1 + b2 x2 - a2 y2 - a1 y1, and the state of one channel's.
struct Section {
    double b0, b1, b2, a1, a2;
};
struct SectionState {
    double x1, x2, y1, y2;
};

// The input filter and a cascade of two high-pass sections for `channels` channels (at most 8) over
// one block of 256 samples, the channels side by side. in[n][c] holds sample n of channel c. The
// input filter gives y = gain x - s and then s = keep s + leak_gain x; y goes to filtered[n][c] and
// through the sections, whose largest magnitude over each quarter block goes to quarter[c][q].
// The states are read and left for the next block.
void ConditionChannels(const double (*in)[8], int channels, double gain, double keep, double leak_gain,
                       const Section* sections, double* filter_state, SectionState (*section_state)[2],
                       double (*filtered)[8], double (*quarter)[4]);

}  // namespace fw::ac3enc
