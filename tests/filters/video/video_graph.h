#pragma once

// A source that plays a list of frames of one type, a renderer that keeps the frames it is given and
// can ask for a wider, line-padded type in mid-run through its allocator, and the glue to put
// filters into a graph and run it.

#include <mutex>
#include <vector>

#include "platform/graph/graph.h"

namespace fw::video::test {

using Frame = std::vector<uint8_t>;

// A video type: subtype, FOURCC (0 for RGB), bit count, size, VIDEOINFOHEADER2 or not, interlace flags.
CMediaType MakeVideoType(const GUID& subtype, uint32_t compression, int bit_count, int width, int height,
                         bool info2, DWORD interlace_flags = 0);

class FrameSource : public CSource {
public:
    // Frames are stamped `frame_time` apart from 0.
    FrameSource(const CMediaType& type, std::vector<Frame> frames, REFERENCE_TIME frame_time = 400000);
};

class FrameSink : public CBaseRenderer {
public:
    // Takes types of `subtype`; from frame `change_at` on, its allocator hands out samples carrying
    // `change` (when set).
    explicit FrameSink(const GUID& subtype, int change_at = -1, CMediaType change = CMediaType());

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    HRESULT ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }
    CRendererInputPin* GetInputPin() override;

    std::vector<Frame> Frames();
    std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> Times();
    const CMediaType& Connected() { return GetInputPin()->CurrentMediaType(); }

private:
    GUID _subtype;
    int _change_at;
    CMediaType _change;
    std::mutex _mutex;
    std::vector<Frame> _frames;
    std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> _times;
};

// Adds the filters in order and connects each output pin to the next input pin directly; null (with
// a test failure) when a connection fails.
ComPtr<IGraphBuilder> ConnectChain(const std::vector<IBaseFilter*>& chain);

// Adds the filters in order, connects each output pin to the next input pin directly, runs the
// graph to completion and stops it. False (with a test failure) when a step fails.
bool RunChain(const std::vector<IBaseFilter*>& chain);

}  // namespace fw::video::test
