/*
 * Decodes video through libavcodec and converts the pictures to bitmap layouts. After Open, Send
 * passes in one compressed frame and Receive is called until it returns false, since one packet
 * need not give exactly one picture. Convert then writes out the picture fetched last, so it has
 * to run before the next Receive replaces it. SendEnd brings out the delayed pictures at the end
 * of the stream, and Flush readies the decoder for a new position. The packet, the frame and the
 * scaler live in State and are reused from call to call.
 */
#include "platform/multimedia/video_codec.h"

#include "platform/multimedia/picture_scaler.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fw {

namespace {

constexpr std::uint32_t kYuy2 = 'Y' | 'U' << 8 | 'Y' << 16 | unsigned('2') << 24;

// The codec that the installed codecs name by this FOURCC, as stored or in upper case.
AVCodecID CodecForFourcc(std::uint32_t fourcc) {
    // The list of tag tables ends with a null pointer, as av_codec_get_id requires.
    const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
    AVCodecID id = av_codec_get_id(tags, fourcc);
    if (id == AV_CODEC_ID_NONE) {
        std::uint32_t upper = fourcc;
        for (int i = 0; i < 4; ++i) {
            const auto c = static_cast<char>((fourcc >> (8 * i)) & 0xFF);
            if (c >= 'a' && c <= 'z')
                upper = (upper & ~(0xFFu << (8 * i))) | (static_cast<std::uint32_t>(c - 32) << (8 * i));
        }
        id = av_codec_get_id(tags, upper);
    }
    // Uncompressed video is reported as no codec, so Decodes and Open turn it down.
    return id == AV_CODEC_ID_RAWVIDEO ? AV_CODEC_ID_NONE : id;
}

// The MPEG-1 and MPEG-2 families name their decoder directly, and their FOURCC is not consulted.
// Null means there is no such codec or libavcodec was built without it.
const AVCodec* DecoderFor(const VideoCodec::Stream& stream) {
    switch (stream.family) {
        case VideoCodec::Family::kMpeg1: return avcodec_find_decoder(AV_CODEC_ID_MPEG1VIDEO);
        case VideoCodec::Family::kMpeg2: return avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
        case VideoCodec::Family::kFourcc: break;
    }
    const AVCodecID id = CodecForFourcc(stream.fourcc);
    return id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
}

// Bitmaps store blue first, hence the BGR formats. Convert refuses layouts that match none of the
// three.
AVPixelFormat PixelFormatOf(const PictureLayout& layout) {
    if (layout.compression == 0 && layout.bit_count == 24)
        return AV_PIX_FMT_BGR24;
    if (layout.compression == 0 && layout.bit_count == 32)
        return AV_PIX_FMT_BGRA;
    if (layout.compression == kYuy2 && layout.bit_count == 16)
        return AV_PIX_FMT_YUYV422;
    return AV_PIX_FMT_NONE;
}

// Rows are padded to 4 bytes: 3 pixels of 16 bits are 6 bytes and take 8.
std::size_t StrideOf(const PictureLayout& layout) {
    return (std::size_t(layout.width) * std::size_t(layout.bit_count) + 31) / 32 * 4;
}

}  // namespace

struct VideoCodec::State {
    const AVCodec* codec = nullptr;
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    PictureScaler scaler;
    Stream stream;
    std::vector<std::uint8_t> extra;  // the stream's codec data, kept for a codec opened alone

