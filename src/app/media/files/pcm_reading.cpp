// PCM reading of a MediaFile: the suggested PCM format, plain copies, the built-in resampler to
// 16-bit stereo, and conversions through the audio compression manager, in two stages when it
// cannot convert in one.

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/media/files/media_file.h"
#include "platform/multimedia/acm.h"
#include "platform/object/trace.h"

namespace fw {
namespace {

// Delivers samples of a media file in a format the caller names, with the start counted in samples
// of the file's own format. ReadPcm and ReadPcmAtTime hand over to ReadPcmSamples, which tries a
// plain copy, then linear interpolation if allowed, then the ACM. When the ACM refuses the direct
// route, ConvertWithAcm fills a temporary block with PCM and calls ReadPcmSamples again as pass 1,
// where ReadSourceBytes serves that block instead of the file. The pass number and the block's
// format and length are members that both passes share, so they are set while _lock is held.
constexpr size_t kWaveFormatSize = 18;

// Block align and extra codec bytes are left out of the comparison; a match lets ReadPcmSamples
// copy bytes unchanged.
bool EqualFormats(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
    return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
           a.wBitsPerSample == b.wBitsPerSample && a.nAvgBytesPerSec == b.nAvgBytesPerSec;
}

// Converts nothing itself: it turns an ACM result code into a success flag and traces a failure
// under the name of the call.
bool ConvertSamples(MMRESULT result, const char* operation) {
    if (result == 0)
        return true;
    TracePrintf("ConvertSamples: %s failed, %d\n", operation, static_cast<int>(result));
    return false;
}

// Closes the stream on every way out.
struct AcmStream {
    HACMSTREAM handle = nullptr;
    ~AcmStream() {
        if (handle != nullptr)
            acmStreamClose(handle, 0);
    }
    void Close() {
        if (handle != nullptr)
            acmStreamClose(handle, 0);
        // Cleared so that the destructor does not close the same stream a second time.
        handle = nullptr;
    }
};

// Source channel value of 8 or 16-bit samples of any number of channels: mono goes to both sides,
// and of more than two the first two are the stereo pair (a DV tape's four channels are two pairs,
// the first holding what the camcorder recorded).
int SourceValue(const BYTE* data, int channels, int bits, unsigned sample, int channel) {
    const int c = channels >= 2 ? channel : 0;
    if (bits == 16) {
        // Samples are interleaved: in 16-bit stereo, sample 3 of channel 1 starts at byte (3 * 2 +
        // 1) * 2 = 14.
        const BYTE* p = data + (size_t(sample) * channels + c) * 2;
        return int16_t(p[0] | (p[1] << 8));
    }
    const BYTE* p = data + size_t(sample) * channels + c;
    // 8-bit PCM is unsigned around 128, so it is centred and scaled to the 16-bit range: 0 gives
    // -32768, 128 gives 0, 255 gives 32512.
    return (int(*p) - 128) * 256;
}

// Stores the low byte first, as 16-bit PCM requires. The value must already fit 16 bits, since
// higher bits are dropped without clipping.
void WriteSample(BYTE* out, int value) {
    out[0] = BYTE(value & 0xFF);
    out[1] = BYTE((value >> 8) & 0xFF);
}

}  // namespace

// The result points to a format held elsewhere, either the file's own when that is PCM already or
// the stored suggestion, so the caller must not free it. A stored suggestion is returned without
// asking the ACM again.
const WAVEFORMATEX* MediaFile::GetPcmWaveFormatEx() {
    if (_pcm_format != nullptr)
        return _pcm_format;
    const WAVEFORMATEX* wave = GetWaveFormatEx();
    if (wave == nullptr)
        return nullptr;
    if (wave->wFormatTag == WAVE_FORMAT_PCM)
        return wave;
    // A source that states no bits per sample or no channels gets no suggestion.
    if (wave->wBitsPerSample * wave->nChannels == 0)
        return nullptr;
    DWORD max_size = 0;
    if (acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &max_size) != 0) {
        TracePrintf("MediaFile::GetPcmWaveFormatEx: could get MAX_SIZE_FORMAT\n");
        SetPcmFormat({});
        return nullptr;
    }
    // The ACM may write a format larger than the plain structure, so the block has the largest
    // size it reports, and at least the 18 bytes copied next.
    std::vector<BYTE> block(std::max<size_t>(max_size, kWaveFormatSize), 0);
    std::memcpy(block.data(), wave, kWaveFormatSize);
    auto* suggestion = reinterpret_cast<WAVEFORMATEX*>(block.data());
    suggestion->wFormatTag = WAVE_FORMAT_PCM;
    // Tag, channels and sample rate are fixed to the values in the block, which leaves the sample
    // size for the ACM to choose.
    const DWORD flags =
        ACM_FORMATSUGGESTF_WFORMATTAG | ACM_FORMATSUGGESTF_NCHANNELS | ACM_FORMATSUGGESTF_NSAMPLESPERSEC;
    if (acmFormatSuggest(nullptr, wave, suggestion, static_cast<DWORD>(block.size()), flags) != 0) {
        TracePrintf("MediaFile::GetPcmWaveFormatEx: could not suggest format\n");
        return nullptr;
    }
    SetPcmFormat(std::move(block));
    return _pcm_format;
}

