/*
 * Draws a source buffer into a target through a projective matrix, as a state machine that handles
 * one line per Step, so a caller can run it at once or spread it over time. The set-up step picks
 * a method: direct row mapping, plain row scaling, or two passes that resample rows into an
 * intermediate buffer and then its columns into the target. The passes turn the matrix into 16.16
 * source positions with FillPositions and feed them to ResampleLine one channel at a time.
 * Afterwards the background is laid under the result, a temporary target is copied back and the
 * work buffers are freed. Source points are row vectors, so x = (c m00 + r m10 + m30) / (c m03 + r
 * m13 + m33).
 */
#include "titler/ui/view/render_job.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include "platform/ui/wnd.h"
#include "titler/render/fbuf.h"

namespace fw::titler {
namespace {

// One source sample in 16.16 fixed point, the unit of the position arrays and of the steps between
// them.
constexpr std::int32_t kOne = 0x10000;
constexpr int kLevels = 9;  // the line and eight halvings
constexpr int kMargin = 4;  // pixels a pass span reaches beyond the line's ends

double M(const MAT4& m, int row, int column) {
    return m.m[row][column];
}

// The matrix with its rows 0 and 1 exchanged: it maps the transposed source.
MAT4 SwapRows(const MAT4& m) {
    // Exchanging the rows swaps the roles of source column and source row while the target
    // coordinates stay put, so the same pass formulas serve both orientations.
    MAT4 swapped = m;
    for (int j = 0; j < 4; ++j)
        std::swap(swapped.m[0][j], swapped.m[1][j]);
    return swapped;
}

// Truncates towards zero and saturates at the 32-bit limits, so an infinite or huge quotient
// becomes a far-away position and does not overflow the cast.
std::int32_t ToFixed(double v) {
    const double f = std::trunc(v * kOne);
    return std::int32_t(std::clamp(f, double(INT_MIN), double(INT_MAX)));
}

// The limit of 1e9 leaves room in an int for the margin added to a span's ends, and it also
// catches the infinities of a vanishing divisor.
int Truncate(double v) {
    return int(std::clamp(std::trunc(v), -1e9, 1e9));
}

// A line cut to [0, limit): the part of the source it comes from is cut with it, at the source
// position `cut_at(edge)`; `rising` tells which end of the source maps to the lower end.
struct Span {
    int start = 0, end = 0;  // target pixels, end exclusive
    int from = 0, to = 0;    // source samples, to exclusive
};

// The fraction has 15 bits, 0 to 32767: from 0 to 200 with 16384 gives 100.
std::int16_t Interpolate(int a, int b, int fraction) {
    return std::int16_t(a + (((b - a) * fraction) >> 15));
}

}  // namespace

RENDER_JOB::RENDER_JOB(FBUF* source, FBUF* target, const MAT4& matrix, bool run_now, int mode,
                       const RECT* clip, const std::uint32_t* background, bool show_wait)
    : _source(source), _target(target), _matrix(matrix), _mode(mode) {
    if (_target)
        _clip = RECT{0, 0, _target->Width(), _target->Height()};
    if (clip && _target) {
        // Intersecting with the target's bounds lets the row methods write to the whole clip
        // without further checks.
        _clip.left = std::max(_clip.left, clip->left), _clip.top = std::max(_clip.top, clip->top);
        _clip.right = std::min(_clip.right, clip->right), _clip.bottom = std::min(_clip.bottom, clip->bottom);
    }
    if (background)
        _background = *background, _has_background = true;
    // With nothing to read or nowhere to write the job starts out finished: the first Step returns
    // 0 and the background is not laid either.
    if (!_source || !_target || _source->Width() <= 0 || _source->Height() <= 0 ||
        _clip.left >= _clip.right || _clip.top >= _clip.bottom)
        _state = kDone;
    if (run_now)
        Run(show_wait);
}

RENDER_JOB::~RENDER_JOB() {
    FreeWork();
}

void RENDER_JOB::FreeWork() {
    _intermediate = nullptr;
    _temporary = nullptr;
    for (auto& line : _in)
        line = {};
    for (auto& line : _out)
        line = {};
    _x = {}, _y = {};
}

void RENDER_JOB::Run(bool show_wait) {
    // The cursor is created at most once, after a step that leaves the job in a line-by-line
    // state, and goes when Run returns. The range test relies on the order of the state constants.
    std::optional<CWaitCursor> wait;
    while (Step())
        if (show_wait && !wait && _state >= kRowPass && _state <= kMapRows)
            wait.emplace();
}

void RENDER_JOB::ChooseMethod() {
    // Mode 4 is handled as mode 1, which maps rows with bilinear blending.
    if (_mode == 4)
        _mode = 1;
    const MAT4& m = _matrix;
    const bool plain = M(m, 0, 1) == 0 && M(m, 1, 0) == 0;
    // The plain scaling is only right without perspective.
    const bool affine = M(m, 0, 3) == 0 && M(m, 1, 3) == 0 && M(m, 3, 3) == 1;
    if (_mode == 0)
        _state = plain && affine ? kScaleRows : kMapRows;
    else if (_mode == 2 || _mode == 3)
        _state = std::min(std::fabs(M(m, 0, 0)), std::fabs(M(m, 1, 1))) <
                         std::min(std::fabs(M(m, 1, 0)), std::fabs(M(m, 0, 1)))
                     ? kTransposedRows
                     : kRowPass;
    else
        _state = kMapRows;
}

void RENDER_JOB::SetUp() {
    const bool two_pass = _mode == 2 || _mode == 3;
    // The second pass writes target columns over their full height, so a partial clip needs a
    // buffer of its own. The row methods stay within the clip by themselves.
    if (two_pass && (_clip.left != 0 || _clip.top != 0 || _clip.right != _target->Width() ||
                     _clip.bottom != _target->Height())) {
        // The clip rectangle becomes a buffer of its own, the matrix moved with it.
        _saved_target = _target;
        _temporary = new FBUF(_clip.right - _clip.left, _clip.bottom - _clip.top);
        _target = _temporary;
        const double left = _clip.left, top = _clip.top;
        for (int i = 0; i < 4; ++i) {
            // Subtracting left times the w column shifts the result after the perspective
            // division. For left = 100, a point with x = 300 and w = 2 lands at (300 - 200) / 2 =
            // 50 where it was at 150.
            _matrix.m[i][0] -= left * _matrix.m[i][3];
            _matrix.m[i][1] -= top * _matrix.m[i][3];
        }
    }
    // Must follow the matrix change above, and must come before the allocations, which depend on
    // the chosen state.
    ChooseMethod();
    // One length covers both passes, since each line buffer holds source samples at one time and
    // target pixels at another.
    const int n = std::max({_source->Width(), _source->Height(), _target->Width(), _target->Height()});
    if (_state == kRowPass || _state == kTransposedRows) {
        const int rows = _state == kRowPass ? _source->Height() : _source->Width();
        // As wide as the target and with one row per source line: after the first pass x is final
        // and just y is still in source terms.
        _intermediate = new FBUF(_target->Width(), rows);
        _intermediate->Fill(0);
        for (auto& line : _in)
            line.assign(std::size_t(n) + 1, 0);
        for (auto& line : _out)
            line.assign(std::size_t(n) + 1, 0);
        // FillPositions writes one entry more than the number of pixels, because ResampleLine
        // takes differences between neighbours.
        _x.assign(std::size_t(n) + 2, 0);
    } else {
        _x.assign(std::size_t(n) + 2, 0);
        _y.assign(std::size_t(n) + 2, 0);
    }
    _counter = 0;
}

// Returns 1 while another call is needed and 0 once the job is done; calls after that return 0 and
// do nothing.
int RENDER_JOB::Step() {
    switch (_state) {
        case kSetUp:
            SetUp();
            return 1;
        case kRowPass:
        case kTransposedRows: {
            const bool transposed = _state == kTransposedRows;
            const int lines = transposed ? _source->Width() : _source->Height();
            if (_counter < lines) {
                FirstPass(_counter++, transposed ? SwapRows(_matrix) : _matrix, transposed);
                return 1;
            }
            // The counter is shared by both passes and has to restart at 0 for the columns.
            _counter = 0;
            _state = transposed ? kTransposedColumns : kColumnPass;
            return 1;
        }
        case kColumnPass:
        case kTransposedColumns:
            if (_counter < _intermediate->Width()) {
                SecondPass(_counter++, _state == kTransposedColumns ? SwapRows(_matrix) : _matrix);
                return 1;
            }
            _state = kBackground;
            return 1;
        case kMapRows:
        case kScaleRows: {
            const RECT clip = _temporary ? RECT{0, 0, _target->Width(), _target->Height()} : _clip;
            const int y = clip.top + _counter++;
            if (y < clip.bottom) {
                if (_state == kMapRows)
                    MapRow(y);
                else
                    ScaleRow(y);
                return 1;
            }
            _state = kBackground;
            return 1;
        }
        case kBackground:
            CompositeBackground();
            _state = kFinish;
            return 1;
        case kFinish:
            if (_temporary && _saved_target) {
                const POINT origin{0, 0};
                // The temporary holds the clip area from its own origin, so it is copied to _clip
                // in the real target. _target must be switched back before FreeWork drops the
                // temporary.
                _saved_target->Copy(*_temporary, &_clip, &origin);
                _target = _saved_target;
                _saved_target = nullptr;
            }
            FreeWork();
            _state = kDone;
            return 0;
        default:
            return 0;
    }
}

// Fills out[0] to out[n], both included, with a + (b + c i) / (d + e i) in 16.16. For a doubling,
// b = 0, c = -1, d = -2 and e = 0 give steps of 0.5, so out[3] is 1.5, or 0x18000.
void RENDER_JOB::FillPositions(std::int32_t* out, int n, double a, double b, double c, double d, double e) {
    const std::int64_t base = ToFixed(a);
    const auto put = [&](int i, std::int64_t value) {
        out[i] = std::int32_t(std::clamp<std::int64_t>(base + value, INT_MIN, INT_MAX));
    };
    if (e != 0) {
        std::int64_t numerator = ToFixed(b), denominator = ToFixed(d);
        const std::int64_t step_n = ToFixed(c), step_d = ToFixed(e);
        for (int i = 0; i <= n; ++i) {
            // Where the denominator vanishes the point lies at infinity: far outside any line.
            const std::int64_t q =
                denominator == 0 ? (numerator >= 0 ? INT_MAX : INT_MIN)
                                 : std::clamp<std::int64_t>(numerator * kOne / denominator, INT_MIN, INT_MAX);
            put(i, q);
            numerator += step_n, denominator += step_d;
        }
        return;
    }
    if (d == 0) {
        for (int i = 0; i <= n; ++i)
            put(i, INT_MAX);
        return;
    }
    // With a constant divisor the positions are linear and one division is enough. The truncated
    // step loses less than 1/65536 of a sample per pixel, under 0.03 after 1920 pixels.
    std::int64_t value = ToFixed(b / d);
    const std::int64_t step = ToFixed(c / d);
    for (int i = 0; i <= n; ++i, value += step)
        put(i, value);
}

// Writes a samples from at least 2a - 1 inputs, the highest index read being 2a - 2. Below 3
// outputs it returns with y untouched, as the end formulas need that many.
void RENDER_JOB::HalveLine(const std::int16_t* x, std::int16_t* y, int a) {
    if (a < 3)
        return;
    y[0] = std::int16_t((x[0] + x[1] + 1) >> 1);
    y[1] = std::int16_t((x[1] + 2 * x[2] + x[3] + 2) >> 2);
    for (int k = 2; k <= a - 3; ++k) {
        const int s = x[2 * k - 1] + x[2 * k + 1];
        // The weights -4, 4, 10, 12, 10, 4, -4 (the odd neighbours carry the tens) add up to 32,
        // so a flat line of 100 stays 100. The negative ones can push a result outside 0 to 255,
        // which is why samples are signed 16-bit.
        const int sum = -4 * x[2 * k - 4] + 4 * x[2 * k - 2] + (8 * s + (8 * s) / 4) + 12 * x[2 * k] +
                        4 * x[2 * k + 2] - 4 * x[2 * k + 4];
        y[k] = std::int16_t(sum / 32);
    }
    y[a - 2] = std::int16_t((x[2 * a - 5] + 2 * x[2 * a - 4] + x[2 * a - 3] + 2) >> 2);
    y[a - 1] = std::int16_t((x[2 * a - 3] + x[2 * a - 2] + 1) >> 1);
}

void RENDER_JOB::ResampleLine(const std::int32_t* positions, const std::int16_t* input, int a,
                              std::int16_t* output, int n, int border) {
    if (n <= 0 || a <= 0)
        return;
    // The levels: the line, then its halvings while they are longer than 2 samples.
    std::vector<std::int16_t> storage;
    const std::int16_t* level[kLevels] = {input};
    int length[kLevels] = {a};
    int levels = 1;
    const auto wide = [&](int i) { return std::llabs(std::int64_t(positions[i + 1]) - positions[i]) > kOne; };
    // Levels are built when the step at either end exceeds one sample. Where the divisor keeps its
    // sign, the step of a projective line grows or shrinks steadily, so its largest value is at an
    // end.
    if (wide(0) || wide(n - 1)) {
        // Sized once for all halvings together, because level[] keeps pointers into the storage
        // and a later growth would invalidate them.
        storage.resize(std::size_t(a) * 2 + kLevels * 2);
        std::size_t used = 0;
        for (int k = 1; k < kLevels; ++k) {
            const int halved = (length[k - 1] + 1) / 2;
            if (halved > 2 && length[k - 1] >= 2 * halved - 1) {
                std::int16_t* out = storage.data() + used;
                used += std::size_t(halved);
                HalveLine(level[k - 1], out, halved);
                level[k] = out, length[k] = halved;
            } else {
                level[k] = level[k - 1], length[k] = length[k - 1];
            }
        }
        levels = kLevels;
    }
    // Reads level i at a position given in samples of the full line. A negative border repeats the
    // end sample; any other value is blended in over one sample beyond either end and used alone
    // farther out.
    const auto sample = [&](int i, std::int64_t position) -> int {
        const std::int16_t* v = level[i];
        const int last = length[i] - 1;
        const std::int64_t p = position >> i;
        const std::int64_t whole = p >> 16;
        const int fraction = int((p >> 1) & 0x7FFF);
        if (p >= 0 && whole < last)
            return Interpolate(v[whole], v[whole + 1], fraction);
        if (whole == last)
            return border < 0 ? v[last] : Interpolate(v[last], border, fraction);
        if (whole > last)
            return border < 0 ? v[last] : border;
        // Between -1 and 0 the masked fraction counts up from -1: at -0.25 it is 0.75, so three
        // quarters come from the first sample.
        if (p >= -kOne)
            return border < 0 ? v[0] : Interpolate(border, v[0], fraction);
        return border < 0 ? v[0] : border;
    };
    // The level carries over from pixel to pixel, as neighbouring steps are usually close and the
    // loops below then have little to adjust.
    int i = 0;
    for (int k = 0; k < n; ++k) {
        int weight = 0;
        if (levels > 1) {
            std::int64_t s = std::llabs(std::int64_t(positions[k + 1]) - positions[k]) >> i;
            while (s < kOne && i > 0)
                s <<= 1, --i;
            // The base level stops at 7 since the blend also reads level i + 1, and 8 is the last
            // one.
            while (s >= 2 * kOne && i < 7)
                s >>= 1, ++i;
            if (s >= kOne && !(i == 7 && s >= 2 * kOne))
                weight = int((s - kOne) >> 1);
        }
        const int here = sample(i, positions[k]);
        output[k] =
            std::int16_t(weight ? here + ((weight * (sample(i + 1, positions[k]) - here)) >> 15) : here);
    }
}

// Resamples one source line along x into a row of the intermediate. With transposed set the line
// is a source column and m must already have its rows exchanged.
void RENDER_JOB::FirstPass(int line, const MAT4& m, bool transposed) {
    const int source_length = transposed ? _source->Height() : _source->Width();
    const int limit = _intermediate->Width();
    const double r = line;
    const auto x_of = [&](double c) {
        return (c * M(m, 0, 0) + r * M(m, 1, 0) + M(m, 3, 0)) /
               (c * M(m, 0, 3) + r * M(m, 1, 3) + M(m, 3, 3));
    };
    const auto c_of = [&](double x) {
        return (r * M(m, 1, 0) + M(m, 3, 0) - x * (r * M(m, 1, 3) + M(m, 3, 3))) /
               (x * M(m, 0, 3) - M(m, 0, 0));
    };
    const double x0 = x_of(0), x1 = x_of(source_length);
    // The ends are ordered here because a mirrored line maps its end to the left; rising remembers
    // which way it runs, for the cuts below.
    Span span{Truncate(std::min(x0, x1)) - kMargin, Truncate(std::max(x0, x1)) + kMargin, 0, source_length};
    const bool rising = x0 <= x1;
    if (span.start < 0) {
        // Cutting the target side also cuts the source to be read. With x = 2c - 10 and 100
        // samples, the line covers -10 to 190, and a cut at 0 gives from = 5.
        span.start = 0;
        if (rising)
            span.from = std::max(0, Truncate(c_of(0)));
        else
            span.to = std::min(Truncate(c_of(0)) + 1, source_length);
    }
    if (span.end > limit) {
        // The upper source bound is exclusive, hence the 1. In the same example a limit of 100
        // comes from sample 55, so to becomes 56.
        span.end = limit;
        if (rising)
            span.to = std::min(Truncate(c_of(limit)) + 1, source_length);
        else
            span.from = std::max(0, Truncate(c_of(limit)));
    }
    const int count = span.end - span.start;
    if (count <= 0 || span.to <= span.from) {
        _intermediate->WriteRow(line, 0, 0, 0, limit, nullptr, nullptr, nullptr, nullptr);
        return;
    }
    if (transposed)
        _source->ReadColumn(line, span.from, span.to, _in[0].data(), _in[1].data(), _in[2].data(),
                            _in[3].data());
    else
        _source->ReadRow(line, span.from, span.to, _in[0].data(), _in[1].data(), _in[2].data(),
                         _in[3].data());
    const double s = span.start;
    // Solves the x equation for the source column with x = start + i. Subtracting span.from makes
    // the positions relative to the samples just read into _in.
    FillPositions(_x.data(), count, -double(span.from),
                  r * M(m, 1, 0) + M(m, 3, 0) - s * (r * M(m, 1, 3) + M(m, 3, 3)),
                  -(r * M(m, 1, 3) + M(m, 3, 3)), s * M(m, 0, 3) - M(m, 0, 0), M(m, 0, 3));
    for (int channel = 0; channel < 4; ++channel)
        ResampleLine(_x.data(), _in[channel].data(), span.to - span.from, _out[channel].data(), count, 0);
    _intermediate->WriteRow(line, 0, span.start, span.end, limit, _out[0].data(), _out[1].data(),
                            _out[2].data(), _out[3].data());
}

// Resamples a column of the intermediate into the target. The source column is eliminated from the
// y equation with the first pass's formula, which leaves y as a function of the intermediate row
// and the fixed X.
void RENDER_JOB::SecondPass(int column, const MAT4& m) {
    const double X = column;
    const int rows = _intermediate->Height(), limit = _target->Height();
    const double m00 = M(m, 0, 0), m01 = M(m, 0, 1), m03 = M(m, 0, 3), m10 = M(m, 1, 0), m11 = M(m, 1, 1),
                 m13 = M(m, 1, 3), m30 = M(m, 3, 0), m31 = M(m, 3, 1), m33 = M(m, 3, 3);
    const auto y_of = [&](double r) {
        return (((m01 * m13 - m11 * m03) * r + (m01 * m33 - m03 * m31)) * X + (m11 * m00 - m01 * m10) * r +
                (m31 * m00 - m01 * m30)) /
               ((m13 * m00 - m03 * m10) * r + (m33 * m00 - m03 * m30));
    };
    // The row of the intermediate that target point (X, Y) comes from: (A + B Y) / (D + E Y).
    const double A = (m01 * m33 - m31 * m03) * X + (m31 * m00 - m01 * m30), B = m03 * m30 - m33 * m00;
    const double D = (m03 * m11 - m01 * m13) * X + (m01 * m10 - m00 * m11), E = m00 * m13 - m03 * m10;
    const auto r_of = [&](double y) { return (A + B * y) / (D + E * y); };
    const double y0 = y_of(0), y1 = y_of(rows);
    Span span{Truncate(std::min(y0, y1)) - kMargin, Truncate(std::max(y0, y1)) + kMargin, 0, rows};
    const bool rising = y0 <= y1;
    if (span.start < 0) {
        span.start = 0;
        if (rising)
            span.from = std::max(0, Truncate(r_of(0)));
        else
            span.to = std::min(Truncate(r_of(0)) + 1, rows);
    }
    if (span.end > limit) {
        span.end = limit;
        if (rising)
            span.to = std::min(Truncate(r_of(limit)) + 1, rows);
        else
            span.from = std::max(0, Truncate(r_of(limit)));
    }
    const int count = span.end - span.start;
    if (count <= 0 || span.to <= span.from) {
        _target->WriteColumn(column, 0, 0, 0, limit, nullptr, nullptr, nullptr, nullptr);
        return;
    }
    _intermediate->ReadColumn(column, span.from, span.to, _in[0].data(), _in[1].data(), _in[2].data(),
                              _in[3].data());
    const double s = span.start;
    // The same quotient as r_of, advanced from Y = start by one per pixel and made relative to the
    // first row read.
    FillPositions(_x.data(), count, -double(span.from), A + B * s, B, D + E * s, E);
    for (int channel = 0; channel < 4; ++channel)
        ResampleLine(_x.data(), _in[channel].data(), span.to - span.from, _out[channel].data(), count, 0);
    _target->WriteColumn(column, 0, span.start, span.end, limit, _out[0].data(), _out[1].data(),
                         _out[2].data(), _out[3].data());
}

void RENDER_JOB::MapRow(int y) {
    // The inverse of the projective mapping: [x y 1] N = [c r 1] / w.
    const MAT4& m = _matrix;
    const double a[3][3] = {{M(m, 0, 0), M(m, 0, 1), M(m, 0, 3)},
                            {M(m, 1, 0), M(m, 1, 1), M(m, 1, 3)},
                            {M(m, 3, 0), M(m, 3, 1), M(m, 3, 3)}};
    // Column 2 of the matrix plays no part, as the source is flat and the target has no depth. A
    // zero determinant means the picture is seen edge-on, and the row is cleared within the clip.
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    std::uint32_t* out = _target->Row(y);
    const int left = _clip.left, right = _clip.right, width = _source->Width(), height = _source->Height();
    if (det == 0) {
        std::fill(out + left, out + right, 0u);
        return;
    }
    double n[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Taking the indices cyclically gives each cofactor with its sign included, so no
            // alternating factor appears.
            const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
            n[i][j] = (a[i1][j1] * a[i2][j2] - a[i1][j2] * a[i2][j1]) / det;
        }
    const int count = right - left;
    const double Y = y, L = left;
    // Both fills share the same divisor, the w of the inverse mapping, and start at the clip's
    // left edge.
    FillPositions(_x.data(), count, 0, L * n[0][0] + Y * n[1][0] + n[2][0], n[0][0],
                  L * n[0][2] + Y * n[1][2] + n[2][2], n[0][2]);
    FillPositions(_y.data(), count, 0, L * n[0][1] + Y * n[1][1] + n[2][1], n[0][1],
                  L * n[0][2] + Y * n[1][2] + n[2][2], n[0][2]);
    for (int i = 0; i < count; ++i) {
        const std::int32_t c = _x[std::size_t(i)], r = _y[std::size_t(i)];
        // The arithmetic shift rounds down, so -0.5 becomes -1 and is rejected, where a division
        // would have given 0 and smeared the first column outwards.
        const int column = c >> 16, row = r >> 16;
        if (column < 0 || row < 0 || column >= width || row >= height) {
            out[left + i] = 0;
            continue;
        }
        if (_mode == 0) {
            out[left + i] = _source->Row(row)[column];
            continue;
        }
        const std::uint32_t fx = (std::uint32_t(c) >> 8) & 255, fy = (std::uint32_t(r) >> 8) & 255;
        // At the last column or row the neighbour is the pixel itself, which keeps the reads
        // inside the source.
        const int right_column = std::min(column + 1, width - 1), next_row = std::min(row + 1, height - 1);
        const std::uint32_t p00 = _source->Row(row)[column], p10 = _source->Row(row)[right_column];
        const std::uint32_t p01 = _source->Row(next_row)[column], p11 = _source->Row(next_row)[right_column];
        // The four weights add up to 65536, hence the shift by 16. With fx = 128 and fy = 0,
        // values of 100 and 200 blend to 150.
        const std::uint32_t w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w01 = (256 - fx) * fy,
                            w11 = fx * fy;
        std::uint32_t pixel = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const std::uint32_t sum = ((p00 >> shift) & 255) * w00 + ((p10 >> shift) & 255) * w10 +
                                      ((p01 >> shift) & 255) * w01 + ((p11 >> shift) & 255) * w11;
            pixel |= ((sum >> 16) & 255) << shift;
        }
        out[left + i] = pixel;
    }
}

