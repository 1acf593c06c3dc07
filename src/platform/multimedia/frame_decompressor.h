#pragma once

// One frame at a time from the installed video decompressors, found by FOURCC: begin with a pair of formats,
// decompress frames, end. A decompressor belongs to one owner and is not safe to run on two threads at once.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace fw {

// A frame layout as a stored bitmap header gives it: compression 0 is uncompressed RGB, rows bottom
// first for a positive height.
struct VideoFrameFormat {
    int width = 0;
    int height = 0;
    int bit_count = 0;
    std::uint32_t compression = 0;
    std::size_t size_image = 0;
};

class FrameDecompressor {
public:
    virtual ~FrameDecompressor() = default;

    // Null when no installed codec decodes the FOURCC.
    static std::unique_ptr<FrameDecompressor> Open(std::uint32_t fourcc);

    // False when the decompressor cannot write `output` from `input`: it writes 24 and 32-bit
    // uncompressed frames of the input's size.
    virtual bool Begin(const VideoFrameFormat& input, const VideoFrameFormat& output) = 0;
    // Decodes one whole frame into `output`, which holds the output format's rows.
    virtual bool Decompress(const std::uint8_t* data, std::size_t size, std::uint8_t* output) = 0;
    // Forgets the pictures held back and the last one given, as after a seek.
    virtual void Flush() = 0;
    virtual void End() = 0;
    // The display aspect ratio the last frame carried, or 0 when it said none.
    virtual double DisplayAspect() const = 0;
};

}  // namespace fw
