#include "platform/multimedia/frame_decompressor.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <vector>

namespace fw {

namespace {

class AvFrameDecompressor : public FrameDecompressor {
public:
    explicit AvFrameDecompressor(const AVCodec* codec) : _codec(codec) {}
    ~AvFrameDecompressor() override { End(); }

    bool Begin(const VideoFrameFormat& input, const VideoFrameFormat& output) override {
        End();
        if (output.compression != 0 || (output.bit_count != 24 && output.bit_count != 32))
            return false;
        if (output.width != input.width || std::abs(output.height) != std::abs(input.height) ||
            input.width <= 0)
            return false;
        _context = avcodec_alloc_context3(_codec);
        if (!_context)
            return false;
        _context->width = input.width;
        _context->height = std::abs(input.height);
        _context->codec_tag = input.compression;
        if (avcodec_open2(_context, _codec, nullptr) < 0) {
            End();
            return false;
        }
        _frame = av_frame_alloc();
        _packet = av_packet_alloc();
        _output = output;
        return _frame && _packet;
    }

    bool Decompress(const std::uint8_t* data, std::size_t size, std::uint8_t* out) override {
        if (!_context || !data || !size ||
            size > static_cast<std::size_t>(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE)
            return false;
        std::vector<std::uint8_t> padded(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        std::memcpy(padded.data(), data, size);
        _packet->data = padded.data();
        _packet->size = static_cast<int>(size);
        if (avcodec_send_packet(_context, _packet) < 0)
            return false;
        // A frame codec gives its picture at once. One that holds pictures back (B pictures) keeps its
        // references: draining it would lose them and spoil every picture after. Each call still gives a
        // picture: the last one again, or before the first, this packet decoded on its own.
        int got = avcodec_receive_frame(_context, _frame);
        if (got == AVERROR(EAGAIN)) {
            if (!_last.empty()) {
                std::memcpy(out, _last.data(), _last.size());
                return true;
            }
            if (!DecodeAlone(out))
                return false;
            _last.assign(out, out + OutputSize());
            return true;
        }
        if (got < 0)
            return false;
        const bool ok = Convert(out);
        if (ok)
            _last.assign(out, out + OutputSize());
        _aspect = 0;
        if (_frame->sample_aspect_ratio.num > 0 && _frame->sample_aspect_ratio.den > 0 && _frame->height > 0)
            _aspect = av_q2d(_frame->sample_aspect_ratio) * _frame->width / _frame->height;
        av_frame_unref(_frame);
        return ok;
    }

    double DisplayAspect() const override { return _aspect; }

    void Flush() override {
        if (_context)
            avcodec_flush_buffers(_context);
        _last.clear();
    }

    void End() override {
        if (_scaler)
            sws_freeContext(_scaler);
        _scaler = nullptr;
        av_packet_free(&_packet);
        av_frame_free(&_frame);
        avcodec_free_context(&_context);
        _last.clear();
    }

private:
    std::size_t OutputSize() const {
        return std::size_t(((_output.width * _output.bit_count + 31) / 32) * 4) * std::size_t(std::abs(_output.height));
    }

    // Decodes the packet now in `_packet` on a context of its own, drained at once, so that the
    // running context keeps its state.
    bool DecodeAlone(std::uint8_t* out) {
        AVCodecContext* alone = avcodec_alloc_context3(_codec);
        if (!alone)
            return false;
        alone->width = _context->width;
        alone->height = _context->height;
        alone->codec_tag = _context->codec_tag;
        bool ok = avcodec_open2(alone, _codec, nullptr) >= 0 && avcodec_send_packet(alone, _packet) >= 0 &&
                  avcodec_send_packet(alone, nullptr) >= 0 && avcodec_receive_frame(alone, _frame) >= 0;
        if (ok)
            ok = Convert(out);
        av_frame_unref(_frame);
        avcodec_free_context(&alone);
        return ok;
    }

    bool Convert(std::uint8_t* out) {
        const int width = _output.width;
        const int height = std::abs(_output.height);
        if (_frame->width != width || _frame->height != height)
            return false;
        const AVPixelFormat target = _output.bit_count == 24 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGRA;
        _scaler = sws_getCachedContext(_scaler, width, height, static_cast<AVPixelFormat>(_frame->format),
                                       width, height, target, SWS_POINT, nullptr, nullptr, nullptr);
        if (!_scaler)
            return false;
        const int stride = ((width * _output.bit_count + 31) / 32) * 4;
        // A positive height stores the bottom row first: start at the last row and walk backwards.
        std::uint8_t* planes[4] = {_output.height > 0 ? out + static_cast<std::ptrdiff_t>(height - 1) * stride
                                                      : out};
        int strides[4] = {_output.height > 0 ? -stride : stride};
        return sws_scale(_scaler, _frame->data, _frame->linesize, 0, height, planes, strides) == height;
    }

    const AVCodec* _codec;
    AVCodecContext* _context = nullptr;
    AVFrame* _frame = nullptr;
    AVPacket* _packet = nullptr;
    SwsContext* _scaler = nullptr;
    VideoFrameFormat _output;
    std::vector<std::uint8_t> _last;  // the last picture given, for a call on which the codec gives none
    double _aspect = 0;
};

}  // namespace

std::unique_ptr<FrameDecompressor> FrameDecompressor::Open(std::uint32_t fourcc) {
    const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
    AVCodecID id = av_codec_get_id(tags, fourcc);
    if (id == AV_CODEC_ID_NONE) {
        // Tags are matched as stored; lower-case FOURCCs name the same codecs.
        std::uint32_t upper = fourcc;
        for (int i = 0; i < 4; ++i) {
            const auto c = static_cast<char>((fourcc >> (8 * i)) & 0xFF);
            if (c >= 'a' && c <= 'z')
                upper = (upper & ~(0xFFu << (8 * i))) | (static_cast<std::uint32_t>(c - 32) << (8 * i));
        }
        id = av_codec_get_id(tags, upper);
    }
    if (id == AV_CODEC_ID_NONE || id == AV_CODEC_ID_RAWVIDEO)
        return nullptr;
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec)
        return nullptr;
    return std::make_unique<AvFrameDecompressor>(codec);
}

}  // namespace fw
