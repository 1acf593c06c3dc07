#pragma once

// The reader that every media-file reader is built on: a private graph of a file-type front (source,
// splitter, decoder), the sample grabber and the null renderer. The grabber's callback runs on the
// graph's streaming thread and puts a sample of the reader's own over each sample's data into a
// two-place queue; the caller takes them out on its own thread. The graph has no clock, so decoding is paced only by the caller.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "common/graph/egraph.h"
#include "filters/sources/cutlist/media_file.h"
#include "filters/sources/cutlist/sample_queue.h"
#include "platform/object/com_ptr.h"

namespace fw::cutlist {

class CBaseGraphMediaFile;

// The grabber's callback; lives inside its reader and is not counted.
class MediaFileCB : public ISampleGrabberCB {
public:
    explicit MediaFileCB(CBaseGraphMediaFile* owner) : _owner(owner) {}

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT SampleCB(double sample_time, IMediaSample* sample) override;
    HRESULT BufferCB(double, BYTE*, LONG) override { return E_NOTIMPL; }

    SampleQueue& Queue() { return *_queue; }
    // Drops every sample up to the next one marked as a discontinuity, and every sample whose way
    // into the queue began before this.
    void DropUntilDiscontinuity() {
        std::lock_guard lock(_drop_mutex);
        _drop_until_discontinuity.exchange(1);
        _queue->NewGeneration();
    }
    bool TakeFirstTake() { return _first_take.exchange(false); }
    // While the reader's thread waits for the private graph to seek, stop or close, a stale sample
    // is dropped without the pause, so that the streaming thread is free for that flush at once.
    void SetGraphWait(bool waiting);

private:
    // The pause after a dropped stale sample: 10 ms, cut short by a graph wait.
    void PauseAfterStale();

    std::unique_ptr<SampleQueue> _queue = std::make_unique<SampleQueue>("MediaFile");
    CBaseGraphMediaFile* _owner;
    std::atomic<bool> _first_take{true};
    std::atomic<bool> _first_sample{true};
    std::atomic<int> _drop_until_discontinuity{0};
    std::mutex _drop_mutex;  // the dropping and the queue's generation change together
    std::mutex _pause_mutex;
    std::condition_variable _pause_end;
    int _graph_waits = 0;
};

// Marks the reader's thread as waiting for its private graph for as long as it lives.
class GraphWait {
public:
    explicit GraphWait(MediaFileCB& callback) : _callback(callback) { _callback.SetGraphWait(true); }
    ~GraphWait() { _callback.SetGraphWait(false); }
    GraphWait(const GraphWait&) = delete;
    GraphWait& operator=(const GraphWait&) = delete;

private:
    MediaFileCB& _callback;
};

class CBaseGraphMediaFile : public MediaFile {
public:
    explicit CBaseGraphMediaFile(std::string path);
    ~CBaseGraphMediaFile() override;

    std::string GetDescription() override;
    bool Open(const GUID* major) override;
    bool Close() override;
    HRESULT SelectStream(const GUID* major) override;
    bool GetNativeMediaType(AM_MEDIA_TYPE* mt) override;
    LONGLONG GetSampleDuration(LONGLONG amount) override;
    LONGLONG GetDuration() override { return _duration; }
    HRESULT GetPosition(LONGLONG* media_time, LONGLONG* byte_position) override;
    bool GetOutputMediaType(AM_MEDIA_TYPE* mt) override;
    LONG Reserved18() override { return 0; }
    bool SetOutputMediaType(const AM_MEDIA_TYPE* mt) override;
    bool SetPosition(LONGLONG time) override;
    bool ReadNextSample(BYTE* buffer, LONG* length, HRESULT* hr) override;
    bool GetNextSample(IMediaSample** sample, HRESULT* hr) override;
    bool ReadSampleAt(LONGLONG position, BYTE* buffer, LONG* length, HRESULT* hr) override;
    bool GetSampleAt(LONGLONG position, IMediaSample** sample, HRESULT* hr) override;
    bool Run() override;
    bool Stop() override;
    LONG StampSample(IMediaSample*, LONGLONG*, LONGLONG*, LONGLONG, LONGLONG, double) override { return 0; }
    bool AtEnd() override;

    // Creates the graph and the front; a reader's constructor calls it. 0 when already initialised.
    virtual HRESULT Init();
    virtual HRESULT PrepareEvents();
    virtual bool SeekGraph(LONGLONG time);
    // Renders the stream once to learn its duration, then takes the rendered chain away again.
    virtual HRESULT RenderStream(bool audio);
    virtual bool BuildGrabberChain();
    // How long GetNextSample waits for a sample, in milliseconds.
    virtual DWORD GetSampleTimeout() { return 1000; }
    virtual HRESULT CreateSourceFilter() = 0;
    // The output pin that carries the wanted stream in the wanted form, with a reference.
    virtual EPin& GetStreamPin(EPin& out) = 0;

    // The private graph, for the readers' property pages.
    EGraphBuilder& Graph() { return _graph; }

protected:
    friend class MediaFileCB;

    // Takes every queued sample, and keeps taking while the streaming thread waits to put one.
    void DrainQueue();
    // Reads end-of-stream events from the graph without waiting.
    void PollEvents();
    static bool SameType(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);
    // Two video types of the same coded frames (same compression and size) that differ only in
    // header details.
    static bool SameCodedFrames(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);
    static AM_MEDIA_TYPE* NewTypeFrom(const AM_MEDIA_TYPE& source);
    static void DeleteType(AM_MEDIA_TYPE*& mt);

    AM_MEDIA_TYPE* _native_type = nullptr;
    AM_MEDIA_TYPE* _output_type = nullptr;
    LONGLONG _duration = 0;
    bool _chain_built = false;
    bool _running = false;
    bool _position_set = false;
    int _source_mode = 3;
    MediaFileCB _callback{this};
    EGraphBuilder _graph;
    EFilter _source;
    EFilter _stream_filter;
    EFilter _decoder;
    EFilter _grabber;
    EFilter _null_renderer;
    ComPtr<ISampleGrabber> _sample_grabber;
    ComPtr<IMediaSeeking> _seeking;
    ComPtr<IMediaControl> _control;
    ComPtr<IMediaEvent> _events;
    bool _end_of_stream = false;
};

}  // namespace fw::cutlist
