#pragma once

// "Talverne MPEG 2 Encoder": uncompressed frames in, an MPEG-1 or MPEG-2 video elementary stream
// out, coded by the video encoding engine. The filter owns everything around the engine: type
// negotiation, the public parameter vocabulary, the encoder interface's rate control, the
// settings' persistence, bringing each frame into the engine's layout, the frame queues, the
// worker that lends output buffers and the time stamps of what comes out.

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

#include "common/codec/dyn_transform.h"
#include "common/codec/params.h"
#include "common/interfaces/video_encode_engine.h"
#include "common/video/frame_descriptor.h"
#include "platform/graph/encoder_api.h"
#include "platform/graph/formats.h"
#include "platform/graph/persist_stream.h"
#include "platform/object/com_ptr.h"
#include "platform/object/connection.h"
#include "platform/graph/sync.h"

namespace fw::mpeg {

HRESULT CreateVideoEncoderFilter(IUnknown* outer, REFIID iid, void** object);

inline constexpr const char16_t* kVideoEncoderName = u"Talverne MPEG 2 Encoder";
// The output subtype of callers that want one coded picture per sample.
inline constexpr GUID MEDIASUBTYPE_TalverneMpeg2Picture = fw::MakeGuid("{4D503220-0000-0010-8000-00AA00389B71}");
// Failure of start of streaming when a queue entry cannot be made.
inline constexpr HRESULT kEncoderEntryAllocFailed = MakeHResult(0xA300800B);

// Engine ids and values of the engine's direct interface.
struct IMPEG1RTCompress : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{F1B7B341-2044-11D4-B426-005004429289}");
    virtual HRESULT Set(LONG id, LONG value) = 0;
    virtual HRESULT Get(LONG id, LONG* value) = 0;
};

