/*
 * Converts audio buffers between wave formats through an open, prepare, convert, unprepare, close
 * sequence. Opening a stream settles both formats once and stores them in a conversion record that
 * the sizing and converting calls read without changing. A conversion first expands the source to
 * interleaved doubles at 32-bit full scale, then mixes channels through a matrix, interpolates if
 * the rates differ, and writes each sample in the target's layout. Sizing and converting share the
 * same block and frame helpers, so their frame counts agree.
 */
#include "platform/multimedia/acm.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/graph/uuids.h"
#include "platform/multimedia/stereo_downmix.h"

// What an HACMSTREAM points to. acmStreamOpen allocates and fills it, and acmStreamClose deletes
// it. It holds no decoder or resampler position, so one buffer's conversion does not depend on the
// buffer before it.
struct AcmConversion {
    WAVEFORMATEX source;
    WAVEFORMATEX target;
    // Holds 1 for every other source, so acmStreamSize can divide by it whatever the format.
    WORD samples_per_block;  // for IMA ADPCM sources
    DWORD source_mask;       // the speaker of each channel, for down-mixing
    DWORD target_mask;
    bool source_linear;  // the source is uncompressed (its copy above lacks the extensible header's extension)
    bool source_float;
    // Kept apart from the target's tag, because an extensible header has its own tag there and
    // names integer or float only in its subformat.
    bool target_float;
};

