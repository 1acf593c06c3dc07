#pragma once

// The red-eye correction component: finds the red pupils in a block of pixels and darkens them,
// in place. Served as a class of the module "RedEyeFix.dll".

#include <cstdint>

#include "platform/object/guid.h"
#include "platform/object/module.h"
#include "platform/object/unknown.h"

inline constexpr CLSID CLSID_RedEyeCorrection = fw::MakeGuid("{575F4865-AD93-4456-9838-E121566A993F}");

struct IRedEyeCorrection : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{B26FF444-F29E-492E-B09C-CDAD844BEA8A}");

    // Corrects a block of `width` x `height` pixels of 3 or 4 bytes each (blue, green, red order),
    // rows `stride` bytes apart, from `source` into `target` (which may be the same memory).
    // E_POINTER for missing pixels, E_INVALIDARG for a size, stride or pixel size it does not take.
    virtual HRESULT Correct(const BYTE* source, BYTE* target, LONG width, LONG height, LONG stride,
                            LONG bytes_per_pixel) = 0;
};

namespace fw::redeye {

// How red a pixel must be to count as part of a red eye: its redness, red minus the larger of
// green and blue, relative to its brightness.
struct RedeyeTuning {
    int min_red = 80;           // red channel at least this
    double min_redness = 0.50;  // (r - max(g, b)) / r at least this
};

// Darkens the red pupils of one pixel block in place: pixels that are plainly red become the
// grey of their green and blue, so that the pupil turns dark and keeps its highlights. Pixels
// next to a red one with a weaker red cast are softened by half, so the edge does not show.
// Returns the number of pixels changed.
int CorrectBlock(BYTE* pixels, int width, int height, int stride, int bytes_per_pixel,
                 const RedeyeTuning& tuning = {});

const ModuleRecord& RedeyeModule();

}  // namespace fw::redeye
