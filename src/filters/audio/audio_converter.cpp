/*
 * Converts blocks of 16-bit PCM between sample rates and channel layouts by way of a queue, a
 * resampler and, where the layouts differ, a mixing matrix. MixlaneInit fixes the formats and has
 * to succeed before MixlaneSequence gives output; each MixlaneSequence call queues input and fills
 * at most one output buffer, and MixlaneGetLast pads and flushes the rest. Mixing happens on the
 * side that leaves fewer channels to queue and resample.
 */
#include "filters/audio/audio_converter.h"

#include <new>

#include "filters/audio/channel_layout.h"
#include "filters/audio/resampler.h"
#include "filters/audio/sample_queue.h"

namespace fw::audioconv {
namespace {

constexpr uint32_t kMagic = 0x91827364;
// Not in the layout table, so it counts as one channel. The default stereo frame has 4 bytes, not
// 2 x 1, so Valid refuses a side that no MixlaneInit has set yet.
constexpr uint32_t kUnsetLayout = 0xFFFFFFFF;

MixlaneFormat DefaultFormat() {
    MixlaneFormat f{};
    f.wfx = PcmWaveFormat(44100, 16, 2);
    f.layout = kUnsetLayout;
    return f;
}

bool Valid(const MixlaneFormat& f) {
    return f.wfx.nSamplesPerSec != 0 && f.wfx.nBlockAlign != 0 &&
           f.wfx.nBlockAlign == 2 * LayoutChannelCount(f.layout);
}

// The resampler steps through the input by 32768 / (output rate / input rate) per output frame, in a 32-bit
// position: a ratio beyond 65536 either way would make that step zero (a division by zero when counting) or overflow.
bool RatesFit(uint32_t in_rate, uint32_t out_rate) {
    // The products need 64 bits. The bounds differ at the edge: an input rate of exactly 65536
    // times the output is refused, since 32768 x 65536 = 2^31 is one more than a signed 32-bit
    // value holds.
    return uint64_t(out_rate) <= 65536ull * in_rate && uint64_t(in_rate) < 65536ull * out_rate;
}

struct Converter {
    uint32_t magic = kMagic;  // first word, checked by every function
    MixlaneFormat in = DefaultFormat();
    MixlaneFormat out = DefaultFormat();
    // Format of the queued samples: the input's rate with the channels of the smaller side. Six
    // channels to two are mixed before the queue, two to six after the resampler.
    MixlaneFormat work = DefaultFormat();
    bool ready = false;
    MixMatrix matrix;
    Resampler resampler;
    BufferPool pool;
    SampleQueue queue;
    uint32_t position = 0;
};
// Check reads the first word through the bare handle, before it may treat the memory as a
// Converter.
static_assert(offsetof(Converter, magic) == 0);

Converter* Check(MixlaneHandle handle) {
    auto* c = static_cast<Converter*>(handle);
    if (!c || *static_cast<const uint32_t*>(handle) != kMagic) return nullptr;
    return c;
}

// After MixlaneInit the work layout equals the input's or the output's, so at most one of these
// two holds, and neither when the layouts are equal.
bool MixOnInput(const Converter& c) { return c.work.layout != c.in.layout; }
bool MixOnOutput(const Converter& c) { return c.work.layout != c.out.layout; }

// Fills the whole buffer: 4096 bytes of 4-byte frames ask for 1024 frames. The caller must first
// make sure, with CanFill or Pad, that the queue can supply them.
int32_t Produce(Converter& c, MixlaneBuffer* out) {
    const uint32_t frames = out->bytes / c.out.wfx.nBlockAlign;
    out->position = c.position;
    c.position += frames;
    int32_t consumed;
    if (!MixOnOutput(c)) {
        consumed = c.resampler.Process(c.queue.ReadPointer(), static_cast<int16_t*>(out->data), int32_t(frames));
    } else {
        uint8_t* block = c.pool.Take(size_t(c.work.wfx.nBlockAlign) * frames);
        if (!block) return kMixlaneNoOutputMemory;
        auto* samples = reinterpret_cast<int16_t*>(block);
        consumed = c.resampler.Process(c.queue.ReadPointer(), samples, int32_t(frames));
        c.matrix.Mix(samples, static_cast<int16_t*>(out->data), frames);
        c.pool.GiveBack(block);
    }
    out->frames = frames;
    // The resampler reports how much input it has used up; the rest stays queued for the next
    // buffer.
    c.queue.Drop(consumed);
    return 0;
}

// All or nothing: a buffer that the queue cannot fill completely, or that holds less than one
// frame, is left alone.
bool CanFill(Converter& c, const MixlaneBuffer* out) {
    if (!out || !out->data || c.queue.Queued() == 0) return false;
    const int32_t frames = int32_t(out->bytes / c.out.wfx.nBlockAlign);
    return frames > 0 && c.queue.CanProduce(c.resampler, frames);
}

}  // namespace
}  // namespace fw::audioconv

using fw::audioconv::Converter;

MixlaneHandle MixlaneCreate() { return new (std::nothrow) Converter(); }