    // The libav free functions accept null pointers, so a State that Open gave up on halfway can
    // be destroyed too.
    ~State() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }

    // Makes a new decoder from the kept stream settings, for Open and again for each DecodeAlone.
    // The caller owns the result.
    AVCodecContext* OpenContext() const {
        AVCodecContext* made = avcodec_alloc_context3(codec);
        if (!made)
            return nullptr;
        made->width = stream.width;
        made->height = std::abs(stream.height);
        made->codec_tag = stream.tag ? stream.tag : stream.fourcc;
        made->bits_per_coded_sample = stream.bit_count;
        // With one thread there is no frame threading, which would delay pictures by further
        // frames.
        made->thread_count = 1;
        if (stream.fast)
            made->flags2 |= AV_CODEC_FLAG2_FAST;
        if (!extra.empty()) {
            // The context frees its extradata itself, so the block must come from libav's
            // allocator. The zeroed padding is there because the codec may read past the end.
            made->extradata = static_cast<std::uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            if (made->extradata) {
                std::memcpy(made->extradata, extra.data(), extra.size());
                made->extradata_size = int(extra.size());
            }
        }
        // On failure avcodec_free_context also sets made to null, so the caller gets null.
        if (avcodec_open2(made, codec, nullptr) < 0)
            avcodec_free_context(&made);
        return made;
    }

    // Fills `packet` with a padded copy: the codec reads a little past the data.
    bool Fill(const std::uint8_t* data, std::size_t size) {
        av_packet_unref(packet);
        // Empty input is refused because libavcodec takes an empty packet as the end of the
        // stream. The upper limit keeps the size plus its padding within an int.
        if (!data || !size || size > std::size_t(INT_MAX) - AV_INPUT_BUFFER_PADDING_SIZE ||
            av_new_packet(packet, int(size)) < 0)
            return false;
        std::memcpy(packet->data, data, size);
        return true;
    }
};

bool VideoCodec::Decodes(std::uint32_t fourcc) {
    const AVCodecID id = CodecForFourcc(fourcc);
    return id != AV_CODEC_ID_NONE && avcodec_find_decoder(id) != nullptr;
}

// Defined here, where State is complete, because destroying the pointer to it needs the full type.
VideoCodec::VideoCodec() = default;
VideoCodec::~VideoCodec() = default;

bool VideoCodec::Open(const Stream& stream) {
    // The old stream is closed first, so a failed Open leaves the object closed. The new state
    // reaches _state only once all its parts exist.
    Close();
    auto state = std::make_unique<State>();
    state->codec = DecoderFor(stream);
    if (!state->codec || stream.width <= 0 || stream.height == 0)
        return false;
    state->stream = stream;
    // The codec data is kept in State's own vector, which OpenContext reads, and the stream's
    // field is emptied.
    state->extra.assign(stream.extra.begin(), stream.extra.end());
    state->stream.extra = {};
    state->context = state->OpenContext();
    state->frame = av_frame_alloc();
    state->packet = av_packet_alloc();
    if (!state->context || !state->frame || !state->packet)
        return false;
    _state = std::move(state);
    return true;
}

void VideoCodec::Close() {
    _state.reset();
    _picture = {};
}

bool VideoCodec::IsOpen() const {
    return _state != nullptr;
}

bool VideoCodec::Send(const std::uint8_t* data, std::size_t size, bool timed, std::int64_t time,
                      std::int64_t duration, bool key, bool skip_unreferenced) {
    if (!_state || !_state->Fill(data, size))
        return false;
    AVPacket* packet = _state->packet;
    // A frame without a time is marked so, and Receive turns the same mark back into an untimed
    // picture.
    packet->pts = timed ? time : AV_NOPTS_VALUE;
    packet->duration = timed ? duration : 0;
    if (key)
        packet->flags |= AV_PKT_FLAG_KEY;
    // Set anew for each packet. Frames that no other frame refers to can be left out without
    // harming the ones that follow.
    _state->context->skip_frame = skip_unreferenced ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    const int sent = avcodec_send_packet(_state->context, packet);
    av_packet_unref(packet);
    return sent >= 0 || sent == AVERROR(EAGAIN);
}

// A null packet starts draining: Receive then gives the pictures still held back. The decoder
// takes no more input until Flush.
void VideoCodec::SendEnd() {
    if (_state)
        avcodec_send_packet(_state->context, nullptr);
}