int MediaFile::ReadPcm(int start, int count, void* buffer, int bytes, bool allow_resample) {
    const WAVEFORMATEX* pcm = GetPcmWaveFormatEx();
    if (pcm == nullptr || count <= 0 || bytes <= 0)
        return 0;
    // Limits the read by both the buffer and the sample count, whichever is smaller in bytes.
    const unsigned budget = std::min<unsigned>(unsigned(bytes), SamplesToBytes(*pcm, unsigned(count)));
    const int delivered = ReadPcmSamples(pcm, budget, buffer, start, allow_resample, 0);
    return std::min(delivered, count);
}

int MediaFile::ReadPcmAtTime(const WAVEFORMATEX* format, unsigned bytes, void* buffer, int64_t time,
                             bool allow_resample) {
    const WAVEFORMATEX* source = GetWaveFormatEx();
    const int64_t rate = source != nullptr ? source->nSamplesPerSec : 0;
    // Time is in 100-ns units, and adding half of 10000000 rounds to the nearest source sample. At
    // 48000 Hz, time 100 gives 9800000 / 10000000 = 0, while time 105 gives 10040000 / 10000000 =
    // 1.
    const int start = static_cast<int>((time * rate + 5000000) / 10000000);
    return ReadPcmSamples(format, bytes, buffer, start, allow_resample, 0);
}

// In pass 1 the byte offset is ignored, because the first stage already began at the wanted start
// and its block holds only what follows.
unsigned MediaFile::ReadSourceBytes(unsigned byte_offset, void* buffer, unsigned bytes) {
    if (_conversion_pass == 0)
        return ReadSource(byte_offset, buffer, bytes);
    if (_intermediate_buffer == nullptr)
        return 0;
    // The block is allocated one byte longer than its content, so the recorded length has to limit
    // the copy as well.
    const unsigned n = std::min({bytes, static_cast<unsigned>(_intermediate_buffer->size()), _intermediate_length});
    std::memcpy(buffer, _intermediate_buffer->data(), n);
    return n;
}

int MediaFile::ReadPcmSamples(const WAVEFORMATEX* format, unsigned bytes, void* buffer, int start,
                              bool allow_resample, int pass) {
    if (!IsOpen() || bytes == 0 || format == nullptr)
        return 0;
    // A two-stage conversion enters here again while the first call still holds the lock, so _lock
    // must let the same thread take it twice.
    std::lock_guard guard(_lock);
    _conversion_pass = pass;
    const WAVEFORMATEX* source = nullptr;
    if (pass == 0) {
        _intermediate_length = 0;
        source = GetWaveFormatEx();
    } else {
        source = &_intermediate_format.Format();
    }
    if (source == nullptr) {
        TracePrintf("MediaFile::ReadPcmSamples no WaveFormat!\n");
        return 0;
    }
    if (EqualFormats(*format, *source)) {
        const unsigned n = ReadSourceBytes(SamplesToBytes(*source, unsigned(start)), buffer, bytes);
        return static_cast<int>(BytesToSamples(*source, n));
    }
    int samples = 0;
    // False means only that the resampler does not handle these formats. A read that yields
    // nothing returns true with 0 samples and does not go on to the ACM.
    if (allow_resample && ResampleToStereo16(format, source, buffer, bytes, start, samples))
        return samples;
    return ConvertWithAcm(format, source, bytes, buffer, start, allow_resample, pass);
}

