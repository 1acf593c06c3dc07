#pragma once

// The MPEG audio decoding core of layers I, II and III: queues the compressed bytes that each call
// brings, finds frames in them and decodes at most one frame per call into 16-bit PCM, interleaved
// for two channels. MPEG-1, the lower sampling frequencies of MPEG-2 and MPEG 2.5. One thread
// calls it at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "filters/mpeg/layer3_decoder.h"

namespace fw::mpeg {

class CAudLIIDecompCtrl;

// The fields of a frame header word (bits counted from the most significant, as in the standard).
struct MpegAudioHeader {
    uint32_t word = 0;
    bool mpeg25 = false;
    bool low_rate = false;  // MPEG-2 or MPEG 2.5
    int layer = 0;          // 1-3
    bool crc = false;
    int bit_rate_index = 0;
    int sample_index = 0;  // 0-8: 44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000
    int padding = 0;
    int mode = 0;
    int mode_extension = 0;
    int emphasis = 0;
    int channels = 0;
    int payload_bytes = 0;  // after the 4 header bytes; 0 in free format

    // A word with its 11 sync bits, a layer, a usable bit rate and sampling frequency.
    static bool IsValid(uint32_t word);
    static MpegAudioHeader FromWord(uint32_t word);
    int Version() const { return mpeg25 ? 25 : low_rate ? 2 : 1; }
    int SampleRate() const;
    int BitRate() const;  // kbit/s; 0 in free format
    int SamplesPerFrame() const { return layer == 1 ? 384 : layer == 3 && low_rate ? 576 : 1152; }
};

class MpegAudioDecodingCore {
public:
    // The least output area a call takes: one frame of 1152 stereo samples.
    static constexpr size_t kMinOutputBytes = 4608;

    MpegAudioDecodingCore();
    ~MpegAudioDecodingCore();
    MpegAudioDecodingCore(const MpegAudioDecodingCore&) = delete;
    MpegAudioDecodingCore& operator=(const MpegAudioDecodingCore&) = delete;

    // Clears all state, the queued input included; both channels are selected again.
    void Reset();
    // Drops the queued input.
    void FreeInput();
    // -1 both channels; 0 or 1 only that one; 3 one channel from both (layer III: their mean;
    // layers I and II: the first).
    void SetChannelSelection(int selection);

    // Queues `size` bytes of `data` (which may be null) and decodes as far as they allow. 0 when a
    // frame was decoded (*written set, possibly 0 for a frame whose first granule is damaged),
    // 1 when not; -1 when `output_size` is below kMinOutputBytes or the bytes cannot be queued.
    int Decode(const uint8_t* data, size_t size, uint8_t* output, size_t output_size, size_t* written);

    size_t Queued() const { return _queue.size() - _read; }
    // The header of the last frame decoded; its word is 0 before the first.
    const MpegAudioHeader& Header() const { return _header; }
    // Channels of the samples that the last frame wrote.
    int OutputChannels() const { return _output_channels; }

private:
    // The next header in the queue from `from` that may follow the current stream; -1 when none.
    ptrdiff_t FindHeader(size_t from, bool for_next) const;
    bool Matches(const MpegAudioHeader& candidate, bool for_next) const;
    int DecodeFrame(const MpegAudioHeader& header, const uint8_t* frame, size_t frame_bytes, int16_t* pcm);
    int DecodeLayer12(const MpegAudioHeader& header, const uint8_t* frame, size_t frame_bytes, int16_t* pcm);
    void Compact();

    std::vector<uint8_t> _queue;
    size_t _read = 0;
    MpegAudioHeader _header;
    int64_t _previous_frame_bytes = -1;
    int _free_format_bytes = 0;  // without padding; 0 while unknown
    int _selection = -1;
    int _output_channels = 2;
    Layer3Decoder _layer3;
    std::unique_ptr<CAudLIIDecompCtrl> _layer12;
    std::vector<uint8_t> _layer12_pcm;
};

}  // namespace fw::mpeg
