#pragma once

// A job that composes one frame buffer into another through a matrix from source pixels to
// destination pixels, a band of rows at a time, inside a clip rectangle of the destination.
// Mode 0 resamples with bilinear weights, mode 4 takes the nearest source pixel (the quick form
// used when a picture is wanted at once). Destination pixels that map outside the source take
// the background value.

#include <cstdint>

#include "platform/object/gdi_types.h"
#include "titler/klang/kobj.h"
#include "titler/model/geometry/vectors.h"

namespace fw::titler {

class FBUF;

class RENDER_JOB {
public:
    RENDER_JOB(FBUF* source, FBUF* target, const MAT4& source_to_target, int mode, const RECT& clip,
               std::uint32_t background);
    // 1 while rows are left, 0 when the job is complete.
    int Step();
    // Runs to completion.
    void Run();
    // Whether the destination asks for a second pass (only an output board's buffer does).
    bool NeedsSecondPass() const { return false; }
    bool Done() const { return _row >= _clip.bottom; }

    static constexpr int kBandRows = 32;

private:
    KPTR<FBUF> _source, _target;
    MAT4 _inverse;
    int _mode;
    RECT _clip;
    std::uint32_t _background;
    int _row;
};

}  // namespace fw::titler
