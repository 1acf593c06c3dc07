#include "titler/ui/view/render_job.h"

#include <algorithm>
#include <cmath>

#include "titler/render/fbuf.h"

namespace fw::titler {

RENDER_JOB::RENDER_JOB(FBUF* source, FBUF* target, const MAT4& source_to_target, int mode, const RECT& clip,
                       std::uint32_t background)
    : _source(source), _target(target), _mode(mode), _background(background) {
    if (!source_to_target.Inverse(&_inverse))
        _inverse = MAT4{};
    _clip = clip;
    if (_target) {
        _clip.left = std::max<LONG>(_clip.left, 0);
        _clip.top = std::max<LONG>(_clip.top, 0);
        _clip.right = std::min<LONG>(_clip.right, _target->Width());
        _clip.bottom = std::min<LONG>(_clip.bottom, _target->Height());
    }
    _row = _clip.top;
    if (!_source || !_target || _clip.left >= _clip.right)
        _row = _clip.bottom;
}

namespace {

std::uint32_t Lerp(std::uint32_t a, std::uint32_t b, int weight) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
        out |= std::uint32_t((ca * (256 - weight) + cb * weight) >> 8) << shift;
    }
    return out;
}

}  // namespace

int RENDER_JOB::Step() {
    if (Done())
        return 0;
    const int width = _source->Width(), height = _source->Height();
    const int end = std::min<int>(_clip.bottom, _row + kBandRows);
    for (; _row < end; ++_row) {
        std::uint32_t* out = _target->Row(_row);
        for (int x = _clip.left; x < _clip.right; ++x) {
            const DPOINT at = _inverse.Apply(DPOINT{x + 0.5, _row + 0.5});
            const double sx = at.x - 0.5, sy = at.y - 0.5;
            if (_mode == 4) {
                const int ix = int(std::floor(at.x)), iy = int(std::floor(at.y));
                out[x] = ix < 0 || iy < 0 || ix >= width || iy >= height ? _background : _source->Row(iy)[ix];
                continue;
            }
            const int ix = int(std::floor(sx)), iy = int(std::floor(sy));
            if (ix < -1 || iy < -1 || ix >= width || iy >= height) {
                out[x] = _background;
                continue;
            }
            const int x0 = std::clamp(ix, 0, width - 1), x1 = std::clamp(ix + 1, 0, width - 1);
            const int y0 = std::clamp(iy, 0, height - 1), y1 = std::clamp(iy + 1, 0, height - 1);
            const int wx = int((sx - ix) * 256), wy = int((sy - iy) * 256);
            const std::uint32_t top = Lerp(_source->Row(y0)[x0], _source->Row(y0)[x1], wx);
            const std::uint32_t bottom = Lerp(_source->Row(y1)[x0], _source->Row(y1)[x1], wx);
            out[x] = Lerp(top, bottom, wy);
        }
    }
    return Done() ? 0 : 1;
}

void RENDER_JOB::Run() {
    while (Step()) {
    }
}

}  // namespace fw::titler