namespace {

constexpr WORD kTagPcm = 1;
constexpr WORD kTagFloat = 3;
constexpr WORD kTagAlaw = 6;
constexpr WORD kTagMulaw = 7;
constexpr WORD kTagImaAdpcm = 0x11;
constexpr WORD kTagExtensible = 0xFFFE;
// The largest format block the converters use: the extensible header's 40 bytes, with room to spare.
constexpr DWORD kMaxFormatSize = 50;
constexpr WORD kMaxChannels = 8;
// The extension is what follows the 18 bytes of the plain header: 40 - 18 = 22.
constexpr size_t kExtensibleSize = 40;
constexpr size_t kExtensibleExtra = 22;

// What an uncompressed format stores: integer samples of 8 (unsigned) to 32 bits, or floating point of
// 32 or 64, in the plain header or the extensible one.
struct Linear {
    bool valid = false;
    bool is_float = false;
    DWORD mask = 0;
};

// Classifies a format as uncompressed or not. Callers must look at valid first: a refused format
// can still carry a default mask or a float flag. For an extensible header the tag is replaced by
// the one inside the subformat, so both header kinds go through the same depth checks.
Linear LinearOf(const WAVEFORMATEX& f) {
    Linear linear;
    if (f.nChannels < 1 || f.nChannels > kMaxChannels || f.nSamplesPerSec == 0)
        return linear;
    WORD tag = f.wFormatTag;
    // Set before the extensible branch so that it remains when the header brings no usable mask.
    linear.mask = fw::DefaultSpeakerMask(f.nChannels);
    if (tag == kTagExtensible) {
        // The caller's block holds the extension when cbSize says so.
        if (f.cbSize < kExtensibleExtra)
            return linear;
        WAVEFORMATEXTENSIBLE ext;
        // Copies 40 bytes from behind a reference to the smaller plain header, so the cbSize check
        // above has to come first.
        std::memcpy(&ext, &f, kExtensibleSize);
        // The first field of the subformat GUID carries the format tag. Clearing it in the copy
        // lets the rest be compared with the common base in one step.
        const GUID base = FourccSubtype(0);
        GUID sub = ext.SubFormat;
        const DWORD code = sub.Data1;
        sub.Data1 = 0;
        if (sub != base || (code != kTagPcm && code != kTagFloat))
            return linear;
        tag = WORD(code);
        // A mask that does not name one speaker a channel says nothing.
        if (std::popcount(ext.dwChannelMask) == f.nChannels)
            linear.mask = ext.dwChannelMask;
    }
    if (tag == kTagPcm)
        linear.valid = f.wBitsPerSample == 8 || f.wBitsPerSample == 16 || f.wBitsPerSample == 24 ||
                       f.wBitsPerSample == 32;
    else if (tag == kTagFloat)
        linear.valid = f.wBitsPerSample == 32 || f.wBitsPerSample == 64;
    linear.is_float = tag == kTagFloat;
    return linear;
}

bool IsPcm(const WAVEFORMATEX& f) {
    return LinearOf(f).valid;
}

// The compressed sources. The limit of two channels matches the fixed two-entry decoder state in
// DecodeImaBlock, so raising it here means enlarging those arrays too.
bool IsExpandable(const WAVEFORMATEX& f) {
    if (f.nChannels < 1 || f.nChannels > 2 || f.nSamplesPerSec == 0)
        return false;
    switch (f.wFormatTag) {
        case kTagAlaw:
        case kTagMulaw:
            return f.wBitsPerSample == 8;
        case kTagImaAdpcm:
            // A block must at least hold its 4 header bytes per channel; a smaller one would give
            // a negative data size in ImaSamplesPerBlock.
            return f.wBitsPerSample == 4 && f.nBlockAlign >= 4 * f.nChannels;
        default:
            return false;
    }
}
// Mu-law bytes are stored inverted. The bias of 0x84 is added before the shift and removed after
// it, so 0xFF becomes (0 + 132) - 132 = 0, and 0x00 becomes -(((120 + 132) << 7) - 132) = -32124.
int16_t MulawToLinear(BYTE value) {
    value = ~value;
    const int sign = value & 0x80;
    const int exponent = (value >> 4) & 7;
    const int mantissa = value & 0x0F;
    int magnitude = ((mantissa << 3) + 0x84) << exponent;
    magnitude -= 0x84;
    return static_cast<int16_t>(sign ? -magnitude : magnitude);
}

// A-law bytes have alternate bits flipped, and here a set sign bit means positive. 0xD5 becomes
// 0x80 after the XOR and decodes to +8.
int16_t AlawToLinear(BYTE value) {
    value ^= 0x55;
    const int sign = value & 0x80;
    const int exponent = (value >> 4) & 7;
    const int mantissa = value & 0x0F;
    // Segment 0 has no implied leading bit and segment 1 needs no shift, hence exponent - 1. The
    // two join evenly: segment 0 ends at 240 + 8 = 248 and segment 1 starts at 264, the same
    // spacing of 16.
    int magnitude = exponent == 0 ? (mantissa << 4) + 8 : ((mantissa << 4) + 0x108) << (exponent - 1);
    return static_cast<int16_t>(sign ? magnitude : -magnitude);
}

constexpr int kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the whole nibble. The sign bit does not affect the step size, so the second half
// repeats the first: magnitudes 0 to 3 shrink the step and 4 to 7 grow it.
constexpr int kImaIndexStep[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// Decodes one nibble and updates the channel's predictor and step index, so nibbles must arrive in
// stream order. With index 8 (step 16) and nibble 4 the difference is 2 + 16 = 18, and the index
// moves to 10.
int16_t ImaStep(int nibble, int& predictor, int& index) {
    const int step = kImaSteps[index];
    // Each part is shifted separately, and the bits lost in each shift are part of the decoded
    // result. Folding this into one multiplication would change the output.
    int diff = step >> 3;
    if (nibble & 1)
        diff += step >> 2;
    if (nibble & 2)
        diff += step >> 1;
    if (nibble & 4)
        diff += step;
    predictor += (nibble & 8) ? -diff : diff;
    predictor = std::clamp(predictor, -32768, 32767);
    // The table has 89 entries, so the next lookup needs an index from 0 to 88.
    index = std::clamp(index + kImaIndexStep[nibble], 0, 88);
    return static_cast<int16_t>(predictor);
}

// The added 1 is the sample held in the header itself. A mono block of 256 bytes gives 252 * 8 / 4
// + 1 = 505. The channel count must not be zero and the block must cover its headers, which
// IsExpandable checks.
WORD ImaSamplesPerBlock(const WAVEFORMATEX& f) {
    // The block: 4 header bytes per channel, then 8 samples for each 4 bytes per channel.
    return static_cast<WORD>((f.nBlockAlign - 4 * f.nChannels) * 8 / (4 * f.nChannels) + 1);
}

// Decodes one IMA ADPCM block into interleaved 16-bit samples; the sample frames written.
int DecodeImaBlock(const BYTE* block, int channels, int block_align, int samples_per_block, int16_t* out) {
    int predictor[2];
    int index[2];
    for (int c = 0; c < channels; ++c) {
        const BYTE* h = block + 4 * c;
        // The cast restores the sign of the little-endian 16-bit value: bytes FF FF become -1, not
        // 65535.
        predictor[c] = int16_t(h[0] | (h[1] << 8));
        // The index comes from the stream and is used on the step table, so it is limited before
        // the first lookup.
        index[c] = std::clamp(int(h[2]), 0, 88);
        out[c] = static_cast<int16_t>(predictor[c]);
    }
    const BYTE* data = block + 4 * channels;
    const int groups = (block_align - 4 * channels) / (4 * channels);
    for (int g = 0; g < groups; ++g) {
        for (int c = 0; c < channels; ++c) {
            // Channels alternate in runs of 4 bytes, not sample by sample. In stereo, group 1 of
            // channel 0 starts at data byte (1 * 2 + 0) * 4 = 8.
            const BYTE* bytes = data + (g * channels + c) * 4;
            for (int k = 0; k < 8; ++k) {
                // The low nibble comes first: byte 0x52 yields 2, then 5.
                const int nibble = (bytes[k / 2] >> ((k & 1) * 4)) & 0x0F;
                // Sample 0 was already written from the header, so the nibbles start at 1.
                const int sample = 1 + g * 8 + k;
                if (sample < samples_per_block)
                    out[sample * channels + c] = ImaStep(nibble, predictor[c], index[c]);
            }
        }
    }
    return samples_per_block;
}

// Samples are carried at 32-bit full scale: 16-bit values are exact multiples of 65536, so 8- and 16-bit
// results come out as they always did.
constexpr double kFullScale = 2147483648.0;

// Reads byte by byte or with memcpy, so the source needs no alignment. A double holds every 32-bit
// integer exactly, so integer samples lose nothing here.
double ReadLinear(const BYTE* p, int bits, bool is_float) {
    if (is_float) {
        double v;
        if (bits == 32) {
            float f;
            std::memcpy(&f, p, 4);
            v = f;
        } else {
            std::memcpy(&v, p, 8);
        }
        // Silence for what is not a number; full scale for what lies beyond it.
        if (!(v == v))
            return 0;
        // An input of 1.0 becomes 2147483648, one more than a 32-bit integer can hold. WriteLinear
        // clamps it for integer targets.
        return std::clamp(v, -1.0, 1.0) * kFullScale;
    }
    switch (bits) {
        case 8: return double((int(*p) - 128) * 256) * 65536.0;
        case 16: return double(int16_t(p[0] | (p[1] << 8))) * 65536.0;
        // Placed in the top three bytes so that the sample's sign bit lands in bit 31 and the
        // scale matches the other depths.
        case 24: return double(int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24));
        default:
            return double(int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24));
    }
}