void RENDER_JOB::ScaleRow(int y) {
    const MAT4& m = _matrix;
    std::uint32_t* out = _target->Row(y);
    const int width = _source->Width(), height = _source->Height();
    // Rows are sampled at the pixel's centre: at half size, y = 3 gives 3.5 / 0.5 = 7. A zero
    // scale yields -1, which sends the row to the clearing below and keeps the divisions by m00
    // and m11 from seeing zero.
    const double source_row = M(m, 1, 1) == 0 ? -1 : std::trunc((y + 0.5 - M(m, 3, 1)) / M(m, 1, 1));
    if (source_row < 0 || source_row >= height || M(m, 0, 0) == 0) {
        std::fill(out + _clip.left, out + _clip.right, 0u);
        return;
    }
    const std::uint32_t* in = _source->Row(int(source_row));
    // The running column is 64 bits wide, so stepping far past the source cannot wrap round to a
    // valid index.
    std::int64_t column = ToFixed((1 / M(m, 0, 0)) * (_clip.left - M(m, 3, 0)));
    const std::int64_t step = ToFixed(1 / M(m, 0, 0));
    for (int x = _clip.left; x < _clip.right; ++x, column += step) {
        const std::int64_t c = column >> 16;
        out[x] = c < 0 || c >= width ? 0 : in[c];
    }
}

// Lays the background under pixels whose colours are already multiplied by alpha, so the pixel is
// added whole and just the background is weighted by 255 - alpha. A background with zero alpha
// changes nothing.
void RENDER_JOB::CompositeBackground() {
    if (!_has_background || (_background >> 24) == 0)
        return;
    // A temporary target is still in use at this point and has its own origin, so the clip's
    // coordinates do not apply to it.
    const RECT area = _temporary ? RECT{0, 0, _target->Width(), _target->Height()} : _clip;
    for (int y = area.top; y < area.bottom; ++y) {
        std::uint32_t* row = _target->Row(y);
        for (int x = area.left; x < area.right; ++x) {
            const std::uint32_t p = row[x], alpha = p >> 24;
            if (alpha == 255)
                continue;
            if (alpha == 0) {
                row[x] = _background;
                continue;
            }
            std::uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const std::uint32_t sum =
                    ((p >> shift) & 255) + ((((_background >> shift) & 255) * (255 - alpha) + 128) >> 8);
                out |= std::min<std::uint32_t>(sum, 255) << shift;
            }
            row[x] = out;
        }
    }
}

}  // namespace fw::titler
