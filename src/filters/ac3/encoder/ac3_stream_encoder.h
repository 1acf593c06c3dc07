#pragma once

// The stream encoder behind both AC-3 encoders: it collects interleaved PCM into frames of 1536
// samples per channel, converts them to doubles, has the core encode each frame and hands the
// frames out in AC-3 byte order or as little-endian words. The parameter ids and results are
// those of the audio stream transforms.

#include <array>
#include <cstdint>
#include <memory>

#include "filters/ac3/encoder/ac3_encoder_core.h"
#include "platform/graph/formats.h"
#include "platform/object/hresult.h"

namespace fw::ac3enc {

inline constexpr LONG kCmdAc3BitRate = 1301;
inline constexpr LONG kCmdAc3DynRange = 1302;
inline constexpr LONG kCmdAc3DynRange2 = 1303;
inline constexpr LONG kCmdAc3DualMono = 1304;
inline constexpr LONG kCmdAc3WordOrder = 1305;
inline constexpr LONG kCmdAc3SurroundMode = 1306;

inline constexpr WORD kWaveFormatAc3 = 146;
inline constexpr int kSamplesPerFrame = 1536;

class Ac3StreamEncoder {
public:
    // The 5.1 encoder takes 48 kHz only, with the rates its configuration table allows; the
    // two-channel encoder takes one or two channels at 32, 44.1 and 48 kHz.
    enum class Kind { kFiveOne, kTwoChannel };
    explicit Ac3StreamEncoder(Kind kind);

    HRESULT SetParam(LONG id, LONG value);
    HRESULT GetParam(LONG id, LONG* value) const;

    HRESULT GetInfo(int* input_bytes, int* reserved1, int* output_bytes, int* reserved2) const;
    HRESULT Init(const void* input_format, LONG input_size, const void* output_format, LONG output_size,
                 int64_t first_frame);
    // A null `data` drains what is buffered into one last frame.
    HRESULT Transform(const BYTE* data, LONG* position, LONG* length, BYTE* output, LONG* output_length,
                      LONG capacity, int64_t* frames);
    void Reset();

    // Checks the parameters against a channel count and rate; S_OK, E_INVALIDARG, or 0x80050501
    // when the channel count has no coding mode.
    HRESULT CheckConfiguration(int channels, uint32_t sample_rate) const;
    // Bytes of one frame at the configured rate (the larger one at 44.1 kHz); 0 if not set.
    int FrameBytes(uint32_t sample_rate) const;
    bool Configured() const { return _configured; }
    int64_t FrameTotal() const { return _frame_total; }

    Ac3EncoderCore& Core() { return _core; }

private:
    HRESULT EncodeFrame();
    bool CopyOut(BYTE* output, LONG* output_length, LONG capacity);
    void Convert(const BYTE* data, int samples);
    int RateCode() const;

    Kind _kind;
    LONG _bit_rate = -1;
    LONG _drc1 = 1, _drc2 = 1, _dual_mono = 0, _word_order = 0, _surround = 0;

    bool _configured = false;
    WAVEFORMATEX _format{};
    int _rate_code = 0, _acmod = 0, _fscod = 0;
    bool _lfe = false;
    int _bytes_per_sample = 2;
    int64_t _frame_total = 0;
    int64_t _frames_encoded = 0;
    int64_t _words_written = 0;

    std::array<double, 9216> _pcm{};
    int _buffered = 0;  // samples, all channels counted
    std::array<uint16_t, 1920> _frame{};
    int _pending = 0;  // bytes of a finished frame not yet handed out

    Ac3EncoderCore _core;
};

}  // namespace fw::ac3enc
