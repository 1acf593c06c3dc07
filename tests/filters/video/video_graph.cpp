/*
 * Plays prepared frames through real filters in a real graph and records what arrives at the far
 * end. The source's stream copies one frame into each buffer and stamps it by its index, then ends
 * the stream; the sink stores buffer contents and times under a mutex, because samples arrive on a
 * streaming thread while a test may read from its own. When a change of type is wanted, the sink's
 * pin offers an allocator that attaches the new type to a chosen buffer, which the filter upstream
 * meets when it fetches that buffer. Chains are connected pin to pin, run until completion or a
 * timeout, then stopped and taken apart.
 */
#include "video_graph.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/graph_pins.h"

namespace fw::video::test {

namespace {

// In units of 100 ns: 400000 is 40 ms, or 25 frames a second. It goes into the media type only;
// the sample times come from the source's own `frame_time`.
constexpr REFERENCE_TIME kFrameTime = 400000;

class FrameStream : public CSourceStream {
public:
    FrameStream(FrameSource* filter, HRESULT* hr, const CMediaType& type, std::vector<Frame> frames,
                REFERENCE_TIME frame_time)
        : CSourceStream("frame stream", hr, filter, u"Out"),
          _type(type),
          _frames(std::move(frames)),
          _frame_time(frame_time) {}

    HRESULT GetMediaType(CMediaType* mt) override {
        *mt = _type;
        return S_OK;
    }
    // Only the exact type given is accepted, so a connection cannot settle on another size or
    // format.
    HRESULT CheckMediaType(const CMediaType* mt) override { return *mt == _type ? S_OK : E_FAIL; }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        request->cBuffers = std::max<LONG>(request->cBuffers, 2);
        // The first frame sets the size for all of them, and a larger request from downstream is
        // kept. An empty list still asks for one byte, not zero.
        request->cbBuffer = std::max<LONG>(request->cbBuffer, LONG(_frames.empty() ? 1 : _frames[0].size()));
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(request, &actual);
    }
    HRESULT FillBuffer(IMediaSample* sample) override {
        // S_FALSE tells the base class that the stream is over, and it then sends the end of
        // stream downstream. An empty list ends this way at the first call.
        if (_next >= _frames.size())
            return S_FALSE;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const Frame& f = _frames[_next];
        // Catches a later frame that is longer than the first, or an allocator that granted less
        // than was asked, before the copy runs past the buffer.
        if (sample->GetSize() < LONG(f.size()))
            return E_FAIL;
        std::memcpy(data, f.data(), f.size());
        sample->SetActualDataLength(LONG(f.size()));
        // Times are computed from the index and not summed up: with a frame time of 400000, frame
        // 2 runs from 800000 to 1200000.
        REFERENCE_TIME start = REFERENCE_TIME(_next) * _frame_time, stop = start + _frame_time;
        sample->SetTime(&start, &stop);
        sample->SetSyncPoint(TRUE);
        ++_next;
        return S_OK;
    }

private:
    CMediaType _type;
    std::vector<Frame> _frames;
    REFERENCE_TIME _frame_time;
    size_t _next = 0;
};

// Hands out the samples of a memory allocator; from sample `change_at` on they carry `change`.
class ChangingAllocator : public fw::ComObject<IMemAllocator> {
public:
    ChangingAllocator(int change_at, const CMediaType& change) : _change_at(change_at), _change(change) {
        HRESULT hr = S_OK;
        _inner = new CMemAllocator("inner", nullptr, &hr);
        // The base class allocator starts with a count of zero, so this reference is what keeps it
        // alive until the destructor releases it.
        _inner->AddRef();
    }
    ~ChangingAllocator() override { _inner->Release(); }

    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override {
        // Buffers are sized once, before streaming, so they must already have room for the frames
        // of the later type. The caller's request is left unaltered because the widening happens
        // in a copy.
        ALLOCATOR_PROPERTIES wider = *request;
        if (_change_at >= 0)
            wider.cbBuffer = std::max<LONG>(wider.cbBuffer, LONG(_change.GetSampleSize()));
        const HRESULT hr = _inner->SetProperties(&wider, actual);
        return hr;
    }
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) override { return _inner->GetProperties(props); }
    HRESULT Commit() override { return _inner->Commit(); }
    HRESULT Decommit() override { return _inner->Decommit(); }
    HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) override {
        const HRESULT hr = _inner->GetBuffer(sample, start, end, flags);
        // The count moves only on successful calls, and the type is attached to exactly one
        // buffer: with `change_at` 2, the third one handed out. A negative `change_at` switches
        // this off.
        if (SUCCEEDED(hr) && _change_at >= 0 && _handed++ == _change_at)
            (*sample)->SetMediaType(&_change);
        return hr;
    }
    HRESULT ReleaseBuffer(IMediaSample* sample) override { return _inner->ReleaseBuffer(sample); }

