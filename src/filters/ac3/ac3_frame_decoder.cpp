/*
 * Decode puts a frame's words in machine order, has the core read the header, checks the CRCs and
 * decodes the blocks into the work planes. 3/2 frames then pass through RunStage, which leaves its
 * stereo result in planes 0 and 1; other layouts are decoded straight into those two, and Emit
 * turns either into PCM. _stage_running and _lead carry the stage's delay from frame to frame
 * until Flush, DrainTail or a change of layout ends it. Only the settings and counters are atomic,
 * so calls on one decoder must not overlap.
 */
#include "filters/ac3/ac3_frame_decoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "filters/ac3/ac3_tables.h"
#include "filters/ac3/ac3_vectors.h"

namespace fw::ac3 {

namespace {
constexpr double kLfeLevel = 0.316227766;  // -10 dB
constexpr uint16_t kSixChannelMode = 15;     // 3/2 with LFE
constexpr int kCrcSpanWord = 3;

// Four samples at a time, each as v = 0.5 + 32768 x: above 32767 gives 32767, from -32767 up the
// value rounded down, anything lower (or not a number) -32768.
using Ints4 = int32_t __attribute__((vector_size(16)));
using Ints8 = int32_t __attribute__((vector_size(32)));
using Shorts8 = int16_t __attribute__((vector_size(16)));
[[gnu::always_inline]] inline void ToPcm(Ints4& pcm, const double* at) {
    Doubles4 x;
    std::memcpy(&x, at, sizeof x);
    const Doubles4 v = 0.5 + 32768.0 * x;
    const Doubles4 high = {32767.0, 32767.0, 32767.0, 32767.0}, low = {-32767.0, -32767.0, -32767.0, -32767.0};
    const Doubles4 lowest = {-32768.0, -32768.0, -32768.0, -32768.0};
    // Both tests are false for not-a-number, so it passes the first and falls to -32768 in the
    // second. For example x = 1.0 gives v = 32768.5 and is held at 32767, while x = -1.0 gives
    // -32767.5 and becomes -32768.
    const Doubles4 kept = v > high ? high : v;
    const Doubles4 bounded = kept >= low ? kept : lowest;
    // Shifted above 0, truncation rounds down.
    pcm = __builtin_convertvector(bounded + 32768.0, Ints4) - 32768;
}

// Samples from doubles to floats or back, four at a time (`From4` and `To4` are the two four-sample
// vectors); `count` is a multiple of 4.
template <class From4, class To4, class From, class To>
void Convert(const From* from, To* to, int count) {
    static_assert(sizeof(From4) == 4 * sizeof(From) && sizeof(To4) == 4 * sizeof(To));
    for (int n = 0; n < count; n += 4) {
        From4 v;
        std::memcpy(&v, from + n, sizeof v);
        const To4 converted = __builtin_convertvector(v, To4);
        std::memcpy(to + n, &converted, sizeof converted);
    }
}
}  // namespace

Ac3FrameDecoder::Ac3FrameDecoder() {
    const Ac3CoreResult reset = _core.Command(kCmdReset, nullptr);
    _core_ready = reset.status == 0;
    core_major = (static_cast<uint16_t>(reset.version) >> 8) & 0xff;
    core_minor = reset.version & 0xff;
    _stage = CreateMatrixEncoderStage(kFrameSamples, 2);
    for (auto& p : _in) p.assign(kFrameSamples, 0.0f);
    for (auto& p : _out) p.assign(kFrameSamples, 0.0f);
    _words.assign(kLargestFrameBytes / 2, 0);
}

// Clearing _stage_running makes the next 3/2 frame set a new lead. Samples still inside the stage
// are dropped, so a caller who wants them calls DrainTail first.
void Ac3FrameDecoder::Flush() {
    _core.Command(kCmdReset, nullptr);
    _stage->Reset();
    _stage_running = false;
    _lead = 0;
}

// The offset lands on the first sample of each input plane and changes sign at every call. The
// stage's output replaces planes 0 and 1, so input taken from them must already be in _in, and
// count must be a multiple of 4 for Convert.
void Ac3FrameDecoder::RunStage(WorkPlanes& work, int count) {
    for (int i = 0; i < 6; ++i) _in[i][0] += _offset;
    _offset = -_offset;
    const float* in[6] = {_in[0].data(), _in[1].data(), _in[2].data(), _in[3].data(), _in[4].data(), _in[5].data()};
    float* out[2] = {_out[0].data(), _out[1].data()};
    _stage->Process(in, out, size_t(count));
    for (int k = 0; k < 2; ++k) Convert<Floats4, Doubles4>(_out[k].data(), work.plane[k].data(), count);
}

int Ac3FrameDecoder::Emit(const WorkPlanes& work, int count, int16_t* pcm, bool through_stage) {
    int first = 0;
    if (through_stage) {
        // A lead longer than this piece swallows all of it and carries on into the next: with 2000
        // samples to skip, a 1536-sample frame writes nothing and leaves 464.
        first = std::min(_lead, count);
        _lead -= first;
    }
    const double *left = work.plane[0].data(), *right = work.plane[1].data();
    for (int n = first; n < count; n += 4) {
        Ints4 l, r;
        ToPcm(l, left + n);
        ToPcm(r, right + n);
        const Ints8 pairs = __builtin_shufflevector(l, r, 0, 4, 1, 5, 2, 6, 3, 7);
        const Shorts8 samples = __builtin_convertvector(pairs, Shorts8);
        std::memcpy(pcm + 2 * (n - first), &samples, sizeof samples);
    }
    return count - first;
}

int Ac3FrameDecoder::DrainTail(WorkPlanes& work, int16_t* pcm) {
    if (!_stage_running) return 0;
    // Silence pushes out what the look-ahead holds; the stage then starts afresh.
    int written = 0;
    for (int left = kStageLag; left > 0;) {
        const int piece = std::min(left, kFrameSamples);
        for (auto& plane : _in) std::fill(plane.begin(), plane.begin() + piece, 0.0f);
        RunStage(work, piece);
        // If the stream was shorter than the look-ahead, Emit still skips the rest of the lead
        // here, so fewer than kStageLag samples come out.
        written += Emit(work, piece, pcm + 2 * written, true);
        left -= piece;
    }
    _stage->Reset();
    _stage_running = false;
    _lead = 0;
    return written;
}

FW_AC3_BOTH_TARGETS int Ac3FrameDecoder::Decode(uint8_t* frame, uint32_t bytes, bool byte_swapped, WorkPlanes& work, int16_t* pcm) {
    const int32_t stereo_mode = settings.stereo_mode.load(std::memory_order_relaxed);
    constexpr int kOutputAcmod = 2;
    constexpr int kOutputLfe = 0;

    // The core reads whole frames of the machine's own words; a short frame reads as zeros.
    bytes = std::min<uint32_t>(bytes, kLargestFrameBytes) & ~1u;
    // An odd last byte has been dropped: 7 bytes give 3 words. Clearing the rest keeps the words
    // of an earlier, longer frame out of this one.
    const uint32_t words = bytes / 2;
    std::fill(_words.begin() + words, _words.end(), 0);
    if constexpr (std::endian::native == std::endian::little) {
        // The machine's order is least significant byte first: the words of a swapped stream are
        // the bytes as they are, the others' are turned round.
        std::memcpy(_words.data(), frame, 2 * size_t{words});
        // The bytes 0B 77 load as 0x770B and are turned to 0x0B77; a swapped stream's 77 0B load
        // as 0x0B77 at once.
        if (!byte_swapped) {
            for (uint32_t i = 0; i < words; ++i) _words[i] = static_cast<uint16_t>(_words[i] << 8 | _words[i] >> 8);
            std::memcpy(frame, _words.data(), 2 * size_t{words});
        }
    } else {
        for (uint32_t i = 0; i < words; ++i) {
            const uint8_t a = frame[2 * i], b = frame[2 * i + 1];
            const uint16_t value = byte_swapped ? static_cast<uint16_t>(b << 8 | a) : static_cast<uint16_t>(a << 8 | b);
            frame[2 * i] = static_cast<uint8_t>(value & 0xff);
            frame[2 * i + 1] = static_cast<uint8_t>(value >> 8);
            _words[i] = value;
        }
    }

    Ac3CoreRequest request;
    request.words = _words.data();
    request.word_count = 5;
    const Ac3CoreResult header = _core.Command(kCmdReadHeader, &request);
    const uint16_t* info = header.info;
    // Bits 0 to 2 of info[1] are the channel mode and bit 3 is the LFE flag: 0x0F is 3/2 with LFE,
    // 0x07 is 3/2 without.
    const int lfe = info != nullptr ? (info[1] >> 3) & 1 : 0;
    const bool six = info != nullptr && header.status == kHeaderOk && (info[1] & 7) == 7;
    // A 3/2 stream that gives way to another layout plays out its tail first.
    int written = 0;
    // A frame whose header cannot be read counts as another layout too and ends the 3/2 run. This
    // comes before decoding because DrainTail overwrites planes 0 and 1.
    if (!six && _stage_running) {
        if (pcm != nullptr) {
            written = DrainTail(work, pcm);
        } else {
            _stage->Reset();
            _stage_running = false;
            _lead = 0;
        }
    }
    if (six && !_stage_running) {
        _stage_running = true;
        _lead = kStageLag;
    }
    // The core writes every sample of each plane it is given; the rest start from silence.
    for (int k = _core_ready ? (six ? kSlots : 2) : 0; k < kSlots; ++k) {
        std::fill(work.plane[k].begin(), work.plane[k].end(), 0.0);
    }

    // The CRCs cover the frame that the header announces, within what arrived.
    const uint32_t length = info != nullptr && header.status == kHeaderOk ? info[2] : 0;
    const uint32_t span = info != nullptr && header.status == kHeaderOk ? info[kCrcSpanWord] : 0;
    int error = 0;
    uint16_t crc = 0;
    // A frame cut short fails without a CRC: 1000 bytes hold 500 words, too few for an announced
    // 768.
    if (length == 0 || length > words) {
        error = 1;
    } else {
        request.word_count = static_cast<uint16_t>(span);
        request.words = _words.data() + 1;
        crc = static_cast<uint16_t>(_core.Command(kCmdCrc, &request).status);
        if (crc != 0) error = 1;
    }

    double* outputs[kSlots] = {};
    const uint16_t strides[kSlots] = {1, 1, 1, 1, 1, 1};
    const uint16_t zeros[kSlots] = {};
    request.words = _words.data();
    request.word_count = 16;
    request.strides = strides;
    request.reserved1 = zeros;
    request.conceal_limit = kConcealLimit;
    const int32_t compression = settings.compression.load(std::memory_order_relaxed);
    for (int block = 0; block < kBlocksPerFrame; ++block) {
        const size_t at = static_cast<size_t>(kBlockSamples) * block;
        if (six) {
            for (int k = 0; k < kSlots; ++k) outputs[k] = work.plane[k].data() + at;
            request.mode = static_cast<uint16_t>(compression << 12 | kSixChannelMode);
        } else {
            std::fill(std::begin(outputs), std::end(outputs), nullptr);
            outputs[kSlotL] = work.plane[0].data() + at;
            outputs[kSlotR] = work.plane[1].data() + at;
            // With compression 2, stereo mode 1 and dual mono 0 this is 0x2402.
            request.mode = static_cast<uint16_t>(compression << 12 | stereo_mode << 10 |
                                                 settings.dual_mono.load(std::memory_order_relaxed) << 8 |
                                                 kOutputLfe << 3 | kOutputAcmod);
        }
        request.outputs = outputs;
        request.block = static_cast<uint16_t>(block);
        request.cut_scale = settings.cut_scale.load(std::memory_order_relaxed);
        request.boost_scale = settings.boost_scale.load(std::memory_order_relaxed);
        request.pcm_scale = settings.pcm_scale.load(std::memory_order_relaxed);
        // The error flag goes in the command's high half. If the core failed its reset, nothing is
        // decoded and the planes stay silent.
        if (_core_ready) _core.Command(kCmdDecodeBlock | static_cast<uint32_t>(error) << 16, &request);
        // The second CRC covers the rest of the frame: with length 768 and span 479 it starts at
        // word 480 and takes 288 words. It runs after block 1, so its failure marks only blocks 2
        // to 5. The request is shared with decoding and must get its words and count back.
        if (block == 1 && error == 0 && length != 0) {
            request.words = _words.data() + 1 + span;
            request.word_count = static_cast<uint16_t>(length - 1 - span);
            crc = static_cast<uint16_t>(_core.Command(kCmdCrc | static_cast<uint32_t>(crc) << 16, &request).status);
            if (crc != 0) error = 1;
            request.words = _words.data();
            request.word_count = 16;
        }
    }

    if (six) {
        auto& plane = work.plane;
        if (lfe) {
            for (double& v : plane[kSlotLfe]) v *= kLfeLevel;
        } else {
            // The six-channel mode asks for an LFE plane in either case, so a stream without one
            // has it cleared.
            std::fill(plane[kSlotLfe].begin(), plane[kSlotLfe].end(), 0.0);
        }
        constexpr int kStageOrder[6] = {kSlotL, kSlotR, kSlotC, kSlotLfe, kSlotLs, kSlotRs};
        for (int i = 0; i < 6; ++i) Convert<Doubles4, Floats4>(plane[kStageOrder[i]].data(), _in[i].data(), kFrameSamples);
        RunStage(work, kFrameSamples);
    }
    if (error) errors.fetch_add(1, std::memory_order_relaxed);
    frames.fetch_add(1, std::memory_order_relaxed);

    if (pcm != nullptr) {
        written += Emit(work, kFrameSamples, pcm + 2 * written, six);
    } else if (six) {
        // With no output buffer the lead still runs down, so that a later call with one skips just
        // what remains.
        _lead -= std::min(_lead, kFrameSamples);
    }
    return written;
}

}  // namespace fw::ac3