// The inverse of ReadLinear. Integer targets are clamped because mixing can pass full scale; float
// targets are only rescaled.
void WriteLinear(BYTE* p, int bits, bool is_float, double value) {
    if (is_float) {
        const double v = value / kFullScale;
        if (bits == 32) {
            const float f = float(v);
            std::memcpy(p, &f, 4);
        } else {
            std::memcpy(p, &v, 8);
        }
        return;
    }
    if (bits <= 16) {
        // Toward zero at 16 bits, then down to 8 by the top byte.
        const int v16 = std::clamp(int(std::trunc(value / 65536.0)), -32768, 32767);
        // The right shift rounds down, so -1 at 16 bits becomes -1 + 128 = 127 at 8 bits, while 0
        // becomes 128.
        if (bits == 8) {
            *p = static_cast<BYTE>((v16 >> 8) + 128);
        } else {
            p[0] = static_cast<BYTE>(v16 & 0xFF);
            p[1] = static_cast<BYTE>((v16 >> 8) & 0xFF);
        }
        return;
    }
    const double top = bits == 24 ? 8388607.0 : 2147483647.0;
    const double scaled = bits == 24 ? value / 256.0 : value;
    // Clamped while still a double, since converting an out-of-range double to an integer is
    // undefined. The unsigned copy then makes the byte shifts below well defined.
    const auto v = uint32_t(int32_t(std::clamp(std::trunc(scaled), -top - 1, top)));
    for (int b = 0; b < bits / 8; ++b)
        p[b] = static_cast<BYTE>((v >> (8 * b)) & 0xFF);
}