private:
    IMemAllocator* _inner;
    int _change_at;
    CMediaType _change;
    int _handed = 0;
};

class SinkPin : public CRendererInputPin {
public:
    SinkPin(CBaseRenderer* renderer, HRESULT* hr, int change_at, const CMediaType& change)
        : CRendererInputPin(renderer, hr, u"In") {
        // Without a change of type `_allocator` stays null, and the base class supplies the
        // allocator.
        if (change_at >= 0) {
            _allocator = new ChangingAllocator(change_at, change);
            _allocator->AddRef();
        }
    }
    ~SinkPin() override {
        if (_allocator)
            _allocator->Release();
    }
    HRESULT GetAllocator(IMemAllocator** allocator) override {
        if (_allocator == nullptr)
            return CRendererInputPin::GetAllocator(allocator);
        *allocator = _allocator;
        // The caller receives a reference of its own; the pin keeps the one from its constructor
        // until it is destroyed.
        _allocator->AddRef();
        return S_OK;
    }

private:
    ChangingAllocator* _allocator = nullptr;
};

}  // namespace

CMediaType MakeVideoType(const GUID& subtype, uint32_t compression, int bit_count, int width, int height,
                         bool info2, DWORD interlace_flags) {
    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(&subtype);
    BITMAPINFOHEADER bi{};
    bi.biSize = sizeof(BITMAPINFOHEADER);
    bi.biWidth = width;
    bi.biHeight = height;
    bi.biPlanes = 1;
    bi.biBitCount = WORD(bit_count);
    bi.biCompression = compression;
    // Counts lines without padding, and a negative, top-down height by its absolute value. For 30
    // by 4 pixels of 24 bits this gives 360 bytes, while lines padded to 92 bytes take 368.
    bi.biSizeImage = DWORD(width * std::abs(height) * bit_count / 8);
    const RECT whole{0, 0, width, std::abs(height)};
    if (info2) {
        mt.SetFormatType(&FORMAT_VideoInfo2);
        VIDEOINFOHEADER2 v{};
        v.rcSource = v.rcTarget = whole;
        v.AvgTimePerFrame = kFrameTime;
        v.dwInterlaceFlags = interlace_flags;
        v.dwPictAspectRatioX = 4;
        v.dwPictAspectRatioY = 3;
        v.bmiHeader = bi;
        mt.SetFormat(reinterpret_cast<const BYTE*>(&v), sizeof(v));
    } else {
        mt.SetFormatType(&FORMAT_VideoInfo);
        VIDEOINFOHEADER v{};
        v.rcSource = v.rcTarget = whole;
        v.AvgTimePerFrame = kFrameTime;
        v.bmiHeader = bi;
        mt.SetFormat(reinterpret_cast<const BYTE*>(&v), sizeof(v));
    }
    mt.SetSampleSize(bi.biSizeImage);
    return mt;
}

FrameSource::FrameSource(const CMediaType& type, std::vector<Frame> frames, REFERENCE_TIME frame_time)
    : CSource("frame source", nullptr, fw::MakeGuid("{6D1E0001-2222-4333-8444-555566667701}")) {
    HRESULT hr = S_OK;
    // The pointer is not kept because the stream's base constructor adds it to this filter, which
    // owns and deletes it.
    new FrameStream(this, &hr, type, std::move(frames), frame_time);
}

