/*
 * Flood-fills the hollow around a seed point into a byte mask, then rewrites the picture in place
 * from that mask. FillFromCentre picks the seed and hands over to FillFrom, which clears the mask
 * and lets SeedFill mark what Fillable accepts. BuildResult has to run last, because it overwrites
 * the alpha values that steer the fill.
 */
#include "titler/render/interior_fill.h"

#include "common/bitmap/dib.h"

namespace fw::titler {

namespace {
constexpr std::uint8_t kEmptyAlpha = 4;
}

InteriorFill::InteriorFill(fw::Dib& picture) : _picture(picture) {
    _width = picture.Width();
    _height = picture.Height();
    _box = RECT{0, 0, _width, _height};
    _mask.assign(std::size_t(_width) * std::size_t(_height), 0);
}

std::uint8_t InteriorFill::Alpha(int x, int y) const { return _picture.RowAddress(y)[x * 4 + 3]; }

// The answer depends on what is marked so far: a pixel refused now can be accepted once its lower
// neighbours are filled. Along a row of alphas 0, 80, 200, 120, 0 filled from the left, 80 is
// taken, but 200 is refused because the unmarked 120 is lower, so the fill stops at the crest
// instead of running down the outer side.
bool InteriorFill::Fillable(int x, int y) const {
    if (Marked(x, y))
        return false;
    const std::uint8_t a = Alpha(x, y);
    if (a <= kEmptyAlpha)
        return true;
    if (a == 255)
        return false;
    // Into an anti-aliased edge only where no unfilled neighbour is lower.
    const int dx[4] = {-1, 0, 1, 0}, dy[4] = {0, 1, 0, -1};
    for (int i = 0; i < 4; ++i) {
        const int nx = x + dx[i], ny = y + dy[i];
        if (nx < _box.left || nx >= _box.right || ny < _box.top || ny >= _box.bottom)
            continue;
        if (!Marked(nx, ny) && Alpha(nx, ny) < a)
            return false;
    }
    return true;
}

void InteriorFill::SeedFill(int seed_x, int seed_y) {
    // Scan-line seed fill: spans of (row, left, right, direction), each extended and marked
    // left and right, the next row pushed in the same direction and overhangs back.
    auto push = [&](int y, int l, int r, int d) {
        if (y + d >= _box.top && y + d < _box.bottom)
            _stack.insert(_stack.end(), {y, l, r, d});
    };
    auto mark = [&](int x, int y) { _mask[std::size_t(y) * _width + std::size_t(x)] = 255; };
    push(seed_y, seed_x, seed_x, 1);
    // Popped first, this entry visits the seed row itself (seed_y + 1 - 1); the entry below it on
    // the stack then continues downwards.
    push(seed_y + 1, seed_x, seed_x, -1);
    while (!_stack.empty()) {
        const int d = _stack.back(), x2 = _stack[_stack.size() - 2], x1 = _stack[_stack.size() - 3];
        const int y = _stack[_stack.size() - 4] + d;
        _stack.resize(_stack.size() - 4);
        const int right = _box.right - 1;
        int x = x1;
        for (; x >= _box.left && Fillable(x, y); --x)
            mark(x, y);
        int left = x + 1;
        bool filling = x < x1;
        if (filling) {
            if (left < x1)
                push(y, left, x1 - 1, -d);
            x = x1 + 1;
        }
        do {
            if (filling) {
                for (; x <= right && Fillable(x, y); ++x)
                    mark(x, y);
                push(y, left, x - 1, d);
                if (x > x2 + 1)
                    push(y, x2 + 1, x - 1, -d);
            }
            filling = true;
            // Skips blocked pixels under the parent span, so that one parent can start several
            // separate spans in this row.
            for (++x; x <= x2 && !Fillable(x, y); ++x) {
            }
            left = x;
        } while (x <= x2);
    }
}

void InteriorFill::BuildResult() {
    const std::uint32_t b = (_colour >> 16) & 0xFF, g = (_colour >> 8) & 0xFF, r = _colour & 0xFF;
    for (int y = 0; y < _height; ++y) {
        std::uint8_t* row = _picture.RowAddress(y);
        for (int x = 0; x < _width; ++x) {
            std::uint8_t* p = row + x * 4;
            if (!Marked(x, y)) {
                p[0] = p[1] = p[2] = p[3] = 0;
                continue;
            }
            const std::uint32_t a = p[3];
            if (a == 0) {
                p[0] = std::uint8_t(b), p[1] = std::uint8_t(g), p[2] = std::uint8_t(r);
                p[3] = std::uint8_t(_colour >> 24);
                continue;
            }
            // An edge pixel gets the complement of its alpha: 55 gives k = 200, and a colour
            // channel of 255 becomes 255 * 200 >> 8 = 199.
            const std::uint32_t k = 255 - a;
            p[0] = std::uint8_t(b * k >> 8), p[1] = std::uint8_t(g * k >> 8), p[2] = std::uint8_t(r * k >> 8);
            p[3] = std::uint8_t(k);
        }
    }
}

bool InteriorFill::FillFrom(int x, int y, std::uint32_t colour) {
    if (_picture.BitCount() != 32 || x < 0 || y < 0 || x >= _width || y >= _height)
        return false;
    // An opaque seed has nothing to fill and leaves the picture as it was.
    if (Alpha(x, y) == 255)
        return true;
    _colour = colour;
    std::fill(_mask.begin(), _mask.end(), 0);
    // A partly transparent seed with a lower neighbour is refused too; the mask then stays empty
    // and BuildResult clears the whole picture.
    if (Fillable(x, y))
        SeedFill(x, y);
    BuildResult();
    return true;
}

bool InteriorFill::FillFromCentre(std::uint32_t colour) {
    RECT content = _picture.GetAlphaRect();
    if (content.right <= content.left || content.bottom <= content.top)
        content = _picture.GetRect();
    return FillFrom((content.left + content.right) / 2, (content.top + content.bottom) / 2, colour);
}

}  // namespace fw::titler
