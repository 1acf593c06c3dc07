#pragma once

// The AC-3 decoder filter: cuts an AC-3 elementary stream (in either word order) into sync
// frames, decodes each into 1536 stereo 16-bit samples at the stream's own rate and delivers them,
// changing its output type while running when the rate changes. Callers without a graph drive it
// through IStreamTrans.

#include <atomic>
#include <cstdint>
#include <vector>

#include "common/codec/stream_filter.h"
#include "common/interfaces/ac3_codec.h"
#include "common/interfaces/mpeg_codec.h"
#include "filters/ac3/ac3_frame_decoder.h"
#include "platform/graph/formats.h"
#include "platform/graph/persist_stream.h"
#include "platform/object/connection.h"

namespace fw::ac3 {

HRESULT CreateAc3DecoderFilter(IUnknown* outer, REFIID iid, void** object);

// The framework's description of the current stream: the PCM that leaves, always 16-bit stereo at
// the stream's rate.
using _tagAC3desc = WAVEFORMATEX;

class CAC3Decoder;

class CAC3InputPin : public CStrmInputPinBase {
public:
    CAC3InputPin(CStrmFltrBase* filter, HRESULT* hr) : CStrmInputPinBase("AC3 input", filter, hr, u"In") {}
};

// 50 ms buffers of PCM, stamped from the bytes delivered.
class CAC3OutputPin : public CDynStrmOutputPinBase {
public:
    CAC3OutputPin(CStrmFltrBase* filter, HRESULT* hr) : CDynStrmOutputPinBase("AC3 output", filter, hr, u"Out") {}
    long GetBufferCount() override { return 20; }
    long GetBufferSize() override { return long(_rate / 20); }
    HRESULT ParseOutputType(const CMediaType* mt) override;
};

class CAC3Decoder : public CStrmFltr<CAC3InputPin, CAC3OutputPin, _tagAC3desc>,
                    public CPersistStream,
                    public ISpecifyPropertyPages,
                    public tlvnSeqCD::IStreamTrans {
public:
    static constexpr int kInputFrameBytes = 3840;

    CAC3Decoder(IUnknown* outer, HRESULT* hr);
    ~CAC3Decoder() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT GetClassID(CLSID* clsid) override { return CBaseFilter::GetClassID(clsid); }

    // IGetSetParam: settings and what the stream last said. No lock: plain fields.
    HRESULT SetParam(LONG id, LONG value) override;
    HRESULT GetParam(LONG id, LONG* value) override;

    // IStreamTrans, driven by one caller thread at a time.
    HRESULT GetInfo(int* frame_bytes, int* variable_size, int* pcm_bytes, int* reserved) override;
    HRESULT Init(const void* input_format, LONG input_size, const void* output_format, LONG output_size,
                 int64_t reserved) override;
    HRESULT ParseFormat(const BYTE* data, LONG* position, LONG* length, void* output_format, LONG output_size,
                        int64_t reserved) override;
    HRESULT Process(const BYTE* data, LONG* position, LONG* length, BYTE* output, LONG* output_position,
                    LONG output_size, int64_t* reserved) override;
    HRESULT Close() override;

    HRESULT GetPages(CAUUID* pages) override;

    // Framework hooks.
    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT OpenStream(_tagAC3desc* desc, bool may_retry) override;
    HRESULT CloseStream() override;
    HRESULT DescribeType(const CMediaType* mt, _tagAC3desc* desc) override;
    HRESULT ConfigureOutput(const _tagAC3desc& desc) override;
    HRESULT ProcessFrames(const BYTE* data, long length, REFERENCE_TIME start, bool discontinuity) override;
    HRESULT EndFlush() override;
    // Delivers what the matrix encoder still holds of a 3/2 stream before the input's end.
    HRESULT DrainInput() override;

    HRESULT WriteToStream(IStream* stream) override;
    HRESULT ReadFromStream(IStream* stream) override;
    int SizeMax() override { return 128 + 24; }


private:
    struct StreamInfo {
        std::atomic<bool> valid{false};
        std::atomic<int32_t> rate{0}, bit_rate{0}, acmod{0}, lfe{0}, dsurmod{0}, swapped{0};
    };

    bool IsOpen() const { return !_pcm.empty(); }
    // From the parser's header of the frame found last.
    void RefreshInfo();
    void AppendStream(const BYTE* data, LONG* position, LONG* length);
    // Decodes into `_pcm`; the samples it holds then.
    int DecodeFrame(const BYTE* frame, long length);

    tlvnDataParser::CAC3Parser _parser;
    Ac3FrameDecoder _decoder;
    WorkPlanes _work;
    StreamInfo _info;
    std::vector<int16_t> _pcm;  // one frame's output while open
    bool _discontinuity_owed = false;  // a frame that gave no samples yet came after a break
    std::vector<uint8_t> _frame;  // the frame being decoded, whose words are turned in place
    size_t _pcm_valid = 0;       // bytes
    size_t _read_position = 0;   // bytes handed out by Process
    int64_t _reserved = 0;
};

}  // namespace fw::ac3
