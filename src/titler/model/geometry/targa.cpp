/*
 * Turns Targa bytes in memory into 32-bit pixels, top row first. DecodeTarga checks the header,
 * steps over the id and colour map, then reads pixels through one shared position that its lambdas
 * and packet loop advance. A second lambda maps the running pixel number to its place in the
 * picture. Alpha is settled last, once all pixels are in. Refused data give null, not a partial
 * picture.
 */
#include "titler/model/geometry/targa.h"

#include <algorithm>

namespace fw::titler {

namespace {

constexpr std::size_t kHeaderSize = 18;
constexpr int kRunLengthTrueColour = 10;
// Larger pictures are refused rather than allocated from a header alone.
constexpr std::uint64_t kMostPixels = 64u * 1024 * 1024;

// Low byte first: 0x80, 0x02 gives 640. The caller must have checked that at + 1 lies inside the
// data.
unsigned Word(std::span<const std::uint8_t> d, std::size_t at) { return unsigned(d[at]) | unsigned(d[at + 1]) << 8; }

}  // namespace

std::unique_ptr<TargaPicture> DecodeTarga(std::span<const std::uint8_t> data) {
    if (data.size() < kHeaderSize)
        return nullptr;
    const unsigned id_length = data[0];
    const unsigned map_length = Word(data, 5);
    const unsigned map_entry_bits = data[7];
    const int type = data[2];
    const int width = int(Word(data, 12)), height = int(Word(data, 14));
    const int depth = data[16];
    const bool right_to_left = (data[17] & 0x10) != 0, top_down = (data[17] & 0x20) != 0;
    // Widened to 64 bits before multiplying, so the product cannot wrap. 8192 x 8192 is exactly
    // the limit and still passes.
    if (width <= 0 || height <= 0 || std::uint64_t(width) * height > kMostPixels)
        return nullptr;
    if (depth != 16 && depth != 24 && depth != 32)
        return nullptr;
    const int bytes_per_pixel = depth / 8;
    std::size_t at = kHeaderSize + id_length + std::size_t(map_length) * (map_entry_bits / 8);
    if (at > data.size())
        return nullptr;

    auto picture = std::make_unique<TargaPicture>();
    picture->width = width, picture->height = height;
    picture->pixels.assign(std::size_t(width) * height, 0);
    // Moves the position on only when a whole pixel is left; a false return makes the decoder give
    // up.
    auto read_pixel = [&](std::uint32_t* out) {
        if (at + bytes_per_pixel > data.size())
            return false;
        const std::uint8_t* p = &data[at];
        at += bytes_per_pixel;
        if (depth == 16) {
            // Five bits per channel, times 8, so a full 31 becomes 248. The top bit is dropped.
            const unsigned v = unsigned(p[0]) | unsigned(p[1]) << 8;
            *out = ((v & 0x1F) * 8) | (((v >> 5) & 0x1F) * 8) << 8 | (((v >> 10) & 0x1F) * 8) << 16;
        } else if (depth == 24) {
            // The alpha byte stays as the buffer holds it.
            *out = (*out & 0xFF000000u) | p[0] | unsigned(p[1]) << 8 | unsigned(p[2]) << 16;
        } else {
            *out = p[0] | unsigned(p[1]) << 8 | unsigned(p[2]) << 16 | unsigned(p[3]) << 24;
        }
        return true;
    };
    // Stored order: the first row is the bottom one unless top-down; right to left when flagged.
    const std::size_t total = picture->pixels.size();
    // In a 4 x 3 picture with neither flag, n = 1 is stored row 0, column 1, and lands at row 2,
    // index 9.
    auto target = [&](std::size_t n) -> std::uint32_t& {
        const int stored_row = int(n / width), stored_column = int(n % width);
        const int row = top_down ? stored_row : height - 1 - stored_row;
        const int column = right_to_left ? width - 1 - stored_column : stored_column;
        return picture->pixels[std::size_t(row) * width + column];
    };
    if (type == kRunLengthTrueColour) {
        for (std::size_t n = 0; n < total;) {
            if (at >= data.size())
                return nullptr;
            const unsigned header = data[at++];
            if (header < 128) {
                // A header of 2 means 3 literal pixels. Packets may cross rows, and one that
                // overruns the picture is cut at its end.
                for (unsigned k = 0; k <= header && n < total; ++k, ++n)
                    if (!read_pixel(&target(n)))
                        return nullptr;
            } else {
                std::uint32_t pixel = 0;
                if (!read_pixel(&pixel))
                    return nullptr;
                // A header of 130 repeats one pixel 3 times.
                for (unsigned k = 0; k < header - 127 && n < total; ++k, ++n)
                    target(n) = depth == 24 ? (target(n) & 0xFF000000u) | pixel : pixel;
            }
        }
    } else {
        for (std::size_t n = 0; n < total; ++n)
            if (!read_pixel(&target(n)))
                return nullptr;
    }

    std::vector<std::uint32_t>& pixels = picture->pixels;
    if (depth != 32) {
        for (std::uint32_t& p : pixels)
            p |= 0xFF000000u;
        return picture;
    }
    const bool transparent = std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return (p >> 24) == 0; });
    const bool zero = std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p == 0; });
    // An entirely zero picture is left fully transparent instead.
    if (transparent && !zero) {
        // Colours without any alpha: an opaque picture that was written without its alpha.
        for (std::uint32_t& p : pixels)
            p |= 0xFF000000u;
        return picture;
    }
    // Premultiplies: 200 at alpha 128 becomes 100. Alpha 255 is skipped because the shift by 8
    // would darken 255 to 254.
    for (std::uint32_t& p : pixels) {
        const std::uint32_t a = p >> 24;
        if (a == 0)
            p = 0;
        else if (a != 255)
            p = a << 24 | (((p >> 16) & 0xFF) * a >> 8) << 16 | (((p >> 8) & 0xFF) * a >> 8) << 8 | ((p & 0xFF) * a >> 8);
    }
    return picture;
}

std::unique_ptr<TargaPicture> LoadTargaResource(int id) {
    (void)id;
    return nullptr;
}

}  // namespace fw::titler
