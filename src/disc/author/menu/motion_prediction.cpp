#include "disc/author/menu/motion_prediction.h"

#include <algorithm>

namespace fw::discmenu {
namespace {

// One rectangular prediction out of one field or frame of one plane. Rows are addressed in the
// units of the prediction: `field` < 0 addresses the whole frame, 0 and 1 the top or bottom field.
struct PlaneView {
    const uint8_t* base;
    int width;   // of the plane
    int height;  // of the plane (frame lines)
    int field;

    int Rows() const { return field < 0 ? height : height / 2; }
    uint8_t At(int x, int y) const {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, Rows() - 1);
        const int line = field < 0 ? y : 2 * y + field;
        return base[static_cast<size_t>(line) * width + x];
    }
};

struct Target {
    uint8_t* base;
    int width;
    int field;

    uint8_t& At(int x, int y) const {
        const int line = field < 0 ? y : 2 * y + field;
        return base[static_cast<size_t>(line) * width + x];
    }
};

// w x h samples at (x, y) of `dst`, from `src` displaced by (dx, dy) half samples; `average`
// rounds the result together with what `dst` holds already.
void PredictBlock(const PlaneView& src, const Target& dst, int x, int y, int w, int h, int dx, int dy,
                  bool average) {
    const int sx = x + (dx >> 1);
    const int sy = y + (dy >> 1);
    const bool half_x = (dx & 1) != 0;
    const bool half_y = (dy & 1) != 0;
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            int value;
            const int a = src.At(sx + c, sy + r);
            if (half_x && half_y) {
                value = (a + src.At(sx + c + 1, sy + r) + src.At(sx + c, sy + r + 1) +
                         src.At(sx + c + 1, sy + r + 1) + 2) >>
                        2;
            } else if (half_x) {
                value = (a + src.At(sx + c + 1, sy + r) + 1) >> 1;
            } else if (half_y) {
                value = (a + src.At(sx + c, sy + r + 1) + 1) >> 1;
            } else {
                value = a;
            }
            uint8_t& out = dst.At(x + c, y + r);
            out = static_cast<uint8_t>(average ? (out + value + 1) >> 1 : value);
        }
    }
}

// A chroma vector component of 4:2:0 from a luma one: halved, toward zero.
int HalveTowardZero(int v) {
    return v / 2;
}

// One prediction in all three planes: `h` luma rows at luma (x, y) in the addressing of `src_field`
// and `dst_field`.
void PredictAllPlanes(const PlaneSet& src, int src_field, const PlaneSet& dst, int dst_field, int width,
                      int height, int x, int y, int h, const int vector[2], bool average) {
    for (int p = 0; p < 3; ++p) {
        const bool chroma = p > 0;
        const int pw = chroma ? width / 2 : width;
        const int ph = chroma ? height / 2 : height;
        const PlaneView view{src.plane[p], pw, ph, src_field};
        const Target target{dst.plane[p], pw, dst_field};
        if (chroma) {
            PredictBlock(view, target, x / 2, y / 2, 8, h / 2, HalveTowardZero(vector[0]),
                         HalveTowardZero(vector[1]), average);
        } else {
            PredictBlock(view, target, x, y, 16, h, vector[0], vector[1], average);
        }
    }
}

// A scaled vector of dual-prime prediction: (v * m) / 2, half-way values away from zero.
int ScaleDualPrime(int v, int m) {
    return (v * m + (v > 0 ? 1 : 0)) >> 1;
}

}  // namespace

uint32_t BlockVariance16(const uint8_t* block, int stride) {
    uint32_t s = 0;
    uint32_t q = 0;
    const uint8_t* p = block;
    for (int row = 0; row < 16; ++row) {
        for (int i = 0; i < 16; ++i) {
            const uint32_t v = p[i];
            s += v;
            q += v * v;
        }
        p += stride;
    }
    return q - ((s * s) >> 8);
}

