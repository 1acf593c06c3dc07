/*
 * Unpacks and packs tlvn frames. Begin checks and keeps the two picture formats, and Decompress
 * then reads each frame on its own, using the kept width, height and pixel size. EncodeTlvnFrame
 * is the counterpart that produces such frames, and both sides rely on the same run limits and row
 * padding.
 */
#include "platform/multimedia/tlvn_decompressor.h"

#include <algorithm>
#include <cstring>

namespace fw {
namespace {

constexpr std::uint8_t kMagic[4] = {'T', 'L', 'V', '1'};
constexpr size_t kHeaderSize = 8;
// Also the first count byte that means a repeat: 127 is the longest literal, 127 + 1 = 128 pixels.
constexpr int kMaxLiteral = 128;
// The largest count byte, 255, less 126.
constexpr int kMaxRepeat = 129;

// Rounds a row up to whole 4-byte units: 5 pixels of 24 bits are 15 bytes and take 16.
size_t RowBytes(int width, int bits) { return (size_t(width) * size_t(bits) + 31) / 32 * 4; }

class TlvnDecompressor final : public FrameDecompressor {
public:
    bool Begin(const VideoFrameFormat& input, const VideoFrameFormat& output) override {
        // Sizes are compared without the sign of the height, and the output must be uncompressed
        // at 24 or 32 bits. Nothing is stored on refusal.
        if (input.width <= 0 || input.height == 0 || output.width != input.width ||
            std::abs(output.height) != std::abs(input.height) || output.compression != 0 ||
            (output.bit_count != 24 && output.bit_count != 32))
            return false;
        _input = input;
        _output = output;
        return true;
    }

    bool Decompress(const std::uint8_t* data, std::size_t size, std::uint8_t* output) override {
        const int width = _input.width;
        const int height = std::abs(_input.height);
        // The size test comes first so that the header bytes are there to read. A frame whose
        // dimensions differ from those given to Begin is refused, as the output buffer was
        // described for those.
        if (size < kHeaderSize || std::memcmp(data, kMagic, 4) != 0 || (data[4] | data[5] << 8) != width ||
            (data[6] | data[7] << 8) != height)
            return false;
        const int out_pixel = _output.bit_count / 8;
        const size_t out_row = RowBytes(width, _output.bit_count);
        size_t at = kHeaderSize;
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = output + size_t(y) * out_row;
            int x = 0;
            while (x < width) {
                if (at >= size)
                    return false;
                const int count = data[at++];
                const bool repeat = count >= kMaxLiteral;
                const int pixels = repeat ? count - 126 : count + 1;
                // Checked before any pixel is copied: a run may not cross the end of its row, nor
                // read past the data. A false return here can leave earlier rows already written.
                if (x + pixels > width || at + size_t(repeat ? 3 : 3 * pixels) > size)
                    return false;
                for (int i = 0; i < pixels; ++i, ++x) {
                    const std::uint8_t* p = data + at + (repeat ? 0 : 3 * i);
                    std::uint8_t* q = row + size_t(x) * out_pixel;
                    q[0] = p[0];
                    q[1] = p[1];
                    q[2] = p[2];
                    if (out_pixel == 4)
                        q[3] = 0xFF;
                }
                // A count of 130 gives 4 pixels from 3 bytes, while a count of 4 gives 5 pixels
                // from 15 bytes.
                at += repeat ? 3 : 3 * size_t(pixels);
            }
        }
        return true;
    }

    // Frames do not depend on each other, so there is nothing to drop or close.
    void Flush() override {}
    void End() override {}
    double DisplayAspect() const override { return 0; }

private:
    VideoFrameFormat _input;
    VideoFrameFormat _output;
};

}  // namespace

std::unique_ptr<FrameDecompressor> OpenTlvnDecompressor() { return std::make_unique<TlvnDecompressor>(); }

std::vector<std::uint8_t> EncodeTlvnFrame(const std::uint8_t* pixels, int width, int height) {
    std::vector<std::uint8_t> out(kMagic, kMagic + 4);
    // Both dimensions have to fit in 16 bits, since only their low two bytes are stored: 320
    // becomes 0x40, 0x01.
    out.push_back(std::uint8_t(width));
    out.push_back(std::uint8_t(width >> 8));
    out.push_back(std::uint8_t(height));
    out.push_back(std::uint8_t(height >> 8));
    const size_t row_bytes = RowBytes(width, 24);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + size_t(y) * row_bytes;
        int x = 0;
        while (x < width) {
            int run = 1;
            while (x + run < width && run < kMaxRepeat && std::memcmp(row + 3 * x, row + 3 * (x + run), 3) == 0)
                ++run;
            if (run >= 2) {
                out.push_back(std::uint8_t(run + 126));
                out.insert(out.end(), row + 3 * x, row + 3 * x + 3);
                x += run;
                continue;
            }
            // A literal stops before a pixel that equals the one after it, so that the pair starts
            // a repeat. The row A B B B becomes count 0 with A, then count 129 with B: 8 bytes in
            // place of 12.
            int literal = 1;
            while (x + literal < width && literal < kMaxLiteral &&
                   !(x + literal + 1 < width &&
                     std::memcmp(row + 3 * (x + literal), row + 3 * (x + literal + 1), 3) == 0))
                ++literal;
            out.push_back(std::uint8_t(literal - 1));
            out.insert(out.end(), row + 3 * x, row + 3 * (x + literal));
            x += literal;
        }
    }
    return out;
}

}  // namespace fw
