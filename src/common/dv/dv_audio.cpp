#include "common/dv/dv_audio.h"

#include <cstring>

namespace fw {
namespace {

constexpr size_t kBlockSize = 80;
constexpr size_t kSequenceSize = 150 * kBlockSize;
constexpr int kAudioBlocks = 9;
constexpr uint8_t kAudioSourcePack = 0x50;

struct LineSystem {
    int sequences;
    int min_samples[3];  // by the rate code: 48, 44.1 and 32 kHz
};
constexpr LineSystem k525{10, {1580, 1452, 1053}};
constexpr LineSystem k625{12, {1896, 1742, 1264}};
constexpr int kRates[3] = {48000, 44100, 32000};

// Audio block `block` (0..8) of a sequence: the header, two subcode and three VAUX blocks come first,
// then each audio block is followed by fifteen video blocks.
size_t AudioBlockOffset(int sequence, int block) {
    return size_t(sequence) * kSequenceSize + (6 + 16 * size_t(block)) * kBlockSize;
}

bool IsPal(const uint8_t* frame) {
    return (frame[3] & 0x80) != 0;
}

// The audio source pack of the first channel: searched among the audio blocks of sequence 0 and 1.
const uint8_t* FindSourcePack(const uint8_t* frame, size_t size) {
    for (int sequence = 0; sequence < 2; ++sequence) {
        for (int block = 0; block < kAudioBlocks; ++block) {
            const size_t at = AudioBlockOffset(sequence, block) + 3;
            if (at + 5 > size)
                return nullptr;
            if (frame[at] == kAudioSourcePack)
                return frame + at;
        }
    }
    return nullptr;
}

// Audio blocks of one half of a frame's sequences: the positions that the shuffle spreads samples over.
int PositionsPerHalf(bool pal) {
    return (pal ? k625 : k525).sequences / 2 * kAudioBlocks;
}

// Bytes 8..79 of an audio block carry 36 16-bit samples or 24 groups of two 12-bit samples.
constexpr int kSampleBytes = 72;

// A 12-bit nonlinear sample as 16-bit linear: codes up to 511 stand for themselves, and each further
// 256 codes cover an octave twice as wide as the one before. Negative codes mirror the positive ones
// (code -1 - c stands for -1 - value(c)); the code -2048 marks a bad sample and gives silence.
int16_t Expand12(int code) {
    if (code >= 2048)
        code -= 4096;
    if (code == -2048)
        return 0;
    if (code < 0)
        return int16_t(-1 - Expand12(-1 - code));
    if (code < 512)
        return int16_t(code);
    const int octave = (code >> 8) - 1;
    return int16_t((code - 256 * octave) << octave);
}

// The pack of each audio block: the audio source pack and the source control pack in the fourth and
// fifth blocks of even sequences and the first and second of odd ones; the rest hold no information.
constexpr uint8_t kSourceControl[5] = {0x51, 0x3F, 0xFF, 0xA0, 0xFF};
constexpr uint8_t kNoInformation[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

}  // namespace

int DvAudio::SamplesPerFrame(int64_t index, bool pal, int samples_per_second) {
    // Samples up to the start of frame n: n x rate x frame duration, rounded down.
    const int64_t num = pal ? 1 : 1001, den = pal ? 25 : 30000;
    const auto before = [&](int64_t n) { return n * samples_per_second * num / den; };
    return static_cast<int>(before(index + 1) - before(index));
}

bool DvAudio::Pack(uint8_t* frame, size_t size, const int16_t* pcm, int samples, int samples_per_second) {
    if (frame == nullptr || pcm == nullptr || size < kSequenceSize)
        return false;
    int rate_code = -1;
    for (int i = 0; i < 3; ++i)
        if (kRates[i] == samples_per_second)
            rate_code = i;
    const bool pal = IsPal(frame);
    const LineSystem& system = pal ? k625 : k525;
    if (rate_code < 0 || size < size_t(system.sequences) * kSequenceSize)
        return false;
    const int af_size = samples - system.min_samples[rate_code];
    const int per_position = PositionsPerHalf(pal);
    if (af_size < 0 || af_size > 0x3F || samples > kSampleBytes / 2 * per_position)
        return false;
    const int half = system.sequences / 2;
    for (int sequence = 0; sequence < system.sequences; ++sequence) {
        const bool odd = sequence % 2 != 0;
        const bool second = sequence >= half;
        // Locked off, the frame's sample count; two channels in one stereo pair, this half's channel;
        // the line system; no emphasis, the rate, 16-bit linear.
        const uint8_t source[5] = {0x50, uint8_t(0xC0 | af_size), uint8_t(second ? 0x01 : 0x00),
                                   uint8_t(0xC0 | (pal ? 0x20 : 0x00)), uint8_t(0xC0 | rate_code << 3)};
        for (int block = 0; block < kAudioBlocks; ++block) {
            uint8_t* at = frame + AudioBlockOffset(sequence, block);
            const int pack = block - (odd ? 0 : 3);
            std::memcpy(at + 3, pack == 0 ? source : pack == 1 ? kSourceControl : kNoInformation, 5);
            std::memset(at + 8, 0, kSampleBytes);
        }
    }
    for (int n = 0; n < samples; ++n) {
        const int sequence = (n / 3 + 2 * (n % 3)) % half;
        const int block = 3 * (n % 3) + (n % per_position) / (per_position / 3);
        const size_t byte = 2 * size_t(n / per_position);
        for (int channel = 0; channel < 2; ++channel) {
            uint8_t* at = frame + AudioBlockOffset(sequence + channel * half, block) + 8 + byte;
            const auto value = static_cast<uint16_t>(pcm[2 * n + channel]);
            at[0] = uint8_t(value >> 8);
            at[1] = uint8_t(value & 0xFF);
        }
    }
    return true;
}

bool DvAudio::GetInfo(const uint8_t* frame, size_t size, DvAudioInfo* info) {
    if (frame == nullptr || info == nullptr || size < kSequenceSize)
        return false;
    const bool pal = IsPal(frame);
    const LineSystem& system = pal ? k625 : k525;
    if (size < size_t(system.sequences) * kSequenceSize)
        return false;
    const uint8_t* pack = FindSourcePack(frame, size);
    if (pack == nullptr)
        return false;
    const int af_size = pack[1] & 0x3F;
    const int rate_code = (pack[4] >> 3) & 0x07;
    const int quantising = pack[4] & 0x07;
    if (rate_code > 2)
        return false;
    info->samples_per_second = kRates[rate_code];
    info->bits = quantising == 0 ? 16 : (quantising == 1 ? 12 : 20);
    info->channels = 2;
    info->samples = system.min_samples[rate_code] + af_size;
    info->pal = pal;
    return true;
}

bool DvAudio::Unpacks(const DvAudioInfo& info) {
    const int group_bytes = info.bits == 16 ? 2 : info.bits == 12 ? 3 : 0;
    return group_bytes != 0 && info.samples <= kSampleBytes / group_bytes * PositionsPerHalf(info.pal);
}

int DvAudio::Unpack(const uint8_t* frame, size_t size, int16_t* pcm, size_t pcm_bytes) {
    DvAudioInfo info;
    if (!GetInfo(frame, size, &info) || !Unpacks(info) || pcm == nullptr)
        return 0;
    const int half = (info.pal ? k625 : k525).sequences / 2;
    const int per_position = PositionsPerHalf(info.pal);
    const int samples = info.samples;
    if (pcm_bytes < size_t(samples) * 4)
        return 0;
    for (int n = 0; n < samples; ++n) {
        const int sequence = (n / 3 + 2 * (n % 3)) % half;
        const int block = 3 * (n % 3) + (n % per_position) / (per_position / 3);
        if (info.bits == 12) {
            // Both samples of the pair in one three-byte group: their high bytes, then their low nibbles.
            const size_t at = AudioBlockOffset(sequence, block) + 8 + 3 * size_t(n / per_position);
            if (at + 3 > size)
                return 0;
            pcm[2 * n] = Expand12(frame[at] << 4 | frame[at + 2] >> 4);
            pcm[2 * n + 1] = Expand12(frame[at + 1] << 4 | (frame[at + 2] & 0x0F));
            continue;
        }
        const int byte = 2 * (n / per_position);
        for (int channel = 0; channel < 2; ++channel) {
            const size_t at = AudioBlockOffset(sequence + channel * half, block) + 8 + size_t(byte);
            if (at + 2 > size)
                return 0;
            pcm[2 * n + channel] = static_cast<int16_t>((frame[at] << 8) | frame[at + 1]);
        }
    }
    return samples;
}

}  // namespace fw
