/*
 * Marks the see-through region around a seed in a byte mask, paints it in one colour, and measures
 * the bounds of pixels that reach an alpha threshold. Fill works through a stack of row spans and
 * asks Open about the pixels; since marked neighbours no longer count there, the fill climbs soft
 * edges from low alpha to high. Mask and colour carry the result to PaintMarked, so Fill comes
 * first.
 */
#include "titler/control/alpha_fill.h"

#include <algorithm>

namespace fw::titler {

AlphaFill::AlphaFill(const ButtonPicture& picture)
    : _picture(picture), _width(picture.width), _height(picture.height),
      _mask(std::size_t(picture.width) * std::size_t(picture.height), 0) {}

bool AlphaFill::Open(int x, int y) const {
    if (Marked(x, y))
        return false;
    const std::uint8_t a = Alpha(x, y);
    if (a <= 4)
        return true;
    if (a == 255)
        return false;
    const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
    for (int i = 0; i < 4; ++i) {
        const int nx = x + dx[i], ny = y + dy[i];
        if (nx < 0 || ny < 0 || nx >= _width || ny >= _height || Marked(nx, ny))
            continue;
        // With alphas 0, 100, 200, 255 in a row and the seed on 0, marking 0 leaves 100 without a
        // lower unmarked neighbour, so it opens, then 200 does; 255 stops the fill.
        if (Alpha(nx, ny) < a)
            return false;
    }
    return true;
}

void AlphaFill::Fill(int column, int row, std::uint32_t colour) {
    if (column < 0 || row < 0 || column >= _width || row >= _height || Alpha(column, row) == 255)
        return;
    _colour = colour;
    std::fill(_mask.begin(), _mask.end(), 0);
    if (!Open(column, row))
        return;
    // A row y still to scan, the columns x1 to x2 it was reached from, and the direction d of
    // travel.
    struct Span { int y, x1, x2, d; };
    std::vector<Span> stack;
    auto push = [&](int y, int x1, int x2, int d) {
        if (y >= 0 && y < _height)
            stack.push_back({y, x1, x2, d});
    };
    push(row + 1, column, column, 1);
    push(row, column, column, -1);
    while (!stack.empty()) {
        const Span span = stack.back();
        stack.pop_back();
        const int y = span.y;
        for (int k = span.x1; k <= span.x2 && k < _width; ++k) {
            if (!Open(k, y))
                continue;
            int end = k;
            while (end < _width && Open(end, y))
                Mark(end++, y);
            --end;
            push(y + span.d, k, end, span.d);
            // A run reaching past the parent span may touch open pixels back in the row it came
            // from, so the overhang is scanned the other way too.
            if (end > span.x2)
                push(y - span.d, span.x2 + 1, end, -span.d);
            k = end;
        }
        int s = span.x1;
        for (int x = span.x1 - 1; x >= 0 && Open(x, y); --x) {
            Mark(x, y);
            s = x;
        }
        if (s < span.x1) {
            push(y + span.d, s, span.x1 - 1, span.d);
            push(y - span.d, s, span.x1 - 1, -span.d);
        }
    }
}

void AlphaFill::PaintMarked() {
    for (int y = 0; y < _height; ++y) {
        std::uint8_t* row = _picture.Row(y);
        for (int x = 0; x < _width; ++x) {
            if (!Marked(x, y))
                continue;
            std::uint8_t* pixel = row + 4 * x;
            // The colour 0x80332211 is stored as the hex bytes 33, 22, 11, 80.
            pixel[0] = std::uint8_t(_colour >> 16);
            pixel[1] = std::uint8_t(_colour >> 8);
            pixel[2] = std::uint8_t(_colour);
            pixel[3] = std::uint8_t(_colour >> 24);
        }
    }
}

RECT AlphaBounds(const ButtonPicture& picture, int threshold) {
    // Starts inside out so that the first hit sets all four sides; without a hit it stays so, and
    // the test at the end answers the empty rectangle.
    RECT bounds{picture.width, picture.height, 0, 0};
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* row = picture.Row(y);
        for (int x = 0; x < picture.width; ++x) {
            if (row[4 * x + 3] < threshold)
                continue;
            bounds.left = std::min<LONG>(bounds.left, x);
            bounds.right = std::max<LONG>(bounds.right, x + 1);
            bounds.top = std::min<LONG>(bounds.top, y);
            bounds.bottom = std::max<LONG>(bounds.bottom, y + 1);
        }
    }
    if (bounds.right <= bounds.left || bounds.bottom <= bounds.top)
        return RECT{0, 0, 0, 0};
    return bounds;
}

}  // namespace fw::titler