FrameSink::FrameSink(const GUID& subtype, int change_at, CMediaType change)
    : CBaseRenderer(fw::MakeGuid("{6D1E0002-2222-4333-8444-555566667702}"), "frame sink", nullptr, nullptr),
      _subtype(subtype),
      _change_at(change_at),
      _change(std::move(change)) {}

CRendererInputPin* FrameSink::GetInputPin() {
    // The base class may ask for the pin many times; it is made on the first request and the same
    // one is returned afterwards.
    if (m_pInputPin == nullptr) {
        HRESULT hr = S_OK;
        m_pInputPin = new SinkPin(this, &hr, _change_at, _change);
    }
    return m_pInputPin;
}

HRESULT FrameSink::CheckMediaType(const CMediaType* mt) {
    // Size and format block are not compared, so a wider type that arrives in mid-run is accepted
    // as long as its subtype is the same.
    return mt->majortype == MEDIATYPE_Video && mt->subtype == _subtype ? S_OK : E_FAIL;
}

HRESULT FrameSink::DoRenderSample(IMediaSample* sample) {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::lock_guard lock(_mutex);
    // The whole buffer: a sample may hold more than its data length says when lines are padded.
    _frames.emplace_back(data, data + sample->GetSize());
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    _times.emplace_back(start, stop);
    return S_OK;
}

std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> FrameSink::Times() {
    std::lock_guard lock(_mutex);
    // Returns a copy made under the lock, so the caller can go through it while samples still
    // arrive.
    return _times;
}

std::vector<Frame> FrameSink::Frames() {
    std::lock_guard lock(_mutex);
    return _frames;
}

ComPtr<IGraphBuilder> ConnectChain(const std::vector<IBaseFilter*>& chain) {
    // The graph is created by its class id below, which needs the runtime module to be registered.
    fw::RegisterModule(graph::RuntimeModule());
    ComPtr<IGraphBuilder> graph;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                                     graph.ReleaseAndGetVoidAddress()));
    if (!graph)
        return nullptr;
    int n = 0;
    for (IBaseFilter* f : chain) {
        const std::u16string name = u"f" + std::u16string(1, char16_t(u'0' + n++));
        EXPECT_EQ(S_OK, graph->AddFilter(f, name.c_str()));
    }
    // Written as `i + 1 < size` because `size - 1` would wrap round for an empty chain.
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        // A direct connection puts no converter between the two filters, and the null type leaves
        // the choice to the pins.
        const HRESULT hr =
            graph->ConnectDirect(::fw::test::FirstPin(chain[i], PINDIR_OUTPUT).Get(), ::fw::test::FirstPin(chain[i + 1], PINDIR_INPUT).Get(), nullptr);
        EXPECT_EQ(S_OK, hr) << "connecting filter " << i;
        if (FAILED(hr))
            return nullptr;
    }
    return graph;
}

bool RunChain(const std::vector<IBaseFilter*>& chain) {
    ComPtr<IGraphBuilder> graph = ConnectChain(chain);
    if (!graph)
        return false;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    graph->QueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress());
    graph->QueryInterface(IMediaEvent::kIid, events.ReleaseAndGetVoidAddress());
    EXPECT_TRUE(SUCCEEDED(control->Run()));
    LONG code = 0;
    // Waits 20 seconds at most, so a stalled graph fails the test instead of hanging it.
    const HRESULT done = events->WaitForCompletion(20000, &code);
    control->Stop();
    EXPECT_EQ(S_OK, done);
    // The wait also succeeds when the graph ends through an error or an abort, so the event code
    // has to be checked as well.
    EXPECT_EQ(EC_COMPLETE, code);
    // The filters belong to the caller, who reads the sink's frames later; they are detached
    // before the graph goes away.
    for (IBaseFilter* f : chain)
        graph->RemoveFilter(f);
    return done == S_OK && code == EC_COMPLETE;
}

}  // namespace fw::video::test
