#pragma once

// A multiplexer audio input: one MPEG audio elementary stream (layer I or II) from an upstream pin
// or pushed through IPushStream, cut into frames, stamped from its sample count, and offered to the
// engine as an input stream. PCM and AC-3 are refused.

#include <cstdint>
#include <deque>

#include "common/codec/data_parser.h"
#include "filters/mpeg/mux/input_pin.h"

namespace fw::mpeg {

class CMPEGMuxAudioInputPin : public CMPEGMuxInputPin {
public:
    CMPEGMuxAudioInputPin(CMPEGMux* filter, HRESULT* hr, LPCWSTR name);
    ~CMPEGMuxAudioInputPin() override;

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

protected:
    HRESULT CheckFormat(const AM_MEDIA_TYPE& mt, LONG preset) const override;
    void PrepareCollector(tlvnMPEG::IBufferSink* sink) override;
    IGetSetParam* InputParams() override { return &_params; }
    bool OnLastOuterRelease() override;
    HRESULT OnEndOfStream() override;

private:
    class Params : public CPinParams {
    public:
        explicit Params(CMPEGMuxAudioInputPin* pin) : CPinParams(pin->GetOwner()), _pin(pin) {}
        HRESULT SetParam(LONG id, LONG value) override;
        HRESULT GetParam(LONG id, LONG* value) override;

    private:
        CMPEGMuxAudioInputPin* _pin;
    };
    struct TimeMark {
        uint64_t position;
        REFERENCE_TIME time;
        uint32_t bytes;
    };
    struct EsEntry {
        uint32_t pid = 0;
        uint32_t audio_descriptor_length = 0;
        uint32_t layer = 0;
        uint32_t identifier_length = 0;
        uint32_t component_tag = 0;
    };

    // Copies bytes into the cache, waiting in 1 ms steps while it is full; S_FALSE when flushing
    // ended the wait.
    HRESULT QueueBytes(const uint8_t* data, size_t length, CCritSec* hold);
    void CutFrames(bool final);
    int64_t PtsOf(const FrameRecord& frame) const;
    // Ticks from the engine's PTS offset to the time stamp of the sound's start.
    int64_t SoundDelay() const;
    void StartFrame(FrameRecord& frame);
    uint32_t FrameTicks() const;

    Params _params{this};
    tlvnDataParser::CMPAParser _mpa;
    tlvnDataParser::CPCMParser _pcm;
    tlvnDataParser::CParserIfc* _parser = nullptr;
    WAVEFORMATEX _format{};
    uint32_t _header = 0;  // the header word of the format
    int64_t _pts_correction = 0;
    int64_t _reference_sample = 0;
    int64_t _last_assigned = 0;
    int64_t _push_base = 0;
    std::deque<TimeMark> _marks;
    EsEntry _entry1, _entry2;
};

}  // namespace fw::mpeg
