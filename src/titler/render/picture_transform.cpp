/*
 * Works backwards from the destination: each pixel centre goes through the inverse matrix into the
 * source and is sampled there, so enlarging leaves no holes. Results replace pixels rather than
 * blend with them, so the caller prepares the destination first.
 */
#include "titler/render/picture_transform.h"

#include <cmath>

#include "titler/render/fbuf.h"
#include "titler/render/pixel.h"

namespace fw::titler {

bool RenderThroughMatrix(const FBUF& source, const MAT4& m, FBUF& destination, int quality) {
    const double a = m[0], b = m[1], c = m[4], d = m[5], e = m[12], f = m[13];
    const double det = a * d - b * c;
    if (std::fabs(det) < 1e-12 || source.Width() == 0 || source.Height() == 0)
        return false;
    // The inverse: source = (dest - t) * M^-1.
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    const int sw = source.Width(), sh = source.Height();
    auto sample = [&](int x, int y) -> std::uint32_t {
        if (x < 0 || y < 0 || x >= sw || y >= sh)
            return 0;
        return source.Row(y)[x];
    };
    for (int y = 0; y < destination.Height(); ++y) {
        std::uint32_t* row = destination.Row(y);
        for (int x = 0; x < destination.Width(); ++x) {
            // The halves convert between pixel indexes and centres. With a pure shift of 3,
            // destination pixel 3 gives px 0.5 and sx 0, exactly source pixel 0.
            const double px = x + 0.5 - e, py = y + 0.5 - f;
            const double sx = px * ia + py * ic - 0.5, sy = px * ib + py * id - 0.5;
            // One pixel of slack lets edge pixels mix with the transparent zeros that sample gives
            // outside the source.
            if (sx < -1 || sy < -1 || sx > sw || sy > sh)
                continue;
            if (quality == 0) {
                const int nx = static_cast<int>(std::floor(sx + 0.5)), ny = static_cast<int>(std::floor(sy + 0.5));
                if (nx >= 0 && ny >= 0 && nx < sw && ny < sh)
                    row[x] = source.Row(ny)[nx];
                continue;
            }
            // Floor, not a cast, keeps the weight positive left of the source: sx -0.25 gives x0
            // -1 and fx 192.
            const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
            const int fx = static_cast<int>((sx - x0) * 256), fy = static_cast<int>((sy - y0) * 256);
            const std::uint32_t p00 = sample(x0, y0), p01 = sample(x0 + 1, y0);
            const std::uint32_t p10 = sample(x0, y0 + 1), p11 = sample(x0 + 1, y0 + 1);
            std::uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                auto ch = [shift](std::uint32_t p) { return int((p >> shift) & 0xFF); };
                const int top = ch(p00) * (256 - fx) + ch(p01) * fx;
                const int bottom = ch(p10) * (256 - fx) + ch(p11) * fx;
                // The weights multiply to 65536 in total, so adding 32768 rounds before the shift;
                // four samples of 255 give 255 again.
                const int v = (top * (256 - fy) + bottom * fy + 32768) >> 16;
                out |= std::uint32_t(v & 0xFF) << shift;
            }
            if (out)
                row[x] = out;
        }
    }
    return true;
}

}  // namespace fw::titler
