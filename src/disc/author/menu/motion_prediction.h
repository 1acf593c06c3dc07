#pragma once

// Motion-compensated prediction of the still-menu encoder, and the block activity that its mode
// decisions compare. Pictures are 4:2:0 plane sets: luma `width` x height, chroma half each way.
// Frame pictures address whole frames; a field picture addresses one field of frame-sized planes.

#include <cstdint>

namespace fw::discmenu {

// Picture coding types and structures as the stream codes them.
enum PictureCodingType : int { kIntraPicture = 1, kPredictedPicture = 2, kBidirectionalPicture = 3 };
enum PictureStructure : int { kTopField = 1, kBottomField = 2, kFramePicture = 3 };

// Macroblock type bits.
enum MacroblockTypeBits : int {
    kMbIntra = 1,
    kMbPattern = 2,
    kMbBackward = 4,
    kMbForward = 8,
    kMbQuant = 16,
};

// Motion types: frame_motion_type in frame pictures, field_motion_type in field pictures.
enum MotionType : int {
    kMotionField = 1,  // frame pictures: two field predictions; field pictures: one
    kMotionFrame = 2,  // frame pictures only
    kMotion16x8 = 2,   // field pictures only: upper and lower 16 x 8 halves
    kMotionDualPrime = 3,
};

// The three planes of a picture and its height in frame lines (luma); rows are packed, the luma
// plane `width` bytes a row and the chroma planes half that. Predictions that reach past an edge
// take the edge's samples.
struct PlaneSet {
    uint8_t* plane[3] = {};
    int height = 0;
};

// What the prediction needs to know of one macroblock. Vectors are in half samples:
// `vectors`[r][s][t] is vector r (0 first, 1 second), direction s (0 forward, 1 backward),
// component t (0 horizontal, 1 vertical); `field_selects`[r][s] the reference field (0 top, 1
// bottom); `dual_prime` the differential vector of dual-prime prediction.
struct MacroblockInfo {
    int macroblock_type = 0;
    int motion_type = kMotionFrame;
    int vectors[2][2][2] = {};
    int field_selects[2][2] = {};
    int dual_prime[2] = {};
    // Coding decisions of the encoder, not read by the prediction.
    int dct_type = 0;  // 1: field DCT
    int coded_block_pattern = 0;
    bool skipped = false;
};

// The geometry and coding state that a prediction pass works in.
struct PredictionGeometry {
    int width = 0;   // coded width in pixels
    int height = 0;  // height of the picture as coded in its structure (a field picture's is half)
    int picture_coding_type = kPredictedPicture;
    int picture_structure = kFramePicture;
    bool top_field_first = true;  // dual prime in frame pictures needs the field order
};

// Activity of a 16 x 16 block: the sum of squares less the square of the sum over 256, in unsigned
// 32-bit arithmetic. `stride` is the distance between rows in bytes.
uint32_t BlockVariance16(const uint8_t* block, int stride);

// The prediction of the 16 x 16 macroblock at (x, y) (luma samples, in the picture's structure)
// into `current`. Intra macroblocks are not predicted; a macroblock of a P picture without the
// forward bit is predicted from the forward reference with zero vectors, as a skipped one is.
// An unknown motion type predicts nothing (the encoder refuses it before).
void PredictMacroblock(const PlaneSet& forward, const PlaneSet& backward, const PlaneSet& current, int width,
                       int x, int y, int picture_coding_type, int picture_structure, int macroblock_type,
                       int motion_type, bool second_field, const int vectors[2][2][2],
                       const int field_selects[2][2], const int dual_prime[2], bool top_field_first = true);

// The prediction of a whole picture: every macroblock in raster order, entry k of `macroblocks`
// for the k-th.
void PredictPicture(const PlaneSet& forward, const PlaneSet& backward, const PlaneSet& current,
                    bool second_field, const MacroblockInfo* macroblocks, const PredictionGeometry& geometry);

}  // namespace fw::discmenu
