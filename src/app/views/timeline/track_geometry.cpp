/*
 * Computes the rectangles and lines a row draws from its arguments alone, keeping no state.
 * Divisions truncate, and right and bottom edges are exclusive, so the -1 terms on clip edges
 * leave the last column and row free.
 */
#include "app/views/timeline/track_geometry.h"

#include <algorithm>

namespace fw::track_geometry {

namespace {

RECT Make(int left, int top, int right, int bottom) {
    RECT r{};
    r.left = left, r.top = top, r.right = right, r.bottom = bottom;
    return r;
}

RECT CentredOn(const RECT& r, int cx, int cy) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    return Make(cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h);
}

}  // namespace

// A base of 80 x 60 made for a height of 60, in a row of 90, becomes 90 high and then 160 wide for
// widescreen or 120 otherwise; the final width comes from the height alone. A home height of 0
// skips the scaling and its division.
RECT ThumbnailRect(const RECT& base, int row_height, int home_height, bool widescreen) {
    RECT r = base;
    const int w = base.right - base.left, h = base.bottom - base.top;
    if (home_height > 0 && row_height != home_height) {
        r.right = r.left + row_height * w / home_height;
        r.bottom = r.top + h * row_height / home_height;
    }
    const int height = r.bottom - r.top;
    r.right = r.left + (widescreen ? height * 16 / 9 : height * 4 / 3);
    return r;
}

ClipRects LayOutClip(const RECT& clip, const RECT& thumbnail) {
    ClipRects out;
    const int w = thumbnail.right - thumbnail.left;
    out.thumbnail = Make(clip.left, thumbnail.top, std::min(clip.left + w, static_cast<int>(clip.right)),
                         thumbnail.bottom);
    out.body = Make(clip.left, 0, clip.right - 1, clip.bottom - 1);
    return out;
}

TransitionRects LayOutTransition(const RECT& clip, const RECT& picture, const RECT& frame) {
    const int cx = (clip.left + clip.right) / 2, cy = (clip.top + clip.bottom) / 2;
    return {CentredOn(picture, cx, cy), CentredOn(frame, cx, cy), Make(clip.left, 0, clip.right - 1, clip.bottom - 1)};
}

// A clip from row 0 to 60 gives a middle of 29: the bands cover rows 0 to 28 and 29 to 58,
// touching without overlap.
Bands TransitionBands(const RECT& clip) {
    const int middle = (clip.top + clip.bottom) / 2 - 1;
    return {Make(clip.left, clip.top, clip.right - 1, middle), Make(clip.left, middle, clip.right - 1, clip.bottom - 1)};
}

RECT EffectIconRect(int index, int client_bottom) {
    const int left = index * kEffectIconW + 1;
    return Make(left, client_bottom - kEffectIconH - 1, left + kEffectIconW, client_bottom - 1);
}

// The lines fall to the last row inside the rectangle. In one 100 wide and 60 high at the origin,
// the V turns at (50, 59).
std::vector<Line> CrossFade(const RECT& r, int y1, int y2, bool two_way, bool start_matches, bool end_matches) {
    const int b = r.bottom - 1;
    const Line fade_out{{r.left, y1}, {r.right, b}}, fade_in{{r.left, b}, {r.right, y2}};
    if (!two_way) return {fade_out, fade_in};
    if (start_matches && end_matches) {
        const POINT mid{(r.left + r.right) / 2, b};
        return {Line{{r.left, y1}, mid}, Line{mid, {r.right, y2}}};
    }
    return {start_matches ? fade_out : fade_in};
}

RECT KeyframeHandle(int x, int y) { return Make(x - 2, y - 2, x + 3, y + 3); }

}  // namespace fw::track_geometry
