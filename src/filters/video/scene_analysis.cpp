/*
 * Shrinks each picture to a grid of mean block values and looks for scene starts in how those
 * grids change over time. For each frame the caller takes a slot with NextSlot, has FillSignature
 * write it, then calls Decide, which compares that slot with the one before. Signatures sit in a
 * ring of five, while the differences and brightness levels of the last five frames sit in two
 * shifting windows. The verdict concerns the middle of the window, so two later frames are known
 * by then.
 */
#include "filters/video/scene_analysis.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/video/frame_descriptor.h"
#include "platform/graph/formats.h"

namespace fw::video {

// Setting the same grid again keeps the history, so this may be called repeatedly during a run.
void SceneAnalysis::SetGrid(int columns, int rows) {
    if (columns == _columns && rows == _rows)
        return;
    _columns = columns;
    _rows = rows;
    Reset();
}

// Keeps the grid but drops all history, and frame numbering restarts at 0. Emptying the ring
// invalidates slot pointers handed out earlier; the next NextSlot builds a zeroed ring.
void SceneAnalysis::Reset() {
    _cells = std::max(0, _columns) * std::max(0, _rows);
    _dark_cooldown = false;
    _last_cut = 0;
    _analysed = 0;
    std::fill(std::begin(_d), std::end(_d), 0);
    std::fill(std::begin(_m), std::end(_m), 0);
    _ring.clear();
    _index = 0;
}

uint8_t* SceneAnalysis::Slot(int k) {
    // The second modulo handles negative steps: with _index 0 and k -1, the remainder -1 becomes
    // 4, the last slot.
    const int index = ((_index + k) % 5 + 5) % 5;
    return _ring.data() + size_t(index) * size_t(_cells);
}

uint8_t* SceneAnalysis::NextSlot() {
    if (_ring.empty()) {
        // The extra byte keeps the ring non-empty even with zero cells, so the empty test marks
        // only a ring not yet built.
        _ring.assign(size_t(_cells) * 5 + 1, 0);
        _index = 0;
    }
    _index = (_index + 1) % 5;
    return Slot(0);
}

namespace {

// Where pixel (x, y), counted from the top, lies in an RGB bitmap.
const uint8_t* RgbPixel(const BITMAPINFOHEADER& h, const uint8_t* bits, int x, int y, int bytes) {
    // Bitmap lines are padded to four bytes: 161 pixels of 24 bits take 483 bytes, so the stride
    // is 484.
    const int stride = ((h.biBitCount * h.biWidth + 7) / 8 + 3) & ~3;
    const int rows = std::abs(h.biHeight);
    // A positive height means the bottom line is stored first, so y is flipped; a negative one
    // means top-down.
    const int line = h.biHeight < 0 ? y : rows - 1 - y;
    return bits + ptrdiff_t(line) * stride + ptrdiff_t(x) * bytes;
}

}  // namespace

void SceneAnalysis::FillSignature(const BITMAPINFOHEADER& h, const uint8_t* colours, const uint8_t* bits,
                                  size_t size, uint8_t* slot) const {
    if (_cells == 0 || bits == nullptr)
        return;
    const uint32_t c = h.biCompression;
    const int area = kBlock * kBlock;
    const int cols = _columns, rows = _rows;
    const int line_pixels = cols * kBlock;
    if (c == MakeFourcc('I', '4', '2', '0') || c == MakeFourcc('Y', 'V', '1', '2') || c == MakeFourcc('I', 'Y', 'U', 'V')) {
        // Lines of the real width, so that other widths do not shear.
        const int stride = std::max(h.biWidth, line_pixels);
        if (size < size_t(stride) * rows * kBlock)
            return;
        for (int r = 0; r < rows; ++r)
            for (int col = 0; col < cols; ++col) {
                int sum = 0;
                for (int y = 0; y < kBlock; ++y) {
                    const uint8_t* p = bits + size_t(r * kBlock + y) * stride + size_t(col) * kBlock;
                    for (int x = 0; x < kBlock; ++x)
                        sum += p[x];
                }
                slot[r * cols + col] = uint8_t(sum / area);
            }
        return;
    }
    if (c == MakeFourcc('Y', 'U', 'Y', '2')) {
        // Lines of the real length: a picture whose width is not a multiple of 8, or whose lines are
        // padded (the size tells), must not shear.
        int stride = std::max(h.biWidth, line_pixels) * 2;
        // With width 162, height 120 and an image size of 39360, the stride becomes 328 instead of
        // 324. Clearing the lowest bit keeps it even.
        if (h.biSizeImage > 0 && h.biHeight != 0)
            stride = std::max(stride, int(h.biSizeImage / DWORD(std::abs(h.biHeight))) & ~1);
        if (size < size_t(stride) * rows * kBlock)
            return;
        for (int r = 0; r < rows; ++r)
            for (int col = 0; col < cols; ++col) {
                int sum = 0;
                for (int y = 0; y < kBlock; ++y) {
                    const uint8_t* p = bits + size_t(r * kBlock + y) * stride + size_t(col) * kBlock * 2;
                    // Luma occupies the even bytes of YUY2, hence the step of two.
                    for (int x = 0; x < kBlock; ++x)
                        sum += p[2 * x];
                }
                slot[r * cols + col] = uint8_t(sum / area);
            }
        return;
    }
    if (c != kFourccRgb && c != 3 /* BI_BITFIELDS */)
        return;
    const int bytes = h.biBitCount == 16 ? 2 : h.biBitCount == 24 ? 3 : h.biBitCount == 32 ? 4 : 1;
    const int stride = ((h.biBitCount * h.biWidth + 7) / 8 + 3) & ~3;
    // The size must cover the full height, not just the grid's lines, because in a bottom-up
    // bitmap the top lines lie at the end of the buffer.
    if (h.biWidth < cols * kBlock || std::abs(h.biHeight) < rows * kBlock ||
        size < size_t(stride) * size_t(std::abs(h.biHeight)))
        return;
    bool five_five_five = c == kFourccRgb && h.biBitCount == 16;  // BI_RGB 16-bit is 5-5-5
    if (c == 3 && h.biBitCount == 16) {
        if (h.biClrUsed != 3 || colours == nullptr)
            return;
        uint32_t masks[3];
        // Copied rather than cast, since a byte pointer promises no alignment for 32-bit reads.
        std::memcpy(masks, colours, sizeof(masks));
        if (masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F)
            five_five_five = false;
        else if (masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F)
            five_five_five = true;
        else
            return;
    }
    if (h.biBitCount == 32)
        ;  // four bytes a pixel: read as the colour bytes, alpha left out
    else if (h.biBitCount != 24 && h.biBitCount != 16 && h.biBitCount != 8)
        return;
    if (h.biBitCount == 8 && colours == nullptr)
        return;
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < cols; ++col) {
            int sum = 0;
            for (int y = 0; y < kBlock; ++y)
                for (int x = 0; x < kBlock; ++x) {
                    const uint8_t* p = RgbPixel(h, bits, col * kBlock + x, r * kBlock + y, bytes);
                    switch (h.biBitCount) {
                        case 24:
                        case 32:
                            sum += p[0] + p[1] + p[2];
                            break;
                        case 8: {
                            // Palette entries are four bytes long, so the table must reach the
                            // highest index used in the picture.
                            const uint8_t* e = colours + size_t(p[0]) * 4;
                            sum += e[0] + e[1] + e[2];
                            break;
                        }
                        default: {
                            const int v = p[0] | p[1] << 8;
                            // Each channel is moved to the top of a byte, its low bits left zero.
                            // White in 5-5-5, 0x7FFF, gives 248 three times, so a white block
                            // averages 248, not 255.
                            sum += five_five_five ? (v & 0x1F) * 8 + ((v >> 2) & 0xF8) + ((v >> 7) & 0xF8)
                                                  : (v & 0x1F) * 8 + ((v >> 3) & 0xFC) + ((v >> 8) & 0xF8);
                            break;
                        }
                    }
                }
            slot[r * cols + col] = uint8_t(sum / (area * 3));
        }
}

