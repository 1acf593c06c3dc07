#pragma once

// The vector kernels of the layer III hybrid filterbank, chosen at run time for the processor, with
// the same results on every level: sums of products taken in the same order, no fused
// multiply-add.

namespace fw::mpeg {

// The long-block inverse transform of the subbands from 0 to below `subbands`, rounded up to whole
// vectors (the subbands past it must hold zeros), all with one window, several subbands at a time;
// returns the number of subbands done.
// `spectrum` holds 18 values per subband; `cosines[k][n]` is the weight of value k in output n
// (rows of 20); `window` the 36-point window. Output i of subband sb plus overlap[i][sb] goes to
// time[i][sb], negated for odd i of odd sb, and the second half of the outputs becomes the
// overlap.
int HybridLong(const float* spectrum, int subbands, const float (*cosines)[20], const float* window,
                float (*overlap)[32], float (*time)[32]);

// The same for short blocks: each subband's values are three interleaved windows of six,
// `cosines[n][k]` the weight of value k in output n of a window, `window` the 12-point window.
int HybridShort(const float* spectrum, int subbands, const float (*cosines)[6], const float* window,
                float (*overlap)[32], float (*time)[32]);

}  // namespace fw::mpeg
