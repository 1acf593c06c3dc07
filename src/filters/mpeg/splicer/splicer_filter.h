#pragma once

// The MPEG-2 splicer filter: an MPEG video elementary stream whose sync samples carry times comes
// in on "VideoIn", is cut into GOPs fitted to those times, and goes to the splice library's engine,
// which copies or re-encodes each GOP and pushes one continuous stream back; the filter delivers it
// on "VES" with frame-accurate times. "AudioIn" takes no type, so the audio outputs are never
// listed.
//
// Threads: the upstream streaming thread delivers into "VideoIn"; the filter's worker plans GOPs
// and hands them to the engine; the engine pushes back on that worker or on its own threads, and
// the push delivers downstream before it returns.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "common/codec/params.h"
#include "common/codec/video_headers.h"
#include "common/interfaces/mpeg_splice.h"
#include "common/interfaces/video_encode_engine.h"
#include "filters/mpeg/kal_thread.h"
#include "filters/mpeg/mux/mux_pages.h"
#include "filters/mpeg/pin_templates.h"
#include "filters/mpeg/splicer/gop_planner.h"
#include "platform/graph/base_filter.h"
#include "platform/graph/property_page.h"
#include "platform/object/com_ptr.h"

namespace fw::mpeg {

HRESULT CreateSplicerFilter(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateSplicerPage(IUnknown* outer, REFIID iid, void** object);

inline constexpr const char16_t* kSplicerName = u"Talverne MPEG 2 Splicer";
inline constexpr LONG kParamOutputMode = 204;
inline constexpr LONG kParamSecondMode = 205;
inline constexpr LONG kParamStreamId = 219;
inline constexpr LONG kParamFrameRate = 220;
inline constexpr LONG kVesBuffers = 12;
inline constexpr LONG kVesBufferBytes = 500000;

class CMPEGSplicer;

class CMPEGSplicerVideoInputPin final : public CUBaseInputPin<CBaseInputPin> {
public:
    CMPEGSplicerVideoInputPin(CMPEGSplicer* filter, HRESULT* hr);

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT Active() override;

    // Id 219 the stream id (0 or 0xE0-0xEF), and the frame rate as the 8-byte id 220.
    class Params final : public CPinParams {
    public:
        explicit Params(CMPEGSplicerVideoInputPin* pin) : CPinParams(static_cast<IPin*>(pin)), _pin(pin) {}
        HRESULT SetParam(LONG id, LONG value) override;
        HRESULT GetParam(LONG id, LONG* value) override;
        HRESULT GetParamDouble(LONG id, double* value) override;

    private:
        CMPEGSplicerVideoInputPin* _pin;
    };

    // For the filter's worker.
    void Prepare();
    // 1 when nothing is left to plan, else 0; a GOP's failure goes into `error`.
    int GopStep(HRESULT* error);
    bool Finished() const { return _finished.load(); }
    void Finish() { _finished = true; }
    // The end of the input: the last frame is closed.
    void EndInput();
    bool HasFrames();
    bool Mpeg2() const { return _mpeg2; }
    IKALTimeCalcImpl& TimeBase() { return _time; }

protected:
    HRESULT CheckMediaTypeImpl(const CMediaType* mt) override;
    HRESULT OnEndOfStream() override;
    HRESULT OnBeginFlush() override;
    HRESULT OnEndFlush() override;

private:
    struct SyncSample {
        int64_t position;
        int64_t length;
        int64_t time;
    };
    HRESULT ConfigureEngine(const CMediaType& mt);
    void CutFrames(bool at_end);
    void TakeFrame(size_t length);
    int64_t ExtrapolatedTime(int64_t index);

    CMPEGSplicer* _splicer;
    std::mutex _collector;  // the bytes, the frames and the planner
    std::vector<uint8_t> _bytes;  // not yet cut into frames
    int64_t _bytes_base = 0;      // stream position of _bytes[0]
    bool _picture_seen = false;
    size_t _scan = 0;
    std::vector<SyncSample> _sync;
    GopPlanner _planner;
    int64_t _next_index = 0;
    int64_t _last_anchor_index = -1, _last_anchor_time = 0;
    SequenceInfo _sequence{};
    QuantMatrixBlock _matrices{};
    bool _mpeg2 = true;
    LONG _stream_id = 0;
    bool _waiting = true;
    std::atomic<bool> _finished{false};
    bool _prepared = false;
    IKALTimeCalcImpl _time;
    std::vector<uint8_t> _format_header;
    Params _params{this};
};

class CMPEGSplicerAudioInputPin final : public CUBaseInputPin<CBaseInputPin> {
public:
    CMPEGSplicerAudioInputPin(CMPEGSplicer* filter, HRESULT* hr);
    LONG StreamId() const { return _stream_id; }

protected:
    HRESULT CheckMediaTypeImpl(const CMediaType*) override { return VFW_E_TYPE_NOT_ACCEPTED; }

private:
    LONG _stream_id = 0;
};

// "VES": one delivered sample per pushed picture, stamped from the running frame count.
class CMPEGSplicerOutputPin final : public CUBaseOutputPin<CBaseOutputPin> {
public:
    CMPEGSplicerOutputPin(CMPEGSplicer* filter, HRESULT* hr, LPCWSTR name);

    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // Delivers the item downstream (in pieces when it is larger than a buffer).
    HRESULT PushItem(const uint8_t* data, const tlvnMPEG::PushDescriptor& info);
    void EndItems();
    IKALTimeCalcImpl& TimeBase() { return _time; }

protected:
    HRESULT CheckMediaTypeImpl(const CMediaType* mt) override;
    int GetBufferCount() override { return kVesBuffers; }
    long GetBufferSize() override { return kVesBufferBytes; }

private:
    CMPEGSplicer* _splicer;
    std::mutex _lock;
    int64_t _frames = 0;  // frames delivered since the pin became active
    IKALTimeCalcImpl _time;
};

class CMPEGSplicer final : public CCritSec,
                           public CBaseFilter,
                           public ISpecifyPropertyPages,
                           public IGetSetParam,
                           public IKALThreadExecutor,
                           public tlvnMPEG::IPushStream {
public:
    CMPEGSplicer(IUnknown* outer, HRESULT* hr);
    ~CMPEGSplicer() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;
    HRESULT Pause() override;
    HRESULT Stop() override;

    HRESULT GetPages(CAUUID* pages) override;
    HRESULT SetParam(LONG id, LONG value) override;
    HRESULT GetParam(LONG id, LONG* value) override;

    HRESULT ThreadBegin() override { return S_OK; }
    HRESULT ThreadEnd() override { return S_OK; }
    LONG RunStep() override;

    HRESULT SetOwner(tlvnMPEG::IBufferSink* owner) override;
    HRESULT Push(const uint8_t* data, const tlvnMPEG::PushDescriptor* info) override;
    HRESULT End() override;

    // Keeps the engine and its parameter face, and reads its parameters.
    void Bind(ComPtr<tlvnSplicer::ISplicer> splicer, ComPtr<IVideoEncodeEngine> engine);

    // For the pins.
    IVideoEncodeEngine* Engine() const { return _engine.Get(); }
    tlvnSplicer::SpliceParamBlock& Block() { return _block; }
    HRESULT ReadEngineParams();
    void Signal() { _event.Set(); }
    bool Streaming() const { return _streaming.load(); }
    void BeginFlushInput();
    void EndFlushInput();
    tlvnSplicer::ISplicer* Splicer() const { return _splicer.Get(); }
    void SetRate(uint32_t unit, uint32_t per_second);
    // The engine's sequence header, for the output type.
    std::vector<uint8_t> EngineHeader();

private:
    bool OutputsMatch();
    void CheckFinished();
    HRESULT EndRunAndWait();
    std::vector<CBaseOutputPin*> ListedOutputs();

    CAMEvent _event{FALSE};
    std::unique_ptr<CKALExecutorThread> _worker;
    // Held by the worker for each round, so that a stop can wait for the round it interrupts.
    std::mutex _round;
    std::atomic<bool> _streaming{false};
    std::atomic<bool> _finished{true};
    std::atomic<bool> _prepared{false};
    std::atomic<bool> _ended{false};
    std::atomic<int> _flushing{0};
    LONG _mode = 7;
    LONG _second_mode = 0;
    std::unique_ptr<CMPEGSplicerOutputPin> _ves, _aes, _ps;
    std::unique_ptr<CMPEGSplicerVideoInputPin> _video;
    std::unique_ptr<CMPEGSplicerAudioInputPin> _audio;
    tlvnSplicer::SpliceParamBlock _block{};
    ComPtr<tlvnSplicer::ISplicer> _splicer;
    ComPtr<IVideoEncodeEngine> _engine;
    ComPtr<tlvnMPEG::IBufferSink> _owner;
    IKALTimeCalcImpl _time;
};

// "SplicerProp": the output mode, as one of three program-stream kinds.
class CMPEGSplicerProperties final : public CMuxPageBase {
public:
    CMPEGSplicerProperties(IUnknown* outer, HRESULT* hr);
    LONG Mode() const { return _mode; }

private:
    void Read() override;
    void Show() const override;
    void Take() override;
    void Write() override;
    void OnClick(int control) override;
    bool Checked(int control) const override { return control == _selected; }
    bool Enabled(int) const override { return true; }

    LONG _mode = 7;
    int _selected = 122;
};

}  // namespace fw::mpeg