int MediaFile::ConvertWithAcm(const WAVEFORMATEX* format, const WAVEFORMATEX* source, unsigned bytes,
                              void* buffer, int start, bool allow_resample, int pass) {
    // The stage's target: the requested format, or in the first of two stages the intermediate PCM.
    const WAVEFORMATEX* target = format;
    unsigned budget = bytes;
    BYTE* output = static_cast<BYTE*>(buffer);
    bool two_stage = false;
    std::vector<BYTE> intermediate;

    // A copy of the source format, which may live in the intermediate block we are about to change.
    WaveFormat source_copy(*source);
    source = &source_copy.Format();

    AcmStream stream;
    MMRESULT result = acmStreamOpen(&stream.handle, nullptr, source, target, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME);
    if (result == ACMERR_NOTPOSSIBLE) {
        // The second stage may not split again, which ends the recursion after two passes.
        if (pass != 0) {
            ConvertSamples(result, "acmStreamOpen");
            return 0;
        }
        WAVEFORMATEX& mid = _intermediate_format.Format();
        _intermediate_format = *format;
        mid.wFormatTag = WAVE_FORMAT_PCM;
        // The intermediate format keeps the source's channels and rate, so the first stage only
        // decodes and the second does the rest. Mu-law decodes to 16 bits whatever sample size was
        // requested.
        mid.wBitsPerSample = source->wFormatTag == WAVE_FORMAT_MULAW ? 16 : format->wBitsPerSample;
        mid.nChannels = source->nChannels;
        mid.nSamplesPerSec = source->nSamplesPerSec;
        mid.nBlockAlign = static_cast<WORD>(mid.nChannels * mid.wBitsPerSample / 8);
        mid.nAvgBytesPerSec = mid.nSamplesPerSec * mid.nBlockAlign;
        mid.cbSize = 0;
        const double mid_rate = double(mid.nSamplesPerSec) * mid.nChannels * mid.wBitsPerSample / 8;
        const double wanted_rate = double(format->nSamplesPerSec) * format->nChannels * format->wBitsPerSample / 8;
        // Sizes the block to the same playing time as the request. For 17640 bytes of 44100 Hz
        // 16-bit stereo (176400 bytes per second) from an 8000 Hz mono source (16000 bytes per
        // second), it is 16000 * 17640 / 176400 = 1600 bytes.
        const unsigned size = wanted_rate > 0 ? static_cast<unsigned>(mid_rate * bytes / wanted_rate) : 0;
        intermediate.assign(size_t(size) + 1, 0);
        _intermediate_buffer = &intermediate;
        _intermediate_length = size;
        target = &mid;
        budget = size;
        output = intermediate.data();
        two_stage = true;
        result = acmStreamOpen(&stream.handle, nullptr, source, target, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME);
    }
    if (!ConvertSamples(result, "acmStreamOpen"))
        return 0;

    // At least 1, so that an empty read still counts as less than one block further down.
    const WORD source_align = std::max<WORD>(1, source->nBlockAlign);
    DWORD source_bytes = 0;
    if (!ConvertSamples(acmStreamSize(stream.handle, budget, &source_bytes, ACM_STREAMSIZEF_DESTINATION),
                        "acmStreamSize"))
        return 0;
    std::vector<BYTE> scratch;
    BYTE* stage_output = output;
    DWORD stage_budget = budget;
    if (source_bytes == 0) {
        // The budget is smaller than the output of one source block: convert one block aside.
        DWORD block_output = 0;
        if (!ConvertSamples(acmStreamSize(stream.handle, source_align, &block_output, ACM_STREAMSIZEF_SOURCE),
                            "acmStreamSize"))
            return 0;
        // The extra byte keeps the vector non-empty even for a zero size; a non-empty scratch is
        // what later tells that the output must be copied across.
        scratch.assign(size_t(block_output) + 1, 0);
        stage_output = scratch.data();
        stage_budget = block_output;
        source_bytes = source_align;
    }

    unsigned position = 0;
    unsigned skip = 0;
    if (source->wFormatTag == WAVE_FORMAT_PCM) {
        position = SamplesToBytes(*source, unsigned(start));
    } else {
        // Compressed data can only be entered at a block boundary, so reading starts at the block
        // holding the start and the samples before it are dropped after conversion. With 65-byte
        // blocks, 8000 Hz and 1625 bytes per second, a block holds 320 samples; start 1000 gives
        // position 3 * 65 = 195 and skip 40. The minimum of 1 avoids a division by zero.
        const unsigned per_block =
            source->nAvgBytesPerSec == 0 ? 1 : std::max<unsigned>(1, unsigned(uint64_t(source_align) * source->nSamplesPerSec / source->nAvgBytesPerSec));
        skip = unsigned(start) % per_block;
        position = (unsigned(start) / per_block) * source_align;
    }
    std::vector<BYTE> input(size_t(source_bytes) + 1, 0);
    const unsigned read = ReadSourceBytes(position, input.data(), source_bytes);
    // Less than one whole block, as at the end of the file, cannot be converted.
    if (read < source_align)
        return 0;

    DWORD output_length = 0;
    // Asked again for the bytes really read, which may be fewer than planned, then capped to the
    // room in the output.
    if (!ConvertSamples(acmStreamSize(stream.handle, read, &output_length, ACM_STREAMSIZEF_SOURCE), "acmStreamSize"))
        return 0;
    output_length = std::min<DWORD>(output_length, stage_budget);
    ACMSTREAMHEADER header{};
    header.cbStruct = 84;
    header.pbSrc = input.data();
    header.cbSrcLength = read;
    header.pbDst = stage_output;
    header.cbDstLength = output_length;
    if (!ConvertSamples(acmStreamPrepareHeader(stream.handle, &header, 0), "acmStreamPrepareHeader"))
        return 0;
    if (!ConvertSamples(acmStreamConvert(stream.handle, &header, ACM_STREAMCONVERTF_BLOCKALIGN), "acmStreamConvert")) {
        acmStreamUnprepareHeader(stream.handle, &header, 0);
        return 0;
    }
    unsigned produced = header.cbDstLengthUsed;
    // Silence is the midpoint 0x80 in unsigned 8-bit PCM and zero in 16-bit.
    if (produced == 0) {
        // A codec that swallowed a block still gives the caller the length asked for.
        std::memset(stage_output, target->wBitsPerSample == 8 ? 0x80 : 0, output_length);
        produced = output_length;
    }
    if (!ConvertSamples(acmStreamUnprepareHeader(stream.handle, &header, 0), "acmStreamUnprepareHeader"))
        return 0;
    // Closed here so that the first stage's stream is gone before a second stage opens its own.
    stream.Close();

    if (skip != 0) {
        const unsigned drop = std::min(produced, SamplesToBytes(*target, skip));
        // The two ranges can overlap, hence memmove; drop never exceeds what was produced, so the
        // count cannot wrap below zero.
        std::memmove(stage_output, stage_output + drop, stage_budget - std::min<unsigned>(drop, stage_budget));
        produced -= drop;
    }
    if (!scratch.empty()) {
        const unsigned wanted = two_stage ? budget : bytes;
        // A whole converted block can exceed the caller's room, so only the part that fits is
        // copied.
        const unsigned n = std::min(wanted, produced);
        std::memcpy(output, scratch.data(), n);
        produced = n;
    }
    const int result_samples = static_cast<int>(BytesToSamples(*target, produced));
    if (two_stage) {
        // Reduced to the bytes really converted, so that the second stage does not read the unused
        // tail of the block.
        _intermediate_length = produced;
        const int samples = ReadPcmSamples(format, bytes, buffer, start, allow_resample, pass + 1);
        _intermediate_buffer = nullptr;
        return samples;
    }
    return result_samples;
}