int SceneAnalysis::Decide() {
    if (_cells == 0 || _ring.empty()) {
        // The frame still counts, so later results keep matching the caller's frame numbers.
        ++_analysed;
        return -1;
    }
    const uint8_t* current = Slot(0);
    const uint8_t* previous = Slot(-1);
    int64_t difference = 0, brightness = 0;
    for (int i = 0; i < _cells; ++i) {
        difference += std::min(255, std::abs(int(current[i]) - int(previous[i])));
        brightness += current[i];
    }
    const int d = int(difference / _cells);
    const int b = int(brightness / _cells);
    // Index 4 is the newest frame and index 2 the candidate, with two neighbours on either side.
    std::move(_d + 1, _d + 5, _d);
    std::move(_m + 1, _m + 5, _m);
    _d[4] = d;
    _m[4] = b;
    const int n = _analysed++;
    if (n == 2)
        return 0;
    if (n < 4)
        return -1;
    const int candidate = n - 2;
    // A repeated frame gives a zero difference amid motion, which would make its neighbour look
    // like a peak. Differences of 10, 0, 12 become 10, 11, 12, and the patched value stays in the
    // window for later calls.
    if (_d[3] == 0 && _d[2] > kThreshold / 2 && _d[4] > kThreshold / 2)
        _d[3] = (_d[2] + _d[4]) / 2;
    int votes = 0;
    // Three of the four neighbours must lie more than 13 below the candidate. With 2, 3, 40, 38, 4
    // the second peak withholds its vote, yet the other three suffice.
    for (const int other : {_d[0], _d[1], _d[3], _d[4]})
        votes += _d[2] - other > kThreshold;
    bool cut = votes >= kVotes;
    // After a cut, the dark test stays off until the newest frame is brighter than 37, so one long
    // black passage is not reported repeatedly. Cuts by votes are unaffected.
    if (_dark_cooldown) {
        if (b > kDarkLevel * 3 / 2)
            _dark_cooldown = false;
    } else if (_m[2] <= kDarkLevel && _m[2] <= _m[1] && _m[2] <= _m[3] && _d[3] - _d[2] <= kThreshold) {
        cut = true;
    }
    // Set before the adjacency check below, so a cut dropped there starts the cooldown too.
    if (cut)
        _dark_cooldown = true;
    // Two consecutive frames cannot both start a scene. Zero means no cut yet, which is
    // unambiguous because candidates begin at 2.
    if (_last_cut != 0 && candidate == _last_cut + 1)
        cut = false;
    if (!cut)
        return -1;
    _last_cut = candidate;
    return candidate;
}

}  // namespace fw::video