bool VideoCodec::Receive() {
    if (!_state)
        return false;
    AVFrame* frame = _state->frame;
    av_frame_unref(frame);
    // False may mean that more input is needed, that the stream has ended or that decoding failed.
    // The frame is empty by then, so Convert fails too until a new picture comes.
    if (avcodec_receive_frame(_state->context, frame) < 0)
        return false;
    _picture = {};
    _picture.width = frame->width;
    _picture.height = frame->height;
    _picture.timed = frame->pts != AV_NOPTS_VALUE;
    _picture.time = _picture.timed ? frame->pts : 0;
    _picture.duration = frame->pkt_duration > 0 ? frame->pkt_duration : 0;
    // Pixel shape times picture shape: 720 x 576 with 16:15 pixels gives 16 / 15 * 720 / 576 =
    // 1.33. With no known pixel shape the field keeps its default.
    if (frame->sample_aspect_ratio.num > 0 && frame->sample_aspect_ratio.den > 0 && frame->height > 0)
        _picture.display_aspect = av_q2d(frame->sample_aspect_ratio) * frame->width / frame->height;
    return true;
}

// Changes the pixel format and row order but never the size, so the layout must have the frame's
// exact dimensions. The target needs PictureSize(layout) bytes.
bool VideoCodec::Convert(const PictureLayout& layout, std::uint8_t* target, Chroma chroma) {
    if (!_state || !target)
        return false;
    const AVFrame* frame = _state->frame;
    const int width = layout.width;
    const int height = std::abs(layout.height);
    const AVPixelFormat format = PixelFormatOf(layout);
    if (format == AV_PIX_FMT_NONE || !frame->data[0] || frame->width != width || frame->height != height)
        return false;
    const auto stride = static_cast<int>(StrideOf(layout));
    PictureScaler::Planes from;
    std::memcpy(from.plane, frame->data, sizeof from.plane);
    std::memcpy(from.stride, frame->linesize, sizeof from.stride);
    from.width = width;
    from.height = height;
    from.format = frame->format;
    from.padded = true;
    PictureScaler::Planes to;
    // A positive height stores the bottom row first: start at the last row and walk backwards.
    to.plane[0] = layout.height > 0 ? target + std::ptrdiff_t(height - 1) * stride : target;
    to.stride[0] = layout.height > 0 ? -stride : stride;
    to.width = width;
    to.height = height;
    to.format = format;
    // As both sizes are equal, the filter matters for chroma stored at a lower resolution than the
    // picture.
    return _state->scaler.Scale(from, to, chroma == Chroma::kNearest ? SWS_POINT : SWS_BILINEAR);
}

void VideoCodec::Flush() {
    if (_state)
        avcodec_flush_buffers(_state->context);
}

// Decodes one frame in a temporary decoder, which leaves the main decoder's reference frames and
// position as they were. The result replaces the shared frame, so Convert works on it afterwards.
bool VideoCodec::DecodeAlone(const std::uint8_t* data, std::size_t size) {
    if (!_state || !_state->Fill(data, size))
        return false;
    AVCodecContext* alone = _state->OpenContext();
    if (!alone)
        return false;
    AVFrame* frame = _state->frame;
    av_frame_unref(frame);
    // The null packet ends the stream at once, so a decoder that holds pictures back for
    // reordering gives this one up.
    const bool ok = avcodec_send_packet(alone, _state->packet) >= 0 && avcodec_send_packet(alone, nullptr) >= 0 &&
                    avcodec_receive_frame(alone, frame) >= 0;
    av_packet_unref(_state->packet);
    // The frame holds its own reference to the picture data and stays valid after its decoder is
    // gone.
    avcodec_free_context(&alone);
    if (ok) {
        _picture = {};
        _picture.width = frame->width;
        _picture.height = frame->height;
    }
    return ok;
}

std::size_t PictureSize(const PictureLayout& layout) {
    // Both row orders take the same space: 320 x 240 at 24 bits is 960 * 240 = 230400 bytes, also
    // for a height of -240.
    return StrideOf(layout) * std::size_t(std::abs(layout.height));
}

}  // namespace fw
