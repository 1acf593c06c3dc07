#pragma once

// Decodes the main data of MPEG audio layer III frames (MPEG-1, the lower sampling frequencies of
// MPEG-2 and MPEG 2.5) into 16-bit PCM: side information, the bit reservoir that frames share,
// scale factors, Huffman decoding, requantisation, stereo processing, the hybrid filterbank and
// the common polyphase synthesis. One thread calls it at a time.

#include <cstddef>
#include <cstdint>

#include "filters/mpeg/synthesis_filterbank.h"

namespace fw::mpeg {

// What the decoder needs of a frame header.
struct Layer3Frame {
    int version = 1;        // 1 MPEG-1, 2 MPEG-2, 25 MPEG 2.5
    int sample_index = 0;   // 0-8: 44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000
    int mode = 0;           // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    int mode_extension = 0;
    bool crc = false;
    int Channels() const { return mode == 3 ? 1 : 2; }
    bool LowRate() const { return version != 1; }
    int Granules() const { return LowRate() ? 1 : 2; }
    // Bytes of side information after the header and its CRC word.
    int SideInfoBytes() const { return LowRate() ? (Channels() == 1 ? 9 : 17) : (Channels() == 1 ? 17 : 32); }
};

class Layer3Decoder {
public:
    // The bytes kept of earlier frames: what the largest backward reference and the bytes between
    // frames may need.
    static constexpr size_t kReservoirBytes = 1792;
    // The largest frame taken: bigger ones are not MPEG audio, whatever their header says.
    static constexpr size_t kMaxFrameBytes = 2304;

    Layer3Decoder();
    void Reset();

    // Which channels come out: -1 both, 0 or 1 only that one, 3 the mean of both.
    void SetChannelSelection(int selection) { _selection = selection; }
    // Samples per channel that a frame of `frame` gives: 1152 or 576.
    static int FrameSamples(const Layer3Frame& frame) { return 576 * frame.Granules(); }
    // Channels written by DecodeFrame for `frame`.
    int OutputChannels(const Layer3Frame& frame) const { return frame.Channels() == 2 && _selection == -1 ? 2 : 1; }

    // Decodes one frame; `payload` is the frame after its 4 header bytes. Writes interleaved PCM
    // for OutputChannels and returns the samples per channel written: fewer than FrameSamples when
    // a granule is damaged, -1 when the frame is skipped (no earlier data for its reservoir, sizes
    // the frame cannot hold, side information that the standard does not allow).
    int DecodeFrame(const Layer3Frame& frame, const uint8_t* payload, size_t payload_bytes, int16_t* pcm);
    // Bytes outside any frame count as part of the reservoir, as the standard has it for
    // ancillary data.
    void AppendReservoir(const uint8_t* data, size_t bytes);

    struct Granule {
        int part2_3_length = 0;
        int big_values = 0;
        int global_gain = 0;
        int scalefac_compress = 0;
        bool window_switching = false;
        int block_type = 0;
        bool mixed = false;
        int table_select[3] = {};
        int subblock_gain[3] = {};
        int region0_count = 0;
        int region1_count = 0;
        bool preflag = false;
        bool scalefac_scale = false;
        bool count1_table = false;
    };

private:
    struct SideInfo {
        int main_data_begin = 0;
        int scfsi[2][4] = {};
        Granule granules[2][2];
    };
    struct ScaleFactors {
        int long_bands[23] = {};
        int short_bands[13][3] = {};
        // Intensity positions that mark a band as not intensity-coded, low rates only.
        int long_illegal[23] = {};
        int short_illegal[13] = {};
    };
    class Bits;

    bool ReadSideInfo(const Layer3Frame& frame, const uint8_t* data, SideInfo* side) const;
    void TrimReservoir();
    void ReadScaleFactors(Bits& bits, const Layer3Frame& frame, SideInfo& side, int granule, int channel);
    void ReadLowRateScaleFactors(Bits& bits, const Layer3Frame& frame, Granule& g, int channel);
    bool ReadSpectrum(Bits& bits, const Layer3Frame& frame, const Granule& g, int64_t end, int channel);
    void Requantise(const Layer3Frame& frame, const Granule& g, int channel);
    void Stereo(const Layer3Frame& frame, const Granule& right);
    // Intensity or mid/side coding of one band of both channels.
    void StereoBand(const Layer3Frame& frame, const Granule& right, int start, int width, bool intensity,
                    int position, int illegal, bool ms);
    void Hybrid(const Layer3Frame& frame, const Granule& g, int channel);
    void Synthesise(int channel, int16_t* pcm, int stride);

    int _selection = -1;
    uint8_t _reservoir[kReservoirBytes + kMaxFrameBytes + 8] = {};
    size_t _reservoir_fill = 0;
    ScaleFactors _scale[2];
    int _nonzero[2] = {};  // values up to this index may be non-zero
    alignas(32) float _spectrum[2][576] = {};
    alignas(32) float _overlap[2][18][32] = {};  // [channel][sample][subband]
    alignas(32) float _time[2][18][32] = {};
    SynthesisFilterbank _filterbank[2];
};

}  // namespace fw::mpeg
