#include "platform/multimedia/acm.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

struct AcmConversion {
    WAVEFORMATEX source;
    WAVEFORMATEX target;
    WORD samples_per_block;  // for IMA ADPCM sources
};

namespace {

constexpr WORD kTagPcm = 1;
constexpr WORD kTagAlaw = 6;
constexpr WORD kTagMulaw = 7;
constexpr WORD kTagImaAdpcm = 0x11;
// The largest format block the converters use: IMA ADPCM's 20 bytes, with room to spare.
constexpr DWORD kMaxFormatSize = 50;

bool IsPcm(const WAVEFORMATEX& f) {
    return f.wFormatTag == kTagPcm && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
           (f.nChannels == 1 || f.nChannels == 2) && f.nSamplesPerSec > 0;
}

bool IsExpandable(const WAVEFORMATEX& f) {
    if (f.nChannels < 1 || f.nChannels > 2 || f.nSamplesPerSec == 0)
        return false;
    switch (f.wFormatTag) {
        case kTagAlaw:
        case kTagMulaw:
            return f.wBitsPerSample == 8;
        case kTagImaAdpcm:
            return f.wBitsPerSample == 4 && f.nBlockAlign >= 4 * f.nChannels;
        default:
            return false;
    }
}

int16_t MulawToLinear(BYTE value) {
    value = ~value;
    const int sign = value & 0x80;
    const int exponent = (value >> 4) & 7;
    const int mantissa = value & 0x0F;
    int magnitude = ((mantissa << 3) + 0x84) << exponent;
    magnitude -= 0x84;
    return static_cast<int16_t>(sign ? -magnitude : magnitude);
}

int16_t AlawToLinear(BYTE value) {
    value ^= 0x55;
    const int sign = value & 0x80;
    const int exponent = (value >> 4) & 7;
    const int mantissa = value & 0x0F;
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
constexpr int kImaIndexStep[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

int16_t ImaStep(int nibble, int& predictor, int& index) {
    const int step = kImaSteps[index];
    int diff = step >> 3;
    if (nibble & 1)
        diff += step >> 2;
    if (nibble & 2)
        diff += step >> 1;
    if (nibble & 4)
        diff += step;
    predictor += (nibble & 8) ? -diff : diff;
    predictor = std::clamp(predictor, -32768, 32767);
    index = std::clamp(index + kImaIndexStep[nibble], 0, 88);
    return static_cast<int16_t>(predictor);
}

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
        predictor[c] = int16_t(h[0] | (h[1] << 8));
        index[c] = std::clamp(int(h[2]), 0, 88);
        out[c] = static_cast<int16_t>(predictor[c]);
    }
    const BYTE* data = block + 4 * channels;
    const int groups = (block_align - 4 * channels) / (4 * channels);
    for (int g = 0; g < groups; ++g) {
        for (int c = 0; c < channels; ++c) {
            const BYTE* bytes = data + (g * channels + c) * 4;
            for (int k = 0; k < 8; ++k) {
                const int nibble = (bytes[k / 2] >> ((k & 1) * 4)) & 0x0F;
                const int sample = 1 + g * 8 + k;
                if (sample < samples_per_block)
                    out[sample * channels + c] = ImaStep(nibble, predictor[c], index[c]);
            }
        }
    }
    return samples_per_block;
}

int ReadPcmValue(const BYTE* p, int bits) {
    return bits == 8 ? (int(*p) - 128) * 256 : int(int16_t(p[0] | (p[1] << 8)));
}

void WritePcmValue(BYTE* p, int bits, int value) {
    value = std::clamp(value, -32768, 32767);
    if (bits == 8) {
        *p = static_cast<BYTE>((value >> 8) + 128);
    } else {
        p[0] = static_cast<BYTE>(value & 0xFF);
        p[1] = static_cast<BYTE>((value >> 8) & 0xFF);
    }
}

DWORD SourceBlock(const AcmConversion& c) {
    return std::max<DWORD>(1, c.source.nBlockAlign);
}

// Output sample frames made from `frames` source sample frames.
uint64_t OutputFrames(const AcmConversion& c, uint64_t frames) {
    if (c.source.nSamplesPerSec == c.target.nSamplesPerSec)
        return frames;
    return frames * c.target.nSamplesPerSec / c.source.nSamplesPerSec;
}

uint64_t SourceFramesOf(const AcmConversion& c, DWORD bytes) {
    if (c.source.wFormatTag == kTagImaAdpcm)
        return uint64_t(bytes / SourceBlock(c)) * c.samples_per_block;
    return bytes / SourceBlock(c);
}

DWORD TargetAlign(const AcmConversion& c) {
    return std::max<DWORD>(1, c.target.nChannels * c.target.wBitsPerSample / 8);
}

// The source as interleaved 16-bit samples of its own channel count and rate.
std::vector<int16_t> Expand(const AcmConversion& c, const BYTE* data, DWORD bytes, uint64_t* frames) {
    const int channels = c.source.nChannels;
    std::vector<int16_t> samples;
    if (c.source.wFormatTag == kTagImaAdpcm) {
        const DWORD blocks = bytes / SourceBlock(c);
        samples.resize(size_t(blocks) * c.samples_per_block * channels);
        for (DWORD b = 0; b < blocks; ++b)
            DecodeImaBlock(data + size_t(b) * c.source.nBlockAlign, channels, c.source.nBlockAlign,
                           c.samples_per_block, samples.data() + size_t(b) * c.samples_per_block * channels);
        *frames = uint64_t(blocks) * c.samples_per_block;
        return samples;
    }
    const int bytes_per_sample = c.source.wFormatTag == kTagPcm ? c.source.wBitsPerSample / 8 : 1;
    *frames = bytes / (bytes_per_sample * channels);
    samples.resize(size_t(*frames) * channels);
    for (size_t i = 0; i < samples.size(); ++i) {
        const BYTE* p = data + i * bytes_per_sample;
        switch (c.source.wFormatTag) {
            case kTagMulaw: samples[i] = MulawToLinear(*p); break;
            case kTagAlaw: samples[i] = AlawToLinear(*p); break;
            default: samples[i] = static_cast<int16_t>(ReadPcmValue(p, c.source.wBitsPerSample)); break;
        }
    }
    return samples;
}

}  // namespace