void PredictMacroblock(const PlaneSet& forward, const PlaneSet& backward, const PlaneSet& current, int width,
                       int x, int y, int picture_coding_type, int picture_structure, int macroblock_type,
                       int motion_type, bool second_field, const int vectors[2][2][2],
                       const int field_selects[2][2], const int dual_prime[2], bool top_field_first) {
    if ((macroblock_type & kMbIntra) != 0) {
        return;
    }
    const bool frame_picture = picture_structure == kFramePicture;
    const int own_parity = picture_structure == kBottomField ? 1 : 0;
    int directions = macroblock_type & (kMbForward | kMbBackward);
    int type = motion_type;
    int zero_vectors[2][2][2] = {};
    int zero_selects[2][2] = {{own_parity, own_parity}, {own_parity, own_parity}};
    if (picture_coding_type == kPredictedPicture && (directions & kMbForward) == 0) {
        // No motion compensation: the same place of the reference, of the same parity.
        directions = kMbForward;
        type = frame_picture ? kMotionFrame : kMotionField;
        vectors = zero_vectors;
        field_selects = zero_selects;
    }
    const int height = current.height;
    bool average = false;
    for (int s = 0; s < 2; ++s) {
        if ((directions & (s == 0 ? kMbForward : kMbBackward)) == 0) {
            continue;
        }
        const PlaneSet& reference = s == 0 ? forward : backward;
        if (frame_picture) {
            if (type == kMotionFrame) {
                PredictAllPlanes(reference, -1, current, -1, width, height, x, y, 16, vectors[0][s], average);
            } else if (type == kMotionField) {
                for (int parity = 0; parity < 2; ++parity) {
                    PredictAllPlanes(reference, field_selects[parity][s], current, parity, width, height, x,
                                     y / 2, 8, vectors[parity][s], average);
                }
            } else if (type == kMotionDualPrime && s == 0) {
                // Each field: its own parity with the vector, averaged with the other parity with
                // the vector scaled to the distance between the fields and corrected.
                const int* v = vectors[0][0];
                for (int parity = 0; parity < 2; ++parity) {
                    const int m = (parity == 0) == top_field_first ? 1 : 3;
                    const int derived[2] = {ScaleDualPrime(v[0], m) + dual_prime[0],
                                            ScaleDualPrime(v[1], m) + dual_prime[1] + (parity == 0 ? -1 : 1)};
                    PredictAllPlanes(reference, parity, current, parity, width, height, x, y / 2, 8, v,
                                     false);
                    PredictAllPlanes(reference, 1 - parity, current, parity, width, height, x, y / 2, 8,
                                     derived, true);
                }
            } else {
                return;
            }
        } else {
            // A field picture: the second field of a P frame may refer to the first field, which
            // lies in the picture being predicted.
            auto source = [&](int select) -> const PlaneSet& {
                return picture_coding_type == kPredictedPicture && second_field && select != own_parity
                           ? current
                           : reference;
            };
            if (type == kMotionField) {
                const int select = field_selects[0][s];
                PredictAllPlanes(source(select), select, current, own_parity, width, height, x, y, 16,
                                 vectors[0][s], average);
            } else if (type == kMotion16x8) {
                for (int half = 0; half < 2; ++half) {
                    const int select = field_selects[half][s];
                    PredictAllPlanes(source(select), select, current, own_parity, width, height, x,
                                     y + 8 * half, 8, vectors[half][s], average);
                }
            } else if (type == kMotionDualPrime && s == 0) {
                const int* v = vectors[0][0];
                const int derived[2] = {ScaleDualPrime(v[0], 1) + dual_prime[0],
                                        ScaleDualPrime(v[1], 1) + dual_prime[1] + (own_parity == 0 ? -1 : 1)};
                PredictAllPlanes(reference, own_parity, current, own_parity, width, height, x, y, 16, v,
                                 false);
                PredictAllPlanes(source(1 - own_parity), 1 - own_parity, current, own_parity, width, height,
                                 x, y, 16, derived, true);
            } else {
                return;
            }
        }
        average = true;
    }
}

void PredictPicture(const PlaneSet& forward, const PlaneSet& backward, const PlaneSet& current,
                    bool second_field, const MacroblockInfo* macroblocks,
                    const PredictionGeometry& geometry) {
    int k = 0;
    for (int y = 0; y < geometry.height; y += 16) {
        for (int x = 0; x < geometry.width; x += 16) {
            const MacroblockInfo& mb = macroblocks[k];
            PredictMacroblock(forward, backward, current, geometry.width, x, y, geometry.picture_coding_type,
                              geometry.picture_structure, mb.macroblock_type, mb.motion_type, second_field,
                              mb.vectors, mb.field_selects, mb.dual_prime, geometry.top_field_first);
            ++k;
        }
    }
}

}  // namespace fw::discmenu
