#pragma once

// Small filters that feed a decoder and record what it delivers: a push source of elementary
// stream bytes in chunks with optional times, and a renderer that keeps every sample and each type
// it was given while running.

#include <mutex>
#include <vector>

#include "platform/graph/graph.h"

namespace fw::mpeg::test {

// The runtime and the decoder modules, registered once per process.
void RegisterModules();

// One chunk of the stream, with the times its sample carries (none when start is -1).
struct Chunk {
    std::vector<uint8_t> bytes;
    REFERENCE_TIME start = -1;
    bool discontinuity = false;
    const CMediaType* type = nullptr;  // a new type that the sample carries
};

// Cuts `stream` into chunks of `size` bytes without times.
std::vector<Chunk> Chunks(const std::vector<uint8_t>& stream, size_t size);

class ChunkSource;

class ChunkStream : public CSourceStream {
public:
    ChunkStream(ChunkSource* filter, HRESULT* hr, CMediaType type, std::vector<Chunk> chunks);
    HRESULT GetMediaType(CMediaType* mt) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT FillBuffer(IMediaSample* sample) override;

private:
    CMediaType _type;
    std::vector<Chunk> _chunks;
    size_t _next = 0;
};

class ChunkSource : public CSource {
public:
    ChunkSource(const CMediaType& type, std::vector<Chunk> chunks);
};

// Accepts any type of `major` (and a change of it while running); draws at once.
class RecordingRenderer : public CBaseRenderer {
public:
    explicit RecordingRenderer(const GUID& major);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    HRESULT ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }

    struct Seen {
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        bool discontinuity = false;
        int type_index = 0;  // into Types()
        std::vector<uint8_t> bytes;
    };
    std::vector<Seen> Samples();
    std::vector<CMediaType> Types();

private:
    GUID _major;
    std::mutex _mutex;
    std::vector<Seen> _seen;
    std::vector<CMediaType> _types;
};

ComPtr<IGraphBuilder> NewGraph();

// What a run of source -> filter -> renderer gave.
struct Outcome {
    std::vector<RecordingRenderer::Seen> samples;
    std::vector<CMediaType> types;
    bool completed = false;
};
// Feeds `chunks` of type `input` through `filter` into a renderer of `major`, to the end.
Outcome RunThrough(IBaseFilter* filter, const CMediaType& input, std::vector<Chunk> chunks, const GUID& major);
ComPtr<IBaseFilter> NewFilter(REFCLSID clsid);
ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION direction);
// Runs the graph, with no clock, to its end; false when it did not complete within the time.
bool RunToCompletion(IGraphBuilder* graph, LONG timeout_ms = 30000);

}  // namespace fw::mpeg::test
