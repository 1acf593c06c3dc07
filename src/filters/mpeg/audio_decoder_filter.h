/*
 * Declares a filter that can be driven in two ways over one set of buffers. Receive serves a graph
 * and Process a direct caller, and both pass bytes through _collector, _frame_buffer and _core
 * with the same private helpers. Positions count appended bytes, while times are finally matched
 * by frame number, so ByteTime records become FrameTime records on the way. Close ends decoding
 * but keeps the negotiated formats for the next Init.
 */
#pragma once

// The MPEG audio layer-1/2 decoder filter: gathers the input bytes, cuts them into frames that the
// next frame confirms, decodes each into one sample of stereo 16-bit PCM with times counted from
// the samples delivered and re-anchored to the input's, and follows a sample-rate change by
// changing its output type while running. Callers without a graph use IStreamTrans.

#include <atomic>
#include <cstdint>
#include <deque>

#include "common/codec/data_parser.h"
#include "common/codec/dyn_transform.h"
#include "common/interfaces/mpeg_codec.h"
#include "filters/mpeg/audio_decoder_core.h"
#include "platform/graph/persist_stream.h"
#include "platform/object/connection.h"

namespace fw::mpeg {

HRESULT CreateAudioDecoderFilter(IUnknown* outer, REFIID iid, void** object);

inline constexpr LONG Cmd_MpaChannelSelect = 1205;

class CMPADecoder : public CDynTransformFilter,
                    public CPersistStream,
                    public ISpecifyPropertyPages,
                    public tlvnSeqCD::IStreamTrans {
public:
    static constexpr size_t kFrameBufferSize = 10240;
    static constexpr size_t kCollectorSize = 20480;
    static constexpr long kOutputBufferSize = 4608;

    CMPADecoder(IUnknown* outer, HRESULT* hr);
    ~CMPADecoder() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT GetClassID(CLSID* clsid) override { return CDynTransformFilter::GetClassID(clsid); }

    HRESULT SetParam(LONG id, LONG value) override;
    HRESULT GetParam(LONG id, LONG* value) override;

    HRESULT GetInfo(int* frame_bytes, int* variable_size, int* pcm_bytes, int* reserved) override;
    HRESULT Init(const void* input_format, LONG input_size, const void* output_format, LONG output_size,
                 int64_t first_frame) override;
    HRESULT ParseFormat(const BYTE* data, LONG* position, LONG* length, void* output_format, LONG output_size,
                        int64_t first_frame) override;
    HRESULT Process(const BYTE* data, LONG* position, LONG* length, BYTE* output, LONG* output_position,
                    LONG output_size, int64_t* frames) override;
    HRESULT Close() override;

    HRESULT GetPages(CAUUID* pages) override;

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    long GetBufferCount() override { return 8; }
    long GetBufferSize() override { return kOutputBufferSize; }

    HRESULT WriteToStream(IStream* stream) override;
    HRESULT ReadFromStream(IStream* stream) override;
    // Has to equal the byte count that WriteToStream writes.
    int SizeMax() override { return 4; }

private:
    struct ByteTime {
        int64_t position;  // of the input sample's first byte among all bytes appended
        REFERENCE_TIME time;
        uint32_t length;
    };
    // A time tied to a frame number on the scale of _frame_counter; AdvanceQueues makes it from a
    // ByteTime.
    struct FrameTime {
        int64_t frame;
        REFERENCE_TIME time;
    };

    bool EndMarked() const { return _end_marker >= 0; }
    HRESULT OpenCollector();
    HRESULT AppendInput(const BYTE* data, LONG* position, LONG* length);
    HRESULT MoveFrame(int64_t* frame_position);
    HRESULT DecodeFromFrameBuffer(BYTE* output, size_t* output_position, size_t output_size);
    HRESULT AdoptOutputType();
    void ResetTimeBase();
    void EmptyQueues();
    void AdvanceQueues(int64_t frame_position);
    HRESULT DeliverOutput(IMediaSample* sample, size_t length);
    HRESULT Drain();
    HRESULT NewOutputSample(IMediaSample** sample);

    CAudLIIDecompCtrl _core;
    ChannelSelection _channels = ChannelSelection::kBoth;
    MPEG1WAVEFORMAT _input_format{};
    WAVEFORMATEX _output_format{};
    WAVEFORMATEX _detected_format{};  // what format detection last found

    tlvnDataParser::CCacheDynParser _collector;
    tlvnDataParser::CMPAParser _parser;
    bool _collector_open = false;
    int64_t _end_marker = -1;  // among all bytes appended; -1 none
    int64_t _appended = 0;

    uint8_t _frame_buffer[kFrameBufferSize] = {};
    size_t _frame_fill = 0;
    // Frames moved into _frame_buffer and not yet decoded. Added to _frame_counter, it gives the
    // number of the newest one.
    int _frames_buffered = 0;

    // Frames decoded or concealed, counted on from the first_frame given to Init or ParseFormat.
    // _frames_output takes this value after each one.
    int64_t _frame_counter = 0;
    int64_t _frames_output = 0;
    int64_t _samples_per_frame = 1152;
    int64_t _delivered_samples = 0;
    // Added to the time counted from _delivered_samples to give the stream time, in units of 100
    // ns; -1 means no base is set yet.
    REFERENCE_TIME _offset = -1;
    REFERENCE_TIME _last_stop = 0;
    REFERENCE_TIME _last_media_stop = 0;

    std::deque<ByteTime> _input_times;
    std::deque<ByteTime> _input_media_times;
    std::deque<FrameTime> _frame_times;
    std::deque<FrameTime> _frame_media_times;

    std::atomic<bool> _stopped{true};  // read by Receive before it takes anything
    bool _discontinuity_pending = true;
    // While set, Receive looks for a confirmed frame before it decodes, and Drain does nothing.
    bool _format_unknown = true;
};

}  // namespace fw::mpeg
