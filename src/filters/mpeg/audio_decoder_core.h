#pragma once

// Decodes MPEG audio layer I and II frames (MPEG-1, and the lower sampling frequencies of MPEG-2
// layer II) into interleaved 16-bit stereo PCM, one frame per call. Keeps the synthesis state of
// two channels between calls, checks each frame's CRC, and conceals a damaged frame by repeating
// the last good one once, then with silence. One thread calls it at a time.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/codec/mpa_header.h"
#include "common/codec/mpeg_bit_reader.h"
#include "common/interfaces/mpeg_codec.h"
#include "filters/mpeg/synthesis_filterbank.h"
#include "platform/graph/formats.h"
#include "platform/object/hresult.h"

namespace fw::mpeg {

// Results of DecodeFrame.
inline constexpr int kFrameDecoded = 0;
inline constexpr int kFrameConcealed = 1002;
inline constexpr int kEndOfInput = 1001;
inline constexpr int kFrameIncomplete = 1004;
inline constexpr int kNoFrameFound = -1004;
inline constexpr int kOutputTooSmall = 1005;
inline constexpr int kNotOpen = -1002;

// Which channels of a two-channel frame are heard.
enum class ChannelSelection : int { kBoth = 0, kLeft = 1, kRight = 2 };

class CAudLIIDecompCtrl {
public:
    static constexpr int kLayer1PcmBytes = 1536;
    static constexpr int kLayer2PcmBytes = 4608;

    CAudLIIDecompCtrl();
    ~CAudLIIDecompCtrl();
    CAudLIIDecompCtrl(const CAudLIIDecompCtrl&) = delete;
    CAudLIIDecompCtrl& operator=(const CAudLIIDecompCtrl&) = delete;

    // Only while closed. 1 when taken; E_STREAM_INVALIDARG for no format or layer III.
    HRESULT SetFormat(const MPEG1WAVEFORMAT* format, ChannelSelection selection);
    HRESULT Open();
    void Close();
    bool IsOpen() const { return _open; }
    void ResetFilterbank();
    // On by default; off, a frame's CRC word is skipped unchecked.
    void SetCrcChecked(bool checked) { _crc_checked = checked; }
    // Any pointer may be null.
    HRESULT GetInfo(int* frame_bytes, int* variable_size, int* pcm_bytes, int* reserved) const;
    // Decodes at most one frame from the start of `input`; the bytes not consumed are always the
    // last *input_length bytes. Returns one of the results above.
    int DecodeFrame(const uint8_t* input, size_t* input_length, bool end_of_input, uint8_t* output,
                    size_t* output_position, size_t output_size);


private:
    struct Quantizer;
    bool SetUpFrame();
    bool ReadLayer1(const uint8_t* input_end);
    bool ReadLayer2(const uint8_t* input_end);
    void DecodeLayer1(int16_t* pcm);
    void DecodeLayer2(int16_t* pcm);
    void Synthesize(int channel, const float* subbands, int16_t* pcm, int stride);
    bool CheckCrc(uint16_t crc, const uint8_t* frame, int layer) const;

    fw::CMPAHeader _header;
    fw::MpegBitReader _bits;
    uint8_t _allocation[2][32] = {};
    uint8_t _selection[2][32] = {};
    uint8_t _scale[2][3][32] = {};
    float* _samples = nullptr;    // [channel 2][sample 3][subband 32]
    SynthesisFilterbank _filterbank[2];
    bool _crc_checked = true;
    uint8_t* _last_frame = nullptr;
    bool _last_valid = false;
    int _channels = 2;
    int _table = 0;
    int _sblimit = 32;
    int _bound = 32;
    bool _open = false;
    bool _sse = false;
    ChannelSelection _channel_selection = ChannelSelection::kBoth;
};

}  // namespace fw::mpeg