int BytesPerSample(const WAVEFORMATEX& f) {
    return std::max(1, f.wBitsPerSample / 8);
}

// The smallest unit of source bytes that can be converted. It is used as a divisor, so it must not
// be zero. For uncompressed sources it comes from depth and channels, not from the header's
// nBlockAlign: 24-bit stereo gives 6.
DWORD SourceBlock(const AcmConversion& c) {
    if (c.source_linear)
        return DWORD(BytesPerSample(c.source) * c.source.nChannels);
    return std::max<DWORD>(1, c.source.nBlockAlign);
}

// Output sample frames made from `frames` source sample frames.
uint64_t OutputFrames(const AcmConversion& c, uint64_t frames) {
    if (c.source.nSamplesPerSec == c.target.nSamplesPerSec)
        return frames;
    // Multiplies before dividing, in 64 bits, to keep precision without overflowing 32 bits. 441
    // frames from 44100 to 48000 Hz give 480; fractions are dropped.
    return frames * c.target.nSamplesPerSec / c.source.nSamplesPerSec;
}

uint64_t SourceFramesOf(const AcmConversion& c, DWORD bytes) {
    if (c.source.wFormatTag == kTagImaAdpcm)
        return uint64_t(bytes / SourceBlock(c)) * c.samples_per_block;
    return bytes / SourceBlock(c);
}

DWORD TargetAlign(const AcmConversion& c) {
    return std::max<DWORD>(1, c.target.nChannels * (c.target.wBitsPerSample / 8));
}

// The source as interleaved samples at full scale, of its own channel count and rate.
std::vector<double> Expand(const AcmConversion& c, const BYTE* data, DWORD bytes, uint64_t* frames) {
    const int channels = c.source.nChannels;
    std::vector<double> samples;
    if (c.source.wFormatTag == kTagImaAdpcm) {
        const DWORD blocks = bytes / SourceBlock(c);
        std::vector<int16_t> decoded(size_t(blocks) * c.samples_per_block * channels);
        for (DWORD b = 0; b < blocks; ++b)
            DecodeImaBlock(data + size_t(b) * c.source.nBlockAlign, channels, c.source.nBlockAlign,
                           c.samples_per_block, decoded.data() + size_t(b) * c.samples_per_block * channels);
        *frames = uint64_t(blocks) * c.samples_per_block;
        samples.resize(decoded.size());
        for (size_t i = 0; i < decoded.size(); ++i)
            samples[i] = double(decoded[i]) * 65536.0;
        return samples;
    }
    // Mu-law and A-law use one byte per sample.
    const int bytes_per_sample = c.source_linear ? BytesPerSample(c.source) : 1;
    *frames = bytes / (bytes_per_sample * channels);
    samples.resize(size_t(*frames) * channels);
    for (size_t i = 0; i < samples.size(); ++i) {
        const BYTE* p = data + i * bytes_per_sample;
        switch (c.source.wFormatTag) {
            case kTagMulaw: samples[i] = double(MulawToLinear(*p)) * 65536.0; break;
            case kTagAlaw: samples[i] = double(AlawToLinear(*p)) * 65536.0; break;
            // An extensible source also lands here, since its stored tag is still the extensible
            // one; source_float tells its sample type.
            default: samples[i] = ReadLinear(p, c.source.wBitsPerSample, c.source_float); break;
        }
    }
    return samples;
}