MMRESULT acmMetrics(void*, UINT metric, void* value) {
    if (metric != ACM_METRIC_MAX_SIZE_FORMAT || value == nullptr)
        return MMSYSERR_INVALPARAM_ACM;
    *static_cast<DWORD*>(value) = kMaxFormatSize;
    return 0;
}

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
    WORD bits = 16;
    if (flags & ACM_FORMATSUGGESTF_WBITSPERSAMPLE)
        bits = destination->wBitsPerSample;
    else if (IsPcm(*source))
        bits = source->wBitsPerSample;
    if ((channels != 1 && channels != 2) || rate == 0 || (bits != 8 && bits != 16))
        return ACMERR_NOTPOSSIBLE;
    *destination = PcmWaveFormat(rate, bits, channels);
    return 0;
}

MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER, const WAVEFORMATEX* source, const WAVEFORMATEX* destination,
                       const void*, DWORD_PTR, DWORD_PTR, DWORD) {
    if (stream == nullptr || source == nullptr || destination == nullptr)
        return MMSYSERR_INVALPARAM_ACM;
    *stream = nullptr;
    if (!IsPcm(*destination))
        return ACMERR_NOTPOSSIBLE;
    if (IsPcm(*source)) {
        // Any PCM to any PCM.
    } else if (IsExpandable(*source)) {
        // Expanders only widen to 16 bits at the source's own rate and channel count.
        if (destination->wBitsPerSample != 16 || destination->nChannels != source->nChannels ||
            destination->nSamplesPerSec != source->nSamplesPerSec)
            return ACMERR_NOTPOSSIBLE;
    } else {
        return ACMERR_NOTPOSSIBLE;
    }
    auto* conversion = new AcmConversion{};
    std::memcpy(&conversion->source, source, 18);
    std::memcpy(&conversion->target, destination, 18);
    conversion->samples_per_block = source->wFormatTag == kTagImaAdpcm ? ImaSamplesPerBlock(*source) : 1;
    *stream = conversion;
    return 0;
}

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
    if ((flags & ACM_STREAMSIZEF_DESTINATION) == 0) {
        *output = static_cast<DWORD>(OutputFrames(c, SourceFramesOf(c, input)) * TargetAlign(c));
        return 0;
    }
    // The source bytes, in whole blocks, whose output fits `input` bytes.
    const uint64_t wanted_frames = input / TargetAlign(c);
    uint64_t source_frames = wanted_frames;
    if (c.source.nSamplesPerSec != c.target.nSamplesPerSec)
        source_frames = wanted_frames * c.source.nSamplesPerSec / c.target.nSamplesPerSec;
    const uint64_t blocks = source_frames / c.samples_per_block;
    *output = static_cast<DWORD>(blocks * SourceBlock(c));
    return 0;
}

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
    header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
    return 0;
}

MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD) {
    if (stream == nullptr || header == nullptr)
        return MMSYSERR_INVALPARAM_ACM;
    if ((header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) == 0)
        return ACMERR_UNPREPARED;
    const AcmConversion& c = *stream;
    const DWORD whole = header->cbSrcLength / SourceBlock(c) * SourceBlock(c);
    uint64_t frames = 0;
    const std::vector<int16_t> samples = Expand(c, header->pbSrc, whole, &frames);
    const int in_channels = c.source.nChannels;
    const int out_channels = c.target.nChannels;
    const int bits = c.target.wBitsPerSample;
    const DWORD align = TargetAlign(c);
    const uint64_t out_frames = std::min<uint64_t>(OutputFrames(c, frames), header->cbDstLength / align);
    const double step = double(c.source.nSamplesPerSec) / c.target.nSamplesPerSec;
    auto value = [&](uint64_t frame, int channel) {
        if (in_channels == out_channels)
            return int(samples[frame * in_channels + channel]);
        if (in_channels == 1)
            return int(samples[frame]);
        return (int(samples[frame * 2]) + int(samples[frame * 2 + 1])) / 2;
    };
    for (uint64_t k = 0; k < out_frames; ++k) {
        const double position = k * step;
        const uint64_t i = std::min<uint64_t>(static_cast<uint64_t>(position), frames - 1);
        const uint64_t j = std::min<uint64_t>(i + 1, frames - 1);
        const double f = position - double(i);
        for (int channel = 0; channel < out_channels; ++channel) {
            const int v = static_cast<int>(value(i, channel) * (1 - f) + value(j, channel) * f);
            WritePcmValue(header->pbDst + k * align + channel * (bits / 8), bits, v);
        }
    }
    header->cbSrcLengthUsed = whole;
    header->cbDstLengthUsed = static_cast<DWORD>(out_frames * align);
    header->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    return 0;
}
