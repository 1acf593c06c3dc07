#pragma once

// The AC-3 decoder filter: cuts an AC-3 elementary stream (in either word order) into sync
// frames, decodes each into 1536 stereo 16-bit samples at the stream's own rate and delivers them,
// changing its output type while running when the rate changes. Callers without a graph drive it
// through IStreamTrans.

#include <atomic>
#include <cstdint>
#include <vector>

#include "common/codec/dyn_transform.h"
#include "common/interfaces/ac3_codec.h"
#include "common/interfaces/mpeg_codec.h"
#include "filters/ac3/ac3_frame_decoder.h"
#include "platform/graph/formats.h"
#include "platform/graph/persist_stream.h"
#include "platform/object/connection.h"

namespace fw::ac3 {

HRESULT CreateAc3DecoderFilter(IUnknown* outer, REFIID iid, void** object);

// One sync frame found in a byte queue.
struct FoundFrame {
    size_t offset = 0;  // of its first byte
    uint32_t bytes = 0;
    bool byte_swapped = false;
    uint32_t rate = 0;
    uint32_t bit_rate = 0;  // bit/s
    int acmod = 0, lfe = 0, dsurmod = 0;
};
// The first whole frame in data[0, length); false when none is complete. *skip tells how many
// leading bytes can never start a frame.
bool FindAc3Frame(const uint8_t* data, size_t length, FoundFrame* frame, size_t* skip);

class CAC3Decoder : public CDynTransformFilter,
                    public CPersistStream,
                    public ISpecifyPropertyPages,
                    public tlvnSeqCD::IStreamTrans {
public:
    static constexpr size_t kQueueBytes = 20480;
    static constexpr int kInputFrameBytes = 3840;

    CAC3Decoder(IUnknown* outer, HRESULT* hr);
    ~CAC3Decoder() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT GetClassID(CLSID* clsid) override { return CDynTransformFilter::GetClassID(clsid); }

    // IGetSetParam: settings and what the stream last said. No lock: plain fields.
    HRESULT SetParam(LONG id, LONG value) override;
    HRESULT GetParam(LONG id, LONG* value) override;

    // IStreamTrans.
    HRESULT GetInfo(int* frame_bytes, int* variable_size, int* pcm_bytes, int* reserved) override;
    HRESULT Init(const void* input_format, LONG input_size, const void* output_format, LONG output_size,
                 int64_t reserved) override;
    HRESULT ParseFormat(const BYTE* data, LONG* position, LONG* length, void* output_format, LONG output_size,
                        int64_t reserved) override;
    HRESULT Process(const BYTE* data, LONG* position, LONG* length, BYTE* output, LONG* output_position,
                    LONG output_size, int64_t* reserved) override;
    HRESULT Close() override;

    HRESULT GetPages(CAUUID* pages) override;

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    long GetBufferCount() override { return 20; }
    // 50 ms of output.
    long GetBufferSize() override { return long(_desc.nAvgBytesPerSec / 20); }

    HRESULT WriteToStream(IStream* stream) override;
    HRESULT ReadFromStream(IStream* stream) override;
    int SizeMax() override { return 128 + 24; }

    const Ac3FrameDecoder& FrameDecoder() const { return _decoder; }

private:
    struct StreamInfo {
        std::atomic<bool> valid{false};
        std::atomic<int32_t> rate{0}, bit_rate{0}, acmod{0}, lfe{0}, dsurmod{0}, swapped{0};
    };

    bool IsOpen() const { return !_pcm.empty(); }
    HRESULT OpenStream(const WAVEFORMATEX& desc);
    void CloseStream();
    void RefreshInfo(const FoundFrame& frame);
    // Appends what fits of data[*position, +*length) to the queue.
    void AppendInput(const BYTE* data, LONG* position, LONG* length);
    bool NextFrame(FoundFrame* frame);
    void DecodeFrame(const FoundFrame& frame);
    HRESULT ProcessFrame(const FoundFrame& frame, REFERENCE_TIME start);
    HRESULT Deliver(REFERENCE_TIME start);

    Ac3FrameDecoder _decoder;
    WorkPlanes _work;
    StreamInfo _info;
    WAVEFORMATEX _desc{};  // the current PCM output
    std::vector<uint8_t> _queue;
    size_t _queued = 0;
    std::vector<int16_t> _pcm;  // one frame's output while open
    size_t _pcm_valid = 0;       // bytes
    size_t _read_position = 0;   // bytes handed out by Process
    int64_t _reserved = 0;

    // Graph path.
    bool _streaming = false;
    bool _discontinuity = true;
    REFERENCE_TIME _pending_time = -1;  // start time of the sample whose bytes begin at _pending_at
    size_t _pending_at = 0;
    REFERENCE_TIME _next_time = 0;
};

}  // namespace fw::ac3