// Interpolates linearly between neighbouring source samples. Returns false before reading anything
// when the target is not 16-bit stereo PCM or the source is not 8 or 16-bit PCM of 1 to 8
// channels.
bool MediaFile::ResampleToStereo16(const WAVEFORMATEX* format, const WAVEFORMATEX* source, void* buffer,
                                   unsigned bytes, int start, int& samples) {
    if (format->wFormatTag != WAVE_FORMAT_PCM || source->wFormatTag != WAVE_FORMAT_PCM)
        return false;
    if (format->nChannels != 2 || format->wBitsPerSample != 16 || format->nSamplesPerSec == 0)
        return false;
    const int channels = source->nChannels;
    const int bits = source->wBitsPerSample;
    if (channels < 1 || channels > 8 || (bits != 8 && bits != 16))
        return false;

    // Source samples per output sample: 22050 Hz to 44100 Hz gives 0.5, so 4000 bytes of output
    // are 1000 stereo samples and need 500 from the source.
    const double ratio = double(source->nSamplesPerSec) / double(format->nSamplesPerSec);
    const unsigned wanted = bytes / 4;
    const unsigned source_samples = static_cast<unsigned>(wanted * ratio);
    const unsigned source_bytes = SamplesToBytes(*source, source_samples);
    std::vector<BYTE> input(size_t(source_bytes) + 1, 0);
    const unsigned read = ReadSourceBytes(SamplesToBytes(*source, unsigned(start)), input.data(), source_bytes);
    const unsigned available = BytesToSamples(*source, read);
    // A short read shortens the output in proportion. With nothing available this is 0, so the
    // loop never computes available - 1 from zero; a source rate of 0 is kept out of the division.
    const unsigned produced = ratio > 0 ? std::min(static_cast<unsigned>(available / ratio), wanted) : 0;

    BYTE* out = static_cast<BYTE*>(buffer);
    for (unsigned k = 0; k < produced; ++k) {
        const double position = k * ratio;
        const unsigned i = static_cast<unsigned>(position);
        // The last source sample has no successor and is paired with itself.
        const unsigned j = i + 1 >= available ? available - 1 : i + 1;
        const double f = position - i;
        for (int channel = 0; channel < 2; ++channel) {
            const int si = SourceValue(input.data(), channels, bits, i, channel);
            const int sj = SourceValue(input.data(), channels, bits, j, channel);
            // At ratio 0.5, output sample 3 lies at position 1.5, so it is half of source sample 1
            // plus half of sample 2. A weighted mean stays between its two inputs and needs no
            // clipping.
            const int value = static_cast<int>(si * (1 - f) + sj * f);
            WriteSample(out + size_t(k) * 4 + channel * 2, value);
        }
    }
    samples = static_cast<int>(produced);
    return true;
}

}  // namespace fw