// How much of each source channel goes to each target channel.
std::vector<double> ChannelMatrix(const AcmConversion& c) {
    const int in = c.source.nChannels, out = c.target.nChannels;
    std::vector<double> m(size_t(in) * out, 0.0);
    auto at = [&](int to, int from) -> double& { return m[size_t(to) * in + from]; };
    if (in == out) {
        for (int k = 0; k < in; ++k)
            at(k, k) = 1;
        return m;
    }
    if (in == 1) {
        // Mono to the front pair (or to the one channel of each).
        for (int k = 0; k < std::min(out, 2); ++k)
            at(k, 0) = 1;
        return m;
    }
    if (in == 2 && out > 2) {
        at(0, 0) = 1;
        at(1, 1) = 1;
        return m;
    }
    // Between differing layouts where the target has more than two channels, channels are matched
    // by index: 4 to 6 leaves the last two silent, and 8 to 6 drops the last two.
    if (out > 2) {
        for (int k = 0; k < std::min(in, out); ++k)
            at(k, k) = 1;
        return m;
    }
    // Down to stereo, by speaker.
    const std::vector<std::pair<double, double>> stereo = fw::StereoDownmix(in, c.source_mask);
    for (int k = 0; k < in; ++k) {
        if (out == 2) {
            at(0, k) = stereo[size_t(k)].first;
            at(1, k) = stereo[size_t(k)].second;
        } else {
            // A mono target takes the average of the left and right gains.
            at(0, k) = (stereo[size_t(k)].first + stereo[size_t(k)].second) / 2;
        }
    }
    return m;
}

}  // namespace

MMRESULT acmMetrics(void*, UINT metric, void* value) {
    if (metric != ACM_METRIC_MAX_SIZE_FORMAT || value == nullptr)
        return MMSYSERR_INVALPARAM_ACM;
    *static_cast<DWORD*>(value) = kMaxFormatSize;
    return 0;
}

