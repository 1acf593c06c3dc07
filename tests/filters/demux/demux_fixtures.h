#pragma once

// What the demultiplexer's tests share: MPEG files made with ffmpeg, a sink that records what a pin
// delivers and the calls around it, and a graph of file source, demultiplexer and sinks.

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/graph/graph.h"
#include "platform/graph/source.h"
#include "platform/object/com_ptr.h"

namespace fw::demux::test {

// Makes `name` in the test's home with ffmpeg, from these arguments (the output path is appended),
// once per process.
std::filesystem::path MakeMedia(const std::string& name, const std::vector<std::string>& arguments);
// ffmpeg's inputs for `seconds` of a test picture and for `tones` sine tones.
std::vector<std::string> TestInputs(int seconds, int tones);
// A file of `junk` bytes of noise followed by the bytes of `file`.
std::filesystem::path Prefixed(const std::filesystem::path& file, size_t junk);

// One call that reached a sink's pin, in order.
struct Event {
    enum Kind { kSample, kBeginFlush, kEndFlush, kNewSegment, kEndOfStream } kind = kSample;
    explicit Event(Kind k = kSample) : kind(k) {}
    REFERENCE_TIME start = 0, stop = 0;
    bool has_time = false;
    bool sync = false;
    bool discontinuity = false;
    std::vector<uint8_t> bytes;
    // The video format that came with the sample, when one did: its width and bit rate.
    bool type_changed = false;
    LONG width = 0;
    DWORD bit_rate = 0;
};

class RecordingSink : public CBaseFilter {
public:
    RecordingSink();
    ~RecordingSink() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override;
    ULONG GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    std::vector<Event> Events();
    std::vector<Event> Samples();
    void Clear();
    // Waits until `count` samples came, or the stream ended; false on time-out.
    bool WaitForSamples(size_t count, int timeout_ms = 20000);
    bool WaitForEnd(int timeout_ms = 20000);
    void Record(const Event& event);

private:
    class Input;
    CCritSec _lock;
    std::unique_ptr<Input> _input;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<Event> _events;
    bool _ended = false;
};

// A file source on `path`, the demultiplexer, and a sink on each of its pins named in `pins`.
struct DemuxGraph {
    explicit DemuxGraph(const std::filesystem::path& path);
    // Adds a sink on the demultiplexer's pin of that name; null when there is no such pin.
    RecordingSink* Sink(const std::u16string& pin);
    HRESULT Run();
    HRESULT Pause();
    HRESULT Stop();

    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> source;
    ComPtr<IBaseFilter> demux;
    HRESULT connected = E_FAIL;
    std::vector<ComPtr<RecordingSink>> sinks;
};

// Pushes the bytes of a file in chunks of `chunk` bytes, as a live source does: no reader, no seeking.
class PushSource : public CSource {
public:
    PushSource(const std::filesystem::path& path, const GUID& subtype, size_t chunk);
};

// Offers the bytes of a file as an IStream that says it is still being written, as a recorder's
// output does while it records.
class GrowingStreamSource : public CBaseFilter {
public:
    explicit GrowingStreamSource(const std::filesystem::path& path);
    ~GrowingStreamSource() override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override;

private:
    class Output;
    CCritSec _lock;
    std::unique_ptr<Output> _output;
};

void RegisterModules();
ComPtr<IBaseFilter> NewDemuxFilter();
ComPtr<IPin> PinNamed(IBaseFilter* filter, const std::u16string& name);
std::vector<std::u16string> PinNames(IBaseFilter* filter);

}  // namespace fw::demux::test
