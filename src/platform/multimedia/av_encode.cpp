extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/multimedia/av_encode.h"
#include "platform/multimedia/picture_scaler.h"
#include "platform/system/atomic_file.h"

namespace fw::av {

namespace {

// Turns pictures and 16-bit sound into coded packets with FFmpeg, stores packets in container
// files, and reads or rewrites the chapters and tags of finished files. Packets travel between the
// encoders and the muxer with times in units of 100 ns, and each side converts from or to its own
// time base. The spec an encoder reports after opening carries the settings really in force, with
// the extradata and frame size that Muxer::Open copies into its streams. Each Open builds its
// state apart and installs it only on success, so a failed one leaves the object closed.
constexpr AVRational kHundredNs{1, 10000000};

// The codecs' own chatter stays out of the program's output; failures are reported by the callers.
void Quiet() {
    // The log level belongs to the whole process, so one call is enough however many encoders and
    // muxers are opened, from whichever threads.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

// av_strerror writes a generic message for codes it does not know, so the text is usable whatever
// it returns.
std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

// FFmpeg's free functions take the address of the pointer and null it; here that is only the
// deleter's own copy, which is why the unique_ptr can hand over its pointer by value.
struct CodecFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ResamplerFree {
    void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// Every packet the encoder has ready, times turned to 100 ns.
bool Receive(AVCodecContext* context, AVPacket* packet, std::vector<Packet>& out) {
    // One frame sent may yield no packet or several, so the encoder is asked until it wants more
    // input (EAGAIN) or has been drained (EOF). Both are normal ends. Packets are appended to what
    // out already holds, and those received before an error stay there.
    for (;;) {
        const int got = avcodec_receive_packet(context, packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got < 0) return false;
        Packet p;
        p.data.assign(packet->data, packet->data + packet->size);
        // A packet without a time gets 0. In a time base of 1/25, a pts of 3 becomes 1200000.
        p.pts = packet->pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(packet->pts, context->time_base, kHundredNs);
        // A missing decoding time falls back to the presentation time worked out just above, so
        // pts has to be set first.
        p.dts = packet->dts == AV_NOPTS_VALUE ? p.pts : av_rescale_q(packet->dts, context->time_base, kHundredNs);
        p.duration = av_rescale_q(packet->duration, context->time_base, kHundredNs);
        p.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        out.push_back(std::move(p));
        // The bytes have been copied into p, so the packet's buffer can be released and the same
        // AVPacket used in the next round.
        av_packet_unref(packet);
    }
}

// Copies back what is known only once the codec is open. The sample rate may differ from the one
// asked for, since AudioEncoder::Open can move it to a rate the codec supports.
void FillSpec(const AVCodecContext* context, StreamSpec& spec) {
    spec.extradata.assign(context->extradata, context->extradata + context->extradata_size);
    spec.block_align = context->block_align;
    spec.frame_size = context->frame_size;
    if (context->codec_type == AVMEDIA_TYPE_AUDIO) spec.sample_rate = context->sample_rate;
}

AVPixelFormat SourceFormat(PixelLayout layout) {
    switch (layout) {
        // The RGB layouts hold blue first in memory, hence the BGR names; BGR0 also has a fourth
        // byte that is ignored.
        case PixelLayout::kRgb24: return AV_PIX_FMT_BGR24;
        case PixelLayout::kRgb32: return AV_PIX_FMT_BGR0;
        case PixelLayout::kYuy2: return AV_PIX_FMT_YUYV422;
        case PixelLayout::kUyvy: return AV_PIX_FMT_UYVY422;
        case PixelLayout::kI420: return AV_PIX_FMT_YUV420P;
    }
    return AV_PIX_FMT_NONE;
}

// Bytes a packed picture of that layout needs; planar I420 is handled apart.
size_t PackedStride(PixelLayout layout, int32_t width) {
    // Result is the length of one row, rounded up to a multiple of 4 bytes. A 24-bit row 3 pixels
    // wide has 72 bits; adding 31 and clearing the low five bits gives 96, so 12 bytes rather than
    // 9.
    const int bits = layout == PixelLayout::kRgb24 ? 24 : layout == PixelLayout::kRgb32 ? 32 : 16;
    return size_t(((int64_t(width) * bits + 31) & ~31) / 8);
}

}  // namespace

// ---- Video ----------------------------------------------------------------------------------------------

struct VideoEncoder::State {
    CodecPtr context;
    FramePtr frame;
    PacketPtr packet;
    PictureScaler scaler;
    StreamSpec spec;
    int64_t next = 0;  // frames given so far
    // Time of the first frame in the codec's time base, set by Encode while next is still 0.
    int64_t first = 0;
    bool deinterlace = false;
    // Scratch row for BlendFields, kept here so that its memory is reused from frame to frame.
    std::vector<uint8_t> line;
};

// Defined here rather than in the class because unique_ptr needs the complete State to destroy it.
VideoEncoder::VideoEncoder() = default;
VideoEncoder::~VideoEncoder() = default;

bool VideoEncoder::Open(const StreamSpec& spec, bool global_header, std::string& error) {
    Quiet();
    _state.reset();
    const AVCodec* codec = avcodec_find_encoder_by_name(spec.codec.c_str());
    // The lookup is by name alone and could find an encoder of another kind, so the type is
    // checked too.
    if (!codec || codec->type != AVMEDIA_TYPE_VIDEO) {
        error = "no video encoder \"" + spec.codec + "\"";
        return false;
    }
    // The coded format is 4:2:0, whose colour planes have half the width and half the height, so
    // both sides must be even.
    if (spec.width <= 0 || spec.height <= 0 || spec.width % 2 || spec.height % 2) {
        error = "the frame size " + std::to_string(spec.width) + " x " + std::to_string(spec.height) +
                " cannot be encoded";
        return false;
    }
    auto state = std::make_unique<State>();
    state->context.reset(avcodec_alloc_context3(codec));
    state->frame.reset(av_frame_alloc());
    state->packet.reset(av_packet_alloc());
    if (!state->context || !state->frame || !state->packet) {
        error = "out of memory";
        return false;
    }
    AVCodecContext* c = state->context.get();
    // In units of 100 ns; without a given duration a frame lasts 40 ms, which is 25 frames a
    // second.
    const int64_t duration = spec.frame_duration > 0 ? spec.frame_duration : 400000;
    // The codecs take small time bases only: the nearest fraction with a short denominator.
    c->time_base = av_d2q(double(duration) / 1e7, 65535);
    c->framerate = av_inv_q(c->time_base);
    c->width = spec.width;
    c->height = spec.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->bit_rate = spec.bit_rate > 0 ? spec.bit_rate : 1000000;
    // About one second between key frames: 25/1 gives 25. A rate under one frame a second would
    // divide to 0 and is raised to 1.
    c->gop_size = std::max(1, int(c->framerate.num / std::max(1, c->framerate.den)));
    c->max_b_frames = 0;
    c->thread_count = 1;
    // In the tuning a value of 0 or less leaves what is already set. Profile and level differ: 0
    // is a valid value there and only a negative one means unset.
    const VideoTuning& tuning = spec.tuning;
    // The peak rate is meaningful only together with the size of the buffer it is measured
    // against, so both are needed before any of the three is set.
    if (tuning.peak_bit_rate > 0 && tuning.buffer_bits > 0) {
        c->rc_max_rate = tuning.peak_bit_rate;
        c->rc_buffer_size = tuning.buffer_bits;
        c->rc_initial_buffer_occupancy = tuning.initial_buffer_bits;
    }
    if (tuning.max_key_distance > 0) c->gop_size = tuning.max_key_distance;
    // Must follow the line above, which may change gop_size: with a greatest distance of 50, a
    // least distance of 80 is cut to 50.
    if (tuning.min_key_distance > 0) c->keyint_min = std::min(tuning.min_key_distance, c->gop_size);
    if (tuning.rate_compression > 0) c->qcompress = float(tuning.rate_compression);
    if (tuning.rate_blur > 0) c->qblur = float(tuning.rate_blur);
    if (tuning.motion_effort > 0) c->me_subpel_quality = std::min(tuning.motion_effort, 8);
    if (tuning.interlaced) c->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
    if (tuning.profile >= 0) c->profile = tuning.profile;
    if (tuning.level >= 0) c->level = tuning.level;
    if (tuning.quality > 0) {
        constexpr double kFinest = 1, kCoarsest = 31;
        const double q = std::min(1.0, tuning.quality);
        // Constant quality takes the place of a target bit rate. Quality runs from just above 0 to
        // 1 and maps to a quantizer from 31 down to 1, scaled by FF_QP2LAMBDA (118): 1 gives 118,
        // and 0.5 gives quantizer 16, so 1888.
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = int(std::lround(FF_QP2LAMBDA * (kFinest + (1 - q) * (kCoarsest - kFinest))));
    }
    // Puts the codec's headers into extradata instead of the key frames. It has to be set before
    // the codec is opened, and FillSpec then hands the bytes on.
    if (global_header) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Motion JPEG keeps the pictures' video levels, which its standard leaves to the files' own
    // marking.
    if (spec.codec == "mjpeg") c->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
    const int opened = avcodec_open2(c, codec, nullptr);
    if (opened < 0) {
        error = "the " + spec.codec + " encoder refused the stream: " + ErrorText(opened);
        return false;
    }
    // av_frame_get_buffer works out the plane sizes from these three fields, so they come first.
    // This one frame is reused for every picture.
    state->frame->format = c->pix_fmt;
    state->frame->width = c->width;
    state->frame->height = c->height;
    if (av_frame_get_buffer(state->frame.get(), 0) < 0) {
        error = "out of memory";
        return false;
    }
    state->spec = spec;
    // The duration in force is reported, not the one passed in, so that Muxer::Open derives the
    // same time base from it as the encoder uses.
    state->spec.frame_duration = duration;
    state->spec.bit_rate = int32_t(c->bit_rate);
    FillSpec(c, state->spec);
    _state = std::move(state);
    return true;
}

// Takes effect only on an open encoder. Open makes a new State with the setting off, so this has
// to be called after each Open.
void VideoEncoder::SetDeinterlace(bool on) {
    if (_state) _state->deinterlace = on;
}

namespace {

// Each luma line becomes a quarter of the line above, half its own and a quarter of the line
// below, so that the fields no longer comb apart.
void BlendFields(AVFrame* frame, std::vector<uint8_t>& previous) {
    const int width = frame->width;
    uint8_t* plane = frame->data[0];
    const int stride = frame->linesize[0];
    // Rows are overwritten in place, so the original of the line above is kept here; otherwise
    // each line would blend with one already blended.
    previous.assign(plane, plane + width);
    // The first and last lines lack a neighbour and stay as they are, as do the colour planes.
    // Frames of fewer than three lines are not changed.
    for (int y = 1; y + 1 < frame->height; ++y) {
        uint8_t* row = plane + ptrdiff_t(y) * stride;
        const uint8_t* below = row + stride;
        for (int x = 0; x < width; ++x) {
            const uint8_t own = row[x];
            // Adding 2 rounds to the nearest value: 100 above, 200 here and 100 below give 602 / 4
            // = 150.
            row[x] = uint8_t((previous[size_t(x)] + 2 * own + below[x] + 2) / 4);
            previous[size_t(x)] = own;
        }
    }
}

}  // namespace

bool VideoEncoder::Encode(const Picture& picture, int64_t time, std::vector<Packet>& out) {
    if (!_state || !picture.data || picture.width <= 0 || picture.height <= 0) return false;
    PictureScaler::Planes from;
    from.width = picture.width;
    from.height = picture.height;
    from.format = SourceFormat(picture.layout);
    // The caller's picture holds its rows and no more.
    auto* data = const_cast<uint8_t*>(picture.data);
    if (picture.layout == PixelLayout::kI420) {
        // The three planes lie one after another without padding. For 640 x 480, luma takes 307200
        // bytes, the second plane starts there, the third starts at 384000, and the whole needs
        // 460800.
        const size_t luma = size_t(picture.width) * size_t(picture.height);
        if (picture.size < luma + luma / 2) return false;
        from.plane[0] = data;
        from.plane[1] = data + luma;
        from.plane[2] = data + luma + luma / 4;
        from.stride[0] = picture.width;
        from.stride[1] = from.stride[2] = picture.width / 2;
    } else {
        const size_t stride = PackedStride(picture.layout, picture.width);
        if (picture.size < stride * size_t(picture.height)) return false;
        // A bottom-up picture has its top row last in memory. Starting at that row with a negative
        // stride lets the scaler walk it from top to bottom without a copy.
        if (picture.bottom_up) {
            from.plane[0] = data + stride * size_t(picture.height - 1);
            from.stride[0] = -int(stride);
        } else {
            from.plane[0] = data;
            from.stride[0] = int(stride);
        }
    }
    AVCodecContext* c = _state->context.get();
    // The encoder may still hold a reference to the buffers of the frame sent last. This call then
    // gives the frame new ones, so the plane pointers must be read only afterwards.
    if (av_frame_make_writable(_state->frame.get()) < 0) return false;
    AVFrame* frame = _state->frame.get();
    // The scaler writes straight into the encoder's frame, changing size and pixel format in one
    // pass.
    PictureScaler::Planes to;
    std::memcpy(to.plane, frame->data, sizeof to.plane);
    std::memcpy(to.stride, frame->linesize, sizeof to.stride);
    to.width = c->width;
    to.height = c->height;
    to.format = c->pix_fmt;
    to.padded = true;
    if (!_state->scaler.Scale(from, to, SWS_BICUBIC)) return false;
    if (_state->deinterlace) BlendFields(frame, _state->line);
    // Frames are numbered in the stream's own rate from the first one's time.
    if (_state->next == 0) _state->first = av_rescale_q(time, kHundredNs, c->time_base);
    frame->pts = _state->first + _state->next++;
    // In constant quality mode the encoder reads the quantizer from each frame, not just from the
    // context.
    if (c->flags & AV_CODEC_FLAG_QSCALE) frame->quality = c->global_quality;
    if (avcodec_send_frame(c, frame) < 0) return false;
    return Receive(c, _state->packet.get(), out);
}

// A null frame tells the encoder that no more input comes, and Receive then collects what it held
// back. After that it accepts no frames, and a second Flush returns false; Open starts afresh.
bool VideoEncoder::Flush(std::vector<Packet>& out) {
    if (!_state) return false;
    if (avcodec_send_frame(_state->context.get(), nullptr) < 0) return false;
    return Receive(_state->context.get(), _state->packet.get(), out);
}

StreamSpec VideoEncoder::Spec() const {
    return _state ? _state->spec : StreamSpec{};
}

// ---- Audio ----------------------------------------------------------------------------------------------

struct AudioEncoder::State {
    CodecPtr context;
    FramePtr frame;
    PacketPtr packet;
    std::unique_ptr<SwrContext, ResamplerFree> resampler;
    StreamSpec spec;
    int32_t input_rate = 0;
    int32_t channels = 0;
    int32_t input_channels = 0;
    int64_t next_sample = 0;  // in the coded rate
    // Set by the first Encode call, which fixes next_sample; Flush uses it to tell whether there
    // was any sound.
    bool started = false;
    int filled = 0;  // samples in `frame`
};

AudioEncoder::AudioEncoder() = default;
AudioEncoder::~AudioEncoder() = default;

bool AudioEncoder::Open(const StreamSpec& spec, int32_t input_rate, int32_t input_channels, bool global_header,
                        std::string& error) {
    Quiet();
    _state.reset();
    const AVCodec* codec = avcodec_find_encoder_by_name(spec.codec.c_str());
    if (!codec || codec->type != AVMEDIA_TYPE_AUDIO) {
        error = "no audio encoder \"" + spec.codec + "\"";
        return false;
    }
    // Both sides are limited to mono or stereo, which Drain and the default channel layouts rely
    // on.
    if (spec.channels < 1 || spec.channels > 2 || input_channels < 1 || input_channels > 2 || input_rate <= 0) {
        error = "the sound format cannot be encoded";
        return false;
    }
    auto state = std::make_unique<State>();
    state->frame.reset(av_frame_alloc());
    state->packet.reset(av_packet_alloc());
    if (!state->frame || !state->packet) {
        error = "out of memory";
        return false;
    }
    int rate = spec.sample_rate > 0 ? spec.sample_rate : input_rate;
    if (codec->supported_samplerates) {
        // The codec's own rate nearest to the one asked for, preferring a higher one.
        int best = 0;
        // The list ends with a 0. A rate of 46050 lies 1950 from both 44100 and 48000, and the tie
        // goes to 48000.
        for (const int* r = codec->supported_samplerates; *r; ++r)
            if (!best || std::abs(*r - rate) < std::abs(best - rate) ||
                (std::abs(*r - rate) == std::abs(best - rate) && *r > best))
                best = *r;
        rate = best;
    }
    // The codec's first listed sample format is taken; the resampler set up below converts to it,
    // whatever it is.
    const AVSampleFormat sample_format = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    auto configure = [&](AVCodecContext* context, int64_t bit_rate) {
        context->sample_rate = rate;
        context->time_base = AVRational{1, rate};
        av_channel_layout_default(&context->ch_layout, spec.channels);
        context->sample_fmt = sample_format;
        context->bit_rate = bit_rate;
        context->thread_count = 1;
        if (global_header) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    };
    // A rate below what the codec can code at this sample rate becomes the lowest one it takes. A
    // context that failed to open is not opened again: each try starts from a fresh one.
    const int64_t asked = spec.bit_rate > 0 ? spec.bit_rate : 128000;
    // Starts as an error so that a failed allocation on the first try still has a code to report.
    int opened = AVERROR(EINVAL);
    for (const int64_t bit_rate : {asked, int64_t(24000), int64_t(32000), int64_t(48000), int64_t(64000),
                                   int64_t(96000), int64_t(128000), int64_t(192000)}) {
        // The rate asked for goes first, then only larger ones: 20000 is followed by 24000, 32000
        // and so on, while 200000 gets a single try.
        if (bit_rate < asked) continue;
        if (!state->context) state->context.reset(avcodec_alloc_context3(codec));
        if (!state->context) break;
        configure(state->context.get(), bit_rate);
        opened = avcodec_open2(state->context.get(), codec, nullptr);
        if (opened >= 0) break;
        state->context.reset();
    }
    if (opened < 0 || !state->context) {
        error = "the " + spec.codec + " encoder refused the sound: " + ErrorText(opened);
        return false;
    }
    AVCodecContext* c = state->context.get();
    AVChannelLayout in_layout{};
    av_channel_layout_default(&in_layout, input_channels);
    SwrContext* resampler = nullptr;
    if (swr_alloc_set_opts2(&resampler, &c->ch_layout, c->sample_fmt, c->sample_rate, &in_layout,
                            AV_SAMPLE_FMT_S16, input_rate, 0, nullptr) < 0 ||
        swr_init(resampler) < 0) {
        // The raw pointer has no owner yet, so it is freed by hand when either call fails.
        swr_free(&resampler);
        error = "the sound cannot be converted for the encoder";
        return false;
    }
    state->resampler.reset(resampler);
    AVFrame* frame = state->frame.get();
    frame->format = c->sample_fmt;
    frame->sample_rate = c->sample_rate;
    // A frame size of 0 means the codec sets none, and 1024 samples are then gathered per frame.
    // The number must be set before the buffer is allocated.
    frame->nb_samples = c->frame_size > 0 ? c->frame_size : 1024;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    if (av_frame_get_buffer(frame, 0) < 0) {
        error = "out of memory";
        return false;
    }
    state->input_rate = input_rate;
    state->channels = spec.channels;
    state->input_channels = input_channels;
    state->spec = spec;
    state->spec.bit_rate = int32_t(c->bit_rate);
    FillSpec(c, state->spec);
    _state = std::move(state);
    return true;
}

// Moves sound from the resampler into the frame and sends the frame whenever it is full. Returning
// true leaves a part-filled, writable frame for the next call: with frames of 1024 and 1500
// converted samples, one frame goes out and filled ends at 476.
bool AudioEncoder::Drain(std::vector<Packet>& out) {
    State& s = *_state;
    AVCodecContext* c = s.context.get();
    AVFrame* frame = s.frame.get();
    for (;;) {
        if (s.filled == frame->nb_samples) {
            frame->pts = s.next_sample;
            s.next_sample += s.filled;
            if (avcodec_send_frame(c, frame) < 0 || !Receive(c, s.packet.get(), out)) return false;
            s.filled = 0;
        }
        // Comes after sending, when the encoder may share the buffer. If it does, the contents are
        // copied, so samples already gathered survive, but the pointers may change and the targets
        // are computed after this.
        if (av_frame_make_writable(frame) < 0) return false;
        uint8_t* targets[AV_NUM_DATA_POINTERS] = {};
        const int bytes = av_get_bytes_per_sample(c->sample_fmt);
        const bool planar = av_sample_fmt_is_planar(c->sample_fmt);
        // Planar formats have one pointer per channel, packed ones a single pointer with the
        // channels interleaved. At 100 samples filled, planar float is offset by 400 bytes in each
        // plane, and packed 16-bit stereo by 400 bytes in its only one.
        for (int ch = 0; ch < (planar ? s.channels : 1); ++ch)
            targets[ch] = frame->data[ch] + size_t(s.filled) * size_t(bytes) * (planar ? 1 : s.channels);
        const int got = swr_convert(s.resampler.get(), targets, frame->nb_samples - s.filled, nullptr, 0);
        if (got < 0) return false;
        // Nothing more to fetch; with a full frame this is not reached, as it is sent at the top
        // of the loop first.
        if (got == 0) return true;
        s.filled += got;
    }
}

bool AudioEncoder::Encode(const uint8_t* pcm, size_t bytes, int64_t time, std::vector<Packet>& out) {
    if (!_state) return false;
    State& s = *_state;
    if (!s.started) {
        s.started = true;
        // Only the first block's time is used; afterwards the position advances by samples
        // counted. Half a second (5000000) at 48000 Hz starts at 24000.
        s.next_sample = av_rescale_q(time, kHundredNs, s.context->time_base);
    }
    // Input is interleaved 16-bit, so 4096 bytes of stereo are 1024 samples per channel. Bytes
    // short of a whole sample are dropped, and a block with none counts as success.
    const int samples = int(bytes / (2 * size_t(s.input_channels)));
    if (samples <= 0) return true;
    const uint8_t* sources[1] = {pcm};
    // Without an output buffer the resampler only stores the input; Drain then takes it out in
    // pieces that fit the frame.
    if (swr_convert(s.resampler.get(), nullptr, 0, sources, samples) < 0) return false;
    return Drain(out);
}

bool AudioEncoder::Flush(std::vector<Packet>& out) {
    if (!_state) return false;
    State& s = *_state;
    if (!Drain(out)) return false;
    AVCodecContext* c = s.context.get();
    AVFrame* frame = s.frame.get();
    int64_t coded_end = s.next_sample;  // where the frames sent so far end
    if (s.filled > 0) {
        // The last frame is filled with silence where the codec takes whole frames only.
        const bool variable = c->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
        // Drain has just left the frame writable, so it can be shortened or padded in place.
        if (variable) {
            frame->nb_samples = s.filled;
        } else {
            av_samples_set_silence(frame->data, s.filled, frame->nb_samples - s.filled, s.channels, c->sample_fmt);
        }
        frame->pts = s.next_sample;
        s.next_sample += s.filled;
        // Padding counts here but not in next_sample. With 476 of 1024 samples filled, next_sample
        // moves on by 476 and coded_end by 1024, so that the extra frame below cannot overlap this
        // one.
        coded_end = frame->pts + frame->nb_samples;
        if (avcodec_send_frame(c, frame) < 0 || !Receive(c, s.packet.get(), out)) return false;
        s.filled = 0;
    }
    if (s.started && (c->codec_id == AV_CODEC_ID_WMAV1 || c->codec_id == AV_CODEC_ID_WMAV2)) {
        // A Windows Media sound decoder gives out a frame's sound only with the frame after it: one
        // frame of silence more brings out the end of the sound.
        if (av_frame_make_writable(frame) < 0) return false;
        av_samples_set_silence(frame->data, 0, frame->nb_samples, s.channels, c->sample_fmt);
        frame->pts = coded_end;
        if (avcodec_send_frame(c, frame) < 0 || !Receive(c, s.packet.get(), out)) return false;
    }
    if (avcodec_send_frame(c, nullptr) < 0) return false;
    return Receive(c, s.packet.get(), out);
}

StreamSpec AudioEncoder::Spec() const {
    return _state ? _state->spec : StreamSpec{};
}

// ---- Containers -----------------------------------------------------------------------------------------

struct Muxer::State {
    AVFormatContext* context = nullptr;
    std::string path;
    bool header = false;
    bool failed = false;
    // avformat_free_context does not close the file, so that is done first. This covers the error
    // returns of Open; Close has already closed the file and nulled pb by the time it gets here.
    ~State() {
        if (!context) return;
        if (context->pb) avio_closep(&context->pb);
        avformat_free_context(context);
    }
};

Muxer::Muxer() = default;
Muxer::~Muxer() {
    // A muxer destroyed while open still gets its trailer; an error at this point can no longer be
    // reported.
    if (_state) {
        std::string ignored;
        Close(ignored);
    }
}

bool Muxer::IsOpen() const {
    return _state != nullptr;
}

bool Muxer::Open(const std::string& path, const std::string& container, const std::vector<StreamSpec>& streams,
                 const std::vector<std::pair<std::string, std::string>>& metadata, std::string& error) {
    Quiet();
    _state.reset();
    auto state = std::make_unique<State>();
    state->path = path;
    if (avformat_alloc_output_context2(&state->context, nullptr, container.c_str(), path.c_str()) < 0 ||
        !state->context) {
        error = "no writer for " + container + " files";
        return false;
    }
    AVFormatContext* f = state->context;
    for (const StreamSpec& spec : streams) {
        // The encoder is looked up only for its codec id; nothing is encoded here.
        const AVCodec* codec = avcodec_find_encoder_by_name(spec.codec.c_str());
        AVStream* stream = codec ? avformat_new_stream(f, nullptr) : nullptr;
        if (!stream) {
            error = "the stream " + spec.codec + " cannot be stored";
            return false;
        }
        AVCodecParameters* p = stream->codecpar;
        p->codec_type = spec.video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
        p->codec_id = codec->id;
        p->bit_rate = spec.bit_rate;
        if (spec.video) {
            p->width = spec.width;
            p->height = spec.height;
            p->format = AV_PIX_FMT_YUV420P;
            // The same conversion as in VideoEncoder::Open, so the stream begins with the
            // encoder's own time base.
            const AVRational base = av_d2q(double(spec.frame_duration > 0 ? spec.frame_duration : 400000) / 1e7, 65535);
            stream->time_base = base;
            stream->avg_frame_rate = stream->r_frame_rate = av_inv_q(base);
        } else {
            p->sample_rate = spec.sample_rate;
            av_channel_layout_default(&p->ch_layout, spec.channels);
            p->block_align = spec.block_align;
            p->frame_size = spec.frame_size;
            p->format = AV_SAMPLE_FMT_FLTP;
            stream->time_base = AVRational{1, spec.sample_rate > 0 ? spec.sample_rate : 44100};
        }
        if (!spec.extradata.empty()) {
            // The stream frees this memory with FFmpeg's allocator, so it must come from there.
            // The zeroed padding after the data is required because FFmpeg's readers may read past
            // the end.
            p->extradata = static_cast<uint8_t*>(av_mallocz(spec.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!p->extradata) {
                error = "out of memory";
                return false;
            }
            std::memcpy(p->extradata, spec.extradata.data(), spec.extradata.size());
            p->extradata_size = int(spec.extradata.size());
        }
    }
    for (const auto& [key, value] : metadata)
        if (!value.empty()) av_dict_set(&f->metadata, key.c_str(), value.c_str(), 0);
    const int opened = avio_open(&f->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (opened < 0) {
        error = "cannot create " + path + ": " + ErrorText(opened);
        return false;
    }
    const int written = avformat_write_header(f, nullptr);
    if (written < 0) {
        error = "cannot start " + path + ": " + ErrorText(written);
        // The state goes first, since that closes the file before it is removed.
        state.reset();
        std::remove(path.c_str());
        return false;
    }
    state->header = true;
    _state = std::move(state);
    return true;
}

bool Muxer::Write(int stream, const Packet& packet) {
    if (!_state || _state->failed) return false;
    AVFormatContext* f = _state->context;
    // A wrong stream number refuses this packet only; it does not mark the file as failed.
    if (stream < 0 || unsigned(stream) >= f->nb_streams) return false;
    PacketPtr p(av_packet_alloc());
    if (!p || av_new_packet(p.get(), int(packet.data.size())) < 0) return false;
    if (!packet.data.empty()) std::memcpy(p->data, packet.data.data(), packet.data.size());
    // Writing the header may have replaced the time base set in Open, so it is read from the
    // stream for each packet.
    const AVRational base = f->streams[stream]->time_base;
    p->stream_index = stream;
    p->pts = av_rescale_q(packet.pts, kHundredNs, base);
    p->dts = av_rescale_q(packet.dts, kHundredNs, base);
    p->duration = av_rescale_q(packet.duration, kHundredNs, base);
    if (packet.key) p->flags |= AV_PKT_FLAG_KEY;
    // The muxer may hold packets back to order them by decoding time across streams. It takes over
    // the data, leaving the PacketPtr an empty packet to free.
    if (av_interleaved_write_frame(f, p.get()) < 0) {
        // From here on Write refuses everything, and Close removes the file.
        _state->failed = true;
        return false;
    }
    return true;
}

bool Muxer::Close(std::string& error) {
    if (!_state) return false;
    // Taken out of the member at once, so the muxer counts as closed whatever happens below, and a
    // second Close returns false.
    std::unique_ptr<State> state = std::move(_state);
    bool ok = !state->failed;
    if (state->header) {
        const int ended = av_write_trailer(state->context);
        if (ended < 0) {
            ok = false;
            error = "cannot finish " + state->path + ": " + ErrorText(ended);
        }
    }
    // Buffered data may reach the disk only now, so a failure to close counts as a failure to
    // write.
    if (state->context->pb && avio_closep(&state->context->pb) < 0) ok = false;
    if (!ok) {
        if (error.empty()) error = "cannot write " + state->path;
        // An incomplete file is not left behind; the handle was closed just above.
        std::remove(state->path.c_str());
    }
    return ok;
}

// ---- Chapters -------------------------------------------------------------------------------------------

namespace {

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;

struct OutputCloser {
    void operator()(AVFormatContext* context) const {
        if (context->pb) avio_closep(&context->pb);
        avformat_free_context(context);
    }
};

// Appends by hand to the context's chapter list. Chapter, title and array come from FFmpeg's
// allocator because avformat_free_context frees them with the context.
AVChapter* AddChapter(AVFormatContext* f, int64_t id, int64_t start, int64_t stop, const std::string& title) {
    auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (!chapter) return nullptr;
    chapter->id = id;
    chapter->time_base = kHundredNs;
    chapter->start = start;
    chapter->end = stop;
    av_dict_set(&chapter->metadata, "title", title.c_str(), 0);
    AVChapter** grown = static_cast<AVChapter**>(av_realloc_array(f->chapters, f->nb_chapters + 1, sizeof(AVChapter*)));
    // A failed realloc leaves the old array in place and still owned by the context, so only the
    // new chapter is released.
    if (!grown) {
        av_dict_free(&chapter->metadata);
        av_free(chapter);
        return nullptr;
    }
    f->chapters = grown;
    f->chapters[f->nb_chapters++] = chapter;
    return chapter;
}

InputPtr OpenInput(const std::string& path) {
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return nullptr;
    // Owned from here on, so a failure to read the stream details closes the file as well. Callers
    // get either a fully probed input or null.
    InputPtr owned(context);
    if (avformat_find_stream_info(context, nullptr) < 0) return nullptr;
    return owned;
}

}  // namespace

bool ReadChapters(const std::string& path, std::vector<Chapter>& chapters) {
    // Emptied before the file is opened, so a failed read does not leave old entries behind.
    chapters.clear();
    InputPtr input = OpenInput(path);
    if (!input) return false;
    for (unsigned i = 0; i < input->nb_chapters; ++i) {
        const AVChapter* c = input->chapters[i];
        const AVDictionaryEntry* title = av_dict_get(c->metadata, "title", nullptr, 0);
        // A chapter without a title is kept, with an empty one. A start of 5000 in a time base of
        // 1/1000 becomes 50000000.
        chapters.push_back({av_rescale_q(c->start, c->time_base, kHundredNs), title ? title->value : ""});
    }
    return true;
}

bool ReadMetadata(const std::string& path, std::vector<std::pair<std::string, std::string>>& metadata) {
    metadata.clear();
    InputPtr input = OpenInput(path);
    if (!input) return false;
    const AVDictionaryEntry* entry = nullptr;
    // The entry found last is passed back in, so each search goes on behind it until null ends the
    // loop.
    while ((entry = av_dict_get(input->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
        metadata.emplace_back(entry->key, entry->value);
    return true;
}

bool RewriteWithChapters(const std::string& path, const std::vector<Chapter>& chapters,
                         const std::vector<std::pair<std::string, std::string>>& metadata, std::string& error) {
    InputPtr input = OpenInput(path);
    if (!input) {
        error = "cannot read " + path;
        return false;
    }
    AVFormatContext* raw = nullptr;
    // The writer is looked up under the name of the format that was read; if that finds none,
    // FFmpeg goes by the ending of the path.
    if (avformat_alloc_output_context2(&raw, input->iformat ? av_guess_format(input->iformat->name, nullptr, nullptr)
                                                            : nullptr,
                                       nullptr, path.c_str()) < 0 ||
        !raw) {
        error = "no writer for " + path;
        return false;
    }
    std::unique_ptr<AVFormatContext, OutputCloser> output(raw);  // closed and freed whatever happens
    av_dict_copy(&raw->metadata, input->metadata, 0);
    // Set after the copy, so a given value replaces the file's own under the same key while the
    // other tags remain.
    for (const auto& [key, value] : metadata) av_dict_set(&raw->metadata, key.c_str(), value.c_str(), 0);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream* stream = avformat_new_stream(raw, nullptr);
        if (!stream || avcodec_parameters_copy(stream->codecpar, input->streams[i]->codecpar) < 0) {
            error = "out of memory";
            return false;
        }
        // Tags differ between containers; 0 lets the writer choose its own for the codec.
        stream->codecpar->codec_tag = 0;
        stream->time_base = input->streams[i]->time_base;
    }
    int64_t end = 0;
    // The input's duration is in microseconds. If it is unknown, end stays 0.
    if (input->duration > 0) end = av_rescale_q(input->duration, AV_TIME_BASE_Q, kHundredNs);
    for (size_t i = 0; i < chapters.size(); ++i) {
        // A chapter ends where the next begins, so the list must be in order of start. With starts
        // 0 and 600000000 in a file of 90 seconds, the ends are 600000000 and 900000000. The last
        // never ends before its start, even when the duration is unknown.
        const int64_t stop = i + 1 < chapters.size() ? chapters[i + 1].start : std::max(end, chapters[i].start);
        AVChapter* chapter = AddChapter(raw, int64_t(i), chapters[i].start, stop, chapters[i].title);
        if (!chapter) {
            error = "out of memory";
            return false;
        }
    }
    // Under a name of its own beside the file, so that two rewrites of one file never share one.
    const std::string temporary = MakeTemporaryBeside(path, &error);
    if (temporary.empty()) return false;
    if (avio_open(&raw->pb, temporary.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(raw, nullptr) < 0) {
        error = "cannot write " + temporary;
        DropTemporary(temporary);
        return false;
    }
    PacketPtr packet(av_packet_alloc());
    bool ok = packet != nullptr;
    while (ok) {
        const int got = av_read_frame(input.get(), packet.get());
        if (got == AVERROR_EOF) break;
        if (got < 0) {
            ok = false;
            break;
        }
        const unsigned index = unsigned(packet->stream_index);
        // Some containers reveal further streams while being read; these have no counterpart in
        // the output, and their packets are skipped.
        if (index < raw->nb_streams) {
            // The header may have changed the output's time base, so the times are converted even
            // though it was copied from the input.
            av_packet_rescale_ts(packet.get(), input->streams[index]->time_base, raw->streams[index]->time_base);
            // The byte position belongs to the old file; -1 marks it as unknown.
            packet->pos = -1;
            ok = av_interleaved_write_frame(raw, packet.get()) >= 0;
        }
        // Needed for skipped packets; one that was written has already been emptied by the writer.
        av_packet_unref(packet.get());
    }
    // The call stands before ok in both lines so that it runs even after a failed copy; the other
    // way round, && would skip the trailer and the closing.
    ok = av_write_trailer(raw) >= 0 && ok;
    ok = avio_closep(&raw->pb) >= 0 && ok;
    // The original is still open for reading and has to be closed before the new file takes its
    // place.
    input.reset();
    std::string why;
    if (!ok || !CommitTemporary(temporary, path, &why)) {
        error = "cannot rewrite " + path;
        DropTemporary(temporary);
        return false;
    }
    return true;
}

}  // namespace fw::av
