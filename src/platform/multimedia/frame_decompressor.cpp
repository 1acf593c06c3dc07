#include "platform/multimedia/frame_decompressor.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/multimedia/video_codec.h"

namespace fw {

namespace {

class CodecFrameDecompressor : public FrameDecompressor {
public:
    explicit CodecFrameDecompressor(std::uint32_t fourcc) : _fourcc(fourcc) {}
    ~CodecFrameDecompressor() override { End(); }

    bool Begin(const VideoFrameFormat& input, const VideoFrameFormat& output) override {
        End();
        if (output.compression != 0 || (output.bit_count != 24 && output.bit_count != 32))
            return false;
        if (output.width != input.width || std::abs(output.height) != std::abs(input.height) || input.width <= 0)
            return false;
        VideoCodec::Stream stream;
        stream.fourcc = _fourcc;
        stream.tag = input.compression;
        stream.width = input.width;
        stream.height = input.height;
        stream.bit_count = input.bit_count;
        if (!_codec.Open(stream))
            return false;
        _output = {output.width, output.height, output.bit_count, output.compression};
        return true;
    }

    bool Decompress(const std::uint8_t* data, std::size_t size, std::uint8_t* out) override {
        if (!_codec.IsOpen() || !_codec.Send(data, size, false, 0, 0, false))
            return false;
        // A frame codec gives its picture at once. One that holds pictures back (B pictures) keeps its
        // references: draining it would lose them and spoil every picture after. Each call still gives a
        // picture: the last one again, or before the first, this packet decoded on its own.
        if (!_codec.Receive()) {
            if (!_last.empty()) {
                std::memcpy(out, _last.data(), _last.size());
                return true;
            }
            if (!_codec.DecodeAlone(data, size) || !Keep(out))
                return false;
            return true;
        }
        _aspect = _codec.Current().display_aspect;
        return Keep(out);
    }

    double DisplayAspect() const override { return _aspect; }

    void Flush() override {
        _codec.Flush();
        _last.clear();
    }

    void End() override {
        _codec.Close();
        _last.clear();
    }

private:
    // Writes the codec's picture and remembers it, for a call on which the codec gives none.
    bool Keep(std::uint8_t* out) {
        if (!_codec.Convert(_output, out, VideoCodec::Chroma::kNearest))
            return false;
        _last.assign(out, out + PictureSize(_output));
        return true;
    }

    const std::uint32_t _fourcc;
    VideoCodec _codec;
    PictureLayout _output;
    std::vector<std::uint8_t> _last;
    double _aspect = 0;
};

}  // namespace

std::unique_ptr<FrameDecompressor> FrameDecompressor::Open(std::uint32_t fourcc) {
    if (!VideoCodec::Decodes(fourcc))
        return nullptr;
    return std::make_unique<CodecFrameDecompressor>(fourcc);
}

}  // namespace fw
