#pragma once

// A job that renders a source frame buffer into a target through a 4x4 projective matrix, one
// row or column a step, so that it can run at once or over idle time. A source pixel (c, r) goes
// to x = (c m00 + r m10 + m30) / w, y = (c m01 + r m11 + m31) / w with w = c m03 + r m13 + m33.
//
// Modes: 0 nearest pixel (a plain scaling when the matrix neither turns nor shears), 1 bilinear,
// 2 and 3 a separable warp, rows then columns (columns first when the matrix turns by more than
// 45 degrees), with a pyramid of halved lines against aliasing where it shrinks; 4 is taken as 1.
// All per-pixel work is in fixed point: 16.16 positions, 15-bit fractions, 16-bit samples.

#include <cstdint>
#include <vector>

#include "platform/object/gdi_types.h"
#include "titler/klang/kobj.h"
#include "titler/model/geometry/vectors.h"

namespace fw::titler {

class FBUF;

class RENDER_JOB {
public:
    // The clip is cut to the target's rectangle; without a background colour nothing is put
    // under the picture. With `run_now` the job runs before the constructor returns.
    RENDER_JOB(FBUF* source, FBUF* target, const MAT4& matrix, bool run_now, int mode,
               const RECT* clip = nullptr, const std::uint32_t* background = nullptr, bool show_wait = false);
    ~RENDER_JOB();
    RENDER_JOB(const RENDER_JOB&) = delete;
    RENDER_JOB& operator=(const RENDER_JOB&) = delete;

    // 1 while there is more to do, 0 when finished.
    int Step();
    void Run(bool show_wait = false);
    // Whether the destination asks for a second pass (only an output board's buffer does).
    bool NeedsSecondPass() const { return false; }
    int State() const { return _state; }

    // out[i] = a + (b + c i) / (d + e i) for i = 0 ... n, in 16.16.
    static void FillPositions(std::int32_t* out, int n, double a, double b, double c, double d, double e);
    // Resamples `input` (a samples) at the 16.16 positions X[0 ... n] into n outputs; `border`
    // is the value beyond the ends, or -1 for the end samples themselves.
    static void ResampleLine(const std::int32_t* positions, const std::int16_t* input, int a,
                             std::int16_t* output, int n, int border);
    // Halves a line of 2a - 1 or 2a samples into a samples with a smoothing kernel.
    static void HalveLine(const std::int16_t* x, std::int16_t* y, int a);

    enum : int {
        kSetUp = 0,
        kRowPass = 1,
        kColumnPass = 2,
        kTransposedRows = 3,
        kTransposedColumns = 4,
        kMapRows = 5,
        kScaleRows = 6,
        kBackground = 8,
        kFinish = 9,
        kDone = 10,
    };

private:
    void SetUp();
    void ChooseMethod();
    // One line of the first pass: source row `line` (columns when transposed) into an
    // intermediate row, through matrix `m`.
    void FirstPass(int line, const MAT4& m, bool transposed);
    // One intermediate column into a target column.
    void SecondPass(int column, const MAT4& m);
    void MapRow(int y);
    void ScaleRow(int y);
    void CompositeBackground();
    void FreeWork();

    KPTR<FBUF> _source, _target, _intermediate, _temporary, _saved_target;
    MAT4 _matrix;
    std::uint32_t _background = 0;
    bool _has_background = false;
    int _state = kSetUp, _counter = 0, _mode = 0;
    RECT _clip{0, 0, 0, 0};
    bool _wait_shown = false;
    std::vector<std::int16_t> _in[4], _out[4];
    std::vector<std::int32_t> _x, _y;
};

}  // namespace fw::titler
