#pragma once

// A multiplexer video input: one MPEG-1 or MPEG-2 video elementary stream from an upstream pin or
// pushed through IPushStream, cut into coded pictures, given decoding and presentation times on the
// picture grid, and offered to the engine as an input stream.

#include <cstdint>
#include <deque>

#include "common/codec/video_headers.h"
#include "filters/mpeg/mux/input_pin.h"

namespace fw::mpeg {

// Subtypes whose samples each hold exactly one coded picture.
inline constexpr GUID MEDIASUBTYPE_MP2_FOURCC = fw::MakeGuid("{4D503220-0000-0010-8000-00AA00389B71}");

class CMPEGMuxVideoInputPin : public CMPEGMuxInputPin {
public:
    CMPEGMuxVideoInputPin(CMPEGMux* filter, HRESULT* hr, LPCWSTR name);
    ~CMPEGMuxVideoInputPin() override;

    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT CompleteConnect(IPin* receive_pin) override;
    HRESULT Receive(IMediaSample* sample) override;

    HRESULT SetOwner(tlvnMPEG::IBufferSink* owner) override;
    HRESULT Push(const uint8_t* data, const tlvnMPEG::PushDescriptor* info) override;

    uint32_t GetBitRate() override;
    HRESULT InitStream() override;
    HRESULT Prepare() override;
    HRESULT BeginStream() override;
    HRESULT GetUrgency(int64_t now, int32_t room) override;
    int32_t WriteTsPacket() override;
    int32_t WritePsPacket(PacketRequest& request) override;
    uint32_t GetEsInfoLength() override;
    void WriteEsInfo() override;

    double FrameRate() const { return _frame_rate; }
    // S_OK when the stream's sequence header is known (from the connection, or seen in pushed
    // data); S_FALSE while a pushed stream has not brought one yet; E_FAIL when it ended or filled
    // the cache without one, or its header states no bit rate.
    HRESULT SequenceKnown();
    bool IsMpeg2() const { return _mpeg2; }

protected:
    HRESULT CheckFormat(const AM_MEDIA_TYPE& mt, LONG preset) const override;
    void PrepareCollector(tlvnMPEG::IBufferSink* sink) override;
    IGetSetParam* InputParams() override { return &_params; }
    bool OnLastOuterRelease() override;
    HRESULT OnEndOfStream() override;

private:
    class Params : public CPinParams {
    public:
        explicit Params(CMPEGMuxVideoInputPin* pin) : CPinParams(pin->GetOwner()), _pin(pin) {}
        HRESULT SetParam(LONG id, LONG value) override;
        HRESULT GetParam(LONG id, LONG* value) override;
        HRESULT GetParamDouble(LONG id, double* value) override;

    private:
        CMPEGMuxVideoInputPin* _pin;
    };
    struct TimeMark {
        uint64_t position;
        REFERENCE_TIME time;
        uint32_t flags;
    };
    struct EsEntry {
        uint32_t pid = 0;
        uint32_t video_descriptor_length = 0;
        uint32_t identifier_length = 0;
        uint32_t component_tag = 0;
    };

    HRESULT QueueBytes(const uint8_t* data, size_t length);
    HRESULT QueuePicture(const uint8_t* data, size_t length, IMediaSample* sample, const uint8_t* pushed);
    void CutPictures(bool final);
    void OnPicture(FrameRecord& frame, const uint8_t* data);
    void SetRateFrom(const SequenceInfo& info);
    // The P-STD buffer's size field and the buffer model, for the mux format and the sequence
    // header known now.
    void SizeBuffer();
    int64_t PictureTicks(int64_t pictures) const;
    void Stamp(FrameRecord& frame, PesHeaderInfo& header);

    Params _params{this};
    SequenceInfo _sequence{};
    QuantMatrixBlock _matrices{};
    bool _mpeg2 = false;
    bool _picture_per_sample = false;
    double _frame_rate = 25.0;
    uint32_t _rate_num = 25, _rate_den = 1;
    bool _sequence_end_sent = false;
    bool _sequence_seen = false;  // a sequence header was cut from the stream
    bool _end_seen = false;
    bool _no_sequence = false;  // the cache filled up before a sequence header came
    // Time mapping.
    int64_t _time_offset = 0;    // ticks
    int64_t _base_number = 0;    // picture number of the time base
    int64_t _last_i_number = 0;
    int64_t _last_given = -1;
    int64_t _picture_count = 0;  // pictures cut so far
    uint64_t _stream_position = 0;
    std::deque<TimeMark> _marks;
    EsEntry _entry1, _entry2;
};

}  // namespace fw::mpeg
