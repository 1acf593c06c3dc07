#pragma once

// The layer-2 encoding core: stages PCM into whole frames of 1152 samples, hands each to the
// layer-2 library and keeps the finished frame until the caller's buffer takes it. The library is
// reached through a codec control that holds one of ten slots, each with a write callback of its
// own, since the library's callback carries no context.

#include <cstdint>
#include <memory>

#include "common/interfaces/layer2_library.h"
#include "filters/mpeg/codec_module.h"
#include "platform/object/hresult.h"

namespace fw::mpeg {

inline constexpr int kEncoderSlots = 10;

class CAudLIICompCtrl;

// Holds the companion library.
class CAudLIICodecCtrl {
public:
    virtual ~CAudLIICodecCtrl();
    // 1 when the libraries and entries are bound, else 0.
    virtual int Load();

protected:
    CHoldDLL _companion;
    bool _loaded = false;
};

// One slot's binding of the layer-2 library, with its own parameter block and work area.
class CAudLIICodecCtrlE : public CAudLIICodecCtrl {
public:
    explicit CAudLIICodecCtrlE(int slot) : _slot(slot) {}
    ~CAudLIICodecCtrlE() override;
    int Load() override;

    // 0 with the samples per frame, or the library's failure.
    int Initialise(uint32_t header, int32_t* samples_per_frame, int fast);
    int Encode(const uint32_t* header, const audrel::PcmFrame* pcm);
    void Close();
    bool Initialised() const { return _initialised; }
    int Slot() const { return _slot; }

private:
    int _slot;
    bool _initialised = false;
    CHoldDLL _library;
    audrel::InitFunction _init = nullptr;
    audrel::EncodeFunction _encode = nullptr;
    audrel::CloseFunction _close = nullptr;
    uint8_t _work[audrel::kWorkAreaBytes] = {};
    audrel::WorkArea _work_area{audrel::kWorkAreaBytes, _work};
    audrel::ParameterBlock _parameters{{1, 0, 0, 0, 134, 0}};
    int _last_fast = -1;
    int _last_rate_index = -1;
    uint32_t _last_header = 0;
    uint32_t _header_word = 0;  // what the library reads while encoding
    int32_t _samples_per_frame = 0;
};

class CAudLIICompCtrl {
public:
    static constexpr size_t kStagingBytes = 4608;
    static constexpr size_t kPendingBytes = 2304;
    // The plain result of encoding through a closed core.
    static constexpr HRESULT kNotOpen = HRESULT(-3001);

    CAudLIICompCtrl();
    virtual ~CAudLIICompCtrl();
    CAudLIICompCtrl(const CAudLIICompCtrl&) = delete;
    CAudLIICompCtrl& operator=(const CAudLIICompCtrl&) = delete;

    // 1 built, 0 refused; E_STREAM_WRONG_STATE while open. `layer` 1 gives layer I, else layer II;
    // `mode` is the header's mode field (0 stereo, 1 joint, 2 dual, 3 single).
    HRESULT BuildHeader(int sample_rate, int bit_rate, int layer, int mode, int fast, bool protection);
    HRESULT Open();
    void CloseCore();
    // See the stream transform's Process; a null `input` flushes the staged samples.
    HRESULT Encode(const uint8_t* input, LONG* position, LONG* length, uint8_t* output, LONG* output_position,
                   LONG output_size, int* frames);

    bool IsOpen() const { return _open; }
    uint32_t Header() const { return _header; }
    int MaxFrameLength() const { return _max_frame_length; }
    int Channels() const { return _channels; }
    int SamplesPerFrame() const { return _samples_per_frame; }
    int FrameBytes() const { return _samples_per_frame * _channels * 2; }

    // The library's write callback of this core's slot.
    void TakeFrame(const uint8_t* bytes, int32_t length);

private:
    bool MovePending(uint8_t* output, LONG* output_position, LONG output_size);
    HRESULT EncodeStaged();

    std::unique_ptr<CAudLIICodecCtrlE> _control;
    bool _open = false;
    uint8_t _staging[kStagingBytes] = {};
    size_t _staged = 0;
    int _channels = 2;
    int _samples_per_frame = 1152;
    uint32_t _header = 0;
    bool _header_built = false;
    int _fast = 1;
    uint8_t _pending[kPendingBytes] = {};
    size_t _pending_bytes = 0;
    int _max_frame_length = 0;
};

// Tests only: the cores that hold a slot.
int EncoderSlotsInUse();

}  // namespace fw::mpeg