// Destination is both input and output: the fields the flags fix are read before the whole block
// is overwritten at the end. Mu-law at 8000 Hz mono with no flags gives 16-bit PCM at 8000 Hz
// mono.
MMRESULT acmFormatSuggest(HACMDRIVER, const WAVEFORMATEX* source, WAVEFORMATEX* destination, DWORD size,
                          DWORD flags) {
    if (source == nullptr || destination == nullptr || size < 18)
        return MMSYSERR_INVALPARAM_ACM;
    if (!IsPcm(*source) && !IsExpandable(*source))
        return ACMERR_NOTPOSSIBLE;
    const WORD tag = (flags & ACM_FORMATSUGGESTF_WFORMATTAG) ? destination->wFormatTag : kTagPcm;
    if (tag != kTagPcm)
        return ACMERR_NOTPOSSIBLE;
    const WORD channels = (flags & ACM_FORMATSUGGESTF_NCHANNELS) ? destination->nChannels : source->nChannels;
    const DWORD rate = (flags & ACM_FORMATSUGGESTF_NSAMPLESPERSEC) ? destination->nSamplesPerSec : source->nSamplesPerSec;
    // Plain 8- and 16-bit PCM keeps its depth; everything else is suggested as 16 bits.
    WORD bits = 16;
    if (flags & ACM_FORMATSUGGESTF_WBITSPERSAMPLE)
        bits = destination->wBitsPerSample;
    else if (source->wFormatTag == kTagPcm && source->wBitsPerSample == 8)
        bits = 8;
    if (channels < 1 || channels > kMaxChannels || rate == 0 ||
        (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return ACMERR_NOTPOSSIBLE;
    *destination = PcmWaveFormat(rate, bits, channels);
    return 0;
}

MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER, const WAVEFORMATEX* source, const WAVEFORMATEX* destination,
                       const void*, DWORD_PTR, DWORD_PTR, DWORD) {
    if (stream == nullptr || source == nullptr || destination == nullptr)
        return MMSYSERR_INVALPARAM_ACM;
    *stream = nullptr;
    // The target must be uncompressed, so nothing is ever encoded to a compressed format. All
    // refusals come before the allocation and leave the caller's stream null.
    const Linear target = LinearOf(*destination);
    if (!target.valid)
        return ACMERR_NOTPOSSIBLE;
    const Linear linear = LinearOf(*source);
    if (linear.valid) {
        // Any uncompressed format to any other.
    } else if (IsExpandable(*source)) {
        // Expanders only widen to 16 bits at the source's own rate and channel count.
        if (destination->wFormatTag != kTagPcm || destination->wBitsPerSample != 16 ||
            destination->nChannels != source->nChannels || destination->nSamplesPerSec != source->nSamplesPerSec)
            return ACMERR_NOTPOSSIBLE;
    } else {
        return ACMERR_NOTPOSSIBLE;
    }
    auto* conversion = new AcmConversion{};
    // Only the plain 18-byte header is copied. Whatever the extension says has to be taken from
    // the Linear results now, because later calls see only this record.
    std::memcpy(&conversion->source, source, 18);
    std::memcpy(&conversion->target, destination, 18);
    conversion->samples_per_block = source->wFormatTag == kTagImaAdpcm ? ImaSamplesPerBlock(*source) : 1;
    conversion->source_mask = linear.valid ? linear.mask : fw::DefaultSpeakerMask(source->nChannels);
    conversion->target_mask = target.mask;
    conversion->source_linear = linear.valid;
    conversion->source_float = linear.is_float;
    conversion->target_float = target.is_float;
    *stream = conversion;
    return 0;
}

// Frees the record, so the handle must not be used afterwards.
MMRESULT acmStreamClose(HACMSTREAM stream, DWORD) {
    if (stream == nullptr)
        return MMSYSERR_INVALPARAM_ACM;
    delete stream;
    return 0;
}

MMRESULT acmStreamSize(HACMSTREAM stream, DWORD input, DWORD* output, DWORD flags) {
    if (stream == nullptr || output == nullptr)
        return MMSYSERR_INVALPARAM_ACM;
    const AcmConversion& c = *stream;
    // Counts whole source blocks only. From 44100 Hz to 48000 Hz in 16-bit stereo, 1764 bytes are
    // 441 frames, which become 480 frames or 1920 bytes.
    if ((flags & ACM_STREAMSIZEF_DESTINATION) == 0) {
        *output = static_cast<DWORD>(OutputFrames(c, SourceFramesOf(c, input)) * TargetAlign(c));
        return 0;
    }
    // The source bytes, in whole blocks, whose output fits `input` bytes.
    const uint64_t wanted_frames = input / TargetAlign(c);
    uint64_t source_frames = wanted_frames;
    if (c.source.nSamplesPerSec != c.target.nSamplesPerSec)
        source_frames = wanted_frames * c.source.nSamplesPerSec / c.target.nSamplesPerSec;
    // Rounds down to whole blocks so the output does not exceed the given size. For mono IMA
    // blocks of 256 bytes and 4096 output bytes, 2048 frames / 505 is 4 blocks, so 1024 source
    // bytes, which expand to 4040.
    const uint64_t blocks = source_frames / c.samples_per_block;
    *output = static_cast<DWORD>(blocks * SourceBlock(c));
    return 0;
}

// Only checks the pointers and sets a flag that acmStreamConvert and acmStreamUnprepareHeader
// require. The buffers are not touched.
MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD) {
    if (stream == nullptr || header == nullptr || header->pbSrc == nullptr || header->pbDst == nullptr)
        return MMSYSERR_INVALPARAM_ACM;
    header->fdwStatus |= ACMSTREAMHEADER_STATUSF_PREPARED;
    return 0;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD) {
    if (stream == nullptr || header == nullptr)
        return MMSYSERR_INVALPARAM_ACM;
    if ((header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) == 0)
        return ACMERR_UNPREPARED;
    // Clears just this bit; a DONE bit from an earlier conversion stays.
    header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
    return 0;
}

