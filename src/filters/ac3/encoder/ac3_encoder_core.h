#pragma once

// The AC-3 encoding core: one command entry that turns 1536 samples per channel (six blocks of
// 256) into one sync frame. The core holds every working array inline, allocates nothing and calls
// nothing outside itself. Not thread-safe: one caller at a time.

#include <array>
#include <cstdint>
#include <memory>

namespace fw::ac3enc {

inline constexpr int kBlocks = 6;
inline constexpr int kBlockSize = 256;
inline constexpr int kSlots = 6;  // L, C, R, Ls, Rs, LFE
inline constexpr int kMaxChannels = 6;
inline constexpr int kMaxFrameWords = 1920;

inline constexpr uint32_t kCommandReset = 0;
inline constexpr uint32_t kCommandEncode = 17;

// Frame error codes (the upper half of the status word).
enum CoreError : uint16_t {
    kErrorNone = 0,
    kErrorNoRoom = 1,
    kErrorMode = 2,
    kErrorConfiguration = 3,
    kErrorSampleRate = 4,
    kErrorLfe = 6,
    kErrorExponentSets = 7,
    kErrorPosition = 8,
    kErrorBap = 9,
    kErrorBandwidth = 10,
    kErrorExponentCode = 11,
    kErrorMask = 13,
    kErrorCoupling = 14,
};

// Mode word bits.
inline constexpr uint16_t kModeAcmodMask = 0x7;
inline constexpr uint16_t kModeLfe = 0x8;
inline constexpr uint16_t kModeDynRange2 = 0x400;
inline constexpr uint16_t kModeDynRange = 0x800;
inline constexpr int kModeFscodShift = 12;
inline constexpr uint16_t kFlagLfeLowPass = 0x1000;

struct CoreParams {
    uint16_t count = 9;
    uint16_t reserved = 0;
    double* const* samples = nullptr;  // six slots; null where the slot has no channel
    const int16_t* strides = nullptr;  // six strides in samples
    const int16_t* offsets = nullptr;  // not read
    uint16_t mode = 0;
    uint16_t* output = nullptr;  // room for the frame (3840 bytes covers every frame)
    uint16_t reserved2 = 0;
    uint16_t rate = 0;  // frmsizecod in bits 8-13
    uint16_t flags = 0;
};

struct CoreDescriptor {
    uint16_t size = 8;
    uint16_t words = 0;  // frame length in 16-bit words; 0 when the frame failed
    uint16_t* last = nullptr;  // the crc2 word on success, else the caller's buffer
    uint16_t end_code = 0;
    const int16_t* peaks = nullptr;  // six per-slot peak meters (Q15)
    uint16_t level_meter = 0;
    uint16_t range_meter = 0;
    uint16_t compression_meter = 0;
};

struct CoreResult {
    uint32_t status = 0;
    const CoreDescriptor* descriptor = nullptr;
    uint32_t value = 0;
};

// The frame-size code divided by two of each supported rate, and the entry of the configuration
// table for it: bit 15 unsupported, bit 8 coupling, bits 4-7 cplbegf, bits 0-3 the end code.
uint16_t ConfigurationEntry(int fscod, int rate_code, int nfchans);
// The wider table of the two-channel encoder: 32, 44.1 and 48 kHz, one channel at 64 to
// 256 kbit/s and two at 128 to 448 kbit/s, never coupled.
uint16_t WideEntry(int fscod, int rate_code, int nfchans);

class Ac3EncoderCore {
public:
    // `wide` selects the wider configuration table.
    explicit Ac3EncoderCore(bool wide = false);
    ~Ac3EncoderCore();
    Ac3EncoderCore(const Ac3EncoderCore&) = delete;
    Ac3EncoderCore& operator=(const Ac3EncoderCore&) = delete;

    CoreResult Command(uint32_t command, const CoreParams* params, uint32_t value);

    // The surround mode written for 2/0; values above 2 are ignored.
    void SetSurroundMode(int dsurmod) {
        if (dsurmod >= 0 && dsurmod <= 2) _dsurmod = dsurmod;
    }

    // The SNR offsets of the last frame encoded.
    int CsnrOffset() const { return _csnroffst; }

    // Allocates its working state once; encoding a frame allocates nothing.
    struct State;

private:
    uint16_t Encode(const CoreParams& params);

    bool _wide;
    int _dsurmod = 0;
    int _csnroffst = 0;
    int _fsnroffst = 0;
    CoreDescriptor _descriptor;
    std::array<int16_t, kSlots> _peaks{};
    std::unique_ptr<State> _state;
};

}  // namespace fw::ac3enc
