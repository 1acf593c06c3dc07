#pragma once

// The AC-3 encoder filters: "Talverne AC3 Encoder (5.1 Channels)", which takes 48 kHz PCM of one,
// two, five or six channels, and the two-channel encoder, which takes one or two channels at 32,
// 44.1 and 48 kHz. Each makes one AC-3 frame an output sample in a graph, and serves the same
// stream encoder to callers without a graph through IStreamTrans.

#include "common/interfaces/mpeg_codec.h"
#include "filters/ac3/encoder/ac3_stream_encoder.h"
#include "platform/graph/transform.h"

namespace fw::ac3enc {

inline constexpr CLSID CLSID_TalverneAc3Encoder = fw::MakeGuid("{3F57C3FA-1CE5-4549-AC3D-B04CB5E3F862}");
inline constexpr CLSID CLSID_TalverneAc3StereoEncoder = fw::MakeGuid("{72CB339D-7205-4712-9DC0-E5101CD268B4}");

HRESULT CreateAc3EncoderFilter(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateAc3StereoEncoderFilter(IUnknown* outer, REFIID iid, void** object);

class Ac3EncoderFilter : public CTransformFilter, public tlvnSeqCD::IStreamTrans {
public:
    Ac3EncoderFilter(IUnknown* outer, HRESULT* hr, Ac3StreamEncoder::Kind kind = Ac3StreamEncoder::Kind::kFiveOne);
    ~Ac3EncoderFilter() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IGetSetParam; callers set parameters while the filter is stopped.
    HRESULT SetParam(LONG id, LONG value) override { return _encoder.SetParam(id, value); }
    HRESULT GetParam(LONG id, LONG* value) override { return _encoder.GetParam(id, value); }
    // IStreamTrans: GetInfo gives input bytes per frame first and output bytes per frame third.
    HRESULT GetInfo(int* input_bytes, int* reserved1, int* output_bytes, int* reserved2) override {
        return _encoder.GetInfo(input_bytes, reserved1, output_bytes, reserved2);
    }
    HRESULT Init(const void* input_format, LONG input_size, const void* output_format, LONG output_size,
                 int64_t first_frame) override;
    HRESULT ParseFormat(const BYTE*, LONG*, LONG*, void*, LONG, int64_t) override { return E_STREAM_FAIL; }
    HRESULT Process(const BYTE* data, LONG* position, LONG* length, BYTE* output, LONG* output_length, LONG capacity,
                    int64_t* frames) override {
        return _encoder.Transform(data, position, length, output, output_length, capacity, frames);
    }
    HRESULT Close() override {
        _encoder.Reset();
        return S_OK;
    }

    // Transform filter.
    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    Ac3StreamEncoder& Encoder() { return _encoder; }

private:
    // The first 18 bytes of a wave format, an extensible tag replaced by its subformat's.
    static bool ReadFormat(const CMediaType* mt, WAVEFORMATEX* format);
    bool CheckAudioInput(const CMediaType* mt) const;
    static bool CheckAudioOutput(const CMediaType* mt);
    HRESULT DeliverBuffer(IMediaSample* sample, LONG bytes);

    Ac3StreamEncoder::Kind _kind;
    Ac3StreamEncoder _encoder;
    WAVEFORMATEX _input{};
    WAVEFORMATEX _output{};
    bool _streaming = false;
    bool _delivered = false;
    REFERENCE_TIME _base = -1;
    int64_t _delivered_samples = 0;
};

}  // namespace fw::ac3enc