// Converts one prepared header synchronously. The PREPARED flag is left set, so the same header
// can be converted again.
MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD) {
    if (stream == nullptr || header == nullptr)
        return MMSYSERR_INVALPARAM_ACM;
    if ((header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) == 0)
        return ACMERR_UNPREPARED;
    const AcmConversion& c = *stream;
    // A partial block at the end is left out: 1000 bytes with 256-byte blocks use 768, and
    // cbSrcLengthUsed reports that.
    const DWORD whole = header->cbSrcLength / SourceBlock(c) * SourceBlock(c);
    uint64_t frames = 0;
    const std::vector<double> samples = Expand(c, header->pbSrc, whole, &frames);
    const int in_channels = c.source.nChannels;
    const int out_channels = c.target.nChannels;
    const int bits = c.target.wBitsPerSample;
    const int bytes_per_sample = bits / 8;
    const DWORD align = TargetAlign(c);
    // The output is cut to the whole frames that fit the destination buffer. With no source frames
    // the loop does not run, so frames - 1 below cannot wrap around.
    const uint64_t out_frames =
        frames == 0 ? 0 : std::min<uint64_t>(OutputFrames(c, frames), header->cbDstLength / align);
    const std::vector<double> matrix = ChannelMatrix(c);
    const bool same_rate = c.source.nSamplesPerSec == c.target.nSamplesPerSec;
    // Source frames to advance per output frame: 44100 to 48000 Hz gives 0.91875.
    const double step = double(c.source.nSamplesPerSec) / c.target.nSamplesPerSec;
    std::vector<double> mixed(static_cast<size_t>(out_channels));
    // Computes one output frame by multiplying a source frame with the matrix. It overwrites every
    // entry of into, so the two work vectors can be reused for each frame.
    auto mix = [&](uint64_t frame, std::vector<double>& into) {
        const double* in = samples.data() + frame * in_channels;
        for (int to = 0; to < out_channels; ++to) {
            const double* row = matrix.data() + size_t(to) * in_channels;
            double v = 0;
            for (int from = 0; from < in_channels; ++from)
                v += row[from] * in[from];
            into[size_t(to)] = v;
        }
    };
    std::vector<double> next(static_cast<size_t>(out_channels));
    for (uint64_t k = 0; k < out_frames; ++k) {
        BYTE* out = header->pbDst + k * align;
        if (same_rate) {
            mix(k, mixed);
        } else {
            // Computed from k each time instead of adding up step, so rounding errors do not build
            // up. At step 0.91875, k = 2 gives 1.8375, which blends 0.1625 of frame 1 with 0.8375
            // of frame 2.
            const double position = double(k) * step;
            const uint64_t i = std::min<uint64_t>(static_cast<uint64_t>(position), frames - 1);
            // After the last source frame there is no neighbour, so that frame is blended with
            // itself.
            const uint64_t j = std::min<uint64_t>(i + 1, frames - 1);
            const double f = position - double(i);
            mix(i, mixed);
            mix(j, next);
            for (int channel = 0; channel < out_channels; ++channel)
                mixed[size_t(channel)] = mixed[size_t(channel)] * (1 - f) + next[size_t(channel)] * f;
        }
        for (int channel = 0; channel < out_channels; ++channel)
            WriteLinear(out + channel * bytes_per_sample, bits, c.target_float, mixed[size_t(channel)]);
    }
    header->cbSrcLengthUsed = whole;
    header->cbDstLengthUsed = static_cast<DWORD>(out_frames * align);
    header->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    return 0;
}