class CMPEGRT : public CDynTransformFilter,
                public IVideoEncoder,
                public ISpecifyPropertyPages,
                public IMPEG1RTCompress,
                public IGetSetParam,
                public CPersistStream {
public:
    CMPEGRT(IUnknown* outer, HRESULT* hr);
    ~CMPEGRT() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // The base filter.
    CBasePin* CreatePin(int index) override;
    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT Pause() override;
    HRESULT Stop() override;

    // Persistence.
    DWORD GetSoftwareVersion() override { return 8; }
    int SizeMax() override { return 1024; }
    HRESULT WriteToStream(IStream* stream) override;
    HRESULT ReadFromStream(IStream* stream) override;

    // IEncoderAPI.
    HRESULT IsSupported(const GUID* api) override;
    HRESULT IsAvailable(const GUID* api) override;
    HRESULT GetParameterRange(const GUID* api, VARIANT* minimum, VARIANT* maximum, VARIANT* step) override;
    HRESULT GetParameterValues(const GUID* api, VARIANT** values, ULONG* count) override;
    HRESULT GetDefaultValue(const GUID* api, VARIANT* value) override;
    HRESULT GetValue(const GUID* api, VARIANT* value) override;
    HRESULT SetValue(const GUID* api, VARIANT* value) override;

    HRESULT GetPages(CAUUID* pages) override;

    // IMPEG1RTCompress: engine ids.
    HRESULT Set(LONG id, LONG value) override;
    HRESULT Get(LONG id, LONG* value) override;

    // IGetSetParam: public ids.
    HRESULT SetParam(LONG id, LONG value) override;
    HRESULT GetParam(LONG id, LONG* value) override;

    // The registry's copy of the settings, in the filter's entry among the registered filters.
    void LoadRegistrySettings();
    void SaveRegistrySettings();

    IVideoEncodeEngine* Engine() const { return _engine.Get(); }

private:
    // One frame on its way to the engine.
    struct Entry {
        IMediaSample* sample = nullptr;  // held in the direct mode
        uint8_t* data = nullptr;
        LONG length = 0;
        bool owns_engine_buffer = false;
    };
    struct OutEntry {
        IMediaSample* sample = nullptr;
        uint8_t* data = nullptr;
        LONG capacity = 0;
    };
    struct Stamp {
        int64_t index;
        REFERENCE_TIME time;
    };
    enum class Plan { kDirect = 0, kCopy = 1, kConvert = 2, kConvertThenCopy = 3 };

    // Parameters.
    LONG EngineValue(LONG id, LONG fallback) const;
    HRESULT ApplyRateControl();
    void ReconnectInputThenOutput();
    void ReconnectOutputIfConnected();
    LONG InterlaceMode() const;
    void RecomputeFramePerSample() { _frame_per_sample = _alternate_subtype_out || _encoder_api_used; }
    HRESULT ConfigureFromInput();
    HRESULT LoadDvdPreset();
    static void ToVideoInfo2(const CMediaType& mt, VIDEOINFOHEADER2* out);
    LONG QueueDepth() const;

    // Streaming.
    HRESULT MakeInputPlan();
    HRESULT FillEntry(Entry* entry, IMediaSample* sample);
    HRESULT ConvertInto(uint8_t* source, uint8_t* destination);
    void CopyFrame(const FrameDescriptor& source, const FrameDescriptor& destination);
    HRESULT QueueSample(IMediaSample* sample);
    HRESULT Dispatch();
    void RefreshMarks();
    HRESULT FinishQueuedInput();
    HRESULT DropQueuedInput();
    LONG LastQueuedFrame() const;
    HRESULT TakeNewFormat(IMediaSample* sample, bool* reconfigure, LONG* new_aspect);
    HRESULT Reconfigure(bool aspect_changed, LONG new_aspect);
    void FreeEntries();
    void ReleaseEntry(Entry* entry);
    void EmptyRing();
    HRESULT DeliverOutput(IMediaSample* sample, LONG bytes);

    // The worker that lends output buffers.
    HRESULT StartWorker();
    void StopWorker();
    void WorkerLoop();
    void PauseWorker();
    void ResumeWorker();

    static HRESULT OnInputDone(void* context, uint8_t* buffer, LONG reserved, LONG length);
    static HRESULT OnOutput(void* context, uint8_t* buffer, LONG reserved, LONG length);
    HRESULT InputDone(uint8_t* buffer);
    HRESULT OutputDone(uint8_t* buffer, LONG length);

    ComPtr<IVideoEncodeEngine> _engine;
    VIDEOINFOHEADER2 _input_format{};

    // Rate control of the encoder interface.
    LONG _rate_mode = 2;
    LONG _peak_rate = 9800000;
    LONG _average_rate = 8000000;
    bool _rate_change_pending = false;
    bool _encoder_api_used = false;

    // Held parameters (engine ids 12, 24, 29, 30, 31, 37, 35, 45).
    LONG _realtime = 0;
    LONG _param24 = 0;
    LONG _first_frame_number = 0;
    LONG _mark_frame = -1;
    LONG _param31 = 0;
    LONG _param37 = -1;
    LONG _swap_field_order = 0;
    LONG _auto_aspect = 0;

    bool _alternate_subtype_out = false;
    bool _frame_per_sample = false;

    // Streaming state.
    Plan _plan = Plan::kCopy;
    FrameDescriptor _in_desc{}, _mid_desc{}, _engine_desc{};
    // Signed plane counts: 3 planar, -3 planar with the second chroma plane first, 1 packed, -1
    // packed with chroma first.
    int _in_planes = 1, _mid_planes = 3, _engine_planes = 3;
    int32_t _in_bits = 0;  // of the input's format
    std::vector<uint8_t> _intermediate;
    int64_t _received_count = 0;
    int64_t _coded = 0;
    int64_t _coded_offset = 0;  // pictures coded before the last re-configuration
    int64_t _frame_base = 0;
    REFERENCE_TIME _time_base = -1;
    std::deque<Stamp> _ring;
    std::mutex _ring_lock;

    std::mutex _free_lock, _received_lock, _sent_lock, _out_lock;
    std::list<Entry> _free;      // "InFreeList"
    std::list<Entry> _received;  // "InReceivedList"
    std::list<Entry> _sent;      // "InSentList"
    std::list<OutEntry> _out;    // "OutList"
    std::atomic<bool> _dispatch_busy{false};
    CAMEvent _entry_freed;

    std::thread _worker;
    CAMEvent _worker_event;
    CAMEvent _buffer_lent;  // wakes an output callback that waits for the next buffer
    std::atomic<bool> _alive{false};
    std::atomic<bool> _pause_requested{false};
    std::atomic<bool> _idle{true};
};

}  // namespace fw::mpeg