// A null format keeps that side as it was. Queued audio and the output position are dropped even
// if the new formats are then refused.
int32_t MixlaneInit(MixlaneHandle handle, const MixlaneFormat* in, const MixlaneFormat* out, uint32_t quality) {
    Converter* c = fw::audioconv::Check(handle);
    if (!c) return -1;
    c->queue.Clear(c->pool);
    c->position = 0;
    const MixlaneFormat new_in = in ? *in : c->in;
    const MixlaneFormat new_out = out ? *out : c->out;
    // A zero rate or a block align that does not match the layout would divide by zero or run past the buffers.
    if (!fw::audioconv::Valid(new_in) || !fw::audioconv::Valid(new_out) ||
        !fw::audioconv::RatesFit(new_in.wfx.nSamplesPerSec, new_out.wfx.nSamplesPerSec)) {
        c->ready = false;
        return kMixlaneBadFormat;
    }
    c->in = new_in;
    c->out = new_out;
    if (in || out) {
        c->work = c->in;
        // Equal counts also mix on the input side. The rate stays the input's, because resampling
        // comes after the queue.
        if (fw::audioconv::LayoutChannelCount(c->in.layout) >= fw::audioconv::LayoutChannelCount(c->out.layout)) {
            c->work.wfx.nChannels = c->out.wfx.nChannels;
            c->work.layout = c->out.layout;
            c->work.wfx.nBlockAlign = uint16_t(fw::audioconv::LayoutChannelCount(c->out.layout) * 16 / 8);
            c->work.wfx.nAvgBytesPerSec = uint32_t(c->work.wfx.nBlockAlign) * c->in.wfx.nSamplesPerSec;
        }
    }
    const double factor = double(c->out.wfx.nSamplesPerSec) / double(c->in.wfx.nSamplesPerSec);
    const int channels = fw::audioconv::LayoutChannelCount(c->work.layout);
    c->resampler.SetUpForQuality(quality, factor, channels);
    c->queue.Configure(c->work.wfx.nBlockAlign, c->resampler.HistoryLength(), c->resampler.LookAhead());
    // Stays false when the matrix cannot be built, so that MixlaneSequence refuses to run without
    // one.
    c->ready = false;
    if (c->in.layout != c->out.layout) {
        const int32_t built = c->matrix.Build(c->in.layout, c->out.layout);
        if (built != 0) return built;
    }
    c->ready = true;
    return 0;
}

int32_t MixlaneSequence(MixlaneHandle handle, const MixlaneBuffer* in, MixlaneBuffer* out) {
    Converter* c = fw::audioconv::Check(handle);
    if (!c) return -1;
    if (!c->ready) return kMixlaneBadFormat;
    int32_t produced = 1;
    // Tries the audio already queued before the new input goes in; 1 marks that nothing was tried.
    // The input is queued either way, so a caller can drain the queue with a null input.
    if (fw::audioconv::CanFill(*c, out)) produced = fw::audioconv::Produce(*c, out);
    const int32_t appended =
        c->queue.Append(c->pool, in ? static_cast<const uint8_t*>(in->data) : nullptr, in ? in->frames : 0,
                        c->in.wfx.nBlockAlign, fw::audioconv::MixOnInput(*c) ? &c->matrix : nullptr);
    if (appended == kMixlaneCannotQueue) return kMixlaneCannotQueue;
    if (produced != 1) return produced;
    if (fw::audioconv::CanFill(*c, out)) return fw::audioconv::Produce(*c, out);
    if (!out || !out->data) return kMixlaneNothingToOutput;
    return kMixlaneNeedMore;
}

int32_t MixlaneGetLast(MixlaneHandle handle, MixlaneBuffer* out) {
    Converter* c = fw::audioconv::Check(handle);
    if (!c) return -1;
    if (!out || !out->data) return kMixlaneNothingToOutput;
    int32_t result = 0;
    if (c->ready && c->queue.Queued() > 0) {
        // Pad receives the address of the byte count that Produce then divides into frames, so the
        // value it leaves there decides how much is written.
        result = c->queue.Pad(c->pool, c->resampler, c->out.wfx.nBlockAlign, &out->bytes);
        if (result == 0) {
            if (out->bytes / c->out.wfx.nBlockAlign == 0) out->frames = 0;
            else result = fw::audioconv::Produce(*c, out);
        }
    } else {
        out->frames = 0;
    }
    c->position = 0;
    c->queue.Clear(c->pool);
    return result;
}

// Formats and readiness survive, so MixlaneSequence may go on without another MixlaneInit.
int32_t MixlaneDeinit(MixlaneHandle handle) {
    Converter* c = fw::audioconv::Check(handle);
    if (!c) return -1;
    c->queue.Clear(c->pool);
    c->position = 0;
    return 0;
}

int32_t MixlaneClose(MixlaneHandle handle) {
    Converter* c = fw::audioconv::Check(handle);
    if (!c) return -1;
    c->magic = 0;
    // Queued blocks go back to the pool before the pool frees its memory. Success is 1 here, not
    // 0.
    c->queue.Clear(c->pool);
    c->pool.FreeAll();
    delete c;
    return 1;
}
